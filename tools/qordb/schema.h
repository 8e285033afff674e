#pragma once
// Creating the database: the DDL of every table for each server, and writing
// rows with values converted to what each server stores.

#include "data/connection.h"
#include "data/catalogue.h"
#include "data/history.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <vector>

namespace qor::qordb {

// Every table of the database: qor, qor2006 .. qor<lastYear>, then the further tables.
std::vector<TableDef> schemaTables(int lastYear);

QString columnSql(Dialect d, const ColumnDef &c, bool isKey);
QString createTableSql(Dialect d, const TableDef &t);

// Those of our tables that already exist in the database (names as the catalogue spells them).
QStringList existingTables(const QSqlDatabase &db, int lastYear);

// Creates every table (in the caller's transaction, if any); with dropExisting,
// tables that exist are dropped first, otherwise an existing table is an error.
bool createSchema(const QSqlDatabase &db, Dialect d, int lastYear, bool dropExisting, QString *error);
// The change history table with what keeps its rows unchanged (createSchema makes it too).
bool createHistory(const QSqlDatabase &db, Dialect d, QString *error);

// The value as the server stores the column's type: dates as canonical text,
// booleans as 0/1 on SQLite, texts cut to the column's limit, typed NULLs.
QVariant toDb(Dialect d, const ColumnDef &c, const QVariant &value);

// A prepared INSERT of some columns of one table.
class RowWriter {
public:
    RowWriter(const QSqlDatabase &db, Dialect d, const TableDef &table, const std::vector<FieldId> &columns);
    bool ok() const { return error_.isEmpty(); }
    QString error() const { return error_; }
    // Values in the order of the columns given to the constructor.
    bool insert(const QVariantList &values);

private:
    Dialect dialect_;
    QString table_;
    std::vector<const ColumnDef *> cols_;
    QSqlQuery query_;
    QString error_;
};

struct UserRow {
    QString fullName, login, passwordHash;
    bool adm = false, adm1 = false, usr = false;
    bool s = false, vw = false, vwu = false, o = false;
    QVariant tel;
};
bool insertUser(const QSqlDatabase &db, Dialect d, const UserRow &u, QString *error);
bool loginExists(const QSqlDatabase &db, const QString &login, bool *exists, QString *error);

// The width of the users' PASS column on the server; 0 when it has no limit we know of.
// A database made for the first version of the program has room for a typed password only.
int passwordColumnWidth(const QSqlDatabase &db, Dialect d);
// The statements that widen PASS to the catalogue's width where the server alters a
// column in place (PostgreSQL, SQL Server); SQLite copies the table instead.
QStringList widenPasswordSql(Dialect d);
// Widens PASS to the catalogue's width in one transaction, keeping every row, its key
// and every other column as it is. On SQLite the table is copied under a new definition.
bool widenPasswordColumn(const QSqlDatabase &db, Dialect d, QString *error);

struct SellerCommissions { double s = 3000, o = 2000, vw = 3500, vwu = 4000; };
bool insertSettings(const QSqlDatabase &db, Dialect d, const SellerCommissions &c, QString *error);

} // namespace qor::qordb
