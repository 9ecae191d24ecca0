#include "PlayerSettingsDlg.h"
#include "station_files.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QHideEvent>
#include <QShowEvent>
#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QBoxLayout>
#include <QLayout>
#include <QListView>
#include <QListWidgetItem>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QWindow>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QTimerEvent>

#include "MyAppConfig.h"
#include "MyMessageBox.h"
#include "open_local_path.h"
#include "streamplayer.h"
#include "payload_link.h"
#include "settings_host.h"
#include "typed_fields.h"

#ifdef VISTREL_HAVE_WEBENGINE
#include <QWebEnginePage>
#include <QWebEngineView>
#endif

namespace {

// Tells the dialog when the page view changes size or its pages their style or font.
class PageFlowWatch : public QObject {
public:
    PageFlowWatch(QObject* parent, std::function<void(QEvent::Type)> changed) : QObject(parent), m_changed(std::move(changed)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type t = event->type();
        if (t == QEvent::StyleChange || t == QEvent::FontChange || t == QEvent::LanguageChange || t == QEvent::LayoutRequest
            || (t == QEvent::Resize && !qobject_cast<QWidget*>(watched)->parentWidget()->inherits("QStackedWidget")))
            m_changed(t);
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(QEvent::Type)> m_changed;
};

// Minutes offered by the two interval combos.
const int kIntervals[] = {1, 2, 5, 10, 30};

// Selects the interval item of `minutes`; any value not offered selects 30.
void selectInterval(QComboBox* box, int minutes)
{
    int index = box->findData(minutes);
    if (index < 0)
        index = box->findData(30);
    box->setCurrentIndex(index);
}

QString decoderName(int kind)
{
    switch (kind) {
    case 0: return PlayerSettingsDlg::tr("软解码");
    case 1: return PlayerSettingsDlg::tr("CUDA解码");
    case 2: return PlayerSettingsDlg::tr("QSV解码");
    default: return QString();
    }
}

} // namespace

PlayerSettingsDlg::PlayerSettingsDlg(QWidget* parent)
    : common_dlg(parent),
      m_jsAxisNames{tr("未指定"), tr("方位角"), tr("俯仰角")}
{
    ui.setupUi(this);

    // The configuration record: created and loaded before any other code reads it.
    m_config = new MyAppConfig(nullptr);
    m_config->load();
    m_webAddress = m_config->payload_web_address;

    m_host = dynamic_cast<SettingsHost*>(parent);
    m_link = m_host ? &m_host->link() : nullptr;
    if (m_link)
        connect(m_link, &PayloadLink::controlLinkClosed, this, &PlayerSettingsDlg::onControlLinkClosed);
    m_upgradeSilence = new QTimer(this);
    m_upgradeSilence->setSingleShot(true);
    connect(m_upgradeSilence, &QTimer::timeout, this, &PlayerSettingsDlg::onUpgradeSilence);

    QFont itemFont = font();
    itemFont.setPointSize(15);
    itemFont.setBold(true);
    for (int i = 0; i < kPageCount; ++i) {
        m_pageItems[i] = new QListWidgetItem(QString(), ui.widget_title);
        m_pageItems[i]->setFont(itemFont);
        m_pageItems[i]->setSizeHint(QSize(200, 50));
    }

    initUi();

    m_translatorLoaded = m_translator.load(station_files::path(QStringLiteral("translations/Translation_en.qm")));
    if (!m_translatorLoaded)
        qDebug() << "Load translate file failed!";
    // Qt's own texts (file dialogs, standard buttons) in Chinese come from Qt's translations.
    const QString qtTranslations = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    if (!m_qtTranslator.load(QStringLiteral("qtbase_zh_CN"), qtTranslations))
        qDebug() << "Qt's Chinese translation not found in" << qtTranslations;
    m_langTimerId = 0;

    initConnections();

    // The OSD coordinate radios form two exclusive pairs.
    auto* coords = new QButtonGroup(this);
    coords->addButton(ui.radioButton);
    coords->addButton(ui.radioButton_2);
    ui.radioButton->setChecked(true);
    auto* gpsFormat = new QButtonGroup(this);
    gpsFormat->addButton(ui.radioButton_3);
    gpsFormat->addButton(ui.radioButton_4);
    ui.radioButton_4->setChecked(true);

    for (int i = 0; i < ui.stackedWidget->count(); ++i) {
        QWidget* page = ui.stackedWidget->widget(i);
        page->setStyleSheet(QString::asprintf("#%s{background-color:white;}",
                                              page->objectName().toLatin1().constData()));
    }

    ui.toolButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    connect(ui.toolButton, &QToolButton::clicked, this, &QWidget::close);
    setDragWidget(ui.widget_30);

    // The pages scroll where the screen is too small for them (a field laptop, a large scale
    // factor); on a large screen the dialog takes its full size and nothing scrolls.
    m_pageScroll = new QScrollArea(this);
    m_pageScroll->setObjectName(QStringLiteral("pageScroll"));
    m_pageScroll->setFrameShape(QFrame::NoFrame);
    m_pageScroll->setWidgetResizable(true);
    m_pageScroll->setSizePolicy(ui.stackedWidget->sizePolicy());
    // The form's own size: the dialog's size wherever the screen has room for it.
    setProperty("designSize", size());
    delete ui.horizontalLayout->replaceWidget(ui.stackedWidget, m_pageScroll);
    m_pageScroll->setWidget(ui.stackedWidget);
    // A page placed by hand (no layout) asks for the room its widgets take, so that it scrolls
    // rather than cuts them: up to the right and bottom edges of its widgets, no more (the form
    // gives its pages just that room; more would widen the dialog past its form).
    for (int i = 0; i < ui.stackedWidget->count(); ++i) {
        QWidget* page = ui.stackedWidget->widget(i);
        if (!page->layout() && !page->children().isEmpty()) {
            const QRect used = page->childrenRect();
            page->setMinimumSize(page->minimumSize().expandedTo(QSize(used.right() + 1, used.bottom() + 1)));
            // Narrower than that the page is laid out anew within the view (no sideways scroll).
            m_pageFlows[page] = std::make_unique<PageFlow>(page);
        }
    }
    QList<QWidget*> flowed;
    for (auto& flow : m_pageFlows)
        flowed << flow.first;
    connect(ui.stackedWidget, &QStackedWidget::currentChanged, this, &PlayerSettingsDlg::sizeByShownPage);
    // The shown page follows the view's width, and the widths its texts take in the style and
    // language they have.
    auto* watch = new PageFlowWatch(this, [this](QEvent::Type type) {
        if (type == QEvent::Resize)
            reflowShownPage();
        else
            queueReflow();
    });
    m_pageScroll->installEventFilter(watch);
    ui.stackedWidget->installEventFilter(watch);
    // A widget of a page whose text changes asks its page to be laid out again.
    for (QWidget* page : flowed)
        page->installEventFilter(watch);

    ui.stackedWidget->setCurrentIndex(0);
    sizeByShownPage();
    ui.progressBar->setTextVisible(false);
    ui.progressBar->setValue(0);
    ui.label_73->clear();
    ui.label_72->clear();
    ui.widget_title->setCurrentRow(0);

    // Joystick switches from the record.
    ui.checkBox_12->setChecked(m_config->js_enable);
    ui.checkBox_13->setChecked(m_config->js_yaw_reverse);
    ui.checkBox_14->setChecked(m_config->js_pitch_reverse);
    ui.horizontalSlider->setMaximum(20);
    ui.horizontalSlider->setValue(m_config->js_sensitivity);

    initJoystickActions();
    hideJoystickRows();
}

PlayerSettingsDlg::~PlayerSettingsDlg()
{
    if (m_langTimerId)
        killTimer(m_langTimerId);
    // Removing the list rows moves the current row: that must not switch (and build) pages.
    ui.widget_title->blockSignals(true);
    for (QListWidgetItem*& item : m_pageItems) {
        delete item;
        item = nullptr;
    }
    if (m_config) {
        m_config->save();
        delete m_config;
        m_config = nullptr;
    }
}

// ---- record into widgets ----------------------------------------------------------------------

void PlayerSettingsDlg::initUi()
{
    MyAppConfig* c = m_config;
    // The control link type is an index of the connection panel's radios.
    if (c->net_type != 0 && c->net_type != 1)
        c->net_type = 0;

    ui.cbb_selLang->addItem(QString(), 0);
    ui.cbb_selLang->addItem(QString(), 1);
    ui.cbb_selLang->setCurrentIndex(c->language);
    ui.cbb_selTheme->addItem(QString(), 0);
    ui.cbb_selTheme->addItem(QString(), 1);
    ui.cbb_selTheme->setCurrentIndex(c->theme);
    ui.comboBox_48->addItem(QStringLiteral("H.264"));
    ui.comboBox_48->addItem(QStringLiteral("H.265"));

    QRadioButton* display[] = {ui.rbtn_videoWin1, ui.rbtn_videoWin2, ui.rbtn_videoWinLR, ui.rbtn_videoWinTB};
    if (c->video_display_mode < 0 || c->video_display_mode > 3)
        c->video_display_mode = 0;
    display[c->video_display_mode]->setChecked(true);

    ui.cb_playOnStart->setChecked(c->play_video_on_start);

    ui.rbtn_scaleQualHigh_3->setChecked(c->send_single);
    ui.rbtn_scaleQualLow_3->setChecked(!c->send_single);
    if (ui.rbtn_scaleQualLow_3->isChecked())
        ui.checkBox_16->setEnabled(false);

    if (c->platform_type == 1)
        ui.rbtn_scaleQualHigh_4->setChecked(true);
    else
        ui.rbtn_scaleQualLow_4->setChecked(true);
    if (m_host)
        m_host->ShowPlatformPanel(c->platform_type == 1 ? 1 : 0);

    initDecoderList(enum_decode_device());

    ui.cb_dispFrmFreq->setChecked(c->show_fps);
    ui.le_recSaveDir->setText(c->default_video_saving_directory);
    ui.le_recOpenDir->setText(c->default_record_open_directory);
    ui.le_telemSaveDir->setText(c->default_telemetry_saving_directory);

    for (QComboBox* box : {ui.cbb_recSaveIntvl, ui.cbb_telemSaveIntvl})
        for (int minutes : kIntervals)
            box->addItem(QString::number(minutes), minutes);
    selectInterval(ui.cbb_recSaveIntvl, c->record_interval);
    selectInterval(ui.cbb_telemSaveIntvl, c->telemetry_saving_interval);

    ui.checkBox->setChecked(c->telemetry_saving_option & 1);
    ui.checkBox_2->setChecked(c->telemetry_saving_option & 2);
    ui.checkBox_3->setChecked(c->telemetry_saving_option & 4);
    ui.checkBox_4->setChecked(c->telemetry_saving_option & 8);

    // SBUS channel combos, each with its initial channel; reverse boxes cleared.
    const struct { QComboBox* box; int channel; } sbus[] = {
        {ui.comboBox, 1},   {ui.comboBox_2, 3}, {ui.comboBox_3, 2}, {ui.comboBox_4, 4},  {ui.comboBox_5, 6},
        {ui.comboBox_6, 5}, {ui.comboBox_7, 7}, {ui.comboBox_8, 10}, {ui.comboBox_9, 8}, {ui.comboBox_10, 9},
    };
    for (const auto& row : sbus) {
        for (int n = 1; n <= 16; ++n)
            row.box->addItem(tr("SBUS channel") + QString::number(n), n - 1);
        row.box->setCurrentIndex(row.channel - 1);
    }
    for (QCheckBox* box : {ui.checkBox_5, ui.checkBox_6, ui.checkBox_7, ui.checkBox_8, ui.checkBox_9,
                           ui.checkBox_10, ui.checkBox_11})
        box->setChecked(false);

    ui.comboBox_13->addItem(QString());
    ui.comboBox_13->addItem(QString());
    for (int i = 0; i < 3; ++i)
        ui.comboBox_12->addItem(QString());
    ui.comboBox_12->setCurrentIndex(1);
    for (int i = 0; i < moduleNames().size(); ++i)
        ui.comboBox_17->addItem(QString());
}

void PlayerSettingsDlg::initDecoderList(int mask)
{
    ui.cbb_decMethod->clear();
    for (int i = 0; i < 3; ++i)
        if (mask & (1 << i))
            ui.cbb_decMethod->addItem(decoderName(i), i);
    const int stored = m_config->decode_method;
    ui.cbb_decMethod->setCurrentIndex(stored >= 0 && stored < ui.cbb_decMethod->count() ? stored : 0);
}

void PlayerSettingsDlg::registerTypedFields()
{
    using typed::Rule;
    using typed::Wire;
    auto* f = m_typedFields = new TypedFields(this);
    // The encoder's bit rate within what its page says it takes, the custom string's position
    // (a pixel of the picture), the pass-through's payload number.
    f->add(ui.lineEdit_15, ui.label_94, Rule::Int(1000, 8000, Wire::U16), {ui.pushButton_53});
    f->add(ui.lineEdit_12, ui.label_50, Rule::PictureX(Wire::U16), {ui.pushButton_24});
    f->add(ui.lineEdit_13, ui.label_50, Rule::PictureY(Wire::U16), {ui.pushButton_24});
    f->add(ui.lineEdit_10, ui.label_68, Rule::Byte(), {ui.pushButton});
    for (QLineEdit* shown : {ui.lineEdit, ui.lineEdit_2, ui.lineEdit_3, ui.lineEdit_6, ui.lineEdit_5, ui.lineEdit_4,
                             ui.lineEdit_8, ui.lineEdit_7})
        f->addOther(shown, "the payload's reply to a query, shown");
    for (QLineEdit* folder : {ui.le_recSaveDir, ui.le_recOpenDir, ui.le_telemSaveDir})
        f->addOther(folder, "a folder, chosen");
    f->addOther(ui.lineEdit_11, "the folder name sent as it stands");
    f->addOther(ui.lineEdit_14, "the custom string sent as it stands");
    f->addOther(ui.lineEdit_9, "the firmware file, chosen");
}

void PlayerSettingsDlg::initConnections()
{
    registerTypedFields();
    connect(ui.widget_title, &QListWidget::currentRowChanged, this, &PlayerSettingsDlg::onPageChanged);
    connect(ui.pushButton_7, &QPushButton::clicked, this, &PlayerSettingsDlg::openRecordDir);
    connect(ui.pushButton_8, &QPushButton::clicked, this, &PlayerSettingsDlg::chooseRecordDir);
    connect(ui.pushButton_9, &QPushButton::clicked, this, &PlayerSettingsDlg::choosePhotoDir);
    connect(ui.pushButton_10, &QPushButton::clicked, this, &PlayerSettingsDlg::openPhotoDir);
    connect(ui.pushButton_11, &QPushButton::clicked, this, &PlayerSettingsDlg::chooseTelemetryDir);
    connect(ui.pushButton_12, &QPushButton::clicked, this, &PlayerSettingsDlg::openTelemetryDir);
    connect(ui.cbb_selLang, QOverload<int>::of(&QComboBox::activated), this, &PlayerSettingsDlg::switchLanguage);
    connect(ui.pushButton_19, &QPushButton::clicked, this, &PlayerSettingsDlg::setSbusChannels);
    connect(ui.pushButton_6, &QPushButton::clicked, this, &PlayerSettingsDlg::restoreSbusDefaults);
    // A reverse box swaps the display of its row's two actions; nothing is sent.
    const struct { QCheckBox* box; sbus_control* range; } reverse[] = {
        {ui.checkBox_5, ui.widget_15}, {ui.checkBox_6, ui.widget_21}, {ui.checkBox_7, ui.widget_9},
        {ui.checkBox_8, ui.widget_12}, {ui.checkBox_9, ui.widget_22}, {ui.checkBox_10, ui.widget_24},
        {ui.checkBox_11, ui.widget_26},
    };
    for (const auto& r : reverse) {
        sbus_control* range = r.range;
        connect(r.box, &QCheckBox::toggled, range, [range](bool on) { range->setChecked(on); });
    }
    connect(ui.pushButton_16, &QPushButton::clicked, this, &PlayerSettingsDlg::queryDeviceInfo);
    connect(ui.pushButton_17, &QPushButton::clicked, this, &PlayerSettingsDlg::queryFirmwareVersions);
    connect(ui.pushButton_22, &QPushButton::clicked, this, &PlayerSettingsDlg::queryOsdState);
    connect(ui.pushButton_21, &QPushButton::clicked, this, &PlayerSettingsDlg::querySbusChannels);
    connect(ui.pushButton_3, &QPushButton::clicked, this, &PlayerSettingsDlg::saveSbusChannels);
    connect(ui.pushButton, &QPushButton::clicked, this, &PlayerSettingsDlg::sendPassThrough);
    connect(ui.checkBox_16, &QCheckBox::stateChanged, this, [this](int) {
        if (m_link)
            m_link->StartSendTimers();
    });
    connect(ui.rbtn_scaleQualHigh_3, &QRadioButton::toggled, this, &PlayerSettingsDlg::onProtocolToggled);
    // The "最近发送" history keeps every text sent. However long it grows, it stays quick: its
    // list measures no entry (one row height for all, the box as wide as the form made it) and
    // drops down as a scrolled list of a few rows, which lays out only what it shows.
    ui.comboBox_16->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    if (auto* list = qobject_cast<QListView*>(ui.comboBox_16->view()))
        list->setUniformItemSizes(true);
    ui.comboBox_16->setStyleSheet(QStringLiteral("combobox-popup: 0;"));
    connect(ui.comboBox_16, QOverload<int>::of(&QComboBox::activated), this,
            &PlayerSettingsDlg::onRecentSendActivated);
    connect(ui.pushButton_18, &QPushButton::clicked, this, &PlayerSettingsDlg::selectFirmwareFile);
    connect(ui.pushButton_20, &QPushButton::clicked, this, &PlayerSettingsDlg::startFirmwareUpgrade);
    connect(ui.pushButton_2, &QPushButton::clicked, ui.textEdit, &QTextEdit::clear);
    // The upgrade modules; their texts come with the first retranslation.
    ui.comboBox_11->addItem(QString());
    ui.comboBox_11->addItem(QString());
    connect(ui.pushButton_4, &QPushButton::clicked, ui.textEdit_3, &QTextEdit::clear);
    connect(ui.pushButton_5, &QPushButton::clicked, this, &PlayerSettingsDlg::enterUpgradeMode);
    connect(ui.rbtn_scaleQualHigh_4, &QRadioButton::toggled, this, [this](bool) {
        if (m_host)
            m_host->ShowPlatformPanel(1);
    });
    connect(ui.rbtn_scaleQualLow_4, &QRadioButton::toggled, this, [this](bool) {
        if (m_host)
            m_host->ShowPlatformPanel(0);
    });
    connect(ui.pushButton_23, &QPushButton::clicked, this, &PlayerSettingsDlg::sendFolderNaming);
    connect(ui.rbtn_scaleQualLow_5, &QRadioButton::toggled, ui.lineEdit_11, &QLineEdit::setEnabled);
    connect(ui.pushButton_24, &QPushButton::clicked, this, &PlayerSettingsDlg::sendCustomOsdText);
    connect(ui.cbb_selTheme, QOverload<int>::of(&QComboBox::currentIndexChanged), this, [this](int index) {
        if (m_host)
            m_host->ApplyTheme(index);
    });
    connect(ui.comboBox_48, QOverload<int>::of(&QComboBox::activated), this, &PlayerSettingsDlg::sendEncoderType);
    connect(ui.pushButton_53, &QPushButton::clicked, this, &PlayerSettingsDlg::sendEncoderBitrate);
    connect(ui.pushButton_25, &QPushButton::clicked, this, &PlayerSettingsDlg::restoreTrackerDefaults);
    connect(ui.pushButton_26, &QPushButton::clicked, this, &PlayerSettingsDlg::restartTracker);
}

void PlayerSettingsDlg::onProtocolToggled(bool single)
{
    ui.checkBox_16->setEnabled(single);
    if (!single)
        ui.checkBox_16->setChecked(false);
    if (m_link)
        m_link->StartSendTimers();
}

// ---- widgets into record ----------------------------------------------------------------------

void PlayerSettingsDlg::closeEvent(QCloseEvent* event)
{
    Q_UNUSED(event);
    storeWidgetValues();
}

void PlayerSettingsDlg::hideEvent(QHideEvent* event)
{
    storeWidgetValues();
    common_dlg::hideEvent(event);
}

void PlayerSettingsDlg::storeWidgetValues()
{
    MyAppConfig* c = m_config;
    c->language = ui.cbb_selLang->currentIndex();
    c->theme = ui.cbb_selTheme->currentIndex();
    const QRadioButton* display[] = {ui.rbtn_videoWin1, ui.rbtn_videoWin2, ui.rbtn_videoWinLR, ui.rbtn_videoWinTB};
    for (int i = 0; i < 4; ++i) {
        if (display[i]->isChecked()) {
            c->video_display_mode = i;
            break;
        }
    }
    c->play_video_on_start = ui.cb_playOnStart->isChecked();
    c->send_single = ui.rbtn_scaleQualHigh_3->isChecked();
    if (ui.rbtn_scaleQualLow_4->isChecked())
        c->platform_type = 0;
    else if (ui.rbtn_scaleQualHigh_4->isChecked())
        c->platform_type = 1;
    c->decode_method = ui.cbb_decMethod->currentIndex();
    c->show_fps = ui.cb_dispFrmFreq->isChecked();
    c->record_interval = ui.cbb_recSaveIntvl->currentData().toInt();
    c->telemetry_saving_interval = ui.cbb_telemSaveIntvl->currentData().toInt();
    int option = 0;
    if (ui.checkBox->isChecked())
        option |= 1;
    if (ui.checkBox_2->isChecked())
        option |= 2;
    if (ui.checkBox_3->isChecked())
        option |= 4;
    if (ui.checkBox_4->isChecked())
        option |= 8;
    c->telemetry_saving_option = option;
    c->js_enable = ui.checkBox_12->isChecked();
    c->js_yaw_reverse = ui.checkBox_13->isChecked();
    c->js_pitch_reverse = ui.checkBox_14->isChecked();
    c->js_sensitivity = ui.horizontalSlider->value();
}

// ---- language ---------------------------------------------------------------------------------

void PlayerSettingsDlg::switchLanguage(int index)
{
    if (index == 0)
        QApplication::removeTranslator(&m_translator);
    else if (index == 1)
        QApplication::installTranslator(&m_translator);
    // Qt's own dialogs and buttons speak the station's language: Chinese unless English is
    // chosen (Qt's texts are English without a translation).
    if (index == 1)
        QApplication::removeTranslator(&m_qtTranslator);
    else if (!m_qtTranslator.isEmpty())
        QApplication::installTranslator(&m_qtTranslator);
    if (m_host)
        m_host->Retranslate();
    else
        retranslate();
    ui.comboBox_13->setCurrentIndex(index);
    sendOsdColorLanguage();
    if (m_langTimerId)
        killTimer(m_langTimerId);
    m_langTimerId = startTimer(100, Qt::CoarseTimer);
}

void PlayerSettingsDlg::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_langTimerId || m_langTimerId == 0)
        return;
    // Ends the OSD language setting it sent, not whatever command went out since.
    if (m_link)
        m_link->StopCommand(CMD_OSD);
    killTimer(m_langTimerId);
    m_langTimerId = 0;
}

