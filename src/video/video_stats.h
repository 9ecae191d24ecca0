#pragma once
// Counters of the video path, read by the tests and the benchmark.

#include <vector>

struct VideoRenderStats {
    unsigned long long received[2] = {0, 0};  // frame events handled per window
    unsigned long long drawn[2] = {0, 0};     // frames presented per window
    unsigned long long stale = 0;             // frames of a window no longer playing, dropped
    unsigned long long paceDropped = 0;       // frames pushed out of the full pacing queue
    unsigned long long superseded = 0;        // not drawn: a newer frame of the window waited
    // When collect is set: GUI-thread ms spent per drawn frame, and ms from the player's
    // frame callback to the present.
    bool collect = false;
    std::vector<double> guiMs;
    std::vector<double> latencyMs;
    double guiMsPerWindow[2] = {0, 0};  // GUI-thread ms drawing each window's frames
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
