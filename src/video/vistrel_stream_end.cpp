// A live stream that ends by itself (its RTSP server went away, a read failed): the player
// reports it, and the window that holds the player is told (video_window.cpp).
#include "vistrel.h"

namespace {
// Ends reported before their connect finished, kept for it. Handles are never reused, so an
// old entry can only go stale, never match a later player.
constexpr int kEndedEarlyKept = 16;
} // namespace

void Vistrel::OnVideoStreamEnded(int handle)
{
    if (handle <= 0)
        return;
    bool connecting = false;
    for (VideoWindow& v : m_video) {
        if (v.playing && v.player == handle) {
            v.OnStreamEnded();
            return;
        }
        connecting = connecting || v.Connecting();
    }
    // A connect still under way (its player's end came before the handle did), or a player
    // already stopped: the connect that gets this handle finds it here.
    if (connecting) {
        m_endedEarly.append(handle);
        while (m_endedEarly.size() > kEndedEarlyKept)
            m_endedEarly.removeFirst();
    }
}

bool Vistrel::TakeEndedEarly(int handle)
{
    return m_endedEarly.removeAll(handle) > 0;
}
