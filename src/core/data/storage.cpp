#include "data/storage.h"

#include "data/amount.h"
#include "data/radixsort.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <thread>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

namespace qor {

uint64_t StringDict::hash(std::string_view s)
{
    // Eight bytes at a time: loading a year interns every text of it.
    constexpr uint64_t k = 0x9E3779B97F4A7C15ull;
    uint64_t h = s.size() * k;
    const char *p = s.data();
    size_t n = s.size();
    for (; n >= 8; p += 8, n -= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        h = (h ^ w) * k;
        h ^= h >> 32;
    }
    if (n) {
        // The last bytes in whole loads, not copied one by one (overlapping bytes are equal).
        uint64_t w;
        if (s.size() >= 8) {
            std::memcpy(&w, s.data() + s.size() - 8, 8);
            w >>= 8 * (8 - n);
        } else if (n >= 4) {
            uint32_t lo, hi;
            std::memcpy(&lo, p, 4);
            std::memcpy(&hi, p + n - 4, 4);
            w = lo | uint64_t(hi) << (8 * (n - 4));
        } else {
            w = uint8_t(p[0]) | uint64_t(uint8_t(p[n / 2])) << (8 * (n / 2)) | uint64_t(uint8_t(p[n - 1])) << (8 * (n - 1));
        }
        h = (h ^ w) * k;
    }
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 32);
}

// A slot holds an id in its low idBits_ bits and, above them, bits of the
// text's hash: a probe passing other texts rarely has to read them. Ids stay
// below half the slot count, so the all-ones empty slot is never an id.
uint32_t StringDict::slotTag(uint64_t h) const
{
    return idBits_ >= 32 ? 0 : uint32_t(h >> 32) << idBits_;
}

void StringDict::grow()
{
    const size_t cap = slots_.empty() ? 64 : slots_.size() * 2;
    slots_.assign(cap, kNone);
    idBits_ = std::countr_zero(cap);
    const size_t mask = cap - 1;
    for (uint32_t id = 0; id < size(); ++id) {
        const uint64_t h = hash(view(id));
        size_t s = h & mask;
        while (slots_[s] != kNone)
            s = (s + 1) & mask;
        slots_[s] = slotTag(h) | id;
    }
}

uint32_t StringDict::find(std::string_view s) const
{
    if (slots_.empty())
        return kNone;
    const uint64_t h = hash(s);
    const uint32_t tag = slotTag(h), ids = idMask();
    const size_t mask = slots_.size() - 1;
    for (size_t p = h & mask;; p = (p + 1) & mask) {
        const uint32_t slot = slots_[p];
        if (slot == kNone)
            return kNone;
        if ((slot & ~ids) == tag && view(slot & ids) == s)
            return slot & ids;
    }
}

namespace {
// Texts of digits and capital letters without "CH" (the one Czech letter of two) are in
// Czech order exactly when their bytes are: such texts need no collation keys.
bool inByteOrder(std::string_view text)
{
    bool bad = false;
    char before = 0;
    for (const char c : text) {
        bad |= !((c >= '0') & (c <= '9')) & !((c >= 'A') & (c <= 'Z'));
        bad |= (c == 'H') & (before == 'C');
        before = c;
    }
    return !bad;
}
} // namespace

uint32_t StringDict::intern(std::string_view s)
{
    if ((size() + 1) * 2 > slots_.size())
        grow();
    const uint64_t h = hash(s);
    const uint32_t tag = slotTag(h), ids = idMask();
    const size_t mask = slots_.size() - 1;
    size_t p = h & mask;
    for (;; p = (p + 1) & mask) {
        const uint32_t slot = slots_[p];
        if (slot == kNone)
            break;
        if ((slot & ~ids) == tag && view(slot & ids) == s)
            return slot & ids;
    }
    const uint32_t id = size();
    // Decided as texts come, so that sorting them scans none.
    byteOrdered_ = byteOrdered_ && inByteOrder(s);
    if (ascendingIds_ == id && (id == 0 || view(id - 1) < s))
        ++ascendingIds_;
    blob_.append(s.data(), s.size());
    offsets_.push_back(uint32_t(blob_.size()));
    slots_[p] = tag | id;
    return id;
}

