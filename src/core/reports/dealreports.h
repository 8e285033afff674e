#pragma once
// The deal report commands of the "Tisk a Export" groups: the totals each
// report needs, its template from print/ below the program folder, the report
// variables, the modal preview and what the command does after it closes.

#include "reports/engine.h"

#include "platform/clock.h"
#include "platform/cursor.h"
#include "platform/messages.h"
#include "platform/preview.h"

#include <functional>
#include <memory>

namespace qor {

class Session;
class DealFilter;
class Totals;

namespace report {

enum class DealReport { Predpoklad, Skutecnost, Statistiky, Prehled, Aktualni };

// The template's base name: predpoklady, skutecnost, statistiky, prehledy, sktualQOR.
QString templateName(DealReport r);
// The report's caption.
QString reportTitle(DealReport r);

class DealReports {
public:
    DealReports(Session &session, DealFilter &filter, Totals &totals, Messages &messages, Clock &clock,
                Preview &preview, Cursor *cursor = nullptr);

    // The commands. The administrator's and the user's "Předpoklad" are the same.
    void predpoklad();
    void skutecnost();
    void statistiky();
    void rychlyPrehled();
    void aktualniAdm();   // current deal, administrator
    void aktualniUsr();   // current deal, user

    // print/<name>.html below the program folder, else the installed one.
    QString templatePath(DealReport r) const;
    // The totals the report reads, in their order.
    void prepareTotals(DealReport r);
    // The report variables for the logged-in user and the panels as they are now.
    std::vector<std::pair<QString, QString>> variables() const;
    // Reads the template and lays the report out over the listed deals (no
    // totals, no preview, no after-effects); null with the message when the
    // template cannot be used.
    std::unique_ptr<PreparedReport> prepare(DealReport r, QString *message);

    // The panels changed (the current-deal reports reset choices): the window shows them.
    std::function<void()> panelsChanged;

private:
    Session &session_;
    DealFilter &filter_;
    Totals &totals_;
    Messages &messages_;
    Clock &clock_;
    Preview &preview_;
    Cursor *cursor_;

    ReportInput input(DealReport r) const;
    void dealReport(DealReport r);
    void currentDeal(bool administrator);
    std::shared_ptr<ReportTemplate> load(DealReport r, ReportTemplate::Error *error, QString *message) const;
    void show(DealReport r, const std::shared_ptr<ReportTemplate> &t);
};

} // namespace report
} // namespace qor
