// The demo database as a user meets it: every demo deal opens in the edit form
// and closes again with Esc untouched, and each demo login gets the layout of
// the role it is named for.

#include "demo.h"
#include "gui/dealform.h"
#include "gui/mainwindow.h"
#include "appharness.h"
#include "testdb.h"

#include <QDir>
#include <QSet>
#include <QTest>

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
            DealEditForm *form = h.window->prepareDealForm(false);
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
        QTest::newRow("manager without ADM") << "vp-bez-adm" << false << "111111" << QStringList();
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
};

QTEST_MAIN(TestDemoData)
#include "tst_demodata.moc"
