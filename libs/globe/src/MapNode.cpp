/*
 * Loads a globe map description (an earth file) and builds its scene node. The osgDB reader,
 * registered at static initialisation, reads the file, and Map::fromXml parses it into a Map with
 * a name, an ellipsoid, a day image and an optional night image. MapNode turns the map into a
 * Terrain and a GlobeSurface child. findMapNode locates that node in a graph, and windowRay and
 * pickEllipsoid turn window coordinates into a world point on the ellipsoid, which Terrain uses
 * for mouse picking.
 */
#include "globe/MapNode.h"

#include "globe/GlobeSurface.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QXmlStreamReader>

#include <osg/Camera>
#include <osg/Notify>
#include <osg/View>
#include <osgDB/FileNameUtils>
#include <osgDB/FileUtils>
#include <osgDB/ReaderWriter>
#include <osgDB/Registry>

#include <cmath>

namespace globe {

namespace {

// Reads an image file into an osg::Image (RGB, row 0 at the bottom). Null when unreadable.
osg::ref_ptr<osg::Image> readImage(const QString &path)
{
    // After the conversion to RGB888, each scanline holds width*3 bytes of pixels, which matches
    // the packing of 1 given to allocateImage.
    QImage q(path);
    if (q.isNull())
        return nullptr;
    q = q.convertToFormat(QImage::Format_RGB888);
    osg::ref_ptr<osg::Image> img = new osg::Image;
    img->allocateImage(q.width(), q.height(), 1, GL_RGB, GL_UNSIGNED_BYTE, 1);
    img->setInternalTextureFormat(GL_RGB8);
    const int rowBytes = q.width() * 3;
    for (int y = 0; y < q.height(); ++y)
        memcpy(img->data(0, q.height() - 1 - y), q.constScanLine(y), size_t(rowBytes));
    img->setFileName(path.toStdString());
    return img;
}

// Finds the first MapNode depth-first and stops descending once one is found; it never enters
// GlobeSurface subtrees. With every node-mask bit overridden, any nonzero traversal mask visits
// all nodes, hidden ones included.
class FindMapNode : public osg::NodeVisitor {
public:
    explicit FindMapNode(unsigned mask) : osg::NodeVisitor(TRAVERSE_ALL_CHILDREN)
    {
        setTraversalMask(mask);
        setNodeMaskOverride(~0u);
    }
    void apply(osg::Node &node) override
    {
        if (found)
            return;
        if (auto *m = dynamic_cast<MapNode *>(&node)) {
            found = m;
            return;
        }
        if (dynamic_cast<GlobeSurface *>(&node))
            return;
        traverse(node);
    }
    MapNode *found = nullptr;
};

// osgDB reader of earth files.
class ReaderWriterEarth : public osgDB::ReaderWriter {
public:
    ReaderWriterEarth() { supportsExtension("earth", "Globe earth file (map description)"); }
    const char *className() const override { return "Globe earth file reader"; }

