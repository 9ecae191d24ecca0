/*
 * Builds and parses the link's frames. The wire helpers move floats through their bit patterns and
 * scale real values into integer fields, refusing non-finite or out-of-range results instead of
 * wrapping. Record types serialize to byte offsets, and the frame builders add headers, length
 * bytes, checksums (XOR, or a byte sum) and end bytes around them. A fixed command frame is filled
 * in steps: Clear, then SetCommand, SetSpeedCommand or SetData, optionally SetNav, then Seal last,
 * since its checksum covers the bytes those calls write. Refusals of command frames are reported
 * through a replaceable log function that defaults to stderr.
 */
#include "link_frames.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace wire {

float GetF32(const uint8_t* p)
{
    const uint32_t bits = GetU32(p);
    float v;
    // memcpy copies the bit pattern without breaking aliasing rules.
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void PutF32(uint8_t* p, float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    PutU32(p, bits);
}

namespace {
bool ScaleChecked(double value, double scale, double lo, double hi, double* out)
{
    const double v = value * scale;
    if (!std::isfinite(v))
        return false;
    // The range test follows truncation, so 32767.9 passes as 32767; NaN and infinities fail, and
    // *out is left as it was on failure.
    const double t = std::trunc(v);
    if (t < lo || t > hi)
        return false;
    *out = t;
    return true;
}
} // namespace

bool ScaleToInt16(double value, double scale, int16_t* out)
{
    double t;
    if (!ScaleChecked(value, scale, -32768.0, 32767.0, &t))
        return false;
    *out = static_cast<int16_t>(t);
    return true;
}

bool ScaleToInt32(double value, double scale, int32_t* out)
{
    double t;
    if (!ScaleChecked(value, scale, -2147483648.0, 2147483647.0, &t))
        return false;
    *out = static_cast<int32_t>(t);
    return true;
}

bool DegreesToE7(double degrees, double limit, int32_t* out)
{
    // The limit is checked in degrees first: 200 degrees fits int32 at 1e7 (2e9) but fails a 180
    // limit.
    if (!std::isfinite(degrees) || degrees < -limit || degrees > limit)
        return false;
    return ScaleToInt32(degrees, 1e7, out);
}

bool HeadingToInt16(float degrees, int16_t* out)
{
    if (!std::isfinite(degrees))
        return false;
    float heading = degrees;
    // -400 degrees (-40000) becomes -40; 327.675 (about 32767.5) stays and truncates to 32767.
    if (std::fabs(heading * 100.0f) >= 32768.0f)  // what truncation cannot fit
        heading = std::remainder(heading, 360.0f);
    const float scaled = heading * 100.0f;  // float arithmetic
    return ScaleToInt16(static_cast<double>(scaled), 1.0, out);
}

} // namespace wire

using namespace wire;

int XorChecksum(const uint8_t* bytes, int count)
{
    int x = 0;
    for (int i = 0; i < count; ++i)
        x ^= bytes[i];
    return x;
}

int ByteSum(const uint8_t* bytes, int count)
{
    // The full sum; callers keep its low byte. An empty range gives 0.
    int s = 0;
    for (int i = 0; i < count; ++i)
        s += bytes[i];
    return s;
}

namespace {
void StderrLog(const char* message) { std::fprintf(stderr, "%s\n", message); }
LinkLogFn g_linkLog = StderrLog;
} // namespace

// A null function restores the stderr default.
void SetLinkLogFn(LinkLogFn fn) { g_linkLog = fn ? fn : StderrLog; }
void LinkLog(const char* message) { g_linkLog(message); }

// ---- CarrierNavRecord ----

CarrierNavRecord CarrierNavRecord::Read(const uint8_t* b)
{
    CarrierNavRecord r;
    r.pitch = GetI16(b + 0);
    r.roll = GetI16(b + 2);
    r.heading = GetI16(b + 4);
    r.year = b[6];
    r.month = b[7];
    r.day = b[8];
    r.hour = b[9];
    r.minute = b[10];
    r.second = b[11];
    r.centisecond = b[12];
    r.longitude = GetI32(b + 13);
    r.latitude = GetI32(b + 17);
    r.satellites = b[21];
    r.altitude = GetI16(b + 22);
    r.northSpeed = GetI16(b + 24);
    r.eastSpeed = GetI16(b + 26);
    r.groundSpeed = GetI16(b + 28);
    return r;
}

