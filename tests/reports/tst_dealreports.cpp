// The deal report commands headless: the real window's session, filters and
// totals, the shipped templates and the scripted preview, which records the
// text of every prepared page.

#include "app/password.h"
#include "data/values.h"
#include "gui/deallistpage.h"
#include "gui/mainwindow.h"
#include "gui/reportcommands.h"
#include "gui/reportpreview.h"
#include "platform/scripted.h"
#include "reports/dealreports.h"
#include "reports/engine.h"
#include "appharness.h"
#include "testdb.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cmath>

using namespace qor;
using namespace qor::report;
using qor::test::TestDb;

namespace {

// All three users log in with this one password; Folder hashes it once and stores the same hash
// for each of them.
const QString kPassword = QStringLiteral("heslo");
const QString kAdmin = QStringLiteral("Eva Adminová");
const QString kNovak = QStringLiteral("Jan Novák");
const QString kMaly = QStringLiteral("Petr Malý");

// Every amount the reports read, per deal; customers are unique so a page shows which deals it holds.
struct Deal {
    // Plain C strings go to the database through QString::fromUtf8 or the QVariant constructor, so
    // the non-ASCII seller and customer names must stay UTF-8.
    const char *adp, *provoz, *seller, *customer, *model;
    bool locked;
    // Amounts in the order of kMoneyFields: money[k] is the value of column kMoneyFields[k].
    // Folder inserts each one under that name, and money() reads it back the same way.
    double money[24];
};
// The 24 amount columns of a deal row, in the order of Deal::money.
const char *const kMoneyFields[24] = {
    "NAKCENABEZ", "DODMONT", "DODMONT1", "DODMONTROZ", "BONUSY", "PRODCENACE", "ROZDIL2", "PODORA",
    "ROZDIL3", "LSPROV", "POJPROV", "ROZDIL4", "ZPRPROV", "PRODPROV", "ROZDIL5", "ROZDIL6",
    "PODPORADOS", "LSPROVDOS", "POJPROVDOS", "ZPRPROVDOS", "PRODPROVDO", "TOTAL", "CENACENIK", "SLEVA"};
// Five deals, each customer appearing once. Two deals share invoice F7 but differ in branch and
// seller, so a filter on the invoice number lists both. Only F3 is locked. The seller kNovak holds
// F1, F3 and the "S" F7 (three deals); kMaly holds F2 and the "VWU" F7.
const Deal kDeals[] = {
    {"F1", "S", "Jan Novák", "Alfa s.r.o.", "Octavia", false,
     {1234567.5, 1000, 1500, 500, 20000, 1300000, 65432.5, 20000, 85432.5, 3000, 1200, 89632.5, 2000, 4000, 1.5, 10.5,
      25000, 3100, 1100, 2000, 4100, 5000.25, 1400000, 100000}},
    {"F2", "VW", "Petr Malý", "Beta a.s.", "Golf", false,
     {100000.25, 0, 0, 0, 5000, 120000, 19999.75, 0, 19999.75, 0, 0, 19999.75, 0, 1500, 1.0, -2.5,
      0, 0, 0, 0, 1500, 18499.75, 130000, 10000}},
    {"F3", "O", "Jan Novák", "Cyril Dvořák", "Octavia", true,
     {300000, 0, 0, 0, 0, 320000, 20000, 0, 20000, 0, 500, 20500, 0, 1000, 19500, 19499,
      0, 0, 500, 0, 1000, 19499, 0, 0}},
    {"F7", "VWU", "Petr Malý", "Dana Veselá", "Caddy", false,
     {500000, 2000, 2500, 500, 10000, 560000, 70000, 15000, 85000, 2500, 0, 87500, 1000, 3000, 83500, 83500.4,
      12000, 2500, 0, 1000, 3000, 81000, 600000, 40000}},
    {"F7", "S", "Jan Novák", "Emil Černý", "Fabia", false,
     {250000, 0, 0, 0, 0, 270000, 20000, 5000, 25000, 0, 0, 25000, 0, 2000, 23000, 22999.5,
      6000, 0, 0, 0, 2000, 24000, 280000, 10000}},
};

// Totals each report prepares: (deal field, totals field, whole crowns).
struct Sum {
    // dealField names a column of kMoneyFields. totalField names the total as the totals panel
    // knows it. whole means the expected total is rounded to whole crowns before it is compared.
    const char *dealField, *totalField;
    bool whole;
};
// Thirteen totals for Predpoklad. Only ROZDIL5 is whole: over all five deals 1.5 + 1.0 + 19500 +
// 83500 + 23000 = 107002.5, which rounds to 107003. For the salesman's three deals it is 1.5 +
// 19500 + 23000 = 42501.5, which rounds to 42502.
const QList<Sum> kPredpokladSums{{"NAKCENABEZ", "NAKCENABEZ", false}, {"DODMONT", "DODMONT", false},
                                 {"BONUSY", "BONUSY", false}, {"PRODCENACE", "PRODCENACE", false},
                                 {"ROZDIL2", "ROZDIL2", false}, {"PODORA", "PODORA", false},
                                 {"ROZDIL3", "ROZDIL3", false}, {"LSPROV", "LSPROV", false},
                                 {"POJPROV", "POJPROV", false}, {"ROZDIL4", "ROZDIL4", false},
                                 {"ZPRPROV", "ZPRPROV", false}, {"PRODPROV", "PRODPROV", false},
                                 {"ROZDIL5", "ROZDIL5", true}};
// Here several deal columns are summed into totals of another name, e.g. PODPORADOS into
// PODDOSTOT. ROZDIL6 is whole: 10.5 - 2.5 + 19499 + 83500.4 + 22999.5 = 126006.9, which rounds to
// 126007.
const QList<Sum> kSkutecnostSums{{"NAKCENABEZ", "NAKCENABEZ", false}, {"DODMONT1", "DODMONT1", false},
                                 {"BONUSY", "BONUSY", false}, {"DODMONTROZ", "DODMONTROZ", false},
                                 {"PRODCENACE", "PRODCENACE", false}, {"ROZDIL2", "ROZDIL2", false},
                                 {"PODPORADOS", "PODDOSTOT", false}, {"LSPROVDOS", "LSPRTOTR", false},
                                 {"POJPROVDOS", "POJPRTOTR", false}, {"ZPRPROVDOS", "ZPRPRTOTR", false},
                                 {"PRODPROVDO", "PRODPRTOR", false}, {"TOTAL", "CELKEMTOT", false},
                                 {"ROZDIL6", "ROZDIL6", true}};
// Statistiky prepares only unrounded totals, among them SLEVA and CENACENIK, which no other report
// sums.
const QList<Sum> kStatistikySums{{"SLEVA", "SLEVA", false}, {"CENACENIK", "CENACENIK", false},
                                 {"NAKCENABEZ", "NAKCENABEZ", false}, {"BONUSY", "BONUSY", false},
                                 {"DODMONT", "DODMONT", false}, {"DODMONT1", "DODMONT1", false},
                                 {"DODMONTROZ", "DODMONTROZ", false}, {"PRODCENACE", "PRODCENACE", false},
                                 {"PODPORADOS", "PODDOSTOT", false}, {"LSPROVDOS", "LSPRTOTR", false},
                                 {"POJPROVDOS", "POJPRTOTR", false}, {"ZPRPROVDOS", "ZPRPRTOTR", false},
                                 {"PRODPROVDO", "PRODPRTOR", false}, {"TOTAL", "CELKEMTOT", false}};
// Rychlý přehled sums four columns into totals partly named otherwise. PODORA goes into CISLO1 and
// ROZDIL5 into CISLO4; the current-deal and missing-template tests read those two names.
const QList<Sum> kPrehledSums{{"PODORA", "CISLO1", false}, {"PODPORADOS", "PODDOSTOT", false},
                              {"TOTAL", "CELKEMTOT", false}, {"ROZDIL5", "CISLO4", false}};

// Linear search of the column list. A name not found aborts the whole run through qFatal, so a
// misspelt field in a Sum list cannot be quietly summed as zero.
double money(const Deal &d, const char *field)
{
    for (int k = 0; k < 24; ++k)
        if (qstrcmp(kMoneyFields[k], field) == 0)
            return d.money[k];
    qFatal("no amount %s", field);
}

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -floor(3) = -3, where floor(v + 0.5)
// alone would give -2.
double roundHalfAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

// A throwaway SQLite folder with three users, the five deals, the files the application reads on
// start and a copy of every shipped template. Tests add rows or edit templates before opening a
// Harness on dir().
struct Folder {
    // dir() is this database's folder. Each test declares its Folder before its Harness, so the
    // Harness is destroyed first.
    std::unique_ptr<TestDb> db;
    QString dir() const { return db->dir.path(); }
    Folder()
    {
        db = TestDb::create(Dialect::SQLite, QStringLiteral("rep"));
        const QString hash = password::hash(kPassword);
        // EKONOM is the only user with ADM set. NOVAK and MALY have USR set, which gives them the
        // salesman's side of the window and its filters.
        db->insert(QStringLiteral("pass"),
                   {{{"JMENOAPRIJ", kAdmin}, {"LOGIN", "EKONOM"}, {"PASS", hash}, {"ADM", true}, {"ADM1", false}, {"USR", false}},
                    {{"JMENOAPRIJ", kNovak}, {"LOGIN", "NOVAK"}, {"PASS", hash}, {"ADM", false}, {"ADM1", false}, {"USR", true}},
                    {{"JMENOAPRIJ", kMaly}, {"LOGIN", "MALY"}, {"PASS", hash}, {"ADM", false}, {"ADM1", false}, {"USR", true}}});
        QList<QVariantMap> rows;
        // Each deal is dated a day later than the one before, starting with day 1 of the month, in
        // the order of kDeals.
        int day = 1;
        for (const Deal &d : kDeals) {
            // The amounts are added below in a loop over kMoneyFields, so only the text and date
            // columns are listed here.
            QVariantMap r{{"CISFAKADP", d.adp}, {"PROVOZ", d.provoz}, {"PRODEJCE", QString::fromUtf8(d.seller)},
                          {"ODBERATEL", QString::fromUtf8(d.customer)}, {"MODELVOZU", d.model}, {"ZAMEK", d.locked},
                          {"ZAMEK1", d.locked ? QStringLiteral("Obchod je uzamčen") : QString()},
                          {"DATUM", QDateTime(QDate(2026, 3, day++), QTime(0, 0))}};
            for (int k = 0; k < 24; ++k)
                r.insert(QLatin1String(kMoneyFields[k]), d.money[k]);
            rows << r;
        }
        // All rows go into the qor2026 table. Tests insert further rows into the same table before
        // starting a Harness.
        db->insert(QStringLiteral("qor2026"), rows);
        qor::test::writeSqliteServerDat(dir());
        // The ini gives the application the SELECT it runs for the deal list, so the list reads
        // the qor2026 table written above.
        qor::test::writeFile(dir(), QStringLiteral("qor.ini"), QStringLiteral("[QOR]\nEditNastav_ex_Text=SELECT * from qor2026\n"));
        QDir().mkpath(dir() + QStringLiteral("/print"));
        // Every *.html template of QOR_PRINT_DIR is copied into print/, so tests may delete or
        // rewrite the copies without touching the shipped ones.
        for (const QString &name : QDir(QStringLiteral(QOR_PRINT_DIR)).entryList({QStringLiteral("*.html")}))
            QFile::copy(QStringLiteral(QOR_PRINT_DIR "/") + name, dir() + QStringLiteral("/print/") + name);
    }
    // The path the report commands read a template from. The missing- and broken-template tests
    // compare the error message with it in native separators.
    QString templateFile(DealReport r) const { return dir() + QStringLiteral("/print/") + templateName(r) + QStringLiteral(".html"); }
};

// The application harness with a scripted preview that records each shown report instead of
// opening a window. reports is built in start(), after login.
struct Harness : qor::test::AppHarness {
    // Records what it is shown: title and page texts per report, progress steps, and the number of
    // windows it opens. stornoAt makes it cancel preparing.
    ScriptedPreview preview;
    std::unique_ptr<DealReports> reports;

