/*
 * ClientDataset holds a query's result in memory column by column: cols_ is indexed by field,
 * while keys_ and status_ are indexed by row, and view_ lists the row numbers that are visible, in
 * filter and index order, with the cursor pos_ indexing view_. Edits pass through buffer_: edit
 * and insert fill it, setValue converts values into it, and post writes it to storage, records the
 * row's status, its original values and the fields set, then moves the row to its place in the
 * view. Pending changes live in changeOrder_, originals_, setFields_ and inDoubt_ until
 * cancelUpdates or a load drops them; refresh reloads and lays them back over the new rows by key.
 * viewGen_ is bumped whenever rows or values change, so an index reuses its last sorted list only
 * while nothing changed. Hooks and the currentChanged and dataReset signals report each step, and
 * disableControls holds dataReset back until the matching enableControls.
 */
#include "data/dataset.h"

#include "data/radixsort.h"
#include "data/values.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <unordered_set>

namespace qor {


ClientDataset::ClientDataset(TableDef def, QObject *parent)
    : QObject(parent), def_(std::move(def))
{
    def_.indexFields();   // a changed copy of a catalogue table resolves handles by its own fields
    // One Column per field, in field order, so a field number is also the index into cols_
    // everywhere below.
    cols_.resize(def_.fields.size());
    for (size_t f = 0; f < def_.fields.size(); ++f) {
        cols_[f].type = def_.fields[f]->type;
        cols_[f].size = def_.fields[f]->size;
    }
    loaded_.assign(def_.fields.size(), false);
    fieldVisible_.assign(def_.fields.size(), true);
    updateTable_ = def_.table;
}

ClientDataset::~ClientDataset() = default;

// Throws instead of returning -1, so callers may index cols_ with the result without checking it.
int ClientDataset::field(const QString &name) const
{
    const int f = def_.fieldIndex(name);
    if (f < 0)
        throw DatasetError(QStringLiteral("%1: pole \"%2\" nebylo nalezeno.").arg(def_.dataset, name));
    return f;
}

int ClientDataset::field(const FieldId &f) const
{
    const int i = def_.fieldOf(f);
    if (i < 0)
        throw DatasetError(QStringLiteral("%1: pole \"%2\" nebylo nalezeno.").arg(def_.dataset, f.str()));
    return i;
}

void ClientDataset::requireActive() const
{
    if (state_ == DatasetState::Inactive)
        throw DatasetError(QStringLiteral("%1: datová sada není otevřena.").arg(def_.dataset));
}

// Swapping with empty vectors releases their capacity, which clear() would keep. viewGen_ moves on
// so no index reuses a sorted list of the old rows. state_ and buffer_ are left to the caller.
void ClientDataset::resetStorage()
{
    for (Column &c : cols_)
        c.clear();
    std::vector<int64_t>().swap(keys_);
    std::vector<uint8_t>().swap(status_);
    originals_.clear();
    setFields_.clear();
    inDoubt_.clear();
    changeOrder_.clear();
    std::vector<uint32_t>().swap(view_);
    ++viewGen_;
    pos_ = -1;
    bof_ = eof_ = true;
}

// --- opening ----------------------------------------------------------------

void ClientDataset::open(Connection &conn, const QString &sql, const QVariantList &params)
{
    // close() drops the old rows and sends dataReset before anything is read; state_ becomes
    // Browse only after load returns, so a load that throws leaves state_ as close() left it.
    if (isActive())
        close();
    conn_ = &conn;
    sql_ = sql;
    params_ = params;
    resetStorage();
    load(conn, sql, params);
    state_ = DatasetState::Browse;
    // Compiled again against the columns just loaded, as refresh and emptyDataSet also do after
    // their loads.
    if (!filterText_.isEmpty())
        filterExpr_ = FilterExpr::compile(filterText_, def_.fields, &cols_);
    rebuildView();
    // scroll is false here: afterScroll runs once, through scrolled() below, after afterOpen and
    // the reset signal.
    setPos(view_.empty() ? -1 : 0, false);
    if (afterOpen)
        afterOpen();
    notifyReset();
    scrolled();
}

void ClientDataset::close()
{
    if (!isActive())
        return;
    buffer_.clear();
    editRow_ = -1;
    state_ = DatasetState::Inactive;
    resetStorage();
    notifyReset();
}

// Reads by dialect. On a DatasetError the read is repeated once, and only when ensureAlive
// actually reopened the connection; a live connection means the statement itself failed, so its
// error stands.
void ClientDataset::load(Connection &conn, const QString &sql, const QVariantList &params)
{
    auto read = [&] {
        if (conn.dialect() == Dialect::SQLite)
            loadSqlite(conn, sql, params);
        else if (conn.dialect() == Dialect::PostgreSQL)
            loadPostgres(conn, sql, params);
        else
            loadGeneric(conn, sql, params);
    };
    try {
        read();
    } catch (const DatasetError &e) {
        // The server may have gone away since the last statement: reopen the connection once and read again.
        bool reopened = false;
        const bool alive = conn.ensureAlive(&reopened);
        // The message joins the read's error with the connection's own when the server is
        // unreachable and the two texts differ; if both are empty a generic text names the
        // dataset.
        if (!alive || !reopened) {
            QString text = e.message().trimmed();
            if (!alive && conn.lastError().trimmed() != text)
                text = QStringLiteral("%1\n%2").arg(text, conn.lastError().trimmed()).trimmed();
            throw DatasetError(text.isEmpty() ? QStringLiteral("%1: data nelze načíst ze serveru.").arg(def_.dataset) : text);
        }
        // The failed read may already have appended rows: columns and keys start empty again
        // before the second read, whose exception is not caught here.
        for (Column &c : cols_)
            c.clear();
        keys_.clear();
        read();
    }
    // Loading grows the vectors by doubling; hand back what is not used.
    for (Column &c : cols_)
        c.shrink();
    keys_.shrink_to_fit();
    // load fills only columns and keys; every row it read starts Unchanged.
    status_.assign(keys_.size(), Unchanged);
}

// Drops every row and every pending change locally; nothing is sent to the server, and the dataset
// stays in Browse.
void ClientDataset::emptyDataSet()
{
    requireActive();
    buffer_.clear();
    editRow_ = -1;
    state_ = DatasetState::Browse;
    resetStorage();
    if (!filterText_.isEmpty())
        filterExpr_ = FilterExpr::compile(filterText_, def_.fields, &cols_);
    notifyReset();
    scrolled();
}

void ClientDataset::refresh()
{
    requireActive();
    if (!conn_)
        throw DatasetError(QStringLiteral("%1: datová sada nemá spojení se serverem.").arg(def_.dataset));
    // An open edit is posted first, so it is kept as a pending change like the others.
    if (state_ != DatasetState::Browse)
        post();
    if (beforeRefresh)
        beforeRefresh();

    // A snapshot of one pending change: its whole row of values, because after the reload row
    // numbers no longer match.
    struct Pending {
        uint8_t status;
        int64_t key;
        std::vector<QVariant> values, originals;
        std::optional<InDoubt> doubt;
    };
    std::vector<Pending> pending;
    // Rows listed in changeOrder_ but now Dead (inserted, then deleted) or Unchanged have nothing
    // the server must see, and are left out.
    for (uint32_t row : changeOrder_) {
        const uint8_t st = status_[row];
        if (st != Modified && st != Inserted && st != Deleted)
            continue;
        Pending p{st, keys_[row], storedRow(row), {}, {}};
        if (auto it = originals_.find(row); it != originals_.end())
            p.originals = it->second;
        if (auto it = inDoubt_.find(row); it != inDoubt_.end())
            p.doubt = it->second;
        pending.push_back(std::move(p));
    }
    // The cursor's key, so it returns to the same record after the reload; a new row has kNoKey
    // and the cursor then goes to the first row.
    const int64_t currentKey = pos_ >= 0 ? keys_[currentRow()] : kNoKey;

    // Load into fresh storage; on failure the rows held so far stay as they were.
    std::vector<Column> oldCols(cols_.size());
    // Empty columns of the same type and size are swapped in for load to append to; on any
    // exception the old columns, keys and statuses are swapped back, and the pending maps below
    // are untouched until the load succeeds.
    for (size_t f = 0; f < cols_.size(); ++f) {
        oldCols[f].type = cols_[f].type;
        oldCols[f].size = cols_[f].size;
    }
    oldCols.swap(cols_);
    std::vector<int64_t> oldKeys;
    oldKeys.swap(keys_);
    std::vector<uint8_t> oldStatus;
    oldStatus.swap(status_);
    try {
        load(*conn_, sql_, params_);
    } catch (...) {
        oldCols.swap(cols_);
        oldKeys.swap(keys_);
        oldStatus.swap(status_);
        throw;
    }
    originals_.clear();
    setFields_.clear();   // the rows move: each pending change is compared whole
    inDoubt_.clear();
    changeOrder_.clear();

    // Maps a pending change's key to its reloaded row plus one, so 0 means not read back: key 42
    // found at row 0 is stored as 1.
    std::unordered_map<int64_t, uint32_t> byKey;
    std::unordered_set<int64_t> doubtfulInserts;
    for (const Pending &p : pending) {
        if (p.key != kNoKey)
            byKey.emplace(p.key, 0);
        else if (p.doubt && p.doubt->key != kNoKey)
            doubtfulInserts.insert(p.doubt->key);
    }
    // A reloaded row that matches an in-doubt insert is hidden as Dead, and the pending copy
    // appended below takes its place in the view.
    for (uint32_t row = 0; row < keys_.size(); ++row) {
        if (auto it = byKey.find(keys_[row]); it != byKey.end())
            it->second = row + 1;
        // A new row whose COMMIT went unanswered may be read back: the pending copy stands for it.
        if (doubtfulInserts.count(keys_[row]))
            status_[row] = Dead;
    }

    // Appends an all-null row with the given key, to carry a pending change the reload did not
    // return.
    auto newRow = [&](int64_t key) {
        const uint32_t row = uint32_t(keys_.size());
        for (Column &c : cols_)
            c.appendNull();
        keys_.push_back(key);
        status_.push_back(Unchanged);
        return row;
    };
    // Example: a Modified row with key 7 that was read back at row 3 gets its pending values
    // written over row 3; a Modified row whose key is no longer on the server, and every Inserted
    // row, gets a new row appended.
    for (const Pending &p : pending) {
        const auto it = p.key != kNoKey ? byKey.find(p.key) : byKey.end();
        const bool found = it != byKey.end() && it->second != 0;
        if (p.status == Deleted && !found)
            continue;   // already gone on the server
        const uint32_t row = found ? it->second - 1 : newRow(p.key);
        for (int f = 0; f < fieldCount(); ++f)
            setStored(row, f, p.values[size_t(f)]);
        status_[row] = p.status;
        // New rows keep no originals: they have no server version to compare with.
        if (p.status != Inserted)
            originals_[row] = p.originals;
        if (p.doubt)
            inDoubt_.emplace(row, *p.doubt);
        changeOrder_.push_back(row);
    }
    if (!filterText_.isEmpty())
        filterExpr_ = FilterExpr::compile(filterText_, def_.fields, &cols_);
    // Rows moved, so any sorted list an index keeps is stale.
    ++viewGen_;
    rebuildView();
    int pos = view_.empty() ? -1 : 0;
    // Linear search of the view for the remembered key; if it is not found, or the view is empty,
    // the cursor goes to 0, or -1 when empty.
    for (size_t k = 0; currentKey != kNoKey && k < view_.size(); ++k)
        if (keys_[view_[k]] == currentKey) {
            pos = int(k);
            break;
        }
    setPos(pos, false);
    if (afterRefresh)
        afterRefresh();
    notifyReset();
    scrolled();
}

// --- stored values ----------------------------------------------------------

QVariant ClientDataset::stored(uint32_t row, int f) const
{
    // Nulls are whatever the column marks as null; a value is returned as int, double, bool,
    // QDateTime or QString by the column's type, and text is looked up in the column's dictionary
    // by its stored id.
    const Column &c = cols_[size_t(f)];
    if (c.isNull(row))
        return {};
    switch (c.type) {
    case FieldType::Float: return c.floatAt(row);
    case FieldType::DateTime: return wallclock::toDateTime(c.dt[row]);
    case FieldType::Int16:
    case FieldType::Int32: return c.i[row];
    case FieldType::Bool: return c.b[row] != 0;
    case FieldType::Text:
    case FieldType::Memo: break;
    }
    return c.dict.string(c.t[row]);
}

std::vector<QVariant> ClientDataset::storedRow(uint32_t row) const
{
    std::vector<QVariant> out;
    out.reserve(size_t(fieldCount()));
    for (int f = 0; f < fieldCount(); ++f)
        out.push_back(stored(row, f));
    return out;
}

// Null becomes each type's marker: NaN for Float, wallclock::kNull, Column::kNullInt,
// Column::kNullBool, or StringDict::kNone for text. Text is interned in the column's dictionary,
// so equal strings share one id.
void ClientDataset::setStored(uint32_t row, int f, const QVariant &v)
{
    Column &c = cols_[size_t(f)];
    const bool null = !v.isValid() || v.isNull();
    switch (c.type) {
    case FieldType::Float:
        c.setFloat(row, null ? std::numeric_limits<double>::quiet_NaN() : v.toDouble());
        break;
    case FieldType::DateTime:
        c.setDate(row, null ? wallclock::kNull : wallclock::fromDateTime(v.toDateTime()));
        break;
    case FieldType::Int16:
    case FieldType::Int32:
        c.i[row] = null ? Column::kNullInt : v.toInt();
        break;
    case FieldType::Bool:
        c.b[row] = null ? Column::kNullBool : (v.toBool() ? 1 : 0);
        break;
    case FieldType::Text:
    case FieldType::Memo:
        c.setText(row, null ? StringDict::kNone : c.dict.intern(v.toString().toStdString()));
        break;
    }
}

// Turns a value from the user or the program into the field's type, throwing a ConversionError
// naming the field's label when it cannot. Null stays null, and a blank string means null for
// every non-text type.
QVariant ClientDataset::convert(int f, const QVariant &v) const
{
    if (!v.isValid() || v.isNull())
        return {};
    const ColumnDef &d = fieldDef(f);
    const bool isText = v.typeId() == QMetaType::QString;
    const QString s = isText ? v.toString() : QString();
    auto bad = [&]() -> ConversionError {
        return ConversionError::notAValue(v.toString(), d.labelStr());
    };
    switch (d.type) {
    case FieldType::Text:
    case FieldType::Memo: {
        // Numbers and date-times become text in values' formats. Only Text is cut to its size
        // (with size 5, "abcdefg" becomes "abcde"); Memo is kept whole, and an empty result is
        // stored as null.
        QString t = v.typeId() == QMetaType::Double ? values::formatFloat(v.toDouble())
                    : v.typeId() == QMetaType::QDateTime ? values::formatDateTime(v.toDateTime())
                                                          : v.toString();
        if (d.type == FieldType::Text && d.size > 0 && t.size() > d.size)
            t.truncate(d.size);
        return t.isEmpty() ? QVariant() : QVariant(t);
    }
    case FieldType::Float: {
        if (isText) {
            if (s.trimmed().isEmpty())
                return {};
            const auto x = Amount::parse(s);
            if (!x)
                throw bad();
            return x->toDouble();
        }
        bool ok = false;
        const double x = v.toDouble(&ok);
        if (!ok)
            throw bad();
        return x;
    }
    case FieldType::Int16:
    case FieldType::Int32: {
        qint64 x = 0;
        if (isText) {
            if (s.trimmed().isEmpty())
                return {};
            const auto p = values::parseInt(s);
            if (!p)
                throw bad();
            x = *p;
        } else {
            bool ok = false;
            const double dv = v.toDouble(&ok);
            if (!ok)
                throw bad();
            // A number is rounded half away from zero: 2.5 gives 3 and -2.5 gives -3; the range
            // check follows rounding.
            x = qint64(std::llround(dv));
        }
        // Int16 takes -32768 to 32767, Int32 takes -2147483648 to 2147483647; anything outside
        // them throws.
        const qint64 lim = d.type == FieldType::Int16 ? 32767 : 2147483647;
        if (x > lim || x < -lim - 1)
            throw bad();
        return int(x);
    }
    case FieldType::Bool: {
        if (isText) {
            if (s.trimmed().isEmpty())
                return {};
            const auto b = values::parseBool(s);
            if (!b)
                throw bad();
            return *b;
        }
        return v.toBool();
    }
    case FieldType::DateTime: {
        if (isText) {
            if (s.trimmed().isEmpty())
                return {};
            const auto dt = values::parseDateTime(s);
            if (!dt)
                throw bad();
            return *dt;
        }
        // A bare date and a date-time both pass through wallclock, so the value given back is what
        // the column will store.
        if (v.typeId() == QMetaType::QDate)
            return wallclock::toDateTime(wallclock::fromDate(v.toDate()));
        const QDateTime dt = v.toDateTime();
        if (!dt.isValid())
            throw bad();
        return wallclock::toDateTime(wallclock::fromDateTime(dt));
    }
    }
    return {};
}

// Null gives empty text; a Float with no digits set is formatted with 15.
static QString textOf(const ColumnDef &d, const QVariant &v)
{
    if (!v.isValid())
        return {};
    switch (d.type) {
    case FieldType::Float: return values::formatFloat(v.toDouble(), d.digits ? d.digits : 15);
    case FieldType::DateTime: return values::formatDateTime(v.toDateTime());
    case FieldType::Bool: return values::formatBool(v.toBool());
    case FieldType::Int16:
    case FieldType::Int32: return QString::number(v.toInt());
    case FieldType::Text:
    case FieldType::Memo: break;
    }
    return v.toString();
}

QString ClientDataset::storedText(uint32_t row, int f) const
{
    return textOf(fieldDef(f), stored(row, f));
}

// --- current record ----------------------------------------------------------

bool ClientDataset::isNull(int f) const { return !value(f).isValid(); }

QVariant ClientDataset::value(int f) const
{
    if (f < 0 || f >= fieldCount())
        throw DatasetError(QStringLiteral("%1: neplatné číslo pole %2.").arg(def_.dataset).arg(f));
    // While editing, readers see the buffer, including values set but not yet posted.
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert)
        return buffer_[size_t(f)];
    if (pos_ < 0)
        return {};
    return stored(currentRow(), f);
}