size_t StringDict::memoryBytes() const
{
    size_t n = blob_.capacity() + offsets_.capacity() * sizeof(uint32_t) + slots_.capacity() * sizeof(uint32_t);
    for (int k = 0; k < 2; ++k)
        n += (ranks_[k].capacity() + byRank_[k].capacity()) * sizeof(uint32_t);
    return n;
}

void StringDict::shrink()
{
    blob_.shrink_to_fit();
    offsets_.shrink_to_fit();
}

void StringDict::clear()
{
    *this = StringDict();   // gives the memory back
}

namespace {
// The Czech collation: accents count always, case only when asked to.
struct Collator {
    UCollator *c = nullptr;
    explicit Collator(bool ci)
    {
        UErrorCode st = U_ZERO_ERROR;
        c = ucol_open("cs_CZ", &st);
        ucol_setAttribute(c, UCOL_NORMALIZATION_MODE, UCOL_ON, &st);
        ucol_setAttribute(c, UCOL_STRENGTH, ci ? UCOL_SECONDARY : UCOL_TERTIARY, &st);
    }
    Collator(const Collator &) = delete;
    Collator &operator=(const Collator &) = delete;
    ~Collator() { ucol_close(c); }
};

UCollator *collator(bool ci)
{
    thread_local Collator coll[2] = {Collator(false), Collator(true)};
    return coll[ci ? 1 : 0].c;
}

// Sort keys of a run of texts packed in one buffer; a key ends where the next begins.
struct Keys {
    std::string bytes;
    std::vector<uint32_t> ends;
    std::string_view key(size_t k) const
    {
        const uint32_t from = k ? ends[k - 1] : 0;
        return {bytes.data() + from, size_t(ends[k] - from)};
    }
};

void makeKeys(UCollator *coll, const StringDict &dict, uint32_t from, uint32_t to, Keys &out)
{
    std::vector<UChar> u16;
    out.ends.reserve(to - from);
    for (uint32_t id = from; id < to; ++id) {
        const std::string_view text = dict.view(id);
        UErrorCode st = U_ZERO_ERROR;
        int32_t n16 = 0;
        u16.resize(text.size() + 1);
        // Broken bytes count as U+FFFD, as QString reads them.
        u_strFromUTF8WithSub(u16.data(), int32_t(u16.size()), &n16, text.data(), int32_t(text.size()), 0xFFFD,
                             nullptr, &st);
        const size_t at = out.bytes.size();
        int32_t room = 16 + 4 * n16;
        out.bytes.resize(at + size_t(room));
        int32_t len = ucol_getSortKey(coll, u16.data(), n16, reinterpret_cast<uint8_t *>(out.bytes.data() + at), room);
        if (len > room) {
            room = len;
            out.bytes.resize(at + size_t(room));
            len = ucol_getSortKey(coll, u16.data(), n16, reinterpret_cast<uint8_t *>(out.bytes.data() + at), room);
        }
        out.bytes.resize(at + size_t(std::max(len - 1, 0)));   // without the closing zero
        out.ends.push_back(uint32_t(out.bytes.size()));
    }
}

// A few new texts are placed among the ranked ones, each moving those ranked after it;
// many at once, against how many are ranked or by the moves they take, are cheaper
// ranked together.
bool fewToPlace(size_t fresh, size_t ranked)
{
    return fresh <= 64 + ranked / 64 && (fresh <= 16 || fresh * ranked <= (size_t(1) << 22));
}
} // namespace

