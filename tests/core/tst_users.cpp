// The user administration and the program settings without windows: the branch
// condition texts, the password rules, the refusals that keep an administrator,
// the narrow password column and the settings row, on SQLite and PostgreSQL.

#include "app/password.h"
#include "app/setup.h"
#include "app/users.h"
#include "deals/lookup.h"
#include "platform/scripted.h"
#include "schema.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSemaphore>
#include <QSqlQuery>
#include <QThread>
#include <QTest>

#include <algorithm>
#include <thread>

using namespace qor;
using qor::test::TestDb;

namespace {

struct User {
    const char *name, *login;
    bool adm, adm1, usr;
};

const QString kOld = QStringLiteral("staré heslo");

// A program folder with users, started and logged in, with the write-back of the
// users and settings hung on as the main window hangs it.
struct World {
    std::unique_ptr<TestDb> db;
    ScriptedMessages messages;
    ScriptedClock clock;
    std::unique_ptr<Session> session;
    std::unique_ptr<ListWriteBack> writeBack;

    World(Dialect d, const QList<User> &users, const char *login, int passWidth = 0, bool settingsRow = true)
    {
        db = TestDb::create(d, QStringLiteral("users"));
        if (passWidth > 0)
            narrowPasswordColumn(passWidth);
        const QString hash = password::hash(kOld);
        for (const User &u : users)
            db->insert(QStringLiteral("pass"), {{{"JMENOAPRIJ", u.name}, {"LOGIN", u.login},
                                                 {"PASS", passWidth > 0 ? kOld : hash}, {"ADM", u.adm},
                                                 {"ADM1", u.adm1}, {"USR", u.usr}}});
        if (settingsRow)
            db->insert(QStringLiteral("nastaveni"), {{{"S", 500.0}, {"O", 300.0}, {"VW", 400.0}, {"VWU", 450.0}}});
        QFile dat(QDir(dir()).filePath(QStringLiteral("server.dat")));
        dat.open(QIODevice::WriteOnly);
        dat.write(QStringLiteral("[MSSQL]\nQOR_hostname_Text=%1\nQOR_DataBase_Text=%2\nQOR_Driver_Text=%3\n")
                      .arg(db->config.host, db->config.database, ServerConfig::driverText(d))
                      .toUtf8());
        dat.close();
        start(QLatin1String(login), kOld);
    }
    QString dir() const { return db->dir.path(); }
    void narrowPasswordColumn(int width)
    {
        TableDef pass = *catalogue::auxTable(QStringLiteral("pass"));
        static ColumnDef narrow{"PASS", FieldType::Text, 0, "", 0};
        narrow.size = width;
        std::replace_if(pass.columns.begin(), pass.columns.end(),
                        [](const ColumnDef *c) { return c->nameStr() == QLatin1String("PASS"); }, &narrow);
        QSqlQuery q(db->conn->db());
        if (!q.exec(QStringLiteral("DROP TABLE pass")) || !q.exec(qordb::createTableSql(db->dialect(), pass)))
            qFatal("narrow pass: %s", qPrintable(q.lastError().text()));
    }
    Session::Login start(const QString &login, const QString &pw)
    {
        writeBack.reset();
        db->actAs(login);
        session = std::make_unique<Session>(messages, clock);
        if (session->start(dir()) != Session::Start::Ok)
            qFatal("start failed: %s", qPrintable(messages.texts().join(QLatin1Char('\n'))));
        writeBack = std::make_unique<ListWriteBack>(*session, messages);
        writeBack->attach();
        const Session::Login r = session->login(login, pw);
        messages.shown.clear();
        return r;
    }
    QVariant server(const QString &sql) const { return db->scalar(sql); }
    QString serverPass(const char *login) const
    {
        return server(QStringLiteral("select PASS from pass where LOGIN = '%1'").arg(QLatin1String(login))).toString();
    }
    int serverCount(const QString &where) const
    {
        return server(QStringLiteral("select count(*) from pass where ") + where).toInt();
    }
    // Puts the administration on a user by login.
    static void go(UserAdmin &a, const char *login)
    {
        ClientDataset &u = a.users();
        for (u.first(); !u.eof(); u.next())
            if (u.text(pass::LOGIN) == QLatin1String(login))
                return;
        QFAIL(login);
    }
};

const QList<User> kStaff = {
    {"Eva Adminová", "EVA", true, false, false},
    {"Jan Novák", "JAN", false, false, true},
    {"Karel Vedoucí", "KAREL", false, true, false},
};

} // namespace

