/*
 * Drops pans while a picked object is dragged, and any zoom step whose resulting distance leaves
 * the open allowed range.
 */
#include "MyEarthManipulator.h"

bool g_map_dragging = false;

void MyEarthManipulator::pan(double dx, double dy)
{
    if (g_map_dragging)
        return;
    globe::EarthManipulator::pan(dx, dy);
}

void MyEarthManipulator::zoom(double dx, double dy, osg::View* view)
{
    const double next = getDistance() * (1.0 + dy);
    if (next > kMinDistance && next < m_maxDistance)
        globe::EarthManipulator::zoom(dx, dy, view);
}