void PlayerSettingsDlg::retranslate()
{
    ui.retranslateUi(this);
    // The channel bars' action texts, once the remote-control page has shown them.
    if (m_remoteTextsShown)
        setRemoteTexts();

    static const char* const pages[kPageCount] = {
        QT_TR_NOOP("设备管理"), QT_TR_NOOP("编码器设置"), QT_TR_NOOP("遥控器设置"), QT_TR_NOOP("摇杆设置"),
        QT_TR_NOOP("OSD设置"),  QT_TR_NOOP("文件保存"),   QT_TR_NOOP("通用设置"),   QT_TR_NOOP("指令透传"),
        QT_TR_NOOP("固件升级"), QT_TR_NOOP("版本信息"),
    };
    for (int i = 0; i < kPageCount; ++i)
        if (m_pageItems[i])
            m_pageItems[i]->setText(tr(pages[i]));

    auto setItems = [](QComboBox* box, const QStringList& texts) {
        for (int i = 0; i < box->count() && i < texts.size(); ++i)
            box->setItemText(i, texts.at(i));
    };
    setItems(ui.cbb_selTheme, {tr("白天"), tr("黑夜")});
    for (int i = 0; i < ui.cbb_decMethod->count(); ++i)
        ui.cbb_decMethod->setItemText(i, decoderName(ui.cbb_decMethod->itemData(i).toInt()));
    setItems(ui.cbb_selLang, {tr("中文"), tr("英文")});
    setItems(ui.comboBox_12, {tr("白色"), tr("绿色"), tr("黄色")});
    setItems(ui.comboBox_13, {tr("中文"), tr("英文")});
    setItems(ui.comboBox_17, moduleNames());
    setItems(ui.comboBox_11, {tr("综控"), tr("伺服")});
    ui.textEdit_3->setPlaceholderText(tr("1.选择升级模块;\n2.点击右侧按钮2次;\n3.选择升级文件;\n4.开始升级;"));

    // Joystick rows: the present button rows are numbered in page order; every present row's
    // combo gets the translated names of the action table or of the axis roles.
    int number = 0;
    for (QWidget* row : allButtonRows()) {
        if (row->isHidden())
            continue;
        auto* label = qobject_cast<QPushButton*>(row->layout()->itemAt(0)->widget());
        auto* box = qobject_cast<QComboBox*>(row->layout()->itemAt(2)->widget());
        if (label)
            label->setText(tr("按键 %1").arg(++number));
        if (box)
            for (int j = 0; j < int(m_jsActions.size()) && j < box->count(); ++j)
                box->setItemText(j, QCoreApplication::translate("PlayerSettingsDlg", m_jsActions[j].name));
    }
    static const char* const roles[] = {QT_TR_NOOP("未指定"), QT_TR_NOOP("方位角"), QT_TR_NOOP("俯仰角")};
    for (QWidget* row : allAxisRows()) {
        if (row->isHidden())
            continue;
        auto* box = qobject_cast<QComboBox*>(row->layout()->itemAt(1)->widget());
        if (box)
            for (int j = 0; j < 3 && j < box->count(); ++j)
                box->setItemText(j, QCoreApplication::translate("PlayerSettingsDlg", roles[j]));
    }
    // The texts' widths in the new language.
    reflowShownPage();
}