    ReadResult readNode(const std::string &file, const Options *options) const override
    {
        if (!acceptsExtension(osgDB::getLowerCaseFileExtension(file)))
            return ReadResult::FILE_NOT_HANDLED;
        const std::string path = osgDB::findDataFile(file, options);
        if (path.empty()) {
            OSG_WARN << "globe: earth file not found: " << file << std::endl;
            return ReadResult::FILE_NOT_FOUND;
        }
        QFile f(QString::fromStdString(path));
        if (!f.open(QIODevice::ReadOnly)) {
            OSG_WARN << "globe: cannot open earth file " << path << std::endl;
            return ReadResult::ERROR_IN_READING_FILE;
        }
        // At most 1 MiB is read; a longer file is cut off before parsing.
        const QByteArray xml = f.read(1 << 20); // an earth file is a few hundred bytes
        std::string error;
        // Relative image URLs are resolved against the directory of the earth file.
        osg::ref_ptr<Map> map = Map::fromXml(xml.toStdString(), QFileInfo(f).absolutePath().toStdString(), error);
        if (!map) {
            OSG_WARN << "globe: " << path << ": " << error << std::endl;
            return ReadResult(error);
        }
        osg::ref_ptr<MapNode> node = new MapNode(map.get());
        node->setName(map->name);
        return ReadResult(node.get());
    }
};

// Building this proxy during static initialisation adds the reader to the osgDB registry, so
// .earth files load through osgDB with no further setup.
osgDB::RegisterReaderWriterProxy<ReaderWriterEarth> g_earthReader;

} // namespace

// The first element must be map (with type empty or geocentric). Later ellipsoid elements override
// the WGS84 axis and inverse flattening, and image elements set the day image (role empty or
// "day") or the night image. A later image with the same role replaces an earlier one, and other
// roles are skipped. Any failure returns null with error set.
osg::ref_ptr<Map> Map::fromXml(const std::string &xml, const std::string &baseDir, std::string &error)
{
    QXmlStreamReader r(QByteArray::fromStdString(xml));
    osg::ref_ptr<Map> map = new Map;
    bool sawMap = false;
    QString dayUrl, nightUrl;
    double a = Ellipsoid::kWgs84SemiMajor, invF = 1.0 / Ellipsoid::kWgs84Flattening;
    while (!r.atEnd()) {
        if (r.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringRef name = r.name();
        const QXmlStreamAttributes at = r.attributes();
        if (!sawMap) {
            if (name != QLatin1String("map")) {
                error = "the document is not a map";
                return nullptr;
            }
            sawMap = true;
            const QString type = at.value("type").toString();
            if (!type.isEmpty() && type != QLatin1String("geocentric")) {
                error = "only geocentric maps are supported (type \"" + type.toStdString() + "\")";
                return nullptr;
            }
            map->name = at.value("name").toString().toStdString();
        } else if (name == QLatin1String("ellipsoid")) {
            bool ok1 = true, ok2 = true;
            if (at.hasAttribute("semi_major_axis"))
                a = at.value("semi_major_axis").toDouble(&ok1);
            if (at.hasAttribute("inverse_flattening"))
                invF = at.value("inverse_flattening").toDouble(&ok2);
            // Both values must parse and lie strictly between 1 and 1e9; the negated comparisons
            // also reject NaN.
            if (!ok1 || !ok2 || !(a > 1.0 && a < 1e9) || !(invF > 1.0 && invF < 1e9)) {
                error = "bad ellipsoid";
                return nullptr;
            }
        } else if (name == QLatin1String("image")) {
            const QString role = at.value("role").toString();
            const QString url = at.value("url").toString();
            if (url.isEmpty()) {
                error = "image without url";
                return nullptr;
            }
            if (role.isEmpty() || role == QLatin1String("day"))
                dayUrl = url;
            else if (role == QLatin1String("night"))
                nightUrl = url;
        }
    }
    if (r.hasError()) {
        error = "XML error: " + r.errorString().toStdString();
        return nullptr;
    }
    if (!sawMap) {
        error = "the document is not a map";
        return nullptr;
    }
    if (dayUrl.isEmpty()) {
        error = "the map has no image";
        return nullptr;
    }
    const QString base = QString::fromStdString(baseDir);
    // "day.jpg" with base "/maps" becomes "/maps/day.jpg"; absolute paths are kept as they are.
    auto resolve = [&](const QString &url) { return QFileInfo(url).isAbsolute() ? url : base + "/" + url; };
    map->dayImage = readImage(resolve(dayUrl));
    if (!map->dayImage) {
        error = "cannot read image " + resolve(dayUrl).toStdString();
        return nullptr;
    }
    // A night image that cannot be read only raises a warning; the map loads with the day image
    // alone.
    if (!nightUrl.isEmpty()) {
        map->nightImage = readImage(resolve(nightUrl));
        if (!map->nightImage)
            OSG_WARN << "globe: night image left out, cannot read " << resolve(nightUrl).toStdString() << std::endl;
    }
    // A custom spatial reference is made only when the ellipsoid differs from WGS84; Ellipsoid
    // takes the flattening, so the inverse is converted back.
    if (a != Ellipsoid::kWgs84SemiMajor || invF != 1.0 / Ellipsoid::kWgs84Flattening)
        map->setSRS(new SpatialReference(Ellipsoid(a, 1.0 / invF)));
    return map;
}

// A null map is replaced by a new Map, so m_map is never null.
MapNode::MapNode(Map *map)
    : m_map(map ? map : new Map)
{
    m_terrain = new Terrain(m_map->getSRS());
    m_surface = new GlobeSurface(getEllipsoid(), m_map->dayImage.get(), m_map->nightImage.get());
    m_surface->setName("globe_surface");
    addChild(m_surface.get());
    // Without a sky the globe is shown unlit; a sky switches lighting on above this node.
    getOrCreateStateSet()->addUniform(new osg::Uniform("globe_lighting", false));
}

MapNode::~MapNode() = default;

// Returns null for a null node or when no MapNode is found.
MapNode *MapNode::findMapNode(osg::Node *node, unsigned traversalMask)
{
    if (!node)
        return nullptr;
    FindMapNode v(traversalMask);
    node->accept(v);
    return v.found;
}

// Unprojects through the inverse of view × projection × window matrix, giving world points at
// depth 0 and 1. Fails with no viewport, an empty viewport, a singular matrix or non-finite
// results.
bool windowRay(const osg::Camera *camera, double x, double y, osg::Vec3d &nearPoint, osg::Vec3d &farPoint)
{
    if (!camera || !camera->getViewport())
        return false;
    const osg::Viewport *vp = camera->getViewport();
    if (vp->width() <= 0 || vp->height() <= 0)
        return false;
    const osg::Matrixd vpw = camera->getViewMatrix() * camera->getProjectionMatrix() * vp->computeWindowMatrix();
    osg::Matrixd inv;
    if (!inv.invert(vpw))
        return false;
    nearPoint = osg::Vec3d(x, y, 0.0) * inv;
    farPoint = osg::Vec3d(x, y, 1.0) * inv;
    return nearPoint.valid() && farPoint.valid();
}

bool pickEllipsoid(const osg::Camera *camera, const Ellipsoid &ellipsoid, double x, double y, osg::Vec3d &world)
{
    osg::Vec3d n, f;
    if (!windowRay(camera, x, y, n, f))
        return false;
    // Start the ray at the eye, not at the near plane: a near plane below the surface (very
    // close views) must not hide the ground.
    osg::Vec3d eye, centre, up;
    camera->getViewMatrixAsLookAt(eye, centre, up);
    // Perspective matrices have 0 at (3,3). An orthographic one has parallel rays and no single
    // eye, so there the ray starts at the near point.
    const bool perspective = camera->getProjectionMatrix()(3, 3) == 0.0;
    const osg::Vec3d origin = perspective ? eye : n;
    // f - n points away from the viewer, so the hit found is on the side facing the camera.
    return ellipsoid.intersectRay(origin, f - n, world);
}

bool Terrain::getWorldCoordsUnderMouse(osg::View *view, float x, float y, osg::Vec3d &out) const
{
    if (!view || !view->getCamera() || !m_srs.valid())
        return false;
    return pickEllipsoid(view->getCamera(), m_srs->getEllipsoid(), x, y, out);
}

} // namespace globe
