// Time line of a recording file: gives each video frame written a decode time that plays at
// true speed, and each audio packet the matching time.
//
// A file's time is the stream's own clock: a frame's own time (the stream's time stamp) is used
// while it runs on, by more than a sliver and with the time the frame was due (DueClock), so
// that frames that queued up on the way (a link that held them, a busy sender or receiver) keep
// their own spacing whenever they came. Where the stream's time jumps back (an encoder
// restarted), stands still, leaps, or is missing (an elementary stream, a lost PES header), the
// frame gets a time made here: one frame period after the frame before while the frames are
// due in time, the time it was due when it comes after a gap (lost frames, a silent sender).
// The stream's time that follows is then taken up again from that frame on, so a restarted
// encoder's frames keep their own spacing.
//
// A frame's time never runs ahead of the time that passed from the recording's start to when
// it was due (when the caller tells it), so a file holds no more time than its recording
// lasted, give or take the frame period, and the backlog that was on its way when it began:
// pictures taken before the start that came after it (a link that held them, a stream's first
// second handed over at once as it opens) keep their own spacing ahead of the rest.
//
// Times are microseconds; the file's time starts at 0 with its first frame. Decode times given
// out rise strictly, by at least a quarter of the frame period.
#pragma once

#include <cstddef>
#include <cstdint>
#include <climits>
#include <deque>

namespace sp {

class RecTimeline {
public:
    static constexpr int64_t kNone = INT64_MIN;
    // A frame due this much after the file's time goes on from the one before (lost frames, a
    // silent sender) comes after a gap.
    static constexpr int64_t kJitterUs = 500000;
    // The stream's time may drift from the time the frames were due by this much and still be
    // its own.
    static constexpr int64_t kStreamSlackUs = 1000000;
    // Frame period assumed until the frames tell theirs (30 frames a second).
    static constexpr int64_t kDefaultPeriodUs = 33333;
    // A backlog on its way when the recording began shows within this long of the first
    // frame's due time (as the frames without a time of their own wait a second for theirs).
    static constexpr int64_t kBacklogShowsUs = 1000000;

    // Decode time in the file for a video frame: stream_us is the frame's own decode time
    // (kNone when it has none), arrival_us when it arrived (any monotonic clock), since_start_us
    // how long after the recording's start it arrived (kNone: not known; the first frame's is
    // not below 0), lag_us how long it came after it was due (DueClock, Lookahead): every frame
    // is held to the time from the start to when it was due.
    int64_t video(int64_t stream_us, int64_t arrival_us, int64_t since_start_us = kNone, int64_t lag_us = 0);
    // Time in the file for an audio packet of the stream's time stream_us, by the stretch of
    // the stream's time the last picture placed; kNone when it does not fit (before the file's
    // first frame, going back, or far from the pictures). *back: it did not fit only because it
    // goes back behind the sound before it (a frame that came twice, or late).
    int64_t audio(int64_t stream_us, bool* back = nullptr);

    // Frame period in use (the median spacing of the stream's sound times, else the mean
    // spacing of the recent frames that came when they were due).
    int64_t period_us() const { return period_; }
    // The period where the frames have told it (their own steps, or enough of them on time); 0
    // while it is the one assumed.
    int64_t known_period_us() const { return told_by_steps() || told_by_dues() ? period_ : 0; }
    // Frames whose time was made here rather than taken from the stream.
    int64_t made() const { return made_; }
    bool started() const { return last_out_ != kNone; }
    // The own time of the last frame placed (kNone: none, or it had none).
    int64_t last_stream_us() const { return last_stream_; }

private:
    // The closest a made time comes to the one before: half a period, and a little, so that the
    // rounding of both times in the file's time base (1/90000 s) cannot take it below half.
    int64_t half_period() const { return period_ / 2 + 50; }
    // Enough of the stream's own steps, else of the steps of frames that came when due, to tell
    // the rate.
    bool told_by_steps() const { return steps_.size() >= 5; }
    bool told_by_dues() const { return due_steps_.size() >= 15; }
    int64_t make(int64_t d);
    void learn_period(int64_t stream_step, int64_t due, int64_t lag);

