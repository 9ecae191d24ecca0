// Main window lifecycle: construction, the second set-up step, first show, automatic
// connection, close handling, destruction and the four tool-bar slots that open dialogs.
#include "vistrel.h"
#include "link_recv_callbacks.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStatusBar>
#include <QStyle>
#include <QRegion>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include "MyAppConfig.h"
#include "MyTransDlg.h"
#include "MyTipDialog.h"
#include "PlayerSettingsDlg.h"
#include "QMyPlotDlg.h"
#include "QMyVideoWidget.h"
#include "SdlWindowRecord.h"
#include "app_hooks.h"
#include "app_resources.h"
#include "glyph_fallback.h"
#include "typed_fields.h"
#include <streamplayer.h>

Vistrel* Get_Main_Window()
{
    return static_cast<Vistrel*>(g_main_window.load());
}

namespace {
const char* kPaneButtonStyle =
    "#%1{\n\tbackground-color: rgba(150,150,150,150);\n\tcolor: white;\n}\n"
    "#%1:hover{\n\tbackground-color: rgba(126, 206, 244, 150);\n}\n";

QFont PaneButtonFont()
{
    QFont f;
    f.setFamily(QStringLiteral("OCR A Std"));
    f.setPointSize(12);
    f.setBold(true);
    return f;
}
} // namespace

Vistrel::Vistrel(QWidget* parent)
    : QMainWindow(parent)
    , m_dlgTelemetryInfo(this)
    , m_dlgSeiInfo(this)
    , m_dlgConnection(this)
{
    // Every text the station draws shows its degree-Celsius signs, whatever its font.
    Install_Sign_Fallback_Style();
    // Initial member values are given in the class. The payload link reads the settings it
    // depends on live, through the settings dialog once there is one.
    m_link = new PayloadLink(this);
    PayloadLink::Sources sources;
    sources.sendSingle = [this] { return IsSendSingle(); };
    sources.navSendPeriodic = [this] { return m_settingsDlg && m_settingsDlg->isTelemetrySendPeriodic(); };
    sources.sendPeriodMs = [this] { return AppConfig() ? AppConfig()->send_period_ms : 40; };
    sources.recvTelemetry = [this] { return AppConfig() && AppConfig()->recv_telemetry; };
    sources.recvPort = [this] { return AppConfig() ? AppConfig()->recv_port : 0; };
    // Whichever video window is dragged: each asks for a speed on every mouse move.
    sources.videoDragging = [this] {
        for (QMyVideoWidget* v : {ui.videoWin1, ui.videoWin2})
            if (v && v->isDragging())
                return true;
        return false;
    };
    sources.onReply = [this](uint16_t id, const uint8_t* body, int size) {
        if (m_settingsDlg)
            m_settingsDlg->on_recv_single_frame(id, body, size);
    };
    m_link->SetSources(std::move(sources));
    connect(m_link, &PayloadLink::controlLinkLost, this, &Vistrel::OnControlLinkLost);
    // A closed link takes what its records said with it.
    connect(m_link, &PayloadLink::controlLinkClosed, this, [this] { m_trackingRecord.invalidate(); });
    connect(m_link, &PayloadLink::tcpConnectFinished, this, &Vistrel::FinishTcpConnect);

    // The main form (its images are compiled into the program).
    InitAppResources();
    ui.setupUi(this);
    m_formMinimum = minimumSize();

    // Window icon (run-time file; a missing file gives an empty icon).
    setWindowIcon(QIcon(QStringLiteral("res:icon_app.png")));

    // Tool-bar spacing.
    ui.mainToolBar->layout()->setSpacing(5);
    ui.toolBar_2->layout()->setSpacing(5);

    // The video widgets send their gestures through the window; each learns its own video
    // window (and its number) from that window's set-up.
    ui.videoWin1->setMainWindow(this);
    ui.videoWin2->setMainWindow(this);

    // Control page 0; the status pane starts hidden.
    ui.tabWidget->setCurrentIndex(0);
    ui.widget_stat->hide();

    // The 100 ms poll timer, the only QObject timer started here.
    m_pollTimerId = startTimer(100, Qt::CoarseTimer);

    // The two video windows are not resized against each other by hand.
    if (QSplitterHandle* h = ui.splitter->handle(1))
        h->setEnabled(false);

    // Frame / gyro choice of the control page; checked before it is connected.
    auto* frameGroup = new QButtonGroup(this);
    frameGroup->setExclusive(true);
    frameGroup->addButton(ui.radioButton_13);
    frameGroup->addButton(ui.radioButton_14);
    ui.radioButton_13->setChecked(true);
    connect(ui.radioButton_13, &QAbstractButton::toggled, this, &Vistrel::on_frame_sel_changed);

    // Frameless window. Hover moves over any of its children reach the window, which
    // shows the resize cursor near its edges (QMainWindow turns hover on for its own
    // separators too; the edge cursor must not depend on that).
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_Hover);

    // Both tool bars move into the title strip.
    auto* barLayout = new QHBoxLayout(ui.test_4);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->addWidget(ui.mainToolBar);
    barLayout->addWidget(ui.toolBar_2);

    // View-layout menu on a tool button at the end of the main tool bar.
    auto* viewMenu = new QMenu(this);
    viewMenu->addAction(ui.action_videoWin1);
    viewMenu->addAction(ui.action_videoWin2);
    viewMenu->addAction(ui.action_videoWinLR);
    viewMenu->addAction(ui.action_videoWinTB);
    m_viewMenuBtn = new QToolButton(this);
    m_viewMenuBtn->setMenu(viewMenu);
    m_viewMenuBtn->setPopupMode(QToolButton::InstantPopup);
    m_viewMenuBtn->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_viewMenuBtn->setIcon(QIcon(QStringLiteral("res:show_video.png")));
    ui.mainToolBar->addWidget(m_viewMenuBtn);

    // The strip's spacer only takes the room the bars leave: on a narrow window the bars get
    // the width first (see FitTitleBars), on a wide one the spacer still fills the rest.
    ui.horizontalSpacer->changeSize(0, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);

    // The control pages scroll where the window is too short for them (a small screen): the
    // bar shows only then.
    KeepControlPagesWhole();

    // Title-strip buttons.
    ui.toolButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    connect(ui.toolButton, &QToolButton::clicked, this, &QWidget::close);
    ui.toolButton_2->setIcon(style()->standardIcon(QStyle::SP_TitleBarNormalButton));
    connect(ui.toolButton_2, &QToolButton::clicked, this, [this] { ToggleMaximized(); });
    ui.toolButton_3->setIcon(style()->standardIcon(QStyle::SP_TitleBarMinButton));
    connect(ui.toolButton_3, &QToolButton::clicked, this, &QWidget::showMinimized);

    // Bottom map pane and the AI-detection group start hidden.
    ui.widget_5->hide();
    ui.groupBox_30->hide();

    // Video drawing; a live stream that ends by itself is reported to the window.
    InitSdl();
    SetStreamEndCallback(Stream_End_Callback);
}

