// The qordb tool end to end on SQLite: run as a separate process, as scripts do.

#include "app/serverconfig.h"
#include "app/inifile.h"
#include "app/password.h"
#include "data/catalogue.h"
#include "deals/dealform.h"
#include "schema.h"
#include "toolrun.h"

#include <QDate>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace qor;

namespace {

using Run = qor::test::ToolRun;

Run runQordb(const QStringList &args, const QByteArray &input = {})
{
    return qor::test::runTool(QStringLiteral(QORDB_EXE), args, input);
}

// Checker over a SQLite file through the fixed connection name "check". Tests create one at a
// time, each in its own scope or as a temporary, so the name is removed before it is added again.
class Db {
public:
    explicit Db(const QString &path)
    {
        // A named connection keeps these checks apart from the "writer" and "other" connections
        // made elsewhere in this file.
        QSqlDatabase d = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        d.setDatabaseName(path);
        d.open();
    }
    // Removing by name at destruction is possible because the only QSqlDatabase handles this class
    // makes are locals that are already gone.
    ~Db() { QSqlDatabase::removeDatabase(QStringLiteral("check")); }

    // Returns the first column of the first row. On a failed query or an empty result it returns a
    // text naming the SQL, so a QCOMPARE failure prints the query instead of an empty value.
    QVariant value(const QString &sql) const
    {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("check")));
        if (!q.exec(sql) || !q.next())
            return QStringLiteral("<failed: %1>").arg(sql);
        return q.value(0);
    }
    // Meant for single-row COUNT queries. A failed query yields the "<failed: ...>" text, which
    // toInt turns into 0.
    int count(const QString &sql) const { return value(sql).toInt(); }
    QStringList columns(const QString &table) const
    {
        QStringList out;
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("check")));
        q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table));
        while (q.next())
            out << q.value(1).toString();
        return out;
    }
};

// Error output must be exactly one non-empty line once trimmed: "msg\n" passes, while "" and
// "a\nb" fail.
bool oneLine(const QString &s) { return !s.trimmed().isEmpty() && !s.trimmed().contains(QLatin1Char('\n')); }

} // namespace

// Each slot runs qordb as a child process and checks its exit code, stderr and what it leaves on
// disk. The slots run in declaration order, so demoFillsPlausibleData works on the "prog" folder
// that initCreatesSchemaAndAdministrator set up. Every other slot uses its own subfolder.
class TestCli : public QObject {
    Q_OBJECT

private slots:
    void initCreatesSchemaAndAdministrator();
    void demoFillsPlausibleData();
    void errors_data();
    void errors();
    void initForceWaitsForAWriter();
    void failedInitLeavesNothing_data();
    void failedInitLeavesNothing();
    void initKeepsForeignFile_data();
    void initKeepsForeignFile();

private:
    // One temporary directory for the whole test object, shared by every slot and data function.
    QTemporaryDir tmp_;
    QString dir() const { return tmp_.filePath(QStringLiteral("prog")); }
    // Matches the relative database name that init writes into server.dat, which is checked below
    // as "qor.db".
    QString dbPath() const { return tmp_.filePath(QStringLiteral("prog/qor.db")); }
};

