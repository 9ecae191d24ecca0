// The video parts of the station's state: recent addresses, the stream-type switch and what the
// close writes back, routing of frames by the type a window was connected with, window 2 on
// "UDP 422", the pacing queue fed through the frame event; for each window alike, what it says
// while no picture comes and when its UDP port is taken.
#include "test_ports.h"
#include "video_support.h"
#include "window_rows.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QAction>
#include <QElapsedTimer>
#include <QThread>
#include <QUdpSocket>
#include <QtTest>
#include <cerrno>
#include <cstring>

#include "SdlWindowRecord.h"

extern "C" {
#include <libavutil/frame.h>
}

#include "DecodedFrameRecord.h"
#include "MyAppConfig.h"
#include "MyCompNotifyDlg.h"
#include "MyMessageBox.h"
#include "MyTipDialog.h"
#include "dialog_text.h"
#include "QMyEvent.h"
#include "streamplayer.h"
#include "vistrel.h"

class TstVideoStation : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void recentAddresses();
    void streamTypeSwitchAndClose();
    void framesFollowTheConnectedType();
    void windowWithoutDrawingSurfaceStillStops();
    void window2OnUdp422PlaysItsOwnStream();
    void pacingThroughFrameEvents();
    void framesDroppedWhileTheWindowFallsBehind();
    void windowWithoutPicturesSaysSo_data();
    void windowWithoutPicturesSaysSo();
    void takenPortIsTold_data();
    void takenPortIsTold();
    void watchdogLeavesAStreamThatCameBack_data();
    void watchdogLeavesAStreamThatCameBack();
    void reopensWithoutPictureKeepTheRecordingsWait_data();
    void reopensWithoutPictureKeepTheRecordingsWait();
    void cleanupTestCase();

private:
    QString statusText() const { return m_w->m_statusLabelLeft->text(); }
    // The window's address and port fields for a UDP stream from this machine.
    void pointAt(VideoWindow& v, int port);
    std::unique_ptr<Vistrel> m_w;
};

void TstVideoStation::initTestCase()
{
    m_w = MakeVideoStation();
    m_w->SetVideoDisplayMode(2);
    m_w->connectionForm().comboBox->setEditText("127.0.0.1");
}

void TstVideoStation::recentAddresses()
{
    Vistrel* w = m_w.get();
    MyAppConfig* cfg = w->AppConfig();
    cfg->video1_play_address = QStringList{"rtsp://10.0.0.1/a", "192.168.1.5", "rtsp://10.0.0.2/b", "rtsp://10.0.0.3/c"};
    auto& c = w->connectionForm();
    c.cbb_stream_type->setCurrentIndex(1);
    c.cbb_stream_type->setCurrentIndex(0);
    QCOMPARE(c.comboBox_2->count(), 3);
    QCOMPARE(c.comboBox_2->currentText(), QString("rtsp://10.0.0.1/a"));
    // Connecting to the third URL entry swaps it with the first.
    w->m_video[0].setup().connectedTo("rtsp://10.0.0.3/c");
    QCOMPARE(cfg->video1_play_address,
             (QStringList{"rtsp://10.0.0.3/c", "192.168.1.5", "rtsp://10.0.0.2/b", "rtsp://10.0.0.1/a"}));
    QCOMPARE(c.comboBox_2->currentText(), QString("rtsp://10.0.0.3/c"));
    // A new address goes in front; the list keeps growing.
    w->m_video[0].setup().connectedTo("rtsp://10.0.0.9/new");
    QCOMPARE(cfg->video1_play_address.size(), 5);
    QCOMPARE(cfg->video1_play_address.first(), QString("rtsp://10.0.0.9/new"));
    QVERIFY(!w->m_video[1].setup().connectedTo);  // window 2 keeps no list
    // UDP types list the entries that are not URLs.
    c.cbb_stream_type->setCurrentIndex(3);
    QCOMPARE(c.comboBox_2->count(), 1);
    QCOMPARE(c.comboBox_2->currentText(), QString("192.168.1.5"));
}

