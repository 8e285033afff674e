// Figures of the client dataset engine against SQLite itself on the same file,
// measured side by side in one run. Usage: qor-bench DIR [YEAR]
// DIR holds a server.dat naming an SQLite database filled by `qordb demo`.

#include "app/serverconfig.h"
#include "app/inifile.h"
#include "data/dataset.h"

#include <QCoreApplication>
#include <QDir>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <sqlite3.h>

using namespace qor;

namespace {

double bestMs(int runs, const std::function<void()> &setup, const std::function<void()> &work)
{
    double best = 1e300;
    for (int r = 0; r < runs; ++r) {
        if (setup)
            setup();
        const auto t0 = std::chrono::steady_clock::now();
        work();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    return best;
}

void report(const char *name, double ours, double reference, double target, const char *unit = "ms")
{
    const double ratio = ours / reference;
    std::printf("%s ours=%.3f%s reference=%.3f%s ratio=%.3f target=%.2f %s\n", name, ours, unit, reference, unit,
                ratio, target, ratio <= target ? "ok" : "MISSED");
    std::fflush(stdout);
}

// The reference storage: what a tight loop over the C API would keep.
struct RawColumn {
    int type = 0;   // SQLite declared affinity we read by
    std::vector<double> f;
    std::vector<int64_t> i;
    std::vector<uint32_t> offsets;
    std::string bytes;
    size_t size() const { return f.size() * 8 + i.size() * 8 + offsets.size() * 4 + bytes.size(); }
};

size_t rawLoad(sqlite3 *db, const char *sql, std::vector<RawColumn> &cols)
{
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
    const int n = sqlite3_column_count(st);
    cols.assign(size_t(n), {});
    for (int c = 0; c < n; ++c) {
        const char *decl = sqlite3_column_decltype(st, c);
        const QString d = QString::fromLatin1(decl ? decl : "").toUpper();
        cols[size_t(c)].type = d.contains("CHAR") || d.contains("TEXT") ? 2 : d.contains("DATE") ? 3
                               : d.contains("INT") || d.contains("BOOL") ? 1 : 0;
    }
    size_t rows = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < n; ++c) {
            RawColumn &col = cols[size_t(c)];
            const bool null = sqlite3_column_type(st, c) == SQLITE_NULL;
            switch (col.type) {
            case 0: col.f.push_back(null ? NAN : sqlite3_column_double(st, c)); break;
            case 1: col.i.push_back(null ? INT64_MIN : sqlite3_column_int64(st, c)); break;
            case 3: {
                const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                col.i.push_back(null ? INT64_MIN : wallclock::parseIso({p, size_t(sqlite3_column_bytes(st, c))}));
                break;
            }
            default: {
                if (!null)
                    col.bytes.append(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                     size_t(sqlite3_column_bytes(st, c)));
                col.offsets.push_back(uint32_t(col.bytes.size()));
            }
            }
        }
    }
    sqlite3_finalize(st);
    return rows;
}

int64_t scalarInt(sqlite3 *db, const std::string &sql, std::vector<double> *sums = nullptr)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    int64_t v = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        v += 1;
        if (sums) {
            sums->clear();
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                sums->push_back(sqlite3_column_double(st, c));
        } else {
            v = sqlite3_column_int64(st, 0);
        }
    }
    sqlite3_finalize(st);
    return v;
}

