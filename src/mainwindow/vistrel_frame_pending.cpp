// Theme and language, frameless frame, floating panes, video layouts, control area and status
// bar. What start-up needs is here in full (theme, texts, display mode, control-page items,
// status texts, pane placement); the frameless move and resize, the full-screen keys and the
// application-wide event filter are not built yet and do nothing.
#include "vistrel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>

#include "MyAppConfig.h"
#include "MyTipDialog.h"
#include "MyTransDlg.h"
#include "PlayerSettingsDlg.h"
#include "QMyPlotDlg.h"

namespace {
// Reads a style sheet file; empty text when it cannot be opened (ok says which).
QString ReadStyleSheet(const QString& name, bool* ok)
{
    QFile f(QStringLiteral("./res/%1").arg(name));
    *ok = f.open(QIODevice::ReadOnly);
    if (!*ok)
        return QString();
    QByteArray bytes = f.readAll();
    // Everything from the first NUL byte on is dropped before decoding, so a file padded with zero
    // bytes gives only its leading text; for example the bytes "a{}\0\0" decode to "a{}".
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}
} // namespace

// ---- theme and language ------------------------------------------------------------------------

void Vistrel::ApplyTheme(int theme)
{
    // Any value other than 0 or 1 falls back to 0, which keeps the index into both two-entry sheet
    // tables in range.
    if (theme != 0 && theme != 1)
        theme = 0;
    static const char* appSheets[2] = {"common.qss", "night.qss"};
    static const char* dlgSheets[2] = {"setting_day.qss", "setting_night.qss"};
    bool ok = false;
    const QString app = ReadStyleSheet(QString::fromLatin1(appSheets[theme]), &ok);
    // The application sheet is the window's own sheet with the theme file appended, not the
    // application's previous sheet, so switching themes replaces the old theme text instead of
    // stacking it. When the file cannot be opened, the application sheet is left as it was.
    if (ok)
        qApp->setStyleSheet(styleSheet() + app);
    const QString dlg = ReadStyleSheet(QString::fromLatin1(dlgSheets[theme]), &ok);
    // Unlike the application sheet, the settings dialog's sheet is cleared when its file cannot be
    // opened. The same ok flag is reused, so it reflects only this second read.
    if (m_settingsDlg)
        m_settingsDlg->setStyleSheet(ok ? dlg : QString());

    // For theme 1 the suffix goes between the base name and ".png"; for example "icon_chart"
    // becomes "res/icon_chart_night.png", and theme 0 gives "res/icon_chart.png".
    const QString suffix = theme ? QStringLiteral("_night") : QString();
    const struct { QAction* action; const char* name; } icons[] = {
        {ui.action_connection, "icon_settings_connect"}, {ui.action_fileSettings, "icon_settings"},
        {ui.action_ctrlSingleSnap, "icon_singleSnap"},   {ui.action_ctrlRec, "icon_record"},
        {ui.action_map, "map"},                          {ui.action_fileOpenAvi, "icon_openAvi2"},
        {ui.action_chartAna, "icon_chart"},              {ui.action_telemetry_info, "icon_telemetry_info"},
        {ui.action_sei, "icon_sei"},
    };
    // Each action in the table is dereferenced without a check, so every entry must exist before
    // the first call.
    for (const auto& i : icons)
        i.action->setIcon(QIcon(QStringLiteral("res/%1%2.png").arg(QLatin1String(i.name), suffix)));
    if (m_viewMenuBtn)
        m_viewMenuBtn->setIcon(QIcon(QStringLiteral("res/show_video%1.png").arg(suffix)));
}

