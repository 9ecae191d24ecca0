#pragma once
// Sun light over the globe: the sun's direction from a date and time (ephemeris), and a sky node
// that lights the map below it from there with one OpenGL light placed in world space.
//
// Threads: build and change on the rendering (GUI) thread; the ephemeris is pure math.
#include <osg/Group>
#include <osg/Light>
#include <osg/Vec3d>
#include <osg/observer_ptr>

#include <ctime>

namespace osg { class View; }

namespace globe {

// A moment in UTC.
class DateTime {
public:
    DateTime(); // now
    explicit DateTime(std::time_t utcSeconds);
    DateTime(int year, int month, int day, double hoursUtc);

    std::time_t asTimeStamp() const { return m_seconds; }
    double julianDay() const { return double(m_seconds) / 86400.0 + 2440587.5 + m_fraction / 86400.0; }

private:
    std::time_t m_seconds = 0;
    double m_fraction = 0; // sub-second part, seconds
};

class Ephemeris : public osg::Referenced {
public:
    // Unit vector from the Earth's centre towards the sun, in the world (earth-fixed) frame.
    // Accurate to about 0.01 degree over 1950..2050.
    virtual osg::Vec3d getSunDirectionECEF(const DateTime &t) const;
    // Sub-solar point (where the sun stands overhead), degrees.
    void getSubSolarPoint(const DateTime &t, double &lonDeg, double &latDeg) const;
};

struct SkyOptions {
    double ambient = 0.1; // ambient light level 0..1 (the dark side's brightness)
};

class SkyNode : public osg::Group {
public:
    static SkyNode *create(const SkyOptions &options = SkyOptions());

    void setEphemeris(Ephemeris *e);
    Ephemeris *getEphemeris() const { return m_ephemeris.get(); }

    // Places the sun for this moment; the light does not move by itself afterwards.
    void setDateTime(const DateTime &t);
    const DateTime &getDateTime() const { return m_time; }

    // Makes the sun the view's light (sky lighting, light number `lightNum`).
    void attach(osg::View *view, int lightNum = 0);

    // Sun lighting of the map below on or off (off: the day image at full brightness everywhere).
    void setLighting(bool on);
    bool getLighting() const { return m_lighting; }

    osg::Light *getSunLight() const { return m_light.get(); }
    osg::Vec3d getSunDirection() const { return m_sunDir; }

protected:
    explicit SkyNode(const SkyOptions &options);
    ~SkyNode() override;

private:
    void updateLight();
    SkyOptions m_options;
    osg::ref_ptr<Ephemeris> m_ephemeris;
    osg::ref_ptr<osg::Light> m_light;
    DateTime m_time;
    osg::Vec3d m_sunDir{1, 0, 0};
    bool m_lighting = true;
};

} // namespace globe
