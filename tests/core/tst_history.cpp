// The change history as the program writes and shows it: the session records the
// changes of the deals and of the planner's records under the logged-in user; the
// list of one record and of the listed deals over a period, its labels, order,
// alignment and filter, and its workbook and pages.

#include "app/session.h"
#include "platform/scripted.h"
#include "reports/changehistory.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

using namespace qor;
using namespace qor::report;
using qor::test::TestDb;

namespace {

// A program folder with two users, deals and a planner record, logged in as `login`.
struct World {
    std::unique_ptr<TestDb> db;
    ScriptedMessages messages;
    ScriptedClock clock;
    std::unique_ptr<Session> session;

    // Sets up the folder, writes the two settings files and then starts and logs in the session,
    // in that order, because the session reads both files in start(). The login is given in lower
    // case while the stored LOGIN values are upper case, and the history later shows the
    // upper-case form.
    explicit World(const QString &login)
    {
        // The database is destroyed after the session because members are destroyed in reverse
        // order of declaration. The session is declared last and also needs the messages and clock
        // it was given by reference.
        db = TestDb::create(Dialect::SQLite, QStringLiteral("history"));
        db->insert(QStringLiteral("pass"),
                   {{{"JMENOAPRIJ", "Eva Adminová"}, {"LOGIN", "EVA"}, {"PASS", "x"}, {"ADM", true}},
                    {{"JMENOAPRIJ", "Jan Novák"}, {"LOGIN", "JAN"}, {"PASS", "x"}, {"USR", true}}});
        // Deal A1 starts with PRODCENACE 1000 and no ODBERATEL. This is why the first test expects
        // 1000 as a "before" value and an empty "before" for the buyer.
        db->insert(QStringLiteral("qor2026"),
                   {{{"CISFAKADP", "A1"}, {"PROVOZ", "S"}, {"PRODEJCE", "Jan Novák"}, {"PRODCENACE", 1000.0}},
                    {{"CISFAKADP", "A2"}, {"PROVOZ", "VW"}, {"PRODEJCE", "Eva Adminová"}, {"PRODCENACE", 2000.0}}});
        // The telephone number is stored as a double. The history is expected to show a later
        // number of this kind without decimals.
        db->insert(QStringLiteral("eoffice"), {{{"Klient", "Příjemce s.r.o."}, {"VIN", "TMB1"}, {"Tel_k", 602111222.0}}});
        QFile dat(QDir(db->dir.path()).filePath(QStringLiteral("server.dat")));
        dat.open(QIODevice::WriteOnly);
        dat.write("[MSSQL]\nQOR_hostname_Text=localhost\nQOR_DataBase_Text=qor.db\nQOR_Driver_Text=SQLite\n");
        dat.close();
        QFile ini(QDir(db->dir.path()).filePath(QStringLiteral("qor.ini")));
        ini.open(QIODevice::WriteOnly);
        // The query text given here selects from qor2026, the table the deals were inserted into
        // above.
        ini.write("[QOR]\nEditNastav_ex_Text=SELECT * from qor2026\n");
        ini.close();
        session = std::make_unique<Session>(messages, clock);
        // QVERIFY inside a constructor only returns from the constructor, so a failure here is
        // recorded and the test slot goes on.
        QVERIFY(session->start(db->dir.path()) == Session::Start::Ok);
        QVERIFY(session->login(login, QStringLiteral("x")) == Session::Login::Success);
    }
    // Walks the session's deal dataset from its first row and stops on the deal with the given
    // invoice number. Callers then read key() from the current row. When nothing matches, it
    // returns false with the cursor at the end.
    bool seek(const QString &adp)
    {
        ClientDataset &d = session->deals();
        for (d.first(); !d.eof(); d.next())
            if (d.text(deal::CISFAKADP) == adp)
                return true;
        return false;
    }
};

// Builds one history row with a fixed user and a default time. An empty field makes it an Insert,
// any other field an Update. For example, entry("qor2026", 1, "", "", "…: A1") is an Insert, which
// the field filter lists as "Nový záznam".
HistoryEntry entry(const char *table, qint64 key, const char *field, const char *before, const char *after,
                   QDateTime when = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)))
{
    HistoryEntry e;
    e.table = QLatin1String(table);
    e.key = key;
    e.field = QString::fromUtf8(field);
    e.kind = e.field.isEmpty() ? history::Kind::Insert : history::Kind::Update;
    e.before = QString::fromUtf8(before);
    e.after = QString::fromUtf8(after);
    e.when = when;
    e.login = QStringLiteral("JAN");
    e.name = QStringLiteral("Jan Novák");
    return e;
}

} // namespace

