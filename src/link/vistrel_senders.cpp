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
#include <cmath>
#include <cstring>

namespace {

constexpr int kFixedLen = 44;
constexpr int kNavOffset = 7;
constexpr int kSubCodeOffset = 37;
constexpr uint8_t kServoSpeed = 0x70;
constexpr uint8_t kVlLens = 0x45;
constexpr uint8_t kIrLens = 0x50;
constexpr uint8_t kTrackPoint = 0x3A;
constexpr uint16_t kNavRecordCode = 0x402;

bool IsDataCommand(uint8_t code)
{
    return code == 0x20 || code == 0x1B || code == 0x1C;
}

bool IsStoppedByFrame(int code)
{
    return code == kServoSpeed || code == kVlLens || code == kIrLens;
}

int LensBit(int code)
{
    return code == kVlLens ? 1 : (code == kIrLens ? 2 : 0);
}

void PutI16(uint8_t* p, int16_t v)
{
    const uint16_t u = static_cast<uint16_t>(v);
    p[0] = static_cast<uint8_t>(u & 0xFF);
    p[1] = static_cast<uint8_t>(u >> 8);
}

int32_t GetI32(const uint8_t* p)
{
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

void PutF32(uint8_t* p, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}

// Date and time of the computer's local clock into the record's bytes 6..12.
void StampLocalClock(uint8_t* rec)
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    rec[6] = static_cast<uint8_t>(d.year() % 1000);
    rec[7] = static_cast<uint8_t>(d.month());
    rec[8] = static_cast<uint8_t>(d.day());
    rec[9] = static_cast<uint8_t>(t.hour());
    rec[10] = static_cast<uint8_t>(t.minute());
    rec[11] = static_cast<uint8_t>(t.second());
    rec[12] = static_cast<uint8_t>(t.msec() / 10);
}

}  // namespace

bool Vistrel::IsSendSingle() const
{
    return m_settingsDlg && m_settingsDlg->isSendSingle();
}

void Vistrel::ClearCmdFrame()
{
    std::memset(m_cmdFrame, 0, sizeof(m_cmdFrame));
    m_cmdFrame[0] = 0xFB;
    m_cmdFrame[1] = 0x2C;
    m_cmdFrame[43] = 0xF0;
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
    m_cmdFrame[2] = code;
    m_cmdFrame[3] = p1;
    m_cmdFrame[4] = p2;
    m_cmdFrame[5] = p3;
    m_cmdFrame[6] = p4;
    m_cmdFrame[kSubCodeOffset] = 0;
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
    const uint16_t ux = static_cast<uint16_t>(x);
    const uint16_t uy = static_cast<uint16_t>(y);
    SetCommand(code, static_cast<uint8_t>(ux & 0xFF), static_cast<uint8_t>(ux >> 8),
               static_cast<uint8_t>(uy & 0xFF), static_cast<uint8_t>(uy >> 8));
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
    m_cmdFrame[2] = fixedCode;
    m_cmdFrame[kSubCodeOffset] = static_cast<uint8_t>(varCode & 0xFF);
    PutI16(m_cmdFrame + 38, a);
    PutI16(m_cmdFrame + 40, b);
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
    if (len > kSubCodeOffset - 3) {
        qWarning() << "SendCommandData: block of" << len << "bytes does not fit the fixed frame, code"
                   << code;
        return;
    }
    m_cmdFrame[2] = code;
    if (len > 0)
        std::memcpy(m_cmdFrame + 3, data, static_cast<size_t>(len));
    m_cmdIdle = 0;
    m_frameCmdCode = code;
    m_lensActive |= LensBit(code);
}

void Vistrel::SendVarFrame(uint16_t code, const uint8_t* data, int len)
{
    if (len < 0 || len > 253 || (len > 0 && !data)) {
        qWarning() << "SendVarFrame: refused a block of" << len << "bytes for code" << code;
        return;
    }
    uint8_t frame[253 + 7];
    frame[0] = 0xFB;
    frame[1] = 0x2C;
    frame[2] = 0xAA;
    frame[3] = static_cast<uint8_t>(len + 2);
    frame[4] = static_cast<uint8_t>(code & 0xFF);
    frame[5] = static_cast<uint8_t>(code >> 8);
    if (len > 0)
        std::memcpy(frame + 6, data, static_cast<size_t>(len));
    frame[6 + len] = static_cast<uint8_t>(XorChecksum(frame + 3, len + 3));
    send_cmd(frame, len + 7, m_ctrlHandle);
    if (code != kNavRecordCode)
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

void Vistrel::SendFixedFrame(uint8_t* frame)
{
    if (!IsDataCommand(frame[2])) {
        uint8_t rec[30];
        std::memcpy(rec, m_carrierNav, sizeof(rec));
        const bool recvTelemetry = AppConfig() && AppConfig()->recv_telemetry;
        if (!recvTelemetry && m_insSerialHandle < 0)
            StampLocalClock(rec);
        PutF32(rec + 13, static_cast<float>(static_cast<double>(GetI32(rec + 13)) / 1e7));
        PutF32(rec + 17, static_cast<float>(static_cast<double>(GetI32(rec + 17)) / 1e7));
        std::memcpy(frame + kNavOffset, rec, sizeof(rec));
    }
    frame[42] = static_cast<uint8_t>(XorChecksum(frame + 2, 40));
    send_cmd(frame, kFixedLen, m_ctrlHandle);
}

void Vistrel::OnSendTimer()
{
    SendFixedFrame(m_cmdFrame);
    if (m_cmdFrame[2] == kTrackPoint) {
        ClearCmdFrame();
        m_frameCmdCode = 0;
    }
    if (m_cmdIdle == 1) {
        const uint8_t c = m_cmdFrame[2];
        const uint8_t s = m_cmdFrame[kSubCodeOffset];
        ClearCmdFrame();
        m_frameCmdCode = 0;
        if (c == kVlLens || c == kIrLens) {
            m_cmdFrame[2] = c;
            SendFixedFrame(m_cmdFrame);
            m_cmdFrame[2] = 0;
            m_lensActive &= ~LensBit(c);
            m_lensStopPending &= ~LensBit(c);
        }
        if (s == kServoSpeed)
            m_cmdFrame[kSubCodeOffset] = kServoSpeed;
    }
    // Lens commands that another command overwrote before their stop: one zero frame each.
    if (m_lensStopPending) {
        const uint8_t pending = m_lensStopPending;
        m_lensStopPending = 0;
        for (const uint8_t c : {kVlLens, kIrLens}) {
            if (!(pending & LensBit(c)))
                continue;
            m_lensActive &= ~LensBit(c);
            uint8_t stop[kFixedLen];
            std::memset(stop, 0, sizeof(stop));
            stop[0] = 0xFB;
            stop[1] = 0x2C;
            stop[2] = c;
            stop[43] = 0xF0;
            SendFixedFrame(stop);
        }
    }
}

void Vistrel::OnNavTimer()
{
    if (m_insSerialHandle < 0)
        StampLocalClock(m_carrierNav);
    SendVarFrame(kNavRecordCode, m_carrierNav, 30);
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
