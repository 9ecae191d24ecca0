// Live video in the station against real stream senders on loopback: every stream kind
// connects, draws letterboxed, disconnects back to "No Signal"; the watchdog reopens window 1;
// UDP-422 in awkward datagrams plays with bounded memory.
#include "video_support.h"

#include <QComboBox>
#include <QFile>
#include <QProcess>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

extern "C" {
#include <libavutil/frame.h>
}

#include "DecodedFrameRecord.h"
#include "MyAppConfig.h"
#include "QMyEvent.h"
#include "QMyVideoWidget.h"
#include "SdlWindowRecord.h"
#include <SDL.h>
#include "video_geometry.h"
#include "vistrel.h"

class TstVideoLive : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void streamKinds_data();
    void streamKinds();
    void cleanup();
    void watchdogReopensWindow1();
    void reopenDropsTheOldPlayersFrames();
    void oneSdlResizePerWidgetResize();
    void udp422AwkwardDatagrams();
    void failedConnectLeavesNoWatchdog();
    void udp422PeerThenCloseMidStream();
    void cleanupTestCase();

private:
    void setType(int type);
    int openUdp422(const QByteArray& header);
    std::unique_ptr<Vistrel> m_w;
};

void TstVideoLive::initTestCase()
{
    m_w = MakeVideoStation();
    QVERIFY(m_w);
    // A fixed, wide video window: a 4:3 stream gets black bands left and right.
    m_w->ui.videoWin1->setFixedSize(640, 300);
    m_w->ui.videoWin2->setFixedSize(400, 300);
    m_w->ui.videoWin1->show();
    QVERIFY(WaitUntil([&] { return m_w->ui.videoWin1->isVisible() && m_w->ui.videoWin1->width() == 640; }, 3000));
    m_w->connectionForm().comboBox->setEditText("127.0.0.1");
}

void TstVideoLive::setType(int type)
{
    m_w->connectionForm().cbb_stream_type->setCurrentIndex(type);
}

// Opens window 1 as a UDP-422 receiver with this record header on a free local port; returns it.
int TstVideoLive::openUdp422(const QByteArray& header)
{
    Vistrel* w = m_w.get();
    w->AppConfig()->head_422 = header;
    const int port = FreeUdpPort();
    setType(2);
    w->connectionForm().comboBox_2->setEditText("");
    w->connectionForm().comboBox->setEditText("127.0.0.1");
    w->connectionForm().le_ctrlVideoIpPort1->setText(QString::number(port));
    w->OnOpenVideo1();
    return port;
}

void TstVideoLive::streamKinds_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("osd");
    QTest::newRow("UDP Raw H.264") << "h264" << 1 << false;
    QTest::newRow("UDP Raw H.265 with overlay") << "h265" << 1 << true;
    QTest::newRow("UDP TS with sound") << "ts" << 3 << false;
    QTest::newRow("RTSP with sound") << "rtsp" << 0 << false;
}

