#include "app_hooks.h"

#include "QMyEvent.h"

#include <QDebug>
#include <platform/crash_dump.h>
#include <platform/exit_hook.h>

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

bool Install_Crash_Dump()
{
    return platform::installCrashHandler();
}

void Exit_Kill_Process()
{
    platform::exitKillProcess();
}