void StringDict::rankAll(bool ci) const
{
    const uint32_t n = size();
    const bool byBytes = byteOrdered_;
    // The keys of a large dictionary are made on two threads, each with its own collator.
    const uint32_t half = byBytes ? 0 : n >= 50000 && std::thread::hardware_concurrency() > 1 ? n / 2 : n;
    Keys low, high;
    std::thread helper;
    if (half < n && !byBytes)
        helper = std::thread([&] {
            UErrorCode st = U_ZERO_ERROR;
            UCollator *own = ucol_clone(collator(ci), &st);
            makeKeys(own, *this, half, n, high);
            ucol_close(own);
        });
    if (!byBytes)
        makeKeys(collator(ci), *this, 0, half, low);
    if (helper.joinable())
        helper.join();
    auto key = [&](uint32_t id) { return byBytes ? view(id) : id < half ? low.key(id) : high.key(id - half); };
    std::vector<uint32_t> &order = byRank_[ci ? 1 : 0];
    std::vector<uint32_t> &r = ranks_[ci ? 1 : 0];
    // Equal keys share a rank; the ranks are spread over the whole range so that later texts fit between them.
    auto stepFor = [](uint64_t groups) { return std::max<uint64_t>(1, (uint64_t(0xFFFFFFFFu) - 1) / (groups + 1)); };

    // Texts that came in their order (numbers handed out in turn, read by the key) are
    // ranked as they stand, and a few after them placed among them: one look at each
    // instead of a sort.
    uint32_t run = ascendingIds_;   // known for texts that sort by their bytes
    if (!byBytes)
        for (run = n ? 1 : 0; run < n && key(run - 1) < key(run);)
            ++run;
    if (fewToPlace(n - run, run)) {
        const uint64_t step = stepFor(n);
        order.clear();
        r.clear();
        order.reserve(n);
        r.reserve(n);
        for (uint32_t id = 0; id < run; ++id) {
            order.push_back(id);
            r.push_back(uint32_t((uint64_t(id) + 1) * step));
        }
        bool placed = true;
        for (uint32_t id = run; id < n && placed; ++id)
            placed = rankNew(ci, id);
        if (placed)
            return;
    }

    // Eight key bytes beside the id decide most comparisons without reading the keys: the
    // eight after what all keys begin with (invoice numbers share their year, for one).
    size_t common = n ? key(0).size() : 0;
    for (uint32_t id = 1; id < n && common; ++id) {
        const std::string_view a = key(0), b = key(id);
        if (b.size() >= common && std::memcmp(a.data(), b.data(), common) == 0)
            continue;   // the usual case, decided by one comparison of the whole prefix
        common = std::min(common, b.size());
        common = size_t(std::mismatch(a.begin(), a.begin() + common, b.begin()).first - a.begin());
    }
    struct Entry {
        uint64_t head;
        uint32_t id;
    };
    std::vector<Entry> entries;
    entries.reserve(n);   // written once, not zeroed first
    for (uint32_t id = 0; id < n; ++id) {
        const std::string_view k = key(id).substr(common);
        uint64_t head = 0;   // the bytes as a big-endian number, zeros past the end
        std::memcpy(&head, k.data(), std::min<size_t>(8, k.size()));
        if constexpr (std::endian::native == std::endian::little)
            head = __builtin_bswap64(head);
        entries.push_back({head, id});
    }
    auto keyOrder = [&](const Entry &a, const Entry &b) {
        if (a.head != b.head)
            return a.head < b.head ? -1 : 1;
        const int c = key(a.id).compare(key(b.id));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    };
    // By the eight bytes first; only entries that share them need their keys compared.
    radixSort(entries, std::array{&Entry::head});
    for (size_t k = 0; k < n;) {
        size_t end = k + 1;
        while (end < n && entries[end].head == entries[k].head)
            ++end;
        if (end - k > 1)
            std::sort(entries.begin() + ptrdiff_t(k), entries.begin() + ptrdiff_t(end), [&](const Entry &a, const Entry &b) {
                const int c = keyOrder(a, b);
                return c != 0 ? c < 0 : view(a.id) < view(b.id);
            });
        k = end;
    }
    std::vector<uint8_t> startsGroup(n);
    uint64_t groups = 0;
    for (size_t k = 0; k < n; ++k)
        groups += startsGroup[k] = k == 0 || keyOrder(entries[k - 1], entries[k]) != 0;
    const uint64_t step = stepFor(groups);
    order.resize(n);
    r.assign(n, 0);
    uint64_t rank = 0;
    for (size_t k = 0; k < n; ++k) {
        rank += startsGroup[k] ? step : 0;
        order[k] = entries[k].id;
        r[entries[k].id] = uint32_t(rank);
    }
}

