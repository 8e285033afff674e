#include "reports/engine.h"

#include "data/dataset.h"
#include "data/values.h"

#include <kainjow/mustache.hpp>

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QPageSize>
#include <QRegularExpression>
#include <QTextDocument>
#include <cmath>

namespace qor::report {

using Data = kainjow::mustache::basic_data<std::string>;

QString czechNumber(double v, int decimals)
{
    static const QLocale czech(QLocale::Czech, QLocale::CzechRepublic);
    QString s = czech.toString(v, 'f', decimals);
    // A negative value that rounds to nothing shows as nothing, not as "-0".
    if (s.startsWith(QLatin1Char('-')) && czech.toDouble(s.mid(1)) == 0)
        s.remove(0, 1);
    return s;
}

QString czechAmount(double v) { return czechNumber(v, 2); }

namespace {

// An empty value is false to Mustache, so that {{#FIELD}}...{{/FIELD}} leaves it out.
Data textData(const QString &text) { return text.isEmpty() ? Data(false) : Data(text.toStdString()); }

QString formatted(const ClientDataset &ds, int pos, int f)
{
    if (ds.isNullAt(pos, f))
        return {};
    switch (ds.fieldDef(f).type) {
    case FieldType::Float:
        return czechAmount(ds.valueAt(pos, f).toDouble());
    case FieldType::DateTime:
        return values::formatDate(ds.valueAt(pos, f).toDateTime().date());
    default:
        return ds.textAt(pos, f);
    }
}

QString currentFormatted(const ClientDataset &ds, int f)
{
    if (ds.isEmpty() || ds.isNull(f))
        return {};
    switch (ds.fieldDef(f).type) {
    case FieldType::Float:
        return czechAmount(ds.asFloat(f));
    case FieldType::DateTime:
        return values::formatDate(ds.asDateTime(f).date());
    default:
        return ds.text(f);
    }
}

// Text of a cell rendered by Mustache, without markup.
QString plain(const std::string &html)
{
    QString s = QString::fromStdString(html);
    if (!s.contains(QLatin1Char('<')) && !s.contains(QLatin1Char('&')))
        return s.simplified();
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    s.remove(tag);
    s.replace(QLatin1String("&nbsp;"), QString(QChar(0xa0)));
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&#39;"), QLatin1String("'"));
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s.simplified();
}

QImage &pointDevice()
{
    // 72 dots per inch: one pixel is one point.
    static QImage img = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        i.setDotsPerMeterX(2835);
        i.setDotsPerMeterY(2835);
        return i;
    }();
    return img;
}

struct Layout {
    std::shared_ptr<const ReportTemplate> t;
    ReportInput in;
    QSizeF page;
    double bodyX = 0, bodyW = 0, top = 0, bottom = 0;
    int rows = 0;
    Data base{Data::type::object};   // variables, totals and report facts
    QHash<QString, QString> statics; // the same for single-variable cells
    mutable QHash<QString, QFontMetricsF *> metrics;

    struct Plan {
        bool title = false, columns = false, summary = false;
        bool chartTop = false, chartBottom = false;   // before the rows or after them
        int first = 0, count = 0;
        std::vector<int> records;
    };
    std::vector<Plan> plans;
    std::vector<double> recordHeights;
    double titleH = 0, summaryH = 0, chartH = 0;
    // The chart where the template names it: before the rows when its band comes before them in the file.
    bool chartFirst() const
    {
        const Band *chart = t->band(QStringLiteral("chart"));
        const Band *rowsBand = t->band(QStringLiteral("detail")) ? t->band(QStringLiteral("detail")) : t->band(QStringLiteral("record"));
        return chart && (!rowsBand || chart->line < rowsBand->line);
    }

    ~Layout() { qDeleteAll(metrics); }

