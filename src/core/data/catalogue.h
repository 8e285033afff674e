#pragma once
// The one description of every table the program reads and writes: columns in
// table order, types, limits, labels and the field order of each client dataset.

#include <QString>
#include <QStringList>
#include <span>
#include <vector>

namespace qor {

enum class FieldType { Text, Float, Int16, Int32, Bool, DateTime, Memo };

struct ColumnDef {
    const char *name;
    FieldType type;
    int size;          // characters for Text, 0 otherwise
    const char *label; // display label (UTF-8), empty: the name is shown
    int digits;        // significant digits shown for Float (12 or 15)

    QString nameStr() const { return QString::fromLatin1(name); }
    QString labelStr() const;  // the label, or the name when there is none
    bool isLongText() const { return type == FieldType::Memo; }
};

struct TableDef {
    QString table;          // table name on the server (deal tables: the year's)
    QString dataset;        // client dataset name (Table1, Table_pass, ...)
    std::vector<const ColumnDef *> columns;   // table order, identity first
    const ColumnDef *key = nullptr;           // the identity column (Id / ID)
    std::vector<const ColumnDef *> fields;    // client dataset field order, no key
    std::vector<bool> hiddenInGrid;           // parallel to fields
    bool writable = true;   // TempZ and graf are never written back

    int fieldIndex(const QString &name) const;     // case-insensitive, -1 if none
    const ColumnDef *column(const QString &name) const;
    QString selectAll() const { return QStringLiteral("select * from ") + table; }
};

namespace catalogue {

constexpr int kFirstYear = 2006;

// The 100 columns of a deal table in table order (Id first).
std::span<const ColumnDef> dealColumns();
// The 55 columns of the planner table eoffice in table order (Id first).
std::span<const ColumnDef> officeColumns();
const ColumnDef *dealColumn(const QString &name);

// The deal table of a year; year 0 is the trial table "qor".
TableDef dealTable(int year);
QString dealTableName(int year);
// qor, then qor2006 .. qor<lastYear>.
QStringList dealTableNames(int lastYear);
// True for "qor" and "qorYYYY" (any letter case).
bool isDealTableName(const QString &name);

// The fifteen further tables, in the order their datasets are opened.
const std::vector<TableDef> &auxTables();
const TableDef *auxTable(const QString &tableOrDataset);

// Fields of Table1 hidden by the normal column set (notes, helper and reserve columns).
bool dealFieldNormallyHidden(const QString &name);

} // namespace catalogue
} // namespace qor
