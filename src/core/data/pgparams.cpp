#include "data/pgparams.h"

#include <QDateTime>
#include <QLocale>
#include <QSqlDriver>
#include <cmath>
#include <libpq-fe.h>

namespace qor::pg {

PGconn *sessionOf(const QSqlDatabase &db)
{
    if (!db.isValid() || !db.isOpen() || db.driverName() != QLatin1String("QPSQL"))
        return nullptr;
    const QVariant h = db.driver()->handle();
    // The driver declares the handle under the struct's own name or its typedef.
    if (!h.isValid() || (qstrcmp(h.typeName(), "PGconn*") != 0 && qstrcmp(h.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn *const *>(h.constData());
}

bool sessionIdle(PGconn *session)
{
    if (!session || PQstatus(session) != CONNECTION_OK)
        return false;
    const PGTransactionStatusType t = PQtransactionStatus(session);
    return t == PQTRANS_IDLE || t == PQTRANS_INTRANS || t == PQTRANS_INERROR;
}

namespace {

QSqlError errorOf(PGconn *conn, const PGresult *res)
{
    const char *state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    QString text = QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(conn)).trimmed();
    if (text.isEmpty())
        text = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    return QSqlError(QStringLiteral("Unable to execute statement"), text, QSqlError::StatementError,
                     state ? QString::fromLatin1(state) : QString());
}

constexpr size_t kMaxStatements = 64;
} // namespace

QString replacePlaceholders(const QString &sql, const std::function<QString(int)> &by)
{
    QString out;
    out.reserve(sql.size() + sql.size() / 8);
    int n = 0;
    QChar quote;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();   // a doubled quote closes and reopens: same result
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
        } else if (c == QLatin1Char('?')) {
            out += by(++n);
            continue;
        }
        out += c;
    }
    return out;
}

QString numberedPlaceholders(const QString &sql)
{
    return replacePlaceholders(sql, [](int n) { return QLatin1Char('$') + QString::number(n); });
}

QByteArray paramText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::Bool: return v.toBool() ? QByteArrayLiteral("t") : QByteArrayLiteral("f");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        if (std::isnan(d))
            return QByteArrayLiteral("NaN");
        if (std::isinf(d))
            return d > 0 ? QByteArrayLiteral("Infinity") : QByteArrayLiteral("-Infinity");
        // The shortest text that reads back as the same double, as Qt's driver writes it.
        return QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QMetaType::QDateTime:
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    case QMetaType::QByteArray: return QByteArrayLiteral("\\x") + v.toByteArray().toHex();
    default: break;
    }
    QByteArray t = v.toString().toUtf8();
    if (t.isNull())
        t = QByteArray("", 0);   // an empty text, not a null
    return t;
}

bool PreparedStatements::usable(const QSqlDatabase &db) const { return sessionIdle(sessionOf(db)); }

void PreparedStatements::forget(const QSqlDatabase &db, const QString &sql)
{
    const auto found = names_.find(sql);
    if (found == names_.end())
        return;
    if (PGconn *conn = sessionOf(db))
        PQclear(PQexec(conn, ("DEALLOCATE " + found->second).c_str()));
    names_.erase(found);
}

namespace {

// Whether a command succeeded; its error into out when not. Clears the result.
bool commandOk(PGconn *conn, PGresult *res, StatementRun *out)
{
    const bool ok = res && PQresultStatus(res) == PGRES_COMMAND_OK;
    if (!ok)
        out->error = errorOf(conn, res);
    PQclear(res);
    return ok;
}

// What a statement's result says, into out.
void readResult(PGconn *conn, PGresult *res, StatementRun *out)
{
    const ExecStatusType st = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
        out->ok = true;
        out->affected = std::atoi(PQcmdTuples(res));
        if (st == PGRES_TUPLES_OK && PQntuples(res) > 0 && PQnfields(res) > 0 && !PQgetisnull(res, 0, 0))
            out->firstValue = QString::fromUtf8(PQgetvalue(res, 0, 0));
    } else {
        out->error = errorOf(conn, res);
    }
}

