#include "security.h"

#include "data/catalogue.h"
#include "data/history.h"

#include <QSqlError>
#include <QSqlQuery>

namespace qor::qordb {

namespace {

QString ident(const QString &name) { return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); }

bool run(QSqlQuery &q, const QString &sql, QString *error)
{
    if (q.exec(sql))
        return true;
    *error = q.lastError().text().simplified();
    return false;
}

bool runAll(const QSqlDatabase &db, const QStringList &statements, QString *error)
{
    QSqlQuery q(db);
    for (const QString &sql : statements)
        if (!run(q, sql, error))
            return false;
    return true;
}

// What rows of a table a user gets, and what he may do with them.
enum class Kind {
    Deals,      // deal tables and the archive: the rows his role lets him see, in every statement
    DealWork,   // work tables of the deal layout, only read
    Users,      // pass: his own row (an administrator all), rights changed by administrators only
    Settings,   // read by everyone, written by administrators
    Shared,     // pick lists and the planner: every user, every row
    SharedWork, // the reminders' work table, only read
    History,    // the change history: a record's rows to whoever sees the record, added by the write-back only
};

std::optional<Kind> kindOf(const QString &table)
{
    const QString t = table.toLower();
    if (catalogue::isDealTableName(t))
        return Kind::Deals;
    if (t == history::kTable)
        return Kind::History;
    const TableDef *def = catalogue::auxTable(t);
    if (!def)
        return std::nullopt;
    const QString dataset = def->dataset;
    auto is = [&](Dataset d) { return dataset == catalogue::auxTables()[size_t(d)].dataset; };
    if (is(Dataset::Del))
        return Kind::Deals;
    if (is(Dataset::Temp) || is(Dataset::Total) || is(Dataset::Graf))
        return Kind::DealWork;
    if (is(Dataset::Pass))
        return Kind::Users;
    if (is(Dataset::Setup))
        return Kind::Settings;
    if (is(Dataset::TempZ))
        return Kind::SharedWork;
    return Kind::Shared;
}

struct Table {
    QString name;
    Kind kind;
};

// Our tables in the connection's schema, as the server names them.
bool presentTables(const QSqlDatabase &db, std::vector<Table> *out, QString *error)
{
    QSqlQuery q(db);
    if (!run(q, QStringLiteral("SELECT tablename FROM pg_catalog.pg_tables WHERE schemaname = current_schema() "
                               "ORDER BY tablename"), error))
        return false;
    while (q.next()) {
        const QString name = q.value(0).toString();
        if (const std::optional<Kind> k = kindOf(name))
            out->push_back({name, *k});
    }
    return true;
}

// Each mapped role's rights, as the policies ask for them: one row per role, kept by
// triggers on pass and qor_roles, each role reading its own row only. A policy reads it
// in a subquery run once per statement, without calling a function as the owner.
// `sees` holds the deals' rule in one array, so that a deal policy asks once: '*' every
// deal, 'P:' and a branch that branch's deals, 'N:' and a full name the deals naming him.
QStringList scopeSql(const QString &schema)
{
    const QString plHead = QStringLiteral(" LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, %1, pg_temp AS ")
                               .arg(ident(schema));
    return {
        QStringLiteral("CREATE TABLE IF NOT EXISTS qor_scope (dbrole name PRIMARY KEY, userid integer NOT NULL, "
                       "login text, administers boolean NOT NULL, sees text[] NOT NULL)"),
        QStringLiteral("REVOKE ALL ON qor_scope FROM PUBLIC"),
        QStringLiteral("ALTER TABLE qor_scope ENABLE ROW LEVEL SECURITY"),
        QStringLiteral("DROP POLICY IF EXISTS qor_own ON qor_scope"),
        QStringLiteral("CREATE POLICY qor_own ON qor_scope FOR SELECT USING (dbrole = current_user)"),
        // As the program reads the rights: an administrator (ADM without ADM1; with USR he
        // administers no users), a sales manager's branches (a branch counts when its
        // column holds its condition), everyone else his own deals.
        QStringLiteral("CREATE OR REPLACE FUNCTION qor_scope_fill() RETURNS void") + plHead
            + QStringLiteral("$$ BEGIN "
                             "LOCK TABLE qor_scope IN EXCLUSIVE MODE; "
                             "DELETE FROM qor_scope; "
                             "INSERT INTO qor_scope (dbrole, userid, login, administers, sees) "
                             "SELECT s.dbrole, s.id, s.login, s.administers, CASE s.deals WHEN 'all' THEN ARRAY['*'] "
                             "WHEN 'branches' THEN ARRAY(SELECT 'P:' || b FROM unnest(s.branches) b) "
                             "ELSE ARRAY['N:' || s.username] END FROM ("
                             "SELECT r.dbrole, p.id, p.login, p.jmenoaprij::text AS username, "
                             "coalesce(p.adm, false) AND NOT coalesce(p.adm1, false) AND NOT coalesce(p.usr, false) AS administers, "
                             "CASE WHEN coalesce(p.adm, false) AND NOT coalesce(p.adm1, false) THEN 'all' "
                             "WHEN coalesce(p.adm1, false) THEN 'branches' ELSE 'own' END AS deals, "
                             "array_remove(ARRAY["
                             "CASE WHEN p.querys ~* '^\\s*provoz\\s*=\\s*''s''\\s*$' THEN 'S' END, "
                             "CASE WHEN p.queryvw ~* '^\\s*provoz\\s*=\\s*''vw''\\s*$' THEN 'VW' END, "
                             "CASE WHEN p.queryvwu ~* '^\\s*provoz\\s*=\\s*''vwu''\\s*$' THEN 'VWU' END, "
                             "CASE WHEN p.queryo ~* '^\\s*provoz\\s*=\\s*''o''\\s*$' THEN 'O' END], NULL) AS branches "
                             "FROM qor_roles r JOIN pass p ON p.id = r.userid) s; "
                             "END $$"),
        QStringLiteral("REVOKE ALL ON FUNCTION qor_scope_fill() FROM PUBLIC"),
        QStringLiteral("CREATE OR REPLACE FUNCTION qor_scope_refresh() RETURNS trigger") + plHead
            + QStringLiteral("$$ BEGIN PERFORM qor_scope_fill(); RETURN NULL; END $$"),
        QStringLiteral("CREATE OR REPLACE TRIGGER qor_scope_refresh AFTER INSERT OR DELETE OR TRUNCATE OR UPDATE OF "
                       "id, login, jmenoaprij, adm, adm1, usr, querys, queryvw, queryvwu, queryo ON pass "
                       "FOR EACH STATEMENT EXECUTE FUNCTION qor_scope_refresh()"),
        QStringLiteral("CREATE OR REPLACE TRIGGER qor_scope_refresh AFTER INSERT OR DELETE OR TRUNCATE OR UPDATE "
                       "ON qor_roles FOR EACH STATEMENT EXECUTE FUNCTION qor_scope_refresh()"),
        QStringLiteral("SELECT qor_scope_fill()"),
    };
}

QString ownScope(const char *column) { return QStringLiteral("(SELECT %1 FROM qor_scope WHERE dbrole = current_user)").arg(QLatin1String(column)); }

// The rows of the deal layout a user sees: an administrator all, a sales manager his
// branches, a salesman and a user without a role the deals that name him as seller.
QString dealRows()
{
    return QStringLiteral("coalesce(ARRAY['*', 'P:' || provoz, 'N:' || prodejce] && %1, false)").arg(ownScope("sees"));
}

QStringList functionsSql(const QString &schema)
{
    const QString head = QStringLiteral(" LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, %1, pg_temp AS ")
                             .arg(ident(schema));
    // PL/pgSQL keeps a function's plan for the session; an SQL function's body is planned
    // again at every statement that runs it.
    const QString plHead = QStringLiteral(" LANGUAGE plpgsql STABLE SECURITY DEFINER SET search_path = pg_catalog, %1, pg_temp AS ")
                               .arg(ident(schema));
    const auto returning = [&](const QString &query) { return plHead + QStringLiteral("$$ BEGIN RETURN (%1); END $$").arg(query); };
    // who is the caller's current_user; a function run as the owner does not know it. A
    // caller may ask only about a role he is (so nobody reads another user's rights).
    const QString ownRow = QStringLiteral("FROM qor_scope WHERE dbrole = who AND pg_has_role(session_user, who, 'MEMBER')");
    return {
        QStringLiteral("CREATE OR REPLACE FUNCTION qor_user(who name) RETURNS integer")
            + returning(QStringLiteral("SELECT userid ") + ownRow),
        // As the program decides who may administer users and settings.
        QStringLiteral("CREATE OR REPLACE FUNCTION qor_administers(who name) RETURNS boolean")
            + returning(QStringLiteral("SELECT administers ") + ownRow),
        // The names of all users, for the seller lists of a user who reads only his own row.
        QStringLiteral("CREATE OR REPLACE FUNCTION qor_user_names(who name) "
                       "RETURNS TABLE (id integer, login varchar, jmenoaprij varchar)") + head
            + QStringLiteral("$$ SELECT id, login, jmenoaprij FROM pass WHERE qor_user(who) IS NOT NULL $$"),
        // Only an administrator changes a user's name, login or rights; his own row's
        // password and telephone are what a user may change himself.
        QStringLiteral("CREATE OR REPLACE FUNCTION qor_pass_guard() RETURNS trigger LANGUAGE plpgsql "
                       "SET search_path = pg_catalog, %1, pg_temp AS $$ BEGIN "
                       "IF qor_user(current_user) IS NOT NULL AND NOT coalesce(qor_administers(current_user), false) "
                       "AND (NEW.id, NEW.jmenoaprij, NEW.login, NEW.supervisor, NEW.adm, NEW.adm1, NEW.usr, NEW.s, "
                       "NEW.vw, NEW.vwu, NEW.o, NEW.query, NEW.querys, NEW.queryvw, NEW.queryvwu, NEW.queryo) "
                       "IS DISTINCT FROM (OLD.id, OLD.jmenoaprij, OLD.login, OLD.supervisor, OLD.adm, OLD.adm1, "
                       "OLD.usr, OLD.s, OLD.vw, OLD.vwu, OLD.o, OLD.query, OLD.querys, OLD.queryvw, OLD.queryvwu, "
                       "OLD.queryo) THEN "
                       "RAISE EXCEPTION 'only an administrator changes the name, login or rights of a user' "
                       "USING ERRCODE = 'insufficient_privilege'; END IF; RETURN NEW; END $$")
            .arg(ident(schema)),
        QStringLiteral("REVOKE ALL ON FUNCTION qor_user_names(name) FROM PUBLIC"),
        // Run as the caller, so that the deal table's own policy decides: the history of a
        // deal is read by whoever reads the deal; a planner record's by every user.
        QStringLiteral("CREATE OR REPLACE FUNCTION qor_history_visible(tab text, recordkey integer) RETURNS boolean "
                       "LANGUAGE plpgsql STABLE SET search_path = pg_catalog, %1, pg_temp AS $$ "
                       "DECLARE found boolean; BEGIN "
                       "IF lower(tab) !~ '^qor([0-9]{4})?$' THEN RETURN true; END IF; "
                       "IF to_regclass(quote_ident(lower(tab))) IS NULL THEN RETURN false; END IF; "
                       "EXECUTE format('SELECT EXISTS (SELECT 1 FROM %I WHERE id = $1)', lower(tab)) INTO found USING recordkey; "
                       "RETURN found; END $$")
            .arg(ident(schema)),
    };
}

// Functions the policies called before they read qor_scope; dropped once no policy uses them.
const QStringList kFormerFunctions{QStringLiteral("qor_deal_scope(name)"), QStringLiteral("qor_branches(name)"),
                                   QStringLiteral("qor_user_name(name)"), QStringLiteral("qor_user_login(name)")};

QStringList policiesSql(const Table &t)
{
    const QString on = QStringLiteral(" ON ") + ident(t.name);
    QStringList out{QStringLiteral("ALTER TABLE %1 ENABLE ROW LEVEL SECURITY").arg(ident(t.name))};
    for (const char *name : {"qor_rows", "qor_read", "qor_add", "qor_change", "qor_remove"})
        out << QStringLiteral("DROP POLICY IF EXISTS %1").arg(QLatin1String(name)) + on;
    auto policy = [&](const char *name, const QString &rest) {
        out << QStringLiteral("CREATE POLICY %1").arg(QLatin1String(name)) + on + QLatin1Char(' ') + rest;
    };
    const QString mapped = ownScope("userid") + QStringLiteral(" IS NOT NULL");
    const QString admin = QStringLiteral("coalesce(%1, false)").arg(ownScope("administers"));
    const QString ownOrAll = QStringLiteral("(id = %1 OR %2)").arg(ownScope("userid"), admin);
    switch (t.kind) {
    case Kind::Deals:
    case Kind::DealWork:
        // One expression for reading and writing: a change may not move a row out of sight.
        policy("qor_rows", QStringLiteral("USING (%1)").arg(dealRows()));
        break;
    case Kind::Users:
        policy("qor_read", QStringLiteral("FOR SELECT USING %1").arg(ownOrAll));
        policy("qor_change", QStringLiteral("FOR UPDATE USING %1 WITH CHECK %1").arg(ownOrAll));
        policy("qor_add", QStringLiteral("FOR INSERT WITH CHECK (%1)").arg(admin));
        policy("qor_remove", QStringLiteral("FOR DELETE USING (%1)").arg(admin));
        out << QStringLiteral("CREATE OR REPLACE TRIGGER qor_pass_guard BEFORE UPDATE") + on
                   + QStringLiteral(" FOR EACH ROW EXECUTE FUNCTION qor_pass_guard()")
            << QStringLiteral("ALTER TABLE %1 ENABLE TRIGGER qor_pass_guard").arg(ident(t.name));
        break;
    case Kind::Settings:
        policy("qor_read", QStringLiteral("FOR SELECT USING (%1)").arg(mapped));
        // Every user finds the row, so that a refused change is an error, not a row not found.
        policy("qor_change", QStringLiteral("FOR UPDATE USING (%1) WITH CHECK (%2)").arg(mapped, admin));
        policy("qor_add", QStringLiteral("FOR INSERT WITH CHECK (%1)").arg(admin));
        policy("qor_remove", QStringLiteral("FOR DELETE USING (%1)").arg(admin));
        break;
    case Kind::Shared:
    case Kind::SharedWork:
        policy("qor_rows", QStringLiteral("USING (%1)").arg(mapped));
        break;
    case Kind::History:
        // Nobody changes or deletes a row (no such privilege is granted); a user adds rows
        // under his own login only.
        policy("qor_read", QStringLiteral("FOR SELECT USING (%1 AND (%2 OR qor_history_visible(tabulka, klic)))")
                               .arg(mapped, admin));
        // (an unmapped role has no login, so this also asks that the role be mapped)
        policy("qor_add", QStringLiteral("FOR INSERT WITH CHECK (login = %1)").arg(ownScope("login")));
        break;
    }
    return out;
}

QString privilegesOf(Kind k)
{
    if (k == Kind::History)
        return QStringLiteral("SELECT, INSERT");
    return k == Kind::DealWork || k == Kind::SharedWork ? QStringLiteral("SELECT")
                                                        : QStringLiteral("SELECT, INSERT, UPDATE, DELETE");
}

// Where our tables are: the connection's database and schema, and the tables present.
struct Place {
    QString database, schema;
    std::vector<Table> tables;
};

bool placeOf(const QSqlDatabase &db, Place *place, QString *error)
{
    QSqlQuery q(db);
    if (!run(q, QStringLiteral("SELECT current_database(), current_schema()"), error))
        return false;
    if (!q.next() || q.value(1).isNull()) {
        *error = QStringLiteral("the connection has no current schema");
        return false;
    }
    place->database = q.value(0).toString();
    place->schema = q.value(1).toString();
    return presentTables(db, &place->tables, error);
}

QStringList grantsSql(const Place &place, const QString &role)
{
    const QString r = ident(role);
    QStringList out{
        QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2").arg(ident(place.database), r),
        QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(ident(place.schema), r),
        QStringLiteral("GRANT EXECUTE ON FUNCTION qor_user_names(name) TO %1").arg(r),
        QStringLiteral("GRANT SELECT ON qor_scope TO %1").arg(r),
    };
    for (const Table &t : place.tables)
        out << QStringLiteral("GRANT %1 ON %2 TO %3").arg(privilegesOf(t.kind), ident(t.name), r);
    return out;
}

bool mappedRoles(const QSqlDatabase &db, QStringList *roles, QString *error)
{
    QSqlQuery q(db);
    if (!run(q, QStringLiteral("SELECT dbrole FROM qor_roles ORDER BY dbrole"), error))
        return false;
    while (q.next())
        *roles << q.value(0).toString();
    return true;
}

} // namespace

