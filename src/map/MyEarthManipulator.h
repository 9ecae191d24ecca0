#pragma once
// The map's camera manipulator: the globe manipulator with a zoom that never goes to 400 m or
// closer nor to the maximum distance or farther (a step that would is dropped whole), and no
// panning while the operator drags a picked object.
#include <globe/EarthManipulator.h>

// Set while a picked object is dragged on either map (GUI thread only).
extern bool g_map_dragging;

class MyEarthManipulator : public globe::EarthManipulator
{
public:
    static constexpr double kMinDistance = 400.0;

    void setMaxDistance(double metres) { m_maxDistance = metres; }
    double maxDistance() const { return m_maxDistance; }

    void pan(double dx, double dy) override;
    void zoom(double dx, double dy, osg::View* view) override;

private:
    double m_maxDistance = 1.0e10;
};
