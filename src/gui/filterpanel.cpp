/*
 * Builds DealFilterPanel: an admin and a salesman group box, each with a menu of filter commands
 * and options on the left and labelled drop-down lists on the right. Menu items call DealFilter
 * commands directly; lists and options first store their value in the filter's state and then call
 * the matching DealFilter handler. sync copies that state back into the controls with syncing_
 * set, which the handlers check so nothing is written back meanwhile. sync only selects texts
 * already in the lists, so fillLists must run first for a choice to appear.
 */
#include "gui/filterpanel.h"
#include "reports/graphstats.h"

#include <functional>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace qor {

namespace {

// Margins and spacing, in pixels, inside each panel frame.
constexpr int kMargin = 4, kSpacing = 4;

// A drop-down button whose arrow does not cover the end of its caption.
class MenuButton : public QToolButton {
public:
    using QToolButton::QToolButton;
    QSize sizeHint() const override
    {
        QSize s = QToolButton::sizeHint();
        // The instant-popup arrow is drawn inside the button, so its width is added to the
        // caption's.
        s.rwidth() += style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, this);
        return s;
    }
    // The minimum equals the full hint, so a layout never squeezes the caption under the arrow.
    QSize minimumSizeHint() const override { return sizeHint(); }
};

// The width a drop-down list needs to show the text whole, in its own font and style.
int comboWidthFor(const QComboBox *c, const QString &text)
{
    QStyleOptionComboBox opt;
    opt.initFrom(c);
    opt.editable = c->isEditable();
    // The content is the text's advance width and the font's height; sizeFromContents adds the
    // frame, arrow and padding of the combo's style.
    const QSize content(c->fontMetrics().horizontalAdvance(text), c->fontMetrics().height());
    return c->style()->sizeFromContents(QStyle::CT_ComboBox, &opt, content, c).width();
}

QCheckBox *option(const QString &name, const QString &text, const QString &hint, QWidget *parent)
{
    auto *b = new QCheckBox(text, parent);
    b->setObjectName(name);
    b->setToolTip(hint);
    return b;
}

QToolButton *menuButton(const QString &name, QWidget *parent)
{
    auto *b = new MenuButton(parent);
    b->setObjectName(name);
    b->setText(QStringLiteral("Filtrování obchodů"));
    b->setPopupMode(QToolButton::InstantPopup);
    b->setMenu(new QMenu(b));
    return b;
}

template <typename Slot> QAction *item(QMenu *m, const QString &name, const QString &text, const QString &hint, Slot slot)
{
    QAction *a = m->addAction(text, slot);
    a->setObjectName(name);
    a->setToolTip(hint);
    // QMenu hides item tooltips unless told otherwise.
    m->setToolTipsVisible(true);
    return a;
}

// A panel: a group box with the menu and options on the left and the lists on the right.
QGroupBox *panelFrame(const char *name, QWidget *parent, QVBoxLayout **left, QVBoxLayout **right)
{
    // The caption starts as kCaptionAll; sync replaces it with the filter's caption.
    auto *panel = new QGroupBox(filtertexts::kCaptionAll, parent);
    panel->setObjectName(QLatin1String(name));
    auto *h = new QHBoxLayout(panel);
    h->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    h->setSpacing(kSpacing);
    *left = new QVBoxLayout;
    *right = new QVBoxLayout;
    (*right)->setSpacing(1);
    h->addLayout(*left);
    // The list column takes the spare width.
    h->addLayout(*right, 1);
    return panel;
}

} // namespace

// A list of a panel: its label, its name and its all-entry, which shows whole
// (the choice at start); longer names may be cut.
struct DealFilterPanel::ListSpec {
    QComboBox **box;
    const char *name, *label;
    int rows;
    const QString &all;
    // The "..." button beside the list, when it has one.
    QToolButton **add = nullptr;
    const char *addName = nullptr;
    QString addHint = {};
};