QString ClientDataset::text(int f) const { return textOf(fieldDef(f), value(f)); }

double ClientDataset::asFloat(int f) const
{
    const QVariant v = value(f);
    if (!v.isValid())
        return 0;
    // The buffer can hold text, for instance for a Text field; it is parsed, and text that is not
    // a number throws.
    if (v.typeId() == QMetaType::QString) {
        const auto x = values::parseFloat(v.toString());
        if (!x)
            throw ConversionError(QStringLiteral("'%1' není platné číslo.").arg(v.toString()));
        return *x;
    }
    return v.toDouble();
}

// Rounded half away from zero; null reads as 0 through asFloat.
int ClientDataset::asInt(int f) const { return int(std::llround(asFloat(f))); }

bool ClientDataset::asBool(int f) const
{
    const QVariant v = value(f);
    return v.isValid() && v.toBool();
}

QDateTime ClientDataset::asDateTime(int f) const
{
    const QVariant v = value(f);
    return v.isValid() ? v.toDateTime() : QDateTime();
}

void ClientDataset::setValue(int f, const QVariant &v)
{
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert)
        throw DatasetError(QStringLiteral("%1: záznam není v režimu úprav.").arg(def_.dataset));
    if (f < 0 || f >= fieldCount())
        throw DatasetError(QStringLiteral("%1: neplatné číslo pole %2.").arg(def_.dataset).arg(f));
    buffer_[size_t(f)] = convert(f, v);
    // Only Edit tracks which fields were set: post writes just those back, whereas an insert
    // writes the whole buffer.
    if (state_ == DatasetState::Edit)
        bufferSet_[size_t(f)] = true;
}

