#pragma once
// Process helpers shared by the benchmark programs.

#include <QProcess>

// Ends a peer the benchmark started: asks it to terminate, kills it if it does not, frees it.
inline void StopProcess(QProcess* p)
{
    if (!p)
        return;
    p->terminate();
    if (!p->waitForFinished(3000)) {
        p->kill();
        p->waitForFinished(3000);
    }
    delete p;
}
