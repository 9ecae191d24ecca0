#include "platform/window_move.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cmath>
#include <cstring>
#include <cstdlib>

namespace platform {
namespace {

// Moves a top-level window by the pointer delta while the button stays pressed. Installed on
// the application so it sees the moves whichever child holds the mouse grab.
class ManualMover : public QObject {
public:
    ManualMover(QWidget* window, const QPoint& pressGlobal)
        : m_window(window), m_pressGlobal(pressGlobal), m_startPos(window->pos())
    {
        qApp->installEventFilter(this);
    }
    ~ManualMover() override { qApp->removeEventFilter(this); }

    static ManualMover* s_active;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (m_done) return false;
        switch (e->type()) {
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (!m_window || me->buttons() == Qt::NoButton) {
                finish();
                break;
            }
            const QPoint target = m_startPos + (me->globalPos() - m_pressGlobal);
            if (m_window->pos() != target) m_window->move(target);
            break;
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(e);
            if (m_window) m_window->move(m_startPos + (me->globalPos() - m_pressGlobal));
            finish();
            break;
        }
        case QEvent::ApplicationDeactivate:
            finish();
            break;
        default:
            break;
        }
        return false;
    }

private:
    void finish()
    {
        m_done = true;
        if (s_active == this) s_active = nullptr;
        deleteLater();
    }
    QPointer<QWidget> m_window;
    QPoint m_pressGlobal;
    QPoint m_startPos;
    bool m_done = false;
};
ManualMover* ManualMover::s_active = nullptr;

xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : XCB_ATOM_NONE;
    std::free(r);
    return atom;
}

// The window manager announces the interactive move (_NET_WM_MOVERESIZE in _NET_SUPPORTED).
bool wmOffersMove(xcb_connection_t* c, xcb_window_t root, xcb_atom_t moveResize)
{
    const xcb_atom_t supported = internAtom(c, "_NET_SUPPORTED");
    if (supported == XCB_ATOM_NONE || moveResize == XCB_ATOM_NONE)
        return false;
    xcb_get_property_reply_t* r = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr);
    bool found = false;
    if (r && r->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r));
        const int n = xcb_get_property_value_length(r) / 4;
        for (int i = 0; i < n && !found; ++i)
            found = atoms[i] == moveResize;
    }
    std::free(r);
    return found;
}

// Hands the window to the X window manager's move, with the pointer's place at the press as
// the move's start, so that the grab point stays under the pointer. (Qt's own system move
// passes the last pointer place its window saw, which is stale once the window holds native
// child windows, as the video windows are: the window then jumps by that error.)
bool startX11WmMove(QWindow* handle, const QPoint& globalPressPos)
{
    if (!QX11Info::isPlatformX11())
        return false;
    xcb_connection_t* c = QX11Info::connection();
    if (!c)
        return false;
    const xcb_window_t root = xcb_window_t(QX11Info::appRootWindow());
    const xcb_atom_t moveResize = internAtom(c, "_NET_WM_MOVERESIZE");
    if (!wmOffersMove(c, root, moveResize))
        return false;

    // Qt's coordinates are scaled by the screen's factor about the screen's origin.
    QPoint native = globalPressPos;
    if (QScreen* screen = handle->screen()) {
        const QPoint origin = screen->geometry().topLeft();
        const qreal dpr = handle->devicePixelRatio();
        const QPointF off = QPointF(globalPressPos - origin) * dpr;
        native = origin + QPoint(int(std::lround(off.x())), int(std::lround(off.y())));
    }
    const Qt::MouseButtons held = QGuiApplication::mouseButtons();
    const uint32_t button = held & Qt::LeftButton ? 1 : held & Qt::MiddleButton ? 2 : held & Qt::RightButton ? 3 : 1;

    xcb_client_message_event_t ev = {};
    ev.response_type = XCB_CLIENT_MESSAGE;
    ev.format = 32;
    ev.window = xcb_window_t(handle->winId());
    ev.type = moveResize;
    ev.data.data32[0] = uint32_t(native.x());
    ev.data.data32[1] = uint32_t(native.y());
    ev.data.data32[2] = 8;  // _NET_WM_MOVERESIZE_MOVE
    ev.data.data32[3] = button;
    ev.data.data32[4] = 1;  // a normal application
    // The window manager must be able to take the pointer: our press's grab ends first.
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&ev));
    xcb_flush(c);
    return true;
}

} // namespace

bool startWindowMove(QWidget* widget, const QPoint& globalPressPos)
{
    if (!widget) return false;
    QWidget* window = widget->window();
    if (!window) return false;
    if (QWindow* handle = window->windowHandle()) {
        if (QX11Info::isPlatformX11()) {
            if (startX11WmMove(handle, globalPressPos))
                return true;
        } else if (handle->startSystemMove()) {
            return true;
        }
    }
    if (ManualMover::s_active) {
        ManualMover::s_active->deleteLater();
        ManualMover::s_active = nullptr;
    }
    ManualMover::s_active = new ManualMover(window, globalPressPos);
    return true;
}

bool manualWindowMoveActive()
{
    return ManualMover::s_active != nullptr;
}

} // namespace platform
