// The user administration and settings windows offscreen: how the group "Program"
// opens them, their controls, the mouse and keyboard rules of the branch boxes,
// the Enter chain of the settings and a saved amount reaching the deal edit form.

#include "app/password.h"
#include "gui/dbnavigator.h"
#include "gui/dealform.h"
#include "gui/deallistpage.h"
#include "gui/editgrid.h"
#include "gui/setupform.h"
#include "gui/usersform.h"
#include "appharness.h"
#include "testdb.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace qor;
using qor::test::TestDb;

namespace {

// The one password every demo user gets: Folder stores its hash for all three rows and Harness
// logs in with it, so any of the three logins succeeds with this text.
const QString kPassword = QStringLiteral("heslo");

// A fresh SQLite test database for a single test, holding three users, one settings row and one
// deal; every test function builds its own, so a saved change never reaches the next test or data
// row.
struct Folder {
    std::unique_ptr<TestDb> db;
    QString dir() const { return db->dir.path(); }
    Folder()
    {
        db = TestDb::create(Dialect::SQLite, QStringLiteral("admin"));
        // The hash is computed once and stored in PASS for every user; passwordField later checks
        // a changed password with password::verify against what the server holds.
        const QString hash = password::hash(kPassword);
        // EVA has only ADM, JAN only USR, and KAREL has ADM together with ADM1 plus the O box and
        // its condition text; programGroup's rows expect the commands for eva only, so these flags
        // decide which rows pass.
        db->insert(QStringLiteral("pass"),
                   {{{"JMENOAPRIJ", "Eva Adminová"}, {"LOGIN", "EVA"}, {"PASS", hash}, {"ADM", true}},
                    {{"JMENOAPRIJ", "Jan Novák"}, {"LOGIN", "JAN"}, {"PASS", hash}, {"USR", true}},
                    {{"JMENOAPRIJ", "Karel Vedoucí"}, {"LOGIN", "KAREL"}, {"PASS", hash}, {"ADM", true}, {"ADM1", true},
                     {"O", true}, {"queryO", " provoz = 'O'"}}});
        // Settings amounts S 500, O 300, VW 400 and VWU 450: settingsWindow expects "500" shown
        // and "400" back after Cancel, settingsCloseAsks expects 450 when nothing is saved, and
        // eachAmountIsSaved lists the same four values.
        db->insert(QStringLiteral("nastaveni"), {{{"S", 500.0}, {"O", 300.0}, {"VW", 400.0}, {"VWU", 450.0}}});
        // A used car sold through an intermediary for a fixed amount.
        db->insert(QStringLiteral("qor"), {{{"PROVOZ", "O"}, {"PRODEJCE", "Eva Adminová"}, {"CISFAKADP", "ADP1"},
                                            {"DATUM", QDateTime(QDate(2026, 3, 2), QTime(0, 0))}, {"PROVZPRO1", true},
                                            {"ZPRPROV1", 1000.0}, {"PRODPROV", 0.0}}});
        qor::test::writeSqliteServerDat(dir());
    }
};

// Logs in at construction and then clears the shown messages, so each later comparison of
// h.messages.texts() sees only what the test itself caused.
struct Harness : qor::test::AppHarness {
    Harness(const QString &dir, const QString &name) : AppHarness(dir)
    {
        login(name, kPassword);
        messages.shown.clear();
    }
};

// Nothing inside the window is cut off: every visible label and check box has the room its text needs.
void checkNothingClipped(QWidget *window)
{
    // Only labels and buttons (check boxes and push buttons are QAbstractButtons) that would be
    // visible with the window are checked; hidden ones may be any size.
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!w->isVisibleTo(window) || !(qobject_cast<QLabel *>(w) || qobject_cast<QAbstractButton *>(w)))
            continue;
        // A widget with a valid minimumSizeHint must be at least its sizeHint; one without falls
        // back to its own size, so only its position is really tested. Example: a label hinting
        // 120x16 but laid out 100 wide fails.
        const QSize need = w->minimumSizeHint().isValid() ? w->sizeHint() : w->size();
        QVERIFY2(w->width() >= need.width() && w->height() >= need.height(),
                 qPrintable(QStringLiteral("%1 \"%2\" is %3x%4, needs %5x%6")
                                .arg(w->objectName(), w->property("text").toString())
                                .arg(w->width()).arg(w->height()).arg(need.width()).arg(need.height())));
        // The widget's rectangle in window coordinates must lie inside the window, so a control
        // pushed past the edge of a fixed-size window fails even when its own size fits its text.
        const QRect inWindow(w->mapTo(window, QPoint(0, 0)), w->size());
        QVERIFY2(window->rect().contains(inWindow), qPrintable(w->objectName() + w->property("text").toString()));
    }
}

} // namespace

