// Recording (fragmented MP4, raw), splits, a recorder killed with SIGKILL, snapshots and the
// replay of recordings, against the ffmpeg UDP sender and ffprobe.
#include "player_test_util.h"
#include "streamplayer.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
}

using namespace ptest;

namespace {

struct Live {
    Peer sender;
    int handle = -1;
    std::atomic<int> frames{0};
    bool start(const QString& file, int warm_ms = 1500)
    {
        int port = free_port();
        handle = startPlay("127.0.0.1", port, [this](AVFrame*, float, int) { ++frames; }, {}, "",
                           false, "", {}, DECODE_SOFTWARE);
        if (handle <= 0 || !sender.start("bash", {peers_dir() + "/stream_sender.sh", "file", file, QString::number(port)}))
            return false;
        // The first picture comes within a second on a quiet machine; a loaded one takes longer.
        return wait_until([this] { return frames > 0; }, 60000) && (QTest::qWait(warm_ms), true);
    }
    ~Live()
    {
        if (handle > 0)
            stopPlay(handle);
    }
};

std::atomic<int> g_started{0}, g_ended{0}, g_frames_at_start{-1};
std::atomic<unsigned> g_duration_at_start{0};
std::atomic<int> g_frames{0};

void on_started()
{
    ++g_started;
    g_duration_at_start = GetAviDuration();
    g_frames_at_start = g_frames.load();
}
void on_ended() { ++g_ended; }

} // namespace

