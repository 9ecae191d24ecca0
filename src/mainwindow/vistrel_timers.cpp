// The timer hub: every QObject timer of the main window arrives here and is told apart by the
// id kept in its member. Each member holds the id of a running timer or its none value (0 or
// -1); whoever kills a timer resets its member in the same step.
#include "vistrel.h"

#include <QFile>
#include <QTimerEvent>

#include "JoystickSettings.h"
#include "MyAppConfig.h"
#include "MyTipDialog.h"
#include "PlayerSettingsDlg.h"
#include "SdlWindowRecord.h"

void Vistrel::StartCmdStopTimer()
{
    if (m_cmdStopTimerId != 0)
        killTimer(m_cmdStopTimerId);
    m_cmdStopTimerId = startTimer(100, Qt::CoarseTimer);
}

void Vistrel::timerEvent(QTimerEvent* event)
{
    QMainWindow::timerEvent(event);
    const int id = event->timerId();
    MyAppConfig* cfg = AppConfig();

    if (id == m_recSplitTimerId) {
        // Recording split: close and reopen the recording of each recording window.
        bool any = false;
        QWidget* wins[2] = {ui.videoWin1, ui.videoWin2};
        for (int i = 0; i < 2; ++i) {
            if (!m_videoRecording[i])
                continue;
            any = true;
            SdlWindowRecord* rec = FindSdlWindowRecord(wins[i]);
            const int handle = rec ? rec->playerHandle : 0;
            StopRecording(handle);
            RecAvi(handle, 1);
        }
        if (!any) {
            killTimer(m_recSplitTimerId);
            m_recSplitTimerId = 0;
        }
    } else if (id == m_jitterTimerId) {
        // Jitter buffer: draw the oldest frame and adapt the pacing rate to the queue.
        const float step = cfg ? cfg->show_fps_modify : 1.0f;
        const float minFps = cfg ? cfg->show_fps_min : 1.0f;
        if (m_frameQueue.isEmpty()) {
            m_jitterFps -= step;
            if (m_jitterFps < minFps)
                m_jitterFps = minFps;
        } else {
            RenderQueuedFrame(m_frameQueue.takeFirst());
        }
        if (cfg && m_frameQueue.size() > cfg->cache_frame_count_max)
            m_jitterFps += step;
        // The pacing rate stays at least one frame per second, so the period stays finite.
        if (!(m_jitterFps >= 1.0f))
            m_jitterFps = 1.0f;
        killTimer(m_jitterTimerId);
        m_jitterTimerId = startTimer(int(1000.0f / m_jitterFps), Qt::PreciseTimer);
    } else if (id == m_pollTimerId) {
        // Poll: floating panes, then the joystick while it is enabled.
        PlaceSidePanels();
        if (m_settingsDlg) {
            const JoystickSettings s = m_settingsDlg->joystickSettings();
            if (s.enable)
                PollJoystick(s);
        }
    } else if (id == m_sendTimerId) {
        OnSendTimer();
    } else if (id == m_navTimerId) {
        OnNavTimer();
    } else if (id == m_telemRotateTimerId) {
        // Telemetry rotation: the writers open new files, named by the time, with the next record.
        if (m_telemDatFile) { m_telemDatFile->close(); delete m_telemDatFile; m_telemDatFile = nullptr; }
        if (m_telemCsvFile) { m_telemCsvFile->close(); delete m_telemCsvFile; m_telemCsvFile = nullptr; }
    } else if (id == m_cmdStopTimerId) {
        StopCommand(0);
        killTimer(m_cmdStopTimerId);
        m_cmdStopTimerId = 0;
    } else if (id == m_recClockTimerId) {
        // Recording clock: count, show, and blink the tips of the busy windows.
        ++m_recSeconds;
        if (m_tipVideo1)
            m_tipVideo1->setRecordTime(m_recSeconds);
        const bool busy1 = m_videoRecording[0] || m_videoSnapping[0];
        const bool busy2 = m_videoRecording[1] || m_videoSnapping[1];
        if (!busy1 && m_tipVideo1)
            m_tipVideo1->hide();
        if (!busy2) {
            if (m_tipVideo2)
                m_tipVideo2->hide();
            if (!busy1) {
                killTimer(m_recClockTimerId);
                m_recClockTimerId = 0;
                return;
            }
        }
        if (busy1 && m_tipVideo1)
            m_tipVideo1->setVisible(!m_tipVideo1->isVisible());
        if (busy2 && m_tipVideo2)
            m_tipVideo2->setVisible(!m_tipVideo2->isVisible());
    } else if (id == m_paneSlideTimerId) {
        if (!m_statPaneBtnHolder || m_statPaneBtnHolder->y() != 0) {
            killTimer(m_paneSlideTimerId);
            m_paneSlideTimerId = 0;
        } else {
            PlaceStatPaneButton();
        }
    } else if (id == m_checkVideoTimerId) {
        // Video watchdog: no frame in a whole period closes and reopens window 1.
        if (m_frameDrawn == 0) {
            OnOpenVideo1();
            OnOpenVideo1();
        }
        m_frameDrawn = 0;
    } else {
        const int at = m_zoomStopTimers.indexOf(id);
        if (at < 0)
            return;
        killTimer(id);
        m_zoomStopTimers.removeAt(at);
        if (m_zoomStopTimers.isEmpty())
            StopCommand(0);
    }
}
