// The pick lists offscreen: the "P." checks of the deal edit form, the list
// pages with their write-back, and the filter lists that follow a change.

#include "app/password.h"
#include "deals/lookup.h"
#include "gui/dbnavigator.h"
#include "gui/dealform.h"
#include "gui/mainwindow.h"
#include "platform/scripted.h"
#include "appharness.h"
#include "testdb.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace qor;
using qor::test::TestDb;

namespace {

const QString kPassword = QStringLiteral("heslo");

struct Folder {
    std::unique_ptr<TestDb> db;
    QString dir() const { return db->dir.path(); }

    Folder(const QStringList &customers, const QStringList &companies)
    {
        db = TestDb::create(Dialect::SQLite, QStringLiteral("lists"));
        db->insert(QStringLiteral("pass"), {{{"JMENOAPRIJ", "Eva Adminová"}, {"LOGIN", "EKONOM"},
                                             {"PASS", password::hash(kPassword)}, {"ADM", true}, {"USR", false}}});
        for (const QString &c : customers)
            db->insert(QStringLiteral("odber"), {{{"ODBERATEL", c}}});
        for (const QString &c : companies)
            db->insert(QStringLiteral("lsspol"), {{{"LS", c}}});
        db->insert(QStringLiteral("qor"), {{{"PROVOZ", "S"}, {"PRODEJCE", "Eva Adminová"}, {"CISFAKADP", "1"}}});
        qor::test::writeSqliteServerDat(dir());
    }
    QStringList serverList(const char *table, const char *column) const
    {
        QStringList out;
        const int n = db->scalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).toInt();
        for (int k = 0; k < n; ++k)
            out << db->scalar(QStringLiteral("select %1 from %2 order by %1 limit 1 offset %3")
                                  .arg(QLatin1String(column), QLatin1String(table)).arg(k))
                       .toString();
        return out;
    }
};

struct Harness : qor::test::AppHarness {

    explicit Harness(const QString &dir) : AppHarness(dir, QDateTime(QDate(2026, 1, 1), QTime(8, 0)))
    {
        window->show();
        login(QStringLiteral("EKONOM"), kPassword);
        messages.shown.clear();
    }
    QStringList items(const char *list)
    {
        auto *box = window->findChild<QComboBox *>(QLatin1String(list));
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
    QStringList entries(Session::Dataset d, const char *field)
    {
        return session->pickList(d, field, {}).mid(1);
    }
};

} // namespace

class TestLookups : public QObject {
    Q_OBJECT
    QString startDir;

private slots:
    void initTestCase() { startDir = QDir::currentPath(); }
    void cleanup() { QDir::setCurrent(startDir); }

