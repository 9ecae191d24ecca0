// Decoding of the pod telemetry record into the texts of the status pane's value labels.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

// Bits low..high (inclusive) of word, moved down to bit 0. A range with high below low returns
// the word unchanged; bit numbers outside 0..31 are clamped to the word.
int getBits(uint32_t word, int low, int high);

// One value label of the status pane: its object name and the text it gets. A null text leaves
// the label as it is (a servo mode or track state beyond its table).
struct PodStatusText {
    const char* label;
    QString text;
};

// 27 labels of the first status page followed by 28 of the second, top to bottom.
constexpr int kPodStatusPage1Count = 27;
constexpr int kPodStatusPage2Count = 28;
constexpr int kPodStatusTextCount = kPodStatusPage1Count + kPodStatusPage2Count;
using PodStatusTexts = std::array<PodStatusText, kPodStatusTextCount>;

// Texts of every value label for one 60-byte PodTelemetryRecord. Every byte pattern decodes.
PodStatusTexts DecodePodStatus(const uint8_t* record60);
