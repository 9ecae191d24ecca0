// A video window's stream: connect (the player's open runs on a thread of its own), close, the
// watchdog that reopens a stream that stopped or ended, the stream's end, its sound and the
// UDP-422 socket of a window that ingests that stream itself.
#include "video_window.h"

#include <QCoreApplication>
#include <QDebug>
#include <QLineEdit>
#include <QPushButton>
#include <QTimerEvent>
#include <atomic>
#include <thread>

#include <cmdcontrol.h>

#include "MyAppConfig.h"
#include "MyMessageBox.h"
#include "MyTipDialog.h"
#include "QMyVideoWidget.h"
#include "audio_sink.h"
#include "udp_port_probe.h"
#include "vistrel.h"

// One connect in progress: the player's open (an RTSP handshake can take seconds) runs on its
// own thread; the result comes back to the GUI thread, which joins the thread.
struct VideoConnectJob {
    std::thread thread;
    std::atomic<bool> done{false};
    int handle = -1;
    int type = 0;
    int port = 0;
    QString address;
};

VideoWindow::~VideoWindow()
{
    DropFrameQueue();
    delete m_tip;  // a child of the main window, which outlives its members
}

void VideoWindow::SetUp(Vistrel* host, const Setup& setup)
{
    m_host = host;
    m_setup = setup;
    if (m_setup.widget)
        m_setup.widget->setVideoWindow(this);
    m_tip = new MyTipDialog(host);
    m_tip->setGeometry(0, 0, setup.tipWidth, 51);
}

// ---- connect and close -------------------------------------------------------------------------

void VideoWindow::Toggle()
{
    if (Connecting()) {
        qDebug() << "video window" << number() << ": a connect is already under way";
        return;
    }
    if (playing)
        Disconnect();
    else if (!(m_setup.showsReplays && m_host->RefuseLiveWhileReplaying()))  // no live stream over a replay
        Connect();
}

void VideoWindow::Connect()
{
    hadPicture = false;
    portWarned = false;
    OpenStream(false);
}

void VideoWindow::OpenStream(bool reopen)
{
    const VideoOpenParams p = m_host->VideoOpenParameters();
    // The UDP stream types listen on the typed port: a connect without one is refused with a
    // box; a reopen takes the port the field holds now, or the one opened last. An RTSP stream
    // has its port in its address.
    if (p.type != STREAM_RTSP && m_setup.readPort) {
        int typed = 0;
        if (m_setup.readPort(!reopen, &typed))
            m_port = typed;
        else if (!reopen)
            return;
    }
    EnsureRenderRecord();
    if (p.type == STREAM_UDP_422 && m_setup.udp422Ingest) {
        OpenIngest();
        return;
    }
    const QString address = m_setup.address ? m_setup.address() : QString();
    const QByteArray url = address.toUtf8();
    const int port = p.type == STREAM_RTSP ? 0 : m_port;
    QWidget* widget = m_setup.widget;
    DropKeptPicture();  // a new player: the last picture of the one before goes
    const unsigned long long serial = NextPlayerSerial();
    FrameCallback onFrame = [widget, serial](AVFrame* f, float fps, int kbps) {
        OnDecodedFrame(f, fps, kbps, widget, serial);
    };
    AudioCallback onAudio;
    if (m_setup.sound) {
        // Made before the player starts and released only after it stopped.
        m_audio = new AudioSink;
        AudioSink* sink = m_audio;
        onAudio = [sink](unsigned char* pcm, int len, int rate, int ch) { sink->write(pcm, len, rate, ch); };
    }
    const SeiCallback onSei = m_setup.metadata;

    auto* job = new VideoConnectJob;
    job->type = p.type;
    job->port = port;
    job->address = address;
    connectJob = job;
    reopening = reopen;
    streamType = p.type;
    m_setup.connectButton->setEnabled(false);
    const bool rtsp = p.type == STREAM_RTSP;
    job->thread = std::thread([this, job, url, port, onFrame, onAudio, onSei, p, rtsp] {
        job->handle = startPlay(url.constData(), port, onFrame, onAudio, p.localIp, rtsp, p.options, onSei, p.decodeFlag);
        job->done = true;
        // The window joins this thread before it goes, so it is alive here.
        QMetaObject::invokeMethod(this, [this] { FinishConnect(); }, Qt::QueuedConnection);
    });
}

