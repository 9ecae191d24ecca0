// The reorder window of the UDP TS input on its own: datagrams of a TS stream (video, audio
// and a PID of adaptation-only packets) pushed in order, swapped, late, lost, repeated, and
// what goes on to the demultiplexer and when.
#include "ts_reorder.h"

#include <QTest>

#include <vector>

using namespace sp;

namespace {

constexpr int kVideo = 0x100, kAudio = 0x101, kPcr = 0x102;

// Datagrams of 7 TS packets in stream order: datagram i carries i in the last two bytes of
// each packet. Every third one begins with an audio packet, every fourth holds an
// adaptation-only packet of its own PID; the rest is video. The counters run on per PID
// from `cc0` (so they wrap every two or three datagrams).
std::vector<std::vector<uint8_t>> stream(int n, int cc0 = 0)
{
    std::vector<std::vector<uint8_t>> out;
    int cc[3] = {cc0, cc0, cc0};
    for (int i = 0; i < n; ++i) {
        std::vector<uint8_t> d(7 * 188, 0xff);
        for (int j = 0; j < 7; ++j) {
            uint8_t* p = d.data() + j * 188;
            int pid = kVideo;
            bool payload = true;
            if (j == 0 && i % 3 == 0)
                pid = kAudio;
            if (j == 3 && i % 4 == 0) {
                pid = kPcr;
                payload = false;
            }
            int& c = cc[pid - kVideo];
            p[0] = 0x47;
            p[1] = uint8_t(pid >> 8);
            p[2] = uint8_t(pid);
            if (payload) {
                c = (c + 1) & 15;
                p[3] = uint8_t(0x10 | c);
            } else {
                p[3] = uint8_t(0x20 | c); // adaptation field only: the count stays
                p[4] = 183;
                p[5] = 0x10;
            }
            p[186] = uint8_t(i >> 8);
            p[187] = uint8_t(i);
        }
        out.push_back(d);
    }
    return out;
}

int index_of(const uint8_t* d) { return d[186] << 8 | d[187]; }

// One step: push datagram `dg` (or, with dg < 0, only tick) at time `at` (microseconds).
struct Step {
    int dg;
    int64_t at;
};

} // namespace

Q_DECLARE_METATYPE(std::vector<Step>)
Q_DECLARE_METATYPE(std::vector<int>)

