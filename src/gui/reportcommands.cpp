/*
 * Builds the print and export buttons of the administrator and user side groups and sends each
 * click to a report run. Print buttons build a new report::DealReports on every click from the
 * session, the deal page's filter and totals, and the current preview. The Tisk grafů button
 * instead prints the deal page's graph statistics. Export buttons stay disabled and do nothing
 * until setExportDeals supplies the export callback. The commission and gross profit commands open
 * their own dialogs, and dialogShown can act in each one before it runs.
 */
#include "gui/reportcommands.h"

#include "gui/deallistpage.h"
#include "gui/filterpanel.h"
#include "gui/monthend.h"
#include "gui/reportpreview.h"
#include "gui/sidebar.h"
#include "reports/dealreports.h"
#include "reports/graphstats.h"
#include "reports/monthend.h"
#include "app/session.h"
#include "data/attempt.h"

#include <QToolButton>

namespace qor {

ReportCommands::ReportCommands(Session &session, Platform platform, DealListPage &deals, SideGroup *admin,
                               SideGroup *user, QWidget *window)
    : QObject(window), session_(session), platform_(platform), deals_(deals), window_(window)
{
    // The window's own preview is owned here, and preview_ points at it until setPreview replaces
    // it. Every command reads preview_ at click time, so a replacement applies to all later
    // clicks.
    auto preview = std::make_unique<QtPreview>(platform.messages);
    // The parent is handed on to each preview window, so that window opens over the main window.
    preview->parent = window;
    ownPreview_ = std::move(preview);
    preview_ = ownPreview_.get();

    // Adds a button to a group and connects its click to run. The button is returned so a caller
    // can tie its enabled state to something else.
    auto item = [this](SideGroup *g, const char *name, const QString &text, const QString &hint, auto run) {
        QToolButton *b = g->addItem(QLatin1String(name), text, hint);
        connect(b, &QToolButton::clicked, this, run);
        return b;
    };
    // Export buttons start disabled and call exportDeals_ only if it is set when clicked. Each one
    // is kept in exportItems_ so that setExportDeals can enable or disable them all together.
    auto exportItem = [this](SideGroup *g, const char *name, const QString &text, ColumnSet set) {
        QToolButton *b = g->addItem(QLatin1String(name), text, QStringLiteral("Exportuje sestavu do excelu"));
        b->setEnabled(false);
        connect(b, &QToolButton::clicked, this, [this, set] {
            if (exportDeals_)
                exportDeals_(set);
        });
        exportItems_.push_back(b);
    };
    item(admin, "grpAdminItems0", QStringLiteral("Předpoklad"), QStringLiteral("Tisková sestava - Předpoklad"),
         [this] { grpAdminItems0Click(); });
    item(admin, "grpAdminItems1", QStringLiteral("Skutečnost"), QStringLiteral("Tisková sestava - Skutečnost"),
         [this] { grpAdminItems1Click(); });
    item(admin, "grpAdminItems2", QStringLiteral("Statistiky"), QStringLiteral("Tisková sestava - Statistiky"),
         [this] { grpAdminItems2Click(); });
    admin->addSeparator();
    item(admin, "grpAdminItems10", QStringLiteral("Aktuální záznam"), QStringLiteral("Vytiskne aktuální záznam"),
         [this] { grpAdminItems10Click(); });
    admin->addSeparator();
    exportItem(admin, "grpAdminItems4", QStringLiteral("Předpoklad"), ColumnSet::Vyp_f_pr);
    exportItem(admin, "grpAdminItems5", QStringLiteral("Skutečnost"), ColumnSet::Vyp_f_sk);
    exportItem(admin, "grpAdminItems6", QStringLiteral("Statistiky"), ColumnSet::Vyp_f_st);
    admin->addSeparator();
    // Disabled until the first statistics row is added.
    QToolButton *graphs = item(admin, "grpAdminItems11", QStringLiteral("Tisk grafů"),
                               QStringLiteral("Tisková sestav produktivity prodejce"), [this] { grpAdminItems11Click(); });
    // The graph button follows printEnabled now and again on every graphStatsChanged. The
    // connection's context is the button, so the connection ends when the button is destroyed.
    graphs->setEnabled(deals_.graphStats().printEnabled());
    connect(&deals_, &DealListPage::graphStatsChanged, graphs,
            [this, graphs] { graphs->setEnabled(deals_.graphStats().printEnabled()); });
    admin->addSeparator();
    item(admin, "grpAdminItems12", QStringLiteral("Rychlý přehled"),
         QStringLiteral("Tisková sestava - Rychlý přehled mezi předpokladem a skutečností"),
         [this] { grpAdminItems12Click(); });
    // The month-end outputs, in both groups: a salesman's are his own deals'.
    for (auto [g, prefix] : {std::pair{admin, "grpAdmin"}, std::pair{user, "grpUsr"}}) {
        g->addSeparator();
        item(g, (QByteArray(prefix) + "Provize").constData(), QStringLiteral("Výpis provizí"),
             QStringLiteral("Tisková sestava - Výpis provizí prodejce za období"), [this] { vypisProvizi(); });
        item(g, (QByteArray(prefix) + "Zisk").constData(), QStringLiteral("Přehled hrubého zisku"),
             QStringLiteral("Přehled hrubého zisku po měsících podle prodejce, provozovny nebo modelové řady"),
             [this] { prehledZisku(); });
    }

    item(user, "grpUsrItems0", QStringLiteral("Předpoklad"), QStringLiteral("Tisková sestava - Předpoklad"),
         [this] { grpUsrItems0Click(); });
    exportItem(user, "grpUsrItems1", QStringLiteral("Export do Excelu"), ColumnSet::Vyp_f_u);
    user->addSeparator();
    item(user, "grpUsrItems3", QStringLiteral("Aktuální záznam"), QStringLiteral("Vytiskne aktuální záznam"),
         [this] { grpUsrItems3Click(); });
}

ReportCommands::~ReportCommands() = default;

void ReportCommands::setExportDeals(std::function<void(ColumnSet)> run)
{
    // The buttons are enabled by whether the callback is non-empty, so passing an empty function
    // disables them again.
    exportDeals_ = std::move(run);
    for (QToolButton *b : exportItems_)
        b->setEnabled(bool(exportDeals_));
}

report::DealReports ReportCommands::reports()
{
    // Built anew on each call, so a report uses the filter and totals as they stand at the click.
    report::DealReports r(session_, deals_.dealFilter(), deals_.totals(), platform_.messages, platform_.clock,
                          *preview_, &platform_.cursor);
    // After a report run reports changed panels, the deal page's filter panel is resynchronised,
    // but only when the page has one.
    r.panelsChanged = [this] {
        if (deals_.filterPanel())
            deals_.filterPanel()->sync();
    };
    return r;
}

void ReportCommands::grpAdminItems0Click() { reports().predpoklad(); }
void ReportCommands::grpAdminItems1Click() { reports().skutecnost(); }
void ReportCommands::grpAdminItems2Click() { reports().statistiky(); }
void ReportCommands::grpAdminItems10Click() { reports().aktualniAdm(); }
// Graph printing bypasses DealReports and paints the deal page's graph statistics straight into
// the preview.
void ReportCommands::grpAdminItems11Click() { deals_.graphStats().print(*preview_); }
void ReportCommands::grpAdminItems12Click() { reports().rychlyPrehled(); }
// The user's Předpoklad runs the same predpoklad as the administrator's.
void ReportCommands::grpUsrItems0Click() { reports().predpoklad(); }
void ReportCommands::grpUsrItems3Click() { reports().aktualniUsr(); }

void ReportCommands::vypisProvizi()
{
    // The statement is built before the dialog so its seller choices can fill the dialog, which
    // starts from today's date.
    report::CommissionStatement statement(session_, deals_.totals(), platform_.clock);
    CommissionDialog dialog(platform_.clock.today(), statement.sellerChoices(), window_);
    if (dialogShown)
        dialogShown(dialog);
    // Cancelling the dialog ends the command before anything is prepared.
    if (dialog.exec() != QDialog::Accepted)
        return;
    QString message;
    std::unique_ptr<report::PreparedReport> pages;
    // Preparation runs inside attempt with a busy cursor. When attempt reports failure, nothing
    // more is done here.
    const bool done = attempt(platform_.messages, [&] {
        BusyCursor busy(&platform_.cursor);
        pages = statement.prepare(dialog.from(), dialog.to(), dialog.seller(), &message);
    });
    if (!done)
        return;
    // A null result after a completed attempt shows the message that prepare wrote, as an error.
    if (!pages) {
        platform_.messages.show(message, MsgKind::Error);
        return;
    }
    preview_->show(*pages);
}

void ReportCommands::prehledZisku()
{
    // The profit window shares the current preview and runs modally. Its exec result is not used.
    ProfitWindow window(session_, platform_, *preview_, window_);
    if (dialogShown)
        dialogShown(window);
    window.exec();
}

} // namespace qor
