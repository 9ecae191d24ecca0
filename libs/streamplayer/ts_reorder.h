// Puts the datagrams of an MPEG-TS stream over UDP back in order before the demultiplexer.
//
// Each TS packet carries a 4-bit continuity counter per PID. A datagram continues the stream
// when the first packet of each of its PIDs follows on from the last packet of that PID
// handed out (a payload packet counts up by one, a packet without payload keeps the count).
// Such a datagram goes out at once, so a stream in order is never held. One that does not
// follow on came early (a datagram before it is late) or follows a loss: it waits, together
// with any that follow it, for at most kMaxHoldUs and kMaxHeld datagrams. When the late
// datagram comes (it follows on, the first waiting one follows on from it, and it does not
// merely continue the last waiting one: 4 bits come round again over a few datagrams), it goes
// out and the waiting ones after it in the order of their counters. When the wait is over,
// the oldest waiting one goes out without its predecessor (a loss, which the demultiplexer
// sees in the counters as before; the counts of the PIDs it does not carry are then taken as
// they come) and the rest follow on from it. A late datagram that comes only after the stream
// went on without it (the one given up on follows on from it), and a datagram that repeats
// one just handed out or waiting, are dropped (late(), duplicates()).
//
// Datagrams that are not whole TS packets go out at once (after the waiting ones). A sender
// whose counters do not follow on at all (more than half of the last 32 datagrams went out
// without their predecessor) is not waited for until they follow on again.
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
    // When the datagram being handed on arrived (the `now` it was pushed with; valid in `out`).
    int64_t arrival() const { return out_at_; }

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
    // misfit: it did not follow on (handed on without its predecessor); at: when it arrived.
    void release(const uint8_t* d, size_t n, bool misfit, int64_t at);
    void release_fitting();
    void give_up_one();

    // Last count handed on per PID; it stands until a datagram is handed on without its
    // predecessor (gaps_ counts those; cc_gap_ is the value of gaps_ at the PID's count).
    int last_cc(int pid) const;
    std::vector<int8_t> cc_ = std::vector<int8_t>(8192, -1);
    std::vector<uint32_t> cc_gap_ = std::vector<uint32_t>(8192, 0);
    uint32_t gaps_ = 0;
    std::deque<Held> held_;
    std::deque<uint64_t> recent_; // hashes of the last datagrams handed on
    // Datagrams handed on without their predecessor: their first packets per PID, and the
    // last counts of those PIDs handed on before them.
    struct GivenUp {
        std::vector<Entry> firsts, before;
        unsigned long long released = 0; // datagrams handed on up to it
    };
    std::deque<GivenUp> given_up_;
    uint32_t misfit_bits_ = 0; // the last datagrams handed on: 1 for one that did not follow on
    unsigned long long released_ = 0;
    int64_t out_at_ = kNone;
    unsigned long long reordered_ = 0, late_ = 0, duplicates_ = 0, gave_up_ = 0;
};

} // namespace sp