class TestUsers : public QObject {
    Q_OBJECT

private slots:
    void dialects_data()
    {
        QTest::addColumn<int>("dialect");
        QTest::newRow("SQLite") << int(Dialect::SQLite);
        QTest::newRow("PostgreSQL") << int(Dialect::PostgreSQL);
    }

    // Every combination of the three rights: what the window shows, the deal list's own
    // filter, and whether the user and settings windows are his.
    void rightsOfEveryCombination_data()
    {
        QTest::addColumn<bool>("adm");
        QTest::addColumn<bool>("adm1");
        QTest::addColumn<bool>("usr");
        // admin print, user print, admin filter, user filter, users, settings, own deals only
        QTest::addColumn<QString>("expected");
        QTest::newRow("no right") << false << false << false << "1111001";
        QTest::newRow("administrator") << true << false << false << "1010110";
        QTest::newRow("administrator and manager") << true << true << false << "1010000";
        QTest::newRow("manager") << false << true << false << "1111001";
        QTest::newRow("salesman") << false << false << true << "0101001";
        QTest::newRow("administrator and salesman") << true << false << true << "0101001";
        QTest::newRow("manager and salesman") << false << true << true << "0101001";
        QTest::newRow("all three") << true << true << true << "0101001";
    }
    void rightsOfEveryCombination()
    {
        QFETCH(bool, adm);
        QFETCH(bool, adm1);
        QFETCH(bool, usr);
        QFETCH(QString, expected);
        const RightsLayout r = rightsLayout(adm, adm1, usr, QStringLiteral("Jan Novák"));
        QString got;
        for (bool b : {r.adminPrint, r.userPrint, r.adminFilter, r.userFilter, r.userEditItem, r.settingsItem,
                       r.filter == RightsLayout::Filter::OwnDeals})
            got += b ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(got, expected);
        QCOMPARE(mayAdministerUsers(adm, adm1, usr), expected[4] == QLatin1Char('1'));
    }

    // The condition text follows the box only when the mouse released it; the keyboard
    // changes the branch column alone. Saved rows are on the server at once.
    void branchConditionTexts()
    {
        World w(Dialect::SQLite, kStaff, "eva");
        UserAdmin a(*w.session, w.messages);
        a.FormShow();
        World::go(a, "KAREL");
        const char *codes[4] = {"S", "VW", "VWU", "O"};
        for (int k = 0; k < 4; ++k) {
            const BranchColumns &b = branchColumns()[size_t(k)];
            QCOMPARE(branchConditionText(k), QStringLiteral(" provoz = '%1'").arg(QLatin1String(codes[k])));
            // A mouse click: the box changes, then its release sets the text.
            QVERIFY(a.setChecked(b.box, true));
            QVERIFY(a.branchMouseUp(k));
            QCOMPARE(a.text(b.condition), branchConditionText(k));
            QVERIFY(a.save());
            QCOMPARE(w.server(QStringLiteral("select %1 from pass where LOGIN = 'KAREL'").arg(b.condition.str())).toString(),
                     branchConditionText(k));
            // The space bar: the box goes off, the text stays.
            QVERIFY(a.setChecked(b.box, false));
            QVERIFY(a.save());
            QCOMPARE(a.checked(b.box), false);
            QCOMPARE(a.text(b.condition), branchConditionText(k));
            // Clicked off with the mouse: the text empties.
            QVERIFY(a.setChecked(b.box, true));
            QVERIFY(a.setChecked(b.box, false));
            QVERIFY(a.branchMouseUp(k));
            QCOMPARE(a.text(b.condition), QString());
            QVERIFY(a.save());
            QCOMPARE(w.server(QStringLiteral("select %1 from pass where LOGIN = 'KAREL'").arg(b.condition.str())).toString(),
                     QString());
        }
        QCOMPARE(w.messages.texts(), QStringList());
    }

