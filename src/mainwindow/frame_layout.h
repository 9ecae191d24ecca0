#pragma once
// Geometry and text rules of the main window's frame, floating panes, video layouts and status
// bar, as plain functions of their inputs, so the window code only reads widgets and applies
// the results.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>
#include <Qt>

// Edges of the frameless window under the pointer; a corner is the sum of its two edges.
enum ResizeEdge : int {
    EDGE_NONE = 0,
    EDGE_TOP = 1,
    EDGE_LEFT = 2,
    EDGE_RIGHT = 4,
    EDGE_BOTTOM = 8,
    EDGE_TOP_LEFT = EDGE_TOP | EDGE_LEFT,         // 3
    EDGE_TOP_RIGHT = EDGE_TOP | EDGE_RIGHT,       // 5
    EDGE_BOTTOM_LEFT = EDGE_BOTTOM | EDGE_LEFT,   // 10
    EDGE_BOTTOM_RIGHT = EDGE_BOTTOM | EDGE_RIGHT, // 12
};

// Video display modes (configuration key video_display_mode).
enum VideoDisplayMode : int {
    VIDEO_WIN1 = 0,
    VIDEO_WIN2 = 1,
    VIDEO_SIDE_BY_SIDE = 2,
    VIDEO_TOP_BOTTOM = 3,
};

namespace frame {

// A coordinate counts as on an edge when it is less than this many pixels from it.
constexpr int kEdgeMargin = 5;

// Edge flags of `p` against the window rectangle `g` (right() and bottom() are the last pixel
// column and row). The x tests ignore y and the y tests ignore x.
int HitTestEdges(const QRect& g, const QPoint& p);

// Cursor shown over an edge zone; the arrow for 0 and for any value that is not a zone.
Qt::CursorShape CursorForZone(int zone);

// The window rectangle while the edges of `zone` are dragged by `delta` from the rectangle at
// the press. A zone that is not an edge or a corner leaves the rectangle as it was.
QRect ResizedRect(const QRect& pressGeom, int zone, const QPoint& delta);

// A resized rectangle is applied only while its width stays above the minimum width (strictly);
// otherwise it is dropped whole, its vertical part too.
bool ResizeAllowed(const QRect& r, int minimumWidth);

// Where "restore" puts the maximised window: its last normal rectangle when it had one inside
// the work area and smaller than it one way at least (narrower, or shorter); otherwise (the
// window started maximised, or its normal rectangle fills the work area) four fifths of the work area each way, at least the minimum size and at most
// the work area, centred on it.
QRect RestoredRect(const QRect& normal, const QRect& workArea, const QSize& minimum);

// The window's minimum size on a screen whose work area is `workArea`: the form's minimum,
// cut to the work area where that is smaller (a small screen, a large scale factor), so that
// the maximised window, its title strip and its status bar stay whole on the screen. An empty
// work area (no screen known) leaves the form's minimum.
QSize MinimumForWorkArea(const QSize& formMinimum, const QSize& workArea);

// Status pane holder: 2 px from the window's left edge, just below the tool bar, as wide as the
// pane, 52 px shorter than the central widget.
QRect StatPaneHolderRect(const QRect& window, int toolBarHeight, int paneWidth, int centralHeight);

// Status pane edge button: vertically centred on the central widget; touching the pane's right
// edge while the pane shows, 2 px from the window's left edge otherwise.
QPoint StatPaneButtonPos(const QRect& window, int toolBarHeight, int centralHeight,
                         int buttonHeight, bool paneVisible, int paneWidth);

// Control pane edge button: its right edge on the video area's right edge (x already in screen
// coordinates), at the status pane button's screen y as it is.
QPoint CtrlPaneButtonPos(int videoRightScreenX, int holderWidth, int statPaneButtonScreenY);

// Replay pane: centred under video window 1, 2 px above its bottom edge.
QPoint PlayCtrlPanePos(const QRect& window, const QRect& central, const QSize& video1,
                       const QSize& pane);

// Bottom-map fold button, in the video pair's coordinates: left edge at the middle, resting on
// the bottom edge.
QPoint BottomMapButtonPos(const QSize& videoPair, int holderHeight);

// Drag marker's top-left corner for a marker centred on `p`.
QPoint MarkerTopLeft(const QPoint& p, const QSize& marker);

// How the video splitter is set for one display mode.
struct VideoLayout {
    bool valid = false;            // false for a mode outside 0..3: nothing changes
    int handleWidth = 0;
    int orientation = 0;           // 0 unchanged, else Qt::Horizontal or Qt::Vertical
    int sizes[2] = {0, 0};         // relative weights of video windows 1 and 2
};
VideoLayout VideoLayoutFor(int mode);

// Source texts (context "Vistrel") of the status bar. The left text is the concatenation of
// the pieces, or the "not connected" text when there is none.
// What the status bar says of a video window's stream: nothing (closed), waiting for its
// pictures (connected, none came yet or the stream went away), connected (pictures come).
enum class WindowLink { None, Waiting, Connected };
struct WindowStatus {
    WindowLink link = WindowLink::None;
    bool recording = false;
};
QVector<const char*> StatusLeftPieces(const WindowStatus (&windows)[2], int replayState);
// The same for windows that are connected or not.
QVector<const char*> StatusLeftPieces(bool video1Playing, bool video1Recording,
                                      bool video2Playing, bool video2Recording, int replayState);
const char* StatusLeftEmptyText();
const char* StatusRightText(int linkState);

// Reads a style sheet file as UTF-8, up to the first NUL byte. `ok` tells whether it opened.
QString ReadStyleSheet(const QString& path, bool* ok);

} // namespace frame
