#pragma once
// The one database connection: which driver, where, and how statements differ
// between the three servers we speak to.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>

namespace qor {

class IniFile;

enum class Dialect { SQLite, PostgreSQL, MSSQL };

struct ServerConfig {
    Dialect driver = Dialect::MSSQL;   // absent key means SQL Server
    QString host;          // QOR_hostname
    QString database;      // QOR_DataBase; for SQLite a file path relative to the program folder
    QString updatePath;    // edit_update_path
    // The driver name read when it is none of the known ones (driver is then left at MSSQL).
    QString unknownDriver;

    static constexpr const char *kSection = "MSSQL";
    static ServerConfig fromIni(const IniFile &serverDat);
    void writeTo(IniFile &serverDat) const;

    // Qt's driver name and the plugin file the driver needs.
    QString qtDriverName() const;
    QString pluginFileName() const;
    // Known names in any letter case; an empty text is SQL Server.
    static bool parseDriver(const QString &text, Dialect *out);
    static QString driverText(Dialect d);
    static QString knownDriverNames();   // "MSSQL, PostgreSQL, SQLite"
};

class Connection {
public:
    explicit Connection(QString name = QStringLiteral("qor"));
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Opens the database; programDir resolves a relative SQLite path. The error
    // text is the driver's own.
    bool open(const ServerConfig &config, const QString &programDir);
    void close();
    bool isOpen() const;
    QString lastError() const { return lastError_; }

    QSqlDatabase db() const;
    Dialect dialect() const { return config_.driver; }
    const ServerConfig &config() const { return config_; }

    // Checks the connection with a trivial statement and reopens it once when the
    // server went away in the meantime (then *reopened is set). False when it is
    // still unreachable.
    bool ensureAlive(bool *reopened = nullptr);

private:
    QString name_;
    QString programDir_;
    ServerConfig config_;
    QString lastError_;
    bool configure();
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

} // namespace qor
