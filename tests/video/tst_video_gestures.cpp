// Gestures on the video windows against the payload simulator over UDP: a drag sends servo
// speeds from its length and direction and stops on release, a click on window 1 tracks the
// clicked video pixel, a right click stops tracking, the wheel zooms each window's camera.
#include <QApplication>
#include <QComboBox>
#include <QJsonObject>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QWheelEvent>

#include "MyAppConfig.h"
#include "PlayerSettingsDlg.h"
#include "QMyVideoWidget.h"
#include "linkui_support.h"
#include "sim_frames.h"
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
    int fw = 0, fh = 0;
    w->GetVideoFrameSize(fw, fh);
    QCOMPARE(QSize(fw, fh), QSize(1920, 1080));  // no frame drawn yet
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
    mouse(v, QEvent::MouseMove, from, Qt::NoButton, Qt::LeftButton);        // takes the origin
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

void TstVideoGestures::clicksTrackOnWindow1Only()
{
    QMyVideoWidget* v1 = w->ui.videoWin1;
    QMyVideoWidget* v2 = w->ui.videoWin2;
    // A press and release without a move is a click: the centre of a 1920 x 1080 picture in
    // 800 x 600 is video pixel (0, 0); (400, 50) is in the band above the picture.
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
    QCOMPARE(frames(), (QStringList{"3a:00000000", "3a:40fc1a02", "3b:00000000"}));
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

void TstVideoGestures::cleanupTestCase()
{
    w->close();
    w.reset();
    sim.stop();
}

QTEST_MAIN(TstVideoGestures)
#include "tst_video_gestures.moc"
