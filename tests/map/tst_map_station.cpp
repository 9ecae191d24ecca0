// The station's maps fed by real peers: the target placemark follows the payload simulator's
// telemetry (float32 degrees on the wire: values exact in single precision), and the aircraft,
// its track and its sector follow the inertial unit on a pseudo-terminal, on both maps. The geo
// commands the operator gives on the map (a left press on the globe, the locate panel's buttons)
// arrive at the simulator as exactly the frames they should be, in both send modes, and their
// releases end them; a fence frame proves that nothing else was sent.
#include <QtTest>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include "MyTransDlg.h"
#include "QMapWidget.h"
#include "link_frames.h"
#include "linkui_support.h"
#include "map_harness.h"
#include "typed_fields.h"
#include "vistrel.h"

namespace {
// The three int32 fields of a geo-point block given as hex text.
QList<qint32> geoFields(const QString &hex)
{
    const QByteArray b = QByteArray::fromHex(hex.toLatin1());
    QList<qint32> out;
    for (int i = 0; i + 4 <= b.size() && i < 12; i += 4)
        out << qint32(uint32_t(uint8_t(b[i])) | uint32_t(uint8_t(b[i + 1])) << 8 | uint32_t(uint8_t(b[i + 2])) << 16 |
                      uint32_t(uint8_t(b[i + 3])) << 24);
    return out;
}
// The data block of a fixed frame (bytes 3 to 14) as hex text.
QString fixedBlock(const QJsonObject &f) { return f.value("raw").toString().mid(6, 24); }
} // namespace

class TstMapStation : public QObject {
    Q_OBJECT
    std::unique_ptr<Vistrel> w;
    SimPeer payload;

    QList<QMapWidget *> maps() const { return {w->m_mapMain, w->m_mapBottom}; }

    // Runs the inertial-unit sender at a position (until stopped) and reads it through the
    // panel's port.
    void runIns(double lon, double lat, double alt, double heading)
    {
        SimPeer ins;
        QVERIFY(ins.start({"ins", "--rate", "20", "--count", "0", "--lon", QString::number(lon, 'f', 7), "--lat",
                           QString::number(lat, 'f', 7), "--alt", QString::number(alt), "--heading",
                           QString::number(heading)},
                          60000));
        Ui_ui_connection &c = w->m_uiConnection;
        c.cbb_ctrlSerialNo_2->addItem(ins.ptyPath());
        c.cbb_ctrlSerialNo_2->setCurrentIndex(c.cbb_ctrlSerialNo_2->count() - 1);
        QTest::mouseClick(c.pushButton_28, Qt::LeftButton);
        QVERIFY(w->link().m_insSerialHandle > 0);
        for (QMapWidget *m : maps())
            QTRY_VERIFY_WITH_TIMEOUT(std::abs(m->m_lastPlanePos.x() - lon) < 1e-9 &&
                                         std::abs(m->m_lastPlanePos.y() - lat) < 1e-6,
                                     10000);
        QTest::mouseClick(c.pushButton_28, Qt::LeftButton);
        QCOMPARE(w->link().m_insSerialHandle, -1);
    }

