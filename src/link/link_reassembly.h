// Reassembly of the inbound byte streams into frames. Each reassembler owns one fixed buffer,
// is fed chunks of any size by one thread (the command-port library's) and hands every complete,
// checked frame to its sink. No Qt, no allocation per chunk.
//
// Scanning rules shared by all three:
// - bytes that start no frame are skipped one at a time;
// - a candidate frame with a bad check or end byte is also skipped by one byte only, so a false
//   header in noise never swallows good frames that follow it;
// - a chunk that does not fit the free space is processed in pieces; the bytes already held are
//   never dropped because a chunk is large.
#pragma once

#include <cstdint>
#include <functional>

// Control link: FixedTelemetryFrame (64 bytes) and VarReplyFrame (LEN + 5 bytes).
class ControlLinkReassembler {
public:
    static constexpr int kBufferSize = 1024;
    // 60-byte PodTelemetryRecord with longitude/latitude already as int32 in 1e-7 degree.
    std::function<void(const uint8_t* record60)> onTelemetry;
    // Reply block: uint16 identifier and body, len = LEN (always >= 2).
    std::function<void(const uint8_t* block, int len)> onReply;

    void Feed(const uint8_t* data, int len);
    int Held() const { return m_len; }
    void Reset() { m_len = 0; }

    // Converts the fixed frame's float longitude/latitude (record offsets 27 and 31) in place to
    // int32 1e-7 degree; a value that is not finite or out of range becomes 0.
    static void ConvertFloatPosition(uint8_t* record60);

private:
    int Scan();
    uint8_t m_buf[kBufferSize];
    int m_len = 0;
};

// External navigation serial port: InsSerialFrame, 58 bytes, AA 55 id 3A record(53) sum.
class InsSerialReassembler {
public:
    static constexpr int kBufferSize = 120;
    std::function<void(const uint8_t* record53)> onRecord;

    void Feed(const uint8_t* data, int len);
    int Held() const { return m_len; }

private:
    int Scan();
    uint8_t m_buf[kBufferSize];
    int m_len = 0;
};

// Navigation UDP input: 44-byte frames FB 2C .. record(30) at 7 .. F0 at 43; the check byte is
// not tested.
class NavUdpReassembler {
public:
    static constexpr int kBufferSize = 1024;
    std::function<void(const uint8_t* record30)> onRecord;

    void Feed(const uint8_t* data, int len);
    int Held() const { return m_len; }

private:
    int Scan();
    uint8_t m_buf[kBufferSize];
    int m_len = 0;
};
