// Live video benchmark: a 1920x1080 30 fps H.264 stream over UDP into the station's video
// windows on the X display (run it under Xvfb), then ffplay on the same stream and display.
//
//   bench_video [seconds per phase, default 20]
//
// Prints, for one window, for two, and for two while both record MP4 (F9): GUI-thread ms per
// drawn frame (p50 / p99), ms from the player's frame callback to SDL_RenderPresent (p50 / p99),
// frames received / drawn, CPU of the station process; for ffplay (-fflags nobuffer -flags
// low_delay -framedrop): its CPU. The recording tap must not cost drawn frames.
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QAction>
#include <QMap>
#include <QTemporaryDir>
#include <QProcess>
#include <QThread>
#include <QEventLoop>
#include <QTimer>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

#include "bench_peers.h"
#include "bench_process.h"
#include "MyAppConfig.h"
#include "app_hooks.h"
#include "video_render.h"
#include "vistrel.h"

namespace {

using bench::FreeUdpPort;
using bench::PeersDir;

// Runs the event loop for ms milliseconds (sleeping while idle, as the station's loop does).
void Pump(int ms)
{
    // A nested event loop that a single-shot timer quits, so timers, socket reads and repaints of
    // the station all run during the wait, and the thread sleeps when nothing is pending.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// User plus system time of the whole process, all threads included; the microsecond parts are
// summed before dividing, so 3 s + 0.7 s and 0.5 s + 0.6 s give 4.8.
double CpuSecondsSelf()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double CpuSecondsOf(qint64 pid)
{
    QFile f(QString("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray s = f.readAll();
    // The command name in parentheses may hold spaces, so fields are split after the last ')'; the
    // first field there is the state, which puts utime and stime, in clock ticks, at indices 11
    // and 12.
    const QList<QByteArray> parts = s.mid(s.lastIndexOf(')') + 2).split(' ');
    if (parts.size() < 13)
        return 0;
    return (parts[11].toDouble() + parts[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// Takes v by value so the caller's samples stay unsorted; nearest rank with rounding: with 5
// values, p = 99 gives 0.99 * 4 + 0.5 = 4.46, index 4 (the maximum), and p = 50 gives index 2; no
// samples gives 0.
double Pct(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p / 100.0 * double(v.size() - 1) + 0.5));
    return v[i];
}

QProcess* StartFileSender(const QString& file, int port)
{
    // The process has no parent, so the caller owns it and ends it with StopProcess.
    auto* p = new QProcess;
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start("bash", {PeersDir() + "/stream_sender.sh", "file", file, QString::number(port), "-1"});
    p->waitForStarted(5000);
    return p;
}

// CPU seconds per thread of this process, by thread name.
QMap<QString, double> ThreadCpu()
{
    QMap<QString, double> out;
    // Keys are name plus thread id, so threads that share a name are kept apart.
    const QStringList tids = QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& tid : tids) {
        QFile f("/proc/self/task/" + tid + "/stat");
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray st = f.readAll();
        const QString name = QString::fromLatin1(st.mid(st.indexOf('(') + 1, st.lastIndexOf(')') - st.indexOf('(') - 1));
        const QList<QByteArray> parts = st.mid(st.lastIndexOf(')') + 2).split(' ');
        if (parts.size() < 13)
            continue;
        out[name + "/" + tid] += (parts[11].toDouble() + parts[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
    return out;
}

// One measured phase; index 0 and 1 are windows 1 and 2, while gui and latency pool the samples of
// both windows.
struct Phase {
    const char* name = "";
    unsigned long long received[2] = {0, 0};
    unsigned long long drawn[2] = {0, 0};
    std::vector<double> gui, latency;
    double cpuPct = 0;
    unsigned long long droppedAtHandOff = 0;
    double seconds = 0;
    QSize widget[2], output[2];  // each window's widget size and the SDL output it drew into
};

} // namespace

int main(int argc, char** argv)
{
    Set_Application_Attributes();  // as main() does
    QApplication app(argc, argv);
    Install_Default_Font();
    // At least 5 s per phase; an argument that is not a number gives atoi's 0 and so 5.
    const int seconds = argc > 1 ? std::max(5, atoi(argv[1])) : 20;

    // A prepared 1080p30 H.264 stream (4 Mb/s, key frame every second) in MPEG-TS, sent at its
    // own pace, so the encoder's CPU is in none of the figures. MPEG-TS because ffplay cannot
    // start on a raw elementary stream joined mid-way with -fflags nobuffer.
    const QString file = QDir::tempPath() + "/vistrel_bench_1080p30.ts";
    // The prepared file stays in the temp directory and is reused by later runs; only a missing
    // file is encoded again.
    if (!QFile::exists(file)) {
        std::printf("preparing %s ...\n", qPrintable(file));
        std::fflush(stdout);
        QProcess mk;
        mk.setProcessChannelMode(QProcess::ForwardedChannels);
        mk.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                            "testsrc2=size=1920x1080:rate=30:duration=20", "-c:v", "libx264", "-preset",
                            "ultrafast", "-tune", "zerolatency", "-g", "30", "-keyint_min", "30", "-pix_fmt",
                            "yuv420p", "-b:v", "4M", "-maxrate", "4M", "-bufsize", "4M", "-f", "mpegts", file});
        // Encoding may take up to 300 s; a timeout or a non-zero exit ends the benchmark with
        // status 1.
        if (!mk.waitForFinished(300000) || mk.exitCode() != 0) {
            std::printf("cannot prepare the stream\n");
            return 1;
        }
    }

    auto w = std::make_unique<Vistrel>();
    Set_Main_Window(w.get());
    w->InitDialogs();
    // Playback must not start by itself, so that each phase alone decides which windows play.
    w->AppConfig()->play_video_on_start = false;
    w->AppConfig()->show_fps = false;  // as ffplay: no overlay
    w->InitConnections();
    app.installEventFilter(w.get());
    w->SetVideoDisplayMode(2);  // both windows side by side
    Pump(500);
    Ui_ui_connection& c = w->connectionForm();
    c.comboBox->setEditText("127.0.0.1");
    c.cbb_stream_type->setCurrentIndex(3);  // UDP TS
    // Each window gets its own free port and its own sender, both streaming the same file.
    const int port1 = FreeUdpPort(), port2 = FreeUdpPort();
    c.comboBox_2->setEditText("127.0.0.1");
    c.le_ctrlVideoIpPort1->setText(QString::number(port1));
    c.le_ctrlVideoIpAddr2->setText("127.0.0.1");
    c.le_ctrlVideoIpPort2->setText(QString::number(port2));
    QProcess* s1 = StartFileSender(file, port1);
    QProcess* s2 = StartFileSender(file, port2);

    // The recordings live in a temporary directory that is removed when main returns.
    QTemporaryDir recDir;
    w->AppConfig()->default_video_saving_directory = recDir.path();
    qint64 recordedBytes = 0;
    // Open the windows, wait for playback, warm up, measure for the given time, gather counters
    // and samples, stop recording, then issue the open calls again before the next phase.
    auto runPhase = [&](Phase& ph, int windows, bool record) {
        if (windows >= 1)
            w->OnOpenVideo1();
        if (windows >= 2)
            w->OnOpenVideo2();
        QDeadlineTimer d(5000);
        // Waits at most 5 s for the windows the phase needs; on timeout the phase is measured
        // anyway.
        while (!d.hasExpired() && !(w->m_video[0].playing && (windows < 2 || w->m_video[1].playing)))
            Pump(20);
        Pump(2000);  // first key frame, warm caches
        // Recording starts before the baselines below, so its start-up cost falls inside the
        // measured span.
        if (record)
            w->form().action_ctrlRec->trigger();  // F9: both windows record MP4
        VideoRenderStats* st[2] = {&w->m_video[0].stats(), &w->m_video[1].stats()};
        // received and drawn are running totals, so the phase takes differences against this copy,
        // while the sample lists are emptied and filled only while collect is set.
        const VideoRenderStats base[2] = {*st[0], *st[1]};
        for (VideoRenderStats* s : st) {
            s->guiMs.clear();
            s->latencyMs.clear();
            s->collect = true;
        }
        const double cpu0 = CpuSecondsSelf();
        const unsigned long long drop0 = VideoFramesDroppedAtHandOff();
        const QMap<QString, double> th0 = ThreadCpu();
        QElapsedTimer t;
        t.start();
        Pump(seconds * 1000);
        ph.seconds = t.elapsed() / 1000.0;
        // Summed over all threads, so this can pass 100: 30 CPU seconds in 20 s reads as 150 %.
        ph.cpuPct = 100.0 * (CpuSecondsSelf() - cpu0) / ph.seconds;
        ph.droppedAtHandOff = VideoFramesDroppedAtHandOff() - drop0;
        st[0]->collect = st[1]->collect = false;
        // A thread started during the phase is missing from th0 and counts with all its time; only
        // shares of at least 1 % are printed.
        if (qEnvironmentVariableIsSet("VISTREL_BENCH_THREADS")) {
            const QMap<QString, double> th1 = ThreadCpu();
            for (auto it = th1.begin(); it != th1.end(); ++it) {
                const double pct = 100.0 * (it.value() - th0.value(it.key())) / ph.seconds;
                if (pct >= 1.0)
                    std::printf("  thread %-28s %6.1f %%\n", qPrintable(it.key()), pct);
            }
        }
        for (int i = 0; i < 2; ++i) {
            ph.received[i] = st[i]->received - base[i].received;
            ph.drawn[i] = st[i]->drawn - base[i].drawn;
            // Both the widget size and the SDL output size are kept, because ffplay is later sized
            // from the latter.
            QWidget* win = i == 0 ? w->ui.videoWin1 : w->ui.videoWin2;
            ph.widget[i] = win->size();
            ph.output[i] = SdlOutputSize(w->FindSdlWindowRecord(win));
        }
        for (const VideoRenderStats* s : st) {
            ph.gui.insert(ph.gui.end(), s->guiMs.begin(), s->guiMs.end());
            ph.latency.insert(ph.latency.end(), s->latencyMs.begin(), s->latencyMs.end());
        }
        if (record) {
            // The second F9 stops recording; then files one directory level below recDir are
            // summed, and files directly in recDir are not counted.
            w->form().action_ctrlRec->trigger();
            for (const QFileInfo& f : QDir(recDir.path()).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
                for (const QFileInfo& r : QDir(f.filePath()).entryInfoList(QDir::Files))
                    recordedBytes += r.size();
        }
        if (windows >= 1)
            w->OnOpenVideo1();
        if (windows >= 2)
            w->OnOpenVideo2();
        // Gives the closing windows time to settle before the next phase opens them.
        Pump(500);
    };

    Phase one, two, rec;
    one.name = "station, 1 window";
    two.name = "station, 2 windows";
    rec.name = "2 windows, both MP4";
    runPhase(one, 1, false);
    runPhase(two, 2, false);
    runPhase(rec, 2, true);
    // Teardown runs while w still exists: the window is closed, the event filter removed and the
    // main-window pointer cleared before the object is destroyed.
    w->close();
    app.removeEventFilter(w.get());
    Set_Main_Window(nullptr);
    w.reset();
    // ffplay reads only port1, so only the second sender stops here and the first keeps feeding
    // ffplay.
    StopProcess(s2);

    // ffplay on the same stream, drawing into as many pixels as window 1 did alone.
    const QSize ffBox = one.output[0].isEmpty() ? one.widget[0] : one.output[0];
    double ffCpu = 0, ffSecs = 0;
    {
        QProcess ff;
        ff.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        ff.start("ffplay", {"-hide_banner", "-loglevel", "error", "-fflags", "nobuffer", "-flags", "low_delay",
                            "-framedrop", "-an", "-x", QString::number(ffBox.width()), "-y",
                            QString::number(ffBox.height()), "-i", QString("udp://127.0.0.1:%1").arg(port1)});
        if (ff.waitForStarted(5000)) {
            // A 3 s warm-up is left out of ffplay's CPU figure.
            Pump(3000);
            // Reads ffplay's CPU time from /proc; an unreadable stat file gives 0.
            const double c0 = CpuSecondsOf(ff.processId());
            QElapsedTimer t;
            t.start();
            Pump(seconds * 1000);
            ffSecs = t.elapsed() / 1000.0;
            ffCpu = 100.0 * (CpuSecondsOf(ff.processId()) - c0) / ffSecs;
            // Asks ffplay to quit, kills it if it is still running after 3 s, then waits again to
            // reap it.
            ff.terminate();
            if (!ff.waitForFinished(3000))
                ff.kill();
            ff.waitForFinished(3000);
        }
    }
    StopProcess(s1);

    std::printf("\nLive video, 1920x1080 30 fps H.264 (4 Mb/s) in MPEG-TS over UDP, %d s per phase, %ld cores\n", seconds,
                sysconf(_SC_NPROCESSORS_ONLN));
    // The recording phase uses the same windows as the two-window phase, so its sizes are not
    // printed again.
    for (Phase* ph : {&one, &two}) {
        std::printf("%-22s window 1: widget %dx%d, SDL output %dx%d", ph->name, ph->widget[0].width(),
                    ph->widget[0].height(), ph->output[0].width(), ph->output[0].height());
        if (ph == &two)
            std::printf("; window 2: widget %dx%d, SDL output %dx%d", ph->widget[1].width(), ph->widget[1].height(),
                        ph->output[1].width(), ph->output[1].height());
        std::printf("\n");
    }
    std::printf("ffplay window %dx%d (window 1's SDL output alone)\n", ffBox.width(), ffBox.height());
    std::printf("%-22s %12s %12s %14s %14s %20s %8s %8s\n", "", "GUI ms p50", "GUI ms p99", "latency p50",
                "latency p99", "received / drawn", "dropped", "CPU %");
    for (Phase* ph : {&one, &two, &rec}) {
        // Both windows are summed, so with 20 s phases the expected total is 600 for one window
        // and 1200 for two.
        const unsigned long long rx = ph->received[0] + ph->received[1];
        const unsigned long long dr = ph->drawn[0] + ph->drawn[1];
        std::printf("%-22s %12.2f %12.2f %14.2f %14.2f %9llu / %-9llu %8llu %8.1f\n", ph->name, Pct(ph->gui, 50),
                    Pct(ph->gui, 99), Pct(ph->latency, 50), Pct(ph->latency, 99), rx, dr, ph->droppedAtHandOff,
                    ph->cpuPct);
    }
    std::printf("%-22s %12s %12s %14s %14s %20s %8s %8.1f\n", "ffplay (same stream)", "-", "-", "-", "-", "-", "-",
                ffCpu);
    std::printf("(expected frames per window and phase: about %d)\n", seconds * 30);
    // recordedBytes grows only in the recording phase; MB here are 10^6 bytes.
    std::printf("recording phase: %.1f MB written in MP4 files (two windows)\n", recordedBytes / 1e6);
    return 0;
}
