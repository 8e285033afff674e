// qordb: creates the database of a program folder and fills it with demo data.

#include "app/serverconfig.h"
#include "cli.h"
#include "app/inifile.h"
#include "app/password.h"
#include "data/catalogue.h"
#include "demo.h"
#include "schema.h"
#include "security.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace qor;

namespace {

// Printed by main when --help or -h appears anywhere among the arguments, before any parsing. The
// policies line is the only one that takes a second bare word after DIR.
const char kUsage[] =
    "usage: qordb init DIR [--driver sqlite|postgresql|mssql] [--host HOST] [--database NAME]\n"
    "                      [--admin LOGIN] [--admin-name \"FULL NAME\"] [--password-stdin] [--force]\n"
    "                      [--sslmode MODE] [--sslrootcert FILE]\n"
    "       qordb demo DIR [--deals-per-year N] [--years FROM-TO]\n"
    "       qordb upgrade DIR\n"
    "       qordb roles DIR\n"
    "       qordb grant DIR --login LOGIN --role ROLE [--password-stdin]\n"
    "       qordb revoke DIR --login LOGIN\n"
    "       qordb policies DIR on|off\n"
    "The last four on PostgreSQL: the database role of each program user and the\n"
    "row-level security that keeps his rights on the server.\n";

// Ten times the benchmark's year: more would not be a dealership's year, and the
// generator keeps every date of a year in memory at once.
constexpr int kMaxDealsPerYear = 1000000;

// Writes UTF-8 to standard output exactly as given, with no newline added, so every caller ends
// its text with "\n".
void say(const QString &text) { std::fputs(text.toUtf8().constData(), stdout); }

// Returns what cli::fail returns, and callers hand it straight back as the exit status. The
// default code is 1; every argument mistake below passes 2 instead.
int fail(const QString &text, int code = 1) { return cli::fail("qordb", text, code); }

// The parsed options live in the base: values for options with a value, flags for those without,
// and positional for bare words. command is argv[1], and dir is the first bare word.
struct Args : cli::Args {
    QString command, dir;
};

// Options of each command: true when the option takes a value.
const QHash<QString, QHash<QString, bool>> &commandOptions()
{
    // Built once, on first use. Its keys are also the list of commands that parseArgs accepts, so
    // a command without options, such as upgrade, still needs an entry or it is refused as
    // unknown.
    static const QHash<QString, QHash<QString, bool>> opts = {
        {"init", {{"--driver", true}, {"--host", true}, {"--database", true}, {"--admin", true},
                  {"--admin-name", true}, {"--password-stdin", false}, {"--force", false}, {"--sslmode", true},
                  {"--sslrootcert", true}}},
        {"demo", {{"--deals-per-year", true}, {"--years", true}}},
        {"upgrade", {}},
        {"roles", {}},
        {"grant", {{"--login", true}, {"--role", true}, {"--password-stdin", false}}},
        {"revoke", {{"--login", true}}},
        {"policies", {}},
    };
    return opts;
}

// argv[0] is the program and argv[1] the command. Options and bare words are read from index 2 on,
// against that command's entry in commandOptions.
bool parseArgs(const QStringList &argv, Args *out, QString *error)
{
    if (argv.size() < 2) {
        *error = QStringLiteral("missing command (init, demo, upgrade, roles, grant, revoke or policies)");
        return false;
    }
    out->command = argv[1];
    if (!commandOptions().contains(out->command)) {
        *error = QStringLiteral("unknown command \"%1\" (expected init, demo, upgrade, roles, grant, revoke or policies)")
                     .arg(out->command);
        return false;
    }
    // policies takes two bare words. For example, "qordb policies /srv/qor on" gives positional =
    // ["/srv/qor", "on"], and policies() reads the second one.
    const int positional = out->command == QLatin1String("policies") ? 2 : 1;
    if (!cli::parseOptions(argv, 2, commandOptions()[out->command], positional, out->command, out, error))
        return false;
    // value(0) yields an empty string when no bare word was given, and that is caught just below.
    out->dir = out->positional.value(0);
    if (out->dir.isEmpty()) {
        *error = QStringLiteral("missing DIR (the program folder)");
        return false;
    }
    return true;
}

bool driverAvailable(const ServerConfig &cfg, QString *error)
{
    // Asks Qt whether an SQL driver of the configured name is registered. The message also names
    // the plugin file so the user knows what to install.
    if (QSqlDatabase::isDriverAvailable(cfg.qtDriverName()))
        return true;
    *error = QStringLiteral("database driver %1 is not available (Qt plugin %2 is missing)")
                 .arg(cfg.qtDriverName(), cfg.pluginFileName());
    return false;
}

// Steps that can fail without touching the disk come first. Then the folders are made under an
// undo guard, server.dat is staged, and the database is created and locked. The schema and the
// administrator are written in one transaction, and server.dat is put in place only after the
// commit.
int init(const Args &a)
{
    ServerConfig cfg;
    const QString driver = a.values.value(QStringLiteral("--driver"), QStringLiteral("sqlite"));
    // A blank --driver is refused even when parseDriver would accept it.
    if (!ServerConfig::parseDriver(driver, &cfg.driver) || driver.trimmed().isEmpty())
        return fail(QStringLiteral("unknown driver \"%1\" (expected sqlite, postgresql or mssql)").arg(driver), 2);
    const bool force = a.flags.contains(QStringLiteral("--force"));
    const QString login = a.values.value(QStringLiteral("--admin"), QStringLiteral("admin"));
    const QString fullName = a.values.value(QStringLiteral("--admin-name"), QStringLiteral("Administrátor"));
    // Lengths are counted in QString units, which are UTF-16 code units.
    if (login.isEmpty() || login.size() > 15)
        return fail(QStringLiteral("the login must have 1 to 15 characters"), 2);
    if (fullName.isEmpty() || fullName.size() > 50)
        return fail(QStringLiteral("the full name must have 1 to 50 characters"), 2);

    const QString dir = QDir(a.dir).absolutePath();
    // On SQLite the database is a file name taken relative to the program folder, and --host and
    // the TLS options are ignored.
    if (cfg.driver == Dialect::SQLite) {
        cfg.host = QStringLiteral("localhost");
        cfg.database = a.values.value(QStringLiteral("--database"), QStringLiteral("qor.db"));
    } else {
        cfg.host = a.values.value(QStringLiteral("--host"), QStringLiteral("localhost"));
        cfg.database = a.values.value(QStringLiteral("--database"), QStringLiteral("qor"));
        // Written to server.dat as given: the program folder resolves a relative file.
        cfg.sslMode = a.values.value(QStringLiteral("--sslmode"));
        cfg.sslRootCert = a.values.value(QStringLiteral("--sslrootcert"));
        // An empty --sslmode is allowed and stays empty in server.dat.
        if (!cfg.sslMode.isEmpty() && !ConnectionSettings::sslModes().contains(cfg.sslMode))
            return fail(QStringLiteral("unknown TLS mode \"%1\" (expected %2)")
                            .arg(cfg.sslMode, ConnectionSettings::sslModes().join(QStringLiteral(", "))),
                        2);
    }
    QString error;
    if (!driverAvailable(cfg, &error))
        return fail(error);

    // Empty for server drivers. From here on, dbFile.isEmpty() is the test for "not SQLite".
    const QString dbFile = cfg.driver == Dialect::SQLite ? QDir(dir).absoluteFilePath(cfg.database) : QString();
    const bool replacing = !dbFile.isEmpty() && QFileInfo::exists(dbFile);
    if (replacing && !force)
        return fail(QStringLiteral("%1 already exists; use --force to replace it").arg(dbFile));

    Connection conn(QStringLiteral("qordb"));
    if (cfg.driver != Dialect::SQLite) {
        if (!conn.open(cfg, dir))
            return fail(QStringLiteral("cannot connect to %1/%2: %3").arg(cfg.host, cfg.database, conn.lastError()));
        // On a server this reads the existing tables before anything else is done. Only the first
        // name found goes into the message.
        const QStringList existing = qordb::existingTables(conn.db(), QDate::currentDate().year());
        if (!existing.isEmpty() && !force)
            return fail(QStringLiteral("database %1 already holds the tables (%2, ...); use --force to replace them")
                            .arg(cfg.database, existing.first()));
    }

    // Everything that can fail without touching the disk comes first.
    QString plain;
    if (!cli::readPassword(a.flags.contains(QStringLiteral("--password-stdin")), login, &plain, &error))
        return fail(error);
    // An empty hash means hashing failed. This happens before any folder is made, so nothing needs
    // undoing.
    const QString hash = password::hash(plain);
    if (hash.isEmpty())
        return fail(QStringLiteral("password hashing failed"));

    // From here on, what this run made is taken away again when a later step fails.
    QStringList madeDirs;
    // Collects every ancestor of dir that does not exist yet, stopping at the first one that does.
    // For example, for /srv/a/b with only /srv present, madeDirs becomes [/srv/a/b, /srv/a]. It
    // runs before mkpath, so only folders this run creates are listed.
    for (QString d = dir; !QFileInfo::exists(d); d = QFileInfo(d).absolutePath())
        madeDirs << d;
    // --database may hold a path such as data/qor.db. Its missing parent folders are added too,
    // skipping those already listed.
    if (!dbFile.isEmpty())
        for (QString d = QFileInfo(dbFile).absolutePath(); !QFileInfo::exists(d) && !madeDirs.contains(d);
             d = QFileInfo(d).absolutePath())
            madeDirs << d;
    bool madeDbFile = false;
    bool done = false;
    // Runs on every return while done is false. The connection is closed first so that the files
    // it holds can be removed.
    const auto undo = qScopeGuard([&] {
        if (done)
            return;
        conn.close();
        // Only a file this run created is deleted, along with SQLite's side files. A file being
        // replaced under --force is never removed.
        if (madeDbFile)
            for (const char *suffix : {"", "-journal", "-wal", "-shm"})
                QFile::remove(dbFile + QLatin1String(suffix));
        // Longest paths go first, so a child folder is removed before its parent. rmdir removes
        // only empty folders.
        std::sort(madeDirs.begin(), madeDirs.end(), [](const QString &x, const QString &y) { return x.size() > y.size(); });
        for (const QString &d : madeDirs)
            QDir().rmdir(d);   // only when empty: never anything that was not ours
    });
    if (!QDir().mkpath(dir))
        return fail(QStringLiteral("cannot create the folder %1").arg(dir));

    // server.dat is opened for writing now, so that a folder we cannot write to stops
    // the run before the database is made; it is put in place after the database.
    const QString serverDat = QDir(dir).filePath(QStringLiteral("server.dat"));
    IniFile ini(serverDat);
    cfg.writeTo(ini);
    // QSaveFile writes to a temporary file. server.dat is replaced only by the commit further
    // down, and a QSaveFile destroyed without commit discards what it wrote, so every failed
    // return leaves the old server.dat alone.
    QSaveFile datFile(serverDat);
    if (!datFile.open(QIODevice::WriteOnly) || datFile.write(ini.toBytes()) < 0)
        return fail(QStringLiteral("cannot write %1: %2; nothing was changed").arg(serverDat, datFile.errorString()));

    QSqlDatabase db;
    if (!dbFile.isEmpty()) {
        // madeDbFile is set only after the empty file exists, so the undo guard never deletes a
        // file it did not make.
        if (!replacing) {
            // A fresh file: the connection refuses to create one, so we do.
            QDir().mkpath(QFileInfo(dbFile).absolutePath());
            QFile f(dbFile);
            if (!f.open(QIODevice::WriteOnly))
                return fail(QStringLiteral("cannot create %1: %2").arg(dbFile, f.errorString()));
            f.close();
            madeDbFile = true;
        }
        if (!conn.open(cfg, dir))
            return fail(QStringLiteral("cannot open %1: %2").arg(dbFile, conn.lastError()));
        db = conn.db();
        // Only a fresh file is switched to WAL. A replaced file keeps the journal mode it has.
        if (!replacing) {
            // Write-ahead log: readers are not blocked by a writer and a commit costs one sync.
            QSqlQuery wal(db);
            if (!wal.exec(QStringLiteral("PRAGMA journal_mode=WAL")))
                return fail(QStringLiteral("cannot set up %1: %2").arg(dbFile, wal.lastError().text()));
        }
        // The database's own write lock, held until the new tables are committed: a
        // program writing to the old ones makes us wait, then refuse; it never loses
        // its file under it.
        QSqlQuery lock(db);
        // This exclusive transaction is also the one that createSchema and the inserts below run
        // in, and the commit further down ends it.
        if (!lock.exec(QStringLiteral("BEGIN EXCLUSIVE"))) {
            const QString code = lock.lastError().nativeErrorCode();
            // SQLite result codes 5 (SQLITE_BUSY) and 6 (SQLITE_LOCKED) mean another connection
            // holds the file. Any other failure is reported as the file not being a database.
            if (code == QLatin1String("5") || code == QLatin1String("6"))
                return fail(QStringLiteral("%1 is in use by another program (%2); close it and try again, "
                                           "nothing was changed")
                                .arg(dbFile, lock.lastError().text()));
            return fail(QStringLiteral("cannot open %1 as a database: %2; nothing was changed")
                            .arg(dbFile, lock.lastError().text()));
        }
    } else {
        // On a server the plain Qt transaction plays the role of the SQLite lock above.
        db = conn.db();
        db.transaction();
    }

    // The deal tables run from catalogue::kFirstYear to this year, as the summary printed below
    // says.
    const int lastYear = QDate::currentDate().year();
    qordb::UserRow admin;
    admin.fullName = fullName;
    admin.login = login;
    admin.passwordHash = hash;
    admin.adm = true;
    // Default-constructed. The summary prints these defaults as the commissions stored by
    // insertSettings.
    const qordb::SellerCommissions commissions;
    // The steps short-circuit, so error holds the first failure. On PostgreSQL the security is
    // installed inside the same transaction, so a failed install also leaves no tables.
    if (!qordb::createSchema(db, cfg.driver, lastYear, force, &error)
        || !qordb::insertUser(db, cfg.driver, admin, &error)
        || !qordb::insertSettings(db, cfg.driver, commissions, &error)
        || (cfg.driver == Dialect::PostgreSQL && !qordb::installSecurity(db, true, &error))) {
        db.rollback();
        return fail(error);
    }
    // The connection is closed before server.dat is committed, so server.dat appears only once the
    // database holds its tables. If that commit fails, done is still false and the guard removes a
    // database file this run created.
    if (!db.commit())
        return fail(db.lastError().text());
    conn.close();
    if (!datFile.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(serverDat, datFile.errorString()));
    // From here on, the undo guard does nothing.
    done = true;

    const size_t tables = qordb::schemaTables(lastYear).size();
    say(QStringLiteral("Created %1 tables in %2 (%3): qor, qor%4 .. qor%5 and %6 further tables.\n")
            .arg(tables)
            .arg(dbFile.isEmpty() ? cfg.host + QLatin1Char('/') + cfg.database : dbFile,
                 ServerConfig::driverText(cfg.driver))
            .arg(catalogue::kFirstYear)
            .arg(lastYear)
            .arg(catalogue::auxTables().size()));
    say(QStringLiteral("Administrator: %1 (%2)\n").arg(login, fullName));
    say(QStringLiteral("Seller commissions: S %1, O %2, VW %3, VWU %4 Kč\n")
            .arg(commissions.s).arg(commissions.o).arg(commissions.vw).arg(commissions.vwu));
    if (cfg.driver == Dialect::PostgreSQL)
        say(QStringLiteral("Row-level security is on; map each user to his database role with qordb grant.\n"));
    say(QStringLiteral("Wrote %1\n").arg(serverDat));
    return 0;
}

// "2019-2021" gives 2019 and 2021, and "2020" gives 2020 for both, because ok2 copies ok1. "-5"
// splits into ["", "5"], the empty first part fails toInt, and so it is refused.
bool parseYears(const QString &text, int *from, int *to)
{
    const QStringList parts = text.split(QLatin1Char('-'));
    if (parts.isEmpty() || parts.size() > 2)
        return false;
    bool ok1 = false, ok2 = false;
    *from = parts[0].toInt(&ok1);
    *to = parts.size() == 2 ? parts[1].toInt(&ok2) : (ok2 = ok1, *from);
    // There is a lower bound of catalogue::kFirstYear and the years must be in order; no upper
    // bound is checked here.
    return ok1 && ok2 && *from >= catalogue::kFirstYear && *from <= *to;
}

// Reads the folder's server.dat and connects as the program does; a non-zero exit
// status, with the message said, when that fails.
int connectToFolder(const QString &dir, const QString &serverDat, Connection &conn, ServerConfig *cfg)
{
    // Each failure below has already printed its message. The non-zero status lets callers write
    // "if (const int status = ...) return status;".
    IniFile ini;
    if (!ini.load(serverDat))
        return fail(QStringLiteral("cannot read %1").arg(serverDat));
    *cfg = ServerConfig::fromIni(ini);
    // unknownDriver and unknownSslMode are non-empty when server.dat names a value that fromIni
    // did not recognise. The file is refused then, rather than connected with a guess.
    if (!cfg->unknownDriver.isEmpty())
        return fail(QStringLiteral("%1 names an unknown driver \"%2\" (known: %3)")
                        .arg(serverDat, cfg->unknownDriver, ServerConfig::knownDriverNames()));
    if (!cfg->unknownSslMode.isEmpty())
        return fail(QStringLiteral("%1 names an unknown TLS mode \"%2\" (known: %3)")
                        .arg(serverDat, cfg->unknownSslMode, ConnectionSettings::sslModes().join(QStringLiteral(", "))));
    QString error;
    if (!driverAvailable(*cfg, &error))
        return fail(error);
    if (!conn.open(*cfg, dir))
        return fail(QStringLiteral("cannot connect: %1").arg(conn.lastError()));
    return 0;
}

// The same for a folder that must hold its server.dat already.
int connectToProgramFolder(const QString &dir, Connection &conn, ServerConfig *cfg)
{
    const QString serverDat = QDir(dir).filePath(QStringLiteral("server.dat"));
    // The message differs from demo's: here DIR is checked to be a program folder at all, not one
    // waiting for init.
    if (!QFileInfo::exists(serverDat))
        return fail(QStringLiteral("%1 not found (DIR is the program folder)").arg(serverDat));
    return connectToFolder(dir, serverDat, conn, cfg);
}

// Checks server.dat itself so it can tell the user to run init, then connects through
// connectToFolder. fillDemo does all the writing.
int demo(const Args &a)
{
    const QString dir = QDir(a.dir).absolutePath();
    const QString serverDat = QDir(dir).filePath(QStringLiteral("server.dat"));
    if (!QFileInfo::exists(serverDat))
        return fail(QStringLiteral("%1 not found (run qordb init first)").arg(serverDat));

    qordb::DemoOptions opt;
    if (a.values.contains(QStringLiteral("--deals-per-year"))) {
        bool ok = false;
        opt.dealsPerYear = a.values[QStringLiteral("--deals-per-year")].toInt(&ok);
        // 0 is accepted. Options left unset keep the DemoOptions defaults, and years left at 0
        // mean "today minus two" to "today".
        if (!ok || opt.dealsPerYear < 0 || opt.dealsPerYear > kMaxDealsPerYear)
            return fail(QStringLiteral("--deals-per-year needs a whole number from 0 to %1 "
                                       "(the program holds a whole year in memory)")
                            .arg(kMaxDealsPerYear),
                        2);
    }
    if (a.values.contains(QStringLiteral("--years"))
        && !parseYears(a.values[QStringLiteral("--years")], &opt.fromYear, &opt.toYear))
        return fail(QStringLiteral("--years needs FROM-TO, e.g. %1-%2, from %3 on")
                        .arg(QDate::currentDate().year() - 2)
                        .arg(QDate::currentDate().year())
                        .arg(catalogue::kFirstYear), 2);

    ServerConfig cfg;
    Connection conn(QStringLiteral("qordb"));
    // A non-zero status means connectToFolder has already said why.
    if (const int status = connectToFolder(dir, serverDat, conn, &cfg))
        return status;

    QString error;
    QElapsedTimer timer;
    timer.start();
    qordb::DemoResult res;
    if (!qordb::fillDemo(conn.db(), cfg.driver, opt, &res, &error))
        return fail(error);

    say(QStringLiteral("Rows added:\n"));
    for (const auto &[table, n] : res.rows)
        say(QStringLiteral("  %1 %2\n").arg(table, -10).arg(n));
    say(QStringLiteral("Reminders due today: %1\n").arg(res.alarmsToday));
    say(QStringLiteral("Users (login, role, password):\n"));
    // A password is shown only for a login that this run created. Existing logins keep their
    // password, and it is not printed.
    for (const qordb::DemoUser &u : res.users)
        say(QStringLiteral("  %1 %2 %3\n")
                .arg(u.login, -15)
                .arg(u.role, -41)
                .arg(u.created ? u.password : QStringLiteral("(existed already, unchanged)")));
    // Milliseconds become seconds with one decimal. For example, 12345 ms prints as "12.3".
    say(QStringLiteral("Done in %1 s.\n").arg(double(timer.elapsed()) / 1000.0, 0, 'f', 1));
    return 0;
}

// Runs the steps in one transaction; false (after rolling back) with the first error.
bool inTransaction(QSqlDatabase db, const std::function<bool(QString *)> &steps, QString *error)
{
    // Driver messages are simplified, with runs of whitespace and newlines collapsed, so each fits
    // on one line. The steps must set *error themselves before returning false.
    if (!db.transaction()) {
        *error = db.lastError().text().simplified();
        return false;
    }
    if (!steps(error)) {
        db.rollback();
        return false;
    }
    if (db.commit())
        return true;
    *error = db.lastError().text().simplified();
    // A failed commit is followed by a rollback, so the connection is not left inside an open
    // transaction.
    db.rollback();
    return false;
}

// Converts a database made by an earlier version of the program: the users' PASS
// column is widened so that it holds password hashes, the change history table is
// added, the deal tables of the years begun since are made, every row stays; on
// PostgreSQL the rights the server keeps are installed (again), also on those tables.
int upgrade(const Args &a)
{
    // Each part is its own transaction, so a later failure keeps the earlier parts. That is why
    // the last message speaks only of "this step".
    const QString dir = QDir(a.dir).absolutePath();
    ServerConfig cfg;
    Connection conn(QStringLiteral("qordb"));
    if (const int status = connectToProgramFolder(dir, conn, &cfg))
        return status;
    QString error;
    QSqlDatabase db = conn.db();
    // A file that is no database, or one without the users, has nothing to say about
    // its column: the server's word is the answer.
    QSqlQuery count(db);
    // The count doubles as a check that the file is a database and holds the users table. The
    // number is only reported.
    if (!count.exec(QStringLiteral("SELECT COUNT(*) FROM pass")) || !count.next())
        return fail(QStringLiteral("cannot read the table pass of %1: %2")
                        .arg(cfg.driver == Dialect::SQLite ? QDir(dir).absoluteFilePath(cfg.database) : cfg.database,
                             count.lastError().text().simplified()));
    const int users = count.value(0).toInt();
    // Releases the result set before the schema is changed on the same connection.
    count.finish();
    bool changed = false;
    const int wanted = pass::PASS.def->size;
    const int width = qordb::passwordColumnWidth(db, cfg.driver);
    // A width of 0 is not widened.
    if (width != 0 && width < wanted) {
        if (!qordb::widenPasswordColumn(db, cfg.driver, &error))
            return fail(QStringLiteral("widening the column PASS of table pass failed, nothing was changed: %1").arg(error));
        say(QStringLiteral("Widened the column PASS of table pass from %1 to %2 characters; %3 users kept.\n")
                .arg(width).arg(wanted).arg(users));
        say(QStringLiteral("Passwords are stored as hashes from the next login or change of each user.\n"));
        changed = true;
    }
    if (!history::exists(db)) {
        if (!db.transaction())
            return fail(db.lastError().text());
        if (!qordb::createHistory(db, cfg.driver, &error)) {
            db.rollback();
            return fail(QStringLiteral("adding the change history failed, it was not added: %1").arg(error));
        }
        if (!db.commit())
            return fail(db.lastError().text());
        say(QStringLiteral("Added the change history table %1.\n").arg(history::kTable));
        changed = true;
    }
    // Compared without regard to case, because a server may report names in another case than
    // catalogue gives them.
    const QStringList present = db.tables(QSql::Tables);
    QStringList made;
    for (int y = catalogue::kFirstYear; y <= QDate::currentDate().year(); ++y)
        if (!present.contains(catalogue::dealTableName(y), Qt::CaseInsensitive))
            made << catalogue::dealTableName(y);
    if (!changed && made.isEmpty())
        say(QStringLiteral("Nothing to do: the column PASS of table pass already holds password hashes "
                           "and the change history table is there.\n"));
    // SQLite with no tables missing stops here. On PostgreSQL the run goes on even after "Nothing
    // to do", because the security is installed again every time.
    if (cfg.driver == Dialect::SQLite && made.isEmpty())
        return 0;
    const bool ok = inTransaction(conn.db(), [&](QString *e) {
        QSqlQuery q(db);
        for (const QString &t : made)
            if (!q.exec(qordb::createTableSql(cfg.driver, catalogue::dealTable(t.mid(3).toInt())))) {
                *e = QStringLiteral("creating table %1 failed: %2").arg(t, q.lastError().text().simplified());
                return false;
            }
        return cfg.driver != Dialect::PostgreSQL || qordb::installSecurity(db, false, e);
    }, &error);
    if (!ok)
        return fail(QStringLiteral("%1; nothing of this step was changed").arg(error));
    if (!made.isEmpty())
        say(QStringLiteral("Created the deal tables %1.\n").arg(made.join(QStringLiteral(", "))));
    if (cfg.driver == Dialect::PostgreSQL)
        say(QStringLiteral("Row-level security is installed and on.\n"));
    return 0;
}

// The commands of the rights the server keeps: the folder's database on PostgreSQL.
int withRights(const Args &a, const std::function<int(const QSqlDatabase &)> &command)
{
    // The Connection is a local, so it stays open while command runs. The int that command returns
    // becomes the exit status.
    const QString dir = QDir(a.dir).absolutePath();
    ServerConfig cfg;
    Connection conn(QStringLiteral("qordb"));
    if (const int status = connectToProgramFolder(dir, conn, &cfg))
        return status;
    if (cfg.driver != Dialect::PostgreSQL)
        return fail(QStringLiteral("the database of %1 is on %2: database roles and row-level security are kept on "
                                   "PostgreSQL only; elsewhere the program's rights are the only ones")
                        .arg(dir, ServerConfig::driverText(cfg.driver)));
    return command(conn.db());
}

int roles(const Args &a)
{
    // A mapping whose user has no login is shown as "#" followed by the user id. Fields are
    // separated by a tab.
    return withRights(a, [](const QSqlDatabase &db) {
        std::vector<qordb::RoleMapping> list;
        QString error;
        if (!qordb::listRoles(db, &list, &error))
            return fail(QStringLiteral("cannot read the mapping (run qordb upgrade first?): %1").arg(error));
        for (const qordb::RoleMapping &m : list)
            say(QStringLiteral("%1\t%2\n").arg(m.login.isEmpty() ? QStringLiteral("#%1").arg(m.userId) : m.login, m.role));
        return 0;
    });
}

// Both options are checked, and the password read, before any connection is made. Without
// --password-stdin the optional stays empty and is handed to grantRole that way.
int grant(const Args &a)
{
    const QString login = a.values.value(QStringLiteral("--login"));
    const QString role = a.values.value(QStringLiteral("--role"));
    if (login.isEmpty() || role.isEmpty())
        return fail(QStringLiteral("grant needs --login LOGIN and --role ROLE"), 2);
    std::optional<QString> password;
    if (a.flags.contains(QStringLiteral("--password-stdin"))) {
        QString plain, error;
        // Unlike init, the name passed to readPassword here is the database role, not the program
        // login.
        if (!cli::readPassword(true, role, &plain, &error))
            return fail(error);
        password = plain;
    }
    return withRights(a, [&](const QSqlDatabase &db) {
        QString error;
        if (!inTransaction(db, [&](QString *e) { return qordb::grantRole(db, login, role, password, e); }, &error))
            return fail(QStringLiteral("cannot map %1 to role %2: %3").arg(login, role, error));
        say(QStringLiteral("%1\t%2\n").arg(login, role));
        return 0;
    });
}

// Prints nothing on success. The exit status 0 is the only sign that the role was revoked.
int revoke(const Args &a)
{
    const QString login = a.values.value(QStringLiteral("--login"));
    if (login.isEmpty())
        return fail(QStringLiteral("revoke needs --login LOGIN"), 2);
    return withRights(a, [&](const QSqlDatabase &db) {
        QString error;
        if (!inTransaction(db, [&](QString *e) { return qordb::revokeRole(db, login, e); }, &error))
            return fail(QStringLiteral("cannot revoke the role of %1: %2").arg(login, error));
        return 0;
    });
}

int policies(const Args &a)
{
    // Compared case-sensitively, so only exactly "on" or "off" passes.
    const QString state = a.positional.value(1);
    if (state != QLatin1String("on") && state != QLatin1String("off"))
        return fail(QStringLiteral("policies needs on or off after DIR"), 2);
    return withRights(a, [&](const QSqlDatabase &db) {
        QString error;
        const bool on = state == QLatin1String("on");
        if (!inTransaction(db, [&](QString *e) { return qordb::setPolicies(db, on, e); }, &error))
            return fail(QStringLiteral("cannot switch the row-level security %1: %2").arg(state, error));
        say(QStringLiteral("Row-level security is %1.\n").arg(state));
        return 0;
    });
}

} // namespace

int main(int argc, char **argv)
{
    // QCoreApplication supplies arguments() and must exist before the Qt SQL and file calls in the
    // commands.
    QCoreApplication app(argc, argv);
    const QStringList argv_ = app.arguments();
    // Checked before parsing, so "qordb grant --help" prints the usage even with required options
    // missing.
    if (argv_.contains(QStringLiteral("--help")) || argv_.contains(QStringLiteral("-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    Args args;
    QString error;
    if (!parseArgs(argv_, &args, &error))
        return fail(error + QStringLiteral(" (see qordb --help)"), 2);
    // Must list the same commands as commandOptions. parseArgs has already refused any other name,
    // so the lookup below always finds a function.
    const QHash<QString, int (*)(const Args &)> commands = {
        {"init", init}, {"demo", demo}, {"upgrade", upgrade}, {"roles", roles},
        {"grant", grant}, {"revoke", revoke}, {"policies", policies},
    };
    return commands.value(args.command)(args);
}
