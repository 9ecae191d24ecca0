// Puts the datagrams of an MPEG-TS stream over UDP back in order before the demultiplexer.
//
// Each TS packet carries a 4-bit continuity counter per PID. A datagram continues the stream
// when the first packet of each of its PIDs follows on from the last packet of that PID
// handed out (a payload packet counts up by one, a packet without payload keeps the count).
// Such a datagram goes out at once, so a stream in order is never held. One that does not
// follow on came early (a datagram before it is late) or follows a loss: it waits, together
// with any that follow it, for at most kMaxHoldUs and kMaxHeld datagrams. When the late
// datagram comes, it goes out and the waiting ones after it in the order of their counters.
// When the wait is over, the waiting ones go out as they are (the missing datagram is a loss,
// which the demultiplexer sees in the counters as before); a late datagram that comes only
// after the stream went on without it (the datagram given up on follows on from it), and a
// datagram that repeats one just handed out or waiting, are dropped (late(), duplicates()).
//
// Datagrams that are not whole TS packets go out at once (after the waiting ones). A sender
// whose counters do not follow on at all (more than half of the recent datagrams) is not
// waited for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace sp {

class TsReorder {
public:
    static constexpr size_t kMaxHeld = 8;
    static constexpr int64_t kMaxHoldUs = 30000;
    static constexpr int64_t kNone = INT64_MIN;
    // A packet of a PID in a datagram: its count, whether it has a payload, and whether
    // the sender marked the count as starting afresh.
    struct Entry {
        int pid, cc;
        bool payload, fresh;
    };

    // Hands a datagram on, in order.
    std::function<void(const uint8_t*, size_t)> out;

    // A datagram arrived at now (microseconds, any monotonic clock).
    void push(const uint8_t* d, size_t n, int64_t now);
    // Hands on what waited until now or longer than kMaxHoldUs.
    void tick(int64_t now);
    // When tick() next has something to do (kNone: nothing waits).
    int64_t deadline() const;
    // Hands on everything that waits (nothing more comes).
    void flush();

    size_t held() const { return held_.size(); }
    // Datagrams that came late and were put back in their place.
    unsigned long long reordered() const { return reordered_; }
    // Datagrams dropped: came after the stream went on without them.
    unsigned long long late() const { return late_; }
    unsigned long long duplicates() const { return duplicates_; }
    // Datagrams handed on without their predecessor (the wait for it ran out).
    unsigned long long gave_up() const { return gave_up_; }

private:
    struct Held {
        std::vector<uint8_t> data;
        int64_t at;
    };
    static bool is_ts(const uint8_t* d, size_t n);
    bool fits(const uint8_t* d, size_t n) const;
    bool repeats(const uint8_t* d, size_t n) const;
    bool stale(const uint8_t* d, size_t n) const;
    void release(const uint8_t* d, size_t n);
    void release_fitting();
    void give_up_one();

    std::vector<int8_t> cc_ = std::vector<int8_t>(8192, -1); // last count per PID handed on
    std::deque<Held> held_;
    std::deque<uint64_t> recent_; // hashes of the last datagrams handed on
    // Datagrams handed on without their predecessor: their first packets per PID, and the
    // last counts of those PIDs handed on before them.
    struct GivenUp {
        std::vector<Entry> firsts, before;
    };
    std::deque<GivenUp> given_up_;
    uint32_t misfit_bits_ = 0;    // recent datagrams that did not follow on (1 bits)
    unsigned long long reordered_ = 0, late_ = 0, duplicates_ = 0, gave_up_ = 0;
};

} // namespace sp
