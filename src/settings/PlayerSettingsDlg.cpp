#include "PlayerSettingsDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QTimerEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "MyAppConfig.h"
#include "MyMessageBox.h"
#include "vistrel.h"

PlayerSettingsDlg::PlayerSettingsDlg(QWidget* parent)
    : common_dlg(parent)
{
    setObjectName(QStringLiteral("PlayerSettingsDlg"));
    // Title strip (drag handle) and close button; the pages come later.
    resize(480, 160);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    m_titleStrip = new QWidget(this);
    m_titleStrip->setObjectName(QStringLiteral("widget_title"));
    m_titleStrip->setMinimumHeight(50);
    auto* h = new QHBoxLayout(m_titleStrip);
    h->setContentsMargins(9, 0, 9, 0);
    m_title = new QLabel(m_titleStrip);
    h->addWidget(m_title);
    h->addStretch(1);
    m_closeBtn = new QToolButton(m_titleStrip);
    m_closeBtn->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    h->addWidget(m_closeBtn);
    v->addWidget(m_titleStrip);
    v->addStretch(1);
    setDragWidget(m_titleStrip);
    connect(m_closeBtn, &QToolButton::clicked, this, &QDialog::close);
    retranslate();

    // The configuration record: created and loaded before any other code reads it.
    m_config = new MyAppConfig(nullptr);
    m_config->load();

    m_translatorLoaded = m_translator.load(QStringLiteral("./translations/Translation_en.qm"));
    initUi();
}

PlayerSettingsDlg::~PlayerSettingsDlg()
{
    if (m_stopTimerId)
        killTimer(m_stopTimerId);
    if (m_config) {
        m_config->save();
        delete m_config;
        m_config = nullptr;
    }
}

Vistrel* PlayerSettingsDlg::mainWindow() const
{
    return qobject_cast<Vistrel*>(parentWidget());
}

void PlayerSettingsDlg::initUi()
{
    MyAppConfig* c = m_config;
    // Values used as indices fall back to their defaults outside their ranges.
    if (c->video_display_mode < 0 || c->video_display_mode > 3)
        c->video_display_mode = 0;
    if (c->platform_type != 0 && c->platform_type != 1)
        c->platform_type = 0;
    if (c->theme != 0 && c->theme != 1)
        c->theme = 0;
    if (c->language != 0 && c->language != 1)
        c->language = 0;
    if (c->net_type != 0 && c->net_type != 1)
        c->net_type = 0;
    m_languageIndex = c->language;
    if (Vistrel* w = mainWindow())
        w->ShowPlatformPanel(c->platform_type);
}

void PlayerSettingsDlg::switchLanguage(int index)
{
    if (index == 0) {
        QApplication::removeTranslator(&m_translator);
    } else if (index == 1) {
        if (m_translatorLoaded)
            QApplication::installTranslator(&m_translator);
    }
    if (index == 0 || index == 1)
        m_languageIndex = index;
    Vistrel* w = mainWindow();
    if (w)
        w->Retranslate();
    if (w) {
        // OSD colour (index 0 until the OSD page exists) plus 8 for the English OSD.
        const uint8_t v = (m_languageIndex == 1) ? 8 : 0;
        w->SendCommand(0x37, 4, v, 0, 0);
        if (m_stopTimerId)
            killTimer(m_stopTimerId);
        m_stopTimerId = startTimer(100);
    }
}

void PlayerSettingsDlg::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == m_stopTimerId) {
        killTimer(m_stopTimerId);
        m_stopTimerId = 0;
        if (Vistrel* w = mainWindow())
            w->StopCommand(0);
        return;
    }
    common_dlg::timerEvent(event);
}

void PlayerSettingsDlg::retranslate()
{
    setWindowTitle(tr("设置"));
    m_title->setText(tr("系统设置"));
}

int PlayerSettingsDlg::languageIndex() const
{
    return m_languageIndex;
}

bool PlayerSettingsDlg::isSendSingle() const
{
    return m_config && m_config->send_single;
}

bool PlayerSettingsDlg::isTelemetrySendPeriodic() const
{
    // The check box starts unticked and no page offers it yet.
    return false;
}

JoystickSettings PlayerSettingsDlg::joystickSettings() const
{
    JoystickSettings s;
    if (!m_config)
        return s;
    s.enable = m_config->js_enable;
    s.yawReverse = m_config->js_yaw_reverse;
    s.pitchReverse = m_config->js_pitch_reverse;
    const int v = qBound(0, m_config->js_sensitivity, 20);
    s.sensitivity = float(v) / 20.0f;
    return s;
}

void PlayerSettingsDlg::on_recv_single_frame(unsigned short id, const unsigned char* body, int length)
{
    Q_UNUSED(body);
    qDebug() << "settings reply" << id << length << "(no settings pages yet)";
}

void PlayerSettingsDlg::sendOsdItems() {}
void PlayerSettingsDlg::sendOsdColorLanguage() {}
void PlayerSettingsDlg::saveOsdItems() {}
void PlayerSettingsDlg::queryOsdState() {}

void PlayerSettingsDlg::on_js_connect_change(bool connected, int buttons, int productId, int capabilities)
{
    Q_UNUSED(buttons);
    Q_UNUSED(productId);
    Q_UNUSED(capabilities);
    qDebug("vkdbg**is_connect = %s", connected ? "true" : "false");
}

void PlayerSettingsDlg::onJoystickButton(int button)
{
    Q_UNUSED(button);
}

int PlayerSettingsDlg::onJoystickAxis(int axis, float value)
{
    Q_UNUSED(axis);
    Q_UNUSED(value);
    return -1;
}

void PlayerSettingsDlg::closeEvent(QCloseEvent* event)
{
    common_dlg::closeEvent(event);
}

namespace {
bool chooseDir(QWidget* parent, QString* field)
{
    const QString dir = QFileDialog::getExistingDirectory(parent, QString(), *field);
    if (dir.isEmpty())
        return false;
    *field = dir;
    return true;
}
} // namespace

void PlayerSettingsDlg::chooseRecordDir()
{
    chooseDir(this, &m_config->default_video_saving_directory);
}

void PlayerSettingsDlg::choosePhotoDir()
{
    chooseDir(this, &m_config->default_record_open_directory);
}

void PlayerSettingsDlg::chooseTelemetryDir()
{
    chooseDir(this, &m_config->default_telemetry_saving_directory);
}

void PlayerSettingsDlg::setSbusChannels()
{
    Vistrel* w = mainWindow();
    if (!w || w->GetLinkState() == LINK_NONE) {
        MyMessageBox::information(this, tr("警告"), tr("请先连接串口！"), QDialogButtonBox::Ok);
        return;
    }
    qWarning() << "SBUS channel page is not available in this build";
}
