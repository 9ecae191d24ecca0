#pragma once
// One decoded frame on its way to a video window (posted with EVT_VIDEO_FRAME).
class QWidget;

struct DecodedFrameRecord {
    void* frame = nullptr;    // the cloned decoder frame, released by the drawing code
    float fps = 0.0f;
    int bitrateKbps = 0;
    QWidget* target = nullptr;
};
