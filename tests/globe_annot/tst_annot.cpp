// Annotations and on-screen controls of the globe, drawn with real GL (Mesa on the test's own X
// display) and judged by the pixels of the finished frames, plus their geometry against the
// ellipsoid.
#include <QtTest>

#include <globe/AnnotationPicker.h>
#include <globe/Color.h>
#include <globe/Controls.h>
#include <globe/EarthManipulator.h>
#include <globe/FeatureNode.h>
#include <globe/MapNode.h>
#include <globe/ModelNode.h>
#include <globe/PlaceNode.h>

#include <osg/Geode>
#include <osgDB/WriteFile>
#include <osgGA/TrackballManipulator>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>
#include <osgViewer/GraphicsWindow>

#include <cmath>
#include <fstream>
#include <functional>

#include "render_harness.h"

using namespace globe;
using harness::View;

namespace {

// Every geodetic-to-world conversion and geodesic distance below goes through this one WGS84
// ellipsoid, so the mesh the harness builds and the points the checks project agree to the last
// bit.
const Ellipsoid &E = Ellipsoid::wgs84();
// Heights are given as multiples of R: an eye altitude of 6 * R puts the eye 7 equatorial radii
// from the centre, which is the distance the horizon rows reason about.
const double R = Ellipsoid::kWgs84SemiMajor;

// Positions for annotations: longitude and latitude in degrees and an altitude in metres that
// defaults to the ellipsoid surface.
GeoPoint geo(double lon, double lat, double alt = 0.0)
{
    return GeoPoint(SpatialReference::wgs84(), lon, lat, alt);
}

// The same position as an Earth-centred world point, for projecting into the window or comparing
// with node outlines.
osg::Vec3d world(double lon, double lat, double alt = 0.0) { return E.geodeticToWorld(lon, lat, alt); }

// Every triangle vertex of the fills under a node, world frame.
struct CollectTriangles : public osg::NodeVisitor {
    // Visits every child, whatever state a switch above it is in, so fills that a switch has
    // turned off are still collected.
    CollectTriangles() : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN) {}
    void apply(osg::Geode &geode) override
    {
        // The node path ends at this geode, so the matrix holds every transform above it, such as
        // the harness's translate to a local origin, and vertices stored relative to an origin
        // come out in world metres.
        const osg::Matrixd m = osg::computeLocalToWorld(getNodePath());
        for (unsigned i = 0; i < geode.getNumDrawables(); ++i) {
            auto *g = geode.getDrawable(i)->asGeometry();
            // Only geometries whose first primitive set draws triangles count, so outlines drawn
            // as lines are left out and only fill vertices are gathered.
            if (!g || g->getNumPrimitiveSets() == 0 || g->getPrimitiveSet(0)->getMode() != GL_TRIANGLES)
                continue;
            // Every vertex of the array is taken, not only those a primitive set indexes, and each
            // is widened to double before the transform.
            auto *v = dynamic_cast<osg::Vec3Array *>(g->getVertexArray());
            for (const osg::Vec3 &p : *v)
                points.push_back(osg::Vec3d(p) * m);
        }
    }
    // Points from all visited geodes pile up here in visiting order, in world coordinates.
    std::vector<osg::Vec3d> points;
};

// Records what a control reports.
struct Recorder : public ControlEventHandler {
    // Control names in the order the clicks arrived; checks compare whole vectors, so an extra or
    // repeated click fails them.
    std::vector<std::string> clicks;
    std::vector<bool> values;
    // Position and button are ignored: only which control was clicked is kept.
    void onClick(Control *c, const osg::Vec2f &, int) override { clicks.push_back(c->getName()); }
    // Each value a control reports, in order, so a single toggle leaves exactly one entry.
    void onValueChanged(Control *, bool v) override { values.push_back(v); }
};

} // namespace

// The slots are only declared here and defined below; each *_data slot supplies the rows for the
// slot of the same name without the suffix.
class TstAnnot : public QObject {
    Q_OBJECT
private slots:
    void horizon_data();
    void horizon();
    void placeBehindHorizonIsHidden();
    void placeInSmallGroupSeenFromAfar();
    void declutter();
    void placeWithMissingIconShowsText();
    void featureDrapedOverSurface_data();
    void featureDrapedOverSurface();
    void drapedOnGlobeSurface_data();
    void drapedOnGlobeSurface();
    void featureUpdateKeepsNode();
    void lineFollowsGeodesic();
    void rhumbLineKeepsBearing();
    void circleRadius_data();
    void circleRadius();
    void circleArcAndInvalid();
    void modelPlacement_data();
    void modelPlacement();
    void controlsLayout();
    void controlsDrawn();
    void clickConsumedByControl_data();
    void clickConsumedByControl();
    void missingImageGivesNoControl();
    void pickAnnotations();
    void changesAskForAFrame();
    void lineWidthInMetres();
    void pickHandler();
};

// ------------------------------------------------------------------------------------------ horizon

void TstAnnot::horizon_data()
{
    // Eye and point are both given geodetically and turned into world points in horizon(), and the
    // last column says whether the point must count as hidden.
    QTest::addColumn<double>("eyeLon");
    QTest::addColumn<double>("eyeLat");
    QTest::addColumn<double>("eyeAlt");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("alt");
    QTest::addColumn<bool>("hidden");
    // From 7 radii the horizon lies acos(1/7) = 81.8 degrees from the point below the eye.
    QTest::newRow("below the eye") << 0.0 << 0.0 << 6 * R << 0.0 << 0.0 << 0.0 << false;
    // 80 degrees lies inside the 81.8 degree horizon, so it shows.
    QTest::newRow("80 deg east") << 0.0 << 0.0 << 6 * R << 80.0 << 0.0 << 0.0 << false;
    // 84 degrees is about 2 degrees past the horizon, so it is hidden.
    QTest::newRow("84 deg east") << 0.0 << 0.0 << 6 * R << 84.0 << 0.0 << 0.0 << true;
    QTest::newRow("80 deg north") << 0.0 << 0.0 << 6 * R << 0.0 << 80.0 << 0.0 << false;
    // Due north the same limit holds: 85 degrees is past it.
    QTest::newRow("85 deg north") << 0.0 << 0.0 << 6 * R << 0.0 << 85.0 << 0.0 << true;
    QTest::newRow("antipode") << 0.0 << 0.0 << 6 * R << 180.0 << 0.0 << 0.0 << true;
    // Treating the Earth as a sphere of radius R, the sight line from the eye 7 R out to a point 3
    // R from the centre at 100 degrees passes about 2.6 R from the centre, clear of the Earth, so
    // the point shows.
    QTest::newRow("high above the far side") << 0.0 << 0.0 << 6 * R << 100.0 << 0.0 << 2 * R << false;
    // The sight line to a point straight beyond the antipode runs through the centre of the Earth,
    // so no height can make it visible.
    QTest::newRow("far above the antipode") << 0.0 << 0.0 << 6 * R << 180.0 << 0.0 << 10 * R << true;
    // From 400 m the horizon is about 71 km away.
    QTest::newRow("400 m: 5 km away") << 113.9 << 22.54 << 400.0 << 113.9 << 22.585 << 0.0 << false;
    // 0.9 degrees of latitude is about 100 km, beyond the 71 km horizon.
    QTest::newRow("400 m: 100 km away") << 113.9 << 22.54 << 400.0 << 113.9 << 23.44 << 0.0 << true;
}

// Pure geometry with no GL: the static horizon check gets the eye and point in world coordinates,
// and its answer must equal the row's flag.
void TstAnnot::horizon()
{
    QFETCH(double, eyeLon);
    QFETCH(double, eyeLat);
    QFETCH(double, eyeAlt);
    QFETCH(double, lon);
    QFETCH(double, lat);
    QFETCH(double, alt);
    QFETCH(bool, hidden);
    // Both arguments come from world(), so altitude is measured above the ellipsoid, as the rows
    // assume.
    QCOMPARE(AnnotationNode::isBehindHorizon(world(eyeLon, eyeLat, eyeAlt), world(lon, lat, alt)), hidden);
}

// ------------------------------------------------------------------------------------------ placemarks

