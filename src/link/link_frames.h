// Payload link frames: byte-exact little-endian readers and writers, check bytes, the carrier
// navigation record, the pod telemetry record and the outbound command frames.
// Pure C++: no Qt, so the parsers also build alone for fuzzing and benchmarks.
#pragma once

#include <cstdint>
#include <vector>

namespace wire {

// ---- little-endian access at any offset (fields sit at odd offsets: never cast structs) ----
inline uint16_t GetU16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline int16_t GetI16(const uint8_t* p) { return int16_t(GetU16(p)); }
inline uint32_t GetU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline int32_t GetI32(const uint8_t* p) { return int32_t(GetU32(p)); }
inline uint64_t GetU64(const uint8_t* p) { return uint64_t(GetU32(p)) | (uint64_t(GetU32(p + 4)) << 32); }
float GetF32(const uint8_t* p);
inline void PutU16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void PutI16(uint8_t* p, int16_t v) { PutU16(p, uint16_t(v)); }
inline void PutU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}
inline void PutI32(uint8_t* p, int32_t v) { PutU32(p, uint32_t(v)); }
inline void PutU64(uint8_t* p, uint64_t v) { PutU32(p, uint32_t(v)); PutU32(p + 4, uint32_t(v >> 32)); }
inline void AppendU16(std::vector<uint8_t>* out, uint16_t v)
{
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}
void PutF32(uint8_t* p, float v);

// ---- checked float to integer conversions ----
// value * scale truncated toward zero; false (and *out untouched) for NaN, infinity or a
// result outside the integer type. Multiplication in double precision.
bool ScaleToInt16(double value, double scale, int16_t* out);
bool ScaleToInt32(double value, double scale, int32_t* out);
// Degrees (float on the wire) to 1e-7 degree: false unless finite and within +-limit degrees.
bool DegreesToE7(double degrees, double limit, int32_t* out);
// A heading in degrees to int16 hundredths: x 100 in float arithmetic, truncated toward zero. A
// heading whose hundredths do not fit (past +-327.67) goes as the same direction within +-180
// degrees (350 as -10). False (*out untouched) when the heading is not finite.
bool HeadingToInt16(float degrees, int16_t* out);

} // namespace wire

// XOR of count bytes (0 for none): check byte of the command, telemetry and reply frames.
int XorChecksum(const uint8_t* bytes, int count);
// Sum of count bytes as an int: check of the navigation serial frame and metadata records.
int ByteSum(const uint8_t* bytes, int count);

// Log sink for refusals in the frame code (stderr until the application sets its own).
using LinkLogFn = void (*)(const char* message);
void SetLinkLogFn(LinkLogFn fn);
void LinkLog(const char* message);

// ---------------------------------------------------------------------------------------------
// CarrierNavRecord: 30 bytes, little-endian on the wire.
struct CarrierNavRecord {
    static constexpr int kSize = 30;
    int16_t pitch = 0;       // 0.01 degree
    int16_t roll = 0;        // 0.01 degree
    int16_t heading = 0;     // 0.01 degree
    uint8_t year = 0;        // year - 2000
    uint8_t month = 0;
    uint8_t day = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
    uint8_t centisecond = 0; // milliseconds / 10
    int32_t longitude = 0;   // 1e-7 degree
    int32_t latitude = 0;    // 1e-7 degree
    uint8_t satellites = 0;
    int16_t altitude = 0;    // metres
    int16_t northSpeed = 0;  // tenths of the source unit
    int16_t eastSpeed = 0;
    int16_t groundSpeed = 0;

    static CarrierNavRecord Read(const uint8_t* bytes30);
    void Write(uint8_t* bytes30) const;
    // Date and time fields from a calendar clock: year % 1000, milliseconds / 10.
    void SetClock(int year, int month, int day, int hour, int minute, int second, int msec);
    // The fixed command frame's form: longitude and latitude as float32 degrees.
    void WriteWithFloatPosition(uint8_t* bytes30) const;
    bool operator==(const CarrierNavRecord& o) const;
};


