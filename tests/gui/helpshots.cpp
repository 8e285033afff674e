// The screenshots of the user manual (Help/img): the real windows on a demo
// database, offscreen, grabbed into PNG files.
//
//   QT_QPA_PLATFORM=offscreen build/tests/helpshots Help/img
//
// Windows and controls are reached by their object names, so that the shots
// follow the program as it is built.

#include "demo.h"
#include "gui/application.h"
#include "gui/dealform.h"
#include "gui/deallistpage.h"
#include "gui/historywindow.h"
#include "gui/mainwindow.h"
#include "gui/monthend.h"
#include "gui/reportcommands.h"
#include "reports/monthend.h"
#include "gui/sidebar.h"
#include "reports/graphstats.h"
#include "gui/yeardialog.h"
#include "appharness.h"
#include "testdb.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <cstdio>

using namespace qor;

namespace {

QDir out;
int failures = 0;

// Hidden and shown controls lay out in posted events; let them all run first.
void settle()
{
    for (int k = 0; k < 3; ++k) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QTest::qWait(100);
    }
}

// onlyContents: down to the lowest child, without the empty rest of a tall panel.
void save(QWidget *w, const char *name, bool onlyContents = false)
{
    if (!w) {
        std::fprintf(stderr, "helpshots: no window for %s\n", name);
        ++failures;
        return;
    }
    settle();
    const QString path = out.filePath(QLatin1String(name) + QStringLiteral(".png"));
    QRect area = w->rect();
    if (onlyContents)
        area.setBottom(std::min(area.bottom(), w->childrenRect().bottom() + 4));
    if (!w->grab(area).save(path, "PNG", 9)) {
        std::fprintf(stderr, "helpshots: cannot write %s\n", qPrintable(path));
        ++failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

struct Demo {
    std::unique_ptr<test::TestDb> db;
    qordb::DemoResult result;

    // fromYear: the month-end overview compares with the year before.
    explicit Demo(int fromYear = 2026)
    {
        db = test::TestDb::create(Dialect::SQLite, QStringLiteral("helpshots"));
        qordb::DemoOptions opt;
        opt.fromYear = fromYear;
        opt.toYear = 2026;
        opt.dealsPerYear = 60;
        opt.trialDeals = 20;
        opt.today = QDate(2026, 12, 13);
        QString error;
        if (!qordb::fillDemo(db->conn->db(), db->dialect(), opt, &result, &error))
            qFatal("demo data: %s", qPrintable(error));
        test::writeSqliteServerDat(db->dir.path());
        // The report templates, as an installed program folder has them.
        QDir(db->dir.path()).mkdir(QStringLiteral("print"));
        for (const QString &f : QDir(QStringLiteral(QOR_PRINT_DIR)).entryList(QDir::Files))
            QFile::copy(QDir(QStringLiteral(QOR_PRINT_DIR)).filePath(f), QDir(db->dir.path()).filePath(QStringLiteral("print/") + f));
        // The year 2026 is open, sorted by date.
        test::writeFile(db->dir.path(), QStringLiteral("qor.ini"),
                        QStringLiteral("[QOR]\nEditNastav_ex_Text=SELECT * from qor2026\n[Index]\nRdatum_Checked=True\n"));
    }
    QString dir() const { return db->dir.path(); }
    QString password(const QString &login) const
    {
        for (const qordb::DemoUser &u : result.users)
            if (u.login == login)
                return u.password;
        return {};
    }
};

// A deal with an intermediary and received support shows most of the form filled in.
void gotoRichDeal(ClientDataset &deals)
{
    for (int k = 0; k < deals.recordCount(); ++k) {
        deals.setRecNo(k);
        if (!deals.text(deal::ZPROSTREDK).isEmpty() && !deals.text(deal::PODPORADOS).isEmpty()
            && !deals.text(deal::LISSPOL).isEmpty())
            return;
    }
    deals.first();
}

void administratorShots(const Demo &demo)
{
    test::AppHarness h(demo.dir());
    MainWindow *win = h.window.get();
    win->show();
    auto *login = h.w<QLineEdit>("EditLogin");
    login->setText(QStringLiteral("ekonom"));
    h.w<QLineEdit>("EditPass")->setText(QStringLiteral("heslo"));
    save(win, "prihlaseni");

    h.login(QStringLiteral("ekonom"), demo.password(QStringLiteral("ekonom")));
    if (!win->loggedIn())
        qFatal("helpshots: the administrator did not log in: %s", qPrintable(h.messages.texts().join(u'|')));
    win->setGeometry(1, 1, 1024, 740);
    save(win, "hlavni-okno");

    // The filter strip: both panels' place and the totals.
    QWidget *strip = h.w<QGroupBox>("GroupBox6");
    while (strip && !strip->findChild<QGroupBox *>(QStringLiteral("totals")))
        strip = strip->parentWidget();
    save(strip, "filtry");

    if (auto *menuButton = h.w<QToolButton>("filtrMenuAdm")) {
        QMenu *menu = menuButton->menu();
        menu->popup(menuButton->mapToGlobal(QPoint(0, menuButton->height())));
        save(menu, "filtry-menu");
        menu->hide();
    }

    // The side bar with the shortcut group open.
    if (auto *shortcuts = h.w<SideGroup>("grpZkrat")) {
        shortcuts->setOpen(true);
        save(h.w<QWidget>("RzGroupBar1"), "zkratky", true);
        shortcuts->setOpen(false);
    }

    // The print group and a report in its preview, which is modal: grabbed from within.
    save(h.w<QWidget>("RzGroupBar1"), "tisk-panel", true);
    if (auto *item = h.w<QToolButton>("grpAdminItems0")) {
        QTimer::singleShot(300, [] {
            QWidget *preview = QApplication::activeModalWidget();
            if (!preview) {
                std::fprintf(stderr, "helpshots: no report preview\n");
                ++failures;
                return;
            }
            preview->resize(900, 700);
            save(preview, "nahled");
            preview->close();
        });
        item->click();
    }

    // The year dialog as the side-bar item shows it.
    {
        YearDialog year(h.session->yearChoices(), int(h.session->yearStatements().indexOf(h.session->statement)), win);
        year.show();
        save(&year, "rok");
    }

    auto *list = win->findChild<DealListPage *>();
    if (!list)
        qFatal("helpshots: no deal list page");
    list->showSearch();
    if (QWidget *search = list->searchDialog()) {
        search->findChild<QLineEdit *>(QStringLiteral("Edit1"))->setText(QStringLiteral("Octavia"));
        save(search, "hledani");
        search->close();
    }

    if (QDialog *dates = win->findChild<QDialog *>(QStringLiteral("TQueryCustDlg"))) {
        // As the administrator's filter with "Filtrovat datum" ticked asks: OK and Storno.
        for (const char *hidden : {"OkBtn", "OkBtn1"})
            if (auto *b = dates->findChild<QPushButton *>(QLatin1String(hidden)))
                b->hide();
        dates->findChild<QLineEdit *>(QStringLiteral("FromEdit"))->setText(QStringLiteral("1.11.2026"));
        dates->findChild<QLineEdit *>(QStringLiteral("ToEdit"))->setText(QStringLiteral("1.12.2026"));
        dates->show();
        save(dates, "datum");
        dates->hide();
    }

    // The deal edit form on a deal with most fields filled in.
    gotoRichDeal(h.session->deals());
    if (DealEditForm *form = list->prepareDealForm(false)) {
        form->show();
        save(form, "formular");
        form->hide();
    }
    // A new deal: the required fields in yellow.
    if (DealEditForm *form = list->prepareDealForm(true)) {
        form->show();
        save(form, "formular-novy");
        form->hide();
        h.session->deals().cancel();
    }

    // The planner page after "Kontrola alarmu": the reminders of the day in the list below.
    if (auto *pages = h.w<QTabWidget>("PageControlO")) {
        pages->setCurrentIndex(1);
        if (auto *check = h.w<QToolButton>("RzGroup2Items7"))
            check->click();
        save(win, "planovac-alarmy");
        pages->setCurrentIndex(0);
    }

    // The pick-list pages.
    if (auto *pages = h.w<QTabWidget>("PageControlO")) {
        pages->setCurrentIndex(2);
        save(win, "ciselniky-modely");
        pages->setCurrentIndex(4);
        save(pages->currentWidget(), "ciselniky-zprostredkovatele");
        pages->setCurrentIndex(0);
    }
    win->hide();
}

void salesmanShots(const Demo &demo)
{
    test::AppHarness h(demo.dir());
    MainWindow *win = h.window.get();
    win->show();
    h.login(QStringLiteral("novak"), demo.password(QStringLiteral("novak")));
    if (!win->loggedIn())
        qFatal("helpshots: the salesman did not log in: %s", qPrintable(h.messages.texts().join(u'|')));
    win->setGeometry(1, 1, 1024, 740);
    save(win, "prodejce");
    QGroupBox *panel = h.w<QGroupBox>("GroupBox4");
    save(panel, "filtry-prodejce");
    gotoRichDeal(h.session->deals());
    auto *list = win->findChild<DealListPage *>();
    if (!list)
        qFatal("helpshots: no deal list page");
    if (DealEditForm *form = list->prepareDealForm(false)) {
        form->show();
        save(form, "formular-prodejce");
        form->hide();
    }
    win->hide();
}

// The graph panel over the totals with rows of each kind, and the first page of the sellers' graph report.
void graphShots(const Demo &demo)
{
    test::AppHarness h(demo.dir());
    MainWindow *win = h.window.get();
    win->show();
    h.login(QStringLiteral("ekonom"), demo.password(QStringLiteral("ekonom")));
    if (!win->loggedIn())
        qFatal("helpshots: the administrator did not log in: %s", qPrintable(h.messages.texts().join(u'|')));
    win->setGeometry(1, 1, 1024, 740);
    auto *list = win->findChild<DealListPage *>();
    if (!list)
        qFatal("helpshots: no deal list page");
    // Picks the first entries of a list after its all-entry and adds each as a row.
    auto addRows = [&](const char *listName, const char *button, int count) {
        auto *box = h.w<QComboBox>(listName);
        for (int k = 1; box && k <= count && k < box->count(); ++k) {
            box->setCurrentIndex(k);
            emit box->activated(k);
            if (auto *b = h.w<QToolButton>(button))
                b->click();
        }
    };
    QWidget *strip = h.w<QGroupBox>("GroupBox6");
    while (strip && !strip->findChild<QGroupBox *>(QStringLiteral("totals")))
        strip = strip->parentWidget();
    if (auto *yes = h.w<QRadioButton>("RzRadioButton2"))
        yes->click();
    if (auto *kind = h.w<QRadioButton>("box_graf_obch"))
        kind->click();
    addRows("EditUser", "btn_graf_prd", 4);
    save(strip, "grafy-prodejci");
    QString message;
    if (std::unique_ptr<report::PreparedReport> r = list->graphStats().prepare(report::GraphStats::Kind::Seller, &message)) {
        const double scale = 1.25;
        QImage page((r->pageSize() * scale).toSize(), QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter p(&page);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.scale(scale, scale);
        r->paint(p, 0);
        p.end();
        const QString path = out.filePath(QStringLiteral("grafy-sestava.png"));
        if (page.save(path, "PNG", 9))
            std::printf("%s\n", qPrintable(path));
        else
            ++failures;
    } else {
        std::fprintf(stderr, "helpshots: %s\n", qPrintable(message));
        ++failures;
    }
    h.w<QComboBox>("EditUser")->setCurrentIndex(0);
    h.messages.answers = {Answer::Yes};
    if (auto *kind = h.w<QRadioButton>("box_graf_mr"))
        kind->click();
    addRows("Edit_Model", "btn_graf_mr", 5);
    save(strip, "grafy-modely");
    win->hide();
}

// A prepared report's page as the preview shows it.
void savePage(const report::PreparedReport &r, int page, const char *name)
{
    const double scale = 1.25;
    QImage img((r.pageSize() * scale).toSize(), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.scale(scale, scale);
    r.paint(p, page);
    p.end();
    const QString path = out.filePath(QLatin1String(name) + QStringLiteral(".png"));
    if (img.save(path, "PNG", 9))
        std::printf("%s\n", qPrintable(path));
    else
        ++failures;
}

// The commission statement's dialog and a page of it, the gross profit overview alone and beside last year.
void monthEndShots(const Demo &demo)
{
    test::AppHarness h(demo.dir());
    MainWindow *win = h.window.get();
    win->show();
    h.login(QStringLiteral("ekonom"), demo.password(QStringLiteral("ekonom")));
    if (!win->loggedIn())
        qFatal("helpshots: the administrator did not log in");
    win->setGeometry(1, 1, 1024, 740);
    ReportCommands *commands = win->reportCommands();
    commands->dialogShown = [](QDialog &d) {
        QTimer::singleShot(300, &d, [&d] {
            if (auto *overview = qobject_cast<ProfitWindow *>(&d)) {
                save(overview, "zisk-okno");
                overview->findChild<QCheckBox *>(QStringLiteral("LoniBox"))->setChecked(true);
                save(overview, "zisk-okno-loni");
            } else {
                save(&d, "provize-dialog");
            }
            d.reject();
        });
    };
    if (auto *item = h.w<QToolButton>("grpAdminProvize"))
        item->click();
    if (auto *item = h.w<QToolButton>("grpAdminZisk"))
        item->click();
    report::CommissionStatement statement(*h.session, win->dealListPage()->totals(), h.clock);
    QString message;
    if (auto r = statement.prepare(QDate(2026, 11, 1), QDate(2026, 11, 30), QStringLiteral("Jan Novák"), &message))
        savePage(*r, 0, "provize-sestava");
    else {
        std::fprintf(stderr, "helpshots: %s\n", qPrintable(message));
        ++failures;
    }
    win->hide();
}

} // namespace

// The history of a deal changed a few times, in its form and in the main window's list.
void historyShots(const Demo &demo)
{
    test::AppHarness h(demo.dir());
    MainWindow *win = h.window.get();
    win->show();
    h.login(QStringLiteral("ekonom"), demo.password(QStringLiteral("ekonom")));
    win->setGeometry(1, 1, 1024, 740);
    ClientDataset &deals = h.session->deals();
    gotoRichDeal(deals);
    const int pos = deals.recNo();
    const auto change = [&](const FieldId &f, const QVariant &v) {
        deals.setRecNo(pos);
        deals.edit();
        deals.setValue(f, v);
        deals.post();
        if (!deals.applyUpdates(0).ok())
            qFatal("helpshots: a change of the deal was not written");
    };
    change(deal::SLEVA, deals.asFloat(deal::SLEVA) + 5000);
    change(deal::PODPORADOS, deals.asFloat(deal::PODPORADOS) + 12500.5);
    change(deal::ODBERATEL, QStringLiteral("Autoservis Jih s.r.o."));
    deals.setRecNo(pos);
    if (DealEditForm *form = win->dealListPage()->prepareDealForm(false)) {
        form->show();
        if (HistoryWindow *w = form->openHistory()) {
            save(w, "historie-obchodu");
            w->close();
        }
        form->hide();
    }
    if (HistoryWindow *w = win->showChangeHistory()) {
        // The rows carry the server's clock: the period reaches to today's real date.
        w->toEdit()->setText(QDate::currentDate().toString(QStringLiteral("d.M.yyyy")));
        w->showButton()->click();
        save(w, "historie-zmen");
        w->close();
    }
    win->hide();
}

int main(int argc, char **argv)
{
    // The screens of the window tests: the working window's design size fits.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" QOR_SCREENS_JSON);
    else if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" QOR_SCREENS_JSON);
    QApplication app(argc, argv);
    // As the program sets it up: the manual shows what the user sees.
    setUpApplication(app);
    if (argc != 2) {
        std::fprintf(stderr, "usage: helpshots FOLDER\n");
        return 2;
    }
    out = QDir(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "helpshots: cannot create %s\n", argv[1]);
        return 1;
    }
    out.setPath(out.absolutePath());
    const QString startDir = QDir::currentPath();
    {
        Demo demo;
        administratorShots(demo);
        QDir::setCurrent(startDir);
        salesmanShots(demo);
        QDir::setCurrent(startDir);
        graphShots(demo);
        QDir::setCurrent(startDir);
        historyShots(demo);
        QDir::setCurrent(startDir);
    }
    {
        Demo withLastYear(2025);
        monthEndShots(withLastYear);
        QDir::setCurrent(startDir);
    }
    return failures == 0 ? 0 : 1;
}
