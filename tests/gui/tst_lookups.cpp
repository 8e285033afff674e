// The pick lists offscreen: the "P." checks of the deal edit form, the list
// pages with their write-back, and the filter lists that follow a change.

#include "app/password.h"
#include "deals/lookup.h"
#include "gui/dbnavigator.h"
#include "gui/dealform.h"
#include "gui/editgrid.h"
#include "gui/deallistpage.h"
#include "gui/mainwindow.h"
#include "platform/scripted.h"
#include "appharness.h"
#include "testdb.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <map>

using namespace qor;
using qor::test::TestDb;

namespace {

// Drives the main window's pick lists offscreen, logged in through the harness, against a
// temporary SQLite folder. Folder seeds one administrator, the given customers and leasing
// companies and one deal, and reads a table back in column order. Harness builds and shows the
// window, logs in and clears the recorded messages, so each test sees only its own. The tests then
// work through the list datasets, the grids and their navigators, and the deal edit form. They
// compare the combo boxes, the dataset cursor and pending state, and the rows on the server.
// kPassword is the only password behind the stored hash.
const QString kPassword = QStringLiteral("heslo");

// Owns the seeded test database; each test builds a Folder before its Harness, because the harness
// is started on dir(), the database's folder.
struct Folder {
    std::unique_ptr<TestDb> db;
    QString dir() const { return db->dir.path(); }

    Folder(const QStringList &customers, const QStringList &companies)
    {
        db = TestDb::create(Dialect::SQLite, QStringLiteral("lists"));
        // The single user is an administrator whose stored password is the hash of kPassword; the
        // harness logs in with that pair.
        db->insert(QStringLiteral("pass"), {{{"JMENOAPRIJ", "Eva Adminová"}, {"LOGIN", "EKONOM"},
                                             {"PASS", password::hash(kPassword)}, {"ADM", true}, {"USR", false}}});
        for (const QString &c : customers)
            db->insert(QStringLiteral("odber"), {{{"ODBERATEL", c}}});
        for (const QString &c : companies)
            db->insert(QStringLiteral("lsspol"), {{{"LS", c}}});
        // One deal row whose seller carries the same full name as the seeded user.
        db->insert(QStringLiteral("qor"), {{{"PROVOZ", "S"}, {"PRODEJCE", "Eva Adminová"}, {"CISFAKADP", "1"}}});
        // Written after the tables are filled; the harness reads this file to find the database.
        qor::test::writeSqliteServerDat(dir());
    }
    // Returns every value of one column in the server's sort order of that column, e.g. rows Gama,
    // Alfa, Beta give Alfa, Beta, Gama.
    QStringList serverList(const char *table, const char *column) const
    {
        QStringList out;
        // Counts the rows first; an empty table gives n = 0 and an empty list without any further
        // query.
        const int n = db->scalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).toInt();
        // Fetches one value per offset from the sorted query, so n rows cost n + 1 queries; table
        // and column are spliced into the SQL text as given.
        for (int k = 0; k < n; ++k)
            out << db->scalar(QStringLiteral("select %1 from %2 order by %1 limit 1 offset %3")
                                  .arg(QLatin1String(column), QLatin1String(table)).arg(k))
                       .toString();
        return out;
    }
};

struct Harness : qor::test::AppHarness {