MyAppConfig* Vistrel::AppConfig() const
{
    return m_settingsDlg ? m_settingsDlg->m_config : nullptr;
}

void Vistrel::InitDialogs()
{
    // The status pane floats in its own translucent holder from now on.
    m_statPaneHolder = new MyTransDlg(ui.centralWidget);
    ui.widget_stat->setParent(m_statPaneHolder);
    ui.widget_stat->setVisible(true);

    // Settings dialog: creates and loads the configuration record.
    m_settingsDlg = new PlayerSettingsDlg(this);
    WatchCloseWhileSettingsOpen();
    MyAppConfig* cfg = AppConfig();

    // View layout from the configuration.
    switch (cfg->video_display_mode) {
    case 1: ui.action_videoWin2->setChecked(true); break;
    case 2: ui.action_videoWinLR->setChecked(true); break;
    case 3: ui.action_videoWinTB->setChecked(true); break;
    default: ui.action_videoWin1->setChecked(true); break;
    }
    SetVideoDisplayMode(cfg->video_display_mode);

    // Theme.
    ApplyTheme(cfg->theme);

    // Jitter-buffer rate (held to at least 1 frame per second).
    {
        JitterSettings js;
        js.startCount = cfg->cache_frame_count_start;
        js.maxCount = cfg->cache_frame_count_max;
        js.fpsInit = cfg->show_fps_init;
        js.fpsModify = cfg->show_fps_modify;
        js.fpsMin = cfg->show_fps_min;
        for (VideoWindow& v : m_video)
            v.frameQueue().setSettings(js);
    }

    // Side tabs of the control area.
    m_ctrlTabsHolder = new MyTransDlg(ui.widget_video);
    m_ctrlTabsHolder->setGeometry(0, 0, 20, 200);
    m_ctrlTabsHolder->show();
    CreateControlTabs();

    // Set-telemetry panel.
    m_uiTelemetryInfo.setupUi(&m_dlgTelemetryInfo);
    m_dlgTelemetryInfo.setDragWidget(m_uiTelemetryInfo.widget_30);
    m_uiTelemetryInfo.toolButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    connect(m_uiTelemetryInfo.toolButton, &QToolButton::clicked, &m_dlgTelemetryInfo, &QDialog::close);
    connect(m_uiTelemetryInfo.pushButton, &QPushButton::clicked, this,
            &Vistrel::on_btn_setting_telemetry_info);

    // Telemetry-information panel (modeless).
    m_uiSeiInfo.setupUi(&m_dlgSeiInfo);
    m_dlgSeiInfo.setDragWidget(m_uiSeiInfo.widget_30);
    m_uiSeiInfo.toolButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    connect(m_uiSeiInfo.toolButton, &QToolButton::clicked, &m_dlgSeiInfo, &QWidget::hide);

    // Connection panel.
    m_uiConnection.setupUi(&m_dlgConnection);
    m_dlgConnection.setDragWidget(m_uiConnection.widget_30);
    m_uiConnection.toolButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    connect(m_uiConnection.toolButton, &QToolButton::clicked, &m_dlgConnection, &QDialog::close);

    // The numbers typed into the forms; the set-telemetry panel's start values into the record.
    RegisterTypedFields();
    on_btn_setting_telemetry_info();

    // Status bar texts.
    m_statusLabelLeft = new QLabel;
    m_statusLabelRight = new QLabel;
    statusBar()->addWidget(m_statusLabelLeft, 0);
    statusBar()->addPermanentWidget(m_statusLabelRight, 0);
    UpdateStatusBar();

    // Replay pane.
    CreatePlayCtrlPane();

    // The two video windows, alike but for what only the first has: the recent addresses,
    // the sound, the stream's metadata, the UDP-422 socket, the replays, the recording clock in
    // its (wider) tip and the connect at start-up.
    SetUpVideoWindows();

    // Control-panel and connection-panel fields from the configuration.
    InitControlPanel();
}

