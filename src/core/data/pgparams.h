#pragma once
// Statements sent to PostgreSQL through libpq with their values as parameters.
// Qt's driver runs a prepared statement as an EXECUTE whose values are written
// into its text, so the server parses the long write-back statement with every
// change; libpq's own prepared statements carry the values apart.

#include "data/statementhash.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

struct pg_conn;

namespace qor {

// What running a write statement gave.
struct StatementRun {
    bool ok = false;
    int affected = 0;       // rows an UPDATE or DELETE touched
    QVariant firstValue;    // the first column of the first row returned, if any
    QSqlError error;
};

namespace pg {

// "?" placeholders as "$1", "$2", ...; quoted texts and names are left alone.
QString numberedPlaceholders(const QString &sql);
// The same with the n-th placeholder (from 1) replaced by what `by` gives for it.
QString replacePlaceholders(const QString &sql, const std::function<QString(int)> &by);

// A bound value as PostgreSQL reads it in the text format; a null value is a null array.
QByteArray paramText(const QVariant &v);

// The libpq session under a Qt PostgreSQL connection; null for another driver.
pg_conn *sessionOf(const QSqlDatabase &db);
// True when the session can take a statement of ours now: none is in progress.
bool sessionIdle(pg_conn *session);

// The statements prepared on one session of a Qt PostgreSQL connection.
class PreparedStatements {
public:
    // False when the session cannot take a statement of ours now (another is in
    // progress, or the driver is not PostgreSQL): the caller goes through Qt.
    bool usable(const QSqlDatabase &db) const;
    // With beginFirst the statement opens a transaction: BEGIN goes in the same
    // round trip as the statement, so a failed BEGIN is the statement's error.
    StatementRun run(const QSqlDatabase &db, const QString &sql, const QVariantList &binds, bool beginFirst = false);
    // The session ended: its statements went with it.
    void clear() { names_.clear(); }
    void forget(const QSqlDatabase &db, const QString &sql);

private:
    std::unordered_map<QString, std::string, sql::StatementTextHash> names_;
    unsigned next_ = 0;
};

} // namespace pg
} // namespace qor
