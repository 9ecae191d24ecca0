#pragma once
// Display refresh at a human rate for data that arrives faster: the first request runs the
// action at once; requests within the interval after it run it once at the interval's end, so
// what is shown is never older than the interval and the last state always shows. On a machine
// without a graphics processor every repaint of the main window (which holds the maps' GL
// views) composes and sends the whole window, so a status pane repainted per telemetry record
// at 100 records/s would starve the GUI thread. GUI thread only.

#include <QElapsedTimer>
#include <QTimer>
#include <functional>

class RefreshThrottle {
public:
    RefreshThrottle(int intervalMs, std::function<void()> action);
    void request();
    // A refresh waits for the interval's end.
    bool pending() const { return m_timer.isActive(); }
    int intervalMs() const { return m_intervalMs; }

private:
    void run();
    const int m_intervalMs;
    std::function<void()> m_action;
    QElapsedTimer m_last;
    QTimer m_timer;
};
