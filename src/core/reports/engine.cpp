/*
 * Lays a report template's bands out over A4 pages of the master dataset's rows and makes each
 * page's draw items only when asked. prepare() fills a Layout with the page geometry, with the
 * variables, lists and totals both as Mustache data and as plain strings, then plan() decides
 * which parts each page holds (title, chart, column titles with detail rows or one rich band per
 * record, summary), measuring heights only. The PreparedReport keeps the Layout through its page
 * callback, and make() draws a page from its plan, reading the master dataset again. Cell texts
 * are measured through cached fits, so repeated texts of long lists are measured once.
 */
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
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>

namespace qor::report {

using Data = kainjow::mustache::basic_data<std::string>;

QString czechNumber(double v, int decimals)
{
    // A local static: built once and used by every call.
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

// Reads the row at view position pos: null gives empty text, floats two decimals in Czech,
// date-times their date only, other types the dataset's own text.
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

// The same for the dataset's current record; an empty dataset gives empty text for every field.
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
    // Text with no tag and no entity skips the regular expression.
    if (!s.contains(QLatin1Char('<')) && !s.contains(QLatin1Char('&')))
        return s.simplified();
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    s.remove(tag);
    s.replace(QLatin1String("&nbsp;"), QString(QChar(0xa0)));
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&#39;"), QLatin1String("'"));
    // &amp; is decoded last, so "&amp;lt;" ends as the text "&lt;" and not as "<".
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    // Runs of whitespace, line breaks included, fold to one space, so a cell shows one line of
    // text until it is wrapped.
    return s.simplified();
}


// A line of laid-out rich text, in points from the text's top.
struct RichLine {
    double top, bottom;
    // The number of the text block the line belongs to, by which partText joins the wrapped lines
    // of one paragraph.
    int block;
    QString text;
};

constexpr double kGap = 6;   // between the parts of a page

DrawItem item(DrawItem::Kind kind, const QRectF &rect, QRgb color, const QString &text = {})
{
    DrawItem it;
    it.kind = kind;
    it.rect = rect;
    it.color = color;
    it.text = text;
    return it;
}

// The rect holds the line's two ends, not a box.
DrawItem line(const QRectF &from, const QColor &color, double width)
{
    DrawItem it = item(DrawItem::Line, from, color.rgba());
    it.lineWidth = float(width);
    return it;
}
// Tolerance in points for comparing laid-out positions, which are fractional.
constexpr double kEps = 0.01;

// How a text goes in a cell: in so many lines; whole when it fits on one as it is.
struct Fit {
    int lines = 0;   // 0: not measured yet
    bool whole = false;
};

// An empty text, or one whose advance fits the room, is one whole line drawn as it is; otherwise
// textLines wraps it and only the number of lines is kept, whole false. Example: room 96 pt and a
// text 130 pt wide take at least two lines.
Fit fitText(const QString &text, const QFontMetricsF &m, double room)
{
    if (text.isEmpty() || m.horizontalAdvance(text) <= room)
        return {1, true};
    return {int(textLines(text, m, room).size()), false};
}

// Everything a report needs between planning and drawing its pages; plan() fills plans and the
// detail study once, after which make() only reads.
struct Layout {
    std::shared_ptr<const ReportTemplate> t;
    ReportInput in;
    QSizeF page;
    double bodyX = 0, bodyW = 0, top = 0, bottom = 0;
    int rows = 0;
    Data base{Data::type::object};   // variables, totals and report facts
    QHash<QString, QString> statics; // the same for single-variable cells
    // How the texts a cell has shown fit it, by cell: a list repeats its customers and models.
    mutable QHash<const Cell *, QHash<QString, Fit>> fitCache;
    // How many lines a detail cell takes in a row, found without making its text where that can be:
    // a cell no row's text overflows, or a text field's texts measured once each.
    struct DetailCell {
        // Same: one fit for every row; ByText: one fit per dictionary string of a text column,
        // measured when first needed; Each: measured per row through cellFit.
        enum Kind { Same, ByText, Each };
        Kind kind = Each;
        Fit same{1, true};        // Same: in every row
        int field = -1;           // the master's field the cell shows, formatted
        const QFontMetricsF *metrics = nullptr;
        double room = 0;
        const Column *column = nullptr;   // ByText: the field's texts
        mutable std::vector<Fit> byText;  // ByText: by the text's number
    };
    const Band *studied = nullptr;                      // the detail band
    std::vector<std::vector<DetailCell>> detailCells;   // by row of the detail band, by cell
    std::vector<std::pair<double, double>> detailSlots;  // by row of the detail band: its first line, a line more

