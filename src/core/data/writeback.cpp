// Writing pending changes back. A changed or deleted row is found by its key
// and the values it had when read, so a row another user changed meanwhile is
// not found and the change is refused instead of overwriting theirs.
// A change whose COMMIT got no answer may or may not be on the server: it is
// kept "in doubt" and looked up on the server before it is sent again.

#include "data/dataset.h"
#include "data/sqlbind.h"

#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace qor {

namespace {
bool sameStored(const QVariant &a, const QVariant &b)
{
    if (a.isValid() != b.isValid())
        return false;
    if (!a.isValid())
        return true;
    if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double)
        return a.toDouble() == b.toDouble();
    return a == b;
}
} // namespace

std::vector<const ColumnDef *> ClientDataset::compareColumns() const
{
    std::vector<const ColumnDef *> out;
    for (size_t f = 0; f < def_.fields.size(); ++f)
        if (loaded_[f] && !def_.fields[f]->isLongText())
            out.push_back(def_.fields[f]);
    return out;
}

// The result of one try of one change.
struct ClientDataset::WriteAttempt {
    enum Result { Done, Refused, Lost } result = Done;
    ReconcileReason reason = ReconcileReason::Conflict;
    QString error;
    bool reconnected = false;   // Lost: the connection is open again, the change may be tried now

    static WriteAttempt refused(ReconcileReason why, const QString &text) { return {Refused, why, text, false}; }
};

// " WHERE key = ? AND col = ? ..." for the given values of every compared column.
QString ClientDataset::matchRow(int64_t key, const std::vector<QVariant> &values, bool skipEmpty,
                                QVariantList *binds, bool withText) const
{
    const Dialect dialect = conn_->dialect();
    QStringList terms;
    if (key != kNoKey) {
        if (withText)
            terms << QLatin1String(def_.key->name) + QStringLiteral(" = ?");
        *binds << qlonglong(key);
    }
    for (int f = 0; f < fieldCount(); ++f) {
        const ColumnDef &d = fieldDef(f);
        const QVariant &v = values[size_t(f)];
        if (!loaded_[size_t(f)] || d.isLongText() || (skipEmpty && !v.isValid()))
            continue;
        const bool dateTime = d.type == FieldType::DateTime;
        if (withText)
            terms << (dateTime ? sql::sameDateTime(dialect, d.nameStr()) : sql::nullSafeEquals(dialect, d.nameStr()));
        // SQLite's binding takes a stored number, text, flag or empty value as it is.
        if (dialect == Dialect::SQLite && !dateTime) {
            *binds << v;
            continue;
        }
        const QVariant b = sqlbind::forCompare(dialect, v, d.type);
        for (int k = 0; k < sql::nullSafeParamCount(dialect); ++k)
            *binds << b;
    }
    if (!withText)
        return {};
    if (terms.isEmpty())
        terms << QStringLiteral("1 = 1");
    return QStringLiteral(" WHERE ") + terms.join(QStringLiteral(" AND "));
}

void ClientDataset::markApplied(uint32_t row, int64_t newKey)
{
    const uint8_t st = status_[row];
    if (st == Inserted)
        keys_[row] = newKey;
    originals_.erase(row);
    setFields_.erase(row);
    inDoubt_.erase(row);
    status_[row] = st == Deleted ? Dead : Unchanged;
}

