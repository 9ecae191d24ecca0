#include <globe/ModelNode.h>

#include "annot_common.h"

#include <osgDB/ReadFile>

namespace globe {

ModelNode::ModelNode(osg::Node *model)
{
    m_xform = new osg::MatrixTransform;
    // Scaled models keep unit normals for lighting.
    osg::StateSet *ss = m_xform->getOrCreateStateSet();
    ss->setMode(GL_NORMALIZE, osg::StateAttribute::ON);
    // Drawn after the lines and areas laid on the globe (which write no depth), so a model is
    // never hidden by a line that ends under it; the globe's depth still hides it behind the
    // horizon.
    ss->setRenderBinDetails(kModelBin, "RenderBin");
    addChild(m_xform);
    setModel(model);
    update();
}

ModelNode::~ModelNode() = default;

osg::ref_ptr<ModelNode> ModelNode::fromFile(const std::string &url, bool *ok)
{
    osg::ref_ptr<osg::Node> model = url.empty() ? nullptr : osgDB::readRefNodeFile(url);
    if (ok)
        *ok = model.valid();
    return new ModelNode(model.get());
}

void ModelNode::setModel(osg::Node *model)
{
    if (m_model)
        m_xform->removeChild(m_model);
    m_model = model;
    if (m_model)
        m_xform->addChild(m_model);
    detail::requestFrame(this);
}

void ModelNode::setPosition(const GeoPoint &p)
{
    m_position = p;
    if (p.isValid())
        setSRS(p.getSRS());
    update();
}

void ModelNode::setLocalRotation(const osg::Quat &q)
{
    m_rotation = q;
    update();
}

void ModelNode::setHeadingPitchRoll(double headingDeg, double pitchDeg, double rollDeg)
{
    // Heading turns clockwise seen from above (a negative turn about up), pitch about the
    // model's right (x) axis, roll about its forward (y) axis.
    const osg::Quat roll(degToRad(rollDeg), osg::Vec3d(0, 1, 0));
    const osg::Quat pitch(degToRad(pitchDeg), osg::Vec3d(1, 0, 0));
    const osg::Quat heading(-degToRad(headingDeg), osg::Vec3d(0, 0, 1));
    setLocalRotation(roll * pitch * heading);
}

void ModelNode::setScale(const osg::Vec3d &s)
{
    m_scale = s;
    update();
}

osg::Matrixd ModelNode::localToWorld() const
{
    osg::Matrixd frame;
    if (!m_position.isValid() || !m_position.createLocalToWorld(frame))
        frame.makeIdentity();
    return osg::Matrixd::scale(m_scale) * osg::Matrixd::rotate(m_rotation) * frame;
}

void ModelNode::update()
{
    detail::requestFrame(this);
    m_xform->setMatrix(localToWorld());
    // Nothing is drawn until a valid position is given (rather than at the centre of the Earth).
    m_xform->setNodeMask(m_position.isValid() ? ~0u : 0u);
}

} // namespace globe
