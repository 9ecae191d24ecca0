#include "rec_timeline.h"

#include <algorithm>
#include <vector>

namespace sp {

namespace {
constexpr int64_t kMinPeriodUs = 2000;
constexpr int64_t kMaxPeriodUs = 1000000;
constexpr size_t kHistory = 31;

int64_t median(const std::deque<int64_t>& d)
{
    std::vector<int64_t> v(d.begin(), d.end());
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

int64_t abs64(int64_t v)
{
    return v < 0 ? -v : v;
}
} // namespace

int64_t RecTimeline::video(int64_t stream_us, int64_t arrival_us, int64_t since_start_us, int64_t lag_us)
{
    const int64_t lag = std::max<int64_t>(0, lag_us);
    if (last_out_ == kNone) {
        // The file's time begins with its first frame, when it was due.
        last_out_ = 0;
        arrival_offset_ = lag - arrival_us;
        seg_offset_ = stream_us != kNone ? -stream_us : kNone;
        last_stream_ = stream_us;
        first_due_ = since_start_us != kNone ? since_start_us - lag : kNone;
        // A first frame due before the recording's start by more than the arrivals' jitter (the
        // wait for the frames after it told it) came with a backlog that was on its way then.
        backlog_ = first_due_ != kNone && -first_due_ > DueClock::kJitterUs ? -first_due_ : 0;
        learn_period(0, 0, lag);
        return 0;
    }
    // When the frame was due, on the file's clock: its arrival less the time it queued up.
    const int64_t d = arrival_us + arrival_offset_ - lag;
    // When it was due, after the recording's start.
    const int64_t due_since = since_start_us != kNone ? since_start_us - lag : kNone;
    // The frame's own time, where it is sound: it moves on by more than a sliver and stays with
    // the time the frames were due (a frame that queued up behind a stalled link keeps its own).
    int64_t own = kNone;
    if (stream_us != kNone && seg_offset_ != kNone) {
        own = stream_us + seg_offset_;
        if (own - last_out_ <= period_ / 4 || abs64(own - d) > kStreamSlackUs)
            own = kNone;
    }
    // In the file's first second a frame whose own time places it later after the start than it
    // was told due shows the backlog that was on its way when the recording began: pictures
    // taken earlier that came at once (a stream's first second, handed over as it opens), which
    // the due clock took as on time for want of arrivals to measure them by. They keep their own
    // spacing. (Later, a stream's time that runs ahead of the arrivals is held to them.)
    if (own != kNone && due_since != kNone && first_due_ != kNone && due_since - first_due_ < kBacklogShowsUs)
        backlog_ = std::max(backlog_, own - due_since);
    // No frame lies beyond the time from the recording's start to when it was due, and the
    // backlog that was on its way then.
    const int64_t limit = due_since != kNone ? due_since + backlog_ : INT64_MAX;
    int64_t out = own != kNone && own <= limit ? own : kNone;
    if (out != kNone) {
        if (last_stream_ != kNone && stream_us > last_stream_)
            learn_period(stream_us - last_stream_, d, lag);
        // The arrival clock follows the file's slowly: two clocks drift apart over hours.
        arrival_offset_ += (out - d) / 32;
    } else {
        out = make(d);
        // A unit without its stamp (a lost PES header) amid the stream's own times takes the
        // place a period after the one before, as its neighbours keep theirs.
        if (stream_us == kNone && last_stream_ != kNone && seg_offset_ != kNone && abs64(d - last_out_ - period_) <= kJitterUs)
            out = last_out_ + period_;
        // Held to the recording: never closer to the frame before than half a period (a quarter
        // would stand at the very edge of what a reader takes for a squashed step, and rounding
        // in the file's time base takes it past).
        if (out > limit)
            out = std::max(limit, last_out_ + half_period());
        ++made_;
        // The stream's time goes on from this frame (a frame without one leaves it as it was).
        if (stream_us != kNone)
            seg_offset_ = out - stream_us;
        // The rate is the stream's own steps where they are sound; the due times tell it only
        // of a stream without a time of its own (a burst that came at once is not its rate).
        if (stream_us == kNone)
            learn_period(0, d, lag);
        else if (last_stream_ != kNone && stream_us > last_stream_)
            learn_period(stream_us - last_stream_, d, lag);
    }
    last_stream_ = stream_us;
    last_out_ = out;
    return out;
}

int64_t RecTimeline::make(int64_t d)
{
    const int64_t next = last_out_ + period_;
    const int64_t late = d - next;
    if (late > kJitterUs)
        return d; // after a gap (lost frames, a silent sender): the gap is the frames' own
    if (late > 0)
        return next + late / 8; // a little late: catch up with the due times gently
    if (late < -kJitterUs)
        return last_out_ + half_period(); // the file ran ahead of the due times: wait for them
    return next;
}

void RecTimeline::learn_period(int64_t stream_step, int64_t due, int64_t lag)
{
    if (stream_step > 0 && stream_step <= kMaxPeriodUs) {
        steps_.push_back(stream_step);
        if (steps_.size() > kHistory)
            steps_.pop_front();
    }
    if (stream_step == 0) {
        // A stream without its own time: the rate is what the frames that came when they were
        // due show, step by step (those that queued up tell nothing of it; nor does a gap). The
        // mean, as a busy receiver may take them in twos at uneven steps. Where none came when
        // due for long (the rate changed, so that the due times made with the old one are off),
        // the steps of all of them tell it.
        const bool on_time = lag < period_ * 3 / 4;
        const bool stuck = unlearned_ > 3 * kHistory;
        if ((stuck || (on_time && last_due_on_time_)) && last_due_ != kNone && due >= last_due_ &&
            due - last_due_ <= kJitterUs) {
            const int64_t step = stuck ? std::max<int64_t>(0, due + lag - last_arrival_) : due - last_due_;
            due_steps_.push_back(step);
            due_sum_ += step;
            if (due_steps_.size() > 2 * kHistory) {
                due_sum_ -= due_steps_.front();
                due_steps_.pop_front();
            }
            unlearned_ = 0;
        } else {
            ++unlearned_;
        }
        last_due_ = due;
        last_arrival_ = due + lag;
        last_due_on_time_ = on_time;
    }
    int64_t p = 0;
    if (told_by_steps())
        p = median(steps_);
    else if (told_by_dues())
        p = due_sum_ / int64_t(due_steps_.size());
    if (p > 0)
        period_ = std::clamp(p, kMinPeriodUs, kMaxPeriodUs);
}

int64_t RecTimeline::audio(int64_t stream_us, bool* back)
{
    if (back)
        *back = false;
    if (last_out_ == kNone || seg_offset_ == kNone || stream_us == kNone)
        return kNone;
    const int64_t out = stream_us + seg_offset_;
    if (out < 0 || abs64(out - last_out_) > 2 * kStreamSlackUs)
        return kNone;
    if (last_audio_ != kNone && out <= last_audio_) {
        if (back)
            *back = true;
        return kNone;
    }
    last_audio_ = out;
    return out;
}

int64_t DueClock::due(int64_t stream_us, int64_t arrival_us)
{
    if (stream_us == kNone) {
        // A unit without a time (a TS unit whose PES header was lost) lies a step after the one
        // before on the stream's time; what was learned stays for the units after it.
        if (best_.empty() || last_stream_ == kNone || last_step_ <= 0)
            return arrival_us;
        ++missing_;
        const int64_t lag = arrival_us - (last_stream_ + missing_ * last_step_) - best_.front().offset;
        return lag > kJitterUs && lag <= kMaxLagUs ? arrival_us - lag : arrival_us;
    }
    missing_ = 0;
    if (last_stream_ != kNone && stream_us <= last_stream_) {
        best_.clear();
        last_stream_ = stream_us;
        last_step_ = 0;
        settles_at_ = arrival_us + kSettleUs;
        settle_best_ = INT64_MAX;
        return arrival_us;
    }
    last_step_ = last_stream_ != kNone ? stream_us - last_stream_ : 0;
    last_stream_ = stream_us;
    const int64_t offset = arrival_us - stream_us;
    // The best arrival of the window; the last one is kept while no other came (a link that held
    // the stream longer than the window: its backlog is measured by the best before the hold).
    while (best_.size() > 1 && best_.front().arrival < arrival_us - kWindowUs)
        best_.pop_front();
    // The time jumped (back, as the frames came far later than it says, or ahead): what was
    // learned tells nothing of the frames from here on. A frame whose time goes on by a step
    // from the one before came late however late it came: the link held it (a backlog).
    const bool goes_on = last_step_ > 0 && last_step_ <= kStepUs;
    const bool held = goes_on && !best_.empty() && offset > best_.front().offset;
    if (!best_.empty() && abs64(offset - best_.front().offset) > kMaxLagUs && !held) {
        best_.clear();
        settles_at_ = arrival_us + kSettleUs;
        settle_best_ = INT64_MAX;
    }
    while (!best_.empty() && best_.back().offset >= offset)
        best_.pop_back();
    best_.push_back({arrival_us, offset});
    if (settles_at_ != kNone) {
        // A frame that came earlier than the best before it: those before it came with a
        // backlog, and the frames after it may still.
        if (best_.front().offset < settle_best_ - kJitterUs) {
            settle_best_ = best_.front().offset;
            settles_at_ = arrival_us + kSettleUs;
        } else if (arrival_us >= settles_at_) {
            settles_at_ = kNone;
        }
    }
    const int64_t lag = offset - best_.front().offset;
    return lag > kJitterUs ? arrival_us - lag : arrival_us;
}

bool Lookahead::ready(bool flush, int64_t period_us) const
{
    if (q_.empty())
        return false;
    const Item& f = q_.front();
    if (flush || f.told || q_.size() > kMaxFrames)
        return true;
    const int64_t ahead = q_.back().arrival - f.arrival;
    if (ahead < kAheadUs)
        return false;
    if (period_us <= 0 || ahead >= kMostAheadUs)
        return true;
    // The backlog it came with has drained: the frames of the last half second of arrivals
    // show no more of it (beyond the arrivals' jitter) than those before them.
    const int64_t cut = q_.back().arrival - kAheadUs / 2;
    int64_t before = INT64_MAX, last = INT64_MAX;
    for (size_t k = 0; k < q_.size(); ++k) {
        const int64_t due = q_[k].arrival - int64_t(k) * period_us;
        if (q_[k].arrival < cut)
            before = std::min(before, due);
        else
            last = std::min(last, due);
    }
    return last >= before - DueClock::kJitterUs;
}

Lookahead::Item Lookahead::pop(int64_t period_us)
{
    Item f = q_.front();
    // Frames come no closer than the period, so this one was taken no later than any frame
    // after it arrived, less the periods between them: a backlog that comes at once is spread
    // back over the time it was held, a frame that came alone is due as it came. So are the
    // frames whose due time was told that waited behind it: they came with the same backlog (a
    // stream's first frame without a time, then the rest of its first second at once, which the
    // due clock, with no arrivals before them, took as on time).
    for (size_t k = 1; k < q_.size(); ++k)
        f.due = std::min(f.due, q_[k].arrival - int64_t(k) * period_us);
    // Where the frames after it show a backlog, the frame's own time tells how large it was:
    // they show only what came within a second of arrivals, and a backlog drains slower than
    // at once on a busy machine (a link that held three seconds and lets them go at twice the
    // pace shows one and a half). Where they show none, the sender's time stood still while
    // it paused: its frames come at their pace, and its time's lag is no backlog. A frame that
    // came behind one of a backlog, with nothing after it at its pace, is of that backlog too:
    // the last frames of a backlog that still drains as the stream ends or the recording stops,
    // too few to show it themselves.
    if (!f.told) {
        const size_t after = q_.size() - 1;
        const bool tail = behind_backlog_ && (after == 0 || q_.back().arrival - f.arrival < int64_t(after) * period_us * 3 / 4);
        const bool backlog_shown = f.due < f.arrival - DueClock::kJitterUs || tail;
        f.due = backlog_shown && f.claimed != INT64_MIN ? f.claimed : std::max(f.due, f.claimed);
        behind_backlog_ = backlog_shown;
    } else {
        behind_backlog_ = false;
    }
    q_.pop_front();
    return f;
}

} // namespace sp
