// Figures of the client dataset engine against what a user could get from
// SQLite on the same data, measured side by side in one run.
// Usage: qor-bench DIR [YEAR]   (QOR_BENCH_PASSWORD: the admin's password, for the start-up figures)
// DIR holds a server.dat naming an SQLite database filled by `qordb demo`.
// QOR_BENCH_PG: a folder whose server.dat names a PostgreSQL database filled by
// `qordb demo` with at least 2,000 deals, for the write-back figure there.
//
// Every figure is the median of five runs with the fastest and slowest beside
// it. The references get the best SQLite can do for each question: a handle in
// the same threading mode as ours, an index made for the query (in a copy of
// the database, so ours reads the file as the program finds it), one statement
// where one statement answers, a statement prepared once. A line ending in
// _busy takes the figure before it again while a spinning thread holds every
// core but one, as on a dealership's PC at work.

#include "app/serverconfig.h"
#include "app/inifile.h"
#include "app/session.h"
#include "data/dataset.h"
#include "data/history.h"
#include "deals/search.h"
#include "data/values.h"
#include "reports/engine.h"
#include "reports/monthend.h"
#include "reports/xlsxexport.h"
#include "deals/columnsets.h"
#include "gui/application.h"
#include "gui/historywindow.h"
#include "gui/mainwindow.h"
#include "gui/qtplatform.h"
#include "platform/clock.h"
#include "platform/scripted.h"

#include <kainjow/mustache.hpp>

#include <QApplication>
#include <QCollator>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QPushButton>
#include <QSplashScreen>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <sqlite3.h>
#include <thread>
#include <xlsxwriter.h>
#ifdef QOR_BENCH_LIBPQ
#include <libpq-fe.h>
#endif

using namespace qor;

namespace {

constexpr int kRuns = 5;

// One figure: the milliseconds of each run, kept in run order. The median, lo and hi read them
// without reordering the stored list, and each of the three gives 0 when no run was recorded.
struct Figure {
    std::vector<double> ms;
    double median() const
    {
        // Sorts a copy and takes the element at size/2. For five runs {4, 9, 2, 7, 5} the sorted
        // copy is {2, 4, 5, 7, 9}, so the median is 5. With an even count it takes the upper of
        // the two middle values, not their mean.
        std::vector<double> s = ms;
        std::sort(s.begin(), s.end());
        return s.empty() ? 0 : s[s.size() / 2];
    }
    double lo() const { return ms.empty() ? 0 : *std::min_element(ms.begin(), ms.end()); }
    double hi() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

// Milliseconds on the steady clock since t0, as a double so sub-millisecond figures keep their
// fraction. The steady clock does not jump when the wall clock is set, so a time change during a
// run cannot make a figure negative.
double since(std::chrono::steady_clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Calls the optional setup, then times only the work, once per run. Whatever setup does, such as
// closing a dataset or clearing an index, stays outside the figure, because the clock is read
// after it returns.
Figure measure(const std::function<void()> &setup, const std::function<void()> &work, int runs = kRuns)
{
    Figure fig;
    for (int r = 0; r < runs; ++r) {
        if (setup)
            setup();
        const auto t0 = std::chrono::steady_clock::now();
        work();
        fig.ms.push_back(since(t0));
    }
    return fig;
}

// Reference and ours in turn, so that both see the same load of the machine.
std::pair<Figure, Figure> alternating(const std::function<void()> &reference, const std::function<void()> &ours)
{
    Figure ref, our;
    // In each round the reference is timed first and ours right after it, with nothing untimed
    // between them. A burst of load on the machine during one round therefore falls on both sides,
    // instead of on whichever side happened to run in that moment.
    for (int r = 0; r < kRuns; ++r) {
        auto t0 = std::chrono::steady_clock::now();
        reference();
        ref.ms.push_back(since(t0));
        t0 = std::chrono::steady_clock::now();
        ours();
        our.ms.push_back(since(t0));
    }
    return {ref, our};
}

// Counts the targets missed over the whole run. reportRatio, reportAbsolute, the export memory
// check and the open memory check in main add to it. main prints it at the end, but the process
// still returns 0 whatever its value.
int missed = 0;

// target > 0: ratio ours/reference must not exceed it; 0: shown for information.
void reportRatio(const char *name, const Figure &ours, const Figure &ref, double target, const char *refName)
{
    // Median against median, so one slow run on either side does not move the verdict. For
    // example, ours 12 ms and a reference of 10 ms give 1.2, which misses a target of 1.1 and
    // meets one of 1.3.
    const double ratio = ours.median() / ref.median();
    // Stays "info" when no target is given. Otherwise snprintf fills it with text such as "<=1.10
    // MISSED", which fits in the 32 bytes.
    char verdict[32] = "info";
    if (target > 0) {
        std::snprintf(verdict, sizeof verdict, "<=%.2f %s", target, ratio <= target ? "ok" : "MISSED");
        // The comparison adds 1 only when the ratio is over the target. A target of 0 never
        // reaches this line, so information-only figures never count as missed.
        missed += ratio > target;
    }
    std::printf("%-24s ours=%10.3f [%.3f-%.3f] ms  ref=%10.3f [%.3f-%.3f] ms  ratio=%7.3f  target %-12s  (%s)\n",
                name, ours.median(), ours.lo(), ours.hi(), ref.median(), ref.lo(), ref.hi(), ratio, verdict, refName);
    std::fflush(stdout);
}

// An absolute figure with no reference: the target is in milliseconds.
void reportAbsolute(const char *name, const Figure &ours, double targetMs, const char *what)
{
    // Only the median meets the millisecond target. With the 100 ms target of the history window,
    // runs of 60, 70, 85, 90 and 150 ms pass on the median of 85, although one run exceeded the
    // target.
    const bool ok = ours.median() <= targetMs;
    missed += !ok;
    std::printf("%-24s ours=%10.3f [%.3f-%.3f] ms  target <=%.1f ms %s  (%s)\n", name, ours.median(), ours.lo(),
                ours.hi(), targetMs, ok ? "ok" : "MISSED", what);
    std::fflush(stdout);
}

// Prints "qor-bench: ", the message with up to two string arguments filled into fmt, and a line
// end, then ends the process with status 1. The checks in this file call it, so a mismatch stops
// the run instead of printing a figure built on wrong data.
[[noreturn]] void die(const char *fmt, const char *a = "", const char *b = "")
{
    std::fprintf(stderr, "qor-bench: ");
    std::fprintf(stderr, fmt, a, b);
    std::fprintf(stderr, "\n");
    std::exit(1);
}

// Untimed preparation before each run of both: the open figures start from empty storage.
std::pair<Figure, Figure> alternatingFromEmpty(const std::function<void()> &clearReference,
                                               const std::function<void()> &reference,
                                               const std::function<void()> &clearOurs, const std::function<void()> &ours)
{
    // Each clear step runs before its side and outside the timed span. Each open therefore starts
    // from empty storage, and neither figure includes freeing the previous load. Ours is cleared
    // only after the reference has finished, so both loads never sit in memory at the same moment.
    Figure ref, our;
    for (int r = 0; r < kRuns; ++r) {
        clearReference();
        auto t0 = std::chrono::steady_clock::now();
        reference();
        ref.ms.push_back(since(t0));
        clearOurs();
        t0 = std::chrono::steady_clock::now();
        ours();
        our.ms.push_back(since(t0));
    }
    return {ref, our};
}

// A dealership's PC at work: while it lives, a spinning thread pinned to each core
// but one, for ours and the reference alike.
class BusyMachine {
public:
    // Lists the cores this process may run on, then starts one spinning thread for each core but
    // the first. With eight allowed cores, seven spinners start and the lowest-numbered core gets
    // none. With one core, no thread starts and the busy figures match a quiet machine.
    BusyMachine()
    {
        cpu_set_t ours;
        CPU_ZERO(&ours);
        if (sched_getaffinity(0, sizeof ours, &ours) != 0)
            die("busy: the cores of this process are unknown");
        std::vector<int> cores;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &ours))
                cores.push_back(c);
        // k starts at 1, so cores[0] is the one core left without a spinner.
        for (size_t k = 1; k < cores.size(); ++k)
            spinners_.emplace_back([this, core = cores[k]] {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(core, &one);
                // Each spinner binds itself to its one core before it counts itself as spinning.
                // When the constructor's wait ends, every spinner has therefore run its binding
                // call.
                pthread_setaffinity_np(pthread_self(), sizeof one, &one);
                ++spinning_;
                // Relaxed order is enough: the flag carries no other data with it, and the loop
                // only has to see the store at some point after the destructor makes it.
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
        // Yields instead of sleeping, so the wait ends as soon as the last spinner counts itself.
        while (spinning_ < spinners_.size())   // every core taken before the first run
            std::this_thread::yield();
    }
    // Copying is deleted because each spinner's lambda captures this. A copy would share threads
    // that read the flag of another object, and each destructor would join them.
    BusyMachine(const BusyMachine &) = delete;
    BusyMachine &operator=(const BusyMachine &) = delete;
    ~BusyMachine()
    {
        // Setting the flag and joining every thread ends the busy load exactly at the end of the
        // scope that made the object, before the next figure starts.
        stop_ = true;
        for (std::thread &t : spinners_)
            t.join();
    }

private:
    std::vector<std::thread> spinners_;
    // Counted up by each spinner once it is bound to its core. The constructor waits until this
    // equals the number of threads started.
    std::atomic<size_t> spinning_{0};
    std::atomic<bool> stop_{false};
};

sqlite3_stmt *prepare(sqlite3 *db, const std::string &sql)
{
    // Passes the text's length, so SQLite needs no scan for a terminator. A failure ends the run
    // with SQLite's message and the SQL, so callers get the statement of a successful prepare.
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK)
        die("%s: %s", sqlite3_errmsg(db), sql.c_str());
    return st;
}

void exec(sqlite3 *db, const std::string &sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK)
        die("%s: %s", err ? err : "?", sql.c_str());
}

// All rows of the first column as integers.
std::vector<int64_t> ids(sqlite3 *db, const std::string &sql)
{
    // Reads column 0 of each row as a 64-bit integer, until the first step that does not give a
    // row. The statement is finalized before returning, so each call prepares anew.
    std::vector<int64_t> out;
    sqlite3_stmt *st = prepare(db, sql);
    while (sqlite3_step(st) == SQLITE_ROW)
        out.push_back(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    return out;
}

// The one row of a statement as doubles.
std::vector<double> oneRow(sqlite3 *db, const std::string &sql)
{
    // Only the first row is read. With no row the vector is empty, which the callers test by size
    // before they compare counts or totals.
    std::vector<double> out;
    sqlite3_stmt *st = prepare(db, sql);
    if (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < sqlite3_column_count(st); ++c)
            out.push_back(sqlite3_column_double(st, c));
    sqlite3_finalize(st);
    return out;
}

// The reference storage: what a tight loop over the C API would keep.
struct RawColumn {
    // Picks the storage for every value of the column: floats go to f, integers and dates to i,
    // and texts to bytes with one end offset per row.
    int type = 0;   // 0 float, 1 integer, 2 text, 3 date
    std::vector<double> f;
    std::vector<int64_t> i;
    std::vector<uint32_t> offsets;
    std::string bytes;
    // The bytes of the payload alone: 8 per float or integer, 4 per offset and one per text byte,
    // without the vectors' spare capacity. main compares this sum with the heap that ours adds
    // when it opens.
    size_t size() const { return f.size() * 8 + i.size() * 8 + offsets.size() * 4 + bytes.size(); }
};

void rawLoad(sqlite3 *db, const std::string &sql, std::vector<RawColumn> &cols)
{
    // Types each column once from its declared type, then appends every row's values to its
    // column. A text column keeps its values back to back in bytes, with the end of each one in
    // offsets. Row k therefore spans offsets[k-1] to offsets[k], and row 0 starts at 0.
    sqlite3_stmt *st = prepare(db, sql);
    const int n = sqlite3_column_count(st);
    cols.assign(size_t(n), {});
    for (int c = 0; c < n; ++c) {
        const char *decl = sqlite3_column_decltype(st, c);
        const QString d = QString::fromLatin1(decl ? decl : "").toUpper();
        // The first matching test wins. CHAR or TEXT makes a text before DATE or INT is looked at,
        // so VARCHAR is a text and DATETIME a date. A column with no declared type, such as an
        // expression, falls through to float.
        cols[size_t(c)].type = d.contains("CHAR") || d.contains("TEXT") ? 2 : d.contains("DATE") ? 3
                               : d.contains("INT") || d.contains("BOOL") ? 1 : 0;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < n; ++c) {
            RawColumn &col = cols[size_t(c)];
            const bool null = sqlite3_column_type(st, c) == SQLITE_NULL;
            switch (col.type) {
            // NULL becomes NaN in a float column and INT64_MIN in integer and date columns, so
            // every row still takes exactly one slot in its vector.
            case 0: col.f.push_back(null ? NAN : sqlite3_column_double(st, c)); break;
            case 1: col.i.push_back(null ? INT64_MIN : sqlite3_column_int64(st, c)); break;
            case 3: {
                const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                // A date's text is converted to one integer by wallclock::parseIso during the
                // load, so the reference pays for the same conversion that typed storage needs.
                col.i.push_back(null ? INT64_MIN : wallclock::parseIso({p, size_t(sqlite3_column_bytes(st, c))}));
                break;
            }
            default: {
                if (!null)
                    col.bytes.append(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                     size_t(sqlite3_column_bytes(st, c)));
                // A NULL text appends no bytes but still records an offset. It therefore reads as
                // an empty span, the same as an empty string.
                col.offsets.push_back(uint32_t(col.bytes.size()));
            }
            }
        }
    }
    sqlite3_finalize(st);
}

size_t heapInUse()
{
    // Reads glibc's malloc statistics: bytes handed out in small blocks plus those in blocks
    // mapped on their own. Pages that were freed but are still held by the allocator are not
    // counted.
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;   // small blocks plus the large ones malloc maps directly
}

// The sorts of the deal list, as the session defines them, with the SQL that gives the same order.
struct Sort {
    // name is the sort's index name in the dataset, and also the suffix of the reference's
    // bench_sort_ index. fields lists the dataset fields to sort by, separated by ';' when there
    // are several.
    const char *name, *fields;
    IndexOptions options;
    const char *orderBy;      // ties by id, as ours keeps the server's order among equals
    // The columns of the reference index, written like orderBy so that SQLite can walk the index
    // in the warm sort figure.
    const char *indexCols;
    bool byteOrder;           // the SQL order is ours exactly (no national collation involved)
};
// The byte-ordered sorts must give the very same ids as SQLite. The others are ordered with nocase
// in SQLite, so they are only checked to hold the same rows, and then pair by pair with a Czech
// collator.
const Sort kSorts[] = {
    {"dat", "DATUM", {true, false}, "datum desc, id", "datum desc, id", true},
    {"odber", "ODBERATEL", {false, true}, "odberatel collate nocase, id", "odberatel collate nocase, id", false},
    {"pro", "PROVOZ;DATUM", {true, false}, "provoz desc, datum desc, id", "provoz desc, datum desc, id", true},
    {"mod", "MODELVOZU", {false, true}, "modelvozu collate nocase, id", "modelvozu collate nocase, id", false},
    {"nw", "CISLOKOMIS", {false, true}, "cislokomis collate nocase, id", "cislokomis collate nocase, id", false},
    {"adp", "CISFAKADP", {false, true}, "cisfakadp collate nocase, id", "cisfakadp collate nocase, id", false},
};

#ifdef QOR_BENCH_LIBPQ
// The reference read of PostgreSQL: the whole result in one go, typed by the
// column's type into the same kind of columns as rawLoad.
void rawLoadPg(PGconn *pg, const std::string &sql, std::vector<RawColumn> &cols)
{
    // PQexec fetches the whole result into client memory before the loop starts, so the timed load
    // includes the transfer. Every value arrives as text and is converted here.
    PGresult *res = PQexec(pg, sql.c_str());
    if (PQresultStatus(res) != PGRES_TUPLES_OK)
        die("PostgreSQL: %s", PQerrorMessage(pg));
    const int n = PQnfields(res), rows = PQntuples(res);
    cols.assign(size_t(n), {});
    for (int c = 0; c < n; ++c) {
        const Oid t = PQftype(res, c);
        // Maps each column's type id to the same four storage kinds as rawLoad. Any type not
        // listed becomes a float and is read with strtod.
        cols[size_t(c)].type = t == 25 || t == 1043 || t == 1042 ? 2 : t == 1114 || t == 1184 || t == 1082 ? 3
                               : t == 16 || t == 20 || t == 21 || t == 23 ? 1 : 0;
    }
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < n; ++c) {
            RawColumn &col = cols[size_t(c)];
            const bool null = PQgetisnull(res, r, c);
            const char *v = PQgetvalue(res, r, c);
            switch (col.type) {
            case 0: col.f.push_back(null ? NAN : std::strtod(v, nullptr)); break;
            // A boolean arrives as the text t or f and becomes 1 or 0. Any other integer is parsed
            // in base 10.
            case 1: col.i.push_back(null ? INT64_MIN : v[0] == 't' ? 1 : v[0] == 'f' ? 0 : std::strtoll(v, nullptr, 10)); break;
            case 3: col.i.push_back(null ? INT64_MIN : wallclock::parseIso({v, size_t(PQgetlength(res, r, c))})); break;
            default:
                // A NULL text has length 0, so it appends nothing but still records its offset, as
                // in rawLoad.
                col.bytes.append(v, size_t(PQgetlength(res, r, c)));
                col.offsets.push_back(uint32_t(col.bytes.size()));
            }
        }
    }
    PQclear(res);
}

