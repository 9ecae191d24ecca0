// The timer hub: every QObject timer of the main window arrives here and is told apart by the
// id kept in its member (the link's send, navigation and stop timers are the link's own). Each member holds the id of a running timer or its none value (0 or
// -1); whoever kills a timer resets its member in the same step.
#include "vistrel.h"

#include <QFile>
#include <QTimerEvent>

#include "JoystickSettings.h"
#include "MyAppConfig.h"
#include "MyTransDlg.h"
#include "PlayerSettingsDlg.h"
#include "SdlWindowRecord.h"

void Vistrel::timerEvent(QTimerEvent* event)
{
    QMainWindow::timerEvent(event);
    const int id = event->timerId();

    if (id == m_recSplitTimerId) {
        // Recording split: each recording window goes on in a new file of its own kind.
        OnRecordSplitTick();
    } else if (id == m_pollTimerId) {
        // Poll: floating panes, then the joystick (read only while it is enabled; switched off,
        // it ends what it held).
        PlaceSidePanels();
        if (m_settingsDlg)
            PollJoystick(m_settingsDlg->joystickSettings());
        WatchTelemetryFlow();
        ShowUpgradeInStatusBar();
    } else if (id == m_telemRotateTimerId) {
        // Telemetry rotation: the writers open new files, named by the time, with the next record.
        if (m_telemDatFile) { m_telemDatFile->close(); delete m_telemDatFile; m_telemDatFile = nullptr; }
        if (m_telemCsvFile) { m_telemCsvFile->close(); delete m_telemCsvFile; m_telemCsvFile = nullptr; }
    } else if (id == m_recClockTimerId) {
        // Recording clock: count, show, and blink the tips of the busy windows.
        OnRecordClockTick();
    } else if (id == m_paneSlideTimerId) {
        if (!m_statPaneBtnHolder || m_statPaneBtnHolder->y() != 0) {
            killTimer(m_paneSlideTimerId);
            m_paneSlideTimerId = 0;
        } else {
            PlaceStatPaneButton();
        }
    }
    // Each video window's watchdog is its own timer (VideoWindow::timerEvent).
}
