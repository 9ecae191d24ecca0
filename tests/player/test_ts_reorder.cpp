// The reorder window of the UDP TS input on its own: datagrams of a TS stream (video, audio
// and a PID of adaptation-only packets) pushed in order, swapped, late, lost, repeated, and
// what goes on to the demultiplexer and when; then a stream as ffmpeg writes it (tables,
// video, sound) cut into datagrams as it sends them.
#include "ts_reorder.h"

#include "player_test_util.h"

#include <QTest>

#include <cstring>
#include <map>
#include <random>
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
        std::multimap<int, int64_t> pushed_at; // datagram -> when it was pushed
        int step = 0;
        bool arrival_kept = true;
        r.out = [&](const uint8_t* d, size_t n) {
            QCOMPARE(n, size_t(7 * 188));
            got.push_back(index_of(d));
            got_step.push_back(step);
            // A datagram handed on late keeps the time it came at.
            const auto at = pushed_at.equal_range(got.back());
            arrival_kept = arrival_kept && std::any_of(at.first, at.second, [&](const auto& e) {
                               return e.second == r.arrival();
                           });
        };
        int held = 0;
        for (step = 0; step < int(steps.size()); ++step) {
            const Step& s = steps[size_t(step)];
            if (s.dg >= 0) {
                pushed_at.emplace(s.dg, s.at);
                r.push(dg[size_t(s.dg)].data(), dg[size_t(s.dg)].size(), s.at);
            }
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
        QVERIFY2(arrival_kept, "a datagram was handed on with another time than it came at");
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

    // ffmpeg's TS (H.264 and AAC) in 1316-byte datagrams: in order, nothing ever waits; with
    // neighbours swapped and some datagrams lost, what goes on is the stream in its order
    // without the lost ones.
    void ffmpeg_stream()
    {
        QVERIFY(QDir().mkpath("reorder"));
        const QString path = QDir::currentPath() + "/reorder/stream.ts";
        QVERIFY(ptest::make_stream("ts", path, 6));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray ts = f.readAll();
        std::vector<std::vector<uint8_t>> dg;
        for (int off = 0; off + 1316 <= ts.size(); off += 1316)
            dg.emplace_back(ts.constData() + off, ts.constData() + off + 1316);
        QVERIFY(dg.size() > 200);

        // What went on, by content.
        auto run = [&](const std::vector<int>& order, TsReorder& r) {
            std::vector<int> got;
            r.out = [&](const uint8_t* d, size_t n) {
                for (size_t i = 0; i < dg.size(); ++i)
                    if (dg[i].size() == n && std::memcmp(dg[i].data(), d, n) == 0) {
                        got.push_back(int(i));
                        return;
                    }
                got.push_back(-1);
            };
            int64_t t = 0;
            for (int i : order) {
                t += 3000;
                r.push(dg[size_t(i)].data(), dg[size_t(i)].size(), t);
                r.tick(t);
            }
            r.flush();
            return got;
        };
        std::vector<int> in_order;
        for (int i = 0; i < int(dg.size()); ++i)
            in_order.push_back(i);
        {
            TsReorder r;
            size_t most = 0;
            std::vector<int> got;
            r.out = [&](const uint8_t*, size_t) {
                most = std::max(most, r.held());
                got.push_back(0);
            };
            int64_t t = 0;
            for (const auto& d : dg) {
                r.push(d.data(), d.size(), t += 3000);
                most = std::max(most, r.held());
            }
            QCOMPARE(most, size_t(0));
            QCOMPARE(got.size(), dg.size());
        }
        // Swaps and losses apart from each other (a loss and a late datagram next to each
        // other cannot be told apart by the counters), not among the first datagrams (nothing
        // is known yet there).
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> u(0, 1);
        std::vector<int> order, want;
        int swaps = 0, lost = 0, quiet = 10;
        for (int i = 0; i < int(dg.size()); ++i) {
            const double x = --quiet < 0 ? u(rng) : 1.0;
            if (x < 0.03 && i + 1 < int(dg.size())) {
                order.push_back(i + 1);
                order.push_back(i);
                want.push_back(i);
                want.push_back(i + 1);
                ++swaps;
                ++i;
                quiet = 10;
            } else if (x < 0.04) {
                ++lost; // never comes
                quiet = 10;
            } else {
                order.push_back(i);
                want.push_back(i);
            }
        }
        QVERIFY(swaps > 5 && lost > 1);
        // The demultiplexer reads each PID on its own: each PID's packets go on in their order.
        // (Two datagrams without a PID in common may pass each other: no count tells their order,
        // and neither's counts break.)
        auto per_pid = [&](const std::vector<int>& seq) {
            std::map<int, std::vector<int>> m;
            for (int i : seq)
                for (size_t j = 0; j < 7; ++j) {
                    const uint8_t* p = dg[size_t(i)].data() + j * 188;
                    m[(p[1] & 0x1f) << 8 | p[2]].push_back(i * 8 + int(j));
                }
            return m;
        };
        TsReorder r;
        const std::vector<int> got = run(order, r);
        QCOMPARE(got.size(), want.size());
        const auto got_pids = per_pid(got), want_pids = per_pid(want);
        for (const auto& w : want_pids) {
            const std::vector<int>& g = got_pids.at(w.first);
            for (size_t i = 0; i < w.second.size(); ++i)
                QVERIFY2(i < g.size() && g[i] == w.second[i],
                         qPrintable(QString("PID %1: packet %2 of datagram %3 where %4 of %5 belongs")
                                        .arg(w.first).arg(i < g.size() ? g[i] % 8 : -1).arg(i < g.size() ? g[i] / 8 : -1)
                                        .arg(w.second[i] % 8).arg(w.second[i] / 8)));
        }
        // A lost datagram whose follower has no PID in common with it is not seen here.
        QVERIFY(r.gave_up() <= (unsigned long long)lost);
        QVERIFY(r.gave_up() > 0);
        QCOMPARE(r.late() + r.duplicates(), 0ull);
    }
};

QTEST_GUILESS_MAIN(TestTsReorder)
#include "test_ts_reorder.moc"
