// The client dataset over a small SQLite fixture: filter terms, index order,
// bookmarks, editing, the text search and emptying.

#include "data/amount.h"
#include "data/dataset.h"
#include "data/radixsort.h"
#include "deals/search.h"
#include "platform/scripted.h"
#include "testdb.h"

#include <QCollator>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <limits>
#include <numeric>

using namespace qor;
using qor::test::TestDb;

namespace {
// Midnight of the given day; the arguments go day, month, year, as Czech dates are written.
QDateTime day(int d, int m, int y) { return QDateTime(QDate(y, m, d), QTime(0, 0)); }

// Builds one row for TestDb::insert; invoice number, branch and date are inserted last, so they
// replace the same keys if more holds them.
QVariantMap dealRow(const QString &adp, const QString &provoz, const QDateTime &datum, QVariantMap more = {})
{
    more.insert(QStringLiteral("CISFAKADP"), adp);
    more.insert(QStringLiteral("PROVOZ"), provoz);
    more.insert(QStringLiteral("DATUM"), datum);
    return more;
}

// Invoice numbers of the records in the dataset's current order and filter; positions 0 to
// recordCount − 1 cover only what is listed.
QStringList listed(ClientDataset &ds)
{
    QStringList out;
    const int f = ds.field(QStringLiteral("CISFAKADP"));
    for (int p = 0; p < ds.recordCount(); ++p)
        out << ds.textAt(p, f);
    return out;
}
} // namespace

// QtTest runs the slots in declared order and most share ds: each slot that filters, sorts or
// edits switches the filter off, clears the index or calls cancelUpdates before it ends, while the
// indexes "pro" and "odber" added by indexOrder are used by later slots.
class TestDataset : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    // The 2026 deal dataset over the seven fixture rows A1 to A7, opened once in initTestCase.
    std::unique_ptr<ClientDataset> ds;

