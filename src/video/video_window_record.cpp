// A video window's recording: its files (the main window names them and keeps the list the
// notice shows), what the player says of the running file, the reopen that ends a file and goes
// on into a new one, and the tip over the window.
#include "video_window.h"

#include <QCoreApplication>
#include <QDebug>
#include <algorithm>

#include "MyTipDialog.h"
#include "QMyVideoWidget.h"
#include "vistrel.h"

namespace {
// A tip that shows icons only widens to this while it says why the window does not record.
constexpr int kWaitingTipWidth = 300;
} // namespace

bool VideoWindow::StartRecording(int kind, QString* failure)
{
    if (player <= 0 && streamEnded) {
        // The window waits for its stream (the watchdog tries to reopen it): the recording
        // begins in a new file when the stream is back.
        WaitForReopenedStream(kind, true);
        return true;
    }
    const int r = m_host->RecAvi(player, kind);
    if (r == 0) {
        recording = true;
        recordKind = kind;
        // No picture has come yet: the file begins with the first, and till then the tip and
        // the status bar say that the window does not record.
        recordWaitsForPicture = !pictureCame;
        // Till the first picture the recording waits for its stream from now on.
        if (recordWaitsForPicture)
            recordHeldFor.start();
        else
            recordHeldFor.invalidate();
        return true;
    }
    if (failure)
        *failure = r == -1 ? Vistrel::tr("视频%1：无法创建录像文件夹 %2（%3）").arg(number()).arg(m_host->m_recFailedFolder, m_host->m_recOpenError)
                           : Vistrel::tr("视频%1：无法写入录像文件（%2）").arg(number()).arg(m_host->m_recOpenError);
    return false;
}

void VideoWindow::EndRecordFile()
{
    RecordStatus st;
    if (GetRecdStatus(player, &st))
        m_host->NoteRecordFile(st);
    stopRecd(player);
}

QString VideoWindow::StopRecording()
{
    QString failure;
    if (recording) {
        EndRecordFile();
        // A write that failed, up to the file's last bytes, is told; the file is not named done.
        failure = m_host->TakeRecordFailure(*this);
    }
    recording = false;
    recordHeld = -1;
    recordWaitsForPicture = false;
    recordHeldFor.invalidate();
    return failure;
}

int VideoWindow::HoldRecordingForReopen()
{
    // Taken off the window while it closes, so that the close does not end the recording.
    const int held = recording ? recordKind : recordHeld;
    recordHeld = -1;
    if (!recording)
        return held;
    // The file ends here, complete (a file that got no picture since the last reopen is
    // removed by the player); the recording goes on when the stream is back.
    EndRecordFile();
    const QString failure = m_host->TakeRecordFailure(*this);
    recording = false;
    recordWaitsForPicture = false;
    if (!failure.isEmpty()) {
        // A file that could not be written: the recording ends, as a failed write ends it.
        if (m_tip)
            m_tip->hide();
        m_host->WindowRecordingEnded(failure);
        return -1;
    }
    qDebug() << "video window" << number() << "reopens: its recording waits for the stream";
    return held;
}

void VideoWindow::WaitForReopenedStream(int kind, bool newWait)
{
    if (kind < 0 || recording)
        return;  // nothing to go on with, or recording again already
    recordHeld = kind;
    if (newWait || !recordHeldFor.isValid())
        recordHeldFor.start();  // a reopen after another while waiting keeps the wait's start
    ShowTipWaiting(true);
    if (m_tip)
        m_tip->show();
    m_host->EnsureRecordClock();
    m_host->SyncRecordControls();
    m_host->UpdateStatusBar();
}

void VideoWindow::ResumeRecordingAfterReopen(bool reopened)
{
    const int kind = recordHeld;
    if (kind < 0)
        return;
    recordHeld = -1;
    if (reopened && playing) {
        // The new file goes on with the recording that waited: frames the stream sends at once
        // as it comes back keep their spacing within that wait.
        const qint64 waited = recordHeldFor.isValid() ? recordHeldFor.elapsed() : 0;
        const int r = m_host->RecAvi(player, kind, int(std::min<qint64>(waited, 24LL * 3600 * 1000)));
        if (r == 0) {
            recording = true;
            recordKind = kind;
            // The file begins with the stream's first picture; till then the tip waits on.
            recordWaitsForPicture = true;
            m_host->EnsureRecordClock();
            m_host->PlaceTipDialogs();
            m_host->SyncRecordControls();
            m_host->UpdateStatusBar();
            return;
        }
        const QString why = r == -1 ? Vistrel::tr("无法创建录像文件夹 %1：%2").arg(m_host->m_recFailedFolder, m_host->m_recOpenError)
                                    : m_host->m_recOpenError;
        m_host->WindowRecordingEnded(
            Vistrel::tr("视频%1的录像已停止：视频恢复后无法写入新的录像文件（%2）。").arg(number()).arg(why));
        return;
    }
    // The stream did not come back: the recording of this window ends with what it has.
    ShowTipWaiting(false);
    if (m_tip)
        m_tip->hide();
    m_host->WindowRecordingEnded(Vistrel::tr("视频%1的录像已停止：视频中断后未能重新连接。").arg(number()));
}

