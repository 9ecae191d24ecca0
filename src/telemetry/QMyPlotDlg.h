#pragma once
// Real-time charts of the pod telemetry: one category (frame angles, attitude angles or tracking
// deviation) at a time, one sample per telemetry record, drawn in batches into a window of the
// last 1000 samples of which 100 are in view; the vertical axis of the category grows at once
// for a value outside it and shrinks back after a quiet spell. The dialog also switches the main
// window's telemetry saving.
#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <QTimer>
#include <QVector>
#include <QtCharts/QChartGlobal>
#include <cstdint>

#include "common_dlg.h"
#include "ui_dlgPlot.h"

class QButtonGroup;
class QLabel;
class QMouseEvent;
class QWheelEvent;
class QCloseEvent;
class PlotHost;

QT_CHARTS_BEGIN_NAMESPACE
class QChart;
class QLineSeries;
class QValueAxis;
class QXYSeries;
QT_CHARTS_END_NAMESPACE

// The chart's category; 0 until the chart is first built.
enum PlotCategory : int {
    PLOT_NONE = 0,
    PLOT_FRAME_ANGLE = 1,
    PLOT_ATTITUDE_ANGLE = 2,
    PLOT_TRACK_DEVIATION = 3,
};

class QMyPlotDlg : public common_dlg
{
    Q_OBJECT
public:
    // Points kept per series (the scroll window) and points in view.
    static constexpr int kHistoryPoints = 1000;
    static constexpr int kVisiblePoints = 100;
    // Counted records between two shrink checks of the vertical axis.
    static constexpr int kShrinkInterval = 100;
    // Longest wait between a chart change and its redraw. The pipeline's data (series points,
    // scroll bar, vertical ranges) changes at once with every record; the chart's drawing (the
    // series' line items and the moving horizontal axis) follows at most every this many ms, so
    // a fast telemetry stream does not recompute and repaint the chart once per record.
    static constexpr int kRepaintIntervalMs = 40;

    explicit QMyPlotDlg(QWidget* parent = nullptr);
    ~QMyPlotDlg() override;

    // Sets every text again in the current language (form, refresh-speed items, axis titles,
    // series names); touches no data.
    void retranslate();
    bool isPlotting() const { return m_plotting; }
    // One sample of the chart's category from a 60-byte pod telemetry record.
    void appendTelemetry(const void* record);

    // Pipeline steps (public so that the tests can drive them one by one).
    bool growAxisRange(int category, float value);
    void appendPoint(QT_CHARTS_NAMESPACE::QXYSeries* series, double y, QVector<QPointF>& pending);
    void initAxisRanges();
    void resetObservedExtremes();
    void clearPendingPoints();
    void removeAllSeries();
    void rebuildChart();
    void showPointValue(const QPointF& point, bool state, QT_CHARTS_NAMESPACE::QXYSeries* series);
    // The start of plotting once the link check passed: count 0, batch size from the refresh
    // combo, first window in view, chart rebuilt for the selected category, trackers reset.
    void beginPlotting();

    // Brings the chart's drawing up to date now: the horizontal window in view and the lines of
    // the series that took points since the last update.
    void updateChartNow();
    // The horizontal window that the next chart update shows.
    double viewMin() const { return m_viewMin; }
    double viewMax() const { return m_viewMax; }

