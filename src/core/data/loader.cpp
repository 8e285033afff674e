// Loading rows into a client dataset: SQLite and PostgreSQL straight through
// their C APIs (the bulk of the start-up time), SQL Server through QtSql.

#include "data/dataset.h"
#include "data/pgparams.h"
#include "data/sqlbind.h"

#include <QDate>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <bit>
#include <charconv>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <libpq-fe.h>
#include <sqlite3.h>

namespace qor {

namespace {
// Result column -> field index, -1 for the key, -2 for a column we do not hold.
std::vector<int> mapColumns(const TableDef &def, const QStringList &names)
{
    std::vector<int> out;
    for (const QString &n : names) {
        if (def.key && n.compare(QLatin1String(def.key->name), Qt::CaseInsensitive) == 0)
            out.push_back(-1);
        else {
            const int f = def.fieldIndex(n);
            out.push_back(f >= 0 ? f : -2);
        }
    }
    return out;
}

// The texts of a load interned on a second thread while the first reads the rows:
// interning is most of what loading does beyond the server's own work. The texts
// are copied in batches of rows, as a server's buffers last only until the next
// row. A load of fewer rows than a batch interns them on the loading thread at its end.
// On a busy machine the second thread may get no core: a batch it has not taken
// by the time the next is read is taken back, and the loading thread interns the rest.
class TextPipe {
public:
    // The text columns the rows hold, in the order each row gives their texts.
    explicit TextPipe(std::vector<Column *> columns) : cols_(std::move(columns)) {}
    TextPipe(const TextPipe &) = delete;
    TextPipe &operator=(const TextPipe &) = delete;
    ~TextPipe()
    {
        if (worker_.joinable()) {
            stop(/*drop=*/true);
            worker_.join();
        }
    }
    void add(std::string_view text)
    {
        fill_.lens.push_back(uint32_t(text.size()));
        fill_.bytes.append(text);
    }
    void addNull() { fill_.lens.push_back(kNull); }
    void endRow()
    {
        if (++rows_ == kBatchRows)
            hand();
    }
    // Every text given is in its column when this returns.
    void finish()
    {
        if (worker_.joinable())
            hand();   // which may leave the helper behind
        if (worker_.joinable()) {
            stop(/*drop=*/false);
            worker_.join();
        }
        intern(fill_);   // the rows no batch took
    }

private:
    static constexpr uint32_t kNull = 0xFFFFFFFFu;
    static constexpr int kBatchRows = 1024;
    struct Batch {
        std::string bytes;
        std::vector<uint32_t> lens;
    };
    // What the two threads share; the helper keeps it alive when it is left behind.
    struct Handoff {
        std::mutex m;
        std::condition_variable cv;
        Batch ready;
        bool full = false, done = false, interning = false;
    };
    std::vector<Column *> cols_;
    Batch fill_;
    int rows_ = 0;
    bool alone_ = false;
    std::thread worker_;
    std::shared_ptr<Handoff> shared_ = std::make_shared<Handoff>();

