// The check of the payload's metadata record in a stream's SEI message (user_data_unregistered,
// type 5, 97 bytes). No Qt: also built into the fuzz target.
#pragma once

#include <cstdint>

constexpr int kSeiTelemetryRecordSize = 97;

// Finds the first SEI message in a metadata unit (codec 0 H.264, 1 H.265; 4-byte start code),
// after removing emulation-prevention bytes, and checks it: payload type 5, size 97, byte sum
// of start code through record byte 95 equal to record byte 96, trailer 00 80, and at least one
// byte after the trailer. On success copies the 97 record bytes to `out97` and returns true. Any
// other input returns false.
bool ExtractSeiRecord(const uint8_t* data, int len, int codec, uint8_t* out97);