    // The main map looking straight down from `range`, drawn once with that camera.
    QMapWidget *lookDown(double lon, double lat, double range)
    {
        QMapWidget *m = w->m_mapMain;
        m->m_manipulator->setViewpoint(globe::Viewpoint("", lon, lat, 0.0, 0.0, -90.0, range), 0.0);
        maptest::shot(m);
        return m;
    }
    // Every command frame the simulator recorded since the last clear, the fence markers and
    // idle fixed frames (no command) left out.
    QList<QJsonObject> commands() const
    {
        QList<QJsonObject> out;
        for (const QJsonObject &f : payload.frames())
            if (!IsVar(f, kFenceCode) && !(IsFixed(f) && f.value("code").toInt() == 0))
                out << f;
        return out;
    }
    // The window point of a ground point 3 km north-east of the view's centre, with the mouse
    // moved there (the readout follows).
    QPoint pointAt(QMapWidget *m, osg::Vec3d &ground)
    {
        ground = QMapWidget::destinationPoint(112.44, 33.75, 0.0, 45.0, 3000.0);
        const QPoint p = maptest::toWindow(m, ground.x(), ground.y(), 0.0, maptest::shot(m).height());
        QTest::mouseMove(m->glWidget(), p);
        [&] { QTRY_VERIFY_WITH_TIMEOUT(std::abs(m->m_pickLon - ground.x()) < 0.01, 10000); }();
        return p;
    }
    // Fields of a geo-point block against a ground point: within one pixel's ground size, height 0.
    void checkGround(const QList<qint32> &f, const osg::Vec3d &ground, double range)
    {
        QCOMPARE(f.size(), 3);
        const double m = maptest::pixelGround(w->m_mapMain, range);
        const double tolLat = m / 110900.0 * 1e7, tolLon = m / (111320.0 * std::cos(ground.y() * M_PI / 180.0)) * 1e7;
        QVERIFY2(std::abs(f[0] - ground.x() * 1e7) <= tolLon, qPrintable(QString::number(f[0])));
        QVERIFY2(std::abs(f[1] - ground.y() * 1e7) <= tolLat, qPrintable(QString::number(f[1])));
        QCOMPARE(f[2], 0);
    }
    // Opens the locate panel by a right click unless it is open.
    void openPanel(QMapWidget *m, const QPoint &p)
    {
        if (!m->locatePanel()->isVisible()) {
            QTest::mouseClick(m->glWidget(), Qt::RightButton, Qt::NoModifier, p);
            QTRY_VERIFY_WITH_TIMEOUT(m->locatePanel()->isVisible(), 10000);
        }
    }
    // Types a point into the panel's fields as the operator does.
    void typePoint(QMapWidget *m, const QString &lng, const QString &lat, const QString &alt)
    {
        for (auto pair : {std::make_pair(m->m_locateUi.edit_lng, lng), std::make_pair(m->m_locateUi.edit_lat, lat),
                          std::make_pair(m->m_locateUi.edit_alt, alt)}) {
            pair.first->clear();
            QTest::keyClicks(pair.first, pair.second);
            QCOMPARE(pair.first->text(), pair.second); // the validators take it
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(maptest::stageEarth());
        qApp->setQuitOnLastWindowClosed(false);
        w = MakeStation();
        qApp->installEventFilter(w.get());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->ui.action_map->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(w->m_mapMain && w->m_mapBottom, 20000);
        QVERIFY(w->m_mapMain->hasMap() && w->m_mapBottom->hasMap());

        QVERIFY(payload.start({"payload", "--transport", "udp", "--print"}, 60000));
        QVERIFY(ChooseSendSingle(w.get(), false)); // periodic frames tell the simulator where we are
        OpenUdpLinkTo(w.get(), payload.port());
        QCOMPARE(w->link().m_linkState, 2);
        QVERIFY(payload.waitFrames(IsFixed, 2, 3000));
    }
    void cleanupTestCase()
    {
        w->close();
        qApp->removeEventFilter(w.get());
        w.reset();
        payload.stop();
    }

    void targetFollowsTelemetry()
    {
        for (const auto &pos : {std::make_pair(113.125, 34.5), std::make_pair(-70.25, -12.125)}) {
            payload.command(QJsonObject{{"cmd", "telemetry"},
                                        {"count", 1},
                                        {"fields", QJsonObject{{"target_lon", pos.first}, {"target_lat", pos.second}}}});
            for (QMapWidget *m : maps()) {
                QTRY_VERIFY_WITH_TIMEOUT(std::abs(m->m_targetLon - pos.first) < 1e-9 &&
                                             std::abs(m->m_targetLat - pos.second) < 1e-6,
                                         5000);
                QCOMPARE(int(m->m_targetNodes.size()), 1);
                QVERIFY(std::abs(m->m_targetNodes[0]->getPosition().lon() - pos.first) < 1e-6);
            }
        }
    }

    void aircraftFollowsInertialUnit()
    {
        runIns(114.25, 30.5, 120, 45);
        for (QMapWidget *m : maps()) {
            QVERIFY(m->m_planeModel && m->m_planeModel->getModel());
            QCOMPARE(int(m->m_trackPoints.size()), 1);
            QCOMPARE(m->m_lastPlanePos.z(), 120.0);
            // The sector points along the unit's heading (45 degrees: north-east).
            const osg::Vec3d tip = m->m_headingLineNode->points().back();
            QVERIFY(tip.x() > 114.25 && tip.y() > 30.5);
        }
        runIns(114.26, 30.51, 130, 90);
        for (QMapWidget *m : maps()) {
            QCOMPARE(int(m->m_trackPoints.size()), 2);
            QCOMPARE(int(m->m_trackNodes.size()), 1);
            QCOMPARE(int(m->m_trackNodes[0]->points().size()), 2);
            const osg::Vec3d nose = m->m_planeModel->getLocalRotation() * osg::Vec3d(0, 1, 0);
            QVERIFY2(nose.x() > 0.999, "heading 90: nose east");
        }
    }

    // Send-once mode: a left press on the globe sends one geo-track frame for the point under it,
    // the release sends nothing more. A press off the globe sends nothing for the point picked
    // earlier, and says why. A click on the locate-target control flies to the target and sends
    // nothing.
    void globePressSingle()
    {
        QVERIFY(ChooseSendSingle(w.get(), true));
        const double range = 20000.0;
        QMapWidget *m = lookDown(112.44, 33.75, range);
        QVERIFY(m->isVisible());
        QWidget *gl = m->glWidget();
        osg::Vec3d ground;
        const QPoint p = pointAt(m, ground);
        QVERIFY(Fence(w.get(), payload));
        payload.clear();
        QTest::mousePress(gl, Qt::LeftButton, Qt::NoModifier, p);
        QVERIFY(payload.waitFrames([](const QJsonObject &f) { return IsVar(f, CMD_GEO_TRACK); }, 1, 5000));
        QTest::mouseRelease(gl, Qt::LeftButton, Qt::NoModifier, p);
        QTRY_VERIFY_WITH_TIMEOUT(!m->m_leftPressed, 5000);
        QVERIFY(Fence(w.get(), payload));
        QList<QJsonObject> sent = commands();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent[0].value("len").toInt(), 12);
        checkGround(geoFields(sent[0].value("data").toString()), ground, range);

        // Off the globe (a corner of the view from 6.9 Earth radii): nothing, with the reason.
        maptest::LogCapture log;
        lookDown(112.44, 33.75, 6.9 * 6378137.0);
        QVERIFY(std::isfinite(m->m_pickLon)); // a point picked earlier is there
        payload.clear();
        const QPoint corner(gl->width() - 6, gl->height() / 2 - 100);
        QTest::mousePress(gl, Qt::LeftButton, Qt::NoModifier, corner);
        QTRY_VERIFY_WITH_TIMEOUT(log.count("map: press off the globe: no geo-track sent") == 1, 5000);
        QTest::mouseRelease(gl, Qt::LeftButton, Qt::NoModifier, corner);
        QTRY_VERIFY_WITH_TIMEOUT(!m->m_leftPressed, 5000);
        QVERIFY(Fence(w.get(), payload));
        QCOMPARE(commands().size(), 0);

        // The locate-target control (first in the bar at the top left).
        globe::Control *locateControl = nullptr;
        for (const auto &c : globe::ControlCanvas::get(m->m_viewer.get())->controls())
            if (auto *box = dynamic_cast<globe::HBox *>(c.get()))
                for (const auto &child : box->children())
                    if (child->getName() == "locate_target")
                        locateControl = child.get();
        QVERIFY(locateControl);
        const globe::ControlRect r = locateControl->rect();
        const QPoint onControl(int(r.x + r.width / 2), int(r.y + r.height / 2));
        QTest::mouseClick(gl, Qt::LeftButton, Qt::NoModifier, onControl);
        QTRY_VERIFY_WITH_TIMEOUT(m->m_manipulator->isSettingViewpoint(), 5000);
        QVERIFY(Fence(w.get(), payload));
        QCOMPARE(commands().size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!m->m_manipulator->isSettingViewpoint(), 30000);
        const globe::Viewpoint vp = m->m_manipulator->getViewpoint();
        QVERIFY(std::abs(vp.focalPoint().lon() - m->m_targetLon) < 1e-9 && std::abs(vp.range() - 2000.0) < 1e-3);
    }

