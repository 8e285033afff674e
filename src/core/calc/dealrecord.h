#pragma once
// The current deal as the computation steps see it: the record of the deal
// dataset with the user's unsaved typing laid over it (see typedinputs.h), and
// the number handling every step shares.
//
// An input is read as the decimal text of its value: as typed when the user
// typed it, otherwise the stored value with the significant digits its field
// displays (12 or 15). It is parsed into long double; results are written with
// 15 significant digits. Nothing is rounded to crowns.

#include "calc/typedinputs.h"
#include "data/dataset.h"

#include <optional>

namespace qor {

namespace calc {
// Decimal comma or point, optional exponent; nullopt for anything else.
std::optional<long double> parseAmount(const QString &text);
// General form with 15 significant digits, decimal comma.
QString formatAmount(long double v);
} // namespace calc

class DealRecord {
public:
    DealRecord(ClientDataset &deals, TypedInputs *typed) : ds_(deals), typed_(typed) {}

    ClientDataset &dataset() { return ds_; }
    TypedInputs *typed() { return typed_; }

    // The field's current text: as typed, else the stored value's display text.
    QString text(const char *field) const;
    bool isEmpty(const char *field) const { return text(field).trimmed().isEmpty(); }
    // Throws ConversionError when the text is empty or not a number.
    long double number(const char *field) const;
    // "True"/"False" as the check boxes store them; empty is false.
    bool flag(const char *field) const;

    // The frame of a step: editing state, defaults, writes, save.
    void edit() { ds_.edit(); }
    void zeroIfEmpty(std::initializer_list<const char *> fields);
    void write(const char *field, long double v) { setText(field, calc::formatAmount(v)); }
    void setText(const char *field, const QString &text);
    void setValue(const char *field, const QVariant &v);
    // Writes the typed texts that convert, then posts into the dataset.
    void save();

private:
    ClientDataset &ds_;
    TypedInputs *typed_;
};

} // namespace qor