void TstAnnot::placeBehindHorizonIsHidden()
{
    // The default window is 640 by 480; ok() fails the slot when no GL context could be created or
    // the viewer did not realise.
    View v;
    QVERIFY(v.ok());
    // A whole-globe backdrop of 5 degree quads up to 89 degrees of latitude; drawn before the
    // placemarks, it gives the far side of the Earth something to hide behind.
    v.root->addChild(harness::ellipsoidMesh(-180, -89, 180, 89, 72, 36, osg::Vec4f(0.1f, 0.3f, 0.5f, 1)));
    struct City {
        const char *name;
        double lon, lat;
        unsigned char r, g, b;
    } cities[] = {{"Tokyo", 139.75, 35.68, 255, 0, 255},
                  {"New Orleans", -90.25, 29.98, 0, 255, 255},
                  {"ShenZhen", 113.9, 22.54, 255, 255, 0}};
    // Kept in the same order as cities, so index i picks both a city and its node.
    std::vector<osg::ref_ptr<PlaceNode>> places;
    for (const City &c : cities) {
        osg::ref_ptr<PlaceNode> p = new PlaceNode(geo(c.lon, c.lat), c.name);
        p->setIconImage(harness::solidImage(16, c.r, c.g, c.b));
        p->setDeclutter(false); // only the horizon may hide them here
        v.root->addChild(p);
        places.push_back(p);
    }

    // Eye over Tokyo at 7 radii: New Orleans (about 100 degrees away) is behind the Earth.
    const bool shownOverTokyo[] = {true, false, true};
    const bool shownOverNewOrleans[] = {false, true, false};
    // Both passes reuse the same nodes and window; only the eye moves, so a node's shown state
    // must follow the view at every frame.
    for (int pass = 0; pass < 2; ++pass) {
        const City &over = cities[pass == 0 ? 0 : 1];
        const bool *expect = pass == 0 ? shownOverTokyo : shownOverNewOrleans;
        // lookAt puts the eye 7 * R above the target along local up, looking straight down with
        // north up.
        v.lookAt(over.lon, over.lat, 7 * R);
        v.frame();
        for (int i = 0; i < 3; ++i) {
            double x, y;
            // The projection must succeed for hidden cities too: a city about 100 degrees away is
            // behind the Earth but still in front of the eye (roughly 8.2 radii ahead of an eye 8
            // radii from the centre), so w is positive.
            QVERIFY(harness::project(v.viewer->getCamera(), world(cities[i].lon, cities[i].lat), x, y));
            // The window is 21 by 21 pixels around the city, 441 in all; a 16 px icon covers at
            // most 256 of them, and at least 200 must match within 30 per channel.
            const int n = harness::countColour(v.image(), int(x) - 10, int(y) - 10, int(x) + 10, int(y) + 10,
                                               cities[i].r, cities[i].g, cities[i].b, 30);
            // wasShown takes the number of the frame just drawn, so each frame's answer is read
            // separately.
            QVERIFY2(places[i]->wasShown(v.frameNumber()) == expect[i], cities[i].name);
            if (expect[i])
                QVERIFY2(n >= 200, qPrintable(QString("%1: %2 icon pixels").arg(cities[i].name).arg(n)));
            else
                QVERIFY2(n == 0, qPrintable(QString("%1: %2 icon pixels").arg(cities[i].name).arg(n)));
        }
    }
    // Writes the last frame to the working folder for a person to look at; the return value is not
    // checked.
    osgDB::writeImageFile(*v.image(), "placemarks.png");
}

// A marker (a 300 m circle and a placemark in a group of their own) seen from 7 Earth radii: the
// circle is far below a pixel, the placemark still shows.
void TstAnnot::placeInSmallGroupSeenFromAfar()
{
    // Same window and globe backdrop as above; the circle and the placemark sit in a group of
    // their own under the root.
    View v;
    QVERIFY(v.ok());
    v.root->addChild(harness::ellipsoidMesh(-180, -89, 180, 89, 72, 36, osg::Vec4f(0.1f, 0.3f, 0.5f, 1)));
    osg::ref_ptr<osg::Group> flag = new osg::Group;
    // 300 m radius: from 7 radii up this is a small fraction of a pixel, so the group's bounds are
    // tiny as well.
    osg::ref_ptr<CircleNode> circle = new CircleNode(geo(113.9, 22.54), 300.0);
    circle->setFillColor(Color::withAlpha(Color::Teal, 0.5f));
    osg::ref_ptr<PlaceNode> place = new PlaceNode(geo(113.9, 22.54), "");
    place->setIconImage(harness::solidImage(16, 255, 0, 255));
    flag->addChild(circle);
    flag->addChild(place);
    v.root->addChild(flag);
    // The eye is over another point about 1,600 km away, so the marker shows off the centre of the
    // view.
    v.lookAt(112.44, 33.75, 7 * R);
    v.frame();
    // The placemark must still count as shown, even though the circle in the same group is far
    // below a pixel.
    QVERIFY(place->wasShown(v.frameNumber()));
    double x, y;
    QVERIFY(harness::project(v.viewer->getCamera(), world(113.9, 22.54), x, y));
    // The same 441-pixel window and 200-pixel threshold as for the cities.
    QVERIFY(harness::countColour(v.image(), int(x) - 10, int(y) - 10, int(x) + 10, int(y) + 10, 255, 0, 255, 30) >= 200);
}

void TstAnnot::declutter()
{
    // Only part of the Earth is needed here, since all three placemarks are near 0, 0.
    View v;
    QVERIFY(v.ok());
    // 1 degree quads over plus and minus 20 degrees, a backdrop on which the icons can be counted.
    v.root->addChild(harness::ellipsoidMesh(-20, -20, 20, 20, 40, 40, osg::Vec4f(0.1f, 0.3f, 0.5f, 1)));
    // 3000 km straight down: the view is 2 * 3000 km * tan 15 deg, about 1608 km tall over 480 px,
    // about 3.3 km per pixel.
    v.lookAt(0, 0, 3000e3);
    // Two placemarks a few pixels apart (their icons and texts overlap) and one far from both.
    osg::ref_ptr<PlaceNode> a = new PlaceNode(geo(0.0, 0.0), "Alpha");
    // 0.05 degrees of longitude at the equator is about 5.6 km, under 2 px from Alpha at this
    // height.
    osg::ref_ptr<PlaceNode> b = new PlaceNode(geo(0.05, 0.0), "Beta");
    // Gamma, some 650 km away, lies nearly 200 px off and never collides with the others.
    osg::ref_ptr<PlaceNode> c = new PlaceNode(geo(5.0, 3.0), "Gamma");
    a->setIconImage(harness::solidImage(16, 255, 0, 255));
    b->setIconImage(harness::solidImage(16, 0, 255, 255));
    c->setIconImage(harness::solidImage(16, 255, 255, 0));
    // Added once: the cases below change the same nodes and only redraw.
    for (auto &p : {a, b, c})
        v.root->addChild(p);
    double ax, ay;
    QVERIFY(harness::project(v.viewer->getCamera(), world(0, 0), ax, ay));
    // A 51 by 31 pixel window around Alpha; because Beta is within 2 px, it holds both icons, and
    // the colours tell them apart.
    auto count = [&](int r, int g, int bl) {
        return harness::countColour(v.image(), int(ax) - 25, int(ay) - 15, int(ax) + 25, int(ay) + 15, r, g, bl, 30);
    };

    // The priorities and Alpha's height are inputs; the two flags are which of the pair must show.
    struct Case {
        const char *what;
        float prioA, prioB;
        double altA;
        bool declutterOn;
        bool aShown, bShown;
    } cases[] = {
        {"higher priority wins", 0.f, 1.f, 0.0, true, false, true},
        {"equal priority: the nearer wins", 0.f, 0.f, 50e3, true, true, false},
        {"declutter off: both", 0.f, 1.f, 0.0, false, true, true},
    };
    // There is no lookAt between cases, so the only things that change from frame to frame are
    // priority, height and the declutter switch.
    for (const Case &k : cases) {
        a->setPriority(k.prioA);
        b->setPriority(k.prioB);
        // Set on every pass, so the 50 km lift of the second case is undone in the third; the lift
        // brings Alpha 50 km nearer the eye.
        a->setPosition(geo(0.0, 0.0, k.altA));
        a->setDeclutter(k.declutterOn);
        b->setDeclutter(k.declutterOn);
        v.frame();
        const unsigned f = v.frameNumber();
        QVERIFY2(a->wasShown(f) == k.aShown, k.what);
        QVERIFY2(b->wasShown(f) == k.bShown, k.what);
        // Gamma must show in every case, with or without declutter.
        QVERIFY2(c->wasShown(f), k.what);
        // The pixels must agree with wasShown: an icon reported hidden leaves none of its colour
        // in the window.
        QVERIFY2((count(255, 0, 255) > 0) == k.aShown, k.what);
        QVERIFY2((count(0, 255, 255) > 0) == k.bShown, k.what);
    }
}

