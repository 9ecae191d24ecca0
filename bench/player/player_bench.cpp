// Player benchmark: a 1920x1080 30 fps H.264 stream sent over loopback UDP (raw Annex-B and
// MPEG-TS) to the player library, compared in the same run with
//   - the limit: an FFmpeg decode loop over the same access units from memory, and
//   - the ffmpeg command line decoding the same live stream to nothing.
// Prints latency from the datagram that completes a frame to the frame callback (p50/p95/p99),
// CPU seconds per minute of stream (of the video each one decoded: the command line starts
// decoding only after probing), and frames sent / delivered. Then the time the UDP TS input's
// reorder window holds datagrams of that TS stream, arriving evenly at its bit rate: in order,
// with 2 % of neighbours swapped, and with 1 % lost as well.
//
//   player_bench [--seconds N] [--keep]     (default 20 s per run)
//
// With --threads, the decoder's threading instead: a 3840x2160 30 fps H.265 and a 1920x1080
// 60 fps H.264 stream, each coded as one slice per picture (as cameras send them), in MPEG-TS
// over UDP, played once on slice threads only and once with the player's own choice. Prints
// the decode time per picture the player measured, the frame period, the frame threads chosen
// and the delay they add, frames sent / delivered and the drops at the decode queue. The
// streams are generated once into the build folder.
#include "../../tests/support/test_ports.h"
#include "decode_threads.h"
#include "es_ingest.h"
#include "streamplayer.h"
#include "ts_reorder.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace {

using Clock = std::chrono::steady_clock;

// Microseconds on the steady clock; the sender, the frame callback and the latency sums all use
// it, so their differences are comparable.
int64_t now_us()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

// CPU seconds, user plus system, of the whole process with all its threads.
double cpu_self_s()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// CPU seconds of the calling thread alone; Sender uses it so run_player can take the cost of
// sending out of the process total.
double cpu_thread_s()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

// A loopback port reserved the way the tests reserve theirs; each run takes a new one, so no two
// runs share a port.
int free_udp_port()
{
    return test_support::ReservePort();
}

struct Percentiles {
    double p50 = 0, p95 = 0, p99 = 0;
};

// Takes v by value and sorts the copy; the index is q*size capped at the last element, e.g. 100
// samples give p50 v[50], p95 v[95], p99 v[99]. With no samples all three stay 0.
Percentiles percentiles(std::vector<double> v)
{
    Percentiles p;
    if (v.empty())
        return p;
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[std::min(v.size() - 1, size_t(q * double(v.size())))]; };
    p.p50 = at(0.50);
    p.p95 = at(0.95);
    p.p99 = at(0.99);
    return p;
}

// One unit of what is sent: its datagrams.
struct Unit {
    // Each piece is at most 1316 bytes, as cut makes them.
    std::vector<std::vector<uint8_t>> dgrams;
};

// Splits n bytes into pieces of max bytes, with a shorter last one: 3000 bytes at 1316 give 1316,
// 1316 and 368. Zero bytes give no pieces.
std::vector<std::vector<uint8_t>> cut(const uint8_t* d, size_t n, size_t max)
{
    std::vector<std::vector<uint8_t>> out;
    for (size_t off = 0; off < n; off += max)
        out.emplace_back(d + off, d + std::min(n, off + max));
    return out;
}

