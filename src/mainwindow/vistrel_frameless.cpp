// The frameless window: move by the title strip, resize by the edges and corners, the title-strip
// buttons, full screen on F8 and back on Esc, re-placement of the floating panes on move and
// resize, and the application-wide event filter.
#include "vistrel.h"

#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>

#include <SDL2/SDL.h>

#include "MyTransDlg.h"
#include "QMapWidget.h"
#include "SdlWindowRecord.h"
#include "video_render.h"
#include "frame_layout.h"
#include "platform/window_move.h"

int Vistrel::HitTestEdges(const QPoint& globalPos) const
{
    return frame::HitTestEdges(geometry(), globalPos);
}

void Vistrel::UpdateEdgeCursor(const QPoint& globalPos)
{
    const Qt::CursorShape shape = frame::CursorForZone(HitTestEdges(globalPos));
    if (cursor().shape() != shape)
        setCursor(shape);
}

// ---- edge resize ---------------------------------------------------------------------------------

void Vistrel::mousePressEvent(QMouseEvent* event)
{
    QMainWindow::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    m_pressPos = event->globalPos();
    m_resizeZone = HitTestEdges(m_pressPos);
    m_pressGeom = geometry();
}

void Vistrel::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Without an edge under the press there is nothing to resize; the window keeps whatever
    // geometry it has (a title-strip move may be running).
    if (m_resizeZone == EDGE_NONE)
        return;
    const QRect r = frame::ResizedRect(m_pressGeom, m_resizeZone, event->globalPos() - m_pressPos);
    if (frame::ResizeAllowed(r, minimumWidth()))
        setGeometry(r);
}

void Vistrel::mouseReleaseEvent(QMouseEvent* event)
{
    QMainWindow::mouseReleaseEvent(event);
    m_resizeZone = EDGE_NONE;
    if (mouseGrabber() == this)
        releaseMouse();
}

bool Vistrel::StartEdgeResize(QWidget* target, QMouseEvent* press)
{
    if (press->button() != Qt::LeftButton || target == this || target->window() != this)
        return false;
    if (isMaximized() || isFullScreen())
        return false;
    const int zone = HitTestEdges(press->globalPos());
    if (zone == EDGE_NONE)
        return false;
    m_pressPos = press->globalPos();
    m_resizeZone = zone;
    m_pressGeom = geometry();
    // The moves and the release come to the window itself until the button goes up.
    grabMouse(frame::CursorForZone(zone));
    return true;
}

// ---- title strip, keys, move and resize -----------------------------------------------------------

void Vistrel::ToggleMaximized()
{
    if (isMaximized()) {
        ui.toolButton_2->setIcon(style()->standardIcon(QStyle::SP_TitleBarMaxButton));
        // A window that started maximised has no smaller rectangle of its own to go back to.
        QScreen* screen = windowHandle() ? windowHandle()->screen() : nullptr;
        const QRect normal = m_beforeMaximise.isValid() ? m_beforeMaximise : normalGeometry();
        m_beforeMaximise = QRect();
        const QRect restored = screen ? frame::RestoredRect(normal, screen->availableGeometry(), minimumSize())
                                      : normal;
        showNormal();
        if (restored.isValid())
            setGeometry(restored);
    } else {
        ui.toolButton_2->setIcon(style()->standardIcon(QStyle::SP_TitleBarNormalButton));
        if (!isFullScreen())
            m_beforeMaximise = geometry();
        ShowMaximizedOnWorkArea();
    }
}

// Where no window manager maximizes the window (a bare X server), it takes the screen's work
// area itself once the request had its chance, as at start-up.
void Vistrel::ShowMaximizedOnWorkArea()
{
    showMaximized();
    QTimer::singleShot(100, this, [this] {
        QScreen* screen = windowHandle() ? windowHandle()->screen() : nullptr;
        if (!screen || !isMaximized())
            return;
        const QRect avail = screen->availableGeometry();
        if (geometry() != avail) {
            setGeometry(avail);
            setWindowState(windowState() | Qt::WindowMaximized);  // the geometry call cleared it
        }
    });
}

void Vistrel::FitMinimumToScreen()
{
    QScreen* s = windowHandle() ? windowHandle()->screen() : screen();
    if (!s)
        return;
    if (s != m_minimumScreen) {
        if (m_minimumScreen)
            disconnect(m_minimumScreen, &QScreen::availableGeometryChanged, this, nullptr);
        m_minimumScreen = s;
        connect(s, &QScreen::availableGeometryChanged, this, &Vistrel::FitMinimumToArea);
    }
    FitMinimumToArea(s->availableGeometry());
}

// The form asks for 800 x 700, more than the work area of a 1280 x 720 screen once a scale
// factor applies (a screen of 100 dots per inch already gives 1228 x 691): the window would
// be made taller than the screen and its status bar cut off.
void Vistrel::FitMinimumToArea(const QRect& workArea)
{
    const QSize minimum = frame::MinimumForWorkArea(m_formMinimum, workArea.size());
    if (minimumSize() != minimum)
        setMinimumSize(minimum);
}

