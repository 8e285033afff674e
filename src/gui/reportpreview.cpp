/*
 * Shows a prepared report in a modal preview window, one page at a time, and saves, opens, prints
 * and searches it. ReportPageView paints one page scaled by zoom and the points-to-pixels factor
 * inside a grey border. ReportPreviewWindow keeps the view's report, page, zoom and highlight, and
 * calls refresh after each change to sync the page spin box, the count label and the view size.
 * The fit mode (width or whole page) is reapplied on show, on resize and for a new report, until a
 * manual zoom sets it to None. ReportProgress opens a cancellable progress dialog only for long
 * work, and QtPreview shows the window and supplies that progress for preparing.
 */
#include "gui/reportpreview.h"

#include "platform/messages.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace qor {

namespace {
// Limits shared by zoomIn, zoomOut and applyFit.
constexpr double kMinZoom = 0.25, kMaxZoom = 6.0;
// Points to logical pixels at 100 %: a point is 1/72 in, a logical pixel 1/96 in.
constexpr double kPixelsPerPoint = 96.0 / 72.0;
constexpr int kPaper = 12;   // grey border around the page
// Work too short to need a progress window: pages saved or printed, rows prepared.
constexpr int kProgressPages = 20;
constexpr int kProgressRows = 1000;
} // namespace

void ReportPageView::updateSize()
{
    if (!report) {
        resize(0, 0);
        return;
    }
    // The size is the page in points times zoom times 96/72, plus the border on each side. For
    // example, an A4 page of 595 by 842 points at zoom 1 gives 793 by 1122 pixels, so 817 by 1146.
    const QSizeF s = report->pageSize() * zoom * kPixelsPerPoint;
    setFixedSize(int(s.width()) + 2 * kPaper, int(s.height()) + 2 * kPaper);
}

void ReportPageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(128, 128, 128));
    // With no report, or a page index outside the report, only the grey background is drawn.
    if (!report || page < 0 || page >= report->pageCount())
        return;
    const QSizeF s = report->pageSize() * zoom * kPixelsPerPoint;
    const QRectF paper(kPaper, kPaper, s.width(), s.height());
    // A dark copy of the paper, offset 3 pixels right and down, acts as its shadow.
    p.fillRect(paper.translated(3, 3), QColor(80, 80, 80));
    p.fillRect(paper, Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(paper.topLeft());
    // Page units are points; the fonts are sized for this device by paint().
    p.scale(zoom * kPixelsPerPoint, zoom * kPixelsPerPoint);
    report->paint(p, page);
    // The highlight is in page points, so it is drawn after the scale and widened by one point on
    // each side.
    if (!highlight.isEmpty())
        p.fillRect(highlight.adjusted(-1, -1, 1, 1), QColor(255, 200, 0, 110));
}

