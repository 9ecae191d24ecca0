/*
 * Derives the frameless main window's edge hit tests, drag and restore rectangles, floating-pane
 * positions, video splitter settings and status-bar source texts. ReadStyleSheet reads a file;
 * every other function depends only on its arguments and static text tables. Any of them can be
 * called in any order. Texts come back untranslated, as QT_TRANSLATE_NOOP markers, for the caller
 * to translate in context "Vistrel".
 */
#include "frame_layout.h"

#include <QCoreApplication>
#include <QFile>
#include <cstdlib>

#include "LinkState.h"

namespace frame {

int HitTestEdges(const QRect& g, const QPoint& p)
{
    int flags = EDGE_NONE;
    // Each edge is tested on its own, so a point near two edges gets both flags. For g = (0,0
    // 800x600) and p = (2,598), x is 2 from the left and y is 1 from bottom() = 599, which gives
    // 2|8 = 10, the bottom-left corner. In a window under about 10 px wide, left and right can
    // both be set (6), which matches no zone.
    if (std::abs(p.x() - g.left()) < kEdgeMargin)
        flags |= EDGE_LEFT;
    if (std::abs(p.x() - g.right()) < kEdgeMargin)
        flags |= EDGE_RIGHT;
    if (std::abs(p.y() - g.top()) < kEdgeMargin)
        flags |= EDGE_TOP;
    if (std::abs(p.y() - g.bottom()) < kEdgeMargin)
        flags |= EDGE_BOTTOM;
    return flags;
}

Qt::CursorShape CursorForZone(int zone)
{
    // Only the eight edge and corner values have a resize shape; combinations such as 6 or 15 fall
    // to the arrow.
    switch (zone) {
    case EDGE_TOP:
    case EDGE_BOTTOM:
        return Qt::SizeVerCursor;
    case EDGE_LEFT:
    case EDGE_RIGHT:
        return Qt::SizeHorCursor;
    case EDGE_TOP_LEFT:
    case EDGE_BOTTOM_RIGHT:
        return Qt::SizeFDiagCursor;
    case EDGE_TOP_RIGHT:
    case EDGE_BOTTOM_LEFT:
        return Qt::SizeBDiagCursor;
    default:
        return Qt::ArrowCursor;
    }
}

QRect ResizedRect(const QRect& pressGeom, int zone, const QPoint& delta)
{
    // Every drag starts again from the rectangle at the press, so the deltas do not add up, and
    // the opposite edges stay fixed. For a press rectangle of (100,100 400x300), EDGE_TOP_LEFT and
    // a delta of (-20,10), the top-left moves to (80,110), which gives 420x290.
    QRect r = pressGeom;
    switch (zone) {
    case EDGE_TOP: r.setTop(r.top() + delta.y()); break;
    case EDGE_LEFT: r.setLeft(r.left() + delta.x()); break;
    case EDGE_TOP_LEFT: r.setTopLeft(r.topLeft() + delta); break;
    case EDGE_RIGHT: r.setRight(r.right() + delta.x()); break;
    case EDGE_TOP_RIGHT: r.setTopRight(r.topRight() + delta); break;
    case EDGE_BOTTOM: r.setBottom(r.bottom() + delta.y()); break;
    case EDGE_BOTTOM_LEFT: r.setBottomLeft(r.bottomLeft() + delta); break;
    case EDGE_BOTTOM_RIGHT: r.setBottomRight(r.bottomRight() + delta); break;
    default: break;
    }
    return r;
}

bool ResizeAllowed(const QRect& r, int minimumWidth)
{
    // Height is not checked here.
    return r.width() > minimumWidth;
}

// With a 1920x1040 work area, a normal rectangle is kept only if it is narrower than 1910 or
// shorter than 1030.
QRect RestoredRect(const QRect& normal, const QRect& workArea, const QSize& minimum)
{
    // A window the operator made as tall as the work area but narrower (or as wide but
    // shorter) is still a rectangle of the operator's own.
    if (normal.isValid() && workArea.contains(normal)
        && (normal.width() < workArea.width() - 2 * kEdgeMargin || normal.height() < workArea.height() - 2 * kEdgeMargin))
        return normal;
    // For 1920x1040 this gives 1536x832. expandedTo raises the size to the minimum, and boundedTo
    // then caps it at the work area, so a minimum larger than the screen is cut back.
    const QSize size = (workArea.size() * 4 / 5).expandedTo(minimum).boundedTo(workArea.size());
    QRect r(QPoint(0, 0), size);
    r.moveCenter(workArea.center());
    return r;
}

QSize MinimumForWorkArea(const QSize& formMinimum, const QSize& workArea)
{
    // boundedTo works on each dimension separately: a minimum of 1280x800 on a 1366x728 work area
    // gives 1280x728.
    if (workArea.isEmpty())
        return formMinimum;
    return formMinimum.boundedTo(workArea);
}

QRect StatPaneHolderRect(const QRect& window, int toolBarHeight, int paneWidth, int centralHeight)
{
    // The result is in the same coordinates as `window`. For a window at (100,50), a 40 px tool
    // bar, a 200 px pane and a 700 px central widget, it gives (102,90 200x648).
    return QRect(window.x() + 2, window.y() + toolBarHeight, paneWidth, centralHeight - 52);
}

QPoint StatPaneButtonPos(const QRect& window, int toolBarHeight, int centralHeight,
                         int buttonHeight, bool paneVisible, int paneWidth)
{
    // Integer halves: with window y 50, tool bar 40, central 700 and button 40, y = 50+40+350-20 =
    // 420.
    const int y = window.y() + toolBarHeight + centralHeight / 2 - buttonHeight / 2;
    const int x = paneVisible ? window.x() + paneWidth + 2 : window.x() + 2;
    return QPoint(x, y);
}

QPoint CtrlPaneButtonPos(int videoRightScreenX, int holderWidth, int statPaneButtonScreenY)
{
    return QPoint(videoRightScreenX - holderWidth, statPaneButtonScreenY);
}

QPoint PlayCtrlPanePos(const QRect& window, const QRect& central, const QSize& video1,
                       const QSize& pane)
{
    // For video 800x450 and pane 400x60, the offsets inside the central widget are (200,388). An
    // odd width difference drops its half pixel.
    return QPoint(window.x() + central.x() + (video1.width() - pane.width()) / 2,
                  window.y() + central.y() + video1.height() - pane.height() - 2);
}

QPoint BottomMapButtonPos(const QSize& videoPair, int holderHeight)
{
    return QPoint(videoPair.width() / 2, videoPair.height() - holderHeight);
}

QPoint MarkerTopLeft(const QPoint& p, const QSize& marker)
{
    return QPoint(p.x() - marker.width() / 2, p.y() - marker.height() / 2);
}

VideoLayout VideoLayoutFor(int mode)
{
    // A mode outside 0..3 returns the defaults, with valid false. The single-window modes give the
    // other window weight 0 and no handle, and leave the orientation unchanged.
    VideoLayout l;
    switch (mode) {
    case VIDEO_WIN1:
        l.valid = true; l.handleWidth = 0; l.sizes[0] = 1; l.sizes[1] = 0;
        break;
    case VIDEO_WIN2:
        l.valid = true; l.handleWidth = 0; l.sizes[0] = 0; l.sizes[1] = 1;
        break;
    case VIDEO_SIDE_BY_SIDE:
        l.valid = true; l.handleWidth = 5; l.orientation = Qt::Horizontal;
        l.sizes[0] = 1; l.sizes[1] = 1;
        break;
    case VIDEO_TOP_BOTTOM:
        l.valid = true; l.handleWidth = 5; l.orientation = Qt::Vertical;
        l.sizes[0] = 1; l.sizes[1] = 1;
        break;
    default:
        break;
    }
    return l;
}

QVector<const char*> StatusLeftPieces(const WindowStatus (&windows)[2], int replayState)
{
    // Pieces end in two spaces as separators, except window 2's recording text, which can only be
    // the last piece.
    static const char* const kConnected[2] = {QT_TRANSLATE_NOOP("Vistrel", "视频1已连接  "),
                                              QT_TRANSLATE_NOOP("Vistrel", "视频2已连接  ")};
    static const char* const kWaiting[2] = {QT_TRANSLATE_NOOP("Vistrel", "视频1等待图像  "),
                                            QT_TRANSLATE_NOOP("Vistrel", "视频2等待图像  ")};
    static const char* const kRecording[2] = {QT_TRANSLATE_NOOP("Vistrel", "视频1录制中  "),
                                              QT_TRANSLATE_NOOP("Vistrel", "视频2录制中")};
    QVector<const char*> pieces;
    for (int i = 0; i < 2; ++i) {
        // Order per window is link, then replay for window 1 only, then recording. An empty result
        // is for the caller to replace with StatusLeftEmptyText.
        if (windows[i].link == WindowLink::Connected)
            pieces << kConnected[i];
        else if (windows[i].link == WindowLink::Waiting)
            pieces << kWaiting[i];
        // The replay is shown in window 1.
        if (i == 0 && replayState == 1)
            pieces << QT_TRANSLATE_NOOP("Vistrel", "录像重放中  ");
        else if (i == 0 && replayState == 2)
            pieces << QT_TRANSLATE_NOOP("Vistrel", "录像重放暂停  ");
        if (windows[i].recording)
            pieces << kRecording[i];
    }
    return pieces;
}

QVector<const char*> StatusLeftPieces(bool video1Playing, bool video1Recording,
                                      bool video2Playing, bool video2Recording, int replayState)
{
    // This overload cannot express Waiting: a playing window counts as Connected, any other as
    // None.
    const WindowLink one = video1Playing ? WindowLink::Connected : WindowLink::None;
    const WindowLink two = video2Playing ? WindowLink::Connected : WindowLink::None;
    const WindowStatus windows[2] = {{one, video1Recording}, {two, video2Recording}};
    return StatusLeftPieces(windows, replayState);
}

const char* StatusLeftEmptyText()
{
    return QT_TRANSLATE_NOOP("Vistrel", "视频未连接");
}

const char* StatusRightText(int linkState)
{
    // Any other value, including LINK_NONE, reads as the control link being closed.
    switch (linkState) {
    case LINK_SERIAL: return QT_TRANSLATE_NOOP("Vistrel", "串口已连接");
    case LINK_UDP: return QT_TRANSLATE_NOOP("Vistrel", "UDP已连接");
    case LINK_TCP: return QT_TRANSLATE_NOOP("Vistrel", "TCP已连接");
    default: return QT_TRANSLATE_NOOP("Vistrel", "控制连接关闭");
    }
}

QString ReadStyleSheet(const QString& path, bool* ok)
{
    QFile f(path);
    const bool opened = f.open(QIODevice::ReadOnly);
    // `ok` may be null. A failed open returns an empty string, as an empty file does, so only `ok`
    // tells the two apart.
    if (ok)
        *ok = opened;
    if (!opened)
        return QString();
    QByteArray bytes = f.readAll();
    // Bytes from the first NUL on are dropped before decoding: "a{}\0xyz" gives "a{}".
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}

} // namespace frame
