#include "app_hooks.h"

#include "QMyEvent.h"

#include <QApplication>
#include <QDebug>
#include <QFont>
#include <platform/crash_dump.h>
#include <platform/exit_hook.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

void Replay_Start_Callback()
{
    qDebug() << "Replay_Start_Callback";
    PostMainWindowPlainEvent(EVT_REPLAY_START);
}

void Replay_End_Callback()
{
    qDebug() << "Replay_End_Callback";
    PostMainWindowPlainEvent(EVT_REPLAY_END);
}

void Stream_End_Callback(int handle, const char* reason)
{
    qWarning() << "live stream of player" << handle << "ended:" << (reason ? reason : "");
    void* block = AllocEventBlock(sizeof(int));
    if (!block)
        return;
    *static_cast<int*>(block) = handle;
    PostMainWindowEvent(EVT_STREAM_ENDED, block, 0);
}

long Write_Crash_Dump(int signal, const void* faultInfo, const char* what)
{
    return platform::writeCrashReport(signal, faultInfo, what);
}

bool Install_Crash_Dump()
{
    return platform::installCrashHandler(&Write_Crash_Dump);
}

void Exit_Kill_Process()
{
    platform::exitKillProcess();
}

namespace {
pid_t g_rescuePid = 0;
void (*g_closeForExit)() = nullptr;
std::atomic<bool> g_rescued{false};

void RescueOnExit()
{
    if (!g_closeForExit || ::getpid() != g_rescuePid || g_main_window.load() == nullptr
        || g_rescued.exchange(true))
        return;
    std::fprintf(stderr, "vkdbg** the process is being ended while the station runs: closing it and "
                         "saving the configuration\n");
    std::fflush(stderr);
    g_closeForExit();
    std::fflush(nullptr);
    ::_exit(1);
}
} // namespace

void Install_Exit_Rescue(void (*closeForExit)())
{
    g_rescuePid = ::getpid();
    g_closeForExit = closeForExit;
    std::atexit(RescueOnExit);
}

namespace {
void (*g_closeAction)() = nullptr;
}

void Install_Close_Action(void (*action)())
{
    g_closeAction = action;
}

void Station_Closed()
{
    if (g_closeAction)
        g_closeAction();
}

void Prepare_Web_View()
{
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
}

void Install_Font_Substitutes()
{
    const QString cjk = QStringLiteral("WenQuanYi Micro Hei");
    for (const char* family : {"Microsoft YaHei", "Microsoft YaHei UI", "微软雅黑", "宋体",
                               "Microsoft Yahei"})
        QFont::insertSubstitution(QString::fromUtf8(family), cjk);
}

void Set_Application_Attributes()
{
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    // The video widgets become native windows for SDL; Qt would give every sibling of them and
    // of their ancestors a native window too. The status pane is one of those siblings until it
    // moves into its translucent holder, and a plain-depth native window inside a translucent
    // one cannot be drawn (X refuses it, the pane stays black).
    QApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings, true);
}

void Install_Default_Font()
{
    // The platform's own family and size exist only once the application object has asked the
    // platform: a font built before it has neither, and set as the default it keeps every text
    // about 2 px high.
    QFont font = QApplication::font();
    font.setStyleStrategy(QFont::PreferAntialias);
    font.setHintingPreference(QFont::PreferFullHinting);
    QApplication::setFont(font);
}
