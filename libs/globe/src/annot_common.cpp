/*
 * Helpers that the annotation and control code share for drawing in pixel space. They pick and
 * cache a label font, build text drawables with an optional halo, cache images read from disk,
 * build flat quads and their state, and ask an on-demand view for one more frame. Fonts are read
 * once per script class and kept alive for the whole process. Images are cached under their
 * absolute path, size and modification time, behind a mutex.
 */
#include "annot_common.h"

#include <osg/BlendFunc>
#include <osg/Depth>
#include <osg/NodeCallback>
#include <osg/Program>
#include <osg/Texture2D>
#include <osgDB/ReadFile>
#include <osgText/Font>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

namespace globe {
namespace detail {

namespace {

// Tries the candidate paths in order and stops at the first one that loads. The ifstream probe
// skips absent or unreadable files before the font reader is asked. If nothing loads, the
// library's default font is used, so callers still get a font.
osgText::Font *readFont(const char *const *candidates, size_t n)
{
    osg::ref_ptr<osgText::Font> f;
    for (size_t i = 0; i < n && !f; ++i)
        if (std::ifstream(candidates[i]).good())
            f = osgText::readRefFontFile(candidates[i]);
    if (!f)
        f = osgText::Font::getDefaultFont();
    // Kept for the whole process (reachable, never destroyed): its glyph textures must not be
    // released after OpenSceneGraph's own static managers are gone at exit.
    f->ref();
    // The local ref_ptr gives up its reference on return; the extra reference taken above keeps
    // the font alive.
    return f.get();
}

bool needsCjk(const std::string &utf8)
{
    // Any code point from U+2E80 on is written with three or more UTF-8 bytes, led by E2 BA or later.
    for (size_t i = 0; i < utf8.size(); ++i) {
        // For example, plain ASCII such as "Paris" returns false. Four-byte sequences (lead byte
        // F0 or above) also count, since their lead byte exceeds E3.
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0xE3 || (c == 0xE2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0xBA))
            return true;
    }
    return false;
}

} // namespace

osgText::Font *labelFont(const std::string &utf8)
{
    static const char *latin[] = {"/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                  "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"};
    static const char *cjk[] = {"/usr/share/fonts/truetype/wqy/wqy-microhei.ttc",
                                "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"};
    static std::mutex mutex;
    // One mutex serialises both branches, so the two font reads never run at the same time.
    std::lock_guard<std::mutex> lock(mutex);
    if (needsCjk(utf8)) {
        // Each branch has its own static, so each list is read at most once. The CJK list prefers
        // the wqy face and falls back to DejaVu; the Latin list does the reverse.
        static osgText::Font *font = readFont(cjk, 2);
        return font;
    }
    static osgText::Font *font = readFont(latin, 2);
    return font;
}

osg::ref_ptr<osgText::Text> makeText(const std::string &utf8, float sizePx, const osg::Vec4f &color)
{
    osg::ref_ptr<osgText::Text> t = new osgText::Text;
    t->setFont(labelFont(utf8));
    // Glyph resolution follows the rounded pixel size, with a floor of 8: 13.6 gives 14, and 5
    // gives 8.
    const unsigned res = static_cast<unsigned>(std::max(8.f, std::round(sizePx)));
    t->setFontResolution(res, res);
    t->setCharacterSize(sizePx);
    t->setCharacterSizeMode(osgText::Text::OBJECT_COORDS);
    t->setAxisAlignment(osgText::Text::XY_PLANE);
    t->setColor(color);
    t->setText(utf8, osgText::String::ENCODING_UTF8);
    return t;
}

osg::BoundingBox measureText(const std::string &utf8, float sizePx, const osg::Vec3 &pos,
                             osgText::Text::AlignmentType align)
{
    // A throwaway drawable set up the same way as in addText, so the box matches what would be
    // drawn; the colour has no effect on the extent.
    osg::ref_ptr<osgText::Text> t = makeText(utf8, sizePx, osg::Vec4f(1, 1, 1, 1));
    t->setAlignment(align);
    t->setPosition(pos);
    return t->getBoundingBox();
}

void addText(osg::Geode *geode, const std::string &utf8, float sizePx, const osg::Vec4f &color,
             const osg::Vec4f &halo, const osg::Vec3 &pos, osgText::Text::AlignmentType align,
             osg::Referenced *userData)
{
    // Empty text adds nothing, not even halo copies.
    if (utf8.empty())
        return;
    auto add = [&](const osg::Vec4f &c, const osg::Vec3 &p) {
        osg::ref_ptr<osgText::Text> t = makeText(utf8, sizePx, c);
        t->setAlignment(align);
        t->setPosition(p);
        t->setUserData(userData);
        geode->addDrawable(t);
    };
    if (halo.a() > 0.f) {
        // Large text gets wider offsets: size 24 places the eight halo copies at ±1.5 px, size 12
        // at ±1 px. The centre cell is skipped.
        const float d = sizePx >= 20.f ? 1.5f : 1.f;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx || dy)
                    add(halo, pos + osg::Vec3(dx * d, dy * d, 0));
    }
    // Added after the halo copies, so it follows them in the geode's drawable list.
    add(color, pos);
}

osg::Image *cachedImage(const std::string &path)
{
    // Keyed on the file itself (absolute path, size and modification time): a relative path
    // names another file once the working folder changes, and a file may be replaced or removed.
    namespace fs = std::filesystem;
    static std::mutex mutex;
    static std::map<std::string, osg::ref_ptr<osg::Image>> cache;
    if (path.empty())
        return nullptr;
    // Any filesystem error, or a path that is not a regular file, returns null without touching
    // the cache.
    std::error_code ec;
    const fs::path abs = fs::absolute(path, ec);
    if (ec || !fs::is_regular_file(abs, ec))
        return nullptr;
    const auto size = fs::file_size(abs, ec);
    const auto stamp = fs::last_write_time(abs, ec).time_since_epoch().count();
    if (ec)
        return nullptr;
    // A rewritten file gets a new key and is read again. Entries under older keys stay in the map.
    const std::string key = abs.string() + '|' + std::to_string(size) + '|' + std::to_string(stamp);
    // The lock covers only the lookup and the read; the filesystem checks above run unlocked.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second.get();
    osg::ref_ptr<osg::Image> img = osgDB::readRefImageFile(abs.string());
    // An image with no pixels is treated as unreadable.
    if (img && (img->s() <= 0 || img->t() <= 0 || !img->data()))
        img = nullptr;
    // Failures are cached as null too, so an unchanged bad file is not read again.
    cache[key] = img;
    return img.get();
}

namespace {
class OneShotUpdate : public osg::NodeCallback {
public:
    void operator()(osg::Node *node, osg::NodeVisitor *nv) override
    {
        // Clearing the node's callback drops the node's reference to this object; keep holds it
        // until the call returns.
        osg::ref_ptr<osg::Callback> keep(this);
        // The callback removes itself only if no other callback has replaced it since.
        if (node->getUpdateCallback() == this)
            node->setUpdateCallback(nullptr);
        // Still traverses, so the children get this update pass.
        traverse(node, nv);
    }
};
} // namespace

void requestFrame(osg::Node *node)
{
    // An existing callback is left in place, so a second one-shot is never queued.
    if (node && !node->getUpdateCallback())
        node->setUpdateCallback(new OneShotUpdate);
}

osg::ref_ptr<osg::Geometry> screenQuad(float x, float y, float w, float h, const osg::Vec4f &color)
{
    osg::ref_ptr<osg::Geometry> g = new osg::Geometry;
    // Marked dynamic and drawn without a display list, so later edits to its arrays are drawn as
    // they are.
    g->setDataVariance(osg::Object::DYNAMIC);
    g->setUseDisplayList(false);
    osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
    // Corners run counter-clockwise from (x, y): lower-left, lower-right, upper-right, upper-left.
    v->push_back(osg::Vec3(x, y, 0));
    v->push_back(osg::Vec3(x + w, y, 0));
    v->push_back(osg::Vec3(x + w, y + h, 0));
    v->push_back(osg::Vec3(x, y + h, 0));
    g->setVertexArray(v);
    osg::ref_ptr<osg::Vec4Array> c = new osg::Vec4Array;
    c->push_back(color);
    g->setColorArray(c, osg::Array::BIND_OVERALL);
    g->addPrimitiveSet(new osg::DrawArrays(GL_QUADS, 0, 4));
    return g;
}

osg::ref_ptr<osg::Geometry> imageQuad(osg::Image *image, float x, float y, float w, float h)
{
    osg::ref_ptr<osg::Geometry> g = screenQuad(x, y, w, h, osg::Vec4f(1, 1, 1, 1));
    osg::ref_ptr<osg::Vec2Array> tc = new osg::Vec2Array;
    // image must be non-null. For a top-left origin the v coordinates are flipped, so the image's
    // first row appears at the top of the quad.
    const bool topDown = image->getOrigin() == osg::Image::TOP_LEFT;
    tc->push_back(osg::Vec2(0, topDown ? 1 : 0));
    tc->push_back(osg::Vec2(1, topDown ? 1 : 0));
    tc->push_back(osg::Vec2(1, topDown ? 0 : 1));
    tc->push_back(osg::Vec2(0, topDown ? 0 : 1));
    g->setTexCoordArray(0, tc);
    osg::ref_ptr<osg::Texture2D> tex = new osg::Texture2D(image);
    tex->setFilter(osg::Texture::MIN_FILTER, osg::Texture::LINEAR);
    tex->setFilter(osg::Texture::MAG_FILTER, osg::Texture::LINEAR);
    tex->setWrap(osg::Texture::WRAP_S, osg::Texture::CLAMP_TO_EDGE);
    tex->setWrap(osg::Texture::WRAP_T, osg::Texture::CLAMP_TO_EDGE);
    // The texture is clamped, linearly filtered and used at its own size, with no rescaling to
    // powers of two.
    tex->setResizeNonPowerOfTwoHint(false);
    g->getOrCreateStateSet()->setTextureAttributeAndModes(0, tex);
    return g;
}

void setScreenSpaceState(osg::StateSet *ss)
{
    // PROTECTED stops an OVERRIDE set higher in the graph from turning these modes back on.
    ss->setMode(GL_LIGHTING, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    ss->setMode(GL_DEPTH_TEST, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    ss->setMode(GL_CULL_FACE, osg::StateAttribute::OFF | osg::StateAttribute::PROTECTED);
    ss->setMode(GL_BLEND, osg::StateAttribute::ON);
    ss->setAttributeAndModes(new osg::BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
    // Depth test ALWAYS with depth writes off: the quads neither hide scene geometry nor are
    // hidden by it.
    ss->setAttributeAndModes(new osg::Depth(osg::Depth::ALWAYS, 0.0, 1.0, false));
    // Fixed-function drawing, whatever program the scene above sets for the globe.
    ss->setAttributeAndModes(new osg::Program, osg::StateAttribute::ON | osg::StateAttribute::PROTECTED);
}

} // namespace detail
} // namespace globe
