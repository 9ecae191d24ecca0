// Geodesy on WGS-84: world <-> geodetic, frames, ray hits, geodesic distance and destination,
// against published values and the ellipsoid's own equation.
#include <QtTest>

#include <cmath>

#include "globe/ClipPlanes.h"
#include "globe/Sky.h"
#include "globe/geo.h"

using namespace globe;

// Qt Test runs each private slot as a test; a slot with a matching _data slot runs once per row
// that slot adds, and QFETCH reads that row's columns by name.
class TstGeo : public QObject {
    Q_OBJECT
private slots:
    void worldAxes_data();
    void worldAxes();
    void roundTrip_data();
    void roundTrip();
    void surfacePointsLieOnEllipsoid();
    void localFrame();
    void rayHits();
    void geodesics_data();
    void geodesics();
    void destinations_data();
    void destinations();
    void directInverseAgree();
    void greatCircle();
    void geoPoint();
    void subSolarPoint_data();
    void subSolarPoint();
    void clipPlanes_data();
    void clipPlanes();
};

// Bound once at static initialisation; the tests that use E all read this shared WGS-84 ellipsoid
// rather than building their own.
static const Ellipsoid &E = Ellipsoid::wgs84();

void TstGeo::worldAxes_data()
{
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("alt");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("z");
    // On the equator at longitude 0 the point lies on +x at the semi-major axis, 6378137 m.
    QTest::newRow("origin") << 0.0 << 0.0 << 0.0 << 6378137.0 << 0.0 << 0.0;
    // Longitude 90 turns the point onto +y, and the 100 m altitude adds straight to the radius:
    // 6378137 + 100 = 6378237.
    QTest::newRow("east 90") << 90.0 << 0.0 << 100.0 << 0.0 << 6378237.0 << 0.0;
    QTest::newRow("date line") << 180.0 << 0.0 << 0.0 << -6378137.0 << 0.0 << 0.0;
    // At the pole the surface sits at the semi-minor axis b = 6356752.314245 m along +z.
    QTest::newRow("north pole") << 0.0 << 90.0 << 0.0 << 0.0 << 0.0 << 6356752.314245;
    // One kilometre above the south pole gives -(b + 1000) = -6357752.314245 m.
    QTest::newRow("south pole 1km") << 0.0 << -90.0 << 1000.0 << 0.0 << 0.0 << -6357752.314245;
}

void TstGeo::worldAxes()
{
    QFETCH(double, lon); QFETCH(double, lat); QFETCH(double, alt);
    QFETCH(double, x); QFETCH(double, y); QFETCH(double, z);
    const osg::Vec3d w = E.geodeticToWorld(lon, lat, alt);
    // The whole position error must be under 1 mm; a failure prints the computed point to 0.1 mm.
    QVERIFY2((w - osg::Vec3d(x, y, z)).length() < 1e-3,
             qPrintable(QString("%1 %2 %3").arg(w.x(), 0, 'f', 4).arg(w.y(), 0, 'f', 4).arg(w.z(), 0, 'f', 4)));
}

void TstGeo::roundTrip_data()
{
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("alt");
    QTest::newRow("beijing") << 116.39 << 39.91 << 43.5;
    QTest::newRow("southwest") << -70.25 << -33.5 << 5000.0;
    QTest::newRow("near pole") << 12.0 << 89.9999 << 10.0;
    // At the exact pole x and y are zero, and the row expects longitude 0 back.
    QTest::newRow("pole") << 0.0 << 90.0 << 0.0;
    // A negative altitude puts the point inside the ellipsoid, and the inverse must still return
    // it.
    QTest::newRow("below surface") << 45.0 << 45.0 << -8000.0;
    QTest::newRow("seven radii") << -120.0 << 20.0 << 7.0 * 6378137.0;
    // The geostationary altitude of 35786000 m, placed just short of the date line.
    QTest::newRow("geostationary") << 179.9 << 0.0 << 35786000.0;
}

void TstGeo::roundTrip()
{
    QFETCH(double, lon); QFETCH(double, lat); QFETCH(double, alt);
    double lo, la, al;
    E.worldToGeodetic(E.geodeticToWorld(lon, lat, alt), lo, la, al);
    // 1e-10 degrees is about 11 micrometres on the ground, and the altitude below must agree to
    // 0.1 mm.
    QVERIFY2(std::fabs(la - lat) < 1e-10, qPrintable(QString::number(la, 'f', 12)));
    QVERIFY2(std::fabs(lo - lon) < 1e-10, qPrintable(QString::number(lo, 'f', 12)));
    QVERIFY2(std::fabs(al - alt) < 1e-4, qPrintable(QString::number(al, 'f', 6)));
}