void Vistrel::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    FitMinimumToScreen();
    if (m_markerOverlay)
        return;
    if (QWindow* handle = windowHandle())
        connect(handle, &QWindow::screenChanged, this, &Vistrel::FitMinimumToScreen);

    // Drag-marker overlay.
    m_markerOverlay = new MyTransDlg(this);
    m_markerStart = new QLabel(m_markerOverlay);
    m_markerStart->setGeometry(0, 0, 40, 40);
    m_markerEnd = new QLabel(m_markerOverlay);
    m_markerEnd->setGeometry(0, 0, 24, 24);
    // Each marker is shaped to what is painted of it (the ring and the disc): the overlay
    // hides no more of the video than that.
    m_markerStart->setMask(QRegion(2, 2, 36, 36, QRegion::Ellipse) - QRegion(6, 6, 28, 28, QRegion::Ellipse));
    m_markerEnd->setMask(QRegion(0, 0, 24, 24, QRegion::Ellipse));
    m_markerStart->hide();
    m_markerEnd->hide();

    // Status-pane edge button.
    m_statPaneBtnHolder = new MyTransDlg(ui.widget_video);
    m_statPaneBtnHolder->setGeometry(0, 0, 20, 40);
    m_statPaneBtnHolder->show();
    m_btnStatPane = new QPushButton(m_statPaneBtnHolder);
    m_btnStatPane->setObjectName(QStringLiteral("m_btnStatPane"));
    m_btnStatPane->setGeometry(m_statPaneBtnHolder->geometry());
    m_btnStatPane->show();
    m_btnStatPane->setStyleSheet(QString::fromLatin1(kPaneButtonStyle).arg("m_btnStatPane"));
    m_btnStatPane->setFont(PaneButtonFont());
    connect(m_btnStatPane, &QPushButton::clicked, this, &Vistrel::OnButtonStatPaneClicked);

    // Control-pane edge button.
    m_ctrlPaneBtnHolder = new MyTransDlg(ui.widget_video);
    m_ctrlPaneBtnHolder->setGeometry(0, 0, 20, 40);
    m_ctrlPaneBtnHolder->show();
    m_btnCtrlPane = new QPushButton(m_ctrlPaneBtnHolder);
    m_btnCtrlPane->setObjectName(QStringLiteral("m_btnCtrlPane"));
    m_btnCtrlPane->setGeometry(m_ctrlPaneBtnHolder->geometry());
    m_btnCtrlPane->show();
    m_btnCtrlPane->setStyleSheet(QString::fromLatin1(kPaneButtonStyle).arg("m_btnCtrlPane"));
    m_btnCtrlPane->setText(QStringLiteral("<"));
    m_btnCtrlPane->setFont(PaneButtonFont());
    connect(m_btnCtrlPane, &QPushButton::clicked, this, &Vistrel::OnButtonCtrlPaneClicked);

    // Everything floating takes its place from the first show on: the window has its size
    // already, so no resize or move may follow to place it. Once the window is on the screen,
    // again.
    UpdateFloatingLayout();
    PlaceSidePanels();
    WatchFirstExposure();

    MyAppConfig* cfg = AppConfig();
    if (!cfg)
        return;

    // Automatic connection 2 s after the first show.
    if (cfg->play_video_on_start)
        QTimer::singleShot(2000, this, [this] { AutoConnect(); });

    // Navigation UDP input, or no navigation page.
    if (cfg->recv_telemetry) {
        m_link->OpenNavUdpInput();
    } else if (ui.stackedWidget->indexOf(ui.page_3) >= 0) {
        ui.stackedWidget->removeWidget(ui.page_3);
    }
}

