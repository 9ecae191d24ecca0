// Whole-station load: everything an operator runs at once, on two cores.
//
//   bench_station [--seconds N] [--no-record] [--no-ffplay] [--no-maps] [--no-plot] [--no-status]
//   (default 60 s per phase; --no-maps / --no-plot / --no-status leave that part out (the status
//   pane hidden), to see what it costs)
//
// The station's main window (the class the `vistrel` binary runs, built as main() builds it,
// working in the build's bin folder) on an X display of its own (Xvfb, started by
// tests/own_display.sh) with a window manager (openbox), the whole process pinned to cores 0
// and 1 (as `taskset -c 0,1` does); the peers and ffplay run on the other cores:
//  - window 1: a 1920x1080 30 fps H.264 stream (4 Mb/s) in MPEG-TS over UDP, window 2 the same
//    size and rate from the RTSP server over TCP, layout "左右分屏", both drawing;
//  - both maps shown (map page and bottom pane), the aircraft from the inertial-unit sender at
//    100 Hz on a pseudo-terminal, flying a circle (11 m/s, 6 degrees a second), the target from
//    telemetry;
//  - the payload simulator sending telemetry at 100 frames/s over the UDP control link, the
//    status pane shown, telemetry files written, the plot dialog plotting;
//  - phase 2: the same while both windows record MP4.
// Prints per phase: frames per window at each stage (player in, decoded, handed to the GUI
// thread, drawn) and where they were dropped, GUI-thread ms per drawn frame and callback-to-
// present ms (p50 / p99), telemetry records handled versus sent, CPU of the station by part
// (GUI thread, each player, GL rasterizer threads, the rest), resident memory and the C heap
// (in use, held from the system) over the phase with their growth per minute over the whole
// phase and over its second half, and ffplay's CPU on the UDP stream in the same run, with the
// ratio for one window.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QLineEdit>
#include <QMap>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <sched.h>
#include <unistd.h>
#include <vector>

#include <streamplayer.h>

#include "app_hooks.h"
#include "bench_process.h"
#include "DecodedFrameRecord.h"
#include "MyAppConfig.h"
#include "QMapWidget.h"
#include "globe/GraphicsWindowQt.h"
#include "QMyEvent.h"
#include "QMyPlotDlg.h"
#include "SdlWindowRecord.h"
#include "linkui_support.h"
#include "video_render.h"
#include "video_stats.h"
#include "vistrel.h"

// Last: Xlib defines short macro names (None, Success, Status) that clash with other headers.
#include <X11/Xlib.h>

namespace {

const QString kSourceDir = QStringLiteral(VISTREL_SOURCE_DIR);
const QString kMediaDir = QStringLiteral(VISTREL_BENCH_MEDIA_DIR);

void Pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

template <class Pred>
bool PumpUntil(Pred pred, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        Pump(20);
    }
    return true;
}

double Pct(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p / 100.0 * double(v.size() - 1) + 0.5))];
}

