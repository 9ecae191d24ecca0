// Recording, snapshots and replay of the main window: not built yet. Record, snapshot and
// replay requests are logged and leave every state as it was; the replay pane is in place.
// Live video is in vistrel_video.cpp.
#include "vistrel.h"

#include <QAction>
#include <QComboBox>
#include <QDebug>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>

#include "DecodedFrameRecord.h"
#include "MyAppConfig.h"
#include "MyTransDlg.h"
#include "SdlWindowRecord.h"

void Vistrel::CreatePlayCtrlPane()
{
    if (m_playCtrlHolder)
        return;
    m_playCtrlHolder = new MyTransDlg(this);
    m_playCtrlHolder->resize(240, 40);
    m_panePlayCtrl = new QLabel(m_playCtrlHolder);
    m_panePlayCtrl->setObjectName(QStringLiteral("m_panePlayCtrl"));
    m_panePlayCtrl->setGeometry(0, 0, 240, 40);
    m_panePlayCtrl->setStyleSheet(QStringLiteral(
        "#m_panePlayCtrl{background-color: rgba(40, 40, 40, 180); border-radius: 6px;}"));
    m_btnPlay = new QPushButton(m_panePlayCtrl);
    m_btnPlay->setObjectName(QStringLiteral("m_btnPlay"));
    m_btnPlay->setGeometry(8, 5, 30, 30);
    m_btnPlay->setCheckable(true);
    m_btnPlay->setText(QStringLiteral("❚❚"));
    m_btnStop = new QPushButton(m_panePlayCtrl);
    m_btnStop->setObjectName(QStringLiteral("m_btnStop"));
    m_btnStop->setGeometry(44, 5, 30, 30);
    m_btnStop->setText(QStringLiteral("■"));
    m_labelPlayTime = new QLabel(m_panePlayCtrl);
    m_labelPlayTime->setGeometry(84, 5, 148, 30);
    m_labelPlayTime->setAlignment(Qt::AlignCenter);
    m_labelPlayTime->setStyleSheet(QStringLiteral("color: white; font: 700 12pt \"Microsoft YaHei UI\";"));
    m_labelPlayTime->setText(QStringLiteral("00:00"));
    m_playCtrlHolder->hide();
}

int Vistrel::RecAvi(int, int)
{
    qWarning() << "RecAvi: no player library in this build";
    return -1;
}

void Vistrel::StopRecording(int) {}

void Vistrel::OnReplayStarted(bool) {}

void Vistrel::OnRecordStreamClicked()
{
    if (!m_videoPlaying[0] && !m_videoPlaying[1])
        qWarning() << "record stream: no video window is playing";
}

void Vistrel::OnOpenAviFile()
{
    qWarning() << "replay: no player library in this build";
    ui.action_fileOpenAvi->setChecked(false);
}

void Vistrel::OnRecordVideo()
{
    qWarning() << "recording: no video window is playing";
    ui.action_ctrlRec->setChecked(false);
}

void Vistrel::OnSingleSnap()
{
    qWarning() << "snapshot: no video window is playing";
}

void Vistrel::OnStartReplay() {}
void Vistrel::OnStopReplay() {}
void Vistrel::OnReplayRefreshTimeout() {}
void Vistrel::OnContSnapEnd(QString) {}
void Vistrel::OnRecAviEnd() {}