    // A fixed clock. With no date range filtered, the "datvyb" variable reads this clock's date.
    explicit Harness(const QString &dir) : AppHarness(dir, QDateTime(QDate(2026, 12, 13), QTime(9, 5))) {}
    ClientDataset &deals() { return session->deals(); }
    DealFilter &filter() { return window->dealListPage()->dealFilter(); }
    // Logs in with the shared password and then builds DealReports on the page's own filter and
    // totals. Filter changes made through filter() and totals read through total() therefore act
    // on what the commands use.
    void start(const QString &login)
    {
        window->show();
        AppHarness::login(login, kPassword);
        QVERIFY(window->loggedIn());
        reports = std::make_unique<DealReports>(*session, window->dealListPage()->dealFilter(), window->dealListPage()->totals(), messages, clock,
                                                preview, &cursor);
        // Replaced by a no-op so that applying filters shows no date dialog during the tests.
        window->dealListPage()->showDateDialog = [] {};
    }
    // Looks up the catalogue field by its column name and reads that total from the deal page's
    // totals panel.
    double total(const char *field) { return window->dealListPage()->totals().value(*catalogue::dealField(QLatin1String(field))); }
    // All pages of the last shown report joined by newlines. It is empty when no report has been
    // shown, so a contains() check then fails.
    QString lastText() const { return preview.shown.isEmpty() ? QString() : preview.shown.last().pages.join(QLatin1Char('\n')); }
    // Moves to the first listed record with this invoice number, and with this customer when one
    // is given. A customer is needed to tell the two F7 deals apart; without one, whichever F7
    // comes first in the list is taken.
    void gotoAdp(const QString &adp, const QString &customer = {})
    {
        for (int k = 0; k < deals().recordCount(); ++k)
            if (deals().textAt(k, deals().field(QStringLiteral("CISFAKADP"))) == adp
                && (customer.isEmpty() || deals().textAt(k, deals().field(QStringLiteral("ODBERATEL"))) == customer)) {
                deals().setRecNo(k);
                return;
            }
        // QFAIL returns from this helper only. The calling test goes on, but it is already marked
        // failed.
        QFAIL("deal not listed");
    }
    // Runs the command of one report. Aktualni has an administrator's and a salesman's variant,
    // chosen by the flag; listReports and the template tests use the default, the administrator's.
    void run(DealReport r, bool administrator = true)
    {
        switch (r) {
        case DealReport::Predpoklad: reports->predpoklad(); break;
        case DealReport::Skutecnost: reports->skutecnost(); break;
        case DealReport::Statistiky: reports->statistiky(); break;
        case DealReport::Prehled: reports->rychlyPrehled(); break;
        case DealReport::Aktualni: administrator ? reports->aktualniAdm() : reports->aktualniUsr(); break;
        }
    }
};

// Words up to the length asked, the first and the last told apart.
QString longText(int length)
{
    // The text starts and ends with marker phrases. Numbered words are appended until the length
    // reaches length - 20, and the 15-character end marker follows. For 5000 that means words are
    // added until the size reaches at least 4980.
    QString s = QStringLiteral("Začátek poznámky");
    for (int k = 0; s.size() < length - 20; ++k)
        s += QStringLiteral(" slovo%1").arg(k);
    return s + QStringLiteral(" konec poznámky");
}

// Where the page footer begins: the top of its "Strana" text.
double footerTop(const PreparedPage &pg)
{
    // Takes the first text item beginning with "Strana ". The -1 for a page without one makes
    // checkPagesWhole fail on that page.
    for (const DrawItem &it : pg.items)
        if (it.kind == DrawItem::Text && it.text.startsWith(QLatin1String("Strana ")))
            return it.rect.top();
    return -1;
}

// Every item of every page inside the page and clear of the footer, which each page has.
void checkPagesWhole(const PreparedReport &r)
{
    // The paper runs from the origin to the report's page size, in the same units as the item
    // rectangles.
    const QRectF paper(QPointF(0, 0), r.pageSize());
    for (int p = 0; p < r.pageCount(); ++p) {
        const PreparedPage &pg = r.page(p);
        const double footer = footerTop(pg);
        QVERIFY2(footer > 0, qPrintable(QStringLiteral("page %1 has no footer").arg(p + 1)));
        for (const DrawItem &it : pg.items) {
            const QString what = QStringLiteral("page %1: %2 at %3..%4")
                                     .arg(p + 1)
                                     .arg(it.text.left(40))
                                     .arg(it.rect.top())
                                     .arg(it.rect.bottom());
            // Normalized so that an item with a negative width or height is still checked by its
            // real edges.
            const QRectF at = it.rect.normalized();
            QVERIFY2(at.left() >= 0 && at.top() >= 0 && at.right() <= paper.right() && at.bottom() <= paper.bottom(),
                     qPrintable(what));
            // An item must lie wholly below the footer's top or wholly above it. The 0.01 allows
            // for floating-point error, and the footer text itself, which starts exactly at
            // footer, passes.
            QVERIFY2(it.rect.top() >= footer - 0.01 || it.rect.bottom() <= footer + 0.01, qPrintable(what));
        }
    }
}

// Ten digits, the longest invoice number the wide-value tests expect on one line.
const QString kWideInvoice = QStringLiteral("2026000017");
// Eight integer digits and negative. Following the pattern of amountsAreCzech, it prints as "-12
// 345 678,90" with no-break spaces.
const double kWideAmount = -12345678.9;

// A deal of the widest real values: every amount kWideAmount, the invoice kWideInvoice. Returns
// its long names, the model first, and the invoice.
QStringList insertWideDeal(Folder &folder)
{
    // names[0] is the model, [1] the customer, [2] the seller and [3] the invoice; insertWideDeal
    // stores them in that order below.
    const QStringList names{QStringLiteral("Škoda Octavia Combi Style Plus 2.0 TDI 4x4"),   // the model
                            QStringLiteral("Autoservis a pneuservis Dvořák a synové"),
                            QStringLiteral("Jaroslava Nováková-Dvořáčková"), kWideInvoice};
    // The deal is not locked, and it is dated so that it falls in the same year's table as the
    // others.
    QVariantMap wide{{"CISFAKADP", kWideInvoice}, {"PROVOZ", "VWU"}, {"MODELVOZU", names[0]}, {"ODBERATEL", names[1]},
                     {"PRODEJCE", names[2]}, {"LISSPOL", QStringLiteral("ČSOB Leasing a.s.")},
                     {"DATUM", QDateTime(QDate(2026, 12, 28), QTime(0, 0))}};
    // Every amount column holds the widest value, so each money cell of each report must fit it.
    for (const char *f : kMoneyFields)
        wide.insert(QLatin1String(f), kWideAmount);
    folder.db->insert(QStringLiteral("qor2026"), {wide});
    return names;
}

// A page drawn at twice the points, as the preview draws it zoomed.
QImage drawn(const PreparedReport &r, int page)
{
    // Twice the page size, filled white, with the painter scaled by two. Two reports drawn this
    // way can be compared pixel by pixel with QImage equality.
    QImage img((r.pageSize() * 2).toSize(), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.scale(2, 2);
    r.paint(p, page);
    return img;
}

QString variable(const std::vector<std::pair<QString, QString>> &vars, const QString &name)
{
    for (const auto &[n, v] : vars)
        if (n == name)
            return v;
    return QStringLiteral("<none>");
}

} // namespace

// Needed for DealReport to be a QTest data column and to be fetched with QFETCH.
Q_DECLARE_METATYPE(qor::report::DealReport)

class TestDealReports : public QObject {
    Q_OBJECT
    QString startDir;

private slots:
    // The starting directory is kept so cleanup() can restore it after each test function,
    // whatever the application changed it to.
    void initTestCase() { startDir = QDir::currentPath(); }
    void cleanup() { QDir::setCurrent(startDir); }

