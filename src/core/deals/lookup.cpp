/*
 * Adds typed names to the pick-list datasets and keeps those lists written back to the server.
 * kKinds holds one row per LookupId in enum order, and lookupKind indexes it directly, so the two
 * must stay aligned. checkLookup searches under Czech upper-casing and appends a name it does not
 * find. Once attach has run, that append's post reaches changed, which applies the change and
 * refills the main window's filter lists through refill. finish is the end-of-program pass: it
 * saves and flushes every dataset with quiet_ set, so no warning is shown per list.
 */
#include "deals/lookup.h"

#include <QLocale>

namespace qor {

namespace {

// The rows follow LookupId order: Customers, Leasing, Models, Intermediaries, Recipients, Holders.
// For Recipients and Holders, the compared list column is also the form's record field.
const LookupKind kKinds[] = {
    {Session::Odber, odber::ODBERATEL, deal::ODBERATEL, QStringLiteral("Odběratel: \""),
     QStringLiteral(" je již obsažen v databázi odběratelů."), QStringLiteral(" byl zařazen do databáze odběratelů."),
     QStringLiteral("Přidá Vámi zapsaného odběratele do databáze odběratelů")},
    {Session::Ls, ls::LS, deal::LISSPOL, QStringLiteral("Leasingová společnost: \""),
     QStringLiteral(" je již obsažena v databázi leasingových společností."),
     QStringLiteral(" byla zařazena do databáze leasingových společností."),
     QStringLiteral("Přidá Vámi zapsanou LS. spol do databáze LS. společností")},
    {Session::Vozy, vozy::MODEL, deal::MODELVOZU, QStringLiteral("Model vozu: \""),
     QStringLiteral(" je již obsažen v databázi modelů vozů."), QStringLiteral(" byl zařazen do databáze modelů vozů."),
     QStringLiteral("Přidá Vámi zapsaný model vozu do databáze modelů vozů")},
    {Session::Zpr, zpr::ZPROSTRED, deal::ZPROSTREDK, QStringLiteral("Zprostředkovatel: \""),
     QStringLiteral(" je již obsažen v databázi zprostředkovatelů."),
     QStringLiteral(" byl zařazen do databáze zprostředkovatelů."),
     QStringLiteral("Přidá Vámi zapsaného zprostředkovatele do databáze zprostředkovatelů")},
    {Session::Prij, office::Klient, office::Klient, QStringLiteral("Příjemce: \""), QStringLiteral(" je již obsažen v databázi."),
     QStringLiteral(" byl zařazen do databáze."), QStringLiteral("Přidá Vámi nově zapsaného příjemce do databáze příjemců")},
    {Session::Drz, office::Zakaznik, office::Zakaznik, QStringLiteral("Držitel: \""), QStringLiteral(" je již obsažen v databázi."),
     QStringLiteral(" byl zařazen do databáze."), QStringLiteral("Přidá Vámi nově zapsaného držitele do databáze držitelů")},
};

QString upper(const QString &s)
{
    // Built once. Czech rules decide how accented letters are upper-cased, so case differences in
    // them do not defeat the search.
    static const QLocale czech(QLocale::Czech, QLocale::CzechRepublic);
    return czech.toUpper(s);
}

// Resumes the bound displays however the check ends.
struct ControlsOff {
    ClientDataset &ds;
    explicit ControlsOff(ClientDataset &d) : ds(d) { ds.disableControls(); }
    ~ControlsOff() { ds.enableControls(); }
};

} // namespace

// There is no range check here, so id must be one of the six LookupId values.
const LookupKind &lookupKind(LookupId id) { return kKinds[size_t(id)]; }

bool isBlankName(const QString &text)
{
    // This compares in code-unit order against ten spaces. "" and "   " are smaller, so they are
    // blank. Exactly ten spaces is equal, so it is blank. "a", or eleven spaces, is greater and so
    // not blank. A leading tab sorts below a space, so "\tX" is blank too.
    return !(text > QString(10, QLatin1Char(' ')));
}

LookupOutcome checkLookup(ClientDataset &list, const FieldId &column, const LookupKind &kind, const QString &typed,
                          Messages &messages)
{
    if (isBlankName(typed)) {
        messages.show(texts::kEmptyEntry);
        return LookupOutcome::Blank;
    }
    try {
        const QString wanted = upper(typed);
        const int f = list.field(column);
        const ClientDataset::Bookmark remembered = list.bookmark();
        ControlsOff off(list);
        list.first();
        int found = -1;
        // This is a substring test, not an equality test. Typing "Ford" finds an entry "FORD
        // CREDIT", reports it as present and adds nothing.
        for (int pos = 0; pos < list.recordCount() && found < 0; ++pos)
            if (upper(list.textAt(pos, f)).contains(wanted))
                found = pos;
        // On a match, the list stays on the matching row. Only the Added path returns to the
        // remembered bookmark.
        if (found >= 0) {
            list.setRecNo(found);
            messages.show(kind.prefix + typed + QLatin1Char('"') + kind.present);
            return LookupOutcome::Present;
        }
        list.append();
        list.setText(f, typed);
        list.post();
        messages.show(kind.prefix + typed + QLatin1Char('"') + kind.added);
        list.gotoBookmark(remembered);
        return LookupOutcome::Added;
    } catch (const AbortError &) {
        return LookupOutcome::Failed;
    } catch (const DatasetError &e) {
        if (list.state() != DatasetState::Browse)
            list.cancel();
        messages.show(e.message(), MsgKind::Error);
        return LookupOutcome::Failed;
    }
}

LookupOutcome checkLookup(Session &session, LookupId id, const QString &typed, Messages &messages)
{
    const LookupKind &kind = lookupKind(id);
    return checkLookup(session.ds(kind.list), kind.column, kind, typed, messages);
}

std::optional<FilterLists> filterListsOf(Session::Dataset d)
{
    // Datasets with no filter lists in the main window give nullopt, so changed stops after the
    // write-back.
    switch (d) {
    case Session::Odber:
        return FilterLists{{QStringLiteral("Edit_odber"), QStringLiteral("Edit_odber1")}, odber::ODBERATEL, texts::kAllCustomers};
    case Session::Rady:
        return FilterLists{{QStringLiteral("Edit_Model"), QStringLiteral("Edit_Model1")}, rady::MODELRADA, texts::kAllModels};
    case Session::Ls:
        // The salesman's Edit_ls1 keeps what it got at start.
        return FilterLists{{QStringLiteral("Edit_ls")}, ls::LS, texts::kAllCompanies};
    case Session::Prij:
        return FilterLists{{QStringLiteral("edit_prij")}, office::Klient, texts::kAllRecipients};
    case Session::Drz:
        return FilterLists{{QStringLiteral("edit_drz")}, office::Zakaznik, texts::kAllHolders};
    default:
        return std::nullopt;
    }
}

ListWriteBack::ListWriteBack(Session &session, Messages &messages) : session_(session), messages_(messages) {}

// These are the nine datasets that attach hooks and finish flushes.
const std::vector<Session::Dataset> &ListWriteBack::datasets()
{
    static const std::vector<Session::Dataset> all{Session::Odber, Session::Rady, Session::Ls,   Session::Prij, Session::Drz,
                                                   Session::Vozy,  Session::Zpr,  Session::Pass, Session::Setup};
    return all;
}

void ListWriteBack::attach()
{
    hooks_.clear();
    for (Session::Dataset d : datasets()) {
        ClientDataset &set = session_.ds(d);
        // Both the after-save and the after-delete handler go through changed, so a deletion also
        // writes back and refills.
        hooks_.push_back(set.afterPost.connect([this, d] { changed(d); }));
        hooks_.push_back(set.afterDelete.connect([this, d] { changed(d); }));
    }
}

void ListWriteBack::changed(Session::Dataset d)
{
    ClientDataset &set = session_.ds(d);
    if (set.hasPendingChanges()) {
        const ApplyResult r = set.applyUpdates(0);
        if (!r.ok()) {
            // A refused change stays pending and goes again with the next change; say so once.
            if (!quiet_ && warned_.insert(int(d)).second)
                messages_.show(texts::kListNotWritten.arg(r.lastError), MsgKind::Warning);
        }
    }
    if (!set.hasPendingChanges())
        warned_.erase(int(d));
    const std::optional<FilterLists> lists = filterListsOf(d);
    if (!lists)
        return;
    // The lists are refilled even when nothing was pending or the write was refused.
    const QStringList entries = session_.pickList(d, lists->field, lists->allEntry);
    if (refill)
        for (const QString &name : lists->names)
            refill(name, entries);
    if (!set.isEmpty()) {
        set.last();
        set.next();   // left past the last row
    }
}

// These genitive phrases go into the end-of-program question. A dataset outside the list gives an
// empty string.
QString ListWriteBack::unwrittenName(Session::Dataset d)
{
    switch (d) {
    case Session::Odber: return QStringLiteral("seznamu odběratelů");
    case Session::Vozy: return QStringLiteral("seznamu modelů vozů");
    case Session::Rady: return QStringLiteral("seznamu modelových řad");
    case Session::Zpr: return QStringLiteral("seznamu zprostředkovatelů");
    case Session::Ls: return QStringLiteral("seznamu leasingových společností");
    case Session::Prij: return QStringLiteral("seznamu příjemců");
    case Session::Drz: return QStringLiteral("seznamu držitelů");
    case Session::Pass: return QStringLiteral("uživatelů");
    case Session::Setup: return QStringLiteral("nastavení");
    default: return {};
    }
}

// The last error seen, from any dataset, overwrites earlier ones in lastError. Inactive datasets
// are skipped and never reported as unwritten.
QStringList ListWriteBack::finish(QString *lastError)
{
    QStringList unwritten;
    quiet_ = true;
    for (Session::Dataset d : datasets()) {
        ClientDataset &set = session_.ds(d);
        if (!set.isActive())
            continue;
        try {
            // A new row with every field null is dropped. One set field is enough to post it.
            if (set.state() == DatasetState::Insert) {
                bool touched = false;
                for (int f = 0; f < set.fieldCount() && !touched; ++f)
                    touched = !set.isNull(f);
                if (touched)
                    set.post();   // its after-save handling writes it back
                else
                    set.cancel();
            } else {
                set.post();
            }
            if (set.hasPendingChanges()) {
                const ApplyResult r = set.applyUpdates(ClientDataset::kNoLimit);
                if (!r.lastError.isEmpty() && lastError)
                    *lastError = r.lastError;
            }
        } catch (const AbortError &) {
        } catch (const DatasetError &e) {
            if (lastError)
                *lastError = e.message();
        }
        // A dataset is listed when changes stay pending or a row is still being edited.
        if (set.hasPendingChanges() || set.state() != DatasetState::Browse)
            unwritten << unwrittenName(d);
    }
    quiet_ = false;
    return unwritten;
}

} // namespace qor