    void intern(const Batch &b)
    {
        const char *p = b.bytes.data();
        size_t k = 0;
        for (const uint32_t len : b.lens) {
            Column &c = *cols_[k];
            k = k + 1 == cols_.size() ? 0 : k + 1;
            if (len == kNull) {
                c.t.push_back(StringDict::kNone);
            } else {
                c.t.push_back(c.dict.intern(std::string_view(p, len)));
                p += len;
            }
        }
    }
    void hand()
    {
        if (!alone_ && !worker_.joinable()) {
            if (std::thread::hardware_concurrency() < 2)
                alone_ = true;
            else
                worker_ = std::thread([this, h = shared_] { run(*h, *this); });
        }
        if (!alone_) {
            Handoff &h = *shared_;
            std::unique_lock lock(h.m);
            if (h.full && !h.interning) {
                // The helper has not run while a whole batch was read: take its batch back.
                h.done = true;
                h.full = false;
                alone_ = true;
                lock.unlock();
                worker_.detach();   // it ends when it next gets a core, touching nothing of ours
                intern(h.ready);
            } else {
                h.cv.wait(lock, [&h] { return !h.full; });
                std::swap(fill_, h.ready);
                h.full = true;
                lock.unlock();
                h.cv.notify_all();
            }
        }
        if (alone_)
            intern(fill_);
        fill_.bytes.clear();
        fill_.lens.clear();
        rows_ = 0;
    }
    void stop(bool drop)
    {
        Handoff &h = *shared_;
        {
            std::lock_guard lock(h.m);
            h.done = true;
            if (drop)
                h.full = false;
        }
        h.cv.notify_all();
    }
    // The pipe is touched only while a batch is taken: one left behind takes none.
    static void run(Handoff &h, TextPipe &pipe)
    {
        Batch work;
        for (;;) {
            {
                std::unique_lock lock(h.m);
                h.interning = false;
                h.cv.wait(lock, [&h] { return h.full || h.done; });
                if (!h.full)
                    return;
                std::swap(work, h.ready);
                h.full = false;
                h.interning = true;
            }
            h.cv.notify_all();
            pipe.intern(work);
        }
    }
};

std::vector<Column *> textColumns(const std::vector<int> &map, std::vector<Column> &cols)
{
    std::vector<Column *> out;
    for (const int f : map)
        if (f >= 0 && cols[size_t(f)].isText())
            out.push_back(&cols[size_t(f)]);
    return out;
}

} // namespace

std::vector<int> ClientDataset::mapResult(const QStringList &names)
{
    const std::vector<int> map = mapColumns(def_, names);
    loaded_.assign(def_.fields.size(), false);
    for (int f : map)
        if (f >= 0)
            loaded_[size_t(f)] = true;
    unloaded_.clear();
    for (size_t f = 0; f < loaded_.size(); ++f)
        if (!loaded_[f])
            unloaded_.push_back(f);
    return map;
}

void ClientDataset::beginRow()
{
    keys_.push_back(kNoKey);
    // Fields the statement did not return stay empty.
    for (size_t f : unloaded_)
        cols_[f].appendNull();
}

void ClientDataset::loadSqlite(Connection &conn, const QString &sql, const QVariantList &params)
{
    sqlite3 *db = conn.sqliteHandle();
    if (!db) {
        loadGeneric(conn, sql, params);
        return;
    }
    sqlite3_stmt *st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
        throw DatasetError(QString::fromUtf8(sqlite3_errmsg(db)));
    struct Finalize {
        sqlite3_stmt *s;
        ~Finalize() { sqlite3_finalize(s); }
    } fin{st};
    for (int k = 0; k < params.size(); ++k)
        sqlbind::bindSqlite(st, k + 1, params[k]);

    const int n = sqlite3_column_count(st);
    QStringList names;
    for (int c = 0; c < n; ++c)
        names << QString::fromUtf8(sqlite3_column_name(st, c));
    const std::vector<int> map = mapResult(names);

    // One value handle per cell: the sqlite3_value_* readers skip the checks
    // each sqlite3_column_* call repeats. The connection is this thread's alone.
    // The handles are the statement's result registers, in one place row after row:
    // they are asked for again only when the first moves (a compound select's next part).
    std::vector<sqlite3_value *> values(size_t(n), nullptr);
    TextPipe texts(textColumns(map, cols_));
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (n && sqlite3_column_value(st, 0) != values[0])
            for (int c = 0; c < n; ++c)
                values[size_t(c)] = sqlite3_column_value(st, c);
        beginRow();
        for (int c = 0; c < n; ++c) {
            const int f = map[size_t(c)];
            if (f == -2)
                continue;
            sqlite3_value *v = values[size_t(c)];
            const bool null = sqlite3_value_type(v) == SQLITE_NULL;
            if (f == -1) {
                keys_.back() = null ? kNoKey : sqlite3_value_int64(v);
                continue;
            }
            Column &col = cols_[size_t(f)];
            if (null) {
                if (col.isText())
                    texts.addNull();
                else
                    col.appendNull();
                continue;
            }
            switch (col.type) {
            case FieldType::Text:
            case FieldType::Memo: {
                const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
                texts.add(std::string_view(p, size_t(sqlite3_value_bytes(v))));
                break;
            }
            case FieldType::Float: col.appendFloat(sqlite3_value_double(v)); break;
            case FieldType::Int16:
            case FieldType::Int32: col.i.push_back(sqlite3_value_int(v)); break;
            case FieldType::Bool: col.b.push_back(sqlite3_value_int(v) != 0 ? 1 : 0); break;
            case FieldType::DateTime: {
                const auto *p = reinterpret_cast<const char *>(sqlite3_value_text(v));
                col.dt.push_back(wallclock::parseIso(std::string_view(p, size_t(sqlite3_value_bytes(v)))));
                break;
            }
            }
        }
        texts.endRow();
    }
    if (rc != SQLITE_DONE)
        throw DatasetError(QString::fromUtf8(sqlite3_errmsg(db)));
    texts.finish();
}

