// Building blocks of the video windows: pacing queue, UDP-422 records and stream buffer,
// letterbox and point geometry, drag speeds, recent addresses, the sound sink's bounds.
#include "audio_sink.h"
#include "jitter_buffer.h"
#include "udp422_ingest.h"
#include "video_addresses.h"
#include "DecodedFrameRecord.h"
#include "video_geometry.h"
#include "video_window.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QtTest>
#include <atomic>
#include <thread>

extern "C" {
#include <libavutil/frame.h>
}

class TstVideoUnits : public QObject {
    Q_OBJECT
private slots:
    void jitterStartsAtThreshold_data();
    void jitterStartsAtThreshold();
    void jitterRateFallsToMinimumAndRises();
    void jitterRateNeverBelowOneFps();
    void jitterQueueIsCapped();
    void jitterDrainReturnsAllOldestFirst();
    void frameRecordHoldsReference();

    void udp422Records_data();
    void udp422Records();
    void udp422LargeChunksAreNotDropped();
    void udp422HeaderTooLongRefused();
    void udp422ResetDropsPartialRecord();
    void udp422BufferPullAndCap();
    void udp422BufferConcurrent();

    void fitSize_data();
    void fitSize();
    void mapToVideo_data();
    void mapToVideo();
    void dragSpeed_data();
    void dragSpeed();

    void addressFilter();
    void hostExtraction_data();
    void hostExtraction();
    void recentPromotion();

    void windowStateLifecycle();

    void audioDropsWhenOutputNeverDrains();
    void audioWithoutDeviceNeverBlocks();
    void audioToFileKeepsEveryByte();
    void audioSinkOutlivedByBlockedOutput();
};

static DecodedFrameRecord* Rec(int tag)
{
    auto* r = new DecodedFrameRecord;
    r->bitrate = tag;
    return r;
}

void TstVideoUnits::jitterStartsAtThreshold_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("framesToStart");
    QTest::newRow("start 3") << 3 << 3;
    QTest::newRow("start 0 means one frame") << 0 << 1;
    QTest::newRow("negative means one frame") << -5 << 1;
    QTest::newRow("start 1") << 1 << 1;
}

void TstVideoUnits::jitterStartsAtThreshold()
{
    QFETCH(int, start);
    QFETCH(int, framesToStart);
    JitterSettings s;
    s.startCount = start;
    JitterBuffer jb(s);
    for (int i = 1; i <= framesToStart; ++i) {
        const bool go = jb.append(Rec(i), nullptr);
        QCOMPARE(go, i == framesToStart);
    }
    jb.setPacing(true);
    QVERIFY(!jb.append(Rec(99), nullptr));  // already pacing: frames keep queuing
    QCOMPARE(int(jb.size()), framesToStart + 1);
    QCOMPARE(jb.intervalMs(), 25);
}

void TstVideoUnits::jitterRateFallsToMinimumAndRises()
{
    JitterSettings s;  // defaults: 40 fps, step 1, minimum 35, max queue 20
    JitterBuffer jb(s);
    QList<int> intervals;
    for (int i = 0; i < 8; ++i) {
        QVERIFY(jb.tick() == nullptr);
        intervals << jb.intervalMs();
    }
    QCOMPARE(jb.fps(), 35.0f);
    QCOMPARE(intervals, (QList<int>{25, 26, 27, 27, 28, 28, 28, 28}));

    for (int i = 0; i < 25; ++i)
        jb.append(Rec(i), nullptr);
    DecodedFrameRecord* r = jb.tick();  // 24 left > 20: rises
    QVERIFY(r);
    QCOMPARE(r->bitrate, 0);
    FreeDecodedFrameRecord(r);
    QCOMPARE(jb.fps(), 36.0f);
    for (int i = 0; i < 4; ++i)
        FreeDecodedFrameRecord(jb.tick());
    QCOMPARE(int(jb.size()), 20);
    QCOMPARE(jb.fps(), 39.0f);  // the tick that left 20 did not raise it
    s.fpsInit = 2000;
    jb.setSettings(s);
    QCOMPARE(jb.intervalMs(), 0);
}

