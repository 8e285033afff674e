#pragma once
// An amount of money as the program reads, computes and writes it: an exact
// decimal, a coefficient of at most 36 digits times a power of ten. Sums,
// differences, products and quotients by powers of ten are exact while the
// result fits in 36 digits, so 455 900,10 - 455 900,00 is 0,1 and
// 300 000,10 + 0,20 - 300 000,30 is 0, not binary noise around them.
//
// Records keep amounts as doubles. An amount is read from a record as the
// decimal that the value's general form shows (fromDouble), and written back
// as its general form with 15 significant digits (toString).

#include <QString>
#include <QStringView>
#include <cmath>
#include <compare>
#include <optional>

namespace qor {

enum class Rounding {
    HalfEven,           // a tie goes to the even digit
    HalfAwayFromZero,   // a tie goes away from zero
};

class Amount {
public:
    constexpr Amount() = default;
    constexpr Amount(int whole) : coef_(whole) {}

    // Reads an amount typed into an editor or shown in a grid: blanks around it,
    // an optional sign, digits optionally grouped by threes with blanks
    // ("1 234 567,5"), a decimal comma or point, an optional exponent ("1,5E+3").
    // nullopt for anything else and for what a stored number cannot hold
    // (beyond the range of a double, or so small that it would read as 0).
    static std::optional<Amount> parse(QStringView text);

    // The decimal that the value's general form with `digits` (1..17) significant
    // digits shows, ties of the binary value away from zero as the grid shows
    // them (all 17 digits where fewer would overflow). nullopt for NaN and
    // infinities.
    static std::optional<Amount> fromDouble(double v, int digits = 15);
    // The nearest double.
    double toDouble() const;
    explicit operator double() const { return toDouble(); }

    // General form with at most `digits` significant digits and a decimal comma:
    // "1234,56", "0,0001", "1E+15", "-2,5E-07"; exponent form when the exponent
    // is below -4 or not below `digits`.
    QString toString(int digits = 15, Rounding rounding = Rounding::HalfEven) const;

    Amount roundedToDigits(int digits, Rounding rounding) const;   // significant digits
    Amount roundedToWhole(Rounding rounding) const;
    Amount abs() const { return coef_ < 0 ? -*this : *this; }
    int sign() const { return coef_ < 0 ? -1 : coef_ > 0 ? 1 : 0; }
    bool isZero() const { return coef_ == 0; }

    Amount operator-() const { return Amount(-coef_, exp_); }
    friend Amount operator+(const Amount &a, const Amount &b);
    friend Amount operator-(const Amount &a, const Amount &b) { return a + -b; }
    friend Amount operator*(const Amount &a, const Amount &b);
    // Exact when the quotient ends within 36 digits, else rounded half to even.
    // Throws std::domain_error for a zero divisor.
    friend Amount operator/(const Amount &a, const Amount &b);
    Amount &operator+=(const Amount &b) { return *this = *this + b; }
    Amount &operator-=(const Amount &b) { return *this = *this - b; }

    friend std::strong_ordering operator<=>(const Amount &a, const Amount &b) { return (a - b).sign() <=> 0; }
    friend bool operator==(const Amount &a, const Amount &b) { return (a - b).sign() == 0; }

private:
    using Coef = __int128;
    Coef coef_ = 0;   // |coef_| < 10^36
    int exp_ = 0;

    constexpr Amount(Coef coef, int exp) : coef_(coef), exp_(exp) {}
    static Amount make(Coef coef, int exp);   // brings an oversized coefficient back to 36 digits

    friend class AmountSum;
};

// Sum of stored values, each read as the decimal its 15-digit form shows: the
// column sums of the totals, fast for amounts with at most two decimals.
class AmountSum {
public:
    // NaN (an empty value) adds nothing. Inline: the totals call it for every row.
    void add(double v)
    {
        long long k;
        if (hundredths(v, &k))
            hundredths_ += k;
        else
            addOther(v);
    }
    // Adds k hundredths, when each value added was whole hundredths.
    void addHundredths(__int128 k) { hundredths_ += k; }
    // Whether v reads back from k / 100 (whole crowns and hellers), and that k; false for NaN.
    static bool hundredths(double v, long long *k)
    {
        if (!(std::fabs(v * 100) < 1e15))
            return false;
        *k = nearestHundredths(v);
        return double(*k) / 100 == v;
    }
    // v in hundredths, rounded half away from zero; for |v| below 10^13.
    static long long nearestHundredths(double v)
    {
        const double r = v * 100;
        return (long long)(r < 0 ? r - 0.5 : r + 0.5);
    }
    Amount total() const;

private:
    void addOther(double v);

    __int128 hundredths_ = 0;
    Amount rest_;
};

} // namespace qor
