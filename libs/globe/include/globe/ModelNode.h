#pragma once
// A 3-D model placed at a geographic point: the model's own axes are the local east-north-up frame
// of the point (x east, y north, z up), turned by a local rotation and scaled.
#include <globe/AnnotationNode.h>

#include <osg/MatrixTransform>
#include <osg/Quat>

#include <string>

namespace globe {

class ModelNode : public AnnotationNode {
public:
    // Render bin of models: after the globe (0) and the features laid on it (10 to 12).
    static constexpr int kModelBin = 13;

    explicit ModelNode(osg::Node *model = nullptr);
    // Reads a model file through osgDB (pseudo-loaders included, e.g. "drone.osgb.10.scale").
    // A file that cannot be read gives a node that draws nothing; `ok` tells which happened.
    static osg::ref_ptr<ModelNode> fromFile(const std::string &url, bool *ok = nullptr);

    void setModel(osg::Node *model);
    osg::Node *getModel() const { return m_model.get(); }

    void setPosition(const GeoPoint &p);
    const GeoPoint &getPosition() const { return m_position; }

    // Rotation in the local east-north-up frame.
    void setLocalRotation(const osg::Quat &q);
    const osg::Quat &getLocalRotation() const { return m_rotation; }
    // Heading clockwise from north, pitch nose up, roll right wing down; degrees. A model drawn
    // nose along +y (north) ends up pointing along the heading.
    void setHeadingPitchRoll(double headingDeg, double pitchDeg, double rollDeg);
    void setScale(const osg::Vec3d &s);
    const osg::Vec3d &getScale() const { return m_scale; }

    // Model space -> world.
    osg::Matrixd localToWorld() const;

protected:
    ~ModelNode() override;

private:
    void update();
    GeoPoint m_position;
    osg::Quat m_rotation;
    osg::Vec3d m_scale{1, 1, 1};
    osg::ref_ptr<osg::MatrixTransform> m_xform;
    osg::ref_ptr<osg::Node> m_model;
};

} // namespace globe