void TstVideoStation::streamTypeSwitchAndClose()
{
    Vistrel* w = m_w.get();
    MyAppConfig* cfg = w->AppConfig();
    auto& c = w->connectionForm();
    cfg->video2_play_address = "rtsp://10.20.30.40:554/live/track1";
    c.cbb_stream_type->setCurrentIndex(0);
    QCOMPARE(c.le_ctrlVideoIpAddr2->text(), cfg->video2_play_address);
    QVERIFY(!c.le_ctrlVideoIpPort1->isEnabled() && !c.le_ctrlVideoIpPort2->isEnabled());
    c.cbb_stream_type->setCurrentIndex(1);
    QCOMPARE(c.le_ctrlVideoIpAddr2->text(), QString("10.20.30.40"));  // the URL's host, any network
    QVERIFY(c.le_ctrlVideoIpPort1->isEnabled() && c.le_ctrlVideoIpPort2->isEnabled());
    // The derived host shown for a UDP type never replaces the configured address ...
    QCOMPARE(w->Video2AddressToStore(), cfg->video2_play_address);
    // ... an address the operator typed does.
    c.le_ctrlVideoIpAddr2->setText("239.1.2.3");
    QCOMPARE(w->Video2AddressToStore(), QString("239.1.2.3"));
    c.cbb_stream_type->setCurrentIndex(0);
    QCOMPARE(c.le_ctrlVideoIpAddr2->text(), cfg->video2_play_address);
    QCOMPARE(w->Video2AddressToStore(), cfg->video2_play_address);
    cfg->video2_play_address = "no-host-here";
    c.cbb_stream_type->setCurrentIndex(2);
    QCOMPARE(c.le_ctrlVideoIpAddr2->text(), QString("no-host-here"));
    QCOMPARE(w->Video2AddressToStore(), QString("no-host-here"));
}

void TstVideoStation::framesFollowTheConnectedType()
{
    Vistrel* w = m_w.get();
    auto& c = w->connectionForm();
    const int port = FreeUdpPort();
    StreamSender s;
    QVERIFY(s.start("h264", port, 30));
    c.cbb_stream_type->setCurrentIndex(1);
    c.comboBox_2->setEditText("127.0.0.1");
    c.le_ctrlVideoIpPort1->setText(QString::number(port));
    w->OnOpenVideo1();
    QVERIFY(WaitUntil([&] { return w->m_video[0].playing; }, 5000));
    // The operator picks "UDP 422" for the next connection: window 1's frames still come from a
    // raw UDP stream and are drawn as they arrive, not queued for pacing.
    c.cbb_stream_type->setCurrentIndex(2);
    const auto d0 = w->m_video[0].stats().drawn;
    QVERIFY(WaitUntil([&] { return w->m_video[0].stats().drawn > d0 + 15; }, 10000));
    QCOMPARE(int(w->m_video[0].frameQueue().size()), 0);
    QCOMPARE(w->m_video[0].m_paceTimerId, 0);
    QVERIFY(w->m_video[0].WatchdogRunning());
    QVERIFY(w->HasVideoSignal(1));  // the picture, not "No Signal", while the stream plays
    // The window is busy for a while: the player's frames queue up as events. It stops, and
    // those frames of a stopped player are dropped, not drawn.
    QElapsedTimer busy;
    busy.start();
    while (PendingVideoFrameEvents() < 3 && busy.elapsed() < 10000)
        QThread::msleep(10);
    QVERIFY(PendingVideoFrameEvents() >= 3);
    const VideoRenderStats stats = w->m_video[0].stats();
    w->OnOpenVideo1();
    QCoreApplication::processEvents();
    QVERIFY(w->m_video[0].stats().stale > stats.stale);
    QCOMPARE(w->m_video[0].stats().received, stats.received);
    QCOMPARE(w->m_video[0].stats().drawn, stats.drawn);
    QVERIFY(!w->HasVideoSignal(1));  // "No Signal" once the stream is gone
}

