/*
 * At exit, flushes every stdio stream and ends the process at once with status 0, so exit handlers
 * registered before this one and later static destructors never run.
 */
#include "platform/exit_hook.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace platform {

void exitKillProcess()
{
    std::fflush(nullptr);
    ::_exit(0);
}

int registerExitHook()
{
    return std::atexit([] { exitKillProcess(); });
}

} // namespace platform