void ClientDataset::setText(int f, const QString &text) { setValue(f, QVariant(text)); }

void ClientDataset::clear(int f) { setValue(f, QVariant()); }

// These take a view position, not a row number, and do not check its range.
QVariant ClientDataset::valueAt(int pos, int f) const { return stored(view_[size_t(pos)], f); }
QString ClientDataset::textAt(int pos, int f) const { return storedText(view_[size_t(pos)], f); }
bool ClientDataset::isNullAt(int pos, int f) const { return cols_[size_t(f)].isNull(view_[size_t(pos)]); }

QVariant ClientDataset::key() const
{
    // A row still being inserted has no key; in Edit the key is the edited row's.
    if (state_ == DatasetState::Insert || pos_ < 0)
        return {};
    const uint32_t row = state_ == DatasetState::Edit ? uint32_t(editRow_) : currentRow();
    return keys_[row] == kNoKey ? QVariant() : QVariant(qlonglong(keys_[row]));
}

QVariant ClientDataset::keyAt(int pos) const
{
    if (pos < 0 || pos >= int(view_.size()))
        return {};
    const int64_t k = keys_[view_[size_t(pos)]];
    return k == kNoKey ? QVariant() : QVariant(qlonglong(k));
}

// Linear search; -1 when the key is not listed, for instance filtered out or deleted.
int ClientDataset::positionOfKey(qint64 key) const
{
    for (size_t p = 0; p < view_.size(); ++p)
        if (keys_[view_[p]] == key)
            return int(p);
    return -1;
}

