// The payload link of the station: the one control link (serial port, UDP or TCP), the
// navigation inputs (serial navigation unit, navigation UDP input), the kept fixed command
// frame and every outbound command, the send, navigation and stop timers, and the hand-off of
// reply frames.
//
// Threads: a GUI-thread object. The command-port library's receive threads never touch it;
// they reassemble and post to the main window (link_recv_callbacks.h), whose event handler
// passes reply frames and records back here on the GUI thread.
// Lifetime: owned by the main window; CloseLinkPorts (also run by the destructor) closes every
// port it opened and returns once no receive callback of those ports can run any more.
// Errors: a port that cannot be opened leaves the link closed and is reported by the result;
// a frame the codec refuses is logged and not sent.
//
// The main window, the settings dialog, the video widgets and the map reach the link through
// this header alone, so a form edit does not rebuild them for the link's sake.
#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QByteArray>
#include <QList>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "LinkState.h"
#include "drag_throttle.h"
#include "link_frames.h"

class QThread;
class QTimer;

class PayloadLink : public QObject
{
    Q_OBJECT

public:
    // What the link reads from the rest of the station, live, at each use. Unset entries read
    // as false / 0 / the defaults named.
    struct Sources {
        std::function<bool()> sendSingle;       // send-once mode ("单次") instead of periodic
        std::function<bool()> navSendPeriodic;  // send-once mode: carrier record every 40 ms
        std::function<int()> sendPeriodMs;      // period of the fixed frame (default 40)
        std::function<bool()> recvTelemetry;    // carrier record comes from the navigation UDP input
        std::function<int()> recvPort;          // local port of the navigation UDP input
        std::function<bool()> videoDragging;    // video window 1 is being dragged
        // A reply frame of the control link (identifier and body), after the link's own use.
        std::function<void(uint16_t id, const uint8_t* body, int size)> onReply;
    };

    explicit PayloadLink(QObject* parent = nullptr);
    ~PayloadLink() override;

    void SetSources(Sources sources) { m_sources = std::move(sources); }

    // --- outbound commands ---------------------------------------------------------------------
    void SetCommand(uint8_t code, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4);
    void SendCommand(uint8_t code, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4);
    void SendCommandXY(uint8_t code, int16_t x, int16_t y);
    void SendCommandEx(uint8_t fixedCode, uint16_t varCode, int16_t a, int16_t b);
    void SendCommandData(uint8_t code, const uint8_t* data, int len);
    void SendVarFrame(uint16_t code, const uint8_t* data, int len);
    // A stop that names no input: StopHeld (no input, code). Code 0 names the last variable
    // frame's code in send-once mode and the fixed frame's command in periodic mode.
    void StopCommand(uint8_t code);
    void SendFixedFrame(FixedCommandFrame& frame);
    // Puts the fixed frame back to idle: nothing pending, sub-code 0.
    void ResetCmdFrame();
    // The send-once setting, read live.
    bool IsSendSingle() const;

    // --- timers ----------------------------------------------------------------------------------
    void StartSendTimers();
    void StopSendTimers();
    void OnSendTimer();
    void OnNavTimer();
    // Starts the 100 ms stop timer of a one-shot command (kills a running one first); the stop
    // ends every one-shot command started since the last stop.
    void StartCmdStopTimer();
    // A zoom step of `code` (0x45 or 0x50): its 200 ms zoom-stop timer starts; the last one of
    // a run ends the zoom commands of the run.
    void StartZoomStopTimer(int code);
    void EndOneShotCommands();
    void EndZoomCommands();
    // Kills the 100 ms stop timer and the zoom-stop timers (close handling): no stop command
    // goes out after the window closed.
    void KillStopTimers();

    // --- held commands ---------------------------------------------------------------------------
    // An input holds the commands it starts until it lets go: a command button, a joystick
    // button, the stick, a drag on a video window, a press on a map, a map panel's button. Any
    // stable address names it; null is no input (a setting, a one-shot command that its stop
    // timer ends, a pass-through frame).
    using Holder = const void*;
    // Commands built from here to EndHold are `holder`'s.
    void BeginHold(Holder holder);
    // Ends the building for the holder; returns the code of the last command built (0 none).
    int EndHold();
    // Builds with `build` for `holder`; returns the code of the last command built (0 none).
    int Hold(Holder holder, const std::function<void()>& build);
    // Ends the command `code` that `holder` started. One stop per command: it goes out only
    // while that command still runs. A command started since with the same code by another
    // input (or by none) has taken the payload over and is not ended by this holder, and a
    // command ended already (by its stop timer, or a stop frame) gets no second stop.
    // The held commands form a stack, latest on top: when an input's command ends, an input
    // that still holds a command of the same code gets it back (no stop in between), and in
    // periodic mode, where the fixed frame carries one command, the latest held command takes
    // the frame again.
    void StopHeld(Holder holder, uint8_t code);
    // A command built while no input holds it is a one-shot command: its stop timer starts with
    // it (a setting, a settings page's button, a restart, a reset), so nothing built without an
    // input to let go of it repeats in the fixed frame. The track point ends by the frame rule.

