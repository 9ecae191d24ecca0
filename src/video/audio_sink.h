#pragma once
// Window 1's sound: the player's audio callback hands PCM blocks here; a thread of our own
// owns the audio output (created, written, stopped and released there). A block waits a
// bounded time for room and is dropped after it; with no sound device, or an output that
// has failed or stopped, blocks are dropped at once. The callback never blocks for long.

#include <QAudioFormat>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class QThread;
class QObject;
class QAudioOutput;
class QIODevice;
class QTimer;

class AudioSink {
public:
    struct Options {
        int maxWaitMs = 200;       // longest a block waits for room
        int bufferMs = 300;        // PCM held between the callback and the device
        bool useDevice = true;     // false: an output that never drains (tests)
    };

    AudioSink();
    explicit AudioSink(const Options& o);
    ~AudioSink();
    AudioSink(const AudioSink&) = delete;
    AudioSink& operator=(const AudioSink&) = delete;

    // Player's audio thread: queue one block of interleaved signed 16-bit PCM.
    // Returns true when the block was queued, false when it was dropped.
    bool write(const uint8_t* pcm, int len, int sampleRate, int channels);

    // Stops and releases the output on its own thread and joins it. Call once the player
    // that feeds this sink has stopped; later writes are dropped.
    void release();

    enum class State { Idle, Opening, Playing, NoDevice, Failed, Released };
    State state() const { return m_state.load(); }
    unsigned long long droppedBlocks() const { return m_dropped.load(); }
    unsigned long long queuedBlocks() const { return m_queued.load(); }
    QAudioFormat format() const;

private:
    void openOnThread(int rate, int channels);
    void pumpOnThread();
    void closeOnThread();
    bool deadState() const;

    Options m_opt;
    QThread* m_thread = nullptr;
    QObject* m_worker = nullptr;      // lives on m_thread
    QAudioOutput* m_output = nullptr; // m_thread only
    QIODevice* m_device = nullptr;    // m_thread only
    QTimer* m_pump = nullptr;         // m_thread only

    mutable std::mutex m_mutex;
    std::condition_variable m_room;
    std::vector<uint8_t> m_ring;
    size_t m_head = 0, m_len = 0;
    bool m_closed = false;
    QAudioFormat m_format;

    std::atomic<State> m_state{State::Idle};
    std::atomic<unsigned long long> m_dropped{0};
    std::atomic<unsigned long long> m_queued{0};
};