ReportPreviewWindow::ReportPreviewWindow(Messages &messages, QWidget *parent) : QDialog(parent), messages_(messages)
{
    setObjectName(QStringLiteral("reportPreview"));
    setWindowTitle(QStringLiteral("Náhled tiskové sestavy"));
    setModal(true);
    resize(1100, 800);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto *bar = new QHBoxLayout;
    layout->addLayout(bar);
    // Makes a flat toolbar button, connects its click to slot and appends it to the bar.
    auto button = [&](const char *name, const QString &text, const QString &hint, auto slot) {
        auto *b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        connect(b, &QToolButton::clicked, this, slot);
        bar->addWidget(b);
        return b;
    };
    button("zoomOut", QStringLiteral("−"), QStringLiteral("Zmenšit"), [this] { zoomOut(); });
    button("zoomIn", QStringLiteral("+"), QStringLiteral("Zvětšit"), [this] { zoomIn(); });
    button("fitWidth", QStringLiteral("Na šířku"), QStringLiteral("Přizpůsobit šířce okna"), [this] { fitWidth(); });
    button("wholePage", QStringLiteral("Celá strana"), QStringLiteral("Zobrazit celou stranu"), [this] { wholePage(); });
    bar->addSpacing(12);
    button("firstPage", QStringLiteral("|◀"), QStringLiteral("První strana"), [this] { gotoPage(0); });
    // Prior and next may pass an index outside the report, and gotoPage clamps it.
    button("priorPage", QStringLiteral("◀"), QStringLiteral("Předchozí strana"), [this] { gotoPage(page() - 1); });
    pageBox_ = new QSpinBox(this);
    pageBox_->setObjectName(QStringLiteral("pageNumber"));
    // The spin box counts pages from 1, one more than the view's zero-based index.
    pageBox_->setMinimum(1);
    bar->addWidget(pageBox_);
    // The check skips gotoPage when the value already matches the shown page.
    connect(pageBox_, &QSpinBox::valueChanged, this, [this](int v) {
        if (v - 1 != page())
            gotoPage(v - 1);
    });
    pageCount_ = new QLabel(this);
    pageCount_->setObjectName(QStringLiteral("pageCount"));
    bar->addWidget(pageCount_);
    button("nextPage", QStringLiteral("▶"), QStringLiteral("Další strana"), [this] { gotoPage(page() + 1); });
    button("lastPage", QStringLiteral("▶|"), QStringLiteral("Poslední strana"),
           [this] { gotoPage(report() ? report()->pageCount() - 1 : 0); });
    bar->addSpacing(12);
    button("openReport", QStringLiteral("Otevřít"), QStringLiteral("Otevřít uloženou sestavu"), [this] { chooseAndOpen(); });
    button("saveReport", QStringLiteral("Uložit"), QStringLiteral("Uložit sestavu (PDF nebo připravená sestava)"),
           [this] { chooseAndSave(); });
    button("printReport", QStringLiteral("Tisk"), QStringLiteral("Vytisknout sestavu"), [this] { print(); });
    bar->addSpacing(12);
    findEdit_ = new QLineEdit(this);
    findEdit_->setObjectName(QStringLiteral("findText"));
    findEdit_->setPlaceholderText(QStringLiteral("Hledat text"));
    findEdit_->setClearButtonEnabled(true);
    findEdit_->setMaximumWidth(200);
    bar->addWidget(findEdit_);
    // Enter in the field and the Najít další button share this action. It shows a message when
    // findNext finds nothing.
    auto find = [this] {
        if (!findNext(findEdit_->text()))
            messages_.show(QStringLiteral("Text \"%1\" nebyl v sestavě nalezen.").arg(findEdit_->text()));
    };
    connect(findEdit_, &QLineEdit::returnPressed, this, find);
    button("findNext", QStringLiteral("Najít další"), QStringLiteral("Najít další výskyt textu"), find);
    bar->addStretch(1);
    auto *close = new QPushButton(QStringLiteral("Zavřít"), this);
    close->setObjectName(QStringLiteral("closePreview"));
    close->setAutoDefault(false);   // Enter belongs to the find field
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    bar->addWidget(close);

    scroll_ = new QScrollArea(this);
    scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    scroll_->setBackgroundRole(QPalette::Dark);
    // The view gets no parent here; setWidget makes the scroll area its owner.
    view_ = new ReportPageView;
    scroll_->setWidget(view_);
    layout->addWidget(scroll_, 1);
}

// The page, highlight and find position are reset for the new report. The title changes only for a
// non-null report, so clearing the report keeps the old title.
void ReportPreviewWindow::setReport(const report::PreparedReport *r)
{
    view_->report = r;
    view_->page = 0;
    view_->highlight = {};
    foundPage_ = foundItem_ = -1;
    if (r)
        setWindowTitle(QStringLiteral("Náhled tiskové sestavy – %1").arg(r->title()));
    // applyFit runs first so that refresh sizes the view at the new zoom.
    applyFit();
    refresh();
}

void ReportPreviewWindow::refresh()
{
    const int count = report() ? report()->pageCount() : 0;
    // Signals are blocked so setting the value does not reach the valueChanged handler. The
    // maximum stays at least 1, so an empty report still has a valid range.
    pageBox_->blockSignals(true);
    pageBox_->setMaximum(std::max(1, count));
    pageBox_->setValue(page() + 1);
    pageBox_->blockSignals(false);
    pageCount_->setText(QStringLiteral("z %1").arg(count));
    view_->updateSize();
    view_->update();
}

void ReportPreviewWindow::gotoPage(int index)
{
    if (!report())
        return;
    // Clamps into the page range: on a 5-page report, index 7 becomes 4 and -1 becomes 0. Moving
    // to another page clears the highlight, while staying on the same page keeps it.
    index = std::clamp(index, 0, report()->pageCount() - 1);
    if (index != view_->page)
        view_->highlight = {};
    view_->page = index;
    refresh();
    // A new page is shown from its top.
    scroll_->verticalScrollBar()->setValue(0);
}

void ReportPreviewWindow::zoomIn()
{
    fit_ = Fit::None;
    // Each step scales by 1.25 within 0.25 to 6, for example 1.0, then 1.25, then 1.5625. Any
    // manual zoom drops the fit mode, so resizing no longer changes the zoom.
    view_->zoom = std::min(kMaxZoom, view_->zoom * 1.25);
    refresh();
}

void ReportPreviewWindow::zoomOut()
{
    fit_ = Fit::None;
    view_->zoom = std::max(kMinZoom, view_->zoom / 1.25);
    refresh();
}

