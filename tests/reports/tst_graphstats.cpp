// Seller and model statistics on the real window: the "..." buttons and the
// graph panel, the rows gathered from the filters, the kind-change question,
// "Tisk grafů" with the shipped graph templates and their charts.

#include "app/password.h"
#include "charts/qtchartrenderer.h"
#include "data/values.h"
#include "gui/dbnavigator.h"
#include "gui/deallistpage.h"
#include "gui/filterpanel.h"
#include "gui/graphpanel.h"
#include "gui/mainwindow.h"
#include "gui/reportcommands.h"
#include "platform/scripted.h"
#include "reports/engine.h"
#include "reports/graphstats.h"
#include "appharness.h"
#include "testdb.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace qor;
using namespace qor::report;
using qor::test::TestDb;
using Kind = GraphStats::Kind;

namespace {

// The one password every user in the test database shares; Folder stores its hash for all three,
// and Harness::start types it at login.
const QString kPassword = QStringLiteral("heslo");
// The only user with ADM set and the login EKONOM used by Harness::start; no entry of kDeals names
// this user, so sellerRows expects an empty seller and zero totals for this row.
const QString kAdmin = QStringLiteral("Eva Adminová");   // sells nothing
const QString kNovak = QStringLiteral("Jan Novák");
const QString kMaly = QStringLiteral("Petr Malý");

// One deal of the fixture; the four doubles go into the columns named in the trailing comment, and
// sumOf reaches them through member pointers.
struct Deal {
    const char *seller, *model;
    double podpora, rozdil5, podporaDosla, total;   // PODORA, ROZDIL5, PODPORADOS, TOTAL
};
// Novák has three deals (two Octavia, one Fabia) and Malý two (Golf, Caddy); Superb has none. The
// tests work their expected values out from this table, e.g. Novák's TOTAL is 5000.25 + 19499 +
// 24000 = 48499.25 and Malý's is 18499.75 + 81000 = 99499.75.
const Deal kDeals[] = {
    {"Jan Novák", "Octavia", 20000, 1.5, 25000, 5000.25},
    {"Petr Malý", "Golf", 0, 1.0, 0, 18499.75},
    {"Jan Novák", "Octavia", 0, 19500, 0, 19499},
    {"Petr Malý", "Caddy", 15000, 83500, 12000, 81000},
    {"Jan Novák", "Fabia", 5000, 23000, 6000, 24000},
};

// Sums one field over the seller's deals, picked by a pointer to a Deal member. For example
// sumOf(kNovak, &Deal::podpora) = 20000 + 0 + 5000 = 25000. A seller with no deal gives 0.
double sumOf(const QString &seller, double Deal::*field)
{
    double s = 0;
    // The UTF-8 name is converted before comparing, so names with accents match the QString
    // constants above.
    for (const Deal &d : kDeals)
        if (QString::fromUtf8(d.seller) == seller)
            s += d.*field;
    return s;
}

// Builds a fresh SQLite database and its config files in a directory owned by the TestDb. Each
// test creates its Folder before its Harness, so the directory is destroyed after the app that
// uses it.
struct Folder {
    std::unique_ptr<TestDb> db;
    QString dir() const { return db->dir.path(); }
    Folder()
    {
        db = TestDb::create(Dialect::SQLite, QStringLiteral("graf"));
        const QString hash = password::hash(kPassword);
        // The users: the admin EKONOM, and the two sellers NOVAK and MALY with only USR set. All
        // three have the same password hash.
        db->insert(QStringLiteral("pass"),
                   {{{"JMENOAPRIJ", kAdmin}, {"LOGIN", "EKONOM"}, {"PASS", hash}, {"ADM", true}, {"ADM1", false}, {"USR", false}},
                    {{"JMENOAPRIJ", kNovak}, {"LOGIN", "NOVAK"}, {"PASS", hash}, {"ADM", false}, {"ADM1", false}, {"USR", true}},
                    {{"JMENOAPRIJ", kMaly}, {"LOGIN", "MALY"}, {"PASS", hash}, {"ADM", false}, {"ADM1", false}, {"USR", true}}});
        // The model lines offered by the Edit_Model list; Superb is there so modelRows can add a
        // line that has no deal.
        db->insert(QStringLiteral("modelrady"), {{{"MODELRADA", "Octavia"}}, {{"MODELRADA", "Golf"}},
                                                 {{"MODELRADA", "Caddy"}}, {{"MODELRADA", "Fabia"}}, {{"MODELRADA", "Superb"}}});
        QList<QVariantMap> rows;
        // A single counter numbers both the customer and the day of each deal. A braced
        // initializer list is evaluated left to right, so arg(day) reads the counter before day++
        // moves it on.
        int day = 1;
        for (const Deal &d : kDeals)
            rows << QVariantMap{{"PROVOZ", "S"}, {"PRODEJCE", QString::fromUtf8(d.seller)}, {"MODELRADA", d.model},
                                {"ODBERATEL", QStringLiteral("Zákazník %1").arg(day)}, {"PODORA", d.podpora},
                                {"ROZDIL5", d.rozdil5}, {"PODPORADOS", d.podporaDosla}, {"TOTAL", d.total},
                                {"DATUM", QDateTime(QDate(2026, 3, day++), QTime(0, 0))}};
        // Every deal gets PROVOZ 'S', which is why the deal filter string in
        // modelRowsOfTheSellerStillChosen starts with it.
        db->insert(QStringLiteral("qor2026"), rows);
        qor::test::writeSqliteServerDat(dir());
        // Points the deal list's query at the qor2026 table filled above.
        qor::test::writeFile(dir(), QStringLiteral("qor.ini"), QStringLiteral("[QOR]\nEditNastav_ex_Text=SELECT * from qor2026\n"));
        // The shipped HTML templates are copied into print/ so printing finds grafy.html (sellers)
        // and grafy_1.html (models). printRefused deletes one copy and chartBand overwrites
        // grafy.html.
        QDir().mkpath(dir() + QStringLiteral("/print"));
        for (const QString &name : QDir(QStringLiteral(QOR_PRINT_DIR)).entryList({QStringLiteral("*.html")}))
            QFile::copy(QStringLiteral(QOR_PRINT_DIR "/") + name, dir() + QStringLiteral("/print/") + name);
    }
};

// The real application on a Folder's directory. The accessors go from the page to its GraphStats
// to the GraphStats rows dataset, and deals() is the session's deal list.
struct Harness : qor::test::AppHarness {
    // Records each report it is asked to show in `shown` instead of opening a window; start()
    // plugs it into the report commands.
    ScriptedPreview preview;
    explicit Harness(const QString &dir) : AppHarness(dir) {}
    DealListPage *page() { return window->dealListPage(); }
    GraphStats &stats() { return page()->graphStats(); }
    ClientDataset &rows() { return stats().rows(); }
    ClientDataset &deals() { return session->deals(); }
    // Must run before the other helpers: it shows the window, logs in as the admin, routes
    // previews to `preview`, and replaces showDateDialog with a no-op so no dialog waits for
    // input.
    void start()
    {
        window->show();
        login(QStringLiteral("EKONOM"), kPassword);
        QVERIFY(window->loggedIn());
        window->reportCommands()->setPreview(&preview);
        page()->showDateDialog = [] {};
    }
    // Looks a tool button up by object name; it returns null if there is no such button, and the
    // callers dereference the result directly.
    QToolButton *button(const char *name) { return window->findChild<QToolButton *>(QLatin1String(name)); }
    // Picks an entry of a filter list as the user does.
    void pick(const char *list, const QString &text)
    {
        auto *box = window->findChild<QComboBox *>(QLatin1String(list));
        const int i = box->findText(text);
        QVERIFY2(i >= 0, qPrintable(text));
        box->setCurrentIndex(i);
        emit box->activated(i);
    }
    // Any kind other than Seller clicks the model button, so Kind::None cannot be chosen here;
    // tests that want no kind simply skip the call.
    void chooseKind(Kind k)
    {
        window->findChild<QRadioButton *>(k == Kind::Seller ? "box_graf_obch" : "box_graf_mr")->click();
    }
    // Picks the seller in the filter and presses the seller "..." button. A row is added only if
    // the seller kind is on.
    void addSeller(const QString &seller)
    {
        pick("EditUser", seller);
        button("btn_graf_prd")->click();
    }
    void addModel(const QString &model)
    {
        pick("Edit_Model", model);
        button("btn_graf_mr")->click();
    }
    // "Tisk grafů" is the tool button named grpAdminItems11.
    void print() { button("grpAdminItems11")->click(); }
    QString rowText(int pos, const FieldId &f) { return rows().textAt(pos, rows().field(f)); }
    // Texts of one field over all graph rows in dataset order, which the tests expect to be newest
    // first.
    QStringList column(const FieldId &f)
    {
        QStringList out;
        for (int k = 0; k < rows().recordCount(); ++k)
            out << rowText(k, f);
        return out;
    }
};

// The ten totals that sellerRows expects to be copied from the panel's totals into each seller
// row.
const DealField kCopied[] = {deal::CISLO1,     deal::CISLO2,     deal::CISLO3, deal::CISLO4, deal::PODDOSTOT,
                             deal::SKUTNAKTOT, deal::SKUTVYNTOT, deal::CISLO8, deal::CISLO9, deal::CELKEMTOT};

// The refusal text shown when a "..." button is pressed while its own kind is not chosen; `kind`
// names the kind to choose.
QString kindMessage(const QString &kind)
{
    return QStringLiteral("Není vybrán druh grafu. Vyberte prosím nejprve druh grafu: \"%1\"").arg(kind);
}

// How many pixels of the image have about this colour.
int pixelsOf(const QImage &img, QColor c)
{
    // Only every second pixel in each direction is sampled, so n counts about a quarter of the
    // matching pixels. A pixel matches when each channel differs by less than 8.
    int n = 0;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2) {
            const QColor p = img.pixelColor(x, y);
            n += std::abs(p.red() - c.red()) < 8 && std::abs(p.green() - c.green()) < 8 && std::abs(p.blue() - c.blue()) < 8;
        }
    return n;
}