class TestTsReorder : public QObject {
    Q_OBJECT
private slots:
    void order_data()
    {
        QTest::addColumn<int>("cc0");
        QTest::addColumn<std::vector<Step>>("steps");
        // Datagrams handed on, in that order; after which step each went (its index in steps).
        QTest::addColumn<std::vector<int>>("out");
        QTest::addColumn<std::vector<int>>("out_step");
        QTest::addColumn<int>("most_held");
        const int64_t H = TsReorder::kMaxHoldUs;
        auto seq = [](std::initializer_list<int> dgs) {
            std::vector<Step> s;
            int64_t t = 1000000;
            for (int d : dgs)
                s.push_back({d, t += 2000});
            return s;
        };
        auto upto = [](int n) {
            std::vector<int> v;
            for (int i = 0; i < n; ++i)
                v.push_back(i);
            return v;
        };
        QTest::newRow("in order") << 0 << seq({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) << upto(10) << upto(10) << 0;
        QTest::newRow("in order, counters wrap") << 14 << seq({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) << upto(10)
                                                 << upto(10) << 0;
        QTest::newRow("swapped pair") << 0 << seq({0, 1, 3, 2, 4, 5}) << upto(6)
                                      << std::vector<int>{0, 1, 3, 3, 4, 5} << 1;
        QTest::newRow("late by 3") << 0 << seq({0, 1, 3, 4, 5, 2, 6}) << upto(7)
                                   << std::vector<int>{0, 1, 5, 5, 5, 5, 6} << 3;
        QTest::newRow("late by 3, counters wrap") << 9 << seq({0, 1, 3, 4, 5, 2, 6}) << upto(7)
                                                  << std::vector<int>{0, 1, 5, 5, 5, 5, 6} << 3;
        {
            // Datagram 2 never comes: 3 and 4 wait until the time is over, then go on.
            std::vector<Step> s = seq({0, 1, 3, 4});
            const int64_t t3 = s[2].at;
            s.push_back({-1, t3 + H - 1});
            s.push_back({-1, t3 + H});
            s.push_back({5, t3 + H + 1000});
            QTest::newRow("lost") << 0 << s << std::vector<int>{0, 1, 3, 4, 5} << std::vector<int>{0, 1, 5, 5, 6}
                                  << 2;
        }
        {
            // Datagram 2 comes after the stream went on without it: dropped, as lost.
            std::vector<Step> s = seq({0, 1, 3});
            const int64_t t3 = s[2].at;
            s.push_back({-1, t3 + H});
            s.push_back({4, t3 + H + 1000});
            s.push_back({2, t3 + H + 2000});
            s.push_back({5, t3 + H + 3000});
            QTest::newRow("too late") << 0 << s << std::vector<int>{0, 1, 3, 4, 5} << std::vector<int>{0, 1, 3, 4, 6}
                                      << 1;
        }
        QTest::newRow("duplicate") << 0 << seq({0, 1, 2, 2, 3, 4}) << upto(5) << std::vector<int>{0, 1, 2, 4, 5} << 0;
        QTest::newRow("duplicate of a waiting one") << 0 << seq({0, 1, 3, 3, 2, 4}) << upto(5)
                                                    << std::vector<int>{0, 1, 4, 4, 5} << 1;
        {
            // A held datagram goes on at its time, not before, and the stream goes on after it.
            std::vector<Step> s{{0, 0}, {2, 1000}, {-1, 1000 + H - 1}, {-1, 1000 + H}, {3, 1000 + H + 10}};
            QTest::newRow("held one released on time")
                << 0 << s << std::vector<int>{0, 2, 3} << std::vector<int>{0, 3, 4} << 1;
        }
        {
            // More datagrams wait than the window holds: the oldest goes on without its
            // predecessor, the rest follow as they fit.
            std::vector<int> late;
            for (int i = 2; i < 13; ++i)
                late.push_back(i);
            std::vector<Step> s = seq({0});
            int64_t t = s.back().at;
            for (int d : late)
                s.push_back({d, t += 100});
            QTest::newRow("window full") << 0 << s << std::vector<int>{0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}
                                         << std::vector<int>{0, 9, 9, 9, 9, 9, 9, 9, 9, 9, 10, 11}
                                         << int(TsReorder::kMaxHeld);
        }
    }

    void order()
    {
        QFETCH(int, cc0);
        QFETCH(std::vector<Step>, steps);
        QFETCH(std::vector<int>, out);
        QFETCH(std::vector<int>, out_step);
        QFETCH(int, most_held);
        const auto dg = stream(20, cc0);
        TsReorder r;
        std::vector<int> got, got_step;
        int step = 0;
        r.out = [&](const uint8_t* d, size_t n) {
            QCOMPARE(n, size_t(7 * 188));
            got.push_back(index_of(d));
            got_step.push_back(step);
        };
        int held = 0;
        for (step = 0; step < int(steps.size()); ++step) {
            const Step& s = steps[size_t(step)];
            if (s.dg >= 0)
                r.push(dg[size_t(s.dg)].data(), dg[size_t(s.dg)].size(), s.at);
            r.tick(s.at);
            held = std::max(held, int(r.held()));
            if (r.held() > 0) {
                QVERIFY(r.deadline() > s.at);
                QVERIFY(r.deadline() <= s.at + TsReorder::kMaxHoldUs);
            } else {
                QCOMPARE(r.deadline(), TsReorder::kNone);
            }
        }
        QString said;
        for (int x : got)
            said += QString::number(x) + " ";
        qInfo("handed on: %s", qPrintable(said));
        QCOMPARE(got, out);
        QCOMPARE(got_step, out_step);
        QCOMPARE(held, most_held);
    }

    // Bytes that are not whole TS packets go on at once, after what waits.
    void not_ts()
    {
        const auto dg = stream(4);
        TsReorder r;
        std::vector<size_t> sizes;
        r.out = [&](const uint8_t*, size_t n) { sizes.push_back(n); };
        r.push(dg[0].data(), dg[0].size(), 0);
        r.push(dg[2].data(), dg[2].size(), 1000);
        QCOMPARE(r.held(), size_t(1));
        const uint8_t es[] = {0, 0, 0, 1, 0x67, 0x42, 0, 0x1e};
        r.push(es, sizeof es, 2000);
        QCOMPARE(r.held(), size_t(0));
        QCOMPARE(sizes, (std::vector<size_t>{7 * 188, 7 * 188, sizeof es}));
    }

    // A sender whose counters never follow on is not waited for: after a short while every
    // datagram goes on as it comes.
    void counters_without_order()
    {
        auto dg = stream(64);
        for (size_t i = 0; i < dg.size(); ++i)
            for (size_t j = 0; j < 7; ++j)
                dg[i][j * 188 + 3] = uint8_t((dg[i][j * 188 + 3] & 0xf0) | ((i * 5 + j * 3) % 16));
        TsReorder r;
        int got = 0;
        r.out = [&](const uint8_t*, size_t) { ++got; };
        int64_t t = 0;
        for (size_t i = 0; i < dg.size(); ++i)
            r.push(dg[i].data(), dg[i].size(), t += 100);
        r.flush();
        QCOMPARE(got, 64); // none dropped
        TsReorder r2;
        int at_once = 0;
        r2.out = [&](const uint8_t*, size_t) { ++at_once; };
        for (size_t i = 0; i < dg.size(); ++i) {
            const int before = at_once;
            r2.push(dg[i].data(), dg[i].size(), t += 100);
            if (i >= 48)
                QVERIFY2(at_once > before, qPrintable(QString("datagram %1 waited").arg(i)));
        }
    }
};

QTEST_GUILESS_MAIN(TestTsReorder)
#include "test_ts_reorder.moc"
