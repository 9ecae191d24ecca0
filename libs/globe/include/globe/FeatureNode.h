#pragma once
// Lines and areas on the globe, given as geographic points (longitude, latitude, height).
//
// Each edge is densified so the drawn line follows the ellipsoid: along the geodesic (great
// circle) by default, or along the rhumb line. Clamped to the surface (draped), the heights are
// replaced by the vertical offset and the geometry lies on the globe; otherwise every point keeps
// its own height. Lines and fills are drawn after the globe, pulled towards the eye in depth by a
// small amount that grows with the distance, so they never z-fight the surface and stay hidden
// by the far side of the Earth. Areas are filled (translucent by their colour's alpha) and
// outlined; the fill is subdivided so large areas follow the curvature too.
//
// setLine / setPolygon replace the geometry of the same node: callers keep one node and feed it
// new points (no need to take it out of the scene and build another one).
#include <globe/AnnotationNode.h>

#include <osg/Geometry>
#include <osg/MatrixTransform>
#include <osg/Vec4f>

#include <vector>

namespace globe {

class FeatureNode : public AnnotationNode {
public:
    enum class Interpolation { GreatCircle = 0, RhumbLine = 1 };
    enum class WidthUnits { Pixels, Meters };

    FeatureNode();

    // A polyline through the points (lon, lat, alt) in order.
    void setLine(const std::vector<osg::Vec3d> &lonLatAlt);
    // A polygon: the ring is closed by itself (do not repeat the first point).
    void setPolygon(const std::vector<osg::Vec3d> &ring);
    const std::vector<osg::Vec3d> &points() const { return m_points; }
    bool isPolygon() const { return m_polygon; }

    void setInterpolation(Interpolation i);
    // Draped on the surface (heights ignored) plus `verticalOffset` metres.
    void setClampToSurface(bool on);
    void setVerticalOffset(double metres);

    // Outline. Pixels: constant screen width. Meters: a ribbon of that ground width, never drawn
    // thinner than one pixel. Alpha 0 = no outline.
    void setStrokeColor(const osg::Vec4f &c);
    void setStrokeWidth(float width, WidthUnits units = WidthUnits::Pixels);
    // Fill of polygons; alpha 0 = no fill.
    void setFillColor(const osg::Vec4f &c);

    // Longest drawn segment, metres (default 1000).
    void setMaxSegmentLength(double metres);

    // The densified outline as drawn, world frame (a polygon's ring ends with its first point).
    const std::vector<osg::Vec3d> &outlineWorld() const { return m_outlineWorld; }

protected:
    ~FeatureNode() override;
    void rebuild();

private:
    void appendEdge(const osg::Vec3d &a, const osg::Vec3d &b, std::vector<osg::Vec3d> &out) const;
    osg::Vec3d pointAlt(const osg::Vec3d &lla) const;

    std::vector<osg::Vec3d> m_points;
    bool m_polygon = false;
    Interpolation m_interp = Interpolation::GreatCircle;
    bool m_clamp = false;
    double m_offset = 0.0;
    osg::Vec4f m_stroke{1, 1, 1, 1};
    float m_strokeWidth = 2.f;
    WidthUnits m_units = WidthUnits::Pixels;
    osg::Vec4f m_fill{0, 0, 0, 0};
    double m_maxSeg = 1000.0;
    std::vector<osg::Vec3d> m_outlineWorld;
    osg::ref_ptr<osg::MatrixTransform> m_xform;
};

// A circle (or an arc, or a pie slice) of `radius` metres around a point on the surface: the
// ring of points at that geodesic distance, outlined and filled. Draped by default.
class CircleNode : public FeatureNode {
public:
    CircleNode();
    CircleNode(const GeoPoint &center, double radiusM);

    void setCenter(const GeoPoint &c);
    const GeoPoint &getCenter() const { return m_center; }
    void setRadius(double metres);
    double getRadius() const { return m_radius; }
    // Arc from `startDeg` to `endDeg`, azimuths clockwise from north (defaults -180..180: whole).
    void setArcStart(double startDeg);
    void setArcEnd(double endDeg);
    // A partial arc closes through the centre (a pie slice) when on, by its chord when off.
    void setPie(bool on);
    // Points on the ring (more for larger circles when 0: automatic).
    void setNumSegments(unsigned n);

private:
    void update();
    GeoPoint m_center;
    double m_radius = 0.0;
    double m_start = -180.0, m_end = 180.0;
    bool m_pie = false;
    unsigned m_segments = 0;
};

} // namespace globe