bool StringDict::rankNew(bool ci, uint32_t id) const
{
    UCollator *coll = collator(ci);
    std::vector<uint32_t> &order = byRank_[ci ? 1 : 0];
    std::vector<uint32_t> &r = ranks_[ci ? 1 : 0];
    const std::string_view text = view(id);
    auto compare = [&](uint32_t other) {
        UErrorCode st = U_ZERO_ERROR;
        const std::string_view o = view(other);
        return ucol_strcollUTF8(coll, o.data(), int32_t(o.size()), text.data(), int32_t(text.size()), &st);
    };
    // The first text not below the new one.
    size_t lo = 0, hi = order.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (compare(order[mid]) == UCOL_LESS)
            lo = mid + 1;
        else
            hi = mid;
    }
    uint32_t rank;
    if (lo < order.size() && compare(order[lo]) == UCOL_EQUAL) {
        rank = r[order[lo]];
    } else {
        const uint64_t below = lo > 0 ? r[order[lo - 1]] : 0;
        const uint64_t above = lo < order.size() ? r[order[lo]] : 0xFFFFFFFFu;
        if (above - below < 2)
            return false;   // no room left here: the caller ranks everything anew
        rank = uint32_t(below + (above - below) / 2);
    }
    r.push_back(rank);
    order.insert(order.begin() + std::ptrdiff_t(lo), id);
    return true;
}

const std::vector<uint32_t> &StringDict::ranks(bool ci) const
{
    std::vector<uint32_t> &r = ranks_[ci ? 1 : 0];
    if (r.size() == size())
        return r;
    const size_t fresh = size() - r.size();
    if (r.empty() || !fewToPlace(fresh, r.size())) {
        rankAll(ci);
        return r;
    }
    for (uint32_t id = uint32_t(r.size()); id < size(); ++id)
        if (!rankNew(ci, id)) {
            rankAll(ci);
            break;
        }
    return r;
}

