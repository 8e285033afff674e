/*
 * Formats office fields for display, turns typed addresses into mailto and web URLs, and drives
 * the office list and its record form. Planner hangs its handlers on the office dataset in
 * install(): scrolls, posts and refreshes update the status pane, edit, post and delete errors
 * become yes/no retry questions, and each delete is sent at once. findListed and forEachListed
 * walk the listed rows with the views suspended, and restore the bookmark unless a match ends the
 * walk. OfficeEditor keeps text that failed to convert in typed_, and UlozitData refuses to post
 * while any is kept. afterClose sends pending changes, then re-reads the dataset.
 */
#include "planner/planner.h"

#include "data/attempt.h"
#include "data/values.h"
#include "deals/dealform.h"
#include "deals/lifecycle.h"
#include "deals/search.h"

#include <QUrl>
#include <cmath>

namespace qor {

using namespace plannertexts;

QString officeCountText(const ClientDataset &office)
{
    // A closed dataset counts as 0, so the pane never asks a closed dataset for its count.
    return kCountPrefix + QString::number(office.isActive() ? office.recordCount() : 0);
}

// --- numbers -------------------------------------------------------------------

bool isOfficeNumberField(const ColumnDef &column) { return column.type == FieldType::Float; }

QString officeNumberText(const QVariant &value)
{
    // No value shows as empty text.
    if (!value.isValid())
        return {};
    bool ok = false;
    const double v = value.toDouble(&ok);
    // A value that is not a number shows its own text.
    if (!ok)
        return value.toString();
    // Whole numbers up to 2^53 are exact in a double: their digits, nothing else.
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) <= 9007199254740992.0)
        return QString::number(qint64(v));
    // Example: 12.5 fails the whole-number test and goes to formatFloat, while 420123456.0 passes
    // and shows as "420123456".
    return values::formatFloat(v);
}

// Number fields go through officeNumberText, and date-times show only their date; every other
// field uses the dataset's own text.
QString officeText(const ClientDataset &office, int f)
{
    if (isOfficeNumberField(office.fieldDef(f)))
        return officeNumberText(office.value(f));
    if (office.fieldDef(f).type == FieldType::DateTime) {
        const QVariant v = office.value(f);
        return v.isValid() ? values::formatDate(v.toDateTime().date()) : QString();
    }
    return office.text(f);
}

// Same rules as officeText, but for the row at position pos rather than the current record.
QString officeTextAt(const ClientDataset &office, int pos, int f)
{
    if (isOfficeNumberField(office.fieldDef(f)))
        return officeNumberText(office.valueAt(pos, f));
    if (office.fieldDef(f).type == FieldType::DateTime) {
        const QVariant v = office.valueAt(pos, f);
        return v.isValid() ? values::formatDate(v.toDateTime().date()) : QString();
    }
    return office.textAt(pos, f);
}

// --- addresses -----------------------------------------------------------------

namespace {

// The address without a scheme the user may have typed in front of it.
QString withoutScheme(const QString &address, std::initializer_list<const char *> schemes, QString *found = nullptr)
{
    // Trimming first keeps leading spaces from hiding a typed scheme.
    const QString a = address.trimmed();
    for (const char *s : schemes)
        if (a.startsWith(QLatin1String(s), Qt::CaseInsensitive)) {
            if (found)
                *found = QLatin1String(s);
            // The schemes are ASCII, so qstrlen's byte count equals their length in characters.
            return a.mid(int(qstrlen(s))).trimmed();
        }
    return a;
}

} // namespace

QString mailUrl(const QString &address)
{
    const QString a = withoutScheme(address, {"mailto:"});
    // An address that was only "mailto:" or blanks opens nothing.
    if (a.isEmpty())
        return {};
    // The whole text is the recipient: "?" and "#" are encoded, so nothing can add headers or a body.
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // DecodedMode takes the text literally, so a "%" the user typed is encoded rather than read as
    // an escape.
    url.setPath(a, QUrl::DecodedMode);
    if (!url.isValid())
        return {};
    return url.toString(QUrl::FullyEncoded);
}

QString webUrl(const QString &address)
{
    QString scheme = QStringLiteral("http://");
    const QString a = withoutScheme(address, {"http://", "https://"}, &scheme);
    if (a.isEmpty())
        return {};
    const QUrl url(scheme.toLower() + a, QUrl::TolerantMode);
    // Anything that parses without a host gives empty text, so the label opens nothing.
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return url.toString(QUrl::FullyEncoded);
}

