#include "calc/dealrecord.h"

#include "data/values.h"

#include <charconv>
#include <cmath>

namespace qor {

namespace calc {

std::optional<long double> parseAmount(const QString &text)
{
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    if (t.startsWith(QLatin1Char('+')))
        t.remove(0, 1);
    const QByteArray bytes = t.toLatin1();
    if (bytes.isEmpty())
        return std::nullopt;
    long double v = 0;
    const auto [end, ec] = std::from_chars(bytes.constData(), bytes.constData() + bytes.size(), v,
                                           std::chars_format::general);
    if (ec != std::errc() || end != bytes.constData() + bytes.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

QString formatAmount(long double v)
{
    if (v == 0)
        v = 0;   // no "-0"
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
    QString s = QString::fromLatin1(buf, int(r.ptr - buf));
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

} // namespace calc

static QString name(const char *field) { return QString::fromLatin1(field); }

QString DealRecord::text(const char *field) const
{
    if (typed_) {
        if (const auto t = typed_->text(name(field)))
            return *t;
    }
    return ds_.text(name(field));
}

long double DealRecord::number(const char *field) const
{
    const QString t = text(field);
    if (const auto v = calc::parseAmount(t))
        return *v;
    // Worded as the dataset words its own conversion errors.
    throw ConversionError(QStringLiteral("'%1' není platná hodnota pole %2.").arg(t, name(field)));
}

bool DealRecord::flag(const char *field) const
{
    return values::parseBool(text(field)).value_or(false);
}

void DealRecord::zeroIfEmpty(std::initializer_list<const char *> fields)
{
    for (const char *f : fields) {
        if (isEmpty(f))
            write(f, 0);
    }
}

void DealRecord::setText(const char *field, const QString &text)
{
    ds_.setText(name(field), text);
    if (typed_)
        typed_->remove(name(field));
}

void DealRecord::setValue(const char *field, const QVariant &v)
{
    ds_.setValue(name(field), v);
    if (typed_)
        typed_->remove(name(field));
}

void DealRecord::save()
{
    if (typed_) {
        for (const QString &f : typed_->fields()) {
            try {
                ds_.setText(f, *typed_->text(f));
                typed_->remove(f);
            } catch (const ConversionError &) {
                // Stays typed: the step that reads it reports it.
            }
        }
    }
    ds_.post();
}

} // namespace qor
