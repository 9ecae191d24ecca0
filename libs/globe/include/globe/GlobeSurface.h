#pragma once
// The globe's surface: the ellipsoid drawn as a quadtree of chunks, refined near the eye.
//
// Each chunk is a 16 x 16 cell grid on a longitude/latitude rectangle (the 8 roots are 90 x 90
// degrees), its vertices stored relative to the chunk's own centre (single precision is good to
// about a millimetre over a chunk, where world coordinates at Earth radius would only be good to
// half a metre) under a double-precision translation. A chunk is split while the sag of its flat
// cells below the ellipsoid, seen from the eye, would exceed `pixelError` pixels; so close to the
// ground (400 m) the drawn surface lies within centimetres of the ellipsoid, and from afar a few
// hundred chunks draw the whole globe. Chunks behind the horizon or outside the view are skipped;
// skirts hide the cracks between chunks of different levels. Chunks not drawn for a while are
// dropped.
//
// Threads: selection runs in the cull traversal on the rendering thread; one surface serves one
// view. Other visitors (intersections) see the chunks selected by the last cull, i.e. what was
// drawn.
#include <globe/geo.h>

#include <osg/Geometry>
#include <osg/Group>
#include <osg/MatrixTransform>
#include <osg/Texture2D>

#include <map>
#include <vector>

namespace globe {

class GlobeSurface : public osg::Node {
public:
    // `day` may be null: the surface is then drawn in an ocean colour. `night` is optional.
    GlobeSurface(const Ellipsoid &ellipsoid, osg::Image *day, osg::Image *night);

    void setPixelError(double px) { m_pixelError = px; }
    double getPixelError() const { return m_pixelError; }
    void setMaxLevel(int level) { m_maxLevel = level; }

    struct Key {
        int level, x, y; // x: 0 .. 4*2^level-1 from 180 W eastwards, y: 0 .. 2*2^level-1 from the south pole
        bool operator<(const Key &o) const { return level != o.level ? level < o.level : x != o.x ? x < o.x : y < o.y; }
    };
    struct Chunk : public osg::Referenced {
        Key key;
        double west, south, east, north; // degrees
        osg::Vec3d centre;               // world
        osg::BoundingSphere bound;        // world
        double sagMetres = 0;             // largest distance of a cell's flat face below the ellipsoid
        osg::ref_ptr<osg::MatrixTransform> node;
        unsigned lastUsed = 0;
    };

    // Chunks drawn by the last cull (for tests and statistics).
    const std::vector<osg::ref_ptr<Chunk>> &drawnChunks() const { return m_drawn; }
    size_t cachedChunkCount() const { return m_chunks.size(); }

    void traverse(osg::NodeVisitor &nv) override;
    osg::BoundingSphere computeBound() const override;
    void releaseGLObjects(osg::State *state = nullptr) const override;
    void resizeGLObjectBuffers(unsigned maxSize) override;

protected:
    ~GlobeSurface() override;

private:
    Chunk *chunk(const Key &k);
    osg::ref_ptr<Chunk> build(const Key &k) const;
    void select(const Key &k, class CullContext &ctx);
    void evict(unsigned frame);

    Ellipsoid m_ellipsoid;
    double m_pixelError = 1.0;
    int m_maxLevel = 22;
    std::map<Key, osg::ref_ptr<Chunk>> m_chunks;
    std::vector<osg::ref_ptr<Chunk>> m_drawn;
    unsigned m_lastEviction = 0;
};

} // namespace globe
