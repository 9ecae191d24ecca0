// Live video of the main window: connecting and disconnecting the two video windows, the
// frame hand-off from the player threads, the pacing queue of the UDP-422 stream, window 1's
// video watchdog and sound, the UDP-422 ingest, and drawing with SDL.
#include "vistrel.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QComboBox>
#include <QAction>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include <cmdcontrol.h>
#include <streamplayer.h>

extern "C" {
#include <libavutil/frame.h>
}

#include "DecodedFrameRecord.h"
#include "MyAppConfig.h"
#include "MyMessageBox.h"
#include "PlayerSettingsDlg.h"
#include "QMyEvent.h"
#include "QMyVideoWidget.h"
#include "SdlWindowRecord.h"
#include "app_hooks.h"
#include "audio_sink.h"
#include "video_addresses.h"
#include "video_geometry.h"
#include "typed_fields.h"
#include "video_render.h"

// One connect in progress: the player's open (an RTSP handshake can take seconds) runs on its
// own thread; the result comes back to the GUI thread, which joins the thread.
struct VideoConnectJob {
    std::thread thread;
    std::atomic<bool> done{false};
    int handle = -1;
    int type = 0;
    QString address;
};

namespace {

// Frame events posted and not yet gone. When the GUI thread falls behind (a stalled event loop,
// a machine too slow for the streams), new frames are dropped at the hand-off instead of piling
// up decoded pictures in the event queue: memory and latency stay bounded.
constexpr int kMaxPendingFrameEvents = 12;
std::atomic<int> g_pendingFrameEvents{0};
std::atomic<unsigned long long> g_droppedAtHandOff{0};

void FreeFrameBlock(void* rec)
{
    FreeDecodedFrameRecord(static_cast<DecodedFrameRecord*>(rec));
}

// Frame events on their way per video widget (a few slots, taken by the first frame of a widget
// and kept: the video widgets live as long as the program). A frame whose widget already has a
// newer one waiting is not drawn: the GUI thread, when late, draws only the newest picture.
struct WidgetPending {
    std::atomic<const QWidget*> widget{nullptr};
    std::atomic<int> count{0};
};
WidgetPending g_widgetPending[8];

std::atomic<int>* PendingOfWidget(const QWidget* w)
{
    for (WidgetPending& p : g_widgetPending)
        if (p.widget.load() == w)
            return &p.count;
    for (WidgetPending& p : g_widgetPending) {
        const QWidget* expected = nullptr;
        if (p.widget.compare_exchange_strong(expected, w) || expected == w)
            return &p.count;
    }
    return nullptr;  // every slot taken: such a widget's frames are all drawn
}

// EVT_VIDEO_FRAME carrying one record, counted while it exists. Like every event block, the
// record is released by the event unless the handler took it.
class VideoFrameEvent : public QMyEvent {
public:
    explicit VideoFrameEvent(DecodedFrameRecord* rec)
        : QMyEvent(EVT_VIDEO_FRAME, nullptr, rec, 0, FreeFrameBlock), m_widgetPending(PendingOfWidget(rec->target))
    {
        g_pendingFrameEvents.fetch_add(1);
        if (m_widgetPending)
            m_widgetPending->fetch_add(1);
    }
    ~VideoFrameEvent() override
    {
        g_pendingFrameEvents.fetch_sub(1);
        if (m_widgetPending)
            m_widgetPending->fetch_sub(1);
    }

private:
    std::atomic<int>* m_widgetPending;
};

QString FontPath()
{
    const QString own = QCoreApplication::applicationDirPath() + QStringLiteral("/fonts/msyh.ttc");
    if (QFileInfo::exists(own))
        return own;
    // Where the station's own font file is missing, the system's CJK font stands in.
    return QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
}

double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// Frame callback of every player (player thread): a new reference to the frame goes to the
// GUI thread; nothing else is touched here.
void OnDecodedFrame(AVFrame* frame, float fps, int kbps, QWidget* target, unsigned long long player)
{
    if (g_pendingFrameEvents.load() >= kMaxPendingFrameEvents) {
        g_droppedAtHandOff.fetch_add(1);
        return;
    }
    DecodedFrameRecord* rec = NewDecodedFrameRecord(frame, fps, kbps, target, player);
    if (!rec)
        return;
    PostMainWindowEvent(new VideoFrameEvent(rec));  // registered; frees the record if no window
}

int PendingVideoFrameEvents()
{
    return g_pendingFrameEvents.load();
}

int PendingVideoFrameEventsOf(const QWidget* widget)
{
    for (const WidgetPending& p : g_widgetPending)
        if (p.widget.load() == widget)
            return p.count.load();
    return 0;
}

unsigned long long VideoFramesDroppedAtHandOff()
{
    return g_droppedAtHandOff.load();
}

namespace {

// Received UDP-422 bytes posted and not yet handled. A GUI thread that falls behind makes the
// socket's bytes wait in the event queue; past this much they are dropped at the socket.
constexpr long long kMaxPendingUdp422Bytes = 8LL * 1024 * 1024;
std::atomic<long long> g_pendingUdp422Bytes{0};
std::atomic<unsigned long long> g_droppedUdp422Bytes{0};

// EVT_UDP422_DATA: one received chunk as its block, and the socket it came from, so that a
// chunk still queued when its socket closed is not taken for the next socket's stream.
class Udp422DataEvent : public QMyEvent {
public:
    Udp422DataEvent(void* block, int len, int socket)
        : QMyEvent(EVT_UDP422_DATA, nullptr, block, len), m_socket(socket)
    {
        g_pendingUdp422Bytes.fetch_add(len);
    }
    ~Udp422DataEvent() override { g_pendingUdp422Bytes.fetch_sub(m_len); }
    const int m_socket;
};

} // namespace

// Receive callback of the UDP-422 socket (command-port thread): the bytes go to the GUI
// thread on the posting path of every library thread; nothing of the window is touched here.
void OnUdp422Data(const uint8_t* data, int len, int socket)
{
    if (!data || len <= 0)
        return;
    if (g_pendingUdp422Bytes.load() + len > kMaxPendingUdp422Bytes) {
        g_droppedUdp422Bytes.fetch_add(static_cast<unsigned long long>(len));
        return;
    }
    void* block = AllocEventBlock(static_cast<size_t>(len));
    if (!block)
        return;
    std::memcpy(block, data, static_cast<size_t>(len));
    PostMainWindowEvent(new Udp422DataEvent(block, len, socket));  // frees the block if no window
}

unsigned long long Udp422BytesDroppedAtHandOff()
{
    return g_droppedUdp422Bytes.load();
}

void Vistrel::OnUdp422Event(QMyEvent* event)
{
    auto* e = static_cast<Udp422DataEvent*>(event);
    // Bytes of a socket closed since (or of none) are left to the event, which frees them.
    if (e->m_socket <= 0 || e->m_socket != m_udp422Handle || !e->m_data)
        return;
    ParseUdp422(static_cast<const uint8_t*>(e->m_data), e->m_len);
}

// ---- drawing ---------------------------------------------------------------------------------

void Vistrel::InitSdl()
{
    m_sdlReady = SdlVideoInit();
    if (!m_sdlReady)
        return;
    // A font that cannot be loaded only takes the frame-rate line away.
    m_osdFont = OpenOsdFont(FontPath());
    GetSdlWindowRecord(ui.videoWin1);
}

SdlWindowRecord* Vistrel::FindSdlWindowRecord(QWidget* widget)
{
    for (SdlWindowRecord* r : m_renderCtxs)
        if (r->widget == widget)
            return r;
    return nullptr;
}

SdlWindowRecord* Vistrel::GetSdlWindowRecord(QWidget* widget)
{
    if (SdlWindowRecord* r = FindSdlWindowRecord(widget))
        return r;
    if (!m_sdlReady || !widget)
        return nullptr;
    SdlWindowRecord* r = CreateSdlWindowRecord(widget);
    if (r)
        m_renderCtxs.append(r);
    return r;
}

void Vistrel::ReleaseVideoResources()
{
    for (SdlWindowRecord* r : m_renderCtxs)
        DestroySdlWindowRecord(r);
    m_renderCtxs.clear();
    CloseOsdFont(m_osdFont);
    m_osdFont = nullptr;
}

QSizeF Vistrel::FitSize(float aspect, double width, double height)
{
    return FitVideoSize(aspect, width, height);
}

void Vistrel::GetVideoFrameSize(int& width, int& height) const
{
    width = m_frameWidth;
    height = m_frameHeight;
}

int Vistrel::WindowOfWidget(const QWidget* widget) const
{
    if (widget && widget == ui.videoWin1)
        return 1;
    if (widget && widget == ui.videoWin2)
        return 2;
    return 0;
}

void Vistrel::OnVideoWidgetResized(QWidget* widget)
{
    if (SdlWindowRecord* r = FindSdlWindowRecord(widget))
        ResizeSdlWindowRecord(r, widget->width(), widget->height(), devicePixelRatioF());
}

QImage Vistrel::KeptPicture(QWidget* widget, const QSize& devicePixels)
{
    return KeptFramePicture(FindSdlWindowRecord(widget), devicePixels.width(), devicePixels.height());
}

void Vistrel::RenderFrame(DecodedFrameRecord* record)
{
    if (!record || !record->frame)
        return;
    QWidget* w = record->target;
    const int win = WindowOfWidget(w);
    if (win > 0)
        m_video[win - 1].frameDrawn = 1;
    SdlWindowRecord* r = FindSdlWindowRecord(w);
    if (!r)
        return;
    const double t0 = m_renderStats.collect ? NowMs() : 0.0;
    w->setUpdatesEnabled(false);
    r->watchdog.start(1000);
    m_frameWidth = record->frame->width;
    m_frameHeight = record->frame->height;
    const double dpr = devicePixelRatioF();
    const int W = int(w->width() * dpr);
    const int H = int(w->height() * dpr);
    QByteArray osd;
    MyAppConfig* cfg = AppConfig();
    if (cfg && cfg->show_fps)
        osd = FormatFpsOsd(record->fps, record->bitrate).toLatin1();
    const bool drawn = DrawFrameToRecord(r, record->frame, W, H, m_osdFont, osd.isEmpty() ? nullptr : osd.constData());
    if (drawn && win > 0)
        ++m_renderStats.drawn[win - 1];
    if (drawn && (r->framesDrawn & 63) == 0)
        DrainSdlEvents();
    if (drawn && m_renderStats.collect) {
        const double t1 = NowMs();
        m_renderStats.guiMs.push_back(t1 - t0);
        if (win > 0)
            m_renderStats.guiMsPerWindow[win - 1] += t1 - t0;
        m_renderStats.latencyMs.push_back(double(VideoSteadyNowNs() - record->createdNs) / 1e6);
    }
}

void Vistrel::RenderQueuedFrame(DecodedFrameRecord* record)
{
    RenderFrame(record);
    FreeFrameRecord(record);
}

void Vistrel::FreeFrameRecord(DecodedFrameRecord* record)
{
    FreeDecodedFrameRecord(record);
}

// ---- hand-off and pacing -----------------------------------------------------------------------

bool Vistrel::VideoWindowActive(int window) const
{
    if (window < 1 || window > 2)
        return false;
    if (m_video[window - 1].Busy())
        return true;
    return window == 1 && m_replayState != REPLAY_NONE;
}

unsigned long long Vistrel::NextPlayerSerial(int window)
{
    // A new player: the last picture of the one before no longer stands.
    DropKeptFrame(FindSdlWindowRecord(window == 1 ? static_cast<QWidget*>(ui.videoWin1) : ui.videoWin2));
    return m_video[window - 1].NextPlayerSerial();
}

void Vistrel::OnVideoFrameEvent(DecodedFrameRecord* record)
{
    if (!record)
        return;
    const int win = WindowOfWidget(record->target);
    // A frame still queued from a player the window has since replaced (the watchdog's reopen
    // runs while the old player's frames are in the queue) is as stale as one of a closed window.
    const bool replaced = win > 0 && m_video[win - 1].IsStaleFrame(record->player);
    if (win == 0 || replaced || !VideoWindowActive(win)) {
        // Left over from a player already stopped: its window shows "No Signal" now.
        ++m_renderStats.stale;
        FreeFrameRecord(record);
        return;
    }
    ++m_renderStats.received[win - 1];
    // Pacing follows the stream type the window was connected with.
    if (win == 1 && m_video[0].playing && m_video[0].streamType == STREAM_UDP_422) {
        std::vector<DecodedFrameRecord*> dropped;
        const bool start = m_frameQueue.append(record, &dropped);
        for (DecodedFrameRecord* d : dropped)
            FreeFrameRecord(d);
        m_renderStats.paceDropped += dropped.size();
        if (start && m_jitterTimerId == 0) {
            m_jitterTimerId = startTimer(m_frameQueue.intervalMs(), Qt::PreciseTimer);
            m_frameQueue.setPacing(true);
        }
        return;
    }
    // The event being handled counts itself: more means a newer frame of this window waits.
    if (PendingVideoFrameEventsOf(record->target) > 1) {
        ++m_renderStats.superseded;
        FreeFrameRecord(record);
        return;
    }
    RenderQueuedFrame(record);
}

void Vistrel::OnJitterTick()
{
    if (DecodedFrameRecord* r = m_frameQueue.tick())
        RenderQueuedFrame(r);
    if (m_jitterTimerId)
        killTimer(m_jitterTimerId);
    m_jitterTimerId = startTimer(m_frameQueue.intervalMs(), Qt::PreciseTimer);
}

void Vistrel::DrainFrameQueue()
{
    if (m_jitterTimerId) {
        killTimer(m_jitterTimerId);
        m_jitterTimerId = 0;
    }
    for (DecodedFrameRecord* r : m_frameQueue.drain())
        RenderQueuedFrame(r);
}

void Vistrel::OnVideoWatchdogTick()
{
    // Only window 1's own frames count: window 2 playing never hides a frozen window 1. A stream
    // that ended (its RTSP server went away) is reopened at the first tick after its end, though
    // it drew frames in the period before: waiting a whole period more keeps the recording
    // without its camera that much longer after the camera is back.
    const bool drawn = m_video[0].TakeFrameDrawn();
    if (!drawn || m_video[0].streamEnded) {
        if (drawn)
            qDebug() << "video watchdog: window 1's stream ended, reopening it";
        else
            qDebug() << "video watchdog: no frame in window 1 for a whole period, reopening it";
        // A recording ends its file here and goes on into a new one when the stream is back.
        const int held = HoldRecordingForReopen(1);
        OnOpenVideo1();
        const bool closed = !m_video[0].playing && !m_video[0].Connecting();
        OnOpenVideo1();
        // Whatever the stream type, a reopen that finds no stream leaves the window to this
        // watchdog, which tries again at its next tick (FinishVideoConnect).
        if (closed && m_video[0].Connecting())
            m_video[0].reopening = true;
        WaitForReopenedStream(1, held);
        m_video[0].frameDrawn = 0;
    }
}

// ---- sound ---------------------------------------------------------------------------------------

void Vistrel::OnAudioData(unsigned char* pcm, int len, int sampleRate, int channels)
{
    // m_audioOutput is set before the player starts and cleared only after it stopped.
    if (AudioSink* sink = m_audioOutput)
        sink->write(pcm, len, sampleRate, channels);
}

void Vistrel::ReleaseAudio()
{
    if (!m_audioOutput)
        return;
    m_audioOutput->release();
    delete m_audioOutput;
    m_audioOutput = nullptr;
}

// ---- connect and disconnect --------------------------------------------------------------------

int Vistrel::VideoPlayerHandle(int window) const
{
    return (window == 1 || window == 2) ? m_video[window - 1].player : 0;
}

void Vistrel::OnOpenVideo1_manual()
{
    OnOpenVideo1();
}

void Vistrel::OnOpenVideo1()
{
    if (m_video[0].Connecting()) {
        qDebug() << "video window 1: a connect is already under way";
        return;
    }
    if (m_video[0].playing)
        DisconnectVideo1();
    else if (!RefuseLiveWhileReplaying())  // window 1 shows a replay: no live stream over it
        ConnectVideo(1);
}

void Vistrel::OnOpenVideo2()
{
    if (m_video[1].Connecting()) {
        qDebug() << "video window 2: a connect is already under way";
        return;
    }
    if (m_video[1].playing)
        DisconnectVideo2();
    else
        ConnectVideo(2);
}

// The decoder the settings dialog shows now. The stored decode_method is the row of that list,
// not a decoder kind, so it is never read here.
uint8_t Vistrel::VideoDecodeFlag() const
{
    return m_settingsDlg ? uint8_t(m_settingsDlg->decodeMethodMask()) : uint8_t(DECODE_SOFTWARE);
}

void Vistrel::ConnectVideo(int window)
{
    Ui_ui_connection& c = m_uiConnection;
    MyAppConfig* cfg = AppConfig();
    QWidget* widget = window == 1 ? static_cast<QWidget*>(ui.videoWin1) : static_cast<QWidget*>(ui.videoWin2);
    GetSdlWindowRecord(widget);
    const int type = c.cbb_stream_type->currentIndex();
    if (window == 1 && type == STREAM_UDP_422) {
        ConnectUdp422();
        return;
    }

    const QString address = window == 1 ? c.comboBox_2->currentText() : c.le_ctrlVideoIpAddr2->text();
    const QByteArray url = address.toUtf8();
    const bool rtsp = type == STREAM_RTSP;
    // The UDP stream types listen on the typed port; an RTSP stream has its port in its address.
    double typedPort = 0;
    if (!rtsp && !m_typedFields->read(window == 1 ? c.le_ctrlVideoIpPort1 : c.le_ctrlVideoIpPort2, &typedPort))
        return;
    const int port = int(typedPort);
    const std::string localIp = c.comboBox->currentText().toStdString();
    const std::string options = cfg ? cfg->av_dict_set.toStdString() : std::string();
    const uint8_t flag = VideoDecodeFlag();

    const unsigned long long player = NextPlayerSerial(window);
    FrameCallback onFrame = [widget, player](AVFrame* f, float fps, int kbps) {
        OnDecodedFrame(f, fps, kbps, widget, player);
    };
    AudioCallback onAudio;
    SeiCallback onSei;
    if (window == 1) {
        m_audioOutput = new AudioSink;
        onAudio = [this](unsigned char* pcm, int len, int rate, int ch) { OnAudioData(pcm, len, rate, ch); };
        // The payload's metadata travels in window 1's stream; the player thread only posts it.
        onSei = [this](void* data, int len, int codec) { OnSeiData(data, len, codec); };
    }

    auto* job = new VideoConnectJob;
    job->type = type;
    job->address = address;
    m_video[window - 1].connectJob = job;
    m_video[window - 1].streamType = type;
    (window == 1 ? c.pushButton_22 : c.pushButton_23)->setEnabled(false);
    job->thread = std::thread([this, job, window, url, port, onFrame, onAudio, onSei, localIp, rtsp, options, flag] {
        job->handle = startPlay(url.constData(), port, onFrame, onAudio, localIp, rtsp, options, onSei, flag);
        job->done = true;
        // The window joins this thread before it is destroyed, so it is alive here.
        QMetaObject::invokeMethod(this, [this, window] { FinishVideoConnect(window); }, Qt::QueuedConnection);
    });
}

void Vistrel::FinishVideoConnect(int window)
{
    VideoConnectJob* job = m_video[window - 1].connectJob;
    if (!job || !job->done)
        return;
    job->thread.join();
    m_video[window - 1].connectJob = nullptr;
    const bool reopening = m_video[window - 1].reopening;
    m_video[window - 1].reopening = false;
    const int handle = job->handle;
    const QString address = job->address;
    const int job_type = job->type;
    delete job;

    Ui_ui_connection& c = m_uiConnection;
    (window == 1 ? c.pushButton_22 : c.pushButton_23)->setEnabled(true);
    m_video[window - 1].player = handle;
    if (handle > 0) {
        if (window == 1) {
            OnVideo1Connected(address);
        } else {
            m_video[1].MarkConnected();
            c.pushButton_23->setText(tr("关闭"));
        }
    } else if (reopening && window == 1) {
        // The stream is not back yet (an RTSP server still away): the window waits on without
        // signal, its recording held, its button ready to close it, and the watchdog tries
        // again at each tick until the stream returns or the operator closes the window.
        qDebug() << "video window 1 cannot open" << address << "yet; the watchdog tries again";
        ReleaseAudio();
        m_video[0].MarkAwaitingStream(job_type);
        c.pushButton_22->setText(tr("关闭"));
        StartVideoWatchdog();
        ui.videoWin1->update();
        UpdateStatusBar();
        return;
    } else {
        qDebug() << "video window" << window << "cannot open" << address;
        m_video[window - 1].streamType = -1;
        if (window == 1)
            ReleaseAudio();  // the player never started: no audio callback can come
    }
    ResumeRecordingAfterReopen(window, handle > 0);  // a recording the watchdog's reopen held
    UpdateStatusBar();
    if (handle > 0 && TakeEndedEarly(handle))
        OnVideoStreamEnded(handle);  // its stream ended while the connect was finishing
}

void Vistrel::OnVideo1Connected(const QString& address)
{
    Ui_ui_connection& c = m_uiConnection;
    m_video[0].MarkConnected();
    c.pushButton_22->setText(tr("关闭"));
    if (MyAppConfig* cfg = AppConfig())
        PromoteRecentAddress(cfg->video1_play_address, address);
    RefreshVideo1Addresses();
    // Refilling the combo selects its first entry: keep showing the address in use.
    if (c.comboBox_2->currentText() != address && !address.isEmpty()) {
        const int at = c.comboBox_2->findText(address);
        if (at >= 0)
            c.comboBox_2->setCurrentIndex(at);
        else
            c.comboBox_2->setEditText(address);
    }
    if (m_video[0].streamType != STREAM_UDP_422)
        StartVideoWatchdog();
}

void Vistrel::StartVideoWatchdog()
{
    MyAppConfig* cfg = AppConfig();
    const int period = std::max(5000, cfg ? cfg->check_video_ms : 5000);
    if (m_checkVideoTimerId)
        killTimer(m_checkVideoTimerId);
    m_checkVideoTimerId = startTimer(period, Qt::CoarseTimer);
}

void Vistrel::DisconnectVideo(int window)
{
    Ui_ui_connection& c = m_uiConnection;
    const bool first = window == 1;  // the watchdog, the audio and UDP-422 belong to window 1
    if (first && m_checkVideoTimerId) {
        killTimer(m_checkVideoTimerId);
        m_checkVideoTimerId = 0;
    }
    VideoWindowState& v = m_video[window - 1];
    const int handle = v.player;
    StopWindowRecording(window);  // the file is finalised before the player stops
    stopPlay(handle);  // afterwards no callback of this player runs
    v.MarkDisconnected();
    (first ? c.pushButton_22 : c.pushButton_23)->setText(tr("连接"));
    if (first) {
        ReleaseAudio();
        if (m_udp422Handle > 0)
            CloseUdp422();
        DrainFrameQueue();
    }
    (first ? ui.videoWin1 : ui.videoWin2)->update();
    UpdateStatusBar();
}

void Vistrel::StopAllPlayers()
{
    if (m_udp422Handle > 0)
        CloseUdp422();
    for (int i = 0; i < 2; ++i) {
        if (VideoConnectJob* job = m_video[i].connectJob) {
            // A connect still under way: wait for the open (bounded by its time-out), then
            // stop what it started.
            if (job->thread.joinable())
                job->thread.join();
            if (job->handle > 0)
                stopPlay(job->handle);
            delete job;
            m_video[i].connectJob = nullptr;
        }
        if (m_video[i].player != 0)
            stopPlay(m_video[i].player);
        m_video[i].player = 0;
    }
    ReleaseAudio();
    if (m_checkVideoTimerId) {
        killTimer(m_checkVideoTimerId);
        m_checkVideoTimerId = 0;
    }
    if (m_jitterTimerId) {
        killTimer(m_jitterTimerId);
        m_jitterTimerId = 0;
    }
}

// ---- UDP-422 ingest ------------------------------------------------------------------------------

void Vistrel::ConnectUdp422()
{
    Ui_ui_connection& c = m_uiConnection;
    MyAppConfig* cfg = AppConfig();
    double typedPort = 0;
    if (!m_typedFields->read(c.le_ctrlVideoIpPort1, &typedPort))
        return;
    const QByteArray header = cfg ? cfg->head_422 : QByteArray("0");
    if (!m_udp422Assembler.setHeader(header.toStdString())) {
        // Only a file whose stream type was another at start holds such a header here.
        qWarning() << "UDP 422: the record header is" << header.size()
                   << "bytes, longer than a record can carry; not connecting";
        MyMessageBox::information(this, tr("警告"), tr("配置文件中的UDP 422记录头（head_422）长%1字节，超过%2字节，未连接。")
                                                          .arg(header.size()).arg(MyAppConfig::kMaxHead422));
        return;
    }
    m_udp422Assembler.reset();  // a record cut short by the last stream's end is not carried over
    m_udp422Buffer.open();
    const QByteArray remote = c.comboBox_2->currentText().toUtf8();
    const QByteArray local = c.comboBox->currentText().toUtf8();
    const int port = int(typedPort);
    const int h = initUdpPort(remote.constData(), 0, local.constData(), port, OnUdp422Data);
    if (h <= 0) {
        qDebug() << "UDP 422: socket" << local << port << "cannot be opened";
        m_udp422Buffer.close();
        m_udp422Handle = 0;
        return;
    }
    m_udp422Handle = h;
    QWidget* widget = ui.videoWin1;
    const unsigned long long player = NextPlayerSerial(1);
    m_video[0].player = play_stream(
        [widget, player](AVFrame* f, float fps, int kbps) { OnDecodedFrame(f, fps, kbps, widget, player); },
        [this](unsigned char* dst, int max) { return PullUdp422Data(dst, max); }, VideoDecodeFlag());
    m_video[0].streamType = STREAM_UDP_422;
    OnVideo1Connected(c.comboBox_2->currentText());
    UpdateStatusBar();
}

void Vistrel::CloseUdp422()
{
    close_port(m_udp422Handle);  // returns once the receive callback can no longer run
    m_udp422Handle = 0;
    m_udp422Buffer.close();
}

void Vistrel::ParseUdp422(const uint8_t* data, int len)
{
    m_udp422Assembler.feed(data, len, [this](const uint8_t* p, int n) { AppendStreamBytes(p, n); });
}

void Vistrel::AppendStreamBytes(const uint8_t* data, int len)
{
    m_udp422Buffer.append(data, len);
}

int Vistrel::PullUdp422Data(unsigned char* dst, int max)
{
    return m_udp422Buffer.pull(dst, max);
}

// ---- addresses -----------------------------------------------------------------------------------

void Vistrel::RefreshVideo1Addresses()
{
    QComboBox* box = m_uiConnection.comboBox_2;
    box->clear();
    MyAppConfig* cfg = AppConfig();
    if (!cfg)
        return;
    const bool rtsp = m_uiConnection.cbb_stream_type->currentIndex() == STREAM_RTSP;
    box->addItems(FilterAddressesByScheme(cfg->video1_play_address, rtsp));
    if (box->count() > 0)
        box->setCurrentIndex(0);
}

void Vistrel::OnStreamTypeChanged(int index)
{
    Ui_ui_connection& c = m_uiConnection;
    c.le_ctrlVideoIpPort1->setEnabled(index != 0);
    c.le_ctrlVideoIpPort2->setEnabled(index != 0);
    if (MyAppConfig* cfg = AppConfig()) {
        const QString configured = cfg->video2_play_address;
        if (index != 0) {
            // The UDP types take a host: show the configured address's host, and remember it
            // was derived so that it never replaces the configured address at close.
            m_video2AddrShown = ExtractHostFromUrl(configured);
            m_video2AddrDerived = true;
            c.le_ctrlVideoIpAddr2->setText(m_video2AddrShown);
        } else {
            m_video2AddrDerived = false;
            m_video2AddrShown.clear();
            c.le_ctrlVideoIpAddr2->setText(configured);
        }
    }
    RefreshVideo1Addresses();
}

QString Vistrel::Video2AddressToStore() const
{
    const QString text = m_uiConnection.le_ctrlVideoIpAddr2->text();
    MyAppConfig* cfg = AppConfig();
    if (cfg && m_video2AddrDerived && text == m_video2AddrShown)
        return cfg->video2_play_address;
    return text;
}
