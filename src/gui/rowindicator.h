#pragma once
// The row indicator of a grid: a narrow column of fixed rows with a mark on the current row's section.

#include <QHeaderView>
#include <QPainter>
#include <QTableView>

namespace qor {

class RowIndicatorHeader : public QHeaderView {
public:
    explicit RowIndicatorHeader(QTableView *grid) : QHeaderView(Qt::Vertical, grid), grid_(grid)
    {
        setSectionResizeMode(QHeaderView::Fixed);
        setDefaultSectionSize(kRowHeight);
        setFixedWidth(kWidth);
    }

    // Its size is fixed; Qt's own hint would measure the first and the last hundred rows
    // through the style sheet after every reset of a long list.
    QSize sizeHint() const override { return {kWidth, kRowHeight}; }

protected:
    void paintSection(QPainter *p, const QRect &rect, int logicalIndex) const override
    {
        QHeaderView::paintSection(p, rect, logicalIndex);
        if (logicalIndex != grid_->currentIndex().row())
            return;
        p->save();
        p->setClipping(false);   // the style sheet's section painting leaves a clip behind
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(Qt::black);
        const QPointF c = QRectF(rect).center();
        const QPointF mark[] = {{c.x() - 2.5, c.y() - 4}, {c.x() + 2.5, c.y()}, {c.x() - 2.5, c.y() + 4}};
        p->drawPolygon(mark, 3);
        p->restore();
    }

private:
    static constexpr int kWidth = 12, kRowHeight = 18;
    QTableView *grid_;
};

} // namespace qor
