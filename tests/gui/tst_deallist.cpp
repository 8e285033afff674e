// The deal list offscreen: sort orders, search, grid colours, moving, the
// open/new/delete commands, column sets and the grid layout in qor.ini.

#include "app/password.h"
#include "data/datasetmodel.h"
#include "gui/datedialog.h"
#include "gui/deallistpage.h"
#include "gui/mainwindow.h"
#include "gui/reportcommands.h"
#include "platform/scripted.h"
#include "totals/totals.h"
#include "appharness.h"
#include "testdb.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QSqlQuery>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QLabel>
#include <map>
#include <QToolButton>

using namespace qor;
using qor::test::TestDb;

namespace {

// The one password both test users share: Folder stores its hash for them and Harness::login types
// this plain text, so changing it here keeps both sides in step.
const QString kPassword = QStringLiteral("heslo");
// The exact message shown when a search finds nothing; notFoundShown counts its copies among the
// recorded messages, so the page's wording must match it character for character.
const QString kNotFound = QStringLiteral(
    "\"CHYBA, Vámi požadované data se nenacházejí v databázi....!\". Zkontrolujte zadání a zkuste to znovu.");
// The message expected when a salesman tries to open a locked deal; opening compares the whole
// list of recorded messages against this single text.
const QString kLocked = QStringLiteral(
    "Tento obchod je již ukončen a uzamčen. Nelze nic přidat a měnit. Pro prohlížení slouží tabulka v hlavním okně");

// Deals in server order; CISFAKADP names each one.
struct Deal {
    // The texts fill the matching columns of qor2026: provoz drives the branch colour and the
    // Provozovny sort, while date, vin and komis are what the "2008" and "abc" searches hit.
    const char *adp, *provoz, *date, *odberatel, *vin, *komis, *model;
    // Becomes ZAMEK; only A3 is locked, which is what the opening, deleting and red-text cases
    // rely on.
    bool locked;
};
// The order matters: with no sort chosen the tests expect exactly this sequence, e.g. PgDn from A0
// lands on A1, and "2008" first meets A1's 2008 date before A4's commission K2008.
const Deal kDeals[] = {
    {"A0", "S", "2026-03-05", "alfa", "", "", "Octavia", false},
    {"A1", "VW", "2008-01-02", "Beta", "", "", "Golf", false},
    {"A2", "VWU", "2026-02-01", "cyril", "XABCY", "", "Caddy", false},
    {"A3", "O", "2026-04-01", "ČEDOK", "", "", "Octavia", true},
    {"A4", "X", "2026-05-01", "Dana", "", "K2008", "Fabia", false},
    {"A5", "", "2026-06-01", "eva", "", "", "Polo", false},
    {"A6", "S", "2026-07-01", "Filip", "", "", "Superb", false},
    {"A7", "VW", "2026-01-15", "gustav", "", "", "Passat", false},
};

// A program folder with two users, the deals above in 2026 and a qor.ini choosing 2026.
struct Folder {
    // Owns the temporary database; dir() reads db->dir, so the path is only used while this object
    // exists.
    std::unique_ptr<TestDb> db;
    QString dir() const { return db->dir.path(); }

    // Builds the fixture in order: database, users, deals, server file, then qor.ini, so a Harness
    // created afterwards finds a complete program folder.
    Folder()
    {
        db = TestDb::create(Dialect::SQLite, QStringLiteral("dl"));
        // Hashed once and given to both users, so either logs in with kPassword.
        const QString hash = password::hash(kPassword);
        // EKONOM has ADM set and plays the administrator; NOVAK has USR set and plays the salesman
        // whose JMENOAPRIJ equals the PRODEJCE of every deal.
        const QList<QVariantMap> users{
            {{"JMENOAPRIJ", "Eva Adminová"}, {"LOGIN", "EKONOM"}, {"PASS", hash}, {"ADM", true}, {"ADM1", false}, {"USR", false}},
            {{"JMENOAPRIJ", "Jan Novák"}, {"LOGIN", "NOVAK"}, {"PASS", hash}, {"ADM", false}, {"ADM1", false}, {"USR", true}},
        };
        db->insert(QStringLiteral("pass"), users);
        QList<QVariantMap> rows;
        // One row per Deal: DATUM is the ISO date at midnight and NAKCENABEZ is set only for A0
        // (1234567.5); the other rows get a null value, which cellTexts expects to show as an
        // empty cell.
        for (const Deal &d : kDeals)
            rows << QVariantMap{{"CISFAKADP", d.adp}, {"PROVOZ", d.provoz}, {"PRODEJCE", "Jan Novák"},
                                {"DATUM", QDateTime(QDate::fromString(QLatin1String(d.date), Qt::ISODate), QTime(0, 0))},
                                {"ODBERATEL", QString::fromUtf8(d.odberatel)}, {"VIN", d.vin}, {"CISLOKOMIS", d.komis},
                                {"MODELVOZU", d.model}, {"ZAMEK", d.locked},
                                {"NAKCENABEZ", d.adp == QLatin1String("A0") ? QVariant(1234567.5) : QVariant()}};
        // The table name carries the year that the ini's query selects.
        db->insert(QStringLiteral("qor2026"), rows);
        qor::test::writeSqliteServerDat(dir());
        // The stored query names qor2026, which is what opens the 2026 deals when a Harness starts
        // on this folder.
        write(QStringLiteral("qor.ini"), QStringLiteral("[QOR]\nEditNastav_ex_Text=SELECT * from qor2026\n"));
    }
    void write(const QString &name, const QString &text) const { qor::test::writeFile(dir(), name, text); }
    QString read(const QString &name) const { return qor::test::readFile(dir(), name); }
};

// Adds to AppHarness a clock fixed at 2026-01-01 08:00 and shortcuts to the deal grid and the
// session's deals dataset.
struct Harness : qor::test::AppHarness {
    // The hook installed by withForm appends its isNew flag on each call, so {false} means one
    // opening of an existing deal, {true} one new deal and {} none.
    QList<bool> formOpened;   // isNew of every showing of the edit form

