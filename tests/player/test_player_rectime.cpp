// Recordings through a broken stream keep true time: an encoder that restarts on the same port
// (same picture size or a new one), datagrams lost and reordered on the way, a raw H.264 stream
// over a lossy, stalling link. The stream goes through the lossy relay to the player and to
// `ffmpeg -c copy` at once; the recorded file is judged packet by packet against that copy
// (tests/peers/packet_check.py).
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

Verdict packet_check(const QString& file, const QString& ref, double gaps, double min_frames)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start("python3", {peers_dir() + "/packet_check.py", file, "--fps", "30", "--ref", ref, "--gaps",
                        QString::number(gaps), "--min-frames", QString::number(min_frames)});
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
        QTest::newRow("ts 2% loss") << "ts" << one << 0 << 0.02 << 0.02 << 0.0 << 0.7;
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
        const QString ref = dir_ + "/" + tag + "_copy.mp4";
        const int relay_port = free_port(), player_port = free_port(), ref_port = free_port();

        // The copy: the same relayed datagrams, video only, ended by a quiet port.
        Peer copy;
        QStringList in{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
        if (kind == "h264")
            in << "-f" << "h264" << "-framerate" << "30";
        in << "-i"
           << QString("udp://127.0.0.1:%1?timeout=%2&fifo_size=100000&overrun_nonfatal=1")
                  .arg(ref_port).arg(test_support::ScaledMs(4000) * 1000)
           << "-map" << "0:v" << "-c" << "copy" << "-f" << "mp4" << "-movflags"
           << "frag_keyframe+empty_moov+default_base_moof" << ref;
        QVERIFY(copy.start("ffmpeg", in));

        std::atomic<int> frames{0};
        const int handle = startPlay("127.0.0.1", player_port, [&](AVFrame*, float, int) { ++frames; }, {}, "",
                                     false, "", {}, DECODE_SOFTWARE);
        QVERIFY(handle > 0);
        QVERIFY(startRecd(file.toUtf8().constData(), handle, 1));

        Peer relay;
        QStringList rargs{peers_dir() + "/lossy_relay.py", QString::number(relay_port),
                          QString::number(player_port), QString::number(ref_port), "--drop",
                          QString::number(drop), "--reorder", QString::number(reorder), "--seed", "32",
                          "--idle", "3", "--max-seconds", "300"};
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
        // The relay ends a few seconds after the last datagram: all of it went on by then.
        QVERIFY(relay.proc->waitForFinished(test_support::ScaledMs(30000)));
        const QByteArray said = relay.proc->readAllStandardOutput().trimmed();
        QVERIFY2(said.contains("DONE"), said.constData());
        QVERIFY(frames > 0);
        QCOMPARE(stopRecd(handle), 0);
        stopPlay(handle);
        // The copy ends when its port stays quiet; one that does not is stopped (ffmpeg ends its
        // file on SIGTERM, and a fragmented file reads to its last fragment anyway).
        if (!copy.proc->waitForFinished(test_support::ScaledMs(15000))) {
            copy.proc->terminate();
            QVERIFY(copy.proc->waitForFinished(test_support::ScaledMs(15000)));
        }

        // The quiet spells on the wire (a sender starting up again takes its time) are true time
        // in the file; the copy may close them up.
        const QRegularExpressionMatch pm = QRegularExpression("pauses=([0-9.]+)").match(QString::fromUtf8(said));
        QVERIFY2(pm.hasMatch(), said.constData());
        const double gaps = pm.captured(1).toDouble() + (stall_every > 0 ? 0.3 : 0.0);
        const Verdict v = packet_check(file, ref, gaps, min_frames);
        qInfo("%s: relay %s", qPrintable(tag), said.constData());
        qInfo("%s: %s", qPrintable(tag), qPrintable(v.text));
        QVERIFY2(v.pass, qPrintable(v.text));
    }
};

QTEST_GUILESS_MAIN(TestPlayerRecTime)
#include "test_player_rectime.moc"