void TstVideoUnits::jitterRateNeverBelowOneFps()
{
    JitterSettings s;
    s.fpsInit = 0;
    s.fpsMin = -3;
    s.fpsModify = 5;
    JitterBuffer jb(s);
    QCOMPARE(jb.fps(), 1.0f);
    QCOMPARE(jb.intervalMs(), 1000);
    for (int i = 0; i < 5; ++i)
        jb.tick();
    QCOMPARE(jb.fps(), 1.0f);
    QCOMPARE(jb.intervalMs(), 1000);
}

void TstVideoUnits::jitterQueueIsCapped()
{
    JitterSettings s;
    JitterBuffer jb(s);
    const int cap = jb.capacity();
    QVERIFY(cap >= 30 && cap <= 240);
    std::vector<DecodedFrameRecord*> dropped;
    for (int i = 0; i < cap + 10; ++i)
        jb.append(Rec(i), &dropped);
    QCOMPARE(int(jb.size()), cap);
    QCOMPARE(int(dropped.size()), 10);
    QCOMPARE(dropped.front()->bitrate, 0);  // the oldest go first
    QCOMPARE(dropped.back()->bitrate, 9);
    for (auto* r : dropped)
        FreeDecodedFrameRecord(r);
    s.startCount = 100000;
    jb.setSettings(s);
    QVERIFY(jb.capacity() > jb.startThreshold());
    QVERIFY(jb.capacity() <= 240);
}

void TstVideoUnits::jitterDrainReturnsAllOldestFirst()
{
    JitterBuffer jb;
    for (int i = 0; i < 5; ++i)
        jb.append(Rec(i), nullptr);
    jb.setPacing(true);
    FreeDecodedFrameRecord(jb.tick());  // the oldest leaves
    auto all = jb.drain();
    QCOMPARE(int(all.size()), 4);
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(all[i]->bitrate, i + 1);
        FreeDecodedFrameRecord(all[i]);
    }
    QVERIFY(!jb.pacing());
    QCOMPARE(jb.fps(), 40.0f);
}

void TstVideoUnits::frameRecordHoldsReference()
{
    AVFrame* f = av_frame_alloc();
    f->format = 0;  // yuv420p
    f->width = 64;
    f->height = 48;
    QCOMPARE(av_frame_get_buffer(f, 0), 0);
    DecodedFrameRecord* r = NewDecodedFrameRecord(f, 25.0f, 2048, nullptr);
    QVERIFY(r && r->frame);
    QCOMPARE(r->frame->data[0], f->data[0]);  // same buffers, no copy
    av_frame_free(&f);
    QCOMPARE(r->frame->width, 64);
    r->frame->data[0][0] = 7;  // still valid after the player's frame is gone
    FreeDecodedFrameRecord(r);
    AVFrame* empty = av_frame_alloc();
    QVERIFY(NewDecodedFrameRecord(empty, 1, 1, nullptr) == nullptr);
    av_frame_free(&empty);
}

// ---------------------------------------------------------------- UDP-422
static QByteArray Record(const QByteArray& header, char fill)
{
    return header + QByteArray(256 - header.size(), fill);
}

void TstVideoUnits::udp422Records_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("pendingAfter");

    const QByteArray h("0");
    QTest::newRow("300-byte datagram: one record, 44 wait")
        << h << QList<QByteArray>{Record(h, 'a') + QByteArray(44, 'x')} << QByteArray(255, 'a') << 44;
    QTest::newRow("two stray bytes before a header")
        << h << QList<QByteArray>{QByteArray("zz") + Record(h, 'b')} << QByteArray(255, 'b') << 0;
    QTest::newRow("empty header: every 256 bytes")
        << QByteArray() << QList<QByteArray>{QByteArray(512, 'c')} << QByteArray(512, 'c') << 0;
    const QByteArray longH(40, '\xAA');
    QTest::newRow("long header, record split over datagrams")
        << longH << QList<QByteArray>{Record(longH, 'd').left(100), Record(longH, 'd').mid(100)}
        << QByteArray(216, 'd') << 0;
    QByteArray several;
    for (char c : {'1', '2', '3', '4'})
        several += Record(h, c);
    QByteArray want;
    for (char c : {'1', '2', '3', '4'})
        want += QByteArray(255, c);
    QTest::newRow("several records in one datagram") << h << QList<QByteArray>{several} << want << 0;
    QTest::newRow("no header anywhere: nothing, a record's worth waits")
        << QByteArray("HDR") << QList<QByteArray>{QByteArray(700, 'q')} << QByteArray() << 255;
}