namespace wallclock {

int64_t fromDateTime(const QDateTime &dt)
{
    if (!dt.isValid())
        return kNull;
    const QDate d = dt.date();
    const QTime t = dt.time();
    return (d.toJulianDay() - 2440588) * kMsPerDay + t.msecsSinceStartOfDay();
}

int64_t fromDate(const QDate &d)
{
    return d.isValid() ? (d.toJulianDay() - 2440588) * kMsPerDay : kNull;
}

QDateTime toDateTime(int64_t ms)
{
    if (ms == kNull)
        return {};
    const int64_t dayNo = day(ms);
    const QDate d = QDate::fromJulianDay(dayNo + 2440588);
    return QDateTime(d, QTime::fromMSecsSinceStartOfDay(int(ms - dayNo * kMsPerDay)), Qt::UTC);
}

namespace {
bool digits(std::string_view s, size_t at, size_t n, int *out)
{
    if (at + n > s.size())
        return false;
    int v = 0;
    for (size_t k = at; k < at + n; ++k) {
        if (s[k] < '0' || s[k] > '9')
            return false;
        v = v * 10 + (s[k] - '0');
    }
    *out = v;
    return true;
}
} // namespace

int64_t parseIso(std::string_view s)
{
    int y, mo, d, h = 0, mi = 0, se = 0, ms = 0;
    if (!digits(s, 0, 4, &y) || s.size() < 10 || s[4] != '-' || !digits(s, 5, 2, &mo) || s[7] != '-'
        || !digits(s, 8, 2, &d))
        return kNull;
    if (s.size() > 10) {
        if ((s[10] != ' ' && s[10] != 'T') || !digits(s, 11, 2, &h) || s.size() < 16 || s[13] != ':'
            || !digits(s, 14, 2, &mi))
            return kNull;
        if (s.size() >= 19 && s[16] == ':' && !digits(s, 17, 2, &se))
            return kNull;
        if (s.size() >= 21 && s[19] == '.') {
            int frac = 0;
            size_t n = 0;
            for (size_t k = 20; k < s.size() && n < 3 && s[k] >= '0' && s[k] <= '9'; ++k, ++n)
                frac = frac * 10 + (s[k] - '0');
            while (n < 3) {
                frac *= 10;
                ++n;
            }
            ms = frac;
        }
    }
    const QDate date(y, mo, d);
    if (!date.isValid() || h > 23 || mi > 59 || se > 59)
        return kNull;
    return fromDate(date) + ((h * 60 + mi) * 60 + se) * 1000LL + ms;
}

} // namespace wallclock

size_t Column::rows() const
{
    switch (type) {
    case FieldType::Float: return wide_ ? doubles_.size() : hundredths_.size();
    case FieldType::DateTime: return dt.size();
    case FieldType::Int16:
    case FieldType::Int32: return i.size();
    case FieldType::Bool: return b.size();
    case FieldType::Text:
    case FieldType::Memo: break;
    }
    return t.size();
}

void Column::reserve(size_t n)
{
    switch (type) {
    case FieldType::Float:
        if (wide_)
            doubles_.reserve(n);
        else
            hundredths_.reserve(n);
        break;
    case FieldType::DateTime: dt.reserve(n); break;
    case FieldType::Int16:
    case FieldType::Int32: i.reserve(n); break;
    case FieldType::Bool: b.reserve(n); break;
    case FieldType::Text:
    case FieldType::Memo: t.reserve(n); break;
    }
}

bool Column::isNull(size_t row) const
{
    switch (type) {
    case FieldType::Float: return wide_ ? std::isnan(doubles_[row]) : hundredths_[row] == kNullInt;
    case FieldType::DateTime: return dt[row] == wallclock::kNull;
    case FieldType::Int16:
    case FieldType::Int32: return i[row] == kNullInt;
    case FieldType::Bool: return b[row] == kNullBool;
    case FieldType::Text:
    case FieldType::Memo: break;
    }
    return t[row] == StringDict::kNone;
}

void Column::setFloat(size_t row, double v)
{
    if (!wide_) {
        int32_t k;
        if (narrow(v, &k)) {
            hundredths_[row] = k;
            return;
        }
        widen();
    }
    doubles_[row] = v;
    long long k;
    if (row < hundredthsChecked_ && !std::isnan(v) && !AmountSum::hundredths(v, &k))
        notHundredths_ = true;
}

void Column::appendWide(double v)
{
    if (!wide_)
        widen();
    doubles_.push_back(v);
}

void Column::widen()
{
    doubles_.resize(hundredths_.size());
    for (size_t r = 0; r < hundredths_.size(); ++r)
        doubles_[r] = floatAt(r);
    std::vector<int32_t>().swap(hundredths_);
    wide_ = true;
    hundredthsChecked_ = doubles_.size();   // each was whole hundredths
}

void Column::setText(size_t row, uint32_t id)
{
    if (t[row] != id)
        dropRowLists();
    t[row] = id;
}

void Column::setDate(size_t row, int64_t v)
{
    dt[row] = v;
    if (row < blockedRows_) {
        DateBounds &b = dateBlocks_[row >> kDateBlockShift];
        b.min = std::min(b.min, v);
        b.max = std::max(b.max, v);
    }
}