class TestHistory : public QObject {
    Q_OBJECT

private slots:
    // The session writes the history of the deals and of the planner's records under
    // the user who is logged in; the form's list reads it back newest first.
    void sessionRecordsUnderTheUser()
    {
        World w(QStringLiteral("jan"));
        ClientDataset &deals = w.session->deals();
        QVERIFY(w.seek(QStringLiteral("A1")));
        // The key is taken while the cursor is on A1, before any edit, so it names the record
        // whose history is read back.
        const qint64 key = deals.key().toLongLong();
        // First change: two fields in one post and apply, price 1000 to 1500 and a buyer where
        // there was none. It produces two history rows.
        deals.edit();
        deals.setValue(deal::PRODCENACE, 1500.0);
        deals.setValue(deal::ODBERATEL, QStringLiteral("Nový odběratel"));
        deals.post();
        QVERIFY(deals.applyUpdates(0).ok());
        // Second change: only the price, 1500 to 1750.25. It becomes the newest row, shown with a
        // decimal comma as "1750,25".
        deals.edit();
        deals.setValue(deal::PRODCENACE, 1750.25);
        deals.post();
        QVERIFY(deals.applyUpdates(0).ok());

        ClientDataset &office = w.session->ds(Session::Office);
        office.first();
        const qint64 officeKey = office.key().toLongLong();
        office.edit();
        office.setValue(office::Tel_k, 777888999.0);
        office.post();
        QVERIFY(office.applyUpdates(0).ok());

        std::vector<HistoryEntry> got;
        QString error;
        // Reads only rows of table qor2026 with A1's key. The office change below is stored under
        // table eoffice and must not appear here. On failure the error text is printed.
        QVERIFY2(readRecordHistory(w.session->connection(), QStringLiteral("qor2026"), key, &got, &error), qPrintable(error));
        // This model has five columns. The period list, which reads the Record column, is built
        // with true instead.
        HistoryModel model(false);
        model.setEntries(std::move(got));
        // Three rows: two from the first change and one from the second.
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.columnCount(), 5);
        QStringList rows;
        for (int r = 0; r < model.rowCount(); ++r)
            rows << QStringList{model.text(r, HistoryModel::Who), model.text(r, HistoryModel::Field),
                                model.text(r, HistoryModel::Before), model.text(r, HistoryModel::After)}
                        .join(QLatin1Char('|'));
        // Newest first; the two fields of one change in the form's order, the later listed first.
        QCOMPARE(rows, (QStringList{"Jan Novák (JAN)|Prodejní cena celkem|1500|1750,25",
                                    "Jan Novák (JAN)|Prodejní cena celkem|1000|1500",
                                    "Jan Novák (JAN)|Odběratel||Nový odběratel"}));

