// Writing pending changes back to SQLite and PostgreSQL: round trip, a
// conflict between two users, a server that goes away, a connection cut at
// COMMIT, a locked database, and reading again once the server is back.

#include "data/dataset.h"
#include "data/history.h"
#include "data/pgparams.h"
#include "data/sqlbind.h"
#include "faultproxy.h"
#include "testdb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace qor;
using qor::test::TestDb;

namespace {
const QString kTable = QStringLiteral("qor2026");

// Builds one deal row as a column-to-value map for TestDb::insert; only CISFAKADP and PRODCENACE
// vary between callers. SLEVA gets 0.1 + 0.2, which as a double is not exactly 0.3. roundTrip
// reads it back after a write-back of other fields, and the history shows it as "0,3" in
// historyOfEachChange.
QVariantMap dealRow(const QString &adp, double price)
{
    return {{"CISFAKADP", adp}, {"PROVOZ", "S"}, {"DATUM", QDateTime(QDate(2026, 2, 3), QTime(0, 0))},
            {"PRODCENACE", price}, {"ZAMEK", false}, {"POZNAMKY1", "dlouhá poznámka"}, {"SLEVA", 0.1 + 0.2}};
}

// The history of a deal table as "kind|field|old|new|login|name", oldest first.
QStringList historyRows(TestDb &db, const QString &where = QStringLiteral("1 = 1"))
{
    // Reads through a connection of its own, apart from any dataset's connection, so the result is
    // what the server holds.
    auto c = db.connect(QStringLiteral("history"));
    QSqlQuery q(c->db());
    // The where text is pasted into the SQL as it is, so callers pass a ready condition; the
    // default "1 = 1" selects every row. A failed query calls qFatal, which aborts the whole run
    // rather than failing one test.
    if (!q.exec(QStringLiteral("select DRUH, POLE, PUVODNI, NOVA, LOGIN, JMENO from historie where %1 order by ID").arg(where)))
        qFatal("%s", qPrintable(q.lastError().text()));
    QStringList out;
    // The six columns are joined with '|'. A NULL column becomes an empty text, so
    // "U|ODBERATEL||O'Brien…" means the field had no old value.
    while (q.next())
        out << QStringList{q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                           q.value(4).toString(), q.value(5).toString()}.join(QLatin1Char('|'));
    return out;
}

// The history writer of a deal list, as the session installs it, for the user EVA.
std::unique_ptr<history::Writer> dealHistory(ClientDataset &ds)
{
    // The identity pairs CISFAKADP with a label. Insert and delete rows then read "Č. faktury ADP:
    // N1", the label, a space and the number. historyOfEachChange edits POMOC1 and DATUM1, yet
    // neither shows up in the expected rows, so fields in this list leave no history row. The
    // callback supplies the login and name written into each row. Callers keep the returned writer
    // in a local for as long as the dataset writes back.
    return std::make_unique<history::Writer>(
        ds, std::vector<history::Writer::Identity>{{deal::CISFAKADP, QStringLiteral("Č. faktury ADP:")}},
        std::vector<FieldId>{deal::POMOC1, deal::DATUM1, deal::CISLO9},
        [] { return history::Writer::Author{QStringLiteral("EVA"), QStringLiteral("Eva Adminová")}; });
}

// Scans from the first row and leaves the cursor on the match. When nothing matches, it returns
// false with the cursor at eof. Callers rely on where the cursor stops for edit(), deleteRecord()
// and key().
bool seek(ClientDataset &ds, const QString &adp)
{
    for (ds.first(); !ds.eof(); ds.next())
        if (ds.text(QStringLiteral("CISFAKADP")) == adp)
            return true;
    return false;
}
} // namespace

// A Qt Test class: each private slot runs as a test, and a slot ending in _data supplies the rows
// for the slot of the same name. QFETCH reads a column of the current row.
class TestWriteBack : public QObject {
    Q_OBJECT

    static void addDialects()
    {
        // The dialect is stored as an int column; makeDb and the tests cast it back with
        // Dialect(...).
        QTest::addColumn<int>("dialect");
        QTest::newRow("sqlite") << int(Dialect::SQLite);
        QTest::newRow("postgresql") << int(Dialect::PostgreSQL);
    }

    // Returns null only when PostgreSQL is asked for and TestDb reports no cluster. Callers then
    // QSKIP, so the SQLite rows always run. Each test passes its own tag.
    static std::unique_ptr<TestDb> makeDb(int dialect, const char *tag)
    {
        if (Dialect(dialect) == Dialect::PostgreSQL && !TestDb::postgresAvailable())
            return nullptr;
        return TestDb::create(Dialect(dialect), QLatin1String(tag));
    }

private slots:
    // What the write-back hands PostgreSQL as parameters: the text the server
    // reads back as the same value, a null apart from an empty text.
    void postgresParameters()
    {
        // Going by the expected text, only a ? outside single-quoted literals and double-quoted
        // identifiers becomes $1, $2, $3, in order. The doubled quote in 'it''s ?' does not end
        // the literal, so the ? inside it stays.
        QCOMPARE(pg::numberedPlaceholders(QStringLiteral("UPDATE t SET a = ? WHERE b = '?' AND \"c?\" IS NOT DISTINCT FROM ? AND d = 'it''s ?' AND e = ?")),
                 QStringLiteral("UPDATE t SET a = $1 WHERE b = '?' AND \"c?\" IS NOT DISTINCT FROM $2 AND d = 'it''s ?' AND e = $3"));
        // An invalid QVariant and a null QString both map to a null QByteArray. An empty QString
        // maps to an empty but non-null one, so the server gets an empty text rather than NULL.
        // Doubles are written as the shortest text that reads back as the same value: 0.1 gives
        // "0.1", while -0.30000000000000004 keeps every digit. Booleans are written as "t"/"f".
        // The qlonglong is too large for a double to hold exactly and must come out digit for
        // digit.
        const struct {
            QVariant value;
            QByteArray text;
            bool null;
        } cases[] = {
            {QVariant(), {}, true},
            {QVariant(QMetaType(QMetaType::QString)), {}, true},
            {QString(QStringLiteral("")), "", false},
            {QStringLiteral("O'Brien – Škoda"), QStringLiteral("O'Brien – Škoda").toUtf8(), false},
            {0.1, "0.1", false},
            {1234567.89, "1234567.89", false},
            {-0.30000000000000004, "-0.30000000000000004", false},
            {true, "t", false},
            {false, "f", false},
            {qlonglong(9007199254740993LL), "9007199254740993", false},
        };
        for (const auto &c : cases) {
            const QByteArray t = pg::paramText(c.value);
            // isNull is checked on its own because QByteArray compares a null and an empty array
            // as equal, so the QCOMPARE below could not tell them apart.
            QCOMPARE(t.isNull(), c.null);
            QCOMPARE(t, c.text);
        }
    }

