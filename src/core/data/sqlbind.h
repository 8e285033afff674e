#pragma once
// How a value is handed to each server as a bound parameter, so that what we
// write and what we compare with reads back exactly the same.

#include "data/connection.h"
#include "data/catalogue.h"

#include <QVariant>

struct sqlite3_stmt;

namespace qor::sqlbind {

// Dates go to SQLite and PostgreSQL as 'yyyy-MM-dd HH:mm:ss[.zzz]' texts of the
// wall clock, so no time zone is ever applied.
QString dateText(const QDateTime &dt);
// The same always with the milliseconds, as a row is compared (see sql::sameDateTime).
QString compareText(const QDateTime &dt);
// A value for QSqlQuery::addBindValue; `type` gives the type of an empty value.
QVariant forServer(Dialect d, const QVariant &v, FieldType type = FieldType::Text);
// A value to compare a column with when finding a row; date-times always carry
// their milliseconds (see sql::sameDateTime).
QVariant forCompare(Dialect d, const QVariant &v, FieldType type);
// With `outlives` the caller keeps v until the statement is reset: a text is then
// handed over without a copy of ours.
void bindSqlite(sqlite3_stmt *st, int index, const QVariant &v, bool outlives = false);

} // namespace qor::sqlbind