QStringList PlayerSettingsDlg::moduleNames()
{
    return {tr("红外机芯"), tr("可见光机芯"), tr("激光测距机"), tr("激光补光灯"), tr("可见光补光灯"),
            tr("跟踪板"),   tr("伺服"),       tr("红外镜头"),   tr("可见光镜头"), tr("红外振镜"),
            tr("可见光振镜"), tr("激光照射器"), tr("激光告警器"), tr("火控板")};
}

// ---- pages ------------------------------------------------------------------------------------

void PlayerSettingsDlg::reflowShownPage()
{
    if (m_reflowing)
        return;
    m_reflowing = true;
    QWidget* shown = ui.stackedWidget->currentWidget();
    // The pages not shown ask for no room (the page stack takes the largest minimum of all).
    for (auto& flow : m_pageFlows)
        if (flow.first != shown)
            flow.first->setMinimumSize(0, 0);
    // The room a page has: the view's without its scroll bars, inside the page stack's frame;
    // less the upright bar where the page, laid out for the whole width, is taller than the
    // view.
    const QSize view = m_pageScroll->maximumViewportSize();
    const int inset = ui.stackedWidget->width() - ui.stackedWidget->contentsRect().width();
    const int width = view.width() - inset;
    const int bar = m_pageScroll->verticalScrollBar()->sizeHint().width();
    const auto it = m_pageFlows.find(shown);
    if (it != m_pageFlows.end()) {
        const QSize need = it->second->apply(width);
        if (need.height() > view.height())
            it->second->apply(width - bar);
    } else if (shown == ui.page_joy_stick) {
        // The two columns of axis rows and of button rows one above the other where the view
        // has no room for them side by side.
        for (QBoxLayout* columns : {ui.horizontalLayout_49, ui.horizontalLayout_104}) {
            QWidget* holder = columns->parentWidget();
            const QMargins outer = shown->layout() ? shown->layout()->contentsMargins() : QMargins();
            int sideBySide = outer.left() + outer.right() + columns->contentsMargins().left() + columns->contentsMargins().right();
            for (int i = 0; i < columns->count(); ++i)
                if (QWidget* column = columns->itemAt(i)->widget())
                    sideBySide += column->minimumSizeHint().width() + columns->spacing();
            if (holder == ui.scrollAreaWidgetContents)
                sideBySide += bar + 2 * ui.scrollArea->frameWidth();
            columns->setDirection(sideBySide > width - bar ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
        }
    }
    m_reflowing = false;
}

void PlayerSettingsDlg::queueReflow()
{
    if (m_reflowQueued)
        return;
    m_reflowQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this]() {
            m_reflowQueued = false;
            reflowShownPage();
        },
        Qt::QueuedConnection);
}

