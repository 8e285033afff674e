// Deal filters driven through the panel state, the totals record and the deal
// lifecycle, over a small SQLite fixture.

#include "app/password.h"
#include "app/session.h"
#include "data/values.h"
#include "deals/dealfilter.h"
#include "deals/lifecycle.h"
#include "platform/scripted.h"
#include "testdb.h"
#include "totals/totals.h"

#include <QDir>
#include <cmath>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace qor;
using qor::test::TestDb;
using Adm = FilterPanels::Adm;
using Usr = FilterPanels::Usr;

namespace {
// The text every locked fixture deal carries in ZAMEK1. Filter expressions compare ZAMEK1 with
// exactly this text, and the archive checks expect it back unchanged.
const QString kLockedText = QStringLiteral("Obchod je uzamčen");

// Builds one qor2026 row from `more`. It always sets the invoice number CISFAKADP, the branch code
// PROVOZ and DATUM at midnight on the given day of March, overwriting any entries of those names
// in `more`. Because every fixture deal falls in that one month, a dialog range running from the
// first of March to the first of April takes in all of them.
QVariantMap dealRow(const char *adp, const char *provoz, int day, QVariantMap more = {})
{
    more.insert(QStringLiteral("CISFAKADP"), QLatin1String(adp));
    more.insert(QStringLiteral("PROVOZ"), QLatin1String(provoz));
    // The test ranges use strict comparisons on DATUM. A deal made with day 5 is therefore outside
    // a range whose end is the fifth, as dateRanges checks.
    more.insert(QStringLiteral("DATUM"), QDateTime(QDate(2026, 3, day), QTime(0, 0)));
    return more;
}

// A program folder with users and deals, a started session and the deal-list parts.
struct World {
    // Owns the fixture database and its folder. It is created first, because the session is
    // started from that folder.
    std::unique_ptr<TestDb> db;
    // The scripted messages, clock and cursor are handed by reference to the session, filter,
    // totals and lifecycle. Members are destroyed in reverse declaration order, so all of those
    // users go before these three objects do.
    ScriptedMessages messages;
    ScriptedClock clock;
    ScriptedCursor cursor;
    // Declaration order matters here. The filter and totals are built on session->deals(), and the
    // lifecycle takes the session, filter and totals. On destruction the lifecycle goes first and
    // the session last.
    std::unique_ptr<Session> session;
    std::unique_ptr<DealFilter> filter;
    std::unique_ptr<Totals> totals;
    std::unique_ptr<DealLifecycle> life;
    // Counts calls of filter->refreshTotals. filterChoices uses it to require a totals refresh
    // after every choice that sets an expression.
    int totalsRuns = 0;
    QString nextFrom, nextTo;   // what the date dialog leaves in its fields; empty: "Storno"

    // Opens a fresh fixture in the given dialect and appends the rows in `more` to the standard
    // deals. It then starts a session in the fixture folder, logs in with `login` and wires the
    // filter, totals and lifecycle to that session.
    explicit World(const QString &login, Dialect dialect = Dialect::SQLite, const QList<QVariantMap> &more = {})
    {
        // The database holds two users with the same password. One has ADM set and USR clear, the
        // other the reverse, and the tests branch on session->isAdm() and isUsr().
        db = TestDb::create(dialect, QStringLiteral("life"));
        const QString pass = QStringLiteral("x");
        db->insert(QStringLiteral("pass"), {
            {{"JMENOAPRIJ", "Eva Adminová"}, {"LOGIN", "EVA"}, {"PASS", pass}, {"ADM", true}, {"USR", false}, {"ADM1", false}},
            {{"JMENOAPRIJ", "Jan Novák"}, {"LOGIN", "JAN"}, {"PASS", pass}, {"ADM", false}, {"USR", true}, {"ADM1", false}},
        });
        // The fixture sums are what the totals tests expect. PODORA is 10000 + 5000 + 3000 = 18000
        // and PODPORADOS is 12000 + 0 + 1000 = 13000. The salesman's deals with PODORA are A1 and
        // A3, giving 13000. The two SHARED rows share an invoice number and differ only in
        // customer and day.
        db->insert(QStringLiteral("qor2026"), {
            dealRow("A1", "S", 2, {{"PRODEJCE", "Jan Novák"}, {"ODBERATEL", "O'Brien Auto s.r.o."}, {"MODELRADA", "Fabia"}, {"LISSPOL", "ŠKODA LEASING"},
                                {"PODORA", 10000.0}, {"PODPORADOS", 12000.0}, {"ROZDIL5", 1.5}, {"TOTAL", 800.0}, {"CISLO9", 0.0}}),
            dealRow("A2", "VW", 3, {{"PRODEJCE", "Eva Adminová"}, {"ZAMEK", true}, {"ZAMEK1", kLockedText}, {"PODORA", 5000.0},
                                 {"PODPORADOS", 0.0}, {"ROZDIL5", 1.0}, {"TOTAL", 200.0}, {"PROVZPRO1", true}, {"ZPRPROV1", 900.0}}),
            dealRow("A3", "O", 4, {{"PRODEJCE", "Jan Novák"}, {"LISSPOL", "ŠKODA LEASING"}, {"PODORA", 3000.0}, {"PODPORADOS", 1000.0}, {"CISLO9", 1.0}}),
            dealRow("A4", "S", 5, {{"PRODEJCE", "Eva Adminová"}, {"ZAMEK", true}, {"ZAMEK1", kLockedText}}),
            dealRow("SHARED", "VWU", 6, {{"PRODEJCE", "Jan Novák"}, {"ODBERATEL", "První"}}),
            dealRow("SHARED", "VWU", 7, {{"PRODEJCE", "Jan Novák"}, {"ODBERATEL", "Druhý"}}),
        });
        // Extra rows go into the same deals table after the six standard ones, so the standard
        // deals keep their positions.
        if (!more.isEmpty())
            db->insert(QStringLiteral("qor2026"), more);
        // Writes the server description into the folder passed to session->start. It holds the
        // host, the database name and the driver text for the dialect, so the same fixture serves
        // both SQLite and PostgreSQL runs.
        QFile dat(QDir(db->dir.path()).filePath(QStringLiteral("server.dat")));
        dat.open(QIODevice::WriteOnly);
        QString host = db->config.host;
        dat.write(QStringLiteral("[MSSQL]\nQOR_hostname_Text=%1\nQOR_DataBase_Text=%2\nQOR_Driver_Text=%3\n")
                      .arg(host, db->config.database, ServerConfig::driverText(dialect)).toUtf8());
        dat.close();
        // The ini in the same folder holds the deal query text "SELECT * from qor2026" under its
        // key.
        QFile ini(QDir(db->dir.path()).filePath(QStringLiteral("qor.ini")));
        ini.open(QIODevice::WriteOnly);
        ini.write("[QOR]\nEditNastav_ex_Text=SELECT * from qor2026\n");
        ini.close();
        // Fixes the clock at a day in December. The save stamp DATUM1 reads this day, and it is
        // the same day the from and to fields start with below.
        clock.current = QDateTime(QDate(2026, 12, 13), QTime(10, 30));
        db->actAs(login);
        session = std::make_unique<Session>(messages, clock);
        QVERIFY(session->start(db->dir.path()) == Session::Start::Ok);
        QVERIFY(session->login(login, pass) == Session::Login::Success);
        // The filter works directly on the session's deal dataset and reports warnings through the
        // scripted messages.
        filter = std::make_unique<DealFilter>(session->deals(), messages);
        // The totals read the listed deals and write into the session's Total dataset. The cursor
        // lets the tests check that its depth is back to 0 after a recalculation.
        totals = std::make_unique<Totals>(session->deals(), session->ds(Session::Total), &cursor);
        life = std::make_unique<DealLifecycle>(*session, *filter, *totals, messages, clock, &cursor);
        // Must run before the tests move records. Once installed, moving, posting and deleting
        // deals reach the lifecycle's handlers.
        life->install();
        // Counts each refresh before recalculating, so a test can tell that a choice asked for
        // totals.
        filter->refreshTotals = [this] { ++totalsRuns; totals->PrepocitejSoucty(); };
        // Both fields start on the clock's day. If the dialog is cancelled, the range becomes
        // DATUM > d and DATUM < d, which no deal can satisfy (see dateRanges).
        filter->state.from = filter->state.to = QStringLiteral("13.12.2026");
        // Replaces the date dialog. A non-empty nextFrom overwrites both fields, and an empty one
        // leaves whatever they already hold.
        filter->askDateRange = [this] {
            if (!nextFrom.isEmpty()) {
                filter->state.from = nextFrom;
                filter->state.to = nextTo;
            }
        };
        // A salesman's panel starts with his own name as the seller. His filters rely on that name
        // to exclude other sellers' deals.
        if (session->isUsr())
            filter->state.seller = session->userName();
    }
    ClientDataset &deals() { return session->deals(); }
    // Returns the invoice numbers of the records in the current view, in dataset order. It reads
    // by position, so the current record does not move and no lifecycle handler runs.
    QStringList listed()
    {
        QStringList out;
        const int f = deals().field(QStringLiteral("CISFAKADP"));
        for (int p = 0; p < deals().recordCount(); ++p)
            out << deals().textAt(p, f);
        return out;
    }
    // Walks from the first record and stops at the first invoice number match. If a customer is
    // given, that must match as well, which picks one of the SHARED twins. On no match it returns
    // false with the dataset at eof. Each step moves the current record, and the lifecycle tests
    // rely on that to fire their callbacks.
    bool seek(const QString &adp, const QString &customer = {})
    {
        for (deals().first(); !deals().eof(); deals().next())
            if (deals().text(QStringLiteral("CISFAKADP")) == adp
                && (customer.isEmpty() || deals().text(QStringLiteral("ODBERATEL")) == customer))
                return true;
        return false;
    }
};

// One row of filterChoices. setup prepares the panels and may be null. action presses the
// controls. A null expression requires the sentinel filter to stay as it was. datesAsked counts
// dialog calls. after checks the panels and may be null. caption is checked only when set.
struct FilterCase {
    const char *name;
    std::function<void(FilterPanels &)> setup;
    std::function<void(DealFilter &)> action;
    const char *expression;
    int datesAsked;
    std::function<bool(const FilterPanels &)> after;
    const char *caption = nullptr;   // the panels' caption afterwards, when checked
};
} // namespace