void DealFilterPanel::addLists(QGroupBox *panel, QVBoxLayout *column, std::initializer_list<ListSpec> lists)
{
    for (const ListSpec &l : lists) {
        // Labels come from UTF-8 bytes because they contain Czech letters.
        auto *label = new QLabel(QString::fromUtf8(l.label), panel);
        *l.box = filterList(QLatin1String(l.name), l.rows, panel);
        (*l.box)->setMinimumWidth(comboWidthFor(*l.box, l.all));
        if (l.add) {
            // Beside the list on its caption's line, so that the lists keep their width.
            auto *row = new QHBoxLayout;
            row->setSpacing(2);
            row->addWidget(label, 1);
            *l.add = new QToolButton(panel);
            (*l.add)->setObjectName(QLatin1String(l.addName));
            (*l.add)->setText(QStringLiteral("..."));
            (*l.add)->setToolTip(l.addHint);
            (*l.add)->setEnabled(false);
            (*l.add)->setFixedSize(24, label->sizeHint().height() + 2);
            row->addWidget(*l.add);
            column->addLayout(row);
        } else {
            column->addWidget(label);
        }
        column->addWidget(*l.box);
    }
    // The stretch keeps the lists at the top of the column.
    column->addStretch(1);
}

DealFilterPanel::DealFilterPanel(DealFilter &filter, QWidget *parent) : QWidget(parent), filter_(filter)
{
    row_ = new QBoxLayout(QBoxLayout::LeftToRight, this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(2);
    buildAdminPanel();
    buildSalesmanPanel();
    row_->addWidget(adminPanel_, 1);
    row_->addWidget(salesmanPanel_, 1);
    connectControls();
}

void DealFilterPanel::showPanels(bool admin, bool salesman)
{
    adminPanel_->setVisible(admin);
    salesmanPanel_->setVisible(salesman);
    // Both panels shown are stacked; a single one sits in a row, the hidden one taking no room.
    row_->setDirection(admin && salesman ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

QComboBox *DealFilterPanel::filterList(const QString &name, int rows, QWidget *parent)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(name);
    // rows is how many entries the drop-down shows before scrolling, 30 or 35 here.
    c->setMaxVisibleItems(rows);
    c->setMinimumWidth(90);
    // Long names must not widen the window; the drop-down shows them whole.
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(8);
    // The drop-down is at least 260 pixels wide even when the box itself is narrower.
    c->view()->setMinimumWidth(260);
    return c;
}

void DealFilterPanel::buildAdminPanel()
{
    // Appended to the hints of the two options that hide used cars and locked deals.
    const QString combine = QStringLiteral("\n(lze kombinovat pouze s provozovnami a datumem)");
    QVBoxLayout *left6 = nullptr, *right6 = nullptr;
    adminPanel_ = panelFrame("GroupBox6", this, &left6, &right6);
    left6->setSpacing(2);
    QToolButton *admMenu = menuButton(QStringLiteral("filtrMenuAdm"), adminPanel_);
    QMenu *m = admMenu->menu();
    // The menu actions capture a pointer to the filter held by reference, so the filter must
    // outlive this panel.
    DealFilter *f = &filter_;
    QAction *all = item(m, QStringLiteral("Zobrazitve1"), QStringLiteral("Zobrazit vše"),
                        QStringLiteral("Výběr provozovny, se kterou budete pracovat"), [f] { f->showAllBranches(); });
    // "Zobrazit vše" is the menu's default action.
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
                     QStringLiteral("S kombinací provozovna, došlé podpory nebo prodejce zobrazí pouze záznamy odpovídající datumu"), adminPanel_);
    boxOj_ = option(QStringLiteral("box_oj"), QStringLiteral("Nezobrazovat ojeté vozidla"),
                    QStringLiteral("Nebude v seznamu zobrazovat ojeté vozidla") + combine, adminPanel_);
    boxZam_ = option(QStringLiteral("box_zam"), QStringLiteral("Nezobrazovat uzamčené obchody"),
                     QStringLiteral("Nebude v seznamu zobrazovat uzamčené obchody") + combine, adminPanel_);
    left6->addWidget(boxDat_);
    left6->addWidget(boxOj_);
    left6->addWidget(boxZam_);
    auto *graf = new QGroupBox(QStringLiteral(" Zobrazit nastavení grafů "), adminPanel_);
    auto *gl = new QHBoxLayout(graf);
    grafYes_ = new QRadioButton(QStringLiteral("Ano"), graf);
    grafYes_->setObjectName(QStringLiteral("RzRadioButton2"));
    grafNo_ = new QRadioButton(QStringLiteral("Ne"), graf);
    grafNo_->setObjectName(QStringLiteral("RzRadioButton3"));
    // "Ne" is checked before connectControls connects its toggled signal, so this start state
    // emits no graphChosen.
    grafNo_->setChecked(true);
    gl->addWidget(grafYes_);
    gl->addWidget(grafNo_);
    left6->addWidget(graf);
    left6->addStretch(1);
    // Only the seller and model lists get a "..." button, with hints from GraphStats;
    // connectControls ties them to addSellerRow and addModelRow.
    addLists(adminPanel_, right6,
             {{&editUser_, "EditUser", "Pouze prodejce", 30, filtertexts::kAllSellers, &btnGrafPrd_, "btn_graf_prd",
               report::GraphStats::addHint(report::GraphStats::Kind::Seller)},
              {&editModel_, "Edit_Model", "Pouze modelové řady", 30, filtertexts::kAllModels, &btnGrafMr_, "btn_graf_mr",
               report::GraphStats::addHint(report::GraphStats::Kind::Model)},
              {&editOdber_, "Edit_odber", "Pouze odběratele", 35, filtertexts::kAllCustomers},
              {&editLs_, "Edit_ls", "Pouze leasingové společnosti", 30, filtertexts::kAllCompanies}});
}

void DealFilterPanel::buildSalesmanPanel()
{
    DealFilter *f = &filter_;
    QVBoxLayout *left4 = nullptr, *right4 = nullptr;
    salesmanPanel_ = panelFrame("GroupBox4", this, &left4, &right4);
    QToolButton *usrMenu = menuButton(QStringLiteral("filtrMenuUsr"), salesmanPanel_);
    QMenu *mu = usrMenu->menu();
    // The salesman menu has all own deals and three brands, with no hints.
    mu->setDefaultAction(item(mu, QStringLiteral("Zobrazovatve1"), QStringLiteral("Zobrazovat vše"), {}, [f] { f->showAllOwn(); }));
    mu->addSeparator();
    item(mu, QStringLiteral("koda2"), QStringLiteral("Škoda"), {}, [f] { f->showOwnSkoda(); });
    item(mu, QStringLiteral("VW2"), QStringLiteral("VW"), {}, [f] { f->showOwnVw(); });
    item(mu, QStringLiteral("VWuitkov2"), QStringLiteral("VW užitkové"), {}, [f] { f->showOwnVwCommercial(); });
    left4->addWidget(usrMenu, 0, Qt::AlignLeft);
    boxDat1_ = option(QStringLiteral("BoxDat1"), QStringLiteral("Filtrovat i datum (Provozovna - Model)"),
                      QStringLiteral("S kombinací provozovna nebo model zobrazí pouze záznamy odpovídající datumu"), salesmanPanel_);
    left4->addWidget(boxDat1_);
    left4->addStretch(1);
    addLists(salesmanPanel_, right4,
             {{&editModel1_, "Edit_Model1", "Podle modelové řady", 30, filtertexts::kAllModels},
              {&editOdber1_, "Edit_odber1", "Podle odběratele", 30, filtertexts::kAllCustomers},
              {&editLs1_, "Edit_ls1", "Pouze leasingové společnosti", 30, filtertexts::kAllCompanies}});
}

void DealFilterPanel::connectControls()
{
    // Controls into the panel state, then the handler of the choice.
    auto picked = [this](QComboBox *box, QString FilterPanels::*field, void (DealFilter::*handler)()) {
        DealFilter *filter = &filter_;
        connect(box, &QComboBox::activated, this, [this, filter, box, field, handler] {
            if (syncing_)
                return;
            filter->state.*field = box->currentText();
            std::invoke(handler, *filter);
        });
    };
    picked(editUser_, &FilterPanels::seller, &DealFilter::sellerPicked);
    picked(editModel_, &FilterPanels::model, &DealFilter::modelPicked);
    picked(editOdber_, &FilterPanels::customer, &DealFilter::customerPicked);
    picked(editLs_, &FilterPanels::company, &DealFilter::leasingCompanyPicked);
    picked(editModel1_, &FilterPanels::model1, &DealFilter::ownModelPicked);
    picked(editOdber1_, &FilterPanels::customer1, &DealFilter::ownCustomerPicked);
    picked(editLs1_, &FilterPanels::company1, &DealFilter::ownLeasingCompanyPicked);
    // Same for options with bool fields; a null handler, as for the two date options, only stores
    // the value.
    auto ticked = [this](QCheckBox *box, bool FilterPanels::*field, void (DealFilter::*handler)()) {
        DealFilter *filter = &filter_;
        // clicked, unlike toggled, is not raised by setChecked, so sync's updates do not come
        // through here.
        connect(box, &QCheckBox::clicked, this, [this, filter, box, field, handler] {
            if (syncing_)
                return;
            filter->state.*field = box->isChecked();
            if (handler)
                std::invoke(handler, *filter);
        });
    };
    ticked(boxOj_, &FilterPanels::boxOj, &DealFilter::usedCarsOptionToggled);
    ticked(boxZam_, &FilterPanels::boxZam, &DealFilter::lockedOptionToggled);
    ticked(boxDat_, &FilterPanels::boxDat, nullptr);
    ticked(boxDat1_, &FilterPanels::boxDat1, nullptr);
    connect(btnGrafPrd_, &QToolButton::clicked, this, &DealFilterPanel::addSellerRow);
    connect(btnGrafMr_, &QToolButton::clicked, this, &DealFilterPanel::addModelRow);
    // In the exclusive pair both buttons emit toggled on a switch; only the one turned on emits
    // graphChosen, so each switch emits once.
    connect(grafYes_, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            emit graphChosen(true);
    });
    connect(grafNo_, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            emit graphChosen(false);
    });
}

