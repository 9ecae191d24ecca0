// A virtual joystick of SDL's joystick subsystem, driven by the tests: attach, set axes and
// buttons (applied at the next SDL_JoystickUpdate, which the joystick library runs per call),
// detach (unplug).
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

class VirtualStick
{
public:
    VirtualStick() = default;
    VirtualStick(const VirtualStick&) = delete;
    VirtualStick& operator=(const VirtualStick&) = delete;
    ~VirtualStick() { detach(); }

    bool attach(int axes, int buttons, int hats, uint16_t vendor, uint16_t product,
                const char* name = "Vistrel test stick")
    {
        return attachAs(SDL_JOYSTICK_TYPE_FLIGHT_STICK, nullptr, axes, buttons, hats, vendor, product, name);
    }

    // A device of SDL's `type`. A game controller is a game pad SDL has a mapping for (SDL
    // maps the virtual pad's axes in order: left stick X and Y, right stick X and Y, left and
    // right trigger, the triggers at rest at -32768). `mapping`, where given, are the elements
    // of a game-controller mapping SDL takes for this device's GUID before it is opened, e.g.
    // "leftx:a0,lefty:a1,lefttrigger:a2~".
    bool attachAs(SDL_JoystickType type, const char* mapping, int axes, int buttons, int hats, uint16_t vendor,
                  uint16_t product, const char* name = "Vistrel test stick")
    {
        detach();
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = Uint16(type);
        desc.naxes = Uint16(axes);
        desc.nbuttons = Uint16(buttons);
        desc.nhats = Uint16(hats);
        desc.vendor_id = vendor;
        desc.product_id = product;
        desc.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        if (index < 0)
            return false;
        if (mapping) {
            char guid[40] = {};
            SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
            const std::string line = std::string(guid) + "," + name + "," + mapping + ",";
            if (SDL_GameControllerAddMapping(line.c_str()) < 0) {
                SDL_JoystickDetachVirtual(index);
                return false;
            }
        }
        m_js = SDL_JoystickOpen(index);
        if (!m_js) {
            SDL_JoystickDetachVirtual(index);
            return false;
        }
        m_instance = SDL_JoystickInstanceID(m_js);
        return true;
    }

    void axis(int i, int16_t value) { if (m_js) SDL_JoystickSetVirtualAxis(m_js, i, value); }
    void button(int k, bool down) { if (m_js) SDL_JoystickSetVirtualButton(m_js, k, down ? 1 : 0); }
    void hat(int i, uint8_t value) { if (m_js) SDL_JoystickSetVirtualHat(m_js, i, value); }

    // Unplugs the stick.
    void detach()
    {
        if (!m_js)
            return;
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == m_instance) {
                SDL_JoystickDetachVirtual(i);
                break;
            }
        SDL_JoystickClose(m_js);
        m_js = nullptr;
        m_instance = -1;
    }

private:
    SDL_Joystick* m_js = nullptr;
    SDL_JoystickID m_instance = -1;
};