void PlayerSettingsDlg::sizeByShownPage()
{
    reflowShownPage();
    QWidget* shown = ui.stackedWidget->currentWidget();
    for (int i = 0; i < ui.stackedWidget->count(); ++i) {
        QWidget* page = ui.stackedWidget->widget(i);
        const auto policy = page == shown ? QSizePolicy::Preferred : QSizePolicy::Ignored;
        page->setSizePolicy(policy, policy);
    }
    ui.stackedWidget->updateGeometry();
    // A page that asks for more room than the view gives it gets it where the work area has it
    // (texts filled in at run time may widen a page past the measured full size).
    const QRect area = property("fitArea").toRect();
    if (!isVisible() || !area.isValid() || !layout())
        return;
    layout()->activate();
    // Against the view's room without its scroll bars (they may still show from the page
    // shown before).
    QSize need = ui.stackedWidget->minimumSizeHint() - m_pageScroll->maximumViewportSize();
    // A page laid out anew for a narrower view reaches further down by design and scrolls
    // there: the dialog keeps its height (rather than growing, and moving, as it is shown).
    if (m_pageFlows.count(shown))
        need.setHeight(0);
    const QSize grown = (size() + QSize(qMax(0, need.width()), qMax(0, need.height()))).boundedTo(area.size());
    if (grown != size()) {
        resize(grown);
        move(qBound(area.left(), x(), area.right() + 1 - grown.width()), qBound(area.top(), y(), area.bottom() + 1 - grown.height()));
    }
}

