// The deal edit form offscreen, opened from the real main window on a throwaway
// SQLite program folder: the Enter chain and its computations, the rights, the
// branch list, the close flow with its required fields, and the write-back.

#include "app/password.h"
#include "deals/dealform.h"
#include "gui/dbnavigator.h"
#include "gui/dealform.h"
#include "gui/deallistpage.h"
#include "gui/historywindow.h"
#include "gui/mainwindow.h"
#include "platform/scripted.h"
#include "appharness.h"
#include "testdb.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace qor;
using qor::test::TestDb;

namespace {

// Every user in kStaff gets the same hash of this password, so a test can log in under any of the
// logins and only the login decides the rights.
const QString kPassword = QStringLiteral("heslo");

// One row of the "pass" table: a display name, a login, the three right flags written to ADM, ADM1
// and USR, and the branches whose flags and query fragments the Folder sets for this user.
struct UserSpec {
    // The display name also goes into PRODEJCE of a deal, and a new deal's form fills it in for
    // the logged-in user.
    const char *name, *login;
    // Written as-is into the ADM, ADM1 and USR columns; rights_data shows that USR alone decides
    // the salesman's narrower form among these rows.
    bool adm, adm1, usr;
    // Branch codes from the set S, VW, VWU, O; an empty list leaves all four flags false with
    // empty queries.
    QStringList branches;
};

// Five users, one per combination the rights and branch tests need: ADM only, USR only, ADM and
// USR together, no right at all, and ADM1 limited to the VW and O branches.
const QList<UserSpec> kStaff = {
    {"Eva Adminová", "EKONOM", true, false, false, {}},
    {"Jan Novák", "NOVAK", false, false, true, {}},
    {"Ota Oba", "OBA", true, false, true, {}},
    {"Nikdo Nic", "NIKDO", false, false, false, {}},
    {"Karel Vedoucí", "KUCERA", false, true, false, {"VW", "O"}},
};

// A deal with every required field filled, and amounts whose results are easy to follow.
QVariantMap fullDeal(const QString &seller)
{
    // Each removal in requiredFields_data drops one of these keys. CISFAKADP "ADP1" is the key
    // serverValue looks the row up by. Revenue works out as 450 000 + 5 000 + 10 000 + 4 000 + 1
    // 000 = 470 000, which becomes 472 000 once the bonus is raised to 7 000.
    return {{"PROVOZ", "S"},          {"PRODEJCE", seller},       {"DATUM", QDateTime(QDate(2026, 3, 2), QTime(0, 0))},
            {"ODBERATEL", "Autoservis Jih"}, {"MODELVOZU", "Octavia Combi"}, {"MODELRADA", "Octavia"},
            {"VIN", "TMBJG7NX4AA1W6XE5"}, {"CISLOKOMIS", "785995"},    {"CISFAKSKOD", "DF1"},
            {"CISFAKSER", "SER1"},     {"CISFAKADP", "ADP1"},        {"LISSPOL", "ŠKODA LEASING"},
            {"CISLISSML", "LS-1"},     {"CENACENIK", 480000.0},      {"SLEVA", 30000.0},
            {"NAKCENABEZ", 400000.0},  {"DODMONT", 2000.0},          {"PRODCENACE", 450000.0},
            {"BONUSY", 5000.0},        {"PODORA", 10000.0},          {"DODMONT1", 3000.0},
            {"LSPROV", 4000.0},        {"POJPROV", 1000.0},          {"PRODPROV", 1500.0},
            {"ZPRPROV", 0.0},          {"PROVZPRO", false},          {"PROVZPRO1", false},
            {"ZAMEK", false}};
}

// Each test builds its own throwaway SQLite program folder; the unique_ptr keeps the TestDb, and
// with it the directory, alive until the Folder goes out of scope.
struct Folder {
    std::unique_ptr<TestDb> db;
    QString dir() const { return db->dir.path(); }

    // An empty list inserts no deals at all, which the empty-list tests rely on.
    explicit Folder(const QList<QVariantMap> &deals)
    {
        // The name only labels the database the TestDb creates.
        db = TestDb::create(Dialect::SQLite, QStringLiteral("form"));
        // The hash is computed once and shared by every staff row.
        const QString hash = password::hash(kPassword);
        for (const UserSpec &u : kStaff) {
            QVariantMap row{{"JMENOAPRIJ", u.name}, {"LOGIN", u.login}, {"PASS", hash},
                            {"ADM", u.adm},         {"ADM1", u.adm1},   {"USR", u.usr}};
            // For every one of the four branch codes, each user row gets a boolean column and a
            // "query" column. For KUCERA that is VW = true with query " provoz = 'VW'", O = true
            // with " provoz = 'O'", and S and VWU false with empty queries.
            for (const char *b : {"S", "VW", "VWU", "O"}) {
                const bool on = u.branches.contains(QLatin1String(b));
                row.insert(QLatin1String(b), on);
                row.insert(QStringLiteral("query") + QLatin1String(b),
                           on ? QStringLiteral(" provoz = '%1'").arg(QLatin1String(b)) : QString());
            }
            // Users are inserted one row per call, in kStaff order.
            db->insert(QStringLiteral("pass"), {row});
        }
        // The same four branch-keyed amounts the other GUI tests give; no test here reads them
        // directly.
        db->insert(QStringLiteral("nastaveni"), {{{"S", 500.0}, {"O", 300.0}, {"VW", 400.0}, {"VWU", 450.0}}});
        // The model lines the MODELRADA combo can offer; saveOnCloseCutsLongTexts picks "Fabia",
        // and fullDeal uses "Octavia".
        db->insert(QStringLiteral("modelrady"), {{{"MODELRADA", "Fabia"}}, {{"MODELRADA", "Octavia"}}});
        // An empty list skips the insert, so the qor table stays empty.
        if (!deals.isEmpty())
            db->insert(QStringLiteral("qor"), deals);
        // Written last, after every table is filled, into the folder the Harness is started on.
        qor::test::writeSqliteServerDat(dir());
    }
};

// Starts the real application on the folder and logs in. Clearing the shown messages afterwards
// means every later check of messages.texts() sees only what the test itself caused.
struct Harness : qor::test::AppHarness {