void TstVideoUnits::udp422Records()
{
    QFETCH(QByteArray, header);
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(QByteArray, payload);
    QFETCH(int, pendingAfter);
    Udp422Assembler a;
    QVERIFY(a.setHeader(header.toStdString()));
    QByteArray got;
    for (const QByteArray& c : chunks)
        a.feed(reinterpret_cast<const uint8_t*>(c.constData()), c.size(),
               [&](const uint8_t* p, int n) { got.append(reinterpret_cast<const char*>(p), n); });
    QCOMPARE(got, payload);
    QCOMPARE(a.pending(), pendingAfter);
}

void TstVideoUnits::udp422LargeChunksAreNotDropped()
{
    Udp422Assembler a;
    QByteArray stream;
    for (int i = 0; i < 40; ++i)
        stream += Record("0", char('A' + i % 26));
    stream.prepend(QByteArray(100, 'z'));  // leftover waiting bytes + an oversized chunk
    int records = 0;
    a.feed(reinterpret_cast<const uint8_t*>(stream.constData()), 100, [&](const uint8_t*, int) { ++records; });
    a.feed(reinterpret_cast<const uint8_t*>(stream.constData()) + 100, stream.size() - 100,
           [&](const uint8_t*, int) { ++records; });
    QCOMPARE(records, 40);
    QCOMPARE(a.pending(), 0);
}

void TstVideoUnits::udp422ResetDropsPartialRecord()
{
    Udp422Assembler a;
    QVERIFY(a.setHeader("H"));
    std::vector<uint8_t> record(Udp422Assembler::kRecordSize, 0x11);
    record[0] = 'H';
    int payload = 0;
    const auto sink = [&](const uint8_t*, int n) { payload += n; };
    a.feed(record.data(), 100, sink);  // the last stream ended inside a record
    QCOMPARE(a.pending(), 100);
    a.reset();
    QCOMPARE(a.pending(), 0);
    a.feed(record.data(), int(record.size()), sink);  // the new stream's first record
    QCOMPARE(a.records(), 1ULL);
    QCOMPARE(a.skippedBytes(), 0ULL);
    QCOMPARE(payload, Udp422Assembler::kRecordSize - 1);
}

void TstVideoUnits::udp422HeaderTooLongRefused()
{
    Udp422Assembler a;
    QVERIFY(a.setHeader(std::string(255, 'h')));
    QVERIFY(!a.setHeader(std::string(256, 'h')));
    QVERIFY(!a.setHeader(std::string(1000, 'h')));
    QCOMPARE(a.header().size(), size_t(255));
}

void TstVideoUnits::udp422BufferPullAndCap()
{
    Udp422StreamBuffer b(4096);
    uint8_t out[2000];
    std::vector<uint8_t> in(1500);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = uint8_t(i);
    b.append(in.data(), 1500);  // closed: dropped
    QCOMPARE(b.length(), 0);
    QCOMPARE(b.pull(out, 1000), 0);
    b.open();
    b.append(in.data(), 1500);
    QCOMPARE(b.pull(out, 1000), 1000);
    QCOMPARE(out[999], uint8_t(999 % 256));
    QCOMPARE(b.length(), 500);
    QCOMPARE(b.pull(out, 1000), 500);
    QCOMPARE(out[0], uint8_t(1000 % 256));
    QCOMPARE(b.pull(out, 1000), 0);
    // A stalled consumer: the oldest bytes go, the newest stay, memory stays at the limit.
    for (int i = 0; i < 100; ++i)
        b.append(in.data(), 1500);
    QCOMPARE(b.length(), 4096);
    QVERIFY(b.capacity() <= 4096);
    QCOMPARE(b.droppedBytes(), 100ull * 1500 - 4096);
    QCOMPARE(b.pull(out, 2000), 2000);
    QCOMPARE(b.pull(out, 2000), 2000);
    QCOMPARE(b.pull(out, 2000), 96);
    QCOMPARE(out[95], in[1499]);  // the newest bytes are the ones kept
    b.close();
    QCOMPARE(b.capacity(), 0);
    QCOMPARE(b.pull(out, 10), 0);
}

