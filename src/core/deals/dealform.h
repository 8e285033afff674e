#pragma once
// The non-visual half of the deal edit form TForm_edit: the rights it applies,
// the Enter chain and the computations it starts, the branch list, the
// required fields and the close flow. The window binds its controls to the
// current deal of Table1 and shows what this decides.

#include "app/recordclose.h"
#include "app/session.h"
#include "calc/commissions.h"
#include "calc/dealcalc.h"
#include "platform/cursor.h"

#include <functional>
#include <optional>
#include <span>

namespace qor {

namespace texts {
inline const QString kNewDealCaption = QStringLiteral("Přidání nového záznamu");
inline const QString kEditDealCaption = QStringLiteral("Editace záznamů");
// "Nebyl vyplněn povinný údaj "<name>""
QString missingField(const QString &name);
} // namespace texts

// What the rights of the logged-in user do to the form (NastavPrava1, NastavEdit,
// NastavEdit_adm). A user with both ADM and USR counts as USR.
struct EditRights {
    bool fullNavigator;     // first, previous, next, last, save, cancel; else only save
    bool moveCommands;      // Ctrl+PgUp, PgUp, PgDn, Ctrl+PgDn
    bool actualFigures;     // PODPORADOS, ZPRPROVDOS, PRODPROVDO, LSPROVDOS, POJPROVDOS
    bool lockBox;           // "Uzamknout obchod"
    bool sumAllButton;      // " Uložit a sečíst &vše "
    DealField firstFocus;   // field focused on show
    friend bool operator==(const EditRights &, const EditRights &) = default;
};
EditRights editRights(bool adm, bool usr);

// Kontrola_Provozu_Edit: the items of "Provozovna:"; a user limited to branches
// sees only those his restriction admits, in the order S, VW, VWU, O.
QStringList branchChoices(bool limited, const std::array<QString, 4> &branchConditions);

// The Enter key: each field of the chain, the field it moves to and what it runs first.
enum class EnterAction { None, RequireBranch, Expected, ActualCosts, All };
struct EnterStep {
    DealField field;
    const DealField *next;   // null: the focus stays
    EnterAction action;
};
std::span<const EnterStep> enterChain();
const EnterStep *enterStep(const QString &field);

// The required fields in the order they are checked on close, with the names
// their messages use; CISLISSML only while LISSPOL holds text.
struct RequiredField {
    DealField field;
    const char *name;
};
std::span<const RequiredField> requiredFields();
// The message for the first empty required field of the current deal, if any.
std::optional<QString> missingRequiredField(const DealRecord &rec);

// "Naposledy změněno uživatelem: ..." or empty.
QString lastChangeLine(const ClientDataset &deals);

class DealEditor {
public:
    DealEditor(Session &session, Messages &messages, Cursor *cursor);

    Session &session() { return session_; }
    TypedInputs &typed() { return typed_; }
    DealCalc &calc() { return calc_; }
    DealRecord &record() { return calc_.record(); }
    Commissions &commissions() { return commissions_; }
    EditRights rights() const;

    // PrepocitejSoucty of the main window; nothing when unset.
    std::function<void()> recomputeTotals;

    // Enter in a field: runs the field's computation and returns the field to
    // focus next, or nullopt when the focus stays.
    std::optional<QString> enter(const QString &field);
    // The button " Uložit a sečíst &vše ".
    bool sumAll();
    // The button " &Sečíst vše + Výpočet provize ".
    bool runCommissions() { return commissions_.runCommissions(); }
    // Ctrl+S and the navigator's save: saves the deal when it is being edited.
    bool saveIfEditing();
    // The navigator's cancel: the typed, unsaved values go.
    void cancelEdit();
    // Moving to another deal; a deal being edited is saved first. False when the save failed.
    bool move(int how);   // 0 first, 1 previous, 2 next, 3 last
    // Puts the deal into editing state (the user started typing); false when it cannot be.
    bool beginEdit();

    // Closing: the save question, then the required fields. True: the form may close.
    bool closeQuery();
    // After the form has closed: the lists to their first rows, the pending deal
    // changes to the server, Table1 re-read. Returns the status bar text.
    QString afterClose();
    // "Vypočet rozdílu podpor": saves each deal from the current one to the last.
    bool recomputeSupportFlags();

    bool editing() const;

private:
    Session &session_;
    Messages &messages_;
    Cursor *cursor_;
    TypedInputs typed_;
    DealCalc calc_;
    Commissions commissions_;

    void writeLockText();   // ZAMEK1 from the lock box, within the caller's edit
    void lockText();        // the same as a write of its own
    bool saveWithComputation();
};

} // namespace qor
