// Reads any text as the user's typing into a number, date or check box: each
// parser either refuses it or returns a value whose display text reads back as
// the same value (to the significant digits shown).
#include "data/amount.h"
#include "data/values.h"

#include <QDateTime>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

using namespace qor;

namespace {

// Within the shown digits; subnormal values hold fewer digits, so each side may
// also be off by its rounding to the nearest subnormal.
template <typename T>
void expectClose(T a, T b)
{
    if (std::fabs(a - b) > std::fabs(a) * T(1e-14) + 2 * std::numeric_limits<T>::denorm_min())
        abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    if (const auto a = Amount::parse(text)) {
        // The form's 15-digit text reads back within its last digit (next to
        // the largest double the rounding may carry it past what a double holds).
        const auto back = Amount::parse(a->toString(15));
        if (back)
            expectClose(a->toDouble(), back->toDouble());
        else if (std::fabs(a->toDouble()) < 1.7e308)
            abort();
        const Amount sum = *a + *a;   // exact arithmetic keeps its sign and order
        if (sum.sign() != a->sign() || (a->sign() > 0 && sum < *a) || (a->sign() < 0 && sum > *a))
            abort();
    }
    if (const auto v = values::parseFloat(text)) {
        const auto back = values::parseFloat(values::formatFloat(*v));
        if (!back)
            abort();
        expectClose(*v, *back);
    }
    if (const auto v = values::parseInt(text)) {
        if (values::parseInt(QString::number(*v)) != v)
            abort();
    }
    bool hasTime = false;
    if (const auto v = values::parseDateTime(text, &hasTime)) {
        bool backHasTime = false;
        if (values::parseDateTime(values::formatDateTime(*v), &backHasTime) != v)
            abort();
        if (backHasTime && !hasTime)
            abort();
    }
    if (const auto v = values::parseBool(text)) {
        if (values::parseBool(values::formatBool(*v)) != v)
            abort();
    }
    return 0;
}