// Looks up on the server whether a change in doubt arrived. *settled when it
// did and nothing more is to be sent; otherwise the change goes as usual (an
// update then starts from what arrived).
ClientDataset::WriteAttempt ClientDataset::settleInDoubt(uint32_t row, bool *settled)
{
    *settled = false;
    const InDoubt doubt = inDoubt_.at(row);
    const uint8_t st = status_[row];
    if (!def_.key) {
        inDoubt_.erase(row);   // nothing to look it up by
        return {};
    }
    const QString table = updateTable_;
    const QString keyName = QLatin1String(def_.key->name);
    QSqlDatabase db = conn_->db();
    QString failure;
    auto rows = [&](const QString &where, const QVariantList &binds, QList<qint64> *keys) -> bool {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        const bool run = q.prepare(QStringLiteral("SELECT ") + keyName + QStringLiteral(" FROM ") + table + where);
        for (const QVariant &b : binds)
            q.addBindValue(b);
        if (!run || !q.exec()) {
            failure = q.lastError().text();
            return false;
        }
        while (q.next())
            *keys << q.value(0).toLongLong();
        return true;
    };
    QList<qint64> found;
    QVariantList binds;
    bool ok;
    if (st == Deleted) {
        binds << qlonglong(keys_[row]);
        ok = rows(QStringLiteral(" WHERE ") + keyName + QStringLiteral(" = ?"), binds, &found);
    } else {
        // The row with the values sent: by the key the insert was given, or by the values alone.
        const int64_t key = st == Inserted ? doubt.key : keys_[row];
        ok = rows(matchRow(key, doubt.sent, st == Inserted, &binds), binds, &found);
        if (ok && st == Inserted && key == kNoKey)
            found.removeIf([this](qint64 k) { return std::find(keys_.begin(), keys_.end(), k) != keys_.end(); });
        if (ok && found.isEmpty() && st == Inserted && key != kNoKey) {
            // The key is taken by a row with other values: ours, changed since. Never insert it twice.
            QVariantList keyBind{qlonglong(key)};
            QList<qint64> taken;
            ok = rows(QStringLiteral(" WHERE ") + keyName + QStringLiteral(" = ?"), keyBind, &taken);
            if (ok && !taken.isEmpty())
                return WriteAttempt::refused(ReconcileReason::Conflict,
                                             QStringLiteral("Nový záznam je na serveru, ale s jinými hodnotami."));
        }
    }
    if (!ok) {
        WriteAttempt a{WriteAttempt::Lost, ReconcileReason::Conflict, failure, false};
        if (conn_->ensureAlive(&a.reconnected) && !a.reconnected)
            a = WriteAttempt::refused(ReconcileReason::ServerError, a.error);
        return a;
    }
    inDoubt_.erase(row);
    if (st == Deleted) {
        if (found.isEmpty()) {
            markApplied(row, kNoKey);
            *settled = true;
        }
        return {};
    }
    if (found.isEmpty())
        return {};   // it did not arrive: send it again
    // It arrived. What was changed after it was sent is still to be written.
    if (st == Inserted)
        keys_[row] = found.first();
    bool more = false;
    for (int f = 0; f < fieldCount() && !more; ++f)
        more = loaded_[size_t(f)] && !sameStored(stored(row, f), doubt.sent[size_t(f)]);
    if (!more) {
        markApplied(row, keys_[row]);
        *settled = true;
    } else {
        status_[row] = Modified;
        originals_[row] = doubt.sent;
        setFields_.erase(row);   // what differs from what was sent may be any field
    }
    return {};
}