        // got was moved from. clear() puts it back into a known empty state before it is reused.
        got.clear();
        // The same reader with table eoffice finds only the telephone change. Tel_k is shown under
        // its form label, and its double value is shown without a decimal part.
        QVERIFY(readRecordHistory(w.session->connection(), QStringLiteral("eoffice"), officeKey, &got, &error));
        model.setEntries(std::move(got));
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.text(0, HistoryModel::Field), QStringLiteral("Telefon příjemce"));
        QCOMPARE(model.text(0, HistoryModel::After), QStringLiteral("777888999"));
    }

    // Labels as the forms show them, fields shown twice told apart; amounts right-aligned.
    void labelsAndAlignment()
    {
        // Each case gives the table, the stored field name, the expected label, and whether the
        // After column of such a change is right-aligned. DODMONT and DODMONT1 get different
        // suffixes, and a lower-case name on table qor is also looked up.
        const struct {
            const char *table, *field, *label;
            bool amount;
        } cases[] = {
            {"qor2026", "CENACENIK", "Ceníková cena vozu", true},
            {"qor", "cisfakadp", "Č. faktury ADP", false},
            {"qor2026", "DODMONT", "Dodatečná montáž (náklady)", true},
            {"qor2026", "DODMONT1", "Dodatečná montáž (výnosy)", true},
            {"qor2026", "ROZDIL5", "Marže celkem (výnosy)", true},
            {"qor2026", "ROZDIL1", "Marže celkem (celkem vše)", true},
            {"qor2026", "ZAMEK", "Uzamknout obchod", false},
            {"qor2026", "DATUM", "Datum", false},
            {"qor2026", "DODMONTROZ", "DM - rozdíl", true},   // on no form: its grid title
            {"eoffice", "Klient", "Příjemce", false},
            {"eoffice", "Tel", "Telefon držitele", true},
            {"eoffice", "AlarmTxt2", "2. Text upozornění", false},
        };
        // Every entry has the same default time. Row r of the model is then expected to match
        // cases[r], so this relies on equal times keeping the input order.
        std::vector<HistoryEntry> entries;
        for (const auto &c : cases) {
            QCOMPARE(historyFieldLabel(QLatin1String(c.table), QLatin1String(c.field)), QString::fromUtf8(c.label));
            entries.push_back(entry(c.table, 1, c.field, "1", "2"));
        }
        HistoryModel model(true);
        model.setEntries(entries);
        for (int r = 0; r < model.rowCount(); ++r) {
            // The alignment role comes back as an int and is turned into flags. Only the After
            // column follows the amount flag; the Field column is never right-aligned.
            const Qt::Alignment align = Qt::Alignment(model.data(model.index(r, HistoryModel::After), Qt::TextAlignmentRole).toInt());
            QCOMPARE(bool(align & Qt::AlignRight), cases[r].amount);
            QVERIFY(!(Qt::Alignment(model.data(model.index(r, HistoryModel::Field), Qt::TextAlignmentRole).toInt()) & Qt::AlignRight));
        }
    }

    // The filter by field shows only that field's changes; its choices are the changed fields.
    void filterByField()
    {
        HistoryModel model(false);
        // Four rows at one time: the same field twice, another field and one Insert.
        model.setEntries({entry("qor2026", 1, "SLEVA", "1", "2"), entry("qor2026", 1, "CENACENIK", "1", "2"),
                          entry("qor2026", 1, "SLEVA", "2", "3"), entry("qor2026", 1, "", "", "Č. faktury ADP: A1")});
        // The choices are labels, without duplicates and in sorted order, and the Insert adds
        // "Nový záznam". In this example, two SLEVA rows give one "Sleva".
        QCOMPARE(model.fieldChoices(), (QStringList{"Ceníková cena vozu", "Nový záznam", "Sleva"}));
        // The filter takes the label, not the stored field name.
        model.setFieldFilter(QStringLiteral("Sleva"));
        QCOMPARE(model.rowCount(), 2);
        // The two filtered rows keep their input order, 2 before 3, because their times are equal.
        QCOMPARE(model.text(0, HistoryModel::After), QStringLiteral("2"));
        QCOMPARE(model.text(1, HistoryModel::After), QStringLiteral("3"));
        QCOMPARE(model.fieldChoices().size(), 3);   // the choices stay while filtered
        // An empty filter shows all four rows again.
        model.setFieldFilter({});
        QCOMPARE(model.rowCount(), 4);
    }

    // The main window's list: the changes of the listed deals only, within the whole days
    // of the period; each named by its deal's invoice number.
    void periodOfListedDeals()
    {
        World w(QStringLiteral("eva"));
        ClientDataset &deals = w.session->deals();
        QVERIFY(w.seek(QStringLiteral("A1")));
        // Both keys are needed: A2's row is written to history and must be left out because A2 is
        // not listed.
        const qint64 a1 = deals.key().toLongLong();
        QVERIFY(w.seek(QStringLiteral("A2")));
        const qint64 a2 = deals.key().toLongLong();
        auto at = [](int day, int h, int m, int s) { return QDateTime(QDate(2026, 3, day), QTime(h, m, s)); };
        // The rows are inserted directly on the test database, so their times can be set to the
        // exact second around the period's limits.
        QSqlQuery q(w.db->conn->db());
        // Every row is a SLEVA update by the same user. NOVA gets the text of its own time, so
        // each row's value is different.
        QVERIFY(q.prepare(QStringLiteral("INSERT INTO historie (TABULKA, KLIC, POLE, DRUH, NOVA, LOGIN, JMENO, CAS) "
                                         "VALUES (?, ?, 'SLEVA', 'U', ?, 'EVA', 'Eva Adminová', ?)")));
        const struct {
            const char *table;
            qint64 key;
            QDateTime when;
        } rows[] = {
            {"qor2026", a1, at(1, 23, 59, 59)},   // the day before
            {"qor2026", a1, at(2, 0, 0, 0)},      // first moment
            {"qor2026", a2, at(3, 12, 0, 0)},     // not listed
            {"qor2026", a1, at(4, 23, 59, 59)},   // last moment
            {"qor2026", a1, at(5, 0, 0, 0)},      // the day after
            {"qor", a1, at(3, 12, 0, 0)},         // another year's table
        };
        for (const auto &r : rows) {
            q.addBindValue(QLatin1String(r.table));
            q.addBindValue(r.key);
            q.addBindValue(history::timeText(r.when));
            // CAS is written as "yyyy-MM-dd HH:mm:ss".
            q.addBindValue(r.when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        // With this filter, listedDeals yields only A1's key.
        deals.setFilter(QStringLiteral("CISFAKADP = 'A1'"));
        deals.setFiltered(true);
        std::vector<HistoryEntry> got;
        QString error;
        // The period is the whole days from 2 to 4 March. Worked through the six rows: 2.3 0:00:00
        // and 4.3 23:59:59 are kept. 1.3 23:59:59 and 5.3 0:00:00 fall outside the days. A2 is not
        // listed, and table qor is not qor2026. That leaves 2 rows.
        QVERIFY2(readPeriodHistory(w.session->connection(), QStringLiteral("qor2026"), listedDeals(deals), QDate(2026, 3, 2),
                                   QDate(2026, 3, 4), &got, &error),
                 qPrintable(error));
        HistoryModel model(true);
        model.setEntries(std::move(got));
        QCOMPARE(model.rowCount(), 2);
        // The Record column shows the deal's invoice number A1, not its key.
        QCOMPARE(model.text(0, HistoryModel::Record), QStringLiteral("A1"));
        // Newest first. Day, month and hour have no leading zero, so midnight is shown as
        // "0:00:00".
        QCOMPARE(model.text(0, HistoryModel::When), QStringLiteral("4.3.2026 23:59:59"));
        QCOMPARE(model.text(1, HistoryModel::When), QStringLiteral("2.3.2026 0:00:00"));

        // The same list as pages and as a workbook.
        const auto pages = model.pages(QStringLiteral("Historie změn"));
        QCOMPARE(pages->pageCount(), 1);
        const QString text = pages->pageText(0);
        // "3.3.2026" must be absent: it would appear only through the unlisted deal's row or the
        // qor row.
        QVERIFY2(text.contains(QStringLiteral("4.3.2026 23:59:59")) && text.contains(QStringLiteral("Eva Adminová (EVA)"))
                     && !text.contains(QStringLiteral("3.3.2026")),
                 qPrintable(text));
        const QString file = QDir(w.db->dir.path()).filePath(QStringLiteral("historie.xlsx"));
        QVERIFY2(model.writeWorkbook(file, &error), qPrintable(error));
        // The workbook is only checked to be written and non-empty.
        QVERIFY(QFile(file).size() > 0);
    }
};

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
