/*
 * Runs the program's main window: a stack whose first panel is a small login form and whose second
 * is the working area. The working area has two side bars, tabs (deal list, office, three
 * pick-list pages) and a status bar. The constructor builds all of it and calls FormCreate to
 * start the session; the first show runs FormShow, which sets the tray, fills pick lists and
 * offers an update. Login, also when blocked, switches to the working area and applies the rights.
 * Closing writes changes back and asks when some stay unwritten; FormClose then saves settings to
 * the ini file.
 */
#include "mainwindow.h"
#include "aboutdialog.h"
#include "app/programfiles.h"
#include "app/update.h"
#include "app/setup.h"
#include "data/attempt.h"

#include "data/datasetmodel.h"
#include "deallistpage.h"
#include "lookuppage.h"
#include "officepage.h"
#include "qttray.h"
#include "reportcommands.h"
#include "reports/dealexport.h"
#include "reports/xlsxexport.h"
#include "deals/lookup.h"
#include "editgrid.h"
#include "enterkey.h"
#include "filterpanel.h"
#include "historywindow.h"
#include "data/values.h"
#include "sidebar.h"
#include "yeardialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QRadioButton>
#include <QScreen>
#include <QSplashScreen>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace qor {

namespace {

const QString kShortcuts = QStringLiteral(
    "Hlavní okno\nNa první záznam - CTRL+PgUp\nPředchozí záznam - PgUp\nDalší záznam - PgDn\n"
    "Poslední záznam - CTRL+PgDn\nNový záznam - CTRL+N\nOtevřít záznam - CTRL+O\nSmazat záznam - CTRL+Del\n"
    "Hledání v záznamech - F3\n______________\n\nEditační okno\nVkládání údajů - ENTER\nUložit záznam - CTRL+S\n"
    "Storno (neukládat) - Esc\nUložit a sečíst - ALT+S\nUložit a sečíst(admin) - ALT+V\nZavřít editační okno - ALT+X\n"
    "______________\n\nKonec programu - ALT+X");


} // namespace

MainWindow::MainWindow(Session &session, Platform platform, QSplashScreen *splash)
    : session_(session), platform_(platform), splash_(splash)
{
    setObjectName(QStringLiteral("TF_hlavni"));
    setWindowTitle(texts::kTitle);
    // Quitting is queued on the event loop so the handler that asks for it finishes first.
    // endProgram and chooseYear are defaults set here.
    endProgram = [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); };
    programFile = QCoreApplication::applicationFilePath();
    chooseYear = [this](const QStringList &choices) {
        // The dialog starts on the year of the statement now in use; -1 comes back when it is not
        // accepted.
        YearDialog d(choices, int(session_.yearStatements().indexOf(session_.statement)), this);
        return d.exec() == QDialog::Accepted ? d.chosen() : -1;
    };
    stack_ = new QStackedWidget(this);
    setCentralWidget(stack_);
    buildLoginPanel();
    // The working area comes before the menus: buildMenus reads officePage_ and connects actions
    // to dealList_.
    buildWorkingArea();
    buildMenus();
    dealList_->setOpenDealForm([this](bool isNew) { dealList_->showDealForm(isNew); });
    statusBar()->hide();
    stack_->setCurrentWidget(pLog_);
    // The login panel has a fixed size, centred on the primary screen; switchToWorkingLayout lifts
    // the limit.
    setFixedSize(369, 144);
    if (QScreen *sc = QGuiApplication::primaryScreen())
        move(sc->availableGeometry().center() - QPoint(369 / 2, 144 / 2));
    // Called last, as it fills the login name and reads the grid layouts of pages already built.
    FormCreate();
}

MainWindow::~MainWindow() = default;

// --- building ---------------------------------------------------------------

void MainWindow::buildLoginPanel()
{
    pLog_ = new QWidget(stack_);
    pLog_->setObjectName(QStringLiteral("p_log"));
    auto *grid = new QGridLayout(pLog_);
    grid->setContentsMargins(10, 8, 10, 8);
    auto *hint = new QLabel(QStringLiteral("Vyplňte prosím Vaše přihlašovací\njméno, heslo a stiskněte tlačítko\nOK nebo ENTER"), pLog_);
    hint->setObjectName(QStringLiteral("hint"));
    grid->addWidget(hint, 0, 0, 1, 3);
    editLogin_ = new QLineEdit(pLog_);
    editLogin_->setObjectName(QStringLiteral("EditLogin"));
    editLogin_->setPlaceholderText(QStringLiteral("Jméno"));
    editPass_ = new QLineEdit(pLog_);
    editPass_->setObjectName(QStringLiteral("EditPass"));
    editPass_->setEchoMode(QLineEdit::Password);
    editPass_->setStyleSheet(QStringLiteral("lineedit-password-character: 176;"));   // "°"
    editPass_->setPlaceholderText(QStringLiteral("Heslo"));
    btnLogin_ = new QPushButton(QStringLiteral("OK"), pLog_);
    btnLogin_->setObjectName(QStringLiteral("btnLogin"));
    grid->addWidget(editLogin_, 1, 0, 1, 2);
    grid->addWidget(editPass_, 2, 0, 1, 2);
    grid->addWidget(btnLogin_, 1, 2, 2, 1);
    stack_->addWidget(pLog_);

    // Enter moves on: name -> password -> OK.
    EnterKey::on(editLogin_, [this] { editPass_->setFocus(); });
    EnterKey::on(editPass_, [this] { btnLogin_->click(); });
    connect(btnLogin_, &QPushButton::clicked, this, &MainWindow::logIn);
}

