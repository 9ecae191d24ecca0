/*
 * Reads and writes the navigation unit's 53-byte record at fixed offsets, wraps it in a 58-byte
 * serial frame, and turns it into the carrier navigation record. DecodeInsRecordValues reads a
 * record and scales its angles, altitude and speeds into the carrier record's integer fields with
 * the wire helpers. It converts the GPS week and time of week into a civil time through
 * InsDisplayTime and CivilFromDays.
 */
#include "ins_nav.h"

#include <cmath>
#include <cstring>

using namespace wire;

InsRecord InsRecord::Read(const uint8_t* b)
{
    InsRecord r;
    r.gpsWeek = GetU16(b + 0);
    r.timeOfWeekUs = GetU64(b + 2);
    r.heading = GetF32(b + 10);
    r.pitch = GetF32(b + 14);
    r.roll = GetF32(b + 18);
    r.latitude = GetI32(b + 22);
    r.longitude = GetI32(b + 26);
    r.altitudeMm = GetI32(b + 30);
    r.eastSpeed = GetF32(b + 34);
    r.northSpeed = GetF32(b + 38);
    r.groundSpeed = GetF32(b + 42);
    r.satellites1 = b[50];
    r.satellites2 = b[51];
    return r;
}

void InsRecord::Write(uint8_t* b) const
{
    // Cleared first so the bytes Read skips go out as zero.
    std::memset(b, 0, kSize);
    PutU16(b + 0, gpsWeek);
    PutU64(b + 2, timeOfWeekUs);
    PutF32(b + 10, heading);
    PutF32(b + 14, pitch);
    PutF32(b + 18, roll);
    PutI32(b + 22, latitude);
    PutI32(b + 26, longitude);
    PutI32(b + 30, altitudeMm);
    PutF32(b + 34, eastSpeed);
    PutF32(b + 38, northSpeed);
    PutF32(b + 42, groundSpeed);
    b[50] = satellites1;
    b[51] = satellites2;
}

void BuildInsSerialFrame(const InsRecord& rec, uint8_t frameId, uint8_t* f)
{
    f[0] = 0xAA;
    f[1] = 0x55;
    f[2] = frameId;
    // The whole frame's length, 58 bytes; the checksum covers bytes 0..56, header included.
    f[3] = 58;
    rec.Write(f + 4);
    f[57] = static_cast<uint8_t>(ByteSum(f, 57));
}

namespace {
// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's algorithm).
void CivilFromDays(int64_t z, int64_t* y, int* m, int* d)
{
    z += 719468;
    // Floor division, so a negative day count falls in the era before it, not toward zero.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    *y = yoe + era * 400 + (*m <= 2 ? 1 : 0);
}

constexpr int64_t kGpsEpochDays = 3657;  // 1980-01-06 counted from 1970-01-01
constexpr int64_t kMsPerDay = 86400000;
} // namespace

CivilTime InsDisplayTime(uint16_t gpsWeek, uint64_t timeOfWeekUs)
{
    // Whole milliseconds of the time of week; at most ~1.8e16, so the sum stays in int64.
    const int64_t ms = static_cast<int64_t>(gpsWeek) * 7 * kMsPerDay +
                       static_cast<int64_t>(timeOfWeekUs / 1000) + 8 * 3600 * 1000LL;
    // ms is never negative (every term is unsigned or positive), so / and % split it into whole
    // days and the time of day; week 0, time 0 gives ms 28,800,000, day 0, hour 8.
    const int64_t days = ms / kMsPerDay;
    int64_t rest = ms % kMsPerDay;
    CivilTime t;
    CivilFromDays(kGpsEpochDays + days, &t.year, &t.month, &t.day);
    t.hour = static_cast<int>(rest / 3600000);
    rest %= 3600000;
    t.minute = static_cast<int>(rest / 60000);
    rest %= 60000;
    t.second = static_cast<int>(rest / 1000);
    t.millisecond = static_cast<int>(rest % 1000);
    return t;
}

InsDecoded DecodeInsRecordValues(const uint8_t* record53)
{
    const InsRecord r = InsRecord::Read(record53);
    InsDecoded out;
    CarrierNavRecord& nav = out.nav;

    auto angle = [&out](float deg, int16_t* field) {
        // deg x 100 in float arithmetic, then checked before the conversion.
        const float scaled = deg * 100.0f;
        // Truncation toward zero: 12.345 degrees scales to about 1234.5 and goes as 1234; 400
        // degrees (40000) or NaN goes as 0.
        if (!ScaleToInt16(static_cast<double>(scaled), 1.0, field)) {
            *field = 0;
            ++out.invalidFields;
        }
    };
    angle(r.pitch, &nav.pitch);
    angle(r.roll, &nav.roll);
    // A heading past 327.67 degrees goes as its equivalent within +-180 degrees (350 as -10).
    if (!HeadingToInt16(r.heading, &nav.heading)) {
        nav.heading = 0;
        ++out.invalidFields;
    }

    const CivilTime t = InsDisplayTime(r.gpsWeek, r.timeOfWeekUs);
    // Two-digit year: 2024 goes as 24; the mask keeps the low byte of the difference.
    nav.year = static_cast<uint8_t>(static_cast<uint64_t>(t.year - 2000) & 0xFF);
    nav.month = static_cast<uint8_t>(t.month);
    nav.day = static_cast<uint8_t>(t.day);
    nav.hour = static_cast<uint8_t>(t.hour);
    nav.minute = static_cast<uint8_t>(t.minute);
    nav.second = static_cast<uint8_t>(t.second);
    // 987 ms goes as 98.
    nav.centisecond = static_cast<uint8_t>(t.millisecond / 10);

    nav.longitude = r.longitude;
    nav.latitude = r.latitude;
    nav.satellites = static_cast<uint8_t>(r.satellites1 + r.satellites2);
    // Millimetres to whole metres: 1234567 mm goes as 1234; past 32767 m it goes as 0.
    if (!ScaleToInt16(static_cast<double>(r.altitudeMm), 0.001, &nav.altitude)) {
        nav.altitude = 0;
        ++out.invalidFields;
    }

    auto speed = [&out](float mps, int16_t* field) {
        // m/s to tenths of km/h: 10 m/s gives 360.
        const float scaled = mps * 60.0f * 60.0f * 10.0f / 1000.0f;
        if (!ScaleToInt16(static_cast<double>(scaled), 1.0, field)) {
            *field = 0;
            ++out.invalidFields;
        }
    };
    speed(r.northSpeed, &nav.northSpeed);
    speed(r.eastSpeed, &nav.eastSpeed);
    speed(r.groundSpeed, &nav.groundSpeed);

    out.lonDeg = r.longitude / 1e7;
    out.latDeg = r.latitude / 1e7;
    out.altM = r.altitudeMm / 1000.0;
    out.headingValid = std::isfinite(r.heading);
    // The maps keep the raw heading (350 stays 350) while nav.heading holds the wrapped one.
    out.headingDeg = out.headingValid ? r.heading : 0.0f;
    return out;
}