void TstVideoStation::windowWithoutDrawingSurfaceStillStops()
{
    // SDL cannot attach to window 2: its frames are not drawn, yet its player is the window's
    // and stops with it.
    Vistrel* w = m_w.get();
    auto& c = w->connectionForm();
    QVERIFY(w->FindSdlWindowRecord(w->ui.videoWin2) == nullptr);
    w->m_sdlReady = false;
    const int port = FreeUdpPort();
    StreamSender s;
    QVERIFY(s.start("h264", port, 30));
    c.cbb_stream_type->setCurrentIndex(1);
    c.le_ctrlVideoIpAddr2->setText("127.0.0.1");
    c.le_ctrlVideoIpPort2->setText(QString::number(port));
    const auto r0 = w->m_video[1].stats().received, d0 = w->m_video[1].stats().drawn;
    w->OnOpenVideo2();
    QVERIFY(WaitUntil([&] { return w->m_video[1].playing; }, 5000));
    QVERIFY(w->FindSdlWindowRecord(w->ui.videoWin2) == nullptr);
    QVERIFY(w->VideoPlayerHandle(2) > 0);
    QVERIFY(WaitUntil([&] { return w->m_video[1].stats().received > r0 + 10; }, 10000));
    QCOMPARE(w->m_video[1].stats().drawn, d0);
    const int player = w->VideoPlayerHandle(2);
    w->OnOpenVideo2();
    QCOMPARE(w->VideoPlayerHandle(2), 0);
    // The library no longer knows the player: it is stopped, and no callback of a stopped
    // player runs, so once the frames it posted before are handled no frame comes any more.
    QCOMPARE(stopPlay(player), -1);
    QVERIFY(WaitUntil([&] { return PendingVideoFrameEventsOf(w->ui.videoWin2) == 0; }, 5000));
    w->m_sdlReady = true;
}

void TstVideoStation::window2OnUdp422PlaysItsOwnStream()
{
    Vistrel* w = m_w.get();
    auto& c = w->connectionForm();
    const int port = FreeUdpPort();
    StreamSender s;
    QVERIFY(s.start("h264", port, 30));
    c.cbb_stream_type->setCurrentIndex(2);
    c.le_ctrlVideoIpAddr2->setText("127.0.0.1");
    c.le_ctrlVideoIpPort2->setText(QString::number(port));
    w->OnOpenVideo2();
    QVERIFY(WaitUntil([&] { return w->m_video[1].playing; }, 5000));
    QCOMPARE(w->m_video[0].ingest().handle, 0);  // no UDP-422 socket: a plain UDP stream
    QCOMPARE(c.pushButton_23->text(), QString("关闭"));
    const auto d1 = w->m_video[1].stats().drawn;
    QVERIFY(WaitUntil([&] { return w->m_video[1].stats().drawn > d1 + 15; }, 10000));
    QCOMPARE(int(w->m_video[0].frameQueue().size()), 0);
    w->OnOpenVideo2();
    QVERIFY(!w->m_video[1].playing);
    QCOMPARE(c.pushButton_23->text(), QString("连接"));
}

void TstVideoStation::pacingThroughFrameEvents()
{
    Vistrel* w = m_w.get();
    JitterSettings js;
    js.startCount = 3;
    w->m_video[0].frameQueue().setSettings(js);
    // Window 1 as connected to "UDP 422" (the pacing path), fed by frame events.
    w->m_video[0].playing = true;
    w->m_video[0].streamType = STREAM_UDP_422;
    AVFrame* f = av_frame_alloc();
    f->format = 0;
    f->width = 64;
    f->height = 48;
    QVERIFY(av_frame_get_buffer(f, 0) == 0);
    auto post = [&] {
        QCoreApplication::postEvent(w, new QMyEvent(EVT_VIDEO_FRAME, nullptr, NewDecodedFrameRecord(f, 25, 100, w->ui.videoWin1), 0));
        QCoreApplication::processEvents();
    };
    post();
    post();
    QCOMPARE(int(w->m_video[0].frameQueue().size()), 2);
    QCOMPARE(w->m_video[0].m_paceTimerId, 0);  // two frames wait
    post();
    QVERIFY(w->m_video[0].m_paceTimerId != 0);  // the third starts pacing
    const auto d0 = w->m_video[0].stats().drawn;
    QVERIFY(WaitUntil([&] { return w->m_video[0].frameQueue().size() == 0; }, 2000));
    QVERIFY(w->m_video[0].stats().drawn >= d0 + 2);
    // Disconnect drains the queue and stops pacing.
    post();
    post();
    w->m_video[0].playing = true;
    w->OnOpenVideo1();
    QCOMPARE(int(w->m_video[0].frameQueue().size()), 0);
    QCOMPARE(w->m_video[0].m_paceTimerId, 0);
    QCOMPARE(w->m_video[0].frameQueue().fps(), js.fpsInit);
    av_frame_free(&f);
}