void VideoWindow::FinishConnect()
{
    VideoConnectJob* job = connectJob;
    if (!job || !job->done)
        return;
    job->thread.join();
    connectJob = nullptr;
    const bool reopen = reopening;
    reopening = false;
    const int handle = job->handle;
    const int type = job->type;
    const int port = job->port;
    const QString address = job->address;
    delete job;

    m_setup.connectButton->setEnabled(true);
    player = handle;
    if (handle > 0) {
        MarkConnected();
        m_setup.connectButton->setText(Vistrel::tr("关闭"));
        if (m_setup.connectedTo)
            m_setup.connectedTo(address);
        StartWatchdog();
    } else if (reopen) {
        // The stream is not back yet (an RTSP server still away): the window waits on without
        // signal, its recording held, its button ready to close it, and the watchdog tries
        // again at each tick until the stream returns or the operator closes the window.
        qDebug() << "video window" << number() << "cannot open" << address << "yet; the watchdog tries again";
        ReleaseAudio();
        MarkAwaitingStream(type);
        m_setup.connectButton->setText(Vistrel::tr("关闭"));
        StartWatchdog();
        if (type != STREAM_RTSP)
            TellPortFailure(port);
        m_setup.widget->update();
        m_host->UpdateStatusBar();
        return;
    } else {
        qDebug() << "video window" << number() << "cannot open" << address;
        streamType = -1;
        ReleaseAudio();  // the player never started: no audio callback can come
        if (type != STREAM_RTSP)
            TellPortFailure(port);
    }
    ResumeRecordingAfterReopen(handle > 0);  // a recording the watchdog's reopen held
    m_host->UpdateStatusBar();
    if (handle > 0 && m_host->TakeEndedEarly(handle))
        OnStreamEnded();  // its stream ended while the connect was finishing
}

void VideoWindow::OpenIngest()
{
    const VideoOpenParams p = m_host->VideoOpenParameters();
    Udp422Input& in = m_ingest;
    if (!in.assembler.setHeader(p.udp422Header.toStdString())) {
        // Only a file whose stream type was another at start holds such a header here.
        qWarning() << "UDP 422: the record header is" << p.udp422Header.size()
                   << "bytes, longer than a record can carry; not connecting";
        MyMessageBox::information(m_host, Vistrel::tr("警告"), Vistrel::tr("配置文件中的UDP 422记录头（head_422）长%1字节，超过%2字节，未连接。")
                                                         .arg(p.udp422Header.size()).arg(MyAppConfig::kMaxHead422));
        return;
    }
    in.assembler.reset();  // a record cut short by the last stream's end is not carried over
    in.buffer.open();
    const QString address = m_setup.address ? m_setup.address() : QString();
    const QByteArray remote = address.toUtf8();
    const int port = m_port;
    const int h = initUdpPort(remote.constData(), 0, p.localIp.c_str(), port, OnUdp422Data);
    if (h <= 0) {
        qDebug() << "UDP 422: socket" << p.localIp.c_str() << port << "cannot be opened";
        in.buffer.close();
        in.handle = 0;
        TellPortFailure(port);
        return;
    }
    in.handle = h;
    QWidget* widget = m_setup.widget;
    DropKeptPicture();
    const unsigned long long serial = NextPlayerSerial();
    Udp422StreamBuffer* buffer = &in.buffer;
    player = play_stream(
        [widget, serial](AVFrame* f, float fps, int kbps) { OnDecodedFrame(f, fps, kbps, widget, serial); },
        [buffer](unsigned char* dst, int max) { return buffer->pull(dst, max); }, p.decodeFlag);
    streamType = STREAM_UDP_422;
    MarkConnected();
    m_setup.connectButton->setText(Vistrel::tr("关闭"));
    if (m_setup.connectedTo)
        m_setup.connectedTo(address);
    // The pulled stream has no watchdog: its frames are paced from the socket's bytes.
    m_host->UpdateStatusBar();
}

