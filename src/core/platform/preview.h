#pragma once
// The report preview: the program shows prepared pages in a modal window; a
// test reads their text. The command goes on only after the preview closes.

#include <QString>
#include <memory>

namespace qor {

// Prepared pages as the preview sees them.
class ReportPages {
public:
    virtual ~ReportPages() = default;
    virtual QString title() const = 0;
    virtual int pageCount() const = 0;
    // The text drawn on a page, item by item, one line each.
    virtual QString pageText(int page) const = 0;
};

// A progress window with "Storno", open while the object lives.
class ProgressWindow {
public:
    virtual ~ProgressWindow() = default;
    // done of total steps; false once the user pressed "Storno".
    virtual bool step(int done, int total) = 0;
};

class Preview {
public:
    virtual ~Preview() = default;
    // Shows the report modally; returns when the user closed the preview.
    virtual void show(ReportPages &report) = 0;
    // The progress window while a report is prepared; none: the work goes on unseen.
    virtual std::unique_ptr<ProgressWindow> preparing() { return nullptr; }
};

} // namespace qor