// Every test function builds its own Folder and Harness; cleanup puts back the working directory
// captured in initTestCase after each one, so a test that changes it does not affect the next.
class TestAdminForms : public QObject {
    Q_OBJECT
    QString startDir;

private slots:
    void initTestCase() { startDir = QDir::currentPath(); }
    void cleanup() { QDir::setCurrent(startDir); }

    // Only an administrator who is no sales manager gets the two commands; they open the windows modally.
    void programGroup_data()
    {
        // login is typed in lower case while the table holds EVA, JAN and KAREL, so these rows
        // also rely on login ignoring case; shown is whether both commands are visible.
        QTest::addColumn<QString>("login");
        QTest::addColumn<bool>("shown");
        QTest::newRow("administrator") << "eva" << true;
        QTest::newRow("salesman") << "jan" << false;
        QTest::newRow("administrator and sales manager") << "karel" << false;
    }
    void programGroup()
    {
        QFETCH(QString, login);
        QFETCH(bool, shown);
        Folder f;
        Harness h(f.dir(), login);
        QVERIFY(h.window->loggedIn());
        auto *users = h.w<QToolButton>("grpProgItems0");
        auto *settings = h.w<QToolButton>("grpProgItems1");
        // isHidden reports an explicit hide, independent of whether the side-bar group around the
        // buttons is open, so the test does not depend on the group's state.
        QCOMPARE(!users->isHidden(), shown);
        QCOMPARE(!settings->isHidden(), shown);
        QCOMPARE(settings->toolTip(), QStringLiteral("Nastavení programu"));
        if (!shown)
            return;
        QVERIFY(users->isEnabled() && settings->isEnabled());
        for (QToolButton *item : {users, settings}) {
            QString seen;
            // The click opens a modal window with its own event loop; this zero-delay timer runs
            // inside that loop, records object name and title of the active modal widget and
            // closes it, so click() returns.
            QTimer::singleShot(0, [&] {
                QWidget *modal = QApplication::activeModalWidget();
                seen = modal ? modal->objectName() + QLatin1Char('|') + modal->windowTitle() : QStringLiteral("none");
                if (modal)
                    modal->close();
            });
            item->click();
            // The settings title is expected with its trailing space, exactly as settingsWindow
            // checks it.
            QCOMPARE(seen, item == users ? QStringLiteral("Form_Users|Uživatelé") : QStringLiteral("FormSetup|Nastavení "));
        }
        // Opening and closing both windows must not show any message.
        QCOMPARE(h.messages.texts(), QStringList());
    }