class TestDealLife : public QObject {
    Q_OBJECT
private slots:
    // Each case runs on one administrator world. The panels are reset, the dialog answers with the
    // March range, and the dataset is first filtered with the sentinel "PROVOZ = 'X'" so that an
    // untouched expression can be detected.
    void filterChoices()
    {
        World w(QStringLiteral("eva"));
        const QString dateTerm = QStringLiteral("DATUM > '1.3.2026' and DATUM < '1.4.2026'");
        // Worked example, the VWU case. boxDat makes the filter call the dialog once, which yields
        // the two DATUM terms. boxZam then appends the ZAMEK1 <> term, and boxOj stays set. Values
        // with quotes are written with the quote doubled, as in the customer case. "Vše" with no
        // option gives an empty expression; with boxZam it gives the wide DATUM bounds plus the
        // lock term.
        const FilterCase cases[] = {
            {"Škoda with a seller", [](FilterPanels &s) { s.seller = QStringLiteral("Jan Novák"); s.customer = QStringLiteral("X"); },
             [](DealFilter &f) { f.showSkodaBranch(); }, "PROVOZ = 'S' and PRODEJCE = 'Jan Novák'", 0,
             [](const FilterPanels &s) { return s.customer == filtertexts::kAllCustomers && s.S == QLatin1String("S"); }},
            {"Škoda with box_zam ignores the seller", [](FilterPanels &s) { s.seller = QStringLiteral("Jan Novák"); s.boxZam = true; },
             [](DealFilter &f) { f.showSkodaBranch(); }, "PROVOZ = 'S' and ZAMEK1 <> 'Obchod je uzamčen'", 0,
             [](const FilterPanels &s) { return s.boxZam; }},
            {"VWU with dates and box_zam", [](FilterPanels &s) { s.boxDat = true; s.boxZam = true; s.boxOj = true; },
             [](DealFilter &f) { f.showVwCommercialBranch(); }, "PROVOZ = 'VWU' and DATUM > '1.3.2026' and DATUM < '1.4.2026' and ZAMEK1 <> 'Obchod je uzamčen'", 1,
             [](const FilterPanels &s) { return s.boxOj; }, " Filtry -  Aktivní filtr: Provoz VW Užitkové"},
            {"Ojeté clears both options", [](FilterPanels &s) { s.boxOj = true; s.boxZam = true; s.seller = QStringLiteral("Jan Novák"); },
             [](DealFilter &f) { f.showUsedCarBranch(); }, "PROVOZ = 'O' and PRODEJCE = 'Jan Novák'", 0,
             [](const FilterPanels &s) { return !s.boxOj && !s.boxZam && s.adm == Adm::Ojete; }},
            {"Uzamčené", [](FilterPanels &s) { s.boxDat = true; },
             [](DealFilter &f) { f.showLockedDeals(); }, "ZAMEK1 = 'Obchod je uzamčen' and DATUM > '1.3.2026' and DATUM < '1.4.2026'", 1,
             [](const FilterPanels &s) { return s.S == QStringLiteral("Obchod je uzamčen"); }},
            {"Vše with box_zam", [](FilterPanels &s) { s.boxZam = true; s.model = QStringLiteral("Fabia"); },
             [](DealFilter &f) { f.showAllBranches(); }, "DATUM > '1.1.1900' and DATUM < '31.12.2900' and ZAMEK1 <> 'Obchod je uzamčen'", 0,
             [](const FilterPanels &s) { return s.model == filtertexts::kAllModels; }},
            {"Vše with box_oj and dates", [](FilterPanels &s) { s.boxOj = true; s.boxDat = true; },
             [](DealFilter &f) { f.showAllBranches(); }, "DATUM > '1.3.2026' and DATUM < '1.4.2026' and PROVOZ <> 'O'", 1, nullptr},
            {"Vše alone drops the filter", nullptr, [](DealFilter &f) { f.showAllBranches(); }, "", 0, nullptr},
            {"Vše resets all four lists",
             [](FilterPanels &s) { s.seller = QStringLiteral("Jan Novák"); s.model = QStringLiteral("Fabia");
                                   // Each of the four list fields set here must come back as its
                                   // all-entries text after "Vše".
                                   s.customer = QStringLiteral("První"); s.company = QStringLiteral("ŠKODA LEASING"); },
             [](DealFilter &f) { f.showAllBranches(); }, "", 0,
             [](const FilterPanels &s) { return s.seller == filtertexts::kAllSellers && s.model == filtertexts::kAllModels
                                                && s.customer == filtertexts::kAllCustomers && s.company == filtertexts::kAllCompanies; }},
            {"support received ignores the branch", [](FilterPanels &s) { s.adm = Adm::Skoda; },
             [](DealFilter &f) { f.showReceivedSupport(); }, "PODPORADOS <> '0'", 0,
             [](const FilterPanels &s) { return s.adm == Adm::Skoda; }, " Filtry -  Již došlé podpory"},
            {"support pending without used cars", [](FilterPanels &s) { s.boxOj = true; },
             [](DealFilter &f) { f.showPendingSupport(); }, "PROVOZ <> 'O' and PODPORADOS = null", 0, nullptr},
            {"support partial with dates and box_zam", [](FilterPanels &s) { s.boxDat = true; s.boxZam = true; },
             [](DealFilter &f) { f.showPartlyReceivedSupport(); }, "DATUM > '1.3.2026' and DATUM < '1.4.2026' and ZAMEK1 <> 'Obchod je uzamčen' and CISLO9 = '1'", 1, nullptr},
            {"received, no used, no locked", [](FilterPanels &s) { s.boxOj = true; },
             [](DealFilter &f) { f.showReceivedSupportNewUnlocked(); },
             "PROVOZ <> 'O' and ZAMEK1 <> 'Obchod je uzamčen' and PODPORADOS <> '0'", 0, nullptr},
            {"seller with a model line", [](FilterPanels &s) { s.seller = QStringLiteral("Jan Novák"); s.model = QStringLiteral("Fabia"); s.boxDat = true; },
             [](DealFilter &f) { f.sellerPicked(); }, "PRODEJCE = 'Jan Novák' and MODELRADA = 'Fabia'", 0, nullptr},
            // Every deal listed: the caption no longer names the branch chosen before.
            {"all models after a branch selects Vše", [](FilterPanels &s) { s.adm = Adm::Skoda; s.boxDat = true; },
             [](DealFilter &f) { f.modelPicked(); }, "", 1,
             [](const FilterPanels &s) { return s.adm == Adm::All; }, " Filtry -  Aktivní filtr: Zobrazovat vše"},
            {"seller after Škoda lists every branch", [](FilterPanels &s) { s.seller = QStringLiteral("Jan Novák"); },
             [](DealFilter &f) { f.showSkodaBranch(); f.state.boxDat = true; f.sellerPicked(); },
             "PRODEJCE = 'Jan Novák' and DATUM > '1.3.2026' and DATUM < '1.4.2026'", 1,
             [](const FilterPanels &s) { return s.adm == Adm::Skoda; }, " Filtry -  Aktivní filtr: Zobrazovat vše"},
            {"customer after Ojeté lists every branch", nullptr,
             [](DealFilter &f) { f.showUsedCarBranch(); f.state.customer = QStringLiteral("První"); f.customerPicked(); },
             "ODBERATEL = 'První'", 0, nullptr, " Filtry -  Aktivní filtr: Zobrazovat vše"},
            {"customer in Škoda keeps the branch", nullptr,
             [](DealFilter &f) { f.showSkodaBranch(); f.state.customer = QStringLiteral("První"); f.customerPicked(); },
             "PROVOZ = 'S' and ODBERATEL = 'První'", 0, nullptr, " Filtry -  Aktivní filtr: Provoz Škoda"},
            {"locked deals", nullptr, [](DealFilter &f) { f.showLockedDeals(); }, "ZAMEK1 = 'Obchod je uzamčen'", 0,
             nullptr, " Filtry -  Aktivní filtr: Uzamčené"},
            {"received support without used cars and locked deals", nullptr,
             [](DealFilter &f) { f.showReceivedSupportNewUnlocked(); },
             "PROVOZ <> 'O' and ZAMEK1 <> 'Obchod je uzamčen' and PODPORADOS <> '0'", 0, nullptr,
             " Filtry -  Již došlých podpor, bez ojetých vozů a bez uzamčených obchodů"},
            {"customer over all branches after Ojeté", [](FilterPanels &s) { s.adm = Adm::Ojete; s.boxOj = true; s.customer = QStringLiteral("První"); },
             [](DealFilter &f) { f.customerPicked(); }, "ODBERATEL = 'První'", 0, nullptr},
            {"company honours box_oj", [](FilterPanels &s) { s.adm = Adm::None; s.boxOj = true; s.company = QStringLiteral("ŠKODA LEASING"); },
             [](DealFilter &f) { f.leasingCompanyPicked(); }, "LISSPOL = 'ŠKODA LEASING' and PROVOZ <> 'O'", 0, nullptr},
            {"customer with a quote inside, in a branch", [](FilterPanels &s) { s.adm = Adm::Skoda; s.customer = QStringLiteral("O'Brien Auto s.r.o."); },
             [](DealFilter &f) { f.customerPicked(); }, "PROVOZ = 'S' and ODBERATEL = 'O''Brien Auto s.r.o.'", 0, nullptr},
            {"box_oj then box_zam", [](FilterPanels &s) { s.boxOj = true; s.boxZam = true; },
             [](DealFilter &f) { f.lockedOptionToggled(); }, nullptr, 0,
             [](const FilterPanels &s) { return s.boxZam && !s.boxOj; }},
            {"salesman's model ignores his branch", [](FilterPanels &s) { s.seller = QStringLiteral("Jan Novák"); s.usr = Usr::VW; s.model1 = QStringLiteral("Fabia"); },
             [](DealFilter &f) { f.ownModelPicked(); }, "PRODEJCE = 'Jan Novák' and MODELRADA = 'Fabia'", 0, nullptr},
            {"salesman's Škoda with dates", [](FilterPanels &s) { s.seller = QStringLiteral("Jan Novák"); s.boxDat1 = true; s.customer1 = QStringLiteral("X"); },
             [](DealFilter &f) { f.showOwnSkoda(); }, "PROVOZ = 'S' and PRODEJCE = 'Jan Novák' and DATUM > '1.3.2026' and DATUM < '1.4.2026'", 1,
             [](const FilterPanels &s) { return s.customer1 == filtertexts::kAllCustomers; }},
            {"salesman's all-entry of the companies", [](FilterPanels &s) { s.seller = QStringLiteral("Jan Novák"); s.usr = Usr::Skoda; s.model1 = QStringLiteral("Fabia"); },
             [](DealFilter &f) { f.ownLeasingCompanyPicked(); }, "PRODEJCE = 'Jan Novák'", 0,
             [](const FilterPanels &s) { return s.usr == Usr::All && s.model1 == filtertexts::kAllModels; }},
        };
        // The reset lines below restore the range fields and the dialog answer explicitly, so one
        // case's dates or panel choices never carry into the next.
        for (const FilterCase &c : cases) {
            w.filter->state = FilterPanels();
            w.filter->state.from = QStringLiteral("13.12.2026");
            w.filter->state.to = QStringLiteral("13.12.2026");
            w.nextFrom = QStringLiteral("1.3.2026");
            w.nextTo = QStringLiteral("1.4.2026");
            // Sets the sentinel that a case with a null expression must leave in place.
            w.deals().setFilter(QStringLiteral("PROVOZ = 'X'"));
            w.deals().setFiltered(true);
            if (c.setup)
                c.setup(w.filter->state);
            // Cleared per case, so datesAsked counts only this case's dialog calls.
            w.filter->dateAsked = 0;
            // Snapshot of refreshTotals calls. Any case that sets an expression must also trigger
            // a refresh.
            const int runs = w.totalsRuns;
            c.action(*w.filter);
            if (c.expression) {
                // On failure the message names the case and shows the expression that was actually
                // produced.
                QVERIFY2(w.filter->expression() == QString::fromUtf8(c.expression), qPrintable(QStringLiteral("%1: %2").arg(QString::fromUtf8(c.name), w.filter->expression())));
                QVERIFY2(w.totalsRuns > runs, c.name);
            } else {
                QVERIFY2(w.filter->expression() == QLatin1String("PROVOZ = 'X'"), c.name);   // unchanged
            }
            // Checked for every case, including those with a null expression: a choice that
            // changes nothing must not open the dialog unasked.
            QVERIFY2(w.filter->dateAsked == c.datesAsked, c.name);
            if (c.after)
                QVERIFY2(c.after(w.filter->state), c.name);
            if (c.caption)
                QVERIFY2(w.filter->caption() == QString::fromUtf8(c.caption), qPrintable(QStringLiteral("%1: %2").arg(QString::fromUtf8(c.name), w.filter->caption())));
        }
    }