void MainWindow::buildSideBars()
{
    // bar1_ serves every page but the office one, and bar2_ serves only the office page;
    // pageChanged switches them.
    bar1_ = new SideBar(QStringLiteral("RzGroupBar1"));
    grpStyles_ = bar1_->addGroup(QStringLiteral("grpStyles"), QStringLiteral("Pohyb v datech"));
    connect(grpStyles_->addItem(QStringLiteral("Button1"), QStringLiteral("Otevřít jiný rok")), &QToolButton::clicked,
            this, &MainWindow::openOtherYear);
    grpStyles_->addSeparator();
    // New and open wait for the deal edit form (setOpenDealForm).
    itemNew_ = grpStyles_->addItem(QStringLiteral("grpStylesItems0"), QStringLiteral("Nový záznam"), QStringLiteral("Založí nový záznam"));
    itemOpen_ = grpStyles_->addItem(QStringLiteral("grpStylesItems1"), QStringLiteral("Otevřít záznam"), QStringLiteral("Otevře označený záznam"));
    itemDelete_ = grpStyles_->addItem(QStringLiteral("grpStylesItems2"), QStringLiteral("Odstranit záznam"), QStringLiteral("Odstraní označený záznam"));
    grpStyles_->addSeparator();
    auto *itemSearch = grpStyles_->addItem(QStringLiteral("grpStylesItems4"), QStringLiteral("Hledání"), QStringLiteral("Zobrazí dialogové okno pro hledání"));
    // Both stay off until the deal list reports through openCommandsEnabledChanged that records
    // can be opened.
    itemNew_->setEnabled(false);
    itemOpen_->setEnabled(false);
    connect(itemNew_, &QToolButton::clicked, this, [this] { dealList_->newDeal(); });
    connect(itemOpen_, &QToolButton::clicked, this, [this] { dealList_->openDeal(); });
    connect(itemDelete_, &QToolButton::clicked, this, [this] { dealList_->deleteDeal(); });
    connect(itemSearch, &QToolButton::clicked, this, [this] { dealList_->showSearch(); });
    grpStyles_->addSeparator();
    connect(grpStyles_->addItem(QStringLiteral("grpStylesItems9"), QStringLiteral("Přepočítat součty"),
                                QStringLiteral("Přepočítá aktuální celkové součty (Předpoklad - skutečnost)")),
            &QToolButton::clicked, this, [this] { dealList_->recountTotals(); });
    connect(grpStyles_->addItem(QStringLiteral("grpStylesItemsHistorie"), QStringLiteral("Historie změn"),
                                QStringLiteral("Zobrazí, kdo co změnil v zobrazených obchodech za zvolené období")),
            &QToolButton::clicked, this, [this] { showChangeHistory(); });

    // Both print groups share one caption; NastavPrava shows or hides each as the rights say.
    grpAdmin_ = bar1_->addGroup(QStringLiteral("grpAdmin"), QStringLiteral("Tisk a Export"));
    grpUsr_ = bar1_->addGroup(QStringLiteral("grpUsr"), QStringLiteral("Tisk a Export"));

    grpProg_ = bar1_->addGroup(QStringLiteral("grpProg"), QStringLiteral("Program"));
    itemUsers_ = grpProg_->addItem(QStringLiteral("grpProgItems0"), QStringLiteral("Editace uživatelů"));
    itemSettings_ = grpProg_->addItem(QStringLiteral("grpProgItems1"), QStringLiteral("Nastavení"), texts::kSetupHint);
    connect(static_cast<QToolButton *>(itemUsers_), &QToolButton::clicked, this, &MainWindow::grpProgItems0Click);
    connect(static_cast<QToolButton *>(itemSettings_), &QToolButton::clicked, this, &MainWindow::grpProgItems1Click);
    grpProg_->addSeparator();
    connect(grpProg_->addItem(QStringLiteral("grpProgItems3"), QStringLiteral("Nápověda"), QStringLiteral("Hlavní nápověda")),
            &QToolButton::clicked, this, &MainWindow::showHelp);
    connect(grpProg_->addItem(QStringLiteral("grpProgItems4"), QStringLiteral("Co je to ..."), QStringLiteral("Informace o programu")),
            &QToolButton::clicked, this, &MainWindow::showAbout);
    grpProg_->addSeparator();
    connect(grpProg_->addItem(QStringLiteral("RzGroup1Items4"), QStringLiteral("Konec programu")), &QToolButton::clicked,
            this, &QWidget::close);

    grpZkrat_ = bar1_->addGroup(QStringLiteral("grpZkrat"), QStringLiteral("Klávesové zkratky"));
    grpZkrat_->header()->setToolTip(QStringLiteral("Zobrazí klávsové zkratky v programu"));
    grpZkrat_->addText(kShortcuts);
    // The shortcut list starts closed. Opening it closes the four other groups of bar1_, and
    // closing it opens all four again, whatever state they had before.
    grpZkrat_->setOpen(false);
    connect(grpZkrat_, &SideGroup::opened, this, &MainWindow::foldOtherGroups);
    connect(grpZkrat_, &SideGroup::closed, this, &MainWindow::unfoldOtherGroups);

    bar2_ = new SideBar(QStringLiteral("RzGroupBar2"));
    grpOffice_ = bar2_->addGroup(QStringLiteral("RzGroup2"), QStringLiteral("Pohyb v datech"));
    grpOfficePrint_ = bar2_->addGroup(QStringLiteral("RzGroup3"), QStringLiteral("Tisk a Export"));
    bar2_->hide();
}

