// The recording's time line on its own: frames with the stream's time stamps and arrival times
// as a broken stream gives them (encoder restarts, stamps standing still or leaping, lost
// frames, a stalled link, no stamps at all), and the decode times the file gets.
#include "rec_timeline.h"

#include <QTest>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

using namespace sp;

namespace {

constexpr int64_t P = 33333; // 30 frames/s
constexpr int64_t kNone = RecTimeline::kNone;

struct Frame {
    int64_t own;     // the stream's time stamp (kNone: none)
    int64_t arrival; // arrival clock
};

// A stream of `n` frames at 30/s from stamp `own0`, arriving from `at0` with a little jitter.
void steady(std::vector<Frame>& f, int n, int64_t own0, int64_t at0, std::mt19937& rng, bool stamped = true)
{
    std::uniform_int_distribution<int> jitter(0, 8000);
    for (int i = 0; i < n; ++i)
        f.push_back({stamped ? own0 + i * P : kNone, at0 + i * P + jitter(rng)});
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Frame>)
Q_DECLARE_METATYPE(std::vector<qint64>)

class TestRecTimeline : public QObject {
    Q_OBJECT
private slots:
    void breaks_data()
    {
        QTest::addColumn<std::vector<Frame>>("frames");
        // The file's span (last decode time) the stream's true time gives, and how far off it
        // may be; the frame after the break, the step it should get and how far off that may be
        // (two thirds of a period where the stream's own time or a steady arrival tells it).
        QTest::addColumn<qint64>("span");
        QTest::addColumn<qint64>("slack");
        QTest::addColumn<int>("at");
        QTest::addColumn<qint64>("step");
        QTest::addColumn<qint64>("stepSlack");
        const qint64 near = 2 * P / 3;
        std::mt19937 rng(7);
        const int64_t t0 = 5000000000; // arrival clock: any origin
        {
            std::vector<Frame> f;
            steady(f, 300, 900000, t0, rng);
            QTest::newRow("sound stream keeps its own time") << f << qint64(299 * P) << qint64(0) << 150 << qint64(P) << near;
        }
        {
            // Encoder restart 1.2 s after its last frame, its time from near zero again.
            std::vector<Frame> f;
            steady(f, 150, 90000000, t0, rng);
            steady(f, 150, 1400000, t0 + 150 * P + 1200000, rng);
            QTest::newRow("restart: time back") << f << qint64(299 * P + 1200000) << qint64(20000) << 150
                                                << qint64(1200000 + P) << near;
        }
        {
            // Restart at once (no pause), time back by less than a second.
            std::vector<Frame> f;
            steady(f, 150, 3000000, t0, rng);
            steady(f, 150, 2500000, t0 + 150 * P, rng);
            QTest::newRow("restart at once") << f << qint64(299 * P) << qint64(20000) << 150 << qint64(P) << near;
        }
        {
            // Restart 2 s later with time far ahead.
            std::vector<Frame> f;
            steady(f, 150, 0, t0, rng);
            steady(f, 150, 8000000000, t0 + 150 * P + 2000000, rng);
            QTest::newRow("restart: time leaps") << f << qint64(299 * P + 2000000) << qint64(20000) << 150
                                                 << qint64(2000000 + P) << near;
        }
        {
            // The stamp leaps 20 s ahead while the frames come on time.
            std::vector<Frame> f;
            steady(f, 150, 0, t0, rng);
            steady(f, 150, 150 * P + 20000000, t0 + 150 * P, rng);
            QTest::newRow("time leaps, frames on time") << f << qint64(299 * P) << qint64(0) << 150 << qint64(P) << near;
        }
        {
            // 60 frames with one stamp.
            std::vector<Frame> f;
            steady(f, 100, 0, t0, rng);
            for (int i = 0; i < 60; ++i)
                f.push_back({100 * P, t0 + (100 + i) * P + 3000});
            steady(f, 100, 101 * P, t0 + 160 * P, rng);
            QTest::newRow("time stands still") << f << qint64(259 * P) << qint64(2 * P) << 130 << qint64(P) << near;
        }
        {
            // Frames 100..104 lost on the wire: a gap of six periods, then on.
            std::vector<Frame> f;
            steady(f, 100, 0, t0, rng);
            steady(f, 100, 105 * P, t0 + 105 * P, rng);
            QTest::newRow("lost frames are a gap") << f << qint64(204 * P) << qint64(0) << 100 << qint64(6 * P) << near;
        }
        {
            // Every tenth frame without a stamp (its PES header lost).
            std::vector<Frame> f;
            steady(f, 300, 0, t0, rng);
            for (size_t i = 5; i < f.size(); i += 10)
                f[i].own = kNone;
            QTest::newRow("stamps missing") << f << qint64(299 * P) << qint64(0) << 105 << qint64(P) << near;
        }
        {
            // No stamps (an elementary stream): the arrival clock and the frame rate.
            std::vector<Frame> f;
            steady(f, 300, 0, t0, rng, false);
            QTest::newRow("no stamps") << f << qint64(299 * P) << qint64(300000) << 150 << qint64(P) << near;
        }
        {
            // No stamps, and the link stalls 300 ms now and then: the held frames come at once. A
            // stall shorter than the arrival's jitter bound is no gap: the frames it held are
            // spread out again, the first of them a period and a little after the one before.
            std::vector<Frame> f;
            steady(f, 300, 0, t0, rng, false);
            for (int s = 40; s + 10 < 300; s += 60)
                for (int i = s; i < s + 9; ++i)
                    f[size_t(i)].arrival = f[size_t(s + 9)].arrival;
            QTest::newRow("no stamps, stalls") << f << qint64(299 * P) << qint64(300000) << 40 << qint64(P) << qint64(P);
        }
        {
            // No stamps, and a busy receiver takes the frames in bursts of 8 at once.
            std::vector<Frame> f;
            steady(f, 320, 0, t0, rng, false);
            for (size_t i = 0; i < f.size(); ++i)
                f[i].arrival = f[i | 7].arrival;
            QTest::newRow("no stamps, bursts") << f << qint64(319 * P) << qint64(600000) << 96 << qint64(P) << near;
        }
        {
            // No stamps, the sender silent for 3 s: the silence is one step in the file (as the
            // arrivals tell it: the file may run a few periods ahead of them before the gap).
            std::vector<Frame> f;
            steady(f, 150, 0, t0, rng, false);
            steady(f, 150, 0, t0 + 150 * P + 3000000, rng, false);
            QTest::newRow("no stamps, silent 3 s") << f << qint64(299 * P + 3000000) << qint64(300000) << 150
                                                   << qint64(3000000 + P) << qint64(5 * P);
        }
    }

