// A video window's drawing: the frames handed to it are drawn into its own render record at
// once, or paced through its own queue while its stream is paced; the size of the last picture
// it drew (its clicks are mapped with it), its kept picture and its counters are its own.
#include "video_window.h"

#include <QTimerEvent>
#include <chrono>

extern "C" {
#include <libavutil/frame.h>
}

#include "MyAppConfig.h"
#include "QMyVideoWidget.h"
#include "SdlWindowRecord.h"
#include "video_geometry.h"
#include "video_render.h"
#include "vistrel.h"

namespace {
double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

SdlWindowRecord* VideoWindow::EnsureRenderRecord()
{
    if (m_render)
        return m_render;
    if (!m_host || !m_host->m_sdlReady || !m_setup.widget)
        return nullptr;
    m_render = CreateSdlWindowRecord(m_setup.widget);
    return m_render;
}

void VideoWindow::ReleaseRenderRecord()
{
    if (m_render)
        DestroySdlWindowRecord(m_render);
    m_render = nullptr;
}

void VideoWindow::DropKeptPicture()
{
    DropKeptFrame(m_render);
}

void VideoWindow::OnWidgetResized()
{
    if (m_render && m_setup.widget)
        ResizeSdlWindowRecord(m_render, m_setup.widget->width(), m_setup.widget->height(),
                              m_setup.widget->devicePixelRatioF());
}

QImage VideoWindow::KeptPicture(const QSize& devicePixels)
{
    return KeptFramePicture(m_render, devicePixels.width(), devicePixels.height());
}

void VideoWindow::TakeFrame(DecodedFrameRecord* record)
{
    if (!record)
        return;
    // A frame still queued from a player the window has since replaced (the watchdog's reopen
    // runs while the old player's frames are in the queue) is as stale as one of a closed window.
    if (IsStaleFrame(record->player) || !m_host->VideoWindowActive(*this)) {
        ++m_stats.stale;
        FreeDecodedFrameRecord(record);
        return;
    }
    ++m_stats.received;
    // Pacing follows the stream the window was connected with.
    if (FramesPaced()) {
        std::vector<DecodedFrameRecord*> dropped;
        const bool start = m_frameQueue.append(record, &dropped);
        for (DecodedFrameRecord* d : dropped)
            FreeDecodedFrameRecord(d);
        m_stats.paceDropped += dropped.size();
        if (start && m_paceTimerId == 0) {
            m_paceTimerId = startTimer(m_frameQueue.intervalMs(), Qt::PreciseTimer);
            m_frameQueue.setPacing(true);
        }
        return;
    }
    // The event being handled counts itself: more means a newer frame of this window waits.
    if (PendingVideoFrameEventsOf(record->target) > 1) {
        ++m_stats.superseded;
        FreeDecodedFrameRecord(record);
        return;
    }
    Draw(record);
    FreeDecodedFrameRecord(record);
}

void VideoWindow::Draw(DecodedFrameRecord* record)
{
    if (!record || !record->frame)
        return;
    OnPictureDrawn();
    SdlWindowRecord* r = m_render;
    QWidget* w = m_setup.widget;
    if (!r || !w)
        return;
    const double t0 = m_stats.collect ? NowMs() : 0.0;
    w->setUpdatesEnabled(false);
    r->watchdog.start(1000);
    m_pictureSize = QSize(record->frame->width, record->frame->height);
    // The box the widget's clicks are mapped with (QMyVideoWidget::mapToVideo).
    const QSize box = DrawingBox(w->width(), w->height(), w->devicePixelRatioF());
    const int W = box.width();
    const int H = box.height();
    QByteArray osd;
    MyAppConfig* cfg = m_host->AppConfig();
    if (cfg && cfg->show_fps)
        osd = FormatFpsOsd(record->fps, record->bitrate).toLatin1();
    const bool drawn = DrawFrameToRecord(r, record->frame, W, H, m_host->m_osdFont, osd.isEmpty() ? nullptr : osd.constData());
    if (drawn)
        ++m_stats.drawn;
    if (drawn && (r->framesDrawn & 63) == 0)
        DrainSdlEvents();
    if (drawn && m_stats.collect) {
        const double t1 = NowMs();
        m_stats.guiMs.push_back(t1 - t0);
        m_stats.guiMsTotal += t1 - t0;
        m_stats.latencyMs.push_back(double(VideoSteadyNowNs() - record->createdNs) / 1e6);
    }
}

void VideoWindow::OnPaceTick()
{
    if (DecodedFrameRecord* r = m_frameQueue.tick()) {
        Draw(r);
        FreeDecodedFrameRecord(r);
    }
    if (m_paceTimerId)
        killTimer(m_paceTimerId);
    m_paceTimerId = startTimer(m_frameQueue.intervalMs(), Qt::PreciseTimer);
}

void VideoWindow::StopPaceTimer()
{
    if (m_paceTimerId) {
        killTimer(m_paceTimerId);
        m_paceTimerId = 0;
    }
}

void VideoWindow::DrainFrameQueue()
{
    StopPaceTimer();
    for (DecodedFrameRecord* r : m_frameQueue.drain()) {
        Draw(r);
        FreeDecodedFrameRecord(r);
    }
}

void VideoWindow::DropFrameQueue()
{
    StopPaceTimer();
    for (DecodedFrameRecord* r : m_frameQueue.drain())
        FreeDecodedFrameRecord(r);
}
