#pragma once
// The map: an equirectangular world image (and optionally a night image) on an ellipsoid, read
// from an earth file, and the scene node that draws it as a globe.
//
// Earth file: a small XML document, by convention with the extension ".earth":
//
//   <map name="Globra" type="geocentric" version="1">
//     <ellipsoid semi_major_axis="6378137.0" inverse_flattening="298.257223563"/>   (optional)
//     <image role="day" url="earth.jpg"/>      equirectangular, north up, 180 W at the left edge
//     <image role="night" url="night.jpg"/>    optional: lights of the dark side
//   </map>
//
// Image URLs are relative to the folder of the earth file. The file is read through osgDB
// (osgDB::readNodeFile / readRefNodeFile on any "*.earth" path); the reader is registered as soon
// as this library is linked in. Reading runs on any thread (it builds no GL objects). A file that
// cannot be read, is not a geocentric map, or names a day image that cannot be read gives no node
// and a warning through osg::notify; a night image that cannot be read is left out with a warning.
//
// Threads: a MapNode and everything under it belongs to the one view that draws it; change it on
// that view's rendering (GUI) thread only. The globe surface is refined while the view is culled.
#include <globe/geo.h>

#include <osg/Group>
#include <osg/Image>
#include <osg/ref_ptr>

#include <string>

namespace osg { class View; }
namespace osgViewer { class View; }

namespace globe {

class GlobeSurface;

// What an earth file describes.
class Map : public osg::Referenced {
public:
    Map() : m_srs(SpatialReference::wgs84()) {}

    std::string name;
    osg::ref_ptr<osg::Image> dayImage;   // equirectangular, row 0 = south (osg image convention)
    osg::ref_ptr<osg::Image> nightImage; // optional

    const SpatialReference *getSRS() const { return m_srs.get(); }
    void setSRS(const SpatialReference *srs) { m_srs = srs; }

    // Parses an earth document; `baseDir` resolves relative image URLs. Returns null and sets
    // `error` when the document is not a usable map.
    static osg::ref_ptr<Map> fromXml(const std::string &xml, const std::string &baseDir, std::string &error);

private:
    osg::ref_ptr<const SpatialReference> m_srs;
};

// The terrain: ray and point queries against the globe (the ellipsoid; the map has no elevation).
class Terrain : public osg::Referenced {
public:
    explicit Terrain(const SpatialReference *srs) : m_srs(srs) {}
    const SpatialReference *getSRS() const { return m_srs.get(); }

    // World point of the globe under window position (x, y) of the view's master camera, in GL
    // window pixels (origin bottom-left, as osgGA events give them). False off the globe.
    bool getWorldCoordsUnderMouse(osg::View *view, float x, float y, osg::Vec3d &out) const;
    // Height of the terrain above the ellipsoid at a position (always 0 here).
    double getHeight(double /*lon*/, double /*lat*/) const { return 0.0; }

private:
    osg::ref_ptr<const SpatialReference> m_srs;
};

class MapNode : public osg::Group {
public:
    explicit MapNode(Map *map);

    // First MapNode in the graph below (and including) `node`, or null. Searches all children
    // whatever their node masks.
    static MapNode *findMapNode(osg::Node *node, unsigned traversalMask = ~0u);
    static MapNode *get(osg::Node *node, unsigned traversalMask = ~0u) { return findMapNode(node, traversalMask); }

    Map *getMap() const { return m_map.get(); }
    const SpatialReference *getMapSRS() const { return m_map->getSRS(); }
    const Ellipsoid &getEllipsoid() const { return m_map->getSRS()->getEllipsoid(); }
    bool isGeocentric() const { return true; }
    Terrain *getTerrain() const { return m_terrain.get(); }
    GlobeSurface *getSurface() const { return m_surface.get(); }

protected:
    ~MapNode() override;

private:
    osg::ref_ptr<Map> m_map;
    osg::ref_ptr<Terrain> m_terrain;
    osg::ref_ptr<GlobeSurface> m_surface;
};

// Window position -> world ray of a camera (near and far points). Window pixels as osgGA events
// give them (origin bottom-left). False when the camera has no usable viewport or projection.
bool windowRay(const osg::Camera *camera, double x, double y, osg::Vec3d &nearPoint, osg::Vec3d &farPoint);

// The point of the ellipsoid under window position (x, y) of the camera: nearest hit of the ray.
bool pickEllipsoid(const osg::Camera *camera, const Ellipsoid &ellipsoid, double x, double y, osg::Vec3d &world);

} // namespace globe
