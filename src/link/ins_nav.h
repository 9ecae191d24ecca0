// External inertial navigation unit: InsRecord (53 bytes), InsSerialFrame (58 bytes) and the
// arithmetic that turns a record into the carrier navigation record. Pure C++, no Qt.
#pragma once

#include "link_frames.h"

#include <cstdint>

struct InsRecord {
    static constexpr int kSize = 53;
    uint16_t gpsWeek = 0;
    uint64_t timeOfWeekUs = 0;
    float heading = 0, pitch = 0, roll = 0;  // degrees
    int32_t latitude = 0, longitude = 0;     // 1e-7 degree
    int32_t altitudeMm = 0;
    float eastSpeed = 0, northSpeed = 0, groundSpeed = 0;  // m/s
    uint8_t satellites1 = 0, satellites2 = 0;

    static InsRecord Read(const uint8_t* bytes53);
    void Write(uint8_t* bytes53) const;  // unread bytes 46..49 and 52 written as 0
};

// AA 55 id 3A record(53) and the low byte of the sum of bytes 0..56.
void BuildInsSerialFrame(const InsRecord& rec, uint8_t frameId, uint8_t* out58);

// Civil date and time (UTC-based arithmetic, no time zone involved).
struct CivilTime {
    int64_t year = 0;
    int month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

// GPS week and time of week (microseconds) to the navigation unit's displayed time: the GPS
// epoch 1980-01-06 00:00:00 plus the weeks and whole milliseconds, plus 8 hours. Computed on
// the calendar directly, so the machine's time zone and daylight saving never shift it.
CivilTime InsDisplayTime(uint16_t gpsWeek, uint64_t timeOfWeekUs);

// What the decoder produces: the new carrier navigation record and the aircraft position for
// the maps. Angles, speeds and the altitude that are not finite or do not fit their integer
// field are written as 0 (counted in invalidFields).
struct InsDecoded {
    CarrierNavRecord nav;
    double lonDeg = 0, latDeg = 0, altM = 0;
    float headingDeg = 0;
    bool headingValid = false;
    int invalidFields = 0;
};
InsDecoded DecodeInsRecordValues(const uint8_t* record53);