    void amountsAreCzech()
    {
        // No-break spaces group thousands, a comma separates decimals, and there are always two
        // decimals: 1234567.891 is rounded to ,89.
        QCOMPARE(czechAmount(1234567.891), QStringLiteral("1\u00a0234\u00a0567,89"));
        QCOMPARE(czechAmount(-2.5), QStringLiteral("-2,50"));
        // A value that rounds to zero prints without a minus sign.
        QCOMPARE(czechAmount(-0.001), QStringLiteral("0,00"));
    }

    // Each list report of both groups: the rows listed, the totals it prepares
    // (against sums made here, in the record and on the last page), the deal set on
    // its first record afterwards.
    void listReports_data()
    {
        // One row per report and login. Only Predpoklad is also run for a salesman, whose list
        // holds only his own deals.
        QTest::addColumn<DealReport>("report");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QList<Sum>>("sums");
        QTest::newRow("Předpoklad, administrator") << DealReport::Predpoklad << "EKONOM" << kPredpokladSums;
        QTest::newRow("Předpoklad, salesman") << DealReport::Predpoklad << "NOVAK" << kPredpokladSums;
        QTest::newRow("Skutečnost") << DealReport::Skutecnost << "EKONOM" << kSkutecnostSums;
        QTest::newRow("Statistiky") << DealReport::Statistiky << "EKONOM" << kStatistikySums;
        QTest::newRow("Rychlý přehled") << DealReport::Prehled << "EKONOM" << kPrehledSums;
    }
    void listReports()
    {
        QFETCH(DealReport, report);
        QFETCH(QString, login);
        QFETCH(QList<Sum>, sums);
        Folder folder;
        Harness h(folder.dir());
        h.start(login);
        // As salesman, NOVAK's list holds F1, F3 and the "S" F7; the other two deals are never
        // listed.
        const bool salesman = login == QLatin1String("NOVAK");
        h.deals().last();
        h.run(report);
        // Any message, warning or error alike, fails the test; joining them shows all of them in
        // the failure.
        QCOMPARE(h.messages.texts().join(QLatin1Char('|')), QString());
        QCOMPARE(h.preview.shown.size(), 1);
        QCOMPARE(h.preview.shown[0].title, reportTitle(report));
        const QString text = h.lastText();
        // Customers are unique, so finding a customer's name shows that deal was listed. NOVAK's
        // run must show F1, F3 and the "S" F7 and leave out F2 and the "VWU" F7.
        for (const Deal &d : kDeals) {
            const bool listed = !salesman || QString::fromUtf8(d.seller) == kNovak;
            QCOMPARE(text.contains(QString::fromUtf8(d.customer)), listed);
        }
        const QString lastPage = h.preview.shown[0].pages.last();
        // The expected totals are summed here from kDeals over the same deals the report lists.
        for (const Sum &s : sums) {
            double sum = 0;
            for (const Deal &d : kDeals)
                if (!salesman || QString::fromUtf8(d.seller) == kNovak)
                    sum += money(d, s.dealField);
            if (s.whole)
                sum = roundHalfAway(sum);
            // Each total is checked twice: the value on the totals panel within 1e-6, and below,
            // its Czech form somewhere on the last page.
            QVERIFY2(std::fabs(h.total(s.totalField) - sum) < 1e-6, s.totalField);
            QVERIFY2(lastPage.contains(czechAmount(sum)), qPrintable(QStringLiteral("%1 %2").arg(s.totalField, czechAmount(sum))));
        }
        QVERIFY(text.contains(QStringLiteral("Strana 1 z ")));
        QCOMPARE(h.deals().recNo(), 0);
        // Every busy cursor the command pushed was popped again, and at least one was pushed.
        QCOMPARE(h.cursor.depth, 0);
        QVERIFY(h.cursor.busyCalls > 0);
    }

