/*
 * Geodesy on an oblate ellipsoid: converting between longitude, latitude, height and Earth-centred
 * Cartesian coordinates, building local east-north-up frames, intersecting rays with the surface
 * or a raised shell, and measuring distances and destinations along geodesics. Ellipsoid does the
 * mathematics from its semi-major axis and flattening, with b and e² derived once in the
 * constructor. SpatialReference wraps one ellipsoid and passes vectors through as (lon, lat,
 * height). GeoPoint pairs such a vector with a reference and refuses to convert without one.
 * GeoMath holds spherical versions in radians, which the ellipsoidal distance falls back to.
 */
#include "globe/geo.h"

#include <cmath>
#include <limits>

namespace globe {

// b = a(1 − f) and the squared eccentricity e² = f(2 − f) are derived once, so every conversion
// reuses them.
Ellipsoid::Ellipsoid(double semiMajor, double flattening)
    : m_a(semiMajor), m_f(flattening), m_b(semiMajor * (1.0 - flattening)),
      m_e2(flattening * (2.0 - flattening))
{
}

const Ellipsoid &Ellipsoid::wgs84()
{
    // Built once, on the first call, from the default constructor's values, and shared by all
    // callers.
    static const Ellipsoid e;
    return e;
}

osg::Vec3d Ellipsoid::geodeticToWorld(double lonDeg, double latDeg, double altM) const
{
    const double lat = degToRad(latDeg), lon = degToRad(lonDeg);
    const double sl = std::sin(lat), cl = std::cos(lat);
    // n is the prime-vertical radius of curvature. At the equator n = a, so (lon 0, lat 0, h)
    // gives (a + h, 0, 0). At the pole z = a·sqrt(1 − e²) + h = b + h, since 1 − e² = (1 − f)².
    const double n = m_a / std::sqrt(1.0 - m_e2 * sl * sl);
    return osg::Vec3d((n + altM) * cl * std::cos(lon), (n + altM) * cl * std::sin(lon),
                      (n * (1.0 - m_e2) + altM) * sl);
}

void Ellipsoid::worldToGeodetic(const osg::Vec3d &w, double &lonDeg, double &latDeg, double &altM) const
{
    const double p = std::hypot(w.x(), w.y());
    // On the polar axis the longitude is undefined and is reported as 0.
    lonDeg = (p > 0.0) ? radToDeg(std::atan2(w.y(), w.x())) : 0.0;
    // Fixed-point iteration on the latitude (converges to double precision in a few steps
    // anywhere outside the ellipsoid's core); height from the closed form valid at all latitudes.
    double lat = std::atan2(w.z(), p * (1.0 - m_e2));
    // At most 12 passes; the loop stops early once a step changes the latitude by less than 1e-15
    // rad.
    for (int i = 0; i < 12; ++i) {
        const double s = std::sin(lat);
        const double n = m_a / std::sqrt(1.0 - m_e2 * s * s);
        const double next = std::atan2(w.z() + m_e2 * n * s, p);
        const bool done = std::fabs(next - lat) < 1e-15;
        lat = next;
        if (done)
            break;
    }
    const double s = std::sin(lat), c = std::cos(lat);
    // Example: on the equator p = a and z = 0, which gives lat 0 and alt = a − a = 0.
    altM = p * c + w.z() * s - m_a * std::sqrt(1.0 - m_e2 * s * s);
    latDeg = radToDeg(lat);
}

osg::Vec3d Ellipsoid::surfaceNormal(double lonDeg, double latDeg) const
{
    const double lat = degToRad(latDeg), lon = degToRad(lonDeg);
    // This is the geodetic normal, which depends only on latitude and longitude. It has unit
    // length and, away from the equator and poles, does not point away from the centre.
    return osg::Vec3d(std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat));
}

osg::Vec3d Ellipsoid::surfaceNormalAt(const osg::Vec3d &world) const
{
    double lon, lat, alt;
    // The height is discarded; only the geodetic latitude and longitude set the normal.
    worldToGeodetic(world, lon, lat, alt);
    return surfaceNormal(lon, lat);
}