// ---------------------------------------------------------------------------------------------
// PodTelemetryRecord: 60 bytes, little-endian; longitude/latitude int32 in 1e-7 degree.
struct PodTelemetryRecord {
    static constexpr int kSize = 60;
    // Record offsets of the fields that code reads by position.
    enum Offset {
        kPayloadType = 0, kHealth = 1, kActivity = 2, kImageFlags = 4, kServoMode = 6,
        kFrameAzimuth = 7, kFramePitch = 9, kFrameRoll = 11, kVersion = 13, kIrFov = 14,
        kTfFree = 16, kVisFov = 17, kTfCapacity = 19, kIrFocal = 21, kVisFocal = 23,
        kLaserRange = 25, kTargetLon = 27, kTargetLat = 31, kTargetAlt = 35, kDriverTemp = 37,
        kAttAzimuth = 39, kAttPitch = 41, kAttRoll = 43, kImageMode = 45, kCmdFeedback = 46,
        kAttIndication = 47, kTrackX = 48, kTrackY = 50, kTargetWidth = 52, kTargetHeight = 54,
        kTargetType = 56, kTrackState = 57, kMaxTemp = 58
    };
    uint8_t payloadType = 0;
    uint8_t health = 0;
    uint16_t activity = 0;
    uint16_t imageFlags = 0;
    uint8_t servoMode = 0;
    int16_t frameAzimuth = 0, framePitch = 0, frameRoll = 0;
    uint8_t version = 0;
    uint16_t irFov = 0;
    uint8_t tfFree = 0;
    uint16_t visFov = 0, tfCapacity = 0, irFocal = 0, visFocal = 0, laserRange = 0;
    int32_t targetLon = 0, targetLat = 0;
    int16_t targetAlt = 0, driverTemp = 0;
    int16_t attAzimuth = 0, attPitch = 0, attRoll = 0;
    uint8_t imageMode = 0, cmdFeedback = 0, attIndication = 0;
    int16_t trackX = 0, trackY = 0;
    uint16_t targetWidth = 0, targetHeight = 0;
    uint8_t targetType = 0, trackState = 0;
    int16_t maxTemp = 0;

    static PodTelemetryRecord Read(const uint8_t* bytes60);
    void Write(uint8_t* bytes60) const;
};

// ---------------------------------------------------------------------------------------------
// Frame constants.
namespace wire {
constexpr uint8_t kCmdHeader0 = 0xFB;       // outbound frames and the navigation UDP frame
constexpr uint8_t kReplyHeader0 = 0xFC;     // inbound telemetry and reply frames
constexpr uint8_t kHeader1 = 0x2C;
constexpr uint8_t kEndByte = 0xF0;
constexpr uint8_t kVarKind = 0xAA;          // VarCommandFrame byte 2
constexpr uint8_t kReplyKind = 0x55;        // VarReplyFrame byte 2
constexpr int kFixedCommandFrameSize = 44;
constexpr int kFixedFrameDataMax = 34;      // a data block fills bytes 3..36 at most
constexpr int kSubCodeOffset = 37;          // sub-code byte of the fixed command frame
constexpr int kFixedTelemetryFrameSize = 64;
constexpr int kNavUdpFrameSize = 44;
constexpr int kVarFrameMaxData = 253;       // LEN = n + 2 must fit one byte
constexpr int kNavOffsetInFixedFrame = 7;   // CarrierNavRecord at bytes 7..36
constexpr uint16_t kReplyIdTelemetry = 20;
} // namespace wire

// Payload command codes that code refers to by name. The command buttons and setting controls
// write their codes as plain numbers where they send them, next to the control's own fields.
enum PayloadCmd : uint16_t {
    CMD_SBUS_CHANNELS = 0x11,   // SBUS channel assignment
    CMD_PASS_THROUGH = 0x13,    // raw bytes to a payload module
    CMD_FILE_NAMING = 0x19,     // the payload's file-naming option
    CMD_OSD_TEXT = 0x1A,        // custom OSD text
    CMD_GEO_GUIDE = 0x1B,       // line of sight to a geographic position (data in bytes 3..14)
    CMD_GEO_TRACK = 0x1C,       // track a geographic position (idem)
    CMD_TIME_SYNC = 0x20,       // set the payload's clock (data in bytes 3..11)
    CMD_SAVE_RESTORE = 0x36,    // save or restore payload settings
    CMD_OSD = 0x37,             // OSD display, items, colour and language
    CMD_QUERY = 0x38,           // ask the payload for a report
    CMD_SYSTEM = 0x39,          // system action: firmware-upgrade mode, restart
    CMD_TRACK_POINT = 0x3A,     // start tracking at an image point
    CMD_VL_LENS = 0x45,         // visible-light zoom and focus
    CMD_IR_LENS = 0x50,         // infrared zoom and focus
    CMD_ENCODER = 0x62,         // video encoder settings
    CMD_SERVO_SPEED = 0x70,     // servo rates (the fixed frame's sub-code)
    CMD_NAV_RECORD = 0x402,     // the carrier navigation record
    CMD_FW_UPGRADE = 0x3000,    // firmware upgrade steps
};

