// Closing the station while the settings dialog is open. The dialog is application-modal, so
// Qt drops the window manager's close of the main window (WM_DELETE_WINDOW, also sent by the
// title bar's close button) before any close event is made: the operator's close would vanish
// without a word. The X client message is seen here first and handled as a close of the
// station: the upgrade question while an upgrade runs, otherwise the dialog closes (its values
// go into the record, as with its own close) and the main window closes as usual.
#include "vistrel.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QX11Info>

#include <xcb/xcb.h>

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

// Sees the window manager's close request for one top-level window.
class WmCloseWatch : public QAbstractNativeEventFilter
{
public:
    WmCloseWatch(QWidget* window, std::function<void()> onClose)
        : m_window(window), m_onClose(std::move(onClose))
    {
        xcb_connection_t* c = QX11Info::connection();
        m_protocols = InternAtom(c, "WM_PROTOCOLS");
        m_delete = InternAtom(c, "WM_DELETE_WINDOW");
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, long* /*result*/) override
    {
        if (eventType != "xcb_generic_event_t" || !m_window)
            return false;
        const auto* ev = static_cast<const xcb_generic_event_t*>(message);
        if ((ev->response_type & 0x7f) != XCB_CLIENT_MESSAGE)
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
    QPointer<QWidget> m_window;
    std::function<void()> m_onClose;
    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_delete = XCB_ATOM_NONE;
};

} // namespace

void Vistrel::WatchCloseWhileSettingsOpen()
{
    if (m_blockedCloseWatch || !QX11Info::isPlatformX11())
        return;
    m_blockedCloseWatch = new WmCloseWatch(this, [this] {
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
