/*
 * Shared helpers of the player: a bounded packet queue whose one mutex and condition variable
 * serve pushers, the popper and close(); scanners for Annex-B start codes and H.264/H.265 NAL
 * types; and parsers for option strings, timeouts and UDP addresses. Among the path helpers,
 * parent_dir drives make_dirs' climb to the first existing folder, and numbered_path supplies
 * unique_path's candidates.
 */
#include "sp_util.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace sp {

bool PacketQueue::push(AVPacket* pkt, bool blocking)
{
    std::unique_lock<std::mutex> lk(m_);
    if (blocking)
        cv_.wait(lk, [&] { return closed_ || q_.size() < cap_; });
    // This check after the wait serves both modes: a closed or full queue frees the packet, so the
    // caller never keeps it.
    if (closed_ || q_.size() >= cap_) {
        av_packet_free(&pkt);
        return false;
    }
    q_.push_back(pkt);
    cv_.notify_all();
    return true;
}

void PacketQueue::push_eof()
{
    std::lock_guard<std::mutex> lk(m_);
    if (closed_)
        return;
    // The end marker ignores cap, so it is queued even when the queue is full.
    q_.push_back(nullptr);
    cv_.notify_all();
}

bool PacketQueue::pop(AVPacket** pkt)
{
    std::unique_lock<std::mutex> lk(m_);
    cv_.wait(lk, [&] { return closed_ || !q_.empty(); });
    // Once closed, packets still queued are not handed out; clear(), also run by the destructor,
    // frees them.
    if (closed_)
        return false;
    *pkt = q_.front();
    q_.pop_front();
    cv_.notify_all();
    return true;
}

void PacketQueue::close()
{
    std::lock_guard<std::mutex> lk(m_);
    closed_ = true;
    cv_.notify_all();
}

void PacketQueue::clear()
{
    std::lock_guard<std::mutex> lk(m_);
    for (AVPacket* p : q_)
        av_packet_free(&p);
    q_.clear();
    cv_.notify_all();
}

long find_start_code(const uint8_t* d, size_t n, size_t from, int* sc_len)
{
    for (size_t i = from; i + 3 <= n; ++i) {
        // A byte above 1 at i + 2 cannot belong to a 00 00 01 starting at i, i + 1 or i + 2, so
        // the scan moves on three bytes; 00 00 05 is skipped whole.
        if (d[i + 2] > 1) {
            i += 2;
            continue;
        }
        if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
            // The zero before is taken only when it lies at or after from, so a search from a
            // unit's header never reaches back into the unit before.
            if (i > from && d[i - 1] == 0) {
                *sc_len = 4;
                return long(i - 1);
            }
            *sc_len = 3;
            return long(i);
        }
    }
    return -1;
}

int nal_type(EsCodec c, const uint8_t* h)
{
    // H.265 has a two-byte header with the type in bits 1..6 of the first byte, H.264 the low 5
    // bits: 0x26 gives 19 for H.265, 0x65 gives 5 for H.264.
    return c == EsCodec::H265 ? (h[0] >> 1) & 0x3f : h[0] & 0x1f;
}

bool nal_is_vcl(EsCodec c, int t)
{
    return c == EsCodec::H265 ? t <= 31 : (t >= 1 && t <= 5);
}

bool nal_is_key(EsCodec c, int t)
{
    return c == EsCodec::H265 ? (t >= 16 && t <= 23) : t == 5;
}

bool nal_is_param_set(EsCodec c, int t)
{
    return c == EsCodec::H265 ? (t >= 32 && t <= 34) : (t == 7 || t == 8);
}

bool nal_is_sei(EsCodec c, int t)
{
    return c == EsCodec::H265 ? t == 39 : t == 6;
}

bool nal_starts_au(EsCodec c, const uint8_t* h, size_t len)
{
    int t = nal_type(c, h);
    if (c == EsCodec::H265) {
        // For H.265 slices the first bit after the two-byte header marks the first slice of a
        // picture; len >= 3 guards that read.
        if (t <= 31)
            return len >= 3 && (h[2] & 0x80);
        return (t >= 32 && t <= 35) || t == 39 || (t >= 41 && t <= 44) || (t >= 48 && t <= 55);
    }
    if (t == 1 || t == 5)
        return len >= 2 && (h[1] & 0x80); // first_mb_in_slice == 0
    return t == 6 || t == 7 || t == 8 || t == 9 || (t >= 14 && t <= 18);
}

