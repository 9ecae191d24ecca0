// Recording and snapshots of the main window: MP4 recording (F9), raw-stream recording (the
// telemetry-information panel's button), the recording split and the one-second recording clock
// of the timer hub, single snapshots (F10), and the completion notices with their openers.
//
// A window records only while it plays; its flag is set only when the player library really
// opened the file, so the tips, the status bar and F9 never show a recording that is not there.
#include "vistrel.h"

#include <cerrno>
#include <cstring>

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
#include "QMyVideoWidget.h"
#include "make_folder.h"
#include "open_local_path.h"
#include "record_paths.h"

namespace {
constexpr int kNoticeMs = 5000;
constexpr int kRecordClockMs = 1000;
const char kRecordStreamStart[] = QT_TRANSLATE_NOOP("Vistrel", "录制视频流");
const char kRecordStreamStop[] = QT_TRANSLATE_NOOP("Vistrel", "停止录制");

// Several files: their folder once (when they share one), then the names, as many to a line as
// the notice's wrapping allows.
QString FileListText(const QStringList& files)
{
    const QString dir = QFileInfo(files.first()).path();
    for (const QString& f : files)
        if (QFileInfo(f).path() != dir)
            return files.join(QLatin1Char('\n'));
    QStringList names;
    for (const QString& f : files)
        names << QFileInfo(f).fileName();
    return dir + QLatin1Char('/') + QLatin1Char('\n') + names.join(QLatin1Char('\n'));
}
} // namespace

// ---- recording ---------------------------------------------------------------------------------

int Vistrel::RecAvi(int playerHandle, int type, int heldMs)
{
    MyAppConfig* cfg = AppConfig();
    if (!cfg)
        return -1;
    // One reading of the clock: the file's folder and its name always agree.
    const QDateTime now = QDateTime::currentDateTime();
    const QString day = recpaths::RecordDayFolder(cfg->default_video_saving_directory, now.date());
    m_recOpenError.clear();
    m_recFailedFolder.clear();
    if (!MakeFolder(day, &m_recOpenError)) {
        qDebug() << "RecAvi: Create dir failed!" << day << m_recOpenError;
        m_recFailedFolder = day;
        return -1;
    }
    m_recDir = day;
    // The player makes the file, exclusively: a same-second name (a quick restart, a split
    // within the second) gets a suffix there, and the path kept for the notice is the one it
    // says it writes.
    QString path = recpaths::RecordFilePath(day, now.time(), playerHandle, type);
    if (!startRecd(path.toUtf8().constData(), playerHandle, type, heldMs)) {
        RecordStatus st;
        if (GetRecdStatus(playerHandle, &st) && !st.error.empty())
            m_recOpenError = QString::fromStdString(st.error);
        qDebug() << "RecAvi: the player refused the file" << path << m_recOpenError;
        return -2;
    }
    RecordStatus made;
    if (GetRecdStatus(playerHandle, &made) && !made.path.empty())
        path = QString::fromStdString(made.path);
    if (m_recSplitTimerId == 0)
        m_recSplitTimerId = startTimer(recpaths::SplitPeriodMs(cfg->record_interval), Qt::CoarseTimer);
    m_lastRecPath = path;
    m_recSessionFiles << path;
    return 0;
}

bool Vistrel::AnyRecordingOrHeld() const
{
    for (const VideoWindow& v : m_video)
        if (v.recording || v.recordHeld >= 0)
            return true;
    return false;
}

void Vistrel::EnsureRecordClock()
{
    if (m_recClockTimerId == 0)
        m_recClockTimerId = startTimer(kRecordClockMs, Qt::CoarseTimer);
}

void Vistrel::StartRecordings(int kind)
{
    if (!AnyRecordingOrHeld()) {
        // A new recording: its notice names the files from here on.
        m_recSessionFiles.clear();
        m_recFailedFiles.clear();
        m_recFilesWithPictures.clear();
    }
    QStringList failures;
    bool started = false;
    for (VideoWindow& v : m_video) {
        if (!v.playing)
            continue;
        QString failure;
        if (v.StartRecording(kind, &failure))
            started = true;
        else
            failures << failure;
    }
    PlaceTipDialogs();
    if (started) {
        EnsureRecordClock();
        m_recSeconds = 0;
    } else if (!AnyRecordingOrHeld() && m_recSplitTimerId) {
        killTimer(m_recSplitTimerId);
        m_recSplitTimerId = 0;
    }
    SyncRecordControls();
    UpdateStatusBar();
    if (!failures.isEmpty())
        ShowRecordWarning(tr("录像未能开始。") + QLatin1Char('\n') + failures.join(QLatin1Char('\n')));
}