    // The branch boxes open with the sales manager's box at once; closing them leaves values and texts.
    void branchBoxesFollowTheSalesManager()
    {
        World w(Dialect::SQLite, kStaff, "eva");
        UserAdmin a(*w.session, w.messages);
        a.FormShow();
        World::go(a, "JAN");
        QVERIFY(!a.branchBoxesEnabled());
        QVERIFY(a.setChecked(pass::ADM1, true));
        QVERIFY(a.branchBoxesEnabled());
        a.setChecked(pass::VW, true);
        a.branchMouseUp(1);
        QVERIFY(a.setChecked(pass::ADM1, false));
        QVERIFY(!a.branchBoxesEnabled());
        QVERIFY(a.checked(pass::VW));
        QCOMPARE(a.text(pass::queryVW), QStringLiteral(" provoz = 'VW'"));
        World::go(a, "KAREL");   // another row saves this one
        QVERIFY(a.branchBoxesEnabled());
        QCOMPARE(w.server("select queryVW from pass where LOGIN = 'JAN'").toString(), QStringLiteral(" provoz = 'VW'"));
    }

    // The button bar: the moving buttons stop at the ends and while editing, adding and
    // deleting wait for the row to be saved, saving only while editing.
    void buttonStates()
    {
        World w(Dialect::SQLite, kStaff, "eva");
        UserAdmin a(*w.session, w.messages);
        a.FormShow();
        using C = UserAdmin::Commands;
        QCOMPARE(a.commands(), (C{false, false, true, true, true, false, true}));
        QVERIFY(a.next());
        QCOMPARE(a.commands(), (C{true, true, true, true, true, false, true}));
        QVERIFY(a.last());
        QCOMPARE(a.commands(), (C{true, true, false, false, true, false, true}));
        QVERIFY(!a.next());
        a.setText(pass::JMENOAPRIJ, QStringLiteral("Karel Nový"));
        QCOMPARE(a.commands(), (C{false, false, false, false, false, true, false}));
        QVERIFY(!a.first() && !a.add() && !a.remove());
        QVERIFY(a.save());
        QCOMPARE(a.commands(), (C{true, true, false, false, true, false, true}));
    }

    // "Heslo": what is typed is stored as its hash when the row is saved, an empty field
    // keeps the stored password, a new user must get one, and logins follow.
    void passwords_data() { dialects_data(); }
    void passwords()
    {
        QFETCH(int, dialect);
        const Dialect d = Dialect(dialect);
        if (d == Dialect::PostgreSQL && !TestDb::postgresAvailable())
            QSKIP("no PostgreSQL cluster");
        World w(d, kStaff, "eva");
        const QString newPw = QStringLiteral("Nové-heslo 2");
        {
            UserAdmin a(*w.session, w.messages);
            a.FormShow();
            World::go(a, "JAN");
            QCOMPARE(a.typedPassword(), QString());   // never the stored value
            // Another change with the field left empty keeps the password.
            const QString before = w.serverPass("JAN");
            QVERIFY(a.setText(pass::JMENOAPRIJ, QStringLiteral("Jan Novák ml.")));
            QVERIFY(a.save());
            QCOMPARE(w.serverPass("JAN"), before);
            QCOMPARE(w.server("select JMENOAPRIJ from pass where LOGIN = 'JAN'").toString(), QStringLiteral("Jan Novák ml."));
            // A typed password is stored as its hash, and not kept after the save.
            QVERIFY(a.setTypedPassword(newPw));
            QVERIFY(a.editing());
            QVERIFY(a.save());
            QCOMPARE(a.typedPassword(), QString());
            const QString stored = w.serverPass("JAN");
            QVERIFY2(password::isHash(stored), qPrintable(stored));
            QVERIFY(password::verify(newPw, stored));
            QVERIFY(!stored.contains(newPw));
            // A new user: refused without a password, nothing written, still being entered.
            QVERIFY(a.add());
            QVERIFY(a.setText(pass::JMENOAPRIJ, QStringLiteral("Petr Nový")));
            QVERIFY(a.setText(pass::LOGIN, QStringLiteral("PETR")));
            QVERIFY(!a.save());
            QCOMPARE(w.messages.texts(), QStringList{texts::kNewUserNeedsPassword});
            QCOMPARE(a.users().state(), DatasetState::Insert);
            QCOMPARE(w.serverCount(QStringLiteral("LOGIN = 'PETR'")), 0);
            QVERIFY(a.setTypedPassword(QStringLiteral("petrovo")));
            QVERIFY(a.save());
            QVERIFY(password::verify(QStringLiteral("petrovo"), w.serverPass("PETR")));
            QVERIFY(!a.users().hasPendingChanges());
            a.FormClose();
        }
        QCOMPARE(w.start(QStringLiteral("jan"), newPw), Session::Login::Success);
        QCOMPARE(w.start(QStringLiteral("jan"), kOld), Session::Login::WrongPassword);
        QCOMPARE(w.start(QStringLiteral("petr"), QStringLiteral("petrovo")), Session::Login::Success);
    }

