/*
 * Charts pod telemetry in a dialog. appendTelemetry reads the checked fields of the selected
 * category from each record, grows that category's vertical axis at once or shrinks it after a
 * quiet spell, and queues points per series until a batch is full. A full batch replaces the
 * series' point list in one step and marks the series dirty. requestChartUpdate and updateChartNow
 * then move the horizontal window and redraw the dirty lines at most every kRepaintIntervalMs,
 * while a separate single-shot timer repaints the viewport. rebuildChart swaps the axis and series
 * when the category changes, and beginPlotting resets the whole pipeline when the start button is
 * pressed while the host reports a connected control link.
 */
#include "QMyPlotDlg.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDebug>
#include <QFont>
#include <QGraphicsScene>
#include <QSignalBlocker>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QWheelEvent>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLegend>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include <cmath>

#include "MyMessageBox.h"
#include "payload_link.h"
#include "plot_host.h"

QT_CHARTS_USE_NAMESPACE

namespace {

// Where each series takes its value in the 60-byte record (little-endian signed 16-bit).
struct SeriesSource {
    // Byte index of the field's low byte; the high byte follows at offset + 1.
    int offset;
    // A raw value of 4500 at scale 100 plots as 45.00; the deviation fields use 1.0, and
    // appendTelemetry skips the division for them.
    double scale; // the plotted value is field / scale
};

// Position must lie within the category's table (0 to 2 for the angles, 0 to 1 for deviation); the
// callers' loops keep it there. Any category other than the two angle categories falls through to
// the deviation table.
SeriesSource sourceOf(int category, int position)
{
    static const SeriesSource kFrame[3] = {{7, 100.0}, {9, 100.0}, {11, 100.0}};
    static const SeriesSource kAttitude[3] = {{39, 100.0}, {41, 100.0}, {43, 100.0}};
    static const SeriesSource kDeviation[2] = {{48, 1.0}, {50, 1.0}};
    switch (category) {
    case PLOT_FRAME_ANGLE:
        return kFrame[position];
    case PLOT_ATTITUDE_ANGLE:
        return kAttitude[position];
    default:
        return kDeviation[position];
    }
}

int16_t readI16(const uint8_t* record, int offset)
{
    // The low byte comes first: bytes 0x34, 0x12 give 0x1234. Casting the 16-bit pattern to
    // int16_t makes values from 0x8000 upward negative.
    return int16_t(uint16_t(record[offset]) | uint16_t(record[offset + 1]) << 8);
}

// Limits of the axes' growth.
constexpr float kAngleLimit = 180.0f;
// An angle axis that a shrink would leave narrower than this (degrees) gets this margin around
// the values seen instead, within the limits.
constexpr double kMinAngleSpan = 1.0;
// The margin that shrinkAxisRange adds on each side of the seen extremes when the angle span falls
// below kMinAngleSpan.
constexpr double kMinAngleMargin = 1.0;
// Outer bound for deviation axis growth (±960 pixels); it is also the start value of the deviation
// seen extremes.
constexpr int kDeviationLimit = 960;

// Tracks the extremes of values that stayed inside the axis. At most one bound moves per call,
// because of the else.
template <typename T>
void setSeen(T value, T& seenMax, T& seenMin)
{
    if (value > seenMax)
        seenMax = value;
    else if (value < seenMin)
        seenMin = value;
}

} // namespace

