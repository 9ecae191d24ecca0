/*
 * Runs the action either at once or from a single-shot timer, so it runs at most once per
 * interval.
 */
#include "refresh_throttle.h"

RefreshThrottle::RefreshThrottle(int intervalMs, std::function<void()> action)
    : m_intervalMs(intervalMs), m_action(std::move(action))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { run(); });
}

void RefreshThrottle::request()
{
    if (m_timer.isActive())
        return;  // the refresh at the interval's end shows this state too
    // With no earlier run, a full interval counts as gone. Otherwise, with a 100 ms interval, a
    // run 30 ms ago makes this request wait 70 ms.
    const qint64 since = m_last.isValid() ? m_last.elapsed() : m_intervalMs;
    if (since >= m_intervalMs)
        run();
    else
        m_timer.start(int(m_intervalMs - since));
}

void RefreshThrottle::run()
{
    m_last.start();
    if (m_action)
        m_action();
}