namespace {
// A timestamp as PostgreSQL writes it, at the milliseconds the write-back
// compares it at: rounded from the microseconds.
int64_t pgTimestamp(std::string_view s)
{
    const int64_t ms = wallclock::parseIso(s);
    if (ms != wallclock::kNull && s.size() > 23 && s[19] == '.' && s[23] >= '5' && s[23] <= '9')
        return ms + 1;
    return ms;
}

double pgFloat(std::string_view s)
{
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() ? v : std::strtod(std::string(s).c_str(), nullptr);
}

int32_t pgInt(std::string_view s)
{
    int32_t v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec == std::errc() && r.ptr == s.data() + s.size())
        return v;
    return int32_t(pgFloat(s));   // a numeric column holding a whole number
}

// One cell of PostgreSQL's text form into its column.
void putPgText(Column &col, TextPipe &texts, std::string_view v)
{
    switch (col.type) {
    case FieldType::Text:
    case FieldType::Memo: texts.add(v); break;
    case FieldType::Float: col.appendFloat(pgFloat(v)); break;
    case FieldType::Int16:
    case FieldType::Int32: col.i.push_back(pgInt(v)); break;
    case FieldType::Bool: col.b.push_back(v == "t" || v == "1" || v == "true" ? 1 : 0); break;
    case FieldType::DateTime: col.dt.push_back(pgTimestamp(v)); break;
    }
}

// The column types read in PostgreSQL's binary form, by their type ids: the server
// then writes no number nor date out as text for us to parse back.
enum class Wire : uint8_t { Other, Text, Bool, Int2, Int4, Int8, Float8, Timestamp };

Wire wireOf(Oid type)
{
    switch (type) {
    case 16: return Wire::Bool;
    case 20: return Wire::Int8;
    case 21: return Wire::Int2;
    case 23: return Wire::Int4;
    case 25:     // text
    case 1042:   // char(n), its padding included as in the text form
    case 1043: return Wire::Text;
    case 701: return Wire::Float8;
    case 1114: return Wire::Timestamp;
    default: return Wire::Other;
    }
}

bool isInteger(Wire w) { return w == Wire::Int2 || w == Wire::Int4 || w == Wire::Int8; }

// Whether a result column read in the binary form gives its field exactly what its
// text would (field -1 the key, -2 a column not held).
bool binaryFits(Wire w, int field, const std::vector<Column> &cols)
{
    if (field == -2)
        return true;
    if (field == -1)
        return isInteger(w);
    switch (cols[size_t(field)].type) {
    case FieldType::Text:
    case FieldType::Memo: return w == Wire::Text;
    case FieldType::Float: return w == Wire::Float8 || isInteger(w);
    case FieldType::Int16:
    case FieldType::Int32: return w == Wire::Int2 || w == Wire::Int4;
    case FieldType::Bool: return w == Wire::Bool;
    case FieldType::DateTime: return w == Wire::Timestamp;
    }
    return false;
}

uint64_t bigEndian(const char *p, int bytes)
{
    uint64_t v = 0;
    for (int k = 0; k < bytes; ++k)
        v = v << 8 | uint8_t(p[k]);
    return v;
}

int64_t pgBinaryInteger(Wire w, const char *p)
{
    switch (w) {
    case Wire::Int2: return int16_t(bigEndian(p, 2));
    case Wire::Int4: return int32_t(bigEndian(p, 4));
    default: return int64_t(bigEndian(p, 8));
    }
}