void VideoWindow::OnIngestBytes(int socket, const uint8_t* data, int len)
{
    // Bytes of a socket closed since (or of none) are not this stream's.
    if (socket <= 0 || socket != m_ingest.handle || !data)
        return;
    m_ingest.assembler.feed(data, len, [this](const uint8_t* p, int n) { m_ingest.buffer.append(p, n); });
}

void VideoWindow::CloseStream()
{
    stopPlay(player);  // afterwards no callback of this player runs
    player = 0;
    ReleaseAudio();
    if (m_ingest.handle > 0) {
        close_port(m_ingest.handle);  // returns once the receive callback can no longer run
        m_ingest.handle = 0;
        m_ingest.buffer.close();
    }
    if (FramesPaced())
        DrainFrameQueue();  // the paced frames are drawn, the pacing ends
}

void VideoWindow::Disconnect()
{
    m_watchdog.stop();
    m_host->StopWindowRecording(*this);  // the file is finalised before the player stops
    CloseStream();
    MarkDisconnected();
    m_setup.connectButton->setText(Vistrel::tr("连接"));
    m_setup.widget->update();
    m_host->UpdateStatusBar();
}

void VideoWindow::StopAll()
{
    if (m_ingest.handle > 0) {
        close_port(m_ingest.handle);
        m_ingest.handle = 0;
    }
    if (VideoConnectJob* job = connectJob) {
        // A connect still under way: wait for the open (bounded by its time-out), then stop
        // what it started.
        if (job->thread.joinable())
            job->thread.join();
        if (job->handle > 0)
            stopPlay(job->handle);
        delete job;
        connectJob = nullptr;
    }
    if (player != 0)
        stopPlay(player);
    player = 0;
    ReleaseAudio();
    m_watchdog.stop();
    StopPaceTimer();
}

void VideoWindow::ReleaseAudio()
{
    if (!m_audio)
        return;
    m_audio->release();
    delete m_audio;
    m_audio = nullptr;
}

// ---- the stream's end, its pictures and the watchdog -----------------------------------------

void VideoWindow::OnStreamEnded()
{
    if (streamEnded)
        return;
    qWarning() << "video window" << number() << "stream ended; shown without signal";
    if (WatchdogRunning()) {
        // The watchdog closes and reopens the window at its next tick; until then the window
        // says what it has: no signal.
        streamEnded = true;
        noSignal = true;
        m_setup.widget->update();
        m_host->UpdateStatusBar();
        return;
    }
    // No watchdog brings this window back: it is closed as the operator would close it (the
    // recording finalised, the button back to "连接"), ready to be connected again.
    Disconnect();
}

void VideoWindow::OnPictureDrawn()
{
    if (MarkPictureDrawn() && playing)
        m_host->UpdateStatusBar();  // pictures come: now it is connected
}

void VideoWindow::StartWatchdog()
{
    m_watchdog.start(m_host->VideoOpenParameters().watchdogMs, Qt::CoarseTimer, this);
}

void VideoWindow::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_watchdog.timerId())
        OnWatchdogTick();
    else if (m_paceTimerId != 0 && event->timerId() == m_paceTimerId)
        OnPaceTick();  // draws the oldest paced frame, the rate follows the queue
    else
        QObject::timerEvent(event);
}