QString Vistrel::TakeRecordFailure(const VideoWindow& v)
{
    RecordStatus st;
    if (!GetRecdStatus(v.player, &st) || st.error.empty())
        return QString();
    const QString path = QString::fromStdString(st.failedPath);
    if (m_recFailedFiles.contains(path))
        return QString();  // told already
    m_recFailedFiles << path;
    const QString why = QString::fromStdString(st.error);
    // What is left of the file: the player keeps what was completely written, and removes a
    // file that got no picture.
    const QString kept = QFileInfo::exists(path) ? tr("已写入的部分已保存，可以播放。")
                                                 : tr("文件中没有图像，未保留。");
    return tr("视频%1的录像已停止：写入失败（%2）。\n%3\n%4").arg(v.number()).arg(why, path, kept);
}

void Vistrel::NoteRecordFile(const RecordStatus& st)
{
    if (!st.recording || st.path.empty())
        return;
    const QString path = QString::fromStdString(st.path);
    if (!m_recSessionFiles.contains(path))
        m_lastRecPath = path;  // a file the player went on into is the last one now
    // The files the player went on into by itself (the stream changed its codec, picture size
    // or parameter sets), however many since the last look: each is named with the recording.
    for (const std::string& f : st.files) {
        const QString file = QString::fromStdString(f);
        if (!m_recSessionFiles.contains(file))
            m_recSessionFiles << file;
        // One that ended for the next had pictures: the player goes on only from a file that has.
        if (f != st.path && !m_recFilesWithPictures.contains(file))
            m_recFilesWithPictures << file;
    }
    if (!m_recSessionFiles.contains(path))
        m_recSessionFiles << path;
    if (st.started && !m_recFilesWithPictures.contains(path))
        m_recFilesWithPictures << path;
}

QString Vistrel::EndUnreachableRecordFile(const VideoWindow& v, const RecordStatus& st)
{
    if (!st.recording || st.path.empty())
        return QString();
    const QString path = QString::fromStdString(st.path);
    if (QFileInfo::exists(path))
        return QString();
    // The file (or its folder) was deleted or moved away: what is written goes nowhere the
    // operator can find it. The file ends here and is told as a failed write.
    stopRecd(v.player);
    if (!m_recFailedFiles.contains(path))
        m_recFailedFiles << path;
    const QString folder = QFileInfo(path).path();
    const QString why = QFileInfo::exists(folder) ? tr("录像文件已被删除或移走")
                                                  : tr("录像文件夹已被删除或移走");
    qWarning() << "recording of window" << v.number() << "stopped:" << path << "is no longer there";
    return tr("视频%1的录像已停止：%2，无法继续写入。\n%3").arg(v.number()).arg(why, path);
}

void Vistrel::CheckRecordingWrites()
{
    QStringList failures;
    for (VideoWindow& v : m_video)
        v.CheckRecordingWrite(&failures);
    if (failures.isEmpty())
        return;
    if (!AnyRecordingOrHeld()) {
        EndRecordingSession(failures);
        return;
    }
    PlaceTipDialogs();
    SyncRecordControls();
    UpdateStatusBar();
    ShowRecordWarning(failures.join(QLatin1Char('\n')));
}

void Vistrel::EndRecordingSession(const QStringList& failures)
{
    for (VideoWindow& v : m_video) {
        v.recordHeld = -1;
        v.recordWaitsForPicture = false;
        if (v.tip())
            v.tip()->setWaiting(QString());
    }
    if (m_recSplitTimerId) {
        killTimer(m_recSplitTimerId);
        m_recSplitTimerId = 0;
    }
    PlaceTipDialogs();
    SyncRecordControls();
    if (!failures.isEmpty()) {
        // The files that ended well are named by the notice; the failed ones only here.
        ShowRecordWarning(failures.join(QLatin1Char('\n')));
        bool anyGood = false;
        for (const QString& f : m_recSessionFiles)
            anyGood = anyGood || (!m_recFailedFiles.contains(f) && QFileInfo::exists(f));
        if (anyGood)
            OnRecAviEnd();
    } else {
        OnRecAviEnd();
    }
    UpdateStatusBar();
}

void Vistrel::WindowRecordingEnded(const QString& failure)
{
    if (!AnyRecordingOrHeld()) {
        EndRecordingSession(failure.isEmpty() ? QStringList() : QStringList{failure});
        return;
    }
    PlaceTipDialogs();
    SyncRecordControls();
    UpdateStatusBar();
    if (!failure.isEmpty())
        ShowRecordWarning(failure);
}

