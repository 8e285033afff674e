#pragma once
// The office planner's records (Table1_z): the list's commands and status, its
// two pick-list filters, the search, the error dialogs and the sending of
// changes; and the non-visual half of the record form TForm_ed (Enter chain,
// completeness check, close flow). The page and the form show what this decides.

#include "app/session.h"
#include "calc/typedinputs.h"
#include "deals/dealfilter.h"
#include "platform/cursor.h"

#include <functional>
#include <optional>
#include <span>

namespace qor {

namespace plannertexts {
inline const QString kCountPrefix = QStringLiteral("Počet záznamů Office: ");
inline const QString kNewCaption = QStringLiteral("Přidání nového záznamu");
inline const QString kEditCaption = QStringLiteral("Editace záznamů");
inline const QString kDeleteQuestion = QStringLiteral("Vymazat záznam?");
inline const QString kBothFinancing = QStringLiteral("Jsou zaškrtnuty oba druhy financování!");
inline const QString kDeleteError = QStringLiteral(
    "Tento záznam je momentálně zablokován jiným uživatelem. Chcete zkusit znovu odstranit tento záznam?");
inline const QString kEditError = QStringLiteral(
    "Tento záznam je momentálně zablokován jiným uživatelem. Chcete zkusit znovu uložit tento záznam?");
inline const QString kPostError = QStringLiteral(
    "Chyba při ukládání - Tento záznam je momentálně zablokován jiným uživatelem a nelze ji nyní uložit. Chcete zkusit znovu uložit tento záznam?");
inline const QString kReconcile = QStringLiteral(
    "Chyba při synchronizování dat se serverem. Pravděpodobně se pokouší dva a více uživatelů upravovat stejný obchod. "
    "Pravděpodobně se uloží data, které změnil jiný uživatel. Zkuste prosím tento obchod upravit později. Chcete přesto operaci zkusit znovu?");
// Not a conflict between users: said as what it is.
inline const QString kBusy = QStringLiteral(
    "Databáze je momentálně zablokována jiným uživatelem nebo programem a změny záznamů E - Office nyní nelze zapsat. "
    "Chcete zkusit zápis znovu?");
inline const QString kReadOnly = QStringLiteral(
    "Změny záznamů E - Office nelze zapsat na server: databáze je pouze pro čtení nebo nemáte oprávnění k zápisu. "
    "Změny zůstávají v programu.\n\nHlášení serveru: %1");
inline const QString kServerRefused = QStringLiteral(
    "Server odmítl zapsat změnu záznamu E - Office.\n\nHlášení serveru: %1\n\nChcete přesto operaci zkusit znovu?");
inline const QString kServerAway = QStringLiteral(
    "Spojení se serverem není k dispozici (%1). Změny záznamů E - Office zůstávají v programu a zapíší se při příštím "
    "zavření formuláře nebo odstranění záznamu.");
} // namespace plannertexts

// "Počet záznamů Office: <n>" of the listed records.
QString officeCountText(const ClientDataset &office);

// The number fields (postcode, phones, company and insurance numbers): whole
// values as plain digits, so that a phone number reads as one.
QString officeNumberText(const QVariant &value);
bool isOfficeNumberField(const ColumnDef &column);
// A field's text as the planner shows it.
QString officeText(const ClientDataset &office, int f);
QString officeTextAt(const ClientDataset &office, int pos, int f);

// The address a label opens: "mailto:" or "http://" and the address, as one
// valid URL (spaces, quotes, non-ASCII letters encoded); empty when there is
// nothing to open. Nothing in the address can add to the URL's parts.
QString mailUrl(const QString &address);
QString webUrl(const QString &address);

// The fields the search looks in, in order.
const QStringList &officeSearchFields();

// The Enter key of the record form: from a field to the next; the last saves.
struct OfficeEnterStep {
    Field<Columns::Office> from;
    const Field<Columns::Office> *to;   // null: save the record
};
std::span<const OfficeEnterStep> officeEnterChain();
const OfficeEnterStep *officeEnterStep(const QString &field);

class Planner {
public:
    Planner(Session &session, Messages &messages, Cursor *cursor);
    // Hangs the handlers on Table1_z; they stay while this object lives.
    void install();

    Session &session() { return session_; }
    ClientDataset &records() { return session_.ds(Session::Office); }
    // The holder and recipient pick lists; the reminder check walks what they let through.
    OfficeFilter &filter() { return filter_; }
    Messages &messages() { return messages_; }
    Cursor *cursor() { return cursor_; }

    // The window shows these.
    std::function<void()> statusChanged;   // the count pane
    std::function<void()> listsChanged;    // the pick lists were reset

    QString countText() const;

    // Pick lists (the new text is already in filter()).
    void holderPicked();
    void recipientPicked();

    // "Nový záznam": inserts a record (the pick lists and the filter go off first). False when refused.
    bool newRecord();
    // "Odstranit záznam": asks, deletes and sends at once. False when nothing was deleted.
    bool deleteRecord();
    // Sends every pending change (no error limit; conflicts go to the reconcile question).
    ApplyResult send();

    // Search: the first search of a dialog starts at the first record, every later one after the current.
    bool HledejZ(const QString &text);
    bool HledejznovaZ(const QString &text);

    // Runs f on every listed record (the pick-list filter applies), in the list's
    // order, with the bound views suspended; the position and the views come back
    // in every case.
    void forEachListed(const std::function<void()> &f);
    // Walks the listed records the same way up to the first one where stopAt holds
    // and stays there; without one the position comes back.
    bool findListed(const std::function<bool()> &stopAt);

    // Handlers of Table1_z.
    void Table1_zBeforeInsert();
    void Table1_zAfterDelete();

private:
    Session &session_;
    Messages &messages_;
    Cursor *cursor_;
    OfficeFilter filter_;
    std::vector<HookConnection> hooks_;
    void notify();
};

// The non-visual half of the record form TForm_ed on the current record of Table1_z.
class OfficeEditor {
public:
    explicit OfficeEditor(Planner &planner);

    ClientDataset &records() { return planner_.records(); }
    bool editing() const;
    // Starts editing the current record (the user changed something); false when refused.
    bool beginEdit();
    // A control's text changed: into the record when it converts, else kept as typed.
    void edited(const QString &field, const QString &text);
    void setFlag(const QString &field, bool on);
    // What a control shows: the typed text when one waits, else the record's.
    QString text(const QString &field) const;
    const TypedInputs &typed() const { return typed_; }

    // UlozitData: posts the record when it is being edited (wait cursor). A typed
    // text that is no value keeps the record in editing with the conversion error.
    bool UlozitData();
    // NeulozitNic: the pending edit goes.
    void NeulozitNic();
    // Enter in a field: the field to focus next; empty when the record was saved at the end of the chain.
    std::optional<QString> enter(const QString &field);
    // KontrolaEdituClose: the first message about the form's contents, if any.
    std::optional<QString> incomplete() const;
    // FormCloseQuery: the save question, then the completeness check. True: the form may close.
    bool closeQuery();
    // FormClose: pending changes to the server, then Table1_z re-read.
    void afterClose();

private:
    Planner &planner_;
    TypedInputs typed_;
};

} // namespace qor