    // The series at a position (0 to 2) of a category, null where the category has none.
    QT_CHARTS_NAMESPACE::QLineSeries* seriesAt(int category, int position) const;
    // The vertical axis of a category, null outside 1 to 3.
    QT_CHARTS_NAMESPACE::QValueAxis* axisOf(int category) const;
    Ui_dlgPlot& form() { return m_ui; }

public slots:
    void OnStartPlot(bool bCheck = true);        // starts or stops plotting
    void OnDisplayPointValue(bool bCheck);       // shows or hides the point values
    void OnActionSaveTelemTriggered();           // saves the plotted telemetry
    void OnPlotCategoryChanged(bool checked);    // chooses the plotted category
    void OnFrmYawAngCheckChanged(int state);     // frame azimuth series on or off
    void OnFrmPitAngCheckChanged(int state);     // frame pitch series on or off
    void OnFrmRollAngCheckChanged(int state);    // frame roll series on or off
    void OnGestYawAngCheckChanged(int state);    // attitude azimuth series on or off
    void OnGestPitAngCheckChanged(int state);    // attitude pitch series on or off
    void OnGestRollAngCheckChanged(int state);   // attitude roll series on or off
    void OnDeviXCheckChanged(int state);         // tracking X series on or off
    void OnDeviYCheckChanged(int state);         // tracking Y series on or off
    void OnFrmAngYawLineHover(QPointF point, bool state); // hover value: frame azimuth
    void OnFrmAngPitLineHover(QPointF point, bool state); // hover value: frame pitch
    void OnFrmAngRollLineHover(QPointF point, bool state); // hover value: frame roll
    void OnGestAngYawLineHover(QPointF point, bool state); // hover value: attitude azimuth
    void OnGestAngPitLineHover(QPointF point, bool state); // hover value: attitude pitch
    void OnGestAngRollLineHover(QPointF point, bool state); // hover value: attitude roll
    void OnTraceDeviXLineHover(QPointF point, bool state); // hover value: tracking X
    void OnTraceDeviYLineHover(QPointF point, bool state); // hover value: tracking Y
    void OnHScrollBarValueChanged(int newValue); // scrolls the time window

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class PlotViewInputFilter;
    void connectSignals();
    void closeLambda();
    void seriesCheckChanged(int category, int position, int state);
    void shrinkAxisRange(int category);
    void applyAxisRange(int category);
    void scheduleRepaint();
    void setViewRange(double lo, double hi);
    void requestChartUpdate();

public:
    // Members, public for the tests like the main window's.
    // The window that owns the dialog (null without one).
    PlotHost* m_host = nullptr;
    Ui_dlgPlot m_ui;
    QButtonGroup* m_categoryGroup = nullptr;
    QT_CHARTS_NAMESPACE::QChart* m_chart = nullptr;
    QT_CHARTS_NAMESPACE::QLineSeries* m_seriesFrmYaw = nullptr;
    QT_CHARTS_NAMESPACE::QLineSeries* m_seriesFrmPit = nullptr;
    QT_CHARTS_NAMESPACE::QLineSeries* m_seriesFrmRoll = nullptr;
    QT_CHARTS_NAMESPACE::QLineSeries* m_seriesGestYaw = nullptr;
    QT_CHARTS_NAMESPACE::QLineSeries* m_seriesGestPit = nullptr;
    QT_CHARTS_NAMESPACE::QLineSeries* m_seriesGestRoll = nullptr;
    QT_CHARTS_NAMESPACE::QLineSeries* m_seriesDeviX = nullptr;
    QT_CHARTS_NAMESPACE::QLineSeries* m_seriesDeviY = nullptr;
    QT_CHARTS_NAMESPACE::QValueAxis* m_axisX = nullptr;
    QT_CHARTS_NAMESPACE::QValueAxis* m_axisFrm = nullptr;
    QT_CHARTS_NAMESPACE::QValueAxis* m_axisGest = nullptr;
    QT_CHARTS_NAMESPACE::QValueAxis* m_axisDevi = nullptr;
    QLabel* m_hoverLabel = nullptr;

    int m_category = PLOT_NONE;
    bool m_plotting = false;
    uint32_t m_sampleCount = 0;
    int m_batchSize = 5;
    QVector<QPointF> m_pending[3];
    int m_shrinkCountdown = kShrinkInterval;
    float m_frmMin = -90.0f, m_frmMax = 90.0f;
    float m_gestMin = -90.0f, m_gestMax = 90.0f;
    int m_deviMin = -300, m_deviMax = 300;
    float m_frmSeenMax = -180.0f, m_frmSeenMin = 180.0f;
    float m_gestSeenMax = -180.0f, m_gestSeenMin = 180.0f;
    int m_deviSeenMax = -960, m_deviSeenMin = 960;

    // Coalesced chart updates and repaints (see kRepaintIntervalMs).
    double m_viewMin = 0.0, m_viewMax = kVisiblePoints;
    bool m_viewDirty = false;
    QList<QT_CHARTS_NAMESPACE::QXYSeries*> m_dirtySeries;
    QElapsedTimer m_chartClock;
    QTimer m_chartTimer;
    QTimer m_repaintTimer;
};