    // What a page shows between its header and its footer, in order.
    struct Part {
        enum Kind { Rich, Chart, Rows };
        Kind kind = Rich;
        const Band *band = nullptr;   // Rich: its band
        int pos = -1;                 // Rich: the record of a record band; Rows: the first row
        int count = 0;                // Rows: how many
        double before = 0;            // Rich: room left above it
        double from = 0, height = 0;  // Rich: the part of its text shown here; Chart: its height
        QString partText;             // Rich shown in parts: the text of this one
    };
    // One list of parts per page; its size is the page count.
    std::vector<std::vector<Part>> plans;
    // chartH includes the gap below the chart.
    double headerH = 0, footerH = 0, chartH = 0;
    // The chart where the template names it: before the rows when its band comes before them in the file.
    bool chartFirst() const
    {
        const Band *chart = t->band(QStringLiteral("chart"));
        const Band *rowsBand = t->band(QStringLiteral("detail")) ? t->band(QStringLiteral("detail")) : t->band(QStringLiteral("record"));
        // Compares the bands' line numbers in the template; with neither a detail nor a record
        // band, a chart counts as first.
        return chart && (!rowsBand || chart->line < rowsBand->line);
    }

    QFont font(double pt, bool bold, bool italic) const
    {
        QFont f(t->fontFamily);
        f.setPointSizeF(pt);
        f.setBold(bold);
        f.setItalic(italic);
        return f;
    }
    const QFontMetricsF &fm(double pt, bool bold, bool italic) const { return pointMetrics(t->fontFamily, pt, bold, italic); }
    double rowPt(const CellRow &r) const { return r.style.fontPt > 0 ? r.style.fontPt : t->fontPt; }
    // The height of a row's first line; every further line of a cell adds a line spacing.
    double firstSlot(const CellRow &r) const
    {
        // At least the row's styled height, else 1.3 line spacings rounded up to a quarter point.
        // Example: spacing 11.5 pt gives 14.95, times 4 is 59.8, ceiling 60, so 15 pt.
        return std::max(r.style.height, std::ceil(fm(rowPt(r), r.style.bold, r.style.italic).lineSpacing() * 1.3 * 4) / 4);
    }
    // Two points of padding on each side; drawRow places the text at x + 2.
    static double cellRoom(double cellWidth) { return cellWidth - 4; }

