// The spreadsheet export: the side-bar items of the real window with the
// scripted shell, and the writer on its own. Every workbook is read back with
// openpyxl (readxlsx.py), as a spreadsheet program would read it. Files that
// cannot be written whole: the workbook, the PDF and the saved report alike.

#include "app/password.h"
#include "app/programfiles.h"
#include "data/values.h"
#include "deals/columnsets.h"
#include "gui/deallistpage.h"
#include "gui/mainwindow.h"
#include "platform/scripted.h"
#include "reports/dealexport.h"
#include "reports/prepared.h"
#include "reports/replacingfile.h"
#include "reports/xlsxexport.h"
#include "appharness.h"
#include "smalldisk.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace qor;
using namespace qor::report;
using qor::test::TestDb;

namespace {

// The one password hashed for all three users in Folder; Harness::start passes it on each login.
const QString kPassword = QStringLiteral("heslo");
// The full name of the NOVAK user. Two deals have it as seller, and the salesman row of
// exportItems expects it as the sheet title.
const QString kNovak = QStringLiteral("Jan Novák");

// The deals: dates ascend with the rows, customers are unique.
struct Deal {
    // Text fields are UTF-8 literals, turned into QString with fromUtf8 in Folder. The date is ISO
    // text parsed there.
    const char *provoz, *seller, *customer, *date;
    // Written to float columns. The mix of fractions, a negative value and zeros exercises the
    // number format and the width check.
    double nakcena, prodcena, rozdil5, podporados;
};
// Four deals, two for each seller. The third customer name is the longest text in the customer
// column, so it sets that column's width in exportItems.
const Deal kDeals[] = {
    {"S", "Jan Novák", "Alfa s.r.o.", "2026-03-01", 1234567.5, 1300000, -2.5, 25000},
    {"VW", "Petr Malý", "Beta a.s.", "2026-03-05", 100000.25, 120000, 19999.75, 0},
    {"O", "Jan Novák", "Autoservis a pneuservis Cyril Dvořák a synové", "2026-04-10", 300000, 320000, 19500, 0},
    {"VWU", "Petr Malý", "Dana Veselá", "2026-05-20", 500000, 560000, 83500, 12000},
};

// The fields each column set writes, in their order.
const QStringList kForecast{"PROVOZ", "DATUM", "ODBERATEL", "LISSPOL", "MODELVOZU", "NAKCENABEZ", "BONUSY",
                            "CISFAKSKOD", "CISFAKADP", "CISLOKOMIS", "PRODEJCE", "ZPROSTREDK", "DODMONT",
                            "PRODCENACE", "ROZDIL2", "PODORA", "ROZDIL3", "LSPROV", "POJPROV", "ROZDIL4",
                            "ZPRPROV", "PRODPROV", "ROZDIL5"};
// The title row of the export must match this list exactly, in this order, through label().
const QStringList kActual{"PROVOZ", "DATUM", "ODBERATEL", "LISSPOL", "MODELVOZU", "NAKCENABEZ", "BONUSY",
                          "CISFAKSKOD", "CISFAKADP", "CISLOKOMIS", "PRODEJCE", "ZPROSTREDK", "DODMONT1",
                          "PRODCENACE", "ROZDIL2", "PODPORADOS", "LSPROVDOS", "POJPROVDOS", "ZPRPROVDOS",
                          "PRODPROVDO", "TOTAL", "ROZDIL6"};
// Compared the same way as kForecast and kActual. The last column letter of the filter range is
// derived from the size of the list.
const QStringList kStatistics{"PROVOZ", "DATUM", "ODBERATEL", "LISSPOL", "MODELVOZU", "CENACENIK", "SLEVA",
                              "NAKCENABEZ", "BONUSY", "DODMONT", "DODMONT1", "DODMONTROZ", "PRODCENACE",
                              "PODPORADOS", "LSPROVDOS", "POJPROVDOS", "ZPRPROVDOS", "PRODPROVDO", "TOTAL"};

// The catalogue's display label for a field. Every field named in the three lists must be known to
// the catalogue, because the lookup result is dereferenced.
QString label(const QString &field) { return catalogue::dealColumn(field)->labelStr(); }

// Turns a zero-based column index into spreadsheet letters (bijective base 26). Examples: 0 gives
// "A", 25 gives "Z", and 26 gives "AA". For 26, c becomes 27: 26 % 26 gives 'A', then c = 26 / 26
// = 1, which gives another 'A'.
QString columnLetter(int c)
{
    QString s;
    // Adding one first makes the digits run 1..26 instead of 0..25. Subtracting one before each
    // division and remainder keeps "Z" from carrying into a new letter.
    for (++c; c > 0; c = (c - 1) / 26)
        s.prepend(QChar('A' + (c - 1) % 26));
    return s;
}

// The workbook as openpyxl reads it; fails the test when it cannot be read.
QJsonObject readBack(const QString &file)
{
    // Runs the Python reader script on the file and waits up to 60 seconds. On timeout or a
    // nonzero exit it prints the script's stderr and returns an empty object. Later lookups on
    // that object then yield empty values, so the comparisons fail.
    QProcess p;
    p.start(QStringLiteral(QOR_PYTHON), {QStringLiteral(QOR_XLSX_READER), file});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        qWarning("%s", p.readAllStandardError().constData());
        return {};
    }
    // Only the first sheet of the "sheets" array printed on stdout is returned. A workbook with
    // more sheets would not be checked beyond the first.
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object()[QStringLiteral("sheets")].toArray()[0].toObject();
}

// Row 0 is the title row and data starts at row 1. Indexes out of range give an empty object
// rather than failing.
QJsonObject cellAt(const QJsonObject &sheet, int row, int col)
{
    return sheet[QStringLiteral("rows")].toArray()[row].toArray()[col].toObject();
}

