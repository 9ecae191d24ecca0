// Closing the station while the settings dialog is open. The dialog is application-modal, so
// Qt drops the window manager's close of the main window (WM_DELETE_WINDOW, sent by a task bar
// or a key binding) before any close event is made, and drops the clicks on the main window's
// own title strip as well, its close button among them: the operator's close would vanish
// without a word. The X events are seen here first; the client message, and a click (press and
// release, each where the event says it was) on the title strip's close button, are handled as
// a close of the station: the upgrade question while an upgrade runs, otherwise the dialog
// closes (its values go into the record, as with its own close) and the main window closes as
// usual.
#include "vistrel.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QPointF>
#include <QtMath>
#include <QPointer>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstring>
#include <functional>
#include <utility>

#include "PlayerSettingsDlg.h"

namespace {

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name)
{
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    free(reply);
    return atom;
}

// Sees the window manager's close request for one top-level window, and a click on its close
// button (`closeButton`, a child of it) that Qt would drop while a modal dialog blocks it.
class WmCloseWatch : public QAbstractNativeEventFilter
{
public:
    WmCloseWatch(QWidget* window, QWidget* closeButton, std::function<void()> onClose)
        : m_window(window), m_closeButton(closeButton), m_onClose(std::move(onClose))
    {
        xcb_connection_t* c = QX11Info::connection();
        m_protocols = InternAtom(c, "WM_PROTOCOLS");
        m_delete = InternAtom(c, "WM_DELETE_WINDOW");
        static const char kXInput[] = "XInputExtension";
        xcb_query_extension_reply_t* ext =
            xcb_query_extension_reply(c, xcb_query_extension(c, uint16_t(sizeof kXInput - 1), kXInput), nullptr);
        if (ext) {
            m_xinput = ext->present ? ext->major_opcode : 0;
            free(ext);
        }
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, long* /*result*/) override
    {
        if (eventType != "xcb_generic_event_t" || !m_window)
            return false;
        const auto* ev = static_cast<const xcb_generic_event_t*>(message);
        const uint8_t type = ev->response_type & 0x7f;
        if (type == XCB_BUTTON_PRESS || type == XCB_BUTTON_RELEASE) {
            const auto* be = reinterpret_cast<const xcb_button_press_event_t*>(ev);
            ButtonEvent(type == XCB_BUTTON_PRESS, be->detail, be->event, QPointF(be->event_x, be->event_y));
            return false;  // Qt drops it or delivers it as before
        }
        if (type == XCB_GE_GENERIC && m_xinput != 0) {
            // The mouse comes through the X input extension (version 2) where the server has
            // it. Its device events start as every event does (32 bytes), with the event type,
            // the button and the window in the first of them; then, as xcb lays them out (its
            // full sequence number at 32), the place in the root window and in the event's
            // window, each a 16.16 fixed-point number.
            const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(ev);
            if (ge->extension == m_xinput && (ge->event_type == kXiButtonPress || ge->event_type == kXiButtonRelease)) {
                const auto* raw = reinterpret_cast<const uint8_t*>(ev);
                uint32_t detail = 0, window = 0;
                int32_t x = 0, y = 0;
                std::memcpy(&detail, raw + 16, 4);
                std::memcpy(&window, raw + 24, 4);
                std::memcpy(&x, raw + 44, 4);
                std::memcpy(&y, raw + 48, 4);
                ButtonEvent(ge->event_type == kXiButtonPress, detail, window, QPointF(x / 65536.0, y / 65536.0));
            }
            return false;
        }
        if (type != XCB_CLIENT_MESSAGE)
            return false;
        const auto* cm = reinterpret_cast<const xcb_client_message_event_t*>(ev);
        if (cm->format != 32 || cm->type != m_protocols || m_delete == XCB_ATOM_NONE ||
            cm->data.data32[0] != m_delete)
            return false;
        if (cm->window != xcb_window_t(m_window->internalWinId()))
            return false;
        m_onClose();
        return false;  // Qt goes on with it as before (a close when nothing blocks the window)
    }

private:
    static constexpr uint16_t kXiButtonPress = 4;
    static constexpr uint16_t kXiButtonRelease = 5;

    // A left button press and release both on the close button, in a window of the main
    // window's own (not a dialog over it). Each is judged by where the event itself happened
    // (`at`, in the X pixels of `window`), not by where the pointer is when it is handled: a GUI
    // thread busy with video handles it late, the pointer elsewhere by then.
    void ButtonEvent(bool press, uint32_t button, uint32_t window, const QPointF& at)
    {
        if (button != 1 || !m_closeButton || !m_closeButton->isVisible())
            return;
        QWidget* in = QWidget::find(WId(window));
        bool onButton = false;
        if (in && in->window() == m_window) {
            // Into Qt's (scaled) pixels, as the widgets' geometry is, in the main window.
            const QPointF scaled = at / in->devicePixelRatioF();
            const QPoint inWindow = in->mapTo(m_window, QPoint(qFloor(scaled.x()), qFloor(scaled.y())));
            onButton = QRect(m_closeButton->mapTo(m_window, QPoint(0, 0)), m_closeButton->size()).contains(inWindow);
        }
        if (press) {
            m_pressedOnButton = onButton;
            return;
        }
        if (m_pressedOnButton && onButton)
            m_onClose();
        m_pressedOnButton = false;
    }

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_closeButton;
    bool m_pressedOnButton = false;
    uint8_t m_xinput = 0;  // the input extension's major opcode (0: none)
    std::function<void()> m_onClose;
    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_delete = XCB_ATOM_NONE;
};

} // namespace

void Vistrel::WatchCloseWhileSettingsOpen()
{
    if (m_blockedCloseWatch || !QX11Info::isPlatformX11())
        return;
    m_blockedCloseWatch = new WmCloseWatch(this, ui.toolButton, [this] {
        // Only the close Qt drops: the one that comes while the settings dialog blocks the
        // window. It is handled from the event loop, not inside X event dispatch.
        if (m_settingsDlg && QApplication::activeModalWidget() == m_settingsDlg)
            QMetaObject::invokeMethod(this, [this] { CloseWhileSettingsOpen(); }, Qt::QueuedConnection);
    });
    QCoreApplication::instance()->installNativeEventFilter(m_blockedCloseWatch);
}

void Vistrel::UnwatchCloseWhileSettingsOpen()
{
    if (!m_blockedCloseWatch)
        return;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(m_blockedCloseWatch);
    delete m_blockedCloseWatch;
    m_blockedCloseWatch = nullptr;
}

void Vistrel::CloseWhileSettingsOpen()
{
    // Still the same situation (a second close, or the dialog closed meanwhile, is not acted on
    // twice: the question box is then the modal widget, or the window closes normally).
    if (!m_settingsDlg || QApplication::activeModalWidget() != m_settingsDlg || !isVisible())
        return;
    if (!ConfirmCloseDuringUpgrade())
        return;  // the operator waits for the upgrade: the dialog stays as it was
    m_settingsDlg->close();  // its values into the record; its modal loop ends
    // The main window closes once the dialog's loop has returned; with the upgrade already
    // ended the close does not ask again.
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}
