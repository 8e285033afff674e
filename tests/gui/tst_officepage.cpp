// The office page and its record form offscreen, in the real main window on a
// throwaway SQLite program folder: the list, its commands and shortcuts, the
// form's Enter chain, close flow, numbers, address labels and date pickers,
// the search dialog and the two reports.

#include "app/password.h"
#include "gui/dbnavigator.h"
#include "gui/mainwindow.h"
#include "gui/officeform.h"
#include "gui/historywindow.h"
#include "gui/officepage.h"
#include "gui/searchdialog.h"
#include "platform/scripted.h"
#include "deals/search.h"
#include "appharness.h"
#include "testdb.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace qor;
using qor::test::TestDb;

namespace {

// Drives the office page and its record form end to end through the real main window. Each test
// builds a fresh SQLite folder with a Folder, starts the window and logs in through a Harness,
// then works the list, the side-bar buttons and shortcuts, or the form returned by
// prepareRecordForm. Answers queued in the harness's message stub steer every question the code
// asks, and the texts it records are compared afterwards. Saved data is checked both in the
// session's client dataset and by querying the database directly, so a test can tell a local post
// from a send. Reports go to a scripted preview, and the export is read back through an external
// Python reader.
const QString kPassword = QStringLiteral("heslo");

// Builds one eoffice row. The three given columns are written over whatever extra columns the
// caller passes in more, so a VIN, Zakaznik or Klient key in more is replaced. The two names are
// decoded as UTF-8 because the test data carries accented letters; the VIN goes through Latin-1 as
// plain ASCII.
QVariantMap record(const char *vin, const char *holder, const char *recipient, QVariantMap more = {})
{
    more.insert(QStringLiteral("VIN"), QLatin1String(vin));
    more.insert(QStringLiteral("Zakaznik"), QString::fromUtf8(holder));
    more.insert(QStringLiteral("Klient"), QString::fromUtf8(recipient));
    return more;
}

// The default data set. Two rows share one holder, which the filter, report and export tests rely
// on to see exactly two rows. Only the first carries a date, phone, postcode, mail, web address
// and both financing flags, which the list, number, label and export tests read back. The second
// has no flags, and the third has only Financ_hotov set.
const QList<QVariantMap> kRecords = {
    record("TMBAAA111", "Autoservis Jih", "Jan Malý",
           {{"Datum", QDateTime(QDate(2026, 3, 2), QTime())}, {"Tel", 420777123456.0}, {"PSC", 37001.0},
            {"Mail", "servis@jih.cz"}, {"Inet_k", "www.malý.cz/o nás"}, {"Model", "Octavia"},
            {"Financ_leasing", true}, {"Financ_hotov", false}}),
    record("TMBABC222", "Bednář s.r.o.", "Petr Veselý", {{"Model", "Fabia"}}),
    record("WVWXABCY3", "Autoservis Jih", "Eva Nová", {{"Model", "Golf"}, {"Financ_hotov", true}}),
};

// A throwaway SQLite database holding one admin login, one settings row, two holders, two
// recipients and the given office records. Each test declares it before its Harness, so by C++
// destruction order it outlives the window built on dir().
struct Folder {
    std::unique_ptr<TestDb> db;
    QString dir() const { return db->dir.path(); }

    // An empty list skips the eoffice insert entirely and leaves the office table without rows, as
    // noRecordClosesWithoutACheck needs. The login row stores only the password's hash, while the
    // Harness logs in with the plain kPassword.
    explicit Folder(const QList<QVariantMap> &records = kRecords)
    {
        db = TestDb::create(Dialect::SQLite, QStringLiteral("office"));
        db->insert(QStringLiteral("pass"), {{{"JMENOAPRIJ", "Eva Adminová"}, {"LOGIN", "EKONOM"},
                                             {"PASS", password::hash(kPassword)}, {"ADM", true}, {"ADM1", false},
                                             {"USR", false}}});
        db->insert(QStringLiteral("nastaveni"), {{{"S", 500.0}, {"O", 300.0}, {"VW", 400.0}, {"VWU", 450.0}}});
        db->insert(QStringLiteral("drz"), {{{"Zakaznik", "Autoservis Jih"}}, {{"Zakaznik", "Bednář s.r.o."}}});
        db->insert(QStringLiteral("prij"), {{{"Klient", "Jan Malý"}}, {{"Klient", "Petr Veselý"}}});
        if (!records.isEmpty())
            db->insert(QStringLiteral("eoffice"), records);
        // The report template goes into a print subfolder of the program folder, which has to be
        // made first because QFile::copy does not create directories.
        QDir(dir()).mkpath(QStringLiteral("print"));
        QFile::copy(QStringLiteral(QOR_PRINT_DIR "/d-idezez.html"), dir() + QStringLiteral("/print/d-idezez.html"));
        qor::test::writeSqliteServerDat(dir());
    }
    // Reads one value straight from the database rather than through the session's dataset, so it
    // shows only what has actually been sent.
    QVariant server(const QString &sql) const { return db->scalar(sql); }
};

// Starts the application on the folder, shows the window and logs in. It then clears the messages
// recorded during login, so each test sees only its own. The preview is swapped for a
// ScriptedPreview that records what would be shown. Finally the office tab, index 1 of
// PageControlO, is made current, which is what attaches the page's shortcuts to the window.
struct Harness : qor::test::AppHarness {
    ScriptedPreview preview;
    explicit Harness(const QString &dir) : AppHarness(dir)
    {
        window->show();
        login(QStringLiteral("EKONOM"), kPassword);
        messages.shown.clear();
        page()->setPreview(&preview);
        window->findChild<QTabWidget *>(QStringLiteral("PageControlO"))->setCurrentIndex(1);
    }
    OfficePage *page() { return window->officePage(); }
    // The dataset the page's grid shows; its cursor (recNo) is the current row that the commands,
    // the form and the reports act on.
    ClientDataset &records() { return session->ds(Session::Office); }
    QString status() { return w<QLabel>("pane3")->text(); }
    // Walks the dataset from the first record and stops on the first whose VIN matches, leaving
    // the cursor there. On no match it returns false with the cursor at eof.
    bool seek(const QString &vin)
    {
        for (records().first(); !records().eof(); records().next())
            if (records().text(office::VIN) == vin)
                return true;
        return false;
    }
    // The form as the page's commands show it, without its modal loop.
    OfficeForm *open(bool isNew = false)
    {
        // prepareRecordForm sets the form up for a new or the current record and may return null,
        // hence the guard. Showing it without exec lets the test drive it and then close it
        // synchronously.
        OfficeForm *form = page()->prepareRecordForm(isNew);
        if (form)
            form->show();
        return form;
    }
    QAction *menu(const char *name) { return w<QAction>(name); }
};

// Maps the form's focused widget back to its field name, which is how the Enter chain is checked.
QString focusedField(OfficeForm *form) { return form->fieldOf(form->focusWidget()); }

// Types into a field as a user would. An editable combo box gets its edit text set directly. A
// line edit, or the one inside a compound control such as a date field, is focused, cleared with
// select-all and Delete, then fed keystrokes, so the form's editor sees real edits and enters
// editing. An empty text just leaves the field cleared.
void type(OfficeForm *form, const char *field, const QString &text)
{
    QWidget *w = form->control(QLatin1String(field));
    if (auto *c = qobject_cast<QComboBox *>(w)) {
        c->setEditText(text);
        return;
    }
    QLineEdit *e = qobject_cast<QLineEdit *>(w);
    if (!e)
        e = w->findChild<QLineEdit *>();
    // QVERIFY returns from this void helper on failure, so a missing editor is never used.
    QVERIFY(e);
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, text);
}

