// The deal list page: its grid, filters and totals, sort choices and commands.

#include "deallistpage.h"

#include "data/attempt.h"
#include "data/datasetmodel.h"
#include "datedialog.h"
#include "dealform.h"
#include "deals/columnsets.h"
#include "deals/search.h"
#include "enterkey.h"
#include "filterpanel.h"
#include "graphpanel.h"
#include "gridcursor.h"
#include "rowindicator.h"
#include "searchdialog.h"
#include "totalsbox.h"
#include "charts/qtchartrenderer.h"
#include "reports/graphstats.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QRadioButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace qor {

using Adm = FilterPanels::Adm;

namespace {

const QString kLockedDeal = QStringLiteral(
    "Tento obchod je již ukončen a uzamčen. Nelze nic přidat a měnit. Pro prohlížení slouží tabulka v hlavním okně");
const QString kDeleteQuestion = QStringLiteral("Vymazat záznam?");

// The row colours hold also on the selected row: the selection paints nothing of its own.
class CellParamsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Clears State_Selected on a copy of the option before the base paint, so the selected row
    // keeps the background and text colours that the model gives through dealRowColours instead of
    // the highlight. The current row is still marked by the RowIndicatorHeader set in
    // setupDealGrid.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // A copy is needed because the incoming option is const.
        QStyleOptionViewItem o(option);
        o.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(p, o, index);
    }
};

// One column of the deal grid. The width is the design width in pixels, which buildGrid only ever
// widens. An empty title is passed to the model as it stands.
struct GridColumn {
    Field<Columns::Deal> field;
    const char *title;
    int width;
    const char *sample = nullptr;   // a value the column must show whole
};
// Ten digits: the usual length of an invoice or contract number.
constexpr const char *kNumberSample = "0000000000";
// The array order is the model's column order, and buildGrid relies on index k here being column k
// of the view. NAKCENABEZ has width 0, so its width comes wholly from its title or its sample,
// whichever is wider.
const GridColumn kDealGrid[] = {
    {deal::DATUM, "", 59, "28.12.2026"}, {deal::PROVOZ, "", 36, "VWU"}, {deal::PRODEJCE, "", 102}, {deal::ODBERATEL, "", 71},
    {deal::ZPROSTREDK, "", 125}, {deal::MODELVOZU, "", 143}, {deal::MODELRADA, "M. řada", 143}, {deal::VIN, "", 145, "WVWZZZ3CZWE123456"},
    {deal::CISLOKOMIS, "", 53, "000000"}, {deal::NAKCENABEZ, "Nákupní cena", 0, "0000000"}, {deal::DODMONT, "DM", 56, "000000"},
    {deal::PRODCENACE, "Prodejní cena", 74, "0000000"}, {deal::CISFAKADP, "", 71, kNumberSample},
    {deal::CISFAKSKOD, "", 73, kNumberSample}, {deal::CISFAKSER, "Č. f. servis", 69, kNumberSample},
    {deal::CISLISSML, "Č. ls. smlouvy", 74, kNumberSample}, {deal::LISSPOL, "LS", 101},
};

} // namespace

// setupDealParts must run first, because buildFilterStrip builds its panels on filter_, totals_
// and graphs_. The strip gets one strip height here, and applyRights may double it later.
DealListPage::DealListPage(Session &session, Platform platform, QWidget *parent)
    : QWidget(parent), session_(session), platform_(platform)
{
    setupDealParts();
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(2, 2, 2, 2);
    buildGrid();
    v->addWidget(gridusr_, 1);

    strip_ = new QWidget(this);
    strip_->setFixedHeight(kStripHeight);
    auto *sh = new QHBoxLayout(strip_);
    sh->setContentsMargins(0, 0, 0, 0);
    buildFilterStrip(strip_, sh);
    v->addWidget(strip_);

    buildSortStrip();
    v->addWidget(sortStrip_);
}

DealListPage::~DealListPage() = default;

// --- the grid ------------------------------------------------------------------