PGconn *connectPg(const ServerConfig &cfg)
{
    // Splits a trailing ":port" off the configured host. "db1:5433" gives host db1 and port 5433.
    // With no colon, or a colon at position 0, the host stays whole and the port is left unset.
    QString host = cfg.host, port;
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon > 0) {
        port = host.mid(colon + 1);
        host = host.left(colon);
    }
    const QByteArray h = host.toUtf8(), pt = port.toUtf8(), dbn = cfg.database.toUtf8();
    const char *keys[] = {"host", "port", "dbname", nullptr};
    // A null value leaves that key unset for libpq. vals points into the QByteArrays above, which
    // live until this function returns.
    const char *vals[] = {h.constData(), pt.isEmpty() ? nullptr : pt.constData(), dbn.constData(), nullptr};
    PGconn *pg = PQconnectdbParams(keys, vals, 0);
    // Any failure, an unreachable server included, ends the run with libpq's message.
    if (PQstatus(pg) != CONNECTION_OK)
        die("PostgreSQL: %s", PQerrorMessage(pg));
    return pg;
}

// Opening the deal year from PostgreSQL against a libpq loop into typed columns,
// on a quiet machine and with every core but one taken.
void pgOpen(const QString &dir, int year)
{
    // Ours opens through the program's Connection and the reference through its own libpq
    // connection to the same server. Both read every row of the year's table.
    const ServerConfig cfg = ServerConfig::fromIni(IniFile(QDir(dir).filePath("server.dat")));
    Connection conn(QStringLiteral("bench-pg-open"));
    if (!conn.open(cfg, dir))
        die("%s", qPrintable(conn.lastError()));
    PGconn *pg = connectPg(cfg);
    const std::string select = "select * from " + catalogue::dealTableName(year).toStdString();
    ClientDataset ds(catalogue::dealTable(year));
    std::vector<RawColumn> raw;
    auto measureOpen = [&] {
        // Reused for the quiet round and the busy one. After the timings it checks that the last
        // load of both holds as many rows.
        const auto figures = alternatingFromEmpty([&] { raw.clear(); raw.shrink_to_fit(); },
                                                  [&] { rawLoadPg(pg, select, raw); }, [&] { ds.close(); },
                                                  [&] { ds.open(conn, QString::fromStdString(select)); });
        // Only one of offsets, f and i is filled for a column, so their sum is the first column's
        // row count, whatever its type.
        if (raw.empty() || size_t(ds.recordCount()) != raw[0].offsets.size() + raw[0].f.size() + raw[0].i.size())
            die("PostgreSQL open: row count differs");
        return figures;
    };
    const auto [ref, ours] = measureOpen();
    std::printf("pg deals=%d\n", ds.recordCount());
    reportRatio("pg_open_table1", ours, ref, 1.1, "libpq loop into typed columns");
    Figure busyRef, busyOurs;
    {
        // The spinners live only in this block: the quiet figures above and the close below run
        // without them.
        BusyMachine busy;
        std::tie(busyRef, busyOurs) = measureOpen();
    }
    reportRatio("pg_open_table1_busy", busyOurs, busyRef, 1.3, "the same, every core but one taken");
    ds.close();
    PQfinish(pg);
}

// Write-back on PostgreSQL: ours through Qt's driver against the same check
// prepared once through libpq, one commit per change. Ours changes the first
// 1,000 deals by id, the reference the next 1,000, so neither finds the other's.
void pgWriteBack(const QString &dir, int year)
{
    const ServerConfig cfg = ServerConfig::fromIni(IniFile(QDir(dir).filePath("server.dat")));
    if (cfg.driver != Dialect::PostgreSQL)
        die("%s: server.dat must name a PostgreSQL database", qPrintable(dir));
    Connection conn(QStringLiteral("bench-pg"));
    if (!conn.open(cfg, dir))
        die("%s", qPrintable(conn.lastError()));
    const TableDef def = catalogue::dealTable(year);
    const std::string T = def.table.toStdString();
    // Ours edits the first 1,000 deals in key order and the reference updates the next 1,000, so
    // every run needs at least 2,000 deals in the table.
    const int changes = 1000;
    ClientDataset ds(def);
    // Opens only the first 1,000 deals in key order, so walking the dataset from its first row
    // edits exactly the rows that ours writes back.
    ds.open(conn, def.selectAll() + QStringLiteral(" order by ") + def.key->nameStr() + QStringLiteral(" limit %1").arg(changes));
    if (ds.recordCount() < changes)
        die("PostgreSQL: fewer than %s deals", std::to_string(2 * changes).c_str());

    // The reference's connection, to the same server as Qt's.
    PGconn *pg = connectPg(cfg);
    // Runs one statement and hands its result back for the caller to clear. Both a command result
    // and a result with rows count as success.
    auto run = [&](const char *sql) {
        PGresult *r = PQexec(pg, sql);
        if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK)
            die("PostgreSQL: %s: %s", PQerrorMessage(pg), sql);
        return r;
    };
    // The check of ours: the key and every column it read, null-safe, date-times at milliseconds.
    QString check = QStringLiteral(" where ") + def.key->nameStr() + QStringLiteral(" = $2");
    QString read = QStringLiteral("select ") + def.key->nameStr() + QStringLiteral(", CENACENIK");
    // The parameters: $1 is the new price, $2 the key, and then one from $3 on for each compared
    // column in field order. A table with 40 compared columns gives 42 parameters.
    int param = 3;
    for (const ColumnDef *c : def.fields) {
        // Long texts take no part in the check and are not read.
        if (c->isLongText())
            continue;
        const bool dateTime = c->type == FieldType::DateTime;
        QString term = dateTime ? sql::sameDateTime(Dialect::PostgreSQL, c->nameStr())
                                : sql::nullSafeEquals(Dialect::PostgreSQL, c->nameStr());
        // Each '?' of the dialect's term becomes the next numbered parameter, so the check lines
        // up with the column order in read.
        check += QStringLiteral(" and ") + term.replace(QLatin1Char('?'), QStringLiteral("$%1").arg(param++));
        // Date-times are read rounded to the millisecond: half a millisecond is added, then the
        // value is truncated. For example, 12.3456 s reads as 12.346 s, so the text bound back
        // compares equal under the millisecond test.
        read += dateTime ? QStringLiteral(", date_trunc('milliseconds', %1 + interval '500 microseconds')").arg(c->nameStr())
                         : QStringLiteral(", ") + c->nameStr();
    }
    const int nParams = param - 1;
    // Drops any statement prepared on this session, so preparing the name upd cannot fail as a
    // duplicate.
    PQclear(run("deallocate all"));
    PGresult *prep = PQprepare(pg, "upd", ("update " + T + " set CENACENIK = $1" + check.toStdString()).c_str(), nParams, nullptr);
    if (PQresultStatus(prep) != PGRES_COMMAND_OK)
        die("PostgreSQL: %s", PQerrorMessage(pg));
    PQclear(prep);
    // Reads the rows after the first 1,000 in key order. Column 0 holds the key, column 1 the
    // price, and the compared columns follow from column 2 on.
    const std::string readSql = read.toStdString() + " from " + T + " order by " + def.key->name + " offset "
                                + std::to_string(changes) + " limit " + std::to_string(changes);
    // Reads the 1,000 rows untimed, then times only the updates. With oneTransaction false, each
    // change gets its own begin and commit. Returns milliseconds per change.
    auto runReference = [&](bool oneTransaction) {
        // The values read before, as the program holds them when it writes back (not timed).
        PGresult *rows = run(readSql.c_str());
        if (PQntuples(rows) != changes)
            die("PostgreSQL: fewer than %s deals", std::to_string(2 * changes).c_str());
        std::vector<std::string> prices(static_cast<size_t>(changes));
        for (int r = 0; r < changes; ++r) {
            char buf[32];
            // "%.17g" keeps every digit of the old price plus one. Each run therefore raises a
            // stored price by exactly one, with no rounding lost in the text.
            std::snprintf(buf, sizeof buf, "%.17g", std::strtod(PQgetvalue(rows, r, 1), nullptr) + 1);
            prices[size_t(r)] = buf;
        }
        std::vector<const char *> values(static_cast<size_t>(nParams));
        const auto t0 = std::chrono::steady_clock::now();
        if (oneTransaction)
            PQclear(run("begin"));
        for (int r = 0; r < changes; ++r) {
            if (!oneTransaction)
                PQclear(run("begin"));
            values[0] = prices[size_t(r)].c_str();
            for (int c = 1; c < nParams; ++c) {
                // values[c] is parameter $(c+1). c = 1 takes the key from column 0. From c = 2 on,
                // each parameter takes the column of the same number, which skips the price in
                // column 1. So $3 gets column 2, the first compared column.
                const int col = c == 1 ? 0 : c;   // $2 the key; $3 on the compared columns, read from the third on
                // A NULL is sent as a null pointer, so the null-safe terms of the check match a
                // stored NULL.
                values[size_t(c)] = PQgetisnull(rows, r, col) ? nullptr : PQgetvalue(rows, r, col);
            }
            PGresult *u = PQexecPrepared(pg, "upd", nParams, values.data(), nullptr, nullptr, 0);
            // PQcmdTuples gives the count of rows changed as text. Anything but exactly "1" means
            // the check did not find its row, and the run ends.
            if (PQresultStatus(u) != PGRES_COMMAND_OK || std::strcmp(PQcmdTuples(u), "1") != 0)
                die("PostgreSQL write-back reference: %s", PQerrorMessage(pg));
            PQclear(u);
            if (!oneTransaction)
                PQclear(run("commit"));
        }
        if (oneTransaction)
            PQclear(run("commit"));
        const double ms = since(t0);
        PQclear(rows);
        return ms / changes;
    };
    const int price = ds.field(QStringLiteral("CENACENIK"));
    Figure ours, refEach, refAll;
    // Each round edits the same 1,000 rows again, so every price rises by one per round. Only
    // applyUpdates is timed; the edits before it are not.
    for (int r = 0; r < kRuns; ++r) {
        ds.first();
        for (int k = 0; k < changes; ++k) {
            ds.edit();
            ds.setValue(price, ds.asFloat(price) + 1);
            ds.post();
            ds.next();
        }
        const auto t0 = std::chrono::steady_clock::now();
        const ApplyResult res = ds.applyUpdates(ClientDataset::kNoLimit);
        ours.ms.push_back(since(t0) / changes);
        if (!res.ok() || res.applied != changes)
            die("PostgreSQL write-back failed: %s", qPrintable(res.lastError));
        // Both references run after ours in every round, each on its own rows, so all three see
        // the same load of the machine.
        refEach.ms.push_back(runReference(false));
        refAll.ms.push_back(runReference(true));
    }
    // What ours sent is on the server.
    PGresult *mine = run(("select CENACENIK from " + T + " order by " + def.key->name + " limit " + std::to_string(changes)).c_str());
    ds.first();
    // Compares each price on the server with the dataset's exactly, row by row in the key order
    // the dataset was opened in.
    for (int k = 0; k < changes; ++k, ds.next())
        if (std::strtod(PQgetvalue(mine, k, 0), nullptr) != ds.asFloat(price))
            die("PostgreSQL write-back: the server's rows differ from ours");
    PQclear(mine);
    reportRatio("pg_writeback_per_change", ours, refEach, 1.1, "libpq, same check prepared once, one commit each");
    // Target 0: the one-transaction reference is shown for information and never counts as missed.
    reportRatio("pg_writeback_vs_one_txn", ours, refAll, 0, "libpq, same check prepared once, one transaction for all");
    ds.close();
    PQfinish(pg);
}
#endif