void TstGeo::surfacePointsLieOnEllipsoid()
{
    // x²/a² + y²/a² + z²/b² = 1 on the surface; the normal is the gradient's direction.
    const double a = E.semiMajorAxis(), b = E.semiMinorAxis();
    // A step of 7.5 is exact in binary, so the loop hits both poles with no drift; longitudes run
    // -180 to 151 in 11 steps and never repeat -180 as 180.
    for (double lat = -90; lat <= 90; lat += 7.5) {
        for (double lon = -180; lon < 180; lon += 33) {
            const osg::Vec3d p = E.geodeticToWorld(lon, lat, 0.0);
            const double eq = (p.x() * p.x() + p.y() * p.y()) / (a * a) + p.z() * p.z() / (b * b);
            // 1e-14 is close to double rounding, so the point must satisfy the implicit equation
            // almost exactly.
            QVERIFY(std::fabs(eq - 1.0) < 1e-14);
            // This is the gradient of the implicit equation; once normalised it must equal the
            // geodetic normal, both from angles and from the world point.
            osg::Vec3d grad(p.x() / (a * a), p.y() / (a * a), p.z() / (b * b));
            grad.normalize();
            QVERIFY((grad - E.surfaceNormal(lon, lat)).length() < 1e-12);
            QVERIFY((E.surfaceNormalAt(p) - E.surfaceNormal(lon, lat)).length() < 1e-12);
        }
    }
}

void TstGeo::localFrame()
{
    const osg::Matrixd m = E.localToWorld(30.0, 60.0, 500.0);
    // OSG multiplies row vectors on the left, so the local origin times the matrix gives the
    // frame's origin in world space.
    const osg::Vec3d origin = osg::Vec3d(0, 0, 0) * m;
    QVERIFY((origin - E.geodeticToWorld(30.0, 60.0, 500.0)).length() < 1e-6);
    // 1 km up, then 1 km north: the geodetic position moves as expected.
    double lon, lat, alt;
    // Local +z is the ellipsoid normal, so 1 km along it must add exactly 1000 m to the 500 m
    // altitude and leave latitude and longitude unchanged.
    E.worldToGeodetic(osg::Vec3d(0, 0, 1000) * m, lon, lat, alt);
    QVERIFY(std::fabs(alt - 1500.0) < 1e-6 && std::fabs(lat - 60.0) < 1e-9 && std::fabs(lon - 30.0) < 1e-9);
    // Local +y points north, so moving along it raises latitude only.
    E.worldToGeodetic(osg::Vec3d(0, 1000, 0) * m, lon, lat, alt);
    QVERIFY(lat > 60.0 && std::fabs(lon - 30.0) < 1e-9);
    // Local +x points east, so moving along it raises longitude.
    E.worldToGeodetic(osg::Vec3d(1000, 0, 0) * m, lon, lat, alt);
    QVERIFY(lon > 30.0);
}

void TstGeo::rayHits()
{
    osg::Vec3d hit;
    // From far out along +x, looking at the centre: hits (a, 0, 0).
    QVERIFY(E.intersectRay(osg::Vec3d(7e7, 0, 0), osg::Vec3d(-1, 0, 0), hit));
    QVERIFY((hit - osg::Vec3d(E.semiMajorAxis(), 0, 0)).length() < 1e-6);
    // Straight down over the pole hits the minor axis.
    QVERIFY(E.intersectRay(osg::Vec3d(0, 0, 1e7), osg::Vec3d(0, 0, -1), hit));
    QVERIFY(std::fabs(hit.z() - E.semiMinorAxis()) < 1e-6);
    // Looking away, or past the limb, misses.
    QVERIFY(!E.intersectRay(osg::Vec3d(7e7, 0, 0), osg::Vec3d(1, 0, 0), hit));
    QVERIFY(!E.intersectRay(osg::Vec3d(7e7, 0, 0), osg::Vec3d(0, 1, 0), hit));
    // From a camera at 400 m looking obliquely: the hit is on the surface.
    const osg::Matrixd m = E.localToWorld(116.0, 40.0, 400.0);
    const osg::Vec3d eye = osg::Vec3d(0, 0, 0) * m;
    // transform3x3 applies only the rotation, so the local direction 45 degrees down toward north
    // is not shifted by the frame's origin.
    const osg::Vec3d dir = osg::Matrixd::transform3x3(osg::Vec3d(0, 1, -1), m);
    QVERIFY(E.intersectRay(eye, dir, hit));
    double lon, lat, alt;
    E.worldToGeodetic(hit, lon, lat, alt);
    QVERIFY2(std::fabs(alt) < 1e-3, qPrintable(QString::number(alt)));
    // The slant range is 400 * sqrt(2), about 565.7 m; curvature over 400 m drops the ground by
    // only d^2/2R, about 0.013 m, well inside the 1 m tolerance.
    QVERIFY(std::fabs((hit - eye).length() - 400.0 * std::sqrt(2.0)) < 1.0);
}

