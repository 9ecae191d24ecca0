// The poll-style joystick API over SDL2's joystick subsystem.
#include "joystick/joy_api.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

namespace {

// Where each axis rests, from what SDL knows of the device rather than from the positions read:
// a device SDL has a game-controller mapping for names its triggers (each rests where the
// mapping reads it as released: an end of its range, or the middle for a half-axis binding)
// and its sticks (they rest in the middle); any other axis rests where SDL's initial state
// puts it. SDL takes that state from the device when it opens it and sees every report the
// device sends after (not only the samples read here): a first report at an end followed by
// one near the middle is a stick that was held at an end, and SDL moves its initial state to
// the middle then. An initial state at an end that SDL keeps still cannot tell a trigger from a
// stick held there: such an axis rests at that end and in the middle (JOYCAPSA::wMiddleRestsToo).
enum class AxisKind : uint8_t { Unknown, Stick, Trigger };

struct Slot {
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* controller = nullptr;  // where SDL has a mapping for the device
    SDL_JoystickID instance = -1;
    AxisKind kind[6] = {};
    Sint16 triggerRest[6] = {};  // a trigger: the device's value when released
};

constexpr int kEndBand = 2048;  // within 1/32 of the range from an end

bool atEnd(Sint16 v)
{
    return v <= -32768 + kEndBand || v >= 32767 - kEndBand;
}

// The value of the mapping's element `name` ("lefttrigger"), e.g. "a2", "+a2", "a2~"; empty
// when the mapping has no such element.
std::string mappingElement(const char* mapping, const char* name)
{
    if (!mapping)
        return {};
    const std::string m(mapping);
    const std::string key = std::string(",") + name + ":";
    const size_t at = m.find(key);
    if (at == std::string::npos)
        return {};
    const size_t from = at + key.size();
    const size_t to = m.find(',', from);
    return m.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The device value at which a trigger bound as `element` reads released: the low end of the
// input range the binding maps onto the trigger ("a2" the whole axis from -32768, "+a2" its
// upper half from 0, "-a2" its lower half from 0), the high end where "~" inverts it.
Sint16 triggerRestOf(const std::string& element)
{
    int low = -32768, high = 32767;
    if (!element.empty() && element[0] == '+') {
        low = 0;
        high = 32767;
    } else if (!element.empty() && element[0] == '-') {
        low = 0;
        high = -32768;
    }
    if (!element.empty() && element.back() == '~')
        std::swap(low, high);
    return Sint16(low);
}

// What the device's game-controller mapping says of its first six axes.
void readMapping(Slot& s)
{
    if (!s.controller)
        return;
    char* mapping = SDL_GameControllerMapping(s.controller);
    const struct {
        SDL_GameControllerAxis axis;
        const char* name;
        AxisKind kind;
    } bound[] = {{SDL_CONTROLLER_AXIS_LEFTX, "leftx", AxisKind::Stick},
                 {SDL_CONTROLLER_AXIS_LEFTY, "lefty", AxisKind::Stick},
                 {SDL_CONTROLLER_AXIS_RIGHTX, "rightx", AxisKind::Stick},
                 {SDL_CONTROLLER_AXIS_RIGHTY, "righty", AxisKind::Stick},
                 {SDL_CONTROLLER_AXIS_TRIGGERLEFT, "lefttrigger", AxisKind::Trigger},
                 {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, "righttrigger", AxisKind::Trigger}};
    for (const auto& b : bound) {
        const SDL_GameControllerButtonBind bind = SDL_GameControllerGetBindForAxis(s.controller, b.axis);
        if (bind.bindType != SDL_CONTROLLER_BINDTYPE_AXIS || bind.value.axis < 0 || bind.value.axis >= 6)
            continue;
        const int i = bind.value.axis;
        s.kind[i] = b.kind;
        if (b.kind == AxisKind::Trigger)
            s.triggerRest[i] = triggerRestOf(mappingElement(mapping, b.name));
    }
    SDL_free(mapping);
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
    // The game-controller subsystem holds SDL's mappings: which axes of a game pad are its
    // triggers and its sticks.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK) != 0) {
        std::fprintf(stderr, "joystick: SDL joystick subsystem unavailable: %s\n", SDL_GetError());
        g_failed = true;
        return false;
    }
    // The state is polled; no joystick events are queued for an event loop that never reads them.
    SDL_JoystickEventState(SDL_IGNORE);
    SDL_GameControllerEventState(SDL_IGNORE);
    g_started = true;
    return true;
}

void closeSlot(Slot& s)
{
    if (s.controller)
        SDL_GameControllerClose(s.controller);
    if (s.joystick)
        SDL_JoystickClose(s.joystick);
    s = Slot();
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
        if (s.joystick && !SDL_JoystickGetAttached(s.joystick))
            closeSlot(s);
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
            if (SDL_IsGameController(i))
                vacant->controller = SDL_GameControllerOpen(i);
            readMapping(*vacant);
            opened = true;
        }
    }
    // A device opened just now reports its state from the next update on.
    if (opened)
        SDL_JoystickUpdate();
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

// Where axis i of the slot rests (see Slot): a trigger where its mapping reads it released, a
// mapped stick in the middle, any other axis at the end SDL's initial state is at, else in the
// middle of the range, as the poller takes the middle.
uint32_t restPosition(const Slot& s, int i)
{
    switch (s.kind[i]) {
    case AxisKind::Trigger:
        return mapAxis(s.triggerRest[i]);
    case AxisKind::Stick:
        return kJoyAxisMax / 2;
    case AxisKind::Unknown:
        break;
    }
    Sint16 initial = 0;
    if (SDL_JoystickGetAxisInitialState(s.joystick, i, &initial) && atEnd(initial))
        return mapAxis(initial);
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
        if (g_slots[id].kind[i] == AxisKind::Unknown && c.wRest[i] != kJoyAxisMax / 2)
            c.wMiddleRestsToo |= 1u << i;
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
    for (Slot& s : g_slots)
        closeSlot(s);
    if (g_started)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK);
    g_started = false;
    g_failed = false;
}
