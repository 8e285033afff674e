/*
 * Runs the deal report commands: each reads its HTML template, computes the totals that report
 * reads, builds the report input from the session's deal list, the totals dataset and the filter
 * panels, and shows the laid-out pages in the preview. dealReport() serves the four list reports
 * and moves the list to its first deal once the preview closes. currentDeal() narrows the list to
 * the deals sharing the current deal's invoice number, previews them, then clears the panel
 * choices and shows the whole list again. A template with a syntax error stops a command before
 * anything changes, while one that cannot be read still lets the totals or the narrowing run
 * first.
 */
#include "reports/dealreports.h"
#include "app/programfiles.h"
#include "app/session.h"
#include "data/attempt.h"
#include "data/filterexpr.h"
#include "data/values.h"
#include "deals/dealfilter.h"
#include "totals/totals.h"

#include <QCoreApplication>

namespace qor::report {

// A value outside the enum gives an empty name, so templatePath would look for print/.html.
QString templateName(DealReport r)
{
    switch (r) {
    case DealReport::Predpoklad: return QStringLiteral("predpoklady");
    case DealReport::Skutecnost: return QStringLiteral("skutecnost");
    case DealReport::Statistiky: return QStringLiteral("statistiky");
    case DealReport::Prehled: return QStringLiteral("prehledy");
    case DealReport::Aktualni: return QStringLiteral("sktualQOR");
    }
    return {};
}

QString reportTitle(DealReport r)
{
    switch (r) {
    case DealReport::Predpoklad: return QStringLiteral("Předpoklad");
    case DealReport::Skutecnost: return QStringLiteral("Skutečnost");
    case DealReport::Statistiky: return QStringLiteral("Statistiky");
    case DealReport::Prehled: return QStringLiteral("Rychlý přehled");
    case DealReport::Aktualni: return QStringLiteral("Aktuální záznam");
    }
    return {};
}

DealReports::DealReports(Session &session, DealFilter &filter, Totals &totals, Messages &messages, Clock &clock,
                         Preview &preview, Cursor *cursor)
    : session_(session), filter_(filter), totals_(totals), messages_(messages), clock_(clock), preview_(preview),
      cursor_(cursor)
{
}

QString DealReports::templatePath(DealReport r) const
{
    // The program folder's own template first, then the installed one; a message names the former.
    const QString relative = QStringLiteral("print/") + templateName(r) + QStringLiteral(".html");
    // shippedFile gets both folders; an empty result means neither holds the file.
    const QString found = shippedFile(relative, session_.programDir(), QCoreApplication::applicationDirPath());
    return found.isEmpty() ? session_.programDir() + QLatin1Char('/') + relative : found;
}

// Each list holds pointers to Totals members, called on the same object one after another in the
// listed order. Prehled recomputes every sum through PrepocitejSoucty instead, and Aktualni needs
// none, as input() gives it no totals dataset.
void DealReports::prepareTotals(DealReport r)
{
    Totals &t = totals_;
    switch (r) {
    case DealReport::Predpoklad:
        for (auto step : {&Totals::NakupniCenaTot, &Totals::DMNak, &Totals::BonusyTot, &Totals::ProdejniCenaTot,
                          &Totals::Rozdil2Tot, &Totals::PodporaTot, &Totals::Rozdil3Tot, &Totals::LSProvizeTot,
                          &Totals::PojProvizeTot, &Totals::Rozdil4Tot, &Totals::ZprProvizeTot, &Totals::ProdProvizeTot,
                          &Totals::Rozdil5Tot})
            (t.*step)();
        break;
    case DealReport::Skutecnost:
        for (auto step : {&Totals::NakupniCenaTot, &Totals::DMVyn, &Totals::BonusyTot, &Totals::VynosDodMontTot,
                          &Totals::ProdejniCenaTot, &Totals::Rozdil2Tot, &Totals::PodporaDoslaTotal, &Totals::LsPrTotR,
                          &Totals::PojPrTotR, &Totals::ZprPrTotR, &Totals::ProdPrToR, &Totals::TotProVyn,
                          &Totals::TotProNak, &Totals::CelkemTotal, &Totals::Rozdil6Tot})
            (t.*step)();
        break;
    case DealReport::Statistiky:
        for (auto step : {&Totals::SlevaTotR, &Totals::CenikCenaTotR, &Totals::NakupniCenaTot, &Totals::BonusyTot,
                          &Totals::DMNak, &Totals::DMVyn, &Totals::VynosDodMontTot, &Totals::ProdejniCenaTot,
                          &Totals::PodporaDoslaTotal, &Totals::LsPrTotR, &Totals::PojPrTotR, &Totals::ZprPrTotR,
                          &Totals::ProdPrToR, &Totals::TotProVyn, &Totals::TotProNak, &Totals::NakladyTotal,
                          &Totals::VynosyTotal, &Totals::CelkemTotal})
            (t.*step)();
        break;
    case DealReport::Prehled:
        t.PrepocitejSoucty();
        break;
    case DealReport::Aktualni:
        break;
    }
}

std::vector<std::pair<QString, QString>> DealReports::variables() const
{
    // The headings name what the list shows, not a choice that no longer filters it.
    const FilterPanels &s = filter_.state;
    const bool adm = session_.isAdm();
    ClientDataset &deals = session_.deals();
    // The customer heading follows the current deal; an inactive or empty list leaves only the
    // label "Odběratel: " with nothing after it.
    const QString customer = deals.isActive() && !deals.isEmpty() ? deals.text(deal::ODBERATEL) : QString();
    // The administrator's panels keep the model in model, a salesman's in model1.
    const QString &model = adm ? s.model : s.model1;
    // A salesman's list always holds his own deals only.
    const QString seller = !adm || filter_.sellerShown() ? s.seller : filtertexts::kAllSellers;
    // Both come back empty when the list is not narrowed by them; empty dates fall back to today's
    // date below.
    const QString branch = filter_.branchShown();
    const QString dates = filter_.datesShown();
    // A branch code not in the table, the empty one included, keeps the heading Všechny
    // provozovny.
    QString prvz = QStringLiteral("Všechny provozovny");
    const std::pair<QString, const char *> branches[] = {
        {QStringLiteral("S"), "Škoda"}, {QStringLiteral("VWU"), "VW Užitkové"}, {QStringLiteral("VW"), "VW Osobní"},
        {QStringLiteral("O"), "Ojeté vozy"}, {filtertexts::kLocked, "Uzamčené obchody"}};
    for (const auto &[code, name] : branches)
        if (branch == code)
            prvz = QString::fromUtf8(name);
    return {
        {QStringLiteral("eduser"), seller},
        {QStringLiteral("modvoz"), filter_.modelShown(model) ? model : filtertexts::kAllModels},
        {QStringLiteral("skutqor"), QStringLiteral("Odběratel: ") + customer},
        {QStringLiteral("datvyb"), dates.isEmpty() ? values::formatDate(clock_.today()) : dates},
        {QStringLiteral("prvz"), prvz},
    };
}

std::shared_ptr<ReportTemplate> DealReports::load(DealReport r, ReportTemplate::Error *error, QString *message) const
{
    *error = ReportTemplate::Error::None;
    std::optional<ReportTemplate> t = ReportTemplate::load(templatePath(r), error, message);
    return t ? std::make_shared<ReportTemplate>(std::move(*t)) : nullptr;
}

ReportInput DealReports::input(DealReport r) const
{
    ReportInput in;
    in.title = reportTitle(r);
    in.master = &session_.deals();
    // The current-deal report gets no totals, so its template has no total values.
    in.totals = r == DealReport::Aktualni ? nullptr : &session_.ds(Session::Total);
    in.variables = variables();
    // The caption beside the support in transit, for the overview's totals.
    in.variables.emplace_back(QStringLiteral("nacesta"), totals_.naCesteCaption().trimmed());
    in.printed = values::formatDate(clock_.today());
    return in;
}

std::unique_ptr<PreparedReport> DealReports::prepare(DealReport r, QString *message)
{
    ReportTemplate::Error error;
    const std::shared_ptr<ReportTemplate> t = load(r, &error, message);
    // No progress callback and no totals computed here: the report reads whatever the totals
    // dataset holds now.
    return t ? report::prepare(t, input(r)) : nullptr;
}

void DealReports::show(DealReport r, const std::shared_ptr<ReportTemplate> &t)
{
    std::unique_ptr<PreparedReport> pages;
    {
        // The busy cursor lasts only while the pages are made; its scope ends before the preview
        // opens.
        BusyCursor busy(cursor_);
        pages = report::prepare(t, input(r), preview_);
    }
    // Stopped while prepared: no preview, the command ends as after it.
    if (pages)
        preview_.show(*pages);
}

void DealReports::dealReport(DealReport r)
{
    // A template that cannot be read stops the command after the totals; one
    // with a mistake in it stops it before anything changed.
    ReportTemplate::Error error;
    QString message;
    const std::shared_ptr<ReportTemplate> t = load(r, &error, &message);
    if (error == ReportTemplate::Error::Syntax) {
        messages_.show(message, MsgKind::Error);
        return;
    }
    // A false result from attempt ends the command before any preview.
    const bool summed = attempt(messages_, [&] {
        BusyCursor busy(cursor_);
        prepareTotals(r);
    });
    if (!summed)
        return;
    if (!t) {
        messages_.show(message, MsgKind::Error);
        return;
    }
    show(r, t);
    // Runs once the preview has closed: the list goes back to its first deal.
    attempt(messages_, [&] { session_.deals().first(); });
}

void DealReports::predpoklad() { dealReport(DealReport::Predpoklad); }
void DealReports::skutecnost() { dealReport(DealReport::Skutecnost); }
void DealReports::statistiky() { dealReport(DealReport::Statistiky); }
void DealReports::rychlyPrehled() { dealReport(DealReport::Prehled); }
void DealReports::aktualniAdm() { currentDeal(true); }
void DealReports::aktualniUsr() { currentDeal(false); }

void DealReports::currentDeal(bool administrator)
{
    ReportTemplate::Error error;
    QString message;
    const std::shared_ptr<ReportTemplate> t = load(DealReport::Aktualni, &error, &message);
    if (error == ReportTemplate::Error::Syntax) {
        messages_.show(message, MsgKind::Error);
        return;
    }
    ClientDataset &deals = session_.deals();
    // Every deal of the year with the invoice number of the current one.
    const bool filtered = attempt(messages_, [&] {
        // Read first: the steps below move to the first record, after which the current deal would
        // be another one. An empty list filters by an empty number.
        const QString invoice = deals.isEmpty() ? QString() : deals.text(deal::CISFAKADP);
        deals.setFiltered(false);
        deals.first();
        // The filter matches every deal with that invoice number among the rows the cleared filter
        // brings back.
        deals.setFilter(deal::CISFAKADP.str() + QStringLiteral(" = ") + filterLiteral(invoice));
        deals.setFiltered(true);
    });
    if (!filtered)
        return;
    if (!t) {
        messages_.show(message, MsgKind::Error);
        return;
    }
    show(DealReport::Aktualni, t);
    FilterPanels &s = filter_.state;
    // The administrator and the salesman keep separate panel fields (the salesman's end in 1), so
    // only the user's own set is cleared.
    if (administrator) {
        s.boxDat = false;
        s.boxOj = false;
        s.seller = filtertexts::kAllSellers;
        s.model = filtertexts::kAllModels;
        s.customer = filtertexts::kAllCustomers;
    } else {
        s.boxDat1 = false;
        s.model1 = filtertexts::kAllModels;
        s.customer1 = filtertexts::kAllCustomers;
    }
    // The whole list again, with its caption and its totals.
    attempt(messages_, [&] { filter_.showWholeList(administrator); });
    // Called only when the window has set it.
    if (panelsChanged)
        panelsChanged();
}

} // namespace qor::report
