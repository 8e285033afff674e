// The deal list of the main window: the grid's colours and cursor, the commands
// that open, add, delete and search deals, moving through the list, column sets.

#include "enterkey.h"
#include "data/attempt.h"
#include "mainwindow.h"

#include "data/datasetmodel.h"
#include "deals/columnsets.h"
#include "deals/search.h"
#include "gridcursor.h"
#include "searchdialog.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>

namespace qor {

namespace {

// Shown by openDeal instead of the form when the current deal is locked and the user is not the
// administrator.
const QString kLockedDeal = QStringLiteral(
    "Tento obchod je již ukončen a uzamčen. Nelze nic přidat a měnit. Pro prohlížení slouží tabulka v hlavním okně");
// Asked by deleteDeal. Only an Ok answer lets the record go.
const QString kDeleteQuestion = QStringLiteral("Vymazat záznam?");

// The row colours hold also on the selected row: the selection paints nothing of its own.
class CellParamsDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Works on a copy of the option with State_Selected cleared, so the base painter draws the
    // selected row from the same background and foreground roles as any other row. The caller's
    // option stays untouched.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem o(option);
        o.state &= ~QStyle::State_Selected;
        QStyledItemDelegate::paint(p, o, index);
    }
};

// The row indicator: a mark on the current row's section.
class IndicatorHeader : public QHeaderView {
public:
    // The grid is kept so that the current row is asked for at paint time. It is not cached, so
    // the mark follows the cursor once the header repaints.
    explicit IndicatorHeader(QTableView *grid) : QHeaderView(Qt::Vertical, grid), grid_(grid) {}

protected:
    // Paints the base section first. Only the section whose logical index equals the grid's
    // current row gets the mark; every other section returns after the base paint.
    void paintSection(QPainter *p, const QRect &rect, int logicalIndex) const override
    {
        QHeaderView::paintSection(p, rect, logicalIndex);
        if (logicalIndex != grid_->currentIndex().row())
            return;
        // save and restore keep the clip, the antialiasing, the pen and the brush set here from
        // reaching the sections painted afterwards.
        p->save();
        p->setClipping(false);   // the style sheet's section painting leaves a clip behind
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(Qt::black);
        const QPointF c = QRectF(rect).center();
        // A triangle pointing right, with its centre at c: two corners at x − 2.5 and y ± 4, and
        // the tip at x + 2.5. This makes it 5 by 8 pixels, which fits the 12-pixel-wide,
        // 18-pixel-high sections set in setupDealGrid.
        const QPointF mark[] = {{c.x() - 2.5, c.y() - 4}, {c.x() + 2.5, c.y()}, {c.x() - 2.5, c.y() + 4}};
        p->drawPolygon(mark, 3);
        p->restore();
    }

private:
    QTableView *grid_;
};


} // namespace

// --- the grid ------------------------------------------------------------------

