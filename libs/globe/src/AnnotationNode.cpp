#include <globe/AnnotationNode.h>

namespace globe {

AnnotationNode::AnnotationNode() : m_srs(SpatialReference::wgs84()) {}
AnnotationNode::~AnnotationNode() = default;

void AnnotationNode::setSRS(const SpatialReference *srs)
{
    m_srs = srs ? srs : SpatialReference::wgs84();
}

AnnotationNode *AnnotationNode::findInPath(const osg::NodePath &path)
{
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        if (auto *a = dynamic_cast<AnnotationNode *>(*it))
            return a;
    return nullptr;
}

bool AnnotationNode::isBehindHorizon(const osg::Vec3d &eye, const osg::Vec3d &point, const Ellipsoid &ellipsoid)
{
    // In coordinates where the ellipsoid is the unit sphere, the point is hidden when the segment
    // from the eye to it comes closer to the centre than the surface before reaching it. The
    // sphere is shrunk by about a decimetre so points lying on the surface do not hide themselves.
    const double a = ellipsoid.semiMajorAxis(), b = ellipsoid.semiMinorAxis();
    const osg::Vec3d e(eye.x() / a, eye.y() / a, eye.z() / b);
    const osg::Vec3d p(point.x() / a, point.y() / a, point.z() / b);
    const double r = 1.0 - 0.1 / a;
    if (e.length2() <= r * r)
        return false; // eye under the surface: no horizon to speak of
    const osg::Vec3d d = p - e;
    const double dd = d.length2();
    if (dd <= 0.0)
        return false;
    const double t = -(e * d) / dd;
    if (t >= 1.0 || t <= 0.0)
        return false; // closest approach at or beyond the point, or behind the eye
    const osg::Vec3d closest = e + d * t;
    return closest.length2() < r * r;
}

} // namespace globe