void Vistrel::Retranslate()
{
    m_uiSeiInfo.retranslateUi(&m_dlgSeiInfo);
    // The side tab strip is rebuilt first, so its texts follow the language index the settings
    // dialog reports at this moment.
    CreateControlTabs();
    ui.retranslateUi(this);
    if (m_settingsDlg)
        m_settingsDlg->retranslate();
    if (m_plotDlg)
        m_plotDlg->retranslate();

    // Texts are written by position only up to the shorter of the item count and the list. Extra
    // items keep their old text, and a combo that has no items yet gets none, so
    // InitControlPanel's empty items must exist before this runs.
    auto setItems = [](QComboBox* box, const QStringList& texts) {
        for (int i = 0; i < box->count() && i < texts.size(); ++i)
            box->setItemText(i, texts.at(i));
    };
    // The twelve texts fill the twelve empty items InitControlPanel adds, so reordering the list
    // changes which index each text labels.
    setItems(ui.comboBox_4, {tr("白热"), tr("黑热"), tr("蓝红黄"), tr("紫红黄"), tr("蓝绿红"), tr("彩虹1"),
                             tr("彩虹2"), tr("黑-红"), tr("墨绿-红"), tr("蓝绿红-粉"), tr("混合色"), tr("红头")});
    // Item 0 gets the translated text and every later item is labelled with its own index; with
    // the eight items from InitControlPanel, that gives 1 to 7.
    if (ui.comboBox_5->count() > 0)
        ui.comboBox_5->setItemText(0, tr("无"));
    for (int i = 1; i < ui.comboBox_5->count(); ++i)
        ui.comboBox_5->setItemText(i, QString::number(i));
    setItems(ui.comboBox_7, {tr("关"), tr("低"), tr("中"), tr("强")});
    setItems(ui.comboBox_8, {tr("开启所有载荷电源"), tr("开启伺服电源"), tr("开启可见光电源"), tr("开启红外电源"),
                             tr("开启激光电源"), tr("开启跟踪器电源"), tr("开启制冷机电源")});
    setItems(ui.comboBox_9, {tr("关闭所有载荷电源"), tr("关闭伺服电源"), tr("关闭可见光电源"), tr("关闭红外电源"),
                             tr("关闭激光电源"), tr("关闭跟踪器电源"), tr("关闭制冷机电源")});
    setItems(ui.comboBox_10, {tr("红外"), tr("可见光（广角）"), tr("上下分屏"), tr("画中画-红外"),
                              tr("画中画-可见光"), tr("左右分屏"), tr("可见光（长焦）")});
    // Each call also resets the selection: comboBox_10 goes back to index 1 and comboBox_11 to
    // index 2. The count guards leave a combo with too few items untouched.
    if (ui.comboBox_10->count() > 1)
        ui.comboBox_10->setCurrentIndex(1);
    setItems(ui.comboBox_11, {tr("隐藏"), tr("部分显示"), tr("全部显示")});
    if (ui.comboBox_11->count() > 2)
        ui.comboBox_11->setCurrentIndex(2);
    setItems(ui.comboBox_13, {tr("指引"), tr("跟踪")});
    setItems(ui.comboBox_14, {tr("方位扫描"), tr("方位锁定")});
    setItems(ui.comboBox_15, {tr("俯仰扫描"), tr("俯仰锁定")});

    // The payload's default LAN address and the control-page defaults.
    ui.lineEdit_4->setText(QStringLiteral("192"));
    ui.lineEdit_5->setText(QStringLiteral("168"));
    ui.lineEdit_16->setText(QStringLiteral("144"));
    ui.lineEdit_19->setText(QStringLiteral("108"));
    // These fields, like the ones above, are rewritten on every call, so a language switch also
    // discards whatever the user typed into them.
    ui.lineEdit_6->setText(QStringLiteral("64"));
    ui.lineEdit_7->setText(QStringLiteral("64"));
    ui.lineEdit_9->setText(QStringLiteral("0"));
    ui.lineEdit_8->setText(QStringLiteral("0"));
    ui.lineEdit_12->setText(QStringLiteral("0"));
    ui.lineEdit_13->setText(QStringLiteral("100"));
    ui.lineEdit_14->setText(QStringLiteral("5"));
    ui.lineEdit_15->setText(QStringLiteral("5"));
    ui.lineEdit_11->setText(QStringLiteral("-15"));
    ui.lineEdit_10->setText(QStringLiteral("50"));
    ui.lineEdit_21->setText(QStringLiteral("50"));

    // The status texts are rebuilt last so they come out in the newly loaded language.
    UpdateStatusBar();
}

// ---- frameless frame (not built yet) -------------------------------------------------------------

int Vistrel::HitTestEdges(const QPoint& globalPos) const
{
    Q_UNUSED(globalPos);
    return 0;
}

