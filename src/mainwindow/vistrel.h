// The main window of the station: owner of the form, the settings dialog (and through it the
// configuration record), the three panels, the floating holders, the window's timers, the link
// handles, the video state and the last telemetry record.
//
// One class, its methods spread over the folder of the subsystem they serve:
//   mainwindow/vistrel.cpp               construction, set-up steps, show, close, destruction
//   mainwindow/vistrel_timers.cpp        the timer hub (timerEvent)
//   mainwindow/vistrel_wiring.cpp        signal wiring and start-up values
//   mainwindow/vistrel_frame_pending.cpp theme, language, frameless frame, floating panes,
//                                        control area and status bar
//   link/vistrel_link_pending.cpp        senders, event dispatcher, link control, navigation
//                                        input, setting controls, joystick handlers
//   video/vistrel_video_pending.cpp      stream connection, recording, replay, rendering
//   telemetry/vistrel_telemetry.cpp      status display and telemetry files
#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QMutex>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>
#include <cstdint>

#include "LinkState.h"
#include "common_dlg.h"
#include "ui_vistrel.h"
#include "ui_ui_connection.h"
#include "ui_ui_telemetry_info.h"
#include "ui_ui_sei_info.h"

class QAbstractButton;
class QAudioOutput;
class QComboBox;
class QFile;
class QIODevice;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;
class MyAppConfig;
class MyTransDlg;
class MyTipDialog;
class MyCompNotifyDlg;
class PlayerSettingsDlg;
class QMyPlotDlg;
class QMapWidget;
struct SdlWindowRecord;
struct DecodedFrameRecord;
struct JoystickSettings;

// Sizes of the byte records the window keeps (layouts live with the link code).
enum : int {
    kFixedCommandFrameSize = 44,
    kCarrierNavRecordSize = 30,
    kPodTelemetryRecordSize = 60,
};


// Replay states of m_replayState.
enum ReplayState : int { REPLAY_NONE = 0, REPLAY_PLAYING = 1, REPLAY_PAUSED = 2 };

class Vistrel : public QMainWindow
{
    Q_OBJECT

public:
    explicit Vistrel(QWidget* parent = nullptr);
    ~Vistrel() override;

    // Second and third set-up steps, called once by main() in this order.
    void InitDialogs();
    void InitConnections();

    // The configuration record owned by the settings dialog; valid after InitDialogs step 2.
    MyAppConfig* AppConfig() const;
    PlayerSettingsDlg* SettingsDialog() const { return m_settingsDlg; }

    // --- timer hub -------------------------------------------------------------------------
    // Starts the 100 ms stop timer of a one-shot command (kills a running one first).
    void StartCmdStopTimer();

    // --- wiring helpers ---------------------------------------------------------------------
    static QString IpPrefix(const QString& text);
    // Local IPv4 addresses of the host's interfaces, in interface order.
    static QStringList LocalIpv4Addresses();
    // Index of the first entry of `addresses` whose prefix equals that of `device`, -1 if none.
    static int MatchLocalAddress(const QString& device, const QStringList& addresses);
    // Divides splitter_2 (video area, control area) by the window's width; takes effect once
    // the window has its maximized size (called after the maximized show and on resizes until
    // then).
    void ApplySplitterProportions();

    // --- outbound command frames (link) -------------------------------------------------------
    void SetCommand(uint8_t code, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4);
    void SendCommand(uint8_t code, uint8_t p1, uint8_t p2, uint8_t p3, uint8_t p4);
    void SendCommandXY(uint8_t code, int16_t x, int16_t y);
    void SendCommandEx(uint8_t fixedCode, uint16_t varCode, int16_t a, int16_t b);
    void SendCommandData(uint8_t code, const uint8_t* data, int len);
    void SendVarFrame(uint16_t code, const uint8_t* data, int len);
    void StopCommand(uint8_t code);
    void SendFixedFrame(uint8_t* frame);
    void StartSendTimers();
    void StopSendTimers();
    void OnSendTimer();
    void OnNavTimer();
    void OnPayloadFrame(uint16_t id, const uint8_t* body, int size);
    int GetLinkState() const { return m_linkState; }
    bool IsControlConnected() const { return m_linkState != LINK_NONE; }
    void FillSerialPortCombo(QComboBox* combo);
    void FillBaudRateCombo(QComboBox* combo);
    void RefreshInsSerialPortList();
    void OpenInsSerialPort();
    void DecodeInsRecord(const uint8_t* record);
    // Opens the navigation UDP input on `recv_port` (first show, when recv_telemetry is on).
    void OpenNavUdpInput();
    // Closes every port the link code opened: control link, navigation serial port and
    // navigation UDP input, and resets their handles (close handling and destructor; a second
    // call finds nothing open). Each close returns once its callback can no longer run.
    void CloseLinkPorts();

