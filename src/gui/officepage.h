#pragma once
// The office page (" E - Office "): the office list with its holder and
// recipient choices and sort choices, and the pick lists of recipients and
// holders; the commands of its side bar and menu, the record form and the
// office reports.

#include "app/session.h"
#include "planner/planner.h"
#include "planner/reminders.h"
#include "platform/preview.h"
#include "windowplatform.h"

#include <QPointer>
#include <QWidget>
#include <memory>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QDialog;
class QLabel;
class QRadioButton;
class QTabWidget;
class QTableView;

namespace qor {

class DatasetModel;
class GridCursorLink;
class LookupPage;
class OfficeForm;
class SideGroup;

class OfficePage : public QWidget {
    Q_OBJECT
public:
    OfficePage(Session &session, Platform platform, QWidget *parent = nullptr);
    ~OfficePage() override;

    QTableView *grid() const { return grZak_; }
    const std::vector<QRadioButton *> &sortChoices() const { return officeSort_; }
    // "Upozorňování v modulu E - Office aktivováno".
    QCheckBox *reminderBox() const { return boxUpEoff1_; }
    // The holder and recipient lists' entries, each list's all-entry first.
    void fillLists(const QStringList &recipients, const QStringList &holders);
    QComboBox *holderList() const { return editDrz_; }
    QComboBox *recipientList() const { return editPrij_; }

    // The records, their filter, search and sending (the reminders walk them too).
    Planner &planner() { return *planner_; }
    // The reminders, their timer and the alarm list.
    Reminders &reminders() { return *reminders_; }
    QTableView *alarmGrid() const { return rxDBGrid7_; }
    QLabel *alarmCaption() const { return alarmCaption_; }
    // Makes the office list the shown inner page.
    void showList();
    // The side-bar groups "Pohyb v datech" and "Tisk a Export" of this page get their items.
    void addCommands(SideGroup *moves, SideGroup *print);
    // The page menu: its shortcuts act while the page is shown.
    const QList<QAction *> &menuActions() const { return menu_; }
    // The preview of the office reports (default: the window); tests give a scripted one.
    void setPreview(Preview *preview) { preview_ = preview; }

    // --- commands ---
    void newRecord();      // Nový záznam
    void openRecord();     // Otevřít záznam
    void deleteRecord();   // Odstranit záznam
    void showSearch();     // Hledání
    void firstRecord();
    void priorRecord();
    void nextRecord();
    void lastRecord();
    void printCurrent();   // Aktuální ...
    void printAll();       // Všechny
    void exportRecords();  // Export do excelu
    void checkReminders(); // Kontrola alarmu
    // RxDBGrid7DblClick: the record of the alarm list's row in the record form; nothing when it is gone.
    void openListed(int row);
    QDialog *searchDialog() const;   // the shown search dialog, or null

    // The record form TForm_ed, created on first use; prepared with its caption, shown by the caller.
    OfficeForm *recordForm();
    // Shows the record form modally on the current record (new: after inserting one).
    void showRecordForm(bool isNew);
    // All of showRecordForm but the modal loop; null when nothing can be shown.
    OfficeForm *prepareRecordForm(bool isNew);

signals:
    // "Počet záznamů Office: <n>".
    void statusText(const QString &text);

private:
    Session &session_;
    Platform platform_;
    std::unique_ptr<Planner> planner_;
    std::unique_ptr<Reminders> reminders_;
    QTabWidget *officePages_ = nullptr;
    QTableView *grZak_ = nullptr;
    DatasetModel *officeModel_ = nullptr;
    GridCursorLink *gridLink_ = nullptr;
    QComboBox *editPrij_ = nullptr, *editDrz_ = nullptr;
    std::vector<QRadioButton *> officeSort_;
    QCheckBox *boxUpEoff1_ = nullptr;
    QWidget *alarmBox_ = nullptr;
    QLabel *alarmCaption_ = nullptr;
    QTableView *rxDBGrid7_ = nullptr;
    LookupPage *people_ = nullptr;
    QList<QAction *> menu_;
    OfficeForm *form_ = nullptr;
    QPointer<QDialog> search_;
    std::unique_ptr<Preview> ownPreview_;
    Preview *preview_ = nullptr;

    QWidget *buildList();
    QWidget *buildAlarmList(QWidget *parent);
    void connectLists();
    void buildMenu();
    bool commandsAllowed() const;
    void syncLists();
    void report(bool current);
};

} // namespace qor
