// Poll-style joystick API: up to kJoyMaxDevices device ids, each answering its capabilities and
// one position sample per call. Built on SDL2's joystick subsystem; every call refreshes the
// device list and the device state (SDL_JoystickUpdate), so no event loop is needed.
//
// Device ids are stable while a device stays attached: a new device takes the lowest free id,
// and the ids of the other devices do not move when one is unplugged.
//
// Axes: six fixed slots X, Y, Z, R, U, V filled from the device's first six axes. Positions run
// from 0 to 65535 (the device's -32768..32767 plus 32768); an axis the device lacks reports the
// range 0..0 and position 0. Each axis's rest position (JOYCAPSA::wRest) is what SDL knows of
// the device: a trigger rests at an end of its range, not in the middle. Buttons: bit k of the mask is button k, for the first 32 buttons.
//
// Calls are meant for one thread (the GUI thread polls); they are serialised by a lock anyway.
#pragma once

#include <cstdint>

enum : uint32_t {
    kJoyMaxDevices = 16,
    kJoyAxisMax = 65535,
};

// Results.
enum : uint32_t {
    JOYERR_NOERROR = 0,
    JOYERR_PARMS = 1,      // bad id, null pointer or wrong structure size
    JOYERR_UNPLUGGED = 2,  // no device at that id
    JOYERR_NOCANDO = 3,    // the joystick subsystem could not be started
};

// Capability flags (JOYCAPSA::wCaps).
enum : uint32_t {
    JOYCAPS_HASZ = 0x01,
    JOYCAPS_HASR = 0x02,
    JOYCAPS_HASU = 0x04,
    JOYCAPS_HASV = 0x08,
    JOYCAPS_HASPOV = 0x10,
};

// Request flags (JOYINFOEX::dwFlags); every field is always filled.
enum : uint32_t { JOY_RETURNALL = 0xFF };

// Point-of-view hat (JOYINFOEX::dwPOV): hundredths of a degree clockwise from forward.
enum : uint32_t { JOY_POVCENTERED = 0xFFFF };

struct JOYCAPSA {
    uint16_t wMid = 0;         // vendor id
    uint16_t wPid = 0;         // product id
    char szPname[32] = {};     // device name, NUL-terminated
    uint32_t wXmin = 0, wXmax = 0;
    uint32_t wYmin = 0, wYmax = 0;
    uint32_t wZmin = 0, wZmax = 0;
    uint32_t wRmin = 0, wRmax = 0;
    uint32_t wUmin = 0, wUmax = 0;
    uint32_t wVmin = 0, wVmax = 0;
    // Where each axis slot X, Y, Z, R, U, V rests when nobody touches it, as SDL knows the
    // device: a game pad's trigger (from SDL's game-controller mapping) where the mapping reads
    // it released, at an end of its range; a game pad's stick in the middle; any other axis at
    // the end SDL's initial state for it is at (an axis that rests at an end), else in the
    // middle. Never taken from the positions read here. An axis the device lacks rests at 0.
    uint32_t wRest[6] = {};
    // Bit i set: axis slot i rests at an end only by SDL's initial state (no mapping names it),
    // which a trigger and a stick held at that end when the device was opened both give; the
    // middle of its range is rest as well.
    uint32_t wMiddleRestsToo = 0;
    uint32_t wNumButtons = 0;  // at most 32
    uint32_t wNumAxes = 0;     // at most 6
    uint32_t wCaps = 0;        // JOYCAPS_* flags
};

struct JOYINFOEX {
    uint32_t dwSize = 0;       // sizeof(JOYINFOEX), set by the caller
    uint32_t dwFlags = 0;
    uint32_t dwXpos = 0, dwYpos = 0, dwZpos = 0, dwRpos = 0, dwUpos = 0, dwVpos = 0;
    uint32_t dwButtons = 0;    // bit k set: button k down
    uint32_t dwButtonNumber = 0;  // how many buttons are down
    uint32_t dwPOV = JOY_POVCENTERED;
};

// Number of device ids (kJoyMaxDevices).
uint32_t joyGetNumDevs();
// Capabilities of the device at `id`; `size` must be sizeof(JOYCAPSA).
uint32_t joyGetDevCapsA(uint32_t id, JOYCAPSA* caps, uint32_t size);
// One position sample of the device at `id`; `info->dwSize` must be sizeof(JOYINFOEX).
uint32_t joyGetPosEx(uint32_t id, JOYINFOEX* info);
// Closes every device and releases the joystick subsystem (process end, tests). A later call
// starts it again.
void joyShutdown();