void CarrierNavRecord::Write(uint8_t* b) const
{
    PutI16(b + 0, pitch);
    PutI16(b + 2, roll);
    PutI16(b + 4, heading);
    b[6] = year;
    b[7] = month;
    b[8] = day;
    b[9] = hour;
    b[10] = minute;
    b[11] = second;
    b[12] = centisecond;
    PutI32(b + 13, longitude);
    PutI32(b + 17, latitude);
    b[21] = satellites;
    PutI16(b + 22, altitude);
    PutI16(b + 24, northSpeed);
    PutI16(b + 26, eastSpeed);
    PutI16(b + 28, groundSpeed);
}

void CarrierNavRecord::SetClock(int y, int mo, int d, int h, int mi, int sec, int msec)
{
    // 2024 is stored as 24.
    year = static_cast<uint8_t>(y % 1000);
    month = static_cast<uint8_t>(mo);
    day = static_cast<uint8_t>(d);
    hour = static_cast<uint8_t>(h);
    minute = static_cast<uint8_t>(mi);
    second = static_cast<uint8_t>(sec);
    centisecond = static_cast<uint8_t>(msec / 10);
}

void CarrierNavRecord::WriteWithFloatPosition(uint8_t* b) const
{
    Write(b);
    // Overwrites the integer slots at 13 and 17 with float degrees: 1163970000 goes as about
    // 116.397.
    PutF32(b + 13, static_cast<float>(longitude / 1e7));
    PutF32(b + 17, static_cast<float>(latitude / 1e7));
}

bool CarrierNavRecord::operator==(const CarrierNavRecord& o) const
{
    // Compared through the serialized bytes, so only the written fields count, at full integer
    // precision.
    uint8_t a[kSize], c[kSize];
    Write(a);
    o.Write(c);
    return std::memcmp(a, c, kSize) == 0;
}

// ---- PodTelemetryRecord ----

PodTelemetryRecord PodTelemetryRecord::Read(const uint8_t* b)
{
    PodTelemetryRecord r;
    r.payloadType = b[kPayloadType];
    r.health = b[kHealth];
    r.activity = GetU16(b + kActivity);
    r.imageFlags = GetU16(b + kImageFlags);
    r.servoMode = b[kServoMode];
    r.frameAzimuth = GetI16(b + kFrameAzimuth);
    r.framePitch = GetI16(b + kFramePitch);
    r.frameRoll = GetI16(b + kFrameRoll);
    r.version = b[kVersion];
    r.irFov = GetU16(b + kIrFov);
    r.tfFree = b[kTfFree];
    r.visFov = GetU16(b + kVisFov);
    r.tfCapacity = GetU16(b + kTfCapacity);
    r.irFocal = GetU16(b + kIrFocal);
    r.visFocal = GetU16(b + kVisFocal);
    r.laserRange = GetU16(b + kLaserRange);
    r.targetLon = GetI32(b + kTargetLon);
    r.targetLat = GetI32(b + kTargetLat);
    r.targetAlt = GetI16(b + kTargetAlt);
    r.driverTemp = GetI16(b + kDriverTemp);
    r.attAzimuth = GetI16(b + kAttAzimuth);
    r.attPitch = GetI16(b + kAttPitch);
    r.attRoll = GetI16(b + kAttRoll);
    r.imageMode = b[kImageMode];
    r.cmdFeedback = b[kCmdFeedback];
    r.attIndication = b[kAttIndication];
    r.trackX = GetI16(b + kTrackX);
    r.trackY = GetI16(b + kTrackY);
    r.targetWidth = GetU16(b + kTargetWidth);
    r.targetHeight = GetU16(b + kTargetHeight);
    r.targetType = b[kTargetType];
    r.trackState = b[kTrackState];
    r.maxTemp = GetI16(b + kMaxTemp);
    return r;
}

void PodTelemetryRecord::Write(uint8_t* b) const
{
    // Only the named offsets are written; other bytes of the buffer keep what they held.
    b[kPayloadType] = payloadType;
    b[kHealth] = health;
    PutU16(b + kActivity, activity);
    PutU16(b + kImageFlags, imageFlags);
    b[kServoMode] = servoMode;
    PutI16(b + kFrameAzimuth, frameAzimuth);
    PutI16(b + kFramePitch, framePitch);
    PutI16(b + kFrameRoll, frameRoll);
    b[kVersion] = version;
    PutU16(b + kIrFov, irFov);
    b[kTfFree] = tfFree;
    PutU16(b + kVisFov, visFov);
    PutU16(b + kTfCapacity, tfCapacity);
    PutU16(b + kIrFocal, irFocal);
    PutU16(b + kVisFocal, visFocal);
    PutU16(b + kLaserRange, laserRange);
    PutI32(b + kTargetLon, targetLon);
    PutI32(b + kTargetLat, targetLat);
    PutI16(b + kTargetAlt, targetAlt);
    PutI16(b + kDriverTemp, driverTemp);
    PutI16(b + kAttAzimuth, attAzimuth);
    PutI16(b + kAttPitch, attPitch);
    PutI16(b + kAttRoll, attRoll);
    b[kImageMode] = imageMode;
    b[kCmdFeedback] = cmdFeedback;
    b[kAttIndication] = attIndication;
    PutI16(b + kTrackX, trackX);
    PutI16(b + kTrackY, trackY);
    PutU16(b + kTargetWidth, targetWidth);
    PutU16(b + kTargetHeight, targetHeight);
    b[kTargetType] = targetType;
    b[kTrackState] = trackState;
    PutI16(b + kMaxTemp, maxTemp);
}