// Returns the first draw item of the kind in page order, or null if the page has none.
const DrawItem *firstOf(const PreparedPage &pg, DrawItem::Kind kind)
{
    for (const DrawItem &it : pg.items)
        if (it.kind == kind)
            return &it;
    return nullptr;
}

} // namespace

// Registers Answer so it can be a QTest data column in kindChange_data.
Q_DECLARE_METATYPE(qor::Answer)

class TestGraphStats : public QObject {
    Q_OBJECT
    QString startDir;

private slots:
    void initTestCase() { startDir = QDir::currentPath(); }
    // Puts the working directory back after each test, so a test that changes it does not affect
    // the next one.
    void cleanup() { QDir::setCurrent(startDir); }

    // The "..." buttons: disabled until their list picks an entry other than its
    // all-entry, then never disabled; their hints; "Tisk grafů" from the first row on.
    void enablingRules()
    {
        // Folder is declared before Harness, so it is destroyed after the harness.
        Folder folder;
        Harness h(folder.dir());
        h.start();
        QToolButton *prd = h.button("btn_graf_prd"), *mr = h.button("btn_graf_mr"), *print = h.button("grpAdminItems11");
        QCOMPARE(prd->text(), QStringLiteral("..."));
        QCOMPARE(prd->toolTip(), QStringLiteral("Přidá aktuální výběr filtru do tiskové sestavy grafu \"Statistika prodejce\""));
        QCOMPARE(mr->toolTip(), QStringLiteral("Přidá aktuální výběr filtru do tiskové sestavy grafu \"Statistika modelů\""));
        QVERIFY(!prd->isEnabled());
        QVERIFY(!mr->isEnabled());
        QVERIFY(!print->isEnabled());
        // Picking the all-entries keeps both buttons disabled.
        h.pick("EditUser", QStringLiteral("Zobrazit všechny prodejce"));
        h.pick("Edit_Model", QStringLiteral("Všechny modely"));
        QVERIFY(!prd->isEnabled());
        QVERIFY(!mr->isEnabled());
        h.pick("EditUser", kNovak);
        QVERIFY(prd->isEnabled());
        QVERIFY(!mr->isEnabled());
        // Once a real entry has enabled the button, going back to the all-entry does not disable
        // it.
        h.pick("EditUser", QStringLiteral("Zobrazit všechny prodejce"));
        QVERIFY(prd->isEnabled());
        h.pick("Edit_Model", QStringLiteral("Golf"));
        QVERIFY(mr->isEnabled());
        h.pick("Edit_Model", QStringLiteral("Všechny modely"));
        QVERIFY(mr->isEnabled());
        // With both buttons enabled but no row added, printing stays disabled.
        QVERIFY(!print->isEnabled());

        h.chooseKind(Kind::Seller);
        h.addSeller(kMaly);
        QVERIFY(print->isEnabled());
        // Emptied by the kind change: the command stays and says there is nothing.
        h.messages.answers = {Answer::Yes};
        h.chooseKind(Kind::Model);
        QCOMPARE(h.rows().recordCount(), 0);
        // The print command stays enabled with zero rows; pressing it shows the no-data message
        // checked in kindChange.
        QVERIFY(print->isEnabled());
        QVERIFY(prd->isEnabled());
        QVERIFY(mr->isEnabled());
    }

