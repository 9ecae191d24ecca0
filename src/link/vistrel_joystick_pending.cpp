// Joystick handlers of the main window. Not built yet: polling does nothing and the handlers
// send nothing until the joystick control is written.
#include "vistrel.h"

#include "JoystickSettings.h"

void Vistrel::PollJoystick(const JoystickSettings&) {}
void Vistrel::on_js_btn_down_ex(int, bool) {}
void Vistrel::on_js_btn_up_ex(int) {}
void Vistrel::on_js_direction(int, float, bool, bool, float) {}
void Vistrel::on_js_direction_reset(int) {}