void Vistrel::StopRecordings()
{
    bool stopped = false;
    QStringList failures;
    for (VideoWindow& v : m_video) {
        if (!v.recording && v.recordHeld < 0)
            continue;
        stopped = true;  // a held recording's earlier files are named too
        const QString failure = v.StopRecording();
        if (!failure.isEmpty())
            failures << failure;
    }
    if (stopped) {
        EndRecordingSession(failures);
        return;
    }
    if (m_recSplitTimerId) {
        killTimer(m_recSplitTimerId);
        m_recSplitTimerId = 0;
    }
    PlaceTipDialogs();
    SyncRecordControls();
    UpdateStatusBar();
}

void Vistrel::StopWindowRecording(VideoWindow& v)
{
    if (!v.recording && v.recordHeld < 0)
        return;
    const QString failure = v.StopRecording();
    if (MyTipDialog* tip = v.tip()) {
        tip->setWaiting(QString());
        tip->hide();
    }
    WindowRecordingEnded(failure);
}

void Vistrel::FinishRecordingsAtClose()
{
    for (VideoWindow& v : m_video)
        v.FinishRecordingAtClose();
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
    for (const VideoWindow& v : m_video) {
        // A recording waiting for its window's stream goes on: the controls stop it.
        if (v.recording)
            (v.recordKind == RECORD_MP4 ? mp4 : raw) = true;
        else if (v.recordHeld >= 0)
            (v.recordHeld == RECORD_MP4 ? mp4 : raw) = true;
    }
    ui.action_ctrlRec->setChecked(mp4);
    m_uiSeiInfo.pushButton->setText(tr(raw ? kRecordStreamStop : kRecordStreamStart));
}

bool Vistrel::AnyVideoPlaying() const
{
    for (const VideoWindow& v : m_video)
        if (v.playing)
            return true;
    return false;
}