// A timestamp in the binary form, microseconds from 2000-01-01, at the milliseconds
// pgTimestamp gives its text: a year before Christ read as its number (the text
// names the era after the time), a year past 9999 and infinity empty.
int64_t pgBinaryTimestamp(int64_t us)
{
    constexpr int64_t kUsPerDay = 86400000000;
    constexpr int64_t kDay1970 = -10957;                    // 1970-01-01 from 2000-01-01
    constexpr int64_t kFirstAD = -730119, kPast9999 = 2921940;   // 0001-01-01 and 10000-01-01
    if (us == std::numeric_limits<int64_t>::min() || us == std::numeric_limits<int64_t>::max())
        return wallclock::kNull;
    int64_t day = us / kUsPerDay, time = us % kUsPerDay;
    if (time < 0) {
        time += kUsPerDay;
        --day;
    }
    const int64_t ms = time / 1000 + (time % 1000 >= 500 ? 1 : 0);
    if (day >= kFirstAD && day < kPast9999) [[likely]]
        return (day - kDay1970) * wallclock::kMsPerDay + ms;
    const QDate date = QDate::fromJulianDay(day + 2451545);
    if (date.year() > 0)
        return wallclock::kNull;
    const int64_t asAD = wallclock::fromDate(QDate(-date.year(), date.month(), date.day()));
    return asAD == wallclock::kNull ? asAD : asAD + ms;
}

// One cell of the binary form, of a type binaryFits let through, into its column.
void putPgBinary(Column &col, TextPipe &texts, Wire w, std::string_view v)
{
    switch (col.type) {
    case FieldType::Text:
    case FieldType::Memo: texts.add(v); break;
    case FieldType::Float:
        col.appendFloat(w == Wire::Float8 ? std::bit_cast<double>(bigEndian(v.data(), 8)) : double(pgBinaryInteger(w, v.data())));
        break;
    case FieldType::Int16:
    case FieldType::Int32: col.i.push_back(int32_t(pgBinaryInteger(w, v.data()))); break;
    case FieldType::Bool: col.b.push_back(v[0] != 0 ? 1 : 0); break;
    case FieldType::DateTime: col.dt.push_back(pgBinaryTimestamp(int64_t(bigEndian(v.data(), 8)))); break;
    }
}

QString pgError(PGconn *session, const PGresult *res)
{
    const char *m = res ? PQresultErrorMessage(res) : "";
    return QString::fromUtf8(*m ? m : PQerrorMessage(session)).trimmed();
}

// The rows of COPY ... TO STDOUT (FORMAT binary) as the server sends them, a row a
// message (the header rides on the first, the trailer on the last).
class CopyRows {
public:
    CopyRows(PGconn *session, size_t columns) : session_(session), cells_(columns) {}
    CopyRows(const CopyRows &) = delete;
    CopyRows &operator=(const CopyRows &) = delete;
    ~CopyRows() { PQfreemem(message_); }

    // The next row's cells, an empty one without data; null after the last row.
    const std::vector<std::string_view> *next()
    {
        for (;;) {
            if (at_ == end_ && !nextMessage())
                return nullptr;
            if (!headerRead_) {
                constexpr size_t kSignature = 11;   // "PGCOPY\n\377\r\n\0"
                take(kSignature + 4);               // and the flags
                take(size_t(int32(take(4))));       // the header's extension
                headerRead_ = true;
                continue;
            }
            const auto count = int16_t(bigEndian(take(2), 2));
            if (count == -1) {   // the trailer
                at_ = end_;
                continue;
            }
            if (size_t(count) != cells_.size())
                unreadable();
            for (std::string_view &cell : cells_) {
                const int32_t len = int32(take(4));
                cell = len < 0 ? std::string_view() : std::string_view(take(size_t(len)), size_t(len));
            }
            return &cells_;
        }
    }

private:
    PGconn *session_;
    std::vector<std::string_view> cells_;
    char *message_ = nullptr;
    const char *at_ = nullptr, *end_ = nullptr;
    bool headerRead_ = false;

    bool nextMessage()
    {
        PQfreemem(message_);
        message_ = nullptr;
        at_ = end_ = nullptr;
        const int n = PQgetCopyData(session_, &message_, 0);
        if (n == -1)
            return false;   // the end: the statement's result tells how it went
        if (n < 0)
            throw DatasetError(pgError(session_, nullptr));
        at_ = message_;
        end_ = message_ + n;
        return true;
    }
    [[noreturn]] static void unreadable() { throw DatasetError(QStringLiteral("Odpovědi serveru nelze porozumět.")); }
    const char *take(size_t bytes)
    {
        if (size_t(end_ - at_) < bytes)
            unreadable();
        const char *p = at_;
        at_ += bytes;
        return p;
    }
    static int32_t int32(const char *p) { return int32_t(bigEndian(p, 4)); }
};
} // namespace

