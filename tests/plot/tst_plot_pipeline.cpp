// The plot dialog's sample pipeline, driven record by record: which series take points and with
// which x, batching, the 1000-sample window and the scroll bar, and the vertical axis growing at
// once and shrinking after a quiet spell. No main window: plotting is started past the link check.
#include <QApplication>
#include <QCheckBox>
#include <QTranslator>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <QtTest>

#include <cstring>

#include "QMyPlotDlg.h"

QT_CHARTS_USE_NAMESPACE

namespace {

// Offsets of the plotted fields in the 60-byte record, per category and position.
const int kOffsets[4][3] = {{0, 0, 0}, {7, 9, 11}, {39, 41, 43}, {48, 50, -1}};

QByteArray record(int category, int v0, int v1 = 0, int v2 = 0)
{
    QByteArray r(60, '\0');
    const int vals[3] = {v0, v1, v2};
    for (int p = 0; p < 3; ++p) {
        const int off = kOffsets[category][p];
        if (off < 0)
            continue;
        const auto u = uint16_t(int16_t(vals[p]));
        r[off] = char(u & 0xFF);
        r[off + 1] = char(u >> 8);
    }
    // Bytes of the other categories carry noise that must not reach the chart.
    r[13] = char(0x7F);
    r[45] = char(0x55);
    return r;
}

QCheckBox* box(QMyPlotDlg& d, int category, int pos)
{
    Ui_dlgPlot& u = d.form();
    QCheckBox* all[4][3] = {{nullptr, nullptr, nullptr},
                            {u.checkBox_frmYaw, u.checkBox_frmPit, u.checkBox_frmRoll},
                            {u.checkBox_gestYaw, u.checkBox_gestPit, u.checkBox_gestRoll},
                            {u.checkBox_DeviX, u.checkBox_DeviY, nullptr}};
    return all[category][pos];
}

// Selects a category, its checked boxes (bit k = position k) and a batch size, then starts.
void start(QMyPlotDlg& d, int category, int checks, int batchIndex = 2)
{
    Ui_dlgPlot& u = d.form();
    (category == 1 ? u.radioButton : category == 2 ? u.radioButton_2 : u.radioButton_3)->setChecked(true);
    for (int p = 0; p < 3; ++p)
        if (QCheckBox* b = box(d, category, p))
            b->setChecked(checks & (1 << p));
    u.comboBox_2->setCurrentIndex(batchIndex); // 0 slow (10), 1 middle (5), 2 fast (1)
    d.beginPlotting();
}

void feed(QMyPlotDlg& d, const QByteArray& r) { d.appendTelemetry(r.constData()); }

QVector<double> xs(QXYSeries* s)
{
    QVector<double> out;
    for (const QPointF& p : s->pointsVector())
        out << p.x();
    return out;
}

// Stands in for a loaded language: every text of the dialog's two contexts gets a prefix.
class PrefixTranslator : public QTranslator
{
public:
    QStringList contexts;
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        const QString c = QString::fromLatin1(context);
        if (c != QLatin1String("QMyPlotDlg") && c != QLatin1String("dlgPlot"))
            return QString();
        const_cast<PrefixTranslator*>(this)->contexts << c;
        return QStringLiteral("EN ") + QString::fromUtf8(source);
    }
};

} // namespace

class PlotPipeline : public QObject
{
    Q_OBJECT

private slots:
    void constructionState()
    {
        QMyPlotDlg d;
        QCOMPARE(d.objectName(), QStringLiteral("dlgPlot")); // the form's name
        QCOMPARE(d.m_category, int(PLOT_FRAME_ANGLE));
        QCOMPARE(d.m_batchSize, 5);
        QVERIFY(!d.isPlotting());
        QCOMPARE(d.m_axisFrm->min(), -90.0);
        QCOMPARE(d.m_axisDevi->max(), 300.0);
        // Azimuth and pitch on the chart, roll not.
        QCOMPARE(d.m_chart->series().size(), 2);
        QVERIFY(d.m_chart->series().contains(d.m_seriesFrmYaw));
        QVERIFY(d.m_chart->series().contains(d.m_seriesFrmPit));
    }

