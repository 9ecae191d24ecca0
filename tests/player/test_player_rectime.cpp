// Recordings through a broken stream keep true time: an encoder that restarts on the same port
// (same picture size or a new one), datagrams lost and reordered on the way, a stream with
// B-frames, a raw H.264 stream over a lossy, stalling link. The stream goes through the lossy relay to the player, which
// saves what it sent on; the recorded file is judged packet by packet against `ffmpeg -c copy`
// of that (tests/peers/packet_check.py).
#include "player_test_util.h"
#include "streamplayer.h"

#include <QJsonDocument>
#include <QRegularExpression>

#include <atomic>

extern "C" {
#include <libavutil/frame.h>
}

using namespace ptest;

namespace {

struct Segment {
    int secs;
    QString size;
};

// What packet_check.py said: its JSON and whether the file passed.
struct Verdict {
    bool pass = false;
    QJsonObject json;
    QString text;
};

// The file against `ffmpeg -c copy` of the saved relayed stream (of kind ts or h264).
Verdict packet_check(const QString& file, const QString& stream, const QString& kind, double gaps,
                     double min_frames)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start("python3", {peers_dir() + "/packet_check.py", file, "--fps", "30", "--stream", stream, "--kind", kind,
                        "--gaps", QString::number(gaps), "--min-frames", QString::number(min_frames)});
    Verdict v;
    if (!p.waitForFinished(120000)) {
        v.text = "packet_check.py did not end";
        return v;
    }
    const QByteArray out = p.readAllStandardOutput();
    v.json = QJsonDocument::fromJson(out).object();
    v.text = QString::fromUtf8(out).trimmed();
    v.pass = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && !v.json.isEmpty();
    return v;
}

} // namespace

Q_DECLARE_METATYPE(QList<Segment>)

class TestPlayerRecTime : public QObject {
    Q_OBJECT
    QString dir_;

private slots:
    void initTestCase()
    {
        QDir("rectime").removeRecursively();
        QVERIFY(QDir().mkpath("rectime"));
        dir_ = QDir::currentPath() + "/rectime";
    }

    void through_breaks_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QList<Segment>>("segments");
        QTest::addColumn<int>("pause_ms");   // between two senders on the port
        QTest::addColumn<double>("drop");    // datagrams lost on the way
        QTest::addColumn<double>("reorder"); // datagrams held behind the next one
        QTest::addColumn<double>("stall_every");
        QTest::addColumn<double>("min_frames"); // of the copy's frames
        const QList<Segment> one{{12, "320x240"}};
        QTest::newRow("ts encoder restart, same size")
            << "ts" << QList<Segment>{{6, "320x240"}, {6, "320x240"}} << 1000 << 0.0 << 0.0 << 0.0 << 0.9;
        QTest::newRow("ts encoder restart, new size")
            << "ts" << QList<Segment>{{6, "320x240"}, {6, "640x360"}} << 1000 << 0.0 << 0.0 << 0.0 << 0.9;
        // Datagrams that come late are put back in their place: no frame is lost for them.
        QTest::newRow("ts 2% reorder") << "ts" << one << 0 << 0.0 << 0.02 << 0.0 << 0.97;
        QTest::newRow("ts 2% loss") << "ts" << one << 0 << 0.02 << 0.02 << 0.0 << 0.9;
        // B-frames: decode order is not presentation order; the file keeps both.
        QTest::newRow("ts b-frames, encoder restart, 2% reorder")
            << "tsbf" << QList<Segment>{{6, "320x240"}, {6, "320x240"}} << 1000 << 0.0 << 0.02 << 0.0 << 0.9;
        QTest::newRow("raw h264 2% loss, stalls") << "h264" << one << 0 << 0.02 << 0.02 << 3.0 << 0.7;
    }

    void through_breaks()
    {
        QFETCH(QString, kind);
        QFETCH(QList<Segment>, segments);
        QFETCH(int, pause_ms);
        QFETCH(double, drop);
        QFETCH(double, reorder);
        QFETCH(double, stall_every);
        QFETCH(double, min_frames);
        const QString tag = QString(QTest::currentDataTag()).replace(QRegularExpression("[^A-Za-z0-9]+"), "_");
        const QString file = dir_ + "/" + tag + ".mp4";
        const QString saved = dir_ + "/" + tag + "." + kind; // the relayed stream, for the copy
        const int relay_port = free_port(), player_port = free_port();

        std::atomic<int> frames{0};
        const int handle = startPlay("127.0.0.1", player_port, [&](AVFrame*, float, int) { ++frames; }, {}, "",
                                     false, "", {}, DECODE_SOFTWARE);
        QVERIFY(handle > 0);
        QVERIFY(startRecd(file.toUtf8().constData(), handle, 1));

        Peer relay;
        QStringList rargs{peers_dir() + "/lossy_relay.py", QString::number(relay_port),
                          QString::number(player_port), "--save", saved, "--drop",
                          QString::number(drop), "--reorder", QString::number(reorder), "--seed", "32",
                          "--end-on-eof", "--idle", "1", "--max-seconds", "600"};
        if (stall_every > 0)
            rargs << "--stall-every" << QString::number(stall_every) << "--stall-ms" << "300";
        QVERIFY(relay.start("python3", rargs, "READY"));

        for (int i = 0; i < segments.size(); ++i) {
            if (i > 0)
                QTest::qWait(pause_ms); // the encoder is away this long
            QProcess sender;
            sender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            sender.start("bash", {peers_dir() + "/stream_sender.sh", "live", kind, QString::number(relay_port),
                                  QString::number(segments[i].secs), segments[i].size});
            QVERIFY(sender.waitForFinished(test_support::ScaledMs(segments[i].secs * 1000 + 60000)));
            QCOMPARE(sender.exitCode(), 0);
        }
        // Told that the senders are done, the relay ends a second after the last datagram: all
        // of it went on by then.
        relay.proc->closeWriteChannel();
        QVERIFY(relay.proc->waitForFinished(test_support::ScaledMs(30000)));
        const QByteArray said = relay.proc->readAllStandardOutput().trimmed();
        QVERIFY2(said.contains("DONE"), said.constData());
        QVERIFY(frames > 0);
        QCOMPARE(stopRecd(handle), 0);
        stopPlay(handle);
        // The quiet spells on the wire (a sender starting up again takes its time) are true time
        // in the file; the copy may close them up.
        const QRegularExpressionMatch pm = QRegularExpression("pauses=([0-9.]+)").match(QString::fromUtf8(said));
        QVERIFY2(pm.hasMatch(), said.constData());
        const double gaps = pm.captured(1).toDouble() + (stall_every > 0 ? 0.3 : 0.0);
        const Verdict v = packet_check(file, saved, kind, gaps, min_frames);
        qInfo("%s: relay %s", qPrintable(tag), said.constData());
        qInfo("%s: %s", qPrintable(tag), qPrintable(v.text));
        QVERIFY2(v.pass, qPrintable(v.text));
    }
};

QTEST_GUILESS_MAIN(TestPlayerRecTime)
#include "test_player_rectime.moc"
