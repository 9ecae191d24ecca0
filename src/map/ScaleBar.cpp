/*
 * Keeps a scale bar's label and frame in step with the globe. `update` measures the ground
 * distance between two points either side of the window's centre, rounds it with `niceMeters`,
 * sizes the bar to the rounded value and sets the text with `labelFor`. `ScaleBarHandler` turns
 * scroll and key-down events into `requestUpdate`, which queues one `ScaleBarMeasure` on the
 * viewer. That operation syncs the camera from its manipulator, then calls `update`; `m_pending`
 * folds several requests into one run.
 */
#include "ScaleBar.h"

#include <osg/OperationThread>
#include <osgViewer/ViewerBase>
#include <osgGA/CameraManipulator>

#include <algorithm>
#include <cmath>
#include <sstream>

ScaleBar::ScaleBar(globe::MapNode* mapNode, osgViewer::View* view)
    : m_mapNode(mapNode), m_view(view)
{
    m_label = new globe::LabelControl("", 12.f, osg::Vec4f(0, 0, 0, 1));
    m_bar = new globe::Frame;
    m_bar->setVertFill(true, 0.f);
    m_bar->setForeColor(osg::Vec4f(0, 0, 0, 0.8f));
    m_bar->setBackColor(osg::Vec4f(1, 1, 1, 0.5f));
    m_bar->setBorderColor(osg::Vec4f(0, 0, 0, 1));
    m_bar->setBorderWidth(1.f);
    m_label->setText("2000 km");
    setBar(48.9383544921875f);
}

void ScaleBar::setBar(float width)
{
    m_barWidth = width;
    m_bar->setWidth(width);
}

double ScaleBar::niceMeters(double d)
{
    static const double table[][2] = {
        {3, 1},         {7.5, 5},        {15, 10},        {35, 20},          {75, 50},          {150, 100},
        {350, 200},     {750, 500},      {1500, 1000},    {3500, 2000},      {7500, 5000},      {15000, 10000},
        {35000, 20000}, {55000, 50000},  {150000, 100000}, {350000, 200000}, {750000, 500000}, {1500000, 1000000},
    };
    // Rows are ascending upper bounds, and the first bound at or above d gives the value: d = 1200
    // stops at {1500, 1000} and returns 1000. NaN fails every comparison and falls through to the
    // last return.
    for (const auto& row : table)
        if (d <= row[0])
            return row[1];
    return 2000000;
}

std::string ScaleBar::labelFor(double n)
{
    std::ostringstream s;
    // Thousands are divided out, so 2000 prints "2 km"; default stream formatting prints 2.0 as
    // "2".
    if (n >= 1000)
        s << n / 1000 << " km";
    else
        s << n << " m";
    return s.str();
}

double ScaleBar::spanFor(int width)
{
    // A fifth of the window width, clamped to 10..150 pixels: 500 gives 100, 1000 gives 150, 30
    // gives 10.
    return std::min(std::max(width * 0.1 * 2.0, 10.0), 150.0);
}

void ScaleBar::update()
{
    osg::ref_ptr<osgViewer::View> view;
    if (!m_label || !m_label->visible() || !m_mapNode || !m_mapNode->getTerrain() || !m_view.lock(view))
        return;
    const osg::GraphicsContext* gc = view->getCamera()->getGraphicsContext();
    // Without a context or its traits, the last known size is kept (500 x 500 before any).
    if (gc && gc->getTraits()) {
        m_width = gc->getTraits()->width;
        m_height = gc->getTraits()->height;
    }
    const double s = spanFor(m_width);
    const double y = (m_height - 1) / 2.0;
    const double x1 = (m_width - 1) / 2.0 - s / 2.0, x2 = x1 + s;
    osg::Vec3d w1, w2;
    const globe::Terrain* terrain = m_mapNode->getTerrain();
    if (!terrain->getWorldCoordsUnderMouse(view.get(), float(x1), float(y), w1) ||
        !terrain->getWorldCoordsUnderMouse(view.get(), float(x2), float(y), w2) || !m_mapNode->getMapSRS()) {
        m_label->setText("");
        setBar(0.f);
        return;
    }
    // The globe is geocentric: the great-circle distance on the equatorial sphere.
    const globe::SpatialReference* srs = m_mapNode->getMapSRS();
    const globe::GeoPoint g1 = globe::GeoPoint::fromWorld(srs, w1).makeGeographic();
    const globe::GeoPoint g2 = globe::GeoPoint::fromWorld(srs, w2).makeGeographic();
    const double d = globe::GeoMath::distance(globe::degToRad(g1.lat()), globe::degToRad(g1.lon()),
                                              globe::degToRad(g2.lat()), globe::degToRad(g2.lon()),
                                              srs->getEllipsoid().semiMajorAxis());
    // Example: s = 150 and d = 3000 m give 20 m per pixel. niceMeters(3000) is 2000, so the bar is
    // 100 pixels wide and reads "2 km".
    const double metresPerPixel = d / s;
    const double n = niceMeters(d);
    setBar(float(n / metresPerPixel));
    m_label->setText(labelFor(n));
}

struct ScaleBarMeasure : public osg::Operation {
    explicit ScaleBarMeasure(ScaleBar* b) : osg::Operation("scale bar", false), bar(b) {}
    // Observed, not owned: if the ScaleBar is released before the operation runs, the operation
    // returns without work.
    osg::observer_ptr<ScaleBar> bar;
    void operator()(osg::Object*) override
    {
        osg::ref_ptr<ScaleBar> b;
        osg::ref_ptr<osgViewer::View> view;
        if (!bar.lock(b))
            return;
        // Cleared before the view check, so a later requestUpdate can queue again even when this
        // run stops early.
        b->m_pending = false;
        if (!b->m_view.lock(view))
            return;
        // The manipulator has handled this frame's events; the camera follows it only later in
        // the traversal, so take its matrix now.
        if (osgGA::CameraManipulator* m = view->getCameraManipulator())
            m->updateCamera(*view->getCamera());
        b->update();
    }
};

void ScaleBar::requestUpdate()
{
    osg::ref_ptr<osgViewer::View> view;
    if (m_pending || !m_view.lock(view) || !view->getViewerBase())
        return;
    // Set before queueing; further calls return early until the operation clears it.
    m_pending = true;
    view->getViewerBase()->addUpdateOperation(new ScaleBarMeasure(this));
}

bool ScaleBarHandler::handle(const osgGA::GUIEventAdapter& ea, osgGA::GUIActionAdapter& aa)
{
    auto* view = dynamic_cast<osgViewer::View*>(&aa);
    if (!view || !m_scaleBar)
        return false;
    if (ea.getEventType() == osgGA::GUIEventAdapter::SCROLL || ea.getEventType() == osgGA::GUIEventAdapter::KEYDOWN) {
        // The manipulator moves the camera after this handler: measure in the update traversal.
        m_scaleBar->requestUpdate();
        aa.requestRedraw();
    }
    // Never consumes the event, so the manipulator still gets it and moves the camera.
    return false;
}