    void breaks()
    {
        QFETCH(std::vector<Frame>, frames);
        QFETCH(qint64, span);
        QFETCH(qint64, slack);
        QFETCH(int, at);
        QFETCH(qint64, step);
        QFETCH(qint64, stepSlack);
        // Through the Lookahead, as the recorder has them: frames without a stamp wait for those
        // after them to tell when they were due.
        RecTimeline tl;
        Lookahead ahead;
        std::vector<int64_t> out;
        for (const Frame& f : frames) {
            ahead.push({f.arrival, f.arrival, f.own != kNone, nullptr});
            while (ahead.ready(&f == &frames.back(), tl.known_period_us())) {
                const Lookahead::Item o = ahead.pop(tl.period_us());
                const Frame& g = frames[out.size()];
                out.push_back(tl.video(g.own, g.arrival, kNone, g.arrival - std::min(o.due, o.arrival)));
            }
        }
        QCOMPARE(out.front(), int64_t(0));
        for (size_t i = 1; i < out.size(); ++i)
            QVERIFY2(out[i] - out[i - 1] >= P / 4,
                     qPrintable(QString("frame %1: step %2 us").arg(i).arg(out[i] - out[i - 1])));
        QVERIFY2(qAbs(out.back() - span) <= slack,
                 qPrintable(QString("span %1 us, the stream's true time %2 us").arg(out.back()).arg(span)));
        QVERIFY2(qAbs(out[size_t(at)] - out[size_t(at) - 1] - step) <= stepSlack,
                 qPrintable(QString("step into frame %1: %2 us, wanted %3 us")
                                .arg(at).arg(out[size_t(at)] - out[size_t(at) - 1]).arg(step)));
        // After the break, the frames are spaced by their period again.
        QVERIFY2(qAbs(out.back() - out[out.size() - 2] - P) <= P / 3,
                 qPrintable(QString("last step %1 us").arg(out.back() - out[out.size() - 2])));
    }

