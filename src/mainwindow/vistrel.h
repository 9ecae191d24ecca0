// The main window of the station: owner of the form, the settings dialog (and through it the
// configuration record), the three panels, the floating holders, the window's timers, the
// payload link object, the video state and the last telemetry record. The dialogs and widgets
// it owns reach it through the small host interfaces it implements (settings_host.h,
// plot_host.h, video_widget_host.h), not through this header.
//
// One class, its methods spread over the folder of the subsystem they serve:
//   mainwindow/vistrel.cpp               construction, set-up steps, show, close, destruction
//   mainwindow/vistrel_timers.cpp        the timer hub (timerEvent)
//   mainwindow/vistrel_wiring.cpp        signal wiring and start-up values
//   mainwindow/vistrel_theme.cpp         day and night themes, re-translation
//   mainwindow/vistrel_frameless.cpp     frameless move and resize, keys, application filter
//   mainwindow/vistrel_panes.cpp         floating panes, video layouts, map pages
//   mainwindow/vistrel_statusbar.cpp     control area, start-up control values, status bar
//   mainwindow/frame_layout.*            the geometry and text rules of the four above
//   link/payload_link.*                  not the window: the link object (ports, outbound
//                                        frames, command stops, send/nav/stop timers)
//   link/vistrel_dispatch.cpp            event dispatcher and the command buttons
//   link/vistrel_linkctl.cpp             connection panel of the control link, port lists
//   link/vistrel_nav.cpp                 set-telemetry panel, navigation serial port, decoder
//   link/vistrel_settings_ctl.cpp        setting controls, zoom/tracking/OSD shortcuts
//   link/vistrel_joystick.cpp            joystick poll, buttons and axes
//   video/vistrel_video.cpp              stream connection, frame hand-off, pacing, watchdog,
//                                        sound, UDP-422 ingest, drawing
//   video/vistrel_record.cpp             recording, its split and clock, snapshots, notices
//   video/vistrel_replay.cpp             replay of recordings and its pane
//   telemetry/vistrel_telemetry.cpp      status display and telemetry files
#pragma once

#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <atomic>
#include <functional>
#include <memory>
#include <QList>
#include <QMainWindow>
#include <QMutex>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

#include "payload_link.h"
#include "plot_host.h"
#include "settings_host.h"
#include "video_widget_host.h"
#include "common_dlg.h"
#include "link_frames.h"
#include "jitter_buffer.h"
#include "refresh_throttle.h"
#include "telem_files.h"
#include "udp422_ingest.h"
#include "video_stats.h"
#include "video_window.h"
#include "ui_vistrel.h"
#include "ui_ui_connection.h"
#include "ui_ui_telemetry_info.h"
#include "ui_ui_sei_info.h"

class QAbstractButton;
class QAbstractNativeEventFilter;
class AudioSink;
class QComboBox;
class QFile;
class QIODevice;
class QLabel;
class QPushButton;
class QScreen;
class QTimer;
class HeldButtonWatch;
class TypedFields;
class QThread;
class QToolButton;
class MyAppConfig;
class MyTransDlg;
class MyTipDialog;
class MyCompNotifyDlg;
class MyMessageBox;
class PlayerSettingsDlg;
class QMyPlotDlg;
class QMapWidget;
class QMyEvent;
struct SdlWindowRecord;
struct DecodedFrameRecord;
struct JoystickSettings;
struct VideoConnectJob;
struct RecordStatus;
typedef struct _TTF_Font TTF_Font;


// Replay states of m_replayState.
enum ReplayState : int { REPLAY_NONE = 0, REPLAY_PLAYING = 1, REPLAY_PAUSED = 2 };

class Vistrel : public QMainWindow, public SettingsHost, public PlotHost, public VideoWidgetHost
{
    Q_OBJECT
    // The video windows use the window's drawing, pacing and recording services.
    friend class VideoWindow;

public:
    explicit Vistrel(QWidget* parent = nullptr);
    ~Vistrel() override;

    // Second and third set-up steps, called once by main() in this order.
    void InitDialogs();
    void InitConnections();

    // The configuration record owned by the settings dialog; valid once InitDialogs has created the settings dialog.
    MyAppConfig* AppConfig() const;
    PlayerSettingsDlg* SettingsDialog() const { return m_settingsDlg; }