    // A salesman's client holds the whole year: his panel's filter is all that
    // keeps other sellers' deals from him, whatever he chooses.
    void salesmanSeesOnlyHisDeals()
    {
        // The salesman's own seller name, which every listed deal must carry.
        const QString his = QStringLiteral("Jan Novák");
        // Another seller's deals that pass every other term of his choices, and one more of his.
        auto same = [](const char *seller) {
            return QVariantMap{{"PRODEJCE", QString::fromUtf8(seller)}, {"MODELRADA", "Fabia"}, {"ODBERATEL", "První"},
                               {"LISSPOL", "ŠKODA LEASING"}};
        };
        // Logs in as the salesman. It adds one foreign deal in each of the four branch codes and
        // one more of his own, J1.
        World w(QStringLiteral("jan"), Dialect::SQLite,
                {dealRow("E1", "S", 8, same("Eva Adminová")), dealRow("E2", "VW", 9, same("Eva Adminová")),
                 dealRow("E3", "VWU", 10, same("Eva Adminová")), dealRow("E4", "O", 11, same("Eva Adminová")),
                 dealRow("J1", "VW", 12, same("Jan Novák"))});
        // Returns "nothing listed" when the view is empty, so an empty list fails too. Otherwise
        // it returns the invoice and seller of every listed deal that is not his, joined together.
        // An empty result means every listed deal is his.
        auto foreignListed = [&] {
            if (w.deals().recordCount() == 0)
                return QStringLiteral("nothing listed");
            QStringList others;
            const int seller = w.deals().field(QStringLiteral("PRODEJCE"));
            for (int p = 0; p < w.deals().recordCount(); ++p)
                if (w.deals().textAt(p, seller) != his)
                    others << w.listed().at(p) + QLatin1Char(' ') + w.deals().textAt(p, seller);
            return others.join(QStringLiteral(", "));
        };

        // A panel action, optionally prepared by setup. The rows cover the buttons, the radio
        // buttons, a pick from each list, and the "all" entry of each list started from some
        // branch.
        struct Choice {
            const char *name;
            std::function<void(FilterPanels &)> setup;
            std::function<void(DealFilter &)> action;
        };
        const Choice choices[] = {
            {"Škoda", nullptr, [](DealFilter &f) { f.showOwnSkoda(); }},
            {"VW", nullptr, [](DealFilter &f) { f.showOwnVw(); }},
            {"VW užitkové", nullptr, [](DealFilter &f) { f.showOwnVwCommercial(); }},
            {"Škoda by its radio button", [](FilterPanels &s) { s.usr = Usr::VW; }, [](DealFilter &f) { f.selectUsr(Usr::Skoda); }},
            {"Vše", nullptr, [](DealFilter &f) { f.showAllOwn(); }},
            {"Vše by its radio button", [](FilterPanels &s) { s.usr = Usr::VWU; }, [](DealFilter &f) { f.selectUsr(Usr::All); }},
            {"a model line", [](FilterPanels &s) { s.model1 = QStringLiteral("Fabia"); }, [](DealFilter &f) { f.ownModelPicked(); }},
            {"all model lines", [](FilterPanels &s) { s.usr = Usr::Skoda; }, [](DealFilter &f) { f.ownModelPicked(); }},
            {"a customer", [](FilterPanels &s) { s.customer1 = QStringLiteral("První"); }, [](DealFilter &f) { f.ownCustomerPicked(); }},
            {"all customers", [](FilterPanels &s) { s.usr = Usr::VW; }, [](DealFilter &f) { f.ownCustomerPicked(); }},
            {"a leasing company", [](FilterPanels &s) { s.company1 = QStringLiteral("ŠKODA LEASING"); }, [](DealFilter &f) { f.ownLeasingCompanyPicked(); }},
            {"all leasing companies", [](FilterPanels &s) { s.usr = Usr::VWU; }, [](DealFilter &f) { f.ownLeasingCompanyPicked(); }},
        };
        // Every choice runs twice, without and with the salesman's own date option boxDat1, since
        // the dates add terms that could displace the seller term.
        for (const bool dates : {false, true}) {
            for (const Choice &c : choices) {
                w.filter->state = FilterPanels();
                w.filter->state.seller = his;
                w.filter->state.boxDat1 = dates;
                w.nextFrom = QStringLiteral("1.3.2026");
                w.nextTo = QStringLiteral("1.4.2026");
                if (c.setup)
                    c.setup(w.filter->state);
                // Filtering is switched off before each action. A choice that left the dataset
                // alone would then list every seller's deals and fail the check.
                w.deals().setFiltered(false);   // a choice that sets nothing shows everybody's deals
                c.action(*w.filter);
                const QString foreign = foreignListed();
                QVERIFY2(foreign.isEmpty(), qPrintable(QStringLiteral("%1%2: %3").arg(QString::fromUtf8(c.name),
                                                                                      dates ? QStringLiteral(", with dates") : QString(), foreign)));
            }
        }

        // After a deletion the panel selects "Vše" anew.
        w.filter->state = FilterPanels();
        w.filter->state.seller = his;
        w.filter->showOwnSkoda();
        // A1 belongs to the salesman, so it is listed in his branch and can be deleted.
        QVERIFY(w.seek(QStringLiteral("A1")));
        w.deals().deleteRecord();
        // The row is gone from the server immediately, not only from the local view.
        QCOMPARE(w.db->scalar(QStringLiteral("select count(*) from qor2026 where CISFAKADP = 'A1'")).toInt(), 0);
        QVERIFY2(foreignListed().isEmpty(), qPrintable(QStringLiteral("after a deletion: ") + foreignListed()));

        // A new deal opens the list to all his deals, and only his.
        w.filter->showOwnVw();
        w.filter->showAllOwn();   // "Vše" already selected: inserting does not run its handler again
        // The view is opened to everybody first, so the checks prove that inserting puts the
        // seller term back.
        w.deals().setFiltered(false);
        w.deals().insert();
        w.deals().setText(QStringLiteral("PRODEJCE"), his);   // as the new-deal command does
        // Checked while the new record is still being edited, and again after cancelling it.
        QVERIFY2(foreignListed().isEmpty(), qPrintable(QStringLiteral("with a new deal: ") + foreignListed()));
        w.deals().cancel();
        QVERIFY2(foreignListed().isEmpty(), qPrintable(QStringLiteral("after a new deal: ") + foreignListed()));
    }

