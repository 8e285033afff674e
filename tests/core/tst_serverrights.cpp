// The rights the PostgreSQL server keeps: each program user's database role sees and
// changes only what his rights let him, whatever client asks; the program logs a
// mapped role in as its own user only and reads a policy's refusal as a refused row.

#include "app/session.h"
#include "deals/dealfilter.h"
#include "deals/lifecycle.h"
#include "demo.h"
#include "planner/planner.h"
#include "planner/reminders.h"
#include "platform/scripted.h"
#include "reports/dealexport.h"
#include "reports/dealreports.h"
#include "reports/graphstats.h"
#include "security.h"
#include "totals/totals.h"
#include "testdb.h"
#include "toolrun.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace qor;
using qor::test::TestDb;

namespace {

// The one password every user made by Rights gets, and the one the login tests type, so any login
// that fails does so for its name or role and not for the password.
const QString kPass = QStringLiteral("x");

// Builds one row of the year table. CISFAKADP is the key the tests list and compare, PROVOZ the
// branch that the manager's branch queries match, and PRODEJCE the seller name that picks out a
// salesman's own deals in the expected results. Every deal has the same date.
QVariantMap deal(const char *adp, const char *provoz, const QString &seller)
{
    return {{"CISFAKADP", QLatin1String(adp)}, {"PROVOZ", QLatin1String(provoz)}, {"PRODEJCE", seller},
            {"DATUM", QDateTime(QDate(2026, 3, 2), QTime(0, 0))}};
}

// PGUSER while a connection opens: a client reaches the server as a role by libpq's own means.
class AsRole {
public:
    // The earlier value is kept even when PGUSER is unset, in which case it is an empty array.
    // libpq reads PGUSER only when a connection is made, so an AsRole must live until the
    // connection is open; after that, restoring the variable leaves the open connection's role as
    // it is.
    explicit AsRole(const QString &role) : before_(qgetenv("PGUSER")) { qputenv("PGUSER", role.toUtf8()); }
    ~AsRole() { qputenv("PGUSER", before_); }

private:
    QByteArray before_;
};

// A database with the five kinds of user, each login mapped to a role of its own.
struct Rights {
    // Owns the temporary PostgreSQL database together with the directory that holds server.dat and
    // qor.ini, which every Client session starts from.
    std::unique_ptr<TestDb> db;