    // Send-once mode: the locate panel's buttons send the typed point as geo guide and geo
    // track (the single-precision example), one frame each; a value that cannot be converted
    // sends nothing and says so.
    void panelButtonsSingle()
    {
        QVERIFY(ChooseSendSingle(w.get(), true));
        QMapWidget *m = lookDown(112.44, 33.75, 20000.0);
        osg::Vec3d ground;
        openPanel(m, pointAt(m, ground));
        typePoint(m, "112.44", "33.75", "100");
        m->locatePanel()->grab().save("map_locate_panel.png");
        QVERIFY(Fence(w.get(), payload));
        payload.clear();
        QTest::mouseClick(m->m_locateUi.btn_geo_guid, Qt::LeftButton);
        QTest::mouseClick(m->m_locateUi.btn_geo_track, Qt::LeftButton);
        QVERIFY(Fence(w.get(), payload));
        QList<QJsonObject> sent = commands();
        QCOMPARE(sent.size(), 2);
        const QList<qint32> example{1124400024, 337500000, 1000};
        QVERIFY(IsVar(sent[0], CMD_GEO_GUIDE));
        QCOMPARE(geoFields(sent[0].value("data").toString()), example);
        QVERIFY(IsVar(sent[1], CMD_GEO_TRACK));
        QCOMPARE(geoFields(sent[1].value("data").toString()), example);

        // Half-typed latitude: refused with a message, nothing sent.
        ModalCloser closer;
        m->m_locateUi.edit_lat->setText("-");
        payload.clear();
        QTest::mouseClick(m->m_locateUi.btn_geo_guid, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!closer.texts.isEmpty(), 10000);
        QVERIFY2(closer.texts.first().contains(QString("输入值无效：纬度")), qPrintable(closer.texts.first()));
        QVERIFY(Fence(w.get(), payload));
        QCOMPARE(commands().size(), 0);
        m->m_locateUi.edit_lat->setText("33.75");

        // An empty altitude is no value: refused the same way, never sent as 0.
        closer.texts.clear();
        m->m_locateUi.edit_alt->clear();
        payload.clear();
        QTest::mouseClick(m->m_locateUi.btn_geo_track, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!closer.texts.isEmpty(), 10000);
        QVERIFY2(closer.texts.first().contains(QString("输入值为空：海拔")), qPrintable(closer.texts.first()));
        QVERIFY(Fence(w.get(), payload));
        QCOMPARE(commands().size(), 0);
        m->m_locateUi.edit_alt->setText("100");
    }

