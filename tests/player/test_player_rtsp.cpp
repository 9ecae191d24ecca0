// RTSP streams against GStreamer's RTSP server: play over TCP and UDP, H.264 and H.265, audio,
// recording; bounded handshake on dead servers; bounded stop when the server freezes.
#include "player_test_util.h"
#include "streamplayer.h"

#include <QScopeGuard>
#include <QSize>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

using namespace ptest;

class TestPlayerRtsp : public QObject {
    Q_OBJECT
    Peer h264_, h265_;
    int port264_ = 0, port265_ = 0;
    QString dir_;

    static bool start_server(Peer& p, int port, const QStringList& extra)
    {
        return p.start("/usr/bin/python3", QStringList{peers_dir() + "/rtsp_server.py", QString::number(port)} + extra,
                       "READY");
    }

private slots:
    void initTestCase()
    {
        QDir("run").removeRecursively();
        QVERIFY(QDir().mkpath("run"));
        dir_ = QDir::currentPath() + "/run";
        port264_ = free_port();
        QVERIFY(start_server(h264_, port264_, {"--audio"}));
        port265_ = free_port();
        QVERIFY(start_server(h265_, port265_, {"--codec", "h265"}));
    }

    void play_data()
    {
        QTest::addColumn<bool>("h265");
        QTest::addColumn<QString>("options");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<bool>("record");
        QTest::newRow("h264 over tcp, audio, recording") << false << "rtsp_transport=tcp" << true << true;
        QTest::newRow("h264 over udp") << false << "rtsp_transport=udp; timeout=3000000" << true << false;
        QTest::newRow("h265 over tcp") << true << "rtsp_transport=tcp" << false << false;
    }

    void play()
    {
        QFETCH(bool, h265);
        QFETCH(QString, options);
        QFETCH(bool, audio);
        QFETCH(bool, record);
        std::atomic<int> frames{0}, audio_bytes{0}, late{0}, width{0}, height{0};
        std::atomic<bool> stopped{false};
        std::mutex fps_mutex;
        std::vector<float> fps_seen; // every value reported, in order
        std::vector<qint64> came_ns; // when each picture came, on `clock`
        QElapsedTimer clock;
        clock.start();
        std::atomic<int> kbps{0};
        QString url = QString("rtsp://127.0.0.1:%1/live/track0").arg(h265 ? port265_ : port264_);
        int h = startPlay(url.toLatin1().constData(), 0,
                          [&](AVFrame* f, float fp, int kb) {
                              late += stopped;
                              width = f->width;
                              height = f->height;
                              {
                                  std::lock_guard<std::mutex> lk(fps_mutex);
                                  fps_seen.push_back(fp);
                                  came_ns.push_back(clock.nsecsElapsed());
                              }
                              kbps = kb;
                              ++frames;
                          },
                          [&](unsigned char*, int len, int rate, int ch) {
                              late += stopped;
                              if (rate == 48000 && ch == 2)
                                  audio_bytes += len;
                          },
                          "", true, options.toStdString(), {}, DECODE_SOFTWARE);
        QVERIFY(h > 0);
        QString path = dir_ + "/rtsp.mp4";
        QElapsedTimer recording;
        recording.start();
        const qint64 recording_from_ns = clock.nsecsElapsed();
        if (record)
            QVERIFY(startRecd(path.toUtf8().constData(), h, 1));
        // Pictures keep coming: more than two key-frame intervals of them (so a recording holds
        // at least one). How fast they come on
        // this machine, and the rates the callback reports, are figures of the player benchmark.
        QElapsedTimer wall;
        wall.start();
        QVERIFY2(wait_until([&] { return frames >= 75; }, 60000), qPrintable(QString::number(frames)));
        QElapsedTimer t;
        t.start();
        stopPlay(h);
        const double recorded = recording.nsecsElapsed() / 1e9; // stopPlay finalised the file
        QVERIFY2(t.elapsed() < kStopBoundMs, qPrintable(QString("stopPlay took %1 ms").arg(t.elapsed())));
        const double secs = wall.elapsed() / 1000.0;
        stopped = true;
        QCOMPARE(width.load(), 320);
        QCOMPARE(height.load(), 240);
        {
            // The first picture has no interval to measure a rate over; later ones do.
            std::lock_guard<std::mutex> lk(fps_mutex);
            QCOMPARE(fps_seen.front(), 0.f);
            QVERIFY(std::any_of(fps_seen.begin(), fps_seen.end(), [](float f) { return f > 0.f; }));
        }
        QVERIFY(kbps > 0);
        if (audio)
            QVERIFY(audio_bytes > 48000 * 4);
        QCOMPARE(late.load(), 0);
        if (record) {
            Probe p = ffprobe(path, true);
            QCOMPARE(p.vcodec, QString("h264"));
            QCOMPARE(p.acodec, QString("aac"));
            // From the first key frame after the start to the stop: the server hands over the
            // pictures it made before the PLAY in a burst. The file holds no more time than the
            // recording lasted and the pictures that were already on their way when it began
            // took at their own pace (the most that came ahead of 30 frames/s since the start),
            // a frame period of slack and 2 ms for rounding; and no frames beyond its span at
            // 30 frames/s.
            double ahead = 0;
            {
                std::lock_guard<std::mutex> lk(fps_mutex);
                int n = 0;
                for (qint64 at : came_ns)
                    if (at >= recording_from_ns)
                        ahead = std::max(ahead, ++n / 30.0 - (at - recording_from_ns) / 1e9);
            }
            QVERIFY2(p.frames > 0 && p.duration > 0 && p.duration <= recorded + ahead + 1.0 / 30 + 0.002 &&
                         p.frames / 30.0 >= p.duration - 0.1,
                     qPrintable(QString("%1 s for %2 frames (recorded %3 s, waited %4 s, %5 s of pictures ahead)")
                                    .arg(p.duration).arg(p.frames).arg(recorded).arg(secs).arg(ahead)));
        }
    }