// Sends the units at 30 per second; records when each unit's first and last datagram left.
struct Sender {
    std::vector<int64_t> first_us, last_us;
    double cpu_s = 0;
    void run(const std::vector<Unit>& units, int port, int seconds)
    {
        int fd = socket(AF_INET, SOCK_DGRAM, 0);
        // An 8 MiB send buffer, so all of a frame's datagrams can be queued at once.
        int size = 8 << 20;
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // At most seconds*30 units, or fewer if the stream is shorter; the two time vectors get
        // one slot per unit sent.
        size_t count = std::min(units.size(), size_t(seconds) * 30);
        first_us.assign(count, 0);
        last_us.assign(count, 0);
        double c0 = cpu_thread_s();
        auto t0 = Clock::now();
        for (size_t i = 0; i < count; ++i) {
            // Unit i leaves at t0 + i/30 s on an absolute schedule, so one late send does not push
            // back the ones after it.
            std::this_thread::sleep_until(t0 + std::chrono::microseconds(int64_t(i) * 1000000 / 30));
            const auto& u = units[i];
            for (size_t k = 0; k < u.dgrams.size(); ++k) {
                // first_us is taken just before the first datagram goes out and last_us just after
                // the last; latency is measured from last_us, once the frame's final datagram is
                // out.
                if (k == 0)
                    first_us[i] = now_us();
                sendto(fd, u.dgrams[k].data(), u.dgrams[k].size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            }
            last_us[i] = now_us();
        }
        cpu_s = cpu_thread_s() - c0;
        close(fd);
    }
};

struct Result {
    Percentiles lat;
    double cpu_per_min = 0;
    size_t sent = 0, delivered = 0;
    double reported_fps = 0, reported_kbps = 0, sent_kbps = 0; // medians after the first second
};

// The player library on a live stream. index_of maps a frame timestamp to the unit it came from.
Result run_player(const std::vector<Unit>& units, int seconds, bool ts)
{
    int port = free_udp_port();
    std::mutex m;
    std::vector<std::pair<int64_t, int64_t>> got; // (pts, callback time)
    std::vector<double> fps, kbps;                // as the callback reports them
    got.reserve(size_t(seconds) * 30 + 64);
    // The callback runs on the player's side; it takes the time first, then stores the frame's pts
    // with that time and the rates it reports, under m.
    int h = startPlay("127.0.0.1", port,
                      [&](AVFrame* f, float fp, int kb) {
                          int64_t t = now_us();
                          std::lock_guard<std::mutex> lk(m);
                          got.emplace_back(f->pts, t);
                          fps.push_back(fp);
                          kbps.push_back(kb);
                      },
                      {}, "", false, "", {}, DECODE_SOFTWARE);
    if (h <= 0) {
        std::fprintf(stderr, "startPlay failed\n");
        return {};
    }
    Sender s;
    double c0 = cpu_self_s();
    // The sender runs on its own thread so cpu_thread_s counts only its sending; joining it waits
    // out the whole stream.
    std::thread th([&] { s.run(units, port, seconds); });
    th.join();
    // 300 ms for the last frames to be decoded and delivered before anything is counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Process CPU over the run less the sender thread's own, so what remains is the player
    // receiving and decoding.
    double cpu = cpu_self_s() - c0 - s.cpu_s;
    stopPlay(h);
    Result r;
    r.sent = s.last_us.size();
    r.delivered = got.size();
    // CPU per minute of delivered video at 30 frames a second, e.g. 2.0 CPU s for 600 frames (20
    // s) gives 6.0 s/min.
    r.cpu_per_min = r.delivered ? cpu / (double(r.delivered) / 30.0) * 60.0 : 0.0;
    std::vector<double> lat;
    for (const auto& g : got) {
        size_t i;
        if (ts) {
            // TS units carry pts 90000 + i*3000 in 90 kHz units, so this rounds a pts to the
            // nearest unit: pts 96000 gives (6000+1500)/3000 = 2. Frames outside the sent range
            // are skipped.
            int64_t k = (g.first - 90000 + 1500) / 3000;
            if (k < 0 || size_t(k) >= r.sent)
                continue;
            i = size_t(k);
        } else {
            // Raw streams are stamped with the arrival of the unit's first datagram.
            auto it = std::upper_bound(s.first_us.begin(), s.first_us.end(), g.first);
            // A stamp earlier than the first unit's send matches no unit and is skipped; otherwise
            // the frame belongs to the last unit whose first datagram left at or before the stamp.
            if (it == s.first_us.begin())
                continue;
            i = size_t(it - s.first_us.begin()) - 1;
        }
        // Latency runs from the moment the unit's last datagram was sent to the time of the
        // callback.
        lat.push_back((g.second - s.last_us[i]) / 1000.0);
    }
    r.lat = percentiles(lat);
    // The first 30 callbacks, about one second of video, are left out of the median rates.
    if (fps.size() > 30) {
        r.reported_fps = percentiles({fps.begin() + 30, fps.end()}).p50;
        r.reported_kbps = percentiles({kbps.begin() + 30, kbps.end()}).p50;
    }
    size_t bytes = 0;
    for (size_t i = 0; i < r.sent; ++i)
        for (const auto& d : units[i].dgrams)
            bytes += d.size();
    // Bits sent over the time those units span: e.g. 600 units of 20 MB in all give 20e6*8 / 20 /
    // 1000 = 8000 kb/s.
    r.sent_kbps = r.sent ? bytes * 8.0 / (double(r.sent) / 30.0) / 1000.0 : 0.0;
    return r;
}

// The ffmpeg command line on the same live stream.
Result run_cli(const std::vector<Unit>& units, int seconds, bool ts)
{
    int port = free_udp_port();
    std::string url = "udp://127.0.0.1:" + std::to_string(port) + "?fifo_size=1000000&overrun_nonfatal=1";
    // ffmpeg's stderr goes to a log named after this process's pid; after ffmpeg ends, the log is
    // read for its frame count.
    std::string log = "/tmp/player_bench_ffmpeg_" + std::to_string(getpid()) + ".log";
    pid_t pid = fork();
    // The child swaps its stderr for the log and becomes ffmpeg, decoding to the null output; if
    // exec fails it leaves with status 127.
    if (pid == 0) {
        FILE* f = freopen(log.c_str(), "w", stderr);
        (void)f;
        execlp("ffmpeg", "ffmpeg", "-hide_banner", "-nostdin", "-fflags", "nobuffer", "-flags", "low_delay",
               "-analyzeduration", "500000",
               "-f", ts ? "mpegts" : "h264", "-i", url.c_str(), "-f", "null", "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(700)); // let it open the socket
    Sender s;
    std::thread th([&] { s.run(units, port, seconds); });
    th.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(pid, SIGTERM); // ends cleanly and prints its totals (SIGINT may be ignored here)
    int status = 0;
    rusage ru{};
    // Polls for the exit for up to 3 s, 300 tries 10 ms apart; once the child is reaped, wait4
    // fills ru with its CPU use.
    for (int i = 0; i < 300 && wait4(pid, &status, WNOHANG, &ru) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // If it is still running after that wait, it is killed and then reaped with a blocking wait.
    if (kill(pid, 0) == 0) {
        kill(pid, SIGKILL);
        wait4(pid, &status, 0, &ru);
    }
    Result r;
    r.sent = s.last_us.size();
    // ffmpeg's CPU comes from the child's rusage, so no sender cost needs taking out; r.lat stays
    // zero because the command line gives no time for each frame.
    double cpu = ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    if (FILE* f = fopen(log.c_str(), "r")) {
        std::string all;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            all.append(buf, n);
        fclose(f);
        // The last "frame=" in the log holds the final count; atol reads the number after its six
        // characters and skips any spaces in front of it.
        size_t p = all.rfind("frame=");
        if (p != std::string::npos)
            r.delivered = size_t(std::atol(all.c_str() + p + 6));
    }
    unlink(log.c_str());
    // Per minute of video it decoded: it starts decoding only after probing the stream.
    r.cpu_per_min = r.delivered ? cpu / (double(r.delivered) / 30.0) * 60.0 : 0.0;
    return r;
}

// The limit: decoding the same units from memory, as the player's decoder is set up.
Result run_decode_only(const std::vector<std::vector<uint8_t>>& aus, double* ms_per_frame)
{
    const AVCodec* c = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* ctx = avcodec_alloc_context3(c);
    // Slice threads only, one per core up to 4, and 2 when the core count is unknown.
    unsigned n = std::thread::hardware_concurrency();
    ctx->thread_type = FF_THREAD_SLICE;
    ctx->thread_count = int(n == 0 ? 2 : (n > 4 ? 4 : n));
    avcodec_open2(ctx, c, nullptr);
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    std::vector<double> per;
    double c0 = cpu_self_s();
    int64_t t_all = now_us();
    Result r;
    for (const auto& au : aus) {
        av_new_packet(pkt, int(au.size()));
        memcpy(pkt->data, au.data(), au.size());
        // Every frame drained after this unit is timed from the moment the unit was handed in.
        int64_t t = now_us();
        avcodec_send_packet(ctx, pkt);
        av_packet_unref(pkt);
        while (avcodec_receive_frame(ctx, f) >= 0) {
            per.push_back((now_us() - t) / 1000.0);
            ++r.delivered;
            av_frame_unref(f);
        }
    }
    double wall = (now_us() - t_all) / 1e6;
    r.sent = aus.size();
    r.lat = percentiles(per);
    // CPU per minute over all units, e.g. 2 CPU s for 630 units (21 s) gives about 5.71 s/min;
    // ms_per_frame is the wall time divided by the unit count.
    r.cpu_per_min = (cpu_self_s() - c0) / (double(aus.size()) / 30.0) * 60.0;
    *ms_per_frame = wall * 1000.0 / double(aus.size());
    av_frame_free(&f);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
    return r;
}

// Muxes the units into MPEG-TS (timestamps 1 s + i / 30), one datagram group per unit.
std::vector<Unit> ts_units(const std::vector<std::vector<uint8_t>>& aus)
{
    std::vector<Unit> out;
    std::vector<uint8_t> cur;
    AVFormatContext* oc = nullptr;
    // The muxer's output goes through the write callback below, which appends to cur; cur is
    // emptied after each unit.
    avformat_alloc_output_context2(&oc, nullptr, "mpegts", nullptr);
    AVStream* st = avformat_new_stream(oc, nullptr);
    st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    st->codecpar->codec_id = AV_CODEC_ID_H264;
    st->codecpar->width = 1920;
    st->codecpar->height = 1080;
    st->time_base = {1, 90000};
    // 1316 bytes are seven 188-byte TS packets.
    const int buf_size = 1316;
    uint8_t* iobuf = static_cast<uint8_t*>(av_malloc(buf_size));
    oc->pb = avio_alloc_context(iobuf, buf_size, 1, &cur, nullptr,
                                [](void* op, uint8_t* b, int n) -> int {
                                    auto* v = static_cast<std::vector<uint8_t>*>(op);
                                    v->insert(v->end(), b, b + n);
                                    return n;
                                },
                                nullptr);
    // No muxing delay and a flush after each packet, so all of a unit's TS bytes are in cur once
    // av_write_frame and avio_flush return.
    oc->max_delay = 0;
    AVDictionary* o = nullptr;
    av_dict_set(&o, "flush_packets", "1", 0);
    if (avformat_write_header(oc, &o) < 0)
        std::fprintf(stderr, "TS muxer failed\n");
    av_dict_free(&o);
    AVPacket* pkt = av_packet_alloc();
    for (size_t i = 0; i < aus.size(); ++i) {
        av_new_packet(pkt, int(aus[i].size()));
        memcpy(pkt->data, aus[i].data(), aus[i].size());
        // pts = 1 s + i/30 s in the 90 kHz base: unit 0 at 90000, unit 1 at 93000; run_player
        // reverses this to match frames to units.
        pkt->pts = pkt->dts = 90000 + int64_t(i) * 3000;
        pkt->stream_index = 0;
        av_write_frame(oc, pkt);
        av_packet_unref(pkt); // the muxer leaves the packet's buffer to us
        avio_flush(oc->pb);
        Unit u;
        // Everything written since the previous unit is cut into datagrams; any bytes the header
        // wrote end up in the first unit.
        u.dgrams = cut(cur.data(), cur.size(), 1316);
        cur.clear();
        out.push_back(std::move(u));
    }
    av_packet_free(&pkt);
    // The buffer is freed through pb because the I/O context may have replaced the one allocated
    // above.
    av_freep(&oc->pb->buffer);
    avio_context_free(&oc->pb);
    avformat_free_context(oc);
    return out;
}

// ---- decoder threading ----------------------------------------------------------------------

struct ThreadsRun {
    PlayStats st;
    int delivered = 0;
    double seconds = 0;
    double cpu_per_s = 0;
};

ThreadsRun run_threads_case(const std::string& file, int seconds, bool slice_only)
{
    // The choice is passed through the environment, which is set before startPlay and removed
    // after stopPlay, so later cases and the rest of the program do not inherit it.
    if (slice_only)
        setenv("VISTREL_DECODE_THREADS", "slice", 1);
    else
        unsetenv("VISTREL_DECODE_THREADS");
    ThreadsRun r;
    int port = free_udp_port();
    std::atomic<int> frames{0};
    int h = startPlay("127.0.0.1", port, [&](AVFrame*, float, int) { ++frames; }, nullptr, "", false, "", nullptr,
                      DECODE_SOFTWARE);
    pid_t pid = fork();
    // The child runs the peers' stream sender script on the file toward the player's port; it is
    // stopped with SIGTERM after the measurement.
    if (pid == 0) {
        const std::string sender = std::string(VISTREL_PEERS_DIR) + "/stream_sender.sh";
        execlp("bash", "bash", sender.c_str(), "file", file.c_str(), std::to_string(port).c_str(), "-1", (char*)nullptr);
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::seconds(3)); // the measurement and the choice
    // Frames and CPU count only from here, after 3 s; cpu_per_s is process CPU per wall second,
    // where 1.0 is one full core.
    int f0 = frames;
    double c0 = cpu_self_s();
    auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    r.delivered = frames - f0;
    r.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    r.cpu_per_s = (cpu_self_s() - c0) / r.seconds;
    // The stats are read while the stream is still playing, before the sender and the player are
    // stopped.
    GetPlayStats(h, &r.st);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    stopPlay(h);
    unsetenv("VISTREL_DECODE_THREADS");
    return r;
}

int run_threads(int seconds)
{
    struct Case {
        const char* name;
        const char* file;
        int fps;
        const char* encode;
    } cases[] = {
        {"3840x2160 30 fps H.265, 1 slice", "threads_2160p30_h265.ts", 30,
         "-f lavfi -i testsrc2=size=3840x2160:rate=30 -t 8 -c:v libx265 -preset ultrafast -b:v 12M "
         "-x265-params keyint=30:min-keyint=30:bframes=0:slices=1:log-level=error"},
        {"1920x1080 60 fps H.264, 1 slice", "threads_1080p60_h264.ts", 60,
         "-f lavfi -i testsrc2=size=1920x1080:rate=60 -t 8 -c:v libx264 -preset veryfast -tune zerolatency -b:v 8M "
         "-maxrate 8M -bufsize 8M -g 60 -x264-params sliced-threads=0:slices=1"},
    };
    const std::string dir = VISTREL_BENCH_MEDIA_DIR;
    // Creates the media folder if it is missing.
    std::system(("mkdir -p '" + dir + "'").c_str());
    std::printf("decoder threading, %d s per run after 3 s of measuring; %d cores for the decoder\n", seconds,
                sp::DecoderCores());
    std::printf("  %-34s %-12s %9s %9s %14s %11s %18s %10s %8s\n", "stream", "threads", "decode ms", "period",
                "frame threads", "+delay ms", "sent / delivered", "dropped", "CPU %");
    for (const Case& c : cases) {
        const std::string file = dir + "/" + c.file;
        // A readable file is reused; otherwise the stream is encoded to .part and moved into place
        // only when ffmpeg succeeds, so an interrupted encode is never taken as done later.
        if (access(file.c_str(), R_OK) != 0) {
            std::printf("  encoding %s (once, into %s)...\n", c.name, dir.c_str());
            std::fflush(stdout);
            const std::string cmd = "ffmpeg -hide_banner -loglevel error -nostdin -y " + std::string(c.encode) +
                                    " -pix_fmt yuv420p -f mpegts '" + file + ".part' && mv '" + file + ".part' '" +
                                    file + "'";
            // A failed encode ends the threading runs with status 1.
            if (std::system(cmd.c_str()) != 0)
                return 1;
        }
        // Each stream plays twice: first on slice threads only, then with the player's own choice.
        for (bool slice_only : {true, false}) {
            ThreadsRun r = run_threads_case(file, seconds, slice_only);
            // The sent count is an estimate, seconds times fps rounded, e.g. 10.02 s at 60 fps
            // gives 601.
            std::printf("  %-34s %-12s %9.2f %9.2f %14d %11.1f %8d / %-8d %10llu %8.1f\n", c.name,
                        slice_only ? "slice only" : "chosen", r.st.decodeMsPerFrame, r.st.framePeriodMs,
                        r.st.frameThreads, r.st.addedDelayMs, int(r.seconds * c.fps + 0.5), r.delivered,
                        r.st.videoPacketsDropped, 100.0 * r.cpu_per_s);
            std::fflush(stdout);
        }
    }
    std::printf("(decode ms: mean CPU time of the decoding thread per picture on slice threads, first pictures; frame threads\n"
                " are taken above %.0f %% of the period; each extra frame thread delays every picture by one period)\n",
                100 * sp::kDecodeHeadroom);
    return 0;
}

// Hold time of the reorder window per datagram (ms, p50 / p99 / max), the datagrams arriving
// every `gap_us` in the order given (indexes into dgrams; missing ones are lost).
void print_reorder_row(const char* name, const std::vector<std::vector<uint8_t>>& dgrams,
                       const std::vector<size_t>& order, int64_t gap_us)
{
    sp::TsReorder r;
    std::vector<int64_t> arrival(dgrams.size(), 0);
    std::vector<double> held;
    int64_t now = 0;
    // A held datagram goes on from the window's own copy: known by its bytes.
    auto key = [](const uint8_t* d, size_t n) {
        // Xor each byte in, then multiply, over 64 bits.
        uint64_t h = 1469598103934665603ull;
        for (size_t i = 0; i < n; ++i)
            h = (h ^ d[i]) * 1099511628211ull;
        return h;
    };
    // Maps each sent datagram's hash to its index; datagrams with identical bytes share one entry,
    // the one later in order.
    std::map<uint64_t, size_t> index;
    for (size_t i : order)
        index[key(dgrams[i].data(), dgrams[i].size())] = i;
    // The window calls this for each datagram it lets go; the hold is now minus that datagram's
    // arrival, in ms, and bytes missing from the map are not counted.
    r.out = [&](const uint8_t* d, size_t n) {
        auto it = index.find(key(d, n));
        if (it != index.end())
            held.push_back(double(now - arrival[it->second]) / 1000.0);
    };
    for (size_t i : order) {
        // Time moves on one gap per datagram, and the window is ticked before the next push so it
        // can let go of whatever is due by then.
        now += gap_us;
        r.tick(now);
        arrival[i] = now;
        r.push(dgrams[i].data(), dgrams[i].size(), now);
    }
    // After the last arrival the window is ticked in 1 ms steps until it holds nothing.
    for (; r.held() > 0; now += 1000)
        r.tick(now);
    std::sort(held.begin(), held.end());
    // The index is p*size capped at the last element: 5000 holds give p50 held[2500] and p99
    // held[4950].
    auto pct = [&](double p) { return held.empty() ? 0.0 : held[std::min(held.size() - 1, size_t(p * held.size()))]; };
    std::printf("  %-34s %8.2f %8.2f %8.2f   %zu of %zu datagrams on\n", name, pct(0.5), pct(0.99),
                held.empty() ? 0.0 : held.back(), held.size(), order.size());
}

void print_row(const char* name, const Result& r)
{
    std::printf("  %-34s %8.2f %8.2f %8.2f %10.2f %7zu / %zu\n", name, r.lat.p50, r.lat.p95, r.lat.p99,
                r.cpu_per_min, r.sent, r.delivered);
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = 20;
    bool keep = false, threads = false;
    for (int i = 1; i < argc; ++i) {
        // A --seconds value below 2 becomes 2; any other argument prints the usage and exits with
        // 2.
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc)
            seconds = std::max(2, std::atoi(argv[++i]));
        else if (!std::strcmp(argv[i], "--keep"))
            keep = true;
        else if (!std::strcmp(argv[i], "--threads"))
            threads = true;
        else {
            std::printf("usage: %s [--seconds N] [--keep] [--threads]\n", argv[0]);
            return 2;
        }
    }
    if (threads)
        return run_threads(seconds);
    std::string file = "/tmp/player_bench_" + std::to_string(getpid()) + ".h264";
    // The encode lasts one second longer than a run, so there are at least seconds*30 units to
    // send.
    std::string cmd = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i testsrc2=size=1920x1080:rate=30 -t " +
                      std::to_string(seconds + 1) +
                      " -c:v libx264 -preset ultrafast -tune zerolatency -g 30 -b:v 8M -maxrate 8M -bufsize 4M "
                      "-x264-params slices=4 -pix_fmt yuv420p -f h264 " + file;
    std::printf("encoding %d s of 1920x1080 30 fps H.264 (4 slices, key frame every second)...\n", seconds + 1);
    if (std::system(cmd.c_str()) != 0)
        return 1;
    std::vector<uint8_t> data;
    // An unreadable file leaves data empty, and then there are no access units.
    if (FILE* f = fopen(file.c_str(), "rb")) {
        char buf[1 << 16];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            data.insert(data.end(), buf, buf + n);
        fclose(f);
    }
    if (!keep)
        unlink(file.c_str());
    std::vector<std::vector<uint8_t>> aus;
    {
        // The assembler passes each access unit to the lambda, which copies its bytes into aus;
        // the block ends the assembler before aus is used.
        sp::AuAssembler a(sp::EsCodec::H264, [&](sp::AccessUnit& au) { aus.push_back(au.data); });
        a.push(data.data(), data.size(), 0);
        a.boundary();
    }
    std::vector<Unit> raw;
    // Raw runs send each access unit as its own 1316-byte pieces, with no container.
    for (const auto& au : aus)
        raw.push_back(Unit{cut(au.data(), au.size(), 1316)});
    std::vector<Unit> ts = ts_units(aus);
    // Bit rate over the stream's length at 30 fps: e.g. 21 MB in 630 units (21 s) is 8.0 Mb/s.
    std::printf("%zu access units, %.2f Mb/s\n\n", aus.size(), data.size() * 8.0 / (aus.size() / 30.0) / 1e6);

    double ms_per_frame = 0;
    // The runs go one after another, each on its own port; the command-line runs add 700 ms of
    // start-up and up to 3 s of shutdown.
    Result limit = run_decode_only(aus, &ms_per_frame);
    Result raw_lib = run_player(raw, seconds, false);
    Result raw_cli = run_cli(raw, seconds, false);
    Result ts_lib = run_player(ts, seconds, true);
    Result ts_cli = run_cli(ts, seconds, true);

    std::printf("latency: from the datagram that completes a frame to the frame callback, ms\n");
    std::printf("  %-34s %8s %8s %8s %10s %s\n", "", "p50", "p95", "p99", "CPU s/min", "frames sent / delivered");
    print_row("limit: decode from memory", limit);
    print_row("streamplayer, UDP raw", raw_lib);
    print_row("ffmpeg CLI, UDP raw (no latency)", raw_cli);
    print_row("streamplayer, UDP TS", ts_lib);
    print_row("ffmpeg CLI, UDP TS (no latency)", ts_cli);
    std::printf("\ndecode-only time per frame: %.2f ms (wall, %d slice threads at most)\n", ms_per_frame, 4);
    // The amount above the decode-only p50 is what the UDP path and the player add.
    std::printf("UDP raw: p50 %.2f ms over the decode-only p50 (target <= 5), CPU %.2f vs ffmpeg CLI %.2f s/min\n",
                raw_lib.lat.p50 - limit.lat.p50, raw_lib.cpu_per_min, raw_cli.cpu_per_min);
    std::printf("UDP TS:  p50 %.2f ms over the decode-only p50 (target <= 5), CPU %.2f vs ffmpeg CLI %.2f s/min\n",
                ts_lib.lat.p50 - limit.lat.p50, ts_lib.cpu_per_min, ts_cli.cpu_per_min);
    std::printf("\nrates the frame callback reports (median after the first second; sent: 30 fps)\n");
    for (const auto& row : {std::make_pair("UDP raw", &raw_lib), std::make_pair("UDP TS", &ts_lib)})
        std::printf("  %-8s %6.2f fps, input %8.0f kb/s (sent %8.0f kb/s)\n", row.first, row.second->reported_fps,
                    row.second->reported_kbps, row.second->sent_kbps);

    // The reorder window on its own (the datagrams of the TS stream above, evenly paced).
    std::vector<std::vector<uint8_t>> dgrams;
    // Only datagrams whose size is a multiple of 188 bytes, that is whole TS packets, go to the
    // window.
    for (const Unit& u : ts)
        for (const auto& d : u.dgrams)
            if (d.size() % 188 == 0)
                dgrams.push_back(d);
    if (!dgrams.empty()) {
        // Spreads the datagrams evenly over the stream's length: e.g. 630 units (21 s) over 42000
        // datagrams puts them 500 us apart.
        const int64_t gap_us = int64_t(double(aus.size()) / 30.0 * 1e6 / double(dgrams.size()));
        std::vector<size_t> in_order, swapped, lossy;
        uint32_t seed = 7;
        // A linear congruential step from a fixed seed, with bits 8 to 23 of the state scaled into
        // [0, 1), so every run draws the same sequence.
        auto draw = [&] { return double((seed = seed * 1103515245u + 12345u) >> 8 & 0xffff) / 65536.0; };
        for (size_t i = 0; i < dgrams.size(); ++i)
            in_order.push_back(i);
        // Both orders take draws from one continuing sequence, so the lossy order is not simply
        // the swapped one with losses added.
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<size_t>& o = pass == 0 ? swapped : lossy;
            for (size_t i = 0; i < dgrams.size(); ++i) {
                const double x = draw();
                // A draw below 0.02 swaps a datagram with the next one and skips past it; in the
                // second pass a draw from 0.02 up to 0.03 drops it, which is 1 % lost.
                if (x < 0.02 && i + 1 < dgrams.size()) {
                    o.push_back(i + 1);
                    o.push_back(i);
                    ++i;
                } else if (pass == 1 && x < 0.03) {
                    continue; // lost
                } else {
                    o.push_back(i);
                }
            }
        }
        std::printf("\nreorder window of the UDP TS input: hold per datagram, ms (one every %.2f ms)\n",
                    double(gap_us) / 1000.0);
        std::printf("  %-34s %8s %8s %8s\n", "", "p50", "p99", "max");
        print_reorder_row("in order", dgrams, in_order, gap_us);
        print_reorder_row("2 % swapped", dgrams, swapped, gap_us);
        print_reorder_row("2 % swapped, 1 % lost", dgrams, lossy, gap_us);
    }
    return 0;
}
