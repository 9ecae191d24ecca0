// Writes the map's aircraft model: a small fixed-wing drone with a slim fuselage, swept main
// wings, a tailplane, a fin and a pusher propeller disc. Model axes: nose along +y, right wing
// along +x, up along +z; one unit is one metre before the map scales it. Lit (normals per face)
// and coloured per vertex, so a material set above it still tints the parts that take it.
//
// Usage: make_drone <output.osgb>
#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>
#include <osg/Material>
#include <osgDB/WriteFile>

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct Mesh {
    osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec3Array> n = new osg::Vec3Array;
    osg::ref_ptr<osg::Vec4Array> c = new osg::Vec4Array;

    void tri(const osg::Vec3 &a, const osg::Vec3 &b, const osg::Vec3 &d, const osg::Vec4 &col)
    {
        osg::Vec3 nn = (b - a) ^ (d - a);
        nn.normalize();
        for (const osg::Vec3 &p : {a, b, d}) {
            v->push_back(p);
            n->push_back(nn);
            c->push_back(col);
        }
    }
    void quad(const osg::Vec3 &a, const osg::Vec3 &b, const osg::Vec3 &d, const osg::Vec3 &e, const osg::Vec4 &col)
    {
        tri(a, b, d, col);
        tri(a, d, e, col);
    }
    // A box-like slab given by its 8 corners: bottom ring a0..a3, top ring b0..b3 (counter-
    // clockwise seen from above).
    void slab(const osg::Vec3 (&lo)[4], const osg::Vec3 (&hi)[4], const osg::Vec4 &col)
    {
        quad(hi[0], hi[1], hi[2], hi[3], col);
        quad(lo[3], lo[2], lo[1], lo[0], col);
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) % 4;
            quad(lo[i], lo[j], hi[j], hi[i], col);
        }
    }
    osg::ref_ptr<osg::Geometry> geometry() const
    {
        osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
        g->setVertexArray(v);
        g->setNormalArray(n, osg::Array::BIND_PER_VERTEX);
        g->setColorArray(c, osg::Array::BIND_PER_VERTEX);
        g->addPrimitiveSet(new osg::DrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(v->size())));
        return g;
    }
};

// Fuselage: a body of revolution along y, radius r(y) from a profile, `seg` sides.
void fuselage(Mesh &m, const osg::Vec4 &col, const osg::Vec4 &canopy)
{
    const std::vector<std::pair<float, float>> profile = {
        {1.30f, 0.00f}, {1.15f, 0.10f}, {0.90f, 0.17f}, {0.50f, 0.20f}, {-0.20f, 0.19f},
        {-0.80f, 0.14f}, {-1.15f, 0.08f}, {-1.25f, 0.05f}};
    const int seg = 12;
    for (size_t k = 0; k + 1 < profile.size(); ++k) {
        for (int i = 0; i < seg; ++i) {
            const float a0 = 2.f * float(M_PI) * i / seg, a1 = 2.f * float(M_PI) * (i + 1) / seg;
            auto at = [&](size_t kk, float a) {
                const float r = profile[kk].second;
                return osg::Vec3(r * std::cos(a), profile[kk].first, r * std::sin(a) * 0.9f);
            };
            // The upper front panels are the canopy.
            const bool top = std::sin((a0 + a1) * 0.5f) > 0.5f;
            const osg::Vec4 &cc = (top && k >= 1 && k <= 2) ? canopy : col;
            m.quad(at(k, a0), at(k + 1, a0), at(k + 1, a1), at(k, a1), cc);
        }
    }
}

void wing(Mesh &m, float yRoot, float chordRoot, float chordTip, float span, float sweep, float z, float thick,
          const osg::Vec4 &col, const osg::Vec4 &tipLeft, const osg::Vec4 &tipRight)
{
    for (int side : {-1, 1}) {
        const float s = float(side);
        const osg::Vec3 lo[4] = {{0.f, yRoot, z}, {s * span, yRoot - sweep, z},
                                 {s * span, yRoot - sweep - chordTip, z}, {0.f, yRoot - chordRoot, z}};
        osg::Vec3 hi[4];
        for (int i = 0; i < 4; ++i)
            hi[i] = lo[i] + osg::Vec3(0.f, 0.f, thick * (i == 0 || i == 3 ? 1.f : 0.5f));
        if (side < 0) {
            // Keep the rings counter-clockwise from above on the left side too.
            const osg::Vec3 l2[4] = {lo[3], lo[2], lo[1], lo[0]};
            const osg::Vec3 h2[4] = {hi[3], hi[2], hi[1], hi[0]};
            m.slab(l2, h2, col);
        } else {
            m.slab(lo, hi, col);
        }
        // Coloured wing tips: red left, green right, as navigation lights.
        const osg::Vec4 &tipCol = side < 0 ? tipLeft : tipRight;
        const osg::Vec3 t0 = lo[1] + osg::Vec3(0.f, 0.f, thick * 0.6f), t1 = lo[2] + osg::Vec3(0.f, 0.f, thick * 0.6f);
        m.tri(lo[1], lo[2], t1, tipCol);
        m.tri(lo[1], t1, t0, tipCol);
    }
}

