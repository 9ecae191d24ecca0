// Day and night themes (style sheets and tool-bar icons) and the re-translation of every text of
// the window and its dialogs after a language switch.
#include "vistrel.h"
#include "station_files.h"

#include "MyCompNotifyDlg.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QIcon>
#include <QLineEdit>
#include <QPair>
#include <QPointer>
#include <QToolButton>

#include "PlayerSettingsDlg.h"
#include "QMyPlotDlg.h"
#include "frame_layout.h"

namespace {

// Style sheets by theme: the application's and the settings dialog's.
const char* const kAppSheets[2] = {"common.qss", "night.qss"};
const char* const kSettingsSheets[2] = {"setting_day.qss", "setting_night.qss"};
// Rules added to the connection panel's own sheet (its form fixes its body and button colours).
const char* const kPanelSheets[2] = {"panel_day.qss", "panel_night.qss"};

// The theme last applied; the connection panel takes it when it is set up or shown.
int g_appliedTheme = 0;

QString ResPath(const char* name)
{
    return station_files::path(QStringLiteral("res/%1").arg(QLatin1String(name)));
}

} // namespace

void Vistrel::ApplyTheme(int theme)
{
    // Only a hand-edited configuration holds another value; it gets the day theme.
    if (theme != 0 && theme != 1)
        theme = 0;

    // Application sheet: the window's own rules followed by the theme's, so a new theme
    // replaces the previous one. A sheet that cannot be read leaves the current one.
    bool ok = false;
    const QString app = frame::ReadStyleSheet(ResPath(kAppSheets[theme]), &ok);
    if (ok)
        qApp->setStyleSheet(styleSheet() + app);

    // Settings dialog sheet (cleared when the file cannot be read).
    const QString dlg = frame::ReadStyleSheet(ResPath(kSettingsSheets[theme]), &ok);
    if (m_settingsDlg)
        m_settingsDlg->setStyleSheet(ok ? dlg : QString());

    // Tool-bar icons of the theme, then the view-layout button.
    const QString suffix = theme ? QStringLiteral("_night") : QString();
    const struct {
        QAction* action;
        const char* name;
    } icons[] = {
        {ui.action_connection, "icon_settings_connect"},
        {ui.action_fileSettings, "icon_settings"},
        {ui.action_ctrlSingleSnap, "icon_singleSnap"},
        {ui.action_ctrlRec, "icon_record"},
        {ui.action_map, "map"},
        {ui.action_fileOpenAvi, "icon_openAvi2"},
        {ui.action_chartAna, "icon_chart"},
        {ui.action_telemetry_info, "icon_telemetry_info"},
        {ui.action_sei, "icon_sei"},
    };
    for (const auto& i : icons)
        i.action->setIcon(QIcon(QStringLiteral("res:%1%2.png").arg(QLatin1String(i.name), suffix)));
    if (m_viewMenuBtn)
        m_viewMenuBtn->setIcon(QIcon(QStringLiteral("res:show_video%1.png").arg(suffix)));

    g_appliedTheme = theme;
    ApplyPanelTheme();
}

void Vistrel::ApplyPanelTheme()
{
    QDialog* panel = &m_dlgConnection;
    if (!panel->findChild<QWidget*>(QStringLiteral("widget_30")))
        return;  // the form is not set up yet; its first show applies the theme
    QVariant own = panel->property("vistrelFormSheet");
    if (!own.isValid()) {
        own = panel->styleSheet();
        panel->setProperty("vistrelFormSheet", own);
    }
    bool ok = false;
    const QString sheet = own.toString()
                          + frame::ReadStyleSheet(ResPath(kPanelSheets[g_appliedTheme]), &ok);
    if (panel->styleSheet() != sheet)
        panel->setStyleSheet(sheet);
}

