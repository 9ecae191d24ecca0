// The earth manipulator and the map's manipulator: viewpoints to camera and back, fly-to driven
// by a clock of the test's own, the map's fly-in, zoom limits, pan blocked while dragging, and
// frames asked for only while something moves.
#include <QtTest>

#include <osgGA/EventQueue>
#include <osgViewer/Viewer>

#include <globe/MapNode.h>

#include "MyEarthManipulator.h"
#include "QMapWidget.h"

using namespace globe;

namespace {

const double kA = 6378137.0;

struct NullActions : osgGA::GUIActionAdapter {
    void requestRedraw() override {}
    void requestContinuousUpdate(bool) override {}
    void requestWarpPointer(float, float) override {}
};

osg::ref_ptr<osgGA::GUIEventAdapter> frameAt(double t)
{
    osg::ref_ptr<osgGA::GUIEventAdapter> e = new osgGA::GUIEventAdapter;
    e->setEventType(osgGA::GUIEventAdapter::FRAME);
    e->setTime(t);
    return e;
}

void compareViewpoints(const Viewpoint &a, const Viewpoint &b, double tolDeg, double tolM)
{
    QVERIFY2(std::fabs(a.focalPoint().x() - b.focalPoint().x()) <= tolDeg, qPrintable(QString::number(a.focalPoint().x(), 'f', 9)));
    QVERIFY2(std::fabs(a.focalPoint().y() - b.focalPoint().y()) <= tolDeg, qPrintable(QString::number(a.focalPoint().y(), 'f', 9)));
    QVERIFY2(std::fabs(a.range() - b.range()) <= tolM, qPrintable(QString::number(a.range(), 'f', 3)));
    QVERIFY2(std::fabs(std::remainder(a.heading() - b.heading(), 360.0)) < 1e-4, qPrintable(QString::number(a.heading())));
    QVERIFY2(std::fabs(a.pitch() - b.pitch()) < 1e-4, qPrintable(QString::number(a.pitch())));
}

} // namespace

class TstManipulator : public QObject {
    Q_OBJECT
private slots:
    void init() { g_map_dragging = false; }

    void viewpointToCameraAndBack_data()
    {
        QTest::addColumn<double>("lon");
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("heading");
        QTest::addColumn<double>("pitch");
        QTest::addColumn<double>("range");
        QTest::newRow("target from 7 radii") << 112.44 << 33.75 << 0.0 << -90.0 << 7 * kA;
        QTest::newRow("close, turned, oblique") << -80.28 << 25.82 << 45.0 << -30.0 << 2000.0;
        QTest::newRow("south-west, down, turned") << -70.0 << -40.0 << -120.0 << -90.0 << 400.0;
        QTest::newRow("date line") << 179.99 << 0.0 << 90.0 << -60.0 << 5.0e5;
    }
    void viewpointToCameraAndBack()
    {
        QFETCH(double, lon); QFETCH(double, lat); QFETCH(double, heading); QFETCH(double, pitch); QFETCH(double, range);
        osg::ref_ptr<EarthManipulator> m = new EarthManipulator;
        const Viewpoint vp("", lon, lat, 0.0, heading, pitch, range);
        m->setViewpoint(vp, 0.0);
        const osg::Matrixd view = m->getInverseMatrix();
        // The eye is `range` from the focal point, which is straight ahead in the view's centre.
        const osg::Vec3d focal = Ellipsoid::wgs84().geodeticToWorld(lon, lat, 0.0);
        const osg::Vec3d eye = m->getMatrix().getTrans();
        QVERIFY(std::fabs((eye - focal).length() - range) < 1e-6 * range + 1e-6);
        const osg::Vec3d inView = focal * view;
        QVERIFY(std::fabs(inView.x()) < 1e-6 * range + 1e-5 && std::fabs(inView.y()) < 1e-6 * range + 1e-5 && inView.z() < 0);
        // Straight down: the eye's altitude is the range.
        double elon, elat, ealt;
        Ellipsoid::wgs84().worldToGeodetic(eye, elon, elat, ealt);
        QVERIFY(ealt > 0);
        if (pitch == -90.0)
            QVERIFY(std::fabs(ealt - range) < 1e-3);
        // And back from the camera alone.
        osg::ref_ptr<EarthManipulator> back = new EarthManipulator;
        back->setByInverseMatrix(view);
        compareViewpoints(back->getViewpoint(), vp, 1e-7, 1e-3 * std::max(1.0, range / 1e4));
    }

