#pragma once
// Item model over a client dataset for the grids: one row per listed record,
// one column per chosen field. Colours come from a callback the window supplies.

#include "data/dataset.h"

#include <QAbstractTableModel>
#include <functional>

namespace qor {

class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct ColumnSpec {
        int field;
        QString title;   // empty: the field's label
    };
    explicit DatasetModel(ClientDataset *ds, QObject *parent = nullptr);

    // Default: every field not hidden in grids, in field order, with its label.
    void setColumns(std::vector<ColumnSpec> columns);
    const std::vector<ColumnSpec> &columns() const { return columns_; }
    int fieldAt(int column) const { return columns_[size_t(column)].field; }

    // Answers ForegroundRole / BackgroundRole / FontRole for (row, field).
    std::function<QVariant(int row, int field, int role)> styler;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;

private:
    ClientDataset *ds_;
    std::vector<ColumnSpec> columns_;
};

} // namespace qor