// A throwaway SQLite database holding the users and deals, plus the configuration files the
// application reads when the harness starts on this folder.
struct Folder {
    // Created when the Folder is made; its directory is the folder handed to Harness.
    std::unique_ptr<TestDb> db = TestDb::create(Dialect::SQLite, QStringLiteral("xlsx"));
    QString dir() const { return db->dir.path(); }
    Folder()
    {
        // One hash shared by every user, so any login works with kPassword.
        const QString hash = password::hash(kPassword);
        // EKONOM is the only user with ADM set; the other two have USR set. The data rows press
        // grpAdminItems buttons for EKONOM and grpUsrItems for NOVAK.
        db->insert(QStringLiteral("pass"),
                   {{{"JMENOAPRIJ", "Eva Adminová"}, {"LOGIN", "EKONOM"}, {"PASS", hash}, {"ADM", true}, {"USR", false}},
                    {{"JMENOAPRIJ", kNovak}, {"LOGIN", "NOVAK"}, {"PASS", hash}, {"ADM", false}, {"USR", true}},
                    {{"JMENOAPRIJ", "Petr Malý"}, {"LOGIN", "MALY"}, {"PASS", hash}, {"ADM", false}, {"USR", true}}});
        QList<QVariantMap> rows;
        // DATUM is stored at midnight, so date cells read back as the day followed by "T00:00:00".
        // POZNAMKY1 is filled so the notes field exists and is visible before an export.
        for (const Deal &d : kDeals)
            rows << QVariantMap{{"PROVOZ", d.provoz},
                                {"PRODEJCE", QString::fromUtf8(d.seller)},
                                {"ODBERATEL", QString::fromUtf8(d.customer)},
                                {"DATUM", QDateTime(QDate::fromString(QLatin1String(d.date), Qt::ISODate), QTime(0, 0))},
                                {"NAKCENABEZ", d.nakcena},
                                {"PRODCENACE", d.prodcena},
                                {"ROZDIL5", d.rozdil5},
                                {"PODPORADOS", d.podporados},
                                {"POZNAMKY1", "poznámka"}};
        db->insert(QStringLiteral("qor2026"), rows);
        // The server settings file plus qor.ini, whose query selects every row of the deals table
        // just filled.
        qor::test::writeSqliteServerDat(dir());
        qor::test::writeFile(dir(), QStringLiteral("qor.ini"), QStringLiteral("[QOR]\nEditNastav_ex_Text=SELECT * from qor2026\n"));
    }
};

// The default clock matches the now of oldWorkbooksRemovedAtStart. Tests that need another day set
// h.clock.current before start.
struct Harness : qor::test::AppHarness {
    explicit Harness(const QString &dir, const QDateTime &now = QDateTime(QDate(2026, 12, 13), QTime(9, 5)))
        : AppHarness(dir, now)
    {
    }
    ClientDataset &deals() { return session->deals(); }
    // Shows the window before logging in. QVERIFY inside this helper returns from the helper only;
    // the test records the failure.
    void start(const QString &login)
    {
        window->show();
        AppHarness::login(login, kPassword);
        QVERIFY(window->loggedIn());
    }
    void press(const char *item)
    {
        // Looks the side-bar item up by object name. A missing or disabled item fails with its
        // name as the message instead of crashing on click.
        auto *b = w<QToolButton>(item);
        QVERIFY2(b, item);
        QVERIFY2(b->isEnabled(), item);
        b->click();
    }
    // The normal set holds: notes hidden, the list's own fields shown.
    bool normalSet()
    {
        return visibleFields(deals()).contains(QStringLiteral("MODELRADA"))
               && !visibleFields(deals()).contains(QStringLiteral("POZNAMKY1"));
    }
};