// A query whose every column reads from PostgreSQL's binary form is read through
// COPY: row by row as the server makes them, so that a large year never sits in
// memory twice, and with no slice the server would first set aside as a cursor's
// FETCH does. Any other is read through a cursor in slices of text.
void ClientDataset::loadPostgres(Connection &conn, const QString &sql, const QVariantList &params)
{
    PGconn *session = pg::sessionOf(conn.db());
    if (!pg::sessionIdle(session)) {
        loadGeneric(conn, sql, params);
        return;
    }
    auto checked = [&](PGresult *r) {
        const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            const QString msg = pgError(session, r);
            PQclear(r);
            throw DatasetError(msg);
        }
        return r;
    };
    auto run = [&](const char *statement) { return checked(PQexec(session, statement)); };
    // The tables read stay as described until the rows are in: no one alters them between.
    const bool ownTransaction = PQtransactionStatus(session) == PQTRANS_IDLE;
    if (ownTransaction)
        PQclear(run("BEGIN"));
    try {
        std::vector<QByteArray> texts;
        for (const QVariant &p : params)
            texts.push_back(pg::paramText(sqlbind::forServer(conn.dialect(), p)));

        // The statement's columns before any row.
        const QByteArray numbered = pg::numberedPlaceholders(sql).toUtf8();
        PQclear(checked(PQprepare(session, "", numbered.constData(), int(texts.size()), nullptr)));
        std::vector<int> map;
        std::vector<Wire> wires;
        bool binary;
        {
            PGresult *shape = checked(PQdescribePrepared(session, ""));
            QStringList names;
            for (int c = 0; c < PQnfields(shape); ++c) {
                names << QString::fromUtf8(PQfname(shape, c));
                wires.push_back(wireOf(PQftype(shape, c)));
            }
            binary = PQnfields(shape) > 0 && PQnparams(shape) == int(texts.size());
            PQclear(shape);
            map = mapResult(names);
            for (size_t c = 0; c < map.size(); ++c)
                binary = binary && binaryFits(wires[c], map[c], cols_);
        }
        const int n = int(map.size());
        TextPipe rowTexts(textColumns(map, cols_));
        // One row into the columns, whichever form it came in: cell(c) the bytes of result
        // column c (no data: null), key(c, v) a key's number, put(col, c, v) a value.
        auto storeRow = [&](auto &&cell, auto &&key, auto &&put) {
            beginRow();
            for (int c = 0; c < n; ++c) {
                const int f = map[size_t(c)];
                if (f == -2)
                    continue;
                const std::string_view v = cell(c);
                const bool null = v.data() == nullptr;
                if (f == -1) {
                    keys_.back() = null ? kNoKey : key(c, v);
                    continue;
                }
                Column &col = cols_[size_t(f)];
                if (!null)
                    put(col, c, v);
                else if (col.isText())
                    rowTexts.addNull();
                else
                    col.appendNull();
            }
            rowTexts.endRow();
        };
        if (binary) {
            // COPY takes no parameters: their values go into its text as literals.
            const QString withValues = pg::replacePlaceholders(sql, [&](int k) {
                const QByteArray &t = texts[size_t(k - 1)];
                if (t.isNull())
                    return QStringLiteral("NULL");
                char *literal = PQescapeLiteral(session, t.constData(), size_t(t.size()));
                if (!literal)
                    throw DatasetError(pgError(session, nullptr));
                const QString out = QString::fromUtf8(literal);
                PQfreemem(literal);
                return out;
            });
            const QByteArray copy = "COPY (" + withValues.toUtf8() + ") TO STDOUT (FORMAT binary)";
            PGresult *started = PQexec(session, copy.constData());
            if (PQresultStatus(started) != PGRES_COPY_OUT)
                checked(started);   // throws the server's refusal
            PQclear(started);
            CopyRows rows(session, size_t(n));
            while (const std::vector<std::string_view> *cells = rows.next())
                storeRow([cells](int c) { return (*cells)[size_t(c)]; },
                         [&](int c, std::string_view v) { return pgBinaryInteger(wires[size_t(c)], v.data()); },
                         [&](Column &col, int c, std::string_view v) { putPgBinary(col, rowTexts, wires[size_t(c)], v); });
            // How the statement ended: an error after some rows comes only now.
            PGresult *end = PQgetResult(session);
            while (PGresult *more = PQgetResult(session))
                PQclear(more);
            PQclear(checked(end));
        } else {
            std::vector<const char *> values;
            for (const QByteArray &t : texts)
                values.push_back(t.isNull() ? nullptr : t.constData());
            const QByteArray declare = "DECLARE qor_read NO SCROLL CURSOR FOR " + numbered;
            PQclear(checked(PQexecParams(session, declare.constData(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0)));
            // The server makes the next slice while this one is read: a fetch is always under way
            // until a slice comes short.
            constexpr int kSlice = 4096;
            const QByteArray fetch = "FETCH FORWARD " + QByteArray::number(kSlice) + " FROM qor_read";
            auto sendFetch = [&] {
                if (!PQsendQuery(session, fetch.constData()))
                    throw DatasetError(pgError(session, nullptr));
            };
            auto takeFetched = [&] {
                PGresult *r = PQgetResult(session);
                while (PGresult *more = PQgetResult(session))   // the end of the answer, so that the next command may go
                    PQclear(more);
                return checked(r);
            };
            sendFetch();
            for (bool first = true;; first = false) {
                PGresult *res = takeFetched();
                const int rows = PQntuples(res);
                if (rows == kSlice)
                    sendFetch();
                if (first) {
                    // The first slice tells how many rows there are at least; a year of
                    // no more than one slice then takes exactly its room, with nothing
                    // copied as the columns grow nor when they are trimmed.
                    for (Column &c : cols_)
                        c.reserve(c.rows() + size_t(rows));
                    keys_.reserve(keys_.size() + size_t(rows));
                }
                for (int r = 0; r < rows; ++r)
                    storeRow(
                        [&](int c) {
                            return PQgetisnull(res, r, c) ? std::string_view()
                                                          : std::string_view(PQgetvalue(res, r, c), size_t(PQgetlength(res, r, c)));
                        },
                        [](int, std::string_view v) {
                            int64_t key = kNoKey;
                            std::from_chars(v.data(), v.data() + v.size(), key);
                            return key;
                        },
                        [&](Column &col, int, std::string_view v) { putPgText(col, rowTexts, v); });
                PQclear(res);
                if (rows < kSlice)
                    break;
            }
            PQclear(run("CLOSE qor_read"));
        }
        rowTexts.finish();
        if (ownTransaction)
            PQclear(run("COMMIT"));
    } catch (const DatasetError &) {
        if (ownTransaction)
            PQclear(PQexec(session, "ROLLBACK"));
        throw;
    }
}

