#pragma once
// The change history as the user reads it: the changes of one record (the
// "Historie" list of the deal and planner forms) or of the listed deals over a
// period (the main window's "Historie změn", qorreport --history), newest first,
// each field named by the form's label; a filter by field; the workbook and the
// PDF of such a list. The windows only show this model.

#include "data/connection.h"
#include "data/history.h"
#include "reports/prepared.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QDateTime>
#include <memory>
#include <unordered_map>
#include <vector>

namespace qor {
class ClientDataset;
}

namespace qor::report {

struct HistoryEntry {
    QDateTime when;        // the server's time of the change
    QString login, name;   // who made it
    QString table;
    qint64 key = 0;
    history::Kind kind = history::Kind::Update;
    QString field;         // the column; empty for an insert or a delete
    QString before, after;
    QString record;        // the deal's ADP invoice number (lists of many deals)
};

// The form's label of a field of a deal table or of the planner's records, without the
// colon; fields shown twice on the form are told apart by their area. Unknown: the name.
QString historyFieldLabel(const QString &table, const QString &field);
// Whether the field holds an amount (shown right-aligned).
bool historyFieldIsAmount(const QString &table, const QString &field);

// The changes of one record, newest first. False with the server's text.
bool readRecordHistory(Connection &conn, const QString &table, qint64 key, std::vector<HistoryEntry> *out, QString *error);
// The changes made from `from` to `to` (whole days) to the rows of the table whose keys are
// given, newest first; each named by the record text of its key.
bool readPeriodHistory(Connection &conn, const QString &table, const std::unordered_map<qint64, QString> &records,
                       const QDate &from, const QDate &to, std::vector<HistoryEntry> *out, QString *error);
// The keys of the listed rows of a deal dataset with their ADP invoice numbers.
std::unordered_map<qint64, QString> listedDeals(const ClientDataset &deals);
// "Historie" of a form: the changes of the dataset's current record (none for one not
// yet on the server). False with the server's text.
bool readCurrentRecordHistory(const ClientDataset &ds, Connection &conn, std::vector<HistoryEntry> *out, QString *error);
// "Historie změn": the changes of the listed deals over the period.
bool readListedDealsHistory(const ClientDataset &deals, Connection &conn, const QDate &from, const QDate &to,
                            std::vector<HistoryEntry> *out, QString *error);
// The message when the history cannot be read.
QString historyReadError(const QString &serverText);

class HistoryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { Record, When, Who, Field, Before, After, ColumnCount };
    // withRecord: a column naming the deal (lists of many deals).
    explicit HistoryModel(bool withRecord, QObject *parent = nullptr);

    void setEntries(std::vector<HistoryEntry> entries);
    const std::vector<HistoryEntry> &entries() const { return entries_; }
    // The labels of the fields that changed, in the order of the alphabet, for the filter.
    QStringList fieldChoices() const;
    // Only the changes of the field with this label; empty: all.
    void setFieldFilter(const QString &label);
    QString fieldFilter() const { return filter_; }

    // What a row shows in each column (the list, the workbook and the PDF alike).
    QString text(int row, int column) const;
    bool rightAligned(int row, int column) const;
    int visibleColumn(int section) const { return withRecord_ ? section : section + 1; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The shown rows as a workbook (the shared writer's format); false with a Czech message.
    bool writeWorkbook(const QString &file, QString *error) const;
    // The shown rows as A4 landscape pages under the title.
    std::unique_ptr<PreparedReport> pages(const QString &title) const;

private:
    bool withRecord_;
    std::vector<HistoryEntry> entries_;
    std::vector<QString> labels_;   // per entry
    std::vector<int> shown_;        // entries passing the filter, in order
    QString filter_;
    const HistoryEntry &entry(int row) const { return entries_[size_t(shown_[size_t(row)])]; }
};

} // namespace qor::report
