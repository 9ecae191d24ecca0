// Recording and snapshots of the main window: MP4 recording (F9), raw-stream recording (the
// telemetry-information panel's button), the recording split and the one-second recording clock
// of the timer hub, single snapshots (F10), and the completion notices with their openers.
//
// A window records only while it plays; its flag is set only when the player library really
// opened the file, so the tips, the status bar and F9 never show a recording that is not there.
#include "vistrel.h"

#include <QAction>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QTimer>

#include <streamplayer.h>

#include "MyAppConfig.h"
#include "MyCompNotifyDlg.h"
#include "MyMessageBox.h"
#include "MyTipDialog.h"
#include "open_local_path.h"
#include "record_paths.h"

namespace {
constexpr int kNoticeMs = 5000;
constexpr int kRecordClockMs = 1000;
const char kRecordStreamStart[] = QT_TRANSLATE_NOOP("Vistrel", "录制视频流");
const char kRecordStreamStop[] = QT_TRANSLATE_NOOP("Vistrel", "停止录制");
} // namespace

// ---- recording ---------------------------------------------------------------------------------

int Vistrel::RecAvi(int playerHandle, int type)
{
    MyAppConfig* cfg = AppConfig();
    if (!cfg)
        return -1;
    // One reading of the clock: the file's folder and its name always agree.
    const QDateTime now = QDateTime::currentDateTime();
    const QString day = recpaths::RecordDayFolder(cfg->default_video_saving_directory, now.date());
    if (!QDir().mkpath(day)) {
        qDebug() << "RecAvi: Create dir failed!" << day;
        return -1;
    }
    m_recDir = day;
    // A same-second name (a quick restart, a split within the second) gets a suffix here, so the
    // path kept for the notice is the file the library writes.
    const QString path = recpaths::UniquePath(recpaths::RecordFilePath(day, now.time(), playerHandle, type));
    if (!startRecd(path.toUtf8().constData(), playerHandle, type)) {
        qDebug() << "RecAvi: the player refused the file" << path;
        return -2;
    }
    if (m_recSplitTimerId == 0)
        m_recSplitTimerId = startTimer(recpaths::SplitPeriodMs(cfg->record_interval), Qt::CoarseTimer);
    m_lastRecPath = path;
    return 0;
}

void Vistrel::StartRecordings(int kind)
{
    QStringList failures;
    bool started = false;
    for (int i = 0; i < 2; ++i) {
        if (!m_video[i].playing)
            continue;
        const int r = RecAvi(VideoPlayerHandle(i + 1), kind);
        if (r == 0) {
            m_video[i].recording = true;
            m_video[i].recordKind = kind;
            started = true;
        } else {
            MyAppConfig* cfg = AppConfig();
            const QString base = cfg ? cfg->default_video_saving_directory : QString();
            failures << (r == -1 ? tr("视频%1：无法创建录像文件夹 %2").arg(i + 1).arg(base)
                                 : tr("视频%1：无法写入录像文件").arg(i + 1));
        }
    }
    PlaceTipDialogs();
    if (started) {
        if (m_recClockTimerId == 0)
            m_recClockTimerId = startTimer(kRecordClockMs, Qt::CoarseTimer);
        m_recSeconds = 0;
    } else if (!m_video[0].recording && !m_video[1].recording && m_recSplitTimerId) {
        killTimer(m_recSplitTimerId);
        m_recSplitTimerId = 0;
    }
    SyncRecordControls();
    UpdateStatusBar();
    if (!failures.isEmpty())
        ShowRecordWarning(tr("录像未能开始。") + QLatin1Char('\n') + failures.join(QLatin1Char('\n')));
}

void Vistrel::StopRecordings()
{
    bool stopped = false;
    for (int i = 0; i < 2; ++i) {
        if (!m_video[i].recording)
            continue;
        stopRecd(VideoPlayerHandle(i + 1));
        m_video[i].recording = false;
        stopped = true;
    }
    if (m_recSplitTimerId) {
        killTimer(m_recSplitTimerId);
        m_recSplitTimerId = 0;
    }
    PlaceTipDialogs();
    SyncRecordControls();
    // The notice names a file only when one was just written.
    if (stopped)
        OnRecAviEnd();
    UpdateStatusBar();
}

void Vistrel::StopWindowRecording(int window)
{
    if (window < 1 || window > 2 || !m_video[window - 1].recording)
        return;
    stopRecd(VideoPlayerHandle(window));
    m_video[window - 1].recording = false;
    if (MyTipDialog* tip = window == 1 ? m_tipVideo1 : m_tipVideo2)
        tip->hide();
    if (!m_video[0].recording && !m_video[1].recording) {
        if (m_recSplitTimerId) {
            killTimer(m_recSplitTimerId);
            m_recSplitTimerId = 0;
        }
        OnRecAviEnd();
    }
    PlaceTipDialogs();
    SyncRecordControls();
    UpdateStatusBar();
}

