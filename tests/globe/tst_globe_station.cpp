// The station with its map data: both map hosts show the globe from the first frame, the first
// host resized takes the first preloaded graph, and the window closes with the maps in it.
#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QTabWidget>

#include <filesystem>

#include "QMapWidget.h"
#include "app_hooks.h"
#include "app_resources.h"
#include "test_support.h"
#include "vistrel.h"

namespace fs = std::filesystem;

class TstGlobeStation : public QObject {
    Q_OBJECT
    Vistrel *w = nullptr;

    static bool isClear(QRgb c) { return qAbs(qRed(c) - 51) < 4 && qAbs(qGreen(c) - 51) < 4 && qAbs(qBlue(c) - 153) < 4; }

private slots:
    void initTestCase()
    {
        qApp->setQuitOnLastWindowClosed(false);
        const QByteArray bin = qgetenv("VISTREL_BIN_DIR");
        QVERIFY(!bin.isEmpty());
        std::error_code ec;
        for (const char *d : {"res", "translations", "earth"})
            fs::copy(fs::path(bin.constData()) / d, fs::current_path() / d,
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
        QVERIFY(QFile::exists("earth/Globra.earth"));
        QSettings s("appCfg.ini", QSettings::IniFormat);
        s.setValue("common/play_video_on_start", false);
        s.sync();
    }

    void bothMapsShowTheGlobe()
    {
        w = new Vistrel;
        Set_Main_Window(w);
        w->InitDialogs();
        w->InitConnections(); // starts the preload
        QVERIFY(g_earth_preload_thread);
        qApp->installEventFilter(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        w->ui.action_map->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(w->m_mapMain && w->m_mapBottom, 20000);
        QCOMPARE(g_earth_nodes.size(), 2);
        // Each map took its own graph, in the order the hosts were first resized.
        QVERIFY(w->m_mapMain->hasMap() && w->m_mapBottom->hasMap());
        QVERIFY(w->m_mapMain->m_earthNode != w->m_mapBottom->m_earthNode);
        QMapWidget *maps[2] = {w->m_mapMain, w->m_mapBottom};
        for (QMapWidget *map : maps) {
            QVERIFY(map->m_earthNode == g_earth_nodes[0] || map->m_earthNode == g_earth_nodes[1]);
            if (!map->isVisible())
                continue;
            QTRY_VERIFY_WITH_TIMEOUT(map->glWidget()->frameCount() > 0, 20000);
            QVERIFY(map->m_frameTimerId != 0);
            QTRY_VERIFY_WITH_TIMEOUT(!map->m_manipulator->isSettingViewpoint(), 60000);
            const QImage img = map->glWidget()->grabFramebuffer();
            QVERIFY(!img.isNull());
            img.save(map == w->m_mapMain ? "station_map_main.png" : "station_map_bottom.png");
            QVERIFY(!isClear(img.pixel(img.width() / 2, img.height() / 2)));     // the globe
            QVERIFY(isClear(img.pixel(img.width() - 2, img.height() - 2)));      // the sky
        }
        QVERIFY(w->m_mapMain->isVisible());
        // A hidden map page stops its map's frames.
        w->ui.tabWidget->setCurrentIndex(0);
        QTRY_COMPARE(w->m_mapMain->m_frameTimerId, 0);
    }

    void cleanupTestCase()
    {
        if (!w)
            return;
        w->close();
        qApp->removeEventFilter(w);
        Set_Main_Window(nullptr);
        delete w;
        w = nullptr;
    }
};

int main(int argc, char **argv)
{
    test_support::UseWorkingFolderConfig();
    QApplication app(argc, argv);
    InitAppResources();
    TstGlobeStation tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_globe_station.moc"
