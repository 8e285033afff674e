// qorreport end to end on SQLite, run as a separate process as scripts run it:
// the reports as PDF (their text read with pdftotext), the exports read back
// with openpyxl, the user's rights and the filter options, the planner's
// report and export with its pick lists, and one line and a non-zero status
// for every bad argument; files that cannot be written whole, a run killed
// while writing and a database the user may only read.

#include "demo.h"
#include "app/password.h"
#include "data/catalogue.h"
#include "smalldisk.h"
#include "testdb.h"
#include "toolrun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <csignal>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace qor;
using qor::test::TestDb;

namespace {

// The password as a user would type it on stdin, newline included. Folder stores its hash computed
// from the trimmed text.
const QByteArray kPassword = "heslo\n";

// One fixture deal. table names the year's deal table it goes to, and locked sets both the lock
// flag and its lock text.
struct Deal {
    const char *table, *adp, *provoz, *seller, *customer, *date, *modelrada;
    bool locked;
};
// There are five deals of 2026 and one of 2025. Two deals share invoice F7 under different sellers
// and branches, so the current-deal report can show both to the administrator and only one to a
// salesman. The locked F3 is what the no-locked option must drop.
const Deal kDeals[] = {
    {"qor2026", "F1", "S", "Jan Novák", "Alfa s.r.o.", "2026-03-01", "Octavia", false},
    {"qor2026", "F2", "VW", "Petr Malý", "Beta a.s.", "2026-03-05", "Golf", false},
    {"qor2026", "F3", "O", "Jan Novák", "Cyril Dvořák", "2026-04-10", "Octavia", true},
    {"qor2026", "F7", "VWU", "Petr Malý", "Dana Veselá", "2026-05-20", "Caddy", false},
    {"qor2026", "F7", "S", "Jan Novák", "Emil Černý", "2026-06-02", "Fabia", false},
    {"qor2025", "E1", "S", "Jan Novák", "Loňský zákazník", "2025-11-11", "Octavia", false},
};
// The customers of the five 2026 deals: what an unfiltered administrator report over 2026 must
// list in full.
const QStringList kAll2026{"Alfa s.r.o.", "Beta a.s.", "Cyril Dvořák", "Dana Veselá", "Emil Černý"};

// The planner: Eva Nová receives a vehicle but is not in the recipients' list.
struct Vehicle {
    const char *vin, *holder, *recipient, *model;
};
// The first two records share a holder. The third record's recipient is absent from the
// recipients' list filled in Folder, which the case of a recipient not in the list relies on.
const Vehicle kVehicles[] = {
    {"TMBAAA111", "Autoservis Jih", "Jan Malý", "Octavia"},
    {"TMBABC222", "Bednář s.r.o.", "Petr Veselý", "Fabia"},
    {"WVWXABCY3", "Autoservis Jih", "Eva Nová", "Golf"},
};

using Run = qor::test::ToolRun;

// Runs qorreport from the build-time path through the shared helper. stdin defaults to the
// password, so most cases log in without saying so. prepare lets a case change the QProcess, as
// readOnlyDatabase does to run as another user.
Run runTool(const QStringList &args, const QByteArray &input = kPassword,
            const std::function<void(QProcess &)> &prepare = {})
{
    return qor::test::runTool(QStringLiteral(QORREPORT_EXE), args, input, prepare);
}

// Content of an output file that exists before a run. The tests compare it byte for byte
// afterwards to show a failed or killed run left it as it was.
const QByteArray kEarlier = "dřívější";

// Any short write ends the test binary, so no test goes on with a half-prepared earlier file.
void writeEarlier(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(kEarlier) != kEarlier.size())
        qFatal("cannot write %s", qPrintable(file));
}

// An unreadable file yields an empty array, so a comparison with kEarlier then fails instead of
// crashing.
QByteArray contents(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// -layout keeps each table line of the PDF on one text line, with columns parted by runs of
// spaces, which graphReports splits on. "-" sends the text to stdout. A run that is still going
// after 60 s gives whatever it had written.
QString pdfText(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The Python reader prints the workbook as JSON. Only the first sheet is taken: its "title" and
// its "rows" of cells with a value "v" and a type "t". Missing keys turn into empty values, so
// checks on broken output fail rather than crash.
QJsonObject readBack(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral(QOR_PYTHON), {QStringLiteral(QOR_XLSX_READER), file});
    p.waitForFinished(60000);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object()[QStringLiteral("sheets")].toArray()[0].toObject();
}

// A fresh SQLite program folder per test: users, deals, planner records with their pick lists,
// server.dat, qor.ini and the print templates. db is built in its member initializer, before the
// constructor body that fills it.
struct Folder {
    std::unique_ptr<TestDb> db = TestDb::create(Dialect::SQLite, QStringLiteral("qorreport"));
    QString dir() const { return db->dir.path(); }
    QString file(const QString &name) const { return db->dir.filePath(name); }
    Folder()
    {
        // One hash serves all four users, so kPassword logs in as any of them.
        const QString hash = password::hash(QString::fromUtf8(kPassword.trimmed()));
        // The four users are an administrator, two salesmen and a sales manager with ADM and ADM1
        // set. Each salesman's login matches the seller named on his deals, which is how the
        // rights cases tell his deals from others.
        db->insert(QStringLiteral("pass"),
                   {{{"JMENOAPRIJ", "Eva Adminová"}, {"LOGIN", "EKONOM"}, {"PASS", hash}, {"ADM", true}, {"USR", false}},
                    {{"JMENOAPRIJ", "Jan Novák"}, {"LOGIN", "NOVAK"}, {"PASS", hash}, {"ADM", false}, {"USR", true}},
                    {{"JMENOAPRIJ", "Petr Malý"}, {"LOGIN", "MALY"}, {"PASS", hash}, {"ADM", false}, {"USR", true}},
                    // A sales manager whose branches are not set: his login is blocked.
                    {{"JMENOAPRIJ", "Karel Blok"}, {"LOGIN", "BLOK"}, {"PASS", hash}, {"ADM", true}, {"ADM1", true},
                     {"USR", false}}});
        // Each deal goes to its own year's table with its date at midnight. All deals carry the
        // same cost and price, so only the filters decide which appear.
        for (const Deal &d : kDeals)
            db->insert(QLatin1String(d.table),
                       {{{"CISFAKADP", d.adp}, {"PROVOZ", d.provoz}, {"PRODEJCE", QString::fromUtf8(d.seller)},
                         {"ODBERATEL", QString::fromUtf8(d.customer)}, {"MODELRADA", d.modelrada},
                         {"MODELVOZU", d.modelrada}, {"ZAMEK", d.locked},
                         {"ZAMEK1", d.locked ? QStringLiteral("Obchod je uzamčen") : QString()},
                         {"DATUM", QDateTime(QDate::fromString(QLatin1String(d.date), Qt::ISODate), QTime(0, 0))},
                         {"NAKCENABEZ", 1000.5}, {"PRODCENACE", 2000.0}}});
        // Only the first vehicle gets a phone number, a leasing flag and a date. The phone is
        // stored as a double so the export can be checked to keep it a number.
        for (const Vehicle &v : kVehicles) {
            QVariantMap r{{"VIN", v.vin}, {"Zakaznik", QString::fromUtf8(v.holder)},
                          {"Klient", QString::fromUtf8(v.recipient)}, {"Model", v.model}};
            // These extra fields sit on one record only, so the other record's handover sheet can
            // be checked for the absence of the leasing text.
            if (qstrcmp(v.vin, "TMBAAA111") == 0) {
                r.insert(QStringLiteral("Tel"), 420777123456.0);
                r.insert(QStringLiteral("Financ_leasing"), true);
                r.insert(QStringLiteral("Datum"), QDateTime(QDate(2026, 3, 2), QTime()));
            }
            db->insert(QStringLiteral("eoffice"), {r});
        }
        // Two holders go into the holders' list and two recipients into the recipients' list. The
        // third vehicle's recipient is left out on purpose.
        db->insert(QStringLiteral("drz"), {{{"Zakaznik", "Autoservis Jih"}}, {{"Zakaznik", "Bednář s.r.o."}}});
        db->insert(QStringLiteral("prij"), {{{"Klient", "Jan Malý"}}, {{"Klient", "Petr Veselý"}}});
        // This server.dat makes the tool open qor.db in this folder through the SQLite driver.
        QFile dat(file(QStringLiteral("server.dat")));
        dat.open(QIODevice::WriteOnly);
        dat.write("[MSSQL]\nQOR_hostname_Text=localhost\nQOR_DataBase_Text=qor.db\nQOR_Driver_Text=SQLite\n");
        dat.close();
        // The program last had a year of no deal table: the tool opens the one asked for.
        QFile ini(file(QStringLiteral("qor.ini")));
        ini.open(QIODevice::WriteOnly);
        ini.write("[QOR]\nEditNastav_ex_Text=SELECT * from qor1999\n");
        ini.close();
        // The folder gets its own print/ subfolder with a copy of every *.html file from
        // QOR_PRINT_DIR.
        QDir().mkpath(file(QStringLiteral("print")));
        for (const QString &name : QDir(QStringLiteral(QOR_PRINT_DIR)).entryList({QStringLiteral("*.html")}))
            QFile::copy(QStringLiteral(QOR_PRINT_DIR "/") + name, file(QStringLiteral("print/") + name));
    }
    // Six arguments: the folder, the login, the flag for reading the password from stdin, and the
    // year. The year value is at index 5, which badArguments overwrites.
    QStringList base(const char *login, const char *year = "2026") const
    {
        return {dir(), QStringLiteral("--login"), QLatin1String(login), QStringLiteral("--password-stdin"),
                QStringLiteral("--year"), QLatin1String(year)};
    }
    // The planner's records belong to no year.
    QStringList plannerBase(const char *login) const { return base(login).mid(0, 4); }
};

} // namespace

