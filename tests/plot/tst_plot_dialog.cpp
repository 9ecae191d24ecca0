// The plot dialog on the test display, opened from the main window's chart action: its first
// look, the start refusal without a control link, plotting with a link, the telemetry saving
// button, the hovered value label, wheel zoom and right-click reset, closing while plotting.
// A screenshot of the dialog plotting is left in the working folder ("plot_dialog.png").
//
// The configuration file lives next to the executable, so the test first copies itself into its
// scratch working folder and runs from there.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QTimer>
#include <QWheelEvent>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <QtTest>

#include "test_support.h"
#include <QtTest/qtestspontaneevent.h>

#include <cmath>
#include <filesystem>
#include <unistd.h>

#include "QMyPlotDlg.h"
#include "app_hooks.h"
#include "vistrel.h"
#include "MyAppConfig.h"

namespace fs = std::filesystem;
QT_CHARTS_USE_NAMESPACE

namespace {

void setField(Vistrel* w, int offset, int value)
{
    const auto u = uint16_t(int16_t(value));
    w->m_podTelemetry[offset] = uint8_t(u & 0xFF);
    w->m_podTelemetry[offset + 1] = uint8_t(u >> 8);
}

// Closes every modal box that shows up and remembers its title and texts.
class ModalCloser : public QObject
{
public:
    QStringList seen;
    ModalCloser()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget* m = QApplication::activeModalWidget();
            if (!m)
                return;
            QStringList texts{m->windowTitle()};
            for (QLabel* l : m->findChildren<QLabel*>())
                if (!l->text().isEmpty())
                    texts << l->text();
            seen << texts.join(QLatin1Char('|'));
            m->close();
        });
        m_timer.start(30);
    }

private:
    QTimer m_timer;
};

} // namespace

class PlotDialog : public QObject
{
    Q_OBJECT

    Vistrel* w = nullptr;
    QMyPlotDlg* d = nullptr;

    // Feeds records to the dialog the way the main window does for each telemetry report.
    void feed(int n, const std::function<void(int)>& fill)
    {
        for (int i = 0; i < n; ++i) {
            fill(i);
            if (w->m_plotDlg && w->m_plotDlg->isPlotting())
                w->m_plotDlg->appendTelemetry(w->m_podTelemetry);
        }
    }

    QPoint viewPos(const QPointF& value, QXYSeries* s)
    {
        const QPointF scene = d->m_chart->mapToScene(d->m_chart->mapToPosition(value, s));
        return d->form().graphicsView->mapFromScene(scene);
    }

private slots:
    void initTestCase()
    {
        const QString ini = MyAppConfig::defaultFileName();
        QFile::remove(ini);
        {
            QSettings s(ini, QSettings::IniFormat);
            s.setValue("common/play_video_on_start", false);
        }
        w = new Vistrel;
        Set_Main_Window(w);
        w->InitDialogs();
        w->InitConnections();
        QCoreApplication::processEvents();
        w->OnActionChartAnaTriggered();
        d = w->m_plotDlg;
        QVERIFY(d);
        QVERIFY(QTest::qWaitForWindowExposed(d));
    }

    void cleanupTestCase()
    {
        if (!w)
            return;
        w->close();
        Set_Main_Window(nullptr);
        delete w;
    }

    void firstLook()
    {
        Ui_dlgPlot& u = d->form();
        QCOMPARE(d->windowTitle(), QStringLiteral("跟踪转台实时数据分析"));
        QVERIFY(u.radioButton->isChecked());
        QVERIFY(u.checkBox_frmYaw->isChecked() && u.checkBox_frmPit->isChecked());
        QVERIFY(!u.checkBox_frmRoll->isChecked());
        QCOMPARE(u.comboBox_2->currentText(), QStringLiteral("中"));
        QCOMPARE(d->m_axisX->titleText(), QStringLiteral("时间"));
        QCOMPARE(d->m_chart->axes(Qt::Vertical).value(0), d->m_axisFrm);
        QCOMPARE(d->m_axisFrm->titleText(), QStringLiteral("框架角(deg)"));
        QCOMPARE(d->m_seriesFrmYaw->name(), QStringLiteral("框架方位角"));
        QCOMPARE(u.pushButton_start->text(), QStringLiteral("开始"));
        // The chart action again keeps the one dialog.
        w->OnActionChartAnaTriggered();
        QCOMPARE(w->m_plotDlg, d);
    }