    // A language switch re-sets every text: form, refresh speeds, axis titles, series names.
    void retranslation()
    {
        QMyPlotDlg d;
        QCOMPARE(d.form().comboBox_2->itemText(2), QStringLiteral("快"));
        PrefixTranslator en;
        QCoreApplication::installTranslator(&en);
        d.retranslate();
        QCoreApplication::removeTranslator(&en);
        const QStringList texts{d.windowTitle(), d.form().label_32->text(), d.form().radioButton_3->text(),
                                d.form().checkBox_DeviY->text(), d.form().label_2->text(),
                                d.form().pushButton_start_2->text(), d.form().comboBox_2->itemText(0),
                                d.form().comboBox_2->itemText(1), d.form().comboBox_2->itemText(2),
                                d.m_axisX->titleText(), d.m_axisFrm->titleText(), d.m_axisGest->titleText(),
                                d.m_axisDevi->titleText(), d.m_seriesFrmYaw->name(), d.m_seriesGestRoll->name(),
                                d.m_seriesDeviY->name()};
        for (const QString& t : texts)
            QVERIFY2(t.startsWith(QLatin1String("EN ")), qPrintable(t));
        QCOMPARE(d.m_axisDevi->titleText(), QStringLiteral("EN 跟踪偏差（像素）"));
        QCOMPARE(d.m_seriesDeviY->name(), QStringLiteral("EN 跟踪高偏差"));
        QVERIFY(en.contexts.contains(QStringLiteral("QMyPlotDlg")) && en.contexts.contains(QStringLiteral("dlgPlot")));
    }

