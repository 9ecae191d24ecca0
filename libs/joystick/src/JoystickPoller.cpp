#include "joystick/JoystickPoller.h"

#include <cstdint>

namespace {

// An axis the device does not have reports an empty range; it never counts as deflected.
bool hasRange(const AxisSample& a)
{
    return a.max > a.min;
}

// Buttons 0..30: button 31 (the sign bit of the mask) is never reported.
constexpr uint32_t kReportedButtons = 0x7FFFFFFFu;

// Calls fn(k) for every button k set in mask, lowest first.
template <typename Fn>
void forEachButton(uint32_t mask, Fn fn)
{
    for (int k = 0; k < 31; ++k)
        if (mask & (uint32_t(1) << k))
            fn(k);
}

} // namespace

JoystickPoller& JoystickPoller::instance()
{
    static JoystickPoller poller;
    return poller;
}

int JoystickPoller::findJoystick(JOYCAPSA* caps, JOYINFOEX* info)
{
    int id = -1;
    for (uint32_t i = 0; i < kJoyMaxDevices; ++i) {
        if (joyGetDevCapsA(i, caps, sizeof(JOYCAPSA)) == JOYERR_NOERROR) {
            id = int(i);
            break;
        }
    }
    if (id < 0)
        return -1;
    *info = JOYINFOEX();
    info->dwSize = sizeof(JOYINFOEX);
    info->dwFlags = JOY_RETURNALL;
    return joyGetPosEx(uint32_t(id), info) == JOYERR_NOERROR ? id : -1;
}

std::array<uint32_t, 6> JoystickPoller::axisSamples(const JOYINFOEX& s)
{
    return {s.dwXpos, s.dwYpos, s.dwZpos, s.dwRpos, s.dwUpos, s.dwVpos};
}

std::array<AxisSample, 6> JoystickPoller::axesOf(const JOYCAPSA& c, const JOYINFOEX& s)
{
    const std::array<uint32_t, 6> v = axisSamples(s);
    std::array<AxisSample, 6> axes = {
        AxisSample{c.wXmin, c.wXmax, v[0]}, AxisSample{c.wYmin, c.wYmax, v[1]},
        AxisSample{c.wZmin, c.wZmax, v[2]}, AxisSample{c.wRmin, c.wRmax, v[3]},
        AxisSample{c.wUmin, c.wUmax, v[4]}, AxisSample{c.wVmin, c.wVmax, v[5]}};
    for (size_t i = 0; i < 6; ++i) {
        AxisSample& a = axes[i];
        // A rest the device's range holds; otherwise the middle.
        if (a.max > a.min && c.wRest[i] >= a.min && c.wRest[i] <= a.max) {
            a.hasRest = true;
            a.rest = c.wRest[i];
            a.middleRestsToo = (c.wMiddleRestsToo >> i) & 1u;
        }
    }
    return axes;
}

float JoystickPoller::position(const AxisSample& a)
{
    const double rest = double(a.restPosition());
    const double v = double(a.value);
    if (v >= rest) {
        const double span = double(a.max) - rest;
        return span > 0 ? float(0.5 + 0.5 * (v - rest) / span) : 0.5f;
    }
    const double span = rest - double(a.min);
    return span > 0 ? float(0.5 - 0.5 * (rest - v) / span) : 0.5f;
}

bool JoystickPoller::isAxisDeflected(const AxisSample& axis, int index, const JOYINFOEX& sample)
{
    if (index < 0 || index > 5)
        return false;
    // Half the range, (max - min) / 2 (for 0..65535 the centre value 32767), and the distance
    // from the rest, in 64 bits so that no range a device reports can overflow.
    const int64_t half = (int64_t(axis.max) - int64_t(axis.min)) / 2;
    const int64_t v = int64_t(axisSamples(sample)[size_t(index)]);
    int64_t d = v - int64_t(axis.restPosition());
    if (d < 0)
        d = -d;
    if (axis.middleRestsToo) {
        int64_t m = v - (int64_t(axis.min) + int64_t(axis.max)) / 2;
        if (m < 0)
            m = -m;
        if (m * 8 <= half)
            return false;
    }
    return d * 8 > half;
}

void JoystickPoller::endHeld(const BtnUp& btnUp, const Reset& reset)
{
    const std::array<AxisSample, 6> axes = axesOf(m_caps, m_last);
    for (int i = 0; i < 6; ++i)
        if (hasRange(axes[size_t(i)]) && isAxisDeflected(axes[size_t(i)], i, m_last) && reset)
            reset(i);
    if (btnUp)
        forEachButton(m_last.dwButtons & kReportedButtons, [&](int k) { btnUp(k, true); });

    // The sample at rest: no button, every axis at its centre.
    JOYINFOEX rest;
    rest.dwSize = sizeof(JOYINFOEX);
    uint32_t* pos[6] = {&rest.dwXpos, &rest.dwYpos, &rest.dwZpos, &rest.dwRpos, &rest.dwUpos, &rest.dwVpos};
    for (int i = 0; i < 6; ++i)
        *pos[i] = axes[size_t(i)].restPosition();
    m_last = rest;
}

void JoystickPoller::release(BtnUp btnUp, Reset reset)
{
    if (!m_connected)
        return;
    endHeld(btnUp, reset);
    m_buttonsFromNextPoll = true;
}

void JoystickPoller::poll(BtnDown btnDown, BtnUp btnUp, Direction direction, Reset reset, ConnChange connChange)
{
    JOYCAPSA caps;
    JOYINFOEX info;
    const int id = findJoystick(&caps, &info);

    if (!m_connected && id >= 0) {
        m_caps = caps;
        m_last = info;
        if (connChange)
            connChange(true, int(caps.wNumButtons), int(caps.wPid), int(caps.wCaps));
    } else if (m_connected && id < 0) {
        // Gone: what it held ends with it.
        endHeld(btnUp, reset);
        m_last = JOYINFOEX();
        if (connChange)
            connChange(false, 0, 0, 0);
    }
    m_connected = id >= 0;
    if (!m_connected) {
        m_buttonsFromNextPoll = false;
        m_ignoredButtons = 0;
        return;
    }
    m_caps = caps;
    if (m_buttonsFromNextPoll) {
        // Polling starts (again): what is held now was pressed while nobody looked. At the first
        // poll the sample just taken as the last one holds these buttons: they do not count
        // there either.
        m_ignoredButtons = info.dwButtons;
        m_last.dwButtons &= ~m_ignoredButtons;
        m_buttonsFromNextPoll = false;
    }
    m_ignoredButtons &= info.dwButtons;  // a button let go counts again

    // Buttons: every button that went up, then every button that went down, each by itself,
    // whatever the others do (held alone or beside others, several changed between two polls).
    const uint32_t cur = info.dwButtons & ~m_ignoredButtons & kReportedButtons;
    const uint32_t prev = m_last.dwButtons & kReportedButtons;
    if (btnUp)
        forEachButton(prev & ~cur, [&](int k) { btnUp(k, true); });
    if (btnDown)
        forEachButton(cur & ~prev, [&](int k) { btnDown(k, true); });

    // Axes: a deflected axis at every poll, its return to rest once.
    const std::array<AxisSample, 6> now = axesOf(caps, info);
    for (int i = 0; i < 6; ++i) {
        const AxisSample& a = now[size_t(i)];
        if (!hasRange(a))
            continue;
        if (isAxisDeflected(a, i, info)) {
            if (direction)
                direction(i, position(a));
        } else if (isAxisDeflected(a, i, m_last)) {
            if (reset)
                reset(i);
        }
    }
    m_last = info;
    m_last.dwButtons = cur;
}