void TestCli::initCreatesSchemaAndAdministrator()
{
    // Only the first stdin line is the password; verify below succeeds with that line alone, so
    // the trailing line was not taken in.
    const Run r = runQordb({"init", dir(), "--password-stdin"}, "Tajné heslo 1\nignored\n");
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));

    // Reads back the server.dat that init wrote, using the application's own parser: SQLite
    // driver, relative database name, localhost.
    const ServerConfig cfg = ServerConfig::fromIni(IniFile(dir() + QStringLiteral("/server.dat")));
    QCOMPARE(cfg.driver, Dialect::SQLite);
    QCOMPARE(cfg.database, QStringLiteral("qor.db"));
    QCOMPARE(cfg.host, QStringLiteral("localhost"));

    {
        Db db(dbPath());
        // The schema for the current year is the reference. Every table must have exactly these
        // columns in this order.
        for (const TableDef &t : qordb::schemaTables(QDate::currentDate().year())) {
            QStringList expected;
            for (const ColumnDef *c : t.columns)
                expected << c->nameStr();
            QCOMPARE(db.columns(t.table), expected);
        }
        // Exactly one user. Its seven flags concatenate to "1000000" (ADM set, the other six
        // cleared), and its four query filters are empty, so nothing follows the last '|'.
        QCOMPARE(db.count("SELECT COUNT(*) FROM pass"), 1);
        QCOMPARE(db.value("SELECT LOGIN || '|' || JMENOAPRIJ || '|' || ADM || ADM1 || USR || S || VW || VWU || O"
                          " || '|' || queryS || queryVW || queryVWU || queryO FROM pass").toString(),
                 QStringLiteral("admin|Administrátor|1000000|"));
        const QString hash = db.value("SELECT PASS FROM pass").toString();
        // Stored as an argon2id encoded hash, then checked by verifying the original password
        // against it.
        QVERIFY(hash.startsWith(QLatin1String("$argon2id$")));
        QVERIFY(password::verify(QStringLiteral("Tajné heslo 1"), hash));
        // The nastaveni defaults come back as text of real values.
        QCOMPARE(db.value("SELECT S || ',' || O || ',' || VW || ',' || VWU FROM nastaveni").toString(),
                 QStringLiteral("3000.0,2000.0,3500.0,4000.0"));
    }

    // An existing database is kept unless replacing it was asked for.
    Run again = runQordb({"init", dir(), "--password-stdin", "--admin", "boss"}, "x\n");
    // A refusal without --force must be one line naming --force, and the stored admin stays
    // "admin" rather than "boss".
    QVERIFY(again.exitCode != 0);
    QVERIFY2(oneLine(again.err) && again.err.contains(QLatin1String("--force")), qPrintable(again.err));
    QCOMPARE(Db(dbPath()).value("SELECT LOGIN FROM pass").toString(), QStringLiteral("admin"));

    // With --force the database is rebuilt: COUNT(*) of 1 shows only the new administrator
    // remains.
    again = runQordb({"init", dir(), "--password-stdin", "--force", "--admin", "boss", "--admin-name", "Jana Nová"}, "x\n");
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    QCOMPARE(Db(dbPath()).value("SELECT LOGIN || '|' || JMENOAPRIJ || '|' || COUNT(*) FROM pass").toString(),
             QStringLiteral("boss|Jana Nová|1"));
}

