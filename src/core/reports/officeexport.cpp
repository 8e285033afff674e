#include "reports/officeexport.h"

#include "app/programfiles.h"
#include "data/dataset.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

namespace qor::report {

std::vector<XlsxColumn> officeColumns(const ClientDataset &office)
{
    std::vector<XlsxColumn> out;
    for (const XlsxColumn &c : visibleColumns(office)) {
        const int f = office.fieldIndex(c.field);
        if (f < 0 || office.def().hiddenInGrid[size_t(f)])
            continue;
        XlsxColumn col = c;
        // A phone number is no amount: no decimals, no grouping.
        if (office.fieldDef(f).type == FieldType::Float)
            col.kind = CellKind::Integer;
        out.push_back(col);
    }
    return out;
}

OfficeExport::OfficeExport(ClientDataset &office, Messages &messages, Shell &shell, Cursor *cursor)
    : tempFolder(programTempFolder()), office_(office), messages_(messages), shell_(shell), cursor_(cursor)
{
}

bool OfficeExport::write(const QString &file, QString *error)
{
    BusyCursor busy(cursor_);
    const std::vector<XlsxColumn> columns = officeColumns(office_);
    DatasetRows rows(office_, columns);
    return writeXlsx(file, QStringLiteral("D-Idezez"), columns, rows, error);
}

void OfficeExport::run()
{
    QString file, error;
    {
        // A name of its own, kept by an empty file until the workbook takes its place.
        QDir().mkpath(tempFolder);
        QTemporaryFile reserve(QDir(tempFolder).filePath(QStringLiteral("D-Idezez-XXXXXX.xlsx")));
        reserve.setAutoRemove(false);
        if (reserve.open())
            file = reserve.fileName();
    }
    if (file.isEmpty()) {
        messages_.show(QStringLiteral("Sešit nelze vytvořit v dočasné složce \"%1\": složka neexistuje nebo do ní "
                                      "nelze zapisovat. Export byl zrušen.")
                           .arg(QDir::toNativeSeparators(tempFolder)),
                       MsgKind::Error);
        return;
    }
    if (!write(file, &error)) {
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
