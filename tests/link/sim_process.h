// The payload simulator (tests/peers/payload_sim.py) as a child process, spoken to in JSON lines.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

class Sim {
public:
    // Runs the script under python3 with unbuffered output (-u), so each JSON line reaches the
    // pipe as soon as it is printed; m_ok says only that the process started.
    explicit Sim(const QStringList& args)
    {
        const QString script = QDir(qEnvironmentVariable("VISTREL_PEERS_DIR")).filePath("payload_sim.py");
        // Stderr goes to ours, leaving stdout for the JSON lines.
        m_proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_proc.start("python3", QStringList{"-u", script} + args);
        m_ok = m_proc.waitForStarted(test_support::ScaledMs(5000));
    }
    ~Sim()
    {
        // Asks the simulator to quit and kills it only if it has not ended within the scaled wait.
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.write("{\"cmd\":\"quit\"}\n");
            m_proc.closeWriteChannel();
            if (!m_proc.waitForFinished(test_support::ScaledMs(2000))) {
                m_proc.kill();
                m_proc.waitForFinished(test_support::ScaledMs(2000));
            }
        }
    }
    void Send(const QJsonObject& o) { m_proc.write(QJsonDocument(o).toJson(QJsonDocument::Compact) + "\n"); }
    // Next line whose "event" is name (other lines are kept in seen), or an empty object.
    QJsonObject WaitEvent(const QString& name, int timeoutMs = 60000)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            while (m_proc.canReadLine()) {
                // A line that is not a JSON object gives an empty object, which never matches and
                // lands in seen.
                const QJsonObject o = QJsonDocument::fromJson(m_proc.readLine()).object();
                if (o.value("event").toString() == name)
                    return o;
                seen.append(o);
            }
            if (t.elapsed() > timeoutMs || m_proc.state() == QProcess::NotRunning)
                return {};
            // At most 50 ms, so the deadline and process state are rechecked often.
            m_proc.waitForReadyRead(50);
        }
    }
    bool ok() const { return m_ok; }
    QList<QJsonObject> seen;

private:
    QProcess m_proc;
    bool m_ok = false;
};

