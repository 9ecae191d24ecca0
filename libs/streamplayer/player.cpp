#include "player.h"

#include "decode_threads.h"
#include "snapshot.h"

#include <algorithm>
#include <cerrno>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <time.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
}

namespace sp {

namespace {

const AVRational kMicro{1, 1000000};
constexpr size_t kVideoQueueLive = 90;
constexpr size_t kVideoQueueReplay = 24;
constexpr size_t kAudioQueue = 200;

int64_t thread_cpu_us()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Median spacing of the timestamps seen, in ms; 0 when there are too few.
double stream_period_ms(std::vector<int64_t> pts, AVRational tb)
{
    std::sort(pts.begin(), pts.end());
    std::vector<int64_t> d;
    for (size_t i = 1; i < pts.size(); ++i)
        if (pts[i] > pts[i - 1])
            d.push_back(pts[i] - pts[i - 1]);
    if (d.size() < 3)
        return 0;
    std::nth_element(d.begin(), d.begin() + d.size() / 2, d.end());
    return 1000.0 * double(d[d.size() / 2]) * tb.num / tb.den;
}

AVPixelFormat pick_hw_format(AVCodecContext* ctx, const AVPixelFormat* fmts)
{
    const AVPixelFormat* want = static_cast<const AVPixelFormat*>(ctx->opaque);
    for (const AVPixelFormat* p = fmts; *p != AV_PIX_FMT_NONE; ++p) {
        if (want && *p == *want)
            return *p;
    }
    // The device cannot take this stream: the first software format the decoder offers.
    for (const AVPixelFormat* p = fmts; *p != AV_PIX_FMT_NONE; ++p) {
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(*p);
        if (d && !(d->flags & AV_PIX_FMT_FLAG_HWACCEL))
            return *p;
    }
    return fmts[0];
}

// The picture size (into par) that the codec's parser reads from a unit (`d` is padded).
void picture_size(AVCodecParameters* par, const uint8_t* d, int n)
{
    AVCodecParserContext* pc = av_parser_init(par->codec_id);
    AVCodecContext* cc = avcodec_alloc_context3(nullptr);
    if (pc && cc) {
        uint8_t* out = nullptr;
        int out_size = 0;
        pc->flags |= PARSER_FLAG_COMPLETE_FRAMES;
        av_parser_parse2(pc, cc, &out, &out_size, d, n, 0, 0, 0);
        par->width = pc->width > 0 ? pc->width : cc->width;
        par->height = pc->height > 0 ? pc->height : cc->height;
    }
    av_parser_close(pc);
    avcodec_free_context(&cc);
}

// The H.264 unit (Annex-B) holds exactly one coded slice: its picture is not cut into slices.
bool one_h264_slice(const AVPacket* pkt)
{
    if (!pkt || !pkt->data)
        return false;
    const size_t n = size_t(pkt->size);
    int slices = 0, sc = 0;
    for (long p = find_start_code(pkt->data, n, 0, &sc); p >= 0;) {
        const size_t h = size_t(p) + size_t(sc);
        if (h >= n)
            break;
        const int t = nal_type(EsCodec::H264, pkt->data + h);
        if (t == 1 || t == 5)
            ++slices;
        p = find_start_code(pkt->data, n, h, &sc);
    }
    return slices == 1;
}

// The parameter sets a key unit (Annex-B) carries, in Annex-B form; empty unless it carries every
// one the codec needs. *shape: the same sets in a form that compares (each without its start
// code and trailing zero bytes, after its length).
std::vector<uint8_t> key_param_sets(EsCodec c, const uint8_t* d, size_t n, std::vector<uint8_t>* shape)
{
    ParamSets sets;
    if ((sets.take(c, d, n) & ParamSets::needed(c)) != ParamSets::needed(c))
        return {};
    std::vector<uint8_t> ps = sets.annexb();
    shape->clear();
    int sc = 0;
    for (long p = find_start_code(ps.data(), ps.size(), 0, &sc); p >= 0;) {
        const size_t h = size_t(p) + size_t(sc);
        int next_sc = 0;
        const long next = find_start_code(ps.data(), ps.size(), h, &next_sc);
        size_t end = next < 0 ? ps.size() : size_t(next);
        while (end > h && ps[end - 1] == 0)
            --end;
        const uint32_t len = uint32_t(end - h);
        for (int i = 3; i >= 0; --i)
            shape->push_back(uint8_t(len >> (8 * i)));
        shape->insert(shape->end(), ps.begin() + long(h), ps.begin() + long(end));
        p = next;
        sc = next_sc;
    }
    return ps;
}

} // namespace

Player::Player(int handle, Kind kind)
    : handle_(handle), kind_(kind), vq_(kind == Kind::Replay ? kVideoQueueReplay : kVideoQueueLive),
      aq_(kAudioQueue)
{
    live_ = kind != Kind::Replay;
    vpar_ = avcodec_parameters_alloc();
    apar_ = avcodec_parameters_alloc();
    es_.on_kind = [this](StreamKind k) {
        if (k == StreamKind::AnnexB) {
            vtb_ = kMicro;
        } else {
            vtb_ = {1, 90000};
            atb_ = {1, 90000};
        }
    };
    es_.on_video_codec = [this](EsCodec c) {
        const bool changed = es_codec_ != EsCodec::Unknown && es_codec_ != c;
        es_codec_ = c;
        vpar_->codec_type = AVMEDIA_TYPE_VIDEO;
        vpar_->codec_id = c == EsCodec::H265 ? AV_CODEC_ID_HEVC : AV_CODEC_ID_H264;
        live_codec_.store(int(vpar_->codec_id));
        if (changed)
            on_codec_change();
    };
    es_.on_access_unit = [this](AccessUnit& au) { on_access_unit(au); };
    reorder_.out = [this](const uint8_t* d, size_t n) { ingest(d, n, reorder_.arrival(), true); };
    es_.on_audio_pes = [this](AVCodecID c, const AudioPes& pes) { on_audio_pes(c, pes); };
}

Player::~Player()
{
    shutdown();
    if (fd_ >= 0)
        ::close(fd_);
    avformat_close_input(&fmt_);
    av_parser_close(aparser_);
    avcodec_free_context(&aparser_ctx_);
    avcodec_parameters_free(&vpar_);
    avcodec_parameters_free(&apar_);
    av_frame_free(&last_frame_);
}

int Player::interrupt_cb(void* opaque)
{
    Player* p = static_cast<Player*>(opaque);
    if (p->stop_.load(std::memory_order_relaxed))
        return 1;
    return p->deadline_us_ && now_us() > p->deadline_us_;
}

// ---------------------------------------------------------------------------------------------
// Opening

bool Player::open_udp(const std::string& url, int port_in, const std::string& local_ip)
{
    std::string host;
    int port = 0;
    if (!parse_udp_address(url, port_in, &host, &port))
        return false;
    in_addr group{};
    bool multicast = inet_pton(AF_INET, host.c_str(), &group) == 1 && IN_MULTICAST(ntohl(group.s_addr));

    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        return false;
    int one = 1;
    if (multicast)
        setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Each datagram's time of arrival from the kernel (see input_udp_or_pull).
    setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
    int size = 8 << 20;
    if (setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(uint16_t(port));
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    if (multicast) {
        ip_mreq mreq{};
        mreq.imr_multiaddr = group;
        if (local_ip.empty() || inet_pton(AF_INET, local_ip.c_str(), &mreq.imr_interface) != 1)
            mreq.imr_interface.s_addr = htonl(INADDR_ANY);
        if (setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq) != 0) {
            // The given interface may not carry the group: let the routing table choose.
            mreq.imr_interface.s_addr = htonl(INADDR_ANY);
            if (setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq) != 0) {
                ::close(fd_);
                fd_ = -1;
                return false;
            }
        }
    }
    return true;
}

