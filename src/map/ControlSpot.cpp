/*
 * Finds a spot for an on-map control clear of covered rectangles: candidates are the corner's edge
 * and each cover's far sides, tried row by row nearest the corner first.
 */
#include "ControlSpot.h"

#include <algorithm>

namespace mapctl {

namespace {
// Room left between a control and what covers the map beside it.
constexpr int kGap = 4;
} // namespace

QPoint ClearSpot(const QSize& canvas, const QSize& item, const QVector<QRect>& covered, int minLeft, Corner corner)
{
    const bool top = corner == Corner::TopLeft;
    const int edgeY = top ? 0 : canvas.height() - item.height();
    QVector<int> xs{minLeft};
    QVector<int> ys{edgeY};
    for (const QRect& r : covered) {
        // A cover whose right() is 99 gives x 104, since right() is inclusive and 100 is its first
        // free column.
        xs << r.right() + 1 + kGap;
        ys << (top ? r.bottom() + 1 + kGap : r.top() - kGap - item.height());
    }
    std::sort(xs.begin(), xs.end());
    // Nearest the corner's edge first.
    std::sort(ys.begin(), ys.end(), [top](int a, int b) { return top ? a < b : a > b; });
    for (int y : ys) {
        if (y < 0 || y + item.height() > canvas.height())
            continue;
        for (int x : xs) {
            if (x < minLeft || x + item.width() > canvas.width())
                continue;
            const QRect spot(QPoint(x, y), item);
            if (std::none_of(covered.begin(), covered.end(), [&spot](const QRect& r) { return r.intersects(spot); }))
                return spot.topLeft();
        }
    }
    // With no free spot, the corner, with y held at 0 when the item is taller than the canvas.
    return QPoint(minLeft, std::max(0, edgeY));
}

} // namespace mapctl
