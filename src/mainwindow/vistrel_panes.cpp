// Floating panes over the work area (status pane, edge buttons, side tabs, bottom-map button,
// replay pane, tips, drag-marker overlay), the four video layouts, the map pages and the status
// pane's page buttons. The holders are top-level tool windows, so every placement here is in
// screen coordinates.
#include "vistrel.h"

#include <QAction>
#include <QDebug>
#include <QEvent>
#include <QLabel>
#include <QGroupBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBar>
#include <QWindow>
#include <cmath>
#include <functional>

#include "MyTipDialog.h"
#include "MyTransDlg.h"
#include "frame_layout.h"
#include "MyAppConfig.h"
#include "video_render.h"

namespace {
// The 40 ms re-place timer of the status-pane button is started once per process.
bool g_paneSlideTimerPending = true;

// Runs a function once, when a window is first exposed: mapped, and with a window manager,
// managed by it.
class FirstExposure : public QObject
{
public:
    FirstExposure(QWindow* window, std::function<void()> fn) : QObject(window), m_fn(std::move(fn))
    {
        window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose && m_fn && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            const std::function<void()> fn = std::move(m_fn);
            m_fn = nullptr;
            deleteLater();
            fn();
        }
        return false;
    }

private:
    std::function<void()> m_fn;
};

// Tool-bar steps from the form's look down to the most compact one: icon size, the bars' item
// spacing, and whether the program name gives up its reserved width. Every step keeps every
// button on the bar.
struct TitleBarStep {
    int icon;
    int spacing;
    bool shortName;
};
constexpr TitleBarStep kTitleBarSteps[] = {{45, 20, false}, {36, 12, false}, {30, 6, false},
                                           {24, 3, false},  {24, 3, true}};
constexpr int kTitleBarStepCount = int(sizeof(kTitleBarSteps) / sizeof(kTitleBarSteps[0]));
} // namespace

void Vistrel::ApplyTitleBarStep(int step)
{
    const TitleBarStep& s = kTitleBarSteps[step];
    for (QToolBar* bar : {ui.mainToolBar, ui.toolBar_2}) {
        bar->setIconSize(QSize(s.icon, s.icon));
        bar->setStyleSheet(QStringLiteral("spacing:%1px;").arg(s.spacing));
        bar->layout()->invalidate();
        bar->updateGeometry();
    }
    ui.label_102->setMinimumWidth(s.shortName ? ui.label_102->sizeHint().width() : 200);
    if (QLayout* l = ui.test_4->layout())
        l->invalidate();
    ui.test_4->updateGeometry();
    ui.title->layout()->invalidate();
    m_titleBarStep = step;
}

void Vistrel::FitTitleBars()
{
    QLayout* strip = ui.title->layout();
    if (!strip || ui.title->isHidden() || !ui.test_4->layout())
        return;
    // The strip's width at each step (the buttons show icons only, so it does not follow the
    // language), measured the first time it is needed.
    const int current = m_titleBarStep;
    int chosen = kTitleBarStepCount - 1;
    for (int step = 0; step < kTitleBarStepCount; ++step) {
        if (m_titleBarNeed[step] == 0) {
            ApplyTitleBarStep(step);
            m_titleBarNeed[step] = strip->sizeHint().width();
        }
        if (m_titleBarNeed[step] <= width()) {
            chosen = step;
            break;
        }
    }
    if (chosen != m_titleBarStep || chosen != current)
        ApplyTitleBarStep(chosen);
}

void Vistrel::KeepControlPagesWhole()
{
    // The pane keeps the room of its widest page with the scroll bar, whether the bar shows
    // now or not: only the page shown is laid out (the other page's bar range is the one of
    // its last showing), and at a height that needs no bar the form's minimum alone is
    // narrower than the controls.
    const int formMinWidth = ui.tabWidget->minimumWidth();
    auto fit = [this, formMinWidth] {
        int need = formMinWidth;
        for (QScrollArea* area : {ui.scrollArea_3, ui.scrollArea_4}) {
            QWidget* content = area->widget();
            // The group boxes place their controls by hand: the page needs the rightmost one,
            // right of the page layout's margin (a page not laid out yet has its boxes at 0).
            const int left = content->layout() ? content->layout()->contentsMargins().left() : 0;
            int right = 0;
            for (QGroupBox* box : content->findChildren<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly))
                if (!box->isHidden())
                    right = qMax(right, qMax(left, box->x()) + box->childrenRect().right() + 1);
            need = qMax(need, right + 4 + area->verticalScrollBar()->sizeHint().width() + 2 * area->frameWidth());
        }
        if (ui.tabWidget->minimumWidth() != need)
            ui.tabWidget->setMinimumWidth(need);
    };
    for (QScrollArea* area : {ui.scrollArea_3, ui.scrollArea_4}) {
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // A new range follows a new layout of the page (a theme, a language, a page shown).
        connect(area->verticalScrollBar(), &QScrollBar::rangeChanged, this, fit);
    }
    connect(ui.tabWidget, &QStackedWidget::currentChanged, this, fit);
    fit();
}