// CPU seconds of one /proc stat file (utime + stime).
double CpuOfStat(const QString& path, QString* name = nullptr)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray st = f.readAll();
    const int open = st.indexOf('('), close = st.lastIndexOf(')');
    if (name)
        *name = QString::fromLatin1(st.mid(open + 1, close - open - 1));
    const QList<QByteArray> parts = st.mid(close + 2).split(' ');
    if (parts.size() < 13)
        return 0;
    return (parts[11].toDouble() + parts[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// CPU seconds of every thread of this process: tid -> (name, seconds).
QMap<QString, QPair<QString, double>> ThreadCpu()
{
    QMap<QString, QPair<QString, double>> out;
    for (const QString& tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QString name;
        const double s = CpuOfStat("/proc/self/task/" + tid + "/stat", &name);
        out[tid] = {name, s};
    }
    return out;
}

double RssMb()
{
    QFile f("/proc/self/statm");
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> p = f.readAll().split(' ');
    return p.size() > 1 ? p[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : 0;
}

// The C heap: bytes in use by the program (allocated blocks, mmapped ones included) and bytes
// the allocator holds from the system (every arena plus the mmapped blocks), in MB. Resident
// memory growing while the heap in use stays flat is the allocator's, not a retention.
struct HeapFigure {
    double inUse = 0, held = 0;
};
HeapFigure HeapMb()
{
    const struct mallinfo2 m = mallinfo2();
    return {double(m.uordblks + m.hblkhd) / 1048576.0, double(m.arena + m.hblkhd) / 1048576.0};
}

// Every thread of this process on cores 0 and 1 (threads made later inherit it).
bool PinToTwoCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(0, &set);
    CPU_SET(1, &set);
    bool ok = true;
    for (const QString& tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        ok = sched_setaffinity(tid.toInt(), sizeof set, &set) == 0 && ok;
    return ok;
}

// "2-N": the cores the peers and ffplay run on.
QString OtherCores()
{
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 2 ? QString("2-%1").arg(n - 1) : QStringLiteral("0-%1").arg(n - 1);
}

// A program on the other cores.
QProcess* StartOffCores(const QString& program, const QStringList& args)
{
    auto* p = new QProcess;
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start("taskset", QStringList{"-c", OtherCores(), program} + args);
    if (!p->waitForStarted(10000)) {
        std::printf("cannot start %s\n", qPrintable(program));
        delete p;
        return nullptr;
    }
    return p;
}

bool WindowManagerRunning()
{
    Display* d = XOpenDisplay(nullptr);
    if (!d)
        return false;
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
    bool found = false;
    if (check != None) {
        Atom type;
        int format;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, AnyPropertyType, &type, &format, &n,
                               &after, &data) == Success && data) {
            found = n > 0;
            XFree(data);
        }
    }
    XCloseDisplay(d);
    return found;
}

// Counts the events of some types that reach the window.
class EventTap : public QObject {
public:
    unsigned long long telemetry = 0, ins = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (int(e->type()) == EVT_POD_TELEMETRY)
            ++telemetry;
        else if (int(e->type()) == EVT_INS_RECORD)
            ++ins;
        return false;
    }
};

int RateEventSent(SimPeer& sim, int index)
{
    int seen = 0;
    for (const QJsonObject& e : sim.events())
        if (e.value("event").toString() == QLatin1String("rate") && seen++ == index)
            return e.value("sent").toInt();
    return -1;
}

struct WindowFigures {
    unsigned long long sent = 0, playerIn = 0, playerDropped = 0, decoded = 0, received = 0, drawn = 0;
    double guiMs = 0;       // GUI-thread ms drawing this window's frames
    double playerCpu = 0;   // % of a core, the player's threads
    PlayStats stats;
};

struct Phase {
    QString name;
    double seconds = 0;
    WindowFigures win[2];
    unsigned long long handOffDropped = 0, stale = 0, paceDropped = 0, superseded = 0;
    std::vector<double> gui, latency;
    unsigned long long telemetrySent = 0, telemetryHandled = 0, insHandled = 0, mapFrames = 0;
    std::vector<double> mapFrameMs;
    double cpu = 0, guiCpu = 0, glCpu = 0, otherCpu = 0, ffplayCpu = -1;
    QMap<QString, double> otherThreads;
    std::vector<double> rss;
    std::vector<HeapFigure> heap;
    double recordedMb = 0;
    bool videoOnGl = false;  // the video windows draw through GL (else SDL's software renderer)
};

double RecordedMb(const QString& dir)
{
    qint64 bytes = 0;
    QList<QFileInfo> todo = QDir(dir).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
    while (!todo.isEmpty()) {
        const QFileInfo f = todo.takeFirst();
        if (f.isDir())
            todo += QDir(f.filePath()).entryInfoList(QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot);
        else if (f.suffix().compare("mp4", Qt::CaseInsensitive) == 0)
            bytes += f.size();
    }
    return bytes / 1e6;
}

