// Whether pod telemetry still comes: a payload that falls silent on a link that stays open
// (UDP has no connection to lose) leaves the status pane with its last values. After a few
// seconds without a record those values are greyed as old and the status bar says how long
// nothing came; the next record ends both.
#include "vistrel.h"

#include <QLabel>

#include "LinkState.h"
#include "payload_link.h"

namespace {
// Kept on the label while it is greyed: its own style to give back.
const char* const kOwnStyle = "telemOwnStyle";
} // namespace

void Vistrel::NoteTelemetryRecord()
{
    m_telemLastRecord.start();
    if (m_telemStale) {
        m_telemStale = false;
        m_telemStaleSeconds = 0;
        MarkPodStatusStale(false);
        UpdateStatusBar();
    }
}

void Vistrel::WatchTelemetryFlow()
{
    const int state = m_link ? m_link->GetLinkState() : LINK_NONE;
    if (state != m_telemWatchLinkState) {
        // A link opened (or changed) now: its payload gets the whole time for its first record.
        m_telemWatchLinkState = state;
        m_telemLastRecord.start();
        if (state == LINK_NONE && m_telemStale) {
            m_telemStale = false;
            m_telemStaleSeconds = 0;
            MarkPodStatusStale(false);
            UpdateStatusBar();
        }
    }
    if (state == LINK_NONE || !m_telemLastRecord.isValid())
        return;
    const qint64 quiet = m_telemLastRecord.elapsed();
    if (!TelemetryAgeLost(quiet))
        return;
    const int seconds = int(quiet / 1000);
    if (!m_telemStale) {
        m_telemStale = true;
        MarkPodStatusStale(true);
        qWarning("pod telemetry: no record for %d s on the open control link", seconds);
    }
    if (seconds != m_telemStaleSeconds) {
        m_telemStaleSeconds = seconds;
        UpdateStatusBar();
    }
}

bool Vistrel::PayloadTracking() const
{
    if (!m_tracking || !m_trackingRecord.isValid())
        return false;
    if (!m_link || m_link->GetLinkState() == LINK_NONE)
        return false;
    return !TelemetryAgeLost(m_trackingRecord.elapsed());
}

QString Vistrel::TelemetryFlowText() const
{
    if (!m_telemStale)
        return QString();
    return tr("遥测中断%1秒").arg(m_telemStaleSeconds);
}

void Vistrel::MarkPodStatusStale(bool stale)
{
    const QString old = tr("遥测中断：数值为最后收到的值");
    for (QLabel* l : PodStatusLabels()) {
        if (stale) {
            if (l->property(kOwnStyle).isValid())
                continue;
            QString own = l->styleSheet().trimmed();
            l->setProperty(kOwnStyle, own);
            if (!own.isEmpty() && !own.endsWith(QLatin1Char(';')))
                own += QLatin1Char(';');
            l->setStyleSheet(own + QStringLiteral(" color: rgb(140, 140, 140);"));
            l->setToolTip(old);
        } else if (l->property(kOwnStyle).isValid()) {
            l->setStyleSheet(l->property(kOwnStyle).toString());
            l->setProperty(kOwnStyle, QVariant());
            l->setToolTip(QString());
        }
    }
}