ClientDataset::WriteAttempt ClientDataset::applyOne(uint32_t row)
{
    if (inDoubt_.count(row)) {
        bool settled = false;
        WriteAttempt a = settleInDoubt(row, &settled);
        if (settled || a.result != WriteAttempt::Done)
            return a;
    }
    const Dialect dialect = conn_->dialect();
    const uint8_t st = status_[row];
    const QString keyName = def_.key ? QLatin1String(def_.key->name) : QString();
    QVariantList binds;
    binds.reserve(2 * fieldCount() + 1);   // the values given and, for a change, the ones compared

    // The values first; the statement's text only for a shape not met before.
    std::vector<int> given;   // an insert's columns with a value, an update's changed ones
    if (st == Inserted) {
        for (int f = 0; f < fieldCount(); ++f) {
            const QVariant v = stored(row, f);
            if (!v.isValid())
                continue;
            given.push_back(f);
            binds << sqlbind::forServer(dialect, v, fieldDef(f).type);
        }
    } else {
        if (keys_[row] == kNoKey || keyName.isEmpty())
            return WriteAttempt::refused(ReconcileReason::ServerError, QStringLiteral("Záznam nemá na serveru klíč."));
        const auto &orig = originals_.at(row);
        if (st == Modified) {
            const auto set = setFields_.find(row);
            for (int f = 0; f < fieldCount(); ++f) {
                if (!loaded_[size_t(f)] || (set != setFields_.end() && !set->second[size_t(f)]))
                    continue;
                const QVariant v = stored(row, f);
                if (sameStored(v, orig[size_t(f)]))
                    continue;
                given.push_back(f);
                binds << sqlbind::forServer(dialect, v, fieldDef(f).type);
            }
            if (given.empty()) {
                markApplied(row, kNoKey);   // saved without a change: nothing to send
                return {};
            }
        }
        matchRow(keys_[row], orig, false, &binds, false);
    }
    // The shape: server, table, kind, and per field whether it is read (compared) and given.
    std::string shape;
    shape.reserve(size_t(updateTable_.size()) + size_t(fieldCount()) + 3);
    shape += char('0' + int(dialect));
    shape += st == Inserted ? 'I' : st == Modified ? 'U' : 'D';
    shape += updateTable_.toStdString();
    shape += ' ';
    for (size_t f = 0, g = 0; f < size_t(fieldCount()); ++f) {
        const bool isGiven = g < given.size() && size_t(given[g]) == f;
        g += isGiven;
        shape += char('a' + (loaded_[f] ? 1 : 0) + (isGiven ? 2 : 0));
    }
    auto text = [&]() -> QString {
        QStringList names;
        for (int f : given)
            names << fieldDef(f).nameStr();
        if (st == Inserted) {
            const QString cols = names.isEmpty() ? QString() : QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QLatin1Char(')');
            const QString vals = names.isEmpty()
                                     ? QStringLiteral(" DEFAULT VALUES")
                                     : QStringLiteral(" VALUES (") + QStringList(names.size(), QStringLiteral("?")).join(QStringLiteral(", ")) + QLatin1Char(')');
            switch (dialect) {
            case Dialect::PostgreSQL:
                return QStringLiteral("INSERT INTO ") + updateTable_ + cols + vals + QStringLiteral(" RETURNING ") + keyName;
            case Dialect::MSSQL:
                return QStringLiteral("INSERT INTO ") + updateTable_ + cols + QStringLiteral(" OUTPUT INSERTED.") + keyName + vals;
            case Dialect::SQLite:
                break;
            }
            return QStringLiteral("INSERT INTO ") + updateTable_ + cols + vals;
        }
        QVariantList unused;
        const QString where = matchRow(keys_[row], originals_.at(row), false, &unused);
        if (st == Modified)
            return QStringLiteral("UPDATE ") + updateTable_ + QStringLiteral(" SET ") + names.join(QStringLiteral(" = ?, "))
                   + QStringLiteral(" = ?") + where;
        return QStringLiteral("DELETE FROM ") + updateTable_ + where;
    };
    auto known = writeStatements_.find(shape);
    if (known == writeStatements_.end()) {
        if (writeStatements_.size() >= 256)
            writeStatements_.clear();   // a bound for the odd session that changes every column once
        known = writeStatements_.emplace(shape, text()).first;
    }
    const QString &sql = known->second;

    // A failed statement: a refusal by a server that is still there, or a lost connection.
    auto failed = [&](const QSqlError &e) {
        WriteAttempt a{WriteAttempt::Lost, ReconcileReason::Conflict, e.text(), false};
        if (conn_->ensureAlive(&a.reconnected) && !a.reconnected) {
            const ServerFault fault = sql::faultOf(dialect, e);
            ReconcileReason why = fault == ServerFault::Busy       ? ReconcileReason::Busy
                                  : fault == ServerFault::ReadOnly ? ReconcileReason::ReadOnly
                                                                   : ReconcileReason::ServerError;
            // The same code says that the table may not be written and that this row may not
            // be (a policy's check of the new row): only the first stops every other change.
            const char *privilege = st == Inserted ? "INSERT" : st == Modified ? "UPDATE" : "DELETE";
            if (dialect == Dialect::PostgreSQL && e.nativeErrorCode() == QLatin1String("42501")
                && conn_->holdsTablePrivilege(updateTable_, privilege))
                why = ReconcileReason::NotPermitted;
            a = WriteAttempt::refused(why, e.text());
        }
        if (a.error.isEmpty())
            a.error = conn_->lastError();
        return a;
    };
    QSqlError error;
    int64_t newKey = kNoKey;
    int affected = 0;
    // Prepared once per table and shape; not touched after the connection may be reopened below.
    const Connection::Returns returns = st != Inserted               ? Connection::Returns::Nothing
                                        : dialect == Dialect::SQLite ? Connection::Returns::InsertId
                                                                     : Connection::Returns::Row;
    const StatementRun run = conn_->beginAndRun(sql, binds, returns);
    if (run.ok) {
        if (st != Inserted)
            affected = run.affected;
        else
            newKey = run.firstValue.toLongLong();   // RETURNING/OUTPUT, or SQLite's last insert id
    } else {
        error = run.error;
        if (error.type() == QSqlError::NoError)
            error = QSqlError(QString(), QStringLiteral("Příkaz se nepodařilo provést."), QSqlError::StatementError);
    }
    if (error.type() != QSqlError::NoError) {
        conn_->rollback();
        conn_->forgetPrepared(sql);   // after the rollback: an aborted transaction takes no DEALLOCATE
        return failed(error);
    }
    if (st != Inserted && affected != 1) {
        conn_->rollback();
        return WriteAttempt::refused(
            ReconcileReason::Conflict,
            affected == 0 ? QStringLiteral("Záznam nebyl na serveru nalezen: mezitím jej změnil nebo odstranil jiný uživatel.")
                          : QStringLiteral("Záznam na serveru nelze jednoznačně určit (%1 řádků).").arg(affected));
    }
    if (beforeCommit || writeAlong) {
        const ChangeKind kind = st == Inserted ? ChangeKind::Insert : st == Modified ? ChangeKind::Update : ChangeKind::Delete;
        const std::vector<QVariant> after = st == Deleted ? std::vector<QVariant>{} : storedRow(row);
        const CommitCheck check{kind, st == Inserted ? nullptr : &originals_.at(row), st == Deleted ? nullptr : &after,
                                *conn_, st == Inserted ? newKey : keys_[row]};
        QSqlError checkError;
        const QString refusal = beforeCommit ? beforeCommit(check, &checkError) : QString();
        if (checkError.type() != QSqlError::NoError) {
            conn_->rollback();
            return failed(checkError);
        }
        if (!refusal.isEmpty()) {
            conn_->rollback();
            return WriteAttempt::refused(ReconcileReason::ServerError, refusal);
        }
        if (writeAlong && !writeAlong(check, &checkError)) {
            conn_->rollback();
            return failed(checkError);
        }
    }
    if (QSqlError e; !conn_->commit(&e)) {
        conn_->rollback();
        WriteAttempt a = failed(e);
        if (a.result == WriteAttempt::Lost)
            inDoubt_[row] = InDoubt{newKey, storedRow(row)};   // it may have been committed: what was sent
        return a;
    }
    markApplied(row, newKey);
    return {};
}

