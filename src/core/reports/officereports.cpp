/*
 * Produces the office planner's printed reports from one HTML template over the planner's record
 * dataset. run() first reshapes the listing: it clears any filter and, for the current-vehicle
 * report, filters by the VIN of the record that was current. It then loads the template, lays out
 * pages with input() supplying the title, print date and the two template variables, and shows
 * them in the preview. Afterwards the listing is always unfiltered again, the holder and recipient
 * pick lists are reset, and the planner's callbacks are told. prepare() does the layout alone,
 * over the records as currently listed.
 */
#include "reports/officereports.h"

#include "app/programfiles.h"
#include "data/attempt.h"
#include "data/filterexpr.h"
#include "data/values.h"
#include "planner/planner.h"

#include <QCoreApplication>

namespace qor::report {

namespace {
const QString kTemplate = QStringLiteral("print/d-idezez.html");
} // namespace

QString officeVinFilter(const QString &vin)
{
    // The field's name, lowercased, is compared with the VIN as filterLiteral renders it.
    return office::VIN.str().toLower() + QStringLiteral(" = ") + filterLiteral(vin);
}

OfficeReports::OfficeReports(Planner &planner, Clock &clock, Preview &preview)
    : planner_(planner), clock_(clock), preview_(preview)
{
}

QString OfficeReports::templatePath() const
{
    const QString dir = planner_.session().programDir();
    const QString found = shippedFile(kTemplate, dir, QCoreApplication::applicationDirPath());
    // When shippedFile finds nothing, the path below the program folder is still returned, so the
    // caller always has a path to try.
    return found.isEmpty() ? dir + QLatin1Char('/') + kTemplate : found;
}

ReportInput OfficeReports::input(bool current) const
{
    ReportInput in;
    in.title = current ? QStringLiteral("E - Office - Aktuální") : QStringLiteral("E - Office - Všechny");
    ClientDataset &z = planner_.records();
    in.master = &z;
    in.printed = values::formatDate(clock_.today());
    // The sheet of one vehicle names its financing in words.
    QString financing;
    // Only the current-vehicle report reads the current record, and only when there is one.
    // Otherwise financovani stays empty.
    if (current && z.isActive() && !z.isEmpty()) {
        QStringList ways;
        if (z.asBool(office::Financ_leasing))
            ways << QStringLiteral("leasing");
        if (z.asBool(office::Financ_hotov))
            ways << QStringLiteral("hotově");
        // With both flags set this gives "leasing, hotově". With neither it gives an empty string.
        financing = ways.join(QStringLiteral(", "));
    }
    // jeden is "1" only for the current-vehicle report and empty for all records.
    in.variables = {{QStringLiteral("jeden"), current ? QStringLiteral("1") : QString()},
                    {QStringLiteral("financovani"), financing}};
    return in;
}

std::unique_ptr<PreparedReport> OfficeReports::prepare(bool current, QString *message)
{
    ReportTemplate::Error error = ReportTemplate::Error::None;
    // The error kind is not used here. Only the message reaches the caller, and a null result
    // signals the failure.
    std::optional<ReportTemplate> t = ReportTemplate::load(templatePath(), &error, message);
    if (!t)
        return nullptr;
    return report::prepare(std::make_shared<ReportTemplate>(std::move(*t)), input(current));
}

void OfficeReports::run(bool current)
{
    ClientDataset &z = planner_.records();
    Messages &messages = planner_.messages();
    // Reports run only over an open dataset in Browse state. Otherwise nothing changes, not even
    // the filters or pick lists.
    if (!z.isActive() || z.state() != DatasetState::Browse)
        return;
    // The VIN is read before the filter is cleared, because clearing it and moving to the first
    // record changes the current record.
    const QString vin = z.isEmpty() ? QString() : z.text(office::VIN);
    // When attempt returns false the report is skipped, but the listing is still reset below.
    const bool listed = attempt(messages, [&] {
        z.setFiltered(false);
        z.first();
        if (current) {
            z.setFilter(officeVinFilter(vin));
            z.setFiltered(true);
        }
    });
    if (listed) {
        QString message;
        ReportTemplate::Error error = ReportTemplate::Error::None;
        std::optional<ReportTemplate> t = ReportTemplate::load(templatePath(), &error, &message);
        std::unique_ptr<PreparedReport> pages;
        if (t) {
            BusyCursor busy(planner_.cursor());
            // The busy cursor covers only the layout and ends before the preview is shown.
            pages = report::prepare(std::make_shared<ReportTemplate>(std::move(*t)), input(current), preview_);
        }
        // A template that loads but yields no pages shows nothing and no message. Only a load
        // failure is reported.
        if (pages)
            preview_.show(*pages);
        else if (!t)
            messages.show(message, MsgKind::Error);
    }
    // Afterwards the whole list, and the pick lists say so.
    OfficeFilter &f = planner_.filter();
    f.holder = texts::kAllHolders;
    f.recipient = texts::kAllRecipients;
    // This also removes the VIN filter of the current-vehicle report, and it runs even when the
    // first attempt failed.
    attempt(messages, [&] {
        z.setFiltered(false);
        z.first();
    });
    // Both callbacks are optional and are called only when set.
    if (planner_.listsChanged)
        planner_.listsChanged();
    if (planner_.statusChanged)
        planner_.statusChanged();
}

void OfficeReports::aktualni() { run(true); }
void OfficeReports::vsechny() { run(false); }

} // namespace qor::report