QStringList securitySql(const QSqlDatabase &db, bool fresh, QString *error)
{
    Place place;
    if (!placeOf(db, &place, error))
        return {};
    const QString &schema = place.schema;
    // The notices of what DROP ... IF EXISTS did not find say nothing to whoever runs this.
    QStringList out{QStringLiteral("SET client_min_messages = warning")};
    if (fresh)
        out << QStringLiteral("DROP TABLE IF EXISTS qor_roles, qor_scope CASCADE");
    // Only the owner changes the schema.
    out << QStringLiteral("REVOKE CREATE ON SCHEMA %1 FROM PUBLIC").arg(ident(schema))
        << QStringLiteral("CREATE TABLE IF NOT EXISTS qor_roles (dbrole name PRIMARY KEY, userid integer NOT NULL UNIQUE)")
        << QStringLiteral("REVOKE ALL ON qor_roles FROM PUBLIC");
    out << scopeSql(schema) << functionsSql(schema);
    for (const Table &t : place.tables)
        out << policiesSql(t);
    for (const QString &f : kFormerFunctions)
        out << QStringLiteral("DROP FUNCTION IF EXISTS ") + f;
    return out;
}

bool installSecurity(const QSqlDatabase &db, bool fresh, QString *error)
{
    const QStringList statements = securitySql(db, fresh, error);
    if (statements.isEmpty() || !runAll(db, statements, error))
        return false;
    // Every mapped role gets what a program user needs on the tables present now.
    Place place;
    QStringList roles;
    if (!placeOf(db, &place, error) || !mappedRoles(db, &roles, error))
        return false;
    for (const QString &role : roles)
        if (!runAll(db, grantsSql(place, role), error))
            return false;
    return true;
}