void MainWindow::buildWorkingArea()
{
    auto *work = new QWidget(stack_);
    work->setObjectName(QStringLiteral("work"));
    auto *lay = new QHBoxLayout(work);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(2);
    buildSideBars();
    lay->addWidget(bar1_);
    lay->addWidget(bar2_);
    pages_ = new QTabWidget(work);
    pages_->setObjectName(QStringLiteral("PageControlO"));
    // The titles' order is the tab order, which pageChanged relies on: 0 the deal list, 1 office,
    // 2 to 4 the pick-list pages.
    const char *titles[] = {" Základní výběr", " E - Office ", " Modely vozů", " Leasingové společnosti",
                            " Seznam zprostředkovatelů a odběratelů "};
    buildDealPage();
    // ReportCommands takes the deal list, so buildDealPage must run first. Deal exports use the
    // list's current filter state.
    reports_ = new ReportCommands(session_, platform_, *dealList_, grpAdmin_, grpUsr_, this);
    reports_->setExportDeals([this](ColumnSet set) {
        report::DealExport(session_, dealList_->dealFilter().state, platform_.messages, platform_.shell, &platform_.cursor)
            .run(set, platform_.clock, platform_.files);
    });
    pages_->addTab(dealList_, QString::fromUtf8(titles[0]));
    buildLookupPages(titles);
    lay->addWidget(pages_, 1);
    stack_->addWidget(work);
    // Connected after the tabs exist, so adding them, which makes the first tab current, does not
    // run pageChanged while building.
    connect(pages_, &QTabWidget::currentChanged, this, &MainWindow::pageChanged);

    // The date and the two counts are short: each pane as wide as its longest text;
    // the last change, with a user's full name, gets the rest of the bar. No text
    // widens the window. The bar has the small font of the grid.
    const char *widest[] = {"Dnešní datum: 28.12.2026", nullptr, "Počet záznamů Office: 99999",
                            "Počet záznamů QOR: 999999"};
    const QFont small(QStringList{QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")}, 8);
    // Panes 0, 2 and 3 get a fixed width: their sample text's width plus 8 pixels. Pane 1 ignores
    // its size hint, takes the stretch and can shrink to 1 pixel, so a long text never widens the
    // window.
    for (int k = 0; k < 4; ++k) {
        pane_[k] = new QLabel(this);
        pane_[k]->setObjectName(QStringLiteral("pane%1").arg(k + 1));
        pane_[k]->setFont(small);
        pane_[k]->setMinimumWidth(1);
        pane_[k]->setSizePolicy(widest[k] ? QSizePolicy::Fixed : QSizePolicy::Ignored, QSizePolicy::Preferred);
        if (widest[k])
            pane_[k]->setFixedWidth(pane_[k]->fontMetrics().horizontalAdvance(QString::fromUtf8(widest[k])) + 8);
        statusBar()->addWidget(pane_[k], widest[k] ? 0 : 1);
    }
    // Pane 3 is set from two places: the lifecycle's count on statusChanged, and any text the page
    // sends. Pane 0 gets the date at login.
    connect(dealList_, &DealListPage::statusChanged, this, [this] {
        pane_[1]->setText(dealList_->lifecycle().lastChangeText());
        pane_[3]->setText(dealList_->lifecycle().countText());
    });
    connect(dealList_, &DealListPage::statusText, pane_[3], &QLabel::setText);
    connect(officePage_, &OfficePage::statusText, pane_[2], &QLabel::setText);
}

void MainWindow::buildDealPage()
{
    dealList_ = new DealListPage(session_, platform_, pages_);
    dealList_->setObjectName(QStringLiteral("dealListPage"));
    // These lambdas use nov2_, otevt1_ and odstranit1_, which buildDealMenu creates later, so the
    // page must not send these signals before buildMenus has run.
    connect(dealList_, &DealListPage::openCommandsEnabledChanged, this, [this](bool on) {
        for (QWidget *w : {static_cast<QWidget *>(itemNew_), static_cast<QWidget *>(itemOpen_)})
            w->setEnabled(on);
        nov2_->setEnabled(on);
        otevt1_->setEnabled(on);
    });
    connect(dealList_, &DealListPage::deleteCommandEnabledChanged, this, [this](bool on) {
        itemDelete_->setEnabled(on);
        odstranit1_->setEnabled(on);
    });
    connect(dealList_, &DealListPage::recordCommandsEnabled, this, &MainWindow::setRecordCommandsEnabled);
    connect(dealList_, &DealListPage::endProgramRequested, this, [this] {
        if (endProgram)
            endProgram();
    });
}

void MainWindow::buildLookupPages(const char *const titles[])
{
    // refill hands a filter pick list's object name and its new entries on to refillFilterList.
    listWriteBack_ = std::make_shared<ListWriteBack>(session_, platform_.messages);
    listWriteBack_->refill = [this](const QString &name, const QStringList &entries) { refillFilterList(name, entries); };
    listWriteBack_->attach();

    officePage_ = new OfficePage(session_, platform_, pages_);
    pages_->addTab(officePage_, QString::fromUtf8(titles[1]));
    officePage_->addCommands(grpOffice_, grpOfficePrint_);
    // The reminders' bringForward hook shows the window on the office page.
    officePage_->reminders().bringForward = [this] { showReminder(); };
    auto page = [&](int tab) {
        auto *p = new LookupPage(session_, platform_.messages, pages_);
        pages_->addTab(p, QString::fromUtf8(titles[tab]));
        return p;
    };
    modelsPage_ = page(2);
    // The second column has no field, so it shows the row's key, untitled and with width 0.
    modelsPage_->addList({Session::Vozy, "DBGridVozy", {{&vozy::MODEL, "Model vozu", 319}, {nullptr, "", 0}}});
    modelsPage_->addList({Session::Rady, "DBGridRady", {{&rady::MODELRADA, "Modelová řada", 319}}});
    leasingPage_ = page(3);
    leasingPage_->addList({Session::Ls, "DBGridLS", {{&ls::LS, "Seznam leasingových společností", 500}}});
    leasingPage_->addStretch();
    partiesPage_ = page(4);
    partiesPage_->addList({Session::Zpr, "DBGridZP", {{&zpr::ZPROSTRED, "Seznam zprostředkovatelů", 500}}});
    partiesPage_->addList({Session::Odber, "DBGridOdb", {{&odber::ODBERATEL, "Odběratel", 368}}});
}

void MainWindow::refillFilterList(const QString &name, const QStringList &entries)
{
    // The pick list is found among all of the window's descendants by its object name; an unknown
    // name does nothing.
    auto *box = findChild<QComboBox *>(name);
    if (!box)
        return;
    // The choice survives only as text.
    const QString chosen = box->currentText();
    // Signals are blocked so that clearing and refilling the box does not run the filter handlers.
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItems(entries);
    // Example: "B" was chosen and the new entries are "A" and "C", so findText gives -1. An
    // editable box keeps "B" as typed text; a non-editable one stays on the first entry, which
    // addItems made current.
    const int i = box->findText(chosen);
    if (i >= 0)
        box->setCurrentIndex(i);
    else if (box->isEditable())
        box->setEditText(chosen);
}

void MainWindow::buildMenus()
{
    // The menus' top items are never shown; their shortcuts act on the page they belong to.
    buildDealMenu();
    auto *exit1 = new QAction(QStringLiteral("Konec programu"), this);
    exit1->setObjectName(QStringLiteral("Konecprogramu1"));
    exit1->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    connect(exit1, &QAction::triggered, this, &QWidget::close);
    // Each page set has its own exit action with the same shortcut. attachMenu keeps only one set
    // on the window at a time, so Alt+X is never ambiguous.
    menu1_ << exit1;
    auto *exit2 = new QAction(QStringLiteral("Konec programu"), this);
    exit2->setObjectName(QStringLiteral("Konecprogramu2"));
    exit2->setShortcut(QKeySequence(Qt::ALT | Qt::Key_X));
    connect(exit2, &QAction::triggered, this, &QWidget::close);
    menu2_ << exit2;
    menu2_ << officePage_->menuActions();
    // The emergency exit has no visible entry; its shortcut works on every page.
    auto *reset = new QAction(QStringLiteral("RESET"), this);
    reset->setObjectName(QStringLiteral("RESET1"));
    reset->setShortcut(QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_Backspace));
    // Added once and never taken away by attachMenu, unlike the actions of menu1_ and menu2_.
    reset->setShortcutContext(Qt::WindowShortcut);
    connect(reset, &QAction::triggered, this, &MainWindow::resetProgram);
    addAction(reset);
}

void MainWindow::resetProgram()
{
    // Ends at once: nothing is asked, written back or saved.
    requestEnd();
}

void MainWindow::showHelp()
{
    openHelp(session_.programDir(), QCoreApplication::applicationDirPath(), platform_.shell, platform_.messages);
}

void MainWindow::showAbout()
{
    auto *about = new AboutDialog(session_.connection(), this);
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->open();
}

void MainWindow::QOR_Update()
{
    const QString folder = session_.updatePath;
    // When offer returns false, nothing else happens. Otherwise the deals are written back, all
    // datasets are closed and the program ends without the close question.
    if (!update::offer(update::check(programFile, folder), folder, platform_.messages, platform_.shell))
        return;
    // VypniData; qor.ini stays as it was and nothing is asked.
    session_.writeBackDeals();
    session_.closeAll();
    requestEnd();
}

void MainWindow::buildDealMenu()
{
    // Each action calls its DealListPage slot directly, on whichever page it is triggered, as long
    // as menu1_ is attached.
    auto add = [this](const char *name, const char *caption, const QKeySequence &key, void (DealListPage::*command)()) {
        auto *a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(key);
        connect(a, &QAction::triggered, dealList_, command);
        menu1_ << a;
        return a;
    };
    nov2_ = add("Nov2", "Nový záznam", QKeySequence(Qt::CTRL | Qt::Key_N), &DealListPage::newDeal);
    otevt1_ = add("Otevt1", "Otevřít", QKeySequence(Qt::CTRL | Qt::Key_O), &DealListPage::openDeal);
    odstranit1_ = add("Odstranit1", "Odstranit", QKeySequence(Qt::CTRL | Qt::Key_Delete), &DealListPage::deleteDeal);
    add("Hledat1", "Hledat", QKeySequence(Qt::Key_F3), &DealListPage::showSearch);
    add("Nazatek2", "Na začátek", QKeySequence(Qt::CTRL | Qt::Key_PageUp), &DealListPage::firstDeal);
    add("Pedchozzznam1", "Předchozí záznam", QKeySequence(Qt::Key_PageUp), &DealListPage::priorDeal);
    add("Dalzznam1", "Další záznam", QKeySequence(Qt::Key_PageDown), &DealListPage::nextDeal);
    add("Nakonec1", "Na konec", QKeySequence(Qt::CTRL | Qt::Key_PageDown), &DealListPage::lastDeal);
    // Off at the start like the side-bar items; openCommandsEnabledChanged turns both sets on
    // together.
    nov2_->setEnabled(false);
    otevt1_->setEnabled(false);
    // F1 runs the side-bar item "Nápověda", which the help command brings to life.
    auto *help = new QAction(QStringLiteral("Nápověda"), this);
    help->setObjectName(QStringLiteral("Npovda1"));
    help->setShortcut(QKeySequence(Qt::Key_F1));
    connect(help, &QAction::triggered, this, [this] {
        if (auto *item = findChild<QToolButton *>(QStringLiteral("grpProgItems3")))
            item->click();
    });
    menu1_ << help;
}

void MainWindow::setRecordCommandsEnabled(bool on)
{
    // Disabling records each command's state before turning it off, so enabling gives back what
    // each had rather than turning all on. A second disable before an enable overwrites the saved
    // states with the disabled ones.
    if (!on) {
        recordCommands_.clear();
        for (const char *n : {"grpStylesItems0", "grpStylesItems1", "grpStylesItems2"})
            if (auto *w = findChild<QWidget *>(QLatin1String(n))) {
                recordCommands_.emplace_back(w, w->isEnabled());
                w->setEnabled(false);
            }
        for (const char *n : {"Nov2", "Otevt1", "Odstranit1"})
            if (auto *a = findChild<QAction *>(QLatin1String(n))) {
                recordCommands_.emplace_back(a, a->isEnabled());
                a->setEnabled(false);
            }
        return;
    }
    // Back to what they were: a salesman on a locked deal still may not delete it.
    for (const auto &[object, enabled] : recordCommands_) {
        // Null entries are skipped.
        if (!object)
            continue;
        if (auto *w = qobject_cast<QWidget *>(object.data()))
            w->setEnabled(enabled);
        else if (auto *a = qobject_cast<QAction *>(object.data()))
            a->setEnabled(enabled);
    }
    recordCommands_.clear();
}

void MainWindow::attachMenu(bool office)
{
    // A window keeps action shortcuts only while the actions are added to it. true (the office
    // page) swaps menu1_ out and menu2_ in; false does the reverse.
    for (QAction *a : menu1_)
        office ? removeAction(a) : addAction(a);
    for (QAction *a : menu2_)
        office ? addAction(a) : removeAction(a);
}

// --- start --------------------------------------------------------------------

void MainWindow::FormCreate()
{
    // Kept for the whole start, which opens the session from the current directory.
    BusyCursor busy(&platform_.cursor);
    const Session::Start s = session_.start(QDir::currentPath());
    // The exports' workbooks the user had a week to save elsewhere.
    report::removeOldWorkbooks(programTempFolder(), platform_.clock.now().addDays(-report::kWorkbookDays));
    // Old workbooks are removed even when the start ends the program here. endedAtStart_ records
    // that, and the login name, grid layouts and sort choices are left as they are.
    if (s == Session::Start::End) {
        endedAtStart_ = true;
        return;
    }
    editLogin_->setText(session_.loginName);
    // Any result other than End or Ok keeps the login panel with the remembered name but skips the
    // layouts and sort choices.
    if (s != Session::Start::Ok)
        return;
    readGridLayout(dealList_->grid(), QStringLiteral("QOR\\TF_hlavnigridusr"), QStringLiteral("gridusr"));
    readGridLayout(officePage_->grid(), QStringLiteral("QOR\\TF_hlavnigr_zak"), QStringLiteral("gr_zak"));
    restoreSortChoices();
    if (session_.ds(Session::Office).isActive())
        pane_[2]->setText(officePage_->planner().countText());
}

void MainWindow::restoreSortChoices()
{
    // Only a true entry acts: a button whose entry is false or missing is left as it is.
    for (QRadioButton *r : dealList_->sortChoices())
        if (session_.iniBool(QStringLiteral("Index"), r->objectName() + QStringLiteral("_Checked")))
            r->setChecked(true);
    for (QRadioButton *r : officePage_->sortChoices())
        if (session_.iniBool(QStringLiteral("IndexOff"), r->objectName() + QStringLiteral("_Checked")))
            r->setChecked(true);
    officePage_->reminderBox()->setChecked(session_.iniBool(QStringLiteral("IndexOff"), QStringLiteral("box_up_eoff1_Checked")));
}

void MainWindow::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    // FormShow runs on the first show only, not when the window is shown again later.
    if (!shown_) {
        shown_ = true;
        FormShow();
    }
}