void VideoWindow::CheckRecordingWrite(QStringList* failures)
{
    if (!recording)
        return;
    RecordStatus st;
    if (!GetRecdStatus(player, &st))
        return;
    m_host->NoteRecordFile(st);
    QString failure = m_host->TakeRecordFailure(*this);
    if (failure.isEmpty()) {
        failure = m_host->EndUnreachableRecordFile(*this, st);
        if (!failure.isEmpty())
            st.recording = false;
    }
    if (!failure.isEmpty())
        failures->append(failure);
    if (!st.recording && failure.isEmpty()) {
        // The player completed the file itself: its stream ended (an RTSP camera went away).
        // The recording waits for the stream and goes on into a new file when the watchdog's
        // reopen brings it back, or ends with the window's close.
        recording = false;
        recordWaitsForPicture = false;
        qDebug() << "video window" << number() << "stream ended: its recording waits for the stream";
        WaitForReopenedStream(recordKind, true);
    } else if (!st.recording) {
        // The player ended the file (a write failed): the window records no more.
        recording = false;
        recordWaitsForPicture = false;
        if (m_tip)
            m_tip->hide();
    } else if (recordWaitsForPicture && st.started) {
        // The stream is in the file: the window records again, as the status says.
        recordWaitsForPicture = false;
        m_host->UpdateStatusBar();
    }
}

void VideoWindow::SplitRecording(QStringList* failures)
{
    // The player finalises the running file when the new one is open (an MP4 file once the new
    // one has its key frame), so nothing between the two files is lost.
    if (!recording)
        return;
    const int r = m_host->RecAvi(player, recordKind);
    if (r == -1) {
        // No new day folder: the running file goes on and the next split tries again.
        failures->append(Vistrel::tr("视频%1：无法创建新的录像文件夹 %2（%3），录像继续写入当前文件")
                             .arg(number())
                             .arg(m_host->m_recFailedFolder, m_host->m_recOpenError));
    } else if (r == -2) {
        // The player closed the running file and refused the new one.
        recording = false;
        recordWaitsForPicture = false;
        if (m_tip)
            m_tip->hide();
        failures->append(Vistrel::tr("视频%1：无法写入新的录像文件（%2），录像已停止").arg(number()).arg(m_host->m_recOpenError));
    }
    // The file before may have failed in its last writes.
    const QString failure = m_host->TakeRecordFailure(*this);
    if (!failure.isEmpty())
        failures->append(failure);
}

void VideoWindow::FinishRecordingAtClose()
{
    if (recording)
        EndRecordFile();
    recording = false;
    recordHeld = -1;
    recordWaitsForPicture = false;
}

// ---- the tip -------------------------------------------------------------------------------------

QString VideoWindow::WaitingText() const
{
    return hadPicture ? Vistrel::tr("未在录像：等待视频恢复") : Vistrel::tr("未在录像：尚未收到图像");
}

void VideoWindow::ShowTipWaiting(bool waiting)
{
    if (!m_tip)
        return;
    m_tip->setWaiting(waiting ? WaitingText() : QString());
    // A tip of icons only widens while it says why the window waits.
    m_tip->resize(waiting ? std::max(m_setup.tipWidth, kWaitingTipWidth) : m_setup.tipWidth, m_tip->height());
}

void VideoWindow::TickTip(int seconds)
{
    if (!m_tip)
        return;
    if (!RecordWaiting())
        ShowTipWaiting(false);
    if (m_setup.tipShowsClock)
        m_tip->setRecordTime(seconds);
    if (!TipBusy()) {
        m_tip->hide();
    } else if (RecordWaiting()) {
        // Not recording now: said steadily, in place of the blinking clock.
        ShowTipWaiting(true);
        m_tip->show();
    } else {
        m_tip->setVisible(m_tip->isHidden());
    }
}

void VideoWindow::PlaceTip(int top)
{
    if (!m_tip || !playing)
        return;
    m_tip->showTip(snapping, recording);
    if (TipBusy())
        m_tip->move(m_setup.widget->mapToGlobal(QPoint(0, top)));
}