// ---- FixedCommandFrame ----

void FixedCommandFrame::Clear()
{
    // The frame spans bytes 0..43: two header bytes, the code at 2, command bytes, the checksum at
    // 42 and the end byte at 43.
    std::memset(bytes, 0, sizeof bytes);
    bytes[0] = kCmdHeader0;
    bytes[1] = kHeader1;
    bytes[43] = kEndByte;
}

// Zeroes the command bytes 3..41 (parameters or data block, sub-code, speeds).
static void ClearCommandBytes(uint8_t* bytes)
{
    // 39 bytes; header, code, checksum and end byte are kept.
    std::memset(bytes + 3, 0, 41 - 3 + 1);
}

void FixedCommandFrame::SetCommand(uint8_t code, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4)
{
    ClearCommandBytes(bytes);
    bytes[2] = code;
    bytes[3] = p1;
    bytes[4] = p2;
    bytes[5] = p3;
    bytes[6] = p4;
    bytes[kSubCodeOffset] = 0;
}

void FixedCommandFrame::SetSpeedCommand(uint8_t fixedCode, uint8_t subCode, int16_t a, int16_t b)
{
    ClearCommandBytes(bytes);
    bytes[2] = fixedCode;
    bytes[kSubCodeOffset] = subCode;
    // The two speeds go as int16 into bytes 38..41.
    PutI16(bytes + 38, a);
    PutI16(bytes + 40, b);
}

bool FixedCommandFrame::SetData(uint8_t code, const uint8_t* data, int len)
{
    // On refusal the frame is left unchanged; a zero length with a null pointer is accepted.
    if (len < 0 || len > kFixedFrameDataMax || (len > 0 && !data))
        return false;
    ClearCommandBytes(bytes);
    bytes[2] = code;
    if (len > 0)
        std::memcpy(bytes + 3, data, static_cast<size_t>(len));
    return true;
}

bool FixedCommandFrame::CarriesNav() const
{
    // True for every code but these three; SetNav does not check it itself.
    return bytes[2] != CMD_TIME_SYNC && bytes[2] != CMD_GEO_GUIDE && bytes[2] != CMD_GEO_TRACK;
}

void FixedCommandFrame::SetNav(const CarrierNavRecord& nav)
{
    // Does not reseal: Seal must follow.
    nav.WriteWithFloatPosition(bytes + kNavOffsetInFixedFrame);
}

void FixedCommandFrame::Seal()
{
    // XOR of bytes 2..41, code through command bytes; any later change to them needs another Seal.
    bytes[42] = static_cast<uint8_t>(XorChecksum(bytes + 2, 40));
}

// ---- variable frames ----

// Header, kind, length (identifier + data), identifier, data, XOR of length..data. The caller
// has checked len against the one-byte length field.
static void WriteVarFrame(uint8_t header0, uint8_t kind, uint16_t id, const uint8_t* data, int len,
                          std::vector<uint8_t>* out)
{
    // Two header bytes, kind, length, two-byte identifier, data and checksum make len + 7 bytes;
    // with len 4 the frame is 11 bytes, the length byte 6, and the checksum at byte 10 covers
    // bytes 3..9.
    out->resize(static_cast<size_t>(len) + 7);
    uint8_t* f = out->data();
    f[0] = header0;
    f[1] = kHeader1;
    f[2] = kind;
    f[3] = static_cast<uint8_t>(len + 2);
    PutU16(f + 4, id);
    if (len > 0)
        std::memcpy(f + 6, data, static_cast<size_t>(len));
    f[6 + len] = static_cast<uint8_t>(XorChecksum(f + 3, len + 3));
}

