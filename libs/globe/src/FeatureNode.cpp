#include <globe/FeatureNode.h>

#include "annot_common.h"

#include <osg/BlendFunc>
#include <osg/Depth>
#include <osg/Geode>
#include <osg/LineWidth>
#include <osg/Program>
#include <osg/TriangleIndexFunctor>
#include <osgUtil/Tessellator>

#include <algorithm>
#include <cmath>
#include <functional>

namespace globe {

namespace {

// Pulls each vertex towards the eye in depth only (its place on screen stays), by a distance that
// grows with the range: more than the sag of the globe's facets under it, so a line or area lying
// on the surface is never hidden by it or flickers against it, and far less than the Earth's
// size, so the far side still hides it.
const char *kVertexShader = R"(#version 120
void main()
{
    vec4 view = gl_ModelViewMatrix * gl_Vertex;
    vec4 clip = gl_ProjectionMatrix * view;
    float range = length(view.xyz);
    if (range > 0.0 && clip.w > 0.0) {
        float pull = min(max(range * 0.003, 0.3), range * 0.5);
        vec4 pulled = gl_ProjectionMatrix * vec4(view.xyz * ((range - pull) / range), 1.0);
        float zPulled = pulled.z / pulled.w;
        if (clip.z >= -clip.w)
            zPulled = max(zPulled, -0.999999);
        clip.z = zPulled * clip.w;
    }
    gl_Position = clip;
    gl_FrontColor = gl_Color;
    gl_BackColor = gl_Color;
}
)";

const char *kFragmentShader = R"(#version 120
void main()
{
    gl_FragColor = gl_Color;
}
)";

osg::Program *drapeProgram()
{
    // One program for every feature, kept for the whole process (never destroyed at exit, after
    // the library's own object managers may be gone).
    static osg::Program *program = [] {
        osg::ref_ptr<osg::Program> p = new osg::Program;
        p->setName("globe_drape");
        p->addShader(new osg::Shader(osg::Shader::VERTEX, kVertexShader));
        p->addShader(new osg::Shader(osg::Shader::FRAGMENT, kFragmentShader));
        p->ref();
        return p.get();
    }();
    return program;
}

void setDrapeState(osg::StateSet *ss, int bin)
{
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    ss->setMode(GL_CULL_FACE, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    ss->setMode(GL_BLEND, osg::StateAttribute::ON);
    ss->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
    ss->setAttributeAndModes(new osg::Depth(osg::Depth::LEQUAL, 0.0, 1.0, false));
    ss->setAttributeAndModes(drapeProgram(), osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);
    ss->setRenderBinDetails(bin, "RenderBin");
}

double wrapLon(double lon)
{
    while (lon > 180.0)
        lon -= 360.0;
    while (lon < -180.0)
        lon += 360.0;
    return lon;
}

double mercatorY(double latDeg)
{
    const double lat = std::max(-89.9999, std::min(89.9999, latDeg));
    return std::log(std::tan(kPi / 4 + degToRad(lat) / 2));
}

double mercatorLat(double y) { return radToDeg(2.0 * std::atan(std::exp(y)) - kPi / 2); }

struct TriangleCollector {
    std::vector<unsigned> indices;
    void operator()(unsigned a, unsigned b, unsigned c)
    {
        indices.push_back(a);
        indices.push_back(b);
        indices.push_back(c);
    }
};

struct GeoVertex {
    osg::Vec3d world;
    double lon, lat, alt;
};

osg::ref_ptr<osg::Geometry> makeGeometry(osg::Vec3Array *v, const osg::Vec4f &color, GLenum mode)
{
    osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
    g->setUseDisplayList(false);
    g->setUseVertexBufferObjects(true);
    g->setVertexArray(v);
    osg::ref_ptr<osg::Vec4Array> c = new osg::Vec4Array;
    c->push_back(color);
    g->setColorArray(c, osg::Array::BIND_OVERALL);
    g->addPrimitiveSet(new osg::DrawArrays(mode, 0, static_cast<GLsizei>(v->size())));
    return g;
}

} // namespace

