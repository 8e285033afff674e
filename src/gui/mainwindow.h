#pragma once
// TF_hlavni: the login panel, then the working layout with the side bar, the
// pages and the status bar. The pages are widgets of their own; the side bar
// and the menus call their commands. It binds controls to the session and
// shows what the session decides.

#include "app/session.h"
#include "platform/tray.h"
#include "windowplatform.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QStackedWidget;
class QTabWidget;
class QTableView;
class QTimer;
class QSplashScreen;

namespace qor {

class DealListPage;
class HistoryWindow;
class ListWriteBack;
class LookupPage;
class ReportCommands;
class OfficePage;
class SideBar;
class SideGroup;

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

    // The running program file, whose version the update check compares.
    QString programFile;
    bool loggedIn() const { return session_.loggedIn(); }
    bool blocked() const { return blocked_; }
    QTimer *reminderTimer() const;
    // The tray that carries the reminders' balloons (default: the program's tray icon, made at the first showing).
    void setTray(Tray *tray);

    // The pages.
    DealListPage *dealListPage() const { return dealList_; }
    ReportCommands *reportCommands() const { return reports_; }   // the "Tisk a Export" groups
    OfficePage *officePage() const { return officePage_; }
    LookupPage *modelsPage() const { return modelsPage_; }     // " Modely vozů"
    LookupPage *leasingPage() const { return leasingPage_; }   // " Leasingové společnosti"
    LookupPage *partiesPage() const { return partiesPage_; }   // " Seznam zprostředkovatelů a odběratelů "

    // "Historie změn": the changes of the listed deals from the first of the year to today.
    HistoryWindow *showChangeHistory();

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool event(QEvent *e) override;

private:
    // "Editace uživatelů" and "Nastavení": the user and settings windows, modal (mainwindow_admin.cpp).
    void grpProgItems0Click();
    void grpProgItems1Click();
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
    SideGroup *grpOffice_ = nullptr, *grpOfficePrint_ = nullptr;
    QWidget *itemUsers_ = nullptr, *itemSettings_ = nullptr;
    QTabWidget *pages_ = nullptr;
    DealListPage *dealList_ = nullptr;
    ReportCommands *reports_ = nullptr;
    QToolButton *itemNew_ = nullptr, *itemOpen_ = nullptr, *itemDelete_ = nullptr;
    QAction *nov2_ = nullptr, *otevt1_ = nullptr, *odstranit1_ = nullptr;
    std::vector<std::pair<QPointer<QObject>, bool>> recordCommands_;
    OfficePage *officePage_ = nullptr;
    LookupPage *modelsPage_ = nullptr, *leasingPage_ = nullptr, *partiesPage_ = nullptr;
    std::shared_ptr<ListWriteBack> listWriteBack_;
    QLabel *pane_[4] = {};
    QList<QAction *> menu1_, menu2_;
    std::unique_ptr<Tray> ownTray_;

    void logIn();
    void showReminder();   // an announcement: restored, on the office list, in front
    void openOtherYear();
    void pageChanged(int index);
    void showHelp();   // Nápověda, F1
    void showAbout();   // Co je to ...
    void resetProgram();   // RESET, Shift+Alt+Backspace
    void buildLoginPanel();
    void buildWorkingArea();
    void buildSideBars();
    void buildDealPage();
    void buildDealMenu();
    void setRecordCommandsEnabled(bool on);
    void buildLookupPages(const char *const titles[]);
    void refillFilterList(const QString &name, const QStringList &entries);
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
    // Content that outgrew the window (a year's totals past ten billion) widens it, within the screen.
    void widenToContent();
    int contentWidth_ = 0;   // the least width of what the working layout showed at the last look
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
    void QOR_Update();
};

} // namespace qor
