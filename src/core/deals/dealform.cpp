/*
 * Holds the edit rules for a single deal and the DealEditor that applies them. The rules cover
 * rights by role, the offered branch codes, the Enter-key chain of fields, and the required
 * fields. enter looks up the field in kChain. It runs the step's computations and returns the name
 * of the next field to focus, or nullopt to stay where it is. Saving, moving, closing and
 * recomputing each run inside calc_.attempt, and its bool result is what these methods return or
 * test. After every save, requireTypedStored throws for the first typed text the record could not
 * hold, which stops the rest of that lambda.
 */
#include "deals/dealform.h"
#include "deals/lifecycle.h"

namespace qor {

QString texts::missingField(const QString &name)
{
    return QStringLiteral("Nebyl vyplněn povinný údaj \"%1\"").arg(name);
}

EditRights editRights(bool adm, bool usr)
{
    // Only the usr flag decides the result.
    Q_UNUSED(adm);
    // A salesman gets all five flags false with DATUM; anyone else gets all five true with
    // ZPRPROVDOS.
    if (usr)
        return {false, false, false, false, false, deal::DATUM};
    return {true, true, true, true, true, deal::ZPRPROVDOS};
}

QStringList branchChoices(bool limited, const std::array<QString, 4> &branchConditions)
{
    // Codes are listed in this fixed order. When limited, a code is offered only if the condition
    // at the same index is non-empty; for example, only the first and last non-empty gives "S" and
    // "O".
    static const char *const codes[] = {"S", "VW", "VWU", "O"};
    QStringList out;
    for (size_t k = 0; k < 4; ++k)
        if (!limited || !branchConditions[k].isEmpty())
            out << QLatin1String(codes[k]);
    return out;
}

namespace {

// Each step names its field, a pointer to the next field (null only for the last step), and the
// computation that runs when Enter is pressed there.
const EnterStep kChain[] = {
    {deal::DATUM, &deal::ODBERATEL, EnterAction::None},
    {deal::ODBERATEL, &deal::LISSPOL, EnterAction::None},
    {deal::LISSPOL, &deal::MODELVOZU, EnterAction::None},
    {deal::MODELVOZU, &deal::MODELRADA, EnterAction::None},
    {deal::MODELRADA, &deal::VIN, EnterAction::None},
    {deal::VIN, &deal::CISLOKOMIS, EnterAction::None},
    {deal::CISLOKOMIS, &deal::PROVOZ, EnterAction::None},
    {deal::PROVOZ, &deal::ZPROSTREDK, EnterAction::RequireBranch},
    {deal::ZPROSTREDK, &deal::CISFAKSKOD, EnterAction::None},
    {deal::CISFAKSKOD, &deal::CISFAKSER, EnterAction::None},
    {deal::CISFAKSER, &deal::CISFAKADP, EnterAction::None},
    {deal::CISFAKADP, &deal::CISLISSML, EnterAction::None},
    {deal::CISLISSML, &deal::CENACENIK, EnterAction::None},
    {deal::CENACENIK, &deal::SLEVA, EnterAction::None},
    {deal::SLEVA, &deal::NAKCENABEZ, EnterAction::None},
    {deal::NAKCENABEZ, &deal::DODMONT, EnterAction::None},
    {deal::DODMONT, &deal::PRODCENACE, EnterAction::None},
    {deal::PRODCENACE, &deal::BONUSY, EnterAction::None},
    {deal::BONUSY, &deal::PODORA, EnterAction::None},
    {deal::PODORA, &deal::DODMONT1, EnterAction::None},
    {deal::DODMONT1, &deal::LSPROV, EnterAction::None},
    {deal::LSPROV, &deal::POJPROV, EnterAction::None},
    {deal::POJPROV, &deal::ZPRPROVDOS, EnterAction::Expected},
    {deal::ZPRPROVDOS, &deal::PRODPROVDO, EnterAction::None},
    {deal::PRODPROVDO, &deal::PODPORADOS, EnterAction::ActualCosts},
    {deal::PODPORADOS, &deal::LSPROVDOS, EnterAction::None},
    {deal::LSPROVDOS, &deal::POJPROVDOS, EnterAction::None},
    {deal::POJPROVDOS, nullptr, EnterAction::All},
};

// The text is the label shown in the missing-field message. The order decides which missing field
// is reported first.
const RequiredField kRequired[] = {
    {deal::ODBERATEL, "Odběratel"},
    {deal::MODELVOZU, "Model vozu"},
    {deal::MODELRADA, "Modelová řada"},
    {deal::VIN, "VIN"},
    {deal::PROVOZ, "Provozovna"},
    {deal::CISFAKSKOD, "Č. faktury dodavatele"},
    {deal::CISFAKSER, "Č. fakrury servis DM"},
    {deal::CISFAKADP, "Č. faktury ADP"},
    {deal::CISLISSML, "Č. leas. smlouvy"},
    {deal::CENACENIK, "Ceníková cena vozu"},
    {deal::SLEVA, "Sleva"},
    {deal::NAKCENABEZ, "Nákupní cena (bez bonusu)"},
    {deal::PRODCENACE, "Prodejní cena celkem"},
};

// A typed text that the save could not store: shown as the field's conversion error.
void requireTypedStored(const TypedInputs &typed)
{
    // Nothing typed is pending, so there is nothing to report.
    if (typed.isEmpty())
        return;
    // Only the first pending field is reported; the throw leaves the enclosing attempt lambda at
    // that point.
    const QString f = typed.fields().first();
    const ColumnDef *column = catalogue::dealColumn(f);
    // Uses the column's label from the catalogue, or the raw field name when the field has no
    // catalogue entry.
    throw ConversionError::notAValue(*typed.text(f), column ? column->labelStr() : f);
}

} // namespace

std::span<const EnterStep> enterChain() { return kChain; }

const EnterStep *enterStep(const QString &field)
{
    // Matched case-insensitively; an unknown field yields null.
    for (const EnterStep &s : kChain)
        if (field.compare(s.field.latin1(), Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

std::span<const RequiredField> requiredFields() { return kRequired; }

std::optional<QString> missingRequiredField(const DealRecord &rec)
{
    for (const RequiredField &r : kRequired) {
        // The leasing contract number is required only when a leasing company is filled in.
        if (r.field == deal::CISLISSML && rec.text(deal::LISSPOL).isEmpty())
            continue;
        if (rec.text(r.field).isEmpty())
            return texts::missingField(QString::fromUtf8(r.name));
    }
    return std::nullopt;
}

QString lastChangeLine(const ClientDataset &deals)
{
    // Empty when the dataset is not active or POMOC1 is empty; otherwise the line comes from
    // lastChangeText.
    if (!deals.isActive() || deals.text(deal::POMOC1).isEmpty())
        return {};
    return lastChangeText(deals);
}

DealEditor::DealEditor(Session &session, Messages &messages, Cursor *cursor)
    : session_(session), messages_(messages), cursor_(cursor), calc_(session.deals(), messages, &typed_),
      commissions_(calc_, session.ds(Session::Setup), cursor)
{
}

EditRights DealEditor::rights() const { return editRights(session_.isAdm(), session_.isUsr()); }

bool DealEditor::editing() const { return isEditing(session_.deals()); }

bool DealEditor::beginEdit()
{
    // Already in edit mode: returns true without calling edit again.
    if (editing())
        return true;
    return calc_.attempt([&] { session_.deals().edit(); });
}

void DealEditor::writeLockText()
{
    // Keeps ZAMEK1, the field the deal filter's lock terms compare against, in step with the ZAMEK
    // flag: the lock text when set, empty otherwise.
    record().setText(deal::ZAMEK1, record().flag(deal::ZAMEK) ? texts::kLocked : QString());
}

void DealEditor::lockText()
{
    record().edit();
    writeLockText();
    record().save();
}

std::optional<QString> DealEditor::enter(const QString &field)
{
    const EnterStep *s = enterStep(field);
    // An unknown field returns nullopt, so focus stays.
    if (!s)
        return std::nullopt;
    const QString next = s->next ? s->next->str() : QString();
    switch (s->action) {
    case EnterAction::None:
        return next;
    case EnterAction::RequireBranch:
        // Enter on the branch field with no branch shows the missing-field message and keeps focus
        // there.
        if (record().text(deal::PROVOZ).isEmpty()) {
            messages_.show(texts::missingField(QStringLiteral("Provozovna")));
            return std::nullopt;
        }
        return next;
    case EnterAction::Expected: {
        // Computes the expected figures, and the commission percentages for a salesman, then saves
        // if the record is being edited.
        const bool ok = calc_.attempt([&] {
            BusyCursor busy(cursor_);
            calc_.SectiPredpoklad();
            calc_.SectiRozdilDodMont();
            if (session_.isUsr())
                commissions_.ProvizeProcenta();
            if (editing())
                record().save();
        });
        // Only an administrator may type the actual figures that come next.
        if (ok && session_.isAdm() && !session_.isUsr())
            return next;
        // Reached when the computation failed or the user is not an administrator.
        return std::nullopt;
    }
    case EnterAction::ActualCosts: {
        const bool ok = calc_.attempt([&] {
            calc_.SectiProvizeNaklady();
            calc_.SecitProvizeSkutNaklady();
            calc_.SectiRozdilSkutNakldau();
            calc_.SectiSkutecneNakldy();
        });
        // Moves on only when all four computations succeeded.
        return ok ? std::optional<QString>(next) : std::nullopt;
    }
    case EnterAction::All:
        // The last step locks and sums everything. Its result is ignored because focus always
        // stays.
        calc_.attempt([&] {
            BusyCursor busy(cursor_);
            lockText();
            calc_.SectiVse();
        });
        return std::nullopt;
    }
    return std::nullopt;
}

bool DealEditor::sumAll()
{
    // Runs the same work as the chain's last step, then the optional recomputeTotals callback.
    return calc_.attempt([&] {
        BusyCursor busy(cursor_);
        lockText();
        calc_.SectiVse();
        if (recomputeTotals)
            recomputeTotals();
    });
}

bool DealEditor::saveIfEditing()
{
    if (!editing())
        return true;
    return calc_.attempt([&] {
        record().save();
        requireTypedStored(typed_);
    });
}

void DealEditor::cancelEdit()
{
    session_.deals().cancel();
    // Clearing typed_ keeps discarded texts from raising a conversion error on the next save.
    typed_.clear();
}

bool DealEditor::move(int how)
{
    return calc_.attempt([&] {
        ClientDataset &deals = session_.deals();
        if (editing()) {
            record().save();
            requireTypedStored(typed_);
        }
        // 0 goes to the first record, 1 to the prior, 2 to the next, and any other value to the
        // last. A failed save above throws before this point, so the cursor stays put.
        switch (how) {
        case 0: deals.first(); break;
        case 1: deals.prior(); break;
        case 2: deals.next(); break;
        default: deals.last(); break;
        }
    });
}

bool DealEditor::saveWithComputation()
{
    // The lock text is written and the record saved before any computation, so the sums read the
    // stored values.
    return calc_.attempt([&] {
        record().edit();
        writeLockText();
        record().save();
        requireTypedStored(typed_);
        calc_.SectiPredpoklad();
        calc_.SectiRozdilDodMont();
        // Only an administrator gets the actual figures, the differences, the totals and the
        // colouring.
        if (session_.isAdm()) {
            calc_.SectiSkutecnost();
            calc_.SectiRozdily();
            if (recomputeTotals)
                recomputeTotals();
            calc_.colourTotal();
        }
    });
}

bool DealEditor::closeQuery()
{
    return closeRecordForm(session_.deals(), messages_,
                           {[this] { return saveWithComputation(); }, [this] { cancelEdit(); },
                            [this] { return missingRequiredField(record()); }});
}

QString DealEditor::afterClose()
{
    // Each lookup list that is active and browsing is returned to its first record.
    for (Session::Dataset d : {Session::Vozy, Session::Ls, Session::Zpr}) {
        ClientDataset &list = session_.ds(d);
        if (list.isActive() && list.state() == DatasetState::Browse)
            list.first();
    }
    ClientDataset &deals = session_.deals();
    // The count is taken before any pending updates are applied and the data refreshed.
    const QString status = QStringLiteral("Počet záznamů: %1").arg(deals.recordCount());
    if (deals.hasPendingChanges()) {
        BusyCursor busy(cursor_);
        // Sends every pending change. If the connection is lost, the error is shown and no refresh
        // follows.
        const ApplyResult r = deals.applyUpdates(ClientDataset::kNoLimit);
        if (r.connectionLost) {
            messages_.show(r.lastError, MsgKind::Error);
            return status;
        }
        calc_.attempt([&] { deals.refresh(); });
    }
    return status;
}

bool DealEditor::recomputeSupportFlags()
{
    return calc_.attempt([&] {
        BusyCursor busy(cursor_);
        ClientDataset &deals = session_.deals();
        if (editing()) {
            record().save();
            requireTypedStored(typed_);
        }
        if (deals.isEmpty())
            return;
        // By bookmark: a save may move a deal within (or out of) the listed order.
        std::vector<ClientDataset::Bookmark> marks;
        // Bookmarks are taken for the records from the current position to the end of the view,
        // before any of them is touched.
        for (int pos = deals.recNo(); pos < deals.recordCount(); ++pos)
            marks.push_back(ClientDataset::Bookmark(deals.viewRows()[size_t(pos)]));
        for (ClientDataset::Bookmark b : marks) {
            // A record its bookmark no longer reaches is skipped.
            if (!deals.gotoBookmark(b))
                continue;
            // Each record is put into edit mode and posted without changes, which runs the
            // dataset's post handling for it.
            deals.edit();
            deals.post();
        }
    });
}

} // namespace qor
