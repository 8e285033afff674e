#pragma once
// The program's hint style: every control hint is a balloon with left-aligned
// text wrapped at 250 pixels, background RGB(255, 255, 176), frame RGB(128, 64, 0),
// Tahoma (where the system has it, else the nearest sans-serif) of 12 pixels in
// the system's tooltip text colour, shown without delay.

#include <QFont>
#include <QString>

class QApplication;

namespace qor {

inline constexpr int kHintWidth = 250;

// The hint font.
QFont hintFont();
// A plain hint broken into lines no wider than width pixels in font; its own line breaks stay.
QString wrapHint(const QString &text, const QFont &font, int width = kHintWidth);
// Applies the style to the whole program; once, at the start.
void applyHintStyle(QApplication &app);

} // namespace qor
