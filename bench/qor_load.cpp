// qor-load: many clients on one PostgreSQL server. Starts N client processes,
// each logged in as its own user of the program (administrators, sales managers
// and salesmen mixed) with its own connection, each changing random deals it may
// change for a fixed time through the program's write-back; a conflict is
// answered as a user would, at random. Afterwards the server's state must be
// exactly what the accepted changes imply. Prints the write-back's latency and
// the throughput at each N, with and without the server's row-level policies.
//
//   qor-load [--host HOST[:PORT]] [--seconds S] [--clients 1,5,20] [--deals D]
//            [--modes off,on] [--repeat R] [--think MS] [--qordb PATH]
//
// A client is this program again with --client (see runClient).

#include "app/password.h"
#include "app/serverconfig.h"
#include "app/session.h"
#include "deals/dealfilter.h"
#include "deals/lifecycle.h"
#include "schema.h"
#include "totals/totals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <set>

using namespace qor;

namespace {

// Every user is created with this one password, and each client logs in with it.
const QString kPassword = QStringLiteral("zatez-heslo");
// The database is dropped and created again for each run, so every run starts from the same seeded
// state.
const QString kDatabase = QStringLiteral("qorload");
// The four branch codes. They are picked by index with bounded(4) for both the seeded deals and
// new deals.
const char *const kBranches[] = {"S", "VW", "VWU", "O"};

// The output is flushed at once because a client's "ready" line must reach the parent through the
// pipe before the client blocks on stdin. If it sat in the buffer, parent and client would each
// wait for the other.
void say(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Returns 1 so that callers can return fail(...) straight out as the exit code. A client's stderr
// is forwarded to the parent's stderr.
int fail(const QString &text)
{
    std::fprintf(stderr, "qor-load: %s\n", text.toUtf8().constData());
    return 1;
}

// --- the users ------------------------------------------------------------------

struct User {
    // name is the seller's display name, such as "Prodejce 3". Deals store that name in PRODEJCE,
    // not the login.
    QString login, name;
    enum Kind { Admin, Manager, Salesman } kind;
    // Empty for administrators and salesmen. Only managers get branch flags in makeDatabase.
    QStringList branches;   // a sales manager's
    // Whether this user may change a deal of the branch and seller.
    bool mayChange(const QString &provoz, const QString &seller) const
    {
        // A manager's right depends on the branch alone, whatever the seller. A salesman's right
        // depends on the seller alone: "Prodejce 3" may change a deal whose seller is "Prodejce 3"
        // in any branch.
        switch (kind) {
        case Admin: return true;
        case Manager: return branches.contains(provoz);
        case Salesman: break;
        }
        return seller == name;
    }
    // For example, login PRODEJCE03 gives role qorload_prodejce03. It is used as PGUSER when the
    // policies are on, and in qordb grant.
    QString role() const { return QStringLiteral("qorload_") + login.toLower(); }
};

// Twenty users in the order the clients take them, so that every N mixes the kinds:
// 2 administrators, 4 sales managers, 14 salesmen.
std::vector<User> users()
{
    // The kinds are built apart first and then interleaved below, so the first N clients always
    // mix the kinds.
    std::vector<User> admins, managers, salesmen;
    // Logins are padded to two digits (ADMIN01), while display names are not (Administrátor 1).
    for (int k = 1; k <= 2; ++k)
        admins.push_back({QStringLiteral("ADMIN%1").arg(k, 2, 10, QLatin1Char('0')), QStringLiteral("Administrátor %1").arg(k), User::Admin, {}});
    // Each branch has exactly two managers: S has 1 and 3, VW has 1 and 4, VWU has 2 and 4, O has
    // 2 and 3.
    const QStringList managerBranches[] = {{"S", "VW"}, {"VWU", "O"}, {"S", "O"}, {"VW", "VWU"}};
    for (int k = 1; k <= 4; ++k)
        managers.push_back({QStringLiteral("VEDOUCI%1").arg(k, 2, 10, QLatin1Char('0')), QStringLiteral("Vedoucí %1").arg(k), User::Manager,
                            managerBranches[k - 1]});
    // The names Prodejce 1 to 14 match the sellers that makeDatabase and new deals draw with
    // bounded(1, 15).
    for (int k = 1; k <= 14; ++k)
        salesmen.push_back({QStringLiteral("PRODEJCE%1").arg(k, 2, 10, QLatin1Char('0')), QStringLiteral("Prodejce %1").arg(k), User::Salesman, {}});
    // Per five: an administrator or manager, a manager or salesman, and salesmen.
    std::vector<User> out;
    // The pattern holds 2 A, 4 M and 14 S, so it uses each vector exactly once and no index runs
    // past its end.
    size_t a = 0, m = 0, s = 0;
    // The first user is ADMIN01. With N=5 the clients are ADMIN01, VEDOUCI01 and three salesmen.
    const char pattern[] = "AMSSS" "MSSSS" "AMSSS" "MSSSS";
    // string_view built from the array stops at the terminating null, so exactly 20 characters are
    // read.
    for (const char c : std::string_view(pattern)) {
        if (c == 'A')
            out.push_back(admins[a++]);
        else if (c == 'M')
            out.push_back(managers[m++]);
        else
            out.push_back(salesmen[s++]);
    }
    return out;
}

// A linear search that returns a pointer into all, valid only while that vector lives. It returns
// null for an unknown login.
const User *userByLogin(const std::vector<User> &all, const QString &login)
{
    for (const User &u : all)
        if (u.login == login)
            return &u;
    return nullptr;
}

// --- the client -----------------------------------------------------------------

// The user at the keyboard: a conflict is answered at random (Yes: keep my change
// and enter it again on what the other user saved; No: take theirs), anything else
// is noted in the log and answered with the first button.
class UserAnswers : public Messages {
public:
    // Holds references only, so the log and the generator must outlive it. In runClient all three
    // are locals of the same scope.
    explicit UserAnswers(QTextStream &log, QRandomGenerator &random) : log_(log), random_(random) {}
    // The last random answer to a conflict. It decides whether the change loop enters the change
    // again.
    bool keepMine = false;
    // Set when the reconcile question was asked. The writeBack lambda clears it before each
    // write-back, so afterwards it tells whether that write-back met a conflict.
    bool conflict = false;
    // Newlines are replaced so that a message stays one log line. checkFinalState ignores M lines.
    void show(const QString &text, MsgKind) override { log_ << "M " << QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')) << '\n'; }
    Answer ask(const QString &text, Buttons, MsgKind) override
    {
        // Only the exact reconcile text counts as a conflict. bounded(2) makes keep and take
        // equally likely.
        if (text == lifecycletexts::kReconcile) {
            conflict = true;
            keepMine = random_.bounded(2) == 0;
            return keepMine ? Answer::Yes : Answer::No;
        }
        // Any other question is logged like a shown warning before it is answered.
        show(text, MsgKind::Warning);
        return Answer::Yes;
    }

private:
    QTextStream &log_;
    QRandomGenerator &random_;
};

// key is the server's Id. provoz and seller are the branch and PRODEJCE as seeded.
struct Deal {
    qint64 key;
    QString provoz, seller;
};

// The deals the run started with: key, branch and seller, one a line.
std::vector<Deal> readDeals(const QString &file)
{
    // A missing file gives an empty list. Lines without exactly three tab-separated fields are
    // skipped.
    std::vector<Deal> out;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QStringList p = in.readLine().split(QLatin1Char('\t'));
        if (p.size() == 3)
            out.push_back({p[0].toLongLong(), p[1], p[2]});
    }
    return out;
}

// Log lines, one per write-back or refused statement:
//   A U key before after ns   an accepted change of a deal (CISLOKOMIS from before to after)
//   A I - - after ns          an accepted new deal
//   R U key - after ns        a refused change (R I for a new deal)
//   F key affected            a statement on a deal the user may not change, sent past the program
//                             (affected -1: the server refused it with an error)
//   M text                    a message the program showed
//   E seconds                 the end of the client's run
int runClient(const QString &dir, const QString &login, int seconds, int thinkMs, quint32 seed, bool forbidden,
              const QString &logFile)
{
    // The same users() list the parent uses, so every login the parent hands out is found. me
    // points into all, which lives for the whole function.
    const std::vector<User> all = users();
    const User *me = userByLogin(all, login);
    if (!me)
        return fail(QStringLiteral("unknown login %1").arg(login));
    QFile logOut(logFile);
    if (!logOut.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write %1").arg(logFile));
    QTextStream log(&logOut);
    // The parent passes its seed plus the client index, so clients draw differently but each run
    // can be repeated.
    QRandomGenerator random(seed);
    UserAnswers answers(log, random);
    SystemClock clock;
    Session session(answers, clock);
    // A start that fails or leaves the deals inactive ends the client with 1. The parent then
    // counts that as a fault.
    if (session.start(dir) != Session::Start::Ok || !session.deals().isActive())
        return fail(QStringLiteral("%1: the start failed (see %2)").arg(login, logFile));
    if (session.login(login, kPassword) != Session::Login::Success)
        return fail(QStringLiteral("%1: the login failed").arg(login));
    session.openDeals();   // a sales manager's branches only, as after the login
    ClientDataset &deals = session.deals();
    DealFilter filter(deals, answers);
    Totals totals(deals, session.ds(Session::Total));
    DealLifecycle lifecycle(session, filter, totals, answers, clock);
    lifecycle.install();

    // The change loop considers only deals in this list, so new deals keep their insert marker and
    // the final check can match them.
    const std::vector<Deal> start = readDeals(QDir(dir).filePath(QStringLiteral("deals.txt")));
    std::set<qint64> startKeys;
    std::vector<qint64> notMine;
    for (const Deal &d : start) {
        startKeys.insert(d.key);
        // Branch and seller come from the seed file. The loop changes only CISLOKOMIS and SLEVA,
        // so these rights stay right for the whole run.
        if (!me->mayChange(d.provoz, d.seller))
            notMine.push_back(d.key);
    }
    // The table behind the program's statement, used by the raw UPDATE below.
    const QString table = Session::tableOfStatement(session.statement);

    // Ready: the parent starts every client's clock at once.
    say(QStringLiteral("ready\n"));
    // The client blocks on stdin until the parent writes "go". The slow start and login therefore
    // fall outside every client's timed run.
    QTextStream in(stdin);
    in.readLine();

    QElapsedTimer run;
    run.start();
    // seq also counts forbidden statements and refused attempts, so no marker repeats.
    int seq = 0;
    // A marker such as "PRODEJCE03-7" is unique across clients because logins are unique. It holds
    // no space, so the space-split log lines keep six fields.
    auto marker = [&] { return QStringLiteral("%1-%2").arg(login).arg(++seq); };
    // One change written back, timed; true when the server took it.
    auto writeBack = [&](char kind, qint64 key, const QString &before, const QString &after) {
        QElapsedTimer t;
        t.start();
        // Cleared first so that a conflict of an earlier write-back cannot trigger a retry of this
        // one.
        answers.conflict = false;
        const ApplyResult r = lifecycle.writeBack();
        const qint64 ns = t.nsecsElapsed();
        // Exactly one applied row, none refused and the connection kept. For example, applied 0
        // and refused 1 logs an R line.
        const bool accepted = r.applied == 1 && r.refused == 0 && !r.connectionLost;
        // A seeded deal's first CISLOKOMIS is empty and is logged as "-". The check turns it back
        // into an empty value to start the chain.
        if (accepted)
            log << "A " << kind << ' ' << (kind == 'U' ? QString::number(key) : QStringLiteral("-")) << ' '
                << (before.isEmpty() ? QStringLiteral("-") : before) << ' ' << after << ' ' << ns << '\n';
        else
            log << "R " << kind << ' ' << key << " - " << after << ' ' << ns << '\n';
        return accepted;
    };
    // The time is checked only between changes, so a run may overshoot by one change. The E line
    // records the real length.
    while (run.elapsed() < qint64(seconds) * 1000) {
        if (thinkMs > 0)
            QThread::msleep(ulong(random.bounded(thinkMs / 2, thinkMs * 3 / 2 + 1)));   // the user reads and types
        try {
            deals.setFiltered(false);
            // Only with --forbidden, which the parent passes only with the policies on, and then
            // in one step of ten. The UPDATE goes through the session's connection, not through
            // the lifecycle.
            if (forbidden && !notMine.empty() && random.bounded(10) == 0) {
                // Past the program: the server's policies alone must refuse it.
                const qint64 key = notMine[random.bounded(quint32(notMine.size()))];
                QSqlQuery q(session.connection().db());
                q.prepare(QStringLiteral("UPDATE %1 SET CISLOKOMIS = ? WHERE Id = ?").arg(table));
                // The leading x sets the value apart: legitimate markers begin with a login's
                // capital letter. The check reports any CISLOKOMIS starting with x.
                q.addBindValue(QStringLiteral("x") + marker());
                q.addBindValue(key);
                // Logs the affected row count, or -1 when the statement failed. The check treats
                // only counts above zero as a fault.
                log << "F " << key << ' ' << (q.exec() ? q.numRowsAffected() : -1) << '\n';
                continue;
            }
            if (random.bounded(10) == 0) {
                // A new deal of the user's own.
                QString provoz = QLatin1String(kBranches[random.bounded(4)]);
                if (me->kind == User::Manager)
                    provoz = me->branches[random.bounded(me->branches.size())];
                QString seller = me->name;
                // Managers and administrators enter a random salesman. A salesman always enters
                // himself.
                if (me->kind != User::Salesman)
                    seller = QStringLiteral("Prodejce %1").arg(random.bounded(1, 15));
                const QString after = marker();
                deals.append();
                deals.setValue(deal::PROVOZ, provoz);
                deals.setValue(deal::PRODEJCE, seller);
                deals.setValue(deal::ODBERATEL, QStringLiteral("Zátěž s.r.o."));
                deals.setValue(deal::DATUM, QDateTime(QDate::currentDate(), QTime(0, 0)));
                deals.setValue(deal::CISLOKOMIS, after);
                deals.post();
                // Key 0 stands in the log for an insert. The accepted A line carries "-" instead.
                writeBack('I', 0, {}, after);
                // The dataset's pending changes are dropped after a write-back that leaves them.
                // The refresh that follows then brings in the server's rows.
                if (deals.hasPendingChanges())
                    deals.cancelUpdates();
                deals.refresh();
                continue;
            }
            // A change of a deal the user may change, of those the run started with.
            std::vector<int> mine;
            // The field indexes are looked up once per step, not once per row.
            const int fProvoz = deals.field(deal::PROVOZ), fSeller = deals.field(deal::PRODEJCE);
            // The candidates are rows now in the dataset that were seeded and that the user may
            // change, judged by the branch and seller as read now.
            for (int pos = 0; pos < deals.recordCount(); ++pos)
                if (startKeys.count(deals.keyAt(pos).toLongLong())
                    && me->mayChange(deals.textAt(pos, fProvoz), deals.textAt(pos, fSeller)))
                    mine.push_back(pos);
            // With nothing to change, the client leaves its loop early and still writes its E
            // line.
            if (mine.empty())
                break;
            // The key is kept, not the position, because each refresh may move rows. The position
            // is looked up again on every try.
            const qint64 key = deals.keyAt(mine[random.bounded(quint32(mine.size()))]).toLongLong();
            // A value from 1000 to 49999, kept the same across the retries of this change.
            const double discount = double(random.bounded(1000, 50000));
            // Entered again on the deal as now read while the user keeps his change.
            for (int tries = 0; tries < 3; ++tries) {
                const int pos = deals.positionOfKey(key);
                // The deal has left the dataset, so there is nothing to enter again.
                if (pos < 0)
                    break;
                deals.setRecNo(pos);
                // Read after the last refresh, so on a retry before is what the other user saved.
                // This is the link the final check follows.
                const QString before = deals.text(deal::CISLOKOMIS);
                const QString after = marker();
                deals.edit();
                deals.setValue(deal::CISLOKOMIS, after);
                deals.setValue(deal::SLEVA, discount);
                deals.post();
                const bool accepted = writeBack('U', key, before, after);
                const bool again = !accepted && answers.conflict && answers.keepMine;
                if (deals.hasPendingChanges())
                    deals.cancelUpdates();
                deals.refresh();   // as the edit form does when it closes
                if (!again)
                    break;
            }
        } catch (const DatasetError &e) {
            log << "M " << e.message() << '\n';
            if (deals.isActive() && deals.hasPendingChanges())
                deals.cancelUpdates();
        }
    }
    // The parent takes the largest E over all clients as the run's length.
    log << "E " << double(run.elapsed()) / 1000.0 << '\n';
    return 0;
}

// --- the parent -----------------------------------------------------------------

struct Setup {
    // Passed unchanged into the connection settings and into server.dat.
    QString host;   // HOST[:PORT] or a socket folder[:PORT]
    // The qordb executable that grantRoles runs.
    QString qordb;
};

// The driver is always PostgreSQL, and only host and database are set here.
ConnectionSettings settingsFor(const Setup &s, const QString &database)
{
    ConnectionSettings c;
    c.driver = Dialect::PostgreSQL;
    c.host = s.host;
    c.database = database;
    return c;
}

// On failure, error gets the statement and the server's message, so error must not be null.
bool exec(QSqlDatabase db, const QString &sql, QString *error)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    *error = sql + QStringLiteral(": ") + q.lastError().text();
    return false;
}

// A fresh database with the users and D deals, a program folder on it and the
// deals' keys, branches and sellers in deals.txt.
bool makeDatabase(const Setup &s, const QString &dir, int dealCount, quint32 seed, QString *error)
{
    {
        // The scope closes this connection to postgres before the new database is filled.
        Connection admin(QStringLiteral("load-admin"));
        if (!admin.open(settingsFor(s, QStringLiteral("postgres")), dir)) {
            *error = admin.lastError();
            return false;
        }
        // WITH (FORCE) ends sessions still connected to the old database, which DROP DATABASE
        // would otherwise refuse.
        if (!exec(admin.db(), QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(kDatabase), error)
            || !exec(admin.db(), QStringLiteral("CREATE DATABASE %1").arg(kDatabase), error))
            return false;
    }
    // Tables are named by year, such as qor plus the current year. The ini file and the final
    // check build the same name.
    const int year = QDate::currentDate().year();
    Connection conn(QStringLiteral("load-fill"));
    if (!conn.open(settingsFor(s, kDatabase), dir)) {
        *error = conn.lastError();
        return false;
    }
    QSqlDatabase db = conn.db();
    // Schema, users, settings and deals are all committed together at the end.
    db.transaction();
    if (!qordb::createSchema(db, Dialect::PostgreSQL, year, false, error))
        return false;
    // Hashed once and shared, since every user has the same password.
    const QString hash = password::hash(kPassword);
    for (const User &u : users()) {
        qordb::UserRow row;
        row.fullName = u.name;
        row.login = u.login;
        row.passwordHash = hash;
        // adm goes to administrators and managers, adm1 to managers only, usr to salesmen only.
        // The branch flags follow branches, so only managers get any.
        row.adm = u.kind != User::Salesman;
        row.adm1 = u.kind == User::Manager;
        row.usr = u.kind == User::Salesman;
        row.s = u.branches.contains(QStringLiteral("S"));
        row.vw = u.branches.contains(QStringLiteral("VW"));
        row.vwu = u.branches.contains(QStringLiteral("VWU"));
        row.o = u.branches.contains(QStringLiteral("O"));
        if (!qordb::insertUser(db, Dialect::PostgreSQL, row, error))
            return false;
    }
    if (!qordb::insertSettings(db, Dialect::PostgreSQL, qordb::SellerCommissions(), error))
        return false;
    QRandomGenerator random(seed);
    QSqlQuery ins(db);
    // RETURNING Id gives the server's key for deals.txt. CISLOKOMIS is not set here, and the final
    // check starts each seeded deal's chain from an empty value.
    ins.prepare(QStringLiteral("INSERT INTO qor%1 (PROVOZ, PRODEJCE, ODBERATEL, MODELRADA, DATUM, SLEVA) "
                               "VALUES (?, ?, ?, 'Octavia', ?, 0) RETURNING Id").arg(year));
    QFile list(QDir(dir).filePath(QStringLiteral("deals.txt")));
    if (!list.open(QIODevice::WriteOnly)) {
        *error = list.errorString();
        return false;
    }
    QTextStream out(&list);
    for (int k = 0; k < dealCount; ++k) {
        // The seed depends only on N and the repeat, so the off and on runs of the same N and
        // repeat seed identical deals.
        const QString provoz = QLatin1String(kBranches[random.bounded(4)]);
        const QString seller = QStringLiteral("Prodejce %1").arg(random.bounded(1, 15));
        ins.addBindValue(provoz);
        ins.addBindValue(seller);
        ins.addBindValue(QStringLiteral("Odběratel %1").arg(k + 1));
        // Dates run from January 1 over k modulo 300 days, so every seeded deal falls within the
        // year.
        ins.addBindValue(QDateTime(QDate(year, 1, 1).addDays(k % 300), QTime(0, 0)));
        // next() is needed to step onto the RETURNING row before value(0) can be read.
        if (!ins.exec() || !ins.next()) {
            *error = ins.lastError().text();
            return false;
        }
        out << ins.value(0).toLongLong() << '\t' << provoz << '\t' << seller << '\n';
    }
    if (!db.commit()) {
        *error = db.lastError().text();
        return false;
    }
    // The program folder the clients start from: server.dat names the driver, host and database,
    // and qor.ini holds a statement on this year's table.
    QFile dat(QDir(dir).filePath(QStringLiteral("server.dat")));
    QFile ini(QDir(dir).filePath(QStringLiteral("qor.ini")));
    if (!dat.open(QIODevice::WriteOnly) || !ini.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("cannot write the program folder %1").arg(dir);
        return false;
    }
    dat.write(QStringLiteral("[MSSQL]\nQOR_Driver_Text=PostgreSQL\nQOR_hostname_Text=%1\nQOR_DataBase_Text=%2\n").arg(s.host, kDatabase).toUtf8());
    ini.write(QStringLiteral("[QOR]\nEditNastav_ex_Text=SELECT * from qor%1\n").arg(year).toUtf8());
    return true;
}

// The server's rights for the run: one role per login and the policies on, through qordb.
bool grantRoles(const Setup &s, const QString &dir, QString *error)
{
    // The write channel is closed so qordb cannot wait on input. stderr and stdout are joined for
    // the message, and success needs a normal exit with code 0.
    auto run = [&](const QStringList &args, QString *out) {
        QProcess p;
        p.start(s.qordb, args);
        p.closeWriteChannel();
        p.waitForFinished(120000);
        *out = QString::fromUtf8(p.readAllStandardError() + p.readAllStandardOutput()).trimmed();
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    // The policies first: they make the mapping table that grant fills.
    QString out;
    if (!run({QStringLiteral("policies"), dir, QStringLiteral("on")}, &out)) {
        *error = QStringLiteral("qordb policies on: %1").arg(out);
        return false;
    }
    // All twenty logins are granted, whatever N the run uses.
    for (const User &u : users())
        if (!run({QStringLiteral("grant"), dir, QStringLiteral("--login"), u.login, QStringLiteral("--role"), u.role()}, &out)) {
            *error = QStringLiteral("qordb grant %1: %2").arg(u.login, out);
            return false;
        }
    return true;
}

// changes counts accepted plus refused write-backs. forbidden counts F lines and stays apart from
// both.
struct Figures {
    int changes = 0, accepted = 0, refused = 0, forbidden = 0;
    double seconds = 0;
    std::vector<qint64> latencies;   // ns per write-back
    QStringList faults;              // what the final state check found
    double median() const { return percentile(0.5); }
    double p95() const { return percentile(0.95); }
    // Accepted write-backs per second of the longest client run.
    double perSecond() const { return seconds > 0 ? accepted / seconds : 0; }
    // Nearest rank on a copy, so latencies keeps its order: k = min(size-1, floor(p*size)). With
    // 10 values, p 0.95 gives k 9, the largest, and p 0.5 gives k 5, the sixth smallest. The
    // result is in milliseconds.
    double percentile(double p) const
    {
        if (latencies.empty())
            return 0;
        std::vector<qint64> v = latencies;
        const size_t k = std::min(v.size() - 1, size_t(p * double(v.size())));
        std::nth_element(v.begin(), v.begin() + long(k), v.end());
        return double(v[k]) / 1e6;
    }
};

// The server's state against what the clients' logs say they wrote.
void checkFinalState(const Setup &s, const QString &dir, const std::vector<User> &clientUsers,
                     const std::vector<QStringList> &logs, Figures *f)
{
    // client is the index of the log, which matches the index into clientUsers.
    struct Change {
        QString before, after;
        int client;
    };
    // updates holds the accepted changes per seeded key. inserted and refusedMarkers map a marker
    // to the client that wrote it.
    std::map<qint64, std::vector<Change>> updates;
    std::map<QString, int> inserted, refusedMarkers;
    for (size_t c = 0; c < logs.size(); ++c)
        for (const QString &line : logs[c]) {
            const QStringList p = line.split(QLatin1Char(' '));
            // A and R lines both split into six fields. An R line's fourth field is its marker,
            // and the sixth is its latency.
            if (p.value(0) == QLatin1String("A") && p.size() == 6) {
                ++f->accepted;
                f->latencies.push_back(p[5].toLongLong());
                if (p[1] == QLatin1String("U"))
                    updates[p[2].toLongLong()].push_back({p[3] == QLatin1String("-") ? QString() : p[3], p[4], int(c)});
                else
                    inserted[p[4]] = int(c);
            } else if (p.value(0) == QLatin1String("R") && p.size() == 6) {
                ++f->refused;
                f->latencies.push_back(p[5].toLongLong());
                refusedMarkers[p[4]] = int(c);
            } else if (p.value(0) == QLatin1String("F")) {
                ++f->forbidden;
                // -1, a refusal with an error, and 0, no row seen, are both expected under the
                // policies.
                if (p.value(2).toInt() > 0)   // none, or refused with an error
                    f->faults << QStringLiteral("a statement on deal %1 past the program changed %2 rows").arg(p.value(1), p.value(2));
            } else if (p.value(0) == QLatin1String("E")) {
                f->seconds = std::max(f->seconds, p.value(1).toDouble());
            }
        }
    f->changes = f->accepted + f->refused;

    Connection conn(QStringLiteral("load-check"));
    if (!conn.open(settingsFor(s, kDatabase), dir)) {
        f->faults << conn.lastError();
        return;
    }
    // The same seed file the clients used, so a key not in it belongs to a deal inserted during
    // the run.
    std::map<qint64, Deal> start;
    for (const Deal &d : readDeals(QDir(dir).filePath(QStringLiteral("deals.txt"))))
        start[d.key] = d;
    QSqlQuery q(conn.db());
    if (!q.exec(QStringLiteral("SELECT Id, CISLOKOMIS, PROVOZ, PRODEJCE FROM qor%1").arg(QDate::currentDate().year()))) {
        f->faults << q.lastError().text();
        return;
    }
    std::map<QString, int> onServer;
    while (q.next()) {
        const qint64 key = q.value(0).toLongLong();
        const QString value = q.value(1).toString(), provoz = q.value(2).toString(), seller = q.value(3).toString();
        // Counts every value on the server, so the checks after the loop can see how often each
        // marker landed.
        ++onServer[value];
        // Only forbidden statements write values beginning with a lowercase x, so any such value
        // means one got through.
        if (value.startsWith(QLatin1Char('x')))
            f->faults << QStringLiteral("deal %1 holds %2, written past the program by a user who may not change it").arg(key).arg(value);
        if (!start.count(key)) {
            // A new deal: one accepted insert, by a user who may make it.
            const auto it = inserted.find(value);
            if (it == inserted.end())
                f->faults << QStringLiteral("new deal %1 (%2) is no accepted insert").arg(key).arg(value);
            else if (!clientUsers[size_t(it->second)].mayChange(provoz, seller))
                f->faults << QStringLiteral("new deal %1 of %2/%3 made by %4").arg(key).arg(provoz, seller, clientUsers[size_t(it->second)].login);
            continue;
        }
        // The accepted changes of a deal form one chain from its first value to the
        // server's: two taken on the same value would be a lost update.
        std::vector<Change> chain = updates[key];
        QString current;
        while (!chain.empty()) {
            // The walk links each change whose before equals the current value. For example, a
            // change from empty to P1 followed by P1 to A2 walks to A2. Had both changes started
            // from empty, the count below would flag a lost update.
            const auto next = std::find_if(chain.begin(), chain.end(), [&](const Change &c) { return c.before == current; });
            if (next == chain.end())
                break;
            if (std::count_if(chain.begin(), chain.end(), [&](const Change &c) { return c.before == current; }) > 1)
                f->faults << QStringLiteral("deal %1: two changes accepted on the same value \"%2\" (a lost update)").arg(key).arg(current);
            const User &who = clientUsers[size_t(next->client)];
            if (!who.mayChange(provoz, seller))
                f->faults << QStringLiteral("deal %1 of %2/%3 changed by %4").arg(key).arg(provoz, seller, who.login);
            current = next->after;
            chain.erase(next);
        }
        // The leftovers are accepted changes that no walk from the first value reaches.
        if (!chain.empty())
            f->faults << QStringLiteral("deal %1: %2 accepted changes not on the server's chain").arg(key).arg(chain.size());
        if (value != current)
            f->faults << QStringLiteral("deal %1 holds \"%2\", the accepted changes imply \"%3\"").arg(key).arg(value, current);
    }
    // Each accepted insert must land exactly once. Zero means it was lost, and two means it was
    // inserted twice.
    for (const auto &[m, c] : inserted)
        if (onServer[m] != 1)
            f->faults << QStringLiteral("new deal %1 is %2 times on the server").arg(m).arg(onServer[m]);
    // This covers the markers of refused updates as well as refused inserts.
    for (const auto &[m, c] : refusedMarkers)
        if (onServer[m] != 0)
            f->faults << QStringLiteral("refused change %1 is on the server").arg(m);
}

// The clients take the first n users in the interleaved order.
Figures runClients(const Setup &s, const QString &dir, int n, int seconds, int thinkMs, bool policies, quint32 seed)
{
    Figures f;
    const std::vector<User> all = users();
    std::vector<User> clientUsers(all.begin(), all.begin() + n);
    std::vector<std::unique_ptr<QProcess>> procs;
    for (int c = 0; c < n; ++c) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The database connection follows PGUSER, so with the policies on each client connects as
        // its own role and the row policies judge it. With them off, the inherited user is used.
        if (policies)
            env.insert(QStringLiteral("PGUSER"), clientUsers[size_t(c)].role());
        p->setProcessEnvironment(env);
        // Client stderr goes straight to the parent's stderr, while stdout stays a pipe for the
        // ready line.
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList clientArgs{QStringLiteral("--client"), clientUsers[size_t(c)].login, QStringLiteral("--dir"), dir,
                               QStringLiteral("--seconds"), QString::number(seconds), QStringLiteral("--think"),
                               QString::number(thinkMs), QStringLiteral("--seed"),
                               QString::number(seed + quint32(c)), QStringLiteral("--log"),
                               QDir(dir).filePath(QStringLiteral("client%1.log").arg(c))};
        // Without the policies nothing on the server would refuse these statements, so they are
        // sent only with them on.
        if (policies)
            clientArgs << QStringLiteral("--forbidden");
        p->start(QCoreApplication::applicationFilePath(), clientArgs);
        procs.push_back(std::move(p));
    }
    for (auto &p : procs) {
        // Waits for each client's first line. If the client dies first, the loop ends and the
        // missing "ready" is counted as a fault.
        while (p->state() != QProcess::NotRunning && !p->canReadLine())
            p->waitForReadyRead(1000);
        if (!p->readLine().startsWith("ready"))
            f.faults << QStringLiteral("a client did not start");
    }
    // Sent to all before waiting for any: QProcess writes only while it is waited for.
    for (auto &p : procs) {
        p->write("go\n");
        p->waitForBytesWritten(10000);
    }
    for (auto &p : procs) {
        // A client is given its run length plus two minutes. A crash or a nonzero exit is recorded
        // as a fault.
        p->waitForFinished(qint64(seconds) * 1000 + 120000);
        if (p->exitStatus() != QProcess::NormalExit || p->exitCode() != 0)
            f.faults << QStringLiteral("a client ended with status %1").arg(p->exitCode());
    }
    // Logs are read in client order so their indexes match clientUsers. A missing log counts as
    // empty.
    std::vector<QStringList> logs;
    for (int c = 0; c < n; ++c) {
        QFile file(QDir(dir).filePath(QStringLiteral("client%1.log").arg(c)));
        logs.push_back(file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                                     : QStringList{});
    }
    checkFinalState(s, dir, clientUsers, logs, &f);
    return f;
}

int runParent(const QCommandLineParser &args)
{
    Setup s;
    s.host = args.value(QStringLiteral("host"));
    // Without --host the test cluster's environment is used, with the port defaulting to 5432.
    if (s.host.isEmpty() && !qEnvironmentVariableIsEmpty("QOR_TEST_PGHOST"))
        s.host = qEnvironmentVariable("QOR_TEST_PGHOST") + QLatin1Char(':') + qEnvironmentVariable("QOR_TEST_PGPORT", QStringLiteral("5432"));
    if (s.host.isEmpty())
        return fail(QStringLiteral("no server: give --host HOST[:PORT] or run with the test cluster's environment (scripts/pg-cluster.sh env)"));
    s.qordb = args.value(QStringLiteral("qordb"));
    if (s.qordb.isEmpty())
        s.qordb = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../tools/qordb/qordb"));
    const int seconds = args.value(QStringLiteral("seconds")).toInt();
    const int thinkMs = args.value(QStringLiteral("think")).toInt();
    const int dealCount = args.value(QStringLiteral("deals")).toInt();
    std::vector<int> counts;
    // Entries outside 1 to 20, or that are not numbers (toInt gives 0), are dropped silently:
    // "1,5,25" gives 1 and 5.
    for (const QString &c : args.value(QStringLiteral("clients")).split(QLatin1Char(',')))
        if (c.toInt() >= 1 && c.toInt() <= int(users().size()))
            counts.push_back(c.toInt());
    if (seconds < 1 || dealCount < 10 || thinkMs < 0 || counts.empty())
        return fail(QStringLiteral("--seconds >= 1, --deals >= 10, --think >= 0 and --clients from 1 to %1 (comma-separated)")
                        .arg(users().size()));
    const QStringList modes = args.value(QStringLiteral("modes")).split(QLatin1Char(','));
    // Values below 1, or not numbers, become a single run.
    const int repeats = std::max(1, args.value(QStringLiteral("repeat")).toInt());

    say(QStringLiteral("%1 s per run, %2 deals, %3 ms between a client's changes, %4 run(s) of each, server %5\n")
            .arg(seconds).arg(dealCount).arg(thinkMs).arg(repeats).arg(s.host));
    // A negative width left-aligns the column.
    say(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8  %9\n")
            .arg(QStringLiteral("policies"), -8).arg(QStringLiteral("N"), 3).arg(QStringLiteral("changes"), 8)
            .arg(QStringLiteral("accepted"), 8).arg(QStringLiteral("refused"), 8).arg(QStringLiteral("median ms"), 10)
            .arg(QStringLiteral("p95 ms"), 8).arg(QStringLiteral("changes/s (x one)"), 18).arg(QStringLiteral("final state")));
    // Runs of one mode and N; the modes take turns, so that both see the machine alike.
    std::map<std::pair<QString, int>, std::vector<Figures>> results;
    // The run of median latency stands for its mode and N.
    const auto typical = [&](const QString &mode, int n) -> const Figures * {
        const auto it = results.find({mode, n});
        if (it == results.end() || it->second.empty())
            return nullptr;
        std::vector<const Figures *> runs;
        for (const Figures &f : it->second)
            runs.push_back(&f);
        std::sort(runs.begin(), runs.end(), [](const Figures *a, const Figures *b) { return a->median() < b->median(); });
        return runs[runs.size() / 2];
    };
    int faults = 0;
    for (int n : counts) {
        // Repeats run inside N and modes inside repeats, so the off and on runs alternate.
        for (int rep = 0; rep < repeats; ++rep) {
            for (const QString &mode : modes) {
                const bool policies = mode == QLatin1String("on");
                // A fresh folder each run, removed with its client logs when the iteration ends.
                QTemporaryDir dir;
                QString error;
                const quint32 seed = quint32(n * 7919 + rep);
                // Any setup failure ends the whole program, not just this run.
                if (!makeDatabase(s, dir.path(), dealCount, seed, &error))
                    return fail(error);
                if (policies && !grantRoles(s, dir.path(), &error))
                    return fail(error);
                const Figures f = runClients(s, dir.path(), n, seconds, thinkMs, policies, seed);
                results[{mode, n}].push_back(f);
                // The ratio column compares with the typical N=1 run of this mode. It shows 0
                // until such a run exists, and stays 0 if 1 is not among the counts.
                const Figures *one = typical(mode, 1);
                const double base = one ? one->perSecond() : 0;
                say(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8  %9\n")
                        .arg(mode, -8).arg(n, 3).arg(f.changes, 8).arg(f.accepted, 8).arg(f.refused, 8)
                        .arg(f.median(), 10, 'f', 2).arg(f.p95(), 8, 'f', 2)
                        .arg(QStringLiteral("%1 (%2)").arg(f.perSecond(), 0, 'f', 1).arg(base > 0 ? f.perSecond() / base : 0, 0, 'f', 1), 18)
                        .arg(f.faults.isEmpty() ? QStringLiteral("ok") : QStringLiteral("%1 faults").arg(f.faults.size())));
                // At most ten faults are printed per run, but all of them count toward the exit
                // code.
                for (const QString &fault : f.faults.mid(0, 10))
                    say(QStringLiteral("    %1\n").arg(fault));
                faults += int(f.faults.size());
            }
        }
    }
    // The targets are only printed. The exit code depends on faults alone.
    say(QStringLiteral("Targets: the policies cost <= 1.2x in median latency; 20 clients reach >= 10x the changes per second of one.\n"));
    if (repeats > 1)
        say(QStringLiteral("Of each mode and N, the run of median latency:\n"));
    for (int n : counts) {
        const Figures *off = typical(QStringLiteral("off"), n), *on = typical(QStringLiteral("on"), n);
        if (off && on && off->median() > 0)
            say(QStringLiteral("  N=%1: median on/off %2x (%3 / %4 ms)\n")
                    .arg(n)
                    .arg(on->median() / off->median(), 0, 'f', 2)
                    .arg(on->median(), 0, 'f', 3)
                    .arg(off->median(), 0, 'f', 3));
    }
    for (const QString &mode : modes) {
        // Printed only when both 1 and 20 are among the counts.
        const Figures *one = typical(mode, 1), *twenty = typical(mode, 20);
        if (one && twenty && one->perSecond() > 0)
            say(QStringLiteral("  policies %1: 20 clients %2x the changes per second of one\n")
                    .arg(mode)
                    .arg(twenty->perSecond() / one->perSecond(), 0, 'f', 1));
    }
    return faults == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser args;
    // The internal options are set only by runClients when it starts a client.
    args.addOptions({
        {QStringLiteral("host"), QStringLiteral("PostgreSQL server, HOST[:PORT]"), QStringLiteral("HOST")},
        {QStringLiteral("seconds"), QStringLiteral("length of each run"), QStringLiteral("S"), QStringLiteral("20")},
        {QStringLiteral("clients"), QStringLiteral("the numbers of clients, comma-separated"), QStringLiteral("N,..."), QStringLiteral("1,5,20")},
        {QStringLiteral("deals"), QStringLiteral("deals of the year at the start"), QStringLiteral("D"), QStringLiteral("300")},
        {QStringLiteral("modes"), QStringLiteral("policies off, on or both"), QStringLiteral("off,on"), QStringLiteral("off,on")},
        {QStringLiteral("repeat"), QStringLiteral("runs of each mode and N, the modes taking turns"), QStringLiteral("R"), QStringLiteral("1")},
        {QStringLiteral("think"), QStringLiteral("a client's pause before each change, on average (0: none, the server's saturation)"),
         QStringLiteral("MS"), QStringLiteral("0")},
        {QStringLiteral("qordb"), QStringLiteral("the qordb that grants the roles"), QStringLiteral("PATH")},
        {QStringLiteral("client"), QStringLiteral("(internal) run as the client of LOGIN"), QStringLiteral("LOGIN")},
        {QStringLiteral("dir"), QStringLiteral("(internal) the program folder"), QStringLiteral("DIR")},
        {QStringLiteral("seed"), QStringLiteral("(internal) the client's random seed"), QStringLiteral("SEED")},
        {QStringLiteral("log"), QStringLiteral("(internal) the client's log"), QStringLiteral("FILE")},
        {QStringLiteral("forbidden"), QStringLiteral("(internal) also send changes the user may not make, past the program")},
    });
    args.addHelpOption();
    args.process(app);
    // --client turns this process into a client. The parent always passes dir, seconds, think,
    // seed and log along with it.
    if (args.isSet(QStringLiteral("client")))
        return runClient(args.value(QStringLiteral("dir")), args.value(QStringLiteral("client")),
                         args.value(QStringLiteral("seconds")).toInt(), args.value(QStringLiteral("think")).toInt(),
                         args.value(QStringLiteral("seed")).toUInt(),
                         args.isSet(QStringLiteral("forbidden")), args.value(QStringLiteral("log")));
    return runParent(args);
}