void TstAnnot::placeWithMissingIconShowsText()
{
    // Same window; the view is 500 km above ShenZhen.
    View v;
    QVERIFY(v.ok());
    v.root->addChild(harness::ellipsoidMesh(110, 20, 118, 26, 16, 12, osg::Vec4f(0.1f, 0.3f, 0.5f, 1)));
    v.lookAt(113.9, 22.54, 500e3);
    // The third argument is an icon path that does not exist; the node is still built, only
    // without an image.
    osg::ref_ptr<PlaceNode> p = new PlaceNode(geo(113.9, 22.54), "ShenZhen", "no/such/icon.png");
    p->setHaloColor(Color::fromHtml("#5f5f5f"));
    v.root->addChild(p);
    QVERIFY(!p->getIconImage());
    // A real icon file of the map data is read.
    const QByteArray src = qgetenv("VISTREL_SOURCE_DIR");
    osg::ref_ptr<PlaceNode> q =
        new PlaceNode(geo(112.44, 33.75), "", std::string(src.constData()) + "/data/art/earth/target.png");
    QVERIFY(q->getIconImage());
    // The icon file read must be 32 pixels wide.
    QCOMPARE(q->getIconImage()->s(), 32);
    v.frame();
    osgDB::writeImageFile(*v.image(), "label.png");
    QVERIFY(p->wasShown(v.frameNumber()));
    // screenRect fills these with the label's window rectangle and returns whether it has one.
    float x0, y0, x1, y1;
    QVERIFY(p->screenRect(x0, y0, x1, y1));
    // White text pixels inside the label's rectangle, within 40 per channel.
    const int white = harness::countColour(v.image(), int(x0), int(y0), int(x1), int(y1), 255, 255, 255, 40);
    // Halo pixels, 95 per channel as in #5f5f5f, counted in the rectangle grown by 2 px, since a
    // halo reaches past the glyphs.
    const int halo = harness::countColour(v.image(), int(x0) - 2, int(y0) - 2, int(x1) + 2, int(y1) + 2, 95, 95, 95, 25);
    QVERIFY2(white >= 40, qPrintable(QString::number(white)));
    QVERIFY2(halo >= 20, qPrintable(QString::number(halo)));
}

// ------------------------------------------------------------------------------------------ features

void TstAnnot::featureDrapedOverSurface_data()
{
    // Range is the eye's height above the target and tilt is the angle from straight down, as
    // lookAt takes them.
    QTest::addColumn<double>("range");
    QTest::addColumn<double>("tilt");
    // The rows cover a close, straight-down view, a close oblique view, and two views from farther
    // out.
    QTest::newRow("400 m straight down") << 400.0 << 0.0;
    QTest::newRow("400 m tilted 60 deg") << 400.0 << 60.0;
    QTest::newRow("5 km straight down") << 5000.0 << 0.0;
    QTest::newRow("20 km tilted 70 deg") << 20000.0 << 70.0;
}

void TstAnnot::featureDrapedOverSurface()
{
    QFETCH(double, range);
    QFETCH(double, tilt);
    View v;
    QVERIFY(v.ok());
    // The surface: facets whose corners lie exactly on the ellipsoid, so the draped line's own
    // chords (longer than the facets) lie a little below it: without care the line is hidden or
    // flickers.
    const double lon = 113.9, lat = 22.54;
    // 150 by 150 facets over 0.6 degrees are 0.004 degrees each, about 445 m of latitude.
    v.root->addChild(harness::ellipsoidMesh(lon - 0.3, lat - 0.3, lon + 0.3, lat + 0.3, 150, 150,
                                            osg::Vec4f(0.12f, 0.43f, 0.16f, 1)));
    osg::ref_ptr<FeatureNode> line = new FeatureNode;
    line->setClampToSurface(true);
    line->setStrokeColor(Color::Red);
    line->setStrokeWidth(3.f);
    line->setLine({{lon - 0.3, lat, 500.0}, {lon + 0.3, lat, 500.0}}); // heights ignored: draped
    v.root->addChild(line);
    osg::ref_ptr<FeatureNode> area = new FeatureNode;
    area->setClampToSurface(true);
    area->setStrokeColor(osg::Vec4f(0, 0, 0, 0));
    area->setFillColor(Color::withAlpha(Color::Yellow, 0.6f));
    // The area scales with the view: d is 0.0004 degrees (about 44 m) at 400 m and 0.02 degrees at
    // 20 km, so it fills a similar part of the screen in every row.
    const double d = range / 400.0 * 0.0004;
    // A strip from 2.5 d to 0.5 d south of the line and 2 d either side of the centre; clear of
    // the line, it holds the point sampled at 1.5 d south.
    area->setPolygon({{lon - 2 * d, lat - 2.5 * d, 0}, {lon + 2 * d, lat - 2.5 * d, 0},
                      {lon + 2 * d, lat - 0.5 * d, 0}, {lon - 2 * d, lat - 0.5 * d, 0}});
    v.root->addChild(area);
    // Set after the nodes are added; the first frame below is the first drawn from this eye.
    v.lookAt(lon, lat, range, tilt);

    v.frame();
    // The capture callback reads every frame into the same image, so the first frame has to be
    // deep-copied before the second one overwrites it.
    osg::ref_ptr<osg::Image> first = new osg::Image(*v.image(), osg::CopyOp::DEEP_COPY_ALL);
    v.frame();
    osgDB::writeImageFile(*v.image(), "draped_" + std::to_string(int(range)) + "_" + std::to_string(int(tilt)) + ".png");
    // The line: every 4th column across the middle of the view shows red within 2 px of where
    // the line projects.
    // (The line follows the geodesic, which bulges north of the parallel between its ends.)
    int tested = 0, red = 0;
    // Filled with the geodesic's starting azimuth, which destination() then follows to walk along
    // the line.
    double az = 0;
    // About 0.6 degrees of longitude at 22.54 N, roughly 62 km.
    const double length = E.geodesicDistance(lon - 0.3, lat, lon + 0.3, lat, &az);
    // 100,001 samples, about 0.6 m apart, so many samples land in each pixel column.
    for (double f = 0.0; f <= 1.0; f += 0.00001) {
        double x, y, plon, plat;
        E.destination(lon - 0.3, lat, az, length * f, plon, plat);
        const osg::Vec3d w = world(plon, plat, 0.0);
        // Samples off screen or within 64 px of the sides or 16 px of the top and bottom are
        // skipped.
        if (!harness::project(v.viewer->getCamera(), w, x, y) || x < 64 || x > 576 || y < 16 || y > 464)
            continue;
        // Only columns divisible by 4; a column can be sampled many times, so tested counts
        // samples, not distinct columns.
        if (int(x) % 4 != 0)
            continue;
        ++tested;
        // A 3 by 5 pixel window around the projected point; one red pixel within 60 per channel is
        // enough.
        if (harness::countColour(v.image(), int(x) - 1, int(y) - 2, int(x) + 1, int(y) + 2, 255, 0, 0, 60) > 0)
            ++red;
    }
    // At least 50 samples must fall inside the checked region, so a line projected off screen
    // cannot pass.
    QVERIFY2(tested >= 50, qPrintable(QString::number(tested)));
    // Every sample must find red: no gap anywhere along the line.
    QVERIFY2(red == tested, qPrintable(QString("%1 of %2 columns show the line").arg(red).arg(tested)));
    // The translucent area: yellow over green at its centre; the surface elsewhere is green.
    double ax, ay, gx, gy;
    // The area's middle lies 1.5 d south of the line; the ground sample lies 1.5 d north, clear of
    // both.
    QVERIFY(harness::project(v.viewer->getCamera(), world(lon, lat - 1.5 * d), ax, ay));
    QVERIFY(harness::project(v.viewer->getCamera(), world(lon, lat + 1.5 * d), gx, gy));
    const osg::Vec4ub a = v.pixel(int(ax), int(ay)), g = v.pixel(int(gx), int(gy));
    QVERIFY2(a.r() > 120 && a.g() > 150 && a.b() < 70, qPrintable(QString("area %1 %2 %3").arg(a.r()).arg(a.g()).arg(a.b())));
    // The mesh colour 0.12, 0.43, 0.16 scales to 31, 110, 41 in bytes, and the mesh draws unlit,
    // so bare ground reads back at that value.
    QVERIFY2(harness::isColour(g, 31, 110, 41, 20), qPrintable(QString("ground %1 %2 %3").arg(g.r()).arg(g.g()).arg(g.b())));
    // No flicker: the next frame is the same picture.
    QVERIFY(std::equal(first->data(), first->data() + first->getTotalSizeInBytes(), v.image()->data()));
}