void Vistrel::FinishRecordingsAtClose()
{
    for (int i = 0; i < 2; ++i) {
        if (m_video[i].recording)
            stopRecd(VideoPlayerHandle(i + 1));
        m_video[i].recording = false;
    }
    if (m_recSplitTimerId) {
        killTimer(m_recSplitTimerId);
        m_recSplitTimerId = 0;
    }
    if (m_recClockTimerId) {
        killTimer(m_recClockTimerId);
        m_recClockTimerId = 0;
    }
}

void Vistrel::SyncRecordControls()
{
    bool mp4 = false, raw = false;
    for (int i = 0; i < 2; ++i) {
        if (!m_video[i].recording)
            continue;
        (m_video[i].recordKind == RECORD_MP4 ? mp4 : raw) = true;
    }
    ui.action_ctrlRec->setChecked(mp4);
    m_uiSeiInfo.pushButton->setText(tr(raw ? kRecordStreamStop : kRecordStreamStart));
}

void Vistrel::OnRecordVideo()
{
    qDebug() << "OnRecordVideo";
    if (ui.action_ctrlRec->isChecked()) {
        if (m_replayState != REPLAY_NONE || (!m_video[0].playing && !m_video[1].playing)) {
            ui.action_ctrlRec->setChecked(false);
            return;
        }
        StartRecordings(RECORD_MP4);
    } else {
        StopRecordings();
    }
}

void Vistrel::OnRecordStreamClicked()
{
    // The button reads "停止录制" exactly while a raw recording runs (SyncRecordControls): then it
    // stops, otherwise it starts. The recording state decides, not the text, which a language
    // switch re-sets.
    const bool rawRunning = (m_video[0].recording && m_video[0].recordKind == RECORD_RAW)
                            || (m_video[1].recording && m_video[1].recordKind == RECORD_RAW);
    if (!rawRunning) {
        if (!m_video[0].playing && !m_video[1].playing) {
            qDebug() << "record stream: no video window plays";
            return;
        }
        StartRecordings(RECORD_RAW);
    } else {
        StopRecordings();
    }
}

void Vistrel::OnRecordSplitTick()
{
    // Each recording window goes on in a new file of its own kind. The player finalises the
    // running file when the new one is open (an MP4 file once the new one has its key frame),
    // so nothing between the two files is lost.
    bool any = false;
    QStringList failures;
    for (int i = 0; i < 2; ++i) {
        if (!m_video[i].recording)
            continue;
        const int r = RecAvi(VideoPlayerHandle(i + 1), m_video[i].recordKind);
        if (r == -1) {
            // No new day folder: the running file goes on and the next split tries again.
            failures << tr("视频%1：无法创建新的录像文件夹，录像继续写入当前文件").arg(i + 1);
        } else if (r == -2) {
            // The player closed the running file and refused the new one.
            m_video[i].recording = false;
            if (MyTipDialog* tip = i == 0 ? m_tipVideo1 : m_tipVideo2)
                tip->hide();
            failures << tr("视频%1：无法写入新的录像文件，录像已停止").arg(i + 1);
        }
        any = any || m_video[i].recording;
    }
    if (!any) {
        if (m_recSplitTimerId) {
            killTimer(m_recSplitTimerId);
            m_recSplitTimerId = 0;
        }
        // The last files were finalised when the new ones were refused.
        if (!failures.isEmpty())
            OnRecAviEnd();
    }
    if (!failures.isEmpty()) {
        PlaceTipDialogs();
        SyncRecordControls();
        UpdateStatusBar();
        ShowRecordWarning(failures.join(QLatin1Char('\n')));
    }
}

void Vistrel::OnRecordClockTick()
{
    ++m_recSeconds;
    if (m_tipVideo1)
        m_tipVideo1->setRecordTime(m_recSeconds);
    const bool busy1 = m_video[0].TipBusy();
    const bool busy2 = m_video[1].TipBusy();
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
        m_tipVideo1->setVisible(m_tipVideo1->isHidden());
    if (busy2 && m_tipVideo2)
        m_tipVideo2->setVisible(m_tipVideo2->isHidden());
}

// ---- snapshots ---------------------------------------------------------------------------------

