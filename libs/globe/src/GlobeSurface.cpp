/*
 * Draws the ellipsoid as a quadtree of tiled chunks: eight 90-degree roots, each split into four
 * children per level. During a cull traversal, traverse fills a CullContext from the eye and
 * projection, and select walks each root. It builds chunks lazily through chunk() and build(), and
 * rejects them by frustum and horizon. It refines a chunk while its sag, projected to pixels,
 * exceeds m_pixelError, and queues the chunks it keeps in m_drawn. Other visitors see only the
 * chunks kept by the last cull, and evict trims the m_chunks cache afterwards.
 */
#include "globe/GlobeSurface.h"

#include <osg/Program>
#include <osg/Shader>
#include <osg/Uniform>
#include <osgUtil/CullVisitor>

#include <algorithm>
#include <cmath>

namespace globe {

namespace {

// 17 x 17 grid vertices plus 4 x 17 skirt vertices give 357 per chunk, well inside unsigned short
// indices.
constexpr int kCells = 16;           // cells per chunk side
// A chunk at level L spans 90 / 2^L degrees; level 3 spans 11.25.
constexpr double kRootDegrees = 90.0; // 4 x 2 roots

// The day image lit by the sun (light 0, placed in world space by the sky), the night image on
// the dark side. Without lighting the day image is shown as is.
const char *kVertexShader = R"(
#version 120
varying vec3 v_normal;
varying vec2 v_uv;
varying float v_skirt;
varying vec3 v_toEye;
void main()
{
    v_uv = gl_MultiTexCoord0.xy;
    v_skirt = gl_MultiTexCoord0.z;
    v_normal = normalize(gl_NormalMatrix * gl_Normal);
    v_toEye = -(gl_ModelViewMatrix * gl_Vertex).xyz;
    gl_Position = ftransform();
}
)";

// Without a day image a flat blue is used. The night image fades in from nothing at d = 0.05 to
// full at d = -0.12, so it blends across the terminator.
const char *kFragmentShader = R"(
#version 120
uniform sampler2D globe_day;
uniform sampler2D globe_night;
uniform bool globe_hasDay;
uniform bool globe_hasNight;
uniform bool globe_lighting;
varying vec3 v_normal;
varying vec2 v_uv;
varying float v_skirt;
varying vec3 v_toEye;
void main()
{
    // Skirts fill cracks between chunks seen from the front; beyond the horizon they would
    // stand out against the sky at the globe's rim, where the surface is seen edge-on.
    if (v_skirt > 0.5 && dot(normalize(v_normal), normalize(v_toEye)) < 0.3)
        discard;
    vec3 day = globe_hasDay ? texture2D(globe_day, v_uv).rgb : vec3(0.10, 0.24, 0.46);
    if (!globe_lighting) {
        gl_FragColor = vec4(day, 1.0);
        return;
    }
    vec3 n = normalize(v_normal);
    vec3 l = normalize(gl_LightSource[0].position.xyz);
    float d = dot(n, l);
    vec3 colour = day * (gl_LightSource[0].ambient.rgb + gl_LightSource[0].diffuse.rgb * max(d, 0.0));
    if (globe_hasNight) {
        float dark = 1.0 - smoothstep(-0.12, 0.05, d);
        colour += texture2D(globe_night, v_uv).rgb * dark;
    }
    gl_FragColor = vec4(colour, 1.0);
}
)";

// Clamping keeps the 0..1 coordinates at the antimeridian and poles from sampling the opposite
// edge. The image data is kept after upload rather than released.
osg::Texture2D *makeTexture(osg::Image *image)
{
    auto *t = new osg::Texture2D(image);
    t->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
    t->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
    t->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR_MIPMAP_LINEAR);
    t->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    t->setMaxAnisotropy(4.0f);
    t->setResizeNonPowerOfTwoHint(false);
    t->setUnRefImageDataAfterApply(false);
    return t;
}

} // namespace

// Values computed once per cull in traverse and passed unchanged through select's recursion.
class CullContext {
public:
    osgUtil::CullVisitor *cv = nullptr;
    osg::Vec3d eye;
    double eyeAltitude = 0;
    double pixelsPerRadian = 1000;
    // Horizon test in a space where the ellipsoid is a sphere of radius a.
    osg::Vec3d eyeScaled;
    double horizonOffset = 0; // a^2 / |eye'|
    // True only when the eye is outside the scaled sphere; otherwise every chunk skips the horizon
    // test.
    bool horizonCull = false;
    // a / b; multiplying z by it turns the ellipsoid into a sphere of radius a.
    double zScale = 1;
    unsigned frame = 0;
};

