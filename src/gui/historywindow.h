#pragma once
// The change history list: a record's "Historie" from the edit forms, or the main
// window's "Historie změn" of the listed deals over a period with its export. Read
// only; what it lists and how comes from the core's HistoryModel.

#include "reports/changehistory.h"

#include <QDialog>
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;

namespace qor {

class HistoryWindow : public QDialog {
    Q_OBJECT
public:
    // withPeriod: the period fields and the export button of "Historie změn".
    HistoryWindow(const QString &caption, bool withPeriod, QWidget *parent = nullptr);

    report::HistoryModel &model() { return model_; }
    void setEntries(std::vector<report::HistoryEntry> entries);
    QTableView *view() const { return view_; }
    QComboBox *fieldFilter() const { return filter_; }
    QLineEdit *fromEdit() const { return from_; }
    QLineEdit *toEdit() const { return to_; }
    QPushButton *showButton() const { return show_; }
    QPushButton *exportButton() const { return export_; }

    // "Zobrazit" with the period typed: the caller reads the list again.
    std::function<void(const QDate &from, const QDate &to)> reload;
    // "Export do excelu".
    std::function<void()> exportWorkbook;
    // A period that cannot be read as two dates: the message.
    std::function<void(const QString &)> complain;

private:
    report::HistoryModel model_;
    QTableView *view_;
    QComboBox *filter_;
    QLineEdit *from_ = nullptr, *to_ = nullptr;
    QPushButton *show_ = nullptr, *export_ = nullptr;
    void fillFilter();
};

} // namespace qor
