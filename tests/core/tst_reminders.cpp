// The reminders headless, with the scripted tray, clock and messages: the
// order of the slot checks, the alarm list, the holder and recipient filter,
// the timer's single check after a login and around every message box, the
// balloon rules, a check that fails half-way and the list's double click.

#include "app/session.h"
#include "planner/planner.h"
#include "planner/reminders.h"
#include "platform/scripted.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace qor;
using namespace qor::remindertexts;
using qor::test::TestDb;

namespace {

const QDate kToday(2026, 12, 13);

QVariantMap record(const char *vin, const char *holder, const char *recipient, QVariantMap more = {})
{
    more.insert(QStringLiteral("VIN"), QLatin1String(vin));
    more.insert(QStringLiteral("Zakaznik"), QString::fromUtf8(holder));
    more.insert(QStringLiteral("Klient"), QString::fromUtf8(recipient));
    return more;
}

QDateTime on(const QDate &d, QTime t = QTime(0, 0)) { return QDateTime(d, t); }

const QString kLong = QStringLiteral("Přezutí pneumatik a kontrola brzd. ").repeated(9).left(300);

// In holder order: Autoservis Jih (slots 1 and 3 today, slot 2 yesterday), Bednář
// (slot 2 today, 300 characters), Dvořák (slot 1 tomorrow), Zelený (slot 1 today).
struct World {
    std::unique_ptr<TestDb> db;
    ScriptedMessages messages;
    ScriptedClock clock;
    ScriptedCursor cursor;
    ScriptedTray tray;
    std::unique_ptr<Session> session;
    std::unique_ptr<Planner> planner;
    std::unique_ptr<Reminders> reminders;

    World()
    {
        db = TestDb::create(Dialect::SQLite, QStringLiteral("reminders"));
        db->insert(QStringLiteral("pass"), {{{"JMENOAPRIJ", "Eva Adminová"}, {"LOGIN", "EVA"}, {"PASS", "x"},
                                             {"ADM", true}, {"USR", false}, {"ADM1", false}}});
        db->insert(QStringLiteral("eoffice"),
                   {record("TMBAAA111", "Autoservis Jih", "Jan Malý",
                           {{"Alarm", on(kToday, QTime(14, 30))}, {"AlarmTxt", "Servisní prohlídka"},
                            {"Alarm2", on(kToday.addDays(-1))}, {"AlarmTxt2", "Včera"},
                            {"Alarm3", on(kToday)}, {"AlarmTxt3", "STK"}}),
                    record("TMBABC222", "Bednář s.r.o.", "Petr Veselý", {{"Alarm2", on(kToday)}, {"AlarmTxt2", kLong}}),
                    record("WVWXABCY3", "Dvořák", "Eva Nová", {{"Alarm", on(kToday.addDays(1))}, {"AlarmTxt", "Zítra"}}),
                    record("TMBZZZ444", "Zelený", "Jan Malý", {{"Alarm", on(kToday)}, {"AlarmTxt", "Pojistka"}})});
        QFile dat(QDir(db->dir.path()).filePath(QStringLiteral("server.dat")));
        dat.open(QIODevice::WriteOnly);
        dat.write(QStringLiteral("[MSSQL]\nQOR_hostname_Text=%1\nQOR_DataBase_Text=%2\nQOR_Driver_Text=SQLite\n")
                      .arg(db->config.host, db->config.database)
                      .toUtf8());
        dat.close();
        clock.current = QDateTime(kToday, QTime(8, 0));
        session = std::make_unique<Session>(messages, clock);
        QVERIFY(session->start(db->dir.path()) == Session::Start::Ok);
        QVERIFY(session->login(QStringLiteral("EVA"), QStringLiteral("x")) == Session::Login::Success);
        planner = std::make_unique<Planner>(*session, messages, &cursor);
        planner->install();
        reminders = std::make_unique<Reminders>(*planner, messages, clock);
        reminders->install();
        reminders->setTray(&tray);
    }
    ClientDataset &records() { return planner->records(); }
    ClientDataset &list() { return reminders->list(); }
    QString currentVin() { return records().text(office::VIN); }
    bool seek(const QString &vin)
    {
        for (records().first(); !records().eof(); records().next())
            if (currentVin() == vin)
                return true;
        return false;
    }
    QStringList listed()
    {
        QStringList out;
        for (int r = 0; r < list().recordCount(); ++r)
            out << list().textAt(r, list().field(office::VIN)) + QLatin1Char('/')
                       + list().textAt(r, list().field(office::Klient)) + QLatin1Char('/')
                       + list().textAt(r, list().field(office::Zakaznik));
        return out;
    }
    QStringList balloonTexts()
    {
        QStringList out;
        for (const ScriptedTray::Balloon &b : tray.balloons)
            out << b.text;
        return out;
    }
};

QStringList balloonsFor(const QStringList &reminderTexts)
{
    QStringList out;
    for (const QString &t : reminderTexts)
        out << balloonTip(kAlarmTitle, alarmBalloonText(t), BalloonIcon::Information, 32).text;
    return out;
}

QStringList boxesFor(const QStringList &reminderTexts)
{
    QStringList out;
    for (const QString &t : reminderTexts)
        out << alarmMessageText(t);
    return out;
}

} // namespace

