// The payload's metadata record carried in window 1's stream as an SEI message
// (user_data_unregistered, type 5, 97 bytes), and the texts the information panel shows for it.
#pragma once

#include <QEvent>
#include <QString>
#include <array>
#include <cstdint>

constexpr int kSeiTelemetryRecordSize = 97;

// Posted to the main window with a 97-byte SeiTelemetryRecord block (length 0); the handler
// calls Vistrel::ShowSeiTelemetry and frees the block.
constexpr QEvent::Type EVT_SEI_RECORD = QEvent::Type(1011);

// Finds the first SEI message in a metadata unit (codec 0 H.264, 1 H.265; 4-byte start code),
// after removing emulation-prevention bytes, and checks it: payload type 5, size 97, byte sum
// of start code through record byte 95 equal to record byte 96, trailer 00 80. On success copies
// the 97 record bytes to `out` and returns true. Any other input returns false.
bool ExtractSeiRecord(const uint8_t* data, int len, int codec, uint8_t* out97);

// One value label of the information panel: its object name and its text.
struct SeiFieldText {
    const char* label;
    QString text;
};
constexpr int kSeiFieldCount = 32;
using SeiFieldTexts = std::array<SeiFieldText, kSeiFieldCount>;

// The 32 value texts of one record: the left column top to bottom, then the right.
SeiFieldTexts DecodeSeiRecord(const uint8_t* record97);
