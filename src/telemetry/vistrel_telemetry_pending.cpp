// Telemetry services of the main window. The status-pane decoding and the telemetry files are
// not built yet: the display leaves the labels as they are and the writers report that no file
// was written.
#include "vistrel.h"

#include <QDebug>

#include "MyAppConfig.h"
#include "MyMessageBox.h"

void Vistrel::ShowPodTelemetry()
{
}

int Vistrel::SaveTelemParams()
{
    qDebug() << "telemetry files are not available in this build";
    return -2;
}

int Vistrel::SaveTelemIndividuals()
{
    return -2;
}

void Vistrel::ToggleTelemetrySaving()
{
    if (!IsControlConnected()) {
        MyMessageBox::information(this, tr("警告"), tr("控制连接未打开"), QDialogButtonBox::Ok);
        return;
    }
    if (!m_telemSaving) {
        m_telemSaving = true;
        MyAppConfig* cfg = AppConfig();
        const int minutes = cfg ? qMax(1, cfg->telemetry_saving_interval) : 10;
        if (m_telemRotateTimerId == 0)
            m_telemRotateTimerId = startTimer(minutes * 60000, Qt::CoarseTimer);
    } else {
        m_telemSaving = false;
        if (m_telemRotateTimerId != 0)
            killTimer(m_telemRotateTimerId);
        m_telemRotateTimerId = 0;
    }
}