void TstAnnot::drapedOnGlobeSurface_data()
{
    // Pitch follows the viewpoint's convention: -90 is straight down.
    QTest::addColumn<double>("range");
    QTest::addColumn<double>("pitch");
    QTest::newRow("400 m straight down") << 400.0 << -90.0;
    QTest::newRow("400 m pitch -30") << 400.0 << -30.0;
    QTest::newRow("5 km pitch -60") << 5000.0 << -60.0;
    QTest::newRow("200 km straight down") << 200e3 << -90.0;
}

// The same on the globe's own surface (its chunks refined for the view, its clip planes and its
// manipulator): the draped line shows over its whole length, steadily, and so does a placemark.
void TstAnnot::drapedOnGlobeSurface()
{
    QFETCH(double, range);
    QFETCH(double, pitch);
    View v;
    QVERIFY(v.ok());
    // The day image is a plain square of the ground green used elsewhere, so red and magenta stand
    // out against it.
    osg::ref_ptr<Map> map = new Map;
    map->dayImage = harness::solidImage(64, 31, 110, 41);
    osg::ref_ptr<MapNode> mapNode = new MapNode(map.get());
    v.root->addChild(mapNode);
    // The line's half length scales with the view: 0.01 degrees, about 1 km, at 400 m and 5
    // degrees at 200 km.
    const double lon = 113.9, lat = 22.54, half = range / 400.0 * 0.01;
    osg::ref_ptr<osg::Group> annotations = new osg::Group;
    // The annotations hang under the map node, where the globe's surface and clip planes apply to
    // them.
    mapNode->addChild(annotations);
    osg::ref_ptr<FeatureNode> line = new FeatureNode;
    line->setClampToSurface(true);
    line->setStrokeColor(Color::Red);
    line->setStrokeWidth(3.f);
    line->setLine({{lon - half, lat, 0}, {lon + half, lat, 0}});
    annotations->addChild(line);
    // The placemark sits range * 0.1 metres south, taking 111 km per degree of latitude: about 40
    // m south at 400 m.
    osg::ref_ptr<PlaceNode> place = new PlaceNode(geo(lon, lat - range * 0.1 / 111e3), "Mark");
    place->setIconImage(harness::solidImage(16, 255, 0, 255));
    annotations->addChild(place);
    osg::ref_ptr<EarthManipulator> manip = new EarthManipulator;
    manip->setNode(mapNode);
    manip->setViewpoint(Viewpoint("", lon, lat, 0, 0, pitch, range));
    // false keeps the viewpoint just set instead of sending the manipulator home.
    v.viewer->setCameraManipulator(manip, false);
    for (int i = 0; i < 6; ++i) // the surface refines over a few frames
        v.frame();
    osg::ref_ptr<osg::Image> first = new osg::Image(*v.image(), osg::CopyOp::DEEP_COPY_ALL);
    v.frame();
    osgDB::writeImageFile(*v.image(), "globe_draped_" + std::to_string(int(range)) + ".png");
    int tested = 0, red = 0;
    double az = 0;
    const double length = E.geodesicDistance(lon - half, lat, lon + half, lat, &az);
    // Half the step of the mesh version: 50,001 samples along the line.
    for (double f = 0.0; f <= 1.0; f += 0.00002) {
        double x, y, plon, plat;
        E.destination(lon - half, lat, az, length * f, plon, plat);
        if (!harness::project(v.viewer->getCamera(), world(plon, plat), x, y) || x < 64 || x > 576 || y < 16 ||
            y > 464 || int(x) % 4 != 0)
            continue;
        ++tested;
        if (harness::countColour(v.image(), int(x) - 1, int(y) - 2, int(x) + 1, int(y) + 2, 255, 0, 0, 60) > 0)
            ++red;
    }
    QVERIFY2(tested >= 50, qPrintable(QString::number(tested)));
    QVERIFY2(red == tested, qPrintable(QString("%1 of %2 columns show the line").arg(red).arg(tested)));
    double px, py;
    QVERIFY(harness::project(v.viewer->getCamera(), world(lon, lat - range * 0.1 / 111e3), px, py));
    // A 17 by 17 window holds 289 pixels, of which at least 200 must be magenta.
    QVERIFY(harness::countColour(v.image(), int(px) - 8, int(py) - 8, int(px) + 8, int(py) + 8, 255, 0, 255, 30) >= 200);
    // Byte-for-byte equal to the frame before: the surface and the line do not change between two
    // frames of the same view.
    QVERIFY(std::equal(first->data(), first->data() + first->getTotalSizeInBytes(), v.image()->data()));
}

void TstAnnot::featureUpdateKeepsNode()
{
    // No GL is needed: the checks read the node's outline and its parent's children.
    osg::ref_ptr<osg::Group> parent = new osg::Group;
    osg::ref_ptr<FeatureNode> f = new FeatureNode;
    parent->addChild(f);
    f->setLine({{10, 10, 0}, {10.01, 10, 0}});
    // The end of the first line, kept to show that the second call really replaced the points.
    const osg::Vec3d before = f->outlineWorld().back();
    f->setLine({{10, 10, 0}, {10.01, 10, 0}, {10.01, 10.01, 0}});
    // Changing the points must keep the same node in the same place in the graph, so references
    // held by callers stay valid.
    QCOMPARE(parent->getNumChildren(), 1u);
    QCOMPARE(parent->getChild(0), static_cast<osg::Node *>(f.get()));
    QVERIFY((f->outlineWorld().back() - world(10.01, 10.01, 0)).length() < 1e-6);
    // The old end (10.01, 10) and the new end (10.01, 10.01) are 0.01 degrees of latitude apart,
    // about 1.1 km.
    QVERIFY((f->outlineWorld().back() - before).length() > 1000.0);
    // Points that are not numbers are dropped, never drawn at the centre of the Earth.
    f->setLine({{10, 10, 0}, {std::nan(""), 10, 0}, {10.01, 10, 0}});
    for (const osg::Vec3d &w : f->outlineWorld())
        QVERIFY(w.length() > 6e6);
}

void TstAnnot::lineFollowsGeodesic()
{
    osg::ref_ptr<FeatureNode> f = new FeatureNode;
    // No outline segment may be longer than 10 km.
    f->setMaxSegmentLength(10000.0);
    const double lon1 = -74.0, lat1 = 40.7, lon2 = 2.35, lat2 = 48.86; // New York - Paris
    f->setLine({{lon1, lat1, 0}, {lon2, lat2, 0}});
    // About 5,800 km, which requires at least some 580 outline points.
    const double total = E.geodesicDistance(lon1, lat1, lon2, lat2);
    const auto &pts = f->outlineWorld();
    QVERIFY(pts.size() >= size_t(total / 10000.0));
    for (size_t i = 0; i < pts.size(); ++i) {
        double lon, lat, alt;
        E.worldToGeodetic(pts[i], lon, lat, alt);
        // By the triangle inequality, the two legs through a point add up to the total only when
        // the point lies on the geodesic; a 1 m slack allows for rounding.
        const double viaPoint = E.geodesicDistance(lon1, lat1, lon, lat) + E.geodesicDistance(lon, lat, lon2, lat2);
        QVERIFY2(std::fabs(viaPoint - total) < 1.0, qPrintable(QString::number(viaPoint - total)));
        QVERIFY(std::fabs(alt) < 1e-3);
        if (i > 0)
            QVERIFY((pts[i] - pts[i - 1]).length() <= 10000.0 + 1e-3);
    }
}

void TstAnnot::rhumbLineKeepsBearing()
{
    osg::ref_ptr<FeatureNode> f = new FeatureNode;
    // Rhumb-line interpolation instead of the default geodesic.
    f->setInterpolation(FeatureNode::Interpolation::RhumbLine);
    f->setMaxSegmentLength(20000.0);
    f->setLine({{0, 0, 0}, {30, 40, 0}});
    // With 20 km segments, the roughly 5,000 km line must give more than 100 points.
    QVERIFY(f->outlineWorld().size() > 100);
    // A rhumb line crosses every meridian at the same angle: a straight line on a Mercator map.
    auto mercY = [](double lat) { return std::log(std::tan(kPi / 4 + degToRad(lat) / 2)); };
    for (const osg::Vec3d &w : f->outlineWorld()) {
        double lon, lat, alt;
        E.worldToGeodetic(w, lon, lat, alt);
        // On a straight Mercator line through (0, 0), longitude is proportional to the ordinate:
        // each point's share of 30 degrees must equal its share of mercY(40), to 1e-9.
        QVERIFY2(std::fabs(degToRad(lon) / degToRad(30.0) - mercY(lat) / mercY(40.0)) < 1e-9, qPrintable(QString::number(lat)));
    }
}

