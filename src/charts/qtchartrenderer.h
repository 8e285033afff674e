#pragma once
// Draws report charts with Qt Charts. Its scene items are widgets of the
// graphics view, so it needs a QApplication (offscreen will do).

#include "reports/chart.h"

namespace qor::report {

class QtChartRenderer : public ChartRenderer {
public:
    QImage render(const ChartSpec &spec, double scale) const override;
};

} // namespace qor::report
