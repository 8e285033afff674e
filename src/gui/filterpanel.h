#pragma once
// The filter panels of the deal list page: the administrator's (GroupBox6)
// and the salesman's (GroupBox4). Each control writes its choice into the
// filter state and runs the filter's handler; sync() shows the state.

#include "deals/dealfilter.h"

#include <QWidget>
#include <initializer_list>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QRadioButton;
class QBoxLayout;
class QToolButton;
class QVBoxLayout;

namespace qor {

class DealFilterPanel : public QWidget {
    Q_OBJECT
public:
    DealFilterPanel(DealFilter &filter, QWidget *parent = nullptr);

    // A pick list of the filter panels: long names do not widen the window.
    static QComboBox *filterList(const QString &name, int rows, QWidget *parent);

    // Shows the filter state: choices of the lists, options, captions.
    void sync();
    // The lists' entries, each list's all-entry first.
    void fillLists(const QStringList &sellers, const QStringList &models, const QStringList &customers,
                   const QStringList &companies);
    // The panels the rights give. One stands beside the totals; both (a user with
    // neither role) stand one above the other, as side by side they do not fit.
    void showPanels(bool admin, bool salesman);
    QGroupBox *adminPanel() const { return adminPanel_; }
    QGroupBox *salesmanPanel() const { return salesmanPanel_; }
    QComboBox *sellerList() const { return editUser_; }
    QToolButton *addSellerButton() const { return btnGrafPrd_; }
    QToolButton *addModelButton() const { return btnGrafMr_; }

signals:
    // "Zobrazit nastavení grafů": Ano (true) or Ne.
    void graphChosen(bool on);
    // The "..." buttons beside the seller and the model list.
    void addSellerRow();
    void addModelRow();

private:
    DealFilter &filter_;
    QGroupBox *adminPanel_ = nullptr, *salesmanPanel_ = nullptr;
    QComboBox *editUser_ = nullptr, *editModel_ = nullptr, *editModel1_ = nullptr, *editOdber_ = nullptr,
              *editOdber1_ = nullptr, *editLs_ = nullptr, *editLs1_ = nullptr;
    QCheckBox *boxDat_ = nullptr, *boxOj_ = nullptr, *boxZam_ = nullptr, *boxDat1_ = nullptr;
    QRadioButton *grafYes_ = nullptr, *grafNo_ = nullptr;
    QToolButton *btnGrafPrd_ = nullptr, *btnGrafMr_ = nullptr;
    QBoxLayout *row_ = nullptr;
    bool syncing_ = false;
    void buildAdminPanel();
    void buildSalesmanPanel();
    void connectControls();
    struct ListSpec;
    void addLists(QGroupBox *panel, QVBoxLayout *column, std::initializer_list<ListSpec> lists);
};

} // namespace qor