void PrintPhase(const Phase& ph)
{
    std::printf("\n== %s: %.1f s ==\n", qPrintable(ph.name), ph.seconds);
    std::printf("frames           sent    player in  dropped(queue)  decoded  to GUI  dropped(hand-off)  drawn  not drawn\n");
    for (int i = 0; i < 2; ++i) {
        const WindowFigures& w = ph.win[i];
        const long long handOff = (long long)w.decoded - (long long)w.received;
        std::printf("window %d %s %7llu %10llu %12llu %12llu %7llu %14lld %12llu %8lld\n", i + 1,
                    i == 0 ? "UDP TS " : "RTSP   ", w.sent, w.playerIn, w.playerDropped, w.decoded, w.received,
                    handOff, w.drawn, (long long)w.received - (long long)w.drawn);
    }
    std::printf("hand-off drops counted by the station: %llu; not drawn because a newer frame of the window waited: "
                "%llu; stale frames %llu; pacing drops %llu\n",
                ph.handOffDropped, ph.superseded, ph.stale, ph.paceDropped);
    std::printf("GUI-thread ms per drawn frame: p50 %.2f  p99 %.2f   callback-to-present ms: p50 %.2f  p99 %.2f\n",
                Pct(ph.gui, 50), Pct(ph.gui, 99), Pct(ph.latency, 50), Pct(ph.latency, 99));
    std::printf("telemetry records: sent %llu, handled %llu (%.1f /s); INS records handled %llu (%.1f /s); "
                "map frames %llu (%.1f /s, two maps; ms per map frame p50 %.1f, max %.1f)\n",
                ph.telemetrySent, ph.telemetryHandled, ph.telemetryHandled / ph.seconds, ph.insHandled,
                ph.insHandled / ph.seconds, ph.mapFrames, ph.mapFrames / ph.seconds, Pct(ph.mapFrameMs, 50),
                Pct(ph.mapFrameMs, 100));
    std::printf("station CPU %.1f %% (of one core; 200 %% = both pinned cores)\n", ph.cpu);
    std::printf("  GUI thread %.1f %% (drawing video: window 1 %.1f %%, window 2 %.1f %%)\n", ph.guiCpu,
                100.0 * ph.win[0].guiMs / 1000.0 / ph.seconds, 100.0 * ph.win[1].guiMs / 1000.0 / ph.seconds);
    std::printf("  player 1 threads %.1f %%, player 2 threads %.1f %%\n", ph.win[0].playerCpu, ph.win[1].playerCpu);
    std::printf("  GL rasterizer threads (llvmpipe: %s) %.1f %%\n",
                ph.videoOnGl ? "video windows and maps" : "maps; the video windows use SDL's software renderer",
                ph.glCpu);
    std::printf("  other threads %.1f %%:", ph.otherCpu);
    for (auto it = ph.otherThreads.begin(); it != ph.otherThreads.end(); ++it)
        if (it.value() >= 0.5)
            std::printf(" %s %.1f;", qPrintable(it.key()), it.value());
    std::printf("\n");
    for (int i = 0; i < 2; ++i) {
        const PlayStats& s = ph.win[i].stats;
        std::printf("  decoder %d: %.2f ms per frame measured on slice threads (period %.2f ms): %s\n", i + 1,
                    s.decodeMsPerFrame, s.framePeriodMs,
                    s.frameThreads > 0 ? qPrintable(QString("%1 frame threads, +%2 ms latency")
                                                         .arg(s.frameThreads)
                                                         .arg(s.addedDelayMs, 0, 'f', 1))
                                       : "slice threads");
    }
    const double rssMin = ph.rss.empty() ? 0 : *std::min_element(ph.rss.begin(), ph.rss.end());
    const double rssMax = ph.rss.empty() ? 0 : *std::max_element(ph.rss.begin(), ph.rss.end());
    const double perMin = ph.seconds > 0 ? 60.0 / ph.seconds : 0;
    std::printf("resident memory: start %.1f MB, end %.1f MB (min %.1f, max %.1f over the phase; %+.2f MB/min)\n",
                ph.rss.empty() ? 0 : ph.rss.front(), ph.rss.empty() ? 0 : ph.rss.back(), rssMin, rssMax,
                ph.rss.empty() ? 0 : (ph.rss.back() - ph.rss.front()) * perMin);
    if (!ph.heap.empty())
        std::printf("C heap: in use start %.1f MB, end %.1f MB (%+.2f MB/min); held from the system start %.1f MB, "
                    "end %.1f MB (%+.2f MB/min)\n",
                    ph.heap.front().inUse, ph.heap.back().inUse,
                    (ph.heap.back().inUse - ph.heap.front().inUse) * perMin, ph.heap.front().held,
                    ph.heap.back().held, (ph.heap.back().held - ph.heap.front().held) * perMin);
    // Growth that settles (caches, pools, the allocator finding its working set) shows in the
    // first half; a retention keeps growing in the second.
    if (ph.rss.size() >= 4 && ph.rss.size() == ph.heap.size()) {
        const size_t mid = ph.rss.size() / 2, last = ph.rss.size() - 1;
        const double halfMin = perMin * double(ph.rss.size() - 1) / double(last - mid);
        std::printf("second half of the phase: resident %+.2f MB/min, C heap in use %+.2f MB/min, held %+.2f MB/min\n",
                    (ph.rss[last] - ph.rss[mid]) * halfMin, (ph.heap[last].inUse - ph.heap[mid].inUse) * halfMin,
                    (ph.heap[last].held - ph.heap[mid].held) * halfMin);
    }
    if (ph.recordedMb > 0)
        std::printf("MP4 written: %.1f MB (both windows)\n", ph.recordedMb);
    const double oneWindow = ph.win[0].playerCpu + 100.0 * ph.win[0].guiMs / 1000.0 / ph.seconds;
    if (ph.ffplayCpu >= 0 && ph.videoOnGl)
        std::printf("ffplay on the UDP stream, same run (other cores): %.1f %%; window 1 (player + GUI drawing) "
                    "%.1f %%: ratio %.2f; with half of the GL rasterizer threads: %.1f %%, ratio %.2f\n",
                    ph.ffplayCpu, oneWindow, ph.ffplayCpu > 0 ? oneWindow / ph.ffplayCpu : 0,
                    oneWindow + ph.glCpu / 2, ph.ffplayCpu > 0 ? (oneWindow + ph.glCpu / 2) / ph.ffplayCpu : 0);
    else if (ph.ffplayCpu >= 0)
        std::printf("ffplay on the UDP stream, same run (other cores): %.1f %%; window 1 (player + GUI drawing, "
                    "no GL) %.1f %%: ratio %.2f\n",
                    ph.ffplayCpu, oneWindow, ph.ffplayCpu > 0 ? oneWindow / ph.ffplayCpu : 0);
}