bool Player::open_rtsp(const std::string& url, const std::string& options)
{
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "max_delay", "100000", 0);
    av_dict_set(&opts, "analyzeduration", "1000000", 0);
    av_dict_set(&opts, "probesize", "1000000", 0);
    int64_t limit_us = 5000000;
    for (const auto& kv : parse_options(options)) {
        av_dict_set(&opts, kv.first.c_str(), kv.second.c_str(), 0);
        if (kv.first == "timeout")
            limit_us = parse_timeout_us(kv.second, limit_us);
    }
    fmt_ = avformat_alloc_context();
    if (!fmt_) {
        av_dict_free(&opts);
        return false;
    }
    fmt_->interrupt_callback.callback = &Player::interrupt_cb;
    fmt_->interrupt_callback.opaque = this;
    deadline_us_ = now_us() + limit_us;
    int r = avformat_open_input(&fmt_, url.c_str(), nullptr, &opts);
    av_dict_free(&opts);
    if (r < 0) {
        deadline_us_ = 0;
        return false; // fmt_ freed by FFmpeg
    }
    r = avformat_find_stream_info(fmt_, nullptr);
    vstream_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    deadline_us_ = 0;
    if (r < 0 || vstream_ < 0) {
        avformat_close_input(&fmt_);
        return false;
    }
    return true;
}

void Player::start()
{
    // Each thread keeps the player alive: stopPlay from inside a callback lets that thread
    // finish on its own instead of joining itself.
    auto self = shared_from_this();
    // Threads are named "sp<handle> <part>" (the decoder's own threads take the name of the
    // thread that opens it), so that profilers and benchmarks tell players apart.
    auto named = [self](const char* part, void (Player::*run)()) {
        return std::thread([self, part, run] {
            char name[16];
            std::snprintf(name, sizeof name, "sp%d %s", self->handle_, part);
            pthread_setname_np(pthread_self(), name);
            ((*self).*run)();
        });
    };
    // Consumers first: the input thread looks at whether an audio thread runs.
    video_th_ = named("dec", &Player::video_loop);
    if (on_audio && kind_ != Kind::Replay)
        audio_th_ = named("aud", &Player::audio_loop);
    if (kind_ == Kind::Udp || kind_ == Kind::Pull)
        input_th_ = named("in", &Player::input_udp_or_pull);
    else
        input_th_ = named("in", &Player::input_demux);
}

void Player::shutdown()
{
    stop_ = true;
    vq_.close();
    aq_.close();
    {
        std::lock_guard<std::mutex> lk(clock_mtx_);
        clock_cv_.notify_all();
    }
    auto finish = [](std::thread& t) {
        if (!t.joinable())
            return;
        if (t.get_id() == std::this_thread::get_id())
            t.detach(); // stopPlay from inside this player's own callback
        else
            t.join();
    };
    finish(input_th_);
    finish(video_th_);
    finish(audio_th_);
    std::lock_guard<std::mutex> lk(rec_mtx_);
    close_recording(rec_prev_);
    close_recording(rec_);
}

// ---------------------------------------------------------------------------------------------
// Byte-stream input: UDP datagrams or pulled bytes

void Player::count_bytes(size_t n, int64_t now)
{
    rate_win_.emplace_back(now, n);
    rate_sum_ += n;
    while (!rate_win_.empty() && rate_win_.front().first < now - 1000000) {
        rate_sum_ -= rate_win_.front().second;
        rate_win_.pop_front();
    }
    kbps_.store(int(rate_sum_ * 8 / 1000), std::memory_order_relaxed);
}

void Player::input_udp_or_pull()
{
    std::vector<uint8_t> buf(65536);
    while (!stop_.load(std::memory_order_relaxed)) {
        if (kind_ == Kind::Pull) {
            int n = on_pull ? on_pull(buf.data(), int(buf.size())) : 0;
            if (n <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
                continue;
            }
            if (size_t(n) > buf.size())
                n = int(buf.size());
            ingest(buf.data(), size_t(n), now_us(), false);
            continue;
        }
        // Datagrams held for one that came late go on at their time at the latest.
        int wait_ms = 20;
        const int64_t due = reorder_.deadline();
        if (due != TsReorder::kNone)
            wait_ms = int(std::clamp<int64_t>((due - now_us() + 999) / 1000, 0, 20));
        pollfd pfd{fd_, POLLIN, 0};
        int r = ::poll(&pfd, 1, wait_ms);
        for (int i = 0; r > 0 && i < 256 && !stop_.load(std::memory_order_relaxed); ++i) {
            iovec iov{buf.data(), buf.size()};
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
            msghdr msg{};
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            ssize_t n = ::recvmsg(fd_, &msg, 0);
            if (n <= 0)
                break;
            reorder_.push(buf.data(), size_t(n), arrival_time(msg));
        }
        reorder_.tick(now_us());
    }
    // End of input: nothing more will come. Recording is finalised by stopPlay.
    reorder_.flush();
    es_.end();
}

int64_t Player::arrival_time(msghdr& msg)
{
    // The input thread may read a datagram well after it came (a busy machine): its time is
    // the kernel's, moved onto the now_us() clock, wherever the kernel gives a sound one.
    const int64_t now = now_us();
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS)
            continue;
        timespec came{}, real{};
        std::memcpy(&came, CMSG_DATA(c), sizeof came);
        clock_gettime(CLOCK_REALTIME, &real);
        const int64_t age = (int64_t(real.tv_sec) - came.tv_sec) * 1000000 + (real.tv_nsec - came.tv_nsec) / 1000;
        if (age >= 0 && age < 10000000)
            return now - age;
    }
    return now;
}

void Player::ingest(const uint8_t* d, size_t n, int64_t now, bool datagram)
{
    count_bytes(n, now);
    // Datagrams put back in order may have come before the last one handed on.
    last_arrival_ = std::max(last_arrival_, now);
    {
        std::lock_guard<std::mutex> lk(rec_mtx_);
        if (rec_ && !rec_->is_mp4()) {
            rec_->raw(d, n);
            close_failed_recordings();
        }
    }
    // The raw recording takes the bytes as they came; the parsers may hold them until the
    // stream tells what it is.
    es_.push(d, n, now, datagram);
}

void Player::on_codec_change()
{
    // The video thread opens a decoder for the new codec (live_codec_); it starts on the new
    // stream's first key frame. A recording goes on into a new file there (record_video).
    video_need_key_ = true;
    video_behind_ = false;
}

