#pragma once
#include <QPoint>

class QWidget;

namespace platform {

// Starts an interactive move of the top-level window of `window`, as the pointer moves with the
// button held that was pressed at `globalPressPos`. Uses the window manager's move when one
// offers it (on X11 the _NET_WM_MOVERESIZE request, started at the press's place so that the
// grab point stays under the pointer; elsewhere QWindow::startSystemMove); otherwise moves the
// window by the pointer delta until the button is released. Returns true when a move was
// started (either way).
bool startWindowMove(QWidget* window, const QPoint& globalPressPos);

// True while a manual (fallback) move is running.
bool manualWindowMoveActive();

} // namespace platform