void fin(Mesh &m, const osg::Vec4 &col)
{
    const float t = 0.02f;
    const osg::Vec3 a(0.f, -0.75f, 0.12f), b(0.f, -1.20f, 0.12f), c(0.f, -1.28f, 0.62f), d(0.f, -1.02f, 0.62f);
    const osg::Vec3 dx(t, 0.f, 0.f);
    m.quad(a + dx, b + dx, c + dx, d + dx, col);
    m.quad(d - dx, c - dx, b - dx, a - dx, col);
    m.quad(d + dx, c + dx, c - dx, d - dx, col);
}

void propeller(Mesh &m, const osg::Vec4 &col)
{
    const int seg = 16;
    const float r = 0.32f, y = -1.27f;
    for (int i = 0; i < seg; ++i) {
        const float a0 = 2.f * float(M_PI) * i / seg, a1 = 2.f * float(M_PI) * (i + 1) / seg;
        const osg::Vec3 c(0.f, y, 0.f);
        const osg::Vec3 p0(r * std::cos(a0), y, r * std::sin(a0)), p1(r * std::cos(a1), y, r * std::sin(a1));
        m.tri(c, p1, p0, col);
        m.tri(c, p0, p1, col);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.osgb>\n", argv[0]);
        return 2;
    }
    const osg::Vec4 body(0.86f, 0.87f, 0.89f, 1.f), wingCol(0.80f, 0.82f, 0.85f, 1.f);
    const osg::Vec4 canopy(0.10f, 0.16f, 0.25f, 1.f), dark(0.25f, 0.25f, 0.28f, 1.f);
    const osg::Vec4 tipLeft(0.9f, 0.1f, 0.1f, 1.f), tipRight(0.1f, 0.8f, 0.2f, 1.f);

    Mesh skin;
    fuselage(skin, body, canopy);
    wing(skin, 0.35f, 0.55f, 0.28f, 1.60f, 0.22f, 0.02f, 0.06f, wingCol, tipLeft, tipRight);
    wing(skin, -0.85f, 0.32f, 0.20f, 0.55f, 0.10f, 0.10f, 0.03f, wingCol, wingCol, wingCol);
    fin(skin, wingCol);
    Mesh prop;
    propeller(prop, dark);

    osg::ref_ptr<osg::Geode> geode = new osg::Geode;
    geode->addDrawable(skin.geometry());
    osg::ref_ptr<osg::Geometry> pg = prop.geometry();
    geode->addDrawable(pg);

    // The colours come from the vertices; the material adds a little shine and a glow that keeps
    // the aircraft visible on the night side of the globe.
    osg::ref_ptr<osg::Material> mat = new osg::Material;
    mat->setColorMode(osg::Material::AMBIENT_AND_DIFFUSE);
    mat->setSpecular(osg::Material::FRONT_AND_BACK, osg::Vec4(0.3f, 0.3f, 0.3f, 1.f));
    mat->setShininess(osg::Material::FRONT_AND_BACK, 24.f);
    mat->setEmission(osg::Material::FRONT_AND_BACK, osg::Vec4(0.45f, 0.45f, 0.47f, 1.f));
    geode->getOrCreateStateSet()->setAttributeAndModes(mat);
    geode->getOrCreateStateSet()->setMode(GL_CULL_FACE, osg::StateAttribute::OFF);

    osg::ref_ptr<osg::Group> root = new osg::Group;
    root->setName("drone");
    root->addChild(geode);
    if (!osgDB::writeNodeFile(*root, argv[1])) {
        std::fprintf(stderr, "make_drone: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
