#include "reports/graphstats.h"

#include "app/programfiles.h"
#include "app/session.h"
#include "data/attempt.h"
#include "data/values.h"
#include "deals/dealfilter.h"

#include <QCoreApplication>

namespace qor::report {

namespace {

// The totals a seller row copies, in their order.
const DealField kSellerFields[] = {deal::CISLO1,     deal::CISLO2,     deal::CISLO3, deal::CISLO4, deal::PODDOSTOT,
                                   deal::SKUTNAKTOT, deal::SKUTVYNTOT, deal::CISLO8, deal::CISLO9, deal::CELKEMTOT};

QString quoted(const QString &s) { return QLatin1Char('"') + s + QLatin1Char('"'); }

} // namespace

GraphStats::GraphStats(Session &session, DealFilter &filter, Messages &messages, Clock &clock, Cursor *cursor)
    : session_(session), filter_(filter), messages_(messages), clock_(clock), cursor_(cursor)
{
}

QString GraphStats::kindName(Kind k)
{
    switch (k) {
    case Kind::Seller: return QStringLiteral("Statistika prodejce");
    case Kind::Model: return QStringLiteral("Statistika modelů");
    case Kind::None: break;
    }
    return {};
}

QString GraphStats::addHint(Kind k)
{
    return QStringLiteral("Přidá aktuální výběr filtru do tiskové sestavy grafu ") + quoted(kindName(k));
}

QString GraphStats::templatePath(Kind k) const
{
    const QString relative = k == Kind::Model ? QStringLiteral("print/grafy_1.html") : QStringLiteral("print/grafy.html");
    const QString found = shippedFile(relative, session_.programDir(), QCoreApplication::applicationDirPath());
    return found.isEmpty() ? session_.programDir() + QLatin1Char('/') + relative : found;
}

ClientDataset &GraphStats::rows() const { return session_.ds(Session::Graf); }

bool GraphStats::columnVisible(int column) const
{
    return column < 2 ? kind_ == Kind::Seller : kind_ == Kind::Model;
}

void GraphStats::notify()
{
    if (changed)
        changed();
}

void GraphStats::kindChosen(Kind k)
{
    ClientDataset &g = rows();
    if (g.isActive() && !g.isEmpty()) {
        const QString question = QStringLiteral("Změnili jste se druh grafu na ") + quoted(kindName(k))
                                 + QStringLiteral(", chcete vymazat data pro graf této statistiky?");
        if (messages_.ask(question, Buttons::YesNo) == Answer::Yes)
            attempt(messages_, [&] { g.emptyDataSet(); });
    }
    kind_ = k;
    notify();
}

void GraphStats::addClicked(Kind k, bool choiceSet)
{
    if (kind_ != k) {
        messages_.show(QStringLiteral("Není vybrán druh grafu. Vyberte prosím nejprve druh grafu: ") + quoted(kindName(k)));
        return;
    }
    if (!choiceSet)
        return;
    if (k == Kind::Seller)
        PridejDataDoGrafu();
    else
        PridejDataDoGrafu1();
}

// A row only for the choice the list is filtered by: a choice a later one left
// out of the filter would name figures that are not its own.
void GraphStats::addSellerClicked() { addClicked(Kind::Seller, filter_.sellerShown()); }
void GraphStats::addModelClicked() { addClicked(Kind::Model, filter_.modelShown(filter_.state.model)); }

void GraphStats::insertFirst(const std::function<void(ClientDataset &)> &fill)
{
    // The table keeps its rows in the order they were posted: the rows there
    // are posted again after the new one, which so comes first.
    ClientDataset &g = rows();
    if (g.state() != DatasetState::Browse)
        g.post();
    std::vector<std::vector<QVariant>> kept;
    kept.reserve(size_t(g.recordCount()));
    for (int pos = 0; pos < g.recordCount(); ++pos) {
        std::vector<QVariant> row;
        for (int f = 0; f < g.fieldCount(); ++f)
            row.push_back(g.valueAt(pos, f));
        kept.push_back(std::move(row));
    }
    g.disableControls();
    struct Resume {
        ClientDataset &g;
        ~Resume() { g.enableControls(); }
    } resume{g};
    g.emptyDataSet();
    g.insert();
    fill(g);
    g.post();
    for (const std::vector<QVariant> &row : kept) {
        g.insert();
        for (int f = 0; f < g.fieldCount(); ++f)
            if (!row[size_t(f)].isNull())
                g.setValue(f, row[size_t(f)]);
        g.post();
    }
    g.first();
}

void GraphStats::PridejDataDoGrafu()
{
    ClientDataset &deals = session_.deals();
    const ClientDataset &total = session_.ds(Session::Total);
    const bool added = attempt(messages_, [&] {
        deals.first();
        const QString seller = deals.isEmpty() ? QString() : deals.text(deal::PRODEJCE);
        insertFirst([&](ClientDataset &g) {
            g.setText(deal::PRODEJCE, seller);
            // Through the decimal text of at most 15 digits, as the totals record was written.
            for (const DealField &f : kSellerFields) {
                if (!total.isActive() || total.isEmpty() || total.isNull(f))
                    g.clear(f);
                else
                    g.setText(f, values::formatFloat(total.asFloat(f), 15));
            }
        });
    });
    if (added)
        printEnabled_ = true;
    notify();
}

void GraphStats::PridejDataDoGrafu1()
{
    ClientDataset &deals = session_.deals();
    const bool added = attempt(messages_, [&] {
        deals.first();
        // The model line the list is filtered by, also when no deal of it is listed
        // (a seller still chosen who sold none): a row without a name says nothing.
        const QString model = filter_.modelShown(filter_.state.model) ? filter_.state.model
                              : deals.isEmpty()                        ? QString()
                                                                       : deals.text(deal::MODELRADA);
        const int count = deals.recordCount();
        insertFirst([&](ClientDataset &g) {
            g.setText(deal::MODELRADA, model);
            g.setText(deal::CISLO7, QString::number(count));
        });
    });
    if (added)
        printEnabled_ = true;
    notify();
}

std::vector<std::pair<QString, QString>> GraphStats::variables() const
{
    const FilterPanels &s = filter_.state;
    return {
        {QStringLiteral("datvy"), s.boxDat ? s.from + QStringLiteral(" - ") + s.to : values::formatDate(clock_.today())},
        {QStringLiteral("prdj"), s.seller},
    };
}

ReportInput GraphStats::input(Kind k) const
{
    ReportInput in;
    in.title = kindName(k);
    in.master = &rows();
    in.variables = variables();
    in.printed = values::formatDate(clock_.today());
    in.charts = charts;
    return in;
}

std::unique_ptr<PreparedReport> GraphStats::prepare(Kind k, QString *message) const
{
    ReportTemplate::Error error = ReportTemplate::Error::None;
    std::optional<ReportTemplate> t = ReportTemplate::load(templatePath(k), &error, message);
    if (!t)
        return nullptr;
    return report::prepare(std::make_shared<ReportTemplate>(std::move(*t)), input(k));
}

void GraphStats::print(Preview &preview)
{
    if (kind_ == Kind::None) {
        messages_.show(QStringLiteral("Nebyl ještě vybrán druh grafu."));
        return;
    }
    // The template is read before the rows are counted: a broken one stops the command either way.
    ReportTemplate::Error error = ReportTemplate::Error::None;
    QString message;
    std::optional<ReportTemplate> t = ReportTemplate::load(templatePath(kind_), &error, &message);
    if (!t) {
        messages_.show(message, MsgKind::Error);
        return;
    }
    ClientDataset &g = rows();
    if (!g.isActive() || g.isEmpty()) {
        messages_.show(kind_ == Kind::Seller ? QStringLiteral("Nejsou přídána žádná data pro tiskovou sestavu grafu.")
                                             : QStringLiteral("Nejsou přídána žádná data pro graf."));
        return;
    }
    std::unique_ptr<PreparedReport> pages;
    {
        BusyCursor busy(cursor_);
        pages = report::prepare(std::make_shared<ReportTemplate>(std::move(*t)), input(kind_), preview);
        // Every page now: a chart is drawn by a scene of its own, which must not run inside the preview's painting.
        for (int p = 0; pages && p < pages->pageCount(); ++p)
            pages->page(p);
    }
    if (pages)
        preview.show(*pages);
}

} // namespace qor::report