void Vistrel::WatchFirstExposure()
{
    if (QWindow* w = windowHandle())
        new FirstExposure(w, [this] { OnFirstExposed(); });
}

void Vistrel::OnFirstExposed()
{
    // A window manager takes a tool window for a transient of the main window only when the
    // main window is already managed as its map request arrives; the holders shown before
    // the main window appeared would stay under it for good (openbox does so). Mapped again
    // now, they stay above it, also when the operator clicks the main window.
    for (QWidget* h : FloatingHolders()) {
        if (h->isVisible()) {
            h->hide();
            h->show();
        }
    }
    UpdateFloatingLayout();
    PlaceSidePanels();
}

QVector<QWidget*> Vistrel::FloatingHolders() const
{
    QVector<QWidget*> out;
    for (QWidget* h : {static_cast<QWidget*>(m_statPaneHolder), static_cast<QWidget*>(m_statPaneBtnHolder),
                       static_cast<QWidget*>(m_ctrlPaneBtnHolder), static_cast<QWidget*>(m_ctrlTabsHolder),
                       static_cast<QWidget*>(m_playCtrlHolder), static_cast<QWidget*>(m_markerOverlay),
                       static_cast<QWidget*>(m_video[0].tip()), static_cast<QWidget*>(m_video[1].tip()),
                       static_cast<QWidget*>(m_bottomMapBtnHolder)})
        if (h)
            out << h;
    return out;
}

QVector<QRect> Vistrel::FloatingHolderRects() const
{
    QVector<QRect> out;
    for (QWidget* h : FloatingHolders())
        if (h->isVisible())
            out << h->frameGeometry();
    return out;
}

void Vistrel::UpdateFloatingLayout()
{
    if (m_statPaneHolder) {
        QRect g = ui.widget_stat->geometry();
        m_statPaneHolder->setGeometry(frame::StatPaneHolderRect(
            geometry(), ui.mainToolBar->height(), g.width(), ui.centralWidget->height()));
        g.setHeight(m_statPaneHolder->height());
        ui.widget_stat->setGeometry(g);
    }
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
    const bool paneVisible = ui.widget_stat->isVisible();
    m_statPaneBtnHolder->move(frame::StatPaneButtonPos(geometry(), ui.mainToolBar->height(),
                                                       ui.centralWidget->height(),
                                                       m_btnStatPane->height(), paneVisible,
                                                       ui.widget_stat->width()));
    m_btnStatPane->setText(paneVisible ? QStringLiteral("<") : QStringLiteral(">"));
    if (g_paneSlideTimerPending) {
        g_paneSlideTimerPending = false;
        m_paneSlideTimerId = startTimer(40, Qt::CoarseTimer);
    }
}

void Vistrel::PlaceSidePanels()
{
    if (!m_ctrlPaneBtnHolder || !m_ctrlTabsHolder || !m_statPaneBtnHolder || !m_btnCtrlPane)
        return;
    const int right = ui.widget_video->geometry().right();
    // The status-pane button's holder is a top-level window: its y is a screen y already.
    const int screenRight = mapToGlobal(QPoint(right, 0)).x();
    m_ctrlPaneBtnHolder->move(frame::CtrlPaneButtonPos(screenRight, m_ctrlPaneBtnHolder->width(),
                                                       m_statPaneBtnHolder->y()));
    m_ctrlTabsHolder->move(mapToGlobal(QPoint(right - m_btnCtrlPane->width(), 60)));
    m_ctrlTabsHolder->setVisible(ui.tabWidget->isVisible());
    if (m_bottomMapBtnHolder)
        m_bottomMapBtnHolder->move(ui.widget_6->mapToGlobal(
            frame::BottomMapButtonPos(ui.widget_6->size(), m_bottomMapBtnHolder->height())));
}

void Vistrel::PlacePlayCtrlPane()
{
    if (!m_playCtrlHolder || !m_panePlayCtrl || m_replayState == REPLAY_NONE)
        return;
    m_playCtrlHolder->move(frame::PlayCtrlPanePos(geometry(), ui.centralWidget->geometry(),
                                                  ReplayWindow()->widget()->size(), m_panePlayCtrl->size()));
    m_playCtrlHolder->show();
}

