/*
 * Writes the listed deals into a workbook with the columns of a chosen column set, then puts the
 * dataset back on the normal set Zap_f. write() applies the set, takes the visible columns and the
 * dataset's rows, and hands them with the panels' seller to writeXlsx. run() has exportToTemp name
 * the file after the report and the clock's day in tempFolder, calling write() for it, and records
 * the file in lastFile when one came out.
 */
#include "reports/dealexport.h"

#include "app/programfiles.h"
#include "app/session.h"
#include "deals/dealfilter.h"
#include "reports/xlsxexport.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryFile>

namespace qor::report {

// Vyp_f_u and Zap_f have no report of their own and share the name Export, as would any value
// outside the enum.
QString exportBaseName(ColumnSet set)
{
    switch (set) {
    case ColumnSet::Vyp_f_pr: return QStringLiteral("Předpoklad");
    case ColumnSet::Vyp_f_sk: return QStringLiteral("Skutečnost");
    case ColumnSet::Vyp_f_st: return QStringLiteral("Statistiky");
    case ColumnSet::Vyp_f_u:
    case ColumnSet::Zap_f: break;
    }
    return QStringLiteral("Export");
}

DealExport::DealExport(Session &session, const FilterPanels &panels, Messages &messages, Shell &shell, Cursor *cursor)
    : tempFolder(programTempFolder()), session_(session), panels_(panels), messages_(messages), shell_(shell),
      cursor_(cursor)
{
}

bool DealExport::write(ColumnSet set, const QString &file, QString *error)
{
    BusyCursor busy(cursor_);
    ClientDataset &deals = session_.deals();
    // The set decides the fields only for this export; the normal one holds afterwards.
    const auto normal = qScopeGuard([&] { applyColumnSet(deals, ColumnSet::Zap_f); });
    applyColumnSet(deals, set);
    const std::vector<XlsxColumn> columns = visibleColumns(deals);
    DatasetRows rows(deals, columns);
    return writeXlsx(file, panels_.seller, columns, rows, error);
}

void DealExport::run(ColumnSet set, const Clock &clock, FileDialogs &files)
{
    const QString file = exportToTemp(tempFolder, exportBaseName(set), clock.today(), messages_, shell_, files,
                                      [&](const QString &f, QString *error) { return write(set, f, error); });
    // An empty name means no workbook came out; lastFile then keeps the file of an earlier run.
    if (file.isEmpty()) {
        applyColumnSet(session_.deals(), ColumnSet::Zap_f);   // also when no write began
        return;
    }
    lastFile = file;
}

} // namespace qor::report