    QFont font(double pt, bool bold, bool italic) const
    {
        QFont f(t->fontFamily);
        f.setPointSizeF(pt);
        f.setBold(bold);
        f.setItalic(italic);
        return f;
    }
    const QFontMetricsF &fm(double pt, bool bold, bool italic) const
    {
        const QString key = QStringLiteral("%1/%2/%3").arg(pt).arg(bold).arg(italic);
        QFontMetricsF *&m = metrics[key];
        if (!m)
            m = new QFontMetricsF(font(pt, bold, italic), &pointDevice());
        return *m;
    }
    double rowHeight(const CellRow &r) const
    {
        const double pt = r.style.fontPt > 0 ? r.style.fontPt : t->fontPt;
        return std::max(r.style.height, std::ceil(fm(pt, r.style.bold, r.style.italic).lineSpacing() * 1.3 * 4) / 4);
    }
    double bandHeight(const Band *b) const
    {
        double h = 0;
        if (b)
            for (const CellRow &r : b->rows)
                h += rowHeight(r);
        return h;
    }
    double richHeight(const QString &html) const
    {
        QTextDocument doc;
        doc.documentLayout()->setPaintDevice(&pointDevice());
        doc.setDocumentMargin(0);
        doc.setDefaultFont(font(t->fontPt, false, false));
        doc.setDefaultStyleSheet(t->css);
        doc.setHtml(html);
        doc.setTextWidth(bodyW);
        return std::ceil(doc.size().height());
    }

    // Every field of a master row, formatted and raw, for Mustache.
    Data rowData(int pos) const
    {
        Data d = base;
        Data raw{Data::type::object};
        const ClientDataset &ds = *in.master;
        for (int f = 0; f < ds.fieldCount(); ++f) {
            const std::string name = ds.fieldDef(f).name;
            d.set(name, textData(formatted(ds, pos, f)));
            raw.set(name, textData(ds.textAt(pos, f)));
        }
        d.set("raw", raw);
        return d;
    }
    QString render(const std::shared_ptr<Mustache> &m, const Data &d) const { return QString::fromStdString(m->render(d)); }

    QString cellText(const Cell &c, int pos, int pageNo, const Data *pageData) const
    {
        if (!c.variable.isEmpty()) {
            const QString &v = c.variable;
            if (pos >= 0 && in.master) {
                const ClientDataset &ds = *in.master;
                const bool raw = v.startsWith(QLatin1String("raw."));
                const int f = ds.fieldIndex(raw ? v.mid(4) : v);
                if (f >= 0)
                    return raw ? ds.textAt(pos, f) : formatted(ds, pos, f);
            }
            if (v == QLatin1String("page"))
                return QString::number(pageNo + 1);
            if (v == QLatin1String("pages"))
                return QString::number(plans.size());
            return statics.value(v);
        }
        if (c.tmpl) {
            if (pos >= 0)
                return plain(c.tmpl->render(rowData(pos)));
            return plain(c.tmpl->render(pageData ? *pageData : base));
        }
        return plain(c.fixed.toStdString());
    }

    // Draws the rows of a cell band from y on; returns the height used.
    double drawCells(PreparedPage &pg, const Band *b, double y, int pos, int pageNo, const Data *pageData,
                     int stripe = 0) const
    {
        double used = 0;
        for (const CellRow &r : b->rows) {
            const double h = rowHeight(r);
            const QRectF rowRect(bodyX, y + used, bodyW, h);
            QColor fill = r.style.fill;
            if (r.style.alternate.isValid() && stripe % 2 == 1)
                fill = r.style.alternate;
            if (fill.isValid())
                pg.items.push_back({DrawItem::Fill, rowRect, {}, 0, 0, false, false, fill.rgba(), 0});
            if (r.style.borderTop > 0)
                pg.items.push_back({DrawItem::Line, QRectF(rowRect.topLeft(), rowRect.topRight()), {}, 0, 0, false,
                                    false, r.style.borderColor.rgba(), float(r.style.borderTop)});
            if (r.style.borderBottom > 0)
                pg.items.push_back({DrawItem::Line, QRectF(rowRect.bottomLeft(), rowRect.bottomRight()), {}, 0, 0,
                                    false, false, r.style.borderColor.rgba(), float(r.style.borderBottom)});
            const double pt = r.style.fontPt > 0 ? r.style.fontPt : t->fontPt;
            double x = bodyX;
            for (const Cell &c : r.cells) {
                const double w = bodyW * c.width / 100.0;
                QString text = cellText(c, pos, pageNo, pageData);
                if (!text.isEmpty()) {
                    const bool bold = r.style.bold || c.bold;
                    const QFontMetricsF &m = fm(pt, bold, r.style.italic);
                    const double room = w - 4;
                    if (m.horizontalAdvance(text) > room)
                        text = m.elidedText(text, Qt::ElideRight, room);
                    pg.items.push_back({DrawItem::Text, QRectF(x + 2, y + used, room, h), text, c.align, float(pt),
                                        bold, r.style.italic, r.style.color.rgba(), 0});
                }
                x += w;
            }
            used += h;
        }
        return used;
    }

