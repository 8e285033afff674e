// Writing pending changes back. A changed or deleted row is found by its key
// and the values it had when read, so a row another user changed meanwhile is
// not found and the change is refused instead of overwriting theirs.

#include "data/dataset.h"
#include "data/sqlbind.h"

#include <QSqlError>
#include <QSqlQuery>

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

bool ClientDataset::applyOne(uint32_t row, QString *error, bool *connectionLost)
{
    const Dialect dialect = conn_->dialect();
    const uint8_t st = status_[row];
    const QString keyName = def_.key ? QLatin1String(def_.key->name) : QString();
    QString sql;
    QVariantList binds;

    auto whereOriginal = [&](const std::vector<QVariant> &orig) {
        QString w = QStringLiteral(" WHERE ") + keyName + QStringLiteral(" = ?");
        binds << qlonglong(keys_[row]);
        for (int f = 0; f < fieldCount(); ++f) {
            const ColumnDef &d = fieldDef(f);
            if (!loaded_[size_t(f)] || d.isLongText())
                continue;
            const bool dateTime = d.type == FieldType::DateTime;
            w += QStringLiteral(" AND ")
                 + (dateTime ? sql::sameDateTime(dialect, d.nameStr()) : sql::nullSafeEquals(dialect, d.nameStr()));
            const QVariant v = sqlbind::forCompare(dialect, orig[size_t(f)], d.type);
            for (int k = 0; k < sql::nullSafeParamCount(dialect); ++k)
                binds << v;
        }
        return w;
    };

    if (st == Inserted) {
        QStringList names, marks;
        for (int f = 0; f < fieldCount(); ++f) {
            const QVariant v = stored(row, f);
            if (!v.isValid())
                continue;
            names << fieldDef(f).nameStr();
            marks << QStringLiteral("?");
            binds << sqlbind::forServer(dialect, v, fieldDef(f).type);
        }
        const QString cols = names.isEmpty() ? QString() : QStringLiteral(" (") + names.join(QStringLiteral(", ")) + QLatin1Char(')');
        const QString vals = names.isEmpty() ? QStringLiteral(" DEFAULT VALUES")
                                             : QStringLiteral(" VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
        switch (dialect) {
        case Dialect::PostgreSQL:
            sql = QStringLiteral("INSERT INTO ") + updateTable_ + cols + vals + QStringLiteral(" RETURNING ") + keyName;
            break;
        case Dialect::MSSQL:
            sql = QStringLiteral("INSERT INTO ") + updateTable_ + cols + QStringLiteral(" OUTPUT INSERTED.") + keyName + vals;
            break;
        case Dialect::SQLite:
            sql = QStringLiteral("INSERT INTO ") + updateTable_ + cols + vals;
            break;
        }
    } else {
        if (keys_[row] == kNoKey || keyName.isEmpty()) {
            *error = QStringLiteral("Záznam nemá na serveru klíč.");
            return false;
        }
        const auto &orig = originals_.at(row);
        if (st == Modified) {
            QStringList sets;
            for (int f = 0; f < fieldCount(); ++f) {
                if (!loaded_[size_t(f)])
                    continue;
                const QVariant v = stored(row, f);
                if (sameStored(v, orig[size_t(f)]))
                    continue;
                sets << fieldDef(f).nameStr() + QStringLiteral(" = ?");
                binds << sqlbind::forServer(dialect, v, fieldDef(f).type);
            }
            if (sets.isEmpty())
                return true;   // saved without a change: nothing to send
            sql = QStringLiteral("UPDATE ") + updateTable_ + QStringLiteral(" SET ") + sets.join(QStringLiteral(", "))
                  + whereOriginal(orig);
        } else {
            sql = QStringLiteral("DELETE FROM ") + updateTable_ + whereOriginal(orig);
        }
    }

    QSqlDatabase db = conn_->db();
    auto lost = [&](const QString &text) {
        *error = text;
        if (!conn_->ensureAlive())
            *connectionLost = true;
        return false;
    };
    if (!db.transaction())
        return lost(db.lastError().text());
    QSqlQuery q(db);
    if (!q.prepare(sql)) {
        const QString text = q.lastError().text();
        db.rollback();
        return lost(text);
    }
    for (const QVariant &b : binds)
        q.addBindValue(b);
    if (!q.exec()) {
        const QString text = q.lastError().text();
        q.finish();
        db.rollback();
        return lost(text);
    }
    int64_t newKey = kNoKey;
    if (st == Inserted) {
        if (dialect == Dialect::SQLite) {
            newKey = q.lastInsertId().toLongLong();
        } else if (q.next()) {
            newKey = q.value(0).toLongLong();
        }
    } else if (q.numRowsAffected() != 1) {
        const int n = q.numRowsAffected();
        q.finish();
        db.rollback();
        *error = n == 0 ? QStringLiteral("Záznam nebyl na serveru nalezen: mezitím jej změnil nebo odstranil jiný uživatel.")
                        : QStringLiteral("Záznam na serveru nelze jednoznačně určit (%1 řádků).").arg(n);
        return false;
    }
    q.finish();
    if (!db.commit())
        return lost(db.lastError().text());

    if (st == Inserted)
        keys_[row] = newKey;
    originals_.erase(row);
    status_[row] = st == Deleted ? Dead : Unchanged;
    return true;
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
        QString error;
        bool lostConnection = false;
        if (applyOne(row, &error, &lostConnection)) {
            ++res.applied;
            continue;
        }
        res.lastError = error;
        if (lostConnection) {
            res.connectionLost = true;
            break;
        }
        ++res.refused;
        ++errors;
        const ChangeKind kind = st == Inserted ? ChangeKind::Insert : st == Modified ? ChangeKind::Update : ChangeKind::Delete;
        const ReconcileAction a = onReconcileError ? onReconcileError({error, kind, Bookmark(row)})
                                                   : ReconcileAction::KeepPending;
        if (a == ReconcileAction::Abort || (maxErrors != kNoLimit && errors > maxErrors)) {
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