    // --- payload commands and setting controls (link) ----------------------------------------
    void setZoom(int win, int cmd);
    void TrackAtPoint(int16_t x, int16_t y);
    void StopTracking();
    void ToggleTracking();
    void ZoomStepIn();
    void ZoomStepOut();
    void CycleOsd();

    // --- joystick handlers (link) --------------------------------------------------------------
    void on_js_btn_down_ex(int btn, bool held);
    void on_js_btn_up_ex(int btn);
    void on_js_direction(int axis, float pos, bool yawReverse, bool pitchReverse, float gain);
    void on_js_direction_reset(int axis);
    // One poll of the joystick with the window's handlers bound to the live settings.
    void PollJoystick(const JoystickSettings& settings);

    // --- theme, language, frame, panes, control area (main window) --------------------------
    void ApplyTheme(int theme);
    void Retranslate();
    int HitTestEdges(const QPoint& globalPos) const;
    int GetResizeZone() const { return m_resizeZone; }
    void ToggleMaximized();
    void UpdateFloatingLayout();
    void PlaceStatPaneButton();
    void PlaceSidePanels();
    void PlacePlayCtrlPane();
    void PlaceTipDialogs();
    void PlaceVideoOverlay();
    void ShowDragMarker(QPoint pos, bool isEnd, QWidget* from);
    void HideDragMarkers();
    bool HasVideoSignal(int window) const;
    void SetVideoDisplayMode(int mode);
    void ShowMapPages();
    void ToggleBottomMap();
    static int CheckedButtonIndex(const QList<QAbstractButton*>& buttons);
    static void CheckButtonAt(const QList<QAbstractButton*>& buttons, int index);
    void CreateControlTabs();
    void ShowPlatformPanel(int platformType);
    void InitControlPanel();
    void OnMaxSpeedEdited(const QString& text);
    void UpdateStatusBar();

    // --- video -------------------------------------------------------------------------------
    void InitSdl();
    void CreatePlayCtrlPane();
    SdlWindowRecord* FindSdlWindowRecord(QWidget* widget);
    void RenderQueuedFrame(DecodedFrameRecord* record);
    int RecAvi(int playerHandle, int type);
    void OnReplayStarted(bool resumed);
    void OnVideo1Connected(const QString& address);
    void RefreshVideo1Addresses();
    void OnStreamTypeChanged(int index);
    void OnRecordStreamClicked();
    // Stops every player of the drawing records and closes the UDP-422 video socket (close
    // handling and destructor; a second call finds nothing running).
    void StopAllPlayers();
    // Stops the recording of one player (split tick, recording stop).
    void StopRecording(int playerHandle);
    // Releases a frame record that will not be drawn (jitter queue at destruction).
    static void FreeFrameRecord(DecodedFrameRecord* record);

