// Deal computations and commissions on deals of a throwaway SQLite database:
// the sums, differences and margins with their support and commission rules,
// number handling, typed values, failures, and the commission run.

#include "calc/commissions.h"
#include "data/values.h"
#include "platform/scripted.h"
#include "testdb.h"

#include <QTest>

using namespace qor;
using qor::test::TestDb;

namespace {

// An invalid QVariant marks an empty field, both in stored rows and in expected values;
// checkFields prints it as (empty).
const QVariant kEmpty;

// Steps and sequences by name, so a table row can say what it runs.
void runStep(DealCalc &c, const QString &name)
{
    // The table is built once, on the first call. The names are those used in the steps column of
    // sums_data.
    static const QHash<QString, std::function<void(DealCalc &)>> steps = {
        {"SectiVse", [](DealCalc &c) { c.SectiVse(); }},
        {"SectiPredpoklad", [](DealCalc &c) { c.SectiPredpoklad(); }},
        {"SectiNaklady", [](DealCalc &c) { c.SectiNaklady(); }},
        {"SectiVynosy", [](DealCalc &c) { c.SectiVynosy(); }},
        {"SectiRozdilDodMont", [](DealCalc &c) { c.SectiRozdilDodMont(); }},
        {"Rozdil2", [](DealCalc &c) { c.Rozdil2(); }},
        {"Rozdil6", [](DealCalc &c) { c.Rozdil6(); }},
    };
    // QVERIFY2 marks the test failed and returns from runStep, so an unknown name never reaches
    // the lookup below.
    QVERIFY2(steps.contains(name), qPrintable(name));
    steps[name](c);
}

QString colourName(const std::optional<Rgb> &c)
{
    // An absent colour gives an empty string, which differs from the names red and green in the
    // colours column.
    if (!c)
        return {};
    // By the numbers the labels must show, not by the constants the steps use.
    if (*c == Rgb{255, 0, 0})
        return QStringLiteral("red");
    if (*c == Rgb{0, 128, 0})
        return QStringLiteral("green");
    // Any colour other than the two exact triples prints its numbers, so a near miss shows in the
    // failure message.
    return QStringLiteral("rgb(%1, %2, %3)").arg(c->red).arg(c->green).arg(c->blue);
}

// Compares amounts by their 15-digit text, so 0.1 + 0.2 noise would show.
void checkFields(const ClientDataset &ds, const QVariantMap &expected)
{
    // Only the keys in expected are checked; other fields of the record may hold anything.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QVariant actual = ds.value(it.key());
        // Both sides are read as doubles, so an expected integer 12 matches a stored 12.0, while
        // an empty field matches only kEmpty and never 0.0.
        const QString got = actual.isValid() ? values::formatFloat(actual.toDouble(), 15) : QStringLiteral("(empty)");
        const QString want = it->isValid() ? values::formatFloat(it->toDouble(), 15) : QStringLiteral("(empty)");
        if (got != want)
            QFAIL(qPrintable(QStringLiteral("%1: %2, expected %3").arg(it.key(), got, want)));
    }
}

// Each row gets a fresh posted deal holding only the given fields, and the dataset is left in
// Browse.
void newDeal(ClientDataset &ds, const QVariantMap &stored)
{
    ds.insert();
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        ds.setValue(it.key(), *it);
    // Posting makes the stored values the record's saved state before any calculation reads them.
    ds.post();
}

void setTyped(TypedInputs &typed, const QVariantMap &texts)
{
    // Clearing first keeps the typed texts of an earlier row or run from carrying over.
    typed.clear();
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        typed.set(it.key(), it->toString());
}

} // namespace

// One throwaway database and its two datasets serve all test functions. Each data row adds its own
// deal rather than reusing one.
class TestCalc : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<ClientDataset> deals;
    std::unique_ptr<ClientDataset> settings;

