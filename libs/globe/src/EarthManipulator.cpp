/*
 * Orbits the camera around a focal point on the ellipsoid, held in a Viewpoint as a focal point,
 * heading, pitch and range. Mouse input edits that viewpoint directly. getInverseMatrix turns it
 * into a view matrix each frame. setViewpoint with a duration starts a transition instead, and
 * FRAME events then advance it by interpolating from the old viewpoint to the new one. The view
 * and the map node are held weakly and are used only for redraw requests and for finding the
 * ellipsoid.
 */
#include "globe/EarthManipulator.h"

#include "globe/ClipPlanes.h"
#include "globe/MapNode.h"

#include <osg/View>
#include <osgGA/GUIActionAdapter>

#include <algorithm>
#include <cmath>

namespace globe {

namespace {

// Wraps any angle into [-180, 180). For example, 190 gives fmod(370, 360) = 10, which becomes
// -170. Likewise -190 gives -10, then 350, which becomes 170.
double wrap180(double d)
{
    d = std::fmod(d + 180.0, 360.0);
    if (d < 0)
        d += 360.0;
    return d - 180.0;
}

// Gives a unit vector on a sphere for a longitude and latitude, as the input to slerp.
osg::Vec3d unitOf(double lon, double lat)
{
    const double lo = degToRad(lon), la = degToRad(lat);
    return osg::Vec3d(std::cos(la) * std::cos(lo), std::cos(la) * std::sin(lo), std::sin(la));
}

osg::Vec3d slerp(const osg::Vec3d &a, const osg::Vec3d &b, double t)
{
    const double dot = std::max(-1.0, std::min(1.0, a * b));
    const double omega = std::acos(dot);
    // Points that are effectively identical need no interpolation.
    if (omega < 1e-9)
        return a;
    const double s = std::sin(omega);
    if (s < 1e-9) { // opposite points: go over a pole-free perpendicular
        osg::Vec3d perp = a ^ osg::Vec3d(0, 0, 1);
        if (perp.length2() < 1e-12)
            perp = a ^ osg::Vec3d(1, 0, 0);
        perp.normalize();
        return a * std::cos(kPi * t) + perp * std::sin(kPi * t);
    }
    // Spherical interpolation moves at a constant angular speed along the great circle from a to
    // b.
    return a * (std::sin((1 - t) * omega) / s) + b * (std::sin(t * omega) / s);
}

} // namespace

Viewpoint::Viewpoint(const char *name, double lon, double lat, double alt, double heading, double pitch, double range)
    : m_name(name ? name : ""), m_focal(SpatialReference::wgs84(), lon, lat, alt), m_heading(heading),
      m_pitch(pitch), m_range(range)
{
}

EarthManipulator::EarthManipulator()
    : m_settings(new Settings),
      m_home("home", 0.0, 0.0, 0.0, 0.0, -90.0, 7.0 * Ellipsoid::kWgs84SemiMajor)
{
    m_vp = m_home;
}

EarthManipulator::~EarthManipulator() = default;

void EarthManipulator::setNode(osg::Node *node)
{
    m_node = node;
    // If the node holds no map node, the previously found map node stays.
    if (MapNode *m = MapNode::findMapNode(node))
        m_mapNode = m;
}

MapNode *EarthManipulator::getMapNode() const
{
    osg::ref_ptr<MapNode> m;
    return m_mapNode.lock(m) ? m.get() : nullptr;
}

const Ellipsoid &EarthManipulator::ellipsoid() const
{
    if (MapNode *m = getMapNode())
        return m->getEllipsoid();
    // Without a map node the manipulator works on the WGS84 ellipsoid.
    return Ellipsoid::wgs84();
}

void EarthManipulator::requestFrames(bool continuous)
{
    osg::ref_ptr<osg::View> v;
    if (!m_view.lock(v))
        return;
    // Frames are requested only when the view can act as a GUI action adapter.
    if (auto *aa = dynamic_cast<osgGA::GUIActionAdapter *>(v.get())) {
        aa->requestContinuousUpdate(continuous);
        aa->requestRedraw();
    }
}

void EarthManipulator::setViewpoint(const Viewpoint &vp, double durationSeconds)
{
    if (!vp.isValid())
        return;
    Viewpoint to = vp;
    // The target range is raised to the minimum distance and the pitch is clamped to [-90, 90]. A
    // zero or negative duration jumps straight there.
    to.setRange(std::max(to.range(), m_settings->getMinDistance()));
    to.setPitch(std::max(-90.0, std::min(to.pitch(), 90.0)));
    if (durationSeconds <= 0.0) {
        m_transition.active = false;
        m_vp = to;
        requestFrames(false);
        return;
    }
    // The fresh Transition clears `started`, so stepTransition records its start time on the next
    // frame.
    m_transition = Transition();
    m_transition.active = true;
    m_transition.duration = durationSeconds;
    m_transition.from = m_vp;
    m_transition.to = to;
    if (m_settings->getArcViewpointTransitions()) {
        const Ellipsoid &e = ellipsoid();
        const double travel = GeoMath::distance(degToRad(m_vp.focalPoint().y()), degToRad(m_vp.focalPoint().x()),
                                                degToRad(to.focalPoint().y()), degToRad(to.focalPoint().x()),
                                                e.semiMajorAxis());
        // An arc adds height halfway through a long flight. For example, a travel of 4000 km and
        // ranges of 100 km and 500 km give 2000 − 500 = 1500 km of extra range at the midpoint.
        m_transition.arcHeight = std::max(0.0, travel * 0.5 - std::max(m_vp.range(), to.range()));
    }
    requestFrames(true);
}

void EarthManipulator::cancelViewpointTransition()
{
    if (!m_transition.active)
        return;
    m_transition.active = false;
    requestFrames(false);
}

// Advances the flight to the frame time. The clock starts at the first frame, not at the call to
// setViewpoint.
void EarthManipulator::stepTransition(double time)
{
    Transition &t = m_transition;
    if (!t.started) {
        t.started = true;
        t.start = time;
    }
    // The progress is clamped to [0, 1]. setViewpoint only starts a flight with a positive
    // duration, so the division is safe.
    const double s = std::max(0.0, std::min(1.0, (time - t.start) / t.duration));
    if (s >= 1.0) {
        m_vp = t.to;
        t.active = false;
        requestFrames(false);
        return;
    }
    // Smoothstep: s = 0.25 gives 0.0625 × 2.5 = 0.156, and s = 0.5 gives 0.5.
    const double e = s * s * (3.0 - 2.0 * s); // ease in and out
    const GeoPoint &a = t.from.focalPoint(), &b = t.to.focalPoint();
    const osg::Vec3d u = slerp(unitOf(a.x(), a.y()), unitOf(b.x(), b.y()), e);
    const double lon = radToDeg(std::atan2(u.y(), u.x()));
    const double lat = radToDeg(std::asin(std::max(-1.0, std::min(1.0, u.z()))));
    const double alt = a.z() + (b.z() - a.z()) * e;
    Viewpoint v = t.to;
    v.setFocalPoint(GeoPoint(b.getSRS(), lon, lat, alt));
    // The heading turns the short way round. Going from 170 to -170 the delta wraps to +20, not
    // -340.
    v.setHeading(t.from.heading() + wrap180(t.to.heading() - t.from.heading()) * e);
    v.setPitch(t.from.pitch() + (t.to.pitch() - t.from.pitch()) * e);
    const double r0 = std::max(t.from.range(), 1e-3), r1 = std::max(t.to.range(), 1e-3);
    // The range is interpolated geometrically, so zooming feels even across scales. Ranges of 1 km
    // and 100 km give 10 km halfway. The sine arc peaks at e = 0.5 and vanishes at both ends.
    v.setRange(std::exp(std::log(r0) + (std::log(r1) - std::log(r0)) * e) + t.arcHeight * std::sin(kPi * e));
    m_vp = v;
}

Viewpoint EarthManipulator::getViewpoint() const { return m_vp; }

void EarthManipulator::setDistance(double m)
{
    // The range is clamped between the minimum and maximum distance. A running flight keeps frames
    // coming.
    m_vp.setRange(std::max(m_settings->getMinDistance(), std::min(m, m_settings->getMaxDistance())));
    requestFrames(m_transition.active);
}

void EarthManipulator::setHomeViewpoint(const Viewpoint &vp, double durationSeconds)
{
    if (!vp.isValid())
        return;
    // The stored duration is used only by the event-driven home.
    m_home = vp;
    m_homeDuration = durationSeconds;
}

void EarthManipulator::home(const osgGA::GUIEventAdapter &, osgGA::GUIActionAdapter &aa)
{
    if (osg::View *v = aa.asView())
        m_view = v;
    setViewpoint(m_home, m_homeDuration);
    aa.requestRedraw();
}

// Always jumps home immediately; the argument is not used.
void EarthManipulator::home(double) { setViewpoint(m_home, 0.0); }

osg::Matrixd EarthManipulator::getInverseMatrix() const
{
    const Ellipsoid &e = ellipsoid();
    const GeoPoint &f = m_vp.focalPoint();
    // The code treats the frame's local x, y and z as east, north and up.
    const osg::Matrixd frame = e.localToWorld(f.x(), f.y(), f.z());
    const double h = degToRad(m_vp.heading()), p = degToRad(m_vp.pitch());
    // Heading 0 faces north and pitch -90 looks straight down. Those give lookLocal (0, 0, -1) and
    // upLocal (0, 1, 0), so north is at the top of the screen.
    const osg::Vec3d lookLocal(std::sin(h) * std::cos(p), std::cos(h) * std::cos(p), std::sin(p));
    const osg::Vec3d upLocal(-std::sin(h) * std::sin(p), -std::cos(h) * std::sin(p), std::cos(p));
    const osg::Vec3d focal = frame.getTrans();
    const osg::Vec3d look = osg::Matrixd::transform3x3(lookLocal, frame);
    const osg::Vec3d up = osg::Matrixd::transform3x3(upLocal, frame);
    // The eye sits `range` behind the focal point along the look direction.
    const osg::Vec3d eye = focal - look * m_vp.range();
    return osg::Matrixd::lookAt(eye, focal, up);
}

osg::Matrixd EarthManipulator::getMatrix() const { return osg::Matrixd::inverse(getInverseMatrix()); }

// Recovers a viewpoint from a camera matrix. The ray along the view direction picks the focal
// point. If the ray misses the ellipsoid, the point under the eye is used, looking straight down
// with the altitude as range. Any running flight is cancelled.
void EarthManipulator::setByMatrix(const osg::Matrixd &m)
{
    const Ellipsoid &e = ellipsoid();
    const osg::Vec3d eye = m.getTrans();
    osg::Vec3d look = osg::Matrixd::transform3x3(osg::Vec3d(0, 0, -1), m);
    look.normalize();
    osg::Vec3d hit;
    Viewpoint v = m_vp;
    double lon, lat, alt;
    if (e.intersectRay(eye, look, hit)) {
        e.worldToGeodetic(hit, lon, lat, alt);
        v.setFocalPoint(GeoPoint(SpatialReference::wgs84(), lon, lat, 0.0));
        v.setRange((hit - eye).length());
        const osg::Matrixd frame = e.localToWorld(lon, lat, 0.0);
        // World -> local is the transpose of the frame's rotation.
        const osg::Vec3d l(look * osg::Vec3d(frame(0, 0), frame(0, 1), frame(0, 2)),
                           look * osg::Vec3d(frame(1, 0), frame(1, 1), frame(1, 2)),
                           look * osg::Vec3d(frame(2, 0), frame(2, 1), frame(2, 2)));
        v.setPitch(radToDeg(std::asin(std::max(-1.0, std::min(1.0, l.z())))));
        // Near vertical, atan2 of the tiny horizontal look components is unstable, so the up
        // vector gives the heading instead.
        if (std::fabs(l.z()) < 0.999999) {
            v.setHeading(radToDeg(std::atan2(l.x(), l.y())));
        } else {
            // Straight down: the heading is where the camera's up vector points.
            const osg::Vec3d up = osg::Matrixd::transform3x3(osg::Vec3d(0, 1, 0), m);
            const double ue = up * osg::Vec3d(frame(0, 0), frame(0, 1), frame(0, 2));
            const double un = up * osg::Vec3d(frame(1, 0), frame(1, 1), frame(1, 2));
            v.setHeading(radToDeg(std::atan2(ue, un)));
        }
    } else {
        e.worldToGeodetic(eye, lon, lat, alt);
        v.setFocalPoint(GeoPoint(SpatialReference::wgs84(), lon, lat, 0.0));
        v.setRange(std::max(alt, m_settings->getMinDistance()));
        v.setPitch(-90.0);
    }
    m_transition.active = false;
    m_vp = v;
}

void EarthManipulator::updateCamera(osg::Camera &camera)
{
    // Installs the clip-plane callback on the first update. installAutoClipPlanes skips cameras
    // that already have one.
    installAutoClipPlanes(&camera, ellipsoid());
    camera.setViewMatrix(getInverseMatrix());
}

bool EarthManipulator::handle(const osgGA::GUIEventAdapter &ea, osgGA::GUIActionAdapter &aa)
{
    using E = osgGA::GUIEventAdapter;
    if (osg::View *v = aa.asView())
        m_view = v;
    // Input that an earlier handler consumed (a click on an on-screen control) moves nothing;
    // frames always step a running flight.
    if (ea.getHandled() && ea.getEventType() != E::FRAME)
        return false;
    switch (ea.getEventType()) {
    case E::FRAME:
        if (m_transition.active) {
            stepTransition(ea.getTime());
            aa.requestRedraw();
        }
        return false;
    // A press cancels any flight and records where the drag starts. It returns false so that other
    // handlers still see the press.
    case E::PUSH:
        cancelViewpointTransition();
        m_lastX = ea.getXnormalized();
        m_lastY = ea.getYnormalized();
        m_dragging = true;
        return false;
    case E::RELEASE:
        m_dragging = false;
        return false;
    case E::DRAG: {
        const float x = ea.getXnormalized(), y = ea.getYnormalized();
        const double dx = x - m_lastX, dy = y - m_lastY;
        m_lastX = x;
        m_lastY = y;
        // Movement counts only after a press seen by this handler. A zero move changes nothing.
        if (!m_dragging || (dx == 0.0 && dy == 0.0))
            return false;
        const unsigned buttons = ea.getButtonMask();
        // With several buttons held, left wins over middle, and middle wins over right. A right
        // drag scales the range by 1 − dy.
        if (buttons & E::LEFT_MOUSE_BUTTON)
            pan(dx, dy);
        else if (buttons & E::MIDDLE_MOUSE_BUTTON)
            rotate(dx, dy);
        else if (buttons & E::RIGHT_MOUSE_BUTTON)
            zoom(0.0, -dy, aa.asView());
        else
            return false;
        aa.requestRedraw();
        return true;
    }
    case E::SCROLL:
        cancelViewpointTransition();
        // Scrolling one way scales the range by 0.8 and the other by 1.25. Since 0.8 × 1.25 = 1,
        // one notch each way returns to the same range.
        if (ea.getScrollingMotion() == E::SCROLL_UP)
            zoom(0.0, -0.2, aa.asView());
        else if (ea.getScrollingMotion() == E::SCROLL_DOWN)
            zoom(0.0, 0.25, aa.asView());
        else
            return false;
        aa.requestRedraw();
        return true;
    case E::KEYDOWN:
        if (ea.getKey() == E::KEY_Space) {
            home(ea, aa);
            return true;
        }
        return false;
    default:
        return false;
    }
}

void EarthManipulator::pan(double dx, double dy)
{
    // k is half the visible ground height at the focal distance. For example, a range of 10 km and
    // a fovy of 30° give k ≈ 2679 m, so a dx of 0.1 at heading 0 moves the focal point about 268 m
    // west.
    const double k = m_vp.range() * std::tan(degToRad(m_settings->fovy) / 2.0);
    const double h = degToRad(m_vp.heading());
    // Screen right and screen up expressed in east/north; dragging moves the ground with the pointer.
    const double east = -dx * k * std::cos(h) - dy * k * std::sin(h);
    const double north = dx * k * std::sin(h) - dy * k * std::cos(h);
    // One drag step moves at most 5000 km, however large the range.
    const double dist = std::min(std::hypot(east, north), 5.0e6);
    if (dist <= 0.0)
        return;
    const GeoPoint &f = m_vp.focalPoint();
    double lon, lat;
    // atan2(east, north) gives an azimuth measured clockwise from north, the convention
    // `destination` is called with here.
    ellipsoid().destination(f.x(), f.y(), radToDeg(std::atan2(east, north)), dist, lon, lat);
    m_vp.setFocalPoint(GeoPoint(f.getSRS(), lon, lat, f.z()));
}

void EarthManipulator::rotate(double dx, double dy)
{
    // A full-width drag (dx = 2 in normalized units) turns the heading through 360°. A dy of 1
    // tilts the pitch by 90°, clamped to the settings' limits.
    m_vp.setHeading(wrap180(m_vp.heading() + dx * 180.0));
    m_vp.setPitch(std::max(m_settings->getMinPitch(), std::min(m_vp.pitch() + dy * 90.0, m_settings->getMaxPitch())));
}

void EarthManipulator::zoom(double, double dy, osg::View *)
{
    // The range scales by 1 + dy and is clamped to the distance limits.
    const double r = m_vp.range() * (1.0 + dy);
    m_vp.setRange(std::max(m_settings->getMinDistance(), std::min(r, m_settings->getMaxDistance())));
}

} // namespace globe
