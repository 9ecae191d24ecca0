#pragma once
// Waits of the test helpers that run on Qt's event loop: for a condition, and for a peer
// process to end.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

#include <functional>

#include "test_support.h"

namespace test_support {

// Runs the event loop until pred() holds (true) or the time is up (false); `timeoutMs` is the
// bound on a quiet machine (scaled: ScaledMs).
inline bool WaitWithEvents(const std::function<bool()>& pred, int timeoutMs)
{
    QDeadlineTimer deadline(ScaledMs(timeoutMs));
    while (!pred()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qSleep(2);
    }
    return true;
}

// Ends a peer process: asked to terminate, killed when it has not ended within 3 s (scaled).
inline void EndProcess(QProcess& proc)
{
    if (proc.state() == QProcess::NotRunning)
        return;
    proc.terminate();
    if (!proc.waitForFinished(ScaledMs(3000))) {
        proc.kill();
        proc.waitForFinished(ScaledMs(3000));
    }
}

} // namespace test_support