// --- cursor -------------------------------------------------------------------

void ClientDataset::requireBrowse(const char *)
{
    requireActive();
    // Moving the cursor posts an open edit first; if post throws, the cursor does not move and the
    // edit stays open.
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert)
        post();
}

// Clamps to the view. bof_ and eof_ are true only for an empty view, so first, last, next, prior
// and moveBy set them after the call. currentChanged is held back while controls are disabled;
// enableControls sends it later.
void ClientDataset::setPos(int pos, bool scroll)
{
    pos_ = view_.empty() ? -1 : std::clamp(pos, 0, int(view_.size()) - 1);
    bof_ = eof_ = view_.empty();
    if (disabled_ == 0)
        emit currentChanged(pos_);
    if (scroll)
        scrolled();
}

void ClientDataset::scrolled()
{
    if (afterScroll)
        afterScroll();
}

void ClientDataset::first()
{
    requireBrowse("first");
    setPos(0);
    // Set after setPos, which has just cleared it.
    bof_ = true;
}

void ClientDataset::last()
{
    requireBrowse("last");
    setPos(int(view_.size()) - 1);
    eof_ = true;
}

void ClientDataset::next()
{
    requireBrowse("next");
    if (pos_ + 1 < int(view_.size())) {
        setPos(pos_ + 1);
    } else {
        // At the last row the cursor stays put and only eof_ is set.
        eof_ = true;
    }
}

void ClientDataset::prior()
{
    requireBrowse("prior");
    if (pos_ > 0) {
        setPos(pos_ - 1);
    } else {
        bof_ = true;
    }
}

void ClientDataset::moveBy(int n)
{
    requireBrowse("moveBy");
    if (view_.empty())
        return;
    // Example: with 5 rows and the cursor at 3, moveBy(10) targets 13, stops at 4 and sets eof_.
    const int target = pos_ + n;
    setPos(target);
    if (target >= int(view_.size()))
        eof_ = true;
    if (target < 0)
        bof_ = true;
}

void ClientDataset::setRecNo(int pos)
{
    requireBrowse("setRecNo");
    setPos(pos);
}

// --- editing ------------------------------------------------------------------

template <typename F>
void ClientDataset::withRetry(const Hook<ErrorAction(const DatasetError &)> &handler, F &&op)
{
    // Repeats op while the handler answers Retry, so op must be safe to run again from the start,
    // hooks inside it included. An AbortError passes straight through without reaching the
    // handler; Abort becomes an AbortError, and Fail or a missing handler throws the original
    // error again.
    for (;;) {
        try {
            op();
            return;
        } catch (const AbortError &) {
            throw;
        } catch (const DatasetError &e) {
            const ErrorAction a = handler ? handler(e) : ErrorAction::Fail;
            if (a == ErrorAction::Retry)
                continue;
            if (a == ErrorAction::Abort)
                throw AbortError();
            throw;
        }
    }
}

void ClientDataset::edit()
{
    requireActive();
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert)
        return;
    // Editing an empty dataset starts an insert instead.
    if (view_.empty()) {
        insert();
        return;
    }
    // Outside the retry loop: beforeEdit runs once even when the edit is retried.
    if (beforeEdit)
        beforeEdit();
    withRetry(onEditError, [&] {
        const uint32_t row = currentRow();
        if (status_[row] == Deleted || status_[row] == Dead)
            throw DatasetError(QStringLiteral("%1: záznam byl odstraněn.").arg(def_.dataset));
        buffer_.resize(size_t(fieldCount()));
        for (int f = 0; f < fieldCount(); ++f)
            buffer_[size_t(f)] = stored(row, f);
        // No field counts as set until setValue marks it; post writes only the marked ones.
        bufferSet_.assign(size_t(fieldCount()), false);
        editRow_ = row;
        state_ = DatasetState::Edit;
    });
}

void ClientDataset::insert()
{
    // Any edit in progress is posted first; the new row exists only in the buffer until post
    // appends it.
    requireBrowse("insert");
    if (beforeInsert)
        beforeInsert();
    buffer_.assign(size_t(fieldCount()), QVariant());
    editRow_ = -1;
    state_ = DatasetState::Insert;
    if (afterInsert)
        afterInsert();
}

void ClientDataset::append() { insert(); }