QVariant MainWindow::dealRowColours(int row, int role) const
{
    // The colours come from the dataset row, not from the view. The background depends on the
    // PROVOZ text, and locked rows get red text.
    ClientDataset &deals = session_.deals();
    if (role == Qt::BackgroundRole) {
        // The comparison is exact: "VW" and "VWU" are separate cases, not prefixes. Any other
        // text, the empty one included, falls through to the cream default.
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
    // Only a row whose ZAMEK is true gets red text. Other roles, and unlocked rows, return an
    // empty QVariant, so the model's own default applies.
    if (role == Qt::ForegroundRole && deals.valueAt(row, deals.field(deal::ZAMEK)).toBool())
        return QColor(255, 0, 0);
    return {};
}

// Replaces the delegate and the vertical header. It then joins the grid to the deals dataset's
// cursor and routes double click and Enter to opening the deal.
void MainWindow::setupDealGrid()
{
    gridusr_->setItemDelegate(new CellParamsDelegate(gridusr_));
    auto *indicator = new IndicatorHeader(gridusr_);
    gridusr_->setVerticalHeader(indicator);
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setDefaultSectionSize(18);
    indicator->setFixedWidth(12);

    // The grid and the dataset share one current deal; the deal form may be editing it.
    connect(gridusr_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { gridusr_->verticalHeader()->viewport()->update(); });
    // The pointer is not kept here; the link is given the grid in its constructor.
    new GridCursorLink(gridusr_, session_.deals(), platform_.messages, true);

    // Double click and Enter both go through dealGridActivated and so through openDeal, which
    // means both meet its lock check.
    connect(gridusr_, &QAbstractItemView::doubleClicked, this, &MainWindow::dealGridActivated);
    // Enter on the grid opens the current deal; other keys keep their meaning.
    EnterKey::on(gridusr_, [this] { dealGridActivated(); });
}

// --- commands --------------------------------------------------------------------

bool MainWindow::dealCommandsAllowed() const
{
    // The shortcuts are attached from the first showing; before a login they must not touch the deals.
    return session_.loggedIn() && !blocked_ && session_.deals().isActive();
}

// An empty function disables New and Open, on the side bar and in the menu alike; a set one
// enables them. newDeal and openDeal also test openDealForm_ themselves, so a shortcut fired
// meanwhile does nothing.
void MainWindow::setOpenDealForm(std::function<void(bool isNew)> show)
{
    openDealForm_ = std::move(show);
    const bool on = bool(openDealForm_);
    for (QWidget *w : {static_cast<QWidget *>(itemNew_), static_cast<QWidget *>(itemOpen_)})
        w->setEnabled(on);
    nov2_->setEnabled(on);
    otevt1_->setEnabled(on);
}

// Toggles the side-bar item and the menu action together. The deal lifecycle's deleteAllowed
// callback calls this.
void MainWindow::setDeleteCommandEnabled(bool on)
{
    itemDelete_->setEnabled(on);
    odstranit1_->setEnabled(on);
}

// The insert and the seller name run inside one attempt. If attempt reports failure, the form is
// not opened, so no half-set record is handed to it.
void MainWindow::newDeal()
{
    if (!dealCommandsAllowed() || !openDealForm_)
        return;
    ClientDataset &deals = session_.deals();
    const bool inserted = attempt(platform_.messages, [&] {
        deals.insert();
        // A new deal's PRODEJCE starts as the logged-in user's name.
        deals.setText(deal::PRODEJCE, session_.userName());
    });
    if (inserted)
        openDealForm_(true);
}

void MainWindow::openDeal()
{
    if (!dealCommandsAllowed() || !openDealForm_)
        return;
    ClientDataset &deals = session_.deals();
    // The administrator may open a locked deal. On an empty list the lock is not read and the form
    // still opens in edit mode (false).
    if (!session_.isAdm() && !deals.isEmpty() && deals.asBool(deal::ZAMEK)) {
        platform_.messages.show(kLockedDeal);
        return;
    }
    openDealForm_(false);
}

void MainWindow::dealGridActivated() { openDeal(); }

// Runs only if the commands are allowed, the list is not empty, the dataset is in Browse and the
// user answers Ok; otherwise nothing is deleted.
void MainWindow::deleteDeal()
{
    if (!dealCommandsAllowed())
        return;
    ClientDataset &deals = session_.deals();
    // The delete action is offered only on a listed deal that is not being edited.
    if (deals.isEmpty() || deals.state() != DatasetState::Browse)
        return;
    if (platform_.messages.ask(kDeleteQuestion, Buttons::OkCancel) != Answer::Ok)
        return;
    attempt(platform_.messages, [&] { deals.deleteRecord(); });
}

// In Browse the dataset moves to the first deal before the dialog shows; during an edit the
// position stays. The dialog is made once, kept in searchDialog_, and later calls reset it and
// bring it forward.
void MainWindow::showSearch()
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
        dialog = new SearchDialog(
            [this](const QString &text, bool again) { again ? Hledejznova(text) : Hledej(text); }, this);
        searchDialog_ = dialog;
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

QWidget *MainWindow::searchDialog() const { return searchDialog_.data(); }

// Hledej and Hledejznova both return searchList's result over dealSearchFields. They differ only
// in where the search starts.
bool MainWindow::Hledej(const QString &text)
{
    return searchList(session_.deals(), dealSearchFields(), text, SearchStart::First, platform_.messages);
}

bool MainWindow::Hledejznova(const QString &text)
{
    return searchList(session_.deals(), dealSearchFields(), text, SearchStart::AfterCurrent, platform_.messages);
}

// --- moving ------------------------------------------------------------------------

void MainWindow::firstDeal()
{
    // The four moving commands act only in Browse. While a deal is inserted or edited, the keys
    // leave the cursor where it is.
    if (dealCommandsAllowed() && session_.deals().state() == DatasetState::Browse)
        session_.deals().first();
}

void MainWindow::priorDeal()
{
    if (dealCommandsAllowed() && session_.deals().state() == DatasetState::Browse)
        session_.deals().prior();
}

void MainWindow::nextDeal()
{
    if (dealCommandsAllowed() && session_.deals().state() == DatasetState::Browse)
        session_.deals().next();
}

void MainWindow::lastDeal()
{
    if (dealCommandsAllowed() && session_.deals().state() == DatasetState::Browse)
        session_.deals().last();
}

// The add helper makes an action owned by the window, gives it its object name, shortcut and slot,
// and appends it to menu1_. Ctrl with PageUp or PageDown jumps to the ends, while plain PageUp or
// PageDown moves by one deal.
void MainWindow::buildDealMenu()
{
    auto add = [this](const char *name, const char *caption, const QKeySequence &key, void (MainWindow::*slot)()) {
        auto *a = new QAction(QString::fromUtf8(caption), this);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(key);
        connect(a, &QAction::triggered, this, slot);
        menu1_ << a;
        return a;
    };
    nov2_ = add("Nov2", "Nový záznam", QKeySequence(Qt::CTRL | Qt::Key_N), &MainWindow::newDeal);
    otevt1_ = add("Otevt1", "Otevřít", QKeySequence(Qt::CTRL | Qt::Key_O), &MainWindow::openDeal);
    odstranit1_ = add("Odstranit1", "Odstranit", QKeySequence(Qt::CTRL | Qt::Key_Delete), &MainWindow::deleteDeal);
    hledat1_ = add("Hledat1", "Hledat", QKeySequence(Qt::Key_F3), &MainWindow::showSearch);
    add("Nazatek2", "Na začátek", QKeySequence(Qt::CTRL | Qt::Key_PageUp), &MainWindow::firstDeal);
    add("Pedchozzznam1", "Předchozí záznam", QKeySequence(Qt::Key_PageUp), &MainWindow::priorDeal);
    add("Dalzznam1", "Další záznam", QKeySequence(Qt::Key_PageDown), &MainWindow::nextDeal);
    add("Nakonec1", "Na konec", QKeySequence(Qt::CTRL | Qt::Key_PageDown), &MainWindow::lastDeal);
    // New and Open stay disabled until setOpenDealForm hands over a form opener.
    nov2_->setEnabled(false);
    otevt1_->setEnabled(false);
    // F1 runs the side-bar item "Nápověda", which the help command brings to life.
    auto *help = new QAction(QStringLiteral("Nápověda"), this);
    help->setObjectName(QStringLiteral("Npovda1"));
    help->setShortcut(QKeySequence(Qt::Key_F1));
    // The side-bar item is looked up by object name each time F1 is pressed. If no such button
    // exists, F1 does nothing.
    connect(help, &QAction::triggered, this, [this] {
        if (auto *item = findChild<QToolButton *>(QStringLiteral("grpProgItems3")))
            item->click();
    });
    menu1_ << help;
}

// --- column sets -------------------------------------------------------------------

void MainWindow::Vyp_f_pr() { applyColumnSet(session_.deals(), ColumnSet::Vyp_f_pr); }
// Like Vyp_f_pr above, each of these passes its own ColumnSet to applyColumnSet on the deals
// dataset.
void MainWindow::Vyp_f_sk() { applyColumnSet(session_.deals(), ColumnSet::Vyp_f_sk); }
void MainWindow::Vyp_f_st() { applyColumnSet(session_.deals(), ColumnSet::Vyp_f_st); }
void MainWindow::Vyp_f_u() { applyColumnSet(session_.deals(), ColumnSet::Vyp_f_u); }
void MainWindow::Zap_f() { applyColumnSet(session_.deals(), ColumnSet::Zap_f); }

} // namespace qor
