#pragma once
// A throwaway database for one test: an SQLite file in a temporary folder, or a
// fresh database on the PostgreSQL cluster that the test run started
// (QOR_TEST_PGHOST / QOR_TEST_PGPORT; the tests skip PostgreSQL without them).

#include "app/serverconfig.h"
#include "data/catalogue.h"
#include "data/dataset.h"

#include <QTemporaryDir>
#include <QVariantMap>
#include <memory>

namespace qor::test {

class TestDb {
public:
    // Creates the whole schema; deal tables up to `lastYear`.
    static std::unique_ptr<TestDb> create(Dialect d, const QString &tag, int lastYear = 2026);
    static bool postgresAvailable();
    ~TestDb();

    Dialect dialect() const { return config.driver; }
    // A further connection to the same database (another user of the program).
    std::unique_ptr<Connection> connect(const QString &name) const;
    // Inserts rows (column -> value) into a table, returning nothing; fails the test on error.
    void insert(const QString &table, const QList<QVariantMap> &rows);
    QVariant scalar(const QString &sql) const;
    // Every row of a query on the main connection, each a list of its columns; a failed
    // query ends the test program.
    QList<QVariantList> rows(const QString &sql, const QVariantList &binds = {}) const;
    // With QOR_TEST_PG_ROLES=1 on PostgreSQL, actAs(login) puts the database under the
    // row-level security, maps the login to a role of its own and makes the sessions
    // opened after it connect as that role; the test's own connections (connect, scalar,
    // insert) stay the owner's. Otherwise actAs does nothing.
    static bool rolesMode(Dialect d);
    void actAs(const QString &login) const;
    QString roleOf(const QString &login) const;

    // Stops or starts the PostgreSQL cluster (QOR_TEST_PGCTL script); false when not possible.
    static bool pgControl(const QString &action);

    QTemporaryDir dir;
    ServerConfig config;
    std::unique_ptr<Connection> conn;
};

} // namespace qor::test
