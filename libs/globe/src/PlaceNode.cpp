/*
 * Draws placemarks, each an icon and/or a text label kept at fixed pixel size at a geographic
 * point. Every appearance setter calls rebuild, which regenerates the drawables. During cull,
 * traverse skips placemarks behind the horizon or off-screen, projects the anchor to a whole
 * window pixel and draws the drawables under a pixel orthographic projection. The icon and text
 * share one Tag as user data, in which the cull records the frame, the range and the screen
 * rectangle. With decluttering on, they go to a shared render bin whose sort keeps only placemarks
 * that overlap none of higher rank, and wasShown and screenRect read the outcome back.
 */
#include <globe/PlaceNode.h>

#include "annot_common.h"

#include <osg/Geometry>
#include <osgUtil/CullVisitor>
#include <osgUtil/RenderBin>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace globe {

// What one placemark showed in the last frame; shared by its drawables (user data) so the
// declutter pass can treat icon and text as one.
struct PlaceNode::Tag : public osg::Referenced {
    float priority = 0.f;
    double range = 0.0;
    // ~0u marks no cull yet; with shown false, wasShown stays false until a cull runs.
    unsigned frame = ~0u;
    bool shown = false;
    float xmin = 0, ymin = 0, xmax = 0, ymax = 0; // window pixels
    bool overlaps(const Tag &o) const
    {
        // The comparisons are strict, so rectangles that only touch along an edge do not overlap.
        return xmin < o.xmax && o.xmin < xmax && ymin < o.ymax && o.ymin < ymax;
    }
};

namespace {

const char *kDeclutterBin = "globe_declutter";
const int kPlaceBinNumber = 100; // after the globe and everything draped on it

// Leaves the placemarks of one frame that do not overlap a placemark of higher rank (priority,
// then nearness to the eye); the others are taken out of the bin before it draws.
class DeclutterSort : public osgUtil::RenderBin::SortCallback {
public:
    // Collects each distinct Tag once, since icon and text share one, and ranks them by higher
    // priority, then smaller range. Each tag is kept only if it overlaps no tag already kept: if A
    // (priority 2) overlaps B (priority 1), A stays and B is hidden even when B is nearer. Leaves
    // of hidden tags are erased, and leaves without a Tag stay.
    void sortImplementation(osgUtil::RenderBin *bin) override
    {
        // Moves the leaves into the flat list first so they can be inspected and erased here.
        bin->copyLeavesFromStateGraphListToRenderLeafList();
        osgUtil::RenderBin::RenderLeafList &leaves = bin->getRenderLeafList();
        std::vector<PlaceNode::Tag *> tags;
        for (osgUtil::RenderLeaf *leaf : leaves) {
            auto *tag = leaf->_drawable ? dynamic_cast<PlaceNode::Tag *>(
                                              const_cast<osg::Referenced *>(leaf->_drawable->getUserData()))
                                        : nullptr;
            if (tag && std::find(tags.begin(), tags.end(), tag) == tags.end())
                tags.push_back(tag);
        }
        // stable_sort keeps the bin order among tags of equal priority and range.
        std::stable_sort(tags.begin(), tags.end(), [](const PlaceNode::Tag *a, const PlaceNode::Tag *b) {
            if (a->priority != b->priority)
                return a->priority > b->priority;
            return a->range < b->range;
        });
        std::vector<PlaceNode::Tag *> kept;
        for (PlaceNode::Tag *t : tags) {
            const bool clash = std::any_of(kept.begin(), kept.end(),
                                           [t](const PlaceNode::Tag *k) { return t->overlaps(*k); });
            // The verdict is written back to the tag, so wasShown and screenRect report
            // decluttering too.
            t->shown = !clash;
            if (!clash)
                kept.push_back(t);
        }
        leaves.erase(std::remove_if(leaves.begin(), leaves.end(),
                                    [](osgUtil::RenderLeaf *leaf) {
                                        auto *tag = leaf->_drawable ? dynamic_cast<const PlaceNode::Tag *>(
                                                                          leaf->_drawable->getUserData())
                                                                    : nullptr;
                                        return tag && !tag->shown;
                                    }),
                     leaves.end());
    }
};

// The prototype is registered once per process however many placemarks exist; call_once also holds
// across threads.
void registerDeclutterBin()
{
    static std::once_flag once;
    std::call_once(once, [] {
        osg::ref_ptr<osgUtil::RenderBin> proto = new osgUtil::RenderBin(osgUtil::RenderBin::SORT_BY_STATE);
        proto->setSortCallback(new DeclutterSort);
        osgUtil::RenderBin::addRenderBinPrototype(kDeclutterBin, proto.get());
    });
}

} // namespace