    void startRefusedWithoutLink()
    {
        w->link().m_linkState = LINK_NONE;
        ModalCloser closer;
        QTest::mouseClick(d->form().pushButton_start, Qt::LeftButton);
        QVERIFY(!d->isPlotting());
        QVERIFY(!d->form().pushButton_start->isChecked());
        QCOMPARE(d->form().pushButton_start->text(), QStringLiteral("开始"));
        QCOMPARE(closer.seen.size(), 1);
        QVERIFY2(closer.seen[0].startsWith(QStringLiteral("警告")), qPrintable(closer.seen[0]));
        QVERIFY2(closer.seen[0].contains(QStringLiteral("请先打开控制口")), qPrintable(closer.seen[0]));
    }

    void savingButtonSwitchesTelemetrySaving()
    {
        // No link: the main window refuses with its warning and saving stays off.
        w->link().m_linkState = LINK_NONE;
        {
            ModalCloser closer;
            QTest::mouseClick(d->form().pushButton_start_2, Qt::LeftButton);
            QCOMPARE(closer.seen.size(), 1);
            QVERIFY2(closer.seen[0].contains(QStringLiteral("控制连接未打开")), qPrintable(closer.seen[0]));
        }
        QVERIFY(!w->m_telemSaving);
        QVERIFY(!d->form().pushButton_start_2->isChecked()); // the button shows saving is off
        // With a link each click switches saving, with its rotation timer.
        w->link().m_linkState = LINK_UDP;
        QTest::mouseClick(d->form().pushButton_start_2, Qt::LeftButton);
        QVERIFY(w->m_telemSaving);
        QVERIFY(w->m_telemRotateTimerId != 0);
        QVERIFY(d->form().pushButton_start_2->isChecked());
        QTest::mouseClick(d->form().pushButton_start_2, Qt::LeftButton);
        QVERIFY(!w->m_telemSaving);
        QCOMPARE(w->m_telemRotateTimerId, 0);
        QVERIFY(!d->form().pushButton_start_2->isChecked());

        // Saving started with a link stops after the link has closed, without a warning.
        QTest::mouseClick(d->form().pushButton_start_2, Qt::LeftButton);
        QVERIFY(w->m_telemSaving);
        w->link().m_linkState = LINK_NONE;
        {
            ModalCloser closer;
            QTest::mouseClick(d->form().pushButton_start_2, Qt::LeftButton);
            QCOMPARE(closer.seen.size(), 0);
        }
        QVERIFY(!w->m_telemSaving);
        QCOMPARE(w->m_telemRotateTimerId, 0);
        QVERIFY(!d->form().pushButton_start_2->isChecked());
    }

    void textsFollowTheStateOnRetranslate()
    {
        w->link().m_linkState = LINK_UDP;
        Ui_dlgPlot& u = d->form();
        QTest::mouseClick(u.pushButton_start, Qt::LeftButton);
        QTest::mouseClick(u.pushButton_dispVal, Qt::LeftButton);
        QVERIFY(d->isPlotting() && u.pushButton_dispVal->isChecked());
        d->retranslate();             // what a language switch does
        w->OnActionChartAnaTriggered(); // the chart action on the open dialog
        QCOMPARE(u.pushButton_start->text(), QStringLiteral("停止"));
        QCOMPARE(u.pushButton_dispVal->text(), QStringLiteral("隐藏数值"));
        QTest::mouseClick(u.pushButton_dispVal, Qt::LeftButton);
        QTest::mouseClick(u.pushButton_start, Qt::LeftButton);
        d->retranslate();
        QCOMPARE(u.pushButton_start->text(), QStringLiteral("开始"));
        QCOMPARE(u.pushButton_dispVal->text(), QStringLiteral("显示数值"));
    }