    // A new deal opens the list: the caption, the totals and the report headings
    // follow the list shown, whatever branch stays chosen on the panel.
    void newDealShowsWhatThePanelSays_data()
    {
        // Each row logs in as one user and states the list shown while a new deal is edited.
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("expression");   // the list while the new deal is edited
        QTest::addColumn<double>("support");       // CISLO1 of the totals then
        // The administrator sees every deal: PODORA 10000 + 5000 + 3000 = 18000.
        QTest::newRow("administrator") << "eva" << "" << 18000.0;
        // The salesman sees only his deals: A1 10000 + A3 3000 = 13000.
        QTest::newRow("salesman") << "jan" << "PRODEJCE = 'Jan Novák'" << 13000.0;
    }
    void newDealShowsWhatThePanelSays()
    {
        QFETCH(QString, login);
        QFETCH(QString, expression);
        QFETCH(double, support);
        World w(login);
        // Each role presses its own branch button. Within branch S only A1 has PODORA, hence the
        // 10000 checked below.
        w.session->isAdm() ? w.filter->showSkodaBranch() : w.filter->showOwnSkoda();
        QCOMPARE(w.filter->caption(), QStringLiteral(" Filtry -  Aktivní filtr: Provoz Škoda"));
        QCOMPARE(w.filter->branchShown(), QStringLiteral("S"));
        QCOMPARE(w.totals->value(deal::CISLO1), 10000.0);
        // Inserting switches the list to everything this user may see. The caption, branchShown
        // and the totals follow that list even though the panel keeps its branch.
        w.deals().insert();
        QCOMPARE(w.filter->expression(), expression);
        QCOMPARE(w.filter->caption(), filtertexts::kCaptionAll);
        QCOMPARE(w.filter->branchShown(), QString());
        QCOMPARE(w.totals->value(deal::CISLO1), support);
        // Cancelled so the unsaved record is not left in the dataset.
        w.deals().cancel();
    }

    void dateRanges()
    {
        World w(QStringLiteral("eva"));
        // Date option on for the administrator. Every button below therefore consults the dialog.
        w.filter->state.boxDat = true;
        // "Storno" at the first dialog: both fields still hold today, so nothing is listed.
        w.filter->showSkodaBranch();
        // Both bounds are the clock's day with strict comparisons, so no deal matches.
        QCOMPARE(w.filter->expression(), QStringLiteral("PROVOZ = 'S' and DATUM > '13.12.2026' and DATUM < '13.12.2026'"));
        QCOMPARE(w.deals().recordCount(), 0);
        // A range from day 1 to day 5: A1 (day 2) is in, and A4 (day 5) fails DATUM < the fifth.
        w.nextFrom = QStringLiteral("1.3.2026");
        w.nextTo = QStringLiteral("5.3.2026");
        w.filter->showSkodaBranch();
        QCOMPARE(w.listed(), QStringList{"A1"});   // 5.3. is excluded
        // "Storno" keeps the range the fields hold.
        w.nextFrom.clear();
        w.filter->showVwBranch();
        QCOMPARE(w.listed(), QStringList{"A2"});
        // A typed text that is no date: a message, and the filter stays.
        w.nextFrom = QStringLiteral("31.2.2026");
        w.filter->showLockedDeals();
        // The warning quotes the text typed, and the list, caption and shown range all stay as
        // they were before the button.
        QCOMPARE(w.messages.shown.last().kind, MsgKind::Warning);
        QVERIFY(w.messages.texts().last().contains(QStringLiteral("31.2.2026")));
        QCOMPARE(w.listed(), QStringList{"A2"});
        QCOMPARE(w.filter->caption(), QStringLiteral(" Filtry -  Aktivní filtr: Provoz VW"));   // not "Uzamčené"
        QCOMPARE(w.filter->datesShown(), QStringLiteral("1.3.2026 - 5.3.2026"));   // not the text typed
    }

    void officeLists()
    {
        World w(QStringLiteral("eva"));
        // The office list is a separate session dataset, filtered by its own OfficeFilter rather
        // than by DealFilter.
        ClientDataset &office = w.session->ds(Session::Office);
        OfficeFilter f(office);
        f.holder = QStringLiteral("Držitel");
        // A holder pick filters on the Zakaznik column.
        f.holderPicked();
        QCOMPARE(office.filter(), QStringLiteral("Zakaznik = 'Držitel'"));
        f.recipient = QStringLiteral("Kli'ent");
        // A recipient pick replaces the holder term with one on klient, with the quote doubled.
        f.recipientPicked();
        QCOMPARE(office.filter(), QStringLiteral("klient = 'Kli''ent'"));
        // The all-holders entry switches filtering off and resets the recipient field to its
        // all-entries text.
        f.holder = QStringLiteral("Zobrazit všechny držitele");
        f.holderPicked();
        QVERIFY(!office.filtered());
        QCOMPARE(f.recipient, QStringLiteral("Zobrazit všechny příjemce"));
    }

