// The main window offscreen: start-up checks, first run, login, rights and the year.

#include "app/password.h"
#include "gui/mainwindow.h"
#include "gui/sidebar.h"
#include "platform/scripted.h"
#include "appharness.h"
#include "testdb.h"

#include <QAction>
#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QTimer>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace qor;
using qor::test::TestDb;
using qor::test::readFile;
using qor::test::writeFile;
using qor::test::writeSqliteServerDat;

namespace {

struct UserSpec {
    const char *name, *login;
    bool adm, adm1, usr;
    QStringList branches;   // of S, VW, VWU, O
};

// A program folder with a database, server.dat and optionally qor.ini.
struct Folder {
    std::unique_ptr<TestDb> db;
    QString dir() const { return db->dir.path(); }

    explicit Folder(const QList<UserSpec> &users, const QString &hash)
    {
        db = TestDb::create(Dialect::SQLite, QStringLiteral("mw"));
        for (const UserSpec &u : users) {
            QVariantMap row{{"JMENOAPRIJ", u.name}, {"LOGIN", u.login}, {"PASS", hash},
                            {"ADM", u.adm}, {"ADM1", u.adm1}, {"USR", u.usr}};
            for (const char *b : {"S", "VW", "VWU", "O"}) {
                const bool on = u.branches.contains(QLatin1String(b));
                row.insert(QLatin1String(b), on);
                row.insert(QStringLiteral("query") + QLatin1String(b), on ? QStringLiteral(" provoz = '%1'").arg(QLatin1String(b)) : QString());
            }
            db->insert(QStringLiteral("pass"), {row});
        }
        QList<QVariantMap> deals;
        const char *branches[] = {"S", "VW", "VWU", "O"};
        for (int k = 0; k < 8; ++k) {
            const QString seller = users.isEmpty() ? QString() : QString::fromUtf8(users[k % users.size()].name);
            deals << QVariantMap{{"PROVOZ", branches[k % 4]}, {"PRODEJCE", seller}, {"CISFAKADP", QString::number(k)},
                                 {"DATUM", QDateTime(QDate(2026, 1 + k, 1), QTime(0, 0))}};
        }
        db->insert(QStringLiteral("qor2026"), deals);
        db->insert(QStringLiteral("qor"), deals.mid(0, 3));
        writeSqliteServerDat(dir());
    }
    void writeServerDat(const QString &text) const { write(QStringLiteral("server.dat"), text); }
    void write(const QString &name, const QString &text) const { writeFile(dir(), name, text); }
    QString read(const QString &name) const { return readFile(dir(), name); }
};

struct Harness : qor::test::AppHarness {
    using AppHarness::AppHarness;
    using AppHarness::login;
    bool shown(const char *name) { return !w<QWidget>(name)->isHidden(); }
};

const QString kPassword = QStringLiteral("heslo");

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
    QString hash;
    QString startDir;

    QList<UserSpec> staff() const
    {
        return {
            {"Eva Adminová", "EKONOM", true, false, false, {}},
            {"Karel Vedoucí", "KUCERA", false, true, false, {"VW", "VWU"}},
            {"Hana Bez", "HORAK", false, true, false, {}},
            {"Jan Novák", "ABNOVAK", false, false, true, {}},
            {"Josef Novák", "NOVAK", false, false, true, {}},
            {"Ota Oba", "OBA", true, false, true, {}},
            {"Pavel Šéf", "SEF", true, true, false, {"S"}},
            {"Nikdo Nic", "NIKDO", false, false, false, {}},
        };
    }

private slots:
    void initTestCase()
    {
        hash = password::hash(kPassword);
        startDir = QDir::currentPath();
    }
    void cleanup() { QDir::setCurrent(startDir); }