    // A button pressed while its kind is not on says which kind to choose and adds
    // nothing; with its kind on and the list at its all-entry it does nothing.
    void addRefused_data()
    {
        // The kind is passed as an int and cast back with Kind(kindOn).
        QTest::addColumn<int>("kindOn");
        QTest::addColumn<bool>("sellerButton");
        QTest::addColumn<QString>("message");
        QTest::newRow("seller, no kind") << int(Kind::None) << true << kindMessage("Statistika prodejce");
        QTest::newRow("model, no kind") << int(Kind::None) << false << kindMessage("Statistika modelů");
        QTest::newRow("seller, models on") << int(Kind::Model) << true << kindMessage("Statistika prodejce");
        QTest::newRow("model, sellers on") << int(Kind::Seller) << false << kindMessage("Statistika modelů");
        // With the right kind on but the list at its all-entry, the click must show nothing at
        // all, so the expected message is empty.
        QTest::newRow("seller list at all") << int(Kind::Seller) << true << QString();
        QTest::newRow("model list at all") << int(Kind::Model) << false << QString();
    }
    void addRefused()
    {
        QFETCH(int, kindOn);
        QFETCH(bool, sellerButton);
        QFETCH(QString, message);
        Folder folder;
        Harness h(folder.dir());
        h.start();
        // The "no kind" rows leave both radio buttons unchecked.
        if (Kind(kindOn) != Kind::None)
            h.chooseKind(Kind(kindOn));
        // Both buttons enabled, both lists back at their all-entries.
        h.pick("EditUser", kNovak);
        h.pick("Edit_Model", QStringLiteral("Golf"));
        // Only the all-entry rows put their list back to its all-entry before the click.
        if (message.isEmpty()) {
            h.pick(sellerButton ? "EditUser" : "Edit_Model",
                   sellerButton ? QStringLiteral("Zobrazit všechny prodejce") : QStringLiteral("Všechny modely"));
        }
        // Messages from setup are cleared so that only the click's message is compared.
        h.messages.shown.clear();
        h.button(sellerButton ? "btn_graf_prd" : "btn_graf_mr")->click();
        QCOMPARE(h.messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(h.rows().recordCount(), 0);
        // No row was added, so "Tisk grafů" is still disabled.
        QVERIFY(!h.button("grpAdminItems11")->isEnabled());
    }

    // Seller rows: the seller of the first listed deal and the ten totals of the
    // panel; newest first; the same seller twice is two rows; a seller with no
    // deal gives an empty seller and zero totals; the deal grid on its first deal.
    void sellerRows()
    {
        Folder folder;
        Harness h(folder.dir());
        h.start();
        h.chooseKind(Kind::Seller);
        h.addSeller(kNovak);
        QCOMPARE(h.rows().recordCount(), 1);
        QCOMPARE(h.rowText(0, deal::PRODEJCE), kNovak);
        // The totals shown by the panel for the current filter, which is Novák's deals.
        const Totals &totals = h.page()->totals();
        for (const DealField &f : kCopied)
            QCOMPARE(h.rows().valueAt(0, h.rows().field(f)).toDouble(), totals.value(f));
        // Against sums made here: expected support and result, actual support and result.
        QCOMPARE(h.rows().valueAt(0, h.rows().field(deal::CISLO1)).toDouble(), sumOf(kNovak, &Deal::podpora));
        QCOMPARE(h.rows().valueAt(0, h.rows().field(deal::CISLO4)).toDouble(), sumOf(kNovak, &Deal::rozdil5));
        QCOMPARE(h.rows().valueAt(0, h.rows().field(deal::PODDOSTOT)).toDouble(), sumOf(kNovak, &Deal::podporaDosla));
        QCOMPARE(h.rows().valueAt(0, h.rows().field(deal::CELKEMTOT)).toDouble(), sumOf(kNovak, &Deal::total));
        // A seller row leaves the model line and the model count empty.
        QVERIFY(h.rows().isNull(deal::MODELRADA));
        QVERIFY(h.rows().isNull(deal::CISLO7));

        // Moves the deal list off its first record, so the next add can be seen to put it back on
        // record 0.
        h.deals().last();
        h.addSeller(kMaly);
        QCOMPARE(h.deals().recNo(), 0);
        // Malý is added twice, giving two rows, and then the admin, who has no deals.
        h.addSeller(kMaly);
        h.addSeller(kAdmin);
        // Newest first: the admin's row with an empty seller, Malý twice, then Novák.
        QCOMPARE(h.column(deal::PRODEJCE), (QStringList{QString(), kMaly, kMaly, kNovak}));
        // Row 0 is the admin's, whose copied totals are all zero.
        for (const DealField &f : kCopied)
            QCOMPARE(h.rows().valueAt(0, h.rows().field(f)).toDouble(), 0.0);
        // Malý's row holds 99499.75 and Novák's row 48499.25, sums made from kDeals.
        QCOMPARE(h.rows().valueAt(1, h.rows().field(deal::CELKEMTOT)).toDouble(), sumOf(kMaly, &Deal::total));
        QCOMPARE(h.rows().valueAt(3, h.rows().field(deal::CELKEMTOT)).toDouble(), sumOf(kNovak, &Deal::total));
        // The grid shows them in this order, seller and result only.
        auto *grid = h.page()->graphPanel()->grid();
        QCOMPARE(grid->model()->rowCount(), 4);
        QCOMPARE(grid->model()->index(1, 0).data().toString(), kMaly);
        // No add in this test shows a message.
        QCOMPARE(h.messages.texts(), QStringList());
    }

    // The totals reach the row through their text of 15 significant digits.
    void copiesThroughText()
    {
        Folder folder;
        Harness h(folder.dir());
        h.start();
        h.chooseKind(Kind::Seller);
        h.pick("EditUser", kNovak);
        // Writes odd values straight into the session's Total dataset with edit, setValue and
        // post, before the button copies the totals into a row.
        ClientDataset &total = h.session->ds(Session::Total);
        total.edit();
        total.setValue(deal::CISLO2, 0.1 + 0.2);   // 0.30000000000000004
        total.setValue(deal::CISLO3, 1234567.891234567891);
        total.post();
        h.button("btn_graf_prd")->click();
        // Exact: QCOMPARE would let the last bits differ.
        QVERIFY(h.rows().valueAt(0, h.rows().field(deal::CISLO2)).toDouble() == 0.3);
        QVERIFY(h.rows().valueAt(0, h.rows().field(deal::CISLO3)).toDouble() == 1234567.89123457);
    }

    // Model rows: the model line the list is filtered by and the number listed,
    // also when none is listed.
    void modelRows()
    {
        Folder folder;
        Harness h(folder.dir());
        h.start();
        h.chooseKind(Kind::Model);
        h.addModel(QStringLiteral("Octavia"));
        h.addModel(QStringLiteral("Caddy"));
        h.addModel(QStringLiteral("Superb"));
        // Newest first, the reverse of the order the lines were added.
        QCOMPARE(h.column(deal::MODELRADA), (QStringList{QStringLiteral("Superb"), QStringLiteral("Caddy"), QStringLiteral("Octavia")}));
        // Counts of listed deals: Superb has none, Caddy one (Malý's), Octavia two (both Novák's).
        QCOMPARE(h.column(deal::CISLO7), (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2")}));
        for (int k = 0; k < 3; ++k) {
            // A model row leaves the seller and every total null.
            QVERIFY(h.rows().isNullAt(k, h.rows().field(deal::PRODEJCE)));
            QVERIFY(h.rows().isNullAt(k, h.rows().field(deal::CISLO1)));
            QVERIFY(h.rows().isNullAt(k, h.rows().field(deal::CELKEMTOT)));
        }
        QVERIFY(h.button("grpAdminItems11")->isEnabled());
    }

    // A seller still chosen from the seller statistics: each model row counts his
    // deals of the line and is named by it, also when he sold none. A choice the
    // list no longer filters by adds no row.
    void modelRowsOfTheSellerStillChosen()
    {
        Folder folder;
        Harness h(folder.dir());
        h.start();
        h.chooseKind(Kind::Seller);
        h.addSeller(kNovak);
        // Yes deletes Novák's seller row on the kind change, but the seller filter still holds
        // Novák.
        h.messages.answers = {Answer::Yes};
        h.chooseKind(Kind::Model);
        // Golf counts 0 because only Malý sold one, and Octavia counts Novák's two deals. Both
        // rows are named by the model line.
        h.addModel(QStringLiteral("Golf"));
        h.addModel(QStringLiteral("Octavia"));
        QCOMPARE(h.column(deal::MODELRADA), (QStringList{QStringLiteral("Octavia"), QStringLiteral("Golf")}));
        QCOMPARE(h.column(deal::CISLO7), (QStringList{QStringLiteral("2"), QStringLiteral("0")}));

        // Škoda lists his deals of the branch, no longer of the model line: nothing to add.
        h.window->findChild<QAction *>(QStringLiteral("koda1"))->trigger();
        QCOMPARE(h.deals().filter(), QStringLiteral("PROVOZ = 'S' and PRODEJCE = 'Jan Novák'"));
        h.button("btn_graf_mr")->click();
        // The button adds nothing, so the two earlier rows stay.
        QCOMPARE(h.rows().recordCount(), 2);
        // The only message is the earlier kind-change question; the refused add shows nothing.
        QCOMPARE(h.messages.texts(), QStringList{QStringLiteral(
                     "Změnili jste se druh grafu na \"Statistika modelů\", chcete vymazat data pro graf této statistiky?")});
    }

    // The grid's columns per kind, with their titles.
    void gridColumns()
    {
        Folder folder;
        Harness h(folder.dir());
        h.start();
        QTableView *grid = h.page()->graphPanel()->grid();
        QStringList titles;
        // Four columns: seller and result for the seller kind, model and result for the model
        // kind.
        for (int c = 0; c < 4; ++c)
            titles << grid->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"Prodejce", "Výsledek", "Model", "Výsledek"}));
        auto shown = [grid] {
            QList<bool> out;
            for (int c = 0; c < 4; ++c)
                out << !grid->isColumnHidden(c);
            return out;
        };
        // With no kind chosen, all four columns are hidden.
        QCOMPARE(shown(), (QList<bool>{false, false, false, false}));
        h.chooseKind(Kind::Seller);
        QCOMPARE(shown(), (QList<bool>{true, true, false, false}));
        h.chooseKind(Kind::Model);
        // Switching kinds hides the other kind's pair of columns.
        QCOMPARE(shown(), (QList<bool>{false, false, true, true}));
    }

