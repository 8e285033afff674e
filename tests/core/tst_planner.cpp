// The office planner's records headless: the addresses its labels open, how its
// numbers read, the search's first and later presses, the walk over the listed
// records, a deletion sent at once, the completeness check of the record form
// and the sending of changes when two users change the same record.

#include "app/session.h"
#include "deals/dealform.h"
#include "deals/search.h"
#include "planner/planner.h"
#include "platform/scripted.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QUrl>

using namespace qor;
using qor::test::TestDb;

namespace {

QVariantMap record(const char *vin, const char *holder, const char *recipient, QVariantMap more = {})
{
    more.insert(QStringLiteral("VIN"), QLatin1String(vin));
    more.insert(QStringLiteral("Zakaznik"), QString::fromUtf8(holder));
    more.insert(QStringLiteral("Klient"), QString::fromUtf8(recipient));
    return more;
}

// A program folder with one user and a few planner records, a started session and the planner.
struct World {
    std::unique_ptr<TestDb> db;
    ScriptedMessages messages;
    ScriptedClock clock;
    ScriptedCursor cursor;
    std::unique_ptr<Session> session;
    std::unique_ptr<Planner> planner;

    explicit World(Dialect dialect = Dialect::SQLite)
    {
        db = TestDb::create(dialect, QStringLiteral("planner"));
        db->insert(QStringLiteral("pass"), {{{"JMENOAPRIJ", "Eva Adminová"}, {"LOGIN", "EVA"}, {"PASS", "x"},
                                             {"ADM", true}, {"USR", false}, {"ADM1", false}}});
        db->insert(QStringLiteral("eoffice"),
                   {record("TMBAAA111", "Autoservis Jih", "Jan Malý", {{"Datum", QDateTime(QDate(2026, 3, 2), QTime())}}),
                    record("TMBABC222", "Bednář s.r.o.", "Petr Veselý", {{"Tel", 777123456.0}}),
                    record("WVWXABCY3", "Autoservis Jih", "Eva Nová", {{"Model", "Golf"}}),
                    record("TMBZZZ444", "Dvořák", "Jan Malý")});
        QFile dat(QDir(db->dir.path()).filePath(QStringLiteral("server.dat")));
        dat.open(QIODevice::WriteOnly);
        dat.write(QStringLiteral("[MSSQL]\nQOR_hostname_Text=%1\nQOR_DataBase_Text=%2\nQOR_Driver_Text=%3\n")
                      .arg(db->config.host, db->config.database, ServerConfig::driverText(dialect))
                      .toUtf8());
        dat.close();
        clock.current = QDateTime(QDate(2026, 12, 13), QTime(10, 30));
        db->actAs(QStringLiteral("EVA"));
        session = std::make_unique<Session>(messages, clock);
        QVERIFY(session->start(db->dir.path()) == Session::Start::Ok);
        QVERIFY(session->login(QStringLiteral("EVA"), QStringLiteral("x")) == Session::Login::Success);
        planner = std::make_unique<Planner>(*session, messages, &cursor);
        planner->install();
    }
    ClientDataset &records() { return planner->records(); }
    QString currentVin() { return records().text(office::VIN); }
    bool seek(const QString &vin)
    {
        for (records().first(); !records().eof(); records().next())
            if (currentVin() == vin)
                return true;
        return false;
    }
};

} // namespace