GlobeSurface::GlobeSurface(const Ellipsoid &ellipsoid, osg::Image *day, osg::Image *night)
    : m_ellipsoid(ellipsoid)
{
    setCullingActive(false); // the chunks cull themselves
    osg::StateSet *ss = getOrCreateStateSet();
    auto *program = new osg::Program;
    program->setName("globe_surface");
    program->addShader(new osg::Shader(osg::Shader::VERTEX, kVertexShader));
    program->addShader(new osg::Shader(osg::Shader::FRAGMENT, kFragmentShader));
    ss->setAttributeAndModes(program, osg::StateAttribute::ON);
    // Sampler units 0 and 1 match the texture units set below.
    ss->addUniform(new osg::Uniform("globe_day", 0));
    ss->addUniform(new osg::Uniform("globe_night", 1));
    ss->addUniform(new osg::Uniform("globe_hasDay", day != nullptr));
    ss->addUniform(new osg::Uniform("globe_hasNight", night != nullptr));
    if (day)
        ss->setTextureAttributeAndModes(0, makeTexture(day), osg::StateAttribute::ON);
    if (night)
        ss->setTextureAttributeAndModes(1, makeTexture(night), osg::StateAttribute::ON);
    // Back faces are culled, so every quad and skirt wall is wound counter-clockwise seen from
    // outside.
    ss->setMode(GL_CULL_FACE, osg::StateAttribute::ON);
    ss->setRenderBinDetails(0, "RenderBin");
}

GlobeSurface::~GlobeSurface() = default;

// A fixed sphere of radius a at the origin, independent of which chunks are cached.
osg::BoundingSphere GlobeSurface::computeBound() const
{
    return osg::BoundingSphere(osg::Vec3d(0, 0, 0), m_ellipsoid.semiMajorAxis());
}