void VideoWindow::OnWatchdogTick()
{
    // Only the window's own frames count: the other window playing never hides a frozen one. A
    // stream that ended (its RTSP server went away) is reopened at the first tick after its end,
    // though it drew frames in the period before: waiting a whole period more keeps the
    // recording without its camera that much longer after the camera is back.
    const bool drawn = TakeFrameDrawn();
    const bool arriving = PicturesArriving();
    if (drawn && !streamEnded) {
        m_sparedArrivals = false;
        return;
    }
    if (Connecting())
        return;  // a reopen is under way
    if (arriving && !streamEnded && !m_sparedArrivals) {
        // The stream's pictures come in again though none was drawn yet (it has just come back:
        // the decoder waits for its key frame): a reopen would throw that away and split the
        // recording. It is given one more period; a stream that comes in and still shows
        // nothing by then (a new codec the player cannot take) is reopened.
        m_sparedArrivals = true;
        qDebug() << "video watchdog: window" << number() << "has no frame yet, but its stream comes in; not reopened";
        return;
    }
    m_sparedArrivals = false;
    if (drawn)
        qDebug() << "video watchdog: window" << number() << "stream ended, reopening it";
    else
        qDebug() << "video watchdog: no frame in window" << number() << "for a whole period, reopening it";
    LogWhereFramesStopped();
    Reopen();
    frameDrawn = 0;
}

bool VideoWindow::PicturesArriving()
{
    PlayStats ps;
    if (player <= 0 || !GetPlayStats(player, &ps)) {
        m_arrivalsPlayer = 0;
        m_arrivalsSeen = 0;
        return false;
    }
    // Every picture the player read counts, taken or refused by its decode queue.
    const unsigned long long seen = ps.videoPackets + ps.videoPacketsDropped;
    const unsigned long long before = m_arrivalsPlayer == player ? m_arrivalsSeen : 0;
    m_arrivalsPlayer = player;
    m_arrivalsSeen = seen;
    return seen > before;
}

void VideoWindow::LogWhereFramesStopped() const
{
    // Where the pictures stopped, for the log: at the socket, the decoder, the hand-off or the
    // drawing.
    PlayStats ps;
    const bool known = player > 0 && GetPlayStats(player, &ps);
    const VideoRenderStats& rs = m_stats;
    qDebug().nospace() << "video window " << number() << ": player " << player
                       << (known ? "" : " (gone)") << " queued " << ps.videoPackets << " refused "
                       << ps.videoPacketsDropped << " decoded " << ps.videoPacketsDecoded << " delivered "
                       << ps.framesDelivered << " frame threads " << ps.frameThreads << "; window received "
                       << rs.received << " drawn " << rs.drawn << "; stale " << rs.stale << " superseded "
                       << rs.superseded << " pending " << PendingVideoFrameEvents() << " dropped at hand-off "
                       << VideoFramesDroppedAtHandOff();
}

void VideoWindow::Reopen()
{
    // A recording ends its file here and goes on into a new one when the stream is back.
    // A file that got no picture yet belongs to a wait under way (the last reopen's, or the
    // recording began before the stream's first picture): that wait goes on.
    const bool wasWriting = recording && !recordWaitsForPicture;
    const int held = HoldRecordingForReopen();
    m_watchdog.stop();
    CloseStream();
    // Connected in the operator's eyes all along: the button closes it, the tip says it waits.
    MarkAwaitingStream(streamType);
    m_setup.widget->update();  // "No Signal" over the last picture till the stream is back
    WaitForReopenedStream(held, wasWriting);
    OpenStream(true);  // with the panel's values of now
    if (Connecting())
        return;  // FinishConnect goes on
    if (player > 0) {
        ResumeRecordingAfterReopen(true);  // opened at once (the UDP-422 socket)
        return;
    }
    // Nothing could be opened: the recording ends and is told, the window is closed.
    ResumeRecordingAfterReopen(false);
    Disconnect();
}

void VideoWindow::TellPortFailure(int port)
{
    if (portWarned)
        return;
    portWarned = true;
    const QString why = UdpPortProblem(port);
    const QString text = why.isEmpty() ? Vistrel::tr("视频%1：无法打开UDP端口%2，未连接。").arg(number()).arg(port)
                                       : Vistrel::tr("视频%1：无法打开UDP端口%2（%3），未连接。").arg(number()).arg(port).arg(why);
    m_host->ShowRecordWarning(text);
}