void TstVideoUnits::udp422BufferConcurrent()
{
    Udp422StreamBuffer b;
    b.open();
    std::atomic<bool> done{false};
    long long pulled = 0;
    bool ordered = true;
    std::thread consumer([&] {
        uint8_t buf[4096];
        uint8_t expect = 0;
        while (!done || b.length() > 0) {
            const int n = b.pull(buf, sizeof buf);
            for (int i = 0; i < n; ++i) {
                ordered = ordered && buf[i] == expect;
                ++expect;
            }
            pulled += n;
            if (n == 0)
                std::this_thread::yield();
        }
    });
    uint8_t chunk[255];
    uint8_t v = 0;
    for (int i = 0; i < 20000; ++i) {
        for (auto& c : chunk)
            c = v++;
        b.append(chunk, sizeof chunk);
    }
    done = true;
    consumer.join();
    QVERIFY(ordered);
    QCOMPARE(pulled, 20000LL * 255);
    QCOMPARE(b.droppedBytes(), 0ull);
}

// ---------------------------------------------------------------- geometry
void TstVideoUnits::fitSize_data()
{
    QTest::addColumn<int>("fw");
    QTest::addColumn<int>("fh");
    QTest::addColumn<int>("W");
    QTest::addColumn<int>("H");
    QTest::addColumn<QRect>("rect");
    QTest::newRow("1080p in 800x600") << 1920 << 1080 << 800 << 600 << QRect(0, 75, 800, 449);
    QTest::newRow("1080p in 1000x400") << 1920 << 1080 << 1000 << 400 << QRect(144, 0, 711, 400);
    QTest::newRow("4:3 in 640x240, float aspect") << 320 << 240 << 640 << 240 << QRect(159, 0, 320, 240);
    QTest::newRow("zero width box") << 1920 << 1080 << 0 << 400 << QRect();
    QTest::newRow("zero height box") << 1920 << 1080 << 400 << 0 << QRect();
    QTest::newRow("empty frame") << 0 << 0 << 400 << 300 << QRect();
}

void TstVideoUnits::fitSize()
{
    QFETCH(int, fw);
    QFETCH(int, fh);
    QFETCH(int, W);
    QFETCH(int, H);
    QFETCH(QRect, rect);
    QCOMPARE(LetterboxRect(fw, fh, W, H), rect);
}

void TstVideoUnits::mapToVideo_data()
{
    QTest::addColumn<QPoint>("p");
    QTest::addColumn<QSize>("widget");
    QTest::addColumn<QSize>("video");
    QTest::addColumn<QPoint>("out");
    const QPoint none(kOutsidePicture, kOutsidePicture);
    // Mapped onto the picture where it is drawn: LetterboxRect (0, 75) 800 x 449 here, so the
    // widget's middle row is the picture's row 541.
    QTest::newRow("centre") << QPoint(400, 300) << QSize(800, 600) << QSize(1920, 1080) << QPoint(0, -1);
    QTest::newRow("upper band") << QPoint(400, 50) << QSize(800, 600) << QSize(1920, 1080) << none;
    QTest::newRow("top left of picture") << QPoint(0, 76) << QSize(800, 600) << QSize(1920, 1080)
                                         << QPoint(-960, 538);
    QTest::newRow("side band") << QPoint(10, 200) << QSize(1000, 400) << QSize(1920, 1080) << none;
    // Drawn at (144, 0) 711 x 400: the widget's middle column is the picture's column 961.
    QTest::newRow("pillarbox centre") << QPoint(500, 200) << QSize(1000, 400) << QSize(1920, 1080)
                                      << QPoint(1, 0);
    QTest::newRow("first drawn row") << QPoint(400, 75) << QSize(800, 600) << QSize(1920, 1080) << QPoint(0, 540);
    QTest::newRow("last drawn row") << QPoint(400, 523) << QSize(800, 600) << QSize(1920, 1080) << QPoint(0, -537);
    QTest::newRow("row under the picture") << QPoint(400, 524) << QSize(800, 600) << QSize(1920, 1080) << none;
    QTest::newRow("empty widget") << QPoint(0, 0) << QSize(0, 0) << QSize(1920, 1080) << none;
}

