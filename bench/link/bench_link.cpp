// Prints: reassembly throughput of the three inbound parsers (MB/s and frames/s, one thread),
// and the loopback round trip of a 44-byte frame through the command-port library over UDP and
// TCP (p50 / p99 in microseconds).
//   bench_link [--seconds S] [--round-trips N]
#include "cmdcontrol.h"
#include "ins_nav.h"
#include "link_frames.h"
#include "link_reassembly.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

// Length of each throughput run in seconds, set by --seconds; Throughput checks it only after a
// whole pass over the stream, so a run lasts at least this long and always covers at least one
// full pass.
double g_seconds = 1.0;
// Round trips kept per link; RoundTrips sends 100 more first as warm-up, and main raises any value
// below 100 to 100.
int g_roundTrips = 5000;

// Feeds the stream repeatedly in chunks of the given size for g_seconds.
template <typename R>
void Throughput(const char* name, R& r, const std::vector<uint8_t>& stream, int chunk, long& frames)
{
    // frames is zeroed here because the caller's callbacks add to that same counter; both totals
    // are divided by the elapsed time, e.g. 40 MB fed in 0.5 s prints 80.0 MB/s.
    long bytes = 0;
    frames = 0;
    const auto start = Clock::now();
    double elapsed = 0;
    do {
        for (size_t i = 0; i < stream.size(); i += size_t(chunk)) {
            // The last piece of a pass can be shorter than chunk: 5000 bytes in chunks of 1024 end
            // with a 904-byte feed.
            const int n = int(std::min(stream.size() - i, size_t(chunk)));
            r.Feed(stream.data() + i, n);
        }
        bytes += long(stream.size());
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < g_seconds);
    std::printf("  %-34s chunk %4d  %8.1f MB/s  %10.0f frames/s\n", name, chunk, bytes / elapsed / 1e6,
                frames / elapsed);
}

void ReassemblyFigures()
{
    std::printf("Reassembly, single thread:\n");
    // Fixed seed, so the noise bytes, and with them the whole stream, are the same on every run.
    std::mt19937 rng(7);
    // Control link: telemetry frames with a reply frame every 8th and some noise bytes.
    std::vector<uint8_t> ctrl;
    PodTelemetryRecord rec;
    rec.targetLon = 1144231691;
    rec.targetLat = 304538046;
    for (int i = 0; i < 4096; ++i) {
        uint8_t f[64];
        rec.cmdFeedback = uint8_t(i);
        BuildFixedTelemetryFrame(rec, f);
        ctrl.insert(ctrl.end(), f, f + 64);
        // Every 8th telemetry frame (i = 0, 8, 16, ...) is followed by a reply frame with a
        // 20-byte zero body and three random bytes below 0xF0: 512 such groups in 4096 frames.
        if (i % 8 == 0) {
            std::vector<uint8_t> reply;
            uint8_t body[20] = {};
            BuildVarReplyFrame(16, body, 20, &reply);
            ctrl.insert(ctrl.end(), reply.begin(), reply.end());
            for (int k = 0; k < 3; ++k)
                ctrl.push_back(uint8_t(rng() % 0xF0));
        }
    }
    // One counter serves all three parsers; Throughput zeroes it before each run.
    long frames = 0;
    for (int chunk : {64, 1024}) {
        ControlLinkReassembler r;
        r.onTelemetry = [&frames](const uint8_t*) { ++frames; };
        r.onReply = [&frames](const uint8_t*, int) { ++frames; };
        Throughput("control link (telemetry + replies)", r, ctrl, chunk, frames);
    }
    std::vector<uint8_t> ins;
    for (int i = 0; i < 4096; ++i) {
        InsRecord ir;
        ir.gpsWeek = 2000;
        ir.timeOfWeekUs = uint64_t(i) * 10000;
        uint8_t f[58];
        BuildInsSerialFrame(ir, uint8_t(i), f);
        ins.insert(ins.end(), f, f + 58);
    }
    for (int chunk : {16, 58}) {
        InsSerialReassembler r;
        r.onRecord = [&frames](const uint8_t* p) {
            // The volatile store keeps the decode from being dropped as unused, so its cost is
            // part of the figure.
            volatile int16_t s = DecodeInsRecordValues(p).nav.northSpeed;
            (void)s;
            ++frames;
        };
        Throughput("navigation serial (with decode)", r, ins, chunk, frames);
    }
    std::vector<uint8_t> nav;
    for (int i = 0; i < 4096; ++i) {
        CarrierNavRecord n;
        n.satellites = uint8_t(i);
        uint8_t f[44];
        BuildNavUdpFrame(n, f);
        nav.insert(nav.end(), f, f + 44);
    }
    for (int chunk : {44, 1024}) {
        NavUdpReassembler r;
        r.onRecord = [&frames](const uint8_t*) { ++frames; };
        Throughput("navigation UDP", r, nav, chunk, frames);
    }
}

