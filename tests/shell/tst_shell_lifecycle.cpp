// Starts the real station twice from a scratch copy of its folder, closes it the way a window
// manager does (WM_DELETE_WINDOW), and checks the exit code and the configuration file.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QtTest>

#include "test_support.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

// Other tests open and close windows on the same display while the tree is walked: a window
// that vanished between listing and reading is skipped, not fatal.
int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

// The window's title as UTF-8 (_NET_WM_NAME).
QByteArray windowTitle(Display* dpy, Window w)
{
    Atom nameAtom = XInternAtom(dpy, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    QByteArray out;
    if (XGetWindowProperty(dpy, w, nameAtom, 0, 1024, False, utf8, &type, &format, &n, &after, &data)
            == Success && data) {
        out = QByteArray(reinterpret_cast<const char*>(data), int(n));
        XFree(data);
    }
    return out;
}

// Finds the top-level window of process `pid` whose title is `title`.
Window findWindow(Display* dpy, Window w, qint64 pid, const QByteArray& title)
{
    Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", True);
    if (pidAtom != None) {
        Atom type;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(dpy, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &n, &after,
                               &data) == Success && data) {
            const qint64 wpid = n ? qint64(*reinterpret_cast<unsigned long*>(data)) : -1;
            XFree(data);
            if (wpid == pid && windowTitle(dpy, w) == title)
                return w;
        }
    }
    Window root, parent, *kids = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &kids, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = findWindow(dpy, kids[i], pid, title);
    if (kids)
        XFree(kids);
    return found;
}

void sendDelete(Display* dpy, Window w)
{
    XEvent ev = {};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = long(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XFlush(dpy);
}

bool copyTree(const QString& from, const QString& to)
{
    QDir src(from);
    if (!QDir().mkpath(to))
        return false;
    for (const QFileInfo& fi : src.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + fi.fileName();
        if (fi.isDir()) {
            if (!copyTree(fi.filePath(), target))
                return false;
        } else {
            QFile::remove(target);
            if (!QFile::copy(fi.filePath(), target))
                return false;
            QFile::setPermissions(target, fi.permissions());
        }
    }
    return true;
}

// The keys written back from the panels at close, as they appear in the file.
const char* const kPanelKeys[15] = {
    "connection/video1_port",          "connection/video2_play_address", "connection/video2_port",
    "system_function/serial_port",     "system_function/baudrate",       "system_function/net_type",
    "system_function/video_type",      "connection/destination_address", "connection/destination_port",
    "connection/local_bind_port",      "servo_control/max_speed",        "load_control/ir_pseudo_color_band",
    "load_control/vl_zoom_level",      "load_control/lrf_cycle",         "identify_tracking/template_type",
};

} // namespace

class ShellLifecycle : public QObject
{
    Q_OBJECT

    QString m_dir;

