// The decoder's threading: the choice from measured decode time (a table of cases), and a live
// 1080p60 stream coded as one slice per picture that the player measures, decides on, and
// plays without falling behind.
#include "decode_threads.h"
#include "player_test_util.h"
#include "streamplayer.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

using namespace ptest;

class TestPlayerThreads : public QObject {
    Q_OBJECT

private slots:
    void choice_data()
    {
        QTest::addColumn<double>("decodeMs");
        QTest::addColumn<double>("periodMs");
        QTest::addColumn<int>("cores");
        QTest::addColumn<int>("frameThreads");
        QTest::addColumn<double>("delayMs");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // Headroom 0.6: at a 50 ms period, 30 ms of decoding is the most slice threads keep.
        QTest::newRow("fast: slice threads") << 5.0 << 33.3 << 4 << 0 << 0.0;
        QTest::newRow("at the headroom") << 30.0 << 50.0 << 4 << 0 << 0.0;
        QTest::newRow("just over: two frame threads") << 30.5 << 50.0 << 4 << 2 << 50.0;
        QTest::newRow("twice the budget: two") << 60.0 << 50.0 << 4 << 2 << 50.0;
        QTest::newRow("4K H.265 on one core: four") << 70.0 << 33.3 << 8 << 4 << 99.9;
        QTest::newRow("slower than the cores can help: all cores") << 400.0 << 33.3 << 4 << 4 << 99.9;
        QTest::newRow("one core: nothing to gain") << 70.0 << 33.3 << 1 << 0 << 0.0;
        QTest::newRow("not measured") << 0.0 << 33.3 << 4 << 0 << 0.0;
        QTest::newRow("no frame period") << 70.0 << 0.0 << 4 << 0 << 0.0;
        QTest::newRow("negative") << -5.0 << 33.3 << 4 << 0 << 0.0;
        QTest::newRow("NaN decode time") << nan << 33.3 << 4 << 0 << 0.0;
        QTest::newRow("infinite period") << 70.0 << std::numeric_limits<double>::infinity() << 4 << 0 << 0.0;
    }
    void choice()
    {
        QFETCH(double, decodeMs);
        QFETCH(double, periodMs);
        QFETCH(int, cores);
        QFETCH(int, frameThreads);
        QFETCH(double, delayMs);
        const sp::DecodeThreading d = sp::ChooseDecodeThreading(decodeMs, periodMs, cores);
        QCOMPARE(d.frameThreads, frameThreads);
        QVERIFY2(std::abs(d.addedDelayMs - delayMs) < 1e-9, qPrintable(QString::number(d.addedDelayMs)));
    }

    // A camera-like stream (one slice per picture, 60 frames/s) over UDP: the player measures
    // the decode time on its first pictures and the frame period from the timestamps, applies
    // the choice for them, and every picture sent arrives. Nothing is dropped but what a decoder
    // behind could not take (a machine too busy for the stream: counted apart, see PlayStats).
    void single_slice_stream_keeps_up()
    {
        QDir().mkpath("run");
        const QString file = QDir::currentPath() + "/run/1080p60_1slice.ts";
        const int secs = 4, fps = 60;
        QProcess mk;
        mk.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mk.start("bash", {peers_dir() + "/stream_sender.sh", "make", "ts1slice", file, QString::number(secs),
                          "1920x1080", QString::number(fps)});
        QVERIFY(mk.waitForFinished(test_support::ScaledMs(180000)) && mk.exitCode() == 0);
        const Probe probe = ffprobe(file, true);
        QCOMPARE(probe.frames, secs * fps);

        const int port = free_port();
        QVERIFY(port > 0);
        std::atomic<int> frames{0};
        const int h = startPlay("127.0.0.1", port, [&](AVFrame*, float, int) { ++frames; }, nullptr, "", false, "",
                                nullptr, DECODE_SOFTWARE);
        QVERIFY(h > 0);
        Peer sender;
        QVERIFY(sender.start("bash", {peers_dir() + "/stream_sender.sh", "file", file, QString::number(port)}));
        QVERIFY(sender.proc->waitForFinished(test_support::ScaledMs((secs + 20) * 1000)));

        PlayStats st;
        // Frame threads hold back their last pictures until more arrive: with none coming, up
        // to (frame threads - 1) of them stay in the decoder.
        const auto delivered_all = [&] {
            GetPlayStats(h, &st);
            return frames.load() + std::max(0, st.frameThreads - 1) + int(st.videoPacketsDropped) >= probe.frames;
        };
        QTRY_VERIFY_WITH_TIMEOUT(delivered_all(), test_support::ScaledMs(20000));
        QVERIFY(GetPlayStats(h, &st));
        stopPlay(h);
        QCOMPARE(st.videoPacketsDropped, st.videoPacketsBehind);
        QCOMPARE(int(st.videoPackets + st.videoPacketsDropped), probe.frames);
        QVERIFY2(std::abs(st.framePeriodMs - 1000.0 / fps) < 0.5, qPrintable(QString::number(st.framePeriodMs)));
        QVERIFY2(st.decodeMsPerFrame > 0, "decode time measured");
        const sp::DecodeThreading want =
            sp::ChooseDecodeThreading(st.decodeMsPerFrame, st.framePeriodMs, sp::DecoderCores());
        QCOMPARE(st.frameThreads, want.frameThreads);
        qInfo("1080p60 single slice: %.2f ms per picture on slice threads, %d frame threads (+%.1f ms), "
              "%llu pictures a decoder behind could not take",
              st.decodeMsPerFrame, st.frameThreads, st.addedDelayMs, st.videoPacketsBehind);
    }
};

QTEST_GUILESS_MAIN(TestPlayerThreads)
#include "test_player_threads.moc"
