#pragma once
// Window 1's sound: the player's audio callback hands PCM blocks here; a thread of our own
// owns the audio output (created, written, stopped and released there). A block waits a
// bounded time for room and is dropped after it; with no sound device, or an output that
// has failed or stopped, blocks are dropped at once. The callback never blocks for long.
//
// Threads and lifetime: what the output thread touches (the ring, the output, its state) is
// one shared record that the thread holds while it runs, so the sink can be destroyed whatever
// that thread does. Destruction waits a bounded time (Options::stopWaitMs) for the thread to
// end; an output stuck in the sound system is left to end on its own and then frees what it
// held. Nothing of the sink is touched by that thread after the sink is gone.

#include <QAudioFormat>
#include <QPointer>
#include <QThread>
#include <QString>
#include <cstdint>
#include <memory>



class AudioSink {
public:
    struct Options {
        int maxWaitMs = 200;       // longest a block waits for room
        int bufferMs = 300;        // PCM held between the callback and the device
        bool useDevice = true;     // false: an output that never drains (tests)
        // Where the PCM goes instead of the sound output, when not empty: a file or a pipe,
        // written as it comes (a pipe nobody reads blocks the output thread, never the caller).
        QString outputFile;
        int stopWaitMs = 3000;     // longest release() waits for the output thread to end
    };

    AudioSink();
    explicit AudioSink(const Options& o);
    ~AudioSink();
    AudioSink(const AudioSink&) = delete;
    AudioSink& operator=(const AudioSink&) = delete;

    // Player's audio thread: queue one block of interleaved signed 16-bit PCM.
    // Returns true when the block was queued, false when it was dropped.
    bool write(const uint8_t* pcm, int len, int sampleRate, int channels);

    // Stops and releases the output on its own thread and waits for that thread, at most
    // stopWaitMs. Call once the player that feeds this sink has stopped; later writes are
    // dropped. Returns false when the thread had not ended in time (it ends on its own).
    bool release();

    enum class State { Idle, Opening, Playing, NoDevice, Failed, Released };
    State state() const;
    unsigned long long droppedBlocks() const;
    unsigned long long queuedBlocks() const;
    QAudioFormat format() const;

    // Output threads of every sink that have not ended yet (sinks destroyed or not).
    static int runningThreads();

private:
    struct Core;
    std::shared_ptr<Core> m_core;
    // Cleared when the ended thread's deferred delete has run (the owner's event loop ran
    // after release()), so the destructor never deletes it twice.
    QPointer<QThread> m_thread;
    bool m_released = false;
    bool m_threadEnded = false;
};