osg::Matrixd Ellipsoid::localToWorld(double lonDeg, double latDeg, double altM) const
{
    const double lat = degToRad(latDeg), lon = degToRad(lonDeg);
    const osg::Vec3d up = surfaceNormal(lonDeg, latDeg);
    // East and north are tangent to the surface and, together with up, form a right-handed unit
    // frame.
    const osg::Vec3d east(-std::sin(lon), std::cos(lon), 0.0);
    const osg::Vec3d north(-std::sin(lat) * std::cos(lon), -std::sin(lat) * std::sin(lon), std::cos(lat));
    const osg::Vec3d pos = geodeticToWorld(lonDeg, latDeg, altM);
    // The rows are the east, north and up axes followed by the origin, since OSG multiplies row
    // vectors: local (1, 0, 0) maps to pos + east.
    return osg::Matrixd(east.x(), east.y(), east.z(), 0.0,
                        north.x(), north.y(), north.z(), 0.0,
                        up.x(), up.y(), up.z(), 0.0,
                        pos.x(), pos.y(), pos.z(), 1.0);
}

bool Ellipsoid::intersectRay(const osg::Vec3d &origin, const osg::Vec3d &dir, osg::Vec3d &hit,
                             double altM) const
{
    // Scale z so the ellipsoid becomes a sphere of radius a', then solve the quadratic.
    const double a = m_a + altM, b = m_b + altM;
    // altM raises or lowers both axes. A shell shrunk to nothing, or a zero direction, gives no
    // hit; dir need not have unit length.
    if (a <= 0.0 || b <= 0.0 || dir.length2() == 0.0)
        return false;
    // Stretching z by k = a/b maps the ellipsoid onto a sphere of radius a. The parameter t is the
    // same in both spaces, so the hit is taken from the unscaled ray.
    const double k = a / b;
    const osg::Vec3d o(origin.x(), origin.y(), origin.z() * k);
    const osg::Vec3d d(dir.x(), dir.y(), dir.z() * k);
    const double qa = d * d, qb = 2.0 * (o * d), qc = o * o - a * a;
    const double disc = qb * qb - 4.0 * qa * qc;
    if (disc < 0.0)
        return false;
    const double sq = std::sqrt(disc);
    // Numerically stable roots.
    const double q = -0.5 * (qb + (qb >= 0.0 ? sq : -sq));
    // Both roots come from q without subtracting nearly equal values; when q is 0, the second root
    // reuses t0.
    double t0 = q / qa, t1 = (q != 0.0) ? qc / q : t0;
    if (t0 > t1)
        std::swap(t0, t1);
    // Takes the nearest root ahead of the origin; from inside the shell t0 < 0, so the exit t1 is
    // used. Example: origin (2a, 0, 0) and dir (−1, 0, 0) give qb = −4a, qc = 3a², q = 3a, roots a
    // and 3a, and hit (a, 0, 0).
    const double t = (t0 >= 0.0) ? t0 : t1;
    if (t < 0.0)
        return false;
    hit = origin + dir * t;
    return true;
}

