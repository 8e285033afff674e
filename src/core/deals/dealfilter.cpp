/*
 * Turns the state of the two filter panels into a filter expression on the deal dataset, and
 * reports what the filter in force shows. Each handler reads FilterPanels, builds a list of terms
 * of the form "FIELD op value", and hands it to apply. apply joins the terms with "and", sets the
 * dataset's filter, keeps the terms and the joined expression, and then runs the changed and
 * refreshTotals callbacks. A handler that needs a date term calls askDates first and stops if a
 * date is invalid. caption and the *Shown queries name a term only while the dataset still carries
 * the expression last set here. OfficeFilter does the same job for the planner's holder and
 * recipient lists on a second dataset.
 */
#include "deals/dealfilter.h"

#include "data/values.h"

namespace qor {

using Adm = FilterPanels::Adm;
using Usr = FilterPanels::Usr;
using namespace filtertexts;

namespace {
// "FIELD op rest", e.g. "PROVOZ <> 'O'".
QString cond(const FieldId &field, const char *op, const QString &rest)
{
    // rest is inserted verbatim, so the caller supplies the quotes, a bare null, or even a second
    // clause; cond(deal::PROVOZ, "<>", "'O'") gives the field's text followed by " <> 'O'".
    return field.str() + QLatin1Char(' ') + QLatin1String(op) + QLatin1Char(' ') + rest;
}

const QString kNoLocked = cond(deal::ZAMEK1, "<>", QStringLiteral("'Obchod je uzamčen'"));
const QString kLockedOnly = cond(deal::ZAMEK1, "=", QStringLiteral("'Obchod je uzamčen'"));
const QString kNoUsed = cond(deal::PROVOZ, "<>", QStringLiteral("'O'"));
// The first rest ends in " and ", so the two conds join into one string. showing therefore matches
// this two-sided range as a single term.
const QString kWideDate = cond(deal::DATUM, ">", QStringLiteral("'1.1.1900' and ")) + cond(deal::DATUM, "<", QStringLiteral("'31.12.2900'"));
const QString kSupportReceived = cond(deal::PODPORADOS, "<>", QStringLiteral("'0'"));
const QString kSupportPending = cond(deal::PODPORADOS, "=", QStringLiteral("null"));
const QString kSupportPartial = cond(deal::CISLO9, "=", QStringLiteral("'1'"));

// Values pass through filterLiteral. The Shown queries rebuild their terms through the same
// helpers, so a lookup matches only a term built the same way from the same value.
QString term(const FieldId &field, const QString &value) { return cond(field, "=", filterLiteral(value)); }
} // namespace

DealFilter::DealFilter(ClientDataset &deals, Messages &messages) : deals_(deals), messages_(messages) {}

QString DealFilter::branchTerm(const QString &code) { return term(deal::PROVOZ, code); }
QString DealFilter::sellerTerm(const QString &seller) { return term(deal::PRODEJCE, seller); }
QString DealFilter::dateTerm(const QString &from, const QString &to)
{
    // Both bounds are strict comparisons in the expression, and each date is quoted by
    // filterLiteral.
    return cond(deal::DATUM, ">", filterLiteral(from)) + QStringLiteral(" and ") + cond(deal::DATUM, "<", filterLiteral(to));
}

// Maps a branch choice to its PROVOZ code. Zamcene maps to the lock text instead, and All and None
// map to empty, which applyAll reads as "no branch term".
QString DealFilter::codeOf(Adm c)
{
    switch (c) {
    case Adm::Skoda: return QStringLiteral("S");
    case Adm::VW: return QStringLiteral("VW");
    case Adm::VWU: return QStringLiteral("VWU");
    case Adm::Ojete: return QStringLiteral("O");
    case Adm::Zamcene: return kLocked;
    default: return {};
    }
}

// All and None map to empty, so applyAll adds no branch term for them.
QString DealFilter::codeOf(Usr c)
{
    switch (c) {
    case Usr::Skoda: return QStringLiteral("S");
    case Usr::VW: return QStringLiteral("VW");
    case Usr::VWU: return QStringLiteral("VWU");
    default: return {};
    }
}

void DealFilter::notify()
{
    // The callbacks are optional; an empty std::function is skipped.
    if (changed)
        changed();
}

bool DealFilter::askDates()
{
    // Counted before the dialog runs, so rejected dates are counted too.
    ++dateAsked;
    if (askDateRange)
        askDateRange();
    // Both dates are checked after the dialog. The first one that fails to parse is reported, and
    // the false result makes every caller return before apply, so the previous filter stays.
    for (const QString &t : {state.from, state.to})
        if (!values::parseDateTime(t)) {
            messages_.show(QStringLiteral("\"%1\" není platné datum. Zadejte datum ve tvaru den.měsíc.rok, filtr zůstává beze změny.").arg(t),
                           MsgKind::Warning);
            return false;
        }
    return true;
}

void DealFilter::apply(const QStringList &terms)
{
    // No terms means filtering is switched off, never an empty expression.
    if (terms.isEmpty()) {
        noFilter();
        return;
    }
    const QString expression = terms.join(QStringLiteral(" and "));
    deals_.setFilter(expression);
    deals_.setFiltered(true);
    // Keeping both the terms and the joined string lets showing detect a filter that was set on
    // the dataset by other code since then.
    inForce_ = terms;
    applied_ = expression;
    // from_ and to_ change only when this filter really contains the current range. A dialog edit
    // that was not applied therefore never appears in datesShown.
    if (terms.contains(dateTerm(state.from, state.to))) {
        from_ = state.from;
        to_ = state.to;
    }
    notify();
    if (refreshTotals)
        refreshTotals();
}

void DealFilter::noFilter()
{
    // Only the flag is cleared. Emptying inForce_ makes showing false for every term, even though
    // the dataset still holds the old expression.
    deals_.setFiltered(false);
    inForce_.clear();
    applied_.clear();
    notify();
    if (refreshTotals)
        refreshTotals();
}

bool DealFilter::showing(const QString &term) const
{
    // Example: if another command has since set a different expression, deals_.filter() differs
    // from applied_, so every term reports false.
    return deals_.filtered() && deals_.filter() == applied_ && inForce_.contains(term);
}

QString DealFilter::branchShown() const
{
    // The locked-only term is checked first, then the codes in a fixed order; the first match
    // wins.
    if (showing(kLockedOnly))
        return kLocked;
    for (const char *code : {"S", "VW", "VWU", "O"})
        if (showing(branchTerm(QLatin1String(code))))
            return QLatin1String(code);
    return {};
}

bool DealFilter::sellerShown() const { return state.sellerSelected() && showing(sellerTerm(state.seller)); }
bool DealFilter::modelShown(const QString &model) const
{
    return model != kAllModels && showing(term(deal::MODELRADA, model));
}
QString DealFilter::datesShown() const
{
    return !from_.isEmpty() && showing(dateTerm(from_, to_)) ? from_ + QStringLiteral(" - ") + to_ : QString();
}

QString DealFilter::caption() const
{
    // Support terms take precedence over branch terms. Among these handlers, only
    // showReceivedSupportNewUnlocked puts kSupportReceived together with both kNoUsed and
    // kNoLocked, because supportChoice adds at most one of the two.
    if (showing(kSupportReceived))
        return showing(kNoUsed) && showing(kNoLocked)
                   ? QStringLiteral(" Filtry -  Již došlých podpor, bez ojetých vozů a bez uzamčených obchodů")
                   : QStringLiteral(" Filtry -  Již došlé podpory");
    if (showing(kSupportPending))
        return QStringLiteral(" Filtry -  Ještě nedošlé podpory");
    if (showing(kSupportPartial))
        return QStringLiteral(" Filtry -  Částečně došlé podpory");
    const QString branch = branchShown();
    if (branch == kLocked)
        return QStringLiteral(" Filtry -  Aktivní filtr: Uzamčené");
    // When branchShown is empty, nothing in this table matches, and the caption falls through to
    // kCaptionAll.
    const std::pair<const char *, const char *> named[] = {
        {"S", "Škoda"}, {"VW", "VW"}, {"VWU", "VW Užitkové"}, {"O", "Ojeté"}};
    for (const auto &[code, name] : named)
        if (branch == QLatin1String(code))
            return QStringLiteral(" Filtry -  Aktivní filtr: Provoz ") + QString::fromUtf8(name);
    return kCaptionAll;
}

// --- administrator ------------------------------------------------------------

void DealFilter::selectAdm(Adm choice)
{
    // Acts like a radio button: choosing the choice that is already selected does nothing.
    if (state.adm == choice)
        return;
    state.adm = choice;
    admHandler(choice, true);
}

void DealFilter::menuAdm(Adm choice)
{
    // When the choice is already selected, it is first unselected so its handler runs with false.
    // For Ojete, Zamcene and All that pass resets the options and notifies. It is then always
    // selected again, and the handler runs with true.
    if (state.adm == choice) {
        state.adm = Adm::None;
        admHandler(choice, false);
    }
    state.adm = choice;
    admHandler(choice, true);
}

// For the brand branches the precedence is: dates (plus the lock option if checked), then the lock
// option alone, then a chosen seller, then the branch alone. The seller is used only when neither
// dates nor the lock option are in play.
void DealFilter::admHandler(Adm choice, bool selected)
{
    switch (choice) {
    case Adm::Skoda:
    case Adm::VW:
    case Adm::VWU: {
        // Unselecting a brand branch leaves the filter as it is.
        if (!selected)
            return;
        state.customer = kAllCustomers;
        state.S = codeOf(choice);
        const QString branch = branchTerm(state.S);
        if (state.boxDat) {
            if (!askDates())
                return;
            QStringList t{branch, dateTerm(state.from, state.to)};
            if (state.boxZam)
                t << kNoLocked;
            apply(t);
        } else if (state.boxZam) {
            apply({branch, kNoLocked});
        } else if (state.sellerSelected()) {
            apply({branch, sellerTerm(state.seller)});
        } else {
            apply({branch});
        }
        return;
    }
    case Adm::Ojete:
    case Adm::Zamcene: {
        // Both options are re-enabled and unchecked even on unselect, so the filters below never
        // carry an option term.
        state.boxOjEnabled = state.boxZamEnabled = true;
        state.boxOj = state.boxZam = false;
        notify();
        if (!selected)
            return;
        state.customer = kAllCustomers;
        state.S = codeOf(choice);
        // Zamcene filters on the lock field rather than a branch code; codeOf has already put the
        // lock text into state.S.
        const QString first = choice == Adm::Ojete ? branchTerm(state.S) : kLockedOnly;
        if (state.boxDat) {
            if (askDates())
                apply({first, dateTerm(state.from, state.to)});
        } else if (state.sellerSelected()) {
            apply({first, sellerTerm(state.seller)});
        } else {
            apply({first});
        }
        return;
    }
    case Adm::All: {
        state.boxOjEnabled = state.boxZamEnabled = true;
        notify();
        if (!selected)
            return;
        // "All" resets all four administrator pick lists to their "all" entries before filtering.
        state.seller = kAllSellers;
        state.model = kAllModels;
        state.customer = kAllCustomers;
        state.company = kAllCompanies;
        if (state.boxDat) {
            if (!askDates())
                return;
            QStringList t{dateTerm(state.from, state.to)};
            // With dates, the used-car option wins over the lock option. Without dates, the lock
            // option is checked first and is paired with kWideDate.
            if (state.boxOj)
                t << kNoUsed;
            else if (state.boxZam)
                t << kNoLocked;
            apply(t);
        } else if (state.boxZam) {
            apply({kWideDate, kNoLocked});
        } else if (state.boxOj) {
            apply({kNoUsed});
        } else {
            // With no option checked, "All" switches filtering off.
            noFilter();
        }
        return;
    }
    case Adm::None: return;
    }
}

// The menu entries go through menuAdm, so the filter is rebuilt even when the branch is already
// selected.
void DealFilter::showAllBranches() { menuAdm(Adm::All); }
void DealFilter::showSkodaBranch() { menuAdm(Adm::Skoda); }
void DealFilter::showVwBranch() { menuAdm(Adm::VW); }
void DealFilter::showVwCommercialBranch() { menuAdm(Adm::VWU); }
void DealFilter::showUsedCarBranch() { menuAdm(Adm::Ojete); }
void DealFilter::showLockedDeals() { menuAdm(Adm::Zamcene); }

void DealFilter::supportChoice(const QString &support)
{
    // The pick lists are reset first. With dates, the lock option wins over the used-car option;
    // without dates the used-car option is checked first. The support term always comes last.
    state.seller = kAllSellers;
    state.model = kAllModels;
    state.customer = kAllCustomers;
    state.company = kAllCompanies;
    notify();
    if (state.boxDat) {
        if (!askDates())
            return;
        QStringList t{dateTerm(state.from, state.to)};
        if (state.boxZam)
            t << kNoLocked;
        else if (state.boxOj)
            t << kNoUsed;
        // operator<< returns t itself, so the support term is part of the list that is applied.
        apply(t << support);
    } else if (state.boxOj) {
        apply({kNoUsed, support});
    } else if (state.boxZam) {
        apply({kNoLocked, support});
    } else {
        apply({support});
    }
}

void DealFilter::showReceivedSupport() { supportChoice(kSupportReceived); }
void DealFilter::showPendingSupport() { supportChoice(kSupportPending); }
void DealFilter::showPartlyReceivedSupport() { supportChoice(kSupportPartial); }

void DealFilter::showReceivedSupportNewUnlocked()
{
    state.seller = kAllSellers;
    state.model = kAllModels;
    state.customer = kAllCustomers;
    state.company = kAllCompanies;
    notify();
    if (state.boxDat) {
        // A fixed combination that ignores both option boxes; the date range is inserted only when
        // the date box is checked.
        if (askDates())
            apply({kNoUsed, dateTerm(state.from, state.to), kNoLocked, kSupportReceived});
    } else {
        apply({kNoUsed, kNoLocked, kSupportReceived});
    }
}

void DealFilter::sellerPicked()
{
    // Choosing the "all sellers" entry switches filtering off entirely instead of falling back to
    // another choice.
    state.customer = kAllCustomers;
    if (!state.sellerSelected()) {
        noFilter();
        return;
    }
    const QString seller = sellerTerm(state.seller);
    // A chosen model overrides dates and options: only the seller and model terms apply.
    if (state.modelSelected()) {
        apply({seller, term(deal::MODELRADA, state.model)});
    } else if (state.boxDat) {
        if (!askDates())
            return;
        QStringList t{seller, dateTerm(state.from, state.to)};
        if (state.boxZam)
            t << kNoLocked;
        apply(t);
    } else if (state.boxZam) {
        apply({seller, kNoLocked});
    } else {
        apply({seller});
    }
    // Reached only after apply has run; the early returns leave the graph button as it was.
    state.grafPrdEnabled = true;
    notify();
}

void DealFilter::modelPicked()
{
    state.customer = kAllCustomers;
    if (!state.modelSelected()) {
        // selectAdm runs the "All" handler only if All was not already selected, and that handler
        // may apply a filter. noFilter then switches filtering off in every case.
        selectAdm(Adm::All);
        noFilter();
        return;
    }
    const QString model = term(deal::MODELRADA, state.model);
    if (state.sellerSelected()) {
        apply({sellerTerm(state.seller), model});
    } else if (state.boxDat) {
        if (!askDates())
            return;
        QStringList t{model, dateTerm(state.from, state.to)};
        if (state.boxZam)
            t << kNoLocked;
        apply(t);
    } else if (state.boxZam) {
        apply({model, kNoLocked});
    } else {
        apply({model});
    }
    state.grafMrEnabled = true;
    notify();
}

void DealFilter::customerPicked()
{
    // The "all" entry switches filtering off; any other customer is combined by customerOrCompany
    // without the used-car option.
    if (state.customer == kAllCustomers)
        noFilter();
    else
        customerOrCompany(term(deal::ODBERATEL, state.customer), false);
}

void DealFilter::leasingCompanyPicked()
{
    if (state.company == kAllCompanies)
        noFilter();
    else
        customerOrCompany(term(deal::LISSPOL, state.company), true);
}

// Precedence: model, then seller, then a brand branch (with dates if checked), then dates (plus
// the lock option), then the used-car option (leasing company only), then the lock option, then x
// alone.
void DealFilter::customerOrCompany(const QString &x, bool honourBoxOj)
{
    // Ojete and Zamcene do not count as branches here; they fall through to the later cases.
    const bool branch = state.adm == Adm::Skoda || state.adm == Adm::VWU || state.adm == Adm::VW;
    if (state.modelSelected()) {
        apply({term(deal::MODELRADA, state.model), x});
    } else if (state.sellerSelected()) {
        apply({sellerTerm(state.seller), x});
    } else if (branch) {
        state.S = codeOf(state.adm);
        if (!state.boxDat)
            apply({branchTerm(state.S), x});
        else if (askDates())
            apply({branchTerm(state.S), x, dateTerm(state.from, state.to)});
    } else if (state.boxDat) {
        if (!askDates())
            return;
        QStringList t{x, dateTerm(state.from, state.to)};
        if (state.boxZam)
            t << kNoLocked;
        apply(t);
    } else if (honourBoxOj && state.boxOj) {
        apply({x, kNoUsed});
    } else if (state.boxZam) {
        apply({x, kNoLocked});
    } else {
        apply({x});
    }
}

void DealFilter::usedCarsOptionToggled()
{
    // The two options exclude each other: checking one unchecks the other. The filter is not
    // rebuilt here.
    if (state.boxOj)
        state.boxZam = false;
    notify();
}

void DealFilter::lockedOptionToggled()
{
    if (state.boxZam)
        state.boxOj = false;
    notify();
}

// --- salesman -----------------------------------------------------------------

void DealFilter::selectUsr(Usr choice)
{
    // Same radio rule as selectAdm, applied to the salesman's panel.
    if (state.usr == choice)
        return;
    state.usr = choice;
    usrHandler(choice, true);
}

void DealFilter::menuUsr(Usr choice)
{
    if (state.usr == choice) {
        state.usr = Usr::None;
        usrHandler(choice, false);
    }
    state.usr = choice;
    usrHandler(choice, true);
}

void DealFilter::usrHandler(Usr choice, bool selected)
{
    // Unselecting does nothing, so in menuUsr only the selecting pass applies a filter.
    if (!selected || choice == Usr::None)
        return;
    // Every salesman filter contains the seller term. For a salesman, state.seller holds his own
    // name.
    const QString seller = sellerTerm(state.seller);
    state.model1 = kAllModels;
    state.customer1 = kAllCustomers;
    // "All" also resets company1. A branch choice resets model1 and customer1 but keeps company1.
    if (choice == Usr::All) {
        state.company1 = kAllCompanies;
        if (!state.boxDat1)
            apply({seller});
        else if (askDates())
            apply({seller, dateTerm(state.from, state.to)});
        return;
    }
    state.S = codeOf(choice);
    if (!state.boxDat1)
        apply({branchTerm(state.S), seller});
    else if (askDates())
        apply({branchTerm(state.S), seller, dateTerm(state.from, state.to)});
}

void DealFilter::showAllOwn() { menuUsr(Usr::All); }
void DealFilter::showOwnSkoda() { menuUsr(Usr::Skoda); }
void DealFilter::showOwnVw() { menuUsr(Usr::VW); }
void DealFilter::showOwnVwCommercial() { menuUsr(Usr::VWU); }

// The "all" entry selects the All radio, which runs its handler only if All was not selected, and
// then applies the seller term alone over whatever that handler set. Other picks never include a
// branch term.
void DealFilter::salesmanPick(const QString &picked, const QString &allEntry, const QString &x)
{
    const QString seller = sellerTerm(state.seller);
    if (picked == allEntry) {
        selectUsr(Usr::All);
        apply({seller});
    } else if (!state.boxDat1) {
        apply({seller, x});
    } else if (askDates()) {
        apply({seller, x, dateTerm(state.from, state.to)});
    }
}

void DealFilter::ownModelPicked()
{
    // Each own pick list resets the ones it excludes, so at most one of them filters at a time.
    state.customer1 = kAllCustomers;
    salesmanPick(state.model1, kAllModels, term(deal::MODELRADA, state.model1));
}

void DealFilter::ownCustomerPicked()
{
    state.model1 = kAllModels;
    salesmanPick(state.customer1, kAllCustomers, term(deal::ODBERATEL, state.customer1));
}

void DealFilter::ownLeasingCompanyPicked()
{
    state.model1 = kAllModels;
    state.customer1 = kAllCustomers;
    salesmanPick(state.company1, kAllCompanies, term(deal::LISSPOL, state.company1));
}

void DealFilter::selectAllAnew(bool administrator)
{
    if (administrator)
        menuAdm(Adm::All);
    else
        menuUsr(Usr::All);
}

void DealFilter::showWholeList(bool administrator)
{
    // An empty list switches filtering off; anyone other than an administrator sees only the
    // seller term.
    if (administrator)
        apply({});
    else
        apply({sellerTerm(state.seller)});
}

// --- all at once -----------------------------------------------------------------

void DealFilter::applyAll(bool administrator)
{
    // Unlike the handlers, every active choice is added, so both option terms can appear together.
    // All and None give no branch term, because codeOf returns empty for them.
    QStringList t;
    if (administrator) {
        if (state.adm == Adm::Zamcene)
            t << kLockedOnly;
        else if (!codeOf(state.adm).isEmpty())
            t << branchTerm(codeOf(state.adm));
        if (state.sellerSelected())
            t << sellerTerm(state.seller);
        if (state.modelSelected())
            t << term(deal::MODELRADA, state.model);
        if (state.customer != kAllCustomers)
            t << term(deal::ODBERATEL, state.customer);
        if (state.company != kAllCompanies)
            t << term(deal::LISSPOL, state.company);
        if (state.boxDat)
            t << dateTerm(state.from, state.to);
        if (state.boxOj)
            t << kNoUsed;
        if (state.boxZam)
            t << kNoLocked;
    } else {
        // The seller term always comes first, so the salesman's list is never unfiltered.
        t << sellerTerm(state.seller);
        if (!codeOf(state.usr).isEmpty())
            t << branchTerm(codeOf(state.usr));
        if (state.model1 != kAllModels)
            t << term(deal::MODELRADA, state.model1);
        if (state.customer1 != kAllCustomers)
            t << term(deal::ODBERATEL, state.customer1);
        if (state.company1 != kAllCompanies)
            t << term(deal::LISSPOL, state.company1);
        if (state.boxDat1)
            t << dateTerm(state.from, state.to);
    }
    apply(t);
}

// --- planner lists --------------------------------------------------------------

void OfficeFilter::holderPicked()
{
    // The "all holders" entry resets the recipient list's text and switches filtering off. Any
    // other holder filters on Zakaznik.
    if (holder == QStringLiteral("Zobrazit všechny držitele")) {
        recipient = QStringLiteral("Zobrazit všechny příjemce");
        office_.setFiltered(false);
        return;
    }
    office_.setFilter(term(office::Zakaznik, holder));
    office_.setFiltered(true);
}

void OfficeFilter::recipientPicked()
{
    if (recipient == QStringLiteral("Zobrazit všechny příjemce")) {
        holder = QStringLiteral("Zobrazit všechny držitele");
        office_.setFiltered(false);
        return;
    }
    // Built by hand with the field name lower-cased, rather than through term. The value is still
    // quoted by filterLiteral.
    office_.setFilter(office::Klient.str().toLower() + QStringLiteral(" = ") + filterLiteral(recipient));
    office_.setFiltered(true);
}

} // namespace qor
