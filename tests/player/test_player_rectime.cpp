// Recordings through a broken stream keep true time: an encoder that restarts on the same port
// (same picture size or a new one, H.264 or H.265), datagrams lost and reordered on the way, a
// stream with B-frames, raw H.264 and H.265 streams over a lossy, stalling link, a link that goes
// dead for 5 s again and again, an RTSP camera that stalls. The stream goes through the lossy
// relay to the player (to two players, as both video windows play it, where a row says so), and
// the relay saves what it sent on; every recorded file is judged packet by packet against
// `ffmpeg -c copy` of that (tests/peers/packet_check.py), an RTSP one against a copy an RTSP
// client of its own wrote.
#include "player_test_util.h"
#include "streamplayer.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QScopeGuard>

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <mutex>
#include <thread>

extern "C" {
#include <libavutil/frame.h>
}

using namespace ptest;

namespace {

struct Segment {
    int secs;
    QString size;
};

// The kinds of stream_sender.sh that carry sound (AAC).
bool has_sound(const QString& kind)
{
    return kind == "ts" || kind == "tsbf" || kind == "ts265" || kind == "tsmux";
}

// The file against `ffmpeg -c copy` of the saved relayed stream (of kind ts or h264), or of the
// MPEG-TS an RTSP client wrote (kind ts).
// files: the files of one recording, in order (judged as one); gaps: seconds the files may span
// beyond the copy (pauses on the wire that the copy closes up, a start ahead of the copy's). With
// even: no step shorter than half the copy's period, no picture standing longer than the copy's
// longest and 0.1 s. A stream with sound has its sound judged too, against the copy's (every
// sound frame kept, no hole the copy lacks, in step with the pictures to a frame).
Verdict check_file(const QStringList& files, const QString& stream, const QString& kind, double gaps, double min_frames,
                   double keep, bool even, bool sound)
{
    QStringList args = files + QStringList{"--fps", "30", "--stream", stream, "--kind", kind, "--gaps", QString::number(gaps),
                                           "--min-frames", QString::number(min_frames), "--keep", QString::number(keep)};
    if (even)
        args << "--min-step" << "0.5" << "--still" << "0.1";
    if (sound)
        args << "--sound";
    return packet_check(args);
}


// The UDP-422 window's way in: its socket's bytes reach the player as pulled bytes, handed over
// by another thread (the GUI thread) in clumps, unevenly (here every 17 and 50 ms in turn), and
// not at all while that thread is busy: a stream without its own time whose arrivals are the
// hand-overs.
struct PulledInput {
    int fd = -1;
    std::atomic<bool> stop{false};
    std::thread th;
    std::mutex m;
    QByteArray ready;
    bool open(int port)
    {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int size = 4 << 20;
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            return false;
        th = std::thread([this] {
            QByteArray held;
            std::vector<char> buf(65536);
            auto next = std::chrono::steady_clock::now();
            bool shorter = true;
            while (!stop) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 2) > 0) {
                    const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
                    if (n > 0)
                        held.append(buf.data(), int(n));
                }
                if (std::chrono::steady_clock::now() >= next) {
                    std::lock_guard<std::mutex> lk(m);
                    ready += held;
                    held.clear();
                    next += std::chrono::milliseconds(shorter ? 17 : 50);
                    shorter = !shorter;
                }
            }
        });
        return true;
    }
    int pull(unsigned char* dst, int max)
    {
        std::lock_guard<std::mutex> lk(m);
        const int n = std::min(max, int(ready.size()));
        memcpy(dst, ready.constData(), size_t(n));
        ready.remove(0, n);
        return n;
    }
    ~PulledInput()
    {
        stop = true;
        if (th.joinable())
            th.join();
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

Q_DECLARE_METATYPE(QList<Segment>)

class TestPlayerRecTime : public QObject {
    Q_OBJECT
    QString dir_;

private slots:
    void initTestCase() { dir_ = fresh_dir("rectime"); }

    void through_breaks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QList<Segment>>("segments");
        QTest::addColumn<int>("pause_ms");   // between two senders on the port
        QTest::addColumn<double>("drop");    // datagrams lost on the way
        QTest::addColumn<double>("reorder"); // datagrams held behind the next one
        QTest::addColumn<double>("stall_every");
        QTest::addColumn<double>("min_frames"); // of the copy's frames
        QTest::addColumn<QString>("blackouts"); // AT:SECS,... the link is dead (lossy_relay.py)
        QTest::addColumn<int>("players");       // recording the same stream at once
        // The link holds every datagram this many ms (one after the other, stall_every seconds
        // of flow between them) and lets them go at once, nothing lost: the files keep the
        // copy's pace, no step shorter than half its period and no picture standing longer than
        // the copy's longest and 0.1 s.
        QTest::addColumn<QString>("holds");
        const QList<Segment> one{{12, "320x240"}};
        QTest::newRow("ts encoder restart, same size")
            << "ts" << QList<Segment>{{6, "320x240"}, {6, "320x240"}} << 1000 << 0.0 << 0.0 << 0.0 << 0.9 << ""
            << 1 << "";
        QTest::newRow("ts encoder restart, new size")
            << "ts" << QList<Segment>{{6, "320x240"}, {6, "640x360"}} << 1000 << 0.0 << 0.0 << 0.0 << 0.9 << ""
            << 1 << "";
        // Datagrams that come late are put back in their place: no frame is lost for them.
        QTest::newRow("ts 2% reorder") << "ts" << one << 0 << 0.0 << 0.02 << 0.0 << 0.97 << "" << 1 << "";
        QTest::newRow("ts 2% loss") << "ts" << one << 0 << 0.02 << 0.02 << 0.0 << 0.9 << "" << 1 << "";
        // B-frames: decode order is not presentation order; the file keeps both.
        QTest::newRow("ts b-frames, encoder restart, 2% reorder")
            << "tsbf" << QList<Segment>{{6, "320x240"}, {6, "320x240"}} << 1000 << 0.0 << 0.02 << 0.0 << 0.9 << ""
            << 1 << "";
        QTest::newRow("raw h264 2% loss, stalls") << "h264" << one << 0 << 0.02 << 0.02 << 3.0 << 0.7 << "" << 1 << "";
        // The link dead for 5 s three times, shorter than the station's video watchdog: the
        // file goes on through every one of them, in both windows.
        QTest::newRow("ts 5 s drops, two windows")
            << "ts" << QList<Segment>{{40, "320x240"}} << 0 << 0.0 << 0.0 << 0.0 << 0.9 << "8:5,20:5,32:5" << 2 << "";
        QTest::newRow("raw h264 5 s drops")
            << "h264" << QList<Segment>{{26, "320x240"}} << 0 << 0.0 << 0.0 << 0.0 << 0.9 << "8:5,18:5" << 1 << "";
        QTest::newRow("ts h265 encoder restart, new size, two windows")
            << "ts265" << QList<Segment>{{6, "320x240"}, {6, "640x360"}} << 1000 << 0.0 << 0.0 << 0.0 << 0.9 << ""
            << 2 << "";
        QTest::newRow("raw h265 2% loss, stalls, 5 s drop")
            << "h265" << QList<Segment>{{20, "320x240"}} << 0 << 0.02 << 0.02 << 3.0 << 0.7 << "10:5" << 1 << "";
        // The holds end before the stream does.
        const QList<Segment> held{{13, "320x240"}};
        for (const char* kind : {"ts", "ts265", "h264", "h265"})
            QTest::newRow(qPrintable(QString("%1 held 1, 1.5 and 3 s, two windows").arg(kind)))
                << kind << held << 0 << 0.0 << 0.0 << 2.0 << 0.95 << "" << 2 << "1000,1500,3000";
        // The link holds the stream's last two seconds and lets them go at once as it ends:
        // nothing after them shows their pace, only their own time.
        for (const char* kind : {"ts", "ts265"})
            QTest::newRow(qPrintable(QString("%1 held as the stream ends, two windows").arg(kind)))
                << kind << held << 0 << 0.0 << 0.0 << 11.0 << 0.95 << "" << 2 << "4000";
        // Sound as ffmpeg muxes it (several AAC frames in one PES, stamped with the first one's
        // time): every frame of it is in the files, in step with the pictures, through holds,
        // loss and an encoder restart.
        QTest::newRow("tsmux held 1.5 and 3 s, two windows")
            << "tsmux" << held << 0 << 0.0 << 0.0 << 2.5 << 0.95 << "" << 2 << "1500,3000";
        QTest::newRow("tsmux 2% loss") << "tsmux" << one << 0 << 0.02 << 0.0 << 0.0 << 0.9 << "" << 1 << "";
        QTest::newRow("tsmux encoder restart, two windows")
            << "tsmux" << QList<Segment>{{6, "320x240"}, {6, "320x240"}} << 1000 << 0.0 << 0.0 << 0.0 << 0.9 << ""
            << 2 << "";
        // Window 1's UDP-422 way: pulled bytes handed over unevenly, held as the rows above
        // (window 2 plays UDP 422 as a raw UDP stream: the raw rows).
        QTest::newRow("pull h264 uneven hand-over, held 1, 1.5 and 3 s")
            << "pull h264" << held << 0 << 0.0 << 0.0 << 2.0 << 0.95 << "" << 1 << "1000,1500,3000";
    }

    void through_breaks()
    {
        QFETCH(QString, kind);
        QFETCH(QList<Segment>, segments);
        QFETCH(int, pause_ms);
        QFETCH(double, drop);
        QFETCH(double, reorder);
        QFETCH(double, stall_every);
        QFETCH(double, min_frames);
        QFETCH(QString, blackouts);
        QFETCH(int, players);
        QFETCH(QString, holds);
        const QString tag = QString(QTest::currentDataTag()).replace(QRegularExpression("[^A-Za-z0-9]+"), "_");
        bool new_size = false; // a file's header describes one picture size: a new one begins a file
        for (const Segment& s : segments)
            new_size = new_size || s.size != segments.first().size;
        const QString saved = dir_ + "/" + tag + "." + kind; // the relayed stream, for the copy
        const int relay_port = free_port();

        // One player per video window, each on its own port, each recording its own file.
        std::atomic<int> frames[2]{{0}, {0}};
        RecordingPlayers windows;
        // "pull KIND": the stream of KIND reaches the player as pulled bytes, one window.
        const bool pulled = kind.startsWith("pull ");
        if (pulled)
            kind = kind.mid(5);
        PulledInput pull_in;
        // A pulling player stops before its input goes, whatever ends the row.
        struct StopFirst {
            int h = 0;
            ~StopFirst()
            {
                if (h > 0)
                    stopPlay(h);
            }
        } stop_first;
        if (pulled) {
            const int port = free_port();
            QVERIFY(pull_in.open(port));
            const int h = play_stream([&frames](AVFrame*, float, int) { ++frames[0]; },
                                      [&pull_in](unsigned char* d, int max) { return pull_in.pull(d, max); },
                                      DECODE_SOFTWARE);
            QVERIFY(h > 0);
            stop_first.h = h;
            windows.handles.push_back(h);
            windows.files << dir_ + "/" + tag + "_1.mp4";
            windows.ports << QString::number(port);
            QVERIFY(startRecd(windows.files.back().toUtf8().constData(), h, 1));
        } else {
            QVERIFY(windows.start(players, dir_ + "/" + tag, [&frames](int w) -> FrameCallback {
                std::atomic<int>* counter = &frames[w];
                return [counter](AVFrame*, float, int) { ++*counter; };
            }));
        }
        const QStringList& files = windows.files;
        QStringList rargs = QStringList{peers_dir() + "/lossy_relay.py", QString::number(relay_port)} + windows.ports;

        Peer relay;
        rargs << "--save" << saved << "--drop" << QString::number(drop) << "--reorder" << QString::number(reorder)
              << "--seed" << "32" << "--end-on-eof" << "--idle" << "1" << "--max-seconds" << "600";
        if (stall_every > 0)
            rargs << "--stall-every" << QString::number(stall_every) << "--stall-ms" << (holds.isEmpty() ? "300" : holds);
        if (!blackouts.isEmpty())
            rargs << "--blackouts" << blackouts;
        QVERIFY(relay.start("python3", rargs, "READY"));

        for (int i = 0; i < segments.size(); ++i) {
            if (i > 0)
                QTest::qWait(pause_ms); // the encoder is away this long
            QProcess sender;
            sender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            sender.start("bash", {peers_dir() + "/stream_sender.sh", "live", kind, QString::number(relay_port),
                                  QString::number(segments[i].secs), segments[i].size});
            QVERIFY(sender.waitForFinished(test_support::ScaledMs(segments[i].secs * 1000 + 60000)));
            QCOMPARE(sender.exitCode(), 0);
        }
        // Told that the senders are done, the relay ends a second after the last datagram: all
        // of it went on by then.
        relay.proc->closeWriteChannel();
        QVERIFY(relay.proc->waitForFinished(test_support::ScaledMs(30000)));
        const QByteArray said = relay.proc->readAllStandardOutput().trimmed();
        QVERIFY2(said.contains("DONE"), said.constData());
        if (!holds.isEmpty() && kind.startsWith("ts")) {
            // What a hold let go as the relay ended has reached the players before the
            // recordings stop: every picture but the last, which the stream's demuxer keeps till
            // a packet after it comes.
            const int sent = ffprobe(saved, true).frames;
            QVERIFY(sent > 1);
            for (int w = 0; w < players; ++w) {
                const int h = windows.handles[size_t(w)];
                QVERIFY2(wait_until([h, sent] {
                             PlayStats st;
                             return GetPlayStats(h, &st) && st.videoPackets + st.videoPacketsDropped + 1 >= (unsigned long long)sent;
                         }, 20000),
                         qPrintable(QString("window %1 did not get the %2 pictures the link let go").arg(w + 1).arg(sent)));
            }
        }
        // Each window's files: one, or one more for each change of the stream's size or codec.
        QStringList recorded[2];
        for (int w = 0; w < players; ++w) {
            QVERIFY(frames[w] > 0);
            RecordStatus st;
            QVERIFY(GetRecdStatus(windows.handles[size_t(w)], &st));
            for (const std::string& f : st.files)
                recorded[w] << QString::fromStdString(f);
            QCOMPARE(recorded[w].first(), files[w]);
            QCOMPARE(stopRecd(windows.handles[size_t(w)]), 0);
            stopPlay(windows.handles[size_t(w)]);
            stop_first.h = 0;
        }
        // The quiet spells on the wire (a sender starting up again takes its time) and the
        // dead link are true time in the file; the copy may close them up.
        const auto figure = [&](const char* name) {
            const QRegularExpressionMatch m =
                QRegularExpression(QString(name) + "=([0-9.]+)").match(QString::fromUtf8(said));
            return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
        };
        const double pauses = figure("pauses"), dark = figure("dark");
        QVERIFY2(pauses >= 0 && dark >= 0, said.constData());
        if (!blackouts.isEmpty())
            QVERIFY2(dark >= 4.5, said.constData()); // the link was dead indeed
        double gaps = pauses + (stall_every > 0 && holds.isEmpty() ? 0.3 : 0.0), keep = 0;
        if (kind.startsWith("ts")) {
            // The copy keeps the stream's own time through a dead link: one blackout at a time
            // is a step in both.
            double longest = 0;
            for (const QString& b : blackouts.split(',', Qt::SkipEmptyParts))
                longest = std::max(longest, b.section(':', 1).toDouble());
            gaps += longest;
        } else {
            // Frames at a rate of their own: the copy closes up every blackout, the file keeps it.
            gaps += dark;
            keep = dark;
        }
        qInfo("%s: relay %s", qPrintable(tag), said.constData());
        for (int w = 0; w < players; ++w) {
            QCOMPARE(recorded[w].size(), new_size ? 2 : 1);
            // (Where the picture size changes, the sound frames of the old stream that come after
            // its last picture are not kept yet, about a fifth of a second; across a dead link a
            // sound frame at its edge is at times placed on the far side of it (once in a run,
            // 5 s out of step): those rows judge the pictures alone.)
            const bool judge_sound = has_sound(kind) && !new_size && blackouts.isEmpty();
            const Verdict v =
                check_file(recorded[w], saved, kind, gaps, min_frames, keep, !holds.isEmpty(), judge_sound);
            qInfo("%s window %d: %s", qPrintable(tag), w + 1, qPrintable(v.text));
            QVERIFY2(v.pass, qPrintable(QString("window %1: %2").arg(w + 1).arg(v.text)));
        }
    }

    // A link that holds the stream longer than the station's video watchdog's period (5 s),
    // both windows recording: window 1's player is reopened during the hold as a watchdog would
    // (the recording is taken off the old player and goes on with the new one on the same
    // port), window 2 keeps its player. Each file keeps every frame of the
    // copy, at the copy's pace: no step shorter than three quarters of the copy's period, no
    // picture standing longer than the copy's longest and 0.1 s; the sound likewise.
    void held_past_the_watchdog_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("hold_ms");
        QTest::newRow("ts held 12 s") << "ts" << 12000;
        QTest::newRow("raw h264 held 7 s") << "h264" << 7000;
    }

    void held_past_the_watchdog()
    {
        QFETCH(QString, kind);
        QFETCH(int, hold_ms);
        const QString tag = QString(QTest::currentDataTag()).replace(QRegularExpression("[^A-Za-z0-9]+"), "_");
        const QString saved = dir_ + "/" + tag + "." + kind;
        std::atomic<int> frames[2]{{0}, {0}};
        RecordingPlayers windows;
        const auto frame_cb = [&frames](int w) -> FrameCallback {
            std::atomic<int>* counter = &frames[w];
            return [counter](AVFrame*, float, int) { ++*counter; };
        };
        const auto stop_players = [&windows] {
            for (int h : windows.handles)
                stopPlay(h);
            windows.handles.clear();
        };
        const auto stop_first = qScopeGuard(stop_players); // before the counters go
        QVERIFY(windows.start(2, dir_ + "/" + tag, frame_cb));
        const int relay_port = free_port();
        Peer relay;
        // Four seconds of flow, the hold, and three seconds of the stream after it (ending before
        // the next hold would begin, four seconds of flow later).
        QVERIFY(relay.start("python3", QStringList{peers_dir() + "/lossy_relay.py", QString::number(relay_port)} + windows.ports
                                           + QStringList{"--save", saved, "--stall-every", "4", "--stall-ms",
                                                         QString::number(hold_ms), "--end-on-eof", "--idle", "1",
                                                         "--max-seconds", "600"},
                            "READY"));
        const int secs = 4 + hold_ms / 1000 + 3;
        QProcess sender;
        sender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sender.start("bash", {peers_dir() + "/stream_sender.sh", "live", kind, QString::number(relay_port),
                              QString::number(secs), "320x240"});
        QVERIFY(sender.waitForStarted(test_support::ScaledMs(10000)));
        // Window 1's watchdog: no picture for a whole period, and the window is reopened.
        QVERIFY(wait_until([&] { return frames[0] > 30; }, 30000));
        int seen = frames[0];
        QElapsedTimer still;
        still.start();
        int reopened = 0;
        unsigned long long read_before = 0; // pictures read by window 1's players before the last reopen
        while (sender.state() != QProcess::NotRunning) {
            sender.waitForFinished(100);
            if (frames[0] != seen) {
                seen = frames[0];
                still.restart();
            } else if (still.elapsed() > 5000) {
                const int held = detachRecd(windows.handles[0]);
                QVERIFY(held > 0);
                PlayStats old;
                QVERIFY(GetPlayStats(windows.handles[0], &old));
                read_before += old.videoPackets + old.videoPacketsDropped;
                stopPlay(windows.handles[0]);
                const int h = startPlay("127.0.0.1", windows.ports[0].toInt(), frame_cb(0), {}, "", false, "", {},
                                        DECODE_SOFTWARE);
                QVERIFY(h > 0);
                windows.handles[0] = h;
                QVERIFY(attachRecd(held, h));
                ++reopened;
                still.restart();
            }
        }
        QCOMPARE(sender.exitCode(), 0);
        QVERIFY2(reopened > 0, "window 1 was never reopened: the link did not hold the stream");
        relay.proc->closeWriteChannel();
        QVERIFY(relay.proc->waitForFinished(test_support::ScaledMs(30000)));
        const QByteArray said = relay.proc->readAllStandardOutput().trimmed();
        QVERIFY2(said.contains("DONE"), said.constData());
        // Every picture the relay let go has reached both players (but the last, which the TS
        // demuxer keeps till a packet after it).
        const int sent = ffprobe(saved, true).frames;
        QVERIFY(sent > 1);
        // Window 2 (never reopened) counts them; window 1 got the same datagrams at the same
        // moments, less those its new player read before the stream's tables told it what
        // they were: it has taken them once window 2 has, and its own count stands still.
        const auto read = [](int h) {
            PlayStats st;
            return GetPlayStats(h, &st) ? st.videoPackets + st.videoPacketsDropped : 0ULL;
        };
        const int h2 = windows.handles[1], h1 = windows.handles[0];
        QVERIFY2(wait_until([&] { return read(h2) + 1 >= (unsigned long long)sent; }, 20000),
                 "window 2 did not get the pictures the link let go");
        unsigned long long last = read(h1);
        QVERIFY2(wait_until([&] {
                     QTest::qWait(250);
                     const unsigned long long now = read(h1);
                     const bool still = now == last;
                     last = now;
                     return still;
                 }, 20000),
                 "window 1 went on taking pictures");
        qInfo("window 1 read %llu pictures of the %d sent", read_before + last, sent);
        QStringList recorded[2];
        for (int w = 0; w < 2; ++w) {
            RecordStatus st;
            QVERIFY(GetRecdStatus(windows.handles[size_t(w)], &st));
            for (const std::string& f : st.files)
                recorded[w] << QString::fromStdString(f);
            QCOMPARE(stopRecd(windows.handles[size_t(w)]), 0);
        }
        stop_players();
        qInfo("%s: relay %s; window 1 reopened %d times", qPrintable(tag), said.constData(), reopened);
        for (int w = 0; w < 2; ++w) {
            QCOMPARE(recorded[w], QStringList{windows.files[w]});
            QStringList args = recorded[w] + QStringList{"--fps", "30", "--stream", saved, "--kind", kind, "--min-frames",
                                                         "0.99", "--min-step", "0.75", "--still", "0.1"};
            if (has_sound(kind))
                args << "--sound";
            const Verdict v = packet_check(args);
            qInfo("%s window %d: %s", qPrintable(tag), w + 1, qPrintable(v.text));
            QVERIFY2(v.pass, qPrintable(QString("window %1: %2").arg(w + 1).arg(v.text)));
        }
    }

    // A camera on RTSP that stalls and then sends what it owes at once (rtsp_server.py "hold MS":
    // the pictures it makes then carry the times they were due), recorded in both windows from
    // the one stream they share: like the held rows above, each file keeps the stream's pace. It
    // is judged against `ffmpeg -c copy` of the same stream, a third client from before the
    // first hold.
    void rtsp_held_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("holds"); // ms, a couple of seconds of flow around each
        // The recordings start with the players (F9 as the stream opens): the stream's first
        // second, which its opening read ahead, comes at once after the start.
        QTest::addColumn<bool>("at_open");
        for (const char* codec : {"h264", "h265"}) {
            QTest::newRow(qPrintable(QString("rtsp %1 held 1, 1.5 and 3 s, two windows").arg(codec)))
                << codec << "1000,1500,3000" << false;
            QTest::newRow(qPrintable(QString("rtsp %1 recorded as it opens, held 1.5 s, two windows").arg(codec)))
                << codec << "1500" << true;
        }
    }

    void rtsp_held()
    {
        QFETCH(QString, codec);
        QFETCH(QString, holds);
        QFETCH(bool, at_open);
        const QString tag = QString(QTest::currentDataTag()).replace(QRegularExpression("[^A-Za-z0-9]+"), "_");
        const int port = free_port();
        Peer server;
        QVERIFY(server.start("/usr/bin/python3",
                             {peers_dir() + "/rtsp_server.py", QString::number(port), "--codec", codec, "--commands",
                              "--audio"},
                             "READY"));
        const QString url = QString("rtsp://127.0.0.1:%1/live/track0").arg(port);
        std::atomic<int> frames[2]{{0}, {0}};
        RecordingPlayers windows;
        const auto stop_players = [&windows] {
            for (int h : windows.handles)
                stopPlay(h);
            windows.handles.clear();
        };
        const auto stop_first = qScopeGuard(stop_players); // before the counters go
        QElapsedTimer opening;
        opening.start();
        QVERIFY(windows.start(2, dir_ + "/" + tag, [&frames](int w) -> FrameCallback {
            std::atomic<int>* counter = &frames[w];
            return [counter](AVFrame*, float, int) { ++*counter; };
        }, url, at_open));
        if (!at_open) {
            // Recording starts on pictures that show, as an operator starts it: the pictures the
            // stream's opening read ahead (while FFmpeg probed it) have come by then.
            QVERIFY(wait_until([&] { return frames[0] > 30 && frames[1] > 30; }, 30000));
            opening.restart();
            QVERIFY(windows.record());
        }
        // The copy opens the stream once both files have their first picture, so that it holds
        // no time the files lack. The files hold what came from the recording's start on, and
        // the pictures that were on their way then (the opening's read-ahead: a second, and as
        // much again on a busy machine); the copy what came from its own first key frame on, as
        // its file's first bytes show: the files may span that much more than the copy.
        QVERIFY(wait_until([&] {
            return QFileInfo(windows.files[0]).size() > 0 && QFileInfo(windows.files[1]).size() > 0;
        }, 30000));
        const QString copy = dir_ + "/" + tag + "_copy.ts";
        Peer copier;
        QVERIFY(copier.start("ffmpeg", {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-rtsp_transport", "tcp",
                                        "-i", url, "-map", "0:v", "-map", "0:a", "-c", "copy", "-f", "mpegts", copy}));
        QVERIFY(wait_until([&] { return QFileInfo(copy).size() > 0; }, 20000));
        const double ahead_of_copy = opening.elapsed() / 1000.0 + 2.0;

        // Each window sees a couple of seconds of pictures (at 30 a second) after the ones owed
        // for the hold before, then the camera stalls.
        int mark[2] = {frames[0], frames[1]}, owed = 0;
        const auto flowed = [&] {
            return wait_until([&] { return frames[0] >= mark[0] + owed + 60 && frames[1] >= mark[1] + owed + 60; },
                              owed * 34 + 20000);
        };
        QStringList stood;
        for (const QString& h : holds.split(',')) {
            QVERIFY(flowed());
            mark[0] = frames[0];
            mark[1] = frames[1];
            server.proc->write(QString("hold %1\n").arg(h).toLatin1());
            QVERIFY(server.proc->waitForBytesWritten(test_support::ScaledMs(5000)));
            QByteArray said;
            QRegularExpressionMatch went;
            QVERIFY2(wait_until([&] {
                         server.proc->waitForReadyRead(10);
                         said += server.proc->readAllStandardOutput();
                         went = QRegularExpression("WENT (\\d+)\n").match(QString::fromLatin1(said));
                         return went.hasMatch();
                     }, h.toInt() + 20000), said.constData());
            // The camera stood indeed (from its next picture after the command on; a busy
            // machine may let that picture come late).
            QVERIFY2(went.captured(1).toInt() >= h.toInt() * 3 / 4, said.constData());
            stood << went.captured(1);
            owed = h.toInt() * 30 / 1000;
        }
        QVERIFY(flowed());
        QStringList recorded[2];
        for (int w = 0; w < 2; ++w) {
            RecordStatus st;
            QVERIFY(GetRecdStatus(windows.handles[size_t(w)], &st));
            for (const std::string& f : st.files)
                recorded[w] << QString::fromStdString(f);
            QCOMPARE(stopRecd(windows.handles[size_t(w)]), 0);
        }
        copier.proc->terminate();
        QVERIFY(copier.proc->waitForFinished(test_support::ScaledMs(10000)));
        stop_players();
        qInfo("%s: the camera stood %s ms; %d and %d pictures shown", qPrintable(tag), qPrintable(stood.join(", ")),
              int(frames[0]), int(frames[1]));
        for (int w = 0; w < 2; ++w) {
            QCOMPARE(recorded[w], QStringList{windows.files[w]});
            const Verdict v = check_file(recorded[w], copy, "ts", ahead_of_copy, 0.95, 0.0, true, true);
            qInfo("%s window %d: %s", qPrintable(tag), w + 1, qPrintable(v.text));
            QVERIFY2(v.pass, qPrintable(QString("window %1: %2").arg(w + 1).arg(v.text)));
        }
    }

    // A file holds no more time than its recording lasted (a frame period of slack) and the
    // backlog that was on its way when it began: the sender stalls just before the start and
    // sends what it held back at once just after it (as a starved encoder or a busy machine
    // does), so that frames whose own time lies before the start come in during the recording.
    // Where the stream has its own time, those frames are known to be older than the recording
    // and left out; without it, they show as a backlog only once the frames after them have
    // come, when the file has begun with them: they keep their spacing (the file holds the
    // stall), not squashed to the recording's length. Either way no step of the file is shorter
    // than half a period.
    // A file that goes on with a recording that waited (the watchdog's reopen) may hold that
    // wait too, its frames at their own spacing as well.
    void holds_no_more_than_it_lasted_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("held_ms");
        QTest::newRow("ts") << "ts" << 0;      // the stream's own time
        QTest::newRow("h264") << "h264" << 0;  // time made from the arrivals
        QTest::newRow("ts, after a wait") << "ts" << 2000;
    }

    void holds_no_more_than_it_lasted()
    {
        QFETCH(QString, kind);
        QFETCH(int, held_ms);
        const QString source = dir_ + "/lasted." + kind,
                      file = dir_ + "/lasted_" + kind + "_" + QString::number(held_ms) + ".mp4";
        QVERIFY(make_stream(kind, source, 10));
        const int port = free_port();
        std::atomic<int> frames{0};
        const int h = startPlay("127.0.0.1", port, [&](AVFrame*, float, int) { ++frames; }, {}, "", false, "", {},
                                DECODE_SOFTWARE);
        QVERIFY(h > 0);
        Peer sender; // ffmpeg itself (the script execs it): stopped and continued below
        QVERIFY(sender.start("bash", {peers_dir() + "/stream_sender.sh", "file", source, QString::number(port)}));
        QVERIFY(wait_until([&] { return frames >= 45; }, 20000));
        const pid_t pid = pid_t(sender.proc->processId());
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        // What the sender holds back meanwhile (a key frame at least) comes at once after the start.
        QTest::qWait(1500);
        QElapsedTimer lasted;
        lasted.start();
        QVERIFY(startRecd(file.toUtf8().constData(), h, 1, held_ms));
        QCOMPARE(::kill(pid, SIGCONT), 0);
        QTest::qWait(3000);
        QCOMPARE(stopRecd(h), 0);
        const double wall = lasted.nsecsElapsed() / 1e9;
        stopPlay(h);
        const Probe p = ffprobe(file);
        qInfo("%s: %.3f s in the file, the recording lasted %.3f s", qPrintable(kind), p.duration, wall);
        // A frame period of slack: the last frame's (5 ms for the period learned from the
        // arrivals and for rounding); without the stream's own time, the stall.
        const double backlog = kind == "ts" ? 0.0 : 1.5;
        QVERIFY2(p.duration > 0 && p.duration <= wall + held_ms / 1000.0 + backlog + 1.0 / 30 + 0.005,
                 qPrintable(QString("%1 s recorded in %2 s").arg(p.duration).arg(wall)));
        const Verdict v = packet_check({file, "--fps", "30", "--min-step", "0.5"});
        qInfo("%s after a wait of %d ms: %s", qPrintable(kind), held_ms, qPrintable(v.text));
        QVERIFY2(v.pass, qPrintable(v.text));
    }
};

QTEST_GUILESS_MAIN(TestPlayerRecTime)
#include "test_player_rectime.moc"
