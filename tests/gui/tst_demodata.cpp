// The demo database as a user meets it: every demo deal opens in the edit form
// and closes again with Esc untouched, each demo login gets the layout of the
// role it is named for, and the working window shows the demo's values whole.

#include "demo.h"
#include "gui/dealform.h"
#include "gui/deallistpage.h"
#include "gui/mainwindow.h"
#include "appharness.h"
#include "testdb.h"

#include "data/datasetmodel.h"

#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace qor;
using qor::test::TestDb;

namespace {

struct DemoFolder {
    std::unique_ptr<TestDb> db;
    qordb::DemoResult demo;
    QString dir() const { return db->dir.path(); }

    DemoFolder()
    {
        db = TestDb::create(Dialect::SQLite, QStringLiteral("demo"));
        qordb::DemoOptions opt;
        opt.fromYear = opt.toYear = 2026;
        opt.dealsPerYear = 10;
        opt.trialDeals = 40;   // the table a first start opens
        opt.today = QDate(2026, 12, 13);
        QString error;
        if (!qordb::fillDemo(db->conn->db(), db->dialect(), opt, &demo, &error))
            qFatal("demo data: %s", qPrintable(error));
        qor::test::writeSqliteServerDat(dir());
    }
    QString password(const QString &login) const
    {
        for (const qordb::DemoUser &u : demo.users)
            if (u.login == login)
                return u.password;
        return {};
    }
};

struct Harness : qor::test::AppHarness {
    using AppHarness::AppHarness;
    bool shown(const char *name) { return !w<QWidget>(name)->isHidden(); }
};

} // namespace

class TestDemoData : public QObject {
    Q_OBJECT
    QString startDir;
    std::unique_ptr<DemoFolder> f;   // filled once: hashing the demo passwords takes a while

private slots:
    void initTestCase()
    {
        startDir = QDir::currentPath();
        f = std::make_unique<DemoFolder>();
    }
    void cleanup() { QDir::setCurrent(startDir); }

