#pragma once
// Where an on-map control goes so that nothing the station floats over the map (its panes and
// edge buttons, separate windows that take the clicks there) lies over it.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>

namespace mapctl {

// The corner a control keeps to.
enum class Corner { TopLeft, BottomLeft };

// The top-left point of an `item` in a `canvas` (both in the same pixels, origin top-left),
// nearest its `corner` and at least `minLeft` from the left edge, where it meets none of the
// `covered` rectangles: first along the corner's edge (right of what covers it), then away from
// that edge (below, or above, what covers it). With no such place, the corner itself.
QPoint ClearSpot(const QSize& canvas, const QSize& item, const QVector<QRect>& covered, int minLeft, Corner corner);

} // namespace mapctl
