// Loading rows into a client dataset: SQLite straight through its C API (the
// bulk of the start-up time), other servers through QtSql.

#include "data/dataset.h"
#include "data/sqlbind.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <sqlite3.h>

namespace qor {

namespace {
// Result column -> field index, -1 for the key, -2 for a column we do not hold.
std::vector<int> mapColumns(const TableDef &def, const QStringList &names)
{
    std::vector<int> out;
    for (const QString &n : names) {
        if (def.key && n.compare(QLatin1String(def.key->name), Qt::CaseInsensitive) == 0)
            out.push_back(-1);
        else {
            const int f = def.fieldIndex(n);
            out.push_back(f >= 0 ? f : -2);
        }
    }
    return out;
}

sqlite3 *sqliteHandle(Connection &conn)
{
    const QVariant h = conn.db().driver()->handle();
    if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3 *const *>(h.constData());
    return nullptr;
}
} // namespace

std::vector<int> ClientDataset::mapResult(const QStringList &names)
{
    const std::vector<int> map = mapColumns(def_, names);
    loaded_.assign(def_.fields.size(), false);
    for (int f : map)
        if (f >= 0)
            loaded_[size_t(f)] = true;
    return map;
}

void ClientDataset::beginRow()
{
    keys_.push_back(kNoKey);
    // Fields the statement did not return stay empty.
    for (size_t f = 0; f < cols_.size(); ++f)
        if (!loaded_[f])
            cols_[f].appendNull();
}

void ClientDataset::loadSqlite(Connection &conn, const QString &sql, const QVariantList &params)
{
    sqlite3 *db = sqliteHandle(conn);
    if (!db) {
        loadGeneric(conn, sql, params);
        return;
    }
    sqlite3_stmt *st = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(db, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
        throw DatasetError(QString::fromUtf8(sqlite3_errmsg(db)));
    struct Finalize {
        sqlite3_stmt *s;
        ~Finalize() { sqlite3_finalize(s); }
    } fin{st};
    for (int k = 0; k < params.size(); ++k)
        sqlbind::bindSqlite(st, k + 1, params[k]);

    const int n = sqlite3_column_count(st);
    QStringList names;
    for (int c = 0; c < n; ++c)
        names << QString::fromUtf8(sqlite3_column_name(st, c));
    const std::vector<int> map = mapResult(names);

    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        beginRow();
        for (int c = 0; c < n; ++c) {
            const int f = map[size_t(c)];
            if (f == -2)
                continue;
            const bool null = sqlite3_column_type(st, c) == SQLITE_NULL;
            if (f == -1) {
                keys_.back() = null ? kNoKey : sqlite3_column_int64(st, c);
                continue;
            }
            Column &col = cols_[size_t(f)];
            if (null) {
                col.appendNull();
                continue;
            }
            switch (col.type) {
            case FieldType::Text:
            case FieldType::Memo: {
                const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                col.t.push_back(col.dict.intern(std::string_view(p, size_t(sqlite3_column_bytes(st, c)))));
                break;
            }
            case FieldType::Float: col.f.push_back(sqlite3_column_double(st, c)); break;
            case FieldType::Int16:
            case FieldType::Int32: col.i.push_back(sqlite3_column_int(st, c)); break;
            case FieldType::Bool: col.b.push_back(sqlite3_column_int(st, c) != 0 ? 1 : 0); break;
            case FieldType::DateTime: {
                const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                col.dt.push_back(wallclock::parseIso(std::string_view(p, size_t(sqlite3_column_bytes(st, c)))));
                break;
            }
            }
        }
    }
    if (rc != SQLITE_DONE)
        throw DatasetError(QString::fromUtf8(sqlite3_errmsg(db)));
}

void ClientDataset::loadGeneric(Connection &conn, const QString &sql, const QVariantList &params)
{
    QSqlQuery q(conn.db());
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw DatasetError(q.lastError().text());
    for (const QVariant &p : params)
        q.addBindValue(sqlbind::forServer(conn.dialect(), p));
    if (!q.exec())
        throw DatasetError(q.lastError().text());
    const QSqlRecord rec = q.record();
    QStringList names;
    for (int c = 0; c < rec.count(); ++c)
        names << rec.fieldName(c);
    const std::vector<int> map = mapResult(names);
    const int n = int(map.size());
    while (q.next()) {
        beginRow();
        for (int c = 0; c < n; ++c) {
            const int f = map[size_t(c)];
            if (f == -2)
                continue;
            const QVariant v = q.value(c);
            if (f == -1) {
                keys_.back() = v.isNull() ? kNoKey : v.toLongLong();
                continue;
            }
            Column &col = cols_[size_t(f)];
            if (v.isNull()) {
                col.appendNull();
                continue;
            }
            switch (col.type) {
            case FieldType::Text:
            case FieldType::Memo: col.t.push_back(col.dict.intern(v.toString().toStdString())); break;
            case FieldType::Float: col.f.push_back(v.toDouble()); break;
            case FieldType::Int16:
            case FieldType::Int32: col.i.push_back(v.toInt()); break;
            case FieldType::Bool: col.b.push_back(v.toBool() ? 1 : 0); break;
            case FieldType::DateTime: col.dt.push_back(wallclock::fromDateTime(v.toDateTime())); break;
            }
        }
    }
    if (q.lastError().isValid())
        throw DatasetError(q.lastError().text());
}

} // namespace qor
