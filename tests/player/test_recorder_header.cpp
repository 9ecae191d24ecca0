// The MP4 file's header from the stream parameters the player has when the first key frame
// comes: audio whose parameters are not all known yet (no sample rate: the audio parser has not
// seen a whole frame) must not cost the recording; the file is then of pictures only. A key
// frame whose picture size cannot be read must not cost it either: the file begins at the next
// key frame that tells it.
#include "player_test_util.h"
#include "recorder.h"
#include "sp_util.h"
#include "streamplayer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <mutex>

using namespace sp;

class TestRecorderHeader : public QObject {
    Q_OBJECT

private slots:
    void header_data()
    {
        QTest::addColumn<int>("sampleRate");
        QTest::addColumn<bool>("audioInFile");
        QTest::newRow("audio known") << 48000 << true;
        QTest::newRow("audio without sample rate") << 0 << false;
    }

    void header()
    {
        QFETCH(int, sampleRate);
        QFETCH(bool, audioInFile);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        std::string error;
        auto rec = Recorder::open(dir.filePath("rec.mp4").toStdString(), Recorder::Mp4, &error);
        QVERIFY2(rec, error.c_str());

        AVCodecParameters* v = avcodec_parameters_alloc();
        v->codec_type = AVMEDIA_TYPE_VIDEO;
        v->codec_id = AV_CODEC_ID_H264;
        v->width = 320;
        v->height = 240;
        AVCodecParameters* a = avcodec_parameters_alloc();
        a->codec_type = AVMEDIA_TYPE_AUDIO;
        a->codec_id = AV_CODEC_ID_AAC;
        a->sample_rate = sampleRate;
        av_channel_layout_default(&a->ch_layout, 2);
        a->extradata = static_cast<uint8_t*>(av_mallocz(2 + AV_INPUT_BUFFER_PADDING_SIZE));
        a->extradata[0] = 0x11; // AAC LC, 48 kHz, 2 channels
        a->extradata[1] = 0x90;
        a->extradata_size = 2;

        const bool started = rec->start(v, {1, 90000}, a, {1, 48000});
        avcodec_parameters_free(&v);
        avcodec_parameters_free(&a);
        QVERIFY2(started, rec->error().c_str());
        QVERIFY(!rec->failed());

        QFile f(QString::fromStdString(rec->path()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray head = f.readAll();
        QVERIFY2(head.contains("avc1"), "the header has no picture track");
        QCOMPARE(head.contains("mp4a"), audioInFile);
        rec->finish();
    }

    // An elementary stream (a key frame every second) whose first sequence parameter set was
    // damaged on the way, cut short after its first byte: the first key frame's picture size
    // cannot be read, from it or from the sets before it. Recorded from the first byte on, the
    // file must begin at the second key frame with the stream's picture size, not fail.
    void sizeFromTheNextKeyFrame_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("spsType");
        QTest::newRow("H.264") << "h264" << 7;
        QTest::newRow("H.265") << "h265" << 33;
    }

    void sizeFromTheNextKeyFrame()
    {
        QFETCH(QString, kind);
        QFETCH(int, spsType);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString es = dir.filePath("stream." + kind);
        QVERIFY(ptest::make_stream(kind, es, 4));  // 320 x 240 at 30 frames/s
        QFile in(es);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();

        const EsCodec codec = kind == "h265" ? EsCodec::H265 : EsCodec::H264;
        const auto* d = reinterpret_cast<const uint8_t*>(bytes.constData());
        const size_t n = size_t(bytes.size());
        const size_t header = codec == EsCodec::H265 ? 2 : 1;
        int sc = 0;
        long at = find_start_code(d, n, 0, &sc);
        while (at >= 0 && nal_type(codec, d + at + sc) != spsType)
            at = find_start_code(d, n, size_t(at + sc), &sc);
        QVERIFY2(at >= 0, "no sequence parameter set in the stream");
        const size_t keep = size_t(at + sc) + header + 1;
        int sc2 = 0;
        const long next = find_start_code(d, n, keep, &sc2);
        QVERIFY(next > long(keep));
        bytes.remove(int(keep), int(next - long(keep)));

        std::mutex m;
        bool go = false;
        int fed = 0;
        const int h = play_stream([](AVFrame*, float, int) {},
                                  [&](unsigned char* dst, int max) {
                                      std::lock_guard<std::mutex> lk(m);
                                      const int k = go ? std::min(max, int(bytes.size()) - fed) : 0;
                                      memcpy(dst, bytes.constData() + fed, size_t(k));
                                      fed += k;
                                      return k;
                                  },
                                  DECODE_SOFTWARE);
        QVERIFY(h > 0);
        const QString file = dir.filePath("rec.mp4");
        QVERIFY(startRecd(file.toUtf8().constData(), h, 1));
        {
            std::lock_guard<std::mutex> lk(m);
            go = true;
        }
        RecordStatus st;
        const bool ended = ptest::wait_until(
            [&] {
                std::lock_guard<std::mutex> lk(m);
                GetRecdStatus(h, &st);
                return (fed == bytes.size() && st.started) || !st.error.empty();
            },
            20000);
        stopRecd(h);
        GetRecdStatus(h, &st);
        stopPlay(h);
        QVERIFY2(st.error.empty() && st.failedPath.empty(),
                 qPrintable(QString::fromStdString(st.failedPath + ": " + st.error)));
        QVERIFY2(ended, "the file got no picture from the stream");
        const ptest::Probe p = ptest::ffprobe(QString::fromStdString(st.path), true);
        QCOMPARE(p.width, 320);
        QCOMPARE(p.height, 240);
        // From the second key frame on: the first second's pictures are not in it.
        QVERIFY2(p.frames >= 30 && p.frames <= 90, qPrintable(QString("%1 frames").arg(p.frames)));
    }
};

QTEST_GUILESS_MAIN(TestRecorderHeader)
#include "test_recorder_header.moc"
