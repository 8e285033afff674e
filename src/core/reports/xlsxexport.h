#pragma once
// The spreadsheet export: one worksheet of titled columns written as an .xlsx
// workbook row by row (the writer keeps one row in memory, so a year of a
// large dealership costs no more memory than a week), formatted the one way
// every export of the program is: bold titles on yellow, green medium borders,
// widths fitted to the content, amounts and dates as numbers, the title row
// frozen and filtered.

#include "platform/filedialogs.h"
#include "platform/messages.h"
#include "platform/shell.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace qor {
class ClientDataset;
}

namespace qor::report {

// How a column's cells are shown.
enum class CellKind : unsigned char {
    Text,
    Amount,    // number, "# ##0,00" in the user's separators
    Integer,   // whole number
    Date,      // day serial shown as d.m.yyyy
};

struct XlsxColumn {
    QString field;   // the field it shows (for the caller; not written)
    QString title;   // written in row 1
    CellKind kind = CellKind::Text;
};

// One cell as a row source gives it.
struct XlsxCell {
    enum Kind : unsigned char { Empty, Number, Date, Text };
    Kind kind = Empty;
    double number = 0;            // Number; Date: days since 1.1.1970 with the time as a fraction
    const char *text = nullptr;   // Text: UTF-8 ending in a NUL, valid until the next call of the source
    size_t length = 0;            // its bytes without the NUL
};

// The rows of the sheet, asked for in order, each row's columns left to right.
class XlsxRows {
public:
    virtual ~XlsxRows() = default;
    virtual int count() const = 0;
    virtual XlsxCell cell(int row, int column) = 0;
};

// The listed rows of a dataset, in its current order, for the given fields.
class DatasetRows : public XlsxRows {
public:
    DatasetRows(const ClientDataset &ds, const std::vector<XlsxColumn> &columns);
    int count() const override;
    XlsxCell cell(int row, int column) override;

private:
    const ClientDataset &ds_;
    std::vector<int> fields_;
    std::string scratch_;
};

// Rows from a function giving each value as the dataset does (QString, double,
// int, bool, QDateTime or QDate; an invalid QVariant is an empty cell).
class FunctionRows : public XlsxRows {
public:
    FunctionRows(int count, std::function<QVariant(int row, int column)> value);
    int count() const override { return count_; }
    XlsxCell cell(int row, int column) override;

private:
    int count_;
    std::function<QVariant(int, int)> value_;
    std::string scratch_;
};

// A column per visible field of the dataset, in its field order, titled with
// the field's display label (its name when it has none).
std::vector<XlsxColumn> visibleColumns(const ClientDataset &ds);

// A worksheet name the format accepts made from the wanted one: the characters
// [ ] : * ? / \ become "_", apostrophes at either end are dropped, the rest is
// cut to 31 characters; an empty name becomes "List1".
QString sheetName(const QString &wanted);

// The most data rows one sheet holds (below the title row).
constexpr int kMaxXlsxRows = 1048575;

// Writes the workbook to file, replacing a file of that name only when the
// workbook is whole (a folder or a device of that name is refused). False with a
// Czech message when it cannot be written whole; the earlier file then stays as
// it was and nothing is left beside it. Temporary files of the writer go to
// tmpDir (default: the file's folder).
bool writeXlsx(const QString &file, const QString &sheet, const std::vector<XlsxColumn> &columns, XlsxRows &rows,
               QString *error, const QString &tmpDir = {});

// The export commands' frame around a write into the program's temp folder:
// a file named for the report and the day (kept by an empty file until the
// workbook takes its place), the write, and the desktop opening the result.
// Every failure of the write is told through messages and leaves no file. When
// nothing opens the workbook the user may save it where he chooses. The
// workbook's path, or empty.
QString exportToTemp(const QString &tempFolder, const QString &report, const QDate &day, Messages &messages,
                     Shell &shell, FileDialogs &files,
                     const std::function<bool(const QString &file, QString *error)> &write);

// An export's workbook: "Předpoklad 15.12.2026.xlsx", the copy-th of the day
// "Předpoklad 15.12.2026 (2).xlsx".
QString workbookName(const QString &report, const QDate &day, int copy = 1);
// At the start: removes from the temp folder the workbooks the exports left there
// (named as workbookName names them, or as earlier versions did) that were last
// changed before the given time. Nothing else is touched.
void removeOldWorkbooks(const QString &tempFolder, const QDateTime &before);
// How long the temp folder keeps a workbook.
constexpr int kWorkbookDays = 7;

} // namespace qor::report