    // The process is being ended (exit) while the window is up: on the GUI thread the open
    // settings dialog's values go into the record and the window runs its close handling
    // (without closing any window); on any thread the record is then written to "appCfg.ini".
    void CloseForExit();

    // The payload link (ports, outbound commands, their timers); owned by the window.
    PayloadLink& link() override { return *m_link; }

    // --- timer hub -------------------------------------------------------------------------
    // Starts the 100 ms stop timer of a one-shot command (kills a running one first).
    void StartCmdStopTimer();

    // --- wiring helpers ---------------------------------------------------------------------
    static QString IpPrefix(const QString& text);
    // Local IPv4 addresses of the host's interfaces, in interface order.
    static QStringList LocalIpv4Addresses();
    // Index of the first entry of `addresses` whose prefix equals that of `device`, -1 if none.
    static int MatchLocalAddress(const QString& device, const QStringList& addresses);
    // The local-address list offered for a device address: loopback addresses are left out
    // unless they are all there is or the device itself is on loopback.
    static QStringList LocalAddressChoices(const QStringList& addresses, const QString& device);
    // Divides splitter_2 (video area, control area) by the window's width; takes effect once
    // the window has its maximized size (called after the maximized show and on resizes until
    // then).
    void ApplySplitterProportions();
    // Gives a freshly built map widget the link's senders for its geo commands.
    void WireMap(QMapWidget* map);

    // --- outbound command frames: forwards to the payload link ---------------------------------
    void SetCommand(uint8_t code, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4) { m_link->SetCommand(code, p1, p2, p3, p4); }
    void SendCommand(uint8_t code, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4) { m_link->SendCommand(code, p1, p2, p3, p4); }
    void SendCommandXY(uint8_t code, int16_t x, int16_t y) { m_link->SendCommandXY(code, x, y); }
    void SendCommandEx(uint8_t fixedCode, uint16_t varCode, int16_t a, int16_t b) { m_link->SendCommandEx(fixedCode, varCode, a, b); }
    void SendCommandData(uint8_t code, const uint8_t* data, int len) { m_link->SendCommandData(code, data, len); }
    void SendVarFrame(uint16_t code, const uint8_t* data, int len) { m_link->SendVarFrame(code, data, len); }
    void StopCommand(uint8_t code) { m_link->StopCommand(code); }
    void SendFixedFrame(FixedCommandFrame& frame) { m_link->SendFixedFrame(frame); }
    void StartSendTimers() { m_link->StartSendTimers(); }
    void StopSendTimers() { m_link->StopSendTimers(); }
    void OnSendTimer() { m_link->OnSendTimer(); }
    void OnNavTimer() { m_link->OnNavTimer(); }
    void OnPayloadFrame(uint16_t id, const uint8_t* body, int size) { m_link->OnPayloadFrame(id, body, size); }
    int GetLinkState() const { return m_link->GetLinkState(); }
    bool IsControlConnected() const { return m_link->IsControlConnected(); }
    bool IsTelemetrySaving() const override { return m_telemSaving; }
    void FillSerialPortCombo(QComboBox* combo);
    void FillBaudRateCombo(QComboBox* combo);
    void RefreshInsSerialPortList();
    void OpenInsSerialPort();
    void DecodeInsRecord(const uint8_t* record);
    // Closes every port the link opened (close handling and destructor; a second call finds
    // nothing open). Each close returns once its callback can no longer run.
    void CloseLinkPorts();

    // --- payload commands and setting controls (link) ----------------------------------------
    void setZoom(int win, int cmd) override;
    void TrackAtPoint(int16_t x, int16_t y) override;
    void StopTracking() override;
    void ToggleTracking() override;
    void ZoomStepIn() override;
    void ZoomStepOut() override;
    void CycleOsd() override;

    // --- joystick handlers (link) --------------------------------------------------------------
    void on_js_btn_down_ex(int btn, bool held);
    void on_js_btn_up_ex(int btn);
    void on_js_direction(int axis, float pos, bool yawReverse, bool pitchReverse, float gain);
    void on_js_direction_reset(int axis);
    // One poll of the joystick with the window's handlers bound to the live settings; switched
    // off, the joystick is not read and ends what it held.
    void PollJoystick(const JoystickSettings& settings);
    // One servo-speed command with the sum of the speeds the deflected axes ask for.
    void SendStickSpeed();