void TstVideoUnits::mapToVideo()
{
    QFETCH(QPoint, p);
    QFETCH(QSize, widget);
    QFETCH(QSize, video);
    QFETCH(QPoint, out);
    QCOMPARE(MapWidgetPointToVideo(p, widget.width(), widget.height(), video.width(), video.height()), out);
}

void TstVideoUnits::dragSpeed_data()
{
    QTest::addColumn<QPoint>("d");
    QTest::addColumn<int>("yaw");
    QTest::addColumn<int>("pitch");
    QTest::newRow("half right, quarter up") << QPoint(400, -150) << 20 << 10;
    QTest::newRow("left and down") << QPoint(-200, 300) << -10 << -20;
    QTest::newRow("beyond the edge") << QPoint(1600, -1200) << 80 << 80;
    QTest::newRow("still") << QPoint(0, 0) << 0 << 0;
    QTest::newRow("huge clamps") << QPoint(2000000000, 2000000000) << 32767 << -32768;
}

void TstVideoUnits::dragSpeed()
{
    QFETCH(QPoint, d);
    QFETCH(int, yaw);
    QFETCH(int, pitch);
    const ServoSpeed s = DragServoSpeed(d.x(), d.y(), 800, 600);
    QCOMPARE(int(s.yaw), yaw);
    QCOMPARE(int(s.pitch), pitch);
    QCOMPARE(int(DragServoSpeed(10, 10, 0, 0).yaw), 0);
    QCOMPARE(PointDistance(QPoint(0, 0), QPoint(3, 4)), 5.0);
}

// ---------------------------------------------------------------- addresses
void TstVideoUnits::addressFilter()
{
    const QStringList list{"rtsp://192.168.144.25:554/live/track0", "192.168.1.20", "http://cam/x",
                           "239.1.1.1", "myrtsphost", "https://10.0.0.2/s"};
    QCOMPARE(FilterAddressesByScheme(list, true),
             (QStringList{"rtsp://192.168.144.25:554/live/track0", "http://cam/x", "https://10.0.0.2/s"}));
    // A host whose name merely contains "rtsp" is not a URL.
    QCOMPARE(FilterAddressesByScheme(list, false), (QStringList{"192.168.1.20", "239.1.1.1", "myrtsphost"}));
}

void TstVideoUnits::hostExtraction_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("host");
    QTest::newRow("rtsp url") << "rtsp://192.168.144.25:554/live/track1" << "192.168.144.25";
    QTest::newRow("url, other network") << "rtsp://10.1.2.3:554/live" << "10.1.2.3";
    QTest::newRow("url with credentials") << "rtsp://u:p@172.16.0.9/x" << "172.16.0.9";
    QTest::newRow("bare host") << "192.168.1.7" << "192.168.1.7";
    QTest::newRow("host and port") << "239.0.0.1:5000" << "239.0.0.1";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("garbage") << "not a host/path" << "";
}

void TstVideoUnits::hostExtraction()
{
    QFETCH(QString, in);
    QFETCH(QString, host);
    QCOMPARE(ExtractHostFromUrl(in), host);
}

void TstVideoUnits::recentPromotion()
{
    QStringList l{"a", "b", "c"};
    PromoteRecentAddress(l, "c");
    QCOMPARE(l, (QStringList{"c", "b", "a"}));  // a swap with the first
    PromoteRecentAddress(l, "d");
    QCOMPARE(l, (QStringList{"d", "c", "b", "a"}));
    PromoteRecentAddress(l, "d");
    QCOMPARE(l.size(), 4);
    PromoteRecentAddress(l, "  ");
    QCOMPARE(l.size(), 4);
}

