#pragma once
// Which annotation, if any, lies under a point of a view: placemarks by the screen rectangle they
// were last drawn in (icon and text), lines, areas and models by intersecting their geometry
// within a few pixels of the point. Placemarks are on top, so they win; otherwise the nearest
// geometry wins. Runs on the thread that renders the view.
#include <globe/AnnotationNode.h>

#include <osg/observer_ptr>
#include <osgGA/GUIEventHandler>

#include <vector>

namespace osgViewer { class View; }

namespace globe {

class AnnotationPicker {
public:
    explicit AnnotationPicker(osgViewer::View *view, float tolerancePx = 3.f);
    // Point in window pixels, origin bottom-left of the view's viewport.
    AnnotationNode *pick(float x, float y) const;
    // The point of an input event of this view.
    AnnotationNode *pick(const osgGA::GUIEventAdapter &ea) const;
    // Every annotation under the point, best first.
    std::vector<AnnotationNode *> pickAll(float x, float y) const;

private:
    osg::observer_ptr<osgViewer::View> m_view;
    float m_tolerance;
};

// Event handler form: asks its callback whether to pick for an event, picks at the event's
// position and reports the hit or the miss. Never consumes an event; skips events that a control
// already consumed.
class AnnotationPickHandler : public osgGA::GUIEventHandler {
public:
    class Callback : public osg::Referenced {
    public:
        virtual void onHit(AnnotationNode *node) { (void)node; }
        virtual void onMiss() {}
        // Default: left-button presses only.
        virtual bool accept(const osgGA::GUIEventAdapter &ea, const osgGA::GUIActionAdapter &aa);
    };
    explicit AnnotationPickHandler(Callback *cb = nullptr, float tolerancePx = 3.f);
    void setDefaultCallback(Callback *cb) { m_callback = cb; }
    bool handle(const osgGA::GUIEventAdapter &ea, osgGA::GUIActionAdapter &aa) override;
    using osgGA::GUIEventHandler::handle;

private:
    osg::ref_ptr<Callback> m_callback;
    float m_tolerance;
};

} // namespace globe