// --- search and Enter ------------------------------------------------------------

const QStringList &officeSearchFields()
{
    // searchList tests rows in its outer loop, so the first row where any of these fields matches
    // wins. This order only decides which field is checked first within a row.
    static const QStringList fields = {QStringLiteral("Datum"), QStringLiteral("zakaznik"), QStringLiteral("klient"),
                                       QStringLiteral("tel"),   QStringLiteral("mail"),     QStringLiteral("mobil"),
                                       QStringLiteral("ico"),   QStringLiteral("dic"),      QStringLiteral("vin"),
                                       QStringLiteral("cislotp"), QStringLiteral("model")};
    return fields;
}

namespace {

// Each step names the field Enter leaves and the field it focuses next, and the last step has no
// target, which means save. The recipient block (_k fields) visits Mail_k before Inet_k, but the
// holder block visits Inet before Mail.
const OfficeEnterStep kChain[] = {
    {office::Datum, &office::Klient},      {office::Klient, &office::Ulice_k},   {office::Ulice_k, &office::Mesto_k},
    {office::Mesto_k, &office::PSC_K},     {office::PSC_K, &office::Ico_k},      {office::Ico_k, &office::Dic_k},
    {office::Dic_k, &office::Tel_k},       {office::Tel_k, &office::Fax_k},      {office::Fax_k, &office::Mobil_k},
    {office::Mobil_k, &office::Mail_k},    {office::Mail_k, &office::Inet_k},    {office::Inet_k, &office::Zakaznik},
    {office::Zakaznik, &office::Ulice},    {office::Ulice, &office::Mesto},      {office::Mesto, &office::PSC},
    {office::PSC, &office::Ico},           {office::Ico, &office::Dic},          {office::Dic, &office::Tel},
    {office::Tel, &office::Fax},           {office::Fax, &office::Mobil},        {office::Mobil, &office::Inet},
    {office::Inet, &office::Mail},         {office::Mail, &office::Cislo_poj},   {office::Cislo_poj, &office::VIN},
    {office::VIN, &office::Model},         {office::Model, &office::Barva},      {office::Barva, &office::Oznaceni},
    {office::Oznaceni, &office::CisloTP},  {office::CisloTP, nullptr},
};

} // namespace

std::span<const OfficeEnterStep> officeEnterChain() { return kChain; }

