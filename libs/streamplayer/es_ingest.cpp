#include "es_ingest.h"

#include <cstring>

namespace sp {

namespace {

int64_t read_pts(const uint8_t* p)
{
    return (int64_t(p[0] >> 1) & 7) << 30 | int64_t(p[1]) << 22 | int64_t(p[2] >> 1) << 15 |
           int64_t(p[3]) << 7 | int64_t(p[4] >> 1);
}

// Parses a PES header at the start of a payload. Returns the payload offset, or -1 when the
// bytes do not begin a PES. *pts gets the PTS when present, *dts the DTS when given apart from
// the PTS (pictures decoded ahead of their showing), *pes_len the packet length field.
int pes_header(const uint8_t* p, size_t n, int64_t* pts, int64_t* dts, size_t* pes_len)
{
    *pts = AV_NOPTS_VALUE;
    *dts = AV_NOPTS_VALUE;
    if (n < 9 || p[0] != 0 || p[1] != 0 || p[2] != 1)
        return -1;
    *pes_len = size_t(p[4]) << 8 | p[5];
    uint8_t sid = p[3];
    if (sid == 0xbc || sid == 0xbe || sid == 0xbf || sid == 0xf0 || sid == 0xf1 || sid == 0xff ||
        sid == 0xf2 || sid == 0xf8)
        return 6;
    size_t hdr = 9 + size_t(p[8]);
    if (hdr > n)
        return -1;
    if ((p[7] & 0x80) && n >= 14 && hdr >= 14)
        *pts = read_pts(p + 9);
    if ((p[7] & 0xc0) == 0xc0 && n >= 19 && hdr >= 19)
        *dts = read_pts(p + 14);
    return int(hdr);
}

} // namespace

int ParamSets::slot(EsCodec c, int t)
{
    if (c == EsCodec::H265)
        return t >= 32 && t <= 34 ? t - 32 : -1; // VPS 32, SPS 33, PPS 34
    return t == 7 ? 1 : t == 8 ? 2 : -1;
}

void ParamSets::put(int slot, const uint8_t* d, size_t n)
{
    if (slot >= 0 && slot < 3)
        sets_[slot].assign(d, d + n);
}

unsigned ParamSets::take(EsCodec c, const uint8_t* d, size_t n)
{
    unsigned carried = 0;
    int sc = 0;
    long p = find_start_code(d, n, 0, &sc);
    while (p >= 0) {
        const size_t h = size_t(p) + size_t(sc);
        if (h + 2 > n)
            break;
        int next_sc = 0;
        const long next = find_start_code(d, n, h, &next_sc);
        const int s = slot(c, nal_type(c, d + h));
        if (s >= 0) {
            put(s, d + p, (next < 0 ? n : size_t(next)) - size_t(p));
            carried |= 1u << s;
        }
        p = next;
        sc = next_sc;
    }
    return carried;
}

bool ParamSets::known(EsCodec c) const
{
    for (int s = 0; s < 3; ++s)
        if ((needed(c) >> s & 1) && sets_[s].empty())
            return false;
    return true;
}

std::vector<uint8_t> ParamSets::annexb() const
{
    std::vector<uint8_t> out;
    for (const auto& p : sets_) {
        if (p.empty())
            continue;
        // Always hand out 4-byte start codes.
        if (p.size() >= 3 && p[0] == 0 && p[1] == 0 && p[2] == 1)
            out.push_back(0);
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

size_t ParamSets::fill(EsCodec c, std::vector<uint8_t>& unit, unsigned carried, size_t* where) const
{
    const unsigned need = needed(c);
    if ((carried & need) == need || !known(c))
        return 0;
    int sc = 0;
    long at = find_start_code(unit.data(), unit.size(), 0, &sc);
    if (at < 0)
        return 0; // no NAL unit to put them before
    const size_t h = size_t(at) + size_t(sc);
    if (h + 2 <= unit.size() && nal_type(c, unit.data() + h) == (c == EsCodec::H265 ? 35 : 9)) {
        // An access unit delimiter stays first.
        at = find_start_code(unit.data(), unit.size(), h, &sc);
        if (at < 0)
            at = long(unit.size());
    }
    const std::vector<uint8_t> ps = annexb();
    unit.insert(unit.begin() + at, ps.begin(), ps.end());
    if (where)
        *where = size_t(at);
    return ps.size();
}

void AuAssembler::push(const uint8_t* d, size_t n, int64_t pts, int64_t dts)
{
    if (pts != AV_NOPTS_VALUE) {
        next_pts_ = pts;
        next_dts_ = dts;
    }
    if (buf_.size() + n > (32u << 20))
        resync(); // no access unit ends in this much data: it is not a stream we can cut
    buf_.insert(buf_.end(), d, d + n);
    for (;;) {
        if (pending_ >= 0) {
            classify_pending();
            if (pending_ >= 0)
                break; // its header has not arrived yet
        }
        int sc = 0;
        long p = find_start_code(buf_.data(), buf_.size(), scan_, &sc);
        if (p < 0) {
            if (buf_.size() >= 4 && buf_.size() - 4 > scan_)
                scan_ = buf_.size() - 4;
            break;
        }
        pending_ = p;
        pending_sc_ = sc;
        scan_ = size_t(p) + size_t(sc);
    }
}

void AuAssembler::classify_pending()
{
    size_t hdr = size_t(pending_) + size_t(pending_sc_);
    size_t need = codec_ == EsCodec::H265 ? 3 : 2;
    if (hdr + need > buf_.size())
        return;
    if (!synced_) {
        // Bytes before the first start code belong to a unit we joined too late for.
        buf_.erase(buf_.begin(), buf_.begin() + pending_);
        scan_ -= size_t(pending_);
        hdr -= size_t(pending_);
        pending_ = 0;
        synced_ = true;
    }
    const uint8_t* h = buf_.data() + hdr;
    int t = nal_type(codec_, h);
    bool starts = nal_starts_au(codec_, h, buf_.size() - hdr);
    if (has_vcl_ && starts) {
        emit(size_t(pending_));
        h = buf_.data() + pending_sc_;
    }
    if (!has_vcl_ && pts_ == AV_NOPTS_VALUE) {
        pts_ = next_pts_;
        dts_ = next_dts_;
        next_pts_ = next_dts_ = AV_NOPTS_VALUE;
    }
    if (nal_is_vcl(codec_, t)) {
        has_vcl_ = true;
        if (nal_is_key(codec_, t))
            key_ = true;
    }
    if (nal_is_param_set(codec_, t))
        ps_nals_.push_back({size_t(pending_), t});
    pending_ = -1;
}

void AuAssembler::boundary()
{
    if (pending_ >= 0) {
        size_t hdr = size_t(pending_) + size_t(pending_sc_);
        size_t need = codec_ == EsCodec::H265 ? 2 : 1;
        if (hdr + need <= buf_.size()) {
            // A unit shorter than the header bytes we like to see: pad the view with zeros.
            size_t want = codec_ == EsCodec::H265 ? 3 : 2;
            while (buf_.size() < hdr + want)
                buf_.push_back(0);
            classify_pending();
        } else {
            pending_ = -1;
        }
    }
    if (has_vcl_)
        emit(buf_.size());
}

void AuAssembler::drop_unit()
{
    damaged_ = false;
    buf_.clear();
    ps_nals_.clear();
    scan_ = 0;
    pending_ = -1;
    synced_ = false;
    has_vcl_ = false;
    key_ = false;
    pts_ = dts_ = AV_NOPTS_VALUE;
}

void AuAssembler::resync()
{
    drop_unit();
    started_ = false;
}

void AuAssembler::lost()
{
    // A time stamp not yet taken by a unit belonged to a start that did not come whole.
    next_pts_ = next_dts_ = AV_NOPTS_VALUE;
    if (synced_ && !buf_.empty()) {
        damaged_ = true;
        return;
    }
    // Nothing being built: what comes before the next start code cannot be placed.
    drop_unit();
}

void AuAssembler::emit(size_t end)
{
    AccessUnit au;
    au.data.assign(buf_.begin(), buf_.begin() + long(end));
    au.pts = pts_;
    au.dts = pts_ != AV_NOPTS_VALUE ? dts_ : AV_NOPTS_VALUE;
    au.key = key_;
    au.damaged = damaged_;
    damaged_ = false;
    // Keep the latest parameter sets (their units end at the next start code).
    unsigned carried = 0;
    for (const auto& ps : ps_nals_) {
        int sc = 0;
        size_t hdr_guess = ps.off + 3;
        long next = find_start_code(au.data.data(), au.data.size(), hdr_guess, &sc);
        size_t stop = next < 0 ? au.data.size() : size_t(next);
        const int slot = ParamSets::slot(codec_, ps.type);
        if (slot >= 0) {
            ps_.put(slot, au.data.data() + ps.off, stop - ps.off);
            carried |= 1u << slot;
        }
    }
    ps_nals_.clear();
    buf_.erase(buf_.begin(), buf_.begin() + long(end));
    scan_ = scan_ >= end ? scan_ - end : 0;
    if (pending_ >= 0)
        pending_ -= long(end);
    has_vcl_ = false;
    key_ = false;
    pts_ = dts_ = AV_NOPTS_VALUE;
    if (!started_) {
        if (!au.key || !ps_.known(codec_)) {
            au.joining = true;
            out_(au);
            return;
        }
        started_ = true;
    }
    if (au.key)
        au.filled = ps_.fill(codec_, au.data, carried, &au.filled_at);
    out_(au);
}

std::vector<uint8_t> AuAssembler::parameter_sets() const
{
    return ps_.annexb();
}

Sniff sniff_datagram(const uint8_t* d, size_t n)
{
    if (n >= 188 && n % 188 == 0) {
        bool ts = true;
        for (size_t i = 0; i < n; i += 188)
            ts = ts && d[i] == 0x47;
        if (ts)
            return {StreamKind::Ts, EsCodec::Unknown};
    }
    Sniff s = sniff_bytes(d, n);
    if (s.kind == StreamKind::Ts)
        s.kind = StreamKind::Unknown; // a datagram of TS packets is aligned; this one is not
    return s;
}

Sniff sniff_bytes(const uint8_t* d, size_t n)
{
    for (size_t i = 0; i < 188 && i + 3 * 188 < n; ++i) {
        if (d[i] == 0x47 && d[i + 188] == 0x47 && d[i + 376] == 0x47 && d[i + 564] == 0x47)
            return {StreamKind::Ts, EsCodec::Unknown};
    }
    int sc = 0;
    long p = find_start_code(d, n, 0, &sc);
    while (p >= 0) {
        size_t h = size_t(p) + size_t(sc);
        if (h + 2 > n)
            break;
        uint8_t b = d[h];
        if ((b == 0x40 || b == 0x42) && d[h + 1] == 0x01)
            return {StreamKind::AnnexB, EsCodec::H265};
        if (!(b & 0x80) && (b & 0x1f) == 7 && (b & 0x60))
            return {StreamKind::AnnexB, EsCodec::H264};
        p = find_start_code(d, n, h, &sc);
    }
    return {};
}

bool begins_access_unit(EsCodec c, const uint8_t* d, size_t n)
{
    size_t h;
    if (n >= 4 && d[0] == 0 && d[1] == 0 && d[2] == 1)
        h = 3;
    else if (n >= 5 && d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 1)
        h = 4;
    else
        return false;
    if (n < h + 3)
        return false;
    return nal_starts_au(c, d + h, n - h);
}

void TsDemux::push(const uint8_t* d, size_t n)
{
    const uint8_t* p = d;
    size_t len = n;
    if (!rest_.empty()) {
        rest_.insert(rest_.end(), d, d + n);
        p = rest_.data();
        len = rest_.size();
    }
    size_t i = 0;
    while (i + 188 <= len) {
        if (p[i] != 0x47 || (i + 188 < len && p[i + 188] != 0x47 && i + 376 <= len)) {
            ++i; // lost sync: look for the next packet start
            continue;
        }
        packet(p + i);
        i += 188;
    }
    if (p == d) {
        rest_.assign(d + i, d + n);
    } else {
        rest_.erase(rest_.begin(), rest_.begin() + long(i));
    }
    if (rest_.size() > 1 << 20)
        rest_.clear();
}

void TsDemux::packet(const uint8_t* p)
{
    if (p[1] & 0x80)
        return; // transport error
    bool pusi = p[1] & 0x40;
    int pid = (p[1] & 0x1f) << 8 | p[2];
    int afc = (p[3] >> 4) & 3;
    int cc = p[3] & 0xf;
    size_t off = 4;
    if (afc & 2)
        off += 1 + size_t(p[4]);
    if (!(afc & 1) || off >= 188)
        return;
    const uint8_t* pl = p + off;
    size_t n = 188 - off;
    if (pid == 0 || pid == pmt_pid_) {
        if (pusi && n > 1 && size_t(pl[0]) + 1 < n)
            section(pid, pl + 1 + pl[0], n - 1 - pl[0]);
        return;
    }
    if (pid == video_pid_) {
        if (video_cc_ >= 0) {
            if (cc == video_cc_)
                return; // duplicate packet
            if (cc != ((video_cc_ + 1) & 15) && on_video_discontinuity)
                on_video_discontinuity();
        }
        video_cc_ = cc;
        if (first_video_pusi_ < 0)
            first_video_pusi_ = pusi ? 1 : 0;
        if (padded_end_) {
            padded_end_ = false;
            if (pusi) {
                ++end_confirm_;
            } else {
                end_confirm_ = 0;
                ++end_miss_;
            }
        }
        if (pusi) {
            int64_t pts, dts;
            size_t pes_len;
            int h = pes_header(pl, n, &pts, &dts, &pes_len);
            if (h < 0)
                return;
            if (on_video)
                on_video(pl + h, n - size_t(h), pts, dts, true);
        } else if (on_video) {
            on_video(pl, n, AV_NOPTS_VALUE, AV_NOPTS_VALUE, false);
        }
        // Muxers pad the last packet of a PES with an adaptation field: the access unit is
        // complete now rather than when the next PES begins.
        if (!pusi && (afc & 2) && p[4] > 0) {
            padded_end_ = true;
            if (end_confirm_ >= 2 && end_miss_ < 3 && on_video_end)
                on_video_end();
        }
        return;
    }
    if (pid == audio_pid_) {
        if (audio_cc_ >= 0 && cc == audio_cc_)
            return;
        bool lost = audio_cc_ >= 0 && cc != ((audio_cc_ + 1) & 15);
        audio_cc_ = cc;
        if (pusi) {
            int64_t pts, dts;
            size_t pes_len;
            int h = pes_header(pl, n, &pts, &dts, &pes_len);
            // The bytes that came after a loss end where this PES begins: its time tells theirs.
            if (audio_tail_)
                audio_end_ = h >= 0 ? pts : AV_NOPTS_VALUE;
            flush_audio();
            if (h < 0)
                return;
            audio_open_ = true;
            audio_pts_ = pts;
            // A length field shorter than the header is no length: the PES ends where the
            // next one begins.
            audio_expected_ = pes_len + 6 > size_t(h) ? pes_len + 6 - size_t(h) : 0;
            audio_buf_.assign(pl + h, pl + n);
        } else if (!audio_open_ && lost && audio_pid_ >= 0) {
            // The start of a PES was lost: its frames after that go on once the next PES tells
            // when they end.
            audio_open_ = true;
            audio_tail_ = true;
            audio_pts_ = AV_NOPTS_VALUE;
            audio_expected_ = 0;
            audio_buf_.assign(pl, pl + n);
        } else if (audio_open_) {
            if (lost) {
                // Bytes of the PES were lost: the frames before them go on as they are (the
                // one they cut is left out), and those after them, up to the next PES, once it
                // tells when they end (a second loss among them ends them too).
                if (audio_tail_) {
                    audio_buf_.clear();
                    audio_open_ = false;
                    return;
                }
                audio_cut_ = true;
                flush_audio();
                audio_open_ = true;
                audio_tail_ = true;
                audio_pts_ = AV_NOPTS_VALUE;
                audio_expected_ = 0;
            }
            audio_buf_.insert(audio_buf_.end(), pl, pl + n);
            if (audio_buf_.size() > (1u << 20)) {
                audio_open_ = false;
                audio_buf_.clear();
            }
        }
        if (audio_open_ && audio_expected_ && audio_buf_.size() >= audio_expected_) {
            audio_buf_.resize(audio_expected_);
            flush_audio();
        }
    }
}

void TsDemux::flush_audio()
{
    AudioPes pes{audio_buf_.data(), audio_buf_.size(), audio_pts_, audio_cut_, audio_tail_, audio_end_};
    if (audio_open_ && !audio_buf_.empty() && on_audio_pes && (!audio_tail_ || audio_end_ != AV_NOPTS_VALUE))
        on_audio_pes(audio_codec_, pes);
    audio_open_ = false;
    audio_cut_ = audio_tail_ = false;
    audio_end_ = AV_NOPTS_VALUE;
    audio_buf_.clear();
}

void TsDemux::section(int pid, const uint8_t* s, size_t n)
{
    if (n < 8)
        return;
    size_t sec_len = size_t(s[1] & 0x0f) << 8 | s[2];
    size_t end = 3 + sec_len;
    if (end > n || sec_len < 9)
        return;
    end -= 4; // CRC
    if (pid == 0 && s[0] == 0x00) {
        for (size_t i = 8; i + 4 <= end; i += 4) {
            int program = s[i] << 8 | s[i + 1];
            if (program != 0) {
                pmt_pid_ = (s[i + 2] & 0x1f) << 8 | s[i + 3];
                return;
            }
        }
        return;
    }
    if (s[0] != 0x02 || n < 12)
        return;
    size_t info_len = size_t(s[10] & 0x0f) << 8 | s[11];
    bool video_seen = false;
    for (size_t i = 12 + info_len; i + 5 <= end;) {
        int type = s[i];
        int epid = (s[i + 1] & 0x1f) << 8 | s[i + 2];
        size_t es_info = size_t(s[i + 3] & 0x0f) << 8 | s[i + 4];
        if (!video_seen && (type == 0x1b || type == 0x24)) {
            // The program's first video stream. An encoder restarted with another codec (or
            // on another PID) is followed at once: its new stream is read from here on.
            video_seen = true;
            const EsCodec codec = type == 0x1b ? EsCodec::H264 : EsCodec::H265;
            if (epid != video_pid_ || codec != video_codec_) {
                video_pid_ = epid;
                video_codec_ = codec;
                video_cc_ = -1;
                if (on_video_codec)
                    on_video_codec(video_codec_);
            }
        } else if (audio_pid_ < 0 && (type == 0x0f || type == 0x03 || type == 0x04 || type == 0x81)) {
            audio_pid_ = epid;
            audio_codec_ = type == 0x0f ? AV_CODEC_ID_AAC
                           : type == 0x81 ? AV_CODEC_ID_AC3
                                          : AV_CODEC_ID_MP3;
        }
        i += 5 + es_info;
    }
}

void EsIngest::push(const uint8_t* d, size_t n, int64_t now, bool datagram)
{
    if (sniff_.kind == StreamKind::Unknown) {
        // Keep what came until the stream tells what it is.
        if (sniff_buf_.size() + n > kSniffLimit) {
            sniff_buf_.clear();
            sniff_dgrams_.clear();
        }
        sniff_buf_.insert(sniff_buf_.end(), d, d + n);
        sniff_dgrams_.emplace_back(n, now);
        Sniff s;
        if (datagram) {
            s = sniff_datagram(d, n);
        } else {
            // Look at the new bytes with enough of the old ones for a split start code or
            // four TS packets.
            size_t from = sniff_buf_.size() > n + 1024 ? sniff_buf_.size() - n - 1024 : 0;
            s = sniff_bytes(sniff_buf_.data() + from, sniff_buf_.size() - from);
        }
        if (s.kind == StreamKind::Unknown)
            return;
        setup(s);
        std::vector<uint8_t> held;
        held.swap(sniff_buf_);
        auto dgrams = std::move(sniff_dgrams_);
        sniff_dgrams_.clear();
        size_t off = 0;
        for (const auto& dg : dgrams) {
            const uint8_t* p = held.data() + off;
            off += dg.first;
            if (sniff_.kind == StreamKind::Ts) {
                ts_->mark();
                ts_->push(p, dg.first);
            } else {
                asm_->push(p, dg.first, dg.second);
            }
        }
        return;
    }

    bool is_short = false;
    if (datagram) {
        is_short = max_dgram_ && n < max_dgram_;
        if (n > max_dgram_)
            max_dgram_ = n;
    }
    if (sniff_.kind == StreamKind::Ts) {
        ts_->mark();
        ts_->push(d, n);
        if (datagram && prev_short_) {
            int f = ts_->first_video_pusi();
            if (f == 1)
                ++flush_confirm_;
            else if (f == 0) {
                flush_confirm_ = 0;
                ++flush_miss_;
            }
        }
    } else {
        // An encoder restarted on the port with the other codec: its parameter sets tell it
        // (neither codec's units look like the other's parameter sets). The unit of the old
        // stream is complete; the new stream is cut from its first key picture on.
        const Sniff s = sniff_bytes(d, n);
        if (s.kind == StreamKind::AnnexB && s.codec != asm_->codec()) {
            asm_->boundary();
            make_assembler(s.codec);
            max_dgram_ = datagram ? n : 0;
            prev_short_ = false;
            is_short = false;
            flush_confirm_ = 0;
            flush_miss_ = 0;
        }
        if (datagram && prev_short_) {
            if (begins_access_unit(asm_->codec(), d, n)) {
                ++flush_confirm_;
            } else {
                flush_confirm_ = 0;
                ++flush_miss_;
            }
        }
        asm_->push(d, n, now);
    }
    if (datagram) {
        prev_short_ = is_short;
        if (is_short && flush_confirm_ >= 2 && flush_miss_ < 3 && asm_)
            asm_->boundary();
    }
}

void EsIngest::end()
{
    if (asm_)
        asm_->boundary();
}

void EsIngest::make_assembler(EsCodec c)
{
    if (on_video_codec)
        on_video_codec(c);
    asm_.reset(new AuAssembler(c, [this](AccessUnit& au) {
        if (on_access_unit)
            on_access_unit(au);
    }));
}

void EsIngest::setup(const Sniff& s)
{
    sniff_ = s;
    if (on_kind)
        on_kind(s.kind);
    if (s.kind == StreamKind::AnnexB) {
        make_assembler(s.codec);
        return;
    }
    ts_.reset(new TsDemux);
    ts_->on_video_codec = [this](EsCodec c) {
        if (!asm_ || asm_->codec() != c)
            make_assembler(c);
    };
    ts_->on_video = [this](const uint8_t* d, size_t n, int64_t pts, int64_t dts, bool pes_start) {
        if (!asm_)
            return;
        if (pes_start)
            asm_->boundary();
        asm_->push(d, n, pts, dts);
    };
    ts_->on_video_end = [this] {
        if (asm_)
            asm_->boundary();
    };
    ts_->on_video_discontinuity = [this] {
        if (asm_)
            asm_->lost();
    };
    ts_->on_audio_pes = [this](AVCodecID c, const AudioPes& pes) {
        if (on_audio_pes)
            on_audio_pes(c, pes);
    };
}

} // namespace sp