    // --- theme, language, frame, panes, control area (main window) --------------------------
    void ApplyTheme(int theme) override;
    // Dresses the connection panel, whose form fixes its own colours, in the current theme.
    void ApplyPanelTheme();
    void Retranslate() override;
    int HitTestEdges(const QPoint& globalPos) const;
    // Sets the window's cursor for the edge zone under a global point (hover handling).
    void UpdateEdgeCursor(const QPoint& globalPos);
    // A left press within the edge margin on a child of the window starts the edge resize.
    bool StartEdgeResize(QWidget* target, QMouseEvent* press);
    int GetResizeZone() const override { return m_resizeZone; }
    void ToggleMaximized();
    void ShowMaximizedOnWorkArea();
    // The window's minimum size follows the work area of the screen it is on (the form's
    // minimum, cut to a smaller work area); again whenever the screen or its work area changes.
    void FitMinimumToScreen();
    void FitMinimumToArea(const QRect& workArea);
    void UpdateFloatingLayout();
    // The holders floating over the window (status pane, edge buttons, side tabs, replay pane,
    // drag markers, recording tips, bottom-map button), windows of their own; and the
    // rectangles of those shown (global coordinates).
    QVector<QWidget*> FloatingHolders() const;
    QVector<QRect> FloatingHolderRects() const;
    // Sizes the tool-bar buttons of the title strip so that all of them fit its width: the
    // form's size wherever there is room, smaller steps on narrow windows.
    void FitTitleBars();
    // The control pages scroll where the window is too short for them, with a scroll bar
    // shown only then; the pane keeps the room of its widest page with the bar at every size,
    // bar shown or not, so that no control is cut.
    void KeepControlPagesWhole();
    // The main window appeared on the screen for the first time: the floating holders shown
    // so far are shown again (so that a window manager keeps them above the window) and
    // everything floating is put in its place.
    void OnFirstExposed();
    void WatchFirstExposure();
    void PlaceStatPaneButton();
    void PlaceSidePanels();
    void PlacePlayCtrlPane();
    void PlaceTipDialogs() override;
    void PlaceVideoOverlay();
    void ShowDragMarker(QPoint pos, bool isEnd, QWidget* from) override;
    void HideDragMarkers() override;
    bool HasVideoSignal(int window) const override;
    void SetVideoDisplayMode(int mode);
    void ShowMapPages();
    void ToggleBottomMap();
    static int CheckedButtonIndex(const QList<QAbstractButton*>& buttons);
    static void CheckButtonAt(const QList<QAbstractButton*>& buttons, int index);
    void CreateControlTabs();
    void ShowPlatformPanel(int platformType) override;
    void InitControlPanel();
    void OnMaxSpeedEdited(const QString& text);
    void UpdateStatusBar();

    // --- video -------------------------------------------------------------------------------
    void InitSdl();
    void CreatePlayCtrlPane();
    // The render record of the window that shows `widget` (a lookup: each window owns its own).
    SdlWindowRecord* FindSdlWindowRecord(QWidget* widget);
    static QSizeF FitSize(float aspect, double width, double height);
    // EVT_VIDEO_FRAME: the frame goes to its window, which draws it or queues it for pacing
    // (takes the record).
    void OnVideoFrameEvent(DecodedFrameRecord* record);
    // Top of the recording tips within their video windows (below the frame-rate line).
    int TipTop() const;
    // Player handle of window 1 or 2 (0 when none): live, or the replay's.
    int VideoPlayerHandle(int window) const;
    // What a window opens its stream with now (connection panel, configuration).
    VideoOpenParams VideoOpenParameters() const;
    // The window that shows replays of recordings.
    VideoWindow* ReplayWindow();
    // EVT_UDP422_DATA: the bytes go to the window whose socket received them (GUI thread;
    // bytes of a closed socket are dropped).
    void OnUdp422Event(QMyEvent* event);
    // EVT_STREAM_ENDED: the live player `handle` reports that its stream ended by itself; the
    // window that holds it is told. A handle no window holds yet (the end came before its
    // connect finished) is kept for that connect.
    void OnVideoStreamEnded(int handle);
    // The window-2 address to keep in the configuration at close: the field's text, unless it
    // only shows the host derived from the configured address.
    QString Video2AddressToStore() const;
    // Render records, their SDL windows and the on-video font (destruction).
    void ReleaseVideoResources();
    // True while the window plays, is being connected, or shows a replay.
    bool VideoWindowActive(int window) const;
    bool VideoWindowActive(const VideoWindow& v) const;
    // True while a connect of the window is in progress.
    bool VideoConnecting(int window) const { return window >= 1 && window <= 2 && m_video[window - 1].Connecting(); }

