#pragma once
// Fills a template with the master rows, the totals record and the report
// variables and lays the pages out: bands of cells drawn directly for the
// rows of a long list, rich text for the free-form parts.

#include "reports/chart.h"
#include "reports/prepared.h"
#include "reports/template.h"

#include <QString>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace qor {
class ClientDataset;
}

namespace qor::report {

struct ReportInput {
    QString title;                                // the report's caption
    const ClientDataset *master = nullptr;        // its listed rows, in their order
    const ClientDataset *totals = nullptr;        // the totals record (its current record), or none
    std::vector<std::pair<QString, QString>> variables;
    QString printed;                              // the date printed, d.M.yyyy
    QString program = QStringLiteral("Qorvena");
    const ChartRenderer *charts = nullptr;        // draws a template's chart band; none: a note in its place
    // Values of a master row that no field holds (a difference, a yes or no), by name,
    // for the detail cells as {{name}}.
    struct RowValue {
        QString name;
        std::function<QString(int pos)> text;
    };
    std::vector<RowValue> rowValues;
    // Lists of records for the rich bands, iterated as {{#name}}...{{/name}}.
    using Record = std::vector<std::pair<QString, QString>>;
    std::vector<std::pair<QString, std::vector<Record>>> lists;
};

// Lays the report out. Pages are filled when first asked for, from the master
// dataset as it is now: keep it unchanged while the report is used. Progress
// counts the master rows laid out; when it says stop, there is no report.
std::unique_ptr<PreparedReport> prepare(const std::shared_ptr<const ReportTemplate> &tmpl, const ReportInput &input,
                                        const PreparedReport::Progress &progress = {});

// The same with the preview's progress window, whose "Storno" stops it: then no report.
std::unique_ptr<PreparedReport> prepare(const std::shared_ptr<const ReportTemplate> &tmpl, const ReportInput &input,
                                        Preview &preview);

// "1 234 567,89": two decimals, groups of three.
QString czechAmount(double v);
// The same with the given number of decimals.
QString czechNumber(double v, int decimals);

} // namespace qor::report
