// Figures of the payload link inside the station, over a UDP control link on loopback:
//  - send-tick interval of the periodic fixed frame (40 ms) as the payload side receives it,
//    with the GUI thread idle and loaded;
//  - press-to-wire and release-to-stop latency of a command button, send-once and periodic;
//  - telemetry latency from the payload side's send to the window's event handler, at 50 and
//    500 frames per second.
// The payload side is a receiver/sender thread of this program on 127.0.0.1 (plain sockets,
// steady clock shared with the window), so the figures are the station's own.
// Prints only. Run under a display (xvfb-run) or with QT_QPA_PLATFORM=offscreen.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "MyAppConfig.h"
#include "QMyEvent.h"
#include "app_hooks.h"
#include "link_frames.h"
#include "vistrel.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

struct Frame {
    int64_t t;
    std::vector<uint8_t> bytes;
};

// The payload side: receives every frame the station sends, and sends telemetry on request.
class Peer {
public:
    Peer()
    {
        m_fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A port the kernel chooses (kernel-chosen port, held while the peer runs).
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
        socklen_t len = sizeof(a);
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        timeval tv{0, 100000};
        setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
        m_thread = std::thread([this] { Run(); });
    }
    ~Peer()
    {
        m_stop = true;
        m_thread.join();
        close(m_fd);
    }
    int port() const { return m_port; }
    std::vector<Frame> take()
    {
        std::lock_guard<std::mutex> g(m_mu);
        std::vector<Frame> out;
        out.swap(m_frames);
        return out;
    }
    size_t count()
    {
        std::lock_guard<std::mutex> g(m_mu);
        return m_frames.size();
    }
    void sendToStation(const uint8_t* data, int len)
    {
        if (m_known)
            sendto(m_fd, data, len, 0, reinterpret_cast<const sockaddr*>(&m_station), sizeof(m_station));
    }
    bool knowsStation() const { return m_known; }

private:
    void Run()
    {
        uint8_t buf[2048];
        while (!m_stop) {
            sockaddr_in from{};
            socklen_t fl = sizeof(from);
            const ssize_t n = recvfrom(m_fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr*>(&from), &fl);
            if (n <= 0)
                continue;
            const int64_t t = NowUs();
            if (!m_known) {
                m_station = from;
                m_known = true;
            }
            std::lock_guard<std::mutex> g(m_mu);
            m_frames.push_back({t, std::vector<uint8_t>(buf, buf + n)});
        }
    }
    int m_fd = -1;
    int m_port = 0;
    sockaddr_in m_station{};
    std::atomic<bool> m_known{false};
    std::atomic<bool> m_stop{false};
    std::mutex m_mu;
    std::vector<Frame> m_frames;
    std::thread m_thread;
};