bool BuildVarCommandFrame(uint16_t code, const uint8_t* data, int len, std::vector<uint8_t>* out)
{
    // Cleared first, so a refused frame leaves an empty vector.
    out->clear();
    if (len < 0 || len > kVarFrameMaxData || (len > 0 && !data)) {
        char msg[128];
        std::snprintf(msg, sizeof msg,
                      "variable frame 0x%04X refused: data block of %d bytes (at most %d fit)",
                      code, len, kVarFrameMaxData);
        LinkLog(msg);
        return false;
    }
    WriteVarFrame(kCmdHeader0, kVarKind, code, data, len, out);
    return true;
}

void BuildFixedTelemetryFrame(const PodTelemetryRecord& rec, uint8_t* f)
{
    f[0] = kReplyHeader0;
    f[1] = kHeader1;
    rec.Write(f + 2);
    // As in the nav record, the target position is overwritten with float degrees after Write.
    PutF32(f + 2 + PodTelemetryRecord::kTargetLon, static_cast<float>(rec.targetLon / 1e7));
    PutF32(f + 2 + PodTelemetryRecord::kTargetLat, static_cast<float>(rec.targetLat / 1e7));
    // XOR of bytes 2..61, the record, then end byte 63: a 64-byte frame.
    f[62] = static_cast<uint8_t>(XorChecksum(f + 2, 60));
    f[63] = kEndByte;
}

bool BuildVarReplyFrame(uint16_t id, const uint8_t* body, int bodyLen, std::vector<uint8_t>* out)
{
    out->clear();
    // Refused silently, unlike the command frame.
    if (bodyLen < 0 || bodyLen > kVarFrameMaxData || (bodyLen > 0 && !body))
        return false;
    WriteVarFrame(kReplyHeader0, kReplyKind, id, body, bodyLen, out);
    return true;
}

void BuildNavUdpFrame(const CarrierNavRecord& nav, uint8_t* f)
{
    std::memset(f, 0, kNavUdpFrameSize);
    f[0] = kCmdHeader0;
    f[1] = kHeader1;
    // Integer positions here, unlike SetNav; code byte 2 stays zero.
    nav.Write(f + kNavOffsetInFixedFrame);
    f[42] = static_cast<uint8_t>(XorChecksum(f + 2, 40));
    f[43] = kEndByte;
}

GeoField BuildGeoPoint(double lonDeg, double latDeg, double altM, uint8_t* out12)
{
    int32_t lon, lat, alt;
    // Each coordinate is checked in turn; the first failing one is returned, and out12 is written
    // only when all three pass. 116.397 degrees gives 1163970000; 123.45 m gives 1234 (0.1 m).
    if (!DegreesToE7(lonDeg, 180.0, &lon))
        return GeoField::Longitude;
    if (!DegreesToE7(latDeg, 90.0, &lat))
        return GeoField::Latitude;
    if (!ScaleToInt32(altM, 10.0, &alt))
        return GeoField::Altitude;
    PutI32(out12 + 0, lon);
    PutI32(out12 + 4, lat);
    PutI32(out12 + 8, alt);
    return GeoField::None;
}

bool BuildGeoPointPayload(float lonDeg, float latDeg, float altM, uint8_t* out12)
{
    // A float carries about seven significant digits, so the e7 values can differ from the double
    // path in their last two digits.
    return BuildGeoPoint(static_cast<double>(lonDeg), static_cast<double>(latDeg), static_cast<double>(altM),
                         out12) == GeoField::None;
}

void BuildTimeSyncPayload(int year, int month, int day, int hour, int minute, int second, int msec,
                          uint8_t* out9)
{
    PutU16(out9 + 0, static_cast<uint16_t>(year));
    out9[2] = static_cast<uint8_t>(month);
    out9[3] = static_cast<uint8_t>(day);
    out9[4] = static_cast<uint8_t>(hour);
    out9[5] = static_cast<uint8_t>(minute);
    out9[6] = static_cast<uint8_t>(second);
    // The year goes whole in 16 bits; 999 ms goes as 99 hundredths.
    PutU16(out9 + 7, static_cast<uint16_t>(msec / 10));
}

bool MakeScanWord(int typedSpeed, int modeIndex, uint16_t* out)
{
    // Widened so typedSpeed * 10 cannot overflow; speeds -1638..1638 fit.
    const long long s = static_cast<long long>(typedSpeed) * 10;
    if (s < -16384 || s > 16383)
        return false;
    // Typed speed -5: -50 masks to 0x7FCE; modeIndex 1 sets bit 15, giving 0xFFCE.
    const uint32_t bits = static_cast<uint32_t>(s) & 0x7FFFu;  // 15-bit two's complement
    *out = static_cast<uint16_t>(bits | ((static_cast<uint32_t>(modeIndex) & 1u) << 15));
    return true;
}
