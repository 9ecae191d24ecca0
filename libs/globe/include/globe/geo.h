#pragma once
// Geodesy on the WGS-84 ellipsoid: geodetic <-> world (earth-centred, earth-fixed) coordinates,
// local east-north-up frames, ray intersection, geodesic distance and destination point.
//
// Conventions: longitudes and latitudes are degrees, heights metres above the ellipsoid, azimuths
// degrees clockwise from north. World coordinates are metres, x through (0 N, 0 E), z through the
// north pole. Everything here is pure math on doubles: thread-safe, no GL, no Qt.
#include <osg/Matrixd>
#include <osg/Referenced>
#include <osg/Vec3d>
#include <osg/ref_ptr>

namespace globe {

constexpr double kPi = 3.14159265358979323846;
inline constexpr double degToRad(double d) { return d * (kPi / 180.0); }
inline constexpr double radToDeg(double r) { return r * (180.0 / kPi); }

class Ellipsoid {
public:
    static constexpr double kWgs84SemiMajor = 6378137.0;            // metres
    static constexpr double kWgs84Flattening = 1.0 / 298.257223563;

    explicit Ellipsoid(double semiMajor = kWgs84SemiMajor, double flattening = kWgs84Flattening);
    static const Ellipsoid &wgs84();

    double semiMajorAxis() const { return m_a; }
    double semiMinorAxis() const { return m_b; }
    double flattening() const { return m_f; }
    double eccentricitySquared() const { return m_e2; }

    osg::Vec3d geodeticToWorld(double lonDeg, double latDeg, double altM) const;
    // Exact to well under a millimetre for any point farther than ~50 km from the centre.
    void worldToGeodetic(const osg::Vec3d &world, double &lonDeg, double &latDeg, double &altM) const;

    // Unit vector perpendicular to the ellipsoid (geodetic "up").
    osg::Vec3d surfaceNormal(double lonDeg, double latDeg) const;
    osg::Vec3d surfaceNormalAt(const osg::Vec3d &world) const;

    // Frame at a geodetic position: local x east, y north, z up; translation is the position.
    // Multiply a local vector on the left (osg row-vector convention): world = local * matrix.
    osg::Matrixd localToWorld(double lonDeg, double latDeg, double altM) const;

    // Nearest intersection of the ray origin + t*dir (t >= 0) with the ellipsoid raised by
    // `altM` metres (approximated as an ellipsoid with both axes grown by altM). False on a miss.
    bool intersectRay(const osg::Vec3d &origin, const osg::Vec3d &dir, osg::Vec3d &hit,
                      double altM = 0.0) const;

    // Geodesic (shortest path on the ellipsoid) distance in metres, with the forward azimuth at
    // the start and at the end in degrees when asked. Vincenty's method: sub-millimetre; for nearly
    // antipodal points where it does not converge, the result is the mean-sphere great-circle
    // distance (error below 0.5 %).
    double geodesicDistance(double lon1, double lat1, double lon2, double lat2,
                            double *azimuth1 = nullptr, double *azimuth2 = nullptr) const;

    // The point `distM` metres from (lon, lat) along the geodesic leaving at `azimuthDeg`.
    // Longitude of the result is in [-180, 180).
    void destination(double lonDeg, double latDeg, double azimuthDeg, double distM,
                     double &lon2, double &lat2, double *finalAzimuth = nullptr) const;

private:
    double m_a, m_f, m_b, m_e2;
};

// The coordinate system of map positions: geographic (longitude, latitude, height) on an
// ellipsoid, with conversion to and from the geocentric world frame the scene is drawn in.
// Immutable; shared by counted reference.
class SpatialReference : public osg::Referenced {
public:
    explicit SpatialReference(const Ellipsoid &e = Ellipsoid::wgs84()) : m_ellipsoid(e) {}
    static SpatialReference *wgs84(); // one shared instance, lives for the program

    const Ellipsoid &getEllipsoid() const { return m_ellipsoid; }
    bool isGeographic() const { return true; }
    bool isProjected() const { return false; }
    // Geographic system of this one (itself: positions are always geographic).
    const SpatialReference *getGeographicSRS() const { return this; }
    bool isEquivalentTo(const SpatialReference *other) const;

    osg::Vec3d transformToWorld(const osg::Vec3d &lonLatAlt) const;
    osg::Vec3d transformFromWorld(const osg::Vec3d &world) const; // (lon, lat, alt)

private:
    Ellipsoid m_ellipsoid;
};

enum class AltitudeMode { Absolute, RelativeToTerrain };

// A geographic position: x = longitude, y = latitude (degrees), z = height (metres). Heights are
// above the ellipsoid (the globe has no elevation, so relative-to-terrain equals absolute).
// A default-constructed point has no spatial reference and is invalid.
class GeoPoint {
public:
    GeoPoint() = default;
    GeoPoint(const SpatialReference *srs, double lon, double lat, double alt = 0.0,
             AltitudeMode mode = AltitudeMode::Absolute);
    GeoPoint(const SpatialReference *srs, const osg::Vec3d &lonLatAlt,
             AltitudeMode mode = AltitudeMode::Absolute);

    bool isValid() const { return m_srs.valid(); }
    const SpatialReference *getSRS() const { return m_srs.get(); }

    double x() const { return m_v.x(); }
    double y() const { return m_v.y(); }
    double z() const { return m_v.z(); }
    double lon() const { return m_v.x(); }
    double lat() const { return m_v.y(); }
    double alt() const { return m_v.z(); }
    const osg::Vec3d &vec3d() const { return m_v; }
    AltitudeMode altitudeMode() const { return m_mode; }
    void set(double lon, double lat, double alt) { m_v.set(lon, lat, alt); }

    // False for an invalid point.
    bool toWorld(osg::Vec3d &out) const;
    static GeoPoint fromWorld(const SpatialReference *srs, const osg::Vec3d &world);
    GeoPoint makeGeographic() const { return *this; }
    bool createLocalToWorld(osg::Matrixd &out) const; // east-north-up frame at the point

    // Geodesic distance on the point's ellipsoid; NaN if either point is invalid.
    double geodesicDistance(const GeoPoint &other) const;

    bool operator==(const GeoPoint &o) const { return m_srs == o.m_srs && m_v == o.m_v && m_mode == o.m_mode; }
    bool operator!=(const GeoPoint &o) const { return !(*this == o); }

private:
    osg::ref_ptr<const SpatialReference> m_srs;
    osg::Vec3d m_v;
    AltitudeMode m_mode = AltitudeMode::Absolute;
};

namespace GeoMath {
// Great-circle distance on a sphere of `radius`; latitudes and longitudes in radians.
double distance(double lat1Rad, double lon1Rad, double lat2Rad, double lon2Rad,
                double radius = Ellipsoid::kWgs84SemiMajor);
// Straight-line distance between two world points (metres).
double distance(const osg::Vec3d &p1, const osg::Vec3d &p2, const SpatialReference *srs);
// Initial bearing (radians, clockwise from north) of the great circle from point 1 to point 2.
double bearing(double lat1Rad, double lon1Rad, double lat2Rad, double lon2Rad);
// Destination on a sphere (all angles radians).
void destination(double latRad, double lonRad, double bearingRad, double distance,
                 double &outLatRad, double &outLonRad, double radius = Ellipsoid::kWgs84SemiMajor);
} // namespace GeoMath

} // namespace globe
