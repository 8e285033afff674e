#pragma once
// The change history: who changed which field of a deal or a planner record, from
// what to what, and when. One row per changed field, one for an insert and one for
// a delete; written by the write-back in the transaction of the change it records,
// so a change that does not reach the server leaves no row and one that does leaves
// its rows once. Nobody changes or deletes a row of it.

#include "data/dataset.h"

#include <QDateTime>
#include <vector>

namespace qor::history {

// The table and its columns. TABULKA, KLIC and POLE name the record and the field,
// so that the rights on the server can join a row to the deal it belongs to.
inline const QString kTable = QStringLiteral("historie");

// What a row records.
enum class Kind : char { Insert = 'I', Update = 'U', Delete = 'D' };

// The table, its indexes and what refuses a change or a deletion of its rows.
QStringList createSql(Dialect d);
// The statements that drop it again (for a database made anew).
QStringList dropSql(Dialect d);
bool exists(const QSqlDatabase &db);

// A value as the history keeps it: amounts with 15 significant digits and a decimal
// comma, dates as d.m.yyyy h:mm:ss, ticks as "Ano" / "Ne", empty as empty.
QString valueText(const ColumnDef &c, const QVariant &v);
// A time as the server returns it (SQLite: its text), in local time.
QDateTime timeOf(const QVariant &v);
// d.m.yyyy h:mm:ss
QString timeText(const QDateTime &t);

// Writes the rows of each change of one dataset, installed on its write-back.
class Writer {
public:
    struct Author {
        QString login, name;
    };
    // The fields whose values name a new or deleted record (a deal's invoice numbers), with their labels.
    struct Identity {
        FieldId field;
        QString label;
    };
    // skipped: fields whose changes are not recorded (the stamp every save writes: who
    // and when, which the history holds itself, and the support flag derived from the
    // support amounts it records). author: who is logged in when a change is written.
    Writer(ClientDataset &ds, std::vector<Identity> identity, std::vector<FieldId> skipped,
           std::function<Author()> author);
    Writer(const Writer &) = delete;
    Writer &operator=(const Writer &) = delete;

    // The rows the change makes: (field, old text, new text); an insert or a delete one
    // row with no field and the record's identity.
    struct Row {
        Kind kind;
        QString field, before, after;
    };
    std::vector<Row> rows(const CommitCheck &change) const;
    // The identity text: "Č. faktury ADP: 123, ..." of the fields that hold a value.
    QString identityText(const std::vector<QVariant> &values) const;

private:
    ClientDataset &ds_;
    std::vector<std::pair<int, QString>> identity_;   // field, label
    std::vector<bool> skipped_;
    std::function<Author()> author_;
    HookConnection hook_;
    bool write(const CommitCheck &change, QSqlError *error);
};

} // namespace qor::history
