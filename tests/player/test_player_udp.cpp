// Live UDP streams (Annex-B H.264 / H.265, MPEG-TS) against the ffmpeg sender, and the
// player's lifetime rules: bounded stop, no callback after stop, handles, descriptors.
#include "player_test_util.h"
#include "streamplayer.h"

#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

extern "C" {
#include <libavutil/frame.h>
}

using namespace ptest;

namespace {

struct Stats {
    std::mutex m;
    std::atomic<int> frames{0}, sei_valid{0}, sei_calls{0}, audio_bytes{0}, late{0};
    std::atomic<bool> stopped{false};
    int width = 0, height = 0, audio_rate = 0, audio_channels = 0;
    std::vector<float> fps;
    std::vector<int> kbps;

    FrameCallback frame_cb()
    {
        return [this](AVFrame* f, float fp, int kb) {
            if (stopped)
                ++late;
            std::lock_guard<std::mutex> lk(m);
            width = f->width;
            height = f->height;
            fps.push_back(fp);
            kbps.push_back(kb);
            ++frames;
        };
    }
    AudioCallback audio_cb()
    {
        return [this](unsigned char*, int len, int rate, int ch) {
            if (stopped)
                ++late;
            audio_bytes += len;
            audio_rate = rate;
            audio_channels = ch;
        };
    }
    SeiCallback sei_cb()
    {
        return [this](void* d, int len, int codec) {
            if (stopped)
                ++late;
            ++sei_calls;
            if (valid_sei_record(static_cast<uint8_t*>(d), len, codec))
                ++sei_valid;
        };
    }
};

} // namespace

class TestPlayerUdp : public QObject {
    Q_OBJECT
    QString dir_;
    int secs_ = 4;

    QString file(const QString& name) const { return dir_ + "/" + name; }

private slots:
    void initTestCase()
    {
        QDir("run").removeRecursively(); // outputs of an earlier run would shift every name
        QVERIFY(QDir().mkpath("run"));
        dir_ = QDir::currentPath() + "/run";
        QVERIFY(make_stream("h264", file("s.h264"), secs_));
        QVERIFY(make_stream("h265", file("s.h265"), secs_));
        QVERIFY(make_stream("ts", file("s.ts"), secs_));
        QVERIFY(make_stream("ts265", file("s265.ts"), secs_));
        QVERIFY(!run("/usr/bin/python3", {peers_dir() + "/sei_inject.py", file("s.h264"), file("sei.h264")}).isEmpty());
        QVERIFY(!run("/usr/bin/python3", {peers_dir() + "/sei_inject.py", file("s.h265"), file("sei.h265"), "--codec", "h265"}).isEmpty());
        QVERIFY(make_stream("h264", file("long.h264"), 12));
    }

