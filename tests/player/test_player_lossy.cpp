// A camera's stream on a lossy link: the picture keeps moving and the recording keeps what came.
//
// A prepared stream at a camera's rate (1280x720, 30 fps, a key frame a second, no B-frames,
// about 6 Mb/s: 15 to 25 datagrams a picture, so that a few per cent of lost datagrams touch
// a large share of the pictures) is sent at its own pace through the lossy relay, which loses
// and reorders datagrams (seeded) and saves what it sent on; one player per video window plays
// it and records it. Judged against FFmpeg on the same relayed stream:
//   - the live picture: the distinct pictures the frame callback delivers, next to the distinct
//     pictures `ffmpeg` decodes from the saved stream (what ffplay shows), of the share of the
//     stream the player's decoder took: a machine too busy to decode the stream in real time
//     makes a live player leave out pictures (the full decode queue refuses one and the rest of
//     its key-frame interval), which is its speed, not its handling of the losses;
//   - the recording: the frames it keeps and the pictures FFmpeg decodes from it, next to
//     `ffmpeg -c copy` of the saved stream, how long a picture stands still in either, and
//     whether every step of the file is the stream's own (damaged pictures keep their own
//     times, not ones made from when they came) (tests/peers/packet_check.py).
#include "player_test_util.h"
#include "streamplayer.h"

#include <QRegularExpression>

#include <algorithm>
#include <atomic>

extern "C" {
#include <libavutil/frame.h>
}

using namespace ptest;

namespace {

// Share of FFmpeg's distinct pictures that the player's live picture must show, and of the
// copy's frames and pictures that a recording must keep.
constexpr double kLiveShare = 0.85;
constexpr double kFileShare = 0.95;
// A picture of the recording may stand this much longer than the copy's longest still one.
constexpr double kStillSlackS = 0.5;

// Counts the pictures a frame callback delivers and those that differ from the one before.
struct PictureCounter {
    std::atomic<int> frames{0}, distinct{0};
    uint64_t last = 0;  // frame callbacks of one player come one at a time

    void operator()(const AVFrame* f)
    {
        // FNV-1a over every 4th row of the luma plane: any change a viewer could see moves it.
        uint64_t h = 1469598103934665603ULL;
        for (int y = 0; y < f->height; y += 4) {
            const uint8_t* row = f->data[0] + ptrdiff_t(y) * f->linesize[0];
            for (int x = 0; x < f->width; ++x)
                h = (h ^ row[x]) * 1099511628211ULL;
        }
        ++frames;
        if (frames == 1 || h != last)
            ++distinct;
        last = h;
    }
};

} // namespace

class TestPlayerLossy : public QObject {
    Q_OBJECT
    QString dir_;

private slots:
    void initTestCase() { dir_ = fresh_dir("lossy"); }

    void camera_stream_data()
    {
        QTest::addColumn<QString>("kind");  // stream_sender.sh kind of the prepared MPEG-TS stream
        QTest::addColumn<int>("secs");
        QTest::addColumn<double>("drop");    // datagrams lost on the way
        QTest::addColumn<double>("reorder"); // datagrams held behind the next one
        QTest::addColumn<int>("players");    // both video windows play the same stream
        // A camera link's light and heavy loss, for each codec, both windows on the same stream.
        QTest::newRow("ts h264 2% loss, 2% reorder, two windows") << "cam" << 10 << 0.02 << 0.02 << 2;
        QTest::newRow("ts h264 5% loss, 2% reorder, two windows") << "cam" << 10 << 0.05 << 0.02 << 2;
        QTest::newRow("ts h265 2% loss, 2% reorder, two windows") << "cam265" << 10 << 0.02 << 0.02 << 2;
        QTest::newRow("ts h265 5% loss, 2% reorder, two windows") << "cam265" << 10 << 0.05 << 0.02 << 2;
    }

