#include "ts_reorder.h"

#include <algorithm>
#include <bitset>
#include <cstring>

namespace sp {

using Pkt = TsReorder::Entry;

namespace {

constexpr size_t kTs = 188;
constexpr int kNullPid = 0x1fff;
constexpr size_t kRecent = 8;    // datagrams handed on, kept to see a repeat
constexpr size_t kGivenUp = 2;   // datagrams handed on without their predecessor, kept
// A late datagram is known as one only this many datagrams after the one given up on (the
// counters wrap: further on, a datagram matches one given up on by chance).
constexpr unsigned long long kStaleWithin = 8;
constexpr int kMisfitLimit = 16; // of the last 32 datagrams: more do not follow on, no waiting

// One entry per PID of the datagram: its first packet (first = true) or its last one. The
// null PID and packets marked as damaged do not count.
std::vector<Pkt> per_pid(const uint8_t* d, size_t n, bool first)
{
    std::vector<Pkt> out;
    for (size_t i = 0; i + kTs <= n; i += kTs) {
        const uint8_t* p = d + i;
        if (p[1] & 0x80)
            continue;
        const int pid = (p[1] & 0x1f) << 8 | p[2];
        if (pid == kNullPid)
            continue;
        const int afc = (p[3] >> 4) & 3;
        Pkt k{pid, p[3] & 15, (afc & 1) != 0, (afc & 2) && p[4] > 0 && (p[5] & 0x80)};
        auto it = std::find_if(out.begin(), out.end(), [&](const Pkt& o) { return o.pid == pid; });
        if (it == out.end())
            out.push_back(k);
        else if (!first)
            *it = k;
    }
    return out;
}

// Whether a packet follows on from the last count of its PID (-1: none known).
bool follows(int last, const Pkt& k)
{
    if (last < 0 || k.fresh)
        return true;
    if (!k.payload)
        return k.cc == last;
    return k.cc == ((last + 1) & 15);
}

// Whether a datagram whose first packets per PID are `firsts` follows on from one whose last
// packets per PID are `ends` (at least one PID with a payload in both).
bool precedes(const std::vector<Pkt>& ends, const std::vector<Pkt>& firsts)
{
    int common = 0;
    for (const Pkt& k : firsts) {
        auto it = std::find_if(ends.begin(), ends.end(), [&](const Pkt& e) { return e.pid == k.pid; });
        if (it == ends.end() || k.fresh)
            continue;
        if (!follows(it->cc, k))
            return false;
        if (k.payload)
            ++common;
    }
    return common > 0;
}

uint64_t hash_of(const uint8_t* d, size_t n)
{
    uint64_t h = 1469598103934665603ull ^ n;
    for (size_t i = 0; i < n; ++i) {
        h ^= d[i];
        h *= 1099511628211ull;
    }
    return h;
}

} // namespace

bool TsReorder::is_ts(const uint8_t* d, size_t n)
{
    if (n < kTs || n % kTs)
        return false;
    for (size_t i = 0; i < n; i += kTs)
        if (d[i] != 0x47)
            return false;
    return true;
}

int TsReorder::last_cc(int pid) const
{
    return cc_gap_[size_t(pid)] == gaps_ ? cc_[size_t(pid)] : -1;
}

bool TsReorder::fits(const uint8_t* d, size_t n) const
{
    for (const Pkt& k : per_pid(d, n, true))
        if (!follows(last_cc(k.pid), k))
            return false;
    return true;
}

bool TsReorder::repeats(const uint8_t* d, size_t n) const
{
    const uint64_t h = hash_of(d, n);
    if (std::find(recent_.begin(), recent_.end(), h) != recent_.end())
        return true;
    for (const Held& w : held_)
        if (w.data.size() == n && std::memcmp(w.data.data(), d, n) == 0)
            return true;
    return false;
}

bool TsReorder::stale(const uint8_t* d, size_t n) const
{
    // The datagram that one given up on was waiting for: it follows on from what was handed
    // on before that one, and that one follows on from it.
    const std::vector<Pkt> firsts = per_pid(d, n, true), ends = per_pid(d, n, false);
    for (const GivenUp& g : given_up_)
        if (released_ - g.released <= kStaleWithin && precedes(g.before, firsts) && precedes(ends, g.firsts))
            return true;
    return false;
}

void TsReorder::release(const uint8_t* d, size_t n, bool misfit, int64_t at)
{
    ++released_;
    misfit_bits_ = misfit_bits_ << 1 | (misfit ? 1u : 0u);
    for (const Pkt& k : per_pid(d, n, false)) {
        cc_[size_t(k.pid)] = int8_t(k.cc);
        cc_gap_[size_t(k.pid)] = gaps_;
    }
    recent_.push_back(hash_of(d, n));
    if (recent_.size() > kRecent)
        recent_.pop_front();
    out_at_ = at;
    if (out)
        out(d, n);
}

void TsReorder::release_fitting()
{
    for (bool again = true; again;) {
        again = false;
        for (auto it = held_.begin(); it != held_.end(); ++it) {
            if (fits(it->data.data(), it->data.size())) {
                Held w = std::move(*it);
                held_.erase(it);
                ++reordered_;
                release(w.data.data(), w.data.size(), false, w.at);
                again = true;
                break;
            }
        }
    }
}

void TsReorder::give_up_one()
{
    // None of the waiting ones follows on: the oldest goes on without its predecessor (the
    // ones after it most likely came in their order), the ones that follow it behind it.
    Held w = std::move(held_.front());
    held_.pop_front();
    ++gave_up_;
    GivenUp g;
    g.firsts = per_pid(w.data.data(), w.data.size(), true);
    for (const Pkt& k : g.firsts)
        if (last_cc(k.pid) >= 0)
            g.before.push_back({k.pid, last_cc(k.pid), true, false});
    g.released = released_;
    given_up_.push_back(std::move(g));
    // The missing datagram may have held packets of other PIDs as well: their next counts are
    // taken as they come.
    ++gaps_;
    if (given_up_.size() > kGivenUp)
        given_up_.pop_front();
    release(w.data.data(), w.data.size(), true, w.at);
    release_fitting();
}

void TsReorder::push(const uint8_t* d, size_t n, int64_t now)
{
    if (!is_ts(d, n)) {
        flush();
        out_at_ = now;
        if (out)
            out(d, n);
        return;
    }
    if (repeats(d, n)) {
        ++duplicates_;
        return;
    }
    bool in_order = fits(d, n);
    if (in_order && !held_.empty()) {
        // While some wait, a datagram that follows on is the late one they wait for when the
        // first of them follows on from it, and when it does not rather continue the last of
        // them: 4-bit counters come round to the same values over a few missing datagrams,
        // and then the order they came in is the better guess.
        const std::vector<Pkt> firsts = per_pid(d, n, true), ends = per_pid(d, n, false);
        const Held& first = held_.front();
        const Held& last = held_.back();
        in_order = precedes(ends, per_pid(first.data.data(), first.data.size(), true)) &&
                   !precedes(per_pid(last.data.data(), last.data.size(), false), firsts);
    }
    if (in_order) {
        release(d, n, false, now);
        release_fitting();
        return;
    }
    if (int(std::bitset<32>(misfit_bits_).count()) > kMisfitLimit) {
        // The counters of this sender do not tell the order (most datagrams had to be handed
        // on without their predecessor): nothing waits until they follow on again.
        flush();
        release(d, n, true, now);
        return;
    }
    // One that continues the waiting ones is no late one.
    const bool continues = !held_.empty() &&
                           precedes(per_pid(held_.back().data.data(), held_.back().data.size(), false),
                                    per_pid(d, n, true));
    if (!continues && stale(d, n)) {
        ++late_;
        return;
    }
    held_.push_back({std::vector<uint8_t>(d, d + n), now});
    while (held_.size() > kMaxHeld)
        give_up_one();
}

void TsReorder::tick(int64_t now)
{
    while (!held_.empty() && now - held_.front().at >= kMaxHoldUs)
        give_up_one();
}

int64_t TsReorder::deadline() const
{
    return held_.empty() ? kNone : held_.front().at + kMaxHoldUs;
}

void TsReorder::flush()
{
    while (!held_.empty())
        give_up_one();
}

} // namespace sp
