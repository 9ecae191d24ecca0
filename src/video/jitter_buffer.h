#pragma once
// Pacing queue for frames of the UDP-422 stream: frames wait here and leave one per tick,
// at a rate that rises while too many wait and falls while none do.

#include <cstddef>
#include <deque>
#include <vector>

struct DecodedFrameRecord;

struct JitterSettings {
    int startCount = 0;      // queue length at which pacing starts
    int maxCount = 20;       // queue length above which the rate rises
    float fpsInit = 40.0f;   // rate at start and after a drain
    float fpsModify = 1.0f;  // step of the rate
    float fpsMin = 35.0f;    // lowest rate
};

class JitterBuffer {
public:
    // Lowest pacing rate whatever the settings say: below it a tick would never come.
    static constexpr float kFloorFps = 1.0f;

    JitterBuffer();
    explicit JitterBuffer(const JitterSettings& s);
    ~JitterBuffer();
    JitterBuffer(const JitterBuffer&) = delete;
    JitterBuffer& operator=(const JitterBuffer&) = delete;

    void setSettings(const JitterSettings& s);
    const JitterSettings& settings() const { return m_set; }

    // Queue length that starts pacing (at least one frame).
    int startThreshold() const;
    // Most frames that may wait; the oldest go first beyond it.
    int capacity() const;

    // Appends a record (the queue owns it). Records pushed out by the capacity are appended
    // to `dropped`, oldest first; the caller releases them. Returns true when pacing should
    // start now (not yet pacing and the queue reached the start threshold).
    bool append(DecodedFrameRecord* rec, std::vector<DecodedFrameRecord*>* dropped);

    // One pacing tick: the oldest record to draw (the caller owns it) or null when none
    // waits; adjusts the rate as the queue asks.
    DecodedFrameRecord* tick();

    // Every waiting record, oldest first (the caller owns them); rate back to the start value.
    std::vector<DecodedFrameRecord*> drain();

    // Current interval between ticks in ms: trunc(1000 / rate).
    int intervalMs() const;
    float fps() const { return m_fps; }
    // Sets the pacing rate (at least kFloorFps).
    void setFps(float fps) { m_fps = (fps >= kFloorFps) ? fps : kFloorFps; }
    size_t size() const { return m_queue.size(); }
    bool empty() const { return m_queue.empty(); }
    bool pacing() const { return m_pacing; }
    void setPacing(bool on) { m_pacing = on; }
    unsigned long long droppedTotal() const { return m_droppedTotal; }

private:
    float initialFps() const;
    float minimumFps() const;

    JitterSettings m_set;
    std::deque<DecodedFrameRecord*> m_queue;
    float m_fps = 40.0f;
    bool m_pacing = false;
    unsigned long long m_droppedTotal = 0;
};