QSize PlayerSettingsDlg::fullSize()
{
    // The room of the largest page as the form draws it, as the page stack asks for it with
    // every page counted (and styled: a page not shown yet has its style sheet's fonts only
    // once polished).
    for (auto& flow : m_pageFlows)
        flow.second->restore();
    for (int i = 0; i < ui.stackedWidget->count(); ++i) {
        QWidget* page = ui.stackedWidget->widget(i);
        page->ensurePolished();
        for (QWidget* child : page->findChildren<QWidget*>())
            child->ensurePolished();
        page->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    ui.stackedWidget->layout()->invalidate();
    const QSize pages = ui.stackedWidget->minimumSizeHint();
    sizeByShownPage();
    // The dialog's layout with the view asking for that room (the inner layout too: it keeps
    // its measure until invalidated itself).
    const QSize before = m_pageScroll->minimumSize();
    m_pageScroll->setMinimumSize(pages);
    ui.horizontalLayout->invalidate();
    layout()->invalidate();
    const QSize full = layout()->totalMinimumSize().expandedTo(minimumSize()).expandedTo(property("designSize").toSize());
    m_pageScroll->setMinimumSize(before);
    ui.horizontalLayout->invalidate();
    layout()->invalidate();
    return full;
}

void PlayerSettingsDlg::fitToScreen(QScreen* screen)
{
    if (screen)
        fitToArea(screen->availableGeometry());
}

void PlayerSettingsDlg::fitToArea(const QRect& area)
{
    const QSize full = fullSize();
    const QSize size = full.boundedTo(area.size());
    setProperty("fitArea", area);
    resize(size);
    if (size == full) {
        // Room for the whole form: placed as a dialog is, over its main window (where the
        // operator has always found it), kept inside the work area.
        adjustPosition(parentWidget());
        move(qBound(area.left(), x(), area.right() + 1 - size.width()),
             qBound(area.top(), y(), area.bottom() + 1 - size.height()));
    } else {
        move(area.x() + (area.width() - size.width()) / 2, area.y() + (area.height() - size.height()) / 2);
    }
    sizeByShownPage();
}

void PlayerSettingsDlg::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
        QScreen* screen = owner && owner->windowHandle() ? owner->windowHandle()->screen() : nullptr;
        fitToScreen(screen ? screen : QGuiApplication::primaryScreen());
    }
    common_dlg::showEvent(event);
}