QVariant DealListPage::dealRowColours(int row, int role) const
{
    // The background depends only on the exact PROVOZ text of the row. For example, "VW" gives
    // light blue and "VWU" gives peach. Any other value, empty included, gives the same cream as
    // the grid background in buildGrid's style sheet.
    ClientDataset &deals = session_.deals();
    if (role == Qt::BackgroundRole) {
        const QString b = deals.textAt(row, deals.field(deal::PROVOZ));
        if (b == QLatin1String("S"))
            return QColor(192, 220, 192);
        if (b == QLatin1String("O"))
            return QColor(192, 192, 192);
        if (b == QLatin1String("VW"))
            return QColor(166, 202, 240);
        if (b == QLatin1String("VWU"))
            return QColor(242, 207, 176);
        return QColor(255, 251, 240);
    }
    // A deal whose ZAMEK is true is drawn in red text. Every other role returns an empty QVariant,
    // so the model's own value applies.
    if (role == Qt::ForegroundRole && deals.valueAt(row, deals.field(deal::ZAMEK)).toBool())
        return QColor(255, 0, 0);
    return {};
}

void DealListPage::setupDealGrid()
{
    // The delegate and the header are created with the grid as parent.
    gridusr_->setItemDelegate(new CellParamsDelegate(gridusr_));
    gridusr_->setVerticalHeader(new RowIndicatorHeader(gridusr_));

    // The grid and the dataset share one current deal; the deal form may be editing it.
    connect(gridusr_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { gridusr_->verticalHeader()->viewport()->update(); });
    new GridCursorLink(gridusr_, session_.deals(), platform_.messages, true);

    // Double click and Enter both go through openDeal, so both obey its checks for login, blocking
    // and locked deals.
    connect(gridusr_, &QAbstractItemView::doubleClicked, this, &DealListPage::openDeal);
    // Enter on the grid opens the current deal; other keys keep their meaning.
    EnterKey::on(gridusr_, [this] { openDeal(); });
}

// --- commands --------------------------------------------------------------------

bool DealListPage::dealCommandsAllowed() const
{
    // The shortcuts are attached from the first showing; before a login they must not touch the deals.
    return session_.loggedIn() && !blocked_ && session_.deals().isActive();
}

// Enables the open commands only when a non-empty function is given. Passing an empty function
// disables them, and newDeal and openDeal then do nothing.
void DealListPage::setOpenDealForm(std::function<void(bool isNew)> show)
{
    openDealForm_ = std::move(show);
    emit openCommandsEnabledChanged(bool(openDealForm_));
}

// Only forwards the state as a signal; life_->deleteAllowed calls it.
void DealListPage::setDeleteCommandEnabled(bool on)
{
    emit deleteCommandEnabledChanged(on);
}

// The insert and the seller name happen inside one attempt, and the form opens only if both
// succeed. prepareDealForm then sees Insert state and a filled PRODEJCE, so it neither inserts
// again nor overwrites the seller.
void DealListPage::newDeal()
{
    if (!dealCommandsAllowed() || !openDealForm_)
        return;
    ClientDataset &deals = session_.deals();
    const bool inserted = attempt(platform_.messages, [&] {
        deals.insert();
        deals.setText(deal::PRODEJCE, session_.userName());
    });
    if (inserted)
        openDealForm_(true);
}

// Administrators may open locked deals. The lock is read only when the list is not empty, because
// an empty list has no current record.
void DealListPage::openDeal()
{
    if (!dealCommandsAllowed() || !openDealForm_)
        return;
    ClientDataset &deals = session_.deals();
    if (!session_.isAdm() && !deals.isEmpty() && deals.asBool(deal::ZAMEK)) {
        platform_.messages.show(kLockedDeal);
        return;
    }
    openDealForm_(false);
}

void DealListPage::deleteDeal()
{
    if (!dealCommandsAllowed())
        return;
    ClientDataset &deals = session_.deals();
    // The delete action is offered only on a listed deal that is not being edited.
    if (deals.isEmpty() || deals.state() != DatasetState::Browse)
        return;
    // Only an Ok answer goes on to delete. Cancel or closing the question leaves the record.
    if (platform_.messages.ask(kDeleteQuestion, Buttons::OkCancel) != Answer::Ok)
        return;
    // A failed delete is reported through messages by attempt and leaves the dataset as it was.
    attempt(platform_.messages, [&] { deals.deleteRecord(); });
}

