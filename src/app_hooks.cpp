#include "app_hooks.h"

#include "QMyEvent.h"

#include <QDebug>
#include <QFont>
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

void Install_Font_Substitutes()
{
    const QString cjk = QStringLiteral("WenQuanYi Micro Hei");
    for (const char* family : {"Microsoft YaHei", "Microsoft YaHei UI", "微软雅黑", "宋体",
                               "Microsoft Yahei"})
        QFont::insertSubstitution(QString::fromUtf8(family), cjk);
}