const OfficeEnterStep *officeEnterStep(const QString &field)
{
    // A linear, case-insensitive comparison against each step's field name. A field that is not in
    // the chain gives null, and enter() then returns nullopt.
    for (const OfficeEnterStep &s : kChain)
        if (field.compare(s.from.latin1(), Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

// --- the list ----------------------------------------------------------------------

Planner::Planner(Session &session, Messages &messages, Cursor *cursor)
    : session_(session), messages_(messages), cursor_(cursor), filter_(session.ds(Session::Office))
{
}

void Planner::install()
{
    // Emptied first, so only the connections from the latest call are kept.
    hooks_.clear();
    ClientDataset &z = records();
    hooks_.push_back(z.beforeInsert.connect([this] { Table1_zBeforeInsert(); }));
    hooks_.push_back(z.afterDelete.connect([this] { Table1_zAfterDelete(); }));
    hooks_.push_back(z.afterPost.connect([this] { notify(); }));
    hooks_.push_back(z.afterScroll.connect([this] { notify(); }));
    hooks_.push_back(z.afterOpen.connect([this] { notify(); }));
    // cursor_ may be null, so the busy cursor and its restore are skipped without one.
    hooks_.push_back(z.beforeRefresh.connect([this] {
        if (cursor_)
            cursor_->busy();
    }));
    hooks_.push_back(z.afterRefresh.connect([this] {
        if (cursor_)
            cursor_->restore();
        notify();
    }));
    // Builds one error handler per message: a Yes answer retries the operation, and any other
    // answer aborts it.
    auto question = [this](const QString &text) {
        return [this, text](const DatasetError &) {
            return messages_.ask(text, Buttons::YesNo, MsgKind::Warning) == Answer::Yes ? ErrorAction::Retry
                                                                                        : ErrorAction::Abort;
        };
    };
    hooks_.push_back(z.onEditError.connect(question(kEditError)));
    hooks_.push_back(z.onPostError.connect(question(kPostError)));
    hooks_.push_back(z.onDeleteError.connect(question(kDeleteError)));
    // All four texts go to askReconcile, which chooses the one that fits the failure.
    hooks_.push_back(z.onReconcileError.connect([this](const ReconcileInfo &info) {
        return askReconcile(messages_, info, {kBusy, kReadOnly, kServerRefused, kReconcile});
    }));
}

void Planner::notify()
{
    if (statusChanged)
        statusChanged();
}

QString Planner::countText() const { return officeCountText(session_.ds(Session::Office)); }

void Planner::holderPicked()
{
    // Failures inside the filter change become messages through attempt; status and pick lists are
    // refreshed either way.
    attempt(messages_, [&] { filter_.holderPicked(); });
    notify();
    if (listsChanged)
        listsChanged();
}

void Planner::recipientPicked()
{
    attempt(messages_, [&] { filter_.recipientPicked(); });
    notify();
    if (listsChanged)
        listsChanged();
}

void Planner::Table1_zBeforeInsert()
{
    // Resetting both pick lists and turning the filter off keeps the new record from being hidden
    // by the filter. listsChanged lets the window show the reset texts.
    filter_.holder = texts::kAllHolders;
    filter_.recipient = texts::kAllRecipients;
    ClientDataset &z = records();
    z.setFiltered(false);
    z.first();
    if (listsChanged)
        listsChanged();
}

bool Planner::newRecord()
{
    ClientDataset &z = records();
    // An insert is started only from Browse; during an edit or an insert it returns false.
    if (!z.isActive() || z.state() != DatasetState::Browse)
        return false;
    return attempt(messages_, [&] { z.insert(); });
}

bool Planner::deleteRecord()
{
    ClientDataset &z = records();
    if (!z.isActive() || z.isEmpty() || z.state() != DatasetState::Browse)
        return false;
    // Only an Ok answer deletes; Table1_zAfterDelete then sends the deletion.
    if (messages_.ask(kDeleteQuestion, Buttons::OkCancel) != Answer::Ok)
        return false;
    return attempt(messages_, [&] { z.deleteRecord(); });
}

void Planner::Table1_zAfterDelete()
{
    send();
    notify();
}

ApplyResult Planner::send()
{
    ClientDataset &z = records();
    ApplyResult r;
    // A closed dataset returns a default-constructed result and sends nothing.
    if (!z.isActive())
        return r;
    // The wait cursor lasts for the whole apply and is restored on every exit.
    BusyCursor busy(cursor_);
    attempt(messages_, [&] { r = z.applyUpdates(ClientDataset::kNoLimit); });
    // A lost connection is reported as a warning that carries the server's last error text.
    if (r.connectionLost)
        messages_.show(kServerAway.arg(r.lastError), MsgKind::Warning);
    return r;
}

bool Planner::HledejZ(const QString &text)
{
    // Searches from the first listed row.
    return searchList(records(), officeSearchFields(), text, SearchStart::First, messages_);
}

bool Planner::HledejznovaZ(const QString &text)
{
    // Starts at the row after the current one. On the last row nothing is left to test, so the
    // not-found message shows and the cursor stays put.
    return searchList(records(), officeSearchFields(), text, SearchStart::AfterCurrent, messages_);
}

void Planner::forEachListed(const std::function<void()> &f)
{
    // The callback always returns false, so every row is visited and the bookmark always comes
    // back.
    findListed([&] {
        f();
        return false;
    });
}

bool Planner::findListed(const std::function<bool()> &stopAt)
{
    ClientDataset &z = records();
    // Outside Browse no walk is made and the result is false.
    if (!z.isActive() || z.state() != DatasetState::Browse)
        return false;
    // Restore's destructor runs on every exit, including an exception from stopAt. It returns to
    // the bookmark unless a match was found, and always re-enables the views. The bookmark is
    // taken before the views are disabled.
    struct Restore {
        ClientDataset &z;
        ClientDataset::Bookmark mark;
        bool found = false;
        ~Restore()
        {
            if (!found)
                z.gotoBookmark(mark);
            z.enableControls();
        }
    } restore{z, z.bookmark()};
    z.disableControls();
    // first/next/eof visit only the rows the active filter lets through, in the list's order.
    for (z.first(); !z.eof(); z.next())
        if (stopAt())
            return restore.found = true;
    return false;
}

// --- the record form ------------------------------------------------------------------

OfficeEditor::OfficeEditor(Planner &planner) : planner_(planner) {}

bool OfficeEditor::editing() const { return isEditing(planner_.session().ds(Session::Office)); }

bool OfficeEditor::beginEdit()
{
    // Being in edit already counts as success, so later keystrokes do not start a new edit.
    if (editing())
        return true;
    return attempt(planner_.messages(), [&] { records().edit(); });
}

void OfficeEditor::edited(const QString &field, const QString &text)
{
    if (!beginEdit())
        return;
    // A conversion failure keeps the typed text, and a later successful conversion clears it.
    // Example: "12a" in a number field is kept, then "12" is stored and the kept "12a" goes. Other
    // exceptions pass through.
    try {
        records().setText(field, text);
        typed_.remove(field);
    } catch (const ConversionError &) {
        // Kept as typed; the save says why it cannot be stored.
        typed_.set(field, text);
    }
}

void OfficeEditor::setFlag(const QString &field, bool on)
{
    if (!beginEdit())
        return;
    attempt(planner_.messages(), [&] { records().setValue(field, on); });
}

QString OfficeEditor::text(const QString &field) const
{
    // Typed text comes first, so after a failed conversion the control keeps showing what the user
    // typed.
    if (const std::optional<QString> t = typed_.text(field))
        return *t;
    const ClientDataset &z = planner_.session().ds(Session::Office);
    if (!z.isActive())
        return {};
    return officeText(z, z.field(field));
}

bool OfficeEditor::UlozitData()
{
    // With nothing being edited there is nothing to save, which counts as success.
    if (!editing())
        return true;
    BusyCursor busy(planner_.cursor());
    return attempt(planner_.messages(), [&] {
        // While any typed text waits, post is never reached. The thrown error names the first kept
        // field's text and label, and the record stays in editing.
        if (!typed_.isEmpty()) {
            const QString f = typed_.fields().first();
            const ClientDataset &z = records();
            throw ConversionError::notAValue(*typed_.text(f), z.fieldDef(z.field(f)).labelStr());
        }
        records().post();
    });
}

void OfficeEditor::NeulozitNic()
{
    // Kept typed texts go even when no edit is pending.
    typed_.clear();
    if (editing())
        records().cancel();
}

std::optional<QString> OfficeEditor::enter(const QString &field)
{
    const OfficeEnterStep *s = officeEnterStep(field);
    if (!s)
        return std::nullopt;
    if (s->to)
        return s->to->str();
    // At the end of the chain the record is saved if it is being edited. The empty text is
    // returned whether or not that save succeeded.
    if (editing())
        UlozitData();
    return QString();
}

std::optional<QString> OfficeEditor::incomplete() const
{
    const ClientDataset &z = planner_.session().ds(Session::Office);
    // Both financing flags ticked is reported before any missing field.
    if (z.asBool(office::Financ_leasing) && z.asBool(office::Financ_hotov))
        return kBothFinancing;
    // Fields are checked in this order, and the first empty one gives the message with its Czech
    // label. text() includes kept typed text, so an unconverted entry counts as filled.
    const std::pair<const Field<Columns::Office> *, const char *> required[] = {
        {&office::Klient, "Příjemce"}, {&office::Zakaznik, "Držitel"}, {&office::VIN, "VIN"}};
    for (const auto &[f, name] : required)
        if (text(f->str()).isEmpty())
            return texts::missingField(QString::fromUtf8(name));
    return std::nullopt;
}

bool OfficeEditor::closeQuery()
{
    return closeRecordForm(records(), planner_.messages(),
                           {[this] { return UlozitData(); }, [this] { NeulozitNic(); }, [this] { return incomplete(); }});
}

void OfficeEditor::afterClose()
{
    ClientDataset &z = records();
    // With nothing pending, nothing is sent and nothing is re-read.
    if (!z.isActive() || !z.hasPendingChanges())
        return;
    const ApplyResult r = planner_.send();
    // After a lost connection the re-read is skipped; send has already shown the warning.
    if (r.connectionLost)
        return;
    attempt(planner_.messages(), [&] { z.refresh(); });
}

} // namespace qor