std::map<std::string, std::string> parse_options(const std::string& s)
{
    auto trim = [](std::string v) {
        size_t a = v.find_first_not_of(" \t\r\n");
        size_t b = v.find_last_not_of(" \t\r\n");
        return a == std::string::npos ? std::string() : v.substr(a, b - a + 1);
    };
    std::map<std::string, std::string> out;
    size_t pos = 0;
    // Using <= lets a final empty item be read and skipped, so "a=1;" yields only a, and "" yields
    // nothing.
    while (pos <= s.size()) {
        size_t end = s.find(';', pos);
        if (end == std::string::npos)
            end = s.size();
        std::string item = s.substr(pos, end - pos);
        size_t eq = item.find('=');
        std::string k = trim(item.substr(0, eq));
        std::string v = eq == std::string::npos ? std::string() : trim(item.substr(eq + 1));
        if (!k.empty())
            out[k] = v;
        pos = end + 1;
    }
    return out;
}

int64_t parse_timeout_us(const std::string& v, int64_t dflt)
{
    constexpr int64_t kMax = 3600LL * 1000000;
    size_t i = v.find_first_not_of(" \t");
    if (i == std::string::npos)
        return dflt;
    if (v[i] == '+')
        ++i;
    int64_t t = 0;
    bool any = false;
    for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
        any = true;
        // Digits stop adding once t passes kMax, so t stays below 10 * kMax + 10 and cannot
        // overflow; a longer number ends at kMax.
        if (t <= kMax)
            t = t * 10 + (v[i] - '0');
    }
    if (!any || t <= 0)
        return dflt;
    return t > kMax ? kMax : t;
}

bool parse_udp_address(const std::string& url, int port, std::string* host_out, int* port_out)
{
    std::string host = url;
    if (host.rfind("udp://", 0) == 0)
        host = host.substr(6);
    size_t at = host.find('@');
    if (at != std::string::npos)
        host = host.substr(at + 1);
    size_t q = host.find_first_of("/?");
    if (q != std::string::npos)
        host = host.substr(0, q);
    size_t colon = host.rfind(':');
    if (colon != std::string::npos) {
        long p = 0;
        for (size_t i = colon + 1; i < host.size() && host[i] >= '0' && host[i] <= '9'; ++i) {
            p = p * 10 + (host[i] - '0');
            if (p > 65535) {
                p = 0; // no port of ours
                break;
            }
        }
        if (port <= 0)
            port = int(p);
        // The colon and what follows are cut even when the caller's port wins.
        host = host.substr(0, colon);
    }
    if (port <= 0 || port > 65535)
        return false;
    *host_out = host;
    *port_out = port;
    return true;
}

bool make_dirs(const std::string& dir)
{
    if (dir.empty())
        return true;
    struct stat st;
    if (stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    std::string parent = parent_dir(dir);
    // parent != dir stops the recursion at the root, whose parent is itself.
    if (!parent.empty() && parent != dir && !make_dirs(parent))
        return false;
    // EEXIST counts as success: the folder may have been made after the stat.
    return mkdir(dir.c_str(), 0777) == 0 || errno == EEXIST;
}

std::string parent_dir(const std::string& path)
{
    // Trailing slashes are ignored: "a/b/" gives "a", "/x" gives "/", and "x" or "///" give an
    // empty string.
    size_t end = path.find_last_not_of('/');
    if (end == std::string::npos)
        return std::string();
    size_t slash = path.rfind('/', end);
    if (slash == std::string::npos)
        return std::string();
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string numbered_path(const std::string& path, int n)
{
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    // A dot before the last slash belongs to a folder: n = 2 turns "/d.x/f" into "/d.x/f_2" and
    // "/d/a.jpg" into "/d/a_2.jpg".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        dot = path.size();
    return path.substr(0, dot) + "_" + std::to_string(n) + path.substr(dot);
}

std::string unique_path(const std::string& path)
{
    if (access(path.c_str(), F_OK) != 0)
        return path;
    for (int i = 1; i < 100000; ++i) {
        std::string p = numbered_path(path, i);
        if (access(p.c_str(), F_OK) != 0)
            return p;
    }
    // When every numbered name exists, the original, existing path comes back.
    return path;
}

} // namespace sp