int Vistrel::TipTop() const
{
    // The blinking tip sits below the frame-rate line when that is drawn, never over it.
    MyAppConfig* cfg = AppConfig();
    if (!cfg || !cfg->show_fps)
        return 5;
    const double dpr = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1.0;
    return int(std::ceil(OsdLineBottom(m_osdFont) / dpr)) + 4;
}

void Vistrel::PlaceTipDialogs()
{
    const int top = TipTop();
    for (VideoWindow& v : m_video)
        v.PlaceTip(top);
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
    m_markerFrom = from;  // the wheel over the markers zooms this window's camera
    const QPoint p = from->mapTo(ui.widget_6, pos);
    QLabel* marker = isEnd ? m_markerEnd : m_markerStart;
    marker->move(frame::MarkerTopLeft(p, marker->size()));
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
    // A window shows its picture from its stream's first picture on; until then (just connected,
    // reopened by the watchdog, its port receiving nothing) it says "No Signal".
    return window >= 1 && window <= 2 && !m_video[window - 1].noSignal && m_video[window - 1].pictureCame;
}

// ---- video layouts ----------------------------------------------------------------------------------

void Vistrel::SetVideoDisplayMode(int mode)
{
    const frame::VideoLayout l = frame::VideoLayoutFor(mode);
    if (l.valid) {
        QSplitter* s = ui.splitter;
        s->setHandleWidth(l.handleWidth);
        if (l.orientation != 0)
            s->setOrientation(Qt::Orientation(l.orientation));
        s->setSizes({l.sizes[0], l.sizes[1]});
        QAction* acts[4] = {ui.action_videoWin1, ui.action_videoWin2, ui.action_videoWinLR,
                            ui.action_videoWinTB};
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
    SetVideoDisplayMode(VIDEO_WIN1);
}

void Vistrel::OnClickedVideoWin2()
{
    ui.action_videoWin2->setChecked(true);
    SetVideoDisplayMode(VIDEO_WIN2);
}

void Vistrel::OnClickedVideoWinLR()
{
    ui.action_videoWinLR->setChecked(true);
    SetVideoDisplayMode(VIDEO_SIDE_BY_SIDE);
}

void Vistrel::OnClickedVideoWinTB()
{
    ui.action_videoWinTB->setChecked(true);
    SetVideoDisplayMode(VIDEO_TOP_BOTTOM);
}

// ---- edge buttons and status pages ----------------------------------------------------------------

void Vistrel::OnButtonStatPaneClicked(bool)
{
    if (!m_statPaneHolder)
        return;
    if (!ui.widget_stat->isVisible())
        m_statPaneHolder->show();
    else
        m_statPaneHolder->hide();
    PlaceStatPaneButton();
}

void Vistrel::OnButtonCtrlPaneClicked(bool)
{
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
    if (next < ui.stackedWidget->count())
        ui.stackedWidget->setCurrentIndex(next);
}

void Vistrel::OnButtonPagePrevClicked(bool)
{
    const int prev = ui.stackedWidget->currentIndex() - 1;
    if (prev >= 0)
        ui.stackedWidget->setCurrentIndex(prev);
}

// ---- map pages ------------------------------------------------------------------------------------

void Vistrel::ShowMapPages()
{
    ui.tabWidget->setCurrentWidget(ui.widget_map);
    ui.tabWidget->show();
    if (m_btnCtrlPane)
        m_btnCtrlPane->setText(QStringLiteral(">"));
    ui.widget_5->show();
    ui.splitter_3->setSizes({10000, 10000});
    if (m_bottomMapBtnHolder)
        return;
    m_bottomMapBtnHolder = new MyTransDlg(ui.widget_6);
    m_bottomMapBtnHolder->setGeometry(0, 0, 40, 20);
    m_bottomMapBtnHolder->show();
    m_bottom_map_btn = new QPushButton(m_bottomMapBtnHolder);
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

void Vistrel::ToggleBottomMap()
{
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

// ---- radio-button lists ---------------------------------------------------------------------------

int Vistrel::CheckedButtonIndex(const QList<QAbstractButton*>& buttons)
{
    for (int i = 0; i < buttons.size(); ++i)
        if (buttons.at(i) && buttons.at(i)->isChecked())
            return i;
    return -1;
}

void Vistrel::CheckButtonAt(const QList<QAbstractButton*>& buttons, int index)
{
    if (index >= 0 && index < buttons.size() && buttons.at(index))
        buttons.at(index)->setChecked(true);
}
