#include "app/users.h"

#include "app/password.h"
#include "data/attempt.h"

namespace qor {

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
    return QStringLiteral(" provoz = '%1'").arg(QLatin1String(branchColumns()[size_t(branch)].code));
}

UserAdmin::UserAdmin(Session &session, Messages &messages)
    : session_(session), messages_(messages), users_(session.ds(Session::Pass))
{
    // Every way a row is saved or deleted (the buttons, another row in the grid,
    // closing) passes these checks.
    hooks_.push_back(users_.beforePost.connect([this] { beforePost(); }));
    hooks_.push_back(users_.beforeDelete.connect([this] { beforeDelete(); }));
    hooks_.push_back(users_.afterScroll.connect([this] { typed_.clear(); }));
}

UserAdmin::~UserAdmin() = default;

bool UserAdmin::run(const std::function<void()> &action) { return attempt(messages_, action); }

void UserAdmin::FormShow()
{
    run([&] {
        users_.setIndexName(QStringLiteral("log"));
        users_.refresh();
        users_.first();
    });
    typed_.clear();
}

void UserAdmin::FormClose()
{
    if (editing() && !run([&] { users_.post(); })) {
        // The session's list is never left open for editing behind the closed form.
        users_.cancel();
    }
    typed_.clear();
    run([&] {
        if (users_.isActive())
            users_.first();
    });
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
    const int n = users_.recordCount(), pos = users_.recNo();
    const bool moving = !edit && n > 0;
    c.first = c.prior = moving && pos > 0;
    c.next = c.last = moving && pos < n - 1;
    c.add = !edit;
    c.save = edit;
    c.remove = !edit && n > 0;
    return c;
}

bool UserAdmin::first() { return commands().first && run([&] { users_.first(); }); }
bool UserAdmin::prior() { return commands().prior && run([&] { users_.prior(); }); }
bool UserAdmin::next() { return commands().next && run([&] { users_.next(); }); }
bool UserAdmin::last() { return commands().last && run([&] { users_.last(); }); }

bool UserAdmin::add()
{
    if (!commands().add)
        return false;
    typed_.clear();
    return run([&] { users_.insert(); });
}

bool UserAdmin::save() { return editing() && run([&] { users_.post(); }); }

QString UserAdmin::deleteRefusal() const
{
    if (!users_.isActive() || users_.isEmpty() || users_.state() == DatasetState::Insert)
        return {};
    const int pos = users_.recNo();
    const QVariant key = users_.keyAt(pos);
    if (session_.loggedIn() && key.isValid() && key.toLongLong() == session_.userKey())
        return texts::kCannotDeleteSelf;
    const int adm = users_.field(pass::ADM);
    if (users_.valueAt(pos, adm).toBool() && adminsOtherThan(pos) == 0)
        return texts::kCannotDeleteLastAdmin;
    return {};
}

bool UserAdmin::remove()
{
    if (!commands().remove)
        return false;
    if (const QString refusal = deleteRefusal(); !refusal.isEmpty()) {
        messages_.show(refusal, MsgKind::Warning);
        return false;
    }
    if (messages_.ask(texts::kDeleteUserQuestion, Buttons::OkCancel) != Answer::Ok)
        return false;
    return run([&] { users_.deleteRecord(); });
}

int UserAdmin::adminsOtherThan(int pos) const
{
    const int adm = users_.field(pass::ADM);
    int n = 0;
    for (int p = 0; p < users_.recordCount(); ++p)
        if (p != pos && users_.valueAt(p, adm).toBool())
            ++n;
    return n;
}

void UserAdmin::beforeDelete()
{
    if (const QString refusal = deleteRefusal(); !refusal.isEmpty())
        throw DatasetError(refusal);
}

void UserAdmin::beforePost()
{
    const bool inserting = users_.state() == DatasetState::Insert;
    if (inserting && typed_.isEmpty())
        throw DatasetError(texts::kNewUserNeedsPassword);
    if (!inserting) {
        const int pos = users_.recNo();
        const int adm = users_.field(pass::ADM);
        if (users_.valueAt(pos, adm).toBool() && !users_.asBool(adm) && adminsOtherThan(pos) == 0)
            throw DatasetError(texts::kCannotDropLastAdmin);
    }
    if (typed_.isEmpty())
        return;   // the stored password stays
    const QString hash = password::hash(typed_);
    if (hash.isEmpty())
        throw DatasetError(texts::kPasswordNotHashed);
    const int width = session_.readPasswordWidth();
    if (width > 0 && hash.size() > width)
        throw DatasetError(texts::kPasswordColumnNarrow.arg(width).arg(hash.size()).arg(session_.programDir()));
    users_.setValue(pass::PASS, hash);
    typed_.clear();
}

QString UserAdmin::text(const Field<Columns::Pass> &column) const
{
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
    const bool on = checked(b.box);
    return run([&] {
        users_.edit();
        users_.setText(b.condition, on ? branchConditionText(branch) : QString());
    });
}

bool UserAdmin::setTypedPassword(const QString &text)
{
    if (text == typed_)
        return true;
    return run([&] {
        users_.edit();
        typed_ = text;
    });
}

} // namespace qor
