// The poll-style joystick API over SDL2's joystick subsystem.
#include "joystick/joy_api.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

// How the library learns where an axis rests: from the first position it reads after the device
// was opened. A first position at an end is an axis that rests there (a game pad's trigger) until
// another position shows otherwise: a next position at rest for a centred axis, before any
// other, is a stick that was held at an end when it was plugged in (or a device that reports an
// end before its first real position), so the axis rests in the middle after all. Any other
// movement settles it.
struct AxisRest {
    bool seen = false;
    bool settled = false;
    Sint16 first = 0;
};

struct Slot {
    SDL_Joystick* joystick = nullptr;
    SDL_JoystickID instance = -1;
    AxisRest rest[6];
};

constexpr int kEndBand = 2048;     // within 1/32 of the range from an end
constexpr int kMiddleBand = 4096;  // at rest for a centred axis (the poller's eighth)

bool atEnd(Sint16 v)
{
    return v <= -32768 + kEndBand || v >= 32767 - kEndBand;
}

// Learns from the positions of the slot's axes now.
void learnRest(Slot& s)
{
    const int axes = SDL_JoystickNumAxes(s.joystick);
    for (int i = 0; i < 6 && i < axes; ++i) {
        AxisRest& r = s.rest[i];
        const Sint16 v = SDL_JoystickGetAxis(s.joystick, i);
        if (!r.seen) {
            r.seen = true;
            r.first = v;
        } else if (!r.settled && v != r.first) {
            if (atEnd(r.first) && v > -kMiddleBand && v < kMiddleBand)
                r.first = v;  // in the middle after all
            r.settled = true;
        }
    }
}

std::mutex g_lock;
Slot g_slots[kJoyMaxDevices];
bool g_started = false;
bool g_failed = false;

bool ensureStarted()
{
    if (g_started)
        return true;
    if (g_failed)
        return false;
    // Positions are read whether or not one of the program's SDL windows has the focus (the
    // drawing windows are made from Qt's native windows and never get SDL's keyboard focus).
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
        std::fprintf(stderr, "joystick: SDL joystick subsystem unavailable: %s\n", SDL_GetError());
        g_failed = true;
        return false;
    }
    // The state is polled; no joystick events are queued for an event loop that never reads them.
    SDL_JoystickEventState(SDL_IGNORE);
    g_started = true;
    return true;
}

bool known(SDL_JoystickID instance)
{
    for (const Slot& s : g_slots)
        if (s.joystick && s.instance == instance)
            return true;
    return false;
}

// Reads the devices' state, frees the ids of devices that went away and gives new devices the
// lowest free ids.
bool refresh()
{
    if (!ensureStarted())
        return false;
    SDL_JoystickUpdate();
    for (Slot& s : g_slots) {
        if (s.joystick && !SDL_JoystickGetAttached(s.joystick)) {
            SDL_JoystickClose(s.joystick);
            s = Slot();
        }
    }
    bool opened = false;
    const int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        const SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(i);
        if (instance < 0 || known(instance))
            continue;
        Slot* vacant = nullptr;
        for (Slot& s : g_slots)
            if (!s.joystick) {
                vacant = &s;
                break;
            }
        if (!vacant)
            break;
        if (SDL_Joystick* js = SDL_JoystickOpen(i)) {
            vacant->joystick = js;
            vacant->instance = SDL_JoystickInstanceID(js);
            opened = true;
        }
    }
    // A device opened just now reports its state from the next update on.
    if (opened)
        SDL_JoystickUpdate();
    for (Slot& s : g_slots)
        if (s.joystick)
            learnRest(s);
    return true;
}

SDL_Joystick* deviceAt(uint32_t id)
{
    if (id >= kJoyMaxDevices)
        return nullptr;
    SDL_Joystick* js = g_slots[id].joystick;
    return js && SDL_JoystickGetAttached(js) ? js : nullptr;
}

int clampCount(int n, int most)
{
    return n < 0 ? 0 : (n > most ? most : n);
}

uint32_t mapAxis(Sint16 v)
{
    return uint32_t(int32_t(v) + 32768);
}

// Where axis i of the slot rests (see AxisRest): at the end it first read, or in the middle of
// the range, as the poller takes the middle.
uint32_t restPosition(const Slot& s, int i)
{
    const AxisRest& r = s.rest[i];
    if (r.seen && atEnd(r.first))
        return mapAxis(r.first);
    return kJoyAxisMax / 2;
}

