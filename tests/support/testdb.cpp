/*
 * Makes a fresh database for each test, either a SQLite file in the object's temporary folder or a
 * uniquely named PostgreSQL database, builds the schema in it, and offers helpers to insert
 * fixtures and read results. With QOR_TEST_PG_ROLES set to 1, the login of new connections is
 * chosen through the PGUSER environment variable. The helpers open their own connections as the
 * role the run started as and then put the previous value back, while actAs() switches PGUSER to a
 * per-login role for the program's later connections. The starting role is captured once, so each
 * entry point that may change PGUSER reads it first.
 */
#include "testdb.h"

#include "data/sqlbind.h"
#include "schema.h"
#include "security.h"

#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>
#include <QUuid>

namespace qor::test {

namespace {
// The role the test run was started as, which owns what the tests make.
const QByteArray &ownerRole()
{
    // Read once, on the first call; later calls return this value even after actAs() has changed
    // PGUSER.
    static const QByteArray owner = qgetenv("PGUSER");
    return owner;
}
} // namespace

// PostgreSQL tests run only when a host is given.
bool TestDb::postgresAvailable() { return !qEnvironmentVariableIsEmpty("QOR_TEST_PGHOST"); }

static QString pgHost()
{
    QString h = qEnvironmentVariable("QOR_TEST_PGHOST");
    const QString port = qEnvironmentVariable("QOR_TEST_PGPORT");
    // A port gives "host:port", such as "localhost:5433".
    if (!port.isEmpty())
        h += QLatin1Char(':') + port;
    return h;
}

std::unique_ptr<TestDb> TestDb::create(Dialect d, const QString &tag, int lastYear)
{
    // Called first so the owner role is captured before anything here changes PGUSER.
    ownerRole();
    auto t = std::make_unique<TestDb>();
    t->config.driver = d;
    t->config.host = QStringLiteral("localhost");
    if (d == Dialect::SQLite) {
        const QString path = t->dir.filePath(QStringLiteral("qor.db"));
        // Opening a SQLite connection creates the file; this temporary connection is then removed.
        QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("mk"));
        {
            // The handle leaves its scope before removeDatabase, which expects no open copies of
            // the connection.
            QSqlDatabase mk = QSqlDatabase::database(QStringLiteral("mk"), false);
            mk.setDatabaseName(path);
            if (!mk.open())
                qFatal("cannot create %s", qPrintable(path));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("mk"));
        t->config.database = QStringLiteral("qor.db");
    } else {
        t->config.host = pgHost();
        // The name joins the lowercased tag and 8 hex digits of a new UUID, so tag "Deals" gives
        // "qt_deals_" followed by those digits, keeping databases of different tests and runs
        // apart.
        t->config.database = QStringLiteral("qt_%1_%2").arg(tag.toLower()).arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
        ServerConfig admin = t->config;
        // The new database does not exist yet, so the admin connection goes to the postgres
        // database.
        admin.database = QStringLiteral("postgres");
        const QByteArray before = qgetenv("PGUSER");
        if (rolesMode(d))
            qputenv("PGUSER", ownerRole());
        Connection c(QStringLiteral("pgadmin"));
        const bool opened = c.open(admin, {});
        // PGUSER is put back whether or not the connection opened.
        qputenv("PGUSER", before);
        if (!opened)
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

TestDb::~TestDb()
{
    // The next test's sessions are the owner's until it acts as someone.
    if (rolesMode(dialect()))
        qputenv("PGUSER", ownerRole());
}

bool TestDb::rolesMode(Dialect d)
{
    return d == Dialect::PostgreSQL && qEnvironmentVariable("QOR_TEST_PG_ROLES") == QLatin1String("1");
}

// Database "qt_deals_x" and login "Clerk" give role "qt_deals_x_clerk"; the database prefix keeps
// each test's roles apart.
QString TestDb::roleOf(const QString &login) const { return config.database + QLatin1Char('_') + login.toLower(); }

void TestDb::actAs(const QString &login) const
{
    // Captures the owner before PGUSER is switched below.
    ownerRole();
    if (!rolesMode(dialect()))
        return;
    // The user's row is on the server by now, also one the test made through the program.
    QString error;
    // Runs on conn, the owner's connection, on every call, before the role is looked up.
    if (!qordb::installSecurity(conn->db(), false, &error))
        qFatal("security: %s", qPrintable(error));
    QSqlQuery q(conn->db());
    q.prepare(QStringLiteral("SELECT 1 FROM qor_roles WHERE dbrole = ?"));
    q.addBindValue(roleOf(login));
    if (!q.exec())
        qFatal("roles: %s", qPrintable(q.lastError().text()));
    // A role is granted only when qor_roles has no row for it, so repeated calls for one login
    // grant once.
    if (!q.next() && !qordb::grantRole(conn->db(), login, roleOf(login), std::nullopt, &error))
        qFatal("no role for %s: %s", qPrintable(login), qPrintable(error));
    // Connections opened from now on in this process use this role, except the helpers' own, which
    // switch back to the owner.
    qputenv("PGUSER", roleOf(login).toUtf8());
}

std::unique_ptr<Connection> TestDb::connect(const QString &name) const
{
    // Saves and restores PGUSER, so opening a helper connection as the owner does not undo an
    // actAs().
    const QByteArray before = qgetenv("PGUSER");
    if (rolesMode(dialect()))
        qputenv("PGUSER", ownerRole());
    auto c = std::make_unique<Connection>(name);
    const bool opened = c->open(config, dir.path());
    qputenv("PGUSER", before);
    if (!opened)
        qFatal("connect: %s", qPrintable(c->lastError()));
    return c;
}

void TestDb::insert(const QString &table, const QList<QVariantMap> &rows)
{
    // Any deal table name is checked against the definition of deal table 0.
    TableDef def = catalogue::isDealTableName(table) ? catalogue::dealTable(0) : *catalogue::auxTable(table);
    // One transaction: a commit per row makes a fixture of a thousand deals take half a minute.
    conn->db().transaction();
    for (const QVariantMap &row : rows) {
        QStringList names, marks;
        QVariantList values;
        // Each row names only its own keys, so rows of one call may set different columns; an
        // unknown key stops the run.
        for (auto it = row.begin(); it != row.end(); ++it) {
            const ColumnDef *c = def.column(it.key());
            if (!c)
                qFatal("no column %s", qPrintable(it.key()));
            names << c->nameStr();
            marks << QStringLiteral("?");
            // Each value is converted for the dialect and the column's type before binding.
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
    // Reads through a connection of its own, opened for this one query and closed on return.
    auto c = connect(QStringLiteral("scalar"));
    QSqlQuery q(c->db());
    if (!q.exec(sql) || !q.next())
        return QStringLiteral("<error: %1>").arg(q.lastError().text());
    return q.value(0);
}

QList<QVariantList> TestDb::rows(const QString &sql, const QVariantList &binds) const
{
    // Unlike scalar(), this runs on the main connection.
    QSqlQuery q(conn->db());
    q.prepare(sql);
    for (const QVariant &b : binds)
        q.addBindValue(b);
    if (!q.exec())
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    QList<QVariantList> out;
    while (q.next()) {
        QVariantList r;
        // Each row holds every column of the result, in select order.
        for (int c = 0; c < q.record().count(); ++c)
            r << q.value(c);
        out << r;
    }
    return out;
}

bool TestDb::pgControl(const QString &action)
{
    const QString script = qEnvironmentVariable("QOR_TEST_PGCTL");
    if (script.isEmpty())
        return false;
    // Runs the script under bash with the action as its argument; true only on exit code 0, and
    // false when no script is set.
    return QProcess::execute(QStringLiteral("/bin/bash"), {script, action}) == 0;
}

} // namespace qor::test