void TestCli::demoFillsPlausibleData()
{
    const int year = QDate::currentDate().year();
    // For current year Y this is "Y-1 to Y", so two yearly deal tables are filled.
    const QString years = QStringLiteral("%1-%2").arg(year - 1).arg(year);
    const Run r = runQordb({"demo", dir(), "--deals-per-year", "300", "--years", years});
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    Db db(dbPath());

    // Users of every kind; the printed password of a salesman is the one stored.
    const QRegularExpression line(QStringLiteral("^\\s+novak\\s+.*\\s(\\S+)$"), QRegularExpression::MultilineOption);
    const QString printed = line.match(r.out).captured(1);
    QVERIFY2(!printed.isEmpty(), qPrintable(r.out));
    QVERIFY(password::verify(printed, db.value("SELECT PASS FROM pass WHERE LOGIN = 'novak'").toString()));
    // Expects at least two administrators and three USR users. Exactly two ADM1 users exist: one
    // limited to VW and VWU by query text, and one with no filters at all.
    QVERIFY(db.count("SELECT COUNT(*) FROM pass WHERE ADM = 1") >= 2);
    QCOMPARE(db.count("SELECT COUNT(*) FROM pass WHERE USR = 1"), 3);
    QCOMPARE(db.count("SELECT COUNT(*) FROM pass WHERE ADM1 = 1 AND ADM = 1 AND USR = 0 AND S = 0 AND VW = 1 AND VWU = 1 AND O = 0"
                      " AND queryVW = ' provoz = ''VW''' AND queryVWU = ' provoz = ''VWU''' AND queryS = '' AND queryO = ''"), 1);
    QCOMPARE(db.count("SELECT COUNT(*) FROM pass WHERE ADM1 = 1 AND queryS || queryVW || queryVWU || queryO = ''"), 1);

    // Pick lists with the names that exercise quoting and Czech order.
    QCOMPARE(db.count("SELECT COUNT(*) FROM odber WHERE ODBERATEL = 'O''Brien Auto s.r.o.'"), 1);
    QVERIFY(db.count("SELECT COUNT(*) FROM odber WHERE ODBERATEL LIKE 'Ch%'") > 0);
    QVERIFY(db.count("SELECT COUNT(*) FROM odber WHERE ODBERATEL LIKE 'H%' AND ODBERATEL NOT LIKE 'Ch%'") > 0);
    // Every pick list holds at least 15 rows, and the working tables are left empty.
    for (const char *t : {"vozy", "modelrady", "zpr", "lsspol", "drz", "prij", "qor"})
        QVERIFY2(db.count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(t))) >= 15, t);
    for (const char *t : {"TempZ", "graf", "temp", "total", "del"})
        QVERIFY2(db.count(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(t))) == 0, t);
    // At least one reminder falls due at today's midnight and carries text.
    QVERIFY(db.count(QStringLiteral("SELECT COUNT(*) FROM eoffice WHERE Alarm = '%1 00:00:00' AND AlarmTxt <> ''")
                         .arg(QDate::currentDate().toString(Qt::ISODate))) > 0);

    // Columns the demo must leave NULL in every deal it writes.
    const QStringList neverWritten = {
        "LSPROV1", "ZPRPROV11", "ZAKMARZPR", "MARZEBEZ", "PODPORAROZ", "PODTOT", "TOTPROVYN",
        "POZNAMKY2", "POZNAMKY3", "POMOC2", "POMOC9", "CISLO1", "CISLO8", "TEST", "DATUM2", "DATUM3"};
    for (int y = year - 1; y <= year; ++y) {
        const QString t = catalogue::dealTableName(y);
        // n counts the rows of this year's deal table that match a WHERE clause; n("1") counts
        // them all.
        const auto n = [&](const QString &where) {
            return db.count(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(t, where));
        };
        // Each year gets exactly the 300 deals asked for with --deals-per-year.
        QCOMPARE(n("1"), 300);
        QCOMPARE(n("PROVOZ IN ('S','VW','VWU','O')"), 300);
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(DISTINCT PROVOZ) FROM ") + t), 4);
        // Dates are stored as text at midnight within that year. The GLOB checks only the shape,
        // for example 2-digit months starting 0 or 1, not that the date exists.
        QCOMPARE(n(QStringLiteral("typeof(DATUM) = 'text' AND DATUM GLOB '%1-[01][0-9]-[0-3][0-9] 00:00:00'").arg(y)), 300);
        QCOMPARE(n("DATUM1 = DATUM AND POMOC1 = PRODEJCE"), 300);
        QCOMPARE(n("PRODEJCE IN (SELECT JMENOAPRIJ FROM pass)"), 300);
        // A deal's customer must equal the first 30 characters of some odber name, which for
        // shorter names is the whole name.
        QCOMPARE(n("ODBERATEL IN (SELECT substr(ODBERATEL, 1, 30) FROM odber)"), 300);
        QCOMPARE(n("MODELVOZU IN (SELECT MODEL FROM vozy) AND MODELRADA IN (SELECT MODELRADA FROM modelrady)"), 300);
        // LISSPOL may be NULL; otherwise it must be one of the lsspol rows.
        QCOMPARE(n("LISSPOL IS NULL OR LISSPOL IN (SELECT LS FROM lsspol)"), 300);
        QCOMPARE(n("length(VIN) = 17"), 300);
        // COUNT(CISFAKADP) skips NULLs, so non-NULL invoice numbers must be unique while any
        // number of deals may lack one.
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(CISFAKADP) - COUNT(DISTINCT CISFAKADP) FROM ") + t), 0);
        // Every field the edit form requires is filled, so any deal can be opened and closed again.
        for (const RequiredField &req : requiredFields()) {
            const QString col = req.field.str();
            // A field counts as empty when it is NULL or ''. CISLISSML is required only on deals
            // whose LISSPOL is non-empty, so only those are checked.
            const QString empty = QStringLiteral("(%1 IS NULL OR %1 = '')").arg(col);
            QVERIFY2(n(col == QLatin1String("CISLISSML") ? QStringLiteral("LISSPOL <> '' AND ") + empty : empty) == 0,
                     qPrintable(t + QLatin1Char('.') + col));
        }
        // Lock and its text mirror agree; the support flag marks support received in part.
        QVERIFY(n("ZAMEK = 1 AND ZAMEK1 = 'Obchod je uzamčen'") > 0);
        // Two sets summing to 300 mean no deal has any other combination of ZAMEK and ZAMEK1.
        QCOMPARE(n("ZAMEK = 0 AND ZAMEK1 IS NULL") + n("ZAMEK = 1 AND ZAMEK1 = 'Obchod je uzamčen'"), 300);
        QVERIFY(n("CISLO9 = 1") > 0);
        // Both sets must add up to all 300 deals, so CISLO9 follows the comparison of PODPORADOS
        // with PODORA on every deal.
        QCOMPARE(n("CISLO9 = 1 AND PODPORADOS < PODORA") + n("CISLO9 = 0 AND NOT (PODPORADOS < PODORA) IS 1"), 300);
        // Derived amounts as a recalculation leaves them; some deals never summed up.
        QVERIFY(n("TOTAL IS NULL AND NAKLAD_CEL IS NULL") > 0);
        // Every summed deal must meet each identity within 0.01. For example, NAKLAD_CEL must
        // equal NAKCENABEZ + DODMONT + ZPRPROV + PRODPROV, and SKUTNAKROZ must not be negative.
        QCOMPARE(n("TOTAL IS NOT NULL AND (abs(NAKLAD_CEL - (NAKCENABEZ + DODMONT + ZPRPROV + PRODPROV)) > 0.01"
                   " OR abs(ROZDIL1 - (VYNOS_CEL - NAKLAD_CEL)) > 0.01 OR abs(TOTAL - (SKUTVYN - SKUTNAK)) > 0.01"
                   " OR abs(ROZDIL6 - (TOTAL - ROZDIL5)) > 0.01 OR SKUTNAKROZ < 0)"), 0);
        for (const QString &c : neverWritten)
            QVERIFY2(n(c + QStringLiteral(" IS NOT NULL")) == 0, qPrintable(t + QLatin1Char('.') + c));
    }

    // A second run adds deals but no second set of users.
    const int users = db.count("SELECT COUNT(*) FROM pass");
    const Run again = runQordb({"demo", dir(), "--deals-per-year", "10", "--years", QString::number(year)});
    QVERIFY2(again.exitCode == 0, qPrintable(again.err));
    QCOMPARE(db.count("SELECT COUNT(*) FROM pass"), users);
    // The 300 earlier deals plus the 10 added give 310 for the current year.
    QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM ") + catalogue::dealTableName(year)), 310);
}