std::span<const Column::DateBounds> Column::dateBlocks() const
{
    if (blockedRows_ != dt.size()) {
        // The last block may have grown: it is worked out again with the new ones.
        const size_t blockRows = size_t(1) << kDateBlockShift;
        size_t block = std::min(blockedRows_, dt.size()) >> kDateBlockShift;
        dateBlocks_.resize((dt.size() + blockRows - 1) >> kDateBlockShift);
        for (; block < dateBlocks_.size(); ++block) {
            const size_t from = block << kDateBlockShift, to = std::min(dt.size(), from + blockRows);
            const auto [lo, hi] = std::minmax_element(dt.begin() + ptrdiff_t(from), dt.begin() + ptrdiff_t(to));
            dateBlocks_[block] = {*lo, *hi};
        }
        blockedRows_ = dt.size();
    }
    return dateBlocks_;
}

bool Column::wholeHundredths() const
{
    if (!wide_)
        return true;
    if (notHundredths_)
        return false;
    long long k;
    for (; hundredthsChecked_ < doubles_.size(); ++hundredthsChecked_) {
        const double v = doubles_[hundredthsChecked_];
        if (!std::isnan(v) && !AmountSum::hundredths(v, &k)) {
            notHundredths_ = true;
            return false;
        }
    }
    return true;
}

std::span<const uint32_t> Column::rowsOf(uint32_t id) const
{
    if (rowsStart_.empty() || listedRows_ != t.size()) {
        // One counting sort of the rows by text: the rows of each text stay in order.
        const size_t n = dict.size();
        rowsStart_.assign(n + 1, 0);
        for (const uint32_t v : t)
            if (v != StringDict::kNone)
                ++rowsStart_[v + 1];
        for (size_t k = 1; k <= n; ++k)
            rowsStart_[k] += rowsStart_[k - 1];
        rows_.resize(rowsStart_[n]);
        std::vector<uint32_t> next(rowsStart_.begin(), rowsStart_.end() - 1);
        for (uint32_t r = 0; r < t.size(); ++r)
            if (t[r] != StringDict::kNone)
                rows_[next[t[r]]++] = r;
        listedRows_ = t.size();
    }
    if (id + 1 >= rowsStart_.size())
        return {};
    return {rows_.data() + rowsStart_[id], rows_.data() + rowsStart_[id + 1]};
}

void Column::dropRowLists()
{
    std::vector<uint32_t>().swap(rowsStart_);
    std::vector<uint32_t>().swap(rows_);
}

size_t Column::memoryBytes() const
{
    return hundredths_.capacity() * 4 + doubles_.capacity() * 8 + dt.capacity() * 8 + i.capacity() * 4 + b.capacity()
           + t.capacity() * 4 + dict.memoryBytes() + (rowsStart_.capacity() + rows_.capacity()) * 4
           + dateBlocks_.capacity() * sizeof(DateBounds);
}

void Column::clear()
{
    // Swapping with empty vectors gives the memory back; clear() would keep it.
    std::vector<int32_t>().swap(hundredths_);
    std::vector<double>().swap(doubles_);
    wide_ = false;
    std::vector<int64_t>().swap(dt);
    std::vector<int32_t>().swap(i);
    std::vector<uint8_t>().swap(b);
    std::vector<uint32_t>().swap(t);
    dict.clear();
    hundredthsChecked_ = 0;
    notHundredths_ = false;
    dropRowLists();
    std::vector<DateBounds>().swap(dateBlocks_);
    blockedRows_ = 0;
}

void Column::shrink()
{
    hundredths_.shrink_to_fit();
    doubles_.shrink_to_fit();
    dt.shrink_to_fit();
    i.shrink_to_fit();
    b.shrink_to_fit();
    t.shrink_to_fit();
    dict.shrink();
}

} // namespace qor
