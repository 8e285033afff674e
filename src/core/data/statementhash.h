#pragma once
// Kept statements are looked up by their text at every run; a write-back's text runs
// to kilobytes, and its head (what is set) and tail tell one from another well enough
// for a hash. Equal hashes are still told apart by the whole text.

#include <QString>
#include <QHashFunctions>
#include <QStringView>

namespace qor::sql {

struct StatementTextHash {
    size_t operator()(const QString &text) const noexcept
    {
        constexpr qsizetype kPart = 256;
        const QStringView v(text);
        if (v.size() <= 2 * kPart)
            return qHash(v);
        return qHash(v.last(kPart), qHash(v.first(kPart), size_t(v.size())));
    }
};

} // namespace qor::sql
