#pragma once
// The office page (" E - Office "): the office list with its holder and
// recipient choices and sort choices, and the pick lists of recipients and holders.

#include "app/session.h"
#include "deals/dealfilter.h"

#include <QWidget>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QRadioButton;
class QTabWidget;
class QTableView;

namespace qor {

class DatasetModel;
class LookupPage;

class OfficePage : public QWidget {
    Q_OBJECT
public:
    OfficePage(Session &session, Messages &messages, QWidget *parent = nullptr);
    ~OfficePage() override;

    QTableView *grid() const { return grZak_; }
    const std::vector<QRadioButton *> &sortChoices() const { return officeSort_; }
    // "Upozorňování v modulu E - Office aktivováno".
    QCheckBox *reminderBox() const { return boxUpEoff1_; }
    // The holder and recipient lists' entries, each list's all-entry first.
    void fillLists(const QStringList &recipients, const QStringList &holders);

private:
    Session &session_;
    std::unique_ptr<OfficeFilter> officeFilter_;
    QTabWidget *officePages_ = nullptr;
    QTableView *grZak_ = nullptr;
    DatasetModel *officeModel_ = nullptr;
    QComboBox *editPrij_ = nullptr, *editDrz_ = nullptr;
    std::vector<QRadioButton *> officeSort_;
    QCheckBox *boxUpEoff1_ = nullptr;
    LookupPage *people_ = nullptr;

    QWidget *buildList();
    void connectLists();
};

} // namespace qor
