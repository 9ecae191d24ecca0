// Recording of a playing stream: fragmented MP4 (a file cut short still plays) or the raw
// bytes as received.
#pragma once

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "rec_timeline.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace sp {

class Recorder {
public:
    enum Type { Raw = 0, Mp4 = 1 };
    // Opens the file (a free name next to `path` when it exists). Null when it cannot be opened.
    // The system's text of a failed open goes to *error. held_us: the file goes on with a
    // recording that waited this long for its stream; its time counts from the wait's start.
    static std::unique_ptr<Recorder> open(const std::string& path, int type, std::string* error = nullptr,
                                          int64_t held_us = 0);
    ~Recorder(); // finalises the file (finish())

    // Ends the file: an MP4 file gets its last fragment, a raw file its buffered bytes. A file
    // that failed is cut back to what was completely written (whole fragments, whole writes).
    // A file that holds no picture (failed or not) is removed. Returns the system's text of
    // the write that failed, empty when the file ended well. Later calls do nothing and return
    // the same.
    std::string finish();
    // A write failed (disk full, folder gone, no permission): nothing more is written; finish()
    // keeps what was completely written.
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }
    // The file holds its first picture (MP4 header and key frame, or raw bytes) on disk.
    bool started() const { return good_size_ > header_size_; }
    // The file has its first picture: on disk, or taken and waiting for its due time (the frames
    // of a stream without a time of its own wait for the arrivals after them; finish() writes
    // them), so that a stream that falls silent just after F9 is not told as having sent none.
    bool has_picture() const
    {
        return started() || (oc_started_ && !failed() && !waiting_.empty()) || (awaited_ && !failed());
    }

    bool is_mp4() const { return type_ == Mp4; }
    // The frame due at due_us (DueClock, now_us() clock) came after the file was opened (or
    // after the start of the wait it goes on from): a file begins with a key frame that did (one
    // that came earlier, or was taken earlier and read late after a backlog, is older than the
    // recording).
    bool came_after_open(int64_t due_us) const { return due_us >= opened_us_; }
    // The file goes on with the recording of `before` (a split, or a stream that changed what a
    // file's header describes): its time counts from where that file's began, so it takes every
    // frame that one would have taken.
    void go_on_from(const Recorder& before) { opened_us_ = std::min(opened_us_, before.opened_us_); }
    const std::string& path() const { return path_; }

    // MP4: the header waits for the first key frame; then start() gives the stream parameters
    // (audio may be null or of a codec MP4 does not take: then no audio is written).
    bool needs_header() const { return is_mp4() && !oc_started_ && !failed_ && !awaited_; }
    // The file begins with this key frame, but its header waits for the parameters of the
    // sound the stream declares and has not sent yet (a muxer sends a PES of several sound
    // frames a while after the pictures of their time): the pictures wait with it.
    // start_awaited() writes it, with that sound or (null) of pictures only.
    bool begin(const AVCodecParameters* video, AVRational vtb, int64_t now_us, std::vector<uint8_t> shape = {});
    bool awaiting_audio() const { return awaited_ != nullptr; }
    // How long the header waits for the sound before the file goes on with pictures only.
    static constexpr int64_t kAwaitAudioUs = 1000000;
    bool awaited_too_long(int64_t now_us) const { return awaited_ && now_us - awaited_since_ > kAwaitAudioUs; }
    bool start_awaited(const AVCodecParameters* audio, AVRational atb);
    // shape: what the header's sample entry is made of beyond the codec (the parameter sets, in
    // a form that compares; empty when not known), kept for describes().
    bool start(const AVCodecParameters* video, AVRational vtb, const AVCodecParameters* audio,
               AVRational atb, std::vector<uint8_t> shape = {});
    // The file's header describes a stream of this codec and shape (an empty shape: not known,
    // taken as the same). A key frame of another one begins a new file: a sample entry has one
    // codec, one set of parameter sets and one picture size.
    bool describes(int codec, const std::vector<uint8_t>& shape) const
    {
        return codec == codec_ && (shape.empty() || shape_.empty() || shape == shape_);
    }
    // A file whose header was made from a damaged key frame learns its shape from the first
    // whole one of the same stream.
    void learn_shape(const std::vector<uint8_t>& shape)
    {
        if (shape_.empty())
            shape_ = shape;
    }
    // Frames of this codec may go into the file (any, until its header is written).
    bool takes(int codec) const { return !oc_started_ || codec == codec_; }
    // A video frame as received: arrival_us is when it came, due_us when it was due (DueClock;
    // both now_us() clock); own_time says whether the packet's time stamps are the stream's own
    // (an elementary stream over UDP has none). The file's time line keeps true speed through
    // breaks of the stream's time (RecTimeline) and holds no more time than passed since the
    // file was opened: where the stream's own time is kept, than passed till its last frame was
    // due.
    // Frames whose due time their own time does not tell (none, or told: false, as DueClock
    // has it after a break of the stream's time) wait until the frames after them tell it
    // (Lookahead): they are written up to a second of arrivals later, and all by finish().
    void video(const AVPacket* pkt, AVRational tb, int64_t arrival_us, int64_t due_us, bool own_time = true,
               bool told = true);
    // A sound frame as received. It goes into the file beside the pictures: once every picture
    // that came before it is in (those waiting for their due time, Lookahead, hold it back
    // too), at the time the pictures' time line gives its own (RecTimeline::audio), so that the
    // sound keeps in step with them through a backlog. A frame whose time the pictures written
    // so far do not place (the stream's time began anew, and the first picture of the new time
    // still waits) waits for a few more of them.
    void audio(const AVPacket* pkt, AVRational tb);
    // Sound frames written, and let go because the pictures' time line had no place for them.
    int64_t audio_written() const { return audio_written_; }
    int64_t audio_dropped() const { return audio_dropped_; }
    // Video frames whose time was made from the arrival clock (the stream's own was unsound).
    int64_t made_times() const { return timeline_.made(); }

    // Raw: bytes as they came.
    void raw(const uint8_t* d, size_t n);