void PlayerSettingsDlg::setRemoteTexts()
{
    const struct { sbus_control* range; const char* first; const char* second; } texts[] = {
        {ui.widget_9, QT_TR_NOOP("方位向左"), QT_TR_NOOP("方位向右")},
        {ui.widget_12, QT_TR_NOOP("俯仰向下"), QT_TR_NOOP("俯仰向上")},
        {ui.widget_15, QT_TR_NOOP("方位向左"), QT_TR_NOOP("方位向右")},
        {ui.widget_21, QT_TR_NOOP("俯仰向下"), QT_TR_NOOP("俯仰向上")},
        {ui.widget_22, QT_TR_NOOP("激光测距"), QT_TR_NOOP("红外调色板")},
        {ui.widget_23, QT_TR_NOOP("循环切换"), QT_TR_NOOP("循环切换")},
        {ui.widget_24, QT_TR_NOOP("录像"), QT_TR_NOOP("拍照")},
        {ui.widget_25, QT_TR_NOOP("跟踪"), QT_TR_NOOP("跟踪")},
        {ui.widget_26, QT_TR_NOOP("变倍-"), QT_TR_NOOP("变倍+")},
        {ui.widget_27, QT_TR_NOOP("循环切换"), QT_TR_NOOP("循环切换")},
    };
    for (const auto& t : texts)
        t.range->setTexts(tr(t.first), tr(t.second));
    m_remoteTextsShown = true;
}