private slots:
    void initTestCase()
    {
        db = TestDb::create(Dialect::SQLite, QStringLiteral("calc"));
        // The settings table gets a single row with the fixed commission per branch, and
        // commissionRun rewrites it before each data row.
        db->insert(QStringLiteral("nastaveni"), {{{"S", 500.0}, {"O", 300.0}, {"VW", 400.0}, {"VWU", 450.0}}});
        deals = std::make_unique<ClientDataset>(catalogue::dealTable(2026));
        // The deal table for 2026 is opened over all its columns, so every field named in the
        // tables can be read and written.
        deals->open(*db->conn, QStringLiteral("select * from qor2026"));
        settings = std::make_unique<ClientDataset>(*catalogue::auxTable(QStringLiteral("nastaveni")));
        settings->open(*db->conn);
    }

    void init()
    {
        // A failed row leaves the deal in Edit. Cancelling here hands the next row a dataset in
        // Browse, so its insert starts cleanly.
        if (deals->state() != DatasetState::Browse)
            deals->cancel();
    }

    void sums_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QVariantMap>("typed");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QVariantMap>("expected");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<QStringList>("colours");   // SKUTNAKROZ, SKUTVYNROZ, TOTAL; empty: not checked

        // Most rows run the full pass: SectiVse, then SectiRozdilDodMont for the mounting
        // difference.
        const QStringList all{"SectiVse", "SectiRozdilDodMont"};
        const QStringList none;
        const QStringList allGreen{"green", "green", "green"};

        // An empty new deal must end with every listed field at 0, while PODPORADOS stays empty.
        QVariantMap zeros{{"PODPORADOS", kEmpty}};
        for (const char *f : {"SLEVA", "NAKCENABEZ", "DODMONT", "ZPRPROV", "PRODPROV", "DODMONT1", "BONUSY", "PRODCENACE",
                              "PODORA", "LSPROV", "POJPROV", "ZPRPROVDOS", "PRODPROVDO", "LSPROVDOS", "POJPROVDOS",
                              "NAKLAD_CEL", "VYNOS_CEL", "ZAKLADMAR1", "ROZDIL1", "ZAKLADMARZ", "PROVNAK", "PROVNAKSK",
                              "SKUTNAKROZ", "SKUTNAK", "PROVVYN", "PROVVYNSK", "SKUTVYNROZ", "SKUTVYN", "TOTAL",
                              "ROZDIL2", "ROZDIL3", "ROZDIL4", "ROZDIL5", "ROZDIL6", "DODMONTROZ"})
            zeros.insert(f, 0.0);
        // Every colour is green for an all-zero deal, so a TOTAL of exactly 0 counts as green.
        QTest::newRow("empty new deal") << QVariantMap{} << QVariantMap{} << all << true << zeros << none << allGreen;

        // ZAKLADMAR1 is 350 000 - (300 000 + 2 000) = 48 000. DODMONT1 enters no sum; it only
        // gives DODMONTROZ = 5 000 - 2 000.
        QTest::newRow("additional mounting on both sides")
            << QVariantMap{{"NAKCENABEZ", 300000.0}, {"PRODCENACE", 350000.0}, {"DODMONT", 2000.0}, {"DODMONT1", 5000.0}}
            << QVariantMap{} << all << true
            << QVariantMap{{"NAKLAD_CEL", 302000.0}, {"VYNOS_CEL", 350000.0}, {"ZAKLADMAR1", 48000.0}, {"DODMONTROZ", 3000.0}}
            << none << QStringList{};

        // Each row expects a support of 10 000. When PODPORADOS is set, the revenue and the margin
        // take the received amount instead, while ROZDIL3 and ROZDIL4 keep the expected 10 000.
        const auto support = [&](const char *name, const QVariant &received, double used) {
            QVariantMap stored{{"PODORA", 10000.0}};
            if (received.isValid())
                stored.insert("PODPORADOS", received);
            QTest::newRow(name) << stored << QVariantMap{} << all << true
                                << QVariantMap{{"VYNOS_CEL", used}, {"ZAKLADMARZ", used}, {"ROZDIL3", 10000.0}, {"ROZDIL4", 10000.0}}
                                << none << QStringList{};
        };
        support("support expected only", kEmpty, 10000);
        support("support received less", 8000.0, 8000);
        support("support received more", 12000.0, 12000);
        // A received 0 is a value, not an empty field, so it replaces the expected 10 000.
        support("support received 0", 0.0, 0);

        // No revenue sum in this pass (VYNOS_CEL keeps 123, DODMONT1 is not defaulted),
        // PODORA 0 from MarzeSPodporou; ZAKLADMARZ = 12 000 + 1 000 + 500 + 8 000.
        QTest::newRow("support received, expected empty")
            << QVariantMap{{"PRODCENACE", 100000.0}, {"BONUSY", 2000.0}, {"NAKCENABEZ", 90000.0}, {"LSPROV", 1000.0},
                           {"POJPROV", 500.0}, {"VYNOS_CEL", 123.0}, {"PODPORADOS", 8000.0}}
            << QVariantMap{} << QStringList{"SectiPredpoklad"} << true
            << QVariantMap{{"VYNOS_CEL", 123.0}, {"DODMONT1", kEmpty}, {"PODORA", 0.0}, {"ZAKLADMAR1", 12000.0},
                           {"ROZDIL1", 123.0 - 90000.0}, {"ZAKLADMARZ", 21500.0}}
            << QStringList{DealCalc::kSupportMissing} << QStringList{};

        // The expected commission PROVNAK is 2 000 + 1 000 and 2 000 is paid. Paying below plan
        // takes the 1 000 gap off the costs: SKUTNAK = 103 000 - 1 000 = 102 000. TOTAL is red
        // because there is no revenue against it.
        QTest::newRow("cost commissions paid below expected")
            << QVariantMap{{"NAKCENABEZ", 100000.0}, {"ZPRPROV", 2000.0}, {"PRODPROV", 1000.0}, {"ZPRPROVDOS", 2000.0}}
            << QVariantMap{} << all << true
            << QVariantMap{{"PROVNAK", 3000.0}, {"PROVNAKSK", 2000.0}, {"SKUTNAKROZ", 1000.0}, {"NAKLAD_CEL", 103000.0},
                           {"SKUTNAK", 102000.0}}
            << none << QStringList{"green", "green", "red"};
        // Paying 4 000 against 3 000 adds the same 1 000 gap to the costs, 103 000 + 1 000 = 104
        // 000, and turns the cost difference red.
        QTest::newRow("cost commissions paid above expected")
            << QVariantMap{{"NAKCENABEZ", 100000.0}, {"ZPRPROV", 2000.0}, {"PRODPROV", 1000.0}, {"ZPRPROVDOS", 2000.0},
                           {"PRODPROVDO", 2000.0}}
            << QVariantMap{} << all << true
            << QVariantMap{{"PROVNAKSK", 4000.0}, {"SKUTNAKROZ", 1000.0}, {"SKUTNAK", 104000.0}}
            << none << QStringList{"red", "green", "red"};
        // Receiving 2 000 of the 3 000 expected gives SKUTVYN = 3 000 - 1 000 = 2 000, and with no
        // costs TOTAL is also 2 000.
        QTest::newRow("revenue commissions received below expected")
            << QVariantMap{{"LSPROV", 3000.0}, {"LSPROVDOS", 2000.0}} << QVariantMap{} << all << true
            << QVariantMap{{"PROVVYN", 3000.0}, {"PROVVYNSK", 2000.0}, {"SKUTVYNROZ", 1000.0}, {"VYNOS_CEL", 3000.0},
                           {"SKUTVYN", 2000.0}, {"TOTAL", 2000.0}}
            << none << allGreen;
        // Nothing received yet counts as below the expected amount, also against a
        // negative one: SKUTVYN = VYNOS_CEL - 500 = -1 000.
        QTest::newRow("negative expected revenue commissions")
            << QVariantMap{{"LSPROV", -500.0}} << QVariantMap{} << all << true
            << QVariantMap{{"PROVVYN", -500.0}, {"PROVVYNSK", 0.0}, {"SKUTVYNROZ", 500.0}, {"VYNOS_CEL", -500.0},
                           {"SKUTVYN", -1000.0}, {"TOTAL", -1000.0}}
            << none << QStringList{"green", "red", "red"};
        // One cent below zero already turns TOTAL red.
        QTest::newRow("TOTAL -0,01 is red")
            << QVariantMap{{"NAKCENABEZ", 0.01}} << QVariantMap{} << all << true
            << QVariantMap{{"SKUTNAK", 0.01}, {"TOTAL", -0.01}} << none << QStringList{"green", "green", "red"};

        // Exact decimals where binary arithmetic leaves noise in the 15-digit results:
        // 455 900,10 - 455 900 is 0,1 (not 0,0999999999999943) ...
        const QVariantMap tenth{{"VYNOS_CEL", 455900.1}, {"NAKLAD_CEL", 455900.0}, {"ROZDIL1", 0.1},
                                {"ZAKLADMAR1", 0.1}, {"ZAKLADMARZ", 0.1}, {"ROZDIL2", 0.1}, {"ROZDIL3", 0.1},
                                {"ROZDIL4", 0.1}, {"ROZDIL5", 0.1}, {"TOTAL", 0.1}, {"ROZDIL6", 0.0}};
        // ROZDIL6 is TOTAL - ROZDIL5 = 0,1 - 0,1 = 0.
        QTest::newRow("difference of prices is exact")
            << QVariantMap{{"PRODCENACE", 455900.10}, {"NAKCENABEZ", 455900.0}} << QVariantMap{} << all << true
            << tenth << none << allGreen;
        // The expectations are the same as in the row above, reached through typed text with a
        // space as the group separator and a comma as the decimal point.
        QTest::newRow("typed prices with Czech groups")
            << QVariantMap{} << QVariantMap{{"PRODCENACE", "455 900,10"}, {"NAKCENABEZ", "455 900"}} << all << true
            << tenth << none << allGreen;
        // ... and 300 000,10 + 0,20 - 300 000,30 is 0 (not -2,8E-14).
        QTest::newRow("margin that should be zero is zero")
            << QVariantMap{{"PRODCENACE", 300000.10}, {"BONUSY", 0.20}, {"NAKCENABEZ", 300000.30}} << QVariantMap{}
            << all << true
            << QVariantMap{{"ZAKLADMAR1", 0.0}, {"ROZDIL1", 0.0}, {"ZAKLADMARZ", 0.0}, {"ROZDIL2", 0.0},
                           {"ROZDIL3", 0.0}, {"ROZDIL4", 0.0}, {"ROZDIL5", 0.0}, {"TOTAL", 0.0}, {"ROZDIL6", 0.0}}
            << none << allGreen;

        // A used Škoda: support arrived short, seller paid a little above plan,
        // insurer paid a little below.
        //   NAKLAD_CEL = 412 350,50 + 8 200 + 3 000 + 500                 = 424 050,50
        //   VYNOS_CEL  = 12 450,75 + 455 900 + 18 500 + 6 300 + 2 150,40  = 495 301,15  (received support, less)
        //   ZAKLADMAR1 = (455 900 + 12 450,75) - (412 350,50 + 8 200)     =  47 800,25
        //   ROZDIL1    = 495 301,15 - 424 050,50                          =  71 250,65
        //   ZAKLADMARZ = 47 800,25 + 6 300 + 2 150,40 + 18 500            =  74 750,65
        //   PROVNAK    = 3 000 + 500 = 3 500;   PROVNAKSK = 3 000 + 650 = 3 650
        //   SKUTNAKROZ = |3 650 - 3 500| = 150;  paid above plan: SKUTNAK = 424 050,50 + 150 = 424 200,50 (red)
        //   PROVVYN    = 6 300 + 2 150,40 = 8 450,40;   PROVVYNSK = 6 300 + 1 980 = 8 280
        //   SKUTVYNROZ = |8 280 - 8 450,40| = 170,40;  below plan: SKUTVYN = 495 301,15 - 170,40 = 495 130,75 (green)
        //   TOTAL      = 495 130,75 - 424 200,50                          =  70 930,25  (green)
        //   ROZDIL2    = ZAKLADMAR1                                       =  47 800,25
        //   ROZDIL3    = 47 800,25 + 20 000 (expected support)            =  67 800,25
        //   ROZDIL4    = 67 800,25 + 6 300 + 2 150,40                     =  76 250,65
        //   ROZDIL5    = 76 250,65 - 3 000 - 500                          =  72 750,65
        //   ROZDIL6    = 70 930,25 - 72 750,65                            =  -1 820,40
        //   DODMONTROZ = 11 500 - 8 200                                   =   3 300
        QTest::newRow("realistic deal")
            << QVariantMap{{"PROVOZ", "O"}, {"NAKCENABEZ", 412350.50}, {"DODMONT", 8200.0}, {"SLEVA", 15000.0},
                           {"PRODCENACE", 455900.0}, {"BONUSY", 12450.75}, {"PODORA", 20000.0}, {"PODPORADOS", 18500.0},
                           {"DODMONT1", 11500.0}, {"LSPROV", 6300.0}, {"POJPROV", 2150.40}, {"ZPRPROV", 3000.0},
                           {"PRODPROV", 500.0}, {"LSPROVDOS", 6300.0}, {"POJPROVDOS", 1980.0}, {"ZPRPROVDOS", 3000.0},
                           {"PRODPROVDO", 650.0}}
            << QVariantMap{} << all << true
            << QVariantMap{{"NAKLAD_CEL", 424050.50}, {"VYNOS_CEL", 495301.15}, {"ZAKLADMAR1", 47800.25},
                           {"ROZDIL1", 71250.65}, {"ZAKLADMARZ", 74750.65}, {"PROVNAK", 3500.0}, {"PROVNAKSK", 3650.0},
                           {"SKUTNAKROZ", 150.0}, {"SKUTNAK", 424200.50}, {"PROVVYN", 8450.40}, {"PROVVYNSK", 8280.0},
                           {"SKUTVYNROZ", 170.40}, {"SKUTVYN", 495130.75}, {"TOTAL", 70930.25}, {"ROZDIL2", 47800.25},
                           {"ROZDIL3", 67800.25}, {"ROZDIL4", 76250.65}, {"ROZDIL5", 72750.65}, {"ROZDIL6", -1820.40},
                           {"DODMONTROZ", 3300.0}, {"SLEVA", 15000.0}}
            << none << QStringList{"red", "green", "green"};

        // The typed 1000,5 wins over the stored 7 and is written back to NAKCENABEZ, so the cost
        // sum is 1 000,5.
        QTest::newRow("typed value read as typed and saved")
            << QVariantMap{{"NAKCENABEZ", 7.0}} << QVariantMap{{"NAKCENABEZ", "1000,5"}} << QStringList{"SectiNaklady"}
            << true << QVariantMap{{"NAKLAD_CEL", 1000.5}, {"NAKCENABEZ", 1000.5}} << none << QStringList{};
        // An empty typed text empties PODORA. After the step it reads 0, and the revenue sum is 0.
        QTest::newRow("typed empty text is an empty field")
            << QVariantMap{{"PODORA", 10000.0}} << QVariantMap{{"PODORA", ""}} << QStringList{"SectiVynosy"} << true
            << QVariantMap{{"PODORA", 0.0}, {"VYNOS_CEL", 0.0}} << none << QStringList{};
        // TOTAL shows 12 digits: 1000,12345679.
        QTest::newRow("stored value read with its displayed digits")
            << QVariantMap{{"TOTAL", 1000.123456789}, {"ROZDIL5", 0.0}} << QVariantMap{} << QStringList{"Rozdil6"} << true
            << QVariantMap{{"ROZDIL6", 1000.12345679}} << none << QStringList{};

        // Fails in SectiVynosy after its defaults; SectiNaklady's save stays.
        QTest::newRow("typed text that is not a number")
            << QVariantMap{{"NAKCENABEZ", 1000.0}} << QVariantMap{{"PRODCENACE", "abc"}} << all << false
            << QVariantMap{{"NAKLAD_CEL", 1000.0}, {"BONUSY", 0.0}, {"PRODCENACE", kEmpty}, {"VYNOS_CEL", kEmpty},
                           {"ZAKLADMAR1", kEmpty}}
            << QStringList{"'abc' není platná hodnota pole Prod. cena."} << QStringList{};
        // Rozdil2 alone on an empty deal finds PRODCENACE empty, so the message quotes an empty
        // text and ROZDIL2 stays empty.
        QTest::newRow("input neither defaulted nor computed")
            << QVariantMap{} << QVariantMap{} << QStringList{"Rozdil2"} << false << QVariantMap{{"ROZDIL2", kEmpty}}
            << QStringList{"'' není platná hodnota pole Prod. cena."} << QStringList{};
    }

    void sums()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QVariantMap, typed);
        QFETCH(QStringList, steps);
        QFETCH(bool, ok);
        QFETCH(QVariantMap, expected);
        QFETCH(QStringList, messages);
        QFETCH(QStringList, colours);

        // The typed texts are set before DealCalc is built, since the calculator is given the
        // inputs object at construction.
        newDeal(*deals, stored);
        TypedInputs inputs;
        setTyped(inputs, typed);
        ScriptedMessages msgs;
        DealCalc calc(*deals, msgs, &inputs);

        // All the steps of a row run inside one attempt, whose boolean result must equal ok.
        QCOMPARE(calc.attempt([&] {
            for (const QString &s : steps)
                runStep(calc, s);
        }), ok);
        // ScriptedMessages records the shown texts in order, so both the wording and the count of
        // messages must match.
        QCOMPARE(msgs.texts(), messages);
        // A failed action leaves the record being edited; a finished one has saved it all.
        QCOMPARE(deals->state(), ok ? DatasetState::Browse : DatasetState::Edit);
        // A successful run must have used up every typed text.
        if (ok)
            QVERIFY(inputs.isEmpty());
        // The fields are checked after the state, so a failed row is compared in its unsaved edit
        // buffer.
        checkFields(*deals, expected);
        // Rows with an empty colours column skip the colour check.
        if (!colours.isEmpty()) {
            const LabelColours &c = calc.colours();
            // The order is cost difference, revenue difference, total, matching the colours
            // column.
            QCOMPARE((QStringList{colourName(c.costDifference), colourName(c.revenueDifference), colourName(c.total)}),
                     colours);
        }
    }

    void commissionRun_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<QVariantMap>("settingsRow");   // changes to S 500, O 300, VW 400, VWU 450
        QTest::addColumn<QVariantMap>("typed");
        QTest::addColumn<int>("runs");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QVariantMap>("expected");
        QTest::addColumn<QStringList>("messages");

        // Revenues minus purchase price and mounting: 150 500 - 100 000 = 50 500.
        const QVariantMap percentage{{"PROVOZ", "S"}, {"PROVZPRO", true}, {"PROCZPROST", 10}, {"ZPRPROV", 0.0},
                                     {"PRODCENACE", 150500.0}, {"NAKCENABEZ", 100000.0}};
        // Base 50 500 - 500 = 50 000, so 5 000; the costs then hold it: 50 500 - 5 500.
        QTest::newRow("percentage") << percentage << QVariantMap{} << QVariantMap{} << 1 << true
                                    << QVariantMap{{"PRODPROV", 500.0}, {"ZPRPROV", 5000.0}, {"ROZDIL1", 45000.0}} << QStringList{};
        // The base now holds the first run's 5 000: 10 % of 45 000.
        QTest::newRow("percentage run twice") << percentage << QVariantMap{} << QVariantMap{} << 2 << true
                                              << QVariantMap{{"ZPRPROV", 4500.0}, {"ROZDIL1", 45500.0}} << QStringList{};
        // The typed 12 replaces the stored 10. 12 % of the same 50 000 base is 6 000, and
        // PROCZPROST is saved as 12.
        QTest::newRow("percentage as typed") << percentage << QVariantMap{} << QVariantMap{{"PROCZPROST", "12"}} << 1
                                             << true << QVariantMap{{"PROCZPROST", 12}, {"ZPRPROV", 6000.0}} << QStringList{};

        // ZAKLADMARZ = 130 000 - 100 000 = 30 000; 20 % of it.
        QTest::newRow("no intermediary")
            << QVariantMap{{"PROVOZ", "S"}, {"PROCPRODEJ", 20}, {"PRODCENACE", 130000.0}, {"NAKCENABEZ", 100000.0},
                           {"ZPRPROV", 3000.0}, {"ZPRPROV1", 7000.0}}
            << QVariantMap{} << QVariantMap{} << 1 << true
            << QVariantMap{{"ZAKLADMARZ", 30000.0}, {"PRODPROV", 6000.0}, {"ZPRPROV", 0.0}, {"ZPRPROV1", 0.0},
                           {"NAKLAD_CEL", 106000.0}} << QStringList{};

        // Received support with the expected one empty: the first pass has no revenue sum
        // (ROZDIL1 = 0 - 100 000) while the margin takes the received support,
        // ZAKLADMARZ = 132 000 - 100 000 + 1 000 + 500 + 8 000 = 41 500; the seller gets 10 % of the margin.
        QTest::newRow("no intermediary, support received, expected empty")
            << QVariantMap{{"PROVOZ", "S"}, {"PROCPRODEJ", 10}, {"PRODCENACE", 130000.0}, {"BONUSY", 2000.0},
                           {"NAKCENABEZ", 100000.0}, {"LSPROV", 1000.0}, {"POJPROV", 500.0}, {"PODPORADOS", 8000.0}}
            << QVariantMap{} << QVariantMap{} << 1 << true
            << QVariantMap{{"PODORA", 0.0}, {"ZAKLADMARZ", 41500.0}, {"PRODPROV", 4150.0}, {"ZPRPROV", 0.0},
                           {"NAKLAD_CEL", 104150.0}, {"VYNOS_CEL", 141500.0}, {"ROZDIL1", 37350.0}}
            << QStringList{DealCalc::kSupportMissing};

        // An empty fixed amount on a VW deal becomes 0, while the seller still gets the VW amount
        // of 400 from settings.
        QTest::newRow("fixed amount empty")
            << QVariantMap{{"PROVOZ", "VW"}, {"PROVZPRO1", true}} << QVariantMap{} << QVariantMap{} << 1 << true
            << QVariantMap{{"ZPRPROV1", 0.0}, {"ZPRPROV", 0.0}, {"PRODPROV", 400.0}} << QStringList{};
        // ZPRPROV takes the fixed 2 000 and PRODPROV the VWU amount of 450, so the costs are 2 000
        // + 450 = 2 450.
        QTest::newRow("VWU takes the VWU amount")
            << QVariantMap{{"PROVOZ", "VWU"}, {"PROVZPRO1", true}, {"ZPRPROV1", 2000.0}} << QVariantMap{} << QVariantMap{}
            << 1 << true << QVariantMap{{"ZPRPROV", 2000.0}, {"PRODPROV", 450.0}, {"NAKLAD_CEL", 2450.0}} << QStringList{};
        // With O changed to 350,5 in settings, PRODPROV gets 350,5 unrounded.
        QTest::newRow("settings amount as it stands")
            << QVariantMap{{"PROVOZ", "O"}, {"PROVZPRO1", true}} << QVariantMap{{"O", 350.5}} << QVariantMap{} << 1
            << true << QVariantMap{{"PRODPROV", 350.5}} << QStringList{};
        // An empty S amount in settings gives a seller commission of 0 rather than an empty field.
        QTest::newRow("empty settings amount becomes 0")
            << QVariantMap{{"PROVOZ", "S"}, {"PROVZPRO1", true}} << QVariantMap{{"S", kEmpty}} << QVariantMap{} << 1
            << true << QVariantMap{{"PRODPROV", 0.0}} << QStringList{};
        // For a branch missing from the settings row, the stored PRODPROV of 777 is left as it
        // was.
        QTest::newRow("unknown branch keeps the seller amount")
            << QVariantMap{{"PROVOZ", "X"}, {"PROVZPRO1", true}, {"ZPRPROV1", 1000.0}, {"PRODPROV", 777.0}}
            << QVariantMap{} << QVariantMap{} << 1 << true << QVariantMap{{"PRODPROV", 777.0}, {"ZPRPROV", 1000.0}} << QStringList{};
        // Both negative percentages are saved as 0, so the intermediary gets nothing and the
        // seller gets the S amount of 500.
        QTest::newRow("negative percentages reset to 0")
            << QVariantMap{{"PROVOZ", "S"}, {"PROVZPRO", true}, {"PROCZPROST", -5}, {"PROCPRODEJ", -3},
                           {"PRODCENACE", 150500.0}}
            << QVariantMap{} << QVariantMap{} << 1 << true
            << QVariantMap{{"PROCZPROST", 0}, {"PROCPRODEJ", 0}, {"ZPRPROV", 0.0}, {"PRODPROV", 500.0}} << QStringList{};
        // Fails in VypoctiProvize; ProvizeProcenta and SectiPredpoklad have saved.
        QTest::newRow("percentage that is not a number")
            << percentage << QVariantMap{} << QVariantMap{{"PROCZPROST", "abc"}} << 1 << false
            << QVariantMap{{"PROCZPROST", 10}, {"PRODPROV", 500.0}, {"ROZDIL1", 50000.0}}
            << QStringList{QStringLiteral("'abc' není platná hodnota pole PROCZPROST.")};
    }

    void commissionRun()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QVariantMap, settingsRow);
        QFETCH(QVariantMap, typed);
        QFETCH(int, runs);
        QFETCH(bool, ok);
        QFETCH(QVariantMap, expected);
        QFETCH(QStringList, messages);

        // The single settings row is reset to the base amounts plus this row's changes, so no
        // earlier row's settings carry over.
        settings->first();
        settings->edit();
        const QVariantMap base{{"S", 500.0}, {"O", 300.0}, {"VW", 400.0}, {"VWU", 450.0}};
        for (auto it = base.cbegin(); it != base.cend(); ++it)
            settings->setValue(it.key(), settingsRow.value(it.key(), *it));
        settings->post();

        newDeal(*deals, stored);
        TypedInputs inputs;
        ScriptedMessages msgs;
        ScriptedCursor cursor;
        DealCalc calc(*deals, msgs, &inputs);
        Commissions commissions(calc, *settings, &cursor);
        // The typed texts are set again before each run, because a successful run uses them up.
        for (int i = 0; i < runs; ++i) {
            setTyped(inputs, typed);
            QCOMPARE(commissions.runCommissions(), ok);
        }
        // Each run marks the cursor busy once and restores it, so the calls equal the runs and the
        // depth is back at 0, even after a failure.
        QCOMPARE(cursor.busyCalls, runs);
        QCOMPARE(cursor.depth, 0);
        QCOMPARE(msgs.texts(), messages);
        // As in sums, a failed run leaves the deal in Edit and a successful one has saved it.
        QCOMPARE(deals->state(), ok ? DatasetState::Browse : DatasetState::Edit);
        checkFields(*deals, expected);
    }

    void modeBoxes_data()
    {
        QTest::addColumn<bool>("percentage");    // boxes after the click toggled one
        QTest::addColumn<bool>("fixedAmount");
        QTest::addColumn<bool>("clickedFixed");
        QTest::addColumn<bool>("wantPercentage");
        QTest::addColumn<bool>("wantFixed");
        // Checking one box while the other is checked leaves only the clicked box checked.
        // Unchecking either leaves both clear.
        QTest::newRow("fixed checked while percentage checked") << true << true << true << false << true;
        QTest::newRow("percentage checked while fixed checked") << true << true << false << true << false;
        QTest::newRow("percentage unchecked") << false << false << false << false << false;
        QTest::newRow("fixed unchecked") << false << false << true << false << false;
    }

    void modeBoxes()
    {
        QFETCH(bool, percentage);
        QFETCH(bool, fixedAmount);
        QFETCH(bool, clickedFixed);
        QFETCH(bool, wantPercentage);
        QFETCH(bool, wantFixed);

        newDeal(*deals, {});
        ScriptedMessages msgs;
        DealCalc calc(*deals, msgs);
        Commissions commissions(calc, *settings, nullptr);
        const ModeBoxes boxes{percentage, fixedAmount};
        // The boxes give the state after the click. The helper chosen by clickedFixed resolves it,
        // and the result is written to the deal.
        commissions.setModeBoxes(clickedFixed ? fixedAmountBoxClicked(boxes) : percentageBoxClicked(boxes));
        // Bound boxes: the deal is being edited, not yet saved.
        QCOMPARE(deals->state(), DatasetState::Edit);
        // The boxes are read back from the deal's edit buffer, which is why the deal is in Edit
        // rather than Browse.
        QCOMPARE(commissions.modeBoxes(), (ModeBoxes{wantPercentage, wantFixed}));
        // Cancelling keeps the unsaved edit from reaching the next test function.
        deals->cancel();
    }

    void commissionArea_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<bool>>("states");   // in the order of CommissionArea
        // The six flags per mode are listed in the order compared in commissionArea below.
        QTest::newRow("percentage") << int(CommissionMode::Percentage)
                                    << QList<bool>{true, false, true, true, false, false};
        QTest::newRow("fixed amount") << int(CommissionMode::FixedAmount)
                                      << QList<bool>{false, true, false, false, false, false};
        QTest::newRow("no intermediary") << int(CommissionMode::NoIntermediary)
                                         << QList<bool>{false, false, true, false, true, true};
    }

    void commissionArea()
    {
        QFETCH(int, mode);
        QFETCH(QList<bool>, states);
        // The mode is carried as an int in the data table and cast back here.
        const CommissionArea a = qor::commissionArea(CommissionMode(mode));
        // The fields are gathered into a list so that one comparison reports the whole mismatch.
        QCOMPARE((QList<bool>{a.intermediaryPercentEnabled, a.fixedAmountVisible, a.intermediaryLabelVisible,
                              a.intermediaryLabelEnabled, a.sellerPercentEnabled, a.sellerLabelEnabled}),
                 states);
    }
};

// The test runs under a QCoreApplication; no widget is built here.
QTEST_GUILESS_MAIN(TestCalc)
#include "tst_calc.moc"
