// Ingest of byte streams that carry no container timing of their own (UDP datagrams, pulled
// bytes): an access-unit assembler for Annex-B H.264/H.265 and a small MPEG-TS demultiplexer.
#pragma once

#include "sp_util.h"

#include <functional>
#include <memory>
#include <vector>

namespace sp {

struct AccessUnit {
    std::vector<uint8_t> data; // Annex-B, start codes included
    int64_t pts = 0;           // timestamp of the data the unit began with
    // Its decode time when the stream gives one apart from pts (pictures decoded ahead of
    // their showing: B-frames); no value otherwise.
    int64_t dts = AV_NOPTS_VALUE;
    bool key = false;          // holds a key picture (IDR / IRAP)
    // Came before the stream's first key picture whose parameter sets are known (joining it
    // mid-stream): not to be decoded.
    bool joining = false;
    // Bytes of it were lost on the way: it holds what came (a decoder conceals the rest, a
    // recording keeps it as it came, as a remux does).
    bool damaged = false;
    // Parameter sets the assembler put into a key unit that came without them: `filled` bytes
    // at `filled_at` (0 when none).
    size_t filled_at = 0, filled = 0;
};

// The latest parameter sets of an Annex-B H.264 / H.265 stream: VPS (H.265 only), SPS, PPS.
// Every key unit handed on carries them (fill()): a file written from it, and a decoder opened at
// it, need nothing from before it.
class ParamSets {
public:
    // Slot of a parameter set's NAL type (0 VPS, 1 SPS, 2 PPS), -1 for any other type.
    static int slot(EsCodec c, int type);
    // The slots a key picture of the codec needs, one bit each.
    static unsigned needed(EsCodec c) { return c == EsCodec::H265 ? 7u : 6u; }
    // Keeps the parameter set NAL unit d..d+n (its start code included) in its slot.
    void put(int slot, const uint8_t* d, size_t n);
    // Keeps the parameter sets an Annex-B buffer carries; returns the slots it carries.
    unsigned take(EsCodec c, const uint8_t* d, size_t n);
    // Every set the codec needs is known.
    bool known(EsCodec c) const;
    // The latest sets in Annex-B form, 4-byte start codes (empty until known).
    std::vector<uint8_t> annexb() const;
    // A key unit that lacks sets it needs (`carried`: the slots it holds) gets the latest ones
    // before its first picture (behind an access unit delimiter). Returns the bytes put in (at
    // *at), 0 when it needed none or they are not all known.
    size_t fill(EsCodec c, std::vector<uint8_t>& unit, unsigned carried, size_t* at = nullptr) const;

private:
    std::vector<uint8_t> sets_[3];
};

// Cuts an Annex-B byte stream into access units. A unit is complete when the next one begins
// or when the caller says that the bytes so far end one (boundary()). Until the first key
// picture whose parameter sets are known, units are handed on marked `joining` (joining
// mid-stream: a recording begun with another reader of the stream may take them); from there on
// every key unit carries the latest parameter sets (ParamSets::fill).
class AuAssembler {
public:
    AuAssembler(EsCodec c, std::function<void(AccessUnit&)> out) : codec_(c), out_(std::move(out)) {}
    // pts (and dts, when given apart) belong to the unit that begins next in these bytes.
    void push(const uint8_t* d, size_t n, int64_t pts, int64_t dts = AV_NOPTS_VALUE);
    void boundary();
    // Drops the unit being built and waits for the next key picture.
    void resync();
    // Bytes were lost on the way. The unit being built keeps what came of it and goes on with
    // the bytes after the gap (its own rest, or the rest of the next unit whose start was lost),
    // marked damaged; nothing that came is dropped for the loss. With no unit being built, the
    // bytes before the next start code are the rest of a unit whose start was lost: they are
    // dropped, having no start code or header to be decoded by.
    void lost();
    EsCodec codec() const { return codec_; }
    // Latest VPS/SPS/PPS in Annex-B form (empty until known).
    std::vector<uint8_t> parameter_sets() const;
    bool started() const { return started_; }

private:
    void classify_pending();
    void emit(size_t end);
    // Forgets the unit being built and waits for a start code.
    void drop_unit();
    EsCodec codec_;
    std::function<void(AccessUnit&)> out_;
    std::vector<uint8_t> buf_;
    size_t scan_ = 0;      // where the start-code search continues
    long pending_ = -1;    // start code of a unit whose header is not yet classified
    int pending_sc_ = 0;
    bool synced_ = false;  // a start code was seen
    bool has_vcl_ = false;
    bool key_ = false;
    bool started_ = false;
    bool damaged_ = false;     // bytes of the unit being built were lost
    int64_t pts_ = AV_NOPTS_VALUE;
    int64_t next_pts_ = AV_NOPTS_VALUE;
    int64_t dts_ = AV_NOPTS_VALUE;
    int64_t next_dts_ = AV_NOPTS_VALUE;
    ParamSets ps_;
    struct PsRef {
        size_t off;
        int type;
    };
    std::vector<PsRef> ps_nals_; // parameter sets of the unit being built
};

// Detects the kind of a stream from its first bytes.
enum class StreamKind { Unknown, Ts, AnnexB };
struct Sniff {
    StreamKind kind = StreamKind::Unknown;
    EsCodec codec = EsCodec::Unknown;
};
Sniff sniff_datagram(const uint8_t* d, size_t n);
Sniff sniff_bytes(const uint8_t* d, size_t n);
// The datagram begins with a start code and a unit that begins an access unit.
bool begins_access_unit(EsCodec c, const uint8_t* d, size_t n);

// The bytes of one sound PES (or of the part of one that came whole).
struct AudioPes {
    const uint8_t* data;
    size_t size;
    int64_t pts;       // of the first frame that begins in it (no value: none told)
    bool cut = false;  // bytes were lost after these: their last frame is incomplete
    // These bytes came after a loss within their PES (they begin within a frame); the frames
    // in them end at `end`, the time of the PES after them.
    bool tail = false;
    int64_t end = AV_NOPTS_VALUE;
};

// MPEG-TS demultiplexer for the first program's first video and first audio stream.
class TsDemux {
public:
    std::function<void(EsCodec)> on_video_codec;
    // Video elementary bytes; pes_start: a PES begins here (pts of that PES, or no value; dts
    // when the PES gives one apart from its pts).
    std::function<void(const uint8_t*, size_t, int64_t pts, int64_t dts, bool pes_start)> on_video;
    std::function<void(AVCodecID, const AudioPes&)> on_audio_pes;
    std::function<void()> on_video_discontinuity;
    // The video PES just ended (its last packet was padded, and so far a padded packet has
    // always been followed by the start of the next PES).
    std::function<void()> on_video_end;