void Player::on_access_unit(AccessUnit& au)
{
    AVPacket* pkt = av_packet_alloc();
    if (!pkt || av_new_packet(pkt, int(au.data.size())) < 0) {
        av_packet_free(&pkt);
        return;
    }
    memcpy(pkt->data, au.data.data(), au.data.size());
    int64_t pts = au.pts;
    if (pts == AV_NOPTS_VALUE)
        pts = av_rescale_q(last_arrival_, kMicro, vtb_);
    pkt->pts = pts;
    // With B-frames the pictures come in decode order: their decode time is the stream's DTS.
    pkt->dts = au.pts != AV_NOPTS_VALUE && au.dts != AV_NOPTS_VALUE ? au.dts : pts;
    if (au.key)
        pkt->flags |= AV_PKT_FLAG_KEY;
    // An elementary stream's units carry their arrival time (a unit that began behind another
    // one in the same pulled bytes has none: it came with them); a TS unit has the time of its
    // PES (none when the PES header was lost) and arrived with the latest bytes.
    const bool own_time = es_.kind() == StreamKind::Ts && au.pts != AV_NOPTS_VALUE;
    const int64_t arrival = es_.kind() == StreamKind::AnnexB && au.pts != AV_NOPTS_VALUE ? au.pts : last_arrival_;
    if (au.joining) {
        // Before the stream's first key picture this player saw: of use only to a recording that
        // goes on from another player of the same stream (a reopen), whose file holds the
        // pictures these refer to. Never decoded.
        record_video(pkt, arrival, own_time ? av_rescale_q(pkt->dts, vtb_, kMicro) : DueClock::kNone, own_time,
                     !au.damaged, true);
        av_packet_free(&pkt);
        st_dropped_.fetch_add(1, std::memory_order_relaxed); // skipped while waiting for a key picture
        return;
    }
    record_video(pkt, arrival, own_time ? av_rescale_q(pkt->dts, vtb_, kMicro) : DueClock::kNone, own_time, !au.damaged);
    // A damaged unit, and those after it that refer to its pictures, go to the decoder as they
    // came: it conceals what was lost, and the picture moves on. It waits for a key picture only
    // where it cannot go on: before the stream's first one with its parameter sets (the
    // assembler starts there), after a change of codec (on_codec_change), after units the full
    // queue refused (queue_video), and where the decoder cannot take damaged data safely
    // (video_loop). The mark is the video thread's alone: it is taken off before decoding.
    if (au.damaged)
        pkt->flags |= AV_PKT_FLAG_CORRUPT;
    queue_video(pkt);
    if (on_sei)
        report_sei(au.data.data(), au.data.size());
}

void Player::record_video(const AVPacket* pkt, int64_t arrival, int64_t stream_us, bool own_time, bool whole,
                          bool joining)
{
    std::lock_guard<std::mutex> lk(rec_mtx_);
    // The recording's due clock learns from every frame, recorded or not.
    const int64_t due = rec_state_.due.due(stream_us, arrival);
    if (joining) {
        // A unit before this player's first key picture goes on in a file begun before it.
        if (!rec_state_.went_on || !rec_ || !rec_->is_mp4() || rec_->needs_header())
            return;
    } else if (pkt->flags & AV_PKT_FLAG_KEY) {
        rec_state_.went_on = false;
    }
    if (!rec_)
        return;
    if (!rec_->is_mp4()) {
        // A byte stream's raw file takes the bytes as they came (ingest); a demuxed stream's
        // takes its units from a key frame on, with the session's parameter sets first.
        if (kind_ == Kind::Udp || kind_ == Kind::Pull)
            return;
        if (!rec_state_.raw_started && (pkt->flags & AV_PKT_FLAG_KEY)) {
            rec_state_.raw_started = true;
            if (vpar_->extradata_size > 3 && vpar_->extradata[0] == 0 && vpar_->extradata[1] == 0)
                rec_->raw(vpar_->extradata, size_t(vpar_->extradata_size));
        }
        if (rec_state_.raw_started)
            rec_->raw(pkt->data, size_t(pkt->size));
        close_failed_recordings();
        return;
    }
    const int codec = int(vpar_->codec_id);
    if (pkt->flags & AV_PKT_FLAG_KEY) {
        // A unit that lost bytes on the way may hold cut parameter sets: it tells no new shape.
        std::vector<uint8_t> shape;
        if (es_codec_ != EsCodec::Unknown && whole)
            key_param_sets(es_codec_, pkt->data, size_t(pkt->size), &shape);
        if (rec_prev_ && !rec_prev_->describes(codec, shape)) {
            // The file before a split describes another stream: it ends here, and the new file
            // takes this frame and the rest of the old one's share.
            rec_->go_on_from(*rec_prev_);
            close_recording(rec_prev_);
        }
        if (!rec_->needs_header() && !rec_->failed()) {
            if (!rec_->describes(codec, shape))
                go_on_in_new_file();
            else
                rec_->learn_shape(shape); // a file begun with a damaged key frame
        }
        if (rec_ && rec_->needs_header() && rec_->came_after_open(due)) {
            AVCodecParameters* par = file_params(pkt, &shape);
            if (!whole)
                shape.clear(); // learned from the next whole key frame
            // A stream that declares sound it has not sent yet: the header waits for its
            // parameters (a file of pictures only would leave out all of its sound).
            const bool sound_to_come = !has_audio_ && es_.audio_declared() != AV_CODEC_ID_NONE;
            if (par && (sound_to_come ? rec_->begin(par, vtb_, arrival, std::move(shape))
                                      : rec_->start(par, vtb_, has_audio_ ? apar_ : nullptr, atb_, std::move(shape))))
                close_recording(rec_prev_); // the file before ends where this one begins
            avcodec_parameters_free(&par);
        }
    }
    if (rec_ && rec_->awaited_too_long(arrival))
        rec_->start_awaited(nullptr, atb_); // the declared sound does not come: pictures only
    // Right after a break of the stream's time the due clock cannot tell yet whether the frames
    // came with a backlog: the frames after them tell it.
    const bool told = rec_state_.due.told();
    if (rec_prev_ && rec_prev_->takes(codec))
        rec_prev_->video(pkt, vtb_, arrival, due, own_time, told);
    if (rec_ && rec_->takes(codec))
        rec_->video(pkt, vtb_, arrival, due, own_time, told);
    close_failed_recordings();
}

