/*
 * Computes where the Sun is at a given UTC instant and turns that into the scene's light. DateTime
 * holds whole seconds since 1970 plus a fraction of a second. Ephemeris maps an instant to a unit
 * Sun direction in the Earth-fixed frame. SkyNode keeps one osg::Light pointed along that
 * direction and recomputes it whenever the time or the ephemeris changes; attach hands the light
 * to a view. The lighting switch reaches shaders as an overriding uniform on the node's state set.
 */
#include "globe/Sky.h"

#include "globe/geo.h"

#include <osg/Uniform>
#include <osg/View>

#include <chrono>
#include <cmath>

namespace globe {

namespace {
std::time_t daysFromCivil(int y, int m, int d)
{
    // Days since 1970-01-01 of a proleptic Gregorian date.
    y -= m <= 2;
    // The year is shifted to start in March so the leap day falls last. Trace for 1970-01-01: y
    // becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4·146097 + 135080 − 719468 = 0.
    const int era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = unsigned((153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return std::time_t(era) * 146097 + std::time_t(doe) - 719468;
}
} // namespace

DateTime::DateTime()
{
    using namespace std::chrono;
    const auto now = system_clock::now().time_since_epoch();
    m_seconds = std::time_t(duration_cast<seconds>(now).count());
    // Only the millisecond part is kept, so the fraction stays in [0, 1).
    m_fraction = double(duration_cast<milliseconds>(now).count() % 1000) / 1000.0;
}

DateTime::DateTime(std::time_t utcSeconds) : m_seconds(utcSeconds) {}

DateTime::DateTime(int year, int month, int day, double hoursUtc)
{
    // Splitting with floor keeps m_fraction in [0, 1) even for negative hours: −0.0001 h is −0.36
    // s, which gives whole −1 s and fraction 0.64.
    const double secs = hoursUtc * 3600.0;
    const double whole = std::floor(secs);
    m_seconds = daysFromCivil(year, month, day) * 86400 + std::time_t(whole);
    m_fraction = secs - whole;
}

osg::Vec3d Ephemeris::getSunDirectionECEF(const DateTime &t) const
{
    // Low-precision solar coordinates (Astronomical Almanac), then Greenwich mean sidereal time.
    const double n = t.julianDay() - 2451545.0;
    const double L = degToRad(std::fmod(280.460 + 0.9856474 * n, 360.0));
    const double g = degToRad(std::fmod(357.528 + 0.9856003 * n, 360.0));
    const double lambda = L + degToRad(1.915) * std::sin(g) + degToRad(0.020) * std::sin(2 * g);
    const double eps = degToRad(23.439 - 0.0000004 * n);
    const double ra = std::atan2(std::cos(eps) * std::sin(lambda), std::cos(lambda));
    const double dec = std::asin(std::sin(eps) * std::sin(lambda));
    const double gmst = degToRad(std::fmod(280.46061837 + 360.98564736629 * n, 360.0));
    // Subtracting sidereal time turns right ascension into an Earth-fixed longitude; the returned
    // vector has unit length.
    const double lon = ra - gmst;
    return osg::Vec3d(std::cos(dec) * std::cos(lon), std::cos(dec) * std::sin(lon), std::sin(dec));
}

void Ephemeris::getSubSolarPoint(const DateTime &t, double &lonDeg, double &latDeg) const
{
    const osg::Vec3d d = getSunDirectionECEF(t);
    lonDeg = radToDeg(std::atan2(d.y(), d.x()));
    // The clamp keeps asin defined when rounding pushes z just past ±1.
    latDeg = radToDeg(std::asin(std::max(-1.0, std::min(1.0, d.z()))));
}

SkyNode *SkyNode::create(const SkyOptions &options) { return new SkyNode(options); }

SkyNode::SkyNode(const SkyOptions &options)
    : m_options(options), m_ephemeris(new Ephemeris), m_light(new osg::Light)
{
    const float a = float(m_options.ambient);
    m_light->setLightNum(0);
    m_light->setAmbient(osg::Vec4(a, a, a, 1.0f));
    m_light->setDiffuse(osg::Vec4(1.0f, 1.0f, 1.0f, 1.0f));
    m_light->setSpecular(osg::Vec4(0.0f, 0.0f, 0.0f, 1.0f));
    setLighting(true);
    updateLight();
}

SkyNode::~SkyNode() = default;

void SkyNode::setEphemeris(Ephemeris *e)
{
    // A null argument is replaced by a new default Ephemeris, so updateLight never dereferences
    // null.
    m_ephemeris = e ? e : new Ephemeris;
    updateLight();
}

void SkyNode::setDateTime(const DateTime &t)
{
    m_time = t;
    updateLight();
}

void SkyNode::updateLight()
{
    m_sunDir = m_ephemeris->getSunDirectionECEF(m_time);
    m_light->setPosition(osg::Vec4(osg::Vec3f(m_sunDir), 0.0f)); // directional, world frame
}

void SkyNode::attach(osg::View *view, int lightNum)
{
    // A null view changes nothing, not even the light number.
    if (!view)
        return;
    m_light->setLightNum(lightNum);
    view->setLightingMode(osg::View::SKY_LIGHT);
    view->setLight(m_light.get());
}

void SkyNode::setLighting(bool on)
{
    m_lighting = on;
    // Overrides the map node's own "unlit" default below.
    osg::StateSet *ss = getOrCreateStateSet();
    // Any earlier uniform of that name is removed before the new one is added with OVERRIDE.
    ss->removeUniform("globe_lighting");
    ss->addUniform(new osg::Uniform("globe_lighting", on), osg::StateAttribute::OVERRIDE);
}

} // namespace globe