// --- reports: the "Předpoklad" list to PDF against a bare painter loop, and the first preview page ---
void reportFigures(Connection &conn, ClientDataset &all, int year, const QString &select)
{
    // The template's path comes from the build's print folder. A load failure ends the run with
    // the loader's message.
    const QString path = QStringLiteral(QOR_PRINT_DIR "/predpoklady.html");
    report::ReportTemplate::Error error;
    QString message;
    std::optional<report::ReportTemplate> loaded = report::ReportTemplate::load(path, &error, &message);
    if (!loaded)
        die("%s", qPrintable(message));
    auto tmpl = std::make_shared<report::ReportTemplate>(std::move(*loaded));
    // A separate dataset of the first 10,000 rows of the select, so the PDF figure does not grow
    // with the size of the year.
    ClientDataset ten(catalogue::dealTable(year));
    ten.open(conn, select + QStringLiteral(" limit 10000"));
    const QString pdf = QDir::temp().filePath(QStringLiteral("qor-bench-report.pdf"));
    report::ReportInput in;
    in.title = QStringLiteral("Předpoklad");
    in.master = &ten;
    // Fixed header variables and a fixed print date, so both sides render the same words on every
    // page.
    in.variables = {{"eduser", "Zobrazit všechny prodejce"}, {"modvoz", "Všechny modely"}, {"skutqor", "Odběratel: "},
                    {"datvyb", "13.12.2026"}, {"prvz", "Všechny provozovny"}};
    in.printed = QStringLiteral("13.12.2026");

    // The reference: the same cells of every row, at the same places, with the same fonts, one line each.
    const report::Band *detail = tmpl->band(QStringLiteral("detail"));
    struct RefCell {
        int field;
        bool amount, date;
        double x, y, w;
        int align;
    };
    std::vector<RefCell> cells;
    // A4 in points with width and height swapped, to match the landscape orientation the writer is
    // given below.
    const QSizeF page = QPageSize(QPageSize::A4).size(QPageSize::Point).transposed();
    const double bodyW = page.width() - 2 * tmpl->marginPt;
    // A row as tall as ours lays it out (1.3 line spacings, to a quarter point), so that the pages hold as many deals.
    const double lineH = std::ceil(report::pointMetrics(tmpl->fontFamily, tmpl->fontPt, false, false).lineSpacing() * 1.3 * 4) / 4;
    // Each line of the detail band places its cells from the left margin. A cell's width is its
    // percentage of the body width: a 10 % cell of a 780 pt body is 78 pt wide and is drawn 74 pt
    // wide, 2 pt in from each side. A cell whose variable is not a dataset field still moves x
    // along but draws nothing.
    for (size_t line = 0; line < detail->rows.size(); ++line) {
        double x = tmpl->marginPt;
        for (const report::Cell &c : detail->rows[line].cells) {
            const int f = ten.fieldIndex(c.variable);
            const double w = bodyW * c.width / 100;
            if (f >= 0)
                cells.push_back({f, ten.fieldDef(f).type == FieldType::Float, ten.fieldDef(f).type == FieldType::DateTime,
                                 x + 2, line * lineH, w - 4, c.align});
            x += w;
        }
    }
    // The page furniture ours draws too, made once: the header, the column titles and the footer with
    // their texts, fills and lines, and the detail rows' stripes and lines.
    struct RefText {
        QRectF rect;
        QString text;
        int align;
        double pt;
        bool bold;
        QColor color;
    };
    std::vector<RefText> furnitureTexts;
    std::vector<std::pair<QRectF, QColor>> furnitureFills;
    std::vector<std::pair<QLineF, QColor>> furnitureLines;   // each 0.5 pt wide
    kainjow::mustache::data vars;
    for (const auto &[name, value] : in.variables)
        vars.set(name.toStdString(), value.toStdString());
    vars.set("program", "Qorvena");
    vars.set("report", in.title.toStdString());
    vars.set("printed", in.printed.toStdString());
    vars.set("rows", std::to_string(ten.recordCount()));
    vars.set("page", "1");
    vars.set("pages", "1");
    // Lays out one band's rows from y downward and returns the y below the last of them. Each row
    // is at least lineH tall. Each text is rendered from the cell's template with vars, or taken
    // from its fixed text when the cell has no template.
    auto furniture = [&](const QString &name, double y) {
        for (const report::CellRow &row : tmpl->band(name)->rows) {
            const double h = std::max(row.style.height, lineH);
            const QRectF rowRect(tmpl->marginPt, y, bodyW, h);
            if (row.style.fill.isValid())
                furnitureFills.push_back({rowRect, row.style.fill});
            if (row.style.borderTop > 0)
                furnitureLines.push_back({QLineF(rowRect.topLeft(), rowRect.topRight()), row.style.borderColor});
            if (row.style.borderBottom > 0)
                furnitureLines.push_back({QLineF(rowRect.bottomLeft(), rowRect.bottomRight()), row.style.borderColor});
            double x = tmpl->marginPt;
            for (const report::Cell &c : row.cells) {
                const double w = bodyW * c.width / 100;
                const QString text = c.tmpl ? QString::fromStdString(c.tmpl->render(vars)) : c.fixed;
                furnitureTexts.push_back({QRectF(x + 2, y, w - 4, h), text, c.align,
                                          row.style.fontPt > 0 ? row.style.fontPt : tmpl->fontPt, row.style.bold || c.bold,
                                          row.style.color});
                x += w;
            }
            y += h;
        }
        return y;
    };
    // The page header starts at the top margin, and the column titles begin 6 pt below it. The
    // detail rows begin where the titles end.
    const double detailTop = furniture(QStringLiteral("columns"), furniture(QStringLiteral("pageheader"), tmpl->marginPt) + 6);
    // The footer takes lineH per footer row, and the detail rows must end 6 pt above it. On a page
    // about 595 pt tall, with a 20 pt margin and two 15 pt footer lines, the bottom is 595 − 20 −
    // 30 − 6 = 539.
    const double footerH = lineH * double(tmpl->band(QStringLiteral("pagefooter"))->rows.size());
    const double detailBottom = page.height() - tmpl->marginPt - footerH - 6;
    furniture(QStringLiteral("pagefooter"), detailBottom + 6);
    // The stripe colour comes from the first detail line's alternate fill, and the rule between
    // records from the last line's border colour.
    const report::CellRow &stripeRow = detail->rows.front();
    const QColor rule = detail->rows.back().style.borderColor;

    int refPages = 0, ourPages = 0;
    // Draws on a fresh QPdfWriter at 72 dpi with no margins, so one painter unit is one point and
    // the cells land where ours puts them.
    auto reference = [&] {
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageOrientation(QPageLayout::Landscape);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setResolution(72);
        QPainter p(&writer);
        QFont font(tmpl->fontFamily);
        // Scales the template's size by 72 over the writer's logical dpi, so the text is drawn at
        // the template's size even when that dpi is not 72.
        font.setPointSizeF(tmpl->fontPt * 72.0 / writer.logicalDpiY());
        auto drawFurniture = [&] {
            for (const auto &[rect, color] : furnitureFills)
                p.fillRect(rect, color);
            for (const auto &[line, color] : furnitureLines) {
                p.setPen(QPen(color, 0.5));
                p.drawLine(line);
            }
            for (const RefText &t : furnitureTexts) {
                QFont f(tmpl->fontFamily);
                f.setPointSizeF(t.pt * 72.0 / writer.logicalDpiY());
                f.setBold(t.bold);
                p.setFont(f);
                p.setPen(t.color);
                p.drawText(t.rect, t.align | Qt::AlignVCenter | Qt::TextSingleLine, t.text);
            }
            // Furniture changes font and pen for its texts, so the body font and black are
            // restored before any detail row is drawn.
            p.setFont(font);
            p.setPen(Qt::black);
        };
        drawFurniture();
        refPages = 1;
        const double rowH = lineH * double(detail->rows.size());
        double y = detailTop;
        for (int r = 0; r < ten.recordCount(); ++r) {
            // A new page starts when a whole record, all its detail lines included, would cross
            // the bottom. A record is therefore never split across two pages.
            if (y + rowH > detailBottom) {
                writer.newPage();
                drawFurniture();
                ++refPages;
                y = detailTop;
            }
            // Odd records get the stripe under each of their lines, so the first record on the
            // list is never striped.
            if (r % 2 == 1 && stripeRow.style.alternate.isValid())
                for (size_t line = 0; line < detail->rows.size(); ++line)
                    p.fillRect(QRectF(tmpl->marginPt, y + line * lineH, bodyW, lineH), stripeRow.style.alternate);
            p.setPen(QPen(rule, 0.25));
            p.drawLine(QLineF(tmpl->marginPt, y + rowH, tmpl->marginPt + bodyW, y + rowH));
            p.setPen(Qt::black);
            for (const RefCell &c : cells) {
                QString t;
                if (!ten.isNullAt(r, c.field))
                    t = c.amount ? report::czechAmount(ten.valueAt(r, c.field).toDouble())
                        : c.date ? values::formatDate(ten.valueAt(r, c.field).toDateTime().date())
                                 : ten.textAt(r, c.field);
                p.drawText(QRectF(c.x, y + c.y, c.w, lineH), c.align | Qt::AlignVCenter | Qt::TextSingleLine, t);
            }
            y += rowH;
        }
    };
    // Ours prepares the report and writes the PDF in every run, so layout and writing are both
    // timed. The page counts of both sides are printed beside the figure, to show they did the
    // same amount of work.
    const auto [ref, ours] = alternating(reference, [&] {
        std::unique_ptr<report::PreparedReport> prepared = report::prepare(tmpl, in);
        if (!prepared->writePdf(pdf, &message))
            die("%s", qPrintable(message));
        ourPages = prepared->pageCount();
    });
    char refWhat[128];
    std::snprintf(refWhat, sizeof refWhat, "QPainter on QPdfWriter, same cell texts and page furniture; pages %d, ours %d",
                  refPages, ourPages);
    reportRatio("report_pdf_10000", ours, ref, 1.3, refWhat);
    QFile::remove(pdf);

    // The first page of the preview over every deal: laid out, drawn at 100 % as the window shows it.
    all.setFiltered(false);
    in.master = &all;
    int pages = 0;
    const Figure first = measure(nullptr, [&] {
        std::unique_ptr<report::PreparedReport> prepared = report::prepare(tmpl, in);
        // The image is the page size in points times 96/72. A landscape A4 page of about 842 × 595
        // pt becomes 1123 × 794 pixels.
        QImage img((prepared->pageSize() * 96.0 / 72.0).toSize(), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.scale(96.0 / 72.0, 96.0 / 72.0);
        // Only page 0 is painted. The timing is the layout of every page plus the drawing of the
        // first one.
        prepared->paint(p, 0);
        pages = prepared->pageCount();
    });
    char what[96];
    std::snprintf(what, sizeof what, "%d deals, %d pages, first page laid out and drawn", all.recordCount(), pages);
    reportAbsolute("report_first_page", first, 1000, what);
}

// --- the spreadsheet export: Vyp_f_pr of every deal against a bare writer loop ---

// The process's resident and peak resident memory, in bytes; the peak is reset by resetPeak().
size_t statusBytes(const char *key)
{
    // Finds the line that starts with key and takes the first number after it, given in kB, as
    // bytes. "VmRSS:   12345 kB" gives 12345 × 1024. A file that cannot be read, or a missing key,
    // gives 0.
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return size_t(line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong()) * 1024;
    return 0;
}
void resetPeak()
{
    // Writing to clear_refs makes the kernel count the peak resident size again from the current
    // size, as statusBytes expects. A failed open is passed over without notice.
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// The first n rows of another source.
class FirstRows : public report::XlsxRows {
public:
    // Clamps n to the source's count, so asking for more rows than exist yields all of them. cell
    // passes through unchanged.
    FirstRows(report::XlsxRows &all, int n) : all_(all), n_(std::min(n, all.count())) {}
    int count() const override { return n_; }
    report::XlsxCell cell(int row, int column) override { return all_.cell(row, column); }

private:
    report::XlsxRows &all_;
    int n_;
};

void exportFigures(ClientDataset &all)
{
    all.setFiltered(false);
    // Vyp_f_pr is applied only to collect its visible columns, then Zap_f is applied. The dataset
    // is left showing the Zap_f set for the figures that follow.
    applyColumnSet(all, ColumnSet::Vyp_f_pr);
    const std::vector<report::XlsxColumn> columns = report::visibleColumns(all);
    applyColumnSet(all, ColumnSet::Zap_f);
    const QString file = QDir::temp().filePath(QStringLiteral("qor-bench-export.xlsx"));
    const QByteArray path = QFile::encodeName(file), tmp = QFile::encodeName(QDir::tempPath());
    const QString sheet = QStringLiteral("Zobrazit všechny prodejce");

    // The reference: the library in its constant-memory mode writing the same cells
    // with the same formats, straight from the columns; no widths, no checks.
    std::vector<int> fields;
    // The dataset field of each exported column is looked up once here, outside the timed loop.
    for (const report::XlsxColumn &c : columns)
        fields.push_back(all.fieldIndex(c.field));
    auto reference = [&] {
        lxw_workbook_options o{};
        // In constant_memory mode, libxlsxwriter writes each row out to a temporary file instead
        // of keeping the whole sheet in memory. For that reason, rows are written strictly from
        // the top down.
        o.constant_memory = LXW_TRUE;
        // The temporary files go to the system's temporary folder. The const_cast only meets the
        // option's char * field.
        o.tmpdir = const_cast<char *>(tmp.constData());
        lxw_workbook *wb = workbook_new_opt(path.constData(), &o);
        lxw_worksheet *ws = workbook_add_worksheet(wb, sheet.toUtf8().constData());
        // Each format has the given font size, a medium border in one fixed colour on every side,
        // and an optional number format.
        auto framed = [wb](double size, const char *numFormat) {
            lxw_format *f = workbook_add_format(wb);
            format_set_font_size(f, size);
            format_set_border(f, LXW_BORDER_MEDIUM);
            format_set_border_color(f, 0x008000);
            if (numFormat)
                format_set_num_format(f, numFormat);
            return f;
        };
        lxw_format *title = framed(9, nullptr);
        format_set_bold(title);
        format_set_bg_color(title, 0xFFFF00);
        lxw_format *text = framed(8, nullptr), *amount = framed(8, "#,##0.00"), *date = framed(8, "d.m.yyyy");
        for (size_t c = 0; c < columns.size(); ++c)
            worksheet_write_string(ws, 0, lxw_col_t(c), columns[c].title.toUtf8().constData(), title);
        std::string s;
        // viewRows maps each visible position to a stored row. The reference reads the stored
        // columns through it directly.
        const std::vector<uint32_t> &rows = all.viewRows();
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < fields.size(); ++c) {
                const Column &col = all.column(fields[c]);
                const lxw_row_t row = lxw_row_t(r + 1);
                if (col.isNull(rows[r])) {
                    worksheet_write_blank(ws, row, lxw_col_t(c), text);
                } else if (col.type == FieldType::Float) {
                    worksheet_write_number(ws, row, lxw_col_t(c), col.floatAt(rows[r]), amount);
                } else if (col.type == FieldType::DateTime) {
                    // col.dt holds milliseconds. Dividing by 86,400,000 turns them into days, with
                    // the time of day as the fraction: 129,600,000 ms becomes 1.5 before the
                    // constant is added.
                    worksheet_write_number(ws, row, lxw_col_t(c), double(col.dt[rows[r]]) / 86400000.0 + 25569, date);
                } else {
                    // A text column holds dictionary ids. The view is copied into s because the
                    // writer needs a terminated string.
                    const std::string_view v = col.dict.view(col.t[rows[r]]);
                    s.assign(v.data(), v.size());
                    worksheet_write_string(ws, row, lxw_col_t(c), s.c_str(), text);
                }
            }
        if (workbook_close(wb) != LXW_NO_ERROR)
            die("the reference workbook could not be written");
    };
    QString error;
    // Writes the first rows of the whole dataset through the program's writer. The timing passes
    // every record; the memory check passes a tenth of them and then all.
    auto ours = [&](int rows) {
        report::DatasetRows source(all, columns);
        FirstRows first(source, rows);
        if (!report::writeXlsx(file, sheet, columns, first, &error))
            die("%s", qPrintable(error));
    };
    const auto [ref, our] = alternating(reference, [&] { ours(all.recordCount()); });
    char name[40];
    std::snprintf(name, sizeof name, "export_xlsx_%d", all.recordCount());
    reportRatio(name, our, ref, 1.3, "libxlsxwriter constant_memory loop, same cells and formats");

    // Memory: the peak above the resident size before the export, for a tenth of the rows and for all.
    std::vector<std::pair<int, double>> growth;
    // For each size, the heap is trimmed, the resident size noted, and the peak reset before the
    // export. Growth is then the peak minus that resident size. Runs of 10,000 and 100,000 rows
    // growing by 20 MB and 26 MB pass, because 26 ≤ 20 + 8.
    for (const int rows : {all.recordCount() / 10, all.recordCount()}) {
        malloc_trim(0);
        const size_t before = statusBytes("VmRSS:");
        resetPeak();
        ours(rows);
        growth.emplace_back(rows, double(statusBytes("VmHWM:")) - double(before));
    }
    const double small = growth[0].second / 1048576.0, large = growth[1].second / 1048576.0;
    const bool flat = large <= small + 8;
    missed += !flat;
    std::printf("%-24s %d rows +%.1f MB, %d rows +%.1f MB peak over the resident size  target flat (+8 MB) %s\n",
                "export_memory", growth[0].first, small, growth[1].first, large, flat ? "ok" : "MISSED");
    std::fflush(stdout);
    QFile::remove(file);
}


// --- qordb demo: N deals written by the real command against the servers' own
// bulk load of the same rows (sqlite3 .import, psql \copy), into fresh copies of one
// database on which the demo ran once (the logins exist, so no password is hashed).

// Runs a program to its end; false when it could not run or did not end with 0.
bool runTool(const QString &program, const QStringList &args, const QByteArray &input = {}, QString *err = nullptr)
{
    // Waits without a time limit for the program to start and to end. Input is written, then the
    // write channel is closed, so a program reading standard input sees its end. Standard error is
    // read once the program has ended.
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted(-1))
        return false;
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(-1);
    if (err)
        *err = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    // A crash counts as a failure, whatever exit code is reported.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void mustRun(const QString &program, const QStringList &args, const QByteArray &input = {})
{
    QString err;
    if (!runTool(program, args, input, &err))
        die("%s failed: %s", qPrintable(program + QLatin1Char(' ') + args.join(QLatin1Char(' '))), qPrintable(err));
}

// Times one run of a program that must succeed.
double timedRun(const QString &program, const QStringList &args)
{
    QString err;
    // The clock covers the spawn, the whole run and the exit, so each figure includes the
    // process's own start.
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = runTool(program, args, {}, &err);
    const double ms = since(t0);
    if (!ok)
        die("%s failed: %s", qPrintable(program + QLatin1Char(' ') + args.join(QLatin1Char(' '))), qPrintable(err));
    return ms;
}

void copyFolder(const QString &from, const QString &to)
{
    // Replaces the destination with a copy of the source's files only: subfolders are not copied.
    // Any failed copy ends the run.
    QDir(to).removeRecursively();
    QDir().mkpath(to);
    for (const QString &f : QDir(from).entryList(QDir::Files))
        if (!QFile::copy(QDir(from).filePath(f), QDir(to).filePath(f)))
            die("cannot copy %s to %s", qPrintable(f), qPrintable(to));
}

// The rows of a statement as CSV, every real number with all its digits.
void writeCsv(sqlite3 *db, const std::string &sql, const QString &path)
{
    // Writes each row in column order: NULL as an empty field, integers in full, and reals with 17
    // significant digits so they read back as the same double. Texts are quoted when they are
    // empty or hold a comma, a quote or a line break, with every quote doubled.
    FILE *out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out)
        die("cannot write %s", qPrintable(path));
    sqlite3_stmt *st = prepare(db, sql);
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int c = 0; c < n; ++c) {
            if (c)
                std::fputc(',', out);
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_NULL: break;
            case SQLITE_INTEGER: std::fprintf(out, "%lld", static_cast<long long>(sqlite3_column_int64(st, c))); break;
            case SQLITE_FLOAT: std::fprintf(out, "%.17g", sqlite3_column_double(st, c)); break;
            default: {
                const std::string_view v(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                         size_t(sqlite3_column_bytes(st, c)));
                // An empty text is written as a pair of quotes, so in the file it differs from
                // NULL's bare empty field.
                if (v.empty() || v.find_first_of(",\"\r\n") != std::string_view::npos) {
                    std::fputc('"', out);
                    for (char ch : v) {
                        if (ch == '"')
                            std::fputc('"', out);
                        std::fputc(ch, out);
                    }
                    std::fputc('"', out);
                } else {
                    std::fwrite(v.data(), 1, v.size(), out);
                }
            }
            }
        }
        std::fputc('\n', out);
    }
    sqlite3_finalize(st);
    std::fclose(out);
}