    Harness(const QString &dir, const QString &name) : AppHarness(dir)
    {
        login(name, kPassword);
        messages.shown.clear();
    }
    // The form shown on the current deal (or a new one), as the main window's commands show it.
    DealEditForm *open(bool isNew = false)
    {
        // The form is prepared by the deal list page exactly as its commands do. It is shown
        // without a modal loop, so the test keeps control and drives it by calls and simulated
        // keys.
        DealEditForm *form = window->dealListPage()->prepareDealForm(isNew);
        form->show();
        return form;
    }
};

// Maps the widget holding focus back to its field name, so the Enter chain can be compared as a
// list of field names rather than of widgets.
QString focusedField(DealEditForm *form) { return form->fieldOf(form->focusWidget()); }

// Types into a field's editor as the user does.
void type(DealEditForm *form, const char *field, const QString &text)
{
    // Combo boxes get their edit text set directly, with no key events. Line edits get the real
    // keyboard path: focus, select all, Delete, then the keystrokes, so the form's own handling of
    // typing runs; cancelOnCloseStillChecks relies on this to see "tmb123" shown as "TMB123".
    QWidget *w = form->control(QLatin1String(field));
    if (auto *c = qobject_cast<QComboBox *>(w)) {
        c->setEditText(text);
        return;
    }
    auto *e = qobject_cast<QLineEdit *>(w);
    // QVERIFY returns from this void helper on failure, so a field without a line edit or combo
    // stops the typing and fails the test.
    QVERIFY(e);
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
}

void pressEnter(DealEditForm *form, const char *field)
{
    // The key goes to the form's focus widget rather than to w, because focus may land on a child
    // of w, such as a combo's line edit.
    QWidget *w = form->control(QLatin1String(field));
    w->setFocus();
    QTest::keyClick(form->focusWidget(), Qt::Key_Return);
}

QVariant serverValue(const Folder &f, const char *column)
{
    // Reads straight from the database, not from the client dataset, so it shows only what the
    // form has actually written to the server; it assumes the deal with CISFAKADP 'ADP1'.
    return f.db->scalar(QStringLiteral("select %1 from qor where CISFAKADP = 'ADP1'").arg(QLatin1String(column)));
}

} // namespace

class TestDealForm : public QObject {
    Q_OBJECT
    QString startDir;

private slots:
    // The harness may change the current directory; cleanup restores the one recorded here after
    // every test, so each folder is resolved from the same start.
    void initTestCase() { startDir = QDir::currentPath(); }
    void cleanup() { QDir::setCurrent(startDir); }

