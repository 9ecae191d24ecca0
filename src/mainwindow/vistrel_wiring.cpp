// Third set-up step: signal wiring, keyboard shortcuts, language and title, link type, local
// address, speeds and control values, maximized show, splitter proportions, start states and
// the map documents' background preload.
#include "vistrel.h"

#include <QPointer>

#include <QAction>
#include <QComboBox>
#include <QHostAddress>
#include <QKeySequence>
#include <QLineEdit>
#include <QNetworkAddressEntry>
#include <QNetworkInterface>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSplitter>
#include <QScreen>
#include <QStackedWidget>
#include <QWindow>

#include "MyAppConfig.h"
#include "PlayerSettingsDlg.h"
#include "QMapWidget.h"
#include "SwitchControl.h"

QString Vistrel::IpPrefix(const QString& text)
{
    const int dot = text.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? text : text.left(dot);
}

QStringList Vistrel::LocalIpv4Addresses()
{
    // The interfaces' own addresses: a host-name look-up gives only loopback on many Linux
    // hosts and may block on the network.
    QStringList out;
    const auto ifaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& ni : ifaces) {
        if (!(ni.flags() & QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry& e : ni.addressEntries()) {
            const QHostAddress a = e.ip();
            if (a.protocol() == QAbstractSocket::IPv4Protocol)
                out << a.toString();
        }
    }
    return out;
}

int Vistrel::MatchLocalAddress(const QString& device, const QStringList& addresses)
{
    const QString want = IpPrefix(device);
    for (int i = 0; i < addresses.size(); ++i) {
        if (IpPrefix(addresses.at(i)) == want)
            return i;
    }
    return -1;
}

QStringList Vistrel::LocalAddressChoices(const QStringList& addresses, const QString& device)
{
    if (QHostAddress(device).isLoopback())
        return addresses;
    QStringList out;
    for (const QString& a : addresses)
        if (!QHostAddress(a).isLoopback())
            out << a;
    return out.isEmpty() ? addresses : out;
}

