// Small helpers shared by the player's parts: clock, packet queue, NAL unit scanning, paths.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace sp {

inline int64_t now_us()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Bounded packet queue between the input thread and a decoding thread. A null packet taken
// from it means end of stream; close() wakes every waiter for good.
class PacketQueue {
public:
    explicit PacketQueue(size_t cap) : cap_(cap) {}
    ~PacketQueue() { clear(); }
    // blocking: wait for room (until closed); otherwise a full queue refuses the packet.
    // Takes ownership of pkt either way. Returns false when it was dropped.
    bool push(AVPacket* pkt, bool blocking);
    void push_eof();
    // Waits for a packet; false when closed. *pkt null = end of stream.
    bool pop(AVPacket** pkt);
    void close();
    void clear();

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<AVPacket*> q_;
    size_t cap_;
    bool closed_ = false;
};

// Codec of an Annex-B elementary stream.
enum class EsCodec { Unknown, H264, H265 };

// Offset of the next start code (00 00 01) at or after `from`, or -1. *sc_len is 3 or 4 (with a
// leading zero byte, which then belongs to the start code).
long find_start_code(const uint8_t* d, size_t n, size_t from, int* sc_len);
// NAL type of the unit whose header begins at h (after the start code).
int nal_type(EsCodec c, const uint8_t* h);
bool nal_is_vcl(EsCodec c, int type);
bool nal_is_key(EsCodec c, int type);
bool nal_is_param_set(EsCodec c, int type);
bool nal_is_sei(EsCodec c, int type);
// True when the unit at h (header included, `len` bytes) begins a new access unit, given that
// the current one already holds a picture.
bool nal_starts_au(EsCodec c, const uint8_t* h, size_t len);

// Calls fn(offset, start code length) for every SEI NAL unit of an Annex-B buffer.
template <class Fn> void for_each_sei(EsCodec c, const uint8_t* d, size_t n, Fn fn)
{
    int sc = 0;
    long pos = find_start_code(d, n, 0, &sc);
    while (pos >= 0) {
        size_t hdr = size_t(pos) + size_t(sc);
        if (hdr + 2 > n)
            break;
        int t = nal_type(c, d + hdr);
        int sc2 = 0;
        long next = find_start_code(d, n, hdr, &sc2);
        if (nal_is_sei(c, t))
            fn(size_t(pos), sc);
        pos = next;
        sc = sc2;
    }
}

// Most SEI units handed out per access unit. Each one hands out the rest of the unit, so a unit
// packed with tiny SEI units would otherwise cost time quadratic in its size.
constexpr int kMaxSeiPerUnit = 16;

// Calls fn(data, len) for each SEI NAL unit of an Annex-B access unit (the first
// kMaxSeiPerUnit): the bytes from its start code to the end of the unit, always with a 4-byte
// start code. The zero byte of a 4-byte start code can stay with the unit before (where a sender
// cut its packets): such a unit is copied to `scratch` with the zero byte put back.
template <class Fn>
void for_each_sei_unit(EsCodec c, const uint8_t* d, size_t n, std::vector<uint8_t>& scratch, Fn fn)
{
    int count = 0;
    for_each_sei(c, d, n, [&](size_t off, int sc) {
        if (++count > kMaxSeiPerUnit)
            return;
        if (sc == 4) {
            fn(d + off, n - off);
            return;
        }
        scratch.assign(1, 0);
        scratch.insert(scratch.end(), d + off, d + n);
        fn(scratch.data(), scratch.size());
    });
}

// "a=b;c=d" into pairs (spaces around keys and values trimmed, empty keys skipped).
std::map<std::string, std::string> parse_options(const std::string& s);

// The "timeout" option: a positive count of microseconds (at most an hour), else `dflt`.
int64_t parse_timeout_us(const std::string& v, int64_t dflt);

// Host and port of a UDP address "[udp://][user@]host[:port][/...|?...]". A port > 0 given by
// the caller wins over the one in the address. False when no port in 1..65535 results.
bool parse_udp_address(const std::string& url, int port, std::string* host, int* port_out);

// Creates every missing folder of `dir`. True when it exists afterwards.
bool make_dirs(const std::string& dir);
std::string parent_dir(const std::string& path);
// `path` when no such file exists, else the path with "_1", "_2", ... before the extension.
std::string unique_path(const std::string& path);
// path with "_n" put before its extension.
std::string numbered_path(const std::string& path, int n);

} // namespace sp
