// Recording soak: both video windows record one live MPEG-TS H.264 stream (1280x720, 30 fps,
// about 4 Mb/s, one slice a picture as cameras send it) that reaches them through the lossy
// relay: 2 % of the datagrams lost, the link dead for 10 s every 5 minutes and held for 1.5 s
// (then let go at once) every minute. The recordings are split every few minutes, as an operator
// does. A program that prints its figures, not a test.
//
//   player_soak [--minutes 30] [--split-minutes 4] [--loss 0.02] [--outage-every 300]
//               [--outage-secs 10] [--hold-every 60] [--hold-ms 1500] [--dir DIR] [--keep]
//
// The files go to DIR (new or empty; a new folder under the system's temporary folder without
// it) and are removed at the end unless --keep.
// At the end, per window: its files, its frames against those of `ffmpeg -c copy` of the
// relayed stream (the relay saves what it sent on), the steps of its files shorter than half the
// copy's period, the longest time a picture stands against the copy's longest, the decoder's
// frame threads (0: it stayed on slice threads), the pictures dropped at the decode queue; the
// process's threads before the players, while they ran and after they stopped; then
// tests/peers/packet_check.py's verdict on each file alone (its decode times rise, none is
// squashed, no step longer than an outage and a second). Every peer runs on the cores this
// program may use (start it under taskset to choose them).
#include "bench_peers.h"
#include "bench_process.h"
#include "streamplayer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <dirent.h>

