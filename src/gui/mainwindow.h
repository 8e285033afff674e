#pragma once
// TF_hlavni: the login panel, then the working layout with the side bar, the
// pages and the status bar. It binds controls to the session and shows what
// the session decides.

#include "app/session.h"
#include "deals/dealfilter.h"
#include "deals/lifecycle.h"
#include "totals/totals.h"
#include "platform/cursor.h"
#include "platform/shell.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QCheckBox;
class QDialog;
class QToolButton;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QTimer;
class QSplashScreen;
class QHBoxLayout;

namespace qor {

class DatasetModel;
class DateRangeDialog;
class DealFilterPanel;
class TotalsBox;
class SideBar;
class SideGroup;

struct Platform {
    Messages &messages;
    Clock &clock;
    Shell &shell;
    Cursor &cursor;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(Session &session, Platform platform, QSplashScreen *splash = nullptr);
    ~MainWindow() override;

    // True when the start showed a message after which the program ends at once.
    bool endedAtStart() const { return endedAtStart_; }
    // True once the program was told to end without the close question.
    bool endRequested() const { return ending_; }
    // Called when the program must end without the close question (default: quit the application).
    std::function<void()> endProgram;
    // Shows the year dialog; returns the chosen index or -1 for "Storno".
    std::function<int(const QStringList &)> chooseYear;

    Session &session() { return session_; }
    // SpustSoubor: open a document or start a program through the shell.
    bool SpustSoubor(const QString &file, const QString &parameters = {}, const QString &folder = {});

    // Handlers, public so that tests can drive them as the controls do.
    void logIn();
    void openOtherYear();
    void pageChanged(int index);
    void officePageChanged(int index);
    bool loggedIn() const { return session_.loggedIn(); }
    bool blocked() const { return blocked_; }
    QTimer *reminderTimer() const { return timerUpoz_; }

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    Session &session_;
    Platform platform_;
    QSplashScreen *splash_;
    bool endedAtStart_ = false;
    bool ending_ = false;
    bool shown_ = false;
    bool blocked_ = false;

    // login layout
    QStackedWidget *stack_ = nullptr;
    QWidget *pLog_ = nullptr;
    QLineEdit *editLogin_ = nullptr;
    QLineEdit *editPass_ = nullptr;
    QPushButton *btnLogin_ = nullptr;
    // working layout
    SideBar *bar1_ = nullptr, *bar2_ = nullptr;
    SideGroup *grpStyles_ = nullptr, *grpAdmin_ = nullptr, *grpUsr_ = nullptr, *grpProg_ = nullptr, *grpZkrat_ = nullptr;
    SideGroup *grpOffice_ = nullptr;
    QWidget *itemUsers_ = nullptr, *itemSettings_ = nullptr;
    QTabWidget *pages_ = nullptr, *officePages_ = nullptr;
    QTableView *gridusr_ = nullptr, *grZak_ = nullptr;
    DatasetModel *dealModel_ = nullptr, *officeModel_ = nullptr;
    QWidget *sortStrip_ = nullptr;
    QComboBox *editPrij_ = nullptr, *editDrz_ = nullptr;
    std::vector<QRadioButton *> dealSort_, officeSort_;
    QCheckBox *boxUpEoff1_ = nullptr;
    QLabel *pane_[4] = {};
    QList<QAction *> menu1_, menu2_;
    QTimer *timerUpoz_ = nullptr;

    void buildLoginPanel();
    void buildWorkingArea();
    void buildSideBars();
    void buildDealPage(QWidget *page);
    void buildOfficePage(QWidget *page);
    void buildMenus();
    void attachMenu(bool office);
    void FormCreate();
    void FormShow();
    void FormClose();
    void fillPickLists();
    void NastavPrava();
    void blockManager();
    void switchToWorkingLayout();
    // A window rectangle moved and shrunk, as far as the minimum size allows, into the available screen.
    QRect fitToScreen(QRect r) const;
    void updateStatusPanes();
    void readGridLayout(QTableView *grid, const QString &section, const QString &gridName);
    void writeGridLayout(QTableView *grid, const QString &section, const QString &gridName);
    void readPlacement();
    void writePlacement();
    void restoreSortChoices();
    void foldOtherGroups();
    void unfoldOtherGroups();
    void requestEnd();
    void showError(const QString &text);

