#pragma once
// One decoded frame on its way from a player thread to the GUI thread.

extern "C" {
struct AVFrame;
}
class QWidget;

// The connection panel's stream types, shared by both video windows.
enum StreamType {
    STREAM_RTSP = 0,
    STREAM_UDP_RAW = 1,
    STREAM_UDP_422 = 2,
    STREAM_UDP_TS = 3,
};

struct DecodedFrameRecord {
    AVFrame* frame = nullptr;   // own reference to the decoder's buffers
    float fps = 0.0f;           // frame rate reported with the frame
    int bitrate = 0;            // kb/s reported with the frame
    QWidget* target = nullptr;  // video widget the frame is for
    long long createdNs = 0;    // steady clock when the player handed it over
    // The player start it came from (a serial the window gives each player it starts, known
    // before the player's first frame, unlike its handle); 0 when unknown. A window draws only
    // frames of its current player.
    unsigned long long player = 0;
};

// Clones the player's frame into a new record; null when the frame cannot be referenced.
DecodedFrameRecord* NewDecodedFrameRecord(const AVFrame* frame, float fps, int bitrate, QWidget* target,
                                          unsigned long long player = 0);
// The frame callback of every player (any player thread): hands a new reference to the frame,
// with the window it is for and the serial of the player start that made it, to the GUI thread.
void OnDecodedFrame(AVFrame* frame, float fps, int kbps, QWidget* target, unsigned long long player);
// Unreferences the frame and deletes the record; null does nothing.
void FreeDecodedFrameRecord(DecodedFrameRecord* rec);
long long VideoSteadyNowNs();