bool MainWindow::event(QEvent *e)
{
    const bool handled = QMainWindow::event(e);
    // Once the base class has handled the layout request, the window may widen to what its layout
    // now needs.
    if (e->type() == QEvent::LayoutRequest)
        widenToContent();
    return handled;
}

void MainWindow::widenToContent()
{
    // Only the working area in a normal window is widened; the login panel keeps its fixed size.
    if (stack_->currentIndex() != 1 || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) || !layout())
        return;
    // Only a window that showed all it held is widened: one the user made narrower stays so.
    const int needed = layout()->minimumSize().width();
    // Example: contentWidth_ is 1000, the window is 1024 wide and the new need is 1100. showedAll
    // is true, so the window becomes 1100 wide, fitted to the screen. Had the user narrowed it to
    // 900, it would stay 900, while contentWidth_ still becomes 1100.
    const bool showedAll = width() >= contentWidth_;
    contentWidth_ = needed;
    if (!showedAll || needed <= width())
        return;
    QRect r = geometry();
    r.setWidth(needed);
    setGeometry(fitToScreen(r));
}

QTimer *MainWindow::reminderTimer() const { return &officePage_->reminders().timer(); }

void MainWindow::setTray(Tray *tray) { officePage_->reminders().setTray(tray); }

void MainWindow::showReminder()
{
    // showNormal brings back a minimized window before the office page (tab 1) and its list are
    // shown and the window is raised.
    showNormal();
    pages_->setCurrentIndex(1);
    officePage_->showList();
    raise();
    activateWindow();
}

