// The reminders in the real main window, offscreen, with the scripted tray,
// clock and messages: "Kontrola alarmu" and the alarm list, the single automatic
// check after a login, the double click on a listed row, and the program's
// balloon hint style.

#include "app/password.h"
#include "gui/hintstyle.h"
#include "gui/mainwindow.h"
#include "gui/officeform.h"
#include "gui/officepage.h"
#include "planner/reminders.h"
#include "platform/scripted.h"
#include "appharness.h"
#include "testdb.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

using namespace qor;
using namespace qor::remindertexts;
using qor::test::TestDb;

namespace {

const QString kPassword = QStringLiteral("heslo");
const QDate kToday(2026, 12, 13);   // the harness's day

QVariantMap record(const char *vin, const char *holder, const char *recipient, QVariantMap more = {})
{
    more.insert(QStringLiteral("VIN"), QLatin1String(vin));
    more.insert(QStringLiteral("Zakaznik"), QString::fromUtf8(holder));
    more.insert(QStringLiteral("Klient"), QString::fromUtf8(recipient));
    return more;
}

const QString kLong = QStringLiteral("Zavolat zákazníkovi kvůli prodloužení pojištění vozidla. ").repeated(6).left(300);

struct Folder {
    std::unique_ptr<TestDb> db;
    QString dir() const { return db->dir.path(); }

    explicit Folder(bool remindersOn = false)
    {
        db = TestDb::create(Dialect::SQLite, QStringLiteral("alarms"));
        db->insert(QStringLiteral("pass"), {{{"JMENOAPRIJ", "Eva Adminová"}, {"LOGIN", "EKONOM"},
                                             {"PASS", password::hash(kPassword)}, {"ADM", true}, {"ADM1", false},
                                             {"USR", false}}});
        db->insert(QStringLiteral("nastaveni"), {{{"S", 500.0}, {"O", 300.0}, {"VW", 400.0}, {"VWU", 450.0}}});
        db->insert(QStringLiteral("eoffice"),
                   {record("TMBAAA111", "Autoservis Jih", "Jan Malý",
                           {{"Alarm", QDateTime(kToday, QTime())}, {"AlarmTxt", "Servisní prohlídka"},
                            {"Alarm3", QDateTime(kToday, QTime())}, {"AlarmTxt3", kLong}}),
                    record("TMBABC222", "Bednář s.r.o.", "Petr Veselý", {{"Alarm2", QDateTime(kToday, QTime())}, {"AlarmTxt2", "STK"}}),
                    record("WVWXABCY3", "Dvořák", "Eva Nová")});
        qor::test::writeSqliteServerDat(dir());
        if (remindersOn)
            qor::test::writeFile(dir(), QStringLiteral("qor.ini"), QStringLiteral("[IndexOff]\nbox_up_eoff1_Checked=True\n"));
    }
};

struct Harness : qor::test::AppHarness {
    explicit Harness(const QString &dir) : AppHarness(dir)
    {
        window->show();
        login(QStringLiteral("EKONOM"), kPassword);
        messages.shown.clear();
    }
    OfficePage *page() { return window->officePage(); }
    QTabWidget *pages() { return w<QTabWidget>("PageControlO"); }
    ClientDataset &records() { return session->ds(Session::Office); }
    QTableView *alarms() { return page()->alarmGrid(); }
    QString vinAt(int row) { return alarms()->model()->index(row, 1).data().toString(); }
    bool seek(const QString &vin)
    {
        for (records().first(); !records().eof(); records().next())
            if (records().text(office::VIN) == vin)
                return true;
        return false;
    }
    // What a hint event at a point of a widget shows.
    QString hintAt(QWidget *widget, QPoint pos);
};

void doubleClick(QTableView *grid, int row)
{
    const QPoint at = grid->visualRect(grid->model()->index(row, 0)).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
}

QWidget *tipLabel()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("QTipLabel") && w->isVisible())
            return w;
    return nullptr;
}

// A new balloon each time, not the last one reused.
QString Harness::hintAt(QWidget *widget, QPoint pos)
{
    QToolTip::hideText();
    if (!QTest::qWaitFor([] { return !tipLabel(); }))
        return {};
    QHelpEvent e(QEvent::ToolTip, pos, widget->mapToGlobal(pos));
    QApplication::sendEvent(widget, &e);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

} // namespace

class TestAlarms : public QObject {
    Q_OBJECT
    QString startDir;

private slots:
    void initTestCase()
    {
        startDir = QDir::currentPath();
        applyHintStyle(*qApp);
    }
    void cleanup() { QDir::setCurrent(startDir); }