ApplyResult ClientDataset::applyUpdates(int maxErrors)
{
    requireActive();
    ApplyResult res;
    if (state_ != DatasetState::Browse)
        post();
    if (!hasPendingChanges())
        return res;
    if (!conn_ || !def_.writable) {
        res.lastError = QStringLiteral("%1: změny této datové sady se na server nezapisují.").arg(def_.dataset);
        res.stopped = true;
        return res;
    }
    if (!conn_->ensureAlive()) {
        res.connectionLost = true;
        res.lastError = conn_->lastError();
        return res;
    }
    int errors = 0;
    const std::vector<uint32_t> rows = changeOrder_;
    for (uint32_t row : rows) {
        const uint8_t st = status_[row];
        if (st != Modified && st != Inserted && st != Deleted)
            continue;
        const ChangeKind kind = st == Inserted ? ChangeKind::Insert : st == Modified ? ChangeKind::Update : ChangeKind::Delete;
        bool triedAfterReconnect = false;
        ReconcileAction a = ReconcileAction::KeepPending;
        WriteAttempt w;
        for (;;) {
            w = applyOne(row);
            if (w.result == WriteAttempt::Lost && w.reconnected && !triedAfterReconnect) {
                triedAfterReconnect = true;   // the connection broke and is back: once more on the new one
                continue;
            }
            if (w.result != WriteAttempt::Refused)
                break;
            a = onReconcileError ? onReconcileError({w.error, kind, Bookmark(row), w.reason}) : ReconcileAction::KeepPending;
            if (a != ReconcileAction::Retry || w.reason == ReconcileReason::ReadOnly)
                break;
        }
        if (w.result == WriteAttempt::Done) {
            ++res.applied;
            continue;
        }
        res.lastError = w.error;
        if (w.result == WriteAttempt::Lost) {
            res.connectionLost = true;
            break;
        }
        ++res.refused;
        ++errors;
        // A locked or read-only database refuses every further change the same way.
        const bool stopsAll = w.reason == ReconcileReason::Busy || w.reason == ReconcileReason::ReadOnly;
        if (stopsAll || a == ReconcileAction::Abort || (maxErrors != kNoLimit && errors > maxErrors)) {
            res.stopped = true;
            break;
        }
    }
    std::erase_if(changeOrder_, [this](uint32_t row) {
        const uint8_t st = status_[row];
        return st != Modified && st != Inserted && st != Deleted;
    });
    notifyReset();
    return res;
}

} // namespace qor
