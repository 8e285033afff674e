#include "calc/dealrecord.h"

#include "data/values.h"

namespace qor {

static QString name(const char *field) { return QString::fromLatin1(field); }

QString DealRecord::text(const char *field) const
{
    if (typed_) {
        if (const auto t = typed_->text(name(field)))
            return *t;
    }
    return ds_.text(name(field));
}

Amount DealRecord::number(const char *field) const
{
    const QString t = text(field);
    if (const auto v = Amount::parse(t))
        return *v;
    throw ConversionError::notAValue(t, ds_.fieldDef(ds_.field(name(field))).labelStr());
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
