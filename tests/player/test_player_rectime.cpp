// Recordings through a broken stream keep true time: an encoder that restarts on the same port
// (same picture size or a new one, H.264 or H.265), datagrams lost and reordered on the way, a
// stream with B-frames, raw H.264 and H.265 streams over a lossy, stalling link, a link that goes
// dead for 5 s again and again. The stream goes through the lossy relay to the player (to two
// players, as both video windows play it, where a row says so), and the relay saves what it sent
// on; every recorded file is judged packet by packet against `ffmpeg -c copy` of that
// (tests/peers/packet_check.py).
#include "player_test_util.h"
#include "streamplayer.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <atomic>
#include <csignal>

extern "C" {
#include <libavutil/frame.h>
}

using namespace ptest;

namespace {

struct Segment {
    int secs;
    QString size;
};

// The file against `ffmpeg -c copy` of the saved relayed stream (of kind ts or h264).
// files: the files of one recording, in order (judged as one).
Verdict check_file(const QStringList& files, const QString& stream, const QString& kind, double gaps, double min_frames,
                   double keep)
{
    return packet_check(files + QStringList{"--fps", "30", "--stream", stream, "--kind", kind, "--gaps", QString::number(gaps),
                         "--min-frames", QString::number(min_frames), "--keep", QString::number(keep)});
}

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
        const QList<Segment> one{{12, "320x240"}};
        QTest::newRow("ts encoder restart, same size")
            << "ts" << QList<Segment>{{6, "320x240"}, {6, "320x240"}} << 1000 << 0.0 << 0.0 << 0.0 << 0.9 << ""
            << 1;
        QTest::newRow("ts encoder restart, new size")
            << "ts" << QList<Segment>{{6, "320x240"}, {6, "640x360"}} << 1000 << 0.0 << 0.0 << 0.0 << 0.9 << ""
            << 1;
        // Datagrams that come late are put back in their place: no frame is lost for them.
        QTest::newRow("ts 2% reorder") << "ts" << one << 0 << 0.0 << 0.02 << 0.0 << 0.97 << "" << 1;
        QTest::newRow("ts 2% loss") << "ts" << one << 0 << 0.02 << 0.02 << 0.0 << 0.9 << "" << 1;
        // B-frames: decode order is not presentation order; the file keeps both.
        QTest::newRow("ts b-frames, encoder restart, 2% reorder")
            << "tsbf" << QList<Segment>{{6, "320x240"}, {6, "320x240"}} << 1000 << 0.0 << 0.02 << 0.0 << 0.9 << ""
            << 1;
        QTest::newRow("raw h264 2% loss, stalls") << "h264" << one << 0 << 0.02 << 0.02 << 3.0 << 0.7 << "" << 1;
        // The link dead for 5 s three times, shorter than the station's video watchdog: the
        // file goes on through every one of them, in both windows.
        QTest::newRow("ts 5 s drops, two windows")
            << "ts" << QList<Segment>{{40, "320x240"}} << 0 << 0.0 << 0.0 << 0.0 << 0.9 << "8:5,20:5,32:5" << 2;
        QTest::newRow("raw h264 5 s drops")
            << "h264" << QList<Segment>{{26, "320x240"}} << 0 << 0.0 << 0.0 << 0.0 << 0.9 << "8:5,18:5" << 1;
        QTest::newRow("ts h265 encoder restart, new size, two windows")
            << "ts265" << QList<Segment>{{6, "320x240"}, {6, "640x360"}} << 1000 << 0.0 << 0.0 << 0.0 << 0.9 << ""
            << 2;
        QTest::newRow("raw h265 2% loss, stalls, 5 s drop")
            << "h265" << QList<Segment>{{20, "320x240"}} << 0 << 0.02 << 0.02 << 3.0 << 0.7 << "10:5" << 1;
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
        const QString tag = QString(QTest::currentDataTag()).replace(QRegularExpression("[^A-Za-z0-9]+"), "_");
        bool new_size = false; // a file's header describes one picture size: a new one begins a file
        for (const Segment& s : segments)
            new_size = new_size || s.size != segments.first().size;
        const QString saved = dir_ + "/" + tag + "." + kind; // the relayed stream, for the copy
        const int relay_port = free_port();

        // One player per video window, each on its own port, each recording its own file.
        std::atomic<int> frames[2]{{0}, {0}};
        RecordingPlayers windows;
        QVERIFY(windows.start(players, dir_ + "/" + tag, [&frames](int w) -> FrameCallback {
            std::atomic<int>* counter = &frames[w];
            return [counter](AVFrame*, float, int) { ++*counter; };
        }));
        const QStringList& files = windows.files;
        QStringList rargs = QStringList{peers_dir() + "/lossy_relay.py", QString::number(relay_port)} + windows.ports;

        Peer relay;
        rargs << "--save" << saved << "--drop" << QString::number(drop) << "--reorder" << QString::number(reorder)
              << "--seed" << "32" << "--end-on-eof" << "--idle" << "1" << "--max-seconds" << "600";
        if (stall_every > 0)
            rargs << "--stall-every" << QString::number(stall_every) << "--stall-ms" << "300";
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
        double gaps = pauses + (stall_every > 0 ? 0.3 : 0.0), keep = 0;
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
            const Verdict v = check_file(recorded[w], saved, kind, gaps, min_frames, keep);
            qInfo("%s window %d: %s", qPrintable(tag), w + 1, qPrintable(v.text));
            QVERIFY2(v.pass, qPrintable(QString("window %1: %2").arg(w + 1).arg(v.text)));
        }
    }

    // A file holds no more time than its recording lasted (a frame period of slack): the sender
    // stalls just before the start and sends what it held back at once just after it (as a
    // starved encoder or a busy machine does), so that frames whose own time lies before the
    // start come in during the recording. Where the stream has its own time, those frames are
    // known to be older than the recording and left out, and the frames the file holds keep
    // their own spacing, none squashed together (without its own time the file is held to the
    // arrivals).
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
        // arrivals and for rounding).
        QVERIFY2(p.duration > 0 && p.duration <= wall + held_ms / 1000.0 + 1.0 / 30 + 0.005,
                 qPrintable(QString("%1 s recorded in %2 s").arg(p.duration).arg(wall)));
        if (kind == "ts") {
            const Verdict v = packet_check({file, "--fps", "30"});
            qInfo("%s after a wait of %d ms: %s", qPrintable(kind), held_ms, qPrintable(v.text));
            QVERIFY2(v.pass, qPrintable(v.text));
        }
    }
};

QTEST_GUILESS_MAIN(TestPlayerRecTime)
#include "test_player_rectime.moc"
