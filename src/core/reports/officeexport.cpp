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

void OfficeExport::run(const Clock &clock, FileDialogs &files)
{
    const QString file = exportToTemp(tempFolder, QStringLiteral("D-Idezez"), clock.today(), messages_, shell_, files,
                                      [&](const QString &f, QString *error) { return write(f, error); });
    if (!file.isEmpty())
        lastFile = file;
}

} // namespace qor::report
