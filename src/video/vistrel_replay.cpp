// Replay of recordings in video window 1: the replay pane (play/pause, stop, remaining time),
// opening a recording, the start and end events of the player library, pause and resume, and
// the one-second countdown.
//
// The replay's player handle is window 1's player handle while the replay is in progress, so
// its frames take window 1's road. Live video and replay never share window 1: each refuses
// while the other runs.
#include "vistrel.h"

#include <QAction>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <streamplayer.h>

#include "DecodedFrameRecord.h"
#include "MyAppConfig.h"
#include "MyMessageBox.h"
#include "MyTransDlg.h"
#include "PlayerSettingsDlg.h"
#include "app_hooks.h"
#include "record_paths.h"

namespace {
constexpr int kReplayClockMs = 1000;
constexpr int kPauseCostMs = 500;
} // namespace

void Vistrel::CreatePlayCtrlPane()
{
    if (m_playCtrlHolder)
        return;
    m_playCtrlHolder = new MyTransDlg(this);
    m_playCtrlHolder->setGeometry(0, 0, 240, 40);
    m_panePlayCtrl = new QLabel(m_playCtrlHolder);
    m_panePlayCtrl->setObjectName(QStringLiteral("m_panePlayCtrl"));
    m_panePlayCtrl->setGeometry(0, 0, 240, 40);
    m_panePlayCtrl->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_panePlayCtrl->setStyleSheet(QStringLiteral("background-color: rgba(160, 160, 160, 150);\n"));

    m_labelPlayTime = new QLabel(m_panePlayCtrl);
    m_labelPlayTime->setObjectName(QStringLiteral("m_labelPlayTime"));
    m_labelPlayTime->setGeometry(150, 12, 90, 16);
    m_labelPlayTime->setStyleSheet(QStringLiteral(
        "\tfont: 15pt \"Microsoft YaHei UI\";\n\tbackground: transparent;\n\tcolor: white;"));
    m_labelPlayTime->setText(QStringLiteral("00:00"));

    const QString buttonSheet = QStringLiteral("background-color: rgba(160, 160, 160, 0);\n");
    m_btnPlay = new QPushButton(m_panePlayCtrl);
    m_btnPlay->setObjectName(QStringLiteral("m_btnPlay"));
    m_btnPlay->setGeometry(10, 5, 30, 30);
    m_btnPlay->setStyleSheet(buttonSheet);
    QIcon playIcon;
    playIcon.addFile(QStringLiteral("res:icon_player_play.png"), QSize(), QIcon::Normal, QIcon::Off);
    playIcon.addFile(QStringLiteral("res:icon_player_pause.png"), QSize(), QIcon::Normal, QIcon::On);
    m_btnPlay->setIcon(playIcon);
    m_btnPlay->setIconSize(QSize(25, 25));
    m_btnPlay->setCheckable(true);
    m_btnPlay->setFlat(true);

    m_btnStop = new QPushButton(m_panePlayCtrl);
    m_btnStop->setObjectName(QStringLiteral("m_btnStop"));
    m_btnStop->setGeometry(50, 5, 30, 30);
    m_btnStop->setStyleSheet(buttonSheet);
    m_btnStop->setIcon(QIcon(QStringLiteral("res:icon_player_stop.png")));
    m_btnStop->setIconSize(QSize(22, 22));
    m_btnStop->setFlat(true);
    m_playCtrlHolder->hide();
}

bool Vistrel::RefuseLiveWhileReplaying()
{
    if (m_replayEndsPending == 0)
        return false;
    MyMessageBox::information(this, tr("提示"), tr("请先停止录像重放！"), QDialogButtonBox::Ok);
    return true;
}

void Vistrel::OnOpenAviFile()
{
    qDebug() << "OnOpenAviFile";
    if (!ui.action_fileOpenAvi->isChecked()) {
        // Stop: the end event does the rest.
        if (m_replayEndsPending > 0)
            StopReplayAsked();
        return;
    }
    MyAppConfig* cfg = AppConfig();
    const QString path = QFileDialog::getOpenFileName(this, tr("选择录像文件"),
                                                      cfg ? cfg->default_video_saving_directory : QString(),
                                                      QStringLiteral("mp4 file (*.mp4)"));
    if (path.isEmpty()) {
        ui.action_fileOpenAvi->setChecked(false);
        return;
    }
    if (!StartReplay(path))
        ui.action_fileOpenAvi->setChecked(false);
}