// ---------------------------------------------------------------- sound
// One video window's state through connect, frames of an old and a new player, the watchdog's
// periods, a recording's tip and a disconnect.
void TstVideoUnits::windowStateLifecycle()
{
    VideoWindowState a, b;
    QVERIFY(!a.playing && a.noSignal && a.player == 0 && a.streamType == -1 && !a.Busy());
    const auto first = a.NextPlayerSerial();
    const auto other = b.NextPlayerSerial();
    QVERIFY(other != first);  // serials are unique across both windows
    a.player = 7;
    a.streamType = 1;
    a.frameDrawn = 1;
    a.MarkConnected();
    QVERIFY(a.playing && !a.noSignal && a.Busy());
    QCOMPARE(int(a.frameDrawn), 0);
    QVERIFY(!a.IsStaleFrame(first));
    QVERIFY(!a.IsStaleFrame(0));  // a frame without a player serial is never taken for stale
    const auto second = a.NextPlayerSerial();
    QVERIFY(a.IsStaleFrame(first));  // the replaced player's frames
    QVERIFY(!a.IsStaleFrame(second));
    QVERIFY(b.IsStaleFrame(second));  // the other window's player
    QVERIFY(!a.TakeFrameDrawn());
    a.frameDrawn = 1;
    QVERIFY(a.TakeFrameDrawn());
    QVERIFY(!a.TakeFrameDrawn());  // each period starts afresh
    QVERIFY(!a.TipBusy());
    a.recording = true;
    QVERIFY(a.TipBusy());
    a.recording = false;
    a.snapping = true;
    QVERIFY(a.TipBusy());
    a.MarkDisconnected();
    QVERIFY(!a.playing && a.noSignal && a.player == 0 && a.streamType == -1 && !a.Busy());
    a.connectJob = reinterpret_cast<VideoConnectJob*>(&a);  // only its presence is read
    QVERIFY(a.Connecting() && a.Busy());
}

// Nothing ever drains this output, so a write that waited for room without a bound would never
// return: any finite bound shows the wait is bounded. The bounds below are far above the sink's
// own (tens of ms) so that a loaded machine's scheduling delays cannot reach them; how long a
// drop takes is the configured wait, which a write can only exceed.
constexpr int kLoadedMachineMs = 2000;

void TstVideoUnits::audioDropsWhenOutputNeverDrains()
{
    AudioSink::Options o;
    o.useDevice = false;  // nothing ever takes the blocks
    o.maxWaitMs = 60;
    o.bufferMs = 40;
    AudioSink sink(o);
    std::vector<uint8_t> block(48000 * 4 / 100);  // 10 ms, 48 kHz stereo
    int queued = 0, dropped = 0;
    for (int i = 0; i < 8; ++i) {
        QElapsedTimer t;
        t.start();
        const bool ok = sink.write(block.data(), int(block.size()), 48000, 2);
        const qint64 ms = t.elapsed();
        (ok ? queued : dropped)++;
        // A dropped block waited for room first, for the configured time and a bounded while.
        if (!ok)
            QVERIFY2(ms >= o.maxWaitMs - 1 && ms < o.maxWaitMs + kLoadedMachineMs, qPrintable(QString::number(ms)));
    }
    QCOMPARE(queued, 4);
    QCOMPARE(dropped, 4);
    QCOMPARE(sink.droppedBlocks(), 4ull);
    sink.release();
    QCOMPARE(sink.state(), AudioSink::State::Released);
    QVERIFY(!sink.write(block.data(), int(block.size()), 48000, 2));
    QCOMPARE(sink.droppedBlocks(), 5ull);

    // A write waiting for room when the sink is released returns at once, dropped, and so does
    // every later one: with a wait far longer than any bound here, a write that waited it out
    // would show.
    AudioSink::Options slow = o;
    slow.maxWaitMs = 600000;
    AudioSink full(slow);
    for (int i = 0; i < 4; ++i)
        QVERIFY(full.write(block.data(), int(block.size()), 48000, 2));
    std::atomic<int> waiting{-1};
    std::thread writer([&] { waiting = full.write(block.data(), int(block.size()), 48000, 2) ? 1 : 0; });
    QElapsedTimer t;
    t.start();
    full.release();
    QTRY_VERIFY_WITH_TIMEOUT(waiting.load() >= 0, kLoadedMachineMs);
    writer.join();
    QCOMPARE(waiting.load(), 0);
    QVERIFY(!full.write(block.data(), int(block.size()), 48000, 2));
    QVERIFY2(t.elapsed() < kLoadedMachineMs, qPrintable(QString::number(t.elapsed())));
}

