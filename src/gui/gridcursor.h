#pragma once
// A grid's current row and its dataset's cursor follow each other, for every
// grid bound to a client dataset.

#include "data/dataset.h"
#include "platform/messages.h"

#include <QObject>
#include <functional>

class QTableView;

namespace qor {

class GridCursorLink : public QObject {
public:
    // browsingOnly: the grid moves the cursor only while the dataset browses
    // (the row may be open in a form). A refused move shows its message.
    // currentRow: the grid's row of the cursor, where the grid shows a new row
    // apart (default: the cursor's position).
    GridCursorLink(QTableView *grid, ClientDataset &ds, Messages &messages, bool browsingOnly,
                   std::function<int()> currentRow = {});
    // Puts the grid's current row on the cursor's and scrolls to it.
    void showCurrent();

private:
    QTableView *grid_;
    ClientDataset &ds_;
    Messages &messages_;
    bool browsingOnly_;
    std::function<int()> currentRow_;
    int currentRow() const { return currentRow_ ? currentRow_() : ds_.recNo(); }
    bool syncing_ = false;
    void gridMoved(int row);
};

} // namespace qor