// A row's first change snapshots its stored values into originals_ and lists it once in
// changeOrder_. An Inserted row stays Inserted when modified, and becomes Dead when deleted, as
// the server never had it.
void ClientDataset::markChanged(uint32_t row, uint8_t newStatus)
{
    const uint8_t old = status_[row];
    if (old == Unchanged) {
        originals_[row] = storedRow(row);
        changeOrder_.push_back(row);
    } else if (old == Inserted && newStatus == Modified) {
        return;   // still a new row
    } else if (old == Inserted && newStatus == Deleted) {
        newStatus = Dead;
    }
    status_[row] = newStatus;
}

void ClientDataset::post()
{
    requireActive();
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert)
        return;
    uint32_t row = 0;
    withRetry(onPostError, [&] {
        if (beforePost)
            beforePost();
        // A new row is appended with kNoKey and status Inserted, and takes every buffer value,
        // nulls included.
        if (state_ == DatasetState::Insert) {
            row = uint32_t(keys_.size());
            for (Column &c : cols_)
                c.appendNull();
            keys_.push_back(kNoKey);
            status_.push_back(Inserted);
            changeOrder_.push_back(row);
            for (int f = 0; f < fieldCount(); ++f)
                setStored(row, f, buffer_[size_t(f)]);
        } else {
            row = uint32_t(editRow_);
            const bool firstChange = status_[row] == Unchanged;
            markChanged(row, Modified);
            // A field given no value still holds what edit() copied from the row.
            for (int f = 0; f < fieldCount(); ++f)
                if (bufferSet_[size_t(f)])
                    setStored(row, f, buffer_[size_t(f)]);
            // A row still Inserted tracks no fields. A Modified row merges the fields of later
            // posts into those of its first; one with no entry in setFields_, as after refresh, is
            // left without one.
            if (status_[row] == Modified) {
                if (firstChange) {
                    setFields_[row] = bufferSet_;
                } else if (auto it = setFields_.find(row); it != setFields_.end()) {
                    for (size_t f = 0; f < bufferSet_.size(); ++f)
                        if (bufferSet_[f])
                            it->second[f] = true;
                }
            }
        }
    });
    state_ = DatasetState::Browse;
    buffer_.clear();
    editRow_ = -1;
    // Values changed, so sorted lists are stale; placeRow then moves only this row to its place.
    // When the row no longer passes the filter it leaves the view, and the cursor stays at the
    // same position, clamped.
    ++viewGen_;
    const int at = placeRow(row, pos_);
    setPos(at >= 0 ? at : pos_, false);
    notifyReset();
    if (afterPost)
        afterPost();
}

void ClientDataset::cancel()
{
    // The buffer is dropped; stored rows were never touched by the edit, so nothing needs
    // restoring.
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert)
        return;
    state_ = DatasetState::Browse;
    buffer_.clear();
    editRow_ = -1;
    notifyReset();
}

void ClientDataset::deleteRecord()
{
    requireActive();
    // Deleting an unposted new row just discards it.
    if (state_ == DatasetState::Insert) {
        cancel();
        return;
    }
    if (state_ == DatasetState::Edit)
        cancel();
    if (view_.empty())
        throw DatasetError(QStringLiteral("%1: nelze odstranit záznam z prázdné datové sady.").arg(def_.dataset));
    if (beforeDelete)
        beforeDelete();
    // Checked again because beforeDelete ran in between.
    if (view_.empty())
        throw DatasetError(QStringLiteral("%1: nelze odstranit záznam z prázdné datové sady.").arg(def_.dataset));
    withRetry(onDeleteError, [&] {
        const uint32_t row = currentRow();
        markChanged(row, Deleted);
        ++viewGen_;
        // Only this row leaves the view; setPos below clamps the cursor, which then stands on the
        // row that followed or on the new last row.
        removeFromView(row);
    });
    setPos(pos_, false);
    notifyReset();
    if (afterDelete)
        afterDelete();
}

// --- filter, order, view ------------------------------------------------------

bool ClientDataset::visible(uint32_t row) const
{
    // Deleted and Dead rows are never listed; the filter counts only while filtered_ is on.
    const uint8_t st = status_[row];
    if (st == Deleted || st == Dead)
        return false;
    return !filtered_ || filterExpr_.matches(row);
}

void ClientDataset::setFilter(const QString &expr)
{
    // Compiled before anything changes, so a bad expression throws and leaves the current filter
    // in place.
    FilterExpr compiled = FilterExpr::compile(expr, def_.fields, &cols_);
    filterText_ = expr;
    filterExpr_ = std::move(compiled);
    ++viewGen_;
    if (filtered_ && isActive()) {
        requireBrowse("setFilter");
        rebuildView();
        setPos(0);
        notifyReset();
    }
}

void ClientDataset::setFiltered(bool on)
{
    filtered_ = on;
    ++viewGen_;
    if (!isActive())
        return;
    requireBrowse("setFiltered");
    rebuildView();
    setPos(0);
    notifyReset();
}

void ClientDataset::addIndex(const QString &name, const QString &fields, IndexOptions options)
{
    IndexDef idx{name, {}, options, {}};
    // Fields are separated by ';'. The key's name maps to -1, which the sorting code reads from
    // keys_; an unknown name throws from field().
    for (const QString &part : fields.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString n = part.trimmed();
        if (def_.key && n.compare(QLatin1String(def_.key->name), Qt::CaseInsensitive) == 0)
            idx.fields.push_back(-1);
        else
            idx.fields.push_back(field(n));
    }
    addIndex(std::move(idx));
}

void ClientDataset::addIndex(const QString &name, const std::vector<FieldId> &fields, IndexOptions options)
{
    IndexDef idx{name, {}, options, {}};
    for (const FieldId &f : fields)
        idx.fields.push_back(f.def == def_.key ? -1 : field(f));
    addIndex(std::move(idx));
}

void ClientDataset::addIndex(IndexDef idx)
{
    const QString &name = idx.name;
    // An index of the same name, ignoring case, is replaced rather than added twice.
    for (IndexDef &existing : indexes_)
        if (existing.name.compare(name, Qt::CaseInsensitive) == 0) {
            existing = idx;
            return;
        }
    indexes_.push_back(std::move(idx));
}

QStringList ClientDataset::indexNames() const
{
    QStringList out;
    for (const IndexDef &i : indexes_)
        out << i.name;
    return out;
}

void ClientDataset::setIndexName(const QString &name)
{
    int found = -1;
    // An empty name clears the index, and the view is then in row order.
    if (!name.isEmpty()) {
        for (size_t k = 0; k < indexes_.size(); ++k)
            if (indexes_[k].name.compare(name, Qt::CaseInsensitive) == 0)
                found = int(k);
        if (found < 0)
            throw DatasetError(QStringLiteral("%1: index \"%2\" nebyl nalezen.").arg(def_.dataset, name));
    }
    activeIndex_ = found;
    if (!isActive())
        return;
    requireBrowse("setIndexName");
    // A bookmark is a row number, so the cursor follows the same row through the new order; if
    // that row is no longer listed, it goes to 0.
    const Bookmark b = bookmark();
    rebuildView();
    if (!gotoBookmark(b))
        setPos(0);
    notifyReset();
}

