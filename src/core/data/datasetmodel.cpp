/*
 * Adapts a ClientDataset to Qt's table model. Rows are the dataset's listed records by position,
 * and columns are the chosen ColumnSpecs, each mapped to a field index. Display text and alignment
 * come from the dataset; any other role is passed to the window's styler. Each dataReset from the
 * dataset becomes a full model reset, so views read counts and cells again.
 */
#include "data/datasetmodel.h"

namespace qor {

DatasetModel::DatasetModel(ClientDataset *ds, QObject *parent) : QAbstractTableModel(parent), ds_(ds)
{
    // Starts with every field not flagged hiddenInGrid, in field order, with an empty title so
    // headerData falls back to the field's label.
    std::vector<ColumnSpec> cols;
    for (int f = 0; f < ds->fieldCount(); ++f)
        if (!ds->def().hiddenInGrid[size_t(f)])
            cols.push_back({f, {}});
    columns_ = std::move(cols);
    // Nothing happens between begin and end: the dataset has already changed, and views only need
    // to drop what they hold and ask again.
    connect(ds, &ClientDataset::dataReset, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

void DatasetModel::setColumns(std::vector<ColumnSpec> columns)
{
    beginResetModel();
    columns_ = std::move(columns);
    endResetModel();
}

int DatasetModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !ds_->isActive() ? 0 : ds_->recordCount();
}

int DatasetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant DatasetModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int f = fieldAt(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return ds_->textAt(index.row(), f);
    case Qt::TextAlignmentRole: {
        const FieldType t = ds_->fieldDef(f).type;
        const bool number = t == FieldType::Float || t == FieldType::Int16 || t == FieldType::Int32;
        return QVariant::fromValue(Qt::Alignment((number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    }
    default:
        return styler ? styler(index.row(), f, role) : QVariant();
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (o == Qt::Vertical)
        return {};
    const ColumnSpec &c = columns_[size_t(section)];
    return c.title.isEmpty() ? ds_->fieldDef(c.field).labelStr() : c.title;
}

} // namespace qor
