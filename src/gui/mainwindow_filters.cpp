// The filter panels, the totals box, the date dialog and the deal lifecycle
// as the main window shows them; the rules live in the core.

#include "datedialog.h"
#include "data/attempt.h"
#include "mainwindow.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace qor {

using Adm = FilterPanels::Adm;

namespace {

// A drop-down button whose arrow does not cover the end of its caption.
class MenuButton : public QToolButton {
public:
    using QToolButton::QToolButton;
    QSize sizeHint() const override
    {
        QSize s = QToolButton::sizeHint();
        s.rwidth() += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, this);
        return s;
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

// The width a drop-down list needs to show the text whole, in its own font and style.
int comboWidthFor(const QComboBox *c, const QString &text)
{
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    const QSize content(c->fontMetrics().horizontalAdvance(text), c->fontMetrics().height());
    return c->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, content, c).width();
}

} // namespace

QComboBox *MainWindow::filterList(const QString &name, int rows, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    c->setMaxVisibleItems(rows);
    c->setMinimumWidth(90);
    // Long names must not widen the window; the drop-down shows them whole.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(8);
    c->view()->setMinimumWidth(260);
    return c;
}

void MainWindow::setupDealParts()
{
    filter_ = std::make_unique<DealFilter>(session_.deals(), platform_.messages);
    totals_ = std::make_unique<Totals>(session_.deals(), session_.ds(Session::Total), &platform_.cursor);
    life_ = std::make_unique<DealLifecycle>(session_, *filter_, *totals_, platform_.messages, platform_.clock, &platform_.cursor);
    officeFilter_ = std::make_unique<OfficeFilter>(session_.ds(Session::Office));
    life_->install();
    filter_->refreshTotals = [this] { PrepocitejSoucty(); };
    filter_->changed = [this] { syncFilterWidgets(); };
    filter_->askDateRange = [this] {
        if (showDateDialog)
            showDateDialog();
    };
    totals_->changed = [this] { showTotals(); };
    life_->statusChanged = [this] {
        if (pane_[1]) {
            pane_[1]->setText(life_->lastChangeText());
            pane_[3]->setText(life_->countText());
        }
    };
    life_->deleteAllowed = [this](bool allowed) { setDeleteCommandEnabled(allowed); };
    showDateDialog = [this] {
        const bool adm = session_.isAdm();
        dateDialog_->ask(!adm ? DateRangeDialog::Confirm::JisteDots
                         : filter_->state.boxDat ? DateRangeDialog::Confirm::Ok
                                                 : DateRangeDialog::Confirm::Jiste);
        filter_->state.from = dateDialog_->from();
        filter_->state.to = dateDialog_->to();
    };
}

