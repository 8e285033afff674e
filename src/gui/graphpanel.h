#pragma once
// The graph panel (PanelGraf) over the totals: the graph kind, the grid of the
// statistics rows and its navigator.

#include <QWidget>

class QRadioButton;
class QTableView;

namespace qor {

class DatasetModel;
class DbNavigator;
class Messages;

namespace report {
class GraphStats;
}

class GraphPanel : public QWidget {
    Q_OBJECT
public:
    GraphPanel(report::GraphStats &stats, Messages &messages, QWidget *parent = nullptr);
    // Shows the kind and the columns of the kind that is on.
    void sync();
    QTableView *grid() const { return grid_; }
    DbNavigator *navigator() const { return navigator_; }

private:
    report::GraphStats &stats_;
    QRadioButton *sellers_ = nullptr, *models_ = nullptr;
    QTableView *grid_ = nullptr;
    DatasetModel *model_ = nullptr;
    DbNavigator *navigator_ = nullptr;
};

} // namespace qor
