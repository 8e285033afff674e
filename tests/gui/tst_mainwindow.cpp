// The main window offscreen: start-up checks, first run, login, rights and the year.

#include "app/password.h"
#include "app/programfiles.h"
#include "app/recordclose.h"
#include "app/update.h"
#include "gui/application.h"
#include "gui/deallistpage.h"
#include "gui/mainwindow.h"
#include "gui/qtplatform.h"
#include "gui/sidebar.h"
#include "gui/totalsbox.h"
#include "platform/scripted.h"
#include "appharness.h"
#include "schema.h"
#include "testdb.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTranslator>
#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QComboBox>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QApplication>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTimer>
#include <QLineEdit>
#include <QProcess>
#include <QSqlQuery>
#include <QTableView>
#include <QSqlError>
#include <QTest>
#include <QToolButton>

#include <algorithm>

using namespace qor;
using qor::test::TestDb;
using qor::test::readFile;
using qor::test::writeFile;
using qor::test::writeSqliteServerDat;

namespace {

// Runs the main window offscreen through the test harness against a seeded database folder, and in
// a few tests runs the built program itself as a child process. Folder creates the database with a
// set of users and their roles, eight deals in a year table and three in the trial table, then
// writes server.dat and, when a test asks, qor.ini. A Harness then starts the window in that
// folder. Tests log in, and compare widget visibility, dataset counts, window geometry and the
// messages the harness recorded; some read qor.ini or the database back afterwards. runProgram
// collects the texts the program showed from its error output.
struct UserSpec {
    const char *name, *login;
    // Written to the ADM, ADM1 and USR columns of the user's row.
    bool adm, adm1, usr;
    QStringList branches;   // of S, VW, VWU, O
};

// A program folder with a database, server.dat and optionally qor.ini.
struct Folder {
    // Owns the database; dir() is its folder, where server.dat and qor.ini are written.
    std::unique_ptr<TestDb> db;
    QString dir() const { return db->dir.path(); }