void MainWindow::FormShow()
{
    BusyCursor busy(&platform_.cursor);
    // A tray set before the first show is kept; only when there is none does the window make and
    // own a QtTray.
    if (!officePage_->reminders().hasTray()) {
        ownTray_ = std::make_unique<QtTray>();
        setTray(ownTray_.get());
    }
    // With no data the program is asked to end, yet the rest of FormShow still runs, the update
    // check included.
    if (!session_.connected()) {
        platform_.messages.show(texts::kNoData);
        requestEnd();
    } else {
        fillPickLists();
    }
    // Closed once the window is on the screen; finish() would wait here for an exposure that
    // only comes after this show event.
    if (splash_)
        QTimer::singleShot(0, splash_, &QWidget::close);
    attachMenu(false);
    // The focus goes to the password when a remembered login name is already filled in.
    if (editLogin_->text().isEmpty())
        editLogin_->setFocus();
    else
        editPass_->setFocus();
    QOR_Update();
}

void MainWindow::fillPickLists()
{
    // Each pick list comes from one field of its dataset, with the all-entry text passed in.
    const QStringList sellers = session_.pickList(Session::Pass, pass::JMENOAPRIJ, texts::kAllSellers);
    const QStringList models = session_.pickList(Session::Rady, rady::MODELRADA, texts::kAllModels);
    const QStringList customers = session_.pickList(Session::Odber, odber::ODBERATEL, texts::kAllCustomers);
    const QStringList companies = session_.pickList(Session::Ls, ls::LS, texts::kAllCompanies);
    dealList_->filterPanel()->fillLists(sellers, models, customers, companies);
    officePage_->fillLists(session_.pickList(Session::Prij, office::Klient, texts::kAllRecipients),
                           session_.pickList(Session::Drz, office::Zakaznik, texts::kAllHolders));
}

void MainWindow::requestEnd()
{
    // ending_ makes closeEvent accept at once, without the question or any writing back.
    ending_ = true;
    if (endProgram)
        endProgram();
}