namespace {

using bench::FreeUdpPort;
using bench::PeersDir;

int ThreadCount()
{
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

QProcess* Start(const QString& program, const QStringList& args)
{
    auto* p = new QProcess;
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->start(program, args);
    if (!p->waitForStarted(5000)) {
        std::printf("cannot start %s\n", qPrintable(program));
        delete p;
        return nullptr;
    }
    return p;
}

// tests/peers/packet_check.py with args: its JSON (empty when it said nothing readable). It
// decodes half an hour of pictures: on busy cores that takes as long as it takes.
QJsonObject PacketCheck(const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start("python3", QStringList{PeersDir() + "/packet_check.py"} + args);
    if (!p.waitForFinished(-1))
        return {};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

struct Window {
    int handle = -1;
    int port = 0;
    std::atomic<long long> frames{0};
    QStringList files; // every file of every recording, in order
    PlayStats stats;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    double minutes = 30, split_minutes = 4, loss = 0.02, outage_every = 300, outage_secs = 10, hold_every = 60;
    int hold_ms = 1500;
    bool keep = false;
    QString dir = QDir::tempPath() + QString("/vistrel_player_soak_%1").arg(QCoreApplication::applicationPid());
    const QStringList a = app.arguments();
    for (int i = 1; i < a.size(); ++i) {
        const QString next = i + 1 < a.size() ? a[i + 1] : QString();
        if (a[i] == "--minutes")
            minutes = next.toDouble(), ++i;
        else if (a[i] == "--split-minutes")
            split_minutes = next.toDouble(), ++i;
        else if (a[i] == "--loss")
            loss = next.toDouble(), ++i;
        else if (a[i] == "--outage-every")
            outage_every = next.toDouble(), ++i;
        else if (a[i] == "--outage-secs")
            outage_secs = next.toDouble(), ++i;
        else if (a[i] == "--hold-every")
            hold_every = next.toDouble(), ++i;
        else if (a[i] == "--hold-ms")
            hold_ms = next.toInt(), ++i;
        else if (a[i] == "--dir")
            dir = next, ++i;
        else if (a[i] == "--keep")
            keep = true;
        else {
            std::printf("usage: player_soak [--minutes 30] [--split-minutes 4] [--loss 0.02] [--outage-every 300]\n"
                        "                   [--outage-secs 10] [--hold-every 60] [--hold-ms 1500] [--dir DIR] [--keep]\n");
            return 2;
        }
    }
    const int seconds = int(minutes * 60);
    if (seconds < 20 || split_minutes <= 0) {
        std::printf("at least 20 s of stream and a split time above 0\n");
        return 2;
    }
    // A folder of its own: what it writes there goes with it unless kept.
    if (!QDir(dir).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden) || !QDir().mkpath(dir)) {
        std::printf("%s: not an empty folder this program can make\n", qPrintable(dir));
        return 2;
    }
    const QString saved = dir + "/relayed.ts";
    QStringList outages;
    for (double at = outage_every; outage_every > 0 && at + outage_secs < seconds; at += outage_every)
        outages << QString("%1:%2").arg(at).arg(outage_secs);
    std::printf("Recording soak: %d s of 1280x720 30 fps H.264 in MPEG-TS (~4 Mb/s) through the relay to two windows;\n"
                "%.0f %% loss, outages %s, holds of %d ms every %.0f s of flow, a split every %.1f min; files in %s\n",
                seconds, loss * 100, outages.isEmpty() ? "none" : qPrintable(outages.join(",")), hold_ms, hold_every,
                split_minutes, qPrintable(dir));
    std::fflush(stdout);

    const int threads_before = ThreadCount();
    Window win[2];
    for (int w = 0; w < 2; ++w) {
        win[w].port = FreeUdpPort();
        std::atomic<long long>* counter = &win[w].frames;
        win[w].handle = startPlay("127.0.0.1", win[w].port, [counter](AVFrame*, float, int) { ++*counter; }, {}, "",
                                  false, "", {}, DECODE_SOFTWARE);
        if (win[w].handle <= 0) {
            std::printf("window %d: the player does not start\n", w + 1);
            return 1;
        }
    }
    int part = 0;
    // Each window goes on into a new file (an MP4 recording splits without losing a frame).
    const auto split = [&]() {
        ++part;
        for (int w = 0; w < 2; ++w) {
            RecordStatus st;
            if (part > 1 && GetRecdStatus(win[w].handle, &st))
                for (const std::string& f : st.files)
                    win[w].files << QString::fromStdString(f);
            const QString path = QString("%1/window%2_part%3.mp4").arg(dir).arg(w + 1).arg(part, 2, 10, QChar('0'));
            if (!startRecd(path.toUtf8().constData(), win[w].handle, 1))
                std::printf("window %d: recording %s does not start\n", w + 1, qPrintable(path));
        }
    };
    split();

    ProcessGroup peers;
    const int relay_port = FreeUdpPort();
    QStringList rargs{PeersDir() + "/lossy_relay.py", QString::number(relay_port), QString::number(win[0].port),
                      QString::number(win[1].port), "--save", saved, "--drop", QString::number(loss), "--seed", "7",
                      "--end-on-eof", "--idle", "2", "--max-seconds", QString::number(seconds + 600)};
    if (hold_every > 0)
        rargs << "--stall-every" << QString::number(hold_every) << "--stall-ms" << QString::number(hold_ms);
    if (!outages.isEmpty())
        rargs << "--blackouts" << outages.join(",");
    QProcess* relay = peers.add(Start("python3", rargs));
    QByteArray said;
    while (relay && !said.contains("READY") && relay->waitForReadyRead(30000))
        said += relay->readAllStandardOutput();
    if (!relay || !said.contains("READY")) {
        std::printf("the relay does not start\n");
        return 1;
    }
    QProcess* sender = peers.add(Start("bash", {PeersDir() + "/stream_sender.sh", "live", "ts1slice",
                                                QString::number(relay_port), QString::number(seconds), "1280x720", "30"}));
    if (!sender)
        return 1;

    using Clock = std::chrono::steady_clock;
    const auto began = Clock::now();
    const auto elapsed = [&] { return std::chrono::duration<double>(Clock::now() - began).count(); };
    double next_split = split_minutes * 60, next_note = 30;
    while (!sender->waitForFinished(200)) {
        const double t = elapsed();
        if (t >= next_split && t + 20 < seconds) {
            split();
            next_split += split_minutes * 60;
        }
        if (t >= next_note) {
            std::printf("  %4.0f s: frames shown %lld / %lld, file %d, threads %d\n", t, win[0].frames.load(),
                        win[1].frames.load(), part, ThreadCount());
            std::fflush(stdout);
            next_note += 30;
        }
        if (t > seconds + 120) {
            std::printf("the sender did not end\n");
            return 1;
        }
    }
    if (sender->exitStatus() != QProcess::NormalExit || sender->exitCode() != 0)
        std::printf("the sender ended with %d\n", sender->exitCode());
    // Told that the sender is done, the relay ends two seconds after the last datagram.
    relay->closeWriteChannel();
    relay->waitForFinished(60000);
    said += relay->readAllStandardOutput();
    const QRegularExpressionMatch done = QRegularExpression("DONE[^\n]*").match(QString::fromUtf8(said));
    std::printf("relay: %s\n", done.hasMatch() ? qPrintable(done.captured(0)) : "no DONE");
    const int threads_end = ThreadCount();
    for (int w = 0; w < 2; ++w) {
        RecordStatus st;
        if (GetRecdStatus(win[w].handle, &st))
            for (const std::string& f : st.files)
                win[w].files << QString::fromStdString(f);
        stopRecd(win[w].handle);
        GetPlayStats(win[w].handle, &win[w].stats);
        stopPlay(win[w].handle);
    }
    const int threads_after = ThreadCount();

    // The copy of the relayed stream, once (packet_check.py writes it beside the first file it
    // judges, from the saved stream).
    const QString gaps = QString::number(outages.isEmpty() ? 0.0 : outage_secs);
    const QString copy = dir + "/copy.mp4";
    const QStringList judge{"--fps", "30", "--gaps", gaps, "--min-step", "0.5", "--still", "0.1"};
    std::printf("\nthreads of the process: %d before the players, %d while they ran, %d after they stopped\n",
                threads_before, threads_end, threads_after);
    for (int w = 0; w < 2; ++w) {
        const Window& x = win[w];
        QStringList args = x.files + judge;
        // The stream's time only goes forward here; the copy keeps the outages' leaps of 10 s and
        // more, which ffmpeg would close up.
        args << (w == 0 ? QStringList{"--stream", saved, "--kind", "ts", "--time-leaps"} : QStringList{"--ref", copy});
        const QJsonObject v = PacketCheck(args);
        if (w == 0) {
            const QString made = QFileInfo(x.files.value(0)).path() + "/" + QFileInfo(x.files.value(0)).completeBaseName() + "_copy.mp4";
            QFile::rename(made, copy);
        }
        const QJsonObject f = v.value("file").toObject(), r = v.value("ref").toObject();
        int short_steps = 0;
        QStringList failures;
        for (const QJsonValue& t : v.value("failures").toArray()) {
            failures << t.toString();
            const QRegularExpressionMatch m =
                QRegularExpression("^(\\d+) steps shorter than [0-9.]+ ms \\(0\\.50").match(t.toString());
            if (m.hasMatch())
                short_steps = m.captured(1).toInt();
        }
        std::printf("window %d: %d files, %d frames of the copy's %d (%.1f %%), %d frames shown; %d steps shorter "
                    "than half the copy's period (%.1f ms); a picture stands %.3f s at most, the copy's %.3f s; "
                    "span %.1f s, the copy's %.1f s; %llu pictures dropped at the decode queue; decoder frame "
                    "threads %d\n",
                    w + 1, int(x.files.size()), f.value("frames").toInt(), r.value("frames").toInt(),
                    r.value("frames").toInt() ? 100.0 * f.value("frames").toInt() / r.value("frames").toInt() : 0.0,
                    int(x.frames.load()), short_steps, 500 * r.value("period").toDouble(),
                    f.value("still").toDouble(), r.value("still").toDouble(), f.value("span").toDouble(),
                    r.value("span").toDouble(), x.stats.videoPacketsDropped, x.stats.frameThreads);
        std::printf("  the recording against the copy: %s\n",
                    v.isEmpty() ? "packet_check.py said nothing" : failures.isEmpty() ? "pass" : qPrintable(failures.join("; ")));
        for (const QString& file : x.files) {
            const QJsonObject one = PacketCheck({file, "--fps", "30", "--gaps", gaps});
            QStringList why;
            for (const QJsonValue& t : one.value("failures").toArray())
                why << t.toString();
            const QJsonObject ff = one.value("file").toObject();
            std::printf("  %s: %d frames, %.1f s, longest step %.3f s: %s\n", qPrintable(QFileInfo(file).fileName()),
                        ff.value("frames").toInt(), ff.value("span").toDouble(), ff.value("max_step").toDouble(),
                        one.isEmpty() ? "packet_check.py said nothing" : why.isEmpty() ? "pass" : qPrintable(why.join("; ")));
        }
    }
    std::fflush(stdout);
    if (!keep)
        QDir(dir).removeRecursively();
    return 0;
}