double Ellipsoid::geodesicDistance(double lon1, double lat1, double lon2, double lat2,
                                   double *azimuth1, double *azimuth2) const
{
    // Iterative inverse solution: angles are in degrees, the result is in the length unit of a,
    // and azimuths lie in [0, 360) clockwise from north.
    const double f = m_f, a = m_a, b = m_b;
    const double L = degToRad(lon2 - lon1);
    // Reduced latitudes on the auxiliary sphere.
    const double U1 = std::atan((1.0 - f) * std::tan(degToRad(lat1)));
    const double U2 = std::atan((1.0 - f) * std::tan(degToRad(lat2)));
    const double sinU1 = std::sin(U1), cosU1 = std::cos(U1);
    const double sinU2 = std::sin(U2), cosU2 = std::cos(U2);

    double lambda = L, sinSigma = 0, cosSigma = 0, sigma = 0, cos2Alpha = 0, cos2SigmaM = 0;
    double sinLambda = 0, cosLambda = 0;
    bool converged = false;
    // Refines lambda, the longitude difference on the auxiliary sphere, for at most 200 passes or
    // until it changes by less than 1e-13.
    for (int i = 0; i < 200; ++i) {
        sinLambda = std::sin(lambda);
        cosLambda = std::cos(lambda);
        const double t1 = cosU2 * sinLambda;
        const double t2 = cosU1 * sinU2 - sinU1 * cosU2 * cosLambda;
        sinSigma = std::sqrt(t1 * t1 + t2 * t2);
        if (sinSigma == 0.0) { // coincident points
            if (azimuth1) *azimuth1 = 0.0;
            if (azimuth2) *azimuth2 = 0.0;
            return 0.0;
        }
        cosSigma = sinU1 * sinU2 + cosU1 * cosU2 * cosLambda;
        sigma = std::atan2(sinSigma, cosSigma);
        const double sinAlpha = cosU1 * cosU2 * sinLambda / sinSigma;
        cos2Alpha = 1.0 - sinAlpha * sinAlpha;
        // cos²α is 0 only for a geodesic along the equator; there the term is set to 0 instead of
        // dividing by zero.
        cos2SigmaM = (cos2Alpha != 0.0) ? cosSigma - 2.0 * sinU1 * sinU2 / cos2Alpha : 0.0;
        const double C = f / 16.0 * cos2Alpha * (4.0 + f * (4.0 - 3.0 * cos2Alpha));
        const double prev = lambda;
        lambda = L + (1.0 - C) * f * sinAlpha *
                         (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1.0 + 2.0 * cos2SigmaM * cos2SigmaM)));
        if (std::fabs(lambda - prev) < 1e-13) {
            converged = true;
            break;
        }
    }
    if (!converged) {
        // Nearly antipodal: fall back to the great circle on the mean sphere.
        const double r = (2.0 * a + b) / 3.0;
        const double la1 = degToRad(lat1), la2 = degToRad(lat2), lo1 = degToRad(lon1), lo2 = degToRad(lon2);
        if (azimuth1) *azimuth1 = radToDeg(GeoMath::bearing(la1, lo1, la2, lo2));
        if (azimuth2) *azimuth2 = std::fmod(radToDeg(GeoMath::bearing(la2, lo2, la1, lo1)) + 180.0, 360.0);
        return GeoMath::distance(la1, lo1, la2, lo2, r);
    }
    // u² with A and B form the series that turns the auxiliary-sphere arc sigma into a length
    // along the ellipsoid.
    const double u2 = cos2Alpha * (a * a - b * b) / (b * b);
    const double A = 1.0 + u2 / 16384.0 * (4096.0 + u2 * (-768.0 + u2 * (320.0 - 175.0 * u2)));
    const double B = u2 / 1024.0 * (256.0 + u2 * (-128.0 + u2 * (74.0 - 47.0 * u2)));
    const double deltaSigma =
        B * sinSigma * (cos2SigmaM + B / 4.0 * (cosSigma * (-1.0 + 2.0 * cos2SigmaM * cos2SigmaM) -
                                                  B / 6.0 * cos2SigmaM * (-3.0 + 4.0 * sinSigma * sinSigma) *
                                                      (-3.0 + 4.0 * cos2SigmaM * cos2SigmaM)));
    const double s = b * A * (sigma - deltaSigma);
    // Maps any angle into [0, 360); for example, −90 becomes 270.
    auto norm360 = [](double deg) { deg = std::fmod(deg, 360.0); return deg < 0.0 ? deg + 360.0 : deg; };
    if (azimuth1)
        *azimuth1 = norm360(radToDeg(std::atan2(cosU2 * sinLambda, cosU1 * sinU2 - sinU1 * cosU2 * cosLambda)));
    if (azimuth2)
        *azimuth2 = norm360(radToDeg(std::atan2(cosU1 * sinLambda, -sinU1 * cosU2 + cosU1 * sinU2 * cosLambda)));
    return s;
}

