#pragma once
// A report template: an HTML file with CSS whose <section data-band="..."> blocks
// are the bands of the report, filled with Mustache. Long lists are laid out as
// cell bands (table rows drawn directly, one detail band per master row); the
// free-form parts (title, summary, a one-record recap) are rich text.

#include <QColor>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace kainjow::mustache {
template <typename T> class basic_mustache;
}

namespace qor::report {

using Mustache = kainjow::mustache::basic_mustache<std::string>;

// Text and lines of a cell row, from the CSS of its <tr style="...">.
struct RowStyle {
    double fontPt = 0;   // 0: the template's base size
    bool bold = false, italic = false;
    QColor color = Qt::black;
    QColor fill;          // background; invalid: none
    QColor alternate;     // every second detail row's background (data-alternate)
    double borderTop = 0, borderBottom = 0;   // line widths in points
    QColor borderColor = Qt::black;
    double height = 0;    // minimum row height in points
};

struct Cell {
    double width = 0;       // share of the body width, in percent
    int align = 0;          // Qt::Alignment flags
    bool bold = false;
    // The cell text: a fixed text, one variable, or a Mustache template.
    QString fixed;
    QString variable;       // the name of a cell that is just {{name}}
    std::shared_ptr<Mustache> tmpl;
};

struct CellRow {
    RowStyle style;
    std::vector<Cell> cells;
};

// A chart band: one chart over all the rows of the report.
struct ChartBand {
    struct Series {
        QString field;   // the row's field drawn
        QString name;    // the legend's text
        QColor color;
    };
    bool horizontal = false;   // data-chart="hbars"; "bars" draws upright bars
    double heightPt = 0;
    QString category;          // the row's field naming each group of bars
    std::shared_ptr<Mustache> title;   // over the report's variables; may be none
    int decimals = 2;
    std::vector<Series> series;
};

struct Band {
    enum Kind { Cells, Rich, Chart };
    QString name;
    int line = 0;   // where the band starts in the file
    Kind kind = Cells;
    std::vector<CellRow> rows;         // Cells
    std::shared_ptr<Mustache> html;    // Rich
    ChartBand chart;                   // Chart
};

class ReportTemplate {
public:
    enum class Error { None, Unreadable, Syntax };
    // Reads and checks the file; on failure the message names the file (and the line).
    static std::optional<ReportTemplate> load(const QString &path, Error *error, QString *message);

    QString path;
    QString css;          // the <style> of the file, for the rich bands
    bool landscape = false;
    double marginPt = 28.35;   // 10 mm
    QString fontFamily = QStringLiteral("Liberation Sans");
    double fontPt = 8;

    const Band *band(const QString &name) const;
    std::vector<Band> bands;
};

// Texts the user sees when a template cannot be used.
QString missingTemplateText(const QString &path);
QString unreadableTemplateText(const QString &path);
QString brokenTemplateText(const QString &path, int line, const QString &what);

} // namespace qor::report