    // --- ports -----------------------------------------------------------------------------------
    int GetLinkState() const { return m_linkState; }
    bool IsControlConnected() const { return m_linkState != LINK_NONE; }
    // Opens the control link; true when it is open (the state and the send timers follow).
    // Refused (false, nothing opened) while a link is open or a TCP connect is under way.
    bool OpenSerial(const QByteArray& port, int baud);
    bool OpenUdp(const QByteArray& remoteIp, int remotePort, const QByteArray& localIp, int localPort);
    // Starts a TCP connect on a thread of its own (it may take its 3 s time-out); false when one
    // is under way. tcpConnectFinished tells the outcome.
    bool StartTcpConnect(const QByteArray& ip, int port);
    bool TcpConnecting() const { return m_tcpConnect != nullptr; }
    // Closes the control link (state none, send timers stopped).
    void CloseControlLink();
    // Navigation serial port: open (true when open) and close.
    bool OpenInsSerial(const QByteArray& port, int baud);
    void CloseInsSerial();
    bool InsSerialOpen() const { return m_insSerialHandle >= 0; }
    // Opens the navigation UDP input on the configured receive port (once).
    void OpenNavUdpInput();
    // Closes every port the link opened: control link, a TCP connect under way, navigation
    // serial port and navigation UDP input (a second call finds nothing open).
    void CloseLinkPorts();

    // A reply frame of the control link (GUI thread): the telemetry reply is posted as a
    // telemetry record, then every reply goes to Sources::onReply.
    void OnPayloadFrame(uint16_t id, const uint8_t* body, int size);

signals:
    // An open serial or TCP control link failed (device unplugged, peer closed); the link was
    // closed already. `state` is the link state it had.
    void controlLinkLost(int state);
    // The open control link was closed: by the operator or the station (`failed` false), or
    // because its port failed or its peer closed (`failed` true, followed by controlLinkLost).
    // `state` is the link state it had.
    void controlLinkClosed(int state, bool failed);
    // A TCP connect ended: `opened` when it is now the control link.
    void tcpConnectFinished(bool opened);

protected:
    void timerEvent(QTimerEvent* event) override;

public:
    // State, public for the station's own code and the tests.
    FixedCommandFrame m_cmdFrame;  // starts idle: FB 2C, zeros, F0
    int m_sendTimerId = -1;
    int m_navTimerId = -1;
    int m_ctrlHandle = -1;
    int m_insSerialHandle = -1;
    // Command-port handle of the navigation UDP input, -1 when none.
    int m_navUdpHandle = -1;
    int m_linkState = LINK_NONE;
    uint8_t m_cmdIdle = 1;
    int m_lastCmdCode = 0;
    // Code of the last command built by a builder (SendCommandEx: its variable code).
    int m_lastBuiltCode = 0;
    // Code of the command that the fixed frame carries in periodic mode (0 none), and the input
    // that put it there.
    int m_frameCmdCode = 0;
    Holder m_frameHolder = nullptr;
    // Lens commands (bit 0: 0x45, bit 1: 0x50) sent periodically and not yet stopped, the input
    // that started each, and those whose stop waits for the next send tick because another
    // command took the frame.
    uint8_t m_lensActive = 0;
    Holder m_lensHolder[2] = {nullptr, nullptr};
    uint8_t m_lensStopPending = 0;
    // Lens commands put in the frame that no send tick has carried yet, with the frame that
    // carries each: one another command takes the frame from goes out in a frame of its own.
    uint8_t m_lensStartPending = 0;
    FixedCommandFrame m_lensStart[2];
    // Commands sent as variable frames that end with a stop frame (servo speed, lenses) and run
    // on the payload now: code -> the input that started the running one.
    QHash<int, Holder> m_running;
    // The input building commands now (BeginHold .. EndHold) and the last code it built.
    Holder m_holder = nullptr;
    bool m_holding = false;
    int m_holdCode = 0;
    // The input whose build was the last command (m_lastBuiltCode).
    Holder m_lastBuiltHolder = nullptr;
    // The commands that inputs hold now, each input's latest build, oldest first.
    struct HeldBuild {
        enum Kind { Set, Speed, Data } kind = Set;
        Holder holder = nullptr;
        int code = 0;
        uint8_t fixedCode = 0;
        uint8_t p[4] = {0, 0, 0, 0};
        int16_t a = 0, b = 0;
        QByteArray data;
    };
    QList<HeldBuild> m_heldStack;
    // The carrier navigation record the outbound frames carry.
    uint8_t m_carrierNav[CarrierNavRecord::kSize] = {};
    // One servo-speed frame per 40 ms while a video window is dragged (clock: m_cmdThrottle).
    QElapsedTimer m_cmdThrottle;
    DragThrottle m_dragThrottle;
    // A command a timer ends, with the input that started it.
    struct TimedStop {
        int code;
        Holder holder;
        bool operator==(const TimedStop& o) const { return code == o.code && holder == o.holder; }
    };
    // The 100 ms stop timer and the commands it ends; the zoom-stop timers and the commands the
    // last of them ends.
    int m_cmdStopTimerId = 0;
    QList<TimedStop> m_cmdStopCodes;
    QList<int> m_zoomStopTimers;
    QList<TimedStop> m_zoomStopCodes;
    // Checks an open serial or TCP control link for a failed device or a closed peer.
    QTimer* m_linkWatch = nullptr;
    // A TCP connect under way (its own thread) and the handle it returns.
    QThread* m_tcpConnect = nullptr;
    std::shared_ptr<std::atomic<int>> m_tcpResult;

private:
    void ClearCmdFrame();
    void NoteBuiltCommand(int code);
    void NoteFrameCommand(int code);
    // After a build: a held input's build joins the stack; a build of no input is one-shot.
    void NoteHeldBuild(const HeldBuild& build);
    void RemoveHeldBuild(Holder holder, int code);
    // Builds the stack's command at `index` again, for its input (it moves to the top).
    void ResumeHeldBuild(int index);
    // The stop itself (StopHeld without the stack).
    void EndHeldCommand(Holder holder, uint8_t code);
    void KillSendTimers();
    void OnControlLinkOpened(int state);
    void CheckControlLinkAlive();
    void ShutControlLink(bool failed);
    void FinishTcpConnect();

    Sources m_sources;
};