    // Which series take points, with which x, and how often the count rises.
    void points_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<int>("checks");
        QTest::addColumn<int>("records");
        QTest::addColumn<QVector<int>>("counts"); // points per position after the records
        QTest::addColumn<uint>("sampleCount");
        QTest::newRow("roll only") << 1 << 0b100 << 3 << QVector<int>{0, 0, 3} << 3u;
        QTest::newRow("no box checked") << 1 << 0 << 5 << QVector<int>{0, 0, 0} << 0u;
        QTest::newRow("attitude all three") << 2 << 0b111 << 4 << QVector<int>{4, 4, 4} << 4u;
        QTest::newRow("two deviations") << 3 << 0b11 << 6 << QVector<int>{6, 6, 0} << 6u;
    }
    void points()
    {
        QFETCH(int, category);
        QFETCH(int, checks);
        QFETCH(int, records);
        QFETCH(QVector<int>, counts);
        QFETCH(uint, sampleCount);
        QMyPlotDlg d;
        start(d, category, checks);
        for (int i = 0; i < records; ++i)
            feed(d, record(category, 10 * (i + 1), -5 * i, 7)); // inside every axis
        QCOMPARE(d.m_sampleCount, uint32_t(sampleCount));
        // A record no series takes does not run the shrink countdown either.
        QCOMPARE(d.m_shrinkCountdown, QMyPlotDlg::kShrinkInterval - int(sampleCount));
        QVector<double> expectX;
        for (int i = 1; i <= records; ++i)
            expectX << i;
        for (int p = 0; p < 3; ++p) {
            QLineSeries* s = d.seriesAt(category, p);
            if (!s)
                continue;
            QCOMPARE(s->count(), counts[p]);
            if (counts[p])
                QCOMPARE(xs(s), expectX); // first point at x = 1, same x in every series
        }
        if (category == 1 && counts[2]) // roll field / 100 in degrees
            QCOMPARE(d.m_seriesFrmRoll->at(0).y(), 0.07);
        if (category == 3) // deviation in pixels, unscaled
            QCOMPARE(d.m_seriesDeviY->at(2).y(), -10.0);
    }

    // Records per redraw follow the refresh speed taken at the start.
    void batches_data()
    {
        QTest::addColumn<int>("comboIndex");
        QTest::addColumn<int>("batch");
        QTest::newRow("slow") << 0 << 10;
        QTest::newRow("middle") << 1 << 5;
        QTest::newRow("fast") << 2 << 1;
    }
    void batches()
    {
        QFETCH(int, comboIndex);
        QFETCH(int, batch);
        QMyPlotDlg d;
        start(d, 1, 0b001, comboIndex);
        QCOMPARE(d.m_batchSize, batch);
        QVector<int> seen;
        for (int i = 1; i <= 20; ++i) {
            feed(d, record(1, i));
            seen << d.m_seriesFrmYaw->count();
        }
        for (int i = 1; i <= 20; ++i)
            QCOMPARE(seen[i - 1], (i / batch) * batch);
    }

    // The vertical axis: growth at once (capped), shrink after 101 counted quiet records.
    void ranges_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<QVector<int>>("fields");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        auto rep = [](QVector<int> pattern, int n) {
            QVector<int> out;
            for (int i = 0; i < n; ++i)
                out << pattern[i % pattern.size()];
            return out;
        };
        QVector<int> rising;
        for (int i = 0; i < 101; ++i)
            rising << i * 10;
        QTest::newRow("frame 100 widens to 120") << 1 << QVector<int>{10000} << -90.0 << 120.0;
        QTest::newRow("frame 170 capped at 180") << 1 << QVector<int>{12500, 17000} << -90.0 << 180.0;
        QTest::newRow("frame -100 widens to -120") << 1 << QVector<int>{-10000} << -120.0 << 90.0;
        QTest::newRow("attitude -95 widens to -114") << 2 << QVector<int>{-9500} << -114.0 << 90.0;
        QTest::newRow("attitude -179 floored at -180") << 2 << QVector<int>{-17900} << -180.0 << 90.0;
        QTest::newRow("deviation 301 widens to 361") << 3 << QVector<int>{301} << -300.0 << 361.0;
        QTest::newRow("deviation -1000 floored at -960") << 3 << QVector<int>{-1000} << -960.0 << 300.0;
        QTest::newRow("100 quiet records keep the range") << 1 << rep({1000, 2000}, 100) << -90.0 << 90.0;
        QTest::newRow("101 quiet records shrink to (8, 24)") << 1 << rep({1000, 2000}, 101) << 8.0 << 24.0;
        QTest::newRow("rising values shrink the top only") << 1 << rising << -90.0 << 12.0;
        // The one-degree margin only where a shrink would leave less than one degree, and never
        // past the limits.
        QTest::newRow("small values shrink without a margin") << 1 << rep({100, 200}, 101) << 0.8 << 2.4;
        QTest::newRow("zeros keep a degree around them") << 1 << rep({0}, 101) << -1.0 << 1.0;
        QTest::newRow("a sub-degree band widens") << 2 << rep({10, 20}, 101) << -0.9 << 1.2;
        QTest::newRow("values near 90 keep 90") << 2 << rep({8950, -8950}, 101) << -90.0 << 90.0;
        QTest::newRow("values near 180 keep 180") << 1 << rep({17950}, 102) << -90.0 << 180.0;
        QTest::newRow("values near -180 keep -180") << 2 << rep({-17950}, 102) << -180.0 << 90.0;
        QTest::newRow("deviation zeros shrink to (-2, 2)") << 3 << rep({0}, 101) << -2.0 << 2.0;
        QTest::newRow("growth reloads the countdown") << 3 << (rep({0}, 100) << 400 << rep({0}, 100)) << -300.0 << 480.0;
    }
    void ranges()
    {
        QFETCH(int, category);
        QFETCH(QVector<int>, fields);
        QFETCH(double, min);
        QFETCH(double, max);
        QMyPlotDlg d;
        start(d, category, 0b001);
        for (int f : fields)
            feed(d, record(category, f));
        QValueAxis* axis = d.axisOf(category);
        QVERIFY(qAbs(axis->min() - min) < 1e-4);
        QVERIFY2(qAbs(axis->max() - max) < 1e-4, qPrintable(QString::number(axis->max())));
        // The other categories' axes are untouched.
        for (int c = 1; c <= 3; ++c)
            if (c != category)
                QCOMPARE(d.axisOf(c)->max(), c == 3 ? 300.0 : 90.0);
    }

    // The ranges survive a stop and a new start; only construction sets them back.
    void rangesSurviveRestart()
    {
        QMyPlotDlg d;
        start(d, 1, 0b001);
        feed(d, record(1, 10000));
        d.OnStartPlot(false);
        QVERIFY(!d.isPlotting());
        QCOMPARE(d.m_seriesFrmYaw->count(), 1); // stopping keeps the points
        d.beginPlotting();
        QCOMPARE(d.m_axisFrm->max(), 120.0);
        QCOMPARE(d.m_seriesFrmYaw->count(), 0); // a start begins empty
        QCOMPARE(d.m_sampleCount, 0u);
    }

    // The last 1000 samples stay, 100 in view; the scroll bar moves through them.
    void scrollWindow()
    {
        QMyPlotDlg d;
        start(d, 3, 0b11, 1);
        QScrollBar* bar = d.form().hScrollBar;
        // The horizontal window the chart shows once its drawing is brought up to date.
        auto view = [&d] {
            d.updateChartNow();
            return qMakePair(d.m_axisX->min(), d.m_axisX->max());
        };
        for (int i = 1; i <= 250; ++i)
            feed(d, record(3, i % 50, -i % 50));
        QCOMPARE(bar->value(), 150);
        QCOMPARE(view(), qMakePair(150.0, 250.0));
        bar->setValue(700); // fewer than 1000 samples: (v, v + 100) even where no points exist
        QCOMPARE(view(), qMakePair(700.0, 800.0));
        for (int i = 251; i <= 1500; ++i)
            feed(d, record(3, i % 50, -i % 50));
        for (QLineSeries* s : {d.m_seriesDeviX, d.m_seriesDeviY}) {
            QCOMPARE(s->count(), 1000);
            QCOMPARE(s->at(0).x(), 501.0);
            QCOMPARE(s->at(999).x(), 1500.0);
        }
        QCOMPARE(bar->value(), 900);
        QCOMPARE(view(), qMakePair(1400.0, 1500.0));
        bar->setValue(0);
        QCOMPARE(view(), qMakePair(500.0, 600.0));
        bar->setValue(900);
        QCOMPARE(view(), qMakePair(1400.0, 1500.0));
    }

    // A fast stream: the series take every point at once, the chart's drawing follows within
    // one update interval, without a call from outside.
    void chartFollowsWithinAnInterval()
    {
        QMyPlotDlg d;
        start(d, 1, 0b001, 2);
        for (int i = 1; i <= 300; ++i)
            feed(d, record(1, i));
        QCOMPARE(d.m_seriesFrmYaw->count(), 300);
        QCOMPARE(d.viewMin(), 200.0);
        QTRY_COMPARE_WITH_TIMEOUT(d.m_axisX->min(), 200.0, 10 * QMyPlotDlg::kRepaintIntervalMs);
        QCOMPARE(d.m_axisX->max(), 300.0);
    }

    // Switching boxes and categories while plotting.
    void boxesAndCategories()
    {
        QMyPlotDlg d;
        start(d, 1, 0b011);
        for (int i = 0; i < 5; ++i)
            feed(d, record(1, 100, 200, 300));
        d.form().checkBox_frmPit->setChecked(false);
        QVERIFY(!d.m_chart->series().contains(d.m_seriesFrmPit));
        QCOMPARE(d.m_seriesFrmPit->count(), 5); // its points stay
        d.form().checkBox_frmPit->setChecked(true);
        QVERIFY(d.m_chart->series().contains(d.m_seriesFrmPit));
        QCOMPARE(d.m_seriesFrmPit->count(), 0); // back empty
        // A box of another category changes nothing on the chart.
        d.form().checkBox_gestRoll->setChecked(false);
        QCOMPARE(d.m_chart->series().size(), 2);
        // A new category while plotting: count 0, its checked series, its axis.
        d.form().radioButton_3->setChecked(true);
        QCOMPARE(d.m_category, int(PLOT_TRACK_DEVIATION));
        QCOMPARE(d.m_sampleCount, 0u);
        QCOMPARE(d.m_chart->series().size(), 2);
        QVERIFY(d.m_chart->series().contains(d.m_seriesDeviX));
        QVERIFY(d.m_chart->axes(Qt::Vertical).contains(d.m_axisDevi));
        QVERIFY(!d.m_chart->axes(Qt::Vertical).contains(d.m_axisFrm));
        QCOMPARE(d.m_axisX->min(), 0.0);
        // While stopped a category change waits for the next start.
        d.OnStartPlot(false);
        d.form().radioButton_2->setChecked(true);
        QCOMPARE(d.m_category, int(PLOT_TRACK_DEVIATION));
        d.beginPlotting();
        QCOMPARE(d.m_category, int(PLOT_ATTITUDE_ANGLE));
        QCOMPARE(d.m_chart->series().size(), 2); // yaw and pitch; roll was unchecked
    }
};

QTEST_MAIN(PlotPipeline)
#include "tst_plot_pipeline.moc"