AVCodecParameters* Player::file_params(const AVPacket* key, std::vector<uint8_t>* shape)
{
    AVCodecParameters* par = avcodec_parameters_alloc();
    if (!par)
        return nullptr;
    // In-band parameter sets: the key unit carries the latest (the assembler, or
    // fill_param_sets, put them in where the stream did not); else those known of the stream.
    std::vector<uint8_t> ps;
    if (es_codec_ != EsCodec::Unknown) {
        ps = key_param_sets(es_codec_, key->data, size_t(key->size), shape);
        if (ps.empty() && es_.assembler())
            ps = es_.assembler()->parameter_sets();
    }
    if (ps.empty()) {
        avcodec_parameters_copy(par, vpar_);
    } else {
        par->codec_type = AVMEDIA_TYPE_VIDEO;
        par->codec_id = vpar_->codec_id;
        par->extradata = static_cast<uint8_t*>(av_mallocz(ps.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (par->extradata) {
            memcpy(par->extradata, ps.data(), ps.size());
            par->extradata_size = int(ps.size());
        }
        // The picture size the key unit's sets tell; a file needs it in its header: without
        // one, it begins at a later key frame.
        picture_size(par, key->data, key->size);
        if ((par->width <= 0 || par->height <= 0) && shape->empty()) {
            par->width = vpar_->width;
            par->height = vpar_->height;
        }
    }
    if (par->width <= 0 || par->height <= 0)
        avcodec_parameters_free(&par);
    return par;
}

void Player::go_on_in_new_file()
{
    // The recording's files are numbered from its first one's name: rec.mp4, rec_1.mp4,
    // rec_2.mp4 (a name of the recording that is gone from the disk is not taken again).
    std::string next = rec_state_.files.empty() ? rec_->path() : unique_path(rec_state_.files.front());
    if (std::find(rec_state_.files.begin(), rec_state_.files.end(), next) != rec_state_.files.end())
        next = rec_->path();
    std::unique_ptr<Recorder> before = std::move(rec_);
    std::string err;
    rec_ = Recorder::open(next, Recorder::Mp4, &err);
    if (rec_) {
        rec_->go_on_from(*before);
        rec_state_.path = rec_->path();
        rec_state_.files.push_back(rec_state_.path);
    } else {
        rec_state_.failed_path = unique_path(next);
        rec_state_.error = err.empty() ? std::string("cannot open the file") : err;
    }
    close_recording(before);
}

void Player::report_sei(const uint8_t* d, size_t n)
{
    int codec = es_codec_ == EsCodec::H265 ? 1 : 0;
    for_each_sei_unit(es_codec_, d, n, sei_buf_, [&](const uint8_t* u, size_t len) {
        on_sei(const_cast<uint8_t*>(u), int(len), codec);
    });
}

namespace {
// The length of the ADTS frame at d (0: no ADTS header there).
size_t adts_length(const uint8_t* d, size_t n)
{
    if (n < 7 || d[0] != 0xff || (d[1] & 0xf6) != 0xf0 || ((d[2] >> 2) & 0xf) > 12)
        return 0;
    const size_t len = size_t(d[3] & 3) << 11 | size_t(d[4]) << 3 | size_t(d[5]) >> 5;
    return len >= 7 ? len : 0;
}
} // namespace

void Player::on_audio_pes(AVCodecID codec, const AudioPes& pes)
{
    if (codec != AV_CODEC_ID_AAC) {
        on_audio_parsed(codec, pes.data, pes.size, pes.pts);
        return;
    }
    // AAC in ADTS frames, split here by their own lengths: a PES holds several frames (as a
    // muxer packs them, its time stamp the first one's), or a frame goes on in the next PES.
    if (pes.tail) {
        // Bytes after a loss: they begin within a frame. The frames found from the first
        // header on whose lengths lead exactly to their end end where the next PES begins.
        for (size_t p = 0; p + 7 <= pes.size; ++p) {
            std::vector<std::pair<size_t, size_t>> frames;
            size_t q = p, len = 0;
            while (q < pes.size && (len = adts_length(pes.data + q, pes.size - q)) > 0 && q + len <= pes.size) {
                frames.emplace_back(q, len);
                q += len;
            }
            if (frames.empty() || q != pes.size)
                continue;
            int64_t total = 0;
            for (const auto& f : frames)
                total += audio_frame_ticks(codec, pes.data + f.first, f.second);
            int64_t t = pes.end - total;
            for (const auto& f : frames) {
                const int64_t ticks = audio_frame_ticks(codec, pes.data + f.first, f.second);
                emit_audio(codec, pes.data + f.first, f.second, t, ticks);
                t += ticks;
            }
            audio_next_pts_ = pes.end;
            break;
        }
        adts_carry_.clear();
        return;
    }
    // A frame begun in the PES before goes on here; the PES's time is that of the first frame
    // that begins in it.
    const size_t carried = adts_carry_.size();
    adts_carry_.insert(adts_carry_.end(), pes.data, pes.data + pes.size);
    const uint8_t* d = adts_carry_.data();
    const size_t n = adts_carry_.size();
    size_t p = 0;
    bool stamp = pes.pts != AV_NOPTS_VALUE;
    while (p + 7 <= n) {
        const size_t len = adts_length(d + p, n - p);
        if (len == 0) {
            ++p; // not a frame's start: look for the next one
            continue;
        }
        if (p + len > n)
            break; // goes on in the next PES
        int64_t t = audio_next_pts_;
        if (p >= carried && stamp) {
            t = pes.pts;
            stamp = false;
        }
        const int64_t ticks = audio_frame_ticks(codec, d + p, len);
        emit_audio(codec, d + p, len, t, ticks);
        audio_next_pts_ = t != AV_NOPTS_VALUE && ticks > 0 ? t + ticks : AV_NOPTS_VALUE;
        p += len;
    }
    if (pes.cut || p >= n)
        adts_carry_.clear(); // a frame cut by a loss is left out
    else
        adts_carry_.erase(adts_carry_.begin(), adts_carry_.begin() + long(p));
    if (adts_carry_.size() > (1u << 16))
        adts_carry_.clear();
}

void Player::emit_audio(AVCodecID codec, const uint8_t* d, size_t n, int64_t pts, int64_t ticks)
{
    if (!has_audio_) {
        apar_->codec_type = AVMEDIA_TYPE_AUDIO;
        apar_->codec_id = codec;
        if (codec == AV_CODEC_ID_AAC)
            aac_par_from_adts(d, n, apar_);
        has_audio_ = true;
    }
    AVPacket* pkt = av_packet_alloc();
    if (!pkt || av_new_packet(pkt, int(n)) < 0) {
        av_packet_free(&pkt);
        return;
    }
    memcpy(pkt->data, d, n);
    pkt->pts = pkt->dts = pts;
    pkt->duration = ticks;
    record_audio(pkt);
    queue_audio(pkt);
}

void Player::on_audio_parsed(AVCodecID codec, const uint8_t* d, size_t n, int64_t pts)
{
    if (!aparser_) {
        aparser_ = av_parser_init(codec);
        aparser_ctx_ = avcodec_alloc_context3(nullptr);
        if (!aparser_ || !aparser_ctx_)
            return;
        aparser_ctx_->codec_id = codec;
    }
    while (n > 0) {
        uint8_t* out = nullptr;
        int out_size = 0;
        int used = av_parser_parse2(aparser_, aparser_ctx_, &out, &out_size, d, int(n), pts, pts, 0);
        if (used < 0)
            break;
        d += used;
        n -= size_t(used);
        pts = AV_NOPTS_VALUE;
        if (out_size > 0) {
            // A PES may hold several frames, its time stamp the first one's: each frame after
            // it begins where the one before it ended.
            const int64_t stamped = aparser_->pts;
            const int64_t t = stamped != AV_NOPTS_VALUE ? stamped : audio_next_pts_;
            const int64_t ticks = audio_frame_ticks(codec, out, size_t(out_size));
            emit_audio(codec, out, size_t(out_size), t, ticks);
            audio_next_pts_ = t != AV_NOPTS_VALUE && ticks > 0 ? t + ticks : AV_NOPTS_VALUE;
        }
        if (used == 0 && out_size == 0)
            break;
    }
}

int64_t Player::audio_frame_ticks(AVCodecID codec, const uint8_t* d, size_t n) const
{
    // How long a frame lasts, in the audio time base: an ADTS header tells its samples (1024 a
    // raw data block) and rate; other codecs as their parser learned them.
    int64_t samples = 0, rate = 0;
    static const int kRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                                   16000, 12000, 11025, 8000,  7350,  0,     0,     0};
    if (codec == AV_CODEC_ID_AAC && n >= 7 && d[0] == 0xff && (d[1] & 0xf6) == 0xf0) {
        rate = kRates[(d[2] >> 2) & 0xf];
        samples = 1024 * ((d[6] & 3) + 1);
    } else if (aparser_ctx_) {
        rate = aparser_ctx_->sample_rate;
        samples = aparser_->duration > 0 ? aparser_->duration : aparser_ctx_->frame_size;
    }
    if (rate <= 0 || samples <= 0)
        return 0;
    return av_rescale_q(samples, AVRational{1, int(rate)}, atb_);
}

void Player::record_audio(const AVPacket* pkt)
{
    // The one way a sound frame reaches the recording, from every input: the files take it
    // beside the pictures that came before it (Recorder::audio).
    std::lock_guard<std::mutex> lk(rec_mtx_);
    if (rec_ && rec_->awaiting_audio() && has_audio_)
        rec_->start_awaited(apar_, atb_); // the header waited for this sound's parameters
    if (rec_prev_)
        rec_prev_->audio(pkt, atb_);
    if (rec_ && rec_->is_mp4())
        rec_->audio(pkt, atb_);
    close_failed_recordings();
}

void Player::queue_video(AVPacket* pkt)
{
    if (video_need_key_) {
        if (!(pkt->flags & AV_PKT_FLAG_KEY)) {
            av_packet_free(&pkt);
            st_dropped_.fetch_add(1, std::memory_order_relaxed);
            if (video_behind_)
                st_behind_.fetch_add(1, std::memory_order_relaxed);
            return;
        }
        video_need_key_ = false;
        video_behind_ = false;
    }
    if (vq_.push(pkt, !live_)) {
        st_packets_.fetch_add(1, std::memory_order_relaxed);
    } else {
        // The decoder cannot keep up: what is queued still plays, then the next key frame.
        st_dropped_.fetch_add(1, std::memory_order_relaxed);
        st_behind_.fetch_add(1, std::memory_order_relaxed);
        video_need_key_ = true;
        video_behind_ = true;
    }
}

void Player::fill_param_sets(AVPacket* pkt)
{
    const bool annexb = pkt->size > 4 && pkt->data[0] == 0 && pkt->data[1] == 0 &&
                        (pkt->data[2] == 1 || (pkt->data[2] == 0 && pkt->data[3] == 1));
    if (es_codec_ == EsCodec::Unknown || !(pkt->flags & AV_PKT_FLAG_KEY) || !annexb)
        return;
    const unsigned carried = demux_ps_.take(es_codec_, pkt->data, size_t(pkt->size));
    std::vector<uint8_t> unit(pkt->data, pkt->data + pkt->size);
    AVPacket* whole = nullptr;
    if (!demux_ps_.fill(es_codec_, unit, carried) || !(whole = av_packet_alloc()) ||
        av_new_packet(whole, int(unit.size())) < 0 || av_packet_copy_props(whole, pkt) < 0) {
        av_packet_free(&whole);
        return;
    }
    memcpy(whole->data, unit.data(), unit.size());
    av_packet_unref(pkt);
    av_packet_move_ref(pkt, whole);
    av_packet_free(&whole);
}

void Player::queue_audio(AVPacket* pkt)
{
    if (!on_audio || !audio_th_.joinable()) {
        av_packet_free(&pkt);
        return;
    }
    aq_.push(pkt, false);
}

// ---------------------------------------------------------------------------------------------
// Demuxed input: RTSP and replay

void Player::input_demux()
{
    if (kind_ == Kind::Replay) {
        fmt_ = avformat_alloc_context();
        if (fmt_) {
            fmt_->interrupt_callback.callback = &Player::interrupt_cb;
            fmt_->interrupt_callback.opaque = this;
        }
        bool ok = fmt_ && avformat_open_input(&fmt_, replay_path.c_str(), nullptr, nullptr) >= 0;
        if (ok && avformat_find_stream_info(fmt_, nullptr) < 0)
            ok = false;
        if (ok) {
            vstream_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
            ok = vstream_ >= 0;
        }
        if (!ok) {
            vq_.push_eof(); // the video thread ends and reports the end
            return;
        }
    }
    AVStream* vs = fmt_->streams[vstream_];
    avcodec_parameters_copy(vpar_, vs->codecpar);
    vtb_ = vs->time_base;
    es_codec_ = vpar_->codec_id == AV_CODEC_ID_HEVC ? EsCodec::H265
                : vpar_->codec_id == AV_CODEC_ID_H264 ? EsCodec::H264
                                                      : EsCodec::Unknown;
    // The parameter sets of the session's description (in Annex-B form for a live stream).
    if (es_codec_ != EsCodec::Unknown && kind_ == Kind::Rtsp && vpar_->extradata)
        demux_ps_.take(es_codec_, vpar_->extradata, size_t(vpar_->extradata_size));
    if (kind_ == Kind::Rtsp) {
        astream_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, vstream_, nullptr, 0);
        if (astream_ >= 0) {
            avcodec_parameters_copy(apar_, fmt_->streams[astream_]->codecpar);
            atb_ = fmt_->streams[astream_]->time_base;
            has_audio_ = true;
        }
    }
    if (kind_ == Kind::Replay) {
        int64_t dur = fmt_->duration;
        if (dur == AV_NOPTS_VALUE || dur <= 0) {
            if (vs->duration != AV_NOPTS_VALUE && vs->duration > 0)
                dur = av_rescale_q(vs->duration, vs->time_base, AV_TIME_BASE_Q);
        }
        g_replay_duration_ms = dur > 0 ? unsigned(dur / 1000) : 0u;
        std::lock_guard<std::mutex> lk(cb_mtx_);
        if (!rp_ended_ && !stop_) {
            rp_started_ = true;
            if (on_started)
                on_started();
        }
    }

    AVPacket* pkt = av_packet_alloc();
    int read_result = pkt ? 0 : AVERROR(ENOMEM);
    while (pkt && !stop_.load(std::memory_order_relaxed)) {
        int r = av_read_frame(fmt_, pkt);
        if (r == AVERROR(EAGAIN)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            continue;
        }
        if (r < 0) {
            read_result = r;
            break;
        }
        int64_t now = now_us();
        count_bytes(size_t(pkt->size), now);
        if (pkt->stream_index == vstream_) {
            if (kind_ == Kind::Rtsp)
                fill_param_sets(pkt);
            const int64_t stamp = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : pkt->pts;
            record_video(pkt, now, stamp != AV_NOPTS_VALUE ? av_rescale_q(stamp, vtb_, kMicro) : DueClock::kNone, true);
            if (on_sei && es_codec_ != EsCodec::Unknown && kind_ != Kind::Replay)
                report_sei(pkt->data, size_t(pkt->size));
            AVPacket* q = av_packet_alloc();
            if (q) {
                av_packet_move_ref(q, pkt);
                queue_video(q);
            }
        } else if (pkt->stream_index == astream_ && astream_ >= 0) {
            record_audio(pkt);
            AVPacket* q = av_packet_alloc();
            if (q) {
                av_packet_move_ref(q, pkt);
                queue_audio(q);
            }
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    if (!stop_) {
        // End of stream: the file is complete now.
        {
            std::lock_guard<std::mutex> lk(rec_mtx_);
            close_recording(rec_prev_);
            close_recording(rec_);
        }
        if (read_result == AVERROR_EOF) {
            end_reason_ = "end of stream";
        } else {
            char text[AV_ERROR_MAX_STRING_SIZE] = {};
            av_strerror(read_result, text, sizeof text);
            end_reason_ = std::string("read failed: ") + text;
        }
        vq_.push_eof();
        aq_.push_eof();
    }
}

// ---------------------------------------------------------------------------------------------
// Decoding

AVCodecContext* Player::open_video_decoder(int frame_threads, const AVPacket* first, bool one_thread)
{
    // A byte stream's codec may change while it plays (the input thread's live_codec_); its
    // parameters carry nothing else. A demuxed stream's parameters are fixed at its opening.
    const bool byte_stream = kind_ == Kind::Udp || kind_ == Kind::Pull;
    const AVCodecID id = byte_stream ? AVCodecID(live_codec_.load()) : vpar_->codec_id;
    if (id == AV_CODEC_ID_NONE)
        return nullptr;
    const AVCodec* codec = avcodec_find_decoder(id);
    AVBufferRef* hw = nullptr;
    static AVPixelFormat cuda_fmt = AV_PIX_FMT_CUDA;
    static AVPixelFormat qsv_fmt = AV_PIX_FMT_QSV;
    const AVPixelFormat* want = nullptr;
    if (decode_flag & DECODE_CUDA) {
        if (av_hwdevice_ctx_create(&hw, AV_HWDEVICE_TYPE_CUDA, nullptr, nullptr, 0) >= 0)
            want = &cuda_fmt;
    } else if (decode_flag & DECODE_QSV) {
        const char* name = id == AV_CODEC_ID_HEVC ? "hevc_qsv" : "h264_qsv";
        const AVCodec* q = avcodec_find_decoder_by_name(name);
        if (q && av_hwdevice_ctx_create(&hw, AV_HWDEVICE_TYPE_QSV, nullptr, nullptr, 0) >= 0) {
            codec = q;
            want = &qsv_fmt;
        }
    }
    for (int attempt = 0; attempt < 2 && codec; ++attempt) {
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        if (!ctx)
            break;
        if (!byte_stream)
            avcodec_parameters_to_context(ctx, vpar_);
        ctx->pkt_timebase = vtb_;
        if (hw) {
            ctx->hw_device_ctx = av_buffer_ref(hw);
            ctx->opaque = const_cast<AVPixelFormat*>(want);
            ctx->get_format = pick_hw_format;
        } else if (one_thread) {
            ctx->thread_count = 1;
        } else if (frame_threads > 0) {
            ctx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
            ctx->thread_count = frame_threads;
        } else if (id == AV_CODEC_ID_H264 && one_h264_slice(first)) {
            // A picture of one slice is decoded by one thread whatever the slice threads; without
            // them the decoder conceals what a loss on the way took from a picture (FFmpeg's
            // H.264 decoder does not conceal on slice threads), as ffplay's frame threads do.
            ctx->thread_count = 1;
        } else {
            ctx->thread_type = FF_THREAD_SLICE;
            ctx->thread_count = DecoderCores();
        }
        if (avcodec_open2(ctx, codec, nullptr) >= 0) {
            av_buffer_unref(&hw);
            return ctx;
        }
        avcodec_free_context(&ctx);
        // The device did not take it: software decoding.
        av_buffer_unref(&hw);
        codec = avcodec_find_decoder(id);
    }
    av_buffer_unref(&hw);
    return nullptr;
}

void Player::video_loop()
{
    AVCodecContext* dec = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = nullptr;
    bool failed = false;
    // Decode time per picture on slice threads, measured on the first pictures of the stream as
    // CPU time of this thread: a picture coded as one slice is decoded here alone, one of many
    // slices shares the work with the slice threads; either way it is the time the picture
    // takes with a core to itself, whatever else the machine does while the stream starts.
    // The frame period from the packets' timestamps. See decode_threads.h.
    const char* forced = std::getenv("VISTREL_DECODE_THREADS");  // "slice": measured, never switched
    const bool slice_only = forced && std::strcmp(forced, "slice") == 0;
    bool measuring = live_;
    int skip = 2;  // the decoder's first pictures include its setting up
    double spent_sum = 0;
    int spent_n = 0;
    std::vector<int64_t> pts_seen;
    int switch_to = 0;  // frame threads to open at the next key frame
    // FFmpeg's H.265 decoder on threads (slice threads over wavefront rows, or frame threads)
    // can wait for ever inside a picture whose data was damaged on the way, and the player with
    // it. From the first damaged unit on, H.265 is decoded on one thread: that decoder opens at
    // the next key frame, and the threaded one is given no damaged unit until then.
    bool h265_one_thread = false;
    while (frame && vq_.pop(&pkt)) {
        bool eof = pkt == nullptr;
        const bool damaged = !eof && (pkt->flags & AV_PKT_FLAG_CORRUPT);
        if (!eof)
            pkt->flags &= ~AV_PKT_FLAG_CORRUPT;
        const AVCodecID codec = kind_ == Kind::Udp || kind_ == Kind::Pull ? AVCodecID(live_codec_.load())
                                                                          : vpar_->codec_id;
        if (damaged && codec == AV_CODEC_ID_HEVC && !h265_one_thread) {
            h265_one_thread = true;
            switch_to = 0;
        }
        if (h265_one_thread && dec && dec->codec_id == AV_CODEC_ID_HEVC && dec->active_thread_type &&
            !dec->hw_device_ctx) {
            if (pkt->flags & AV_PKT_FLAG_KEY) {
                AVCodecContext* next = open_video_decoder(0, pkt, true);
                if (next) {
                    avcodec_free_context(&dec);
                    dec = next;
                    st_frame_threads_ = 0;
                }
            } else if (damaged) {
                st_decoded_.fetch_add(1, std::memory_order_relaxed);
                st_dropped_.fetch_add(1, std::memory_order_relaxed);
                av_packet_free(&pkt);
                continue;
            }
        }
        if (switch_to > 0 && !eof && (pkt->flags & AV_PKT_FLAG_KEY) && dec && !dec->hw_device_ctx) {
            // The new decoder starts on a key frame; until then the old one went on.
            AVCodecContext* next = open_video_decoder(switch_to);
            if (next) {
                avcodec_free_context(&dec);
                dec = next;
                st_frame_threads_ = switch_to;
            }
            switch_to = 0;
        }
        if (dec && !eof && (kind_ == Kind::Udp || kind_ == Kind::Pull)
            && dec->codec_id != AVCodecID(live_codec_.load())) {
            // The stream's codec changed: a decoder for the new one, from its first key frame.
            avcodec_free_context(&dec);
            failed = false;
            switch_to = 0;
            st_frame_threads_ = 0;
        }
        if (!dec && !eof && !failed) {
            dec = open_video_decoder(0, pkt, h265_one_thread && codec == AV_CODEC_ID_HEVC);
            failed = dec == nullptr;
        }
        if (dec) {
            int64_t t0 = thread_cpu_us();
            avcodec_send_packet(dec, pkt); // bad data is skipped; the next unit goes on
            int64_t spent = thread_cpu_us() - t0;
            int got = 0;
            while (!stop_.load(std::memory_order_relaxed)) {
                int64_t t1 = thread_cpu_us();
                int r = avcodec_receive_frame(dec, frame);
                spent += thread_cpu_us() - t1;
                if (r < 0)
                    break;
                ++got;
                deliver(frame);
                av_frame_unref(frame);
            }
            if (measuring && got == 1 && !dec->hw_device_ctx) {
                if (skip > 0) {
                    --skip;
                } else {
                    spent_sum += double(spent) / 1000.0;
                    ++spent_n;
                    if (pkt && pkt->pts != AV_NOPTS_VALUE)
                        pts_seen.push_back(pkt->pts);
                }
                if (spent_n >= kDecodeSamples) {
                    measuring = false;
                    const double mean = spent_sum / spent_n;
                    double period = stream_period_ms(pts_seen, vtb_);
                    if (!(period > 0) && dec->framerate.num > 0 && dec->framerate.den > 0)
                        period = 1000.0 * dec->framerate.den / dec->framerate.num;
                    const DecodeThreading choice = ChooseDecodeThreading(mean, period, DecoderCores());
                    st_decode_us_ = int64_t(mean * 1000.0);
                    st_period_us_ = int64_t(period * 1000.0);
                    switch_to = slice_only || (h265_one_thread && dec->codec_id == AV_CODEC_ID_HEVC)
                                    ? 0
                                    : choice.frameThreads;
                }
            }
        }
        if (!eof)
            st_decoded_.fetch_add(1, std::memory_order_relaxed);
        av_packet_free(&pkt);
        if (eof)
            break;
    }
    avcodec_free_context(&dec);
    av_frame_free(&frame);
    if (kind_ == Kind::Replay)
        replay_end_once();
    else if (!end_reason_.empty() && !stop_.load())
        report_stream_end(handle_, end_reason_.c_str());
}

void Player::replay_end_once()
{
    std::lock_guard<std::mutex> lk(cb_mtx_);
    if (rp_ended_)
        return;
    rp_ended_ = true;
    if (on_ended)
        on_ended();
}

bool Player::pace(AVFrame* f)
{
    int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
    std::unique_lock<std::mutex> lk(clock_mtx_);
    if (ts == AV_NOPTS_VALUE) {
        clock_cv_.wait(lk, [&] { return stop_.load() || !paused_; });
        return !stop_;
    }
    int64_t t_us = av_rescale_q(ts, vtb_, kMicro);
    if (!clock_set_) {
        clock_set_ = true;
        clock_base_us_ = now_us() - t_us;
        if (paused_)
            pause_started_us_ = now_us();
    }
    for (;;) {
        if (stop_)
            return false;
        if (paused_) {
            clock_cv_.wait(lk);
            continue;
        }
        int64_t due = clock_base_us_ + t_us;
        int64_t now = now_us();
        if (now >= due)
            return true;
        // A jump ahead of more than a few seconds (a broken timestamp) is not waited out.
        if (due - now > 5000000) {
            clock_base_us_ = now - t_us;
            return true;
        }
        clock_cv_.wait_for(lk, std::chrono::microseconds(due - now));
    }
}

void Player::stats(PlayStats* out) const
{
    out->videoPackets = st_packets_.load(std::memory_order_relaxed);
    out->videoPacketsDropped = st_dropped_.load(std::memory_order_relaxed);
    out->videoPacketsBehind = st_behind_.load(std::memory_order_relaxed);
    out->framesDelivered = st_frames_.load(std::memory_order_relaxed);
    out->videoPacketsDecoded = st_decoded_.load(std::memory_order_relaxed);
    out->decodeMsPerFrame = double(st_decode_us_.load()) / 1000.0;
    out->framePeriodMs = double(st_period_us_.load()) / 1000.0;
    out->frameThreads = st_frame_threads_.load();
    out->addedDelayMs = out->frameThreads > 1 ? (out->frameThreads - 1) * out->framePeriodMs : 0.0;
}

void Player::pause(bool on)
{
    std::lock_guard<std::mutex> lk(clock_mtx_);
    if (on == paused_)
        return;
    int64_t now = now_us();
    if (on) {
        pause_started_us_ = now;
    } else if (clock_set_) {
        clock_base_us_ += now - pause_started_us_; // the clock stood still while paused
    }
    paused_ = on;
    clock_cv_.notify_all();
}

void Player::deliver(AVFrame* f)
{
    AVFrame* out = f;
    AVFrame* sw = nullptr;
    if (f->hw_frames_ctx) {
        sw = av_frame_alloc();
        if (!sw || av_hwframe_transfer_data(sw, f, 0) < 0) {
            av_frame_free(&sw);
            return;
        }
        av_frame_copy_props(sw, f);
        out = sw;
    }
    if (kind_ == Kind::Replay && !pace(out)) {
        av_frame_free(&sw);
        return;
    }
    if (stop_.load(std::memory_order_relaxed)) {
        av_frame_free(&sw);
        return;
    }
    int64_t now = now_us();
    fps_win_.push_back(now);
    while (fps_win_.size() > 1 && fps_win_.front() < now - 1000000)
        fps_win_.pop_front();
    float fps = 0.f;
    if (fps_win_.size() >= 2 && fps_win_.back() > fps_win_.front())
        fps = float(double(fps_win_.size() - 1) * 1e6 / double(fps_win_.back() - fps_win_.front()));
    {
        std::lock_guard<std::mutex> lk(snap_mtx_);
        if (!last_frame_)
            last_frame_ = av_frame_alloc();
        if (last_frame_) {
            av_frame_unref(last_frame_);
            av_frame_ref(last_frame_, out);
        }
    }
    st_frames_.fetch_add(1, std::memory_order_relaxed);
    // Both figures or neither: until the frame rate can be measured (the first frame of a
    // player) the bit rate is given as 0 too, never beside a frame rate of 0.
    const int kbps = fps > 0.f ? kbps_.load(std::memory_order_relaxed) : 0;
    if (on_frame)
        on_frame(out, fps, kbps);
    av_frame_free(&sw);
}

void Player::audio_loop()
{
    AVCodecContext* dec = nullptr;
    SwrContext* swr = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* pkt = nullptr;
    std::vector<uint8_t> pcm;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    int swr_rate = 0, swr_fmt = -1;
    AVChannelLayout swr_layout{};
    bool failed = false;
    while (frame && aq_.pop(&pkt)) {
        bool eof = pkt == nullptr;
        if (!dec && !eof && !failed) {
            const AVCodec* c = avcodec_find_decoder(apar_->codec_id);
            dec = c ? avcodec_alloc_context3(c) : nullptr;
            if (dec) {
                avcodec_parameters_to_context(dec, apar_);
                dec->pkt_timebase = atb_;
                if (avcodec_open2(dec, c, nullptr) < 0)
                    avcodec_free_context(&dec);
            }
            failed = dec == nullptr;
        }
        if (dec && avcodec_send_packet(dec, pkt) >= 0) {
            while (!stop_ && avcodec_receive_frame(dec, frame) >= 0) {
                if (!swr || swr_rate != frame->sample_rate || swr_fmt != frame->format ||
                    av_channel_layout_compare(&swr_layout, &frame->ch_layout) != 0) {
                    swr_free(&swr);
                    av_channel_layout_uninit(&swr_layout);
                    av_channel_layout_copy(&swr_layout, &frame->ch_layout);
                    if (swr_layout.order == AV_CHANNEL_ORDER_UNSPEC)
                        av_channel_layout_default(&swr_layout, swr_layout.nb_channels);
                    swr_rate = frame->sample_rate;
                    swr_fmt = frame->format;
                    if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, 48000, &swr_layout,
                                            AVSampleFormat(frame->format), frame->sample_rate, 0,
                                            nullptr) < 0 ||
                        swr_init(swr) < 0) {
                        swr_free(&swr);
                    }
                }
                if (swr) {
                    int max = int(av_rescale_rnd(swr_get_delay(swr, frame->sample_rate) + frame->nb_samples,
                                                 48000, frame->sample_rate, AV_ROUND_UP));
                    pcm.resize(size_t(max) * 4);
                    uint8_t* outp[1] = {pcm.data()};
                    int got = swr_convert(swr, outp, max, const_cast<const uint8_t**>(frame->extended_data),
                                          frame->nb_samples);
                    if (got > 0 && on_audio && !stop_)
                        on_audio(pcm.data(), got * 4, 48000, 2);
                }
                av_frame_unref(frame);
            }
        }
        av_packet_free(&pkt);
        if (eof)
            break;
    }
    av_channel_layout_uninit(&swr_layout);
    swr_free(&swr);
    avcodec_free_context(&dec);
    av_frame_free(&frame);
}

