// The pointer as the X server sees it, for checks that synthetic events cannot make: a window
// manager on the test's own display, pointer moves made by the server (xdotool), and the cursor
// image the server shows at the pointer (XFixes).
#pragma once

#include <QByteArray>
#include <QPoint>
#include <QProcess>

class RealPointer {
public:
    ~RealPointer();
    // Starts openbox on the display and waits until it manages the screen; false (with the
    // reason in *why) when it does not.
    bool startWindowManager(QString* why);
    void stopWindowManager();
    // Moves the pointer to a global point through the X server and waits until it is there.
    static bool moveTo(const QPoint& global);
    // The cursor the server shows now: its size, hot spot and pixels (empty when unreadable).
    static QByteArray cursorImage();

private:
    QProcess m_wm;
};