    // A file holds no more time than its recording lasted, and the backlog that was on its way
    // when it began (the pictures of the file's first second that were taken before the start,
    // as their own time or their rate shows): the last frame's time is not ahead of the time
    // from the recording's start to its arrival and that backlog, and no frame's is ahead by
    // two periods (frames that come at once still get a step each), however the stream's own
    // time or the period learned so far would place them; nor does any frame fall far behind.
    // Where the frames go on at their pace after the start, every step is about a period: a
    // backlog keeps its spacing.
    void never_ahead_of_the_recording_data()
    {
        QTest::addColumn<std::vector<Frame>>("frames");
        QTest::addColumn<qint64>("start"); // the recording's start on the arrival clock
        QTest::addColumn<bool>("even");    // every step a period, give or take a quarter
        QTest::addColumn<qint64>("held");  // how long a link held frames on the way
        QTest::addColumn<qint64>("pause"); // with even: one step this long (a break of the stream), 0: none
        std::mt19937 rng(11);
        const int64_t t0 = 7000000000;
        {
            // No stamps, the first frame at once: the period is not known for its first frames.
            std::vector<Frame> f;
            steady(f, 300, 0, t0, rng, false);
            QTest::newRow("no stamps, period not yet known") << f << qint64(t0) << false << qint64(0) << qint64(0);
        }
        {
            // The sender's clock runs 2 % fast: its own time gains on the arrivals.
            std::vector<Frame> f;
            for (int i = 0; i < 300; ++i)
                f.push_back({1000000 + i * (P + P / 50), t0 + i * P});
            QTest::newRow("own time runs ahead") << f << qint64(t0) << false << qint64(0) << qint64(0);
        }
        {
            // The key frame that begins the file came 80 ms behind its time (a large picture on
            // a paced link), right after the start; the frames queued behind it follow it at once,
            // the later ones come on time.
            std::vector<Frame> f;
            steady(f, 300, 0, t0, rng);
            f[0].arrival += 80000;
            for (size_t i = 1; i < f.size(); ++i)
                f[i].arrival = std::max(f[i].arrival, f[i - 1].arrival + 500);
            QTest::newRow("first frame late") << f << qint64(t0 + 80000) << true << qint64(0) << qint64(0);
        }
        {
            // The sender pauses 3 s and goes on with its time only 0.5 s on: its frames come
            // 2.5 s later than its time says from then on, which is not a backlog to hold them to.
            std::vector<Frame> f;
            steady(f, 150, 0, t0, rng);
            steady(f, 300, 150 * P + 500000, t0 + 150 * P + 3000000, rng);
            QTest::newRow("pause, the time on by less") << f << qint64(t0) << false << qint64(0) << qint64(0);
        }
        for (bool stamped : {true, false}) {
            // A link holds the frames 3 s and lets them go at twice their pace (a busy machine
            // drains a backlog slower than at once), the frames after them queued behind until
            // they catch up: the arrivals show only part of the backlog within a second. (No
            // jitter: the steps of a stream without stamps are its arrivals'.)
            std::vector<Frame> f;
            for (int64_t i = 0; i < 400; ++i)
                f.push_back({stamped ? i * P : kNone, t0 + std::max(i * P, i < 100 ? 0 : 190 * P + (i - 100) * P / 2)});
            QTest::newRow(qPrintable(QString("%1held 3 s by the link, let go at twice the pace").arg(stamped ? "" : "no stamps, ")))
                << f << qint64(t0) << true << qint64(90 * P) << qint64(0);
        }
        for (bool at_once : {true, false}) {
            // The sender stalls 2.2 s with its last ten frames and sends them when it goes on, at
            // once or at twice their pace (a busy machine), as the stream ends: nothing after
            // them shows their pace, only the frames of the backlog before them.
            std::vector<Frame> f;
            for (int64_t i = 0; i < 300; ++i)
                f.push_back({i * P, t0 + (i < 290 ? i * P : 290 * P + 2200000 + (i - 290) * (at_once ? 1000 : P / 2))});
            QTest::newRow(qPrintable(QString("held 2.2 s as the stream ends, then let go %1")
                                         .arg(at_once ? "at once" : "at twice the pace")))
                << f << qint64(t0) << true << qint64(2200000) << qint64(0);
        }
        for (bool stamped : {true, false}) {
            // The stream's first second comes at once, 0.2 ms apart, as a camera hands it over
            // when it is opened, 0.3 s after the recording began (F9 as the stream opens); the
            // frames after it come on time. No arrival before tells when those were taken.
            for (int64_t before : {300000, 0}) {
                std::vector<Frame> f;
                steady(f, 300, 0, t0, rng, stamped);
                for (int i = 0; i < 30; ++i)
                    f[size_t(i)].arrival = t0 + 30 * P + 200 * i;
                for (size_t i = 30; i < f.size(); ++i)
                    f[i].arrival = std::max(f[i].arrival, f[i - 1].arrival + 200);
                QTest::newRow(qPrintable(QString("%1a second at once as it opens, F9 %2 ms before")
                                             .arg(stamped ? "" : "no stamps, ").arg(before / 1000)))
                    << f << qint64(t0 + 30 * P - before) << true << qint64(0) << qint64(0);
            }
        }
        {
            // The stream's time begins anew after it stood 0.7 s (a server whose pipeline
            // restarted), and the first two thirds of a second of the new time come at once,
            // 0.6 s late, as the busy server catches up; then the frames come on time. Against
            // the frames before it each of them seems on time, as each comes less late than the
            // one before: those after them tell their due times. The break is its true length in
            // the file, and the frames after it keep their own pace.
            std::vector<Frame> f;
            steady(f, 100, 3000000, t0, rng);
            const int64_t anew = t0 + 100 * P + 700000; // when the new time's first frame was taken
            for (int64_t i = 0; i < 200; ++i)
                f.push_back({i * P, std::max(anew + i * P + 4000, anew + 600000 + i * 300)});
            QTest::newRow("time anew after a pause, its first frames late at once")
                << f << qint64(t0) << true << qint64(600000) << qint64(700000 + P);
        }
    }

