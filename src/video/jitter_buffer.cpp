/*
 * Paces decoded frames. append queues a record and, once the queue reaches the start threshold,
 * reports that pacing should begin; tick hands out the oldest record once per interval and nudges
 * the rate; drain returns everything and restores the start rate. The queue owns each record until
 * it leaves through tick, drain or the dropped list, and the destructor frees whatever still
 * waits. append never sets m_pacing itself, so the caller turns pacing on with setPacing(true).
 */
#include "jitter_buffer.h"

#include "DecodedFrameRecord.h"

#include <algorithm>
#include <cmath>

namespace {
// Hard limits on what the configuration may ask for: the queue holds decoded pictures, so its
// length is a direct memory cost.
constexpr int kMaxStartCount = 120;
constexpr int kMinCapacity = 30;
constexpr int kMaxCapacity = 240;
}

JitterBuffer::JitterBuffer() { setSettings(JitterSettings()); }

JitterBuffer::JitterBuffer(const JitterSettings& s) { setSettings(s); }

JitterBuffer::~JitterBuffer()
{
    for (DecodedFrameRecord* r : m_queue)
        FreeDecodedFrameRecord(r);
}

void JitterBuffer::setSettings(const JitterSettings& s)
{
    m_set = s;
    m_fps = initialFps();
}

float JitterBuffer::initialFps() const
{
    float f = m_set.fpsInit;
    if (!std::isfinite(f) || f < kFloorFps)
        f = kFloorFps;
    return f;
}

float JitterBuffer::minimumFps() const
{
    float f = m_set.fpsMin;
    if (!std::isfinite(f) || f < kFloorFps)
        f = kFloorFps;
    return f;
}

int JitterBuffer::startThreshold() const
{
    return std::clamp(m_set.startCount, 1, kMaxStartCount);
}

int JitterBuffer::capacity() const
{
    // With the defaults, startCount 0 gives threshold 1 and maxCount 20 gives 2 * max(1, 20) = 40,
    // which lies within 30..240. A negative maxCount counts as 0.
    int want = 2 * std::max(startThreshold(), std::max(m_set.maxCount, 0));
    want = std::clamp(want, kMinCapacity, kMaxCapacity);
    return std::max(want, startThreshold() + 1);
}

bool JitterBuffer::append(DecodedFrameRecord* rec, std::vector<DecodedFrameRecord*>* dropped)
{
    if (!rec)
        return false;
    m_queue.push_back(rec);
    const size_t cap = static_cast<size_t>(capacity());
    // Only the oldest records go, one at a time, until the queue is back at capacity; each one
    // counts in m_droppedTotal.
    while (m_queue.size() > cap) {
        DecodedFrameRecord* old = m_queue.front();
        m_queue.pop_front();
        ++m_droppedTotal;
        if (dropped)
            dropped->push_back(old);
        else
            FreeDecodedFrameRecord(old);
    }
    // This stays true on every append at or past the threshold until the caller calls
    // setPacing(true).
    return !m_pacing && static_cast<int>(m_queue.size()) >= startThreshold();
}

DecodedFrameRecord* JitterBuffer::tick()
{
    DecodedFrameRecord* out = nullptr;
    if (m_queue.empty()) {
        // An empty tick lowers the rate one step, but never below fpsMin (floored at kFloorFps):
        // 40, 39, ... 35, then 35 again.
        m_fps = std::max(m_fps - m_set.fpsModify, minimumFps());
    } else {
        out = m_queue.front();
        m_queue.pop_front();
    }
    // The rise is tested after the pop and has no upper bound; it continues tick after tick while
    // more than maxCount wait.
    if (static_cast<int>(m_queue.size()) > m_set.maxCount)
        m_fps += m_set.fpsModify;
    // This catches a negative or non-finite fpsModify pushing the rate out of range.
    if (!std::isfinite(m_fps) || m_fps < kFloorFps)
        m_fps = kFloorFps;
    return out;
}

std::vector<DecodedFrameRecord*> JitterBuffer::drain()
{
    std::vector<DecodedFrameRecord*> all(m_queue.begin(), m_queue.end());
    m_queue.clear();
    m_pacing = false;
    m_fps = initialFps();
    return all;
}

int JitterBuffer::intervalMs() const
{
    // For example, 40 fps gives 25 ms and 35 fps gives 28.57, truncated to 28; the floor rate of 1
    // gives 1000.
    const float ms = 1000.0f / m_fps;
    if (!std::isfinite(ms) || ms >= 1000.0f)
        return 1000;
    return ms <= 0.0f ? 0 : static_cast<int>(ms);
}
