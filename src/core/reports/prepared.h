#pragma once
// Prepared pages: what each page draws, in points from the page's top left.
// Pages of a long list are made when first asked for, so the first page shows
// at once; a saved report holds them all and reads back as it was.

#include "platform/preview.h"

#include <QColor>
#include <QFontMetricsF>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace qor::report {

struct DrawItem {
    enum Kind : quint8 { Text, Rich, Fill, Line, Image };
    Kind kind = Text;
    QRectF rect;            // Line: from the top left to the bottom right
    QString text;           // Text: the text, in as many lines as its width needs (textLines); Rich: its HTML
    int align = 0;          // Qt::Alignment of Text; Image: its index in the page's images
    float fontPt = 8;
    bool bold = false, italic = false;
    QRgb color = 0xff000000;   // text or line colour; Fill: the fill
    float lineWidth = 0;
    // Text that fits its width as it is, known when the page was laid out: drawn without breaking it
    // again. Not saved: a report read back breaks its texts when drawn.
    bool whole = false;
    // Rich text longer than a page is drawn in parts: this part starts so far down
    // the text and shows the text of its lines (a whole text: 0 and empty).
    float from = 0;
    QString partText;
};

struct PreparedPage {
    std::vector<DrawItem> items;
    std::vector<QImage> images;   // drawn by the Image items, scaled into their rects
    QString text() const;
};

// Metrics of a font in points (72 dots per inch), as the pages are laid out.
// A paint device of 72 dots per inch, on which one pixel is one point.
QImage &pointDevice();
const QFontMetricsF &pointMetrics(const QString &family, double pt, bool bold, bool italic);
// The lines of a text item: broken between words so that each fits the width,
// inside a word only when the word alone is wider.
QStringList textLines(const QString &text, const QFontMetricsF &metrics, double width);
// The height of a text item's rect for its lines: the first line's slot, the others a line each.
inline double linesHeight(double firstSlot, int lines, const QFontMetricsF &metrics)
{
    return firstSlot + (lines - 1) * metrics.lineSpacing();
}

class PreparedReport : public ReportPages {
public:
    PreparedReport(const QString &title, QSizeF pagePt, int pageCount, std::function<PreparedPage(int)> make);
    PreparedReport(const QString &title, QSizeF pagePt, std::vector<PreparedPage> pages);

    QString title() const override { return title_; }
    int pageCount() const override { return count_; }
    QString pageText(int page) const override { return this->page(page).text(); }
    const PreparedPage &page(int index) const;
    QSizeF pageSize() const { return pagePt_; }   // points
    bool landscape() const { return pagePt_.width() > pagePt_.height(); }
    QString fontFamily = QStringLiteral("Liberation Sans");
    QString css;   // style sheet of the rich items

    // Draws a page with one unit = one point; the painter may be scaled.
    void paint(QPainter &painter, int index) const;
    // Progress: pages done of all; false stops (the report was cancelled).
    using Progress = std::function<bool(int done, int total)>;
    // PDF, A4 pages. False with a Czech message when the file cannot be written whole or
    // the user stopped; an earlier file of that name then stays as it was.
    bool writePdf(const QString &file, QString *error, const Progress &progress = {}) const;
    // The prepared-report form (.qrp) that load() reads back, written as the PDF is.
    bool save(const QString &file, QString *error, const Progress &progress = {}) const;
    static std::unique_ptr<PreparedReport> load(const QString &file, QString *error);

private:
    // The page kept for the preview, else one made into spare for a single use: a file written
    // from a long list need not hold every page's items until the report is closed.
    const PreparedPage &pageOnce(int index, PreparedPage &spare) const;
    void paint(QPainter &painter, const PreparedPage &page) const;

    QString title_;
    QSizeF pagePt_;
    int count_;
    std::function<PreparedPage(int)> make_;
    mutable std::vector<std::unique_ptr<PreparedPage>> pages_;
};

} // namespace qor::report