size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;   // small blocks plus the large ones malloc maps directly
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: qor-bench DIR [YEAR]\n");
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    const int year = argc > 2 ? std::atoi(argv[2]) : QDate::currentDate().year();
    const ServerConfig cfg = ServerConfig::fromIni(IniFile(QDir(dir).filePath("server.dat")));
    if (cfg.driver != Dialect::SQLite) {
        std::fprintf(stderr, "qor-bench: server.dat must name an SQLite database\n");
        return 2;
    }
    Connection conn;
    if (!conn.open(cfg, dir)) {
        std::fprintf(stderr, "qor-bench: %s\n", qPrintable(conn.lastError()));
        return 1;
    }
    const QString path = QDir(dir).filePath(cfg.database);
    sqlite3 *raw = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    const QString table = catalogue::dealTableName(year);
    const std::string select = ("select * from " + table).toStdString();
    const int64_t rowsInTable = scalarInt(raw, "select count(*) from " + table.toStdString());
    std::printf("deals=%lld table=%s\n", (long long)rowsInTable, qPrintable(table));

    // 1. Opening Table1 against a raw loop into typed columns.
    std::vector<RawColumn> rawCols;
    const double rawOpen = bestMs(5, [&] { rawCols.clear(); rawCols.shrink_to_fit(); }, [&] { rawLoad(raw, select.c_str(), rawCols); });
    auto ds = std::make_unique<ClientDataset>(catalogue::dealTable(year));
    const double ourOpen = bestMs(5, [&] { ds->close(); }, [&] { ds->open(conn, QString::fromStdString(select)); });
    report("open_table1", ourOpen, rawOpen, 1.3);

    // 5 (measured here while nothing else is held): memory added by opening.
    ds->close();
    size_t rawBytes = 0;
    for (const RawColumn &c : rawCols)
        rawBytes += c.size();
    rawCols.clear();
    rawCols.shrink_to_fit();
    malloc_trim(0);
    const size_t before = heapInUse();
    ds->open(conn, QString::fromStdString(select));
    const size_t after = heapInUse();
    const size_t added = after > before ? after - before : 0;

    // 2. Three-term filter: branch, date range, no locked.
    const QString filter = QStringLiteral("PROVOZ = 'S' and DATUM > '1.3.%1' and DATUM < '1.10.%1' and ZAMEK1 <> 'Obchod je uzamčen'").arg(year);
    const std::string where = QStringLiteral(" where provoz = 'S' and datum >= '%1-03-02' and datum < '%1-10-01' and (zamek1 is null or zamek1 <> 'Obchod je uzamčen')")
                                  .arg(year).toStdString();
    int64_t refCount = 0;
    const double rawFilter = bestMs(5, nullptr, [&] { refCount = scalarInt(raw, "select count(*) from " + table.toStdString() + where); });
    const double ourFilter = bestMs(5, [&] { ds->setFiltered(false); }, [&] {
        ds->setFilter(filter);
        ds->setFiltered(true);
    });
    if (refCount != ds->recordCount()) {
        std::fprintf(stderr, "filter mismatch: ours %d, SQLite %lld\n", ds->recordCount(), (long long)refCount);
        return 1;
    }
    report("filter_3_terms", ourFilter, rawFilter, 0.1);

    // 3. Ten column sums of the totals over the filtered deals.
    const char *sumFields[] = {"PODORA", "NAKLAD_CEL", "VYNOS_CEL", "ROZDIL5", "PODPORADOS",
                               "SKUTNAK", "SKUTVYN", "TOTAL", "LSPROVDOS", "POJPROVDOS"};
    std::string sumSql = "select ";
    for (size_t k = 0; k < std::size(sumFields); ++k)
        sumSql += std::string(k ? ", " : "") + "sum(" + sumFields[k] + ")";
    sumSql += " from " + table.toStdString() + where;
    std::vector<double> refSums, ourSums;
    const double rawSums = bestMs(5, nullptr, [&] { scalarInt(raw, sumSql, &refSums); });
    const double ourSumsMs = bestMs(5, nullptr, [&] {
        ourSums.clear();
        for (const char *f : sumFields)
            ourSums.push_back(double(ds->sum(ds->field(QLatin1String(f)))));
    });
    for (size_t k = 0; k < ourSums.size(); ++k)
        if (std::fabs(ourSums[k] - refSums[k]) > 1e-6 * std::max(1.0, std::fabs(refSums[k]))) {
            std::fprintf(stderr, "sum mismatch in %s: %f vs %f\n", sumFields[k], ourSums[k], refSums[k]);
            return 1;
        }
    report("totals_10_sums", ourSumsMs, rawSums, 0.05);

    // 4. Index "pro" against ORDER BY over all rows.
    ds->setFiltered(false);
    ds->addIndex(QStringLiteral("pro"), QStringLiteral("PROVOZ;DATUM"), {true, false});
    const std::string orderSql = "select id from " + table.toStdString() + " order by provoz desc, datum desc";
    const double rawOrder = bestMs(5, nullptr, [&] {
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(raw, orderSql.c_str(), -1, &st, nullptr);
        int64_t sink = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            sink += sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        if (sink == 42)
            std::puts("");
    });
    const double ourOrder = bestMs(5, [&] { ds->setIndexName({}); }, [&] { ds->setIndexName(QStringLiteral("pro")); });
    report("index_pro", ourOrder, rawOrder, 0.2);

    std::printf("memory_table1 ours=%.1fMiB reference=%.1fMiB ratio=%.3f target=1.50 %s\n", added / 1048576.0,
                rawBytes / 1048576.0, double(added) / double(rawBytes), double(added) <= 1.5 * double(rawBytes) ? "ok" : "MISSED");

    // 6. Write-back of 1,000 changed deals (each its own transaction).
    ds->setIndexName({});
    ds->first();
    const int price = ds->field(QStringLiteral("CENACENIK"));
    const int changes = std::min(1000, ds->recordCount());
    for (int k = 0; k < changes; ++k) {
        ds->edit();
        ds->setValue(price, ds->asFloat(price) + 1);
        ds->post();
        ds->next();
    }
    const auto t0 = std::chrono::steady_clock::now();
    const ApplyResult r = ds->applyUpdates(ClientDataset::kNoLimit);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    if (!r.ok() || r.applied != changes) {
        std::fprintf(stderr, "write-back failed: %s\n", qPrintable(r.lastError));
        return 1;
    }
    std::printf("apply_updates changes=%d total=%.1fms per_change=%.3fms\n", changes, ms, ms / changes);
    sqlite3_close(raw);
    return 0;
}