void Wait(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

template <class Pred>
bool WaitFor(Pred pred, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

void Print(const char* what, std::vector<double> v, const char* unit)
{
    if (v.empty()) {
        std::printf("%-52s  no samples\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    auto q = [&](double p) { return v[std::min(v.size() - 1, size_t(p * (v.size() - 1) + 0.5))]; };
    std::printf("%-52s  n=%4zu  p50 %8.2f  p99 %8.2f  max %8.2f %s\n", what, v.size(), q(0.5), q(0.99), v.back(),
                unit);
}

void SendMouse(QWidget* w, QEvent::Type type)
{
    QMouseEvent e(type, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

bool IsVarCode(const Frame& f, int code)
{
    return f.bytes.size() >= 7 && f.bytes[2] == 0xAA && (f.bytes[4] | (f.bytes[5] << 8)) == code;
}

bool IsFixedCode(const Frame& f, int code)
{
    return f.bytes.size() == 44 && f.bytes[2] == code;
}

bool ZeroParams(const Frame& f, int at)
{
    return f.bytes[at] == 0 && f.bytes[at + 1] == 0 && f.bytes[at + 2] == 0 && f.bytes[at + 3] == 0;
}

// Send-tick intervals of the periodic frame over `seconds`.
std::vector<double> TickIntervals(Peer& peer, int seconds)
{
    peer.take();
    Wait(seconds * 1000);
    std::vector<Frame> fr = peer.take();
    std::vector<double> iv;
    for (size_t i = 1; i < fr.size(); ++i)
        iv.push_back((fr[i].t - fr[i - 1].t) / 1000.0);
    return iv;
}

// Latency of one press or release, measured to the first frame that matches.
template <class Match>
double Measure(Peer& peer, QWidget* button, QEvent::Type type, Match match)
{
    const int64_t t0 = NowUs();
    SendMouse(button, type);
    int64_t t1 = -1;
    std::vector<Frame> seen;
    WaitFor([&] {
        for (Frame& f : peer.take()) {
            if (t1 < 0 && match(f))
                t1 = f.t;
        }
        return t1 >= 0;
    }, 2000);
    return t1 < 0 ? -1 : (t1 - t0) / 1000.0;
}

class TelemetryTap : public QObject {
public:
    std::vector<int64_t>* sentAt = nullptr;
    std::vector<double> latencies;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (int(e->type()) != EVT_POD_TELEMETRY)
            return false;
        const auto* d = static_cast<const uint8_t*>(static_cast<QMyEvent*>(e)->m_data);
        if (!d || !sentAt)
            return false;
        const int seq = d[48] | (d[49] << 8);
        if (seq < int(sentAt->size()) && (*sentAt)[seq] > 0)
            latencies.push_back((NowUs() - (*sentAt)[seq]) / 1000.0);
        return false;
    }
};

std::vector<double> TelemetryLatency(Vistrel& w, Peer& peer, int fps, int seconds)
{
    const int n = fps * seconds;
    std::vector<int64_t> sentAt(n, 0);
    TelemetryTap tap;
    tap.sentAt = &sentAt;
    w.installEventFilter(&tap);
    std::atomic<bool> done{false};
    std::thread sender([&] {
        const auto period = std::chrono::microseconds(1000000 / fps);
        auto next = Clock::now();
        for (int i = 0; i < n; ++i) {
            PodTelemetryRecord rec;
            rec.trackX = int16_t(i);
            rec.servoMode = 1;
            uint8_t frame[64];
            BuildFixedTelemetryFrame(rec, frame);
            next += period;
            std::this_thread::sleep_until(next);
            sentAt[i] = NowUs();
            peer.sendToStation(frame, 64);
        }
        done = true;
    });
    WaitFor([&] { return done.load(); }, seconds * 1000 + 5000);
    sender.join();
    Wait(200);
    w.removeEventFilter(&tap);
    if (int(tap.latencies.size()) < n)
        std::printf("  (%d of %d telemetry frames reached the handler)\n", int(tap.latencies.size()), n);
    return tap.latencies;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Peer peer;

    Vistrel w;
    Set_Main_Window(&w);
    w.InitDialogs();
    MyAppConfig* cfg = w.AppConfig();
    cfg->play_video_on_start = false;
    cfg->recv_telemetry = false;
    cfg->send_period_ms = 40;
    cfg->send_single = false;
    w.InitConnections();
    Wait(300);

    Ui_ui_connection& c = w.m_uiConnection;
    c.radioButton_13->setChecked(true);
    c.cbb_ctrlConnIpAddr->setText(QStringLiteral("127.0.0.1"));
    c.cbb_ctrlConnIpPort->setText(QString::number(peer.port()));
    c.comboBox->setEditable(true);
    c.comboBox->setEditText(QStringLiteral("127.0.0.1"));
    c.cbb_ctrlConnLocalPort->setText(QStringLiteral("0"));
    w.OnUdpConnect();
    if (w.link().m_linkState != 2) {
        std::printf("could not open the UDP control link\n");
        return 1;
    }
    WaitFor([&] { return peer.knowsStation(); }, 2000);

    std::printf("Payload link benchmark (UDP on loopback, send period %d ms)\n", cfg->send_period_ms);

    // Send-tick interval, idle and with the GUI thread loaded (8 ms of work every 10 ms).
    Print("send tick interval, GUI idle", TickIntervals(peer, 8), "ms");
    QTimer load;
    QObject::connect(&load, &QTimer::timeout, [] {
        QElapsedTimer t;
        t.start();
        volatile double x = 0;
        while (t.nsecsElapsed() < 8000000)
            x = x + 1.0;
    });
    load.start(10);
    Print("send tick interval, GUI busy 8 ms of every 10 ms", TickIntervals(peer, 8), "ms");
    load.stop();

    QWidget* centre = w.ui.pushButton_131;  // 0x31, video switch
    QWidget* zoom = w.ui.pushButton_118;    // 0x45, visible zoom in (a stop frame follows)

    // Periodic mode: press to the first frame with the code, release to the first idle frame.
    std::vector<double> pressP, releaseP, pressS, releaseS;
    for (int i = 0; i < 40; ++i) {
        peer.take();
        pressP.push_back(Measure(peer, centre, QEvent::MouseButtonPress,
                                 [](const Frame& f) { return IsFixedCode(f, 0x31); }));
        Wait(90 + (i % 8) * 5);  // release at different points of the tick
        peer.take();
        releaseP.push_back(Measure(peer, centre, QEvent::MouseButtonRelease,
                                   [](const Frame& f) { return IsFixedCode(f, 0x00); }));
        Wait(30 + (i % 7) * 3);  // spread the presses over the tick
    }

    // Send-once mode: press to the variable frame, release of a lens button to its stop frame.
    cfg->send_single = true;
    w.StartSendTimers();
    Wait(100);
    for (int i = 0; i < 200; ++i) {
        peer.take();
        pressS.push_back(Measure(peer, zoom, QEvent::MouseButtonPress,
                                 [](const Frame& f) { return IsVarCode(f, 0x45) && !ZeroParams(f, 6); }));
        releaseS.push_back(Measure(peer, zoom, QEvent::MouseButtonRelease,
                                   [](const Frame& f) { return IsVarCode(f, 0x45) && ZeroParams(f, 6); }));
        Wait(5);
    }
    Print("press to wire, periodic (waits for the tick)", pressP, "ms");
    Print("release to first idle frame, periodic", releaseP, "ms");
    Print("press to wire, send-once", pressS, "ms");
    Print("release to stop frame, send-once", releaseS, "ms");

    // Telemetry from the payload side's send to the window's handler.
    Print("telemetry send to handler, 50 frames/s", TelemetryLatency(w, peer, 50, 4), "ms");
    Print("telemetry send to handler, 500 frames/s", TelemetryLatency(w, peer, 500, 4), "ms");

    w.OnUdpConnect();  // close the link
    w.close();
    return 0;
}
