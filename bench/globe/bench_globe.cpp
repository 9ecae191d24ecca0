// Globe benchmark: one map widget shown at 800x600 and at 1920x1080, first while the camera
// flies back and forth between two viewpoints (a new 3 s flight whenever one ends), then idle.
//
//   bench_globe [seconds per phase, default 10]
//
// Run from the build's bin folder (it finds ./earth there) on an X display, e.g.
//   xvfb-run -s "-screen 0 1920x1200x24" build/bin/bench_globe
// Prints per phase: frames drawn, frames per second, the viewer's frame time (CPU side, p50 / p95
// in ms; the GL driver may finish drawing on its own threads) and the CPU of the whole process
// (all threads, GL driver included) in per cent of one core.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    if (!QFile::exists("./earth/Globra.earth")) {
        std::fprintf(stderr, "bench_globe: no ./earth/Globra.earth next to the program\n");
        return 1;
    }
    std::printf("globe: one map widget, %d s per phase, multisampling: %d samples (8 asked, the GL's limit)\n",
                seconds, std::min(8, globe::GLWidget::maxSamples()));
    const QSize sizes[] = {QSize(800, 600), QSize(1920, 1080)};
    for (const QSize &size : sizes) {
        QMapWidget::joinEarthPreload();
        g_earth_preload_thread.reset();
        g_earth_nodes.clear();
        g_map_instance_count = 0;
        QMapWidget::startEarthPreload();

        QWidget window;
        window.resize(size);
        auto *map = new QMapWidget(&window);
        map->setGeometry(0, 0, size.width(), size.height());
        window.show();
        if (!map->hasMap()) {
            std::fprintf(stderr, "bench_globe: the map did not load\n");
            return 1;
        }
        globe::GLWidget *gl = map->glWidget();
        QElapsedTimer wait;
        wait.start();
        while (map->m_manipulator->isSettingViewpoint() && wait.elapsed() < 60000)
            pump(50); // the start-up fly-in
        const QByteArray label = QByteArray::number(size.width()) + "x" + QByteArray::number(size.height());

        const globe::Viewpoint ends[2] = {
            globe::Viewpoint("", 112.44, 33.75, 0.0, 0.0, -90.0, 2.0e4),
            globe::Viewpoint("", 139.75, 35.68, 0.0, 30.0, -45.0, 3.0e6),
        };
        for (int phase = 0; phase < 2; ++phase) {
            const bool flying = phase == 0;
            Phase p;
            int next = 0;
            quint64 lastFrames = gl->frameCount();
            const quint64 startFrames = lastFrames;
            const double cpu0 = cpuSeconds();
            QElapsedTimer t;
            t.start();
            while (t.elapsed() < seconds * 1000) {
                if (flying && !map->m_manipulator->isSettingViewpoint()) {
                    map->m_manipulator->setViewpoint(ends[next], 3.0);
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
            if (flying) {
                map->m_manipulator->cancelViewpointTransition();
                pump(200); // let the last frames after the flight go by
            }
            print(label.constData(), flying ? "flying" : "idle", p);
        }
    }
    QMapWidget::joinEarthPreload();
    return 0;
}