    // A long list: a column header on every page and every deal once.
    void longListPages()
    {
        Folder folder;
        QList<QVariantMap> rows;
        // 150 further deals on top of the five, enough for more than two pages. Customers are
        // zero-padded to three digits, so no customer's name is a substring of another's.
        for (int k = 0; k < 150; ++k)
            rows << QVariantMap{{"CISFAKADP", QStringLiteral("L%1").arg(k)}, {"PROVOZ", "S"},
                                {"ODBERATEL", QStringLiteral("Zákazník %1").arg(k, 3, 10, QLatin1Char('0'))},
                                {"PRODEJCE", kMaly}, {"NAKCENABEZ", 1000.0}};
        folder.db->insert(QStringLiteral("qor2026"), rows);
        Harness h(folder.dir());
        h.start(QStringLiteral("EKONOM"));
        h.reports->predpoklad();
        QCOMPARE(h.preview.shown.size(), 1);
        const QStringList pages = h.preview.shown[0].pages;
        QVERIFY(pages.size() > 2);
        for (int p = 0; p < pages.size(); ++p) {
            // "Nák. cena" is a column header, so this requires the header on every page, not only
            // the first.
            QVERIFY(pages[p].contains(QStringLiteral("Nák. cena")));
            // The footer names this page and the real page count, e.g. "Strana 2 z 4" for the
            // second of four pages.
            QVERIFY(pages[p].contains(QStringLiteral("Strana %1 z %2").arg(p + 1).arg(pages.size())));
        }
        const QString all = pages.join(QLatin1Char('\n'));
        for (int k = 0; k < 150; ++k)
            QCOMPARE(all.count(QStringLiteral("Zákazník %1").arg(k, 3, 10, QLatin1Char('0'))), 1);
        // The grand total is 150 × 1000 added to the five deals' NAKCENABEZ of 2384567.75, which
        // gives 2534567.75.
        QVERIFY(pages.last().contains(czechAmount(150 * 1000.0 + 1234567.5 + 100000.25 + 300000 + 500000 + 250000)));
    }

    void emptyFilter()
    {
        Folder folder;
        Harness h(folder.dir());
        h.start(QStringLiteral("EKONOM"));
        // A filter no deal meets: the report must still be prepared, with only its headers and
        // zero totals.
        h.deals().setFilter(QStringLiteral("ODBERATEL = 'nikdo'"));
        h.deals().setFiltered(true);
        h.reports->skutecnost();
        QCOMPARE(h.preview.shown.size(), 1);
        const QString text = h.lastText();
        for (const Deal &d : kDeals)
            QVERIFY(!text.contains(QString::fromUtf8(d.customer)));
        QVERIFY(text.contains(QStringLiteral("Celkové součty")));
        // Matches any amount with a nonzero leading digit, so every amount printed must be zero.
        QVERIFY(!text.contains(QRegularExpression(QStringLiteral("[1-9][0-9\u00a0]*,[0-9][0-9]"))));
        QVERIFY(text.contains(QStringLiteral("0,00")));
        QCOMPARE(h.total("CELKEMTOT"), 0.0);
    }

    // The variables for both kinds of user, read by the report and shown in its
    // header: they name what the list is filtered by, not choices left on the panels.
    void variables()
    {
        // One folder and two harnesses in turn, the administrator's and then the salesman's. Each
        // harness lives in its own block and is gone before the next one starts.
        Folder folder;
        {
            Harness h(folder.dir());
            h.start(QStringLiteral("EKONOM"));
            // skutqor names the customer of the current record, here the F2 deal.
            h.gotoAdp(QStringLiteral("F2"));
            auto vars = h.reports->variables();
            QCOMPARE(variable(vars, "eduser"), QStringLiteral("Zobrazit všechny prodejce"));
            QCOMPARE(variable(vars, "modvoz"), QStringLiteral("Všechny modely"));
            QCOMPARE(variable(vars, "skutqor"), QStringLiteral("Odběratel: Beta a.s."));
            QCOMPARE(variable(vars, "prvz"), QStringLiteral("Všechny provozovny"));
            // The range last asked counts only while the list is filtered by it.
            h.filter().state.from = QStringLiteral("1.2.2026");
            h.filter().state.to = QStringLiteral("28.2.2026");
            QCOMPARE(variable(h.reports->variables(), "datvyb"), QStringLiteral("13.12.2026"));
            h.filter().state.boxDat = true;
            h.filter().state.boxDat1 = false;
            QCOMPARE(variable(h.reports->variables(), "datvyb"), QStringLiteral("13.12.2026"));   // ticked, not chosen
            // applyAll(true) applies the administrator's panel to the list. Only now does the
            // ticked range become the filter that datvyb names.
            h.filter().applyAll(true);
            QCOMPARE(variable(h.reports->variables(), "datvyb"), QStringLiteral("1.2.2026 - 28.2.2026"));
            // Each branch choice of the administrator's panel and the header text it gives. All
            // and None both name every branch.
            const QList<std::pair<FilterPanels::Adm, QString>> branches{
                {FilterPanels::Adm::Skoda, "Škoda"}, {FilterPanels::Adm::VW, "VW Osobní"},
                {FilterPanels::Adm::VWU, "VW Užitkové"}, {FilterPanels::Adm::Ojete, "Ojeté vozy"},
                {FilterPanels::Adm::Zamcene, "Uzamčené obchody"}, {FilterPanels::Adm::All, "Všechny provozovny"},
                {FilterPanels::Adm::None, "Všechny provozovny"}};
            for (const auto &[choice, text] : branches) {
                h.filter().state.adm = choice;
                h.filter().applyAll(true);
                QCOMPARE(variable(h.reports->variables(), "prvz"), text);
            }
            // Choices on the panel that the list is not filtered by name nothing:
            // the list still shows every branch and seller of February.
            h.filter().state.adm = FilterPanels::Adm::Skoda;
            h.filter().state.seller = kMaly;
            h.filter().state.model = QStringLiteral("Caddy");
            h.filter().state.from = QStringLiteral("1.3.2026");
            for (const char *name : {"prvz", "eduser", "modvoz"})
                QCOMPARE(variable(h.reports->variables(), name), variable(vars, name));
            QCOMPARE(variable(h.reports->variables(), "datvyb"), QStringLiteral("1.2.2026 - 28.2.2026"));
            // Applied this time. model1 belongs to the salesman's panel, so the administrator's
            // apply keeps model's value, which the header shows.
            h.filter().state.from = QStringLiteral("1.2.2026");
            h.filter().state.adm = FilterPanels::Adm::VWU;
            h.filter().state.model1 = QStringLiteral("jiný");
            h.filter().applyAll(true);
            h.reports->statistiky();
            // The header is on the first page, so the applied branch, seller, model and range must
            // all show there.
            const QString page = h.preview.shown.last().pages.first();
            for (const QString &s : {QStringLiteral("VW Užitkové"), QStringLiteral("Prodejce: Petr Malý"),
                                     QStringLiteral("Modelová řada: Caddy"), QStringLiteral("Období: 1.2.2026 - 28.2.2026")})
                QVERIFY2(page.contains(s), qPrintable(s));
        }
        {
            Harness h(folder.dir());
            h.start(QStringLiteral("NOVAK"));
            FilterPanels &s = h.filter().state;
            // For a salesman, eduser is his own name instead of an all-sellers text.
            QCOMPARE(variable(h.reports->variables(), "eduser"), kNovak);
            QCOMPARE(variable(h.reports->variables(), "prvz"), QStringLiteral("Všechny provozovny"));
            // model is the administrator's field, so the salesman's apply ignores it and uses
            // model1.
            s.model = QStringLiteral("administrátorův");
            s.model1 = QStringLiteral("Octavia");
            s.from = QStringLiteral("2.3.2026");
            s.to = QStringLiteral("9.3.2026");
            s.boxDat = true;   // the administrator's box does not count for a salesman
            h.filter().applyAll(false);
            QCOMPARE(variable(h.reports->variables(), "modvoz"), QStringLiteral("Octavia"));
            QCOMPARE(variable(h.reports->variables(), "datvyb"), QStringLiteral("13.12.2026"));
            // boxDat1 is the salesman's date box. With it ticked, the typed range becomes the
            // filter.
            s.boxDat1 = true;
            h.filter().applyAll(false);
            QCOMPARE(variable(h.reports->variables(), "datvyb"), QStringLiteral("2.3.2026 - 9.3.2026"));
            s.adm = FilterPanels::Adm::Skoda;   // the other panel's branch does not count either
            h.filter().applyAll(false);
            QCOMPARE(variable(h.reports->variables(), "prvz"), QStringLiteral("Všechny provozovny"));
            // The salesman's panel offers fewer branch choices than the administrator's. Each must
            // give the same header text as the matching administrator choice.
            const QList<std::pair<FilterPanels::Usr, QString>> branches{
                {FilterPanels::Usr::Skoda, "Škoda"}, {FilterPanels::Usr::VW, "VW Osobní"},
                {FilterPanels::Usr::VWU, "VW Užitkové"}, {FilterPanels::Usr::All, "Všechny provozovny"}};
            for (const auto &[choice, text] : branches) {
                s.usr = choice;
                h.filter().applyAll(false);
                QCOMPARE(variable(h.reports->variables(), "prvz"), text);
            }
        }
    }

