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
    if (last_out_ == kNone) {
        last_out_ = 0;
        arrival_offset_ = -arrival_us;
        seg_offset_ = stream_us != kNone ? -stream_us : kNone;
        last_stream_ = stream_us;
        learn_period(0, arrival_us);
        return 0;
    }
    const int64_t m = arrival_us + arrival_offset_; // the arrival time on the file's clock
    int64_t out = kNone;
    if (stream_us != kNone && seg_offset_ != kNone) {
        const int64_t own = stream_us + seg_offset_;
        // Sound: it moves on by more than a sliver and stays with the arrival clock.
        if (own - last_out_ > period_ / 4 && abs64(own - m) <= kStreamSlackUs)
            out = own;
    }
    if (out != kNone && since_start_us != kNone && out > since_start_us - std::max<int64_t>(0, lag_us)) {
        // The stream's time ran ahead of the time since the recording began (to when the frame
        // was due): it is taken up again from where the arrivals are.
        out = kNone;
    }
    if (out != kNone) {
        if (last_stream_ != kNone)
            learn_period(stream_us - last_stream_, arrival_us);
        // The arrival clock follows the file's slowly: two clocks drift apart over hours.
        arrival_offset_ += (out - m) / 32;
    } else {
        out = make(m);
        // Frames that come at once (a sender catching up, pictures a camera held back) are
        // held to the arrivals by half a period each until these catch up with them.
        if (since_start_us != kNone && out > since_start_us)
            out = std::max(since_start_us, last_out_ + period_ / 2);
        ++made_;
        // The stream's time goes on from this frame (a frame without one leaves it as it was).
        if (stream_us != kNone)
            seg_offset_ = out - stream_us;
        learn_period(0, arrival_us);
    }
    last_stream_ = stream_us;
    last_out_ = out;
    return out;
}

int64_t RecTimeline::make(int64_t m)
{
    const int64_t next = last_out_ + period_;
    const int64_t late = m - next;
    if (late > kJitterUs)
        return m; // after a gap: lost frames or a silent sender take their time
    if (late > 0)
        return next + late / 8; // a little late: catch up with the arrival clock gently
    if (late < -kJitterUs)
        return last_out_ + period_ / 2; // the file ran ahead of the arrivals: wait for them
    return next;
}

void RecTimeline::learn_period(int64_t stream_step, int64_t arrival_us)
{
    if (stream_step > 0 && stream_step <= kMaxPeriodUs) {
        steps_.push_back(stream_step);
        if (steps_.size() > kHistory)
            steps_.pop_front();
    }
    if (stream_step == 0) {
        // Frames come in bursts (a stalled link, a busy receiver): the period is the time the
        // recent frames took over their number, counted from the last gap on.
        if (!arrivals_.empty() && arrival_us - arrivals_.back() > kJitterUs)
            arrivals_.clear();
        arrivals_.push_back(arrival_us);
        if (arrivals_.size() > 2 * kHistory)
            arrivals_.pop_front();
    }
    int64_t p = 0;
    if (steps_.size() >= 5)
        p = median(steps_);
    else if (arrivals_.size() >= 16)
        p = (arrivals_.back() - arrivals_.front()) / int64_t(arrivals_.size() - 1);
    if (p > 0)
        period_ = std::clamp(p, kMinPeriodUs, kMaxPeriodUs);
}

int64_t RecTimeline::audio(int64_t stream_us)
{
    if (last_out_ == kNone || seg_offset_ == kNone || stream_us == kNone)
        return kNone;
    const int64_t out = stream_us + seg_offset_;
    if (out < 0 || abs64(out - last_out_) > 2 * kStreamSlackUs)
        return kNone;
    if (last_audio_ != kNone && out <= last_audio_)
        return kNone;
    last_audio_ = out;
    return out;
}

int64_t DueClock::due(int64_t stream_us, int64_t arrival_us)
{
    if (stream_us == kNone || (last_stream_ != kNone && stream_us <= last_stream_)) {
        best_.clear();
        last_stream_ = stream_us;
        return arrival_us;
    }
    last_stream_ = stream_us;
    const int64_t offset = arrival_us - stream_us;
    while (!best_.empty() && best_.front().arrival < arrival_us - kWindowUs)
        best_.pop_front();
    if (!best_.empty() && offset - best_.front().offset > kMaxLagUs)
        best_.clear();
    while (!best_.empty() && best_.back().offset >= offset)
        best_.pop_back();
    best_.push_back({arrival_us, offset});
    const int64_t lag = offset - best_.front().offset;
    return lag > kJitterUs ? arrival_us - lag : arrival_us;
}

} // namespace sp