    void centredGimbalKeepsAnAxisRange()
    {
        // Angles that stay at 0 for many shrink rounds leave a range around 0 that later
        // small values fit into; they never collapse it to (0, 0).
        w->link().m_linkState = LINK_UDP;
        Ui_dlgPlot& u = d->form();
        u.comboBox_2->setCurrentIndex(2);
        QTest::mouseClick(u.radioButton, Qt::LeftButton);
        QTest::mouseClick(u.pushButton_start, Qt::LeftButton);
        QVERIFY(d->isPlotting());
        feed(300, [&](int) {
            for (int offset : {7, 9, 11})
                setField(w, offset, 0);
        });
        QVERIFY2(d->m_axisFrm->max() - d->m_axisFrm->min() >= 1.0,
                 qPrintable(QString("%1..%2").arg(d->m_axisFrm->min()).arg(d->m_axisFrm->max())));
        QVERIFY(d->m_axisFrm->min() < 0.0 && d->m_axisFrm->max() > 0.0);
        // A small value later lies inside the range.
        feed(1, [&](int) { setField(w, 9, 50); }); // 0.5 degree
        QVERIFY(d->m_axisFrm->max() >= 0.5);
        QTest::mouseClick(u.pushButton_start, Qt::LeftButton);
        QVERIFY(!d->isPlotting());
    }

    void plotsEachCategory()
    {
        w->link().m_linkState = LINK_UDP;
        Ui_dlgPlot& u = d->form();
        u.comboBox_2->setCurrentIndex(2); // one record per redraw
        QTest::mouseClick(u.pushButton_start, Qt::LeftButton);
        QVERIFY(d->isPlotting());
        QCOMPARE(u.pushButton_start->text(), QStringLiteral("停止"));

        struct Case { QRadioButton* radio; int offsets[3]; QValueAxis* axis; int series; };
        const Case cases[] = {{u.radioButton_2, {39, 41, 43}, d->m_axisGest, 3},
                              {u.radioButton_3, {48, 50, -1}, d->m_axisDevi, 2},
                              {u.radioButton, {7, 9, 11}, d->m_axisFrm, 2}};
        for (const Case& c : cases) {
            QTest::mouseClick(c.radio, Qt::LeftButton);
            QVERIFY(c.radio->isChecked());
            QCOMPARE(d->m_chart->axes(Qt::Vertical), QList<QAbstractAxis*>{c.axis});
            QCOMPARE(d->m_chart->series().size(), c.series);
            feed(30, [&](int i) {
                for (int k = 0; k < 3; ++k)
                    if (c.offsets[k] >= 0)
                        setField(w, c.offsets[k], (k + 1) * 100 * i);
            });
            QCOMPARE(d->m_sampleCount, 30u);
            for (QAbstractSeries* s : d->m_chart->series())
                QCOMPARE(static_cast<QXYSeries*>(s)->count(), 30);
        }
        // Frame angles: (k + 1) * i / 1 degree at i = 29 for pitch: 58 degrees.
        QCOMPARE(d->m_seriesFrmPit->at(29).y(), 58.0);
        // Values at the points, shown and hidden: one setting for the series of every category.
        QTest::mouseClick(u.pushButton_dispVal, Qt::LeftButton);
        QVERIFY(d->m_seriesFrmYaw->pointLabelsVisible() && d->m_seriesFrmRoll->pointLabelsVisible());
        QVERIFY(d->m_seriesGestYaw->pointLabelsVisible() && d->m_seriesDeviY->pointLabelsVisible());
        QCOMPARE(u.pushButton_dispVal->text(), QStringLiteral("隐藏数值"));
        QTest::mouseClick(u.pushButton_dispVal, Qt::LeftButton);
        QVERIFY(!d->m_seriesFrmYaw->pointLabelsVisible() && !d->m_seriesDeviX->pointLabelsVisible());
        QCOMPARE(u.pushButton_dispVal->text(), QStringLiteral("显示数值"));
    }

