// The station's maps fed by real peers: the target placemark follows the payload simulator's
// telemetry (float32 degrees on the wire: values exact in single precision), and the aircraft,
// its track and its sector follow the inertial unit on a pseudo-terminal, on both maps.
#include <QtTest>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "QMapWidget.h"
#include "linkui_support.h"
#include "map_harness.h"
#include "vistrel.h"

class TstMapStation : public QObject {
    Q_OBJECT
    std::unique_ptr<Vistrel> w;
    SimPeer payload;

    QList<QMapWidget *> maps() const { return {w->m_mapMain, w->m_mapBottom}; }

    // Runs the inertial-unit sender at a position (until stopped) and reads it through the
    // panel's port.
    void runIns(double lon, double lat, double alt, double heading)
    {
        SimPeer ins;
        QVERIFY(ins.start({"ins", "--rate", "20", "--count", "0", "--lon", QString::number(lon, 'f', 7), "--lat",
                           QString::number(lat, 'f', 7), "--alt", QString::number(alt), "--heading",
                           QString::number(heading)},
                          60000));
        Ui_ui_connection &c = w->m_uiConnection;
        c.cbb_ctrlSerialNo_2->addItem(ins.ptyPath());
        c.cbb_ctrlSerialNo_2->setCurrentIndex(c.cbb_ctrlSerialNo_2->count() - 1);
        QTest::mouseClick(c.pushButton_28, Qt::LeftButton);
        QVERIFY(w->link().m_insSerialHandle > 0);
        for (QMapWidget *m : maps())
            QTRY_VERIFY_WITH_TIMEOUT(std::abs(m->m_lastPlanePos.x() - lon) < 1e-9 &&
                                         std::abs(m->m_lastPlanePos.y() - lat) < 1e-6,
                                     10000);
        QTest::mouseClick(c.pushButton_28, Qt::LeftButton);
        QCOMPARE(w->link().m_insSerialHandle, -1);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(maptest::stageEarth());
        qApp->setQuitOnLastWindowClosed(false);
        w = MakeStation();
        qApp->installEventFilter(w.get());
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->ui.action_map->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(w->m_mapMain && w->m_mapBottom, 20000);
        QVERIFY(w->m_mapMain->hasMap() && w->m_mapBottom->hasMap());

        QVERIFY(payload.start({"payload", "--transport", "udp", "--print"}, 60000));
        QVERIFY(ChooseSendSingle(w.get(), false)); // periodic frames tell the simulator where we are
        Ui_ui_connection &c = w->m_uiConnection;
        c.radioButton_13->setChecked(true);
        c.cbb_ctrlConnIpAddr->setText(QStringLiteral("127.0.0.1"));
        c.cbb_ctrlConnIpPort->setText(QString::number(payload.port()));
        c.comboBox->setEditable(true);
        c.comboBox->setEditText(QStringLiteral("127.0.0.1"));
        c.cbb_ctrlConnLocalPort->setText(QString::number(FreeUdpPort()));
        QTest::mouseClick(c.pushButton_26, Qt::LeftButton);
        QCOMPARE(w->link().m_linkState, 2);
        QVERIFY(payload.waitFrames(IsFixed, 2, 3000));
    }
    void cleanupTestCase()
    {
        w->close();
        qApp->removeEventFilter(w.get());
        w.reset();
        payload.stop();
    }

    void targetFollowsTelemetry()
    {
        for (const auto &pos : {std::make_pair(113.125, 34.5), std::make_pair(-70.25, -12.125)}) {
            payload.command(QJsonObject{{"cmd", "telemetry"},
                                        {"count", 1},
                                        {"fields", QJsonObject{{"target_lon", pos.first}, {"target_lat", pos.second}}}});
            for (QMapWidget *m : maps()) {
                QTRY_VERIFY_WITH_TIMEOUT(std::abs(m->m_targetLon - pos.first) < 1e-9 &&
                                             std::abs(m->m_targetLat - pos.second) < 1e-6,
                                         5000);
                QCOMPARE(int(m->m_targetNodes.size()), 1);
                QVERIFY(std::abs(m->m_targetNodes[0]->getPosition().lon() - pos.first) < 1e-6);
            }
        }
    }

    void aircraftFollowsInertialUnit()
    {
        runIns(114.25, 30.5, 120, 45);
        for (QMapWidget *m : maps()) {
            QVERIFY(m->m_planeModel && m->m_planeModel->getModel());
            QCOMPARE(int(m->m_trackPoints.size()), 1);
            QCOMPARE(m->m_lastPlanePos.z(), 120.0);
            // The sector points along the unit's heading (45 degrees: north-east).
            const osg::Vec3d tip = m->m_headingLineNode->points().back();
            QVERIFY(tip.x() > 114.25 && tip.y() > 30.5);
        }
        runIns(114.26, 30.51, 130, 90);
        for (QMapWidget *m : maps()) {
            QCOMPARE(int(m->m_trackPoints.size()), 2);
            QCOMPARE(int(m->m_trackNodes.size()), 1);
            QCOMPARE(int(m->m_trackNodes[0]->points().size()), 2);
            const osg::Vec3d nose = m->m_planeModel->getLocalRotation() * osg::Vec3d(0, 1, 0);
            QVERIFY2(nose.x() > 0.999, "heading 90: nose east");
        }
    }
};

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    TstMapStation tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_map_station.moc"
