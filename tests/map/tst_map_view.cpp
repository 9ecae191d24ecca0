// The map's target, aircraft, track and heading sector, drawn with real GL (Mesa under Xvfb):
// the scene's state record by record, the picture near the aircraft at 1 km range judged by
// pixels, the "plane center" follow, and a 100 Hz record stream drawn at most once per data
// frame interval with its newest record last. The interaction through real mouse events on the
// GL widget: the same events into the view from the native window and from the widget, the
// point picked under the pointer, panning blocked while a picked placemark is dragged, and the
// locate panel's marker circle.
#include <QtTest>

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTranslator>

#include "MyMessageBox.h"
#include "QMapWidget.h"
#include "map_harness.h"

#include <QWheelEvent>
#include <QWindow>

#include <functional>

using namespace maptest;

class TstMapView : public QObject {
    Q_OBJECT
    Host *h = nullptr;
    QMapWidget *map = nullptr;

    int targetCount() const
    {
        int n = 0;
        for (unsigned i = 0; i < map->m_annotations->getNumChildren(); ++i)
            if (auto *p = dynamic_cast<globe::PlaceNode *>(map->m_annotations->getChild(i)))
                n += p->getText() == "Target";
        return n;
    }
    void lookDown(double lon, double lat, double alt, double range)
    {
        map->m_manipulator->setViewpoint(globe::Viewpoint("", lon, lat, alt, 0.0, -90.0, range), 0.0);
    }