    // path is the field that holds focus after each successive Return, starting from DATUM;
    // prodprov and total are the dataset texts expected once the chain is done.
    void enterChain_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("seller");
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QString>("prodprov");
        QTest::addColumn<QString>("total");
        // 22 fields both roles walk through. The administrator goes on for six more Returns, the
        // last of which leaves focus in POJPROVDOS. The salesman's single extra Return shows that
        // POJPROV keeps the focus.
        const QStringList common = {"ODBERATEL", "LISSPOL", "MODELVOZU", "MODELRADA", "VIN", "CISLOKOMIS", "PROVOZ",
                                    "ZPROSTREDK", "CISFAKSKOD", "CISFAKSER", "CISFAKADP", "CISLISSML", "CENACENIK",
                                    "SLEVA", "NAKCENABEZ", "DODMONT", "PRODCENACE", "BONUSY", "PODORA", "DODMONT1",
                                    "LSPROV", "POJPROV"};
        // The administrator goes on into the actual figures; the total is
        // 470 000 revenues − 5 000 commissions not received − (403 500 costs − 1 500 commission not paid).
        QTest::newRow("administrator")
            << "EKONOM" << "Eva Adminová"
            << common + QStringList{"ZPRPROVDOS", "PRODPROVDO", "PODPORADOS", "LSPROVDOS", "POJPROVDOS", "POJPROVDOS"}
            << "1500" << "63000";
        // A salesman stays in "Provize pojišťovna:"; his seller commission is set by the mode (none: 0).
        QTest::newRow("salesman") << "NOVAK" << "Jan Novák" << common + QStringList{"POJPROV"} << "0" << "";
    }
    // Presses Return exactly path.size() times and records the focused field after each press, so
    // a chain that stops early or skips a field shows as a differing list.
    void enterChain()
    {
        QFETCH(QString, login);
        QFETCH(QString, seller);
        QFETCH(QStringList, path);
        QFETCH(QString, prodprov);
        QFETCH(QString, total);
        Folder f({fullDeal(seller)});
        Harness h(f.dir(), login);
        DealEditForm *form = h.open();
        form->control(QStringLiteral("DATUM"))->setFocus();
        QStringList walked;
        for (int k = 0; k < path.size(); ++k) {
            QTest::keyClick(form->focusWidget(), Qt::Key_Return);
            walked << focusedField(form);
        }
        QCOMPARE(walked, path);
        ClientDataset &deals = h.session->deals();
        // These two results are the same for both rights; only PRODPROV (1 500 from the data
        // versus 0 for the salesman) and TOTAL (63 000 versus empty) depend on the login.
        QCOMPARE(deals.text(QStringLiteral("NAKLAD_CEL")), QStringLiteral("403500"));
        QCOMPARE(deals.text(QStringLiteral("ZAKLADMARZ")), QStringLiteral("68000"));
        QCOMPARE(deals.text(QStringLiteral("PRODPROV")), prodprov);
        QCOMPARE(deals.text(QStringLiteral("TOTAL")), total);
        // What was computed is what the form shows.
        QCOMPARE(qobject_cast<QLabel *>(form->control(QStringLiteral("NAKLAD_CEL")))->text(), QStringLiteral("403500"));
        // No message during the whole chain means every field fullDeal fills passed its Enter
        // check.
        QCOMPARE(h.messages.texts(), QStringList());
        // The scripted cursor's depth is back at zero after the computations.
        QVERIFY(h.cursor.depth == 0);
    }

    // Without PROVOZ, Enter in that field reports it as missing by its label and leaves the focus
    // there instead of moving on.
    void emptyBranchStopsEnter()
    {
        QVariantMap deal = fullDeal(QStringLiteral("Eva Adminová"));
        deal.remove(QStringLiteral("PROVOZ"));
        Folder f({deal});
        Harness h(f.dir(), QStringLiteral("EKONOM"));
        DealEditForm *form = h.open();
        pressEnter(form, "PROVOZ");
        QCOMPARE(h.messages.texts(), QStringList{texts::missingField(QStringLiteral("Provozovna"))});
        QCOMPARE(focusedField(form), QStringLiteral("PROVOZ"));
    }

    // In these rows "full" holds exactly when USR is false, so ADM without USR and no right at all
    // both get the administrator's form.
    void rights_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("full");   // actual figures, lock box, sum button, moving commands
        QTest::addColumn<QString>("firstFocus");
        QTest::newRow("administrator") << "EKONOM" << true << "ZPRPROVDOS";
        QTest::newRow("salesman") << "NOVAK" << false << "DATUM";
        QTest::newRow("both rights count as salesman") << "OBA" << false << "DATUM";
        QTest::newRow("neither right") << "NIKDO" << true << "ZPRPROVDOS";
    }
    // Two deals per seller make eight in the list, so the next-deal command always has a following
    // record to move to.
    void rights()
    {
        QFETCH(QString, login);
        QFETCH(bool, full);
        QFETCH(QString, firstFocus);
        const QStringList sellers = {"Eva Adminová", "Jan Novák", "Ota Oba", "Nikdo Nic"};
        QList<QVariantMap> deals;
        for (const QString &s : sellers) {
            deals << fullDeal(s);
            deals << fullDeal(s);
        }
        Folder f(deals);
        Harness h(f.dir(), login);
        ClientDataset &list = h.session->deals();
        // Standing on the first record makes "before + 1" a valid record number for the
        // full-rights case.
        list.first();
        DealEditForm *form = h.open();
        // The five actual-figure fields and the lock box are enabled together or disabled together
        // with the rights.
        for (const char *field : {"PODPORADOS", "ZPRPROVDOS", "PRODPROVDO", "LSPROVDOS", "POJPROVDOS", "ZAMEK"})
            QCOMPARE(form->control(QLatin1String(field))->isEnabled(), full);
        QCOMPARE(form->sumAllButton()->isEnabled(), full);
        QCOMPARE(focusedField(form), firstFocus);
        DbNavigator *nav = form->navigator();
        // The moving buttons and Cancel are shown only for full rights; Post stays visible and
        // Insert hidden for every login.
        for (DbNavigator::Button b : {DbNavigator::First, DbNavigator::Prior, DbNavigator::Next, DbNavigator::Last,
                                      DbNavigator::Cancel})
            QCOMPARE(!nav->button(b)->isHidden(), full);
        QVERIFY(!nav->button(DbNavigator::Post)->isHidden());
        QVERIFY(nav->button(DbNavigator::Insert)->isHidden());
        // PgDn: the next deal for the full rights, nothing for a salesman.
        const int before = list.recNo();
        form->command("Dalsi1")->trigger();
        QCOMPARE(list.recNo(), full ? before + 1 : before);
    }

    // Each row empties some fields. The message names only the first missing field in the form's
    // check order: with customer, model and selling price gone, just "Odběratel" is reported.
    // Without a leasing company the contract is not required, so the next missing field, the list
    // price, is reported instead.
    void requiredFields_data()
    {
        QTest::addColumn<QStringList>("empty");
        QTest::addColumn<QString>("message");   // empty: the form closes
        auto missing = [](const char *name) { return texts::missingField(QString::fromUtf8(name)); };
        QTest::newRow("all filled") << QStringList{} << QString();
        QTest::newRow("customer first") << QStringList{"ODBERATEL", "MODELVOZU", "PRODCENACE"} << missing("Odběratel");
        QTest::newRow("model") << QStringList{"MODELVOZU", "VIN"} << missing("Model vozu");
        QTest::newRow("model line") << QStringList{"MODELRADA"} << missing("Modelová řada");
        QTest::newRow("VIN") << QStringList{"VIN", "PROVOZ"} << missing("VIN");
        QTest::newRow("branch") << QStringList{"PROVOZ"} << missing("Provozovna");
        QTest::newRow("supplier invoice") << QStringList{"CISFAKSKOD", "CISFAKSER"} << missing("Č. faktury dodavatele");
        QTest::newRow("service invoice") << QStringList{"CISFAKSER"} << missing("Č. fakrury servis DM");
        QTest::newRow("ADP invoice") << QStringList{"CISFAKADP", "CENACENIK"} << missing("Č. faktury ADP");
        QTest::newRow("contract of a leasing deal") << QStringList{"CISLISSML", "CENACENIK"} << missing("Č. leas. smlouvy");
        QTest::newRow("no leasing company, no contract")
            << QStringList{"LISSPOL", "CISLISSML", "CENACENIK"} << missing("Ceníková cena vozu");
        QTest::newRow("discount") << QStringList{"SLEVA"} << missing("Sleva");
        QTest::newRow("purchase price") << QStringList{"NAKCENABEZ", "PRODCENACE"} << missing("Nákupní cena (bez bonusu)");
        QTest::newRow("selling price") << QStringList{"PRODCENACE"} << missing("Prodejní cena celkem");
        QTest::newRow("not required") << QStringList{"DATUM", "CISLOKOMIS", "ZPROSTREDK", "BONUSY"} << QString();
    }
    void requiredFields()
    {
        QFETCH(QStringList, empty);
        QFETCH(QString, message);
        QVariantMap deal = fullDeal(QStringLiteral("Eva Adminová"));
        // fullDeal has a 30 000 discount; setting it to zero makes every row also prove that a
        // zero amount passes the required check.
        deal.insert(QStringLiteral("SLEVA"), 0.0);   // 0 is filled
        for (const QString &field : empty)
            deal.remove(field);
        Folder f({deal});
        Harness h(f.dir(), QStringLiteral("EKONOM"));
        DealEditForm *form = h.open();
        // The required check runs on close even though nothing was edited; a reported field keeps
        // the form open.
        form->close();
        QCOMPARE(h.messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(form->isVisible(), !message.isEmpty());
    }

    // A typed amount is read as the user writes it; one that is not a number is
    // reported under the label the user knows the field by, and the record keeps its value.
    void typedAmounts_data()
    {
        // stored is the dataset value after the attempt: the value from fullDeal when the text is
        // refused, or the parsed one, e.g. "7 000,50" read with a space group separator and a
        // decimal comma as 7000.5.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("enterIn");   // whose Enter computes; empty: the form moves to the next deal
        QTest::addColumn<QString>("message");
        QTest::addColumn<double>("stored");
        QTest::newRow("computation meets a bad text")
            << "BONUSY" << "abc" << "POJPROV" << QString::fromUtf8("'abc' není platná hodnota pole Bonusy.") << 5000.0;
        QTest::newRow("computation reads Czech groups") << "BONUSY" << "7 000,50" << "POJPROV" << QString() << 7000.5;
        QTest::newRow("moving on meets a bad text")
            << "CENACENIK" << "12a" << "" << QString::fromUtf8("'12a' není platná hodnota pole Ceník. cena.")
            << 480000.0;
    }

    void typedAmounts()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, enterIn);
        QFETCH(QString, message);
        QFETCH(double, stored);
        Folder f({fullDeal(QStringLiteral("Eva Adminová"))});
        Harness h(f.dir(), QStringLiteral("EKONOM"));
        DealEditForm *form = h.open();
        // Field names here are plain ASCII, so the Latin-1 conversion keeps them whole.
        type(form, field.toLatin1().constData(), text);
        // The move's boolean result must be false exactly when a message about the bad amount is
        // expected.
        if (enterIn.isEmpty())
            QCOMPARE(form->editor().move(2), message.isEmpty());
        else
            pressEnter(form, enterIn.toLatin1().constData());
        QCOMPARE(h.messages.texts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(h.session->deals().asFloat(field), stored);
    }

    // The main window's "grpStylesItems1" is disabled while the form is open and enabled again
    // after it closes. Enter in POJPROV saves the 7 000 bonus into the dataset; answering "Ne"
    // then drops only the later discount edit, yet the close still writes the saved and computed
    // values to the server.
    void noOnCloseKeepsComputedValues()
    {
        Folder f({fullDeal(QStringLiteral("Eva Adminová"))});
        Harness h(f.dir(), QStringLiteral("EKONOM"));
        DealEditForm *form = h.open();
        QVERIFY(!h.window->findChild<QWidget *>(QStringLiteral("grpStylesItems1"))->isEnabled());
        type(form, "BONUSY", QStringLiteral("7000"));
        pressEnter(form, "POJPROV");   // computes with the typed bonus and saves
        type(form, "SLEVA", QStringLiteral("999"));
        h.messages.answers = {Answer::No};
        form->close();
        QVERIFY(!form->isVisible());
        QCOMPARE(h.messages.texts(), QStringList{texts::kSaveChanges});
        // Written to the server on close: the computed values, not the discarded discount.
        QCOMPARE(serverValue(f, "BONUSY").toDouble(), 7000.0);
        // Revenue rises from 470 000 to 472 000 because the bonus went from 5 000 to 7 000.
        QCOMPARE(serverValue(f, "VYNOS_CEL").toDouble(), 472000.0);
        QCOMPARE(serverValue(f, "SLEVA").toDouble(), 30000.0);
        QVERIFY(!h.session->deals().hasPendingChanges());
        QVERIFY(h.window->findChild<QWidget *>(QStringLiteral("grpStylesItems1"))->isEnabled());
    }

    void cancelOnCloseStillChecks()
    {
        QVariantMap deal = fullDeal(QStringLiteral("Eva Adminová"));
        deal.remove(QStringLiteral("ODBERATEL"));
        Folder f({deal});
        Harness h(f.dir(), QStringLiteral("EKONOM"));
        DealEditForm *form = h.open();
        // The VIN editor shows typed letters as capitals, which the next line checks.
        type(form, "VIN", QStringLiteral("tmb123"));
        QCOMPARE(qobject_cast<QLineEdit *>(form->control(QStringLiteral("VIN")))->text(), QStringLiteral("TMB123"));
        // "Cancel" on the save question does not skip the required check: the missing customer is
        // reported, and the form stays open and still editing.
        h.messages.answers = {Answer::Cancel};
        form->close();
        QCOMPARE(h.messages.texts(), (QStringList{texts::kSaveChanges, texts::missingField(QStringLiteral("Odběratel"))}));
        QVERIFY(form->isVisible());
        QVERIFY(form->editor().editing());
    }

    // Esc on a new deal and "Ne": the new deal is dropped and the form closes; the
    // deal the list stands on (here lacking a required field) is not the user's to fix.
    void droppedNewDealClosesTheForm()
    {
        QVariantMap deal = fullDeal(QStringLiteral("Eva Adminová"));
        deal.remove(QStringLiteral("ODBERATEL"));
        Folder f({deal});
        Harness h(f.dir(), QStringLiteral("EKONOM"));
        DealEditForm *form = h.open(true);
        QCOMPARE(form->windowTitle(), texts::kNewDealCaption);
        type(form, "VIN", QStringLiteral("tmb1"));
        h.messages.answers = {Answer::No};
        QTest::keyClick(form, Qt::Key_Escape);
        QVERIFY(!form->isVisible());
        QCOMPARE(h.messages.texts(), QStringList{texts::kSaveChanges});
        // Only the deal from the Folder is in the table, so the dropped new deal never reached the
        // server.
        QCOMPARE(f.db->scalar(QStringLiteral("select count(*) from qor")).toInt(), 1);
        // POMOC1 of the existing deal is still empty after the form closed.
        QVERIFY(serverValue(f, "POMOC1").toString().isEmpty());   // the other deal was not stamped
        QVERIFY(!h.session->deals().hasPendingChanges());
    }

    // A new deal in an empty list is a record to check: Cancel shows its first missing field.
    void cancelOnANewDealInAnEmptyListChecks()
    {
        // The second close, answered "Ne", closes the form without any check and leaves the list
        // with no record.
        Folder f({});
        Harness h(f.dir(), QStringLiteral("EKONOM"));
        DealEditForm *form = h.open(true);
        type(form, "VIN", QStringLiteral("TMB1"));
        h.messages.answers = {Answer::Cancel};
        form->close();
        QCOMPARE(h.messages.texts(), (QStringList{texts::kSaveChanges, texts::missingField(QStringLiteral("Odběratel"))}));
        QVERIFY(form->isVisible());
        QVERIFY(form->editor().editing());
        h.messages.shown.clear();
        h.messages.answers = {Answer::No};
        form->close();
        QVERIFY(!form->isVisible());
        QCOMPARE(h.session->deals().recordCount(), 0);
    }

    // Opening on an empty list without a new deal and closing runs no required check and asks
    // nothing.
    void emptyListClosesWithoutChecks()
    {
        Folder f({});
        Harness h(f.dir(), QStringLiteral("EKONOM"));
        DealEditForm *form = h.open();
        form->close();
        QVERIFY(!form->isVisible());
        QCOMPARE(h.messages.texts(), QStringList());
    }

    // A new deal has the new-deal caption and PRODEJCE filled with the logged-in user's name. The
    // 100-character customer is written to the server cut to its first 30 characters.
    void saveOnCloseCutsLongTexts()
    {
        Folder f({});
        Harness h(f.dir(), QStringLiteral("EKONOM"));
        DealEditForm *form = h.open(true);
        QCOMPARE(form->windowTitle(), texts::kNewDealCaption);
        QCOMPARE(qobject_cast<QLineEdit *>(form->control(QStringLiteral("PRODEJCE")))->text(), QStringLiteral("Eva Adminová"));
        const QString customer = QStringLiteral("Odběratel s velmi dlouhým názvem ") + QString(67, QLatin1Char('x'));
        QCOMPARE(customer.size(), 100);
        type(form, "ODBERATEL", customer);
        type(form, "MODELVOZU", QStringLiteral("Fabia"));
        // The model line is picked from the combo's items, which come from the modelrady rows the
        // Folder inserted.
        qobject_cast<QComboBox *>(form->control(QStringLiteral("MODELRADA")))->setCurrentText(QStringLiteral("Fabia"));
        type(form, "VIN", QStringLiteral("TMB1"));
        type(form, "PROVOZ", QStringLiteral("S"));
        // The remaining required fields get "1" each, so the required check passes and only the
        // save question is shown.
        for (const char *field : {"CISFAKSKOD", "CISFAKSER", "CISFAKADP", "CENACENIK", "SLEVA", "NAKCENABEZ", "PRODCENACE"})
            type(form, field, QStringLiteral("1"));
        h.messages.answers = {Answer::Yes};
        form->close();
        QCOMPARE(h.messages.texts(), QStringList{texts::kSaveChanges});
        QVERIFY(!form->isVisible());
        QCOMPARE(f.db->scalar(QStringLiteral("select ODBERATEL from qor")).toString(), customer.left(30));
        QCOMPARE(f.db->scalar(QStringLiteral("select PRODEJCE from qor")).toString(), QStringLiteral("Eva Adminová"));
    }

    // The customer's and the car model's fields show the longest texts a deal keeps
    // (30 characters, wide capitals with háčky) and the VIN whole; their "P." buttons stay clear
    // of the second column and the form fits a 1024 pixels wide screen.
    void longestTextsShowWhole()
    {
        // Each of the four texts is exactly 30 characters, the longest a deal keeps. It must fit
        // the combo's line edit with 4 pixels to spare, and the field's "P_" button must overlap
        // no visible label under the same parent.
        Folder f({fullDeal(QStringLiteral("Eva Adminová"))});
        Harness h(f.dir(), QStringLiteral("EKONOM"));
        DealEditForm *form = h.open();
        const std::pair<const char *, QString> widest[] = {
            {"ODBERATEL", QStringLiteral("AUTODOPRAVA WOLF & MŠENO, A.S.")},
            {"ODBERATEL", QStringLiteral("Wágnerová Marie - ŠKODA SERVIS")},
            {"MODELVOZU", QStringLiteral("Škoda Kodiaq Sportline 2.0 TSI")},
            {"MODELVOZU", QStringLiteral("VW Multivan Highline 2.0 TDI W")},
        };
        for (const auto &[field, text] : widest) {
            QCOMPARE(text.size(), 30);
            auto *combo = qobject_cast<QComboBox *>(form->control(QLatin1String(field)));
            combo->setEditText(text);
            const QLineEdit *e = combo->lineEdit();
            QVERIFY2(e->fontMetrics().horizontalAdvance(text) <= e->contentsRect().width() - 4,
                     qPrintable(QStringLiteral("%1 in %2 pixels").arg(text).arg(e->contentsRect().width())));
            const QRect button = form->findChild<QToolButton *>(QStringLiteral("P_") + QLatin1String(field))->geometry();
            for (const QLabel *label : combo->parentWidget()->findChildren<QLabel *>())
                QVERIFY2(!label->isVisible() || !label->geometry().intersects(button), qPrintable(label->text()));
        }
        // The VIN beside them: seventeen capitals.
        auto *vin = qobject_cast<QLineEdit *>(form->control(QStringLiteral("VIN")));
        // A 17-character VIN must fit its editor with the same 4-pixel margin.
        QVERIFY(vin->fontMetrics().horizontalAdvance(QStringLiteral("WVWZZZ3CZWE123456")) <= vin->contentsRect().width() - 4);
        QVERIFY(form->width() <= 1024);
    }

    // The administrator is offered all four branches in S, VW, VWU, O order; KUCERA only the two
    // whose flags are set in his "pass" row.
    void branchList_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QStringList>("branches");
        QTest::newRow("administrator") << "EKONOM" << QStringList{"S", "VW", "VWU", "O"};
        QTest::newRow("sales manager of VW and O") << "KUCERA" << QStringList{"VW", "O"};
    }
    void branchList()
    {
        QFETCH(QString, login);
        QFETCH(QStringList, branches);
        Folder f({fullDeal(QStringLiteral("Karel Vedoucí"))});
        Harness h(f.dir(), login);
        DealEditForm *form = h.open();
        auto *box = qobject_cast<QComboBox *>(form->control(QStringLiteral("PROVOZ")));
        QStringList items;
        for (int i = 0; i < box->count(); ++i)
            items << box->itemText(i);
        QCOMPARE(items, branches);
    }

    // The colours by the numbers the form must show, never by the form's own constants.
    void colours()
    {
        // yellow marks required fields, normal optional ones and computed labels, focused the
        // field holding focus, and background the form itself. LISSPOL is removed so the leasing
        // contract starts out not required.
        const QColor yellow(255, 255, 0), normal(240, 230, 180), focused(230, 210, 140), background(234, 219, 149);
        QVariantMap deal = fullDeal(QStringLiteral("Eva Adminová"));
        deal.remove(QStringLiteral("LISSPOL"));
        Folder f({deal});
        Harness h(f.dir(), QStringLiteral("EKONOM"));
        DealEditForm *form = h.open();
        auto base = [form](const char *field) { return form->control(QLatin1String(field))->palette().color(QPalette::Base); };
        QCOMPARE(form->palette().color(QPalette::Window), background);
        for (const char *field : {"DATUM", "ODBERATEL", "MODELVOZU", "MODELRADA", "VIN", "PROVOZ", "CISFAKSKOD", "CISFAKSER",
                                  "CISFAKADP", "CENACENIK", "SLEVA", "NAKCENABEZ", "DODMONT", "PRODCENACE", "DODMONT1"})
            QVERIFY2(base(field) == yellow, field);
        for (const char *field : {"LISSPOL", "CISLOKOMIS", "ZPROSTREDK", "BONUSY", "PODORA", "LSPROV", "POJPROV",
                                  "PODPORADOS", "PRODPROVDO", "POZNAMKY1"})
            QVERIFY2(base(field) == normal, field);
        // Computed values are labels, so their colour is checked on the Window role, not on Base.
        for (const char *field : {"NAKLAD_CEL", "VYNOS_CEL", "ROZDIL5", "SKUTNAK", "TOTAL"})
            QVERIFY2(form->control(QLatin1String(field))->palette().color(QPalette::Window) == normal, field);
        // The leasing contract is required while a leasing company is entered.
        QCOMPARE(base("CISLISSML"), normal);
        // Entering a leasing company turns the contract field yellow and enables the Leasing add
        // button; clearing the company turns both back.
        type(form, "LISSPOL", QStringLiteral("ČSOB Leasing"));
        QCOMPARE(base("CISLISSML"), yellow);
        QVERIFY(form->addButton(LookupId::Leasing)->isEnabled());
        type(form, "LISSPOL", QString());
        QCOMPARE(base("CISLISSML"), normal);
        QVERIFY(!form->addButton(LookupId::Leasing)->isEnabled());
        // The focused field, and back to its own colour when the focus leaves.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        form->control(QStringLiteral("BONUSY"))->setFocus();
        QCOMPARE(base("BONUSY"), focused);
        form->control(QStringLiteral("VIN"))->setFocus();
        QCOMPARE(base("BONUSY"), normal);
        QCOMPARE(base("VIN"), focused);
        form->control(QStringLiteral("BONUSY"))->setFocus();
        // On leaving, VIN goes back to yellow, its required colour, not to normal: each field
        // returns to its own colour.
        QCOMPARE(base("VIN"), yellow);
    }

    // Differences and the total in red (255, 0, 0) or green (0, 128, 0), as the steps decide.
    void differenceColours()
    {
        // The expected amounts come from fullDeal: PRODPROV 1 500, and LSPROV plus POJPROV is 4
        // 000 + 1 000 = 5 000.
        QVariantMap deal = fullDeal(QStringLiteral("Eva Adminová"));
        deal.insert(QStringLiteral("ZPRPROVDOS"), 5000.0);   // paid above the 1 500 expected
        deal.insert(QStringLiteral("LSPROVDOS"), 6000.0);    // received above the 5 000 expected
        Folder f({deal});
        Harness h(f.dir(), QStringLiteral("EKONOM"));
        DealEditForm *form = h.open();
        // Enter in the last actual-figure field runs the computation that colours the differences
        // and the total.
        pressEnter(form, "POJPROVDOS");
        auto text = [form](const char *field) { return form->control(QLatin1String(field))->palette().color(QPalette::WindowText); };
        QCOMPARE(text("SKUTNAKROZ"), QColor(255, 0, 0));
        QCOMPARE(text("SKUTVYNROZ"), QColor(255, 0, 0));
        QVERIFY(h.session->deals().asFloat(QStringLiteral("TOTAL")) > 0);
        QCOMPARE(text("TOTAL"), QColor(0, 128, 0));
    }

    // Ctrl+S posts the edit into the dataset (Edit to Browse) and keeps the form open. The server
    // keeps 5 000 until the close writes 7 000, without asking, since nothing is left pending.
    void ctrlSSaves()
    {
        Folder f({fullDeal(QStringLiteral("Eva Adminová"))});
        Harness h(f.dir(), QStringLiteral("EKONOM"));
        DealEditForm *form = h.open();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        type(form, "BONUSY", QStringLiteral("7000"));
        ClientDataset &deals = h.session->deals();
        QCOMPARE(deals.state(), DatasetState::Edit);
        QTest::keySequence(form->focusWidget(), QKeySequence(Qt::CTRL | Qt::Key_S));
        QCOMPARE(deals.state(), DatasetState::Browse);
        QCOMPARE(deals.text(QStringLiteral("BONUSY")), QStringLiteral("7000"));
        QVERIFY(form->isVisible());
        QCOMPARE(serverValue(f, "BONUSY").toDouble(), 5000.0);   // saved into the list; the server at close
        form->close();
        QCOMPARE(h.messages.texts(), QStringList());   // nothing left to ask about
        QCOMPARE(serverValue(f, "BONUSY").toDouble(), 7000.0);
    }

    // A saved change is in the deal's "Historie" (Ctrl+H or the button beside the
    // navigator) and in the main window's "Historie změn" of the listed deals, which
    // exports it; the field filter narrows the list.
    void historyWindows()
    {
        Folder f({fullDeal(QStringLiteral("Eva Adminová"))});
        Harness h(f.dir(), QStringLiteral("EKONOM"));
        DealEditForm *form = h.open();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        type(form, "BONUSY", QStringLiteral("7000"));
        type(form, "VIN", QStringLiteral("TMB2"));
        QTest::keySequence(form->focusWidget(), QKeySequence(Qt::CTRL | Qt::Key_S));
        form->close();
        QCOMPARE(serverValue(f, "BONUSY").toDouble(), 7000.0);

        form = h.open();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        // Ctrl+H opens the deal's history as a child of the form, which findChild then locates.
        QTest::keySequence(form->focusWidget(), QKeySequence(Qt::CTRL | Qt::Key_H));
        auto *list = form->findChild<HistoryWindow *>();
        QVERIFY(list && list->isVisible());
        QAbstractItemModel *m = list->view()->model();
        QStringList rows;
        for (int r = 0; r < m->rowCount(); ++r) {
            QStringList cells;
            // Column 0 is skipped; columns 1 to 4 hold who, field, old value and new value.
            for (int c = 1; c < m->columnCount(); ++c)   // who, field, old, new
                cells << m->index(r, c).data().toString();
            rows << cells.join(QLatin1Char('|'));
        }
        // The VIN change is listed before the bonus change although it was typed after it, so the
        // newest change comes first.
        QCOMPARE(rows, (QStringList{"Eva Adminová (EKONOM)|VIN|TMBJG7NX4AA1W6XE5|TMB2",
                                    "Eva Adminová (EKONOM)|Bonusy|5000|7000"}));
        const auto aligned = [&](int row, int column) {
            return Qt::Alignment(m->index(row, column).data(Qt::TextAlignmentRole).toInt()) & Qt::AlignRight;
        };
        // The new value is right-aligned in the numeric bonus row but not in the VIN text row.
        QVERIFY(!aligned(0, 4));
        QVERIFY(aligned(1, 4));
        list->fieldFilter()->setCurrentText(QStringLiteral("Bonusy"));
        // setCurrentText does not emit activated, so the signal is emitted by hand to make the
        // window apply the filter.
        emit list->fieldFilter()->activated(list->fieldFilter()->currentIndex());
        QCOMPARE(m->rowCount(), 1);
        list->close();
        QTest::mouseClick(form->historyButton(), Qt::LeftButton);
        // QTRY_VERIFY waits, since the window opened by the click may appear only after further
        // events.
        QTRY_VERIFY(form->findChild<HistoryWindow *>() && form->findChild<HistoryWindow *>()->isVisible());
        form->findChild<HistoryWindow *>()->close();
        form->close();

        HistoryWindow *all = h.window->showChangeHistory();
        // The period starts on 1 January of the harness's year and ends on its current day.
        QCOMPARE(all->fromEdit()->text(), QStringLiteral("1.1.2026"));
        QCOMPARE(all->toEdit()->text(), QStringLiteral("13.12.2026"));
        // The rows carry the server's clock, not the test's: a period up to a far day lists them.
        all->toEdit()->setText(QStringLiteral("31.12.2099"));
        QTest::mouseClick(all->showButton(), Qt::LeftButton);
        QCOMPARE(all->model().rowCount(), 2);
        QCOMPARE(all->model().text(0, report::HistoryModel::Record), QStringLiteral("ADP1"));
        // A period before the change lists nothing; the export writes what is listed.
        all->fromEdit()->setText(QStringLiteral("1.1.2025"));
        all->toEdit()->setText(QStringLiteral("31.12.2025"));
        QTest::mouseClick(all->showButton(), Qt::LeftButton);
        QCOMPARE(all->model().rowCount(), 0);
        // Month 13 makes the period unreadable, and the window reports the expected date format
        // instead of listing.
        all->toEdit()->setText(QStringLiteral("31.13.2025"));
        QTest::mouseClick(all->showButton(), Qt::LeftButton);
        QCOMPARE(h.messages.texts().value(0), QStringLiteral("Zadejte období jako dvě data ve tvaru den.měsíc.rok."));
        // The export is opened through the scripted shell, which records one opened path
        // containing the window's title.
        QTest::mouseClick(all->exportButton(), Qt::LeftButton);
        QCOMPARE(h.shell.opened.size(), 1);
        QVERIFY(h.shell.opened.first().contains(QStringLiteral("Historie změn")));
        all->close();
    }

    // "Ano" with a discount that is not a number fails the save: the form stays open with the
    // typed text, and the server keeps 30 000.
    void yesOnCloseWithAFailedSaveKeepsTheForm()
    {
        Folder f({fullDeal(QStringLiteral("Eva Adminová"))});
        Harness h(f.dir(), QStringLiteral("EKONOM"));
        DealEditForm *form = h.open();
        type(form, "SLEVA", QStringLiteral("abc"));
        h.messages.answers = {Answer::Yes};
        form->close();
        QVERIFY(form->isVisible());
        QCOMPARE(h.messages.texts(), (QStringList{texts::kSaveChanges, QStringLiteral("'abc' není platná hodnota pole Sleva.")}));
        QCOMPARE(qobject_cast<QLineEdit *>(form->control(QStringLiteral("SLEVA")))->text(), QStringLiteral("abc"));
        QCOMPARE(serverValue(f, "SLEVA").toDouble(), 30000.0);
    }

    // "Vypočet rozdílu podpor" saves the current deal and every later one, so each gets its flag anew.
    void supportFlagsFromTheCurrentDeal()
    {
        // Five deals ADP0 to ADP4, each receiving 9 999.4 against 10 000 expected while its stored
        // CISLO9 says 0.
        QList<QVariantMap> deals;
        for (int k = 0; k < 5; ++k) {
            QVariantMap d = fullDeal(QStringLiteral("Eva Adminová"));
            d.insert(QStringLiteral("CISFAKADP"), QStringLiteral("ADP%1").arg(k));
            // 9 999,4 received against 10 000 expected is a shortfall, but the stored flag says none.
            d.insert(QStringLiteral("PODORA"), 10000.0);
            d.insert(QStringLiteral("PODPORADOS"), 9999.4);
            d.insert(QStringLiteral("CISLO9"), 0.0);
            deals << d;
        }
        Folder f(deals);
        Harness h(f.dir(), QStringLiteral("EKONOM"));
        ClientDataset &list = h.session->deals();
        // Record number 2 is ADP2, so deals 0 and 1 lie before the current one and must keep their
        // stored 0.
        list.setRecNo(2);
        QCOMPARE(list.text(QStringLiteral("CISFAKADP")), QStringLiteral("ADP2"));
        DealEditForm *form = h.open();
        // "Podpory1" shows the support menu bar that holds the computing command.
        form->command("Podpory1")->trigger();
        QVERIFY(form->supportMenuBar()->isVisible());
        form->command("Vypocetrozdilupodpor1")->trigger();
        QVERIFY(form->control(QStringLiteral("CISLO9"))->isVisible());
        // Column indexes are looked up once and used with textAt to read every record without
        // moving the list.
        const int adp = list.field(QStringLiteral("CISFAKADP")), flag = list.field(QStringLiteral("CISLO9"));
        for (int p = 0; p < list.recordCount(); ++p)
            QVERIFY2(list.textAt(p, flag) == (p < 2 ? QLatin1String("0") : QLatin1String("1")), qPrintable(list.textAt(p, adp)));
        form->close();
        // Closing asks nothing, because the command already saved each deal it changed, and the
        // server then holds the same flags.
        QCOMPARE(h.messages.texts(), QStringList());
        for (int k = 0; k < 5; ++k)
            QCOMPARE(f.db->scalar(QStringLiteral("select CISLO9 from qor where CISFAKADP = 'ADP%1'").arg(k)).toInt(), k < 2 ? 0 : 1);
    }

    // start is left invalid for a deal without PROCPRODEJ, meaning the spinner starts empty.
    void percentSpinnerSteps_data()
    {
        QTest::addColumn<QVariant>("start");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("presses");
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty, + counts from 0") << QVariant() << int(Qt::Key_Up) << 1 << "1";
        QTest::newRow("empty, + twice") << QVariant() << int(Qt::Key_Up) << 2 << "2";
        QTest::newRow("set, -") << QVariant(5) << int(Qt::Key_Down) << 1 << "4";
        // -999 is the spinner's lowest value; one more Down leaves it there and does not empty it.
        QTest::newRow("lowest, - does not empty it") << QVariant(-999) << int(Qt::Key_Down) << 1 << "-999";
    }
    void percentSpinnerSteps()
    {
        QFETCH(QVariant, start);
        QFETCH(int, key);
        QFETCH(int, presses);
        QFETCH(QString, stored);
        QVariantMap deal = fullDeal(QStringLiteral("Eva Adminová"));   // no intermediary: the seller's percentage
        if (start.isValid())
            deal.insert(QStringLiteral("PROCPRODEJ"), start);
        Folder f({deal});
        Harness h(f.dir(), QStringLiteral("EKONOM"));
        DealEditForm *form = h.open();
        QWidget *spin = form->control(QStringLiteral("PROCPRODEJ"));
        QVERIFY(spin->isEnabled());
        spin->setFocus();
        for (int k = 0; k < presses; ++k)
            QTest::keyClick(spin, Qt::Key(key));
        // "Ano" saves on close, so the server holds the stepped value, compared as text.
        h.messages.answers = {Answer::Yes};
        form->close();
        QVERIFY(!form->isVisible());
        QCOMPARE(serverValue(f, "PROCPRODEJ").toString(), stored);
    }
};

// QTEST_MAIN creates the application object and runs every private slot; the moc include is needed
// because the Q_OBJECT class is defined in this source.
QTEST_MAIN(TestDealForm)
#include "tst_dealform.moc"
