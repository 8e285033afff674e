/*
 * Keeps at least one user able to administer users, both in the user form and in the write-back's
 * check of committed changes. UserAdmin hooks the session's user dataset so every post and delete
 * passes beforePost and beforeDelete, which throw the refusal texts. The count of remaining
 * administrators is asked from the server and falls back to the rows in the list when that query
 * fails. The typed password lives only in typed_ until beforePost hashes it into PASS.
 */
#include "app/users.h"

#include "app/password.h"
#include "data/attempt.h"
#include "data/sqlbind.h"

namespace qor {

namespace {
// A value that is not valid counts as off.
bool isOn(const QVariant &v) { return v.isValid() && v.toBool(); }

// Taken before counting, so that the count of one client sees every change committed by
// another that took the right from someone meanwhile.
QString serialisingStatement(Dialect d)
{
    // Every client uses the same constant lock, and both locks are held until the transaction
    // ends, so a second client's count waits for the first one's commit or rollback.
    switch (d) {
    case Dialect::PostgreSQL:
        return QStringLiteral("SELECT pg_advisory_xact_lock(7150715)");
    case Dialect::MSSQL:
        return QStringLiteral("EXEC sp_getapplock @Resource = 'qor.pass.administrators', @LockMode = 'Exclusive', "
                              "@LockOwner = 'Transaction'");
    case Dialect::SQLite:
        break;   // the change's write lock already keeps every other writer out
    }
    // An empty statement means no lock is taken, and the caller skips it.
    return {};
}

// The server's error of a failed statement of the check; never one that reads as no error,
// which would let the change through unchecked.
void failedCheck(const StatementRun &run, QSqlError *error)
{
    *error = run.error;
    // A failed run without an error type would read as success to the caller, so a statement error
    // with its own text takes its place.
    if (error->type() == QSqlError::NoError)
        *error = QSqlError(QString(), QStringLiteral("Počet administrátorů se nepodařilo zjistit."), QSqlError::StatementError);
}

QString lossRefusal(const ClientDataset &users, const std::vector<QVariant> *after)
{
    // No row after the change means a delete.
    if (!after)
        return texts::kCannotDeleteLastAdmin;
    // When ADM is still on in the row after the change, the right was lost through another box, so
    // the limit text is chosen; otherwise the drop text.
    return isOn((*after)[size_t(users.field(pass::ADM))]) ? texts::kCannotLimitLastAdmin : texts::kCannotDropLastAdmin;
}
} // namespace

bool administersUsers(const ClientDataset &users, const std::vector<QVariant> &row)
{
    // Field indexes come from the dataset, so the row must be laid out in the dataset's field
    // order.
    auto right = [&](const Field<Columns::Pass> &f) { return isOn(row[size_t(users.field(f))]); };
    return mayAdministerUsers(right(pass::ADM), right(pass::ADM1), right(pass::USR));
}

qint64 administratorsOnServer(const ClientDataset &users, Connection &conn, qint64 exceptKey, QSqlError *error)
{
    const Dialect d = conn.dialect();
    // Booleans are bound in the form the dialect gives for the boolean type.
    const QVariant yes = sqlbind::forServer(d, true, FieldType::Bool);
    const QVariant no = sqlbind::forServer(d, false, FieldType::Bool);
    // Counts rows with ADM true and neither ADM1 nor USR true, a NULL counting as not set.
    QString sql = QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = ? AND (%3 IS NULL OR %3 = ?) AND (%4 IS NULL OR %4 = ?)")
                      .arg(users.updateTable(), pass::ADM.str(), pass::ADM1.str(), pass::USR.str());
    QVariantList binds{yes, no, no};
    // The key condition is added only for a non-negative key and a dataset with a key column; with
    // -1 every row is counted.
    if (exceptKey >= 0 && users.def().key) {
        sql += QStringLiteral(" AND %1 <> ?").arg(QLatin1String(users.def().key->name));
        binds << exceptKey;
    }
    const StatementRun run = conn.runPrepared(sql, binds, Connection::Returns::Row);
    if (!run.ok) {
        failedCheck(run, error);
        return -1;
    }
    return run.firstValue.toLongLong();
}

QString keepsAnAdministrator(const ClientDataset &users, const CommitCheck &change, QSqlError *error)
{
    // Nothing to check unless the row administered before and no longer does after; a delete has
    // no after row.
    if (!change.before || !administersUsers(users, *change.before)
        || (change.after && administersUsers(users, *change.after)))
        return {};
    // A failed lock returns an empty text with *error set, and an empty text alone reads as no
    // refusal, so the error carries the failure.
    if (const QString lock = serialisingStatement(change.conn.dialect()); !lock.isEmpty()) {
        const StatementRun run = change.conn.runPrepared(lock, {}, Connection::Returns::Nothing);
        if (!run.ok) {
            failedCheck(run, error);
            return {};
        }
    }
    const qint64 left = administratorsOnServer(users, change.conn, -1, error);
    // A failed count gives -1, not 0, so the text stays empty and only *error reports it.
    return left == 0 ? lossRefusal(users, change.after) : QString();
}

const std::array<BranchColumns, 4> &branchColumns()
{
    static const std::array<BranchColumns, 4> all{{
        {pass::S, pass::queryS, "S"},
        {pass::VW, pass::queryVW, "VW"},
        {pass::VWU, pass::queryVWU, "VWU"},
        {pass::O, pass::queryO, "O"},
    }};
    return all;
}

QString branchConditionText(int branch)
{
    // Branch 3 gives " provoz = 'O'"; the index must be 0 to 3.
    return QStringLiteral(" provoz = '%1'").arg(QLatin1String(branchColumns()[size_t(branch)].code));
}

UserAdmin::UserAdmin(Session &session, Messages &messages)
    : session_(session), messages_(messages), users_(session.ds(Session::Pass))
{
    // Every way a row is saved or deleted (the buttons, another row in the grid,
    // closing) passes these checks.
    hooks_.push_back(users_.beforePost.connect([this] { beforePost(); }));
    hooks_.push_back(users_.beforeDelete.connect([this] { beforeDelete(); }));
    // A typed password belongs to the row it was typed for, so moving to another row forgets it.
    hooks_.push_back(users_.afterScroll.connect([this] { typed_.clear(); }));
}

UserAdmin::~UserAdmin() = default;

// Every dataset action goes through attempt, whose result becomes each button's return value.
bool UserAdmin::run(const std::function<void()> &action) { return attempt(messages_, action); }

void UserAdmin::FormShow()
{
    run([&] {
        // The login index is set before the list is read again, then the first row becomes
        // current.
        users_.setIndexName(QStringLiteral("log"));
        users_.refresh();
        users_.first();
    });
    typed_.clear();
}

bool UserAdmin::FormClose()
{
    // Post is tried only while editing; it runs beforePost, whose refusal makes run return false.
    if (editing() && !run([&] { users_.post(); })) {
        // The refusal was shown; what was typed stays for the user to mend unless he gives it up.
        if (messages_.ask(texts::kDropRefusedUser, Buttons::YesNo, MsgKind::Warning) != Answer::Yes)
            return false;
        users_.cancel();   // the session's list is never left open for editing behind the closed form
    }
    typed_.clear();
    run([&] {
        // The closed form leaves the list on its first row.
        if (users_.isActive())
            users_.first();
    });
    return true;
}

bool UserAdmin::editing() const
{
    return users_.isActive() && users_.state() != DatasetState::Browse;
}

UserAdmin::Commands UserAdmin::commands() const
{
    Commands c;
    if (!users_.isActive())
        return c;
    const bool edit = editing();
    // Positions count from 0: with 3 rows at position 0, first and prior are off and next and last
    // on; at position 2 it is the reverse.
    const int n = users_.recordCount(), pos = users_.recNo();
    const bool moving = !edit && n > 0;
    c.first = c.prior = moving && pos > 0;
    c.next = c.last = moving && pos < n - 1;
    // While editing only save is offered.
    c.add = !edit;
    c.save = edit;
    c.remove = !edit && n > 0;
    return c;
}

// Each move checks the command state first, so a call while editing or at the list's edge does
// nothing and returns false.
bool UserAdmin::first() { return commands().first && run([&] { users_.first(); }); }
bool UserAdmin::prior() { return commands().prior && run([&] { users_.prior(); }); }
bool UserAdmin::next() { return commands().next && run([&] { users_.next(); }); }
bool UserAdmin::last() { return commands().last && run([&] { users_.last(); }); }

bool UserAdmin::add()
{
    if (!commands().add)
        return false;
    // A password typed for the previous row must not carry into the new one.
    typed_.clear();
    return run([&] { users_.insert(); });
}

bool UserAdmin::save() { return editing() && run([&] { users_.post(); }); }

QString UserAdmin::deleteRefusal() const
{
    // Rights come before any row state, so a user without them is refused even on an empty list.
    if (session_.loggedIn() && !session_.mayAdminister())
        return texts::kNotAdministrator;
    // Nothing to refuse with no row, or for a row being inserted.
    if (!users_.isActive() || users_.isEmpty() || users_.state() == DatasetState::Insert)
        return {};
    const int pos = users_.recNo();
    const QVariant key = users_.keyAt(pos);
    // Compared by key, since the logged-in user is not tied to the current row.
    if (session_.loggedIn() && key.isValid() && key.toLongLong() == session_.userKey())
        return texts::kCannotDeleteSelf;
    return refusalOfLosingAdministrator(true);
}

bool UserAdmin::remove()
{
    if (!commands().remove)
        return false;
    if (const QString refusal = deleteRefusal(); !refusal.isEmpty()) {
        messages_.show(refusal, MsgKind::Warning);
        return false;
    }
    // The refusal is checked before asking, so the question is only put when the delete can go
    // ahead; beforeDelete checks again during the delete.
    if (messages_.ask(texts::kDeleteUserQuestion, Buttons::OkCancel) != Answer::Ok)
        return false;
    return run([&] { users_.deleteRecord(); });
}

int UserAdmin::adminsOtherThan(int pos) const
{
    // One buffer is refilled per row; the row at pos is skipped because its values are the ones
    // being changed.
    std::vector<QVariant> row(size_t(users_.fieldCount()));
    int n = 0;
    for (int p = 0; p < users_.recordCount(); ++p) {
        if (p == pos)
            continue;
        for (int f = 0; f < users_.fieldCount(); ++f)
            row[size_t(f)] = users_.valueAt(p, f);
        // The bool adds as 0 or 1.
        n += administersUsers(users_, row);
    }
    return n;
}

// The current row's user administers now; saving (or deleting) takes that from him. The
// others are counted on the server, as other clients may have changed them since the list
// was read; the list as read serves when the server does not answer. The write-back checks
// again inside its transaction.
QString UserAdmin::refusalOfLosingAdministrator(bool deleting) const
{
    const int pos = users_.recNo();
    // before holds the row as stored at its position, after holds the edit buffer; a delete uses
    // only before.
    std::vector<QVariant> before(size_t(users_.fieldCount())), after(before.size());
    for (int f = 0; f < users_.fieldCount(); ++f) {
        before[size_t(f)] = users_.valueAt(pos, f);
        after[size_t(f)] = users_.value(f);
    }
    // Nothing to refuse when the row did not administer, or when it still does after a save.
    if (!administersUsers(users_, before) || (!deleting && administersUsers(users_, after)))
        return {};
    const QVariant key = users_.keyAt(pos);
    QSqlError error;
    // The row's own key is left out, so the count covers only other administrators; without a
    // valid key -1 is passed and every row is counted.
    qint64 others = administratorsOnServer(users_, session_.connection(), key.isValid() ? key.toLongLong() : -1, &error);
    if (others < 0)
        others = adminsOtherThan(pos);
    // Deleting passes no after row, so lossRefusal gives the delete text.
    return others > 0 ? QString() : lossRefusal(users_, deleting ? nullptr : &after);
}

void UserAdmin::beforeDelete()
{
    if (const QString refusal = deleteRefusal(); !refusal.isEmpty())
        throw DatasetError(refusal);
}

void UserAdmin::beforePost()
{
    if (session_.loggedIn() && !session_.mayAdminister())
        throw DatasetError(texts::kNotAdministrator);
    const bool inserting = users_.state() == DatasetState::Insert;
    // A new row without a typed password is refused before any other check.
    if (inserting && typed_.isEmpty())
        throw DatasetError(texts::kNewUserNeedsPassword);
    // Only an existing row can lose a right it already has.
    if (!inserting)
        if (const QString refusal = refusalOfLosingAdministrator(false); !refusal.isEmpty())
            throw DatasetError(refusal);
    if (typed_.isEmpty())
        return;   // the stored password stays
    // Hashed only at save, so the plain text never reaches the dataset.
    const QString hash = password::hash(typed_);
    if (hash.isEmpty())
        throw DatasetError(texts::kPasswordNotHashed);
    const int width = session_.readPasswordWidth();
    // A width of 0 or less is not checked; width 60 against a 97-character hash is refused with
    // both numbers and the program folder in the text.
    if (width > 0 && hash.size() > width)
        throw DatasetError(texts::kPasswordColumnNarrow.arg(width).arg(hash.size()).arg(session_.programDir()));
    // typed_ is cleared only after the hash is in the row; any earlier throw keeps the typed text
    // for another try.
    users_.setValue(pass::PASS, hash);
    typed_.clear();
}

QString UserAdmin::text(const Field<Columns::Pass> &column) const
{
    // An empty dataset outside editing has no current row to read.
    if (!users_.isActive() || (users_.isEmpty() && !editing()))
        return {};
    return users_.text(column);
}

bool UserAdmin::checked(const Field<Columns::Pass> &column) const
{
    if (!users_.isActive() || (users_.isEmpty() && !editing()))
        return false;
    return users_.asBool(column);
}

bool UserAdmin::setText(const Field<Columns::Pass> &column, const QString &text)
{
    return run([&] {
        users_.edit();
        users_.setText(column, text);
    });
}

bool UserAdmin::setChecked(const Field<Columns::Pass> &column, bool on)
{
    return run([&] {
        users_.edit();
        users_.setValue(column, on);
    });
}

bool UserAdmin::branchBoxesEnabled() const { return checked(pass::ADM1); }

bool UserAdmin::branchMouseUp(int branch)
{
    const BranchColumns &b = branchColumns()[size_t(branch)];
    // The condition text follows the box's current value; an unchecked box clears it.
    const bool on = checked(b.box);
    return run([&] {
        users_.edit();
        users_.setText(b.condition, on ? branchConditionText(branch) : QString());
    });
}

bool UserAdmin::setTypedPassword(const QString &text)
{
    // An unchanged text does not put the row into editing.
    if (text == typed_)
        return true;
    return run([&] {
        users_.edit();
        // The text is held only when the edit succeeded.
        typed_ = text;
    });
}

} // namespace qor
