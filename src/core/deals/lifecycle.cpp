/*
 * Keeps the deal dataset's bookkeeping around inserts, saves, scrolls and deletions, and copies
 * each deleted deal into the archive dataset. install connects the handlers to the session's deal
 * and archive datasets. A deletion runs in two steps. Table1BeforeDelete narrows the list to the
 * deal's CISFAKADP, remembers the old filter in listBefore_ and copies the row through DelDBF;
 * Table1AfterDelete then writes the pending deal changes back. A failed delete answered No
 * restores the remembered filter through repairAfterFailedDelete. The window hears of changes only
 * through the statusChanged and deleteAllowed callbacks, each of which may be left unset.
 */
#include "deals/lifecycle.h"

#include "data/amount.h"

#include <cmath>

namespace qor {

using namespace lifecycletexts;

// Both amounts are rounded to whole crowns, halves to even, before they are compared. Example:
// PODPORADOS 1000.5 rounds to 1000 against PODORA 1001, giving "1"; PODPORADOS 1001.5 rounds to
// 1002, which is not below 1001, giving "0". A missing amount counts as 0. A value fromDouble
// cannot represent falls back to a default Amount.
QString ZapisRozdilPodpor(std::optional<double> podporados, std::optional<double> podora)
{
    // Read as the record shows them (15 digits), so that binary noise cannot move a half.
    auto whole = [](std::optional<double> v) {
        return Amount::fromDouble(v.value_or(0)).value_or(Amount()).roundedToWhole(Rounding::HalfEven);
    };
    const Amount d = whole(podporados);
    const Amount e = whole(podora);
    // A missing or zero PODPORADOS never gives "1", even when PODORA is larger.
    const bool received = podporados.has_value() && *podporados != 0;
    return d < e && received ? QStringLiteral("1") : QStringLiteral("0");
}

DealLifecycle::DealLifecycle(Session &session, DealFilter &filter, Totals &totals, Messages &messages, Clock &clock,
                             Cursor *cursor)
    : session_(session), filter_(filter), totals_(totals), messages_(messages), clock_(clock), cursor_(cursor)
{
}

// The refresh pair switches the busy cursor on and off only when a cursor was passed in. Edit and
// post errors ask their question: Yes retries the operation, No aborts it.
void DealLifecycle::install()
{
    hooks_.clear();
    ClientDataset &deals = session_.deals();
    hooks_.push_back(deals.beforeInsert.connect([this] { Table1BeforeInsert(); }));
    hooks_.push_back(deals.beforePost.connect([this] { Table1BeforePost(); }));
    hooks_.push_back(deals.afterPost.connect([this] { Table1AfterPost(); }));
    hooks_.push_back(deals.beforeDelete.connect([this] { Table1BeforeDelete(); }));
    hooks_.push_back(deals.afterDelete.connect([this] { Table1AfterDelete(); }));
    hooks_.push_back(deals.afterScroll.connect([this] { Table1AfterScroll(); }));
    hooks_.push_back(deals.beforeRefresh.connect([this] {
        if (cursor_)
            cursor_->busy();
    }));
    hooks_.push_back(deals.afterRefresh.connect([this] {
        if (cursor_)
            cursor_->restore();
    }));
    auto question = [this](const QString &text) {
        return [this, text](const DatasetError &) {
            return messages_.ask(text, Buttons::YesNo, MsgKind::Warning) == Answer::Yes ? ErrorAction::Retry
                                                                                        : ErrorAction::Abort;
        };
    };
    hooks_.push_back(deals.onEditError.connect(question(kEditError)));
    hooks_.push_back(deals.onPostError.connect(question(kPostError)));
    // Answering No first puts the list back as it was before Table1BeforeDelete narrowed it, and
    // only then aborts.
    hooks_.push_back(deals.onDeleteError.connect([this](const DatasetError &) {
        const bool retry = messages_.ask(kDeleteError, Buttons::YesNo, MsgKind::Warning) == Answer::Yes;
        if (!retry)
            repairAfterFailedDelete();
        return retry ? ErrorAction::Retry : ErrorAction::Abort;
    }));
    hooks_.push_back(deals.onReconcileError.connect([this](const ReconcileInfo &info) {
        return askReconcile(messages_, info, {kBusy, kReadOnly, kServerRefused, kReconcile});
    }));
    // DelDBF posts into this archive dataset, so each copied deal reaches the server through
    // writeArchive.
    ClientDataset &archive = session_.ds(Session::Del);
    hooks_.push_back(archive.afterPost.connect([this] { writeArchive(); }));
    hooks_.push_back(archive.afterDelete.connect([this] { writeArchive(); }));
}

QString lastChangeText(const ClientDataset &deals)
{
    // An inactive list gives an empty line rather than reading fields of a closed dataset.
    if (!deals.isActive())
        return {};
    return QStringLiteral("Naposledy změněno uživatelem: ") + deals.text(deal::POMOC1) + QStringLiteral(" - dne: ")
           + deals.text(deal::DATUM1);
}

QString dealCountText(const ClientDataset &deals)
{
    // Shows 0 while the list is closed.
    return QStringLiteral("Počet záznamů QOR: %1").arg(deals.isActive() ? deals.recordCount() : 0);
}

QString DealLifecycle::lastChangeText() const { return qor::lastChangeText(session_.deals()); }

QString DealLifecycle::countText() const { return dealCountText(session_.deals()); }

void DealLifecycle::Table1BeforeInsert()
{
    // The new deal stays in sight while it is edited, and the panels and totals say so.
    const bool administrator = session_.isAdm();
    // Administrators and salesmen have separate panels and separate model fields (model, model1),
    // so only the user's own panel is reset.
    if (administrator) {
        filter_.selectAdm(FilterPanels::Adm::All);
        filter_.state.model = filtertexts::kAllModels;
    } else {
        filter_.selectUsr(FilterPanels::Usr::All);
        filter_.state.model1 = filtertexts::kAllModels;
    }
    filter_.showWholeList(administrator);
    session_.deals().first();
}

// Runs before every save of a deal. It stamps the saving user and today's date, then derives
// CISLO9 from the values being posted. A null amount becomes nullopt, which ZapisRozdilPodpor
// treats as not received.
void DealLifecycle::Table1BeforePost()
{
    BusyCursor busy(cursor_);
    ClientDataset &deals = session_.deals();
    deals.setValue(deal::POMOC1, session_.userName());
    deals.setValue(deal::DATUM1, clock_.today());
    auto amount = [&](const FieldId &f) -> std::optional<double> {
        const QVariant v = deals.value(f);
        return v.isValid() ? std::optional<double>(v.toDouble()) : std::nullopt;
    };
    deals.setText(deal::CISLO9, ZapisRozdilPodpor(amount(deal::PODPORADOS), amount(deal::PODORA)));
}

void DealLifecycle::Table1AfterPost()
{
    if (statusChanged)
        statusChanged();
}

void DealLifecycle::Table1AfterScroll()
{
    if (statusChanged)
        statusChanged();
    ClientDataset &deals = session_.deals();
    // An inactive or empty list counts as unlocked. Only a USR user is kept from deleting a locked
    // deal.
    const bool locked = deals.isActive() && !deals.isEmpty() && deals.asBool(deal::ZAMEK);
    if (deleteAllowed)
        deleteAllowed(!(session_.isUsr() && locked));
}

void DealLifecycle::Table1BeforeDelete()
{
    ClientDataset &deals = session_.deals();
    // The invoice number and the current filter state are kept so that the list can be narrowed
    // now and restored if the delete fails.
    vin_ = deals.text(deal::CISFAKADP);
    listBefore_ = {deals.filtered(), deals.filter()};
    // The list narrows to the invoice number, but the deal deleted is the one chosen.
    const ClientDataset::Bookmark chosen = deals.bookmark();
    deals.setFiltered(false);
    deals.first();
    deals.setFilter(deal::CISFAKADP.str() + QStringLiteral(" = ") + filterLiteral(vin_));
    deals.setFiltered(true);
    if (!deals.gotoBookmark(chosen)) {
        // The chosen deal is not in the narrowed list: show it alone rather than delete another.
        deals.setFiltered(false);
        deals.gotoBookmark(chosen);
    }
    // DelDBF copies the current row, so the chosen deal must be current again before this call.
    DelDBF();
}

void DealLifecycle::DelDBF()
{
    ClientDataset &deals = session_.deals();
    ClientDataset &archive = session_.ds(Session::Del);
    // Without an open archive, no copy is made and the deletion still goes on.
    if (!archive.isActive())
        return;
    archive.first();
    archive.insert();
    // Columns are matched by name, so a column the archive lacks is skipped. The three
    // PROVZPRO1/ZPRPROV columns are never copied. PROVZPRO and ZAMEK go across as booleans and
    // every other column as text.
    for (int f = 0; f < deals.fieldCount(); ++f) {
        const ColumnDef *column = &deals.fieldDef(f);
        if (column == deal::PROVZPRO1.def || column == deal::ZPRPROV1.def || column == deal::ZPRPROV11.def)
            continue;
        const int target = archive.fieldIndex(column->nameStr());
        if (target < 0)
            continue;
        if (column == deal::PROVZPRO.def || column == deal::ZAMEK.def)
            archive.setValue(target, deals.asBool(f));
        else
            archive.setText(target, deals.text(f));
    }
    archive.post();
}

void DealLifecycle::writeArchive()
{
    ClientDataset &archive = session_.ds(Session::Del);
    if (!archive.hasPendingChanges())
        return;
    const ApplyResult r = archive.applyUpdates(0);
    // archiveWarned_ is never reset, so this warning appears at most once for the life of this
    // object. Later failures stay pending silently.
    if (!r.ok() && !archiveWarned_) {
        archiveWarned_ = true;
        messages_.show(kArchivePending, MsgKind::Warning);
    }
}

ApplyResult DealLifecycle::writeBack()
{
    const ApplyResult r = session_.deals().applyUpdates(ClientDataset::kNoLimit);
    // Only a lost connection is reported here. Other failures reach the caller only through the
    // returned result.
    if (r.connectionLost)
        messages_.show(kServerAway.arg(r.lastError), MsgKind::Warning);
    return r;
}

void DealLifecycle::Table1AfterDelete()
{
    writeBack();
    // Passes true for users who are not USR.
    filter_.selectAllAnew(!salesmanPanel());
    if (statusChanged)
        statusChanged();
    session_.deals().first();
}

void DealLifecycle::repairAfterFailedDelete()
{
    // The list as it was before the deletion narrowed it, whichever choice made it.
    ClientDataset &deals = session_.deals();
    deals.setFilter(listBefore_.expression);
    deals.setFiltered(listBefore_.filtered);
    deals.first();
    totals_.PrepocitejSoucty();
    if (statusChanged)
        statusChanged();
    if (filter_.changed)
        filter_.changed();
}

// Maps the server's refusal reason to an action. ReadOnly and NotPermitted show the same text, but
// ReadOnly aborts while NotPermitted keeps the change pending. Conflict, and any reason outside
// the cases, falls through to the final question.
ReconcileAction askReconcile(Messages &messages, const ReconcileInfo &info, const ReconcileTexts &texts)
{
    auto yes = [&](const QString &text) { return messages.ask(text, Buttons::YesNo, MsgKind::Warning) == Answer::Yes; };
    switch (info.reason) {
    case ReconcileReason::Busy:
        return yes(texts.busy) ? ReconcileAction::Retry : ReconcileAction::Abort;
    case ReconcileReason::ReadOnly:
        messages.show(texts.readOnly.arg(info.message), MsgKind::Warning);
        return ReconcileAction::Abort;
    case ReconcileReason::NotPermitted:
        messages.show(texts.readOnly.arg(info.message), MsgKind::Warning);
        return ReconcileAction::KeepPending;
    case ReconcileReason::ServerError:
        return yes(texts.serverRefused.arg(info.message)) ? ReconcileAction::KeepPending : ReconcileAction::Abort;
    case ReconcileReason::Conflict:
        break;
    }
    return yes(texts.conflict) ? ReconcileAction::KeepPending : ReconcileAction::Abort;
}

} // namespace qor