void Vistrel::ToggleMaximized()
{
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

bool Vistrel::eventFilter(QObject* watched, QEvent* event)
{
    return QMainWindow::eventFilter(watched, event);
}

void Vistrel::mousePressEvent(QMouseEvent* event) { QMainWindow::mousePressEvent(event); }
void Vistrel::mouseReleaseEvent(QMouseEvent* event) { QMainWindow::mouseReleaseEvent(event); }
void Vistrel::mouseMoveEvent(QMouseEvent* event) { QMainWindow::mouseMoveEvent(event); }
void Vistrel::keyPressEvent(QKeyEvent* event) { QMainWindow::keyPressEvent(event); }

void Vistrel::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // The floating panes are placed from the window's screen position, so every move must re-place
    // them; the visibility check skips this while the window is still hidden during start-up.
    if (isVisible())
        UpdateFloatingLayout();
}

void Vistrel::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    // The splitter proportions are applied only while m_splitterSized is false, once the settings
    // dialog exists and the window is showing.
    if (!m_splitterSized && m_settingsDlg && isVisible())
        ApplySplitterProportions();
    if (isVisible())
        UpdateFloatingLayout();
}

// ---- floating panes -------------------------------------------------------------------------------

void Vistrel::UpdateFloatingLayout()
{
    // The stats pane holder sits 2 pixels in from the window's left edge, just below the main tool
    // bar, and is the central widget's height less 52 tall (a central height of 700 gives 648).
    // widget_stat then takes that height and keeps its own position and width.
    if (m_statPaneHolder) {
        QRect g = ui.widget_stat->geometry();
        const QRect win = geometry();
        m_statPaneHolder->setGeometry(win.x() + 2, win.y() + ui.mainToolBar->height(), g.width(),
                                      ui.centralWidget->height() - 52);
        g.setHeight(m_statPaneHolder->height());
        ui.widget_stat->setGeometry(g);
    }
    // The toggle button is placed after the pane is sized because its x depends on widget_stat's
    // width.
    PlaceStatPaneButton();
    PlacePlayCtrlPane();
    UpdateStatusBar();
    PlaceTipDialogs();
    PlaceVideoOverlay();
}

void Vistrel::PlaceStatPaneButton()
{
    if (!m_statPaneBtnHolder || !m_btnStatPane)
        return;
    const QRect win = geometry();
    // The button is centred vertically on the central widget: with window y 100, tool bar 30,
    // central height 600 and button height 40, y = 100 + 30 + 300 - 20 = 410.
    const int y = win.y() + ui.mainToolBar->height() + ui.centralWidget->height() / 2
                  - m_btnStatPane->height() / 2;
    int x;
    // While the pane shows, the button sits just right of it and reads "<"; otherwise it sits at
    // the window's left edge and reads ">".
    if (ui.widget_stat->isVisible()) {
        x = win.x() + ui.widget_stat->width() + 2;
        m_btnStatPane->setText(QStringLiteral("<"));
    } else {
        x = win.x() + 2;
        m_btnStatPane->setText(QStringLiteral(">"));
    }
    m_statPaneBtnHolder->move(x, y);
    // The flag is static, so it is shared by every Vistrel instance: the 40 ms coarse timer starts
    // only on the first placement in the whole process.
    static bool firstPlacement = true;
    if (firstPlacement) {
        firstPlacement = false;
        m_paneSlideTimerId = startTimer(40, Qt::CoarseTimer);
    }
}

void Vistrel::PlaceSidePanels()
{
    if (!m_ctrlPaneBtnHolder || !m_ctrlTabsHolder || !m_statPaneBtnHolder || !m_btnCtrlPane)
        return;
    // The control button is right-aligned to widget_video at the same y as the stat pane button.
    // The tab strip sits at y 60, indented by the control button's width, and is visible only
    // while ui.tabWidget is.
    const int right = ui.widget_video->geometry().right();
    m_ctrlPaneBtnHolder->move(mapToGlobal(QPoint(right - m_ctrlPaneBtnHolder->width(),
                                                 m_statPaneBtnHolder->y())));
    m_ctrlTabsHolder->move(mapToGlobal(QPoint(right - m_btnCtrlPane->width(), 60)));
    m_ctrlTabsHolder->setVisible(ui.tabWidget->isVisible());
    // The bottom map button's left edge goes to the horizontal centre of widget_6, with its bottom
    // flush with widget_6's bottom.
    if (m_bottomMapBtnHolder)
        m_bottomMapBtnHolder->move(ui.widget_6->mapToGlobal(
            QPoint(ui.widget_6->width() / 2, ui.widget_6->height() - m_bottomMapBtnHolder->height())));
}

