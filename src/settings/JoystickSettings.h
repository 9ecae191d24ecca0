#pragma once
// The joystick page's live values, read by the poll tick.
struct JoystickSettings {
    bool enable = false;
    bool yawReverse = false;
    bool pitchReverse = false;
    float sensitivity = 0.5f;  // slider value / slider maximum
};