    void play_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("join_ms"); // sender runs this long before the player starts
        QTest::addColumn<bool>("sei");
        QTest::addColumn<bool>("audio");
        QTest::newRow("h264 raw") << "s.h264" << 0 << false << false;
        QTest::newRow("h265 raw") << "s.h265" << 0 << false << false;
        QTest::newRow("ts h264+aac") << "s.ts" << 0 << false << true;
        QTest::newRow("ts h265+aac") << "s265.ts" << 0 << false << true;
        QTest::newRow("h264 metadata") << "sei.h264" << 0 << true << false;
        QTest::newRow("h265 metadata") << "sei.h265" << 0 << true << false;
        QTest::newRow("h264 joined mid-stream") << "s.h264" << 1700 << false << false;
        QTest::newRow("ts joined mid-stream") << "s.ts" << 1700 << false << true;
    }

    void play()
    {
        QFETCH(QString, name);
        QFETCH(int, join_ms);
        QFETCH(bool, sei);
        QFETCH(bool, audio);
        int port = free_port();
        QVERIFY(port > 0);
        Stats st;
        Peer sender;
        int h = -1;
        if (join_ms == 0)
            h = startPlay("127.0.0.1", port, st.frame_cb(), st.audio_cb(), "", false, "", st.sei_cb(), DECODE_SOFTWARE);
        QVERIFY(sender.start("bash", {peers_dir() + "/stream_sender.sh", "file", file(name), QString::number(port)}));
        if (join_ms) {
            QTest::qWait(join_ms);
            h = startPlay("127.0.0.1", port, st.frame_cb(), st.audio_cb(), "", false, "", st.sei_cb(), DECODE_SOFTWARE);
        }
        QVERIFY(h > 0);
        QVERIFY(sender.proc->waitForFinished((secs_ + 10) * 1000));
        QTest::qWait(300);
        QElapsedTimer t;
        t.start();
        stopPlay(h);
        QVERIFY2(t.elapsed() < kStopBoundMs, qPrintable(QString("stopPlay took %1 ms").arg(t.elapsed())));
        st.stopped = true;

        // Pictures arrive and keep arriving past the first key-frame interval, never more than
        // were sent; how many of them a loaded machine keeps up with is a figure of the player
        // benchmark, as are the rates the callback reports (measured on arrival).
        const int sent = int((secs_ - join_ms / 1000.0) * 30);
        qInfo() << st.frames.load() << "frames of" << sent << "sent";
        QVERIFY2(st.frames > 30 && st.frames <= secs_ * 30, qPrintable(QString("%1 frames").arg(st.frames.load())));
        QCOMPARE(st.width, 320);
        QCOMPARE(st.height, 240);
        {
            std::lock_guard<std::mutex> lk(st.m);
            // The first picture has no interval to measure a rate over; later ones do (a gap of
            // over a second on a loaded machine starts the measure again), and input is counted.
            QCOMPARE(st.fps.front(), 0.f);
            QVERIFY(std::any_of(st.fps.begin(), st.fps.end(), [](float f) { return f > 0.f; }));
            QVERIFY(std::any_of(st.kbps.begin(), st.kbps.end(), [](int k) { return k > 0; }));
        }
        if (sei) {
            // One metadata unit per access unit, each a complete record.
            QVERIFY2(std::abs(st.sei_valid - st.frames) <= 2,
                     qPrintable(QString("%1 records for %2 frames").arg(st.sei_valid.load()).arg(st.frames.load())));
        } else {
            QCOMPARE(st.sei_valid.load(), 0);
        }
        if (audio) {
            QVERIFY(st.audio_bytes > 48000 * 4 * (secs_ - 3));
            QCOMPARE(st.audio_rate, 48000);
            QCOMPARE(st.audio_channels, 2);
        } else {
            QCOMPARE(st.audio_bytes.load(), 0);
        }
        QCOMPARE(st.late.load(), 0);
    }

    void silent_socket_stops_fast()
    {
        int port = free_port();
        Stats st;
        int h = startPlay("127.0.0.1", port, st.frame_cb(), st.audio_cb(), "", false, "", st.sei_cb(), DECODE_SOFTWARE);
        QVERIFY(h > 0);
        QTest::qWait(200);
        QElapsedTimer t;
        t.start();
        QCOMPARE(stopPlay(h), 0);
        QVERIFY2(t.elapsed() < kStopBoundMs, qPrintable(QString("stopPlay took %1 ms").arg(t.elapsed())));
        QCOMPARE(st.frames.load(), 0);
    }

    void port_in_use_fails_and_handles_grow()
    {
        int port = free_port();
        int a = startPlay("127.0.0.1", port, {}, {}, "", false, "", {}, DECODE_SOFTWARE);
        int b = startPlay("127.0.0.1", port, {}, {}, "", false, "", {}, DECODE_SOFTWARE);
        int c = startPlay("127.0.0.1", 0, {}, {}, "", false, "", {}, DECODE_SOFTWARE);
        QVERIFY(a > 0);
        QCOMPARE(b, -1);
        QCOMPARE(c, -1);
        stopPlay(a);
        int d = startPlay("127.0.0.1", port, {}, {}, "", false, "", {}, DECODE_SOFTWARE);
        QVERIFY(d > a); // never reused
        // Calls on stopped or unknown handles do nothing.
        QCOMPARE(stopPlay(a), -1);
        QCOMPARE(pausePlay(a), -1);
        QCOMPARE(recoveryPlay(12345), -1);
        QCOMPARE(startRecd("x.mp4", a, 1), false);
        QCOMPARE(stopRecd(a), -1);
        QCOMPARE(StartSnapPicture(a, ".", 0, 1, "x.jpg"), -1);
        QCOMPARE(StopSnapPicture(-5), -1);
        QVERIFY(!QFile::exists("x.mp4") && !QFile::exists("x.jpg"));
        // No picture yet: the snapshot reports it and writes nothing.
        QCOMPARE(StartSnapPicture(d, "snaps", 0, 1, "snaps/none.jpg"), -2);
        QVERIFY(!QFile::exists("snaps/none.jpg"));
        stopPlay(d);
        QVERIFY(enum_decode_device() & DECODE_SOFTWARE);
    }

    void stop_from_inside_a_callback()
    {
        int port = free_port();
        Peer sender;
        std::atomic<int> handle{0}, frames{0}, result{1};
        // A token the callback holds: the library drops its copy of the callback with the
        // player, after the player's threads have ended, and then no frame can come any more.
        auto token = std::make_shared<int>(0);
        const std::weak_ptr<int> callbackHeld = token;
        int h = startPlay("127.0.0.1", port,
                          [&, token](AVFrame*, float, int) {
                              if (++frames == 5)
                                  result = stopPlay(handle);
                          },
                          {}, "", false, "", {}, DECODE_SOFTWARE);
        token.reset();
        QVERIFY(h > 0);
        // The callback refers to this function's variables: a check that fails returns early,
        // and the player must not outlive them then (a stopped handle's stop does nothing).
        const auto stopAtEnd = qScopeGuard([h] { stopPlay(h); });
        handle = h;
        QVERIFY(sender.start("bash", {peers_dir() + "/stream_sender.sh", "file", file("s.h264"), QString::number(port)}));
        QVERIFY(wait_until([&] { return result.load() != 1; }, 5000));
        QCOMPARE(result.load(), 0);
        QVERIFY(wait_until([&] { return callbackHeld.expired(); }, 10000));
        QCOMPARE(frames.load(), 5);
        QCOMPARE(stopPlay(h), -1);
    }

    void decoder_behind_is_counted()
    {
        // A decoder held up (its frame callback waits) falls behind the stream: the full queue
        // refuses a picture, the rest of its key-frame interval is left out, and the player counts
        // both as left out with the decoder behind; freed, it goes on from the next key frame.
        // A clean stream loses nothing else: every picture read is queued or left out so.
        const int port = free_port();
        std::mutex m;
        std::condition_variable cv;
        bool held = true;
        std::atomic<int> frames{0};
        const int h = startPlay("127.0.0.1", port,
                                [&](AVFrame*, float, int) {
                                    ++frames;
                                    std::unique_lock<std::mutex> lk(m);
                                    cv.wait(lk, [&] { return !held; });
                                },
                                {}, "", false, "", {}, DECODE_SOFTWARE);
        QVERIFY(h > 0);
        const auto release = [&] {
            std::lock_guard<std::mutex> lk(m);
            held = false;
            cv.notify_all();
        };
        const auto stopAtEnd = qScopeGuard([&] {
            release();
            stopPlay(h);
        });
        Peer sender;
        QVERIFY(sender.start("bash", {peers_dir() + "/stream_sender.sh", "file", file("long.h264"), QString::number(port)}));
        PlayStats st;
        QVERIFY(wait_until([&] { return GetPlayStats(h, &st) && st.videoPacketsBehind > 0; }, 30000));
        QCOMPARE(frames.load(), 1);
        release();
        QVERIFY(sender.proc->waitForFinished(test_support::ScaledMs(30000)));
        const unsigned long long sent = 12 * 30;
        QVERIFY2(wait_until([&] {
                     GetPlayStats(h, &st);
                     return st.videoPackets + st.videoPacketsDropped >= sent && st.videoPacketsDecoded >= st.videoPackets;
                 }, 10000),
                 qPrintable(QString("%1 queued, %2 left out of %3").arg(st.videoPackets).arg(st.videoPacketsDropped).arg(sent)));
        qInfo("%llu queued, %llu left out with the decoder behind, %d delivered", st.videoPackets, st.videoPacketsBehind,
              frames.load());
        QCOMPARE(st.videoPacketsBehind, st.videoPacketsDropped);
        QCOMPARE(st.videoPackets + st.videoPacketsBehind, sent);
        // Past the interval left out, the decoder shows every picture queued (frame threads hold
        // back up to their number less one).
        QVERIFY2(frames.load() + std::max(0, st.frameThreads - 1) >= int(st.videoPackets),
                 qPrintable(QString("%1 delivered of %2 queued").arg(frames.load()).arg(st.videoPackets)));
    }

    void start_stop_cycles()
    {
        int port = free_port();
        Peer sender;
        QVERIFY(sender.start("bash", {peers_dir() + "/stream_sender.sh", "file", file("long.h264"), QString::number(port)}));
        QTest::qWait(300);
        int fds = fd_count();
        int worst = 0, total_frames = 0, late = 0, last = 0;
        for (int i = 0; i < 200; ++i) {
            auto st = std::make_shared<Stats>();
            int h = startPlay("127.0.0.1", port, st->frame_cb(), st->audio_cb(), "", false, "", st->sei_cb(), DECODE_SOFTWARE);
            QVERIFY(h > last);
            last = h;
            // The first round runs until it has decoded a picture (the sender's file lasts a
            // limited time, so the others do not wait for one); every tenth runs a while, the
            // others stop at once.
            if (i == 0)
                QVERIFY(wait_until([&] { return st->frames > 0; }, 60000));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(i % 10 == 0 ? 250 : 5 + i % 20));
            QElapsedTimer t;
            t.start();
            stopPlay(h);
            worst = std::max(worst, int(t.elapsed()));
            st->stopped = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            late += st->late;
            total_frames += st->frames;
        }
        qInfo() << "slowest of 200 stopPlay calls:" << worst << "ms";
        QVERIFY2(worst < kStopBoundMs, qPrintable(QString("slowest stopPlay %1 ms").arg(worst)));
        QCOMPARE(late, 0);
        QVERIFY(total_frames > 0); // the first round decoded pictures
        QCOMPARE(fd_count(), fds);
    }
};

QTEST_GUILESS_MAIN(TestPlayerUdp)
#include "test_player_udp.moc"