void Vistrel::OnRecordVideo()
{
    qDebug() << "OnRecordVideo";
    if (ui.action_ctrlRec->isChecked()) {
        if (m_replayState != REPLAY_NONE || !AnyVideoPlaying()) {
            ui.action_ctrlRec->setChecked(false);
            // Said, not ignored: the key seemed to do nothing.
            MyMessageBox::information(this, tr("提示"),
                                      m_replayState != REPLAY_NONE ? tr("正在回放录像，无法录像。")
                                                                   : tr("没有正在播放的视频，无法录像。"));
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
    bool rawRunning = false;
    for (const VideoWindow& v : m_video)
        rawRunning = rawRunning || (v.recording && v.recordKind == RECORD_RAW) || v.recordHeld == RECORD_RAW;
    if (!rawRunning) {
        if (!AnyVideoPlaying()) {
            qDebug() << "record stream: no video window plays";
            MyMessageBox::information(this, tr("提示"), tr("没有正在播放的视频，无法录制视频流。"));
            return;
        }
        StartRecordings(RECORD_RAW);
    } else {
        StopRecordings();
    }
}

void Vistrel::OnRecordSplitTick()
{
    // Each recording window goes on in a new file of its own kind.
    QStringList failures;
    for (VideoWindow& v : m_video)
        v.SplitRecording(&failures);
    if (!AnyRecordingOrHeld()) {
        // The last files were finalised when the new ones were refused.
        EndRecordingSession(failures);
        return;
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
    // A file whose write failed ends its window's recording before the clock counts on.
    CheckRecordingWrites();
    ++m_recSeconds;
    bool busy = false;
    for (VideoWindow& v : m_video) {
        v.TickTip(m_recSeconds);
        busy = busy || v.TipBusy();
    }
    if (!busy) {
        killTimer(m_recClockTimerId);
        m_recClockTimerId = 0;
    }
}

// ---- snapshots ---------------------------------------------------------------------------------

void Vistrel::OnSingleSnap()
{
    qDebug() << "OnSingleSnap";
    if (!AnyVideoPlaying()) {
        // A replay is not snapped; without live video there is nothing to snap.
        MyMessageBox::information(this, tr("提示"),
                                  m_replayState != REPLAY_NONE ? tr("正在回放录像，无法抓图。")
                                                               : tr("没有正在播放的视频，无法抓图。"));
        return;
    }
    MyAppConfig* cfg = AppConfig();
    if (!cfg)
        return;
    const QString base = cfg->default_record_open_directory;
    const QDateTime now = QDateTime::currentDateTime();
    const QString day = recpaths::SnapDayFolder(base, now.date());
    QString why;
    if (!MakeFolder(day, &why)) {
        qDebug() << "OnSingleSnap: Create dir failed!" << day << why;
        ShowRecordWarning(tr("抓图失败：无法创建文件夹 %1（%2）").arg(day, why));
        return;
    }
    m_snapDir = day;
    const QByteArray baseUtf8 = base.toUtf8();
    QStringList written, failures;
    for (const VideoWindow& v : m_video) {
        if (!v.playing)
            continue;
        const QString path = recpaths::UniquePath(recpaths::SnapFilePath(day, now.time(), v.number()));
        errno = 0;
        const int r = StartSnapPicture(v.player, baseUtf8.constData(), 0, 1, path.toUtf8().constData());
        const int err = errno;  // the player's reason for -3
        if (r == 0)
            written << path;
        else if (r == -2)
            failures << tr("视频%1：还没有图像").arg(v.number());
        else
            failures << tr("视频%1：无法写入图片 %2（%3）").arg(v.number()).arg(path, QString::fromLocal8Bit(std::strerror(err ? err : EIO)));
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
    QString shown = text;
    // A box the operator closed goes at the next turn of the event loop: a new one says this.
    if (m_recordWarning && !m_recordWarning->isVisible())
        m_recordWarning = nullptr;
    if (!m_recordWarning) {
        m_recordWarning = new MyMessageBox(MyMessageBox::Information, tr("警告"), text, QDialogButtonBox::Ok, this);
        m_recordWarning->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        // A failure told while the box still shows an earlier one (the other window's, a tick
        // before) is added to it: the operator may not have read the first yet.
        if (m_recordWarning->isVisible())
            shown = m_recordWarning->property("shownText").toString() + QLatin1Char('\n') + text;
        m_recordWarning->setText(shown);
    }
    m_recordWarning->setProperty("shownText", shown);
    MyMessageBox::centerOnParent(this, m_recordWarning);
    m_recordWarning->show();
    m_recordWarning->raise();
}

void Vistrel::ShowNotice(MyCompNotifyDlg* notice, QTimer* hideTimer, const QString& text)
{
    notice->setMessage(text);  // first: a long message makes the notice taller
    const QRect g = geometry();
    notice->move(g.x() + g.width() - notice->width(), g.y() + g.height() - notice->height());
    notice->show();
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
    // The files of the recording that are there and ended well; one that failed is named only
    // in its warning.
    QStringList done, gone;
    const QStringList files = m_recSessionFiles.isEmpty() && !m_lastRecPath.isEmpty() ? QStringList{m_lastRecPath}
                                                                                     : m_recSessionFiles;
    for (const QString& f : files) {
        if (m_recFailedFiles.contains(f))
            continue;  // told in its own warning
        if (QFileInfo::exists(f)) {
            if (!done.contains(f))
                done << f;
        } else if (m_recFilesWithPictures.contains(f) && !gone.contains(f)) {
            gone << f;  // it had pictures: somebody deleted or moved it
        }
    }
    m_recSessionFiles.clear();
    m_recFailedFiles.clear();
    m_recFilesWithPictures.clear();
    if (!gone.isEmpty()) {
        // Never named as a recording without pictures: it had them, and it is no longer there.
        ShowRecordWarning(tr("录像文件已被删除或移走：") + QLatin1Char('\n') + gone.join(QLatin1Char('\n')));
        if (done.isEmpty()) {
            if (m_notifyRec)
                m_notifyRec->hide();
            return;
        }
    }
    // A recording stopped before its first picture leaves no file (the player removes the empty
    // one): the operator is told so, never shown a file that is not there.
    if (done.isEmpty()) {
        if (m_notifyRec)
            m_notifyRec->hide();
        ShowRecordWarning(tr("录像未生成：停止前没有收到图像。") + QLatin1Char('\n') + files.value(files.size() - 1));
        return;
    }
    if (!m_notifyRec) {
        m_notifyRec = new MyCompNotifyDlg(this, NOTIFY_RECORDING);
        m_notifyRecTimer = new QTimer(this);
        m_notifyRecTimer->setSingleShot(true);
        connect(m_notifyRecTimer, &QTimer::timeout, this, &Vistrel::HideRecordNotice);
    }
    ShowNotice(m_notifyRec, m_notifyRecTimer, done.size() == 1 ? done.first() : FileListText(done));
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