    // The current deal: every deal with its invoice number, then the panels reset as each variant says.
    void currentDealAdministrator()
    {
        Folder folder;
        Harness h(folder.dir());
        h.start(QStringLiteral("EKONOM"));
        FilterPanels &s = h.filter().state;
        // Panels are set both ways, some to be reset by the command and some to be kept. The list
        // is filtered to branch "S" apart from the panels.
        h.filter().state.boxDat = true;
        s.boxOj = true;
        s.boxZam = true;
        s.adm = FilterPanels::Adm::Skoda;
        s.seller = kNovak;
        s.model = QStringLiteral("Fabia");
        s.customer = QStringLiteral("Emil Černý");
        s.company = QStringLiteral("ČSOB Leasing");
        h.deals().setFilter(QStringLiteral("PROVOZ = 'S'"));
        h.deals().setFiltered(true);
        // Recomputed so that before holds the "S" branch's total. ROZDIL5 there is 1.5 + 23000 =
        // 23001.5.
        h.window->dealListPage()->totals().PrepocitejSoucty();
        // The customer picks the "S" deal of the two F7 deals.
        h.gotoAdp(QStringLiteral("F7"), QStringLiteral("Emil Černý"));
        const double before = h.total("CISLO4");
        int panelsShown = 0;
        // Counts how often the command reports changed panels; the test expects one call.
        h.reports->panelsChanged = [&] { ++panelsShown; };
        h.reports->aktualniAdm();
        QCOMPARE(h.messages.texts().join(QLatin1Char('|')), QString());
        QCOMPARE(h.preview.shown.size(), 1);
        const QString text = h.lastText();
        // The report filters by invoice number only, so the F7 deal of the other branch and seller
        // is listed too.
        QVERIFY(text.contains(QStringLiteral("Dana Veselá")));   // the other F7 deal, another branch
        QVERIFY(text.contains(QStringLiteral("Emil Černý")));
        // The customer named in the header is that of the first deal listed for the report.
        QVERIFY(text.contains(QStringLiteral("Odběratel: Dana Veselá")));
        for (const char *other : {"Alfa s.r.o.", "Beta a.s.", "Cyril Dvořák"})
            QVERIFY(!text.contains(QString::fromUtf8(other)));
        QVERIFY(text.contains(czechAmount(83500)));   // its expected result beside the actual one
        // After the command, the date and used-car boxes are cleared and seller, model and
        // customer are set to their all-values texts. The lock box, branch and leasing company are
        // kept.
        QVERIFY(!s.boxDat);
        QVERIFY(!s.boxOj);
        QVERIFY(s.boxZam);
        QCOMPARE(s.adm, FilterPanels::Adm::Skoda);
        QCOMPARE(s.seller, QStringLiteral("Zobrazit všechny prodejce"));
        QCOMPARE(s.model, QStringLiteral("Všechny modely"));
        QCOMPARE(s.customer, QStringLiteral("Všechny odběratele"));
        QCOMPARE(s.company, QStringLiteral("ČSOB Leasing"));
        // The list is left unfiltered, showing all five deals.
        QVERIFY(!h.deals().filtered());
        QCOMPARE(h.deals().recordCount(), 5);
        // The totals panel sums the list shown, every deal of the year, not the branch any more.
        const double after = h.total("CISLO4");
        QVERIFY(after != before);
        // Recomputing gives the same value, so the command had already brought the totals up to
        // date with the unfiltered list.
        h.window->dealListPage()->totals().PrepocitejSoucty();
        QCOMPARE(h.total("CISLO4"), after);
        QCOMPARE(h.filter().caption(), QStringLiteral(" Filtry -  Aktivní filtr: Zobrazovat vše"));
        QCOMPARE(panelsShown, 1);
    }

    void currentDealSalesman()
    {
        Folder folder;
        Harness h(folder.dir());
        h.start(QStringLiteral("NOVAK"));
        FilterPanels &s = h.filter().state;
        // Only the salesman's panel fields are set. Which of them are reset and which kept is
        // checked after the command.
        s.boxDat1 = true;
        s.model1 = QStringLiteral("Octavia");
        s.customer1 = QStringLiteral("Alfa s.r.o.");
        s.company1 = QStringLiteral("ČSOB Leasing");
        s.usr = FilterPanels::Usr::Skoda;
        // The salesman's list holds only his deals, so the first F7 found is the "S" one.
        h.gotoAdp(QStringLiteral("F7"));
        h.reports->aktualniUsr();
        QCOMPARE(h.preview.shown.size(), 1);
        const QString text = h.lastText();
        // The invoice filter covers the whole year, other sellers' deals too.
        QVERIFY(text.contains(QStringLiteral("Dana Veselá")));
        QVERIFY(text.contains(QStringLiteral("Emil Černý")));
        QVERIFY(!text.contains(QStringLiteral("Alfa s.r.o.")));
        // The date box is cleared and model and customer are reset. Leasing company and branch are
        // kept.
        QVERIFY(!s.boxDat1);
        QCOMPARE(s.model1, QStringLiteral("Všechny modely"));
        QCOMPARE(s.customer1, QStringLiteral("Všechny odběratele"));
        QCOMPARE(s.company1, QStringLiteral("ČSOB Leasing"));
        QCOMPARE(s.usr, FilterPanels::Usr::Skoda);
        // Afterwards the list is back on the salesman's own seller filter, with his three deals.
        QVERIFY(h.deals().filtered());
        QCOMPARE(h.deals().filter(), QStringLiteral("PRODEJCE = 'Jan Novák'"));
        QCOMPARE(h.deals().recordCount(), 3);
    }

    // A template that is not there: the file named, no preview; the totals made before
    // stay, and the current-deal report leaves the list on the invoice number.
    void missingTemplate_data()
    {
        QTest::addColumn<DealReport>("report");
        QTest::newRow("Předpoklad") << DealReport::Predpoklad;
        QTest::newRow("Rychlý přehled") << DealReport::Prehled;
        QTest::newRow("Aktuální záznam") << DealReport::Aktualni;
    }
    void missingTemplate()
    {
        QFETCH(DealReport, report);
        Folder folder;
        // The copy is deleted before the application starts. QVERIFY also confirms the template
        // existed under that name.
        QVERIFY(QFile::remove(folder.templateFile(report)));
        Harness h(folder.dir());
        h.start(QStringLiteral("EKONOM"));
        h.deals().setFilter(QStringLiteral("PROVOZ = 'S'"));
        h.deals().setFiltered(true);
        h.gotoAdp(QStringLiteral("F1"));
        h.run(report);
        QCOMPARE(h.preview.shown.size(), 0);
        QCOMPARE(h.messages.shown.size(), 1);
        QCOMPARE(h.messages.shown[0].kind, MsgKind::Error);
        // The message names the path in native separators, as a user of the platform would see it.
        QVERIFY(h.messages.shown[0].text.contains(QDir::toNativeSeparators(folder.templateFile(report))));
        QVERIFY(h.messages.shown[0].text.contains(QStringLiteral("nebyl nalezen")));
        // The current-deal command has already filtered the list by invoice number before it fails
        // to read the template, and it leaves that filter in place.
        if (report == DealReport::Aktualni) {
            QCOMPARE(h.deals().filter(), QStringLiteral("CISFAKADP = 'F1'"));
            QVERIFY(h.deals().filtered());
        } else {
            // Only the Škoda deals were summed.
            QCOMPARE(h.total(report == DealReport::Prehled ? "CISLO1" : "NAKCENABEZ"),
                     report == DealReport::Prehled ? 25000.0 : 1484567.5);
            QCOMPARE(h.deals().filter(), QStringLiteral("PROVOZ = 'S'"));
        }
        // The busy cursor is popped on this failure path too.
        QCOMPARE(h.cursor.depth, 0);
    }

