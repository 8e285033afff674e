#pragma once
// The report preview: the program shows prepared pages in a modal window; a
// test reads their text. The command goes on only after the preview closes.

#include <QString>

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

class Preview {
public:
    virtual ~Preview() = default;
    // Shows the report modally; returns when the user closed the preview.
    virtual void show(ReportPages &report) = 0;
};

} // namespace qor
