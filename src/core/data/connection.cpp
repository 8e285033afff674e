#include "data/connection.h"

#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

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

Connection::Connection(QString name) : name_(std::move(name)) {}

Connection::~Connection()
{
    close();
    if (QSqlDatabase::contains(name_))
        QSqlDatabase::removeDatabase(name_);
}

QSqlDatabase Connection::db() const { return QSqlDatabase::database(name_, false); }

bool Connection::isOpen() const { return QSqlDatabase::contains(name_) && db().isOpen(); }

void Connection::close()
{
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
        const QString path = QDir::isAbsolutePath(config_.database)
                                 ? config_.database
                                 : QDir(programDir_).filePath(config_.database);
        d.setDatabaseName(path);
        // Refuse to create a new empty file: a missing database is an error.
        d.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READWRITE_NOCREATE;QSQLITE_BUSY_TIMEOUT=5000"));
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
    close();
    if (!configure())
        return false;
    QSqlDatabase d = db();
    if (!d.open()) {
        lastError_ = d.lastError().text();
        return false;
    }
    if (config_.driver == Dialect::SQLite) {
        QSqlQuery q(d);
        q.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    }
    return true;
}

bool Connection::ensureAlive()
{
    if (isOpen()) {
        QSqlQuery q(db());
        if (q.exec(QStringLiteral("select 1")))
            return true;
    }
    close();
    if (!configure())
        return false;
    QSqlDatabase d = db();
    if (!d.open()) {
        lastError_ = d.lastError().text();
        return false;
    }
    return true;
}

namespace sql {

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
} // namespace qor