void ClientDataset::prepareIndexRanks() const
{
    if (activeIndex_ < 0)
        return;
    const IndexDef &idx = indexes_[size_t(activeIndex_)];
    // Per index field, the rank table of a text column's dictionary, by case as the index options
    // say. lessInIndex and orderKey read rankPtrs_, so this must run before either.
    rankPtrs_.assign(idx.fields.size(), nullptr);
    for (size_t k = 0; k < idx.fields.size(); ++k) {
        const int f = idx.fields[k];
        if (f >= 0 && cols_[size_t(f)].isText())
            rankPtrs_[k] = &cols_[size_t(f)].dict.ranks(idx.options.caseInsensitive);
    }
}

bool ClientDataset::lessInIndex(uint32_t a, uint32_t b) const
{
    const IndexDef &idx = indexes_[size_t(activeIndex_)];
    // Fields are compared in turn and the first difference decides. descending reverses every
    // field, but rows that tie on all fields stay in row order either way.
    for (size_t k = 0; k < idx.fields.size(); ++k) {
        const int f = idx.fields[k];
        int c = 0;
        auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
        if (f < 0) {
            c = cmp(keys_[a], keys_[b]);
        } else {
            const Column &col = cols_[size_t(f)];
            switch (col.type) {
            case FieldType::Text:
            case FieldType::Memo: {
                const auto &r = *rankPtrs_[k];
                const uint32_t ia = col.t[a], ib = col.t[b];
                // Text compares by dictionary rank, an empty value by 0.
                c = cmp(ia == StringDict::kNone ? 0u : r[ia], ib == StringDict::kNone ? 0u : r[ib]);
                break;
            }
            case FieldType::Float: {
                const double x = col.floatAt(a), y = col.floatAt(b);
                const bool nx = std::isnan(x), ny = std::isnan(y);
                // An empty value (NaN) sorts before every number: cmp(!nx, !ny) gives -1 when only
                // x is empty.
                c = nx || ny ? cmp(!nx, !ny) : cmp(x, y);
                break;
            }
            case FieldType::DateTime: c = cmp(col.dt[a], col.dt[b]); break;
            case FieldType::Int16:
            case FieldType::Int32: c = cmp(col.i[a], col.i[b]); break;
            // Empty sorts before false, false before true.
            case FieldType::Bool: c = cmp(col.b[a] == Column::kNullBool ? -1 : col.b[a], col.b[b] == Column::kNullBool ? -1 : col.b[b]); break;
            }
        }
        if (c != 0)
            return idx.options.descending ? c > 0 : c < 0;
    }
    return a < b;
}

void ClientDataset::rebuildView()
{
    // The compactions below keep a row when its status is at most Inserted, which these orderings
    // make the visible statuses.
    static_assert(Unchanged < Inserted && Modified < Inserted && Deleted > Inserted && Dead > Inserted);
    if (filtered_) {
        filterExpr_.select(uint32_t(keys_.size()), status_.data(), Inserted, view_);
    } else {
        view_.resize(keys_.size());
        size_t k = 0;
        // Each row is written and k advances only when the row is kept: statuses Unchanged,
        // Deleted, Inserted give the view [0, 2].
        for (uint32_t r = 0; r < keys_.size(); ++r) {
            view_[k] = r;
            k += status_[r] <= Inserted;
        }
        view_.resize(k);
    }
    if (activeIndex_ >= 0) {
        // A list sorted before is taken again while nothing it depends on changed. Orders by
        // the key are not kept: writing back gives new rows their keys.
        const IndexDef &idx = indexes_[size_t(activeIndex_)];
        const bool keep = std::find(idx.fields.begin(), idx.fields.end(), -1) == idx.fields.end();
        // Reused only while viewGen_ is unchanged and the lengths match; an index that includes
        // the key is sorted afresh each time.
        if (keep && idx.sortedGen == viewGen_ && idx.sorted.size() == view_.size()) {
            std::copy(idx.sorted.begin(), idx.sorted.end(), view_.begin());
            return;
        }
        sortView();
        if (keep) {
            idx.sorted = view_;
            idx.sortedGen = viewGen_;
        }
    }
}

uint64_t ClientDataset::orderKey(int f, uint32_t row) const
{
    // An unsigned key per value whose order is the index order; empty is 0.
    if (f < 0)
        return uint64_t(keys_[row]) ^ (uint64_t(1) << 63);
    // An unsigned value per field whose order is the index order, with 0 for empty. Text reads
    // rankPtrs_ at sortField_, so callers set sortField_ to the field's place in the index first.
    const Column &col = cols_[size_t(f)];
    switch (col.type) {
    case FieldType::Text:
    case FieldType::Memo: {
        const uint32_t id = col.t[row];
        return id == StringDict::kNone ? 0 : (*rankPtrs_[size_t(sortField_)])[id];
    }
    case FieldType::Float: {
        if (const auto h = col.floatHundredths(); !h.empty())   // empty is kNullInt: below every number
            return uint64_t(int64_t(h[row])) ^ (uint64_t(1) << 63);
        double x = col.floatAt(row);
        if (std::isnan(x))
            return 0;
        if (x == 0)
            x = 0;   // -0 sorts with 0
        // A positive double gets its sign bit set and a negative one has every bit inverted: 1.0
        // (0x3FF0…) becomes 0xBFF0…, and -1.0 (0xBFF0…) becomes 0x400F…, which is below it.
        uint64_t u;
        std::memcpy(&u, &x, sizeof u);
        return (u >> 63) ? ~u : (u | (uint64_t(1) << 63));
    }
    // Flipping the sign bit puts negatives below positives as unsigned numbers: -1 becomes
    // 0x7FFF…FFFF and 0 becomes 0x8000…0000.
    case FieldType::DateTime: return uint64_t(col.dt[row]) ^ (uint64_t(1) << 63);
    case FieldType::Int16:
    case FieldType::Int32: return uint64_t(int64_t(col.i[row])) ^ (uint64_t(1) << 63);
    // Empty 0, false 1, true 2.
    case FieldType::Bool: return col.b[row] == Column::kNullBool ? 0 : uint64_t(col.b[row]) + 1;
    }
    return 0;
}