void Vistrel::OnSingleSnap()
{
    qDebug() << "OnSingleSnap";
    if (!m_video[0].playing && !m_video[1].playing)
        return;
    MyAppConfig* cfg = AppConfig();
    if (!cfg)
        return;
    const QString base = cfg->default_record_open_directory;
    const QDateTime now = QDateTime::currentDateTime();
    const QString day = recpaths::SnapDayFolder(base, now.date());
    if (!QDir().mkpath(day)) {
        qDebug() << "OnSingleSnap: Create dir failed!" << day;
        ShowRecordWarning(tr("抓图失败：无法创建文件夹 %1").arg(day));
        return;
    }
    m_snapDir = day;
    const QByteArray baseUtf8 = base.toUtf8();
    QStringList written, failures;
    for (int i = 0; i < 2; ++i) {
        if (!m_video[i].playing)
            continue;
        const QString path = recpaths::UniquePath(recpaths::SnapFilePath(day, now.time(), i + 1));
        const int r = StartSnapPicture(VideoPlayerHandle(i + 1), baseUtf8.constData(), 0, 1, path.toUtf8().constData());
        if (r == 0)
            written << path;
        else
            failures << (r == -2 ? tr("视频%1：还没有图像").arg(i + 1) : tr("视频%1：无法写入图片").arg(i + 1));
    }
    if (!written.isEmpty()) {
        OnContSnapEnd(written.last());
        if (written.size() > 1 && m_notifySnap) {
            // Both pictures: the folder once, then each file's name.
            QStringList lines{day + QLatin1Char('/')};
            for (const QString& p : written)
                lines << p.mid(day.size() + 1);
            m_notifySnap->setMessage(lines.join(QLatin1Char('\n')));
        }
    }
    if (!failures.isEmpty())
        ShowRecordWarning(tr("抓图失败。") + QLatin1Char('\n') + failures.join(QLatin1Char('\n')));
}

// ---- notices -----------------------------------------------------------------------------------

void Vistrel::ShowRecordWarning(const QString& text)
{
    qWarning() << "recording:" << text;
    // Not modal: a failure found by a timer tick must not stop the event loop (and the video).
    if (!m_recordWarning) {
        m_recordWarning = new MyMessageBox(MyMessageBox::Information, tr("警告"), text, QDialogButtonBox::Ok, this);
        m_recordWarning->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        m_recordWarning->setText(text);
    }
    MyMessageBox::centerOnParent(this, m_recordWarning);
    m_recordWarning->show();
    m_recordWarning->raise();
}

void Vistrel::ShowNotice(MyCompNotifyDlg* notice, QTimer* hideTimer, const QString& text)
{
    const QRect g = geometry();
    notice->move(g.x() + g.width() - notice->width(), g.y() + g.height() - notice->height());
    notice->show();
    notice->setMessage(text);
    // Each show counts its own five seconds: a notice shown again stays its full time.
    hideTimer->start(kNoticeMs);
}

void Vistrel::OnContSnapEnd(QString file_path)
{
    m_lastSnapPath = file_path;
    if (!m_notifySnap) {
        m_notifySnap = new MyCompNotifyDlg(this, NOTIFY_SNAPSHOT);
        m_notifySnapTimer = new QTimer(this);
        m_notifySnapTimer->setSingleShot(true);
        connect(m_notifySnapTimer, &QTimer::timeout, this, &Vistrel::HideSnapNotice);
    }
    ShowNotice(m_notifySnap, m_notifySnapTimer, file_path);
}

void Vistrel::OnRecAviEnd()
{
    // A recording stopped before its first picture leaves no file (the player removes the empty
    // one): the operator is told so, never shown a file that is not there.
    if (!m_lastRecPath.isEmpty() && !QFileInfo::exists(m_lastRecPath)) {
        if (m_notifyRec)
            m_notifyRec->hide();
        ShowRecordWarning(tr("录像未生成：停止前没有收到图像。") + QLatin1Char('\n') + m_lastRecPath);
        return;
    }
    if (!m_notifyRec) {
        m_notifyRec = new MyCompNotifyDlg(this, NOTIFY_RECORDING);
        m_notifyRecTimer = new QTimer(this);
        m_notifyRecTimer->setSingleShot(true);
        connect(m_notifyRecTimer, &QTimer::timeout, this, &Vistrel::HideRecordNotice);
    }
    ShowNotice(m_notifyRec, m_notifyRecTimer, m_lastRecPath);
}

void Vistrel::HideSnapNotice()
{
    if (m_notifySnap)
        m_notifySnap->hide();
    m_lastSnapPath.clear();
}

void Vistrel::HideRecordNotice()
{
    if (m_notifyRec)
        m_notifyRec->hide();
}

// The desktop opens folders and files; the call returns at once and never runs a shell. What
// cannot be opened is named in a warning.
void Vistrel::OpenSnapFolder()
{
    OpenLocalPathOrWarn(this, m_snapDir, LocalPathKind::Folder);
}

void Vistrel::OpenRecordFolder()
{
    OpenLocalPathOrWarn(this, m_recDir, LocalPathKind::Folder);
}

void Vistrel::OpenLastFile()
{
    OpenLocalPathOrWarn(this, m_lastSnapPath.isEmpty() ? m_lastRecPath : m_lastSnapPath, LocalPathKind::File);
}
