#include "recorder.h"

#include "sp_util.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace sp {

namespace {
const int kSampleRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050,
                              16000, 12000, 11025, 8000,  7350,  0,     0,     0};
} // namespace

bool aac_par_from_adts(const uint8_t* d, size_t n, AVCodecParameters* par)
{
    if (n < 7 || d[0] != 0xff || (d[1] & 0xf6) != 0xf0)
        return false;
    int object = ((d[2] >> 6) & 3) + 1;
    int sr_index = (d[2] >> 2) & 0xf;
    int channels = (d[2] & 1) << 2 | d[3] >> 6;
    if (!kSampleRates[sr_index] || channels == 0)
        return false;
    par->codec_type = AVMEDIA_TYPE_AUDIO;
    par->codec_id = AV_CODEC_ID_AAC;
    par->sample_rate = kSampleRates[sr_index];
    av_channel_layout_uninit(&par->ch_layout);
    av_channel_layout_default(&par->ch_layout, channels);
    av_freep(&par->extradata);
    par->extradata = static_cast<uint8_t*>(av_mallocz(2 + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata)
        return false;
    par->extradata_size = 2;
    unsigned asc = unsigned(object) << 11 | unsigned(sr_index) << 7 | unsigned(channels) << 3;
    par->extradata[0] = uint8_t(asc >> 8);
    par->extradata[1] = uint8_t(asc);
    par->frame_size = 1024;
    return true;
}

namespace {
std::string error_text(int averror)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(averror, buf, sizeof buf);
    return buf[0] ? std::string(buf) : std::string("I/O error");
}
} // namespace