void TstVideoStation::framesDroppedWhileTheWindowFallsBehind()
{
    Vistrel* w = m_w.get();
    auto& c = w->connectionForm();
    const int port = FreeUdpPort();
    StreamSender s;
    QVERIFY(s.start("h264", port, 30));
    c.cbb_stream_type->setCurrentIndex(1);
    c.comboBox_2->setEditText("127.0.0.1");
    c.le_ctrlVideoIpPort1->setText(QString::number(port));
    w->OnOpenVideo1();
    QVERIFY(WaitUntil([&] { return w->m_video[0].playing; }, 5000));
    const auto d0 = w->m_video[0].stats().drawn;
    QVERIFY(WaitUntil([&] { return w->m_video[0].stats().drawn > d0 + 5; }, 10000));
    // The GUI thread stalls for 1.5 s: frames queue only up to the bound, the rest are dropped.
    const auto dropped0 = VideoFramesDroppedAtHandOff();
    QTest::qSleep(1500);
    QVERIFY(PendingVideoFrameEvents() <= 12);
    QVERIFY(VideoFramesDroppedAtHandOff() > dropped0 + 10);
    const int waiting = PendingVideoFrameEventsOf(w->ui.videoWin1);
    QVERIFY(waiting >= 10);
    const auto superseded0 = w->m_video[0].stats().superseded;
    // It catches up, drawing only the newest of the waiting frames, and draws again.
    const auto d1 = w->m_video[0].stats().drawn;
    QVERIFY(WaitUntil([&] { return w->m_video[0].stats().drawn > d1 + 20; }, 10000));
    QVERIFY2(w->m_video[0].stats().superseded >= superseded0 + waiting - 1,
             qPrintable(QString("%1 skipped of %2 waiting").arg(w->m_video[0].stats().superseded - superseded0).arg(waiting)));
    w->OnOpenVideo1();
}

void TstVideoStation::pointAt(VideoWindow& v, int port)
{
    auto& c = m_w->connectionForm();
    if (v.number() == 1)
        c.comboBox_2->setEditText("127.0.0.1");
    else
        c.le_ctrlVideoIpAddr2->setText("127.0.0.1");
    (v.number() == 1 ? c.le_ctrlVideoIpPort1 : c.le_ctrlVideoIpPort2)->setText(QString::number(port));
}

void TstVideoStation::windowWithoutPicturesSaysSo_data()
{
    VideoWindowRows();
}

void TstVideoStation::windowWithoutPicturesSaysSo()
{
    // A window whose port receives nothing is connected in the operator's eyes (its button
    // closes it), but the status bar says it waits for pictures, not that it is connected; a
    // recording begun then says in the window's tip that no picture has come yet, and the status
    // bar does not say it records. Once the stream comes, the window is connected and records.
    QFETCH(int, window);
    Vistrel* w = m_w.get();
    auto& c = w->connectionForm();
    VideoWindow& v = w->m_video[window - 1];
    const QString name = QString::fromUtf8("视频%1").arg(window);
    const int port = FreeUdpPort();
    c.cbb_stream_type->setCurrentIndex(STREAM_UDP_RAW);
    pointAt(v, port);
    QTest::mouseClick(v.setup().connectButton, Qt::LeftButton);
    const auto close = qScopeGuard([&] {  // also when a check fails: the next row starts closed
        if (w->ui.action_ctrlRec->isChecked())
            w->ui.action_ctrlRec->trigger();
        if (w->m_notifyRec)
            w->m_notifyRec->hide();
        if (w->m_recordWarning)
            w->m_recordWarning->close();
        if (v.playing)
            QTest::mouseClick(v.setup().connectButton, Qt::LeftButton);
    });
    QVERIFY(WaitUntil([&] { return v.playing && !v.Connecting(); }, 10000));
    QCOMPARE(v.setup().connectButton->text(), QString::fromUtf8("关闭"));
    QVERIFY2(statusText().contains(name + QString::fromUtf8("等待图像")) && !statusText().contains(name + QString::fromUtf8("已连接")),
             qPrintable(statusText()));
    QVERIFY(!w->HasVideoSignal(window));  // the window says "No Signal" till its pictures come

    w->ui.action_ctrlRec->trigger();  // F9
    QVERIFY(w->ui.action_ctrlRec->isChecked());
    const QString noPicture = QString::fromUtf8("未在录像：尚未收到图像");
    QVERIFY2(WaitUntil([&] { return v.tip()->isVisible() && v.tip()->timeText()->text() == noPicture; }, 5000),
             qPrintable(v.tip()->timeText()->text()));
    QVERIFY2(!statusText().contains(name + QString::fromUtf8("录制中")), qPrintable(statusText()));

    StreamSender s;
    QVERIFY(s.start("h264", port, 60));
    QVERIFY2(WaitUntil([&] { return statusText().contains(name + QString::fromUtf8("已连接")); }, 20000), qPrintable(statusText()));
    QVERIFY(w->HasVideoSignal(window));
    QVERIFY2(WaitUntil([&] { return statusText().contains(name + QString::fromUtf8("录制中")); }, 30000), qPrintable(statusText()));
    QVERIFY(WaitUntil([&] { return !v.tip()->recIcon()->isHidden() && v.tip()->timeText()->text() != noPicture; }, 5000));
    w->ui.action_ctrlRec->trigger();  // F9 stops: the notice names the file
    QVERIFY(!w->ui.action_ctrlRec->isChecked());
    QVERIFY(w->m_notifyRec && w->m_notifyRec->isVisible());
    QVERIFY(!w->m_recordWarning || !w->m_recordWarning->isVisible());
}