void Vistrel::InitConnections()
{
    MyAppConfig* cfg = AppConfig();
    Ui_ui_connection& c = m_uiConnection;

    // Tool-bar actions and the first panel buttons.
    connect(m_uiSeiInfo.pushButton, &QPushButton::clicked, this, [this] { OnRecordStreamClicked(); });
    connect(ui.action_fileSettings, &QAction::triggered, this, &Vistrel::OnFileSettings);
    connect(ui.action_videoWin1, &QAction::triggered, this, &Vistrel::OnClickedVideoWin1);
    connect(ui.action_videoWin2, &QAction::triggered, this, &Vistrel::OnClickedVideoWin2);
    connect(c.pushButton_26, &QPushButton::clicked, this, &Vistrel::OnUdpConnect);
    connect(ui.action_videoWinLR, &QAction::triggered, this, &Vistrel::OnClickedVideoWinLR);
    connect(ui.action_videoWinTB, &QAction::triggered, this, &Vistrel::OnClickedVideoWinTB);
    connect(ui.action_fileOpenAvi, &QAction::triggered, this, &Vistrel::OnOpenAviFile);
    connect(ui.action_ctrlRec, &QAction::triggered, this, &Vistrel::OnRecordVideo);
    connect(ui.action_ctrlSingleSnap, &QAction::triggered, this, &Vistrel::OnSingleSnap);

    // Shortcuts act through the actions. The window holds the two actions as well, so that
    // their keys also work while the tool bars are hidden (full screen, F8): a shortcut acts
    // only while one of its action's widgets is visible.
    ui.action_ctrlSingleSnap->setShortcut(QKeySequence(Qt::Key_F10));
    ui.action_ctrlRec->setShortcut(QKeySequence(Qt::Key_F9));
    addAction(ui.action_ctrlSingleSnap);
    addAction(ui.action_ctrlRec);

    // The other actions, panel buttons, replay buttons, setting combos and switches.
    connect(ui.action_chartAna, &QAction::triggered, this, &Vistrel::OnActionChartAnaTriggered);
    connect(ui.action_telemetry_info, &QAction::triggered, this, &Vistrel::on_action_telemetry_info);
    connect(ui.action_sei, &QAction::triggered, this, [this] { ShowSeiPanel(); });
    connect(ui.action_connection, &QAction::triggered, this, &Vistrel::on_action_connection);
    connect(ui.action_map, &QAction::triggered, this, [this] { ShowMapPages(); });
    connect(ui.m_btnPagePrev, &QPushButton::clicked, this, &Vistrel::OnButtonPagePrevClicked);
    connect(ui.m_btnPageNext, &QPushButton::clicked, this, &Vistrel::OnButtonPageNextClicked);
    connect(c.pushButton_22, &QPushButton::clicked, this, &Vistrel::OnOpenVideo1_manual);
    connect(c.pushButton_23, &QPushButton::clicked, this, &Vistrel::OnOpenVideo2);
    connect(c.pushButton_24, &QPushButton::clicked, this, &Vistrel::RefreshSerialPortList);
    connect(c.pushButton_25, &QPushButton::clicked, this, &Vistrel::OpenSerialPort);
    connect(m_btnPlay, &QPushButton::clicked, this, &Vistrel::OnStartReplay);
    connect(m_btnStop, &QPushButton::clicked, this, &Vistrel::OnStopReplay);
    connect(c.radioButton_13, &QRadioButton::toggled, this, &Vistrel::OnNetControlUdpChanged);
    const auto activated = QOverload<int>::of(&QComboBox::activated);
    connect(ui.comboBox_4, activated, this, &Vistrel::on_clr_changed);
    connect(ui.comboBox_3, activated, this, &Vistrel::on_template_changed);
    connect(ui.comboBox_7, activated, this, &Vistrel::on_fog_changed);
    connect(ui.comboBox_5, activated, this, &Vistrel::on_dde_changed);
    connect(ui.comboBox_8, activated, this, &Vistrel::on_zh_enable_changed);
    connect(ui.comboBox_9, activated, this, &Vistrel::on_zh_sleep_changed);
    connect(ui.comboBox_10, activated, this, &Vistrel::on_video_mode_changed);
    connect(ui.comboBox_11, activated, this, &Vistrel::on_osd_changed);
    connect(ui.comboBox_13, activated, this, &Vistrel::on_locate_mode_changed);
    connect(ui.comboBox_14, activated, this, &Vistrel::on_scan_mode_changed_x);
    connect(ui.comboBox_15, activated, this, &Vistrel::on_scan_mode_changed_y);
    connect(ui.widget_3, SIGNAL(toggled(bool)), this, SLOT(on_toggled_ai(bool)));
    connect(ui.widget_81, SIGNAL(toggled(bool)), this, SLOT(on_toggled_li(bool)));
    connect(ui.widget, SIGNAL(toggled(bool)), this, SLOT(on_toggled_dzd(bool)));
    connect(ui.widget_2, SIGNAL(toggled(bool)), this, SLOT(on_toggled_dzwx(bool)));
    connect(ui.widget_4, SIGNAL(toggled(bool)), this, SLOT(on_toggled_auto_track(bool)));
    connect(ui.widget_8, SIGNAL(toggled(bool)), this, SLOT(on_toggled_cw(bool)));

    // Language (re-translates every form and sends the OSD language setting).
    m_settingsDlg->switchLanguage(cfg->language);

    // Title.
    setWindowTitle(cfg->app_title);

    // External navigation port lists; the fastest rate is the default.
    FillSerialPortCombo(c.cbb_ctrlSerialNo_2);
    FillBaudRateCombo(c.cbb_ctrlSerialBaudRate_2);
    c.cbb_ctrlSerialBaudRate_2->setCurrentIndex(c.cbb_ctrlSerialBaudRate_2->count() - 1);

    // The external navigation port buttons.
    connect(c.pushButton_27, &QPushButton::clicked, this, [this] { RefreshInsSerialPortList(); });
    connect(c.pushButton_28, &QPushButton::clicked, this, [this] { OpenInsSerialPort(); });

    // Network link type (a configured value other than 0 or 1 falls back to UDP).
    const int netType = (cfg->net_type == 1) ? 1 : 0;
    CheckButtonAt({c.radioButton_13, c.radioButton_14}, netType);
    OnNetControlUdpChanged(c.radioButton_13->isChecked());

    // Local IPv4 addresses (loopback only where nothing else fits); the one in the device's
    // network becomes current.
    const QStringList locals = LocalAddressChoices(LocalIpv4Addresses(), c.cbb_ctrlConnIpAddr->text());
    c.comboBox->addItems(locals);
    {
        QStringList entries;
        for (int i = 0; i < c.comboBox->count(); ++i)
            entries << c.comboBox->itemText(i);
        const int at = MatchLocalAddress(c.cbb_ctrlConnIpAddr->text(), entries);
        if (at >= 0)
            c.comboBox->setCurrentIndex(at);
    }

    // Servo guidance speeds.
    ui.lineEdit->setText(cfg->azimuth_speed);
    ui.lineEdit_2->setText(cfg->pitch_speed);

    // Speed slider range.
    ui.horizontalSlider->setMaximum(cfg->max_speed);
    ui.horizontalSlider->setPageStep(0);

    // Maximum speed field; its handler puts the slider in the middle of its range.
    connect(ui.lineEdit_3, &QLineEdit::textChanged, this, [this](const QString& t) { OnMaxSpeedEdited(t); });
    const QString maxText = QString::asprintf("%d", cfg->max_speed);
    const bool unchanged = ui.lineEdit_3->text() == maxText;
    ui.lineEdit_3->setText(maxText);
    // The form's own default text may already equal the configured value, in which case no
    // change signal comes: the slider still starts in the middle of its range.
    if (unchanged)
        OnMaxSpeedEdited(maxText);

    // Control values (setting an index emits no activated, so nothing is sent).
    auto setIndex = [](QComboBox* box, int index) {
        box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
    };
    setIndex(ui.comboBox_4, cfg->ir_pseudo_color_band);
    setIndex(ui.comboBox_2, cfg->vl_zoom_level);
    setIndex(ui.comboBox_6, cfg->lrf_cycle);
    setIndex(ui.comboBox_3, cfg->template_type);

    // The control area starts hidden.
    ui.tabWidget->hide();

    // Maximized show (runs the first-show handling). Without a window manager (a bare X
    // server) nobody maximizes the window, so it takes the screen's work area first; with one,
    // that is the size the window manager gives it anyway. The geometry is set before the
    // show: a geometry change after it would drop the maximized state.
    FitMinimumToScreen();
    if (QScreen* s = screen())
        setGeometry(s->availableGeometry());
    showMaximized();

    // Splitter proportions, once the window has its maximized size.
    ApplySplitterProportions();

    // Start states of the AI detection.
    ui.radioButton_15->setChecked(true);
    ui.radioButton_17->setChecked(true);
    ui.widget_3->setToggle(true);

    // Map documents load in the background.
    QMapWidget::startEarthPreload();
}