void Vistrel::PlacePlayCtrlPane()
{
    // The play controls are placed only during replay; outside replay the holder is neither moved
    // nor hidden here.
    if (!m_playCtrlHolder || !m_panePlayCtrl || m_replayState == REPLAY_NONE)
        return;
    const QRect v = ui.videoWin1->geometry();
    const QRect c = ui.centralWidget->geometry();
    const QRect p = m_panePlayCtrl->geometry();
    const QRect win = geometry();
    // The pane is centred over videoWin1 and sits 2 pixels above its bottom edge, offset by the
    // central widget's position; a 400-pixel pane over an 800-pixel window starts 200 pixels in.
    m_playCtrlHolder->move(win.x() + c.x() + (v.width() - p.width()) / 2,
                           win.y() + c.y() + v.height() - p.height() - 2);
    m_playCtrlHolder->show();
}

void Vistrel::PlaceTipDialogs()
{
    MyTipDialog* tips[2] = {m_tipVideo1, m_tipVideo2};
    QWidget* wins[2] = {ui.videoWin1, ui.videoWin2};
    for (int i = 0; i < 2; ++i) {
        // Windows that are not playing are skipped, so their tips keep their last state. A tip is
        // moved to 5 pixels below its window's top-left only while snapping or recording.
        if (!tips[i] || !m_videoPlaying[i])
            continue;
        tips[i]->showTip(m_videoSnapping[i], m_videoRecording[i]);
        if (m_videoSnapping[i] || m_videoRecording[i])
            tips[i]->move(wins[i]->mapToGlobal(QPoint(0, 5)));
    }
}

void Vistrel::PlaceVideoOverlay()
{
    if (!m_markerOverlay)
        return;
    const QRect g = ui.widget_6->geometry();
    m_markerOverlay->setGeometry(QRect(ui.widget_6->mapToGlobal(g.topLeft()),
                                       ui.widget_6->mapToGlobal(g.bottomRight())));
}

void Vistrel::ShowDragMarker(QPoint pos, bool isEnd, QWidget* from)
{
    if (!m_markerOverlay || !from)
        return;
    // pos is in from's coordinates and is mapped into widget_6, then the marker is centred on it:
    // a 24 x 24 marker at (100, 50) goes to (88, 38). Only the overlay is null-checked, so both
    // markers must exist whenever it does.
    const QPoint p = from->mapTo(ui.widget_6, pos);
    QLabel* marker = isEnd ? m_markerEnd : m_markerStart;
    marker->move(p.x() - marker->width() / 2, p.y() - marker->height() / 2);
    marker->show();
    m_markerOverlay->show();
}

void Vistrel::HideDragMarkers()
{
    if (!m_markerOverlay)
        return;
    m_markerStart->hide();
    m_markerEnd->hide();
    m_markerOverlay->hide();
}

bool Vistrel::HasVideoSignal(int window) const
{
    // Windows are numbered from 1: window 1 reads m_noSignal[0], window 2 reads m_noSignal[1], and
    // any other number reports no signal.
    if (window == 1)
        return !m_noSignal[0];
    if (window == 2)
        return !m_noSignal[1];
    return false;
}

void Vistrel::SetVideoDisplayMode(int mode)
{
    QSplitter* s = ui.splitter;
    QAction* acts[4] = {ui.action_videoWin1, ui.action_videoWin2, ui.action_videoWinLR,
                        ui.action_videoWinTB};
    // Mode 0 shows window 1 alone, mode 1 window 2 alone, mode 2 both side by side, mode 3 both
    // stacked. setSizes values are proportions, so {1, 1} splits evenly and 0 collapses a pane. A
    // zero handle width leaves nothing to drag, and modes 0 and 1 keep the previous orientation.
    if (mode >= 0 && mode <= 3) {
        switch (mode) {
        case 0: s->setHandleWidth(0); s->setSizes({1, 0}); break;
        case 1: s->setHandleWidth(0); s->setSizes({0, 1}); break;
        case 2: s->setHandleWidth(5); s->setOrientation(Qt::Horizontal); s->setSizes({1, 1}); break;
        case 3: s->setHandleWidth(5); s->setOrientation(Qt::Vertical); s->setSizes({1, 1}); break;
        }
        // The mode's own action is left as the caller set it and the other three are unchecked, so
        // the four act as one exclusive group. An out-of-range mode changes neither the splitter
        // nor the actions but still re-places the panes.
        for (int i = 0; i < 4; ++i)
            if (i != mode)
                acts[i]->setChecked(false);
    }
    PlacePlayCtrlPane();
    PlaceTipDialogs();
}

