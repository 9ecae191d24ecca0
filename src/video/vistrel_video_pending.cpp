// Video services of the main window. The player library is not part of this build yet: the
// windows stay idle ("No Signal"), connect, record, snapshot and replay requests are logged and
// leave every state as it was, and frame records that reach the window are released unseen.
// The replay pane, the address lists and the stream-type fields are in place.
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

void Vistrel::InitSdl()
{
}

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

SdlWindowRecord* Vistrel::FindSdlWindowRecord(QWidget* widget)
{
    for (SdlWindowRecord* r : m_renderCtxs)
        if (r->widget == widget)
            return r;
    return nullptr;
}

void Vistrel::FreeFrameRecord(DecodedFrameRecord* record)
{
    delete record;
}

void Vistrel::RenderQueuedFrame(DecodedFrameRecord* record)
{
    FreeFrameRecord(record);
}

int Vistrel::RecAvi(int, int)
{
    qWarning() << "RecAvi: no player library in this build";
    return -1;
}

void Vistrel::StopRecording(int) {}

void Vistrel::StopAllPlayers()
{
    // No player or UDP-422 socket can run without the player and command-port libraries.
    for (SdlWindowRecord* r : m_renderCtxs)
        r->playerHandle = 0;
    m_udp422Handle = 0;
}

void Vistrel::OnReplayStarted(bool) {}
void Vistrel::OnVideo1Connected(const QString&) {}

namespace {
bool IsRtsp(const QString& address)
{
    return QUrl(address).scheme().compare(QLatin1String("rtsp"), Qt::CaseInsensitive) == 0;
}
} // namespace

void Vistrel::RefreshVideo1Addresses()
{
    QComboBox* box = m_uiConnection.comboBox_2;
    box->clear();
    MyAppConfig* cfg = AppConfig();
    if (!cfg)
        return;
    const bool rtsp = m_uiConnection.cbb_stream_type->currentIndex() == 0;
    for (const QString& a : cfg->video1_play_address)
        if (IsRtsp(a) == rtsp)
            box->addItem(a);
    if (box->count() > 0)
        box->setCurrentIndex(0);
}

void Vistrel::OnStreamTypeChanged(int index)
{
    Ui_ui_connection& c = m_uiConnection;
    c.le_ctrlVideoIpPort1->setEnabled(index != 0);
    c.le_ctrlVideoIpPort2->setEnabled(index != 0);
    if (MyAppConfig* cfg = AppConfig()) {
        // For the UDP types the window-2 field holds the host of the configured address.
        const QString addr = cfg->video2_play_address;
        c.le_ctrlVideoIpAddr2->setText(index == 0 ? addr : QUrl(addr).host());
    }
    RefreshVideo1Addresses();
}

void Vistrel::OnRecordStreamClicked()
{
    if (!m_videoPlaying[0] && !m_videoPlaying[1])
        qWarning() << "record stream: no video window is playing";
}

void Vistrel::OnOpenVideo1()
{
    qWarning() << "video window 1: no player library in this build";
}

void Vistrel::OnOpenVideo1_manual()
{
    OnOpenVideo1();
}

void Vistrel::OnOpenVideo2()
{
    qWarning() << "video window 2: no player library in this build";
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
