#pragma once
// The server settings of server.dat: where to connect and where updates come from.

#include "data/connection.h"

#include <QString>

namespace qor {

class IniFile;

struct ServerConfig : ConnectionSettings {
    QString updatePath;    // edit_update_path
    // The driver name read when it is none of the known ones (driver is then left at MSSQL).
    QString unknownDriver;
    // The TLS mode read when it is none of libpq's (sslMode is then left empty).
    QString unknownSslMode;

    static constexpr const char *kSection = "MSSQL";
    static ServerConfig fromIni(const IniFile &serverDat);
    void writeTo(IniFile &serverDat) const;

    // Known names in any letter case; an empty text is SQL Server.
    static bool parseDriver(const QString &text, Dialect *out);
    static QString driverText(Dialect d);
    static QString knownDriverNames();   // "MSSQL, PostgreSQL, SQLite"
};

} // namespace qor