void TstGeo::geodesics_data()
{
    QTest::addColumn<double>("lon1");
    QTest::addColumn<double>("lat1");
    QTest::addColumn<double>("lon2");
    QTest::addColumn<double>("lat2");
    QTest::addColumn<double>("dist");
    QTest::addColumn<double>("az1");
    // tol is the allowed distance error in metres.
    QTest::addColumn<double>("tol");
    // Flinders Peak to Buninyong (Geoscience Australia's worked example).
    QTest::newRow("flinders-buninyong")
        << (144 + 25 / 60.0 + 29.52440 / 3600.0) << -(37 + 57 / 60.0 + 3.72030 / 3600.0)
        << (143 + 55 / 60.0 + 35.38390 / 3600.0) << -(37 + 39 / 60.0 + 10.15610 / 3600.0)
        << 54972.271 << (306 + 52 / 60.0 + 5.37 / 3600.0) << 1e-3;
    // JFK to LHR region (GeographicLib's worked example).
    QTest::newRow("jfk-lhr") << -73.8 << 40.6 << -0.5 << 51.6 << 5551759.400319 << -1.0 << 1e-3;
    // A quarter of the equator and a meridian quadrant.
    QTest::newRow("equator quarter") << 0.0 << 0.0 << 90.0 << 0.0 << (6378137.0 * kPi / 2) << 90.0 << 1e-6;
    // The meridian arc from the equator to the pole runs due north, at azimuth 0.
    QTest::newRow("meridian quadrant") << 10.0 << 0.0 << 10.0 << 90.0 << 10001965.729 << 0.0 << 1e-3;
    // Coincident points must give exactly 0 m, and az1 = -1 skips the azimuth check.
    QTest::newRow("same point") << 5.0 << 5.0 << 5.0 << 5.0 << 0.0 << -1.0 << 0.0;
}

void TstGeo::geodesics()
{
    QFETCH(double, lon1); QFETCH(double, lat1); QFETCH(double, lon2); QFETCH(double, lat2);
    QFETCH(double, dist); QFETCH(double, az1); QFETCH(double, tol);
    double a1 = 0, a2 = 0;
    const double d = E.geodesicDistance(lon1, lat1, lon2, lat2, &a1, &a2);
    QVERIFY2(std::fabs(d - dist) <= tol, qPrintable(QString::number(d, 'f', 6)));
    // A negative expected azimuth turns off the azimuth comparison for that row.
    if (az1 >= 0)
        QVERIFY2(std::fabs(a1 - az1) < 1e-5, qPrintable(QString::number(a1, 'f', 8)));
}

void TstGeo::destinations_data()
{
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("az");
    QTest::addColumn<double>("dist");
    QTest::addColumn<double>("lon2");
    QTest::addColumn<double>("lat2");
    QTest::newRow("jfk north-east") << -73.8 << 40.6 << 51.0 << 5.5e6 << -1.141173 << 51.884565;
    QTest::newRow("flinders-buninyong")
        << (144 + 25 / 60.0 + 29.52440 / 3600.0) << -(37 + 57 / 60.0 + 3.72030 / 3600.0)
        << (306 + 52 / 60.0 + 5.37 / 3600.0) << 54972.271
        << (143 + 55 / 60.0 + 35.38390 / 3600.0) << -(37 + 39 / 60.0 + 10.15610 / 3600.0);
    // 111319.49079 m is one degree of equator arc (a * pi / 180); from 179.5 it ends at 180.5,
    // which the row expects back wrapped to -179.5.
    QTest::newRow("across date line") << 179.5 << 0.0 << 90.0 << 111319.49079 << -179.5 << 0.0;
}