    // The locate panels' line edits, found from the panels (with every other line edit of the
    // station), are each a number of the reader of typed numbers; each left empty, holding words
    // or a number out of range, is refused by each of its buttons with a box naming it, and
    // nothing reaches the simulator.
    void locatePanelFields()
    {
        int lineEdits = 0, numbers = 0;
        const QStringList problems = UnregisteredLineEdits(w.get(), &lineEdits, &numbers);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
        ModalCloser closer;
        for (QMapWidget *m : maps()) {
            QVERIFY(m->locateFields());
            QCOMPARE(m->locateFields()->fields().size(), m->locatePanel()->findChildren<QLineEdit *>().size());
            int tried = 0;
            const QString failed = RefuseEveryTypedField(w.get(), payload, &closer, m->locateFields(),
                                                         [](const QLineEdit *) { return true; }, true, &tried);
            QVERIFY2(failed.isEmpty(), qPrintable(failed));
            QCOMPARE(tried, (2 * 3 + 2 + 1) * 6);  // six ways each, by lon, lat: 3 buttons; alt: 2; radius: 1
            tried = 0;
            const QString refused = AcceptEveryTypedField(w.get(), payload, &closer, m->locateFields(),
                                                          [](const QLineEdit *) { return true; }, true, &tried);
            QVERIFY2(refused.isEmpty(), qPrintable(refused));
            QCOMPARE(tried, 2 * 3 + 2 + 1);
        }
    }

