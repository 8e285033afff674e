/*
 * Holds laid-out report pages as lists of draw items in points, and turns them into painting, a
 * PDF or a binary .qrp file. Pages given by a maker function are built on first request by page()
 * and kept for the preview. writePdf and save go through pageOnce, so pages not yet kept are built
 * into a temporary and then dropped. Text items are broken into lines by textLines, using metrics
 * from a 72-dpi device as during layout, so wrapping is the same on any painter. Both writers go
 * through ReplacingFile and commit only when everything was written; load reads every format
 * version up to kVersion.
 */
#include "reports/prepared.h"

#include "reports/replacingfile.h"

#include <QAbstractTextDocumentLayout>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QTextDocument>

namespace qor::report {

namespace {
const quint32 kMagic = 0x51525054;   // "QRPT"
const quint16 kVersion = 3;   // 2: pages carry images; 3: rich text in parts


// These characters separate words in textLines. A run of them counts as one break, and none is
// kept at a line's ends.
bool breaksLine(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\n') || c == QLatin1Char('\t') || c == QLatin1Char('\r'); }
const QString kStopped = QStringLiteral("Uložení sestavy bylo přerušeno.");

// Maps a ReplacingFile fault to the user's message. Write and None share the disk-space text,
// which also serves for failures after opening.
QString notWritten(const QString &file, ReplacingFile::Fault fault)
{
    const QString name = QDir::toNativeSeparators(file);
    switch (fault) {
    case ReplacingFile::Fault::NotAFile:
        return QStringLiteral("Sestavu nelze uložit jako \"%1\": není to soubor, ale složka nebo zařízení.").arg(name);
    case ReplacingFile::Fault::NoFolder:
        return QStringLiteral("Soubor \"%1\" nelze zapsat: složka neexistuje nebo do ní nelze zapisovat.").arg(name);
    case ReplacingFile::Fault::None:
    case ReplacingFile::Fault::Write:
        break;
    }
    return QStringLiteral("Soubor \"%1\" se nepodařilo celý zapsat: na disku není dost místa nebo do složky nelze "
                          "zapisovat. Sestava nebyla uložena.")
        .arg(name);
}

// Whether the file ends with the given bytes.
bool endsWith(const QString &file, const QByteArray &tail)
{
    // False when the file cannot be opened or is shorter than the tail. The bytes from the tail's
    // start are compared exactly, so a file ending in "%%EOF\r\n" does not match "%%EOF\n".
    QFile f(file);
    return f.open(QIODevice::ReadOnly) && f.size() >= tail.size() && f.seek(f.size() - tail.size())
           && f.read(tail.size()) == tail;
}
} // namespace

// A single static image is made on first call and shared. Metrics and text layouts measured
// against it give sizes in points.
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

const QFontMetricsF &pointMetrics(const QString &family, double pt, bool bold, bool italic)
{
    // Asked for by every cell of every page: a few fonts, found by a look along a short list.
    struct Known {
        QString family;
        double pt;
        bool bold, italic;
        std::unique_ptr<QFontMetricsF> metrics;
    };
    // The cache gains one entry per new family, size and style, and is not cleared here.
    // unique_ptr keeps each metrics object at a fixed address, so references returned earlier
    // survive the vector reallocating.
    static std::vector<Known> known;
    // Sizes are compared exactly: 8 and 8.0 match, but 7.99 makes a new entry.
    for (const Known &k : known)
        if (k.pt == pt && k.bold == bold && k.italic == italic && k.family == family)
            return *k.metrics;
    QFont f(family);
    f.setPointSizeF(pt);
    f.setBold(bold);
    f.setItalic(italic);
    known.push_back({family, pt, bold, italic, std::make_unique<QFontMetricsF>(f, &pointDevice())});
    return *known.back().metrics;
}

QStringList textLines(const QString &text, const QFontMetricsF &metrics, double width)
{
    // A text that fits is returned unchanged, keeping its own spacing and line breaks. Only wider
    // texts are rebuilt from words joined by single spaces.
    if (metrics.horizontalAdvance(text) <= width)
        return {text};
    QStringList lines;
    QString line;
    qsizetype k = 0;
    while (k < text.size()) {
        while (k < text.size() && breaksLine(text[k]))
            ++k;
        qsizetype end = k;
        while (end < text.size() && !breaksLine(text[end]))
            ++end;
        // Reached only when the text ended in whitespace.
        if (end == k)
            break;
        QString word = text.mid(k, end - k);
        k = end;
        // For example, if "ab cd" fits but "ab cd ef" does not, ab and cd share a line and ef
        // starts the next.
        const QString joined = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        if (metrics.horizontalAdvance(joined) <= width) {
            line = joined;
            continue;
        }
        // The current line is emitted before a word that does not fit it. An empty line is not, so
        // a long first word leaves no blank line.
        if (!line.isEmpty())
            lines << line;
        line.clear();
        // A word wider than the cell goes in pieces that fit, at least a character each.
        while (metrics.horizontalAdvance(word) > width) {
            // n starts at 1, so each piece takes at least one character even when that character
            // alone is wider than the width; this keeps the loop moving.
            qsizetype n = 1;
            while (n < word.size() && metrics.horizontalAdvance(word.left(n + 1)) <= width)
                ++n;
            // A piece never ends between the two halves of a surrogate pair, so such a character
            // moves whole even if the piece then overflows.
            if (word[n - 1].isHighSurrogate() && n < word.size())
                ++n;
            lines << word.left(n);
            word.remove(0, n);
        }
        // The fitting remainder of a broken word starts the next line and may take following
        // words.
        line = word;
    }
    // A wide text of only whitespace still gives one empty line, so callers always get at least
    // one line.
    if (!line.isEmpty() || lines.isEmpty())
        lines << line;
    return lines;
}

QString PreparedPage::text() const
{
    QStringList lines;
    for (const DrawItem &it : items) {
        if (it.kind == DrawItem::Text)
            lines << it.text;
        else if (it.kind == DrawItem::Rich && !it.partText.isEmpty())
            lines << it.partText;
        else if (it.kind == DrawItem::Rich) {
            QTextDocument doc;
            doc.setHtml(it.text);
            // The raw text keeps non-breaking spaces; blocks and table cells become lines.
            QString raw = doc.toRawText();
            for (QChar &c : raw)
                if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c.unicode() == 0xfdd0
                    || c.unicode() == 0xfdd1)
                    c = QLatin1Char('\n');
            static const QRegularExpression blankLines(QStringLiteral("\n{2,}"));
            // Runs of blank lines left by nested blocks collapse to one break.
            raw.replace(blankLines, QStringLiteral("\n"));
            lines << raw.trimmed();
        }
    }
    return lines.join(QLatin1Char('\n'));
}

// Lazy form: pages_ gets one null slot per page, which page() fills through make_.
PreparedReport::PreparedReport(const QString &title, QSizeF pagePt, int pageCount, std::function<PreparedPage(int)> make)
    : title_(title), pagePt_(pagePt), count_(pageCount), make_(std::move(make))
{
    pages_.resize(size_t(count_));
}

// Eager form, as used by load(): every slot is filled and make_ stays empty, so neither page() nor
// pageOnce ever calls it.
PreparedReport::PreparedReport(const QString &title, QSizeF pagePt, std::vector<PreparedPage> pages)
    : title_(title), pagePt_(pagePt), count_(int(pages.size()))
{
    for (PreparedPage &p : pages)
        pages_.push_back(std::make_unique<PreparedPage>(std::move(p)));
}

const PreparedPage &PreparedReport::page(int index) const
{
    // index must lie in 0..pageCount()-1, because it indexes pages_ directly.
    std::unique_ptr<PreparedPage> &p = pages_[size_t(index)];
    if (!p)
        p = std::make_unique<PreparedPage>(make_(index));
    return *p;
}

const PreparedPage &PreparedReport::pageOnce(int index, PreparedPage &spare) const
{
    if (const std::unique_ptr<PreparedPage> &kept = pages_[size_t(index)])
        return *kept;
    // A page that is not kept is built into spare and not stored, so writing a long report holds
    // one unkept page at a time.
    spare = make_(index);
    return spare;
}

void PreparedReport::paint(QPainter &painter, int index) const { paint(painter, page(index)); }

void PreparedReport::paint(QPainter &painter, const PreparedPage &pg) const
{
    // Fonts are given in points of the page; the painter's device may have any resolution.
    const double dpi = painter.device()->logicalDpiY();
    // Font sizes are scaled by 72/dpi so text keeps its point size against coordinates in points.
    // On a 96-dpi device an 8-point item gets a 6-point font; at 72 dpi, as for the PDF, it stays
    // 8.
    const double toDevice = 72.0 / dpi;
    QFont font(fontFamily);
    QFont last;
    bool fontSet = false;
    qint64 textPen = -1;   // the colour of the pen the last text set; -1: another pen since
    for (const DrawItem &it : pg.items) {
        switch (it.kind) {
        case DrawItem::Fill:
            painter.fillRect(it.rect, QColor::fromRgba(it.color));
            break;
        case DrawItem::Line: {
            QPen pen(QColor::fromRgba(it.color));
            pen.setWidthF(it.lineWidth);
            painter.setPen(pen);
            painter.drawLine(it.rect.topLeft(), it.rect.bottomRight());
            // The line's pen replaces the text pen, so the next text item must set its pen again.
            fontSet = false;
            textPen = -1;
            break;
        }
        case DrawItem::Text: {
            font.setPointSizeF(it.fontPt * toDevice);
            font.setBold(it.bold);
            font.setItalic(it.italic);
            // setFont is skipped when the font equals the one last set, since consecutive cells
            // mostly share one.
            if (!fontSet || font != last) {
                painter.setFont(font);
                last = font;
                fontSet = true;
            }
            if (textPen != qint64(it.color)) {
                painter.setPen(QColor::fromRgba(it.color));
                textPen = it.color;
            }
            const int flags = it.align | Qt::AlignVCenter | Qt::TextDontClip | Qt::TextSingleLine;
            // Items that fitted whole at layout are drawn in one call. The rest are broken again
            // below.
            if (it.whole) {
                painter.drawText(it.rect, flags, it.text);
                break;
            }
            // Broken as when the page was laid out, whatever the device.
            const QFontMetricsF &m = pointMetrics(fontFamily, it.fontPt, it.bold, it.italic);
            const QStringList lines = textLines(it.text, m, it.rect.width());
            // The first line gets the height left after one lineSpacing for each further line, the
            // inverse of linesHeight. For example, a 30-point rect with three lines at 10-point
            // spacing gives a 10-point slot, and each line is centred in a slot of that height.
            const double slot = it.rect.height() - (lines.size() - 1) * m.lineSpacing();
            for (int k = 0; k < lines.size(); ++k)
                painter.drawText(QRectF(it.rect.x(), it.rect.y() + k * m.lineSpacing(), it.rect.width(), slot), flags,
                                 lines[k]);
            break;
        }
        case DrawItem::Rich: {
            // Laid out at 72 points per inch, as when the page was prepared.
            QTextDocument doc;
            // Measured on the 72-dpi device so that wrapping matches preparation.
            doc.documentLayout()->setPaintDevice(&pointDevice());
            doc.setDocumentMargin(0);
            QFont base(fontFamily);
            base.setPointSizeF(it.fontPt);
            doc.setDefaultFont(base);
            doc.setDefaultStyleSheet(css);
            doc.setHtml(it.text);
            doc.setTextWidth(it.rect.width());
            painter.save();
            // Shifting up by from and drawing only the band from..from+height shows just this part
            // of the document, at the item's top.
            painter.translate(it.rect.topLeft() - QPointF(0, it.from));
            doc.drawContents(&painter, QRectF(0, it.from, it.rect.width(), it.rect.height()));
            painter.restore();
            fontSet = false;
            textPen = -1;
            break;
        }
        case DrawItem::Image:
            // An Image item whose align is not an index into pg.images is skipped.
            if (it.align >= 0 && size_t(it.align) < pg.images.size()) {
                painter.save();
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(it.rect, pg.images[size_t(it.align)]);
                painter.restore();
            }
            break;
        }
    }
}

bool PreparedReport::writePdf(const QString &file, QString *error, const Progress &progress) const
{
    // Writing goes to a part file beside the target, and only commit() replaces the target. Any
    // early return therefore leaves an earlier file as it was.
    ReplacingFile out(file);
    if (!out.open()) {
        *error = notWritten(file, out.fault());
        return false;
    }
    QPdfWriter pdf(&out.device());
    if (!pdf.setPageSize(QPageSize(QPageSize::A4))
        || !pdf.setPageOrientation(landscape() ? QPageLayout::Landscape : QPageLayout::Portrait)) {
        *error = QStringLiteral("Nelze nastavit stránku A4.");
        return false;
    }
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    // At 72 dpi with no margins, one PDF unit is one point of the page, so items are drawn at
    // their own coordinates.
    pdf.setResolution(72);
    pdf.setTitle(title_);
    pdf.setCreator(QStringLiteral("Qorvena"));
    QPainter painter;
    if (!painter.begin(&pdf)) {
        *error = notWritten(file, ReplacingFile::Fault::Write);
        return false;
    }
    for (int p = 0; p < count_; ++p) {
        // The callback is asked before each page. Returning false ends the painter and leaves the
        // part uncommitted.
        if (progress && !progress(p, count_)) {
            painter.end();
            *error = kStopped;
            return false;
        }
        // The writer starts with one page, so new pages are added only between pages.
        if (p > 0)
            pdf.newPage();
        // Each spare is destroyed at the end of its iteration, freeing pages that were not kept.
        PreparedPage spare;
        paint(painter, pageOnce(p, spare));
    }
    // The writer does not tell a failed write: the part's own device does, and a
    // whole document ends with its end mark.
    if (!painter.end() || !endsWith(out.path(), QByteArrayLiteral("%%EOF\n")) || !out.commit()) {
        *error = notWritten(file, ReplacingFile::Fault::Write);
        return false;
    }
    return true;
}

bool PreparedReport::save(const QString &file, QString *error, const Progress &progress) const
{
    ReplacingFile out(file);
    if (!out.open()) {
        *error = notWritten(file, out.fault());
        return false;
    }
    QDataStream s(&out.device());
    // The stream version is fixed, and load() sets the same one, so the file reads back the same
    // under any Qt.
    s.setVersion(QDataStream::Qt_6_4);
    // The header order is magic, version, title, page size, font family, style sheet, page count.
    // load() reads in the same order.
    s << kMagic << kVersion << title_ << pagePt_ << fontFamily << css << qint32(count_);
    for (int p = 0; p < count_; ++p) {
        // Stopping returns before commit, so the part is dropped and the target is untouched.
        if (progress && !progress(p, count_)) {
            *error = kStopped;
            return false;
        }
        PreparedPage spare;
        const PreparedPage &pg = pageOnce(p, spare);
        s << quint32(pg.items.size());
        for (const DrawItem &it : pg.items)
            s << quint8(it.kind) << it.rect << it.text << qint32(it.align) << it.fontPt << it.bold << it.italic
              << quint32(it.color) << it.lineWidth << it.from << it.partText;
        s << quint32(pg.images.size());
        for (const QImage &img : pg.images)
            s << img;
    }
    // Any failed stream write shows in status. Only when there is none is the part renamed over
    // the target.
    if (s.status() != QDataStream::Ok || !out.commit()) {
        *error = notWritten(file, ReplacingFile::Fault::Write);
        return false;
    }
    return true;
}

std::unique_ptr<PreparedReport> PreparedReport::load(const QString &file, QString *error)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Soubor \"%1\" nelze otevřít.").arg(QDir::toNativeSeparators(file));
        return nullptr;
    }
    QDataStream s(&in);
    s.setVersion(QDataStream::Qt_6_4);
    quint32 magic = 0;
    quint16 version = 0;
    QString title, family, css;
    QSizeF size;
    qint32 count = 0;
    s >> magic >> version;
    const QString notOurs = QStringLiteral("Soubor \"%1\" není uložená tisková sestava programu Qorvena.")
                                .arg(QDir::toNativeSeparators(file));
    // Version 0, and any version newer than kVersion, is refused. Older versions are read with
    // fewer fields below.
    if (magic != kMagic || version < 1 || version > kVersion) {
        *error = notOurs;
        return nullptr;
    }
    s >> title >> size >> family >> css >> count;
    // Negative counts and an empty page size are refused before any page is read.
    if (s.status() != QDataStream::Ok || count < 0 || size.isEmpty()) {
        *error = notOurs;
        return nullptr;
    }
    std::vector<PreparedPage> pages;
    // The loops stop as soon as the stream fails, and the status check after them turns a short or
    // broken file into the error.
    for (qint32 p = 0; p < count && s.status() == QDataStream::Ok; ++p) {
        quint32 n = 0;
        s >> n;
        PreparedPage pg;
        for (quint32 k = 0; k < n && s.status() == QDataStream::Ok; ++k) {
            DrawItem it;
            quint8 kind = 0;
            qint32 align = 0;
            quint32 color = 0;
            s >> kind >> it.rect >> it.text >> align >> it.fontPt >> it.bold >> it.italic >> color >> it.lineWidth;
            // Items from versions 1 and 2 have no part fields, so they keep from 0 and an empty
            // partText and draw their whole rich text.
            if (version >= 3)
                s >> it.from >> it.partText;
            // A kind beyond Image has no enum value, so the file is refused.
            if (kind > DrawItem::Image) {
                *error = notOurs;
                return nullptr;
            }
            it.kind = DrawItem::Kind(kind);
            it.align = align;
            it.color = color;
            pg.items.push_back(std::move(it));
        }
        quint32 images = 0;
        // Pages from version 1 carry no image list.
        if (version >= 2)
            s >> images;
        for (quint32 k = 0; k < images && s.status() == QDataStream::Ok; ++k) {
            QImage img;
            s >> img;
            pg.images.push_back(std::move(img));
        }
        pages.push_back(std::move(pg));
    }
    if (s.status() != QDataStream::Ok) {
        *error = notOurs;
        return nullptr;
    }
    // Built in the eager form, so every page is present and no maker is needed. The family and
    // style sheet then replace the defaults.
    auto r = std::make_unique<PreparedReport>(title, size, std::move(pages));
    r->fontFamily = family;
    r->css = css;
    return r;
}

} // namespace qor::report