    void totals()
    {
        World w(QStringLiteral("eva"));
        // Any listed deal works here. Its bookmark shows whether the recalculation puts the
        // current record back.
        QVERIFY(w.seek(QStringLiteral("A3")));
        const auto mark = w.deals().bookmark();
        // The recalculation walks every listed deal. Afterwards the selection is restored and the
        // cursor depth is back at 0.
        w.totals->PrepocitejSoucty();
        QCOMPARE(w.deals().bookmark(), mark);   // the selected deal stays
        QCOMPARE(w.cursor.depth, 0);
        // CISLO4 sums ROZDIL5 over the listed deals: 1.5 + 1.0 = 2.5.
        QCOMPARE(w.totals->value(deal::CISLO4), 2.5);
        w.totals->Rozdil5Tot();
        QCOMPARE(w.totals->value(deal::ROZDIL5), 3.0);   // 2.5 rounded half away from zero
        // CISLO1 is the PODORA sum 18000 and PODDOSTOT the PODPORADOS sum 13000.
        QCOMPARE(w.totals->value(deal::CISLO1), 18000.0);
        QCOMPARE(w.totals->value(deal::PODDOSTOT), 13000.0);
        // CISLO9 is 18000 − 13000 = 5000. Because that difference is positive, the caption reads
        // "Podpory na cestě".
        QCOMPARE(w.totals->value(deal::CISLO9), 5000.0);
        QCOMPARE(w.totals->naCesteCaption(), QStringLiteral("Podpory na cestě: "));
        // CISLO8 is the TOTAL sum (800 + 200) minus CISLO9.
        QCOMPARE(w.totals->value(deal::CISLO8), 1000.0 - 5000.0);
        // Amounts are displayed in Czech money format, with non-breaking spaces as separators. The
        // whole-number ROZDIL5 is shown without decimals.
        QCOMPARE(w.totals->display(deal::CISLO1), QStringLiteral("18\u00a0000,00\u00a0Kč"));
        QCOMPARE(w.totals->display(deal::ROZDIL5), QStringLiteral("3"));

        // Received support above the expected one.
        w.deals().setFilter(QStringLiteral("CISFAKADP = 'A1'"));
        w.deals().setFiltered(true);
        w.totals->PrepocitejSoucty();
        QCOMPARE(w.totals->value(deal::CISLO9), 2000.0);
        QCOMPARE(w.totals->naCesteCaption(), QStringLiteral("Vyděláno navíc: "));
        QCOMPARE(w.totals->value(deal::CISLO8), 800.0 - 2000.0);

        // Nothing listed: zeros.
        w.deals().setFilter(QStringLiteral("PROVOZ = 'none'"));
        w.totals->PrepocitejSoucty();
        for (const DealField &f : Totals::kPanelFields)
            QCOMPARE(w.totals->value(f), 0.0);
        QCOMPARE(w.totals->naCesteCaption(), QStringLiteral("Podpory na cestě: "));
        // The totals record is never written to the server.
        QCOMPARE(w.session->ds(Session::Total).applyUpdates(ClientDataset::kNoLimit).applied, 0);
        QCOMPARE(w.db->scalar(QStringLiteral("select count(*) from total")).toInt(), 0);
    }

    // Every total adds up its own column of the listed deals, and the combined
    // totals combine the right sums: every summed column gets values of its own.
    void everyTotalSumsItsOwnColumn()
    {
        // run fills totalField from the listed values of dealField. whole marks the sums rounded
        // like ROZDIL5.
        struct Sum {
            void (Totals::*run)();
            DealField dealField, totalField;
            bool whole;   // rounded to a whole number, halves away from zero
        };
        // Some sums write back into a field of the same name. PODORA feeds two totals, CISLO1 and
        // PODORA.
        const Sum sums[] = {
            {&Totals::PodporaDoslaTotal, deal::PODPORADOS, deal::PODDOSTOT, false},
            {&Totals::PodporaTotalPredpoklad, deal::PODORA, deal::CISLO1, false},
            {&Totals::NakladyTotal, deal::SKUTNAK, deal::SKUTNAKTOT, false},
            {&Totals::NakladyTotalPredpoklad, deal::NAKLAD_CEL, deal::CISLO2, false},
            {&Totals::VynosyTotal, deal::SKUTVYN, deal::SKUTVYNTOT, false},
            {&Totals::VynosyTotalPredpoklad, deal::VYNOS_CEL, deal::CISLO3, false},
            {&Totals::CenikCenaTotR, deal::CENACENIK, deal::CENACENIK, false},
            {&Totals::SlevaTotR, deal::SLEVA, deal::SLEVA, false},
            {&Totals::CelkemTotal, deal::TOTAL, deal::CELKEMTOT, false},
            {&Totals::CelkemTotalPredpoklad, deal::ROZDIL5, deal::CISLO4, false},
            {&Totals::NakupniCenaTot, deal::NAKCENABEZ, deal::NAKCENABEZ, false},
            {&Totals::BonusyTot, deal::BONUSY, deal::BONUSY, false},
            {&Totals::VynosDodMontTot, deal::DODMONTROZ, deal::DODMONTROZ, false},
            {&Totals::ProdejniCenaTot, deal::PRODCENACE, deal::PRODCENACE, false},
            {&Totals::Rozdil2Tot, deal::ROZDIL2, deal::ROZDIL2, false},
            {&Totals::PodporaTot, deal::PODORA, deal::PODORA, false},
            {&Totals::Rozdil3Tot, deal::ROZDIL3, deal::ROZDIL3, false},
            {&Totals::LSProvizeTot, deal::LSPROV, deal::LSPROV, false},
            {&Totals::PojProvizeTot, deal::POJPROV, deal::POJPROV, false},
            {&Totals::Rozdil4Tot, deal::ROZDIL4, deal::ROZDIL4, false},
            {&Totals::ZprProvizeTot, deal::ZPRPROV, deal::ZPRPROV, false},
            {&Totals::ProdProvizeTot, deal::PRODPROV, deal::PRODPROV, false},
            {&Totals::Rozdil5Tot, deal::ROZDIL5, deal::ROZDIL5, true},
            {&Totals::Rozdil6Tot, deal::ROZDIL6, deal::ROZDIL6, true},
            {&Totals::LsPrTotR, deal::LSPROVDOS, deal::LSPRTOTR, false},
            {&Totals::PojPrTotR, deal::POJPROVDOS, deal::POJPRTOTR, false},
            {&Totals::ZprPrTotR, deal::ZPRPROVDOS, deal::ZPRPRTOTR, false},
            {&Totals::ProdPrToR, deal::PRODPROVDO, deal::PRODPRTOR, false},
            {&Totals::DMNak, deal::DODMONT, deal::DODMONT, false},
            {&Totals::DMVyn, deal::DODMONT1, deal::DODMONT1, false},
        };
        // The distinct summed columns, in first appearance order. Each column's position gives it
        // amounts of its own.
        QStringList columns;
        for (const Sum &s : sums)
            if (!columns.contains(s.dealField.str()))
                columns << s.dealField.str();
        // Deals 0 to 2 are listed, deal 3 is filtered out; deal 2 leaves every other column empty.
        auto amount = [](int column, int deal) -> QVariant {
            const double k = column + 1;
            switch (deal) {
            case 0: return k * 1000 + 0.25;
            case 1: return -k * 10 - 0.5;
            case 2: return column % 2 ? QVariant() : QVariant(k * 7 + 0.75);
            default: return k * 1000000;
            }
        };
        // A separate database with no session, users or lifecycle, so only Totals touches the
        // data.
        auto db = TestDb::create(Dialect::SQLite, QStringLiteral("sums"));
        QList<QVariantMap> rows;
        for (int d = 0; d < 4; ++d) {
            // Deals T0 to T2 are in branch S. T3 is in branch O, which the filter below removes.
            QVariantMap row{{"CISFAKADP", QStringLiteral("T%1").arg(d)}, {"PROVOZ", d == 3 ? "O" : "S"}};
            for (int c = 0; c < columns.size(); ++c)
                if (const QVariant v = amount(c, d); v.isValid())
                    row.insert(columns[c], v);
            rows << row;
        }
        db->insert(QStringLiteral("qor2026"), rows);
        // Adds the three listed deals. An invalid QVariant converts to 0.0, so null cells add
        // nothing.
        auto listedSum = [&](const DealField &dealField) {
            double sum = 0;
            for (int d = 0; d < 3; ++d)
                sum += amount(int(columns.indexOf(dealField.str())), d).toDouble();
            return sum;
        };

        // Opened straight on the fixture connection. The filter keeps every deal outside branch O.
        ClientDataset deals(catalogue::dealTable(2026));
        deals.open(*db->conn, QStringLiteral("select * from qor2026"));
        deals.setFilter(QStringLiteral("PROVOZ <> 'O'"));
        deals.setFiltered(true);
        ClientDataset total(*catalogue::auxTable(QStringLiteral("total")));
        total.open(*db->conn);
        // Built without a cursor, unlike the world's Totals.
        Totals totals(deals, total);

        // Returns an empty string on a match, otherwise a message with both values. Whole sums are
        // compared with std::round, which rounds halves away from zero.
        auto check = [&](const Sum &s) {
            const double want = s.whole ? std::round(listedSum(s.dealField)) : listedSum(s.dealField);
            return totals.value(s.totalField) == want
                       ? QString()
                       : QStringLiteral("%1 in %2: %3, expected %4").arg(s.dealField.str(), s.totalField.str())
                             .arg(totals.value(s.totalField), 0, 'f', 2).arg(want, 0, 'f', 2);
        };
        // Each sum is checked right after it runs.
        for (const Sum &s : sums) {
            (totals.*s.run)();
            QVERIFY2(check(s).isEmpty(), qPrintable(check(s)));
        }
        for (const Sum &s : sums)   // no sum wrote into another's field
            QVERIFY2(check(s).isEmpty(), qPrintable(check(s)));

        // TotProVyn adds two received commission sums, LSPROVDOS and POJPROVDOS.
        totals.TotProVyn();
        QCOMPARE(totals.value(deal::TOTPROVYN), listedSum(deal::LSPROVDOS) + listedSum(deal::POJPROVDOS));
        totals.TotProNak();
        QCOMPARE(totals.value(deal::TOTPROVNAK), listedSum(deal::ZPRPROVDOS) + listedSum(deal::PRODPROVDO));
        // 1979.75 − 997.5 = 982.25. It must not be zero, or the caption choice would go untested.
        const double onTheWay = listedSum(deal::PODORA) - listedSum(deal::PODPORADOS);
        QVERIFY(onTheWay != 0);
        totals.PodporaNaCeste();
        // CISLO9 holds the magnitude. The sign of the difference picks the caption.
        QCOMPARE(totals.value(deal::CISLO9), std::fabs(onTheWay));
        QCOMPARE(totals.naCesteCaption(), onTheWay >= 0 ? QStringLiteral("Podpory na cestě: ") : QStringLiteral("Vyděláno navíc: "));
        totals.PodporaNaCesteRoz();
        // CISLO8 is the TOTAL sum minus CISLO9.
        QCOMPARE(totals.value(deal::CISLO8), listedSum(deal::TOTAL) - std::fabs(onTheWay));

        // The totals refresh fills the panel from the same sums.
        ClientDataset fresh(*catalogue::auxTable(QStringLiteral("total")));
        fresh.open(*db->conn);
        Totals panel(deals, fresh);
        panel.PrepocitejSoucty();
        const std::pair<DealField, double> shown[] = {
            {deal::CISLO1, listedSum(deal::PODORA)},       {deal::CISLO2, listedSum(deal::NAKLAD_CEL)},
            {deal::CISLO3, listedSum(deal::VYNOS_CEL)},    {deal::CISLO4, listedSum(deal::ROZDIL5)},
            {deal::PODDOSTOT, listedSum(deal::PODPORADOS)}, {deal::SKUTNAKTOT, listedSum(deal::SKUTNAK)},
            {deal::SKUTVYNTOT, listedSum(deal::SKUTVYN)},  {deal::CELKEMTOT, listedSum(deal::TOTAL)},
            {deal::CISLO9, std::fabs(onTheWay)},       {deal::CISLO8, listedSum(deal::TOTAL) - std::fabs(onTheWay)},
        };
        for (const auto &[field, want] : shown)
            QVERIFY2(panel.value(field) == want, qPrintable(QStringLiteral("%1: %2, expected %3").arg(field.str())
                                                                .arg(panel.value(field), 0, 'f', 2).arg(want, 0, 'f', 2)));
    }

