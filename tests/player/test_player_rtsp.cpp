// RTSP streams against GStreamer's RTSP server: play over TCP and UDP, H.264 and H.265, audio,
// recording; bounded handshake on dead servers; bounded stop when the server freezes.
#include "player_test_util.h"
#include "streamplayer.h"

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
        if (record)
            QVERIFY(startRecd(path.toUtf8().constData(), h, 1));
        QTest::qWait(3500);
        QElapsedTimer t;
        t.start();
        stopPlay(h);
        QVERIFY(t.elapsed() < 500);
        stopped = true;
        QVERIFY2(frames >= 75, qPrintable(QString::number(frames)));
        QCOMPARE(width.load(), 320);
        QCOMPARE(height.load(), 240);
        // The rate is measured on arrival over the last second: one late burst on a loaded
        // machine moves single values, the median of those after the first full second does not.
        std::vector<float> settled;
        {
            std::lock_guard<std::mutex> lk(fps_mutex);
            if (fps_seen.size() > 35)
                settled.assign(fps_seen.begin() + 35, fps_seen.end());
        }
        QVERIFY(!settled.empty());
        std::sort(settled.begin(), settled.end());
        const float fps = settled[settled.size() / 2];
        QVERIFY2(fps >= 29.f && fps <= 31.f, qPrintable(QString::number(fps)));
        QVERIFY(kbps > 0);
        if (audio)
            QVERIFY(audio_bytes > 48000 * 4);
        QCOMPARE(late.load(), 0);
        if (record) {
            Probe p = ffprobe(path);
            QCOMPARE(p.vcodec, QString("h264"));
            QCOMPARE(p.acodec, QString("aac"));
            QVERIFY2(p.duration > 3.5 - 1.1 && p.duration < 3.7, qPrintable(QString::number(p.duration)));
        }
    }

    void dead_server_data()
    {
        QTest::addColumn<bool>("listening"); // accepts the connection but never answers
        QTest::addColumn<QString>("options");
        QTest::addColumn<int>("limit_ms");
        QTest::newRow("silent server, 1 s time-out") << true << "timeout=1000000;rtsp_transport=tcp" << 1500;
        QTest::newRow("silent server, default time-out") << true << "" << 5500;
        QTest::newRow("nobody listening") << false << "timeout=1000000" << 500;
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
        QVERIFY(wait_until([&] { return frames > 10; }, 5000));
        ::kill(pid_t(server.proc->processId()), SIGSTOP); // alive, but silent
        QTest::qWait(700);
        QElapsedTimer t;
        t.start();
        stopPlay(h);
        QVERIFY2(t.elapsed() < 500, qPrintable(QString("%1 ms").arg(t.elapsed())));
        ::kill(pid_t(server.proc->processId()), SIGCONT);
    }
};

QTEST_GUILESS_MAIN(TestPlayerRtsp)
#include "test_player_rtsp.moc"
