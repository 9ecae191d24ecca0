// Joystick control of the main window: the poll bound to the live joystick settings, and the
// handlers that run button actions and turn axis deflections into servo-speed commands.
//
// Every command the joystick starts ends with the input that holds it: a button's release, an
// axis back at rest, the joystick unplugged or switched off.
#include "vistrel_joystick.h"

#include <QDebug>

#include "JoystickSettings.h"
#include "PlayerSettingsDlg.h"
#include "joystick/JoystickPoller.h"
#include "vistrel.h"

namespace {

std::function<void(const JoystickSenderCall&)>& observer()
{
    static std::function<void(const JoystickSenderCall&)> f;
    return f;
}

void notify(const JoystickSenderCall& call)
{
    if (observer())
        observer()(call);
}

} // namespace

void SetJoystickSenderObserver(std::function<void(const JoystickSenderCall&)> f)
{
    observer() = std::move(f);
}

void Vistrel::PollJoystick(const JoystickSettings& s)
{
    JoystickPoller& poller = JoystickPoller::instance();
    if (!s.enable) {
        // Switched off: the joystick is not read, and nothing it held goes on running.
        poller.release([this](int btn, bool) { on_js_btn_up_ex(btn); },
                       [this](int axis) { on_js_direction_reset(axis); });
        return;
    }
    const float gain = s.sensitivity * 50.0f;
    const bool yawReverse = s.yawReverse;
    const bool pitchReverse = s.pitchReverse;
    PlayerSettingsDlg* dlg = m_settingsDlg;
    poller.poll([this](int btn, bool held) { on_js_btn_down_ex(btn, held); },
                [this](int btn, bool) { on_js_btn_up_ex(btn); },
                [this, yawReverse, pitchReverse, gain](int axis, float pos) {
                    on_js_direction(axis, pos, yawReverse, pitchReverse, gain);
                },
                [this](int axis) { on_js_direction_reset(axis); },
                [dlg](bool connected, int buttons, int productId, int caps) {
                    if (dlg)
                        dlg->on_js_connect_change(connected, buttons, productId, caps);
                });
}

void Vistrel::on_js_btn_down_ex(int btn, bool held)
{
    qDebug("vkdbg**%d down", btn);
    if (m_settingsDlg)
        m_settingsDlg->onJoystickButton(btn);
    // A button whose release is not reported gets its stop like any one-shot command.
    if (!held)
        StartCmdStopTimer();
}

void Vistrel::on_js_btn_up_ex(int btn)
{
    qDebug("vkdbg**%d up", btn);
    notify({JoystickSenderCall::Stop, 0, 0, 0});
    StopCommand(0);
}

void Vistrel::on_js_direction(int axis, float pos, bool yawReverse, bool pitchReverse, float gain)
{
    qDebug("vkdbg**index = %d, offset = %.2f", axis, double(pos));
    const int role = m_settingsDlg ? m_settingsDlg->onJoystickAxis(axis, pos) : -1;
    if (role < 1)
        return;
    if (m_tracking) {
        StopTracking();
        return;
    }
    // A position outside 0..1 (a device reporting beyond its own range) is held to the ends and
    // the gain to 0..50, so the speed always fits the command.
    double p = double(pos);
    if (!(p >= 0.0))
        p = 0.0;
    if (p > 1.0)
        p = 1.0;
    double g = double(gain);
    if (!(g >= 0.0))
        g = 0.0;
    if (g > 50.0)
        g = 50.0;
    const double k = (p - 0.5) / 0.5;
    int yaw = 0;
    int pitch = 0;
    if (role == 1) {
        yaw = int(g * k);
        if (yawReverse)
            yaw = -yaw;
    } else if (role == 2) {
        pitch = int(g * k);
        if (pitchReverse)
            pitch = -pitch;
    }
    notify({JoystickSenderCall::ServoSpeed, yaw, pitch, 0});
    SendCommandEx(0, CMD_SERVO_SPEED, int16_t(yaw), int16_t(pitch));
}

void Vistrel::on_js_direction_reset(int axis)
{
    qDebug("vkdbg**direction reset");
    if (m_settingsDlg)
        m_settingsDlg->onJoystickAxis(axis, 0.5f);
    if (!m_tracking) {
        notify({JoystickSenderCall::Stop, 0, 0, 0});
        StopCommand(0);
    }
}
