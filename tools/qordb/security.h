#pragma once
// The rights the server keeps on PostgreSQL: one database role per program user,
// mapped in a table of our own (qor_roles) to the user's row of pass, and row-level
// security on every table whose rows a right decides. The policies read the user's
// row of pass at query time, through functions that run as the owner, so a right
// changed in the user administration counts at once.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace qor::qordb {

// Every statement that makes the mapping table, the functions and the policies on the
// tables present, and grants each mapped role what it needs (also on a year table made
// since). Idempotent; leaves row-level security on. fresh: the database was just made,
// a mapping left from tables dropped with it is dropped too (its user keys are void).
QStringList securitySql(const QSqlDatabase &db, bool fresh, QString *error);
bool installSecurity(const QSqlDatabase &db, bool fresh, QString *error);

// Row-level security (and the guard of the users' rights) on or off on every table
// that has it, so that the same clients can be compared with and without it.
bool setPolicies(const QSqlDatabase &db, bool on, QString *error);

struct RoleMapping {
    QString login;   // empty when the user was deleted since
    qint64 userId = -1;
    QString role;
};
bool listRoles(const QSqlDatabase &db, std::vector<RoleMapping> *out, QString *error);

// Maps the login to the role, creating the role (LOGIN; with the password when given)
// when it does not exist, and grants it what a program user needs.
bool grantRole(const QSqlDatabase &db, const QString &login, const QString &role,
               const std::optional<QString> &password, QString *error);
// Removes the login's mapping and the grants that grantRole made; the role stays.
bool revokeRole(const QSqlDatabase &db, const QString &login, QString *error);

} // namespace qor::qordb
