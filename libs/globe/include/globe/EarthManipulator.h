#pragma once
// Camera control over the globe. The camera looks at a focal point on the globe from `range`
// metres away, turned by `heading` (degrees clockwise from north) and `pitch` (degrees, -90 looks
// straight down, 0 along the horizon). Mouse: left drag pans, middle drag rotates, right drag and
// the wheel zoom; the space key goes home. Input events already marked handled (consumed by a
// handler before the manipulator) are left alone. Fly-to transitions (optionally along an arc that rises
// with the distance travelled) are animated from the FRAME events' times, so a test can drive them
// with a clock of its own.
//
// While the camera moves or a transition runs, the manipulator asks its view for frames
// (requestRedraw / requestContinuousUpdate); when it rests it asks for none, so a view rendered
// on demand stays idle. It also keeps the camera's near and far planes fitted to the eye's
// altitude every frame (see ClipPlanes.h).
//
// Threads: the rendering (GUI) thread only.
#include <globe/geo.h>

#include <osg/observer_ptr>
#include <osgGA/CameraManipulator>

#include <string>

namespace osg { class View; }

namespace globe {

class MapNode;

class Viewpoint {
public:
    Viewpoint() = default;
    // Focal point (lon, lat in degrees, alt in metres) on WGS-84; heading, pitch degrees; range m.
    Viewpoint(const char *name, double lon, double lat, double alt, double heading, double pitch, double range);

    const std::string &name() const { return m_name; }
    void setName(const std::string &n) { m_name = n; }
    const GeoPoint &focalPoint() const { return m_focal; }
    void setFocalPoint(const GeoPoint &p) { m_focal = p; }
    double heading() const { return m_heading; }
    double pitch() const { return m_pitch; }
    double range() const { return m_range; }
    void setHeading(double d) { m_heading = d; }
    void setPitch(double d) { m_pitch = d; }
    void setRange(double m) { m_range = m; }
    bool isValid() const { return m_focal.isValid(); }

private:
    std::string m_name;
    GeoPoint m_focal;
    double m_heading = 0.0;
    double m_pitch = -90.0;
    double m_range = 1.0e7;
};

class EarthManipulator : public osgGA::CameraManipulator {
public:
    class Settings : public osg::Referenced {
    public:
        void setArcViewpointTransitions(bool on) { m_arc = on; }
        bool getArcViewpointTransitions() const { return m_arc; }
        void setMinMaxDistance(double minM, double maxM) { m_minDistance = minM; m_maxDistance = maxM; }
        double getMinDistance() const { return m_minDistance; }
        double getMaxDistance() const { return m_maxDistance; }
        void setMinMaxPitch(double minDeg, double maxDeg) { m_minPitch = minDeg; m_maxPitch = maxDeg; }
        double getMinPitch() const { return m_minPitch; }
        double getMaxPitch() const { return m_maxPitch; }
        // Vertical field of view assumed for pan speed (degrees).
        double fovy = 30.0;

    private:
        bool m_arc = false;
        double m_minDistance = 1.0, m_maxDistance = 1.0e9;
        double m_minPitch = -90.0, m_maxPitch = -5.0;
    };

    EarthManipulator();
    const char *className() const override { return "EarthManipulator"; }

    Settings *getSettings() const { return m_settings.get(); }

    // The graph the camera moves over: the first MapNode in it gives the ellipsoid. A graph
    // without one keeps the map node found before (a view hands its whole scene to its
    // manipulator, possibly before the map is added to it).
    void setNode(osg::Node *node) override;
    const osg::Node *getNode() const override { return m_node.get(); }
    osg::Node *getNode() override { return m_node.get(); }
    MapNode *getMapNode() const;

    // Goes to `vp` at once (duration <= 0) or over `durationSeconds`. A viewpoint without a
    // valid focal point changes nothing.
    void setViewpoint(const Viewpoint &vp, double durationSeconds = 0.0);
    Viewpoint getViewpoint() const;
    bool isSettingViewpoint() const { return m_transition.active; }
    void cancelViewpointTransition();

    double getDistance() const { return m_vp.range(); }
    void setDistance(double m);

    void setHomeViewpoint(const Viewpoint &vp, double durationSeconds = 0.0);
    const Viewpoint &getHomeViewpoint() const { return m_home; }
    void home(const osgGA::GUIEventAdapter &ea, osgGA::GUIActionAdapter &aa) override;
    void home(double currentTime) override;

    void setByMatrix(const osg::Matrixd &matrix) override;
    void setByInverseMatrix(const osg::Matrixd &matrix) override { setByMatrix(osg::Matrixd::inverse(matrix)); }
    osg::Matrixd getMatrix() const override;
    osg::Matrixd getInverseMatrix() const override;
    void updateCamera(osg::Camera &camera) override;

    bool handle(const osgGA::GUIEventAdapter &ea, osgGA::GUIActionAdapter &aa) override;

    // Camera moves; dx, dy are normalised window deltas (-1..1 across the view, y up).
    virtual void pan(double dx, double dy);
    virtual void rotate(double dx, double dy);
    // Range becomes range * (1 + dy), within the settings' distance limits.
    virtual void zoom(double dx, double dy, osg::View *view);

protected:
    ~EarthManipulator() override;
    const Ellipsoid &ellipsoid() const;
    void requestFrames(bool continuous);
    void stepTransition(double time);

    osg::ref_ptr<Settings> m_settings;
    osg::ref_ptr<osg::Node> m_node;
    osg::observer_ptr<MapNode> m_mapNode;
    osg::observer_ptr<osg::View> m_view;
    Viewpoint m_vp;
    Viewpoint m_home;
    double m_homeDuration = 0.0;

    struct Transition {
        bool active = false;
        bool started = false;
        double start = 0, duration = 0;
        Viewpoint from, to;
        double arcHeight = 0;
    } m_transition;

    float m_lastX = 0, m_lastY = 0;
    bool m_dragging = false;
};

} // namespace globe