    // "显示数值" / "隐藏数值" tell what the lines on the chart carry, whichever category they are of:
    // switched while plotting, and chosen while stopped and shown at the next start.
    void valueLabelsFollowTheButtonAcrossCategories()
    {
        w->link().m_linkState = LINK_UDP;
        Ui_dlgPlot& u = d->form();
        if (!d->isPlotting())
            QTest::mouseClick(u.pushButton_start, Qt::LeftButton);
        QVERIFY(d->isPlotting());
        QTest::mouseClick(u.radioButton, Qt::LeftButton);
        // Every line on the chart carries labels exactly when the button says they are shown.
        auto consistent = [&](QString* why) {
            const bool shown = u.pushButton_dispVal->isChecked();
            if (u.pushButton_dispVal->text() != (shown ? QStringLiteral("隐藏数值") : QStringLiteral("显示数值"))) {
                *why = QStringLiteral("the button reads %1 while checked is %2").arg(u.pushButton_dispVal->text()).arg(shown);
                return false;
            }
            if (d->m_chart->series().isEmpty()) {
                *why = QStringLiteral("no line on the chart");
                return false;
            }
            for (QAbstractSeries* s : d->m_chart->series()) {
                if (static_cast<QXYSeries*>(s)->pointLabelsVisible() != shown) {
                    *why = QStringLiteral("the line %1 %2 labels while the button reads %3")
                               .arg(s->name(), shown ? "carries no" : "carries", u.pushButton_dispVal->text());
                    return false;
                }
            }
            return true;
        };
        QString why;
        for (bool show : {true, false}) {
            if (u.pushButton_dispVal->isChecked() != show)
                QTest::mouseClick(u.pushButton_dispVal, Qt::LeftButton);
            QVERIFY2(consistent(&why), qPrintable(why));
            for (QRadioButton* radio : {u.radioButton_3, u.radioButton_2, u.radioButton}) {
                QTest::mouseClick(radio, Qt::LeftButton);
                QVERIFY2(consistent(&why), qPrintable(radio->text() + ": " + why));
            }
            // Stopped: another category and the button chosen, then a start.
            QTest::mouseClick(u.pushButton_start, Qt::LeftButton);
            QVERIFY(!d->isPlotting());
            QTest::mouseClick(u.radioButton_3, Qt::LeftButton);
            QTest::mouseClick(u.pushButton_dispVal, Qt::LeftButton);
            QTest::mouseClick(u.pushButton_start, Qt::LeftButton);
            QVERIFY(d->isPlotting());
            QVERIFY2(consistent(&why), qPrintable("after a start: " + why));
            QTest::mouseClick(u.radioButton, Qt::LeftButton);
            QVERIFY2(consistent(&why), qPrintable("back to the frame angles: " + why));
        }
        // Left as found: plotting the frame angles, no values shown.
        if (u.pushButton_dispVal->isChecked())
            QTest::mouseClick(u.pushButton_dispVal, Qt::LeftButton);
        QVERIFY(d->isPlotting() && u.radioButton->isChecked());
    }

    void hoverShowsTheValue()
    {
        QVERIFY(d->isPlotting());
        // A level yaw line at 10 degrees over 60 samples, pitch far below it.
        feed(60, [&](int) {
            setField(w, 7, 1000);
            setField(w, 9, -6000);
        });
        QTest::qWait(2 * QMyPlotDlg::kRepaintIntervalMs); // the chart's drawing catches up
        QWidget* vp = d->form().graphicsView->viewport();
        const double x = d->m_sampleCount - 30;
        const QPoint on = viewPos(QPointF(x, 10.0), d->m_seriesFrmYaw);
        QTest::mouseMove(vp, on + QPoint(0, 20));
        QTest::mouseMove(vp, on);
        QTRY_VERIFY(d->m_hoverLabel->isVisible());
        const QString text = d->m_hoverLabel->text();
        QRegularExpression re(QStringLiteral("^X: (-?\\d+\\.\\d\\d) \nY: (-?\\d+\\.\\d\\d) $"));
        const auto m = re.match(text);
        QVERIFY2(m.hasMatch(), qPrintable(text));
        QVERIFY(qAbs(m.captured(1).toDouble() - x) < 1.0);
        QVERIFY(qAbs(m.captured(2).toDouble() - 10.0) < 1.5);
        // Next to the hovered point (in chart coordinates), inside the view.
        const QPointF p = d->m_chart->mapToPosition(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                                                    d->m_seriesFrmYaw);
        const QPoint want(int(p.x() + 10), int(p.y() - d->m_hoverLabel->height() - 2));
        QVERIFY2((d->m_hoverLabel->pos() - want).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(d->m_hoverLabel->x()).arg(d->m_hoverLabel->y())));
        QTest::mouseMove(vp, on + QPoint(0, 40));
        QTRY_VERIFY(!d->m_hoverLabel->isVisible());

