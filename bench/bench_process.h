#pragma once
// Process helpers shared by the benchmark programs.

#include <QProcess>

#include <algorithm>
#include <vector>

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

// The peers one benchmark started: each is stopped (newest first) when the group ends, so an
// early return leaves none running.
class ProcessGroup {
public:
    ProcessGroup() = default;
    ProcessGroup(const ProcessGroup&) = delete;
    ProcessGroup& operator=(const ProcessGroup&) = delete;
    ~ProcessGroup() { stopAll(); }
    QProcess* add(QProcess* p)
    {
        if (p)
            m_procs.push_back(p);
        return p;
    }
    // Stops one now.
    void stop(QProcess* p)
    {
        m_procs.erase(std::remove(m_procs.begin(), m_procs.end(), p), m_procs.end());
        StopProcess(p);
    }
    void stopAll()
    {
        while (!m_procs.empty()) {
            QProcess* p = m_procs.back();
            m_procs.pop_back();
            StopProcess(p);
        }
    }

private:
    std::vector<QProcess*> m_procs;
};