FeatureNode::FeatureNode()
{
    m_xform = new osg::MatrixTransform;
    addChild(m_xform);
}

FeatureNode::~FeatureNode() = default;

void FeatureNode::setLine(const std::vector<osg::Vec3d> &lonLatAlt)
{
    m_points = lonLatAlt;
    m_polygon = false;
    rebuild();
}

void FeatureNode::setPolygon(const std::vector<osg::Vec3d> &ring)
{
    m_points = ring;
    m_polygon = true;
    rebuild();
}

void FeatureNode::setInterpolation(Interpolation i) { m_interp = i; rebuild(); }
void FeatureNode::setClampToSurface(bool on) { m_clamp = on; rebuild(); }
void FeatureNode::setVerticalOffset(double metres) { m_offset = metres; rebuild(); }
void FeatureNode::setStrokeColor(const osg::Vec4f &c) { m_stroke = c; rebuild(); }
void FeatureNode::setFillColor(const osg::Vec4f &c) { m_fill = c; rebuild(); }

void FeatureNode::setStrokeWidth(float width, WidthUnits units)
{
    m_strokeWidth = width;
    m_units = units;
    rebuild();
}

void FeatureNode::setMaxSegmentLength(double metres)
{
    if (metres > 0.0 && std::isfinite(metres))
        m_maxSeg = metres;
    rebuild();
}

osg::Vec3d FeatureNode::pointAlt(const osg::Vec3d &lla) const
{
    return osg::Vec3d(lla.x(), lla.y(), (m_clamp ? 0.0 : lla.z()) + m_offset);
}

void FeatureNode::appendEdge(const osg::Vec3d &a, const osg::Vec3d &b, std::vector<osg::Vec3d> &out) const
{
    // Appends a and the points between a and b (b itself is the next edge's start).
    const Ellipsoid &ell = m_srs->getEllipsoid();
    out.push_back(a);
    double az = 0.0;
    const double dist = ell.geodesicDistance(a.x(), a.y(), b.x(), b.y(), &az);
    if (!std::isfinite(dist) || dist <= m_maxSeg)
        return;
    const int n = static_cast<int>(std::min(4096.0, std::ceil(dist / m_maxSeg)));
    if (m_interp == Interpolation::GreatCircle) {
        for (int i = 1; i < n; ++i) {
            const double f = static_cast<double>(i) / n;
            double lon, lat;
            ell.destination(a.x(), a.y(), az, dist * f, lon, lat);
            out.push_back(osg::Vec3d(lon, lat, a.z() + (b.z() - a.z()) * f));
        }
    } else {
        const double dLon = wrapLon(b.x() - a.x());
        const double ya = mercatorY(a.y()), yb = mercatorY(b.y());
        for (int i = 1; i < n; ++i) {
            const double f = static_cast<double>(i) / n;
            out.push_back(osg::Vec3d(wrapLon(a.x() + dLon * f), mercatorLat(ya + (yb - ya) * f),
                                     a.z() + (b.z() - a.z()) * f));
        }
    }
}

