#pragma once
// The deal list page ("Základní výběr"): the grid of Table1 with its row colours,
// the filter panels and totals under it, the sort choices, and the commands on
// the list (new, open, delete, search, moving, column sets, the deal edit form).
// The main window's side bar and menu call these commands.

#include "app/session.h"
#include "deals/dealfilter.h"
#include "deals/lifecycle.h"
#include "totals/totals.h"
#include "windowplatform.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QDialog;
class QHBoxLayout;
class QRadioButton;
class QTableView;

namespace qor {

class DatasetModel;
class DateRangeDialog;
class DealEditForm;
class DealFilterPanel;
class GraphPanel;
class TotalsBox;

namespace report {
class GraphStats;
}

class DealListPage : public QWidget {
    Q_OBJECT
public:
    DealListPage(Session &session, Platform platform, QWidget *parent = nullptr);
    ~DealListPage() override;

    QTableView *grid() const { return gridusr_; }
    QWidget *sortStrip() const { return sortStrip_; }
    const std::vector<QRadioButton *> &sortChoices() const { return dealSort_; }

    // --- filters, totals and the deal lifecycle ---
    DealFilter &dealFilter() { return *filter_; }
    Totals &totals() { return *totals_; }
    DealLifecycle &lifecycle() { return *life_; }
    DealFilterPanel *filterPanel() const { return filterPanel_; }
    TotalsBox *totalsBox() const { return totalsBox_; }
    // The seller and model statistics of the graph panel.
    report::GraphStats &graphStats() { return *graphs_; }
    GraphPanel *graphPanel() const { return graphPanel_; }
    DateRangeDialog *dateDialog() const { return dateDialog_; }
    // Shows the date dialog and takes its range into the filter state (tests replace it).
    std::function<void()> showDateDialog;
    void PrepocitejSoucty();
    void recountTotals();   // Přepočítat součty
    // The filter state a fresh login starts with, and the totals for it.
    void initFiltersAfterLogin();
    // The user's rights: the own-deals filter, the seller list's choice, the filter panels shown.
    void applyRights(const RightsLayout &rights);
    // A blocked manager sees no deals and reaches none of the list's controls.
    void block();

    // --- commands ---
    // Shows the deal edit form modally on the current deal of Table1; isNew false:
    // caption "Editace záznamů"; isNew true: caption "Přidání nového záznamu", the
    // command has already inserted the deal and put the user's name into PRODEJCE.
    // Setting it enables "Nový záznam" and "Otevřít záznam".
    void setOpenDealForm(std::function<void(bool isNew)> show);
    bool openCommandsEnabled() const { return bool(openDealForm_); }
    // "Odstranit záznam" and its menu command together (a salesman on a locked deal).
    void setDeleteCommandEnabled(bool on);
    void newDeal();   // Nový záznam
    void openDeal();   // Otevřít záznam
    void deleteDeal();   // Odstranit záznam
    void showSearch();   // Hledání
    void firstDeal();
    void priorDeal();
    void nextDeal();
    void lastDeal();
    bool Hledej(const QString &text);
    bool Hledejznova(const QString &text);
    void Vyp_f_pr();
    void Vyp_f_sk();
    void Vyp_f_st();
    void Vyp_f_u();
    void Zap_f();
    QWidget *searchDialog() const;   // the shown search dialog, or null
    // Colours of a painted deal row: BackgroundRole and ForegroundRole, else empty.
    QVariant dealRowColours(int row, int role) const;

    // --- the deal edit form ---
    // Shows the deal edit form TForm_edit modally on the current deal of Table1.
    // isNew: caption "Přidání nového záznamu", a new deal inserted (unless the
    // caller did) with PRODEJCE set; otherwise "Editace záznamů".
    void showDealForm(bool isNew);
    // All of showDealForm but the modal loop; null when the deal cannot be inserted.
    DealEditForm *prepareDealForm(bool isNew);
    DealEditForm *dealForm();   // created on first use (after login)

signals:
    void openCommandsEnabledChanged(bool on);
    void deleteCommandEnabledChanged(bool on);
    // The status texts of the lifecycle (last change, count) changed.
    void statusChanged();
    // The deal edit form: its record commands are off while it edits, a status text, the program's end.
    void recordCommandsEnabled(bool on);
    void statusText(const QString &text);
    void endProgramRequested();
    // The statistics rows, the graph kind or the print command changed.
    void graphStatsChanged();

private:
    Session &session_;
    Platform platform_;
    bool blocked_ = false;
    QTableView *gridusr_ = nullptr;
    DatasetModel *dealModel_ = nullptr;
    QWidget *sortStrip_ = nullptr;
    QWidget *strip_ = nullptr;   // the filter panels and the totals
    static constexpr int kStripHeight = 197;
    std::vector<QRadioButton *> dealSort_;
    std::unique_ptr<DealFilter> filter_;
    std::unique_ptr<Totals> totals_;
    std::unique_ptr<DealLifecycle> life_;
    std::unique_ptr<report::GraphStats> graphs_;
    GraphPanel *graphPanel_ = nullptr;
    DateRangeDialog *dateDialog_ = nullptr;
    DealFilterPanel *filterPanel_ = nullptr;
    TotalsBox *totalsBox_ = nullptr;
    std::function<void(bool)> openDealForm_;
    QPointer<QDialog> searchDialog_;
    DealEditForm *dealForm_ = nullptr;

    void setupDealParts();
    void buildGrid();
    void setupDealGrid();
    void buildFilterStrip(QWidget *strip, QHBoxLayout *row);
    void buildSortStrip();
    bool dealCommandsAllowed() const;
};

} // namespace qor
