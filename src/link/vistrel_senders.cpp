// Outbound command frames: the periodic fixed frame, the immediate variable frames, the
// command stops and the two send timers of the main window.
#include "vistrel.h"

#include "cmdcontrol.h"
#include "link_frames.h"
#include "MyAppConfig.h"
#include "PlayerSettingsDlg.h"
#include "QMyVideoWidget.h"

#include <QDateTime>
#include <QDebug>
#include <vector>

namespace {

using namespace wire;

bool IsStoppedByFrame(int code)
{
    return code == kCmdServoSpeed || code == kCmdVlLens || code == kCmdIrLens;
}

int LensBit(int code)
{
    return code == kCmdVlLens ? 1 : (code == kCmdIrLens ? 2 : 0);
}

// Date and time of the computer's local clock into the record.
void StampLocalClock(CarrierNavRecord* nav)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    nav->SetClock(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

}  // namespace

bool Vistrel::IsSendSingle() const
{
    return m_settingsDlg && m_settingsDlg->isSendSingle();
}

void Vistrel::ClearCmdFrame()
{
    m_cmdFrame.Clear();
}

void Vistrel::ResetCmdFrame()
{
    ClearCmdFrame();
    m_cmdIdle = 1;
    m_frameCmdCode = 0;
    m_lensActive = 0;
    m_lensStopPending = 0;
}

void Vistrel::NoteBuiltCommand(int code)
{
    m_lastBuiltCode = code;
    if (m_pressDispatching && code != 0)
        m_btnHeldCode = code;
}

void Vistrel::SetCommand(uint8_t code, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4)
{
    NoteBuiltCommand(code);
    if (IsSendSingle()) {
        const uint8_t data[4] = {p1, p2, p3, p4};
        SendVarFrame(code, data, 4);
        return;
    }
    m_cmdFrame.SetCommand(code, p1, p2, p3, p4);
    m_cmdIdle = 0;
    m_frameCmdCode = code;
    m_lensActive |= LensBit(code);
}

void Vistrel::SendCommand(uint8_t code, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4)
{
    SetCommand(code, p1, p2, p3, p4);
}

void Vistrel::SendCommandXY(uint8_t code, int16_t x, int16_t y)
{
    uint8_t p[4];
    PutI16(p, x);
    PutI16(p + 2, y);
    SetCommand(code, p[0], p[1], p[2], p[3]);
}

void Vistrel::SendCommandEx(uint8_t fixedCode, uint16_t varCode, int16_t a, int16_t b)
{
    NoteBuiltCommand(varCode);
    if (IsSendSingle()) {
        // While video window 1 is dragged it asks for a servo speed on every mouse move: its
        // speed frames are thinned to one per 40 ms. Nothing else is ever held back by this.
        if (!m_dragThrottle.Admit(varCode, IsVideoDragging(), m_cmdThrottle.elapsed()))
            return;
        uint8_t data[4];
        PutI16(data, a);
        PutI16(data + 2, b);
        SendVarFrame(varCode, data, 4);
        return;
    }
    m_cmdFrame.SetSpeedCommand(fixedCode, static_cast<uint8_t>(varCode & 0xFF), a, b);
    m_cmdIdle = 0;
    m_frameCmdCode = varCode;
}

void Vistrel::SendCommandData(uint8_t code, const uint8_t* data, int len)
{
    if (len < 0 || (len > 0 && !data))
        return;
    NoteBuiltCommand(code);
    if (IsSendSingle()) {
        SendVarFrame(code, data, len);
        return;
    }
    // The block lives in bytes 3..36 of the fixed frame.
    if (!m_cmdFrame.SetData(code, data, len)) {
        qWarning() << "SendCommandData: block of" << len << "bytes does not fit the fixed frame, code"
                   << code;
        return;
    }
    m_cmdIdle = 0;
    m_frameCmdCode = code;
    m_lensActive |= LensBit(code);
}

void Vistrel::SendVarFrame(uint16_t code, const uint8_t* data, int len)
{
    std::vector<uint8_t> frame;
    if (!BuildVarCommandFrame(code, data, len, &frame))
        return;  // refused and logged by the builder
    send_cmd(frame.data(), static_cast<int>(frame.size()), m_ctrlHandle);
    if (code != kCmdNavRecord)
        m_lastCmdCode = code;
}

bool Vistrel::IsVideoDragging() const
{
    return ui.videoWin1 && ui.videoWin1->isDragging();
}

void Vistrel::StopCommand(uint8_t code)
{
    if (code == 0) {
        // No source named: the last command, as the settings dialog and the map expect.
        m_cmdIdle = 1;
        const int c = m_lastCmdCode;
        if (IsSendSingle() && IsStoppedByFrame(c)) {
            const uint8_t zero[4] = {0, 0, 0, 0};
            SendVarFrame(static_cast<uint16_t>(c), zero, 4);
        }
        return;
    }
    if (IsSendSingle()) {
        m_cmdIdle = 1;
        if (IsStoppedByFrame(code)) {
            const uint8_t zero[4] = {0, 0, 0, 0};
            SendVarFrame(code, zero, 4);
        }
        return;
    }
    // Periodic: end this command only; another command now in the frame keeps running.
    if (m_cmdIdle == 0 && m_frameCmdCode == code) {
        m_cmdIdle = 1;
        return;
    }
    const int bit = LensBit(code);
    if (bit && (m_lensActive & bit))
        m_lensStopPending |= bit;  // overwritten by another command: stop it at the next tick
}

void Vistrel::SendFixedFrame(FixedCommandFrame& frame)
{
    if (frame.CarriesNav()) {
        CarrierNavRecord nav = CarrierNavRecord::Read(m_carrierNav);
        const bool recvTelemetry = AppConfig() && AppConfig()->recv_telemetry;
        if (!recvTelemetry && m_insSerialHandle < 0)
            StampLocalClock(&nav);
        frame.SetNav(nav);
    }
    frame.Seal();
    send_cmd(frame.bytes, kFixedCommandFrameSize, m_ctrlHandle);
}

void Vistrel::OnSendTimer()
{
    SendFixedFrame(m_cmdFrame);
    if (m_cmdFrame.Code() == kCmdTrackPoint) {
        ClearCmdFrame();
        m_frameCmdCode = 0;
    }
    if (m_cmdIdle == 1) {
        const uint8_t c = m_cmdFrame.Code();
        const uint8_t s = m_cmdFrame[kSubCodeOffset];
        ClearCmdFrame();
        m_frameCmdCode = 0;
        if (c == kCmdVlLens || c == kCmdIrLens) {
            m_cmdFrame[2] = c;
            SendFixedFrame(m_cmdFrame);
            m_cmdFrame[2] = 0;
            m_lensActive &= ~LensBit(c);
            m_lensStopPending &= ~LensBit(c);
        }
        if (s == kCmdServoSpeed)
            m_cmdFrame[kSubCodeOffset] = kCmdServoSpeed;
    }
    // Lens commands that another command overwrote before their stop: one zero frame each.
    if (m_lensStopPending) {
        const uint8_t pending = m_lensStopPending;
        m_lensStopPending = 0;
        for (const uint8_t c : {kCmdVlLens, kCmdIrLens}) {
            if (!(pending & LensBit(c)))
                continue;
            m_lensActive &= ~LensBit(c);
            FixedCommandFrame stop;
            stop.SetCommand(c, 0, 0, 0, 0);
            SendFixedFrame(stop);
        }
    }
}

void Vistrel::OnNavTimer()
{
    if (m_insSerialHandle < 0) {
        CarrierNavRecord nav = CarrierNavRecord::Read(m_carrierNav);
        StampLocalClock(&nav);
        nav.Write(m_carrierNav);
    }
    SendVarFrame(kCmdNavRecord, m_carrierNav, CarrierNavRecord::kSize);
}

void Vistrel::KillSendTimers()
{
    if (m_sendTimerId != -1) {
        killTimer(m_sendTimerId);
        m_sendTimerId = -1;
    }
    if (m_navTimerId != -1) {
        killTimer(m_navTimerId);
        m_navTimerId = -1;
    }
}

void Vistrel::StartSendTimers()
{
    KillSendTimers();
    if (IsSendSingle()) {
        if (m_settingsDlg && m_settingsDlg->isTelemetrySendPeriodic())
            m_navTimerId = startTimer(40, Qt::CoarseTimer);
        return;
    }
    int period = AppConfig() ? AppConfig()->send_period_ms : 40;
    if (period < 20 || period > 1000)
        period = period < 20 ? 20 : 1000;
    m_sendTimerId = startTimer(period, Qt::CoarseTimer);
}

void Vistrel::StopSendTimers()
{
    KillSendTimers();
}
