/*
 * Links a QTableView's current row with a ClientDataset's cursor in both directions. When the
 * grid's selection model moves the current row, gridMoved sets the dataset's record number. When
 * the dataset's cursor moves or its data is reset, showCurrent moves and scrolls the grid. The
 * syncing_ flag stops the grid move that showCurrent makes from coming back as a cursor move.
 */
#include "gui/gridcursor.h"

#include "data/attempt.h"

#include <QItemSelectionModel>
#include <QTableView>

namespace qor {

GridCursorLink::GridCursorLink(QTableView *grid, ClientDataset &ds, Messages &messages, bool browsingOnly,
                               std::function<int()> currentRow)
    : QObject(grid), grid_(grid), ds_(ds), messages_(messages), browsingOnly_(browsingOnly),
      currentRow_(std::move(currentRow))
{
    connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &now) { gridMoved(now.isValid() ? now.row() : -1); });
    connect(&ds, &ClientDataset::currentChanged, this, &GridCursorLink::showCurrent);
    connect(&ds, &ClientDataset::dataReset, this, &GridCursorLink::showCurrent);
}

void GridCursorLink::gridMoved(int row)
{
    // No cursor move is made for a grid row at or past recordCount, such as one a custom
    // currentRow places apart from the records, nor for the row the cursor is already on.
    if (syncing_ || row < 0 || !ds_.isActive() || row == currentRow() || row >= ds_.recordCount()
        || (browsingOnly_ && ds_.state() != DatasetState::Browse))
        return;
    attempt(messages_, [&] { ds_.setRecNo(row); });
}

void GridCursorLink::showCurrent()
{
    const int row = ds_.isActive() ? currentRow() : -1;
    if (row < 0 || row >= grid_->model()->rowCount() || grid_->currentIndex().row() == row)
        return;
    // The column stays where the user had it; with no current index the column is -1, so 0 is
    // used.
    const QModelIndex idx = grid_->model()->index(row, std::max(grid_->currentIndex().column(), 0));
    syncing_ = true;
    grid_->selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    grid_->scrollTo(idx);
    syncing_ = false;
}

} // namespace qor