void TstAnnot::circleRadius_data()
{
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("radius");
    // The rows range from the map's 300 m marker to 100 km, and include a high latitude and a
    // point near the pole.
    QTest::newRow("marker 300 m") << 113.9 << 22.54 << 300.0;
    QTest::newRow("5 km at 60N") << 0.0 << 60.0 << 5000.0;
    QTest::newRow("100 km") << -90.25 << 29.98 << 100000.0;
    QTest::newRow("300 m near the pole") << 10.0 << -85.0 << 300.0;
}

void TstAnnot::circleRadius()
{
    QFETCH(double, lon);
    QFETCH(double, lat);
    QFETCH(double, radius);
    osg::ref_ptr<CircleNode> c = new CircleNode(geo(lon, lat), radius);
    c->setFillColor(Color::withAlpha(Color::Teal, 0.5f));
    c->setStrokeColor(Color::White);
    const auto &ring = c->outlineWorld();
    // At least 64 vertices, and the first equals the last, so the ring is closed.
    QVERIFY(ring.size() >= 64);
    QVERIFY((ring.front() - ring.back()).length() < 1e-6);
    // Ring vertices are at the radius; points between them lie on the chord geodesic, inside by
    // at most r (1 - cos(pi / 128)).
    const double inside = radius * (1 - std::cos(kPi / 128)) + 0.01;
    for (const osg::Vec3d &w : ring) {
        double plon, plat, palt;
        E.worldToGeodetic(w, plon, plat, palt);
        const double d = E.geodesicDistance(lon, lat, plon, plat);
        QVERIFY2(d <= radius + 0.01 && d >= radius - inside, qPrintable(QString::number(d - radius)));
        QVERIFY(std::fabs(palt) < 1e-3);
    }
    // The fill covers the disc, on the surface, and reaches the ring.
    CollectTriangles tris;
    // Gathers the fill's triangle vertices in world coordinates; the ring itself is not drawn as
    // triangles and is left out.
    c->accept(tris);
    QVERIFY(tris.points.size() >= 3);
    double farthest = 0;
    for (const osg::Vec3d &w : tris.points) {
        double plon, plat, palt;
        E.worldToGeodetic(w, plon, plat, palt);
        // The fill's vertices must lie within 5 cm of the ellipsoid.
        QVERIFY2(std::fabs(palt) < 0.05, qPrintable(QString::number(palt)));
        const double d = E.geodesicDistance(lon, lat, plon, plat);
        QVERIFY(d <= radius + 0.05);
        farthest = std::max(farthest, d);
    }
    // The fill must reach the ring, to within the same chord allowance used for the outline.
    QVERIFY(farthest >= radius - inside);
}

void TstAnnot::circleArcAndInvalid()
{
    // A zero radius gives no outline at all.
    osg::ref_ptr<CircleNode> c = new CircleNode(geo(113.9, 22.54), 0.0);
    QVERIFY(c->outlineWorld().empty());
    // A radius that is not a number also leaves the outline empty.
    c->setRadius(std::nan(""));
    QVERIFY(c->outlineWorld().empty());
    c->setRadius(1000.0);
    QVERIFY(!c->outlineWorld().empty());
    // A quarter pie from north to east: starts due north, passes the centre.
    c->setArcStart(0.0);
    c->setArcEnd(90.0);
    c->setPie(true);
    // 16 segments over 90 degrees, each 5.625 degrees, give 17 points from 0 to 90 inclusive.
    c->setNumSegments(16);
    const auto &pts = c->points();
    // points() holds longitude, latitude and altitude, and a pie ends at the centre.
    QCOMPARE(pts.size(), size_t(18)); // 17 on the arc and the centre
    // The first point is due north: same longitude, greater latitude.
    QVERIFY(std::fabs(pts.front().x() - 113.9) < 1e-9 && pts.front().y() > 22.54);
    // The 17th point is due east: latitude within 1e-4 degrees of the centre's, greater longitude.
    QVERIFY(std::fabs(pts[16].y() - 22.54) < 1e-4 && pts[16].x() > 113.9);
    // The centre is added exactly, with altitude 0.
    QVERIFY(pts.back() == osg::Vec3d(113.9, 22.54, 0.0));
}

// ------------------------------------------------------------------------------------------ model

void TstAnnot::modelPlacement_data()
{
    // Heading in degrees, clockwise from north, as the map gives it.
    QTest::addColumn<double>("heading");
    QTest::addColumn<double>("east");  // nose direction in the local frame after the turn
    QTest::addColumn<double>("north");
    QTest::newRow("0") << 0.0 << 0.0 << 1.0;
    // 360 - 90 = 270 degrees counter-clockwise about up turns the model's +y axis (north) to +x
    // (east), which matches this row.
    QTest::newRow("90") << 90.0 << 1.0 << 0.0;
    QTest::newRow("180") << 180.0 << 0.0 << -1.0;
    QTest::newRow("270") << 270.0 << -1.0 << 0.0;
}

void TstAnnot::modelPlacement()
{
    QFETCH(double, heading);
    QFETCH(double, east);
    QFETCH(double, north);
    // An empty group is enough, since only the node's transform is measured.
    osg::ref_ptr<ModelNode> m = new ModelNode(new osg::Group);
    m->setPosition(geo(112.44, 33.75, 120.0));
    // A scale of 10 makes a unit vector in model space 10 m long in the world, which is checked
    // below.
    m->setScale(osg::Vec3d(10, 10, 10));
    // The local east-north-up frame at the model's position; e and n are its east and north axes
    // in world coordinates.
    const osg::Matrixd frame = E.localToWorld(112.44, 33.75, 120.0);
    const osg::Vec3d e = osg::Matrixd::transform3x3(osg::Vec3d(1, 0, 0), frame);
    const osg::Vec3d n = osg::Matrixd::transform3x3(osg::Vec3d(0, 1, 0), frame);
    // The map turns its model by (360 - heading) degrees about the local up axis ...
    m->setLocalRotation(osg::Quat(degToRad(360.0 - heading), osg::Vec3d(0, 0, 1)));
    // The model's origin must land on its geodetic position to within a micrometre.
    const osg::Vec3d origin = osg::Vec3d(0, 0, 0) * m->localToWorld();
    QVERIFY((origin - world(112.44, 33.75, 120.0)).length() < 1e-6);
    // The model's +y axis after scale, turn and placement.
    osg::Vec3d nose = osg::Vec3d(0, 1, 0) * m->localToWorld() - origin;
    QVERIFY(std::fabs(nose.length() - 10.0) < 1e-6);
    nose.normalize();
    // The nose's east and north components must match the row to 1e-9.
    QVERIFY(std::fabs(nose * e - east) < 1e-9 && std::fabs(nose * n - north) < 1e-9);
    // ... which is the heading form's result too.
    m->setHeadingPitchRoll(heading, 0, 0);
    osg::Vec3d nose2 = osg::Vec3d(0, 1, 0) * m->localToWorld() - origin;
    nose2.normalize();
    QVERIFY((nose2 - nose).length() < 1e-9);
    // A model file that cannot be read gives a node that draws nothing.
    bool ok = true;
    // ok is set to true first, so only the call can make it false.
    osg::ref_ptr<ModelNode> missing = ModelNode::fromFile("no/such/model.osgb", &ok);
    // An unreadable file clears ok and still returns a node, but one with no model.
    QVERIFY(!ok && missing && !missing->getModel());
}

// ------------------------------------------------------------------------------------------ controls