    // A map input that sent nothing (a press off the globe, the marker button) ends nothing at
    // its release: the servo speed a direction button started and stopped gets no second stop.
    void releaseEndsOnlyItsOwn()
    {
        QVERIFY(ChooseSendSingle(w.get(), true));
        QMapWidget *m = lookDown(112.44, 33.75, 6.9 * 6378137.0);
        QWidget *gl = m->glWidget();
        openPanel(m, QPoint(gl->width() / 2, gl->height() / 2));
        typePoint(m, "112.44", "33.75", "100");
        m->m_locateUi.edit_radius->setText("100");  // the marker button reads it
        w->ui.radioButton_13->setChecked(true); // frame mode: the direction buttons send speeds
        w->ui.horizontalSlider->setMaximum(100);
        w->ui.horizontalSlider->setValue(20);
        auto *up = w->ui.tabWidget->findChild<QAbstractButton *>("pushButton_115");
        QVERIFY(up);
        QVERIFY(Fence(w.get(), payload));
        payload.clear();
        QTest::mouseClick(up, Qt::LeftButton);
        const QPoint corner(gl->width() - 6, gl->height() / 2 - 100);
        QTest::mousePress(gl, Qt::LeftButton, Qt::NoModifier, corner);
        QTest::mouseRelease(gl, Qt::LeftButton, Qt::NoModifier, corner);
        QTRY_VERIFY_WITH_TIMEOUT(!m->m_leftPressed, 5000);
        QTest::mouseClick(m->m_locateUi.btn_flag, Qt::LeftButton);
        QVERIFY(Fence(w.get(), payload));
        QStringList sent;
        for (const QJsonObject &f : commands())
            sent << QString::asprintf("%02x:", f.value("code").toInt()) + f.value("data").toString();
        QCOMPARE(sent, (QStringList{"70:00001400", "70:00000000"}));
        m->hidePanelLambda();
    }

