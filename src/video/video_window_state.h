#pragma once
// The plain state of one video window: its stream, its player, its recording and the flags that
// drawing, the watchdog, the tips and the status bar read. GUI thread only. The video window
// object (video_window.h) holds it and is the only one that changes it, apart from the replay,
// which borrows the player and the signal of the window that shows replays.

#include <QElapsedTimer>
#include <cstdint>

struct VideoConnectJob;

class VideoWindowState {
public:
    bool playing = false;     // a live stream is connected (or awaited by the watchdog)
    bool recording = false;   // a recording file is being written
    bool snapping = false;    // continuous snapshots run (nothing starts them)
    bool noSignal = true;     // "No Signal" is shown
    // The player reported that the stream ended by itself (its server went away, a read
    // failed), or the watchdog's reopen found no stream yet: the window shows "No Signal" and is
    // not counted as connected while it waits for its watchdog's reopen.
    bool streamEnded = false;
    uint8_t frameDrawn = 0;   // a frame was drawn this watchdog period
    // A picture of the present player was drawn: only then is the window reported connected.
    bool pictureCame = false;
    // A picture was drawn since the operator connected the window (a reopen keeps it): the
    // tip tells "no picture yet" from "waiting for the video to come back".
    bool hadPicture = false;
    // Player handle (0 none): the live stream's player, or the replay's player while a replay
    // is in progress in the window that shows replays.
    int player = 0;
    // Serial of the player started last; frames of an earlier one are not drawn.
    unsigned long long playerSerial = 0;
    int streamType = -1;      // stream type the window was connected with (-1 disconnected)
    int recordKind = 1;       // RECORD_MP4 or RECORD_RAW while recording; a split keeps it
    // The kind of the recording the watchdog's reopen interrupted, -1 none: the window records
    // on into a new file when its stream is back.
    int recordHeld = -1;
    QElapsedTimer recordHeldFor;  // since the recording began to wait (recordHeld set)
    // A file is open but holds no picture yet (a recording going on after a reopen, or begun
    // before the window's first picture).
    bool recordWaitsForPicture = false;
    VideoConnectJob* connectJob = nullptr;  // a connect in progress (open off the GUI thread)
    // The connect under way is the watchdog's reopen: when it fails the window stays in the
    // watchdog's hands (shown without signal, its recording held) and is tried again.
    bool reopening = false;
    // The box about a port that cannot be opened was shown since the operator's connect.
    bool portWarned = false;

    // Gives the window a new player serial, unique among both windows, before its player
    // starts; returns it.
    unsigned long long NextPlayerSerial();
    // A frame of a player this window has since replaced (serial 0: a player without one).
    bool IsStaleFrame(unsigned long long serial) const { return serial != 0 && serial != playerSerial; }
    bool Connecting() const { return connectJob != nullptr; }
    // Playing or being connected (a replay is the main window's to add).
    bool Busy() const { return playing || connectJob != nullptr; }
    // Connected with a stream that has not ended and has shown a picture: what the status bar
    // reports as connected.
    bool Connected() const { return playing && !streamEnded && pictureCame; }
    // Connected in the operator's eyes (the button closes it) but without a picture: a port
    // that receives nothing, a camera away while the watchdog reopens.
    bool WaitingForPicture() const { return playing && !Connected(); }
    // A stream was connected: playing, signal shown, the watchdog period starts afresh.
    void MarkConnected();
    // The stream went away: no player, "No Signal", no stream type.
    void MarkDisconnected();
    // The watchdog's reopen found no stream (an RTSP server away): no player, "No Signal", yet
    // the window stays connected in the operator's eyes (its button closes it) and the
    // watchdog tries again at its next tick.
    void MarkAwaitingStream(int type);
    // A picture was drawn: true when it is the first of the present player.
    bool MarkPictureDrawn();
    // Whether a frame was drawn since the last call (the watchdog's period), and a new period.
    bool TakeFrameDrawn();
    // The tip over the window has something to show.
    bool TipBusy() const { return recording || snapping || recordHeld >= 0; }
    // Pictures go into a file now (what the status bar says).
    bool RecordingNow() const { return recording && !recordWaitsForPicture; }
    // The tip tells that the window does not record now, though its recording goes on.
    bool RecordWaiting() const { return recordHeld >= 0 || (recording && recordWaitsForPicture); }
};