    // The decoder (a DecodeFlag) the streams of the windows are opened with.
    uint8_t VideoDecodeFlag() const;

private:
    // Handles of live players whose end was reported before a window held them (a few, newest
    // last; handles are never reused).
    QList<int> m_endedEarly;
    // Whether the end of `handle` was reported before its connect finished (and forgets it).
    bool TakeEndedEarly(int handle);
    VideoWindow* WindowOfWidget(const QWidget* widget);
    // Gives each video window its set-up (second start-up step, with the connection panel).
    void SetUpVideoWindows();
    // Window 1's recent-address list after a connect to `address`, and its combo refilled.
    void KeepRecentVideoAddress(const QString& address);
    // The typed UDP port of a video window, read through the checked reader (its refusal told
    // in a box when `tell`).
    bool ReadVideoPort(QLineEdit* field, bool tell, int* port);

public:
    // Starts one window's recording file (kind RECORD_MP4 or RECORD_RAW) in the day folder:
    // 0 started, -1 the day folder cannot be created (m_recFailedFolder), -2 the player refused
    // the file; m_recOpenError holds the reason of either. heldMs: the file goes on with a
    // recording that waited that long for its stream (see startRecd).
    int RecAvi(int playerHandle, int type, int heldMs = 0);
    void OnReplayStarted(bool resumed);
    // EVT_REPLAY_END: leaves the replay (once the last replay asked for has ended).
    void OnReplayEnded();
    // Starts the replay of a recording in window 1 (the file was chosen); false when refused.
    bool StartReplay(const QString& path);
    // A live connect of window 1 while a replay is in progress is refused with a message: true.
    bool RefuseLiveWhileReplaying();
    // Timer-hub branches of the recording: the split and the one-second recording clock.
    void OnRecordSplitTick();
    void OnRecordClockTick();
    // Stops one window's recording (its stream goes away): the file is finalised, the window's
    // tip and flag go, and when nothing records any more the recording ends as a stop does.
    void StopWindowRecording(VideoWindow& v);
    // A window's recording ended (a failure, when not empty, is told): the recording ends when
    // no window records or waits any more, else the controls and tips follow.
    void WindowRecordingEnded(const QString& failure);
    bool AnyRecordingOrHeld() const;
    bool AnyVideoPlaying() const;
    // The one-second recording clock runs (started when it does not).
    void EnsureRecordClock();
    // F9's check state and the raw-record button's text follow what the windows record.
    void SyncRecordControls();
    // Close handling: every recording file is finalised, quietly, before the players stop.
    void FinishRecordingsAtClose();
    // Completion-notice buttons: open the snapshot folder, the recording folder, the last file.
    void OpenSnapFolder();
    void OpenRecordFolder();
    void OpenLastFile();
    void RefreshVideo1Addresses();
    void OnStreamTypeChanged(int index);
    void OnRecordStreamClicked();
    // Stops every player of the drawing records and closes the UDP-422 video socket (close
    // handling and destructor; a second call finds nothing running).
    void StopAllPlayers();

    // --- telemetry ------------------------------------------------------------------------------
    void ShowPodTelemetry();
    int SaveTelemParams();
    int SaveTelemIndividuals();
    void ToggleTelemetrySaving() override;
    void ShowSeiPanel();
    // Stream metadata of window 1: checks a metadata unit on the player's thread and posts the
    // record (EVT_SEI_RECORD); the panel shows a posted record on the GUI thread.
    void OnSeiData(const void* data, int len, int codec);
    void ShowSeiTelemetry(const uint8_t* record97);

    // --- first show ---------------------------------------------------------------------------
    void AutoConnect();