void TstAnnot::controlsLayout()
{
    // A canvas on its own, with no viewer: layoutFor alone computes every rectangle, with y
    // measured down from the top of the window.
    osg::ref_ptr<ControlCanvas> canvas = new ControlCanvas;
    // The coordinate readout: bottom-left, 10 px above the bottom.
    osg::ref_ptr<LabelControl> readout = new LabelControl("", 18, Color::White);
    readout->setFontSize(13);
    readout->setHorizAlign(ALIGN_LEFT);
    readout->setVertAlign(ALIGN_BOTTOM);
    // The test requires the readout's bottom edge to sit 10 px above the window's bottom, and this
    // margin is the only setting that puts it there.
    readout->setMargin(Gutter(0, 0, 10, 0));
    readout->setBackColor(osg::Vec4f(0, 0, 0, 0.2f));
    canvas->addControl(readout);
    // The control bar: image, check box, label, centred across the bar.
    osg::ref_ptr<HBox> bar = new HBox;
    // Children are centred vertically in the bar: the 22 px check box in the 36 px row starts at 2
    // + (36 - 22) / 2 = 9.
    bar->setChildVertAlign(ALIGN_CENTER);
    osg::ref_ptr<ImageControl> image = new ImageControl(harness::solidImage(32, 255, 0, 0));
    osg::ref_ptr<CheckBoxControl> check = new CheckBoxControl(false);
    osg::ref_ptr<LabelControl> label = new LabelControl("plane center", 18, Color::White);
    bar->addControl(image);
    bar->addControl(check);
    bar->addControl(label);
    canvas->addControl(bar);
    // A scale-bar-like box: top centre, padding 2, spacing 2, a frame filling its height.
    osg::ref_ptr<HBox> scale = new HBox;
    scale->setHorizAlign(ALIGN_CENTER);
    scale->setVertAlign(ALIGN_TOP);
    scale->setPadding(2);
    scale->setSpacing(2);
    osg::ref_ptr<LabelControl> scaleText = new LabelControl("2000 km", 12, Color::Black);
    osg::ref_ptr<Frame> scaleBar = new Frame;
    scaleBar->setWidth(49);
    // The frame fills the box's height, inside its padding.
    scaleBar->setVertFill(true, 0);
    scale->addControl(scaleText);
    scale->addControl(scaleBar);
    canvas->addControl(scale);
    // Right, vertically centred, margin 5.
    osg::ref_ptr<Frame> side = new Frame;
    side->setWidth(40);
    side->setHeight(20);
    side->setHorizAlign(ALIGN_RIGHT);
    side->setVertAlign(ALIGN_CENTER);
    side->setMargin(5);
    canvas->addControl(side);

    // Two window sizes, so positions that depend on width or height are checked at each.
    for (const osg::Vec2f size : {osg::Vec2f(800, 600), osg::Vec2f(1024, 768)}) {
        canvas->layoutFor(size.x(), size.y());
        const float W = size.x(), H = size.y();
        const ControlRect &r = readout->rect();
        // Every control has 2 px of padding, boxes space their children 4 px apart by default.
        QCOMPARE(r.x, 0.f);
        QCOMPARE(r.y + r.height, H - 10);
        // ceil(13 * 1.25) + 4 = 17 + 4 = 21 px for a 13 px font.
        QCOMPARE(r.height, std::ceil(13 * 1.25f) + 4);
        QCOMPARE(bar->rect().x, 0.f);
        QCOMPARE(bar->rect().y, 0.f);
        QCOMPARE(bar->rect().height, 40.f);
        QCOMPARE(image->rect().x, 2.f);
        QCOMPARE(image->rect().y, 2.f);
        // 32 px of image plus 2 px of padding on each side.
        QCOMPARE(image->rect().width, 36.f);
        // 2 (bar padding) + 36 (image) + 4 (spacing) = 42.
        QCOMPARE(check->rect().x, 42.f);
        QCOMPARE(check->rect().y, 9.f);
        QCOMPARE(check->rect().width, 22.f);
        // 42 + 22 + 4 = 68.
        QCOMPARE(label->rect().x, 68.f);
        QVERIFY(std::fabs(label->rect().y - (2 + (36 - label->rect().height) / 2)) <= 0.5f);
        QVERIFY(label->rect().width > 60.f); // "plane center" at 18 px
        // The label's own width plus 2 px of padding on the bar's right.
        QCOMPARE(bar->rect().width, 68.f + label->rect().width + 2);
        // Padding, text, spacing of 2, the 49 px frame, padding.
        const float sw = 2 + scaleText->rect().width + 2 + 49 + 2;
        QCOMPARE(scale->rect().width, sw);
        // Centred across the window and rounded to a whole pixel.
        QCOMPARE(scale->rect().x, std::round((W - sw) / 2));
        QCOMPARE(scale->rect().y, 0.f);
        QCOMPARE(scaleBar->rect().x, scaleText->rect().x + scaleText->rect().width + 2);
        // The box's height less 2 px of padding above and below.
        QCOMPARE(scaleBar->rect().height, scale->rect().height - 4);
        // Filling the box, the frame comes out exactly as tall as the text.
        QCOMPARE(scaleBar->rect().height, scaleText->rect().height);
        // Window width less the 5 px margin less the 40 px width.
        QCOMPARE(side->rect().x, W - 45);
        // Centred within the height left after both margins: at 800 by 600, round(5 + 570 / 2) =
        // 290.
        QCOMPARE(side->rect().y, std::round(5 + (H - 10 - 20) / 2));
    }
    // A hidden control takes no room.
    check->setVisible(false);
    canvas->layoutFor(800, 600);
    // With the check box hidden, the label moves into its place at 42.
    QCOMPARE(label->rect().x, 42.f);
    // Hit-testing finds the interactive control under a point, nothing elsewhere.
    check->setVisible(true);
    canvas->layoutFor(800, 600);
    // (50, 20) falls inside the check box, whose columns run from 42 to 64 and rows from 9 to 31.
    QCOMPARE(canvas->controlAt(50, 20), static_cast<Control *>(check.get()));
    // x = 40 falls between the image, which ends at 38, and the check box, which starts at 42.
    QCOMPARE(canvas->controlAt(40, 20), static_cast<Control *>(nullptr)); // the gap
    // (16, 16) is on the image, but an image without a handler is not found by hit-testing.
    QCOMPARE(canvas->controlAt(16, 16), static_cast<Control *>(nullptr)); // no handler: not a button
    // Once it has a handler, the same point finds the image.
    image->addEventHandler(new Recorder);
    QCOMPARE(canvas->controlAt(16, 16), static_cast<Control *>(image.get()));
    // The middle of the window holds no control.
    QCOMPARE(canvas->controlAt(400, 300), static_cast<Control *>(nullptr));
}

void TstAnnot::controlsDrawn()
{
    View v;
    QVERIFY(v.ok());
    // The canvas belongs to the viewer: asking twice must return the same one.
    ControlCanvas *canvas = ControlCanvas::get(v.viewer.get());
    QVERIFY(canvas);
    QCOMPARE(ControlCanvas::get(v.viewer.get()), canvas);
    osg::ref_ptr<Frame> red = new Frame;
    red->setWidth(50);
    red->setHeight(30);
    red->setBackColor(Color::Red);
    red->setHorizAlign(ALIGN_RIGHT);
    red->setVertAlign(ALIGN_BOTTOM);
    // 10 px in from the right and bottom edges, so the frame covers columns 580 to 629 and rows 10
    // to 39 from the bottom.
    red->setMargin(10);
    canvas->addControl(red);
    osg::ref_ptr<HBox> bar = new HBox;
    bar->setChildVertAlign(ALIGN_CENTER);
    const QByteArray src = qgetenv("VISTREL_SOURCE_DIR");
    osg::ref_ptr<ImageControl> locate =
        ImageControl::fromFile(std::string(src.constData()) + "/data/art/earth/locate_target.png");
    QVERIFY(locate);
    osg::ref_ptr<CheckBoxControl> check = new CheckBoxControl(true);
    osg::ref_ptr<LabelControl> label = new LabelControl("plane center", 18, Color::White);
    bar->addControl(locate);
    bar->addControl(check);
    bar->addControl(label);
    canvas->addControl(bar);
    // Nothing is added to the root, so every pixel the controls leave uncovered keeps the clear
    // colour.
    v.lookAt(0, 0, 7 * R);
    v.frame();
    const int W = 640, H = 480;
    // Red frame at the bottom right, 10 px in; background just outside it.
    QVERIFY(harness::isColour(v.pixel(W - 10 - 25, 10 + 15), 255, 0, 0, 5));
    // The clear colour 0.05, 0.05, 0.15 scales to 13, 13, 38 in bytes; column 577 lies 3 px left
    // of the frame.
    QVERIFY(harness::isColour(v.pixel(W - 10 - 50 - 3, 10 + 15), 13, 13, 38, 5));
    QVERIFY(harness::isColour(v.pixel(W - 5, 5), 13, 13, 38, 5));
    // The locate image, the checked box (accent blue) and the white label text at the top left.
    const osg::Image *img = v.image();
    // Fewer than 924 of the 1024 top-left pixels may be background, so the image must have drawn
    // something there.
    QVERIFY(harness::countColour(img, 0, H - 32, 31, H - 1, 13, 13, 38, 8) < 32 * 32 - 100);
    const ControlRect cr = check->rect();
    // Control rectangles count y down from the top, image rows up from the bottom, so the rows run
    // from H - (y + height) to H - y - 1.
    QVERIFY(harness::countColour(img, int(cr.x), H - int(cr.y + cr.height), int(cr.x + cr.width) - 1,
                                 H - int(cr.y) - 1, 46, 112, 209, 30) > 40);
    const ControlRect lr = label->rect();
    QVERIFY(harness::countColour(img, int(lr.x), H - int(lr.y + lr.height), int(lr.x + lr.width),
                                 H - int(lr.y), 255, 255, 255, 30) > 40);
    // World picking passes through the controls: a ray through the red frame finds nothing (the
    // scene behind it is empty there).
    {
        // A ray through the frame's centre in window coordinates; any hit could only come from the
        // controls, since the scene behind is empty.
        osg::ref_ptr<osgUtil::LineSegmentIntersector> li =
            new osgUtil::LineSegmentIntersector(osgUtil::Intersector::WINDOW, W - 10 - 25, 10 + 15);
        osgUtil::IntersectionVisitor iv(li.get());
        v.viewer->getCamera()->accept(iv);
        QVERIFY(!li->containsIntersections());
    }
    // A change shows at the next frame.
    red->setBackColor(Color::Green);
    v.frame();
    QVERIFY(harness::isColour(v.pixel(W - 10 - 25, 10 + 15), 0, 255, 0, 5));
    osgDB::writeImageFile(*v.image(), "controls.png");
}