void ReportPreviewWindow::fitWidth()
{
    fit_ = Fit::Width;
    applyFit();
    refresh();
}

void ReportPreviewWindow::wholePage()
{
    fit_ = Fit::Page;
    applyFit();
    refresh();
}

void ReportPreviewWindow::applyFit()
{
    if (!report() || fit_ == Fit::None)
        return;
    // The page size at zoom 1, in logical pixels.
    const QSizeF page = report()->pageSize() * kPixelsPerPoint;
    // The room inside the scroll area, less a vertical scroll bar that may come.
    const int bar = scroll_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Example: a 1080-pixel-wide scroll area with a 17-pixel bar leaves 1080 - 47 = 1033. With an
    // A4 page 793.3 pixels wide, the zoom is about 1.30. Whole page also takes the height ratio
    // when that is smaller.
    const QSize room = scroll_->size() - QSize(2 * kPaper + 6 + bar, 2 * kPaper + 6);
    double z = room.width() / page.width();
    if (fit_ == Fit::Page)
        z = std::min(z, room.height() / page.height());
    view_->zoom = std::clamp(z, kMinZoom, kMaxZoom);
}

void ReportPreviewWindow::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Fitting again once shown means the scroll area's real size is used.
    applyFit();
    refresh();
}

void ReportPreviewWindow::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    applyFit();
    refresh();
}

// Searches item by item from just after the last hit and wraps over every page once. A new text
// restarts from the first item of the current page.
bool ReportPreviewWindow::findNext(const QString &text)
{
    if (!report() || text.isEmpty())
        return false;
    if (text != lastFind_) {
        lastFind_ = text;
        foundPage_ = page();
        foundItem_ = -1;
    }
    const int count = report()->pageCount();
    // A foundPage_ of -1, left by a failed search, starts at page 0.
    int p = std::max(0, foundPage_);
    int from = foundItem_ + 1;
    // Only the first page visited starts at from; each later page starts at item 0. For example,
    // with 3 pages and the last hit at item 4 of page 2, it searches page 2 from item 5, then
    // pages 0 and 1.
    for (int n = 0; n < count; ++n, p = (p + 1) % count, from = 0) {
        const auto &items = report()->page(p).items;
        for (int k = from; k < int(items.size()); ++k) {
            const report::DrawItem &it = items[size_t(k)];
            bool hit = false;
            if (it.kind == report::DrawItem::Text)
                hit = it.text.contains(text, Qt::CaseInsensitive);
            else if (it.kind == report::DrawItem::Rich)
                hit = report::PreparedPage{{it}, {}}.text().contains(text, Qt::CaseInsensitive);
            if (hit) {
                foundPage_ = p;
                foundItem_ = k;
                // gotoPage clears the highlight when the page changes, so the highlight is set
                // after the call.
                gotoPage(p);
                view_->highlight = it.rect;
                view_->update();
                const double s = view_->zoom * kPixelsPerPoint;
                // The item's centre in points is scaled to pixels and shifted by the border, then
                // scrolled into view.
                scroll_->ensureVisible(int(it.rect.center().x() * s) + kPaper, int(it.rect.center().y() * s) + kPaper);
                return true;
            }
        }
    }
    // With no hit, the find state is cleared, so repeating the same text starts again from the
    // current page.
    foundPage_ = -1;
    foundItem_ = -1;
    lastFind_.clear();
    view_->highlight = {};
    view_->update();
    return false;
}

ReportProgress::ReportProgress(const QString &label, QWidget *parent, int minimumSteps, int delayMs)
    : label_(label), parent_(parent), minimumSteps_(minimumSteps), delayMs_(delayMs)
{
}

ReportProgress::~ReportProgress() = default;

bool ReportProgress::step(int done, int total)
{
    // Work with a total below minimumSteps never gets a dialog and is never cancelled.
    if (total < minimumSteps_)
        return true;   // too short to need a window
    if (!dialog_) {
        // The dialog is created at the first step of long work; QProgressDialog itself stays
        // hidden until delayMs has passed.
        dialog_ = std::make_unique<QProgressDialog>(label_, QStringLiteral("Storno"), 0, total, parent_);
        dialog_->setObjectName(QStringLiteral("reportProgress"));
        dialog_->setWindowTitle(QStringLiteral("Tisková sestava"));
        dialog_->setWindowModality(Qt::WindowModal);
        dialog_->setMinimumDuration(delayMs_);
    }
    dialog_->setValue(done);
    // Processing events here lets the dialog paint and lets Storno be clicked during the work.
    QApplication::processEvents();
    return !dialog_->wasCanceled();
}