void PlayerSettingsDlg::onPageChanged(int row)
{
    ui.stackedWidget->setCurrentIndex(row);
    if (row == 2) {
        setRemoteTexts();
    } else if (row == 1) {
#ifdef VISTREL_HAVE_WEBENGINE
        // The payload's web page, built on the first visit and kept (no reload on later ones);
        // without an address the page stays empty.
        if (ui.page_encoder->children().isEmpty() && !m_webAddress.isEmpty()) {
            auto* view = new QWebEngineView(ui.page_encoder);
            auto* stack = new QStackedLayout(ui.page_encoder);
            stack->addWidget(view);
            // The page runs in a process of the web engine's own; when that process dies the
            // page says so (and is loaded again on the next visit) instead of going blank.
            connect(view->page(), &QWebEnginePage::renderProcessTerminated, this,
                    [this, view](QWebEnginePage::RenderProcessTerminationStatus status, int code) {
                        if (status == QWebEnginePage::NormalTerminationStatus)
                            return;
                        qDebug() << "encoder page: the web page's process ended, status" << int(status)
                                 << "code" << code;
                        if (m_webPageLost)
                            return; // the notice's own process ended too: leave it at that
                        m_webPageLost = true;
                        view->setHtml(QStringLiteral("<html><body style=\"font:24px sans-serif;margin:40px\">"
                                                     "<p>%1</p></body></html>")
                                          .arg(tr("编码器页面已停止（显示进程退出，代码 %1）。再次打开此页将重新加载。")
                                                   .arg(code)
                                                   .toHtmlEscaped()));
                    });
            view->load(QUrl(m_webAddress));
            view->show();
        } else if (m_webPageLost) {
            if (auto* view = ui.page_encoder->findChild<QWebEngineView*>()) {
                m_webPageLost = false;
                view->load(QUrl(m_webAddress));
            }
        }
#endif
    }
}