bool setPolicies(const QSqlDatabase &db, bool on, QString *error)
{
    if (on)
        return installSecurity(db, false, error);
    std::vector<Table> tables;
    if (!presentTables(db, &tables, error))
        return false;
    QStringList statements;
    for (const Table &t : tables) {
        statements << QStringLiteral("ALTER TABLE %1 DISABLE ROW LEVEL SECURITY").arg(ident(t.name));
        if (t.kind == Kind::Users)
            statements << QStringLiteral("ALTER TABLE %1 DISABLE TRIGGER qor_pass_guard").arg(ident(t.name));
    }
    return runAll(db, statements, error);
}

bool listRoles(const QSqlDatabase &db, std::vector<RoleMapping> *out, QString *error)
{
    QSqlQuery q(db);
    if (!run(q, QStringLiteral("SELECT p.login, m.userid, m.dbrole FROM qor_roles m LEFT JOIN pass p ON p.id = m.userid "
                               "ORDER BY p.login, m.dbrole"), error))
        return false;
    while (q.next())
        out->push_back({q.value(0).toString(), q.value(1).toLongLong(), q.value(2).toString()});
    return true;
}

namespace {

// The key of the user with this login: the exact login, else the one login equal to it
// in another letter case.
bool userOfLogin(const QSqlDatabase &db, const QString &login, qint64 *id, QString *error)
{
    for (const char *where : {"login = ?", "upper(login) = upper(?)"}) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT id FROM pass WHERE ") + QLatin1String(where));
        q.addBindValue(login);
        if (!q.exec()) {
            *error = q.lastError().text().simplified();
            return false;
        }
        QList<qint64> ids;
        while (q.next())
            ids << q.value(0).toLongLong();
        if (ids.size() == 1) {
            *id = ids.first();
            return true;
        }
        if (ids.size() > 1) {
            *error = QStringLiteral("%1 users have the login \"%2\"; give each his own login first").arg(ids.size()).arg(login);
            return false;
        }
    }
    *error = QStringLiteral("no user has the login \"%1\"").arg(login);
    return false;
}

