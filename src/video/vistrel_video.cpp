// Live video of the main window: connecting and disconnecting the two video windows, the
// frame hand-off from the player threads, the pacing queue of the UDP-422 stream, window 1's
// video watchdog and sound, the UDP-422 ingest, and drawing with SDL.
#include "vistrel.h"
#include "station_files.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QComboBox>
#include <QAction>
#include <atomic>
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
    const QString own = station_files::path(QStringLiteral("fonts/msyh.ttc"));
    if (QFileInfo::exists(own))
        return own;
    // Where the station's own font file is missing, the system's CJK font stands in.
    return QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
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
    // The window whose socket it is takes the bytes; those of a socket closed since are left
    // to the event, which frees them.
    for (VideoWindow& v : m_video)
        v.OnIngestBytes(e->m_socket, static_cast<const uint8_t*>(e->m_data), e->m_len);
}

// ---- drawing ---------------------------------------------------------------------------------

void Vistrel::InitSdl()
{
    m_sdlReady = SdlVideoInit();
    if (!m_sdlReady)
        return;
    // A font that cannot be loaded only takes the frame-rate line away.
    m_osdFont = OpenOsdFont(FontPath());
}

SdlWindowRecord* Vistrel::FindSdlWindowRecord(QWidget* widget)
{
    VideoWindow* v = WindowOfWidget(widget);
    return v ? v->renderRecord() : nullptr;
}

void Vistrel::ReleaseVideoResources()
{
    for (VideoWindow& v : m_video)
        v.ReleaseRenderRecord();
    CloseOsdFont(m_osdFont);
    m_osdFont = nullptr;
}

QSizeF Vistrel::FitSize(float aspect, double width, double height)
{
    return FitVideoSize(aspect, width, height);
}

VideoWindow* Vistrel::WindowOfWidget(const QWidget* widget)
{
    for (VideoWindow& v : m_video)
        if (widget && v.widget() == widget)
            return &v;
    return nullptr;
}

// ---- hand-off ----------------------------------------------------------------------------------

bool Vistrel::VideoWindowActive(const VideoWindow& v) const
{
    return v.Busy() || (v.setup().showsReplays && m_replayState != REPLAY_NONE);
}

bool Vistrel::VideoWindowActive(int window) const
{
    return window >= 1 && window <= 2 && VideoWindowActive(m_video[window - 1]);
}

void Vistrel::OnVideoFrameEvent(DecodedFrameRecord* record)
{
    if (!record)
        return;
    // The frame goes to the window it was made for; one for no window is dropped.
    if (VideoWindow* v = WindowOfWidget(record->target))
        v->TakeFrame(record);
    else
        FreeDecodedFrameRecord(record);
}

// ---- connect and close ------------------------------------------------------------------------

VideoOpenParams Vistrel::VideoOpenParameters() const
{
    const Ui_ui_connection& c = m_uiConnection;
    MyAppConfig* cfg = AppConfig();
    VideoOpenParams p;
    p.type = c.cbb_stream_type->currentIndex();
    p.localIp = c.comboBox->currentText().toStdString();
    p.options = cfg ? cfg->av_dict_set.toStdString() : std::string();
    p.decodeFlag = VideoDecodeFlag();
    p.watchdogMs = std::max(5000, cfg ? cfg->check_video_ms : 5000);
    p.udp422Header = cfg ? cfg->head_422 : QByteArray("0");
    return p;
}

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
    m_video[0].Toggle();
}

void Vistrel::OnOpenVideo2()
{
    m_video[1].Toggle();
}

// The decoder the settings dialog shows now. The stored decode_method is the row of that list,
// not a decoder kind, so it is never read here.
uint8_t Vistrel::VideoDecodeFlag() const
{
    return m_settingsDlg ? uint8_t(m_settingsDlg->decodeMethodMask()) : uint8_t(DECODE_SOFTWARE);
}

void Vistrel::StopAllPlayers()
{
    for (VideoWindow& v : m_video)
        v.StopAll();
}

VideoWindow* Vistrel::ReplayWindow()
{
    for (VideoWindow& v : m_video)
        if (v.setup().showsReplays)
            return &v;
    return &m_video[0];  // before the set-up
}

// ---- the two windows --------------------------------------------------------------------------

void Vistrel::SetUpVideoWindows()
{
    Ui_ui_connection& c = m_uiConnection;
    VideoWindow::Setup one;
    one.number = 1;
    one.widget = ui.videoWin1;
    one.connectButton = c.pushButton_22;
    one.address = [this] { return m_uiConnection.comboBox_2->currentText(); };
    one.readPort = [this](bool tell, int* port) { return ReadVideoPort(m_uiConnection.le_ctrlVideoIpPort1, tell, port); };
    one.tipWidth = 300;
    one.tipShowsClock = true;
    one.sound = true;
    one.tracksOnClick = true;
    // The payload's metadata travels in window 1's stream; the player thread only posts it.
    one.metadata = [this](void* data, int len, int codec) { OnSeiData(data, len, codec); };
    one.udp422Ingest = true;
    one.showsReplays = true;
    one.connectsOnStart = true;
    one.connectedTo = [this](const QString& address) { KeepRecentVideoAddress(address); };
    m_video[0].SetUp(this, one);

    VideoWindow::Setup two;
    two.number = 2;
    two.widget = ui.videoWin2;
    two.connectButton = c.pushButton_23;
    two.address = [this] { return m_uiConnection.le_ctrlVideoIpAddr2->text(); };
    two.readPort = [this](bool tell, int* port) { return ReadVideoPort(m_uiConnection.le_ctrlVideoIpPort2, tell, port); };
    two.tipWidth = 120;
    m_video[1].SetUp(this, two);
    // Window 1 draws from the start.
    m_video[0].EnsureRenderRecord();
}

bool Vistrel::ReadVideoPort(QLineEdit* field, bool tell, int* port)
{
    double typed = 0;
    if (!(tell ? m_typedFields->read(field, &typed) : m_typedFields->peek(field, &typed)))
        return false;
    *port = int(typed);
    return true;
}

void Vistrel::KeepRecentVideoAddress(const QString& address)
{
    Ui_ui_connection& c = m_uiConnection;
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