void MainWindow::showError(const QString &text) { platform_.messages.show(text, MsgKind::Error); }

// --- login ----------------------------------------------------------------------

void MainWindow::logIn()
{
    BusyCursor busy(&platform_.cursor);
    // With the users' dataset not open, nothing is checked and the login panel stays.
    if (!session_.ds(Session::Pass).isActive())
        return;
    const Session::Login r = session_.login(editLogin_->text(), editPass_->text());
    // Blocked also reaches the working area, but stops inside attempt once blockManager has closed
    // the data. Any other result only updates the title and the reminders below.
    if (r == Session::Login::Success || r == Session::Login::Blocked) {
        switchToWorkingLayout();
        ClientDataset &deals = session_.deals();
        bool blocked = false;
        // attempt shows an error's message and returns. blocked then stays false, so the status
        // panes, page and filters are still set up.
        attempt(platform_.messages, [&] {
            deals.setFilter(session_.ownDealsFilter());
            deals.setFiltered(true);
            NastavPrava();
            // Sized once the rights have hidden the panels the user does not get.
            setGeometry(fitToScreen(QRect(1, 1, 1024, 772)));
            readPlacement();
            // Starting contentWidth_ at the laid-out minimum makes widenToContent treat the window
            // as showing all it holds.
            contentWidth_ = layout()->minimumSize().width();
            if (r == Session::Login::Blocked) {
                blockManager();
                blocked = true;
                return;
            }
            // isAdm1 users get restrictToBranches on top of the own-deals filter.
            if (session_.isAdm1())
                session_.restrictToBranches();
        });
        if (blocked)
            return;
        pane_[0]->setText(QStringLiteral("Dnešní datum: ") + platform_.clock.today().toString(QStringLiteral("d.M.yyyy")));
        updateStatusPanes();
        pages_->setCurrentIndex(0);
        dealList_->grid()->setFocus();
        dealList_->initFiltersAfterLogin();
    }
    // The title and the reminders are updated for every result, a failed login included.
    setWindowTitle(session_.caption());
    officePage_->reminders().loginAttempt(officePage_->reminderBox()->isChecked());
}

QRect MainWindow::fitToScreen(QRect r) const
{
    const QScreen *s = screen();
    if (!s)
        return r;
    // The frame the window manager adds, where it is known already, must fit too.
    const QRect outer = frameGeometry(), inner = geometry();
    // The frame margins are the difference between the frame and client geometry. They are zero
    // while no frame is known.
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                         outer.bottom() - inner.bottom());
    const QRect room = s->availableGeometry().marginsRemoved(frame);
    // The size is bounded by the room but kept at least minimumSize; then the window is pushed
    // inside the room. Example: with a room 1920 wide starting at 0, a 1024-wide window at left
    // 1500 gets left min(1500, 1920 - 1024) = 896. A window wider than the room gets left
    // room.left().
    r.setSize(r.size().boundedTo(room.size()).expandedTo(minimumSize()));
    r.moveLeft(std::max(room.left(), std::min(r.left(), room.right() + 1 - r.width())));
    r.moveTop(std::max(room.top(), std::min(r.top(), room.bottom() + 1 - r.height())));
    return r;
}

void MainWindow::switchToWorkingLayout()
{
    // An explicit minimum keeps the layout from widening the window past its design size.
    setMinimumSize(800, 600);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    stack_->setCurrentIndex(1);
    statusBar()->show();
    attachMenu(false);
}

void MainWindow::NastavPrava()
{
    // rightsLayout decides from the roles and the user name which panels, print groups and program
    // items are shown.
    const RightsLayout r = rightsLayout(session_.isAdm(), session_.isAdm1(), session_.isUsr(), session_.userName());
    dealList_->applyRights(r);
    grpAdmin_->setVisible(r.adminPrint);
    grpUsr_->setVisible(r.userPrint);
    itemUsers_->setVisible(r.userEditItem);
    itemSettings_->setVisible(r.settingsItem);
}

void MainWindow::blockManager()
{
    // The Program group stays usable apart from the users and settings items, so help, about and
    // exit still work.
    blocked_ = true;
    dealList_->block();
    pages_->setEnabled(false);
    grpStyles_->setEnabled(false);
    grpAdmin_->setEnabled(false);
    grpUsr_->setEnabled(false);
    grpOffice_->setEnabled(false);
    grpOfficePrint_->setEnabled(false);
    // The data goes off: nothing is left for the user and settings windows to edit.
    itemUsers_->setEnabled(false);
    itemSettings_->setEnabled(false);
    platform_.messages.show(texts::kBlockedManager);
    // The message comes before the deals are written back and every dataset is closed.
    session_.writeBackDeals();
    session_.closeAll();
}

void MainWindow::updateStatusPanes()
{
    ClientDataset &deals = session_.deals();
    // With the deals closed, the panes keep their last texts.
    if (!deals.isActive())
        return;
    pane_[1]->setText(lastChangeText(deals));
    pane_[3]->setText(dealCountText(deals));
}

// --- year -----------------------------------------------------------------------

void MainWindow::openOtherYear()
{
    BusyCursor busy(&platform_.cursor);
    ClientDataset &deals = session_.deals();
    // Closing the list would drop the changes not yet on the server: write them first,
    // and keep this year open when some cannot be written and the user does not want to lose them.
    if (deals.isActive() && deals.hasPendingChanges()) {
        const ApplyResult r = deals.applyUpdates(ClientDataset::kNoLimit);
        if (deals.hasPendingChanges()
            && platform_.messages.ask(texts::unwrittenQuestion({texts::kUnwrittenDeals}, r.lastError, texts::kGoOnYear),
                                      Buttons::YesNo, MsgKind::Warning)
                   != Answer::Yes) {
            updateStatusPanes();
            return;
        }
    }
    // Closed even when nothing was pending, and also when the user chose to go on with changes
    // still unwritten.
    deals.close();
    // A choice of -1 keeps the statement, so the same year opens again.
    const int chosen = chooseYear ? chooseYear(session_.yearChoices()) : -1;
    if (chosen >= 0) {
        session_.statement = session_.yearStatements().value(chosen);
        setWindowTitle(session_.caption());
    }
    // A failed reopening shows its message; the panes then keep their old text, as the deals are
    // not active.
    attempt(platform_.messages, [this] {
        session_.openDeals();
        dealList_->PrepocitejSoucty();
    });
    updateStatusPanes();
    update();
}