    void everyDealClosesWithEsc()
    {
        Harness h(f->dir());
        h.window->show();
        h.login(QStringLiteral("ekonom"), f->password(QStringLiteral("ekonom")));
        QVERIFY(h.window->loggedIn());
        ClientDataset &deals = h.session->deals();
        QVERIFY(deals.recordCount() > 0);
        for (int k = 0; k < deals.recordCount(); ++k) {
            deals.setRecNo(k);
            const QString invoice = deals.text(QStringLiteral("CISFAKADP"));
            DealEditForm *form = h.window->dealListPage()->prepareDealForm(false);
            form->show();
            form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(form));
            QTest::keyClick(form->focusWidget(), Qt::Key_Escape);
            QVERIFY2(!form->isVisible(), qPrintable(invoice + QLatin1String(": ") + h.messages.texts().join(u'|')));
            QCOMPARE(h.messages.texts(), QStringList());
        }
        QVERIFY(!deals.hasPendingChanges());
    }

    void loginsHaveTheirRoles_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<QString>("visible");   // adminPrint userPrint adminFilter userFilter users settings
        QTest::addColumn<QStringList>("branches");   // of the listed deals; empty: not checked
        QTest::newRow("administrator") << "ekonom" << false << "101011" << QStringList{"O", "S", "VW", "VWU"};
        QTest::newRow("sales manager") << "kucera" << false << "101000" << QStringList{"VW", "VWU"};
        QTest::newRow("salesman") << "novak" << false << "010100" << QStringList();
        // The window design, but never the user and settings windows.
        QTest::newRow("manager without ADM") << "vp-bez-adm" << false << "111100" << QStringList();
        QTest::newRow("manager without branches") << "vp-bez-provozu" << true << "" << QStringList();
    }
    void loginsHaveTheirRoles()
    {
        QFETCH(QString, login);
        QFETCH(bool, blocked);
        QFETCH(QString, visible);
        QFETCH(QStringList, branches);
        Harness h(f->dir());
        h.window->show();
        h.login(login, f->password(login));
        QCOMPARE(h.window->blocked(), blocked);
        if (blocked)
            return;
        QVERIFY(h.window->loggedIn());
        QString got;
        for (const char *n : {"grpAdmin", "grpUsr", "GroupBox6", "GroupBox4", "grpProgItems0", "grpProgItems1"})
            got += h.shown(n) ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(got, visible);
        if (branches.isEmpty())
            return;
        ClientDataset &deals = h.session->deals();
        QSet<QString> seen;
        for (deals.first(); !deals.eof(); deals.next())
            seen.insert(deals.text(QStringLiteral("PROVOZ")));
        QStringList listed = seen.values();
        listed.sort();
        QCOMPARE(listed, branches);
    }

    // The grid shows dates, branches, numbers and invoice numbers whole; only
    // names may be cut.
    void gridShowsValuesWhole()
    {
        Harness h(f->dir());
        h.window->show();
        h.login(QStringLiteral("ekonom"), f->password(QStringLiteral("ekonom")));
        auto *grid = h.w<QTableView>("gridusr");
        auto *model = static_cast<DatasetModel *>(grid->model());
        ClientDataset &deals = h.session->deals();
        const QFontMetrics fm(grid->font());
        // The cell's text rectangle: the focus frame margins and the grid line off the column.
        const int chrome = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1) + 1;
        bool twoDigitDate = false;
        for (const char *field : {"DATUM", "PROVOZ", "VIN", "CISLOKOMIS", "NAKCENABEZ", "DODMONT", "PRODCENACE",
                                  "CISFAKADP", "CISFAKSKOD", "CISFAKSER", "CISLISSML"}) {
            int column = -1;
            for (int c = 0; c < model->columnCount(); ++c)
                if (model->fieldAt(c) == deals.field(QLatin1String(field)))
                    column = c;
            QVERIFY2(column >= 0, field);
            for (int row = 0; row < model->rowCount(); ++row) {
                const QString text = model->data(model->index(row, column), Qt::DisplayRole).toString();
                twoDigitDate = twoDigitDate || (qstrcmp(field, "DATUM") == 0 && text.size() == 10);
                QVERIFY2(fm.horizontalAdvance(text) + chrome <= grid->columnWidth(column),
                         qPrintable(QStringLiteral("%1: %2 in %3 px").arg(QLatin1String(field), text).arg(grid->columnWidth(column))));
            }
        }
        QVERIFY(twoDigitDate);   // the widest date was among them
    }

    // On a 1024 × 768 screen the working window stays on the screen and nothing in
    // the filter strip or the status bar is squeezed below what its text needs.
    void layoutFitsSmallScreen()
    {
        QScreen *small = nullptr;
        for (QScreen *s : QGuiApplication::screens())
            if (s->size() == QSize(1024, 768))
                small = s;
        if (!small)
            QSKIP("needs the offscreen screens of the test configuration");
        Harness h(f->dir());
        h.window->setScreen(small);
        h.window->move(small->geometry().topLeft());
        h.window->show();
        h.login(QStringLiteral("ekonom"), f->password(QStringLiteral("ekonom")));
        QVERIFY(h.window->loggedIn());
        for (int k = 0; k < 3; ++k)   // the totals relaid out for their texts, up to the window
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QVERIFY2(small->availableGeometry().contains(h.window->frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(h.window->x()).arg(h.window->y()).arg(h.window->width()).arg(h.window->height())));
        auto *pane = h.w<QLabel>("pane4");
        QVERIFY(small->availableGeometry().contains(QRect(pane->mapToGlobal(QPoint(0, 0)), pane->size())));
        // Each choice of the panel shows its all-entry whole.
        for (QComboBox *box : h.w<QWidget>("GroupBox6")->findChildren<QComboBox *>()) {
            QStyleOptionComboBox opt;
            opt.initFrom(box);
            const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, box);
            QVERIFY2(field.width() >= box->fontMetrics().horizontalAdvance(box->itemText(0)), qPrintable(box->itemText(0)));
        }
        // Every control of the strip gets at least the width its text needs.
        for (const char *name : {"GroupBox6", "totals", "boxDat", "box_oj", "box_zam"}) {
            auto *w = h.w<QWidget>(name);
            QVERIFY2(w->width() >= w->minimumSizeHint().width(), name);
        }
        // The last change with a long full name and a two-digit date.
        auto *change = h.w<QLabel>("pane2");
        const QString longest = QStringLiteral("Naposledy změněno uživatelem: Ing. Jaroslava Procházková - dne: 28.12.2026");
        QVERIFY2(change->width() >= change->fontMetrics().horizontalAdvance(longest), qPrintable(QString::number(change->width())));
    }
};

QTEST_MAIN(TestDemoData)
#include "tst_demodata.moc"
