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

QString exportBaseName(ColumnSet set)
{
    switch (set) {
    case ColumnSet::Vyp_f_pr: return QStringLiteral("Predpoklad");
    case ColumnSet::Vyp_f_sk: return QStringLiteral("Skutecnost");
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

void DealExport::run(ColumnSet set)
{
    QString file, error;
    {
        // A name of its own, kept by an empty file until the workbook takes its place.
        QDir().mkpath(tempFolder);
        QTemporaryFile reserve(QDir(tempFolder).filePath(exportBaseName(set) + QStringLiteral("-XXXXXX.xlsx")));
        reserve.setAutoRemove(false);
        if (reserve.open())
            file = reserve.fileName();
    }
    if (file.isEmpty()) {
        applyColumnSet(session_.deals(), ColumnSet::Zap_f);
        messages_.show(QStringLiteral("Sešit nelze vytvořit v dočasné složce \"%1\": složka neexistuje nebo do ní "
                                      "nelze zapisovat. Export byl zrušen.")
                           .arg(QDir::toNativeSeparators(tempFolder)),
                       MsgKind::Error);
        return;
    }
    if (!write(set, file, &error)) {
        QFile::remove(file);
        messages_.show(error, MsgKind::Error);
        return;
    }
    lastFile = file;
    if (!shell_.open(file))
        messages_.show(QStringLiteral("Sešit byl uložen jako \"%1\", ale nepodařilo se jej otevřít: pro soubory "
                                      "xlsx není nastaven žádný program.")
                           .arg(QDir::toNativeSeparators(file)),
                       MsgKind::Warning);
}

} // namespace qor::report
