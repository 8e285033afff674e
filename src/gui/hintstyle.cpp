/*
 * Gives the whole application one tooltip look. HintStyle, a proxy over the style in use, shows
 * hints without delay, fully opaque, on a framed coloured panel. The tooltip palette and hintFont
 * set the background and the font. HintWrapper, an event filter on the application, catches each
 * tooltip event and shows plain hints broken into lines by wrapHint, leaving empty and rich-text
 * hints to Qt.
 */
#include "hintstyle.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTextLayout>
#include <QToolTip>

namespace qor {

namespace {

const QColor kBackground(255, 255, 176);
const QColor kFrame(128, 64, 0);
const int kPadding = 4;   // between the frame and the text

class HintStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget, QStyleHintReturn *ret) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return 0;
        if (hint == SH_ToolTipLabel_Opacity)
            return 255;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        // Qt's tip label takes this metric plus one as its margin, so the text sits kPadding
        // pixels inside the panel.
        if (metric == PM_ToolTipLabelFrameWidth)
            return kPadding - 1;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        if (element != PE_PanelTipLabel) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        painter->save();
        painter->setPen(kFrame);
        painter->setBrush(kBackground);
        // A one-pixel pen draws a rectangle one pixel past its right and bottom edges; shrinking
        // the rect keeps the frame inside the label.
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
};

// Shows a widget's plain hint wrapped; rich hints and hints a widget draws itself are left to Qt.
class HintWrapper : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() != QEvent::ToolTip || !o->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(o);
        auto *help = static_cast<QHelpEvent *>(e);
        QString tip = w->toolTip();
        // A row's own hint in a list.
        if (auto *view = qobject_cast<QAbstractItemView *>(w->parentWidget()); view && view->viewport() == w) {
            const QModelIndex index = view->indexAt(help->pos());
            tip = index.isValid() ? index.data(Qt::ToolTipRole).toString() : QString();
        }
        if (tip.isEmpty() || Qt::mightBeRichText(tip))
            return false;
        // Showing the text here and returning true keeps Qt from also showing the unwrapped hint.
        QToolTip::showText(help->globalPos(), wrapHint(tip, QToolTip::font()), w);
        // The balloon is a child of the control: a style sheet above it takes the room inside its frame.
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *label = qobject_cast<QLabel *>(top); label && label->inherits("QTipLabel") && label->isVisible()
                                                           && label->margin() < kPadding) {
                label->setMargin(kPadding);
                label->resize(label->sizeHint());
            }
        return true;
    }
};

} // namespace

QFont hintFont()
{
    // Where Tahoma is missing the font matching takes the system's sans-serif.
    QFont f(QStringLiteral("Tahoma"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(12);
    return f;
}

QString wrapHint(const QString &text, const QFont &font, int width)
{
    QStringList out;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Each line break typed in the hint starts a new paragraph. An empty paragraph stays as an
    // empty line, so "a\n\nb" keeps its blank line.
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        if (paragraph.isEmpty()) {
            out << QString();
            continue;
        }
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            QString part = paragraph.mid(line.textStart(), line.textLength());
            // Spaces left at the end of a broken line are chopped, but the last character stays,
            // so a line of one space remains one space.
            while (part.size() > 1 && part.back().isSpace())
                part.chop(1);
            out << part;
        }
        layout.endLayout();
    }
    return out.join(QLatin1Char('\n'));
}

void applyHintStyle(QApplication &app)
{
    // The proxy is built on a new instance of the style in use, looked up by its name, so only the
    // hint parts differ from it.
    QApplication::setStyle(new HintStyle(QApplication::style()->name()));
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, kBackground);
    QToolTip::setPalette(palette);
    QToolTip::setFont(hintFont());
    // A filter on the application sees the events of every object, which is how each control's
    // tooltip reaches HintWrapper.
    app.installEventFilter(new HintWrapper(&app));
}

} // namespace qor
