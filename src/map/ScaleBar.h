#pragma once
// The map's scale bar, at the top centre of the view: a round ground distance ("500 m",
// "20 km") and a bar whose width in pixels stands for it.
//
// The distance is measured on the globe across a horizontal span in the middle of the window (20 %
// of its width, 10 to 150 pixels), rounded by niceMeters, and the bar is sized to the rounded
// value. A span end off the globe empties the text and shrinks the bar to nothing.
//
// Measured on mouse-wheel and key-down events of the view. Those reach the scale bar's handler
// before the camera manipulator has moved the camera, so the handler only notes them; the
// measurement runs once in the same frame's update traversal (a one-shot update operation of the
// viewer, so an idle view still needs no frames), after every event has been handled, with the
// camera set from the manipulator first: the scale shown is the scale of the frame drawn, never
// one step behind.
//
// GUI thread only (the view's event traversal).
#include <osg/Referenced>
#include <osg/observer_ptr>
#include <osg/ref_ptr>
#include <osgGA/GUIEventHandler>
#include <osgViewer/View>

#include <string>

#include <globe/Controls.h>
#include <globe/MapNode.h>

class ScaleBar : public osg::Referenced
{
public:
    ScaleBar(globe::MapNode* mapNode, osgViewer::View* view);

    // Measures now with the camera as it is and sets the text and the bar.
    void update();
    // Asks for one measurement in the view's next update traversal (after the manipulator has
    // moved the camera); several requests before it make one measurement.
    void requestUpdate();
    // The round value shown for a measured distance (metres); NaN and very large give 2000 km.
    static double niceMeters(double metres);
    // "1 m", "500 m", "2 km"...
    static std::string labelFor(double niceMetres);
    // The span measured for a window width, pixels.
    static double spanFor(int windowWidth);

    globe::LabelControl* label() const { return m_label.get(); }
    globe::Frame* bar() const { return m_bar.get(); }
    float barWidth() const { return m_barWidth; }

    osg::ref_ptr<globe::LabelControl> m_label;
    osg::ref_ptr<globe::Frame> m_bar;
    osg::ref_ptr<globe::MapNode> m_mapNode;
    osg::observer_ptr<osgViewer::View> m_view;
    int m_width = 500;
    int m_height = 500;

private:
    friend struct ScaleBarMeasure;
    void setBar(float width);
    float m_barWidth = 0.f;
    bool m_pending = false;
};

class ScaleBarHandler : public osgGA::GUIEventHandler
{
public:
    explicit ScaleBarHandler(ScaleBar* bar) : m_scaleBar(bar) {}
    bool handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa) override;
    using osgGA::GUIEventHandler::handle;

    osg::ref_ptr<ScaleBar> m_scaleBar;
};