    QTextDocument *richDocument(QTextDocument &doc, const QString &html) const
    {
        // Laid out with no margin and at the body's width, the same way for measuring and
        // splitting, so heights and line places agree.
        doc.documentLayout()->setPaintDevice(&pointDevice());
        doc.setDocumentMargin(0);
        doc.setDefaultFont(font(t->fontPt, false, false));
        doc.setDefaultStyleSheet(t->css);
        doc.setHtml(html);
        doc.setTextWidth(bodyW);
        return &doc;
    }
    double richHeight(const QString &html) const
    {
        QTextDocument doc;
        // Rounded up to whole points, so a band never gets less room than its text.
        return std::ceil(richDocument(doc, html)->size().height());
    }
    // Every line of the laid-out text, table cells' too, in the order of the text.
    std::vector<RichLine> richLines(const QString &html) const
    {
        QTextDocument doc;
        richDocument(doc, html);
        QAbstractTextDocumentLayout *layout = doc.documentLayout();
        std::vector<RichLine> out;
        int n = 0;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next(), ++n) {
            const QTextLayout *tl = b.layout();
            if (!tl)
                continue;
            // The block's top in the document minus the layout's own top offset, so adding a
            // line's y gives its place from the text's top.
            const double y = layout->blockBoundingRect(b).top() - tl->boundingRect().top();
            const QString text = b.text();
            for (int k = 0; k < tl->lineCount(); ++k) {
                const QTextLine l = tl->lineAt(k);
                out.push_back({y + l.y(), y + l.y() + l.height(), n, text.mid(l.textStart(), l.textLength())});
            }
        }
        return out;
    }
    // The lowest place in (from, limit] where the text can be cut without cutting a line; from when none.
    static double breakAt(const std::vector<RichLine> &lines, double from, double limit)
    {
        double best = from;
        for (const RichLine &c : lines) {
            if (c.top <= best + kEps || c.top > limit + kEps)
                continue;
            bool free = true;
            for (const RichLine &l : lines)
                free = free && !(l.top < c.top - kEps && l.bottom > c.top + kEps);
            if (free)
                best = c.top;
        }
        return best;
    }
    // The text of the lines that start in [from, to): a line per block.
    static QString partText(const std::vector<RichLine> &lines, double from, double to)
    {
        QStringList out;
        int block = -1;
        // Lines of one block are joined into one output line, a new block starts another; blank
        // ones are then dropped and the rest trimmed.
        for (const RichLine &l : lines) {
            if (l.top < from - kEps || l.top >= to - kEps)
                continue;
            if (l.block != block || out.isEmpty())
                out << l.text;
            else
                out.last() += l.text;
            block = l.block;
        }
        QStringList kept;
        for (const QString &line : out)
            if (!line.trimmed().isEmpty())
                kept << line.trimmed();
        return kept.join(QLatin1Char('\n'));
    }

    // Every field of a master row, formatted and raw, for Mustache.
    Data rowData(int pos) const
    {
        // Every field is set twice: formatted under its name, the dataset's text under raw.NAME;
        // row values come last and so win over a field of the same name.
        Data d = base;
        Data raw{Data::type::object};
        const ClientDataset &ds = *in.master;
        for (int f = 0; f < ds.fieldCount(); ++f) {
            const std::string name = ds.fieldDef(f).name;
            d.set(name, textData(formatted(ds, pos, f)));
            raw.set(name, textData(ds.textAt(pos, f)));
        }
        d.set("raw", raw);
        for (const ReportInput::RowValue &v : in.rowValues)
            d.set(v.name.toStdString(), textData(v.text(pos)));
        return d;
    }
    QString render(const std::shared_ptr<Mustache> &m, const Data &d) const { return QString::fromStdString(m->render(d)); }
    Data pageData(int pageNo, int pages) const
    {
        Data d = base;
        // Page numbers are shown from 1.
        d.set("page", std::to_string(pageNo + 1));
        d.set("pages", std::to_string(pages));
        return d;
    }

