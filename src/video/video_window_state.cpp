/*
 * Moves one window's plain state between connected, disconnected and awaiting a stream, hands out
 * player serials, and records each drawn picture for the watchdog and the first-picture report.
 */
#include "video_window_state.h"

unsigned long long VideoWindowState::NextPlayerSerial()
{
    static unsigned long long serial = 0;  // GUI thread only; shared by both windows
    // Pre-increment leaves serial 0 unused, so the first player gets 1 and IsStaleFrame's "no
    // serial" case never matches a real player.
    playerSerial = ++serial;
    return playerSerial;
}

void VideoWindowState::MarkConnected()
{
    playing = true;
    noSignal = false;
    streamEnded = false;
    pictureCame = false;
    frameDrawn = 0;
}

void VideoWindowState::MarkDisconnected()
{
    player = 0;
    playing = false;
    noSignal = true;
    streamEnded = false;
    pictureCame = false;
    streamType = -1;
}

void VideoWindowState::MarkAwaitingStream(int type)
{
    player = 0;
    playing = true;
    noSignal = true;
    // With playing still true, Connected() is false but WaitingForPicture() is true, so the button
    // still closes the window.
    streamEnded = true;
    pictureCame = false;
    streamType = type;
    frameDrawn = 0;
}

bool VideoWindowState::MarkPictureDrawn()
{
    frameDrawn = 1;
    hadPicture = true;
    const bool first = !pictureCame;
    pictureCame = true;
    return first;
}

bool VideoWindowState::TakeFrameDrawn()
{
    // Reading clears the flag, so each watchdog tick sees only frames drawn since the previous
    // tick.
    const bool drawn = frameDrawn != 0;
    frameDrawn = 0;
    return drawn;
}