    // With the status pane open over the bottom map, the map's own controls are out from under
    // it: a click given through the X server (which hands it to the topmost window at its
    // place) on the "plane center" box ticks it, and one on the locate-target control flies
    // the view to the target; the coordinate readout is out from under it too.
    void controlsBesideOpenPane()
    {
        QMapWidget *m = w->m_mapBottom;
        QVERIFY(m->isVisible());
        if (!w->ui.widget_stat->isVisible())
            w->m_btnStatPane->click();
        QVERIFY(QTest::qWaitForWindowExposed(w->m_statPaneHolder));
        const QRect pane = w->m_statPaneHolder->frameGeometry();
        const QRect map(m->mapToGlobal(QPoint(0, 0)), m->size());
        QVERIFY2(pane.contains(map.topLeft() + QPoint(40, 20)),
                 qPrintable(QString("pane %1,%2 %3x%4 does not lie over the map's corner at %5,%6")
                                .arg(pane.x()).arg(pane.y()).arg(pane.width()).arg(pane.height())
                                .arg(map.x()).arg(map.y())));
        // A few frame ticks with the pane shown, then a frame drawn: the controls laid out.
        const quint64 ticks = m->m_frameTicks;
        QTRY_VERIFY_WITH_TIMEOUT(m->m_frameTicks >= ticks + 3, 10000);
        maptest::shot(m);
        const qreal dpr = m->glWidget()->devicePixelRatioF();
        auto onScreen = [m, dpr](const globe::Control *c) {
            const globe::ControlRect r = c->rect();
            return QRect(m->glWidget()->mapToGlobal(QPoint(int(r.x / dpr), int(r.y / dpr))),
                         QSize(int(r.width / dpr), int(r.height / dpr)));
        };
        auto clickAt = [](const QPoint &p) {
            return QProcess::execute("xdotool", {"mousemove", "--sync", QString::number(p.x()), QString::number(p.y()),
                                                 "click", "1"}) == 0;
        };
        const bool ticked = m->m_planeCenter->getValue();
        QVERIFY(clickAt(onScreen(m->m_planeCenter).center()));
        QTRY_VERIFY_WITH_TIMEOUT(m->m_planeCenter->getValue() != ticked, 10000);
        m->m_planeCenter->setValue(ticked);
        globe::Control *locate = nullptr;
        for (const auto &c : m->m_controlBar->children())
            if (c->getName() == "locate_target")
                locate = c.get();
        QVERIFY(locate);
        QVERIFY(clickAt(onScreen(locate).center()));
        QTRY_VERIFY_WITH_TIMEOUT(m->m_manipulator->isSettingViewpoint(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!m->m_manipulator->isSettingViewpoint(), 30000);
        QVERIFY(!onScreen(m->m_readout).intersects(pane));
        w->m_btnStatPane->click();
    }

    // Periodic mode: the command rides in the fixed frame while the press or the button is held,
    // and the release takes it out.
    void heldUntilReleased_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("press on the globe") << "globe";
        QTest::newRow("press on the globe, map hidden") << "hidden";
        QTest::newRow("geo guide button") << "guide";
        QTest::newRow("geo track button") << "track";
    }
    void heldUntilReleased()
    {
        QFETCH(QString, source);
        QVERIFY(ChooseSendSingle(w.get(), false));
        const double range = 20000.0;
        QMapWidget *m = lookDown(112.44, 33.75, range);
        osg::Vec3d ground;
        const QPoint p = pointAt(m, ground);
        QWidget *gl = m->glWidget();
        int code = CMD_GEO_TRACK;
        if (source != "globe") {
            openPanel(m, p);
            typePoint(m, "112.44", "33.75", "100");
        }
        QVERIFY(Fence(w.get(), payload));
        payload.clear();
        QMyCmdBtn *button = source == "guide" ? m->m_locateUi.btn_geo_guid : m->m_locateUi.btn_geo_track;
        if (source == "guide")
            code = CMD_GEO_GUIDE;
        const bool globe = source == "globe" || source == "hidden";
        if (globe)
            QTest::mousePress(gl, Qt::LeftButton, Qt::NoModifier, p);
        else
            QTest::mousePress(button, Qt::LeftButton);
        auto carries = [code](const QJsonObject &f) { return IsFixed(f) && f.value("code").toInt() == code; };
        QVERIFY(payload.waitFrames(carries, 3, 5000)); // held: repeated
        QJsonObject held;
        for (const QJsonObject &f : payload.frames())
            if (carries(f) && held.isEmpty())
                held = f;
        if (globe)
            checkGround(geoFields(fixedBlock(held)), ground, range);
        else
            QCOMPARE(geoFields(fixedBlock(held)), (QList<qint32>{1124400024, 337500000, 1000}));
        if (source == "globe") {
            QTest::mouseRelease(gl, Qt::LeftButton, Qt::NoModifier, p);
            QTRY_VERIFY_WITH_TIMEOUT(!m->m_leftPressed, 5000);
        } else if (source == "hidden") {
            m->hide(); // the release never reaches a hidden map: hiding ends the press
            QVERIFY(!m->m_leftPressed);
        } else {
            QTest::mouseRelease(button, Qt::LeftButton);
        }
        // Stopped at the next tick: an idle frame comes after the stop, and no frame after it
        // carries the code.
        payload.clear();
        QVERIFY(payload.waitFrames([](const QJsonObject &f) { return IsFixed(f) && f.value("code").toInt() == 0; }, 1,
                                   5000));
        payload.clear();
        QVERIFY(payload.waitFrames(IsFixed, 3, 5000));
        QCOMPARE(payload.countFrames(carries), 0);
        if (source == "hidden") {
            m->show();
            // The view still holds the button down: its release comes in order before later input.
            QTest::mouseRelease(gl, Qt::LeftButton, Qt::NoModifier, p);
        }
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TstMapStation tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_map_station.moc"