void Vistrel::AutoConnect()
{
    for (VideoWindow& v : m_video)
        if (v.setup().connectsOnStart && !v.playing)
            v.Toggle();
    if (m_link->GetLinkState() == LINK_NONE)
        OnUdpConnect();
}

void Vistrel::closeEvent(QCloseEvent* event)
{
    // A firmware upgrade is not cut without the operator's word.
    if (!ConfirmCloseDuringUpgrade()) {
        event->ignore();
        return;
    }
    // The window closes; the event loop ends once control returns to it.
    QMainWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    CloseHandling();
    Station_Closed();
}

void Vistrel::CloseHandling()
{
    // Timers of the link and the window's other QObject timers stop here, so no tick runs
    // between the close and the destruction.
    m_link->StopSendTimers();
    m_link->KillStopTimers();

    // Library threads post to the window no more: clear the pointer first, then close every
    // port (control link, navigation serial port, navigation UDP input, UDP-422 socket) and
    // stop every player; each close returns only when its callback can no longer run.
    if (g_main_window.load() == this)
        Set_Main_Window(nullptr);
    CloseLinkPorts();
    FinishRecordingsAtClose();  // every recording file is complete before its player stops
    StopAllPlayers();

    // Panel values into the configuration record (the file is written at destruction).
    MyAppConfig* cfg = AppConfig();
    if (!cfg)
        return;
    const Ui_ui_connection& c = m_uiConnection;
    // A typed number is kept where the field holds a value it takes; a field left empty or
    // holding what no run could use keeps the stored value.
    auto keepTyped = [this](QLineEdit* field, int* stored) {
        double v = 0;
        if (m_typedFields && m_typedFields->peek(field, &v))
            *stored = int(v);
    };
    keepTyped(c.le_ctrlVideoIpPort1, &cfg->video1_port);
    // For the UDP stream types the field shows only the host derived from the configured
    // address; that derived text never replaces the address itself.
    cfg->video2_play_address = Video2AddressToStore();
    keepTyped(c.le_ctrlVideoIpPort2, &cfg->video2_port);
    cfg->serial_port = c.cbb_ctrlSerialNo->currentText();
    cfg->baudrate = c.cbb_ctrlSerialBaudRate->currentText();
    cfg->net_type = CheckedButtonIndex({c.radioButton_13, c.radioButton_14});
    cfg->video_type = c.cbb_stream_type->currentIndex();
    cfg->destination_address = c.cbb_ctrlConnIpAddr->text();
    keepTyped(c.cbb_ctrlConnIpPort, &cfg->destination_port);
    keepTyped(c.cbb_ctrlConnLocalPort, &cfg->local_bind_port);
    keepTyped(ui.lineEdit_3, &cfg->max_speed);
    cfg->ir_pseudo_color_band = ui.comboBox_4->currentIndex();
    cfg->vl_zoom_level = ui.comboBox_2->currentIndex();
    cfg->lrf_cycle = ui.comboBox_6->currentIndex();
    cfg->template_type = ui.comboBox_3->currentIndex();
}