// BEGIN and the statement sent together and their results read: one round trip
// instead of two. False when the session cannot be put in pipeline mode; then
// nothing was sent.
bool runAfterBegin(PGconn *conn, const char *name, const std::vector<const char *> &values, StatementRun *out)
{
    if (!PQenterPipelineMode(conn))
        return false;
    const bool sent = PQsendQueryParams(conn, "BEGIN", 0, nullptr, nullptr, nullptr, nullptr, 0)
                      && PQsendQueryPrepared(conn, name, int(values.size()), values.data(), nullptr, nullptr, 0)
                      && PQpipelineSync(conn);
    if (!sent)
        out->error = errorOf(conn, nullptr);
    // Results come as BEGIN's, a null, the statement's, a null, then the sync.
    int query = 0;
    int nulls = 0;
    while (sent) {
        PGresult *res = PQgetResult(conn);
        if (!res) {
            ++query;
            // Two nulls in a row: nothing more comes (the session broke).
            if (++nulls > 1 || PQstatus(conn) != CONNECTION_OK)
                break;
            continue;
        }
        nulls = 0;
        const ExecStatusType st = PQresultStatus(res);
        if (st == PGRES_PIPELINE_SYNC) {
            PQclear(res);
            break;
        }
        if (query == 0 && st != PGRES_COMMAND_OK)
            out->error = errorOf(conn, res);   // BEGIN refused: the statement is skipped
        else if (query == 1 && st != PGRES_PIPELINE_ABORTED)
            readResult(conn, res, out);
        else if (query == 1 && out->error.type() == QSqlError::NoError)
            out->error = errorOf(conn, res);
        PQclear(res);
    }
    // Left in pipeline mode the session takes no more of Qt's statements; the caller's
    // check of the connection then finds it broken and opens it again.
    if (!PQexitPipelineMode(conn)) {
        out->ok = false;
        out->error = errorOf(conn, nullptr);
    }
    return true;
}

} // namespace

StatementRun PreparedStatements::run(const QSqlDatabase &db, const QString &sql, const QVariantList &binds, bool beginFirst)
{
    StatementRun out;
    PGconn *conn = sessionOf(db);
    if (!conn) {
        out.error = QSqlError(QStringLiteral("Unable to execute statement"), QStringLiteral("no PostgreSQL session"),
                              QSqlError::ConnectionError);
        return out;
    }
    auto known = names_.find(sql);
    if (known == names_.end()) {
        if (names_.size() >= kMaxStatements) {
            // Few shapes in practice; the odd session that meets many lets the oldest go.
            while (!names_.empty())
                forget(db, names_.begin()->first);
        }
        const std::string name = "qor_write_" + std::to_string(++next_);
        if (!commandOk(conn, PQprepare(conn, name.c_str(), numberedPlaceholders(sql).toUtf8().constData(), int(binds.size()), nullptr), &out))
            return out;
        known = names_.emplace(sql, name).first;
    }
    std::vector<QByteArray> texts;
    texts.reserve(size_t(binds.size()));
    std::vector<const char *> values;
    values.reserve(size_t(binds.size()));
    for (const QVariant &b : binds) {
        texts.push_back(paramText(b));
        values.push_back(texts.back().isNull() ? nullptr : texts.back().constData());
    }
    if (beginFirst) {
        if (runAfterBegin(conn, known->second.c_str(), values, &out))
            return out;
        if (!commandOk(conn, PQexec(conn, "BEGIN"), &out))
            return out;
    }
    PGresult *res = PQexecPrepared(conn, known->second.c_str(), int(values.size()), values.data(), nullptr, nullptr, 0);
    readResult(conn, res, &out);
    PQclear(res);
    return out;
}

} // namespace qor::pg
