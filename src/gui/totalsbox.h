#pragma once
// The totals box of the deal list page: the expected and the actual sums of
// the listed deals, with the graph panel able to cover it.

#include "totals/totals.h"

#include <QStackedWidget>
#include <utility>
#include <vector>

class QGroupBox;
class QLabel;

namespace qor {

class TotalsBox : public QStackedWidget {
    Q_OBJECT
public:
    TotalsBox(Totals &totals, QWidget *parent = nullptr);
    // Shows the values of the totals record.
    void refresh();
    // The graph panel in place of the sums, or the sums again.
    void showGraphPanel(bool on);
    // The group box the graph panel fills.
    QGroupBox *graphBox() const { return graphBox_; }

private:
    Totals &totals_;
    QLabel *naCeste_ = nullptr;
    QGroupBox *graphBox_ = nullptr;
    std::vector<std::pair<DealField, QLabel *>> values_;
    int reserved_ = 0;   // the least width of a sum's label
};

} // namespace qor
