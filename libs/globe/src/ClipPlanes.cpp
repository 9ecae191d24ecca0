#include "globe/ClipPlanes.h"

#include <algorithm>
#include <cmath>

namespace globe {

void clipPlanesForAltitude(const Ellipsoid &e, double altitude, double &zNear, double &zFar)
{
    const double h = std::max(altitude, 0.0);
    const double a = e.semiMajorAxis();
    zNear = std::max(h * 0.05, 1.0);
    // Distance to the horizon, plus the distance at which something 20 km high rises above it.
    zFar = std::sqrt(h * (2.0 * a + h)) + std::sqrt(2.0 * a * 20000.0);
}

template <class M>
bool AutoClipPlanes::clamp(M &p, double &zNear, double &zFar) const
{
    osg::ref_ptr<osg::Camera> cam;
    if (!m_camera.lock(cam))
        return false;
    if (p(2, 3) != -1.0 || p(3, 3) != 0.0)
        return false; // not a perspective projection: leave it
    const osg::Vec3d eye = cam->getInverseViewMatrix().getTrans();
    double lon, lat, alt;
    m_ellipsoid.worldToGeodetic(eye, lon, lat, alt);
    double n, f;
    clipPlanesForAltitude(m_ellipsoid, alt, n, f);
    // The bounds of what is drawn can only tighten the planes (they enclose all of it).
    if (zNear > n && zNear < f)
        n = zNear;
    if (zFar > n && zFar < f)
        f = zFar * 1.01;
    p(2, 2) = -(f + n) / (f - n);
    p(3, 2) = -2.0 * f * n / (f - n);
    zNear = n;
    zFar = f;
    m_lastNear = n;
    m_lastFar = f;
    return true;
}

bool AutoClipPlanes::clampProjectionMatrixImplementation(osg::Matrixf &p, double &zn, double &zf) const
{
    return clamp(p, zn, zf);
}

bool AutoClipPlanes::clampProjectionMatrixImplementation(osg::Matrixd &p, double &zn, double &zf) const
{
    return clamp(p, zn, zf);
}

void installAutoClipPlanes(osg::Camera *camera, const Ellipsoid &e)
{
    if (!camera || dynamic_cast<AutoClipPlanes *>(camera->getClampProjectionMatrixCallback()))
        return;
    camera->setComputeNearFarMode(osg::CullSettings::COMPUTE_NEAR_FAR_USING_BOUNDING_VOLUMES);
    camera->setClampProjectionMatrixCallback(new AutoClipPlanes(camera, e));
}

} // namespace globe
