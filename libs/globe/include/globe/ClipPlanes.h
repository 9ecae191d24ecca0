#pragma once
// Near and far planes that follow the eye's altitude above the ellipsoid: near enough not to clip
// the ground under a camera a few hundred metres up, far enough to reach the horizon (and things
// up to 20 km high behind it), never a fixed range. Refitted in every cull of the camera.
#include <globe/geo.h>

#include <osg/Camera>
#include <osg/CullSettings>
#include <osg/observer_ptr>

namespace globe {

// Planes for an eye `altitude` metres above the ellipsoid (negative counts as 0).
void clipPlanesForAltitude(const Ellipsoid &e, double altitude, double &zNear, double &zFar);

class AutoClipPlanes : public osg::CullSettings::ClampProjectionMatrixCallback {
public:
    AutoClipPlanes(osg::Camera *camera, const Ellipsoid &e) : m_camera(camera), m_ellipsoid(e) {}
    bool clampProjectionMatrixImplementation(osg::Matrixf &projection, double &zNear, double &zFar) const override;
    bool clampProjectionMatrixImplementation(osg::Matrixd &projection, double &zNear, double &zFar) const override;

    // Planes set by the last cull (0 before the first).
    double lastNear() const { return m_lastNear; }
    double lastFar() const { return m_lastFar; }

private:
    template <class M> bool clamp(M &projection, double &zNear, double &zFar) const;
    osg::observer_ptr<osg::Camera> m_camera;
    Ellipsoid m_ellipsoid;
    mutable double m_lastNear = 0, m_lastFar = 0;
};

// Installs AutoClipPlanes on the camera (once; later calls keep the installed one).
void installAutoClipPlanes(osg::Camera *camera, const Ellipsoid &e = Ellipsoid::wgs84());

} // namespace globe
