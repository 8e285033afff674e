#pragma once
// Compact typed column storage of the client datasets: one vector per column,
// texts interned in a per-column dictionary so that a year of deals stays small
// and equality tests are integer compares.

#include "data/catalogue.h"

#include <QDateTime>
#include <QString>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

// Distinct UTF-8 strings of one column, each with a stable id.
class StringDict {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    uint32_t intern(std::string_view s);
    uint32_t find(std::string_view s) const;   // kNone when absent
    std::string_view view(uint32_t id) const
    {
        return {blob_.data() + offsets_[id], size_t(offsets_[id + 1] - offsets_[id])};
    }
    QString string(uint32_t id) const
    {
        const auto v = view(id);
        return QString::fromUtf8(v.data(), qsizetype(v.size()));
    }
    uint32_t size() const { return uint32_t(offsets_.size() - 1); }
    size_t memoryBytes() const;
    void clear();
    void shrink();

    // A rank per id whose order is the Czech collation (equal texts share a
    // rank; ranks leave gaps, 0 is below every text). Kept up to date as the
    // dictionary grows: a new text gets a rank between its neighbours.
    const std::vector<uint32_t> &ranks(bool caseInsensitive) const;

private:
    std::string blob_;
    std::vector<uint32_t> offsets_{0};
    std::vector<uint32_t> slots_;   // open addressing, kNone = empty
    int idBits_ = 0;                // bits of a slot that hold the id
    bool byteOrdered_ = true;       // every text sorts by its bytes (see rankAll)
    uint32_t ascendingIds_ = 0;     // the first ids whose texts ascend by their bytes
    uint32_t idMask() const { return idBits_ >= 32 ? ~0u : (1u << idBits_) - 1; }
    uint32_t slotTag(uint64_t h) const;
    mutable std::vector<uint32_t> ranks_[2];
    mutable std::vector<uint32_t> byRank_[2];   // the ids in rank order
    void rankAll(bool caseInsensitive) const;
    bool rankNew(bool caseInsensitive, uint32_t id) const;
    void grow();
    static uint64_t hash(std::string_view s);
};

// Wall-clock date and time as milliseconds, with no time zone attached.
namespace wallclock {
constexpr int64_t kNull = std::numeric_limits<int64_t>::min();
constexpr int64_t kMsPerDay = 86400000;
int64_t fromDateTime(const QDateTime &dt);
int64_t fromDate(const QDate &d);
QDateTime toDateTime(int64_t ms);   // spec Qt::UTC: date() and time() are the wall clock
inline int64_t day(int64_t ms) { return ms >= 0 ? ms / kMsPerDay : (ms - kMsPerDay + 1) / kMsPerDay; }
// Parses "yyyy-MM-dd[ T]HH:mm:ss[.zzz]" or "yyyy-MM-dd"; kNull when it is not such a text.
int64_t parseIso(std::string_view s);
} // namespace wallclock

struct Column {
    static constexpr int32_t kNullInt = std::numeric_limits<int32_t>::min();
    static constexpr uint8_t kNullBool = 2;

    FieldType type = FieldType::Text;
    int size = 0;
    std::vector<int64_t> dt;     // DateTime: wallclock::kNull is empty
    std::vector<int32_t> i;      // Int16 / Int32
    std::vector<uint8_t> b;      // Bool: 0, 1, kNullBool
    std::vector<uint32_t> t;     // Text / Memo: dictionary ids, kNone is empty
    StringDict dict;

    bool isText() const { return type == FieldType::Text || type == FieldType::Memo; }
    size_t rows() const;
    void reserve(size_t n);
    void appendNull()   // inline: loading calls it for every empty cell
    {
        switch (type) {
        case FieldType::Float: appendFloat(std::numeric_limits<double>::quiet_NaN()); break;
        case FieldType::DateTime: dt.push_back(wallclock::kNull); break;
        case FieldType::Int16:
        case FieldType::Int32: i.push_back(kNullInt); break;
        case FieldType::Bool: b.push_back(kNullBool); break;
        case FieldType::Text:
        case FieldType::Memo: t.push_back(StringDict::kNone); break;
        }
    }
    bool isNull(size_t row) const;

    // The numbers of a Float column are kept as whole hundredths in 32 bits while every one
    // reads back exactly from them (amounts in crowns and hellers: half the memory, and sums
    // without rounding). The first that does not widens the column to doubles for good.
    // An empty number reads as NaN.
    double floatAt(size_t row) const
    {
        if (wide_)
            return doubles_[row];
        const int32_t k = hundredths_[row];
        return k == kNullInt ? std::numeric_limits<double>::quiet_NaN() : double(k) / 100;
    }
    void appendFloat(double v)   // inline: loading calls it for every number
    {
        int32_t k;
        if (!wide_ && narrow(v, &k)) [[likely]]
            hundredths_.push_back(k);
        else
            appendWide(v);
    }
    // The hundredths of every row, kNullInt for empty; empty when the column holds doubles.
    std::span<const int32_t> floatHundredths() const { return hundredths_; }
    // The doubles of every row once the column has widened; else empty.
    std::span<const double> floatDoubles() const { return doubles_; }

    // Writes over a loaded row go through these, so that what is known of the column stays true.
    void setFloat(size_t row, double v);
    void setText(size_t row, uint32_t id);
    void setDate(size_t row, int64_t v);
    size_t memoryBytes() const;
    void clear();
    void shrink();

    // Whether every number of a Float column is empty or whole hundredths, which
    // a sum may then add without checking each. Rows added since the last answer
    // are checked then; a write that breaks it ends it until the column is cleared.
    bool wholeHundredths() const;
    // The rows holding the text `id`, in row order. The lists of all texts are
    // made by the first call and kept until a text of the column changes or rows
    // are added.
    std::span<const uint32_t> rowsOf(uint32_t id) const;

    // The least and the greatest date of each block of rows of a DateTime column, empty
    // dates included: a range of dates can take or skip a whole block without reading its
    // rows. Rows added are taken in at the next call; a write only widens its block.
    static constexpr unsigned kDateBlockShift = 10;
    struct DateBounds {
        int64_t min, max;
    };
    std::span<const DateBounds> dateBlocks() const;

private:
    std::vector<int32_t> hundredths_;   // Float while narrow: kNullInt is empty
    std::vector<double> doubles_;       // Float once wide: NaN is empty
    bool wide_ = false;
    // NaN (empty) gives kNullInt; else whether v is k / 100 to the last bit for some other k.
    static bool narrow(double v, int32_t *k)
    {
        if (v != v) {
            *k = kNullInt;
            return true;
        }
        const double r = v * 100;
        if (!(r > -2147483647.5 && r < 2147483647.5))
            return false;
        *k = int32_t(r < 0 ? r - 0.5 : r + 0.5);
        const double back = double(*k) / 100;
        return std::memcmp(&back, &v, sizeof v) == 0;   // -0 stays a double
    }
    void widen();
    void appendWide(double v);
    mutable size_t hundredthsChecked_ = 0;
    mutable bool notHundredths_ = false;
    mutable std::vector<uint32_t> rowsStart_;   // per id: where its rows begin in rows_
    mutable std::vector<uint32_t> rows_;
    mutable size_t listedRows_ = 0;             // the rows there were when the lists were made
    mutable std::vector<DateBounds> dateBlocks_;
    mutable size_t blockedRows_ = 0;            // the rows dateBlocks_ covers
    void dropRowLists();
};

} // namespace qor