    void never_ahead_of_the_recording()
    {
        QFETCH(std::vector<Frame>, frames);
        QFETCH(qint64, start);
        QFETCH(bool, even);
        QFETCH(qint64, held);
        QFETCH(qint64, pause);
        // The backlog on its way at the start: how long before it the first frame was taken, as
        // the frames of the first second after it show (by their own time, else by their rate).
        int64_t taken = frames[0].arrival;
        for (size_t k = 0; k < frames.size() && frames[k].arrival - frames[0].arrival <= 1000000; ++k)
            taken = std::min(taken, frames[k].arrival - (frames[0].own != kNone && frames[k].own != kNone
                                                             ? frames[k].own - frames[0].own
                                                             : int64_t(k) * P));
        const int64_t backlog = std::max<int64_t>(0, start - taken);
        RecTimeline tl;
        DueClock clock; // as the player and the recorder have them
        Lookahead ahead;
        size_t i = 0;
        int64_t last = 0, since = 0;
        bool paused = false;
        for (const Frame& in : frames) {
            const int64_t due = clock.due(in.own, in.arrival);
            Lookahead::Item it{in.arrival, in.arrival, in.own != kNone && due >= in.arrival && clock.told(), nullptr};
            if (due < in.arrival)
                it.claimed = due;
            ahead.push(it);
            while (ahead.ready(&in == &frames.back(), tl.known_period_us())) {
                const Lookahead::Item o = ahead.pop(tl.period_us());
                const Frame& f = frames[i];
                since = f.arrival - start;
                const int64_t out = tl.video(f.own, f.arrival, since, f.arrival - std::min(o.due, o.arrival));
                QVERIFY2(out < since + backlog + 2 * P,
                         qPrintable(QString("frame %1 at %2 us in the file, %3 us after the start, the backlog %4 us")
                                        .arg(i).arg(out).arg(since).arg(backlog)));
                if (i > 0)
                    QVERIFY2(out - last >= (even ? 3 * P / 4 : P / 4),
                             qPrintable(QString("frame %1: step %2 us").arg(i).arg(out - last)));
                // (The break, once, as long as it was.)
                const bool the_break = pause > 0 && !paused && qAbs(out - last - pause) <= P / 4;
                paused = paused || the_break;
                if (i > 0 && even && !the_break)
                    QVERIFY2(out - last <= 5 * P / 4, qPrintable(QString("frame %1: step %2 us").arg(i).arg(out - last)));
                QVERIFY2(out >= since - RecTimeline::kJitterUs - 4 * P - held,
                         qPrintable(QString("frame %1 at %2 us in the file, %3 us after the start").arg(i).arg(out).arg(since)));
                last = out;
                ++i;
            }
        }
        QCOMPARE(i, frames.size());
        QCOMPARE(paused, pause > 0);
        // (A little more where the start's backlog came with the jitter of its arrivals.)
        QVERIFY2(last <= since + backlog + (backlog > 0 ? 10000 : 0) && last >= since - 4 * P - held,
                 qPrintable(QString("the file spans %1 us of %2 us and a backlog of %3 us").arg(last).arg(since).arg(backlog)));
    }

