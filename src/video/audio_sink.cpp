#include "audio_sink.h"
#include "thread_annotations.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QDebug>
#include <QFile>
#include <QIODevice>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace {
std::atomic<int> g_runningThreads{0};
constexpr size_t kFileChunk = 16384;  // largest write to a file or pipe at a time
} // namespace

// Everything the output thread touches. The sink holds it, and so does every job queued for
// the thread, so it outlives both the sink and the thread's last access.
struct AudioSink::Core {
    explicit Core(const Options& o) : opt(o) {}

    const Options opt;
    QObject* worker = nullptr;           // lives on the output thread; gone once it ends

    // Output thread only.
    QAudioOutput* output = nullptr;
    QFile* file = nullptr;
    QIODevice* device = nullptr;         // output's device or the file
    QTimer* pump = nullptr;
    std::vector<uint8_t> scratch;

    // Shared, under mutex.
    std::mutex mutex;
    std::condition_variable room;
    std::vector<uint8_t> ring;
    size_t head = 0, len = 0;
    bool closed = false;
    QAudioFormat format;

    std::atomic<State> state{State::Idle};
    std::atomic<unsigned long long> dropped{0};
    std::atomic<unsigned long long> queued{0};

    bool deadState() const
    {
        const State s = state.load();
        return s == State::NoDevice || s == State::Failed || s == State::Released;
    }
    void fail(State s)
    {
        state = s;
        room.notify_all();
    }
    void openOnThread(int rate, int channels);
    bool openFileOnThread();
    void pumpOnThread();
    void closeOnThread();
};

AudioSink::AudioSink() : AudioSink(Options()) {}

AudioSink::AudioSink(const Options& o) : m_core(std::make_shared<Core>(o))
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("audio-out"));
    QObject* worker = new QObject;
    worker->moveToThread(m_thread);
    m_core->worker = worker;
    QObject::connect(m_thread, &QThread::finished, worker, &QObject::deleteLater);
    // The count drops on the output thread as its last step; a thread left running at
    // destruction deletes its QThread object through the creating thread's event loop.
    QObject::connect(m_thread, &QThread::finished, [] { g_runningThreads.fetch_sub(1); });
    QObject::connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    g_runningThreads.fetch_add(1);
    m_thread->start();
}

AudioSink::~AudioSink()
{
    release();
    if (m_threadEnded)
        delete m_thread;  // ended: its pending deleteLater goes with it
    // Otherwise the thread still runs: it holds the core and deletes its QThread when it ends.
}

int AudioSink::runningThreads()
{
    return g_runningThreads.load();
}

AudioSink::State AudioSink::state() const
{
    return m_core->state.load();
}

unsigned long long AudioSink::droppedBlocks() const
{
    return m_core->dropped.load();
}

unsigned long long AudioSink::queuedBlocks() const
{
    return m_core->queued.load();
}

QAudioFormat AudioSink::format() const
{
    std::lock_guard<std::mutex> lk(m_core->mutex);
    return m_core->format;
}

bool AudioSink::write(const uint8_t* pcm, int len, int sampleRate, int channels)
{
    Core& c = *m_core;
    if (!pcm || len <= 0 || sampleRate <= 0 || channels <= 0 || c.deadState()) {
        ++c.dropped;
        return false;
    }
    std::unique_lock<std::mutex> lk(c.mutex);
    if (c.closed) {
        ++c.dropped;
        return false;
    }
    if (c.state.load() == State::Idle) {
        // First block: size the ring for the stream and open the output on our thread.
        const size_t bytesPerMs = static_cast<size_t>(sampleRate) * channels * 2 / 1000;
        const size_t ring = std::max(bytesPerMs * static_cast<size_t>(std::max(c.opt.bufferMs, 10)),
                                     static_cast<size_t>(len) * 2);
        c.ring.assign(ring, 0);
        c.head = c.len = 0;
        c.state = State::Opening;
        if (c.opt.useDevice) {
            // Not closed (checked under the lock): the thread runs and its worker exists.
            std::shared_ptr<Core> core = m_core;
            QMetaObject::invokeMethod(c.worker, [core, sampleRate, channels] {
                core->openOnThread(sampleRate, channels);
            }, Qt::QueuedConnection);
        }
    }
    if (static_cast<size_t>(len) > c.ring.size()) {
        ++c.dropped;
        return false;
    }
    // Wait in 10 ms steps for room, at most maxWaitMs in all.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(c.opt.maxWaitMs);
    while (c.ring.size() - c.len < static_cast<size_t>(len)) {
        if (c.closed || c.deadState() || std::chrono::steady_clock::now() >= deadline) {
            ++c.dropped;
            return false;
        }
        c.room.wait_for(lk, std::chrono::milliseconds(10));
    }
    const size_t cap = c.ring.size();
    size_t tail = (c.head + c.len) % cap;
    size_t first = std::min(static_cast<size_t>(len), cap - tail);
    std::memcpy(c.ring.data() + tail, pcm, first);
    std::memcpy(c.ring.data(), pcm + first, static_cast<size_t>(len) - first);
    c.len += static_cast<size_t>(len);
    ++c.queued;
    return true;
}