void Ellipsoid::destination(double lonDeg, double latDeg, double azimuthDeg, double distM,
                            double &lon2, double &lat2, double *finalAzimuth) const
{
    const double f = m_f, a = m_a, b = m_b;
    // Direct problem: from a start point, an azimuth and a distance, finds the end point. Angles
    // go in and out in degrees; the distance is in the length unit of a.
    const double alpha1 = degToRad(azimuthDeg);
    const double sinAlpha1 = std::sin(alpha1), cosAlpha1 = std::cos(alpha1);
    const double tanU1 = (1.0 - f) * std::tan(degToRad(latDeg));
    const double cosU1 = 1.0 / std::sqrt(1.0 + tanU1 * tanU1), sinU1 = tanU1 * cosU1;
    const double sigma1 = std::atan2(tanU1, cosAlpha1);
    const double sinAlpha = cosU1 * sinAlpha1;
    const double cos2Alpha = 1.0 - sinAlpha * sinAlpha;
    const double u2 = cos2Alpha * (a * a - b * b) / (b * b);
    const double A = 1.0 + u2 / 16384.0 * (4096.0 + u2 * (-768.0 + u2 * (320.0 - 175.0 * u2)));
    const double B = u2 / 1024.0 * (256.0 + u2 * (-128.0 + u2 * (74.0 - 47.0 * u2)));

    // sigma starts as the arc on a sphere of radius bA and is corrected until it changes by less
    // than 1e-13, for at most 200 passes.
    double sigma = distM / (b * A), sinSigma = 0, cosSigma = 0, cos2SigmaM = 0;
    for (int i = 0; i < 200; ++i) {
        cos2SigmaM = std::cos(2.0 * sigma1 + sigma);
        sinSigma = std::sin(sigma);
        cosSigma = std::cos(sigma);
        const double deltaSigma =
            B * sinSigma * (cos2SigmaM + B / 4.0 * (cosSigma * (-1.0 + 2.0 * cos2SigmaM * cos2SigmaM) -
                                                      B / 6.0 * cos2SigmaM * (-3.0 + 4.0 * sinSigma * sinSigma) *
                                                          (-3.0 + 4.0 * cos2SigmaM * cos2SigmaM)));
        const double prev = sigma;
        sigma = distM / (b * A) + deltaSigma;
        if (std::fabs(sigma - prev) < 1e-13)
            break;
    }
    // Recomputed for the final sigma, since the loop's values belong to the previous pass.
    cos2SigmaM = std::cos(2.0 * sigma1 + sigma);
    sinSigma = std::sin(sigma);
    cosSigma = std::cos(sigma);
    const double tmp = sinU1 * sinSigma - cosU1 * cosSigma * cosAlpha1;
    const double phi2 = std::atan2(sinU1 * cosSigma + cosU1 * sinSigma * cosAlpha1,
                                   (1.0 - f) * std::sqrt(sinAlpha * sinAlpha + tmp * tmp));
    const double lambda = std::atan2(sinSigma * sinAlpha1, cosU1 * cosSigma - sinU1 * sinSigma * cosAlpha1);
    const double C = f / 16.0 * cos2Alpha * (4.0 + f * (4.0 - 3.0 * cos2Alpha));
    const double L = lambda - (1.0 - C) * f * sinAlpha *
                                  (sigma + C * sinSigma * (cos2SigmaM + C * cosSigma * (-1.0 + 2.0 * cos2SigmaM * cos2SigmaM)));
    double lon = lonDeg + radToDeg(L);
    // Wraps the longitude into [−180, 180): 179 + 2 gives 181, fmod(361, 360) = 1, and 1 − 180 =
    // −179.
    lon = std::fmod(lon + 180.0, 360.0);
    if (lon < 0.0)
        lon += 360.0;
    lon2 = lon - 180.0;
    lat2 = radToDeg(phi2);
    if (finalAzimuth) {
        // The heading at the end point, normalised to [0, 360).
        double az = radToDeg(std::atan2(sinAlpha, -tmp));
        az = std::fmod(az, 360.0);
        *finalAzimuth = az < 0.0 ? az + 360.0 : az;
    }
}

// ---------------------------------------------------------------------------------------------

SpatialReference *SpatialReference::wgs84()
{
    // Held for the program's life; never released, so the count never reaches zero.
    static SpatialReference *const srs = [] {
        auto *s = new SpatialReference(Ellipsoid::wgs84());
        s->ref();
        return s;
    }();
    return srs;
}

bool SpatialReference::isEquivalentTo(const SpatialReference *other) const
{
    // Null never matches; the two ellipsoids must agree exactly in a and f.
    return other && other->m_ellipsoid.semiMajorAxis() == m_ellipsoid.semiMajorAxis() &&
           other->m_ellipsoid.flattening() == m_ellipsoid.flattening();
}

osg::Vec3d SpatialReference::transformToWorld(const osg::Vec3d &v) const
{
    // v is (lon, lat, height), in degrees and the ellipsoid's length unit.
    return m_ellipsoid.geodeticToWorld(v.x(), v.y(), v.z());
}

