#pragma once
// The month-end commands of the "Tisk a Export" groups: the dialog of the
// commission statement and the gross profit overview's window. Both only
// bind the core's CommissionStatement and ProfitOverview.

#include "gui/windowplatform.h"
#include "platform/preview.h"
#include "reports/monthend.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QRadioButton;
class QTableWidget;

namespace qor {

class Session;

// "Výpis provizí": the period (deal dates, both days included) and the seller.
class CommissionDialog : public QDialog {
    Q_OBJECT
public:
    // sellers: what the seller list offers (a salesman: his name only, fixed).
    CommissionDialog(const QDate &today, const QStringList &sellers, QWidget *parent = nullptr);
    QDate from() const;
    QDate to() const;
    QString seller() const;
    QDateEdit *fromEdit() const { return from_; }
    QDateEdit *toEdit() const { return to_; }
    QComboBox *sellerList() const { return seller_; }

private:
    QDateEdit *from_, *to_;
    QComboBox *seller_;
};

// "Přehled hrubého zisku": the pivot of the listed deals, its chart, last year beside it.
class ProfitWindow : public QDialog {
    Q_OBJECT
public:
    ProfitWindow(Session &session, Platform platform, Preview &preview, QWidget *parent = nullptr);
    ~ProfitWindow() override;
    report::ProfitOverview &overview() { return *overview_; }
    QTableWidget *table() const { return table_; }
    // The chart as last drawn.
    QImage chartImage() const { return chart_; }

    void comparisonToggled(bool on);
    void exportClicked();
    void printClicked();

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    Session &session_;
    Platform platform_;
    Preview &preview_;
    std::unique_ptr<report::ProfitOverview> overview_;
    QComboBox *rows_, *figure_;
    QRadioButton *expected_, *actual_;
    QCheckBox *compare_;
    QTableWidget *table_;
    QLabel *chartLabel_;
    QImage chart_;
    void rebuild();
    void fillTable();
    void drawChart();
};

} // namespace qor
