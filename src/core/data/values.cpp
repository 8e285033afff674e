/*
 * Converts field values to and from the text the program shows and reads. Numbers go through
 * Amount, dates are day.month.year with an optional time, and booleans are True/False. Parsers
 * return an empty optional for text they cannot read; formatters return an empty string for a
 * value they cannot show. Dates and times are built with Qt::UTC, so their date() and time() are
 * the wall clock exactly as typed, with no zone shift. parseDateTime tries a quick character scan
 * first and only then falls back to two regular expressions.
 */
#include "data/values.h"

#include "data/amount.h"

#include <QRegularExpression>
#include <cmath>

namespace qor::values {

QString formatFloat(double v, int digits)
{
    // When Amount cannot represent the value, the result is an empty string rather than a number.
    const std::optional<Amount> a = Amount::fromDouble(v, digits);
    if (!a)
        return {};
    QString s = a->toString(digits);
    // Near the largest double the rounded digits would overflow when read back:
    // show all the digits there instead.
    if (std::fabs(v) > 1.7e308 && !Amount::parse(s))
        s = a->toString(17);
    return s;
}

std::optional<double> parseFloat(const QString &text)
{
    const std::optional<Amount> a = Amount::parse(text);
    if (!a)
        return std::nullopt;
    return a->toDouble();
}

std::optional<qint64> parseInt(const QString &text)
{
    bool ok = false;
    // Surrounding spaces are allowed. Empty text, text that is not a whole number, or a number
    // beyond the qint64 range gives nullopt.
    const qint64 v = text.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return v;
}

QString formatDate(const QDate &d)
{
    // Four-digit years, so that early years read back as they are shown.
    return d.isValid() ? QStringLiteral("%1.%2.%3").arg(d.day()).arg(d.month()).arg(d.year(), 4, 10, QLatin1Char('0'))
                       : QString();
}

QString formatDateTime(const QDateTime &dt)
{
    if (!dt.isValid())
        return {};
    const QTime t = dt.time();
    // An exact midnight shows as the bare date. A timed value is shown as, for example, 5.3.2024
    // 14:07:09: the hour is unpadded, while minutes and seconds are padded to two digits.
    if (t.msecsSinceStartOfDay() == 0)
        return formatDate(dt.date());
    return formatDate(dt.date())
           + QStringLiteral(" %1:%2:%3").arg(t.hour()).arg(t.minute(), 2, 10, QLatin1Char('0')).arg(t.second(), 2, 10, QLatin1Char('0'));
}

namespace {
// "d.m.yyyy" exactly as shown (one or two digits for the day and month, four for
// the year, nothing around): the commonest form, read without the expressions.
bool shownDate(const QString &text, int *y, int *m, int *d)
{
    // Index 0 is the day, 1 the month and 2 the year. For "1.12.2024" the scan ends with parts {1,
    // 12, 2024}, digits {1, 2, 4} and part 2, so it is accepted. A third dot fails the part < 2
    // test and falls through to the refusal.
    int parts[3] = {0, 0, 0}, digits[3] = {0, 0, 0}, part = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('.') && part < 2) {
            ++part;
        } else if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            // Capping each part at four digits keeps its value below 10000, so the int never
            // overflows.
            if (++digits[part] > 4)
                return false;   // no such part; and the number stays small
            parts[part] = parts[part] * 10 + (c.unicode() - '0');
        } else {
            return false;
        }
    }
    // "2024.1.1" is refused here because its first part has four digits; the expressions below
    // then see it.
    if (part != 2 || digits[0] < 1 || digits[0] > 2 || digits[1] < 1 || digits[1] > 2 || digits[2] != 4)
        return false;
    *d = parts[0], *m = parts[1], *y = parts[2];
    return true;
}
} // namespace

std::optional<QDateTime> parseDateTime(const QString &text, bool *hasTime)
{
    if (int y, m, d; shownDate(text, &y, &m, &d)) {
        const QDate date(y, m, d);
        // An impossible date such as 31.2.2024 is refused at once; the expressions would read the
        // same numbers anyway.
        if (!date.isValid())
            return std::nullopt;
        if (hasTime)
            *hasTime = false;
        return QDateTime(date, QTime(0, 0), Qt::UTC);
    }
    // Static, so each expression is compiled once. The Czech form allows spaces after the dots and
    // around the whole text.
    static const QRegularExpression czech(
        QStringLiteral("^\\s*(\\d{1,2})\\.\\s*(\\d{1,2})\\.\\s*(\\d{4})(?:\\s+(\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?\\s*$"));
    static const QRegularExpression iso(
        QStringLiteral("^\\s*(\\d{4})-(\\d{2})-(\\d{2})(?:[ T](\\d{2}):(\\d{2})(?::(\\d{2}))?)?\\s*$"));
    int y, m, d;
    QRegularExpressionMatch mt = czech.match(text);
    if (mt.hasMatch()) {
        d = mt.captured(1).toInt();
        m = mt.captured(2).toInt();
        y = mt.captured(3).toInt();
    } else {
        mt = iso.match(text);
        if (!mt.hasMatch())
            return std::nullopt;
        y = mt.captured(1).toInt();
        m = mt.captured(2).toInt();
        d = mt.captured(3).toInt();
    }
    const QDate date(y, m, d);
    if (!date.isValid())
        return std::nullopt;
    QTime time(0, 0);
    const bool timed = mt.hasCaptured(4);
    if (timed) {
        // A missing seconds group captures an empty string, which reads as 0. An hour such as 25
        // makes the time invalid and the text is refused.
        time = QTime(mt.captured(4).toInt(), mt.captured(5).toInt(), mt.captured(6).toInt());
        if (!time.isValid())
            return std::nullopt;
    }
    if (hasTime)
        *hasTime = timed;
    return QDateTime(date, time, Qt::UTC);
}

QString formatBool(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }

std::optional<bool> parseBool(const QString &text)
{
    const QString t = text.trimmed();
    // The words match in any case, but only the exact digits 1 and 0 are accepted; "yes" or "2"
    // give nullopt.
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1"))
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0"))
        return false;
    return std::nullopt;
}

} // namespace qor::values