void DealFilterPanel::fillLists(const QStringList &sellers, const QStringList &models, const QStringList &customers,
                                const QStringList &companies)
{
    // Clearing and refilling moves each list to its first entry; the earlier choice returns only
    // through sync.
    auto fill = [](QComboBox *box, const QStringList &items) {
        box->clear();
        box->addItems(items);
    };
    fill(editUser_, sellers);
    // Both panels' model, customer and company lists get the same entries.
    fill(editModel_, models);
    fill(editModel1_, models);
    fill(editOdber_, customers);
    fill(editOdber1_, customers);
    fill(editLs_, companies);
    fill(editLs1_, companies);
}

void DealFilterPanel::sync()
{
    syncing_ = true;
    const FilterPanels &s = filter_.state;
    auto text = [](QComboBox *box, const QString &t) {
        // A text not in the list leaves the current choice as it is.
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
    // Whether the options and "..." buttons can be used also comes from the state.
    boxOj_->setEnabled(s.boxOjEnabled);
    boxZam_->setEnabled(s.boxZamEnabled);
    boxDat1_->setChecked(s.boxDat1);
    btnGrafPrd_->setEnabled(s.grafPrdEnabled);
    btnGrafMr_->setEnabled(s.grafMrEnabled);
    // Both panels show the same caption, the filter's.
    adminPanel_->setTitle(filter_.caption());
    salesmanPanel_->setTitle(filter_.caption());
    syncing_ = false;
}

} // namespace qor