class TestPlanner : public QObject {
    Q_OBJECT
private slots:
    // Whatever is typed, the label opens one URL of its own scheme: nothing typed
    // adds a query, a fragment or a second command, and the address reads back whole.
    void addressUrls_data()
    {
        QTest::addColumn<bool>("web");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("url");
        QTest::newRow("plain mail") << false << "jan.maly@firma.cz" << "mailto:jan.maly@firma.cz";
        QTest::newRow("mail with blanks around") << false << "  jan.maly@firma.cz " << "mailto:jan.maly@firma.cz";
        QTest::newRow("mail with spaces and háčky") << false << "jan malý@firma.cz" << "mailto:jan%20mal%C3%BD@firma.cz";
        QTest::newRow("mail that adds a header") << false << "a@b.cz?attach=/etc/passwd&body=x"
                                                 << "mailto:a@b.cz%3Fattach=/etc/passwd&body=x";
        QTest::newRow("mail with quotes and a command") << false << "x\"; rm -rf ~ & y@b.cz"
                                                        << "mailto:x%22;%20rm%20-rf%20~%20&%20y@b.cz";
        QTest::newRow("mail with its scheme typed") << false << "MAILTO:a@b.cz" << "mailto:a@b.cz";
        QTest::newRow("mail with a fragment") << false << "a@b.cz#x" << "mailto:a@b.cz%23x";
        QTest::newRow("no mail") << false << "   " << "";
        QTest::newRow("plain web") << true << "www.firma.cz" << "http://www.firma.cz";
        QTest::newRow("web with its scheme typed") << true << "https://www.firma.cz/a" << "https://www.firma.cz/a";
        QTest::newRow("web with a space and háčky") << true << "www.firma.cz/o nás" << "http://www.firma.cz/o%20n%C3%A1s";
        QTest::newRow("web with a Czech host") << true << "www.škoda.cz" << "http://www.xn--koda-f6a.cz";
        QTest::newRow("web with quotes, & and ;") << true << "firma.cz/?a=1&b=\"2\";c" << "http://firma.cz/?a=1&b=%222%22;c";
        QTest::newRow("web with a command") << true << "firma.cz\"; xterm" << "";
        QTest::newRow("no web") << true << "" << "";
    }
    void addressUrls()
    {
        QFETCH(bool, web);
        QFETCH(QString, typed);
        QFETCH(QString, url);
        const QString made = web ? webUrl(typed) : mailUrl(typed);
        QCOMPARE(made, url);
        if (made.isEmpty())
            return;
        const QUrl back(made, QUrl::StrictMode);
        QVERIFY(back.isValid());
        QVERIFY(!made.contains(QLatin1Char(' ')) && !made.contains(QLatin1Char('"')));
        if (!web) {
            QVERIFY(!back.hasQuery() && !back.hasFragment());
            QCOMPARE(back.path(QUrl::FullyDecoded), typed.trimmed().remove(QStringLiteral("MAILTO:")));
        }
    }