void TestCli::errors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("message");

    // "fresh" is never created, so errors can check that no case leaves fresh/qor.db behind.
    const QString fresh = tmp_.filePath(QStringLiteral("fresh"));
    const QString noDb = tmp_.filePath(QStringLiteral("nodb"));
    // "nodb" gets a server.dat naming SQLite and qor.db but no database file. Demo cases reach
    // option checking and connecting, and fail at connect when the options are valid.
    QDir().mkpath(noDb);
    QFile f(noDb + QStringLiteral("/server.dat"));
    if (f.open(QIODevice::WriteOnly))
        f.write("[MSSQL]\nQOR_Driver_Text=SQLite\nQOR_DataBase_Text=qor.db\n");
    f.close();

    QTest::newRow("no command") << QStringList{} << QByteArray() << "missing command";
    QTest::newRow("unknown command") << QStringList{"create", fresh} << QByteArray() << "unknown command";
    QTest::newRow("missing dir") << QStringList{"init", "--password-stdin"} << QByteArray("pw\n") << "missing DIR";
    QTest::newRow("unknown option") << QStringList{"init", fresh, "--pasword-stdin"} << QByteArray("pw\n") << "unknown option --pasword-stdin";
    QTest::newRow("option of the other command") << QStringList{"demo", fresh, "--force"} << QByteArray() << "unknown option --force";
    QTest::newRow("value missing") << QStringList{"init", fresh, "--driver"} << QByteArray() << "needs a value";
    QTest::newRow("unknown driver") << QStringList{"init", fresh, "--driver", "oracle", "--password-stdin"} << QByteArray("pw\n") << "unknown driver";
    QTest::newRow("empty password") << QStringList{"init", fresh, "--password-stdin"} << QByteArray("\n") << "empty password";
    // Without --password-stdin the password is asked for on a terminal. Input given as stdin here
    // is not one, so init refuses.
    QTest::newRow("no terminal") << QStringList{"init", fresh} << QByteArray("pw\npw\n") << "not a terminal";
    QTest::newRow("no server.dat") << QStringList{"demo", fresh} << QByteArray() << "server.dat not found";
    // A range whose start is after its end.
    QTest::newRow("bad years") << QStringList{"demo", noDb, "--years", "2030-2020"} << QByteArray() << "--years";
    QTest::newRow("bad count") << QStringList{"demo", noDb, "--deals-per-year", "many"} << QByteArray() << "--deals-per-year";
    // 1000000 is the upper bound. Both one past it and a number beyond int range must give the
    // same range message, not a different parse error.
    QTest::newRow("count too large") << QStringList{"demo", noDb, "--deals-per-year", "1000001"} << QByteArray()
                                     << "--deals-per-year needs a whole number from 0 to 1000000";
    QTest::newRow("count beyond int") << QStringList{"demo", noDb, "--deals-per-year", "99999999999"} << QByteArray()
                                      << "--deals-per-year needs a whole number from 0 to 1000000";
    // A server.dat naming a driver that qordb does not know. The message must list the three known
    // drivers in this exact form.
    const QString oddDriver = tmp_.filePath(QStringLiteral("odddriver"));
    QDir().mkpath(oddDriver);
    QFile odd(oddDriver + QStringLiteral("/server.dat"));
    if (odd.open(QIODevice::WriteOnly))
        odd.write("[MSSQL]\nQOR_Driver_Text=Oracle\nQOR_DataBase_Text=qor.db\n");
    odd.close();
    QTest::newRow("unknown driver in server.dat") << QStringList{"demo", oddDriver} << QByteArray()
                                                  << "unknown driver \"Oracle\" (known: MSSQL, PostgreSQL, SQLite)";
    QTest::newRow("database missing") << QStringList{"demo", noDb} << QByteArray() << "cannot connect";
}