    // --- telemetry ------------------------------------------------------------------------------
    void ShowPodTelemetry();
    int SaveTelemParams();
    int SaveTelemIndividuals();
    void ToggleTelemetrySaving();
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
    void OnFileSettings();                          // 0
    void OnClickedVideoWin1();                      // 1
    void OnClickedVideoWin2();                      // 2
    void OnUdpConnect();                            // 3
    void OnClickedVideoWinLR();                     // 4
    void OnClickedVideoWinTB();                     // 5
    void OnButtonCtrlPaneClicked(bool);             // 6
    void OnButtonStatPaneClicked(bool bCheck);      // 7
    void OnButtonPageNextClicked(bool);             // 8
    void OnButtonPagePrevClicked(bool);             // 9
    void OnOpenVideo1();                            // 10
    void OnOpenVideo1_manual();                     // 11
    void OnOpenVideo2();                            // 12
    void RefreshSerialPortList();                   // 13
    void OpenSerialPort();                          // 14
    void OnOpenAviFile();                           // 15
    void OnRecordVideo();                           // 16
    void OnSingleSnap();                            // 17
    void OnStartReplay();                           // 18
    void OnStopReplay();                            // 19
    void OnReplayRefreshTimeout();                  // 20
    void OnActionChartAnaTriggered();               // 21
    void on_action_telemetry_info();                // 22
    void on_action_connection();                    // 23
    void OnContSnapEnd(QString file_path);          // 24
    void OnRecAviEnd();                             // 25
    void OnNetControlUdpChanged(bool checked);      // 26
    void on_btn_setting_telemetry_info();           // 27
    void on_frame_sel_changed(bool checked);        // 28
    void on_clr_changed(int idx);                   // 29
    void on_template_changed(int idx);              // 30
    void on_fog_changed(int idx);                   // 31
    void on_dde_changed(int idx);                   // 32
    void on_zh_enable_changed(int idx);             // 33
    void on_zh_sleep_changed(int idx);              // 34
    void on_video_mode_changed(int idx);            // 35
    void on_osd_changed(int idx);                   // 36
    void on_locate_mode_changed(int idx);           // 37
    void on_scan_mode_changed_x(int idx);           // 38
    void on_scan_mode_changed_y(int idx);           // 39
    void on_toggled_ai(bool bChecked);              // 40
    void on_toggled_li(bool bChecked);              // 41
    void on_toggled_dzd(bool bChecked);             // 42
    void on_toggled_dzwx(bool bChecked);            // 43
    void on_toggled_auto_track(bool bChecked);      // 44
    void on_toggled_cw(bool bChecked);              // 45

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
    void showEvent(QShowEvent* event) override;

public:
    // Members, in declaration order. Public: the subsystems' code and the tests read them.
    QList<int> m_zoomStopTimers;
    Ui_VistrelClass ui;
    PlayerSettingsDlg* m_settingsDlg = nullptr;
    MyTransDlg* m_statPaneBtnHolder = nullptr;
    MyTransDlg* m_ctrlPaneBtnHolder = nullptr;
    MyTransDlg* m_ctrlTabsHolder = nullptr;
    QPushButton* m_btnStatPane = nullptr;
    QPushButton* m_btnCtrlPane = nullptr;
    QLabel* m_statusLabelLeft = nullptr;
    QLabel* m_statusLabelRight = nullptr;
    uint8_t m_cmdFrame[kFixedCommandFrameSize] = {};
    int m_sendTimerId = -1;
    int m_ctrlHandle = -1;
    int m_insSerialHandle = -1;
    uint8_t m_cmdIdle = 1;
    int m_navTimerId = -1;
    int m_lastCmdCode = 0;
    QElapsedTimer m_cmdThrottle;
    int m_paneSlideTimerId = 0;
    uint8_t m_carrierNav[kCarrierNavRecordSize] = {};
    common_dlg m_dlgTelemetryInfo;
    Ui_ui_telemetry_info m_uiTelemetryInfo;
    common_dlg m_dlgSeiInfo;
    Ui_ui_sei_info m_uiSeiInfo;
    common_dlg m_dlgConnection;
    Ui_ui_connection m_uiConnection;
    int m_pollTimerId = -1;
    bool m_tracking = false;
    MyTransDlg* m_statPaneHolder = nullptr;
    bool m_videoPlaying[2] = {false, false};
    bool m_videoRecording[2] = {false, false};
    bool m_videoSnapping[2] = {false, false};
    bool m_noSignal[2] = {true, true};
    int m_replayState = REPLAY_NONE;
    int m_linkState = LINK_NONE;
    uint8_t m_podTelemetry[kPodTelemetryRecordSize] = {};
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
    bool m_telemSaving = false;
    QMyPlotDlg* m_plotDlg = nullptr;
    int m_cmdStopTimerId = 0;
    MyTipDialog* m_tipVideo1 = nullptr;
    MyTipDialog* m_tipVideo2 = nullptr;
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
    bool m_video1ManualClose = false;
    QMapWidget* m_mapMain = nullptr;
    QMapWidget* m_mapBottom = nullptr;
    QToolButton* m_viewMenuBtn = nullptr;
    QList<SdlWindowRecord*> m_renderCtxs;
    MyTransDlg* m_markerOverlay = nullptr;
    QLabel* m_markerStart = nullptr;
    QLabel* m_markerEnd = nullptr;
    QAudioOutput* m_audioOutput = nullptr;
    QIODevice* m_audioDevice = nullptr;
    QPoint m_pressPos;
    int m_resizeZone = 0;
    QRect m_pressGeom;
    uint8_t* m_recv_buf_udp = nullptr;
    int m_recv_buf_udp_cap = 0;
    int m_recv_buf_udp_len = 0;
    QMutex m_recv_buf_udp_mutex;
    int m_udp422Handle = 0;
    int m_frameWidth = 1920;
    int m_frameHeight = 1080;
    int m_checkVideoTimerId = 0;
    uint8_t m_frameDrawn = 0;
    QList<DecodedFrameRecord*> m_frameQueue;
    int m_jitterTimerId = 0;
    float m_jitterFps = 0.0f;

    // Added by this implementation (not part of the original member list):
    // command-port handle of the navigation UDP input (opened at the first show), -1 when none;
    // kept so that the close handling can close it before the window is destroyed.
    int m_navUdpHandle = -1;
    // true once the splitter proportions were applied at the maximized size.
    bool m_splitterSized = false;
};