    // Date-times as SQLite and PostgreSQL are sent them: the wall clock, milliseconds
    // when there are any (always, to find a row), Qt's own text past four digits of year.
    void dateTexts()
    {
        // sent is the text for binding a value, from both dateText and the PostgreSQL forServer.
        // compared is the SQLite text used to find a row, which always carries three digits of
        // milliseconds. Zero milliseconds drop the fraction from sent, and 7 ms becomes ".007".
        // Year 987 is padded to "0987", and the five-digit year 12026 comes out as it is.
        const struct {
            QDateTime value;
            QString sent, compared;
        } cases[] = {
            {QDateTime(QDate(2026, 2, 3), QTime(0, 0)), "2026-02-03 00:00:00", "2026-02-03 00:00:00.000"},
            {QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 7)), "2026-12-31 23:59:59.007", "2026-12-31 23:59:59.007"},
            {QDateTime(QDate(987, 6, 5), QTime(4, 3, 2, 100)), "0987-06-05 04:03:02.100", "0987-06-05 04:03:02.100"},
            {QDateTime(QDate(12026, 1, 2), QTime(3, 4, 5)), "12026-01-02 03:04:05", "12026-01-02 03:04:05.000"},
        };
        for (const auto &c : cases) {
            QCOMPARE(sqlbind::dateText(c.value), c.sent);
            QCOMPARE(sqlbind::forServer(Dialect::PostgreSQL, c.value, FieldType::DateTime).toString(), c.sent);
            // Even a whole-second value gets ".000" here: "2026-02-03 00:00:00" is compared as
            // "2026-02-03 00:00:00.000".
            QCOMPARE(sqlbind::forCompare(Dialect::SQLite, c.value, FieldType::DateTime).toString(), c.compared);
        }
    }

    // Runs roundTrip once per dialect; the PostgreSQL row skips when there is no cluster.
    void roundTrip_data() { addDialects(); }
    void roundTrip()
    {
        QFETCH(int, dialect);
        auto db = makeDb(dialect, "rt");
        if (!db)
            QSKIP("no PostgreSQL cluster for this run");
        // U1 will be updated and D1 deleted; N1 is inserted below, giving three pending changes of
        // three kinds.
        db->insert(kTable, {dealRow("U1", 100000.5), dealRow("D1", 200000)});

        ClientDataset ds(catalogue::dealTable(2026));
        // Rows are read into the dataset; edits stay there as pending changes until applyUpdates
        // sends them.
        ds.open(*db->conn, QStringLiteral("select * from qor2026"));
        QVERIFY(seek(ds, QStringLiteral("U1")));
        ds.edit();
        // The text uses a decimal comma. The reader at 170 expects 123456.7, so setText parses
        // "123456,7" in that form.
        ds.setText(QStringLiteral("PRODCENACE"), QStringLiteral("123456,7"));
        // DATUM1 is given a QDate, and a fresh reader gets it back as "4.3.2026": day.month.year
        // without leading zeros.
        ds.setValue(QStringLiteral("ZAMEK1"), QStringLiteral("Obchod je uzamčen"));
        ds.setValue(QStringLiteral("DATUM1"), QDate(2026, 3, 4));
        ds.post();
        QVERIFY(seek(ds, QStringLiteral("D1")));
        // Deleting D1, then inserting N1 from that cursor position, adds two more pending changes
        // to the U1 update, which makes the count of 3 below.
        ds.deleteRecord();
        ds.insert();
        ds.setValue(QStringLiteral("CISFAKADP"), QStringLiteral("N1"));
        ds.setValue(QStringLiteral("ODBERATEL"), QStringLiteral("O'Brien Auto s.r.o."));
        ds.setValue(QStringLiteral("DATUM"), QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58)));
        ds.setValue(QStringLiteral("PROVZPRO"), true);
        ds.post();
        QCOMPARE(ds.changeCount(), 3);
        // After post() the cursor is on the new row, which has no key until the server assigns
        // one. After applyUpdates the key is valid (162) and a second reader sees the same key
        // (175).
        QVERIFY(!ds.key().isValid());

        // Tests pass either 0 or ClientDataset::kNoLimit. With 0, all three changes still apply
        // here, as applied == 3 shows.
        const ApplyResult r = ds.applyUpdates(0);
        QVERIFY2(r.ok(), qPrintable(r.lastError));
        QCOMPARE(r.applied, 3);
        // A change the server accepted leaves the pending list.
        QCOMPARE(ds.changeCount(), 0);
        QVERIFY(seek(ds, QStringLiteral("N1")));
        const QVariant newKey = ds.key();
        QVERIFY(newKey.isValid());

        // What another reader sees now.
        ClientDataset fresh(catalogue::dealTable(2026));
        // A second connection and a second dataset, so the checks read what was committed, not the
        // first dataset's cache.
        auto other = db->connect(QStringLiteral("reader"));
        fresh.open(*other, QStringLiteral("select * from qor2026"));
        // Two rows: U1 and the new N1. D1 is gone.
        QCOMPARE(fresh.recordCount(), 2);
        QVERIFY(seek(fresh, QStringLiteral("U1")));
        QCOMPARE(fresh.asFloat(QStringLiteral("PRODCENACE")), 123456.7);
        QCOMPARE(fresh.text(QStringLiteral("ZAMEK1")), QStringLiteral("Obchod je uzamčen"));
        QCOMPARE(fresh.text(QStringLiteral("DATUM1")), QStringLiteral("4.3.2026"));
        QCOMPARE(fresh.asFloat(QStringLiteral("SLEVA")), 0.1 + 0.2);
        QVERIFY(seek(fresh, QStringLiteral("N1")));
        QCOMPARE(fresh.key(), newKey);
        QCOMPARE(fresh.text(QStringLiteral("ODBERATEL")), QStringLiteral("O'Brien Auto s.r.o."));
        // DATUM is a date-time column and its text includes the time: "31.12.2026 23:59:58".
        QCOMPARE(fresh.text(QStringLiteral("DATUM")), QStringLiteral("31.12.2026 23:59:58"));
        QCOMPARE(fresh.asBool(QStringLiteral("PROVZPRO")), true);

        // A row written back can be changed again: its new values are its originals now.
        ds.edit();
        // The cursor is still on N1 from the seek at 160. The write-back succeeding means the
        // values written last time now serve as the row's originals.
        ds.setValue(QStringLiteral("SLEVA"), 5.0);
        ds.post();
        QVERIFY(ds.applyUpdates(0).ok());
    }

    // A deal changed in several edits, with a refresh between them or not: every field
    // any edit gave a value reaches the server, and a value given back as it was is no change.
    void everyEditedFieldIsWritten_data()
    {
        QTest::addColumn<int>("dialect");
        QTest::addColumn<bool>("refreshBetween");
        // Four rows: each dialect, with and without a refresh between the two edits.
        for (const bool refresh : {false, true}) {
            const char *how = refresh ? "refreshed between" : "two edits";
            QTest::addRow("sqlite, %s", how) << int(Dialect::SQLite) << refresh;
            QTest::addRow("postgresql, %s", how) << int(Dialect::PostgreSQL) << refresh;
        }
    }
    void everyEditedFieldIsWritten()
    {
        QFETCH(int, dialect);
        QFETCH(bool, refreshBetween);
        auto db = makeDb(dialect, "ef");
        if (!db)
            QSKIP("no PostgreSQL cluster for this run");
        db->insert(kTable, {dealRow("E1", 1000)});
        ClientDataset ds(catalogue::dealTable(2026));
        ds.open(*db->conn, QStringLiteral("select * from qor2026"));
        QVERIFY(seek(ds, QStringLiteral("E1")));
        ds.edit();
        ds.setValue(QStringLiteral("PRODCENACE"), 2000.0);
        ds.setValue(QStringLiteral("PROVOZ"), QStringLiteral("S"));   // as it was
        ds.post();
        // With refreshBetween, the pending change from the first edit has to survive the re-read
        // and then merge with the second edit.
        if (refreshBetween)
            ds.refresh();
        QVERIFY(seek(ds, QStringLiteral("E1")));
        ds.edit();
        ds.setValue(QStringLiteral("ODBERATEL"), QStringLiteral("Nový odběratel"));
        ds.post();
        // Two edits of one row, with or without a refresh between them, make one pending change.
        // That change must carry PRODCENACE from the first edit and ODBERATEL from the second
        // (223, 225).
        QCOMPARE(ds.changeCount(), 1);
        const ApplyResult r = ds.applyUpdates(0);
        QVERIFY2(r.ok(), qPrintable(r.lastError));
        QCOMPARE(db->scalar(QStringLiteral("select PRODCENACE from qor2026 where CISFAKADP = 'E1'")).toDouble(), 2000.0);
        QCOMPARE(db->scalar(QStringLiteral("select ODBERATEL from qor2026 where CISFAKADP = 'E1'")).toString(),
                 QStringLiteral("Nový odběratel"));
        QCOMPARE(db->scalar(QStringLiteral("select PROVOZ from qor2026 where CISFAKADP = 'E1'")).toString(), QStringLiteral("S"));

        // Changed back to what the server holds: nothing is sent, the deal is written.
        ds.edit();
        // The price goes to 3000 and back to 2000, the value the server now holds.
        ds.setValue(QStringLiteral("PRODCENACE"), 3000.0);
        ds.post();
        ds.edit();
        ds.setValue(QStringLiteral("PRODCENACE"), 2000.0);
        ds.post();
        QVERIFY(ds.applyUpdates(0).ok());
        // A row edited back to the server's values is not kept pending.
        QCOMPARE(ds.changeCount(), 0);
    }

    void conflictGoesToReconcile_data() { addDialects(); }
    void conflictGoesToReconcile()
    {
        QFETCH(int, dialect);
        auto db = makeDb(dialect, "cf");
        if (!db)
            QSKIP("no PostgreSQL cluster for this run");
        // C1 is edited by both users; C2 is deleted by b only.
        db->insert(kTable, {dealRow("C1", 100000), dealRow("C2", 5000)});
        // userB stands for a second user. Both datasets read before either writes, so b's
        // originals for C1 still say 100000.
        auto connB = db->connect(QStringLiteral("userB"));
        ClientDataset a(catalogue::dealTable(2026)), b(catalogue::dealTable(2026));
        a.open(*db->conn, QStringLiteral("select * from qor2026"));
        b.open(*connB, QStringLiteral("select * from qor2026"));

        QVERIFY(seek(a, QStringLiteral("C1")));
        a.edit();
        a.setValue(QStringLiteral("PRODCENACE"), 111111.0);
        a.post();
        // a writes first. C1 on the server becomes 111111, and b's update, built on the originals
        // of 100000, meets a changed row.
        QVERIFY(a.applyUpdates(ClientDataset::kNoLimit).ok());

        QVERIFY(seek(b, QStringLiteral("C1")));
        b.edit();
        b.setValue(QStringLiteral("PRODCENACE"), 222222.0);
        b.post();
        QVERIFY(seek(b, QStringLiteral("C2")));
        b.deleteRecord();
        QList<ReconcileInfo> asked;
        // Called for each change the server refuses. KeepPending leaves the change in the pending
        // list. The handler stays connected while its HookConnection lives, which here is to the
        // end of the function.
        const HookConnection answer1 = b.onReconcileError.connect([&](const ReconcileInfo &info) {
            asked << info;
            return ReconcileAction::KeepPending;
        });
        const ApplyResult r = b.applyUpdates(ClientDataset::kNoLimit);
        // One question only: the delete of C2 met no conflict. refused counts the update, applied
        // counts the delete.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().kind, ChangeKind::Update);
        QCOMPARE(r.refused, 1);
        QCOMPARE(r.applied, 1);   // the delete of the other row went through
        QCOMPARE(b.changeCount(), 1);   // the refused change stays pending
        // The server keeps a's value, and only C1 is left after the delete.
        QCOMPARE(db->scalar(QStringLiteral("select PRODCENACE from qor2026 where CISFAKADP = 'C1'")).toDouble(), 111111.0);
        QCOMPARE(db->scalar(QStringLiteral("select count(*) from qor2026")).toInt(), 1);

        // Re-reading keeps the pending change over the fresh rows; it is still refused.
        b.refresh();
        // The refresh reads 111111 from the server. The pending change still shows 222222 over it
        // (282).
        QCOMPARE(b.changeCount(), 1);
        QVERIFY(seek(b, QStringLiteral("C1")));
        QCOMPARE(b.asFloat(QStringLiteral("PRODCENACE")), 222222.0);
        const HookConnection answer2 = b.onReconcileError.connect([&](const ReconcileInfo &info) {
            asked << info;
            return ReconcileAction::Abort;
        });
        // With the handler answering Abort, the write-back reports stopped and the refused change
        // stays pending.
        const ApplyResult again = b.applyUpdates(0);
        QVERIFY(again.stopped);
        QCOMPARE(b.changeCount(), 1);
    }

    // Date-times another program wrote in its own form: the row is still found.
    void foreignDateTimes_data()
    {
        // written is stored in DATUM2 through raw SQL, outside the dataset. remove chooses a
        // delete over an update.
        QTest::addColumn<int>("dialect");
        QTest::addColumn<QString>("written");
        QTest::addColumn<bool>("remove");
        QTest::addColumn<QString>("changedTo");   // what another program writes after we read; empty: nothing
        const std::pair<const char *, int> dialects[] = {{"sqlite", int(Dialect::SQLite)},
                                                         {"postgresql", int(Dialect::PostgreSQL)}};
        // Forms with a T separator, a date alone, and fractions with more or fewer digits than
        // milliseconds.
        const char *const texts[] = {"2026-02-03T10:11:12", "2026-02-03", "2026-02-03 10:11:12.123456",
                                     "2026-02-03T10:11:12.9996", "2026-02-03 10:11:12.5"};
        // 2 dialects × 5 texts × 2 kinds of change make 20 rows, each with an empty changedTo.
        for (const auto &[name, dialect] : dialects)
            for (const char *text : texts)
                for (bool remove : {false, true})
                    QTest::addRow("%s %s %s", name, text, remove ? "delete" : "update")
                        << dialect << QString::fromLatin1(text) << remove << QString();
        // A change of a millisecond or a second by someone else is still a conflict.
        for (const auto &[name, dialect] : dialects) {
            // .123456 is read, then .125 is written: about 2 ms apart. The second row reads a bare
            // date, then writes one second past midnight, and deletes.
            QTest::addRow("%s changed by 2 ms", name) << dialect << QStringLiteral("2026-02-03 10:11:12.123456") << false
                                                      << QStringLiteral("2026-02-03T10:11:12.125");
            QTest::addRow("%s changed by 1 s", name) << dialect << QStringLiteral("2026-02-03") << true
                                                     << QStringLiteral("2026-02-03 00:00:01");
        }
    }
    void foreignDateTimes()
    {
        QFETCH(int, dialect);
        QFETCH(QString, written);
        QFETCH(bool, remove);
        QFETCH(QString, changedTo);
        auto db = makeDb(dialect, "fd");
        if (!db)
            QSKIP("no PostgreSQL cluster for this run");
        db->insert(kTable, {dealRow("F1", 1000)});
        // Binds the text as it is, so the column holds the other program's form, not the
        // dataset's. The update has no where clause and touches every row, of which there is one,
        // F1.
        auto writeDate = [&](const QString &text) {
            QSqlQuery q(db->conn->db());
            q.prepare(QStringLiteral("update qor2026 set DATUM2 = ?"));
            q.addBindValue(text);
            return q.exec();
        };
        QVERIFY(writeDate(written));
        // The server's own text for DATUM2, taken before the dataset reads. The end of the test
        // compares against it to show the update left DATUM2 untouched.
        const QString before = db->scalar(QStringLiteral("select cast(DATUM2 as text) from qor2026")).toString();

        ClientDataset ds(catalogue::dealTable(2026));
        ds.open(*db->conn, QStringLiteral("select * from qor2026"));
        QVERIFY(seek(ds, QStringLiteral("F1")));
        if (remove) {
            ds.deleteRecord();
        } else {
            ds.edit();
            ds.setValue(QStringLiteral("PRODCENACE"), 2000.0);
            ds.post();
        }
        int asked = 0;
        const HookConnection answer = ds.onReconcileError.connect([&](const ReconcileInfo &) {
            ++asked;
            return ReconcileAction::KeepPending;
        });
        // Another write lands between the read and the write-back. The change must be refused with
        // one question, and PRODCENACE stays 1000 whether it was an update or a delete.
        if (!changedTo.isEmpty()) {
            QVERIFY(writeDate(changedTo));
            const ApplyResult r = ds.applyUpdates(ClientDataset::kNoLimit);
            QCOMPARE(r.refused, 1);
            QCOMPARE(asked, 1);
            QCOMPARE(db->scalar(QStringLiteral("select count(*) from qor2026 where PRODCENACE = 1000")).toInt(), 1);
            // The rest of the test covers only the rows where nobody else wrote.
            return;
        }
        const ApplyResult r = ds.applyUpdates(ClientDataset::kNoLimit);
        QVERIFY2(r.ok(), qPrintable(r.lastError));
        QCOMPARE(asked, 0);
        if (remove) {
            QCOMPARE(db->scalar(QStringLiteral("select count(*) from qor2026")).toInt(), 0);
        } else {
            QCOMPARE(db->scalar(QStringLiteral("select PRODCENACE from qor2026")).toDouble(), 2000.0);
            // The date nobody changed keeps its form and precision.
            QCOMPARE(db->scalar(QStringLiteral("select cast(DATUM2 as text) from qor2026")).toString(), before);
        }
    }

    void serverGoesAway()
    {
        // Also needs QOR_TEST_PGCTL, without which TestDb::pgControl cannot stop and start the
        // server.
        if (!TestDb::postgresAvailable() || qEnvironmentVariableIsEmpty("QOR_TEST_PGCTL"))
            QSKIP("no PostgreSQL cluster under the test's control");
        auto db = TestDb::create(Dialect::PostgreSQL, QStringLiteral("away"));
        db->insert(kTable, {dealRow("W1", 1000), dealRow("W2", 2000)});
        ClientDataset ds(catalogue::dealTable(2026));
        ds.open(*db->conn, QStringLiteral("select * from qor2026"));
        QVERIFY(seek(ds, QStringLiteral("W1")));
        ds.edit();
        ds.setValue(QStringLiteral("PRODCENACE"), 1500.0);
        ds.post();
        ds.insert();
        ds.setValue(QStringLiteral("CISFAKADP"), QStringLiteral("W3"));
        ds.post();

        // Stopped while an update of W1 and an insert of W3 are pending.
        QVERIFY(TestDb::pgControl(QStringLiteral("stop")));
        int asked = 0;
        const HookConnection answer = ds.onReconcileError.connect([&](const ReconcileInfo &) {
            ++asked;
            return ReconcileAction::KeepPending;
        });
        const ApplyResult down = ds.applyUpdates(ClientDataset::kNoLimit);
        // Restarted before any check, because a failing QVERIFY returns at once and would
        // otherwise leave the server down for the tests after this one.
        const bool restarted = TestDb::pgControl(QStringLiteral("start"));
        QVERIFY(restarted);
        // A lost server is reported through connectionLost and lastError, not as reconcile
        // questions (asked stays 0). Both changes stay pending, and the cached edit still shows
        // 1500.
        QVERIFY(down.connectionLost);
        QVERIFY(!down.lastError.isEmpty());
        QCOMPARE(asked, 0);
        QCOMPARE(ds.changeCount(), 2);
        QVERIFY(seek(ds, QStringLiteral("W1")));
        QCOMPARE(ds.asFloat(QStringLiteral("PRODCENACE")), 1500.0);

        // Once the server is back, the same pending changes apply: W1 becomes 1500, and W3 brings
        // the count to 3.
        const ApplyResult up = ds.applyUpdates(ClientDataset::kNoLimit);
        QVERIFY2(up.ok(), qPrintable(up.lastError));
        QCOMPARE(up.applied, 2);
        QCOMPARE(db->scalar(QStringLiteral("select PRODCENACE from qor2026 where CISFAKADP = 'W1'")).toDouble(), 1500.0);
        QCOMPARE(db->scalar(QStringLiteral("select count(*) from qor2026")).toInt(), 3);
    }
    // A field the user empties must reach the server empty, or the old value
    // comes back at the next refresh.
    void clearedFieldsReachTheServer_data() { addDialects(); }
    void clearedFieldsReachTheServer()
    {
        QFETCH(int, dialect);
        auto db = makeDb(dialect, "clr");
        if (!db)
            QSKIP("no PostgreSQL cluster for this run");
        // Every cleared field starts with a value (433 checks this). ODBERATEL, PROCPRODEJ and
        // DATUM1 are added on top of dealRow.
        QVariantMap filled = dealRow(QStringLiteral("E1"), 150000.5);
        filled.insert(QStringLiteral("ODBERATEL"), QStringLiteral("Autoservis Jih"));
        filled.insert(QStringLiteral("PROCPRODEJ"), 20);
        filled.insert(QStringLiteral("DATUM1"), QDateTime(QDate(2026, 5, 6), QTime(0, 0)));
        db->insert(kTable, {filled});
        // Field, and whether the column may hold an empty text instead of NULL.
        const std::pair<const char *, bool> cleared[] = {
            {"PRODCENACE", false}, {"SLEVA", false}, {"PROCPRODEJ", false}, {"DATUM1", false},
            {"ODBERATEL", true},   {"POZNAMKY1", true},
        };

        ClientDataset ds(catalogue::dealTable(2026));
        ds.open(*db->conn, QStringLiteral("select * from qor2026"));
        QVERIFY(seek(ds, QStringLiteral("E1")));
        ds.edit();
        // The bool is true only for text columns, where an empty text on the server is accepted as
        // well as NULL. Number and date columns must come back NULL.
        for (const auto &[field, textColumn] : cleared) {
            QVERIFY2(!ds.isNull(QLatin1String(field)), field);
            ds.setText(QLatin1String(field), QString());   // as an emptied editor hands it over
        }
        ds.post();
        const ApplyResult r = ds.applyUpdates(ClientDataset::kNoLimit);
        QVERIFY2(r.ok(), qPrintable(r.lastError));
        QCOMPARE(r.applied, 1);

        auto other = db->connect(QStringLiteral("reader"));
        for (const auto &[field, textColumn] : cleared) {
            QSqlQuery q(other->db());
            QVERIFY(q.exec(QStringLiteral("select %1 from qor2026 where CISFAKADP = 'E1'").arg(QLatin1String(field))));
            QVERIFY(q.next());
            const QVariant v = q.value(0);
            // NULL passes for every field; an empty text passes only where textColumn is set.
            QVERIFY2(v.isNull() || (textColumn && v.toString().isEmpty()),
                     qPrintable(QStringLiteral("%1 on the server: %2").arg(QLatin1String(field), v.toString())));
        }
        // Nor does the old value come back at the next refresh.
        ds.refresh();
        QVERIFY(seek(ds, QStringLiteral("E1")));
        // After the re-read every cleared field is empty in the dataset as well, not just on the
        // server.
        for (const auto &[field, textColumn] : cleared)
            QVERIFY2(ds.text(QLatin1String(field)).isEmpty(), field);
    }

    void newDealSurvivesARefresh_data() { addDialects(); }
    void newDealSurvivesARefresh()
    {
        QFETCH(int, dialect);
        auto db = makeDb(dialect, "ins");
        if (!db)
            QSKIP("no PostgreSQL cluster for this run");
        // R1 is on the server already. N1 is inserted in the dataset only and is not sent before
        // the refresh.
        db->insert(kTable, {dealRow(QStringLiteral("R1"), 1000)});
        ClientDataset ds(catalogue::dealTable(2026));
        ds.open(*db->conn, QStringLiteral("select * from qor2026"));
        ds.insert();
        ds.setValue(QStringLiteral("CISFAKADP"), QStringLiteral("N1"));
        ds.setText(QStringLiteral("PRODCENACE"), QStringLiteral("250000,5"));
        ds.post();
        // Another user adds a deal meanwhile; the refresh brings it in beside ours.
        db->insert(kTable, {dealRow(QStringLiteral("R2"), 2000)});

        // Re-read with the insert still pending: R2 from the server appears, and N1 keeps its
        // 250000.5 although the server has no N1 yet (479).
        ds.refresh();
        QCOMPARE(ds.changeCount(), 1);
        QVERIFY(seek(ds, QStringLiteral("R2")));
        QVERIFY(seek(ds, QStringLiteral("N1")));
        QCOMPARE(ds.asFloat(QStringLiteral("PRODCENACE")), 250000.5);
        QCOMPARE(db->scalar(QStringLiteral("select count(*) from qor2026 where CISFAKADP = 'N1'")).toInt(), 0);

        const ApplyResult r = ds.applyUpdates(ClientDataset::kNoLimit);
        QVERIFY2(r.ok(), qPrintable(r.lastError));
        QCOMPARE(r.applied, 1);
        QCOMPARE(db->scalar(QStringLiteral("select PRODCENACE from qor2026 where CISFAKADP = 'N1'")).toDouble(), 250000.5);
        // R1, R2 and N1: the pending insert was sent once, not doubled by the refresh.
        QCOMPARE(db->scalar(QStringLiteral("select count(*) from qor2026")).toInt(), 3);
    }

    // Each change leaves its history rows in its own transaction: an update one row per
    // changed field (not the change stamp), a delete and an insert one row with the invoice
    // number; who and when; a refused change none; the rows themselves cannot be changed.
    void historyOfEachChange_data() { addDialects(); }
    void historyOfEachChange()
    {
        QFETCH(int, dialect);
        auto db = makeDb(dialect, "hist");
        if (!db)
            QSKIP("no PostgreSQL cluster for this run");
        db->insert(kTable, {dealRow("U1", 100000.5), dealRow("D1", 200000)});
        ClientDataset ds(catalogue::dealTable(2026));
        ds.open(*db->conn, QStringLiteral("select * from qor2026"));
        // Installs the history writer on this dataset. Its rows are written during applyUpdates.
        // The local keeps it alive to the end of the test.
        const auto writer = dealHistory(ds);

        QVERIFY(seek(ds, QStringLiteral("U1")));
        // Keys are taken before the changes. The check at 534 shows that KLIC holds the changed
        // row's key.
        const qlonglong updated = ds.key().toLongLong();
        ds.edit();
        ds.setText(QStringLiteral("PRODCENACE"), QStringLiteral("123456,7"));
        ds.setValue(QStringLiteral("ODBERATEL"), QStringLiteral("O'Brien Auto s.r.o."));
        ds.setValue(QStringLiteral("DATUM"), QDateTime(QDate(2026, 12, 31), QTime(23, 59, 58)));
        // POMOC1 and DATUM1 are changed here, yet the expected history has no row for them.
        ds.setValue(QStringLiteral("POMOC1"), QStringLiteral("Eva Adminová"));
        ds.setValue(QStringLiteral("DATUM1"), QDate(2026, 3, 4));
        ds.post();
        QVERIFY(seek(ds, QStringLiteral("D1")));
        const qlonglong deleted = ds.key().toLongLong();
        ds.deleteRecord();
        ds.insert();
        ds.setValue(QStringLiteral("CISFAKADP"), QStringLiteral("N1"));
        ds.setValue(QStringLiteral("PRODCENACE"), 5.0);
        ds.post();
        // A one-second margin on either side of the write-back. Every CAS must fall in this
        // window.
        const QDateTime from = QDateTime::currentDateTime().addMSecs(-1000);
        const ApplyResult r = ds.applyUpdates(0);
        const QDateTime to = QDateTime::currentDateTime().addMSecs(1000);
        QVERIFY2(r.ok(), qPrintable(r.lastError));
        QVERIFY(seek(ds, QStringLiteral("N1")));
        const qlonglong inserted = ds.key().toLongLong();

        const QString who = QStringLiteral("|EVA|Eva Adminová");
        // Old and new values are stored as text in the dataset's own forms: "3.2.2026 0:00:00" has
        // the hour without a leading zero, and the price uses a decimal comma. ODBERATEL's old
        // value is empty because dealRow never sets it. A delete keeps the label and number as the
        // old value; an insert keeps them as the new one.
        QCOMPARE(historyRows(*db), (QStringList{
                                       "U|DATUM|3.2.2026 0:00:00|31.12.2026 23:59:58" + who,
                                       "U|ODBERATEL||O'Brien Auto s.r.o." + who,
                                       "U|PRODCENACE|100000,5|123456,7" + who,
                                       "D||Č. faktury ADP: D1|" + who,
                                       "I|||Č. faktury ADP: N1" + who,
                                   }));
        // min(KLIC) per kind of change. For U it also covers the later rows of the same key, which
        // have the same KLIC.
        for (const auto &[kind, key] : {std::pair{"U", updated}, std::pair{"D", deleted}, std::pair{"I", inserted}})
            QCOMPARE(db->scalar(QStringLiteral("select min(KLIC) from historie where DRUH = '%1' and TABULKA = 'qor2026'")
                                    .arg(QLatin1String(kind))).toLongLong(), key);
        // The server's clock at the change.
        auto c = db->connect(QStringLiteral("times"));
        QSqlQuery q(c->db());
        QVERIFY(q.exec(QStringLiteral("select CAS from historie")));
        while (q.next()) {
            const QDateTime at = history::timeOf(q.value(0));
            QVERIFY2(at >= from && at <= to, qPrintable(at.toString(Qt::ISODate)));
        }

        // A change the server refuses (the row changed meanwhile) leaves none.
        ClientDataset stale(catalogue::dealTable(2026));
        // Opened now, before ds writes SLEVA = 1.0, so stale's originals for U1 are out of date
        // once ds has written.
        stale.open(*db->conn, QStringLiteral("select * from qor2026"));
        const auto staleWriter = dealHistory(stale);
        QVERIFY(seek(ds, QStringLiteral("U1")));
        ds.edit();
        ds.setValue(QStringLiteral("SLEVA"), 1.0);
        ds.post();
        QVERIFY(ds.applyUpdates(0).ok());
        // 5 earlier rows plus one for SLEVA.
        QCOMPARE(historyRows(*db).size(), 6);
        QVERIFY(seek(stale, QStringLiteral("U1")));
        stale.edit();
        stale.setValue(QStringLiteral("SLEVA"), 2.0);
        stale.post();
        const ApplyResult refused = stale.applyUpdates(0);
        QCOMPARE(refused.refused, 1);
        QCOMPARE(historyRows(*db).size(), 6);
        // The last row is still ds's change. The old value "0,3" is dealRow's 0.1 + 0.2 in the
        // history's form.
        QCOMPARE(historyRows(*db).last(), "U|SLEVA|0,3|1" + who);

        // Saved without a change: nothing to record.
        QVERIFY(seek(ds, QStringLiteral("U1")));
        // Edit and post with nothing changed: the write-back succeeds and adds no row.
        ds.edit();
        ds.post();
        QVERIFY(ds.applyUpdates(0).ok());
        QCOMPARE(historyRows(*db).size(), 6);

        // Insert only, whoever asks.
        for (const char *sql : {"update historie set NOVA = 'x'", "delete from historie"}) {
            // Runs on the "times" connection, not through any dataset. The server refuses both
            // statements with its own message, and the count stays 6.
            QSqlQuery w(c->db());
            QVERIFY2(!w.exec(QLatin1String(sql)), sql);
            QVERIFY2(w.lastError().text().contains(QStringLiteral("Historie změn se nemění ani nemaže")), qPrintable(w.lastError().text()));
        }
        QCOMPARE(historyRows(*db).size(), 6);
    }

    // A history row the server refuses takes its change with it: the change stays pending.
    void historyFailureKeepsTheChange_data() { addDialects(); }
    void historyFailureKeepsTheChange()
    {
        QFETCH(int, dialect);
        auto db = makeDb(dialect, "histfail");
        if (!db)
            QSKIP("no PostgreSQL cluster for this run");
        db->insert(kTable, {dealRow("U1", 100)});
        ClientDataset ds(catalogue::dealTable(2026));
        ds.open(*db->conn, QStringLiteral("select * from qor2026"));
        const auto writer = dealHistory(ds);
        {
            // The table is renamed so the history insert fails. The scope ends this query before
            // the dataset writes.
            QSqlQuery q(db->conn->db());
            QVERIFY2(q.exec(QStringLiteral("ALTER TABLE historie RENAME TO historie_pryc")), qPrintable(q.lastError().text()));
        }
        QVERIFY(seek(ds, QStringLiteral("U1")));
        ds.edit();
        ds.setValue(QStringLiteral("PRODCENACE"), 200.0);
        ds.post();
        int asked = 0;
        const HookConnection answer = ds.onReconcileError.connect([&](const ReconcileInfo &) {
            ++asked;
            return ReconcileAction::KeepPending;
        });
        // The failed history row makes the change a refusal, with one question. The deal itself
        // stays at 100 on the server, so the change and its history row stand or fall together.
        const ApplyResult r = ds.applyUpdates(ClientDataset::kNoLimit);
        QCOMPARE(r.refused, 1);
        QCOMPARE(asked, 1);
        QCOMPARE(ds.changeCount(), 1);
        QCOMPARE(db->scalar(QStringLiteral("select PRODCENACE from qor2026")).toDouble(), 100.0);
    }

    // The connection breaks at COMMIT: the change may or may not be on the server.
    // Whichever it is, it ends there once, without a question. Broken at BEGIN,
    // the change never left: it is sent again once the server answers.
    void commitAnswerLost_data()
    {
        // 3 changes × 3 cut points × 2 ways back make 18 rows. The cut is stored as an int and
        // cast back at 670.
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("cut");
        QTest::addColumn<bool>("backAtOnce");
        using Cut = qor::test::FaultProxy::Cut;
        for (const char *change : {"insert", "update", "delete"})
            for (const auto &[cutName, cut] : {std::pair{"answer lost", Cut::AfterCommit}, std::pair{"commit lost", Cut::BeforeCommit},
                                               std::pair{"begin lost", Cut::BeforeBegin}})
                for (bool back : {true, false})
                    QTest::addRow("%s, %s, %s", change, cutName, back ? "server back at once" : "server back later")
                        << QString::fromLatin1(change) << int(cut) << back;
    }
    void commitAnswerLost()
    {
        QFETCH(QString, change);
        QFETCH(int, cut);
        QFETCH(bool, backAtOnce);
        // QOR_TEST_PGPORT is the port the proxy forwards to.
        if (!TestDb::postgresAvailable() || qEnvironmentVariableIsEmpty("QOR_TEST_PGPORT"))
            QSKIP("no PostgreSQL cluster on a TCP port for this run");
        auto db = TestDb::create(Dialect::PostgreSQL, QStringLiteral("cut"));
        db->insert(kTable, {dealRow("K1", 1000), dealRow("K2", 2000)});
        // The dataset talks to the server through the proxy. db->conn and historyRows connect
        // directly, so their checks see the server whatever the proxy cuts.
        qor::test::FaultProxy proxy(qEnvironmentVariable("QOR_TEST_PGPORT").toUShort());
        ServerConfig viaProxy = db->config;
        viaProxy.host = QStringLiteral("127.0.0.1:%1").arg(proxy.port());
        Connection conn(QStringLiteral("viaProxy"));
        QVERIFY2(conn.open(viaProxy, {}), qPrintable(conn.lastError()));
        ClientDataset ds(catalogue::dealTable(2026));
        ds.open(conn, QStringLiteral("select * from qor2026"));
        const auto writer = dealHistory(ds);

        // adp names the row each change touches: N1 for the insert, K1 for the update, K2 for the
        // delete. Later checks count that row.
        QString adp = QStringLiteral("N1");
        if (change == QLatin1String("insert")) {
            ds.insert();
            ds.setValue(QStringLiteral("CISFAKADP"), adp);
            ds.setValue(QStringLiteral("DATUM"), QDateTime(QDate(2026, 5, 6), QTime(7, 8, 9, 123)));
            ds.setValue(QStringLiteral("PRODCENACE"), 3000.0);
            ds.post();
        } else {
            adp = change == QLatin1String("update") ? QStringLiteral("K1") : QStringLiteral("K2");
            QVERIFY(seek(ds, adp));
            if (change == QLatin1String("update")) {
                ds.edit();
                ds.setValue(QStringLiteral("PRODCENACE"), 1500.0);
                ds.post();
            } else {
                ds.deleteRecord();
            }
        }
        int asked = 0;
        const HookConnection answer = ds.onReconcileError.connect([&](const ReconcileInfo &) {
            ++asked;
            return ReconcileAction::KeepPending;
        });
        // Arms one cut at the chosen point of the next exchange. backAtOnce decides whether the
        // proxy takes connections right after the cut.
        proxy.cutAtNext(qor::test::FaultProxy::Cut(cut));
        proxy.setAccepting(backAtOnce);
        ApplyResult r = ds.applyUpdates(ClientDataset::kNoLimit);
        QVERIFY(proxy.cutDone());
        if (!backAtOnce) {
            QVERIFY(r.connectionLost);
            QCOMPARE(ds.changeCount(), 1);
            // The history went with the change: there when the server committed it, else not.
            QCOMPARE(historyRows(*db).size(), cut == int(qor::test::FaultProxy::Cut::AfterCommit) ? 1 : 0);
            // Without a server at once, the first write-back ends with connectionLost and the
            // change still pending. Then the proxy is opened again.
            proxy.setAccepting(true);
            // The deal form reads the list again after its write-back: the new deal is listed once.
            ds.refresh();
            int listed = 0;
            for (ds.first(); !ds.eof(); ds.next())
                listed += ds.text(QStringLiteral("CISFAKADP")) == adp;
            // A pending delete keeps the row out of the list even when the delete never reached
            // the server.
            QCOMPARE(listed, change == QLatin1String("delete") ? 0 : 1);
            // The second write-back has to settle the change without a question and without
            // sending a committed change twice.
            r = ds.applyUpdates(ClientDataset::kNoLimit);
        }
        QVERIFY2(r.ok(), qPrintable(r.lastError));
        QCOMPARE(asked, 0);
        QCOMPARE(ds.changeCount(), 0);
        // Recorded exactly once, however the change was settled.
        const QString who = QStringLiteral("|EVA|Eva Adminová");
        // A single history row is expected for every cut, backAtOnce or not.
        const QString recorded = change == QLatin1String("insert")   ? "I|||Č. faktury ADP: N1" + who
                                 : change == QLatin1String("update") ? "U|PRODCENACE|1000|1500" + who
                                                                     : "D||Č. faktury ADP: K2|" + who;
        QCOMPARE(historyRows(*db), QStringList{recorded});

        // Leading space included, so it can follow "select count(*)" and the other select lists
        // directly.
        const QString where = QStringLiteral(" from qor2026 where CISFAKADP = '%1'").arg(adp);
        if (change == QLatin1String("delete")) {
            QCOMPARE(db->scalar(QStringLiteral("select count(*)") + where).toInt(), 0);
            return;
        }
        QCOMPARE(db->scalar(QStringLiteral("select count(*)") + where).toInt(), 1);
        QCOMPARE(db->scalar(QStringLiteral("select PRODCENACE") + where).toDouble(), change == QLatin1String("insert") ? 3000.0 : 1500.0);
        // The client holds the row as the server has it: the next change of it goes through.
        QVERIFY(seek(ds, adp));
        // The cached key matches the server's Id, so the next update targets the committed row.
        QCOMPARE(ds.key().toLongLong(), db->scalar(QStringLiteral("select Id") + where).toLongLong());
        ds.edit();
        ds.setValue(QStringLiteral("SLEVA"), 7.0);
        ds.post();
        r = ds.applyUpdates(ClientDataset::kNoLimit);
        QVERIFY2(r.ok(), qPrintable(r.lastError));
        QCOMPARE(db->scalar(QStringLiteral("select SLEVA") + where).toDouble(), 7.0);
    }

    // A locked SQLite file: one wait and one question per write-back, however many changes.
    void busyDatabase_data()
    {
        // Whether the reconcile handler answers Retry or gives up with KeepPending.
        QTest::addColumn<bool>("retry");
        QTest::newRow("try again") << true;
        QTest::newRow("give up") << false;
    }
    void busyDatabase()
    {
        QFETCH(bool, retry);
        // SQLite only: the lock comes from an immediate transaction on a second connection to the
        // same file.
        auto db = TestDb::create(Dialect::SQLite, QStringLiteral("busy"));
        db->insert(kTable, {dealRow("B1", 1000), dealRow("B2", 2000)});
        ClientDataset ds(catalogue::dealTable(2026));
        ds.open(*db->conn, QStringLiteral("select * from qor2026"));
        for (const char *adp : {"B1", "B2"}) {
            QVERIFY(seek(ds, QLatin1String(adp)));
            ds.edit();
            ds.setValue(QStringLiteral("PRODCENACE"), 5000.0);
            ds.post();
        }
        auto holder = db->connect(QStringLiteral("holder"));
        QSqlQuery lock(holder->db());
        // BEGIN IMMEDIATE takes the write lock, so the dataset's write-back meets a busy database.
        QVERIFY(lock.exec(QStringLiteral("BEGIN IMMEDIATE")));
        QList<ReconcileInfo> asked;
        // On retry the handler first rolls back the holder, releasing the lock, so the Retry that
        // follows can succeed.
        const HookConnection answer = ds.onReconcileError.connect([&](const ReconcileInfo &info) {
            asked << info;
            if (retry)
                QSqlQuery(holder->db()).exec(QStringLiteral("ROLLBACK"));
            return retry ? ReconcileAction::Retry : ReconcileAction::KeepPending;
        });
        const ApplyResult r = ds.applyUpdates(ClientDataset::kNoLimit);
        // One question for two pending changes, with reason Busy and a non-empty message.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().reason, ReconcileReason::Busy);
        QVERIFY(!asked.first().message.isEmpty());
        if (retry) {
            QVERIFY2(r.ok(), qPrintable(r.lastError));
            QCOMPARE(db->scalar(QStringLiteral("select count(*) from qor2026 where PRODCENACE = 5000")).toInt(), 2);
        } else {
            // Giving up stops the write-back with both changes pending. After the lock is
            // released, a new write-back sends them.
            QVERIFY(r.stopped);
            QCOMPARE(ds.changeCount(), 2);
            QVERIFY(QSqlQuery(holder->db()).exec(QStringLiteral("ROLLBACK")));
            QVERIFY(ds.applyUpdates(ClientDataset::kNoLimit).ok());
        }
        QCOMPARE(ds.changeCount(), 0);
    }

    // After the server is back, opening and re-reading reconnect; while it is
    // away they say why.
    void readsReconnect_data()
    {
        // reopen reads by calling open again; otherwise refresh is used.
        QTest::addColumn<bool>("reopen");
        QTest::newRow("open (year switch)") << true;
        QTest::newRow("refresh") << false;
    }
    void readsReconnect()
    {
        QFETCH(bool, reopen);
        if (!TestDb::postgresAvailable() || qEnvironmentVariableIsEmpty("QOR_TEST_PGCTL"))
            QSKIP("no PostgreSQL cluster under the test's control");
        auto db = TestDb::create(Dialect::PostgreSQL, QStringLiteral("rd"));
        db->insert(kTable, {dealRow("R1", 1000)});
        ClientDataset ds(catalogue::dealTable(2026));
        ds.open(*db->conn, QStringLiteral("select * from qor2026"));
        // R2 arrives after the first read, so a successful re-read shows 2 rows.
        db->insert(kTable, {dealRow("R2", 2000)});
        auto read = [&] {
            if (reopen)
                ds.open(*db->conn, QStringLiteral("select * from qor2026"));
            else
                ds.refresh();
        };

        // While the server is stopped, the read is expected to throw DatasetError. Its message is
        // kept in away.
        QVERIFY(TestDb::pgControl(QStringLiteral("stop")));
        QString away;
        try {
            read();
        } catch (const DatasetError &e) {
            away = e.message();
        }
        // Restarted before the checks, so a failed check cannot leave the server down.
        QVERIFY(TestDb::pgControl(QStringLiteral("start")));
        // Why, in the server's words.
        QVERIFY(!db->conn->lastError().trimmed().isEmpty());
        // An empty away, meaning nothing was thrown, fails here too, because it cannot contain the
        // non-empty server error.
        QVERIFY2(away.contains(db->conn->lastError().trimmed()), qPrintable(away));

        // The same read now has to reconnect by itself and not throw.
        try {
            read();
        } catch (const DatasetError &e) {
            QFAIL(qPrintable(QStringLiteral("read after the server came back: ") + e.message()));
        }
        QCOMPARE(ds.recordCount(), 2);
    }
};

// Q_OBJECT sits in a .cpp file, so the moc output is included at the end. QTEST_GUILESS_MAIN
// supplies main() without a GUI application.
QTEST_GUILESS_MAIN(TestWriteBack)
#include "tst_writeback.moc"
