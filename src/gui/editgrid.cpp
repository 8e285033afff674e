/*
 * Edits a ClientDataset in place in a table view through InPlaceModel. While the dataset is not
 * browsing, the model shows the dataset's current row from its pending values, and during an
 * insert it adds one row after the stored records. Typed text reaches the dataset through setData,
 * which moves the dataset to the edited row, puts it into edit and writes the field inside
 * attempt. The grid remembers the cell of each editor it opens, and commitEditor hands that
 * editor's value to the model before a navigator button acts, when the grid is hidden, or for a
 * whole window through commitAll.
 */
#include "gui/editgrid.h"
#include "data/attempt.h"

#include "gui/dbnavigator.h"
#include "gui/gridcursor.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMetaProperty>
#include <QToolButton>

namespace qor {

// Typing puts the current row into editing; another row or the navigator's
// save posts it. While a row is being inserted it is shown below the others.
class InPlaceModel : public DatasetModel {
public:
    InPlaceModel(ClientDataset *ds, Messages &messages, QObject *parent)
        : DatasetModel(ds, parent), ds_(ds), messages_(messages)
    {
    }
    // A full reset rather than row signals, because entering or leaving insert changes the row
    // count by one and the current row's text source.
    void stateChanged()
    {
        beginResetModel();
        endResetModel();
    }
    bool inserting() const { return ds_->isActive() && ds_->state() == DatasetState::Insert; }
    // While inserting, the new row sits after every stored record: with 5 records, currentRow is
    // 5, which is the row rowCount adds.
    int currentRow() const { return inserting() ? ds_->recordCount() : ds_->recNo(); }
    bool isKey(const QModelIndex &index) const { return fieldAt(index.column()) == EditGrid::kKeyColumn; }

    int rowCount(const QModelIndex &parent = {}) const override
    {
        // The extra row exists only at top level and only while inserting.
        return DatasetModel::rowCount(parent) + (parent.isValid() || !inserting() ? 0 : 1);
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override
    {
        const Qt::ItemFlags base = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        return isKey(index) ? base : base | Qt::ItemIsEditable;
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return {};
        // The dataset's own row outside browse shows the values being edited, not the stored ones.
        const bool current = index.row() == currentRow() && ds_->state() != DatasetState::Browse;
        if (isKey(index)) {
            if (role == Qt::DisplayRole) {
                // A null key, as on a row just inserted, shows as empty text.
                const QVariant key = current ? ds_->key() : ds_->keyAt(index.row());
                return key.isNull() ? QString() : key.toString();
            }
            if (role == Qt::TextAlignmentRole)
                return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
            return {};
        }
        if ((role == Qt::DisplayRole || role == Qt::EditRole) && current)
            return ds_->text(fieldAt(index.column()));
        // Past the stored records only the current inserted row has values, handled above.
        if (index.row() >= ds_->recordCount())
            return {};
        // The editor opens with the field's stored text for that row.
        if (role == Qt::EditRole)
            return ds_->textAt(index.row(), fieldAt(index.column()));
        return DatasetModel::data(index, role);
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (role != Qt::EditRole || isKey(index))
            return false;
        return attempt(messages_, [&] {
            // The dataset moves to the edited row first; while inserting it stays on the new row.
            if (!inserting() && index.row() != ds_->recNo())
                ds_->setRecNo(index.row());
            ds_->edit();
            ds_->setText(fieldAt(index.column()), value.toString());
            emit dataChanged(index, index);
        });
    }

private:
    ClientDataset *ds_;
    Messages &messages_;
};

EditGrid::EditGrid(ClientDataset &ds, Messages &messages, const std::vector<Column> &columns, QWidget *parent)
    : QTableView(parent), ds_(ds), messages_(messages)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    setWordWrap(false);
    verticalHeader()->setDefaultSectionSize(18);
    model_ = new InPlaceModel(&ds, messages, this);
    std::vector<DatasetModel::ColumnSpec> specs;
    for (const Column &c : columns)
        specs.push_back({c.field, c.field == kKeyColumn && c.title.isEmpty() ? ds.def().key->nameStr() : c.title});
    model_->setColumns(specs);
    setModel(model_);
    // Only positive widths are set; the others keep the view's default width.
    for (size_t k = 0; k < columns.size(); ++k)
        if (columns[k].width > 0)
            setColumnWidth(int(k), columns[k].width);

    // The link is given the model's currentRow, so the appended row counts while inserting.
    new GridCursorLink(this, ds, messages, false, [model = model_] { return model->currentRow(); });
}

void EditGrid::bindNavigator(DbNavigator *nav)
{
    // Each navigator button first commits the open editor, and the navigator receives
    // commitEditor's result.
    nav->beforeClick = [this](DbNavigator::Button) { return commitEditor(); };
    // After Insert the model is reset so the appended row appears; the grid moves to its first
    // cell and takes focus, so typing goes into the new row.
    connect(nav->button(DbNavigator::Insert), &QToolButton::clicked, this, [this] {
        model_->stateChanged();
        setCurrentIndex(model_->index(model_->currentRow(), 0));
        setFocus();
    });
    // These buttons change the dataset's state, so the model is reset to show or drop the inserted
    // row.
    for (DbNavigator::Button b : {DbNavigator::Edit, DbNavigator::Post, DbNavigator::Cancel})
        connect(nav->button(b), &QToolButton::clicked, this, [this] { model_->stateChanged(); });
}

void EditGrid::rowStateChanged()
{
    model_->stateChanged();
    // The current cell keeps its column; with no current cell (column -1) it falls back to column
    // 0.
    if (ds_.isActive() && model_->currentRow() >= 0)
        setCurrentIndex(model_->index(model_->currentRow(), std::max(0, currentIndex().column())));
}

bool EditGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    const bool opened = QTableView::edit(index, trigger, event);
    // The cell is remembered only when an editor widget sits on it; the persistent index follows
    // the row if rows move.
    if (opened && indexWidget(index))
        editing_ = index;
    return opened;
}

bool EditGrid::commitEditor()
{
    QWidget *editor = editing_.isValid() ? indexWidget(editing_) : nullptr;
    if (!editor) {
        editing_ = QPersistentModelIndex();
        return true;
    }
    // The editor's value is read through its user property, so any editor kind works.
    const QByteArray property = editor->metaObject()->userProperty().name();
    const QVariant typed = editor->property(property.constData());
    // An editor opened and left as it was does not put the row into editing.
    if (typed != model_->data(editing_, Qt::EditRole) && !model_->setData(editing_, typed, Qt::EditRole))
        return false;
    editing_ = QPersistentModelIndex();
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

bool EditGrid::commitAll(QWidget *window)
{
    // Stops at the first refusal; the later grids keep their editors open.
    for (EditGrid *grid : window->findChildren<EditGrid *>())
        if (!grid->commitEditor())
            return false;
    return true;
}

void EditGrid::hideEvent(QHideEvent *e)
{
    // Hiding commits the editor; a refusal is not acted on here.
    commitEditor();
    QTableView::hideEvent(e);
}

} // namespace qor
