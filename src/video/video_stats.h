#pragma once
// Counters of one video window's drawing, read by the tests and the benchmark.

#include <vector>

struct VideoRenderStats {
    unsigned long long received = 0;     // frame events handled
    unsigned long long drawn = 0;        // frames presented
    unsigned long long stale = 0;        // frames of a player no longer playing here, dropped
    unsigned long long paceDropped = 0;  // frames pushed out of the full pacing queue
    unsigned long long superseded = 0;   // not drawn: a newer frame of the window waited
    // When collect is set: GUI-thread ms spent per drawn frame, and ms from the player's
    // frame callback to the present.
    bool collect = false;
    std::vector<double> guiMs;
    std::vector<double> latencyMs;
    double guiMsTotal = 0;  // GUI-thread ms drawing this window's frames
};

// Frame events on their way to the GUI thread, and frames dropped at the hand-off because too
// many were still waiting (the GUI thread fell behind).
int PendingVideoFrameEvents();
// Those of one video widget (the one a frame event handled now counts too).
class QWidget;
int PendingVideoFrameEventsOf(const QWidget* widget);
unsigned long long VideoFramesDroppedAtHandOff();
// UDP-422 bytes dropped at the socket because too many were still waiting for the GUI thread.
unsigned long long Udp422BytesDroppedAtHandOff();
