#pragma once
// The report commands of the two "Tisk a Export" groups of the side bar: the
// deal reports through the core's report commands and the preview window.
// The export items are the export's own; they run what exportDeals is given.

#include "deals/columnsets.h"
#include "gui/windowplatform.h"
#include "platform/preview.h"

#include <QObject>
#include <functional>
#include <memory>

class QDialog;
class QToolButton;

namespace qor {

class DealListPage;
class Session;
class SideGroup;

namespace report {
class DealReports;
}

class ReportCommands : public QObject {
    Q_OBJECT
public:
    ReportCommands(Session &session, Platform platform, DealListPage &deals, SideGroup *admin, SideGroup *user,
                   QWidget *window);
    ~ReportCommands() override;

    // The preview the commands show (default: the window); tests give a scripted one.
    void setPreview(Preview *preview) { preview_ = preview; }
    // The deal export of a column set; its items stay disabled while it is not given.
    void setExportDeals(std::function<void(ColumnSet)> run);

    void grpAdminItems0Click();    // Předpoklad
    void grpAdminItems1Click();    // Skutečnost
    void grpAdminItems2Click();    // Statistiky
    void grpAdminItems10Click();   // Aktuální záznam, administrator
    void grpAdminItems11Click();   // Tisk grafů
    void grpAdminItems12Click();   // Rychlý přehled
    void grpUsrItems0Click();      // Předpoklad
    void grpUsrItems3Click();      // Aktuální záznam, user
    // Both groups: the commission statement's dialog and the gross profit overview.
    void vypisProvizi();
    void prehledZisku();
    // The dialog and the window as they open, for tests and screenshots to act in.
    std::function<void(QDialog &)> dialogShown;

private:
    Session &session_;
    Platform platform_;
    DealListPage &deals_;
    QWidget *window_;
    std::unique_ptr<Preview> ownPreview_;
    Preview *preview_;
    std::function<void(ColumnSet)> exportDeals_;
    std::vector<QToolButton *> exportItems_;
    report::DealReports reports();
};

} // namespace qor