private slots:
    // Fixture: A5 has no date, A2 is locked with the lock text, A4 has an empty lock text,
    // PODPORADOS is 0 on A2 and missing on A1, A5, A6 and A7, and A1 and A6 share a seller; many
    // expectations below rest on exactly these rows.
    void initTestCase()
    {
        db = TestDb::create(Dialect::SQLite, QStringLiteral("ds"));
        const QString locked = QStringLiteral("Obchod je uzamčen");
        db->insert(QStringLiteral("qor2026"), {
            dealRow("A1", "S", day(1, 3, 2026), {{"ODBERATEL", "O'Brien Auto s.r.o."}, {"CISLO9", 0.0}, {"PRODEJCE", "Jan Novák"}}),
            dealRow("A2", "VW", day(2, 3, 2026), {{"ODBERATEL", "hrad"}, {"ZAMEK", true}, {"ZAMEK1", locked}, {"PODPORADOS", 0.0}}),
            dealRow("A3", "O", day(3, 3, 2026), {{"ODBERATEL", "Chata"}, {"PODPORADOS", 5000.0}, {"CISLO9", 1.0}}),
            dealRow("A4", "VWU", day(31, 12, 2025), {{"ODBERATEL", "Cihla"}, {"ZAMEK1", ""}, {"PODPORADOS", 10000.0}}),
            dealRow("A5", "X", QDateTime(), {{"ODBERATEL", "alfa"}}),
            dealRow("A6", "S", day(5, 3, 2026), {{"ODBERATEL", "Dům"}, {"PRODEJCE", "Jan Novák"}}),
            dealRow("A7", "VW", day(1, 1, 2026), {{"ODBERATEL", "ALFA"}}),
        });
        ds = std::make_unique<ClientDataset>(catalogue::dealTable(2026));
        ds->open(*db->conn, QStringLiteral("select * from qor2026"));
        QCOMPARE(ds->recordCount(), 7);
    }

    // Texts a year holds: near twins, lengths around the eight-byte steps of the
    // hash, the empty text; enough of them that the table grows many times.
    void dictionaryKeepsOneIdPerText()
    {
        StringDict dict;
        // The empty text, two one-letter texts differing in case, lengths 7, 8 and 9 around the
        // eight-byte steps, a nine-byte text ending in a NUL byte that must stay distinct from
        // "abcdefgh", and a text with a non-ASCII letter.
        std::vector<std::string> texts{"", "a", "A", "abcdefg", "abcdefgh", "abcdefghi", std::string("abcdefgh\0", 9), "Škoda Octavia"};
        // (k * 7919) % 1000003 gives 20000 different values because 1000003 is prime and k stays
        // below it, so every added text is new; k = 1 gives "TMBJF1007919".
        for (int k = 0; k < 20000; ++k)
            texts.push_back("TMBJF" + std::to_string(1000000 + k * 7919 % 1000003));
        std::vector<uint32_t> ids;
        for (const std::string &t : texts)
            ids.push_back(dict.intern(t));
        // Each distinct text got its own id, so the size equals the number of texts.
        QCOMPARE(dict.size(), uint32_t(texts.size()));
        for (size_t k = 0; k < texts.size(); ++k) {
            // Ids are handed out in order of first intern, starting at 0.
            QCOMPARE(ids[k], uint32_t(k));
            QCOMPARE(dict.view(ids[k]), std::string_view(texts[k]));
            // Interning again returns the existing id without growing the dictionary, as the size
            // check after the loop confirms.
            QCOMPARE(dict.intern(texts[k]), ids[k]);
            QCOMPARE(dict.find(texts[k]), ids[k]);
        }
        QCOMPARE(dict.size(), uint32_t(texts.size()));
        // find gives kNone for a prefix of stored texts, a text differing only in its last byte,
        // one with a trailing blank and one without its háček.
        for (const char *absent : {"TMBJF", "abcdefgh\1", "a ", "Skoda Octavia"})
            QCOMPARE(dict.find(absent), StringDict::kNone);
    }

    // A load of many rows interns its texts in batches beside the reading: every
    // cell ends in its own row, empty values and empty texts included. PostgreSQL
    // gives them in several slices, the last one empty or not. A compound select
    // sorted as a whole gives its rows from each part in turn, each part from its own place.
    void loadKeepsEveryTextInItsRow_data()
    {
        // dialect as int, the number of rows to load and the select that reads them.
        QTest::addColumn<int>("dialect");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("select");
        const QString sorted = QStringLiteral("select * from qor2026 order by CISFAKADP");
        QTest::newRow("sqlite") << int(Dialect::SQLite) << 2600 << sorted;
        // The two parts hold every row between them and the order by covers the union, so row k
        // still lists at position k.
        QTest::newRow("sqlite, parts in turn")
            << int(Dialect::SQLite) << 2600
            << QStringLiteral("select * from qor2026 where PROVOZ = 'S' union all "
                              "select * from qor2026 where PROVOZ <> 'S' order by CISFAKADP");
        // 9000 rows end in a part-filled slice; 8192 is the case named for whole slices.
        QTest::newRow("postgresql") << int(Dialect::PostgreSQL) << 9000 << sorted;
        QTest::newRow("postgresql, whole slices") << int(Dialect::PostgreSQL) << 8192 << sorted;
    }

    void loadKeepsEveryTextInItsRow()
    {
        QFETCH(int, dialect);
        QFETCH(int, count);
        QFETCH(QString, select);
        if (Dialect(dialect) == Dialect::PostgreSQL && !TestDb::postgresAvailable())
            QSKIP("no PostgreSQL server for the tests");
        // A separate database, so the shared fixture stays as it is.
        auto many = TestDb::create(Dialect(dialect), QStringLiteral("load"));
        const QStringList buyers{"Dům", "", "O'Brien", "alfa"};
        QList<QVariantMap> rows;
        for (int k = 0; k < count; ++k) {
            // Every seventh buyer is null, so a missing value and the list's empty text both
            // occur; every fifth VIN is null; the price is k itself.
            QVariantMap more{{"ODBERATEL", k % 7 == 0 ? QVariant() : QVariant(buyers[k % 4])},
                             {"VIN", k % 5 == 0 ? QVariant() : QVariant(QStringLiteral("TMB%1").arg(k))},
                             {"CENACENIK", double(k)}};
            // Zero-padded to five digits, e.g. k = 42 gives "F00042", so ordering by invoice
            // number lists row k at position k; the branch is "S" unless k is a multiple of 3.
            rows << dealRow(QStringLiteral("F%1").arg(k, 5, 10, QLatin1Char('0')), k % 3 ? "S" : "VW", day(1 + k % 28, 3, 2026), more);
        }
        many->insert(QStringLiteral("qor2026"), rows);
        ClientDataset all(catalogue::dealTable(2026));
        all.open(*many->conn, select);
        QCOMPARE(all.recordCount(), count);
        const int adp = all.field(QStringLiteral("CISFAKADP")), buyer = all.field(QStringLiteral("ODBERATEL")),
                  vin = all.field(QStringLiteral("VIN")), branch = all.field(QStringLiteral("PROVOZ")),
                  price = all.field(QStringLiteral("CENACENIK"));
        for (int k = 0; k < count; ++k) {
            QCOMPARE(all.textAt(k, adp), QStringLiteral("F%1").arg(k, 5, 10, QLatin1Char('0')));
            // Null and empty text both read as an empty string through textAt; isNullAt is what
            // tells them apart.
            QCOMPARE(all.isNullAt(k, buyer), k % 7 == 0);
            QCOMPARE(all.textAt(k, buyer), k % 7 == 0 ? QString() : buyers[k % 4]);
            QCOMPARE(all.textAt(k, vin), k % 5 == 0 ? QString() : QStringLiteral("TMB%1").arg(k));
            QCOMPARE(all.textAt(k, branch), QString::fromLatin1(k % 3 ? "S" : "VW"));
            QCOMPARE(all.valueAt(k, price).toDouble(), double(k));
        }
        // A read that fails in a later slice leaves the connection fit for the next.
        if (Dialect(dialect) == Dialect::PostgreSQL) {
            // The division by zero happens only for rows priced above 5000, so the error arrives
            // after earlier rows were read; open must throw DatasetError.
            QVERIFY_THROWS_EXCEPTION(DatasetError, all.open(*many->conn, QStringLiteral(
                "select *, case when CENACENIK > 5000 then 1 / (CENACENIK - CENACENIK) end as boom from qor2026 order by CISFAKADP")));
            // The same connection must then serve a full read.
            all.open(*many->conn, QStringLiteral("select * from qor2026"));
            QCOMPARE(all.recordCount(), count);
        }
    }

    // Amounts are kept as whole hundredths until a number does not read back from them: each
    // number must read back to the last bit, sum exactly and sort, wherever the first
    // misfit comes, also when it comes with an edit.
    void numbersReadBackSumAndSort_data()
    {
        QTest::addColumn<int>("dialect");
        QTest::addColumn<QVariantList>("prices");
        // ±21474836.47 are ±2147483647 hundredths, the ends of a 32-bit int; QVariant() is a row
        // without price.
        const QVariantList amounts{123456.78, 0.29, QVariant(), -5.5, 0.0, 21474836.47, -21474836.47, 1999.99};
        // 21474836.48 is 2^31 hundredths, one past that range; its negative is the 32-bit minimum,
        // which the row name calls the value marking empty; 0.1 + 0.2 is not a whole number of
        // hundredths.
        const QVariant beyond(21474836.48), marker(-21474836.48), notHundredths(0.1 + 0.2);
        for (const int dialect : {int(Dialect::SQLite), int(Dialect::PostgreSQL)}) {
            const char *db = dialect == int(Dialect::SQLite) ? "sqlite" : "postgresql";
            QTest::addRow("%s: amounts", db) << dialect << amounts;
            // The misfit goes last, first or in the middle, the middle case with 1e300 beside it.
            QTest::addRow("%s: beyond 32 bits, last", db) << dialect << (QVariantList(amounts) << beyond);
            QTest::addRow("%s: the value marking empty, first", db) << dialect << (QVariantList{marker} + amounts);
            QTest::addRow("%s: not hundredths, between", db)
                << dialect << (amounts.mid(0, 4) + QVariantList{notHundredths, 1e300} + amounts.mid(4));
        }
    }

    void numbersReadBackSumAndSort()
    {
        QFETCH(int, dialect);
        QFETCH(QVariantList, prices);
        if (Dialect(dialect) == Dialect::PostgreSQL && !TestDb::postgresAvailable())
            QSKIP("no PostgreSQL server for the tests");
        auto db = TestDb::create(Dialect(dialect), QStringLiteral("numbers"));
        // Zero-padded to three digits so ordering by invoice number keeps row k at position k.
        auto adp = [](int k) { return QStringLiteral("F%1").arg(k, 3, 10, QLatin1Char('0')); };
        QList<QVariantMap> rows;
        for (int k = 0; k < prices.size(); ++k)
            rows << dealRow(adp(k), "S", day(1, 3, 2026), {{"CENACENIK", prices[k]}, {"SLEVA", k}});
        db->insert(QStringLiteral("qor2026"), rows);
        ClientDataset year(catalogue::dealTable(2026));
        year.open(*db->conn, QStringLiteral("select * from qor2026 order by CISFAKADP"));
        const int price = year.field(QStringLiteral("CENACENIK")), discount = year.field(QStringLiteral("SLEVA"));
        // First flag false: ascending, as the order built in check expects.
        year.addIndex(QStringLiteral("cena"), QStringLiteral("CENACENIK"), {false, false});
        // Run before and after the edits: values, the single sum, the multi-field sums and the
        // index order must all agree with prices.
        auto check = [&] {
            // No index, so position k is row k of the select.
            year.setIndexName({});
            AmountSum expected;
            for (int k = 0; k < prices.size(); ++k) {
                QCOMPARE(year.isNullAt(k, price), prices[k].isNull());
                if (prices[k].isNull())
                    continue;
                const double want = prices[k].toDouble(), got = year.valueAt(k, price).toDouble();
                // memcmp compares the bits, so -0.0 against 0.0 or a difference in the last bit
                // fails where == would not.
                QVERIFY2(std::memcmp(&want, &got, sizeof got) == 0, qPrintable(QString::number(want, 'g', 17)));
                expected.add(want);
            }
            QCOMPARE(year.sum(price), expected.total());
            // Read side by side, five to a call: a pass of four and a pass of one, the prices
            // among them in hundredths or, once widened, alone.
            const int n = int(prices.size());
            const Amount discounts = Amount::fromDouble(n * (n - 1) / 2).value();
            const std::vector<int> fields{price, discount, price, discount, price};
            // sums gives one total per entry of fields, repeats included, in the same order.
            const std::vector<Amount> together = year.sums(fields);
            QCOMPARE(together.size(), fields.size());
            for (size_t k = 0; k < fields.size(); ++k)
                QCOMPARE(together[k], fields[k] == price ? expected.total() : discounts);
            // Empty first, then by value, ties in row order.
            QList<int> order(prices.size());
            std::iota(order.begin(), order.end(), 0);
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
                const bool na = prices[a].isNull(), nb = prices[b].isNull();
                return na != nb ? na : !na && prices[a].toDouble() < prices[b].toDouble();
            });
            year.setIndexName(QStringLiteral("cena"));
            QStringList sorted;
            for (const int k : order)
                sorted << adp(k);
            QCOMPARE(listed(year), sorted);
        };
        check();
        // Minus zero keeps its sign; a heller's eighth widens a column still in hundredths.
        for (const auto &[row, v] : {std::pair{2, -0.0}, std::pair{3, 0.125}}) {
            // Index cleared so setRecNo addresses row order.
            year.setIndexName({});
            year.setRecNo(row);
            year.edit();
            year.setValue(price, v);
            year.post();
            // prices follows the edits so check computes the new expectations.
            prices[row] = v;
        }
        QVERIFY(std::signbit(year.valueAt(2, price).toDouble()));
        check();
    }

    // PostgreSQL sends a year's columns in their binary form and any other result as
    // text: a date-time reads the same either way, at the milliseconds the write-back
    // compares it at, however far from today; a text value given to the statement
    // reaches the server whole.
    void postgresDateTimesReadAsTheirText_data()
    {
        // written is cast to timestamp on the server; read is the value expected at milliseconds.
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("read");   // empty: no date we hold
        // Microseconds go to the nearest millisecond: .123456 gives .123, .9996 gives 13.000.
        QTest::newRow("microseconds") << "2026-02-03 10:11:12.123456" << "2026-02-03 10:11:12.123";
        QTest::newRow("rounded up") << "2026-02-03 10:11:12.9996" << "2026-02-03 10:11:13.000";
        // Half a millisecond rounds up, carrying into the next day and year.
        QTest::newRow("into the next day") << "2026-12-31 23:59:59.9995" << "2027-01-01 00:00:00.000";
        QTest::newRow("before 2000") << "1999-12-31 23:59:59.9995" << "2000-01-01 00:00:00.000";
        QTest::newRow("before 1970") << "1969-07-20 20:17:40.0004" << "1969-07-20 20:17:40.000";
        QTest::newRow("first year") << "0001-01-01 00:00:00" << "0001-01-01 00:00:00.000";
        QTest::newRow("last year") << "9999-12-31 23:59:59.999" << "9999-12-31 23:59:59.999";
        // Year 10000, infinity and a null are all expected to read as null.
        QTest::newRow("past 9999") << "10000-01-01 00:00:00" << "";
        // Expected with the year digits as written, 0044, and .5 as .500.
        QTest::newRow("before Christ") << "0044-03-15 12:00:00.5 BC" << "0044-03-15 12:00:00.500";
        QTest::newRow("leap day of a year before Christ") << "0005-02-29 00:00:00 BC" << "";
        QTest::newRow("infinity") << "infinity" << "";
        QTest::newRow("empty") << QString() << "";
    }

    void postgresDateTimesReadAsTheirText()
    {
        QFETCH(QString, written);
        QFETCH(QString, read);
        if (!TestDb::postgresAvailable())
            QSKIP("no PostgreSQL server for the tests");
        auto db = TestDb::create(Dialect::PostgreSQL, QStringLiteral("dates"));
        // A quote, a backslash and a question mark: the bound value finds the row only if it
        // reaches the server unchanged and its ? is not taken as a placeholder.
        const QString buyer = QStringLiteral("O'Brien \\ Auto ?");
        db->insert(QStringLiteral("qor2026"), {dealRow("F1", "S", day(1, 3, 2026), {{"ODBERATEL", buyer}})});
        QSqlQuery q(db->conn->db());
        QVERIFY(q.prepare(QStringLiteral("update qor2026 set DATUM2 = cast(? as timestamp)")));
        // A null QString binds as SQL null, so DATUM2 becomes null.
        q.addBindValue(written.isNull() ? QVariant() : QVariant(written));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        ClientDataset binary(catalogue::dealTable(2026)), text(catalogue::dealTable(2026));
        // select * reads the year's own columns, the binary case.
        binary.open(*db->conn, QStringLiteral("select * from qor2026 where ODBERATEL = ?"), {buyer});
        // A number column as numeric: a type the binary form is not read in.
        text.open(*db->conn, QStringLiteral("select ID, DATUM2, cast(CENACENIK as numeric) as CENACENIK from qor2026"));
        // Both reads must agree: one row, null exactly when read is empty, otherwise the same text
        // at milliseconds.
        for (ClientDataset *ds : {&binary, &text}) {
            QCOMPARE(ds->recordCount(), 1);
            const int f = ds->field(QStringLiteral("DATUM2"));
            QCOMPARE(ds->isNullAt(0, f), read.isEmpty());
            if (!read.isEmpty())
                QCOMPARE(ds->valueAt(0, f).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), read);
        }
    }

    // Ranks give the Czech order of the window's sorts: "ch" after "h", háčky and
    // accents, case counting only when asked; large dictionaries are ranked on two
    // threads, and texts added later are placed between the ranked ones.
    void ranksFollowCzechOrder_data()
    {
        // texts are interned and ranked first; later are interned after that ranking and must be
        // placed among the ranked texts.
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("later");
        // Pairs differing only in case or accent, "ch" beside "c" and "h", digits compared as
        // text, and an apostrophe.
        QStringList mixed{"chata", "Chata", "Cihla", "hrad", "čaj", "Čaj", "cukr", "dům", "Dum", "dum", "ALFA", "alfa",
                          "álfa", "", "ADP-2026-000010", "ADP-2026-00009", "Ža", "za", "Z", "1", "10", "9", "O'Brien",
                          "o brien", "Řím", "rum"};
        // k/7 * 7919 % 100003 keeps one number for seven consecutive k, which then differ only in
        // the last letter taken from "čchCHřr"; 60000 texts make the dictionary large.
        for (int k = 0; k < 60000; ++k)
            mixed << QStringLiteral("ADP-%1-%2").arg(k / 7 * 7919 % 100003).arg(QStringLiteral("čchCHřr").at(k % 7));
        QTest::newRow("mixed texts") << mixed << QStringList{"chalupa", "Hrad", "cz", "ADP-5-ch", "álfa"};
        // Codes of digits and capitals rank by their bytes; a later text of other letters is placed among them.
        QStringList codes{"0", "00", "09", "9", "A", "AB", "A0", "Z9", "CG", "CI", "HC", "BCA", "C", "H", "I"};
        // 60000 invoice-like codes with six zero-padded digits, not in order.
        for (int k = 0; k < 60000; ++k)
            codes << QStringLiteral("FA2026%1").arg(k * 7919 % 1000003, 6, 10, QLatin1Char('0'));
        // The later texts bring lower case, Č and a CH, where Czech order differs from byte order.
        QTest::newRow("codes") << codes << QStringList{"CHA", "fa1", "Č1", "FA2026000000", "HZ"};
        // Here CH texts are in the first set; by bytes CHA would come before H, in Czech order
        // after it.
        QTest::newRow("codes with ch") << (QStringList(codes) << "CHA" << "HZ" << "CZ" << "ICH") << QStringList{"ch", "CH"};
        // Lower case and a hyphen in the first set.
        QTest::newRow("codes and small letters") << (QStringList(codes) << "fa1" << "b" << "A-1") << QStringList{"Ab"};
        // Numbers handed out in turn, then a few from before.
        QStringList inTurn;
        // 60000 codes already ascending, FA2026000001 to FA2026060000.
        for (int k = 1; k <= 60000; ++k)
            inTurn << QStringLiteral("FA2026%1").arg(k, 6, 10, QLatin1Char('0'));
        QTest::newRow("codes in turn") << inTurn << QStringList{"FA2026000000"};
        // Three older or irregular codes after the ordered run.
        QTest::newRow("codes in turn, then older") << (QStringList(inTurn) << "FA2025000007" << "FA2026030000X" << "A")
                                                   << QStringList{"FA2026000000"};
    }

    void radixSortIsStable_data()
    {
        QTest::addColumn<int>("shape");
        QTest::newRow("random") << 0;
        QTest::newRow("in order") << 1;
        QTest::newRow("in order, then a short tail") << 2;
        QTest::newRow("reversed") << 3;
        QTest::newRow("few keys") << 4;
        QTest::newRow("one entry") << 5;
    }

    void radixSortIsStable()
    {
        QFETCH(int, shape);
        struct Entry {
            uint64_t low, high;
            uint32_t at;
        };
        // 20000 entries, or a single one for shape 5.
        const uint32_t n = shape == 5 ? 1 : 20000;
        std::vector<Entry> entries(n);
        uint64_t seed = 88172645463325252ull;
        // xorshift64 with a fixed seed, so every run sorts the same keys; the comma expression
        // yields the final seed.
        auto random = [&] { return seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17; };
        for (uint32_t k = 0; k < n; ++k) {
            Entry &e = entries[k];
            switch (shape) {
            // Random low key, high key cut to 24 bits by the shift.
            case 0: e = {random(), random() >> 40, k}; break;
            // Already ascending in both keys.
            case 1: e = {k * 7ull, uint64_t(k / 100) << 33, k}; break;
            // Ascending low keys except the last 50, which are random; the high key is equal for
            // all.
            case 2: e = {k < n - 50 ? k * 3ull : random() % (3ull * n), 1ull << 50, k}; break;
            // High key strictly descending, low key 0.
            case 3: e = {0, uint64_t(n - k) << 20, k}; break;
            // Three low values and two high values, so most entries tie and stability decides
            // their order.
            case 4: e = {random() % 3, (random() % 2) << 60, k}; break;
            default: e = {5, 5, k};
            }
        }
        std::vector<Entry> expected = entries;
        // Reference: by high, then low, ties by position; radixSort is given {low, high}, so its
        // list runs from the least to the most significant key.
        std::stable_sort(expected.begin(), expected.end(), [](const Entry &a, const Entry &b) {
            return a.high != b.high ? a.high < b.high : a.low < b.low;
        });
        radixSort(entries, std::array{&Entry::low, &Entry::high});
        for (uint32_t k = 0; k < n; ++k)
            QCOMPARE(entries[k].at, expected[k].at);
    }

    void ranksFollowCzechOrder()
    {
        QFETCH(QStringList, texts);
        QFETCH(QStringList, later);
        // Checked once case-sensitive and once case-insensitive, each on a fresh dictionary.
        for (const bool ci : {false, true}) {
            StringDict dict;
            for (const QString &t : texts)
                dict.intern(t.toStdString());
            QCollator czech{QLocale(QLocale::Czech, QLocale::CzechRepublic)};
            czech.setCaseSensitivity(ci ? Qt::CaseInsensitive : Qt::CaseSensitive);
            auto check = [&] {
                // ranks(ci) gives one rank per id and is called again after the later interns, so
                // it must cover the new ids.
                const std::vector<uint32_t> &r = dict.ranks(ci);
                QCOMPARE(r.size(), size_t(dict.size()));
                std::vector<uint32_t> ids(dict.size());
                for (uint32_t id = 0; id < dict.size(); ++id)
                    ids[id] = id;
                std::sort(ids.begin(), ids.end(), [&](uint32_t a, uint32_t b) { return r[a] < r[b]; });
                for (size_t k = 1; k < ids.size(); ++k) {
                    const int c = czech.compare(dict.string(ids[k - 1]), dict.string(ids[k]));
                    // Neighbours with equal rank must compare equal under the Czech collator;
                    // neighbours with different ranks must compare strictly less.
                    if (r[ids[k - 1]] == r[ids[k]] ? c != 0 : c >= 0)
                        QFAIL(qPrintable(QStringLiteral("\"%1\" before \"%2\"").arg(dict.string(ids[k - 1]), dict.string(ids[k]))));
                }
            };
            check();
            for (const QString &t : later)
                dict.intern(t.toStdString());
            check();
        }
    }

    void fieldOrderAndHiddenKey()
    {
        // PROVOZ is first and DATUM3 last at 98; the key column Id is no field, yet key() is
        // valid, so the key is held apart from the fields.
        QCOMPARE(ds->fieldCount(), 99);
        QCOMPARE(ds->fieldDef(0).nameStr(), QStringLiteral("PROVOZ"));
        QCOMPARE(ds->fieldDef(1).nameStr(), QStringLiteral("DATUM"));
        QCOMPARE(ds->fieldDef(98).nameStr(), QStringLiteral("DATUM3"));
        QCOMPARE(ds->fieldIndex(QStringLiteral("Id")), -1);
        QVERIFY(ds->key().isValid());
    }

    // Each dataset is the catalogue's table for its place, and every column handle
    // of its list resolves to the field of that name (the key and absent columns to none).
    void columnHandlesResolveToTheirFields_data()
    {
        // dataset and list as int of their enums, table the expected table name.
        QTest::addColumn<int>("dataset");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("list");
        // Each dataset with its table name and its column list; several datasets share the Office
        // or the Deal list.
        const struct {
            Dataset d;
            const char *table;
            Columns list;
        } cases[] = {
            {Dataset::Pass, "pass", Columns::Pass},         {Dataset::Odber, "odber", Columns::Odber},
            {Dataset::Vozy, "vozy", Columns::Vozy},         {Dataset::Rady, "modelrady", Columns::Rady},
            {Dataset::Zpr, "zpr", Columns::Zpr},            {Dataset::Ls, "lsspol", Columns::Ls},
            {Dataset::Drz, "drz", Columns::Office},         {Dataset::Prij, "prij", Columns::Office},
            {Dataset::Office, "eoffice", Columns::Office},  {Dataset::TempZ, "TempZ", Columns::Office},
            {Dataset::Graf, "graf", Columns::Deal},         {Dataset::Temp, "temp", Columns::Deal},
            {Dataset::Total, "total", Columns::Deal},       {Dataset::Del, "del", Columns::Deal},
            {Dataset::Setup, "nastaveni", Columns::Setup},  {Dataset::Deals, "qor", Columns::Deal},
        };
        for (const auto &c : cases)
            QTest::newRow(c.table) << int(c.d) << QString::fromLatin1(c.table) << int(c.list);
    }

    void columnHandlesResolveToTheirFields()
    {
        QFETCH(int, dataset);
        QFETCH(QString, table);
        QFETCH(int, list);
        ClientDataset set(catalogue::datasetTable(Dataset(dataset)));
        QCOMPARE(set.def().table, table);
        QCOMPARE(int(set.def().list), list);
        const std::span<const ColumnDef> cols = columnsOf(Columns(list));
        int resolved = 0;
        for (int p = 0; p < int(cols.size()); ++p) {
            const FieldId handle{Columns(list), p, &cols[size_t(p)]};
            // The key column resolves to -1; other columns to the index of their name, -1 where
            // the dataset lacks it.
            const int expected = &cols[size_t(p)] == set.def().key ? -1 : set.fieldIndex(handle.str());
            // fieldOf answers -1 without throwing, while field(handle) throws DatasetError for
            // such a column.
            QCOMPARE(set.def().fieldOf(handle), expected);
            if (expected < 0) {
                QVERIFY_THROWS_EXCEPTION(DatasetError, set.field(handle));
            } else {
                QCOMPARE(set.field(handle), expected);
                ++resolved;
            }
        }
        // At least one column of each list must be a field, so the loop checked something.
        QVERIFY(resolved > 0);
        // A handle of another table's list is no field of this one.
        const FieldId foreign = Columns(list) == Columns::Deal ? FieldId(pass::LOGIN) : FieldId(deal::PRODCENACE);
        QVERIFY_THROWS_EXCEPTION(DatasetError, set.field(foreign));
    }

    void handlesReadWhatNamesRead()
    {
        // Handle and name give the same text on every row, and the DATUM3 handle reads field 98.
        for (int pos = 0; pos < ds->recordCount(); ++pos) {
            QCOMPARE(ds->textAt(pos, ds->field(deal::ODBERATEL)), ds->textAt(pos, ds->field(QStringLiteral("ODBERATEL"))));
            QCOMPARE(ds->textAt(pos, ds->field(deal::DATUM3)), ds->textAt(pos, 98));
        }
        // Total and graf hold the deal columns without Id and IDD, temp and del with IDD first.
        ClientDataset total(catalogue::datasetTable(Dataset::Total)), del(catalogue::datasetTable(Dataset::Del));
        QCOMPARE(total.fieldDef(total.field(deal::PRODCENACE)).nameStr(), QStringLiteral("PRODCENACE"));
        // PROVOZ is field 1 in del.
        QCOMPARE(del.field(deal::PROVOZ), 1);
        QCOMPARE(del.fieldDef(del.field(deal::DATUM3)).nameStr(), QStringLiteral("DATUM3"));
    }

    void filterTerms_data()
    {
        // expr is the filter text, expected the invoice numbers listed, in row order.
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QStringList>("expected");
        const QStringList none;
        QTest::newRow("branch") << "PROVOZ = 'S'" << QStringList{"A1", "A6"};
        // Keywords and field names match in any case.
        QTest::newRow("keywords any case") << "provoz = 'VW' OR Provoz='VWU'" << QStringList{"A2", "A4", "A7"};
        // Values compare with case: 's' finds nothing although the branch is 'S'.
        QTest::newRow("values are case-sensitive") << "PROVOZ = 's'" << none;
        QTest::newRow("locked only") << "ZAMEK1 = 'Obchod je uzamčen'" << QStringList{"A2"};
        // <> on a text keeps A1, which has no lock text at all, and A4 with its empty one.
        QTest::newRow("no locked keeps empty lock texts") << "zamek1 <> 'Obchod je uzamčen'" << QStringList{"A1", "A3", "A4", "A5", "A6", "A7"};
        QTest::newRow("quote inside value") << "ODBERATEL = 'O''Brien Auto s.r.o.'" << QStringList{"A1"};
        // '' matches both the empty text of A4 and the rows without value.
        QTest::newRow("empty literal is the empty value too") << "ZAMEK1 = ''" << QStringList{"A1", "A3", "A4", "A5", "A6", "A7"};
        QTest::newRow("text nobody has") << "ZAMEK1 = 'nikdo'" << none;
        // A text no row holds excludes nothing under <>.
        QTest::newRow("not a text nobody has") << "ZAMEK1 <> 'nikdo'" << QStringList{"A1", "A2", "A3", "A4", "A5", "A6", "A7"};
        // Dates are written d.m.yyyy; 2.3.2026 is A2.
        QTest::newRow("one day") << "DATUM = '2.3.2026'" << QStringList{"A2"};
        QTest::newRow("days included") << "DATUM >= '1.3.2026' and DATUM <= '2.3.2026'" << QStringList{"A1", "A2"};
        // Unlike text, <> on a date leaves out A5, which has no date.
        QTest::newRow("other days than one") << "DATUM <> '2.3.2026'" << QStringList{"A1", "A3", "A4", "A6", "A7"};
        QTest::newRow("date bounds excluded") << "DATUM > '1.3.2026' and DATUM < '5.3.2026'" << QStringList{"A2", "A3"};
        // Both bounds exclusive on the same day: nothing lies between.
        QTest::newRow("same day range is empty") << "DATUM > '2.3.2026' and DATUM < '2.3.2026'" << none;
        // A5 without date is missing even from this wide range.
        QTest::newRow("wide date skips empty dates") << "DATUM > '1.1.1900' and DATUM < '31.12.2900'" << QStringList{"A1", "A2", "A3", "A4", "A6", "A7"};
        // <> '0' leaves out A2's 0 and the rows without support.
        QTest::newRow("support received leaves out empty") << "PODPORADOS <> '0'" << QStringList{"A3", "A4"};
        // "= null" matches exactly the rows without value; A2's 0 is not among them.
        QTest::newRow("support pending is exactly the empty") << "PODPORADOS = null" << QStringList{"A1", "A5", "A6", "A7"};
        // A number field compared with the text '1' matches the value 1.
        QTest::newRow("number compared with text") << "CISLO9 = '1'" << QStringList{"A3"};
        QTest::newRow("boolean") << "ZAMEK = True" << QStringList{"A2"};
        QTest::newRow("not and parentheses") << "not (PROVOZ = 'S' or PROVOZ = 'VW') and PODPORADOS > 1000" << QStringList{"A3", "A4"};
        // No blank is needed between the closing quote and "and".
        QTest::newRow("seller and branch") << "provoz = 'S'and prodejce = 'Jan Novák'" << QStringList{"A1", "A6"};
        QTest::newRow("branch after the dates") << "DATUM >= '1.3.2026' and PROVOZ = 'S' and DATUM < '5.3.2026'" << QStringList{"A1"};
        QTest::newRow("terms in parentheses")
            << "(PROVOZ = 'S' and DATUM > '1.3.2026') and (DATUM <= '5.3.2026' and ZAMEK1 <> 'x')" << QStringList{"A6"};
        // <> one day inside a range: A2 drops out of 1.3 to 3.3.
        QTest::newRow("date range but one day") << "DATUM >= '1.3.2026' and DATUM <> '2.3.2026' and DATUM <= '3.3.2026'" << QStringList{"A1", "A3"};
        // and binds tighter than or: S after 1.3 gives A6, branch O gives A3.
        QTest::newRow("and before or") << "PROVOZ = 'S' and DATUM > '1.3.2026' or PROVOZ = 'O'" << QStringList{"A3", "A6"};
        // When the first term matches nothing, the date terms after it bring no rows back.
        QTest::newRow("a branch nobody has, then dates") << "PROVOZ = 'Z' and DATUM > '1.1.1900'" << none;
        QTest::newRow("day with zeros") << "DATUM = '02.03.2026'" << QStringList{"A2"};
        QTest::newRow("day with blanks") << "DATUM = ' 2. 3.2026 '" << QStringList{"A2"};
        // The ISO form is accepted too.
        QTest::newRow("day as stored") << "DATUM = '2026-03-02'" << QStringList{"A2"};
        // With a time, A2 at 0:00 on 2.3 is not earlier; A4 and A7 are, and A5 without date is not
        // listed.
        QTest::newRow("day and time") << "DATUM < '2.3.2026 0:00'" << QStringList{"A1", "A4", "A7"};
    }

    // Index cleared so the listing is in row order; filtering is switched off again, leaving all
    // seven rows for later slots.
    void filterTerms()
    {
        QFETCH(QString, expr);
        QFETCH(QStringList, expected);
        ds->setIndexName({});
        ds->setFilter(expr);
        ds->setFiltered(true);
        QCOMPARE(listed(*ds), expected);
        ds->setFiltered(false);
        QCOMPARE(ds->recordCount(), 7);
    }

    // What the filter and the sums keep of the columns follows every change of the rows.
    void filterAndSumsFollowChanges()
    {
        // Fixture support: 0 + 5000 + 10000 = 15000 over A2, A3 and A4.
        const int provoz = ds->field(QStringLiteral("PROVOZ")), support = ds->field(QStringLiteral("PODPORADOS"));
        ds->setIndexName({});
        ds->setFilter(QStringLiteral("PROVOZ = 'S'"));
        ds->setFiltered(true);
        QCOMPARE(listed(*ds), (QStringList{"A1", "A6"}));
        ds->setFiltered(false);
        QCOMPARE(double(ds->sum(support)), 15000.0);

        // Without an index, position 2 is A3.
        ds->setRecNo(2);   // A3
        ds->edit();
        ds->setText(provoz, QStringLiteral("S"));
        // The sum becomes 0 + 0.125 + 10000 = 10000.125, no longer whole hundredths.
        ds->setValue(support, 0.125);   // no longer whole hundredths
        ds->post();
        QCOMPARE(ds->sum(support), *Amount::parse(QStringLiteral("10000,125")));
        // A new row A8 in branch S, with no date.
        ds->append();
        ds->setText(QStringLiteral("CISFAKADP"), QStringLiteral("A8"));
        ds->setText(provoz, QStringLiteral("S"));
        ds->post();
        ds->setFiltered(true);
        // A3, now in S, joins the filter, and A8 lists after the loaded rows.
        QCOMPARE(listed(*ds), (QStringList{"A1", "A3", "A6", "A8"}));
        // first() moves to the first listed row, A1, which deleteRecord removes.
        ds->first();
        ds->deleteRecord();
        QCOMPARE(listed(*ds), (QStringList{"A3", "A6", "A8"}));
        // A new filter applies at once while filtering is on; A6 on 5.3 and A8 without date drop
        // out.
        ds->setFilter(QStringLiteral("PROVOZ = 'S' and DATUM < '4.3.2026'"));
        QCOMPARE(listed(*ds), (QStringList{"A3"}));

        ds->setFiltered(false);
        // cancelUpdates reverts the edit, the append and the delete: the sum is 15000 again and A1
        // is back.
        ds->cancelUpdates();
        QCOMPARE(double(ds->sum(support)), 15000.0);
        ds->setFiltered(true);
        // The date filter is still set: of the S rows only A1, on 1.3, is before 4.3.
        QCOMPARE(listed(*ds), (QStringList{"A1"}));
        ds->setFilter(QStringLiteral("PROVOZ = 'S'"));
        QCOMPARE(listed(*ds), (QStringList{"A1", "A6"}));
        ds->setFiltered(false);
    }

    // A year of deals entered as they happened: dates filter and invoices sort by blocks of rows
    // and by runs already in order, and must list what a test of each row lists.
    void largeYearFiltersAndSortsLikeEachRow()
    {
        auto many = TestDb::create(Dialect::SQLite, QStringLiteral("blocks"));
        struct Deal {
            QString adp, provoz;
            QDate date;
        };
        std::vector<Deal> deals;
        QList<QVariantMap> rows;
        for (int k = 0; k < 3000; ++k) {
            // The last invoices were numbered before the others; two deals have no date.
            const QString adp = k < 2990 ? QStringLiteral("F%1").arg(k + 100, 5, 10, QLatin1Char('0'))
                                         : QStringLiteral("F%1").arg(k - 2990, 5, 10, QLatin1Char('0'));
            // Ten rows a day from 1 January, row k on day k/10; rows 5 and 2500 have no date.
            const QDate date = k == 5 || k == 2500 ? QDate() : QDate(2026, 1, 1).addDays(k / 10);
            deals.push_back({adp, k % 3 ? "VW" : "S", date});
            // An invalid QDate is stored as a null date-time.
            rows << dealRow(adp, deals.back().provoz, date.isValid() ? date.startOfDay() : QDateTime());
        }
        many->insert(QStringLiteral("qor2026"), rows);
        ClientDataset year(catalogue::dealTable(2026));
        // order by id keeps row k at position k.
        year.open(*many->conn, QStringLiteral("select * from qor2026 order by id"));
        QCOMPARE(year.recordCount(), 3000);

        const QDate from(2026, 2, 2), to(2026, 9, 1);   // rows 1024-2047 lie wholly between
        // Reference: each deal tested alone, date at or after from and before to, undated rows
        // out, branch S only when asked.
        auto expect = [&](bool branchToo) {
            QStringList out;
            for (const Deal &d : deals)
                if ((!branchToo || d.provoz == QLatin1String("S")) && d.date.isValid() && d.date >= from && d.date < to)
                    out << d.adp;
            return out;
        };
        const QString dates = QStringLiteral("DATUM >= '2.2.2026' and DATUM < '1.9.2026'");
        auto check = [&] {
            year.setFilter(QStringLiteral("PROVOZ = 'S' and ") + dates);
            year.setFiltered(true);
            QCOMPARE(listed(year), expect(true));
            year.setFilter(dates);
            QCOMPARE(listed(year), expect(false));
            year.setFiltered(false);
        };
        check();
        // A date moved out of a block wholly in range, one moved into a block wholly out of it, a new deal.
        const int datum = year.field(QStringLiteral("DATUM"));
        // Row 1500, on 31 May inside the range, moves to December; row 2700, on 28 September
        // outside it, moves to 1 May.
        for (const auto &[row, date] : {std::pair{1500, QDate(2026, 12, 1)}, std::pair{2700, QDate(2026, 5, 1)}}) {
            year.setRecNo(row);
            year.edit();
            year.setValue(datum, date.startOfDay());
            year.post();
            // deals follows the edits for the reference lists.
            deals[size_t(row)].date = date;
        }
        // A new S deal dated 1 April, inside the range.
        year.append();
        year.setText(QStringLiteral("CISFAKADP"), QStringLiteral("F99999"));
        year.setText(QStringLiteral("PROVOZ"), QStringLiteral("S"));
        year.setValue(datum, QDate(2026, 4, 1).startOfDay());
        year.post();
        deals.push_back({"F99999", "S", QDate(2026, 4, 1)});
        check();

        // Sorted by one text: the invoices nearly in order, the branches far from it; ties
        // stay in the order of the rows, descending or not.
        const struct {
            const char *field;
            bool descending;
        } sorts[] = {{"CISFAKADP", false}, {"CISFAKADP", true}, {"PROVOZ", false}, {"PROVOZ", true}};
        for (const auto &sort : sorts) {
            const QString name = QLatin1String(sort.field) + (sort.descending ? QStringLiteral(" desc") : QString());
            year.addIndex(name, QLatin1String(sort.field), {sort.descending, true});
            year.setIndexName(name);
            // Expected: row indices stably sorted by the field's text, ties in row order, the
            // appended deal being row 3000.
            std::vector<size_t> rowsOf(deals.size());
            std::iota(rowsOf.begin(), rowsOf.end(), size_t(0));
            auto value = [&](size_t k) { return QLatin1String(sort.field) == QLatin1String("PROVOZ") ? deals[k].provoz : deals[k].adp; };
            std::stable_sort(rowsOf.begin(), rowsOf.end(), [&](size_t a, size_t b) {
                return sort.descending ? value(a) > value(b) : value(a) < value(b);
            });
            QStringList expected;
            for (size_t k : rowsOf)
                expected << deals[k].adp;
            QCOMPARE(listed(year), expected);
        }
    }

    void filterErrors_data()
    {
        // Each expr must be rejected by setFilter with FilterError.
        QTest::addColumn<QString>("expr");
        QTest::newRow("unknown field") << "FOO = 'x'";
        // 31 February does not exist.
        QTest::newRow("not a date") << "DATUM > '31.2.2026'";
        QTest::newRow("typed text as date") << "DATUM > 'abc'";
        // A two-digit year is refused, not expanded.
        QTest::newRow("two-digit year") << "DATUM > '1.3.26'";
        QTest::newRow("no month") << "DATUM > '1..2026'";
        QTest::newRow("day out of the month") << "DATUM > '30.02.2026'";
        // A day of eleven digits, beyond int.
        QTest::newRow("day of many digits") << "DATUM > '11111111111.1.2026'";
        // The inner quote ends the literal early, leaving Brien' unparsed.
        QTest::newRow("unterminated quote") << "ODBERATEL = 'O'Brien'";
        QTest::newRow("not a number") << "PODPORADOS > 'x'";
        // 20000 nested parentheses must give FilterError.
        QTest::newRow("nested too deep")
            << QString(20000, QLatin1Char('(')) + QStringLiteral("PROVOZ = 'S'") + QString(20000, QLatin1Char(')'));
        // 20000 nots in a row must give FilterError too.
        QTest::newRow("not too often") << QStringLiteral("not ").repeated(20000) + QStringLiteral("PROVOZ = 'S'");
    }

    void filterErrors()
    {
        QFETCH(QString, expr);
        // A valid filter is put in force first so its survival can be checked.
        ds->setFilter(QStringLiteral("PROVOZ = 'S'"));
        ds->setFiltered(true);
        QVERIFY_THROWS_EXCEPTION(FilterError, ds->setFilter(expr));
        // The previous filter stays in force.
        QCOMPARE(ds->filter(), QStringLiteral("PROVOZ = 'S'"));
        QCOMPARE(listed(*ds), (QStringList{"A1", "A6"}));
        ds->setFiltered(false);
    }

    void indexOrder()
    {
        // pro: branch, then date, first flag true for descending.
        ds->addIndex(QStringLiteral("pro"), QStringLiteral("PROVOZ;DATUM"), {true, false});
        ds->addIndex(QStringLiteral("odber"), QStringLiteral("ODBERATEL"), {false, true});
        ds->setIndexName(QStringLiteral("pro"));
        // Branches descending X, VWU, VW, S, O, and within VW and S the later date first: A2
        // before A7, A6 before A1.
        QCOMPARE(listed(*ds), (QStringList{"A5", "A4", "A2", "A7", "A6", "A1", "A3"}));
        ds->setIndexName(QStringLiteral("odber"));
        const int f = ds->field(QStringLiteral("ODBERATEL"));
        QStringList names;
        for (int p = 0; p < ds->recordCount(); ++p)
            names << ds->textAt(p, f);
        // Letter case ignored; "ch" comes after "h".
        QCOMPARE(names.mid(0, 2), (QStringList{"alfa", "ALFA"}));
        // alfa and ALFA tie and keep row order, A5 before A7; then Cihla, Dům, hrad and Chata,
        // since ch sorts after h.
        QCOMPARE(names.mid(2), (QStringList{"Cihla", "Dům", "hrad", "Chata", "O'Brien Auto s.r.o."}));
        // An unknown index name throws DatasetError.
        QVERIFY_THROWS_EXCEPTION(DatasetError, ds->setIndexName(QStringLiteral("nope")));
        ds->setIndexName({});
    }

    void bookmarksSurviveOrderAndFilter()
    {
        ds->first();
        // Walks in row order to A3; no index is set here.
        while (ds->text(QStringLiteral("CISFAKADP")) != QLatin1String("A3"))
            ds->next();
        const auto mark = ds->bookmark();
        ds->setIndexName(QStringLiteral("pro"));
        QVERIFY(ds->gotoBookmark(mark));
        QCOMPARE(ds->text(QStringLiteral("CISFAKADP")), QStringLiteral("A3"));
        // Under pro, A3 with branch O is last, position 6.
        QCOMPARE(ds->recNo(), 6);
        ds->setFilter(QStringLiteral("PROVOZ = 'S'"));
        ds->setFiltered(true);
        // A bookmark to a row the filter hides gives false.
        QVERIFY(!ds->gotoBookmark(mark));
        ds->setFiltered(false);
        QVERIFY(ds->gotoBookmark(mark));
        QCOMPARE(ds->text(QStringLiteral("CISFAKADP")), QStringLiteral("A3"));
        ds->setIndexName({});
    }

    void cursorWalk()
    {
        int seen = 0, scrolls = 0;
        // The connection is kept in counting so the handler lasts until it is disconnected.
        HookConnection counting = ds->afterScroll.connect([&] { ++scrolls; });
        for (ds->first(); !ds->eof(); ds->next())
            ++seen;
        counting.disconnect();
        QCOMPARE(seen, 7);
        // Seven rows visited, and afterScroll fired at least once per move.
        QVERIFY(scrolls >= 7);
        ds->prior();
        // prior after the walk lands on position 5, one before the last row.
        QCOMPARE(ds->recNo(), 5);
    }

    void searchIgnoresCaseAsTheUserReadsIt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("again");   // search again from the current row
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");   // CISFAKADP of the row found, empty: none
        // "brien" is found inside A1's "O'Brien Auto s.r.o.".
        QTest::newRow("plain letters, other case") << "brien" << false << "" << "A1";
        QTest::newRow("accented letters, other case") << "DŮM" << false << "" << "A6";
        // A date is matched as shown, d.m.yyyy.
        QTest::newRow("a date as shown") << "2.3.2026" << false << "" << "A2";
        // A letter no date contains finds nothing.
        QTest::newRow("letters never in a date") << "3.2026x" << false << "" << "";
        QTest::newRow("first of equal texts") << "alfa" << false << "" << "A5";
        // Searched again after A5, the next "alfa" in any case is A7.
        QTest::newRow("again finds the next") << "alfa" << true << "" << "A7";
        // Straße, put into A3 below, upper-cases to STRASSE and is found by it.
        QTest::newRow("sharp s upper-cases to two letters") << "STRASSE" << false << "" << "A3";
        QTest::newRow("dotless i upper-cases to I") << "IDA" << false << "" << "A4";
        // With the filter only VW rows are searched, so A5 with branch X is passed over.
        QTest::newRow("only the listed rows") << "alfa" << false << "PROVOZ = 'VW'" << "A7";
        QTest::newRow("nothing") << "zzz" << false << "" << "";
    }

    void searchIgnoresCaseAsTheUserReadsIt()
    {
        QFETCH(QString, text);
        QFETCH(bool, again);
        QFETCH(QString, filter);
        QFETCH(QString, expected);
        // Two texts whose upper case is plain letters although they are not.
        const int odb = ds->field(QStringLiteral("ODBERATEL"));
        // Without an index positions 2 and 3 are A3 and A4; cancelUpdates at the end undoes these
        // edits.
        for (const auto &[pos, name] : {std::pair{2, "Straße"}, std::pair{3, "ıda"}}) {
            ds->setRecNo(pos);
            ds->edit();
            ds->setText(odb, QString::fromUtf8(name));
            ds->post();
        }
        ds->setFilter(filter);
        ds->setFiltered(!filter.isEmpty());
        ScriptedMessages messages;
        // The search from the start lands on the first match, so the next one starts after it.
        if (again)
            QVERIFY(searchList(*ds, dealSearchFields(), text, SearchStart::First, messages));
        const int before = ds->recNo();
        const bool found = searchList(*ds, dealSearchFields(), text, again ? SearchStart::AfterCurrent : SearchStart::First, messages);
        QCOMPARE(found, !expected.isEmpty());
        if (found) {
            QCOMPARE(ds->text(QStringLiteral("CISFAKADP")), expected);
            // A found row shows no message.
            QVERIFY(messages.shown.isEmpty());
        } else {
            // Not found: the position is unchanged and one kNotFound message is shown.
            QCOMPARE(ds->recNo(), before);
            QCOMPARE(messages.texts(), QStringList{texts::kNotFound});
        }
        ds->setFiltered(false);
        ds->cancelUpdates();
    }

    // A handler lasts as long as its connection: an owner that ended is never
    // called, a newer handler is not removed by the older one's end, an answer
    // and an exception reach the operation, and a connection may outlive its dataset.
    void handlersLastAsLongAsTheirConnection()
    {
        int old = 0, newer = 0;
        {
            // owner is destroyed at the end of this block, which ends its handler.
            const HookConnection owner = ds->afterScroll.connect([&] { ++old; });
            ds->first();
            QCOMPARE(old, 1);
        }
        ds->next();
        QCOMPARE(old, 1);
        // afterScroll with no handler left tests false.
        QVERIFY(!ds->afterScroll);

        HookConnection first = ds->afterScroll.connect([&] { ++old; });
        HookConnection second = ds->afterScroll.connect([&] { ++newer; });
        // Disconnecting the older handler leaves the newer one connected.
        first.disconnect();
        ds->next();
        QCOMPARE(old, 1);
        QCOMPARE(newer, 1);
        second.disconnect();

        // A handler may end its own connection while it runs.
        HookConnection self;
        // self is assigned before the handler runs, so the handler can end itself on its first
        // call; the second next does not call it.
        self = ds->afterScroll.connect([&] { ++newer; self.disconnect(); });
        ds->next();
        ds->next();
        // newer was 1; the self-ending handler added exactly one.
        QCOMPARE(newer, 2);

        {
            const HookConnection refuse = ds->beforePost.connect([] { throw DatasetError(QStringLiteral("refused")); });
            // Abort turns the beforePost failure into AbortError out of post.
            const HookConnection abort = ds->onPostError.connect([](const DatasetError &) { return ErrorAction::Abort; });
            ds->edit();
            QVERIFY_THROWS_EXCEPTION(AbortError, ds->post());
            // cancel drops the edit the failed post left open.
            ds->cancel();
        }
        // Both connections ended with their block, so both hooks are empty.
        QVERIFY(!ds->beforePost && !ds->onPostError);
        {
            const HookConnection refuse = ds->beforeEdit.connect([] { throw DatasetError(QStringLiteral("locked")); });
            QVERIFY_THROWS_EXCEPTION(DatasetError, ds->edit());
            // A refusing beforeEdit leaves the dataset in Browse.
            QCOMPARE(ds->state(), DatasetState::Browse);
        }
        ds->edit();   // no handler is left to refuse it
        QCOMPARE(ds->state(), DatasetState::Edit);
        ds->cancel();
        // Nothing was posted, so there are no changes.
        QCOMPARE(ds->changeCount(), 0);

        HookConnection outlives;
        {
            // The dataset is destroyed at the end of the block, before the connection.
            ClientDataset other(catalogue::dealTable(2026));
            outlives = other.afterOpen.connect([&] { ++old; });
        }
        // Disconnecting after the dataset ended is allowed; the handler never ran, as other was
        // never opened.
        outlives.disconnect();
        QCOMPARE(old, 1);
    }

    void editingKeepsOrderAndTypes()
    {
        ds->setIndexName(QStringLiteral("pro"));
        ds->first();
        // Under pro the first row is A5, branch X.
        QCOMPARE(ds->text(QStringLiteral("CISFAKADP")), QStringLiteral("A5"));
        int posted = 0;
        HookConnection counting = ds->beforePost.connect([&] { ++posted; });
        ds->edit();
        // Branch O moves A5 to the end of the descending order.
        ds->setText(QStringLiteral("PROVOZ"), QStringLiteral("O"));
        // Blanks are trimmed and the comma is the decimal point.
        ds->setText(QStringLiteral("PRODCENACE"), QStringLiteral(" 123456,78 "));
        // A text longer than the field is cut to its limit.
        ds->setText(QStringLiteral("ODBERATEL"), QString(100, QLatin1Char('x')));
        // The failing setText throws ConversionError and leaves SLEVA as it was, null.
        QVERIFY_THROWS_EXCEPTION(ConversionError, ds->setText(QStringLiteral("SLEVA"), QStringLiteral("12a")));
        ds->post();
        counting.disconnect();
        // beforePost ran once, for the one post.
        QCOMPARE(posted, 1);
        QCOMPARE(ds->text(QStringLiteral("CISFAKADP")), QStringLiteral("A5"));
        QCOMPARE(ds->recNo(), 6);   // moved with its new branch
        QCOMPARE(ds->asFloat(QStringLiteral("PRODCENACE")), 123456.78);
        QCOMPARE(ds->text(QStringLiteral("PRODCENACE")), QStringLiteral("123456,78"));
        QCOMPARE(ds->text(QStringLiteral("ODBERATEL")).size(), 30);
        QVERIFY(ds->isNull(QStringLiteral("SLEVA")));
        QCOMPARE(ds->changeCount(), 1);

        // The new VWU row dated 1.6.2026 comes first under pro: A5 left X, and in VWU its date is
        // after A4's 31.12.2025.
        ds->insert();
        ds->setValue(QStringLiteral("PROVOZ"), QStringLiteral("VWU"));
        ds->setValue(QStringLiteral("DATUM"), QDate(2026, 6, 1));
        ds->setText(QStringLiteral("CISFAKADP"), QStringLiteral("N1"));
        ds->post();
        QCOMPARE(ds->recNo(), 0);
        // Shown d.M.yyyy without leading zeros.
        QCOMPARE(ds->text(QStringLiteral("DATUM")), QStringLiteral("1.6.2026"));
        QCOMPARE(ds->changeCount(), 2);
        // cancelUpdates drops the edit and the insert together.
        ds->cancelUpdates();
        QCOMPARE(ds->changeCount(), 0);
        QCOMPARE(ds->recordCount(), 7);
        ds->setIndexName({});
    }

    void shownValuesReadBack_data()
    {
        // name is the field, value what is set before its shown text is typed back.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value");
        const QString price = QStringLiteral("PRODCENACE");
        // Extremes of double, the smallest denormal, and dates in years 24 and 999: the shown text
        // must keep enough to give back the same value.
        QTest::newRow("largest") << price << QVariant(std::numeric_limits<double>::max());
        QTest::newRow("largest negative") << price << QVariant(-std::numeric_limits<double>::max());
        QTest::newRow("smallest") << price << QVariant(std::numeric_limits<double>::denorm_min());
        QTest::newRow("price") << price << QVariant(123456.78);
        QTest::newRow("year 24") << QStringLiteral("DATUM") << QVariant(QDateTime(QDate(24, 8, 3), QTime(0, 0)));
        QTest::newRow("year 999 with time")
            << QStringLiteral("DATUM") << QVariant(QDateTime(QDate(999, 12, 31), QTime(23, 59, 58)));
    }

    // What a field shows, typed back unchanged, gives the same value.
    void shownValuesReadBack()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        ds->first();
        ds->edit();
        ds->setValue(name, value);
        // stored is the value after the field's own conversion, which the retyped text must
        // reproduce.
        const QVariant stored = ds->value(name);
        ds->setText(name, ds->text(name));
        QCOMPARE(ds->value(name), stored);
        // cancel leaves ds unchanged for later slots.
        ds->cancel();
    }

    void newTextsTakeTheirPlaceInTheOrder()
    {
        ds->setIndexName(QStringLiteral("odber"));
        const int odb = ds->field(QStringLiteral("ODBERATEL"));
        auto moveTo = [&](const char *adp) {
            ds->first();
            while (ds->text(QStringLiteral("CISFAKADP")) != QLatin1String(adp))
                ds->next();
        };
        auto setName = [&](const char *adp, const QString &name) {
            moveTo(adp);
            ds->edit();
            ds->setText(odb, name);
            ds->post();
        };
        // A later row holds "b"; an earlier one gets ever closer texts above it, each new to the
        // list, until no rank is left between them.
        setName("A6", QStringLiteral("b"));
        for (int n = 40; n >= 1; --n) {
            // "b" and n letters a, from 40 down to 1: each new text sorts between "b" and the one
            // before, so ranks must be found in an ever narrower gap.
            setName("A2", QStringLiteral("b") + QString(n, QLatin1Char('a')));
            // A2 must sit right after A6 each time.
            QCOMPARE(ds->textAt(ds->recNo() - 1, odb), QStringLiteral("b"));
        }
        // Equal but for the letter case: listed as the server gave them.
        setName("A3", QStringLiteral("Alfa"));
        QStringList names;
        for (int p = 0; p < ds->recordCount(); ++p)
            names << ds->textAt(p, odb);
        // Alfa (A3), alfa (A5) and ALFA (A7) tie when case is ignored and keep row order; A2 holds
        // ba, A6 b, A4 Cihla, A1 O'Brien.
        QCOMPARE(names, (QStringList{"Alfa", "alfa", "ALFA", "b", "ba", "Cihla", "O'Brien Auto s.r.o."}));

        // A list sorted before is not taken again once a row changed.
        ds->setIndexName(QStringLiteral("pro"));
        ds->setIndexName(QStringLiteral("odber"));
        moveTo("A5");
        ds->edit();
        ds->setText(QStringLiteral("PROVOZ"), QStringLiteral("O"));
        ds->post();
        ds->setIndexName(QStringLiteral("pro"));
        // A5's branch is now O, so it joins A3 at the end; under descending date A5, which has no
        // date, comes after A3.
        QCOMPARE(listed(*ds), (QStringList{"A4", "A2", "A7", "A6", "A1", "A3", "A5"}));
        ds->cancelUpdates();
        ds->setIndexName({});
    }

    void viewsAreSuspended()
    {
        // dataReset signals are counted while controls are disabled.
        QSignalSpy resets(ds.get(), &ClientDataset::dataReset);
        ds->disableControls();
        ds->setFilter(QStringLiteral("PROVOZ = 'VW'"));
        ds->setFiltered(true);
        ds->setFiltered(false);
        // No reset while disabled, however many changes.
        QCOMPARE(resets.count(), 0);
        ds->enableControls();
        // enableControls gives one reset for all of them.
        QCOMPARE(resets.count(), 1);
    }

    void emptyingWorkTablesTouchesNoServerRow()
    {
        // Server rows in the work tables TempZ and graf.
        db->insert(QStringLiteral("TempZ"), {{{"Zakaznik", "Držitel"}}});
        db->insert(QStringLiteral("graf"), {{{"PROVOZ", "S"}}, {{"PROVOZ", "VW"}}});
        for (const char *name : {"TempZ", "graf"}) {
            ClientDataset work(*catalogue::auxTable(QLatin1String(name)));
            work.open(*db->conn);
            QVERIFY(work.recordCount() > 0);
            // Emptying removes the loaded rows without recording changes.
            work.emptyDataSet();
            QCOMPARE(work.recordCount(), 0);
            QCOMPARE(work.changeCount(), 0);
            work.insert();
            work.setValue(0, QVariant());
            work.post();
            // Even the posted new row applies nothing to the server.
            const ApplyResult r = work.applyUpdates(ClientDataset::kNoLimit);
            QCOMPARE(r.applied, 0);
        }
        // The server rows are as inserted: one in TempZ, two in graf.
        QCOMPARE(db->scalar(QStringLiteral("select count(*) from TempZ")).toInt(), 1);
        QCOMPARE(db->scalar(QStringLiteral("select count(*) from graf")).toInt(), 2);
    }
};

// Generates main() with a QCoreApplication and no GUI to run TestDataset; the moc include supplies
// its meta-object code.
QTEST_GUILESS_MAIN(TestDataset)
#include "tst_dataset.moc"