void TstGeo::destinations()
{
    QFETCH(double, lon); QFETCH(double, lat); QFETCH(double, az); QFETCH(double, dist);
    QFETCH(double, lon2); QFETCH(double, lat2);
    double lo, la;
    E.destination(lon, lat, az, dist, lo, la);
    // 2e-6 degrees of latitude is about 0.22 m.
    QVERIFY2(std::fabs(lo - lon2) < 2e-6 && std::fabs(la - lat2) < 2e-6,
             qPrintable(QString("%1 %2").arg(lo, 0, 'f', 8).arg(la, 0, 'f', 8)));
}

void TstGeo::directInverseAgree()
{
    // Ten azimuths (0, 37 … 333) times four distances, the longest 1.5e7 m, beyond a meridian
    // quadrant: 40 direct-then-inverse pairs from one start point.
    for (double az = 0; az < 360; az += 37) {
        for (double dist : {400.0, 25000.0, 3.0e6, 1.5e7}) {
            double lo, la, az2;
            // az2 receives the forward azimuth at the end point, which the inverse solution must
            // reproduce.
            E.destination(116.3, 39.9, az, dist, lo, la, &az2);
            double a1, a2;
            const double d = E.geodesicDistance(116.3, 39.9, lo, la, &a1, &a2);
            QVERIFY2(std::fabs(d - dist) < 1e-3, qPrintable(QString("%1 %2 %3").arg(az).arg(dist).arg(d, 0, 'f', 6)));
            // std::remainder folds the difference into [-180, 180], so 359.999999 and 0 count as
            // equal.
            QVERIFY(std::fabs(std::remainder(a1 - az, 360.0)) < 1e-6);
            QVERIFY(std::fabs(std::remainder(a2 - az2, 360.0)) < 1e-6);
        }
    }
}

void TstGeo::greatCircle()
{
    // On a sphere of radius 1000, a quarter circle is 500 * pi.
    QCOMPARE(GeoMath::distance(0, 0, 0, kPi / 2, 1000.0), 1000.0 * kPi / 2);
    // With no radius given, the distance is expected on a sphere of radius kWgs84SemiMajor.
    QVERIFY(std::fabs(GeoMath::distance(0, 0, kPi / 2, 0) - Ellipsoid::kWgs84SemiMajor * kPi / 2) < 1e-6);
    // The expected pi/2 (east) shows that the fourth argument moves along longitude.
    QVERIFY(std::fabs(GeoMath::bearing(0, 0, 0, 0.1) - kPi / 2) < 1e-12);
    double la, lo;
    GeoMath::destination(0, 0, 0, 1000.0 * kPi / 2, la, lo, 1000.0);
    QVERIFY(std::fabs(la - kPi / 2) < 1e-12);
    // The expected 5 is the 3-4-5 length of the difference between the two vectors.
    QCOMPARE(GeoMath::distance(osg::Vec3d(1, 2, 3), osg::Vec3d(4, 6, 3), SpatialReference::wgs84()), 5.0);
}

void TstGeo::geoPoint()
{
    const SpatialReference *srs = SpatialReference::wgs84();
    // A default GeoPoint has no SRS: it is invalid, cannot convert to world coordinates, and its
    // distance is NaN.
    QVERIFY(!GeoPoint().isValid());
    osg::Vec3d w;
    QVERIFY(!GeoPoint().toWorld(w));
    QVERIFY(std::isnan(GeoPoint().geodesicDistance(GeoPoint(srs, 0, 0))));
    const GeoPoint p(srs, 116.39, 39.91, 120.0);
    QVERIFY(p.toWorld(w));
    const GeoPoint back = GeoPoint::fromWorld(srs, w);
    QVERIFY(back.isValid() && back.getSRS() == srs);
    // Degrees must survive the world round trip to 1e-10, and the 120 m height to 10 micrometres.
    QVERIFY(std::fabs(back.x() - 116.39) < 1e-10 && std::fabs(back.y() - 39.91) < 1e-10 && std::fabs(back.z() - 120.0) < 1e-5);
    QVERIFY(srs->isEquivalentTo(srs->getGeographicSRS()));
    // Two equator points 90 degrees apart lie a quarter of the equator apart, a * pi / 2.
    QVERIFY(std::fabs(GeoPoint(srs, 0, 0).geodesicDistance(GeoPoint(srs, 90, 0)) - 6378137.0 * kPi / 2) < 1e-6);
}

