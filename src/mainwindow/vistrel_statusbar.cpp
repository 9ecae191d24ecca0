// The control area's side tabs and platform scan group, the start-up filling of the control
// page and the connection panel, the speed slider's range, and the status bar texts.
#include "vistrel.h"
#include "typed_fields.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTabWidget>
#include <algorithm>
#include <climits>

#include "MyAppConfig.h"
#include "MyTransDlg.h"
#include "PlayerSettingsDlg.h"
#include "frame_layout.h"

void Vistrel::CreateControlTabs()
{
    if (!m_ctrlTabsHolder)
        return;
    if (m_ctrlTabsHolder->objectName().isEmpty())
        m_ctrlTabsHolder->setObjectName(QStringLiteral("m_ctrlTabsHolder"));  // for the style sheets
    for (QObject* child : m_ctrlTabsHolder->children())
        child->deleteLater();
    const int lang = m_settingsDlg ? m_settingsDlg->languageIndex() : 0;
    if (lang == 0) {
        const char* texts[2] = {"控\n制", "扩\n展\n控\n制"};
        for (int i = 0; i < 2; ++i) {
            auto* b = new QPushButton(m_ctrlTabsHolder);
            b->setGeometry(0, i * 100, m_ctrlTabsHolder->width(), 100);
            b->show();
            b->setText(QString::fromUtf8(texts[i]));
            connect(b, &QPushButton::clicked, this, [this, i] { ui.tabWidget->setCurrentIndex(i); });
        }
        m_ctrlTabsHolder->setStyleSheet(QStringLiteral(
            "QPushButton{\n\tbackground-color: rgba(150,150,150,150);\n\tcolor: white;\n"
            "\tfont: 700 10pt \"Microsoft YaHei UI\";\n}\n"
            "QPushButton:hover{\n\tbackground-color: rgba(126, 206, 244, 150);\n}\n"));
        return;
    }
    auto* tabs = new QTabWidget(m_ctrlTabsHolder);
    tabs->setGeometry(m_ctrlTabsHolder->rect());
    tabs->show();
    tabs->setTabPosition(QTabWidget::East);
    tabs->addTab(new QPushButton, QStringLiteral("Control"));
    tabs->addTab(new QPushButton, QStringLiteral("Extended Control"));
    tabs->setStyleSheet(QStringLiteral(
        "\t\t\tQTabBar::tab{background-color:rgba(150,150,150,150);color:white;padding:5px;}"
        "\t\t\tQTabBar::tab:hover{background-color:rgba(126, 206, 244, 150);}"
        "\t\t\tQTabBar::tab:selected{background-color:rgba(126, 206, 244, 150);}"
        "\t\t\tQTabWidget::pane{border:0px;}"));
    connect(tabs, &QTabWidget::currentChanged, this, [this](int i) { ui.tabWidget->setCurrentIndex(i); });
}

void Vistrel::ShowPlatformPanel(int platformType)
{
    if (platformType != 0 && platformType != 1)
        platformType = 0;
    ui.groupBox_36->hide();
    ui.groupBox_33->hide();
    (platformType == 0 ? ui.groupBox_36 : ui.groupBox_33)->show();
    ui.pushButton_109->setVisible(platformType == 0);
}