    // Refused with a message and nothing changed: deleting the logged-in user, and taking the
    // right to administer from the last who has it (a sales manager or a salesman who also
    // holds "Administrátor" is no administrator); the form is not for who may not administer.
    void lockOutRefusals_data()
    {
        QTest::addColumn<QString>("login");     // who is logged in
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("action");    // "delete", or the box to toggle
        QTest::addColumn<QString>("refusal");   // empty: allowed
        QTest::newRow("delete oneself") << "EVA" << "EVA" << "delete" << texts::kCannotDeleteSelf;
        QTest::newRow("untick the last administrator") << "EVA" << "EVA" << "ADM" << texts::kCannotDropLastAdmin;
        QTest::newRow("the last administrator made salesman") << "EVA" << "EVA" << "USR" << texts::kCannotLimitLastAdmin;
        QTest::newRow("the last administrator made manager") << "EVA" << "EVA" << "ADM1" << texts::kCannotLimitLastAdmin;
        QTest::newRow("delete a salesman") << "EVA" << "JAN" << "delete" << QString();
        QTest::newRow("untick a manager's Administrátor") << "EVA" << "SEF" << "ADM" << QString();
        QTest::newRow("a sales manager") << "KAREL" << "JAN" << "delete" << texts::kNotAdministrator;
        QTest::newRow("administrator and manager") << "SEF" << "KAREL" << "ADM1" << texts::kNotAdministrator;
        QTest::newRow("administrator and salesman") << "OBA" << "JAN" << "USR" << texts::kNotAdministrator;
        QTest::newRow("no right") << "NIKDO" << "NIKDO" << "ADM" << texts::kNotAdministrator;
    }
    void lockOutRefusals()
    {
        QFETCH(QString, login);
        QFETCH(QString, target);
        QFETCH(QString, action);
        QFETCH(QString, refusal);
        const QList<User> staff = kStaff + QList<User>{{"Pavel Šéf", "SEF", true, true, false},
                                                        {"Ota Oba", "OBA", true, false, true},
                                                        {"Nikdo Nic", "NIKDO", false, false, false}};
        World w(Dialect::SQLite, staff, login.toLatin1().constData());
        QVERIFY(w.session->loggedIn());
        UserAdmin a(*w.session, w.messages);
        a.FormShow();
        const QString where = QStringLiteral("LOGIN = '%1'").arg(target);
        auto serverRights = [&] {
            return w.server(QStringLiteral("select coalesce(ADM, 0) || coalesce(ADM1, 0) || coalesce(USR, 0) from pass where ")
                            + where).toString();
        };
        auto act = [&] {
            World::go(a, target.toLatin1().constData());
            w.messages.answers = {Answer::Ok};
            if (action == QLatin1String("delete"))
                return a.remove();
            const Field<Columns::Pass> box = action == QLatin1String("ADM") ? pass::ADM
                                             : action == QLatin1String("ADM1") ? pass::ADM1 : pass::USR;
            return a.setChecked(box, !a.checked(box)) && a.save();
        };
        const QString before = serverRights();
        QCOMPARE(act(), refusal.isEmpty());
        if (refusal.isEmpty()) {
            QCOMPARE(w.serverCount(where) == 0, action == QLatin1String("delete"));
            QVERIFY(!a.users().hasPendingChanges());
            return;
        }
        // The refusal comes before any question, and nothing reached the server.
        QCOMPARE(w.messages.texts(), QStringList{refusal});
        QCOMPARE(serverRights(), before);
        // Closing does not save what was refused, and drops it when the user says so.
        w.messages.answers = {Answer::Yes};
        a.FormClose();
        QCOMPARE(serverRights(), before);
        QVERIFY(!a.users().hasPendingChanges());
        QCOMPARE(a.users().state(), DatasetState::Browse);
        if (refusal != texts::kCannotDropLastAdmin && refusal != texts::kCannotLimitLastAdmin)
            return;
        // With a second administrator it goes through.
        World::go(a, "JAN");
        QVERIFY(a.setChecked(pass::USR, false));
        QVERIFY(a.setChecked(pass::ADM, true));
        QVERIFY(a.save());
        w.messages.shown.clear();
        QVERIFY(act());
        QVERIFY(serverRights() != before);
    }