void ClientDataset::sortView()
{
    prepareIndexRanks();
    const IndexDef &idx = indexes_[size_t(activeIndex_)];
    // Three fields or more are sorted by comparison through the columns.
    if (idx.fields.size() > 2) {
        std::sort(view_.begin(), view_.end(), [this](uint32_t a, uint32_t b) { return lessInIndex(a, b); });
        return;
    }
    // One text: its rank and the row in one number, which orders by the rank and then by
    // the row as the sort below does; a third of the memory to write and move.
    if (idx.fields.size() == 1 && idx.fields[0] >= 0 && cols_[size_t(idx.fields[0])].isText()) {
        // The rank fills the high 32 bits, flipped for a descending index, and the row the low 32,
        // so ties order by row in either direction and the row is read back from the low bits.
        sortField_ = 0;
        const int f = idx.fields[0];
        const uint32_t flip = idx.options.descending ? ~uint32_t(0) : 0;
        auto packedKey = [&](uint32_t row) { return uint64_t(uint32_t(orderKey(f, row)) ^ flip) << 32 | row; };
        struct Packed {
            uint64_t key;
        };
        const size_t n = view_.size();
        // Lists often stand in this order already, or all but a few rows at the end (numbers
        // handed out in turn): those rows alone are sorted and merged in.
        size_t run = n ? 1 : 0;
        // Counts the leading rows already in order; if that is all of them, the view stands as it
        // is.
        for (uint64_t last = n ? packedKey(view_[0]) : 0; run < n; ++run) {
            const uint64_t key = packedKey(view_[run]);
            if (key < last)
                break;
            last = key;
        }
        if (run == n)
            return;
        // A tail of at most an eighth: with 1000 rows, a leading run of 875 or more means only the
        // remaining rows are sorted, then merged into the run.
        const bool tailOnly = run >= n - n / 8;
        std::vector<Packed> packed;
        packed.reserve(tailOnly ? n - run : n);
        for (size_t p = tailOnly ? run : 0; p < n; ++p)
            packed.push_back({packedKey(view_[p])});
        radixSort(packed, std::array{&Packed::key});
        if (!tailOnly) {
            for (size_t p = 0; p < n; ++p)
                view_[p] = uint32_t(packed[p].key);
            return;
        }
        std::vector<uint32_t> tail;
        tail.reserve(packed.size());
        for (const Packed &e : packed)
            tail.push_back(uint32_t(e.key));
        mergeTail(view_.data(), run, tail, [&](uint32_t a, uint32_t b) { return packedKey(a) < packedKey(b); });
        return;
    }
    // One or two fields: sort flat keys, far kinder to the cache than comparing through the columns.
    struct Entry {
        uint64_t a, b;
        uint32_t row;
    };
    // Flat keys for one or two fields: the first field in a, the second in b, each flipped for a
    // descending index.
    std::vector<Entry> entries(view_.size());
    const uint64_t flip = idx.options.descending ? ~uint64_t(0) : 0;
    for (size_t k = 0; k < idx.fields.size(); ++k) {
        sortField_ = int(k);
        const int f = idx.fields[k];
        for (size_t p = 0; p < view_.size(); ++p) {
            const uint64_t key = orderKey(f, view_[p]) ^ flip;
            (k == 0 ? entries[p].a : entries[p].b) = key;
        }
    }
    // With one field b is 0, so ties on a leave the rows in the order that breaks them: kept from
    // the row-ordered view by the radix sort, and compared explicitly by row in std::sort.
    for (size_t p = 0; p < view_.size(); ++p) {
        entries[p].row = view_[p];
        if (idx.fields.size() == 1)
            entries[p].b = 0;
    }
    // The view comes in row order, which a stable sort keeps among equal keys.
    if (std::is_sorted(view_.begin(), view_.end()))
        radixSort(entries, std::array{&Entry::b, &Entry::a});
    else
        std::sort(entries.begin(), entries.end(), [](const Entry &x, const Entry &y) {
            if (x.a != y.a)
                return x.a < y.a;
            if (x.b != y.b)
                return x.b < y.b;
            return x.row < y.row;
        });
    for (size_t p = 0; p < view_.size(); ++p)
        view_[p] = entries[p].row;
}

// Linear; a row not listed is ignored.
void ClientDataset::removeFromView(uint32_t row)
{
    const auto it = std::find(view_.begin(), view_.end(), row);
    if (it != view_.end())
        view_.erase(it);
}

// Moves one row to its place without re-sorting: the row is looked for first at hint, then by
// search. A row that is not visible is taken out and -1 returned; one not listed, such as a row
// just inserted, is appended first.
int ClientDataset::placeRow(uint32_t row, int hint)
{
    // Where the row is listed now: usually where the cursor stands.
    int from = -1;
    if (hint >= 0 && hint < int(view_.size()) && view_[size_t(hint)] == row) {
        from = hint;
    } else {
        const auto it = std::find(view_.begin(), view_.end(), row);
        if (it != view_.end())
            from = int(it - view_.begin());
    }
    if (!visible(row)) {
        if (from >= 0)
            view_.erase(view_.begin() + from);
        return -1;
    }
    if (from < 0) {
        view_.push_back(row);
        from = int(view_.size()) - 1;
    }
    // Its place among the others, searched as if it were not listed.
    auto less = [&](uint32_t a, uint32_t b) { return activeIndex_ >= 0 ? lessInIndex(a, b) : a < b; };
    if (activeIndex_ >= 0)
        prepareIndexRanks();
    // Binary search over the view as if the row were absent: mid at or past from reads mid + 1.
    // Example with no index (row order): view [5, 7, 9, 6], row 6 at from 3, gives lo 1.
    size_t lo = 0, hi = view_.size() - 1;
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        const uint32_t other = view_[mid < size_t(from) ? mid : mid + 1];
        if (less(other, row))
            lo = mid + 1;
        else
            hi = mid;
    }
    // Only the rows between the old and the new place move.
    const auto b = view_.begin();
    // Rotating moves the row and shifts only the rows between its old and new places: [5, 7, 9, 6]
    // becomes [5, 6, 7, 9], and 1 is returned.
    if (lo < size_t(from))
        std::rotate(b + std::ptrdiff_t(lo), b + from, b + from + 1);
    else if (lo > size_t(from))
        std::rotate(b + from, b + from + 1, b + std::ptrdiff_t(lo) + 1);
    return int(lo);
}

// --- bookmarks and views ------------------------------------------------------

ClientDataset::Bookmark ClientDataset::bookmark() const
{
    // A row number, not a view position, so it survives reordering and filtering; bookmarkValid
    // checks that the row is still listed.
    return pos_ < 0 ? kNoBookmark : Bookmark(currentRow());
}

