#pragma once
// What the user has typed into the deal's editors and not yet saved.
//
// The record buffer holds typed values, so a text that is not a number cannot
// sit in it; the editors' texts wait here instead. The deal edit form sets an
// entry whenever the user edits an editor (field name -> its text) and, after
// every computation action, refills its editors from the record.
//
// The computations (DealRecord) then:
//  - read a field's entry as typed, in preference to the record's value;
//  - treat an empty entry as an empty field;
//  - drop the entry of every field they write (the written value replaces it);
//  - at each save, write every entry that converts into the record and drop it;
//    an entry that does not convert stays, the record keeps its old value, and
//    the step that reads it fails with the conversion error.

#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace qor {

class TypedInputs {
public:
    void set(const QString &field, const QString &text) { texts_.insert(field.toUpper(), text); }
    void remove(const QString &field) { texts_.remove(field.toUpper()); }
    void clear() { texts_.clear(); }
    bool isEmpty() const { return texts_.isEmpty(); }
    bool contains(const QString &field) const { return texts_.contains(field.toUpper()); }
    std::optional<QString> text(const QString &field) const
    {
        const auto it = texts_.constFind(field.toUpper());
        if (it == texts_.cend())
            return std::nullopt;
        return *it;
    }
    QStringList fields() const { return texts_.keys(); }

private:
    QMap<QString, QString> texts_;
};

} // namespace qor