std::unique_ptr<Recorder> Recorder::open(const std::string& wanted, int type, std::string* error, int64_t held_us)
{
    std::unique_ptr<Recorder> r(new Recorder);
    r->opened_us_ = now_us() - std::max<int64_t>(0, held_us);
    r->type_ = type == Raw ? Raw : Mp4;
    make_dirs(parent_dir(wanted));
    // The file is made here, exclusively, under the first free name of `wanted`, "_1", "_2", ...
    // (a file of that name made meanwhile by anyone is never written over).
    int fd = -1;
    for (int i = 0; i < 100000 && fd < 0; ++i) {
        r->path_ = i == 0 ? wanted : numbered_path(wanted, i);
        fd = ::open(r->path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        if (error)
            *error = error_text(AVERROR(errno));
        r->finished_ = true;
        return nullptr;
    }
    if (r->type_ == Raw) {
        r->fd_ = fd;
        r->raw_buf_.reserve(64 * 1024);
        return r;
    }
    ::close(fd); // the muxer writes the file made for it
    int e = avformat_alloc_output_context2(&r->oc_, nullptr, "mp4", r->path_.c_str());
    if (e >= 0 && r->oc_)
        e = avio_open(&r->oc_->pb, r->path_.c_str(), AVIO_FLAG_WRITE);
    else if (e >= 0)
        e = AVERROR(ENOMEM);
    if (e < 0) {
        if (error)
            *error = error_text(e);
        if (r->oc_) {
            avformat_free_context(r->oc_);
            r->oc_ = nullptr;
        }
        ::unlink(r->path_.c_str());
        r->finished_ = true;
        return nullptr;
    }
    return r;
}

Recorder::~Recorder()
{
    finish();
}

void Recorder::fail(int averror)
{
    if (error_.empty())
        error_ = error_text(averror);
}

std::string Recorder::finish()
{
    if (finished_)
        return error_;
    finished_ = true;
    if (type_ == Raw) {
        if (fd_ < 0)
            return error_;
        if (!failed())
            flush_raw();
        if (!failed() && ::fsync(fd_) != 0 && errno != EINVAL)
            fail(AVERROR(errno));
        // A file that got nothing (stopped before the first key frame, or failed at its first
        // write) is not left behind, as an MP4 file without a picture is not.
        const bool remove = good_size_ == 0;
        if (failed()) {
            // Keep the whole writes only.
            if (!remove && ::ftruncate(fd_, good_size_) != 0)
                fprintf(stderr, "streamplayer: %s cannot be cut back to %lld bytes\n", path_.c_str(),
                        static_cast<long long>(good_size_));
        }
        ::close(fd_);
        fd_ = -1;
        if (remove)
            ::unlink(path_.c_str());
        return error_;
    }
    if (!oc_)
        return error_;
    if (awaited_)
        start_awaited(nullptr, AVRational{1, 90000}); // the sound never came: pictures only
    settle(true); // the frames still waiting for their due time go in (or are let go)
    release_audio(true);
    if (oc_started_ && !failed()) {
        int r = av_write_trailer(oc_);
        if (oc_->pb && oc_->pb->error < 0)
            r = oc_->pb->error;
        if (r >= 0 && oc_->pb) {
            avio_flush(oc_->pb);
            if (oc_->pb->error < 0)
                r = oc_->pb->error;
        }
        if (r < 0)
            fail(r);
        else if (oc_->pb)
            good_size_ = avio_tell(oc_->pb);
    }
    avio_closep(&oc_->pb);
    avformat_free_context(oc_);
    oc_ = nullptr;
    if (!oc_started_ || (failed() && !started())) {
        // No picture ever reached the disk: leave no unplayable file behind.
        ::unlink(path_.c_str());
    } else if (failed()) {
        // The last fragment was cut short: the file ends with the last whole one.
        if (::truncate(path_.c_str(), good_size_) != 0)
            fprintf(stderr, "streamplayer: %s cannot be cut back to %lld bytes\n", path_.c_str(),
                    static_cast<long long>(good_size_));
    }
    return error_;
}

bool Recorder::start(const AVCodecParameters* vpar, AVRational vtb, const AVCodecParameters* apar,
                     AVRational atb, std::vector<uint8_t> shape)
{
    (void)vtb;
    (void)atb;
    codec_ = int(vpar->codec_id);
    shape_ = std::move(shape);
    AVStream* vs = avformat_new_stream(oc_, nullptr);
    if (!vs || avcodec_parameters_copy(vs->codecpar, vpar) < 0) {
        failed_ = true;
        fail(AVERROR(ENOMEM));
        return false;
    }
    vs->codecpar->codec_tag = 0;
    vs->time_base = {1, 90000};
    // Audio whose parameters are not all known yet (no sample rate) would make the header
    // fail: the file is then of pictures only.
    if (apar && apar->codec_id != AV_CODEC_ID_NONE && apar->sample_rate > 0 &&
        avformat_query_codec(oc_->oformat, apar->codec_id, FF_COMPLIANCE_NORMAL) == 1 &&
        (apar->codec_id != AV_CODEC_ID_AAC || apar->extradata_size > 0)) {
        AVStream* as = avformat_new_stream(oc_, nullptr);
        if (as && avcodec_parameters_copy(as->codecpar, apar) >= 0) {
            as->codecpar->codec_tag = 0;
            as->time_base = {1, apar->sample_rate > 0 ? apar->sample_rate : 90000};
            audio_stream_ = as->index;
            strip_adts_ = apar->codec_id == AV_CODEC_ID_AAC;
        }
    }
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "movflags", "frag_keyframe+empty_moov+default_base_moof", 0);
    av_dict_set(&opts, "frag_duration", "1000000", 0);
    av_dict_set(&opts, "flush_packets", "1", 0);
    int r = avformat_write_header(oc_, &opts);
    av_dict_free(&opts);
    if (r >= 0) {
        avio_flush(oc_->pb);
        if (oc_->pb->error < 0)
            r = oc_->pb->error;
    }
    if (r < 0) {
        failed_ = true;
        fail(r);
        return false;
    }
    oc_started_ = true;
    header_size_ = good_size_ = avio_tell(oc_->pb);
    return true;
}

bool Recorder::begin(const AVCodecParameters* vpar, AVRational vtb, int64_t now_us, std::vector<uint8_t> shape)
{
    if (!needs_header())
        return false;
    awaited_ = avcodec_parameters_alloc();
    if (!awaited_ || avcodec_parameters_copy(awaited_, vpar) < 0) {
        avcodec_parameters_free(&awaited_);
        return false;
    }
    awaited_tb_ = vtb;
    awaited_since_ = now_us;
    codec_ = int(vpar->codec_id);
    shape_ = std::move(shape);
    return true;
}

bool Recorder::start_awaited(const AVCodecParameters* apar, AVRational atb)
{
    if (!awaited_)
        return false;
    AVCodecParameters* vpar = awaited_;
    awaited_ = nullptr;
    std::vector<EarlyVideo> early;
    early.swap(early_);
    const bool ok = start(vpar, awaited_tb_, apar, atb, shape_);
    avcodec_parameters_free(&vpar);
    for (EarlyVideo& e : early) {
        if (ok)
            video(e.pkt, e.tb, e.arrival, e.due, e.own_time, e.told);
        av_packet_free(&e.pkt);
    }
    return ok;
}