    // A mistake in a template: the file and the line named, nothing else changes.
    void brokenTemplate_data()
    {
        QTest::addColumn<DealReport>("report");
        QTest::addColumn<QString>("insert");
        QTest::addColumn<QString>("what");
        // Each row places one mistake in a different template. The last column is a fragment of
        // the message expected for it.
        QTest::newRow("unclosed section") << DealReport::Skutecnost << "{{#ZAMEK}} locked" << "není uzavřen";
        QTest::newRow("crossed sections") << DealReport::Predpoklad << "{{#PROVOZ}} {{/MODELVOZU}}" << "\"PROVOZ\" není uzavřen";
        QTest::newRow("stray end") << DealReport::Aktualni << "{{/VIN}}" << "nebyl otevřen";
        QTest::newRow("unknown band") << DealReport::Statistiky << "<section data-band=\"grouphead\"><p>x</p></section>" << "neznámý pás";
    }
    void brokenTemplate()
    {
        QFETCH(DealReport, report);
        QFETCH(QString, insert);
        QFETCH(QString, what);
        Folder folder;
        QString text = qor::test::readFile(folder.dir(), QStringLiteral("print/") + templateName(report) + QStringLiteral(".html"));
        QStringList lines = text.split(QLatin1Char('\n'));
        lines.insert(24, insert);   // becomes line 25
        qor::test::writeFile(folder.dir(), QStringLiteral("print/") + templateName(report) + QStringLiteral(".html"),
                             lines.join(QLatin1Char('\n')));
        Harness h(folder.dir());
        h.start(QStringLiteral("EKONOM"));
        h.deals().setFilter(QStringLiteral("PROVOZ = 'S'"));
        h.deals().setFiltered(true);
        h.gotoAdp(QStringLiteral("F1"));
        const double before = h.total("NAKCENABEZ");
        h.run(report);
        QCOMPARE(h.preview.shown.size(), 0);
        QCOMPARE(h.messages.shown.size(), 1);
        const QString msg = h.messages.shown[0].text;
        QVERIFY2(msg.contains(QDir::toNativeSeparators(folder.templateFile(report))), qPrintable(msg));
        QVERIFY2(msg.contains(QStringLiteral("na řádku 25")), qPrintable(msg));
        QVERIFY2(msg.contains(what), qPrintable(msg));
        // Filter, current record and totals all stay as they were before the command.
        QCOMPARE(h.deals().filter(), QStringLiteral("PROVOZ = 'S'"));
        QCOMPARE(h.deals().text(QStringLiteral("CISFAKADP")), QStringLiteral("F1"));
        QCOMPARE(h.total("NAKCENABEZ"), before);
    }

    // The template is read at every command: an edit shows at the next one.
    void editedTemplateTakesEffect()
    {
        Folder folder;
        Harness h(folder.dir());
        h.start(QStringLiteral("EKONOM"));
        h.reports->predpoklad();
        // The first run uses the copied template, which does not contain this phrase.
        QVERIFY(!h.lastText().contains(QStringLiteral("Ověřeno pobočkou")));
        // A detail band per deal and one summary band. raw. prints the number unformatted, and
        // total.raw the summed total unformatted.
        qor::test::writeFile(folder.dir(), QStringLiteral("print/predpoklady.html"),
                             QStringLiteral("<section data-band=\"detail\"><table><tr><td width=\"50%\">{{ODBERATEL}}</td>"
                                            "<td width=\"50%\">{{raw.NAKCENABEZ}} {{#ZAMEK1}}[{{ZAMEK1}}]{{/ZAMEK1}}</td></tr></table></section>"
                                            "<section data-band=\"summary\"><p>Ověřeno pobočkou {{prvz}}: {{total.raw.NAKCENABEZ}}</p></section>"));
        h.reports->predpoklad();
        const QString text = h.lastText();
        // The raw total over all five deals is 2384567.75, printed with a decimal comma but no
        // grouping or padding.
        QVERIFY(text.contains(QStringLiteral("Ověřeno pobočkou Všechny provozovny: 2384567,75")));
        QVERIFY(text.contains(QStringLiteral("1234567,5")));
        // Only F3 is locked, so its NAKCENABEZ of 300000 is followed by its ZAMEK1 text in
        // brackets.
        QVERIFY(text.contains(QStringLiteral("300000 [Obchod je uzamčen]")));
    }

    // Saved in our own form and read back; printed to PDF.
    void saveAndOpen()
    {
        Folder folder;
        Harness h(folder.dir());
        h.start(QStringLiteral("EKONOM"));
        QString message;
        // prepare is called without a command, so the totals are recomputed by hand first.
        h.window->dealListPage()->totals().PrepocitejSoucty();
        std::unique_ptr<PreparedReport> r = h.reports->prepare(DealReport::Prehled, &message);
        QVERIFY2(r, qPrintable(message));
        const QString file = folder.dir() + QStringLiteral("/prehled.qrp");
        QVERIFY2(r->save(file, &message), qPrintable(message));
        std::unique_ptr<PreparedReport> back = PreparedReport::load(file, &message);
        QVERIFY2(back, qPrintable(message));
        QCOMPARE(back->title(), r->title());
        QCOMPARE(back->pageCount(), r->pageCount());
        QCOMPARE(back->pageSize(), r->pageSize());
        for (int p = 0; p < r->pageCount(); ++p)
            QCOMPARE(back->pageText(p), r->pageText(p));
        // Rychlý přehled is laid out in landscape, and the orientation survives saving and
        // loading.
        QVERIFY(back->landscape());
        const QString pdf = folder.dir() + QStringLiteral("/prehled.pdf");
        QVERIFY2(r->writePdf(pdf, &message), qPrintable(message));
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The file must start with the PDF signature.
        QVERIFY(f.read(5) == "%PDF-");
        // Something that is not a saved report is refused with a message.
        QVERIFY(!PreparedReport::load(folder.templateFile(DealReport::Predpoklad), &message));
        QVERIFY(message.contains(QStringLiteral("není uložená tisková sestava")));
    }

    // The side-bar items run the commands: each item its report, for the group the user sees.
    void sideBarItems_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("title");
        // Object names of the side-bar buttons. Administrator's and salesman's items have their
        // own groups and are not numbered in steps of one.
        QTest::newRow("admin Předpoklad") << "EKONOM" << "grpAdminItems0" << "Předpoklad";
        QTest::newRow("admin Skutečnost") << "EKONOM" << "grpAdminItems1" << "Skutečnost";
        QTest::newRow("admin Statistiky") << "EKONOM" << "grpAdminItems2" << "Statistiky";
        QTest::newRow("admin Aktuální záznam") << "EKONOM" << "grpAdminItems10" << "Aktuální záznam";
        QTest::newRow("admin Rychlý přehled") << "EKONOM" << "grpAdminItems12" << "Rychlý přehled";
        QTest::newRow("user Předpoklad") << "NOVAK" << "grpUsrItems0" << "Předpoklad";
        QTest::newRow("user Aktuální záznam") << "NOVAK" << "grpUsrItems3" << "Aktuální záznam";
    }
    void sideBarItems()
    {
        QFETCH(QString, login);
        QFETCH(QString, item);
        QFETCH(QString, title);
        Folder folder;
        Harness h(folder.dir());
        h.start(login);
        // The commands get the scripted preview, so the click records the report instead of
        // opening a window.
        h.window->reportCommands()->setPreview(&h.preview);
        auto *button = h.window->findChild<QToolButton *>(item);
        QVERIFY(button);
        // The item must be visible in the logged-in user's group, not just present in the widget
        // tree.
        QVERIFY(button->isVisibleTo(h.window.get()));
        QVERIFY(button->isEnabled());
        button->click();
        QCOMPARE(h.preview.shown.size(), 1);
        QCOMPARE(h.preview.shown[0].title, title);
        // The export items run the spreadsheet export (tst_export presses them).
        for (const char *exportItem : {"grpAdminItems4", "grpAdminItems5", "grpAdminItems6", "grpUsrItems1"})
            QVERIFY(h.window->findChild<QToolButton *>(QLatin1String(exportItem))->isEnabled());
    }