PlaceNode::PlaceNode(const GeoPoint &position, const std::string &text, const std::string &iconPath)
    : m_text(text), m_tag(new Tag)
{
    // Ensures the bin exists before rebuild selects it by name.
    registerDeclutterBin();
    m_icon = detail::cachedImage(iconPath);
    m_geode = new osg::Geode;
    detail::setScreenSpaceState(m_geode->getOrCreateStateSet());
    // Culled by hand (horizon, view) at the anchor point: the drawables are in pixels.
    setCullingActive(false);
    m_geode->setCullingActive(false);
    addChild(m_geode);
    setPosition(position);
    rebuild();
}

PlaceNode::~PlaceNode() = default;

// m_world is recomputed only for a valid point. An invalid one keeps the old value, but traverse
// and computeBound check validity first.
void PlaceNode::setPosition(const GeoPoint &p)
{
    m_position = p;
    if (p.isValid()) {
        setSRS(p.getSRS());
        p.toWorld(m_world);
    }
    dirtyBound();
    detail::requestFrame(this);
}

void PlaceNode::setText(const std::string &utf8) { m_text = utf8; rebuild(); }
void PlaceNode::setIconPath(const std::string &path) { m_icon = detail::cachedImage(path); rebuild(); }
void PlaceNode::setIconImage(osg::Image *image) { m_icon = image; rebuild(); }
void PlaceNode::setIconAnchor(const osg::Vec2f &fraction) { m_anchor = fraction; rebuild(); }
void PlaceNode::setTextColor(const osg::Vec4f &c) { m_textColor = c; rebuild(); }
void PlaceNode::setHaloColor(const osg::Vec4f &c) { m_haloColor = c; rebuild(); }
void PlaceNode::setFontSize(float px) { m_fontSize = px; rebuild(); }
void PlaceNode::setDeclutter(bool on) { m_declutter = on; rebuild(); }
// Priority lives in the shared Tag that the declutter sort reads, so it needs no rebuild.
void PlaceNode::setPriority(float p) { m_tag->priority = p; }
float PlaceNode::getPriority() const { return m_tag->priority; }

// True only if the last cull was for this frame and the placemark survived it; an older frame
// number gives false.
bool PlaceNode::wasShown(unsigned frameNumber) const
{
    return m_tag->frame == frameNumber && m_tag->shown;
}

// Gives the last recorded rectangle in window pixels; returns false when the last cull hid the
// placemark.
bool PlaceNode::screenRect(float &xmin, float &ymin, float &xmax, float &ymax) const
{
    if (!m_tag->shown)
        return false;
    xmin = m_tag->xmin;
    ymin = m_tag->ymin;
    xmax = m_tag->xmax;
    ymax = m_tag->ymax;
    return true;
}

// Rebuilds from scratch: all drawables are removed, the bin is chosen, then the icon quad and the
// text are added, both tagged with m_tag. Coordinates are pixels relative to the anchor point.
void PlaceNode::rebuild()
{
    detail::requestFrame(this);
    m_geode->removeDrawables(0, m_geode->getNumDrawables());
    osg::StateSet *ss = m_geode->getOrCreateStateSet();
    if (m_declutter)
        ss->setRenderBinDetails(kPlaceBinNumber, kDeclutterBin);
    else
        ss->setRenderBinDetails(kPlaceBinNumber, "RenderBin");

    float textX = 0, textY = 0;
    bool hasIcon = false;
    if (m_icon && m_icon->s() > 0 && m_icon->t() > 0) {
        hasIcon = true;
        const float w = static_cast<float>(m_icon->s()), h = static_cast<float>(m_icon->t());
        // For a 32×32 icon with anchor (0.5, 0), x0 = -16 and y0 = 0, so the icon's bottom middle
        // sits on the point. The text then starts 4 px to the right of the icon, at its vertical
        // middle (16).
        const float x0 = std::round(-m_anchor.x() * w), y0 = std::round(-m_anchor.y() * h);
        osg::ref_ptr<osg::Geometry> g = detail::imageQuad(m_icon.get(), x0, y0, w, h);
        g->setUserData(m_tag.get());
        m_geode->addDrawable(g);
        textX = x0 + w + 4.f;
        textY = y0 + h / 2;
    }
    if (!m_text.empty()) {
        // Capitals centred on the icon's middle, to its right; alone, centred on the point.
        const float baseline = std::round(textY - 0.36f * m_fontSize);
        if (!hasIcon) {
            const osg::BoundingBox bb =
                detail::measureText(m_text, m_fontSize, osg::Vec3(), osgText::Text::LEFT_BASE_LINE);
            // Without an icon the text is centred horizontally on its measured box; an invalid box
            // leaves it at x 0.
            textX = bb.valid() ? -std::round((bb.xMax() + bb.xMin()) / 2) : 0.f;
        }
        detail::addText(m_geode.get(), m_text, m_fontSize, m_textColor, m_haloColor,
                        osg::Vec3(textX, baseline, 0), osgText::Text::LEFT_BASE_LINE, m_tag.get());
    }
}