void FeatureNode::rebuild()
{
    detail::requestFrame(this);
    m_xform->removeChildren(0, m_xform->getNumChildren());
    m_outlineWorld.clear();
    std::vector<osg::Vec3d> pts;
    for (const osg::Vec3d &p : m_points)
        if (std::isfinite(p.x()) && std::isfinite(p.y()) && std::isfinite(p.z()))
            pts.push_back(pointAlt(p));
    if (pts.empty())
        return;
    const Ellipsoid &ell = m_srs->getEllipsoid();

    // Densified outline (geodetic), closed for polygons.
    std::vector<osg::Vec3d> outline;
    const size_t edges = m_polygon && pts.size() > 2 ? pts.size() : pts.size() - 1;
    for (size_t i = 0; i < edges; ++i)
        appendEdge(pts[i], pts[(i + 1) % pts.size()], outline);
    outline.push_back(edges == pts.size() ? pts.front() : pts.back());

    for (const osg::Vec3d &p : outline)
        m_outlineWorld.push_back(ell.geodeticToWorld(p.x(), p.y(), p.z()));
    // Vertices relative to an origin on the feature keep single-precision arrays exact enough.
    const osg::Vec3d origin = m_outlineWorld.front();
    m_xform->setMatrix(osg::Matrixd::translate(origin));

    osg::ref_ptr<osg::Geode> geode = new osg::Geode;

    // Fill: tessellated in the tangent plane at the centre, then split until no triangle edge is
    // longer than the densification length, each new vertex put back on the ellipsoid.
    if (m_polygon && m_fill.a() > 0.f && outline.size() >= 4) {
        osg::Vec3d centre;
        for (size_t i = 0; i + 1 < m_outlineWorld.size(); ++i)
            centre += m_outlineWorld[i];
        centre /= static_cast<double>(m_outlineWorld.size() - 1);
        double clon, clat, calt;
        ell.worldToGeodetic(centre, clon, clat, calt);
        const osg::Matrixd toWorld = ell.localToWorld(clon, clat, 0.0);
        const osg::Matrixd toLocal = osg::Matrixd::inverse(toWorld);

        osg::ref_ptr<osg::Geometry> flat = new osg::Geometry;
        osg::ref_ptr<osg::Vec3Array> lv = new osg::Vec3Array;
        for (size_t i = 0; i + 1 < m_outlineWorld.size(); ++i) {
            const osg::Vec3d l = m_outlineWorld[i] * toLocal;
            lv->push_back(osg::Vec3(static_cast<float>(l.x()), static_cast<float>(l.y()), 0.f));
        }
        flat->setVertexArray(lv);
        flat->addPrimitiveSet(new osg::DrawArrays(GL_POLYGON, 0, static_cast<GLsizei>(lv->size())));
        osg::ref_ptr<osgUtil::Tessellator> tess = new osgUtil::Tessellator;
        tess->setTessellationType(osgUtil::Tessellator::TESS_TYPE_GEOMETRY);
        tess->setWindingType(osgUtil::Tessellator::TESS_WINDING_ODD);
        tess->setBoundaryOnly(false);
        tess->retessellatePolygons(*flat);
        osg::TriangleIndexFunctor<TriangleCollector> tris;
        flat->accept(tris);
        const osg::Vec3Array *tv = static_cast<const osg::Vec3Array *>(flat->getVertexArray());

        // Heights of the tessellated vertices: the ring's own, interpolated for added ones.
        auto geoOf = [&](const osg::Vec3 &local, double alt) {
            GeoVertex g;
            const osg::Vec3d w = osg::Vec3d(local.x(), local.y(), 0.0) * toWorld;
            ell.worldToGeodetic(w, g.lon, g.lat, g.alt);
            g.alt = alt;
            g.world = ell.geodeticToWorld(g.lon, g.lat, g.alt);
            return g;
        };
        std::vector<GeoVertex> verts;
        for (unsigned i = 0; i < tv->size(); ++i) {
            double alt = m_clamp ? m_offset : 0.0;
            if (!m_clamp) {
                // Nearest ring vertex's height (added vertices only appear at crossings).
                double best = 1e300;
                for (size_t k = 0; k + 1 < outline.size(); ++k) {
                    const double d = ((*lv)[k] - (*tv)[i]).length2();
                    if (d < best) {
                        best = d;
                        alt = outline[k].z();
                    }
                }
            }
            verts.push_back(geoOf((*tv)[i], alt));
        }
        osg::ref_ptr<osg::Vec3Array> fv = new osg::Vec3Array;
        // Facets of at most 5 km sag by under half a metre, less than the depth pull wherever
        // such a facet fills the view.
        const double maxEdge = std::max(m_maxSeg, 5000.0);
        const double maxEdge2 = maxEdge * maxEdge;
        std::function<void(const GeoVertex &, const GeoVertex &, const GeoVertex &, int)> emit;
        // Longest-edge bisection: long thin triangles (a ring fanned from one vertex) become
        // well-shaped ones without multiplying the count of the short direction.
        emit = [&](const GeoVertex &a, const GeoVertex &b, const GeoVertex &c, int depth) {
            const double ab = (a.world - b.world).length2(), bc = (b.world - c.world).length2(),
                         ca = (c.world - a.world).length2();
            if (depth >= 24 || std::max({ab, bc, ca}) <= maxEdge2) {
                for (const GeoVertex *g : {&a, &b, &c})
                    fv->push_back(osg::Vec3(g->world - origin));
                return;
            }
            auto mid = [&](const GeoVertex &p, const GeoVertex &q) {
                GeoVertex m;
                ell.worldToGeodetic((p.world + q.world) * 0.5, m.lon, m.lat, m.alt);
                m.alt = (p.alt + q.alt) * 0.5;
                m.world = ell.geodeticToWorld(m.lon, m.lat, m.alt);
                return m;
            };
            if (ab >= bc && ab >= ca) {
                const GeoVertex m = mid(a, b);
                emit(a, m, c, depth + 1);
                emit(m, b, c, depth + 1);
            } else if (bc >= ca) {
                const GeoVertex m = mid(b, c);
                emit(a, b, m, depth + 1);
                emit(a, m, c, depth + 1);
            } else {
                const GeoVertex m = mid(c, a);
                emit(a, b, m, depth + 1);
                emit(m, b, c, depth + 1);
            }
        };
        for (size_t i = 0; i + 2 < tris.indices.size(); i += 3)
            emit(verts[tris.indices[i]], verts[tris.indices[i + 1]], verts[tris.indices[i + 2]], 0);
        if (!fv->empty()) {
            osg::ref_ptr<osg::Geometry> fill = makeGeometry(fv.get(), m_fill, GL_TRIANGLES);
            setDrapeState(fill->getOrCreateStateSet(), 10);
            geode->addDrawable(fill);
        }
    }

    // Outline.
    if (m_stroke.a() > 0.f && m_strokeWidth > 0.f && m_outlineWorld.size() >= 2) {
        osg::ref_ptr<osg::Vec3Array> lv = new osg::Vec3Array;
        for (const osg::Vec3d &w : m_outlineWorld)
            lv->push_back(osg::Vec3(w - origin));
        if (m_units == WidthUnits::Meters) {
            // A ribbon of the given ground width, flat in the local horizontal plane.
            osg::ref_ptr<osg::Vec3Array> rv = new osg::Vec3Array;
            const size_t n = m_outlineWorld.size();
            for (size_t i = 0; i < n; ++i) {
                const osg::Vec3d &prev = m_outlineWorld[i > 0 ? i - 1 : i];
                const osg::Vec3d &next = m_outlineWorld[i + 1 < n ? i + 1 : i];
                osg::Vec3d dir = next - prev;
                const osg::Vec3d up = ell.surfaceNormalAt(m_outlineWorld[i]);
                osg::Vec3d side = up ^ dir;
                if (side.normalize() <= 0.0)
                    side = osg::Vec3d(0, 0, 0);
                side *= m_strokeWidth * 0.5;
                rv->push_back(osg::Vec3(m_outlineWorld[i] + side - origin));
                rv->push_back(osg::Vec3(m_outlineWorld[i] - side - origin));
            }
            osg::ref_ptr<osg::Geometry> ribbon = makeGeometry(rv.get(), m_stroke, GL_TRIANGLE_STRIP);
            setDrapeState(ribbon->getOrCreateStateSet(), 11);
            geode->addDrawable(ribbon);
        }
        // The line itself: the whole stroke in pixels, or the one-pixel core of a ribbon that
        // keeps it visible from far away.
        osg::ref_ptr<osg::Geometry> line = makeGeometry(lv.get(), m_stroke, GL_LINE_STRIP);
        osg::StateSet *ss = line->getOrCreateStateSet();
        setDrapeState(ss, 12);
        ss->setAttributeAndModes(new osg::LineWidth(m_units == WidthUnits::Pixels ? m_strokeWidth : 1.f));
        geode->addDrawable(line);
    }
    m_xform->addChild(geode);
}

} // namespace globe