    Rights()
    {
        // The rows below go in over the owner's connection before installSecurity runs, so no
        // policy filters or refuses them. QVERIFY2 returns from the constructor when it fails,
        // which leaves the later steps undone in a test that has already failed.
        db = TestDb::create(Dialect::PostgreSQL, QStringLiteral("rights"));
        // Sets up five kinds of user. EVA has ADM only, KUC has ADM and ADM1 with branch queries
        // for VW and VWU, JAN and PETR have USR, and BARA has no flag at all. For example, KUC's
        // queries pick A2 and A5 (VW) and A3 (VWU), which gives the expected "A2,A3,A5".
        db->insert(QStringLiteral("pass"), {
            {{"JMENOAPRIJ", "Eva Adminová"}, {"LOGIN", "EVA"}, {"PASS", kPass}, {"ADM", true}, {"ADM1", false}, {"USR", false}},
            {{"JMENOAPRIJ", "Karel Kučera"}, {"LOGIN", "KUC"}, {"PASS", kPass}, {"ADM", true}, {"ADM1", true}, {"USR", false},
             {"VW", true}, {"VWU", true}, {"queryS", ""}, {"queryVW", " provoz = 'VW'"}, {"queryVWU", " provoz = 'VWU'"}, {"queryO", ""}},
            {{"JMENOAPRIJ", "Jan Novák"}, {"LOGIN", "JAN"}, {"PASS", kPass}, {"ADM", false}, {"ADM1", false}, {"USR", true}},
            {{"JMENOAPRIJ", "Petr Svoboda"}, {"LOGIN", "PETR"}, {"PASS", kPass}, {"ADM", false}, {"ADM1", false}, {"USR", true}},
            {{"JMENOAPRIJ", "Bára Bezrolí"}, {"LOGIN", "BARA"}, {"PASS", kPass}, {"ADM", false}, {"ADM1", false}, {"USR", false}},
        });
        // Of the six deals, JAN sells A1 and A3 (count 2), BARA sells A5, and EVA sees all six.
        db->insert(QStringLiteral("qor2026"), {
            deal("A1", "S", "Jan Novák"), deal("A2", "VW", "Petr Svoboda"), deal("A3", "VWU", "Jan Novák"),
            deal("A4", "O", "Petr Svoboda"), deal("A5", "VW", "Bára Bezrolí"), deal("A6", "S", "Eva Adminová"),
        });
        // In the archive, D1 is JAN's and D2 lies in KUC's VW branch, so each of them reads
        // exactly one archived row.
        db->insert(QStringLiteral("del"), {deal("D1", "S", "Jan Novák"), deal("D2", "VW", "Petr Svoboda")});
        // A single settings row, so `count(*) from nastaveni` gives 1 to any role that can read
        // it.
        db->insert(QStringLiteral("nastaveni"), {{{"S", 3000.0}, {"O", 2000.0}, {"VW", 3500.0}, {"VWU", 4000.0}}});
        // A change of every deal and of a planner record in the history.
        QSqlQuery h(db->conn->db());
        // The union adds one history row per deal (6) plus one planner row, 7 in all. Worked out
        // per role: JAN reads his 2 deals plus the planner row, 3; KUC reads 3 + 1 = 4; BARA reads
        // 1 + 1 = 2; EVA reads all 7.
        QVERIFY2(h.exec(QStringLiteral("insert into historie (tabulka, klic, pole, druh, login) "
                                       "select 'qor2026', id, 'POZNAMKY1', 'U', 'EVA' from qor2026 "
                                       "union all select 'eoffice', 1, 'ZAKAZNIK', 'U', 'EVA'")),
                 qPrintable(h.lastError().text()));
        QString error;
        QVERIFY2(qordb::installSecurity(db->conn->db(), true, &error), qPrintable(error));
        // Maps each login to the role that role() names for it, and only after the security is
        // installed; every connectAs and Client later logs in as one of these roles.
        for (const char *login : {"EVA", "KUC", "JAN", "PETR", "BARA"})
            QVERIFY2(qordb::grantRole(db->conn->db(), QLatin1String(login), role(QLatin1String(login)), std::nullopt, &error),
                     qPrintable(error));
        // Writes the host and database into server.dat in the directory the sessions start from.
        // The section is named [MSSQL] even though the driver line says PostgreSQL.
        QFile dat(QDir(db->dir.path()).filePath(QStringLiteral("server.dat")));
        QVERIFY(dat.open(QIODevice::WriteOnly));
        dat.write(QStringLiteral("[MSSQL]\nQOR_hostname_Text=%1\nQOR_DataBase_Text=%2\nQOR_Driver_Text=PostgreSQL\n")
                      .arg(db->config.host, db->config.database).toUtf8());
        dat.close();
        // The QFile destructor closes and flushes qor.ini when the constructor ends.
        QFile ini(QDir(db->dir.path()).filePath(QStringLiteral("qor.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[QOR]\nEditNastav_ex_Text=SELECT * from qor2026\n");
    }
    // Roles are the cluster's: each database names its own.
    QString role(const QString &login) const { return db->config.database + QLatin1Char('_') + login.toLower(); }
    // AsRole is in force only while db->connect runs. The connection name "as_" plus the login
    // keeps connections for different logins apart, so JAN's and EVA's can be open together.
    std::unique_ptr<Connection> connectAs(const QString &login) const
    {
        AsRole as(role(login));
        return db->connect(QStringLiteral("as_") + login);
    }
};

// What a statement gave, as psql would say it: the first value, the rows changed, or the error's SQLSTATE.
QString outcome(Connection &c, const QString &sql)
{
    // nativeErrorCode carries the SQLSTATE, so a refused privilege or a row-level-security check
    // on a new row reads as "error 42501". A row that a policy merely hides is not an error: an
    // update or delete on it reads as "rows 0".
    QSqlQuery q(c.db());
    if (!q.exec(sql))
        return QStringLiteral("error ") + q.lastError().nativeErrorCode();
    // Only the first column of the first row is reported. An aggregate always returns a row, so
    // string_agg over no visible rows gives a NULL, which turns into an empty string rather than
    // "no row".
    if (q.isSelect())
        return q.next() ? q.value(0).toString() : QStringLiteral("no row");
    return QStringLiteral("rows %1").arg(q.numRowsAffected());
}

// A session of the program started as the login's role.
struct Client {
    // Scripted, so the tests can read back every message the session showed and whether each one
    // was a question.
    ScriptedMessages messages;
    ScriptedClock clock;
    std::unique_ptr<Session> session;
    Client(const Rights &r, const QString &login)
    {
        // The clock is fixed before the session is built. PGUSER names the role only while the
        // session is constructed and started; login is left to each test.
        clock.current = QDateTime(QDate(2026, 12, 13), QTime(10, 30));
        AsRole as(r.role(login));
        session = std::make_unique<Session>(messages, clock, QStringLiteral("client_") + login);
        QVERIFY(session->start(r.db->dir.path()) == Session::Start::Ok);
    }
};

// The keys are sorted, so the comparison does not depend on the order in which the dataset holds
// its records.
QStringList listed(ClientDataset &deals)
{
    QStringList out;
    const int f = deals.field(deal::CISFAKADP);
    for (int p = 0; p < deals.recordCount(); ++p)
        out << deals.textAt(p, f);
    out.sort();
    return out;
}

// The workbook as the reader of the export tests reads it back.
QString workbookText(const QString &file)
{
    // Runs the Python reader named by the build macros, with a 60-second limit. A failure becomes
    // a marker line carrying stderr rather than a test failure, so a mismatch between two runs
    // shows up as a differing line.
    QProcess p;
    p.start(QStringLiteral(QOR_PYTHON), {QStringLiteral(QOR_XLSX_READER), file});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<unreadable: %1>").arg(QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Turns each record into one line of every field's text joined by '|'. An empty dataset gives an
// empty list, which adds no lines to the output.
QStringList rowsOf(ClientDataset &set)
{
    QStringList out;
    for (int p = 0; p < set.recordCount(); ++p) {
        QStringList cells;
        for (int f = 0; f < set.fieldCount(); ++f)
            cells << set.textAt(p, f);
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Everything the program shows a user, through the core the windows use: the lists, the
// deal list and its totals under every choice of his filter panel, a report's text, the
// export read back, the statistics rows, the planner's records and today's reminders,
// and every message. The connection is the one PGUSER names.
// A user without a role keeps both panels of the window design, and the program reads
// him the whole year: there "Zobrazit vše" and the statistics show every seller's deals,
// which his role on the server does not read (his own deals only). His administrator's
// panel and statistics are left out here; everything else must agree.
QStringList whatTheUserSees(const QString &dir, const QString &login, const QString &password, const QString &pgUser,
                            const QDateTime &now)
{
    // Lives for the whole function, so every connection the session opens here uses pgUser.
    AsRole as(pgUser);
    ScriptedMessages messages;
    ScriptedClock clock;
    ScriptedShell shell;
    clock.current = now;
    QStringList out;
    Session s(messages, clock, QStringLiteral("sees"));
    // A failed start or login yields a single line; the caller's check for more than 20 lines then
    // catches it.
    if (s.start(dir) != Session::Start::Ok || s.login(login, password) != Session::Login::Success)
        return {QStringLiteral("<no login>")};
    ClientDataset &deals = s.deals();
    // The login's list, as the window sets it.
    const RightsLayout layout = rightsLayout(s.isAdm(), s.isAdm1(), s.isUsr(), s.userName());
    // The session's own-deals filter is always set, but it only takes effect when the layout asks
    // for OwnDeals. Managers are then further narrowed to their branches.
    deals.setFilter(s.ownDealsFilter());
    deals.setFiltered(layout.filter == RightsLayout::Filter::OwnDeals);
    if (s.isAdm1())
        s.restrictToBranches();
    DealFilter filter(deals, messages);
    Totals totals(deals, s.ds(Session::Total));
    // Each filter choice recomputes the totals through this hook, so the totals rows recorded
    // after a choice belong to that choice.
    filter.refreshTotals = [&] { totals.PrepocitejSoucty(); };
    // A fixed date range, in the day.month.year form the filter takes, so both runs list the same
    // period.
    filter.state.from = QStringLiteral("1.3.2026");
    filter.state.to = QStringLiteral("1.10.2026");
    if (!layout.sellerList.isEmpty())
        filter.state.seller = layout.sellerList;
    totals.PrepocitejSoucty();
    // The seller names drive the per-seller choices and the statistics further down, so both runs
    // must read the same names in the same order.
    const QStringList sellers = s.listEntries(Session::Pass, pass::JMENOAPRIJ);
    out << s.caption() << sellers.join(QLatin1Char(';'))
        << s.listEntries(Session::Rady, rady::MODELRADA).join(QLatin1Char(';'))
        << s.listEntries(Session::Odber, odber::ODBERATEL).join(QLatin1Char(';'));
    // Records the choice with the filter's expression, the deal keys in dataset order (left
    // unsorted, so the order must agree too), and the totals rows.
    auto list = [&](const QString &choice) {
        out << choice + QStringLiteral(": ") + filter.expression();
        const int adp = deals.field(deal::CISFAKADP);
        QStringList shown;
        for (int p = 0; p < deals.recordCount(); ++p)
            shown << deals.textAt(p, adp);
        out << shown.join(QLatin1Char(',')) << rowsOf(s.ds(Session::Total));
    };
    list(QStringLiteral("login"));
    using Choice = std::pair<const char *, void (DealFilter::*)()>;
    // Each entry pairs a label with a DealFilter member; `(filter.*choose)()` applies it. The
    // choices run in turn on the same filter, so any state a choice leaves carries over into the
    // next.
    const Choice adminChoices[] = {
        {"all", &DealFilter::showAllBranches}, {"S", &DealFilter::showSkodaBranch}, {"VW", &DealFilter::showVwBranch},
        {"VWU", &DealFilter::showVwCommercialBranch}, {"O", &DealFilter::showUsedCarBranch},
        {"locked", &DealFilter::showLockedDeals}, {"received", &DealFilter::showReceivedSupport},
        {"pending", &DealFilter::showPendingSupport}, {"partly", &DealFilter::showPartlyReceivedSupport},
        {"received new unlocked", &DealFilter::showReceivedSupportNewUnlocked}};
    const Choice ownChoices[] = {{"own", &DealFilter::showAllOwn}, {"own S", &DealFilter::showOwnSkoda},
                                 {"own VW", &DealFilter::showOwnVw}, {"own VWU", &DealFilter::showOwnVwCommercial}};
    const bool roleless = !s.isAdm() && !s.isAdm1() && !s.isUsr();
    if (layout.adminFilter && !roleless) {
        for (const auto &[name, choose] : adminChoices) {
            (filter.*choose)();
            list(QLatin1String(name));
        }
        // Dates are switched on for one Škoda listing only and then switched off again, so the
        // seller choices that follow run undated.
        filter.state.boxDat = true;
        filter.showSkodaBranch();
        list(QStringLiteral("S dated"));
        filter.state.boxDat = false;
        // After this loop the last seller stays in filter.state.seller for the own choices, the
        // report and the export that follow.
        for (const QString &seller : sellers) {
            filter.state.seller = seller;
            filter.sellerPicked();
            list(QStringLiteral("seller ") + seller);
        }
    }
    // Runs after the administrator's choices, so a user shown both panels lists his own choices on
    // top of the state those left behind.
    if (layout.userFilter)
        for (const auto &[name, choose] : ownChoices) {
            (filter.*choose)();
            list(QLatin1String(name));
        }
    // A report and the export of the list as the last choice left it.
    ScriptedPreview preview;
    report::DealReports reports(s, filter, totals, messages, clock, preview);
    // The report totals are prepared before the report itself; both follow the filter as the last
    // choice left it.
    reports.prepareTotals(report::DealReport::Predpoklad);
    QString error;
    const std::unique_ptr<report::PreparedReport> pages = reports.prepare(report::DealReport::Predpoklad, &error);
    // The error is appended even when it is empty, so both runs keep the same number of lines.
    out << error;
    for (int p = 0; pages && p < pages->pageCount(); ++p)
        out << pages->pageText(p);
    // Both runs write the same path, so the second export overwrites the first before it is read
    // back.
    const QString file = QDir(dir).filePath(QStringLiteral("export.xlsx"));
    report::DealExport exporter(s, filter.state, messages, shell);
    // The Vyp_f_u columns are used only for a user print without an administrator print; any other
    // layout exports Vyp_f_pr. The line is the workbook's text, or the error when writing fails.
    out << (exporter.write(layout.userPrint && !layout.adminPrint ? ColumnSet::Vyp_f_u : ColumnSet::Vyp_f_pr, file, &error)
                ? workbookText(file)
                : error);
    // The statistics rows of every seller, as the graph panel's "..." adds them.
    if (layout.adminPrint && !roleless) {
        // For each seller the filter is reapplied and the totals recomputed before that seller's
        // row is added, so the graph dataset ends up with one addition per seller, in the order of
        // the seller list.
        report::GraphStats stats(s, filter, messages, clock);
        stats.kindChosen(report::GraphStats::Kind::Seller);
        for (const QString &seller : sellers) {
            filter.state.seller = seller;
            filter.applyAll(true);
            totals.PrepocitejSoucty();
            stats.PridejDataDoGrafu();
        }
        out << rowsOf(s.ds(Session::Graf));
    }
    // The planner's records and the reminders due at the fixed clock are recorded, and the
    // messages come last so that every message of the whole session, including those from the
    // report and the export, is compared.
    Planner planner(s, messages, nullptr);
    out << rowsOf(planner.records());
    Reminders reminders(planner, messages, clock);
    reminders.checkOnDemand();
    out << rowsOf(reminders.list()) << messages.texts();
    return out;
}

} // namespace

// Every test needs a PostgreSQL cluster. Most of them build a fresh Rights, so changes made in one
// test or data row never reach another.
class TestServerRights : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // init runs before each test function, so without a cluster every test is skipped rather
        // than failed.
        if (!TestDb::postgresAvailable())
            QSKIP("no PostgreSQL cluster");
    }

    // Each role asks the server straight, as psql or a spreadsheet would.
    void whatEachRoleGets_data()
    {
        // Each row gives a login, one statement sent over that login's role, and the outcome()
        // string expected from it.
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char *name, const char *login, const char *sql, const char *expected) {
            QTest::newRow(name) << QString::fromLatin1(login) << QString::fromUtf8(sql) << QString::fromUtf8(expected);
        };
        // Reading: deals, the archive and the users.
        row("salesman counts his deals", "JAN", "select count(*) from qor2026", "2");
        row("salesman's deals are his", "JAN", "select string_agg(cisfakadp, ',' order by cisfakadp) from qor2026", "A1,A3");
        row("salesman's archive", "JAN", "select string_agg(cisfakadp, ',') from del", "D1");
        // His row is the only row of pass that JAN can see, so count(PASS) gives 1.
        row("salesman reads one password", "JAN", "select count(PASS) from pass", "1");
        row("salesman reads his own row", "JAN", "select string_agg(login, ',') from pass", "JAN");
        // A manager's branch queries pick deals by PROVOZ, whoever sold them.
        row("manager his branches", "KUC", "select string_agg(cisfakadp, ',' order by cisfakadp) from qor2026", "A2,A3,A5");
        row("manager's archive", "KUC", "select string_agg(cisfakadp, ',') from del", "D2");
        row("manager reads one password", "KUC", "select count(PASS) from pass", "1");
        // A user with no flag still sees the deals he sold, here A5.
        row("no role: own deals", "BARA", "select string_agg(cisfakadp, ',') from qor2026", "A5");
        row("administrator all deals", "EVA", "select count(*) from qor2026", "6");
        row("administrator every user", "EVA", "select count(PASS) from pass", "5");
        row("settings read by all", "JAN", "select count(*) from nastaveni", "1");
        // Writing.
        row("colleague's deal not found", "JAN", "update qor2026 set poznamky1 = 'x' where cisfakadp = 'A2'", "rows 0");
        // Writes to a colleague's deal find no row because the policy hides it, while writes to
        // his own deal succeed. Changing the seller away from himself, or inserting a deal for
        // someone else, fails the check on the new row and raises 42501.
        row("own deal changed", "JAN", "update qor2026 set poznamky1 = 'x' where cisfakadp = 'A1'", "rows 1");
        row("own deal given away", "JAN", "update qor2026 set prodejce = 'Petr Svoboda' where cisfakadp = 'A1'", "error 42501");
        row("deal inserted for another", "JAN", "insert into qor2026 (cisfakadp, prodejce) values ('X', 'Petr Svoboda')", "error 42501");
        row("own deal deleted", "JAN", "delete from qor2026 where cisfakadp = 'A3'", "rows 1");
        row("colleague's deal not deleted", "JAN", "delete from qor2026 where cisfakadp = 'A4'", "rows 0");
        row("own password changed", "JAN", "update pass set pass = 'y'", "rows 1");
        // These column changes raise 42501 even on his own row, whereas a delete from pass by KUC
        // raises nothing and simply finds no row it may remove.
        row("own right given", "JAN", "update pass set adm = true", "error 42501");
        row("own branch given", "KUC", "update pass set querys = ' provoz = ''S'''", "error 42501");
        row("own name changed", "JAN", "update pass set jmenoaprij = 'Petr Svoboda'", "error 42501");
        row("user added", "JAN", "insert into pass (login) values ('NEW')", "error 42501");
        row("user deleted", "KUC", "delete from pass", "rows 0");
        // The new row must still lie in one of his branches, so moving A2 from VW to VWU passes
        // while moving it to S is refused.
        row("manager moves a deal out", "KUC", "update qor2026 set provoz = 'S' where cisfakadp = 'A2'", "error 42501");
        row("manager moves within", "KUC", "update qor2026 set provoz = 'VWU' where cisfakadp = 'A2'", "rows 1");
        row("settings refused", "KUC", "update nastaveni set s = 1", "error 42501");
        row("settings by administrator", "EVA", "update nastaveni set s = 1", "rows 1");
        row("user by administrator", "EVA", "update pass set adm = true where login = 'JAN'", "rows 1");
        // Pick lists and the planner accept inserts from any role, including one without a flag.
        row("pick list by anyone", "JAN", "insert into odber (odberatel) values ('Nový')", "rows 1");
        row("planner by anyone", "BARA", "insert into eoffice (zakaznik) values ('Nový')", "rows 1");
        // The history: a deal's rows to whoever reads the deal, the planner's to all; added
        // under one's own login only, never changed or deleted.
        row("salesman's history", "JAN", "select count(*) from historie", "3");
        row("manager's history", "KUC", "select count(*) from historie", "4");
        row("no role's history", "BARA", "select count(*) from historie", "2");
        row("administrator's history", "EVA", "select count(*) from historie", "7");
        // History may be added only under the caller's own login. Updates and deletes are refused
        // for every role, the administrator included.
        row("history added as himself", "JAN", "insert into historie (tabulka, klic, druh, login) values ('qor2026', 1, 'U', 'JAN')", "rows 1");
        row("history added as another", "JAN", "insert into historie (tabulka, klic, druh, login) values ('qor2026', 1, 'U', 'EVA')", "error 42501");
        row("history changed", "JAN", "update historie set nova = 'x'", "error 42501");
        row("history deleted", "EVA", "delete from historie", "error 42501");
        // The schema is the owner's.
        row("create table", "EVA", "create table extra (a integer)", "error 42501");
        row("alter table", "EVA", "alter table qor2026 add column extra integer", "error 42501");
        row("drop table", "JAN", "drop table pass", "error 42501");
        row("policy off", "EVA", "alter table qor2026 disable row level security", "error 42501");
        // The login-to-role mapping is hidden from the administrator too. qor_scope shows each
        // role only its own row, and its fill function is refused.
        row("mapping read", "EVA", "select count(*) from qor_roles", "error 42501");
        row("rights read: his own", "JAN", "select string_agg(login || ' ' || array_to_string(sees, ','), ',') from qor_scope", "JAN N:Jan Novák");
        row("rights written", "EVA", "update qor_scope set sees = '{*}'", "error 42501");
        row("rights filled", "JAN", "select qor_scope_fill()", "error 42501");
    }
    void whatEachRoleGets()
    {
        // A fresh Rights per data row matters here, because rows such as "own deal deleted" change
        // the data.
        QFETCH(QString, login);
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        Rights r;
        auto c = r.connectAs(login);
        QCOMPARE(outcome(*c, sql), expected);
    }

    // The policies read the user's row at each statement: a right the administrator
    // changes counts on the salesman's open connection at once.
    void rightsChangedCountAtOnce()
    {
        // The same open JAN connection is followed through two changes of his rights. With ADM set
        // and USR cleared he reads all six deals and all five users. Once ADM1 is set with the O
        // branch query, he reads only A4, even though ADM is still set.
        Rights r;
        auto jan = r.connectAs(QStringLiteral("JAN"));
        auto eva = r.connectAs(QStringLiteral("EVA"));
        const QString deals = QStringLiteral("select string_agg(cisfakadp, ',' order by cisfakadp) from qor2026");
        QCOMPARE(outcome(*jan, deals), QStringLiteral("A1,A3"));
        QCOMPARE(outcome(*eva, QStringLiteral("update pass set adm = true, usr = false where login = 'JAN'")),
                 QStringLiteral("rows 1"));
        QCOMPARE(outcome(*jan, deals), QStringLiteral("A1,A2,A3,A4,A5,A6"));
        QCOMPARE(outcome(*jan, QStringLiteral("select count(*) from pass")), QStringLiteral("5"));
        QCOMPARE(outcome(*eva, QStringLiteral("update pass set adm1 = true, queryo = ' provoz = ''O''' where login = 'JAN'")),
                 QStringLiteral("rows 1"));
        QCOMPARE(outcome(*jan, deals), QStringLiteral("A4"));
    }

    // The program's login on a mapped role: that user only, and the unknown-name message otherwise.
    void loginOnlyAsTheMappedUser_data()
    {
        // Typing "jan" succeeds for the JAN role, so the login name is matched without regard to
        // case, but "A" is refused even though it is part of "EVA". The enum is stored as an int
        // in the data column.
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("result");
        QTest::newRow("salesman as himself") << "JAN" << "jan" << int(Session::Login::Success);
        QTest::newRow("salesman as administrator") << "JAN" << "EVA" << int(Session::Login::UnknownName);
        QTest::newRow("administrator as salesman") << "EVA" << "JAN" << int(Session::Login::UnknownName);
        QTest::newRow("administrator as himself") << "EVA" << "EVA" << int(Session::Login::Success);
        QTest::newRow("administrator as part of another") << "EVA" << "A" << int(Session::Login::UnknownName);
    }
    void loginOnlyAsTheMappedUser()
    {
        QFETCH(QString, role);
        QFETCH(QString, typed);
        QFETCH(int, result);
        Rights r;
        Client c(r, role);
        // On refusal, the single message shown must be the unknown-name text, and the session must
        // stay logged out.
        QCOMPARE(int(c.session->login(typed, kPass)), result);
        if (result == int(Session::Login::UnknownName)) {
            QCOMPARE(c.messages.texts(), QStringList{texts::kUnknownName});
            QVERIFY(!c.session->loggedIn());
        }
    }

    // Who reads only his own row of the users still gets every name in the seller lists.
    void sellerListsWhole()
    {
        // The owner session opens under the test process's own PGUSER, which no policy restricts,
        // so it reads all five names.
        Rights r;
        ScriptedMessages messages;
        ScriptedClock clock;
        Session owner(messages, clock, QStringLiteral("owner"));
        QVERIFY(owner.start(r.db->dir.path()) == Session::Start::Ok);
        const QStringList all = owner.listEntries(Session::Pass, pass::JMENOAPRIJ);
        QCOMPARE(all.size(), 5);
        // Each of these roles holds one Pass record, yet its seller list must equal the owner's
        // list, order included.
        for (const char *login : {"BARA", "KUC", "JAN"}) {
            Client c(r, QLatin1String(login));
            QCOMPARE(c.session->ds(Session::Pass).recordCount(), 1);
            QCOMPARE(c.session->listEntries(Session::Pass, pass::JMENOAPRIJ), all);
        }
    }

    // A change a policy refuses reaches the user as the permission message and stays
    // pending; the other changes of the same write-back are written, with their history.
    void policyRefusalKeepsTheChange()
    {
        // KUC's list is narrowed to his branches before any change, so both edited deals are among
        // his records.
        Rights r;
        Client c(r, QStringLiteral("KUC"));
        QVERIFY(c.session->login(QStringLiteral("KUC"), kPass) == Session::Login::Success);
        c.session->restrictToBranches();
        ClientDataset &deals = c.session->deals();
        QCOMPARE(listed(deals), (QStringList{"A2", "A3", "A5"}));
        // Answers through the program's own reconcile prompt, which lets the test check which
        // message the refused row produced.
        auto hook = deals.onReconcileError.connect([&](const ReconcileInfo &info) {
            using namespace lifecycletexts;
            return askReconcile(c.messages, info, {kBusy, kReadOnly, kServerRefused, kReconcile});
        });
        auto change = [&](const char *adp, const FieldId &f, const QString &value) {
            // The walk has no end check, so it needs the key to be among the listed records.
            for (deals.first(); deals.text(deal::CISFAKADP) != QLatin1String(adp); deals.next()) {}
            deals.edit();
            deals.setText(f, value);
            deals.post();
        };
        change("A2", deal::PROVOZ, QStringLiteral("S"));          // out of his branches
        change("A3", deal::POZNAMKY1, QStringLiteral("zapsáno"));
        // One write-back carries both changes. Moving A2 out of his branches is refused, while the
        // note on A3 is written; the refused change stays as the one pending change.
        const ApplyResult res = deals.applyUpdates(ClientDataset::kNoLimit);
        QCOMPARE(res.refused, 1);
        QCOMPARE(res.applied, 1);
        QCOMPARE(deals.changeCount(), 1);
        QCOMPARE(c.messages.shown.size(), 1);
        // Only the first 40 characters of the read-only text are compared, so any detail appended
        // after them does not matter; the message must not be a question.
        QVERIFY2(c.messages.shown[0].text.startsWith(lifecycletexts::kReadOnly.left(40)), qPrintable(c.messages.shown[0].text));
        QVERIFY(!c.messages.shown[0].question);
        QCOMPARE(r.db->scalar(QStringLiteral("select provoz from qor2026 where cisfakadp = 'A2'")).toString(), QStringLiteral("VW"));
        QCOMPARE(r.db->scalar(QStringLiteral("select poznamky1 from qor2026 where cisfakadp = 'A3'")).toString(),
                 QStringLiteral("zapsáno"));
        // Under the policies the written change has its history row, the refused one none.
        QCOMPARE(r.db->scalar(QStringLiteral("select string_agg(pole || '=' || nova, ',') from historie where login = 'KUC'"))
                     .toString(),
                 QStringLiteral("POZNAMKY1=zapsáno"));
    }

    // A deal that left the salesman's sight meanwhile (given to a colleague) is not
    // found: his change is refused as a conflict and stays pending, never reads as written.
    void rowLeftSightIsNoSilentSuccess()
    {
        // JAN loads A1 and A3, and the owner then gives A1 to PETR, so JAN's later update finds no
        // row under the policy.
        Rights r;
        Client c(r, QStringLiteral("JAN"));
        QVERIFY(c.session->login(QStringLiteral("JAN"), kPass) == Session::Login::Success);
        ClientDataset &deals = c.session->deals();
        QCOMPARE(listed(deals), (QStringList{"A1", "A3"}));
        QCOMPARE(outcome(*r.db->conn, QStringLiteral("update qor2026 set prodejce = 'Petr Svoboda' where cisfakadp = 'A1'")),
                 QStringLiteral("rows 1"));
        std::vector<ReconcileReason> reasons;
        auto hook = deals.onReconcileError.connect([&](const ReconcileInfo &info) {
            reasons.push_back(info.reason);
            // Every reconcile reason is recorded and the change kept pending; exactly one Conflict
            // is expected, and nothing may be written to A1.
            return ReconcileAction::KeepPending;
        });
        for (deals.first(); deals.text(deal::CISFAKADP) != QLatin1String("A1"); deals.next()) {}
        deals.edit();
        deals.setText(deal::POZNAMKY1, QStringLiteral("moje"));
        deals.post();
        const ApplyResult res = deals.applyUpdates(ClientDataset::kNoLimit);
        QCOMPARE(res.applied, 0);
        QVERIFY(reasons == std::vector<ReconcileReason>{ReconcileReason::Conflict});
        QCOMPARE(deals.changeCount(), 1);
        QVERIFY(r.db->scalar(QStringLiteral("select poznamky1 from qor2026 where cisfakadp = 'A1'")).isNull());
    }

    // The program under the policies: each kind of user sees through his role exactly
    // what he sees through the owner's connection, which no policy restricts.
    void programUnchangedUnderThePolicies()
    {
        // The demo fill makes 300 deals of 2026 against the fixed date. Every deal whose id is a
        // multiple of 7 is then given to the roleless user, and the security is installed only
        // after all rows are in place.
        const auto db = TestDb::create(Dialect::PostgreSQL, QStringLiteral("same"));
        const QDateTime now(QDate(2026, 12, 13), QTime(10, 30));
        qordb::DemoOptions opt;
        opt.fromYear = opt.toYear = 2026;
        opt.dealsPerYear = 300;
        opt.today = now.date();
        qordb::DemoResult demo;
        QString error;
        QVERIFY2(qordb::fillDemo(db->conn->db(), Dialect::PostgreSQL, opt, &demo, &error), qPrintable(error));
        // A user without a role, with deals of his own.
        db->insert(QStringLiteral("pass"), {{{"JMENOAPRIJ", "Bára Bezrolí"}, {"LOGIN", "bezrole"}, {"PASS", kPass},
                                             {"ADM", false}, {"ADM1", false}, {"USR", false}}});
        QVERIFY(QSqlQuery(db->conn->db()).exec(QStringLiteral("update qor2026 set prodejce = 'Bára Bezrolí' where id % 7 = 0")));
        QVERIFY2(qordb::installSecurity(db->conn->db(), true, &error), qPrintable(error));
        QHash<QString, QString> passwords{{QStringLiteral("bezrole"), kPass}};
        for (const qordb::DemoUser &u : demo.users)
            passwords.insert(u.login, u.password);
        const QString dir = db->dir.path();
        QFile dat(QDir(dir).filePath(QStringLiteral("server.dat")));
        QVERIFY(dat.open(QIODevice::WriteOnly));
        dat.write(QStringLiteral("[MSSQL]\nQOR_hostname_Text=%1\nQOR_DataBase_Text=%2\nQOR_Driver_Text=PostgreSQL\n")
                      .arg(db->config.host, db->config.database).toUtf8());
        dat.close();
        QFile ini(QDir(dir).filePath(QStringLiteral("qor.ini")));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[QOR]\nEditNastav_ex_Text=SELECT * from qor2026\n");
        ini.close();
        // The HTML print templates are copied into the print directory so the report can be
        // prepared in both runs.
        QDir().mkpath(dir + QStringLiteral("/print"));
        for (const QString &name : QDir(QStringLiteral(QOR_PRINT_DIR)).entryList({QStringLiteral("*.html")}))
            QFile::copy(QStringLiteral(QOR_PRINT_DIR "/") + name, dir + QStringLiteral("/print/") + name);
        const QString owner = qEnvironmentVariable("PGUSER");
        // For each login the role is granted first, and then the whole program is run twice: once
        // over the owner's PGUSER and once over the role.
        for (const char *login : {"ekonom", "kucera", "novak", "bezrole"}) {
            const QString l = QLatin1String(login);
            const QString role = db->config.database + QLatin1Char('_') + l;
            QVERIFY2(qordb::grantRole(db->conn->db(), l, role, std::nullopt, &error), qPrintable(error));
            const QStringList unrestricted = whatTheUserSees(dir, l, passwords.value(l), owner, now);
            const QStringList underPolicies = whatTheUserSees(dir, l, passwords.value(l), role, now);
            // More than 20 lines shows the login got through; two failed logins would each give
            // one equal line.
            QVERIFY2(unrestricted.size() > 20, qPrintable(unrestricted.join(QLatin1Char('\n')).left(2000)));
            // Lines are compared one by one up to the shorter length before the sizes are
            // compared, so the first differing line is reported with its login and index rather
            // than just a count.
            for (qsizetype k = 0; k < std::min(unrestricted.size(), underPolicies.size()); ++k)
                QVERIFY2(unrestricted[k] == underPolicies[k],
                         qPrintable(QStringLiteral("%1, line %2:\n%3\n---\n%4").arg(l).arg(k).arg(unrestricted[k].left(1500),
                                                                                       underPolicies[k].left(1500))));
            QCOMPARE(underPolicies.size(), unrestricted.size());
        }
    }

    // A database that qordb init makes on PostgreSQL has the security on from the start,
    // and its first administrator can be given a role.
    void initInstallsTheSecurity()
    {
        // A second database is created next to the test one, and qordb init fills it with a single
        // administrator, boss, whose password arrives on stdin.
        const auto db = TestDb::create(Dialect::PostgreSQL, QStringLiteral("init"));
        const QString name = db->config.database + QStringLiteral("_made");
        QVERIFY(QSqlQuery(db->conn->db()).exec(QStringLiteral("CREATE DATABASE ") + name));
        const QString dir = db->dir.filePath(QStringLiteral("made"));
        const test::ToolRun made = test::runTool(QStringLiteral(QORDB_EXE),
                                                 {"init", dir, "--driver", "postgresql", "--host", db->config.host,
                                                  "--database", name, "--admin", "boss", "--password-stdin"},
                                                 "tajne\n");
        QVERIFY2(made.exitCode == 0, qPrintable(made.err));
        // Any output on stderr fails the test, not just a non-zero exit code.
        QVERIFY2(made.err.isEmpty(), qPrintable(made.err));   // no notices of what was not there to drop
        const test::ToolRun granted = test::runTool(QStringLiteral(QORDB_EXE),
                                                    {"grant", dir, "--login", "boss", "--role", name + QStringLiteral("_boss")});
        QVERIFY2(granted.exitCode == 0, qPrintable(granted.err));
        ConnectionSettings where = db->config;
        where.database = name;
        // The role is named by the same scheme as Rights::role, the database name plus "_boss".
        // The settings are those of the test database with only the database name changed.
        AsRole as(name + QStringLiteral("_boss"));
        Connection boss(QStringLiteral("boss"));
        QVERIFY2(boss.open(where, dir), qPrintable(boss.lastError()));
        // Only boss exists, so the count is 1. bool_and is true only if every listed table has
        // row-level security on, and the schema stays closed to boss's role.
        QCOMPARE(outcome(boss, QStringLiteral("select count(*) from pass")), QStringLiteral("1"));
        QCOMPARE(outcome(boss, QStringLiteral("select bool_and(relrowsecurity) from pg_class where relname in "
                                              "('qor', 'qor2026', 'del', 'pass', 'nastaveni', 'odber', 'eoffice')")),
                 QStringLiteral("true"));
        QCOMPARE(outcome(boss, QStringLiteral("create table extra (a integer)")), QStringLiteral("error 42501"));
    }

    // qordb's commands: the mapping listed, revoked, the policies off and on again, and a
    // deal table that upgrade makes later protected like the others.
    void qordbCommands()
    {
        // The tool runs against the Rights directory. "roles" prints one line per mapping, a
        // login, a tab and a role, giving 5 lines for the five logins.
        Rights r;
        const QString dir = r.db->dir.path();
        auto qordb = [](const QStringList &args) { return test::runTool(QStringLiteral(QORDB_EXE), args); };
        const test::ToolRun listed = qordb({"roles", dir});
        QCOMPARE(listed.exitCode, 0);
        QVERIFY2(listed.out.contains(QStringLiteral("JAN\t") + r.role(QStringLiteral("JAN")) + QLatin1Char('\n')), qPrintable(listed.out));
        QCOMPARE(listed.out.count(QLatin1Char('\n')), 5);

        const QString count = QStringLiteral("select count(*) from qor2026");
        // With the policies off, JAN's role reads all 6 deals; with them on again, he is back to
        // his 2.
        QCOMPARE(qordb({"policies", dir, "off"}).exitCode, 0);
        QCOMPARE(outcome(*r.connectAs(QStringLiteral("JAN")), count), QStringLiteral("6"));
        QCOMPARE(qordb({"policies", dir, "on"}).exitCode, 0);
        QCOMPARE(outcome(*r.connectAs(QStringLiteral("JAN")), count), QStringLiteral("2"));

        // A year table the database lacks, made by upgrade: the mapped roles get it under the same rules.
        QVERIFY(QSqlQuery(r.db->conn->db()).exec(QStringLiteral("drop table qor2026")));
        // After the owner drops qor2026, upgrade must create it again and name it in its output.
        // The owner then adds N1 for JAN and N2 for PETR, and JAN's role must read only N1.
        const test::ToolRun up = qordb({"upgrade", dir});
        QVERIFY2(up.exitCode == 0 && up.out.contains(QStringLiteral("qor2026")), qPrintable(up.out + up.err));
        QCOMPARE(outcome(*r.db->conn, QStringLiteral("insert into qor2026 (cisfakadp, prodejce) values ('N1', 'Jan Novák'), "
                                                     "('N2', 'Petr Svoboda')")),
                 QStringLiteral("rows 2"));
        QCOMPARE(outcome(*r.connectAs(QStringLiteral("JAN")), QStringLiteral("select string_agg(cisfakadp, ',') from qor2026")),
                 QStringLiteral("N1"));

        // After the revoke, JAN's role is refused the count with 42501 and is no longer listed,
        // while PETR still reads his one deal, N2. Revoking again exits with 1 and says the login
        // is mapped to no role.
        const test::ToolRun revoked = qordb({"revoke", dir, "--login", "JAN"});
        QVERIFY2(revoked.exitCode == 0, qPrintable(revoked.err));
        QVERIFY(!qordb({"roles", dir}).out.contains(QStringLiteral("JAN\t")));
        QCOMPARE(outcome(*r.connectAs(QStringLiteral("JAN")), count), QStringLiteral("error 42501"));
        QCOMPARE(outcome(*r.connectAs(QStringLiteral("PETR")), count), QStringLiteral("1"));
        const test::ToolRun again = qordb({"revoke", dir, "--login", "JAN"});
        QCOMPARE(again.exitCode, 1);
        QVERIFY2(again.err.contains(QStringLiteral("mapped to no role")), qPrintable(again.err));
    }
};

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp file.
QTEST_MAIN(TestServerRights)
#include "tst_serverrights.moc"