void Vistrel::Retranslate()
{
    // Forms and dialogs.
    m_uiSeiInfo.retranslateUi(&m_dlgSeiInfo);
    CreateControlTabs();
    // The form sets its line edits' texts too (empty ones): what the operator typed stays.
    QList<QPair<QPointer<QLineEdit>, QString>> typed;
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        if (!qobject_cast<QComboBox*>(edit->parent()))
            typed.append({edit, edit->text()});
    ui.retranslateUi(this);
    for (const auto& t : typed)
        if (t.first && t.first->text() != t.second)
            t.first->setText(t.second);
    SyncRecordControls();  // the raw-record button's text follows the recording, not the form
    // The form's caption of the centre button is the frame mode's ("归中"); in gyro mode the
    // button calibrates, and its caption says so in the new language too.
    on_frame_sel_changed(ui.radioButton_13->isChecked());
    if (m_notifySnap)
        m_notifySnap->ui.retranslateUi(m_notifySnap);
    if (m_notifyRec)
        m_notifyRec->ui.retranslateUi(m_notifyRec);
    if (m_settingsDlg)
        m_settingsDlg->retranslate();
    if (m_plotDlg)
        m_plotDlg->retranslate();

    // Item texts of the control-page combo boxes, by index; only existing items change.
    auto setItems = [](QComboBox* box, const QStringList& texts) {
        for (int i = 0; i < box->count() && i < texts.size(); ++i)
            box->setItemText(i, texts.at(i));
    };
    setItems(ui.comboBox_4, {tr("白热"), tr("黑热"), tr("蓝红黄"), tr("紫红黄"), tr("蓝绿红"),
                             tr("彩虹1"), tr("彩虹2"), tr("黑-红"), tr("墨绿-红"), tr("蓝绿红-粉"),
                             tr("混合色"), tr("红头")});
    if (ui.comboBox_5->count() > 0)
        ui.comboBox_5->setItemText(0, tr("无"));
    for (int i = 1; i < ui.comboBox_5->count(); ++i)
        ui.comboBox_5->setItemText(i, QString::number(i));
    setItems(ui.comboBox_7, {tr("关"), tr("低"), tr("中"), tr("强")});
    setItems(ui.comboBox_8, {tr("开启所有载荷电源"), tr("开启伺服电源"), tr("开启可见光电源"),
                             tr("开启红外电源"), tr("开启激光电源"), tr("开启跟踪器电源"),
                             tr("开启制冷机电源")});
    setItems(ui.comboBox_9, {tr("关闭所有载荷电源"), tr("关闭伺服电源"), tr("关闭可见光电源"),
                             tr("关闭红外电源"), tr("关闭激光电源"), tr("关闭跟踪器电源"),
                             tr("关闭制冷机电源")});
    setItems(ui.comboBox_10, {tr("红外"), tr("可见光（广角）"), tr("上下分屏"), tr("画中画-红外"),
                              tr("画中画-可见光"), tr("左右分屏"), tr("可见光（长焦）")});
    if (ui.comboBox_10->count() > 1)
        ui.comboBox_10->setCurrentIndex(1);
    setItems(ui.comboBox_11, {tr("隐藏"), tr("部分显示"), tr("全部显示")});
    if (ui.comboBox_11->count() > 2)
        ui.comboBox_11->setCurrentIndex(2);
    setItems(ui.comboBox_13, {tr("指引"), tr("跟踪")});
    setItems(ui.comboBox_14, {tr("方位扫描"), tr("方位锁定")});
    setItems(ui.comboBox_15, {tr("俯仰扫描"), tr("俯仰锁定")});

    // Default texts of the control-page fields: the payload's default LAN address, the
    // tracking template, the detection region, the scans and the visible-light focal length.
    const struct {
        QLineEdit* field;
        const char* text;
    } defaults[] = {
        {ui.lineEdit_4, "192"}, {ui.lineEdit_5, "168"}, {ui.lineEdit_16, "144"},
        {ui.lineEdit_19, "108"}, {ui.lineEdit_6, "64"}, {ui.lineEdit_7, "64"},
        {ui.lineEdit_9, "0"},   {ui.lineEdit_8, "0"},   {ui.lineEdit_12, "0"},
        {ui.lineEdit_13, "100"}, {ui.lineEdit_14, "5"}, {ui.lineEdit_15, "5"},
        {ui.lineEdit_11, "-15"}, {ui.lineEdit_10, "50"}, {ui.lineEdit_21, "50"},
    };
    for (const auto& d : defaults)
        d.field->setText(QString::fromLatin1(d.text));

    // Status texts in the new language.
    UpdateStatusBar();
}
