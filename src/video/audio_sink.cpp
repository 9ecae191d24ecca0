#include "audio_sink.h"
#include "thread_annotations.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QDebug>
#include <QIODevice>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstring>

AudioSink::AudioSink() : AudioSink(Options()) {}

AudioSink::AudioSink(const Options& o) : m_opt(o)
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("audio-out"));
    m_worker = new QObject;
    m_worker->moveToThread(m_thread);
    QObject::connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
}

AudioSink::~AudioSink()
{
    release();
    if (m_thread && !m_thread->isRunning())
        delete m_thread;  // a thread stuck in the sound system is left behind, never waited on
}

QAudioFormat AudioSink::format() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_format;
}

bool AudioSink::deadState() const
{
    const State s = m_state.load();
    return s == State::NoDevice || s == State::Failed || s == State::Released;
}

bool AudioSink::write(const uint8_t* pcm, int len, int sampleRate, int channels)
{
    if (!pcm || len <= 0 || sampleRate <= 0 || channels <= 0 || deadState()) {
        ++m_dropped;
        return false;
    }
    std::unique_lock<std::mutex> lk(m_mutex);
    if (m_closed) {
        ++m_dropped;
        return false;
    }
    if (m_state.load() == State::Idle) {
        // First block: size the ring for the stream and open the output on our thread.
        const size_t bytesPerMs = static_cast<size_t>(sampleRate) * channels * 2 / 1000;
        const size_t ring = std::max(bytesPerMs * static_cast<size_t>(std::max(m_opt.bufferMs, 10)),
                                     static_cast<size_t>(len) * 2);
        m_ring.assign(ring, 0);
        m_head = m_len = 0;
        m_state = State::Opening;
        if (m_opt.useDevice) {
            QMetaObject::invokeMethod(m_worker, [this, sampleRate, channels] {
                openOnThread(sampleRate, channels);
            }, Qt::QueuedConnection);
        }
    }
    if (static_cast<size_t>(len) > m_ring.size()) {
        ++m_dropped;
        return false;
    }
    // Wait in 10 ms steps for room, at most maxWaitMs in all.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_opt.maxWaitMs);
    while (m_ring.size() - m_len < static_cast<size_t>(len)) {
        if (m_closed || deadState() || std::chrono::steady_clock::now() >= deadline) {
            ++m_dropped;
            return false;
        }
        m_room.wait_for(lk, std::chrono::milliseconds(10));
    }
    const size_t cap = m_ring.size();
    size_t tail = (m_head + m_len) % cap;
    size_t first = std::min(static_cast<size_t>(len), cap - tail);
    std::memcpy(m_ring.data() + tail, pcm, first);
    std::memcpy(m_ring.data(), pcm + first, static_cast<size_t>(len) - first);
    m_len += static_cast<size_t>(len);
    ++m_queued;
    return true;
}

void AudioSink::openOnThread(int rate, int channels)
{
    QAudioFormat fmt;
    fmt.setSampleRate(rate);
    fmt.setChannelCount(channels);
    fmt.setSampleSize(16);
    fmt.setCodec(QStringLiteral("audio/pcm"));
    fmt.setByteOrder(QAudioFormat::LittleEndian);
    fmt.setSampleType(QAudioFormat::SignedInt);
    const QAudioDeviceInfo dev = QAudioDeviceInfo::defaultOutputDevice();
    if (dev.isNull()) {
        qDebug() << "audio: no output device, audio is dropped";
        m_state = State::NoDevice;
        m_room.notify_all();
        return;
    }
    if (!dev.isFormatSupported(fmt))
        fmt = dev.nearestFormat(fmt);
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_format = fmt;
    }
    m_output = new QAudioOutput(dev, fmt);
    m_device = m_output->start();
    if (!m_device || m_output->error() != QAudio::NoError) {
        qDebug() << "audio: output cannot start, error" << m_output->error() << "; audio is dropped";
        m_output->stop();
        delete m_output;
        m_output = nullptr;
        m_device = nullptr;
        m_state = State::Failed;
        m_room.notify_all();
        return;
    }
    m_state = State::Playing;
    m_pump = new QTimer;
    m_pump->setInterval(10);
    QObject::connect(m_pump, &QTimer::timeout, [this] { pumpOnThread(); });
    m_pump->start();
}

void AudioSink::pumpOnThread()
{
    if (!m_output || !m_device)
        return;
    const QAudio::State st = m_output->state();
    if (m_output->error() != QAudio::NoError && m_output->error() != QAudio::UnderrunError) {
        qDebug() << "audio: output failed, error" << m_output->error() << "; audio is dropped";
        m_state = State::Failed;
        m_pump->stop();
        m_room.notify_all();
        return;
    }
    if (st == QAudio::StoppedState) {
        m_state = State::Failed;
        m_pump->stop();
        m_room.notify_all();
        return;
    }
    std::unique_lock<std::mutex> lk(m_mutex);
    while (m_len > 0) {
        const qint64 room = m_output->bytesFree();
        if (room <= 0)
            break;
        const size_t cap = m_ring.size();
        size_t n = std::min({m_len, static_cast<size_t>(room), cap - m_head});
        const qint64 wrote = m_device->write(reinterpret_cast<const char*>(m_ring.data() + m_head),
                                             static_cast<qint64>(n));
        if (wrote <= 0)
            break;
        m_head = (m_head + static_cast<size_t>(wrote)) % cap;
        m_len -= static_cast<size_t>(wrote);
    }
    lk.unlock();
    m_room.notify_all();
}

void AudioSink::closeOnThread()
{
    if (m_pump) {
        m_pump->stop();
        delete m_pump;
        m_pump = nullptr;
    }
    if (m_output) {
        m_output->stop();
        delete m_output;
        m_output = nullptr;
        m_device = nullptr;
    }
}

void AudioSink::release()
{
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        if (m_closed)
            return;
        m_closed = true;
    }
    m_room.notify_all();
    if (m_thread && m_thread->isRunning()) {
        QMetaObject::invokeMethod(m_worker, [this] {
            closeOnThread();
            HandOffRelease(this);  // the output thread's last access to the sink
            QThread::currentThread()->quit();
        }, Qt::QueuedConnection);
        if (m_thread->wait(3000))
            HandOffAcquire(this);
        else
            qWarning() << "audio: output thread did not stop in time";
    }
    m_state = State::Released;
}