// --- pages and groups -------------------------------------------------------------

void MainWindow::pageChanged(int index)
{
    // Index 1 is the office page, with bar2_ and menu2_; every other page uses bar1_ and menu1_.
    const bool office = index == 1;
    bar1_->setVisible(!office);
    bar2_->setVisible(office);
    attachMenu(office);
    // On the pick-list pages the record commands of grpStyles_ are hidden and each list goes to
    // its first entry; the deal list shows them again.
    switch (index) {
    case 2:
        modelsPage_->toFirst();
        grpStyles_->hide();
        break;
    case 3:
        leasingPage_->toFirst();
        grpStyles_->hide();
        break;
    case 4:
        partiesPage_->toFirst();
        grpStyles_->hide();
        break;
    case 0:
        grpStyles_->show();
        break;
    default:
        break;
    }
}

void MainWindow::foldOtherGroups()
{
    for (SideGroup *g : {grpStyles_, grpAdmin_, grpUsr_, grpProg_})
        g->setOpen(false);
}

void MainWindow::unfoldOtherGroups()
{
    for (SideGroup *g : {grpStyles_, grpAdmin_, grpUsr_, grpProg_})
        g->setOpen(true);
}

bool MainWindow::SpustSoubor(const QString &file, const QString &parameters, const QString &folder)
{
    // splitCommand keeps quoted parts together. With neither parameters nor a folder, the file
    // goes to shell.open; otherwise it is started with the split arguments in folder.
    const QStringList args = QProcess::splitCommand(parameters);
    if (parameters.isEmpty() && folder.isEmpty())
        return platform_.shell.open(file);
    return platform_.shell.start(file, args, folder);
}

// --- settings ---------------------------------------------------------------------

void MainWindow::readGridLayout(QTableView *grid, const QString &section, const QString &gridName)
{
    // The grid's model must be a DatasetModel. Keys are gridName, a dot and the field's name;
    // values are "position,width".
    auto *model = static_cast<DatasetModel *>(grid->model());
    QHeaderView *h = grid->horizontalHeader();
    std::vector<std::pair<int, int>> wanted;   // (position, logical column)
    for (int c = 0; c < model->columnCount(); ++c) {
        // gridusr belongs to the deals dataset, and any other grid name to the office dataset.
        const QString key = gridName + QLatin1Char('.') + session_.ds(gridName == QLatin1String("gridusr") ? Session::Deals : Session::Office).fieldDef(model->fieldAt(c)).nameStr();
        const QStringList parts = session_.iniValue(section, key).split(QLatin1Char(','));
        // Values that are not two comma-separated parts are skipped; a width counts only when it
        // is a positive number.
        if (parts.size() != 2)
            continue;
        bool okPos = false, okWidth = false;
        const int pos = parts[0].toInt(&okPos), width = parts[1].toInt(&okWidth);
        if (okWidth && width > 0)
            grid->setColumnWidth(c, width);
        if (okPos)
            wanted.emplace_back(pos, c);
    }
    // Moves go in ascending target position so a later move does not push an already placed column
    // away. Example: saved positions A 2, B 0, C 1 give moves B to 0 and C to 1, and A ends at 2.
    std::sort(wanted.begin(), wanted.end());
    for (const auto &[pos, column] : wanted)
        if (pos >= 0 && pos < model->columnCount())
            h->moveSection(h->visualIndex(column), pos);
}

void MainWindow::writeGridLayout(QTableView *grid, const QString &section, const QString &gridName)
{
    auto *model = static_cast<DatasetModel *>(grid->model());
    QHeaderView *h = grid->horizontalHeader();
    ClientDataset &set = session_.ds(gridName == QLatin1String("gridusr") ? Session::Deals : Session::Office);
    // Each column is saved as its visual position and width, the format readGridLayout reads.
    for (int c = 0; c < model->columnCount(); ++c)
        session_.qorIni().setValue(section, gridName + QLatin1Char('.') + set.fieldDef(model->fieldAt(c)).nameStr(),
                                   QStringLiteral("%1,%2").arg(h->visualIndex(c)).arg(grid->columnWidth(c)));
    session_.markSectionWritten(section);
}

