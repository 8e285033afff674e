#pragma once
// A grid that edits its client dataset in place, with its navigator bar.
// Every way out of a cell editor — Enter, another row, a navigator button,
// the grid hidden or its window closing — first hands the editor's text to the
// row it was opened on, so that nothing typed is dropped or lands on another row.

#include "data/datasetmodel.h"
#include "platform/messages.h"

#include <QPersistentModelIndex>
#include <QTableView>

namespace qor {

class DbNavigator;

class EditGrid : public QTableView {
    Q_OBJECT
public:
    struct Column {
        int field;       // a field of the dataset, or kKeyColumn
        QString title;
        int width;
    };
    // The row's key (Id / ID), shown read-only.
    static constexpr int kKeyColumn = -1;

    EditGrid(ClientDataset &ds, Messages &messages, const std::vector<Column> &columns, QWidget *parent = nullptr);

    ClientDataset &dataset() { return ds_; }
    // Every button of the navigator first hands the open editor's text to its row.
    void bindNavigator(DbNavigator *nav);
    // Hands the open editor's text to the row it was opened on and closes the editor.
    // False when the row refused the text (the message was shown; the editor stays open).
    bool commitEditor();
    // The row being inserted is shown (or no longer) below the others, as the current row.
    void rowStateChanged();
    // commitEditor() for every edit grid inside a window.
    static bool commitAll(QWidget *window);
    using QTableView::edit;

protected:
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void hideEvent(QHideEvent *e) override;

private:
    ClientDataset &ds_;
    Messages &messages_;
    class InPlaceModel *model_;
    QPersistentModelIndex editing_;
};

} // namespace qor