bool AudioSink::Core::openFileOnThread()
{
    file = new QFile(opt.outputFile);
    // Unbuffered: every write goes straight to the file or pipe.
    if (!file->open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        qDebug() << "audio: cannot open" << opt.outputFile << file->errorString() << "; audio is dropped";
        delete file;
        file = nullptr;
        return false;
    }
    device = file;
    return true;
}

void AudioSink::Core::openOnThread(int rate, int channels)
{
    QAudioFormat fmt;
    fmt.setSampleRate(rate);
    fmt.setChannelCount(channels);
    fmt.setSampleSize(16);
    fmt.setCodec(QStringLiteral("audio/pcm"));
    fmt.setByteOrder(QAudioFormat::LittleEndian);
    fmt.setSampleType(QAudioFormat::SignedInt);
    if (!opt.outputFile.isEmpty()) {
        {
            std::lock_guard<std::mutex> lk(mutex);
            format = fmt;
        }
        if (!openFileOnThread()) {
            fail(State::Failed);
            return;
        }
    } else {
        const QAudioDeviceInfo dev = QAudioDeviceInfo::defaultOutputDevice();
        if (dev.isNull()) {
            qDebug() << "audio: no output device, audio is dropped";
            fail(State::NoDevice);
            return;
        }
        if (!dev.isFormatSupported(fmt))
            fmt = dev.nearestFormat(fmt);
        {
            std::lock_guard<std::mutex> lk(mutex);
            format = fmt;
        }
        output = new QAudioOutput(dev, fmt);
        device = output->start();
        if (!device || output->error() != QAudio::NoError) {
            qDebug() << "audio: output cannot start, error" << output->error() << "; audio is dropped";
            output->stop();
            delete output;
            output = nullptr;
            device = nullptr;
            fail(State::Failed);
            return;
        }
    }
    state = State::Playing;
    pump = new QTimer;
    pump->setInterval(10);
    QObject::connect(pump, &QTimer::timeout, [this] { pumpOnThread(); });
    pump->start();
}

void AudioSink::Core::pumpOnThread()
{
    if (!device)
        return;
    if (output) {
        if (output->error() != QAudio::NoError && output->error() != QAudio::UnderrunError) {
            qDebug() << "audio: output failed, error" << output->error() << "; audio is dropped";
            pump->stop();
            fail(State::Failed);
            return;
        }
        if (output->state() == QAudio::StoppedState) {
            pump->stop();
            fail(State::Failed);
            return;
        }
    }
    // Bytes are copied out under the lock and written without it: a device that blocks holds
    // up this thread only, never the feeding thread or release().
    for (;;) {
        const size_t space = output ? static_cast<size_t>(std::max<qint64>(output->bytesFree(), 0)) : kFileChunk;
        if (space == 0)
            break;
        size_t n = 0;
        {
            std::lock_guard<std::mutex> lk(mutex);
            if (closed || len == 0)
                break;
            n = std::min({len, space, ring.size() - head});
            scratch.resize(n);
            std::memcpy(scratch.data(), ring.data() + head, n);
        }
        const qint64 wrote = device->write(reinterpret_cast<const char*>(scratch.data()), static_cast<qint64>(n));
        if (wrote <= 0) {
            if (file) {  // a file or pipe that refuses bytes will not take them later
                pump->stop();
                fail(State::Failed);
            }
            break;
        }
        {
            std::lock_guard<std::mutex> lk(mutex);
            head = (head + static_cast<size_t>(wrote)) % ring.size();
            len -= static_cast<size_t>(wrote);
        }
        room.notify_all();
    }
}

void AudioSink::Core::closeOnThread()
{
    if (pump) {
        pump->stop();
        delete pump;
        pump = nullptr;
    }
    if (output) {
        output->stop();
        delete output;
        output = nullptr;
    }
    if (file) {
        file->close();
        delete file;
        file = nullptr;
    }
    device = nullptr;
}

bool AudioSink::release()
{
    if (m_released)
        return m_threadEnded;
    m_released = true;
    {
        std::lock_guard<std::mutex> lk(m_core->mutex);
        m_core->closed = true;
    }
    m_core->room.notify_all();
    std::shared_ptr<Core> core = m_core;
    QMetaObject::invokeMethod(m_core->worker, [core] {
        core->closeOnThread();
        HandOffRelease(core.get());  // the output thread's last access to the shared record
        QThread::currentThread()->quit();
    }, Qt::QueuedConnection);
    m_threadEnded = m_thread->wait(static_cast<unsigned long>(std::max(m_core->opt.stopWaitMs, 0)));
    if (m_threadEnded)
        HandOffAcquire(m_core.get());
    else
        qWarning() << "audio: output thread did not stop in time; it ends on its own";
    m_core->state = State::Released;
    return m_threadEnded;
}