    // The harness gets a fixed start moment, so anything the window derives from the clock is the
    // same on every run.
    explicit Harness(const QString &dir) : AppHarness(dir, QDateTime(QDate(2026, 1, 1), QTime(8, 0)))
    {
        // The window is shown before the login, as in normal use.
        window->show();
        login(QStringLiteral("EKONOM"), kPassword);
        // Drops whatever the start and login showed, so each test's message checks count only its
        // own texts.
        messages.shown.clear();
    }
    // Returns the item texts of the named combo box, in their shown order.
    QStringList items(const char *list)
    {
        auto *box = window->findChild<QComboBox *>(QLatin1String(list));
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }
    QStringList entries(Session::Dataset d, const FieldId &field)
    {
        // Asks the session for the dataset's pick list with an empty third argument and drops its
        // first item.
        return session->pickList(d, field, {}).mid(1);
    }
    // Shows the page of a list grid and gives the grid the focus, as a click into it does.
    EditGrid *grid(const char *name)
    {
        auto *g = window->findChild<EditGrid *>(QLatin1String(name));
        // Walks up from the grid; a widget whose grandparent is a QTabWidget and which that widget
        // lists as a page gets selected, so nested tab pages are all brought to the front.
        for (QWidget *p = g; p; p = p->parentWidget())
            if (auto *tabs = qobject_cast<QTabWidget *>(p->parentWidget() ? p->parentWidget()->parentWidget() : nullptr))
                if (tabs->indexOf(p) >= 0)
                    tabs->setCurrentWidget(p);
        g->setFocus();
        return g;
    }
    DbNavigator *nav(const char *grid) { return window->findChild<DbNavigator *>(QStringLiteral("nav") + QLatin1String(grid)); }
    // Opens the cell editor of the grid's current row (F2) and types over its text.
    QLineEdit *typeInCell(EditGrid *g, const QString &text)
    {
        // F2 opens the cell editor on the current index.
        QTest::keyClick(g, Qt::Key_F2);
        // The editor is the index widget of the current cell; anything that is not a line edit
        // counts as no editor.
        auto *editor = qobject_cast<QLineEdit *>(g->indexWidget(g->currentIndex()));
        // A null return makes the callers' QVERIFY fail instead of typing into nothing.
        if (!editor)
            return nullptr;
        // Selecting all first makes the typed text replace the cell's text rather than extend it.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        return editor;
    }
    // Another user renames the first customer, then this user renames it too and
    // posts: the write-back of that change will not find the row as it was read.
    ClientDataset &renameCustomerChangedMeanwhile(TestDb &db)
    {
        // Changes every odber row straight on the server, past the dataset, which still holds the
        // name it read; each caller's folder holds a single customer, so that is one row.
        db.scalar(QStringLiteral("update odber set ODBERATEL = 'Beta s.r.o.'"));
        ClientDataset &odb = session->ds(Session::Odber);
        // Editing and posting the first row makes the write-back look for the row as it was read,
        // which the server no longer has.
        odb.first();
        odb.edit();
        odb.setText(QStringLiteral("ODBERATEL"), QStringLiteral("Beta a.s."));
        odb.post();
        // Returned so the caller can check that the refused change is still pending.
        return odb;
    }
};

} // namespace

class TestLookups : public QObject {
    Q_OBJECT
    QString startDir;

private slots:
    // Remembers the working folder the run started in; cleanup puts it back after every test
    // function.
    void initTestCase() { startDir = QDir::currentPath(); }
    void cleanup() { QDir::setCurrent(startDir); }

    // Choosing a page of lists shows each of its lists from the first entry, wherever the user left it.
    void choosingAPageShowsItsListsFromTheTop_data()
    {
        QTest::addColumn<int>("page");      // of PageControlO
        QTest::addColumn<int>("subpage");   // of the office page's tabs, or -1
        QTest::addColumn<QList<int>>("lists");
        // Page 2 of PageControlO holds the car models and model lines; each row lists the datasets
        // whose cursor must be back at the first record.
        QTest::newRow("Modely vozů") << 2 << -1 << QList<int>{int(Session::Vozy), int(Session::Rady)};
        QTest::newRow("Leasingové společnosti") << 3 << -1 << QList<int>{int(Session::Ls)};
        QTest::newRow("zprostředkovatelé a odběratelé") << 4 << -1 << QList<int>{int(Session::Zpr), int(Session::Odber)};
        // The office page is page 1 and its tab 1 holds recipients and holders, so both tab
        // controls are switched.
        QTest::newRow("Příjemci a držitelé") << 1 << 1 << QList<int>{int(Session::Prij), int(Session::Drz)};
    }
    void choosingAPageShowsItsListsFromTheTop()
    {
        QFETCH(int, page);
        QFETCH(int, subpage);
        QFETCH(QList<int>, lists);
        // The seeded customers and companies give the lists some rows besides the three added
        // below.
        Folder f({"Alfa", "Beta", "Gama"}, {"CSOB", "Unicredit"});
        Harness h(f.dir());
        // Maps each dataset to the field its entries are written into; at() throws for a dataset
        // left out of the map.
        const std::map<int, const FieldId *> entryField{
            {int(Session::Vozy), &vozy::MODEL}, {int(Session::Rady), &rady::MODELRADA}, {int(Session::Ls), &ls::LS},
            {int(Session::Zpr), &zpr::ZPROSTRED}, {int(Session::Odber), &odber::ODBERATEL},
            {int(Session::Prij), &office::Klient}, {int(Session::Drz), &office::Zakaznik}};
        for (int d : lists) {
            ClientDataset &ds = h.session->ds(Session::Dataset(d));
            // Three entries per list, so that moving to the last one surely leaves the cursor off
            // the first record.
            for (const char *entry : {"První", "Druhý", "Třetí"}) {
                ds.insert();
                ds.setText(*entryField.at(d), QString::fromUtf8(entry));
                ds.post();
            }
            ds.last();
            // Without this the final check could pass with a cursor that never moved.
            QVERIFY(ds.recNo() > 0);
        }
        // Only the page change may bring the cursors back; nothing else touches the datasets after
        // this.
        h.w<QTabWidget>("PageControlO")->setCurrentIndex(page);
        if (subpage >= 0)
            h.w<QTabWidget>("RzPageControl1")->setCurrentIndex(subpage);
        // recNo 0 is the first record, whatever entry the cursor was left on.
        for (int d : lists)
            QCOMPARE(h.session->ds(Session::Dataset(d)).recNo(), 0);
    }