private:
    Recorder() = default;
    void write(AVPacket* pkt, int stream);
    void settle(bool flush);
    void write_video(AVPacket* pkt, int64_t arrival_us, int64_t due_us);
    // Writes the sound frames whose pictures are in (all of them with flush).
    void release_audio(bool flush);
    void flush_raw();
    void fail(int averror);
    int type_ = Mp4;
    std::string path_;
    int64_t opened_us_ = 0; // when the file's time begins: its opening, or the wait it goes on from (now_us() clock)
    AVFormatContext* oc_ = nullptr;
    bool oc_started_ = false;
    bool failed_ = false;
    int audio_stream_ = -1;
    bool strip_adts_ = false;
    bool have_key_ = false; // the file's first video frame (a key frame) is written
    int codec_ = 0;                // the header's video codec (an AVCodecID)
    std::vector<uint8_t> shape_;   // and the rest of its sample entry (start())
    RecTimeline timeline_;
    Lookahead waiting_;   // video frames (their AVPacket*, time base AV_TIME_BASE_Q) waiting for their due time
    int64_t last_dts_[2] = {INT64_MIN, INT64_MIN};
    struct WaitingAudio {
        AVPacket* pkt;     // time base AV_TIME_BASE_Q
        int64_t stream_us; // its own time
        uint64_t after;    // written once this many pictures were handed on (video_out_)
        uint64_t last_try; // and, while the time line has no place for it, at most until this many
    };
    std::deque<WaitingAudio> audio_waiting_;
    // The header chosen by begin(), waiting for the sound's parameters, and the pictures since.
    AVCodecParameters* awaited_ = nullptr;
    AVRational awaited_tb_{1, 1000000};
    int64_t awaited_since_ = 0;
    struct EarlyVideo {
        AVPacket* pkt;
        AVRational tb;
        int64_t arrival, due;
        bool own_time, told;
    };
    std::vector<EarlyVideo> early_;
    uint64_t video_in_ = 0;  // pictures handed to video()
    uint64_t video_out_ = 0; // of them taken out of the wait (written or let go)
    int64_t audio_written_ = 0, audio_dropped_ = 0;
    int fd_ = -1;
    std::vector<uint8_t> raw_buf_;
    int64_t raw_flushed_us_ = 0;
    int64_t bytes_ = 0;
    // Bytes of the file known to be completely on disk: the MP4 header, then each whole
    // fragment; for a raw file every whole write. header_size_: the MP4 header alone.
    int64_t good_size_ = 0;
    int64_t header_size_ = 0;
    std::string error_;
    bool finished_ = false;
};

// AAC stream parameters (with the AudioSpecificConfig as extradata) from an ADTS header.
bool aac_par_from_adts(const uint8_t* d, size_t n, AVCodecParameters* par);

} // namespace sp
