// Gestures on the video windows against the payload simulator over UDP: a drag sends servo
// speeds from its length and direction and stops on release, a click on window 1 tracks the
// clicked video pixel, a right click stops tracking, the wheel zooms each window's camera. Each
// window's gestures use that window's own facts: its picture size maps its clicks, its drag is
// thinned, the wheel over its drag markers zooms its camera.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScopeGuard>
#include <QTest>
#include <QWheelEvent>

#include "MyAppConfig.h"
#include "window_rows.h"
#include "MyTransDlg.h"
#include "PlayerSettingsDlg.h"
#include "QMyVideoWidget.h"
#include "linkui_support.h"
#include "sim_frames.h"
#include "video_geometry.h"
#include "vistrel.h"

class TstVideoGestures : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void dragSendsSpeedsAndStops_data();
    void dragSendsSpeedsAndStops();
    void clicksTrackOnWindow1Only();
    void wheelZoomsEachWindow();
    void hidingTheWindowEndsTheDrag();
    void movesTakenAsOneStillDrag();
    void wheelOverTheMarkersZoomsTheDraggedWindow();
    void dragOnEitherWindowIsThinned_data();
    void dragOnEitherWindowIsThinned();
    void clicksMapWithTheirWindowsPicture();
    void clicksMapOntoTheDrawnPicture_data();
    void clicksMapOntoTheDrawnPicture();
    void cleanupTestCase();

private:
    void mouse(QWidget* w, QEvent::Type t, QPoint p, Qt::MouseButton b, Qt::MouseButtons held);
    void wheel(QWidget* w, QPoint angle);
    // Variable frames other than the navigation record and fences, as "code:data" in hex.
    QStringList frames() const;
    // Waits until the commands' stops are out, then fences the link.
    bool settled();
    std::unique_ptr<Vistrel> w;
    SimPeer sim;
};

