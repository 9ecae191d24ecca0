// Joystick control of the main window: the observer of the sender calls the joystick handlers
// make (diagnostics and tests). The handlers themselves are methods of Vistrel.
#pragma once

#include <cstdint>
#include <functional>

// One sender call made by the joystick handlers, seen before the sender runs.
struct JoystickSenderCall {
    enum Kind { ServoSpeed, Stop } kind;
    int yaw = 0;    // ServoSpeed: the azimuth speed
    int pitch = 0;  // ServoSpeed: the pitch speed
    int code = 0;   // Stop: the code handed to StopCommand
};

// Installs (or, with an empty function, removes) the observer.
void SetJoystickSenderObserver(std::function<void(const JoystickSenderCall&)> observer);