    // The rows pin the rules of the add button. A typed name found inside an existing one,
    // regardless of letter case, is refused, while a name longer than the existing one is added.
    // Eleven spaces count as a name; ten spaces and an empty text give the empty-entry message and
    // add nothing.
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
        // The same rows serve both lists; id picks whether existing goes into the company table or
        // the customer table.
        const bool leasing = LookupId(id) == LookupId::Leasing;
        Folder f(leasing ? QStringList{} : existing, leasing ? existing : QStringList{});
        Harness h(f.dir());
        DealEditForm *form = h.window->dealListPage()->prepareDealForm(false);
        form->show();
        // The deal field whose combo the typed text goes into, matching the list being added to.
        const DealField field = leasing ? deal::LISSPOL : deal::ODBERATEL;
        // Setting the edit text directly stands in for typing into the combo box.
        qobject_cast<QComboBox *>(form->control(field))->setEditText(typed);
        QToolButton *button = form->addButton(LookupId(id));
        // The button is enabled exactly when the text is non-empty, so ten spaces leave it enabled
        // and only the empty row disables it.
        QCOMPARE(button->isEnabled(), !typed.isEmpty());
        if (button->isEnabled())
            button->click();
        else
            form->kontrola(LookupId(id));
        // Exactly one message per row: added, already there or empty.
        QCOMPARE(h.messages.texts(), QStringList{message});
        // The server's list after the check, in name order, as serverList returns it.
        QCOMPARE(leasing ? f.serverList("lsspol", "LS") : f.serverList("odber", "ODBERATEL"), after);
        // The typed name stays in the deal as typed.
        QCOMPARE(form->editor().record().text(field), typed);
    }

    // Every navigator button and every way out of the grid first hands the cell
    // editor's text to the row it was opened on; the server is read through its own connection.
    void editorTextGoesToItsRow_data()
    {
        QTest::addColumn<int>("row");         // the row edited; -1: a new row ("+")
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("leave");   // a navigator button, or "click" (another row) / "page" / "close"
        QTest::addColumn<QStringList>("server");
        // The two seeded companies, in the order the server sorts them.
        const QString a = QStringLiteral("Arval"), c = QStringLiteral("ČSOB Leasing");
        // With a new row the typed name is added to the two existing ones; with an edited row it
        // replaces that row's name, and Cancel leaves both names as they were.
        QTest::newRow("new row, save") << -1 << "Unicredit" << "Post" << QStringList{a, c, "Unicredit"};
        QTest::newRow("new row, another new row") << -1 << "Unicredit" << "Insert" << QStringList{a, c, "Unicredit"};
        QTest::newRow("new row, another row clicked") << -1 << "Unicredit" << "click" << QStringList{a, c, "Unicredit"};
        QTest::newRow("new row, window closed") << -1 << "Unicredit" << "close" << QStringList{a, c, "Unicredit"};
        QTest::newRow("edited row, save") << 0 << "Arval CZ" << "Post" << QStringList{"Arval CZ", c};
        QTest::newRow("edited row, next") << 0 << "Arval CZ" << "Next" << QStringList{"Arval CZ", c};
        QTest::newRow("edited row, previous") << 1 << "CSOB" << "Prior" << QStringList{a, "CSOB"};
        QTest::newRow("edited row, first") << 1 << "CSOB" << "First" << QStringList{a, "CSOB"};
        QTest::newRow("edited row, another row clicked") << 1 << "CSOB" << "click" << QStringList{a, "CSOB"};
        QTest::newRow("edited row, re-read") << 0 << "Arval CZ" << "Refresh" << QStringList{"Arval CZ", c};
        QTest::newRow("edited row, cancel") << 0 << "Arval CZ" << "Cancel" << QStringList{a, c};
        QTest::newRow("edited row, page left, then closed") << 0 << "Arval CZ" << "page" << QStringList{"Arval CZ", c};
        QTest::newRow("edited row, window closed") << 1 << "CSOB" << "close" << QStringList{a, "CSOB"};
    }
    void editorTextGoesToItsRow()
    {
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(QString, leave);
        QFETCH(QStringList, server);
        Folder f({}, {"Arval", "ČSOB Leasing"});
        Harness h(f.dir());
        EditGrid *grid = h.grid("DBGridLS");
        DbNavigator *nav = h.nav("DBGridLS");
        // A new row comes from the navigator's Insert; otherwise the row to edit becomes current.
        if (row < 0)
            nav->button(DbNavigator::Insert)->click();
        else
            grid->setCurrentIndex(grid->model()->index(row, 0));
        // The editor must open, or the leaving actions below would test nothing.
        QVERIFY(h.typeInCell(grid, typed));
        const std::map<QString, DbNavigator::Button> buttons{
            {"Post", DbNavigator::Post},   {"Insert", DbNavigator::Insert},   {"Next", DbNavigator::Next},
            {"Prior", DbNavigator::Prior}, {"First", DbNavigator::First},     {"Refresh", DbNavigator::Refresh},
            {"Cancel", DbNavigator::Cancel}};
        // Navigator buttons are looked up by name; "click", "page" and "close" are handled after
        // it.
        if (buttons.count(leave)) {
            nav->button(buttons.at(leave))->click();
        } else if (leave == QLatin1String("click")) {
            // Clicks the other row: row 1 when row 0 was edited, otherwise row 0, which for a new
            // row is the first existing company.
            const QModelIndex other = grid->model()->index(row == 0 ? 1 : 0, 0);
            // A real mouse click at the centre of the cell, so the grid's own click handling runs.
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(other).center());
        } else {
            // Switching to another page must already have handed the editor's text to the dataset
            // row, checked before the window closes.
            if (leave == QLatin1String("page")) {
                h.window->findChild<QTabWidget *>(QStringLiteral("PageControlO"))->setCurrentIndex(0);
                QCOMPARE(h.session->ds(Session::Ls).text(QStringLiteral("LS")), typed);
            }
            // The close question is answered OK, so the window closes and writes back on the way
            // out.
            h.messages.answers = {Answer::Ok};
            QVERIFY(h.window->close());
            // The close question is the only message, so the write-back on closing is silent.
            QCOMPARE(h.messages.texts(), QStringList{texts::kCloseQuestion});
        }
        // serverList returns names in the server's order, so the expected list is sorted the same
        // way before comparing.
        server.sort();   // the server's order of the names
        QCOMPARE(f.serverList("lsspol", "LS"), server);
        // After Cancel the grid must also show the first row's old name again, not only the
        // server.
        if (leave == QLatin1String("Cancel"))
            QCOMPARE(grid->model()->index(0, 0).data().toString(), QStringLiteral("Arval"));
    }

    // The titles and widths of the list grids; the car models also show their key, read-only.
    void gridColumns_data()
    {
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<int>("width");   // of the first column
        QTest::newRow("car models") << "DBGridVozy" << QStringList{"Model vozu", "ID"} << 319;
        QTest::newRow("model lines") << "DBGridRady" << QStringList{"Modelová řada"} << 319;
        QTest::newRow("leasing companies") << "DBGridLS" << QStringList{"Seznam leasingových společností"} << 500;
        QTest::newRow("intermediaries") << "DBGridZP" << QStringList{"Seznam zprostředkovatelů"} << 500;
        QTest::newRow("customers") << "DBGridOdb" << QStringList{"Odběratel"} << 368;
        QTest::newRow("recipients") << "DBGridKli" << QStringList{"Příjemce"} << 350;
        QTest::newRow("holders") << "DBGridPri" << QStringList{"Držitel"} << 350;
    }
    void gridColumns()
    {
        QFETCH(QString, grid);
        QFETCH(QStringList, titles);
        QFETCH(int, width);
        Folder f({}, {});
        Harness h(f.dir());
        // Grids are found by object name; a missing one fails here instead of crashing below.
        auto *g = h.window->findChild<EditGrid *>(grid);
        QVERIFY(g);
        QStringList shown;
        // Every column's header is collected, so an extra or missing column fails the comparison
        // as well.
        for (int c = 0; c < g->model()->columnCount(); ++c)
            shown << g->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(shown, titles);
        // Only the first column's width is fixed by the rows.
        QCOMPARE(g->columnWidth(0), width);
    }

    void carModelKeyIsShownNotEdited()
    {
        Folder f({}, {});
        // The one model is on the server before the window starts, so the grid reads it at login.
        f.db->insert(QStringLiteral("vozy"), {{{"MODEL", "Fabia"}}});
        Harness h(f.dir());
        EditGrid *grid = h.grid("DBGridVozy");
        QAbstractItemModel *m = grid->model();
        // Reads the key the server stores for a model name, to compare with what the grid shows.
        const auto idOf = [&](const char *model) {
            return f.db->scalar(QStringLiteral("select ID from vozy where MODEL = '%1'").arg(QLatin1String(model))).toString();
        };
        // Column 1 shows the server's key of the first model.
        QCOMPARE(m->index(0, 1).data().toString(), idOf("Fabia"));
        // The key column has no editable flag.
        QVERIFY(!(m->flags(m->index(0, 1)) & Qt::ItemIsEditable));
        // A new model is added through the grid, as a user would.
        h.nav("DBGridVozy")->button(DbNavigator::Insert)->click();
        QVERIFY(h.typeInCell(grid, QStringLiteral("Scala")));
        h.nav("DBGridVozy")->button(DbNavigator::Post)->click();
        // After the write-back the new row shows the key the server gave it.
        const QString scala = idOf("Scala");
        // The server must have given the new row a key, or the comparison below would compare two
        // empty texts.
        QVERIFY(!scala.isEmpty());
        // The new row follows the one existing model, at row 1.
        QCOMPARE(m->index(1, 0).data().toString(), QStringLiteral("Scala"));
        QCOMPARE(m->index(1, 1).data().toString(), scala);
        // Typing on the key column opens no editor.
        grid->setCurrentIndex(m->index(0, 1));
        QTest::keyClick(grid, Qt::Key_F2);
        // F2 on the key column must leave no index widget, i.e. no editor.
        QVERIFY(!grid->indexWidget(m->index(0, 1)));
    }

    void unwrittenListChangeIsAskedAtTheEnd_data()
    {
        QTest::addColumn<int>("answer");
        QTest::newRow("stay") << int(Answer::No);
        QTest::newRow("end anyway") << int(Answer::Yes);
    }
    void unwrittenListChangeIsAskedAtTheEnd()
    {
        QFETCH(int, answer);
        Folder f({"Beta"}, {});
        Harness h(f.dir());
        // Leaves the customer list with a change the server refused.
        ClientDataset &odb = h.renameCustomerChangedMeanwhile(*f.db);
        QVERIFY(odb.hasPendingChanges());
        // Drops the refusal message, so the check below sees only the texts of closing.
        h.messages.shown.clear();
        // Answers are used in order: OK to the close question, then the row's answer to the
        // question about the unwritten list.
        h.messages.answers = {Answer::Ok, Answer(answer)};
        // Closing goes through only when the user chooses to end anyway.
        QCOMPARE(h.window->close(), Answer(answer) == Answer::Yes);
        const QStringList asked = h.messages.texts();
        // The close question and the list question, nothing more.
        QCOMPARE(asked.size(), 2);
        QVERIFY2(asked[1].startsWith(QStringLiteral("Změny seznamu odběratelů se nepodařilo zapsat na server (")), qPrintable(asked[1]));
        QVERIFY(asked[1].endsWith(QStringLiteral("Chcete přesto ukončit program? Nezapsané změny budou ztraceny.")));
        // Staying keeps the dataset open with the change still pending, so the user can still
        // write it.
        if (Answer(answer) == Answer::No) {
            QVERIFY(odb.isActive());
            QVERIFY(odb.hasPendingChanges());
        }
    }

    void customerRefillsBothLists()
    {
        Folder f({"Beta", "Delta"}, {});
        Harness h(f.dir());
        auto *grid = h.window->findChild<QTableView *>(QStringLiteral("DBGridOdb"));
        auto *nav = h.window->findChild<DbNavigator *>(QStringLiteral("navDBGridOdb"));
        QVERIFY(grid && nav);
        // Header and width are checked first, so a later failure is not mistaken for the wrong
        // grid.
        QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Odběratel"));
        QCOMPARE(grid->columnWidth(0), 368);
        // Insert adds the new row after the two seeded customers, at row 2.
        nav->button(DbNavigator::Insert)->click();
        // Writing through the model as the grid's editor would; setData returning false fails the
        // test.
        QVERIFY(grid->model()->setData(grid->model()->index(2, 0), QStringLiteral("Gama")));
        nav->button(DbNavigator::Post)->click();
        // Each filter list starts with the all-customers entry, followed by the names in order.
        const QStringList expected{texts::kAllCustomers, "Beta", "Delta", "Gama"};
        // A new customer refills both customer filter lists.
        QCOMPARE(h.items("Edit_odber"), expected);
        QCOMPARE(h.items("Edit_odber1"), expected);
        QCOMPARE(f.serverList("odber", "ODBERATEL"), (QStringList{"Beta", "Delta", "Gama"}));
        // A successful write-back says nothing.
        QCOMPARE(h.messages.texts(), QStringList());
    }

    void companyRefillsOnlyTheAdministratorsList()
    {
        Folder f({}, {"ČSOB Leasing"});
        Harness h(f.dir());
        ClientDataset &ls = h.session->ds(Session::Ls);
        // The company is added through the dataset, not the grid, and still refills the lists.
        ls.append();
        ls.setText(QStringLiteral("LS"), QStringLiteral("Arval"));
        ls.post();
        // Edit_ls is refilled with the new company; Edit_ls1 keeps the list it had at the start.
        QCOMPARE(h.items("Edit_ls"), (QStringList{texts::kAllCompanies, "Arval", "ČSOB Leasing"}));
        QCOMPARE(h.items("Edit_ls1"), (QStringList{texts::kAllCompanies, "ČSOB Leasing"}));
        // Deleting asks first.
        auto *nav = h.window->findChild<DbNavigator *>(QStringLiteral("navDBGridLS"));
        // The appended company comes first in name order, so it is the row the navigator deletes.
        ls.first();
        // OK answers the delete question.
        h.messages.answers = {Answer::Ok};
        nav->button(DbNavigator::Delete)->click();
        QCOMPARE(h.messages.texts(), QStringList{DbNavigator::kDeleteQuestion});
        // Only the seeded company is left on the server.
        QCOMPARE(f.serverList("lsspol", "LS"), QStringList{"ČSOB Leasing"});
        // Deleting refills Edit_ls just as adding did.
        QCOMPARE(h.items("Edit_ls"), (QStringList{texts::kAllCompanies, "ČSOB Leasing"}));
    }

    void refusedChangeIsToldOnceAndKept()
    {
        Folder f({"Beta"}, {});
        Harness h(f.dir());
        ClientDataset &odb = h.renameCustomerChangedMeanwhile(*f.db);
        // The refusal is told exactly once.
        QCOMPARE(h.messages.shown.size(), 1);
        QVERIFY(h.messages.shown.first().text.startsWith(QStringLiteral("Změnu seznamu se nepodařilo zapsat na server")));
        QVERIFY(odb.hasPendingChanges());
        // Another change made while the refused one is pending.
        odb.append();
        odb.setText(QStringLiteral("ODBERATEL"), QStringLiteral("Cyril"));
        odb.post();
        // The second post does not repeat the message even though the refused change is still
        // pending.
        QCOMPARE(h.messages.shown.size(), 1);
        QVERIFY(odb.hasPendingChanges());
        // The refused change stays in the list and the filter lists.
        QCOMPARE(h.items("Edit_odber"), (QStringList{texts::kAllCustomers, "Beta a.s.", "Cyril"}));
    }
};

// QTEST_MAIN creates the application object and runs every private slot of TestLookups, each _data
// slot feeding its test.
QTEST_MAIN(TestLookups)
#include "tst_lookups.moc"