    // Totals of stored amounts are the exact sums of the decimals the deals show.
    void totalsAreExactDecimals_data()
    {
        QTest::addColumn<QList<double>>("total");     // TOTAL of A1, A2, A3
        QTest::addColumn<QList<double>>("rozdil5");   // ROZDIL5 of A1, A2, A3
        QTest::addColumn<QVariantMap>("expected");    // totals by their 15-digit text
        // CISLO8 = CELKEMTOT - CISLO9, CISLO9 = 18 000 - 13 000 from the fixture's support.
        QTest::newRow("tenths that cancel")
            << QList<double>{0.1, 0.2, -0.3} << QList<double>{0.1, 0.2, -0.3}
            << QVariantMap{{"CELKEMTOT", "0"}, {"CISLO4", "0"}, {"ROZDIL5", "0"}, {"CISLO8", "-5000"}};
        // TOTAL sums to 455900.10 − 455900 + 0 = 0.1. ROZDIL5 cancels to 0, so CISLO8 is 0.1 −
        // 5000 = −4999.9.
        QTest::newRow("hellers of large prices")
            << QList<double>{455900.10, -455900.0, 0.0} << QList<double>{300000.10, 0.20, -300000.30}
            << QVariantMap{{"CELKEMTOT", "0,1"}, {"CISLO4", "0"}, {"CISLO8", "-4999,9"}};
        // 0,1 + 0,35 + 0,05 is 0,49999999999999994 in binary, which would round to 0.
        QTest::newRow("a half from three parts")
            << QList<double>{0.0, 0.0, 0.0} << QList<double>{0.1, 0.35, 0.05}
            << QVariantMap{{"CISLO4", "0,5"}, {"ROZDIL5", "1"}};
    }

    // Edits TOTAL and ROZDIL5 of three listed deals, then recalculates. Each expected total is
    // compared through formatFloat, so binary residue such as 0.1 + 0.2 − 0.3 ≠ 0 would show in
    // the text.
    void totalsAreExactDecimals()
    {
        QFETCH(QList<double>, total);
        QFETCH(QList<double>, rozdil5);
        QFETCH(QVariantMap, expected);
        World w(QStringLiteral("eva"));
        const char *deals[] = {"A1", "A2", "A3"};
        for (int i = 0; i < 3; ++i) {
            QVERIFY(w.seek(QLatin1String(deals[i])));
            w.deals().edit();
            w.deals().setValue(QStringLiteral("TOTAL"), total[i]);
            w.deals().setValue(QStringLiteral("ROZDIL5"), rozdil5[i]);
            w.deals().post();
        }
        w.totals->PrepocitejSoucty();
        // Run after the refresh, so ROZDIL5 is rounded from the same listed values that CISLO4
        // sums.
        w.totals->Rozdil5Tot();
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(values::formatFloat(w.totals->value(*catalogue::dealField(it.key()))), it->toString());
    }

    void supportFlag_data()
    {
        // received and expected may be empty; flag is the text ZapisRozdilPodpor returns.
        QTest::addColumn<QVariant>("received");
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QString>("flag");
        // 9999.4 rounds to 9999, which is below 10000, so the flag is "1".
        QTest::newRow("9 999.4") << QVariant(9999.4) << QVariant(10000.0) << "1";
        // 9999.5 rounds half to even to 10000, which equals the expected amount, so the flag is
        // "0".
        QTest::newRow("9 999.5, half to even") << QVariant(9999.5) << QVariant(10000.0) << "0";
        // A binary computation's 9 999,5 a step below the half: still shown and rounded as 9 999,5.
        QTest::newRow("9 999.5 with binary noise") << QVariant(std::nextafter(9999.5, 0.0)) << QVariant(10000.0) << "0";
        QTest::newRow("9 999.6") << QVariant(9999.6) << QVariant(10000.0) << "0";
        // 10000.5 rounds half to even to 10000, which is below 10001, so the flag is "1".
        QTest::newRow("10 000.5 against 10 001, half to even") << QVariant(10000.5) << QVariant(10001.0) << "1";
        // An empty or zero received amount, one above the expected amount, or an empty expected
        // amount all give "0".
        QTest::newRow("empty") << QVariant() << QVariant(10000.0) << "0";
        QTest::newRow("0") << QVariant(0.0) << QVariant(10000.0) << "0";
        QTest::newRow("above") << QVariant(12000.0) << QVariant(10000.0) << "0";
        QTest::newRow("expected empty") << QVariant(5.0) << QVariant() << "0";
    }
    void supportFlag()
    {
        QFETCH(QVariant, received);
        QFETCH(QVariant, expected);
        QFETCH(QString, flag);
        // An invalid QVariant becomes an empty optional, so the empty rows reach the function with
        // no value.
        auto opt = [](const QVariant &v) { return v.isValid() ? std::optional<double>(v.toDouble()) : std::nullopt; };
        QCOMPARE(ZapisRozdilPodpor(opt(received), opt(expected)), flag);
    }

