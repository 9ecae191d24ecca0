#include "station_main.h"

#include "app_hooks.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "MyAppConfig.h"
#include "app_resources.h"
#include "config_guard.h"
#include "term_signals.h"
#include "vistrel.h"

int Run_Station(int argc, char** argv)
{
    // High-DPI scaling with pass-through scale factors; native windows only where asked for.
    Set_Application_Attributes();

    // Crash report writer.
    Install_Crash_Dump();

    // Exit hook (the process ends with exit code 0).
    std::atexit(Exit_Kill_Process);

    // The encoder page's web view: its set-up before the application object exists.
    Prepare_Web_View();

    // The application object.
    QApplication app(argc, argv);

    // Antialiased, fully hinted default font (the platform's family and size).
    Install_Default_Font();

    // The configuration file may be named on the command line (--config <file>); by default it
    // lies next to the binary.
    MyAppConfig::setGivenFileName(MyAppConfig::configArgument(QCoreApplication::arguments()));
    Install_Font_Substitutes();
    InitAppResources();

    // One station per configuration file: a second one would overwrite the first one's settings.
    ConfigFileClaim claim(MyAppConfig::defaultFileName());
    if (claim.claim() == ConfigFileClaim::HeldByOther) {
        TellConfigFileHeld(claim);
        std::fflush(nullptr);
        std::_Exit(1);
    }

    int result = 0;
    {
        // The main window, published for the library threads.
        Vistrel window;
        Set_Main_Window(&window);

        // Dialogs, panels and configuration; wiring, start-up values, maximized show.
        window.InitDialogs();
        window.InitConnections();
        TellConfigProblems(&window, *window.AppConfig());

        // A library that ends the process while the station runs still gets the close handling
        // and the configuration written.
        Install_Exit_Rescue([] {
            if (Vistrel* w = Get_Main_Window())
                w->CloseForExit();
        });

        // Closing the main window ends the program. Qt's own quit after its last window is not
        // relied on: on a busy machine the edge-button holders were seen still shown after the
        // close, with the main window's native window gone, and the program ran on unseen.
        Install_Close_Action([] {
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        });

        // Logout, shutdown or a kill from a terminal (SIGTERM, SIGHUP, SIGINT) close the station
        // as the operator's close does: recordings finalised, settings written. Asked again
        // (the first close did not end it), the close handling runs and the program ends.
        Install_Termination_Requests([&window](int count) {
            if (count == 1) {
                window.close();
                return;
            }
            if (Get_Main_Window())
                window.CloseForExit();
            QCoreApplication::quit();
        });

        // The window filters the events of every object of the program.
        app.installEventFilter(&window);

        // Event loop. The close handling clears the window pointer and closes every port and
        // player before control returns here.
        result = app.exec();
        app.removeEventFilter(&window);
        Set_Main_Window(nullptr);

        // The window (and with it the settings dialog, which writes "appCfg.ini") goes.
    }
    return result;
}