uint32_t hatToPov(Uint8 hat)
{
    switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return JOY_POVCENTERED;
    }
}

} // namespace

uint32_t joyGetNumDevs()
{
    return kJoyMaxDevices;
}

uint32_t joyGetDevCapsA(uint32_t id, JOYCAPSA* caps, uint32_t size)
{
    if (!caps || size != sizeof(JOYCAPSA) || id >= kJoyMaxDevices)
        return JOYERR_PARMS;
    std::lock_guard<std::mutex> guard(g_lock);
    if (!refresh())
        return JOYERR_NOCANDO;
    SDL_Joystick* js = deviceAt(id);
    if (!js)
        return JOYERR_UNPLUGGED;

    JOYCAPSA c;
    c.wMid = SDL_JoystickGetVendor(js);
    c.wPid = SDL_JoystickGetProduct(js);
    if (const char* name = SDL_JoystickName(js))
        std::snprintf(c.szPname, sizeof c.szPname, "%s", name);
    const int axes = clampCount(SDL_JoystickNumAxes(js), 6);
    uint32_t* ranges[6][2] = {{&c.wXmin, &c.wXmax}, {&c.wYmin, &c.wYmax}, {&c.wZmin, &c.wZmax},
                              {&c.wRmin, &c.wRmax}, {&c.wUmin, &c.wUmax}, {&c.wVmin, &c.wVmax}};
    for (int i = 0; i < axes; ++i) {
        *ranges[i][0] = 0;
        *ranges[i][1] = kJoyAxisMax;
        c.wRest[i] = restPosition(g_slots[id], i);
    }
    c.wNumAxes = uint32_t(axes);
    c.wNumButtons = uint32_t(clampCount(SDL_JoystickNumButtons(js), 32));
    const uint32_t axisFlags[4] = {JOYCAPS_HASZ, JOYCAPS_HASR, JOYCAPS_HASU, JOYCAPS_HASV};
    for (int i = 2; i < axes; ++i)
        c.wCaps |= axisFlags[i - 2];
    if (SDL_JoystickNumHats(js) > 0)
        c.wCaps |= JOYCAPS_HASPOV;
    *caps = c;
    return JOYERR_NOERROR;
}

uint32_t joyGetPosEx(uint32_t id, JOYINFOEX* info)
{
    if (!info || info->dwSize != sizeof(JOYINFOEX) || id >= kJoyMaxDevices)
        return JOYERR_PARMS;
    std::lock_guard<std::mutex> guard(g_lock);
    if (!refresh())
        return JOYERR_NOCANDO;
    SDL_Joystick* js = deviceAt(id);
    if (!js)
        return JOYERR_UNPLUGGED;

    uint32_t pos[6] = {};
    const int axes = clampCount(SDL_JoystickNumAxes(js), 6);
    for (int i = 0; i < axes; ++i)
        pos[i] = mapAxis(SDL_JoystickGetAxis(js, i));
    uint32_t buttons = 0;
    uint32_t down = 0;
    const int nb = clampCount(SDL_JoystickNumButtons(js), 32);
    for (int k = 0; k < nb; ++k)
        if (SDL_JoystickGetButton(js, k)) {
            buttons |= uint32_t(1) << k;
            ++down;
        }
    const uint32_t flags = info->dwFlags;
    *info = JOYINFOEX();
    info->dwSize = sizeof(JOYINFOEX);
    info->dwFlags = flags;
    info->dwXpos = pos[0];
    info->dwYpos = pos[1];
    info->dwZpos = pos[2];
    info->dwRpos = pos[3];
    info->dwUpos = pos[4];
    info->dwVpos = pos[5];
    info->dwButtons = buttons;
    info->dwButtonNumber = down;
    info->dwPOV = SDL_JoystickNumHats(js) > 0 ? hatToPov(SDL_JoystickGetHat(js, 0)) : JOY_POVCENTERED;
    return JOYERR_NOERROR;
}

void joyShutdown()
{
    std::lock_guard<std::mutex> guard(g_lock);
    for (Slot& s : g_slots) {
        if (s.joystick)
            SDL_JoystickClose(s.joystick);
        s = Slot();
    }
    if (g_started)
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    g_started = false;
    g_failed = false;
}