    // Frames held to the recording's length (here 40 without a time that come at once, with
    // nothing to tell they were due earlier) get half a period each at the least, in the file's
    // time base (1/90000 s, each time rounded) as well.
    void held_steps_stay_half_a_period()
    {
        const auto ticks = [](int64_t us) { return (us * 9 + 50) / 100; };
        RecTimeline tl;
        int64_t last = tl.video(kNone, 1000000, 0);
        for (int i = 1; i < 40; ++i) {
            const int64_t out = tl.video(kNone, 1000000 + 100 * i, 100 * i);
            QVERIFY2(2 * (ticks(out) - ticks(last)) >= ticks(tl.period_us()),
                     qPrintable(QString("frame %1: a step of %2 ticks of 90 kHz, the period %3")
                                    .arg(i).arg(ticks(out) - ticks(last)).arg(ticks(tl.period_us()))));
            last = out;
        }
    }

    // A frame's due time: its arrival, less how far it came behind the best arrival the
    // stream's own time has shown over the last seconds, where that is more than jitter; the
    // arrival itself where the stream's time does not tell.
    void due_data()
    {
        QTest::addColumn<std::vector<Frame>>("frames");
        QTest::addColumn<std::vector<qint64>>("due"); // what each frame must get (kNone: its arrival)
        std::mt19937 rng(5);
        const int64_t t0 = 3000000000;
        auto arrivals = [](const std::vector<Frame>& f) {
            std::vector<qint64> d;
            for (const Frame& x : f)
                d.push_back(x.arrival);
            return d;
        };
        {
            std::vector<Frame> f;
            steady(f, 300, 500000, t0, rng);
            QTest::newRow("steady, jitter only") << f << arrivals(f);
        }
        {
            // 5 s on time, then the frames of 0.8 s wait (a starved reader) and come at once, 1 ms
            // apart, and the stream goes on on time: those frames were due at their own pace.
            std::vector<Frame> f;
            for (int i = 0; i < 300; ++i)
                f.push_back({i * P, t0 + i * P});
            for (int i = 150; i < 175; ++i)
                f[size_t(i)].arrival = t0 + 174 * P + 1000 * (i - 150);
            for (int i = 175; i < 300; ++i)
                f[size_t(i)].arrival = std::max(f[size_t(i)].arrival, f[174].arrival + 1000 * (i - 174));
            std::vector<qint64> d = arrivals(f);
            int late = 0;
            for (int i = 150; i < 300; ++i)
                if (f[size_t(i)].arrival - (t0 + i * P) > DueClock::kJitterUs) {
                    d[size_t(i)] = t0 + i * P;
                    ++late;
                }
            QVERIFY(late >= 20);
            QTest::newRow("backlog read at once") << f << d;
            // A unit of the backlog without its stamp (its PES header lost): it and the frames
            // after it are due at their own pace all the same.
            std::vector<Frame> g = f;
            g[160].own = kNone;
            QTest::newRow("backlog read at once, a stamp missing") << g << d;
        }
        {
            // An encoder restart: its time begins near zero again; its frames are due as they
            // come (what was learned of the old time does not hold).
            std::vector<Frame> f;
            steady(f, 150, 80000000, t0, rng);
            steady(f, 150, 0, t0 + 150 * P + 1500000, rng);
            QTest::newRow("time starts anew") << f << arrivals(f);
        }
        {
            // Time stamps standing still, then none: the arrival.
            std::vector<Frame> f;
            steady(f, 60, 0, t0, rng);
            steady(f, 60, 0, t0 + 60 * P, rng);
            for (auto& x : f)
                x.own = std::min<int64_t>(x.own, 20 * P);
            steady(f, 60, 0, t0 + 120 * P + 2000000, rng, false);
            QTest::newRow("time stands still, then none") << f << arrivals(f);
        }
        {
            // A path that stays 0.5 s slower from some point on is the stream's new pace once
            // the best arrival before it is older than the window.
            std::vector<Frame> f;
            for (int i = 0; i < 900; ++i)
                f.push_back({i * P, t0 + i * P + (i >= 300 ? 500000 : 0)});
            std::vector<qint64> d = arrivals(f);
            const int64_t window_end = t0 + 299 * P + DueClock::kWindowUs;
            for (int i = 300; i < 900; ++i)
                if (f[size_t(i)].arrival - DueClock::kWindowUs <= t0 + 299 * P)
                    d[size_t(i)] = t0 + i * P;
            QVERIFY(f.back().arrival > window_end);
            QTest::newRow("slower for good") << f << d;
        }
    }

