/*
 * Builds the office planner's spreadsheet export. officeColumns keeps the dataset's visible
 * columns whose fields it can find and are not hidden in grids, and retitles them from a fixed
 * table of form labels. OfficeExport then writes those columns over the dataset's rows with
 * writeXlsx. run() hands write() to exportToTemp as its writer, so a temp-folder file and a direct
 * write share one column set and one sheet name. The dataset is held by reference and read as it
 * stands at call time.
 */
#include "reports/officeexport.h"

#include "app/programfiles.h"
#include "data/dataset.h"

#include <QDir>
#include <QFile>
#include <QTemporaryFile>

namespace qor::report {

namespace {

// The record form's labels, the recipient's and the holder's told apart.
const std::pair<const FieldId *, const char *> kTitles[] = {
    {&office::Datum, "Datum prodeje"},
    {&office::Klient, "Příjemce"},
    {&office::Ulice_k, "Ulice příjemce"},
    {&office::Mesto_k, "Město příjemce"},
    {&office::PSC_K, "PSČ příjemce"},
    {&office::Ico_k, "IČ příjemce"},
    {&office::Dic_k, "DIČ příjemce"},
    {&office::Tel_k, "Telefon příjemce"},
    {&office::Fax_k, "Fax příjemce"},
    {&office::Mobil_k, "Mobil příjemce"},
    {&office::Mail_k, "E-mail příjemce"},
    {&office::Inet_k, "Internet příjemce"},
    {&office::Zakaznik, "Držitel"},
    {&office::Ulice, "Ulice držitele"},
    {&office::Mesto, "Město držitele"},
    {&office::PSC, "PSČ držitele"},
    {&office::Ico, "IČ držitele"},
    {&office::Dic, "DIČ držitele"},
    {&office::Tel, "Telefon držitele"},
    {&office::Fax, "Fax držitele"},
    {&office::Mobil, "Mobil držitele"},
    {&office::Mail, "E-mail držitele"},
    {&office::Inet, "Internet držitele"},
    {&office::Cislo_poj, "Č. pojištění"},
    {&office::Financ_leasing, "Leasing"},
    {&office::Financ_hotov, "Hotově"},
    {&office::VIN, "VIN"},
    {&office::Model, "Model"},
    {&office::Barva, "Barva"},
    {&office::Oznaceni, "Označení"},
    {&office::CisloTP, "Číslo TP"},
    {&office::Poznamky, "Poznámka"},
};

} // namespace

QString officeTitle(const QString &field)
{
    // Linear search by field name. The first matching entry wins, so a field listed twice would
    // keep its earlier title.
    for (const auto &[f, title] : kTitles)
        if (f->str() == field)
            return QString::fromUtf8(title);
    // An unlisted field keeps its own name as its title, so it still exports.
    return field;
}

std::vector<XlsxColumn> officeColumns(const ClientDataset &office)
{
    std::vector<XlsxColumn> out;
    for (const XlsxColumn &c : visibleColumns(office)) {
        const int f = office.fieldIndex(c.field);
        // A field the dataset cannot find (index below zero) is skipped before its index is used
        // into hiddenInGrid.
        if (f < 0 || office.def().hiddenInGrid[size_t(f)])
            continue;
        // Only the title and, for Float fields, the kind are changed on the copy. Everything else
        // stays as visibleColumns gave it.
        XlsxColumn col = c;
        col.title = officeTitle(c.field);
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
    // The rows are read with the same column list, so each cell lines up with its header.
    DatasetRows rows(office_, columns);
    // The sheet name is the same one run() passes to exportToTemp.
    return writeXlsx(file, QStringLiteral("D-Idezez"), columns, rows, error);
}

void OfficeExport::run(const Clock &clock, FileDialogs &files)
{
    // exportToTemp gets write() as its writer, so the temporary workbook holds exactly what
    // write() produces for a chosen file.
    const QString file = exportToTemp(tempFolder, QStringLiteral("D-Idezez"), clock.today(), messages_, shell_, files,
                                      [&](const QString &f, QString *error) { return write(f, error); });
    // An empty name means nothing was written. lastFile then keeps the file of an earlier run.
    if (!file.isEmpty())
        lastFile = file;
}

} // namespace qor::report