    // Runs the station until its window shows, closes it, returns the exit code (-1 on failure).
    int runOnce(const QByteArray& title, const QStringList& args = {})
    {
        XSetErrorHandler(ignoreXErrors);
        Display* dpy = XOpenDisplay(nullptr);
        if (!dpy) {
            qWarning("no X display");
            return -1;
        }
        QProcess p;
        p.setWorkingDirectory(m_dir);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("VISTREL_CONFIG"));  // the station's own default, unless args say
        // The X keyboard library reads past a string it gives to strndup; the sanitizer's strict
        // string checks report that as an error in the system library.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   env.value(QStringLiteral("ASAN_OPTIONS")) + QStringLiteral(":strict_string_checks=0"));
        p.setProcessEnvironment(env);
        p.start(m_dir + QStringLiteral("/vistrel"), args);
        if (!p.waitForStarted(test_support::ScaledMs(10000))) {
            XCloseDisplay(dpy);
            return -1;
        }
        Window w = 0;
        QElapsedTimer t;
        t.start();
        // Waits for the window itself; the bound only ends a hang (with sanitizers on two cores
        // shared with other work, the station has taken over a minute to show its window).
        const int bound = test_support::ScaledMs(60000);
        while (!w && t.elapsed() < bound && p.state() == QProcess::Running) {
            QThread::msleep(200);
            w = findWindow(dpy, DefaultRootWindow(dpy), p.processId(), title);
        }
        if (!w) {
            qWarning("the main window did not appear");
            p.kill();
            p.waitForFinished(test_support::ScaledMs(5000));
            XCloseDisplay(dpy);
            return -1;
        }
        // The station runs a while before it is closed (its timers, the automatic connection):
        // here the time itself is what is wanted.
        QThread::msleep(1500);
        sendDelete(dpy, w);
        QElapsedTimer closing;
        closing.start();
        const bool ended = p.waitForFinished(test_support::ScaledMs(30000));
        if (!ended) {
            // Whether the window took the close: still there and shown, or gone.
            XWindowAttributes a{};
            const bool there = XGetWindowAttributes(dpy, w, &a) != 0;
            qWarning("its window 0x%lx: %s", w, !there ? "gone" : a.map_state == IsViewable ? "shown" : "hidden");
        }
        XCloseDisplay(dpy);
        if (!ended) {
            qWarning("the station did not end within %lld ms of the close (sent %lld ms after its start); "
                     "its threads:", closing.elapsed(), t.elapsed() - closing.elapsed());
            // Where it hangs: the stacks of its threads.
            QProcess gdb;
            gdb.setProcessChannelMode(QProcess::ForwardedChannels);
            gdb.start(QStringLiteral("gdb"), {QStringLiteral("-p"), QString::number(p.processId()), QStringLiteral("-batch"),
                                              QStringLiteral("-ex"), QStringLiteral("thread apply all bt 30")});
            gdb.waitForFinished(test_support::ScaledMs(120000));
            p.kill();
            p.waitForFinished(test_support::ScaledMs(5000));
            return -1;
        }
        if (p.exitStatus() != QProcess::NormalExit)
            qWarning("the station crashed %lld ms after the close", closing.elapsed());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private slots:
    void initTestCase()
    {
        const QString bin = qEnvironmentVariable("VISTREL_BIN_DIR");
        QVERIFY2(QFile::exists(bin + QStringLiteral("/vistrel")), "VISTREL_BIN_DIR/vistrel missing");
        m_dir = QDir::currentPath() + QStringLiteral("/station");
        QDir(m_dir).removeRecursively();
        QVERIFY(copyTree(bin, m_dir));
        QFile::remove(m_dir + QStringLiteral("/appCfg.ini"));
        // Without its map data the station shows empty maps: these runs do not look at the
        // globe, whose loading and fly-in would only slow them down under the sanitizers.
        QVERIFY(QDir(m_dir + QStringLiteral("/earth")).removeRecursively());
    }

    void firstRunWritesEveryKey()
    {
        QCOMPARE(runOnce("Halvent"), 0);
        const QString ini = m_dir + QStringLiteral("/appCfg.ini");
        QVERIFY(QFile::exists(ini));
        QSettings s(ini, QSettings::IniFormat);
        s.setIniCodec("utf-8");
        QCOMPARE(s.allKeys().size(), 42);
        QVERIFY(!s.contains(QStringLiteral("common/app_title")));
        for (const char* k : kPanelKeys)
            QVERIFY2(s.contains(QLatin1String(k)), k);
        QCOMPARE(s.value("connection/video1_port").toInt(), 8001);
        QCOMPARE(s.value("connection/video2_port").toInt(), 14001);
        QCOMPARE(s.value("system_function/baudrate").toString(), QStringLiteral("115200"));
        QCOMPARE(s.value("system_function/net_type").toInt(), 0);
        QCOMPARE(s.value("connection/destination_port").toInt(), 8000);
        QCOMPARE(s.value("connection/local_bind_port").toInt(), 12001);
        QCOMPARE(s.value("servo_control/max_speed").toInt(), 20);
        QCOMPARE(s.value("load_control/vl_zoom_level").toInt(), 4);
        QCOMPARE(s.value("identify_tracking/template_type").toInt(), 2);
    }

