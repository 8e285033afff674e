// qordb upgrade on a database made for the first version of the program: the
// users' PASS column is widened for password hashes and every row stays as it was.

#include "app/password.h"
#include "schema.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace qor;
using qor::test::TestDb;

namespace {

// Outcome of one qordb run. exitCode keeps -1 when the process crashed or was killed, so no check
// for 0 or 1 can pass by accident then.
struct Run {
    int exitCode = -1;
    QString out, err;
};

// Starts the qordb binary at the build-time path QORDB_EXE. It closes stdin at once so any read of
// input sees end of file instead of waiting. It gives the run 120 s and kills it after that. Both
// output streams are read as UTF-8.
Run runQordb(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(QORDB_EXE), args);
    p.closeWriteChannel();
    if (!p.waitForFinished(120000))
        p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

// Every row of pass, each column as text, in key order.
QStringList rows(const QSqlDatabase &db)
{
    // A failed select ends the whole test binary through qFatal, because every later comparison
    // would be meaningless without the rows.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select * from pass order by ID")))
        qFatal("%s", qPrintable(q.lastError().text()));
    QStringList out;
    while (q.next()) {
        QStringList cols;
        // Field names are upper-cased, so the same row compares equal whatever case each server
        // reports its column names in. Each value is taken as text, so a width change that kept
        // the values leaves every string as it was.
        for (int i = 0; i < q.record().count(); ++i)
            cols << q.record().fieldName(i).toUpper() + QLatin1Char('=') + q.value(i).toString();
        out << cols.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

class TestUpgrade : public QObject {
    Q_OBJECT

private slots:
    void widensPasswordColumn_data()
    {
        QTest::addColumn<int>("dialect");
        QTest::newRow("SQLite") << int(Dialect::SQLite);
        QTest::newRow("PostgreSQL") << int(Dialect::PostgreSQL);
    }
    void widensPasswordColumn()
    {
        QFETCH(int, dialect);
        const Dialect d = Dialect(dialect);
        if (d == Dialect::PostgreSQL && !TestDb::postgresAvailable())
            QSKIP("no PostgreSQL cluster");
        auto db = TestDb::create(d, QStringLiteral("upgrade"));
        {
            // pass as the first version made it: PASS with room for 15 characters.
            TableDef pass = *catalogue::auxTable(QStringLiteral("pass"));
            // The TableDef copy holds pointers to its columns. replace_if points the copy's PASS
            // entry at this 15-character column. The catalogue's own definition keeps its wide
            // column.
            static ColumnDef narrow{"PASS", FieldType::Text, 15, "", 0};
            std::replace_if(pass.columns.begin(), pass.columns.end(),
                            [](const ColumnDef *c) { return c->nameStr() == QLatin1String("PASS"); }, &narrow);
            QSqlQuery q(db->conn->db());
            // pass is dropped and made again from the narrowed copy, so the later checks start
            // from the first version's layout on either server.
            QVERIFY2(q.exec(QStringLiteral("DROP TABLE pass")) && q.exec(qordb::createTableSql(d, pass)),
                     qPrintable(q.lastError().text()));
        }
        // There are four users, and the two throwaway ones are deleted straight away. The kept
        // rows then have gaps in their keys, and the highest key given so far belongs to a deleted
        // row. The 15-character password fills the old column exactly, so the width check cannot
        // pass on a truncated value.
        db->insert(QStringLiteral("pass"),
                   {{{"JMENOAPRIJ", "Eva Adminová"}, {"LOGIN", "EVA"}, {"PASS", "tajne"}, {"ADM", true}, {"TEL", 602123456.0}},
                    {{"JMENOAPRIJ", "Smazaný"}, {"LOGIN", "X"}, {"PASS", "x"}},
                    {{"JMENOAPRIJ", "Karel Vedoucí"}, {"LOGIN", "KAREL"}, {"PASS", "123456789012345"}, {"ADM1", true},
                     {"VW", true}, {"queryVW", " provoz = 'VW'"}},
                    {{"JMENOAPRIJ", "Také smazaný"}, {"LOGIN", "Y"}, {"PASS", "y"}}});
        QSqlDatabase conn = db->conn->db();
        QSqlQuery q(conn);
        QVERIFY(q.exec(QStringLiteral("delete from pass where LOGIN in ('X', 'Y')")));
        // Reading back 15 shows the setup really produced the old layout before the upgrade runs.
        QCOMPARE(qordb::passwordColumnWidth(conn, d), 15);
        const QStringList before = rows(conn);
        QCOMPARE(before.size(), 2);
        // server.dat is how qordb finds the database in the folder. For SQLite it names qor.db
        // there. For PostgreSQL it names the test cluster's host and database.
        if (d == Dialect::SQLite) {
            QFile dat(QDir(db->dir.path()).filePath(QStringLiteral("server.dat")));
            QVERIFY(dat.open(QIODevice::WriteOnly));
            dat.write("[MSSQL]\nQOR_hostname_Text=localhost\nQOR_DataBase_Text=qor.db\nQOR_Driver_Text=SQLite\n");
        } else {
            QFile dat(QDir(db->dir.path()).filePath(QStringLiteral("server.dat")));
            QVERIFY(dat.open(QIODevice::WriteOnly));
            dat.write(QStringLiteral("[MSSQL]\nQOR_hostname_Text=%1\nQOR_DataBase_Text=%2\nQOR_Driver_Text=PostgreSQL\n")
                          .arg(db->config.host, db->config.database)
                          .toUtf8());
        }
        // The test's own connection must not hold the table while it is replaced.
        q.finish();
        // The tool is run the way a user would run it: the subcommand and the program folder.
        const Run r = runQordb({QStringLiteral("upgrade"), db->dir.path()});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // The report must give the old and new widths and the count of users kept. That count is 2
        // after the deletion above.
        QVERIFY2(r.out.contains(QStringLiteral("from 15 to 128 characters; 2 users kept")), qPrintable(r.out));

        // The width is now 128, and every kept row matches its earlier text column by column.
        QCOMPARE(qordb::passwordColumnWidth(conn, d), 128);
        QCOMPARE(rows(conn), before);
        // A hash fits now, and a new user gets a key never given before.
        const QString hash = password::hash(QStringLiteral("nové heslo"));
        // The hash is bound, not spliced into the SQL, so it is stored exactly as produced.
        // Reading it back equal shows the widened column holds it whole.
        QVERIFY(q.prepare(QStringLiteral("update pass set PASS = ? where LOGIN = 'EVA'")));
        q.addBindValue(hash);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        QCOMPARE(db->scalar(QStringLiteral("select PASS from pass where LOGIN = 'EVA'")).toString(), hash);
        db->insert(QStringLiteral("pass"), {{{"JMENOAPRIJ", "Nový"}, {"LOGIN", "NOVY"}, {"PASS", hash}}});
        // The first four users took keys 1 to 4, so the highest kept key is 3 and the deleted 4
        // must not be given out again. A key above 4 shows the rebuilt table carried its key
        // counter over.
        QVERIFY(db->scalar(QStringLiteral("select ID from pass where LOGIN = 'NOVY'")).toInt() > 4);

        // Again: nothing to do, nothing changed.
        const QStringList after = rows(conn);
        // A second run on the upgraded database must report nothing to do and leave every row,
        // including the new hash and user, as it was.
        const Run again = runQordb({QStringLiteral("upgrade"), db->dir.path()});
        QCOMPARE(again.exitCode, 0);
        QVERIFY2(again.out.startsWith(QStringLiteral("Nothing to do")), qPrintable(again.out));
        QCOMPARE(rows(conn), after);
    }

    // A database made before the change history gets its table, insert-only, with every
    // deal kept; a second run finds nothing to do.
    void addsHistory_data()
    {
        QTest::addColumn<int>("dialect");
        QTest::newRow("SQLite") << int(Dialect::SQLite);
        QTest::newRow("PostgreSQL") << int(Dialect::PostgreSQL);
    }
    void addsHistory()
    {
        QFETCH(int, dialect);
        const Dialect d = Dialect(dialect);
        if (d == Dialect::PostgreSQL && !TestDb::postgresAvailable())
            QSKIP("no PostgreSQL cluster");
        auto db = TestDb::create(d, QStringLiteral("uphist"));
        QSqlDatabase conn = db->conn->db();
        {
            QSqlQuery q(conn);
            // Dropping the history objects gives a database as it was before the change history
            // existed.
            for (const QString &sql : history::dropSql(d))
                QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        }
        QVERIFY(!history::exists(conn));
        // One deal carries an amount and one only its invoice number, so the check after the
        // upgrade covers both a filled and a mostly empty row.
        db->insert(QStringLiteral("qor2026"), {{{"CISFAKADP", "A1"}, {"PRODCENACE", 1000.5}}, {{"CISFAKADP", "A2"}}});
        QFile dat(QDir(db->dir.path()).filePath(QStringLiteral("server.dat")));
        QVERIFY(dat.open(QIODevice::WriteOnly));
        // driverText(d) supplies the driver name, so one template serves both servers here, unlike
        // the two literal forms in the width test.
        dat.write(QStringLiteral("[MSSQL]\nQOR_hostname_Text=%1\nQOR_DataBase_Text=%2\nQOR_Driver_Text=%3\n")
                      .arg(db->config.host, db->config.database, ServerConfig::driverText(d))
                      .toUtf8());
        // The file is closed so its bytes are on disk before qordb reads it.
        dat.close();

        const Run r = runQordb({QStringLiteral("upgrade"), db->dir.path()});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QVERIFY2(r.out.contains(QStringLiteral("Added the change history table historie")), qPrintable(r.out));
        QVERIFY(history::exists(conn));
        QCOMPARE(db->scalar(QStringLiteral("select count(*) from qor2026")).toInt(), 2);
        QCOMPARE(db->scalar(QStringLiteral("select PRODCENACE from qor2026 where CISFAKADP = 'A1'")).toDouble(), 1000.5);
        QSqlQuery q(conn);
        // An insert into the new history table must succeed, while the delete below must be
        // refused. The count of 1 confirms the table is insert-only.
        QVERIFY2(q.exec(QStringLiteral("insert into historie (TABULKA, KLIC, DRUH) values ('qor2026', 1, 'I')")),
                 qPrintable(q.lastError().text()));
        QVERIFY(!q.exec(QStringLiteral("delete from historie")));
        QCOMPARE(db->scalar(QStringLiteral("select count(*) from historie")).toInt(), 1);

        // A repeated upgrade must find nothing to do and leave the history row in place.
        const Run again = runQordb({QStringLiteral("upgrade"), db->dir.path()});
        QCOMPARE(again.exitCode, 0);
        QVERIFY2(again.out.startsWith(QStringLiteral("Nothing to do")), qPrintable(again.out));
        QCOMPARE(db->scalar(QStringLiteral("select count(*) from historie")).toInt(), 1);
    }

    // A file that is no database, or one without the users, is refused with the
    // server's word and left as it was.
    void refusesUnreadableDatabase_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("serverSays");
        QTest::newRow("random bytes") << "random" << "file is not a database";
        QTest::newRow("damaged header") << "header" << "file is not a database";
        // SQLite opens a zero-length file as an empty database, so the failure comes later, when
        // the users' table is looked for.
        QTest::newRow("empty file") << "empty" << "no such table: pass";
    }
    void refusesUnreadableDatabase()
    {
        QFETCH(QString, damage);
        QFETCH(QString, serverSays);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("qor.db"));
        // The header case first needs a real database with a pass table. It is built in its own
        // scope so the QSqlDatabase object is gone before removeDatabase, which Qt wants when a
        // connection is removed.
        if (damage == QLatin1String("header")) {
            {
                QSqlDatabase mk = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mk"));
                mk.setDatabaseName(path);
                QVERIFY(mk.open());
                QVERIFY(QSqlQuery(mk).exec(QStringLiteral("CREATE TABLE pass (ID integer primary key, PASS varchar(15))")));
                mk.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("mk"));
        }
        QFile f(path);
        // ReadWrite creates the file if it is missing and does not truncate it. The header write
        // therefore replaces only the first 16 bytes of the valid database, and the empty case
        // leaves a zero-length file.
        QVERIFY(f.open(QIODevice::ReadWrite));
        if (damage == QLatin1String("random")) {
            QByteArray junk;
            // The 4096 bytes come from a fixed formula, so every run feeds the tool the same
            // content.
            for (int k = 0; k < 4096; ++k)
                junk += char((k * 131 + 7) & 0xff);
            f.write(junk);
        } else if (damage == QLatin1String("header")) {
            f.write("Qorvena format 1");   // over "SQLite format 3\0"
        }
        f.close();
        QVERIFY(f.open(QIODevice::ReadOnly));
        // This snapshot of the damaged file is compared after the refused run to show not one byte
        // was changed.
        const QByteArray before = f.readAll();
        f.close();
        QFile dat(dir.filePath(QStringLiteral("server.dat")));
        QVERIFY(dat.open(QIODevice::WriteOnly));
        dat.write("[MSSQL]\nQOR_hostname_Text=localhost\nQOR_DataBase_Text=qor.db\nQOR_Driver_Text=SQLite\n");
        dat.close();

        const Run r = runQordb({QStringLiteral("upgrade"), dir.path()});
        QCOMPARE(r.exitCode, 1);
        // The single error must carry both the server's own wording and the database path, and
        // nothing may reach stdout.
        QVERIFY2(r.err.contains(serverSays) && r.err.contains(path), qPrintable(r.err));
        QCOMPARE(r.out, QString());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll() == before);
    }

    // A folder without server.dat is refused with the reason.
    void refusesFolderWithoutDatabase()
    {
        // An empty temporary folder has no server.dat, so the upgrade must stop before opening any
        // database.
        QTemporaryDir tmp;
        const Run r = runQordb({QStringLiteral("upgrade"), tmp.path()});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("server.dat not found")), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
