// Shared by the map tests: the staged map data, a window with one map host and pixel helpers.
#pragma once
#include <QtTest>

#include <QImage>
#include <QVBoxLayout>

#include <filesystem>

#include "QMapWidget.h"
#include "log_capture.h"

namespace maptest {

// The map finds its data in ./earth: give a folder (the test's own by default) the staged copy.
inline bool stageEarth(const QString &into = QString())
{
    const QByteArray bin = qgetenv("VISTREL_BIN_DIR");
    if (bin.isEmpty())
        return false;
    const std::filesystem::path dir =
        into.isEmpty() ? std::filesystem::current_path() : std::filesystem::path(into.toStdString());
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::filesystem::copy(std::filesystem::path(bin.constData()) / "earth", dir / "earth",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          ec);
    return !ec && std::filesystem::exists(dir / "earth" / "drone.osgb");
}

inline void resetPreload()
{
    QMapWidget::joinEarthPreload();
    g_earth_preload_thread.reset();
    g_earth_nodes.clear();
    g_map_instance_count = 0;
}

// A window with one map host; the map fills the host at every resize.
struct Host : QObject {
    QWidget window;
    QWidget *host = nullptr;
    QMapWidget *map = nullptr;
    explicit Host(int w = 640, int h = 480)
    {
        window.resize(w, h);
        auto *lay = new QVBoxLayout(&window);
        lay->setContentsMargins(0, 0, 0, 0);
        host = new QWidget(&window);
        lay->addWidget(host);
        host->installEventFilter(this);
    }
    void build()
    {
        map = new QMapWidget(host);
        map->setGeometry(0, 0, host->width(), host->height());
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (o == host && e->type() == QEvent::Resize && map)
            map->setGeometry(0, 0, host->width(), host->height());
        return false;
    }
};

inline QImage shot(QMapWidget *map)
{
    return map->glWidget()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
}

// Window position (origin top-left, device pixels) of a world point in the current view.
inline QPoint toWindow(QMapWidget *map, const osg::Vec3d &world, int imageHeight)
{
    const osg::Matrixd m = map->m_camera->getViewMatrix() * map->m_camera->getProjectionMatrix() *
                           map->m_camera->getViewport()->computeWindowMatrix();
    const osg::Vec3d w = world * m;
    return QPoint(int(std::lround(w.x())), imageHeight - 1 - int(std::lround(w.y())));
}

// The same for a geographic point.
inline QPoint toWindow(QMapWidget *map, double lon, double lat, double alt, int imageHeight)
{
    return toWindow(map, map->m_mapNode->getEllipsoid().geodeticToWorld(lon, lat, alt), imageHeight);
}

// Pixels that differ between two images inside a box around a point.
inline int changedAround(const QImage &a, const QImage &b, QPoint p, int half)
{
    int n = 0;
    for (int y = std::max(0, p.y() - half); y <= std::min(a.height() - 1, p.y() + half); ++y)
        for (int x = std::max(0, p.x() - half); x <= std::min(a.width() - 1, p.x() + half); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++n;
    return n;
}

// Mean colour of a box around a point.
inline QColor meanAround(const QImage &img, QPoint p, int half)
{
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = std::max(0, p.y() - half); y <= std::min(img.height() - 1, p.y() + half); ++y)
        for (int x = std::max(0, p.x() - half); x <= std::min(img.width() - 1, p.x() + half); ++x) {
            const QRgb c = img.pixel(x, y);
            r += qRed(c);
            g += qGreen(c);
            b += qBlue(c);
            ++n;
        }
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

using ::LogCapture;

// One pixel's width on the ground, metres, looking straight down from `range` (30 degree view).
inline double pixelGround(QMapWidget *map, double range)
{
    return 2.0 * range * std::tan(15.0 * 3.141592653589793 / 180.0) / map->m_camera->getViewport()->height();
}

// The window point (top-left origin) of a placemark's drawn rectangle's centre.
inline QPoint placeCentre(QMapWidget *map, globe::PlaceNode *p)
{
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    if (!p->screenRect(x0, y0, x1, y1))
        return QPoint(-1, -1);
    const int h = int(map->m_camera->getViewport()->height());
    return QPoint(int((x0 + x1) / 2), h - 1 - int((y0 + y1) / 2));
}

} // namespace maptest