    QString cellText(const Cell &c, int pos, int pageNo, const Data *pageData) const
    {
        // A single variable skips Mustache: for a row, a master field (the raw. prefix takes the
        // unformatted text) or a row value, then page and pages, then the statics.
        if (!c.variable.isEmpty()) {
            const QString &v = c.variable;
            if (pos >= 0 && in.master) {
                const ClientDataset &ds = *in.master;
                const bool raw = v.startsWith(QLatin1String("raw."));
                const int f = ds.fieldIndex(raw ? v.mid(4) : v);
                if (f >= 0)
                    return raw ? ds.textAt(pos, f) : formatted(ds, pos, f);
                for (const ReportInput::RowValue &rv : in.rowValues)
                    if (rv.name == v)
                        return rv.text(pos);
            }
            if (v == QLatin1String("page"))
                return QString::number(pageNo + 1);
            // Counts the pages planned so far, so while plan() measures a header it is 0.
            if (v == QLatin1String("pages"))
                return QString::number(plans.size());
            return statics.value(v);
        }
        if (c.tmpl) {
            if (pos >= 0)
                return plain(c.tmpl->render(rowData(pos)));
            // Without a row, a template renders with the page's data when given, else with base.
            return plain(c.tmpl->render(pageData ? *pageData : base));
        }
        // Fixed text also goes through plain, dropping any markup in it.
        return plain(c.fixed.toStdString());
    }
    Fit cellFit(const Cell &c, const QString &text, const QFontMetricsF &m, double room) const
    {
        if (text.isEmpty())
            return {1, true};
        // Cached by cell and text. Example: a customer name repeated in 300 rows is measured once.
        QHash<QString, Fit> &seen = fitCache[&c];
        auto it = seen.constFind(text);
        if (it != seen.constEnd())
            return *it;
        const Fit fit = fitText(text, m, room);
        seen.insert(text, fit);
        return fit;
    }
    // The rows of a cell band; each as tall as its cell of most lines. Drawn on pg when given.
    double cells(PreparedPage *pg, const Band *b, double y, int pos, int pageNo, const Data *pageData, int stripe = 0) const
    {
        double used = 0;
        std::vector<QString> texts;
        std::vector<Fit> fits;
        for (size_t k = 0; k < b->rows.size(); ++k) {
            const CellRow &r = b->rows[k];
            const double pt = rowPt(r);
            texts.clear();
            fits.clear();
            int most = 1;
            for (size_t c = 0; c < r.cells.size(); ++c) {
                const Cell &cell = r.cells[c];
                // Only the detail band's rows for a real row use the study; the same band measured
                // for a header or without a row goes the general way.
                if (b == studied && pos >= 0) {
                    const int f = detailCells[k][c].field;   // not looked up by name in every row
                    texts.push_back(f >= 0 ? formatted(*in.master, pos, f) : cellText(cell, pos, pageNo, pageData));
                    fits.push_back(detailFit(k, c, pos, &texts.back()));
                } else {
                    texts.push_back(cellText(cell, pos, pageNo, pageData));
                    fits.push_back(cellFit(cell, texts.back(), fm(pt, r.style.bold || cell.bold, r.style.italic),
                                           cellRoom(bodyW * cell.width / 100.0)));
                }
                most = std::max(most, fits.back().lines);
            }
            const double slot = firstSlot(r);
            // A row is as tall as its first slot plus the further lines of its cell with most
            // lines.
            const double h = linesHeight(slot, most, fm(pt, r.style.bold, r.style.italic));
            if (pg)
                drawRow(*pg, r, y + used, h, slot, texts, fits, stripe);
            used += h;
        }
        return used;
    }
    void drawRow(PreparedPage &pg, const CellRow &r, double y, double h, double slot, const std::vector<QString> &texts,
                 const std::vector<Fit> &fits, int stripe) const
    {
        const QRectF rowRect(bodyX, y, bodyW, h);
        QColor fill = r.style.fill;
        // stripe is the row's position in the whole list, so the alternation goes on across pages.
        if (r.style.alternate.isValid() && stripe % 2 == 1)
            fill = r.style.alternate;
        if (fill.isValid())
            pg.items.push_back(item(DrawItem::Fill, rowRect, fill.rgba()));
        if (r.style.borderTop > 0)
            pg.items.push_back(line(QRectF(rowRect.topLeft(), rowRect.topRight()), r.style.borderColor, r.style.borderTop));
        if (r.style.borderBottom > 0)
            pg.items.push_back(
                line(QRectF(rowRect.bottomLeft(), rowRect.bottomRight()), r.style.borderColor, r.style.borderBottom));
        const double pt = rowPt(r);
        double x = bodyX;
        for (size_t k = 0; k < r.cells.size(); ++k) {
            const Cell &c = r.cells[k];
            const double w = bodyW * c.width / 100.0;
            // An empty cell draws nothing but still moves x by its width.
            if (!texts[k].isEmpty()) {
                const bool bold = r.style.bold || c.bold;
                const double cellH = linesHeight(slot, fits[k].lines, fm(pt, bold, r.style.italic));
                DrawItem it = item(DrawItem::Text, QRectF(x + 2, y, cellRoom(w), cellH), r.style.color.rgba(), texts[k]);
                it.whole = fits[k].whole;
                it.align = c.align;
                it.fontPt = float(pt);
                it.bold = bold;
                it.italic = r.style.italic;
                pg.items.push_back(std::move(it));
            }
            x += w;
        }
    }
    // A missing band is 0 high.
    double bandHeight(const Band *b, const Data *pageData) const { return b ? cells(nullptr, b, 0, -1, 0, pageData) : 0; }