// Reads what a field displays rather than what the dataset holds, using the same widget lookup as
// type. This is how the typed text kept after a failed save is seen.
QString shownText(OfficeForm *form, const char *field)
{
    QWidget *w = form->control(QLatin1String(field));
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentText();
    if (auto *e = qobject_cast<QLineEdit *>(w))
        return e->text();
    return w->findChild<QLineEdit *>()->text();
}

// The first sheet of a workbook as the spreadsheet program reads it.
QJsonObject readSheet(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral(QOR_PYTHON), {QStringLiteral(QOR_XLSX_READER), file});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("%s", p.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object()[QStringLiteral("sheets")].toArray()[0].toObject();
}

} // namespace

// Each slot builds its own Folder and Harness, so no data or window state carries over between
// tests.
class TestOfficePage : public QObject {
    Q_OBJECT
    QString startDir;

private slots:
    void initTestCase() { startDir = QDir::currentPath(); }
    // Puts back the working directory recorded at start, so a test that changes it cannot affect
    // the next one.
    void cleanup() { QDir::setCurrent(startDir); }

    // Fourteen read-only columns in their order, titled by the display labels, with the row indicator;
    // numbers read as digits and dates without a time.
    void theList()
    {
        Folder f;
        Harness h(f.dir());
        QTableView *grid = h.page()->grid();
        QStringList titles;
        // Titles are read from the model in column order, so the comparison checks both the labels
        // and their order.
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            titles << grid->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"Datum", "Příjemce", "Držitel", "IČ", "DIČ", "Model", "Oznaceni", "VIN",
                                      "Č. poj.", "CisloTP", "Telefon", "Fax", "E-mail", "Mobil"}));
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(grid->verticalHeader()->isVisible());
        QVERIFY(h.seek(QStringLiteral("TMBAAA111")));
        // The dataset's recNo is used as the grid row, which relies on the grid showing the
        // dataset's rows in the same order.
        const int row = h.records().recNo();
        // Column 10 is Telefon by the title list. The phone is stored as a double, yet the grid
        // shows it as plain digits, with no exponent and no separators.
        QCOMPARE(grid->model()->index(row, 10).data().toString(), QStringLiteral("420777123456"));
        // Column 0 is Datum: the stored midnight value shows as day.month.year without leading
        // zeros and without a time.
        QCOMPARE(grid->model()->index(row, 0).data().toString(), QStringLiteral("2.3.2026"));
        QCOMPARE(h.status(), QStringLiteral("Počet záznamů Office: 3"));
        // Enter on the list opens the record under the caption for an edit.
        bool opened = false;
        // Enter opens the form modally, so the check has to run from a zero timer that fires
        // inside the form's event loop. It records the result and closes the form, which ends the
        // loop and lets keyClick return.
        QTimer::singleShot(0, [&] {
            OfficeForm *form = h.page()->recordForm();
            opened = form->isVisible() && form->windowTitle() == QStringLiteral("Editace záznamů")
                     && shownText(form, "VIN") == h.records().text(office::VIN);
            form->close();
        });
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Return);
        QVERIFY(opened);
    }

    void sideBarAndShortcuts()
    {
        Folder f;
        Harness h(f.dir());
        struct Item {
            const char *name, *text, *hint;
        };
        // Each side-bar button is checked for its caption, tool tip and visibility. isVisibleTo
        // asks whether the button would show within the window, independent of how the window is
        // mapped.
        const Item items[] = {{"RzGroup2Items1", "Nový záznam", "Založí nový záznam"},
                              {"RzGroup2Items2", "Otevřít záznam", "Otevře označený záznam"},
                              {"RzGroup2Items3", "Odstranit záznam", "Odstraní označený záznam"},
                              {"RzGroup2Items5", "Hledání", "Zobrazí dialogové okno pro hledání"},
                              {"RzGroup2Items7", "Kontrola alarmu", "Zkontroluje alarmy na dnešní den"},
                              {"RzGroup3Items0", "Aktuální ...", "Tisková sestava - Aktuální"},
                              {"RzGroup3Items1", "Všechny", "Tisková sestava - Všechny"}};
        for (const Item &i : items) {
            auto *b = h.w<QToolButton>(i.name);
            QVERIFY2(b, i.name);
            QCOMPARE(b->text(), QString::fromUtf8(i.text));
            QCOMPARE(b->toolTip(), QString::fromUtf8(i.hint));
            QVERIFY(b->isVisibleTo(h.window.get()));
        }
        // Ctrl+PageUp and Ctrl+PageDown go to the ends of the list, while plain PageUp and
        // PageDown step by one record.
        const std::pair<const char *, QKeySequence> keys[] = {
            {"Nov1", QKeySequence(Qt::CTRL | Qt::Key_N)},      {"Otevt2", QKeySequence(Qt::CTRL | Qt::Key_O)},
            {"Odstranit2", QKeySequence(Qt::CTRL | Qt::Key_Delete)}, {"Nazatek1", QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
            {"pred", QKeySequence(Qt::Key_PageUp)},            {"dal", QKeySequence(Qt::Key_PageDown)},
            {"nakon", QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, {"Hledat2", QKeySequence(Qt::Key_F3)}};
        for (const auto &[name, key] : keys) {
            QAction *a = h.menu(name);
            QVERIFY2(a, name);
            QCOMPARE(a->shortcut(), key);
            QVERIFY2(h.window->actions().contains(a), name);   // attached while the page is shown
        }
        // Moving: last, previous, first, next.
        h.menu("nakon")->trigger();
        QCOMPARE(h.records().recNo(), 2);
        h.menu("pred")->trigger();
        QCOMPARE(h.records().recNo(), 1);
        h.menu("Nazatek1")->trigger();
        QCOMPARE(h.records().recNo(), 0);
        h.menu("dal")->trigger();
        QCOMPARE(h.records().recNo(), 1);
        // On the deal page the page's shortcuts are not attached.
        h.window->findChild<QTabWidget *>(QStringLiteral("PageControlO"))->setCurrentIndex(0);
        // The action is still found by its object name; only its attachment to the window goes
        // away when another tab is shown.
        QVERIFY(!h.window->actions().contains(h.menu("nakon")));
    }

    // One row per pair of fields: Enter in the first field must move focus to the second. The
    // pairs run from Datum and Klient through Klient's group of fields to Zakaznik, then through
    // Zakaznik's group to the vehicle fields, ending at CisloTP. In the first group Mail_k comes
    // before Inet_k; in the second, Inet comes before Mail.
    void enterChain_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        const char *chain[][2] = {
            {"Datum", "Klient"},       {"Klient", "Ulice_k"},   {"Ulice_k", "Mesto_k"},   {"Mesto_k", "PSC_K"},
            {"PSC_K", "Ico_k"},        {"Ico_k", "Dic_k"},      {"Dic_k", "Tel_k"},       {"Tel_k", "Fax_k"},
            {"Fax_k", "Mobil_k"},      {"Mobil_k", "Mail_k"},   {"Mail_k", "Inet_k"},     {"Inet_k", "Zakaznik"},
            {"Zakaznik", "Ulice"},     {"Ulice", "Mesto"},      {"Mesto", "PSC"},         {"PSC", "Ico"},
            {"Ico", "Dic"},            {"Dic", "Tel"},          {"Tel", "Fax"},           {"Fax", "Mobil"},
            {"Mobil", "Inet"},         {"Inet", "Mail"},        {"Mail", "Cislo_poj"},    {"Cislo_poj", "VIN"},
            {"VIN", "Model"},          {"Model", "Barva"},      {"Barva", "Oznaceni"},    {"Oznaceni", "CisloTP"},
        };
        // Each row is named by its starting field, so a failure names the place where the chain
        // broke.
        for (const auto &c : chain)
            QTest::newRow(c[0]) << QString::fromLatin1(c[0]) << QString::fromLatin1(c[1]);
    }
    void enterChain()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        Folder f;
        Harness h(f.dir());
        OfficeForm *form = h.open();
        QWidget *w = form->control(from);
        // Focus goes to the control itself when it is a combo box or line edit, otherwise to a
        // line edit inside it, else to the control. Enter is then sent to whatever actually took
        // focus.
        QWidget *target = w->findChild<QLineEdit *>() ? w->findChild<QLineEdit *>() : w;
        if (qobject_cast<QComboBox *>(w) || qobject_cast<QLineEdit *>(w))
            target = w;
        target->setFocus();
        QTest::keyClick(form->focusWidget(), Qt::Key_Return);
        QCOMPARE(focusedField(form), to);
        // The form is hidden rather than closed, so the close flow and its checks do not run.
        form->hide();
    }

    // Enter in the last field of the chain saves the record being edited.
    void enterInTheLastFieldSaves()
    {
        Folder f;
        Harness h(f.dir());
        QVERIFY(h.seek(QStringLiteral("TMBABC222")));
        OfficeForm *form = h.open();
        type(form, "CisloTP", QStringLiteral("TP-77"));
        // Typing alone enters editing, so the editing state turning false afterwards shows that
        // the Enter did the save.
        QVERIFY(form->editor().editing());
        QTest::keyClick(form->focusWidget(), Qt::Key_Return);
        QVERIFY(!form->editor().editing());
        QCOMPARE(h.records().text(office::CisloTP), QStringLiteral("TP-77"));
        // Focus stays on CisloTP because it ends the chain and there is no next field to move to.
        QCOMPARE(focusedField(form), QStringLiteral("CisloTP"));
        // Sent when the form closes.
        form->close();
        QCOMPARE(f.server("select CisloTP from eoffice where VIN = 'TMBABC222'").toString(), QStringLiteral("TP-77"));
    }

    // "Historie" of the record form (Ctrl+H, the button beside the navigator): its saved
    // changes, labelled as the form's export titles them, the phone numbers right-aligned.
    void recordHistory()
    {
        Folder f;
        Harness h(f.dir());
        QVERIFY(h.seek(QStringLiteral("TMBABC222")));
        OfficeForm *form = h.open();
        // Ctrl+H belongs to the form's window, so the form has to be the active window before the
        // key sequence is sent.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QTest::keySequence(form->focusWidget(), QKeySequence(Qt::CTRL | Qt::Key_H));
        auto *list = form->findChild<HistoryWindow *>();
        QVERIFY(list && list->isVisible());
        QCOMPARE(list->model().rowCount(), 0);   // not changed since it was made
        // The first history window is deleted so that the later findChild returns the one opened
        // by the button.
        delete list;
        type(form, "Tel", QStringLiteral("777123456"));
        type(form, "CisloTP", QStringLiteral("TP-77"));
        QTest::keyClick(form->focusWidget(), Qt::Key_Return);   // the last field of the chain saves
        form->close();
        // Reopening shows the record again after the close has sent both changes.
        form = h.open();
        QTest::mouseClick(form->historyButton(), Qt::LeftButton);
        list = form->findChild<HistoryWindow *>();
        QVERIFY(list && list->isVisible());
        const report::HistoryModel &m = list->model();
        // The two changed fields give two rows. Each row is built as the field label, the new
        // value and a right marker for right-aligned values, so the phone's row reads Telefon
        // držitele|777123456|right. The expected order puts Číslo TP first, the reverse of the
        // typing order.
        QCOMPARE(m.rowCount(), 2);
        QStringList rows;
        for (int r = 0; r < m.rowCount(); ++r)
            rows << m.text(r, report::HistoryModel::Field) + QLatin1Char('|') + m.text(r, report::HistoryModel::After)
                        + (m.rightAligned(r, report::HistoryModel::After) ? QStringLiteral("|right") : QString());
        QCOMPARE(rows, (QStringList{"Číslo TP|TP-77", "Telefon držitele|777123456|right"}));
        list->close();
        form->close();
    }

    // A new record saved without a VIN stays saved in the list and keeps the form open.
    void savedWithoutVinKeepsTheFormOpen()
    {
        Folder f;
        Harness h(f.dir());
        OfficeForm *form = h.open(true);
        QCOMPARE(form->windowTitle(), QStringLiteral("Přidání nového záznamu"));
        type(form, "Klient", QStringLiteral("Nový Příjemce"));
        type(form, "Zakaznik", QStringLiteral("Nový Držitel"));
        // One Yes answers the save question. The VIN check then reports the empty field after the
        // record has already been posted to the dataset.
        h.messages.answers = {Answer::Yes};
        form->close();
        QCOMPARE(h.messages.texts(), (QStringList{QStringLiteral("Záznam byl změněn, chcete uložit změny?"),
                                                 QStringLiteral("Nebyl vyplněn povinný údaj \"VIN\"")}));
        QVERIFY(form->isVisible());
        QVERIFY(!form->editor().editing());
        // The three records plus the new one: the record sits in the dataset and the count pane is
        // updated, even though the form refused to close.
        QCOMPARE(h.records().recordCount(), 4);
        QCOMPARE(h.records().text(office::Klient), QStringLiteral("Nový Příjemce"));
        QCOMPARE(h.status(), QStringLiteral("Počet záznamů Office: 4"));
        // Completed, it closes and goes to the server.
        h.messages.shown.clear();
        type(form, "VIN", QStringLiteral("NEWVIN999"));
        h.messages.answers = {Answer::Yes};
        form->close();
        QVERIFY(!form->isVisible());
        // The query by the new VIN shows that the second close sent the record, with the names
        // posted before and the VIN added since.
        QCOMPARE(f.server("select Klient from eoffice where VIN = 'NEWVIN999'").toString(), QStringLiteral("Nový Příjemce"));
    }

    // With an empty office table, the form opened for an edit has no record to check. Close
    // therefore neither asks nor reports, and hides the form.
    void noRecordClosesWithoutACheck()
    {
        Folder f(QList<QVariantMap>{});
        Harness h(f.dir());
        QCOMPARE(h.status(), QStringLiteral("Počet záznamů Office: 0"));
        OfficeForm *form = h.open();
        form->close();
        QVERIFY(!form->isVisible());
        QVERIFY(h.messages.shown.isEmpty());
    }

    // Cancel keeps the form open and the edit going; the completeness message comes as well.
    void cancelShowsTheMessageToo()
    {
        Folder f;
        Harness h(f.dir());
        QVERIFY(h.seek(QStringLiteral("TMBABC222")));
        OfficeForm *form = h.open();
        // Clearing the VIN both changes the record, so the save question comes, and leaves the
        // required field empty, so the VIN notice follows.
        type(form, "VIN", QString());
        h.messages.answers = {Answer::Cancel};
        form->close();
        QCOMPARE(h.messages.texts(), (QStringList{QStringLiteral("Záznam byl změněn, chcete uložit změny?"),
                                                 QStringLiteral("Nebyl vyplněn povinný údaj \"VIN\"")}));
        QVERIFY(form->isVisible());
        QVERIFY(form->editor().editing());
        // No drops the edit: the record is whole again and the form closes.
        h.messages.shown.clear();
        // No discards the edit, so the dataset shows the VIN the record had before it was cleared.
        h.messages.answers = {Answer::No};
        form->close();
        QVERIFY(!form->isVisible());
        QCOMPARE(h.records().text(office::VIN), QStringLiteral("TMBABC222"));
    }

    // Yes with a save that fails: the form stays open with the typed text, and the
    // completeness check runs after it as after every answer.
    void failedSaveStillChecks()
    {
        Folder f;
        Harness h(f.dir());
        QVERIFY(h.seek(QStringLiteral("TMBABC222")));
        OfficeForm *form = h.open();
        type(form, "VIN", QString());
        // The letter keeps the phone from being a number, so the save on Yes fails with a
        // conversion error quoting the typed text. That error is the middle of the three messages.
        type(form, "Tel", QStringLiteral("12x"));
        h.messages.answers = {Answer::Yes};
        form->close();
        QCOMPARE(h.messages.texts().size(), 3);
        QCOMPARE(h.messages.texts().first(), QStringLiteral("Záznam byl změněn, chcete uložit změny?"));
        QVERIFY(h.messages.texts()[1].contains(QStringLiteral("12x")));
        QCOMPARE(h.messages.texts().last(), QStringLiteral("Nebyl vyplněn povinný údaj \"VIN\""));
        QVERIFY(form->isVisible());
        QVERIFY(form->editor().editing());
        QCOMPARE(shownText(form, "Tel"), QStringLiteral("12x"));
        // The record is found by its model because its VIN is the field that was cleared; the
        // database still holds the old VIN.
        QCOMPARE(f.server("select VIN from eoffice where Model = 'Fabia'").toString(), QStringLiteral("TMBABC222"));
    }

    void bothFinancingBoxesBlock()
    {
        Folder f;
        Harness h(f.dir());
        QVERIFY(h.seek(QStringLiteral("TMBABC222")));
        OfficeForm *form = h.open();
        // The test record starts with neither financing flag set. The controls are cast directly
        // because these fields are expected to be check boxes.
        auto *leasing = static_cast<QCheckBox *>(form->control(office::Financ_leasing));
        auto *cash = static_cast<QCheckBox *>(form->control(office::Financ_hotov));
        QCOMPARE(leasing->text(), QStringLiteral("Leasing"));
        QCOMPARE(cash->text(), QStringLiteral("Hotově"));
        // Both boxes checked are refused at close even after Yes. Unchecking cash leaves only
        // leasing, and the next close saves and sends that.
        leasing->click();
        cash->click();
        h.messages.answers = {Answer::Yes};
        form->close();
        QCOMPARE(h.messages.shown.last().text, QStringLiteral("Jsou zaškrtnuty oba druhy financování!"));
        QVERIFY(form->isVisible());
        cash->click();
        h.messages.answers = {Answer::Yes};
        form->close();
        QVERIFY(!form->isVisible());
        QCOMPARE(f.server("select Financ_leasing from eoffice where VIN = 'TMBABC222'").toBool(), true);
        QCOMPARE(f.server("select Financ_hotov from eoffice where VIN = 'TMBABC222'").toBool(), false);
    }

    // "Nový záznam" with a holder chosen: both lists back at their all-entries and the
    // whole list shown before the record is inserted into it.
    void newRecordClearsTheHolderFilter()
    {
        Folder f;
        Harness h(f.dir());
        QComboBox *holders = h.page()->holderList();
        // activated is emitted by hand because setCurrentIndex alone does not emit it, and the
        // page filters on activation. Only one record has this holder, so the count drops to 1.
        holders->setCurrentIndex(holders->findText(QStringLiteral("Bednář s.r.o.")));
        emit holders->activated(holders->currentIndex());
        QCOMPARE(h.records().recordCount(), 1);
        QCOMPARE(h.status(), QStringLiteral("Počet záznamů Office: 1"));
        OfficeForm *form = h.open(true);
        QVERIFY(form);
        QVERIFY(!h.records().filtered());
        QCOMPARE(holders->currentText(), QStringLiteral("Zobrazit všechny držitele"));
        QCOMPARE(h.page()->recipientList()->currentText(), QStringLiteral("Zobrazit všechny příjemce"));
        // No discards the new record, so after the close the unfiltered three remain.
        h.messages.answers = {Answer::No};
        form->close();
        QVERIFY(!form->isVisible());
        QCOMPARE(h.records().recordCount(), 3);
    }

    void deletingTheLastRecordShowsZero()
    {
        Folder f({record("ONLY1", "A", "B")});
        Harness h(f.dir());
        QCOMPARE(h.status(), QStringLiteral("Počet záznamů Office: 1"));
        // Cancel on the delete confirmation keeps the record. Ok then deletes it, which is why the
        // confirmation text is recorded twice.
        h.messages.answers = {Answer::Cancel};
        h.menu("Odstranit2")->trigger();
        QCOMPARE(h.records().recordCount(), 1);
        h.messages.answers = {Answer::Ok};
        h.menu("Odstranit2")->trigger();
        QCOMPARE(h.messages.texts(), (QStringList{QStringLiteral("Vymazat záznam?"), QStringLiteral("Vymazat záznam?")}));
        QCOMPARE(h.records().recordCount(), 0);
        QCOMPARE(h.status(), QStringLiteral("Počet záznamů Office: 0"));
        QCOMPARE(f.server("select count(*) from eoffice").toInt(), 0);   // sent at once
    }

    // Numbers stay numbers: shown as digits, typed text that is no number refused with
    // the conversion error, and nothing typed is lost.
    void numberFields()
    {
        Folder f;
        Harness h(f.dir());
        QVERIFY(h.seek(QStringLiteral("TMBAAA111")));
        OfficeForm *form = h.open();
        QCOMPARE(shownText(form, "Tel"), QStringLiteral("420777123456"));
        QCOMPARE(shownText(form, "PSC"), QStringLiteral("37001"));
        // Each of these fields has to be a plain QLineEdit that is right-aligned; the static_cast
        // relies on that.
        for (const char *field : {"Tel", "PSC", "Ico_k", "Cislo_poj", "Mobil"})
            QVERIFY(static_cast<QLineEdit *>(form->control(QLatin1String(field)))->alignment() & Qt::AlignRight);
        type(form, "Mobil", QStringLiteral("777 12a"));
        // Saving a Mobil that holds a letter fails the conversion. Exactly one message quoting the
        // text appears, and the editor stays in editing with the text kept.
        form->command("del1")->trigger();   // Ctrl+S
        QCOMPARE(h.messages.shown.size(), 1);
        QVERIFY(h.messages.texts().first().contains(QStringLiteral("777 12a")));
        QVERIFY(form->editor().editing());
        QCOMPARE(shownText(form, "Mobil"), QStringLiteral("777 12a"));
        type(form, "Mobil", QStringLiteral("603111222"));
        form->command("del1")->trigger();
        QVERIFY(!form->editor().editing());
        form->close();
        const QVariant mobil = f.server("select Mobil from eoffice where VIN = 'TMBAAA111'");
        QCOMPARE(mobil.toDouble(), 603111222.0);
        // SQLite's typeof reports the storage class, so real shows the value was stored as a
        // floating number and not as text.
        QCOMPARE(f.server("select typeof(Mobil) from eoffice where VIN = 'TMBAAA111'").toString(), QStringLiteral("real"));
    }

    // The e-mail and web labels open one URL through the shell, with the hand cursor.
    void addressLabels()
    {
        Folder f;
        Harness h(f.dir());
        QVERIFY(h.seek(QStringLiteral("TMBAAA111")));
        OfficeForm *form = h.open();
        // false selects the labels beside Klient's fields and true those beside Zakaznik's; both
        // pairs need the hand cursor and fixed captions.
        for (bool holder : {false, true}) {
            QCOMPARE(form->mailLabel(holder)->cursor().shape(), Qt::PointingHandCursor);
            QCOMPARE(form->webLabel(holder)->cursor().shape(), Qt::PointingHandCursor);
            QCOMPARE(form->mailLabel(holder)->text(), QStringLiteral("E-mail:"));
            QCOMPARE(form->webLabel(holder)->text(), QStringLiteral("Internet:"));
        }
        // The holder's mail label opens a mailto link built from Mail. The recipient's web label
        // opens Inet_k with an http scheme added, the host in its ASCII-compatible form, and the
        // path's space and accented letter percent-encoded.
        QTest::mouseClick(form->mailLabel(true), Qt::LeftButton);
        QTest::mouseClick(form->webLabel(false), Qt::LeftButton);
        QCOMPARE(h.shell.opened, (QStringList{QStringLiteral("mailto:servis@jih.cz"),
                                              QStringLiteral("http://www.xn--mal-noa.cz/o%20n%C3%A1s")}));
        // started stays empty: the address is opened through the shell's open path, and no process
        // is started.
        QVERIFY(h.shell.started.isEmpty());
        // Nothing to open: nothing happens.
        QTest::mouseClick(form->mailLabel(false), Qt::LeftButton);
        // The record has no Mail_k, so the count stays at two and no message is shown.
        QCOMPARE(h.shell.opened.size(), 2);
        QVERIFY(h.messages.shown.isEmpty());
        form->hide();
    }

    // The drop-downs follow the recipients and holders at every show; the pickers propose today.
    void dropDownsAndPickers()
    {
        Folder f;
        Harness h(f.dir());
        OfficeForm *form = h.open();
        auto *klient = static_cast<QComboBox *>(form->control(office::Klient));
        // The two entries come from the prij rows the Folder inserted.
        QCOMPARE(klient->count(), 2);
        form->hide();
        ClientDataset &prij = h.session->ds(Session::Prij);
        // The recipient is added only through the session's Prij dataset while the form is hidden,
        // and the next open has to list it.
        prij.append();
        prij.setText(office::Klient, QStringLiteral("Ámos Nový"));
        prij.post();
        form = h.open();
        // The same combo object is reused across opens, so the old pointer sees the refilled list.
        QVERIFY(klient->findText(QStringLiteral("Ámos Nový")) >= 0);
        QCOMPARE(static_cast<QComboBox *>(form->control(office::Zakaznik))->count(), 2);
        QCOMPARE(focusedField(form), QStringLiteral("Datum"));

        QDate proposed;
        QString askedFor;
        // pickDate is replaced with a stub that records the field and the proposed date and
        // returns a fixed date, so no dialog appears.
        form->pickDate = [&](const QString &field, const QDate &p) {
            askedFor = field;
            proposed = p;
            return std::optional<QDate>(QDate(2026, 12, 24));
        };
        // Alarm2 holds no date and Datum is cleared, so both pickers propose the harness clock's
        // today.
        type(form, "Datum", QString());
        form->openPicker(QStringLiteral("Alarm2"));
        QCOMPARE(proposed, h.clock.today());
        QCOMPARE(askedFor, QStringLiteral("Alarm2"));
        // The picked date goes both into the field, shown as day.month.year, and into the dataset.
        QCOMPARE(shownText(form, "Alarm2"), QStringLiteral("24.12.2026"));
        QCOMPARE(h.records().asDateTime(office::Alarm2).date(), QDate(2026, 12, 24));
        form->openPicker(QStringLiteral("Datum"));
        QCOMPARE(proposed, h.clock.today());
        for (const char *alarm : {"Alarm", "Alarm2", "Alarm3"})
            QCOMPARE(form->control(QLatin1String(alarm))->findChild<QLineEdit *>()->toolTip(),
                     QStringLiteral("Vyberte datum aktivace alarmu"));
        h.messages.answers = {Answer::No};
        form->close();
        QVERIFY(!form->isVisible());
    }

    // The "P." buttons follow their fields and add a new name to their list.
    void addButtons()
    {
        Folder f;
        Harness h(f.dir());
        OfficeForm *form = h.open(true);
        // The add button for Klient stays disabled while the field is empty and turns enabled once
        // text is typed.
        QVERIFY(!form->addButton(false)->isEnabled());
        type(form, "Klient", QStringLiteral("Nový Příjemce"));
        QVERIFY(form->addButton(false)->isEnabled());
        QCOMPARE(form->addButton(false)->toolTip(), QStringLiteral("Přidá Vámi nově zapsaného příjemce do databáze příjemců"));
        form->addButton(false)->click();
        QCOMPARE(h.messages.texts().last(), QStringLiteral("Příjemce: \"Nový Příjemce\" byl zařazen do databáze."));
        QCOMPARE(f.server("select count(*) from prij where Klient = 'Nový Příjemce'").toInt(), 1);
        // This text differs from the stored holder in both case and length, yet it is still
        // reported as already contained, quoted as typed.
        type(form, "Zakaznik", QStringLiteral("bednář"));
        form->addButton(true)->click();
        QCOMPARE(h.messages.texts().last(), QStringLiteral("Držitel: \"bednář\" je již obsažen v databázi."));
        h.messages.answers = {Answer::No};
        form->close();
    }

    // Every "Hledání" opens a new dialog; its first press searches from the first
    // record, later presses after the current one.
    void searchDialog()
    {
        Folder f;
        Harness h(f.dir());
        // The cursor is moved to the last record first, so recNo 0 right after opening shows that
        // the search puts the cursor back on the first record.
        h.menu("nakon")->trigger();
        h.menu("Hledat2")->trigger();
        auto *dialog = qobject_cast<SearchDialog *>(h.page()->searchDialog());
        QVERIFY(dialog);
        QCOMPARE(dialog->objectName(), QStringLiteral("TFormhledejZ"));
        QCOMPARE(h.records().recNo(), 0);
        dialog->field()->setText(QStringLiteral("autoservis"));
        // The search text differs in case from the holder. The first press lands on the first
        // matching record and the second on the third record. A third press finds no more, reports
        // kNotFound and leaves the cursor where it was.
        dialog->button()->click();
        QCOMPARE(h.records().text(office::VIN), QStringLiteral("TMBAAA111"));
        dialog->button()->click();
        QCOMPARE(h.records().text(office::VIN), QStringLiteral("WVWXABCY3"));
        dialog->button()->click();
        QCOMPARE(h.messages.texts(), QStringList{texts::kNotFound});
        QCOMPARE(h.records().text(office::VIN), QStringLiteral("WVWXABCY3"));
        // A second trigger creates a new dialog object, whose first press again starts from the
        // top.
        h.menu("Hledat2")->trigger();
        auto *second = qobject_cast<SearchDialog *>(h.page()->searchDialog());
        QVERIFY(second && second != dialog);
        second->field()->setText(QStringLiteral("autoservis"));
        second->button()->click();
        QCOMPARE(h.records().text(office::VIN), QStringLiteral("TMBAAA111"));
        second->close();
    }

    // "Aktuální ..." prints the current vehicle, "Všechny" every record; afterwards the whole list.
    void reports()
    {
        Folder f;
        Harness h(f.dir());
        QComboBox *holders = h.page()->holderList();
        // The holder filter is set before printing so the test can see it undone afterwards.
        holders->setCurrentIndex(holders->findText(QStringLiteral("Autoservis Jih")));
        emit holders->activated(holders->currentIndex());
        QVERIFY(h.seek(QStringLiteral("TMBAAA111")));
        h.w<QToolButton>("RzGroup3Items0")->click();
        QCOMPARE(h.preview.shown.size(), 1);
        // The recorded pages are joined into one text for the checks. The other vehicle's VIN must
        // be absent from the single-vehicle protocol.
        const QString sheet = h.preview.shown[0].pages.join(QLatin1Char('\n'));
        QVERIFY(sheet.contains(QStringLiteral("Předávací protokol vozidla")));
        QVERIFY(sheet.contains(QStringLiteral("TMBAAA111")));
        QVERIFY(sheet.contains(QStringLiteral("420777123456")));
        QVERIFY(sheet.contains(QStringLiteral("Octavia")));
        QVERIFY(!sheet.contains(QStringLiteral("WVWXABCY3")));
        QVERIFY(!h.records().filtered());
        QCOMPARE(holders->currentText(), QStringLiteral("Zobrazit všechny držitele"));
        // After the report the filter is cleared and the cursor is back on the first record.
        QCOMPARE(h.records().recNo(), 0);

        h.w<QToolButton>("RzGroup3Items1")->click();
        QCOMPARE(h.preview.shown.size(), 2);
        const QString list = h.preview.shown[1].pages.join(QLatin1Char('\n'));
        QVERIFY(list.contains(QStringLiteral("Seznam předaných vozidel")));
        for (const char *vin : {"TMBAAA111", "TMBABC222", "WVWXABCY3"})
            QVERIFY2(list.contains(QLatin1String(vin)), vin);
        // The absence of the protocol title tells the list report apart from the single-vehicle
        // one.
        QVERIFY(!list.contains(QStringLiteral("Předávací protokol")));
        QVERIFY(h.messages.shown.isEmpty());
    }

    // "Export do excelu": the listed records, in their order, with the list's fields under the
    // record form's labels, the recipient's and the holder's apart; numbers stay numbers, flags read Ano / Ne.
    void exportReadBack()
    {
        Folder f;
        Harness h(f.dir());
        QComboBox *holders = h.page()->holderList();
        holders->setCurrentIndex(holders->findText(QStringLiteral("Autoservis Jih")));
        emit holders->activated(holders->currentIndex());
        auto *item = h.w<QToolButton>("RzGroup3Items3");
        QCOMPARE(item->text(), QStringLiteral("Export do excelu"));
        QCOMPARE(item->toolTip(), QStringLiteral("Exportuje sestavu do excelu"));
        item->click();
        // The export writes a workbook and hands it to the shell to open. That path is the only
        // opened entry; it is read back and then deleted.
        QVERIFY(h.messages.shown.isEmpty());
        QCOMPARE(h.shell.opened.size(), 1);
        const QString file = h.shell.opened.first();
        const QJsonObject sheet = readSheet(file);
        QFile::remove(file);
        QCOMPARE(sheet[QStringLiteral("title")].toString(), QStringLiteral("D-Idezez"));
        const QJsonArray rows = sheet[QStringLiteral("rows")].toArray();
        QCOMPARE(rows.size(), 3);   // the titles and the two records the holder list lets through
        QStringList titles;
        for (const QJsonValue &c : rows[0].toArray())
            titles << c.toObject()[QStringLiteral("v")].toString();
        const QStringList expected{
            "Datum prodeje", "Příjemce", "IČ příjemce", "DIČ příjemce", "Ulice příjemce", "Město příjemce",
            "PSČ příjemce", "Telefon příjemce", "Mobil příjemce", "Fax příjemce", "E-mail příjemce",
            "Internet příjemce", "Držitel", "IČ držitele", "DIČ držitele", "Ulice držitele", "Město držitele",
            "PSČ držitele", "Telefon držitele", "Mobil držitele", "Fax držitele", "E-mail držitele",
            "Internet držitele", "Č. pojištění", "Leasing", "Hotově", "Model", "Označení", "Barva", "VIN", "Číslo TP"};
        QCOMPARE(titles, expected);
        // Finds a column by its title in the header row, so the checks do not depend on column
        // positions.
        auto cell = [&](int row, const char *title) {
            return rows[row].toArray()[titles.indexOf(QString::fromUtf8(title))].toObject();
        };
        QCOMPARE(cell(1, "VIN")[QStringLiteral("v")].toString(), QStringLiteral("TMBAAA111"));
        QCOMPARE(cell(2, "VIN")[QStringLiteral("v")].toString(), QStringLiteral("WVWXABCY3"));
        const QJsonObject phone = cell(1, "Telefon držitele");
        // The reader reports each cell's type in t, its value in v and its number format in fmt.
        // The phone is a number cell with format 0, a whole-number format.
        QCOMPARE(phone[QStringLiteral("t")].toString(), QStringLiteral("n"));
        QCOMPARE(phone[QStringLiteral("v")].toDouble(), 420777123456.0);
        QCOMPARE(phone[QStringLiteral("fmt")].toString(), QStringLiteral("0"));
        // The first record has no Tel_k, so its cell holds no value.
        QVERIFY(cell(1, "Telefon příjemce")[QStringLiteral("v")].isNull());
        QCOMPARE(cell(1, "Internet příjemce")[QStringLiteral("v")].toString(), QStringLiteral("www.malý.cz/o nás"));
        // The sale date comes back as an ISO date and time at midnight.
        QCOMPARE(cell(1, "Datum prodeje")[QStringLiteral("v")].toString(), QStringLiteral("2026-03-02T00:00:00"));
        // Flags are written as the words Ano and Ne rather than as booleans.
        QCOMPARE(cell(1, "Leasing")[QStringLiteral("v")].toString(), QStringLiteral("Ano"));
        QCOMPARE(cell(1, "Hotově")[QStringLiteral("v")].toString(), QStringLiteral("Ne"));
        QCOMPARE(cell(2, "Hotově")[QStringLiteral("v")].toString(), QStringLiteral("Ano"));
    }
};

// QTEST_MAIN supplies main, which runs the private slots in declaration order, calling cleanup
// after each one.
QTEST_MAIN(TestOfficePage)
#include "tst_officepage.moc"