    // passWidth: the PASS column as narrow as a database made for the first version.
    explicit Folder(const QList<UserSpec> &users, const QString &hash, Dialect d = Dialect::SQLite, int passWidth = 0)
    {
        // Every Folder starts from a fresh database of the chosen dialect.
        db = TestDb::create(d, QStringLiteral("mw"));
        // The stored column list holds pointers, so the narrow PASS definition is static and stays
        // alive after the constructor returns.
        if (passWidth > 0) {
            TableDef pass = *catalogue::auxTable(QStringLiteral("pass"));
            static ColumnDef narrow{"PASS", FieldType::Text, 0, "", 0};
            narrow.size = passWidth;
            // Only the PASS column is swapped; the others keep their catalogue definitions.
            std::replace_if(pass.columns.begin(), pass.columns.end(),
                            [](const ColumnDef *c) { return c->nameStr() == QLatin1String("PASS"); }, &narrow);
            QSqlQuery q(db->conn->db());
            // The pass table is dropped and created again from the edited definition; any failure
            // aborts the whole run through qFatal.
            if (!q.exec(QStringLiteral("DROP TABLE pass")) || !q.exec(qordb::createTableSql(d, pass)))
                qFatal("narrow pass: %s", qPrintable(q.lastError().text()));
        }
        // Every user gets the same stored password text, hash or plain, depending on the caller.
        for (const UserSpec &u : users) {
            QVariantMap row{{"JMENOAPRIJ", u.name}, {"LOGIN", u.login}, {"PASS", hash},
                            {"ADM", u.adm}, {"ADM1", u.adm1}, {"USR", u.usr}};
            // For each branch a flag and a condition text: branches {"VW"} give VW true and
            // queryVW " provoz = 'VW'", the other three false with an empty text.
            for (const char *b : {"S", "VW", "VWU", "O"}) {
                const bool on = u.branches.contains(QLatin1String(b));
                row.insert(QLatin1String(b), on);
                row.insert(QStringLiteral("query") + QLatin1String(b), on ? QStringLiteral(" provoz = '%1'").arg(QLatin1String(b)) : QString());
            }
            db->insert(QStringLiteral("pass"), {row});
        }
        QList<QVariantMap> deals;
        const char *branches[] = {"S", "VW", "VWU", "O"};
        // Deal k has branch k % 4, seller k % users, a date in month 1 + k and number k. With the
        // eight staff users, deal 3 is in branch O and belongs to the fourth user, the first
        // salesman.
        for (int k = 0; k < 8; ++k) {
            // With no users the seller is empty, so the modulo below never divides by zero.
            const QString seller = users.isEmpty() ? QString() : QString::fromUtf8(users[k % users.size()].name);
            deals << QVariantMap{{"PROVOZ", branches[k % 4]}, {"PRODEJCE", seller}, {"CISFAKADP", QString::number(k)},
                                 {"DATUM", QDateTime(QDate(2026, 1 + k, 1), QTime(0, 0))}};
        }
        // All eight deals go into the year table, and the first three into the table the trial
        // data is read from.
        db->insert(QStringLiteral("qor2026"), deals);
        db->insert(QStringLiteral("qor"), deals.mid(0, 3));
        // SQLite gets its own server.dat; other dialects get one naming the server and database
        // the test database was made on.
        if (d == Dialect::SQLite)
            writeSqliteServerDat(dir());
        else
            writeServerDat(QStringLiteral("[MSSQL]\nQOR_hostname_Text=%1\nQOR_DataBase_Text=%2\nQOR_Driver_Text=PostgreSQL\n")
                               .arg(db->config.host, db->config.database));
    }
    void writeServerDat(const QString &text) const { write(QStringLiteral("server.dat"), text); }
    void write(const QString &name, const QString &text) const { writeFile(dir(), name, text); }
    QString read(const QString &name) const { return readFile(dir(), name); }
};

struct Harness : qor::test::AppHarness {
    using AppHarness::AppHarness;
    using AppHarness::login;
    // Reads the widget's own hidden state rather than whether it is on screen, so the check also
    // works before the window is exposed.
    bool shown(const char *name) { return !w<QWidget>(name)->isHidden(); }
};

const QString kPassword = QStringLiteral("heslo");

// The program itself run unattended in a folder: whether it ended by itself, its
// exit code and the texts it showed.
struct ProgramRun {
    bool ended = false;
    int exitCode = 0;
    QStringList shown;
    QString err;
};
// Starts the built program in dir and waits for it to end by itself.
ProgramRun runProgram(const QString &dir)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Offscreen, so the program needs no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Set for the program; the QOR: lines read below are what such a run leaves in its error
    // output.
    env.insert(QStringLiteral("QOR_UNATTENDED"), QStringLiteral("1"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(QOR_EXE), {});
    ProgramRun run;
    // A minute at most; a program still running after that is killed, and ended stays false.
    run.ended = p.waitForFinished(60000);
    if (!run.ended) {
        p.kill();
        p.waitForFinished();
    }
    // A crash gives -1, so it cannot pass as a clean exit code.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.err = QString::fromUtf8(p.readAllStandardError());
    // Each error-output line that starts with "QOR: " is one text the program showed, stored
    // without its five-character prefix.
    for (const QString &line : run.err.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("QOR: ")))
            run.shown << line.mid(5);
    return run;
}

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
    QString hash;
    QString startDir;

    // The staff list, in the order the rows are inserted. ABNOVAK comes before NOVAK, which the
    // login matching relies on. Eight users make nine entries in the seller list, together with
    // its all-sellers entry.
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
        // Hashed once, as hashing may be slow; every Folder of the class stores this one hash.
        hash = password::hash(kPassword);
        startDir = QDir::currentPath();
    }
    void cleanup() { QDir::setCurrent(startDir); }

    // The start checks its required files in a fixed order: the driver plugin first, then
    // server.dat, then the plugin of the driver server.dat names.
    void requiredFilesInOrder()
    {
        // prog is the program folder, and plugins and empty are two plugin search paths, one given
        // a sqldrivers folder and one left empty.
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
        // Once that plugin exists, the missing server.dat is reported next.
        touch(plugins.filePath(QStringLiteral("sqldrivers/libqsqlodbc.so")));
        QCOMPARE(Session::checkRequiredFiles(prog.path(), {plugins.path()}),
                 QStringLiteral("Soubor \"server.dat\", nebyl nalezen. Program bude ukončen"));
        QFile dat(prog.filePath(QStringLiteral("server.dat")));
        QVERIFY(dat.open(QIODevice::WriteOnly));
        // A lower-case section and key still name the SQLite driver.
        dat.write("[mssql]\nqor_driver_text = SQLite\n");
        dat.close();
        QCOMPARE(Session::checkRequiredFiles(prog.path(), {plugins.path()}),
                 QStringLiteral("Soubor \"libqsqlite.so\", nebyl nalezen. Program bude ukončen"));
        touch(plugins.filePath(QStringLiteral("sqldrivers/libqsqlite.so")));
        // An empty text means every required file was found.
        QCOMPARE(Session::checkRequiredFiles(prog.path(), {plugins.path()}), QString());
        // An unknown driver is refused by name, not as a missing SQL Server plugin.
        QVERIFY(dat.open(QIODevice::WriteOnly | QIODevice::Truncate));
        dat.write("[MSSQL]\nQOR_Driver_Text=Oracle\n");
        dat.close();
        QVERIFY(Session::checkRequiredFiles(prog.path(), {plugins.path()}).contains(QStringLiteral("\"Oracle\"")));
    }

    void serverDatRules_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        // Section and key names match regardless of letter case, and blanks around the values are
        // dropped.
        QTest::newRow("lower-case section, padded values")
            << "[mssql]\n qor_hostname_text =  localhost  \nQOR_DATABASE_TEXT=   qor.db \nQOR_Driver_Text = SQLite\n" << QString();
        // Without the section, the first thing missing is the host.
        QTest::newRow("no section") << "[Other]\nQOR_hostname_Text=x\n" << texts::kNoHost;
        QTest::newRow("no database") << "[MSSQL]\nQOR_hostname_Text=x\nQOR_Driver_Text=SQLite\n" << texts::kNoDatabase;
        QTest::newRow("unknown driver")
            << "[MSSQL]\nQOR_hostname_Text=localhost\nQOR_DataBase_Text=qor.db\nQOR_Driver_Text=SQLite3\n"
            << QStringLiteral("V souboru \"Server.dat\" je uveden neznámý ovladač databáze \"SQLite3\". "
                              "Známé ovladače: MSSQL, PostgreSQL, SQLite. Program bude ukončen");
        // Driver names match regardless of letter case.
        QTest::newRow("driver in other letter case")
            << "[MSSQL]\nQOR_hostname_Text=localhost\nQOR_DataBase_Text=qor.db\nQOR_Driver_Text=sqlite\n" << QString();
    }
    void serverDatRules()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        Folder f(staff(), hash);
        f.writeServerDat(text);
        Harness h(f.dir());
        // An empty message means a normal start: nothing shown, connected, not ended.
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
        // The database file named here does not exist in the folder.
        f.writeServerDat(QStringLiteral("[MSSQL]\nQOR_hostname_Text=localhost\nQOR_DataBase_Text=missing.db\nQOR_Driver_Text=SQLite\n"));
        Harness h(f.dir());
        // The driver's text is shown while the window is being built, before it is shown.
        QCOMPARE(h.messages.shown.size(), 1);   // the driver's own text
        QVERIFY(h.messages.texts().first().contains(QStringLiteral("missing.db")));
        // Showing the window adds the no-data text and ends the program.
        h.window->show();
        QCOMPARE(h.messages.texts().last(), texts::kNoData);
        QVERIFY(h.ended);
    }

    void firstRunAndCloseBeforeLogin()
    {
        Folder f(staff(), hash);
        {
            Harness h(f.dir());
            // Without qor.ini the statement defaults to the trial table.
            QCOMPARE(h.session->statement, QStringLiteral("select * from qor"));
            // The trial table holds the first three seeded deals.
            QCOMPARE(h.session->deals().recordCount(), 3);   // the trial data
            QCOMPARE(h.session->deals().indexName(), QString());
            // The seller list stays empty until the window is first shown.
            QCOMPARE(h.w<QComboBox>("EditUser")->count(), 0);
            h.window->show();
            QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
            // The pick lists are filled at the first showing, in index order.
            QCOMPARE(h.w<QComboBox>("EditUser")->itemText(0), texts::kAllSellers);
            // The all-sellers entry and eight users.
            QCOMPARE(h.w<QComboBox>("EditUser")->count(), 9);
            // No saved login name, so the focus starts in the name field.
            QCOMPARE(QApplication::focusWidget(), h.w<QWidget>("EditLogin"));
            QCOMPARE(h.cursor.depth, 0);

            // Cancel refuses the close, and the deal list stays open.
            h.messages.answers = {Answer::Cancel};
            QVERIFY(!h.window->close());
            QVERIFY(h.session->deals().isActive());
            // A name typed before closing is what gets saved.
            h.w<QLineEdit>("EditLogin")->setText(QStringLiteral("ekonom"));
            h.messages.answers = {Answer::Ok};
            QVERIFY(h.window->close());
            QCOMPARE(h.messages.shown.last().text, texts::kCloseQuestion);
        }
        // Read after the inner scope has destroyed the first harness, so the settings written on
        // closing are in the file.
        IniFile ini;
        ini.parse(f.read(QStringLiteral("qor.ini")));
        // Each of the four sections carries FormVersion 0.
        for (const char *s : {"QOR", "Index", "IndexOff", "Okno"})
            QCOMPARE(ini.value(QLatin1String(s), QStringLiteral("FormVersion")), QStringLiteral("0"));
        QCOMPARE(ini.value(QStringLiteral("QOR"), QStringLiteral("EditLogin_Text")), QStringLiteral("ekonom"));
        QCOMPARE(ini.value(QStringLiteral("QOR"), QStringLiteral("EditNastav_ex_Text")), QStringLiteral("select * from qor"));
        QCOMPARE(ini.value(QStringLiteral("Index"), QStringLiteral("Rdatum_Checked")), QStringLiteral("False"));
        // NormPos holds four numbers.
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
        // The statement reads the year table, so the deal counts below include all eight deals.
        f.write(QStringLiteral("qor.ini"), QStringLiteral("[QOR]\nEditNastav_ex_Text=SELECT * from qor2026\n"));
        Harness h(f.dir());
        h.login(QStringLiteral("nobody"), kPassword);
        QCOMPARE(h.messages.texts().last(), texts::kUnknownName);
        QVERIFY(!h.window->loggedIn());
        // "novak" is inside ABNOVAK, which comes first: its password is the one asked.
        h.login(QStringLiteral("novak"), QStringLiteral("wrong"));
        QCOMPARE(h.messages.shown.last().text, texts::kUnknownPassword);
        QCOMPARE(h.messages.shown.last().kind, MsgKind::Error);
        // Even a refused password leaves the found user's name in the title.
        QCOMPARE(h.window->windowTitle(), QStringLiteral("Qorvena - Aktivní rok: 2026 - Přihlášený uživatel: Jan Novák"));
        // The login panel stays open after the refusal.
        QVERIFY(h.w<QWidget>("p_log")->isVisibleTo(h.window.get()));
        h.login(QStringLiteral("novak"), kPassword);
        QVERIFY(h.window->loggedIn());
        QCOMPARE(h.session->userName(), QStringLiteral("Jan Novák"));
        // The default window size when no placement is saved.
        QCOMPARE(h.window->size(), QSize(1024, 772));
        QCOMPARE(h.w<QLabel>("pane1")->text(), QStringLiteral("Dnešní datum: 13.12.2026"));
        // The salesman sees only his own deal, deal 3 of the eight.
        QCOMPARE(h.w<QLabel>("pane4")->text(), QStringLiteral("Počet záznamů QOR: 1"));
        QCOMPARE(h.cursor.depth, 0);
        // Moving the users dataset does not change who is logged in.
        h.session->ds(Session::Pass).last();
        QCOMPARE(h.session->userName(), QStringLiteral("Jan Novák"));
    }

    // On PostgreSQL each user also logs in as his own database role when the tests run with
    // the server's policies (QOR_TEST_PG_ROLES=1): the window must not change.
    void rights_data()
    {
        QTest::addColumn<int>("dialect");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("visible");   // adminPrint userPrint adminFilter userFilter users settings
        QTest::addColumn<int>("deals");
        QTest::addColumn<QString>("seller");
        for (const Dialect d : {Dialect::SQLite, Dialect::PostgreSQL}) {
            // PostgreSQL rows get a name suffix, so each row name stays unique.
            const QByteArray on = d == Dialect::SQLite ? QByteArray() : QByteArray(", PostgreSQL");
            const auto row = [&](const char *name) -> QTestData & { return QTest::newRow((QByteArray(name) + on).constData()) << int(d); };
            // The six digits follow the widgets read below, 1 for shown. The administrator sees
            // all eight deals.
            row("administrator") << "ekonom" << "101011" << 8 << texts::kAllSellers;
            // The salesman sees his own deal 3.
            row("salesman") << "abnovak" << "010100" << 1 << "Jan Novák";
            // A user who is both administrator and salesman gets the salesman's layout and only
            // his own deal 5.
            row("administrator and salesman") << "oba" << "010100" << 1 << "Ota Oba";
            // Administrator and manager of branch S: deals 0 and 4 are in branch S, so 2 deals.
            row("administrator and manager") << "sef" << "101000" << 2 << texts::kAllSellers;
            // Only an administrator who is neither manager nor salesman gets the user and settings
            // windows; the others keep the rest of the window design.
            row("manager only") << "kucera" << "111100" << 1 << texts::kAllSellers;
            row("no right") << "nikdo" << "111100" << 1 << texts::kAllSellers;
        }
    }
    void rights()
    {
        QFETCH(int, dialect);
        QFETCH(QString, login);
        QFETCH(QString, visible);
        QFETCH(int, deals);
        QFETCH(QString, seller);
        if (Dialect(dialect) == Dialect::PostgreSQL && !TestDb::postgresAvailable())
            QSKIP("no PostgreSQL cluster");
        Folder f(staff(), hash, Dialect(dialect));
        f.write(QStringLiteral("qor.ini"), QStringLiteral("[QOR]\nEditNastav_ex_Text=SELECT * from qor2026\n"));
        // On PostgreSQL the database work below runs as this user's role.
        f.db->actAs(login);
        Harness h(f.dir());
        h.window->show();
        h.login(login, kPassword);
        QVERIFY(h.window->loggedIn());
        QString got;
        // One digit per widget, in the order of the visible column.
        for (const char *n : {"grpAdmin", "grpUsr", "GroupBox6", "GroupBox4", "grpProgItems0", "grpProgItems1"})
            got += h.shown(n) ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(got, visible);
        QCOMPARE(h.session->deals().recordCount(), deals);
        QCOMPARE(h.w<QComboBox>("EditUser")->currentText(), seller);
        // A hidden command stays shut also when its button is pressed some other way.
        QString opened;
        for (const char *n : {"grpProgItems0", "grpProgItems1"}) {
            bool modal = false;
            // The timer fires inside the modal loop of any dialog the click opens, and closes it;
            // without a dialog it fires at the processEvents below.
            QTimer::singleShot(0, h.window.get(), [&modal] {
                if (QWidget *w = QApplication::activeModalWidget()) {
                    modal = true;
                    w->close();
                }
            });
            h.w<QToolButton>(n)->click();
            // Lets the timer run when no modal loop did, so modal is settled before it is read.
            QCoreApplication::processEvents();
            opened += modal ? QLatin1Char('1') : QLatin1Char('0');
        }
        // The two command buttons must open a dialog exactly when they are shown.
        QCOMPARE(opened, visible.right(2));
    }

    void managerWithoutBranchIsBlocked()
    {
        Folder f(staff(), hash);
        Harness h(f.dir());
        h.window->show();
        // A manager with no branch at all.
        h.login(QStringLiteral("horak"), kPassword);
        QCOMPARE(h.messages.texts().last(), texts::kBlockedManager);
        QVERIFY(h.window->blocked());
        // Blocked: the deal grid is hidden, the pages and styles are disabled and no deals are
        // read.
        QVERIFY(h.w<QWidget>("gridusr")->isHidden());
        QVERIFY(!h.w<QWidget>("PageControlO")->isEnabled());
        QVERIFY(!h.w<QWidget>("grpStyles")->isEnabled());
        QVERIFY(!h.session->deals().isActive());
        QCOMPARE(h.window->windowTitle(), texts::kTitle);   // the caption step does not run
    }

    void yearSwitchAndCaptions()
    {
        Folder f(staff(), hash);
        // A statement reading the users table instead of a deal table.
        f.write(QStringLiteral("qor.ini"), QStringLiteral("[QOR]\nEditNastav_ex_Text=select * from pass\n"));
        Harness h(f.dir());
        // A statement that is not a deal table reads the trial data.
        QCOMPARE(h.session->deals().recordCount(), 3);
        // The title stays the bare one until a year is opened.
        h.login(QStringLiteral("ekonom"), kPassword);
        QCOMPARE(h.window->windowTitle(), texts::kTitle);
        QStringList offered;
        // The hook stands in for the year dialog: it records the offered choices and returns the
        // index chosen.
        h.window->chooseYear = [&](const QStringList &choices) {
            offered = choices;
            return int(choices.indexOf(QStringLiteral("2026")));
        };
        h.w<QToolButton>("Button1")->click();   // "Otevřít jiný rok"
        QCOMPARE(offered.first(), texts::kTrialChoice);
        QCOMPARE(offered.last(), QStringLiteral("2026"));
        // The trial entry first, then one entry per year from the first offered year through the
        // active one: 1 + 21 = 22 entries.
        QCOMPARE(offered.size(), 1 + 2026 - 2006 + 1);
        QCOMPARE(h.session->statement, QStringLiteral("SELECT * from qor2026"));
        QCOMPARE(h.window->windowTitle(), QStringLiteral("Qorvena - Aktivní rok: 2026 - Přihlášený uživatel: Eva Adminová"));
        QCOMPARE(h.session->deals().recordCount(), 8);
        // Minus one is a cancelled dialog; the statement and the deals stay as they were.
        h.window->chooseYear = [](const QStringList &) { return -1; };   // Storno
        h.w<QToolButton>("Button1")->click();   // "Otevřít jiný rok"
        QCOMPARE(h.session->statement, QStringLiteral("SELECT * from qor2026"));
        QCOMPARE(h.session->deals().recordCount(), 8);
        // Index 0 is the trial data.
        h.window->chooseYear = [](const QStringList &) { return 0; };
        h.w<QToolButton>("Button1")->click();   // "Otevřít jiný rok"
        QCOMPARE(h.window->windowTitle(), QStringLiteral("Qorvena - Aktivní rok: ZKUŠEBNÍ DATA - Přihlášený uživatel: Eva Adminová"));
        QCOMPARE(h.session->deals().recordCount(), 3);
        // A year whose table does not exist: the server's text, an empty list, the caption names the year.
        h.window->chooseYear = [](const QStringList &c) { return int(c.indexOf(QStringLiteral("2010"))); };
        // The chosen year's table is removed first, so opening it fails on the server.
        h.session->connection().db().exec(QStringLiteral("DROP TABLE qor2010"));
        const int before = h.messages.shown.size();
        h.w<QToolButton>("Button1")->click();   // "Otevřít jiný rok"
        // Exactly one new text, the server's.
        QCOMPARE(h.messages.shown.size(), before + 1);
        QVERIFY(h.messages.texts().last().contains(QStringLiteral("qor2010")));
        QVERIFY(!h.session->deals().isActive());
        QVERIFY(h.window->windowTitle().contains(QStringLiteral("2010")));
    }

    // The year list opens on the active year, chosen and in sight: OK or Enter keeps it.
    void yearListShowsTheActiveYear()
    {
        Folder f(staff(), hash);
        f.write(QStringLiteral("qor.ini"), QStringLiteral("[QOR]\nEditNastav_ex_Text=SELECT * from qor2026\n"));
        Harness h(f.dir());
        h.window->show();
        h.login(QStringLiteral("ekonom"), kPassword);
        QString chosen;
        bool inSight = false;
        // The timer fires once the year dialog's modal loop is running, since the click below does
        // not return until the dialog closes.
        QTimer::singleShot(0, [&] {
            auto *list = qobject_cast<QListWidget *>(QApplication::activeModalWidget()->findChild<QListWidget *>());
            QVERIFY(list);
            chosen = list->currentItem()->text();
            // In sight means the current item's rectangle lies wholly inside the list's viewport.
            inSight = list->viewport()->rect().contains(list->visualItemRect(list->currentItem()));
            // Return accepts the dialog with the current item, the active year.
            QTest::keyClick(list, Qt::Key_Return);
        });
        h.w<QToolButton>("Button1")->click();   // "Otevřít jiný rok"
        QCOMPARE(chosen, QStringLiteral("2026"));
        QVERIFY(inSight);
        QCOMPARE(h.session->statement, QStringLiteral("SELECT * from qor2026"));
    }

    // Both filter panels shown (no role; a sales manager without branches, blocked):
    // side by side, neither over the other, every option's text whole.
    void bothFilterPanelsFit_data()
    {
        QTest::addColumn<QString>("login");
        QTest::newRow("no role") << "nikdo";
        QTest::newRow("blocked sales manager") << "horak";
    }
    void bothFilterPanelsFit()
    {
        QFETCH(QString, login);
        Folder f(staff(), hash);
        f.write(QStringLiteral("qor.ini"), QStringLiteral("[QOR]\nEditNastav_ex_Text=SELECT * from qor2026\n"));
        Harness h(f.dir());
        h.window->show();
        h.login(login, kPassword);
        QCoreApplication::processEvents();
        auto *admin = h.w<QGroupBox>("GroupBox6");
        auto *salesman = h.w<QGroupBox>("GroupBox4");
        QVERIFY(admin->isVisible() && salesman->isVisible());
        // Both panels mapped into window coordinates, so their rectangles can be compared.
        const QRect a(admin->mapTo(h.window.get(), QPoint()), admin->size());
        const QRect b(salesman->mapTo(h.window.get(), QPoint()), salesman->size());
        QVERIFY2(!a.intersects(b), qPrintable(QStringLiteral("%1,%2 %3x%4 and %5,%6 %7x%8").arg(a.x()).arg(a.y()).arg(a.width())
                                                  .arg(a.height()).arg(b.x()).arg(b.y()).arg(b.width()).arg(b.height())));
        for (QGroupBox *panel : {admin, salesman}) {
            const QRect inWindow(panel->mapTo(h.window.get(), QPoint()), panel->size());
            // Each panel lies wholly inside the window.
            QVERIFY(h.window->rect().contains(inWindow));
            // Every check box is at least as wide as its size hint and lies inside its panel, so
            // no option text is cut.
            for (QCheckBox *box : panel->findChildren<QCheckBox *>())
                QVERIFY2(box->width() >= box->sizeHint().width() && panel->rect().contains(QRect(box->mapTo(panel, QPoint()), box->size())),
                         qPrintable(box->text()));
        }
    }

    void legacyPlainPasswordIsHashedAtLogin()
    {
        // The hash argument is the plain password here, so the stored PASS is plain text.
        Folder f({{"Stará Heslová", "STARA", true, false, false, {}}}, QStringLiteral("tajne"));
        {
            // Scoped, so this harness is destroyed before the stored value is read.
            Harness h(f.dir());
            h.login(QStringLiteral("stara"), QStringLiteral("tajne"));
            QVERIFY(h.window->loggedIn());
        }
        const QString stored = f.db->scalar(QStringLiteral("select PASS from pass where LOGIN = 'STARA'")).toString();
        // The plain value was replaced by a hash that still verifies the same password.
        QVERIFY(password::isHash(stored));
        QVERIFY(password::verify(QStringLiteral("tajne"), stored));
        // A later start logs in against the stored hash.
        Harness again(f.dir());
        again.login(QStringLiteral("stara"), QStringLiteral("tajne"));
        QVERIFY(again.window->loggedIn());
    }

    void reminderTimerFollowsTheStoredChoice()
    {
        Folder f(staff(), hash);
        // The stored choice checks box_up_eoff1.
        f.write(QStringLiteral("qor.ini"), QStringLiteral("[IndexOff]\nbox_up_eoff1_Checked=True\n"));
        Harness h(f.dir());
        // A failed login still leaves the timer following the stored choice.
        h.login(QStringLiteral("nobody"), kPassword);
        QVERIFY(h.window->reminderTimer()->isActive());
        // Clearing the box before a successful login makes that login stop the timer.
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
        // The hook replaces the date dialog and sets the range the date filter uses.
        h.window->dealListPage()->showDateDialog = [&] {
            ++asked;
            h.window->dealListPage()->dealFilter().state.from = QStringLiteral("1.1.2026");
            h.window->dealListPage()->dealFilter().state.to = QStringLiteral("1.6.2026");
        };
        // Turning the date filter on before the branch action makes that action ask for the range.
        h.w<QCheckBox>("boxDat")->click();
        h.w<QAction>("koda1")->trigger();
        // Asked once.
        QCOMPARE(asked, 1);
        QCOMPARE(h.w<QGroupBox>("GroupBox6")->title(), QStringLiteral(" Filtry -  Aktivní filtr: Provoz Škoda"));
        // Škoda deals dated 1.1. (excluded) and 1.5.
        QCOMPARE(h.session->deals().recordCount(), 1);
        QCOMPARE(h.w<QLabel>("pane4")->text(), QStringLiteral("Počet záznamů QOR: 1"));
        auto *customers = h.w<QComboBox>("Edit_odber");
        QCOMPARE(customers->currentIndex(), 0);
        // Checking box_oj clears box_zam.
        h.w<QCheckBox>("box_zam")->click();
        h.w<QCheckBox>("box_oj")->click();
        QVERIFY(!h.w<QCheckBox>("box_zam")->isChecked());
        // The Ojet1 action clears box_oj and names its branch in the filter title.
        h.w<QAction>("Ojet1")->trigger();
        QVERIFY(!h.w<QCheckBox>("box_oj")->isChecked());
        QCOMPARE(h.w<QGroupBox>("GroupBox6")->title(), QStringLiteral(" Filtry -  Aktivní filtr: Provoz Ojeté"));
        // "Zobrazit nastavení grafů": Ano covers the totals with the graph panel after its hint, Ne shows them again.
        TotalsBox *totals = h.window->dealListPage()->totalsBox();
        QCOMPARE(totals->currentWidget()->objectName(), QStringLiteral("totals"));
        const qsizetype told = h.messages.shown.size();
        // Choosing the graph settings replaces the totals with the graph panel and shows one hint.
        h.w<QRadioButton>("RzRadioButton2")->click();
        QCOMPARE(totals->currentWidget()->objectName(), QStringLiteral("grafPanel"));
        QCOMPARE(h.messages.shown.size(), told + 1);
        QVERIFY(h.messages.shown.last().text.startsWith(QStringLiteral("Nyní vyberte ve filtrech prodejce")));
        // Going back to the totals shows no further message.
        h.w<QRadioButton>("RzRadioButton3")->click();
        QCOMPARE(totals->currentWidget()->objectName(), QStringLiteral("totals"));
        QCOMPARE(h.messages.shown.size(), told + 1);
    }

    // Totals past ten billion widen the window that showed everything, so that no filter
    // caption is cut; a window the user made narrower is left as it is. A sum is never cut.
    void largeTotalsWidenTheWindow()
    {
        Folder f(staff(), hash);
        f.write(QStringLiteral("qor.ini"), QStringLiteral("[QOR]\nEditNastav_ex_Text=SELECT * from qor2026\n"));
        // Every one of the eight deals gets the same total cost.
        QVERIFY(QSqlQuery(f.db->conn->db()).exec(QStringLiteral("UPDATE qor2026 SET NAKLAD_CEL = 99999999999.99")));
        Harness h(f.dir());
        h.window->show();
        h.login(QStringLiteral("ekonom"), kPassword);
        auto *boxDat = h.w<QCheckBox>("boxDat");
        auto *costs = h.w<QLabel>("lbl_CISLO2");
        // Whole means at least as wide as the size hint, checked after a short wait.
        const auto whole = [](QWidget *w) {
            QTest::qWait(50);   // the layouts settle through posted events
            return w->width() >= w->sizeHint().width();
        };
        QVERIFY(whole(boxDat));
        QVERIFY(whole(costs));
        // 8 × 99 999 999 999.99 = 799 999 999 999.92, shown with no-break spaces and the currency.
        QCOMPARE(costs->text(), QStringLiteral("799\u00A0999\u00A0999\u00A0999,92\u00A0Kč"));
        // Wider than the default width of 1024.
        QVERIFY(h.window->width() > 1024);

        // Narrowed by the user: a total that grows again does not undo it, and still shows whole.
        h.window->resize(900, h.window->height());
        QTest::qWait(50);
        ClientDataset &deals = h.session->deals();
        deals.first();
        deals.edit();
        // 7 × 99 999 999 999.99 + 9 999 999 999 999.99 = 10 699 999 999 999.92, so the sum begins
        // with "10".
        deals.setValue(QStringLiteral("NAKLAD_CEL"), 9999999999999.99);
        deals.post();
        // The totals are recalculated by hand after the direct dataset change.
        h.window->dealListPage()->PrepocitejSoucty();
        QVERIFY(costs->text().startsWith(QStringLiteral("10\u00A0")));
        QVERIFY(whole(costs));
        // The date check box may now be cut, but the window keeps the user's width.
        QVERIFY(!whole(boxDat));
        QCOMPARE(h.window->width(), 900);
    }

    // The session outlives the window: once the window is gone, moving in the
    // deal list, saving a deal and changing a pick list reach none of its handlers.
    void sessionOutlivesTheWindow()
    {
        Folder f(staff(), hash);
        f.write(QStringLiteral("qor.ini"), QStringLiteral("[QOR]\nEditNastav_ex_Text=SELECT * from qor2026\n"));
        Harness h(f.dir());
        h.window->show();
        h.login(QStringLiteral("ekonom"), kPassword);
        QVERIFY(h.session->deals().recordCount() > 0);
        const qsizetype told = h.messages.shown.size();
        // Destroys the window while the harness keeps the session.
        h.window.reset();

        ClientDataset &deals = h.session->deals();
        deals.last();
        deals.first();
        deals.edit();
        deals.setText(QStringLiteral("ODBERATEL"), QStringLiteral("Nový"));
        deals.post();
        // Posting a deal with no window left leaves POMOC1 empty.
        QVERIFY(deals.isNull(QStringLiteral("POMOC1")));
        ClientDataset &customers = h.session->ds(Session::Odber);
        customers.append();
        customers.setText(QStringLiteral("ODBERATEL"), QStringLiteral("Nový odběratel"));
        customers.post();
        // The added customer stays pending, as no write-back ran.
        QCOMPARE(customers.changeCount(), 1);   // nobody wrote it back
        // Nothing was shown after the window went.
        QCOMPARE(h.messages.shown.size(), told);
    }

    void settingsSectionsAndPlacement()
    {
        Folder f(staff(), hash);
        QScreen *screen = QGuiApplication::primaryScreen();
        // The saved placement only applies at the screen's own pixels per inch, so the value is
        // taken from the screen.
        const int dpi = qRound(screen->logicalDotsPerInchY());
        // The screen size forms the key of the size-specific placement.
        const QSize size = screen->size();
        // A section with a negative FormVersion reads as absent; the placement for this
        // screen size wins over the plain one, and only at the same pixels per inch.
        f.write(QStringLiteral("qor.ini"),
                QStringLiteral("[QOR]\nFormVersion=-1\nEditNastav_ex_Text=SELECT * from qor2026\nEditLogin_Text=ekonom\n"
                               "[Okno]\nPixelsPerInch=%1\nNormPos=0,0,500,400\nNormPos(%2x%3)=10,20,910,720\n")
                    .arg(dpi).arg(size.width()).arg(size.height()));
        {
            Harness h(f.dir());
            // FormVersion -1 makes the [QOR] section count as absent: default statement and no
            // saved login name.
            QCOMPARE(h.session->statement, QStringLiteral("select * from qor"));
            QCOMPARE(h.w<QLineEdit>("EditLogin")->text(), QString());
            h.window->show();
            h.login(QStringLiteral("ekonom"), kPassword);
            // NormPos(WxH) wins over the plain one: 10,20,910,720 read as left, top, right, bottom
            // gives 900 × 700 at 10,20.
            QCOMPARE(h.window->geometry(), QRect(10, 20, 900, 700));
        }
        // One pixel per inch off, so the placement is not used.
        f.write(QStringLiteral("qor.ini"), QStringLiteral("[Okno]\nPixelsPerInch=%1\nNormPos=10,20,910,720\n").arg(dpi + 1));
        Harness other(f.dir());
        other.window->show();
        other.login(QStringLiteral("ekonom"), kPassword);
        // The default placement.
        QCOMPARE(other.window->geometry(), QRect(1, 1, 1024, 772));
    }

    void spustSouborGoesThroughTheShell()
    {
        Folder f(staff(), hash);
        Harness h(f.dir());
        // One argument: the file is opened through the shell.
        h.window->SpustSoubor(QStringLiteral("Help/qor.html"));
        // With arguments, the program is started. Its argument text is split at blanks, with
        // quotes keeping "a b" together.
        h.window->SpustSoubor(QStringLiteral("/upd/setup"), QStringLiteral("/i \"a b\""), QStringLiteral("/upd"));
        QCOMPARE(h.shell.opened, QStringList{"Help/qor.html"});
        QCOMPARE(h.shell.started.value(0), (QStringList{"/upd/setup", "/i", "a b"}));
    }

    void shortcutGroupFoldsTheOthers()
    {
        Folder f(staff(), hash);
        Harness h(f.dir());
        auto group = [&](const char *n) { return h.window->findChild<SideGroup *>(QLatin1String(n)); };
        // The shortcut group starts folded.
        QVERIFY(!group("grpZkrat")->isOpen());
        // Opening it folds the four other groups.
        group("grpZkrat")->header()->click();
        QVERIFY(group("grpZkrat")->isOpen());
        for (const char *g : {"grpStyles", "grpAdmin", "grpUsr", "grpProg"})
            QVERIFY(!group(g)->isOpen());
        // Folding it again opens them all.
        group("grpZkrat")->header()->click();
        for (const char *g : {"grpStyles", "grpAdmin", "grpUsr", "grpProg"})
            QVERIFY(group(g)->isOpen());
        // Page 2 hides the styles group and the second group bar.
        h.w<QTabWidget>("PageControlO")->setCurrentIndex(2);
        QVERIFY(h.w<QWidget>("grpStyles")->isHidden());
        QVERIFY(h.w<QWidget>("RzGroupBar2")->isHidden());
        // Page 1 hides the first bar and shows the second.
        h.w<QTabWidget>("PageControlO")->setCurrentIndex(1);
        QVERIFY(h.w<QWidget>("RzGroupBar1")->isHidden());
        QVERIFY(!h.w<QWidget>("RzGroupBar2")->isHidden());
        // Page 0 shows the styles group and the first bar again.
        h.w<QTabWidget>("PageControlO")->setCurrentIndex(0);
        QVERIFY(!h.w<QWidget>("grpStyles")->isHidden());
        QVERIFY(!h.w<QWidget>("RzGroupBar1")->isHidden());
    }

    // The program itself, in folders where the start cannot connect: the driver's text
    // and "Data na serveru nebyla nalezena ..." are shown, then it ends with a failure
    // code instead of leaving the login panel open.
    void failedStartEndsTheProgram_data()
    {
        QTest::addColumn<QString>("serverDat");
        QTest::addColumn<QString>("firstMessage");   // a part of the first text; the second is the "no data" one
        QTest::addColumn<bool>("needsServer");
        const QString sqlite = QStringLiteral("[MSSQL]\nQOR_hostname_Text=localhost\nQOR_DataBase_Text=%1\nQOR_Driver_Text=SQLite\n");
        // The named database file is missing; its name must appear in the first text.
        QTest::newRow("database file missing") << sqlite.arg(QStringLiteral("chybi.db")) << "chybi.db" << false;
        // The database name is a folder, which the test creates.
        QTest::newRow("folder as database") << sqlite.arg(QStringLiteral("slozka")) << "" << false;
        QTest::newRow("server not running")
            << "[MSSQL]\nQOR_hostname_Text=127.0.0.1:1\nQOR_DataBase_Text=qor\nQOR_Driver_Text=PostgreSQL\n" << "" << false;
        QTest::newRow("SQLite file named for the PostgreSQL driver")
            << "[MSSQL]\nQOR_hostname_Text=127.0.0.1:1\nQOR_DataBase_Text=qor.db\nQOR_Driver_Text=postgresql\n" << "" << false;
        // %HOST% is replaced with the test cluster's host at run time.
        QTest::newRow("database missing on the server")
            << "[MSSQL]\nQOR_hostname_Text=%HOST%\nQOR_DataBase_Text=qor_nikde\nQOR_Driver_Text=PostgreSQL\n" << "qor_nikde" << true;
    }
    void failedStartEndsTheProgram()
    {
        QFETCH(QString, serverDat);
        QFETCH(QString, firstMessage);
        QFETCH(bool, needsServer);
        if (needsServer && !TestDb::postgresAvailable())
            QSKIP("no PostgreSQL cluster");
        // Host from the environment, with ":port" appended when a port is set.
        QString host = qEnvironmentVariable("QOR_TEST_PGHOST");
        if (!qEnvironmentVariableIsEmpty("QOR_TEST_PGPORT"))
            host += QLatin1Char(':') + qEnvironmentVariable("QOR_TEST_PGPORT");
        QTemporaryDir prog;
        QDir(prog.path()).mkpath(QStringLiteral("slozka"));
        // An empty qor.db file, so the file named for the PostgreSQL driver exists.
        writeFile(prog.path(), QStringLiteral("qor.db"), QString());
        writeFile(prog.path(), QStringLiteral("server.dat"), serverDat.replace(QLatin1String("%HOST%"), host));
        const ProgramRun run = runProgram(prog.path());
        // A program still running after the wait fails here, with the texts it showed so far.
        QVERIFY2(run.ended, qPrintable(QStringLiteral("still running after: ") + run.shown.join(QLatin1String(" | "))));
        QVERIFY2(run.exitCode != 0, qPrintable(run.err));
        const QStringList &shown = run.shown;
        // Exactly the driver's text and the no-data text.
        QCOMPARE(shown.size(), 2);
        // An empty firstMessage matches any text, so those rows only require that the first text
        // is not empty.
        QVERIFY2(!shown[0].isEmpty() && shown[0].contains(firstMessage), qPrintable(shown[0]));
        QCOMPARE(shown[1], texts::kNoData);
    }

    // An unknown driver name ends the start with the one message that lists the known ones.
    void unknownDriverEndsTheProgram()
    {
        QTemporaryDir prog;
        writeFile(prog.path(), QStringLiteral("server.dat"),
                  QStringLiteral("[MSSQL]\nQOR_hostname_Text=localhost\nQOR_DataBase_Text=qor.db\nQOR_Driver_Text=Oracle\n"));
        const ProgramRun run = runProgram(prog.path());
        QVERIFY(run.ended);
        QVERIFY2(run.exitCode != 0, qPrintable(run.err));
        // Exactly one text: the unknown name and the list of known drivers.
        QCOMPARE(run.shown, QStringList{texts::kUnknownDriver.arg(QStringLiteral("Oracle"), QStringLiteral("MSSQL, PostgreSQL, SQLite"))});
    }

    // A placement saved on a monitor that is gone is brought onto the screen; values
    // that do not make a window are not used at all.
    void placementOffEveryScreen_data()
    {
        QTest::addColumn<QString>("normPos");
        QTest::addColumn<bool>("used");
        // 3000,100,4024,872 is a 1024 × 772 window placed off to the right; it must end up wholly
        // on the screen.
        QTest::newRow("on a monitor to the right") << "3000,100,4024,872" << true;
        QTest::newRow("on a monitor above") << "10,-2000,1034,-1228" << true;
        // Right minus left is beyond the range of int, so these numbers do not form a window.
        QTest::newRow("extremes of int") << "-2147483648,0,2147483647,700" << false;
        // The right edge lies left of the left edge.
        QTest::newRow("right edge left of the left one") << "2000000000,0,-2000000000,700" << false;
    }
    void placementOffEveryScreen()
    {
        QFETCH(QString, normPos);
        QFETCH(bool, used);
        Folder f(staff(), hash);
        QScreen *screen = QGuiApplication::primaryScreen();
        f.write(QStringLiteral("qor.ini"), QStringLiteral("[Okno]\nPixelsPerInch=%1\nNormPos=%2\n")
                                               .arg(qRound(screen->logicalDotsPerInchY())).arg(normPos));
        Harness h(f.dir());
        h.window->show();
        h.login(QStringLiteral("ekonom"), kPassword);
        const QRect g = h.window->geometry();
        if (used)
            QVERIFY2(screen->availableGeometry().contains(g), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(g.x()).arg(g.y()).arg(g.width()).arg(g.height())));
        else
            QCOMPARE(g, QRect(1, 1, 1024, 772));
    }

    // qor.ini names a year whose table the database lacks: the administrator still gets
    // the administrator's layout and the saved placement.
    void adminLoginWithoutTheYearsTable()
    {
        Folder f(staff(), hash);
        // The year table that qor.ini names is removed.
        QSqlQuery(f.db->conn->db()).exec(QStringLiteral("DROP TABLE qor2010"));
        const int dpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
        f.write(QStringLiteral("qor.ini"), QStringLiteral("[QOR]\nEditNastav_ex_Text=SELECT * from qor2010\n"
                                                          "[Okno]\nPixelsPerInch=%1\nNormPos=0,0,800,600\n").arg(dpi));
        Harness h(f.dir());
        // The only text at start is the server's about the missing table.
        QCOMPARE(h.messages.shown.size(), 1);   // the server's text
        QVERIFY(h.messages.texts().first().contains(QStringLiteral("qor2010")));
        QVERIFY(!h.session->deals().isActive());
        h.window->show();
        h.login(QStringLiteral("ekonom"), kPassword);
        QVERIFY(h.window->loggedIn());
        // Logging in adds no text about the deal list being closed.
        QCOMPARE(h.messages.texts().size(), 1);   // nothing about a closed deal list
        QString got;
        for (const char *n : {"grpAdmin", "grpUsr", "GroupBox6", "GroupBox4", "grpProgItems0", "grpProgItems1"})
            got += h.shown(n) ? QLatin1Char('1') : QLatin1Char('0');
        // The same six digits as the administrator's row in rights.
        QCOMPARE(got, QStringLiteral("101011"));
        // 0,0,800,600 read as edges gives 800 × 600 at the origin.
        QCOMPARE(h.window->geometry(), QRect(0, 0, 800, 600));
        QCOMPARE(h.window->windowTitle(), QStringLiteral("Qorvena - Aktivní rok: 2010 - Přihlášený uživatel: Eva Adminová"));
        // Another year opens as usual, in the login order of the users' index.
        h.window->chooseYear = [](const QStringList &c) { return int(c.indexOf(QStringLiteral("2026"))); };
        h.w<QToolButton>("Button1")->click();   // "Otevřít jiný rok"
        QCOMPARE(h.session->deals().recordCount(), 8);
        // After a year is opened, the users dataset is ordered by the log index.
        QCOMPARE(h.session->ds(Session::Pass).indexName(), QStringLiteral("log"));
    }

    // A sales manager's condition texts: the four known ones whatever the blanks and
    // letter case, nothing else.
    void managerConditionTexts_data()
    {
        QTest::addColumn<QString>("queryVW");
        QTest::addColumn<QString>("queryO");
        QTest::addColumn<QString>("branches");   // of the deals listed; empty: blocked
        QTest::newRow("as the program writes them") << " provoz = 'VW'" << "" << "VW";
        QTest::newRow("without blanks") << "provoz='VW'" << "" << "VW";
        QTest::newRow("other letter case, tabs") << "PROVOZ\t=\t'vw'  " << "Provoz= 'o'" << "O VW";
        QTest::newRow("another branch's condition") << "provoz='S'" << "" << "";
        // The rows accept the four known condition texts under any blanks and letter case, and
        // block anything else.
        QTest::newRow("a further clause") << "provoz='VW' or 1=1" << "" << "";
        QTest::newRow("a quote inside") << "provoz='VW'' or ''1''=''1'" << "" << "";
        QTest::newRow("another column") << "prodejce='VW'" << "" << "";
        QTest::newRow("like instead of =") << "provoz like 'VW'" << "" << "";
    }
    void managerConditionTexts()
    {
        QFETCH(QString, queryVW);
        QFETCH(QString, queryO);
        QFETCH(QString, branches);
        Folder f({{"Karel Vedoucí", "KUCERA", false, true, false, {}}}, hash);
        QSqlQuery q(f.db->conn->db());
        // Bound values reach the server as typed; every row is updated, and here there is one
        // user.
        q.prepare(QStringLiteral("UPDATE pass SET queryVW = ?, queryO = ?"));
        q.addBindValue(queryVW);
        q.addBindValue(queryO);
        QVERIFY(q.exec());
        f.write(QStringLiteral("qor.ini"), QStringLiteral("[QOR]\nEditNastav_ex_Text=SELECT * from qor2026\n"));
        Harness h(f.dir());
        h.window->show();
        h.login(QStringLiteral("kucera"), kPassword);
        // Blocked exactly when no condition was accepted.
        QCOMPARE(h.window->blocked(), branches.isEmpty());
        if (branches.isEmpty()) {
            QCOMPARE(h.messages.texts().last(), texts::kBlockedManager);
            return;
        }
        ClientDataset &deals = h.session->deals();
        // Unfiltered, so every deal read from the server is visited.
        deals.setFiltered(false);
        QStringList seen;
        // Collects each branch once.
        for (deals.first(); !deals.eof(); deals.next())
            if (!seen.contains(deals.text(QStringLiteral("PROVOZ"))))
                seen << deals.text(QStringLiteral("PROVOZ"));
        // Sorted and joined: "PROVOZ\t=\t'vw'  " and "Provoz= 'o'" accept deals 1, 5 and 3, 7,
        // giving "O VW".
        seen.sort();
        QCOMPARE(seen.join(QLatin1Char(' ')), branches);
    }

    // A plain password at login. Where the PASS column has room for 15 characters only (a
    // database made for the first version) it stays as typed, nothing is refused or left
    // pending, and the administrator learns how to convert the database; with room it is
    // replaced by its hash.
    void plainPasswordAtLogin_data()
    {
        QTest::addColumn<int>("dialect");
        QTest::addColumn<int>("passWidth");   // 0: as qordb makes it
        QTest::newRow("SQLite, 15 characters") << int(Dialect::SQLite) << 15;
        QTest::newRow("PostgreSQL, 15 characters") << int(Dialect::PostgreSQL) << 15;
        QTest::newRow("PostgreSQL, room for a hash") << int(Dialect::PostgreSQL) << 0;
    }
    void plainPasswordAtLogin()
    {
        QFETCH(int, dialect);
        QFETCH(int, passWidth);
        const Dialect d = Dialect(dialect);
        if (d == Dialect::PostgreSQL && !TestDb::postgresAvailable())
            QSKIP("no PostgreSQL cluster");
        Folder f({{"Stará Heslová", "STARA", true, false, false, {}}, {"Jan Novák", "NOVAK", false, false, true, {}}},
                 QStringLiteral("tajne"), d, passWidth);
        // With a narrow column the stored value must still be the plain password; with room, a
        // hash.
        const auto storedFits = [&](const char *login) {
            const QString stored =
                f.db->scalar(QStringLiteral("select PASS from pass where LOGIN = '%1'").arg(QString::fromLatin1(login).toUpper())).toString();
            return passWidth > 0 ? stored == QLatin1String("tajne") : password::isHash(stored);
        };
        // The warning names the column's width, and appears only with a narrow column.
        const QStringList warned = passWidth > 0 ? QStringList{texts::kNarrowPassword.arg(passWidth)} : QStringList{};
        // The salesman first, then the administrator.
        for (const char *login : {"novak", "stara"}) {
            f.db->actAs(QLatin1String(login));
            {
                Harness h(f.dir());
                h.login(QLatin1String(login), QStringLiteral("tajne"));
                QVERIFY(h.window->loggedIn());
                // Nothing is left pending in the users dataset either way.
                QVERIFY(!h.session->ds(Session::Pass).hasPendingChanges());
                // Only an administrator can have the database converted.
                QCOMPARE(h.messages.texts(), qstrcmp(login, "stara") == 0 ? warned : QStringList{});
            }
            // Checked after the scope ended, when the harness is gone.
            QVERIFY2(storedFits(login), login);
            Harness again(f.dir());
            // A second start still logs in with the same password.
            again.login(QLatin1String(login), QStringLiteral("tajne"));
            QVERIFY(again.window->loggedIn());
        }
        // The warning tells how to convert the database.
        QVERIFY(texts::kNarrowPassword.contains(QStringLiteral("\"qordb upgrade\"")));
    }

    // A program file carrying the version text, as the build marks it.
    static QString programWithVersion(const QString &dir, const char *version)
    {
        // Creates the folder, then writes the marker, the version and a closing NUL.
        QDir().mkpath(dir);
        const QString path = QDir(dir).filePath(update::programFileName());
        writeFile(dir, update::programFileName(), QString::fromLatin1(update::kVersionMarker) + QLatin1String(version) + QChar(0));
        return path;
    }

    void updateAtFirstShowing_data()
    {
        QTest::addColumn<QByteArray>("running");
        QTest::addColumn<QByteArray>("offered");
        QTest::addColumn<bool>("package");
        QTest::addColumn<bool>("install");
        QTest::newRow("newer") << QByteArray("10.3.0.0") << QByteArray("10.3.0.1") << true << true;
        // A folder still being copied: said once, and the program goes on.
        QTest::newRow("newer, package missing") << QByteArray("10.3.0.0") << QByteArray("10.3.0.1") << false << false;
        // By character "9" sorts after "10", yet the offered version is older, so nothing is
        // installed.
        QTest::newRow("older, later by character") << QByteArray("10.3.0.0") << QByteArray("9.0.0.0") << true << false;
        QTest::newRow("no update folder") << QByteArray("10.3.0.0") << QByteArray() << false << false;
    }
    void updateAtFirstShowing()
    {
        QFETCH(QByteArray, running);
        QFETCH(QByteArray, offered);
        QFETCH(bool, package);
        QFETCH(bool, install);
        Folder f(staff(), hash);
        // The update folder, named in server.dat below.
        const QString updates = QDir(f.dir()).filePath(QStringLiteral("aktualizace"));
        if (!offered.isEmpty())
            programWithVersion(updates, offered.constData());
        // The package file the installer is opened from.
        if (package)
            writeFile(updates, update::installerFileName(), QStringLiteral("!<arch>\n"));
        f.writeServerDat(QStringLiteral("[MSSQL]\nQOR_hostname_Text=localhost\nQOR_DataBase_Text=qor.db\nQOR_Driver_Text=SQLite\n"
                                        "edit_update_path_Text=%1\n").arg(updates));
        Harness h(f.dir());
        // The running program's file carries the running version.
        h.window->programFile = programWithVersion(QDir(f.dir()).filePath(QStringLiteral("bin")), running.constData());
        // A deal changed but not yet written: the switch-off writes it.
        ClientDataset &deals = h.session->deals();
        // A deal edited and posted, not yet written.
        deals.first();
        deals.edit();
        deals.setValue(deal::ODBERATEL, QStringLiteral("Před aktualizací"));
        deals.post();
        // The check runs at the first showing.
        h.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
        // Installing ends the program; otherwise it goes on.
        QCOMPARE(h.ended, install);
        QCOMPARE(h.messages.texts().contains(update::kNewVersionMessage), install);
        // Installing opens the package through the shell.
        QCOMPARE(h.shell.opened, install ? QStringList{QDir(updates).filePath(QStringLiteral("zuviv.deb"))} : QStringList());
        // A newer version without its package is told once.
        const bool toldMissing = !package && !offered.isEmpty();
        QCOMPARE(h.messages.shown.size(), install || toldMissing ? 1 : 0);
        if (!install) {
            // Without installing, the connection stays open.
            QVERIFY(h.session->connection().isOpen());
            return;
        }
        // Ending for the update asks no close question.
        QVERIFY(!h.messages.texts().contains(texts::kCloseQuestion));
        QVERIFY(!h.session->connection().isOpen());
        QSqlQuery q(f.db->conn->db());
        // The pending deal edit was written before the connection closed.
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM qor WHERE odberatel = 'Před aktualizací'")) && q.next());
        QCOMPARE(q.value(0).toInt(), 1);
        h.window->close();
        // Closing after the update leaves no qor.ini behind.
        QVERIFY(!QFileInfo::exists(QDir(f.dir()).filePath(QStringLiteral("qor.ini"))));
    }

    void helpFromSideBarAndF1()
    {
        Folder f(staff(), hash);
        Harness h(f.dir());
        h.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
        // Without the manual nothing opens, and the user is told.
        const int before = h.messages.shown.size();
        // The side-bar help button, pressed while the manual is missing.
        h.w<QToolButton>("grpProgItems3")->click();
        QVERIFY(h.shell.opened.isEmpty());
        QCOMPARE(h.messages.texts().mid(before), QStringList{texts::kHelpMissing.arg(QStringLiteral("Help/index.html"))});
        const int said = h.messages.shown.size();
        QDir(f.dir()).mkdir(QStringLiteral("Help"));
        writeFile(QDir(f.dir()).filePath(QStringLiteral("Help")), QStringLiteral("index.html"), QStringLiteral("<html></html>"));
        // With the manual present, the button opens it.
        h.w<QToolButton>("grpProgItems3")->click();
        h.login(QStringLiteral("EKONOM"), kPassword);
        h.w<QTableView>("gridusr")->setFocus();
        // F1 on the deal grid after login opens the same file.
        QTest::keyClick(h.w<QTableView>("gridusr"), Qt::Key_F1);
        const QString index = QDir(f.dir()).filePath(QStringLiteral("Help/index.html"));
        // Both open the manual's absolute path.
        QCOMPARE(h.shell.opened, (QStringList{index, index}));
        QCOMPARE(h.messages.shown.size(), said);
        // No program for HTML: said, not only written to the error output.
        h.shell.result = false;
        QTest::keyClick(h.w<QTableView>("gridusr"), Qt::Key_F1);
        QCOMPARE(h.messages.texts().mid(said), QStringList{texts::kHelpNotOpened.arg(index)});
        QCOMPARE(h.messages.shown.last().kind, MsgKind::Warning);
    }

    // Qt's own dialogs speak Czech: the file dialogs, their overwrite question, printing.
    void qtDialogsInCzech()
    {
        // Null when Qt's Czech translations are missing.
        QTranslator *czech = installQtTranslations(*qApp);
        QVERIFY2(czech, "no Czech translations of Qt (qt6-translations-l10n)");
        // Removes and deletes the translator when the function returns, also after a failed check,
        // so the other tests run untranslated.
        const auto removed = qScopeGuard([czech] {
            QCoreApplication::removeTranslator(czech);
            delete czech;
        });
        QFileDialog dialog(nullptr, QStringLiteral("Uložit sešit"), QDir::tempPath());
        // Qt's own dialog, so its labels and buttons can be found.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("lookInLabel"))->text(), QStringLiteral("Hledat v:"));
        QStringList buttons;
        for (QAbstractButton *b : dialog.findChild<QDialogButtonBox *>()->buttons())
            buttons << b->text();
        QVERIFY2(buttons.contains(QStringLiteral("&Uložit")), qPrintable(buttons.join(QLatin1Char('|'))));
        // The overwrite question is checked through its translation text alone.
        QVERIFY(QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?")
                    .contains(QStringLiteral("již existuje")));
        QCOMPARE(QCoreApplication::translate("QPrintDialog", "&Print"), QStringLiteral("&Tisk"));
    }

    // The questions' buttons: Alt+A and Alt+N, and Esc answers Storno (Ne where there is none).
    void questionKeys_data()
    {
        QTest::addColumn<int>("buttons");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("alt");
        QTest::addColumn<int>("answer");
        QTest::newRow("Alt+A") << int(Buttons::YesNoCancel) << int(Qt::Key_A) << true << int(Answer::Yes);
        QTest::newRow("Alt+N") << int(Buttons::YesNoCancel) << int(Qt::Key_N) << true << int(Answer::No);
        QTest::newRow("Esc is Storno") << int(Buttons::YesNoCancel) << int(Qt::Key_Escape) << false << int(Answer::Cancel);
        QTest::newRow("Alt+A, no Storno") << int(Buttons::YesNo) << int(Qt::Key_A) << true << int(Answer::Yes);
        QTest::newRow("Esc without Storno is Ne") << int(Buttons::YesNo) << int(Qt::Key_Escape) << false << int(Answer::No);
        QTest::newRow("Esc in OK/Storno") << int(Buttons::OkCancel) << int(Qt::Key_Escape) << false << int(Answer::Cancel);
    }
    void questionKeys()
    {
        QFETCH(int, buttons);
        QFETCH(int, key);
        QFETCH(bool, alt);
        QFETCH(int, answer);
        // Real message boxes, not the recorded ones.
        QtMessages messages;
        QStringList captions;
        // Fires inside the message box's modal loop, since ask does not return until the box
        // closes.
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            for (QAbstractButton *b : box->buttons())
                captions << b->text();
            box->activateWindow();
            if (!QTest::qWaitForWindowActive(box))
                qWarning("the question is not the active window");
            // A key that does nothing must not leave the test waiting for ever.
            QTimer::singleShot(5000, box, [box] { box->done(-1); });
            QTest::keyClick(box, Qt::Key(key), alt ? Qt::AltModifier : Qt::NoModifier);
        });
        // The answer ask returns for the key.
        QCOMPARE(int(messages.ask(texts::kSaveChanges, Buttons(buttons), MsgKind::Confirmation)), answer);
        // Sorted, so the button order does not matter.
        captions.sort();
        const QStringList expected = Buttons(buttons) == Buttons::YesNoCancel ? QStringList{"&Ano", "&Ne", "Storno"}
                                     : Buttons(buttons) == Buttons::YesNo     ? QStringList{"&Ano", "&Ne"}
                                                                              : QStringList{"OK", "Storno"};
        QCOMPARE(captions, expected);
    }

    void aboutNamesVersionAndDatabase()
    {
        Folder f(staff(), hash);
        Harness h(f.dir());
        h.window->show();
        // The about button.
        h.w<QToolButton>("grpProgItems4")->click();
        auto *about = h.window->findChild<QDialog *>(QStringLiteral("AboutDialog"));
        QVERIFY(about && about->isVisible() && about->isModal());
        const QString text = about->findChild<QLabel *>(QStringLiteral("programText"))->text();
        QVERIFY2(text.contains(QStringLiteral(QOR_VERSION_TEXT)) && text.contains(QStringLiteral("SQLite (soubor qor.db)")), qPrintable(text));
        // A build date as day.month.year, followed by a line break.
        QVERIFY2(QRegularExpression(QStringLiteral("Sestaveno: \\d{1,2}\\.\\d{1,2}\\.\\d{4}\n")).match(text).hasMatch(), qPrintable(text));
        about->close();
    }

    void resetEndsWithoutWritingAnything()
    {
        Folder f(staff(), hash);
        // CRLF line ends, so the comparison at the end shows the file was not rewritten.
        f.write(QStringLiteral("qor.ini"), QStringLiteral("[QOR]\r\nFormVersion=0\r\nEditLogin_Text=ekonom\r\n"));
        Harness h(f.dir());
        h.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
        // Logged in with a changed deal not yet written.
        h.login(QStringLiteral("EKONOM"), kPassword);
        ClientDataset &deals = h.session->deals();
        deals.first();
        deals.edit();
        deals.setValue(deal::ODBERATEL, QStringLiteral("Nezapsáno"));
        deals.post();
        const int said = h.messages.shown.size();
        // Shift+Alt+Backspace on the deal grid ends the program.
        QTest::keyClick(h.w<QTableView>("gridusr"), Qt::Key_Backspace, Qt::ShiftModifier | Qt::AltModifier);
        QVERIFY(h.ended);
        // No new text, so no question.
        QCOMPARE(h.messages.shown.size(), said);   // no question
        QSqlQuery q(f.db->conn->db());
        // The changed deal never reached the server.
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM qor2026 WHERE odberatel = 'Nezapsáno'")) && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        // qor.ini is byte for byte as written at the start.
        QCOMPARE(f.read(QStringLiteral("qor.ini")), QStringLiteral("[QOR]\r\nFormVersion=0\r\nEditLogin_Text=ekonom\r\n"));
    }
};

// QTEST_MAIN creates the application object and runs every private slot of TestMainWindow, each
// _data slot feeding its test.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
