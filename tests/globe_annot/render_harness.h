#pragma once
// A real GL view for the annotation tests: an osgViewer window on the test's own X display (Mesa),
// single-threaded, with a camera looking at a point of the ellipsoid, a stand-in Earth (a sphere
// mesh and, where asked, a finely meshed patch whose vertices lie exactly on the ellipsoid) and
// a read-back of the finished frame.
#include <globe/geo.h>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Image>
#include <osg/Material>
#include <osgViewer/Viewer>

#include <algorithm>
#include <cmath>

namespace harness {

using namespace globe;

struct Capture : public osg::Camera::DrawCallback {
    mutable osg::ref_ptr<osg::Image> image = new osg::Image;
    void operator()(osg::RenderInfo &ri) const override
    {
        const osg::Viewport *vp = ri.getCurrentCamera()->getViewport();
        image->readPixels(static_cast<int>(vp->x()), static_cast<int>(vp->y()), static_cast<int>(vp->width()),
                          static_cast<int>(vp->height()), GL_RGBA, GL_UNSIGNED_BYTE);
    }
};

// Geometry in the world frame drawn relative to `origin` (single precision stays exact).
inline osg::ref_ptr<osg::Node> relativeTo(const osg::Vec3d &origin, osg::Geometry *g)
{
    osg::ref_ptr<osg::MatrixTransform> mt = new osg::MatrixTransform(osg::Matrixd::translate(origin));
    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(g);
    mt->addChild(geode);
    return mt;
}

// A grid of lon/lat quads on the ellipsoid, coloured `color`, every vertex exactly on the surface.
inline osg::ref_ptr<osg::Node> ellipsoidMesh(double lon0, double lat0, double lon1, double lat1, int nLon, int nLat,
                                             const osg::Vec4f &color)
{
    const Ellipsoid &e = Ellipsoid::wgs84();
    const osg::Vec3d origin = e.geodeticToWorld((lon0 + lon1) / 2, (lat0 + lat1) / 2, 0);
    osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
    osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
    for (int j = 0; j < nLat; ++j)
        for (int i = 0; i < nLon; ++i) {
            auto at = [&](int ii, int jj) {
                const double lon = lon0 + (lon1 - lon0) * ii / nLon, lat = lat0 + (lat1 - lat0) * jj / nLat;
                return osg::Vec3(e.geodeticToWorld(lon, lat, 0) - origin);
            };
            v->push_back(at(i, j));
            v->push_back(at(i + 1, j));
            v->push_back(at(i + 1, j + 1));
            v->push_back(at(i, j));
            v->push_back(at(i + 1, j + 1));
            v->push_back(at(i, j + 1));
        }
    g->setVertexArray(v);
    osg::ref_ptr<osg::Vec4Array> c = new osg::Vec4Array;
    c->push_back(color);
    g->setColorArray(c, osg::Array::BIND_OVERALL);
    g->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(v->size())));
    g->getOrCreateStateSet()->setMode(GL_LIGHTING, osg::StateAttribute::OFF);
    return relativeTo(origin, g.get());
}

// Where a world point lands in the window (pixels, origin bottom-left); false behind the eye.
inline bool project(const osg::Camera *cam, const osg::Vec3d &world, double &x, double &y)
{
    const osg::Matrixd m = cam->getViewMatrix() * cam->getProjectionMatrix();
    const osg::Vec4d c = osg::Vec4d(world, 1.0) * m;
    if (c.w() <= 0)
        return false;
    const osg::Viewport *vp = cam->getViewport();
    x = vp->x() + (c.x() / c.w() + 1) * 0.5 * vp->width();
    y = vp->y() + (c.y() / c.w() + 1) * 0.5 * vp->height();
    return true;
}