void Vistrel::OnClickedVideoWin1()
{
    qDebug("OnClickedVideoWin1");
    ui.action_videoWin1->setChecked(true);
    SetVideoDisplayMode(0);
}

void Vistrel::OnClickedVideoWin2()
{
    ui.action_videoWin2->setChecked(true);
    SetVideoDisplayMode(1);
}

void Vistrel::OnClickedVideoWinLR()
{
    ui.action_videoWinLR->setChecked(true);
    SetVideoDisplayMode(2);
}

void Vistrel::OnClickedVideoWinTB()
{
    ui.action_videoWinTB->setChecked(true);
    SetVideoDisplayMode(3);
}

void Vistrel::OnButtonStatPaneClicked(bool)
{
    if (!m_statPaneHolder)
        return;
    // Visibility is read from widget_stat, while the holder is what gets shown or hidden; the
    // button is re-placed afterwards so its position and arrow follow.
    if (!ui.widget_stat->isVisible())
        m_statPaneHolder->show();
    else
        m_statPaneHolder->hide();
    PlaceStatPaneButton();
}

void Vistrel::OnButtonCtrlPaneClicked(bool)
{
    // This pane is on the right, so its arrows are the reverse of the stat pane's: ">" while the
    // tabs show and "<" while they are hidden.
    if (!ui.tabWidget->isVisible()) {
        ui.tabWidget->show();
        if (m_btnCtrlPane)
            m_btnCtrlPane->setText(QStringLiteral(">"));
    } else {
        ui.tabWidget->hide();
        if (m_btnCtrlPane)
            m_btnCtrlPane->setText(QStringLiteral("<"));
    }
    PlaceSidePanels();
}

void Vistrel::OnButtonPageNextClicked(bool)
{
    const int next = ui.stackedWidget->currentIndex() + 1;
    // Paging stops at either end rather than wrapping.
    if (next < ui.stackedWidget->count())
        ui.stackedWidget->setCurrentIndex(next);
}

void Vistrel::OnButtonPagePrevClicked(bool)
{
    const int prev = ui.stackedWidget->currentIndex() - 1;
    if (prev >= 0)
        ui.stackedWidget->setCurrentIndex(prev);
}

void Vistrel::ShowMapPages()
{
    ui.tabWidget->setCurrentWidget(ui.widget_map);
    ui.tabWidget->show();
    if (m_btnCtrlPane)
        m_btnCtrlPane->setText(QStringLiteral(">"));
    ui.widget_5->show();
    // Equal values give the two parts of splitter_3 equal shares.
    ui.splitter_3->setSizes({10000, 10000});
    // The bottom button is created only on the first call, as a 40 x 20 child of widget_6; later
    // calls only show the pages.
    if (!m_bottomMapBtnHolder) {
        m_bottomMapBtnHolder = new MyTransDlg(ui.widget_6);
        m_bottomMapBtnHolder->setGeometry(0, 0, 40, 20);
        m_bottomMapBtnHolder->show();
        m_bottom_map_btn = new QPushButton(m_bottomMapBtnHolder);
        // The holder sits at (0, 0) at this point, so giving the button the holder's geometry
        // makes it fill the holder exactly.
        m_bottom_map_btn->setGeometry(m_bottomMapBtnHolder->geometry());
        m_bottom_map_btn->show();
        m_bottom_map_btn->setText(QStringLiteral("∨"));
        m_bottom_map_btn->setObjectName(QStringLiteral("m_bottom_map_btn"));
        m_bottom_map_btn->setStyleSheet(QStringLiteral(
            "#m_bottom_map_btn{\n\tbackground-color: rgba(150,150,150,150);\n\tcolor: white;\n}\n"
            "#m_bottom_map_btn:hover{\n\tbackground-color: rgba(126, 206, 244, 150);\n}\n"));
        QFont f(QStringLiteral("OCR A Std"), 12);
        f.setBold(true);
        m_bottom_map_btn->setFont(f);
        connect(m_bottom_map_btn, &QPushButton::clicked, this, [this] { ToggleBottomMap(); });
    }
}