void TstVideoStation::watchdogLeavesAStreamThatCameBack_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("type");
    QTest::newRow("window 1, UDP TS") << 1 << "ts" << int(STREAM_UDP_TS);
    QTest::newRow("window 2, UDP TS") << 2 << "ts" << int(STREAM_UDP_TS);
    QTest::newRow("window 2, UDP Raw") << 2 << "h264" << int(STREAM_UDP_RAW);
}

void TstVideoStation::watchdogLeavesAStreamThatCameBack()
{
    // The stream comes (back) just before the watchdog's tick, before its first picture is
    // drawn: the window is not reopened, and the recording that waited for it stays in its file.
    QFETCH(int, window);
    QFETCH(QString, kind);
    QFETCH(int, type);
    Vistrel* w = m_w.get();
    auto& c = w->connectionForm();
    VideoWindow& v = w->m_video[window - 1];
    const int port = FreeUdpPort();
    c.cbb_stream_type->setCurrentIndex(type);
    pointAt(v, port);
    QTest::mouseClick(v.setup().connectButton, Qt::LeftButton);
    const auto close = qScopeGuard([&] {
        WaitUntil([&] { return !v.Connecting(); }, 10000);  // a reopen under way finishes first
        if (w->ui.action_ctrlRec->isChecked())
            w->ui.action_ctrlRec->trigger();
        if (w->m_notifyRec)
            w->m_notifyRec->hide();
        if (w->m_recordWarning)
            w->m_recordWarning->close();
        if (v.playing)
            QTest::mouseClick(v.setup().connectButton, Qt::LeftButton);
    });
    QVERIFY(WaitUntil([&] { return v.playing && !v.Connecting() && v.player > 0; }, 10000));
    w->ui.action_ctrlRec->trigger();  // F9: the file waits for the stream's first picture
    QVERIFY(v.recording);
    RecordStatus before;
    QVERIFY(GetRecdStatus(v.player, &before) && before.recording);
    v.OnWatchdogTick();  // a whole period without a picture or a byte: reopened
    QVERIFY(WaitUntil([&] { return !v.Connecting() && v.player > 0 && v.recording; }, 10000));
    const int player = v.player;
    QVERIFY(GetRecdStatus(player, &before) && before.recording);

    StreamSender s;
    QVERIFY(s.start(kind, port, 60));
    // The player reads the stream's pictures while the GUI thread is held here: none of them is
    // drawn before the tick.
    PlayStats ps;
    QElapsedTimer t;
    t.start();
    while (!(GetPlayStats(player, &ps) && ps.videoPackets > 0) && t.elapsed() < 20000)
        QThread::msleep(5);
    QVERIFY2(ps.videoPackets > 0, "the stream never came");
    QVERIFY(!v.pictureCame);
    v.OnWatchdogTick();
    QCOMPARE(v.player, player);       // not reopened
    QVERIFY(!v.Connecting());
    QVERIFY(v.recording);
    const auto d0 = v.stats().drawn;
    QVERIFY(WaitUntil([&] { return v.stats().drawn > d0 + 10; }, 20000));
    RecordStatus after;
    QVERIFY(WaitUntil([&] { return GetRecdStatus(player, &after) && after.started; }, 10000));
    QCOMPARE(QString::fromStdString(after.path), QString::fromStdString(before.path));
    v.OnWatchdogTick();  // pictures came in the period: left alone
    QCOMPARE(v.player, player);
}

void TstVideoStation::reopensWithoutPictureKeepTheRecordingsWait_data()
{
    VideoWindowRows();
}