    // Two clients, each with the user form open on the list as read before either saved:
    // each takes "Administrátor" from the other. The second is refused, by the form and,
    // when the change reaches the write-back some other way, by the check in its
    // transaction; one administrator is left on the server.
    void twoClientsKeepAnAdministrator_data() { dialects_data(); }
    void twoClientsKeepAnAdministrator()
    {
        QFETCH(int, dialect);
        if (Dialect(dialect) == Dialect::PostgreSQL && !TestDb::postgresAvailable())
            QSKIP("no PostgreSQL cluster");
        const QList<User> staff = {{"Eva Adminová", "EVA", true, false, false}, {"Ota Druhý", "OTA", true, false, false},
                                   {"Jan Novák", "JAN", false, false, true}};
        World w(Dialect(dialect), staff, "eva");
        ScriptedMessages otherMessages;
        ScriptedClock otherClock;
        w.db->actAs(QStringLiteral("ota"));
        Session other(otherMessages, otherClock, QStringLiteral("other client"));
        QCOMPARE(other.start(w.dir()), Session::Start::Ok);
        ListWriteBack otherWriteBack(other, otherMessages);
        otherWriteBack.attach();
        QCOMPARE(other.login(QStringLiteral("ota"), kOld), Session::Login::Success);
        UserAdmin mine(*w.session, w.messages);
        auto theirs = std::make_unique<UserAdmin>(other, otherMessages);
        mine.FormShow();
        theirs->FormShow();
        const QString full = QStringLiteral("ADM = %1 and (ADM1 is null or ADM1 = %2) and (USR is null or USR = %2)")
                                 .arg(Dialect(dialect) == Dialect::SQLite ? "1" : "true",
                                      Dialect(dialect) == Dialect::SQLite ? "0" : "false");

        World::go(mine, "OTA");
        QVERIFY(mine.setChecked(pass::ADM, false));
        QVERIFY(mine.save());
        World::go(*theirs, "EVA");
        QVERIFY(theirs->setChecked(pass::ADM, false));
        QVERIFY(!theirs->save());
        QCOMPARE(otherMessages.texts(), QStringList{texts::kCannotDropLastAdmin});
        QVERIFY(theirs->editing());   // kept for the user to change or drop
        theirs->users().cancel();
        QCOMPARE(w.serverCount(full), 1);

        // The same kind of change posted straight into the list, past the form's own check.
        theirs.reset();
        otherMessages.shown.clear();
        ClientDataset &list = other.ds(Session::Pass);
        QVERIFY(list.gotoBookmark([&] {
            for (list.first(); !list.eof(); list.next())
                if (list.text(pass::LOGIN) == QLatin1String("EVA"))
                    return list.bookmark();
            return ClientDataset::kNoBookmark;
        }()));
        list.edit();
        list.setValue(pass::USR, true);
        list.post();
        // Under the server's policies the other client, no longer an administrator, does not
        // even find the row: refused as not found before the program's own check is reached.
        const QString refusal = TestDb::rolesMode(Dialect(dialect))
                                    ? QStringLiteral("Záznam nebyl na serveru nalezen: mezitím jej změnil nebo odstranil jiný uživatel.")
                                    : texts::kCannotLimitLastAdmin;
        QCOMPARE(otherMessages.texts(), QStringList{texts::kListNotWritten.arg(refusal)});
        QVERIFY(list.hasPendingChanges());   // kept, as every refused change of a list
        QCOMPARE(w.serverCount(full), 1);
        QCOMPARE(w.serverCount(QStringLiteral("LOGIN = 'EVA' and ") + full), 1);
    }

