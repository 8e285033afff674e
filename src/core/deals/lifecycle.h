#pragma once
// What happens around inserting, saving and deleting a deal, whichever window
// causes it: the handlers of the deal dataset and of the archive.

#include "app/session.h"
#include "deals/dealfilter.h"
#include "platform/cursor.h"
#include "totals/totals.h"

#include <functional>
#include <optional>

namespace qor {

namespace lifecycletexts {
inline const QString kEditError = QStringLiteral(
    "Tento záznam je momentálně zablokován jiným uživatelem. Chcete zkusit znovu uložit tento záznam?");
inline const QString kPostError = QStringLiteral(
    "Chyba při ukládání - Tento záznam je momentálně zablokován jiným uživatelem a nelze ji nyní uložit. Chcete zkusit znovu uložit tento záznam?");
inline const QString kDeleteError = QStringLiteral(
    "Tento záznam je momentálně zablokován jiným uživatelem nebo nejsou řádně vyplněny povinné položky. Chcete zkusit znovu odstranit tento záznam?");
inline const QString kReconcile = QStringLiteral(
    "Chyba při synchronizování dat se serverem. Pravděpodobně se pokouší dva a více uživatelů upravovat stejný obchod. "
    "Pravděpodobně se uloží data, které změnil jiný uživatel. Zkuste prosím tento obchod upravit později. Chcete přesto operaci zkusit znovu?");
inline const QString kBusy = QStringLiteral(
    "Databáze je momentálně zablokována jiným uživatelem nebo programem a změny obchodů nyní nelze zapsat. "
    "Chcete zkusit zápis znovu?");
inline const QString kReadOnly = QStringLiteral(
    "Změny obchodů nelze zapsat na server: databáze je pouze pro čtení nebo nemáte oprávnění k zápisu. "
    "Změny zůstávají v programu.\n\nHlášení serveru: %1");
inline const QString kServerRefused = QStringLiteral(
    "Server odmítl zapsat změnu obchodu.\n\nHlášení serveru: %1\n\nChcete přesto operaci zkusit znovu?");
inline const QString kDeleteQuestion = QStringLiteral("Vymazat záznam?");
inline const QString kArchivePending = QStringLiteral(
    "Kopii odstraněného obchodu se zatím nepodařilo zapsat do archivu na serveru. Zůstává v programu a zapíše se při příštím ukládání archivu.");
inline const QString kServerAway = QStringLiteral(
    "Spojení se serverem není k dispozici (%1). Změny obchodů zůstávají v programu a zapíší se při příštím ukládání.");
} // namespace lifecycletexts

// The user's answer to a change the server refused, asked in a page's own texts:
// busy → try again or stop; read-only → told, stop; a row the user's rights on the
// server refuse → told in the read-only text, kept pending, the others go on; another refusal or a conflict
// → Yes goes on with the other changes and keeps this one pending (the other
// user's data is not overwritten), No stops.
struct ReconcileTexts {
    QString busy, readOnly, serverRefused, conflict;   // readOnly and serverRefused take the server's %1
};
ReconcileAction askReconcile(Messages &messages, const ReconcileInfo &info, const ReconcileTexts &texts);

// CISLO9: "1" when support arrived only in part, rounding both amounts to whole
// crowns with halves to the even number.
QString ZapisRozdilPodpor(std::optional<double> podporados, std::optional<double> podora);

// "Naposledy změněno uživatelem: <POMOC1> - dne: <DATUM1>" of the current deal; empty when the list is closed.
QString lastChangeText(const ClientDataset &deals);
// "Počet záznamů QOR: <n>" of the listed deals.
QString dealCountText(const ClientDataset &deals);

class DealLifecycle {
public:
    DealLifecycle(Session &session, DealFilter &filter, Totals &totals, Messages &messages, Clock &clock,
                  Cursor *cursor = nullptr);
    // Hangs the handlers on the deal and archive datasets; they stay while this object lives.
    void install();

    // The window shows these.
    std::function<void()> statusChanged;              // second and fourth pane
    std::function<void(bool allowed)> deleteAllowed;  // the delete commands

    // The status texts for the current deal.
    QString lastChangeText() const;
    QString countText() const;

    // Writes pending deal changes now (after a deletion); reports a lost server once per call.
    ApplyResult writeBack();

    void Table1BeforeInsert();
    void Table1BeforePost();
    void Table1AfterPost();
    void Table1BeforeDelete();
    void Table1AfterDelete();
    void Table1AfterScroll();
    void DelDBF();
    void repairAfterFailedDelete();

private:
    Session &session_;
    DealFilter &filter_;
    Totals &totals_;
    Messages &messages_;
    Clock &clock_;
    Cursor *cursor_;
    QString vin_;
    struct ListFilter {
        bool filtered = false;
        QString expression;
    } listBefore_;   // the list's filter before a deletion narrowed it
    bool archiveWarned_ = false;
    std::vector<HookConnection> hooks_;

    bool salesmanPanel() const { return session_.isUsr(); }
    void writeArchive();
};

} // namespace qor