bool ReportPreviewWindow::saveTo(const QString &file)
{
    if (!report())
        return false;
    QString error;
    bool ok = false;
    {
        // The progress window lives in its own scope, so it is destroyed before any error message
        // is shown.
        ReportProgress window(QStringLiteral("Ukládání sestavy..."), this, kProgressPages);
        const auto step = [&](int done, int total) { return window.step(done, total); };
        // A .pdf ending, in any case, writes a PDF; any other name is written in the
        // prepared-report form.
        ok = file.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive) ? report()->writePdf(file, &error, step)
                                                                         : report()->save(file, &error, step);
    }
    if (!ok)
        messages_.show(error, MsgKind::Error);
    return ok;
}

bool ReportPreviewWindow::openFrom(const QString &file)
{
    QString error;
    std::unique_ptr<report::PreparedReport> r = report::PreparedReport::load(file, &error);
    if (!r) {
        messages_.show(error, MsgKind::Error);
        return false;
    }
    // The window owns a loaded report so it outlives this call, and it replaces any report loaded
    // earlier.
    loaded_ = std::move(r);
    setReport(loaded_.get());
    return true;
}

void ReportPreviewWindow::chooseAndSave()
{
    QString filter;
    const QString file = QFileDialog::getSaveFileName(
        this, QStringLiteral("Uložit sestavu"), report() ? report()->title() : QString(),
        QStringLiteral("Dokument PDF (*.pdf);;Připravená sestava Qorvena (*.qrp)"), &filter);
    if (file.isEmpty())
        return;
    QString name = file;
    // A name without a dot gets the chosen filter's extension, so "prehled" with the PDF filter
    // becomes "prehled.pdf". A name such as "a.b" is kept as typed, and saveTo then picks the
    // format from its ending.
    const bool pdf = filter.contains(QLatin1String("*.pdf"));
    if (!name.contains(QLatin1Char('.')))
        name += pdf ? QStringLiteral(".pdf") : QStringLiteral(".qrp");
    saveTo(name);
}

void ReportPreviewWindow::chooseAndOpen()
{
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Otevřít sestavu"), {},
                                                      QStringLiteral("Připravená sestava Qorvena (*.qrp)"));
    if (!file.isEmpty())
        openFrom(file);
}

void ReportPreviewWindow::print()
{
    if (!report())
        return;
    // A4 in the report's orientation, full page so drawing starts at the paper's corner, with the
    // whole report offered as the range.
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(report()->landscape() ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setFullPage(true);
    printer.setDocName(report()->title());
    printer.setFromTo(1, report()->pageCount());
    QPrintDialog dialog(&printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog's page numbers start at 1; they become zero-based indexes and are capped at the
    // last page. Current page prints only the page on screen.
    int from = 0, to = report()->pageCount() - 1;
    if (printer.printRange() == QPrinter::PageRange) {
        from = std::max(0, printer.fromPage() - 1);
        to = std::min(to, printer.toPage() - 1);
    } else if (printer.printRange() == QPrinter::CurrentPage)
        from = to = page();
    QPainter painter;
    if (!painter.begin(&printer)) {
        messages_.show(QStringLiteral("Tiskárnu nelze použít."), MsgKind::Error);
        return;
    }
    ReportProgress window(QStringLiteral("Tisk sestavy..."), this, kProgressPages);
    // Printer dots per point; at 600 dpi, for example, s is about 8.33.
    const double s = printer.resolution() / 72.0;
    for (int p = from; p <= to; ++p) {
        // Pressing Storno in the progress window aborts the print job.
        if (!window.step(p - from, to - from + 1)) {
            printer.abort();
            return;
        }
        // A new sheet is started only between pages, never before the first one.
        if (p > from)
            printer.newPage();
        painter.save();
        painter.scale(s, s);
        report()->paint(painter, p);
        painter.restore();
    }
    painter.end();
}

void QtPreview::show(ReportPages &pages)
{
    // Only prepared reports can be shown; any other ReportPages is ignored.
    auto *prepared = dynamic_cast<report::PreparedReport *>(&pages);
    if (!prepared)
        return;
    // The window lives only for this call, which fits setReport's rule that a report is kept only
    // while shown.
    ReportPreviewWindow window(messages_, parent);
    window.setReport(prepared);
    window.exec();
}

std::unique_ptr<ProgressWindow> QtPreview::preparing()
{
    // Preparation shows progress only for at least 1000 rows, and only after progressDelayMs.
    return std::make_unique<ReportProgress>(QStringLiteral("Příprava sestavy..."), parent, kProgressRows, progressDelayMs);
}

} // namespace qor