void ClientDataset::loadGeneric(Connection &conn, const QString &sql, const QVariantList &params)
{
    QSqlQuery q(conn.db());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DatasetError(q.lastError().text());
    for (const QVariant &p : params)
        q.addBindValue(sqlbind::forServer(conn.dialect(), p));
    if (!q.exec())
        throw DatasetError(q.lastError().text());
    const QSqlRecord rec = q.record();
    QStringList names;
    for (int c = 0; c < rec.count(); ++c)
        names << rec.fieldName(c);
    const std::vector<int> map = mapResult(names);
    const int n = int(map.size());
    while (q.next()) {
        beginRow();
        for (int c = 0; c < n; ++c) {
            const int f = map[size_t(c)];
            if (f == -2)
                continue;
            const QVariant v = q.value(c);
            if (f == -1) {
                keys_.back() = v.isNull() ? kNoKey : v.toLongLong();
                continue;
            }
            Column &col = cols_[size_t(f)];
            if (v.isNull()) {
                col.appendNull();
                continue;
            }
            switch (col.type) {
            case FieldType::Text:
            case FieldType::Memo: col.t.push_back(col.dict.intern(v.toString().toStdString())); break;
            case FieldType::Float: col.appendFloat(v.toDouble()); break;
            case FieldType::Int16:
            case FieldType::Int32: col.i.push_back(v.toInt()); break;
            case FieldType::Bool: col.b.push_back(v.toBool() ? 1 : 0); break;
            case FieldType::DateTime: col.dt.push_back(wallclock::fromDateTime(v.toDateTime())); break;
            }
        }
    }
    if (q.lastError().isValid())
        throw DatasetError(q.lastError().text());
}

} // namespace qor
