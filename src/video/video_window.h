#pragma once
// The state of one video window of the station: its stream, its player, its recording and the
// flags that drawing, the watchdog, the tips and the status bar read. The main window owns two,
// one per video window; GUI thread only. No widgets here: the window's widget, tip and connect
// button stay with the main window, which also decides what a change means for them.

#include <cstdint>

struct VideoConnectJob;

class VideoWindowState {
public:
    bool playing = false;     // a live stream is connected
    bool recording = false;   // a recording file is being written
    bool snapping = false;    // continuous snapshots run (nothing starts them)
    bool noSignal = true;     // "No Signal" is shown
    // The player reported that the stream ended by itself (its server went away, a read
    // failed): the window shows "No Signal" and is not counted as connected while it waits for
    // its watchdog's reopen.
    bool streamEnded = false;
    uint8_t frameDrawn = 0;   // a frame was drawn this watchdog period
    // Player handle (0 none): the live stream's player, or for window 1 the replay's player
    // while a replay is in progress.
    int player = 0;
    // Serial of the player started last; frames of an earlier one are not drawn.
    unsigned long long playerSerial = 0;
    int streamType = -1;      // stream type the window was connected with (-1 disconnected)
    int recordKind = 1;       // RECORD_MP4 or RECORD_RAW while recording; a split keeps it
    // The kind of the recording the watchdog's reopen interrupted, -1 none: the window records
    // on into a new file when its stream is back.
    int recordHeld = -1;
    // A file is open but holds no picture yet (a recording going on after a reopen).
    bool recordWaitsForPicture = false;
    VideoConnectJob* connectJob = nullptr;  // a connect in progress (open off the GUI thread)
    // The connect under way is the watchdog's reopen: when it fails the window stays in the
    // watchdog's hands (shown without signal, its recording held) and is tried again.
    bool reopening = false;

    // Gives the window a new player serial, unique among both windows, before its player
    // starts; returns it.
    unsigned long long NextPlayerSerial();
    // A frame of a player this window has since replaced (serial 0: a player without one).
    bool IsStaleFrame(unsigned long long serial) const { return serial != 0 && serial != playerSerial; }
    bool Connecting() const { return connectJob != nullptr; }
    // Playing or being connected (a replay of window 1 is the main window's to add).
    bool Busy() const { return playing || connectJob != nullptr; }
    // Connected with a stream that has not ended: what the status bar reports.
    bool Connected() const { return playing && !streamEnded; }
    // A stream was connected: playing, signal shown, the watchdog period starts afresh.
    void MarkConnected();
    // The stream went away: no player, "No Signal", no stream type.
    void MarkDisconnected();
    // The watchdog's reopen found no stream (an RTSP server away): no player, "No Signal", yet
    // the window stays connected in the operator's eyes (its button closes it) and the
    // watchdog tries again at its next tick.
    void MarkAwaitingStream(int type);
    // Whether a frame was drawn since the last call (the watchdog's period), and a new period.
    bool TakeFrameDrawn();
    // The tip over the window has something to show.
    bool TipBusy() const { return recording || snapping || recordHeld >= 0; }
    // Pictures go into a file now (what the status bar says).
    bool RecordingNow() const { return recording && !recordWaitsForPicture; }
    // The tip tells that the window does not record now, though its recording goes on.
    bool RecordWaiting() const { return recordHeld >= 0 || (recording && recordWaitsForPicture); }
};