    // Looks at each detail cell once over all the rows (see DetailCell).
    void studyDetail(const Band *detail)
    {
        studied = detail;
        const ClientDataset *ds = in.master;
        for (const CellRow &r : detail->rows) {
            detailSlots.push_back({firstSlot(r), fm(rowPt(r), r.style.bold, r.style.italic).lineSpacing()});
            std::vector<DetailCell> row;
            for (const Cell &c : r.cells) {
                DetailCell d;
                const QFontMetricsF &m = fm(rowPt(r), r.style.bold || c.bold, r.style.italic);
                const double room = cellRoom(bodyW * c.width / 100.0);
                d.metrics = &m;
                d.room = room;
                // Fits with room to spare, whatever small differences there are between equal-length texts.
                auto fits = [&](const QString &text) { return m.horizontalAdvance(text) <= room * 0.95; };
                // A variable naming a master field; a template cell, a fixed text or another name
                // gives -1.
                const int f = ds && !c.variable.isEmpty() ? ds->fieldIndex(c.variable) : -1;
                // Text that needs no row: no field, no template, and either no variable (fixed
                // text) or one of the statics.
                if (f < 0 && c.tmpl == nullptr && (c.variable.isEmpty() || statics.contains(c.variable))) {
                    d.kind = DetailCell::Same;   // the same text in every row
                    d.same = cellFit(c, cellText(c, -1, 0, &base), m, room);
                } else if (f >= 0) {
                    d.field = f;
                    const Column &col = ds->column(f);
                    if (col.isText()) {
                        d.kind = DetailCell::ByText;
                        d.column = &col;
                        // Fit{} has 0 lines, which detailFit reads as not measured yet; one slot
                        // per dictionary string.
                        d.byText.assign(col.dict.size(), Fit{});
                    } else if (col.type == FieldType::Float) {
                        // The widest amount has the most digits: the least or the greatest.
                        double lo = 0, hi = 0;
                        for (uint32_t row : ds->viewRows()) {
                            const double v = col.floatAt(row);
                            if (v == v) {
                                lo = std::min(lo, v);
                                hi = std::max(hi, v);
                            }
                        }
                        if (fits(czechAmount(lo)) && fits(czechAmount(hi)))
                            d.kind = DetailCell::Same;
                    } else if (col.type == FieldType::DateTime) {
                        // Dates are judged by one sample with a two-digit day and month; when it
                        // fits with room to spare, every row takes one line. Dates and amounts
                        // that may not fit stay Each.
                        if (fits(values::formatDate(QDate(2000, 12, 28))))
                            d.kind = DetailCell::Same;
                    }
                }
                row.push_back(std::move(d));
            }
            detailCells.push_back(std::move(row));
        }
    }
    // How a detail cell's text fits it in the master row at pos; text: the cell's text, made here
    // when not given and needed.
    Fit detailFit(size_t row, size_t cell, int pos, const QString *text) const
    {
        const DetailCell &d = detailCells[row][cell];
        switch (d.kind) {
        // Same returns the study's fit; amount and date cells found to fit keep the default one
        // whole line.
        case DetailCell::Same:
            break;
        case DetailCell::ByText: {
            // The column is indexed by the underlying row of the view position; a row without a
            // string is one line.
            const uint32_t id = d.column->t[in.master->viewRows()[size_t(pos)]];
            if (id == StringDict::kNone)
                return {1, true};
            if (d.byText[id].lines == 0)
                d.byText[id] = fitText(d.column->dict.string(id), *d.metrics, d.room);
            return d.byText[id];
        }
        case DetailCell::Each: {
            const Cell &c = studied->rows[row].cells[cell];
            // The text is made only when not given, so detailHeight formats only the cells that
            // need measuring.
            return cellFit(c, text ? *text : cellText(c, pos, 0, nullptr), *d.metrics, d.room);
        }
        }
        return d.same;
    }
    // A detail row's height, its texts made only for the cells that need them.
    double detailHeight(const Band *detail, int pos) const
    {
        double used = 0;
        for (size_t k = 0; k < detail->rows.size(); ++k) {
            int most = 1;
            for (size_t c = 0; c < detail->rows[k].cells.size(); ++c)
                most = std::max(most, detailFit(k, c, pos, nullptr).lines);
            // The first slot plus a line spacing per further line. Example: slot 15, spacing 11.5,
            // three lines: 15 + 2 × 11.5 = 38.
            used += detailSlots[k].first + (most - 1) * detailSlots[k].second;
        }
        return used;
    }