    void due()
    {
        QFETCH(std::vector<Frame>, frames);
        QFETCH(std::vector<qint64>, due);
        DueClock clock;
        for (size_t i = 0; i < frames.size(); ++i) {
            const int64_t got = clock.due(frames[i].own, frames[i].arrival);
            QVERIFY2(got <= frames[i].arrival, qPrintable(QString("frame %1 due after its arrival").arg(i)));
            // The best arrival may carry a little jitter (8 ms in these streams).
            QVERIFY2(std::abs(got - due[i]) <= 10000,
                     qPrintable(QString("frame %1 due %2 us off, arrived %3 us after it should be due")
                                    .arg(i).arg(got - due[i]).arg(frames[i].arrival - due[i])));
        }
    }

    // Frames without their own time (an elementary stream) go through the Lookahead as the
    // recorder has them: those that a link held and let go at once keep the frame rate measured
    // before, a silence with frames lost is one step of its own length, and no frame lies
    // beyond its arrival.
    void without_own_time_data()
    {
        QTest::addColumn<std::vector<Frame>>("frames");
        QTest::addColumn<int>("gapAt");   // the frame after the gap (0: none)
        QTest::addColumn<qint64>("gap");  // the step into it
        std::mt19937 rng(13);
        const int64_t t0 = 9000000000;
        for (int64_t hold : {1000000, 1500000, 3000000}) {
            // Frames 100.. held until the link lets go: all at once, 0.2 ms apart.
            std::vector<Frame> f;
            steady(f, 300, 0, t0, rng, false);
            const int held = int(hold / P);
            for (int i = 100; i < 100 + held; ++i)
                f[size_t(i)].arrival = t0 + 100 * P + hold + 200 * (i - 100);
            for (size_t i = 1; i < f.size(); ++i)
                f[i].arrival = std::max(f[i].arrival, f[i - 1].arrival + 200);
            QTest::newRow(qPrintable(QString("held %1 ms, let go at once").arg(hold / 1000))) << f << 0 << qint64(0);
        }
        {
            // The link dead 2 s (frames 100..159 lost), then on: the step into frame 100 is the
            // silence, no period shorter.
            std::vector<Frame> f;
            for (int i = 0; i < 300; ++i)
                if (i < 100 || i >= 160)
                    f.push_back({kNone, t0 + i * P});
            QTest::newRow("lost 2 s") << f << 100 << qint64(61 * P);
        }
        {
            // A busy receiver takes them unevenly, 17 and 50 ms apart.
            std::vector<Frame> f;
            for (int i = 0; i < 300; ++i)
                f.push_back({kNone, t0 + i * P + (i % 2 ? -16000 : 0)});
            QTest::newRow("uneven receiver") << f << 0 << qint64(0);
        }
    }