// ---------------------------------------------------------------------------------------------
// Recording and snapshots

void Player::close_recording(std::unique_ptr<Recorder>& r)
{
    if (!r)
        return;
    std::string err = r->finish();
    if (!err.empty()) {
        rec_state_.failed_path = r->path();
        rec_state_.error = err;
        fprintf(stderr, "streamplayer: recording %s ended: %s\n", r->path().c_str(), err.c_str());
    }
    r.reset();
}

void Player::close_failed_recordings()
{
    if (rec_prev_ && rec_prev_->failed())
        close_recording(rec_prev_);
    if (rec_ && rec_->failed()) {
        // The recording ends: a file before it still running on (a split waiting for the new
        // file's key frame) ends with it, complete.
        close_recording(rec_prev_);
        close_recording(rec_);
    }
}

bool Player::start_recording(const std::string& path, int type, int64_t held_us)
{
    std::lock_guard<std::mutex> lk(rec_mtx_);
    rec_state_.went_on = false;
    rec_state_.failed_path.clear();
    rec_state_.error.clear();
    close_recording(rec_prev_);
    // A running MP4 file goes on until the new one has its first key frame, so that a split
    // loses no picture; any other running file is finalised now.
    if (rec_ && rec_->is_mp4() && type == Recorder::Mp4 && !rec_->needs_header())
        rec_prev_ = std::move(rec_);
    close_recording(rec_);
    rec_state_.raw_started = false;
    rec_state_.path.clear();
    rec_state_.files.clear();
    if (kind_ == Kind::Replay)
        return false;
    std::string err;
    rec_ = Recorder::open(path, type, &err, held_us);
    if (!rec_) {
        close_recording(rec_prev_);
        rec_state_.failed_path = unique_path(path);
        rec_state_.error = err.empty() ? std::string("cannot open the file") : err;
        return false;
    }
    rec_state_.path = rec_->path();
    rec_state_.files.assign(1, rec_state_.path);
    return true;
}

