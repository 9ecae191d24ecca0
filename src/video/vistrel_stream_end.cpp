// A live stream that ends by itself (its RTSP server went away, a read failed): the player
// reports it, and its window stops showing a picture it no longer has and stops being reported
// connected.
#include "vistrel.h"

#include <QDebug>

#include "QMyVideoWidget.h"

namespace {
// Ends reported before their connect finished, kept for it. Handles are never reused, so an
// old entry can only go stale, never match a later player.
constexpr int kEndedEarlyKept = 16;
} // namespace

void Vistrel::OnVideoStreamEnded(int handle)
{
    if (handle <= 0)
        return;
    int window = 0;
    for (int i = 1; i <= 2; ++i)
        if (m_video[i - 1].playing && m_video[i - 1].player == handle)
            window = i;
    if (window == 0) {
        // A connect still under way (its player's end came before the handle did), or a player
        // already stopped: the connect that gets this handle finds it here.
        if (m_video[0].Connecting() || m_video[1].Connecting()) {
            m_endedEarly.append(handle);
            while (m_endedEarly.size() > kEndedEarlyKept)
                m_endedEarly.removeFirst();
        }
        return;
    }
    VideoWindowState& v = m_video[window - 1];
    if (v.streamEnded)
        return;
    qWarning() << "video window" << window << "stream ended; shown without signal";
    if (window == 1 && m_checkVideoTimerId != 0) {
        // Window 1's watchdog closes and reopens it at its next tick; until then the window
        // says what it has: no signal.
        v.streamEnded = true;
        v.noSignal = true;
        ui.videoWin1->update();
        UpdateStatusBar();
        return;
    }
    // No watchdog brings this window back: it is closed as the operator would close it (the
    // recording finalised, the button back to "连接"), ready to be connected again.
    DisconnectVideo(window);
}

bool Vistrel::TakeEndedEarly(int handle)
{
    return m_endedEarly.removeAll(handle) > 0;
}
