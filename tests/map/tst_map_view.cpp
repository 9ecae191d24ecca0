// The map's target, aircraft, track and heading sector, drawn with real GL (Mesa under Xvfb):
// the scene's state record by record, the picture near the aircraft at 1 km range judged by
// pixels, and the "plane center" follow.
#include <QtTest>

#include "QMapWidget.h"
#include "map_harness.h"

#include <QWheelEvent>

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
        const QImage img = shot(map);
        pin->setNodeMask(0);
        target->setNodeMask(0);
        const QImage base = shot(map);
        img.save("map_placemark_anchors.png");
        map->m_annotations->removeChild(pin);
        map->m_annotations->removeChild(target);
        auto changedIn = [&](QPoint p, int x0, int y0, int x1, int y1) {
            int n = 0;
            for (int y = p.y() + y0; y <= p.y() + y1; ++y)
                for (int x = p.x() + x0; x <= p.x() + x1; ++x)
                    n += img.pixel(x, y) != base.pixel(x, y);
            return n;
        };
        const QPoint tip = toWindow(map, 112.297, 33.75, 0.0, img.height());
        QVERIFY2(changedIn(tip, -10, -26, 10, -6) > 150, "the pin's head above its point");
        QVERIFY2(changedIn(tip, -1, -3, 1, 0) > 0, "its tip on the point");
        QCOMPARE(changedIn(tip, -12, 3, 12, 16), 0); // nothing below it
        const QPoint centre = toWindow(map, 112.303, 33.75, 0.0, img.height());
        const int above = changedIn(centre, -12, -14, 12, -3), below = changedIn(centre, -12, 3, 12, 14);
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
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TstMapView tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_map_view.moc"