void Vistrel::keyPressEvent(QKeyEvent* event)
{
    QMainWindow::keyPressEvent(event);
    if (event->key() == Qt::Key_F8 && !isFullScreen()) {
        ui.mainToolBar->hide();
        ui.toolBar_2->hide();
        ui.statusBar->hide();
        ui.title->hide();
        showFullScreen();
    } else if (event->key() == Qt::Key_Escape && isFullScreen()) {
        ShowMaximizedOnWorkArea();
        ui.mainToolBar->show();
        ui.toolBar_2->show();
        ui.statusBar->show();
        ui.title->show();
        PlacePlayCtrlPane();
    }
}

void Vistrel::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    if (isVisible())
        UpdateFloatingLayout();
}

void Vistrel::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    qDebug("main frame resize.\n");
    FitTitleBars();
    if (!m_splitterSized && m_settingsDlg && isVisible())
        ApplySplitterProportions();
    if (isVisible())
        UpdateFloatingLayout();
}

// Hands the window to the window system's move (or the manual move where there is none). A left
// press inside the edge margin of the title strip is left to the edge resize instead, and a move
// that starts clears any resize state, since the release may never reach the window.
//
// The move starts once the press has been delivered, not from inside the application's event
// filters: the manual move installs a filter of its own, which must not happen while the
// application is walking its filter list.
void Vistrel::StartTitleMove(QMouseEvent* press)
{
    const QPoint global = press->globalPos();
    if (press->button() == Qt::LeftButton && HitTestEdges(global) != EDGE_NONE)
        return;  // the press goes on to mousePressEvent, which starts the resize
    m_resizeZone = EDGE_NONE;
    press->ignore();
    QTimer::singleShot(0, this, [this, global] {
        if (QGuiApplication::mouseButtons() == Qt::NoButton)
            return;  // already released: a click, not a drag
        m_resizeZone = EDGE_NONE;
        platform::startWindowMove(this, global);
    });
}

// ---- application-wide event filter -----------------------------------------------------------------

bool Vistrel::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();

    // The drag markers are painted here: a white ring and a white disc.
    if (type == QEvent::Paint) {
        if (watched == m_markerStart && m_markerStart) {
            QPainter p(m_markerStart);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(Qt::white, 4.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            p.drawEllipse(4, 4, m_markerStart->width() - 8, m_markerStart->height() - 8);
            return true;
        }
        if (watched == m_markerEnd && m_markerEnd) {
            QPainter p(m_markerEnd);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(QBrush(Qt::white, Qt::SolidPattern));
            p.drawEllipse(0, 0, 24, 24);
            return true;
        }
    }

    // The overlay follows the video pair.
    if (watched == ui.widget_6 && type == QEvent::Resize)
        PlaceVideoOverlay();

    // A click on the speed slider puts the handle under the pointer first.
    if (watched == ui.horizontalSlider && type == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
            QSlider* s = ui.horizontalSlider;
            s->setValue(QStyle::sliderValueFromPosition(s->minimum(), s->maximum(), me->pos().x(),
                                                        s->width(), false));
        }
    }

    // The middle button on video window 1 holds command 0x31 until its release.
    if (watched == ui.videoWin1 && (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease)) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::MiddleButton) {
            static const char middleButton = 0;
            if (type == QEvent::MouseButtonPress) {
                m_middleHeldCode = m_link->Hold(&middleButton, [this]() { SendCommand(0x31, 0, 0, 0, 0); });
            } else if (m_middleHeldCode != 0) {
                m_link->StopHeld(&middleButton, static_cast<uint8_t>(m_middleHeldCode));
                m_middleHeldCode = 0;
            }
        }
    }

    // A left press within the edge margin starts the edge resize, whichever child of the window
    // lies under it (the title strip, a tool bar, a page): the children reach the window's edges.
    if (type == QEvent::MouseButtonPress && watched->isWidgetType() && StartEdgeResize(static_cast<QWidget*>(watched), static_cast<QMouseEvent*>(event)))
        return true;

    // A press on the title strip moves the window.
    if (type == QEvent::MouseButtonPress && watched == ui.title)
        StartTitleMove(static_cast<QMouseEvent*>(event));

    // The maps come into being with their hosts' first resize and fill them.
    if (type == QEvent::Resize) {
        if (watched == ui.widget_map) {
            if (!m_mapMain) {
                m_mapMain = new QMapWidget(ui.widget_map);
                WireMap(m_mapMain);
            }
            m_mapMain->setGeometry(0, 0, ui.widget_map->width(), ui.widget_map->height());
        } else if (watched == ui.widget_5) {
            if (!m_mapBottom) {
                m_mapBottom = new QMapWidget(ui.widget_5);
                WireMap(m_mapBottom);
            }
            m_mapBottom->setGeometry(0, 0, ui.widget_5->width(), ui.widget_5->height());
        }
    }

    // The wheel over the marker overlay zooms the camera of the window being dragged, as the
    // wheel over that window does.
    if (watched == m_markerOverlay && m_markerOverlay && type == QEvent::Wheel) {
        auto* we = static_cast<QWheelEvent*>(event);
        const VideoWindow* v = WindowOfWidget(m_markerFrom);
        setZoom(v ? v->number() : 1, we->angleDelta().y() > 0 ? 1 : 2);
    }

    // The connection panel takes the current theme when it shows (its form has its own colours).
    if (watched == &m_dlgConnection && type == QEvent::Show)
        ApplyPanelTheme();

    return QMainWindow::eventFilter(watched, event);
}
