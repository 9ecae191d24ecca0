// Compares each joystick sample with the previous one and reports what changed: connection,
// buttons down and up, axes deflected and back at rest. One poll per call; no thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "joystick/joy_api.h"

// One axis of a sample: the device's range, the position, and where the axis rests (the middle
// of the range unless `hasRest`: a trigger rests at an end). `middleRestsToo`: an axis whose
// rest at an end nothing confirms (a trigger, or a stick held there when the device was opened)
// is at rest in the middle as well, so that neither, let go, leaves it deflected.
struct AxisSample {
    uint32_t min = 0;
    uint32_t max = 0;
    uint32_t value = 0;
    bool hasRest = false;
    uint32_t rest = 0;
    bool middleRestsToo = false;

    uint32_t restPosition() const { return hasRest ? rest : (min + max) / 2; }
};

class JoystickPoller
{
public:
    using BtnDown = std::function<void(int button, bool held)>;
    using BtnUp = std::function<void(int button, bool held)>;
    using Direction = std::function<void(int axis, float position)>;
    using Reset = std::function<void(int axis)>;
    using ConnChange = std::function<void(bool connected, int buttonCount, int productId, int capabilityFlags)>;

    JoystickPoller() = default;

    // The process's poller, created on first use.
    static JoystickPoller& instance();

    // One poll: reads the first joystick and reports the changes since the previous poll. Every
    // button is reported on its own: btnUp (k, true) for each button let go, then btnDown (k,
    // true) for each button pressed, lowest first, whatever other buttons are down (button 31
    // is never reported). A joystick that goes away ends what its last sample held (reset for
    // every deflected axis, btnUp for every button down) before the disconnect is announced.
    void poll(BtnDown btnDown, BtnUp btnUp, Direction direction, Reset reset, ConnChange connChange);

    // The joystick is switched off (no longer polled): ends what the last sample holds, as an
    // unplug does, and keeps a sample at rest, so nothing is held while it is not read. A button
    // still held when polling starts again is no new press: it is passed over, its release
    // included, until it has been let go. The same holds for a button already held at the
    // process's first poll.
    void release(BtnUp btnUp, Reset reset);

    // The device id in use (the first id that answers its capabilities), or -1; fills both.
    int findJoystick(JOYCAPSA* caps, JOYINFOEX* info);

    // The six positions X, Y, Z, R, U, V of a sample.
    static std::array<uint32_t, 6> axisSamples(const JOYINFOEX& sample);
    // Whether position `index` of `sample` is away from where the axis rests by more than an
    // eighth of half its range (for a centred axis from 0: of the centre value).
    static bool isAxisDeflected(const AxisSample& axis, int index, const JOYINFOEX& sample);
    // The position reported for a deflected axis, 0..1 with its rest at 0.5: the way from the
    // rest to either end of the range maps to 0.5 (a trigger pressed fully: 1.0).
    static float position(const AxisSample& axis);
    // The six axes of a sample with the ranges of `caps`.
    static std::array<AxisSample, 6> axesOf(const JOYCAPSA& caps, const JOYINFOEX& sample);

    bool connected() const { return m_connected; }
    const JOYINFOEX& lastSample() const { return m_last; }

private:
    // Ends what the last sample holds (see release) and puts the sample at rest.
    void endHeld(const BtnUp& btnUp, const Reset& reset);

    JOYINFOEX m_last;
    JOYCAPSA m_caps;  // capabilities at the last poll that found the joystick
    bool m_connected = false;
    // Set by release, and at the start: the buttons down at the next poll that finds the
    // joystick are passed over (m_ignoredButtons) until each is let go, so a button already held
    // when the program first reads the joystick is no press either, and its release ends
    // nothing. A first poll that finds no joystick clears it (a joystick plugged in later is
    // announced with what it holds). The last sample holds the buttons that count.
    bool m_buttonsFromNextPoll = true;
    uint32_t m_ignoredButtons = 0;
};
