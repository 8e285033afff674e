#pragma once
// A chart of a report page: what a template's chart band asks to draw, over
// the report's rows. The drawing itself is left to a renderer that the
// program (or a tool) gives the engine; the core only lays out its place.

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <vector>

namespace qor::report {

struct ChartSpec {
    enum Type { Bars, HorizontalBars, Lines };
    struct Series {
        QString name;   // the legend's text
        QColor color;
        std::vector<double> values;   // one per category
    };
    Type type = Bars;
    QString title;
    QStringList categories;   // one per row of the report
    std::vector<Series> series;
    int decimals = 2;         // of the values on the bars and on the value axis
    bool valueLabels = true;  // each value written at its bar or point
    QSizeF sizePt;            // the chart's place on the page, in points
    QString fontFamily = QStringLiteral("Liberation Sans");
};

class ChartRenderer {
public:
    virtual ~ChartRenderer() = default;
    // The chart at `scale` pixels per point; a null image when it cannot be drawn.
    virtual QImage render(const ChartSpec &spec, double scale) const = 0;
};

} // namespace qor::report
