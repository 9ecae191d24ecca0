// Globe benchmark: one map widget shown at 800x600 and at 1920x1080, first while the camera
// flies back and forth between two viewpoints (a new 3 s flight whenever one ends), then idle.
// Then the aircraft's track at 800x600: navigation records as a 100 Hz unit gives them (a wavy
// flight at 30 m/s) go to updateAircraft; after 1 000, 10 000 and 100 000 accepted positions it
// prints the milliseconds per record (mean and worst over the last 1 000 records) and the frame
// time with that whole track in view while the camera turns about it.
//
//   bench_globe [seconds per phase, default 10] [track]   ("track": the track part alone)
//
// Run from the build's bin folder (it finds ./earth there) on an X display, e.g.
//   xvfb-run -s "-screen 0 1920x1200x24" build/bin/bench_globe
// Prints per phase: frames drawn, frames per second, the frame time (the viewer's frame and the
// swap that presents it, CPU side, p50 / p95 in ms; the GL driver may finish drawing on its own
// threads) and the CPU of the whole process
// (all threads, GL driver included) in per cent of one core.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

#include "QMapWidget.h"

namespace {

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void pump(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Phase {
    quint64 frames = 0;
    double seconds = 0, cpu = 0;
    std::vector<double> frameMs;
};

void print(const char *size, const char *what, Phase &p)
{
    std::sort(p.frameMs.begin(), p.frameMs.end());
    auto pct = [&](double q) { return p.frameMs.empty() ? 0.0 : p.frameMs[size_t(q * (p.frameMs.size() - 1))]; };
    std::printf("%-10s %-7s frames %6llu  %6.1f fps  frame ms p50 %6.2f p95 %6.2f  CPU %6.1f %%\n", size, what,
                static_cast<unsigned long long>(p.frames), p.frames / p.seconds, pct(0.5), pct(0.95),
                100.0 * p.cpu / p.seconds);
    std::fflush(stdout);
}

// A fresh preload and a shown map of the given size, after its start-up fly-in.
QMapWidget *showMap(QWidget &window, const QSize &size)
{
    QMapWidget::joinEarthPreload();
    g_earth_preload_thread.reset();
    g_earth_nodes.clear();
    g_map_instance_count = 0;
    QMapWidget::startEarthPreload();
    window.resize(size);
    auto *map = new QMapWidget(&window);
    map->setGeometry(0, 0, size.width(), size.height());
    window.show();
    if (!map->hasMap())
        return nullptr;
    QElapsedTimer wait;
    wait.start();
    while (map->m_manipulator->isSettingViewpoint() && wait.elapsed() < 60000)
        pump(50);
    return map;
}

// Frames drawn while the camera swings between two viewpoints (a new flight whenever one ends),
// or, without viewpoints, while the map is left alone.
Phase measureFrames(QMapWidget *map, const globe::Viewpoint *ends, double flightSeconds, int seconds)
{
    globe::GLWidget *gl = map->glWidget();
    Phase p;
    int next = 0;
    quint64 lastFrames = gl->frameCount();
    const quint64 startFrames = lastFrames;
    const double cpu0 = cpuSeconds();
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < seconds * 1000) {
        if (ends && !map->m_manipulator->isSettingViewpoint()) {
            map->m_manipulator->setViewpoint(ends[next], flightSeconds);
            next ^= 1;
        }
        pump(5);
        if (gl->frameCount() != lastFrames) {
            lastFrames = gl->frameCount();
            p.frameMs.push_back(gl->lastFrameMs());
        }
    }
    p.seconds = t.elapsed() / 1000.0;
    p.cpu = cpuSeconds() - cpu0;
    p.frames = gl->frameCount() - startFrames;
    if (ends) {
        map->m_manipulator->cancelViewpointTransition();
        pump(200); // let the last frames after the flight go by
    }
    return p;
}

// Navigation records from a 100 Hz unit on an aircraft flying a wavy course east at 30 m/s.
struct Flight {
    double lon = 112.30, lat = 33.75, alt = 300.0;
    long n = 0;
    float heading() const { return float(90.0 + 50.0 * std::sin(double(n) / 3000.0)); }
    void step()
    {
        const osg::Vec3d p = QMapWidget::destinationPoint(lon, lat, alt, heading(), 0.3);
        lon = p.x();
        lat = p.y();
        ++n;
    }
};

int benchTrack(int seconds)
{
    QWidget window;
    QMapWidget *map = showMap(window, QSize(800, 600));
    if (!map) {
        std::fprintf(stderr, "bench_globe: the map did not load\n");
        return 1;
    }
    std::printf("track: updateAircraft per navigation record, 100 Hz at 30 m/s; frame time at 800x600 with the "
                "whole track in view, %d s\n",
                seconds);
    Flight f;
    const double startLon = f.lon, startLat = f.lat;
    std::vector<double> ms;
    ms.reserve(100000);
    for (const long milestone : {1000L, 10000L, 100000L}) {
        while (f.n < milestone) {
            QElapsedTimer t;
            t.start();
            map->updateAircraft(f.lon, f.lat, f.alt, f.heading());
            ms.push_back(t.nsecsElapsed() / 1e6);
            f.step();
        }
        const auto last = ms.end() - 1000;
        double sum = 0, worst = 0;
        for (auto it = last; it != ms.end(); ++it) {
            sum += *it;
            worst = std::max(worst, *it);
        }
        // The whole track in view, looking down on its middle, turning about it.
        const double midLon = (startLon + f.lon) / 2, midLat = (startLat + f.lat) / 2;
        const double extent = std::max(std::abs(f.lon - startLon) * 111320.0 * std::cos(midLat * 0.0174533),
                                       std::abs(f.lat - startLat) * 110540.0);
        const double range = std::max(2000.0, 2.5 * extent);
        const globe::Viewpoint ends[2] = {globe::Viewpoint("", midLon, midLat, 0.0, -20.0, -70.0, range),
                                          globe::Viewpoint("", midLon, midLat, 0.0, 20.0, -70.0, range)};
        map->m_manipulator->setViewpoint(ends[0], 0.0);
        pump(100);
        Phase p = measureFrames(map, ends, 2.0, seconds);
        std::printf("%7ld positions (%zu drawn, %zu pieces): updateAircraft ms/record mean %.4f worst %.3f over the "
                    "last 1000\n",
                    milestone, map->m_trackLine.drawnPoints(), map->m_trackNodes.size(), sum / 1000.0, worst);
        const QByteArray what = QByteArray::number(qlonglong(milestone)) + " pts";
        print("  800x600", what.constData(), p);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const bool trackOnly = argc > 2 && QByteArray(argv[2]) == "track";
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    if (!QFile::exists("./earth/Globra.earth")) {
        std::fprintf(stderr, "bench_globe: no ./earth/Globra.earth next to the program\n");
        return 1;
    }
    if (trackOnly)
        return benchTrack(seconds);
    std::printf("globe: one map widget, %d s per phase, multisampling: %d samples (8 asked, the GL's limit)\n",
                seconds, std::min(8, globe::GLWidget::maxSamples()));
    const QSize sizes[] = {QSize(800, 600), QSize(1920, 1080)};
    for (const QSize &size : sizes) {
        QWidget window;
        QMapWidget *map = showMap(window, size);
        if (!map) {
            std::fprintf(stderr, "bench_globe: the map did not load\n");
            return 1;
        }
        const QByteArray label = QByteArray::number(size.width()) + "x" + QByteArray::number(size.height());

        const globe::Viewpoint ends[2] = {
            globe::Viewpoint("", 112.44, 33.75, 0.0, 0.0, -90.0, 2.0e4),
            globe::Viewpoint("", 139.75, 35.68, 0.0, 30.0, -45.0, 3.0e6),
        };
        Phase flying = measureFrames(map, ends, 3.0, seconds);
        print(label.constData(), "flying", flying);

        Phase idle = measureFrames(map, nullptr, 0.0, seconds);
        print(label.constData(), "idle", idle);
    }
    const int rc = benchTrack(seconds);
    QMapWidget::joinEarthPreload();
    return rc;
}