    void camera_stream()
    {
        QFETCH(QString, kind);
        QFETCH(int, secs);
        QFETCH(double, drop);
        QFETCH(double, reorder);
        QFETCH(int, players);
        const QString tag = QString(QTest::currentDataTag()).replace(QRegularExpression("[^A-Za-z0-9]+"), "_");
        // The prepared stream, made once for the rows that share it.
        const QString source = dir_ + "/" + kind + ".ts";
        if (!QFileInfo::exists(source)) {
            QProcess make;
            make.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            make.start("bash", {peers_dir() + "/stream_sender.sh", "make", kind, source,
                                QString::number(secs), "1280x720"});
            QVERIFY(make.waitForFinished(test_support::ScaledMs(180000)));
            QCOMPARE(make.exitCode(), 0);
        }
        const QString saved = dir_ + "/" + tag + ".ts"; // the relayed stream
        const int relay_port = free_port();

        PictureCounter live[2];
        RecordingPlayers windows;
        QVERIFY(windows.start(players, dir_ + "/" + tag, [&live](int w) -> FrameCallback {
            PictureCounter* counter = &live[w];
            return [counter](AVFrame* f, float, int) { (*counter)(f); };
        }));
        const QStringList& files = windows.files;
        QStringList rargs = QStringList{peers_dir() + "/lossy_relay.py", QString::number(relay_port)} + windows.ports;
        Peer relay;
        rargs << "--save" << saved << "--drop" << QString::number(drop) << "--reorder" << QString::number(reorder)
              << "--seed" << "37" << "--end-on-eof" << "--idle" << "1" << "--max-seconds" << "600";
        QVERIFY(relay.start("python3", rargs, "READY"));
        QProcess sender;
        sender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sender.start("bash", {peers_dir() + "/stream_sender.sh", "file", source, QString::number(relay_port)});
        QVERIFY(sender.waitForFinished(test_support::ScaledMs(secs * 1000 + 60000)));
        QCOMPARE(sender.exitCode(), 0);
        relay.proc->closeWriteChannel();
        QVERIFY(relay.proc->waitForFinished(test_support::ScaledMs(30000)));
        const QByteArray said = relay.proc->readAllStandardOutput().trimmed();
        QVERIFY2(said.contains("DONE"), said.constData());
        qInfo("%s: relay %s", qPrintable(tag), said.constData());
        // Every picture that came is decoded before the players stop: the decoder has taken
        // every unit queued for it.
        PlayStats stats[2];
        for (int w = 0; w < players; ++w) {
            const int h = windows.handles[size_t(w)];
            PlayStats& st = stats[w];
            QVERIFY2(wait_until([h, &st] { return GetPlayStats(h, &st) && st.videoPacketsDecoded >= st.videoPackets; }, 20000),
                     "the decoder did not take every unit queued");
            qInfo("%s window %d: player queued %llu, dropped %llu (%llu with the decoder behind), decoded %llu, "
                  "delivered %llu; decode %.1f ms a picture of %.1f, frame threads %d",
                  qPrintable(tag), w + 1, st.videoPackets, st.videoPacketsDropped, st.videoPacketsBehind,
                  st.videoPacketsDecoded, st.framesDelivered, st.decodeMsPerFrame, st.framePeriodMs, st.frameThreads);
            QCOMPARE(stopRecd(h), 0);
            stopPlay(h);
        }

        // FFmpeg on the relayed stream: the pictures a viewer sees. Every figure is taken before
        // any is judged, so that a failing run shows them all.
        const QJsonObject ref = packet_check({"--pictures-of", saved}).json;
        QVERIFY2(ref.value("distinct").toInt() > 0, "ffmpeg decoded nothing of the relayed stream");
        const double ref_distinct = ref.value("distinct").toDouble();
        QStringList failures;
        for (int w = 0; w < players; ++w) {
            // FFmpeg's pictures of the units the decoder took. A queue refuses only when full, so
            // that a queue's worth at least (three seconds) is judged however busy the machine.
            const PlayStats& st = stats[w];
            const double took = double(st.videoPackets) / double(std::max(1ULL, st.videoPackets + st.videoPacketsBehind));
            qInfo("%s window %d: live %d frames, %d distinct pictures (%.1f per 10 s); ffmpeg on the relayed "
                  "stream %d distinct (%.1f per 10 s), %.1f of the %.0f %% the decoder took",
                  qPrintable(tag), w + 1, live[w].frames.load(), live[w].distinct.load(),
                  live[w].distinct * 10.0 / secs, int(ref_distinct), ref_distinct * 10.0 / secs, ref_distinct * took,
                  100.0 * took);
            if (live[w].distinct < kLiveShare * ref_distinct * took)
                failures << QString("window %1 showed %2 distinct pictures, ffmpeg %3 of the %4 % of the stream its decoder took")
                                .arg(w + 1).arg(live[w].distinct.load()).arg(ref_distinct * took, 0, 'f', 1)
                                .arg(100.0 * took, 0, 'f', 0);
        }
        // Every file against `ffmpeg -c copy` of the relayed stream.
        for (int w = 0; w < players; ++w) {
            const Verdict v = packet_check({files[w], "--fps", "30", "--stream", saved, "--gaps", "0.3", "--min-frames",
                                            QString::number(kFileShare), "--min-pictures", QString::number(kFileShare),
                                            "--still", QString::number(kStillSlackS), "--on-grid", "0.001"});
            qInfo("%s window %d file: %s", qPrintable(tag), w + 1, qPrintable(v.text));
            if (!v.pass)
                failures << QString("window %1's file: %2")
                                .arg(w + 1)
                                .arg(v.json.value("failures").toVariant().toStringList().join("; "));
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join("\n")));
    }
};

QTEST_GUILESS_MAIN(TestPlayerLossy)
#include "test_player_lossy.moc"
