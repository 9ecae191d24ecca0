// One player: its threads, queues, decoders, recording and snapshot state.
#pragma once

#include "es_ingest.h"
#include "recorder.h"
#include "sp_util.h"
#include "streamplayer.h"
#include "ts_reorder.h"

#include <atomic>
#include <memory>
#include <thread>

#include <sys/socket.h>

extern "C" {
#include <libavformat/avformat.h>
}

namespace sp {

// Length of the file being replayed (the last replay opened), in ms.
extern std::atomic<unsigned> g_replay_duration_ms;
// Calls the process's stream-end callback, if one is set (api.cpp).
void report_stream_end(int handle, const char* reason);

// What a recording knows beyond its files: their names, its failures, the stream's due clock
// (DueClock). It goes with the recording from one player to the next of the same stream.
struct RecordingState {
    // The file of the last startRecd, every file of the recording since then in order, and the
    // last file that ended on an error with the system's text of that error.
    std::string path, failed_path, error;
    std::vector<std::string> files;
    DueClock due;             // when each video frame was due
    bool raw_started = false; // a demuxed stream's raw file has its first key frame
    // The recording went on from another player: this one's units before its first key picture
    // go into the file too.
    bool went_on = false;
};

// A recording taken off its player (detach_recording), its files open, for another one.
struct HeldRecording : RecordingState {
    std::unique_ptr<Recorder> rec, prev;
};

class Player : public std::enable_shared_from_this<Player> {
public:
    enum class Kind { Udp, Pull, Rtsp, Replay };

    Player(int handle, Kind kind);
    ~Player();

    // Live UDP: binds the socket; false when that fails.
    bool open_udp(const std::string& url, int port, const std::string& local_ip);
    // RTSP: handshake (bounded); false on failure.
    bool open_rtsp(const std::string& url, const std::string& options);
    void start(); // starts the threads
    void shutdown();

    int handle() const { return handle_; }
    Kind kind() const { return kind_; }

    bool start_recording(const std::string& path, int type, int64_t held_us = 0);
    void stop_recording();
    // The recording, with all it knows, off this player (which records nothing more), and onto
    // another one of the same stream (a reopen): its frames go on into the same files and time
    // line. Null when the player records nothing.
    std::unique_ptr<HeldRecording> detach_recording();
    bool attach_recording(std::unique_ptr<HeldRecording> held);
    void record_status(RecordStatus* out);
    int snapshot(const std::string& file);
    void pause(bool on);
    void stats(PlayStats* out) const;

    FrameCallback on_frame;
    AudioCallback on_audio;
    SeiCallback on_sei;
    PullCallback on_pull;
    ReplayCallback on_started, on_ended;
    uint8_t decode_flag = DECODE_SOFTWARE;
    std::string replay_path;

private:
    static int interrupt_cb(void* opaque);
    void input_udp_or_pull();
    void input_demux();
    void video_loop();
    void audio_loop();
    void deliver(AVFrame* f);
    bool pace(AVFrame* f);
    // frame_threads > 0: frame threads (and slices) for a software decoder, else slice threads;
    // one_thread: neither. `first` is the first unit it will decode (null when not known).
    AVCodecContext* open_video_decoder(int frame_threads, const AVPacket* first = nullptr, bool one_thread = false);

    // When a datagram received with recvmsg came (now_us() clock).
    static int64_t arrival_time(msghdr& msg);
    // Byte-stream ingest (UDP, pull).
    void ingest(const uint8_t* d, size_t n, int64_t now, bool datagram);
    void on_access_unit(AccessUnit& au);
    // The byte stream's video codec changed (an encoder restarted with another codec).
    void on_codec_change();
    void on_audio_pes(AVCodecID codec, const AudioPes& pes);
    // Sound of another codec than AAC, split into frames by its FFmpeg parser.
    void on_audio_parsed(AVCodecID codec, const uint8_t* d, size_t n, int64_t pts);
    // One sound frame, of time pts lasting ticks (atb_), to the recording and the sound output.
    void emit_audio(AVCodecID codec, const uint8_t* d, size_t n, int64_t pts, int64_t ticks);
    // How long the sound frame `d` lasts, in atb_ (0: not known).
    int64_t audio_frame_ticks(AVCodecID codec, const uint8_t* d, size_t n) const;
    // The one way a sound frame reaches the recording, from every input.
    void record_audio(const AVPacket* pkt);
    void queue_video(AVPacket* pkt);
    // The one way a video frame reaches the recording, from every input (byte streams and
    // demuxed ones alike), before it is queued for decoding. arrival/due: when it came and when
    // it was due (now_us() clock; due_clock_ just gave it, and tells whether it is sure of it);
    // own_time: its time stamps are the stream's own. An MP4 file begins with a key frame due
    // after it was opened; a split's file before it takes every frame until then. A key frame
    // whose codec, picture size or parameter sets differ from those the file's header describes
    // ends the file, and the recording goes on into a new one from that frame. whole: no bytes
    // of the unit were lost on the way.
    // stream_us: the frame's own decode time (DueClock::kNone: none); the due clock tells when it
    // was due. joining: a unit before the player's first key picture (see RecordingState).
    void record_video(const AVPacket* pkt, int64_t arrival, int64_t stream_us, bool own_time, bool whole = true,
                      bool joining = false);
    // Under rec_mtx_: the stream parameters for a file that begins with the key frame `key`
    // (its parameter sets and picture size), and the shape that Recorder::describes compares.
    // Null when the picture size is not known yet.
    AVCodecParameters* file_params(const AVPacket* key, std::vector<uint8_t>* shape);
    // Under rec_mtx_: rec_ ends, and the recording goes on into a new file of the same name
    // with a number added, which counts the recording's time as its own.
    void go_on_in_new_file();
    // A demuxed key picture (Annex-B) gets the latest parameter sets where it lacks them.
    void fill_param_sets(AVPacket* pkt);
    void queue_audio(AVPacket* pkt);
    void count_bytes(size_t n, int64_t now);
    void report_sei(const uint8_t* d, size_t n);
    void replay_end_once();