// The key gives the bounds: level 1, x 3, y 1 has size 45, so west -45, east 0, south -45, north
// 0.
osg::ref_ptr<GlobeSurface::Chunk> GlobeSurface::build(const Key &k) const
{
    osg::ref_ptr<Chunk> c = new Chunk;
    c->key = k;
    const double size = kRootDegrees / double(1 << k.level);
    c->west = -180.0 + k.x * size;
    c->east = c->west + size;
    c->south = -90.0 + k.y * size;
    c->north = c->south + size;
    c->centre = m_ellipsoid.geodeticToWorld((c->west + c->east) / 2, (c->south + c->north) / 2, 0.0);

    // Sag of a flat cell below the ellipsoid: chord of the cell diagonal, d^2 / 8R.
    const double cellRad = degToRad(size / kCells);
    // Uses the latitude nearest the equator, where the cell is widest, so the sag is never
    // underestimated.
    const double nearestEquator = (c->south <= 0.0 && c->north >= 0.0) ? 0.0 : std::min(std::fabs(c->south), std::fabs(c->north));
    const double ew = cellRad * m_ellipsoid.semiMajorAxis() * std::cos(degToRad(nearestEquator));
    const double ns = cellRad * m_ellipsoid.semiMajorAxis();
    const double diag2 = ew * ew + ns * ns;
    // Sag grows with the square of the cell size: a 10 km diagonal on a 6400 km radius gives 1e8 /
    // 5.12e7, about 2 m. Each level down quarters it.
    c->sagMetres = diag2 / (8.0 * m_ellipsoid.semiMinorAxis());
    // Skirts reach below the coarsest neighbour's sag.
    const double skirt = std::max(16.0 * c->sagMetres, 1.0); // two levels coarser

    const int n = kCells + 1;
    auto *verts = new osg::Vec3Array;
    auto *normals = new osg::Vec3Array;
    auto *uvs = new osg::Vec3Array; // u, v, 1 on skirts
    verts->reserve(n * n + 4 * kCells);
    normals->reserve(verts->capacity());
    uvs->reserve(verts->capacity());
    osg::BoundingSphere bs;
    // Positions are stored relative to the chunk centre so floats stay precise. The uv comes from
    // global lon/lat, so one whole-earth image spans all chunks.
    auto add = [&](double lon, double lat, double alt) {
        const osg::Vec3d w = m_ellipsoid.geodeticToWorld(lon, lat, alt);
        verts->push_back(osg::Vec3f(w - c->centre));
        normals->push_back(osg::Vec3f(m_ellipsoid.surfaceNormal(lon, lat)));
        uvs->push_back(osg::Vec3f(float((lon + 180.0) / 360.0), float((lat + 90.0) / 180.0), 0.0f));
        bs.expandBy(w);
    };
    // Row-major grid: vertex (i, j) has index j * n + i, with i running east and j north.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            add(c->west + size * i / kCells, c->south + size * j / kCells, 0.0);

    auto *tris = new osg::DrawElementsUShort(GL_TRIANGLES);
    tris->reserve(kCells * kCells * 6 + 4 * kCells * 6);
    // Splits the quad along a-c into triangles a b c and a c d, keeping the winding.
    auto quad = [&](unsigned a, unsigned b, unsigned cc, unsigned d) { // counter-clockwise a b c d
        tris->push_back(a); tris->push_back(b); tris->push_back(cc);
        tris->push_back(a); tris->push_back(cc); tris->push_back(d);
    };
    for (int j = 0; j < kCells; ++j)
        for (int i = 0; i < kCells; ++i) {
            const unsigned v0 = j * n + i;
            // v0, east, north-east, north: counter-clockwise seen from above.
            quad(v0, v0 + 1, v0 + 1 + n, v0 + n);
        }
    // Skirts: each edge repeated `skirt` metres lower, walled so the outside faces out.
    auto edge = [&](auto index, bool reverse) {
        const unsigned base = unsigned(verts->size());
        for (int i = 0; i <= kCells; ++i) {
            const unsigned top = index(i);
            double lon, lat, alt;
            m_ellipsoid.worldToGeodetic(osg::Vec3d((*verts)[top]) + c->centre, lon, lat, alt);
            const osg::Vec3d w = m_ellipsoid.geodeticToWorld(lon, lat, -skirt);
            verts->push_back(osg::Vec3f(w - c->centre));
            normals->push_back((*normals)[top]);
            uvs->push_back(osg::Vec3f((*uvs)[top].x(), (*uvs)[top].y(), 1.0f));
        }
        for (int i = 0; i < kCells; ++i) {
            const unsigned t0 = index(i), t1 = index(i + 1), b0 = base + i, b1 = base + i + 1;
            // reverse flips the wall's winding so its front faces away from the chunk whichever
            // way the edge runs.
            if (reverse)
                quad(t1, t0, b0, b1);
            else
                quad(t0, t1, b1, b0);
        }
    };
    // The south and east edges run so that the plain order would face inwards, so they are
    // reversed.
    edge([&](int i) { return unsigned(i); }, true);                     // south edge
    edge([&](int i) { return unsigned(kCells * n + i); }, false);       // north edge
    edge([&](int i) { return unsigned(i * n); }, false);                // west edge
    edge([&](int i) { return unsigned(i * n + kCells); }, true);        // east edge

    osg::ref_ptr<osg::Geometry> geom = new osg::Geometry;
    geom->setUseDisplayList(false);
    geom->setUseVertexBufferObjects(true);
    geom->setVertexArray(verts);
    geom->setNormalArray(normals, osg::Array::BIND_PER_VERTEX);
    geom->setTexCoordArray(0, uvs, osg::Array::BIND_PER_VERTEX);
    geom->addPrimitiveSet(tris);
    geom->setDataVariance(osg::Object::STATIC);

    // The double translation to the centre, plus float offsets, keeps vertices exact far from the
    // origin.
    c->node = new osg::MatrixTransform(osg::Matrixd::translate(c->centre));
    c->node->addChild(geom);
    c->bound = bs;
    return c;
}

// Each key is built once and cached in m_chunks until evict removes it.
GlobeSurface::Chunk *GlobeSurface::chunk(const Key &k)
{
    auto it = m_chunks.find(k);
    if (it == m_chunks.end())
        it = m_chunks.emplace(k, build(k)).first;
    return it->second.get();
}

