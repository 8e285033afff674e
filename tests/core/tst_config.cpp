// Configuration files, server settings and password hashes.

#include "app/connection.h"
#include "app/inifile.h"
#include "app/password.h"

#include <QTemporaryDir>
#include <QTest>

using namespace qor;

class TestConfig : public QObject {
    Q_OBJECT
private slots:
    void windowsIniRules()
    {
        IniFile ini;
        ini.parse(QStringLiteral("; comment\n[mssql]\n  qor_hostname_text =  SERVER01  \nQOR_DataBase_Text=QOR\n"
                                 "QOR_DataBase_Text=second wins not\n[QOR\\TF_hlavnigridusr]\ngridusr.DATUM=0,59\n"
                                 "[Index]\nRdatum_Checked=True\nRodberatel_Checked=false\n"));
        QCOMPARE(ini.value(QStringLiteral("MSSQL"), QStringLiteral("QOR_hostname_Text")), QStringLiteral("SERVER01"));
        QCOMPARE(ini.value(QStringLiteral("MSSQL"), QStringLiteral("QOR_DataBase_Text")), QStringLiteral("QOR"));
        QCOMPARE(ini.value(QStringLiteral("qor\\tf_hlavnigridusr"), QStringLiteral("GRIDUSR.datum")), QStringLiteral("0,59"));
        QCOMPARE(ini.boolValue(QStringLiteral("Index"), QStringLiteral("Rdatum_Checked"), false), true);
        QCOMPARE(ini.boolValue(QStringLiteral("Index"), QStringLiteral("Rodberatel_Checked"), true), false);
        QCOMPARE(ini.boolValue(QStringLiteral("Index"), QStringLiteral("RNW_Checked"), true), true);
        QCOMPARE(ini.value(QStringLiteral("Okno"), QStringLiteral("Flags"), QStringLiteral("x")), QStringLiteral("x"));

        // Writing keeps what was read and replaces a key whatever its case.
        ini.setValue(QStringLiteral("MSSQL"), QStringLiteral("QOR_HOSTNAME_TEXT"), QStringLiteral(" NEW "));
        ini.setBool(QStringLiteral("Index"), QStringLiteral("RNW_Checked"), true);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("qor.ini"));
        QVERIFY(ini.save(path));
        IniFile back(path);
        QCOMPARE(back.value(QStringLiteral("MSSQL"), QStringLiteral("qor_hostname_text")), QStringLiteral("NEW"));
        QCOMPARE(back.keys(QStringLiteral("MSSQL")).first(), QStringLiteral("qor_hostname_text"));
        QCOMPARE(back.value(QStringLiteral("Index"), QStringLiteral("RNW_Checked")), QStringLiteral("True"));
        QCOMPARE(back.value(QStringLiteral("QOR\\TF_hlavnigridusr"), QStringLiteral("gridusr.DATUM")), QStringLiteral("0,59"));
    }

    void serverSettings_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("driver");
        QTest::addColumn<QString>("plugin");
        QTest::newRow("absent driver is SQL Server") << "[MSSQL]\nQOR_hostname_Text=SRV\n" << int(Dialect::MSSQL) << "libqsqlodbc.so";
        QTest::newRow("postgresql any case") << "[MSSQL]\nQOR_Driver_Text= postgresql \n" << int(Dialect::PostgreSQL) << "libqsqlpsql.so";
        QTest::newRow("sqlite") << "[MSSQL]\nQOR_Driver_Text=SQLite\n" << int(Dialect::SQLite) << "libqsqlite.so";
        QTest::newRow("no section") << "[Other]\nQOR_Driver_Text=SQLite\n" << int(Dialect::MSSQL) << "libqsqlodbc.so";
    }
    void serverSettings()
    {
        QFETCH(QString, text);
        QFETCH(int, driver);
        QFETCH(QString, plugin);
        IniFile ini;
        ini.parse(text);
        const ServerConfig c = ServerConfig::fromIni(ini);
        QCOMPARE(int(c.driver), driver);
        QCOMPARE(c.pluginFileName(), plugin);
    }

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
        QVERIFY(!h.contains(QStringLiteral("Tajné")));
        QVERIFY(password::verify(QStringLiteral("Tajné heslo"), h));
        QVERIFY(!password::verify(QStringLiteral("tajné heslo"), h));
        QVERIFY(password::hash(QStringLiteral("Tajné heslo")) != h);   // salted
        // An old plain-text value compares exactly.
        QVERIFY(!password::isHash(QStringLiteral("heslo")));
        QVERIFY(password::verify(QStringLiteral("heslo"), QStringLiteral("heslo")));
        QVERIFY(!password::verify(QStringLiteral("Heslo"), QStringLiteral("heslo")));
    }
};

QTEST_GUILESS_MAIN(TestConfig)
#include "tst_config.moc"
