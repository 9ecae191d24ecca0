/*
 * Gives tests the X server's own view of the pointer. One display connection is opened lazily and
 * shared by every call. startWindowManager launches openbox and polls the root window until the
 * manager announces itself or exits. moveTo has xdotool move the pointer. cursorImage copies the
 * XFixes cursor into a flat byte array.
 */
#include "real_pointer.h"

#include <QElapsedTimer>
#include <QThread>

#include "event_waits.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace {

Display* Server()
{
    // Opened on the first call and kept for the whole process; it is null when no display is
    // reachable, so every caller checks it.
    static Display* dpy = XOpenDisplay(nullptr);
    return dpy;
}

// The window manager announces itself with _NET_SUPPORTING_WM_CHECK on the root window.
bool WindowManagerRunning(Display* dpy)
{
    const Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads one window-typed item from the root; a running manager sets it there.
    const int rc = XGetWindowProperty(dpy, DefaultRootWindow(dpy), check, 0, 1, False, XA_WINDOW, &type,
                                      &format, &items, &after, &data);
    const bool found = rc == Success && type == XA_WINDOW && items == 1;
    if (data)
        XFree(data);
    return found;
}

} // namespace

RealPointer::~RealPointer()
{
    stopWindowManager();
}

bool RealPointer::startWindowManager(QString* why)
{
    Display* dpy = Server();
    if (!dpy) {
        *why = QStringLiteral("no connection to the X server");
        return false;
    }
    int event = 0, error = 0;
    // Checked before openbox starts, because cursorImage depends on XFixes.
    if (!XFixesQueryExtension(dpy, &event, &error)) {
        *why = QStringLiteral("the X server has no XFIXES extension");
        return false;
    }
    m_wm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!m_wm.waitForStarted(test_support::ScaledMs(5000))) {
        *why = QStringLiteral("openbox did not start: ") + m_wm.errorString();
        return false;
    }
    QElapsedTimer t;
    t.start();
    // The 10 s poll is not scaled. It stops early if openbox exits, so a crash is reported as such
    // rather than as a timeout.
    while (t.elapsed() < 10000) {
        if (WindowManagerRunning(dpy))
            return true;
        if (m_wm.state() == QProcess::NotRunning) {
            *why = QStringLiteral("openbox exited");
            return false;
        }
        QThread::msleep(20);
    }
    *why = QStringLiteral("openbox did not take the screen");
    return false;
}

void RealPointer::stopWindowManager()
{
    test_support::EndProcess(m_wm);
}

bool RealPointer::moveTo(const QPoint& global)
{
    // --sync makes xdotool wait until the pointer has arrived; exit code 0 means it moved.
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(global.x()),
                              QString::number(global.y())})
           == 0;
}

QByteArray RealPointer::cursorImage()
{
    Display* dpy = Server();
    if (!dpy)
        return {};
    XFixesCursorImage* img = XFixesGetCursorImage(dpy);
    if (!img)
        return {};
    QByteArray out;
    // Header of four native ints, then 4 bytes per pixel. A 16x16 cursor gives 16 + 256*4 = 1040
    // bytes.
    for (int v : {int(img->width), int(img->height), int(img->xhot), int(img->yhot)})
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    for (int i = 0; i < int(img->width) * int(img->height); ++i) {
        const quint32 argb = quint32(img->pixels[i]); // one pixel per unsigned long
        out.append(reinterpret_cast<const char*>(&argb), sizeof argb);
    }
    XFree(img);
    return out;
}
