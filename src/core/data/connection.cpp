#include "data/connection.h"

#include "data/sqlbind.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlDriver>
#include <QSqlRecord>
#include <QUrl>

#include <algorithm>
#include <sqlite3.h>

namespace qor {

QString ConnectionSettings::qtDriverName() const
{
    switch (driver) {
    case Dialect::SQLite: return QStringLiteral("QSQLITE");
    case Dialect::PostgreSQL: return QStringLiteral("QPSQL");
    case Dialect::MSSQL: break;
    }
    return QStringLiteral("QODBC");
}

QString ConnectionSettings::pluginFileName() const
{
    switch (driver) {
    case Dialect::SQLite: return QStringLiteral("libqsqlite.so");
    case Dialect::PostgreSQL: return QStringLiteral("libqsqlpsql.so");
    case Dialect::MSSQL: break;
    }
    return QStringLiteral("libqsqlodbc.so");
}

const QStringList &ConnectionSettings::sslModes()
{
    static const QStringList modes{QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
                                   QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    return modes;
}

namespace {

// A value in libpq's connection string, quoted as Qt's driver quotes its own.
QString conninfoValue(QString v)
{
    v.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    v.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

// What libpq's refusal of the server's certificate means, in the user's words; empty
// when the connection failed for another reason. The driver's text follows it.
QString tlsRefusal(const ConnectionSettings &c, const QString &rootCert, const QString &driverText)
{
    QString what;
    if (driverText.contains(QLatin1String("does not match host name")))
        what = QStringLiteral("Certifikát serveru nepatří k názvu serveru \"%1\" ze souboru \"Server.dat\" "
                              "(je vystaven na jiný název). Spojení bylo odmítnuto (režim TLS %2).")
                   .arg(c.host.section(QLatin1Char(':'), 0, 0), c.sslMode);
    else if (driverText.contains(QLatin1String("certificate verify failed")))
        what = QStringLiteral("Certifikát serveru nevystavila certifikační autorita ze souboru \"%1\". "
                              "Spojení bylo odmítnuto (režim TLS %2).")
                   .arg(rootCert, c.sslMode);
    else if (driverText.contains(QLatin1String("root certificate file")))
        what = QStringLiteral("Soubor s certifikátem certifikační autority \"%1\" ze souboru \"Server.dat\" "
                              "nelze přečíst, a tak nelze ověřit server (režim TLS %2).")
                   .arg(rootCert, c.sslMode);
    else if (driverText.contains(QLatin1String("does not support SSL")))
        what = QStringLiteral("Server nepřijímá šifrované spojení TLS, které soubor \"Server.dat\" vyžaduje (režim TLS %1).")
                   .arg(c.sslMode);
    if (what.isEmpty())
        return {};
    return what + QStringLiteral("\n\nHlášení ovladače: ") + driverText;
}

} // namespace

Connection::Connection(QString name) : name_(std::move(name)) {}

Connection::~Connection()
{
    close();
    if (QSqlDatabase::contains(name_))
        QSqlDatabase::removeDatabase(name_);
}

QSqlDatabase Connection::db() const { return QSqlDatabase::database(name_, false); }

bool Connection::isOpen() const { return QSqlDatabase::contains(name_) && db().isOpen(); }

sqlite3 *Connection::sqliteHandle() const { return sqlite_; }

sqlite3 *Connection::lookUpSqliteHandle() const
{
    if (!isOpen())
        return nullptr;
    const QVariant h = db().driver()->handle();
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3 *const *>(h.constData());
    return nullptr;
}

void Connection::close()
{
    prepared_.clear();   // before the driver lets go of their statements
    pgPrepared_.clear();
    finalizeSqlite();   // an open statement would keep SQLite from closing the file
    sqlite_ = nullptr;
    if (QSqlDatabase::contains(name_))
        db().close();
}

bool Connection::configure()
{
    if (!QSqlDatabase::contains(name_)) {
        QSqlDatabase::addDatabase(config_.qtDriverName(), name_);
    } else if (db().driverName() != config_.qtDriverName()) {
        QSqlDatabase::removeDatabase(name_);
        QSqlDatabase::addDatabase(config_.qtDriverName(), name_);
    }
    QSqlDatabase d = db();
    if (!d.isValid()) {
        lastError_ = QStringLiteral("Database driver %1 is not available.").arg(config_.qtDriverName());
        return false;
    }
    switch (config_.driver) {
    case Dialect::SQLite: {
        const QString path = sqlitePath();
        if (immutable_) {
            d.setDatabaseName(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) + QStringLiteral("?immutable=1"));
            d.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        } else {
            d.setDatabaseName(path);
            // Refuse to create a new empty file: a missing database is an error.
            d.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READWRITE_NOCREATE;QSQLITE_BUSY_TIMEOUT=5000"));
        }
        if (!QFileInfo::exists(path)) {
            lastError_ = QStringLiteral("Databázový soubor \"%1\" neexistuje.").arg(path);
            return false;
        }
        break;
    }
    case Dialect::PostgreSQL: {
        // Operating-system user or .pgpass: no password in our files.
        QString host = config_.host;
        const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
        bool portOk = false;
        const int port = colon > 0 ? host.mid(colon + 1).toInt(&portOk) : 0;
        if (portOk) {
            d.setPort(port);
            host = host.left(colon);
        }
        d.setHostName(host);
        d.setDatabaseName(config_.database);
        QStringList options;
        if (!config_.sslMode.isEmpty())
            options << QStringLiteral("sslmode=") + config_.sslMode;
        if (!config_.sslRootCert.isEmpty())
            options << QStringLiteral("sslrootcert=") + conninfoValue(sslRootCertPath());
        d.setConnectOptions(options.join(QLatin1Char(';')));
        break;
    }
    case Dialect::MSSQL:
        d.setDatabaseName(QStringLiteral("DRIVER={FreeTDS};SERVER=%1;DATABASE=%2;Trusted_Connection=yes;")
                              .arg(config_.host, config_.database));
        break;
    }
    return true;
}

bool Connection::open(const ConnectionSettings &config, const QString &programDir)
{
    config_ = config;
    programDir_ = programDir;
    lastError_.clear();
    immutable_ = false;
    return reopen();
}

bool Connection::reopen()
{
    close();
    if (!configure())
        return false;
    QSqlDatabase d = db();
    if (!d.open()) {
        lastError_ = d.lastError().text();
        if (config_.driver == Dialect::PostgreSQL)
            if (const QString why = tlsRefusal(config_, sslRootCertPath(), lastError_); !why.isEmpty())
                lastError_ = why;
        return false;
    }
    sqlite_ = lookUpSqliteHandle();
    if (!immutable_ && walUnreadable()) {
        // A database we may only read needs nothing written; without a -wal file no one
        // has it open, so it is read as it lies.
        immutable_ = true;
        return reopen();
    }
    prepareSession();
    return true;
}

QString Connection::sqlitePath() const
{
    return QDir::isAbsolutePath(config_.database) ? config_.database : QDir(programDir_).filePath(config_.database);
}

// A WAL database that we may only read, in a folder where we may not make its
// helper files, refuses even a read as "attempt to write a readonly database".
bool Connection::walUnreadable()
{
    if (!sqlite_ || sqlite3_db_readonly(sqlite_, "main") != 1)
        return false;
    const int rc = sqlite3_exec(sqlite_, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
    return (rc & 0xff) == SQLITE_READONLY && !QFileInfo::exists(sqlitePath() + QStringLiteral("-wal"));
}

QString Connection::sslRootCertPath() const
{
    if (config_.sslRootCert.isEmpty())
        return {};
    return QDir::isAbsolutePath(config_.sslRootCert) ? config_.sslRootCert : QDir(programDir_).filePath(config_.sslRootCert);
}

bool Connection::readOnly() const
{
    if (sqlite_)
        return sqlite3_db_readonly(sqlite_, "main") == 1;
    if (config_.driver != Dialect::PostgreSQL || !isOpen())
        return false;
    // Asked each time: a standby may be promoted while the program runs.
    QSqlQuery q(db());
    return q.exec(QStringLiteral("SHOW transaction_read_only")) && q.next() && q.value(0).toString() == QLatin1String("on");
}

void Connection::prepareSession()
{
    QSqlQuery q(db());
    if (config_.driver == Dialect::SQLite)
        q.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    else if (config_.driver == Dialect::PostgreSQL)
        // A row another client holds is waited for as long as SQLite waits for a locked file, then refused as busy.
        q.exec(QStringLiteral("SET lock_timeout = 5000"));
}

QSqlQuery *Connection::prepared(const QString &sql, QSqlError *error)
{
    const auto found = prepared_.find(sql);
    if (found != prepared_.end())
        return found->second.get();
    // Shapes come from which columns a change touches: few in practice, but never without bound.
    constexpr size_t kMaxPrepared = 64;
    if (prepared_.size() >= kMaxPrepared)
        prepared_.clear();
    auto q = std::make_unique<QSqlQuery>(db());
    if (!q->prepare(sql)) {
        *error = q->lastError();
        return nullptr;
    }
    return prepared_.emplace(sql, std::move(q)).first->second.get();
}

void Connection::forgetPrepared(const QString &sql)
{
    prepared_.erase(sql);
    pgPrepared_.forget(db(), sql);
    if (const auto found = sqlitePrepared_.find(sql); found != sqlitePrepared_.end()) {
        sqlite3_finalize(found->second);
        sqlitePrepared_.erase(found);
    }
}

void Connection::finalizeSqlite()
{
    for (const auto &[sql, st] : sqlitePrepared_)
        sqlite3_finalize(st);
    sqlitePrepared_.clear();
}

StatementRun Connection::runSqlite(sqlite3 *handle, const QString &sql, const QVariantList &binds, Returns returns)
{
    StatementRun out;
    // As Qt's driver reports it, the primary result code as the native one.
    auto failed = [&](int rc) {
        out.error = QSqlError(QStringLiteral("Unable to execute statement"), QString::fromUtf8(sqlite3_errmsg(handle)),
                              QSqlError::StatementError, QString::number(rc & 0xff));
        return out;
    };
    auto found = sqlitePrepared_.find(sql);
    if (found == sqlitePrepared_.end()) {
        if (sqlitePrepared_.size() >= 64)
            finalizeSqlite();   // few shapes in practice, but never without bound
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt *st = nullptr;
        const int rc = sqlite3_prepare_v3(handle, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
        if (rc != SQLITE_OK || !st) {
            sqlite3_finalize(st);
            return failed(rc == SQLITE_OK ? SQLITE_MISUSE : rc);
        }
        found = sqlitePrepared_.emplace(sql, st).first;
    }
    sqlite3_stmt *st = found->second;
    for (int i = 0; i < binds.size(); ++i)
        sqlbind::bindSqlite(st, i + 1, binds[i], true);
    const int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
        out.ok = true;
        out.affected = sqlite3_changes(handle);
        if (returns == Returns::InsertId)   // the write-back asks SQLite for no returned row
            out.firstValue = qlonglong(sqlite3_last_insert_rowid(handle));
        else if (returns == Returns::Row && rc == SQLITE_ROW)   // a check inside the transaction reads a count
            out.firstValue = qlonglong(sqlite3_column_int64(st, 0));
    } else {
        failed(rc);
    }
    // Holds nothing of a transaction once it ends, and no text of this change.
    sqlite3_reset(st);
    sqlite3_clear_bindings(st);
    return out;
}

StatementRun Connection::runPrepared(const QString &sql, const QVariantList &binds, Returns returns)
{
    if (config_.driver == Dialect::PostgreSQL && pgPrepared_.usable(db()))
        return pgPrepared_.run(db(), sql, binds);
    if (sqlite3 *handle = sqliteHandle())
        return runSqlite(handle, sql, binds, returns);
    StatementRun out;
    QSqlQuery *q = prepared(sql, &out.error);
    if (!q)
        return out;
    for (int i = 0; i < binds.size(); ++i)
        q->bindValue(i, binds[i]);
    out.ok = q->exec();
    if (out.ok) {
        out.affected = q->numRowsAffected();
        if (returns == Returns::Row && q->next())
            out.firstValue = q->value(0);
        else if (returns == Returns::InsertId)
            out.firstValue = q->lastInsertId();   // not for every server: PostgreSQL's runs a statement
    }
    out.error = q->lastError();
    q->finish();   // holds nothing of a transaction once it ends
    return out;
}

bool Connection::transact(const QString &verb, bool (QSqlDatabase::*viaQt)(), QSqlError *error)
{
    if (sqlite3 *handle = sqliteHandle()) {
        const StatementRun run = runSqlite(handle, verb, {}, Returns::Nothing);
        if (!run.ok)
            *error = run.error;
        return run.ok;
    }
    QSqlDatabase d = db();
    if ((d.*viaQt)())
        return true;
    *error = d.lastError();   // only now: it keeps an earlier statement's error after a success
    return false;
}

StatementRun Connection::beginAndRun(const QString &sql, const QVariantList &binds, Returns returns)
{
    if (config_.driver == Dialect::PostgreSQL && pgPrepared_.usable(db()))
        return pgPrepared_.run(db(), sql, binds, true);
    StatementRun out;
    if (!transact(QStringLiteral("BEGIN"), &QSqlDatabase::transaction, &out.error))
        return out;
    return runPrepared(sql, binds, returns);
}

bool Connection::commit(QSqlError *error) { return transact(QStringLiteral("COMMIT"), &QSqlDatabase::commit, error); }

void Connection::rollback()
{
    if (sqlite3 *handle = sqliteHandle()) {
        if (!sqlite3_get_autocommit(handle))   // a failed COMMIT may have ended it already
            runSqlite(handle, QStringLiteral("ROLLBACK"), {}, Returns::Nothing);
        return;
    }
    db().rollback();
}

bool Connection::holdsTablePrivilege(const QString &table, const char *privilege)
{
    if (config_.driver != Dialect::PostgreSQL)
        return true;
    QSqlQuery q(db());
    q.prepare(QStringLiteral("SELECT has_table_privilege(?, ?)"));
    q.addBindValue(table);
    q.addBindValue(QLatin1String(privilege));
    return !q.exec() || !q.next() || q.value(0).toBool();
}

bool Connection::ensureAlive(bool *reopened)
{
    if (reopened)
        *reopened = false;
    if (isOpen()) {
        QSqlQuery q(db());
        if (q.exec(QStringLiteral("select 1")))
            return true;
    }
    if (!reopen())
        return false;
    if (reopened)
        *reopened = true;
    return true;
}

namespace sql {

ServerFault faultOf(Dialect d, const QSqlError &e)
{
    const QString code = e.nativeErrorCode();
    switch (d) {
    case Dialect::SQLite: {
        // SQLite's primary result codes.
        const int rc = code.toInt();
        if (rc == 5 || rc == 6)   // BUSY, LOCKED
            return ServerFault::Busy;
        if (rc == 8 || rc == 3 || rc == 23)   // READONLY, PERM, AUTH
            return ServerFault::ReadOnly;
        break;
    }
    case Dialect::PostgreSQL:
        // SQLSTATE: read-only transaction, missing privilege; lock timeout, serialization, deadlock.
        if (code == QLatin1String("25006") || code == QLatin1String("42501"))
            return ServerFault::ReadOnly;
        if (code == QLatin1String("55P03") || code == QLatin1String("40001") || code == QLatin1String("40P01"))
            return ServerFault::Busy;
        break;
    case Dialect::MSSQL:
        // Native error numbers: permission denied, read-only database; deadlock, lock timeout.
        for (const QString &n : code.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (n == QLatin1String("229") || n == QLatin1String("230") || n == QLatin1String("3906"))
                return ServerFault::ReadOnly;
            if (n == QLatin1String("1205") || n == QLatin1String("1222"))
                return ServerFault::Busy;
        }
        break;
    }
    return ServerFault::Other;
}

QString nullSafeEquals(Dialect d, const QString &column)
{
    switch (d) {
    case Dialect::SQLite: return column + QStringLiteral(" IS ?");
    case Dialect::PostgreSQL: return column + QStringLiteral(" IS NOT DISTINCT FROM ?");
    case Dialect::MSSQL: break;
    }
    return QStringLiteral("(%1 = ? OR (%1 IS NULL AND ? IS NULL))").arg(column);
}

int nullSafeParamCount(Dialect d) { return d == Dialect::MSSQL ? 2 : 1; }

QString sameDateTime(Dialect d, const QString &column)
{
    switch (d) {
    case Dialect::SQLite:
        // The text as we read it: 'T' or blank, a bare date, the fraction cut to milliseconds.
        return QStringLiteral("strftime('%Y-%m-%d %H:%M:%S', %1) || '.' || substr(CASE WHEN substr(%1, 20, 1) = '.' "
                              "THEN substr(%1, 21, 3) ELSE '' END || '000', 1, 3) IS ?")
            .arg(column);
    case Dialect::PostgreSQL:
        // Microseconds rounded to the milliseconds we read.
        return QStringLiteral("date_trunc('milliseconds', %1 + interval '500 microseconds') IS NOT DISTINCT FROM ?")
            .arg(column);
    case Dialect::MSSQL: break;
    }
    return nullSafeEquals(d, column);
}

} // namespace sql
int declaredColumnWidth(const QSqlDatabase &db, Dialect d, const QString &table, const QString &column)
{
    if (d == Dialect::SQLite) {
        // SQLite keeps the declared type as written, e.g. "VARCHAR(15)".
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
            return 0;
        static const QRegularExpression width(QStringLiteral("\\(\\s*(\\d+)\\s*\\)"));
        while (q.next())
            if (q.value(1).toString().compare(column, Qt::CaseInsensitive) == 0)
                return width.match(q.value(2).toString()).captured(1).toInt();
        return 0;
    }
    const QSqlRecord rec = db.record(table);
    for (int i = 0; i < rec.count(); ++i)
        if (rec.fieldName(i).compare(column, Qt::CaseInsensitive) == 0)
            return std::max(0, rec.field(i).length());
    return 0;
}

} // namespace qor