std::unique_ptr<HeldRecording> Player::detach_recording()
{
    std::lock_guard<std::mutex> lk(rec_mtx_);
    if (!rec_)
        return nullptr;
    std::unique_ptr<HeldRecording> held(new HeldRecording);
    static_cast<RecordingState&>(*held) = std::move(rec_state_);
    held->rec = std::move(rec_);
    held->prev = std::move(rec_prev_);
    rec_state_ = RecordingState();
    return held;
}

bool Player::attach_recording(std::unique_ptr<HeldRecording> held)
{
    std::lock_guard<std::mutex> lk(rec_mtx_);
    if (kind_ == Kind::Replay || !held)
        return false;
    close_recording(rec_prev_);
    close_recording(rec_);
    rec_ = std::move(held->rec);
    rec_prev_ = std::move(held->prev);
    // The due clock goes on with the stream's pace and time as the recording learned them; the
    // frames of this player before its first key picture go into the file that holds the ones
    // they refer to.
    rec_state_ = std::move(static_cast<RecordingState&>(*held));
    rec_state_.went_on = rec_ != nullptr;
    return rec_ != nullptr;
}

void Player::stop_recording()
{
    std::lock_guard<std::mutex> lk(rec_mtx_);
    close_recording(rec_prev_);
    close_recording(rec_);
}

void Player::record_status(RecordStatus* out)
{
    std::lock_guard<std::mutex> lk(rec_mtx_);
    out->recording = rec_ != nullptr;
    out->started = rec_ && rec_->has_picture();
    out->path = rec_state_.path;
    out->files = rec_state_.files;
    out->failedPath = rec_state_.failed_path;
    out->error = rec_state_.error;
}

int Player::snapshot(const std::string& file)
{
    AVFrame* f = av_frame_alloc();
    if (!f) {
        errno = ENOMEM;
        return -3;
    }
    {
        std::lock_guard<std::mutex> lk(snap_mtx_);
        if (!last_frame_ || !last_frame_->buf[0]) {
            av_frame_free(&f);
            return -2;
        }
        av_frame_ref(f, last_frame_);
    }
    int r = write_jpeg(f, file);
    const int err = errno;
    av_frame_free(&f);
    errno = err;
    return r;
}

} // namespace sp