bool PrepareStream(const QString& file)
{
    if (QFile::exists(file))
        return true;
    QDir().mkpath(QFileInfo(file).path());
    std::printf("preparing %s ...\n", qPrintable(file));
    std::fflush(stdout);
    QProcess mk;
    mk.setProcessChannelMode(QProcess::ForwardedChannels);
    mk.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc2=size=1920x1080:rate=30:duration=20", "-c:v", "libx264", "-preset", "ultrafast",
                        "-tune", "zerolatency", "-g", "30", "-keyint_min", "30", "-pix_fmt", "yuv420p", "-b:v", "4M",
                        "-maxrate", "4M", "-bufsize", "4M", "-f", "mpegts", file + ".part"});
    if (!mk.waitForFinished(600000) || mk.exitCode() != 0)
        return false;
    return QFile::rename(file + ".part", file);
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = 60;
    bool record = true, ffplay = true, maps = true, plot = true, status = true;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--seconds" && i + 1 < argc)
            seconds = std::max(5, atoi(argv[++i]));
        else if (a == "--no-record")
            record = false;
        else if (a == "--no-ffplay")
            ffplay = false;
        else if (a == "--no-maps")
            maps = false;
        else if (a == "--no-plot")
            plot = false;
        else if (a == "--no-status")
            status = false;
        else {
            std::printf("usage: %s [--seconds N] [--no-record] [--no-ffplay] [--no-maps] [--no-plot] [--no-status]\n", argv[0]);
            return 2;
        }
    }
    // An X display of our own first (the program runs again inside it).
    if (!qEnvironmentVariableIsSet("VISTREL_BENCH_DISPLAY")) {
        setenv("VISTREL_BENCH_DISPLAY", "1", 1);
        std::vector<char*> args;
        const QByteArray script = (kSourceDir + "/tests/own_display.sh").toUtf8();
        args.push_back(const_cast<char*>("bash"));
        args.push_back(const_cast<char*>(script.constData()));
        for (int i = 0; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execvp("bash", args.data());
        std::perror("bash");
        return 1;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    Set_Application_Attributes();
    QApplication app(argc, argv);
    Install_Default_Font();
    app.setQuitOnLastWindowClosed(false);

    // The station's working folder is the build's bin folder (res/, earth/, fonts/); its
    // configuration, recordings and telemetry files go to a folder of this run.
    QTemporaryDir work;
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    qputenv("VISTREL_CONFIG", (work.path() + "/appCfg.ini").toUtf8());

    const QString media = kMediaDir + "/station_1080p30_h264_4M.ts";
    if (!PrepareStream(media)) {
        std::printf("cannot prepare the stream\n");
        return 1;
    }

    ProcessGroup peers;  // stopped on every way out
    QProcess* wm = peers.add(StartOffCores("openbox", {"--sm-disable"}));
    if (!wm || !PumpUntil(WindowManagerRunning, 10000)) {
        std::printf("openbox did not take the screen\n");
        return 1;
    }

    // Peers. The simulator's processes start before the pinning (they would inherit it).
    SimPeer payload, ins;
    if (!payload.start({"payload", "--transport", "udp", "--rate", "0"}) ||
        !ins.start({"ins", "--rate", "100", "--count", "0", "--fly", "--turn", "6"})) {
        std::printf("the payload simulator did not start\n");
        return 1;
    }
    if (!PinToTwoCores()) {
        std::printf("cannot pin to cores 0 and 1\n");
        return 1;
    }
    const int port1 = FreeUdpPort(), portFf = FreeUdpPort(), rtspPort = FreeTcpPort();
    peers.add(StartOffCores("bash", {kSourceDir + "/tests/peers/stream_sender.sh", "file", media,
                                     QString::number(port1), "-1"}));
    if (ffplay)
        peers.add(StartOffCores("bash", {kSourceDir + "/tests/peers/stream_sender.sh", "file", media,
                                         QString::number(portFf), "-1"}));
    QProcess* rtsp = peers.add(StartOffCores("/usr/bin/python3", {kSourceDir + "/tests/peers/rtsp_server.py",
                                                        QString::number(rtspPort), "--size", "1920x1080", "--fps",
                                                        "30", "--bitrate", "4000"}));
    if (!rtsp || !PumpUntil([&] { return rtsp->canReadLine() || rtsp->state() != QProcess::Running; }, 30000) ||
        !rtsp->readLine().startsWith("READY")) {
        std::printf("the RTSP server did not start\n");
        return 1;
    }

    // The station, set up as main() does.
    std::unique_ptr<Vistrel> w = MakeStation();
    app.installEventFilter(w.get());
    MyAppConfig* cfg = w->AppConfig();
    w->show();
    PumpUntil([&] { return w->isVisible(); }, 5000);
    Pump(1000);
    w->ui.action_videoWinLR->trigger();  // "左右分屏"
    if (maps)
        w->ui.action_map->trigger();  // map page and bottom map
    if (maps && !PumpUntil([&] { return w->m_mapMain && w->m_mapBottom && w->m_mapMain->hasMap() && w->m_mapBottom->hasMap(); },
                   30000)) {
        std::printf("the maps did not come up\n");
        return 1;
    }
    if (w->ui.widget_stat->isVisible() != status)
        w->OnButtonStatPaneClicked(true);

    // Control link (UDP) to the payload simulator; periodic frames tell it where we are.
    ChooseSendSingle(w.get(), false);
    Ui_ui_connection& c = w->m_uiConnection;
    c.radioButton_13->setChecked(true);
    c.cbb_ctrlConnIpAddr->setText("127.0.0.1");
    c.cbb_ctrlConnIpPort->setText(QString::number(payload.port()));
    c.comboBox->setEditable(true);
    c.comboBox->setEditText("127.0.0.1");
    c.cbb_ctrlConnLocalPort->setText(QString::number(FreeUdpPort()));
    w->OnUdpConnect();
    if (w->link().m_linkState != 2) {
        std::printf("the control link did not open\n");
        return 1;
    }
    // The inertial unit on its pseudo-terminal.
    c.cbb_ctrlSerialNo_2->addItem(ins.ptyPath());
    c.cbb_ctrlSerialNo_2->setCurrentIndex(c.cbb_ctrlSerialNo_2->count() - 1);
    c.pushButton_28->click();
    if (w->link().m_insSerialHandle <= 0) {
        std::printf("the inertial unit's port did not open\n");
        return 1;
    }
    // Telemetry files and the plot.
    w->ToggleTelemetrySaving();
    if (plot) {
        w->OnActionChartAnaTriggered();
        if (w->m_plotDlg && !w->m_plotDlg->isPlotting())
            w->m_plotDlg->OnStartPlot(true);
    }
    if (!w->IsTelemetrySaving() || (plot && (!w->m_plotDlg || !w->m_plotDlg->isPlotting()))) {
        std::printf("telemetry saving or plotting did not start (saving %d, plotting %d)\n", w->IsTelemetrySaving(),
                    w->m_plotDlg && w->m_plotDlg->isPlotting());
        return 1;
    }
    w->raise();
    w->activateWindow();

    // The two streams.
    c.cbb_stream_type->setCurrentIndex(STREAM_UDP_TS);
    c.comboBox_2->setEditText("127.0.0.1");
    c.le_ctrlVideoIpPort1->setText(QString::number(port1));
    w->OnOpenVideo1();
    if (!PumpUntil([&] { return w->m_video[0].playing; }, 10000)) {
        std::printf("window 1 did not connect\n");
        return 1;
    }
    c.cbb_stream_type->setCurrentIndex(STREAM_RTSP);
    c.le_ctrlVideoIpAddr2->setText(QString("rtsp://127.0.0.1:%1/live/track0").arg(rtspPort));
    w->OnOpenVideo2();
    if (!PumpUntil([&] { return w->m_video[1].playing; }, 15000)) {
        std::printf("window 2 did not connect\n");
        return 1;
    }

    QProcess* ff = nullptr;
    // What each window draws into (SDL's output, device pixels); ffplay draws as many pixels as
    // window 1, so that the two compare the same work.
    const QSize out1 = SdlOutputSize(w->FindSdlWindowRecord(w->ui.videoWin1));
    const QSize out2 = SdlOutputSize(w->FindSdlWindowRecord(w->ui.videoWin2));
    const QSize ffBox = out1.isEmpty() ? w->ui.videoWin1->size() : out1;
    if (ffplay) {
        const QSize box = ffBox;
        ff = peers.add(StartOffCores("ffplay", {"-hide_banner", "-loglevel", "error", "-fflags", "nobuffer", "-flags", "low_delay",
                                      "-framedrop", "-an", "-x", QString::number(box.width()), "-y",
                                      QString::number(box.height()), "-i", QString("udp://127.0.0.1:%1").arg(portFf)}));
    }
    // ffplay's own pid (taskset execs it in place).
    auto ffplayCpu = [&] { return ff ? CpuOfStat(QString("/proc/%1/stat").arg(ff->processId())) : 0.0; };

    EventTap tap;
    w->installEventFilter(&tap);
    std::vector<globe::GLWidget*> mapGl;
    if (maps)
        mapGl = {w->m_mapMain->glWidget(), w->m_mapBottom->glWidget()};
    auto mapFrames = [&] {
        quint64 n = 0;
        for (globe::GLWidget* g : mapGl)
            n += g->frameCount();
        return n;
    };
    Pump(3000);  // key frames, decoder choice, caches

    std::printf("Whole-station load: %d s per phase; station pinned to cores 0,1, peers and ffplay on %s%s\n", seconds,
                qPrintable(OtherCores()),
                qEnvironmentVariableIsSet("LP_NUM_THREADS")
                    ? qPrintable(" (LP_NUM_THREADS=" + qEnvironmentVariable("LP_NUM_THREADS") + ")")
                    : "");
    std::printf("video windows %dx%d and %dx%d, maps %s, plot %s, on-video frame-rate text %s\n",
                w->ui.videoWin1->width(), w->ui.videoWin1->height(), w->ui.videoWin2->width(),
                w->ui.videoWin2->height(),
                maps ? qPrintable(QString("%1x%2 and %3x%4")
                                      .arg(w->m_mapMain->width())
                                      .arg(w->m_mapMain->height())
                                      .arg(w->m_mapBottom->width())
                                      .arg(w->m_mapBottom->height()))
                     : "left out",
                plot ? "plotting" : "left out", cfg->show_fps ? "on" : "off");
    std::printf("SDL output of the video windows %dx%d and %dx%d", out1.width(), out1.height(), out2.width(),
                out2.height());
    if (ffplay)
        std::printf("; ffplay window %dx%d", ffBox.width(), ffBox.height());
    std::printf("\n");
    std::printf("status pane %s\n", w->ui.widget_stat->isVisible() ? "shown" : "hidden");
    std::fflush(stdout);

    const int mainTid = int(getpid());
    int rateEvents = 0;
    auto runPhase = [&](Phase& ph, bool rec) {
        if (rec) {
            w->ui.action_ctrlRec->trigger();  // F9: both windows record MP4
            Pump(1500);
        }
        const int h[2] = {w->VideoPlayerHandle(1), w->VideoPlayerHandle(2)};
        PlayStats ps0[2];
        for (int i = 0; i < 2; ++i)
            GetPlayStats(h[i], &ps0[i]);
        VideoRenderStats* st[2] = {&w->m_video[0].stats(), &w->m_video[1].stats()};
        const VideoRenderStats base[2] = {*st[0], *st[1]};
        for (VideoRenderStats* s : st) {
            s->guiMs.clear();
            s->latencyMs.clear();
            s->guiMsTotal = 0;
        }
        const unsigned long long drop0 = VideoFramesDroppedAtHandOff();
        const unsigned long long tele0 = tap.telemetry, ins0 = tap.ins, map0 = mapFrames();
        payload.command(QJsonObject{{"cmd", "rate"}, {"hz", 100}});
        const auto th0 = ThreadCpu();
        const double ff0 = ffplayCpu();
        st[0]->collect = st[1]->collect = true;
        QElapsedTimer t;
        t.start();
        ph.rss.push_back(RssMb());
        ph.heap.push_back(HeapMb());
        for (int s = 0; s < seconds; ++s) {
            Pump(int(std::max<qint64>(1, (s + 1) * 1000LL - t.elapsed())));
            ph.rss.push_back(RssMb());
            ph.heap.push_back(HeapMb());
            for (globe::GLWidget* g : mapGl)
                ph.mapFrameMs.push_back(g->lastFrameMs());
        }
        st[0]->collect = st[1]->collect = false;
        ph.seconds = t.elapsed() / 1000.0;
        const auto th1 = ThreadCpu();
        const double ff1 = ffplayCpu();
        payload.command(QJsonObject{{"cmd", "rate"}, {"hz", 0}});
        PumpUntil([&] { return RateEventSent(payload, rateEvents + 1) >= 0; }, 5000);
        const int sentBefore = RateEventSent(payload, rateEvents), sentAfter = RateEventSent(payload, rateEvents + 1);
        rateEvents += 2;
        ph.telemetrySent = (unsigned long long)std::max(0, sentAfter - sentBefore);
        // Every record sent has had time to arrive once this many came, or after 3 s.
        PumpUntil([&] { return tap.telemetry - tele0 >= ph.telemetrySent; }, 3000);
        ph.telemetryHandled = tap.telemetry - tele0;
        ph.insHandled = tap.ins - ins0;
        ph.mapFrames = mapFrames() - map0;
        ph.handOffDropped = VideoFramesDroppedAtHandOff() - drop0;
        for (int i = 0; i < 2; ++i) {
            ph.stale += st[i]->stale - base[i].stale;
            ph.paceDropped += st[i]->paceDropped - base[i].paceDropped;
            ph.superseded += st[i]->superseded - base[i].superseded;
            ph.gui.insert(ph.gui.end(), st[i]->guiMs.begin(), st[i]->guiMs.end());
            ph.latency.insert(ph.latency.end(), st[i]->latencyMs.begin(), st[i]->latencyMs.end());
        }
        if (ff)
            ph.ffplayCpu = 100.0 * (ff1 - ff0) / ph.seconds;
        for (int i = 0; i < 2; ++i) {
            WindowFigures& wf = ph.win[i];
            PlayStats ps1;
            GetPlayStats(h[i], &ps1);
            wf.stats = ps1;
            wf.sent = (unsigned long long)(ph.seconds * 30 + 0.5);
            wf.playerIn = ps1.videoPackets - ps0[i].videoPackets;
            wf.playerDropped = ps1.videoPacketsDropped - ps0[i].videoPacketsDropped;
            wf.decoded = ps1.framesDelivered - ps0[i].framesDelivered;
            wf.received = st[i]->received - base[i].received;
            wf.drawn = st[i]->drawn - base[i].drawn;
            wf.guiMs = st[i]->guiMsTotal;
        }
        double total = 0;
        for (auto it = th1.begin(); it != th1.end(); ++it) {
            const double pct = 100.0 * (it.value().second - th0.value(it.key()).second) / ph.seconds;
            total += pct;
            const QString& name = it.value().first;
            if (it.key().toInt() == mainTid)
                ph.guiCpu += pct;
            else if (name.startsWith(QString("sp%1 ").arg(h[0])))
                ph.win[0].playerCpu += pct;
            else if (name.startsWith(QString("sp%1 ").arg(h[1])))
                ph.win[1].playerCpu += pct;
            else if (name.startsWith("llvmpipe"))
                ph.glCpu += pct;
            else {
                ph.otherCpu += pct;
                QString group = name;
                while (!group.isEmpty() && (group.back().isDigit() || group.back() == '-' || group.back() == ':'))
                    group.chop(1);
                ph.otherThreads[group] += pct;
            }
        }
        ph.cpu = total;
        const SdlWindowRecord* r1 = w->FindSdlWindowRecord(w->ui.videoWin1);
        ph.videoOnGl = r1 && r1->renderer && !r1->rgbTexture;
        if (rec) {
            w->ui.action_ctrlRec->trigger();
            Pump(1000);
            ph.recordedMb = RecordedMb(work.path());
        }
        PrintPhase(ph);
        std::fflush(stdout);
    };

    Phase plain, recording;
    plain.name = "phase 1: two windows, maps, telemetry 100/s, INS 100/s, files, plot";
    recording.name = "phase 2: the same, both windows recording MP4";
    runPhase(plain, false);
    if (record)
        runPhase(recording, true);

    // Shut down as the window's close does: ports and players closed before it goes.
    w->removeEventFilter(&tap);
    peers.stop(ff);
    w->close();
    app.removeEventFilter(w.get());
    w.reset();
    payload.stop();
    ins.stop();
    peers.stopAll();
    return 0;
}
