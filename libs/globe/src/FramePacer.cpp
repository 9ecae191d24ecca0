/*
 * Picks when the next frame starts: now for input or animation, never without demand, and for data
 * alone one interval after the last frame began.
 */
#include "globe/FramePacer.h"

namespace globe {

long long nextFrameTime(const FrameDemand &demand, long long nowMs, long long lastFrameStartMs, int dataIntervalMs)
{
    if (demand.input || demand.animating)
        return nowMs;
    if (!demand.data)
        return kNoFrame;
    if (lastFrameStartMs < 0 || dataIntervalMs <= 0)
        return nowMs;
    const long long due = lastFrameStartMs + dataIntervalMs;
    return due < nowMs ? nowMs : due;
}

} // namespace globe
