// The demo deals as each server receives them: SQLite through its own handle,
// PostgreSQL through COPY. The same options give the same deals on both, value
// for value, and a refused row leaves the database as it was.

#include "demo.h"
#include "testdb.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <map>

using namespace qor;
using qor::test::TestDb;

namespace {

qordb::DemoOptions options()
{
    qordb::DemoOptions opt;
    opt.fromYear = opt.toYear = 2026;
    opt.dealsPerYear = 400;
    opt.trialDeals = 30;
    opt.today = QDate(2026, 12, 13);
    return opt;
}

// Every column of every row of a deal table in key order, each value in one form
// for both servers: amounts as numbers, flags as 0/1, dates as text, NULL apart.
QStringList dealRows(const QSqlDatabase &db, const QString &table)
{
    const TableDef def = catalogue::dealTable(table == QLatin1String("qor") ? 0 : table.mid(3).toInt());
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(def.selectAll() + QStringLiteral(" ORDER BY ") + def.key->nameStr()))
        return {q.lastError().text()};
    QStringList out;
    while (q.next()) {
        QStringList row;
        for (int c = 0; c < int(def.columns.size()); ++c) {
            const ColumnDef &col = *def.columns[size_t(c)];
            if (&col == def.key)
                continue;   // numbered by each server
            const QVariant v = q.value(c);
            if (v.isNull()) {
                row << QStringLiteral("NULL");
                continue;
            }
            switch (col.type) {
            case FieldType::Float: row << QString::number(v.toDouble(), 'g', 17); break;
            case FieldType::Bool: row << QString::number(v.toBool() ? 1 : 0); break;
            case FieldType::DateTime:
                row << (v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                                                           : v.toString());
                break;
            default: row << v.toString();
            }
        }
        out << row.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

class TestDemoFill : public QObject {
    Q_OBJECT
private slots:
    void sameDealsOnEveryServer()
    {
        if (!TestDb::postgresAvailable())
            QSKIP("no PostgreSQL cluster");
        std::map<Dialect, std::unique_ptr<TestDb>> dbs;
        for (const Dialect d : {Dialect::SQLite, Dialect::PostgreSQL}) {
            // Each its own connection name.
            dbs[d] = TestDb::create(d, d == Dialect::SQLite ? QStringLiteral("demofill_lite") : QStringLiteral("demofill_pg"));
            qordb::DemoResult res;
            QString error;
            QVERIFY2(qordb::fillDemo(dbs[d]->conn->db(), d, options(), &res, &error), qPrintable(error));
            // A second run adds to the year after the deals already there.
            qordb::DemoOptions more = options();
            more.dealsPerYear = 25;
            QVERIFY2(qordb::fillDemo(dbs[d]->conn->db(), d, more, &res, &error), qPrintable(error));
        }
        for (const QString &table : {QStringLiteral("qor2026"), QStringLiteral("qor")}) {
            const QStringList lite = dealRows(dbs[Dialect::SQLite]->conn->db(), table);
            const QStringList pg = dealRows(dbs[Dialect::PostgreSQL]->conn->db(), table);
            QCOMPARE(lite.size(), table == QLatin1String("qor") ? 30 : 425);
            for (qsizetype r = 0; r < lite.size(); ++r)
                QCOMPARE(pg.value(r), lite[r]);
        }
        // The customer longer than the column arrives cut to it on both.
        for (const auto &[d, db] : dbs)
            QVERIFY(db->scalar(QStringLiteral("SELECT COUNT(*) FROM qor2026 WHERE ODBERATEL = 'Zemědělská společnost Lány a.s'")).toInt() > 0);
    }

    // A row the server refuses: the run fails with the server's reason and writes nothing.
    void refusedRowWritesNothing_data()
    {
        QTest::addColumn<int>("dialect");
        QTest::newRow("SQLite") << int(Dialect::SQLite);
        QTest::newRow("PostgreSQL") << int(Dialect::PostgreSQL);
    }
    void refusedRowWritesNothing()
    {
        QFETCH(int, dialect);
        const Dialect server = Dialect(dialect);
        if (server == Dialect::PostgreSQL && !TestDb::postgresAvailable())
            QSKIP("no PostgreSQL cluster");
        auto db = TestDb::create(server, QStringLiteral("demorefused"));
        // The 300th deal of the year is refused by a trigger (SQLite) or a check (PostgreSQL).
        QSqlQuery q(db->conn->db());
        const QString rule = server == Dialect::SQLite
            ? QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON qor2026 WHEN NEW.CISFAKADP = '2026000300' "
                             "BEGIN SELECT RAISE(ABORT, 'deal 300 refused'); END")
            : QStringLiteral("ALTER TABLE qor2026 ADD CONSTRAINT deal_300_refused CHECK (CISFAKADP <> '2026000300')");
        QVERIFY2(q.exec(rule), qPrintable(q.lastError().text()));
        qordb::DemoResult res;
        QString error;
        QVERIFY(!qordb::fillDemo(db->conn->db(), server, options(), &res, &error));
        QVERIFY2(error.startsWith(QStringLiteral("writing to qor2026 failed: ")), qPrintable(error));
        QVERIFY2(error.contains(server == Dialect::SQLite ? QStringLiteral("deal 300 refused") : QStringLiteral("deal_300_refused")),
                 qPrintable(error));
        for (const char *t : {"qor2026", "odber", "modelrady"})
            QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(t))).toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDemoFill)
#include "tst_demofill.moc"
