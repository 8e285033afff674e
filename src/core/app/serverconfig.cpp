/*
 * Maps the MSSQL section of server.dat to a ServerConfig and back. A driver name or TLS mode that
 * is not recognised is kept in unknownDriver or unknownSslMode instead of being refused here, so
 * the caller decides how to report it. writeTo only sets keys, leaving the section's other keys as
 * they were.
 */
#include "app/serverconfig.h"

#include "app/inifile.h"

namespace qor {

bool ServerConfig::parseDriver(const QString &text, Dialect *out)
{
    const QString t = text.trimmed();
    // The name is trimmed and compared in any case, so " postgresql " selects PostgreSQL; an empty
    // or missing value selects SQL Server.
    if (t.isEmpty() || t.compare(QLatin1String("MSSQL"), Qt::CaseInsensitive) == 0)
        *out = Dialect::MSSQL;
    else if (t.compare(QLatin1String("PostgreSQL"), Qt::CaseInsensitive) == 0)
        *out = Dialect::PostgreSQL;
    else if (t.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0)
        *out = Dialect::SQLite;
    else
        return false;
    return true;
}

QString ServerConfig::driverText(Dialect d)
{
    switch (d) {
    case Dialect::SQLite: return QStringLiteral("SQLite");
    case Dialect::PostgreSQL: return QStringLiteral("PostgreSQL");
    case Dialect::MSSQL: break;
    }
    return QStringLiteral("MSSQL");
}

QString ServerConfig::knownDriverNames()
{
    // Joins the names in the fixed order MSSQL, PostgreSQL, SQLite, the list shown when server.dat
    // names an unknown driver.
    return driverText(Dialect::MSSQL) + QStringLiteral(", ") + driverText(Dialect::PostgreSQL) + QStringLiteral(", ")
           + driverText(Dialect::SQLite);
}

ServerConfig ServerConfig::fromIni(const IniFile &ini)
{
    ServerConfig c;
    const QString section = QLatin1String(kSection);
    const QString driver = ini.value(section, QStringLiteral("QOR_Driver_Text"));
    // On an unknown name the driver is set to MSSQL and the text as read is kept, so the message
    // can quote it.
    if (!parseDriver(driver, &c.driver)) {
        c.driver = Dialect::MSSQL;
        c.unknownDriver = driver;
    }
    c.host = ini.value(section, QStringLiteral("QOR_hostname_Text"));
    c.database = ini.value(section, QStringLiteral("QOR_DataBase_Text"));
    c.updatePath = ini.value(section, QStringLiteral("edit_update_path_Text"));
    const QString mode = ini.value(section, QStringLiteral("QOR_SSLMode_Text"));
    // The mode is matched in lower case, so "Require" is stored as "require"; a non-empty value
    // outside sslModes() goes to unknownSslMode, and an empty one leaves both fields empty.
    if (sslModes().contains(mode.toLower()))
        c.sslMode = mode.toLower();
    else if (!mode.isEmpty())
        c.unknownSslMode = mode;
    c.sslRootCert = ini.value(section, QStringLiteral("QOR_SSLRootCert_Text"));
    return c;
}

void ServerConfig::writeTo(IniFile &ini) const
{
    const QString section = QLatin1String(kSection);
    ini.setValue(section, QStringLiteral("QOR_hostname_Text"), host);
    ini.setValue(section, QStringLiteral("QOR_DataBase_Text"), database);
    ini.setValue(section, QStringLiteral("edit_update_path_Text"), updatePath);
    ini.setValue(section, QStringLiteral("QOR_Driver_Text"), driverText(driver));
    // Empty TLS settings are not written, so a file without them stays without them; a value
    // already in the file is then left as it is.
    if (!sslMode.isEmpty())
        ini.setValue(section, QStringLiteral("QOR_SSLMode_Text"), sslMode);
    if (!sslRootCert.isEmpty())
        ini.setValue(section, QStringLiteral("QOR_SSLRootCert_Text"), sslRootCert);
}

} // namespace qor