    // The chart of the chart band over every row, as an image in its place; returns the height used.
    double drawChart(PreparedPage &pg, double y, const Data &pageData) const
    {
        const ChartBand &cb = t->band(QStringLiteral("chart"))->chart;
        ChartSpec spec;
        // Builds the spec from the master's rows: one category per row from the category field and
        // one value per row per series; unknown fields give empty names and zero values, nulls
        // zero.
        spec.type = cb.horizontal ? ChartSpec::HorizontalBars : ChartSpec::Bars;
        spec.decimals = cb.decimals;
        spec.fontFamily = t->fontFamily;
        // The place leaves out the gap that chartH includes.
        spec.sizePt = QSizeF(bodyW, chartH - kGap);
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
        const QRectF place(bodyX, y, bodyW, chartH - kGap);
        // Three pixels a point: sharp when printed.
        const QImage img = in.charts ? in.charts->render(spec, 3.0) : QImage();
        // Without a renderer, or when it draws nothing, a grey italic note takes the chart's
        // place.
        if (img.isNull()) {
            DrawItem it = item(DrawItem::Text, place, 0xff808080, QStringLiteral("Graf nelze vykreslit."));
            it.align = Qt::AlignHCenter;
            it.fontPt = float(t->fontPt);
            it.italic = true;
            pg.items.push_back(std::move(it));
        } else {
            DrawItem it = item(DrawItem::Image, place, 0);
            // For an Image item align carries the image's index into pg.images.
            it.align = int(pg.images.size());
            pg.items.push_back(std::move(it));
            pg.images.push_back(img);
        }
        // Returns the planned height, so y moves as plan() counted it.
        return chartH;
    }

