// The map widget drawn with real GL (Mesa under Xvfb): preload and construction order, the frame
// timer and render-on-demand, the GL objects released in their context whichever of viewer and
// widget goes first, resizes, the surface against the ellipsoid close up and from afar, and
// screenshots judged by their pixels (globe, sky colour, day and night sides).
#include <QtTest>

#include <QDir>
#include <QImage>
#include <QOpenGLContext>
#include <QPointer>
#include <QVBoxLayout>

#include <sched.h>

#include <osg/Geode>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>

#include <globe/ClipPlanes.h>
#include <globe/GlobeSurface.h>

#include "QMapWidget.h"
#include "map_harness.h"

using namespace globe;

namespace {

using maptest::changedAround;
using maptest::Host;
using maptest::resetPreload;
using maptest::shot;
using maptest::toWindow;

int brightness(QRgb c) { return qRed(c) + qGreen(c) + qBlue(c); }

bool isClearColour(QRgb c) { return qAbs(qRed(c) - 51) < 4 && qAbs(qGreen(c) - 51) < 4 && qAbs(qBlue(c) - 153) < 4; }

// World points where rays through a grid of window positions meet the drawn surface.
QVector<osg::Vec3d> surfaceHits(QMapWidget *map, int grid)
{
    QVector<osg::Vec3d> hits;
    const osg::Viewport *vp = map->m_camera->getViewport();
    for (int j = 1; j < grid; ++j)
        for (int i = 1; i < grid; ++i) {
            const double x = vp->width() * i / grid, y = vp->height() * j / grid;
            osg::ref_ptr<osgUtil::LineSegmentIntersector> li =
                new osgUtil::LineSegmentIntersector(osgUtil::Intersector::WINDOW, x, y);
            osgUtil::IntersectionVisitor iv(li.get());
            map->m_camera->accept(iv);
            if (li->containsIntersections())
                hits.append(li->getFirstIntersection().getWorldIntersectPoint());
        }
    return hits;
}

// A drawable that notes the GL context current when it is drawn and when its GL objects are
// released.
class ContextProbe : public osg::Drawable {
public:
    ContextProbe() { setUseDisplayList(false); }
    ContextProbe(const ContextProbe &o, const osg::CopyOp &op = osg::CopyOp::SHALLOW_COPY) : osg::Drawable(o, op) {}
    META_Object(vistrel_test, ContextProbe)
    void drawImplementation(osg::RenderInfo &) const override { drawnIn = QOpenGLContext::currentContext(); }
    void releaseGLObjects(osg::State *state) const override
    {
        if (state) {
            releasedIn = QOpenGLContext::currentContext();
            ++releases;
        }
        osg::Drawable::releaseGLObjects(state);
    }
    osg::BoundingBox computeBoundingBox() const override { return osg::BoundingBox(-1, -1, -1, 1, 1, 1); }
    mutable QOpenGLContext *drawnIn = nullptr;
    mutable QOpenGLContext *releasedIn = nullptr;
    mutable int releases = 0;
};

} // namespace

class TstGlobeView : public QObject {
    Q_OBJECT
private:
    QString m_dataDir;

    void flyInDone(QMapWidget *map)
    {
        QTRY_VERIFY_WITH_TIMEOUT(!map->m_manipulator->isSettingViewpoint(), 60000);
    }

private slots:
    void initTestCase()
    {
        m_dataDir = QDir::currentPath();
        QVERIFY2(maptest::stageEarth(m_dataDir), "staged map data");
    }
    void init() { resetPreload(); }

