/*
 * Finds the annotations under a window position of a view. Placemarks are matched against the
 * screen rectangles they were last drawn in and sorted by priority. Every other annotation is
 * intersected with a small window-space box under a probe camera that copies the view's matrices;
 * it is sorted by the distance of its nearest hit that the Earth does not hide. Placemarks always
 * come before geometry in the result. The handler turns accepted events into onHit or onMiss calls
 * on its callback.
 */
#include <globe/AnnotationPicker.h>

#include <globe/PlaceNode.h>

#include <osg/MatrixTransform>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/PolytopeIntersector>
#include <osgViewer/View>

#include <algorithm>

namespace globe {

namespace {

// Every visible annotation of a scene with the path to it (annotations inside annotations are
// left to their outer one).
class FindAnnotations : public osg::NodeVisitor {
public:
    // Only active children are visited, so inactive children of switches are never searched.
    FindAnnotations() : osg::NodeVisitor(TRAVERSE_ACTIVE_CHILDREN) {}
    void apply(osg::Node &node) override
    {
        // The recorded path ends with the annotation itself, and it stops the descent here, so
        // nested annotations are reported through their outer one.
        if (auto *a = dynamic_cast<AnnotationNode *>(&node)) {
            found.push_back({a, getNodePath()});
            return;
        }
        traverse(node);
    }
    struct Found {
        AnnotationNode *node;
        osg::NodePath path;
    };
    std::vector<Found> found;
};

} // namespace

// The tolerance is kept at half a pixel or more, so a request of 0 still gives the polytope a
// 1-pixel-wide box.
AnnotationPicker::AnnotationPicker(osgViewer::View *view, float tolerancePx)
    : m_view(view), m_tolerance(std::max(0.5f, tolerancePx))
{
}

AnnotationNode *AnnotationPicker::pick(float x, float y) const
{
    const std::vector<AnnotationNode *> all = pickAll(x, y);
    return all.empty() ? nullptr : all.front();
}

AnnotationNode *AnnotationPicker::pick(const osgGA::GUIEventAdapter &ea) const
{
    osg::ref_ptr<osgViewer::View> view;
    if (!m_view.lock(view) || !view->getCamera()->getViewport())
        return nullptr;
    const osg::Viewport *vp = view->getCamera()->getViewport();
    // Maps normalized event coordinates (-1..1) onto the viewport: with vp x 0 and width 800, a
    // normalized x of 0 gives pixel 400.
    const float x = static_cast<float>(vp->x() + (ea.getXnormalized() + 1.0) * 0.5 * vp->width());
    const float y = static_cast<float>(vp->y() + (ea.getYnormalized() + 1.0) * 0.5 * vp->height());
    return pick(x, y);
}

std::vector<AnnotationNode *> AnnotationPicker::pickAll(float x, float y) const
{
    std::vector<AnnotationNode *> out;
    osg::ref_ptr<osgViewer::View> view;
    if (!m_view.lock(view) || !view->getSceneData())
        return out;
    osg::Camera *camera = view->getCamera();
    const osg::Viewport *vp = camera->getViewport();
    if (!vp || vp->width() <= 0 || vp->height() <= 0)
        return out;

    FindAnnotations finder;
    view->getSceneData()->accept(finder);
    // Without a frame stamp, frame 0 is used and only that frame's placement counts.
    const unsigned frame = view->getFrameStamp() ? view->getFrameStamp()->getFrameNumber() : 0u;

    // Placemarks: the rectangles they were drawn in (the last frame, which is this frame's
    // number when asked after drawing, or the one before while handling this frame's events).
    std::vector<std::pair<double, AnnotationNode *>> places;
    for (const auto &f : finder.found) {
        auto *place = dynamic_cast<PlaceNode *>(f.node);
        if (!place || !(place->wasShown(frame) || (frame > 0 && place->wasShown(frame - 1))))
            continue;
        float x0, y0, x1, y1;
        if (place->screenRect(x0, y0, x1, y1) && x >= x0 - m_tolerance && x <= x1 + m_tolerance &&
            y >= y0 - m_tolerance && y <= y1 + m_tolerance)
            places.push_back({-place->getPriority(), place});
    }
    std::stable_sort(places.begin(), places.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &p : places)
        out.push_back(p.second);

    // Geometry: what lies within the tolerance of the point, nearest first, leaving out what the
    // Earth hides.
    const osg::Matrixd viewMatrix = camera->getViewMatrix();
    // The eye in world coordinates is the view-space origin mapped back through the inverse view
    // matrix.
    const osg::Vec3d eye = osg::Vec3d(0, 0, 0) * osg::Matrixd::inverse(viewMatrix);
    std::vector<std::pair<double, AnnotationNode *>> hits;
    for (const auto &f : finder.found) {
        if (dynamic_cast<PlaceNode *>(f.node))
            continue;
        // The annotation alone under a camera like the view's, placed as in the scene (it gains
        // that transform as a second parent for the time of the test).
        const osg::NodePath parents(f.path.begin(), f.path.end() - 1);
        const osg::Matrixd parentToWorld = osg::computeLocalToWorld(parents);
        osg::ref_ptr<osg::Camera> probe = new osg::Camera;
        probe->setReferenceFrame(osg::Transform::ABSOLUTE_RF);
        probe->setViewMatrix(viewMatrix);
        probe->setProjectionMatrix(camera->getProjectionMatrix());
        // setViewport takes a non-const pointer; the probe shares the view camera's viewport.
        probe->setViewport(const_cast<osg::Viewport *>(vp));
        osg::ref_ptr<osg::MatrixTransform> place = new osg::MatrixTransform(parentToWorld);
        probe->addChild(place);
        place->addChild(f.node);
        osg::ref_ptr<osgUtil::PolytopeIntersector> pi = new osgUtil::PolytopeIntersector(
            osgUtil::Intersector::WINDOW, x - m_tolerance, y - m_tolerance, x + m_tolerance, y + m_tolerance);
        pi->setPrimitiveMask(osgUtil::PolytopeIntersector::ALL_PRIMITIVES);
        osgUtil::IntersectionVisitor iv(pi.get());
        probe->accept(iv);
        // Detaches the annotation from the temporary transform, so it does not keep the extra
        // parent after the test.
        place->removeChildren(0, place->getNumChildren());
        double best = -1.0;
        for (const auto &hit : pi->getIntersections()) {
            // A hit's matrix carries the transform down to the hit geometry, parentToWorld
            // included; without one, the point is used as a world point.
            const osg::Vec3d world =
                hit.matrix.valid() ? hit.localIntersectionPoint * (*hit.matrix) : hit.localIntersectionPoint;
            if (AnnotationNode::isBehindHorizon(eye, world, f.node->getSRS()->getEllipsoid()))
                continue;
            const double d = (world - eye).length();
            // Each annotation is ranked by its closest hit that lies in front of the horizon; if
            // every hit is hidden, it is not listed.
            if (best < 0.0 || d < best)
                best = d;
        }
        if (best >= 0.0)
            hits.push_back({best, f.node});
    }
    std::stable_sort(hits.begin(), hits.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &h : hits)
        out.push_back(h.second);
    return out;
}

// ------------------------------------------------------------------------------------------ handler

bool AnnotationPickHandler::Callback::accept(const osgGA::GUIEventAdapter &ea, const osgGA::GUIActionAdapter &)
{
    // By default, only a left-button press triggers a pick.
    return ea.getEventType() == osgGA::GUIEventAdapter::PUSH &&
           ea.getButton() == osgGA::GUIEventAdapter::LEFT_MOUSE_BUTTON;
}

AnnotationPickHandler::AnnotationPickHandler(Callback *cb, float tolerancePx) : m_callback(cb), m_tolerance(tolerancePx)
{
}

bool AnnotationPickHandler::handle(const osgGA::GUIEventAdapter &ea, osgGA::GUIActionAdapter &aa)
{
    if (ea.getHandled() || !m_callback.valid() || !m_callback->accept(ea, aa))
        return false;
    auto *view = dynamic_cast<osgViewer::View *>(&aa);
    if (!view)
        return false;
    // A local reference keeps the callback alive for the whole call, even if m_callback is
    // replaced from inside onHit or onMiss.
    osg::ref_ptr<Callback> cb = m_callback;
    if (AnnotationNode *hit = AnnotationPicker(view, m_tolerance).pick(ea))
        cb->onHit(hit);
    else
        cb->onMiss();
    // The event is never marked handled, so later handlers still receive it.
    return false;
}

} // namespace globe
