/*
 * Builds the texts of the about window: a database line chosen by the connection's driver, the
 * program lines with version and build date, and an HTML list of the bundled components.
 * programText embeds databaseText, so both follow the same rules for a closed connection and for
 * each driver. The component table is fixed, but the versions of Qt, SQLite and libsodium are read
 * from the libraries at run time.
 */
#include "app/about.h"

#include <QDate>
#include <QLocale>

#include <sodium.h>
#include <sqlite3.h>

namespace qor::about {

QString databaseText(const Connection &connection)
{
    // A closed connection is reported before its settings are read, so an unopened connection with
    // a filled config still shows only the closed text.
    if (!connection.isOpen())
        return QStringLiteral("nepřipojeno");
    const ConnectionSettings &c = connection.config();
    switch (c.driver) {
    case Dialect::SQLite:
        return QStringLiteral("SQLite (soubor %1)").arg(c.database);
    case Dialect::PostgreSQL:
        return QStringLiteral("PostgreSQL (server %1, databáze %2)").arg(c.host, c.database);
    case Dialect::MSSQL:
        return QStringLiteral("SQL Server přes ODBC (server %1, databáze %2)").arg(c.host, c.database);
    }
    // Reached only when driver holds a value outside the three enum cases; the caller then gets an
    // empty text rather than a wrong server name.
    return {};
}

QString programText(const Connection &connection)
{
    // The compiler's date ("Dec 13 2026") as the user reads dates.
    const QString compiled = QString::fromLatin1(__DATE__).simplified();
    // __DATE__ pads a one-digit day with a space ("Dec  3 2026"), which simplified() collapses so
    // the "MMM d yyyy" pattern fits; the C locale reads the English month names on any user
    // locale. If parsing still fails, the compiler's text is shown unchanged.
    const QDate built = QLocale::c().toDate(compiled, QStringLiteral("MMM d yyyy"));
    return QStringLiteral("Verze: %1\nSestaveno: %2\nDatabáze: %3")
        .arg(QStringLiteral(QOR_VERSION_TEXT), built.isValid() ? built.toString(QStringLiteral("d.M.yyyy")) : compiled,
             databaseText(connection));
}

QString licencesHtml()
{
    struct Component {
        const char *name, *version, *licence;
    };
    const Component components[] = {
        {"Qt", qVersion(), "GNU LGPL verze 3"},
        {"Qt Charts", qVersion(), "GNU GPL verze 3"},
        {"SQLite", sqlite3_libversion(), "volné dílo (public domain)"},
        {"libsodium", sodium_version_string(), "licence ISC"},
        {"libxlsxwriter", "", "licence FreeBSD (BSD se 2 klauzulemi)"},
        {"Mustache (kainjow)", "", "Boost Software License 1.0"},
    };
    QString html = QStringLiteral("<p>Program používá tyto součásti:</p><ul>");
    for (const Component &c : components) {
        html += QStringLiteral("<li><b>%1</b>").arg(QString::fromUtf8(c.name));
        // An empty version string, as for libxlsxwriter and Mustache, leaves the name with no
        // version after it instead of a stray blank.
        if (*c.version)
            html += QStringLiteral(" %1").arg(QString::fromUtf8(c.version));
        html += QStringLiteral(" — %1</li>").arg(QString::fromUtf8(c.licence));
    }
    // The angle brackets are written as entities because the text is HTML; literal ones would be
    // read as a tag and vanish.
    html += QStringLiteral("</ul><p>Plná znění licencí jsou v balíčcích těchto součástí "
                           "(na Debianu v /usr/share/doc/&lt;balíček&gt;/copyright).</p>");
    return html;
}

} // namespace qor::about
