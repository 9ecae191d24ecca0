// Time line of a recording file: gives each video frame written a decode time that plays at
// true speed, and each audio packet the matching time.
//
// A frame's own time (the stream's time stamp) is used while it is sound: it rises, and it goes
// along with the arrival clock (both move on together, give or take the network's jitter).
// Where the stream's time jumps back (an encoder restarted), stands still, leaps forward, or is
// missing (an elementary stream, a lost PES header), the frame gets a time made here: one frame
// period after the frame before while the frames come on time, the arrival time when they come
// after a gap (lost frames, a silent sender). The stream's time that follows is then taken up
// again from that frame on, so a restarted encoder's frames keep their own spacing.
//
// A frame's time never runs ahead of the time that passed from the recording's start to its
// arrival (when the caller tells it), so a file holds no more time than its recording lasted,
// give or take the frame period: a stream whose own time runs ahead of the arrivals, or a time
// made with a period not yet learned, is held back to the arrivals.
//
// Times are microseconds; the file's time starts at 0 with its first frame. Decode times given
// out rise strictly, by at least a quarter of the frame period.
#pragma once

#include <cstdint>
#include <deque>

namespace sp {

class RecTimeline {
public:
    static constexpr int64_t kNone = INT64_MIN;
    // Arrival may lag behind the stream's time by this much (jitter, a stalled link) before a
    // frame counts as coming after a gap.
    static constexpr int64_t kJitterUs = 500000;
    // The stream's time may drift from the arrival clock by this much and still be its own.
    static constexpr int64_t kStreamSlackUs = 1000000;
    // Frame period assumed until the frames tell theirs.
    static constexpr int64_t kDefaultPeriodUs = 40000;

    // Decode time in the file for a video frame: stream_us is the frame's own decode time
    // (kNone when it has none), arrival_us when it arrived (any monotonic clock), since_start_us
    // how long after the recording's start it arrived (kNone: not known; the first frame's is
    // not below 0), lag_us how long it came after it was due (DueClock): the stream's own time
    // is held to the time from the start to when the frame was due, a time made here to the
    // time to its arrival.
    int64_t video(int64_t stream_us, int64_t arrival_us, int64_t since_start_us = kNone, int64_t lag_us = 0);
    // Time in the file for an audio packet of the stream's time stream_us; kNone when it does
    // not fit (before the file's first frame, going back, or far from the pictures).
    int64_t audio(int64_t stream_us);

    // Frame period in use (the median spacing of the stream's sound times, else the mean
    // spacing of the recent arrivals).
    int64_t period_us() const { return period_; }
    // Frames whose time was made here rather than taken from the stream.
    int64_t made() const { return made_; }
    bool started() const { return last_out_ != kNone; }

private:
    int64_t make(int64_t m);
    void learn_period(int64_t stream_step, int64_t arrival_us);

    int64_t last_out_ = kNone;
    int64_t last_stream_ = kNone;
    int64_t seg_offset_ = kNone;  // file time minus stream time in the current stretch
    int64_t arrival_offset_ = 0;  // file time minus arrival time (follows the file slowly)
    int64_t period_ = kDefaultPeriodUs;
    int64_t made_ = 0;
    int64_t last_audio_ = kNone;
    std::deque<int64_t> steps_;    // recent sound steps of the stream's time
    std::deque<int64_t> arrivals_; // recent arrival times (streams without their own time)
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
// that the time jumped rather than the frames waited), the due time is the arrival, and what was
// learned begins anew.
class DueClock {
public:
    static constexpr int64_t kNone = RecTimeline::kNone;
    // The best arrival is taken over this long.
    static constexpr int64_t kWindowUs = 10000000;
    // A lag this small is the network's jitter, not a backlog.
    static constexpr int64_t kJitterUs = 100000;
    // A larger lag is the stream's time jumping back (an encoder restarted).
    static constexpr int64_t kMaxLagUs = 3000000;

    // stream_us: the frame's own decode time (kNone: none); arrival_us: when it came (any
    // monotonic clock). Returns when it was due, on the arrival clock, never after its arrival.
    int64_t due(int64_t stream_us, int64_t arrival_us);

private:
    struct Best {
        int64_t arrival, offset; // offset: arrival less the stream's time
    };
    std::deque<Best> best_; // offsets rising: the window's best first
    int64_t last_stream_ = kNone;
};

} // namespace sp