    void flyInEndsWhereTheMapWants()
    {
        // As the map sets it up: home first, then the five-second arc to the target from 7 radii.
        osg::ref_ptr<MyEarthManipulator> m = new MyEarthManipulator;
        m->getSettings()->setArcViewpointTransitions(true);
        m->home(0.0);
        const Viewpoint start = m->getViewpoint();
        const Viewpoint target("cur_locate", 112.44, 33.75, 0.0, 0.0, -90.0, 7 * kA);
        m->setViewpoint(target, QMapWidget::kFlyInSeconds);
        m->setMaxDistance(7 * kA);
        QVERIFY(m->isSettingViewpoint());
        NullActions aa;
        m->handle(*frameAt(100.0), aa); // the first frame starts the clock
        compareViewpoints(m->getViewpoint(), start, 1e-9, 1e-3);
        m->handle(*frameAt(102.5), aa);
        const Viewpoint mid = m->getViewpoint();
        QVERIFY(m->isSettingViewpoint());
        QVERIFY(mid.focalPoint().x() > 20.0 && mid.focalPoint().x() < 100.0);
        QVERIFY(mid.focalPoint().y() > 5.0 && mid.focalPoint().y() < 30.0);
        m->handle(*frameAt(104.99), aa);
        QVERIFY(m->isSettingViewpoint());
        m->handle(*frameAt(105.0), aa);
        QVERIFY(!m->isSettingViewpoint());
        compareViewpoints(m->getViewpoint(), target, 0.0, 0.0);
        // A long low flight rises along its arc.
        m->setViewpoint(Viewpoint("", 112.44, 33.75, 0.0, 0.0, -90.0, 2000.0), 0.0);
        m->setViewpoint(Viewpoint("", -90.25, 29.98, 0.0, 0.0, -90.0, 2000.0), 5.0);
        m->handle(*frameAt(200.0), aa);
        m->handle(*frameAt(202.5), aa);
        QVERIFY2(m->getViewpoint().range() > 1.0e6, qPrintable(QString::number(m->getViewpoint().range())));
        // Input cancels a running flight where it is.
        osg::ref_ptr<osgGA::GUIEventAdapter> push = new osgGA::GUIEventAdapter;
        push->setEventType(osgGA::GUIEventAdapter::PUSH);
        m->handle(*push, aa);
        QVERIFY(!m->isSettingViewpoint());
    }

    void zoomLimits_data()
    {
        QTest::addColumn<double>("range");
        QTest::addColumn<double>("dy");
        QTest::addColumn<double>("expected");
        const double max = 7 * kA;
        QTest::newRow("in") << 1000.0 << -0.2 << 800.0;
        QTest::newRow("to exactly 400 m: dropped") << 500.0 << -0.2 << 500.0;
        QTest::newRow("below 400 m: dropped") << 450.0 << -0.2 << 450.0;
        QTest::newRow("just above 400 m") << 501.0 << -0.2 << 400.8;
        QTest::newRow("out") << 1.0e6 << 0.25 << 1.25e6;
        QTest::newRow("to the maximum: dropped") << max / 1.25 << 0.25 << max / 1.25;
        QTest::newRow("at the maximum, in") << max << -0.2 << max * 0.8;
    }
    void zoomLimits()
    {
        QFETCH(double, range); QFETCH(double, dy); QFETCH(double, expected);
        osg::ref_ptr<MyEarthManipulator> m = new MyEarthManipulator;
        m->setMaxDistance(7 * kA);
        m->setViewpoint(Viewpoint("", 10, 10, 0, 0, -90, range), 0.0);
        m->zoom(0.0, dy, nullptr);
        QVERIFY2(std::fabs(m->getDistance() - expected) < 1e-6 * expected, qPrintable(QString::number(m->getDistance(), 'f', 3)));
    }