void Recorder::video(const AVPacket* in, AVRational tb, int64_t arrival_us, int64_t due_us, bool own_time, bool told)
{
    if (awaited_ && !failed_) {
        AVPacket* early = av_packet_clone(in);
        if (early)
            early_.push_back({early, tb, arrival_us, due_us, own_time, told});
        return;
    }
    if (!is_mp4() || !oc_started_ || failed_)
        return;
    AVPacket* pkt = av_packet_clone(in);
    if (!pkt)
        return;
    // The frame waits in the stream's time base made microseconds; without its own time it has
    // none in the file's eyes.
    int64_t dts = AV_NOPTS_VALUE, pts = AV_NOPTS_VALUE;
    if (own_time) {
        dts = in->dts != AV_NOPTS_VALUE ? in->dts : in->pts;
        pts = in->pts;
    }
    pkt->dts = dts != AV_NOPTS_VALUE ? av_rescale_q(dts, tb, AV_TIME_BASE_Q) : AV_NOPTS_VALUE;
    pkt->pts = pts != AV_NOPTS_VALUE ? av_rescale_q(pts, tb, AV_TIME_BASE_Q) : AV_NOPTS_VALUE;
    // A frame that came when due by its own time goes on at once; one that came late goes on
    // once the frames after it show the backlog it came with (its own time alone cannot tell
    // it from a sender whose time stood still while it paused).
    Lookahead::Item f{arrival_us, arrival_us, told && dts != AV_NOPTS_VALUE && due_us >= arrival_us, pkt};
    if (due_us < arrival_us)
        f.claimed = due_us;
    waiting_.push(f);
    ++video_in_;
    settle(false);
}

void Recorder::settle(bool flush)
{
    while (waiting_.ready(flush, timeline_.known_period_us())) {
        const Lookahead::Item f = waiting_.pop(timeline_.period_us());
        AVPacket* pkt = static_cast<AVPacket*>(f.data);
        if (!failed_)
            write_video(pkt, f.arrival, std::min(f.due, f.arrival));
        av_packet_free(&pkt);
        ++video_out_;
        release_audio(false);
    }
}

void Recorder::write_video(AVPacket* pkt, int64_t arrival_us, int64_t due_us)
{
    if (!have_key_) {
        // The first frame handed over after start() is the key frame the file was begun with,
        // chosen by when it was due as it came: it is taken whatever the wait ahead of it made of
        // its due time (a second judgement here would leave the frames up to the next key frame
        // in no file).
        if (!(pkt->flags & AV_PKT_FLAG_KEY))
            return;
        have_key_ = true;
    }
    const int64_t dts = pkt->dts, pts = pkt->pts; // microseconds, or none
    const int64_t own_us = dts != AV_NOPTS_VALUE ? dts : RecTimeline::kNone;
    const int64_t at_us = timeline_.video(own_us, arrival_us, arrival_us - opened_us_, arrival_us - due_us);
    const AVRational ftb = oc_->streams[0]->time_base;
    pkt->dts = av_rescale_q(at_us, AV_TIME_BASE_Q, ftb);
    // The presentation keeps its distance from the decode time when the stream gives a sound
    // one (pictures reordered); otherwise the picture shows when it is decoded.
    int64_t cts = 0;
    if (pts != AV_NOPTS_VALUE && dts != AV_NOPTS_VALUE) {
        cts = av_rescale_q(pts - dts, AV_TIME_BASE_Q, ftb);
        if (cts < 0 || cts > ftb.den / ftb.num)
            cts = 0;
    }
    pkt->pts = pkt->dts + cts;
    // Until the next frame tells, a frame lasts one period (the last one of a file does).
    pkt->duration = av_rescale_q(timeline_.period_us(), AV_TIME_BASE_Q, ftb);
    write(pkt, 0);
}

namespace {
// A sound frame whose place the pictures do not tell yet waits for this many more of them.
constexpr uint64_t kAudioWaitsPictures = 45;
// Sound frames held back behind pictures (a stream whose pictures stopped): the oldest go.
constexpr size_t kMaxWaitingAudio = 4096;
} // namespace

void Recorder::audio(const AVPacket* in, AVRational tb)
{
    if (!is_mp4() || !oc_started_ || failed_ || audio_stream_ < 0)
        return;
    int64_t ts = in->pts != AV_NOPTS_VALUE ? in->pts : in->dts;
    if (ts == AV_NOPTS_VALUE) {
        ++audio_dropped_;
        return;
    }
    AVPacket* pkt = av_packet_clone(in);
    if (!pkt)
        return;
    if (strip_adts_ && pkt->size > 7 && pkt->data[0] == 0xff && (pkt->data[1] & 0xf6) == 0xf0) {
        int hdr = (pkt->data[1] & 1) ? 7 : 9;
        if (pkt->size > hdr) {
            pkt->data += hdr;
            pkt->size -= hdr;
        }
    }
    pkt->duration = av_rescale_q(pkt->duration, tb, AV_TIME_BASE_Q);
    const int64_t us = av_rescale_q(ts, tb, AV_TIME_BASE_Q);
    audio_waiting_.push_back({pkt, us, video_in_, video_in_ + kAudioWaitsPictures});
    while (audio_waiting_.size() > kMaxWaitingAudio) {
        av_packet_free(&audio_waiting_.front().pkt);
        audio_waiting_.pop_front();
        ++audio_dropped_;
    }
    release_audio(false);
}