    void usersFormLayout()
    {
        Folder f;
        Harness h(f.dir(), QStringLiteral("eva"));
        UsersForm form(*h.session, h.messages, h.window.get());
        form.show();
        QCOMPARE(form.windowTitle(), QStringLiteral("Uživatelé"));
        // Equal minimum and maximum size means the user cannot resize the window.
        QCOMPARE(form.minimumSize(), form.maximumSize());   // fixed size
        // Expected object name, caption and tooltip of each record button; texts are compared
        // verbatim, spacing included.
        const struct {
            const char *name, *text, *hint;
        } buttons[] = {
            {"btnPrvni", "První", "Posune se nazačátek seznamu "},
            {"btnPredchozi", "Předchozí", "Posune se na předchozí záznam"},
            {"btnDalsi", "Další", "Posune se na další záznam"},
            {"btnPosledni", "Poslední", "Posune se nakonec záznamu"},
            {"btnPridat", "Přidat", "Vloží nový záznam"},
            {"btnUlozit", "Uložit", "Uloží změny"},
            {"btnSmazat", "Smazat", "Odstraní označenou položku"},
        };
        for (const auto &b : buttons) {
            auto *p = form.findChild<QPushButton *>(QLatin1String(b.name));
            // Stops the test before a missing button is dereferenced.
            QVERIFY(p);
            QCOMPARE(p->text(), QString::fromUtf8(b.text));
            QCOMPARE(p->toolTip(), QString::fromUtf8(b.hint));
        }
        EditGrid *grid = form.grid();
        QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Jménoa příjmení"));
        QCOMPARE(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Login"));
        QCOMPARE(grid->columnWidth(0), 141);
        QCOMPARE(grid->columnWidth(1), 96);
        auto *rules = form.findChild<QLabel *>(QStringLiteral("lblPravidla"));
        QCOMPARE(rules->text(), texts::kUserRules);
        // Six line breaks, so the rules label shows seven lines.
        QCOMPARE(rules->text().count(QLatin1Char('\n')), 6);
        QCOMPARE(qobject_cast<QGroupBox *>(rules->parentWidget())->title(), QStringLiteral("Popis: "));
        for (const char *name : {"dbboxadm", "dbboxadm1", "dbboxusr"})
            QVERIFY(!form.findChild<QCheckBox *>(QLatin1String(name))->toolTip().isEmpty());
        QCOMPARE(form.findChild<QCheckBox *>(QStringLiteral("dbboxadm1"))->toolTip(),
                 QStringLiteral("Administrátor, který nemá přístup k uživatelům (vedoucí prodeje)"));
        // Called after show() so the layout has given every child its final size.
        checkNothingClipped(&form);
        form.close();
    }

    // The password field: empty for a stored user, "°" for what is typed, the hash on the server.
    void passwordField()
    {
        Folder f;
        Harness h(f.dir(), QStringLiteral("eva"));
        UsersForm form(*h.session, h.messages, h.window.get());
        form.show();
        auto *pass = form.findChild<QLineEdit *>(QStringLiteral("DBEditHeslo"));
        // Rows follow Folder's insert order, so one step from EVA reaches JAN, as the next check
        // confirms.
        form.admin().next();   // JAN
        QCOMPARE(form.findChild<QLineEdit *>(QStringLiteral("DBEditLogin"))->text(), QStringLiteral("JAN"));
        // A stored user's hash is never put in the field; it stays empty until something is typed.
        QCOMPARE(pass->text(), QString());
        QCOMPARE(pass->echoMode(), QLineEdit::Password);
        QTest::keyClicks(pass, QStringLiteral("nove"));
        // Each typed character shows as U+00B0 instead of the platform's password mask: four keys
        // give four degree signs.
        QCOMPARE(pass->displayText(), QString(4, QChar(0x00B0)));
        // Typing puts the row into editing: saving is enabled and moving to another record is
        // disabled until it is saved.
        QVERIFY(form.findChild<QPushButton *>(QStringLiteral("btnUlozit"))->isEnabled());
        QVERIFY(!form.findChild<QPushButton *>(QStringLiteral("btnDalsi"))->isEnabled());
        form.findChild<QPushButton *>(QStringLiteral("btnUlozit"))->click();
        // After saving, the field is empty again, while the server's PASS is a hash that verifies
        // against the typed text.
        QCOMPARE(pass->text(), QString());
        QVERIFY(password::verify(QStringLiteral("nove"),
                                 f.db->scalar(QStringLiteral("select PASS from pass where LOGIN = 'JAN'")).toString()));
        // Another user shows an empty field again, whatever was typed before.
        form.admin().first();
        QCOMPARE(pass->text(), QString());
        form.close();
        QCOMPARE(h.messages.texts(), QStringList());
    }

    // The sales manager's box opens the branch boxes at once; a mouse click sets the
    // condition text, the space bar only the box.
    void branchBoxes()
    {
        Folder f;
        Harness h(f.dir(), QStringLiteral("eva"));
        UsersForm form(*h.session, h.messages, h.window.get());
        form.show();
        form.admin().next();   // JAN
        auto *manager = form.findChild<QCheckBox *>(QStringLiteral("dbboxadm1"));
        auto *vw = form.findChild<QCheckBox *>(QStringLiteral("dbboxvw"));
        QVERIFY(!vw->isEnabled());
        // Clicked at x 5, vertically centred, to land on the box's indicator rather than its text.
        QTest::mouseClick(manager, Qt::LeftButton, {}, QPoint(5, manager->height() / 2));
        QVERIFY(manager->isChecked());
        // The branch box is enabled straight after the click; the test does not wait for an event
        // before checking.
        QVERIFY(vw->isEnabled());   // no timer to wait for
        // The user dataset whose current row is the one the form edits; the box and condition text
        // are read from it.
        ClientDataset &users = h.session->ds(Session::Pass);
        QTest::mouseClick(vw, Qt::LeftButton, {}, QPoint(5, vw->height() / 2));
        QVERIFY(vw->isChecked());
        // A mouse tick writes the branch condition, with the same leading space as KAREL's queryO
        // in Folder.
        QCOMPARE(users.text(pass::queryVW), QStringLiteral(" provoz = 'VW'"));
        vw->setFocus();
        // The space bar clears the box and its VW value but leaves the condition text as it was.
        QTest::keyClick(vw, Qt::Key_Space);
        QVERIFY(!vw->isChecked());
        QVERIFY(!users.asBool(pass::VW));
        QCOMPARE(users.text(pass::queryVW), QStringLiteral(" provoz = 'VW'"));
        // Ticking and then unticking with the mouse does clear the condition, unlike the space
        // bar.
        QTest::mouseClick(vw, Qt::LeftButton, {}, QPoint(5, vw->height() / 2));
        QTest::mouseClick(vw, Qt::LeftButton, {}, QPoint(5, vw->height() / 2));
        QVERIFY(!vw->isChecked());
        QCOMPARE(users.text(pass::queryVW), QString());
        // Unticking the manager box disables the branch boxes again.
        QTest::mouseClick(manager, Qt::LeftButton, {}, QPoint(5, manager->height() / 2));
        QVERIFY(!vw->isEnabled());
        // Closing saves the row being edited.
        form.close();
        // Closing saved JAN's row: ADM1 is stored as 0, not null, as the count below proves.
        QCOMPARE(f.db->scalar(QStringLiteral("select ADM1 from pass where LOGIN = 'JAN'")).toInt(), 0);
        QCOMPARE(f.db->scalar(QStringLiteral("select VW from pass where LOGIN = 'JAN'")).toInt(), 0);
        QCOMPARE(f.db->scalar(QStringLiteral("select count(*) from pass where LOGIN = 'JAN' and ADM1 is not null")).toInt(), 1);
        QCOMPARE(h.messages.texts(), QStringList());
        // Editing another user leaves the logged-in user's caption and name unchanged.
        QCOMPARE(h.window->windowTitle(), h.session->caption());
        QCOMPARE(h.session->userName(), QStringLiteral("Eva Adminová"));
    }

    // Enter in the grid goes to the next cell; a name typed in a cell saves with the row.
    void gridEnter()
    {
        Folder f;
        Harness h(f.dir(), QStringLiteral("eva"));
        UsersForm form(*h.session, h.messages, h.window.get());
        form.show();
        EditGrid *grid = form.grid();
        grid->setCurrentIndex(grid->model()->index(0, 0));
        // Return moves one cell right; from the last column it wraps to column 0 of the next row,
        // and the dataset's record follows the grid to row 1.
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(grid->currentIndex(), grid->model()->index(0, 1));
        QTest::keyClick(grid, Qt::Key_Return);
        QCOMPARE(grid->currentIndex(), grid->model()->index(1, 0));
        QCOMPARE(h.session->ds(Session::Pass).recNo(), 1);
        form.close();
    }

    void settingsWindow()
    {
        Folder f;
        Harness h(f.dir(), QStringLiteral("eva"));
        {
            // Inner scope: the settings form is destroyed before the deal form is opened below.
            SetupForm form(*h.session, h.messages, h.window.get());
            form.show();
            QCOMPARE(form.windowTitle(), QStringLiteral("Nastavení "));
            QCOMPARE(form.size(), QSize(303, 186));
            QCOMPARE(form.minimumSize(), QSize(303, 186));
            QCOMPARE(form.maximumSize(), QSize(303, 186));
            QCOMPARE(form.findChild<QGroupBox *>(QStringLiteral("GroupBox1"))->title(), QStringLiteral(" Nastavení programu "));
            auto *title = form.findChild<QLabel *>(QStringLiteral("Label1"));
            QCOMPARE(title->text(), QStringLiteral("Pevné částky - provize prodejci"));
            QVERIFY(title->font().bold());
            // The window opens with focus on the S amount.
            QCOMPARE(form.focusWidget(), form.field(setup::S));
            // Two columns: Škoda above Ojeté, VW above VWU.
            QLineEdit *s = form.field(setup::S), *o = form.field(setup::O), *vw = form.field(setup::VW),
                      *vwu = form.field(setup::VWU);
            // Two columns and two rows: each column shares x, each row shares y, S is left of VW
            // and above O.
            QVERIFY(s->x() == o->x() && vw->x() == vwu->x() && s->x() < vw->x());
            QVERIFY(s->y() == vw->y() && o->y() == vwu->y() && s->y() < o->y());
            for (QLineEdit *e : {s, o, vw, vwu})
                QVERIFY(e->alignment() & Qt::AlignRight);
            // The stored 500.0 is shown without decimals.
            QCOMPARE(s->text(), QStringLiteral("500"));
            auto *id = form.findChild<QLineEdit *>(QStringLiteral("DBEditid"));
            QVERIFY(!id->isEnabled());
            QCOMPARE(id->toolTip(), QStringLiteral("Tato hodnota je pouze informativní"));
            DbNavigator *nav = form.navigator();
            for (int b = 0; b < DbNavigator::ButtonCount; ++b)
                QCOMPARE(!nav->button(DbNavigator::Button(b))->isHidden(), b == DbNavigator::Post || b == DbNavigator::Cancel);
            QCOMPARE(nav->button(DbNavigator::Post)->toolTip(), QStringLiteral("Uložit záznam"));
            QCOMPARE(nav->button(DbNavigator::Cancel)->toolTip(), QStringLiteral("Storno"));
            checkNothingClipped(&form);

            // No number: the conversion error on saving, the row still in editing.
            vw->selectAll();
            QTest::keyClicks(vw, QStringLiteral("abc"));
            nav->button(DbNavigator::Post)->click();
            QCOMPARE(h.messages.texts().size(), 1);
            QVERIFY(form.editor().editing());
            QCOMPARE(vw->text(), QStringLiteral("abc"));
            nav->button(DbNavigator::Cancel)->click();
            QCOMPARE(vw->text(), QStringLiteral("400"));

            // The Enter chain, saving after VWU.
            o->selectAll();
            QTest::keyClicks(o, QStringLiteral("2500"));
            s->setFocus();
            QStringList walked;
            for (int k = 0; k < 3; ++k) {
                QTest::keyClick(form.focusWidget(), Qt::Key_Return);
                walked << form.focusWidget()->objectName();
            }
            QCOMPARE(walked, (QStringList{"DBEditO", "DBEditVW", "DBEditVWU"}));
            QVERIFY(form.editor().editing());
            QTest::keyClick(form.focusWidget(), Qt::Key_Return);
            QVERIFY(!form.editor().editing());
            // Only the O amount was changed, and the server now holds 2500.
            QCOMPARE(f.db->scalar(QStringLiteral("select O from nastaveni")).toDouble(), 2500.0);
            form.close();
        }
        // The next commission run, in the deal edit form opened afterwards.
        DealEditForm *deal = h.window->dealListPage()->prepareDealForm(false);
        QVERIFY(deal);
        deal->show();
        QCOMPARE(h.session->deals().text(deal::CISFAKADP), QStringLiteral("ADP1"));
        deal->commissionButton()->click();
        QCOMPARE(h.session->deals().asFloat(deal::PRODPROV), 2500.0);
    }

    // Closing the settings with an amount typed but not saved asks as the record forms
    // do: Yes saves it, No drops it, Cancel keeps the window open with what was typed.
    void settingsCloseAsks_data()
    {
        // Columns: closing by Escape or by close(), the answer queued for the question, whether
        // the window then closes, and the VWU value expected on the server (3100 only when saved,
        // else the original 450).
        QTest::addColumn<bool>("escape");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<double>("stored");
        for (bool escape : {false, true}) {
            const char *way = escape ? "Esc" : "close button";
            QTest::addRow("%s, save", way) << escape << int(Answer::Yes) << true << 3100.0;
            QTest::addRow("%s, discard", way) << escape << int(Answer::No) << true << 450.0;
            QTest::addRow("%s, keep editing", way) << escape << int(Answer::Cancel) << false << 450.0;
        }
    }
    void settingsCloseAsks()
    {
        QFETCH(bool, escape);
        QFETCH(int, answer);
        QFETCH(bool, closes);
        QFETCH(double, stored);
        Folder f;
        Harness h(f.dir(), QStringLiteral("eva"));
        SetupForm form(*h.session, h.messages, h.window.get());
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        QLineEdit *vwu = form.field(setup::VWU);
        vwu->setFocus();
        vwu->selectAll();
        QTest::keyClicks(vwu, QStringLiteral("3100"));
        // Queued before closing, so the save question gets this answer from the harness.
        h.messages.answers.push_back(Answer(answer));
        if (escape)
            QTest::keyClick(vwu, Qt::Key_Escape);
        else
            form.close();
        // Exactly one question, the save-changes text, is asked on either way of closing.
        QCOMPARE(h.messages.texts(), QStringList{texts::kSaveChanges});
        QCOMPARE(form.isVisible(), !closes);
        QCOMPARE(f.db->scalar(QStringLiteral("select VWU from nastaveni")).toDouble(), stored);
        // Editing ends whenever the window closes, both on Yes and on No.
        QCOMPARE(form.editor().editing(), !closes);
        if (closes)
            return;
        // Kept open, the typed amount is still the one saved next.
        QCOMPARE(vwu->text(), QStringLiteral("3100"));
        // Return in VWU, the end of the chain, saves the amount kept after Cancel.
        QTest::keyClick(vwu, Qt::Key_Return);
        QCOMPARE(f.db->scalar(QStringLiteral("select VWU from nastaveni")).toDouble(), 3100.0);
        form.close();
        QVERIFY(!form.isVisible());
        // Still one message: the second close finds nothing unsaved and asks nothing.
        QCOMPARE(h.messages.texts().size(), 1);
    }

    // Nothing typed: the window closes without a question.
    void settingsCloseUnchanged()
    {
        Folder f;
        Harness h(f.dir(), QStringLiteral("eva"));
        SetupForm form(*h.session, h.messages, h.window.get());
        form.show();
        // Escape with no change closes at once.
        QTest::keyClick(form.field(setup::S), Qt::Key_Escape);
        QVERIFY(!form.isVisible());
        QCOMPARE(h.messages.texts(), QStringList());
    }

    // Each of the four amounts saved alone reaches the server, and only it: the
    // navigator's save and Enter along the chain (which saves after VWU).
    void eachAmountIsSaved_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("byEnter");
        for (const char *column : {"S", "O", "VW", "VWU"}) {
            QTest::addRow("%s, save button", column) << QString::fromLatin1(column) << false;
            QTest::addRow("%s, Enter", column) << QString::fromLatin1(column) << true;
        }
    }
    void eachAmountIsSaved()
    {
        QFETCH(QString, column);
        QFETCH(bool, byEnter);
        Folder f;
        Harness h(f.dir(), QStringLiteral("eva"));
        // The values Folder stored, against which each unedited column is compared.
        const QMap<QString, double> stored{{"S", 500.0}, {"O", 300.0}, {"VW", 400.0}, {"VWU", 450.0}};
        SetupForm form(*h.session, h.messages, h.window.get());
        form.show();
        QLineEdit *box = form.findChild<QLineEdit *>(QStringLiteral("DBEdit") + column);
        QVERIFY(box);
        box->setFocus();
        box->selectAll();
        // Typed with a decimal comma; the server must then hold 1234.5.
        QTest::keyClicks(box, QStringLiteral("1234,5"));
        if (byEnter) {
            // Returns until editing ends, at most four: from S the chain needs four (S, O, VW, VWU
            // then save), from O three, from VWU one.
            for (int k = 0; k < 4 && form.editor().editing(); ++k)
                QTest::keyClick(form.focusWidget(), Qt::Key_Return);
        } else {
            form.navigator()->button(DbNavigator::Post)->click();
        }
        QVERIFY(!form.editor().editing());
        QCOMPARE(h.messages.texts(), QStringList());
        // The edited column must hold 1234.5 and each other column its original value.
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            const double want = it.key() == column ? 1234.5 : it.value();
            QCOMPARE(f.db->scalar(QStringLiteral("select %1 from nastaveni").arg(it.key())).toDouble(), want);
        }
        form.close();
    }
};

// QTEST_MAIN creates the application and runs each private slot with its data rows; the moc
// include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestAdminForms)
#include "tst_adminforms.moc"
