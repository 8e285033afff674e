/*
 * Reads the deal's fields through the typed entries first and converts them to exact decimals. It
 * writes results into the dataset and drops any typed entry they replace.
 */
#include "calc/dealrecord.h"

#include "data/values.h"

namespace qor {

QString DealRecord::text(const DealField &field) const
{
    // A typed entry wins even when empty, so a field the user cleared reads as empty though the
    // record still holds a value.
    if (typed_) {
        if (const auto t = typed_->text(field.str()))
            return *t;
    }
    return ds_.text(field);
}

Amount DealRecord::number(const DealField &field) const
{
    const QString t = text(field);
    if (const auto v = Amount::parse(t))
        return *v;
    throw ConversionError::notAValue(t, ds_.fieldDef(ds_.field(field)).labelStr());
}

bool DealRecord::flag(const DealField &field) const
{
    return values::parseBool(text(field)).value_or(false);
}

void DealRecord::zeroIfEmpty(std::initializer_list<DealField> fields)
{
    for (const DealField &f : fields) {
        if (isEmpty(f))
            write(f, 0);
    }
}

void DealRecord::setText(const DealField &field, const QString &text)
{
    ds_.setText(field, text);
    if (typed_)
        typed_->remove(field.str());
}

void DealRecord::setValue(const DealField &field, const QVariant &v)
{
    ds_.setValue(field, v);
    if (typed_)
        typed_->remove(field.str());
}

void DealRecord::save()
{
    if (typed_) {
        // fields() returns a copy of the keys, so removing entries inside the loop does not
        // disturb it.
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