void TstVideoLive::streamKinds()
{
    QFETCH(QString, kind);
    QFETCH(int, type);
    QFETCH(bool, osd);
    Vistrel* w = m_w.get();
    w->AppConfig()->show_fps = osd;
    const int port = type == 0 ? FreeTcpPort() : FreeUdpPort();
    StreamSender sender;
    RtspServer rtsp;
    if (type == 0)
        QVERIFY(rtsp.start(port, true));
    else
        QVERIFY(sender.start(kind, port, 40));
    setType(type);
    w->connectionForm().comboBox_2->setEditText(type == 0 ? rtsp.url() : QString("127.0.0.1"));
    w->connectionForm().le_ctrlVideoIpPort1->setText(QString::number(port));
    QCOMPARE(w->connectionForm().pushButton_22->text(), QString("连接"));
    QTest::mouseClick(w->connectionForm().pushButton_22, Qt::LeftButton);
    QVERIFY(WaitUntil([&] { return w->m_video[0].playing; }, 10000));
    QCOMPARE(w->connectionForm().pushButton_22->text(), QString("关闭"));
    if (type == 0)  // the address connected to heads the recent list
        QCOMPARE(w->AppConfig()->video1_play_address.value(0), rtsp.url());
    QVERIFY(w->m_video[0].WatchdogRunning());
    const auto drawn0 = w->m_video[0].stats().drawn;
    QVERIFY2(WaitUntil([&] { return w->m_video[0].stats().drawn >= drawn0 + 20; }, 15000),
             qPrintable(QString::number(w->m_video[0].stats().drawn - drawn0)));
    QVERIFY(w->HasVideoSignal(1));  // from its first picture on, no longer "No Signal"
    int fw = 0, fh = 0;
    fw = w->m_video[0].PictureSize().width();
    fh = w->m_video[0].PictureSize().height();
    QCOMPARE(QSize(fw, fh), QSize(320, 240));

    // The picture sits at the letterbox geometry with black bands beside it.
    QWidget* v = w->ui.videoWin1;
    const double dpr = w->devicePixelRatioF();
    const QRect pic = LetterboxRect(320, 240, int(v->width() * dpr), int(v->height() * dpr));
    QVERIFY(pic.left() > 20);
    const QImage img = GrabWidget(v);
    const int top = osd ? 60 : 0;  // the overlay line lies over the left band
    QVERIFY(AllDark(img, QRect(0, top, pic.left() - 1, img.height() - top)));
    QVERIFY(AllDark(img, QRect(pic.right() + 2, top, img.width() - pic.right() - 2, img.height() - top)));
    QVERIFY(CountLit(img, pic.adjusted(2, 2, -2, -2)) > pic.width() * pic.height() / 2);
    const int green = CountColour(img, QRect(10, 10, 500, 40), qRgb(0, 255, 0), 60);
    if (osd)
        QVERIFY2(green > 100, qPrintable(QString::number(green)));

    // Disconnect: "No Signal" once the render watchdog hands the widget back to Qt.
    QTest::mouseClick(w->connectionForm().pushButton_22, Qt::LeftButton);
    QVERIFY(!w->m_video[0].playing);
    QVERIFY(!w->HasVideoSignal(1));
    QCOMPARE(w->connectionForm().pushButton_22->text(), QString("连接"));
    QVERIFY(!w->m_video[0].WatchdogRunning());
    QVERIFY(w->m_video[0].audioOutput() == nullptr);
    QVERIFY(WaitUntil([&] { return v->updatesEnabled(); }, 3000));
    QImage idle;
    int grey = 0;
    QVERIFY2(WaitUntil([&] {
                 idle = GrabWidget(v);
                 grey = CountColour(idle, idle.rect(), qRgb(150, 150, 150), 30);
                 return grey > 300;
             }, 5000),
             qPrintable(QString::number(grey)));
    QVERIFY(CountLit(idle, pic.adjusted(2, 2, -2, -2)) < pic.width() * pic.height() / 4);
    sender.stop();
    rtsp.stop();
    w->AppConfig()->show_fps = false;
}

void TstVideoLive::cleanup()
{
    // A failed step leaves no window connected for the next one.
    Vistrel* w = m_w.get();
    if (!w)
        return;  // the station was closed by the step
    for (int i = 1; i <= 2; ++i) {
        WaitUntil([&] { return !w->VideoConnecting(i); }, 8000);
        if (w->m_video[i - 1].playing)
            i == 1 ? w->OnOpenVideo1() : w->OnOpenVideo2();
    }
    w->AppConfig()->show_fps = false;
}

void TstVideoLive::watchdogReopensWindow1()
{
    Vistrel* w = m_w.get();
    w->AppConfig()->check_video_ms = 1000;  // raised to the 5000 ms floor
    const int port1 = FreeUdpPort(), port2 = FreeUdpPort();
    StreamSender s1, s2;
    QVERIFY(s1.start("h264", port1, 60));
    QVERIFY(s2.start("h264", port2, 60));
    setType(1);
    w->connectionForm().comboBox_2->setEditText("127.0.0.1");
    w->connectionForm().le_ctrlVideoIpPort1->setText(QString::number(port1));
    w->connectionForm().le_ctrlVideoIpAddr2->setText("127.0.0.1");
    w->connectionForm().le_ctrlVideoIpPort2->setText(QString::number(port2));
    w->OnOpenVideo1();
    w->OnOpenVideo2();
    QVERIFY(WaitUntil([&] { return w->m_video[0].playing && w->m_video[1].playing; }, 5000));
    QVERIFY(WaitUntil([&] { return w->m_video[0].stats().drawn > 10 && w->m_video[1].stats().drawn > 10; }, 10000));
    const int firstHandle = w->VideoPlayerHandle(1);
    QVERIFY(firstHandle > 0);

    // Window 1's sender stops; window 2 keeps drawing. The watchdog reopens window 1.
    s1.stop();
    const auto drawn2 = w->m_video[1].stats().drawn;
    QVERIFY2(WaitUntil([&] { return w->VideoPlayerHandle(1) > firstHandle; }, 12000),
             "window 1 was not reopened although only window 2 drew frames");
    QVERIFY(w->m_video[0].playing);
    QVERIFY(w->m_video[1].stats().drawn > drawn2);
    // The sender comes back: frames flow into the reopened window.
    QVERIFY(s1.start("h264", port1, 60));
    const auto before = w->m_video[0].stats().drawn;
    QVERIFY(WaitUntil([&] { return w->m_video[0].stats().drawn > before + 20; }, 12000));
    w->OnOpenVideo1();
    w->OnOpenVideo2();
    QVERIFY(!w->m_video[0].playing && !w->m_video[1].playing);
    QVERIFY(!w->m_video[0].WatchdogRunning());
}

