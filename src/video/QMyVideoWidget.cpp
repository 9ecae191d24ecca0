#include "QMyVideoWidget.h"

#include <QDebug>
#include <QFontMetrics>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

#include "video_geometry.h"
#include "payload_link.h"
#include "video_widget_host.h"

namespace {
constexpr uint8_t kServoSpeed = 0x70;
constexpr double kDragThreshold = 10.0;

int16_t ToInt16(int v)
{
    return int16_t(std::clamp(v, -32768, 32767));
}
} // namespace

QMyVideoWidget::QMyVideoWidget(QWidget* parent)
    : QLabel(parent)
    , m_font(QStringLiteral("Microsoft Yahei"), 36)
{
}

QMyVideoWidget::~QMyVideoWidget() = default;

void QMyVideoWidget::setMainWindow(VideoWidgetHost* window)
{
    m_mainWnd = window;
}

void QMyVideoWidget::setVideoWindow(VideoWidgetView* view)
{
    m_view = view;
    m_winIndex = view ? view->number() : 0;
}

double QMyVideoWidget::pointDistance(const QPoint& a, const QPoint& b)
{
    return PointDistance(a, b);
}

void QMyVideoWidget::mapToVideo(QPoint& p) const
{
    // The picture of this widget's own window, whatever the other window drew since, where
    // the window draws it: the same box and letterbox as its drawing.
    const QSize picture = m_view ? m_view->PictureSize() : QSize(1920, 1080);
    const double dpr = devicePixelRatioF();
    const QSize box = DrawingBox(width(), height(), dpr);
    const QRect drawn = LetterboxRect(picture.width(), picture.height(), box.width(), box.height());
    p = MapDrawnPointToVideo(QPointF(p.x() * dpr, p.y() * dpr), drawn, picture.width(), picture.height());
}

void QMyVideoWidget::endDrag()
{
    m_dragging = false;
    if (!m_mainWnd)
        return;
    m_mainWnd->link().StopHeld(this, kServoSpeed);
    m_mainWnd->HideDragMarkers();
}

void QMyVideoWidget::mousePressEvent(QMouseEvent* event)
{
    // The drag begins where the button went down. A busy window gets the moves after it as
    // one (the last place): taken from the first move, the origin would be the drag's end,
    // and the drag a click that asks the tracker for that point.
    if (event->button() == Qt::LeftButton && m_mainWnd && m_mainWnd->GetResizeZone() == 0) {
        m_pressPos = event->pos();
        m_pressed = true;
    }
    QLabel::mousePressEvent(event);
}

void QMyVideoWidget::mouseMoveEvent(QMouseEvent* event)
{
    const bool left = event->buttons() & Qt::LeftButton;
    if (!left && m_dragging) {
        // The release went elsewhere (grab lost): the drag's command ends with it.
        m_pressed = false;
        endDrag();
    } else if (left && m_mainWnd && m_mainWnd->GetResizeZone() == 0) {
        const QPoint pos = event->pos();
        if (!m_pressed) {
            m_pressPos = pos;
            m_pressed = true;
        } else if (!m_dragging) {
            if (pointDistance(m_pressPos, pos) > kDragThreshold) {
                m_dragging = true;
                // Both markers from the start: the ring where the drag began, the disc under
                // the pointer (it moves with the pointer from here on).
                m_mainWnd->ShowDragMarker(m_pressPos, false, this);
                m_mainWnd->ShowDragMarker(pos, true, this);
            }
        } else {
            m_mainWnd->ShowDragMarker(pos, true, this);
            const ServoSpeed s = DragServoSpeed(pos.x() - m_pressPos.x(), pos.y() - m_pressPos.y(), width(), height());
            PayloadLink& link = m_mainWnd->link();
            link.Hold(this, [&link, s]() { link.SendCommandEx(0, kServoSpeed, s.yaw, s.pitch); });
        }
    }
    QLabel::mouseMoveEvent(event);
}

void QMyVideoWidget::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = false;
    if (!m_mainWnd) {
        m_dragging = false;
        return;
    }
    if (m_dragging) {
        qDebug() << " drag start: " << m_pressPos << ", drag end: " << event->pos();
        endDrag();
        return;
    }
    const bool tracks = m_view && m_view->TracksOnClick();
    if (tracks && event->button() == Qt::LeftButton) {
        QPoint p(int(event->localPos().x()), int(event->localPos().y()));
        mapToVideo(p);
        qDebug("Point select trace, pt1 x: %d, y: %d", p.x(), p.y());
        if (p.x() != kOutsidePicture && p.y() != kOutsidePicture)
            m_mainWnd->TrackAtPoint(ToInt16(p.x()), ToInt16(p.y()));
    } else if (tracks && event->button() == Qt::RightButton) {
        qDebug() << "mouseReleaseEvent";
        m_mainWnd->StopTracking();
    }
}

void QMyVideoWidget::wheelEvent(QWheelEvent* event)
{
    const int cmd = event->angleDelta().y() >= 1 ? 1 : 2;
    if (m_mainWnd && m_winIndex > 0)
        m_mainWnd->setZoom(m_winIndex, cmd);
    event->accept();
}

void QMyVideoWidget::paintEvent(QPaintEvent*)
{
    if (m_mainWnd && m_view && m_mainWnd->HasVideoSignal(m_winIndex)) {
        // No frame for a while (a paused replay, a stalled stream): the last picture stays,
        // also when the window is uncovered or changes size.
        const qreal dpr = devicePixelRatioF();
        const QImage pic = m_view->KeptPicture(DrawingBox(width(), height(), dpr));
        if (pic.isNull())
            return;
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        painter.drawImage(QRectF(0, 0, pic.width() / dpr, pic.height() / dpr), pic);
        return;
    }
    QPainter painter(this);
    painter.setFont(m_font);
    painter.setPen(QColor(150, 150, 150, 255));
    const QString text = QStringLiteral("No Signal");
    const QRect br = QFontMetrics(m_font).boundingRect(text);
    const QRect g = geometry();
    painter.drawText((g.width() - br.width()) / 2, (g.height() - br.height()) / 2, text);
}

void QMyVideoWidget::moveEvent(QMoveEvent*)
{
    if (m_mainWnd)
        m_mainWnd->PlaceTipDialogs();
}

// The drawing window follows the widget from its first resize on, whatever else is watching
// the window's events by then; a drawing window made later takes the widget's size of then.
void QMyVideoWidget::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    if (m_view)
        m_view->OnWidgetResized();
}


void QMyVideoWidget::hideEvent(QHideEvent* event)
{
    // A window hidden in the middle of a drag ends the drag's command.
    m_pressed = false;
    if (m_dragging)
        endDrag();
    QLabel::hideEvent(event);
}