class TestReminders : public QObject {
    Q_OBJECT
private slots:
    // Slot 1 over every listed record, then slot 2, then slot 3: a record with
    // slots 1 and 3 due is listed and announced twice, slot 1 first. Only today counts,
    // whatever the time of day in the date.
    void slotsInOrder()
    {
        World w;
        QVERIFY(w.seek(QStringLiteral("WVWXABCY3")));
        w.reminders->checkOnDemand();
        const QStringList due = {QStringLiteral("Servisní prohlídka"), QStringLiteral("Pojistka"), kLong,
                                 QStringLiteral("STK")};
        QCOMPARE(w.listed(), (QStringList{"TMBAAA111/Jan Malý/Autoservis Jih", "TMBZZZ444/Jan Malý/Zelený",
                                          "TMBABC222/Petr Veselý/Bednář s.r.o.", "TMBAAA111/Jan Malý/Autoservis Jih"}));
        QCOMPARE(w.messages.texts(), boxesFor(due));
        QCOMPARE(w.tray.balloons.size(), 4);
        for (const ScriptedTray::Balloon &b : w.tray.balloons) {
            QCOMPARE(b.title, QStringLiteral("Qorvena - Alarm"));
            QCOMPARE(b.icon, BalloonIcon::Information);
            QCOMPARE(b.timeout, 32u);
        }
        QCOMPARE(w.tray.balloons[0].text, QStringLiteral("Na dnešní den je naplánován ALARM s textem \"Servisní prohlídka\"."));
        QCOMPARE(w.messages.shown[3].text, QStringLiteral("Na dnešní den je naplánován ALARM s textem \n\"STK\""));
        // The other columns of a listed row stay empty; each row's hint names its slot and text.
        QVERIFY(w.list().isNullAt(0, w.list().field(office::Alarm)));
        QVERIFY(w.list().isNullAt(0, w.list().field(office::AlarmTxt)));
        QCOMPARE(w.reminders->rowTip(0), QStringLiteral("1. alarm: Servisní prohlídka\n\n") + kListHint);
        QCOMPARE(w.reminders->rowTip(3), QStringLiteral("3. alarm: STK\n\n") + kListHint);
        QVERIFY(w.reminders->rowTip(2).startsWith(QStringLiteral("2. alarm: ") + kLong));
        // The walk ends where it started, with the views resumed; the list is never written back.
        QCOMPARE(w.currentVin(), QStringLiteral("WVWXABCY3"));
        QVERIFY(!w.records().controlsDisabled());
        QCOMPARE(w.list().applyUpdates(ClientDataset::kNoLimit).applied, 0);
        QCOMPARE(w.db->scalar(QStringLiteral("select count(*) from TempZ")).toInt(), 0);
        // "Kontrola alarmu" again: the list is emptied first, the same reminders come again.
        w.reminders->checkOnDemand();
        QCOMPARE(w.list().recordCount(), 4);
        QCOMPARE(w.messages.shown.size(), 8);
    }