void TstAnnot::clickConsumedByControl_data()
{
    // The same gestures run with the earth manipulator and with a trackball.
    QTest::addColumn<bool>("earth");
    QTest::newRow("earth manipulator") << true;
    QTest::newRow("trackball manipulator") << false;
}

void TstAnnot::clickConsumedByControl()
{
    QFETCH(bool, earth);
    View v;
    QVERIFY(v.ok());
    // 10 degree quads: a coarse globe, enough for a drag to move the view.
    v.root->addChild(harness::ellipsoidMesh(-180, -89, 180, 89, 36, 18, osg::Vec4f(0.1f, 0.3f, 0.5f, 1)));
    if (earth) {
        osg::ref_ptr<EarthManipulator> manip = new EarthManipulator;
        manip->setViewpoint(Viewpoint("", 0, 0, 0, 0, -90, 3 * R));
        v.viewer->setCameraManipulator(manip);
    } else {
        v.viewer->setCameraManipulator(new osgGA::TrackballManipulator);
    }
    ControlCanvas *canvas = ControlCanvas::get(v.viewer.get());
    osg::ref_ptr<HBox> bar = new HBox;
    bar->setChildVertAlign(ALIGN_CENTER);
    osg::ref_ptr<ImageControl> locate = new ImageControl(harness::solidImage(32, 200, 200, 200));
    locate->setName("locate_target");
    osg::ref_ptr<Recorder> rec = new Recorder;
    locate->addEventHandler(rec);
    osg::ref_ptr<CheckBoxControl> check = new CheckBoxControl(false);
    check->addEventHandler(rec);
    bar->addControl(locate);
    bar->addControl(check);
    canvas->addControl(bar);
    // Two frames before any input, so the bar is laid out and the camera holds its starting view
    // before the first reading.
    v.frame();
    v.frame();

    // The harness's context is a window with its own event queue; events queued there are handled
    // in the next frame.
    auto *gw = dynamic_cast<osgViewer::GraphicsWindow *>(v.gc.get());
    QVERIFY(gw);
    osgGA::EventQueue *eq = gw->getEventQueue();
    // Y increases downwards, as in a widget, so event coordinates match the control rectangles.
    eq->getCurrentEventState()->setMouseYOrientation(osgGA::GUIEventAdapter::Y_INCREASING_DOWNWARDS);
    // The input range equals the window size, so event coordinates are pixels.
    eq->setMouseInputRange(0, 0, 640, 480);
    // Press, drag in steps, release: one frame per event as the widget would deliver them.
    auto gesture = [&](float x0, float y0, float x1, float y1) {
        eq->mouseButtonPress(x0, y0, 1);
        v.frame();
        for (int i = 1; i <= 4; ++i) {
            eq->mouseMotion(x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4);
            v.frame();
        }
        eq->mouseButtonRelease(x1, y1, 1);
        v.frame();
    };
    auto viewNow = [&] { return v.viewer->getCamera()->getViewMatrix(); };

    // A click on the image: its handler hears it by name; the camera does not move.
    osg::Matrixd before = viewNow();
    // (16, 16) lies on the image, which covers 2 to 38 both ways.
    gesture(16, 16, 16, 16);
    QCOMPARE(rec->clicks, std::vector<std::string>{"locate_target"});
    QVERIFY(viewNow() == before);
    // A drag that starts on a control is the control's, also when it ends elsewhere (no click).
    gesture(16, 16, 300, 300);
    QCOMPARE(rec->clicks.size(), size_t(1));
    QVERIFY(viewNow() == before);
    // The check box toggles.
    gesture(53, 20, 53, 20);
    QVERIFY(check->getValue());
    QCOMPARE(rec->values, std::vector<bool>{true});
    QVERIFY(viewNow() == before);
    // The same drag on the globe reaches the manipulator and turns the view.
    gesture(320, 240, 400, 300);
    QVERIFY(!(viewNow() == before));
    QCOMPARE(rec->clicks.size(), size_t(2)); // the check box's own click
}

void TstAnnot::missingImageGivesNoControl()
{
    // A path that does not exist and an empty path both give no control.
    QVERIFY(!ImageControl::fromFile("no/such/image.png"));
    QVERIFY(!ImageControl::fromFile(""));
    {
        // A file that starts like a PNG but holds no picture.
        std::ofstream junk("junk.png", std::ios::binary);
        junk << "\x89PNG\r\n\x1a\n not really a picture";
    }
    QVERIFY(!ImageControl::fromFile("junk.png"));
    // The file itself counts, not the name: the same relative name in another folder, or after
    // the file went away, is read again.
    {
        // Folders relative to the working folder, which the steps below switch between.
        QDir().mkpath("a");
        QDir().mkpath("b");
        osg::ref_ptr<osg::Image> img = harness::solidImage(8, 1, 2, 3);
        QVERIFY(osgDB::writeImageFile(*img, "a/icon.png"));
        const QString home = QDir::currentPath();
        QVERIFY(QDir::setCurrent("a"));
        QVERIFY(ImageControl::fromFile("icon.png"));
        // After the file is deleted, the same name must yield nothing, so an earlier successful
        // read is not reused.
        QVERIFY(QFile::remove("icon.png"));
        QVERIFY(!ImageControl::fromFile("icon.png"));
        QVERIFY(QDir::setCurrent(home + "/b"));
        // In folder b the name names no file, so it must fail.
        QVERIFY(!ImageControl::fromFile("icon.png"));
        // Back in the starting folder, so the images later slots write land where the earlier ones
        // did.
        QVERIFY(QDir::setCurrent(home));
    }
    // A control built on no image takes no room and draws nothing.
    osg::ref_ptr<ImageControl> empty = new ImageControl(nullptr);
    osg::ref_ptr<ControlCanvas> canvas = new ControlCanvas;
    canvas->addControl(empty);
    canvas->layoutFor(100, 100);
    QCOMPARE(empty->rect().width, 0.f);
    // The canvas's first child is the control's geode, and it must hold no drawables.
    QCOMPARE(canvas->getChild(0)->asGeode()->getNumDrawables(), 0u);
}

// ------------------------------------------------------------------------------------------ picking

