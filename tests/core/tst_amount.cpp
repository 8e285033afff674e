// Amounts: reading typed and shown texts, the text forms written into records
// and shown in grids, exact decimal arithmetic, rounding, and column sums.

#include "data/amount.h"

#include <QTest>

using namespace qor;

// Registering Amount as a metatype lets the arithmetic table hold computed Amounts as a column and
// lets QFETCH pull them back out.
Q_DECLARE_METATYPE(qor::Amount)

namespace {

// Turns a literal from the tables into an Amount. If the text is refused, the whole run stops, so
// a mistyped operand cannot quietly turn into a wrong expected result.
Amount a(const char *text)
{
    // Amount::parse returns an optional that is empty when it refuses the text, as the refusal
    // rows of parse_data show.
    const auto v = Amount::parse(QString::fromUtf8(text));
    if (!v)
        qFatal("not an amount: %s", text);
    return *v;
}

// The grid's form of a double before amounts had their own type.
QString qtGeneral(double v, int digits)
{
    // A negative zero is mapped to plain zero so it never shows as "-0". The 'g' format picks
    // fixed or exponent form by the digit count; for example, 1e15 with 15 digits comes out as
    // "1e+15".
    QString s = QString::number(v == 0 ? 0.0 : v, 'g', digits);
    // The grid shows a decimal comma and an upper-case E, so "1e+15" becomes "1E+15" and "0.1"
    // becomes "0,1".
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    s.replace(QLatin1Char('e'), QLatin1Char('E'));
    return s;
}

} // namespace