void MainWindow::buildFilterStrip(QWidget *strip, QHBoxLayout *row)
{
    auto option = [](const QString &name, const QString &text, const QString &hint, QWidget *parent) {
        auto *b = new QCheckBox(text, parent);
        b->setObjectName(name);
        b->setToolTip(hint);
        return b;
    };
    auto menuButton = [](const QString &name, QWidget *parent) {
        auto *b = new MenuButton(parent);
        b->setObjectName(name);
        b->setText(QStringLiteral("Filtrování obchodů"));
        b->setPopupMode(QToolButton::InstantPopup);
        b->setMenu(new QMenu(b));
        return b;
    };
    auto item = [](QMenu *m, const QString &name, const QString &text, const QString &hint, auto slot) {
        QAction *a = m->addAction(text, slot);
        a->setObjectName(name);
        a->setToolTip(hint);
        m->setToolTipsVisible(true);
        return a;
    };
    const QString combine = QStringLiteral("\n(lze kombinovat pouze s provozovnami a datumem)");
    // The strip is dense: the small grid font and narrow margins keep filters and
    // totals side by side within a 1024 pixels wide screen.
    strip->setFont(QFont(QStringList{QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")}, 8));
    row->setSpacing(2);
    constexpr int kMargin = 4, kSpacing = 4;

    // Administrator's panel.
    groupBox6_ = new QGroupBox(filtertexts::kCaptionAll, strip);
    groupBox6_->setObjectName(QStringLiteral("GroupBox6"));
    auto *h6 = new QHBoxLayout(groupBox6_);
    h6->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    h6->setSpacing(kSpacing);
    auto *left6 = new QVBoxLayout;
    auto *right6 = new QVBoxLayout;
    left6->setSpacing(2);
    right6->setSpacing(1);
    h6->addLayout(left6);
    h6->addLayout(right6, 1);
    QToolButton *admMenu = menuButton(QStringLiteral("filtrMenuAdm"), groupBox6_);
    QMenu *m = admMenu->menu();
    DealFilter *f = filter_.get();
    QAction *all = item(m, QStringLiteral("Zobrazitve1"), QStringLiteral("Zobrazit vše"),
                        QStringLiteral("Výběr provozovny, se kterou budete pracovat"), [f] { f->showAllBranches(); });
    m->setDefaultAction(all);
    m->addSeparator();
    item(m, QStringLiteral("koda1"), QStringLiteral("Škoda"), QStringLiteral("Zobrazí pouze provoz Škoda"), [f] { f->showSkodaBranch(); });
    item(m, QStringLiteral("VW1"), QStringLiteral("VW"), QStringLiteral("Zobrazí pouze provoz VW"), [f] { f->showVwBranch(); });
    item(m, QStringLiteral("VWUitkov1"), QStringLiteral("VW Užitkové"), QStringLiteral("Zobrazí pouze provoz VW užitkové"), [f] { f->showVwCommercialBranch(); });
    m->addSeparator();
    item(m, QStringLiteral("Ojet1"), QStringLiteral("Ojeté"), QStringLiteral("Zobrazí pouze provoz ojeté vozy"), [f] { f->showUsedCarBranch(); });
    item(m, QStringLiteral("Uzamen1"), QStringLiteral("Uzamčené"), QStringLiteral("Zobrazí pouze uzamčené obchody"), [f] { f->showLockedDeals(); });
    m->addSeparator();
    item(m, QStringLiteral("Jidolchpodpor1"), QStringLiteral("Již došlých podpor"), {}, [f] { f->showReceivedSupport(); });
    item(m, QStringLiteral("Jetnedolchpodpor1"), QStringLiteral("Ještě nedošlých podpor"), {}, [f] { f->showPendingSupport(); });
    item(m, QStringLiteral("stendolchpodpor1"), QStringLiteral("Částečně došlých podpor"), {}, [f] { f->showPartlyReceivedSupport(); });
    m->addSeparator();
    item(m, QStringLiteral("Jidolchpodporbezojetchvozabezuzamenchobchod1"),
         QStringLiteral("Již došlých podpor, bez ojetých vozů a bez uzamčených obchodů"), {},
         [f] { f->showReceivedSupportNewUnlocked(); });
    left6->addWidget(admMenu, 0, Qt::AlignLeft);
    boxDat_ = option(QStringLiteral("boxDat"), QStringLiteral("Filtrovat datum (provozovna, doš. pod., prodejce)"),
                     QStringLiteral("S kombinací provozovna, došlé podpory nebo prodejce zobrazí pouze záznamy odpovídající datumu"), groupBox6_);
    boxOj_ = option(QStringLiteral("box_oj"), QStringLiteral("Nezobrazovat ojeté vozidla"),
                    QStringLiteral("Nebude v seznamu zobrazovat ojeté vozidla") + combine, groupBox6_);
    boxZam_ = option(QStringLiteral("box_zam"), QStringLiteral("Nezobrazovat uzamčené obchody"),
                     QStringLiteral("Nebude v seznamu zobrazovat uzamčené obchody") + combine, groupBox6_);
    left6->addWidget(boxDat_);
    left6->addWidget(boxOj_);
    left6->addWidget(boxZam_);
    auto *graf = new QGroupBox(QStringLiteral(" Zobrazit nastavení grafů "), groupBox6_);
    auto *gl = new QHBoxLayout(graf);
    grafYes_ = new QRadioButton(QStringLiteral("Ano"), graf);
    grafYes_->setObjectName(QStringLiteral("RzRadioButton2"));
    grafNo_ = new QRadioButton(QStringLiteral("Ne"), graf);
    grafNo_->setObjectName(QStringLiteral("RzRadioButton3"));
    grafNo_->setChecked(true);
    gl->addWidget(grafYes_);
    gl->addWidget(grafNo_);
    left6->addWidget(graf);
    left6->addStretch(1);
    const struct {
        QComboBox **box;
        const char *name, *label;
        int rows;
        const QString &all;
    } adminLists[] = {{&editUser_, "EditUser", "Pouze prodejce", 30, filtertexts::kAllSellers},
                      {&editModel_, "Edit_Model", "Pouze modelové řady", 30, filtertexts::kAllModels},
                      {&editOdber_, "Edit_odber", "Pouze odběratele", 35, filtertexts::kAllCustomers},
                      {&editLs_, "Edit_ls", "Pouze leasingové společnosti", 30, filtertexts::kAllCompanies}};
    for (const auto &l : adminLists) {
        right6->addWidget(new QLabel(QString::fromUtf8(l.label), groupBox6_));
        *l.box = filterList(QLatin1String(l.name), l.rows, groupBox6_);
        // The all-entry, the choice at start, shows whole; longer names may be cut.
        (*l.box)->setMinimumWidth(comboWidthFor(*l.box, l.all));
        right6->addWidget(*l.box);
    }
    right6->addStretch(1);
    row->addWidget(groupBox6_, 1);

    // Salesman's panel.
    groupBox4_ = new QGroupBox(filtertexts::kCaptionAll, strip);
    groupBox4_->setObjectName(QStringLiteral("GroupBox4"));
    auto *h4 = new QHBoxLayout(groupBox4_);
    h4->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    h4->setSpacing(kSpacing);
    auto *left4 = new QVBoxLayout;
    auto *right4 = new QVBoxLayout;
    right4->setSpacing(1);
    h4->addLayout(left4);
    h4->addLayout(right4, 1);
    QToolButton *usrMenu = menuButton(QStringLiteral("filtrMenuUsr"), groupBox4_);
    QMenu *mu = usrMenu->menu();
    mu->setDefaultAction(item(mu, QStringLiteral("Zobrazovatve1"), QStringLiteral("Zobrazovat vše"), {}, [f] { f->showAllOwn(); }));
    mu->addSeparator();
    item(mu, QStringLiteral("koda2"), QStringLiteral("Škoda"), {}, [f] { f->showOwnSkoda(); });
    item(mu, QStringLiteral("VW2"), QStringLiteral("VW"), {}, [f] { f->showOwnVw(); });
    item(mu, QStringLiteral("VWuitkov2"), QStringLiteral("VW užitkové"), {}, [f] { f->showOwnVwCommercial(); });
    left4->addWidget(usrMenu, 0, Qt::AlignLeft);
    boxDat1_ = option(QStringLiteral("BoxDat1"), QStringLiteral("Filtrovat i datum (Provozovna - Model)"),
                      QStringLiteral("S kombinací provozovna nebo model zobrazí pouze záznamy odpovídající datumu"), groupBox4_);
    left4->addWidget(boxDat1_);
    left4->addStretch(1);
    const struct {
        QComboBox **box;
        const char *name, *label;
        const QString &all;
    } userLists[] = {{&editModel1_, "Edit_Model1", "Podle modelové řady", filtertexts::kAllModels},
                     {&editOdber1_, "Edit_odber1", "Podle odběratele", filtertexts::kAllCustomers},
                     {&editLs1_, "Edit_ls1", "Pouze leasingové společnosti", filtertexts::kAllCompanies}};
    for (const auto &l : userLists) {
        right4->addWidget(new QLabel(QString::fromUtf8(l.label), groupBox4_));
        *l.box = filterList(QLatin1String(l.name), 30, groupBox4_);
        (*l.box)->setMinimumWidth(comboWidthFor(*l.box, l.all));
        right4->addWidget(*l.box);
    }
    right4->addStretch(1);
    row->addWidget(groupBox4_, 1);

    // Totals, with the graph panel able to cover them.
    totalsStack_ = new QStackedWidget(strip);
    totalsStack_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    totalsBox_ = new QGroupBox(QStringLiteral(" Celkové součty "), totalsStack_);
    totalsBox_->setObjectName(QStringLiteral("totals"));
    auto *tg = new QGridLayout(totalsBox_);
    tg->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    tg->setHorizontalSpacing(kSpacing);
    tg->setVerticalSpacing(1);
    auto heading = [&](const QString &t, int col) {
        auto *l = new QLabel(t, totalsBox_);
        QFont bold = l->font();
        bold.setBold(true);
        l->setFont(bold);
        tg->addWidget(l, 0, col, 1, 2);
    };
    heading(QStringLiteral("Předpoklad"), 0);
    heading(QStringLiteral("Skutečnost"), 2);
    const struct {
        int col, line;
        const char *caption, *field;
    } cells[] = {{0, 1, "Podpora Celkem:", "CISLO1"}, {0, 2, "Náklady Celkem:", "CISLO2"},
                 {0, 3, "Výnosy Celkem:", "CISLO3"}, {0, 4, "Total Celkem:", "CISLO4"},
                 {2, 1, "Podpora Celkem:", "PODDOSTOT"}, {2, 2, "Náklady Celkem:", "SKUTNAKTOT"},
                 {2, 3, "Výnosy Celkem:", "SKUTVYNTOT"}, {2, 4, "Skutečnost:", "CISLO8"},
                 {2, 5, "", "CISLO9"}, {2, 6, "Total celkem: ", "CELKEMTOT"}};
    for (const auto &c : cells) {
        auto *caption = new QLabel(QString::fromUtf8(c.caption), totalsBox_);
        auto *value = new QLabel(totalsBox_);
        value->setObjectName(QStringLiteral("lbl_") + QLatin1String(c.field));
        // Room for a year's sums of a large dealership, so that the strip keeps its place as they change.
        value->setMinimumWidth(QFontMetrics(value->font()).horizontalAdvance(QStringLiteral("9 999 999 999,99 Kč")));
        value->setAlignment(qstrcmp(c.field, "CISLO9") == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
        if (qstrcmp(c.field, "CISLO9") == 0) {
            naCesteLabel_ = caption;
            caption->setObjectName(QStringLiteral("lblNaCeste"));
            caption->setText(totals_->naCesteCaption());
            caption->setToolTip(QStringLiteral("Znázorňuje částku, kterou lze ještě předpokládat"));
        }
        tg->addWidget(caption, c.line, c.col);
        tg->addWidget(value, c.line, c.col + 1);
        totalLabels_.emplace_back(c.field, value);
    }
    tg->setRowStretch(7, 1);
    totalsStack_->addWidget(totalsBox_);
    auto *grafPanel = new QGroupBox(QStringLiteral(" Data grafu "), totalsStack_);
    grafPanel->setObjectName(QStringLiteral("grafPanel"));
    totalsStack_->addWidget(grafPanel);
    row->addWidget(totalsStack_);

    dateDialog_ = new DateRangeDialog(platform_.clock.today(), this);
    filter_->state.from = dateDialog_->from();
    filter_->state.to = dateDialog_->to();

    // Controls into the panel state, then the handler of the choice.
    auto picked = [this](QComboBox *box, QString FilterPanels::*field, void (DealFilter::*handler)()) {
        connect(box, &QComboBox::activated, this, [this, box, field, handler] {
            if (syncingFilters_)
                return;
            filter_->state.*field = box->currentText();
            (filter_.get()->*handler)();
        });
    };
    picked(editUser_, &FilterPanels::seller, &DealFilter::sellerPicked);
    picked(editModel_, &FilterPanels::model, &DealFilter::modelPicked);
    picked(editOdber_, &FilterPanels::customer, &DealFilter::customerPicked);
    picked(editLs_, &FilterPanels::company, &DealFilter::leasingCompanyPicked);
    picked(editModel1_, &FilterPanels::model1, &DealFilter::ownModelPicked);
    picked(editOdber1_, &FilterPanels::customer1, &DealFilter::ownCustomerPicked);
    picked(editLs1_, &FilterPanels::company1, &DealFilter::ownLeasingCompanyPicked);
    auto ticked = [this](QCheckBox *box, bool FilterPanels::*field, void (DealFilter::*handler)()) {
        connect(box, &QCheckBox::clicked, this, [this, box, field, handler] {
            if (syncingFilters_)
                return;
            filter_->state.*field = box->isChecked();
            if (handler)
                (filter_.get()->*handler)();
        });
    };
    ticked(boxOj_, &FilterPanels::boxOj, &DealFilter::usedCarsOptionToggled);
    ticked(boxZam_, &FilterPanels::boxZam, &DealFilter::lockedOptionToggled);
    ticked(boxDat_, &FilterPanels::boxDat, nullptr);
    ticked(boxDat1_, &FilterPanels::boxDat1, nullptr);
    connect(grafYes_, &QRadioButton::toggled, this, [this](bool on) {
        if (!on)
            return;
        platform_.messages.show(QStringLiteral(
            "Nyní vyberte ve filtrech prodejce nebo modelovou řadu, které chcete zobrazit v tiskové sestavě grafu."));
        totalsStack_->setCurrentIndex(1);
    });
    connect(grafNo_, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            totalsStack_->setCurrentIndex(0);
    });
}

void MainWindow::connectOfficeLists()
{
    connect(editDrz_, &QComboBox::activated, this, [this] {
        officeFilter_->holder = editDrz_->currentText();
        officeFilter_->holderPicked();
        editPrij_->setCurrentText(officeFilter_->recipient);
    });
    connect(editPrij_, &QComboBox::activated, this, [this] {
        officeFilter_->recipient = editPrij_->currentText();
        officeFilter_->recipientPicked();
        editDrz_->setCurrentText(officeFilter_->holder);
    });
}

void MainWindow::syncFilterWidgets()
{
    if (!groupBox6_)
        return;
    syncingFilters_ = true;
    const FilterPanels &s = filter_->state;
    auto text = [](QComboBox *box, const QString &t) {
        const int i = box->findText(t);
        if (i >= 0)
            box->setCurrentIndex(i);
    };
    text(editUser_, s.seller);
    text(editModel_, s.model);
    text(editOdber_, s.customer);
    text(editLs_, s.company);
    text(editModel1_, s.model1);
    text(editOdber1_, s.customer1);
    text(editLs1_, s.company1);
    boxDat_->setChecked(s.boxDat);
    boxOj_->setChecked(s.boxOj);
    boxZam_->setChecked(s.boxZam);
    boxOj_->setEnabled(s.boxOjEnabled);
    boxZam_->setEnabled(s.boxZamEnabled);
    boxDat1_->setChecked(s.boxDat1);
    groupBox6_->setTitle(s.captionAdm);
    groupBox4_->setTitle(s.captionUsr);
    syncingFilters_ = false;
}

void MainWindow::showTotals()
{
    for (const auto &[field, label] : totalLabels_)
        label->setText(totals_->display(field));
    naCesteLabel_->setText(totals_->naCesteCaption());
}

void MainWindow::PrepocitejSoucty()
{
    attempt(platform_.messages, [this] { totals_->PrepocitejSoucty(); });
    if (life_->statusChanged)
        life_->statusChanged();
}

void MainWindow::recountTotals()
{
    if (attempt(platform_.messages, [this] { session_.deals().refresh(); }))
        PrepocitejSoucty();
}

void MainWindow::initFiltersAfterLogin()
{
    FilterPanels &s = filter_->state;
    s.seller = editUser_->currentText().isEmpty() ? filtertexts::kAllSellers : editUser_->currentText();
    if (session_.isUsr())
        s.seller = session_.userName();
    s.adm = Adm::None;
    s.usr = FilterPanels::Usr::All;
    syncFilterWidgets();
    PrepocitejSoucty();
}

} // namespace qor