// While browsing, the search first moves to the first deal. An existing dialog is reset and
// reused. Otherwise a new one is made with the top window as parent and kept in searchDialog_.
void DealListPage::showSearch()
{
    if (!dealCommandsAllowed())
        return;
    ClientDataset &deals = session_.deals();
    if (deals.state() == DatasetState::Browse)
        deals.first();
    auto *dialog = qobject_cast<SearchDialog *>(searchDialog_.data());
    if (dialog) {
        dialog->reset();
    } else {
        // The dialog's flag picks between continuing after the current deal (Hledejznova) and
        // starting from the first (Hledej).
        dialog = new SearchDialog(
            [this](const QString &text, bool again) { again ? Hledejznova(text) : Hledej(text); }, window());
        searchDialog_ = dialog;
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

QWidget *DealListPage::searchDialog() const { return searchDialog_.data(); }

// Both searches use the same fields and messages and differ only in the start point. Each returns
// searchList's result.
bool DealListPage::Hledej(const QString &text)
{
    return searchList(session_.deals(), dealSearchFields(), text, SearchStart::First, platform_.messages);
}

bool DealListPage::Hledejznova(const QString &text)
{
    return searchList(session_.deals(), dealSearchFields(), text, SearchStart::AfterCurrent, platform_.messages);
}

// --- moving ------------------------------------------------------------------------

void DealListPage::firstDeal()
{
    // All four moves do nothing while a deal is being inserted or edited, so a record in progress
    // is never left by navigation.
    if (dealCommandsAllowed() && session_.deals().state() == DatasetState::Browse)
        session_.deals().first();
}

void DealListPage::priorDeal()
{
    if (dealCommandsAllowed() && session_.deals().state() == DatasetState::Browse)
        session_.deals().prior();
}

void DealListPage::nextDeal()
{
    if (dealCommandsAllowed() && session_.deals().state() == DatasetState::Browse)
        session_.deals().next();
}

void DealListPage::lastDeal()
{
    if (dealCommandsAllowed() && session_.deals().state() == DatasetState::Browse)
        session_.deals().last();
}

// --- column sets -------------------------------------------------------------------

void DealListPage::Vyp_f_pr() { applyColumnSet(session_.deals(), ColumnSet::Vyp_f_pr); }
// Each of these column commands applies one named column set to the deals dataset.
void DealListPage::Vyp_f_sk() { applyColumnSet(session_.deals(), ColumnSet::Vyp_f_sk); }
void DealListPage::Vyp_f_st() { applyColumnSet(session_.deals(), ColumnSet::Vyp_f_st); }
void DealListPage::Vyp_f_u() { applyColumnSet(session_.deals(), ColumnSet::Vyp_f_u); }
void DealListPage::Zap_f() { applyColumnSet(session_.deals(), ColumnSet::Zap_f); }


void DealListPage::buildGrid()
{
    gridusr_ = new QTableView(this);
    gridusr_->setObjectName(QStringLiteral("gridusr"));
    // The grid is read only; deals are changed only through the deal form.
    gridusr_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridusr_->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridusr_->setSelectionMode(QAbstractItemView::SingleSelection);
    // A fixed row height of 18 pixels matches the 8 pt grid font.
    gridusr_->verticalHeader()->setDefaultSectionSize(18);
    gridusr_->setWordWrap(false);
    gridusr_->horizontalHeader()->setSectionsMovable(true);
    gridusr_->setStyleSheet(QStringLiteral("QTableView { font-family: Tahoma, 'Liberation Sans', 'DejaVu Sans'; font-size: 8pt; background: rgb(255,251,240); } "
                                           "QHeaderView::section { background: rgb(166,206,255); font-family: Tahoma, 'Liberation Sans', 'DejaVu Sans'; font-size: 8pt; "
                                           // With borders of its own the section is painted flat, not as a shaded button of a lighter blue.
                                           "border: none; border-right: 1px solid rgb(128,128,128); border-bottom: 1px solid rgb(128,128,128); padding: 0 2px; }"));
    ClientDataset &deals = session_.deals();
    dealModel_ = new DatasetModel(&deals, this);
    std::vector<DatasetModel::ColumnSpec> cols;
    for (const GridColumn &c : kDealGrid)
        cols.push_back({deals.field(c.field), QString::fromUtf8(c.title)});
    dealModel_->setColumns(cols);
    // The column argument is ignored because colours are per row.
    dealModel_->styler = [this](int row, int, int role) { return dealRowColours(row, role); };
    gridusr_->setModel(dealModel_);
    // This must follow setModel, since setupDealGrid connects to the selection model that the view
    // creates with its model.
    setupDealGrid();
    // The default widths, but never narrower than the column's title or its usual
    // values, measured with the fonts the style sheet gives once polished.
    gridusr_->ensurePolished();
    gridusr_->horizontalHeader()->ensurePolished();
    const QFontMetrics header(gridusr_->horizontalHeader()->font());
    const QFontMetrics cell(gridusr_->font());
    // For example, with a focus frame margin of 2 the padding is 2*(2+1)+2 = 8 pixels.
    const int cellPadding = 2 * (gridusr_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, gridusr_) + 1) + 2;
    for (size_t k = 0; k < std::size(kDealGrid); ++k) {
        // The title comes from the model rather than kDealGrid, so columns with an empty title
        // there are measured by what the header actually shows.
        const QString title = dealModel_->headerData(int(k), Qt::Horizontal, Qt::DisplayRole).toString();
        // For example, NAKCENABEZ with width 0 gets its title's advance plus 14. It then gets the
        // sample's advance plus padding if that is larger.
        int width = std::max(kDealGrid[k].width, header.horizontalAdvance(title) + 14);
        if (kDealGrid[k].sample)
            width = std::max(width, cell.horizontalAdvance(QString::fromUtf8(kDealGrid[k].sample)) + cellPadding);
        gridusr_->setColumnWidth(int(k), width);
    }
}

void DealListPage::buildSortStrip()
{
    sortStrip_ = new QWidget(this);
    sortStrip_->setObjectName(QStringLiteral("sortStrip"));
    auto *sl = new QHBoxLayout(sortStrip_);
    sl->setContentsMargins(4, 0, 4, 0);
    sl->addWidget(new QLabel(QStringLiteral("Seřazení záznamů dle: "), sortStrip_));
    struct Sort {
        const char *name, *text, *hint, *index;
    };
    // Each entry gives the button's object name, label, tooltip and the dataset index it sorts by.
    // No button is checked here.
    const Sort sorts[] = {
        {"Rdatum", "Datumu", "Seřadí celý seznam záznamů dle datumu", "dat"},
        {"Rodberatel", "Odběratele", "Seřadí celý seznam záznamů dle odběratele", "odber"},
        {"RProvoz", "Provozovny", "Seřadí celý seznam záznamů dle provozovny", "pro"},
        {"RModel", "Modelu vozu", "Seřadí celý seznam záznamů dle modelu vozů", "mod"},
        {"RNW", "Číslo komise", "Seřadí celý seznam záznamů dle čísla komise", "nw"},
        {"Radp", "Číslo f. ADP", "Seřadí celý seznam záznamů dle čísla f. ADP", "adp"},
    };
    for (const Sort &s : sorts) {
        auto *r = new QRadioButton(QString::fromUtf8(s.text), sortStrip_);
        r->setObjectName(QLatin1String(s.name));
        r->setToolTip(QString::fromUtf8(s.hint));
        const QString index = QLatin1String(s.index);
        // toggled fires for the button turning off as well as the one turning on, and only the
        // latter changes the index.
        connect(r, &QRadioButton::toggled, this, [this, index](bool on) {
            if (!on)
                return;
            session_.deals().setIndexName(index);   // also while the year's table is missing
            // Moving to the first deal needs an open dataset.
            if (session_.deals().isActive())
                session_.deals().first();
        });
        dealSort_.push_back(r);
        sl->addWidget(r);
    }
    sl->addStretch(1);
}


void DealListPage::setupDealParts()
{
    // life_ depends on filter_ and totals_, and graphs_ on filter_, so these must be created in
    // this order.
    filter_ = std::make_unique<DealFilter>(session_.deals(), platform_.messages);
    totals_ = std::make_unique<Totals>(session_.deals(), session_.ds(Session::Total), &platform_.cursor);
    life_ = std::make_unique<DealLifecycle>(session_, *filter_, *totals_, platform_.messages, platform_.clock, &platform_.cursor);
    life_->install();
    graphs_ = std::make_unique<report::GraphStats>(session_, *filter_, platform_.messages, platform_.clock, &platform_.cursor);
    // A single static renderer lives for the whole program and is shared by every page.
    static const report::QtChartRenderer charts;
    graphs_->charts = &charts;
    filter_->refreshTotals = [this] { PrepocitejSoucty(); };
    // filterPanel_ and totalsBox_ are still null here, since buildFilterStrip makes them later,
    // hence the null checks.
    filter_->changed = [this] {
        if (filterPanel_)
            filterPanel_->sync();
    };
    filter_->askDateRange = [this] {
        if (showDateDialog)
            showDateDialog();
    };
    totals_->changed = [this] {
        if (totalsBox_)
            totalsBox_->refresh();
    };
    life_->statusChanged = [this] { emit statusChanged(); };
    life_->deleteAllowed = [this](bool allowed) { setDeleteCommandEnabled(allowed); };
    // This uses dateDialog_, which exists only after buildFilterStrip. Non-administrators get
    // JisteDots. Administrators get Ok when boxDat is set and Jiste otherwise. The dialog's dates
    // are then copied into the filter state.
    showDateDialog = [this] {
        const bool adm = session_.isAdm();
        dateDialog_->ask(!adm ? DateRangeDialog::Confirm::JisteDots
                         : filter_->state.boxDat ? DateRangeDialog::Confirm::Ok
                                                 : DateRangeDialog::Confirm::Jiste);
        filter_->state.from = dateDialog_->from();
        filter_->state.to = dateDialog_->to();
    };
}

void DealListPage::buildFilterStrip(QWidget *strip, QHBoxLayout *row)
{
    // The strip is dense: the small grid font and narrow margins keep filters and
    // totals side by side within a 1024 pixels wide screen.
    strip->setFont(QFont(QStringList{QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")}, 8));
    row->setSpacing(2);
    // The filter panel takes all spare width; the totals box keeps its natural size.
    filterPanel_ = new DealFilterPanel(*filter_, strip);
    row->addWidget(filterPanel_, 1);
    // Totals, with the graph panel able to cover them.
    totalsBox_ = new TotalsBox(*totals_, strip);
    row->addWidget(totalsBox_);
    // Choosing the graph shows a hint first, then covers the totals with the graph panel.
    // Unchoosing it uncovers them.
    connect(filterPanel_, &DealFilterPanel::graphChosen, this, [this](bool on) {
        if (on)
            platform_.messages.show(QStringLiteral(
                "Nyní vyberte ve filtrech prodejce nebo modelovou řadu, které chcete zobrazit v tiskové sestavě grafu."));
        totalsBox_->showGraphPanel(on);
    });
    // The graph panel lives inside the totals box's graph area, which is why it can cover the
    // totals.
    graphPanel_ = new GraphPanel(*graphs_, platform_.messages, totalsBox_->graphBox());
    auto *gl = new QVBoxLayout(totalsBox_->graphBox());
    gl->setContentsMargins(4, 2, 4, 4);
    gl->addWidget(graphPanel_);
    graphs_->changed = [this] {
        graphPanel_->sync();
        emit graphStatsChanged();
    };
    connect(filterPanel_, &DealFilterPanel::addSellerRow, this, [this] { graphs_->addSellerClicked(); });
    connect(filterPanel_, &DealFilterPanel::addModelRow, this, [this] { graphs_->addModelClicked(); });

    // The dialog starts from today's date, and its initial range seeds the filter so a range
    // exists before the dialog is ever shown.
    dateDialog_ = new DateRangeDialog(platform_.clock.today(), this);
    filter_->state.from = dateDialog_->from();
    filter_->state.to = dateDialog_->to();
}

void DealListPage::PrepocitejSoucty()
{
    // statusChanged is called even when the recount failed.
    attempt(platform_.messages, [this] { totals_->PrepocitejSoucty(); });
    if (life_->statusChanged)
        life_->statusChanged();
}

void DealListPage::recountTotals()
{
    // Totals are recounted only when the refresh succeeded.
    if (attempt(platform_.messages, [this] { session_.deals().refresh(); }))
        PrepocitejSoucty();
}

void DealListPage::initFiltersAfterLogin()
{
    FilterPanels &s = filter_->state;
    const QString seller = filterPanel_->sellerList()->currentText();
    // An empty seller choice becomes the "all sellers" value. A plain user is always limited to
    // their own name, whatever the combo shows.
    s.seller = seller.isEmpty() ? filtertexts::kAllSellers : seller;
    if (session_.isUsr())
        s.seller = session_.userName();
    s.adm = Adm::None;
    s.usr = FilterPanels::Usr::All;
    // The panel is synced to the reset state before totals are recomputed.
    filterPanel_->sync();
    PrepocitejSoucty();
}


// --- rights ----------------------------------------------------------------------

void DealListPage::applyRights(const RightsLayout &r)
{
    ClientDataset &deals = session_.deals();
    // Without a rights filter the whole list is shown. Otherwise only the session's own deals are
    // shown.
    if (r.filter == RightsLayout::Filter::None) {
        deals.setFiltered(false);
        if (deals.isActive())   // the year's table may be missing; the rights apply all the same
            deals.first();
    } else {
        deals.setFilter(session_.ownDealsFilter());
        deals.setFiltered(true);
    }
    if (!r.sellerList.isEmpty()) {
        QComboBox *sellers = filterPanel_->sellerList();
        // A seller in the list is selected. Otherwise the text is put into the combo's edit field.
        const int i = sellers->findText(r.sellerList);
        if (i >= 0)
            sellers->setCurrentIndex(i);
        else
            sellers->setEditText(r.sellerList);
    }
    filterPanel_->showPanels(r.adminFilter, r.userFilter);
    // Two strip heights are needed only when both admin and user filters are shown.
    strip_->setFixedHeight(r.adminFilter && r.userFilter ? 2 * kStripHeight : kStripHeight);
}

void DealListPage::block()
{
    // blocked_ makes dealCommandsAllowed false, so every deal command and shortcut does nothing
    // from here on.
    blocked_ = true;
    gridusr_->hide();
    filterPanel_->adminPanel()->setEnabled(false);
    sortStrip_->setEnabled(false);
}

// --- the deal edit form ---------------------------------------------------------

DealEditForm *DealListPage::dealForm()
{
    // The form is made once on first use and reused by every later open.
    if (!dealForm_) {
        // A window of its own above the main window.
        dealForm_ = new DealEditForm(session_, platform_.messages, platform_.cursor, window());
        dealForm_->setRecordCommandsEnabled = [this](bool on) { emit recordCommandsEnabled(on); };
        dealForm_->showStatus = [this](const QString &text) { emit statusText(text); };
        dealForm_->endProgram = [this] { emit endProgramRequested(); };
        // After the form's saves of an administrator.
        dealForm_->editor().recomputeTotals = [this] { PrepocitejSoucty(); };
    }
    return dealForm_;
}

DealEditForm *DealListPage::prepareDealForm(bool isNew)
{
    DealEditForm *form = dealForm();
    ClientDataset &deals = session_.deals();
    // A deal already inserted by newDeal is not inserted again, and a seller already filled in is
    // kept.
    if (isNew) {
        const bool inserted = attempt(platform_.messages, [&] {
            if (deals.state() != DatasetState::Insert)
                deals.insert();
            if (deals.text(deal::PRODEJCE).isEmpty())
                deals.setText(deal::PRODEJCE, session_.userName());
        });
        // On failure no form is returned, so showDealForm shows nothing.
        if (!inserted)
            return nullptr;
        form->setWindowTitle(texts::kNewDealCaption);
    } else {
        form->setWindowTitle(texts::kEditDealCaption);
    }
    return form;
}

void DealListPage::showDealForm(bool isNew)
{
    // exec shows the form modally and returns only after it closes.
    if (DealEditForm *form = prepareDealForm(isNew))
        form->exec();
}

} // namespace qor