void TstGeo::subSolarPoint_data()
{
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<double>("hours");
    QTest::addColumn<double>("lon"); // NaN: not checked (also lat)
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("tol");
    // NaN in a column marks a value the test leaves unchecked.
    const double any = std::nan("");
    // Equinox and solstice instants of 2024; noon UTC with the equation of time of the day
    // (+16.4 min on 3 November puts the sun 4.1 degrees west of Greenwich, -14.2 min on
    // 11 February 3.55 degrees east).
    QTest::newRow("march equinox") << 2024 << 3 << 20 << (3 + 6 / 60.0) << any << 0.0 << 0.05;
    // At the June solstice the sun stands over latitude 23.44, the axial tilt.
    QTest::newRow("june solstice") << 2024 << 6 << 20 << (20 + 51 / 60.0) << any << 23.44 << 0.05;
    QTest::newRow("december solstice") << 2024 << 12 << 21 << (9 + 21 / 60.0) << any << -23.44 << 0.05;
    QTest::newRow("noon 3 nov") << 2024 << 11 << 3 << 12.0 << -4.1 << -15.2 << 0.15;
    QTest::newRow("noon 11 feb") << 2025 << 2 << 11 << 12.0 << 3.55 << any << 0.15;
}

void TstGeo::subSolarPoint()
{
    QFETCH(int, year); QFETCH(int, month); QFETCH(int, day); QFETCH(double, hours);
    QFETCH(double, lon); QFETCH(double, lat); QFETCH(double, tol);
    double lo, la;
    Ephemeris().getSubSolarPoint(DateTime(year, month, day, hours), lo, la);
    // NaN never compares, so isnan is the way to skip an unchecked column.
    if (!std::isnan(lat))
        QVERIFY2(std::fabs(la - lat) < tol, qPrintable(QString::number(la, 'f', 4)));
    if (!std::isnan(lon))
        QVERIFY2(std::fabs(lo - lon) < tol, qPrintable(QString::number(lo, 'f', 4)));
    // The sky lights along that direction.
    osg::ref_ptr<SkyNode> sky = SkyNode::create();
    sky->setDateTime(DateTime(year, month, day, hours));
    // The sun direction must match, to within 0.01, the ellipsoid normal at the computed subsolar
    // point.
    QVERIFY((sky->getSunDirection() - E.surfaceNormal(lo, la)).length() < 0.01);
    QCOMPARE(sky->getSunLight()->getAmbient().x(), 0.1f);
    // A light position with w = 0 is directional in OpenGL, as a distant sun needs.
    QCOMPARE(sky->getSunLight()->getPosition().w(), 0.0f);
}

void TstGeo::clipPlanes_data()
{
    QTest::addColumn<double>("alt");
    QTest::newRow("ground") << 0.0;
    QTest::newRow("closest zoom") << 400.0;
    QTest::newRow("airliner") << 11000.0;
    QTest::newRow("seven radii") << 7.0 * 6378137.0;
    QTest::newRow("below the ellipsoid") << -50.0;
}

void TstGeo::clipPlanes()
{
    QFETCH(double, alt);
    double n, f;
    clipPlanesForAltitude(E, alt, n, f);
    // A negative altitude is judged as if at the ground.
    const double h = std::max(alt, 0.0);
    // The ground straight below is beyond the near plane; the horizon is before the far plane.
    QVERIFY(n > 0.0 && n <= std::max(h, 1.0));
    // sqrt(h(2a + h)) is the distance to the horizon; for the airliner at 11000 m that is about
    // 374.75 km.
    QVERIFY(f > std::sqrt(h * (2 * E.semiMajorAxis() + h)));
    // Depth resolution: far/near stays within what a 24-bit depth buffer resolves at the ground.
    QVERIFY2(f / n < 1.0e6, qPrintable(QString::number(f / n)));
}

// No QApplication is created, since these tests draw no widgets.
QTEST_APPLESS_MAIN(TstGeo)
#include "tst_geo.moc"
