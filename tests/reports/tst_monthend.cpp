// The month-end outputs over the demo data: the commission statement and the
// gross profit overview against SQL sums of the same deals, and one figure
// everywhere: for random filters every report's totals, the statistics rows,
// the pivot's totals and the statement's sums equal the totals panel.

#include "demo.h"
#include "app/session.h"
#include "gui/deallistpage.h"
#include "gui/monthend.h"
#include "gui/reportcommands.h"
#include "data/values.h"
#include "deals/dealfilter.h"
#include "platform/scripted.h"
#include "reports/dealreports.h"
#include "reports/graphstats.h"
#include "reports/monthend.h"
#include "totals/totals.h"
#include "appharness.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <cmath>

using namespace qor;
using namespace qor::report;
using qor::test::TestDb;

namespace {

// The active year: the session's statement reads the table named after it, and the demo data
// covers it and the year before, so every "qor%1" built with kYear - 1 reads last year's table.
constexpr int kYear = 2026;

// Hundredths of an amount, to compare figures "to the hundredth".
qint64 cents(double v) { return qRound64(v * 100); }
qint64 cents(const Amount &a) { return cents(a.toDouble()); }

// One SQLite database shared by every test: two years of demo deals plus the files a session
// started on its directory reads; it is built once through demoData().
struct DemoData {
    std::unique_ptr<TestDb> db;
    qordb::DemoResult demo;
    DemoData()
    {
        // Creates the database first; the demo fill, the configuration files and the print folder
        // below all go into its directory.
        db = TestDb::create(Dialect::SQLite, QStringLiteral("monthend"));
        qordb::DemoOptions opt;
        // Starting a year early gives the previous-year tests a table of their own to read.
        opt.fromYear = kYear - 1;
        opt.toYear = kYear;
        opt.dealsPerYear = 400;
        opt.trialDeals = 10;
        // Set to the same day and hour-free date that Desk and the harness put on their clocks, so
        // the demo data and the sessions agree on "today".
        opt.today = QDate(kYear, 12, 13);
        QString error;
        // A failed fill ends the whole run with qFatal, since every test depends on this data.
        if (!qordb::fillDemo(db->conn->db(), db->dialect(), opt, &demo, &error))
            qFatal("demo data: %s", qPrintable(error));
        qor::test::writeSqliteServerDat(db->dir.path());
        // The configuration holds the same statement that Desk assigns to session.statement,
        // selecting from the active year's table.
        qor::test::writeFile(db->dir.path(), QStringLiteral("qor.ini"),
                             QStringLiteral("[QOR]\nEditNastav_ex_Text=SELECT * from qor%1\n").arg(kYear));
        // mkpath creates the print folder and any missing parents; it is harmless when the folder
        // already exists.
        QDir().mkpath(db->dir.filePath(QStringLiteral("print")));
        // Copies each file of the build's QOR_PRINT_DIR into that folder; QFile::copy leaves a
        // file that already exists in place.
        for (const QString &name : QDir(QStringLiteral(QOR_PRINT_DIR)).entryList(QDir::Files))
            QFile::copy(QStringLiteral(QOR_PRINT_DIR "/") + name, db->dir.filePath(QStringLiteral("print/") + name));
    }
    // Looks the login up among the demo users; an unknown login gives an empty password, so the
    // login in Desk fails and stops the run.
    QString password(const QString &login) const
    {
        for (const qordb::DemoUser &u : demo.users)
            if (u.login == login)
                return u.password;
        return {};
    }
    // Runs SQL on the test database with positional binds, returning each row as a list of values
    // in column order.
    QList<QVariantList> rows(const QString &sql, const QVariantList &binds = {}) const { return db->rows(sql, binds); }
};

DemoData &demoData()
{
    // A function-local static: built on the first call, which initTestCase makes, and kept for the
    // whole run.
    static DemoData d;
    return d;
}

// A logged-in session on the active year, as the window has it.
struct Desk {
    // messages and clock are declared before session because the session is constructed with
    // references to both and members are built in declaration order.
    ScriptedMessages messages;
    ScriptedClock clock;
    Session session{messages, clock};
    // Both are made only after openDeals, since each is built on session.deals(), which has its
    // rows only then.
    std::unique_ptr<DealFilter> filter;
    std::unique_ptr<Totals> totals;

    // The steps follow the window's order: clock, start, login, statement, open, then the user's
    // own restriction; a failed start or login stops the run.
    explicit Desk(const QString &login)
    {
        // The clock is set before start and login so anything reading the time sees the same day
        // as the demo data.
        clock.current = QDateTime(QDate(kYear, 12, 13), QTime(9, 0));
        if (session.start(demoData().db->dir.path()) != Session::Start::Ok)
            qFatal("start failed");
        if (session.login(login, demoData().password(login)) != Session::Login::Success)
            qFatal("login %s failed", qPrintable(login));
        // The statement is set before openDeals so the list is loaded from the active year's
        // table.
        session.statement = QStringLiteral("SELECT * from qor%1").arg(kYear);
        session.openDeals();
        filter = std::make_unique<DealFilter>(session.deals(), messages);
        totals = std::make_unique<Totals>(session.deals(), session.ds(Session::Total));
        // A salesman's list is narrowed to his own deals, as the window does, which is why the SQL
        // expectations add his name for such logins.
        if (session.isUsr()) {
            session.deals().setFilter(session.ownDealsFilter());
            session.deals().setFiltered(true);
        }
    }
};

// The branches a login's deals may come from, for the SQL of the same deals.
QString branchesOf(const QString &login)
{
    // Only the sales manager login is limited to two branches; other logins get an empty text. The
    // leading " and" lets the result be appended to an existing WHERE.
    return login == QLatin1String("kucera") ? QStringLiteral(" and PROVOZ in ('VW', 'VWU')") : QString();
}

// ISO form, which SQLite's date(DATUM) produces, so string comparison and between work on it.
QString isoDay(const QDate &d) { return d.toString(Qt::ISODate); }

} // namespace