    void preloadOrderAndFirstFrame()
    {
        QMapWidget::startEarthPreload();
        QMapWidget::startEarthPreload(); // a second start changes nothing
        Host a, b;
        // Whichever host is resized first takes the first graph; construction waits for the reads.
        b.build();
        QVERIFY(!g_earth_preload_thread->joinable());
        QCOMPARE(g_earth_nodes.size(), 2);
        QVERIFY(g_earth_nodes[0] && g_earth_nodes[1] && g_earth_nodes[0] != g_earth_nodes[1]);
        QCOMPARE(b.map->m_earthNode.get(), g_earth_nodes[0].get());
        a.build();
        QCOMPARE(a.map->m_earthNode.get(), g_earth_nodes[1].get());
        QVERIFY(a.map->hasMap() && b.map->hasMap());
        // Nothing is drawn before the GL widget is shown with its host; then it draws at once.
        cpu_set_t cores;
        QCOMPARE(sched_getaffinity(0, sizeof cores, &cores), 0);
        QTest::qWait(20);
        QCOMPARE(a.map->glWidget()->frameCount(), quint64(0));
        a.window.show();
        b.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&a.window));
        // The GL widget joined the map widget at its first resize and fills it.
        QCOMPARE(a.map->glWidget()->parentWidget(), a.map);
        QTRY_COMPARE(a.map->glWidget()->size(), a.host->size());
        QTRY_VERIFY(a.map->glWidget()->frameCount() > 0);
        QTRY_VERIFY(b.map->glWidget()->frameCount() > 0);
        // Drawing leaves the GUI thread on the cores it had (threads it starts later inherit them).
        cpu_set_t after;
        QCOMPARE(sched_getaffinity(0, sizeof after, &after), 0);
        QVERIFY2(CPU_EQUAL(&cores, &after), qPrintable(QString("%1 cores before the first frame, %2 after")
                                                           .arg(CPU_COUNT(&cores))
                                                           .arg(CPU_COUNT(&after))));
        // Scene: sky named "SkyNode" under the root, the map under the sky, annotations under the map.
        QCOMPARE(a.map->m_root->getChild(0), static_cast<osg::Node *>(a.map->m_sky));
        QCOMPARE(a.map->m_sky->getName(), std::string("SkyNode"));
        QCOMPARE(a.map->m_mapNode->getParent(0), static_cast<osg::Group *>(a.map->m_sky));
        QVERIFY(a.map->m_mapNode->containsNode(a.map->m_annotations.get()));
        // A third widget finds no graph: an empty map, no GL, no crash.
        Host c;
        c.build();
        c.window.show();
        QVERIFY(!c.map->hasMap());
        QVERIFY(!c.map->glWidget());
        c.map->setTargetPosition(1, 2, 3);
    }

    // Either end first: destroying the viewer while the widget lives, or the widget while the
    // viewer lives, releases the scene's GL objects in the context the scene was drawn in.
    void glObjectsReleasedInTheirContext_data()
    {
        QTest::addColumn<bool>("viewerFirst");
        QTest::newRow("viewer first") << true;
        QTest::newRow("widget first") << false;
    }
    void glObjectsReleasedInTheirContext()
    {
        QFETCH(bool, viewerFirst);
        auto *host = new QWidget;
        host->resize(200, 150);
        osg::ref_ptr<osg::GraphicsContext::Traits> traits = new osg::GraphicsContext::Traits;
        traits->width = 200;
        traits->height = 150;
        traits->doubleBuffer = true;
        osg::ref_ptr<GraphicsWindowQt> gw = new GraphicsWindowQt(traits.get());
        QPointer<GLWidget> gl = gw->getGLWidget();
        gl->setParent(host);
        gl->setGeometry(0, 0, 200, 150);
        osg::ref_ptr<osgViewer::Viewer> viewer = new osgViewer::Viewer;
        viewer->getCamera()->setGraphicsContext(gw.get());
        viewer->getCamera()->setViewport(0, 0, 200, 150);
        viewer->getCamera()->setProjectionMatrixAsPerspective(30.0, 200.0 / 150.0, 1.0, 100.0);
        viewer->getCamera()->setViewMatrixAsLookAt(osg::Vec3d(0, -10, 0), osg::Vec3d(), osg::Vec3d(0, 0, 1));
        osg::ref_ptr<ContextProbe> probe = new ContextProbe;
        osg::ref_ptr<osg::Geode> geode = new osg::Geode;
        geode->addDrawable(probe.get());
        viewer->setSceneData(geode.get());
        gl->setViewer(viewer.get());
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host));
        QTRY_VERIFY(gl->frameCount() > 0 && probe->drawnIn);
        QOpenGLContext *drawnIn = probe->drawnIn;
        QCOMPARE(probe->releases, 0);
        if (viewerFirst) {
            viewer = nullptr;
            QVERIFY(probe->releases > 0);
            QCOMPARE(probe->releasedIn, drawnIn);
            QVERIFY(gl);
            QVERIFY(!gl->frameIfNeeded()); // no viewer: nothing to draw
            delete host;
        } else {
            delete host;
            QVERIFY(!gl);
            QVERIFY(probe->releases > 0);
            QCOMPARE(probe->releasedIn, drawnIn);
            QVERIFY(!gw->valid());
            QVERIFY(!gw->makeCurrent());
            viewer->frame(); // a viewer without its window draws nothing and does not crash
            viewer = nullptr;
        }
    }

    void missingEarthFileGivesEmptyMap_data()
    {
        QTest::addColumn<QString>("content");
        QTest::newRow("no file") << QString();
        QTest::newRow("not xml") << QString("\x01\x02 garbage");
        QTest::newRow("no map element") << QString("<world/>");
        QTest::newRow("projected map") << QString("<map type=\"projected\"><image url=\"earth.jpg\"/></map>");
        QTest::newRow("missing image") << QString("<map><image url=\"nowhere.jpg\"/></map>");
    }
    void missingEarthFileGivesEmptyMap()
    {
        QFETCH(QString, content);
        const QString dir = QDir::currentPath() + "/broken";
        QDir(dir).removeRecursively();
        QVERIFY(QDir().mkpath(dir + "/earth"));
        if (!content.isNull()) {
            QFile f(dir + "/earth/Globra.earth");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content.toUtf8());
        }
        QVERIFY(QDir::setCurrent(dir));
        QMapWidget::startEarthPreload();
        Host h;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("map: .*the map stays empty"));
        h.build();
        h.window.show();
        QVERIFY(QDir::setCurrent(m_dataDir));
        QVERIFY(!h.map->hasMap());
        QVERIFY(!h.map->glWidget());
        h.map->resize(0, 0);
        h.map->hide();
        h.map->show();
    }

    void missingLocateImageGivesNoControl()
    {
        // Control images are cached by absolute path and modification time, so the copy without
        // the image in a folder of its own is read afresh even after other maps read theirs.
        const QString dir = QDir::currentPath() + "/nolocate";
        QDir(dir).removeRecursively();
        QVERIFY2(maptest::stageEarth(dir), "staged map data");
        QVERIFY(QFile::remove(dir + "/earth/locate_target.png"));
        QVERIFY(QDir::setCurrent(dir));
        QMapWidget::startEarthPreload();
        Host h;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("map: cannot read /.*/earth/locate_target.png; the map has no locate control"));
        h.build();
        QVERIFY(QDir::setCurrent(m_dataDir));
        QVERIFY(h.map->hasMap());
        ControlCanvas *canvas = ControlCanvas::get(h.map->m_viewer.get());
        int bars = 0;
        for (const auto &c : canvas->controls())
            if (auto *bar = dynamic_cast<HBox *>(c.get());
                bar && std::any_of(bar->children().begin(), bar->children().end(),
                                   [](const auto &k) { return dynamic_cast<CheckBoxControl *>(k.get()); })) {
                ++bars;
                QCOMPARE(int(bar->children().size()), 2); // check box and label only
                for (const auto &child : bar->children())
                    QVERIFY(child->getName() != "locate_target");
            }
        QCOMPARE(bars, 1);
        h.window.show();
        QTRY_VERIFY(h.map->glWidget()->frameCount() > 0);
    }

    void preloadJoinedWithoutWidgets()
    {
        QMapWidget::startEarthPreload();
        QMapWidget::joinEarthPreload(); // what shutdown runs when no map was built
        QVERIFY(!g_earth_preload_thread->joinable());
        for (const auto &n : g_earth_nodes)
            QVERIFY(!n);
    }

    void placemarksAndControls()
    {
        QMapWidget::startEarthPreload();
        Host h(640, 480);
        h.build();
        h.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        QMapWidget *map = h.map;
        // The four named placemarks, in order, with the placemark icon.
        const char *names[] = {"Tokyo", "New Orleans", "Miami", "ShenZhen"};
        QCOMPARE(map->m_annotations->getNumChildren(), 4u);
        for (unsigned i = 0; i < 4; ++i) {
            auto *p = dynamic_cast<PlaceNode *>(map->m_annotations->getChild(i));
            QVERIFY(p);
            QCOMPARE(p->getText(), std::string(names[i]));
            QVERIFY(p->getIconImage());
            QVERIFY(QString::fromStdString(p->getIconImage()->getFileName()).endsWith("/placemark32.png"));
            QVERIFY(p->getDeclutter());
        }
        PlaceNode *target = map->addPlace(112.44, 33.75, "Target");
        QVERIFY(target && target->getIconImage());
        QVERIFY(QString::fromStdString(target->getIconImage()->getFileName()).endsWith("/target.png"));
        map->m_annotations->removeChild(target);
        // The readout starts empty; the bar holds the locate image, the check box and its label.
        QVERIFY(map->m_readout && map->m_readout->text().empty());
        QVERIFY(map->m_planeCenter && !map->m_planeCenter->getValue());
        flyInDone(map);

        // East Asia from two radii: Tokyo and ShenZhen in front, New Orleans and Miami behind.
        map->m_manipulator->setViewpoint(Viewpoint("", 125.0, 30.0, 0.0, 0.0, -90.0, 2.0 * 6378137.0), 0.0);
        const QImage with = shot(map);
        map->m_annotations->setNodeMask(0);
        const QImage without = shot(map);
        map->m_annotations->setNodeMask(~0u);
        with.save("globe_placemarks.png");
        const Ellipsoid &e = map->m_mapNode->getEllipsoid();
        const double places[][2] = {{139.75, 35.68}, {-90.25, 29.98}, {-80.28, 25.82}, {113.9, 22.54}};
        const bool front[] = {true, false, false, true};
        for (int i = 0; i < 4; ++i) {
            const QPoint p = toWindow(map, e.geodeticToWorld(places[i][0], places[i][1], 0), with.height());
            const int changed = changedAround(with, without, p, 12);
            QVERIFY2(front[i] ? changed > 40 : changed == 0,
                     qPrintable(QString("%1 at %2,%3: %4 pixels").arg(names[i]).arg(p.x()).arg(p.y()).arg(changed)));
        }
        // The control bar sits at the top left, over the sky.
        QVERIFY(changedAround(with, QImage(with.size(), with.format()), QPoint(12, 12), 10) > 0);
        int barPixels = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 150; ++x)
                barPixels += !isClearColour(with.pixel(x, y));
        QVERIFY2(barPixels > 200, qPrintable(QString::number(barPixels)));
    }

    void frameTimerAndIdle()
    {
        QMapWidget::startEarthPreload();
        Host h(400, 300);
        h.build();
        QMapWidget *map = h.map;
        QCOMPARE(map->m_frameTimerId, 0); // not shown yet
        h.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        QVERIFY(map->m_frameTimerId != 0);
        const int timer = map->m_frameTimerId;
        // A second show starts no second timer.
        map->show();
        QCOMPARE(map->m_frameTimerId, timer);
        flyInDone(map);
        // The fly-in ends at the start viewpoint: above the target, looking down, 7 radii away.
        const Viewpoint vp = map->m_manipulator->getViewpoint();
        QCOMPARE(vp.focalPoint().x(), 112.44);
        QCOMPARE(vp.focalPoint().y(), 33.75);
        QCOMPARE(vp.pitch(), -90.0);
        QCOMPARE(vp.range(), 7.0 * 6378137.0);
        QCOMPARE(map->m_manipulator->maxDistance(), 7.0 * 6378137.0);
        // Idle: once the last frame after the fly-in is drawn, timer ticks draw nothing.
        QTRY_VERIFY(!map->m_viewer->checkNeedToDoFrame());
        QTest::qWait(50);
        const quint64 frames = map->glWidget()->frameCount();
        const quint64 ticks = map->m_frameTicks;
        QTRY_VERIFY(map->m_frameTicks >= ticks + 30); // fence: thirty ticks of the frame timer
        QCOMPARE(map->glWidget()->frameCount(), frames);
        // Input asks for a frame.
        QTest::mouseClick(map->glWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
        QTRY_VERIFY(map->glWidget()->frameCount() > frames);
        // Hidden: no timer, no frames; a hide without a timer changes nothing.
        h.window.hide();
        QCOMPARE(map->m_frameTimerId, 0);
        map->hide();
        QCOMPARE(map->m_frameTimerId, 0);
        map->show();
        h.window.show();
        QVERIFY(map->m_frameTimerId != 0);
        // A resize: the native window, the viewport and the picture follow.
        h.window.resize(500, 360);
        QTRY_COMPARE(map->glWidget()->size(), QSize(500, 360));
        QTRY_COMPARE(map->glWidget()->surfaceWindow()->size(), QSize(500, 360));
        const qreal dpr = map->glWidget()->devicePixelRatioF();
        QCOMPARE(QSize(int(map->m_camera->getViewport()->width()), int(map->m_camera->getViewport()->height())),
                 QSize(500, 360) * dpr);
        QCOMPARE(shot(map).size(), QSize(500, 360) * dpr);
        // A zero-size resize leaves the projection usable.
        const osg::Matrixd before = map->m_camera->getProjectionMatrix();
        map->resize(0, 0);
        QVERIFY(map->m_camera->getProjectionMatrix().valid());
        QCOMPARE(map->m_camera->getProjectionMatrix(), before);
        map->resize(400, 0);
        QCOMPARE(map->m_camera->getProjectionMatrix(), before);
    }

    void surfaceStaysOnTheEllipsoid_data()
    {
        QTest::addColumn<double>("range");
        QTest::addColumn<double>("pitch");
        QTest::addColumn<double>("maxRayError");
        // Close up the facets must not sag a metre; from seven radii a pixel covers ~40 km, and
        // the surface is refined to within one pixel of the ellipsoid.
        QTest::newRow("400 m down") << 400.0 << -90.0 << 1.0;
        QTest::newRow("400 m oblique") << 400.0 << -60.0 << 1.0;
        QTest::newRow("7 radii") << 7.0 * 6378137.0 << -90.0 << 44.0e3;
    }
    void surfaceStaysOnTheEllipsoid()
    {
        QFETCH(double, range);
        QFETCH(double, pitch);
        QFETCH(double, maxRayError);
        QMapWidget::startEarthPreload();
        Host h(640, 480);
        h.build();
        h.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        QMapWidget *map = h.map;
        map->m_manipulator->setViewpoint(Viewpoint("", 113.9, 22.54, 0.0, 30.0, pitch, range), 0.0);
        shot(map); // one frame refines the surface for this view
        const Ellipsoid &e = map->m_mapNode->getEllipsoid();
        GlobeSurface *surface = map->m_mapNode->getSurface();
        QVERIFY(!surface->drawnChunks().empty());
        // Every vertex drawn (chunk centre + single-precision offset) lies on the ellipsoid.
        double worstVertex = 0;
        for (const auto &c : surface->drawnChunks()) {
            auto *g = c->node->getChild(0)->asGeometry();
            auto *v = static_cast<const osg::Vec3Array *>(g->getVertexArray());
            for (unsigned i = 0; i < 17 * 17; ++i) {
                double lon, lat, alt;
                e.worldToGeodetic(c->centre + osg::Vec3d((*v)[i]), lon, lat, alt);
                worstVertex = std::max(worstVertex, std::fabs(alt));
            }
        }
        QVERIFY2(worstVertex < 0.5, qPrintable(QString::number(worstVertex)));
        // Rays through the view meet the drawn surface within the bound of the ellipsoid.
        const QVector<osg::Vec3d> hits = surfaceHits(map, 16);
        QVERIFY(hits.size() >= 20);
        double worst = 0;
        for (const osg::Vec3d &p : hits) {
            double lon, lat, alt;
            e.worldToGeodetic(p, lon, lat, alt);
            worst = std::max(worst, std::fabs(alt));
        }
        QVERIFY2(worst < maxRayError, qPrintable(QString("worst %1 m over %2 hits").arg(worst).arg(hits.size())));
        // The near plane clears the ground and the far plane reaches the horizon.
        auto *clip = dynamic_cast<const AutoClipPlanes *>(map->m_camera->getClampProjectionMatrixCallback());
        QVERIFY(clip);
        const double zn = clip->lastNear(), zf = clip->lastFar();
        const double eyeAlt = range * std::sin(-pitch * kPi / 180.0);
        QVERIFY2(zn < eyeAlt && zf > std::sqrt(eyeAlt * (2 * 6378137.0 + eyeAlt)),
                 qPrintable(QString("near %1 far %2").arg(zn).arg(zf)));
    }

    void screenshotGlobeDayAndNight()
    {
        QMapWidget::startEarthPreload();
        Host h(640, 480);
        h.build();
        h.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&h.window));
        QMapWidget *map = h.map;
        flyInDone(map);
        // Africa from 3 radii, once at the March equinox at noon UTC (the sun overhead near 0 E)
        // and once at midnight (the sun over the far side).
        map->m_manipulator->setViewpoint(Viewpoint("", 10.0, 5.0, 0.0, 0.0, -90.0, 3.0 * 6378137.0), 0.0);
        map->m_sky->setDateTime(DateTime(2024, 3, 20, 12.0));
        const QImage day = shot(map);
        map->m_sky->setDateTime(DateTime(2024, 3, 20, 0.0));
        const QImage night = shot(map);
        day.save("globe_day.png");
        night.save("globe_night.png");
        QCOMPARE(day.size(), QSize(640, 480) * map->glWidget()->devicePixelRatioF());
        // Sky colour in the corners, the globe in the middle.
        QVERIFY(isClearColour(day.pixel(day.width() - 3, 2)));
        QVERIFY(isClearColour(day.pixel(day.width() - 3, day.height() - 3)));
        const int cx = day.width() / 2, cy = day.height() / 2;
        QVERIFY(!isClearColour(day.pixel(cx, cy)));
        // The globe's disc: about 2 * asin(1/4) of the 30 degree view, centred.
        const int r = int(day.height() * (2 * std::asin(0.25) * 180 / kPi) / 30.0 / 2);
        QVERIFY(!isClearColour(day.pixel(cx + r - 12, cy)) && !isClearColour(day.pixel(cx - r + 12, cy)));
        QVERIFY(isClearColour(day.pixel(cx + r + 12, cy)) && isClearColour(day.pixel(cx - r - 12, cy)));
        long lit = 0, dark = 0;
        for (int y = cy - r / 2; y <= cy + r / 2; y += 4)
            for (int x = cx - r / 2; x <= cx + r / 2; x += 4) {
                lit += brightness(day.pixel(x, y));
                dark += brightness(night.pixel(x, y));
            }
        QVERIFY2(lit > 4 * dark, qPrintable(QString("day %1 night %2").arg(lit).arg(dark)));
        QVERIFY2(dark > 0, "the dark side keeps its ambient light");
        // Europe's city lights shine on the night side: somewhere north of the centre a pixel is
        // much brighter at night than the ambient-lit ground around it.
        int brightest = 0;
        for (int y = cy - r + 20; y < cy - r / 3; ++y)
            for (int x = cx - r / 3; x < cx + r / 3; ++x)
                brightest = std::max(brightest, brightness(night.pixel(x, y)));
        QVERIFY2(brightest > 300, qPrintable(QString::number(brightest)));
    }
};

QTEST_MAIN(TstGlobeView)
#include "tst_globe_view.moc"
