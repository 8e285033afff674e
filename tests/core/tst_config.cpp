// Configuration files, server settings and password hashes.

#include "app/serverconfig.h"
#include "app/inifile.h"
#include "app/password.h"
#include "app/session.h"

#include <QFile>
#include <QStringEncoder>

#include <QTemporaryDir>
#include <QTest>

using namespace qor;

// Qt Test case: QtTest runs each private slot as a test, and a slot ending in _data fills the
// table that the slot of the same name without the suffix reads through QFETCH, one run per row.
class TestConfig : public QObject {
    Q_OBJECT
private slots:
    // The parser is expected to match section and key names in any letter case, strip blanks
    // around keys and values, skip the ";" line and keep the first of two equal keys, so
    // "QOR_DataBase_Text" reads "QOR", not the later "second wins not".
    void windowsIniRules()
    {
        IniFile ini;
        ini.parse(QStringLiteral("; comment\n[mssql]\n  qor_hostname_text =  SERVER01  \nQOR_DataBase_Text=QOR\n"
                                 "QOR_DataBase_Text=second wins not\n[QOR\\TF_hlavnigridusr]\ngridusr.DATUM=0,59\n"
                                 "[Index]\nRdatum_Checked=True\nRodberatel_Checked=false\n"));
        // Written as "[mssql]" and "  qor_hostname_text =  SERVER01  ", looked up as "MSSQL" and
        // "QOR_hostname_Text", and read back without its blanks.
        QCOMPARE(ini.value(QStringLiteral("MSSQL"), QStringLiteral("QOR_hostname_Text")), QStringLiteral("SERVER01"));
        QCOMPARE(ini.value(QStringLiteral("MSSQL"), QStringLiteral("QOR_DataBase_Text")), QStringLiteral("QOR"));
        // A section name holding a backslash is found case-insensitively too, and the value "0,59"
        // comes back whole, comma included.
        QCOMPARE(ini.value(QStringLiteral("qor\\tf_hlavnigridusr"), QStringLiteral("GRIDUSR.datum")), QStringLiteral("0,59"));
        // boolValue reads "True" and "false" in either case; each call passes the opposite
        // default, so a returned default would fail the check.
        QCOMPARE(ini.boolValue(QStringLiteral("Index"), QStringLiteral("Rdatum_Checked"), false), true);
        QCOMPARE(ini.boolValue(QStringLiteral("Index"), QStringLiteral("Rodberatel_Checked"), true), false);
        // An absent key gives the caller's default, here true.
        QCOMPARE(ini.boolValue(QStringLiteral("Index"), QStringLiteral("RNW_Checked"), true), true);
        // An absent section gives the default text passed as third argument.
        QCOMPARE(ini.value(QStringLiteral("Okno"), QStringLiteral("Flags"), QStringLiteral("x")), QStringLiteral("x"));

        // Writing keeps what was read and replaces a key whatever its case.
        ini.setValue(QStringLiteral("MSSQL"), QStringLiteral("QOR_HOSTNAME_TEXT"), QStringLiteral(" NEW "));
        // setBool adds a key that did not exist; after saving it reads back as the text "True".
        ini.setBool(QStringLiteral("Index"), QStringLiteral("RNW_Checked"), true);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("qor.ini"));
        // save reports failure by its result, so it is checked before the file is read again.
        QVERIFY(ini.save(path));
        IniFile back(path);
        // The key keeps the spelling it was read with, "qor_hostname_text", and stays first in its
        // section: setValue in another letter case replaces the value in place instead of adding a
        // second key, and " NEW " reads back without blanks.
        QCOMPARE(back.value(QStringLiteral("MSSQL"), QStringLiteral("qor_hostname_text")), QStringLiteral("NEW"));
        QCOMPARE(back.keys(QStringLiteral("MSSQL")).first(), QStringLiteral("qor_hostname_text"));
        QCOMPARE(back.value(QStringLiteral("Index"), QStringLiteral("RNW_Checked")), QStringLiteral("True"));
        // A section untouched by the writes survives save and reload.
        QCOMPARE(back.value(QStringLiteral("QOR\\TF_hlavnigridusr"), QStringLiteral("gridusr.DATUM")), QStringLiteral("0,59"));
    }

    void serverSettings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("driver");
        QTest::addColumn<QString>("plugin");
        QTest::addColumn<QString>("unknown");
        // Dialect is held as int in the table; plugin is the Qt SQL driver library pluginFileName
        // should give; unknown is the driver name not recognised, empty when it was.
        QTest::newRow("absent driver is SQL Server") << "[MSSQL]\nQOR_hostname_Text=SRV\n" << int(Dialect::MSSQL) << "libqsqlodbc.so" << "";
        // " postgresql " with blanks and in lower case still selects PostgreSQL.
        QTest::newRow("postgresql any case") << "[MSSQL]\nQOR_Driver_Text= postgresql \n" << int(Dialect::PostgreSQL) << "libqsqlpsql.so" << "";
        QTest::newRow("sqlite") << "[MSSQL]\nQOR_Driver_Text=SQLite\n" << int(Dialect::SQLite) << "libqsqlite.so" << "";
        QTest::newRow("sql server any case") << "[MSSQL]\nqor_driver_text=mssql\n" << int(Dialect::MSSQL) << "libqsqlodbc.so" << "";
        QTest::newRow("sqlite upper case") << "[MSSQL]\nQOR_Driver_Text=SQLITE\n" << int(Dialect::SQLite) << "libqsqlite.so" << "";
        QTest::newRow("empty value is SQL Server") << "[MSSQL]\nQOR_Driver_Text=\n" << int(Dialect::MSSQL) << "libqsqlodbc.so" << "";
        // A driver key outside [MSSQL] is not read, so the SQL Server default stays.
        QTest::newRow("no section") << "[Other]\nQOR_Driver_Text=SQLite\n" << int(Dialect::MSSQL) << "libqsqlodbc.so" << "";
        // An unknown name falls back to SQL Server but is kept, trimmed, in unknownDriver so it
        // can be reported.
        QTest::newRow("unknown name") << "[MSSQL]\nQOR_Driver_Text= Oracle \n" << int(Dialect::MSSQL) << "libqsqlodbc.so" << "Oracle";
        // Qt's own driver name QSQLITE is not among the accepted words.
        QTest::newRow("Qt's own name") << "[MSSQL]\nQOR_Driver_Text=QSQLITE\n" << int(Dialect::MSSQL) << "libqsqlodbc.so" << "QSQLITE";
    }
    void serverSettings()
    {
        QFETCH(QString, text);
        QFETCH(int, driver);
        QFETCH(QString, plugin);
        QFETCH(QString, unknown);
        IniFile ini;
        ini.parse(text);
        const ServerConfig c = ServerConfig::fromIni(ini);
        // Compared as int because the table holds the enum as int.
        QCOMPARE(int(c.driver), driver);
        QCOMPARE(c.pluginFileName(), plugin);
        QCOMPARE(c.unknownDriver, unknown);
    }

    // TLS to PostgreSQL: libpq's modes in any letter case; any other word ends the start with its message.
    void tlsSettings_data()
    {
        // mode is the written QOR_SSLMode_Text, read the sslMode expected after reading, unknown
        // what unknownSslMode should hold.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("unknown");
        QTest::newRow("absent: libpq's default") << "" << "" << "";
        QTest::newRow("verify-full") << "verify-full" << "verify-full" << "";
        // The mode is trimmed and lower-cased: " REQUIRE " becomes "require".
        QTest::newRow("upper case, blanks") << " REQUIRE " << "require" << "";
        QTest::newRow("disable") << "disable" << "disable" << "";
        // Only the hyphenated names are accepted; "verify_full" leaves sslMode empty and is kept
        // as written in unknownSslMode.
        QTest::newRow("underscore") << "verify_full" << "" << "verify_full";
        QTest::newRow("a yes") << "True" << "" << "True";
    }
    void tlsSettings()
    {
        QFETCH(QString, mode);
        QFETCH(QString, read);
        QFETCH(QString, unknown);
        QTemporaryDir dir;
        const QString serverDat = dir.filePath(QStringLiteral("server.dat"));
        {
            // Written in its own block so that QFile's destructor closes the file before IniFile
            // reads the path.
            QFile f(serverDat);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // An empty mode gives "QOR_SSLMode_Text=" with nothing after it; the root certificate
            // path is written with blanks that reading must trim.
            f.write(QStringLiteral("[MSSQL]\nQOR_Driver_Text=PostgreSQL\nQOR_hostname_Text=db.example\nQOR_DataBase_Text=qor\n"
                                   "QOR_SSLMode_Text=%1\nQOR_SSLRootCert_Text= certs/ca.crt \n")
                        .arg(mode)
                        .toUtf8());
        }
        const ServerConfig c = ServerConfig::fromIni(IniFile(serverDat));
        QCOMPARE(c.sslMode, read);
        QCOMPARE(c.unknownSslMode, unknown);
        QCOMPARE(c.sslRootCert, QStringLiteral("certs/ca.crt"));
        // Expected start check result: empty when the mode was accepted or absent, otherwise
        // kUnknownSslMode filled with the rejected word and the list of accepted modes, for the
        // directory holding this server.dat.
        const QString expected = unknown.isEmpty()
                                     ? QString()
                                     : texts::kUnknownSslMode.arg(unknown, QStringLiteral("disable, allow, prefer, require, verify-ca, verify-full"));
        QCOMPARE(Session::checkRequiredFiles(dir.path()), expected);

        // Written as read, so that qordb init keeps what it was given.
        IniFile out;
        // writeTo then fromIni must give back the mode as it was read, so an absent mode stays
        // absent.
        c.writeTo(out);
        const ServerConfig back = ServerConfig::fromIni(out);
        QCOMPARE(back.sslMode, read);
        QCOMPARE(back.sslRootCert, c.sslRootCert);
    }

    // Notepad saves "Unicode" as UTF-16 LE with a mark, and "UTF-8" with a mark.
    void encodingsWithByteOrderMark_data()
    {
        // mark holds the bytes put before the encoded text; an empty mark gives a plain UTF-8
        // file.
        QTest::addColumn<QByteArray>("mark");
        QTest::addColumn<int>("encoding");   // QStringConverter::Encoding
        QTest::newRow("UTF-8 without mark") << QByteArray() << int(QStringConverter::Utf8);
        QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF") << int(QStringConverter::Utf8);
        QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFE") << int(QStringConverter::Utf16LE);
        QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF") << int(QStringConverter::Utf16BE);
    }
    void encodingsWithByteOrderMark()
    {
        QFETCH(QByteArray, mark);
        QFETCH(int, encoding);
        // CR LF line ends, Czech letters whose bytes differ between the encodings, and a UNC path
        // whose backslashes must be read literally, not as escapes.
        const QString text = QStringLiteral("[MSSQL]\r\nQOR_hostname_Text=SERVER01\r\nQOR_DataBase_Text=Účetnictví\r\n"
                                            "edit_update_path_Text=\\\\srv\\aktualizace\r\n[QOR]\r\nEditLogin_Text=kučera\r\n");
        QStringEncoder encode{QStringConverter::Encoding(encoding)};
        // Each file is exactly the mark followed by the text in that encoding.
        const QByteArray bytes = mark + QByteArray(encode(text));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("server.dat"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        }
        // The first section is found by its name: the mark is not part of it.
        const ServerConfig c = ServerConfig::fromIni(IniFile(path));
        // Host, database and update path come from the first section; the accented database name
        // only reads right if the whole file was decoded in its encoding.
        QCOMPARE(c.host, QStringLiteral("SERVER01"));
        QCOMPARE(c.database, QStringLiteral("Účetnictví"));
        QCOMPARE(c.updatePath, QStringLiteral("\\\\srv\\aktualizace"));

        // Written back in the encoding it was read in, with its mark.
        IniFile ini(path);
        // Only a key in the second section changes; everything else must come back as it was read.
        ini.setValue(QStringLiteral("QOR"), QStringLiteral("EditLogin_Text"), QStringLiteral("šéf"));
        QVERIFY(ini.save(path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray saved = f.readAll();
        // The saved file starts with the same mark, and the bytes after it, decoded in the same
        // encoding, hold the new value.
        QVERIFY(saved.startsWith(mark));
        QStringDecoder decode{QStringConverter::Encoding(encoding)};
        const QString back = decode(QByteArrayView(saved).sliced(mark.size()));
        QVERIFY2(back.contains(QStringLiteral("EditLogin_Text=šéf")), qPrintable(back));
        // A value the write did not touch still reads back with its accents.
        QCOMPARE(IniFile(path).value(QStringLiteral("MSSQL"), QStringLiteral("QOR_DataBase_Text")), QStringLiteral("Účetnictví"));
    }

    void placementOnScreens_data()
    {
        // saved is "left,top,right,bottom" with right and bottom exclusive: "10,20,910,720" gives
        // QRect(10, 20, 900, 700), width 910 − 10; used says whether the saved value is taken,
        // placed the rectangle then expected.
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QList<QRect>>("screens");   // available areas
        QTest::addColumn<bool>("used");
        QTest::addColumn<QRect>("placed");
        // one is a 1920x1040 area at the origin; left is a 1280x984 area covering x −1280 to −1
        // beside it.
        const QRect one(0, 0, 1920, 1040), left(-1280, 0, 1280, 984);
        QTest::newRow("on the screen, as saved") << "10,20,910,720" << QList<QRect>{one} << true << QRect(10, 20, 900, 700);
        // A window larger than the screen is kept as saved while its corner lies on a screen.
        QTest::newRow("larger than the screen but reachable") << "10,20,2510,1720" << QList<QRect>{one} << true << QRect(10, 20, 2500, 1700);
        QTest::newRow("second monitor still there") << "-1200,100,-176,872" << QList<QRect>{one, left} << true << QRect(-1200, 100, 1024, 772);
        // With the left monitor gone the 1024x772 window keeps its size and top but is pulled to x
        // 0.
        QTest::newRow("second monitor gone (left)") << "-1200,100,-176,872" << QList<QRect>{one} << true << QRect(0, 100, 1024, 772);
        // Pulled left until its right edge meets the screen's: 1920 − 1024 = 896.
        QTest::newRow("second monitor gone (right)") << "2100,50,3124,822" << QList<QRect>{one} << true << QRect(896, 50, 1024, 772);
        // A window with only 20 pixels on the screen is moved wholly onto it, to the same x 896.
        QTest::newRow("only a sliver on the screen") << "1900,50,2924,822" << QList<QRect>{one} << true << QRect(896, 50, 1024, 772);
        QTest::newRow("title bar above the screen") << "100,-400,1124,372" << QList<QRect>{one} << true << QRect(100, 0, 1024, 772);
        // Pulled up until its bottom meets the screen's: 1040 − 772 = 268.
        QTest::newRow("below the screen") << "100,1030,1124,1802" << QList<QRect>{one} << true << QRect(100, 268, 1024, 772);
        // Off every screen and larger than the nearest one, the window is fitted to that screen's
        // whole area.
        QTest::newRow("far off and larger than the screen") << "5000,5000,8000,7000" << QList<QRect>{one} << true << QRect(0, 0, 1920, 1040);
        // At x −5000 the left screen is nearer, so the window goes to its left edge, −1280.
        QTest::newRow("nearest of two screens") << "-5000,100,-3976,872" << QList<QRect>{one, left} << true << QRect(-1280, 100, 1024, 772);
        // Width and height from these edges do not fit in int, so the saved value is refused.
        QTest::newRow("extremes of int") << "-2147483648,-2147483648,2147483647,2147483647" << QList<QRect>{one} << false << QRect();
        // A right edge below the left one is refused.
        QTest::newRow("right edge wraps") << "2147483000,0,-2147483000,700" << QList<QRect>{one} << false << QRect();
        // A number beyond int is refused, not cut.
        QTest::newRow("beyond int") << "0,0,99999999999,700" << QList<QRect>{one} << false << QRect();
        // Edges near the int maximum with a sane 1024x772 size are accepted and pulled to the
        // bottom-right corner, 896,268.
        QTest::newRow("far off, sane size") << "2147480000,2147480000,2147481024,2147480772" << QList<QRect>{one} << true << QRect(896, 268, 1024, 772);
        // Zero width is refused.
        QTest::newRow("empty window") << "100,100,100,500" << QList<QRect>{one} << false << QRect();
        QTest::newRow("not numbers") << "a,b,c,d" << QList<QRect>{one} << false << QRect();
        QTest::newRow("three numbers") << "1,2,3" << QList<QRect>{one} << false << QRect();
        QTest::newRow("nothing saved") << "" << QList<QRect>{one} << false << QRect();
    }
    void placementOnScreens()
    {
        QFETCH(QString, saved);
        QFETCH(QList<QRect>, screens);
        QFETCH(bool, used);
        QFETCH(QRect, placed);
        QRect got;
        // got is compared only when the function reports the saved value as used.
        QCOMPARE(qor::placementOnScreens(saved, screens, &got), used);
        if (used)
            QCOMPARE(got, placed);
    }

    // Opening SQLite on a file that does not exist must fail with an error naming the file and
    // must not create it; the check looks for the file under the directory passed to open.
    void missingSqliteFileIsAnError()
    {
        QTemporaryDir dir;
        ServerConfig c;
        c.driver = Dialect::SQLite;
        c.host = QStringLiteral("localhost");
        c.database = QStringLiteral("nothing.db");
        Connection conn(QStringLiteral("missing"));
        QVERIFY(!conn.open(c, dir.path()));
        QVERIFY(conn.lastError().contains(QStringLiteral("nothing.db")));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("nothing.db"))));
    }

    void passwords()
    {
        const QString h = password::hash(QStringLiteral("Tajné heslo"));
        QVERIFY(password::isHash(h));
        // The plain password does not appear inside the hash.
        QVERIFY(!h.contains(QStringLiteral("Tajné")));
        QVERIFY(password::verify(QStringLiteral("Tajné heslo"), h));
        // verify is case-sensitive: a lower-case first letter fails.
        QVERIFY(!password::verify(QStringLiteral("tajné heslo"), h));
        QVERIFY(password::hash(QStringLiteral("Tajné heslo")) != h);   // salted
        // An old plain-text value compares exactly.
        QVERIFY(!password::isHash(QStringLiteral("heslo")));
        // A stored value that is not a hash is compared as plain text, case included.
        QVERIFY(password::verify(QStringLiteral("heslo"), QStringLiteral("heslo")));
        QVERIFY(!password::verify(QStringLiteral("Heslo"), QStringLiteral("heslo")));
    }
};

// Generates main() with a QCoreApplication and no GUI to run TestConfig; the moc include supplies
// its meta-object code.
QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