// Redirects the user's temporary folder for one test.
struct TempFolder {
    QTemporaryDir base;
    // Taken at construction, before the constructor body overwrites TMPDIR, so the destructor can
    // restore it.
    QByteArray old = qgetenv("TMPDIR");
    // An empty path means the private QTemporaryDir is used. Because both TMPDIR and base are set
    // at construction, the order of declaration against Folder decides which objects see the
    // redirect.
    explicit TempFolder(const QString &path = {}) { qputenv("TMPDIR", (path.isEmpty() ? base.path() : path).toLocal8Bit()); }
    ~TempFolder() { qputenv("TMPDIR", old); }
    // Lists plain and hidden files at the top and one folder level down, the latter as "sub/name".
    // Deeper levels are not listed.
    QStringList files() const
    {
        QStringList out;
        QDir d(base.path());
        for (const QFileInfo &f : d.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
            out << f.fileName();
        for (const QString &sub : d.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            for (const QString &f : QDir(d.filePath(sub)).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
                out << sub + QLatin1Char('/') + f;
        return out;
    }
};

// Limits the size of every file the process writes, as a full disk would.
struct FileSizeLimit {
    // The limits in force before, restored by the destructor so later tests write freely.
    rlimit old{};
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Without ignoring SIGXFSZ, a write past the limit would kill the test process. Ignored,
        // the write fails with an error that the writer must report.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit r = old;
        // Only the soft limit changes; the hard limit stays as it was.
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old); }
};

// Each writer of a file the user names, over output bigger than 64 KiB; a report
// stopped by the user at its fourth page when asked.
bool writeOutput(const QString &writer, const QString &file, QString *error, bool stop = false)
{
    // 20000 rows of a text and an amount column, large enough to pass the 60000-byte limit used by
    // wholeOrNothing.
    if (writer == QLatin1String("workbook")) {
        FunctionRows rows(20000, [](int r, int c) {
            return c == 0 ? QVariant(QStringLiteral("Zákazník číslo %1").arg(r)) : QVariant(r * 1000.5 + c);
        });
        return writeXlsx(file, QStringLiteral("List"), {{"A", "Odběratel", CellKind::Text}, {"B", "Cena", CellKind::Amount}},
                         rows, error);
    }
    // 120 A4-sized pages of 60 lines each. The page and line numbers go into every line, so no two
    // lines are the same.
    PreparedReport report(QStringLiteral("Zkouška"), QSizeF(595, 842), 120, [](int p) {
        PreparedPage pg;
        for (int line = 0; line < 60; ++line) {
            DrawItem text;
            text.rect = QRectF(20, 20 + line * 13, 555, 12);
            text.text = QStringLiteral("Strana %1, řádek %2: Autoservis Dvořák a synové, %3 Kč")
                            .arg(p)
                            .arg(line)
                            .arg(p * 7919 + line * 104729);
            pg.items.push_back(text);
        }
        return pg;
    });
    // Returning false stops the writer. With stop set, the callback answers true while done is 0,
    // 1 or 2 and false once done reaches 3.
    const PreparedReport::Progress progress = [stop](int done, int) { return !stop || done < 3; };
    // "PDF" writes a PDF; any other name saves the prepared report.
    return writer == QLatin1String("PDF") ? report.writePdf(file, error, progress) : report.save(file, error, progress);
}

// Includes hidden and system entries and folders, so a leftover part file, device or subfolder
// changes the listing.
QStringList filesIn(const QString &dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

// Each slot builds its own database, harness and temporary folders, so slots share nothing but the
// current directory.
class TestExport : public QObject {
    Q_OBJECT
    QString startDir;

private slots:
    // The current directory at start, restored after every test function in case the code under
    // test changes it.
    void initTestCase() { startDir = QDir::currentPath(); }
    void cleanup() { QDir::setCurrent(startDir); }

    // Each export item of both groups, through the window: the set's fields under
    // their labels, the listed deals in the list's order, numbers and dates as
    // such, the formats, the sheet named after the seller choice, the frozen and
    // filtered title row, the widths after the content; then the normal set again.
    void exportItems_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("sheet");
        // Each row pairs a login with the side-bar item it presses, the column set expected and
        // the sheet title.
        QTest::newRow("Předpoklad") << "EKONOM" << "grpAdminItems4" << kForecast << "Zobrazit všechny prodejce";
        QTest::newRow("Skutečnost") << "EKONOM" << "grpAdminItems5" << kActual << "Zobrazit všechny prodejce";
        QTest::newRow("Statistiky") << "EKONOM" << "grpAdminItems6" << kStatistics << "Zobrazit všechny prodejce";
        QTest::newRow("Export do Excelu, salesman") << "NOVAK" << "grpUsrItems1" << kForecast << kNovak;
    }
    void exportItems()
    {
        QFETCH(QString, login);
        QFETCH(QString, item);
        QFETCH(QStringList, fields);
        QFETCH(QString, sheet);
        // TempFolder comes first, so the harness and the export see the redirected TMPDIR.
        TempFolder temp;
        Folder folder;
        Harness h(folder.dir());
        h.start(login);
        // Newest first: the list's order is not the order of the table.
        h.deals().setIndexName(QStringLiteral("dat"));
        // Notes are visible before the press. normalSet below proves the export switched the
        // column set and then restored it.
        QVERIFY(visibleFields(h.deals()).contains(QStringLiteral("POZNAMKY1")));
        h.press(qPrintable(item));

        // No message at all may be shown by a successful export.
        QCOMPARE(h.messages.texts().join(QLatin1Char('|')), QString());
        // The export hands exactly one file to the shell to open, and it must sit in the
        // redirected temporary folder.
        QCOMPARE(h.shell.opened.size(), 1);
        const QString file = h.shell.opened[0];
        QVERIFY2(file.startsWith(temp.base.path() + QLatin1Char('/')), qPrintable(file));
        QVERIFY(file.endsWith(QLatin1String(".xlsx")));
        QVERIFY(QFileInfo(file).size() > 0);
        QVERIFY(h.normalSet());
        // The busy cursor was used and every push was matched by a pop.
        QCOMPARE(h.cursor.depth, 0);
        QVERIFY(h.cursor.busyCalls > 0);

        const QJsonObject ws = readBack(file);
        QCOMPARE(ws[QStringLiteral("title")].toString(), sheet);
        const QJsonArray rows = ws[QStringLiteral("rows")].toArray();
        // One row per listed record plus the title row. For NOVAK this is two deals plus one.
        QCOMPARE(rows.size(), h.deals().recordCount() + 1);
        QStringList titles;
        for (const QJsonValue &c : rows[0].toArray())
            titles << c.toObject()[QStringLiteral("v")].toString();
        QStringList expected;
        for (const QString &f : fields)
            expected << label(f);
        QCOMPARE(titles, expected);
        // With kForecast's 23 fields, the index is 22, which gives "W". For EKONOM's four deals
        // the filter is then "A1:W5".
        const QString lastCol = columnLetter(fields.size() - 1);
        QCOMPARE(ws[QStringLiteral("freeze")].toString(), QStringLiteral("A2"));
        QCOMPARE(ws[QStringLiteral("filter")].toString(), QStringLiteral("A1:%1%2").arg(lastCol).arg(rows.size()));

        // Row by row the list as it stands, field by field its values.
        for (int r = 0; r < h.deals().recordCount(); ++r) {
            for (int c = 0; c < fields.size(); ++c) {
                const QJsonObject cell = cellAt(ws, r + 1, c);
                // Data rows are compared with the dataset row by row in its current index order,
                // not in table order.
                const int f = h.deals().field(fields[c]);
                const QVariant v = h.deals().valueAt(r, f);
                const QString where = QStringLiteral("row %1 %2").arg(r + 2).arg(fields[c]);
                // Data cells are size 8, not bold and unfilled; the title row is checked
                // separately below.
                QVERIFY2(cell[QStringLiteral("size")].toDouble() == 8 && !cell[QStringLiteral("bold")].toBool(), qPrintable(where));
                QCOMPARE(cell[QStringLiteral("fill")].toString(), QString());
                switch (h.deals().fieldDef(f).type) {
                case FieldType::Float:
                    QCOMPARE(cell[QStringLiteral("fmt")].toString(), QStringLiteral("#,##0.00"));
                    // A missing float value must be an empty cell, but it still carries the amount
                    // format.
                    if (v.isValid()) {
                        QVERIFY2(cell[QStringLiteral("t")].toString() == QLatin1String("n"), qPrintable(where));
                        QCOMPARE(cell[QStringLiteral("v")].toDouble(), v.toDouble());
                    } else {
                        QVERIFY2(cell[QStringLiteral("v")].isNull(), qPrintable(where));
                    }
                    break;
                case FieldType::DateTime:
                    QCOMPARE(cell[QStringLiteral("fmt")].toString(), QStringLiteral("d.m.yyyy"));
                    QCOMPARE(cell[QStringLiteral("t")].toString(), QStringLiteral("d"));
                    // Dates are written as date cells with a midnight time part.
                    QCOMPARE(cell[QStringLiteral("v")].toString(), v.toDateTime().date().toString(Qt::ISODate) + QStringLiteral("T00:00:00"));
                    break;
                default:
                    QCOMPARE(cell[QStringLiteral("v")].toString(), v.toString());
                    break;
                }
            }
        }
        // Only the listed deals; a salesman gets his own.
        for (const Deal &d : kDeals) {
            bool found = false;
            for (const QJsonValue &row : rows)
                found = found || row.toArray()[2].toObject()[QStringLiteral("v")].toString() == QString::fromUtf8(d.customer);
            // EKONOM sees every deal; NOVAK sees only those whose seller is kNovak.
            QCOMPARE(found, login != QLatin1String("NOVAK") || QString::fromUtf8(d.seller) == kNovak);
        }
        // Titles bold 9 on yellow, every cell framed by medium green lines.
        for (int r = 0; r < rows.size(); ++r)
            for (int c = 0; c < fields.size(); ++c) {
                const QJsonObject cell = cellAt(ws, r, c);
                // Every cell, titles included, has medium borders in the one green color, checked
                // against each side's style and color the reader reports.
                for (const QJsonValue &b : cell[QStringLiteral("border")].toArray())
                    QCOMPARE(b.toString(), QStringLiteral("medium"));
                for (const QJsonValue &b : cell[QStringLiteral("borderColor")].toArray())
                    QCOMPARE(b.toString(), QStringLiteral("FF008000"));
                if (r == 0) {
                    QVERIFY(cell[QStringLiteral("bold")].toBool());
                    QCOMPARE(cell[QStringLiteral("size")].toDouble(), 9.0);
                    QCOMPARE(cell[QStringLiteral("fill")].toString(), QStringLiteral("solid"));
                    QCOMPARE(cell[QStringLiteral("fillColor")].toString(), QStringLiteral("FFFFFF00"));
                }
            }
        // Widths follow the longest text of each column, title or data.
        const QJsonObject widths = ws[QStringLiteral("widths")].toObject();
        for (int c = 0; c < fields.size(); ++c) {
            int longest = 0;
            // The displayed length is used for the width check. Numbers count as Czech text with
            // two decimals, dates as the ten characters of the pattern, and anything else as its
            // text.
            for (const QJsonValue &row : rows) {
                const QJsonObject cell = row.toArray()[c].toObject();
                const QString shown = cell[QStringLiteral("t")].toString() == QLatin1String("n")
                                          ? czechWidthText(cell[QStringLiteral("v")].toDouble())
                                          : cell[QStringLiteral("t")].toString() == QLatin1String("d")
                                              ? QStringLiteral("dd.mm.yyyy")
                                              : cell[QStringLiteral("v")].toString();
                longest = std::max<int>(longest, int(shown.size()));
            }
            const double width = widths[columnLetter(c)].toDouble();
            // The accepted range is 0.7 to 1.1 times the longest text plus 4. For a longest text
            // of 10, widths from 7 to 15 pass.
            QVERIFY2(width >= longest * 0.7 && width <= longest * 1.1 + 4,
                     qPrintable(QStringLiteral("%1: width %2 for %3 characters").arg(fields[c]).arg(width).arg(longest)));
        }
    }

    // The sheet's name from the seller choice, made acceptable to the format.
    void sheetNames_data()
    {
        // Rows cover the forbidden characters, the 31-character limit and apostrophes at either
        // end. An empty result falls back to List1.
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "Jan Novák" << "Jan Novák";
        QTest::newRow("forbidden characters") << "a[b]c:d*e?f/g\\h" << "a_b_c_d_e_f_g_h";
        // The wanted text has 32 characters and is cut to 31.
        QTest::newRow("31 characters stay") << "Zobrazit všechny prodejce 123456" << "Zobrazit všechny prodejce 12345";
        QTest::newRow("long") << "Ing. Bohumil Novotný-Procházka, obchodní ředitel" << "Ing. Bohumil Novotný-Procházka,";
        QTest::newRow("apostrophes at the ends") << "'Novák'" << "Novák";
        // The cut to 31 leaves an apostrophe at the end, which is then dropped, giving 30 digits.
        QTest::newRow("apostrophe after the cut")
            << QStringLiteral("123456789012345678901234567890'x") << QStringLiteral("123456789012345678901234567890");
        QTest::newRow("empty") << "" << "List1";
        QTest::newRow("only apostrophes") << "''" << "List1";
        // The car symbol takes two UTF-16 units. The cut keeps it whole, so 31 characters remain
        // in 32 units.
        QTest::newRow("pair not cut") << QStringLiteral("123456789012345678901234567890\U0001F697x")
                                      << QStringLiteral("123456789012345678901234567890\U0001F697");
    }
    void sheetNames()
    {
        QFETCH(QString, wanted);
        QFETCH(QString, name);
        // The name is checked both from sheetName directly and as the reader sees it in a written
        // one-cell workbook.
        QCOMPARE(sheetName(wanted), name);
        // The workbook carries it and a spreadsheet program opens it.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("list.xlsx"));
        FunctionRows rows(1, [](int, int) { return QVariant(QStringLiteral("x")); });
        QString error;
        QVERIFY2(writeXlsx(file, wanted, {{"A", "A", CellKind::Text}}, rows, &error), qPrintable(error));
        QCOMPARE(readBack(file)[QStringLiteral("title")].toString(), name);
    }

    // Values of a row source other than a dataset: each kind of value, a text too
    // long for a cell, a date before the sheet's first day.
    void functionRows()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("hodnoty.xlsx"));
        // 40000 characters of U+017E, longer than a cell accepts.
        const QString longText = QString(40000, QChar(0x17E));   // "ž", two bytes each
        const QList<QVariant> values{QDate(2026, 2, 28), QDateTime(QDate(2026, 3, 1), QTime(12, 0)), 1234567.891,
                                     42, true, QString(), QVariant(), longText, QDate(1899, 12, 30),
                                     std::numeric_limits<double>::quiet_NaN()};
        std::vector<XlsxColumn> columns;
        // Columns 0 and 1 are dates and column 3 an integer. All others start as text, and then 2
        // and 9 become amounts.
        for (int k = 0; k < values.size(); ++k)
            columns.push_back({QStringLiteral("F%1").arg(k), QStringLiteral("Sloupec %1").arg(k),
                               k < 2 ? CellKind::Date : k == 3 ? CellKind::Integer : CellKind::Text});
        columns[2].kind = columns[9].kind = CellKind::Amount;
        // One data row; each column returns its own entry of values.
        FunctionRows rows(1, [&](int, int c) { return values[c]; });
        QString error;
        QVERIFY2(writeXlsx(file, QStringLiteral("Hodnoty"), columns, rows, &error), qPrintable(error));
        const QJsonObject ws = readBack(file);
        auto v = [&](int c) -> QJsonValue { return cellAt(ws, 1, c)[QStringLiteral("v")]; };
        QCOMPARE(v(0).toString(), QStringLiteral("2026-02-28T00:00:00"));
        QCOMPARE(v(1).toString(), QStringLiteral("2026-03-01T12:00:00"));
        QCOMPARE(v(2).toDouble(), 1234567.891);
        // Integer columns use the "0" format rather than the amount format.
        QCOMPARE(cellAt(ws, 1, 3)[QStringLiteral("fmt")].toString(), QStringLiteral("0"));
        QCOMPARE(v(3).toDouble(), 42.0);
        // A boolean in a text column reads back as the text "Ano".
        QCOMPARE(v(4).toString(), QStringLiteral("Ano"));
        // An empty string, an invalid variant and a NaN amount all become empty cells.
        QVERIFY(v(5).isNull());
        QVERIFY(v(6).isNull());
        // The long text is cut to 32767 / 2 = 16383 characters by integer division.
        QCOMPARE(v(7).toString(), longText.left(32767 / 2));
        // The earliest date, given to a text column, is written as d.m.yyyy text rather than as a
        // date cell.
        QCOMPARE(v(8).toString(), QStringLiteral("30.12.1899"));
        QVERIFY(v(9).isNull());
        // Empty cells keep their frame.
        QCOMPARE(cellAt(ws, 1, 6)[QStringLiteral("border")].toArray()[0].toString(), QStringLiteral("medium"));
    }

    // A workbook that cannot be written whole is not left behind, and a file it
    // was to replace stays as it was.
    void writeFailures_data()
    {
        // limit 0 means no file size limit. A negative limit means that many bytes below the
        // measured size of the sheet.
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QString>("message");
        // One row past kMaxXlsxRows is refused with the largest allowed count in the message.
        QTest::newRow("too many rows") << kMaxXlsxRows + 1 << qint64(0) << "nejvýše 1 048 575 záznamů";
        // The workbook itself outgrows the disk.
        QTest::newRow("disk full, workbook") << 20000 << qint64(150000) << "není dost místa";
        // The writer's own row file does.
        QTest::newRow("disk full, row file") << 20000 << qint64(400000) << "není dost místa";
        // The sheet made from the row file does, by a few bytes: the writer says nothing.
        QTest::newRow("disk full, sheet") << 20000 << qint64(-10) << "není dost místa";
    }
    void writeFailures()
    {
        QFETCH(int, rowCount);
        QFETCH(qint64, limit);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sestava.xlsx"));
        // An earlier file at the target, which every case must leave unchanged.
        qor::test::writeFile(dir.path(), QStringLiteral("sestava.xlsx"), QStringLiteral("dřívější"));
        FunctionRows rows(rowCount, [](int r, int c) {
            return c == 0 ? QVariant(QStringLiteral("Zákazník číslo %1").arg(r)) : QVariant(r * 1000.5 + c);
        });
        const std::vector<XlsxColumn> columns{{"A", "Odběratel", CellKind::Text}, {"B", "Cena", CellKind::Amount},
                                              {"C", "Sleva", CellKind::Amount}};
        QString error;
        if (limit < 0) {
            // Below the size of the whole sheet, as the workbook holds it.
            QVERIFY2(writeXlsx(file, QStringLiteral("List"), columns, rows, &error), qPrintable(error));
            QProcess unzip;
            unzip.start(QStringLiteral(QOR_PYTHON),
                        {QStringLiteral("-c"),
                         QStringLiteral("import sys, zipfile; print(zipfile.ZipFile(sys.argv[1]).getinfo('xl/worksheets/sheet1.xml').file_size)"),
                         file});
            QVERIFY(unzip.waitForFinished());
            // For example, if the sheet holds 300000 bytes, the limit becomes 299990.
            limit += unzip.readAllStandardOutput().trimmed().toLongLong();
            QVERIFY(limit > 0);
            // The measuring write replaced the earlier file, so its old content is restored before
            // the real attempt.
            qor::test::writeFile(dir.path(), QStringLiteral("sestava.xlsx"), QStringLiteral("dřívější"));
        }
        bool written;
        {
            // The limit holds only for this block. The check below and the retry run without it.
            std::unique_ptr<FileSizeLimit> full(limit ? new FileSizeLimit(rlim_t(limit)) : nullptr);
            written = writeXlsx(file, QStringLiteral("List"), columns, rows, &error);
        }
        QVERIFY(!written);
        QVERIFY2(error.contains(message), qPrintable(error));
        // Neither a partial workbook nor a part file may remain beside the target.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("sestava.xlsx")});
        QCOMPARE(qor::test::readFile(dir.path(), QStringLiteral("sestava.xlsx")), QStringLiteral("dřívější"));
        // The same rows fit without the limit.
        if (limit) {
            // The retry replaces the earlier file and again leaves only the target in the folder.
            QVERIFY2(writeXlsx(file, QStringLiteral("List"), columns, rows, &error), qPrintable(error));
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("sestava.xlsx")});
        }
    }

    // Every file the user names is whole or not written: a target that is no file
    // is refused, a disk that fills up leaves the earlier file as it was, and
    // nothing is left beside it.
    void wholeOrNothing_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        // Each of the three writers meets all four targets, and only the PDF and the saved report
        // can be stopped, giving 14 rows.
        for (const char *writer : {"PDF", "workbook", "saved report"}) {
            QTest::addRow("%s, full disk", writer) << writer << "full disk" << "není dost místa";
            QTest::addRow("%s, file size limit", writer) << writer << "file size limit" << "není dost místa";
            QTest::addRow("%s, device", writer) << writer << "device" << "není to soubor, ale složka nebo zařízení";
            QTest::addRow("%s, folder", writer) << writer << "folder" << "není to soubor, ale složka nebo zařízení";
        }
        for (const char *writer : {"PDF", "saved report"})
            QTest::addRow("%s, stopped by the user", writer) << writer << "stopped" << "Uložení sestavy bylo přerušeno.";
    }
    void wholeOrNothing()
    {
        QFETCH(QString, writer);
        QFETCH(QString, target);
        QFETCH(QString, message);
        qor::test::SmallDisk disk;
        QTemporaryDir plain;
        // Only the full-disk rows need the small mounted disk; the others skip nothing here.
        if (target == QLatin1String("full disk") && !disk.mounted())
            QSKIP("no right to mount a small disk");
        const QString dir = target == QLatin1String("full disk") ? disk.path() : plain.path();
        const QString file = QDir(dir).filePath(QStringLiteral("sestava"));
        if (target == QLatin1String("device")) {
            // A device node named like the target; the check at the end proves it is still a
            // character device.
            if (!qor::test::makeFullDevice(file))
                QSKIP("no right to make a device node");
        } else if (target == QLatin1String("folder")) {
            // A folder at the target with a file inside, which must survive the failed write.
            QVERIFY(QDir().mkpath(QDir(file).filePath(QStringLiteral("uvnitř"))));
        } else {
            qor::test::writeFile(dir, QStringLiteral("sestava"), QStringLiteral("dřívější"));
        }
        // Taken after the target is prepared; the folder must list exactly this afterwards.
        const QStringList before = filesIn(dir);
        QString error;
        bool written;
        {
            // 60000 bytes is below every writer's output, so the write fails partway.
            std::unique_ptr<FileSizeLimit> full(target == QLatin1String("file size limit") ? new FileSizeLimit(60000)
                                                                                           : nullptr);
            written = writeOutput(writer, file, &error, target == QLatin1String("stopped"));
        }
        QVERIFY(!written);
        QVERIFY2(error.contains(message), qPrintable(error));
        // Every message except the stop message names the target with native separators.
        if (target != QLatin1String("stopped"))
            QVERIFY2(error.contains(QDir::toNativeSeparators(file)), qPrintable(error));
        QCOMPARE(filesIn(dir), before);
        if (target == QLatin1String("device"))
            QVERIFY(qor::test::isCharDevice(file));
        else if (target == QLatin1String("folder"))
            QCOMPARE(filesIn(file), QStringList{QStringLiteral("uvnitř")});
        else
            QCOMPARE(qor::test::readFile(dir, QStringLiteral("sestava")), QStringLiteral("dřívější"));
    }

    // The part beside the target, with and without a name of its own: put in the
    // target's place whole, or gone with the earlier file untouched.
    void partFiles_data()
    {
        QTest::addColumn<int>("naming");
        QTest::addColumn<QString>("end");
        // Each way of naming the part meets three endings: committed, given up without commit, and
        // a failed write.
        for (const auto &[naming, name] : {std::pair{ReplacingFile::Naming::Unnamed, "unnamed"},
                                           std::pair{ReplacingFile::Naming::Named, "named"}}) {
            QTest::addRow("%s, committed", name) << int(naming) << "commit";
            QTest::addRow("%s, given up", name) << int(naming) << "give up";
            QTest::addRow("%s, a write failed", name) << int(naming) << "write fails";
        }
    }
    void partFiles()
    {
        QFETCH(int, naming);
        QFETCH(QString, end);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sestava.pdf"));
        qor::test::writeFile(dir.path(), QStringLiteral("sestava.pdf"), QStringLiteral("dřívější"));
        {
            // The part is destroyed at the end of this block, which must remove it unless it was
            // committed.
            ReplacingFile part(file, ReplacingFile::Naming(naming));
            QVERIFY(part.open());
            const QByteArray text(100000, 'x');
            if (end == QLatin1String("write fails")) {
                // The 100000-byte write meets a 50000-byte limit, so it cannot complete and the
                // commit below must report false.
                FileSizeLimit full(50000);
                part.device().write(text);
            } else {
                QCOMPARE(part.device().write(text), qint64(text.size()));
            }
            // Only the named part shows beside the target while it is written.
            QCOMPARE(filesIn(dir.path()).size(), naming == int(ReplacingFile::Naming::Named) ? 2 : 1);
            if (end != QLatin1String("give up"))
                QCOMPARE(part.commit(), end == QLatin1String("commit"));
        }
        QCOMPARE(filesIn(dir.path()), QStringList{QStringLiteral("sestava.pdf")});
        if (end == QLatin1String("commit"))
            QCOMPARE(QFileInfo(file).size(), qint64(100000));
        else
            QCOMPARE(qor::test::readFile(dir.path(), QStringLiteral("sestava.pdf")), QStringLiteral("dřívější"));
    }

    // A named part whose writer was killed is removed by the next write into the
    // folder; one that a running writer holds stays.
    void staleParts()
    {
        QTemporaryDir dir;
        // Three leftovers: a part of no running writer, a part locked below, and a name without
        // the part marker.
        const QString stale = dir.filePath(QStringLiteral(".sestava.pdf.qorpart-Ab12Cd"));
        const QString held = dir.filePath(QStringLiteral(".seznam.xlsx.qorpart-Ef34Gh"));
        const QString foreign = dir.filePath(QStringLiteral(".sestava.pdf.Ab12Cd"));
        for (const QString &f : {stale, held, foreign})
            qor::test::writeFile(dir.path(), QFileInfo(f).fileName(), QStringLiteral("část"));
        // The exclusive flock on held plays a running writer. The lock lasts until close, which
        // comes after the write below.
        const int writer = ::open(QFile::encodeName(held).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(writer >= 0 && ::flock(writer, LOCK_EX) == 0);
        QString error;
        // Writing any PDF in the folder triggers the clean-up of unheld parts; only stale must go.
        QVERIFY2(writeOutput(QStringLiteral("PDF"), dir.filePath(QStringLiteral("jiná.pdf")), &error), qPrintable(error));
        ::close(writer);
        QCOMPARE(filesIn(dir.path()), (QStringList{QFileInfo(foreign).fileName(), QFileInfo(held).fileName(),
                                                   QStringLiteral("jiná.pdf")}));
    }

    // The command when the workbook cannot be made: the message, nothing opened or
    // left behind, the normal set and the cursor back.
    void commandFailures_data()
    {
        QTest::addColumn<bool>("folderIsFile");
        QTest::addColumn<QString>("message");
        // A file blocks the temporary folder's path. The other row lets the folder exist but
        // limits file size.
        QTest::newRow("temporary folder not usable") << true << "dočasné složce";
        QTest::newRow("disk full") << false << "není dost místa";
    }
    void commandFailures()
    {
        QFETCH(bool, folderIsFile);
        QFETCH(QString, message);
        Folder folder;
        TempFolder temp;
        Harness h(folder.dir());
        h.start(QStringLiteral("EKONOM"));
        const QString blocker = temp.base.filePath(QStringLiteral("soubor"));
        qor::test::writeFile(temp.base.path(), QStringLiteral("soubor"), QStringLiteral("x"));
        {
            std::unique_ptr<FileSizeLimit> full(folderIsFile ? nullptr : new FileSizeLimit(2000));
            // The export is built directly from the window's session, filter state, messages,
            // shell and cursor, then run for the column set Vyp_f_pr.
            DealExport e(*h.session, h.window->dealListPage()->dealFilter().state, h.messages, h.shell, &h.cursor);
            if (folderIsFile)
                e.tempFolder = blocker + QStringLiteral("/Qor");
            e.run(ColumnSet::Vyp_f_pr, h.clock, h.files);
        }
        // Exactly one error message, and no file is handed to the shell.
        QCOMPARE(h.messages.shown.size(), 1);
        QVERIFY2(h.messages.shown[0].text.contains(message), qPrintable(h.messages.shown[0].text));
        QCOMPARE(h.messages.shown[0].kind, MsgKind::Error);
        QVERIFY(h.shell.opened.isEmpty());
        // Only the blocking file remains; no workbook or part is left in the temporary folder.
        QCOMPARE(temp.files(), QStringList{QStringLiteral("soubor")});
        QVERIFY(h.normalSet());
        QCOMPARE(h.cursor.depth, 0);
    }

    // A desktop with no program for the workbook: it is kept and the user told where.
    void noSpreadsheetProgram()
    {
        TempFolder temp;
        Folder folder;
        Harness h(folder.dir());
        h.start(QStringLiteral("EKONOM"));
        // The shell reports that no program could open the file.
        h.shell.result = false;
        h.press("grpAdminItems4");
        QCOMPARE(h.shell.opened.size(), 1);
        // The workbook is kept, and the one message shown names its path in native separators.
        QVERIFY(QFileInfo::exists(h.shell.opened[0]));
        QCOMPARE(h.messages.shown.size(), 1);
        QVERIFY(h.messages.shown[0].text.contains(QDir::toNativeSeparators(h.shell.opened[0])));
        QVERIFY(h.normalSet());
    }

    // Each workbook is named for its report and the day, the next of the same day
    // numbered; no name of chance is left in the temporary folder.
    void workbooksNamedForReportAndDay()
    {
        TempFolder temp;
        Folder folder;
        Harness h(folder.dir());
        // Set before the presses, so every name carries this day rather than the harness default.
        h.clock.current = QDateTime(QDate(2026, 12, 15), QTime(10, 30));
        h.start(QStringLiteral("EKONOM"));
        // Three presses of the same item give the plain name, then "(2)" and "(3)". Other reports
        // on the same day start with their own plain name.
        for (const char *item : {"grpAdminItems4", "grpAdminItems4", "grpAdminItems5", "grpAdminItems6", "grpAdminItems4"})
            h.press(item);
        QStringList names;
        for (const QString &f : h.shell.opened)
            names << QFileInfo(f).fileName();
        QCOMPARE(names, (QStringList{"Předpoklad 15.12.2026.xlsx", "Předpoklad 15.12.2026 (2).xlsx",
                                     "Skutečnost 15.12.2026.xlsx", "Statistiky 15.12.2026.xlsx",
                                     "Předpoklad 15.12.2026 (3).xlsx"}));
        for (const QString &f : h.shell.opened)
            QVERIFY2(!readBack(f).isEmpty(), qPrintable(f));
        // The program's temporary folder must hold exactly the five opened workbooks, with no part
        // or other file left.
        QStringList left = QDir(programTempFolder()).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        names.sort();
        QCOMPARE(left, names);
        QCOMPARE(h.messages.texts(), QStringList());
    }

    // At the start the workbooks of the exports older than a week go; anything
    // else in the temporary folder stays, however old and however alike.
    void oldWorkbooksRemovedAtStart()
    {
        TempFolder temp;
        Folder folder;
        const QDateTime now(QDate(2026, 12, 13), QTime(9, 5));
        const QDir dir(programTempFolder());
        QVERIFY(dir.mkpath(QStringLiteral(".")));
        struct Entry {
            const char *name;
            int daysOld;
            bool removed;
        };
        // Eight days old goes and six days stays. The dated and suffixed forms are removed only
        // for certain prefixes, so a longer or extra prefix, a five-character suffix or another
        // ending stays.
        const Entry entries[] = {
            {"Předpoklad 1.12.2026.xlsx", 8, true},
            {"Skutečnost 1.12.2026 (2).xlsx", 8, true},
            {"Statistiky 1.12.2026.xlsx", 30, true},
            {"Export 5.12.2026.xlsx", 8, true},
            {"D-Idezez 5.12.2026.xlsx", 8, true},
            {"Predpoklad-CQIeaS.xlsx", 8, true},   // as earlier versions named them
            {"D-Idezez-x1Y2z3.xlsx", 9, true},
            {"Předpoklad 7.12.2026.xlsx", 6, false},
            {"Předpoklad.xlsx", 30, false},
            {"Předpoklad 1.12.2026.xlsx.bak", 30, false},
            {"Moje Předpoklad 1.12.2026.xlsx", 30, false},
            {"Predpoklad-CQIea.xlsx", 30, false},
            {"Rozpočet 1.12.2026.xlsx", 30, false},
        };
        for (const Entry &e : entries) {
            QFile f(dir.filePath(QString::fromUtf8(e.name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The age is set through the modification time, counted back from now.
            QVERIFY(f.setFileTime(now.addDays(-e.daysOld), QFileDevice::FileModificationTime));
        }
        // A folder named like a workbook is none.
        QVERIFY(dir.mkdir(QStringLiteral("Export 1.1.2026.xlsx")));
        // Building the harness with now runs the start-up clean-up; no login is needed.
        Harness h(folder.dir(), now);
        QStringList kept;
        for (const Entry &e : entries)
            if (!e.removed)
                kept << QString::fromUtf8(e.name);
        kept << QStringLiteral("Export 1.1.2026.xlsx");
        kept.sort();
        QStringList left = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        left.sort();
        QCOMPARE(left, kept);
    }

    // No program opens the workbook: the user may save it where he chooses, as a
    // whole copy, and is asked again when it cannot be written there.
    void savedElsewhereWhenNothingOpensIt_data()
    {
        // Each question answers yes or no; every yes opens a save dialog that takes the next
        // target.
        QTest::addColumn<QList<int>>("answers");     // to the questions, in turn
        QTest::addColumn<QStringList>("targets");    // chosen in the dialogs, in turn ("" cancels)
        QTest::addColumn<bool>("diskFull");          // while the copy is written
        QTest::addColumn<int>("savedAs");            // the target that holds the workbook, or -1
        const int yes = int(Answer::Yes), no = int(Answer::No);
        QTest::newRow("declined") << QList<int>{no} << QStringList{} << false << -1;
        QTest::newRow("dialog cancelled") << QList<int>{yes} << QStringList{""} << false << -1;
        QTest::newRow("saved") << QList<int>{yes} << QStringList{"vybrany.xlsx"} << false << 0;
        QTest::newRow("replaces an earlier file") << QList<int>{yes} << QStringList{"drivejsi.xlsx"} << false << 0;
        QTest::newRow("no such folder, then saved") << QList<int>{yes, yes} << QStringList{"chybi/sesit.xlsx", "vybrany.xlsx"}
                                                    << false << 1;
        // An absolute target is passed unchanged; the device must be refused and stay a device.
        QTest::newRow("a device refused") << QList<int>{yes, no} << QStringList{"/dev/full"} << false << -1;
        QTest::newRow("disk full, earlier file kept") << QList<int>{yes, no} << QStringList{"drivejsi.xlsx"} << true << -1;
    }
    void savedElsewhereWhenNothingOpensIt()
    {
        QFETCH(QList<int>, answers);
        QFETCH(QStringList, targets);
        QFETCH(bool, diskFull);
        QFETCH(int, savedAs);
        QTemporaryDir temp, chosen;
        qor::test::writeFile(chosen.path(), QStringLiteral("drivejsi.xlsx"), QStringLiteral("dřívější"));
        ScriptedMessages messages;
        ScriptedShell shell;
        shell.result = false;
        ScriptedFileDialogs files;
        for (int a : answers)
            messages.answers.push_back(Answer(a));
        for (const QString &t : targets)
            files.answers << (t.isEmpty() || t.startsWith(QLatin1Char('/')) ? t : chosen.filePath(t));
        std::unique_ptr<FileSizeLimit> full;
        if (diskFull)
            messages.whileShown = [&](const QString &) { full = std::make_unique<FileSizeLimit>(20000); };
        const QByteArray workbook(100000, 'x');
        const QString file = exportToTemp(temp.path(), QStringLiteral("Předpoklad"), QDate(2026, 12, 15), messages, shell,
                                          files, [&](const QString &f, QString *) {
                                              QFile out(f);
                                              return out.open(QIODevice::WriteOnly) && out.write(workbook) == workbook.size();
                                          });
        full.reset();
        QCOMPARE(file, temp.filePath(QStringLiteral("Předpoklad 15.12.2026.xlsx")));
        QCOMPARE(shell.opened, QStringList{file});
        // The workbook stays where it was written, and each question says where.
        QCOMPARE(qor::test::readFile(temp.path(), QFileInfo(file).fileName()).toLatin1(), workbook);
        QCOMPARE(messages.shown.size(), answers.size());
        for (const ScriptedMessages::Shown &q : messages.shown)
            QVERIFY2(q.question && q.text.contains(QDir::toNativeSeparators(file)) && q.text.endsWith(QStringLiteral("uložit jinam?")),
                     qPrintable(q.text));
        if (answers.size() > 1) {
            const QString first = targets[0].startsWith(QLatin1Char('/')) ? targets[0] : chosen.filePath(targets[0]);
            // The second question names the target that failed, as the user chose it.
            QVERIFY2(messages.shown[1].text.contains(QStringLiteral("nelze uložit jako \"%1\"").arg(QDir::toNativeSeparators(first))),
                     qPrintable(messages.shown[1].text));
        }
        // One save dialog per yes; each offers the workbook filter and the workbook's own file
        // name.
        QCOMPARE(files.asked.size(), int(std::count(answers.begin(), answers.end(), int(Answer::Yes))));
        for (const ScriptedFileDialogs::Asked &a : files.asked) {
            QCOMPARE(a.filter, QStringLiteral("Sešit Excelu (*.xlsx)"));
            QCOMPARE(QFileInfo(a.suggested).fileName(), QFileInfo(file).fileName());
        }
        // Whole where it was saved; an earlier file replaced only by a whole copy; nothing else left.
        for (int k = 0; k < targets.size(); ++k) {
            if (targets[k].isEmpty() || targets[k].startsWith(QLatin1Char('/')))
                continue;
            const QByteArray there = qor::test::readFile(chosen.path(), targets[k]).toLatin1();
            if (k == savedAs)
                QCOMPARE(there, workbook);
            else if (targets[k] == QLatin1String("drivejsi.xlsx"))
                QCOMPARE(qor::test::readFile(chosen.path(), targets[k]), QStringLiteral("dřívější"));
        }
        QStringList inChosen = QDir(chosen.path()).entryList(QDir::Files | QDir::Hidden);
        QStringList expected{QStringLiteral("drivejsi.xlsx")};
        // A save that replaced drivejsi.xlsx adds no new name; any other save adds its target.
        if (savedAs >= 0 && !targets[savedAs].contains(QLatin1String("drivejsi")))
            expected << targets[savedAs];
        inChosen.sort();
        expected.sort();
        // Only expected files remain in the chosen folder; no part file is left beside them.
        QCOMPARE(inChosen, expected);
        QVERIFY(QFileInfo(QStringLiteral("/dev/full")).exists() && !QFileInfo(QStringLiteral("/dev/full")).isFile());
    }

private:
    // An amount as the sheet shows it in Czech: "-1 234 567,89".
    static QString czechWidthText(double v)
    {
        // Czech locale with two decimals and group separators, used only to count the characters
        // of an amount for the width check.
        return QLocale(QLocale::Czech).toString(v, 'f', 2);
    }
};

// Creates the application object that the window and dialogs need, then runs every slot in order.
QTEST_MAIN(TestExport)
#include "tst_export.moc"
