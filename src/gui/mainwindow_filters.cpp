// The filter strip (filter panels and totals box), the date dialog and the deal
// lifecycle as the main window joins them; the rules live in the core.

#include "datedialog.h"
#include "filterpanel.h"
#include "totalsbox.h"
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

// Order matters: filter_ and totals_ must exist before life_, which takes references to both. The
// callbacks test the strip's widgets for null because buildFilterStrip creates them later.
void MainWindow::setupDealParts()
{
    filter_ = std::make_unique<DealFilter>(session_.deals(), platform_.messages);
    totals_ = std::make_unique<Totals>(session_.deals(), session_.ds(Session::Total), &platform_.cursor);
    life_ = std::make_unique<DealLifecycle>(session_, *filter_, *totals_, platform_.messages, platform_.clock, &platform_.cursor);
    officeFilter_ = std::make_unique<OfficeFilter>(session_.ds(Session::Office));
    life_->install();
    // Goes through PrepocitejSoucty rather than the totals alone, so the status panes are
    // refreshed as well.
    filter_->refreshTotals = [this] { PrepocitejSoucty(); };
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
    life_->statusChanged = [this] {
        // Pane 1 shows the last change, and pane 3 shows the deal count.
        if (pane_[1]) {
            pane_[1]->setText(life_->lastChangeText());
            pane_[3]->setText(life_->countText());
        }
    };
    life_->deleteAllowed = [this](bool allowed) { setDeleteCommandEnabled(allowed); };
    // The confirmation word depends on the user. A non-administrator gets JisteDots. An
    // administrator gets Ok when boxDat is set, and Jiste otherwise. The dialog's range is copied
    // into the filter after ask returns, whatever the answer.
    showDateDialog = [this] {
        const bool adm = session_.isAdm();
        dateDialog_->ask(!adm ? DateRangeDialog::Confirm::JisteDots
                         : filter_->state.boxDat ? DateRangeDialog::Confirm::Ok
                                                 : DateRangeDialog::Confirm::Jiste);
        filter_->state.from = dateDialog_->from();
        filter_->state.to = dateDialog_->to();
    };
}

// The filter panel takes the spare width (stretch 1), and the totals box keeps its natural width.
void MainWindow::buildFilterStrip(QWidget *strip, QHBoxLayout *row)
{
    // The strip is dense: the small grid font and narrow margins keep filters and
    // totals side by side within a 1024 pixels wide screen.
    strip->setFont(QFont(QStringList{QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")}, 8));
    row->setSpacing(2);
    filterPanel_ = new DealFilterPanel(*filter_, strip);
    row->addWidget(filterPanel_, 1);
    // Totals, with the graph panel able to cover them.
    totalsBox_ = new TotalsBox(*totals_, strip);
    row->addWidget(totalsBox_);
    connect(filterPanel_, &DealFilterPanel::graphChosen, this, [this](bool on) {
        if (on)
            platform_.messages.show(QStringLiteral(
                "Nyní vyberte ve filtrech prodejce nebo modelovou řadu, které chcete zobrazit v tiskové sestavě grafu."));
        totalsBox_->showGraphPanel(on);
    });

    // The dialog is made with today's date. Its initial range seeds the filter state, so the
    // filter has dates before the dialog is ever shown.
    dateDialog_ = new DateRangeDialog(platform_.clock.today(), this);
    filter_->state.from = dateDialog_->from();
    filter_->state.to = dateDialog_->to();
}

void MainWindow::connectOfficeLists()
{
    // Picking a holder lets the office filter work out the matching recipient, and the other box
    // shows it. The recipient box works the same way in reverse.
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

// attempt handles a failed recount. The status panes are refreshed either way.
void MainWindow::PrepocitejSoucty()
{
    attempt(platform_.messages, [this] { totals_->PrepocitejSoucty(); });
    if (life_->statusChanged)
        life_->statusChanged();
}

// The totals are recounted only when the deals refresh succeeded.
void MainWindow::recountTotals()
{
    if (attempt(platform_.messages, [this] { session_.deals().refresh(); }))
        PrepocitejSoucty();
}

// The seller filter takes the panel's current text, or kAllSellers when that text is empty. A user
// with the isUsr role is always set to their own name. The administrator and user choices are then
// reset, the panel is synced and the totals are recounted.
void MainWindow::initFiltersAfterLogin()
{
    FilterPanels &s = filter_->state;
    const QString seller = filterPanel_->sellerList()->currentText();
    s.seller = seller.isEmpty() ? filtertexts::kAllSellers : seller;
    if (session_.isUsr())
        s.seller = session_.userName();
    s.adm = Adm::None;
    s.usr = FilterPanels::Usr::All;
    filterPanel_->sync();
    PrepocitejSoucty();
}

} // namespace qor
