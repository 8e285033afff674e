#pragma once
// The current deal as the computation steps see it: the record of the deal
// dataset with the user's unsaved typing laid over it (see typedinputs.h), and
// the number handling every step shares.
//
// An input is read as the decimal text of its value: as typed when the user
// typed it, otherwise the stored value with the significant digits its field
// displays (12 or 15). It is computed as an exact decimal (Amount); results
// are written with 15 significant digits, halves to even. Nothing is rounded to crowns.

#include "calc/typedinputs.h"
#include "data/amount.h"
#include "data/dataset.h"

namespace qor {

class DealRecord {
public:
    DealRecord(ClientDataset &deals, TypedInputs *typed) : ds_(deals), typed_(typed) {}

    ClientDataset &dataset() { return ds_; }
    TypedInputs *typed() { return typed_; }

    // The field's current text: as typed, else the stored value's display text.
    QString text(const DealField &field) const;
    bool isEmpty(const DealField &field) const { return text(field).trimmed().isEmpty(); }
    // Throws ConversionError, naming the field's label, when the text is empty or not a number.
    Amount number(const DealField &field) const;
    // "True"/"False" as the check boxes store them; empty is false.
    bool flag(const DealField &field) const;

    // The frame of a step: editing state, defaults, writes, save.
    void edit() { ds_.edit(); }
    void zeroIfEmpty(std::initializer_list<DealField> fields);
    void write(const DealField &field, const Amount &v) { setText(field, v.toString(15, Rounding::HalfEven)); }
    void setText(const DealField &field, const QString &text);
    void setValue(const DealField &field, const QVariant &v);
    // Writes the typed texts that convert, then posts into the dataset.
    void save();

private:
    ClientDataset &ds_;
    TypedInputs *typed_;
};

} // namespace qor