    void secondRunFromTheWrittenFile()
    {
        const QString ini = m_dir + QStringLiteral("/appCfg.ini");
        QVariantMap want;
        {
            QSettings s(ini, QSettings::IniFormat);
            s.setIniCodec("utf-8");
            // Hand-edited values: each goes into its widget at start and comes back at close.
            s.setValue("common/app_title", QStringLiteral("Vistrel 测试站"));
            s.setValue("common/play_video_on_start", false);
            s.setValue("connection/video1_port", 8123);
            s.setValue("connection/video2_port", 14123);
            s.setValue("connection/video2_play_address", QStringLiteral("rtsp://192.168.1.50:554/live/track1"));
            s.setValue("connection/destination_address", QStringLiteral("10.1.2.3"));
            s.setValue("connection/destination_port", 9001);
            s.setValue("connection/local_bind_port", 12345);
            s.setValue("system_function/baudrate", QStringLiteral("9600"));
            s.setValue("system_function/net_type", 1);
            s.setValue("system_function/video_type", 1);
            s.setValue("servo_control/max_speed", 40);
            s.setValue("load_control/ir_pseudo_color_band", 5);
            s.setValue("load_control/vl_zoom_level", 6);
            s.setValue("load_control/lrf_cycle", 3);
            s.setValue("identify_tracking/template_type", 1);
            s.sync();
            for (const char* k : kPanelKeys)
                want.insert(QLatin1String(k), s.value(QLatin1String(k)).toString());
        }
        QCOMPARE(runOnce("Vistrel 测试站"), 0);
        QSettings s(ini, QSettings::IniFormat);
        s.setIniCodec("utf-8");
        // 42 saved keys plus the hand-entered title, which is never written but survives.
        QCOMPARE(s.allKeys().size(), 43);
        QCOMPARE(s.value("common/app_title").toString(), QStringLiteral("Vistrel 测试站"));
        for (auto it = want.cbegin(); it != want.cend(); ++it)
            QCOMPARE(s.value(it.key()).toString() + QLatin1Char(' ') + it.key(),
                     it.value().toString() + QLatin1Char(' ') + it.key());
    }

    void thirdRunIsStable()
    {
        const QString ini = m_dir + QStringLiteral("/appCfg.ini");
        QFile before(ini);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray a = before.readAll();
        before.close();
        QCOMPARE(runOnce("Vistrel 测试站"), 0);
        QFile after(ini);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), a);
    }

    // A configuration file named on the command line is the one read and written; the one next
    // to the binary is left as it was.
    void configFileGivenAsArgument()
    {
        const QString besideBinary = m_dir + QStringLiteral("/appCfg.ini");
        QFile before(besideBinary);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray a = before.readAll();
        before.close();
        const QString other = QDir::currentPath() + QStringLiteral("/elsewhere");
        QDir(other).removeRecursively();
        QVERIFY(QDir().mkpath(other));
        const QString given = other + QStringLiteral("/station.ini");
        {
            QSettings s(given, QSettings::IniFormat);
            s.setIniCodec("utf-8");
            s.setValue(QStringLiteral("common/app_title"), QStringLiteral("Given"));
            s.setValue(QStringLiteral("common/play_video_on_start"), false);
        }
        QCOMPARE(runOnce("Given", {QStringLiteral("--config"), given}), 0);
        QSettings s(given, QSettings::IniFormat);
        QCOMPARE(s.allKeys().size(), 43);  // the 42 written keys and the title, which is kept
        QFile after(besideBinary);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), a);
    }
};

QTEST_GUILESS_MAIN(ShellLifecycle)
#include "tst_shell_lifecycle.moc"