void TstVideoLive::reopenDropsTheOldPlayersFrames()
{
    // The watchdog's reopen of window 1 stops its player and starts a new one; frames of the
    // stopped player still waiting in the event queue are not drawn meanwhile.
    Vistrel* w = m_w.get();
    const int port = FreeUdpPort();
    StreamSender s1;
    QVERIFY(s1.start("h264", port, 60));
    setType(1);
    w->connectionForm().comboBox_2->setEditText("127.0.0.1");
    w->connectionForm().le_ctrlVideoIpPort1->setText(QString::number(port));
    w->OnOpenVideo1();
    QVERIFY(WaitUntil([&] { return w->m_video[0].playing && w->m_video[0].stats().drawn > 5; }, 10000));
    const unsigned long long oldPlayer = w->m_video[0].playerSerial;
    QVERIFY(oldPlayer != 0);
    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = 64;
    f->height = 48;
    QVERIFY(av_frame_get_buffer(f, 0) == 0);
    const auto staleBefore = w->m_video[0].stats().stale;
    w->m_video[0].frameDrawn = 0;
    // No picture drawn in the period: the tick closes and reopens the window (the new connect
    // runs on its own thread); a tick that finds the stream coming in leaves it one more period,
    // and the next one reopens it.
    w->m_video[0].OnWatchdogTick();
    if (w->m_video[0].playerSerial == oldPlayer)
        w->m_video[0].OnWatchdogTick();
    QVERIFY(w->m_video[0].playerSerial != oldPlayer);
    // One frame of the old player, handed over just before it stopped.
    QCoreApplication::postEvent(w, new QMyEvent(EVT_VIDEO_FRAME, nullptr,
                                                NewDecodedFrameRecord(f, 25, 100, w->ui.videoWin1, oldPlayer), 0));
    av_frame_free(&f);
    QVERIFY(WaitUntil([&] { return w->m_video[0].stats().stale > staleBefore; }, 3000));
    // The new player's frames are drawn.
    const auto drawn = w->m_video[0].stats().drawn;
    QVERIFY(WaitUntil([&] { return w->m_video[0].playing && w->m_video[0].stats().drawn > drawn + 5; }, 10000));
    w->OnOpenVideo1();
    QVERIFY(!w->m_video[0].playing);
}

void TstVideoLive::oneSdlResizePerWidgetResize()
{
    Vistrel* w = m_w.get();
    SdlWindowRecord* r = w->m_video[0].EnsureRenderRecord();
    QVERIFY(r);
    const auto before = r->resizes;
    w->ui.videoWin1->setFixedSize(600, 300);
    QCOMPARE(r->resizes, before + 1);
    int sw = 0, sh = 0;
    SDL_GetWindowSize(r->window, &sw, &sh);
    QCOMPARE(QSize(sw, sh), QSize(600, 300) * w->devicePixelRatioF());
    w->ui.videoWin1->setFixedSize(640, 300);
    QCOMPARE(r->resizes, before + 2);
}