// ---- round trip ----
std::mutex g_mutex;
std::condition_variable g_cv;
// Bytes that have come back for the frame in flight; ClientRecv adds to it and RoundTrips reads
// it, both under g_mutex.
int g_received = 0;
int g_echoHandle = 0;

void ClientRecv(const uint8_t*, int len, int)
{
    std::lock_guard<std::mutex> l(g_mutex);
    g_received += len;
    // Wakes RoundTrips, which re-checks the total; a TCP reply may arrive in several pieces, each
    // adding its own length.
    g_cv.notify_one();
}

void EchoRecv(const uint8_t* data, int len, int) { send_cmd(data, len, g_echoHandle); }

void RoundTrips(const char* name, int client)
{
    FixedCommandFrame f;
    f.SetCommand(0x71, 1, 2, 3, 4);
    f.Seal();
    std::vector<double> us;
    us.reserve(size_t(g_roundTrips));
    // The lock is held from the reset through the send, so a reply cannot be counted before
    // g_received is zeroed; wait_for releases it while waiting and retakes it to check the total.
    for (int i = 0; i < g_roundTrips + 100; ++i) {
        std::unique_lock<std::mutex> l(g_mutex);
        g_received = 0;
        const auto t0 = Clock::now();
        send_cmd(f.bytes, 44, client);
        // One second without 44 bytes back ends the measurement for this link; only the notice is
        // printed.
        if (!g_cv.wait_for(l, std::chrono::seconds(1), [] { return g_received >= 44; })) {
            std::printf("  %s: no answer\n", name);
            return;
        }
        if (i >= 100)  // warm-up
            us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::sort(us.begin(), us.end());
    // Sorted samples; p99 is index size*99/100, e.g. 5000 samples give us[4950].
    std::printf("  %-34s %d round trips  p50 %7.1f us  p99 %7.1f us\n", name, int(us.size()),
                us[us.size() / 2], us[us.size() * 99 / 100]);
}

void RoundTripFigures()
{
    std::printf("Round trip of a 44-byte frame through cmdcontrol on 127.0.0.1:\n");
    // UDP: a receive-only cmdcontrol port echoes to the last sender.
    g_echoHandle = initUdpPort("", 0, "127.0.0.1", 0, EchoRecv);
    // The client sends to the echo port's own local port, which the library chose because that
    // port was opened with port 0.
    const int client = initUdpPort("127.0.0.1", cmdcontrol_local_port(g_echoHandle), "127.0.0.1", 0, ClientRecv);
    // A handle at or below zero means that port did not open; both handles are closed either way.
    if (g_echoHandle > 0 && client > 0)
        RoundTrips("UDP (cmdcontrol echo)", client);
    close_port(client);
    close_port(g_echoHandle);

    // TCP: a plain echo server thread.
    int lst = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(lst, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(lst, 1);
    socklen_t al = sizeof a;
    // The port the kernel chose for the listener (kernel-chosen port, held while it runs).
    ::getsockname(lst, reinterpret_cast<sockaddr*>(&a), &al);
    // Serves a single connection with Nagle off, echoing each read back whole, until recv returns
    // zero or an error or a send falls short.
    std::thread echo([lst] {
        int c = ::accept(lst, nullptr, nullptr);
        if (c < 0)
            return;
        int one = 1;
        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        char buf[4096];
        for (;;) {
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            if (::send(c, buf, size_t(n), 0) != n)
                break;
        }
        ::close(c);
    });
    const int tcp = initTcpPort("127.0.0.1", ntohs(a.sin_port), ClientRecv);
    if (tcp != 0)
        RoundTrips("TCP (echo server)", tcp);
    close_port(tcp);
    ::shutdown(lst, SHUT_RDWR);
    echo.join();
    ::close(lst);
}

} // namespace

int main(int argc, char** argv)
{
    // Options are read in pairs; an unknown name, or a last name with no value after it, is
    // skipped.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--seconds"))
            g_seconds = std::atof(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--round-trips"))
            g_roundTrips = std::max(100, std::atoi(argv[i + 1]));
    }
    ReassemblyFigures();
    RoundTripFigures();
    return 0;
}