    // Lays the bands out over pages; false when progress stopped it.
    bool plan(const PreparedReport::Progress &progress)
    {
        const Band *header = t->band(QStringLiteral("pageheader"));
        const Band *footer = t->band(QStringLiteral("pagefooter"));
        const Band *columns = t->band(QStringLiteral("columns"));
        const Band *detail = t->band(QStringLiteral("detail"));
        const Band *title = t->band(QStringLiteral("title"));
        const Band *record = t->band(QStringLiteral("record"));
        const Band *summary = t->band(QStringLiteral("summary"));
        const Band *chart = t->band(QStringLiteral("chart"));
        // Header and footer are measured with the data of page 1 of 1; pages are drawn later by
        // make().
        const Data first = pageData(0, 1);
        headerH = bandHeight(header, &first);
        footerH = bandHeight(footer, &first);
        // Room between header and footer, with a gap after each one present. Example: page 841.9
        // pt high, margins 28, header 20, footer 14: 841.9 − 56 − 20 − 14 − 12 ≈ 739.9.
        const double avail = bottom - top - headerH - footerH - (header ? kGap : 0) - (footer ? kGap : 0);
        std::vector<Part> cur;
        double used = 0;
        auto newPage = [&] {
            plans.push_back(std::move(cur));
            cur.clear();
            used = 0;
        };
        // A rich band whole where it fits, else whole on the next page, else in parts
        // cut between lines, each as much as its page holds.
        auto rich = [&](const Band *b, int pos, const Data &d, double before) {
            const QString html = render(b->html, d);
            const double h = richHeight(html);
            // Moves to a new page only when the band would then fit whole; a band too tall for any
            // page is cut from where it stands.
            if (used > 0 && used + before + h + kGap > avail && before + h + kGap <= avail)
                newPage();
            if (used + before + h + kGap <= avail) {
                cur.push_back({Part::Rich, b, pos, 0, before, 0, h, {}});
                used += before + h + kGap;
                return;
            }
            const std::vector<RichLine> lines = richLines(html);
            double from = 0;
            for (;;) {
                const double room = avail - used - before - kGap;
                double to = breakAt(lines, from, from + room);
                // The rest fits here: the last part, its text taken up to past the end.
                if (h - from <= room + kEps) {
                    cur.push_back({Part::Rich, b, pos, 0, before, from, h - from, partText(lines, from, h + 1)});
                    used += before + h - from + kGap;
                    return;
                }
                // No line boundary within the room.
                if (to <= from + kEps) {
                    if (used > 0) {   // not a line more here: on the next page
                        newPage();
                        before = 0;
                        continue;
                    }
                    // On an empty page the cut falls at the room anyway, at least a point on, so
                    // the loop always advances.
                    to = from + std::max(room, 1.0);   // a line taller than a page
                }
                cur.push_back({Part::Rich, b, pos, 0, before, from, to - from, partText(lines, from, to)});
                newPage();
                from = to;
                before = 0;
            }
        };
        auto chartPart = [&] {
            // A chart is never split; it moves to a new page only when something is already on
            // this one.
            if (used > 0 && used + chartH > avail)
                newPage();
            cur.push_back({Part::Chart, chart, -1, 0, 0, 0, chartH, {}});
            used += chartH;
        };
        if (title)
            rich(title, -1, base, 0);
        if (chart)
            // Never taller than a page leaves room for.
            chartH = std::min(chart->chart.heightPt, std::max(20.0, avail - used - kGap)) + kGap;
        if (chart && chartFirst())
            chartPart();
        const int step = 256;   // rows between two reports of progress
        if (progress && !progress(0, rows))
            return false;
        if (detail) {
            const double colsH = bandHeight(columns, &first);
            studyDetail(detail);
            Part part{Part::Rows, detail, 0, 0, 0, 0, 0, {}};
            if (used > 0 && used + colsH > avail)
                newPage();
            used += colsH;
            for (int pos = 0; pos < rows; ++pos) {
                // Progress at rows 255, 511 and so on; a false answer abandons the plan.
                if (pos % step == step - 1 && progress && !progress(pos, rows))
                    return false;
                const double h = detailHeight(detail, pos);
                // A page holds at least one row, under the column titles.
                if (used + h > avail && (part.count > 0 || used > colsH + kEps)) {
                    // Each new page counts the column titles again, as make() draws them before
                    // every Rows part.
                    if (part.count > 0)
                        cur.push_back(part);
                    newPage();
                    part.pos = pos;
                    part.count = 0;
                    used = colsH;
                }
                ++part.count;
                used += h;
            }
            // With no rows the part is empty but still brings the column titles.
            cur.push_back(part);
        } else if (record) {
            for (int pos = 0; pos < rows; ++pos) {
                // Record bands report progress on every row, each one being laid out as rich text.
                if (progress && !progress(pos, rows))
                    return false;
                rich(record, pos, rowData(pos), 0);
            }
        }
        if (chart && !chartFirst())
            chartPart();
        if (summary)
            rich(summary, -1, base, kGap);
        plans.push_back(std::move(cur));
        // The final report of progress; a false answer there also drops the report.
        return !progress || progress(rows, rows);
    }