// The chart view takes the wheel and mouse presses over the chart for its scene (and a wheel
// event synthesised by its scroll area does not travel on to the dialog), so the view's viewport
// hands them to the dialog's own handlers.
class PlotViewInputFilter : public QObject
{
public:
    // Parenting the filter to the dialog means it is deleted with the dialog.
    explicit PlotViewInputFilter(QMyPlotDlg* dlg)
        : QObject(dlg)
        , m_dlg(dlg)
    {
    }
    // Returning true consumes the event, so the view's own wheel scrolling and right-click
    // handling never run. Other mouse buttons and all other events reach the view as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Every wheel event over the viewport goes to the dialog's zoom, whatever the direction.
        if (event->type() == QEvent::Wheel) {
            m_dlg->wheelEvent(static_cast<QWheelEvent*>(event));
            return true;
        }
        // Only the right button is taken, so left presses still reach the chart items, for example
        // the hover and series interaction.
        if (event->type() == QEvent::MouseButtonPress
            && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            m_dlg->mousePressEvent(static_cast<QMouseEvent*>(event));
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Not owned; the filter is the dialog's child, so the pointer outlives every call.
    QMyPlotDlg* m_dlg;
};

// m_host stays null when the parent is not a PlotHost; the start and save handlers check for that.
QMyPlotDlg::QMyPlotDlg(QWidget* parent)
    : common_dlg(parent)
    , m_host(dynamic_cast<PlotHost*>(parent))
{
    // Must come first: every m_ui widget used below is created here.
    m_ui.setupUi(this); // names the dialog "dlgPlot", as its form
    // The exclusive group lets only one category radio button be checked at a time; rebuildChart
    // reads which one is.
    m_categoryGroup = new QButtonGroup(this);
    m_categoryGroup->setExclusive(true);
    m_categoryGroup->addButton(m_ui.radioButton);
    m_categoryGroup->addButton(m_ui.radioButton_2);
    m_categoryGroup->addButton(m_ui.radioButton_3);

    m_ui.toolButton->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    // The close button goes through close(), so closeEvent stops the plotting.
    connect(m_ui.toolButton, &QToolButton::clicked, this, &QMyPlotDlg::closeLambda);
    setDragWidget(m_ui.widget_30);

    // Refresh speeds: records per redraw (texts set by retranslate).
    m_ui.comboBox_2->addItem(QString(), 10);
    // Item data is the batch size: slow = 10 records per redraw, medium = 5, fast = 1.
    m_ui.comboBox_2->addItem(QString(), 5);
    m_ui.comboBox_2->addItem(QString(), 1);
    // Medium starts selected, so m_batchSize starts at 5 until beginPlotting reads the combo
    // again.
    m_ui.comboBox_2->setCurrentIndex(1);
    // Read without the qMax guard that beginPlotting uses; the items above always carry data.
    m_batchSize = m_ui.comboBox_2->currentData().toInt();
    m_ui.graphicsView->setContentsMargins(0, 0, 0, 0);

    m_chart = new QChart;
    m_chart->setMargins(QMargins(0, 0, 0, 0));
    m_chart->setContentsMargins(0, 0, 0, 0);
    // The label is a child of the view widget, not a scene item, so showPointValue positions it in
    // view pixels.
    m_hoverLabel = new QLabel(m_ui.graphicsView);
    m_hoverLabel->setFont(QFont(QStringLiteral("Courier New"), 9));
    m_hoverLabel->setStyleSheet(QStringLiteral("background: transparent;\ncolor:red"));
    m_hoverLabel->hide();
    m_hoverLabel->resize(m_hoverLabel->size()); // keeps this size: not fitted to its text on show
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    QFont legendFont(QStringLiteral("宋体"), 12);
    legendFont.setBold(true);
    m_chart->legend()->setFont(legendFont);

    QLineSeries** all[8] = {&m_seriesFrmYaw,  &m_seriesFrmPit,  &m_seriesFrmRoll, &m_seriesGestYaw,
                            &m_seriesGestPit, &m_seriesGestRoll, &m_seriesDeviX,  &m_seriesDeviY};
    // All eight series exist for the dialog's whole life, parented to the dialog; rebuildChart and
    // the checkboxes only move them on and off the chart.
    for (QLineSeries** s : all) {
        *s = new QLineSeries(this);
        (*s)->setPointLabelsFormat(QStringLiteral("@yPoint"));
        (*s)->setPointLabelsClipping(false);
        (*s)->setPointLabelsVisible(false);
    }

    // Resets the members before the axes read them as their start ranges.
    initAxisRanges();
    QFont titleFont(QStringLiteral("宋体"), 10);
    titleFont.setBold(true);
    auto makeAxis = [&](const char* format, double lo, double hi, int ticks, int minor) {
        auto* a = new QValueAxis(this);
        a->setLabelFormat(QString::fromLatin1(format));
        a->setRange(lo, hi);
        a->setTickCount(ticks);
        a->setMinorTickCount(minor);
        a->setGridLineVisible(true);
        a->setTitleFont(titleFont);
        return a;
    };
    // The horizontal axis spans x = 0..100 with 11 major ticks, one every 10 samples.
    m_axisX = makeAxis("%02d", 0, kVisiblePoints, 11, 9);
    m_axisX->setLabelsVisible(true);
    m_axisX->setTitleVisible(true);
    m_axisFrm = makeAxis("%.2f", m_frmMin, m_frmMax, 13, 4);
    m_axisGest = makeAxis("%.2f", m_gestMin, m_gestMax, 13, 4);
    m_axisDevi = makeAxis("%.2f", m_deviMin, m_deviMax, 13, 7);

    // The horizontal axis stays on the chart for good; only the left axis is swapped per category.
    m_chart->addAxis(m_axisX, Qt::AlignBottom);
    // PLOT_NONE makes rebuildChart see a change of category, so it adds the left axis without
    // removing one (axisOf(PLOT_NONE) is null).
    m_category = PLOT_NONE;
    rebuildChart();
    // The form's view starts with an empty chart of its own, which it hands back on the swap.
    QChart* formChart = m_ui.graphicsView->chart();
    m_ui.graphicsView->setChart(m_chart);
    if (formChart != m_chart)
        delete formChart;
    m_ui.graphicsView->setRenderHint(QPainter::Antialiasing);

    // The view repaints at most every kRepaintIntervalMs however often the series change.
    m_chartTimer.setSingleShot(true);
    connect(&m_chartTimer, &QTimer::timeout, this, &QMyPlotDlg::updateChartNow);
    m_repaintTimer.setSingleShot(true);
    m_repaintTimer.setInterval(kRepaintIntervalMs);
    connect(&m_repaintTimer, &QTimer::timeout, this, [this] { m_ui.graphicsView->viewport()->update(); });
    // With NoViewportUpdate the view never repaints by itself; scene changes only start
    // m_repaintTimer, so repaints come at most every 40 ms.
    m_ui.graphicsView->setViewportUpdateMode(QGraphicsView::NoViewportUpdate);
    connect(m_ui.graphicsView->scene(), &QGraphicsScene::changed, this, &QMyPlotDlg::scheduleRepaint);

    // The viewport, not the view, gets mouse and wheel events, so the filter sits there.
    m_ui.graphicsView->viewport()->installEventFilter(new PlotViewInputFilter(this));

    m_plotting = false;
    m_sampleCount = 0;
    connectSignals();
    // Sets the combo item texts, axis titles and series names left empty above.
    retranslate(); // the creator retranslates again after showing; texts are never left empty
}

QMyPlotDlg::~QMyPlotDlg()
{
    // Series and axes on the chart go with the chart (the view's), the others with the dialog.
    m_repaintTimer.stop();
    m_chartTimer.stop();
    // Cuts the scene's changed signal from scheduleRepaint, so scene changes while the view tears
    // down do not reach this dialog's timers.
    disconnect(m_ui.graphicsView->scene(), nullptr, this, nullptr);
}

void QMyPlotDlg::scheduleRepaint()
{
    // Coalesces repaints: the first scene change starts the 40 ms wait, and later changes inside
    // it are absorbed by that one repaint.
    if (!m_repaintTimer.isActive())
        m_repaintTimer.start();
}

void QMyPlotDlg::closeLambda() { close(); }

void QMyPlotDlg::connectSignals()
{
    // The three push buttons pass their checked state (for checkable buttons) to the handlers.
    connect(m_ui.pushButton_start, &QPushButton::clicked, this, &QMyPlotDlg::OnStartPlot);
    connect(m_ui.pushButton_dispVal, &QPushButton::clicked, this, &QMyPlotDlg::OnDisplayPointValue);
    connect(m_ui.pushButton_start_2, &QPushButton::clicked, this, &QMyPlotDlg::OnActionSaveTelemTriggered);
    // toggled fires for the button that was unchecked and for the one that was checked, so one
    // switch calls OnPlotCategoryChanged twice.
    connect(m_ui.radioButton, &QRadioButton::toggled, this, &QMyPlotDlg::OnPlotCategoryChanged);
    connect(m_ui.radioButton_2, &QRadioButton::toggled, this, &QMyPlotDlg::OnPlotCategoryChanged);
    connect(m_ui.radioButton_3, &QRadioButton::toggled, this, &QMyPlotDlg::OnPlotCategoryChanged);
    connect(m_ui.checkBox_frmYaw, &QCheckBox::stateChanged, this, &QMyPlotDlg::OnFrmYawAngCheckChanged);
    connect(m_ui.checkBox_frmPit, &QCheckBox::stateChanged, this, &QMyPlotDlg::OnFrmPitAngCheckChanged);
    connect(m_ui.checkBox_frmRoll, &QCheckBox::stateChanged, this, &QMyPlotDlg::OnFrmRollAngCheckChanged);
    connect(m_ui.checkBox_gestYaw, &QCheckBox::stateChanged, this, &QMyPlotDlg::OnGestYawAngCheckChanged);
    connect(m_ui.checkBox_gestPit, &QCheckBox::stateChanged, this, &QMyPlotDlg::OnGestPitAngCheckChanged);
    connect(m_ui.checkBox_gestRoll, &QCheckBox::stateChanged, this, &QMyPlotDlg::OnGestRollAngCheckChanged);
    connect(m_ui.checkBox_DeviX, &QCheckBox::stateChanged, this, &QMyPlotDlg::OnDeviXCheckChanged);
    connect(m_ui.checkBox_DeviY, &QCheckBox::stateChanged, this, &QMyPlotDlg::OnDeviYCheckChanged);
    // hovered fires only for series on the chart; each slot passes its own series so the label
    // maps the point with the right axes.
    connect(m_seriesFrmYaw, &QLineSeries::hovered, this, &QMyPlotDlg::OnFrmAngYawLineHover);
    connect(m_seriesFrmPit, &QLineSeries::hovered, this, &QMyPlotDlg::OnFrmAngPitLineHover);
    connect(m_seriesFrmRoll, &QLineSeries::hovered, this, &QMyPlotDlg::OnFrmAngRollLineHover);
    connect(m_seriesGestYaw, &QLineSeries::hovered, this, &QMyPlotDlg::OnGestAngYawLineHover);
    connect(m_seriesGestPit, &QLineSeries::hovered, this, &QMyPlotDlg::OnGestAngPitLineHover);
    connect(m_seriesGestRoll, &QLineSeries::hovered, this, &QMyPlotDlg::OnGestAngRollLineHover);
    connect(m_seriesDeviX, &QLineSeries::hovered, this, &QMyPlotDlg::OnTraceDeviXLineHover);
    connect(m_seriesDeviY, &QLineSeries::hovered, this, &QMyPlotDlg::OnTraceDeviYLineHover);
    connect(m_ui.hScrollBar, &QScrollBar::valueChanged, this, &QMyPlotDlg::OnHScrollBarValueChanged);
}

// ---- lookup ---------------------------------------------------------------------------------

QLineSeries* QMyPlotDlg::seriesAt(int category, int position) const
{
    // Any position outside the category's range, or any category outside 1 to 3, gives null;
    // rebuildChart's loop over three positions relies on this to skip the missing third deviation
    // series.
    switch (category) {
    case PLOT_FRAME_ANGLE:
        return position == 0 ? m_seriesFrmYaw : position == 1 ? m_seriesFrmPit : position == 2 ? m_seriesFrmRoll : nullptr;
    case PLOT_ATTITUDE_ANGLE:
        return position == 0 ? m_seriesGestYaw : position == 1 ? m_seriesGestPit : position == 2 ? m_seriesGestRoll : nullptr;
    case PLOT_TRACK_DEVIATION:
        return position == 0 ? m_seriesDeviX : position == 1 ? m_seriesDeviY : nullptr;
    default:
        return nullptr;
    }
}

// Unlike seriesAt this never returns null: any category other than the two angle categories maps
// to the deviation boxes, and a position past the last maps to the last box.
static QCheckBox* checkBoxAt(Ui_dlgPlot& ui, int category, int position)
{
    switch (category) {
    case PLOT_FRAME_ANGLE:
        return position == 0 ? ui.checkBox_frmYaw : position == 1 ? ui.checkBox_frmPit : ui.checkBox_frmRoll;
    case PLOT_ATTITUDE_ANGLE:
        return position == 0 ? ui.checkBox_gestYaw : position == 1 ? ui.checkBox_gestPit : ui.checkBox_gestRoll;
    default:
        return position == 0 ? ui.checkBox_DeviX : ui.checkBox_DeviY;
    }
}

QValueAxis* QMyPlotDlg::axisOf(int category) const
{
    // Null for PLOT_NONE, which rebuildChart relies on when the chart is first built.
    switch (category) {
    case PLOT_FRAME_ANGLE:
        return m_axisFrm;
    case PLOT_ATTITUDE_ANGLE:
        return m_axisGest;
    case PLOT_TRACK_DEVIATION:
        return m_axisDevi;
    default:
        return nullptr;
    }
}

// ---- sample pipeline ------------------------------------------------------------------------

void QMyPlotDlg::initAxisRanges()
{
    // Restores the start ranges (±90 degrees for the angles, ±300 pixels for deviation) without
    // pushing them to the axes; applyAxisRange does that.
    m_frmMin = -90.0f;
    m_frmMax = 90.0f;
    m_gestMin = -90.0f;
    m_gestMax = 90.0f;
    m_deviMin = -300;
    m_deviMax = 300;
}

void QMyPlotDlg::resetObservedExtremes()
{
    // Starts each seen maximum at the lowest bound and each minimum at the highest, so the first
    // value inside the axis replaces them.
    m_frmSeenMax = -kAngleLimit;
    m_frmSeenMin = kAngleLimit;
    m_gestSeenMax = -kAngleLimit;
    m_gestSeenMin = kAngleLimit;
    m_deviSeenMax = -kDeviationLimit;
    m_deviSeenMin = kDeviationLimit;
}

void QMyPlotDlg::clearPendingPoints()
{
    // Drops partial batches so points from before a restart or a category switch never land in a
    // series afterwards.
    for (QVector<QPointF>& p : m_pending)
        p.clear();
}

// Does not check m_plotting itself. A record in which no series of the category is checked adds no
// point and leaves the count and shrink countdown unchanged.
void QMyPlotDlg::appendTelemetry(const void* record)
{
    if (!record)
        return;
    const int category = m_category;
    if (category < PLOT_FRAME_ANGLE || category > PLOT_TRACK_DEVIATION)
        return;
    const auto* rec = static_cast<const uint8_t*>(record);
    // The deviation category has two series (X and Y); the angle categories have three.
    const int positions = category == PLOT_TRACK_DEVIATION ? 2 : 3;
    bool counted = false;
    bool grew = false;
    for (int pos = 0; pos < positions; ++pos) {
        if (!checkBoxAt(m_ui, category, pos)->isChecked())
            continue;
        const SeriesSource src = sourceOf(category, pos);
        const int16_t field = readI16(rec, src.offset);
        // The count and countdown advance once per record, not once per series, so all series of
        // one record share an x value.
        if (!counted) {
            ++m_sampleCount;
            --m_shrinkCountdown;
            counted = true;
        }
        const double value = category == PLOT_TRACK_DEVIATION ? double(field) : field / src.scale;
        // Every field is checked for growth, so one record may widen the axis on both sides.
        grew |= growAxisRange(category, float(value));
        appendPoint(seriesAt(category, pos), value, m_pending[pos]);
    }
    // Growth applies at once and restarts the quiet spell. Otherwise the countdown, 100 after a
    // restart, falls below zero at the 101st counted record without growth, and only then does the
    // axis shrink.
    if (grew) {
        applyAxisRange(category);
        m_shrinkCountdown = kShrinkInterval;
    } else if (m_shrinkCountdown < 0) {
        shrinkAxisRange(category);
        applyAxisRange(category);
        m_shrinkCountdown = kShrinkInterval;
    }
}

// Returns true only when a bound moved. A value inside the range updates the seen extremes
// instead, so the seen extremes cover only values that needed no growth.
bool QMyPlotDlg::growAxisRange(int category, float value)
{
    const double v = value;
    switch (category) {
    case PLOT_FRAME_ANGLE:
    case PLOT_ATTITUDE_ANGLE: {
        float& mn = category == PLOT_FRAME_ANGLE ? m_frmMin : m_gestMin;
        float& mx = category == PLOT_FRAME_ANGLE ? m_frmMax : m_gestMax;
        // A value past a bound sets that bound 20 % of its magnitude further out, within ±180: 100
        // > 90 gives 120, and -150 < -90 gives max(-180, -180) = -180.
        if (value > mx) {
            mx = float(std::min(v + 0.2 * std::fabs(v), double(kAngleLimit)));
            return true;
        }
        if (value < mn) {
            mn = float(std::max(v - 0.2 * std::fabs(v), double(-kAngleLimit)));
            return true;
        }
        if (category == PLOT_FRAME_ANGLE)
            setSeen(value, m_frmSeenMax, m_frmSeenMin);
        else
            setSeen(value, m_gestSeenMax, m_gestSeenMin);
        return false;
    }
    case PLOT_TRACK_DEVIATION: {
        // Deviation values are whole pixels; the bounds are cut toward zero.
        if (v > m_deviMax) {
            // 400 > 300 gives trunc(480) = 480; anything past 800 is capped at 960.
            m_deviMax = std::min(int(std::trunc(v + 0.2 * std::fabs(v))), kDeviationLimit);
            return true;
        }
        if (v < m_deviMin) {
            // -333 gives trunc(-399.6) = -399, cut toward zero.
            m_deviMin = std::max(int(std::trunc(v - 0.2 * std::fabs(v))), -kDeviationLimit);
            return true;
        }
        setSeen(int(v), m_deviSeenMax, m_deviSeenMin);
        return false;
    }
    default:
        return false;
    }
}

// Called only after a quiet spell. A bound shrinks only when the largest seen magnitude on its
// side is under 65 % of it, and it then moves to 20 % beyond that magnitude.
void QMyPlotDlg::shrinkAxisRange(int category)
{
    switch (category) {
    case PLOT_FRAME_ANGLE:
    case PLOT_ATTITUDE_ANGLE: {
        const bool frame = category == PLOT_FRAME_ANGLE;
        float& mn = frame ? m_frmMin : m_gestMin;
        float& mx = frame ? m_frmMax : m_gestMax;
        const double seenMax = frame ? m_frmSeenMax : m_gestSeenMax;
        const double seenMin = frame ? m_frmSeenMin : m_gestSeenMin;
        // With max 90 and seen max 30: 58.5 > 30, so max becomes 36; a seen min of -20 against min
        // -90 makes the min -24.
        if (std::fabs(double(mx)) * 0.65 > std::fabs(seenMax))
            mx = float(seenMax + 0.2 * std::fabs(seenMax));
        if (std::fabs(double(mn)) * 0.65 > std::fabs(seenMin))
            mn = float(seenMin - 0.2 * std::fabs(seenMin));
        // Values that stay at one angle, a centred gimbal at 0 above all, would shrink the
        // range to (almost) nothing: only then does the axis keep a margin around them.
        if (double(mx) - double(mn) < kMinAngleSpan) {
            const double limit = kAngleLimit;
            mx = float(std::min(std::max(double(mx), seenMax + kMinAngleMargin), limit));
            mn = float(std::max(std::min(double(mn), seenMin - kMinAngleMargin), -limit));
        }
        break;
    }
    case PLOT_TRACK_DEVIATION: {
        const double seenMax = m_deviSeenMax;
        const double seenMin = m_deviSeenMin;
        // Max 300 and seen max 50: 195 > 50, so max becomes trunc(60) = 60.
        if (std::fabs(double(m_deviMax)) * 0.65 > std::fabs(seenMax))
            m_deviMax = int(std::trunc(seenMax + 0.2 * std::fabs(seenMax)));
        if (std::fabs(double(m_deviMin)) * 0.65 > std::fabs(seenMin))
            m_deviMin = int(std::trunc(seenMin - 0.2 * std::fabs(seenMin)));
        // Values that never left zero (or close to it) would leave an empty range.
        if (m_deviMax == m_deviSeenMax)
            m_deviMax += 2;
        if (m_deviMin == m_deviSeenMin)
            m_deviMin -= 2;
        break;
    }
    default:
        break;
    }
}

void QMyPlotDlg::applyAxisRange(int category)
{
    // Pushes the stored bounds to the axis; a category outside 1 to 3 changes nothing.
    switch (category) {
    case PLOT_FRAME_ANGLE:
        m_axisFrm->setRange(m_frmMin, m_frmMax);
        break;
    case PLOT_ATTITUDE_ANGLE:
        m_axisGest->setRange(m_gestMin, m_gestMax);
        break;
    case PLOT_TRACK_DEVIATION:
        m_axisDevi->setRange(m_deviMin, m_deviMax);
        break;
    default:
        break;
    }
}

// x is the current sample count, so points are numbered from 1 after each restart. A null series
// still collects points in pending, but they are never drawn until the next clear.
void QMyPlotDlg::appendPoint(QXYSeries* series, double y, QVector<QPointF>& pending)
{
    pending.append(QPointF(double(m_sampleCount), y));
    // Until the batch is full only pending grows; with the slow setting 10 records pass before the
    // line changes.
    if (pending.size() < m_batchSize || !series)
        return;
    // One replacement of the whole point list per batch: one redraw, and the window holds the
    // last kHistoryPoints samples.
    QVector<QPointF> points = series->pointsVector();
    // Once 1000 points are held, a full batch of 5 drops the oldest 5 before appending 5, so the
    // window stays at 1000.
    if (points.size() >= kHistoryPoints)
        points.remove(0, std::min(m_batchSize, points.size()));
    points += pending;
    pending.clear();
    // The series holds its points at once; its chart item redraws at the next chart update,
    // so a fast stream redraws at most every kRepaintIntervalMs.
    {
        // Blocks the series' own change signals during replace; updateChartNow emits
        // pointsReplaced later, which is what redraws the line.
        const QSignalBlocker quiet(series);
        series->replace(points);
    }
    if (!m_dirtySeries.contains(series))
        m_dirtySeries.append(series);

    const uint32_t n = m_sampleCount;
    // Up to 100 samples the window stays at 0..100. At 250 samples the view becomes 150..250 and
    // the bar moves to 150, capped at the bar's maximum.
    if (n <= uint32_t(kVisiblePoints)) {
        m_ui.hScrollBar->setValue(0);
        requestChartUpdate();
    } else {
        setViewRange(double(n) - kVisiblePoints, double(n));
        const qint64 bar = qint64(n) - kVisiblePoints;
        // A changed bar value emits valueChanged, and OnHScrollBarValueChanged sets the view range
        // again from the bar's value.
        m_ui.hScrollBar->setValue(int(std::min<qint64>(bar, m_ui.hScrollBar->maximum())));
        requestChartUpdate();
    }
}

// Only stores the window; updateChartNow applies it to the axis.
void QMyPlotDlg::setViewRange(double lo, double hi)
{
    m_viewMin = lo;
    m_viewMax = hi;
    m_viewDirty = true;
}

void QMyPlotDlg::requestChartUpdate()
{
    // The first update, or one at least 40 ms after the last, runs at once. Otherwise a single
    // timer runs it for the rest of the interval: after 15 ms it waits 25 ms, and later requests
    // in that wait add nothing.
    if (!m_chartClock.isValid() || m_chartClock.elapsed() >= kRepaintIntervalMs) {
        updateChartNow();
    } else if (!m_chartTimer.isActive()) {
        m_chartTimer.start(int(kRepaintIntervalMs - m_chartClock.elapsed()));
    }
}

void QMyPlotDlg::updateChartNow()
{
    // Stops a pending timer so a direct call here does not redraw a second time shortly after.
    m_chartTimer.stop();
    m_chartClock.start();
    bool moved = false;
    if (m_viewDirty) {
        m_viewDirty = false;
        // Skips setRange when the window is unchanged, since setting the range redraws every
        // series on the chart.
        moved = m_axisX->min() != m_viewMin || m_axisX->max() != m_viewMax;
        if (moved)
            m_axisX->setRange(m_viewMin, m_viewMax); // every series on the chart redraws
    }
    const auto onChart = m_chart->series();
    for (QXYSeries* s : qAsConst(m_dirtySeries)) {
        // When the axis moved, series on the chart have already redrawn, so only dirty series off
        // the chart get pointsReplaced; otherwise every dirty series does.
        if (!moved || !onChart.contains(s))
            emit s->pointsReplaced();
    }
    m_dirtySeries.clear();
}

void QMyPlotDlg::OnHScrollBarValueChanged(int newValue)
{
    // Before 1000 samples the bar value is the first x in view: 150 gives 150..250. From 1000 on
    // it is counted from the oldest kept sample: with 1500 samples, 300 gives 800..900.
    const double n = double(m_sampleCount);
    const double v = newValue;
    if (m_sampleCount < uint32_t(kHistoryPoints))
        setViewRange(v, v + kVisiblePoints);
    else
        setViewRange(n - kHistoryPoints + v, n - (kHistoryPoints - kVisiblePoints) + v);
    requestChartUpdate();
}

// ---- chart ------------------------------------------------------------------------------------

void QMyPlotDlg::removeAllSeries()
{
    // Iterates over a copy, because removeSeries changes the chart's list.
    const auto series = m_chart->series();
    for (QAbstractSeries* s : series) {
        m_chart->removeSeries(s);
        // The chart gives up ownership on removal; reparenting keeps the series alive and deleted
        // with the dialog.
        s->setParent(this); // the chart hands the series back; the dialog keeps it
    }
}

void QMyPlotDlg::rebuildChart()
{
    removeAllSeries();
    // With neither of the first two buttons checked the category falls to tracking deviation.
    const int category = m_ui.radioButton->isChecked()     ? PLOT_FRAME_ANGLE
                         : m_ui.radioButton_2->isChecked() ? PLOT_ATTITUDE_ANGLE
                                                           : PLOT_TRACK_DEVIATION;
    if (category != m_category) {
        // The old axis is reparented like the series, so it can be added again on a later switch
        // back.
        if (QValueAxis* old = axisOf(m_category)) {
            m_chart->removeAxis(old);
            old->setParent(this);
        }
        m_chart->addAxis(axisOf(category), Qt::AlignLeft);
    }
    QValueAxis* axis = axisOf(category);
    for (int pos = 0; pos < 3; ++pos) {
        QLineSeries* s = seriesAt(category, pos);
        if (!s || !checkBoxAt(m_ui, category, pos)->isChecked())
            continue;
        // Rebuilding starts each shown series empty; unchecked series keep their points off the
        // chart.
        s->clear();
        m_chart->addSeries(s);
        // Each series needs both axes attached, or it would not be drawn against the shared
        // horizontal axis and the category's vertical one.
        s->attachAxis(m_axisX);
        s->attachAxis(axis);
    }
    m_category = category;
}

void QMyPlotDlg::seriesCheckChanged(int category, int position, int state)
{
    // Boxes of categories not on the chart change nothing now; rebuildChart reads them at the next
    // rebuild.
    if (category != m_category)
        return;
    QLineSeries* s = seriesAt(category, position);
    if (state != 0) {
        // Checking a box clears that position's partial batch only while plotting; the series
        // itself always starts empty.
        if (m_plotting)
            m_pending[position].clear();
        s->clear();
        if (!m_chart->series().contains(s)) {
            m_chart->addSeries(s);
            s->attachAxis(m_axisX);
            s->attachAxis(axisOf(category));
        }
    } else if (m_chart->series().contains(s)) {
        m_chart->removeSeries(s); // its points stay in it
        s->setParent(this);
    }
    // Any on/off switch restarts the seen extremes, so the next shrink uses only values from the
    // new set of series.
    resetObservedExtremes();
}

void QMyPlotDlg::OnFrmYawAngCheckChanged(int state) { seriesCheckChanged(PLOT_FRAME_ANGLE, 0, state); }
void QMyPlotDlg::OnFrmPitAngCheckChanged(int state) { seriesCheckChanged(PLOT_FRAME_ANGLE, 1, state); }
void QMyPlotDlg::OnFrmRollAngCheckChanged(int state) { seriesCheckChanged(PLOT_FRAME_ANGLE, 2, state); }
void QMyPlotDlg::OnGestYawAngCheckChanged(int state) { seriesCheckChanged(PLOT_ATTITUDE_ANGLE, 0, state); }
void QMyPlotDlg::OnGestPitAngCheckChanged(int state) { seriesCheckChanged(PLOT_ATTITUDE_ANGLE, 1, state); }
void QMyPlotDlg::OnGestRollAngCheckChanged(int state) { seriesCheckChanged(PLOT_ATTITUDE_ANGLE, 2, state); }
void QMyPlotDlg::OnDeviXCheckChanged(int state) { seriesCheckChanged(PLOT_TRACK_DEVIATION, 0, state); }
void QMyPlotDlg::OnDeviYCheckChanged(int state) { seriesCheckChanged(PLOT_TRACK_DEVIATION, 1, state); }

// ---- hovered values ---------------------------------------------------------------------------

void QMyPlotDlg::OnFrmAngYawLineHover(QPointF point, bool state) { showPointValue(point, state, m_seriesFrmYaw); }
// Every hover slot forwards its own series so showPointValue maps the point through that series'
// axes.
void QMyPlotDlg::OnFrmAngPitLineHover(QPointF point, bool state) { showPointValue(point, state, m_seriesFrmPit); }
void QMyPlotDlg::OnFrmAngRollLineHover(QPointF point, bool state) { showPointValue(point, state, m_seriesFrmRoll); }
void QMyPlotDlg::OnGestAngYawLineHover(QPointF point, bool state) { showPointValue(point, state, m_seriesGestYaw); }
void QMyPlotDlg::OnGestAngPitLineHover(QPointF point, bool state) { showPointValue(point, state, m_seriesGestPit); }
void QMyPlotDlg::OnGestAngRollLineHover(QPointF point, bool state) { showPointValue(point, state, m_seriesGestRoll); }
void QMyPlotDlg::OnTraceDeviXLineHover(QPointF point, bool state) { showPointValue(point, state, m_seriesDeviX); }
void QMyPlotDlg::OnTraceDeviYLineHover(QPointF point, bool state) { showPointValue(point, state, m_seriesDeviY); }

// On leave the label is hidden. On enter it shows the point's chart coordinates to two decimals,
// placed in view pixels next to the point.
void QMyPlotDlg::showPointValue(const QPointF& point, bool state, QXYSeries* series)
{
    if (!state) {
        m_hoverLabel->hide();
    m_hoverLabel->resize(m_hoverLabel->size()); // keeps this size: not fitted to its text on show
        return;
    }
    m_hoverLabel->setText(QString::asprintf("X: %.2f \nY: %.2f ", point.x(), point.y()));
    const QPointF p = m_chart->mapToPosition(point, series);
    const int viewWidth = m_ui.graphicsView->width();
    const int w = m_hoverLabel->width();
    const int h = m_hoverLabel->height();
    // If the label would cross the right edge it sits 2 px inside that edge: in an 800 px view
    // with a 120 px label and the point at 700, x = 678. Otherwise it sits 10 px right of the
    // point.
    const double x = p.x() + w > viewWidth ? double(viewWidth - w - 2) : p.x() + 10;
    // The label goes above the point, and at y = 2 when that would leave the view's top.
    const double y = p.y() - h < 0 ? 2.0 : p.y() - h - 2;
    m_hoverLabel->move(int(x), int(y));
    m_hoverLabel->show();
}

// ---- buttons ----------------------------------------------------------------------------------

void QMyPlotDlg::beginPlotting()
{
    // m_plotting is set first so the category and checkbox handlers called from here on treat the
    // chart as live.
    m_plotting = true;
    m_sampleCount = 0;
    // qMax guards against a combo item without data, whose toInt() is 0.
    m_batchSize = qMax(1, m_ui.comboBox_2->currentData().toInt());
    // The window is reset and applied before the rebuild, so the new run starts at x = 0..100.
    setViewRange(0, kVisiblePoints);
    updateChartNow();
    clearPendingPoints();
    rebuildChart();
    // A fresh quiet spell and fresh seen extremes keep the old run's values out of the first
    // shrink.
    m_shrinkCountdown = kShrinkInterval;
    resetObservedExtremes();
    m_ui.pushButton_start->setText(tr("停止"));
}

// Stopping keeps the drawn series and ranges as they are. Starting needs a host with a connected
// control link; otherwise a warning shows and the button is unchecked again.
void QMyPlotDlg::OnStartPlot(bool bCheck)
{
    if (!bCheck) {
        m_plotting = false;
        m_ui.pushButton_start->setText(tr("开始"));
        return;
    }
    if (m_host && m_host->link().IsControlConnected()) {
        // Checks the button for calls made with the default argument rather than through a click.
        m_ui.pushButton_start->setChecked(true);
        beginPlotting();
        return;
    }
    MyMessageBox::information(this, tr("警告"), tr("请先打开控制口"), QDialogButtonBox::Ok);
    m_ui.pushButton_start->setChecked(false);
}

// Covers all eight series, not only those on the chart.
void QMyPlotDlg::OnDisplayPointValue(bool bCheck)
{
    // One setting for the series of every category, so that the lines of whichever category the
    // chart shows next carry the values the button says are shown.
    for (int category : {PLOT_FRAME_ANGLE, PLOT_ATTITUDE_ANGLE, PLOT_TRACK_DEVIATION}) {
        for (int pos = 0; pos < 3; ++pos) {
            if (QLineSeries* s = seriesAt(category, pos))
                s->setPointLabelsVisible(bCheck);
        }
    }
    if (bCheck) {
        m_ui.pushButton_dispVal->setText(tr("隐藏数值"));
    } else {
        // NoViewportUpdate leaves repainting to explicit updates; while plotting, new records
        // bring the next repaint anyway.
        if (!m_plotting)
            m_ui.graphicsView->viewport()->update();
        m_ui.pushButton_dispVal->setText(tr("显示数值"));
    }
}

// With no host the button ends unchecked.
void QMyPlotDlg::OnActionSaveTelemTriggered()
{
    // The button shows whether saving runs, whatever the click asked for.
    if (m_host)
        m_host->ToggleTelemetrySaving();
    else
        qWarning() << "plot dialog: no main window to switch telemetry saving";
    m_ui.pushButton_start_2->setChecked(m_host && m_host->IsTelemetrySaving());
}

void QMyPlotDlg::OnPlotCategoryChanged(bool checked)
{
    Q_UNUSED(checked);
    // While idle the chart is not rebuilt on a switch; beginPlotting rebuilds it for the selected
    // category at the next start.
    if (!m_plotting)
        return;
    // Runs the restart steps of beginPlotting except the batch size and the shrink countdown.
    m_sampleCount = 0;
    setViewRange(0, kVisiblePoints);
    updateChartNow();
    clearPendingPoints();
    rebuildChart();
    resetObservedExtremes();
}

// ---- events -----------------------------------------------------------------------------------

void QMyPlotDlg::closeEvent(QCloseEvent* event)
{
    // Closing stops plotting and resets the start button so that a reopened dialog starts idle.
    if (m_plotting) {
        m_plotting = false;
        m_ui.pushButton_start->setChecked(false);
        m_ui.pushButton_start->setText(tr("开始"));
    }
    common_dlg::closeEvent(event);
}

void QMyPlotDlg::wheelEvent(QWheelEvent* event)
{
    // QChart::zoom zooms in above 1.0 and out below it, so the wheel turned forward zooms out by
    // 0.8 and turned back zooms in by 1.2.
    const int dy = event->angleDelta().y();
    if (dy > 0)
        m_chart->zoom(0.8);
    else if (dy < 0)
        m_chart->zoom(1.2);
}

void QMyPlotDlg::mousePressEvent(QMouseEvent* event)
{
    // Restores the chart's own zoom; the axis ranges set by the pipeline are applied on top of it
    // again with the next update.
    if (event->button() == Qt::RightButton)
        m_chart->zoomReset();
}

// ---- texts ------------------------------------------------------------------------------------

void QMyPlotDlg::retranslate()
{
    // Rebuilds the form's texts, then overwrites the two switch buttons to match the current
    // state, which retranslateUi does not know.
    m_ui.retranslateUi(this);
    // The form's texts are those of the idle state; the two switches show what is running.
    m_ui.pushButton_start->setText(m_plotting ? tr("停止") : tr("开始"));
    m_ui.pushButton_dispVal->setText(m_ui.pushButton_dispVal->isChecked() ? tr("隐藏数值") : tr("显示数值"));
    // The indices follow the item order of the constructor: 10, 5 and 1 records per batch.
    m_ui.comboBox_2->setItemText(0, tr("慢"));
    m_ui.comboBox_2->setItemText(1, tr("中"));
    m_ui.comboBox_2->setItemText(2, tr("快"));
    m_axisX->setTitleText(tr("时间"));
    m_axisFrm->setTitleText(tr("框架角(deg)"));
    m_axisGest->setTitleText(tr("姿态角(deg)"));
    m_axisDevi->setTitleText(tr("跟踪偏差（像素）"));
    m_seriesFrmYaw->setName(tr("框架方位角"));
    m_seriesFrmPit->setName(tr("框架俯仰角"));
    m_seriesFrmRoll->setName(tr("框架横滚角"));
    m_seriesGestYaw->setName(tr("姿态方位角"));
    m_seriesGestPit->setName(tr("姿态俯仰角"));
    m_seriesGestRoll->setName(tr("姿态横滚角"));
    m_seriesDeviX->setName(tr("跟踪宽偏差"));
    m_seriesDeviY->setName(tr("跟踪高偏差"));
}