class TestQorreport : public QObject {
    Q_OBJECT

private slots:
    // Help needs no login, so stdin is given empty. Each listed option form must appear in the
    // usage text.
    void help()
    {
        const Run r = runTool({QStringLiteral("--help")}, {});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(r.out.startsWith(QLatin1String("usage: qorreport DIR")));
        for (const char *o : {"--report predpoklady", "--report sktualQOR --invoice CISFAKADP", "--export u --xlsx",
                              "--report d-idezez [--vin VIN] --pdf", "--export d-idezez [--holder NAME | --recipient NAME]",
                              "--report provize --from D.M.YYYY --to D.M.YYYY [--seller NAME] --pdf",
                              "--export zisk [--rows seller|branch|model] [--figure total|revenue|cost|count] [--actual] [--previous-year] --xlsx"})
            QVERIFY2(r.out.contains(QLatin1String(o)), o);
    }

    // Each report to PDF: the deals the user and the options let through, no others.
    void reports_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("year");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("heading");
        QTest::newRow("Předpoklad, all") << "EKONOM" << "2026" << QStringList{"--report", "predpoklady"} << kAll2026
                                         << "Předpoklad";
        QTest::newRow("Předpoklad, earlier year") << "EKONOM" << "2025" << QStringList{"--report", "predpoklady"}
                                                  << QStringList{"Loňský zákazník"} << "Předpoklad";
        // Branch S holds F1 and the second F7, so only their two customers may appear.
        QTest::newRow("Skutečnost, branch S") << "EKONOM" << "2026" << QStringList{"--report", "skutecnost", "--branch", "S"}
                                              << QStringList{"Alfa s.r.o.", "Emil Černý"} << "Škoda";
        // The seller's deals are F1, F3 and the S-branch F7. Leaving out the locked F3 leaves two.
        QTest::newRow("Statistiky, seller and no locked")
            << "EKONOM" << "2026"
            << QStringList{"--report", "statistiky", "--seller", "Jan Novák", "--no-locked"}
            << QStringList{"Alfa s.r.o.", "Emil Černý"} << "Jan Novák";
        QTest::newRow("Rychlý přehled, dates and model")
            << "EKONOM" << "2026" << QStringList{"--report", "prehledy", "--from", "1.3.2026", "--to", "1.6.2026", "--model", "Octavia"}
            << QStringList{"Cyril Dvořák"} << "1.3.2026 - 1.6.2026";   // after the first day, as the date dialog
        // The customer filter alone narrows the list to one deal, and the used-car exclusion must
        // not remove it.
        QTest::newRow("no used cars, customer") << "EKONOM" << "2026"
                                               << QStringList{"--report", "predpoklady", "--no-used", "--customer", "Beta a.s."}
                                               << QStringList{"Beta a.s."} << "Předpoklad";
        // The salesman's own deals, F1, F3 and one F7, are all he sees without naming himself.
        QTest::newRow("salesman") << "NOVAK" << "2026" << QStringList{"--report", "predpoklady"}
                                  << QStringList{"Alfa s.r.o.", "Cyril Dvořák", "Emil Černý"} << "Jan Novák";
        // This salesman has F2 in branch VW and an F7 in VWU. The branch filter keeps F2 only.
        QTest::newRow("salesman, his branch VW") << "MALY" << "2026" << QStringList{"--report", "predpoklady", "--branch", "VW"}
                                                 << QStringList{"Beta a.s."} << "VW Osobní";
        QTest::newRow("current deal, administrator") << "EKONOM" << "2026" << QStringList{"--report", "sktualQOR", "--invoice", "F7"}
                                                     << QStringList{"Dana Veselá", "Emil Černý"} << "Aktuální záznam";
        // Of the two deals numbered F7, the salesman gets only the one he sold.
        QTest::newRow("current deal, salesman: his own") << "NOVAK" << "2026"
                                                         << QStringList{"--report", "sktualQOR", "--invoice", "F7"}
                                                         << QStringList{"Emil Černý"} << "Aktuální záznam";
    }
    // Every fixture customer, the 2025 one included, is checked both ways. A deal of another year,
    // user or filter showing up fails just as a missing one does.
    void reports()
    {
        QFETCH(QString, login);
        QFETCH(QString, year);
        QFETCH(QStringList, options);
        QFETCH(QStringList, listed);
        QFETCH(QString, heading);
        Folder folder;
        const QString pdf = folder.file(QStringLiteral("sestava.pdf"));
        const Run r = runTool(folder.base(qPrintable(login), qPrintable(year)) + options + QStringList{"--pdf", pdf});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.err, QString());
        // On success stdout holds nothing but the path of the written PDF.
        QCOMPARE(r.out.trimmed(), pdf);
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(heading), qPrintable(text.left(600)));
        for (const Deal &d : kDeals) {
            const QString customer = QString::fromUtf8(d.customer);
            QVERIFY2(text.contains(customer) == listed.contains(customer), qPrintable(customer));
        }
    }

    // The graph reports: one row per name, the last named on top, each of the
    // deals that the name and the other filter options let through.
    void graphReports_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("rows");   // the table's lines under its header, in order
        QTest::addColumn<QString>("heading");
        // A repeated name gets its own row each time it is named.
        QTest::newRow("sellers") << QStringList{"--report", "grafy", "--sellers", "Jan Novák;Petr Malý;Jan Novák"}
                                 << QStringList{"Jan Novák", "Petr Malý", "Jan Novák"} << "Statistika prodejce";
        // Jan Novák sells no VW: his row has no seller.
        QTest::newRow("sellers of a branch") << QStringList{"--report", "grafy", "--sellers", "Jan Novák;Petr Malý", "--branch", "VW"}
                                             << QStringList{"Petr Malý", "0,00"} << "Statistika prodejce";
        // Rows come out in reverse of the order given. The counts come from kDeals: the first line
        // named has F1 and F3, so it shows 2, and the other two lines have one deal each.
        QTest::newRow("models") << QStringList{"--report", "grafy_1", "--models", "Octavia;Golf;Fabia"}
                                << QStringList{"Fabia 1", "Golf 1", "Octavia 2"} << "Statistika modelů";
        // A line the seller sold none of is named all the same.
        QTest::newRow("models, no locked, one seller")
            << QStringList{"--report", "grafy_1", "--models", "Octavia;Golf", "--no-locked", "--seller", "Jan Novák"}
            << QStringList{"Golf 0", "Octavia 1"} << "Statistika modelů";
    }
    void graphReports()
    {
        QFETCH(QStringList, options);
        QFETCH(QStringList, rows);
        QFETCH(QString, heading);
        Folder folder;
        // Fills the model line list, which the names in --models are checked against.
        folder.db->insert(QStringLiteral("modelrady"), {{{"MODELRADA", "Octavia"}}, {{"MODELRADA", "Golf"}},
                                                        {{"MODELRADA", "Caddy"}}, {{"MODELRADA", "Fabia"}}});
        const QString pdf = folder.file(QStringLiteral("graf.pdf"));
        const Run r = runTool(folder.base("EKONOM") + options + QStringList{"--pdf", pdf});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.err, QString());
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(heading), qPrintable(text.left(600)));
        // The report's own row count must equal the number of expected table lines.
        QVERIFY2(text.contains(QStringLiteral("Řádků statistiky: %1").arg(rows.size())), qPrintable(text.left(600)));
        // The table: from the line after its header to the page's foot, each line's first cell and, for models, the count.
        QStringList lines = text.split(QLatin1Char('\n'));
        // The table starts after the line whose first column title names sellers or model lines.
        // It ends at the first line with the page foot "Strana".
        const qsizetype header = lines.indexOf(QRegularExpression(QStringLiteral("^\\s*(Prodejce|Modelová řada)\\s.*$")));
        QVERIFY(header >= 0);
        QStringList table;
        for (qsizetype k = header + 1; k < lines.size() && !lines[k].contains(QLatin1String("Strana")); ++k) {
            // Cells are parted by two or more spaces, so a name with single spaces stays one cell.
            // For models the cells are joined into "name count". For sellers only the first cell
            // is kept, which is the amount when the row has no seller.
            const QStringList cells = lines[k].split(QRegularExpression(QStringLiteral("\\s{2,}")), Qt::SkipEmptyParts);
            if (cells.isEmpty())
                continue;
            table << (heading == QStringLiteral("Statistika modelů") ? cells.join(QLatin1Char(' ')) : cells.first());
        }
        QCOMPARE(table, rows);
    }

    // An export read back: the set's titles, the deals in the list's order, the sheet named after the seller.
    void exports_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("firstTitle");
        QTest::addColumn<QString>("lastTitle");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QStringList>("customers");
        QTest::addColumn<QString>("sheet");
        // The export leaves out the locked F3, so four deals remain. The sheet is named after the
        // all-sellers entry because no seller was given.
        QTest::newRow("Skutečnost, locked left out")
            << "EKONOM" << QStringList{"--export", "sk", "--no-locked"} << "Provoz" << catalogue::dealColumn("ROZDIL6")->labelStr()
            << 22 << QStringList{"Alfa s.r.o.", "Beta a.s.", "Dana Veselá", "Emil Černý"} << "Zobrazit všechny prodejce";
        // A seller given to the administrator's export keeps that seller's two deals and names the
        // sheet after him.
        QTest::newRow("Statistiky of a seller") << "EKONOM" << QStringList{"--export", "st", "--seller", "Petr Malý"} << "Provoz"
                                                << catalogue::dealColumn("TOTAL")->labelStr() << 19
                                                << QStringList{"Beta a.s.", "Dana Veselá"} << "Petr Malý";
        // The salesman's own export lists his three deals. Its last column differs from the
        // administrator's sets, shown by the column count of 23.
        QTest::newRow("salesman") << "NOVAK" << QStringList{"--export", "u"} << "Provoz"
                                  << catalogue::dealColumn("ROZDIL5")->labelStr() << 23
                                  << QStringList{"Alfa s.r.o.", "Cyril Dvořák", "Emil Černý"} << "Jan Novák";
    }
    void exports()
    {
        QFETCH(QString, login);
        QFETCH(QStringList, options);
        QFETCH(QString, firstTitle);
        QFETCH(QString, lastTitle);
        QFETCH(int, columns);
        QFETCH(QStringList, customers);
        QFETCH(QString, sheet);
        Folder folder;
        const QString xlsx = folder.file(QStringLiteral("seznam.xlsx"));
        const Run r = runTool(folder.base(qPrintable(login)) + options + QStringList{"--xlsx", xlsx});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Row 0 holds the column titles. Each further row is one deal, with the customer in the
        // third cell in each of these sets.
        const QJsonObject ws = readBack(xlsx);
        QCOMPARE(ws[QStringLiteral("title")].toString(), sheet);
        const QJsonArray rows = ws[QStringLiteral("rows")].toArray();
        const QJsonArray titles = rows[0].toArray();
        QCOMPARE(titles.size(), columns);
        QCOMPARE(titles.first().toObject()[QStringLiteral("v")].toString(), firstTitle);
        QCOMPARE(titles.last().toObject()[QStringLiteral("v")].toString(), lastTitle);
        QStringList got;
        for (qsizetype k = 1; k < rows.size(); ++k)
            got << rows[k].toArray()[2].toObject()[QStringLiteral("v")].toString();
        QCOMPARE(got, customers);
    }

    // --history: the changes of the deals the filter options (and the user's rights) list,
    // within --from .. --to, as PDF and as a workbook whose first column names the deal.
    void history_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("deals");
        // The history rows are written during the test, so a period of today alone must still
        // cover both of them.
        const QString today = QDate::currentDate().toString(QStringLiteral("d.M.yyyy"));
        // F2's change is written after F1's and comes first, so the history lists newer changes
        // first.
        QTest::newRow("administrator, the year so far") << "EKONOM" << QStringList{} << QStringList{"F2", "F1"};
        // Only F1 and F2 have changes, and only F1 belongs to the salesman.
        QTest::newRow("salesman: his own deals") << "NOVAK" << QStringList{} << QStringList{"F1"};
        QTest::newRow("branch VW") << "EKONOM" << QStringList{"--branch", "VW"} << QStringList{"F2"};
        // A period with no changes still succeeds, and the workbook has only its title row.
        QTest::newRow("a period without changes") << "EKONOM" << QStringList{"--from", "1.1.2020", "--to", "31.12.2020"} << QStringList{};
        QTest::newRow("today") << "EKONOM" << QStringList{"--from", today, "--to", today} << QStringList{"F2", "F1"};
    }
    void history()
    {
        QFETCH(QString, login);
        QFETCH(QStringList, options);
        QFETCH(QStringList, deals);
        Folder folder;
        QSqlQuery q(folder.db->conn->db());
        // The insert copies each matching deal's Id into KLIC. F1 and F2 each match one deal, so
        // each gets exactly one change row with a distinct new value.
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO historie (TABULKA, KLIC, POLE, DRUH, PUVODNI, NOVA, LOGIN, JMENO) "
                                         "SELECT 'qor2026', Id, 'PRODCENACE', 'U', '2000', ?, 'EKONOM', 'Eva Adminová' "
                                         "FROM qor2026 WHERE CISFAKADP = ?")));
        for (const char *adp : {"F1", "F2"}) {
            q.addBindValue(QStringLiteral("nová %1").arg(QLatin1String(adp)));
            q.addBindValue(QLatin1String(adp));
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        const QString pdf = folder.file(QStringLiteral("historie.pdf"));
        Run r = runTool(folder.base(qPrintable(login)) + options + QStringList{"--history", "--pdf", pdf});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QString text = pdfText(pdf);
        QVERIFY2(text.contains(QStringLiteral("Historie změn")), qPrintable(text));
        // Each deal's new value must be in the PDF exactly when that deal is expected, so extra or
        // missing deals both fail.
        for (const char *adp : {"F1", "F2"})
            QCOMPARE(text.contains(QStringLiteral("nová %1").arg(QLatin1String(adp))), deals.contains(QLatin1String(adp)));

        const QString xlsx = folder.file(QStringLiteral("historie.xlsx"));
        r = runTool(folder.base(qPrintable(login)) + options + QStringList{"--history", "--xlsx", xlsx});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QJsonArray rows = readBack(xlsx)[QStringLiteral("rows")].toArray();
        QStringList got;
        for (qsizetype k = 1; k < rows.size(); ++k)
            got << rows[k].toArray()[0].toObject()[QStringLiteral("v")].toString();
        QCOMPARE(got, deals);
    }

    // The planner's report: with --vin the handover sheet of that vehicle only,
    // without it the list of every record; for the salesman as for the administrator.
    void plannerReports_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("absent");
        const QStringList vins{"TMBAAA111", "TMBABC222", "WVWXABCY3"};
        // The phone must print as plain digits and the date as D.M.YYYY. The other VINs and the
        // list heading must not appear.
        QTest::newRow("one vehicle") << "EKONOM" << QStringList{"--vin", "TMBAAA111"}
                                     << QStringList{"Předávací protokol vozidla", "TMBAAA111", "Jan Malý", "Autoservis Jih",
                                                    "420777123456", "leasing", "2.3.2026"}
                                     << QStringList{"TMBABC222", "WVWXABCY3", "Seznam předaných vozidel"};
        // A salesman may open a handover sheet too. The leasing text belongs only to the first
        // record, so it must be absent here.
        QTest::newRow("one vehicle, salesman") << "NOVAK" << QStringList{"--vin", "TMBABC222"}
                                               << QStringList{"Předávací protokol vozidla", "TMBABC222", "Bednář s.r.o.", "Fabia"}
                                               << QStringList{"TMBAAA111", "WVWXABCY3", "leasing"};
        // Without --vin every record is listed, with the count line and each VIN.
        QTest::newRow("all") << "EKONOM" << QStringList() << QStringList{"Seznam předaných vozidel", "záznamů: 3"} + vins
                             << QStringList{"Předávací protokol"};
    }
    void plannerReports()
    {
        QFETCH(QString, login);
        QFETCH(QStringList, options);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, absent);
        Folder folder;
        const QString pdf = folder.file(QStringLiteral("office.pdf"));
        // The planner runs use plannerBase, which gives no --year, since the planner's records
        // belong to no year.
        const Run r = runTool(folder.plannerBase(qPrintable(login)) + QStringList{"--report", "d-idezez"} + options
                              + QStringList{"--pdf", pdf});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.err, QString());
        QCOMPARE(r.out.trimmed(), pdf);
        const QString text = pdfText(pdf);
        for (const QString &t : shown)
            QVERIFY2(text.contains(t), qPrintable(t + QStringLiteral(" missing in:\n") + text.left(1200)));
        for (const QString &t : absent)
            QVERIFY2(!text.contains(t), qPrintable(t));
    }

    // The planner's export read back: the records the pick list lets through, in the
    // list's order, the phone number still a number.
    void plannerExports_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QStringList>("vins");
        // The order is not that of insertion: both records of the first holder come before the
        // other holder's one.
        QTest::newRow("all") << "EKONOM" << QStringList() << QStringList{"TMBAAA111", "WVWXABCY3", "TMBABC222"};
        QTest::newRow("holder") << "EKONOM" << QStringList{"--holder", "Autoservis Jih"}
                                << QStringList{"TMBAAA111", "WVWXABCY3"};
        QTest::newRow("recipient, salesman") << "NOVAK" << QStringList{"--recipient", "Petr Veselý"}
                                             << QStringList{"TMBABC222"};
        // Naming the holders' all-entry as the holder lets every record through, as if no holder
        // were given.
        QTest::newRow("the holders' all-entry") << "EKONOM" << QStringList{"--holder", "Zobrazit všechny držitele"}
                                                << QStringList{"TMBAAA111", "WVWXABCY3", "TMBABC222"};
    }
    void plannerExports()
    {
        QFETCH(QString, login);
        QFETCH(QStringList, options);
        QFETCH(QStringList, vins);
        Folder folder;
        const QString xlsx = folder.file(QStringLiteral("office.xlsx"));
        const Run r = runTool(folder.plannerBase(qPrintable(login)) + QStringList{"--export", "d-idezez"} + options
                              + QStringList{"--xlsx", xlsx});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.err, QString());
        const QJsonObject ws = readBack(xlsx);
        // The sheet carries the planner's own title, whatever the filter.
        QCOMPARE(ws[QStringLiteral("title")].toString(), QStringLiteral("D-Idezez"));
        const QJsonArray rows = ws[QStringLiteral("rows")].toArray();
        QStringList titles;
        for (const QJsonValue &c : rows[0].toArray())
            titles << c.toObject()[QStringLiteral("v")].toString();
        // Columns are found by title, so the test does not depend on where the export puts them.
        const qsizetype vin = titles.indexOf(QStringLiteral("VIN"));
        const qsizetype tel = titles.indexOf(QStringLiteral("Telefon držitele"));
        QVERIFY(vin >= 0 && tel >= 0);
        QStringList got;
        for (qsizetype k = 1; k < rows.size(); ++k) {
            const QJsonArray row = rows[k].toArray();
            got << row[vin].toObject()[QStringLiteral("v")].toString();
            if (got.last() == QLatin1String("TMBAAA111")) {
                // The first record's phone must arrive as a numeric cell, "t" being "n", with its
                // value exact.
                QCOMPARE(row[tel].toObject()[QStringLiteral("t")].toString(), QStringLiteral("n"));
                QCOMPARE(row[tel].toObject()[QStringLiteral("v")].toDouble(), 420777123456.0);
            }
        }
        QCOMPARE(got, vins);
    }

    // Every bad argument: its status, one line naming the fault, no file.
    void badArguments_data()
    {
        QTest::addColumn<QString>("login");
        // Each row gives a login, the options, the stdin bytes, the expected exit status and a
        // piece of the one error line. Paths ending in OUT are made into paths inside the test
        // folder by badArguments.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QByteArray pw = kPassword;
        const QStringList pdf{"--pdf", "OUT"}, xlsx{"--xlsx", "OUT"};
        QTest::newRow("unknown option") << "EKONOM" << QStringList{"--report", "predpoklady", "--colour", "red"} + pdf << pw << 2 << "unknown option --colour";
        QTest::newRow("no output") << "EKONOM" << pdf << pw << 2 << "give either --report NAME or --export NAME";
        QTest::newRow("history and a report") << "EKONOM" << QStringList{"--history", "--report", "predpoklady"} + pdf << pw << 2 << "give either";
        QTest::newRow("history without a file") << "EKONOM" << QStringList{"--history"} << pw << 2 << "--history needs either --pdf FILE or --xlsx FILE";
        QTest::newRow("history, from without to") << "EKONOM" << QStringList{"--history", "--from", "1.1.2026"} + pdf << pw << 2 << "--from and --to go together";
        QTest::newRow("report and export") << "EKONOM" << QStringList{"--report", "predpoklady", "--export", "pr"} + pdf << pw << 2 << "give either";
        QTest::newRow("unknown report") << "EKONOM" << QStringList{"--report", "vyplaty"} + pdf << pw << 2 << "unknown report \"vyplaty\" (expected predpoklady";
        QTest::newRow("unknown export") << "EKONOM" << QStringList{"--export", "xx"} + xlsx << pw << 2 << "unknown export \"xx\"";
        QTest::newRow("no file") << "EKONOM" << QStringList{"--report", "predpoklady"} << pw << 2 << "needs --pdf";
        QTest::newRow("workbook for a report") << "EKONOM" << QStringList{"--report", "predpoklady", "--xlsx", "OUT"} << pw << 2 << "needs --pdf";
        QTest::newRow("PDF for an export") << "EKONOM" << QStringList{"--export", "pr", "--pdf", "OUT"} << pw << 2 << "needs --xlsx";
        QTest::newRow("option twice") << "EKONOM" << QStringList{"--report", "predpoklady", "--seller", "A", "--seller", "B"} + pdf << pw << 2 << "--seller is given twice";
        QTest::newRow("invoice on a list") << "EKONOM" << QStringList{"--report", "predpoklady", "--invoice", "F1"} + pdf << pw << 2 << "--invoice does not apply to --report predpoklady";
        QTest::newRow("no invoice") << "EKONOM" << QStringList{"--report", "sktualQOR"} + pdf << pw << 2 << "needs --invoice";
        QTest::newRow("filter on the current deal") << "EKONOM" << QStringList{"--report", "sktualQOR", "--invoice", "F1", "--branch", "S"} + pdf << pw << 2 << "--branch does not apply";
        // The --year given here replaces the one in the base arguments, so 2005 reaches the tool
        // as the only year.
        QTest::newRow("year too early") << "EKONOM" << QStringList{"--report", "predpoklady", "--year", "2005"} + pdf << pw << 2 << "--year needs a year from 2006";
        QTest::newRow("branch") << "EKONOM" << QStringList{"--report", "predpoklady", "--branch", "X"} + pdf << pw << 2 << "--branch needs S, VW, VWU or O";
        QTest::newRow("from alone") << "EKONOM" << QStringList{"--report", "predpoklady", "--from", "1.1.2026"} + pdf << pw << 2 << "--from and --to go together";
        // 31 February has no date, so the day check fails even though the format matches.
        QTest::newRow("no such date") << "EKONOM" << QStringList{"--report", "predpoklady", "--from", "31.2.2026", "--to", "1.3.2026"} + pdf << pw << 2 << "--from needs a date as D.M.YYYY";
        QTest::newRow("both options") << "EKONOM" << QStringList{"--export", "pr", "--no-used", "--no-locked"} + xlsx << pw << 2 << "exclude each other";
        // Empty stdin means no password at all, which is refused before any login is tried.
        QTest::newRow("no password") << "EKONOM" << QStringList{"--report", "predpoklady"} + pdf << QByteArray() << 2 << "no password on standard input";
        // A wrong password gets status 1 and the login message instead of status 2.
        QTest::newRow("wrong password") << "EKONOM" << QStringList{"--report", "predpoklady"} + pdf << QByteArray("jine\n") << 1 << "Neznámé uživatelské heslo";
        QTest::newRow("unknown login") << "NIKDO" << QStringList{"--report", "predpoklady"} + pdf << pw << 1 << "Neznámé uživatelské jméno.";
        QTest::newRow("salesman, other seller") << "NOVAK" << QStringList{"--report", "predpoklady", "--seller", "Petr Malý"} + pdf << pw << 2 << "may name only Jan Novák";
        QTest::newRow("salesman, administrator's report") << "NOVAK" << QStringList{"--report", "skutecnost"} + pdf << pw << 2 << "not in the salesman's group";
        QTest::newRow("salesman, administrator's export") << "NOVAK" << QStringList{"--export", "pr"} + xlsx << pw << 2 << "not in the salesman's group";
        QTest::newRow("administrator, salesman's export") << "EKONOM" << QStringList{"--export", "u"} + xlsx << pw << 2 << "not in the administrator's group";
        QTest::newRow("salesman, used-car option") << "NOVAK" << QStringList{"--report", "predpoklady", "--no-used"} + pdf << pw << 2 << "not on the salesman's filter panel";
        QTest::newRow("salesman, used-car branch") << "NOVAK" << QStringList{"--report", "predpoklady", "--branch", "O"} + pdf << pw << 2 << "not on the salesman's filter panel";
        QTest::newRow("unknown invoice") << "EKONOM" << QStringList{"--report", "sktualQOR", "--invoice", "F99"} + pdf << pw << 1 << "no deal of the year has the invoice number F99";
        // F2 exists but belongs to the other seller, so for this salesman it counts as not found.
        QTest::newRow("another's invoice") << "NOVAK" << QStringList{"--report", "sktualQOR", "--invoice", "F2"} + pdf << pw << 1 << "no deal of the year of yours has";
        // The folder named in the path does not exist inside the test folder, and the message must
        // name it.
        QTest::newRow("folder not there") << "EKONOM" << QStringList{"--report", "predpoklady", "--pdf", "chybi/OUT"} << pw << 1 << "chybi";
        QTest::newRow("graph without names") << "EKONOM" << QStringList{"--report", "grafy"} + pdf << pw << 2 << "needs --sellers";
        QTest::newRow("names on a list report") << "EKONOM" << QStringList{"--report", "predpoklady", "--sellers", "Jan Novák"} + pdf << pw << 2 << "--sellers does not apply to --report predpoklady";
        QTest::newRow("models on the sellers' graph") << "EKONOM" << QStringList{"--report", "grafy", "--sellers", "Jan Novák", "--models", "Golf"} + pdf << pw << 2 << "--models does not apply to --report grafy";
        QTest::newRow("seller beside the sellers") << "EKONOM" << QStringList{"--report", "grafy", "--sellers", "Jan Novák", "--seller", "Petr Malý"} + pdf << pw << 2 << "--seller does not apply to --report grafy: name them in --sellers";
        QTest::newRow("model beside the models") << "EKONOM" << QStringList{"--report", "grafy_1", "--models", "Golf", "--model", "Golf"} + pdf << pw << 2 << "--model does not apply to --report grafy_1";
        QTest::newRow("salesman, graph") << "NOVAK" << QStringList{"--report", "grafy", "--sellers", "Jan Novák"} + pdf << pw << 2 << "not in the salesman's group";
        QTest::newRow("seller not in the list") << "EKONOM" << QStringList{"--report", "grafy", "--sellers", "Jan Novák;Karel Neznámý"} + pdf << pw << 1 << "--sellers: \"Karel Neznámý\" is not in the seller list";
        QTest::newRow("model line not in the list") << "EKONOM" << QStringList{"--report", "grafy_1", "--models", "Trabant"} + pdf << pw << 1 << "--models: \"Trabant\" is not in the model line list";
        // A list of only blanks and a separator names nobody.
        QTest::newRow("no name in the list") << "EKONOM" << QStringList{"--report", "grafy", "--sellers", " ; "} + pdf << pw << 1 << "--sellers names no seller";
        QTest::newRow("workbook folder not there") << "EKONOM" << QStringList{"--export", "pr", "--xlsx", "chybi/OUT"} << pw << 1 << "Sešit nelze vytvořit ve složce";
        // The month-end outputs.
        const QStringList provize{"--report", "provize", "--from", "1.1.2026", "--to", "31.1.2026"};
        QTest::newRow("statement without a period") << "EKONOM" << QStringList{"--report", "provize"} + pdf << pw << 2 << "needs --from";
        QTest::newRow("list filter on the statement") << "EKONOM" << provize + QStringList{"--branch", "S"} + pdf << pw << 2 << "--branch does not apply to --report provize";
        // The dates parse, but from lies after to, which gives status 1.
        QTest::newRow("statement backwards") << "EKONOM" << QStringList{"--report", "provize", "--from", "2.1.2026", "--to", "1.1.2026"} + pdf << pw << 1 << "Datum \"od\" je pozdější než datum \"do\"";
        // The first two days of 2026 hold no fixture deal, so the statement has nothing to list.
        QTest::newRow("statement of no deals") << "EKONOM" << QStringList{"--report", "provize", "--from", "1.1.2026", "--to", "2.1.2026"} + pdf << pw << 1 << "žádné obchody";
        QTest::newRow("salesman, another's statement") << "NOVAK" << provize + QStringList{"--seller", "Petr Malý"} + pdf << pw << 2 << "may name only Jan Novák";
        QTest::newRow("overview rows") << "EKONOM" << QStringList{"--report", "zisk", "--rows", "customer"} + pdf << pw << 2 << "--rows needs seller, branch, model";
        QTest::newRow("overview figure") << "EKONOM" << QStringList{"--export", "zisk", "--figure", "margin"} + xlsx << pw << 2 << "--figure needs total, revenue, cost, count";
        QTest::newRow("overview choice on a list") << "EKONOM" << QStringList{"--report", "predpoklady", "--actual"} + pdf << pw << 2 << "--actual does not apply to --report predpoklady";
        QTest::newRow("salesman, actual overview") << "NOVAK" << QStringList{"--report", "zisk", "--actual"} + pdf << pw << 1 << "expected figures only";
        // 2006 is the earliest year allowed, so its previous year has no deal table.
        QTest::newRow("overview, no year before") << "EKONOM" << QStringList{"--report", "zisk", "--previous-year", "--year", "2006"} + pdf << pw << 1 << "Obchody roku 2005 v databázi nejsou.";
        // The planner's outputs (without --year unless the case gives one).
        const QStringList office{"--report", "d-idezez"}, officeExport{"--export", "d-idezez"};
        // The case gives --year 2026 itself, so badArguments keeps the base with its year and the
        // planner refuses the option.
        QTest::newRow("year on the planner") << "EKONOM" << office + QStringList{"--year", "2026"} + pdf << pw << 2 << "--year does not apply to --report d-idezez: the planner's records belong to no year";
        QTest::newRow("deal filter on the planner") << "EKONOM" << officeExport + QStringList{"--branch", "S"} + xlsx << pw << 2 << "--branch does not apply to --export d-idezez";
        QTest::newRow("seller on the planner report") << "EKONOM" << office + QStringList{"--seller", "Jan Novák"} + pdf << pw << 2 << "--seller does not apply to --report d-idezez";
        QTest::newRow("holder on a deal export") << "EKONOM" << QStringList{"--export", "pr", "--holder", "Autoservis Jih"} + xlsx << pw << 2 << "--holder does not apply to --export pr";
        QTest::newRow("VIN on a deal report") << "EKONOM" << QStringList{"--report", "predpoklady", "--vin", "TMBAAA111"} + pdf << pw << 2 << "--vin does not apply to --report predpoklady";
        QTest::newRow("VIN on the planner export") << "EKONOM" << officeExport + QStringList{"--vin", "TMBAAA111"} + xlsx << pw << 2 << "--vin does not apply to --export d-idezez";
        QTest::newRow("holder on the planner report") << "EKONOM" << office + QStringList{"--holder", "Autoservis Jih"} + pdf << pw << 2 << "--holder does not apply to --report d-idezez";
        QTest::newRow("holder and recipient") << "EKONOM" << officeExport + QStringList{"--holder", "Autoservis Jih", "--recipient", "Jan Malý"} + xlsx << pw << 2 << "--holder and --recipient exclude each other";
        QTest::newRow("empty VIN") << "EKONOM" << office + QStringList{"--vin", " "} + pdf << pw << 2 << "--vin needs a value";
        QTest::newRow("planner report without a file") << "EKONOM" << office << pw << 2 << "--report d-idezez needs --pdf";
        QTest::newRow("PDF for the planner export") << "EKONOM" << officeExport + pdf << pw << 2 << "--export d-idezez needs --xlsx";
        QTest::newRow("unknown VIN") << "EKONOM" << office + QStringList{"--vin", "TMBXXX999"} + pdf << pw << 1 << "no planner record has the VIN TMBXXX999";
        QTest::newRow("holder not in the list") << "EKONOM" << officeExport + QStringList{"--holder", "Neznámý držitel"} + xlsx << pw << 1 << "--holder: \"Neznámý držitel\" is not in the holder list";
        QTest::newRow("recipient of a record, not in the list") << "EKONOM" << officeExport + QStringList{"--recipient", "Eva Nová"} + xlsx << pw << 1 << "--recipient: \"Eva Nová\" is not in the recipient list";
        // The blocked sales manager is turned away from the planner as well, with the message
        // about his profile.
        QTest::newRow("blocked sales manager, planner") << "BLOK" << office + pdf << pw << 1 << "Ve Vašem profilu není nastaveno";
        QTest::newRow("wrong password, planner") << "EKONOM" << office + pdf << QByteArray("jine\n") << 1 << "Neznámé uživatelské heslo";
        QTest::newRow("planner workbook folder not there") << "EKONOM" << officeExport + QStringList{"--xlsx", "chybi/OUT"} << pw << 1 << "Sešit nelze vytvořit ve složce";
    }
    void badArguments()
    {
        QFETCH(QString, login);
        QFETCH(QStringList, options);
        QFETCH(QByteArray, input);
        QFETCH(int, status);
        QFETCH(QString, message);
        Folder folder;
        QStringList args = folder.base(qPrintable(login));
        // A --year of the case replaces the usual one.
        if (const qsizetype y = options.indexOf(QStringLiteral("--year")); y >= 0) {
            args[5] = options[y + 1];
            options.remove(y, 2);
        } else if (options.contains(QStringLiteral("d-idezez"))) {
            args = folder.plannerBase(qPrintable(login));
        }
        const QString out = folder.file(QStringLiteral("OUT"));
        // Each option ending in OUT becomes a path inside the test folder. "OUT" becomes the file
        // that must not appear, and "chybi/OUT" points into a subfolder that does not exist.
        for (QString &o : options)
            if (o.endsWith(QLatin1String("OUT")))
                o = folder.file(o);
        const Run r = runTool(args + options, input);
        QCOMPARE(r.exitCode, status);
        // Every failure is one line with the tool's prefix: a count of exactly one newline rules
        // out extra lines.
        QVERIFY2(r.err.startsWith(QLatin1String("qorreport: ")) && r.err.count(QLatin1Char('\n')) == 1, qPrintable(r.err));
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // Neither the output file nor any file with OUT in its name, hidden ones included, may be
        // left behind.
        QVERIFY(!QFileInfo::exists(out));
        QCOMPARE(QDir(folder.dir()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral("OUT")), QStringList());
    }

    // A file that cannot be written whole: exit 1 with the reason, the earlier file
    // as it was and nothing beside it; a device is neither written into nor replaced.
    void unwritableFiles_data()
    {
        QTest::addColumn<QStringList>("output");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        const QStringList report{"--report", "predpoklady", "--pdf"}, workbook{"--export", "pr", "--xlsx"};
        const QString notAFile = QStringLiteral("není to soubor, ale složka nebo zařízení");
        // /dev/full is a character device, so the tool must refuse it as not a file rather than
        // try to write there.
        QTest::newRow("report to /dev/full") << report << "/dev/full" << notAFile;
        // Our own node of that device: a writer that replaced its target would take it.
        QTest::newRow("export to a device") << workbook << "device" << notAFile;
        // On the small disk the output cannot be written whole, and the message differs for
        // reports and exports.
        QTest::newRow("report on a full disk") << report << "full disk" << "Sestava nebyla uložena";
        QTest::newRow("export on a full disk") << workbook << "full disk" << "Export byl zrušen";
    }
    void unwritableFiles()
    {
        QFETCH(QStringList, output);
        QFETCH(QString, target);
        QFETCH(QString, message);
        Folder folder;
        qor::test::SmallDisk disk("8k");
        QTemporaryDir plain;
        // By default the output goes into a plain temporary folder.
        QString dir = plain.path(), file = plain.filePath(QStringLiteral("vystup"));
        if (target == QLatin1String("/dev/full")) {
            // For /dev/full the folder is cleared, so the listing checks below are skipped and
            // /dev itself is not listed.
            dir.clear();
            file = target;
        } else if (target == QLatin1String("device")) {
            // The device case makes its own device node in the plain folder and is skipped where
            // the test may not create one.
            if (!qor::test::makeFullDevice(file))
                QSKIP("no right to make a device node");
        } else {
            if (!disk.mounted())
                QSKIP("no right to mount a small disk");
            dir = disk.path();
            file = disk.filePath(QStringLiteral("vystup"));
            // On the small disk an earlier file is written first, so the check after the run can
            // show it is intact.
            writeEarlier(file);
        }
        // Hidden and system entries are listed too, so a temporary file left beside the target is
        // caught.
        const QStringList before = dir.isEmpty() ? QStringList() : QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
        const Run r = runTool(folder.base("EKONOM") + output + QStringList{file});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(message) && r.err.contains(file), qPrintable(r.err));
        QCOMPARE(r.out, QString());
        if (!dir.isEmpty())
            QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before);
        // After a full disk the earlier content must be intact. In the device cases the target
        // must still be a character device, not a regular file put in its place.
        if (target == QLatin1String("full disk"))
            QCOMPARE(contents(file), kEarlier);
        else
            QVERIFY(qor::test::isCharDevice(file));
    }

    // A run killed while it writes a big report or export leaves the earlier file
    // as it was and nothing beside it.
    void killedMidWrite_data()
    {
        QTest::addColumn<QStringList>("output");
        QTest::newRow("report") << QStringList{"--report", "predpoklady", "--pdf"};
        QTest::newRow("export") << QStringList{"--export", "pr", "--xlsx"};
    }
    void killedMidWrite()
    {
        QFETCH(QStringList, output);
        Folder folder;
        QSqlQuery q(folder.db->conn->db());
        // The recursive query copies F1 30000 times with invoice numbers K1 to K30000, suffixed
        // customers and costs raised by k. The output is then big enough to catch while it is
        // written. The copies keep F1's branch, so the later run with branch VW leaves them out
        // and stays small.
        QVERIFY2(q.exec(QStringLiteral(
                     "WITH RECURSIVE n(k) AS (SELECT 1 UNION ALL SELECT k + 1 FROM n WHERE k < 30000) "
                     "INSERT INTO qor2026 (CISFAKADP, PROVOZ, PRODEJCE, ODBERATEL, MODELRADA, MODELVOZU, DATUM, "
                     "NAKCENABEZ, PRODCENACE) SELECT 'K' || k, PROVOZ, PRODEJCE, ODBERATEL || ' ' || k, MODELRADA, "
                     "MODELVOZU, DATUM, NAKCENABEZ + k, PRODCENACE FROM n, qor2026 WHERE CISFAKADP = 'F1'")),
                 qPrintable(q.lastError().text()));
        QTemporaryDir out;
        const QString file = out.filePath(QStringLiteral("vystup"));
        writeEarlier(file);
        QProcess p;
        // The process is started directly rather than through runTool, because the test must act
        // while it runs. The password is written and stdin closed as runTool would do.
        p.start(QStringLiteral(QORREPORT_EXE), folder.base("EKONOM") + output + QStringList{file});
        p.write(kPassword);
        p.closeWriteChannel();
        QVERIFY(p.waitForStarted());
        // Stopped once a file it writes in the folder holds 64 KiB.
        const QByteArray fds = QStringLiteral("/proc/%1/fd/").arg(p.processId()).toLatin1();
        const QByteArray inFolder = QFile::encodeName(out.path()) + '/';
        bool killed = false;
        // The loop ends once the run is killed, once it finishes, or after 120000 rounds. Each
        // round waits at most 1 ms for the process.
        for (int round = 0; !killed && !p.waitForFinished(1) && round < 120000; ++round) {
            for (const QString &fd : QDir(QString::fromLatin1(fds)).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
                const QByteArray path = fds + fd.toLatin1();
                char link[4096];
                // readlink does not end its result with a NUL, so the length n bounds the path.
                const ssize_t n = ::readlink(path.constData(), link, sizeof link);
                struct stat st {};
                // Only a file under the output folder counts, once it passes 65536 bytes. SIGKILL
                // cannot be caught, so the tool gets no chance to clean up.
                if (n > 0 && QByteArray(link, int(n)).startsWith(inFolder) && ::stat(path.constData(), &st) == 0
                    && st.st_size > 65536) {
                    ::kill(pid_t(p.processId()), SIGKILL);
                    killed = true;
                    break;
                }
            }
        }
        // A run that finished before reaching 64 KiB in the folder would prove nothing about an
        // interrupted write.
        QVERIFY2(killed, "the run ended before it could be stopped mid-write");
        QVERIFY(p.waitForFinished());
        // After the kill the folder holds only the target and its earlier bytes: no partial
        // output, temporary or otherwise.
        QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("vystup")});
        QCOMPARE(contents(file), kEarlier);
        // The next run writes it whole.
        const Run r = runTool(folder.base("EKONOM") + QStringList{"--branch", "VW"} + output + QStringList{file});
        // The rerun succeeds into the same name, and the folder still holds only that one file.
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("vystup")});
    }

    // A database the user may only read, file and folder, in WAL mode as qordb makes
    // it: a report needs no write and is made; a password still in its typed form
    // stays so; nothing is written to or beside the database.
    void readOnlyDatabase()
    {
        Folder folder;
        // This user's password is stored as typed, not hashed. The unchanged database bytes at the
        // end show the tool did not try to rewrite it.
        folder.db->insert(QStringLiteral("pass"), {{{"JMENOAPRIJ", "Věra Stará"}, {"LOGIN", "STARA"},
                                                    {"PASS", QString::fromUtf8(kPassword.trimmed())}, {"ADM", true},
                                                    {"USR", false}}});
        QSqlQuery wal(folder.db->conn->db());
        // WAL mode is recorded in the database file itself, so the read-only run meets it when it
        // opens the file.
        QVERIFY2(wal.exec(QStringLiteral("PRAGMA journal_mode=WAL")), qPrintable(wal.lastError().text()));
        // finish releases the statement so that closing the connection below can complete.
        wal.finish();
        folder.db->conn->close();   // the last connection: its -wal and -shm go with it
        const QString db = folder.file(QStringLiteral("qor.db"));
        // This listing, taken after the close, is what the folder must still match after the run.
        const QStringList files = QDir(folder.dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QVERIFY(!files.contains(QStringLiteral("qor.db-wal")));
        const QByteArray bytes = contents(db);
        const QByteArray dbName = QFile::encodeName(db), dirName = QFile::encodeName(folder.dir());
        // With the database at 0444 and the folder at 0555, no file can be changed or created
        // there. That covers the -wal and -shm files as well.
        QVERIFY(::chmod(dbName.constData(), 0444) == 0 && ::chmod(dirName.constData(), 0555) == 0);
        // The guard gives the folder back its write bit when the test leaves, so the temporary
        // folder can be removed.
        const auto writable = qScopeGuard([&] { ::chmod(dirName.constData(), 0700); });
        QTemporaryDir out;
        ::chmod(QFile::encodeName(out.path()).constData(), 0777);
        // Root may write anything: the tool runs as a user who may not.
        const bool root = ::geteuid() == 0;
        // The run gets the output folder as HOME and no XDG_RUNTIME_DIR. The output folder was
        // made 0777 so the unprivileged user can write the PDF there.
        const auto asReader = [&](QProcess &p) {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("HOME"), out.path());
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            p.setProcessEnvironment(env);
            if (root)
                p.setChildProcessModifier([] {
                    // Supplementary groups are dropped first, then the group, then the user,
                    // because after setuid the process can no longer change its groups. Any
                    // failure ends the child with 127, which fails the exit check.
                    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                        ::_exit(127);
                });
        };
        const QString pdf = out.filePath(QStringLiteral("sestava.pdf"));
        // Under root the run happens as user and group 65534, so the file modes above really bind
        // it.
        const Run r = runTool(folder.base("STARA") + QStringList{"--report", "predpoklady", "--pdf", pdf}, kPassword, asReader);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.err, QString());
        const QString text = pdfText(pdf);
        for (const QString &customer : kAll2026)
            QVERIFY2(text.contains(customer), qPrintable(customer));
        // The folder listing and the database bytes must be exactly as before: no WAL side files,
        // no journal, no rewritten password.
        QCOMPARE(QDir(folder.dir()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), files);
        QVERIFY(contents(db) == bytes);
    }

    // The month-end outputs over the demo data, read back and compared with SQL sums of the same deals.
    void monthEndOnDemoData()
    {
        std::unique_ptr<TestDb> db = TestDb::create(Dialect::SQLite, QStringLiteral("monthend"));
        // Two demo years of 150 deals each feed the month-end outputs, so last year's columns have
        // data to compare.
        qordb::DemoOptions opt;
        opt.fromYear = 2025;
        opt.toYear = 2026;
        opt.dealsPerYear = 150;
        opt.trialDeals = 5;
        opt.today = QDate(2026, 12, 13);
        qordb::DemoResult demo;
        QString error;
        QVERIFY2(qordb::fillDemo(db->conn->db(), db->dialect(), opt, &demo, &error), qPrintable(error));
        const QString dir = db->dir.path();
        QFile dat(db->dir.filePath(QStringLiteral("server.dat")));
        QVERIFY(dat.open(QIODevice::WriteOnly));
        dat.write("[MSSQL]\nQOR_hostname_Text=localhost\nQOR_DataBase_Text=qor.db\nQOR_Driver_Text=SQLite\n");
        dat.close();
        QDir().mkpath(db->dir.filePath(QStringLiteral("print")));
        for (const QString &name : QDir(QStringLiteral(QOR_PRINT_DIR)).entryList({QStringLiteral("*.html")}))
            QFile::copy(QStringLiteral(QOR_PRINT_DIR "/") + name, db->dir.filePath(QStringLiteral("print/") + name));
        // Looks up each demo user's generated password. An unknown login yields empty stdin, which
        // the tool refuses as no password.
        auto passwordOf = [&](const char *login) {
            for (const qordb::DemoUser &u : demo.users)
                if (u.login == QLatin1String(login))
                    return u.password.toUtf8() + "\n";
            return QByteArray();
        };
        auto base = [&](const char *login) {
            return QStringList{dir, "--login", QLatin1String(login), "--password-stdin", "--year", "2026"};
        };
        auto rows = [&](const QString &sql) { return db->rows(sql); };
        // Amounts as the pages print them, blanks left out on both sides.
        auto squeezed = [](const QString &t) {
            QString out;
            for (const QChar c : t)
                if (!c.isSpace())
                    out += c;
            return out;
        };
        // Formats an amount as printed and squeezes it. For example, 1234.5 becomes "1 234,50"
        // with the Czech locale and then "1234,50".
        auto amount = [&](double v) { return squeezed(QLocale(QLocale::Czech).toString(v, 'f', 2)); };

        // The statement of the first quarter: a statement per seller with his sums.
        const QString pdf = db->dir.filePath(QStringLiteral("provize.pdf"));
        Run r = runTool(base("ekonom") + QStringList{"--report", "provize", "--from", "1.1.2026", "--to", "31.3.2026", "--pdf", pdf},
                        passwordOf("ekonom"));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QString text = pdfText(pdf);
        // Per seller, the deal count and the sums of PRODPROV and PRODPROVDO over the first
        // quarter. coalesce turns a seller with only NULLs into 0.
        const QList<QVariantList> sellers = rows(QStringLiteral(
            "select PRODEJCE, count(*), coalesce(sum(PRODPROV), 0), coalesce(sum(PRODPROVDO), 0) from qor2026 "
            "where date(DATUM) between '2026-01-01' and '2026-03-31' group by PRODEJCE"));
        // At least two sellers are needed, or the one-statement-per-seller split would not be
        // tested.
        QVERIFY(sellers.size() > 1);
        // Each statement has one signature line, so their count equals the number of sellers.
        QCOMPARE(text.count(QStringLiteral("Podpis prodejce")), sellers.size());
        const QString flat = squeezed(text);
        for (const QVariantList &s : sellers) {
            const QString name = s[0].toString();
            QVERIFY2(flat.contains(squeezed(QStringLiteral("Součty prodejce %1 (%2 obchodů)").arg(name).arg(s[1].toInt()))),
                     qPrintable(name));
            // Each seller's two sums and their difference must appear as printed amounts.
            for (double v : {s[2].toDouble(), s[3].toDouble(), s[2].toDouble() - s[3].toDouble()})
                QVERIFY2(flat.contains(amount(v)), qPrintable(name + QLatin1Char(' ') + amount(v)));
        }
        // A salesman gets his own statement whatever he asks for.
        r = runTool(base("novak") + QStringList{"--report", "provize", "--from", "1.1.2026", "--to", "31.12.2026", "--pdf", pdf},
                    passwordOf("novak"));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(pdfText(pdf).count(QStringLiteral("Podpis prodejce")), 1);

        // The overview by branch, actual revenues, with last year: the workbook's cells against SQL.
        const QString xlsx = db->dir.filePath(QStringLiteral("zisk.xlsx"));
        // Columns run: the branch title, then three per month (this year, last year, change in %),
        // then this year's total, last year's total and the change. total is therefore size minus
        // 3.
        r = runTool(base("ekonom") + QStringList{"--export", "zisk", "--rows", "branch", "--figure", "revenue", "--actual",
                                                 "--previous-year", "--xlsx", xlsx},
                    passwordOf("ekonom"));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QJsonArray sheet = readBack(xlsx)[QStringLiteral("rows")].toArray();
        const QJsonArray titles = sheet[0].toArray();
        QCOMPARE(titles[0].toObject()[QStringLiteral("v")].toString(), QStringLiteral("Provozovna"));
        QCOMPARE(titles[1].toObject()[QStringLiteral("v")].toString(), QStringLiteral("leden 2026"));
        QCOMPARE(titles[2].toObject()[QStringLiteral("v")].toString(), QStringLiteral("leden 2025"));
        QCOMPARE(titles[3].toObject()[QStringLiteral("v")].toString(), QStringLiteral("leden změna %"));
        const int total = int(titles.size()) - 3;   // "Celkem 2026", then last year's and the change
        QCOMPARE(titles[total].toObject()[QStringLiteral("v")].toString(), QStringLiteral("Celkem 2026"));
        const std::pair<const char *, const char *> branches[] = {{"S", "Škoda"}, {"VW", "VW Osobní"}, {"VWU", "VW Užitkové"}, {"O", "Ojeté vozy"}};
        for (const auto &[code, name] : branches) {
            int line = -1;
            // The branch's row is found by its printed name in the first cell.
            for (int k = 1; k < sheet.size(); ++k)
                if (sheet[k].toArray()[0].toObject()[QStringLiteral("v")].toString() == QString::fromUtf8(name))
                    line = k;
            QVERIFY2(line > 0, name);
            const QJsonArray cells = sheet[line].toArray();
            // This year's total sits at total and last year's at total+1. Each is compared with
            // the SQL sum of SKUTVYN in whole cents via qRound64, so binary rounding cannot fail
            // the test.
            for (const auto &[year, column] : {std::pair{2026, total}, std::pair{2025, total + 1}}) {
                const double sql = rows(QStringLiteral("select coalesce(sum(SKUTVYN), 0) from qor%1 where PROVOZ = '%2'")
                                            .arg(year).arg(QLatin1String(code))).first()[0].toDouble();
                QCOMPARE(qRound64(cells[column].toObject()[QStringLiteral("v")].toDouble() * 100), qRound64(sql * 100));
            }
            // The January column, index 1, must equal the SQL sum of SKUTVYN over the deals dated
            // in month 01.
            const double january = rows(QStringLiteral("select coalesce(sum(SKUTVYN), 0) from qor2026 where PROVOZ = '%1' "
                                                       "and strftime('%m', DATUM) = '01'").arg(QLatin1String(code))).first()[0].toDouble();
            QCOMPARE(qRound64(cells[1].toObject()[QStringLiteral("v")].toDouble() * 100), qRound64(january * 100));
        }

        // With the filter options: a branch and a period, by seller; the totals column against SQL.
        r = runTool(base("ekonom") + QStringList{"--export", "zisk", "--branch", "VW", "--from", "1.2.2026", "--to", "1.9.2026",
                                                 "--xlsx", xlsx},
                    passwordOf("ekonom"));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QJsonArray filtered = readBack(xlsx)[QStringLiteral("rows")].toArray();
        // The strict comparisons leave out both end days of the period, as the tool is expected
        // to.
        const QList<QVariantList> bySeller = rows(QStringLiteral(
            "select PRODEJCE, sum(ROZDIL5) from qor2026 where PROVOZ = 'VW' and date(DATUM) > '2026-02-01' "
            "and date(DATUM) < '2026-09-01' group by PRODEJCE order by PRODEJCE"));
        // The sheet has the title row, one row per seller and one totals row.
        QCOMPARE(filtered.size(), bySeller.size() + 2);   // titles, a row per seller, the totals
        for (const QVariantList &s : bySeller) {
            bool found = false;
            for (const QJsonValue &line : filtered) {
                const QJsonArray cells = line.toArray();
                if (cells[0].toObject()[QStringLiteral("v")].toString() != s[0].toString())
                    continue;
                found = true;
                // A seller's last cell must equal the SQL sum of ROZDIL5 for that seller, in whole
                // cents.
                QCOMPARE(qRound64(cells.last().toObject()[QStringLiteral("v")].toDouble() * 100), qRound64(s[1].toDouble() * 100));
            }
            QVERIFY2(found, qPrintable(s[0].toString()));
        }

        // The overview printed: by seller, the deal count.
        const QString zisk = db->dir.filePath(QStringLiteral("zisk.pdf"));
        r = runTool(base("ekonom") + QStringList{"--report", "zisk", "--rows", "seller", "--figure", "count", "--pdf", zisk},
                    passwordOf("ekonom"));
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        const QString printed = pdfText(zisk);
        QVERIFY(printed.contains(QStringLiteral("Přehled hrubého zisku 2026")));
        for (const QVariantList &s : rows(QStringLiteral("select PRODEJCE, count(*) from qor2026 group by PRODEJCE"))) {
            // The escaped seller name is followed somewhere later on the same line by the deal
            // count, which must end that line. Multiline mode makes $ match every line end.
            const QRegularExpression line(QRegularExpression::escape(s[0].toString()) + QStringLiteral("\\s.*\\s") + s[1].toString() + QStringLiteral("\\s*$"),
                                          QRegularExpression::MultilineOption);
            QVERIFY2(line.match(printed).hasMatch(), qPrintable(s[0].toString()));
        }

        // A salesman sees the expected figures only.
        r = runTool(base("novak") + QStringList{"--report", "zisk", "--actual", "--pdf", zisk}, passwordOf("novak"));
        // Actual figures are refused to a salesman with status 1, even in the printed form.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QLatin1String("expected figures only")), qPrintable(r.err));
    }

    void notAProgramFolder()
    {
        QTemporaryDir empty;
        // The folder has no server.dat, so the tool must stop with one line naming that file
        // before any login is tried.
        const Run r = runTool({empty.path(), "--login", "EKONOM", "--password-stdin", "--year", "2026", "--report",
                               "predpoklady", "--pdf", empty.filePath(QStringLiteral("a.pdf"))});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QLatin1String("server.dat")), qPrintable(r.err));
        QCOMPARE(r.err.count(QLatin1Char('\n')), 1);
    }
};

QTEST_MAIN(TestQorreport)
#include "tst_qorreport.moc"