void TstVideoStation::reopensWithoutPictureKeepTheRecordingsWait()
{
    // A recording waits for a stream that does not come; the watchdog reopens the window again
    // and again, each reopen getting no picture: the recording's wait runs from its start, not
    // from the last reopen.
    QFETCH(int, window);
    Vistrel* w = m_w.get();
    auto& c = w->connectionForm();
    VideoWindow& v = w->m_video[window - 1];
    c.cbb_stream_type->setCurrentIndex(STREAM_UDP_RAW);
    pointAt(v, FreeUdpPort());
    QTest::mouseClick(v.setup().connectButton, Qt::LeftButton);
    const auto close = qScopeGuard([&] {
        WaitUntil([&] { return !v.Connecting(); }, 10000);  // a reopen under way finishes first
        if (w->ui.action_ctrlRec->isChecked())
            w->ui.action_ctrlRec->trigger();
        if (w->m_notifyRec)
            w->m_notifyRec->hide();
        if (w->m_recordWarning)
            w->m_recordWarning->close();
        if (v.playing)
            QTest::mouseClick(v.setup().connectButton, Qt::LeftButton);
    });
    QVERIFY(WaitUntil([&] { return v.playing && !v.Connecting() && v.player > 0; }, 10000));
    w->ui.action_ctrlRec->trigger();  // F9
    QVERIFY(v.recording);
    QElapsedTimer sinceFirst;
    v.OnWatchdogTick();
    sinceFirst.start();
    QVERIFY(WaitUntil([&] { return !v.Connecting() && v.player > 0 && v.recording; }, 10000));
    for (int i = 0; i < 2; ++i) {
        const int player = v.player;
        v.OnWatchdogTick();
        QVERIFY(WaitUntil([&] { return !v.Connecting() && v.player > 0 && v.recording; }, 10000));
        QVERIFY(v.player != player);  // reopened
    }
    QVERIFY(v.recordHeldFor.isValid());
    QVERIFY2(v.recordHeldFor.nsecsElapsed() > sinceFirst.nsecsElapsed(),
             qPrintable(QString("the wait runs %1 ms, the first reopen was %2 ms ago")
                            .arg(v.recordHeldFor.elapsed()).arg(sinceFirst.elapsed())));
}

void TstVideoStation::takenPortIsTold_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<int>("type");
    for (int window = 1; window <= 2; ++window) {
        QTest::addRow("window %d, UDP Raw", window) << window << int(STREAM_UDP_RAW);
        QTest::addRow("window %d, UDP 422", window) << window << int(STREAM_UDP_422);
        QTest::addRow("window %d, UDP TS", window) << window << int(STREAM_UDP_TS);
    }
}

void TstVideoStation::takenPortIsTold()
{
    // Another program holds the port: the window is not connected, and a box says which
    // window, which port and the system's reason, as for the control link's port.
    QFETCH(int, window);
    QFETCH(int, type);
    Vistrel* w = m_w.get();
    auto& c = w->connectionForm();
    VideoWindow& v = w->m_video[window - 1];
    QUdpSocket taken;
    const int port = test_support::ReservePort();
    QVERIFY(port > 0);
    QVERIFY(taken.bind(QHostAddress::AnyIPv4, quint16(port), QAbstractSocket::DontShareAddress));
    c.cbb_stream_type->setCurrentIndex(type);
    pointAt(v, port);
    QTest::mouseClick(v.setup().connectButton, Qt::LeftButton);
    QVERIFY(WaitUntil([&] { return !v.Connecting() && w->m_recordWarning && w->m_recordWarning->isVisible(); }, 10000));
    const QString said = test_support::DialogLabelText(w->m_recordWarning).remove(QChar(0x200B));
    w->m_recordWarning->close();
    QVERIFY2(said.contains(QString::fromUtf8("视频%1：无法打开UDP端口%2").arg(window).arg(port))
                 && said.contains(QString::fromLocal8Bit(std::strerror(EADDRINUSE))),
             qPrintable(said));
    QVERIFY(!v.playing);
    QCOMPARE(v.setup().connectButton->text(), QString::fromUtf8("连接"));
    QVERIFY2(!statusText().contains(QString::fromUtf8("视频%1").arg(window)), qPrintable(statusText()));
    QTRY_VERIFY_WITH_TIMEOUT(!w->m_recordWarning, 5000);  // gone before the next row opens its own
}

void TstVideoStation::cleanupTestCase()
{
    CloseVideoStation(m_w);
}

QTEST_MAIN(TstVideoStation)
#include "tst_video_station.moc"
