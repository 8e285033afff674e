#include "data/amount.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

namespace qor {

namespace {

using U = unsigned __int128;
// Below 10^36, an aligned sum of two coefficients stays well inside a signed 128-bit value.
constexpr int kMaxDigits = 36;

// 10^0 to 10^38, the largest powers an unsigned 128-bit value holds.
constexpr std::array<U, 39> makePowers()
{
    std::array<U, 39> p{};
    p[0] = 1;
    for (size_t i = 1; i < p.size(); ++i)
        p[i] = p[i - 1] * 10;
    return p;
}
constexpr std::array<U, 39> kPow10 = makePowers();
// Every power of ten up to 10^22 is an exact double.
constexpr double kPow10d[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

U magnitude(__int128 c) { return c < 0 ? U(0) - U(c) : U(c); }
__int128 signedOf(U u, bool negative) { return negative ? -__int128(u) : __int128(u); }

int digitCount(U u)
{
    int n = 1;
    while (n < 39 && u >= kPow10[size_t(n)])
        ++n;
    return n;
}

// u / 10^drop rounded as asked; Odd keeps a dropped non-zero part visible in the
// last digit (round to odd), so that a later rounding to fewer digits stays right.
enum class Mode { HalfEven, HalfAway, Odd };
// With drop 2, 12345 gives 123; under HalfEven 12350 gives 124 and 12250 gives 122; under Odd
// 12201 gives 123. Callers apply the signs, so HalfAway rounds away from zero.
U divideRounded(U u, int drop, Mode mode)
{
    if (drop <= 0)
        return u;
    if (drop > 38)
        return mode == Mode::Odd && u != 0 ? 1 : 0;   // u < 10^37, less than half of 10^drop
    const U p = kPow10[size_t(drop)];
    U q = u / p;
    const U r = u % p;
    if (r == 0)
        return q;
    switch (mode) {
    case Mode::Odd: q |= 1; break;
    case Mode::HalfEven: {
        const U half = p / 2;
        if (r > half || (r == half && (q & 1)))
            ++q;
        break;
    }
    case Mode::HalfAway:
        if (r >= p / 2)
            ++q;
        break;
    }
    return q;
}

Mode modeOf(Rounding r) { return r == Rounding::HalfEven ? Mode::HalfEven : Mode::HalfAway; }

bool isBlank(QChar c) { return c.isSpace(); }
// A blank between groups of three digits: space, no-break space, narrow no-break space.
bool isGroupSeparator(QChar c) { return c == u' ' || c == u'\u00A0' || c == u'\u202F'; }

} // namespace

// Thirty-seven nines, for example, round up to 10^36, which is taken back to 10^35 with the
// exponent raised once more.
Amount Amount::make(Coef coef, int exp)
{
    const bool negative = coef < 0;
    U u = magnitude(coef);
    const int n = digitCount(u);
    if (n > kMaxDigits) {
        u = divideRounded(u, n - kMaxDigits, Mode::HalfEven);
        exp += n - kMaxDigits;
        if (u >= kPow10[kMaxDigits]) {
            u /= 10;   // a carry to 10^36: the dropped digit is 0
            ++exp;
        }
    }
    return Amount(signedOf(u, negative), exp);
}

// --- reading and writing ----------------------------------------------------------

std::optional<Amount> Amount::parse(QStringView text)
{
    qsizetype i = 0, end = text.size();
    while (i < end && isBlank(text[i]))
        ++i;
    while (end > i && isBlank(text[end - 1]))
        --end;
    if (i == end)
        return std::nullopt;

    bool negative = false;
    if (text[i] == u'+' || text[i] == u'-') {
        negative = text[i] == u'-';
        ++i;
    }

    U coef = 0;
    int kept = 0;               // significant digits in coef
    long long scale = 0;        // the mantissa is coef * 10^scale
    int firstDropped = -1;      // the first significant digit beyond kMaxDigits
    bool sticky = false;        // a non-zero digit after it
    bool anyDigit = false;
    // Leading zeros are not significant, but each one after the separator still lowers the scale:
    // "0,05" leaves coef 5 and scale -2.
    auto digit = [&](int d, bool fraction) {
        anyDigit = true;
        if (kept == 0 && d == 0) {
            if (fraction)
                --scale;
            return;
        }
        if (kept < kMaxDigits) {
            coef = coef * 10 + U(d);
            ++kept;
            if (fraction)
                --scale;
            return;
        }
        // Past 36 digits only the first dropped digit is kept, along with whether any later one is
        // non-zero, which is enough to round half to even.
        if (!fraction)
            ++scale;
        if (firstDropped < 0)
            firstDropped = d;
        else if (d != 0)
            sticky = true;
    };

    // Integer part with optional groups of three.
    int group = 0, groups = 0;
    while (i < end) {
        const QChar c = text[i];
        if (c >= u'0' && c <= u'9') {
            digit(c.unicode() - u'0', false);
            ++group;
            ++i;
        } else if (isGroupSeparator(c) && group > 0 && i + 1 < end && text[i + 1] >= u'0' && text[i + 1] <= u'9') {
            if ((groups == 0 && group > 3) || (groups > 0 && group != 3))
                return std::nullopt;
            ++groups;
            group = 0;
            ++i;
        } else {
            break;
        }
    }
    if (groups > 0 && group != 3)
        return std::nullopt;

    // "5," reads as 5 and ",5" as 0.5.
    if (i < end && (text[i] == u',' || text[i] == u'.')) {
        ++i;
        while (i < end && text[i] >= u'0' && text[i] <= u'9') {
            digit(text[i].unicode() - u'0', true);
            ++i;
        }
    }
    if (!anyDigit)
        return std::nullopt;

    long long exponent = 0;
    if (i < end && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < end && (text[i] == u'+' || text[i] == u'-')) {
            expNegative = text[i] == u'-';
            ++i;
        }
        // "1e" and "1e+" end here; an exponent mark followed by other text fails the end test
        // below.
        if (i == end)
            return std::nullopt;
        while (i < end && text[i] >= u'0' && text[i] <= u'9') {
            if (exponent < 1000000)
                exponent = exponent * 10 + (text[i].unicode() - u'0');
            ++i;
        }
        if (expNegative)
            exponent = -exponent;
    }
    if (i != end)
        return std::nullopt;