osg::BoundingSphere PlaceNode::computeBound() const
{
    // The position only. The node never takes part in culling by bounds (culling is off for it,
    // which also keeps every group above it from being culled as a small feature).
    if (!m_position.isValid())
        return osg::BoundingSphere();
    return osg::BoundingSphere(m_world, 1.0);
}

void PlaceNode::traverse(osg::NodeVisitor &nv)
{
    // Other visitors, apart from intersection visitors, traverse the children as a plain group.
    if (nv.getVisitorType() != osg::NodeVisitor::CULL_VISITOR) {
        // Only the cull knows where the drawables go on screen; other visitors (intersections,
        // bounds) would see pixel-sized geometry at the centre of the Earth.
        if (nv.getVisitorType() != osg::NodeVisitor::INTERSECTION_VISITOR)
            osg::Group::traverse(nv);
        return;
    }
    auto *cv = static_cast<osgUtil::CullVisitor *>(&nv);
    // Each cull first marks the placemark as not shown for this frame, so every early return below
    // leaves it hidden.
    m_tag->frame = cv->getFrameStamp() ? cv->getFrameStamp()->getFrameNumber() : 0u;
    m_tag->shown = false;
    if (!m_position.isValid() || m_geode->getNumDrawables() == 0)
        return;
    const osg::Vec3d eye = cv->getEyeLocal();
    // Uses the eye in this node's local coordinates; m_srs was set from a valid position.
    if (isBehindHorizon(eye, m_world, m_srs->getEllipsoid()))
        return;
    const osg::Viewport *vp = cv->getViewport();
    if (!vp || vp->width() <= 0 || vp->height() <= 0)
        return;
    const osg::Matrixd mvp = osg::Matrixd(*cv->getModelViewMatrix()) * osg::Matrixd(*cv->getProjectionMatrix());
    const osg::Vec4d clip = osg::Vec4d(m_world, 1.0) * mvp;
    // A point at or behind the eye plane (w <= 0) is not drawn.
    if (clip.w() <= 0.0)
        return;
    // Maps normalised coordinates to window pixels, rounded to a whole pixel: x_ndc 0 on an
    // 800-wide viewport at x 0 gives 400.
    const double px = std::floor(vp->x() + (clip.x() / clip.w() + 1.0) * 0.5 * vp->width() + 0.5);
    const double py = std::floor(vp->y() + (clip.y() / clip.w() + 1.0) * 0.5 * vp->height() + 0.5);
    const osg::BoundingBox bb = m_geode->getBoundingBox();
    if (!bb.valid())
        return;
    // The geode's pixel box is moved to the anchor. Only a placemark lying entirely outside the
    // viewport is skipped; one that is partly visible is kept.
    const float xmin = static_cast<float>(px + bb.xMin()), xmax = static_cast<float>(px + bb.xMax());
    const float ymin = static_cast<float>(py + bb.yMin()), ymax = static_cast<float>(py + bb.yMax());
    if (xmax < vp->x() || ymax < vp->y() || xmin > vp->x() + vp->width() || ymin > vp->y() + vp->height())
        return;

    m_tag->shown = true;
    m_tag->range = (m_world - eye).length();
    m_tag->xmin = xmin;
    m_tag->xmax = xmax;
    m_tag->ymin = ymin;
    m_tag->ymax = ymax;

    // An orthographic projection over the viewport, with the anchor as an absolute model-view
    // translation, makes one drawable unit one pixel.
    osg::ref_ptr<osg::RefMatrix> proj = new osg::RefMatrix(
        osg::Matrixd::ortho2D(vp->x(), vp->x() + vp->width(), vp->y(), vp->y() + vp->height()));
    osg::ref_ptr<osg::RefMatrix> model = new osg::RefMatrix(osg::Matrixd::translate(px, py, 0.0));
    // The pixel-space drawables must not take part in the near/far planes of the 3-D view.
    const osg::CullSettings::ComputeNearFarMode mode = cv->getComputeNearFarMode();
    cv->setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    cv->pushProjectionMatrix(proj.get());
    cv->pushModelViewMatrix(model.get(), osg::Transform::ABSOLUTE_RF);
    m_geode->accept(nv);
    cv->popModelViewMatrix();
    cv->popProjectionMatrix();
    // Restores the previous mode so later nodes compute near and far as before.
    cv->setComputeNearFarMode(mode);
}

} // namespace globe