    // "Kontrola alarmu" lists and announces every reminder of today in slot order;
    // list and caption show from the first row on, titled and hinted.
    void checkOnDemand()
    {
        Folder f;
        Harness h(f.dir());
        h.pages()->setCurrentIndex(1);
        QVERIFY(!h.alarms()->isVisibleTo(h.window.get()));
        QVERIFY(!h.page()->alarmCaption()->isVisibleTo(h.window.get()));
        auto *item = h.w<QToolButton>("RzGroup2Items7");
        QVERIFY(item->isEnabled());
        QVERIFY(h.seek(QStringLiteral("WVWXABCY3")));
        item->click();

        QCOMPARE(h.messages.texts(), (QStringList{alarmMessageText(QStringLiteral("Servisní prohlídka")),
                                                  alarmMessageText(QStringLiteral("STK")), alarmMessageText(kLong)}));
        QCOMPARE(h.tray.balloons.size(), 3);
        QCOMPARE(h.tray.balloons[2].text.size(), 254);
        QVERIFY(h.alarms()->isVisibleTo(h.window.get()));
        QCOMPARE(h.page()->alarmCaption()->text(), QStringLiteral(" Zde jsou zobrazeny pouze alarmy na tento den "));
        QVERIFY(h.page()->alarmCaption()->isVisibleTo(h.window.get()));
        QAbstractItemModel *m = h.alarms()->model();
        QCOMPARE(m->columnCount(), 2);
        QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Příjemce"));
        QCOMPARE(m->headerData(1, Qt::Horizontal).toString(), QStringLiteral("VIN"));
        QCOMPARE(m->rowCount(), 3);
        QCOMPARE(m->index(0, 0).data().toString(), QStringLiteral("Jan Malý"));
        QCOMPARE(h.vinAt(0), QStringLiteral("TMBAAA111"));
        QCOMPARE(h.vinAt(1), QStringLiteral("TMBABC222"));
        QCOMPARE(h.vinAt(2), QStringLiteral("TMBAAA111"));
        QCOMPARE(h.alarms()->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(h.alarms()->toolTip(), QStringLiteral("Pro zobrazení detajlu o plánovaném alarmu,\nklikni 2x myší."));
        QCOMPARE(m->index(1, 1).data(Qt::ToolTipRole).toString(), QStringLiteral("2. alarm: STK\n\n") + kListHint);
        QCOMPARE(h.records().text(office::VIN), QStringLiteral("WVWXABCY3"));
        QVERIFY(!h.window->reminderTimer()->isActive());

        // An empty list stays shown; no balloons anywhere: the boxes still come.
        h.tray.supported = false;
        h.clock.current = h.clock.current.addDays(1);
        item->click();
        QCOMPARE(m->rowCount(), 0);
        QVERIFY(h.alarms()->isVisibleTo(h.window.get()));
        h.clock.current = h.clock.current.addDays(-1);
        item->click();
        QCOMPARE(h.messages.shown.size(), 6);
        QCOMPARE(h.tray.balloons.size(), 3);
    }

    // With the switch ticked the login starts the timer; its one tick checks,
    // brings the window up on the office list and stops it. Unticked: no timer.
    void automaticCheckAfterLogin()
    {
        Folder f(true);
        Harness h(f.dir());
        QTimer *timer = h.window->reminderTimer();
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 10000);
        QCOMPARE(h.pages()->currentIndex(), 0);
        h.window->showMinimized();
        QList<bool> running;
        QList<int> page;
        QList<bool> minimized;
        h.messages.whileShown = [&](const QString &) {
            running << timer->isActive();
            page << h.pages()->currentIndex();
            minimized << h.window->isMinimized();
        };
        timer->setInterval(0);   // the tick itself, without waiting for it
        QTRY_COMPARE(h.messages.shown.size(), 3);
        QCOMPARE(running, (QList<bool>{false, false, false}));
        QCOMPARE(page, (QList<int>{1, 1, 1}));
        QCOMPARE(minimized, (QList<bool>{false, false, false}));
        QVERIFY(!timer->isActive());
        QCOMPARE(h.alarms()->model()->rowCount(), 3);
        QVERIFY(h.alarms()->isVisible());

        Folder off;
        Harness h2(off.dir());
        QVERIFY(!h2.w<QCheckBox>("box_up_eoff1")->isChecked());
        QVERIFY(!h2.window->reminderTimer()->isActive());
    }