    // The preview window: pages, zoom, find with its highlight, save and open.
    void previewWindow()
    {
        Folder folder;
        QList<QVariantMap> rows;
        // 120 further deals on branch "VW" make Rychlý přehled at least three pages. Padded
        // customers make the searched text unique.
        for (int k = 0; k < 120; ++k)
            rows << QVariantMap{{"CISFAKADP", QStringLiteral("P%1").arg(k)}, {"PROVOZ", "VW"},
                                {"ODBERATEL", QStringLiteral("Odběratel %1").arg(k, 3, 10, QLatin1Char('0'))}};
        folder.db->insert(QStringLiteral("qor2026"), rows);
        Harness h(folder.dir());
        h.start(QStringLiteral("EKONOM"));
        h.window->dealListPage()->totals().PrepocitejSoucty();
        QString message;
        std::unique_ptr<PreparedReport> r = h.reports->prepare(DealReport::Prehled, &message);
        QVERIFY(r);
        QVERIFY(r->pageCount() >= 3);
        ReportPreviewWindow w(h.messages);
        w.resize(1200, 500);   // a wide window: the whole page is smaller than its width
        w.setReport(r.get());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *count = w.findChild<QLabel *>(QStringLiteral("pageCount"));
        QCOMPARE(count->text(), QStringLiteral("z %1").arg(r->pageCount()));
        // The last-page button goes to the last page; next then stays there instead of moving past
        // it.
        w.findChild<QToolButton *>(QStringLiteral("lastPage"))->click();
        QCOMPARE(w.page(), r->pageCount() - 1);
        w.findChild<QToolButton *>(QStringLiteral("nextPage"))->click();
        QCOMPARE(w.page(), r->pageCount() - 1);
        w.findChild<QToolButton *>(QStringLiteral("firstPage"))->click();
        QCOMPARE(w.page(), 0);
        // The zoom the window chose on its own, which zoomIn and wholePage are compared against.
        const double fitted = w.zoom();
        w.zoomIn();
        QVERIFY(w.zoom() > fitted);
        w.wholePage();
        QVERIFY(w.zoom() < fitted);
        // The text on the second page is found there and marked where it is drawn.
        const QString wanted = QStringLiteral("Odběratel 100");
        int pageOf = -1;
        for (int p = 0; p < r->pageCount() && pageOf < 0; ++p)
            if (r->pageText(p).contains(wanted))
                pageOf = p;
        // The text must not be on the first page, so finding it has to move the window to another
        // page.
        QVERIFY(pageOf > 0);
        QVERIFY(w.findNext(wanted));
        QCOMPARE(w.page(), pageOf);
        bool marked = false;
        for (const DrawItem &it : r->page(pageOf).items)
            marked = marked || (it.text == wanted && it.rect == w.highlight());
        QVERIFY(marked);
        // A text the report does not contain is not found, and the highlight is cleared.
        QVERIFY(!w.findNext(QStringLiteral("nikde v sestavě")));
        QVERIFY(w.highlight().isEmpty());
        // Saved in our form, opened again in the window.
        const QString file = folder.dir() + QStringLiteral("/sestava.qrp");
        QVERIFY(w.saveTo(file));
        // The report is cleared from the window before opening, so the pages then shown come from
        // the saved file.
        w.setReport(nullptr);
        QVERIFY(w.openFrom(file));
        QCOMPARE(w.report()->pageCount(), r->pageCount());
        QCOMPARE(w.report()->pageText(1), r->pageText(1));
        // The same save call writes a PDF when the name ends in .pdf; its size shows real content
        // was written.
        QVERIFY(w.saveTo(folder.dir() + QStringLiteral("/sestava.pdf")));
        QVERIFY(QFileInfo(folder.dir() + QStringLiteral("/sestava.pdf")).size() > 1000);
        QVERIFY(!w.openFrom(folder.dir() + QStringLiteral("/sestava.pdf")));
        // The one message is the refusal of the PDF that was opened as a saved report.
        QCOMPARE(h.messages.shown.size(), 1);
    }