void Vistrel::ToggleBottomMap()
{
    // isHidden reflects only an explicit hide, so the toggle still works while an ancestor is
    // hidden. The arrow reads "∧" while the map is hidden and "∨" while it shows.
    if (!ui.widget_5->isHidden()) {
        ui.widget_5->hide();
        if (m_bottom_map_btn)
            m_bottom_map_btn->setText(QStringLiteral("∧"));
    } else {
        ui.widget_5->show();
        if (m_bottom_map_btn)
            m_bottom_map_btn->setText(QStringLiteral("∨"));
    }
}

int Vistrel::CheckedButtonIndex(const QList<QAbstractButton*>& buttons)
{
    // Returns the index of the first checked button, skipping null entries; it returns -1 for an
    // empty list or when nothing is checked.
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons.at(i) && buttons.at(i)->isChecked())
            return i;
    return -1;
}

void Vistrel::CheckButtonAt(const QList<QAbstractButton*>& buttons, int index)
{
    // An out-of-range index or a null entry is ignored. The button is only checked; unchecking the
    // others is left to the buttons' own grouping.
    if (index >= 0 && index < buttons.size() && buttons.at(index))
        buttons.at(index)->setChecked(true);
}

// ---- control area and status bar ------------------------------------------------------------------

void Vistrel::CreateControlTabs()
{
    if (!m_ctrlTabsHolder)
        return;
    // Old children are removed with deleteLater, so they remain until control returns to the event
    // loop and briefly coexist with the new ones.
    for (QObject* child : m_ctrlTabsHolder->children())
        child->deleteLater();
    // Language 0, or no settings dialog, gets two stacked 100-pixel buttons with vertical text;
    // any other language gets a tab widget with its tabs on the east side. Both forward index 0 or
    // 1 to ui.tabWidget.
    const int lang = m_settingsDlg ? m_settingsDlg->languageIndex() : 0;
    if (lang == 0) {
        const char* texts[2] = {"控\n制", "扩\n展\n控\n制"};
        for (int i = 0; i < 2; ++i) {
            auto* b = new QPushButton(m_ctrlTabsHolder);
            b->setGeometry(0, i * 100, m_ctrlTabsHolder->width(), 100);
            b->show();
            b->setText(QString::fromUtf8(texts[i]));
            // i is captured by value, so each button selects its own page.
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
    // The pages are bare push buttons; only the tab index, forwarded through currentChanged, has
    // any effect.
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
    // Any type other than 1 behaves as 0. Type 0 shows groupBox_36 and pushButton_109; type 1
    // shows groupBox_33 and hides the button.
    if (platformType != 0 && platformType != 1)
        platformType = 0;
    ui.groupBox_36->hide();
    ui.groupBox_33->hide();
    (platformType == 0 ? ui.groupBox_36 : ui.groupBox_33)->show();
    ui.pushButton_109->setVisible(platformType == 0);
}

void Vistrel::InitControlPanel()
{
    // Each call appends items, so a second call doubles every list. This must run before
    // Retranslate, whose texts only label items that already exist.
    MyAppConfig* cfg = AppConfig();
    Ui_ui_connection& c = m_uiConnection;

    // 1-2. Control serial port list and baud rates.
    RefreshSerialPortList();
    FillBaudRateCombo(c.cbb_ctrlSerialBaudRate);
    const int baud = c.cbb_ctrlSerialBaudRate->findText(cfg->baudrate, Qt::MatchExactly | Qt::MatchCaseSensitive);
    // The configured rate must match an item's text exactly, including case; otherwise index 5 is
    // selected.
    c.cbb_ctrlSerialBaudRate->setCurrentIndex(baud >= 0 ? baud : 5);

    // 3. Control-page combos (empty texts come from the retranslation).
    const char* tmpl[4] = {"16 * 16", "32 * 32", "64 * 64", "128 * 128"};
    // comboBox_3 carries data 1 to 4 for its four sizes, and comboBox_2 carries data equal to its
    // shown number, 0 to 7.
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
    // These counts match Retranslate's lists: 12, 7, 7, 7, 3, 2, 2 and 2 texts. comboBox_5's eight
    // items become a "none" text followed by 1 to 7.
    addEmpty(ui.comboBox_4, 12);
    addEmpty(ui.comboBox_5, 8);
    addEmpty(ui.comboBox_8, 7);
    addEmpty(ui.comboBox_9, 7);
    addEmpty(ui.comboBox_10, 7);
    addEmpty(ui.comboBox_11, 3);
    addEmpty(ui.comboBox_13, 2);
    addEmpty(ui.comboBox_14, 2);
    addEmpty(ui.comboBox_15, 2);

    // 4. Connection panel fields.
    c.le_ctrlVideoIpPort1->setText(QString::number(cfg->video1_port));
    c.le_ctrlVideoIpAddr2->setText(cfg->video2_play_address);
    c.le_ctrlVideoIpPort2->setText(QString::number(cfg->video2_port));
    c.cbb_ctrlConnIpAddr->setText(cfg->destination_address);
    c.cbb_ctrlConnIpPort->setText(QString::number(cfg->destination_port));
    c.cbb_ctrlConnLocalPort->setText(QString::number(cfg->local_bind_port));

    // 5. Laser ranging period and defog.
    for (int i = 1; i <= 5; ++i)
        ui.comboBox_6->addItem(QString::number(i));
    addEmpty(ui.comboBox_7, 4);

    // 6. Stream types.
    c.cbb_stream_type->addItems({QStringLiteral("RTSP"), QStringLiteral("UDP Raw"),
                                 QStringLiteral("UDP 422"), QStringLiteral("UDP TS")});
    // addItems has already made index 0 current before the connection exists. A configured type of
    // 0 therefore emits nothing, while types 1 to 3 call OnStreamTypeChanged right here. Any value
    // outside 0 to 3 falls back to 0.
    connect(c.cbb_stream_type, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            [this](int i) { OnStreamTypeChanged(i); });
    const int type = (cfg->video_type >= 0 && cfg->video_type < 4) ? cfg->video_type : 0;
    c.cbb_stream_type->setCurrentIndex(type);

    // 7. Recent video-1 addresses.
    RefreshVideo1Addresses();

    // 8. Port fields only for the UDP stream types.
    const bool udp = c.cbb_stream_type->currentIndex() != 0;
    c.le_ctrlVideoIpPort1->setEnabled(udp);
    c.le_ctrlVideoIpPort2->setEnabled(udp);

    // 9. The illuminator switch enables its frequency field and button.
    ui.lineEdit_211->setEnabled(false);
    ui.pushButton_1571->setEnabled(false);
}

void Vistrel::OnMaxSpeedEdited(const QString& text)
{
    bool ok = false;
    const uint v = text.toUInt(&ok);
    // Text that is not a non-negative integer, or that exceeds INT_MAX, gives a maximum of 0. The
    // handle goes to half the maximum with integer division, so "7" gives a maximum of 7 and a
    // value of 3.
    const int max = ok && v <= uint(INT_MAX) ? int(v) : 0;
    ui.horizontalSlider->setMaximum(max);
    ui.horizontalSlider->setValue(max / 2);
}

void Vistrel::UpdateStatusBar()
{
    // Nothing happens until both labels exist, so calls made before the status bar is built are
    // no-ops.
    if (!m_statusLabelLeft || !m_statusLabelRight)
        return;
    // Segments are appended in a fixed order, each but the last followed by two spaces. If none
    // applies, the text says that no video is connected.
    QString left;
    if (m_videoPlaying[0])
        left += tr("视频1已连接  ");
    if (m_replayState == REPLAY_PLAYING)
        left += tr("录像重放中  ");
    else if (m_replayState == REPLAY_PAUSED)
        left += tr("录像重放暂停  ");
    if (m_videoRecording[0])
        left += tr("视频1录制中  ");
    if (m_videoPlaying[1])
        left += tr("视频2已连接  ");
    if (m_videoRecording[1])
        left += tr("视频2录制中");
    if (left.isEmpty())
        left = tr("视频未连接");
    m_statusLabelLeft->setText(left);

    QString right;
    // Any link state other than the three named shows the closed-connection text.
    switch (m_linkState) {
    case LINK_SERIAL: right = tr("串口已连接"); break;
    case LINK_UDP: right = tr("UDP已连接"); break;
    case LINK_TCP: right = tr("TCP已连接"); break;
    default: right = tr("控制连接关闭"); break;
    }
    m_statusLabelRight->setText(right);
}
