#pragma once
#include <QPoint>

class QWidget;

namespace platform {

// Starts an interactive move of the top-level window of `window`, as the pointer moves with the
// button held that was pressed at `globalPressPos`. Uses the window manager's move
// (QWindow::startSystemMove) when one takes it; otherwise moves the window by the pointer delta
// until the button is released. Returns true when a move was started (either way).
bool startWindowMove(QWidget* window, const QPoint& globalPressPos);

// True while a manual (fallback) move is running.
bool manualWindowMoveActive();

} // namespace platform