// ---- live accessors ---------------------------------------------------------------------------

int PlayerSettingsDlg::languageIndex() const
{
    return ui.cbb_selLang->currentIndex();
}

bool PlayerSettingsDlg::isSendSingle() const
{
    return ui.rbtn_scaleQualHigh_3->isChecked();
}

bool PlayerSettingsDlg::isTelemetrySendPeriodic() const
{
    return ui.checkBox_16->isChecked();
}

int PlayerSettingsDlg::decodeMethodMask() const
{
    if (ui.cbb_decMethod->count() == 0 || ui.cbb_decMethod->currentIndex() < 0)
        return 1;
    const int kind = ui.cbb_decMethod->currentData().toInt();
    return kind >= 0 && kind <= 2 ? 1 << kind : 1;
}

JoystickSettings PlayerSettingsDlg::joystickSettings() const
{
    JoystickSettings s;
    s.enable = ui.checkBox_12->isChecked();
    s.yawReverse = ui.checkBox_13->isChecked();
    s.pitchReverse = ui.checkBox_14->isChecked();
    const int maximum = ui.horizontalSlider->maximum();
    s.sensitivity = maximum > 0 ? float(ui.horizontalSlider->value()) / float(maximum) : 0.0f;
    return s;
}

// ---- folders ----------------------------------------------------------------------------------

QString PlayerSettingsDlg::chooseDir(const QString& title, QLineEdit* field, QString* key)
{
    const QString dir = QFileDialog::getExistingDirectory(this, title, QStringLiteral("./"),
                                                          QFileDialog::ShowDirsOnly);
    if (dir.isEmpty())
        return QString();
    field->setText(dir);
    *key = dir;
    return dir;
}

void PlayerSettingsDlg::chooseRecordDir()
{
    chooseDir(tr("请选择录像默认保存路径"), ui.le_recSaveDir, &m_config->default_video_saving_directory);
}

void PlayerSettingsDlg::choosePhotoDir()
{
    chooseDir(tr("请选择拍照默认保存路径"), ui.le_recOpenDir, &m_config->default_record_open_directory);
}

void PlayerSettingsDlg::chooseTelemetryDir()
{
    chooseDir(tr("请选择遥测信息默认保存路径"), ui.le_telemSaveDir,
              &m_config->default_telemetry_saving_directory);
}

void PlayerSettingsDlg::openRecordDir()
{
    OpenLocalPathOrWarn(this, m_config->default_video_saving_directory, LocalPathKind::Folder);
}

void PlayerSettingsDlg::openPhotoDir()
{
    OpenLocalPathOrWarn(this, m_config->default_record_open_directory, LocalPathKind::Folder);
}

void PlayerSettingsDlg::openTelemetryDir()
{
    OpenLocalPathOrWarn(this, m_config->default_telemetry_saving_directory, LocalPathKind::Folder);
}

// Payload configuration and the firmware upgrade: settings_payload.cpp, settings_firmware.cpp.