class TestPlayerRecord : public QObject {
    Q_OBJECT
    QString dir_;
    QString file(const QString& n) const { return dir_ + "/" + n; }

private slots:
    void initTestCase()
    {
        QDir("run").removeRecursively(); // outputs of an earlier run would shift every name
        QVERIFY(QDir().mkpath("run"));
        dir_ = QDir::currentPath() + "/run";
        QVERIFY(make_stream("h264", file("s.h264"), 14));
        QVERIFY(make_stream("ts", file("s.ts"), 14));
        // A recording to replay: 4 s, key frame every second, fragmented like ours.
        run("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                "testsrc2=size=320x240:rate=30:duration=4", "-c:v", "libx264", "-preset",
                                "ultrafast", "-g", "30", "-movflags", "frag_keyframe+empty_moov+default_base_moof",
                                file("replay.mp4")}, 60000);
        QVERIFY(QFileInfo(file("replay.mp4")).size() > 0);
    }

    void record_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("vcodec");
        QTest::addColumn<QString>("acodec");
        QTest::newRow("mp4 from raw h264") << "s.h264" << 1 << "h264" << "";
        QTest::newRow("mp4 from ts with aac") << "s.ts" << 1 << "h264" << "aac";
        QTest::newRow("raw h264 stream") << "s.h264" << 0 << "h264" << "";
        QTest::newRow("raw ts stream") << "s.ts" << 0 << "h264" << "aac";
    }

    void record()
    {
        QFETCH(QString, source);
        QFETCH(int, type);
        QFETCH(QString, vcodec);
        QFETCH(QString, acodec);
        Live live;
        QVERIFY(live.start(file(source)));
        QString path = file(QString("rec/day/%1_%2.%3").arg(QTest::currentDataTag()).arg(type).arg(type ? "mp4" : "dat"));
        path.replace(' ', '_');
        QElapsedTimer wall;
        wall.start();
        QVERIFY(startRecd(path.toUtf8().constData(), live.handle, type));
        QTest::qWait(3000);
        QCOMPARE(stopRecd(live.handle), 0);
        double secs = wall.elapsed() / 1000.0;
        Probe p = ffprobe(path, type == 0);
        QCOMPARE(p.vcodec, vcodec);
        QCOMPARE(p.acodec, acodec);
        QCOMPARE(p.width, 320);
        if (type == 1) {
            QVERIFY2(std::abs(p.duration - secs) <= 1.1, qPrintable(QString("%1 s for %2 s").arg(p.duration).arg(secs)));
        } else {
            QVERIFY2(p.frames >= int((secs - 1.1) * 30), qPrintable(QString("%1 frames").arg(p.frames)));
        }
        // A second recording to the same name leaves the first one alone.
        QVERIFY(startRecd(path.toUtf8().constData(), live.handle, type));
        QTest::qWait(1500); // an MP4 file begins at the next key frame
        stopPlay(live.handle); // finalises
        live.handle = -1;
        QFileInfo fi(path);
        QVERIFY(QFile::exists(fi.path() + "/" + fi.completeBaseName() + "_1." + fi.suffix()));
        QCOMPARE(ffprobe(path).vcodec, vcodec);
    }

    // A name already taken on the disk, even by a link to a file that does not exist (made
    // after the name was chosen, or left by someone else), is never written through: the file
    // is made exclusively under the next free name, MP4 and raw alike, and the status names it.
    void never_writes_through_a_taken_name_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("mp4") << 1;
        QTest::newRow("raw") << 0;
    }

    void never_writes_through_a_taken_name()
    {
        QFETCH(int, type);
        Live live;
        QVERIFY(live.start(file("s.ts")));
        const QString ext = type ? "mp4" : "dat";
        const QString path = file(QString("taken_%1.%2").arg(type).arg(ext)),
                      target = file(QString("elsewhere_%1.%2").arg(type).arg(ext));
        QFile::remove(path);
        QFile::remove(target);
        QVERIFY(QFile::link(target, path)); // a link to where nothing is yet
        QVERIFY(startRecd(path.toUtf8().constData(), live.handle, type));
        RecordStatus st;
        QVERIFY(GetRecdStatus(live.handle, &st));
        const QString made = QString::fromStdString(st.path);
        QTest::qWait(2500); // a key frame and more
        QCOMPARE(stopRecd(live.handle), 0);
        QVERIFY2(!QFileInfo::exists(target), qPrintable(QString("the file was written through the link at %1 to %2")
                                                            .arg(path, target)));
        const QString next = file(QString("taken_%1_1.%2").arg(type).arg(ext));
        QCOMPARE(made, next);
        QVERIFY2(QFileInfo(next).size() > 0, qPrintable(QString("%1 holds nothing").arg(next)));
        QFile::remove(path);
    }

    void split_leaves_no_gap()
    {
        Live live;
        QVERIFY(live.start(file("s.h264")));
        QElapsedTimer wall;
        wall.start();
        QVERIFY(startRecd(file("split_a.mp4").toUtf8().constData(), live.handle, 1));
        QTest::qWait(2500);
        QVERIFY(startRecd(file("split_b.mp4").toUtf8().constData(), live.handle, 1));
        QTest::qWait(2500);
        stopRecd(live.handle);
        double secs = wall.elapsed() / 1000.0;
        double a = ffprobe(file("split_a.mp4")).duration, b = ffprobe(file("split_b.mp4")).duration;
        QVERIFY2(a > 0 && b > 0 && a + b >= secs - 1.1 && a + b <= secs + 0.2,
                 qPrintable(QString("%1 + %2 s for %3 s").arg(a).arg(b).arg(secs)));
    }

    // An RTSP camera that stalls and then sends what it held back at once, split while it
    // stalls: the pictures of the backlog that were due before the split (a key frame among
    // them) stay in the file before it, and the new file begins with the first key frame due
    // after it; every frame read from the first file's first picture on is in one of the two.
    void split_during_backlog_loses_no_frames()
    {
        const int port = free_port();
        Peer server;
        QVERIFY(server.start("/usr/bin/python3",
                             {peers_dir() + "/rtsp_server.py", QString::number(port), "--commands"}, "READY"));
        std::atomic<int> frames{0};
        const QString url = QString("rtsp://127.0.0.1:%1/live/track0").arg(port);
        const int h = startPlay(url.toLatin1().constData(), 0, [&](AVFrame*, float, int) { ++frames; }, {}, "",
                                true, "rtsp_transport=tcp", {}, DECODE_SOFTWARE);
        QVERIFY(h > 0);
        const auto stop = qScopeGuard([h] { stopPlay(h); });
        QVERIFY(wait_until([&] { return frames > 10; }, 30000));
        const QString a = file("backlog_a.mp4"), b = file("backlog_b.mp4");
        QVERIFY(startRecd(a.toUtf8().constData(), h, 1));
        // The header is written with the file's first picture: from then on every frame read
        // belongs to the recording.
        QVERIFY(wait_until([&] { return QFileInfo(a).size() > 0; }, 20000));
        PlayStats ps;
        QVERIFY(GetPlayStats(h, &ps));
        const unsigned long long read_from = ps.videoPackets + ps.videoPacketsDropped;
        int seen = frames;
        QVERIFY(wait_until([&] { return frames > seen + 20; }, 20000));

        // The camera stalls for more than a key-frame interval; the split comes while it does.
        server.proc->write("hold\n");
        QVERIFY(server.proc->waitForBytesWritten(test_support::ScaledMs(5000)));
        QByteArray said;
        QVERIFY2(wait_until([&] {
                     server.proc->waitForReadyRead(10);
                     said += server.proc->readAllStandardOutput();
                     return said.contains("HELD");
                 }, 20000), said.constData());
        QVERIFY(startRecd(b.toUtf8().constData(), h, 1));
        server.proc->write("go\n");
        QVERIFY(server.proc->waitForBytesWritten(test_support::ScaledMs(5000)));
        // Two key-frame intervals after the backlog.
        seen = frames;
        QVERIFY(wait_until([&] { return frames > seen + 90; }, 30000));
        QVERIFY(GetPlayStats(h, &ps));
        const unsigned long long read = ps.videoPackets + ps.videoPacketsDropped - read_from;
        QCOMPARE(stopRecd(h), 0);
        const Probe pa = ffprobe(a, true), pb = ffprobe(b, true);
        qInfo("%d + %d frames in the files, %llu read", pa.frames, pb.frames, read);
        QVERIFY(pa.frames > 0 && pb.frames > 0);
        QVERIFY2(pa.frames + pb.frames >= int(read),
                 qPrintable(QString("%1 + %2 frames in the files, %3 read: frames were lost at the split")
                                .arg(pa.frames).arg(pb.frames).arg(read)));
    }

    void survives_sigkill()
    {
        int port = free_port();
        Peer sender, child;
        QString path = file("killed.mp4");
        QVERIFY(child.start(QCoreApplication::applicationDirPath() + "/player_rec_child",
                            {QString::number(port), path}, "RECORDING"));
        QVERIFY(sender.start("bash", {peers_dir() + "/stream_sender.sh", "file", file("s.h264"), QString::number(port)}));
        // Killed once the file holds more than a key-frame interval (about 2 s) of pictures.
        double before = -1;
        QVERIFY(wait_until([&] {
            before = ffprobe(path).duration;
            if (before >= 2.5)
                return true;
            QTest::qWait(250);
            return false;
        }, 60000));
        ::kill(pid_t(child.proc->processId()), SIGKILL);
        QVERIFY(child.proc->waitForFinished(test_support::ScaledMs(3000)));
        Probe p = ffprobe(path);
        QCOMPARE(p.vcodec, QString("h264"));
        // Everything up to the last completed key-frame interval is there.
        QVERIFY2(p.duration >= before, qPrintable(QString("%1 s, %2 s before the kill").arg(p.duration).arg(before)));
    }

    // A write that fails ends the file at once: the player reports the file and the system's
    // text, the file keeps what was completely written (an MP4 file its whole fragments), the
    // stream plays on, and a new file on the full disk and a snapshot there fail the same way.
    void stop_before_first_picture_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("stream");
        QTest::newRow("mp4, no key frame came") << 1 << true;
        QTest::newRow("mp4, nothing came") << 1 << false;
        QTest::newRow("raw, nothing came") << 0 << false;  // raw takes the bytes as they come
    }

    // A recording stopped before it got a picture (an MP4 file before a key frame, a raw file
    // before any byte) leaves no file behind, and the stop is no failure.
    void stop_before_first_picture()
    {
        QFETCH(int, type);
        QFETCH(bool, stream);
        Live live;
        if (stream) {
            // One key frame, at the start: none comes while the recording runs.
            const QString source = file("one_key.h264");
            if (!QFileInfo::exists(source))
                run("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                               "testsrc2=size=320x240:rate=30:duration=120", "-c:v", "libx264", "-preset", "ultrafast",
                               "-g", "100000", "-keyint_min", "100000", "-sc_threshold", "0", "-pix_fmt", "yuv420p",
                               source},
                    60000);
            QVERIFY(QFileInfo(source).size() > 0);
            QVERIFY(live.start(source, 300));
        } else {
            live.handle = startPlay("127.0.0.1", free_port(), [](AVFrame*, float, int) {}, {}, "", false, "", {},
                                    DECODE_SOFTWARE);
            QVERIFY(live.handle > 0);
        }
        const QString path = file(QString("nopicture/%1.%2").arg(QTest::currentDataTag()).arg(type ? "mp4" : "dat"))
                                 .replace(' ', '_').replace(',', '_');
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(startRecd(path.toUtf8().constData(), live.handle, type));
        QVERIFY(QFile::exists(path));
        // With the stream: pictures went by while it ran (the fence), none of them a key frame.
        const int frames = live.frames;
        if (stream)
            QVERIFY(wait_until([&] { return live.frames > frames + 15; }, 30000));
        QCOMPARE(stopRecd(live.handle), 0);
        RecordStatus st;
        QVERIFY(GetRecdStatus(live.handle, &st));
        QVERIFY(!st.recording && !st.started);
        QVERIFY2(st.error.empty(), st.error.c_str());
        QVERIFY2(!QFile::exists(path), "a file without a picture was left behind");
    }

    void write_failure_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("type");
        QTest::newRow("mp4") << "s.h264" << 1;
        QTest::newRow("raw ts") << "s.ts" << 0;
    }

    void write_failure()
    {
        QFETCH(QString, source);
        QFETCH(int, type);
        Live live;
        QVERIFY(live.start(file(source), 300));
        SmallDisk disk;
        // 300 KB: a few seconds of the 600 kb/s stream.
        QVERIFY(disk.setup(file(QString("small_%1").arg(type)), 300));
        const QString path = disk.dir + (type ? "/rec.mp4" : "/rec.dat");
        QVERIFY(startRecd(path.toUtf8().constData(), live.handle, type));
        RecordStatus st;
        QVERIFY(GetRecdStatus(live.handle, &st));
        QVERIFY(st.recording);
        QCOMPARE(QString::fromStdString(st.path), path);
        QVERIFY(st.error.empty());
        QVERIFY2(wait_until([&] { return GetRecdStatus(live.handle, &st) && !st.recording; }, 60000),
                 "the recording went on on a full disk");
        QCOMPARE(QString::fromStdString(st.error), disk.error());
        QCOMPARE(QString::fromStdString(st.failedPath), path);
        // The stream plays on.
        const int frames = live.frames;
        QVERIFY(wait_until([&] { return live.frames > frames + 10; }, 30000));
        // What was written plays to its end, and all of it is kept but the last fragment (the
        // last buffer of a raw file) that did not fit.
        QVERIFY(QFileInfo(path).size() > 0);
        const QString lost = kept_short_of_full_disk({path}, type == 1, 300 * 1024);
        QVERIFY2(lost.isEmpty(), qPrintable(lost));
        if (type == 1) {
            QString why;
            QVERIFY2(mp4_boxes_whole(path, &why), qPrintable(why));
            const Probe p = ffprobe(path);
            QCOMPARE(p.vcodec, QString("h264"));
            QVERIFY2(p.duration > 0.5, qPrintable(QString::number(p.duration)));
        } else {
            QCOMPARE(QFileInfo(path).size() % 188, 0); // whole datagrams of whole TS packets
            QVERIFY(ffprobe(path, true).frames > 0);
        }
        // Kept after the stop.
        QCOMPARE(stopRecd(live.handle), 0);
        QVERIFY(GetRecdStatus(live.handle, &st));
        QCOMPARE(QString::fromStdString(st.error), disk.error());

        // Nothing fits any more: a new file fails as soon as it has something to write, and no
        // empty file is left; a snapshot fails with the same reason and leaves nothing.
        disk.fill_up();
        const QString again = disk.dir + (type ? "/again.mp4" : "/again.dat");
        if (startRecd(again.toUtf8().constData(), live.handle, type)) {
            QVERIFY(wait_until([&] { return GetRecdStatus(live.handle, &st) && !st.recording; }, 60000));
            QVERIFY2(!QFile::exists(again), "a file without a picture was left behind");
        } else {
            QVERIFY(GetRecdStatus(live.handle, &st));
        }
        QCOMPARE(QString::fromStdString(st.error), disk.error());
        QCOMPARE(QString::fromStdString(st.failedPath), again);
        const QString snap = disk.dir + "/snap.jpg";
        errno = 0;
        QCOMPARE(StartSnapPicture(live.handle, disk.dir.toUtf8().constData(), 0, 1, snap.toUtf8().constData()), -3);
        QCOMPARE(QString::fromLocal8Bit(strerror(errno)), disk.error());
        QVERIFY(!QFile::exists(snap));
    }

    void snapshot()
    {
        Live live;
        QVERIFY(live.start(file("s.h264"), 300));
        QString snap = file("snaps/20240101/120000_1.jpg");
        QCOMPARE(StartSnapPicture(live.handle, file("snaps").toUtf8().constData(), 0, 1, snap.toUtf8().constData()), 0);
        Probe p = ffprobe(snap); // written before the call returned
        QCOMPARE(p.vcodec, QString("mjpeg"));
        QCOMPARE(p.width, 320);
        QCOMPARE(p.height, 240);
        QCOMPARE(StartSnapPicture(live.handle, file("snaps").toUtf8().constData(), 0, 1, snap.toUtf8().constData()), 0);
        QVERIFY(QFile::exists(file("snaps/20240101/120000_1_1.jpg")));
    }

    void replay_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pause_ms"); // pause this long after 1 s
        QTest::addColumn<int>("stop_at_ms"); // 0: play to the end
        QTest::addColumn<int>("starts");
        QTest::newRow("to the end") << "replay.mp4" << 0 << 0 << 1;
        QTest::newRow("paused and resumed") << "replay.mp4" << 1000 << 0 << 1;
        QTest::newRow("stopped while paused") << "replay.mp4" << 5000 << 1500 << 1;
        QTest::newRow("stopped while playing") << "replay.mp4" << 0 << 1500 << 1;
        QTest::newRow("file that does not open") << "missing.mp4" << 0 << 0 << 0;
    }

    void replay()
    {
        QFETCH(QString, name);
        QFETCH(int, pause_ms);
        QFETCH(int, stop_at_ms);
        QFETCH(int, starts);
        g_started = 0;
        g_ended = 0;
        g_frames = 0;
        g_frames_at_start = -1;
        SetCallbacks(on_started, on_ended);
        QElapsedTimer t;
        t.start();
        int h = startReplayRecd(file(name).toUtf8().constData(), [](AVFrame* f, float, int) {
            if (f->width == 320)
                ++g_frames;
        }, DECODE_SOFTWARE);
        QVERIFY(h > 0);
        if (starts == 0) {
            QVERIFY(wait_until([] { return g_ended > 0; }, 3000));
            QTest::qWait(100);
            QCOMPARE(g_started.load(), 0);
            QCOMPARE(g_ended.load(), 1);
            stopPlay(h);
            QCOMPARE(g_ended.load(), 1);
            return;
        }
        QVERIFY(wait_until([] { return g_started > 0; }, 3000));
        QCOMPARE(g_frames_at_start.load(), 0);
        QVERIFY2(std::abs(int(g_duration_at_start) - 4000) <= 100, qPrintable(QString::number(g_duration_at_start)));
        int paused_total = 0;
        if (pause_ms) {
            QTest::qWait(1000);
            QCOMPARE(pausePlay(h), 0);
            QTest::qWait(100);
            int before = g_frames;
            QTest::qWait(std::min(pause_ms, stop_at_ms ? 1000 : pause_ms));
            QCOMPARE(g_frames.load(), before); // nothing while paused
            if (!stop_at_ms) {
                QCOMPARE(recoveryPlay(h), 0);
                paused_total = pause_ms + 100;
            }
        }
        if (stop_at_ms) {
            QTest::qWait(std::max(0, stop_at_ms - int(t.elapsed())));
            QElapsedTimer s;
            s.start();
            stopPlay(h);
            QVERIFY2(s.elapsed() < kStopBoundMs, qPrintable(QString::number(s.elapsed())));
            QCOMPARE(g_ended.load(), 1); // reported by the time stopPlay returns
            QVERIFY(g_frames < 120);
        } else {
            QVERIFY(wait_until([] { return g_ended > 0; }, 10000));
            double took = t.elapsed() - paused_total;
            // Paced by the file's time stamps: never faster than its 4 s; how closely it keeps to
            // them is a figure (load only makes it later).
            QVERIFY2(took >= 3700, qPrintable(QString("played in %1 ms").arg(took)));
            QCOMPARE(g_frames.load(), 120);
            stopPlay(h);
        }
        QTest::qWait(100);
        QCOMPARE(g_started.load(), 1);
        QCOMPARE(g_ended.load(), 1);
        QCOMPARE(pausePlay(h), -1);
    }
};

QTEST_GUILESS_MAIN(TestPlayerRecord)
#include "test_player_record.moc"