void TstVideoLive::udp422AwkwardDatagrams()
{
    Vistrel* w = m_w.get();
    const QString file = MakeStreamFile("h264", QDir::currentPath() + "/422.h264", 4);
    QVERIFY(!file.isEmpty());
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray stream = f.readAll();
    const QByteArray header("VISTREL-422-RECORD-HEADER-LONG-0123");  // 35 bytes
    const int port = openUdp422(header);
    QVERIFY(w->m_video[0].playing);
    QVERIFY(w->m_video[0].ingest().handle > 0);
    QVERIFY(!w->m_video[0].WatchdogRunning());  // no watchdog for this stream type
    // The stream at about three times its own rate, in awkward datagrams.
    Udp422Sender sender(stream, header, port, int(stream.size() / 4 * 3));
    const auto drawn0 = w->m_video[0].stats().drawn;
    sender.start();
    QVERIFY2(WaitUntil([&] { return w->m_video[0].stats().drawn >= drawn0 + 60; }, 20000),
             qPrintable(QString::number(w->m_video[0].stats().drawn - drawn0)));
    QVERIFY(w->m_video[0].m_paceTimerId != 0);  // frames go through the pacing queue
    QVERIFY(int(w->m_video[0].frameQueue().size()) <= w->m_video[0].frameQueue().capacity());
    QVERIFY(w->m_video[0].ingest().buffer.capacity() <= w->m_video[0].ingest().buffer.limit());
    int fw = 0, fh = 0;
    fw = w->m_video[0].PictureSize().width();
    fh = w->m_video[0].PictureSize().height();
    QCOMPARE(QSize(fw, fh), QSize(320, 240));
    sender.stop();
    w->OnOpenVideo1();
    QVERIFY(!w->m_video[0].playing);
    QCOMPARE(w->m_video[0].ingest().handle, 0);
    QCOMPARE(w->m_video[0].m_paceTimerId, 0);
    QCOMPARE(int(w->m_video[0].frameQueue().size()), 0);
    QVERIFY(!w->m_video[0].ingest().buffer.isOpen());
    {
        // No room for a payload (a header the file holds while another stream type was chosen
        // at start): refused, and the box says why.
        ModalCloser closer;
        w->AppConfig()->head_422 = QByteArray(300, 'h');
        w->OnOpenVideo1();
        QVERIFY(!w->m_video[0].playing);
        QCOMPARE(w->m_video[0].ingest().handle, 0);
        QCOMPARE(closer.texts.size(), 1);
        QVERIFY2(closer.texts.first().contains(QStringLiteral("head_422")), qPrintable(closer.texts.first()));
    }
    w->AppConfig()->head_422 = "0";
}

void TstVideoLive::failedConnectLeavesNoWatchdog()
{
    Vistrel* w = m_w.get();
    setType(0);
    w->connectionForm().comboBox_2->setEditText("rtsp://127.0.0.1:1/none");
    w->AppConfig()->av_dict_set = "timeout=500000";
    w->OnOpenVideo1();
    QVERIFY(WaitUntil([&] { return !w->VideoConnecting(1); }, 8000));
    QVERIFY(!w->m_video[0].playing);
    QVERIFY(!w->m_video[0].WatchdogRunning());
    QCOMPARE(w->connectionForm().pushButton_22->text(), QString("连接"));
    QVERIFY(w->connectionForm().pushButton_22->isEnabled());
    w->AppConfig()->av_dict_set.clear();
}

// The UDP-422 peer's records reach window 1 through the window's event queue; the station is
// then closed while the peer still sends: the socket closes, chunks still queued are freed
// with their events, and nothing of the closed window is touched afterwards (the sanitizers
// watch). Runs last: it closes the station.
void TstVideoLive::udp422PeerThenCloseMidStream()
{
    Vistrel* w = m_w.get();
    const QString file = MakeStreamFile("h264", QDir::currentPath() + "/422peer.h264", 4);
    QVERIFY(!file.isEmpty());
    const QByteArray header("VST422");
    const int port = openUdp422(header);
    QVERIFY(w->m_video[0].playing);
    QVERIFY(w->m_video[0].ingest().handle > 0);

    QProcess peer;
    peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    peer.start("/usr/bin/python3", {PeersDir() + "/udp422_sender.py", file, QString::number(port), "--header",
                                    QString::fromLatin1(header.toHex()), "--kbps", "2000", "--loop"});
    QVERIFY(peer.waitForStarted(test_support::ScaledMs(5000)));
    const auto records0 = w->m_video[0].ingest().assembler.records();
    const auto skipped0 = w->m_video[0].ingest().assembler.skippedBytes();
    const auto drawn0 = w->m_video[0].stats().drawn;
    QVERIFY2(WaitUntil([&] { return w->m_video[0].stats().drawn >= drawn0 + 30; }, 20000),
             qPrintable(QString::number(w->m_video[0].stats().drawn - drawn0)));
    QVERIFY(w->m_video[0].ingest().assembler.records() > records0);
    QCOMPARE(w->m_video[0].ingest().assembler.skippedBytes(), skipped0);  // every record began with its header
    QCOMPARE(Udp422BytesDroppedAtHandOff(), 0ULL);

    // Mid-stream: the peer is sending, chunks are on their way to the window.
    QCOMPARE(peer.state(), QProcess::Running);
    CloseVideoStation(m_w);
    QVERIFY(!m_w);
    peer.kill();
    QVERIFY(peer.waitForFinished(test_support::ScaledMs(5000)));
}

void TstVideoLive::cleanupTestCase()
{
    CloseVideoStation(m_w);
}

QTEST_MAIN(TstVideoLive)
#include "tst_video_live.moc"