    explicit Harness(const QString &dir) : AppHarness(dir, QDateTime(QDate(2026, 1, 1), QTime(8, 0))) {}
    // The grid's object name is also the key prefix in qor.ini, as in gridusr.PROVOZ.
    QTableView *grid() { return w<QTableView>("gridusr"); }
    ClientDataset &deals() { return session->deals(); }
    // The CISFAKADP of the record under the dataset's cursor.
    QString current() { return deals().text(QStringLiteral("CISFAKADP")); }
    // Reads the field for every record from 0 to recordCount()-1, so the result follows the
    // dataset's current order and filter; the sort and delete tests use it to see order and
    // membership.
    QStringList column(const char *field)
    {
        QStringList out;
        for (int k = 0; k < deals().recordCount(); ++k)
            out << deals().textAt(k, deals().field(QLatin1String(field)));
        return out;
    }
    // Waits until the window is active, since the shortcuts and key sequences sent later need it
    // to have focus.
    void show()
    {
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }
    // Tests pass lower-case names for the upper-case LOGIN values, so these checks expect the
    // login to match either case.
    void login(const QString &name)
    {
        AppHarness::login(name, kPassword);
        QVERIFY(window->loggedIn());
    }
    // Shown, logged in and, when one is given, with a deal filter set.
    void start(const QString &name, const QString &filter = {})
    {
        // Showing comes before logging in, so the page is visible when the session opens the
        // deals.
        show();
        login(name);
        // An empty filter leaves every deal listed; otherwise the expression, e.g. PROVOZ <> 'O',
        // is set and then switched on.
        if (!filter.isEmpty()) {
            deals().setFilter(filter);
            deals().setFiltered(true);
        }
    }
    // Replaces the edit form with a recording hook; opening and newDeal show that the page enables
    // its open and new commands only while such a hook is set.
    void withForm()
    {
        window->dealListPage()->setOpenDealForm([this](bool isNew) { formOpened << isNew; });
    }
    // A linear scan by CISFAKADP over the records as currently ordered and filtered; a deal hidden
    // by the filter fails the test with "deal not listed".
    void gotoDeal(const QString &adp)
    {
        QVERIFY(deals().isActive());
        for (int k = 0; k < deals().recordCount(); ++k)
            if (deals().textAt(k, deals().field(QStringLiteral("CISFAKADP"))) == adp) {
                deals().setRecNo(k);
                return;
            }
        QFAIL("deal not listed");
    }
    // Counts only the not-found text; search also compares the total number of shown messages so
    // that no other message slips through.
    int notFoundShown() const { return int(messages.texts().count(kNotFound)); }
};

} // namespace

// Each test builds its own Folder and Harness, so nothing carries over between rows except the
// process's current directory, which cleanup puts back.
class TestDealList : public QObject {
    Q_OBJECT
    QString startDir;

private slots:
    // Saved once so cleanup can reset the current directory after every test, whatever the
    // application changed it to.
    void initTestCase() { startDir = QDir::currentPath(); }
    void cleanup() { QDir::setCurrent(startDir); }

    // Picker 0 is the first direct tool button and should fill FromEdit; picker 1 fills ToEdit.
    void datePickers_data()
    {
        QTest::addColumn<int>("picker");
        QTest::addColumn<QString>("field");
        QTest::newRow("Od") << 0 << "FromEdit";
        QTest::newRow("Do") << 1 << "ToEdit";
    }
    void datePickers()
    {
        QFETCH(int, picker);
        QFETCH(QString, field);
        // The date given is today for the dialog, so both fields start at 5.3.2026 and the
        // calendars open on it.
        DateRangeDialog dialog(QDate(2026, 3, 5));
        // Direct children only, so tool buttons nested deeper in the dialog are not counted as
        // pickers.
        const QList<QToolButton *> pickers = dialog.findChildren<QToolButton *>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(pickers.size(), 2);
        QMenu *menu = pickers[picker]->menu();
        QVERIFY(menu);
        // The dialog shown again, as the filters ask for a range again: still one calendar, on today.
        for (int round = 0; round < 2; ++round) {
            // Showing and popping up twice checks that a second showing neither adds another
            // calendar nor keeps an older selection.
            dialog.show();
            menu->popup(QPoint(0, 0));
            const QList<QCalendarWidget *> calendars = menu->findChildren<QCalendarWidget *>();
            QCOMPARE(calendars.size(), 1);
            QCOMPARE(calendars[0]->selectedDate(), QDate(2026, 3, 5));
            menu->close();
            dialog.hide();
        }
        dialog.show();
        menu->popup(QPoint(0, 0));
        // Choosing 9 April writes 9.4.2026 (day and month without leading zeros) into the picker's
        // own field, leaves the other at 5.3.2026 and must close the menu.
        emit menu->findChild<QCalendarWidget *>()->clicked(QDate(2026, 4, 9));
        QCOMPARE(dialog.findChild<QLineEdit *>(field)->text(), QStringLiteral("9.4.2026"));
        QCOMPARE(dialog.findChild<QLineEdit *>(field == QLatin1String("FromEdit") ? "ToEdit" : "FromEdit")->text(),
                 QStringLiteral("5.3.2026"));
        QVERIFY(!menu->isVisible());
    }

