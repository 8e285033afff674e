#include "deals/search.h"

#include "data/dataset.h"
#include "platform/messages.h"

#include <cstring>
#include <unordered_map>
#include <vector>

namespace qor {

const QStringList &dealSearchFields()
{
    static const QStringList fields = [] {
        QStringList out;
        for (const FieldId &f : {deal::DATUM, deal::ODBERATEL, deal::VIN, deal::ZPROSTREDK, deal::CISLOKOMIS,
                                 deal::CISFAKADP, deal::CISFAKSKOD, deal::CISFAKSER, deal::CISLISSML, deal::LISSPOL,
                                 deal::MODELVOZU})
            out << f.str();
        return out;
    }();
    return fields;
}

namespace {

// Whether one field's text contains the wanted (upper-cased) text, decided once
// per distinct value: texts by their dictionary code, other values by value.
class FieldMatcher {
public:
    FieldMatcher(const ClientDataset &ds, int f, const QString &wanted, const QByteArray &wantedAscii)
        : ds_(ds), f_(f), col_(ds.column(f)), wanted_(wanted), ascii_(wantedAscii)
    {
        if (col_.isText()) {
            known_.assign(col_.dict.size(), 0);
        } else if (col_.type == FieldType::DateTime) {
            // A date reads as digits, dots, a space, colons (and a minus): any other character never matches.
            for (QChar c : wanted)
                if (!c.isDigit() && c != QLatin1Char('.') && c != QLatin1Char(' ') && c != QLatin1Char(':')
                    && c != QLatin1Char('-'))
                    never_ = true;
        }
    }

    bool matches(int pos)
    {
        if (never_)
            return false;
        const uint32_t row = ds_.viewRows()[size_t(pos)];
        if (col_.isText()) {
            const uint32_t id = col_.t[row];
            if (id == StringDict::kNone)
                return false;   // an empty value contains no text
            if (id >= known_.size())
                known_.resize(col_.dict.size(), 0);
            uint8_t &k = known_[id];
            if (k == 0)
                k = decideText(col_.dict.view(id)) ? 2 : 1;
            return k == 2;
        }
        if (col_.isNull(row))
            return false;
        const int64_t key = valueKey(row);
        const auto it = byValue_.find(key);
        if (it != byValue_.end())
            return it->second;
        const bool m = ds_.textAt(pos, f_).toUpper().contains(wanted_);
        byValue_.emplace(key, m);
        return m;
    }

private:
    const ClientDataset &ds_;
    int f_;
    const Column &col_;
    const QString &wanted_;
    const QByteArray &ascii_;   // the wanted text when it is plain ASCII, else empty
    bool never_ = false;
    std::vector<uint8_t> known_;   // per text code: 0 not yet decided, 1 no, 2 yes
    std::unordered_map<int64_t, bool> byValue_;

    int64_t valueKey(uint32_t row) const
    {
        switch (col_.type) {
        case FieldType::Float: {
            const double v = col_.floatAt(row);
            int64_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            return bits;
        }
        case FieldType::DateTime: return col_.dt[row];
        case FieldType::Int16:
        case FieldType::Int32: return col_.i[row];
        case FieldType::Bool: return col_.b[row];
        case FieldType::Text:
        case FieldType::Memo: break;
        }
        return 0;
    }

    bool decideText(std::string_view s) const
    {
        bool plain = true;
        for (unsigned char c : s)
            if (c >= 0x80) {
                plain = false;
                break;
            }
        if (!plain)
            return QString::fromUtf8(s.data(), qsizetype(s.size())).toUpper().contains(wanted_);
        if (ascii_.isEmpty())
            return false;   // the upper case of ASCII is ASCII: it cannot hold another character
        // Plain ASCII upper-cases letter by letter, so the bytes can be compared as they are.
        const size_t n = size_t(ascii_.size());
        if (s.size() < n)
            return false;
        const char *w = ascii_.constData();
        for (size_t at = 0; at + n <= s.size(); ++at) {
            size_t k = 0;
            while (k < n) {
                char c = s[at + k];
                if (c >= 'a' && c <= 'z')
                    c = char(c - 'a' + 'A');
                if (c != w[k])
                    break;
                ++k;
            }
            if (k == n)
                return true;
        }
        return false;
    }
};

} // namespace

bool searchList(ClientDataset &ds, const QStringList &fields, const QString &text, SearchStart start,
                Messages &messages)
{
    const QString wanted = text.toUpper();
    int found = -1;
    if (ds.isActive() && !wanted.isEmpty()) {
        bool plain = true;
        for (QChar c : wanted)
            plain = plain && c.unicode() < 0x80;
        const QByteArray ascii = plain ? wanted.toLatin1() : QByteArray();
        std::vector<FieldMatcher> matchers;
        matchers.reserve(size_t(fields.size()));
        for (const QString &name : fields)
            matchers.emplace_back(ds, ds.field(name), wanted, ascii);
        // The pass reads rows by position, so the cursor and the grid stay put until a match.
        const int from = start == SearchStart::First ? 0 : ds.recNo() + 1;
        for (int pos = std::max(from, 0); pos < ds.recordCount() && found < 0; ++pos)
            for (FieldMatcher &m : matchers)
                if (m.matches(pos)) {
                    found = pos;
                    break;
                }
    }
    if (found < 0) {
        messages.show(texts::kNotFound);
        return false;
    }
    ds.setRecNo(found);
    return true;
}

} // namespace qor
