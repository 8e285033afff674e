#pragma once
// The row indicator of a grid: a mark on the current row's section.

#include <QHeaderView>
#include <QPainter>
#include <QTableView>

namespace qor {

class RowIndicatorHeader : public QHeaderView {
public:
    explicit RowIndicatorHeader(QTableView *grid) : QHeaderView(Qt::Vertical, grid), grid_(grid) {}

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
    QTableView *grid_;
};

} // namespace qor
