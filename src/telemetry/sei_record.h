// The payload's metadata record carried in window 1's stream as an SEI message
// (user_data_unregistered, type 5, 97 bytes), and the texts the information panel shows for it.
#pragma once

#include "QMyEvent.h"
#include <QString>
#include <array>
#include <cstdint>

#include "sei_extract.h"

// Posted to the main window as EVT_SEI_RECORD (QMyEvent.h) with a 97-byte SeiTelemetryRecord
// block (length 0); the handler calls Vistrel::ShowSeiTelemetry.

// One value label of the information panel: its object name and its text.
struct SeiFieldText {
    const char* label;
    QString text;
};
constexpr int kSeiFieldCount = 32;
using SeiFieldTexts = std::array<SeiFieldText, kSeiFieldCount>;

// The 32 value texts of one record: the left column top to bottom, then the right.
SeiFieldTexts DecodeSeiRecord(const uint8_t* record97);
