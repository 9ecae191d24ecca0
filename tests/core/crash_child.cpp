// Helper of the crash test: installs the process hooks as the station does, then crashes
// (or exits) the way its argument says.
#include "app_hooks.h"
#include "station_main.h"

#include "MyAppConfig.h"
#include "vistrel.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTimer>
#include <platform/crash_dump.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {
// A small non-null address: never mapped, and not a null pointer the sanitizers catch first.
volatile int* volatile g_bad = reinterpret_cast<volatile int*>(std::uintptr_t(0x10));

[[gnu::noinline]] void crashNow()
{
    *g_bad = 42;
}

volatile bool g_forever = true;
bool g_closeWithWindowShown = false;

[[gnu::noinline]] int recurse(int depth)
{
    volatile char pad[4096];
    pad[0] = char(depth);
    return (g_forever ? recurse(depth + 1) : 0) + pad[0];
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return 2;
    const char* mode = argv[1];
    if (!std::strcmp(mode, "exit-running") || !std::strcmp(mode, "close-with-a-window-shown")) {
        // The shipped program's own run, with its configuration in the working folder. Once its
        // event loop runs, the operator has typed a value that the close handling keeps; then
        // "exit-running": a library ends the process with exit(0) while the station runs;
        // "close-with-a-window-shown": a top-level window of the program stays shown (as the
        // edge-button holders were seen to on a busy machine) while the operator closes the
        // main window.
        g_closeWithWindowShown = !std::strcmp(mode, "close-with-a-window-shown");
        qAddPreRoutine([] {
            QTimer::singleShot(0, [] {
                Vistrel* w = Get_Main_Window();
                if (!w)
                    std::exit(3);
                w->ui.lineEdit_3->setText(QStringLiteral("77"));
                if (!g_closeWithWindowShown) {
                    std::exit(0);
                } else {
                    auto* other = new QWidget;  // the program's to the end
                    other->setObjectName(QStringLiteral("still shown"));
                    other->resize(40, 40);
                    other->show();
                    w->close();
                }
            });
        });
        const QByteArray config = QFile::encodeName(QDir::current().absoluteFilePath(QStringLiteral("appCfg.ini")));
        char configFlag[] = "--config";
        char* station[] = {argv[0], configFlag, const_cast<char*>(config.constData()), nullptr};
        return Run_Station(3, station);
    }
    Install_Crash_Dump();
    std::atexit(Exit_Kill_Process);

    if (!std::strcmp(mode, "segv-main")) {
        crashNow();
    } else if (!std::strcmp(mode, "segv-thread")) {
        std::thread t([] { crashNow(); });
        t.join();
    } else if (!std::strcmp(mode, "overflow-main")) {
        return recurse(0);
    } else if (!std::strcmp(mode, "overflow-thread")) {
        std::thread t([] {
            platform::installThreadAltStack();
            recurse(0);
        });
        t.join();
    } else if (!std::strcmp(mode, "abort")) {
        std::abort();
    } else if (!std::strcmp(mode, "throw-thread")) {
        std::thread t([] { throw std::runtime_error("payload link lost"); });
        t.join();
    } else if (!std::strcmp(mode, "exit3")) {
        std::printf("leaving with 3\n");
        return 3; // the exit hook turns this into 0
    }
    return 2;
}