bool ClientDataset::bookmarkValid(Bookmark b) const
{
    return b >= 0 && b < Bookmark(keys_.size())
           && std::find(view_.begin(), view_.end(), uint32_t(b)) != view_.end();
}

bool ClientDataset::gotoBookmark(Bookmark b)
{
    if (b < 0 || !isActive())
        return false;
    requireBrowse("gotoBookmark");
    const auto it = std::find(view_.begin(), view_.end(), uint32_t(b));
    if (it == view_.end())
        return false;
    setPos(int(it - view_.begin()));
    return true;
}

void ClientDataset::disableControls() { ++disabled_; }

// Calls nest; an extra enableControls is ignored. The last one sends dataReset once if any reset
// was held back, and currentChanged in every case.
void ClientDataset::enableControls()
{
    if (disabled_ == 0)
        return;
    if (--disabled_ == 0) {
        if (changedWhileDisabled_) {
            changedWhileDisabled_ = false;
            emit dataReset();
        }
        emit currentChanged(pos_);
    }
}

void ClientDataset::notifyReset()
{
    if (disabled_ > 0)
        changedWhileDisabled_ = true;
    else
        emit dataReset();
}

// --- pending changes and passes ----------------------------------------------

int ClientDataset::changeCount() const
{
    // Dead rows are left out: an insert that was deleted again leaves nothing to send.
    int n = 0;
    for (uint32_t row : changeOrder_) {
        const uint8_t st = status_[row];
        n += st == Modified || st == Inserted || st == Deleted;
    }
    return n;
}

void ClientDataset::cancelUpdates()
{
    requireActive();
    cancel();
    std::vector<uint32_t> keep;
    // Rows with originals get their values back. Inserted rows become Dead, staying in storage but
    // never listed, and every other row that is not Dead becomes Unchanged.
    for (uint32_t row = 0; row < keys_.size(); ++row) {
        if (auto it = originals_.find(row); it != originals_.end())
            for (int f = 0; f < fieldCount(); ++f)
                setStored(row, f, it->second[size_t(f)]);
        if (status_[row] == Inserted)
            status_[row] = Dead;
        else if (status_[row] != Dead)
            status_[row] = Unchanged;
    }
    originals_.clear();
    setFields_.clear();
    inDoubt_.clear();
    changeOrder_.clear();
    ++viewGen_;
    rebuildView();
    setPos(0);
    notifyReset();
}

namespace {

// The hundredths of N columns over the listed rows (kNullInt is empty), in one pass that
// reads them side by side: that keeps more of memory busy at once than a pass for each.
template <size_t N>
void sumHundredths(std::span<const uint32_t> rows, const int32_t *const *value, long long *out)
{
    // Empty values are added too and taken out at the end: no test waits on the sum.
    // At most 2^31 per row, below 2^32 rows: no total overflows.
    long long k[N] = {}, empty[N] = {};
    // Example: values 150, empty, 250 give k = 400 + kNullInt and empty = 1, so the total is 400.
    for (const uint32_t row : rows)
        for (size_t q = 0; q < N; ++q) {
            const int32_t x = value[q][row];
            k[q] += x;
            empty[q] += x == Column::kNullInt;
        }
    for (size_t q = 0; q < N; ++q)
        out[q] = k[q] - empty[q] * Column::kNullInt;
}

// Four columns to a pass: more streams gain little here and cost registers.
void sumColumns(std::span<const uint32_t> rows, const std::vector<const int32_t *> &value, long long *out)
{
    // Six columns make one pass of four and one of two.
    for (size_t from = 0; from < value.size(); from += 4) {
        switch (std::min<size_t>(4, value.size() - from)) {
        case 1: sumHundredths<1>(rows, &value[from], &out[from]); break;
        case 2: sumHundredths<2>(rows, &value[from], &out[from]); break;
        case 3: sumHundredths<3>(rows, &value[from], &out[from]); break;
        default: sumHundredths<4>(rows, &value[from], &out[from]); break;
        }
    }
}

} // namespace

Amount ClientDataset::sum(int f) const
{
    return sums({&f, 1}).front();
}

std::vector<Amount> ClientDataset::sums(std::span<const int> fields) const
{
    // Sums run over view_, so filtered-out, deleted and Dead rows are not counted. Columns that
    // keep hundredths are summed together, and each other column separately by sumWide.
    std::vector<Amount> out(fields.size());
    std::vector<const int32_t *> hundredths;
    std::vector<size_t> at;   // where each of those goes in out
    for (size_t n = 0; n < fields.size(); ++n) {
        const Column &c = cols_[size_t(fields[n])];
        if (const auto h = c.floatHundredths(); !h.empty()) {
            hundredths.push_back(h.data());
            at.push_back(n);
        } else {
            out[n] = sumWide(c);
        }
    }
    std::vector<long long> k(hundredths.size());
    sumColumns(view_, hundredths, k.data());
    for (size_t q = 0; q < k.size(); ++q) {
        AmountSum s;
        s.addHundredths(k[q]);
        out[at[q]] = s.total();
    }
    return out;
}

Amount ClientDataset::sumWide(const Column &c) const
{
    // Every value goes through an AmountSum, so the result is an Amount whichever path adds it.
    AmountSum s;
    const double *v = c.floatDoubles().data();
    if (c.wholeHundredths()) {
        // Each value is known to read as whole hundredths: rounding is all it takes.
        // Below 10^15 hundredths each, 8192 of them fit in 64 bits.
        __int128 k = 0;
        // Each block of 8192 is added in a long long and the block sums in 128 bits. x == x is
        // false only for NaN, so an empty value adds 0.
        for (size_t from = 0; from < view_.size(); from += 8192) {
            const size_t to = std::min(view_.size(), from + 8192);
            long long part = 0;
            for (size_t p = from; p < to; ++p) {
                const double x = v[view_[p]];
                part += AmountSum::nearestHundredths(x == x ? x : 0.0);   // an empty value adds 0
            }
            k += part;
        }
        s.addHundredths(k);
    } else {
        for (const uint32_t row : view_)
            s.add(v[row]);
    }
    return s.total();
}

size_t ClientDataset::memoryBytes() const
{
    // Counts capacities, not sizes, so reserved space is included; a view entry takes 4 bytes and
    // a status 1.
    size_t n = keys_.capacity() * sizeof(int64_t) + status_.capacity() + view_.capacity() * 4;
    for (const Column &c : cols_)
        n += c.memoryBytes();
    return n;
}

} // namespace qor