    // Pixels that a placemark changes in a box (offsets x0..x1, y0..y1) around the window point
    // of (lon, lat): the picture with it against the picture without it.
    struct PlaceShots {
        QImage with, without;
        int changedIn(QPoint p, int x0, int y0, int x1, int y1) const
        {
            int n = 0;
            for (int y = p.y() + y0; y <= p.y() + y1; ++y)
                for (int x = p.x() + x0; x <= p.x() + x1; ++x)
                    n += with.pixel(x, y) != without.pixel(x, y);
            return n;
        }
    };
    PlaceShots shotsOf(std::initializer_list<osg::Node *> places)
    {
        PlaceShots s;
        s.with = shot(map);
        std::vector<osg::Node::NodeMask> masks;
        for (osg::Node *n : places) {
            masks.push_back(n->getNodeMask());
            n->setNodeMask(0);
        }
        s.without = shot(map);
        size_t i = 0;
        for (osg::Node *n : places)
            n->setNodeMask(masks[i++]);
        return s;
    }
    // A placemark pin stands on (lon, lat) with its tip: its head above the point, its tip on
    // it, nothing below it. Empty when it does, else what is wrong.
    QString pinStandsOn(const PlaceShots &s, double lon, double lat)
    {
        const QPoint tip = toWindow(map, lon, lat, 0.0, s.with.height());
        const int head = s.changedIn(tip, -10, -26, 10, -6), atTip = s.changedIn(tip, -1, -3, 1, 0),
                  below = s.changedIn(tip, -12, 3, 12, 16);
        if (head > 150 && atTip > 0 && below == 0)
            return QString();
        return QString("pin at (%1, %2): %3 pixels of its head above the point, %4 at the point, %5 below it")
            .arg(tip.x()).arg(tip.y()).arg(head).arg(atTip).arg(below);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(stageEarth(), "staged map data with the aircraft model");
        resetPreload();
        QMapWidget::startEarthPreload();
        h = new Host(640, 480);
        h->build();
        map = h->map;
        h->window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&h->window));
        QVERIFY(map->hasMap());
        QTRY_VERIFY_WITH_TIMEOUT(!map->m_manipulator->isSettingViewpoint(), 60000);
    }
    void cleanupTestCase()
    {
        delete h;
        resetPreload();
    }

    void targetPlacemark()
    {
        QCOMPARE(targetCount(), 0);
        map->setTargetPosition(112.44, 33.75, 10); // the stored start values: nothing
        QCOMPARE(targetCount(), 0);
        map->setTargetPosition(112.44, 33.80, 10);
        QCOMPARE(targetCount(), 1);
        globe::PlaceNode *first = map->m_targetNodes.at(0);
        QCOMPARE(first->getPosition().lat(), 33.80);
        map->setTargetPosition(112.44, 33.80, 99); // only the altitude: the same placemark
        QCOMPARE(map->m_targetNodes.at(0), first);
        map->setTargetPosition(112.44, 33.81, 99);
        QCOMPARE(targetCount(), 1);
        QCOMPARE(map->m_targetNodes.at(0)->getPosition().lat(), 33.81);
        // The locate-target control flies there and redraws the one placemark.
        map->on_control_click("locate_target");
        QCOMPARE(targetCount(), 1);
        QVERIFY(map->m_manipulator->isSettingViewpoint());
        QTRY_VERIFY_WITH_TIMEOUT(!map->m_manipulator->isSettingViewpoint(), 30000);
        const globe::Viewpoint vp = map->m_manipulator->getViewpoint();
        QVERIFY(std::abs(vp.focalPoint().lat() - 33.81) < 1e-6 && std::abs(vp.range() - 2000.0) < 1e-3);
    }

    // The placemark pin stands on its point with its tip; the target symbol is centred on its point.
    void placemarkAnchors()
    {
        lookDown(112.30, 33.75, 0.0, 3000.0);
        osg::ref_ptr<globe::PlaceNode> pin = map->addPlace(112.297, 33.75, "Pin");
        osg::ref_ptr<globe::PlaceNode> target = map->addPlace(112.303, 33.75, "Target");
        QVERIFY(pin && target);
        const PlaceShots s = shotsOf({pin.get(), target.get()});
        s.with.save("map_placemark_anchors.png");
        map->m_annotations->removeChild(pin);
        map->m_annotations->removeChild(target);
        const QString pinWrong = pinStandsOn(s, 112.297, 33.75);
        QVERIFY2(pinWrong.isEmpty(), qPrintable(pinWrong));
        const QPoint centre = toWindow(map, 112.303, 33.75, 0.0, s.with.height());
        const int above = s.changedIn(centre, -12, -14, 12, -3), below = s.changedIn(centre, -12, 3, 12, 14);
        QVERIFY2(above > 20 && below > 20 && std::abs(above - below) < (above + below) / 4,
                 qPrintable(QString("%1 above, %2 below").arg(above).arg(below)));
    }

    void aircraftRecords()
    {
        QVERIFY(!map->m_planeModel);
        map->updateAircraft(std::nan(""), 33.75, 100.0, 0.f); // NaN: the aircraft part ignores it
        QVERIFY(!map->m_planeModel && map->m_trackPoints.empty());
        QVERIFY(map->m_sectorNode); // the sector is drawn for every record

        map->updateAircraft(112.44, 33.7482, 100.0, 0.f);
        QVERIFY(map->m_planeModel);
        QVERIFY2(map->m_planeModel->getModel(), "drone.osgb through the scale pseudo-loader");
        // Scaled by 10: the model's drawn size is some 30 m.
        const double radius = map->m_planeModel->getModel()->getBound().radius();
        QVERIFY2(radius > 10.0 && radius < 40.0, qPrintable(QString::number(radius)));
        QCOMPARE(int(map->m_trackPoints.size()), 1);
        QVERIFY(map->m_trackNodes.empty()); // one point draws no line
        QVERIFY(map->m_sectorNode && map->m_headingLineNode);
        QCOMPARE(map->m_annotations->getStateSet()->getAttribute(osg::StateAttribute::MATERIAL) != nullptr, true);

        map->updateAircraft(112.44, 33.7491, 100.0, 0.f);
        QCOMPARE(int(map->m_trackPoints.size()), 2);
        QCOMPARE(int(map->m_trackNodes.size()), 1);
        QCOMPARE(int(map->m_trackNodes[0]->points().size()), 2);
        map->updateAircraft(112.44, 33.75, 100.0, 0.f);
        QCOMPARE(int(map->m_trackNodes[0]->points().size()), 3);
        QCOMPARE(map->m_trackNodes[0]->points().back(), osg::Vec3d(112.44, 33.75, 100.0));

        // The same position with another heading: no point, no turn, but the sector turns.
        const osg::Quat rot = map->m_planeModel->getLocalRotation();
        map->updateAircraft(112.44, 33.75, 100.0, 90.f);
        QCOMPARE(int(map->m_trackPoints.size()), 3);
        QCOMPARE(map->m_planeModel->getLocalRotation(), rot);
        const osg::Vec3d a = map->m_sectorNode->points().at(0);
        QVERIFY2(a.x() > 112.44, "heading 90: the sector lies east");
        map->updateAircraft(112.44, 33.75, 100.0, 0.f); // back to north for the picture

        // A heading of 90 turns the model a quarter turn clockwise seen from above.
        map->updatePlane(112.44, 33.75, 100.5, 90.f);
        const osg::Vec3d nose = map->m_planeModel->getLocalRotation() * osg::Vec3d(0, 1, 0);
        QVERIFY2(nose.x() > 0.999, "nose east");
        map->updatePlane(112.44, 33.75, 100.0, 0.f);
        QCOMPARE(int(map->m_trackPoints.size()), 5);
    }

    // An aircraft standing still reports the same pose at the unit's rate: the footprint keeps
    // its geometry and the view draws nothing; a new heading rebuilds it and draws a frame.
    void stillAircraftDrawsNothing()
    {
        globe::GLWidget *gl = map->glWidget();
        QVERIFY(gl && map->m_sectorNode && map->m_headingLineNode);
        auto drawn = [](globe::FeatureNode *n) { return n->getChild(0)->asGroup()->getChild(0); };
        map->updateAircraft(112.44, 33.75, 100.0, 10.f);
        QTRY_VERIFY_WITH_TIMEOUT(!gl->frameIfNeeded(), 10000); // idle
        // Held, so that a rebuilt node cannot take the address of the one it replaces.
        const osg::ref_ptr<osg::Node> sector = drawn(map->m_sectorNode), line = drawn(map->m_headingLineNode);
        const quint64 frames = gl->frameCount();
        for (int i = 0; i < 100; ++i)
            map->updateAircraft(112.44, 33.75, 100.0, 10.f);
        QCOMPARE(drawn(map->m_sectorNode), sector.get());
        QCOMPARE(drawn(map->m_headingLineNode), line.get());
        QVERIFY(!gl->frameIfNeeded());
        const quint64 ticks = map->m_frameTicks;
        QTRY_VERIFY_WITH_TIMEOUT(map->m_frameTicks >= ticks + 3, 10000); // fence: the frame timer asked thrice
        QCOMPARE(gl->frameCount(), frames);

        map->updateAircraft(112.44, 33.75, 100.0, 20.f);
        QVERIFY(drawn(map->m_sectorNode) != sector.get());
        QVERIFY(drawn(map->m_headingLineNode) != line.get());
        QVERIFY(gl->frameIfNeeded());
        QTRY_VERIFY(gl->frameCount() > frames);
        map->updateAircraft(112.44, 33.75, 100.0, 0.f); // back to north for the picture
    }

    // Looking straight down from 1 km: the aircraft, the red track behind it, the green centre
    // line and the yellow sector ahead, nothing beside the sector.
    void aircraftPicture()
    {
        QVERIFY(map->m_planeModel);
        lookDown(112.44, 33.75, 100.0, 1000.0);
        // Without the aircraft's nodes as the reference.
        std::vector<osg::Node *> ours{map->m_planeModel, map->m_sectorNode, map->m_headingLineNode};
        for (globe::FeatureNode *n : map->m_trackNodes)
            ours.push_back(n);
        auto shotWithout = [&] {
            for (osg::Node *n : ours)
                n->setNodeMask(0);
            const QImage without = shot(map);
            for (osg::Node *n : ours)
                n->setNodeMask(~0u);
            return without;
        };
        const QImage base = shotWithout();
        const QImage img = shot(map);
        img.save("map_aircraft_1km.png");
        const int H = img.height();
        auto at = [&](double bearing, double dist) {
            const osg::Vec3d p = QMapWidget::destinationPoint(112.44, 33.75, 100.0, bearing, dist);
            return toWindow(map, p.x(), p.y(), p.z(), H);
        };
        // The aircraft's wings, 9 m out on either side of the lines.
        int wingPixels = 0;
        for (double side : {90.0, 270.0})
            wingPixels += changedAround(img, base, at(side, 9.0), 3);
        QVERIFY2(wingPixels > 40, qPrintable(QString::number(wingPixels)));
        // The fuselage lies over the end of its own track: light grey there, not the track's red.
        const QColor body = meanAround(img, at(180.0, 3.0), 0);
        QVERIFY2(body.red() > 150 && body.green() > 150 && body.blue() > 150, qPrintable(body.name()));
        // The track, 10 m wide, 100 m behind: red.
        const QColor track = meanAround(img, at(180.0, 100.0), 2);
        QVERIFY2(track.red() > 200 && track.green() < 60 && track.blue() < 60, qPrintable(track.name()));
        // The centre line 100 m ahead: green.
        const QColor centre = meanAround(img, at(0.0, 100.0), 1);
        QVERIFY2(centre.green() > 200 && centre.red() < 60 && centre.blue() < 60, qPrintable(centre.name()));
        // Inside the sector (230 m out, 8 degrees off the line): tinted yellow.
        const QPoint in = at(8.0, 230.0);
        QVERIFY(in.y() > 0);
        const QColor b0 = meanAround(base, in, 2), b1 = meanAround(img, in, 2);
        const int tint0 = b0.red() + b0.green() - 2 * b0.blue(), tint1 = b1.red() + b1.green() - 2 * b1.blue();
        QVERIFY2(tint1 > tint0 + 20, qPrintable(QString("%1 -> %2").arg(b0.name(), b1.name())));
        // Beside the sector (40 degrees off) and short of it (150 m ahead, 10 degrees off): unchanged.
        QCOMPARE(changedAround(img, base, at(40.0, 230.0), 3), 0);
        QCOMPARE(changedAround(img, base, at(10.0, 150.0), 3), 0);

        // The far edge, seen with the view moved 300 m ahead: tinted up to 400 m, unchanged past it.
        const osg::Vec3d ahead = QMapWidget::destinationPoint(112.44, 33.75, 100.0, 0.0, 300.0);
        lookDown(ahead.x(), ahead.y(), 100.0, 1000.0);
        const QImage farBase = shotWithout();
        const QImage farImg = shot(map);
        // The sector lies on the ground, 100 m below the aircraft.
        auto onGround = [&](double bearing, double dist) {
            const osg::Vec3d p = QMapWidget::destinationPoint(112.44, 33.75, 0.0, bearing, dist);
            return toWindow(map, p.x(), p.y(), 0.0, H);
        };
        const QPoint inside = onGround(5.0, 385.0), beyond = onGround(5.0, 415.0);
        QVERIFY(inside.y() > 0 && beyond.y() > 0);
        const QColor f0 = meanAround(farBase, inside, 2), f1 = meanAround(farImg, inside, 2);
        QVERIFY2(f1.red() + f1.green() - 2 * f1.blue() > f0.red() + f0.green() - 2 * f0.blue() + 20,
                 qPrintable(QString("%1 -> %2").arg(f0.name(), f1.name())));
        QCOMPARE(changedAround(farImg, farBase, beyond, 3), 0);
    }

    // Aircraft records at 100 Hz for 1.5 s, nothing else asking for frames: the frames drawn for
    // them start at least kDataFrameIntervalMs apart (so over the run no more than one per
    // interval, plus the first), and the last frame drawn shows the newest record.
    void dataFramesCapped()
    {
        QVERIFY(map->m_planeModel && !map->m_planeCenter->getValue());
        lookDown(112.44, 33.75, 100.0, 3000.0);
        shot(map);
        QTRY_VERIFY_WITH_TIMEOUT(!map->m_viewer->checkNeedToDoFrame(), 10000);
        globe::GLWidget *gl = map->glWidget();
        QElapsedTimer clock;
        qint64 firstRecord = -1, lastFrameEnd = -1;
        int frames = 0;
        globe::GeoPoint drawn;
        const QMetaObject::Connection c = connect(gl, &globe::GLWidget::frameDrawn, this, [&] {
            if (firstRecord < 0)
                return;
            ++frames;
            lastFrameEnd = clock.elapsed();
            drawn = map->m_planeModel->getPosition();
        });
        const int records = 150;
        int sent = 0;
        double lon = 112.44, lat = 33.75;
        QTimer feed;
        feed.setTimerType(Qt::PreciseTimer);
        connect(&feed, &QTimer::timeout, this, [&] {
            if (sent == records) {
                feed.stop();
                return;
            }
            const osg::Vec3d p = QMapWidget::destinationPoint(lon, lat, 100.0, 45.0, 0.5);
            lon = p.x();
            lat = p.y();
            if (firstRecord < 0) {
                clock.start();
                firstRecord = 0;
            }
            map->updateAircraft(lon, lat, 100.0, 45.f);
            ++sent;
        });
        feed.start(10);
        QTRY_VERIFY_WITH_TIMEOUT(sent == records, 30000);
        QTRY_VERIFY2_WITH_TIMEOUT(drawn.isValid() && drawn.x() == lon && drawn.y() == lat,
                                  qPrintable(QString("drawn %1 %2, newest %3 %4")
                                                 .arg(drawn.x(), 0, 'f', 8).arg(drawn.y(), 0, 'f', 8)
                                                 .arg(lon, 0, 'f', 8).arg(lat, 0, 'f', 8)),
                                  10000);
        disconnect(c);
        const qint64 span = lastFrameEnd;
        const int allowed = int(span / QMapWidget::kDataFrameIntervalMs) + 1;
        QVERIFY2(frames <= allowed, qPrintable(QString("%1 frames in %2 ms, at most %3 allowed")
                                                   .arg(frames).arg(span).arg(allowed)));
        QVERIFY(frames >= 1);
    }

    void followAircraft()
    {
        lookDown(112.44, 33.75, 100.0, 1500.0);
        map->m_planeCenter->setValue(true);
        map->updateAircraft(112.45, 33.76, 120.0, 30.f);
        globe::Viewpoint vp = map->m_manipulator->getViewpoint();
        QVERIFY(!map->m_manipulator->isSettingViewpoint()); // at once
        QCOMPARE(vp.focalPoint().lon(), 112.45);
        QCOMPARE(vp.focalPoint().lat(), 33.76);
        QCOMPARE(vp.range(), 1500.0);
        QCOMPARE(vp.pitch(), -90.0);
        map->m_planeCenter->setValue(false);
        map->updateAircraft(112.46, 33.77, 120.0, 30.f);
        vp = map->m_manipulator->getViewpoint();
        QCOMPARE(vp.focalPoint().lon(), 112.45);
    }

    // The pointer over known points of the globe: the readout and the picked point are the
    // point under it, within one pixel's ground size.
    void pickUnderPointer_data()
    {
        QTest::addColumn<double>("bearing");
        QTest::addColumn<double>("distance");
        QTest::newRow("centre") << 0.0 << 0.0;
        QTest::newRow("north-east") << 60.0 << 3000.0;
        QTest::newRow("south-west") << 200.0 << 4500.0;
    }
    void pickUnderPointer()
    {
        QFETCH(double, bearing);
        QFETCH(double, distance);
        const double range = 20000.0;
        lookDown(112.44, 33.75, 0.0, range);
        const QImage img = shot(map);
        const osg::Vec3d g = QMapWidget::destinationPoint(112.44, 33.75, 0.0, bearing, distance);
        const QPoint p = toWindow(map, g.x(), g.y(), 0.0, img.height());
        QTest::mouseMove(map->glWidget(), p);
        const double m = pixelGround(map, range);
        const double tolLat = m / 110900.0, tolLon = m / (111320.0 * std::cos(g.y() * 3.141592653589793 / 180.0));
        QTRY_VERIFY2_WITH_TIMEOUT(std::abs(map->m_pickLon - g.x()) <= tolLon && std::abs(map->m_pickLat - g.y()) <= tolLat,
                                  qPrintable(QString("%1 %2 for %3 %4").arg(map->m_pickLon, 0, 'f', 7).arg(
                                      map->m_pickLat, 0, 'f', 7).arg(g.x(), 0, 'f', 7).arg(g.y(), 0, 'f', 7)),
                                  10000);
        QCOMPARE(map->m_pickAlt, 0.0); // the terrain's height there
        QCOMPARE(QString::fromStdString(map->m_readout->text()),
                 QString::asprintf("Lon:%6f        Lat:%6f        Alt:%6f", map->m_pickLon, map->m_pickLat, 0.0));
    }

    // A left press on a placemark picks it: dragging then does not pan (on either map), the
    // release ends it. A press on the bare globe picks nothing and the drag pans.
    void panBlockedWhileDraggingPlacemark()
    {
        LogCapture log;
        globe::PlaceNode *shenzhen = nullptr;
        for (unsigned i = 0; i < map->m_annotations->getNumChildren(); ++i)
            if (auto *pl = dynamic_cast<globe::PlaceNode *>(map->m_annotations->getChild(i)))
                if (pl->getText() == "ShenZhen")
                    shenzhen = pl;
        QVERIFY(shenzhen);
        lookDown(113.9, 22.54, 0.0, 20000.0);
        shot(map);
        const QPoint on = placeCentre(map, shenzhen);
        QVERIFY(on.x() > 0);
        QWidget *gl = map->glWidget();
        QTest::mouseMove(gl, on);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(map->m_pickLon - 113.9) < 0.05, 10000);
        QTest::mousePress(gl, Qt::LeftButton, Qt::NoModifier, on);
        QTRY_VERIFY_WITH_TIMEOUT(g_map_dragging, 10000);
        QCOMPARE(log.count("drag begin"), 1);
        const globe::Viewpoint before = map->m_manipulator->getViewpoint();
        QTest::mouseMove(gl, on + QPoint(80, 50));
        QTRY_VERIFY_WITH_TIMEOUT(log.count("drag ing") > 0, 10000); // the drag went through the view
        QCOMPARE(map->m_manipulator->getViewpoint().focalPoint().lon(), before.focalPoint().lon());
        QCOMPARE(map->m_manipulator->getViewpoint().focalPoint().lat(), before.focalPoint().lat());
        QTest::mouseRelease(gl, Qt::LeftButton, Qt::NoModifier, on + QPoint(80, 50));
        QTRY_VERIFY_WITH_TIMEOUT(!g_map_dragging, 10000);
        QCOMPARE(log.count("drag end"), 1);

        // Bare globe, well away from the placemark.
        const QPoint bare = on + QPoint(-150, -120);
        QTest::mouseMove(gl, bare);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(map->m_pickLon - before.focalPoint().lon()) > 0.01, 10000);
        QTest::mousePress(gl, Qt::LeftButton, Qt::NoModifier, bare);
        QTest::mouseMove(gl, bare + QPoint(60, 40));
        QTRY_VERIFY_WITH_TIMEOUT(map->m_manipulator->getViewpoint().focalPoint().lon() != before.focalPoint().lon(),
                                 10000);
        QVERIFY(!g_map_dragging);
        QCOMPARE(log.count("drag begin"), 1);
        QTest::mouseRelease(gl, Qt::LeftButton, Qt::NoModifier, bare + QPoint(60, 40));
    }

    // A right click opens the locate panel centred on the map with the picked point; its mark
    // button draws a teal circle of the typed radius around a placemark, replacing the previous
    // one; a radius that is not a positive whole number is refused with a message.
    void markerCircle()
    {
        QVERIFY(map->locatePanel() && !map->locatePanel()->isVisible());
        const double lon = 112.44, lat = 33.75;
        lookDown(lon, lat, 0.0, 2000.0);
        const QImage base = shot(map);
        QWidget *gl = map->glWidget();
        const QPoint centre = toWindow(map, lon, lat, 0.0, base.height());
        QTest::mouseMove(gl, centre);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(map->m_pickLat - lat) < 1e-4, 10000);
        QTest::mouseClick(gl, Qt::RightButton, Qt::NoModifier, centre);
        QTRY_VERIFY_WITH_TIMEOUT(map->locatePanel()->isVisible(), 10000);
        common_dlg *panel = map->locatePanel();
        QCOMPARE(panel->dragWidget(), static_cast<QWidget *>(map->m_locateUi.widget_30));
        const QPoint mapCentre = map->mapToGlobal(QPoint(map->width() / 2, map->height() / 2));
        QTRY_VERIFY_WITH_TIMEOUT((panel->frameGeometry().center() - mapCentre).manhattanLength() <= 2, 5000);
        QCOMPARE(map->m_locateUi.edit_lng->text(), QString::asprintf("%.7f", map->m_pickLon));
        QCOMPARE(map->m_locateUi.edit_lat->text(), QString::asprintf("%.7f", map->m_pickLat));
        QCOMPARE(map->m_locateUi.edit_alt->text(), QString("0.0")); // a picked height of 0 is shown, not left empty
        QCOMPARE(map->m_locateUi.edit_radius->text(), QString("300"));

        // Mark twice: one marker, at the second position.
        map->m_locateUi.edit_lng->setText("112.43");
        QTest::mouseClick(map->m_locateUi.btn_flag, Qt::LeftButton);
        QVERIFY(map->m_flagGroup);
        map->m_locateUi.edit_lng->setText(QString::number(lon, 'f', 7));
        map->m_locateUi.edit_lat->setText(QString::number(lat, 'f', 7));
        QTest::mouseClick(map->m_locateUi.btn_flag, Qt::LeftButton);
        int markers = 0;
        for (unsigned i = 0; i < map->m_mapNode->getNumChildren(); ++i)
            markers += map->m_mapNode->getChild(i)->getName() == "marker";
        QCOMPARE(markers, 1);
        auto *circle = dynamic_cast<globe::CircleNode *>(map->m_flagGroup->getChild(0));
        QVERIFY(circle);
        QCOMPARE(circle->getRadius(), 300.0);
        QCOMPARE(circle->getCenter().lat(), double(float(lat)));
        // The marker's pin stands on the marked point with its tip, as every placemark.
        auto *pin = dynamic_cast<globe::PlaceNode *>(map->m_flagGroup->getChild(1));
        QVERIFY(pin);
        const QString pinWrong = pinStandsOn(shotsOf({pin}), double(float(lon)), double(float(lat)));
        QVERIFY2(pinWrong.isEmpty(), qPrintable(pinWrong));

        const QImage img = shot(map);
        img.save("map_marker_circle.png");
        auto at = [&](double bearing, double dist) {
            const osg::Vec3d p = QMapWidget::destinationPoint(lon, lat, 0.0, bearing, dist);
            return toWindow(map, p.x(), p.y(), 0.0, img.height());
        };
        // Inside the circle (200 m out, away from the placemark icon): tinted teal; outside (400 m): unchanged.
        for (double bearing : {90.0, 200.0, 300.0}) {
            const QColor b0 = meanAround(base, at(bearing, 200.0), 2), b1 = meanAround(img, at(bearing, 200.0), 2);
            const int teal0 = b0.green() + b0.blue() - 2 * b0.red(), teal1 = b1.green() + b1.blue() - 2 * b1.red();
            QVERIFY2(teal1 > teal0 + 30, qPrintable(QString("%1 -> %2").arg(b0.name(), b1.name())));
            QCOMPARE(changedAround(img, base, at(bearing, 400.0), 3), 0);
        }

        // Radius 0: refused with a message, the marker stays.
        osg::Group *kept = map->m_flagGroup.get();
        QStringList boxes;
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [&] {
            if (auto *box = qobject_cast<MyMessageBox *>(QApplication::activeModalWidget())) {
                for (QLabel *l : box->findChildren<QLabel *>())
                    boxes << l->text();
                box->reject();
            }
        });
        closer.start(50);
        map->m_locateUi.edit_radius->setText("0");
        QTest::mouseClick(map->m_locateUi.btn_flag, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(boxes.contains(QString("输入值超出范围：半径（米）（范围：1 ~ 20000000 m）")), 10000);
        QCOMPARE(map->m_flagGroup.get(), kept);
        map->m_locateUi.edit_radius->setText("300");

        // The close button hides the panel.
        QTest::mouseClick(map->m_locateUi.toolButton, Qt::LeftButton);
        QVERIFY(!panel->isVisible());
    }

    // The panel is retranslated whenever it opens: with the English translation loaded, its
    // texts are English.
    void panelTranslated()
    {
        QTranslator en;
        QVERIFY(en.load(QString::fromLocal8Bit(qgetenv("VISTREL_BIN_DIR")) + "/translations/Translation_en.qm"));
        QCoreApplication::installTranslator(&en);
        const QPoint p(map->width() / 2, map->height() / 2);
        QTest::mouseClick(map->glWidget(), Qt::RightButton, Qt::NoModifier, p);
        QTRY_VERIFY_WITH_TIMEOUT(map->locatePanel()->isVisible(), 10000);
        QCOMPARE(map->m_locateUi.btn_geo_guid->text(), QString("Geo guide"));
        QCOMPARE(map->m_locateUi.btn_geo_track->text(), QString("Geo track"));
        QCOMPARE(map->m_locateUi.label_31->text(), QString("Locate"));
        QCOMPARE(map->m_locateUi.label_6->text(), QString("Radius (m):"));
        QCoreApplication::removeTranslator(&en);
        map->hidePanelLambda();
        QTest::mouseClick(map->glWidget(), Qt::RightButton, Qt::NoModifier, p);
        QTRY_VERIFY_WITH_TIMEOUT(map->locatePanel()->isVisible(), 10000);
        QCOMPARE(map->m_locateUi.btn_geo_guid->text(), QString("地理指引"));
        map->hidePanelLambda();
    }

    // The map's top controls never lie over one another nor under the main window's
    // status-pane button at the left edge: the control bar ("plane center") keeps that strip
    // free and the scale bar stands below it, on a narrow map as on a wide one.
    void topControlsKeepClear()
    {
        globe::ControlCanvas *canvas = globe::ControlCanvas::get(map->m_viewer.get());
        globe::Control *bar = map->m_planeCenter->parent();
        globe::Control *scale = map->m_scaleBar->label()->parent();
        QVERIFY(bar && scale && bar != scale);
        for (const QSize size : {QSize(260, 300), QSize(480, 400), QSize(1600, 900)}) {
            canvas->layoutFor(float(size.width()), float(size.height()));
            const globe::ControlRect b = bar->rect(), s = scale->rect();
            const QRectF br(b.x, b.y, b.width, b.height), sr(s.x, s.y, s.width, s.height);
            const QString where = QString("%1x%2: bar %3,%4 %5x%6, scale %7,%8 %9x%10")
                                      .arg(size.width()).arg(size.height()).arg(br.x()).arg(br.y()).arg(br.width())
                                      .arg(br.height()).arg(sr.x()).arg(sr.y()).arg(sr.width()).arg(sr.height());
            QVERIFY2(br.width() > 0 && sr.width() > 0, qPrintable(where));
            QVERIFY2(!br.intersects(sr), qPrintable(where));
            QVERIFY2(br.left() >= 25.0, qPrintable(where)); // the edge button: 2 px in, about 21 wide
        }
        canvas->layoutFor(float(map->glWidget()->width()), float(map->glWidget()->height()));
    }

    // The scale bar: "2000 km" until the first wheel or key event, then the scale of the frame
    // drawn after the zoom (a fresh measurement of the same view agrees; one step behind would
    // read 2 km instead of 1 km here).
    void scaleBarAfterWheel()
    {
        QCOMPARE(map->m_scaleBar->label()->text(), std::string("2000 km"));
        QCOMPARE(map->m_scaleBar->barWidth(), 48.9383544921875f);
        lookDown(112.44, 33.75, 0.0, 12000.0);
        shot(map);
        QCOMPARE(map->m_scaleBar->label()->text(), std::string("2000 km")); // a move alone measures nothing
        QWheelEvent wheel(QPointF(320, 240), map->glWidget()->mapToGlobal(QPoint(320, 240)), QPoint(), QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(map->glWidget(), &wheel);
        const QImage img = shot(map);
        img.save("map_scale_bar.png");
        QVERIFY2(std::abs(map->m_manipulator->getDistance() - 9600.0) < 1.0,
                 qPrintable(QString::number(map->m_manipulator->getDistance())));
        osg::ref_ptr<ScaleBar> fresh = new ScaleBar(map->m_mapNode.get(), map->m_viewer.get());
        fresh->update();
        QCOMPARE(fresh->label()->text(), std::string("1 km"));
        QCOMPARE(map->m_scaleBar->label()->text(), std::string("1 km"));
        QCOMPARE(map->m_scaleBar->barWidth(), fresh->barWidth());
        // 1 km over some 1370 m across 128 pixels: a bar of about 93 pixels, drawn at the top centre.
        QVERIFY2(map->m_scaleBar->barWidth() > 85.f && map->m_scaleBar->barWidth() < 100.f,
                 qPrintable(QString::number(map->m_scaleBar->barWidth())));
        int dark = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = img.width() / 2 - 80; x < img.width() / 2 + 80; ++x)
                dark += qGray(img.pixel(x, y)) < 40;
        QVERIFY2(dark > 40, qPrintable(QString::number(dark))); // the text and the bar's border

        // A key press measures too: from 6.9 Earth radii.
        lookDown(112.44, 33.75, 0.0, 6.9 * 6378137.0);
        QTest::keyClick(map->glWidget(), Qt::Key_A);
        shot(map);
        fresh->update();
        QVERIFY(fresh->label()->text() != "1 km");
        QCOMPARE(map->m_scaleBar->label()->text(), fresh->label()->text());
    }

    // Input reaches the view's event queue the same way whether it lands on the native window (as
    // X delivers it) or is sent to the GL widget: device pixels, y down, button, modifiers, one
    // scroll step, the key. A press on the native window gives the GL widget keyboard focus, and
    // keys then come to it through the top-level window.
    void inputSameFromWindowAndWidget()
    {
        struct Recorder : osgGA::GUIEventHandler {
            QStringList seen;
            bool handle(const osgGA::GUIEventAdapter &ea, osgGA::GUIActionAdapter &) override
            {
                using E = osgGA::GUIEventAdapter;
                switch (ea.getEventType()) {
                case E::PUSH: case E::RELEASE: case E::MOVE: case E::DRAG: case E::SCROLL: case E::KEYDOWN:
                case E::KEYUP:
                    seen << QString("type %1 at %2,%3 button %4 mod %5 scroll %6 key %7")
                                .arg(ea.getEventType()).arg(ea.getX()).arg(ea.getY()).arg(ea.getButton())
                                .arg(ea.getModKeyMask()).arg(ea.getScrollingMotion()).arg(ea.getKey());
                    break;
                default: break;
                }
                return false;
            }
        };
        osg::ref_ptr<Recorder> rec = new Recorder;
        map->m_viewer->getEventHandlers().push_front(rec.get());
        globe::GLWidget *gl = map->glWidget();
        QWindow *surface = gl->surfaceWindow();
        QVERIFY(surface && surface->handle());
        QTRY_VERIFY(surface->isExposed());
        gl->clearFocus();
        const qreal dpr = gl->devicePixelRatioF();
        const QPoint p(211, 157), q(230, 170);
        auto wheel = [&](QObject *to) {
            QWheelEvent w(QPointF(p), gl->mapToGlobal(p), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::ControlModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(to, &w);
        };
        // (QTest moves a widget's pointer with the real cursor, i.e. through the native window.)
        auto move = [&](QPoint at) {
            QMouseEvent m(QEvent::MouseMove, at, gl->mapToGlobal(at), Qt::NoButton, QGuiApplication::mouseButtons(),
                          Qt::NoModifier);
            QCoreApplication::sendEvent(gl, &m);
        };
        // Each step once through the widget and once through the window: the same events.
        const QVector<std::function<void(bool)>> steps = {
            [&](bool win) { win ? QTest::mouseMove(surface, p) : move(p); },
            [&](bool win) {
                win ? QTest::mousePress(surface, Qt::MiddleButton, Qt::ShiftModifier, p)
                    : QTest::mousePress(gl, Qt::MiddleButton, Qt::ShiftModifier, p);
            },
            [&](bool win) { win ? QTest::mouseMove(surface, q) : move(q); },
            [&](bool win) {
                win ? QTest::mouseRelease(surface, Qt::MiddleButton, Qt::ShiftModifier, q)
                    : QTest::mouseRelease(gl, Qt::MiddleButton, Qt::ShiftModifier, q);
            },
            [&](bool win) { wheel(win ? static_cast<QObject *>(surface) : gl); },
        };
        for (int i = 0; i < steps.size(); ++i) {
            QStringList got[2];
            for (int win = 0; win < 2; ++win) {
                rec->seen.clear();
                steps[i](win);
                QTRY_VERIFY2_WITH_TIMEOUT(!rec->seen.isEmpty(), qPrintable(QString("step %1 through the %2").arg(i).arg(win ? "window" : "widget")), 10000);
                got[win] = rec->seen;
            }
            QCOMPARE(got[1], got[0]);
        }
        // The press in device pixels (the view turns y up from the window's bottom row), the
        // middle button and shift. (Qt moves the pointer to a press first, as X would.)
        rec->seen.clear();
        QTest::mousePress(surface, Qt::MiddleButton, Qt::ShiftModifier, p);
        const QString push = QString("type %1 at %2,%3 button %4 mod %5 ")
                                 .arg(int(osgGA::GUIEventAdapter::PUSH))
                                 .arg(p.x() * dpr)
                                 .arg(map->m_camera->getViewport()->height() - 1 - p.y() * dpr)
                                 .arg(int(osgGA::GUIEventAdapter::MIDDLE_MOUSE_BUTTON))
                                 .arg(int(osgGA::GUIEventAdapter::MODKEY_SHIFT));
        QTRY_VERIFY2_WITH_TIMEOUT(!rec->seen.filter(push).isEmpty(), qPrintable(rec->seen.join("; ")), 10000);
        QTest::mouseRelease(surface, Qt::MiddleButton, Qt::ShiftModifier, p);
        // The press gave the GL widget focus; a key at the top-level window reaches the view as
        // a key sent to the widget does.
        QCOMPARE(h->window.focusWidget(), static_cast<QWidget *>(gl));
        QTRY_VERIFY_WITH_TIMEOUT(!map->m_viewer->checkNeedToDoFrame(), 10000);
        QStringList keys[2];
        for (int win = 0; win < 2; ++win) {
            rec->seen.clear();
            if (win)
                QTest::keyClick(h->window.windowHandle(), Qt::Key_B, Qt::AltModifier);
            else
                QTest::keyClick(gl, Qt::Key_B, Qt::AltModifier);
            // Alt down, B down, B up, Alt up.
            QTRY_COMPARE_WITH_TIMEOUT(rec->seen.size(), 4, 10000);
            keys[win] = rec->seen;
        }
        QCOMPARE(keys[1], keys[0]);
        QVERIFY2(keys[0].at(1).startsWith(QString("type %1 ").arg(int(osgGA::GUIEventAdapter::KEYDOWN))) &&
                     keys[0].at(1).endsWith(QString("mod %1 scroll 0 key %2")
                                                .arg(int(osgGA::GUIEventAdapter::MODKEY_ALT))
                                                .arg(int('b'))),
                 qPrintable(keys[0].join("; ")));
        map->m_viewer->getEventHandlers().remove(rec.get());
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TstMapView tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_map_view.moc"