    // Read-only access for the other subsystems and the tests.
    Ui_VistrelClass& form() { return ui; }
    Ui_ui_connection& connectionForm() { return m_uiConnection; }
    Ui_ui_telemetry_info& telemetryInfoForm() { return m_uiTelemetryInfo; }
    Ui_ui_sei_info& seiInfoForm() { return m_uiSeiInfo; }
    common_dlg& connectionPanel() { return m_dlgConnection; }
    common_dlg& telemetryInfoPanel() { return m_dlgTelemetryInfo; }
    common_dlg& seiInfoPanel() { return m_dlgSeiInfo; }

public slots:
    void OnFileSettings();                       // opens the settings dialog
    void OnClickedVideoWin1();                   // layout: video window 1 alone
    void OnClickedVideoWin2();                   // layout: video window 2 alone
    void OnUdpConnect();                         // opens or closes the network control link
    void OnClickedVideoWinLR();                  // layout: the two video windows side by side
    void OnClickedVideoWinTB();                  // layout: the two video windows one above the other
    void OnButtonCtrlPaneClicked(bool);          // shows or hides the control area
    void OnButtonStatPaneClicked(bool bCheck);   // shows or hides the status pane
    void OnButtonPageNextClicked(bool);          // next control page
    void OnButtonPagePrevClicked(bool);          // previous control page
    void OnOpenVideo1();                         // connects or disconnects video window 1
    void OnOpenVideo1_manual();                  // video window 1 from the connection panel
    void OnOpenVideo2();                         // connects or disconnects video window 2
    void RefreshSerialPortList();                // refills the control serial port list
    void OpenSerialPort();                       // opens or closes the serial control link
    void OnOpenAviFile();                        // opens a recording for replay
    void OnRecordVideo();                        // starts or stops recording
    void OnSingleSnap();                         // takes a snapshot
    void OnStartReplay();                        // replay: play or pause
    void OnStopReplay();                         // replay: stop
    void OnReplayRefreshTimeout();               // replay: clock and slider refresh
    void OnActionChartAnaTriggered();            // opens the plot dialog
    void on_action_telemetry_info();             // opens the set-telemetry panel
    void on_action_connection();                 // opens the connection panel
    void OnContSnapEnd(QString file_path);       // a snapshot file was written
    void OnRecAviEnd();                          // a recording ended
    void OnNetControlUdpChanged(bool checked);   // network link type UDP or TCP chosen
    void on_btn_setting_telemetry_info();        // takes the typed navigation values
    void on_frame_sel_changed(bool checked);     // frame or gyro mode of the direction buttons
    void on_clr_changed(int idx);                // IR pseudo-colour
    void on_template_changed(int idx);           // tracking template size
    void on_fog_changed(int idx);                // defog
    void on_dde_changed(int idx);                // IR detail enhancement
    void on_zh_enable_changed(int idx);          // payload power on ("载荷使能")
    void on_zh_sleep_changed(int idx);           // payload power off ("载荷休眠")
    void on_video_mode_changed(int idx);         // image mode
    void on_osd_changed(int idx);                // OSD hidden, partly or fully shown
    void on_locate_mode_changed(int idx);        // geographic linkage: guide or track
    void on_scan_mode_changed_x(int idx);        // azimuth scan mode
    void on_scan_mode_changed_y(int idx);        // pitch scan mode
    void on_toggled_ai(bool bChecked);           // detection boxes switch
    void on_toggled_li(bool bChecked);           // laser illuminator switch
    void on_toggled_dzd(bool bChecked);          // visible-light night mode switch
    void on_toggled_dzwx(bool bChecked);         // electronic image stabilisation switch
    void on_toggled_auto_track(bool bChecked);   // automatic tracking switch
    void on_toggled_cw(bool bChecked);           // window defog heater switch

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // What closing the window does once the close is accepted: timers, ports and players
    // stop, the panel values go into the configuration record.
    void CloseHandling();
    void showEvent(QShowEvent* event) override;
    // Window move started by a press on the title strip (application filter).
    void StartTitleMove(QMouseEvent* press);

public:
    // Members, in declaration order. Public: the subsystems' code and the tests read them.
    Ui_VistrelClass ui;
    PlayerSettingsDlg* m_settingsDlg = nullptr;
    MyTransDlg* m_statPaneBtnHolder = nullptr;
    MyTransDlg* m_ctrlPaneBtnHolder = nullptr;
    MyTransDlg* m_ctrlTabsHolder = nullptr;
    QPushButton* m_btnStatPane = nullptr;
    QPushButton* m_btnCtrlPane = nullptr;
    QLabel* m_statusLabelLeft = nullptr;
    QLabel* m_statusLabelRight = nullptr;
    int m_paneSlideTimerId = 0;
    common_dlg m_dlgTelemetryInfo;
    Ui_ui_telemetry_info m_uiTelemetryInfo;
    common_dlg m_dlgSeiInfo;
    Ui_ui_sei_info m_uiSeiInfo;
    common_dlg m_dlgConnection;
    Ui_ui_connection m_uiConnection;
    int m_pollTimerId = -1;
    // Joystick: the command each held button started (button -> code); it ends only what it
    // started (the axes: m_jsAxisSpeeds).
    QHash<int, int> m_jsButtonCodes;
    // "address:port" of the TCP connect under way, for the box that tells its failure.
    QString m_tcpTarget;
    // The servo speeds (azimuth, pitch) each deflected axis asks for (its key while it is away
    // from rest, as it drives the slew); the stick sends their sum,
    // one servo-speed command for all its axes. During a poll the command waits for the poll's
    // end (m_jsSpeedPending), so a diagonal stick sends both speeds in one command.
    QHash<int, QPair<int, int>> m_jsAxisSpeeds;
    bool m_jsPolling = false;
    bool m_jsSpeedPending = false;
    // Each deflected axis's position as last logged, in hundredths (its key while it is away
    // from rest): the log gets a line when an axis moves, not at every poll.
    QHash<int, int> m_jsLoggedPos;
    // What the last pod telemetry record said of tracking (its servo mode), and when it came
    // on the link open now. It counts only while that telemetry is current (PayloadTracking).
    bool m_tracking = false;
    QElapsedTimer m_trackingRecord;
    MyTransDlg* m_statPaneHolder = nullptr;
    // Video windows 1 and 2 (index 0 and 1): each its stream, watchdog, recording, tip.
    VideoWindow m_video[2];
    int m_replayState = REPLAY_NONE;
    uint8_t m_podTelemetry[PodTelemetryRecord::kSize] = {};
    MyTransDlg* m_playCtrlHolder = nullptr;
    QLabel* m_panePlayCtrl = nullptr;
    QLabel* m_labelPlayTime = nullptr;
    QPushButton* m_btnPlay = nullptr;
    QPushButton* m_btnStop = nullptr;
    QTimer* m_replayTimer = nullptr;
    qint64 m_replayRemainMs = 0;
    int m_recSplitTimerId = 0;
    int m_telemRotateTimerId = 0;
    QFile* m_telemDatFile = nullptr;
    QFile* m_telemCsvFile = nullptr;
    TelemFailureLog m_telemDatLog{"SaveTelemParams"};
    TelemFailureLog m_telemCsvLog{"SaveTelemIndividuals"};
    // The spreadsheet's day folder that cannot be made while a file is open (its rows go on).
    TelemFailureLog m_telemCsvDayLog{"SaveTelemIndividuals",
                                     "%1: the day folder can be made again, after %2 more records"
                                     " kept in the open file"};
    // A file that could not take a line: its writer waits for room before it makes a new file,
    // and the operator is told once per run of failures (m_telemWarned).
    TelemSpaceWait m_telemDatWait;
    TelemSpaceWait m_telemCsvWait;
    QPointer<MyMessageBox> m_telemWarning;
    bool m_telemWarned = false;
    qint64 m_telemCsvHeaderBytes = 0;
    bool AppendTelemLine(QFile*& file, const QByteArray& bytes, qint64 keepAbove, TelemFailureLog& log,
                         TelemSpaceWait& wait, const char* who);
    // Tells once per run of failures that telemetry is not saved: a file that cannot be
    // written, or (folder) a folder that cannot be made, with the system's reason.
    void ShowTelemetryWarning(const QString& path, const QString& reason, bool folder = false);
    void ShowTelemetryBox(const QString& text);
    // Open telemetry files that were removed (the day folder deleted while saving): each writer
    // lets its file go and starts a new one in the folder at once; once the new files are open
    // the operator is told which records went where.
    void LetGoRemovedTelemFile(QFile*& file, const QDateTime& now);
    void NoteNewTelemFile(const QFile* file, const QDateTime& now);
    void TellTelemFilesRemoved();
    QStringList m_telemLostFiles;
    QStringList m_telemNewFiles;
    QDateTime m_telemLastSavedAt;   // the last record written to a telemetry file
    QDateTime m_telemLostUpTo;      // the last record the lost files hold
    QDateTime m_telemNewFrom;       // the first record of the new files
    bool m_telemSaving = false;
    QMyPlotDlg* m_plotDlg = nullptr;
    // The status pane's telemetry values, refreshed at most every 100 ms.
    RefreshThrottle m_statusRefresh{100, [this] {
        if (ui.widget_stat->isVisible())
            ShowPodTelemetry();
    }};
    int m_recClockTimerId = 0;
    MyCompNotifyDlg* m_notifySnap = nullptr;
    MyCompNotifyDlg* m_notifyRec = nullptr;
    QString m_snapDir;
    QString m_recDir;
    QString m_lastRecPath;
    QPushButton* m_bottom_map_btn = nullptr;
    MyTransDlg* m_bottomMapBtnHolder = nullptr;
    int m_recSeconds = 0;
    QString m_lastSnapPath;
    QMapWidget* m_mapMain = nullptr;
    QMapWidget* m_mapBottom = nullptr;
    QToolButton* m_viewMenuBtn = nullptr;
    int m_titleBarStep = 0;         // the tool bars' size step (0: the form's own look)
    QSize m_formMinimum;            // the form's minimum size, before any screen cut it
    QPointer<QScreen> m_minimumScreen;  // the screen whose work area the minimum follows
    int m_titleBarNeed[5] = {};     // the title strip's width at each step, measured once
    void ApplyTitleBarStep(int step);
    MyTransDlg* m_markerOverlay = nullptr;
    QPointer<QWidget> m_markerFrom;  // the video widget whose drag the markers show
    QLabel* m_markerStart = nullptr;
    QLabel* m_markerEnd = nullptr;
    QPoint m_pressPos;
    int m_resizeZone = 0;
    QRect m_pressGeom;
    TTF_Font* m_osdFont = nullptr;
    bool m_sdlReady = false;
    // Text the stream-type change put in the window-2 address field (a derived host).
    QString m_video2AddrShown;
    bool m_video2AddrDerived = false;