// FixedCommandFrame: 44 bytes, FB 2C code p1..p4 nav(30) sub-code a(2) b(2) check F0.
struct FixedCommandFrame {
    uint8_t bytes[wire::kFixedCommandFrameSize];

    FixedCommandFrame() { Clear(); }
    uint8_t& operator[](int i) { return bytes[i]; }
    uint8_t operator[](int i) const { return bytes[i]; }
    // All zero, then FB 2C at bytes 0, 1 and F0 at byte 43.
    void Clear();
    uint8_t Code() const { return bytes[2]; }
    // Each builder writes one whole command: the command bytes it does not set (parameters,
    // the rest of the data area, sub-code and speeds) are 0, never what an earlier command left.
    // The navigation bytes are filled at each send (SetNav).
    void SetCommand(uint8_t code, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4);  // sub-code 0
    void SetSpeedCommand(uint8_t fixedCode, uint8_t subCode, int16_t a, int16_t b);
    // Data block from byte 3 on; false (frame unchanged) unless 0 <= len <= kFixedFrameDataMax.
    bool SetData(uint8_t code, const uint8_t* data, int len);
    // True for the data commands whose block occupies the navigation bytes.
    bool CarriesNav() const;
    // Navigation bytes 7..36 in the fixed frame's float form (only when CarriesNav()).
    void SetNav(const CarrierNavRecord& nav);
    // Byte 42 = XOR of bytes 2..41.
    void Seal();
};

// Builds a VarCommandFrame (FB 2C AA LEN code(2) data check) of len + 7 bytes into out.
// Refused (returns false, logs, out left empty) when len is negative, data is missing for a
// non-empty block or the block exceeds 253 bytes.
bool BuildVarCommandFrame(uint16_t code, const uint8_t* data, int len, std::vector<uint8_t>* out);

// Builds a FixedTelemetryFrame (64 bytes) from a record; longitude and latitude (1e-7 degree)
// go on the wire as float32 degrees. Used by the simulator-side tests and the benchmark.
void BuildFixedTelemetryFrame(const PodTelemetryRecord& rec, uint8_t* out64);
// Builds a VarReplyFrame (FC 2C 55 LEN id body check) of bodyLen + 7 bytes; false when the
// body exceeds 253 bytes.
bool BuildVarReplyFrame(uint16_t id, const uint8_t* body, int bodyLen, std::vector<uint8_t>* out);
// Builds the 44-byte navigation UDP frame carrying the record unchanged.
void BuildNavUdpFrame(const CarrierNavRecord& nav, uint8_t* out44);

// GeoPointPayload (12 bytes): int32 longitude, latitude (1e-7 degree), int32 altitude (0.1 m),
// each value times its scale in double precision, truncated toward zero.
// Which value of a geo point cannot go into its field (None: every value fits).
enum class GeoField : uint8_t { None, Longitude, Latitude, Altitude };
// Builds the block from degrees and metres (picked on the map or typed). Refused, with out12
// left untouched, when a value is not finite, the longitude is outside +-180, the latitude
// outside +-90 or the altitude in 0.1 m does not fit an int32: the result names the first such
// value in field order, GeoField::None when the block was written.
GeoField BuildGeoPoint(double lonDeg, double latDeg, double altM, uint8_t* out12);
// The same from values parsed as float32 (widened to double before scaling); false when refused.
bool BuildGeoPointPayload(float lonDeg, float latDeg, float altM, uint8_t* out12);

// TimeSyncPayload (9 bytes): uint16 year, month, day, hour, minute, second, uint16 msec / 10.
void BuildTimeSyncPayload(int year, int month, int day, int hour, int minute, int second, int msec,
                          uint8_t* out9);

// Scan word of one axis: speed (typed value x 10, 15-bit two's complement) and mode bit 15.
// Refused (false, *out untouched) when typed value x 10 is outside -16384..16383: a speed that
// does not fit is never wrapped into a different one.
bool MakeScanWord(int typedSpeed, int modeIndex, uint16_t* out);
