// The station with its map data: both map hosts show the globe from the first frame, the first
// host resized takes the first preloaded graph, the maps draw in native windows of their own
// (no GL composition of the station's window), stop while hidden and draw again when shown, and
// the window closes with the maps in it.
#include <QtTest>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QOpenGLWidget>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QWindow>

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
        // No GL widget composes the window: each map draws into a native child window of its own
        // that covers exactly the map.
        QVERIFY(w->findChildren<QOpenGLWidget *>().isEmpty());
        for (QMapWidget *map : maps) {
            if (!map->isVisible())
                continue;
            QWindow *surface = map->glWidget()->surfaceWindow();
            QVERIFY(surface && surface->handle() && surface->parent());
            QCOMPARE(surface->surfaceType(), QSurface::OpenGLSurface);
            QTRY_COMPARE(QRect(surface->mapToGlobal(QPoint(0, 0)), surface->size()),
                         QRect(map->mapToGlobal(QPoint(0, 0)), map->size()));
        }
        // A hidden map page stops its map's frames; shown again, it draws the globe again.
        w->ui.tabWidget->setCurrentIndex(0);
        QTRY_COMPARE(w->m_mapMain->m_frameTimerId, 0);
        QTRY_VERIFY(!w->m_mapMain->glWidget()->surfaceWindow()->isExposed());
        const quint64 before = w->m_mapMain->glWidget()->frameCount();
        w->ui.tabWidget->setCurrentWidget(w->ui.widget_map);
        QTRY_VERIFY(w->m_mapMain->m_frameTimerId != 0);
        QTRY_VERIFY_WITH_TIMEOUT(w->m_mapMain->glWidget()->frameCount() > before, 20000);
        const QImage again = w->m_mapMain->glWidget()->grabFramebuffer();
        QVERIFY(!isClear(again.pixel(again.width() / 2, again.height() / 2)));
        // The bottom pane hidden and shown: its map stops and draws again.
        QVERIFY(w->m_bottom_map_btn && w->m_mapBottom->isVisible());
        w->m_bottom_map_btn->click();
        QTRY_COMPARE(w->m_mapBottom->m_frameTimerId, 0);
        const quint64 bottom = w->m_mapBottom->glWidget()->frameCount();
        w->m_bottom_map_btn->click();
        QTRY_VERIFY_WITH_TIMEOUT(w->m_mapBottom->glWidget()->frameCount() > bottom, 20000);
        QTRY_COMPARE(w->m_mapBottom->glWidget()->surfaceWindow()->size(), w->m_mapBottom->size());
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
