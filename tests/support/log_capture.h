#pragma once
// Keeps the text of every log line written while it lives (and passes each on).

#include <QString>
#include <QStringList>
#include <QtGlobal>

class LogCapture {
public:
    LogCapture() { s_self = this; s_prev = qInstallMessageHandler(&LogCapture::handler); }
    ~LogCapture() { qInstallMessageHandler(s_prev); s_self = nullptr; }
    int count(const QString &text) const { return m_lines.count(text); }
    QStringList lines() const { return m_lines; }
    void clear() { m_lines.clear(); }

private:
    static void handler(QtMsgType t, const QMessageLogContext &c, const QString &m)
    {
        if (s_self)
            s_self->m_lines << m;
        if (s_prev)
            s_prev(t, c, m);
    }
    QStringList m_lines;
    static inline LogCapture *s_self = nullptr;
    static inline QtMessageHandler s_prev = nullptr;
};
