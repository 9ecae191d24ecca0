// When a view drawn on demand may start its next frame: input and the camera's own movement at
// once, data alone no sooner than the interval after the last frame's start, nothing when nothing
// asks. A table of cases.
#include <QtTest>

#include "globe/FramePacer.h"

using namespace globe;

class TstFramePacer : public QObject {
    Q_OBJECT
private slots:
    void nextFrame_data()
    {
        QTest::addColumn<bool>("input");
        QTest::addColumn<bool>("animating");
        QTest::addColumn<bool>("data");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<qint64>("lastStart");
        QTest::addColumn<int>("interval");
        QTest::addColumn<qint64>("expected");
        const qint64 none = kNoFrame;
        //                                       input  anim   data   now   last  ivl  expected
        QTest::newRow("idle") << false << false << false << 1000LL << 990LL << 100 << none;
        QTest::newRow("idle, never drawn") << false << false << false << 0LL << -1LL << 100 << none;
        QTest::newRow("data, never drawn") << false << false << true << 5LL << -1LL << 100 << 5LL;
        QTest::newRow("data just after a frame") << false << false << true << 1001LL << 1000LL << 100 << 1100LL;
        QTest::newRow("data mid-interval") << false << false << true << 1060LL << 1000LL << 100 << 1100LL;
        QTest::newRow("data at the interval") << false << false << true << 1100LL << 1000LL << 100 << 1100LL;
        QTest::newRow("data long after") << false << false << true << 5000LL << 1000LL << 100 << 5000LL;
        QTest::newRow("data, no cap") << false << false << true << 1001LL << 1000LL << 0 << 1001LL;
        QTest::newRow("input just after a frame") << true << false << false << 1001LL << 1000LL << 100 << 1001LL;
        QTest::newRow("input with data pending") << true << false << true << 1010LL << 1000LL << 100 << 1010LL;
        QTest::newRow("animation just after a frame") << false << true << false << 1010LL << 1000LL << 100 << 1010LL;
        QTest::newRow("animation with data") << false << true << true << 1010LL << 1000LL << 100 << 1010LL;
        QTest::newRow("input, never drawn") << true << false << false << 0LL << -1LL << 100 << 0LL;
    }
    void nextFrame()
    {
        QFETCH(bool, input);
        QFETCH(bool, animating);
        QFETCH(bool, data);
        QFETCH(qint64, now);
        QFETCH(qint64, lastStart);
        QFETCH(int, interval);
        QFETCH(qint64, expected);
        FrameDemand d;
        d.input = input;
        d.animating = animating;
        d.data = data;
        QCOMPARE(qint64(nextFrameTime(d, now, lastStart, interval)), expected);
    }

    // A stream of data at 100 Hz for two seconds, each frame drawn as soon as allowed: frames
    // start at least the interval apart, and the last change waits at most one interval.
    void dataStreamIsCapped()
    {
        const int interval = 100;
        long long last = -1;
        int frames = 0;
        long long lastChange = 0, lastDrawnChange = -1;
        bool pending = false;
        for (long long t = 0; t <= 2000; ++t) {
            if (t % 10 == 0 && t < 2000) {
                pending = true;
                lastChange = t;
            }
            FrameDemand d;
            d.data = pending;
            const long long at = nextFrameTime(d, t, last, interval);
            if (at != kNoFrame && at <= t) {
                QVERIFY(last < 0 || t - last >= interval);
                last = t;
                ++frames;
                pending = false;
                lastDrawnChange = lastChange;
            }
        }
        QCOMPARE(lastDrawnChange, 1990LL);
        QVERIFY2(frames <= 2000 / interval + 1, qPrintable(QString::number(frames)));
    }
};

QTEST_APPLESS_MAIN(TstFramePacer)
#include "tst_frame_pacer.moc"