bool bound(const QSqlDatabase &db, const QString &sql, const QVariantList &binds, QSqlQuery *q, QString *error)
{
    *q = QSqlQuery(db);
    if (!q->prepare(sql)) {
        *error = q->lastError().text().simplified();
        return false;
    }
    for (const QVariant &b : binds)
        q->addBindValue(b);
    if (q->exec())
        return true;
    *error = q->lastError().text().simplified();
    return false;
}

} // namespace

bool grantRole(const QSqlDatabase &db, const QString &login, const QString &role,
               const std::optional<QString> &password, QString *error)
{
    if (role.isEmpty() || role.size() > 63) {
        *error = QStringLiteral("a role name has 1 to 63 characters");
        return false;
    }
    qint64 id = -1;
    if (!userOfLogin(db, login, &id, error))
        return false;
    QSqlQuery q;
    if (!bound(db, QStringLiteral("SELECT dbrole, userid FROM qor_roles WHERE dbrole = ? OR userid = ?"), {role, id}, &q, error))
        return false;
    while (q.next()) {
        const QString otherRole = q.value(0).toString();
        const qint64 otherId = q.value(1).toLongLong();
        if (otherRole == role && otherId == id)
            continue;
        *error = otherRole == role
                     ? QStringLiteral("role \"%1\" is mapped to another user (key %2); revoke that first").arg(role).arg(otherId)
                     : QStringLiteral("login \"%1\" is mapped to role \"%2\"; revoke that first").arg(login, otherRole);
        return false;
    }
    // The owner and a superuser pass every policy: they would be no program user's role.
    if (!bound(db, QStringLiteral("SELECT rolsuper, pg_has_role(?, current_user, 'MEMBER') FROM pg_catalog.pg_roles "
                                  "WHERE rolname = ?"),
               {role, role}, &q, error))
        return false;
    const bool exists = q.next();
    if (exists && (q.value(0).toBool() || q.value(1).toBool())) {
        *error = QStringLiteral("role \"%1\" is a superuser or owns the tables; map a role of the user's own").arg(role);
        return false;
    }
    if (!exists || password) {
        const QString verb = exists ? QStringLiteral("ALTER") : QStringLiteral("CREATE");
        const QString sql = password ? QStringLiteral("SELECT format('%1 ROLE %I LOGIN PASSWORD %L', ?::text, ?::text)").arg(verb)
                                     : QStringLiteral("SELECT format('%1 ROLE %I LOGIN', ?::text)").arg(verb);
        QVariantList binds{role};
        if (password)
            binds << *password;
        if (!bound(db, sql, binds, &q, error) || !q.next())
            return false;
        const QString ddl = q.value(0).toString();
        QSqlQuery make(db);
        if (!run(make, ddl, error))
            return false;
    }
    if (!bound(db, QStringLiteral("INSERT INTO qor_roles (dbrole, userid) VALUES (?, ?) ON CONFLICT DO NOTHING"),
               {role, id}, &q, error))
        return false;
    Place place;
    return placeOf(db, &place, error) && runAll(db, grantsSql(place, role), error);
}

bool revokeRole(const QSqlDatabase &db, const QString &login, QString *error)
{
    qint64 id = -1;
    if (!userOfLogin(db, login, &id, error))
        return false;
    QSqlQuery q;
    if (!bound(db, QStringLiteral("DELETE FROM qor_roles WHERE userid = ? RETURNING dbrole"), {id}, &q, error))
        return false;
    if (!q.next()) {
        *error = QStringLiteral("login \"%1\" is mapped to no role").arg(login);
        return false;
    }
    const QString role = q.value(0).toString();
    Place place;
    if (!placeOf(db, &place, error))
        return false;
    QStringList statements;
    for (const QString &g : grantsSql(place, role)) {
        // Each GRANT ... TO r as the REVOKE ... FROM r that takes it back.
        const qsizetype to = g.lastIndexOf(QStringLiteral(" TO "));
        statements << QStringLiteral("REVOKE") + g.mid(5, to - 5) + QStringLiteral(" FROM ") + g.mid(to + 4);
    }
    return runAll(db, statements, error);
}

} // namespace qor::qordb
