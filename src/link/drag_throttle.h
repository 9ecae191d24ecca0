// Thinning of the servo-speed frames that a drag on a video window asks for on every mouse
// move: while the drag lasts, at most one such frame per 40 ms goes out. Every other variable
// frame (settings, firmware blocks, navigation records, stops) passes untouched.
#pragma once

#include <cstdint>

class DragThrottle {
public:
    static constexpr int64_t kIntervalMs = 40;

    // nowMs: a monotonic clock in milliseconds. True when the frame may be sent now.
    bool Admit(uint16_t code, bool dragging, int64_t nowMs)
    {
        if (code != 0x70 || !dragging)
            return true;
        if (m_last >= 0 && nowMs - m_last < kIntervalMs)
            return false;
        m_last = nowMs;
        return true;
    }

private:
    int64_t m_last = -1;
};