    void saveStampsEvenWithoutChange()
    {
        World w(QStringLiteral("eva"));
        // A3 starts without a save stamp, so a stamp seen after the post comes from this save.
        QVERIFY(w.seek(QStringLiteral("A3")));
        QVERIFY(w.deals().isNull(QStringLiteral("POMOC1")));
        w.deals().edit();
        // The same pair as the first supportFlag row, so CISLO9 must become "1".
        w.deals().setValue(QStringLiteral("PODPORADOS"), 9999.4);
        w.deals().setValue(QStringLiteral("PODORA"), 10000.0);
        w.deals().post();
        // Posting stamps the logged-in user's name in POMOC1 and the clock's day in DATUM1.
        QCOMPARE(w.deals().text(QStringLiteral("POMOC1")), QStringLiteral("Eva Adminová"));
        QCOMPARE(w.deals().text(QStringLiteral("DATUM1")), QStringLiteral("13.12.2026"));
        QCOMPARE(w.deals().text(QStringLiteral("CISLO9")), QStringLiteral("1"));
        QVERIFY(w.seek(QStringLiteral("A1")));
        w.deals().edit();
        // A post with no edited value still stamps the record.
        w.deals().post();
        QCOMPARE(w.deals().text(QStringLiteral("POMOC1")), QStringLiteral("Eva Adminová"));
        // Both posts are still pending in the dataset: one change per deal.
        QCOMPARE(w.deals().changeCount(), 2);
    }

    void deleteArchivesAndRemovesTheChosenDeal()
    {
        World w(QStringLiteral("eva"));
        w.filter->showSkodaBranch();
        // The SHARED rows are in branch VWU, so the branch S list does not show them.
        QVERIFY(w.seek(QStringLiteral("SHARED"), QStringLiteral("Druhý")) == false);   // not in the Škoda list
        w.filter->showAllBranches();
        // The customer picks the second twin among the rows sharing the invoice number.
        QVERIFY(w.seek(QStringLiteral("SHARED"), QStringLiteral("Druhý")));
        w.deals().deleteRecord();
        // The deal chosen went, its twin with the same invoice number stayed.
        QCOMPARE(w.db->scalar(QStringLiteral("select count(*) from qor2026 where CISFAKADP = 'SHARED'")).toInt(), 1);
        QCOMPARE(w.db->scalar(QStringLiteral("select ODBERATEL from qor2026 where CISFAKADP = 'SHARED'")).toString(), QStringLiteral("První"));
        QCOMPARE(w.db->scalar(QStringLiteral("select ODBERATEL from del")).toString(), QStringLiteral("Druhý"));
        QCOMPARE(w.filter->caption(), filtertexts::kCaptionAll);
        // After the deletion the list is back to every deal: six fixture deals minus one.
        QCOMPARE(w.deals().recordCount(), 5);

        QVERIFY(w.seek(QStringLiteral("A2")));
        w.deals().deleteRecord();
        // A separate connection reads the archive exactly as it was stored on the server.
        auto c = w.db->connect(QStringLiteral("check"));
        QSqlQuery q(c->db());
        QVERIFY(q.exec(QStringLiteral("select PROVZPRO1, ZPRPROV1, ZAMEK, ZAMEK1, PODORA, DATUM, PROVZPRO from del where CISFAKADP = 'A2'")));
        QVERIFY(q.next());
        // A2 had PROVZPRO1 and ZPRPROV1 set, yet the archive row holds them empty. The other
        // columns are copied.
        QVERIFY(q.value(0).isNull());
        QVERIFY(q.value(1).isNull());
        QCOMPARE(q.value(2).toInt(), 1);
        QCOMPARE(q.value(3).toString(), kLockedText);
        QCOMPARE(q.value(4).toDouble(), 5000.0);
        // DATUM read back as the text SQLite stores for the timestamp.
        QCOMPARE(q.value(5).toString(), QStringLiteral("2026-03-03 00:00:00"));
        QCOMPARE(q.value(6).toInt(), 0);   // empty boolean becomes false
    }

    void salesmanCannotDeleteALockedDeal()
    {
        World w(QStringLiteral("jan"));
        std::optional<bool> allowed;
        // Records the last value the lifecycle reports, which it does when the current record
        // moves.
        w.life->deleteAllowed = [&](bool a) { allowed = a; };
        // Filtering is switched off so that A4, an administrator's deal, can be reached by the
        // salesman's seek.
        w.deals().setFiltered(false);
        QVERIFY(w.seek(QStringLiteral("A4")));
        // A4 is locked, so the salesman may not delete it. A3 is not locked, so he may.
        QCOMPARE(allowed, std::optional<bool>(false));
        QVERIFY(w.seek(QStringLiteral("A3")));
        QCOMPARE(allowed, std::optional<bool>(true));
    }

    void administratorDeletesALockedDeal()
    {
        World w(QStringLiteral("eva"));
        std::optional<bool> allowed;
        w.life->deleteAllowed = [&](bool a) { allowed = a; };
        QVERIFY(w.seek(QStringLiteral("A4")));
        // A4 is locked, but an administrator is still allowed to delete it.
        QVERIFY(w.deals().asBool(QStringLiteral("ZAMEK")));
        QCOMPARE(allowed, std::optional<bool>(true));
        w.deals().deleteRecord();
        QCOMPARE(w.db->scalar(QStringLiteral("select count(*) from qor2026 where CISFAKADP = 'A4'")).toInt(), 0);
        // The locked deal goes to the archive with its lock text.
        QCOMPARE(w.db->scalar(QStringLiteral("select ZAMEK1 from del where CISFAKADP = 'A4'")).toString(), kLockedText);
    }

    // The window that owns the lifecycle closes before the session: the deal
    // list's later events call none of its handlers (no status, no save stamp,
    // no archive copy, no question) and do not crash.
    void lifecycleEndedBeforeTheSession()
    {
        World w(QStringLiteral("eva"));
        int statusShown = 0;
        // Counts status updates, to show that moving records reaches the lifecycle before it is
        // reset.
        w.life->statusChanged = [&] { ++statusShown; };
        QVERIFY(w.seek(QStringLiteral("A1")));
        QVERIFY(statusShown > 0);
        // The archive count and the number of messages shown before the reset, to compare against
        // afterwards.
        const int archived = w.session->ds(Session::Del).recordCount();
        const qsizetype told = w.messages.shown.size();

        // Destroys the lifecycle while the session and its datasets stay alive.
        w.life.reset();
        statusShown = 0;
        QVERIFY(w.seek(QStringLiteral("A1")));
        w.deals().edit();
        w.deals().setText(QStringLiteral("ODBERATEL"), QStringLiteral("Nový"));
        w.deals().post();
        // No save stamp, so the post reached no lifecycle handler.
        QVERIFY(w.deals().isNull(QStringLiteral("POMOC1")));
        QVERIFY(w.seek(QStringLiteral("A4")));
        w.deals().deleteRecord();
        w.deals().refresh();
        QCOMPARE(statusShown, 0);
        // The deletion added nothing to the archive, either locally or on the server.
        QCOMPARE(w.session->ds(Session::Del).recordCount(), archived);
        QCOMPARE(w.db->scalar(QStringLiteral("select count(*) from del where CISFAKADP = 'A4'")).toInt(), 0);
        QCOMPARE(w.messages.shown.size(), told);
    }

    // A deletion the dataset refuses puts back the list as it was, whatever choice
    // made it, with its totals; the caption names it again.
    void failedDeleteRestoresTheList_data()
    {
        QTest::addColumn<bool>("dates");
        QTest::addColumn<QString>("expression");
        QTest::newRow("Škoda of a seller") << false << "PROVOZ = 'S' and PRODEJCE = 'Eva Adminová'";
        QTest::newRow("Škoda in a date range") << true << "PROVOZ = 'S' and DATUM > '1.3.2026' and DATUM < '1.4.2026'";
    }
    void failedDeleteRestoresTheList()
    {
        QFETCH(bool, dates);
        QFETCH(QString, expression);
        World w(QStringLiteral("eva"));
        // The seller filter adds the PRODEJCE term, unless the date option replaces it with the
        // dialog's range, as the two rows show.
        w.filter->state.seller = QStringLiteral("Eva Adminová");
        w.filter->state.boxDat = dates;
        w.nextFrom = QStringLiteral("1.3.2026");
        w.nextTo = QStringLiteral("1.4.2026");
        w.filter->showSkodaBranch();
        QCOMPARE(w.filter->expression(), expression);
        // A4 is in branch S, belongs to the administrator and falls on day 5, so both rows list
        // it.
        QVERIFY(w.seek(QStringLiteral("A4")));
        const double listedSupport = w.totals->value(deal::CISLO1);
        w.life->Table1BeforeDelete();   // narrows the list to the invoice number
        QCOMPARE(w.listed(), QStringList{"A4"});
        // Recalculated over the narrowed list, so the totals check below shows they were
        // recomputed for the restored list.
        w.totals->PrepocitejSoucty();
        // Answers No to the question the delete error asks.
        w.messages.answers = {Answer::No};
        // The error handler aborts and shows kDeleteError. It then restores the expression,
        // caption and totals of the list the user had chosen.
        const ErrorAction a = w.deals().onDeleteError(DatasetError(QStringLiteral("x")));
        QCOMPARE(a, ErrorAction::Abort);
        QCOMPARE(w.messages.shown.last().text, lifecycletexts::kDeleteError);
        QCOMPARE(w.filter->expression(), expression);
        QCOMPARE(w.filter->caption(), QStringLiteral(" Filtry -  Aktivní filtr: Provoz Škoda"));
        QCOMPARE(w.totals->value(deal::CISLO1), listedSupport);
    }