class View {
public:
    View(int w = 640, int h = 480) : m_w(w), m_h(h)
    {
        osg::ref_ptr<osg::GraphicsContext::Traits> t = new osg::GraphicsContext::Traits;
        t->readDISPLAY(); // this test's own X display, not the default :0
        t->setUndefinedScreenDetailsToDefaultScreen();
        t->x = 0;
        t->y = 0;
        t->width = w;
        t->height = h;
        t->windowDecoration = false;
        t->doubleBuffer = true;
        gc = osg::GraphicsContext::createGraphicsContext(t.get());
        viewer = new osgViewer::Viewer;
        viewer->setThreadingModel(osgViewer::ViewerBase::SingleThreaded);
        root = new osg::Group;
        osg::Camera *cam = viewer->getCamera();
        if (gc)
            cam->setGraphicsContext(gc.get());
        cam->setViewport(0, 0, w, h);
        cam->setClearColor(osg::Vec4(0.05f, 0.05f, 0.15f, 1.f));
        cam->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
        cam->setFinalDrawCallback(capture.get());
        viewer->setSceneData(root.get());
        viewer->setKeyEventSetsDone(0);
        if (gc)
            viewer->realize();
    }
    ~View()
    {
        if (viewer)
            viewer->setDone(true);
    }
    bool ok() const { return gc.valid() && viewer->isRealized(); }

    // Eye above (lon, lat) at `range` metres, tilted from straight down by `tiltDeg` towards south
    // (looking north), north up on screen.
    void lookAt(double lon, double lat, double range, double tiltDeg = 0.0)
    {
        const Ellipsoid &e = Ellipsoid::wgs84();
        const osg::Matrixd frame = e.localToWorld(lon, lat, 0.0);
        target = osg::Vec3d(0, 0, 0) * frame;
        const double t = degToRad(tiltDeg);
        const osg::Vec3d eyeLocal(0, -range * std::sin(t), range * std::cos(t));
        eye = eyeLocal * frame;
        const osg::Vec3d north = osg::Matrixd::transform3x3(osg::Vec3d(0, 1, 0), frame);
        const osg::Vec3d upLocal = tiltDeg == 0.0 ? north : osg::Matrixd::transform3x3(osg::Vec3d(0, 0, 1), frame);
        osg::Camera *cam = viewer->getCamera();
        cam->setViewMatrixAsLookAt(eye, target, upLocal);
        // Near and far from the eye's height as a globe view sets them: near a fraction of the
        // height, far at the horizon.
        double elon, elat, ealt;
        e.worldToGeodetic(eye, elon, elat, ealt);
        const double centreDist = eye.length();
        const double b = e.semiMinorAxis();
        const double nearP = std::max(0.5, ealt * 0.2);
        const double farP = std::sqrt(std::max(0.0, centreDist * centreDist - b * b)) * 1.1 + 1000.0;
        cam->setProjectionMatrixAsPerspective(30.0, double(m_w) / m_h, nearP, farP);
    }

    void frame() { viewer->frame(); }
    osg::Image *image() const { return capture->image.get(); }
    osg::Vec4ub pixel(int x, int y) const
    {
        const unsigned char *p = capture->image->data(x, y);
        return osg::Vec4ub(p[0], p[1], p[2], p[3]);
    }
    unsigned frameNumber() const { return viewer->getFrameStamp()->getFrameNumber(); }

    osg::ref_ptr<osg::GraphicsContext> gc;
    osg::ref_ptr<osgViewer::Viewer> viewer;
    osg::ref_ptr<osg::Group> root;
    osg::ref_ptr<Capture> capture = new Capture;
    osg::Vec3d eye, target;
    int m_w, m_h;
};

inline bool isColour(const osg::Vec4ub &p, int r, int g, int b, int tol = 40)
{
    return std::abs(p.r() - r) <= tol && std::abs(p.g() - g) <= tol && std::abs(p.b() - b) <= tol;
}

// A solid square picture (for icons that are easy to find by colour).
inline osg::ref_ptr<osg::Image> solidImage(int size, unsigned char r, unsigned char g, unsigned char b)
{
    osg::ref_ptr<osg::Image> img = new osg::Image;
    img->allocateImage(size, size, 1, GL_RGBA, GL_UNSIGNED_BYTE);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            unsigned char *p = img->data(x, y);
            p[0] = r;
            p[1] = g;
            p[2] = b;
            p[3] = 255;
        }
    return img;
}

// Counts pixels near a colour inside a window rectangle (clipped to the image).
inline int countColour(const osg::Image *img, int x0, int y0, int x1, int y1, int r, int g, int b, int tol = 40)
{
    int n = 0;
    for (int y = std::max(0, y0); y <= std::min(img->t() - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(img->s() - 1, x1); ++x) {
            const unsigned char *p = img->data(x, y);
            if (std::abs(p[0] - r) <= tol && std::abs(p[1] - g) <= tol && std::abs(p[2] - b) <= tol)
                ++n;
        }
    return n;
}

} // namespace harness