QString qordbProgram()
{
    // A non-empty QOR_BENCH_QORDB wins. Otherwise the qordb tool is looked for relative to this
    // program's own folder.
    const QString set = qEnvironmentVariable("QOR_BENCH_QORDB");
    return !set.isEmpty() ? set : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../tools/qordb/qordb"));
}

// Fed to qordb's init on standard input, where the line end closes the input line. startChild
// trims it before typing it into the login panel.
const QByteArray kDemoPassword = "Bench-demo-2026\n";

QStringList demoFill(const QString &folder, int deals, int year)
{
    // Arguments for one demo fill of a single year: the range after --years is that year written
    // twice, joined by a dash.
    return {QStringLiteral("demo"), folder, QStringLiteral("--deals-per-year"), QString::number(deals),
            QStringLiteral("--years"), QStringLiteral("%1-%1").arg(year)};
}

void demoFillSqlite(const QString &work, int year, int deals)
{
    // Builds a template folder once, by an init and a fill of zero deals. Each round then copies
    // it fresh, for ours to fill and for sqlite3 to import the CSV made from ours' first fill.
    // Both runs are timed as whole processes.
    const QString qordb = qordbProgram(), cli = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (cli.isEmpty()) {
        std::printf("demo_fill_sqlite skipped: no sqlite3 program\n");
        return;
    }
    const QString tmpl = QDir(work).filePath(QStringLiteral("sqlite-template"));
    const QString ours = QDir(work).filePath(QStringLiteral("sqlite-ours")), ref = QDir(work).filePath(QStringLiteral("sqlite-ref"));
    const QString csv = QDir(work).filePath(QStringLiteral("deals.csv"));
    QDir().mkpath(tmpl);
    mustRun(qordb, {QStringLiteral("init"), tmpl, QStringLiteral("--driver"), QStringLiteral("sqlite"), QStringLiteral("--password-stdin")},
            kDemoPassword);
    mustRun(qordb, demoFill(tmpl, 0, year));
    const QString file = ServerConfig::fromIni(IniFile(QDir(tmpl).filePath(QStringLiteral("server.dat")))).database;
    const TableDef def = catalogue::dealTable(year);
    const std::string T = def.table.toStdString(), key = def.key->name;
    Figure our, imp;
    for (int r = 0; r < kRuns; ++r) {
        copyFolder(tmpl, ours);
        our.ms.push_back(timedRun(qordb, demoFill(ours, deals, year)));
        // Only the first fill of ours is exported. The final check compares the last fill with the
        // import of that file, so every fill has to write the same rows.
        if (r == 0) {
            sqlite3 *db = nullptr;
            if (sqlite3_open_v2(QFile::encodeName(QDir(ours).filePath(file)).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
                die("cannot open the demo database");
            writeCsv(db, "select * from " + T + " order by " + key, csv);
            sqlite3_close(db);
        }
        copyFolder(tmpl, ref);
        // Imports into the existing table of the copied template, so column types and constraints
        // are the same as in ours.
        imp.ms.push_back(timedRun(cli, {QDir(ref).filePath(file), QStringLiteral(".import --csv %1 %2").arg(csv, def.table)}));
    }
    // The same rows in both: every column of every deal (an empty CSV field arrives as '' where ours holds NULL).
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(QDir(ours).filePath(file)).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        die("cannot open the demo database");
    // Attaching the reference's file as r lets one statement join the two tables.
    exec(db, "attach '" + QDir(ref).filePath(file).toStdString() + "' as r");
    std::string differ = "0";
    // Builds a sum of one 0-or-1 term per column. "is not" compares NULLs as equal, and nullif
    // turns an imported '' back into NULL. A row differs when any of its terms is 1.
    for (const ColumnDef *c : def.columns)
        differ += std::string(" + (a.") + c->name + " is not nullif(b." + c->name + ", ''))";
    // Returns the joined rows, the differing cells, and each table's count. They must be deals, 0,
    // deals and deals, so missing, extra and changed rows all fail the check.
    const std::vector<double> same = oneRow(db, "select count(*), sum(" + differ + "), (select count(*) from main." + T
                                                    + "), (select count(*) from r." + T + ") from main." + T + " a join r." + T
                                                    + " b on a." + key + " = b." + key);
    sqlite3_close(db);
    if (same.size() != 4 || same[0] != deals || same[1] != 0 || same[2] != deals || same[3] != deals)
        die("demo_fill_sqlite: the imported rows differ from ours");
    reportRatio("demo_fill_sqlite", our, imp, 2.0, "sqlite3 .import of the same rows from CSV");
}

#ifdef QOR_BENCH_LIBPQ
void pgCommand(PGconn *pg, const std::string &sql)
{
    // Passes only a command that returns no rows. Any other status ends the run with libpq's
    // message and the SQL.
    PGresult *r = PQexec(pg, sql.c_str());
    if (PQresultStatus(r) != PGRES_COMMAND_OK)
        die("PostgreSQL: %s: %s", PQerrorMessage(pg), sql.c_str());
    PQclear(r);
}

// The count and a digest of every row of a table in key order.
std::string pgDigest(const ServerConfig &cfg, const std::string &table, const std::string &key)
{
    // Opens its own connection, joins every row's text form in key order with line breaks, and
    // returns the count, a space and the md5 of the joined text. Two tables match when the two
    // strings are equal.
    PGconn *pg = connectPg(cfg);
    const std::string sql = "select count(*) || ' ' || md5(string_agg(t::text, chr(10) order by t." + key + ")) from " + table + " t";
    PGresult *r = PQexec(pg, sql.c_str());
    if (PQresultStatus(r) != PGRES_TUPLES_OK)
        die("PostgreSQL: %s", PQerrorMessage(pg));
    std::string out = PQgetvalue(r, 0, 0);
    PQclear(r);
    PQfinish(pg);
    return out;
}

void demoFillPg(const QString &pgDir, const QString &work, int year, int deals)
{
    const QString qordb = qordbProgram(), psql = QStandardPaths::findExecutable(QStringLiteral("psql"));
    if (psql.isEmpty()) {
        std::printf("demo_fill_pg skipped: no psql program\n");
        return;
    }
    const ServerConfig server = ServerConfig::fromIni(IniFile(QDir(pgDir).filePath(QStringLiteral("server.dat"))));
    ServerConfig adminCfg = server;
    // Dropping and creating go through the postgres database, because a database cannot be dropped
    // while the session is connected to it.
    adminCfg.database = QStringLiteral("postgres");
    PGconn *admin = connectPg(adminCfg);
    pgCommand(admin, "set client_min_messages = warning");   // no notice of a database not there to drop
    const std::string tmplDb = "qorbench_demo_tmpl", oursDb = "qorbench_demo_ours", refDb = "qorbench_demo_ref";
    // Removes the three databases left by any earlier run before the template is made anew.
    for (const std::string &d : {oursDb, refDb, tmplDb})
        pgCommand(admin, "drop database if exists " + d);
    pgCommand(admin, "create database " + tmplDb);
    const QString tmpl = QDir(work).filePath(QStringLiteral("pg-template")), ours = QDir(work).filePath(QStringLiteral("pg-ours"));
    const QString csv = QDir(work).filePath(QStringLiteral("pg-deals.csv"));
    QDir().mkpath(tmpl);
    mustRun(qordb, {QStringLiteral("init"), tmpl, QStringLiteral("--driver"), QStringLiteral("postgresql"), QStringLiteral("--host"),
                    server.host, QStringLiteral("--database"), QString::fromStdString(tmplDb), QStringLiteral("--password-stdin")},
            kDemoPassword);
    mustRun(qordb, demoFill(tmpl, 0, year));
    // ours is a copy of the template folder whose server.dat is rewritten to name the ours
    // database, so qordb demo fills that database instead of the template.
    copyFolder(tmpl, ours);
    ServerConfig oursCfg = ServerConfig::fromIni(IniFile(QDir(tmpl).filePath(QStringLiteral("server.dat"))));
    oursCfg.database = QString::fromStdString(oursDb);
    {
        IniFile ini(QDir(ours).filePath(QStringLiteral("server.dat")));
        oursCfg.writeTo(ini);
        ini.save(QDir(ours).filePath(QStringLiteral("server.dat")));
    }
    // The host and port are split as in connectPg, for psql's -h and -p options.
    QString host = server.host, port;
    if (const qsizetype colon = host.lastIndexOf(QLatin1Char(':')); colon > 0) {
        port = host.mid(colon + 1);
        host = host.left(colon);
    }
    auto psqlArgs = [&](const std::string &db, const QString &command) {
        // -X skips the user's psqlrc and -q keeps psql quiet. ON_ERROR_STOP makes a failed command
        // end psql with a non-zero code, which mustRun and timedRun both see.
        QStringList a{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                      QStringLiteral("-h"), host};
        if (!port.isEmpty())
            a << QStringLiteral("-p") << port;
        return a << QStringLiteral("-d") << QString::fromStdString(db) << QStringLiteral("-c") << command;
    };
    const TableDef def = catalogue::dealTable(year);
    const std::string T = def.table.toStdString(), key = def.key->name;
    Figure our, copy;
    for (int r = 0; r < kRuns; ++r) {
        pgCommand(admin, "drop database if exists " + oursDb);
        // Each round makes ours again from the template, so every fill starts from the same empty
        // state. The server copies the template's files, which takes no part in the timing.
        pgCommand(admin, "create database " + oursDb + " template " + tmplDb);
        our.ms.push_back(timedRun(qordb, demoFill(ours, deals, year)));
        // The CSV is taken once, from the first fill, in key order.
        if (r == 0)
            mustRun(psql, psqlArgs(oursDb, QStringLiteral("\\copy (select * from %1 order by %2) to '%3' with (format csv)")
                                               .arg(def.table, def.key->nameStr(), csv)));
        pgCommand(admin, "drop database if exists " + refDb);
        pgCommand(admin, "create database " + refDb + " template " + tmplDb);
        // psql's \copy reads the file on the client side and sends it to the server, so both sides
        // load from this machine.
        copy.ms.push_back(timedRun(psql, psqlArgs(refDb, QStringLiteral("\\copy %1 from '%2' with (format csv)").arg(def.table, csv))));
    }
    ServerConfig refCfg = server;
    refCfg.database = QString::fromStdString(refDb);
    const std::string a = pgDigest(oursCfg, T, key), b = pgDigest(refCfg, T, key);
    // Both digests must be equal and start with the deal count and a space. An empty or partial
    // fill therefore fails even when both sides agree with each other.
    if (a != b || a.rfind(std::to_string(deals) + " ", 0) != 0)
        die("demo_fill_pg: the copied rows differ from ours (%s, %s)", a.c_str(), b.c_str());
    for (const std::string &d : {oursDb, refDb, tmplDb})
        pgCommand(admin, "drop database if exists " + d);
    PQfinish(admin);
    char what[64];
    std::snprintf(what, sizeof what, "psql \\copy of the same %d rows from CSV", deals);
    reportRatio("demo_fill_pg", our, copy, 3.0, what);
}
#endif

// Both fills; the PostgreSQL one with QOR_BENCH_PG_DEALS deals (20,000 unless given).
void demoFillFigures(int year, int deals, const QString &pgDir)
{
    // The folder and every copy in it are removed when work leaves scope.
    QTemporaryDir work(QDir::temp().filePath(QStringLiteral("qor-bench-demo.XXXXXX")));
    if (!work.isValid())
        die("no temporary folder");
    demoFillSqlite(work.path(), year, deals);
#ifdef QOR_BENCH_LIBPQ
    if (!pgDir.isEmpty())
        demoFillPg(pgDir, work.path(), year, qEnvironmentVariableIntValue("QOR_BENCH_PG_DEALS") > 0
                                                ? qEnvironmentVariableIntValue("QOR_BENCH_PG_DEALS") : 20000);
#else
    Q_UNUSED(pgDir);
#endif
}

// --- the whole start of a small dealership, each start a process of its own ----------
// `qor-bench --start-child program|data|data-login DIR`: one start on the program folder DIR,
// then the line "listed N" (the deals of the year the list holds) on standard output. The
// parent times from before the spawn to that line.

constexpr int kStartDeals = 2000;

[[noreturn]] void childDone(const ScriptedMessages &messages, QTableView *grid, int listed)
{
    // A message at the start is a fault here, and a box would wait for a click.
    for (const ScriptedMessages::Shown &m : messages.shown)
        die("start: %s", qPrintable(m.text));
    // When a grid is given, its row count must equal the deals the session holds. The process then
    // exits without unwinding the Qt objects, so their teardown is not timed.
    if (grid && grid->model()->rowCount() != listed)
        die("start: the list shows another count than the data holds");
    std::printf("listed %d\n", listed);
    std::fflush(stdout);
    std::exit(0);
}

[[noreturn]] void startChild(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");   // whatever the parent runs on, both starts alike
    QApplication app(argc, argv);
    if (argc != 4)
        die("usage: qor-bench --start-child program|data|data-login DIR");
    const QString dir = QString::fromLocal8Bit(argv[3]), mode = QLatin1String(argv[2]);
    const QString password = QString::fromUtf8(kDemoPassword).trimmed();
    ScriptedMessages messages;
    SystemClock clock;
    // Every mode but program takes the reference path, and only data-login adds the password
    // check.
    if (mode != QLatin1String("program")) {
        // The reference: an empty window shown, then the data and the deal year opened alone;
        // with "data-login" also the check of the administrator's password.
        QWidget window;
        // The window is shown and its events processed before the data is opened, so the reference
        // pays for a first shown window just as ours does.
        window.show();
        app.processEvents();
        Session session(messages, clock);
        session.start(dir);
        if (mode == QLatin1String("data-login") && session.login(QStringLiteral("admin"), password) != Session::Login::Success)
            die("start: the administrator's login failed");
        childDone(messages, nullptr, session.deals().recordCount());
    }
    // The program's own start, then the administrator logs in.
    setUpApplication(app);
    QSplashScreen splash(splashPicture());
    splash.show();
    app.processEvents();
    // checkRequiredFiles is given the current path, so the folder has to become current first.
    if (!QDir::setCurrent(dir))
        die("no folder %s", qPrintable(dir));
    if (const QString missing = Session::checkRequiredFiles(QDir::currentPath()); !missing.isEmpty())
        die("start: %s", qPrintable(missing));
    QtShell shell;
    QtCursor cursor;
    QtFileDialogs files;
    Session session(messages, clock);
    MainWindow window(session, {messages, clock, shell, cursor, files}, &splash);
    files.parent = &window;
    // A start that ended early reports -1, which the parent's check against 2,000 rejects.
    if (window.endedAtStart())
        childDone(messages, nullptr, -1);
    window.show();
    app.processEvents();
    // The login panel's fields and button are found by object name. Then the name and password are
    // typed and the button clicked, and processEvents delivers the events this posted before the
    // list is counted.
    auto *login = window.findChild<QLineEdit *>(QStringLiteral("EditLogin"));
    auto *pass = window.findChild<QLineEdit *>(QStringLiteral("EditPass"));
    auto *ok = window.findChild<QPushButton *>(QStringLiteral("btnLogin"));
    if (!login || !pass || !ok || !login->isVisible())
        die("start: no login panel");
    login->setText(QStringLiteral("admin"));
    pass->setText(password);
    ok->click();
    app.processEvents();
    childDone(messages, window.findChild<QTableView *>(QStringLiteral("gridusr")), session.deals().recordCount());
}

// One start in a child process: the milliseconds from the spawn to its report of the filled list.
double timedStart(const char *mode, const QString &dir)
{
    QProcess p;   // its standard error (Qt's offscreen warnings, a failure) is shown only when it failed
    const auto t0 = std::chrono::steady_clock::now();
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--start-child"), QLatin1String(mode), dir});
    // Reads until a whole line is there or the pipe ends. The clock stops at that line, before the
    // child exits, so the child's shutdown is not counted.
    while (!p.canReadLine() && p.waitForReadyRead(-1)) {
    }
    const double ms = since(t0);
    const QByteArray line = p.readLine().trimmed();
    p.waitForFinished(-1);
    // A wrong line, a crash or a non-zero exit ends the run, printing the line read and the
    // child's standard error.
    if (line != "listed " + QByteArray::number(kStartDeals) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        die("start (%s) did not list the year's deals: %s", mode, (line + '\n' + p.readAllStandardError()).constData());
    return ms;
}

// The program's start to the list of a 2,000-deal year filled after the administrator's
// login, against a process that shows an empty window and opens the same data alone.
void wholeStartFigures(int year)
{
    QTemporaryDir work(QDir::temp().filePath(QStringLiteral("qor-bench-start.XXXXXX")));
    if (!work.isValid())
        die("no temporary folder");
    const QString dir = work.path(), qordb = qordbProgram();
    // A fresh folder holding 2,000 demo deals of the year. qor.ini names the year's table, so the
    // program lists exactly that year.
    mustRun(qordb, {QStringLiteral("init"), dir, QStringLiteral("--driver"), QStringLiteral("sqlite"), QStringLiteral("--password-stdin")},
            kDemoPassword);
    mustRun(qordb, demoFill(dir, kStartDeals, year));
    IniFile ini(QDir(dir).filePath(QStringLiteral("qor.ini")));
    ini.setValue(QStringLiteral("QOR"), QStringLiteral("EditNastav_ex_Text"),
                 QStringLiteral("select * from ") + catalogue::dealTableName(year));
    if (!ini.save(QDir(dir).filePath(QStringLiteral("qor.ini"))))
        die("cannot write qor.ini");
    timedStart("data", dir);   // the files in the page cache for all
    Figure ref, refLogin, ours;
    // Ours runs last in each round, after both references have read the same files.
    for (int r = 0; r < kRuns; ++r) {   // in turn, so that all see the same load of the machine
        ref.ms.push_back(timedStart("data", dir));
        refLogin.ms.push_back(timedStart("data-login", dir));
        ours.ms.push_back(timedStart("program", dir));
    }
    reportRatio("whole_start_2000", ours, ref, 1.2, "empty window shown and the data opened alone");
    // The password's hash is made to be slow; this line shows what the start adds besides it.
    reportRatio("whole_start_2000_login", ours, refLogin, 0, "the same and the administrator's password checked");
}

// The deal list's figures: the first and the warm use of each sort, saving a new text
// while sorted by it, and a search with no match; each order and hit checked against SQLite's.
void listFigures(Connection &conn, ClientDataset &ds, sqlite3 *ref, const std::string &T, const std::string &select,
                 const std::vector<int64_t> &rowIds, const std::string &searchCols)
{
    // --- sorts of the deal list: first use, then switching to it again ---------
    auto addIndexes = [&] {
        // Registers every sort once, before any timing. The names are the same as the suffixes of
        // the reference's bench_sort_ indexes.
        for (const Sort &s : kSorts)
            ds.addIndex(QLatin1String(s.name), QLatin1String(s.fields), s.options);
    };
    addIndexes();
    // Maps the view's stored rows to deal ids through rowIds, which holds the ids in the order
    // that ours loads them.
    auto ourOrder = [&] {
        std::vector<int64_t> out;
        for (uint32_t row : ds.viewRows())
            out.push_back(rowIds[row]);
        return out;
    };
    // A case-insensitive Czech collator, used to check the text sorts that SQLite's nocase cannot
    // order in the same way.
    QCollator czech{QLocale(QLocale::Czech, QLocale::CzechRepublic)};
    czech.setCaseSensitivity(Qt::CaseInsensitive);
    for (const Sort &s : kSorts) {
        // plain keeps SQLite from any index, so it sorts every row. walk forces the sort's own
        // index, so the rows come out already in order.
        const std::string plain = "select id from " + T + " not indexed order by " + s.orderBy;
        const std::string walk = "select id from " + T + " indexed by bench_sort_" + s.name + " order by " + s.orderBy;
        std::vector<int64_t> refIds;
        const Figure refFirst = measure(nullptr, [&] { refIds = ids(ref, plain); });
        const Figure refWarm = measure(nullptr, [&] { refIds = ids(ref, walk); });
        // The setup closes the dataset and opens it again outside the timing, so each timed switch
        // builds its order from nothing.
        const Figure first = measure([&] {
            ds.setIndexName({});   // else opening would already sort in this order
            ds.close();            // drops every order learnt so far
            ds.open(conn, QString::fromStdString(select));
        }, [&] { ds.setIndexName(QLatin1String(s.name)); });
        // Switching away and back keeps the order built before, so only the switch itself is
        // timed.
        const Figure warm = measure([&] { ds.setIndexName({}); }, [&] { ds.setIndexName(QLatin1String(s.name)); });
        const std::string n1 = std::string("sort_") + s.name + "_first";
        const std::string n2 = std::string("sort_") + s.name + "_switch";
        // Only adp's first use has a target, and only pro's switch, each half of SQLite's time.
        // The other sorts are shown for information.
        reportRatio(n1.c_str(), first, refFirst, std::strcmp(s.name, "adp") == 0 ? 0.5 : 0, "ORDER BY without an index");
        reportRatio(n2.c_str(), warm, refWarm, std::strcmp(s.name, "pro") == 0 ? 0.5 : 0, "walking an index");
        const std::vector<int64_t> ours = ourOrder();
        if (s.byteOrder) {
            // Both sides break ties by id, so a byte-ordered sort must give the same id list.
            if (ours != refIds)
                die("sort %s: our order differs from SQLite's", s.name);
        } else {
            // Czech order, which SQLite does not know: every neighbour in order, ties as the server gave them.
            std::vector<int64_t> a = ours, b = refIds;
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            if (a != b)
                die("sort %s: our rows differ from SQLite's", s.name);
            const int f = ds.field(QString::fromLatin1(s.fields));
            const auto &v = ds.viewRows();
            // A pair fails when it is out of Czech order. It also fails when two equal texts of
            // the same nullness are not in stored-row order. A NULL beside a non-NULL that
            // compares equal may stand in either order.
            for (size_t p = 1; p < v.size(); ++p) {
                const int c = czech.compare(ds.textAt(int(p - 1), f), ds.textAt(int(p), f));
                const bool nullFirst = ds.isNullAt(int(p - 1), f) && !ds.isNullAt(int(p), f);
                if (c > 0 || (c == 0 && !nullFirst && v[p - 1] > v[p]
                              && ds.isNullAt(int(p - 1), f) == ds.isNullAt(int(p), f)))
                    die("sort %s: rows out of Czech order", s.name);
            }
        }
    }

    // --- saving a deal with a new text while sorted by that text ---------------
    {
        // Sorted by CISFAKADP, each timed post writes a new text into a row near the middle, one
        // row further down per run, so every post changes the key the list is sorted by.
        ds.setIndexName(QStringLiteral("adp"));
        const int f = ds.field(QStringLiteral("CISFAKADP"));
        int serial = 0;
        const Figure save = measure([&] { ds.setRecNo(ds.recordCount() / 2 + serial); }, [&] {
            ds.edit();
            ds.setValue(f, QStringLiteral("K%1-bench").arg(++serial));
            ds.post();
        });
        reportAbsolute("save_new_text_sorted", save, 1.0, "post of a new CISFAKADP while sorted by it");
        const auto &v = ds.viewRows();
        // After the five posts, every neighbour pair must still be in Czech order.
        for (int p = 1; p < int(v.size()); ++p)
            if (czech.compare(ds.textAt(p - 1, f), ds.textAt(p, f)) > 0)
                die("save: rows out of order after saving");
        // Discards the pending edits, so the later figures start from the texts that the server
        // holds.
        ds.cancelUpdates();
        ds.setIndexName({});
    }

    // --- search with no match: a LIKE scan and a trigram index -----------------
    {
        ScriptedMessages messages;
        // A text that occurs in no deal. The check after the timing requires all three searches to
        // find nothing.
        const QString needle = QStringLiteral("QXZQJW");
        std::string like;
        // Builds an OR of LIKE '%text%' over the eleven search columns. The "not indexed" below
        // keeps SQLite to a full scan.
        for (const QString &c : QString::fromStdString(searchCols).split(QStringLiteral(", ")))
            like += (like.empty() ? "" : " or ") + c.toStdString() + " like '%" + needle.toStdString() + "%'";
        const std::string likeSql = "select id from " + T + " not indexed where " + like + " limit 1";
        // The FTS query quotes the text as a phrase, so the trigram index can answer without
        // reading the deals.
        const std::string ftsSql = "select rowid from bench_fts where bench_fts match '\"" + needle.toStdString() + "\"' limit 1";
        std::vector<int64_t> refHit, ftsHit;
        const Figure ftsMs = measure(nullptr, [&] { ftsHit = ids(ref, ftsSql); });
        bool found = true;
        const auto [likeMs, ours] = alternating([&] { refHit = ids(ref, likeSql); }, [&] {
            // Ours starts from the first record in every run, as the search would from the top of
            // the list.
            ds.first();
            found = searchList(ds, dealSearchFields(), needle, SearchStart::First, messages);
        });
        reportRatio("search_no_match", ours, likeMs, 0.2, "LIKE scan over the 11 fields");
        reportRatio("search_no_match_fts", ours, ftsMs, 0, "FTS5 trigram index");
        if (found || !refHit.empty() || !ftsHit.empty())
            die("search: a match where none should be");
        // A text that is there: the same first row as SQLite finds.
        const QString there = ds.textAt(ds.recordCount() * 3 / 4, ds.field(QStringLiteral("CISFAKADP")));
        // Takes a CISFAKADP three quarters of the way down as a text that exists. Ours searches it
        // in lower case and must stop on the deal with the lowest id that SQLite's LIKE finds.
        if (!there.isEmpty()) {
            const std::string hitSql = "select id from " + T + " where "
                                       + QString::fromStdString(like).replace(needle, there).toStdString() + " order by id limit 1";
            ds.first();
            if (!searchList(ds, dealSearchFields(), there.toLower(), SearchStart::First, messages)
                || ids(ref, hitSql) != std::vector<int64_t>{rowIds[ds.viewRows()[size_t(ds.recNo())]]})
                die("search: our first match differs from SQLite's");
        }
    }
}

} // namespace

// --- the gross profit overview: seller x month of the listed deals against one GROUP BY ---
void profitFigures(Connection &conn, ClientDataset &ds, sqlite3 *ref, int year)
{
    // T is the year's deal table and P the year before's; only the comparison reads P.
    const std::string T = catalogue::dealTableName(year).toStdString();
    const std::string P = catalogue::dealTableName(year - 1).toStdString();
    // The reference's best: an index holding the group's columns and the summed one; the month cut from the ISO text.
    exec(ref, "create index if not exists bench_zisk on " + T + "(prodejce, datum, rozdil5)");
    exec(ref, "analyze");
    // substr(datum, 6, 2) takes the two month digits out of text shaped YYYY-MM-DD.
    const std::string groupBy = "select prodejce, substr(datum, 6, 2), sum(rozdil5), count(*) from " + T
                                + " indexed by bench_zisk group by 1, 2";
    std::vector<std::vector<double>> refCells;
    // Each group gives its sum and count. Only the sums are used afterwards, totalled for the
    // check against ours.
    auto reference = [&] {
        refCells.clear();
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(ref, groupBy.c_str(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            refCells.push_back({sqlite3_column_double(st, 2), sqlite3_column_double(st, 3)});
        sqlite3_finalize(st);
    };
    const report::PivotSpec spec{report::PivotRows::Seller, report::PivotFigure::Result, false, year};
    report::Pivot pivot;
    const auto [refMs, ourMs] = alternating(reference, [&] { pivot = report::buildPivot(ds, spec); });
    reportRatio("zisk_seller_month", ourMs, refMs, 0.1, "GROUP BY prodejce, month over a covering index");
    double refSum = 0;
    for (const auto &c : refCells)
        refSum += c[0];
    // The grand totals must agree within 0.01.
    if (std::fabs(pivot.total[report::Pivot::kTotal].toDouble() - refSum) > 0.01)
        die("zisk: our total %s differs from SQLite's %s", qPrintable(QString::number(pivot.total[report::Pivot::kTotal].toDouble(), 'f', 2)),
            qPrintable(QString::number(refSum, 'f', 2)));

    // Last year's deals read beside this year's, as the overview's comparison reads them.
    ClientDataset last(catalogue::dealTable(year - 1));
    // Without the previous year's table, the comparison figure is skipped and the function
    // returns.
    try {
        last.open(conn, QStringLiteral("select * from ") + QString::fromStdString(P));
    } catch (const DatasetError &) {
        std::printf("%-24s skipped: no table %s (fill the year before too)\n", "zisk_with_last_year", P.c_str());
        return;
    }
    report::PivotSpec lastSpec = spec;
    lastSpec.year = year - 1;
    report::Pivot before;
    // Both years' pivots are built in one timed run, against the GROUP BY of this year alone.
    const auto [refMs2, ourMs2] = alternating(reference, [&] {
        pivot = report::buildPivot(ds, spec);
        before = report::buildPivot(last, lastSpec);
    });
    reportRatio("zisk_with_last_year", ourMs2, refMs2, 0.2, "the same GROUP BY of this year alone");
}

int main(int argc, char **argv)
{
    // Checked before any QApplication exists, because startChild makes its own, on the offscreen
    // platform.
    if (argc > 1 && std::strcmp(argv[1], "--start-child") == 0)
        startChild(argc, argv);
    // Uses the offscreen platform unless the caller chose one, so the bench runs without a
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: qor-bench DIR [YEAR]\n");
        return 2;
    }
    const QString dir = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    // The year defaults to the current one. A non-numeric argument gives atoi's 0.
    const int year = argc > 2 ? std::atoi(argv[2]) : QDate::currentDate().year();
    const ServerConfig cfg = ServerConfig::fromIni(IniFile(QDir(dir).filePath("server.dat")));
    if (cfg.driver != Dialect::SQLite)
        die("server.dat must name an SQLite database");
    Connection conn;
    if (!conn.open(cfg, dir))
        die("%s", qPrintable(conn.lastError()));
    const std::string path = QDir(dir).filePath(cfg.database).toStdString();
    const std::string refPath = path + ".reference";
    // A copy left by an earlier run is removed first, because vacuum into does not write over an
    // existing file.
    QFile::remove(QString::fromStdString(refPath));

    // The reference handle on the file ours reads, in the threading mode of Qt's connection.
    sqlite3 *raw = nullptr;
    if (sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        die("cannot open %s", path.c_str());
    const QString table = catalogue::dealTableName(year);
    const std::string T = table.toStdString();
    const std::string select = "select * from " + T;
    // Ours and every comparison of ids depend on this order, which maps stored rows to deal ids.
    const std::vector<int64_t> rowIds = ids(raw, "select id from " + T + " not indexed");   // the order ours loads in
    std::printf("deals=%zu table=%s runs=%d (median [min-max])\n", rowIds.size(), T.c_str(), kRuns);
    // QOR_BENCH_ONLY=demo_fill: the fills of qordb demo alone; =list: the figures of the deal list
    // alone (open, filter, sorts, search); =filter: the open and the filters alone; =zisk: the open,
    // the filters and the gross profit overview alone; =report: the
    // open and the report figures alone; =writeback:
    // the open, the filters and the write-back; =pg: the open and the write-back on PostgreSQL alone;
    // =start: the whole start of a 2,000-deal dealership alone.
    const QString only = qEnvironmentVariable("QOR_BENCH_ONLY");
    // The start, demo_fill and pg modes return before the reference copy is made, since they need
    // none of its indexes.
    if (only == QLatin1String("start")) {
        wholeStartFigures(year);
        std::printf("targets missed: %d\n", missed);
        return 0;
    }
    if (only == QLatin1String("demo_fill")) {
        demoFillFigures(year, int(rowIds.size()), qEnvironmentVariable("QOR_BENCH_PG"));
        std::printf("targets missed: %d\n", missed);
        return 0;
    }
#ifdef QOR_BENCH_LIBPQ
    if (only == QLatin1String("pg")) {
        if (qEnvironmentVariable("QOR_BENCH_PG").isEmpty())
            die("QOR_BENCH_ONLY=pg needs QOR_BENCH_PG");
        pgOpen(qEnvironmentVariable("QOR_BENCH_PG"), year);
        pgWriteBack(qEnvironmentVariable("QOR_BENCH_PG"), year);
        std::printf("targets missed: %d\n", missed);
        return 0;
    }
#endif

    // The reference's copy, with an index for each question.
    exec(raw, "vacuum into '" + refPath + "'");
    sqlite3 *ref = nullptr;
    if (sqlite3_open_v2(refPath.c_str(), &ref, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        die("cannot open %s", refPath.c_str());
    // The WAL journal and foreign keys on the copy. Its log file is what the write-back section
    // grows untimed before timing.
    exec(ref, "pragma journal_mode=wal; pragma foreign_keys=on");
    const char *sumFields[] = {"PODORA", "NAKLAD_CEL", "VYNOS_CEL", "ROZDIL5", "PODPORADOS",
                               "SKUTNAK", "SKUTVYN", "TOTAL", "LSPROVDOS", "POJPROVDOS"};
    std::string sumList;
    for (const char *f : sumFields)
        sumList += std::string(", ") + f;
    // bench_filter serves the count. bench_totals also holds the ten summed columns, so the totals
    // come from the index alone.
    exec(ref, "create index bench_filter on " + T + "(provoz, datum, zamek1)");
    exec(ref, "create index bench_totals on " + T + "(provoz, datum, zamek1" + sumList + ")");
    for (const Sort &s : kSorts)
        exec(ref, std::string("create index bench_sort_") + s.name + " on " + T + "(" + s.indexCols + ")");
    const std::string searchCols = "datum, odberatel, vin, zprostredk, cislokomis, cisfakadp, cisfakskod, cisfakser, "
                                   "cislissml, lisspol, modelvozu";
    // An external-content FTS5 table over the deal table with trigram tokens. The rebuild below
    // fills it from the table's current rows.
    exec(ref, "create virtual table bench_fts using fts5(" + searchCols + ", content='" + T
                  + "', content_rowid='id', tokenize='trigram')");
    exec(ref, "insert into bench_fts(bench_fts) values('rebuild')");
    // analyze collects the statistics that SQLite's planner uses for the new indexes.
    exec(ref, "analyze");

    // --- open Table1 against a loop into typed columns ----------------------
    std::vector<RawColumn> rawCols;
    auto ds = std::make_unique<ClientDataset>(catalogue::dealTable(year));
    auto openPair = [&] {   // alternating, so that both see the same load of the machine
        return alternatingFromEmpty([&] { rawCols.clear(); rawCols.shrink_to_fit(); },
                                    [&] { rawLoad(raw, select, rawCols); }, [&] { ds->close(); },
                                    [&] { ds->open(conn, QString::fromStdString(select)); });
    };
    // ourOpen is kept, because the login figure later compares with it.
    Figure rawOpen, ourOpen;
    std::tie(rawOpen, ourOpen) = openPair();
    reportRatio("open_table1", ourOpen, rawOpen, 1.0, "C-API loop into typed columns, NOMUTEX");
    {
        BusyMachine busy;
        const auto [rawBusy, ourBusy] = openPair();
        reportRatio("open_table1_busy", ourBusy, rawBusy, 1.1, "the same, every core but one taken");
    }

    // Memory added by opening, while nothing else is held.
    ds->close();
    size_t rawBytes = 0;
    for (const RawColumn &c : rawCols)
        rawBytes += c.size();
    rawCols.clear();
    rawCols.shrink_to_fit();
    malloc_trim(0);
    const size_t before = heapInUse();
    ds->open(conn, QString::fromStdString(select));
    // Clamped at zero in case the heap shrank during the open.
    const size_t added = heapInUse() - std::min(before, heapInUse());
    // For example, a raw load of 100 MiB and 80 MiB added by ours give 0.80, within the 0.90
    // target.
    const double memRatio = double(added) / double(rawBytes);
    missed += memRatio > 0.9;
    std::printf("%-24s ours=%10.1f MiB  ref=%10.1f MiB  ratio=%7.3f  target <=0.90 %s  (typed columns, texts in one buffer)\n",
                "memory_table1", added / 1048576.0, rawBytes / 1048576.0, memRatio, memRatio <= 0.9 ? "ok" : "MISSED");
    if (size_t(ds->recordCount()) != rowIds.size())
        die("open: row count differs");

    // --- filter, and filter with the totals --------------------------------
    const QString filter = QStringLiteral("PROVOZ = 'S' and DATUM > '1.3.%1' and DATUM < '1.10.%1' and ZAMEK1 <> 'Obchod je uzamčen'").arg(year);
    // The same filter in SQL: ours' DATUM > '1.3.' is written as >= the 2nd of March, and its <>
    // on ZAMEK1 as one that keeps NULLs. The checks below require both to pick the same rows.
    const std::string where = QStringLiteral(" where provoz = 'S' and datum >= '%1-03-02' and datum < '%1-10-01' and (zamek1 is null or zamek1 <> 'Obchod je uzamčen')")
                                  .arg(year).toStdString();
    std::vector<double> refCount;
    auto filterPair = [&] {
        const Figure refMs = measure(nullptr, [&] { refCount = oneRow(ref, "select count(*) from " + T + " indexed by bench_filter" + where); });
        // The setup turns the filter off, so each timed run sets and applies it anew.
        const Figure ourMs = measure([&] { ds->setFiltered(false); }, [&] {
            ds->setFilter(filter);
            ds->setFiltered(true);
        });
        return std::pair{refMs, ourMs};
    };
    const auto [refFilter, ourFilter] = filterPair();
    reportRatio("filter_3_terms", ourFilter, refFilter, 0.05, "indexed count(*)");
    {
        BusyMachine busy;
        const auto [refBusy, ourBusy] = filterPair();
        reportRatio("filter_3_terms_busy", ourBusy, refBusy, 0.05, "the same, every core but one taken");
    }
    // Only the last runs' results are compared: the count first, then the ids.
    if (refCount.empty() || refCount[0] != ds->recordCount())
        die("filter: our count differs from SQLite's");
    // The same rows: compare the ids.
    {
        std::vector<int64_t> ours;
        for (uint32_t row : ds->viewRows())
            ours.push_back(rowIds[row]);
        if (ours != ids(ref, "select id from " + T + where + " order by id"))
            die("filter: our rows differ from SQLite's");
    }

    // Builds one statement with count(*) and the ten sums, in the same order as ourTotals.
    std::string totalsSql = "select count(*)";
    for (const char *f : sumFields)
        totalsSql += std::string(", sum(") + f + ")";
    totalsSql += " from " + T + " indexed by bench_totals" + where;
    std::vector<double> refTotals, ourTotals;
    auto totalsPair = [&] {
        const Figure refMs = measure(nullptr, [&] { refTotals = oneRow(ref, totalsSql); });
        const Figure ourMs = measure([&] { ds->setFiltered(false); }, [&] {
            ds->setFilter(filter);
            ds->setFiltered(true);
            ourTotals.assign(1, double(ds->recordCount()));
            std::vector<int> fields;   // the totals panel asks for its columns together
            for (const char *f : sumFields)
                fields.push_back(ds->field(QLatin1String(f)));
            for (const Amount &a : ds->sums(fields))
                ourTotals.push_back(double(a));
        });
        return std::pair{refMs, ourMs};
    };
    const auto [refTotalsMs, ourTotalsMs] = totalsPair();
    reportRatio("filter_and_10_totals", ourTotalsMs, refTotalsMs, 0.05, "one statement over a covering index");
    {
        BusyMachine busy;
        const auto [refBusy, ourBusy] = totalsPair();
        reportRatio("filter_and_10_totals_busy", ourBusy, refBusy, 0.05, "the same, every core but one taken");
    }
    // Relative tolerance of 1e-6 with a floor of 1: a sum of 2,000,000 may differ by 2, and one
    // below 1 by 0.000001.
    for (size_t k = 0; k < ourTotals.size(); ++k)
        if (k >= refTotals.size() || std::fabs(ourTotals[k] - refTotals[k]) > 1e-6 * std::max(1.0, std::fabs(refTotals[k])))
            die("totals: our figure %s differs from SQLite's", k ? sumFields[k - 1] : "count");
    ds->setFiltered(false);
    if (only == QLatin1String("zisk")) {
        profitFigures(conn, *ds, ref, year);
        std::printf("targets missed: %d\n", missed);
        return 0;
    }
    if (only == QLatin1String("report")) {
        reportFigures(conn, *ds, year, QString::fromStdString(select));
        std::printf("targets missed: %d\n", missed);
        return 0;
    }
    if (only == QLatin1String("filter")) {
        std::printf("targets missed: %d\n", missed);
        return 0;
    }

    if (only != QLatin1String("writeback"))   // from the open straight to the write-back
        listFigures(conn, *ds, ref, T, select, rowIds, searchCols);
    if (only == QLatin1String("list")) {
        std::printf("targets missed: %d\n", missed);
        return 0;
    }

    // --- write-back: ours against the same check prepared once ------------------
    {
        const TableDef def = catalogue::dealTable(year);
        const int price = ds->field(QStringLiteral("CENACENIK"));
        // At most 1,000 changes, and fewer when the year holds fewer deals.
        const int changes = std::min(1000, ds->recordCount());
        // The check of ours: the key and every column it read, null-safe.
        std::string check = " where id = ?";
        // In SQLite, "is" compares NULLs as equal, so one ? per column also matches a stored NULL.
        std::vector<std::string> checkCols;
        for (const ColumnDef *c : def.fields)
            if (!c->isLongText()) {
                check += std::string(" and ") + c->name + " is ?";
                checkCols.push_back(c->name);
            }
        sqlite3_stmt *upd = prepare(ref, "update " + T + " set CENACENIK = ?" + check);
        std::string colList;
        for (const std::string &c : checkCols)
            colList += ", " + c;
        // Reads id, price and the checked columns of the lowest ids. These are the same rows that
        // ours edits from its first row, as the comparison at r == 0 requires.
        sqlite3_stmt *orig = prepare(ref, "select id, CENACENIK" + colList + " from " + T + " order by id limit " + std::to_string(changes));
        sqlite3_stmt *begin = prepare(ref, "begin"), *commit = prepare(ref, "commit");
        // The history row of each change, as ours writes it: the price before and after as text.
        sqlite3_stmt *hist = prepare(ref, "insert into historie (TABULKA, KLIC, POLE, DRUH, PUVODNI, NOVA, LOGIN, JMENO) "
                                          "values (?, ?, 'CENACENIK', 'U', ?, ?, 'admin', 'Správce')");
        const std::string tableName = T;
        // Copies each row's values with sqlite3_value_dup so they outlive the reset of the
        // statement, then times only the binds and steps. Returns milliseconds per change.
        auto runReference = [&](bool oneTransaction, bool withHistory = false) {
            // The values read before, as the program holds them when it writes back (not timed).
            std::vector<std::vector<sqlite3_value *>> rows;
            while (sqlite3_step(orig) == SQLITE_ROW) {
                std::vector<sqlite3_value *> v;
                for (int c = 0; c < sqlite3_column_count(orig); ++c)
                    v.push_back(sqlite3_value_dup(sqlite3_column_value(orig, c)));
                rows.push_back(std::move(v));
            }
            sqlite3_reset(orig);
            const auto t0 = std::chrono::steady_clock::now();
            if (oneTransaction) {
                sqlite3_step(begin);
                sqlite3_reset(begin);
            }
            for (const auto &v : rows) {
                if (!oneTransaction) {
                    sqlite3_step(begin);
                    sqlite3_reset(begin);
                }
                // Binds price + 1, the id as parameter 2, and the checked columns from parameter 3
                // on. The price comes from the row just read, so each run raises it by exactly
                // one.
                sqlite3_bind_double(upd, 1, sqlite3_value_double(v[1]) + 1);
                sqlite3_bind_value(upd, 2, v[0]);
                for (size_t c = 0; c < checkCols.size(); ++c)
                    sqlite3_bind_value(upd, int(c) + 3, v[c + 2]);
                // Exactly one row must change: 0 means the check no longer matched its row.
                if (sqlite3_step(upd) != SQLITE_DONE || sqlite3_changes(ref) != 1)
                    die("write-back reference: %s", sqlite3_errmsg(ref));
                sqlite3_reset(upd);
                if (withHistory) {
                    char before[32], after[32];
                    // The prices before and after, as texts with 15 significant digits, for the
                    // history row.
                    std::snprintf(before, sizeof before, "%.15g", sqlite3_value_double(v[1]));
                    std::snprintf(after, sizeof after, "%.15g", sqlite3_value_double(v[1]) + 1);
                    // The table name lives across every step, so SQLite may keep its pointer. The
                    // price texts sit on the stack and are copied with TRANSIENT.
                    sqlite3_bind_text(hist, 1, tableName.c_str(), int(tableName.size()), SQLITE_STATIC);
                    sqlite3_bind_value(hist, 2, v[0]);
                    sqlite3_bind_text(hist, 3, before, -1, SQLITE_TRANSIENT);
                    sqlite3_bind_text(hist, 4, after, -1, SQLITE_TRANSIENT);
                    if (sqlite3_step(hist) != SQLITE_DONE)
                        die("write-back reference history: %s", sqlite3_errmsg(ref));
                    sqlite3_reset(hist);
                }
                if (!oneTransaction) {
                    sqlite3_step(commit);
                    sqlite3_reset(commit);
                }
            }
            if (oneTransaction) {
                sqlite3_step(commit);
                sqlite3_reset(commit);
            }
            const double ms = since(t0);
            for (auto &v : rows)
                for (sqlite3_value *x : v)
                    sqlite3_value_free(x);
            return ms / double(rows.size());
        };
        // Ours: the first `changes` prices raised by one, then one timed write-back; ms per change.
        auto timedWriteBack = [&](const char *what) {
            // Raises the first changes prices by one, then times one applyUpdates. Returns
            // milliseconds per change.
            ds->first();
            for (int k = 0; k < changes; ++k) {
                ds->edit();
                ds->setValue(price, ds->asFloat(price) + 1);
                ds->post();
                ds->next();
            }
            const auto t0 = std::chrono::steady_clock::now();
            const ApplyResult res = ds->applyUpdates(ClientDataset::kNoLimit);
            const double ms = since(t0) / changes;
            if (!res.ok() || res.applied != changes)
                die("%s failed: %s", what, qPrintable(res.lastError));
            return ms;
        };
        // One untimed round of each first: the reference's log file was grown by its index
        // builds, ours' grows in its first run, and neither's growth is a write-back's cost.
        timedWriteBack("write-back");
        // By then both sides have raised their rows once: ours by the call above, the reference by
        // this call.
        runReference(false);
        Figure ours, refEach, refAll;
        for (int r = 0; r < kRuns; ++r) {
            ours.ms.push_back(timedWriteBack("write-back"));
            refEach.ms.push_back(runReference(false));
            // In the first round, each side has raised its rows twice, once untimed and once
            // timed. Ours' file and the copy must therefore hold the same ids and prices.
            if (r == 0) {
                const std::string q = "select id, CENACENIK from " + T + " order by id limit " + std::to_string(changes);
                sqlite3_stmt *a = prepare(raw, q), *b = prepare(ref, q);
                while (sqlite3_step(a) == SQLITE_ROW)
                    if (sqlite3_step(b) != SQLITE_ROW || sqlite3_column_int64(a, 0) != sqlite3_column_int64(b, 0)
                        || sqlite3_column_double(a, 1) != sqlite3_column_double(b, 1))
                        die("write-back: our rows differ from the reference's");
                sqlite3_finalize(a);
                sqlite3_finalize(b);
            }
            refAll.ms.push_back(runReference(true));
        }
        reportRatio("writeback_per_change", ours, refEach, 1.1, "same check prepared once, one commit each");
        reportRatio("writeback_vs_one_txn", ours, refAll, 0, "same check prepared once, one transaction for all");

        // The same with the change history on: ours writes its rows through the session's
        // writer, the reference its one row per change in the same transaction.
        {
            // While the writer exists, ours' write-backs also write history rows, which the next
            // loop times.
            const history::Writer writer(*ds, {{deal::CISFAKADP, QStringLiteral("Č. faktury ADP:")}},
                                         {deal::POMOC1, deal::DATUM1, deal::CISLO9},
                                         [] { return history::Writer::Author{QStringLiteral("admin"), QStringLiteral("Správce")}; });
            Figure oursHist, refHist;
            for (int r = 0; r < kRuns; ++r) {
                oursHist.ms.push_back(timedWriteBack("write-back with history"));
                refHist.ms.push_back(runReference(false, true));
            }
            reportRatio("writeback_history_per_change", oursHist, refHist, 1.5,
                        "same check and one history row prepared once, one commit each");
            // Ours with the history against ours without, per change, for information.
            reportRatio("writeback_history_cost", oursHist, ours, 0, "ours with the history against ours without");

            // A deal changed 1,000 times: its "Historie" read, listed and shown.
            ds->first();
            // Changes the first deal 1,000 times and writes each change back at once, so its
            // history holds at least 1,000 entries.
            const QVariant key = ds->key();
            for (int k = 0; k < 1000; ++k) {
                ds->first();
                ds->edit();
                ds->setValue(price, ds->asFloat(price) + 1);
                ds->post();
                if (!ds->applyUpdates(0).ok())
                    die("history: a change was not written");
            }
            Figure openList;
            for (int r = 0; r < kRuns; ++r) {
                ds->first();
                const auto t0 = std::chrono::steady_clock::now();
                std::vector<report::HistoryEntry> entries;
                QString error;
                if (!report::readCurrentRecordHistory(*ds, conn, &entries, &error))
                    die("history: %s", qPrintable(error));
                HistoryWindow w(QStringLiteral("Historie změn obchodu"), false);
                w.setEntries(std::move(entries));
                w.show();
                QCoreApplication::processEvents();
                openList.ms.push_back(since(t0));
                // At least 1,000 rows, since the timed rounds above may have added more for the
                // same deal.
                if (w.model().rowCount() < 1000)
                    die("history: the list lacks changes");
            }
            reportAbsolute("history_open_1000", openList, 100, "a deal's Historie with 1,000 changes, read and shown");
        }
        sqlite3_finalize(hist);
        sqlite3_finalize(upd);
        sqlite3_finalize(orig);
        sqlite3_finalize(begin);
        sqlite3_finalize(commit);
    }
    if (only == QLatin1String("writeback")) {
        std::printf("targets missed: %d\n", missed);
        return 0;
    }
    reportFigures(conn, *ds, year, QString::fromStdString(select));
    exportFigures(*ds);
    ds->close();

    // --- start-up through the real window, offscreen ----------------------------
    const QByteArray password = qgetenv("QOR_BENCH_PASSWORD");
    // Without a password the in-process start figures are skipped. The child-process start figures
    // below still run, on their own demo data.
    if (!password.isEmpty()) {
        QDir::setCurrent(dir);
        IniFile ini(QDir(dir).filePath(QStringLiteral("qor.ini")));
        // qor.ini in the database folder is rewritten to list the year's table, and the file stays
        // changed after the run.
        ini.setValue(QStringLiteral("QOR"), QStringLiteral("EditNastav_ex_Text"), QStringLiteral("select * from ") + table);
        ini.save(QDir(dir).filePath(QStringLiteral("qor.ini")));
        ScriptedMessages messages;
        // Scripted messages, clock, shell, cursor and file dialogs, so nothing waits for a person.
        ScriptedClock clock;
        clock.current = QDateTime::currentDateTime();
        ScriptedShell shell;
        ScriptedCursor cursor;
        ScriptedFileDialogs files;
        Figure dataAlone, start, login;
        int listed = -1;
        for (int r = 0; r < kRuns; ++r) {
            {
                // A bare Session start, destroyed at the end of this block, before the window's
                // turn.
                const auto t0 = std::chrono::steady_clock::now();
                Session session(messages, clock);
                session.start(dir);
                dataAlone.ms.push_back(since(t0));
            }
            // As the program starts: the splash, the window, the login panel shown.
            auto t0 = std::chrono::steady_clock::now();
            // start covers the splash, the window's construction and showing it, up to the login
            // panel.
            QSplashScreen splash(splashPicture());
            splash.show();
            app.processEvents();
            Session session(messages, clock);
            MainWindow window(session, {messages, clock, shell, cursor, files}, &splash);
            if (window.endedAtStart())
                die("start-up ended: %s", qPrintable(messages.texts().join(QLatin1Char('\n'))));
            window.show();
            app.processEvents();
            start.ms.push_back(since(t0));
            auto *login1 = window.findChild<QLineEdit *>(QStringLiteral("EditLogin"));
            auto *pass = window.findChild<QLineEdit *>(QStringLiteral("EditPass"));
            auto *ok = window.findChild<QPushButton *>(QStringLiteral("btnLogin"));
            if (!login1 || !pass || !ok || !login1->isVisible())
                die("start-up: no login panel");
            t0 = std::chrono::steady_clock::now();
            login1->setText(QStringLiteral("admin"));
            pass->setText(QString::fromUtf8(password));
            ok->click();
            app.processEvents();
            login.ms.push_back(since(t0));
            // Only the last run's count is kept; it must equal every deal of the year.
            listed = session.deals().recordCount();
        }
        reportRatio("start_to_login_panel", start, dataAlone, 1.3, "opening the data alone");
        // The login is compared with the quiet open of the year, for information only.
        reportRatio("login_to_filled_list", login, ourOpen, 0, "opening the deal year alone");
        if (listed != int(rowIds.size()))
            die("login: the list does not hold every deal of the year");
    } else {
        std::printf("start-up figures skipped: QOR_BENCH_PASSWORD is not set\n");
    }
    // Runs whether or not a password is set, in child processes with their own demo data.
    wholeStartFigures(year);

    const QString pgDir = qEnvironmentVariable("QOR_BENCH_PG");
    if (!pgDir.isEmpty()) {
#ifdef QOR_BENCH_LIBPQ
        pgOpen(pgDir, year);
        pgWriteBack(pgDir, year);
#else
        std::printf("PostgreSQL figures skipped: built without libpq\n");
#endif
    }

    // The handles are closed first, so the copy's log and shared-memory files can be removed with
    // it.
    sqlite3_close(ref);
    sqlite3_close(raw);
    QFile::remove(QString::fromStdString(refPath));
    QFile::remove(QString::fromStdString(refPath + "-wal"));
    QFile::remove(QString::fromStdString(refPath + "-shm"));
    // The demo fills run last, in their own temporary folder.
    demoFillFigures(year, int(rowIds.size()), pgDir);
    std::printf("targets missed: %d\n", missed);
    return 0;
}