void Vistrel::CloseForExit()
{
    // No window is closed or hidden here: the library that is ending the process may have left
    // its widgets (the web view) half made, and the exit handlers of its statics have run.
    MyAppConfig* cfg = AppConfig();
    if (QThread::currentThread() == thread()) {
        if (m_settingsDlg && m_settingsDlg->isVisible())
            m_settingsDlg->storeWidgetValues();
        CloseHandling();
    }
    if (cfg)
        cfg->save();
}

Vistrel::~Vistrel()
{
    // Anything still running stops before the members go: a window destroyed without a close
    // (tests, an aborted start) must not leave a port or player posting to it.
    UnwatchCloseWhileSettingsOpen();
    if (g_main_window.load() == this)
        Set_Main_Window(nullptr);
    CloseLinkPorts();
    StopAllPlayers();

    // Replay clock.
    delete m_replayTimer;
    m_replayTimer = nullptr;

    // Telemetry files.
    if (m_telemDatFile) { m_telemDatFile->close(); delete m_telemDatFile; m_telemDatFile = nullptr; }
    if (m_telemCsvFile) { m_telemCsvFile->close(); delete m_telemCsvFile; m_telemCsvFile = nullptr; }

    // Owned widgets and the settings dialog (whose destruction writes "appCfg.ini").
    delete m_statusLabelRight;
    m_statusLabelRight = nullptr;
    delete m_statusLabelLeft;
    m_statusLabelLeft = nullptr;
    delete m_statPaneHolder;
    m_statPaneHolder = nullptr;
    delete m_settingsDlg;
    m_settingsDlg = nullptr;
    delete m_playCtrlHolder;
    m_playCtrlHolder = nullptr;

    // Frames still waiting in the windows' pacing queues.
    for (VideoWindow& v : m_video)
        v.DropFrameQueue();
    ReleaseVideoResources();
}

void Vistrel::OnFileSettings()
{
    qDebug() << "函数：OnFileSettings";
    if (m_settingsDlg)
        m_settingsDlg->exec();
}

void Vistrel::OnActionChartAnaTriggered()
{
    if (!m_plotDlg)
        m_plotDlg = new QMyPlotDlg(this);
    if (!m_plotDlg->isVisible())
        m_plotDlg->show();
    m_plotDlg->retranslate();
}

void Vistrel::on_action_telemetry_info()
{
    m_uiTelemetryInfo.retranslateUi(&m_dlgTelemetryInfo);
    m_dlgTelemetryInfo.exec();
}

void Vistrel::on_action_connection()
{
    m_uiConnection.retranslateUi(&m_dlgConnection);
    Ui_ui_connection& c = m_uiConnection;
    for (const VideoWindow& v : m_video)
        v.setup().connectButton->setText(v.playing ? tr("关闭") : tr("连接"));
    const int linkState = m_link->GetLinkState();
    c.pushButton_25->setText(linkState == LINK_SERIAL ? tr("断开") : tr("连接"));
    c.pushButton_28->setText(m_link->InsSerialOpen() ? tr("断开") : tr("连接"));
    c.pushButton_26->setText(linkState == LINK_UDP || linkState == LINK_TCP ? tr("断开")
                                                                                : tr("连接"));
    m_dlgConnection.exec();
}

void Vistrel::ShowSeiPanel()
{
    m_dlgSeiInfo.show();
}