    // The automatic check's tick comes while the record form is open, on a new
    // record being typed or on a record being changed: it waits, and once the
    // form is closed the next tick announces every reminder due.
    void tickWhileTheFormIsOpen_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("new record") << "RzGroup2Items1";
        QTest::newRow("open record") << "RzGroup2Items2";
    }
    void tickWhileTheFormIsOpen()
    {
        QFETCH(QString, command);
        Folder f(true);
        Harness h(f.dir());
        QTimer *timer = h.window->reminderTimer();
        QVERIFY(timer->isActive());
        h.pages()->setCurrentIndex(1);
        QVERIFY(h.seek(QStringLiteral("WVWXABCY3")));
        int ticks = 0;
        QObject::connect(timer, &QTimer::timeout, [&] { ++ticks; });
        int shownWhileOpen = -1;
        bool ticked = false;
        QTimer typist;
        QObject::connect(&typist, &QTimer::timeout, [&] {
            OfficeForm *form = h.page()->recordForm();
            if (!form->isVisible())
                return;
            typist.stop();
            QTest::keyClicks(form->findChild<QLineEdit *>(QStringLiteral("Barva")), QStringLiteral("Modra"));
            timer->setInterval(0);
            ticked = QTest::qWaitFor([&] { return ticks >= 3; }, 2000);
            shownWhileOpen = int(h.messages.shown.size());
            h.messages.answers = {Answer::No};
            form->close();
        });
        typist.start(0);
        h.w<QToolButton>(qPrintable(command))->click();
        QVERIFY(ticked);
        QCOMPARE(shownWhileOpen, 0);
        QTRY_COMPARE(h.messages.shown.size(), 4);   // the save question, then three alarms
        QCOMPARE(h.messages.shown.first().text, QStringLiteral("Záznam byl změněn, chcete uložit změny?"));
        QCOMPARE(h.messages.shown.last().text, alarmMessageText(kLong));
        QVERIFY(!timer->isActive());
    }

    // Double click on a row opens that vehicle's record under "Editace záznamů";
    // on a row whose vehicle was deleted meanwhile nothing happens.
    void doubleClickOnARow()
    {
        Folder f;
        Harness h(f.dir());
        h.pages()->setCurrentIndex(1);
        h.w<QToolButton>("RzGroup2Items7")->click();
        QCOMPARE(h.alarms()->model()->rowCount(), 3);
        QCoreApplication::processEvents();   // the list, just shown, is laid out

        QVERIFY(h.seek(QStringLiteral("WVWXABCY3")));
        QString shownVin, caption;
        // Closes the record form once its modal loop runs.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            OfficeForm *form = h.page()->recordForm();
            if (!form->isVisible())
                return;
            caption = form->windowTitle();
            shownVin = h.records().text(office::VIN);
            form->close();
        });
        closer.start(0);
        doubleClick(h.alarms(), 1);
        QCOMPARE(caption, QStringLiteral("Editace záznamů"));
        QCOMPARE(shownVin, QStringLiteral("TMBABC222"));

        // The vehicle of rows 0 and 2 goes.
        QVERIFY(h.seek(QStringLiteral("TMBAAA111")));
        h.messages.answers = {Answer::Ok};
        QVERIFY(h.page()->planner().deleteRecord());
        QVERIFY(h.seek(QStringLiteral("WVWXABCY3")));
        h.messages.shown.clear();
        caption.clear();
        doubleClick(h.alarms(), 0);
        QCoreApplication::processEvents();
        QVERIFY(caption.isEmpty());
        QVERIFY(h.messages.shown.isEmpty());
        QCOMPARE(h.records().text(office::VIN), QStringLiteral("WVWXABCY3"));
    }

    // Every hint is a balloon: yellow with a brown frame, a 12-pixel sans-serif
    // font, wrapped at 250 pixels, without delay; a row of the alarm list shows its own.
    void balloonHints()
    {
        Folder f;
        Harness h(f.dir());
        h.pages()->setCurrentIndex(1);
        h.w<QToolButton>("RzGroup2Items7")->click();
        QCOMPARE(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 0);
        QCOMPARE(QToolTip::font().pixelSize(), 12);
        QCOMPARE(QFontInfo(QToolTip::font()).styleHint(), QFont::SansSerif);

        QTableView *grid = h.alarms();
        const QString rowTip = h.hintAt(grid->viewport(), grid->visualRect(grid->model()->index(2, 1)).center());
        QVERIFY(rowTip.startsWith(QStringLiteral("3. alarm: ")));
        const QFontMetrics fm(QToolTip::font());
        QStringList lines = rowTip.split(QLatin1Char('\n'));
        QVERIFY(lines.size() > 5);
        for (const QString &line : lines)
            QVERIFY2(fm.horizontalAdvance(line) <= kHintWidth, qPrintable(line));
        // Only line breaks were added: the words and the list's hint are all there.
        QCOMPARE(rowTip.simplified(), h.page()->reminders().rowTip(2).simplified());
        QVERIFY(rowTip.endsWith(QStringLiteral("\nklikni 2x myší.")));

        QWidget *label = tipLabel();
        QVERIFY(label);
        QVERIFY(label->width() <= kHintWidth + 20);
        const QImage shot = label->grab().toImage();
        QCOMPARE(shot.pixelColor(0, 0), QColor(128, 64, 0));
        QCOMPARE(shot.pixelColor(shot.width() - 1, shot.height() / 2), QColor(128, 64, 0));
        QCOMPARE(shot.pixelColor(2, 2), QColor(255, 255, 176));

        // The side bar's item: its own short hint, unchanged.
        auto *item = h.w<QToolButton>("RzGroup2Items7");
        QCOMPARE(h.hintAt(item, item->rect().center()), QStringLiteral("Zkontroluje alarmy na dnešní den"));
        // Inside the side bar, whose style sheet reaches the balloon too, the text keeps its room to the frame.
        auto *itemTip = qobject_cast<QLabel *>(tipLabel());
        QVERIFY(itemTip);
        QVERIFY(itemTip->margin() >= 4);
        QVERIFY(itemTip->width() >= itemTip->fontMetrics().horizontalAdvance(itemTip->text()) + 8);
        QToolTip::hideText();
    }
};

QTEST_MAIN(TestAlarms)
#include "tst_alarms.moc"