    void conflictAsksTheReconcileQuestion_data()
    {
        QTest::addColumn<int>("dialect");
        QTest::newRow("sqlite") << int(Dialect::SQLite);
        QTest::newRow("postgresql") << int(Dialect::PostgreSQL);
    }
    void conflictAsksTheReconcileQuestion()
    {
        QFETCH(int, dialect);
        if (Dialect(dialect) == Dialect::PostgreSQL && !TestDb::postgresAvailable())
            QSKIP("no PostgreSQL cluster for this run");
        World w(QStringLiteral("eva"), Dialect(dialect));
        // A second connection plays another user. It changes A1 and writes the change before ours
        // is applied.
        auto other = w.db->connect(QStringLiteral("other"));
        ClientDataset theirs(catalogue::dealTable(2026));
        theirs.open(*other, QStringLiteral("select * from qor2026"));
        for (theirs.first(); theirs.text(QStringLiteral("CISFAKADP")) != QLatin1String("A1"); theirs.next()) {}
        theirs.edit();
        theirs.setValue(QStringLiteral("SLEVA"), 1000.0);
        theirs.post();
        QVERIFY(theirs.applyUpdates(0).ok());

        // Our stale copy of A1 now gets a different SLEVA.
        QVERIFY(w.seek(QStringLiteral("A1")));
        w.deals().edit();
        w.deals().setValue(QStringLiteral("SLEVA"), 2000.0);
        w.deals().post();
        // Answers Yes to the reconcile question.
        w.messages.answers = {Answer::Yes};
        // One row is refused. The change stays pending, and the server keeps the other user's
        // 1000.
        const ApplyResult r = w.life->writeBack();
        QCOMPARE(r.refused, 1);
        QCOMPARE(w.messages.shown.last().text, lifecycletexts::kReconcile);
        QCOMPARE(w.deals().changeCount(), 1);
        QCOMPARE(w.db->scalar(QStringLiteral("select SLEVA from qor2026 where CISFAKADP = 'A1'")).toDouble(), 1000.0);
    }

    // A locked database, a read-only one and a missing right are not a conflict
    // between users: each is told as what it is, once per write-back, and nothing is lost.
    void failuresAreToldApart_data()
    {
        QTest::addColumn<int>("dialect");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("serverSays");   // part of the server's text shown; empty: the busy question
        QTest::newRow("sqlite locked") << int(Dialect::SQLite) << QStringLiteral("busy") << QString();
        QTest::newRow("sqlite read-only") << int(Dialect::SQLite) << QStringLiteral("readonly") << QStringLiteral("readonly");
        QTest::newRow("postgresql row locked") << int(Dialect::PostgreSQL) << QStringLiteral("busy") << QString();
        QTest::newRow("postgresql read-only") << int(Dialect::PostgreSQL) << QStringLiteral("readonly") << QStringLiteral("read-only");
        QTest::newRow("postgresql no right") << int(Dialect::PostgreSQL) << QStringLiteral("permission")
                                             << QStringLiteral("permission denied");
    }
    void failuresAreToldApart()
    {
        QFETCH(int, dialect);
        QFETCH(QString, fault);
        QFETCH(QString, serverSays);
        if (Dialect(dialect) == Dialect::PostgreSQL && !TestDb::postgresAvailable())
            QSKIP("no PostgreSQL cluster for this run");
        if (fault == QLatin1String("permission") && TestDb::rolesMode(Dialect(dialect)))
            QSKIP("a role without rights is made by the owner's connection, not a user's role");
        World w(QStringLiteral("eva"), Dialect(dialect));
        // Two pending changes. The failure must still be reported only once.
        for (const char *adp : {"A1", "A3"}) {
            QVERIFY(w.seek(QLatin1String(adp)));
            w.deals().edit();
            w.deals().setValue(QStringLiteral("SLEVA"), 4321.0);
            w.deals().post();
        }
        // The session's own connection, so each fault applies to the writes the lifecycle makes.
        QSqlDatabase mine = w.session->connection().db();
        // Logs a failed statement and reports whether it ran without error.
        auto exec = [](QSqlDatabase db, const QString &sql) {
            QSqlQuery q(db);
            if (!q.exec(sql))
                qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
            return q.lastError().type() == QSqlError::NoError;
        };
        const bool sqlite = Dialect(dialect) == Dialect::SQLite;
        auto holder = w.db->connect(QStringLiteral("holder"));
        const QString role = QStringLiteral("r_") + w.db->config.database;
        QString undo;
        // SQLite: BEGIN IMMEDIATE on another connection holds the write lock. PostgreSQL: the
        // other connection locks A1 with FOR UPDATE, and lock_timeout makes our write fail after
        // 100 ms rather than wait.
        if (fault == QLatin1String("busy")) {
            if (sqlite) {
                QVERIFY(exec(holder->db(), QStringLiteral("BEGIN IMMEDIATE")));
            } else {
                QVERIFY(holder->db().transaction());
                QVERIFY(exec(holder->db(), QStringLiteral("select * from qor2026 where CISFAKADP = 'A1' for update")));
                QVERIFY(exec(mine, QStringLiteral("SET lock_timeout = 100")));
            }
        } else if (fault == QLatin1String("readonly")) {
            // Switches our connection to read-only. undo holds the statement that reverses it.
            QVERIFY(exec(mine, sqlite ? QStringLiteral("PRAGMA query_only = ON")
                                      : QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY")));
            undo = sqlite ? QStringLiteral("PRAGMA query_only = OFF") : QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE");
        } else {
            // Switches our connection to a new role that has been granted nothing, so the write is
            // refused for lack of rights.
            QVERIFY(exec(mine, QStringLiteral("CREATE ROLE ") + role));
            QVERIFY(exec(mine, QStringLiteral("SET ROLE ") + role));
            undo = QStringLiteral("RESET ROLE");
        }

        w.messages.answers = {Answer::No};
        const ApplyResult r = w.life->writeBack();
        // The write-back stops, both changes stay pending, and exactly one message is shown.
        QVERIFY(r.stopped);
        QCOMPARE(w.deals().changeCount(), 2);
        QCOMPARE(w.messages.shown.size(), 1);
        const auto &told = w.messages.shown.first();
        // A busy database is asked about as a question. The other faults are reported without a
        // question, as kReadOnly's text before its %1 followed by the server's text.
        if (serverSays.isEmpty()) {
            QCOMPARE(told.text, lifecycletexts::kBusy);
            QVERIFY(told.question);
        } else {
            QVERIFY2(told.text.startsWith(lifecycletexts::kReadOnly.section(QStringLiteral("%1"), 0, 0)), qPrintable(told.text));
            QVERIFY2(told.text.contains(serverSays, Qt::CaseInsensitive), qPrintable(told.text));
            QVERIFY(!told.question);
        }

        // The fault gone, the kept changes are written.
        if (fault == QLatin1String("busy")) {
            QVERIFY(sqlite ? exec(holder->db(), QStringLiteral("ROLLBACK")) : holder->db().rollback());
        } else {
            QVERIFY(exec(mine, undo));
        }
        if (fault == QLatin1String("permission"))
            QVERIFY(exec(mine, QStringLiteral("DROP ROLE ") + role));
        // The same pending changes are then written, and both rows hold the new SLEVA on the
        // server.
        QVERIFY2(w.life->writeBack().ok(), qPrintable(w.messages.shown.last().text));
        QCOMPARE(w.db->scalar(QStringLiteral("select count(*) from qor2026 where SLEVA = 4321")).toInt(), 2);
    }
};

// Runs the test object with a core application, without a GUI.
QTEST_GUILESS_MAIN(TestDealLife)
#include "tst_deallife.moc"