    // The check and the commit of one client are not overtaken by another's: a change that
    // took the right from the other administrator and is still being committed is waited
    // for, and then counted.
    void checkWaitsForAChangeBeingCommitted_data() { dialects_data(); }
    void checkWaitsForAChangeBeingCommitted()
    {
        QFETCH(int, dialect);
        const Dialect d = Dialect(dialect);
        if (d == Dialect::PostgreSQL && !TestDb::postgresAvailable())
            QSKIP("no PostgreSQL cluster");
        const QList<User> staff = {{"Eva Adminová", "EVA", true, false, false}, {"Ota Druhý", "OTA", true, false, false}};
        World w(d, staff, "eva");
        UserAdmin mine(*w.session, w.messages);
        mine.FormShow();
        World::go(mine, "EVA");
        QVERIFY(mine.setChecked(pass::ADM, false));   // the form's own count still sees OTA

        // Another client's transaction, in the middle of the same check for OTA: its change
        // made, the check's lock taken, COMMIT a moment later.
        QSemaphore holding;
        std::thread otherClient([&] {
            std::unique_ptr<Connection> c = w.db->connect(QStringLiteral("other client"));
            QSqlQuery q(c->db());
            const bool ok = q.exec(d == Dialect::SQLite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"))
                            && q.exec(QStringLiteral("UPDATE pass SET ADM = %1 WHERE LOGIN = 'OTA'")
                                          .arg(d == Dialect::SQLite ? "0" : "false"))
                            && (d == Dialect::SQLite || q.exec(QStringLiteral("SELECT pg_advisory_xact_lock(7150715)")));
            holding.release();
            QThread::msleep(400);
            if (ok)
                q.exec(QStringLiteral("COMMIT"));
            q.finish();
        });
        holding.acquire();
        mine.save();
        otherClient.join();
        QVERIFY(mine.users().hasPendingChanges());
        QCOMPARE(w.messages.texts(), QStringList{texts::kListNotWritten.arg(texts::kCannotDropLastAdmin)});
        QCOMPARE(w.serverCount(QStringLiteral("LOGIN = 'EVA' and ADM = ") + (d == Dialect::SQLite ? "1" : "true")), 1);
    }

    // Whatever the form does to the rows, the logged-in user keeps the name and rights of the login.
    void loggedInUserStays()
    {
        World w(Dialect::SQLite, kStaff + QList<User>{{"Ota Druhý", "OTA", true, false, false}}, "eva");
        UserAdmin a(*w.session, w.messages);
        a.FormShow();
        World::go(a, "EVA");
        QVERIFY(a.setText(pass::JMENOAPRIJ, QStringLiteral("Eva Přejmenovaná")));
        QVERIFY(a.setChecked(pass::ADM, false));
        QVERIFY(a.setChecked(pass::USR, true));
        QVERIFY(a.save());
        World::go(a, "JAN");
        a.FormClose();   // the list on its first row
        QCOMPARE(w.session->userName(), QStringLiteral("Eva Adminová"));
        QVERIFY(w.session->isAdm());
        QVERIFY(!w.session->isUsr());
        QCOMPARE(w.server("select JMENOAPRIJ from pass where LOGIN = 'EVA'").toString(), QStringLiteral("Eva Přejmenovaná"));
    }

    // Closing the form while a row is being edited saves it.
    void closingSavesTheEditedRow()
    {
        World w(Dialect::SQLite, kStaff, "eva");
        UserAdmin a(*w.session, w.messages);
        a.FormShow();
        World::go(a, "KAREL");
        a.setText(pass::LOGIN, QStringLiteral("VEDOUCI"));
        a.FormClose();
        QCOMPARE(w.serverCount(QStringLiteral("LOGIN = 'VEDOUCI'")), 1);
        QCOMPARE(a.users().recNo(), 0);
        QCOMPARE(a.users().state(), DatasetState::Browse);
    }

    // Closing on a row the save refuses keeps what was typed unless the user gives it up:
    // a new user without a password, and a refused change of rights.
    void closingKeepsARefusedRow_data()
    {
        QTest::addColumn<bool>("newUser");
        QTest::newRow("new user without a password") << true;
        QTest::newRow("the last administrator's right") << false;
    }
    void closingKeepsARefusedRow()
    {
        QFETCH(bool, newUser);
        World w(Dialect::SQLite, kStaff, "eva");
        UserAdmin a(*w.session, w.messages);
        a.FormShow();
        if (newUser) {
            QVERIFY(a.add());
            QVERIFY(a.setText(pass::LOGIN, QStringLiteral("PETR")));
        } else {
            World::go(a, "EVA");
            QVERIFY(a.setChecked(pass::ADM, false));
        }
        const QString refusal = newUser ? texts::kNewUserNeedsPassword : texts::kCannotDropLastAdmin;
        w.messages.answers = {Answer::No};
        QVERIFY(!a.FormClose());
        QCOMPARE(w.messages.texts(), (QStringList{refusal, texts::kDropRefusedUser}));
        QVERIFY(a.editing());
        QCOMPARE(a.text(pass::LOGIN), newUser ? QStringLiteral("PETR") : QStringLiteral("EVA"));
        QVERIFY(!a.checked(pass::ADM));
        // Mended, it is saved by the next close.
        if (newUser)
            QVERIFY(a.setTypedPassword(QStringLiteral("petrovo")));
        else
            QVERIFY(a.setChecked(pass::ADM, true) && a.setText(pass::JMENOAPRIJ, QStringLiteral("Eva Jiná")));
        w.messages.shown.clear();
        QVERIFY(a.FormClose());
        QCOMPARE(w.messages.texts(), QStringList());
        QCOMPARE(w.serverCount(newUser ? QStringLiteral("LOGIN = 'PETR'") : QStringLiteral("JMENOAPRIJ = 'Eva Jiná'")), 1);
        // Given up, it is dropped and the form closes.
        QVERIFY(newUser ? a.add() : a.setChecked(pass::ADM, false));
        w.messages.answers = {Answer::Yes};
        QVERIFY(a.FormClose());
        QVERIFY(!a.editing());
        QVERIFY(!a.users().hasPendingChanges());
        QCOMPARE(w.serverCount(QStringLiteral("ADM = 1")), 1);
    }

    // A database whose PASS column cannot hold a hash: the save says so and how to convert
    // it, and nothing is stored; after the conversion the same save goes through.
    void narrowPasswordColumn_data() { dialects_data(); }
    void narrowPasswordColumn()
    {
        QFETCH(int, dialect);
        const Dialect d = Dialect(dialect);
        if (d == Dialect::PostgreSQL && !TestDb::postgresAvailable())
            QSKIP("no PostgreSQL cluster");
        World w(d, kStaff, "eva", 15);
        UserAdmin a(*w.session, w.messages);
        a.FormShow();
        World::go(a, "JAN");
        QVERIFY(a.setTypedPassword(QStringLiteral("nové")));
        QVERIFY(!a.save());
        QCOMPARE(w.messages.texts().size(), 1);
        const QString text = w.messages.texts().constFirst();
        QVERIFY2(text.contains(QStringLiteral("qordb upgrade %1").arg(w.dir())), qPrintable(text));
        QVERIFY(text.startsWith(QStringLiteral("Heslo nelze uložit: sloupec PASS tabulky pass má v této databázi jen 15 znaků")));
        QVERIFY(a.editing());
        QVERIFY(!a.users().hasPendingChanges());
        QCOMPARE(w.serverPass("JAN"), kOld);
        // Leaving the field empty saves the rest.
        QVERIFY(a.setTypedPassword(QString()));
        QVERIFY(a.setText(pass::JMENOAPRIJ, QStringLiteral("Jan Úzký")));
        QVERIFY(a.save());
        QCOMPARE(w.serverPass("JAN"), kOld);
        // Converted while the program runs: the next save stores the hash.
        QString error;
        QVERIFY2(qordb::widenPasswordColumn(w.db->conn->db(), d, &error), qPrintable(error));
        QVERIFY(a.setTypedPassword(QStringLiteral("nové")));
        QVERIFY(a.save());
        QVERIFY(password::verify(QStringLiteral("nové"), w.serverPass("JAN")));
        QVERIFY(!a.users().hasPendingChanges());
    }

    // The settings: the Enter chain S, O, VW, VWU saves after the fourth; the amount is on
    // the server and in the row the commission runs read.
    void settingsEnterChain_data() { dialects_data(); }
    void settingsEnterChain()
    {
        QFETCH(int, dialect);
        const Dialect d = Dialect(dialect);
        if (d == Dialect::PostgreSQL && !TestDb::postgresAvailable())
            QSKIP("no PostgreSQL cluster");
        World w(d, kStaff, "eva");
        SettingsEditor e(*w.session, w.messages);
        e.FormShow();
        QCOMPARE(e.text(setup::S), QStringLiteral("500"));
        QVERIFY(!e.idText().isEmpty());
        // Enter in VWU without a change saves nothing.
        QVERIFY(!e.enter(setup::VWU));
        QVERIFY(!e.editing());
        QVERIFY(!e.settings().hasPendingChanges());
        e.typed(setup::O, QStringLiteral("2 750,5"));
        QVERIFY(e.editing());
        QVERIFY(e.enter(setup::S) == setup::O);
        QVERIFY(e.enter(setup::O) == setup::VW);
        QVERIFY(e.enter(setup::VW) == setup::VWU);
        QVERIFY(e.editing());
        QVERIFY(!e.enter(setup::VWU));
        QVERIFY(!e.editing());
        QCOMPARE(w.server("select O from nastaveni").toDouble(), 2750.5);
        QCOMPARE(w.session->ds(Session::Setup).asFloat(setup::O), 2750.5);
        QCOMPARE(e.text(setup::O), QStringLiteral("2750,5"));
        QCOMPARE(w.messages.texts(), QStringList());
    }

    // The settings are not saved for a user who may not administer, however he got to them.
    void settingsRefusedToNonAdministrators()
    {
        World w(Dialect::SQLite, kStaff, "karel");
        SettingsEditor e(*w.session, w.messages);
        e.FormShow();
        e.typed(setup::S, QStringLiteral("999"));
        QVERIFY(!e.save());
        QCOMPARE(w.messages.texts(), QStringList{texts::kNotAdministrator});
        QCOMPARE(w.server("select S from nastaveni").toDouble(), 500.0);
    }

    // A text that is no number: the conversion error, the row left in editing, nothing on
    // the server; the cancel brings back the stored amount.
    void settingsConversionError()
    {
        World w(Dialect::SQLite, kStaff, "eva");
        SettingsEditor e(*w.session, w.messages);
        e.FormShow();
        e.typed(setup::S, QStringLiteral("123"));
        e.typed(setup::VW, QStringLiteral("hodně"));
        QVERIFY(!e.save());
        QCOMPARE(w.messages.texts().size(), 1);
        QVERIFY2(w.messages.texts().constFirst().contains(QStringLiteral("'hodně' není platná hodnota")),
                 qPrintable(w.messages.texts().constFirst()));
        QVERIFY(e.editing());
        QCOMPARE(e.text(setup::VW), QStringLiteral("hodně"));
        QCOMPARE(w.server("select S from nastaveni").toDouble(), 500.0);
        e.cancel();
        QVERIFY(!e.editing());
        QCOMPARE(e.text(setup::S), QStringLiteral("500"));
        QCOMPARE(e.text(setup::VW), QStringLiteral("400"));
        QVERIFY(!e.settings().hasPendingChanges());
    }

    // No settings row: the fields are empty and saving creates the row.
    void settingsWithoutRow()
    {
        World w(Dialect::SQLite, kStaff, "eva", 0, false);
        SettingsEditor e(*w.session, w.messages);
        e.FormShow();
        for (const auto &f : SettingsEditor::chain())
            QCOMPARE(e.text(f), QString());
        QCOMPARE(e.idText(), QString());
        e.typed(setup::O, QStringLiteral("1800"));
        QVERIFY(e.save());
        QCOMPARE(w.server("select count(*) from nastaveni").toInt(), 1);
        QCOMPARE(w.server("select O from nastaveni").toDouble(), 1800.0);
        QVERIFY(w.server("select S from nastaveni").isNull());
        QCOMPARE(w.session->ds(Session::Setup).asFloat(setup::O), 1800.0);
        QVERIFY(!e.idText().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestUsers)
#include "tst_users.moc"