    PreparedPage make(int pageNo) const
    {
        PreparedPage pg;
        // Every page band sees this page's number and the full page count.
        const Data data = pageData(pageNo, int(plans.size()));
        double y = top;
        if (const Band *header = t->band(QStringLiteral("pageheader")))
            y += cells(&pg, header, y, -1, pageNo, &data) + kGap;
        for (const Part &p : plans[size_t(pageNo)]) {
            switch (p.kind) {
            case Part::Rich: {
                // A record band renders with its row's data, any other with the page data, as when
                // planned, so the heights agree.
                const QString html = render(p.band->html, p.pos >= 0 ? rowData(p.pos) : data);
                DrawItem it = item(DrawItem::Rich, QRectF(bodyX, y + p.before, bodyW, p.height), 0xff000000, html);
                it.fontPt = float(t->fontPt);
                it.from = float(p.from);
                it.partText = p.partText;
                pg.items.push_back(std::move(it));
                y += p.before + p.height + kGap;
                break;
            }
            case Part::Chart:
                y += drawChart(pg, y, data);
                break;
            case Part::Rows:
                if (const Band *columns = t->band(QStringLiteral("columns")))
                    y += cells(&pg, columns, y, -1, pageNo, &data);
                for (int k = 0; k < p.count; ++k)
                    y += cells(&pg, p.band, y, p.pos + k, pageNo, nullptr, p.pos + k);
                break;
            }
        }
        if (const Band *footer = t->band(QStringLiteral("pagefooter")))
            cells(&pg, footer, bottom - footerH, -1, pageNo, &data);
        return pg;
    }
};

} // namespace

std::unique_ptr<PreparedReport> prepare(const std::shared_ptr<const ReportTemplate> &tmpl, const ReportInput &input,
                                        const PreparedReport::Progress &progress)
{
    auto lay = std::make_shared<Layout>();
    lay->t = tmpl;
    lay->in = input;
    const QSizeF a4 = QPageSize(QPageSize::A4).size(QPageSize::Point);
    // A4 portrait or landscape, with the same margin on every side.
    lay->page = tmpl->landscape ? a4.transposed() : a4;
    lay->bodyX = tmpl->marginPt;
    lay->bodyW = lay->page.width() - 2 * tmpl->marginPt;
    lay->top = tmpl->marginPt;
    lay->bottom = lay->page.height() - tmpl->marginPt;
    // Rows are counted only for an active master; without any the report holds just its title,
    // chart and summary.
    lay->rows = input.master && input.master->isActive() ? input.master->recordCount() : 0;

    // Each value goes into the Mustache data, empty as false, and into the statics for
    // single-variable cells; later puts win, so program, report, printed and rows override a
    // variable of the same name.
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
    // Each list becomes a Mustache list of objects for {{#name}} sections.
    for (const auto &[name, records] : input.lists) {
        Data list{Data::type::list};
        for (const ReportInput::Record &r : records) {
            Data one{Data::type::object};
            for (const auto &[key, value] : r)
                one.set(key.toStdString(), textData(value));
            list.push_back(one);
        }
        lay->base.set(name.toStdString(), list);
    }
    // Totals are read from the current record: formatted under total.NAME, the dataset's text
    // under total.raw.NAME, both in the data and in the statics.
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
    if (!lay->plan(progress))
        return nullptr;
    // The callback holds the shared Layout as long as the report lives and makes each page when it
    // is asked for.
    auto report = std::make_unique<PreparedReport>(input.title, lay->page, int(lay->plans.size()),
                                                   [lay](int p) { return lay->make(p); });
    report->fontFamily = tmpl->fontFamily;
    report->css = tmpl->css;
    return report;
}

std::unique_ptr<PreparedReport> prepare(const std::shared_ptr<const ReportTemplate> &tmpl, const ReportInput &input,
                                        Preview &preview)
{
    const std::unique_ptr<ProgressWindow> window = preview.preparing();
    // A null window means nothing can stop the layout.
    return prepare(tmpl, input, [&](int done, int total) { return !window || window->step(done, total); });
}

} // namespace qor::report