    // Provozovny worked through: codes descending X, VWU, VW, S, O, then empty, and within a code
    // newest first, so VW gives A7 (2026-01-15) before A1 (2008-01-02) and S gives A6 (July)
    // before A0 (March).
    void sortOrders_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("Provozovny: codes descending, then newest first") << "RProvoz" << "CISFAKADP"
            << QStringList{"A4", "A2", "A7", "A1", "A6", "A0", "A3", "A5"};
        // Case is ignored and Č sorts after C and before D, so cyril, ČEDOK, Dana.
        QTest::newRow("Odběratele ignores case") << "Rodberatel" << "ODBERATEL"
            << QStringList{"alfa", "Beta", "cyril", "ČEDOK", "Dana", "eva", "Filip", "gustav"};
        // By DATUM descending: A6 July, A5 June, A4 May, A3 April, A0 5 March, A2 1 February, A7
        // 15 January, A1 2008.
        QTest::newRow("Datumu newest first") << "Rdatum" << "CISFAKADP"
            << QStringList{"A6", "A5", "A4", "A3", "A0", "A2", "A7", "A1"};
    }
    void sortOrders()
    {
        QFETCH(QString, button);
        QFETCH(QString, field);
        QFETCH(QStringList, order);
        Folder f;
        Harness h(f.dir());
        // The window is never shown here, so sorting is expected to work on a hidden page.
        h.login(QStringLiteral("ekonom"));
        // Before any click no index is set, so the list is in server order.
        QCOMPARE(h.deals().indexName(), QString());
        // Starting on A3 makes the last check meaningful: a sort must put the cursor on the first
        // record rather than keep A3.
        h.gotoDeal(QStringLiteral("A3"));
        QTest::mouseClick(h.w<QRadioButton>(button.toLatin1().constData()), Qt::LeftButton);
        QCOMPARE(h.column(field.toLatin1().constData()), order);
        QCOMPARE(h.deals().recNo(), 0);
    }

    // Drives the dialog: each step is a press of "Hledej" with a text, "@close" or "@open".
    void search_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("found");
        QTest::addColumn<int>("notFound");
        // "2008" matches dates and commission numbers alike; one press stops on A1's date, a
        // second press goes on from there to A4's K2008.
        QTest::newRow("2008 in a date, then in a commission number") << QStringList{"2008"} << "" << "A1" << 0;
        QTest::newRow("2008 again") << QStringList{"2008", "2008"} << "" << "A4" << 0;
        // Matching is a case-blind substring search, here inside the VIN XABCY.
        QTest::newRow("abc inside a VIN") << QStringList{"abc"} << "" << "A2" << 0;
        // Case folding must also cover Czech letters: "čedok" finds ČEDOK.
        QTest::newRow("lower-case text finds upper-case Czech") << QStringList{"čedok"} << "" << "A3" << 0;
        // Octavia is on A0 and A3; starting on A0 the current deal counts, so presses give A0,
        // then A3, then one not-found message while the cursor stays on A3.
        QTest::newRow("twice, then no further match") << QStringList{"octavia", "octavia", "octavia"} << "" << "A3" << 1;
        // The filter hides branch O, so A3 is never reached; one not-found message and the cursor
        // stays on A0, where opening put it.
        QTest::newRow("hidden by the filter") << QStringList{"čedok"} << "PROVOZ <> 'O'" << "A0" << 1;
        // Closing and reopening restarts from the first deal, so the next "octavia" finds A0
        // again, not the next match after A3.
        QTest::newRow("reopened starts at the first deal") << QStringList{"octavia", "octavia", "@close", "@open", "octavia"} << "" << "A0" << 0;
        // showSearch on an already shown dialog resets it the same way: empty text and a restart
        // from A0.
        QTest::newRow("open while shown resets the dialog") << QStringList{"octavia", "octavia", "@open", "octavia"} << "" << "A0" << 0;
        // An empty text counts as a miss and shows the not-found message.
        QTest::newRow("empty text") << QStringList{""} << "" << "A0" << 1;
        // A miss leaves the cursor where the previous match put it, on A1.
        QTest::newRow("no match keeps the deal") << QStringList{"golf", "zzz"} << "" << "A1" << 1;
    }
    void search()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, filter);
        QFETCH(QString, found);
        QFETCH(int, notFound);
        Folder f;
        Harness h(f.dir());
        h.start(QStringLiteral("ekonom"), filter);
        // Starting on A6 shows that opening the search moves to A0 whatever the current deal.
        h.gotoDeal(QStringLiteral("A6"));
        h.window->dealListPage()->showSearch();
        QCOMPARE(h.current(), QStringLiteral("A0"));   // opening goes to the first deal
        // A QPointer becomes null when the dialog is destroyed, which the @close step waits for.
        QPointer<QWidget> dialog = h.window->dealListPage()->searchDialog();
        QVERIFY(dialog && dialog->isVisible());
        for (const QString &step : steps) {
            if (step == QLatin1String("@close")) {
                QTest::keyClick(dialog->findChild<QLineEdit *>(), Qt::Key_Escape);
                QTRY_VERIFY(!dialog);   // Esc closes and the dialog goes
            } else if (step == QLatin1String("@open")) {
                QPointer<QWidget> before = dialog;
                h.window->dealListPage()->showSearch();
                dialog = h.window->dealListPage()->searchDialog();
                QVERIFY(dialog && dialog->isVisible());
                QVERIFY(!before || before == dialog);   // a shown dialog is reused, not doubled
                QCOMPARE(dialog->findChild<QLineEdit *>()->text(), QString());
            } else {
                auto *field = dialog->findChild<QLineEdit *>();
                field->setText(step);
                QTest::keyClick(field, Qt::Key_Return);   // Enter presses the button
            }
        }
        QCOMPARE(h.current(), found);
        // The grid's current row must follow the dataset cursor after each search.
        QCOMPARE(h.grid()->currentIndex().row(), h.deals().recNo());
        QCOMPARE(h.notFoundShown(), notFound);
        // The total equal to the not-found count means no other message was shown.
        QCOMPARE(h.messages.shown.size(), notFound);
        // After searching, the dataset's controls must be enabled again.
        QVERIFY(!h.deals().controlsDisabled());
    }

    void searchDialogLooks()
    {
        Folder f;
        Harness h(f.dir());
        h.start(QStringLiteral("ekonom"));
        // F3 in the grid opens the same dialog that showSearch does.
        QTest::keyClick(h.grid(), Qt::Key_F3);
        auto *dialog = qobject_cast<QDialog *>(h.window->dealListPage()->searchDialog());
        QVERIFY(dialog);
        QVERIFY(!dialog->isModal());
        // The main window as parent without modality lets the user keep working in the grid while
        // the dialog stays on top.
        QCOMPARE(dialog->parentWidget(), h.window.get());   // kept above the main window
        auto *button = dialog->findChild<QPushButton *>();
        // Compared exactly, including the leading spaces and the & that marks the H shortcut.
        QCOMPARE(button->text(), QStringLiteral("     &Hledej"));
        QCOMPARE(button->toolTip(), QStringLiteral("Napište text, který chcete hledat a klikněte na toto tlačítko"));
        QVERIFY(dialog->findChildren<QLabel *>().size() == 1);
        QCOMPARE(dialog->findChild<QLabel *>()->text(), QStringLiteral("Zadejte text, který chcete hledat : "));
    }

    // S, VW, VWU and O each have their own background; the unknown code X and an empty code both
    // get the default (255, 251, 240). A3 is both branch O and locked, so its row expects grey
    // with red text; the other rows are not red.
    void colours_data()
    {
        QTest::addColumn<QString>("adp");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<bool>("red");
        QTest::newRow("S") << "A0" << QColor(192, 220, 192) << false;
        QTest::newRow("VW") << "A1" << QColor(166, 202, 240) << false;
        QTest::newRow("VWU") << "A2" << QColor(242, 207, 176) << false;
        QTest::newRow("O locked") << "A3" << QColor(192, 192, 192) << true;
        QTest::newRow("unknown branch") << "A4" << QColor(255, 251, 240) << false;
        QTest::newRow("empty branch") << "A5" << QColor(255, 251, 240) << false;
    }
    void colours()
    {
        QFETCH(QString, adp);
        QFETCH(QColor, background);
        QFETCH(bool, red);
        Folder f;
        Harness h(f.dir());
        h.start(QStringLiteral("ekonom"));
        h.gotoDeal(adp);
        QAbstractItemModel *m = h.grid()->model();
        const int row = h.deals().recNo();
        // Every column of the row must carry the same background and the same text colour.
        for (int c = 0; c < m->columnCount(); ++c) {
            QCOMPARE(m->data(m->index(row, c), Qt::BackgroundRole).value<QColor>(), background);
            QCOMPARE(m->data(m->index(row, c), Qt::ForegroundRole).value<QColor>() == QColor(255, 0, 0), red);
        }
        // Painted: the selected row keeps its branch colour (sampled in the empty VIN cell of most rows).
        QCOMPARE(h.grid()->currentIndex().row(), row);
        // The grid's column index of VIN; the next check compares its title with the VIN field's
        // label, so a reordered grid fails there rather than sampling the wrong cell.
        const int vin = 7;
        QCOMPARE(m->headerData(vin, Qt::Horizontal).toString(), h.deals().fieldDef(h.deals().field(QStringLiteral("VIN"))).labelStr());
        // Sampled only where VIN is empty, so no text covers the cell's centre; A2 (XABCY) skips
        // the pixel check.
        if (h.deals().text(QStringLiteral("VIN")).isEmpty()) {
            // Scrolled into view first, as a cell outside the viewport has no pixels in the grab.
            h.grid()->scrollTo(m->index(row, vin));
            const QRect cell = h.grid()->visualRect(m->index(row, vin));
            const QImage shot = h.grid()->viewport()->grab().toImage();
            QCOMPARE(QColor(shot.pixel(cell.center())), background);
        }
    }

    // The title row and the indicator column are light blue (166, 206, 255); the indicator
    // column is 12 pixels wide beside rows 18 pixels high.
    void titleColours()
    {
        Folder f;
        Harness h(f.dir());
        h.start(QStringLiteral("ekonom"));
        h.gotoDeal(QStringLiteral("A0"));
        const QColor lightBlue(166, 206, 255);
        QHeaderView *titles = h.grid()->horizontalHeader();
        const QImage top = titles->grab().toImage();
        // A point three pixels inside the first visible title, halfway down, where the title's
        // background shows.
        const int x = titles->sectionViewportPosition(titles->logicalIndex(0)) + 3;
        QCOMPARE(QColor(top.pixel(x, top.height() / 2)), lightBlue);
        QHeaderView *indicator = h.grid()->verticalHeader();
        const QImage side = indicator->grab().toImage();
        // Row 1 is used because the current deal, A0, is row 0 and carries the mark.
        const int y = indicator->sectionViewportPosition(1) + indicator->sectionSize(1) / 2;   // a row without the mark
        QCOMPARE(QColor(side.pixel(side.width() / 2, y)), lightBlue);
        QCOMPARE(indicator->width(), 12);
        QCOMPARE(indicator->sectionSize(1), 18);
    }

    void cellTexts()
    {
        Folder f;
        Harness h(f.dir());
        h.login(QStringLiteral("ekonom"));
        QAbstractItemModel *m = h.grid()->model();
        // The grid shows 17 columns, far fewer than the dataset's fields.
        QCOMPARE(m->columnCount(), 17);
        h.gotoDeal(QStringLiteral("A0"));
        QCOMPARE(m->headerData(9, Qt::Horizontal).toString(), QStringLiteral("Nákupní cena"));
        // Numbers use a decimal comma and no thousands separator: 1234567.5 shows as 1234567,5.
        QCOMPARE(m->data(m->index(h.deals().recNo(), 9)).toString(), QStringLiteral("1234567,5"));
        // Column 0 is DATUM, shown as d.M.yyyy without leading zeros.
        QCOMPARE(m->data(m->index(h.deals().recNo(), 0)).toString(), QStringLiteral("5.3.2026"));
        h.gotoDeal(QStringLiteral("A1"));
        QCOMPARE(m->data(m->index(h.deals().recNo(), 9)).toString(), QString());
    }

    // PgUp and PgDn move by one deal, not a page, and stay put at either end. Ctrl+PgUp with S
    // hidden (A0, A6 gone) reaches A1, and Ctrl+PgDn with VW hidden (A1, A7 gone) reaches A6, so
    // both jumps respect the filter.
    void moving_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QKeySequence>("key");
        QTest::addColumn<QString>("end");
        QTest::newRow("PgDn moves one deal") << "" << "A0" << QKeySequence(Qt::Key_PageDown) << "A1";
        QTest::newRow("PgUp moves one deal") << "" << "A3" << QKeySequence(Qt::Key_PageUp) << "A2";
        QTest::newRow("PgDn on the last deal stays") << "" << "A7" << QKeySequence(Qt::Key_PageDown) << "A7";
        QTest::newRow("PgUp on the first deal stays") << "" << "A0" << QKeySequence(Qt::Key_PageUp) << "A0";
        QTest::newRow("Ctrl+PgUp to the first filtered deal") << "PROVOZ <> 'S'" << "A5" << QKeySequence(Qt::CTRL | Qt::Key_PageUp) << "A1";
        QTest::newRow("Ctrl+PgDn to the last filtered deal") << "PROVOZ <> 'VW'" << "A2" << QKeySequence(Qt::CTRL | Qt::Key_PageDown) << "A6";
    }
    void moving()
    {
        QFETCH(QString, filter);
        QFETCH(QString, start);
        QFETCH(QKeySequence, key);
        QFETCH(QString, end);
        Folder f;
        Harness h(f.dir());
        h.start(QStringLiteral("ekonom"), filter);
        h.gotoDeal(start);
        h.grid()->setFocus();
        QTest::keySequence(h.grid(), key);   // the menu shortcuts take the keys before the grid
        QCOMPARE(h.current(), end);
        QCOMPARE(h.grid()->currentIndex().row(), h.deals().recNo());
        // The row indicator marks the current deal.
        QHeaderView *indicator = h.grid()->verticalHeader();
        const QImage marks = indicator->grab().toImage();
        // The middle of the current row's indicator cell, one pixel left of centre, where the
        // black mark is painted.
        const int y = indicator->sectionViewportPosition(h.deals().recNo()) + indicator->sectionSize(0) / 2;
        QCOMPARE(QColor(marks.pixel(marks.width() / 2 - 1, y)), QColor(Qt::black));
        // A click in the grid moves the deal cursor too.
        const QModelIndex other = h.grid()->model()->index(h.deals().recNo() == 0 ? 1 : 0, 2);
        QTest::mouseClick(h.grid()->viewport(), Qt::LeftButton, {}, h.grid()->visualRect(other).center());
        QCOMPARE(h.deals().recNo(), other.row());
    }

    void opening_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("adp");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("opened");
        // The administrator may open a locked deal; the salesman is refused on locked A3 by every
        // route with kLocked, but opens A2 by Enter or the side bar.
        QTest::newRow("administrator, locked, double click") << "ekonom" << "A3" << "double click" << true;
        QTest::newRow("administrator, locked, Ctrl+O") << "ekonom" << "A3" << "Ctrl+O" << true;
        QTest::newRow("salesman, locked, double click") << "novak" << "A3" << "double click" << false;
        QTest::newRow("salesman, locked, Enter") << "novak" << "A3" << "Enter" << false;
        QTest::newRow("salesman, locked, side bar") << "novak" << "A3" << "side bar" << false;
        QTest::newRow("salesman, open deal, Enter") << "novak" << "A2" << "Enter" << true;
        QTest::newRow("salesman, open deal, side bar") << "novak" << "A2" << "side bar" << true;
    }
    void opening()
    {
        QFETCH(QString, login);
        QFETCH(QString, adp);
        QFETCH(QString, how);
        QFETCH(bool, opened);
        Folder f;
        Harness h(f.dir());
        h.show();
        h.login(login);
        // Clearing the hook must disable both the side bar button and the Otevt1 action.
        h.window->dealListPage()->setOpenDealForm({});   // without an edit form the commands are off
        QVERIFY(!h.w<QToolButton>("grpStylesItems1")->isEnabled());
        QVERIFY(!h.w<QAction>("Otevt1")->isEnabled());
        h.withForm();
        QVERIFY(h.w<QToolButton>("grpStylesItems1")->isEnabled());
        h.gotoDeal(adp);
        h.grid()->setFocus();
        if (how == QLatin1String("double click")) {
            const QRect r = h.grid()->visualRect(h.grid()->model()->index(h.deals().recNo(), 1));
            // A plain click precedes the double click on the same cell, column 1, as a real double
            // click arrives after a first press.
            QTest::mouseClick(h.grid()->viewport(), Qt::LeftButton, {}, r.center());
            QTest::mouseDClick(h.grid()->viewport(), Qt::LeftButton, {}, r.center());
        } else if (how == QLatin1String("Ctrl+O")) {
            QTest::keySequence(h.grid(), QKeySequence(Qt::CTRL | Qt::Key_O));
        } else if (how == QLatin1String("Enter")) {
            QTest::keyClick(h.grid(), Qt::Key_Return);
        } else {
            QTest::mouseClick(h.w<QToolButton>("grpStylesItems1"), Qt::LeftButton);
        }
        // Opening an existing deal passes isNew false; a refusal must not call the hook at all.
        QCOMPARE(h.formOpened, opened ? QList<bool>{false} : QList<bool>{});
        QCOMPARE(h.messages.texts(), opened ? QStringList{} : QStringList{kLocked});
        // Neither opening nor refusing moves the cursor.
        QCOMPARE(h.current(), adp);
    }

    void newDeal()
    {
        Folder f;
        Harness h(f.dir());
        h.start(QStringLiteral("novak"));
        h.window->dealListPage()->setOpenDealForm({});
        QVERIFY(!h.w<QToolButton>("grpStylesItems0")->isEnabled());
        h.withForm();
        QVERIFY(h.w<QToolButton>("grpStylesItems0")->isEnabled());
        // Ctrl+N must call the hook with isNew true, put the dataset into Insert and fill PRODEJCE
        // with the logged-in user's name, here NOVAK's JMENOAPRIJ.
        QTest::keySequence(h.grid(), QKeySequence(Qt::CTRL | Qt::Key_N));
        QCOMPARE(h.formOpened, QList<bool>{true});
        QCOMPARE(h.deals().state(), DatasetState::Insert);
        QCOMPARE(h.deals().text(QStringLiteral("PRODEJCE")), QStringLiteral("Jan Novák"));
    }

    // "Aktuální záznam" and a new deal open the list to every deal while Škoda
    // stays chosen: the caption, the totals and the next overview's heading say
    // what is listed, not the branch.
    void listOpenedByACommand_data()
    {
        QTest::addColumn<QString>("command");
        // The side bar buttons behind the two commands; both must drop the branch filter.
        QTest::newRow("Aktuální záznam") << "grpAdminItems10";
        QTest::newRow("Nový záznam") << "grpStylesItems0";
    }
    void listOpenedByACommand()
    {
        QFETCH(QString, command);
        Folder f;
        // With PODORA 1000 on every deal, the CISLO1 total reads 1000 times the number listed:
        // 2000 under Škoda, 8000 for all eight.
        QVERIFY(QSqlQuery(f.db->conn->db()).exec(QStringLiteral("update qor2026 set PODORA = 1000")));
        // Both reports get the same template, whose summary prints only {{prvz}}, so the heading
        // check sees the branch variable alone.
        QVERIFY(QDir(f.dir()).mkpath(QStringLiteral("print")));
        // The heading of both reports: the branch variable only.
        for (const char *name : {"sktualQOR", "prehledy"})
            f.write(QStringLiteral("print/%1.html").arg(QLatin1String(name)),
                    QStringLiteral("<section data-band=\"detail\"><table><tr><td width=\"100%\">{{CISFAKADP}}</td></tr></table></section>"
                                   "<section data-band=\"summary\"><p>Provozovna: {{prvz}}</p></section>"));
        Harness h(f.dir());
        h.start(QStringLiteral("ekonom"));
        h.withForm();
        ScriptedPreview preview;
        h.window->reportCommands()->setPreview(&preview);
        auto *panel = h.w<QGroupBox>("GroupBox6");
        const Totals &totals = h.window->dealListPage()->totals();
        // The Škoda action lists branch S only: A0 and A6.
        h.w<QAction>("koda1")->trigger();
        QCOMPARE(panel->title(), QStringLiteral(" Filtry -  Aktivní filtr: Provoz Škoda"));
        QCOMPARE(h.deals().recordCount(), 2);
        QCOMPARE(totals.value(deal::CISLO1), 2000.0);

        h.w<QToolButton>(qPrintable(command))->click();
        // Joined so that a failure prints any unexpected messages.
        QCOMPARE(h.messages.texts().join(QLatin1Char('|')), QString());
        QCOMPARE(h.deals().recordCount(), 8);
        QCOMPARE(panel->title(), QStringLiteral(" Filtry -  Aktivní filtr: Zobrazovat vše"));
        QCOMPARE(totals.value(deal::CISLO1), 8000.0);
        QCOMPARE(h.w<QLabel>("pane4")->text(), QStringLiteral("Počet záznamů QOR: 8"));
        // The new-deal command leaves the dataset in Insert; cancelling it lets the overview run
        // on the stored deals.
        if (h.deals().state() == DatasetState::Insert)
            h.deals().cancel();
        h.w<QToolButton>("grpAdminItems12")->click();   // "Rychlý přehled"
        QCOMPARE(preview.shown.last().title, QStringLiteral("Rychlý přehled"));
        // The heading must name all branches, since every deal is listed, even though Škoda stays
        // chosen.
        QVERIFY2(preview.shown.last().pages.join(QString()).contains(QStringLiteral("Provozovna: Všechny provozovny")),
                 qPrintable(preview.shown.last().pages.join(QString())));
    }

    void deleting_data()
    {
        QTest::addColumn<QString>("login");   // empty: before a login
        QTest::addColumn<QString>("adp");
        QTest::addColumn<QString>("how");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("deleted");
        // "Vymazat záznam?" is asked before deleting and Cancel keeps the deal. Before a login
        // nothing is asked or deleted. The administrator may delete locked A3; the salesman may
        // delete open A2 but gets no question and no deletion on locked A3.
        QTest::newRow("Ctrl+Del, OK") << "ekonom" << "A2" << "Ctrl+Del" << Answer::Ok << true << true;
        QTest::newRow("side bar, OK") << "ekonom" << "A2" << "side bar" << Answer::Ok << true << true;
        QTest::newRow("Ctrl+Del, Cancel") << "ekonom" << "A2" << "Ctrl+Del" << Answer::Cancel << true << false;
        QTest::newRow("Ctrl+Del before a login") << "" << "A2" << "Ctrl+Del" << Answer::Ok << false << false;
        QTest::newRow("administrator, locked deal, Ctrl+Del") << "ekonom" << "A3" << "Ctrl+Del" << Answer::Ok << true << true;
        QTest::newRow("administrator, locked deal, side bar") << "ekonom" << "A3" << "side bar" << Answer::Ok << true << true;
        QTest::newRow("salesman, open deal, Ctrl+Del") << "novak" << "A2" << "Ctrl+Del" << Answer::Ok << true << true;
        QTest::newRow("salesman, locked deal, Ctrl+Del") << "novak" << "A3" << "Ctrl+Del" << Answer::Ok << false << false;
        QTest::newRow("salesman, locked deal, side bar") << "novak" << "A3" << "side bar" << Answer::Ok << false << false;
    }
    void deleting()
    {
        QFETCH(QString, login);
        QFETCH(QString, adp);
        QFETCH(QString, how);
        QFETCH(Answer, answer);
        QFETCH(bool, asked);
        QFETCH(bool, deleted);
        Folder f;
        Harness h(f.dir());
        h.show();
        // Without a login, gotoDeal on A0 still checks that the dataset is active and listing
        // deals.
        if (!login.isEmpty())
            h.login(login);
        else
            h.gotoDeal(QStringLiteral("A0"));
        h.gotoDeal(adp);
        // The one queued answer to the confirmation question.
        h.messages.answers = {answer};
        if (how == QLatin1String("side bar"))
            QTest::mouseClick(h.w<QToolButton>("grpStylesItems2"), Qt::LeftButton);
        else
            QTest::keySequence(h.window.get(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
        QCOMPARE(h.messages.texts(), asked ? QStringList{QStringLiteral("Vymazat záznam?")} : QStringList{});
        QCOMPARE(h.column("CISFAKADP").contains(adp), !deleted);
        QCOMPARE(h.deals().recordCount(), deleted ? 7 : 8);
        // The row must be gone from the database too, not just from the dataset.
        QCOMPARE(f.db->scalar(QStringLiteral("select count(*) from qor2026 where CISFAKADP = '%1'").arg(adp)).toInt(), deleted ? 0 : 1);
        // Disabled together, as the lifecycle does for a salesman on a locked deal.
        h.window->dealListPage()->setDeleteCommandEnabled(false);
        // Both the side bar button and the Odstranit1 action follow one switch.
        QVERIFY(!h.w<QToolButton>("grpStylesItems2")->isEnabled());
        QVERIFY(!h.w<QAction>("Odstranit1")->isEnabled());
    }

    void columnSets_data()
    {
        QTest::addColumn<QString>("set");
        QTest::addColumn<QStringList>("fields");
        const QStringList forecast{"PROVOZ", "DATUM", "ODBERATEL", "LISSPOL", "MODELVOZU", "NAKCENABEZ", "BONUSY",
                                   "CISFAKSKOD", "CISFAKADP", "CISLOKOMIS", "PRODEJCE", "ZPROSTREDK", "DODMONT",
                                   "PRODCENACE", "ROZDIL2", "PODORA", "ROZDIL3", "LSPROV", "POJPROV", "ROZDIL4",
                                   "ZPRPROV", "PRODPROV", "ROZDIL5"};
        // The Vyp_f_pr and Vyp_f_u sets show the same fields in the same order.
        QTest::newRow("Vyp_f_pr") << "Vyp_f_pr" << forecast;
        QTest::newRow("Vyp_f_u") << "Vyp_f_u" << forecast;
        QTest::newRow("Vyp_f_sk") << "Vyp_f_sk"
            << QStringList{"PROVOZ", "DATUM", "ODBERATEL", "LISSPOL", "MODELVOZU", "NAKCENABEZ", "BONUSY", "CISFAKSKOD",
                           "CISFAKADP", "CISLOKOMIS", "PRODEJCE", "ZPROSTREDK", "DODMONT1", "PRODCENACE", "ROZDIL2",
                           "PODPORADOS", "LSPROVDOS", "POJPROVDOS", "ZPRPROVDOS", "PRODPROVDO", "TOTAL", "ROZDIL6"};
        QTest::newRow("Vyp_f_st") << "Vyp_f_st"
            << QStringList{"PROVOZ", "DATUM", "ODBERATEL", "LISSPOL", "MODELVOZU", "CENACENIK", "SLEVA", "NAKCENABEZ",
                           "BONUSY", "DODMONT", "DODMONT1", "DODMONTROZ", "PRODCENACE", "PODPORADOS", "LSPROVDOS",
                           "POJPROVDOS", "ZPRPROVDOS", "PRODPROVDO", "TOTAL"};
    }
    void columnSets()
    {
        QFETCH(QString, set);
        QFETCH(QStringList, fields);
        Folder f;
        Harness h(f.dir());
        // Names of the visible fields, in the dataset's field order.
        auto visible = [&] {
            QStringList out;
            for (int k = 0; k < h.deals().fieldCount(); ++k)
                if (h.deals().fieldVisible(k))
                    out << h.deals().fieldDef(k).nameStr();
            return out;
        };
        // 99 fields in all, every one visible until a set is chosen.
        QCOMPARE(visible().size(), 99);   // before the first export all are visible
        // Each set name maps to the page member that applies it; at() fails loudly on a name
        // missing from the map.
        const std::map<QString, void (DealListPage::*)()> sets{{"Vyp_f_pr", &DealListPage::Vyp_f_pr}, {"Vyp_f_sk", &DealListPage::Vyp_f_sk},
                                                             {"Vyp_f_st", &DealListPage::Vyp_f_st}, {"Vyp_f_u", &DealListPage::Vyp_f_u}};
        (h.window->dealListPage()->*sets.at(set))();
        QCOMPARE(visible(), fields);
        // Zap_f returns to the normal set: 25 fields hidden, among them the POZNAMKY, POMOC, CISLO
        // and DATUM helper fields and TEST, while ZAMEK and the listed identifiers stay visible.
        h.window->dealListPage()->Zap_f();
        const QStringList normal = visible();
        QCOMPARE(normal.size(), 99 - 25);
        for (const char *hidden : {"POZNAMKY1", "POZNAMKY3", "POMOC1", "POMOC9", "CISLO1", "CISLO9", "TEST", "DATUM1", "DATUM3"})
            QVERIFY2(!normal.contains(QLatin1String(hidden)), hidden);
        for (const char *shown : {"ZAMEK", "ZAMEK1", "PROVZPRO1", "CISFAKSER", "CISLISSML"})
            QVERIFY2(normal.contains(QLatin1String(shown)), shown);
        // The grid keeps its seventeen columns whatever the set.
        QCOMPARE(h.grid()->model()->columnCount(), 17);
    }

    // Opening another year first writes the pending deal changes back; what cannot be
    // written is asked about, and the year stays open unless the user lets it go.
    void yearSwitchWritesPendingDealsFirst_data()
    {
        QTest::addColumn<bool>("otherUser");   // another user changed the deal on the server meanwhile
        QTest::addColumn<int>("goOn");         // the answer to the unwritten-changes question; -1: not asked
        QTest::addColumn<QString>("server");   // the deal's customer on the server afterwards
        QTest::addColumn<bool>("switched");
        // Without a conflict the change is written and the year choice opens. With a conflict, No
        // keeps the year open and Zeta still pending, while Yes lets it go and reads back the
        // server's Omega.
        QTest::newRow("written, then switched") << false << -1 << "Zeta" << true;
        QTest::newRow("refused, the user stays") << true << int(Answer::No) << "Omega" << false;
        QTest::newRow("refused, the user goes on") << true << int(Answer::Yes) << "Omega" << true;
    }
    void yearSwitchWritesPendingDealsFirst()
    {
        QFETCH(bool, otherUser);
        QFETCH(int, goOn);
        QFETCH(QString, server);
        QFETCH(bool, switched);
        Folder f;
        Harness h(f.dir());
        h.start(QStringLiteral("ekonom"));
        // The server row changes before the local edit, so writing Zeta later meets a row that is
        // no longer what the session read.
        if (otherUser)
            f.db->scalar(QStringLiteral("update qor2026 set ODBERATEL = 'Omega' where CISFAKADP = 'A0'"));
        h.gotoDeal(QStringLiteral("A0"));
        h.deals().edit();
        h.deals().setText(QStringLiteral("ODBERATEL"), QStringLiteral("Zeta"));
        // After post the change only waits in the dataset, as the next check confirms; it reaches
        // the server when the year switch writes it.
        h.deals().post();
        QVERIFY(h.deals().hasPendingChanges());
        // Cleared so that only messages raised by the switch are checked.
        h.messages.shown.clear();
        if (otherUser)
            h.messages.answers = {Answer::Yes, Answer(goOn)};   // keep the refused change, then the question
        bool dialog = false;
        // Records that the year choice was reached and picks 2026 again, so the switch reopens the
        // same year and rereads its deals from the server.
        h.window->chooseYear = [&](const QStringList &c) {
            dialog = true;
            return int(c.indexOf(QStringLiteral("2026")));
        };
        h.w<QToolButton>("Button1")->click();   // "Otevřít jiný rok"
        QCOMPARE(dialog, switched);
        QCOMPARE(f.db->scalar(QStringLiteral("select ODBERATEL from qor2026 where CISFAKADP = 'A0'")).toString(), server);
        const QStringList asked = h.messages.texts();
        // Matched by its start and end only, since the middle carries the server's reason for the
        // failure.
        const bool questioned = !asked.isEmpty()
                                && asked.last().startsWith(QStringLiteral("Změny obchodů se nepodařilo zapsat na server ("))
                                && asked.last().endsWith(QStringLiteral("Chcete přesto otevřít jiný rok? Nezapsané změny budou ztraceny."));
        QCOMPARE(questioned, goOn >= 0);
        // Staying keeps the year open with the change still waiting; going on reads the server's deal.
        h.gotoDeal(QStringLiteral("A0"));
        QCOMPARE(h.deals().text(QStringLiteral("ODBERATEL")), switched ? server : QStringLiteral("Zeta"));
        QCOMPARE(h.deals().hasPendingChanges(), !switched);
    }

    // The grid's titles, also the export's column titles: the label where the grid sets none.
    void dealGridTitles()
    {
        Folder f;
        Harness h(f.dir());
        QStringList titles;
        for (int c = 0; c < h.grid()->model()->columnCount(); ++c)
            titles << h.grid()->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"Datum", "Provoz", "Prodejce", "Odběratel", "Zprostředkovatel", "Model vozu",
                                      "M. řada", "VIN", "Č. komise", "Nákupní cena", "DM", "Prodejní cena", "Č. f. ADP",
                                      "Č. f. škoda", "Č. f. servis", "Č. ls. smlouvy", "LS"}));
        const ClientDataset &d = h.deals();
        // The field's own label differs from the grid's "Nákupní cena", so the grid's title takes
        // precedence where it sets one.
        QCOMPARE(d.fieldDef(d.field(QStringLiteral("NAKCENABEZ"))).labelStr(), QStringLiteral("Nák. cena bez bonusu"));
    }

    void layoutAndSortRoundTrip_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("index");
        // With no sort chosen the restored index name is empty.
        QTest::newRow("no sort chosen") << "" << "";
        QTest::newRow("Provozovny") << "RProvoz" << "pro";
        QTest::newRow("Číslo f. ADP") << "Radp" << "adp";
    }
    void layoutAndSortRoundTrip()
    {
        QFETCH(QString, button);
        QFETCH(QString, index);
        Folder f;
        {
            // Its own scope, so the window is closed and the harness destroyed before qor.ini is
            // read.
            Harness h(f.dir());
            h.show();
            h.login(QStringLiteral("ekonom"));
            if (!button.isEmpty())
                h.w<QRadioButton>(button.toLatin1().constData())->click();
            QHeaderView *head = h.grid()->horizontalHeader();
            // Logical column 16, LISSPOL, is dragged to the front, pushing DATUM and PROVOZ one
            // place right.
            head->moveSection(head->visualIndex(16), 0);   // LISSPOL first
            h.grid()->setColumnWidth(1, 77);               // PROVOZ
            // Closing shows one question; Ok lets the window close and write its layout.
            h.messages.answers = {Answer::Ok};
            QVERIFY(h.window->close());
        }
        IniFile ini;
        ini.parse(f.read(QStringLiteral("qor.ini")));
        // Each key gridusr.<field> holds "visual position,width": PROVOZ reads 2,77 since it moved
        // from place 1 to 2 and was set to 77 pixels.
        const QString section = QStringLiteral("QOR\\TF_hlavnigridusr");
        QCOMPARE(ini.value(section, QStringLiteral("gridusr.LISSPOL")).section(QLatin1Char(','), 0, 0), QStringLiteral("0"));
        QCOMPARE(ini.value(section, QStringLiteral("gridusr.PROVOZ")), QStringLiteral("2,77"));
        QCOMPARE(ini.value(section, QStringLiteral("gridusr.DATUM")).section(QLatin1Char(','), 0, 0), QStringLiteral("1"));

        // A fresh harness on the same folder, not logged in: the sort index and column layout must
        // already be restored from qor.ini.
        Harness again(f.dir());
        QCOMPARE(again.deals().indexName(), index);
        QHeaderView *head = again.grid()->horizontalHeader();
        // Visual order after the restore: LISSPOL, DATUM, PROVOZ.
        QCOMPARE(head->logicalIndex(0), 16);
        QCOMPARE(head->logicalIndex(1), 0);
        QCOMPARE(head->logicalIndex(2), 1);
        QCOMPARE(again.grid()->columnWidth(1), 77);
    }
};

// Builds a main that creates the QApplication the widgets need; the moc include below supplies the
// Q_OBJECT code for a class declared in this .cpp.
QTEST_MAIN(TestDealList)
#include "tst_deallist.moc"