void GlobeSurface::select(const Key &k, CullContext &ctx)
{
    Chunk *c = chunk(k);
    // Stamped before any rejection, so chunks that are walked but culled or refined also stay
    // cached.
    c->lastUsed = ctx.frame;
    if (ctx.cv->isCulled(c->bound))
        return;
    if (ctx.horizonCull) {
        const osg::Vec3d cs(c->bound.center().x(), c->bound.center().y(), c->bound.center().z() * ctx.zScale);
        const double r = c->bound.radius() * ctx.zScale;
        // The horizon plane is p·ê = a²/|e'|. A bound wholly on the far side of it is hidden.
        // Scaling its radius by zScale keeps the test conservative.
        if (cs * ctx.eyeScaled + r < ctx.horizonOffset)
            return;
    }
    // Distance to the bound's surface, floored at the eye altitude and at 1 m so the division
    // below never nears zero.
    const double dist = std::max({(ctx.eye - c->bound.center()).length() - c->bound.radius(), ctx.eyeAltitude, 1.0});
    // Sag 2 m, distance 10 km and 1000 px per radian give an error of 0.2 px.
    const double errorPx = c->sagMetres / dist * ctx.pixelsPerRadian;
    // The four children are level + 1, x * 2 + dx, y * 2 + dy; refinement stops at m_maxLevel.
    if (errorPx > m_pixelError && k.level < m_maxLevel) {
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
                select(Key{k.level + 1, k.x * 2 + dx, k.y * 2 + dy}, ctx);
        return;
    }
    // Recorded so that non-cull visitors can reach the same chunks.
    m_drawn.push_back(c);
    c->node->accept(*ctx.cv);
}

void GlobeSurface::evict(unsigned frame)
{
    // Runs at most once per 120 frames, unless the cache reaches 4000 chunks.
    if (frame - m_lastEviction < 120 && m_chunks.size() < 4000)
        return;
    m_lastEviction = frame;
    for (auto it = m_chunks.begin(); it != m_chunks.end();) {
        // Roots are never evicted. Chunks drawn this frame carry lastUsed == frame, so m_drawn's
        // chunks survive.
        if (it->first.level > 0 && frame - it->second->lastUsed > 240)
            it = m_chunks.erase(it);
        else
            ++it;
    }
}

void GlobeSurface::releaseGLObjects(osg::State *state) const
{
    // Chunk nodes live only in m_chunks, not as children, so they are forwarded explicitly.
    osg::Node::releaseGLObjects(state);
    for (const auto &kv : m_chunks)
        kv.second->node->releaseGLObjects(state);
}

void GlobeSurface::resizeGLObjectBuffers(unsigned maxSize)
{
    osg::Node::resizeGLObjectBuffers(maxSize);
    for (const auto &kv : m_chunks)
        kv.second->node->resizeGLObjectBuffers(maxSize);
}

void GlobeSurface::traverse(osg::NodeVisitor &nv)
{
    auto *cv = dynamic_cast<osgUtil::CullVisitor *>(&nv);
    if (!cv) {
        // Update or intersection visitors see only the chunks chosen at the last cull.
        for (auto &c : m_drawn)
            c->node->accept(nv);
        return;
    }
    CullContext ctx;
    ctx.cv = cv;
    ctx.eye = cv->getEyeLocal();
    double lon, lat;
    m_ellipsoid.worldToGeodetic(ctx.eye, lon, lat, ctx.eyeAltitude);
    // Clamped so an eye below the ellipsoid still floors the distance at zero.
    ctx.eyeAltitude = std::max(ctx.eyeAltitude, 0.0);
    ctx.frame = nv.getFrameStamp() ? nv.getFrameStamp()->getFrameNumber() : 0;
    const osg::Viewport *vp = cv->getViewport();
    const osg::RefMatrix *proj = cv->getProjectionMatrix();
    const double height = vp ? vp->height() : 600.0;
    if (proj && (*proj)(3, 3) == 0.0 && (*proj)(1, 1) > 0.0)
        ctx.pixelsPerRadian = height * (*proj)(1, 1) / 2.0; // perspective: (1,1) = 1/tan(fovy/2)
    else
        ctx.pixelsPerRadian = height; // orthographic views: a coarse but finite refinement
    ctx.zScale = m_ellipsoid.semiMajorAxis() / m_ellipsoid.semiMinorAxis();
    ctx.eyeScaled.set(ctx.eye.x(), ctx.eye.y(), ctx.eye.z() * ctx.zScale);
    const double el = ctx.eyeScaled.length();
    const double a = m_ellipsoid.semiMajorAxis();
    ctx.horizonCull = el > a * 1.000001;
    // The offset is taken from the unnormalised length, then the eye is reduced to a unit
    // direction for the dot product in select.
    if (ctx.horizonCull) {
        ctx.horizonOffset = a * a / el;
        ctx.eyeScaled /= el;
    }

    m_drawn.clear();
    const int cols = int(360.0 / kRootDegrees), rows = int(180.0 / kRootDegrees);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < cols; ++x)
            select(Key{0, x, y}, ctx);
    // Runs after selection, so this frame's lastUsed stamps are already set.
    evict(ctx.frame);
}

} // namespace globe