    void panBlockedWhileDragging()
    {
        osg::ref_ptr<MyEarthManipulator> m = new MyEarthManipulator;
        m->setViewpoint(Viewpoint("", 10, 10, 0, 0, -90, 1.0e5), 0.0);
        g_map_dragging = true;
        m->pan(0.2, 0.1);
        QCOMPARE(m->getViewpoint().focalPoint().x(), 10.0);
        QCOMPARE(m->getViewpoint().focalPoint().y(), 10.0);
        g_map_dragging = false;
        // Dragging the ground to the left and down moves the view east and north.
        m->pan(-0.2, -0.1);
        QVERIFY(m->getViewpoint().focalPoint().x() > 10.0);
        QVERIFY(m->getViewpoint().focalPoint().y() > 10.0);
    }

    // Input a handler before the manipulator consumed (a click on an on-screen control) moves
    // nothing; the same input not consumed does.
    void consumedInputLeftAlone()
    {
        using E = osgGA::GUIEventAdapter;
        for (bool handled : {true, false}) {
            osg::ref_ptr<EarthManipulator> m = new EarthManipulator;
            m->setViewpoint(Viewpoint("", 10, 10, 0, 0, -90, 1.0e5), 0.0);
            NullActions aa;
            osg::ref_ptr<E> push = new E, drag = new E, wheel = new E;
            for (E *e : {push.get(), drag.get()}) {
                e->setButton(E::LEFT_MOUSE_BUTTON);
                e->setButtonMask(E::LEFT_MOUSE_BUTTON);
            }
            push->setEventType(E::PUSH);
            drag->setEventType(E::DRAG);
            drag->setX(0.5);
            drag->setY(0.3);
            wheel->setEventType(E::SCROLL);
            wheel->setScrollingMotion(E::SCROLL_UP);
            for (E *e : {push.get(), drag.get(), wheel.get()}) {
                e->setInputRange(-1, -1, 1, 1);
                e->setHandled(handled);
                m->handle(*e, aa);
            }
            const Viewpoint vp = m->getViewpoint();
            const bool moved = vp.focalPoint().x() != 10.0 || vp.focalPoint().y() != 10.0 || vp.range() != 1.0e5;
            QCOMPARE(moved, !handled);
        }
    }

    void framesOnlyWhileMoving()
    {
        // The viewer draws into an embedded window as the map widget's does, never a native
        // one: a native window would take the X server's expose and configure events, which
        // arrive whenever the server sends them, as reasons for a frame. No renderer either, so
        // frames touch no GL (the viewer only notes once that it found none); the viewer's
        // requests and their clearing at each frame's end stay the real ones.
        osg::ref_ptr<osgViewer::Viewer> viewer = new osgViewer::Viewer;
        viewer->setUpViewerAsEmbeddedInWindow(0, 0, 64, 64);
        viewer->getCamera()->setRenderer(nullptr);
        viewer->setSceneData(new osg::Group);
        osg::ref_ptr<EarthManipulator> m = new EarthManipulator;
        viewer->setCameraManipulator(m.get(), true); // home: the view becomes the manipulator's
        viewer->frame(); // frames clear the requests so far
        viewer->frame();
        QVERIFY(!viewer->checkNeedToDoFrame());
        m->setViewpoint(Viewpoint("", 30, 30, 0, 0, -90, 1.0e6), 2.0);
        QVERIFY(viewer->checkNeedToDoFrame());
        // The flight runs on the test's clock alone: the viewer's own frames carry the viewer's
        // clock, whose times lie far past this flight's end.
        m->handle(*frameAt(1.0), *viewer);
        QVERIFY(m->isSettingViewpoint());
        QVERIFY(viewer->getRequestContinousUpdate()); // a running flight keeps asking for frames
        m->handle(*frameAt(3.0), *viewer);
        QVERIFY(!m->isSettingViewpoint());
        QVERIFY(!viewer->getRequestContinousUpdate());
        // The flight's last step asks for the one frame that draws where it ended; after that
        // frame nothing moves, and no frame is asked for again.
        QVERIFY(viewer->checkNeedToDoFrame());
        for (int i = 0; i < 3; ++i) {
            viewer->frame();
            QVERIFY2(!viewer->checkNeedToDoFrame(), qPrintable(QString("frame %1 after the end").arg(i + 1)));
        }
    }
};

QTEST_MAIN(TstManipulator)
#include "tst_manipulator.moc"