    if (firstDropped >= 0) {
        // Round the dropped digits half to even.
        if (firstDropped > 5 || (firstDropped == 5 && (sticky || (coef & 1))))
            ++coef;
        if (coef >= kPow10[kMaxDigits]) {
            coef /= 10;
            ++scale;
        }
    }
    // A zero keeps neither its sign nor its exponent.
    if (coef == 0)
        return Amount();
    const long long e = scale + exponent;
    // Only amounts with a finite, non-zero double value are returned, so "1e-400" passes the range
    // test and is still rejected.
    if (e > 400 || e < -400 - kMaxDigits)
        return std::nullopt;   // far beyond a double either way
    const Amount a(signedOf(coef, negative), int(e));
    const double d = a.toDouble();
    if (!std::isfinite(d) || d == 0)
        return std::nullopt;
    return a;
}

std::optional<Amount> Amount::fromDouble(double v, int digits)
{
    if (!std::isfinite(v))
        return std::nullopt;
    if (v == 0)
        return Amount();
    digits = std::clamp(digits, 1, 17);
    // For 0.1 with 15 digits: s = 0 rounds to 0, which differs; s = 1 gives 1.0, and 1 / 10 equals
    // 0.1, so the result is 1 * 10^-1.
    if (digits <= 15 && std::fabs(v) < kPow10d[digits]) {
        // Most amounts have a few decimals: k * 10^-s is the decimal shown when
        // it has at most `digits` digits and reads back as v (no other decimal
        // of that many digits lies within half a step of a double).
        for (int s = 0; s <= 4; ++s) {
            const double r = v * kPow10d[s];
            if (std::fabs(r) >= kPow10d[digits])
                break;
            const double k = double((long long)(r < 0 ? r - 0.5 : r + 0.5));
            if ((s == 0 ? k : k / kPow10d[s]) == v)
                return Amount(Coef((long long)k), -s);
        }
    }
    // The general form, as the grid has always shown it; near the largest
    // double the rounded digits would overflow, so all of them are kept there.
    if (auto a = parse(QString::number(v, 'g', digits)))
        return a;
    return parse(QString::number(v, 'g', 17));
}

double Amount::toDouble() const
{
    if (coef_ == 0)
        return 0;
    const U u = magnitude(coef_);
    // A coefficient below 2^53 and a power up to 10^22 are both exact, so one multiply or divide
    // is correctly rounded.
    if (u < (U(1) << 53) && exp_ >= -22 && exp_ <= 22) {
        // One correctly rounded operation on exact operands.
        const double c = double((unsigned long long)u);
        const double d = exp_ >= 0 ? c * kPow10d[exp_] : c / kPow10d[-exp_];
        return coef_ < 0 ? -d : d;
    }
    std::string s;
    if (coef_ < 0)
        s += '-';
    U t = u;
    std::string ds;
    while (t) {
        ds += char('0' + int(t % 10));
        t /= 10;
    }
    s.append(ds.rbegin(), ds.rend());
    s += 'e';
    s += std::to_string(exp_);
    double d = 0;
    // from_chars leaves d unchanged when out of range, so the position of the first digit chooses
    // between infinity and zero.
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
    if (ec == std::errc::result_out_of_range) {
        const bool huge = digitCount(u) - 1 + exp_ > 0;
        d = huge ? HUGE_VAL : 0.0;
        return coef_ < 0 ? -d : d;
    }
    return d;
}

QString Amount::toString(int digits, Rounding rounding) const
{
    digits = std::clamp(digits, 1, kMaxDigits);
    const Amount r = roundedToDigits(digits, rounding);
    if (r.coef_ == 0)
        return QStringLiteral("0");
    U u = magnitude(r.coef_);
    int exp = r.exp_;
    while (u % 10 == 0) {
        u /= 10;
        ++exp;
    }
    std::string ds;
    while (u) {
        ds += char('0' + int(u % 10));
        u /= 10;
    }
    std::reverse(ds.begin(), ds.end());
    const int n = int(ds.size());
    const int x = n - 1 + exp;   // exponent of the first digit

    std::string out;
    if (r.coef_ < 0)
        out += '-';
    // The scientific form is used when the first digit lies below 10^-4 or at 10^digits or above:
    // 0.00001 gives "1E-05", and 1.5e20 with 15 digits gives "1,5E+20". Otherwise 1234.5 gives
    // "1234,5" and 0.00012 gives "0,00012".
    if (x < -4 || x >= digits) {
        out += ds[0];
        if (n > 1) {
            out += ',';
            out.append(ds, 1);
        }
        out += 'E';
        out += x < 0 ? '-' : '+';
        const std::string xs = std::to_string(x < 0 ? -x : x);
        if (xs.size() < 2)
            out += '0';
        out += xs;
    } else if (exp >= 0) {
        out += ds;
        out.append(size_t(exp), '0');
    } else if (x >= 0) {
        out.append(ds, 0, size_t(x + 1));
        out += ',';
        out.append(ds, size_t(x + 1));
    } else {
        out += "0,";
        out.append(size_t(-x - 1), '0');
        out += ds;
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

// --- rounding ------------------------------------------------------------------------

Amount Amount::roundedToDigits(int digits, Rounding rounding) const
{
    digits = std::clamp(digits, 1, kMaxDigits);
    U u = magnitude(coef_);
    const int n = digitCount(u);
    // 2/3, held as 36 digits ending in 7, rounds to 15 digits as 0.666666666666667.
    if (coef_ == 0 || n <= digits)
        return *this;
    u = divideRounded(u, n - digits, modeOf(rounding));
    int exp = exp_ + n - digits;
    // 9995 rounded to three digits gives 1000, which is shortened to 100 with the exponent raised.
    if (u >= kPow10[size_t(digits)]) {
        u /= 10;
        ++exp;
    }
    return Amount(signedOf(u, coef_ < 0), exp);
}

Amount Amount::roundedToWhole(Rounding rounding) const
{
    if (exp_ >= 0)
        return *this;
    return Amount(signedOf(divideRounded(magnitude(coef_), -exp_, modeOf(rounding)), coef_ < 0), 0);
}

// --- arithmetic ----------------------------------------------------------------------

Amount operator+(const Amount &x, const Amount &y)
{
    if (x.coef_ == 0)
        return y;
    if (y.coef_ == 0)
        return x;
    const Amount &a = x.exp_ >= y.exp_ ? x : y;   // the larger exponent
    const Amount &b = x.exp_ >= y.exp_ ? y : x;
    const long long shift = (long long)a.exp_ - b.exp_;
    const int room = kMaxDigits - digitCount(magnitude(a.coef_));
    // Operands are aligned to the smaller exponent while that fits: 2 plus 1.5 (15, exponent -1)
    // is 2 * 10 + 15 = 35, exponent -1.
    if (shift <= room)
        return Amount::make(a.coef_ * __int128(kPow10[size_t(shift)]) + b.coef_, b.exp_);
    // b reaches below 36 digits of a: keep what fits, the rest only as a sticky last digit.
    const int exp = a.exp_ - room;
    // divideRounded treats any drop above 38 alike, so capping at 39 loses nothing.
    const U bu = divideRounded(magnitude(b.coef_), int(std::min<long long>(exp - (long long)b.exp_, 39)), Mode::Odd);
    return Amount::make(a.coef_ * __int128(kPow10[size_t(room)]) + signedOf(bu, b.coef_ < 0), exp);
}

Amount operator*(const Amount &a, const Amount &b)
{
    if (a.coef_ == 0 || b.coef_ == 0)
        return Amount();
    U ua = magnitude(a.coef_), ub = magnitude(b.coef_);
    int ea = a.exp_, eb = b.exp_;
    int da = digitCount(ua), db = digitCount(ub);
    // Operands of more than 36 digits together are shortened first, the longer one first.
    if (da + db > kMaxDigits) {
        // The longer operand keeps at least 18 digits and the shorter the rest of 36, so the
        // product stays below 10^36: 30 and 20 digits keep 18 each, while 30 and 10 keep 26 and
        // 10.
        int ta = da, tb = db;
        if (da >= db) {
            ta = std::max(kMaxDigits - db, kMaxDigits / 2);
            tb = std::min(db, kMaxDigits - ta);
        } else {
            tb = std::max(kMaxDigits - da, kMaxDigits / 2);
            ta = std::min(da, kMaxDigits - tb);
        }
        ua = divideRounded(ua, da - ta, Mode::HalfEven);
        ea += da - ta;
        ub = divideRounded(ub, db - tb, Mode::HalfEven);
        eb += db - tb;
    }
    return Amount::make(signedOf(ua * ub, (a.coef_ < 0) != (b.coef_ < 0)), ea + eb);
}

Amount operator/(const Amount &a, const Amount &b)
{
    if (b.coef_ == 0)
        throw std::domain_error("division by zero");
    if (a.coef_ == 0)
        return Amount();
    const U ub = magnitude(b.coef_);
    U q = magnitude(a.coef_) / ub;
    U r = magnitude(a.coef_) % ub;
    int exp = a.exp_ - b.exp_;
    // Long division, one digit at a time, until it ends or the quotient is full.
    while (r != 0 && q < kPow10[kMaxDigits - 1]) {
        r *= 10;
        q = q * 10 + r / ub;
        r %= ub;
        --exp;
    }
    if (r != 0 && (2 * r > ub || (2 * r == ub && (q & 1))))
        ++q;
    return Amount::make(signedOf(q, (a.coef_ < 0) != (b.coef_ < 0)), exp);
}

// --- column sums ---------------------------------------------------------------------

void AmountSum::addOther(double v)
{
    // NaN and infinities add nothing; every other value counts as its 15-digit decimal.
    if (std::isnan(v))
        return;
    if (const auto a = Amount::fromDouble(v, 15))
        rest_ += *a;
}

Amount AmountSum::total() const
{
    // hundredths_ is a count of hundredths at exponent -2, shortened to 36 digits before the rest
    // is added.
    const bool negative = hundredths_ < 0;
    U u = magnitude(hundredths_);
    int exp = -2;
    if (digitCount(u) > kMaxDigits) {
        const int drop = digitCount(u) - kMaxDigits;
        u = divideRounded(u, drop, Mode::HalfEven);
        exp += drop;
    }
    return Amount::make(signedOf(u, negative), exp) + rest_;
}

} // namespace qor
