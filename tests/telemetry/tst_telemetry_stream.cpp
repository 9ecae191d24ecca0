// The stream metadata record end to end: the metadata injector puts a record into every access
// unit of an H.264 / H.265 stream, the ffmpeg sender plays it to a loopback port, the player
// library hands the metadata units to its callback and the record check takes them apart.
#include "../player/player_test_util.h"
#include "sei_record.h"
#include "streamplayer.h"

#include <atomic>
#include <mutex>

using namespace ptest;

class TelemetryStream : public QObject
{
    Q_OBJECT
    QString dir_;

private slots:
    void initTestCase()
    {
        QDir("run").removeRecursively();
        QVERIFY(QDir().mkpath("run"));
        dir_ = QDir::currentPath() + "/run";
        QVERIFY(make_stream("h264", dir_ + "/s.h264", 2));
        QVERIFY(make_stream("h265", dir_ + "/s.h265", 2));
        QVERIFY(!run("/usr/bin/python3", {peers_dir() + "/sei_inject.py", dir_ + "/s.h264", dir_ + "/m.h264"}).isEmpty());
        QVERIFY(!run("/usr/bin/python3", {peers_dir() + "/sei_inject.py", dir_ + "/s.h265", dir_ + "/m.h265", "--codec", "h265"}).isEmpty());
    }

    void recordsFromALiveStream_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("codec");
        QTest::newRow("h264") << "m.h264" << 0;
        QTest::newRow("h265") << "m.h265" << 1;
    }
    void recordsFromALiveStream()
    {
        QFETCH(QString, name);
        QFETCH(int, codec);
        std::mutex m;
        std::vector<QByteArray> records;
        std::atomic<int> calls{0}, wrongCodec{0};
        SeiCallback onSei = [&](void* d, int len, int c) {
            ++calls;
            if (c != codec)
                ++wrongCodec;
            uint8_t rec[kSeiTelemetryRecordSize];
            if (ExtractSeiRecord(static_cast<const uint8_t*>(d), len, c, rec)) {
                std::lock_guard<std::mutex> lk(m);
                records.emplace_back(reinterpret_cast<const char*>(rec), kSeiTelemetryRecordSize);
            }
        };
        const int port = free_port();
        QVERIFY(port > 0);
        const int h = startPlay("127.0.0.1", port, {}, {}, "", false, "", onSei, DECODE_SOFTWARE);
        QVERIFY(h > 0);
        Peer sender;
        QVERIFY(sender.start("bash", {peers_dir() + "/stream_sender.sh", "file", dir_ + "/" + name, QString::number(port)}));
        QVERIFY(sender.proc->waitForFinished(test_support::ScaledMs(20000)));
        // The last units are still in the player when the sender ends: wait until nearly all
        // have come through (below), then stop.
        auto recordCount = [&] {
            std::lock_guard<std::mutex> lk(m);
            return records.size();
        };
        QTRY_VERIFY_WITH_TIMEOUT(recordCount() >= 54, 10000);
        stopPlay(h);

        std::lock_guard<std::mutex> lk(m);
        // 2 s at 30 fps: nearly every unit arrives on loopback and every one that arrives checks.
        QVERIFY2(records.size() >= 54 && int(records.size()) <= calls,
                 qPrintable(QString("%1 records of %2 units").arg(records.size()).arg(calls.load())));
        QCOMPARE(wrongCodec.load(), 0);
        int lastNumber = -1;
        for (const QByteArray& r : records) {
            const SeiFieldTexts t = DecodeSeiRecord(reinterpret_cast<const uint8_t*>(r.constData()));
            QCOMPARE(t[16].text, QStringLiteral("2024/12/14"));      // date
            QCOMPARE(t[18].text, QStringLiteral("116.3000000"));     // carrier longitude
            QCOMPARE(t[1].text, QStringLiteral("80"));               // battery
            const int number = t[0].text.toInt();                   // access unit index
            QVERIFY(number > lastNumber);
            lastNumber = number;
        }
    }
};

QTEST_GUILESS_MAIN(TelemetryStream)
#include "tst_telemetry_stream.moc"
