/*
 * Each reassembler's Feed copies incoming bytes into its own fixed buffer through FeedInPieces,
 * which runs that reassembler's Scan after every piece and shifts the consumed prefix out. Scan
 * walks the held bytes, passes each frame that passes its header, length and check tests to the
 * sink, and returns how far it got. A partial frame at the tail therefore stays held until a later
 * Feed completes it.
 */
#include "link_reassembly.h"

#include "link_frames.h"

#include <cstring>

using namespace wire;

namespace {
constexpr int kInsFrameSize = 58;
constexpr int kInsRecordSize = 53;

// Appends data in pieces that fit the buffer, scanning after each piece. scan() returns how
// many bytes from the front are consumed.
template <typename ScanFn>
void FeedInPieces(uint8_t* buf, int cap, int& held, const uint8_t* data, int len, ScanFn scan)
{
    if (!data || len <= 0)
        return;
    while (len > 0) {
        int room = cap - held;
        if (room <= 0) {
            // Cannot happen with the frame sizes in use (a pending frame is always shorter than
            // the buffer), but never loop forever on a full buffer.
            held = 0;
            room = cap;
        }
        // With cap 120, 40 bytes held and a 200-byte chunk, the first piece is 80 bytes; Scan then
        // frees what it consumed, and the next pass takes as much of the remaining 120 bytes as
        // now fits.
        const int piece = len < room ? len : room;
        std::memcpy(buf + held, data, static_cast<size_t>(piece));
        held += piece;
        data += piece;
        len -= piece;
        // Noise that Scan skipped counts as consumed, so only the unfinished tail is moved to the
        // front.
        const int used = scan();
        if (used > 0) {
            held -= used;
            if (held > 0)
                std::memmove(buf, buf + used, static_cast<size_t>(held));
        }
    }
}
} // namespace

// ---- control link ----

void ControlLinkReassembler::ConvertFloatPosition(uint8_t* rec)
{
    // A value that DegreesToE7 refuses is written as 0 rather than a wrapped number; 120.5
    // degrees, for example, becomes 1205000000.
    for (int off : {int(PodTelemetryRecord::kTargetLon), int(PodTelemetryRecord::kTargetLat)}) {
        const double limit = off == PodTelemetryRecord::kTargetLon ? 180.0 : 90.0;
        int32_t v = 0;
        if (!DegreesToE7(static_cast<double>(GetF32(rec + off)), limit, &v))
            v = 0;
        PutI32(rec + off, v);
    }
}

void ControlLinkReassembler::Feed(const uint8_t* data, int len)
{
    FeedInPieces(m_buf, kBufferSize, m_len, data, len, [this] { return Scan(); });
}

int ControlLinkReassembler::Scan()
{
    const uint8_t* b = m_buf;
    const int n = m_len;
    int p = 0;
    // Three bytes are needed before a reply frame (third byte 0x55) can be told from a fixed
    // telemetry frame.
    while (n - p >= 3) {
        if (b[p] != kReplyHeader0 || b[p + 1] != kHeader1) {
            ++p;
            continue;
        }
        if (b[p + 2] == kReplyKind) {
            if (n - p < 4)
                break;
            // LEN counts the identifier and the body; the frame adds three header bytes, the LEN
            // byte and the check, so LEN 10 needs 15 bytes held.
            const int len = b[p + 3];
            if (n - p < len + 5)
                break;
            // The check is the XOR of the LEN byte and the block.
            if (b[p + 4 + len] != static_cast<uint8_t>(XorChecksum(b + p + 3, len + 1))) {
                ++p;  // bad check: rescan from the next byte
                continue;
            }
            if (len >= 2 && onReply)
                onReply(b + p + 4, len);  // a block without a whole identifier is dropped
            p += len + 5;
        } else {
            // Any other third byte is taken as a 64-byte telemetry frame: byte 62 is the XOR of
            // the 60-byte record at bytes 2..61, and byte 63 must be the end byte.
            if (n - p < kFixedTelemetryFrameSize)
                break;
            if (b[p + 62] != static_cast<uint8_t>(XorChecksum(b + p + 2, 60)) || b[p + 63] != kEndByte) {
                ++p;
                continue;
            }
            if (onTelemetry) {
                // The sink receives a converted copy, so the float positions in the buffer are
                // never changed.
                uint8_t rec[PodTelemetryRecord::kSize];
                std::memcpy(rec, b + p + 2, sizeof rec);
                ConvertFloatPosition(rec);
                onTelemetry(rec);
            }
            p += kFixedTelemetryFrameSize;
        }
    }
    // After a break, the frame beginning at p stays held for the next Feed.
    return p;
}

// ---- navigation serial port ----

void InsSerialReassembler::Feed(const uint8_t* data, int len)
{
    FeedInPieces(m_buf, kBufferSize, m_len, data, len, [this] { return Scan(); });
}

int InsSerialReassembler::Scan()
{
    const uint8_t* b = m_buf;
    const int n = m_len;
    int p = 0;
    while (n - p >= kInsFrameSize) {
        // A frame is taken only when its header, its length byte (58) and the low byte of the sum
        // of its first 57 bytes all match; otherwise the scan moves on by one byte.
        if (b[p] == 0xAA && b[p + 1] == 0x55 && b[p + 3] == kInsFrameSize &&
            static_cast<uint8_t>(ByteSum(b + p, kInsFrameSize - 1)) == b[p + kInsFrameSize - 1]) {
            // The record starts after the four header bytes.
            if (onRecord)
                onRecord(b + p + 4);
            p += kInsFrameSize;
        } else {
            ++p;
        }
    }
    static_assert(kInsRecordSize + 5 == kInsFrameSize, "frame = header(4) + record + sum");
    return p;
}

// ---- navigation UDP input ----

void NavUdpReassembler::Feed(const uint8_t* data, int len)
{
    FeedInPieces(m_buf, kBufferSize, m_len, data, len, [this] { return Scan(); });
}

int NavUdpReassembler::Scan()
{
    const uint8_t* b = m_buf;
    const int n = m_len;
    int p = 0;
    while (n - p >= 2) {
        if (b[p] != kCmdHeader0 || b[p + 1] != kHeader1) {
            ++p;
            continue;
        }
        if (n - p < kNavUdpFrameSize)
            break;
        // Only the end byte at 43 confirms a candidate frame.
        if (b[p + 43] != kEndByte) {
            ++p;
            continue;
        }
        if (onRecord)
            onRecord(b + p + kNavOffsetInFixedFrame);
        p += kNavUdpFrameSize;
    }
    return p;
}