    void addButton_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QStringList>("after");   // the list on the server, in name order
        const QString ls = QStringLiteral("Leasingová společnost: \"");
        QTest::newRow("contained in a longer name")
            << int(LookupId::Leasing) << QStringList{"ŠKODA LEASING"} << "škoda"
            << ls + "škoda\" je již obsažena v databázi leasingových společností." << QStringList{"ŠKODA LEASING"};
        QTest::newRow("longer than the existing name")
            << int(LookupId::Leasing) << QStringList{"ŠKODA LEASING"} << "ŠKODA LEASING A.S."
            << ls + "ŠKODA LEASING A.S.\" byla zařazena do databáze leasingových společností."
            << QStringList{"ŠKODA LEASING", "ŠKODA LEASING A.S."};
        QTest::newRow("added as typed")
            << int(LookupId::Customers) << QStringList{} << "Autoservis Jih"
            << "Odběratel: \"Autoservis Jih\" byl zařazen do databáze odběratelů." << QStringList{"Autoservis Jih"};
        QTest::newRow("eleven spaces") << int(LookupId::Customers) << QStringList{} << QString(11, QLatin1Char(' '))
                                       << "Odběratel: \"           \" byl zařazen do databáze odběratelů."
                                       << QStringList{QString(11, QLatin1Char(' '))};
        QTest::newRow("ten spaces") << int(LookupId::Customers) << QStringList{} << QString(10, QLatin1Char(' '))
                                    << texts::kEmptyEntry << QStringList{};
        QTest::newRow("empty") << int(LookupId::Customers) << QStringList{} << QString() << texts::kEmptyEntry
                               << QStringList{};
    }
    void addButton()
    {
        QFETCH(int, id);
        QFETCH(QStringList, existing);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QStringList, after);
        const bool leasing = LookupId(id) == LookupId::Leasing;
        Folder f(leasing ? QStringList{} : existing, leasing ? existing : QStringList{});
        Harness h(f.dir());
        DealEditForm *form = h.window->prepareDealForm(false);
        form->show();
        const char *field = leasing ? "LISSPOL" : "ODBERATEL";
        qobject_cast<QComboBox *>(form->control(QLatin1String(field)))->setEditText(typed);
        QToolButton *button = form->addButton(LookupId(id));
        QCOMPARE(button->isEnabled(), !typed.isEmpty());
        if (button->isEnabled())
            button->click();
        else
            form->kontrola(LookupId(id));
        QCOMPARE(h.messages.texts(), QStringList{message});
        QCOMPARE(leasing ? f.serverList("lsspol", "LS") : f.serverList("odber", "ODBERATEL"), after);
        // The typed name stays in the deal as typed.
        QCOMPARE(form->editor().record().text(field), typed);
    }

    void customerRefillsBothLists()
    {
        Folder f({"Beta", "Delta"}, {});
        Harness h(f.dir());
        auto *grid = h.window->findChild<QTableView *>(QStringLiteral("DBGridOdb"));
        auto *nav = h.window->findChild<DbNavigator *>(QStringLiteral("navDBGridOdb"));
        QVERIFY(grid && nav);
        QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Odběratel"));
        QCOMPARE(grid->columnWidth(0), 368);
        nav->button(DbNavigator::Insert)->click();
        QVERIFY(grid->model()->setData(grid->model()->index(2, 0), QStringLiteral("Gama")));
        nav->button(DbNavigator::Post)->click();
        const QStringList expected{texts::kAllCustomers, "Beta", "Delta", "Gama"};
        QCOMPARE(h.items("Edit_odber"), expected);
        QCOMPARE(h.items("Edit_odber1"), expected);
        QCOMPARE(f.serverList("odber", "ODBERATEL"), (QStringList{"Beta", "Delta", "Gama"}));
        QCOMPARE(h.messages.texts(), QStringList());
    }

    void companyRefillsOnlyTheAdministratorsList()
    {
        Folder f({}, {"ČSOB Leasing"});
        Harness h(f.dir());
        ClientDataset &ls = h.session->ds(Session::Ls);
        ls.append();
        ls.setText(QStringLiteral("LS"), QStringLiteral("Arval"));
        ls.post();
        QCOMPARE(h.items("Edit_ls"), (QStringList{texts::kAllCompanies, "Arval", "ČSOB Leasing"}));
        QCOMPARE(h.items("Edit_ls1"), (QStringList{texts::kAllCompanies, "ČSOB Leasing"}));
        // Deleting asks first.
        auto *nav = h.window->findChild<DbNavigator *>(QStringLiteral("navDBGridLS"));
        ls.first();
        h.messages.answers = {Answer::Ok};
        nav->button(DbNavigator::Delete)->click();
        QCOMPARE(h.messages.texts(), QStringList{DbNavigator::kDeleteQuestion});
        QCOMPARE(f.serverList("lsspol", "LS"), QStringList{"ČSOB Leasing"});
        QCOMPARE(h.items("Edit_ls"), (QStringList{texts::kAllCompanies, "ČSOB Leasing"}));
    }

    void refusedChangeIsToldOnceAndKept()
    {
        Folder f({"Beta"}, {});
        Harness h(f.dir());
        f.db->scalar(QStringLiteral("update odber set ODBERATEL = 'Beta s.r.o.'"));   // another user
        ClientDataset &odb = h.session->ds(Session::Odber);
        odb.first();
        odb.edit();
        odb.setText(QStringLiteral("ODBERATEL"), QStringLiteral("Beta a.s."));
        odb.post();
        QCOMPARE(h.messages.shown.size(), 1);
        QVERIFY(h.messages.shown.first().text.startsWith(QStringLiteral("Změnu seznamu se nepodařilo zapsat na server")));
        QVERIFY(odb.hasPendingChanges());
        odb.append();
        odb.setText(QStringLiteral("ODBERATEL"), QStringLiteral("Cyril"));
        odb.post();
        QCOMPARE(h.messages.shown.size(), 1);
        QVERIFY(odb.hasPendingChanges());
        // The refused change stays in the list and the filter lists.
        QCOMPARE(h.items("Edit_odber"), (QStringList{texts::kAllCustomers, "Beta a.s.", "Cyril"}));
    }
};

QTEST_MAIN(TestLookups)
#include "tst_lookups.moc"