// QTest runs the private slots in order, each name_data slot feeding the slot of the same name one
// row at a time.
class TestMonthEnd : public QObject {
    Q_OBJECT
private slots:
    // Builds the shared database before the first test, so a failed fill stops the run before any
    // test and its time is not charged to one.
    void initTestCase() { demoData(); }

    // Per seller: the deals dated in the period, both days included, and their commissions.
    void statementMatchesSql_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("seller");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        // The "all sellers" choice of the statement, compared by value against the seller column.
        const QString all = CommissionStatement::kAllSellers;
        // A day with deals, for the statement of that day alone.
        const QDate busy = demoData()
                               .rows(QStringLiteral("select date(DATUM) from qor%1 where PRODEJCE = 'Jan Novák' "
                                                    "order by DATUM limit 1 offset 5")
                                         .arg(kYear))
                               .value(0)
                               .value(0)
                               .toDate();
        QTest::newRow("administrator, every seller, the year") << "ekonom" << all << QDate(kYear, 1, 1) << QDate(kYear, 12, 31);
        QTest::newRow("administrator, one seller, a quarter") << "ekonom" << "Jan Novák" << QDate(kYear, 4, 1) << QDate(kYear, 6, 30);
        // busy is the sixth-earliest date of that seller's deals (offset 5 in date order), so the
        // statement covers one day that has deals.
        QTest::newRow("one day, both bounds the same") << "ekonom" << "Jan Novák" << busy << busy;
        // For a salesman the requested seller is ignored: the expected SQL below uses his own user
        // name instead.
        QTest::newRow("salesman asking for all gets his own") << "novak" << all << QDate(kYear, 1, 1) << QDate(kYear, 12, 31);
        QTest::newRow("salesman asking for another gets his own") << "svoboda" << "Jan Novák" << QDate(kYear, 3, 1) << QDate(kYear, 9, 30);
        // The sales manager sees every seller but only the deals of his branches, added to the SQL
        // through branchesOf.
        QTest::newRow("sales manager, his branches") << "kucera" << all << QDate(kYear, 1, 1) << QDate(kYear, 12, 31);
    }
    // Prepares the statement, compares each seller's count and commission sums with SQL, then
    // checks the pages' layout and that the deal list is left untouched.
    void statementMatchesSql()
    {
        QFETCH(QString, login);
        QFETCH(QString, seller);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        Desk desk(login);
        ClientDataset &deals = desk.session.deals();
        // The filter and current record are saved before prepare so the end of the test can show
        // the statement restores both.
        const QString listFilter = deals.filter();
        // Moves to the fourth record, or the last one when there are fewer than four, so a
        // restored position is not trivially the first.
        deals.setRecNo(std::min(3, deals.recordCount() - 1));
        const QVariant place = deals.key();

        CommissionStatement statement(desk.session, *desk.totals, desk.clock);
        QString message;
        // prepare returns null on refusal and puts the reason in message, which the failure output
        // then shows.
        const std::unique_ptr<PreparedReport> pages = statement.prepare(from, to, seller, &message);
        QVERIFY2(pages, qPrintable(message));

        // For a salesman his own name overrides the chosen seller; otherwise the chosen seller is
        // used, and the all-sellers choice means no seller condition.
        const QString own = desk.session.isUsr() ? desk.session.userName() : QString();
        const QString who = !own.isEmpty() ? own : seller == CommissionStatement::kAllSellers ? QString() : seller;
        // One SQL row per seller: count, expected commission (PRODPROV) and paid commission
        // (PRODPROVDO), both period bounds included by between; coalesce turns an all-null sum
        // into 0. Binds are from, to and, only when a seller is named, the seller.
        const QList<QVariantList> expected = demoData().rows(
            QStringLiteral("select PRODEJCE, count(*), coalesce(sum(PRODPROV), 0), coalesce(sum(PRODPROVDO), 0) "
                           "from qor%1 where date(DATUM) between ? and ?%2%3 group by PRODEJCE order by PRODEJCE")
                .arg(kYear)
                .arg(who.isEmpty() ? QString() : QStringLiteral(" and PRODEJCE = ?"), branchesOf(login)),
            who.isEmpty() ? QVariantList{isoDay(from), isoDay(to)} : QVariantList{isoDay(from), isoDay(to), who});
        // An empty result would make every comparison below vacuous.
        QVERIFY(!expected.isEmpty());
        const std::vector<SellerCommissions> &sums = statement.sums();
        // Equal sizes plus each SQL seller found by name means the statement has exactly the SQL's
        // sellers.
        QCOMPARE(int(sums.size()), int(expected.size()));
        for (const QVariantList &row : expected) {
            const auto s = std::find_if(sums.begin(), sums.end(), [&](const SellerCommissions &c) { return c.seller == row[0].toString(); });
            QVERIFY2(s != sums.end(), qPrintable(row[0].toString()));
            QCOMPARE(s->deals, row[1].toInt());
            QCOMPARE(cents(s->expected), cents(row[2].toDouble()));
            QCOMPARE(cents(s->paid), cents(row[3].toDouble()));
        }
        // Each seller's statement starts on a page of its own and ends with his sums and the signature line.
        int starts = 0;
        // A page containing "Strana 1 z" starts a seller's section; the n-th such page must name
        // the n-th entry of sums, so pages follow the order of sums.
        for (int p = 0; p < pages->pageCount(); ++p) {
            const QString text = pages->pageText(p);
            if (!text.contains(QStringLiteral("Strana 1 z")))
                continue;
            const SellerCommissions &s = sums[size_t(starts++)];
            QVERIFY2(text.contains(s.seller), qPrintable(text.left(300)));
        }
        // Every seller in sums got exactly one starting page.
        QCOMPARE(starts, int(sums.size()));
        // Pages are joined without a separator, so a summary must fit inside one page's text to be
        // found.
        QString all;
        for (int p = 0; p < pages->pageCount(); ++p)
            all += pages->pageText(p);
        // Each seller's sums as the summary prints them, cell under cell.
        for (const SellerCommissions &s : sums) {
            // The summary as printed: heading with the seller and his deal count, then each
            // caption followed on the next line by its amount in czechAmount form.
            const QString summary = QStringLiteral("Součty prodejce %1 (%2 obchodů)\nProvize prodejce předpokládaná celkem\n%3\n"
                                                   "Provize prodejce vyplacená celkem\n%4\nZbývá vyplatit\n%5")
                                        .arg(s.seller)
                                        .arg(s.deals)
                                        .arg(czechAmount(s.expected.toDouble()), czechAmount(s.paid.toDouble()),
                                             czechAmount(s.unpaid().toDouble()));
            QVERIFY2(all.contains(summary), qPrintable(s.seller));
        }
        // One signature line per seller.
        QCOMPARE(all.count(QStringLiteral("Podpis prodejce")), int(sums.size()));
        // The list is as it was.
        QCOMPARE(deals.filter(), listFilter);
        QCOMPARE(deals.key(), place);
    }

    // The commands of the window: the items of "Tisk a Export", the dialog and the overview.
    void windowCommands_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("group");
        // group is the prefix of the window's tool button object names for that role, joined below
        // with "Provize" and "Zisk".
        QTest::newRow("administrator") << "ekonom" << "grpAdmin";
        QTest::newRow("salesman") << "svoboda" << "grpUsr";
    }
    void windowCommands()
    {
        QFETCH(QString, login);
        QFETCH(QString, group);
        // The harness window runs on the same directory and time as Desk, so the month that ended
        // is November of the active year.
        qor::test::AppHarness h(demoData().db->dir.path(), QDateTime(QDate(kYear, 12, 13), QTime(9, 0)));
        h.login(login, demoData().password(login));
        QVERIFY(h.window->loggedIn());
        // The scripted preview records each shown report's title and pages instead of displaying
        // them.
        ScriptedPreview preview;
        ReportCommands *commands = h.window->reportCommands();
        commands->setPreview(&preview);
        const bool salesman = login == QLatin1String("svoboda");

        // The statement: the dialog offers the month that ended, a salesman only himself.
        QStringList offered;
        // Called when a command opens a dialog: checks the default period is the whole previous
        // month, records the offered sellers, widens the period to the start of the year and
        // presses print.
        commands->dialogShown = [&](QDialog &d) {
            auto *dialog = qobject_cast<CommissionDialog *>(&d);
            QVERIFY(dialog);
            QCOMPARE(dialog->from(), QDate(kYear, 11, 1));
            QCOMPARE(dialog->to(), QDate(kYear, 11, 30));
            for (int k = 0; k < dialog->sellerList()->count(); ++k)
                offered << dialog->sellerList()->itemText(k);
            // The seller choice can only be changed by a non-salesman.
            QCOMPARE(dialog->sellerList()->isEnabled(), !salesman);
            dialog->fromEdit()->setDate(QDate(kYear, 1, 1));
            // The click is queued with a zero-delay timer, so it is delivered from the event loop
            // after this callback returns.
            QTimer::singleShot(0, dialog, [dialog] { dialog->findChild<QPushButton *>(QStringLiteral("TiskBtn"))->click(); });
        };
        // Pressing the tool button opens the dialog, which runs the callback above.
        h.w<QToolButton>(qPrintable(group + QStringLiteral("Provize")))->click();
        // Exactly one report reached the preview.
        QCOMPARE(preview.shown.size(), 1);
        QCOMPARE(preview.shown[0].title, statementtexts::kTitle);
        const QString all = preview.shown[0].pages.join(QLatin1Char('\n'));
        // A salesman is offered only himself and his statement has a single signature line.
        if (salesman) {
            QCOMPARE(offered, QStringList{QStringLiteral("Petr Svoboda")});
            QCOMPARE(all.count(QStringLiteral("Podpis prodejce")), 1);
            QVERIFY(all.contains(QStringLiteral("Petr Svoboda")));
        } else {
            QCOMPARE(offered.first(), CommissionStatement::kAllSellers);
            // The administrator's first choice is all sellers; every other choice gets a section
            // with its own signature line, hence the count minus one.
            QCOMPARE(all.count(QStringLiteral("Podpis prodejce")), int(offered.size()) - 1);
        }

        // The overview: the listed deals; its totals row is the panel's; last year beside it; printed.
        commands->dialogShown = [&](QDialog &d) {
            auto *w = qobject_cast<ProfitWindow *>(&d);
            QVERIFY(w);
            // The checks are queued so they run once the window is on screen; w is captured by
            // value, the rest by reference.
            QTimer::singleShot(0, w, [&, w] {
                Totals &totals = h.window->dealListPage()->totals();
                QTableWidget *table = w->table();
                // The last table row is the totals row; its last column must show the panel's
                // result total (CISLO4) in the same text form.
                const int last = table->rowCount() - 1;
                QCOMPARE(table->item(last, 0)->text(), QStringLiteral("Celkem"));
                QCOMPARE(table->item(last, table->columnCount() - 1)->text(), czechAmount(totals.value(deal::CISLO4)));
                QVERIFY(!w->chartImage().isNull());
                // A salesman cannot switch the overview to actual figures.
                QCOMPARE(w->findChild<QRadioButton *>(QStringLiteral("SkutecnostBtn"))->isEnabled(), !salesman);
                // Ticking last year's box loads the previous year: the table becomes one name
                // column plus three columns (this year, last year, change) for each of the twelve
                // months and the total, 1 + 3 * 13 = 40, and column 2 is last year's January.
                w->findChild<QCheckBox *>(QStringLiteral("LoniBox"))->setChecked(true);
                QVERIFY(w->overview().previous());
                QCOMPARE(table->columnCount(), 1 + 3 * 13);
                QCOMPARE(table->horizontalHeaderItem(2)->text(), QStringLiteral("leden %1").arg(kYear - 1));
                // Printing hands the overview to the preview; accept then closes the window so the
                // command returns.
                w->findChild<QPushButton *>(QStringLiteral("TiskBtn"))->click();
                w->accept();
            });
        };
        h.w<QToolButton>(qPrintable(group + QStringLiteral("Zisk")))->click();
        // The second preview entry is the overview, and its pages mention the comparison with the
        // previous year.
        QCOMPARE(preview.shown.size(), 2);
        QCOMPARE(preview.shown[1].title, QStringLiteral("Přehled hrubého zisku"));
        QVERIFY(preview.shown[1].pages.join(QLatin1Char('\n')).contains(QStringLiteral("Srovnání s rokem %1").arg(kYear - 1)));
        // Neither command showed any message.
        QCOMPARE(h.messages.texts(), QStringList());
    }

    // A period whose start is after its end is refused as a bad period; a valid period three years
    // back has no deals in the active table and is refused for that.
    void statementRefusesAWrongPeriod()
    {
        Desk desk(QStringLiteral("ekonom"));
        CommissionStatement statement(desk.session, *desk.totals, desk.clock);
        QString message;
        QVERIFY(!statement.prepare(QDate(kYear, 5, 2), QDate(kYear, 5, 1), CommissionStatement::kAllSellers, &message));
        QCOMPARE(message, statementtexts::kBadPeriod);
        QVERIFY(!statement.prepare(QDate(kYear - 3, 1, 1), QDate(kYear - 3, 1, 31), CommissionStatement::kAllSellers, &message));
        QCOMPARE(message, statementtexts::kNoDeals);
    }

    // A salesman is offered only his own name; the sales manager gets the all-sellers choice
    // first, then the distinct sellers of his branches.
    void sellerChoices()
    {
        Desk salesman(QStringLiteral("novak"));
        QCOMPARE(CommissionStatement(salesman.session, *salesman.totals, salesman.clock).sellerChoices(),
                 QStringList{QStringLiteral("Jan Novák")});
        Desk manager(QStringLiteral("kucera"));
        QStringList expected{CommissionStatement::kAllSellers};
        for (const QVariantList &r : demoData().rows(
                 QStringLiteral("select distinct PRODEJCE from qor%1 where 1 = 1%2").arg(kYear).arg(branchesOf("kucera"))))
            expected << r[0].toString();
        QStringList got = CommissionStatement(manager.session, *manager.totals, manager.clock).sellerChoices();
        QCOMPARE(got.first(), CommissionStatement::kAllSellers);
        // Both lists are sorted after their first entry only, so the all-sellers entry must come
        // first while the order of the names is not checked.
        std::sort(expected.begin() + 1, expected.end());
        std::sort(got.begin() + 1, got.end());
        QCOMPARE(got, expected);
    }

    // Every cell of the pivot: the SQL sum of its deals by row and month.
    void pivotMatchesSql_data()
    {
        // The enums travel through the QTest columns as int and are cast back in the test.
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("figure");
        QTest::addColumn<bool>("actual");
        // When set, the list is filtered to that branch before the pivot is built, and the SQL
        // adds the same condition.
        QTest::addColumn<QString>("branch");   // a branch filter of the list, or none
        QTest::newRow("seller, result expected") << int(PivotRows::Seller) << int(PivotFigure::Result) << false << "";
        QTest::newRow("seller, result actual") << int(PivotRows::Seller) << int(PivotFigure::Result) << true << "";
        QTest::newRow("branch, revenue expected") << int(PivotRows::Branch) << int(PivotFigure::Revenue) << false << "";
        QTest::newRow("branch, revenue actual") << int(PivotRows::Branch) << int(PivotFigure::Revenue) << true << "";
        QTest::newRow("model, cost actual, VW") << int(PivotRows::Model) << int(PivotFigure::Cost) << true << "VW";
        QTest::newRow("model, count, S") << int(PivotRows::Model) << int(PivotFigure::Count) << false << "S";
        QTest::newRow("seller, cost expected, O") << int(PivotRows::Seller) << int(PivotFigure::Cost) << false << "O";
    }
    void pivotMatchesSql()
    {
        QFETCH(int, rows);
        QFETCH(int, figure);
        QFETCH(bool, actual);
        QFETCH(QString, branch);
        Desk desk(QStringLiteral("ekonom"));
        if (!branch.isEmpty()) {
            desk.session.deals().setFilter(DealFilter::branchTerm(branch));
            desk.session.deals().setFiltered(true);
        }
        // The spec's fields are rows, figure, actual-or-expected and the active year.
        const PivotSpec spec{PivotRows(rows), PivotFigure(figure), actual, kYear};
        const Pivot pivot = buildPivot(desk.session.deals(), spec);
        // pivotField gives the deal column of the figure, or null for the count figure; a null
        // field makes the SQL use count(*).
        const char *field = pivotField(spec.figure, actual);
        const QString key = rows == int(PivotRows::Seller) ? "PRODEJCE" : rows == int(PivotRows::Branch) ? "PROVOZ" : "MODELRADA";
        const QString sum = field ? QStringLiteral("coalesce(sum(%1), 0)").arg(QLatin1String(field)) : QStringLiteral("count(*)");
        // One SQL row per row key and month number, the month taken from DATUM with strftime; with
        // a branch the rows are limited to it.
        const QList<QVariantList> expected = demoData().rows(
            QStringLiteral("select %1, cast(strftime('%m', DATUM) as integer), %2 from qor%3 %4 group by 1, 2")
                .arg(key, sum)
                .arg(kYear)
                .arg(branch.isEmpty() ? QString() : QStringLiteral("where PROVOZ = '%1'").arg(branch)));
        QVERIFY(!expected.isEmpty());
        std::map<QString, qint64> rowTotals;
        qint64 grand = 0;
        for (const QVariantList &r : expected) {
            // SQL values are turned into the pivot's row captions before lookup, since the pivot
            // names its rows by caption.
            const QString name = pivotRowCaption(spec.rows, r[0].toString());
            const int line = pivot.row(name);
            QVERIFY2(line >= 0, qPrintable(name));
            // Month numbers start at 1 and the pivot's month cells at 0, so January is cell 0.
            QCOMPARE(cents(pivot.cells[size_t(line)][size_t(r[1].toInt() - 1)]), cents(r[2].toDouble()));
            // Per-row and grand totals are summed from the SQL cells in hundredths, to compare
            // with the pivot's total column and total row.
            rowTotals[name] += cents(r[2].toDouble());
            grand += cents(r[2].toDouble());
        }
        // Together with each SQL row being found, equal sizes mean the pivot has no row without
        // deals.
        QCOMPARE(int(pivot.names.size()), int(rowTotals.size()));
        for (const auto &[name, total] : rowTotals)
            QCOMPARE(cents(pivot.cells[size_t(pivot.row(name))][Pivot::kTotal]), total);
        QCOMPARE(cents(pivot.total[Pivot::kTotal]), grand);
        // All the active table's deals are dated in the active year, so no out-of-year column
        // appears.
        QVERIFY(!pivot.otherDates);
    }

    // A deal dated outside the active year has a column of its own; the totals keep it.
    void pivotKeepsDealsOutsideTheYear()
    {
        // Moves the first deal to the last day of the previous year and checks the pivot puts its
        // result in the kOther column.
        Desk desk(QStringLiteral("ekonom"));
        ClientDataset &deals = desk.session.deals();
        deals.first();
        // The deal's result, seller and month are read before the edit, to trace where its amount
        // goes.
        const double result = deals.asFloat(deal::ROZDIL5);
        const QString seller = deals.text(deal::PRODEJCE);
        const int month = deals.asDateTime(deal::DATUM).date().month();
        const Pivot before = buildPivot(deals, {PivotRows::Seller, PivotFigure::Result, false, kYear});
        deals.edit();
        deals.setValue(deal::DATUM, QDateTime(QDate(kYear - 1, 12, 31), QTime()));
        deals.post();
        const Pivot after = buildPivot(deals, {PivotRows::Seller, PivotFigure::Result, false, kYear});
        QVERIFY(after.otherDates);
        const size_t line = size_t(after.row(seller));
        // The moved deal alone fills its seller's kOther cell, its old month cell drops by exactly
        // its result, and the grand total is unchanged.
        QCOMPARE(cents(after.cells[line][Pivot::kOther]), cents(result));
        QCOMPARE(cents(after.cells[line][size_t(month - 1)]), cents(before.cells[line][size_t(month - 1)]) - cents(result));
        QCOMPARE(cents(after.total[Pivot::kTotal]), cents(before.total[Pivot::kTotal]));
        // cancelUpdates is called after post so the moved date is not kept in the list.
        deals.cancelUpdates();
    }

    // Last year's figures beside this year's: read with the user's rights, with the list's filter.
    void previousYear_data()
    {
        QTest::addColumn<QString>("login");
        // Each where clause reproduces the rights of that login over last year's deals.
        QTest::addColumn<QString>("where");   // last year's deals the user may see
        QTest::newRow("administrator") << "ekonom" << "1 = 1";
        QTest::newRow("sales manager") << "kucera" << "PROVOZ in ('VW', 'VWU')";
        QTest::newRow("salesman") << "novak" << "PRODEJCE = 'Jan Novák'";
    }
    void previousYear()
    {
        QFETCH(QString, login);
        QFETCH(QString, where);
        Desk desk(login);
        // The overview takes its active year from the session's statement.
        ProfitOverview overview(desk.session, desk.clock);
        QCOMPARE(overview.activeYear(), kYear);
        QString why;
        // Loading last year fills why on failure; build then makes both pivots, the previous one
        // only when it was loaded.
        QVERIFY2(overview.loadPreviousYear(&why), qPrintable(why));
        overview.build();
        QVERIFY(overview.previous());
        const Pivot &last = *overview.previous();
        const QList<QVariantList> expected = demoData().rows(
            QStringLiteral("select PRODEJCE, cast(strftime('%m', DATUM) as integer), sum(ROZDIL5) from qor%1 where %2 "
                           "group by 1, 2")
                .arg(kYear - 1)
                .arg(where));
        qint64 grand = 0;
        for (const QVariantList &r : expected) {
            const int line = last.row(r[0].toString());
            QVERIFY2(line >= 0, qPrintable(r[0].toString()));
            QCOMPARE(cents(last.cells[size_t(line)][size_t(r[1].toInt() - 1)]), cents(r[2].toDouble()));
            grand += cents(r[2].toDouble());
        }
        QCOMPARE(cents(last.total[Pivot::kTotal]), grand);
        // The previous pivot has one row per distinct seller the user may see.
        QCOMPARE(int(last.names.size()), int(demoData().rows(
            QStringLiteral("select distinct PRODEJCE from qor%1 where %2").arg(kYear - 1).arg(where)).size()));
        // The table's cells: this year, last year, the change in per cent; the last row the totals.
        const int totalRow = overview.tableRows() - 1;
        // Column 0 holds the row names, so for January column 1 is this year, column 2 last year
        // and column 3 the change.
        const int january = 1;
        const double now = overview.tableValue(totalRow, january).toDouble();
        const double before = overview.tableValue(totalRow, january + 1).toDouble();
        QCOMPARE(cents(before), cents(last.total[0]));
        QCOMPARE(cents(now), cents(overview.current().total[0]));
        // The change is compared to hundredths of a per cent; dividing by the absolute previous
        // value keeps a shrinking loss positive, for example -1000 to -500 gives 500 / 1000 * 100
        // = 50.
        QCOMPARE(qRound(overview.tableValue(totalRow, january + 2).toDouble() * 100),
                 qRound((now - before) / std::fabs(before) * 100 * 100));
    }

    // Last year's deals of the same filter, its period a year back.
    void previousYearWithTheListFilter()
    {
        // A branch filter and a date range set on the administrator's panel; last year's pivot
        // must use the same filter with its dates a year back.
        Desk desk(QStringLiteral("ekonom"));
        FilterPanels &s = desk.filter->state;
        s.adm = FilterPanels::Adm::VW;
        s.boxDat = true;
        s.from = QStringLiteral("28.2.%1").arg(kYear);
        s.to = QStringLiteral("1.7.%1").arg(kYear);
        desk.filter->applyAll(true);
        ProfitOverview overview(desk.session, desk.clock);
        // The count figure makes the total a deal count, so its hundredths are the SQL count times
        // 100.
        overview.spec.figure = PivotFigure::Count;
        QString why;
        QVERIFY2(overview.loadPreviousYear(&why), qPrintable(why));
        overview.build();
        // The SQL's bounds are exclusive, as the panel's dates are, and both are moved one year
        // back.
        const int expected = demoData().rows(QStringLiteral("select count(*) from qor%1 where PROVOZ = 'VW' and "
                                                            "date(DATUM) > '%2-02-28' and date(DATUM) < '%2-07-01'")
                                                 .arg(kYear - 1)
                                                 .arg(kYear - 1)).first()[0].toInt();
        QVERIFY(expected > 0);
        QCOMPARE(cents(overview.previous()->total[Pivot::kTotal]), qint64(expected) * 100);
    }

    void yearEarlier_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");
        // Only dates compared with DATUM lose a year; a leap day, which has no counterpart a year
        // back, becomes the end of February; the field name matches in any case and without spaces
        // around the operator; other fields' date-like texts stay as they are.
        QTest::newRow("a range") << "PROVOZ = 'S' and DATUM > '1.3.2026' and DATUM < '1.10.2026'"
                                 << "PROVOZ = 'S' and DATUM > '1.3.2025' and DATUM < '1.10.2025'";
        QTest::newRow("leap day, any case, no blanks") << "datum>='29.2.2028' and datum<='31.12.2028'"
                                                       << "datum>='28.2.2027' and datum<='31.12.2027'";
        QTest::newRow("other fields keep their texts") << "ODBERATEL = '1.1.2026' and DATUM > '5.5.2026'"
                                                       << "ODBERATEL = '1.1.2026' and DATUM > '5.5.2025'";
        QTest::newRow("no dates") << "PRODEJCE = 'Jan Novák'" << "PRODEJCE = 'Jan Novák'";
    }
    void yearEarlier()
    {
        QFETCH(QString, filter);
        QFETCH(QString, expected);
        // yearEarlier works on the filter text alone and needs no session.
        QCOMPARE(report::yearEarlier(filter), expected);
    }

    // With the first catalogue year active there is no table for the year before, so loading fails
    // with a message naming that year, and build still runs with no previous pivot.
    void previousYearMissing()
    {
        Desk desk(QStringLiteral("ekonom"));
        desk.session.statement = QStringLiteral("SELECT * from qor%1").arg(qor::catalogue::kFirstYear);
        ProfitOverview overview(desk.session, desk.clock);
        QString why;
        QVERIFY(!overview.loadPreviousYear(&why));
        QCOMPARE(why, QStringLiteral("Obchody roku %1 v databázi nejsou.").arg(qor::catalogue::kFirstYear - 1));
        overview.build();
        QVERIFY(!overview.previous());
    }

    void changePercent_data()
    {
        QTest::addColumn<double>("previous");
        QTest::addColumn<double>("current");
        QTest::addColumn<double>("change");   // NaN: none
        QTest::newRow("up") << 1000.0 << 1250.0 << 25.0;
        QTest::newRow("down") << 1000.0 << 900.0 << -10.0;
        QTest::newRow("from a loss to a smaller loss") << -1000.0 << -500.0 << 50.0;
        QTest::newRow("from a loss to a profit") << -1000.0 << 1000.0 << 200.0;
        // With nothing last year there is no percentage; NaN in the table stands for an empty
        // result.
        QTest::newRow("nothing last year") << 0.0 << 500.0 << qQNaN();
    }
    void changePercent()
    {
        QFETCH(double, previous);
        QFETCH(double, current);
        QFETCH(double, change);
        // fromDouble's result is dereferenced directly, as each value here is an ordinary amount.
        const auto got = report::changePercent(*Amount::fromDouble(previous), *Amount::fromDouble(current));
        // A value is returned exactly when the row expects a number.
        QCOMPARE(bool(got), !std::isnan(change));
        if (got)
            QCOMPARE(*got, change);
    }

    // One figure everywhere, for a table of random filters of the administrator's panel.
    void oneFigureEverywhere_data()
    {
        QTest::addColumn<QString>("branch");
        QTest::addColumn<QString>("seller");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<bool>("noUsed");
        QTest::addColumn<bool>("noLocked");
        // A fixed seed makes the table, and any failing row, the same on every run.
        QRandomGenerator random(35);   // the same table every run
        // An empty entry means no filter on that field; it can be drawn like any other.
        const QStringList branches{"", "S", "VW", "VWU", "O"};
        const QStringList sellers{"", "Jan Novák", "Petr Svoboda", "Lucie Černá"};
        QStringList models{""};
        for (const QVariantList &r : demoData().rows(QStringLiteral("select distinct MODELRADA from qor%1").arg(kYear)))
            models << r[0].toString();
        // 24 rows; every fourth (k = 3, 7, ..., 23) is a statement-style row, so six of them.
        for (int k = 0; k < 24; ++k) {
            // The start falls inside the year (0 to 364 days after its first day), the end 1 to
            // 199 days later, possibly in the next year.
            const QDate a = QDate(kYear, 1, 1).addDays(random.bounded(365));
            const QDate b = a.addDays(random.bounded(1, 200));
            // The dates are drawn every time and used only when this is true, so later draws do
            // not depend on it.
            const bool dates = random.bounded(2) == 1;
            // 0 sets neither option, 1 excludes used deals, 2 excludes locked ones.
            const int used = random.bounded(3);   // off, no used, no locked: the panel's two options exclude each other
            // Statement rows draw a seller from index 1 on, skipping the empty entry, and always
            // carry the dates.
            if (k % 4 == 3) {
                // The statement's kind of filter: a seller and a period, nothing else.
                QTest::addRow("random %d, seller and dates", k) << QString() << sellers[random.bounded(1, sellers.size())]
                                                                << QString() << a << b << false << false;
                continue;
            }
            // A model is set in about one row of three; the rest leave it empty.
            QTest::addRow("random %d", k) << branches[random.bounded(branches.size())]
                                          << sellers[random.bounded(sellers.size())]
                                          << (random.bounded(3) == 0 ? models[random.bounded(models.size())] : QString())
                                          << (dates ? a : QDate()) << (dates ? b : QDate()) << (used == 1) << (used == 2);
        }
    }
    // Sets the panel from the row, then checks that the panel, each deal report, the statistics
    // row, every pivot and, where it applies, the statement show the same totals.
    void oneFigureEverywhere()
    {
        QFETCH(QString, branch);
        QFETCH(QString, seller);
        QFETCH(QString, model);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(bool, noUsed);
        QFETCH(bool, noLocked);
        Desk desk(QStringLiteral("ekonom"));
        FilterPanels &s = desk.filter->state;
        using Adm = FilterPanels::Adm;
        // The branch code is mapped to the panel's option; an empty code leaves the panel without
        // a branch.
        s.adm = branch == "S" ? Adm::Skoda : branch == "VW" ? Adm::VW : branch == "VWU" ? Adm::VWU : branch == "O" ? Adm::Ojete : Adm::None;
        if (!seller.isEmpty())
            s.seller = seller;
        if (!model.isEmpty())
            s.model = model;
        // The date box is ticked only when the row has dates.
        s.boxDat = from.isValid();
        s.from = values::formatDate(from);
        s.to = values::formatDate(to);
        s.boxOj = noUsed;
        s.boxZam = noLocked;
        // Applies all the panel's settings to the list before any totals are read.
        desk.filter->applyAll(true);
        ClientDataset &deals = desk.session.deals();
        Totals &totals = *desk.totals;
        // Recomputes the panel's totals over the filtered list.
        totals.PrepocitejSoucty();
        // A panel total in hundredths, for comparing with SQL and the reports.
        auto panel = [&](const DealField &f) { return cents(totals.value(f)); };

        // The panel against SQL over the same deals.
        QStringList where{"1 = 1"};
        if (!branch.isEmpty())
            where << QStringLiteral("PROVOZ = '%1'").arg(branch);
        if (!seller.isEmpty())
            where << QStringLiteral("PRODEJCE = '%1'").arg(seller);
        if (!model.isEmpty())
            where << QStringLiteral("MODELRADA = '%1'").arg(model);
        // Both date bounds are exclusive, as the panel's are.
        if (from.isValid())
            where << QStringLiteral("date(DATUM) > '%1' and date(DATUM) < '%2'").arg(isoDay(from), isoDay(to));
        // Excluding used deals means excluding the branch code O.
        if (noUsed)
            where << QStringLiteral("PROVOZ <> 'O'");
        if (noLocked)
            where << QStringLiteral("coalesce(ZAMEK1, '') <> 'Obchod je uzamčen'");   // an empty text compares as ''
        // One row: the count, then ten sums; columns 1 to 8 line up with panelFields, 9 is the
        // expected commission and 10 the paid one.
        const QVariantList sql = demoData().rows(
            QStringLiteral("select count(*), coalesce(sum(PODORA), 0), coalesce(sum(NAKLAD_CEL), 0), coalesce(sum(VYNOS_CEL), 0), "
                           "coalesce(sum(ROZDIL5), 0), coalesce(sum(PODPORADOS), 0), coalesce(sum(SKUTNAK), 0), "
                           "coalesce(sum(SKUTVYN), 0), coalesce(sum(TOTAL), 0), coalesce(sum(PRODPROV), 0), "
                           "coalesce(sum(PRODPROVDO), 0) from qor%1 where %2")
                .arg(kYear)
                .arg(where.join(QStringLiteral(" and "))))
                                   .first();
        QCOMPARE(deals.recordCount(), sql[0].toInt());
        // Listed in the order of SQL columns 1 to 8, so panelFields[k] is checked against column k
        // + 1.
        const DealField panelFields[] = {deal::CISLO1, deal::CISLO2, deal::CISLO3, deal::CISLO4,
                                         deal::PODDOSTOT, deal::SKUTNAKTOT, deal::SKUTVYNTOT, deal::CELKEMTOT};
        for (size_t k = 0; k < std::size(panelFields); ++k)
            QCOMPARE(panel(panelFields[k]), cents(sql[int(k) + 1].toDouble()));

        // Every deal report's totals: the fields they share with the panel.
        ScriptedPreview preview;
        // The reports share the desk's totals, so each prepareTotals below overwrites the fields
        // it fills.
        DealReports reports(desk.session, *desk.filter, totals, desk.messages, desk.clock, preview);
        // The expected-figures report: its PODORA total must equal the panel's first figure.
        reports.prepareTotals(DealReport::Predpoklad);
        QCOMPARE(cents(totals.value(deal::PODORA)), panel(deal::CISLO1));
        // The report's result is kept in whole crowns, as the panel's rounded.
        QCOMPARE(totals.value(deal::ROZDIL5), Amount::fromDouble(totals.value(deal::CISLO4))->roundedToWhole(Rounding::HalfAwayFromZero).toDouble());
        // Kept for the statement check at the end, which must produce the same expected
        // commission.
        const qint64 expectedCommission = cents(totals.value(deal::PRODPROV));
        QCOMPARE(expectedCommission, cents(sql[9].toDouble()));
        // The actual-figures report: its totals must match SQL columns 5 (PODPORADOS), 8 (TOTAL)
        // and 10 (paid commission).
        reports.prepareTotals(DealReport::Skutecnost);
        QCOMPARE(cents(totals.value(deal::PODDOSTOT)), cents(sql[5].toDouble()));
        QCOMPARE(cents(totals.value(deal::CELKEMTOT)), cents(sql[8].toDouble()));
        const qint64 paidCommission = cents(totals.value(deal::PRODPRTOR));
        QCOMPARE(paidCommission, cents(sql[10].toDouble()));
        // The statistics report must leave the four actual totals equal to the panel's.
        reports.prepareTotals(DealReport::Statistiky);
        for (const DealField &f : {deal::SKUTNAKTOT, deal::SKUTVYNTOT, deal::CELKEMTOT, deal::PODDOSTOT})
            QCOMPARE(panel(f), cents(totals.value(f)));
        // The overview report must reproduce all eight panel totals.
        reports.prepareTotals(DealReport::Prehled);
        for (const DealField &f : panelFields)
            QCOMPARE(panel(f), cents(totals.value(f)));

        // The statistics row of the filter.
        GraphStats stats(desk.session, *desk.filter, desk.messages, desk.clock);
        stats.kindChosen(GraphStats::Kind::Seller);
        stats.PridejDataDoGrafu();
        ClientDataset &row = stats.rows();
        row.first();
        for (const DealField &f : panelFields)
            QCOMPARE(cents(row.asFloat(f)), panel(f));

        // The pivot's totals, figure by figure, and its count.
        const std::pair<PivotFigure, DealField> expectedFigures[] = {
            {PivotFigure::Result, deal::CISLO4}, {PivotFigure::Revenue, deal::CISLO3}, {PivotFigure::Cost, deal::CISLO2}};
        const std::pair<PivotFigure, DealField> actualFigures[] = {
            {PivotFigure::Result, deal::CELKEMTOT}, {PivotFigure::Revenue, deal::SKUTVYNTOT}, {PivotFigure::Cost, deal::SKUTNAKTOT}};
        // The grand total must not depend on how the pivot groups its rows.
        for (const PivotRows by : {PivotRows::Seller, PivotRows::Branch, PivotRows::Model}) {
            for (const auto &[figure, field] : expectedFigures)
                QCOMPARE(cents(buildPivot(deals, {by, figure, false, kYear}).total[Pivot::kTotal]), panel(field));
            for (const auto &[figure, field] : actualFigures)
                QCOMPARE(cents(buildPivot(deals, {by, figure, true, kYear}).total[Pivot::kTotal]), panel(field));
            // The count pivot's total is in units of deals, so its hundredths are the record count
            // times 100.
            QCOMPARE(cents(buildPivot(deals, {by, PivotFigure::Count, false, kYear}).total[Pivot::kTotal]),
                     qint64(deals.recordCount()) * 100);
        }

        // The statement of the same deals: a seller's, over the list's open date range, the same as the reports' commissions.
        if (!seller.isEmpty() && branch.isEmpty() && model.isEmpty() && !noUsed && !noLocked) {
            // The list's bounds are exclusive and the statement's inclusive, so the statement
            // covers from + 1 to to - 1; for example from the 10th to the 20th gives the 11th to
            // the 19th. Without dates the statement covers the whole year.
            const QDate first = from.isValid() ? from.addDays(1) : QDate(kYear, 1, 1);
            const QDate last = from.isValid() ? to.addDays(-1) : QDate(kYear, 12, 31);
            CommissionStatement statement(desk.session, totals, desk.clock);
            QString message;
            // When to is the day after from the range is empty and prepare is not called; a made
            // statement holds the one chosen seller, read with front().
            const bool made = first <= last && statement.prepare(first, last, seller, &message) != nullptr;
            const qint64 count = made ? statement.sums().front().deals : 0;
            QCOMPARE(count, qint64(deals.recordCount()));
            // A statement is made exactly when the list has deals, since prepare refuses a period
            // without any.
            QCOMPARE(made, deals.recordCount() > 0);
            if (made) {
                // The statement's commissions must match the reports' expected and paid totals
                // saved above.
                QCOMPARE(cents(statement.sums().front().expected), expectedCommission);
                QCOMPARE(cents(statement.sums().front().paid), paidCommission);
            }
        }
    }
};

int main(int argc, char **argv)
{
    // QApplication rather than a core application, since the tests build dialogs and widgets.
    QApplication app(argc, argv);
    TestMonthEnd t;
    // qExec runs every private slot of the class with the command-line options.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_monthend.moc"