    // A reminder on a record that the holder or recipient list hides is not found.
    void hiddenByTheFilter_data()
    {
        QTest::addColumn<bool>("holder");
        QTest::addColumn<QString>("pick");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("holder") << true << "Autoservis Jih" << QStringList{"Servisní prohlídka", "STK"};
        QTest::newRow("recipient") << false << "Petr Veselý" << QStringList{kLong};
    }
    void hiddenByTheFilter()
    {
        QFETCH(bool, holder);
        QFETCH(QString, pick);
        QFETCH(QStringList, found);
        World w;
        if (holder) {
            w.planner->filter().holder = pick;
            w.planner->holderPicked();
        } else {
            w.planner->filter().recipient = pick;
            w.planner->recipientPicked();
        }
        w.reminders->checkOnDemand();
        QCOMPARE(w.messages.texts(), boxesFor(found));
        QCOMPARE(w.balloonTexts(), balloonsFor(found));
    }

    // The balloon rules; the message box always shows the whole text.
    void balloonRules_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shownTitle");
        QTest::addColumn<QString>("shownText");
        const QString a255(255, QLatin1Char('a')), a256(256, QLatin1Char('a'));
        QTest::newRow("short") << "Alarm" << "text" << "Qorvena - Alarm" << "text";
        QTest::newRow("255 characters stay") << "Alarm" << a255 << "Qorvena - Alarm" << a255;
        QTest::newRow("256 characters are cut") << "Alarm" << a256 << "Qorvena - Alarm" << a256.left(250) + " ...";
        QTest::newRow("title of 63 with the prefix") << QString(53, QLatin1Char('t')) << "x"
                                                     << "Qorvena - " + QString(53, QLatin1Char('t')) << "x";
        QTest::newRow("longer title") << QString(60, QLatin1Char('t')) << "x"
                                      << "Qorvena - " + QString(53, QLatin1Char('t')) << "x";
        // A character outside the basic plane at the cut is dropped whole, not halved.
        const QString emoji = QString(249, QLatin1Char('a')) + QString::fromUtf8("\xF0\x9F\x9A\x97") + QString(10, QLatin1Char('b'));
        QTest::newRow("no half character") << "Alarm" << emoji << "Qorvena - Alarm" << QString(249, QLatin1Char('a')) + " ...";
    }
    void balloonRules()
    {
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, shownTitle);
        QFETCH(QString, shownText);
        ScriptedTray tray;
        Balloon(&tray, title, text, BalloonIcon::Warning, 7);
        QCOMPARE(tray.balloons.size(), 1);
        QCOMPARE(tray.balloons[0].title, shownTitle);
        QCOMPARE(tray.balloons[0].text, shownText);
        QCOMPARE(tray.balloons[0].icon, BalloonIcon::Warning);
        QCOMPARE(tray.balloons[0].timeout, 7u);
        // Where the tray shows no balloons nothing is shown.
        tray.supported = false;
        Balloon(&tray, title, text, BalloonIcon::Warning, 7);
        QCOMPARE(tray.balloons.size(), 1);
    }

    // A 300-character reminder: the balloon gets 250 characters and " ...", the message box the whole text;
    // without balloons the message box still comes.
    void longReminderText()
    {
        World w;
        w.planner->filter().holder = QStringLiteral("Bednář s.r.o.");
        w.planner->holderPicked();
        w.reminders->checkOnDemand();
        QCOMPARE(w.tray.balloons.size(), 1);
        const QString full = alarmBalloonText(kLong);
        QCOMPARE(w.tray.balloons[0].text, full.left(250) + QStringLiteral(" ..."));
        QCOMPARE(w.messages.texts(), QStringList{QStringLiteral("Na dnešní den je naplánován ALARM s textem \n\"") + kLong + "\""});
        QCOMPARE(kLong.size(), 300);

        w.tray.supported = false;
        w.reminders->checkOnDemand();
        QCOMPARE(w.tray.balloons.size(), 1);
        QCOMPARE(w.messages.shown.size(), 2);
        QCOMPARE(w.list().recordCount(), 1);
    }

    // The timer: started at a login with the switch ticked, one automatic check,
    // stopped while each message box is open and started again after it, stopped
    // at the end of the check. Later only "Kontrola alarmu" checks again.
    void singleAutomaticCheck()
    {
        World w;
        QTimer &timer = w.reminders->timer();
        QVERIFY(!timer.isActive());
        QCOMPARE(timer.interval(), 10000);
        w.reminders->loginAttempt(false);
        QVERIFY(!timer.isActive());
        w.reminders->loginAttempt(true);
        QVERIFY(timer.isActive());

        QList<bool> atBalloon, atBox;
        w.tray.whileShown = [&] { atBalloon << timer.isActive(); };
        w.messages.whileShown = [&](const QString &) { atBox << timer.isActive(); };
        w.reminders->timerTick();
        QCOMPARE(atBox, (QList<bool>{false, false, false, false}));
        // Slot 1 finds two records: running at the first balloon (from the login) and again after
        // the first box; the end of slot 1's check stopped it before slots 2 and 3.
        QCOMPARE(atBalloon, (QList<bool>{true, true, false, false}));
        QVERIFY(!timer.isActive());
        QCOMPARE(w.list().recordCount(), 4);

        // A reminder for today added later: no tick is coming; "Kontrola alarmu" finds it.
        QVERIFY(w.seek(QStringLiteral("WVWXABCY3")));
        w.records().edit();
        w.records().setValue(office::Alarm3, on(kToday));
        w.records().setValue(office::AlarmTxt3, QStringLiteral("Doplněno"));
        w.records().post();
        QVERIFY(!timer.isActive());
        w.reminders->checkOnDemand();
        QCOMPARE(w.list().recordCount(), 5);
        QCOMPARE(w.messages.texts().last(), alarmMessageText(QStringLiteral("Doplněno")));
        QVERIFY(!timer.isActive());

        // A login attempt with the switch cleared stops a running timer.
        w.reminders->loginAttempt(true);
        w.reminders->loginAttempt(false);
        QVERIFY(!timer.isActive());
    }

    // The automatic check adds to the list without emptying it; a check with nothing due stops the timer too.
    void automaticCheckKeepsTheList()
    {
        World w;
        w.reminders->checkOnDemand();
        QCOMPARE(w.list().recordCount(), 4);
        w.clock.current = QDateTime(kToday.addDays(1), QTime(8, 0));
        w.reminders->loginAttempt(true);
        w.reminders->timerTick();
        QCOMPARE(w.list().recordCount(), 5);   // Dvořák's slot 1, tomorrow
        w.clock.current = QDateTime(kToday.addDays(5), QTime(8, 0));
        w.reminders->loginAttempt(true);
        w.reminders->timerTick();
        QVERIFY(!w.reminders->timer().isActive());
        QCOMPARE(w.list().recordCount(), 5);
    }

    // A record being typed or changed cannot be walked: the tick leaves the timer
    // for a later one, which announces every reminder due once the record is
    // saved or dropped. With the form closed the tick announces at once.
    void tickWhileARecordIsOpen_data()
    {
        QTest::addColumn<QString>("open");   // what the record form holds; empty: the form is closed
        QTest::addColumn<bool>("saved");
        QTest::newRow("new record typed, saved") << "new" << true;
        QTest::newRow("new record typed, dropped") << "new" << false;
        QTest::newRow("record changed, saved") << "edited" << true;
        QTest::newRow("record changed, dropped") << "edited" << false;
        QTest::newRow("form closed") << "" << false;
    }
    void tickWhileARecordIsOpen()
    {
        QFETCH(QString, open);
        QFETCH(bool, saved);
        World w;
        OfficeEditor editor(*w.planner);
        w.reminders->loginAttempt(true);
        QStringList due{"Servisní prohlídka", "Pojistka", kLong, "STK"};
        if (open == QLatin1String("new")) {
            QVERIFY(w.planner->newRecord());
            for (const auto &[field, text] : {std::pair{"Klient", "Nový"}, {"Zakaznik", "Nový"}, {"VIN", "TMBNEW555"},
                                              {"Alarm", "13.12.2026"}, {"AlarmTxt", "Předání"}})
                editor.edited(QLatin1String(field), QString::fromUtf8(text));
        } else if (open == QLatin1String("edited")) {
            QVERIFY(w.seek(QStringLiteral("WVWXABCY3")));
            editor.edited(QStringLiteral("Alarm3"), QStringLiteral("13.12.2026"));
            editor.edited(QStringLiteral("AlarmTxt3"), QStringLiteral("Předání"));
        }
        if (!open.isEmpty()) {
            w.reminders->timerTick();
            QVERIFY(w.reminders->timer().isActive());
            QVERIFY(w.messages.shown.isEmpty());
            if (saved)
                QVERIFY(editor.UlozitData());
            else
                editor.NeulozitNic();
            QCOMPARE(w.records().state(), DatasetState::Browse);
            QVERIFY(w.reminders->timer().isActive());
        }
        w.reminders->timerTick();
        QVERIFY(!w.reminders->timer().isActive());
        if (saved)
            due << QStringLiteral("Předání");
        QStringList shown = w.messages.texts();
        shown.sort();
        QStringList expected = boxesFor(due);
        expected.sort();
        QCOMPARE(shown, expected);
    }

    // The alarm list is closed under the first message box: the check stops with
    // the error, the records are back on the remembered one with the views resumed,
    // the timer is stopped.
    void failingHalfWay()
    {
        World w;
        QVERIFY(w.seek(QStringLiteral("TMBABC222")));
        w.reminders->loginAttempt(true);
        w.messages.whileShown = [&](const QString &) { w.list().close(); };
        w.reminders->timerTick();
        QCOMPARE(w.messages.shown.size(), 2);
        QCOMPARE(w.messages.shown[0].text, alarmMessageText(QStringLiteral("Servisní prohlídka")));
        QCOMPARE(w.messages.shown[1].kind, MsgKind::Error);
        QVERIFY(w.messages.shown[1].text.contains(QStringLiteral("TableTempZ")));
        QCOMPARE(w.currentVin(), QStringLiteral("TMBABC222"));
        QVERIFY(!w.records().controlsDisabled());
        QCOMPARE(w.records().state(), DatasetState::Browse);
        QVERIFY(!w.reminders->timer().isActive());
    }

    // Double click in the list: the first listed record whose VIN contains the
    // row's; a vehicle deleted meanwhile or an empty VIN finds nothing and moves nothing.
    void openingAListedRecord()
    {
        World w;
        w.reminders->checkOnDemand();
        QVERIFY(w.seek(QStringLiteral("WVWXABCY3")));
        QVERIFY(w.reminders->findListed(2));
        QCOMPARE(w.currentVin(), QStringLiteral("TMBABC222"));
        QVERIFY(!w.records().controlsDisabled());

        QVERIFY(w.seek(QStringLiteral("TMBZZZ444")));
        w.messages.answers = {Answer::Ok};
        QVERIFY(w.planner->deleteRecord());
        QVERIFY(w.seek(QStringLiteral("TMBAAA111")));
        QVERIFY(!w.reminders->findListed(1));
        QCOMPARE(w.currentVin(), QStringLiteral("TMBAAA111"));
        QVERIFY(!w.records().controlsDisabled());
        QVERIFY(!w.reminders->findListed(7));

        // Lower case in the list, a longer VIN in the records.
        w.list().first();
        w.list().edit();
        w.list().setValue(office::VIN, QStringLiteral("abc2"));
        w.list().post();
        QVERIFY(w.reminders->findListed(0));
        QCOMPARE(w.currentVin(), QStringLiteral("TMBABC222"));
        w.list().first();
        w.list().edit();
        w.list().clear(office::VIN);
        w.list().post();
        QVERIFY(w.seek(QStringLiteral("WVWXABCY3")));
        QVERIFY(!w.reminders->findListed(0));
        QCOMPARE(w.currentVin(), QStringLiteral("WVWXABCY3"));
    }
};

QTEST_GUILESS_MAIN(TestReminders)
#include "tst_reminders.moc"