void Recorder::release_audio(bool flush)
{
    while (!audio_waiting_.empty()) {
        WaitingAudio& a = audio_waiting_.front();
        // The pictures that came before it go in first, and those of its time (they place it:
        // a picture placed later than it came may move the stretch of time it lies in).
        if (!flush && video_out_ < a.after)
            break;
        const int64_t pictures_at = timeline_.last_stream_us();
        if (!flush && pictures_at != RecTimeline::kNone && a.stream_us > pictures_at &&
            a.stream_us - pictures_at < 2 * RecTimeline::kStreamSlackUs && video_out_ < a.last_try)
            break;
        bool back = false;
        int64_t at_us = have_key_ ? timeline_.audio(a.stream_us, &back) : RecTimeline::kNone;
        // Not placed by the pictures written so far: those after it may (the stream's time
        // began anew and its first picture is still to come, or waits for its due time).
        if (at_us == RecTimeline::kNone && !back && !flush && video_out_ < a.last_try)
            break;
        AVPacket* pkt = a.pkt;
        audio_waiting_.pop_front();
        if (at_us == RecTimeline::kNone || failed_) {
            // Before the file's first picture, going back, or far off the pictures' time.
            ++audio_dropped_;
            av_packet_free(&pkt);
            continue;
        }
        AVStream* st = oc_->streams[audio_stream_];
        pkt->pts = pkt->dts = av_rescale_q(at_us, AV_TIME_BASE_Q, st->time_base);
        pkt->duration = av_rescale_q(pkt->duration, AV_TIME_BASE_Q, st->time_base);
        const int64_t before = last_dts_[1];
        write(pkt, audio_stream_);
        if (last_dts_[1] != before)
            ++audio_written_;
        else
            ++audio_dropped_;
        av_packet_free(&pkt);
    }
}

void Recorder::write(AVPacket* pkt, int stream)
{
    int slot = stream == 0 ? 0 : 1;
    if (last_dts_[slot] != INT64_MIN && pkt->dts <= last_dts_[slot]) {
        if (stream != 0)
            return; // audio that would go back in the file is left out
        // Rounding to the file's time base: the time line rises by whole microseconds.
        pkt->pts += last_dts_[slot] + 1 - pkt->dts;
        pkt->dts = last_dts_[slot] + 1;
    }
    last_dts_[slot] = pkt->dts;
    pkt->stream_index = stream;
    pkt->pos = -1;
    int r = av_write_frame(oc_, pkt);
    if (r >= 0) {
        avio_flush(oc_->pb);
        if (oc_->pb->error < 0)
            r = oc_->pb->error;
    } else if (oc_->pb->error < 0) {
        r = oc_->pb->error;
    } else if (stream != 0) {
        return; // an audio packet the muxer refused: the file goes on without it
    }
    if (r < 0) {
        // A write error (disk full, removed folder, no permission) ends this file; what was
        // completely written stays (finish() cuts the file back to the last whole fragment).
        failed_ = true;
        fail(r);
        return;
    }
    // The muxer writes whole fragments only, and the buffer is flushed: all of it is on disk.
    good_size_ = avio_tell(oc_->pb);
}

void Recorder::raw(const uint8_t* d, size_t n)
{
    if (type_ != Raw || fd_ < 0 || failed() || finished_)
        return;
    raw_buf_.insert(raw_buf_.end(), d, d + n);
    int64_t now = now_us();
    if (raw_buf_.size() >= 64 * 1024 || now - raw_flushed_us_ > 100000)
        flush_raw();
}

void Recorder::flush_raw()
{
    size_t off = 0;
    while (fd_ >= 0 && !failed() && off < raw_buf_.size()) {
        ssize_t w = ::write(fd_, raw_buf_.data() + off, raw_buf_.size() - off);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            fail(AVERROR(w < 0 ? errno : EIO));
            break;
        }
        off += size_t(w);
    }
    if (!failed())
        good_size_ += int64_t(off);
    raw_buf_.clear();
    raw_flushed_us_ = now_us();
}

} // namespace sp