        // Near the right edge the label keeps 2 px from the view's border; near the top its
        // top is at 2.
        const int vw = d->form().graphicsView->width();
        d->showPointValue(QPointF(d->m_axisX->max(), d->m_axisFrm->max()), true, d->m_seriesFrmYaw);
        QCOMPARE(d->m_hoverLabel->x(), vw - d->m_hoverLabel->width() - 2);
        QCOMPARE(d->m_hoverLabel->y(), 2);
        d->showPointValue(QPointF(), false, d->m_seriesFrmYaw);
        QVERIFY(!d->m_hoverLabel->isVisible());
    }

    void screenshotWhilePlotting()
    {
        QVERIFY(d->isPlotting());
        feed(300, [&](int i) {
            setField(w, 7, int(4000 * std::sin(i / 20.0)));
            setField(w, 9, int(2500 * std::cos(i / 35.0)) - 1000);
        });
        d->form().checkBox_frmRoll->setChecked(true);
        feed(120, [&](int i) {
            setField(w, 7, int(4000 * std::sin((300 + i) / 20.0)));
            setField(w, 9, int(2500 * std::cos((300 + i) / 35.0)) - 1000);
            setField(w, 11, int(1500 * std::sin(i / 10.0)));
        });
        QTest::qWait(2 * QMyPlotDlg::kRepaintIntervalMs);
        d->updateChartNow();
        const QImage shot = d->grab().toImage();
        QVERIFY(shot.save(QStringLiteral("plot_dialog.png")));
        // The lines are drawn: where samples in view lie, the picture has their series' colour
        // (a point may sit under another series' line: one of nine may miss).
        QWidget* vp = d->form().graphicsView->viewport();
        for (QXYSeries* s : {static_cast<QXYSeries*>(d->m_seriesFrmYaw), static_cast<QXYSeries*>(d->m_seriesFrmPit),
                             static_cast<QXYSeries*>(d->m_seriesFrmRoll)}) {
            const QColor c = s->color();
            const QVector<QPointF> points = s->pointsVector();
            QVERIFY(points.size() >= 90);
            int found = 0;
            for (int i = points.size() - 90; i < points.size(); i += 10) {
                const QPoint at = vp->mapTo(d, viewPos(points[i], s));
                bool near = false;
                for (int y = at.y() - 2; y <= at.y() + 2 && !near; ++y)
                    for (int x = at.x() - 2; x <= at.x() + 2 && !near; ++x) {
                        const QColor p = shot.pixelColor(x, y);
                        near = qAbs(p.red() - c.red()) < 40 && qAbs(p.green() - c.green()) < 40
                               && qAbs(p.blue() - c.blue()) < 40;
                    }
                found += near;
            }
            QVERIFY2(found >= 8, qPrintable(QStringLiteral("%1: its colour at %2 of 9 samples").arg(s->name()).arg(found)));
        }

        // A series the operator unticks is gone from the plot (line and legend): its colour,
        // all along its line before, is nowhere in the picture after the next samples.
        auto pixelsOf = [](const QImage& img, const QColor& c) {
            int n = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x) {
                    const QColor p = img.pixelColor(x, y);
                    n += qAbs(p.red() - c.red()) < 20 && qAbs(p.green() - c.green()) < 20
                         && qAbs(p.blue() - c.blue()) < 20;
                }
            return n;
        };
        const QColor roll = d->m_seriesFrmRoll->color();
        const int shown = pixelsOf(shot, roll);
        QVERIFY2(shown > 300, qPrintable(QString::number(shown)));
        d->form().checkBox_frmRoll->setChecked(false);
        feed(30, [&](int i) {
            setField(w, 7, int(4000 * std::sin((420 + i) / 20.0)));
            setField(w, 9, int(2500 * std::cos((420 + i) / 35.0)) - 1000);
            setField(w, 11, int(1500 * std::sin((120 + i) / 10.0)));
        });
        d->updateChartNow();
        const int hidden = pixelsOf(d->grab().toImage(), roll);
        QVERIFY2(hidden == 0, qPrintable(QStringLiteral("%1 px of its colour, %2 while shown").arg(hidden).arg(shown)));
    }

    void wheelZoomAndRightClickReset()
    {
        QWidget* vp = d->form().graphicsView->viewport();
        w->m_plotDlg->OnStartPlot(false);
        d->form().pushButton_start->setChecked(false);
        d->updateChartNow();
        const double lo = d->m_axisX->min(), hi = d->m_axisX->max();
        auto wheel = [&](int delta) {
            const QPointF at(vp->width() / 2.0, vp->height() / 2.0);
            QWheelEvent ev(at, vp->mapToGlobal(at.toPoint()), QPoint(), QPoint(0, delta), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
            QSpontaneKeyEvent::setSpontaneous(&ev); // as from the display: it propagates
            QApplication::sendEvent(vp, &ev);
        };
        wheel(120); // forward: zoom out
        QVERIFY(qAbs((d->m_axisX->max() - d->m_axisX->min()) - (hi - lo) / 0.8) < 0.5);
        wheel(-120); // backward: zoom in
        QVERIFY(qAbs((d->m_axisX->max() - d->m_axisX->min()) - (hi - lo) / 0.8 / 1.2) < 0.5);
        const double zoomedWidth = d->m_axisX->max() - d->m_axisX->min();
        wheel(0);
        QCOMPARE(d->m_axisX->max() - d->m_axisX->min(), zoomedWidth);
        QTest::mouseClick(vp, Qt::RightButton, Qt::NoModifier, QPoint(vp->width() - 5, 5));
        QVERIFY(qAbs(d->m_axisX->min() - lo) < 1e-6 && qAbs(d->m_axisX->max() - hi) < 1e-6);
    }

    void closingStopsPlottingNotSaving()
    {
        w->link().m_linkState = LINK_UDP;
        QTest::mouseClick(d->form().pushButton_start, Qt::LeftButton);
        QVERIFY(d->isPlotting());
        QTest::mouseClick(d->form().pushButton_start_2, Qt::LeftButton);
        QVERIFY(w->m_telemSaving);
        const int points = d->m_seriesFrmYaw->count();
        QTest::mouseClick(d->form().toolButton, Qt::LeftButton);
        QVERIFY(!d->isVisible());
        QVERIFY(!d->isPlotting());
        QVERIFY(!d->form().pushButton_start->isChecked());
        QCOMPARE(d->form().pushButton_start->text(), QStringLiteral("开始"));
        QVERIFY(w->m_telemSaving);
        QCOMPARE(d->m_seriesFrmYaw->count(), points); // the chart keeps its points
        // Reopened by the chart action: the same dialog, texts set again.
        w->OnActionChartAnaTriggered();
        QCOMPARE(w->m_plotDlg, d);
        QVERIFY(d->isVisible());
        w->ToggleTelemetrySaving();
        QVERIFY(!w->m_telemSaving);
    }
};

int main(int argc, char** argv)
{
    test_support::UseWorkingFolderConfig();
    QApplication app(argc, argv);
    PlotDialog tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_plot_dialog.moc"
