#include "charts/qtchartrenderer.h"

#include <QApplication>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QFontMetricsF>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QHorizontalBarSeries>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace qor::report {

namespace {

// Colours of series that the template leaves without one.
const QColor kColors[] = {QColor(0x1f, 0x4e, 0x79), QColor(0xed, 0x7d, 0x31), QColor(0x70, 0xad, 0x47),
                          QColor(0xa5, 0xa5, 0xa5), QColor(0xff, 0xc0, 0x00)};

QFont fontOf(const QString &family, int px, bool bold = false)
{
    QFont f(family);
    f.setPixelSize(px);   // the scene's unit is the point of the page
    f.setBold(bold);
    return f;
}

} // namespace

QStringList QtChartRenderer::axisLabels(const QStringList &categories)
{
    // The axis drops an empty label and keeps one of equal ones: invisible marks
    // keep every row its own group, also the same seller twice or no seller.
    QStringList out;
    for (QString c : categories) {
        if (c.isEmpty())
            c = QChar(0x200b);
        while (out.contains(c))
            c += QChar(0x200b);
        out << c;
    }
    return out;
}

QImage QtChartRenderer::render(const ChartSpec &spec, double scale) const
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()) || spec.sizePt.isEmpty() || scale <= 0)
        return {};
    const bool horizontal = spec.type == ChartSpec::HorizontalBars;
    // Horizontal bars grow upwards from the first category: the first row goes last so that it shows on top, as in the table.
    auto ordered = [horizontal](auto list) {
        if (horizontal)
            std::reverse(list.begin(), list.end());
        return list;
    };
    QGraphicsScene scene;
    auto *chart = new QChart;
    scene.addItem(chart);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setBackgroundRoundness(0);
    chart->setLocale(QLocale(QLocale::Czech, QLocale::CzechRepublic));
    chart->setLocalizeNumbers(true);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setTitleFont(fontOf(spec.fontFamily, 11, true));
    chart->setTitle(spec.title);

    const bool lines = spec.type == ChartSpec::Lines;
    QAbstractBarSeries *series = lines        ? nullptr
                                 : horizontal ? static_cast<QAbstractBarSeries *>(new QHorizontalBarSeries)
                                              : static_cast<QAbstractBarSeries *>(new QBarSeries);
    std::vector<QLineSeries *> lineSeries;
    double lo = 0, hi = 0;
    const double unit = std::pow(10.0, spec.decimals);
    int k = 0;
    // Within a group too: the first series on top.
    std::vector<QBarSet *> sets;
    for (const ChartSpec::Series &s : spec.series) {
        const QColor c = s.color.isValid() ? s.color : kColors[k % std::size(kColors)];
        ++k;
        if (lines) {
            // A point per category, at the category's place on the axis.
            auto *line = new QLineSeries;
            line->setName(s.name);
            for (size_t x = 0; x < s.values.size(); ++x) {
                const double shown = std::round(s.values[x] * unit) / unit;
                line->append(double(x), shown);
                lo = std::min(lo, shown);
                hi = std::max(hi, shown);
            }
            QPen pen(c);
            pen.setWidthF(2);
            line->setPen(pen);
            line->setPointsVisible(true);
            line->setPointLabelsVisible(spec.valueLabels);
            line->setPointLabelsFont(fontOf(spec.fontFamily, 7));
            line->setPointLabelsFormat(QStringLiteral("@yPoint"));
            lineSeries.push_back(line);
            continue;
        }
        auto *set = new QBarSet(s.name);
        for (double v : ordered(s.values)) {
            // The value as the label shows it, rounded to the template's decimals.
            const double shown = std::round(v * unit) / unit;
            set->append(shown);
            lo = std::min(lo, shown);
            hi = std::max(hi, shown);
        }
        set->setColor(c);
        set->setBorderColor(c.darker(120));
        set->setLabelColor(QColor(0x20, 0x20, 0x20));
        set->setLabelFont(fontOf(spec.fontFamily, 8));
        sets.push_back(set);
    }
    if (series) {
        for (QBarSet *set : ordered(sets))
            series->append(set);
        series->setBarWidth(0.8);
        series->setLabelsVisible(spec.valueLabels);
        series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
        series->setLabelsPrecision(15);
        series->setLabelsFormat(QStringLiteral("@value"));
        if (horizontal)
            series->setLabelsAngle(0);
        chart->addSeries(series);
    }
    for (QLineSeries *line : lineSeries)
        chart->addSeries(line);

    auto *categories = new QBarCategoryAxis;
    categories->append(ordered(axisLabels(spec.categories)));
    categories->setLabelsFont(fontOf(spec.fontFamily, 8));
    auto *values = new QValueAxis;
    values->setLabelsFont(fontOf(spec.fontFamily, 8));
    values->setLabelFormat(QStringLiteral("%.0f"));
    // Room beyond the longest bar for its label.
    const double span = hi - lo > 0 ? hi - lo : 1;
    values->setRange(lo < 0 ? lo - span * 0.12 : 0, hi > 0 ? hi + span * 0.12 : 1);
    values->applyNiceNumbers();
    chart->addAxis(categories, horizontal ? Qt::AlignLeft : Qt::AlignBottom);
    chart->addAxis(values, horizontal ? Qt::AlignBottom : Qt::AlignLeft);
    if (series) {
        series->attachAxis(categories);
        series->attachAxis(values);
    }
    for (QLineSeries *line : lineSeries) {
        line->attachAxis(categories);
        line->attachAxis(values);
    }
    if (!horizontal && !spec.categories.isEmpty()) {
        // Names wider than their group are slanted, so that they show whole.
        const QFontMetricsF m(categories->labelsFont());
        double widest = 0;
        for (const QString &c : spec.categories)
            widest = std::max(widest, m.horizontalAdvance(c));
        if (widest > spec.sizePt.width() * 0.85 / spec.categories.size())
            categories->setLabelsAngle(-30);
    }
    chart->legend()->setVisible(spec.series.size() > 1);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->legend()->setReverseMarkers(horizontal);   // the series in the template's order
    chart->legend()->setFont(fontOf(spec.fontFamily, 9));

    chart->resize(spec.sizePt);
    // The layout now, for this chart only: other posted events wait for the event loop.
    QCoreApplication::sendPostedEvents(chart, QEvent::LayoutRequest);
    if (chart->layout())
        chart->layout()->activate();
    QImage img(QSize(int(std::ceil(spec.sizePt.width() * scale)), int(std::ceil(spec.sizePt.height() * scale))),
               QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    scene.render(&p, QRectF(QPointF(0, 0), QSizeF(img.size())), QRectF(QPointF(0, 0), spec.sizePt));
    p.end();
    return img;
}

} // namespace qor::report