    // The kind change asks only when rows exist. Yes empties them; No keeps them,
    // shows the new kind's columns and prints them with the new kind's template.
    void kindChange_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::newRow("Yes") << Answer::Yes;
        QTest::newRow("No") << Answer::No;
    }
    void kindChange()
    {
        QFETCH(Answer, answer);
        Folder folder;
        Harness h(folder.dir());
        h.start();
        h.chooseKind(Kind::Seller);
        // Choosing a kind while there are no rows asks no question.
        QCOMPARE(h.messages.texts(), QStringList());   // no rows, no question
        h.addSeller(kNovak);
        h.addSeller(kMaly);
        // The queued answer replies to the question asked by the next kind change.
        h.messages.answers = {answer};
        h.chooseKind(Kind::Model);
        QCOMPARE(h.messages.texts(), QStringList{QStringLiteral(
                     "Změnili jste se druh grafu na \"Statistika modelů\", chcete vymazat data pro graf této statistiky?")});
        // The text is shown as a question, not as a plain message.
        QVERIFY(h.messages.shown[0].question);
        // The kind and the visible columns switch with either answer.
        QCOMPARE(h.stats().kind(), Kind::Model);
        QVERIFY(h.page()->graphPanel()->grid()->isColumnHidden(0));
        QVERIFY(!h.page()->graphPanel()->grid()->isColumnHidden(2));
        // Messages are cleared so that only those shown by the print are compared.
        h.messages.shown.clear();
        h.print();
        // Yes: the rows are gone, and printing with the model kind shows the model wording of the
        // no-data message.
        if (answer == Answer::Yes) {
            QCOMPARE(h.rows().recordCount(), 0);
            QCOMPARE(h.messages.texts(), QStringList{QStringLiteral("Nejsou přídána žádná data pro graf.")});
            QCOMPARE(h.preview.shown.size(), 0);
        } else {
            QCOMPARE(h.column(deal::PRODEJCE), (QStringList{kMaly, kNovak}));
            QCOMPARE(h.messages.texts(), QStringList());
            QCOMPARE(h.preview.shown.size(), 1);
            QCOMPARE(h.preview.shown[0].title, QStringLiteral("Statistika modelů"));
            const QString page = h.preview.shown[0].pages.join(QLatin1Char('\n'));
            QVERIFY(page.contains(QStringLiteral("Modelová řada")));
            QVERIFY(page.contains(QStringLiteral("Řádků statistiky: 2")));
            QVERIFY(!page.contains(kNovak));   // the seller column is not in this template
        }
    }

    // "Tisk grafů" with no rows or no kind: the message and no preview; a missing
    // template is reported before the rows are counted.
    void printRefused_data()
    {
        // kind is passed as an int. In the template rows, `message` is the file name to delete,
        // which the error text must contain.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("removeTemplate");
        QTest::addColumn<QString>("message");
        QTest::newRow("sellers, no rows") << int(Kind::Seller) << false
                                          << QStringLiteral("Nejsou přídána žádná data pro tiskovou sestavu grafu.");
        QTest::newRow("models, no rows") << int(Kind::Model) << false << QStringLiteral("Nejsou přídána žádná data pro graf.");
        // With no kind chosen, that is the message shown, whatever the rows.
        QTest::newRow("no kind") << int(Kind::None) << false << QStringLiteral("Nebyl ještě vybrán druh grafu.");
        QTest::newRow("sellers, no template") << int(Kind::Seller) << true << QStringLiteral("grafy.html");
        QTest::newRow("models, no template") << int(Kind::Model) << true << QStringLiteral("grafy_1.html");
    }
    void printRefused()
    {
        QFETCH(int, kind);
        QFETCH(bool, removeTemplate);
        QFETCH(QString, message);
        Folder folder;
        // The template is deleted before the harness starts; QFILE::remove must succeed or the row
        // fails.
        if (removeTemplate)
            QVERIFY(QFile::remove(folder.dir() + QStringLiteral("/print/") + message));
        Harness h(folder.dir());
        h.start();
        if (Kind(kind) != Kind::None)
            h.chooseKind(Kind(kind));
        // Calls print directly with the scripted preview, because the button stays disabled while
        // there are no rows.
        h.stats().print(h.preview);
        QCOMPARE(h.messages.shown.size(), 1);
        if (removeTemplate) {
            // A missing template produces a message naming the file and "nebyl nalezen", even
            // though there are no rows either.
            QVERIFY(h.messages.shown[0].text.contains(message));
            QVERIFY(h.messages.shown[0].text.contains(QStringLiteral("nebyl nalezen")));
        } else {
            QCOMPARE(h.messages.shown[0].text, message);
        }
        QCOMPARE(h.preview.shown.size(), 0);
    }

    // A row deleted with the navigator is not in the next print; the rows print
    // newest first, with their values in the table under the chart.
    void navigatorDelete()
    {
        Folder folder;
        Harness h(folder.dir());
        h.start();
        h.chooseKind(Kind::Seller);
        h.addSeller(kNovak);
        h.addSeller(kMaly);
        h.print();
        QCOMPARE(h.preview.shown.size(), 1);
        QString page = h.preview.shown[0].pages.join(QLatin1Char('\n'));
        // Malý was added last, so his name comes before Novák's on the page.
        QVERIFY(page.indexOf(kMaly) >= 0 && page.indexOf(kMaly) < page.indexOf(kNovak));
        // The page shows each seller's TOTAL sum formatted by czechAmount.
        QVERIFY(page.contains(czechAmount(sumOf(kMaly, &Deal::total))));
        QVERIFY(page.contains(czechAmount(sumOf(kNovak, &Deal::total))));
        DbNavigator *nav = h.page()->graphPanel()->navigator();
        // The last record is Novák's row, the oldest one.
        nav->click(DbNavigator::Last);
        // Ok confirms the navigator's delete question.
        h.messages.answers = {Answer::Ok};
        nav->button(DbNavigator::Delete)->click();
        QCOMPARE(h.column(deal::PRODEJCE), QStringList{kMaly});
        h.print();
        // The second preview is the print made after the delete.
        QCOMPARE(h.preview.shown.size(), 2);
        page = h.preview.shown[1].pages.join(QLatin1Char('\n'));
        QVERIFY(page.contains(kMaly));
        QVERIFY(!page.contains(kNovak));
        QVERIFY(!page.contains(czechAmount(sumOf(kNovak, &Deal::total))));
    }

    // datvy: the date range while the date option is ticked, else today; prdj: the seller choice.
    void variables()
    {
        Folder folder;
        Harness h(folder.dir());
        h.start();
        auto value = [&](const char *name) {
            for (const auto &[n, v] : h.stats().variables())
                if (n == QLatin1String(name))
                    return v;
            return QStringLiteral("<none>");
        };
        // Sets a date range while boxDat is still unset, so datvy must not use it yet.
        h.page()->dealFilter().state.from = QStringLiteral("1.2.2026");
        h.page()->dealFilter().state.to = QStringLiteral("28.2.2026");
        QCOMPARE(value("datvy"), QStringLiteral("13.12.2026"));
        // prdj carries the seller list's current text, here its all-entry.
        QCOMPARE(value("prdj"), QStringLiteral("Zobrazit všechny prodejce"));
        // Ticking the date option makes datvy the range "from - to".
        h.page()->dealFilter().state.boxDat = true;
        h.pick("EditUser", kMaly);
        QCOMPARE(value("datvy"), QStringLiteral("1.2.2026 - 28.2.2026"));
        QCOMPARE(value("prdj"), kMaly);
        // The same values must appear in the printed page's header, after one seller row is added.
        h.chooseKind(Kind::Seller);
        h.button("btn_graf_prd")->click();
        h.print();
        const QString page = h.preview.shown.last().pages.first();
        QVERIFY(page.contains(QStringLiteral("Období: 1.2.2026 - 28.2.2026")));
        QVERIFY(page.contains(QStringLiteral("Výběr prodejce: ") + kMaly));
    }

    // A prepared graph page: the chart drawn by Qt Charts above the table, with the
    // bars of each series in their colours, and the table's values; saved and read back.
    void preparedPage_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("colours");
        // The bar colours expected in the rendered chart: two series for sellers, one for models.
        QTest::newRow("sellers") << int(Kind::Seller) << QStringList{"#1f4e79", "#ed7d31"};
        QTest::newRow("models") << int(Kind::Model) << QStringList{"#70ad47"};
    }
    void preparedPage()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, colours);
        Folder folder;
        Harness h(folder.dir());
        h.start();
        h.chooseKind(Kind(kind));
        if (Kind(kind) == Kind::Seller) {
            h.addSeller(kNovak);
            h.addSeller(kMaly);
        } else {
            h.addModel(QStringLiteral("Octavia"));
            h.addModel(QStringLiteral("Golf"));
        }
        QString message;
        // prepare builds the report without any preview; on failure it returns null and leaves the
        // reason in `message`.
        std::unique_ptr<PreparedReport> r = h.stats().prepare(Kind(kind), &message);
        QVERIFY2(r, qPrintable(message));
        const PreparedPage &pg = r->page(0);
        // The chart is the first image item on the page, and the page carries exactly one image.
        const DrawItem *chart = firstOf(pg, DrawItem::Image);
        QVERIFY(chart);
        QCOMPARE(pg.images.size(), size_t(1));
        const QImage &img = pg.images[0];
        QVERIFY(!img.isNull());
        // The image's width-to-height ratio matches its drawing rectangle within 0.02, so it is
        // not stretched.
        QVERIFY(qAbs(double(img.width()) / img.height() - chart->rect.width() / chart->rect.height()) < 0.02);
        // Each colour needs more than 200 of the pixels sampled by pixelsOf, every second one in
        // each direction.
        for (const QString &c : colours)
            QVERIFY2(pixelsOf(img, QColor::fromString(c)) > 200, qPrintable(c));
        // The table lies under the chart, its rows newest first with their values.
        const QString first = Kind(kind) == Kind::Seller ? kMaly : QStringLiteral("Golf");
        const QString second = Kind(kind) == Kind::Seller ? kNovak : QStringLiteral("Octavia");
        const QString value1 = Kind(kind) == Kind::Seller ? czechAmount(sumOf(kMaly, &Deal::total)) : QStringLiteral("1");
        const QString value2 = Kind(kind) == Kind::Seller ? czechAmount(sumOf(kNovak, &Deal::total)) : QStringLiteral("2");
        // The tops of the two row names; -1 stays if a name is not found.
        double y1 = -1, y2 = -1;
        for (const DrawItem &it : pg.items)
            if (it.kind == DrawItem::Text && (it.text == first || it.text == second)) {
                // Every row name lies below the chart's bottom edge.
                QVERIFY(it.rect.top() >= chart->rect.bottom());
                (it.text == first ? y1 : y2) = it.rect.top();
            }
        // The first row is above the second, since y grows downwards.
        QVERIFY(y1 > 0 && y2 > y1);
        // Finds a text item with this text at the same top as a row name; qFuzzyCompare is safe
        // here because y is positive.
        auto rowHas = [&](double y, const QString &text) {
            for (const DrawItem &it : pg.items)
                if (it.kind == DrawItem::Text && qFuzzyCompare(it.rect.top(), y) && it.text == text)
                    return true;
            return false;
        };
        QVERIFY2(rowHas(y1, value1), qPrintable(value1));
        QVERIFY2(rowHas(y2, value2), qPrintable(value2));

        // Saving and loading the prepared report must keep its one image at the same size.
        QTemporaryDir tmp;
        const QString file = tmp.filePath(QStringLiteral("graf.qrp"));
        QVERIFY(r->save(file, &message));
        std::unique_ptr<PreparedReport> back = PreparedReport::load(file, &message);
        QVERIFY2(back, qPrintable(message));
        QCOMPARE(back->page(0).images.size(), size_t(1));
        QCOMPARE(back->page(0).images[0].size(), img.size());
    }

    // The chart band where the template names it, and its mistakes named with their line.
    void chartBand_data()
    {
        QTest::addColumn<QString>("band");
        QTest::addColumn<bool>("afterRows");
        QTest::addColumn<QString>("error");
        // One series on CELKEMTOT that every valid band uses.
        const QString series = QStringLiteral("<series field=\"CELKEMTOT\" name=\"Výsledek\">");
        // Without data-chart the default chart kind is used; the band sits before the detail rows.
        QTest::newRow("before the rows") << QStringLiteral("<section data-band=\"chart\" data-category=\"PRODEJCE\">%1</section>").arg(series) << false << QString();
        QTest::newRow("after the rows") << QStringLiteral("<section data-band=\"chart\" data-chart=\"hbars\" data-category=\"PRODEJCE\">%1</section>").arg(series) << true << QString();
        QTest::newRow("unknown kind") << QStringLiteral("<section data-band=\"chart\" data-chart=\"pie\" data-category=\"PRODEJCE\">%1</section>").arg(series) << false << QStringLiteral("neznámý druh grafu \"pie\"");
        QTest::newRow("no category") << QStringLiteral("<section data-band=\"chart\">%1</section>").arg(series) << false << QStringLiteral("graf nemá pole popisků");
        QTest::newRow("no series") << QStringLiteral("<section data-band=\"chart\" data-category=\"PRODEJCE\"></section>") << false << QStringLiteral("graf nemá žádnou řadu");
        // A height that is not a number is an error naming the given value.
        QTest::newRow("bad height") << QStringLiteral("<section data-band=\"chart\" data-height=\"vysoký\" data-category=\"PRODEJCE\">%1</section>").arg(series) << false << QStringLiteral("výška grafu \"vysoký\"");
    }
    void chartBand()
    {
        QFETCH(QString, band);
        QFETCH(bool, afterRows);
        QFETCH(QString, error);
        Folder folder;
        // A detail band with one table row per graph row, showing the seller.
        const QString detail = QStringLiteral("<section data-band=\"detail\"><table><tr><td width=\"100%\">{{PRODEJCE}}</td></tr></table></section>\n");
        qor::test::writeFile(folder.dir(), QStringLiteral("print/grafy.html"),
                             QStringLiteral("<html><body>\n") + (afterRows ? detail + band : band + QLatin1Char('\n') + detail)
                                 + QStringLiteral("\n</body></html>\n"));
        Harness h(folder.dir());
        h.start();
        h.chooseKind(Kind::Seller);
        h.addSeller(kNovak);
        QString message;
        std::unique_ptr<PreparedReport> r = h.stats().prepare(Kind::Seller, &message);
        // A bad band makes prepare fail with a message giving the band's line; printing through
        // the button then shows no preview, and its last message contains the error.
        if (!error.isEmpty()) {
            QVERIFY(!r);
            QVERIFY2(message.contains(error), qPrintable(message));
            QVERIFY2(message.contains(QStringLiteral("na řádku %1").arg(afterRows ? 3 : 2)), qPrintable(message));
            h.print();
            QCOMPARE(h.preview.shown.size(), 0);
            QVERIFY(h.messages.texts().last().contains(error));
            return;
        }
        QVERIFY2(r, qPrintable(message));
        const PreparedPage &pg = r->page(0);
        const DrawItem *chart = firstOf(pg, DrawItem::Image);
        QVERIFY(chart);
        // Keeps the last text item equal to Novák's name, which is the detail row.
        const DrawItem *row = nullptr;
        for (const DrawItem &it : pg.items)
            if (it.kind == DrawItem::Text && it.text == kNovak)
                row = &it;
        QVERIFY(row);
        // The chart is above the row when it comes first in the template and below it when it
        // comes after.
        QCOMPARE(chart->rect.top() > row->rect.top(), afterRows);
    }

    // Every row keeps its own group of bars: the axis would drop an empty name and merge equal ones.
    void axisLabels()
    {
        // Duplicate and empty names, which the renderer must keep apart.
        const QStringList rows{kNovak, QString(), kNovak, QString(), kMaly};
        // Each label is unique and non-empty, and removing zero-width spaces (U+200B) gives back
        // the row's own name, empty or not.
        const QStringList labels = QtChartRenderer::axisLabels(rows);
        QCOMPARE(labels.size(), rows.size());
        for (int k = 0; k < rows.size(); ++k) {
            QVERIFY(!labels[k].isEmpty());
            QCOMPARE(QString(labels[k]).remove(QChar(0x200b)), rows[k]);
            QCOMPARE(labels.count(labels[k]), 1);
        }
    }

    // Without a renderer the chart's place says so; the table still prints.
    void noRenderer()
    {
        Folder folder;
        Harness h(folder.dir());
        h.start();
        h.chooseKind(Kind::Seller);
        h.addSeller(kNovak);
        // With charts set to null there is no renderer, so prepare still succeeds but draws no
        // image.
        h.stats().charts = nullptr;
        QString message;
        std::unique_ptr<PreparedReport> r = h.stats().prepare(Kind::Seller, &message);
        QVERIFY(r);
        QVERIFY(!firstOf(r->page(0), DrawItem::Image));
        // The chart's place holds the text "Graf nelze vykreslit.", and the detail row with Novák
        // still prints.
        QVERIFY(r->pageText(0).contains(QStringLiteral("Graf nelze vykreslit.")));
        QVERIFY(r->pageText(0).contains(kNovak));
    }
};

// Creates the application object and runs the private slots in order, calling cleanup after each
// test.
QTEST_MAIN(TestGraphStats)
#include "tst_graphstats.moc"
