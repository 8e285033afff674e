#pragma once
// Draws report charts with Qt Charts. Its scene items are widgets of the
// graphics view, so it needs a QApplication (offscreen will do).

#include "reports/chart.h"

#include <QStringList>

namespace qor::report {

class QtChartRenderer : public ChartRenderer {
public:
    QImage render(const ChartSpec &spec, double scale) const override;
    // The category axis's labels for the rows' texts: one each, all shown.
    static QStringList axisLabels(const QStringList &categories);
};

} // namespace qor::report
