// The payload link: outbound command frames (the periodic fixed frame and the immediate
// variable frames), the command stops, the send, navigation and stop timers, and the ports.
#include "payload_link.h"

#include "QMyEvent.h"
#include "cmdcontrol.h"
#include "link_frames.h"
#include "link_recv_callbacks.h"

#include <QDateTime>
#include <QDebug>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>

#include <cstring>
#include <vector>

namespace {

using namespace wire;

// How often an open serial or TCP link is checked for a failed device or a closed peer.
constexpr int kLinkWatchMs = 200;

bool IsStoppedByFrame(int code)
{
    return code == CMD_SERVO_SPEED || code == CMD_VL_LENS || code == CMD_IR_LENS;
}

int LensBit(int code)
{
    return code == CMD_VL_LENS ? 1 : (code == CMD_IR_LENS ? 2 : 0);
}

// Index of a lens bit in PayloadLink::m_lensHolder.
int LensIndex(int bit)
{
    return bit == 2 ? 1 : 0;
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

PayloadLink::PayloadLink(QObject* parent) : QObject(parent)
{
    // The variable-frame throttle's clock starts now; the periodic frame starts idle.
    m_cmdThrottle.start();
    m_cmdFrame.Clear();
    InstallLinkQtLog();  // the wire codec's refusals go to the Qt log
}

PayloadLink::~PayloadLink()
{
    CloseLinkPorts();
}

// --- outbound commands -------------------------------------------------------------------------

bool PayloadLink::IsSendSingle() const
{
    return m_sources.sendSingle && m_sources.sendSingle();
}

void PayloadLink::ClearCmdFrame()
{
    m_cmdFrame.Clear();
}

void PayloadLink::ResetCmdFrame()
{
    ClearCmdFrame();
    m_cmdIdle = 1;
    m_frameCmdCode = 0;
    m_frameHolder = nullptr;
    m_lensActive = 0;
    m_lensHolder[0] = m_lensHolder[1] = nullptr;
    m_lensStopPending = 0;
    m_lensStartPending = 0;
    m_running.clear();
    m_heldStack.clear();
}

void PayloadLink::NoteBuiltCommand(int code)
{
    m_lastBuiltCode = code;
    m_lastBuiltHolder = m_holder;
    if (m_holding && code != 0)
        m_holdCode = code;
}

void PayloadLink::NoteFrameCommand(int code)
{
    m_cmdIdle = 0;
    m_frameCmdCode = code;
    m_frameHolder = m_holder;
    if (const int bit = LensBit(code)) {
        // A new lens command takes over: a stop still waiting for the lens is not sent.
        m_lensActive |= bit;
        m_lensHolder[LensIndex(bit)] = m_holder;
        m_lensStopPending &= ~bit;
        m_lensStartPending |= bit;
        m_lensStart[LensIndex(bit)] = m_cmdFrame;
    }
}

void PayloadLink::NoteHeldBuild(const HeldBuild& build)
{
    if (!build.holder) {
        // Nobody lets go of it: it ends by its stop timer (the track point by the frame rule).
        if (build.code != CMD_TRACK_POINT)
            StartCmdStopTimer();
        return;
    }
    if (build.code == CMD_TRACK_POINT)
        return;  // goes out once; nothing to give back
    for (int i = m_heldStack.size() - 1; i >= 0; --i)
        if (m_heldStack[i].holder == build.holder)
            m_heldStack.removeAt(i);
    m_heldStack.append(build);
}

void PayloadLink::RemoveHeldBuild(Holder holder, int code)
{
    if (!holder)
        return;
    for (int i = m_heldStack.size() - 1; i >= 0; --i)
        if (m_heldStack[i].holder == holder && m_heldStack[i].code == code)
            m_heldStack.removeAt(i);
}

void PayloadLink::ResumeHeldBuild(int index)
{
    if (index < 0 || index >= m_heldStack.size())
        return;
    const HeldBuild held = m_heldStack.at(index);
    // Built for its own input, whatever input is building now; the build puts it on top.
    const Holder holder = m_holder;
    const bool holding = m_holding;
    const int holdCode = m_holdCode;
    m_holder = held.holder;
    m_holding = false;
    switch (held.kind) {
    case HeldBuild::Set:
        SetCommand(uint8_t(held.code), held.p[0], held.p[1], held.p[2], held.p[3]);
        break;
    case HeldBuild::Speed:
        SendCommandEx(held.fixedCode, uint16_t(held.code), held.a, held.b);
        break;
    case HeldBuild::Data:
        SendCommandData(uint8_t(held.code), reinterpret_cast<const uint8_t*>(held.data.constData()), held.data.size());
        break;
    }
    m_holder = holder;
    m_holding = holding;
    m_holdCode = holdCode;
}

void PayloadLink::SetCommand(uint8_t code, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4)
{
    NoteBuiltCommand(code);
    HeldBuild build;
    build.kind = HeldBuild::Set;
    build.holder = m_holder;
    build.code = code;
    build.p[0] = p1;
    build.p[1] = p2;
    build.p[2] = p3;
    build.p[3] = p4;
    if (IsSendSingle()) {
        const uint8_t data[4] = {p1, p2, p3, p4};
        SendVarFrame(code, data, 4);
    } else {
        m_cmdFrame.SetCommand(code, p1, p2, p3, p4);
        NoteFrameCommand(code);
    }
    NoteHeldBuild(build);
}

void PayloadLink::SendCommand(uint8_t code, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4)
{
    SetCommand(code, p1, p2, p3, p4);
}

void PayloadLink::SendCommandXY(uint8_t code, int16_t x, int16_t y)
{
    uint8_t p[4];
    PutI16(p, x);
    PutI16(p + 2, y);
    SetCommand(code, p[0], p[1], p[2], p[3]);
}

void PayloadLink::SendCommandEx(uint8_t fixedCode, uint16_t varCode, int16_t a, int16_t b)
{
    NoteBuiltCommand(varCode);
    HeldBuild build;
    build.kind = HeldBuild::Speed;
    build.holder = m_holder;
    build.code = varCode;
    build.fixedCode = fixedCode;
    build.a = a;
    build.b = b;
    NoteHeldBuild(build);
    if (IsSendSingle()) {
        // While a video window is dragged it asks for a servo speed on every mouse move: its
        // speed frames are thinned to one per 40 ms. Nothing else is ever held back by this.
        const bool dragging = m_sources.videoDragging && m_sources.videoDragging();
        if (!m_dragThrottle.Admit(varCode, dragging, m_cmdThrottle.elapsed()))
            return;
        uint8_t data[4];
        PutI16(data, a);
        PutI16(data + 2, b);
        SendVarFrame(varCode, data, 4);
        return;
    }
    m_cmdFrame.SetSpeedCommand(fixedCode, static_cast<uint8_t>(varCode & 0xFF), a, b);
    NoteFrameCommand(varCode);
}

void PayloadLink::SendCommandData(uint8_t code, const uint8_t* data, int len)
{
    if (len < 0 || (len > 0 && !data))
        return;
    NoteBuiltCommand(code);
    HeldBuild build;
    build.kind = HeldBuild::Data;
    build.holder = m_holder;
    build.code = code;
    build.data = QByteArray(reinterpret_cast<const char*>(data), len);
    if (IsSendSingle()) {
        SendVarFrame(code, data, len);
        NoteHeldBuild(build);
        return;
    }
    // The block lives in bytes 3..36 of the fixed frame.
    if (!m_cmdFrame.SetData(code, data, len)) {
        qWarning() << "SendCommandData: block of" << len << "bytes does not fit the fixed frame, code"
                   << code;
        return;
    }
    NoteFrameCommand(code);
    NoteHeldBuild(build);
}

void PayloadLink::SendVarFrame(uint16_t code, const uint8_t* data, int len)
{
    std::vector<uint8_t> frame;
    if (!BuildVarCommandFrame(code, data, len, &frame))
        return;  // refused and logged by the builder
    send_cmd(frame.data(), static_cast<int>(frame.size()), m_ctrlHandle);
    if (code != CMD_NAV_RECORD)
        m_lastCmdCode = code;
    // A command that ends with a stop frame: four zero bytes are its stop, anything else starts
    // it (taking over a running one of the same code), for the input building now.
    if (IsStoppedByFrame(code) && len == 4) {
        if (data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 0)
            m_running.remove(code);
        else
            m_running.insert(code, m_holder);
    }
}

void PayloadLink::StopCommand(uint8_t code)
{
    if (code == 0)
        code = static_cast<uint8_t>(IsSendSingle() ? m_lastCmdCode : m_frameCmdCode);
    StopHeld(nullptr, code);
}

void PayloadLink::StopHeld(Holder holder, uint8_t code)
{
    if (code == 0)
        return;
    RemoveHeldBuild(holder, code);
    // Whether this stop ends what runs on the payload: the input's running command of a code
    // that ends with a stop frame, or (periodic) the fixed frame's command, or a lens command
    // another command took the frame from.
    const auto running = m_running.constFind(code);
    const bool endsRunning = running != m_running.constEnd() && running.value() == holder;
    const int bit = LensBit(code);
    const bool periodic = !IsSendSingle();
    const bool endsFrame = periodic && m_cmdIdle == 0 && m_frameCmdCode == code && m_frameHolder == holder;
    const bool endsLens = periodic && bit && (m_lensActive & bit) && m_lensHolder[LensIndex(bit)] == holder;
    // An input that still holds a command of this code, the latest first, took it over before:
    // it gets it back in place of the stop (a zoom held under another zoom goes on zooming).
    int same = -1;
    for (int i = m_heldStack.size() - 1; i >= 0 && same < 0; --i)
        if (m_heldStack[i].code == code)
            same = i;
    if (!periodic) {
        if (endsRunning && same >= 0) {
            m_cmdIdle = 1;
            ResumeHeldBuild(same);
            return;
        }
        EndHeldCommand(holder, code);
        return;
    }
    EndHeldCommand(holder, code);
    // Periodic: the frame's command ended, so the latest command still held takes the frame
    // again; a lens command another input still holds goes on in a frame of its own first.
    if (!endsFrame && !endsLens && !endsRunning)
        return;
    const bool sameIsTop = same >= 0 && same == m_heldStack.size() - 1;
    const Holder topHolder = m_heldStack.isEmpty() ? nullptr : m_heldStack.last().holder;
    if (same >= 0 && !sameIsTop)
        ResumeHeldBuild(same);  // moves to the top
    if (endsFrame && topHolder) {
        for (int i = m_heldStack.size() - 1; i >= 0; --i)
            if (m_heldStack[i].holder == topHolder) {
                ResumeHeldBuild(i);
                break;
            }
    } else if (sameIsTop) {
        ResumeHeldBuild(same);
    }
}

void PayloadLink::EndHeldCommand(Holder holder, uint8_t code)
{
    // Started as a variable frame (in either mode: the mode may have changed since): its stop
    // frame, once, and only for the input whose command runs.
    const auto running = m_running.constFind(code);
    if (running != m_running.constEnd() && running.value() == holder) {
        const uint8_t zero[4] = {0, 0, 0, 0};
        SendVarFrame(code, zero, 4);
    }
    if (IsSendSingle()) {
        m_cmdIdle = 1;
        return;
    }
    // Periodic: end this input's command only; a command another input put in the frame since
    // keeps running. A lens command also gets its zero frame at the next tick when another
    // command takes the frame before that tick.
    const int bit = LensBit(code);
    if (m_cmdIdle == 0 && m_frameCmdCode == code) {
        if (m_frameHolder != holder)
            return;
        m_cmdIdle = 1;
        if (bit)
            m_lensStopPending |= bit;
        return;
    }
    if (bit && (m_lensActive & bit) && m_lensHolder[LensIndex(bit)] == holder)
        m_lensStopPending |= bit;  // overwritten by another command: stop it at the next tick
}

void PayloadLink::SendFixedFrame(FixedCommandFrame& frame)
{
    if (frame.CarriesNav()) {
        CarrierNavRecord nav = CarrierNavRecord::Read(m_carrierNav);
        const bool recvTelemetry = m_sources.recvTelemetry && m_sources.recvTelemetry();
        if (!recvTelemetry && m_insSerialHandle < 0)
            StampLocalClock(&nav);
        frame.SetNav(nav);
    }
    frame.Seal();
    send_cmd(frame.bytes, kFixedCommandFrameSize, m_ctrlHandle);
}

// --- timers ------------------------------------------------------------------------------------

void PayloadLink::timerEvent(QTimerEvent* event)
{
    const int id = event->timerId();
    if (id == m_sendTimerId) {
        OnSendTimer();
    } else if (id == m_navTimerId) {
        OnNavTimer();
    } else if (id == m_cmdStopTimerId) {
        killTimer(m_cmdStopTimerId);
        m_cmdStopTimerId = 0;
        EndOneShotCommands();
    } else {
        const int at = m_zoomStopTimers.indexOf(id);
        if (at < 0)
            return;
        killTimer(id);
        m_zoomStopTimers.removeAt(at);
        if (m_zoomStopTimers.isEmpty())
            EndZoomCommands();
    }
}

void PayloadLink::OnSendTimer()
{
    SendFixedFrame(m_cmdFrame);
    // Lens commands that another command took the frame from before a tick carried them (a
    // zoom pressed while the stick steers): each in a frame of its own, before any stop.
    if (m_lensStartPending) {
        const uint8_t pending = m_lensStartPending;
        m_lensStartPending = 0;
        for (const uint8_t c : {CMD_VL_LENS, CMD_IR_LENS})
            if ((pending & LensBit(c)) && m_cmdFrame.Code() != c)
                SendFixedFrame(m_lensStart[LensIndex(LensBit(c))]);
    }
    if (m_cmdFrame.Code() == CMD_TRACK_POINT) {
        ClearCmdFrame();
        m_frameCmdCode = 0;
        m_frameHolder = nullptr;
    }
    if (m_cmdIdle == 1) {
        const uint8_t c = m_cmdFrame.Code();
        const uint8_t s = m_cmdFrame[kSubCodeOffset];
        ClearCmdFrame();
        m_frameCmdCode = 0;
        m_frameHolder = nullptr;
        if (c == CMD_VL_LENS || c == CMD_IR_LENS) {
            m_cmdFrame[2] = c;
            SendFixedFrame(m_cmdFrame);
            m_cmdFrame[2] = 0;
            m_lensActive &= ~LensBit(c);
            m_lensStopPending &= ~LensBit(c);
        }
        if (s == CMD_SERVO_SPEED)
            m_cmdFrame[kSubCodeOffset] = CMD_SERVO_SPEED;
    }
    // Lens commands that another command overwrote before their stop: one zero frame each.
    if (m_lensStopPending) {
        const uint8_t pending = m_lensStopPending;
        m_lensStopPending = 0;
        for (const uint8_t c : {CMD_VL_LENS, CMD_IR_LENS}) {
            if (!(pending & LensBit(c)))
                continue;
            m_lensActive &= ~LensBit(c);
            FixedCommandFrame stop;
            stop.SetCommand(c, 0, 0, 0, 0);
            SendFixedFrame(stop);
        }
    }
}

void PayloadLink::OnNavTimer()
{
    if (m_insSerialHandle < 0) {
        CarrierNavRecord nav = CarrierNavRecord::Read(m_carrierNav);
        StampLocalClock(&nav);
        nav.Write(m_carrierNav);
    }
    SendVarFrame(CMD_NAV_RECORD, m_carrierNav, CarrierNavRecord::kSize);
}

void PayloadLink::KillSendTimers()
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

void PayloadLink::StartSendTimers()
{
    KillSendTimers();
    if (IsSendSingle()) {
        if (m_sources.navSendPeriodic && m_sources.navSendPeriodic())
            m_navTimerId = startTimer(40, Qt::CoarseTimer);
        return;
    }
    int period = m_sources.sendPeriodMs ? m_sources.sendPeriodMs() : 40;
    if (period < 20 || period > 1000)
        period = period < 20 ? 20 : 1000;
    m_sendTimerId = startTimer(period, Qt::CoarseTimer);
}

void PayloadLink::StopSendTimers()
{
    KillSendTimers();
}

void PayloadLink::StartCmdStopTimer()
{
    // The stop ends every one-shot command started since the last stop, not only the latest.
    // A command its timer ends is held by no input: nothing gives it back later.
    RemoveHeldBuild(m_lastBuiltHolder, m_lastBuiltCode);
    const TimedStop stop{m_lastBuiltCode, m_lastBuiltHolder};
    if (m_lastBuiltCode != 0 && !m_cmdStopCodes.contains(stop))
        m_cmdStopCodes.append(stop);
    if (m_cmdStopTimerId != 0)
        killTimer(m_cmdStopTimerId);
    m_cmdStopTimerId = startTimer(100, Qt::CoarseTimer);
}

void PayloadLink::StartZoomStopTimer(int code)
{
    RemoveHeldBuild(m_lastBuiltHolder, code);
    const TimedStop stop{code, m_lastBuiltHolder};
    if (!m_zoomStopCodes.contains(stop))
        m_zoomStopCodes.append(stop);
    m_zoomStopTimers.append(startTimer(200, Qt::CoarseTimer));
}

void PayloadLink::EndOneShotCommands()
{
    const QList<TimedStop> stops = m_cmdStopCodes;
    m_cmdStopCodes.clear();
    for (const TimedStop& s : stops)
        StopHeld(s.holder, static_cast<uint8_t>(s.code));
}

void PayloadLink::EndZoomCommands()
{
    const QList<TimedStop> stops = m_zoomStopCodes;
    m_zoomStopCodes.clear();
    for (const TimedStop& s : stops)
        StopHeld(s.holder, static_cast<uint8_t>(s.code));
}

void PayloadLink::KillStopTimers()
{
    if (m_cmdStopTimerId > 0) {
        killTimer(m_cmdStopTimerId);
        m_cmdStopTimerId = 0;
    }
    for (int id : m_zoomStopTimers)
        killTimer(id);
    m_zoomStopTimers.clear();
}

// --- held commands -----------------------------------------------------------------------------

void PayloadLink::BeginHold(Holder holder)
{
    m_holder = holder;
    m_holding = true;
    m_holdCode = 0;
}

int PayloadLink::EndHold()
{
    const int code = m_holdCode;
    m_holder = nullptr;
    m_holding = false;
    m_holdCode = 0;
    return code;
}

int PayloadLink::Hold(Holder holder, const std::function<void()>& build)
{
    BeginHold(holder);
    if (build)
        build();
    return EndHold();
}

// --- ports -------------------------------------------------------------------------------------

void PayloadLink::OnControlLinkOpened(int state)
{
    m_linkState = state;
    // Whatever was built while no link was open stays off the wire: the frame starts idle.
    ResetCmdFrame();
    StartSendTimers();
    if (state == LINK_SERIAL || state == LINK_TCP) {
        if (!m_linkWatch) {
            m_linkWatch = new QTimer(this);
            m_linkWatch->setTimerType(Qt::CoarseTimer);
            connect(m_linkWatch, &QTimer::timeout, this, &PayloadLink::CheckControlLinkAlive);
        }
        m_linkWatch->start(kLinkWatchMs);
    }
}

void PayloadLink::CloseControlLink()
{
    ShutControlLink(false);
}

void PayloadLink::ShutControlLink(bool failed)
{
    const int state = m_linkState;
    if (m_linkWatch)
        m_linkWatch->stop();
    StopSendTimers();
    close_port(m_ctrlHandle);
    m_ctrlHandle = -1;
    m_linkState = LINK_NONE;
    if (state != LINK_NONE)
        emit controlLinkClosed(state, failed);
}

void PayloadLink::CheckControlLinkAlive()
{
    // A TCP peer that closed or failed, or a serial device that failed (unplugged), leaves a
    // link on which every send fails: it is closed, as the operator would close it.
    const int state = m_linkState;
    if ((state != LINK_SERIAL && state != LINK_TCP) || cmdcontrol_port_alive(m_ctrlHandle))
        return;
    qWarning() << "control link: the port failed or its peer closed, handle" << m_ctrlHandle;
    ShutControlLink(true);
    emit controlLinkLost(state);
}

bool PayloadLink::OpenSerial(const QByteArray& port, int baud)
{
    if (m_linkState != LINK_NONE || m_tcpConnect)
        return false;  // one control link at a time, a TCP connect under way included
    const int handle = initComPort(port.constData(), baud, Cmd_Recv_Callback);
    m_ctrlHandle = handle;
    if (handle < 0)
        return false;
    OnControlLinkOpened(LINK_SERIAL);
    return true;
}

bool PayloadLink::OpenUdp(const QByteArray& remoteIp, int remotePort, const QByteArray& localIp, int localPort)
{
    if (m_linkState != LINK_NONE || m_tcpConnect)
        return false;
    const int handle =
        initUdpPort(remoteIp.constData(), remotePort, localIp.constData(), localPort, Cmd_Recv_Callback);
    m_ctrlHandle = handle;
    if (handle <= 0)
        return false;
    OnControlLinkOpened(LINK_UDP);
    return true;
}

bool PayloadLink::StartTcpConnect(const QByteArray& ip, int port)
{
    if (m_tcpConnect || m_linkState != LINK_NONE)
        return false;
    auto result = std::make_shared<std::atomic<int>>(0);
    m_tcpResult = result;
    m_tcpConnect = QThread::create([ip, port, result] {
        result->store(initTcpPort(ip.constData(), port, Cmd_Recv_Callback));
    });
    connect(m_tcpConnect, &QThread::finished, this, &PayloadLink::FinishTcpConnect);
    m_tcpConnect->start();
    return true;
}

void PayloadLink::FinishTcpConnect()
{
    if (!m_tcpConnect)
        return;
    m_tcpConnect->wait();
    m_tcpConnect->deleteLater();
    m_tcpConnect = nullptr;
    const int handle = m_tcpResult ? m_tcpResult->load() : 0;
    m_tcpResult.reset();
    // No other control link can have opened meanwhile (OpenSerial and OpenUdp refuse while a
    // connect is under way), so the connected port is the only one whose thread feeds the
    // control link's reassembly buffer.
    m_ctrlHandle = handle;
    const bool opened = handle != 0;
    if (opened)
        OnControlLinkOpened(LINK_TCP);
    emit tcpConnectFinished(opened);
}

bool PayloadLink::OpenInsSerial(const QByteArray& port, int baud)
{
    if (m_insSerialHandle >= 0)
        return true;
    m_insSerialHandle = initComPort(port.constData(), baud, OnInsSerialData);
    if (m_insSerialHandle < 0) {
        m_insSerialHandle = -1;
        return false;
    }
    return true;
}

void PayloadLink::CloseInsSerial()
{
    if (m_insSerialHandle >= 0)
        close_port(m_insSerialHandle);
    m_insSerialHandle = -1;
}

void PayloadLink::OpenNavUdpInput()
{
    if (m_navUdpHandle > 0)
        return;
    const int port = m_sources.recvPort ? m_sources.recvPort() : 0;
    m_navUdpHandle = initUdpPort("", 0, "", port, OnInsUdpData);
    if (m_navUdpHandle <= 0)
        qWarning() << "navigation UDP input: cannot open local port" << port;
}

void PayloadLink::CloseLinkPorts()
{
    if (m_tcpConnect) {
        // A connect under way ends within its time-out; its port is closed with the rest.
        disconnect(m_tcpConnect, nullptr, this, nullptr);
        m_tcpConnect->wait();
        delete m_tcpConnect;
        m_tcpConnect = nullptr;
        if (m_tcpResult && m_tcpResult->load() != 0)
            close_port(m_tcpResult->load());
        m_tcpResult.reset();
    }
    CloseControlLink();
    CloseInsSerial();
    if (m_navUdpHandle > 0)
        close_port(m_navUdpHandle);
    m_navUdpHandle = -1;
}

void PayloadLink::OnPayloadFrame(uint16_t id, const uint8_t* body, int size)
{
    if (size < 0)
        return;
    if (id == kReplyIdTelemetry && size == PodTelemetryRecord::kSize) {
        void* block = AllocEventBlock(PodTelemetryRecord::kSize);
        if (block) {
            std::memcpy(block, body, PodTelemetryRecord::kSize);
            PostMainWindowEvent(EVT_POD_TELEMETRY, block, 0);
        }
    }
    if (m_sources.onReply)
        m_sources.onReply(id, body, size);
}
