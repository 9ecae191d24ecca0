/*
 * Builds a polygon, clamped to the surface, that traces a circle, an arc or a pie slice around a
 * geographic centre. Every setter stores its value and calls update, which rebuilds the whole
 * vertex ring. update steps azimuths from the start angle toward the end angle and asks the
 * ellipsoid for the point at the radius along each one.
 */
#include <globe/FeatureNode.h>

#include <algorithm>
#include <cmath>

namespace globe {

CircleNode::CircleNode()
{
    setClampToSurface(true);
}

CircleNode::CircleNode(const GeoPoint &center, double radiusM) : CircleNode()
{
    m_center = center;
    m_radius = radiusM;
    update();
}

void CircleNode::setCenter(const GeoPoint &c) { m_center = c; update(); }
void CircleNode::setRadius(double metres) { m_radius = metres; update(); }
void CircleNode::setArcStart(double startDeg) { m_start = startDeg; update(); }
void CircleNode::setArcEnd(double endDeg) { m_end = endDeg; update(); }
void CircleNode::setPie(bool on) { m_pie = on; update(); }
void CircleNode::setNumSegments(unsigned n) { m_segments = n; update(); }

void CircleNode::update()
{
    std::vector<osg::Vec3d> ring;
    // A non-finite angle or radius, or an invalid centre, gives an empty polygon rather than a
    // partial one.
    if (!m_center.isValid() || !std::isfinite(m_radius) || m_radius <= 0.0 || !std::isfinite(m_start) ||
        !std::isfinite(m_end)) {
        setPolygon(ring); // nothing to draw (a zero or invalid radius)
        return;
    }
    setSRS(m_center.getSRS());
    const Ellipsoid &ell = getSRS()->getEllipsoid();
    // The sweep is the unsigned difference, capped at a full turn. For example, start 350 and end
    // 10 give a sweep of 340 and a dir of -1, so the arc runs backwards from 350 through 180 down
    // to 10.
    const double sweep = std::min(360.0, std::fabs(m_end - m_start));
    const bool whole = sweep >= 360.0 - 1e-9;
    unsigned n = m_segments;
    if (n == 0)
        n = static_cast<unsigned>(std::max(8.0, std::ceil(128.0 * sweep / 360.0)));
    const double dir = m_end >= m_start ? 1.0 : -1.0;
    // An open arc of n segments needs n + 1 points so that the end angle itself is included.
    const unsigned count = whole ? n : n + 1; // a whole circle closes by itself
    for (unsigned i = 0; i < count; ++i) {
        const double az = m_start + dir * sweep * i / n;
        double lon, lat;
        ell.destination(m_center.lon(), m_center.lat(), az, m_radius, lon, lat);
        ring.push_back(osg::Vec3d(lon, lat, m_center.alt()));
    }
    // A pie slice closes through the centre. A full circle ignores the pie flag.
    if (!whole && m_pie)
        ring.push_back(m_center.vec3d());
    setPolygon(ring);
}

} // namespace globe