    void numbersReadAsDigits_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("phone") << QVariant(420777123456.0) << "420777123456";
        QTest::newRow("postcode") << QVariant(37001.0) << "37001";
        QTest::newRow("sixteen digits") << QVariant(1234567890123456.0) << "1234567890123456";
        QTest::newRow("zero") << QVariant(0.0) << "0";
        QTest::newRow("a fraction stays one") << QVariant(12.5) << "12,5";
        QTest::newRow("empty") << QVariant() << "";
    }
    void numbersReadAsDigits()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, shown);
        QCOMPARE(officeNumberText(value), shown);
    }

    // The first press searches from the first record, every later one after the
    // current; a press that finds nothing says so and stays.
    void searchFirstAndAgain()
    {
        World w;
        QVERIFY(w.seek(QStringLiteral("TMBZZZ444")));
        // The list is in holder order: Autoservis Jih twice, Bednář, Dvořák.
        QVERIFY(w.planner->HledejZ(QStringLiteral("abc")));
        QCOMPARE(w.currentVin(), QStringLiteral("WVWXABCY3"));
        QVERIFY(w.planner->HledejznovaZ(QStringLiteral("abc")));
        QCOMPARE(w.currentVin(), QStringLiteral("TMBABC222"));
        QVERIFY(w.messages.shown.isEmpty());
        QVERIFY(!w.planner->HledejznovaZ(QStringLiteral("abc")));
        QCOMPARE(w.messages.texts(), QStringList{texts::kNotFound});
        QCOMPARE(w.currentVin(), QStringLiteral("TMBABC222"));
        // A first search again finds the first record itself; other fields count too.
        QVERIFY(w.planner->HledejZ(QStringLiteral("autoservis")));
        QCOMPARE(w.records().recNo(), 0);
        QVERIFY(w.planner->HledejZ(QStringLiteral("777123")));
        QCOMPARE(w.currentVin(), QStringLiteral("TMBABC222"));
        // A record the holder list hides is not found.
        w.planner->filter().holder = QStringLiteral("Autoservis Jih");
        w.planner->holderPicked();
        QVERIFY(!w.planner->HledejZ(QStringLiteral("777123")));
    }

    // The walk the reminder check makes: only what the pick lists let through,
    // and the current record comes back.
    void walkOverTheListedRecords()
    {
        World w;
        w.planner->filter().recipient = QStringLiteral("Jan Malý");
        w.planner->recipientPicked();
        w.records().last();
        const QString before = w.currentVin();
        QStringList seen;
        w.planner->forEachListed([&] { seen << w.currentVin(); });
        QCOMPARE(seen.size(), 2);
        QVERIFY(seen.contains(QStringLiteral("TMBAAA111")) && seen.contains(QStringLiteral("TMBZZZ444")));
        QCOMPARE(w.currentVin(), before);
        QVERIFY(!w.records().controlsDisabled());
    }

    // Every field of the list is there once, so that a filter on any of them sees its values.
    void filterOnTheVehicleFields()
    {
        World w;
        for (const char *expr : {"vin = 'WVWXABCY3'", "Model = 'Golf'", "zakaznik = 'Bednář s.r.o.'"}) {
            w.records().setFilter(QString::fromUtf8(expr));
            w.records().setFiltered(true);
            QVERIFY2(w.records().recordCount() == 1, expr);
        }
        QStringList names;
        for (int f = 0; f < w.records().fieldCount(); ++f)
            names << w.records().fieldDef(f).nameStr();
        QCOMPARE(names.removeDuplicates(), 0);
    }

    // "Odstranit záznam": asked first; Cancel keeps the record, OK deletes it and
    // sends the deletion at once, the count following. The last record leaves an empty list.
    void deleteIsSentAtOnce()
    {
        World w;
        QStringList counts;
        w.planner->statusChanged = [&] { counts << w.planner->countText(); };
        QVERIFY(w.seek(QStringLiteral("TMBABC222")));
        w.messages.answers = {Answer::Cancel};
        QVERIFY(!w.planner->deleteRecord());
        QCOMPARE(w.messages.texts(), QStringList{plannertexts::kDeleteQuestion});
        QCOMPARE(w.records().recordCount(), 4);
        auto onServer = [&] { return w.db->scalar(QStringLiteral("select count(*) from eoffice")).toInt(); };
        const char *vins[] = {"TMBABC222", "TMBAAA111", "WVWXABCY3", "TMBZZZ444"};
        for (int k = 0; k < 4; ++k) {
            QVERIFY(w.seek(QLatin1String(vins[k])));
            counts.clear();
            w.messages.answers = {Answer::Ok};
            QVERIFY(w.planner->deleteRecord());
            QCOMPARE(w.records().changeCount(), 0);
            QCOMPARE(onServer(), 3 - k);
            QCOMPARE(w.db->scalar(QStringLiteral("select count(*) from eoffice where VIN = '%1'").arg(QLatin1String(vins[k]))).toInt(), 0);
            QVERIFY(!counts.isEmpty());
            QCOMPARE(counts.last(), plannertexts::kCountPrefix + QString::number(3 - k));
        }
        w.messages.answers = {Answer::Ok};
        QVERIFY(!w.planner->deleteRecord());   // nothing left to delete, nothing asked
        QCOMPARE(w.messages.texts().size(), 5);
    }

    // A deletion the server refuses (another user changed the record meanwhile):
    // the question, and the deletion stays pending; the other user's record stays.
    void refusedDeleteStaysPending()
    {
        World w;
        auto other = w.db->connect(QStringLiteral("other"));
        ClientDataset theirs(catalogue::datasetTable(Dataset::Office));
        theirs.open(*other);
        for (theirs.first(); theirs.text(office::VIN) != QLatin1String("TMBZZZ444"); theirs.next()) {}
        theirs.edit();
        theirs.setText(office::Model, QStringLiteral("Jejich"));
        theirs.post();
        QVERIFY(theirs.applyUpdates(0).ok());
        QVERIFY(w.seek(QStringLiteral("TMBZZZ444")));
        w.messages.answers = {Answer::Ok, Answer::Yes};
        QVERIFY(w.planner->deleteRecord());
        QCOMPARE(w.messages.texts(), (QStringList{plannertexts::kDeleteQuestion, plannertexts::kReconcile}));
        QCOMPARE(w.records().changeCount(), 1);
        QCOMPARE(w.db->scalar(QStringLiteral("select Model from eoffice where VIN = 'TMBZZZ444'")).toString(), QStringLiteral("Jejich"));
    }

    // The completeness check when the form closes, in its order: both ways of
    // financing first, then the recipient, the holder and the VIN; a saved
    // record that fails it keeps the form open and stays saved.
    void completenessCheck_data()
    {
        QTest::addColumn<QStringList>("cleared");   // text fields emptied
        QTest::addColumn<bool>("leasing");
        QTest::addColumn<bool>("cash");
        QTest::addColumn<QString>("message");       // empty: the form closes
        QTest::newRow("complete, leasing") << QStringList() << true << false << QString();
        QTest::newRow("complete, no financing") << QStringList() << false << false << QString();
        QTest::newRow("both ways of financing") << QStringList{"VIN"} << true << true << plannertexts::kBothFinancing;
        QTest::newRow("no recipient") << QStringList{"Klient", "VIN"} << false << true << texts::missingField("Příjemce");
        QTest::newRow("no holder") << QStringList{"Zakaznik", "VIN"} << false << false << texts::missingField("Držitel");
        QTest::newRow("no VIN") << QStringList{"VIN"} << false << false << texts::missingField("VIN");
    }
    void completenessCheck()
    {
        QFETCH(QStringList, cleared);
        QFETCH(bool, leasing);
        QFETCH(bool, cash);
        QFETCH(QString, message);
        World w;
        OfficeEditor editor(*w.planner);
        QVERIFY(w.seek(QStringLiteral("TMBABC222")));
        for (const QString &f : cleared)
            editor.edited(f, QString());
        editor.setFlag(QStringLiteral("Financ_leasing"), leasing);
        editor.setFlag(QStringLiteral("Financ_hotov"), cash);
        QCOMPARE(editor.incomplete().value_or(QString()), message);
        w.messages.answers = {Answer::Yes};
        QCOMPARE(editor.closeQuery(), message.isEmpty());
        const QStringList asked{texts::kSaveChanges};
        QCOMPARE(w.messages.texts(), message.isEmpty() ? asked : asked + QStringList{message});
        QCOMPARE(w.records().state(), DatasetState::Browse);   // saved either way
        QCOMPARE(w.records().asBool(office::Financ_hotov), cash);
        editor.afterClose();
        QCOMPARE(w.db->scalar(QStringLiteral("select Financ_hotov from eoffice where Tel = 777123456")).toBool(), cash);
        // Nothing open any more: closing asks nothing and checks again.
        w.messages.shown.clear();
        QCOMPARE(editor.closeQuery(), message.isEmpty());
        QCOMPARE(w.messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    }

    // Another user changed a record since it was read: the change is not written
    // over theirs. Yes keeps it pending and sends the others; No stops the sending.
    void conflictBetweenTwoUsers_data()
    {
        QTest::addColumn<int>("dialect");
        QTest::addColumn<bool>("yes");
        QTest::newRow("sqlite, yes") << int(Dialect::SQLite) << true;
        QTest::newRow("sqlite, no") << int(Dialect::SQLite) << false;
        QTest::newRow("postgresql, yes") << int(Dialect::PostgreSQL) << true;
        QTest::newRow("postgresql, no") << int(Dialect::PostgreSQL) << false;
    }
    void conflictBetweenTwoUsers()
    {
        QFETCH(int, dialect);
        QFETCH(bool, yes);
        if (Dialect(dialect) == Dialect::PostgreSQL && !TestDb::postgresAvailable())
            QSKIP("no PostgreSQL cluster for this run");
        World w{Dialect(dialect)};
        auto other = w.db->connect(QStringLiteral("other"));
        ClientDataset theirs(catalogue::datasetTable(Dataset::Office));
        theirs.open(*other);
        for (theirs.first(); theirs.text(office::VIN) != QLatin1String("TMBAAA111"); theirs.next()) {}
        theirs.edit();
        theirs.setText(office::Model, QStringLiteral("Jejich"));
        theirs.post();
        QVERIFY(theirs.applyUpdates(0).ok());

        OfficeEditor editor(*w.planner);
        for (const char *vin : {"TMBAAA111", "TMBZZZ444"}) {
            QVERIFY(w.seek(QLatin1String(vin)));
            editor.edited(QStringLiteral("Model"), QStringLiteral("Moje"));
            QVERIFY(editor.UlozitData());
        }
        w.messages.answers = {yes ? Answer::Yes : Answer::No};
        const int busyBefore = w.cursor.busyCalls;
        editor.afterClose();
        QCOMPARE(w.messages.texts(), QStringList{plannertexts::kReconcile});
        auto serverModel = [&](const char *vin) {
            return w.db->scalar(QStringLiteral("select Model from eoffice where VIN = '%1'").arg(QLatin1String(vin))).toString();
        };
        QCOMPARE(serverModel("TMBAAA111"), QStringLiteral("Jejich"));
        QCOMPARE(serverModel("TMBZZZ444"), yes ? QStringLiteral("Moje") : QString());
        QCOMPARE(w.records().changeCount(), yes ? 1 : 2);
        // Re-read after sending, with the wait cursor; the local change is still shown.
        QVERIFY(w.cursor.busyCalls > busyBefore);
        QCOMPARE(w.cursor.depth, 0);
        QVERIFY(w.seek(QStringLiteral("TMBAAA111")));
        QCOMPARE(w.records().text(office::Model), QStringLiteral("Moje"));
    }
};

QTEST_GUILESS_MAIN(TestPlanner)
#include "tst_planner.moc"