    // The chart of the chart band over every row, as an image in its place; returns the height used.
    double drawChart(PreparedPage &pg, double y, const Data &pageData) const
    {
        const ChartBand &cb = t->band(QStringLiteral("chart"))->chart;
        ChartSpec spec;
        spec.type = cb.horizontal ? ChartSpec::HorizontalBars : ChartSpec::Bars;
        spec.decimals = cb.decimals;
        spec.fontFamily = t->fontFamily;
        spec.sizePt = QSizeF(bodyW, chartH - 6);
        if (cb.title)
            spec.title = plain(cb.title->render(pageData));
        const ClientDataset *ds = in.master;
        const int category = ds ? ds->fieldIndex(cb.category) : -1;
        for (int pos = 0; pos < rows; ++pos)
            spec.categories << (category >= 0 ? ds->textAt(pos, category) : QString());
        for (const ChartBand::Series &s : cb.series) {
            ChartSpec::Series out{s.name, s.color, {}};
            const int f = ds ? ds->fieldIndex(s.field) : -1;
            for (int pos = 0; pos < rows; ++pos)
                out.values.push_back(f >= 0 && !ds->isNullAt(pos, f) ? ds->valueAt(pos, f).toDouble() : 0.0);
            spec.series.push_back(std::move(out));
        }
        const QRectF place(bodyX, y, bodyW, chartH - 6);
        // Three pixels a point: sharp when printed.
        const QImage img = in.charts ? in.charts->render(spec, 3.0) : QImage();
        if (img.isNull()) {
            pg.items.push_back({DrawItem::Text, place, QStringLiteral("Graf nelze vykreslit."), Qt::AlignHCenter,
                                float(t->fontPt), false, true, 0xff808080, 0});
        } else {
            pg.items.push_back({DrawItem::Image, place, {}, int(pg.images.size()), 0, false, false, 0, 0});
            pg.images.push_back(img);
        }
        return chartH;
    }

    void plan()
    {
        const Band *header = t->band(QStringLiteral("pageheader"));
        const Band *footer = t->band(QStringLiteral("pagefooter"));
        const Band *columns = t->band(QStringLiteral("columns"));
        const Band *detail = t->band(QStringLiteral("detail"));
        const Band *title = t->band(QStringLiteral("title"));
        const Band *record = t->band(QStringLiteral("record"));
        const Band *summary = t->band(QStringLiteral("summary"));
        const Band *chart = t->band(QStringLiteral("chart"));
        const double gap = 6;
        const double avail = bottom - top - bandHeight(header) - bandHeight(footer) - (header ? gap : 0)
                             - (footer ? gap : 0);
        if (title)
            titleH = richHeight(render(title->html, base)) + gap;
        if (summary)
            summaryH = richHeight(render(summary->html, base)) + 2 * gap;
        Plan cur;
        double used = 0;
        if (title) {
            cur.title = true;
            used += titleH;
        }
        if (chart) {
            // Never taller than a page leaves room for.
            chartH = std::min(chart->chart.heightPt, std::max(20.0, avail - (title ? titleH : 0) - gap)) + gap;
            if (chartFirst()) {
                cur.chartTop = true;
                used += chartH;
            }
        }
        if (detail) {
            const double colsH = bandHeight(columns);
            const double rowH = bandHeight(detail);
            int idx = 0;
            cur.columns = true;
            for (;;) {
                const int fit = int(std::floor((avail - used - colsH) / rowH + 1e-9));
                const int take = std::max(0, std::min(fit, rows - idx));
                cur.first = idx;
                cur.count = take;
                used += colsH + take * rowH;
                idx += take;
                if (idx >= rows)
                    break;
                plans.push_back(cur);
                cur = Plan{};
                cur.columns = true;
                used = 0;
            }
        } else if (record) {
            for (int pos = 0; pos < rows; ++pos) {
                const double h = richHeight(render(record->html, rowData(pos))) + gap;
                recordHeights.push_back(h);
                if (used > 0 && used + h > avail) {
                    plans.push_back(cur);
                    cur = Plan{};
                    used = 0;
                }
                cur.records.push_back(pos);
                used += h;
            }
        }
        if (chart && !chartFirst()) {
            if (used > 0 && used + chartH > avail) {
                plans.push_back(cur);
                cur = Plan{};
                used = 0;
            }
            cur.chartBottom = true;
            used += chartH;
        }
        if (summary) {
            if (used > 0 && used + summaryH > avail) {
                plans.push_back(cur);
                cur = Plan{};
            }
            cur.summary = true;
        }
        plans.push_back(cur);
    }

