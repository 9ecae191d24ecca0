// A live UDP stream whose encoder restarts on the same port with another codec (H.264, then
// H.265 at another size) or at another size with the same codec (in MPEG-TS, or as raw Annex-B
// datagrams): the same player follows it, and a recording goes on into a new file whose header
// describes the new stream, with every frame in one of the two files. The rates the frame
// callback reports come in pairs measured together.
#include "player_test_util.h"
#include "streamplayer.h"

#include <QScopeGuard>

#include <atomic>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

using namespace ptest;

class TestPlayerSwitch : public QObject {
    Q_OBJECT
    QString dir_;

    QString file(const QString& name) const { return dir_ + "/" + name; }

private slots:
    void initTestCase()
    {
        QDir("run").removeRecursively();
        QVERIFY(QDir().mkpath("run"));
        dir_ = QDir::currentPath() + "/run";
        QVERIFY(make_stream("ts", file("h264.ts"), 5));
        QVERIFY(make_stream("ts265", file("h265.ts"), 5, "480x272"));
        QVERIFY(make_stream("h264", file("h264.h264"), 5));
        QVERIFY(make_stream("h265", file("h265.h265"), 5, "480x272"));
        QVERIFY(make_stream("ts", file("h264_large.ts"), 5, "480x272"));
        QVERIFY(make_stream("h264", file("h264_large.h264"), 5, "480x272"));
    }

    void codec_change_on_the_same_port_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("codec"); // the second stream's
        QTest::newRow("ts") << "h264.ts" << "h265.ts" << "hevc";
        QTest::newRow("raw") << "h264.h264" << "h265.h265" << "hevc";
        // The same codec at another size: new parameter sets, which a file's one sample entry
        // cannot describe beside the old ones.
        QTest::newRow("ts size") << "h264.ts" << "h264_large.ts" << "h264";
        QTest::newRow("raw size") << "h264.h264" << "h264_large.h264" << "h264";
    }

    void codec_change_on_the_same_port()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, codec);
        const QString tag = QString(QTest::currentDataTag()).replace(' ', '_');
        const int port = free_port();
        QVERIFY(port > 0);
        std::mutex m;
        std::vector<float> fps;
        std::vector<int> kbps;
        std::atomic<int> small{0}, large{0};
        const int h = startPlay("127.0.0.1", port,
                                [&](AVFrame* f, float fp, int kb) {
                                    std::lock_guard<std::mutex> lk(m);
                                    fps.push_back(fp);
                                    kbps.push_back(kb);
                                    ++(f->width == 480 ? large : small);
                                },
                                {}, "", false, "", {}, DECODE_SOFTWARE);
        QVERIFY(h > 0);
        const auto stopAtEnd = qScopeGuard([h] { stopPlay(h); });

        // H.264 first, recorded.
        Peer first_sender;
        QVERIFY(first_sender.start("bash", {peers_dir() + "/stream_sender.sh", "file", file(first), QString::number(port)}));
        QVERIFY(wait_until([&] { return small > 30; }, 20000));
        const QString rec = file("rec_" + tag + ".mp4");
        QVERIFY(startRecd(rec.toUtf8().constData(), h, 1));
        // Every frame the player reads from the recording's first picture on is in one of the
        // files: counted from when the first file's header is written (with its first picture).
        QVERIFY(wait_until([&] { return QFileInfo(rec).size() > 0; }, 20000));
        PlayStats ps;
        QVERIFY(GetPlayStats(h, &ps));
        const unsigned long long read_from = ps.videoPackets + ps.videoPacketsDropped;
        QVERIFY(first_sender.proc->waitForFinished(30000));

        // The encoder comes back on the same port with H.265 at another size: the same player
        // decodes it (it was never reopened), from the new stream's first key frame on.
        Peer second_sender;
        QVERIFY(second_sender.start("bash", {peers_dir() + "/stream_sender.sh", "file", file(second), QString::number(port)}));
        QVERIFY2(wait_until([&] { return large > 30; }, 20000),
                 qPrintable(QString("%1 frames of the H.265 stream").arg(large.load())));
        QVERIFY(second_sender.proc->waitForFinished(30000));
        QVERIFY(GetPlayStats(h, &ps));
        const unsigned long long read = ps.videoPackets + ps.videoPacketsDropped - read_from;

        RecordStatus st;
        QVERIFY(GetRecdStatus(h, &st));
        QVERIFY2(st.error.empty(), st.error.c_str());
        const QString next = QString::fromStdString(st.path);
        QCOMPARE(stopRecd(h), 0);

        // The file of the old stream ends where the new one begins; both play, each described
        // by its own header, and the status names both.
        QVERIFY2(next != rec, "the recording did not go on into a new file for the new stream");
        QCOMPARE(next, file("rec_" + tag + "_1.mp4"));
        const Probe a = ffprobe(rec, true), b = ffprobe(next, true);
        qInfo() << "files:" << a.vcodec << a.width << a.frames << a.duration << "s," << b.vcodec << b.width
                << b.frames << b.duration << "s;" << read << "frames read";
        QCOMPARE(a.vcodec, QString("h264"));
        QCOMPARE(a.width, 320);
        QCOMPARE(b.vcodec, codec);
        QCOMPARE(b.width, 480);
        QCOMPARE(b.height, 272);
        QVERIFY(a.frames > 30 && b.frames > 30);
        QVERIFY2(a.frames + b.frames >= int(read),
                 qPrintable(QString("%1 + %2 frames in the files, %3 read").arg(a.frames).arg(b.frames).arg(read)));
        QStringList files;
        for (const std::string& f : st.files)
            files << QString::fromStdString(f);
        QCOMPARE(files, QStringList({rec, next}));
        QString why;
        QVERIFY2(mp4_boxes_whole(rec, &why), qPrintable(why));
        QVERIFY2(mp4_boxes_whole(next, &why), qPrintable(why));

        // A frame rate not yet measured (0) is never given beside a bit rate.
        std::lock_guard<std::mutex> lk(m);
        for (size_t i = 0; i < fps.size(); ++i)
            QVERIFY2(fps[i] > 0.f || kbps[i] == 0,
                     qPrintable(QString("frame %1: FPS %2 with %3 kb/s").arg(i).arg(fps[i]).arg(kbps[i])));
    }
};

QTEST_GUILESS_MAIN(TestPlayerSwitch)
#include "test_player_switch.moc"