osg::Vec3d SpatialReference::transformFromWorld(const osg::Vec3d &world) const
{
    osg::Vec3d v;
    // x(), y() and z() return references, so the conversion writes straight into v.
    m_ellipsoid.worldToGeodetic(world, v.x(), v.y(), v.z());
    return v;
}

// ---------------------------------------------------------------------------------------------

GeoPoint::GeoPoint(const SpatialReference *srs, double lon, double lat, double alt, AltitudeMode mode)
    : m_srs(srs), m_v(lon, lat, alt), m_mode(mode)
{
}

GeoPoint::GeoPoint(const SpatialReference *srs, const osg::Vec3d &v, AltitudeMode mode)
    : m_srs(srs), m_v(v), m_mode(mode)
{
}

bool GeoPoint::toWorld(osg::Vec3d &out) const
{
    // Without a reference there is no ellipsoid to convert with, and out is left as it was.
    if (!m_srs.valid())
        return false;
    out = m_srs->transformToWorld(m_v);
    return true;
}

GeoPoint GeoPoint::fromWorld(const SpatialReference *srs, const osg::Vec3d &world)
{
    if (!srs)
        return GeoPoint();
    // The result is always Absolute, since its height is measured straight from the ellipsoid.
    return GeoPoint(srs, srs->transformFromWorld(world), AltitudeMode::Absolute);
}

bool GeoPoint::createLocalToWorld(osg::Matrixd &out) const
{
    if (!m_srs.valid())
        return false;
    // The east-north-up frame at this point, taking the stored x, y and z as lon, lat and height.
    out = m_srs->getEllipsoid().localToWorld(m_v.x(), m_v.y(), m_v.z());
    return true;
}

double GeoPoint::geodesicDistance(const GeoPoint &o) const
{
    // NaN marks a missing reference on either side. Heights are ignored and no azimuths are
    // requested.
    if (!isValid() || !o.isValid())
        return std::numeric_limits<double>::quiet_NaN();
    return m_srs->getEllipsoid().geodesicDistance(x(), y(), o.x(), o.y());
}

// ---------------------------------------------------------------------------------------------

namespace GeoMath {

double distance(double lat1, double lon1, double lat2, double lon2, double radius)
{
    // Haversine: well conditioned for small distances.
    const double sdl = std::sin((lat2 - lat1) / 2.0), sdo = std::sin((lon2 - lon1) / 2.0);
    const double h = sdl * sdl + std::cos(lat1) * std::cos(lat2) * sdo * sdo;
    // Inputs are in radians. The min clamps rounding that lifts sqrt(h) past 1 near antipodes.
    // Example: (0, 0) to (0, π/2) gives h = 0.5, asin(√0.5) = π/4, and a distance of πr/2.
    return 2.0 * radius * std::asin(std::min(1.0, std::sqrt(h)));
}

double distance(const osg::Vec3d &p1, const osg::Vec3d &p2, const SpatialReference *)
{
    // The straight-line chord between two Cartesian points; the reference is not used.
    return (p2 - p1).length();
}

double bearing(double lat1, double lon1, double lat2, double lon2)
{
    const double dl = lon2 - lon1;
    const double y = std::sin(dl) * std::cos(lat2);
    const double x = std::cos(lat1) * std::sin(lat2) - std::sin(lat1) * std::cos(lat2) * std::cos(dl);
    double b = std::atan2(y, x);
    // Radians in [0, 2π), clockwise from north: due east along the equator gives y = 1 and x = 0,
    // so π/2.
    return b < 0.0 ? b + 2.0 * kPi : b;
}

void destination(double lat, double lon, double brg, double dist, double &outLat, double &outLon, double radius)
{
    // d is the angular distance; all angles are in radians.
    const double d = dist / radius;
    const double lat2 = std::asin(std::sin(lat) * std::cos(d) + std::cos(lat) * std::sin(d) * std::cos(brg));
    double lon2 = lon + std::atan2(std::sin(brg) * std::sin(d) * std::cos(lat),
                                   std::cos(d) - std::sin(lat) * std::sin(lat2));
    // Normalises to [−π, π): 3.5 becomes 3.5 + 3π, taken modulo 2π, minus π, which equals 3.5 − 2π
    // ≈ −2.78.
    lon2 = std::fmod(lon2 + 3.0 * kPi, 2.0 * kPi) - kPi;
    outLat = lat2;
    outLon = lon2;
}

} // namespace GeoMath
} // namespace globe