    void push(const uint8_t* d, size_t n);
    // Datagram bookkeeping for the flush-point test: whether the first video packet since
    // mark() started a PES (-1: none seen).
    void mark() { first_video_pusi_ = -1; }
    // The sound stream the program declares (AV_CODEC_ID_NONE: none, or no program table yet).
    AVCodecID audio_codec() const { return audio_codec_; }
    int first_video_pusi() const { return first_video_pusi_; }

private:
    void packet(const uint8_t* p);
    void section(int pid, const uint8_t* d, size_t n);
    void flush_audio();
    std::vector<uint8_t> rest_;
    int pmt_pid_ = -1;
    int video_pid_ = -1, audio_pid_ = -1;
    EsCodec video_codec_ = EsCodec::Unknown;
    AVCodecID audio_codec_ = AV_CODEC_ID_NONE;
    int video_cc_ = -1, audio_cc_ = -1;
    std::vector<uint8_t> audio_buf_;
    size_t audio_expected_ = 0;
    int64_t audio_pts_ = AV_NOPTS_VALUE;
    bool audio_open_ = false;
    bool audio_cut_ = false, audio_tail_ = false; // see AudioPes
    int64_t audio_end_ = AV_NOPTS_VALUE;
    int first_video_pusi_ = -1;
    bool padded_end_ = false;
    int end_confirm_ = 0, end_miss_ = 0;
};

// The parsers behind a byte-stream input (UDP datagrams or pulled bytes): holds the first bytes
// until they tell TS from Annex-B, then feeds the demultiplexer or the access-unit assembler.
// On datagrams, a sender that ends each access unit with a short datagram (checked on the
// ones before) gets its units handed out at once rather than when the next one begins.
class EsIngest {
public:
    static constexpr size_t kSniffLimit = 4 << 20; // held bytes while the kind is unknown

    // The kind is known (before any other call); then the video codec, once known.
    std::function<void(StreamKind)> on_kind;
    std::function<void(EsCodec)> on_video_codec;
    std::function<void(AccessUnit&)> on_access_unit;
    std::function<void(AVCodecID, const AudioPes&)> on_audio_pes;

    // now: arrival time in microseconds (the timestamp of Annex-B units).
    void push(const uint8_t* d, size_t n, int64_t now, bool datagram);
    // Nothing more comes: the unit being built is complete.
    void end();
    StreamKind kind() const { return sniff_.kind; }
    // Null until the video codec is known.
    const AuAssembler* assembler() const { return asm_.get(); }
    size_t held() const { return sniff_buf_.size(); }
    // The sound stream a TS program declares, before its first frame comes (AV_CODEC_ID_NONE:
    // none, or not known yet).
    AVCodecID audio_declared() const { return ts_ ? ts_->audio_codec() : AV_CODEC_ID_NONE; }

private:
    void setup(const Sniff& s);
    void make_assembler(EsCodec c);
    Sniff sniff_;
    std::vector<uint8_t> sniff_buf_;
    std::vector<std::pair<size_t, int64_t>> sniff_dgrams_;
    std::unique_ptr<AuAssembler> asm_;
    std::unique_ptr<TsDemux> ts_;
    size_t max_dgram_ = 0;
    bool prev_short_ = false;
    int flush_confirm_ = 0;
    int flush_miss_ = 0;
};

} // namespace sp
