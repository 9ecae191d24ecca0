#pragma once
// Base of the map's annotations (placemarks, models, lines and areas on the globe).
//
// Frame: annotations are drawn in the map's world frame, the geocentric frame of the ellipsoid
// (see geo.h); there must be no transform between the map node and an annotation.
//
// Threads: build, change and remove annotations on the thread that renders the view (the GUI
// thread); changes take effect at the next frame. Nodes are shared by osg::ref_ptr; a group that
// holds one keeps it alive.
#include <globe/geo.h>

#include <osg/Group>
#include <osg/NodeVisitor>

namespace globe {

class AnnotationNode : public osg::Group {
public:
    AnnotationNode();

    // Spatial reference of positions (WGS-84 unless given).
    void setSRS(const SpatialReference *srs);
    const SpatialReference *getSRS() const { return m_srs.get(); }

    // The annotation that owns the innermost node of a path (the picker's way back from a hit).
    static AnnotationNode *findInPath(const osg::NodePath &path);

    // True when the straight line from `eye` to `point` (world frame) passes through the ellipsoid,
    // i.e. the point lies beyond the horizon seen from the eye. Points on the surface facing the
    // eye are visible.
    static bool isBehindHorizon(const osg::Vec3d &eye, const osg::Vec3d &point,
                                const Ellipsoid &ellipsoid = Ellipsoid::wgs84());

protected:
    ~AnnotationNode() override;
    osg::ref_ptr<const SpatialReference> m_srs;
};

} // namespace globe