bool Vistrel::StartReplay(const QString& path)
{
    VideoWindow& v = *ReplayWindow();
    if (v.Busy()) {
        MyMessageBox::information(this, tr("提示"), tr("请先关闭视频流！"), QDialogButtonBox::Ok);
        return false;
    }
    if (m_replayEndsPending > 0) {
        // A replay still running or still ending: it goes first, its end event is passed over.
        stopPlay(ReplayWindow()->player);
    }
    m_replayFile = path;
    m_replayStopAsked = false;
    v.pictureCame = false;  // the replay's own pictures from here
    v.playing = false;
    v.recording = false;
    v.setup().connectButton->setText(tr("连接"));
    SetCallbacks(Replay_Start_Callback, Replay_End_Callback);
    QWidget* widget = v.widget();
    v.EnsureRenderRecord();
    const uint8_t flag = VideoDecodeFlag();
    // The library takes UTF-8 paths: every character of the file name reaches it.
    const QByteArray file = path.toUtf8();
    v.DropKeptPicture();
    const unsigned long long player = v.NextPlayerSerial();
    const int handle = startReplayRecd(
        file.constData(),
        [widget, player](AVFrame* f, float fps, int kbps) { OnDecodedFrame(f, fps, kbps, widget, player); }, flag);
    v.player = handle;
    ++m_replayEndsPending;  // every replay asked for ends exactly once, also one that cannot open
    // Checked while the replay is in progress (the end of an earlier replay may have come in
    // while the file dialog was open and unchecked it).
    ui.action_fileOpenAvi->setChecked(true);
    return true;
}

void Vistrel::OnReplayStarted(bool resumed)
{
    // The start of a replay that a newer one already replaced.
    if (!resumed && m_replayEndsPending != 1)
        return;
    m_replayState = REPLAY_PLAYING;
    if (!resumed) {
        ReplayWindow()->noSignal = false;
        PlacePlayCtrlPane();
        m_playCtrlHolder->show();
    }
    UpdateStatusBar();
    m_btnPlay->setChecked(true);
    activateWindow();
    // One replay clock at a time, whatever asks for a start.
    delete m_replayTimer;
    m_replayTimer = new QTimer;
    connect(m_replayTimer, &QTimer::timeout, this, &Vistrel::OnReplayRefreshTimeout);
    m_replayTimer->start(kReplayClockMs);
    if (!resumed) {
        m_replayRemainMs = qint64(GetAviDuration());
        m_labelPlayTime->setText(recpaths::FormatClock(m_replayRemainMs / 1000));
    }
}

void Vistrel::OnReplayRefreshTimeout()
{
    m_replayRemainMs -= kReplayClockMs;
    if (m_replayRemainMs < 0)
        return;
    m_labelPlayTime->setText(recpaths::FormatClock(m_replayRemainMs / 1000));
}

void Vistrel::OnStartReplay()
{
    qDebug() << "OnStartReplay";
    // The click has toggled the button already; the replay state decides, once per click.
    if (m_replayState == REPLAY_PLAYING) {
        pausePlay(ReplayWindow()->player);
        if (m_replayTimer) {
            m_replayRemainMs -= kPauseCostMs;
            m_replayTimer->stop();
            disconnect(m_replayTimer, &QTimer::timeout, nullptr, nullptr);
            delete m_replayTimer;
            m_replayTimer = nullptr;
        }
        m_replayState = REPLAY_PAUSED;
        m_btnPlay->setChecked(false);
    } else if (m_replayState == REPLAY_PAUSED) {
        recoveryPlay(ReplayWindow()->player);
        OnReplayStarted(true);
    } else {
        m_btnPlay->setChecked(false);
    }
    UpdateStatusBar();
    activateWindow();
}

void Vistrel::OnStopReplay()
{
    qDebug() << "OnStopReplay";
    if (m_replayEndsPending > 0)
        StopReplayAsked();
    activateWindow();
}

void Vistrel::StopReplayAsked()
{
    m_replayStopAsked = true;
    stopPlay(ReplayWindow()->player);
}

void Vistrel::OnReplayEnded()
{
    if (m_replayEndsPending > 0)
        --m_replayEndsPending;
    if (m_replayEndsPending > 0)
        return;  // the end of a replay that a newer one replaced
    ui.action_fileOpenAvi->setChecked(false);
    if (m_replayTimer) {
        m_replayTimer->stop();
        disconnect(m_replayTimer, &QTimer::timeout, nullptr, nullptr);
        delete m_replayTimer;
        m_replayTimer = nullptr;
    }
    if (m_playCtrlHolder)
        m_playCtrlHolder->hide();
    m_btnPlay->setChecked(false);
    m_replayState = REPLAY_NONE;
    VideoWindow& v = *ReplayWindow();
    // A replay that ended by itself without a single picture: the file could not be played (it
    // does not open, holds no video, or nothing of it decodes).
    const bool nothingShown = !m_replayStopAsked && !v.pictureCame;
    // The player has ended; stopping it releases it (its threads are done).
    if (!v.playing && v.player != 0) {
        stopPlay(v.player);
        v.MarkDisconnected();  // not live: only the replay's player and signal go
        v.widget()->update();
    }
    UpdateStatusBar();
    if (nothingShown) {
        const QFileInfo file(m_replayFile);
        ShowRecordWarning(tr("录像文件无法播放：%1\n%2")
                              .arg(QDir::toNativeSeparators(m_replayFile),
                                   file.isFile() && file.isReadable()
                                       ? tr("文件中没有可以显示的图像（文件不完整、已损坏或不是录像文件）。")
                                       : tr("文件不存在或无法读取。")));
    }
}