    // A note longer than a page: the current-deal report continues it on the next
    // pages, cut between lines, every word of it printed and nothing over the footer.
    void longNoteContinues_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("5 000 characters") << 5000;
        QTest::newRow("20 000 characters") << 20000;
    }
    void longNoteContinues()
    {
        QFETCH(int, length);
        Folder folder;
        const QString note = longText(length);
        // A single deal whose POZNAMKY1 note is far longer than a page.
        folder.db->insert(QStringLiteral("qor2026"), {{{"CISFAKADP", "N1"}, {"PROVOZ", "S"}, {"ODBERATEL", "Pavel Dlouhý"},
                                                       {"POZNAMKY1", note}}});
        Harness h(folder.dir());
        h.start(QStringLiteral("EKONOM"));
        // The list is filtered to that deal alone, so the current-deal report prints only it.
        h.deals().setFilter(QStringLiteral("CISFAKADP = 'N1'"));
        h.deals().setFiltered(true);
        QString message;
        std::unique_ptr<PreparedReport> r = h.reports->prepare(DealReport::Aktualni, &message);
        QVERIFY2(r, qPrintable(message));
        QVERIFY(r->pageCount() >= 2);
        checkPagesWhole(*r);
        // The record's text, page after page, without the headers and footers between.
        QStringList parts;
        // Only rich-text items are collected, which leaves out page headers and footers between
        // the note's parts.
        for (int p = 0; p < r->pageCount(); ++p)
            for (const DrawItem &it : r->page(p).items)
                if (it.kind == DrawItem::Rich)
                    parts << PreparedPage{{it}, {}}.text();
        QVERIFY(r->pageText(0).contains(QStringLiteral("Začátek poznámky")));   // begun where the record is
        const QString printed = parts.join(QLatin1Char('\n'));
        // simplified() turns the line breaks between parts into single spaces, so the note is
        // found whole in the joined text.
        QVERIFY(printed.simplified().contains(note));
        // Each part prints its own lines: no word twice.
        QCOMPARE(printed.count(QStringLiteral("konec poznámky")), 1);
        // The spaces around the word keep slovo1000 to slovo1009 from counting.
        QCOMPARE(printed.count(QStringLiteral(" slovo100 ")), 1);
    }

    // The widest real values in every deal report: whole, amounts and invoice numbers
    // on one line, long names in as many lines as they need, rows clear of each other.
    void widestValues_data()
    {
        QTest::addColumn<DealReport>("report");
        QTest::newRow("Předpoklad") << DealReport::Predpoklad;
        QTest::newRow("Skutečnost") << DealReport::Skutecnost;
        QTest::newRow("Statistiky") << DealReport::Statistiky;
        QTest::newRow("Rychlý přehled") << DealReport::Prehled;
        QTest::newRow("Aktuální záznam") << DealReport::Aktualni;
    }
    void widestValues()
    {
        QFETCH(DealReport, report);
        Folder folder;
        // Every amount and the invoice must fit on one line; the long names may wrap.
        const QString invoice = kWideInvoice;
        const QStringList names = insertWideDeal(folder);
        Harness h(folder.dir());
        h.start(QStringLiteral("EKONOM"));
        h.deals().setFilter(QStringLiteral("CISFAKADP = '%1'").arg(invoice));
        h.deals().setFiltered(true);
        // prepare reads the current totals, so they are prepared for this report first.
        h.reports->prepareTotals(report);
        QString message;
        std::unique_ptr<PreparedReport> r = h.reports->prepare(report, &message);
        QVERIFY2(r, qPrintable(message));
        checkPagesWhole(*r);
        const QString amount = czechAmount(kWideAmount);
        QString all;
        QStringList items;
        for (int p = 0; p < r->pageCount(); ++p) {
            all += r->pageText(p) + QLatin1Char('\n');
            const std::vector<DrawItem> &page = r->page(p).items;
            for (size_t k = 0; k < page.size(); ++k) {
                const DrawItem &it = page[k];
                if (it.kind != DrawItem::Text)
                    continue;
                items << it.text;
                // The same font metrics and line breaking the layout uses. Every text's lines must
                // fit within its rectangle's height.
                const QFontMetricsF &m = pointMetrics(r->fontFamily, it.fontPt, it.bold, it.italic);
                const QStringList lines = textLines(it.text, m, it.rect.width());
                QVERIFY2(linesHeight(0, int(lines.size()), m) <= it.rect.height() + 0.01, qPrintable(it.text));
                if (it.text == amount || it.text == invoice)
                    QVERIFY2(lines.size() == 1, qPrintable(it.text));
                // Each text item is compared with every later one on the page, so no two texts
                // overlap anywhere.
                for (size_t j = k + 1; j < page.size(); ++j)
                    if (page[j].kind == DrawItem::Text)
                        QVERIFY2(!it.rect.intersects(page[j].rect), qPrintable(it.text + QStringLiteral(" / ") + page[j].text));
            }
        }
        QVERIFY(!all.contains(QChar(0x2026)));   // nothing elided
        for (const QString &v : names + QStringList{amount}) {
            // The current-deal report may print a name within longer text, so there only a
            // substring is required. List reports must have a cell holding the whole value.
            if (report == DealReport::Aktualni)
                QVERIFY2(all.contains(v), qPrintable(v));
            else
                QVERIFY2(items.contains(v), qPrintable(v));   // a cell of its own, whole
        }
    }

    // A page is drawn from its laid-out texts as a saved report read back draws it, which breaks
    // every text again: the same pixels, wide names in lines and the rest whole.
    void drawnAsSaved_data() { widestValues_data(); }
    void drawnAsSaved()
    {
        QFETCH(DealReport, report);
        Folder folder;
        const QStringList names = insertWideDeal(folder);
        // And a customer no list holds on one line.
        const QString longest = QStringList{names[1], names[1], names[1]}.join(QLatin1Char(' '));
        // A second row with the same invoice number on branch "S", so the invoice filter below
        // lists both deals.
        folder.db->insert(QStringLiteral("qor2026"), {{{"CISFAKADP", kWideInvoice}, {"PROVOZ", "S"}, {"ODBERATEL", longest}}});
        Harness h(folder.dir());
        h.start(QStringLiteral("EKONOM"));
        h.deals().setFilter(QStringLiteral("CISFAKADP = '%1'").arg(kWideInvoice));
        h.deals().setFiltered(true);
        h.reports->prepareTotals(report);
        QString message;
        std::unique_ptr<PreparedReport> r = h.reports->prepare(report, &message);
        QVERIFY2(r, qPrintable(message));
        const QString file = folder.dir() + QStringLiteral("/sestava.qrp");
        QVERIFY2(r->save(file, &message), qPrintable(message));
        std::unique_ptr<PreparedReport> back = PreparedReport::load(file, &message);
        QVERIFY2(back, qPrintable(message));
        QCOMPARE(back->pageCount(), r->pageCount());
        QString all;
        for (int p = 0; p < r->pageCount(); ++p) {
            QCOMPARE(back->pageText(p), r->pageText(p));
            // A page drawn from the loaded report must be pixel-identical at double size to the
            // page drawn from the prepared one.
            QVERIFY2(drawn(*back, p) == drawn(*r, p), qPrintable(QStringLiteral("page %1").arg(p + 1)));
            all += r->pageText(p);
        }
        QVERIFY(all.contains(names[1]));
    }

    // Preparing reports its progress and stops at "Storno": through the core no
    // report; through the command no preview, the cursor back, the window closed.
    void preparingStops()
    {
        Folder folder;
        QList<QVariantMap> rows;
        // 1500 further deals, so preparing reports progress many times before it ends.
        for (int k = 0; k < 1500; ++k)
            rows << QVariantMap{{"CISFAKADP", QStringLiteral("P%1").arg(k)}, {"PROVOZ", "S"}, {"PRODEJCE", kMaly},
                                {"ODBERATEL", QStringLiteral("Odběratel %1").arg(k)}, {"NAKCENABEZ", 1000.0}};
        folder.db->insert(QStringLiteral("qor2026"), rows);
        Harness h(folder.dir());
        h.start(QStringLiteral("EKONOM"));
        const int count = h.deals().recordCount();
        // The five deals of Folder bring the list to 1505.
        QVERIFY(count > 1500);

        ReportTemplate::Error error;
        QString message;
        // The template is loaded straight from the file and dereferenced, so the copied template
        // must load here.
        auto t = std::make_shared<ReportTemplate>(*ReportTemplate::load(folder.templateFile(DealReport::Predpoklad), &error, &message));
        ReportInput in;
        in.master = &h.deals();
        QList<std::pair<int, int>> steps;
        bool stopped = false, calledAfter = false;
        // Builds a progress callback that records each (done, total) call and returns false from
        // the call where done reaches at. A negative at never stops. calledAfter is set when the
        // callback is called again after it returned false.
        auto stopAt = [&](int at) {
            return [&, at](int done, int total) {
                calledAfter = calledAfter || stopped;
                steps.append({done, total});
                stopped = at >= 0 && done >= at;
                return !stopped;
            };
        };
        // Preparing stopped by the callback yields no report, and the callback is not called again
        // after it said stop.
        QVERIFY(!report::prepare(t, in, stopAt(700)));
        QVERIFY(stopped);
        QVERIFY(!calledAfter);
        QVERIFY(steps.last().first >= 700 && steps.last().first < count);
        steps.clear();
        stopped = false;
        std::unique_ptr<PreparedReport> whole = report::prepare(t, in, stopAt(-1));
        QVERIFY(whole && whole->pageCount() > 10);
        // Progress starts at (0, count) and ends at (count, count), with more steps in between.
        QCOMPARE(steps.first(), std::make_pair(0, count));
        QCOMPARE(steps.last(), std::make_pair(count, count));
        QVERIFY(steps.size() > 3);

        // The command, with the preview's window.
        h.preview.stornoAt = 700;
        h.reports->predpoklad();
        QCOMPARE(h.preview.shown.size(), 0);
        QVERIFY(!h.preview.steps.isEmpty());
        QCOMPARE(h.preview.windowsOpen, 0);
        QCOMPARE(h.cursor.depth, 0);
        // Cancelling is silent: no message is shown.
        QVERIFY(h.messages.shown.isEmpty());
        h.preview.stornoAt = -1;
        h.preview.steps.clear();
        h.reports->predpoklad();
        QCOMPARE(h.preview.shown.size(), 1);
        QCOMPARE(h.preview.steps.last(), std::make_pair(count, count));
        QCOMPARE(h.preview.windowsOpen, 0);
    }

    // The window's way: the side-bar item shows the progress window with "Storno";
    // pressing it opens no preview.
    void preparingWindow()
    {
        Folder folder;
        QList<QVariantMap> rows;
        for (int k = 0; k < 1500; ++k)
            rows << QVariantMap{{"CISFAKADP", QStringLiteral("W%1").arg(k)}, {"PROVOZ", "VW"},
                                {"ODBERATEL", QStringLiteral("Odběratel %1").arg(k)}};
        folder.db->insert(QStringLiteral("qor2026"), rows);
        Harness h(folder.dir());
        h.start(QStringLiteral("EKONOM"));
        // The real preview, so the command opens a real progress dialog. A delay of zero shows the
        // dialog at once.
        QtPreview preview(h.messages);
        preview.parent = h.window.get();
        preview.progressDelayMs = 0;
        h.window->reportCommands()->setPreview(&preview);
        QString label, button;
        bool previewShown = false;
        // An interval of zero fires during the event processing that runs while the click prepares
        // the report.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                // Any preview window that appears is recorded and closed so that it cannot block
                // the test.
                if (auto *pw = qobject_cast<ReportPreviewWindow *>(w); pw && pw->isVisible()) {
                    previewShown = true;
                    pw->reject();
                }
            }
            auto *dlg = h.window->findChild<QProgressDialog *>(QStringLiteral("reportProgress"));
            // The label guard makes the cancel button be pressed only once, on the first visible
            // dialog.
            if (dlg && dlg->isVisible() && label.isEmpty()) {
                label = dlg->labelText();
                auto *cancel = dlg->findChild<QPushButton *>();
                button = cancel ? cancel->text() : QString();
                if (cancel)
                    cancel->click();
            }
        });
        watch.start(0);
        // The click returns only once preparing has ended, cancelled here by the timer.
        h.window->findChild<QToolButton *>(QStringLiteral("grpAdminItems0"))->click();
        watch.stop();
        QCOMPARE(label, QStringLiteral("Příprava sestavy..."));
        QCOMPARE(button, QStringLiteral("Storno"));
        QVERIFY(!previewShown);
        QCOMPARE(h.cursor.depth, 0);
    }
};

// Creates the QApplication that the window and preview tests need and runs every slot of
// TestDealReports.
QTEST_MAIN(TestDealReports)
#include "tst_dealreports.moc"
