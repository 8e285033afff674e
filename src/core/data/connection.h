#pragma once
// The one database connection: which driver, where, and how statements differ
// between the three servers we speak to.

#include "data/pgparams.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <memory>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace qor {

enum class Dialect { SQLite, PostgreSQL, MSSQL };

// Where the connection goes; the settings files that hold it are read above this layer.
struct ConnectionSettings {
    Dialect driver = Dialect::MSSQL;   // absent key means SQL Server
    QString host;          // QOR_hostname
    QString database;      // QOR_DataBase; for SQLite a file path relative to the program folder
    // TLS to PostgreSQL: libpq's sslmode (empty: libpq's default) and the file of the
    // certificate authority that signed the server's certificate, relative to the program folder.
    QString sslMode;       // QOR_SSLMode
    QString sslRootCert;   // QOR_SSLRootCert

    // libpq's modes, weakest first.
    static const QStringList &sslModes();

    // Qt's driver name and the plugin file the driver needs.
    QString qtDriverName() const;
    QString pluginFileName() const;
};

class Connection {
public:
    explicit Connection(QString name = QStringLiteral("qor"));
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens the database; programDir resolves a relative SQLite path. The error
    // text is the driver's own.
    bool open(const ConnectionSettings &config, const QString &programDir);
    void close();
    bool isOpen() const;
    QString lastError() const { return lastError_; }

    QSqlDatabase db() const;
    // The SQLite handle under the Qt connection; null for another driver or when closed.
    // Kept from the open: the write-back asks for it several times per change.
    sqlite3 *sqliteHandle() const;
    Dialect dialect() const { return config_.driver; }
    const ConnectionSettings &config() const { return config_; }
    // Whether the database may only be read: an SQLite file or folder we may not write,
    // or a PostgreSQL server that takes no writes (a hot standby, a read-only default).
    bool readOnly() const;

    // Whether the connection's role holds the privilege (INSERT, UPDATE, DELETE) on the
    // table itself; a refusal despite it came from the row-level security of one row.
    // True where the server has no such privileges (SQLite) or does not answer.
    bool holdsTablePrivilege(const QString &table, const char *privilege);

    // Checks the connection with a trivial statement and reopens it once when the
    // server went away in the meantime (then *reopened is set). False when it is
    // still unreachable.
    bool ensureAlive(bool *reopened = nullptr);

    // A statement prepared once and kept while this connection stays open: the
    // write-back sends a few shapes of a long statement over and over. Null, with
    // the server's *error, when it cannot be prepared. Reopening or closing the
    // connection drops them all; forgetPrepared drops one that failed, so the
    // next try prepares it afresh.
    QSqlQuery *prepared(const QString &sql, QSqlError *error);
    void forgetPrepared(const QString &sql);

    // Runs a statement prepared once (as above) with the values for its "?"s.
    // What firstValue of the result holds: nothing, the first value of the row
    // the statement returns (PostgreSQL's RETURNING; on SQLite an integer, as a count),
    // or the key SQLite gave the row it inserted.
    // SQLite and PostgreSQL run it through their own client library: Qt's binding
    // of positional values costs more than the write-back's update itself.
    enum class Returns { Nothing, Row, InsertId };
    StatementRun runPrepared(const QString &sql, const QVariantList &binds, Returns returns);
    // The same, as the first statement of the write-back's transaction, which it
    // opens: PostgreSQL gets BEGIN and the statement in one round trip. Not ok,
    // with the server's error, when either failed.
    StatementRun beginAndRun(const QString &sql, const QVariantList &binds, Returns returns);
    // Ends that transaction; false with the server's *error.
    bool commit(QSqlError *error);
    void rollback();

private:
    QString name_;
    QString programDir_;
    ConnectionSettings config_;
    QString lastError_;
    std::unordered_map<QString, std::unique_ptr<QSqlQuery>, sql::StatementTextHash> prepared_;
    pg::PreparedStatements pgPrepared_;
    std::unordered_map<QString, sqlite3_stmt *, sql::StatementTextHash> sqlitePrepared_;
    sqlite3 *sqlite_ = nullptr;   // set while open on SQLite, cleared by close
    bool immutable_ = false;      // SQLite read as a file no one changes (see reopen)
    QString sqlitePath() const;
    QString sslRootCertPath() const;
    bool walUnreadable();
    sqlite3 *lookUpSqliteHandle() const;
    StatementRun runSqlite(sqlite3 *handle, const QString &sql, const QVariantList &binds, Returns returns);
    void finalizeSqlite();
    bool transact(const QString &verb, bool (QSqlDatabase::*viaQt)(), QSqlError *error);
    bool configure();
    bool reopen();   // close, configure, open and prepare the session
    void prepareSession();
};

// What kind of refusal a server's error is, for the question the user gets.
enum class ServerFault { Other, Busy, ReadOnly };

// Statement pieces that differ by server.
namespace sql {
ServerFault faultOf(Dialect d, const QSqlError &e);
// "col IS ?" in the dialect's null-safe equality; takes one or two placeholders
// (paramsPerTerm tells how many values to bind).
QString nullSafeEquals(Dialect d, const QString &column);
int nullSafeParamCount(Dialect d);
// The same for a date-time column, compared at the milliseconds we hold, so a
// value another program wrote in its own form still matches what we read. The
// value is bound as sqlbind::forCompare gives it; as many placeholders as above.
QString sameDateTime(Dialect d, const QString &column);
} // namespace sql

// The width the server declares for a text column; 0 when it declares none or the
// column is not there.
int declaredColumnWidth(const QSqlDatabase &db, Dialect d, const QString &table, const QString &column);

} // namespace qor