// QtTest runs each slot once per row of the table built by the matching _data slot. Rows are named
// so that a failure points to the case.
class TestAmount : public QObject {
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("value");   // 15-digit form; empty: refused
        QTest::newRow("decimal comma") << "1234,56" << "1234,56";
        QTest::newRow("decimal point") << "1234.56" << "1234,56";
        QTest::newRow("Czech groups") << "1 234 567,89" << "1234567,89";
        QTest::newRow("no-break space groups") << QString::fromUtf8("1\u00A0234,5") << "1234,5";
        QTest::newRow("narrow no-break space groups") << QString::fromUtf8("-12\u202F345") << "-12345";
        QTest::newRow("blanks around") << "  -7,5 " << "-7,5";
        QTest::newRow("plus sign") << "+3" << "3";
        QTest::newRow("minus zero") << "-0,00" << "0";
        QTest::newRow("no integer digits") << ",5" << "0,5";
        QTest::newRow("no fraction digits") << "12," << "12";
        QTest::newRow("exponent") << "1,5E3" << "1500";
        // Small values switch to exponent form with at least two exponent digits, the same shape
        // qtGeneral gives.
        QTest::newRow("negative exponent") << "2,5e-7" << "2,5E-07";
        QTest::newRow("as written by the grid") << "1,23456789012346E+15" << "1,23456789012346E+15";
        QTest::newRow("leading zeros") << "000,0100" << "0,01";
        // Only 15 significant digits are shown, so the lone 1 far beyond them disappears and the
        // value reads as 0,1.
        QTest::newRow("more digits than kept") << "0,1000000000000000000000000000000000000000000001" << "0,1";
        QTest::newRow("40 digits") << "1234567890123456789012345678901234567890" << "1,23456789012346E+39";
        // A blank is accepted only between groups. The first group has one to three digits, and
        // each later group has exactly three. These rows break that rule, put a group in the
        // fraction, use two blanks, or use a point as the group mark.
        QTest::newRow("group of two") << "1 23" << "";
        QTest::newRow("first group of four") << "1234 567" << "";
        QTest::newRow("short last group") << "12 345 67" << "";
        QTest::newRow("group in the fraction") << "1,234 5" << "";
        QTest::newRow("two blanks") << "1  234" << "";
        QTest::newRow("two separators") << "1,2,3" << "";
        QTest::newRow("point groups") << "1.234,5" << "";
        QTest::newRow("letters") << "abc" << "";
        QTest::newRow("trailing letters") << "12abc" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("blanks only") << "   " << "";
        QTest::newRow("sign only") << "-" << "";
        QTest::newRow("two signs") << "--1" << "";
        QTest::newRow("comma only") << "," << "";
        QTest::newRow("exponent without digits") << "1E" << "";
        QTest::newRow("exponent sign only") << "1E+" << "";
        // Exponents beyond what a double can hold are refused rather than read as infinity or
        // zero.
        QTest::newRow("beyond a double") << "1E400" << "";
        QTest::newRow("too small to keep") << "1E-400" << "";
        QTest::newRow("huge exponent") << "1E99999999999999999999" << "";
        QTest::newRow("infinity") << "inf" << "";
        QTest::newRow("not a number") << "nan" << "";
        QTest::newRow("hexadecimal") << "0x10" << "";
    }

    void parse()
    {
        QFETCH(QString, text);
        QFETCH(QString, value);
        const std::optional<Amount> v = Amount::parse(text);
        // Each row expects either a refusal (empty expected text) or a value. Only a value is then
        // compared in its 15-digit form.
        QCOMPARE(v.has_value(), !value.isEmpty());
        if (v)
            QCOMPARE(v->toString(15), value);
    }

    // The double nearest to the decimal, as the text reader of the platform gives it.
    void toDouble_data()
    {
        QTest::addColumn<QString>("text");
        // These cases cover values with no exact binary form, integers past 2^53, the largest
        // finite double, the smallest normal and subnormal doubles, and classic hard-to-round
        // decimals.
        for (const char *t : {"0.1", "455900.1", "-300000.3", "0.07", "123456789012345", "1234567890123456789",
                              "9007199254740993", "1.7976931348623157e308", "2.2250738585072014e-308", "4.9e-324",
                              "1e23", "8.589973e9", "0.000123456789012345", "12345678901234567890123456789012345678"})
            QTest::newRow(t) << QString::fromLatin1(t);
    }

    void toDouble()
    {
        QFETCH(QString, text);
        bool ok = false;
        // The platform's own reader gives the reference double for the same text.
        const double want = text.toDouble(&ok);
        QVERIFY(ok);
        // The text has only ASCII characters, so toLatin1 hands the same bytes to the helper.
        QCOMPARE(a(text.toLatin1()).toDouble(), want);
    }

    // Stored doubles read as the grid shows them, with 15 or 12 digits; the fast
    // way for amounts with few decimals and the general way must agree with it.
    void fromDouble_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<int>("digits");
        // The values include binary noise such as 0.1 + 0.2, ties near the 15th digit, the
        // smallest subnormal, and values at the edge of 15 digits.
        const double values[] = {0.1, 0.2, 0.1 + 0.2, 455900.1, 455900.1 - 455900.0, -1820.4, 1000.123456789,
                                 1234567890123.125, 1234567890123.375, -2.5, 0.125, 1e15, 999999999999999.0,
                                 123456789012345.5, 1e-5, 0.0001, 1e100, -3.14159265358979, 5e-324, 9.995,
                                 99999999999.95, 0.30000000000000004, 12345.678901234567};
        for (double v : values)
            for (int digits : {15, 12})
                QTest::addRow("%.17g/%d", v, digits) << v << digits;
    }

    void fromDouble()
    {
        QFETCH(double, value);
        QFETCH(int, digits);
        const std::optional<Amount> v = Amount::fromDouble(value, digits);
        QVERIFY(v);
        // Whatever path fromDouble takes inside, its text must equal the old grid form of the same
        // double.
        QCOMPARE(v->toString(digits), qtGeneral(value, digits));
    }

    // Results where binary arithmetic leaves noise; the exact decimal is wanted.
    void arithmetic_data()
    {
        QTest::addColumn<Amount>("result");
        QTest::addColumn<QString>("text");
        // In doubles the difference keeps a tail of noise, but the exact decimal must come out as
        // 0,1.
        QTest::newRow("difference of two prices") << (a("455 900,10") - a("455 900,00")) << "0,1";
        QTest::newRow("sum that should be zero") << (a("300 000,10") + a("0,20") - a("300 000,30")) << "0";
        QTest::newRow("tenths") << (a("0,1") + a("0,2")) << "0,3";
        QTest::newRow("margin of a deal")
            << ((a("455900") + a("12450,75")) - (a("412350,5") + a("8200"))) << "47800,25";
        // The percentage is divided by a plain integer and then multiplied by the base.
        QTest::newRow("percentage of a base") << (a("10") / 100 * a("45000")) << "4500";
        QTest::newRow("percentage with hellers") << (a("7") / 100 * a("1234,56")) << "86,4192";
        // A quotient that does not end is shown to 15 significant digits: one third rounds down,
        // and two thirds rounds up at the last digit.
        QTest::newRow("third") << (a("1") / a("3")) << "0,333333333333333";
        QTest::newRow("two thirds rounded at 15 digits") << (a("2") / a("3")) << "0,666666666666667";
        // The 1E-20 part lies 40 digits below the 1E20 part, so it does not show at 15 digits.
        QTest::newRow("far apart exponents") << (a("1E20") + a("1E-20")) << "1E+20";
        // The exact product 1234567890123,4567890… rounds to 15 significant digits, giving
        // 1234567890123,46.
        QTest::newRow("product of long operands")
            << (a("1234567890,12345678901234567890") * a("1000")) << "1234567890123,46";
        QTest::newRow("negative product") << (a("-0,5") * a("3")) << "-1,5";
    }

    void arithmetic()
    {
        QFETCH(Amount, result);
        QFETCH(QString, text);
        QCOMPARE(result.toString(15), text);
    }

    void compare_data()
    {
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<int>("order");
        QTest::newRow("equal in other forms") << "8000" << "8 000,000" << 0;
        QTest::newRow("sum equal to its parts") << "0,3" << "0.3" << 0;
        QTest::newRow("smaller") << "-0,01" << "0" << -1;
        QTest::newRow("larger by the last digit") << "123456789012345,1" << "123456789012345" << 1;
        QTest::newRow("tiny against zero") << "1E-300" << "0" << 1;
    }

    void compare()
    {
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(int, order);
        const Amount l = a(left.toUtf8()), r = a(right.toUtf8());
        // The three-way result is turned into -1, 0 or 1 by testing its sign, and equality must
        // agree with it.
        QCOMPARE((l <=> r) < 0 ? -1 : (l <=> r) > 0 ? 1 : 0, order);
        QCOMPARE(l == r, order == 0);
    }

    void rounding_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("wholeEven");
        QTest::addColumn<QString>("wholeAway");
        QTest::addColumn<QString>("twoDigitsEven");
        QTest::addColumn<QString>("twoDigitsAway");
        // The two-digit columns round to two significant digits, not two decimals. So 0,125
        // becomes 0,12 or 0,13, and 1234 becomes 1,2E+03.
        QTest::newRow("2,5") << "2,5" << "2" << "3" << "2,5" << "2,5";
        QTest::newRow("3,5") << "3,5" << "4" << "4" << "3,5" << "3,5";
        QTest::newRow("-2,5") << "-2,5" << "-2" << "-3" << "-2,5" << "-2,5";
        QTest::newRow("0,5") << "0,5" << "0" << "1" << "0,5" << "0,5";
        // The value is not an exact half, so both rounding modes round to the nearest, giving 1 as
        // a whole and 1,5 at two digits.
        QTest::newRow("just below a half") << "1,4999999999999999999" << "1" << "1" << "1,5" << "1,5";
        QTest::newRow("just above a half") << "2,5000000000000000001" << "3" << "3" << "2,5" << "2,5";
        QTest::newRow("tie at two digits") << "0,125" << "0" << "0" << "0,12" << "0,13";
        QTest::newRow("negative tie at two digits") << "-12,5" << "-12" << "-13" << "-12" << "-13";
        // Rounding 99,5 carries into a new digit. As a whole it is 100, and at two significant
        // digits it becomes 1E+02.
        QTest::newRow("carry to a new digit") << "99,5" << "100" << "100" << "1E+02" << "1E+02";
        QTest::newRow("whole already") << "1234" << "1234" << "1234" << "1,2E+03" << "1,2E+03";
        QTest::newRow("tiny") << "1E-30" << "0" << "0" << "1E-30" << "1E-30";
    }

    void rounding()
    {
        QFETCH(QString, value);
        QFETCH(QString, wholeEven);
        QFETCH(QString, wholeAway);
        QFETCH(QString, twoDigitsEven);
        QFETCH(QString, twoDigitsAway);
        const Amount v = a(value.toUtf8());
        // toString with no arguments shows the rounded whole value with no decimals.
        QCOMPARE(v.roundedToWhole(Rounding::HalfEven).toString(), wholeEven);
        QCOMPARE(v.roundedToWhole(Rounding::HalfAwayFromZero).toString(), wholeAway);
        QCOMPARE(v.toString(2, Rounding::HalfEven), twoDigitsEven);
        QCOMPARE(v.toString(2, Rounding::HalfAwayFromZero), twoDigitsAway);
    }

    void format_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("text");
        QTest::newRow("15 digits fixed") << "123456789012345" << 15 << "123456789012345";
        // Sixteen integer digits do not fit in 15, so exponent form is used, just as the 'g' rule
        // does.
        QTest::newRow("16 digits") << "1234567890123456" << 15 << "1,23456789012346E+15";
        QTest::newRow("power of ten at the limit") << "1000000000000000" << 15 << "1E+15";
        QTest::newRow("whole with zeros") << "120000" << 15 << "120000";
        QTest::newRow("small fixed") << "0,0001" << 15 << "0,0001";
        // Fixed form is kept down to 0,0001. Below that the exponent form takes over.
        QTest::newRow("small exponent") << "0,00001234" << 15 << "1,234E-05";
        // Twelve significant digits cut 1000,123456789 to 1000,12345679, because the last dropped
        // digit rounds the 8 up to a 9.
        QTest::newRow("12 digits") << "1000,123456789" << 12 << "1000,12345679";
        QTest::newRow("negative") << "-1820,40" << 15 << "-1820,4";
        QTest::newRow("large exponent") << "1E+100" << 15 << "1E+100";
    }

    void format()
    {
        QFETCH(QString, value);
        QFETCH(int, digits);
        QFETCH(QString, text);
        QCOMPARE(a(value.toUtf8()).toString(digits), text);
    }

    // Column sums: the stored doubles added as the decimals they show.
    void columnSum_data()
    {
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<QString>("total");
        QTest::newRow("tenths to zero") << QList<double>{0.1, 0.2, -0.3} << "0";
        // NaN entries are skipped as empty cells and add nothing to the sum.
        QTest::newRow("empty values") << QList<double>{qQNaN(), 5.5, qQNaN()} << "5,5";
        // The exact total 1000,133456790 is shown at 15 digits with trailing zeros dropped.
        QTest::newRow("more decimals") << QList<double>{1000.123456789, 0.000000001, 0.01} << "1000,13345679";
        QTest::newRow("large and small") << QList<double>{1e15, 0.25, -1e15} << "0,25";
        // Adding 0.1 to a double 100000 times drifts away from 10000. Summing the decimals the
        // doubles show must give exactly 10000.
        QList<double> many(100000, 0.1);
        QTest::newRow("a hundred thousand tenths") << many << "10000";
        QTest::newRow("none") << QList<double>{} << "0";
    }

    void columnSum()
    {
        QFETCH(QList<double>, values);
        QFETCH(QString, total);
        AmountSum sum;
        for (double v : values)
            sum.add(v);
        // A sum that received no values totals zero.
        QCOMPARE(sum.total().toString(15), total);
    }
};

// The test runs without a GUI application object. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestAmount)
#include "tst_amount.moc"