    const int handle_;
    const Kind kind_;
    std::atomic<bool> stop_{false};
    int64_t deadline_us_ = 0;

    std::thread input_th_, video_th_, audio_th_;
    PacketQueue vq_, aq_;
    bool live_ = true;
    std::atomic<bool> video_need_key_{false};
    bool video_behind_ = false;  // the key frame awaited is the one after units the queue refused

    // Stream parameters, written by the input thread before the first packet is queued.
    AVCodecParameters* vpar_ = nullptr;
    AVCodecParameters* apar_ = nullptr;
    AVRational vtb_{1, 1000000}, atb_{1, 90000};
    bool has_audio_ = false;

    // UDP / pull ingest state (input thread).
    int fd_ = -1;
    TsReorder reorder_; // UDP datagrams of a TS stream back in order before the parsers
    EsIngest es_;
    AVCodecParserContext* aparser_ = nullptr;
    AVCodecContext* aparser_ctx_ = nullptr;
    int64_t audio_next_pts_ = AV_NOPTS_VALUE; // where the last sound frame ended (atb_)
    std::vector<uint8_t> adts_carry_;         // an AAC frame begun in the PES before
    int64_t last_arrival_ = 0;

    // Demuxed input (RTSP, replay).
    AVFormatContext* fmt_ = nullptr;
    int vstream_ = -1, astream_ = -1;
    EsCodec es_codec_ = EsCodec::Unknown;
    ParamSets demux_ps_; // the latest parameter sets of a demuxed stream (input thread)
    // The byte stream's video codec (an AVCodecID) as the input thread knows it now; the video
    // thread reopens its decoder when it differs from the one it decodes with.
    std::atomic<int> live_codec_{AV_CODEC_ID_NONE};

    // Input rate over the last second.
    std::deque<std::pair<int64_t, size_t>> rate_win_;
    size_t rate_sum_ = 0;
    std::atomic<int> kbps_{0};

    // Frame rate over the last second (video thread).
    std::deque<int64_t> fps_win_;
    std::vector<uint8_t> sei_buf_;

    std::mutex snap_mtx_;
    AVFrame* last_frame_ = nullptr;

    std::mutex rec_mtx_;
    std::unique_ptr<Recorder> rec_;
    std::unique_ptr<Recorder> rec_prev_; // runs on until rec_ has its first key frame
    RecordingState rec_state_; // (rec_mtx_)
    // Under rec_mtx_: ends a file (finalised, or cut back after a failed write) and notes a
    // failure; close_failed_recordings() does so for every file whose write just failed.
    void close_recording(std::unique_ptr<Recorder>& r);
    void close_failed_recordings();

    // Replay clock.
    std::mutex clock_mtx_;
    std::condition_variable clock_cv_;
    bool paused_ = false;
    bool clock_set_ = false;
    int64_t clock_base_us_ = 0; // wall time of timestamp 0
    int64_t pause_started_us_ = 0;

    // Counters for PlayStats (relaxed; one increment per packet or frame).
    std::atomic<unsigned long long> st_packets_{0}, st_dropped_{0}, st_behind_{0}, st_frames_{0}, st_decoded_{0};
    std::atomic<int64_t> st_decode_us_{0}, st_period_us_{0};
    std::atomic<int> st_frame_threads_{0};

    std::mutex cb_mtx_;
    bool rp_started_ = false, rp_ended_ = false;
    // Why a live input ended by itself (input thread, before its end-of-stream mark; read by the
    // video thread after it took that mark).
    std::string end_reason_;
};

} // namespace sp