void TstVideoGestures::mouse(QWidget* target, QEvent::Type t, QPoint p, Qt::MouseButton b, Qt::MouseButtons held)
{
    QMouseEvent e(t, QPointF(p), QPointF(target->mapToGlobal(p)), b, held, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

void TstVideoGestures::wheel(QWidget* target, QPoint angle)
{
    const QPoint p(target->width() / 2, target->height() / 2);
    QWheelEvent e(QPointF(p), QPointF(target->mapToGlobal(p)), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &e);
}

QStringList TstVideoGestures::frames() const
{
    return test_support::VarFrameTexts(sim.frames(), [](const QJsonObject& f) {
        return f.value("code").toInt() != 0x402 && f.value("code").toInt() != kFenceCode;
    });
}

bool TstVideoGestures::settled()
{
    PayloadLink& link = w->link();
    return SimPeer::waitUntil([&] { return link.m_cmdStopTimerId == 0 && link.m_zoomStopTimers.isEmpty(); }, 10000)
           && Fence(w.get(), sim);
}

void TstVideoGestures::initTestCase()
{
    w = MakeStation();
    QApplication::instance()->installEventFilter(w.get());  // as at start-up: the overlay's wheel
    QVERIFY(sim.start({"payload", "--transport", "udp", "--print"}));
    // Send-once mode, as the settings dialog offers it.
    w->AppConfig()->send_single = true;
    for (QRadioButton* r : w->m_settingsDlg->findChildren<QRadioButton*>())
        if (r->text() == QStringLiteral("单次"))
            r->setChecked(true);
    w->StartSendTimers();
    QVERIFY(w->m_settingsDlg->isSendSingle());
    Ui_ui_connection& c = w->m_uiConnection;
    c.radioButton_13->setChecked(true);
    c.cbb_ctrlConnIpAddr->setText("127.0.0.1");
    c.cbb_ctrlConnIpPort->setText(QString::number(sim.port()));
    c.comboBox->setEditable(true);
    c.comboBox->setEditText("127.0.0.1");
    c.cbb_ctrlConnLocalPort->setText(QString::number(FreeUdpPort()));
    QTest::mouseClick(c.pushButton_26, Qt::LeftButton);
    QCOMPARE(w->link().m_linkState, 2);
    w->SetVideoDisplayMode(2);  // both windows
    w->ui.videoWin1->setFixedSize(800, 600);
    QVERIFY(SimPeer::waitUntil([&] { return w->ui.videoWin1->width() == 800 && w->ui.videoWin2->isVisible(); }, 3000));
    for (VideoWindow& v : w->m_video)
        QCOMPARE(v.PictureSize(), QSize(1920, 1080));  // no frame drawn yet
    QCOMPARE(w->ui.videoWin1->windowNumber(), 1);      // from the windows' set-up
    QCOMPARE(w->ui.videoWin2->windowNumber(), 2);
}

void TstVideoGestures::init()
{
    QVERIFY(settled());  // stops and zoom stops of the previous step are out
    // The link lets one drag speed frame out per throttle interval, from one drag to the next
    // as well: each step starts that long after the last one went (here the time itself is
    // the behaviour).
    QTest::qWait(DragThrottle::kIntervalMs + 10);
    sim.clear();
}

void TstVideoGestures::dragSendsSpeedsAndStops_data()
{
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QString>("speed");
    // From (400, 300) in an 800 x 600 window; speeds are little-endian yaw, pitch.
    QTest::newRow("right half, up quarter: 20, 10") << QPoint(800, 150) << "70:14000a00";
    QTest::newRow("left quarter, down half: -10, -20") << QPoint(200, 600) << "70:f6ffecff";
    QTest::newRow("beyond the edge: 60, -60") << QPoint(1600, 1200) << "70:3c00c4ff";
}

void TstVideoGestures::dragSendsSpeedsAndStops()
{
    QFETCH(QPoint, to);
    QFETCH(QString, speed);
    QMyVideoWidget* v = w->ui.videoWin1;
    const QPoint from(400, 300);
    mouse(v, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    mouse(v, QEvent::MouseMove, from, Qt::NoButton, Qt::LeftButton);
    mouse(v, QEvent::MouseMove, from + QPoint(8, 0), Qt::NoButton, Qt::LeftButton);
    QVERIFY(!v->isDragging());                                               // 8 px: nothing yet
    mouse(v, QEvent::MouseMove, from + QPoint(11, 0), Qt::NoButton, Qt::LeftButton);
    QVERIFY(v->isDragging());                                                // 11 px: dragging
    QVERIFY(w->m_markerStart->isVisible());
    QVERIFY(Fence(w.get(), sim));
    QVERIFY(frames().isEmpty());  // the move that starts a drag sends nothing
    mouse(v, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    QVERIFY(w->m_markerEnd->isVisible());
    QVERIFY(sim.waitFrames([](const QJsonObject& f) { return IsVar(f, 0x70); }, 1, 3000));
    mouse(v, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    QVERIFY(!v->isDragging());
    QVERIFY(!w->m_markerStart->isVisible() && !w->m_markerEnd->isVisible());
    QVERIFY(sim.waitFrames([](const QJsonObject& f) { return IsVar(f, 0x70); }, 2, 3000));
    QVERIFY(settled());
    QCOMPARE(frames(), (QStringList{speed, "70:00000000"}));  // the speed, then the stop; no track
}

void TstVideoGestures::movesTakenAsOneStillDrag()
{
    // A busy station gets the moves of a drag as one, at its end: the drag runs from where the
    // button went down, in either window, and no track command goes out at its release.
    for (QMyVideoWidget* v : {w->ui.videoWin1, w->ui.videoWin2}) {
        // What a failed check saw: the window, its size and place, and what the markers show.
        const auto seen = [&](const char* what) {
            return QString("window %1 (%2x%3 at %4,%5, shown: %6): %7; start marker %8, end marker %9")
                .arg(v->windowNumber())
                .arg(v->width())
                .arg(v->height())
                .arg(v->mapToGlobal(QPoint()).x())
                .arg(v->mapToGlobal(QPoint()).y())
                .arg(v->isVisible() ? "yes" : "no")
                .arg(what)
                .arg(w->m_markerStart->isVisible() ? "shown" : "hidden")
                .arg(w->m_markerEnd->isVisible() ? "shown" : "hidden");
        };
        mouse(v, QEvent::MouseButtonPress, QPoint(400, 300), Qt::LeftButton, Qt::LeftButton);
        mouse(v, QEvent::MouseMove, QPoint(700, 400), Qt::NoButton, Qt::LeftButton);
        QVERIFY2(v->isDragging(), qPrintable(seen("a press at (400, 300) and one move to (700, 400) began no drag")));
        QVERIFY2(w->m_markerStart->isVisible() && w->m_markerEnd->isVisible(),
                 qPrintable(seen("dragging, but the markers do not both show")));
        mouse(v, QEvent::MouseButtonRelease, QPoint(700, 400), Qt::LeftButton, Qt::NoButton);
        QVERIFY2(!v->isDragging(), qPrintable(seen("the release at (700, 400) did not end the drag")));
    }
    QVERIFY2(settled(), qPrintable("the link did not settle; frames sent: " + frames().join(' ')));
    for (const QString& f : frames())
        QVERIFY2(!f.startsWith("3a:"), qPrintable(frames().join(' ')));
}

void TstVideoGestures::clicksTrackOnWindow1Only()
{
    QMyVideoWidget* v1 = w->ui.videoWin1;
    QMyVideoWidget* v2 = w->ui.videoWin2;
    // A press and release without a move is a click: a 1920 x 1080 picture in 800 x 600 is
    // drawn 800 x 449 at (0, 75), so the widget's centre (400, 300) shows video pixel (0, -1);
    // (400, 50) is in the band above the picture.
    mouse(v1, QEvent::MouseButtonPress, QPoint(400, 300), Qt::LeftButton, Qt::LeftButton);
    mouse(v1, QEvent::MouseButtonRelease, QPoint(400, 300), Qt::LeftButton, Qt::NoButton);
    mouse(v1, QEvent::MouseButtonPress, QPoint(400, 50), Qt::LeftButton, Qt::LeftButton);
    mouse(v1, QEvent::MouseButtonRelease, QPoint(400, 50), Qt::LeftButton, Qt::NoButton);
    // (0, 76): the picture's top-left corner region, x -960, y 538.
    mouse(v1, QEvent::MouseButtonRelease, QPoint(0, 76), Qt::LeftButton, Qt::NoButton);
    mouse(v2, QEvent::MouseButtonRelease, QPoint(100, 100), Qt::LeftButton, Qt::NoButton);
    mouse(v2, QEvent::MouseButtonRelease, QPoint(100, 100), Qt::RightButton, Qt::NoButton);
    mouse(v1, QEvent::MouseButtonRelease, QPoint(10, 10), Qt::RightButton, Qt::NoButton);
    QVERIFY(settled());
    QCOMPARE(frames(), (QStringList{"3a:0000ffff", "3a:40fc1a02", "3b:00000000"}));
}

void TstVideoGestures::wheelZoomsEachWindow()
{
    w->m_podTelemetry[45] = 1;               // the payload reports the visible image as main
    wheel(w->ui.videoWin1, QPoint(0, 120));   // window 1, visible camera: zoom in
    QVERIFY2(sim.waitFrames([](const QJsonObject& f) { return IsVar(f, 0x45); }, 2, 3000),
             qPrintable(frames().join(' ')));  // + stop
    QVERIFY(settled());
    wheel(w->ui.videoWin1, QPoint(120, 0));   // horizontal only: zoom out
    QVERIFY(sim.waitFrames([](const QJsonObject& f) { return IsVar(f, 0x45); }, 4, 3000));
    QVERIFY(settled());
    wheel(w->ui.videoWin2, QPoint(0, 120));   // window 2: the infrared camera
    QVERIFY(sim.waitFrames([](const QJsonObject& f) { return IsVar(f, 0x50); }, 2, 3000));  // + stop
    QVERIFY(settled());
    const QStringList f = frames();
    QVERIFY2(f.size() >= 5, qPrintable(f.join(' ')));
    QCOMPARE(f, (QStringList{"45:01070000", "45:00000000", "45:02070000", "45:00000000", "50:0f000000", "50:00000000"}));
    w->m_podTelemetry[45] = 0;
}

void TstVideoGestures::hidingTheWindowEndsTheDrag()
{
    QMyVideoWidget* v = w->ui.videoWin1;
    mouse(v, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    mouse(v, QEvent::MouseMove, QPoint(100, 100), Qt::NoButton, Qt::LeftButton);
    mouse(v, QEvent::MouseMove, QPoint(200, 100), Qt::NoButton, Qt::LeftButton);
    mouse(v, QEvent::MouseMove, QPoint(300, 100), Qt::NoButton, Qt::LeftButton);
    QVERIFY(v->isDragging());
    QVERIFY(sim.waitFrames([](const QJsonObject& f) { return IsVar(f, 0x70); }, 1, 3000));
    v->hide();  // the release never comes
    QVERIFY(!v->isDragging());
    QVERIFY(sim.waitFrames([](const QJsonObject& f) { return IsVar(f, 0x70); }, 2, 3000));
    QVERIFY(settled());
    QCOMPARE(frames(), (QStringList{"70:0a000000", "70:00000000"}));
    v->show();
}

void TstVideoGestures::wheelOverTheMarkersZoomsTheDraggedWindow()
{
    // The drag markers lie over the video pair; the wheel over them zooms the camera of the
    // window being dragged, as the wheel over that window does.
    w->m_podTelemetry[45] = 1;  // visible image main: window 1 zooms with 0x45, window 2 with 0x50
    const auto restore = qScopeGuard([&] { w->m_podTelemetry[45] = 0; });
    struct Case {
        QMyVideoWidget* v;
        int code;
    };
    for (const Case& c : {Case{w->ui.videoWin2, 0x50}, Case{w->ui.videoWin1, 0x45}}) {
        QVERIFY(settled());
        QTest::qWait(DragThrottle::kIntervalMs + 10);
        sim.clear();
        mouse(c.v, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
        mouse(c.v, QEvent::MouseMove, QPoint(100, 100), Qt::NoButton, Qt::LeftButton);
        mouse(c.v, QEvent::MouseMove, QPoint(120, 100), Qt::NoButton, Qt::LeftButton);
        QVERIFY(c.v->isDragging());
        QVERIFY(w->m_markerOverlay->isVisible());
        wheel(w->m_markerOverlay, QPoint(0, 120));
        mouse(c.v, QEvent::MouseButtonRelease, QPoint(120, 100), Qt::LeftButton, Qt::NoButton);
        const int code = c.code;
        QVERIFY2(sim.waitFrames([code](const QJsonObject& f) { return IsVar(f, code); }, 2, 3000),
                 qPrintable(frames().join(' ')));  // + stop
        QVERIFY(settled());
        const QString zoomIn = QString("%1:%2").arg(code, 2, 16, QChar('0')).arg(code == 0x50 ? "0f000000" : "01070000");
        const QString zoomStop = QString("%1:00000000").arg(code, 2, 16, QChar('0'));
        QCOMPARE(frames().join(QChar(32)), (QStringList{zoomIn, zoomStop}).join(QChar(32)));  // no speed was asked for: no stop
    }
}

void TstVideoGestures::dragOnEitherWindowIsThinned_data()
{
    VideoWindowRows();
}

void TstVideoGestures::dragOnEitherWindowIsThinned()
{
    // A drag asks for a speed on every mouse move; the link lets one out per throttle interval,
    // whichever window is dragged.
    QFETCH(int, window);
    QMyVideoWidget* v = window == 1 ? w->ui.videoWin1 : w->ui.videoWin2;
    // However long the machine takes over the moves, no more speeds go out than one per throttle
    // interval they spanned, and the first.
    constexpr int kMoves = 10;
    QElapsedTimer t;
    t.start();
    mouse(v, QEvent::MouseButtonPress, QPoint(100, 100), Qt::LeftButton, Qt::LeftButton);
    mouse(v, QEvent::MouseMove, QPoint(100, 100), Qt::NoButton, Qt::LeftButton);
    mouse(v, QEvent::MouseMove, QPoint(120, 100), Qt::NoButton, Qt::LeftButton);
    QVERIFY(v->isDragging());
    for (int i = 1; i <= kMoves; ++i)
        mouse(v, QEvent::MouseMove, QPoint(120 + 10 * i, 100), Qt::NoButton, Qt::LeftButton);
    const qint64 apart = t.elapsed();
    mouse(v, QEvent::MouseButtonRelease, QPoint(120 + 10 * kMoves, 100), Qt::LeftButton, Qt::NoButton);
    QVERIFY(sim.waitFrames([](const QJsonObject& f) { return test_support::VarFrameText(f) == "70:00000000"; }, 1, 3000));
    QVERIFY(settled());
    const QStringList f = frames();
    int speeds = 0;
    for (const QString& s : f)
        speeds += s.startsWith("70:") && s != "70:00000000";
    const qint64 allowed = apart / DragThrottle::kIntervalMs + 1;
    QVERIFY2(speeds >= 1 && speeds <= allowed && f.last() == "70:00000000",
             qPrintable(QString("%1 speeds for %2 moves in %3 ms (at most %4): %5")
                            .arg(speeds).arg(kMoves).arg(apart).arg(allowed).arg(f.join(' '))));
}

void TstVideoGestures::clicksMapWithTheirWindowsPicture()
{
    // A day camera in window 1 (1920 x 1080) and a thermal one in window 2 (640 x 512), both
    // windows 960 x 540: a click at (720, 270) lies at (480, -1) of window 1's picture (drawn
    // 960 x 539 at (0, 0): the float aspect makes 960 / a fall just below 540) and at (228, 0)
    // of window 2's (drawn at (142, 0) 675 x 540), whichever window drew last. Window 1's click goes to the tracker;
    // window 2's click tracks nothing, its mapping is read from the widget.
    QMyVideoWidget* v1 = w->ui.videoWin1;
    QMyVideoWidget* v2 = w->ui.videoWin2;
    const QSize was = v1->size();
    v1->setFixedSize(960, 540);
    v2->setFixedSize(960, 540);
    struct Sender {
        QProcess p;
        ~Sender()
        {
            p.kill();
            p.waitForFinished(5000);
        }
    } s1, s2;
    const auto restore = qScopeGuard([&] {
        for (VideoWindow& v : w->m_video)
            if (v.playing)
                v.Toggle();
        v2->setMinimumSize(0, 0);
        v2->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        v1->setFixedSize(was);
    });
    QVERIFY(SimPeer::waitUntil([&] { return v1->size() == QSize(960, 540) && v2->size() == QSize(960, 540); }, 3000));
    const int p1 = FreeUdpPort(), p2 = FreeUdpPort();
    const QString script = QStringLiteral(VISTREL_TEST_PEERS_DIR "/stream_sender.sh");
    s1.p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    s2.p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    s1.p.start("bash", {script, "live", "h264", QString::number(p1), "120", "1920x1080", "10"});
    s2.p.start("bash", {script, "live", "h264", QString::number(p2), "120", "640x512", "25"});
    QVERIFY(s1.p.waitForStarted(5000) && s2.p.waitForStarted(5000));
    Ui_ui_connection& c = w->m_uiConnection;
    c.cbb_stream_type->setCurrentIndex(STREAM_UDP_RAW);
    c.comboBox_2->setEditText("127.0.0.1");
    c.le_ctrlVideoIpPort1->setText(QString::number(p1));
    c.le_ctrlVideoIpAddr2->setText("127.0.0.1");
    c.le_ctrlVideoIpPort2->setText(QString::number(p2));
    w->m_video[0].Toggle();
    w->m_video[1].Toggle();
    VideoWindow& one = w->m_video[0];
    VideoWindow& two = w->m_video[1];
    QVERIFY(SimPeer::waitUntil([&] { return one.stats().drawn > 2 && two.stats().drawn > 2; }, 30000));
    QCOMPARE(one.PictureSize(), QSize(1920, 1080));
    QCOMPARE(two.PictureSize(), QSize(640, 512));
    QVERIFY(settled());
    sim.clear();
    const QPoint at(720, 270);
    for (int round = 0; round < 3; ++round) {
        // Window 2 drew last: window 1's click still maps with its own picture.
        const auto d2 = two.stats().drawn;
        QVERIFY(SimPeer::waitUntil([&] { return two.stats().drawn > d2; }, 10000));
        mouse(v1, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
        // Window 1 drew last: window 2 maps with its own picture.
        const auto d1 = one.stats().drawn;
        QVERIFY(SimPeer::waitUntil([&] { return one.stats().drawn > d1; }, 10000));
        QPoint p = at;
        v2->mapToVideo(p);
        QCOMPARE(p, QPoint(228, 0));
        mouse(v2, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);  // tracks nothing
    }
    QVERIFY(settled());
    QCOMPARE(frames(), (QStringList{"3a:e001ffff", "3a:e001ffff", "3a:e001ffff"}));
}

void TstVideoGestures::clicksMapOntoTheDrawnPicture_data()
{
    QTest::addColumn<int>("window");
    QTest::addColumn<QSize>("widget");
    QTest::addColumn<QSize>("picture");
    for (int n = 1; n <= int(std::extent<decltype(Vistrel::m_video)>::value); ++n) {
        // Bands above and below (an odd band height), and beside (the thermal camera).
        QTest::newRow(qPrintable(QStringLiteral("window %1, 1920x1080 in 801x608").arg(n)))
            << n << QSize(801, 608) << QSize(1920, 1080);
        QTest::newRow(qPrintable(QStringLiteral("window %1, 640x512 in 963x541").arg(n)))
            << n << QSize(963, 541) << QSize(640, 512);
    }
}

// A click maps onto the picture as the window drew it: the drawn picture is read from a grab of
// the window (testsrc2 is bright to its edges, the bands are black), and every pixel of it
// (its corners, its middle) maps to the picture pixels it shows, within a picture pixel; the
// band pixels next to it map outside the picture. On window 1 a click in the middle of what is
// drawn tracks the picture's middle.
void TstVideoGestures::clicksMapOntoTheDrawnPicture()
{
    QFETCH(int, window);
    QFETCH(QSize, widget);
    QFETCH(QSize, picture);
    QMyVideoWidget* v = window == 1 ? w->ui.videoWin1 : w->ui.videoWin2;
    QMyVideoWidget* other = window == 1 ? w->ui.videoWin2 : w->ui.videoWin1;
    w->AppConfig()->show_fps = false;  // no frame-rate line over the bands
    VideoWindow& view = w->m_video[window - 1];
    const QSize was = w->ui.videoWin1->size();
    struct Sender {
        QProcess p;
        ~Sender()
        {
            p.kill();
            p.waitForFinished(5000);
        }
    } sender;
    const auto restore = qScopeGuard([&] {
        if (view.playing)
            view.Toggle();
        w->ui.videoWin2->setMinimumSize(0, 0);
        w->ui.videoWin2->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        w->ui.videoWin1->setFixedSize(was);
    });
    v->setFixedSize(widget);
    other->setFixedSize(200, 200);
    QVERIFY(SimPeer::waitUntil([&] { return v->size() == widget && v->isVisible(); }, 3000));
    QCOMPARE(v->devicePixelRatioF(), 1.0);  // widget pixels are the grab's pixels
    const int port = FreeUdpPort();
    sender.p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sender.p.start("bash", {QStringLiteral(VISTREL_TEST_PEERS_DIR "/stream_sender.sh"), "live", "h264",
                            QString::number(port), "120",
                            QStringLiteral("%1x%2").arg(picture.width()).arg(picture.height()), "10"});
    QVERIFY(sender.p.waitForStarted(5000));
    Ui_ui_connection& c = w->m_uiConnection;
    c.cbb_stream_type->setCurrentIndex(STREAM_UDP_RAW);
    if (window == 1) {
        c.comboBox_2->setEditText("127.0.0.1");
        c.le_ctrlVideoIpPort1->setText(QString::number(port));
    } else {
        c.le_ctrlVideoIpAddr2->setText("127.0.0.1");
        c.le_ctrlVideoIpPort2->setText(QString::number(port));
    }
    const auto drawnBefore = view.stats().drawn;
    view.Toggle();
    QVERIFY(SimPeer::waitUntil([&] { return view.playing; }, 10000));
    // The stream's pictures drawn at the window's size.
    QVERIFY(SimPeer::waitUntil([&] { return view.PictureSize() == picture && view.stats().drawn > drawnBefore + 2; },
                               30000));
    const auto drawnNow = view.stats().drawn;
    QVERIFY(SimPeer::waitUntil([&] { return view.stats().drawn > drawnNow + 1; }, 10000));

    // The drawn picture: the bright pixels of the window.
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(v->winId()).toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(shot.size(), widget);
    int left = shot.width(), top = shot.height(), right = -1, bottom = -1;
    for (int y = 0; y < shot.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x) {
            const QRgb p = row[x];
            if (qMax(qRed(p), qMax(qGreen(p), qBlue(p))) > 100) {
                left = qMin(left, x);
                right = qMax(right, x);
                top = qMin(top, y);
                bottom = qMax(bottom, y);
            }
        }
    }
    const QRect drawn(QPoint(left, top), QPoint(right, bottom));
    QVERIFY2(drawn.isValid(), "nothing drawn in the window");
    // Letterboxed: one side whole, the picture's aspect.
    QVERIFY2(drawn.width() == widget.width() || drawn.height() == widget.height(),
             qPrintable(QStringLiteral("drawn at %1,%2 %3x%4").arg(left).arg(top).arg(drawn.width()).arg(drawn.height())));
    const double sx = double(picture.width()) / drawn.width();
    const double sy = double(picture.height()) / drawn.height();
    QVERIFY2(qAbs(sx - sy) < 0.02 * sx, qPrintable(QStringLiteral("drawn %1x%2").arg(drawn.width()).arg(drawn.height())));

    // Picture pixel (from the top-left) a widget pixel maps to; kOutsidePicture outside.
    auto mapped = [&](QPoint at) {
        QPoint p = at;
        v->mapToVideo(p);
        if (p.x() == kOutsidePicture || p.y() == kOutsidePicture)
            return QPoint(kOutsidePicture, kOutsidePicture);
        return QPoint(p.x() + picture.width() / 2, picture.height() / 2 - p.y());
    };
    const QList<QPoint> inside = {drawn.topLeft(), drawn.topRight(), drawn.bottomLeft(), drawn.bottomRight(),
                                  drawn.center(), QPoint(drawn.left() + 1, drawn.top() + 1),
                                  QPoint(drawn.right() - 1, drawn.bottom() - 1)};
    for (const QPoint& at : inside) {
        // The picture pixels the widget pixel shows, with a picture pixel of rounding.
        const double x0 = (at.x() - drawn.left()) * sx - 1, x1 = (at.x() - drawn.left() + 1) * sx + 1;
        const double y0 = (at.y() - drawn.top()) * sy - 1, y1 = (at.y() - drawn.top() + 1) * sy + 1;
        const QPoint got = mapped(at);
        QVERIFY2(got.x() >= x0 && got.x() <= x1 && got.y() >= y0 && got.y() <= y1,
                 qPrintable(QStringLiteral("widget pixel (%1, %2) of the picture drawn at (%3, %4) %5x%6 maps to "
                                           "picture pixel (%7, %8), it shows (%9..%10, %11..%12)")
                                .arg(at.x()).arg(at.y()).arg(left).arg(top).arg(drawn.width()).arg(drawn.height())
                                .arg(got.x()).arg(got.y()).arg(x0 + 1, 0, 'f', 1).arg(x1 - 1, 0, 'f', 1)
                                .arg(y0 + 1, 0, 'f', 1).arg(y1 - 1, 0, 'f', 1)));
    }
    QList<QPoint> outside;
    if (drawn.top() > 0)
        outside << QPoint(drawn.center().x(), drawn.top() - 1);
    if (drawn.bottom() < widget.height() - 1)
        outside << QPoint(drawn.center().x(), drawn.bottom() + 1);
    if (drawn.left() > 0)
        outside << QPoint(drawn.left() - 1, drawn.center().y());
    if (drawn.right() < widget.width() - 1)
        outside << QPoint(drawn.right() + 1, drawn.center().y());
    QVERIFY(!outside.isEmpty());
    for (const QPoint& at : outside)
        QVERIFY2(mapped(at) == QPoint(kOutsidePicture, kOutsidePicture),
                 qPrintable(QStringLiteral("band pixel (%1, %2) maps into the picture: (%3, %4)")
                                .arg(at.x()).arg(at.y()).arg(mapped(at).x()).arg(mapped(at).y())));

    if (window == 1) {
        // A click in the middle of the drawn picture tracks the picture's middle.
        QVERIFY(settled());
        sim.clear();
        const QPoint mid = drawn.center();
        mouse(v, QEvent::MouseButtonRelease, mid, Qt::LeftButton, Qt::NoButton);
        QVERIFY(settled());
        const QStringList f = frames();
        QCOMPARE(f.size(), 1);
        QVERIFY(f.first().startsWith(QLatin1String("3a:")));
        const QByteArray d = QByteArray::fromHex(f.first().mid(3).toLatin1());
        const int tx = int16_t(uint8_t(d[0]) | uint8_t(d[1]) << 8);
        const int ty = int16_t(uint8_t(d[2]) | uint8_t(d[3]) << 8);
        const double wantX = (mid.x() - drawn.left() + 0.5) * sx - picture.width() / 2.0;
        const double wantY = picture.height() / 2.0 - (mid.y() - drawn.top() + 0.5) * sy;
        QVERIFY2(qAbs(tx - wantX) <= sx / 2 + 1 && qAbs(ty - wantY) <= sy / 2 + 1,
                 qPrintable(QStringLiteral("tracks (%1, %2), the middle is (%3, %4)").arg(tx).arg(ty).arg(wantX).arg(wantY)));
    }
}

void TstVideoGestures::cleanupTestCase()
{
    QApplication::instance()->removeEventFilter(w.get());
    w->close();
    w.reset();
    sim.stop();
}

QTEST_MAIN(TstVideoGestures)
#include "tst_video_gestures.moc"