void MainWindow::readPlacement()
{
    const QString s = QStringLiteral("Okno");
    const int dpi = screen() ? qRound(screen()->logicalDotsPerInchY()) : 96;
    // A placement saved at another DPI is ignored entirely, the maximized state included.
    if (session_.iniValue(s, QStringLiteral("PixelsPerInch")).toInt() != dpi)
        return;
    const QSize screenSize = screen() ? screen()->size() : QSize();
    const QString sized = QStringLiteral("NormPos(%1x%2)").arg(screenSize.width()).arg(screenSize.height());
    QString norm = session_.iniValue(s, sized);
    // The entry for this screen size comes first; the plain NormPos is the fallback.
    if (norm.isEmpty())
        norm = session_.iniValue(s, QStringLiteral("NormPos"));
    // Saved on a monitor that is gone, or nonsense: keep the window where it can be seen.
    QList<QRect> screens;
    for (QScreen *sc : QGuiApplication::screens())
        screens << sc->availableGeometry();
    QRect placed;
    if (placementOnScreens(norm, screens, &placed))
        setGeometry(placed);
    // ShowCmd 3 is what writePlacement saves for a maximized window.
    if (session_.iniValue(s, QStringLiteral("ShowCmd")).toInt() == 3)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::writePlacement()
{
    const QString s = QStringLiteral("Okno");
    IniFile &ini = session_.qorIni();
    // A maximized window saves its restored rectangle.
    const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
    // Saved as left, top, left + width, top + height: a 1024 × 772 window at (10, 20) gives
    // "10,20,1034,792".
    const QString norm = QStringLiteral("%1,%2,%3,%4").arg(g.left()).arg(g.top()).arg(g.left() + g.width()).arg(g.top() + g.height());
    const QSize screenSize = screen() ? screen()->size() : QSize();
    const QString sizeTag = QStringLiteral("(%1x%2)").arg(screenSize.width()).arg(screenSize.height());
    ini.setValue(s, QStringLiteral("Flags"), QStringLiteral("0"));
    ini.setValue(s, QStringLiteral("ShowCmd"), isMaximized() ? QStringLiteral("3") : QStringLiteral("1"));
    ini.setValue(s, QStringLiteral("PixelsPerInch"), QString::number(screen() ? qRound(screen()->logicalDotsPerInchY()) : 96));
    ini.setValue(s, QStringLiteral("MinMaxPos"), QStringLiteral("-1,-1,-1,-1"));
    ini.setValue(s, QStringLiteral("MinMaxPos") + sizeTag, QStringLiteral("-1,-1,-1,-1"));
    // Written both plain and under this screen size, which readPlacement prefers.
    ini.setValue(s, QStringLiteral("NormPos"), norm);
    ini.setValue(s, QStringLiteral("NormPos") + sizeTag, norm);
}

// --- end --------------------------------------------------------------------------

void MainWindow::closeEvent(QCloseEvent *e)
{
    // Set by requestEnd: the end goes through without the question or any writing back.
    if (ending_) {
        e->accept();
        return;
    }
    const Answer a = platform_.messages.ask(texts::kCloseQuestion, Buttons::OkCancel);
    update();
    if (a != Answer::Ok) {
        e->ignore();
        return;
    }
    BusyCursor busy(&platform_.cursor);
    // What is typed in a list's cell goes with the rest.
    if (!EditGrid::commitAll(this)) {
        e->ignore();
        return;
    }
    // The deals count as unwritten when the connection was lost, rows were refused or changes are
    // still pending.
    const ApplyResult r = session_.writeBackDeals();
    QStringList unwritten;
    QString error = r.lastError;
    if (r.connectionLost || r.refused > 0 || session_.deals().hasPendingChanges())
        unwritten << texts::kUnwrittenDeals;
    // The lists' write-back gets the error pointer only when the deals left no error, so the
    // message shows the first error.
    unwritten << listWriteBack_->finish(error.isEmpty() ? &error : nullptr);
    if (!unwritten.isEmpty()) {
        // Closing now would drop changes the user believes saved: let the user decide.
        const QString text = texts::unwrittenQuestion(unwritten, error, texts::kGoOnEnd);
        if (platform_.messages.ask(text, Buttons::YesNo, MsgKind::Warning) != Answer::Yes) {
            e->ignore();
            return;
        }
    }
    // Settings are saved only once the window is sure to close.
    FormClose();
    e->accept();
}

void MainWindow::FormClose()
{
    // The datasets are closed before the settings go into the ini file.
    session_.closeAll();
    IniFile &ini = session_.qorIni();
    ini.setValue(QStringLiteral("QOR"), QStringLiteral("EditNastav_ex_Text"), session_.statement);
    ini.setValue(QStringLiteral("QOR"), QStringLiteral("EditLogin_Text"), editLogin_->text());
    writeGridLayout(dealList_->grid(), QStringLiteral("QOR\\TF_hlavnigridusr"), QStringLiteral("gridusr"));
    writeGridLayout(officePage_->grid(), QStringLiteral("QOR\\TF_hlavnigr_zak"), QStringLiteral("gr_zak"));
    for (QRadioButton *r : dealList_->sortChoices())
        ini.setBool(QStringLiteral("Index"), r->objectName() + QStringLiteral("_Checked"), r->isChecked());
    for (QRadioButton *r : officePage_->sortChoices())
        ini.setBool(QStringLiteral("IndexOff"), r->objectName() + QStringLiteral("_Checked"), r->isChecked());
    ini.setBool(QStringLiteral("IndexOff"), QStringLiteral("box_up_eoff1_Checked"), officePage_->reminderBox()->isChecked());
    writePlacement();
    // Only these four sections are saved; a failed write is reported, but the window still closes.
    if (!session_.saveQorIni({QStringLiteral("QOR"), QStringLiteral("Index"), QStringLiteral("IndexOff"), QStringLiteral("Okno")}))
        showError(QStringLiteral("Soubor \"qor.ini\" nelze zapsat."));
}

HistoryWindow *MainWindow::showChangeHistory()
{
    auto *w = new HistoryWindow(QStringLiteral("Historie změn"), true, this);
    // The window deletes itself on close; the hooks capture w and are held by it.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->complain = [this](const QString &text) { platform_.messages.show(text); };
    w->reload = [this, w](const QDate &from, const QDate &to) {
        std::vector<report::HistoryEntry> entries;
        QString error;
        BusyCursor busy(&platform_.cursor);
        // On a read error the message is shown and the list keeps its previous entries.
        if (!report::readListedDealsHistory(session_.deals(), session_.connection(), from, to, &entries, &error)) {
            platform_.messages.show(report::historyReadError(error), MsgKind::Error);
            return;
        }
        w->setEntries(std::move(entries));
    };
    w->exportWorkbook = [this, w] {
        // The model writes its workbook to the file that exportToTemp names in the program's temp
        // folder.
        report::exportToTemp(programTempFolder(), QStringLiteral("Historie změn"), platform_.clock.today(), platform_.messages,
                             platform_.shell, platform_.files,
                             [w](const QString &file, QString *error) { return w->model().writeWorkbook(file, error); });
    };
    // The default period runs from 1 January of this year to today and is read before the window
    // opens.
    const QDate today = platform_.clock.today();
    w->fromEdit()->setText(values::formatDate(QDate(today.year(), 1, 1)));
    w->toEdit()->setText(values::formatDate(today));
    w->reload(QDate(today.year(), 1, 1), today);
    w->open();
    return w;
}

} // namespace qor