void TestCli::errors()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(QString, message);
    const Run r = runQordb(args, input);
    // Every case must fail with a positive exit code and one line containing the expected text,
    // and must never create the fresh database.
    QVERIFY(r.exitCode > 0);
    QVERIFY2(oneLine(r.err) && r.err.contains(message), qPrintable(r.err));
    QVERIFY(!QFileInfo::exists(tmp_.filePath(QStringLiteral("fresh/qor.db"))));
}

// A replacement asked for while another program writes to the database waits for the
// database's lock and then refuses: the file and the writer's data stay.
void TestCli::initForceWaitsForAWriter()
{
    // A folder of its own, initialised first so there is a real qor.db to replace.
    const QString prog = tmp_.filePath(QStringLiteral("busy"));
    QVERIFY(runQordb({"init", prog, "--password-stdin"}, "heslo\n").exitCode == 0);
    const QString path = prog + QStringLiteral("/qor.db");
    {
        // BEGIN IMMEDIATE takes the write lock at once. The uncommitted insert keeps it held for
        // as long as the child runs.
        QSqlDatabase writer = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("writer"));
        writer.setDatabaseName(path);
        QVERIFY(writer.open());
        QSqlQuery q(writer);
        QVERIFY(q.exec(QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO odber (ODBERATEL) VALUES ('Zapsáno za běhu')")));

        // The --force run has to give up with "in use" while the lock is held.
        const Run r = runQordb({"init", prog, "--password-stdin", "--force", "--admin", "boss"}, "x\n");
        QVERIFY(r.exitCode > 0);
        QVERIFY2(oneLine(r.err) && r.err.contains(QLatin1String("in use")), qPrintable(r.err));
        // Committing only after the child exited shows the writer's row survived the refused
        // replacement.
        QVERIFY(q.exec(QStringLiteral("COMMIT")));
        writer.close();
    }
    // Removal comes after the handle's scope has ended, so no QSqlDatabase still refers to
    // "writer".
    QSqlDatabase::removeDatabase(QStringLiteral("writer"));
    {
        Db db(path);
        QCOMPARE(db.value("SELECT LOGIN FROM pass").toString(), QStringLiteral("admin"));
        QCOMPARE(db.count("SELECT COUNT(*) FROM odber WHERE ODBERATEL = 'Zapsáno za běhu'"), 1);
    }
    // Once the writer is gone the replacement goes ahead.
    const Run r = runQordb({"init", prog, "--password-stdin", "--force", "--admin", "boss"}, "x\n");
    // With no lock held, the replacement succeeds. The new file has the new admin and no odber
    // rows, so the writer's row went with the old database.
    QVERIFY2(r.exitCode == 0, qPrintable(r.err));
    Db db(path);
    QCOMPARE(db.value("SELECT LOGIN FROM pass").toString(), QStringLiteral("boss"));
    QCOMPARE(db.count("SELECT COUNT(*) FROM odber"), 0);
}

// A run that fails part way leaves the disk as it found it.
void TestCli::failedInitLeavesNothing_data()
{
    QTest::addColumn<QString>("folder");          // relative to the temporary folder
    QTest::addColumn<bool>("serverDatIsAFolder"); // an existing folder with server.dat that cannot be written
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("message");
    // No stdin at all gives "no password". The parent folders "new", "new2" and "new3" do not
    // exist beforehand, so init would have to create them.
    QTest::newRow("no password, new folders") << "new/prog" << false << QStringList{} << QByteArray() << "no password";
    QTest::newRow("empty password, new folders") << "new2/prog" << false << QStringList{} << QByteArray("\n") << "empty password";
    // The "existing" folder gets a directory named server.dat, so writing the file fails.
    QTest::newRow("server.dat cannot be written") << "existing" << true << QStringList{} << QByteArray("heslo\n") << "server.dat";
    // The folder is made, then the database named cannot be opened.
    QTest::newRow("database is a folder, new folders")
        << "new3/prog" << false << QStringList{"--force", "--database", tmp_.path()} << QByteArray("heslo\n") << "cannot open";
}

void TestCli::failedInitLeavesNothing()
{
    QFETCH(QString, folder);
    QFETCH(bool, serverDatIsAFolder);
    QFETCH(QStringList, extra);
    QFETCH(QByteArray, input);
    QFETCH(QString, message);
    // Each row works in its own folder inside the shared temporary directory.
    const QString prog = tmp_.filePath(folder);
    if (serverDatIsAFolder)
        QVERIFY(QDir().mkpath(prog + QStringLiteral("/server.dat")));
    // Snapshot of the top level of the temporary directory, including folders left by earlier
    // slots. A leftover "new", "new2" or "new3" would make the later comparison fail.
    const QStringList before = QDir(tmp_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    const Run r = runQordb(QStringList{"init", prog, "--password-stdin"} + extra, input);
    QVERIFY(r.exitCode > 0);
    QVERIFY2(oneLine(r.err) && r.err.contains(message), qPrintable(r.err));
    // An equal listing means the failed run removed every folder it had made.
    QCOMPARE(QDir(tmp_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    if (serverDatIsAFolder)
        QCOMPARE(QDir(prog).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"server.dat"});
}

// A file of the database's name that is not ours is refused without --force and
// stays byte for byte as it was; no server.dat points at it.
void TestCli::initKeepsForeignFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("empty file") << "empty";
    QTest::newRow("unrelated SQLite database") << "sqlite";
}

void TestCli::initKeepsForeignFile()
{
    QFETCH(QString, kind);
    // One folder per data row, so the two kinds never meet.
    const QString prog = tmp_.filePath(QStringLiteral("foreign-") + kind);
    QVERIFY(QDir().mkpath(prog));
    const QString path = prog + QStringLiteral("/qor.db");
    if (kind == QLatin1String("sqlite")) {
        {
            // The connection is closed and removed before the child runs, so no lock or open
            // handle remains on the file.
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
            other.setDatabaseName(path);
            QVERIFY(other.open());
            QSqlQuery q(other);
            QVERIFY(q.exec(QStringLiteral("CREATE TABLE recepty (nazev text, postup text)")));
            QVERIFY(q.exec(QStringLiteral("INSERT INTO recepty VALUES ('Svíčková', 'pomalu')")));
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    } else {
        // A zero-byte file, closed when the QFile leaves scope.
        QFile empty(path);
        QVERIFY(empty.open(QIODevice::WriteOnly));
    }
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Bytes and folder listing, hidden files included, are taken before the run. Any journal file
    // or server.dat created next to the database would show up.
    const QByteArray before = f.readAll();
    f.close();
    const QStringList files = QDir(prog).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);

    const Run r = runQordb({"init", prog, "--password-stdin"}, "heslo\n");
    QVERIFY(r.exitCode > 0);
    QVERIFY2(oneLine(r.err) && r.err.contains(QLatin1String("--force")), qPrintable(r.err));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // f was reopened after the run, so this compares the file's bytes as qordb left them.
    QVERIFY(f.readAll() == before);
    QCOMPARE(QDir(prog).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), files);
}

// Runs the slots in declaration order under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
