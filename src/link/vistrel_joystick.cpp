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

// The inputs of the joystick that hold commands: each button, and the stick (its steering axes
// together).
const char g_buttonHolders[33] = {};
const char g_stickHolder = 0;

PayloadLink::Holder ButtonHolder(int btn)
{
    return &g_buttonHolders[btn >= 0 && btn < 32 ? btn : 32];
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
    // The axes of one poll steer together: their speeds go out in one command at its end.
    m_jsPolling = true;
    m_jsSpeedPending = false;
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
    m_jsPolling = false;
    if (m_jsSpeedPending && !m_jsAxisSpeeds.isEmpty())
        SendStickSpeed();
    m_jsSpeedPending = false;
}

void Vistrel::SendStickSpeed()
{
    int yaw = 0;
    int pitch = 0;
    for (auto it = m_jsAxisSpeeds.constBegin(); it != m_jsAxisSpeeds.constEnd(); ++it) {
        yaw += it.value().first;
        pitch += it.value().second;
    }
    yaw = qBound(-32768, yaw, 32767);
    pitch = qBound(-32768, pitch, 32767);
    notify({JoystickSenderCall::ServoSpeed, yaw, pitch, 0});
    m_link->Hold(&g_stickHolder, [this, yaw, pitch]() { SendCommandEx(0, CMD_SERVO_SPEED, int16_t(yaw), int16_t(pitch)); });
}

void Vistrel::on_js_btn_down_ex(int btn, bool held)
{
    qDebug("vkdbg**%d down", btn);
    // The command the button's action builds, if any: what this button holds (the stick's
    // servo speeds and other buttons' commands are not its own).
    PlayerSettingsDlg* dlg = m_settingsDlg;
    const int code = m_link->Hold(ButtonHolder(btn), [dlg, btn]() {
        if (dlg)
            dlg->onJoystickButton(btn);
    });
    if (!held) {
        // A button whose release is not reported gets its stop like any one-shot command.
        if (code != 0)
            StartCmdStopTimer();
        return;
    }
    if (code != 0)
        m_jsButtonCodes.insert(btn, code);
    else
        m_jsButtonCodes.remove(btn);
}

void Vistrel::on_js_btn_up_ex(int btn)
{
    qDebug("vkdbg**%d up", btn);
    // Ends the command this button started, and nothing else: a button without an action
    // leaves a slew of the stick running.
    const int code = m_jsButtonCodes.take(btn);
    if (code == 0)
        return;
    notify({JoystickSenderCall::Stop, 0, 0, code});
    m_link->StopHeld(ButtonHolder(btn), static_cast<uint8_t>(code));
}

void Vistrel::on_js_direction(int axis, float pos, bool yawReverse, bool pitchReverse, float gain)
{
    // One line when the axis moves, not one at every poll while it is held.
    const int hundredths = qRound(double(pos) * 100.0);
    const auto logged = m_jsLoggedPos.constFind(axis);
    if (logged == m_jsLoggedPos.constEnd() || logged.value() != hundredths) {
        qDebug("vkdbg**index = %d, offset = %.2f", axis, double(pos));
        m_jsLoggedPos.insert(axis, hundredths);
    }
    const int role = m_settingsDlg ? m_settingsDlg->onJoystickAxis(axis, pos) : -1;
    if (role < 1 || axis < 0 || axis > 30)
        return;
    if (PayloadTracking()) {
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
    m_jsAxisSpeeds.insert(axis, qMakePair(yaw, pitch));
    if (m_jsPolling)
        m_jsSpeedPending = true;  // sent with the poll's other axes
    else
        SendStickSpeed();
}

void Vistrel::on_js_direction_reset(int axis)
{
    qDebug("vkdbg**direction reset");
    m_jsLoggedPos.remove(axis);
    if (m_settingsDlg)
        m_settingsDlg->onJoystickAxis(axis, 0.5f);
    // The slew ends when the last axis that drove it is back at rest: its servo speed is
    // stopped, not whatever command went out last (a held button's zoom runs on).
    if (m_jsAxisSpeeds.remove(axis) == 0)
        return;
    if (m_jsAxisSpeeds.isEmpty()) {
        m_jsSpeedPending = false;
        notify({JoystickSenderCall::Stop, 0, 0, CMD_SERVO_SPEED});
        m_link->StopHeld(&g_stickHolder, CMD_SERVO_SPEED);
    }
}