void Vistrel::InitControlPanel()
{
    MyAppConfig* cfg = AppConfig();
    Ui_ui_connection& c = m_uiConnection;

    // Control serial port list and baud rates.
    RefreshSerialPortList();
    FillBaudRateCombo(c.cbb_ctrlSerialBaudRate);
    const int baud = c.cbb_ctrlSerialBaudRate->findText(cfg->baudrate, Qt::MatchExactly | Qt::MatchCaseSensitive);
    c.cbb_ctrlSerialBaudRate->setCurrentIndex(baud >= 0 ? baud : 5);

    // Control-page combos (empty texts come from the retranslation).
    const char* tmpl[4] = {"16 * 16", "32 * 32", "64 * 64", "128 * 128"};
    for (int i = 0; i < 4; ++i)
        ui.comboBox_3->addItem(QString::fromLatin1(tmpl[i]), i + 1);
    for (int i = 1; i <= 10; ++i)
        ui.comboBox->addItem(QString::number(i));
    ui.comboBox->hide();
    for (int i = 0; i <= 7; ++i)
        ui.comboBox_2->addItem(QString::number(i), i);
    auto addEmpty = [](QComboBox* box, int n) {
        for (int i = 0; i < n; ++i)
            box->addItem(QString());
    };
    addEmpty(ui.comboBox_4, 12);
    addEmpty(ui.comboBox_5, 8);
    addEmpty(ui.comboBox_8, 7);
    addEmpty(ui.comboBox_9, 7);
    addEmpty(ui.comboBox_10, 7);
    addEmpty(ui.comboBox_11, 3);
    addEmpty(ui.comboBox_13, 2);
    addEmpty(ui.comboBox_14, 2);
    addEmpty(ui.comboBox_15, 2);

    // Connection panel fields.
    c.le_ctrlVideoIpPort1->setText(QString::number(cfg->video1_port));
    c.le_ctrlVideoIpAddr2->setText(cfg->video2_play_address);
    c.le_ctrlVideoIpPort2->setText(QString::number(cfg->video2_port));
    c.cbb_ctrlConnIpAddr->setText(cfg->destination_address);
    c.cbb_ctrlConnIpPort->setText(QString::number(cfg->destination_port));
    c.cbb_ctrlConnLocalPort->setText(QString::number(cfg->local_bind_port));

    // Laser ranging period and defog.
    for (int i = 1; i <= 5; ++i)
        ui.comboBox_6->addItem(QString::number(i));
    addEmpty(ui.comboBox_7, 4);

    // Stream types.
    c.cbb_stream_type->addItems({QStringLiteral("RTSP"), QStringLiteral("UDP Raw"),
                                 QStringLiteral("UDP 422"), QStringLiteral("UDP TS")});
    // The form's width holds these names in the fonts it was drawn with, not in every font:
    // the box grows to its longest name where it must.
    c.cbb_stream_type->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    c.cbb_stream_type->ensurePolished();
    c.cbb_stream_type->resize(std::max(c.cbb_stream_type->width(), c.cbb_stream_type->sizeHint().width()),
                              c.cbb_stream_type->height());
    connect(c.cbb_stream_type, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int i) { OnStreamTypeChanged(i); });
    const int type = (cfg->video_type >= 0 && cfg->video_type < 4) ? cfg->video_type : 0;
    c.cbb_stream_type->setCurrentIndex(type);

    // Recent video-1 addresses.
    RefreshVideo1Addresses();

    // Port fields only for the UDP stream types.
    const bool udp = c.cbb_stream_type->currentIndex() != 0;
    c.le_ctrlVideoIpPort1->setEnabled(udp);
    c.le_ctrlVideoIpPort2->setEnabled(udp);

    // The illuminator switch enables its frequency field and button.
    ui.lineEdit_211->setEnabled(false);
    ui.pushButton_1571->setEnabled(false);
}

void Vistrel::OnMaxSpeedEdited(const QString&)
{
    // Each usable top while typing; a text that is none (yet) leaves the slider as it is, and
    // the direction buttons refuse it by name.
    double top = 0;
    if (!m_typedFields || !m_typedFields->peek(ui.lineEdit_3, &top))
        return;
    ui.horizontalSlider->setMaximum(int(top));
    ui.horizontalSlider->setValue(int(top) / 2);
}

void Vistrel::UpdateStatusBar()
{
    if (!m_statusLabelLeft || !m_statusLabelRight)
        return;
    QString left;
    // A window whose stream ended is not reported connected.
    // A window is reported connected once its pictures come; till then it waits for them.
    frame::WindowStatus windows[2];
    for (int i = 0; i < 2; ++i) {
        const VideoWindow& v = m_video[i];
        windows[i].link = v.Connected() ? frame::WindowLink::Connected
                          : v.WaitingForPicture() ? frame::WindowLink::Waiting : frame::WindowLink::None;
        windows[i].recording = v.RecordingNow();
    }
    const auto pieces = frame::StatusLeftPieces(windows, m_replayState);
    for (const char* piece : pieces)
        left += QCoreApplication::translate("Vistrel", piece);
    if (left.isEmpty())
        left = QCoreApplication::translate("Vistrel", frame::StatusLeftEmptyText());
    m_statusLabelLeft->setText(left);
    QString right = QCoreApplication::translate("Vistrel", frame::StatusRightText(m_link->GetLinkState()));
    const QString flow = TelemetryFlowText();
    if (!flow.isEmpty())
        right += QStringLiteral(" | ") + flow;
    m_statusLabelRight->setText(right);
}