    PreparedPage make(int pageNo) const
    {
        PreparedPage pg;
        const Plan &p = plans[size_t(pageNo)];
        Data pageData = base;
        pageData.set("page", std::to_string(pageNo + 1));
        pageData.set("pages", std::to_string(plans.size()));
        const double gap = 6;
        double y = top;
        if (const Band *header = t->band(QStringLiteral("pageheader")))
            y += drawCells(pg, header, y, -1, pageNo, &pageData) + gap;
        auto rich = [&](const Band *b, const Data &d, double h) {
            pg.items.push_back({DrawItem::Rich, QRectF(bodyX, y, bodyW, h - gap), render(b->html, d), 0,
                                float(t->fontPt), false, false, 0xff000000, 0});
            y += h;
        };
        if (p.title)
            rich(t->band(QStringLiteral("title")), pageData, titleH);
        if (p.chartTop)
            y += drawChart(pg, y, pageData);
        if (p.columns)
            if (const Band *columns = t->band(QStringLiteral("columns")))
                y += drawCells(pg, columns, y, -1, pageNo, &pageData);
        if (const Band *detail = t->band(QStringLiteral("detail")))
            for (int k = 0; k < p.count; ++k)
                y += drawCells(pg, detail, y, p.first + k, pageNo, nullptr, p.first + k);
        for (int pos : p.records)
            rich(t->band(QStringLiteral("record")), rowData(pos), recordHeights[size_t(pos)]);
        if (p.chartBottom)
            y += drawChart(pg, y, pageData);
        if (p.summary) {
            y += gap;
            rich(t->band(QStringLiteral("summary")), pageData, summaryH - gap);
        }
        if (const Band *footer = t->band(QStringLiteral("pagefooter")))
            drawCells(pg, footer, bottom - bandHeight(footer), -1, pageNo, &pageData);
        return pg;
    }
};

} // namespace

std::unique_ptr<PreparedReport> prepare(const std::shared_ptr<const ReportTemplate> &tmpl, const ReportInput &input)
{
    auto lay = std::make_shared<Layout>();
    lay->t = tmpl;
    lay->in = input;
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Point);
    lay->page = tmpl->landscape ? a4.transposed() : a4;
    lay->bodyX = tmpl->marginPt;
    lay->bodyW = lay->page.width() - 2 * tmpl->marginPt;
    lay->top = tmpl->marginPt;
    lay->bottom = lay->page.height() - tmpl->marginPt;
    lay->rows = input.master && input.master->isActive() ? input.master->recordCount() : 0;

    auto put = [&](const QString &name, const QString &value) {
        lay->base.set(name.toStdString(), textData(value));
        lay->statics.insert(name, value);
    };
    for (const auto &[name, value] : input.variables)
        put(name, value);
    put(QStringLiteral("program"), input.program);
    put(QStringLiteral("report"), input.title);
    put(QStringLiteral("printed"), input.printed);
    put(QStringLiteral("rows"), QString::number(lay->rows));
    if (input.totals && input.totals->isActive()) {
        const ClientDataset &tot = *input.totals;
        Data total{Data::type::object}, raw{Data::type::object};
        for (int f = 0; f < tot.fieldCount(); ++f) {
            const QString name = tot.fieldDef(f).nameStr();
            const QString shown = currentFormatted(tot, f);
            const QString plainText = tot.isEmpty() ? QString() : tot.text(f);
            total.set(name.toStdString(), textData(shown));
            raw.set(name.toStdString(), textData(plainText));
            lay->statics.insert(QStringLiteral("total.") + name, shown);
            lay->statics.insert(QStringLiteral("total.raw.") + name, plainText);
        }
        total.set("raw", raw);
        lay->base.set("total", total);
    }
    lay->plan();
    auto report = std::make_unique<PreparedReport>(input.title, lay->page, int(lay->plans.size()),
                                                   [lay](int p) { return lay->make(p); });
    report->fontFamily = tmpl->fontFamily;
    report->css = tmpl->css;
    return report;
}

} // namespace qor::report