void TstVideoUnits::audioWithoutDeviceNeverBlocks()
{
    // Whatever this machine has (often no sound server at all), a block never waits much longer
    // than the bound (200 ms) and release() returns promptly from a feeding thread's point of
    // view.
    AudioSink sink;
    std::vector<uint8_t> block(48000 * 4 / 50);  // 20 ms
    std::atomic<int> maxMs{0};
    std::thread feeder([&] {
        for (int i = 0; i < 100; ++i) {
            QElapsedTimer t;
            t.start();
            sink.write(block.data(), int(block.size()), 48000, 2);
            maxMs = std::max<int>(maxMs, int(t.elapsed()));
        }
    });
    feeder.join();
    QVERIFY2(maxMs < 200 + kLoadedMachineMs, qPrintable(QString::number(maxMs)));
    QElapsedTimer t;
    t.start();
    sink.release();
    QVERIFY(t.elapsed() < 3500);
    QCOMPARE(sink.state(), AudioSink::State::Released);
    qInfo() << "sound blocks queued" << sink.queuedBlocks() << "dropped" << sink.droppedBlocks()
            << "longest write" << maxMs << "ms";
}

void TstVideoUnits::audioToFileKeepsEveryByte()
{
    QTemporaryDir dir;
    AudioSink::Options o;
    o.outputFile = dir.filePath("pcm.raw");
    std::vector<uint8_t> block(48000 * 4 / 100);
    int queued = 0;
    {
        AudioSink sink(o);
        for (int i = 0; i < 20; ++i) {
            std::fill(block.begin(), block.end(), uint8_t(i));
            queued += sink.write(block.data(), int(block.size()), 48000, 2) ? 1 : 0;
        }
        QCOMPARE(queued, 20);
        // Every queued byte reaches the file before the output closes.
        QTRY_COMPARE(QFileInfo(o.outputFile).size(), qint64(20 * block.size()));
        QVERIFY(sink.release());
        QCOMPARE(sink.state(), AudioSink::State::Released);
    }
    QFile f(o.outputFile);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    for (int i = 0; i < 20; ++i)
        QCOMPARE(uint8_t(all.at(int(i * block.size()))), uint8_t(i));
}

// The output is a pipe that nobody reads: the output thread blocks in its write. Releasing the
// sink gives up after its bound, destroying it returns at once, and when the pipe is read again
// the thread finishes its write, closes and ends without touching the destroyed sink.
void TstVideoUnits::audioSinkOutlivedByBlockedOutput()
{
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath("pcm.fifo"));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    const int rd = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(rd >= 0);
    const int threads0 = AudioSink::runningThreads();

    AudioSink::Options o;
    o.outputFile = QFile::decodeName(fifo);
    o.maxWaitMs = 20;
    o.bufferMs = 100;
    o.stopWaitMs = 300;
    auto sink = std::make_unique<AudioSink>(o);
    std::vector<uint8_t> block(48000 * 4 / 100, 0x5a);
    auto waiting = [&] {
        int n = -1;
        return ::ioctl(rd, FIONREAD, &n) == 0 ? n : -1;
    };
    // Feed until the pipe takes nothing more and the ring is full: every block of a run is
    // dropped while the pipe holds what it held, so the thread is inside a write that cannot
    // finish.
    auto blocked = [&] {
        const int before = waiting();
        const auto dropped0 = sink->droppedBlocks();
        for (int i = 0; i < 8; ++i)
            sink->write(block.data(), int(block.size()), 48000, 2);
        return sink->droppedBlocks() == dropped0 + 8 && waiting() == before && before > 0;
    };
    QTRY_VERIFY_WITH_TIMEOUT(blocked(), 20000);
    QCOMPARE(sink->state(), AudioSink::State::Playing);

    QElapsedTimer t;
    t.start();
    QVERIFY(!sink->release());  // the thread could not end within the bound
    sink.reset();
    QVERIFY2(t.elapsed() < 2000, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(AudioSink::runningThreads(), threads0 + 1);  // still blocked in its write

    // Reading the pipe lets the write finish; the thread closes the pipe and ends.
    std::vector<char> sinkhole(65536);
    QTRY_VERIFY_WITH_TIMEOUT((::read(rd, sinkhole.data(), sinkhole.size()), AudioSink::runningThreads() == threads0),
                             10000);
    // The writer closed its end: the pipe reads as ended once drained.
    QTRY_VERIFY_WITH_TIMEOUT(::read(rd, sinkhole.data(), sinkhole.size()) == 0, 5000);
    ::close(rd);
}

QTEST_GUILESS_MAIN(TstVideoUnits)
#include "tst_video_units.moc"
