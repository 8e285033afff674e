#pragma once
// The report preview window: the prepared pages at a chosen zoom, page by page,
// with open and save (PDF or our prepared-report form), print, find and close.

#include "platform/preview.h"
#include "reports/prepared.h"

#include <QDialog>
#include <QPointer>
#include <memory>

class QLabel;
class QLineEdit;
class QScrollArea;
class QSpinBox;
class QProgressDialog;

namespace qor {

class Messages;

class ReportPageView : public QWidget {
    Q_OBJECT
public:
    explicit ReportPageView(QWidget *parent = nullptr) : QWidget(parent) {}
    const report::PreparedReport *report = nullptr;
    int page = 0;
    double zoom = 1.0;          // screen pixels per point, before the screen's own scaling
    QRectF highlight;           // a found text, in points; empty: none
    void updateSize();

protected:
    void paintEvent(QPaintEvent *e) override;
};

// The progress window of long report work, with "Storno": shown only for work of
// at least minimumSteps steps, and only once it has lasted delayMs.
class ReportProgress : public ProgressWindow {
public:
    ReportProgress(const QString &label, QWidget *parent, int minimumSteps, int delayMs = 300);
    ~ReportProgress() override;
    bool step(int done, int total) override;

private:
    QString label_;
    QWidget *parent_;
    int minimumSteps_, delayMs_;
    std::unique_ptr<QProgressDialog> dialog_;
};

class ReportPreviewWindow : public QDialog {
    Q_OBJECT
public:
    enum class Fit { None, Width, Page };
    ReportPreviewWindow(Messages &messages, QWidget *parent = nullptr);

    // Shows this report; the window keeps it only while it is shown (or owns a loaded one).
    void setReport(const report::PreparedReport *report);
    const report::PreparedReport *report() const { return view_->report; }
    int page() const { return view_->page; }
    double zoom() const { return view_->zoom; }
    QRectF highlight() const { return view_->highlight; }

    // Commands, public so that tests drive them as the buttons do.
    void gotoPage(int index);
    void zoomIn();
    void zoomOut();
    void fitWidth();
    void wholePage();
    // Finds the text after the last find (from the current page when there was none); false when there is no more.
    bool findNext(const QString &text);
    // Saves as PDF (a name ending .pdf) or as our prepared-report form; false after a message.
    bool saveTo(const QString &file);
    // Opens a saved report in place of the shown one; false after a message.
    bool openFrom(const QString &file);
    void print();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    Messages &messages_;
    ReportPageView *view_;
    QScrollArea *scroll_;
    QSpinBox *pageBox_;
    QLabel *pageCount_;
    QLineEdit *findEdit_;
    Fit fit_ = Fit::Width;
    std::unique_ptr<report::PreparedReport> loaded_;
    int foundPage_ = -1, foundItem_ = -1;
    QString lastFind_;

    void applyFit();
    void refresh();
    void chooseAndSave();
    void chooseAndOpen();
};

// The preview of the running program: the window, modal.
class QtPreview : public Preview {
public:
    explicit QtPreview(Messages &messages) : messages_(messages) {}
    QWidget *parent = nullptr;
    int progressDelayMs = 300;   // how long preparing goes unseen before its window shows
    void show(ReportPages &report) override;
    std::unique_ptr<ProgressWindow> preparing() override;

private:
    Messages &messages_;
};

} // namespace qor