void Vistrel::WireMap(QMapWidget* map)
{
    // The map's geo commands go straight to the payload link (nothing once the link is gone:
    // the window's children are destroyed one after another).
    QPointer<PayloadLink> payload = m_link;
    MapCommandLink link;
    link.sendData = [payload](const void* holder, uint8_t code, const uint8_t* data, int len) {
        if (payload)
            payload->Hold(holder, [&]() { payload->SendCommandData(code, data, len); });
    };
    link.stop = [payload](const void* holder, uint8_t code) {
        if (payload)
            payload->StopHeld(holder, code);
    };
    map->setCommandLink(std::move(link));
    // The map's own controls keep out of the panes and edge buttons floating over it.
    map->setCoverProvider([this]() { return FloatingHolderRects(); });
}

void Vistrel::ApplySplitterProportions()
{
    if (m_splitterSized)
        return;
    const int w = width();
    ui.splitter_2->setSizes({(w - 530) * 100, 530 * 100});
    // Done once the window has the screen's work-area width (maximized); until then each resize
    // applies it again with the new width.
    QScreen* screen = windowHandle() ? windowHandle()->screen() : nullptr;
    const QRect avail = screen ? screen->availableGeometry() : QRect();
    if (avail.isValid() && w >= avail.width())
        m_splitterSized = true;
}