    // --- filters, totals and the deal lifecycle (mainwindow_filters.cpp) ---
public:
    DealFilter &dealFilter() { return *filter_; }
    Totals &totals() { return *totals_; }
    DealLifecycle &lifecycle() { return *life_; }
    void PrepocitejSoucty();
    void recountTotals();   // Přepočítat součty
    // Shows the date dialog and takes its range into the filter state (tests replace it).
    std::function<void()> showDateDialog;
    DateRangeDialog *dateDialog() const { return dateDialog_; }
    DealFilterPanel *filterPanel() const { return filterPanel_; }
    TotalsBox *totalsBox() const { return totalsBox_; }

private:
    std::unique_ptr<DealFilter> filter_;
    std::unique_ptr<Totals> totals_;
    std::unique_ptr<DealLifecycle> life_;
    std::unique_ptr<OfficeFilter> officeFilter_;
    DateRangeDialog *dateDialog_ = nullptr;
    DealFilterPanel *filterPanel_ = nullptr;
    TotalsBox *totalsBox_ = nullptr;
    void buildFilterStrip(QWidget *strip, QHBoxLayout *row);
    void setupDealParts();
    void initFiltersAfterLogin();
    void connectOfficeLists();


    // --- deal list: grid, navigation, search, column sets (mainwindow_deals.cpp) ---
public:
    // Shows the deal edit form modally on the current deal of Table1; isNew false:
    // caption "Editace záznamů"; isNew true: caption "Přidání nového záznamu", the
    // command has already inserted the deal and put the user's name into PRODEJCE.
    // Setting it enables "Nový záznam" and "Otevřít záznam" with Ctrl+N and Ctrl+O.
    void setOpenDealForm(std::function<void(bool isNew)> show);
    // "Odstranit záznam" and its menu command Ctrl+Del together (a salesman on a locked deal).
    void setDeleteCommandEnabled(bool on);
    void newDeal();   // Nový záznam
    void openDeal();   // Otevřít záznam
    void deleteDeal();   // Odstranit záznam
    void showSearch();   // Hledání
    void dealGridActivated();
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

private:
    std::function<void(bool)> openDealForm_;
    QToolButton *itemNew_ = nullptr, *itemOpen_ = nullptr, *itemDelete_ = nullptr, *itemSearch_ = nullptr;
    QAction *nov2_ = nullptr, *otevt1_ = nullptr, *odstranit1_ = nullptr, *hledat1_ = nullptr;
    QPointer<QDialog> searchDialog_;
    void buildDealMenu();
    void setupDealGrid();
    bool dealCommandsAllowed() const;

    // --- lookup pages and the deal edit form (mainwindow_lookups.cpp) ---
public:
    // Shows the deal edit form TForm_edit modally on the current deal of Table1.
    // isNew: caption "Přidání nového záznamu", a new deal inserted (unless the
    // caller did) with PRODEJCE set; otherwise "Editace záznamů".
    void showDealForm(bool isNew);
    // All of showDealForm but the modal loop; null when the deal cannot be inserted.
    class DealEditForm *prepareDealForm(bool isNew);
    class DealEditForm *dealForm();   // created on first use (after login)
    // PrepocitejSoucty, called after the form's saves of an administrator.
    std::function<void()> recomputeTotals;
    class ListWriteBack &listWriteBack() { return *listWriteBack_; }

private:
    std::shared_ptr<class ListWriteBack> listWriteBack_;
    class DealEditForm *dealForm_ = nullptr;
    std::vector<std::pair<QPointer<QObject>, bool>> recordCommands_;
    void buildLookupPages();
    void refillFilterList(const QString &name, const QStringList &entries);
    void setRecordCommandsEnabled(bool on);
};

} // namespace qor
