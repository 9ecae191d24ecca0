// The MP4 file's header from the stream parameters the player has when the first key frame
// comes: audio whose parameters are not all known yet (no sample rate: the audio parser has not
// seen a whole frame) must not cost the recording; the file is then of pictures only.
#include "recorder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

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
};

QTEST_GUILESS_MAIN(TestRecorderHeader)
#include "test_recorder_header.moc"
