#pragma once
// The one description of every table the program reads and writes: columns in
// table order, types, limits, labels and the field order of each client dataset.

#include "data/columns.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace qor {

// The client datasets of a session, in the order they are opened; the deal list last.
enum class Dataset : uint8_t {
    Pass, Odber, Vozy, Rady, Zpr, Ls, Drz, Prij, Office, TempZ, Graf, Temp, Total, Del, Setup, Deals
};
inline constexpr int kDatasetCount = int(Dataset::Deals) + 1;

// Whether a name the user or a statement gives is the column's, without regard to case.
bool sameFieldName(const QString &name, const char *columnName);

struct TableDef {
    QString table;          // table name on the server (deal tables: the year's)
    QString dataset;        // client dataset name (Table1, Table_pass, ...)
    std::vector<const ColumnDef *> columns;   // table order, identity first
    const ColumnDef *key = nullptr;           // the identity column (Id / ID)
    std::vector<const ColumnDef *> fields;    // client dataset field order, no key
    std::vector<bool> hiddenInGrid;           // parallel to fields
    bool writable = true;   // TempZ and graf are never written back
    Columns list = Columns::Deal;             // the column list the columns come from
    std::vector<int> fieldOfColumn;           // per position in that list: field index, -1 if none

    // The field of a column handle; -1 when this table has no such field.
    int fieldOf(const FieldId &f) const
    {
        return f.list == list && size_t(f.position) < fieldOfColumn.size() ? fieldOfColumn[size_t(f.position)] : -1;
    }
    // Fills fieldOfColumn from columns and fields.
    void indexFields();

    int fieldIndex(const QString &name) const;     // case-insensitive, -1 if none
    const ColumnDef *column(const QString &name) const;
    QString selectAll() const { return QStringLiteral("select * from ") + table; }
};

namespace catalogue {

constexpr int kFirstYear = 2006;

// The 100 columns of a deal table in table order (Id first).
inline std::span<const ColumnDef> dealColumns() { return deal::kColumns; }
// The 55 columns of the planner table eoffice in table order (Id first).
inline std::span<const ColumnDef> officeColumns() { return office::kColumns; }
const ColumnDef *dealColumn(const QString &name);
// The handle of a deal column named at run time (any letter case); nullopt for no such column.
std::optional<DealField> dealField(const QString &name);

// The deal table of a year; year 0 is the trial table "qor".
TableDef dealTable(int year);
QString dealTableName(int year);
// qor, then qor2006 .. qor<lastYear>.
QStringList dealTableNames(int lastYear);
// True for "qor" and "qorYYYY" (any letter case).
bool isDealTableName(const QString &name);

// The fifteen further tables: one per dataset before Deals, in that order.
const std::vector<TableDef> &auxTables();
// The table of a dataset; for Deals the trial table (the session opens the year's on its statement).
TableDef datasetTable(Dataset d);
const TableDef *auxTable(const QString &tableOrDataset);

// Fields of Table1 hidden by the normal column set (notes, helper and reserve columns).
bool dealFieldNormallyHidden(const QString &name);

} // namespace catalogue
} // namespace qor