    // True once the splitter proportions were applied at the maximized size.
    bool m_splitterSized = false;
    // The normal rectangle the maximise button left (a bare X server's maximise sets the
    // geometry itself, which takes the place of the window's own normal rectangle).
    QRect m_beforeMaximise;
    // Replays asked of the player library whose end has not arrived yet: a start or end event of
    // a replay that a newer one replaced is recognised and passed over.
    int m_replayEndsPending = 0;
    // The present replay: its file, and whether the operator asked it to stop (a replay that
    // ends without a picture and was not stopped could not be played: the operator is told).
    QString m_replayFile;
    bool m_replayStopAsked = false;
    void StopReplayAsked();
    // The one recording / snapshot failure box (not modal), while it is shown.
    QPointer<MyMessageBox> m_recordWarning;
    // Tells the operator why a recording or snapshot failed (a box that does not block; a
    // failure told while the box still shows is added to what it shows).
    void ShowRecordWarning(const QString& text);

private:
    // Recording of every playing window with one kind; stop of every recording (with notice).
    void StartRecordings(int kind);
    void StopRecordings();
    void HideSnapNotice();
    void HideRecordNotice();
    // Write failures the player reports for the recording windows: each failed file is named
    // to the operator with the system's reason, and a window whose file ended records no more
    // (when nothing records any more the recording ends). From the recording clock.
    void CheckRecordingWrites();
    // Text naming a window's file that ended on an error, when the player reports one not told
    // yet (the file is then noted as failed); else empty.
    QString TakeRecordFailure(const VideoWindow& v);
    // The recording ended: no window records or waits any more (split timer, controls, notice
    // of the files written, a warning naming each failure told now).
    void EndRecordingSession(const QStringList& failures);
    // Every file started since the recording began, and those that ended on an error (told).
    QStringList m_recSessionFiles;
    QStringList m_recFailedFiles;
    // Files of the recording seen holding pictures (a file missing at the end that had them
    // was deleted or moved, not left empty).
    QStringList m_recFilesWithPictures;
    // Notes the window's running file as one of the recording (a file the player went on into
    // by itself is named too) and as holding pictures when its status says so.
    void NoteRecordFile(const RecordStatus& st);
    // When the window's running file can no longer be reached by its name (deleted, or its
    // folder deleted or moved): ends it and returns the warning naming file and reason;
    // otherwise empty.
    QString EndUnreachableRecordFile(const VideoWindow& v, const RecordStatus& st);
    // The reason RecAvi failed, and the day folder it could not make (-1).
    QString m_recOpenError;
    QString m_recFailedFolder;
    // Bottom-right corner of the main window, shown, its hide timer (re)started.
    void ShowNotice(MyCompNotifyDlg* notice, QTimer* hideTimer, const QString& text);
    QTimer* m_notifySnapTimer = nullptr;
    QTimer* m_notifyRecTimer = nullptr;
public:

    // --- telemetry flow and firmware upgrade outside the settings dialog ---------------------
public:
    // No pod telemetry record for kTelemStaleMs on an open control link: the status pane's
    // values are greyed as old and the status bar says for how long nothing came; both end
    // with the next record (telemetry/vistrel_telem_watch.cpp). From the 100 ms poll tick.
    static constexpr int kTelemStaleMs = 3000;
    // The one age rule of pod telemetry: a record (or, on a link just opened, the wait for the
    // first one) older than kTelemStaleMs is telemetry lost. The status bar's count and every
    // state the station takes from the records (tracking) go by it.
    static bool TelemetryAgeLost(qint64 ageMs) { return ageMs >= kTelemStaleMs; }
    // The payload tracks as far as the station knows: the last record said so, it came on the
    // control link open now, and it is not lost by the age rule. A record from a link since
    // closed, or lost telemetry, tells nothing: the stick steers.
    bool PayloadTracking() const;
    void WatchTelemetryFlow();
    void NoteTelemetryRecord();
    bool TelemetryStale() const { return m_telemStale; }
    // The status bar's words on the telemetry: empty while records come.
    QString TelemetryFlowText() const;
    // A firmware upgrade runs: the status bar shows it with its block count, whether the
    // settings dialog is open or not (settings/vistrel_upgrade_watch.cpp). From the poll tick.
    void ShowUpgradeInStatusBar();
    // Asked before the window closes: while an upgrade runs the operator chooses to wait for it
    // (false: the window stays) or to stop it and close (true).
    bool ConfirmCloseDuringUpgrade();
    QLabel* m_statusLabelUpgrade = nullptr;
    // The window manager's close of the main window while the settings dialog blocks it (Qt
    // drops it) is handled as a close of the station (settings/vistrel_blocked_close.cpp).
    void WatchCloseWhileSettingsOpen();
    void UnwatchCloseWhileSettingsOpen();
    void CloseWhileSettingsOpen();
    QAbstractNativeEventFilter* m_blockedCloseWatch = nullptr;
private:
    void MarkPodStatusStale(bool stale);
    QVector<QLabel*> PodStatusLabels();
    QElapsedTimer m_telemLastRecord;  // since the last record or the link's opening
    int m_telemWatchLinkState = 0;
    bool m_telemStale = false;
    int m_telemStaleSeconds = 0;
public:

