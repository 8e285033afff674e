#include "testdb.h"

#include "data/sqlbind.h"
#include "schema.h"

#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

namespace qor::test {

bool TestDb::postgresAvailable() { return !qEnvironmentVariableIsEmpty("QOR_TEST_PGHOST"); }

static QString pgHost()
{
    QString h = qEnvironmentVariable("QOR_TEST_PGHOST");
    const QString port = qEnvironmentVariable("QOR_TEST_PGPORT");
    if (!port.isEmpty())
        h += QLatin1Char(':') + port;
    return h;
}

std::unique_ptr<TestDb> TestDb::create(Dialect d, const QString &tag, int lastYear)
{
    auto t = std::make_unique<TestDb>();
    t->config.driver = d;
    t->config.host = QStringLiteral("localhost");
    if (d == Dialect::SQLite) {
        const QString path = t->dir.filePath(QStringLiteral("qor.db"));
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mk"));
        {
            QSqlDatabase mk = QSqlDatabase::database(QStringLiteral("mk"), false);
            mk.setDatabaseName(path);
            if (!mk.open())
                qFatal("cannot create %s", qPrintable(path));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("mk"));
        t->config.database = QStringLiteral("qor.db");
    } else {
        t->config.host = pgHost();
        t->config.database = QStringLiteral("qt_%1_%2").arg(tag.toLower()).arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
        ServerConfig admin = t->config;
        admin.database = QStringLiteral("postgres");
        Connection c(QStringLiteral("pgadmin"));
        if (!c.open(admin, {}))
            qFatal("no PostgreSQL: %s", qPrintable(c.lastError()));
        QSqlQuery q(c.db());
        if (!q.exec(QStringLiteral("CREATE DATABASE ") + t->config.database))
            qFatal("%s", qPrintable(q.lastError().text()));
    }
    t->conn = t->connect(QStringLiteral("main_") + tag);
    QString error;
    if (!qordb::createSchema(t->conn->db(), d, lastYear, false, &error))
        qFatal("schema: %s", qPrintable(error));
    return t;
}

std::unique_ptr<Connection> TestDb::connect(const QString &name) const
{
    auto c = std::make_unique<Connection>(name);
    if (!c->open(config, dir.path()))
        qFatal("connect: %s", qPrintable(c->lastError()));
    return c;
}

void TestDb::insert(const QString &table, const QList<QVariantMap> &rows)
{
    TableDef def = catalogue::isDealTableName(table) ? catalogue::dealTable(0) : *catalogue::auxTable(table);
    // One transaction: a commit per row makes a fixture of a thousand deals take half a minute.
    conn->db().transaction();
    for (const QVariantMap &row : rows) {
        QStringList names, marks;
        QVariantList values;
        for (auto it = row.begin(); it != row.end(); ++it) {
            const ColumnDef *c = def.column(it.key());
            if (!c)
                qFatal("no column %s", qPrintable(it.key()));
            names << c->nameStr();
            marks << QStringLiteral("?");
            values << sqlbind::forServer(dialect(), it.value(), c->type);
        }
        QSqlQuery q(conn->db());
        q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(','), marks.join(',')));
        for (const QVariant &v : values)
            q.addBindValue(v);
        if (!q.exec())
            qFatal("insert: %s", qPrintable(q.lastError().text()));
    }
    if (!conn->db().commit())
        qFatal("insert: %s", qPrintable(conn->db().lastError().text()));
}

QVariant TestDb::scalar(const QString &sql) const
{
    auto c = connect(QStringLiteral("scalar"));
    QSqlQuery q(c->db());
    if (!q.exec(sql) || !q.next())
        return QStringLiteral("<error: %1>").arg(q.lastError().text());
    return q.value(0);
}

bool TestDb::pgControl(const QString &action)
{
    const QString script = qEnvironmentVariable("QOR_TEST_PGCTL");
    if (script.isEmpty())
        return false;
    return QProcess::execute(QStringLiteral("/bin/bash"), {script, action}) == 0;
}

} // namespace qor::test