void TstAnnot::pickAnnotations()
{
    View v;
    QVERIFY(v.ok());
    const double lon = 113.9, lat = 22.54;
    v.root->addChild(harness::ellipsoidMesh(lon - 0.1, lat - 0.1, lon + 0.1, lat + 0.1, 40, 40,
                                            osg::Vec4f(0.12f, 0.43f, 0.16f, 1)));
    osg::ref_ptr<osg::Group> annotations = new osg::Group;
    v.root->addChild(annotations);
    // 0.005 degrees of longitude at 22.54 N is about 514 m; the view at 3000 m is about 1608 m
    // tall over 480 px, so the place sits some 150 px right of centre.
    osg::ref_ptr<PlaceNode> place = new PlaceNode(geo(lon + 0.005, lat), "Mark");
    place->setIconImage(harness::solidImage(16, 255, 0, 255));
    osg::ref_ptr<FeatureNode> line = new FeatureNode;
    line->setClampToSurface(true);
    line->setStrokeWidth(2.f);
    // A short line about 330 m north of the centre, west of it.
    line->setLine({{lon - 0.007, lat + 0.003, 0}, {lon - 0.002, lat + 0.003, 0}});
    // The antipode projects near the middle of the view, but the Earth blocks it.
    osg::ref_ptr<PlaceNode> farAway = new PlaceNode(geo(lon + 180, -lat), "Antipode");
    annotations->addChild(place);
    annotations->addChild(line);
    annotations->addChild(farAway);
    v.lookAt(lon, lat, 3000);
    v.frame();

    AnnotationPicker picker(v.viewer.get());
    double x, y;
    QVERIFY(harness::project(v.viewer->getCamera(), world(lon + 0.005, lat), x, y));
    // Picking takes window coordinates with the origin at the bottom left, as project() returns
    // them.
    QCOMPARE(picker.pick(float(x), float(y)), static_cast<AnnotationNode *>(place.get()));
    QVERIFY(harness::project(v.viewer->getCamera(), world(lon - 0.0045, lat + 0.003), x, y));
    // The line is 2 px wide and the point is 2 px off its centre, so the pick must allow for a
    // near miss.
    QCOMPARE(picker.pick(float(x), float(y) + 2), static_cast<AnnotationNode *>(line.get()));
    QVERIFY(harness::project(v.viewer->getCamera(), world(lon, lat - 0.004), x, y));
    // 0.004 degrees south, about 440 m, is bare mesh, and the mesh is not an annotation, so
    // nothing is picked.
    QCOMPARE(picker.pick(float(x), float(y)), static_cast<AnnotationNode *>(nullptr));
    // The antipode projects onto the middle of the view but lies behind the Earth.
    QVERIFY(!farAway->wasShown(v.frameNumber()));
    // A placemark over a line is on top of it.
    place->setPosition(geo(lon - 0.0045, lat + 0.003));
    v.frame();
    QVERIFY(harness::project(v.viewer->getCamera(), world(lon - 0.0045, lat + 0.003), x, y));
    // All annotations under the point, the placemark listed before the line beneath it.
    const std::vector<AnnotationNode *> all = picker.pickAll(float(x), float(y));
    QCOMPARE(all.size(), size_t(2));
    QCOMPARE(all[0], static_cast<AnnotationNode *>(place.get()));
    QCOMPARE(all[1], static_cast<AnnotationNode *>(line.get()));
}

// A view that renders on demand stays idle until an annotation or a control changes; the change
// asks for one frame and the view is idle again after it.
void TstAnnot::changesAskForAFrame()
{
    // The view renders only when a frame is needed, so idleness shows in checkNeedToDoFrame.
    View v;
    QVERIFY(v.ok());
    osg::ref_ptr<PlaceNode> place = new PlaceNode(geo(0, 0), "P");
    osg::ref_ptr<FeatureNode> line = new FeatureNode;
    // The nodes get no map node or mesh: only the frame requests are checked, not pixels.
    line->setLine({{0, 0, 0}, {1, 1, 0}});
    osg::ref_ptr<ModelNode> model = new ModelNode(new osg::Group);
    v.root->addChild(place);
    v.root->addChild(line);
    v.root->addChild(model);
    ControlCanvas *canvas = ControlCanvas::get(v.viewer.get());
    osg::ref_ptr<LabelControl> label = new LabelControl("x");
    canvas->addControl(label);
    v.lookAt(0, 0, 7 * R);
    // Draws up to 20 frames while one is needed, then reports whether the view became idle.
    auto settle = [&] {
        for (int i = 0; i < 20 && v.viewer->checkNeedToDoFrame(); ++i)
            v.frame();
        return !v.viewer->checkNeedToDoFrame();
    };
    // Building the scene and laying out the canvas must settle on their own.
    QVERIFY(settle());
    const std::vector<std::pair<const char *, std::function<void()>>> changes = {
        {"placemark moved", [&] { place->setPosition(geo(1, 1)); }},
        {"placemark text", [&] { place->setText("Q"); }},
        {"line points", [&] { line->setLine({{0, 0, 0}, {2, 2, 0}}); }},
        {"model turned", [&] { model->setHeadingPitchRoll(45, 0, 0); }},
        {"label text", [&] { label->setText("Lon:1"); }},
    };
    for (const auto &c : changes) {
        c.second();
        // Each change must ask for a frame by itself.
        QVERIFY2(v.viewer->checkNeedToDoFrame(), c.first);
        v.frame();
        // One frame must then be enough: no change keeps asking.
        QVERIFY2(!v.viewer->checkNeedToDoFrame(), c.first);
    }
}

// A track drawn 10 m wide is a 10 m ribbon close up and still a visible line from far away.
void TstAnnot::lineWidthInMetres()
{
    View v;
    QVERIFY(v.ok());
    const double lon = 113.9, lat = 22.54;
    v.root->addChild(harness::ellipsoidMesh(lon - 2, lat - 2, lon + 2, lat + 2, 80, 80,
                                            osg::Vec4f(0.12f, 0.43f, 0.16f, 1)));
    osg::ref_ptr<FeatureNode> track = new FeatureNode;
    track->setStrokeColor(Color::Red);
    // The width is in metres on the ground, not in pixels.
    track->setStrokeWidth(10.f, FeatureNode::WidthUnits::Meters);
    track->setInterpolation(FeatureNode::Interpolation::RhumbLine);
    track->setLine({{lon, lat - 0.5, 0}, {lon, lat + 0.5, 0}}); // due north through the centre
    v.root->addChild(track);
    struct Case {
        double range;
        int minPx, maxPx;
    } cases[] = {{400.0, 20, 25}, {200e3, 1, 3}};
    for (const Case &c : cases) {
        v.lookAt(lon, lat, c.range);
        v.frame();
        // Red run across the middle row (the view is 2 * range * tan 15 deg = 214 m tall at 400 m).
        const int n = harness::countColour(v.image(), 0, 240, 639, 240, 255, 0, 0, 60);
        QVERIFY2(n >= c.minPx && n <= c.maxPx, qPrintable(QString("%1 m: %2 px").arg(c.range).arg(n)));
    }
}

// The pick handler reports what lies under a left press, and nothing for a press a control took.
void TstAnnot::pickHandler()
{
    View v;
    QVERIFY(v.ok());
    const double lon = 113.9, lat = 22.54;
    v.root->addChild(harness::ellipsoidMesh(lon - 0.1, lat - 0.1, lon + 0.1, lat + 0.1, 20, 20,
                                            osg::Vec4f(0.12f, 0.43f, 0.16f, 1)));
    osg::ref_ptr<PlaceNode> place = new PlaceNode(geo(lon, lat), "Mark");
    place->setIconImage(harness::solidImage(16, 255, 0, 255));
    v.root->addChild(place);
    // Counts the hits and misses the pick handler reports.
    struct Rec : public AnnotationPickHandler::Callback {
        std::vector<AnnotationNode *> hits;
        int misses = 0;
        void onHit(AnnotationNode *n) override { hits.push_back(n); }
        void onMiss() override { ++misses; }
    };
    osg::ref_ptr<Rec> rec = new Rec;
    // Added alongside the canvas, so a press must reach the handler only if no control has taken
    // it.
    v.viewer->addEventHandler(new AnnotationPickHandler(rec));
    ControlCanvas *canvas = ControlCanvas::get(v.viewer.get());
    // A 30 px check box with no alignment set; the click at (15, 15) must land on it.
    osg::ref_ptr<CheckBoxControl> check = new CheckBoxControl(false, 30);
    canvas->addControl(check);
    v.lookAt(lon, lat, 3000);
    v.frame();
    auto *gw = dynamic_cast<osgViewer::GraphicsWindow *>(v.gc.get());
    osgGA::EventQueue *eq = gw->getEventQueue();
    eq->getCurrentEventState()->setMouseYOrientation(osgGA::GUIEventAdapter::Y_INCREASING_DOWNWARDS);
    eq->setMouseInputRange(0, 0, 640, 480);
    auto click = [&](float x, float y) {
        eq->mouseButtonPress(x, y, 1);
        v.frame();
        eq->mouseButtonRelease(x, y, 1);
        v.frame();
    };
    double px, py;
    QVERIFY(harness::project(v.viewer->getCamera(), world(lon, lat), px, py));
    // project() counts y up from the bottom and the events count it down, so y becomes 480 - py.
    click(float(px), float(480 - py));
    QCOMPARE(rec->hits, std::vector<AnnotationNode *>{place.get()});
    // Bare ground away from the placemark must give one miss.
    click(100, 400);
    QCOMPARE(rec->misses, 1);
    click(15, 15); // the check box
    QVERIFY(check->getValue());
    // The press the check box took adds neither a hit nor a miss.
    QCOMPARE(rec->hits.size(), size_t(1));
    QCOMPARE(rec->misses, 1);
}

// A core application with no Qt GUI: the windows come from OpenSceneGraph's own graphics contexts.
QTEST_GUILESS_MAIN(TstAnnot)
#include "tst_annot.moc"