    // --- link: command ownership, stops and link watch (link/ folder) ------------------------
public:
    // Shows the carrier navigation record in the status pane's navigation labels.
    void ShowCarrierNav();
    // The send-once setting, read live from the settings dialog.
    bool IsSendSingle() const;
    // Ends the command of a held command button that its watch found lost (hidden, disabled,
    // destroyed, touch cancelled) before its release, if that watch's hold is still the button's.
    void EndHeldCommand(const QObject* button, const HeldButtonWatch* watch);
    // The command buttons that hold a command: the code each press started and its watch.
    struct HeldButton {
        int code = 0;
        HeldButtonWatch* watch = nullptr;
    };
    QHash<const QObject*, HeldButton> m_heldButtons;
    // The command the middle button holds on video window 1 (0 none).
    int m_middleHeldCode = 0;
    // The payload link (child object of the window).
    PayloadLink* m_link = nullptr;
    // Command buttons of the main form, dispatched by the button object.
    QHash<const QObject*, std::function<void()>> m_cmdButtons;
    // Every line edit of the main form and the two panels: the numbers the operator types are
    // read through it (link/vistrel_typed_fields.cpp).
    TypedFields* m_typedFields = nullptr;
    void RegisterTypedFields();

private:
    void SendSettingCommand(uint8_t code, uint8_t p1 = 0, uint8_t p2 = 0);
    bool InfraredMainImage() const;
    void BuildCmdButtonTable();
    void OnCmdButtonPress(QObject* sender);
    void OnCmdButtonRelease(const QObject* sender);
    // Ends a held button's command (its release or its loss) and forgets the hold.
    void ReleaseHeldButton(const QObject* button);
    void OnPodTelemetryEvent(void* data);
    void CloseControlLink(QPushButton* toggle);
    void OnControlLinkLost(int state);
    void FinishTcpConnect(bool opened);
    // Tells that a network link field holds what no link can use (named by its caption).
    void RefuseLinkField(const QLabel* caption, const QString& text);
};