    // A camera that goes on at another picture size in the same session (new parameter sets,
    // the same codec): the recording goes on into a new file whose header tells the new size,
    // from the new stream's first key frame, and every frame read is in one of the two files.
    void size_change_goes_on_in_new_file_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::newRow("h264") << "h264";
        QTest::newRow("h265") << "h265";
    }

    void size_change_goes_on_in_new_file()
    {
        QFETCH(QString, codec);
        const int port = free_port();
        Peer server;
        QVERIFY(start_server(server, port, {"--codec", codec, "--commands"}));
        std::atomic<int> small{0}, large{0};
        const QString url = QString("rtsp://127.0.0.1:%1/live/track0").arg(port);
        const int h = startPlay(url.toLatin1().constData(), 0,
                                [&](AVFrame* f, float, int) { ++(f->width == 480 ? large : small); }, {}, "", true,
                                "rtsp_transport=tcp", {}, DECODE_SOFTWARE);
        QVERIFY(h > 0);
        const auto stop = qScopeGuard([h] { stopPlay(h); });
        const QString rec = dir_ + "/resized_" + codec + ".mp4", next = dir_ + "/resized_" + codec + "_1.mp4";
        QVERIFY(startRecd(rec.toUtf8().constData(), h, 1));
        // Every frame read from the file's first picture (its header is written with it) on.
        QVERIFY(wait_until([&] { return QFileInfo(rec).size() > 0; }, 30000));
        PlayStats ps;
        QVERIFY(GetPlayStats(h, &ps));
        const unsigned long long read_from = ps.videoPackets + ps.videoPacketsDropped;
        const int seen = small;
        QVERIFY(wait_until([&] { return small > seen + 30; }, 30000));
        server.proc->write("size 480x272\n");
        QVERIFY(server.proc->waitForBytesWritten(test_support::ScaledMs(5000)));
        QVERIFY2(wait_until([&] { return large > 45; }, 30000), qPrintable(QString::number(large)));
        QVERIFY(GetPlayStats(h, &ps));
        const unsigned long long read = ps.videoPackets + ps.videoPacketsDropped - read_from;
        RecordStatus st;
        QVERIFY(GetRecdStatus(h, &st));
        QCOMPARE(stopRecd(h), 0);
        QCOMPARE(QString::fromStdString(st.path), next);
        const Probe a = ffprobe(rec, true), b = ffprobe(next, true);
        qInfo("%dx%d %d frames, %dx%d %d frames; %llu read", a.width, a.height, a.frames, b.width, b.height, b.frames,
              read);
        const QString want = codec == "h265" ? "hevc" : "h264";
        QCOMPARE(a.vcodec, want);
        QCOMPARE(b.vcodec, want);
        QCOMPARE(QSize(a.width, a.height), QSize(320, 240));
        QCOMPARE(QSize(b.width, b.height), QSize(480, 272));
        QVERIFY2(a.frames + b.frames >= int(read),
                 qPrintable(QString("%1 + %2 frames in the files, %3 read").arg(a.frames).arg(b.frames).arg(read)));
        QString why;
        QVERIFY2(mp4_boxes_whole(rec, &why), qPrintable(why));
        QVERIFY2(mp4_boxes_whole(next, &why), qPrintable(why));
    }

    void dead_server_data()
    {
        QTest::addColumn<bool>("listening"); // accepts the connection but never answers
        QTest::addColumn<QString>("options");
        QTest::addColumn<int>("limit_ms");
        // Each limit tells the time-out that was honoured from the next longer one (load only
        // lengthens a wait): the option's 1 s from the 5 s default, the default from never giving
        // up, and a refused connection from waiting out its (long) time-out.
        QTest::newRow("silent server, 1 s time-out") << true << "timeout=1000000;rtsp_transport=tcp" << 4000;
        QTest::newRow("silent server, default time-out") << true << "" << 20000;
        QTest::newRow("nobody listening") << false << "timeout=30000000" << 10000;
    }

    void dead_server()
    {
        QFETCH(bool, listening);
        QFETCH(QString, options);
        QFETCH(int, limit_ms);
        int port = free_port();
        int fd = -1;
        if (listening) {
            fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in sa{};
            sa.sin_family = AF_INET;
            sa.sin_port = htons(uint16_t(port));
            sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            QVERIFY(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 && ::listen(fd, 4) == 0);
        }
        std::atomic<int> frames{0};
        QElapsedTimer t;
        t.start();
        int h = startPlay(QString("rtsp://127.0.0.1:%1/live/track0").arg(port).toLatin1().constData(), 0,
                          [&](AVFrame*, float, int) { ++frames; }, {}, "", true, options.toStdString(), {},
                          DECODE_SOFTWARE);
        qint64 took = t.elapsed();
        if (fd >= 0)
            ::close(fd);
        QCOMPARE(h, -1);
        QVERIFY2(took < limit_ms, qPrintable(QString("%1 ms").arg(took)));
        QCOMPARE(stopPlay(h), -1);
    }

    // A server that goes away ends its players' streams: each live player reports its own end
    // once, after its last frame; a player stopped before never reports one.
    void server_gone_reports_the_end()
    {
        int port = free_port();
        Peer server;
        QVERIFY(start_server(server, port, {"--media-per-client"}));
        std::mutex m;
        std::vector<std::pair<int, std::string>> ended;
        std::atomic<int> frames_after_end{0}, tcp_handle{0};
        std::atomic<bool> end_seen{false};  // the end of the first player (tcp_handle)
        SetStreamEndCallback([&](int handle, const char* reason) {
            std::lock_guard<std::mutex> lk(m);
            ended.emplace_back(handle, reason ? reason : "");
            if (handle == tcp_handle.load())
                end_seen = true;
        });
        const QString url = QString("rtsp://127.0.0.1:%1/live/track0").arg(port);
        std::atomic<int> frames{0};
        int tcp = startPlay(url.toLatin1().constData(), 0,
                            [&](AVFrame*, float, int) {
                                ++frames;
                                frames_after_end += end_seen;
                            },
                            {}, "", true, "rtsp_transport=tcp", {}, DECODE_SOFTWARE);
        tcp_handle = tcp;
        int udp = startPlay(url.toLatin1().constData(), 0, [&](AVFrame*, float, int) { ++frames; }, {}, "", true,
                            "rtsp_transport=udp", {}, DECODE_SOFTWARE);
        int stopped = startPlay(url.toLatin1().constData(), 0, {}, {}, "", true, "rtsp_transport=tcp", {},
                                DECODE_SOFTWARE);
        QVERIFY(tcp > 0 && udp > 0 && stopped > 0);
        QVERIFY(wait_until([&] { return frames > 20; }, 60000));
        stopPlay(stopped);
        server.stop();
        QVERIFY(wait_until([&] {
            std::lock_guard<std::mutex> lk(m);
            return ended.size() >= 2;
        }, 30000));
        stopPlay(tcp);
        stopPlay(udp);
        SetStreamEndCallback({});
        std::lock_guard<std::mutex> lk(m);
        std::vector<int> handles;
        for (const auto& e : ended) {
            handles.push_back(e.first);
            QVERIFY(!e.second.empty());
        }
        std::sort(handles.begin(), handles.end());
        QCOMPARE(handles, (std::vector<int>{tcp, udp}));
        QCOMPARE(frames_after_end.load(), 0);
    }

    void frozen_server_stops_fast()
    {
        int port = free_port();
        Peer server;
        QVERIFY(start_server(server, port, {}));
        std::atomic<int> frames{0};
        int h = startPlay(QString("rtsp://127.0.0.1:%1/live/track1").arg(port).toLatin1().constData(), 0,
                          [&](AVFrame*, float, int) { ++frames; }, {}, "", true, "rtsp_transport=tcp", {},
                          DECODE_SOFTWARE);
        QVERIFY(h > 0);
        QVERIFY(wait_until([&] { return frames > 10; }, 60000));
        ::kill(pid_t(server.proc->processId()), SIGSTOP); // alive, but silent
        QTest::qWait(700);
        QElapsedTimer t;
        t.start();
        stopPlay(h);
        QVERIFY2(t.elapsed() < kStopBoundMs, qPrintable(QString("%1 ms").arg(t.elapsed())));
        ::kill(pid_t(server.proc->processId()), SIGCONT);
    }
};

QTEST_GUILESS_MAIN(TestPlayerRtsp)
#include "test_player_rtsp.moc"