    void requiredFilesInOrder()
    {
        QTemporaryDir prog, plugins, empty;
        QDir(plugins.path()).mkpath(QStringLiteral("sqldrivers"));
        auto touch = [](const QString &path) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        };
        // Without server.dat the default driver is the SQL Server one.
        QCOMPARE(Session::checkRequiredFiles(prog.path(), {empty.path()}),
                 QStringLiteral("Soubor \"libqsqlodbc.so\", nebyl nalezen. Program bude ukončen"));
        touch(plugins.filePath(QStringLiteral("sqldrivers/libqsqlodbc.so")));
        QCOMPARE(Session::checkRequiredFiles(prog.path(), {plugins.path()}),
                 QStringLiteral("Soubor \"server.dat\", nebyl nalezen. Program bude ukončen"));
        QFile dat(prog.filePath(QStringLiteral("server.dat")));
        QVERIFY(dat.open(QIODevice::WriteOnly));
        dat.write("[mssql]\nqor_driver_text = SQLite\n");
        dat.close();
        QCOMPARE(Session::checkRequiredFiles(prog.path(), {plugins.path()}),
                 QStringLiteral("Soubor \"libqsqlite.so\", nebyl nalezen. Program bude ukončen"));
        touch(plugins.filePath(QStringLiteral("sqldrivers/libqsqlite.so")));
        QCOMPARE(Session::checkRequiredFiles(prog.path(), {plugins.path()}), QString());
    }

    void serverDatRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("lower-case section, padded values")
            << "[mssql]\n qor_hostname_text =  localhost  \nQOR_DATABASE_TEXT=   qor.db \nQOR_Driver_Text = SQLite\n" << QString();
        QTest::newRow("no section") << "[Other]\nQOR_hostname_Text=x\n" << texts::kNoHost;
        QTest::newRow("no database") << "[MSSQL]\nQOR_hostname_Text=x\nQOR_Driver_Text=SQLite\n" << texts::kNoDatabase;
    }
    void serverDatRules()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        Folder f(staff(), hash);
        f.writeServerDat(text);
        Harness h(f.dir());
        if (message.isEmpty()) {
            QVERIFY(h.messages.shown.isEmpty());
            QVERIFY(h.session->connected());
            QVERIFY(!h.window->endedAtStart());
        } else {
            QCOMPARE(h.messages.texts(), QStringList{message});
            QVERIFY(h.window->endedAtStart());
            QVERIFY(!h.session->connected());
        }
    }

    void connectionFailureEndsAtShow()
    {
        Folder f(staff(), hash);
        f.writeServerDat(QStringLiteral("[MSSQL]\nQOR_hostname_Text=localhost\nQOR_DataBase_Text=missing.db\nQOR_Driver_Text=SQLite\n"));
        Harness h(f.dir());
        QCOMPARE(h.messages.shown.size(), 1);   // the driver's own text
        QVERIFY(h.messages.texts().first().contains(QStringLiteral("missing.db")));
        h.window->show();
        QCOMPARE(h.messages.texts().last(), texts::kNoData);
        QVERIFY(h.ended);
    }

    void firstRunAndCloseBeforeLogin()
    {
        Folder f(staff(), hash);
        {
            Harness h(f.dir());
            QCOMPARE(h.session->statement, QStringLiteral("select * from qor"));
            QCOMPARE(h.session->deals().recordCount(), 3);   // the trial data
            QCOMPARE(h.session->deals().indexName(), QString());
            QCOMPARE(h.w<QComboBox>("EditUser")->count(), 0);
            h.window->show();
            QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
            // The pick lists are filled at the first showing, in index order.
            QCOMPARE(h.w<QComboBox>("EditUser")->itemText(0), texts::kAllSellers);
            QCOMPARE(h.w<QComboBox>("EditUser")->count(), 9);
            QCOMPARE(QApplication::focusWidget(), h.w<QWidget>("EditLogin"));
            QCOMPARE(h.cursor.depth, 0);

            h.messages.answers = {Answer::Cancel};
            QVERIFY(!h.window->close());
            QVERIFY(h.session->deals().isActive());
            h.w<QLineEdit>("EditLogin")->setText(QStringLiteral("ekonom"));
            h.messages.answers = {Answer::Ok};
            QVERIFY(h.window->close());
            QCOMPARE(h.messages.shown.last().text, texts::kCloseQuestion);
        }
        IniFile ini;
        ini.parse(f.read(QStringLiteral("qor.ini")));
        for (const char *s : {"QOR", "Index", "IndexOff", "Okno"})
            QCOMPARE(ini.value(QLatin1String(s), QStringLiteral("FormVersion")), QStringLiteral("0"));
        QCOMPARE(ini.value(QStringLiteral("QOR"), QStringLiteral("EditLogin_Text")), QStringLiteral("ekonom"));
        QCOMPARE(ini.value(QStringLiteral("QOR"), QStringLiteral("EditNastav_ex_Text")), QStringLiteral("select * from qor"));
        QCOMPARE(ini.value(QStringLiteral("Index"), QStringLiteral("Rdatum_Checked")), QStringLiteral("False"));
        QCOMPARE(ini.value(QStringLiteral("Okno"), QStringLiteral("NormPos")).split(QLatin1Char(',')).size(), 4);
        QVERIFY(ini.contains(QStringLiteral("QOR\\TF_hlavnigridusr"), QStringLiteral("gridusr.DATUM")));

        // The next start finds the name, so the focus goes to the password.
        Harness again(f.dir());
        again.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(again.window.get()));
        QCOMPARE(QApplication::focusWidget(), again.w<QWidget>("EditPass"));
    }

    void loginMatching()
    {
        Folder f(staff(), hash);
        f.write(QStringLiteral("qor.ini"), QStringLiteral("[QOR]\nEditNastav_ex_Text=SELECT * from qor2026\n"));
        Harness h(f.dir());
        h.login(QStringLiteral("nobody"), kPassword);
        QCOMPARE(h.messages.texts().last(), texts::kUnknownName);
        QVERIFY(!h.window->loggedIn());
        // "novak" is inside ABNOVAK, which comes first: its password is the one asked.
        h.login(QStringLiteral("novak"), QStringLiteral("wrong"));
        QCOMPARE(h.messages.shown.last().text, texts::kUnknownPassword);
        QCOMPARE(h.messages.shown.last().kind, MsgKind::Error);
        QCOMPARE(h.window->windowTitle(), QStringLiteral("Qorvena - Aktivní rok: 2026 - Přihlášený uživatel: Jan Novák"));
        QVERIFY(h.w<QWidget>("p_log")->isVisibleTo(h.window.get()));
        h.login(QStringLiteral("novak"), kPassword);
        QVERIFY(h.window->loggedIn());
        QCOMPARE(h.session->userName(), QStringLiteral("Jan Novák"));
        QCOMPARE(h.window->size(), QSize(1024, 772));
        QCOMPARE(h.w<QLabel>("pane1")->text(), QStringLiteral("Dnešní datum: 13.12.2026"));
        QCOMPARE(h.w<QLabel>("pane4")->text(), QStringLiteral("Počet záznamů QOR: 1"));
        QCOMPARE(h.cursor.depth, 0);
        // Moving the users dataset does not change who is logged in.
        h.session->ds(Session::Pass).last();
        QCOMPARE(h.session->userName(), QStringLiteral("Jan Novák"));
    }

    void rights_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("visible");   // adminPrint userPrint adminFilter userFilter users settings
        QTest::addColumn<int>("deals");
        QTest::addColumn<QString>("seller");
        QTest::newRow("administrator") << "ekonom" << "101011" << 8 << texts::kAllSellers;
        QTest::newRow("salesman") << "abnovak" << "010100" << 1 << "Jan Novák";
        QTest::newRow("administrator and salesman") << "oba" << "010100" << 1 << "Ota Oba";
        QTest::newRow("administrator and manager") << "sef" << "101000" << 2 << texts::kAllSellers;
        QTest::newRow("manager only") << "kucera" << "111111" << 1 << texts::kAllSellers;
        QTest::newRow("no right") << "nikdo" << "111111" << 1 << texts::kAllSellers;
    }
    void rights()
    {
        QFETCH(QString, login);
        QFETCH(QString, visible);
        QFETCH(int, deals);
        QFETCH(QString, seller);
        Folder f(staff(), hash);
        f.write(QStringLiteral("qor.ini"), QStringLiteral("[QOR]\nEditNastav_ex_Text=SELECT * from qor2026\n"));
        Harness h(f.dir());
        h.window->show();
        h.login(login, kPassword);
        QVERIFY(h.window->loggedIn());
        QString got;
        for (const char *n : {"grpAdmin", "grpUsr", "GroupBox6", "GroupBox4", "grpProgItems0", "grpProgItems1"})
            got += h.shown(n) ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(got, visible);
        QCOMPARE(h.session->deals().recordCount(), deals);
        QCOMPARE(h.w<QComboBox>("EditUser")->currentText(), seller);
    }

    void managerWithoutBranchIsBlocked()
    {
        Folder f(staff(), hash);
        Harness h(f.dir());
        h.window->show();
        h.login(QStringLiteral("horak"), kPassword);
        QCOMPARE(h.messages.texts().last(), texts::kBlockedManager);
        QVERIFY(h.window->blocked());
        QVERIFY(h.w<QWidget>("gridusr")->isHidden());
        QVERIFY(!h.w<QWidget>("PageControlO")->isEnabled());
        QVERIFY(!h.w<QWidget>("grpStyles")->isEnabled());
        QVERIFY(!h.session->deals().isActive());
        QCOMPARE(h.window->windowTitle(), texts::kTitle);   // the caption step does not run
    }

    void yearSwitchAndCaptions()
    {
        Folder f(staff(), hash);
        f.write(QStringLiteral("qor.ini"), QStringLiteral("[QOR]\nEditNastav_ex_Text=select * from pass\n"));
        Harness h(f.dir());
        // A statement that is not a deal table reads the trial data.
        QCOMPARE(h.session->deals().recordCount(), 3);
        h.login(QStringLiteral("ekonom"), kPassword);
        QCOMPARE(h.window->windowTitle(), texts::kTitle);
        QStringList offered;
        h.window->chooseYear = [&](const QStringList &choices) {
            offered = choices;
            return int(choices.indexOf(QStringLiteral("2026")));
        };
        h.window->Button1Click();
        QCOMPARE(offered.first(), texts::kTrialChoice);
        QCOMPARE(offered.last(), QStringLiteral("2026"));
        QCOMPARE(offered.size(), 1 + 2026 - 2006 + 1);
        QCOMPARE(h.session->statement, QStringLiteral("SELECT * from qor2026"));
        QCOMPARE(h.window->windowTitle(), QStringLiteral("Qorvena - Aktivní rok: 2026 - Přihlášený uživatel: Eva Adminová"));
        QCOMPARE(h.session->deals().recordCount(), 8);
        h.window->chooseYear = [](const QStringList &) { return -1; };   // Storno
        h.window->Button1Click();
        QCOMPARE(h.session->statement, QStringLiteral("SELECT * from qor2026"));
        QCOMPARE(h.session->deals().recordCount(), 8);
        h.window->chooseYear = [](const QStringList &) { return 0; };
        h.window->Button1Click();
        QCOMPARE(h.window->windowTitle(), QStringLiteral("Qorvena - Aktivní rok: ZKUŠEBNÍ DATA - Přihlášený uživatel: Eva Adminová"));
        QCOMPARE(h.session->deals().recordCount(), 3);
        // A year whose table does not exist: the server's text, an empty list, the caption names the year.
        h.window->chooseYear = [](const QStringList &c) { return int(c.indexOf(QStringLiteral("2010"))); };
        h.session->connection().db().exec(QStringLiteral("DROP TABLE qor2010"));
        const int before = h.messages.shown.size();
        h.window->Button1Click();
        QCOMPARE(h.messages.shown.size(), before + 1);
        QVERIFY(h.messages.texts().last().contains(QStringLiteral("qor2010")));
        QVERIFY(!h.session->deals().isActive());
        QVERIFY(h.window->windowTitle().contains(QStringLiteral("2010")));
    }

    void legacyPlainPasswordIsHashedAtLogin()
    {
        Folder f({{"Stará Heslová", "STARA", true, false, false, {}}}, QStringLiteral("tajne"));
        {
            Harness h(f.dir());
            h.login(QStringLiteral("stara"), QStringLiteral("tajne"));
            QVERIFY(h.window->loggedIn());
        }
        const QString stored = f.db->scalar(QStringLiteral("select PASS from pass where LOGIN = 'STARA'")).toString();
        QVERIFY(password::isHash(stored));
        QVERIFY(password::verify(QStringLiteral("tajne"), stored));
        Harness again(f.dir());
        again.login(QStringLiteral("stara"), QStringLiteral("tajne"));
        QVERIFY(again.window->loggedIn());
    }

    void reminderTimerFollowsTheStoredChoice()
    {
        Folder f(staff(), hash);
        f.write(QStringLiteral("qor.ini"), QStringLiteral("[IndexOff]\nbox_up_eoff1_Checked=True\n"));
        Harness h(f.dir());
        h.login(QStringLiteral("nobody"), kPassword);
        QVERIFY(h.window->reminderTimer()->isActive());
        h.w<QCheckBox>("box_up_eoff1")->setChecked(false);
        h.login(QStringLiteral("ekonom"), kPassword);
        QVERIFY(!h.window->reminderTimer()->isActive());
    }

    void filterMenuAndTotalsPanel()
    {
        Folder f(staff(), hash);
        f.write(QStringLiteral("qor.ini"), QStringLiteral("[QOR]\nEditNastav_ex_Text=SELECT * from qor2026\n"));
        Harness h(f.dir());
        h.window->show();
        h.login(QStringLiteral("ekonom"), kPassword);
        // The totals are there from the login on, as currency.
        QVERIFY(h.w<QLabel>("lbl_CISLO1")->text().endsWith(QStringLiteral("Kč")));
        QCOMPARE(h.w<QLabel>("lblNaCeste")->text(), QStringLiteral("Podpory na cestě: "));
        int asked = 0;
        h.window->showDateDialog = [&] {
            ++asked;
            h.window->dealFilter().state.from = QStringLiteral("1.1.2026");
            h.window->dealFilter().state.to = QStringLiteral("1.6.2026");
        };
        h.w<QCheckBox>("boxDat")->click();
        h.w<QAction>("koda1")->trigger();
        QCOMPARE(asked, 1);
        QCOMPARE(h.w<QGroupBox>("GroupBox6")->title(), QStringLiteral(" Filtry -  Aktivní filtr: Provoz Škoda"));
        // Škoda deals dated 1.1. (excluded) and 1.5.
        QCOMPARE(h.session->deals().recordCount(), 1);
        QCOMPARE(h.w<QLabel>("pane4")->text(), QStringLiteral("Počet záznamů QOR: 1"));
        auto *customers = h.w<QComboBox>("Edit_odber");
        QCOMPARE(customers->currentIndex(), 0);
        h.w<QCheckBox>("box_zam")->click();
        h.w<QCheckBox>("box_oj")->click();
        QVERIFY(!h.w<QCheckBox>("box_zam")->isChecked());
        h.w<QAction>("Ojet1")->trigger();
        QVERIFY(!h.w<QCheckBox>("box_oj")->isChecked());
        QCOMPARE(h.w<QGroupBox>("GroupBox6")->title(), QStringLiteral(" Filtry -  Aktivní filtr: Provoz Ojeté"));
    }

    void settingsSectionsAndPlacement()
    {
        Folder f(staff(), hash);
        QScreen *screen = QGuiApplication::primaryScreen();
        const int dpi = qRound(screen->logicalDotsPerInchY());
        const QSize size = screen->size();
        // A section with a negative FormVersion reads as absent; the placement for this
        // screen size wins over the plain one, and only at the same pixels per inch.
        f.write(QStringLiteral("qor.ini"),
                QStringLiteral("[QOR]\nFormVersion=-1\nEditNastav_ex_Text=SELECT * from qor2026\nEditLogin_Text=ekonom\n"
                               "[Okno]\nPixelsPerInch=%1\nNormPos=0,0,500,400\nNormPos(%2x%3)=10,20,910,720\n")
                    .arg(dpi).arg(size.width()).arg(size.height()));
        {
            Harness h(f.dir());
            QCOMPARE(h.session->statement, QStringLiteral("select * from qor"));
            QCOMPARE(h.w<QLineEdit>("EditLogin")->text(), QString());
            h.window->show();
            h.login(QStringLiteral("ekonom"), kPassword);
            QCOMPARE(h.window->geometry(), QRect(10, 20, 900, 700));
        }
        f.write(QStringLiteral("qor.ini"), QStringLiteral("[Okno]\nPixelsPerInch=%1\nNormPos=10,20,910,720\n").arg(dpi + 1));
        Harness other(f.dir());
        other.window->show();
        other.login(QStringLiteral("ekonom"), kPassword);
        QCOMPARE(other.window->geometry(), QRect(1, 1, 1024, 772));
    }

    void spustSouborGoesThroughTheShell()
    {
        Folder f(staff(), hash);
        Harness h(f.dir());
        h.window->SpustSoubor(QStringLiteral("Help/qor.html"));
        h.window->SpustSoubor(QStringLiteral("/upd/setup"), QStringLiteral("/i \"a b\""), QStringLiteral("/upd"));
        QCOMPARE(h.shell.opened, QStringList{"Help/qor.html"});
        QCOMPARE(h.shell.started.value(0), (QStringList{"/upd/setup", "/i", "a b"}));
    }

    void shortcutGroupFoldsTheOthers()
    {
        Folder f(staff(), hash);
        Harness h(f.dir());
        auto group = [&](const char *n) { return h.window->findChild<SideGroup *>(QLatin1String(n)); };
        QVERIFY(!group("grpZkrat")->isOpen());
        group("grpZkrat")->header()->click();
        QVERIFY(group("grpZkrat")->isOpen());
        for (const char *g : {"grpStyles", "grpAdmin", "grpUsr", "grpProg"})
            QVERIFY(!group(g)->isOpen());
        group("grpZkrat")->header()->click();
        for (const char *g : {"grpStyles", "grpAdmin", "grpUsr", "grpProg"})
            QVERIFY(group(g)->isOpen());
        h.window->PageControlOChange(2);
        QVERIFY(h.w<QWidget>("grpStyles")->isHidden());
        QVERIFY(h.w<QWidget>("RzGroupBar2")->isHidden());
        h.window->PageControlOChange(1);
        QVERIFY(h.w<QWidget>("RzGroupBar1")->isHidden());
        QVERIFY(!h.w<QWidget>("RzGroupBar2")->isHidden());
        h.window->PageControlOChange(0);
        QVERIFY(!h.w<QWidget>("grpStyles")->isHidden());
        QVERIFY(!h.w<QWidget>("RzGroupBar1")->isHidden());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