    void without_own_time()
    {
        QFETCH(std::vector<Frame>, frames);
        QFETCH(int, gapAt);
        QFETCH(qint64, gap);
        RecTimeline tl;
        Lookahead ahead;
        std::vector<int64_t> out, arrivals;
        auto take = [&](bool flush) {
            while (ahead.ready(flush, tl.known_period_us())) {
                const Lookahead::Item it = ahead.pop(tl.period_us());
                const int64_t a = it.arrival;
                out.push_back(tl.video(kNone, a, a - frames[0].arrival, a - std::min(it.due, a)));
                arrivals.push_back(a);
            }
        };
        for (const Frame& f : frames) {
            ahead.push({f.arrival, f.arrival, false, nullptr});
            take(false);
        }
        take(true);
        QCOMPARE(out.size(), frames.size());
        for (size_t i = 1; i < out.size(); ++i) {
            const int64_t step = out[i] - out[i - 1];
            if (int(i) == gapAt) {
                QVERIFY2(qAbs(step - gap) <= P / 4,
                         qPrintable(QString("step into frame %1: %2 us, the silence %3 us").arg(i).arg(step).arg(gap)));
                continue;
            }
            // After the first second (the rate is learned), a period each.
            if (i > 40)
                QVERIFY2(qAbs(step - P) <= P / 4, qPrintable(QString("frame %1: step %2 us").arg(i).arg(step)));
            QVERIFY2(step >= P / 4, qPrintable(QString("frame %1: step %2 us").arg(i).arg(step)));
            QVERIFY2(out[i] <= arrivals[i] - arrivals[0],
                     qPrintable(QString("frame %1 at %2 us, arrived %3 us").arg(i).arg(out[i]).arg(arrivals[i] - arrivals[0])));
        }
    }

    // Audio follows the pictures' stretch of stream time, and leaves out what would go back or
    // lies far from the pictures.
    void audio()
    {
        RecTimeline tl;
        QCOMPARE(tl.audio(1000000), kNone); // no picture yet
        const int64_t t0 = 1000000000;
        for (int i = 0; i < 30; ++i)
            tl.video(10000000 + i * P, t0 + i * P);
        QCOMPARE(tl.audio(10000000 - 100000), kNone); // before the file's first picture
        QCOMPARE(tl.audio(10500000), int64_t(500000));
        QCOMPARE(tl.audio(10400000), kNone);           // going back
        QCOMPARE(tl.audio(90000000), kNone);           // far from the pictures
        // The encoder restarts 1 s later at time 0: its audio goes with its pictures.
        const int64_t after = tl.video(0, t0 + 30 * P + 1000000);
        tl.video(P, t0 + 31 * P + 1000000);
        QCOMPARE(tl.audio(20000), after + 20000);
    }
};

QTEST_GUILESS_MAIN(TestRecTimeline)
#include "test_rec_timeline.moc"