    int64_t last_out_ = kNone;
    int64_t last_stream_ = kNone;
    int64_t seg_offset_ = kNone;  // file time minus stream time in the current stretch
    int64_t arrival_offset_ = 0;  // file time minus arrival time (follows the file slowly)
    int64_t period_ = kDefaultPeriodUs;
    int64_t made_ = 0;
    int64_t last_audio_ = kNone;
    std::deque<int64_t> steps_;    // recent sound steps of the stream's time
    std::deque<int64_t> due_steps_; // recent steps of frames that came when due (no own time)
    int64_t due_sum_ = 0;
    int64_t last_due_ = kNone;
    bool last_due_on_time_ = false;
    int64_t last_arrival_ = 0;
    int64_t unlearned_ = 0; // frames since the last step learned of a stream without its own time
    int64_t first_due_ = kNone; // when the first frame was due, after the recording's start
    int64_t backlog_ = 0;       // the backlog on its way when the recording began
};

// When each video frame was due: the time it would have arrived at the stream's steady pace, had
// no backlog held it up. Frames that queued up and then come at once (an input thread that was
// starved and reads what waited for it, a sender that stalled and sends what it held back) lag
// the best arrival the stream's own time has shown over the last seconds; a frame's due time is
// its arrival less that lag. A recording takes its frames by their due time, so that pictures
// taken before it began and read after are not in it, and its file's time follows the pictures'
// own spacing instead of being squashed to the arrivals catching up.
//
// Where the stream's time does not tell (none, standing still or going back, or a lag so large
// that the time jumped rather than the frames waited, or a leap ahead), the due time is the
// arrival, and what was learned begins anew. Its measure is then no measure until it has seen
// the stream's pace: the first frames of the new time (an encoder that restarted, a server whose
// time began anew) may come with a backlog (a sender or receiver catching up after the break),
// each later one less late than the one before, so that each seems on time against those before
// it. Their due times are not told (told()) until a second of arrivals has gone by without a
// frame coming earlier, by the stream's time, than the best one before it.
class DueClock {
public:
    static constexpr int64_t kNone = RecTimeline::kNone;
    // The best arrival is taken over this long.
    static constexpr int64_t kWindowUs = 10000000;
    // A lag this small is the network's jitter, not a backlog.
    static constexpr int64_t kJitterUs = 100000;
    // A larger lag is the stream's time jumping back (an encoder restarted).
    // (A link that holds its datagrams and then lets them go is a backlog, however long it held
    // them: the stream's time goes on by a step from the frame before.)
    static constexpr int64_t kMaxLagUs = 4500000;

    // A step of the stream's time up to this long from one frame to the next goes on from it.
    static constexpr int64_t kStepUs = 1000000;
    // Once the stream's time began anew, its due times are not told for this long of arrivals
    // after the last frame that came earlier than the best before it.
    static constexpr int64_t kSettleUs = 1000000;

    // stream_us: the frame's own decode time (kNone: none); arrival_us: when it came (any
    // monotonic clock). Returns when it was due, on the arrival clock, never after its arrival.
    int64_t due(int64_t stream_us, int64_t arrival_us);
    // The last frame's due time is told by the stream's time: false from a break of it (the
    // time going back, standing still, or jumping) until the measure settled (kSettleUs); the
    // frame's due time is then for the frames after it to tell (Lookahead).
    bool told() const { return settles_at_ == kNone; }

private:
    struct Best {
        int64_t arrival, offset; // offset: arrival less the stream's time
    };
    std::deque<Best> best_; // offsets rising: the window's best first
    int64_t last_stream_ = kNone;
    int64_t last_step_ = 0; // of the stream's time between the last two units that had one
    int64_t missing_ = 0;   // units without a time since the last that had one
    int64_t settles_at_ = kNone; // after a break: the arrival from which the due times are told
    int64_t settle_best_ = 0;    // the best offset as settles_at_ was set
};

// When frames whose own time does not tell were due (a stream without time stamps: raw H.264 /
// H.265 over UDP, pulled bytes): a frame that came with a backlog (a link that held its
// datagrams and let them go at once, a busy sender or receiver catching up) was taken a period
// before the next one at the latest, so its due time shows only once the frames after it have
// come. The frames wait here a second of arrivals for those, and on while the arrivals still
// drain a backlog (up to five seconds); frames whose due time is told (the stream's own time, on
// time by DueClock) go on at once, in their order (those that waited behind another one are due
// as the frames after them show, as it is).
class Lookahead {
public:
    // How long after a frame's arrival the arrivals that follow tell its due time; longer while
    // they still come faster than the stream's rate (a backlog that drains slower than at once,
    // as on a busy machine), up to kMostAheadUs.
    static constexpr int64_t kAheadUs = 1000000;
    static constexpr int64_t kMostAheadUs = 5000000;
    static constexpr size_t kMaxFrames = 2048;
    struct Item {
        int64_t arrival;
        int64_t due;  // as told, or the arrival
        bool told;    // the due time is known (the stream's own time, on time)
        void* data;   // the caller's
        // The stream's own time says it was due this early (DueClock): so it was, if it came
        // with a backlog that the frames after it show, or right behind a frame of one with
        // nothing after it at its pace (a sender whose time stood still while it paused and
        // then goes on at its pace came with none).
        int64_t claimed = INT64_MIN;
    };
    void push(const Item& f) { q_.push_back(f); }
    // The oldest frame may go on (with flush: whatever the frames after it). period_us: the
    // stream's rate where it is known (RecTimeline::known_period_us), else 0: a drain cannot be
    // told from a faster rate then.
    bool ready(bool flush = false, int64_t period_us = 0) const;
    // Takes the oldest frame with its due time, at frames no closer than period_us.
    Item pop(int64_t period_us);
    bool empty() const { return q_.empty(); }

private:
    std::deque<Item> q_;
    bool behind_backlog_ = false; // the frame taken last came with a backlog
};

} // namespace sp
