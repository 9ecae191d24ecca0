/*
 * Implements on-screen controls that are measured bottom-up, laid out top-down and drawn by a
 * ControlCanvas. measure and contentSize report natural sizes, and layout places each control in a
 * rectangle whose y grows downward, then calls layoutContent. draw flips those rectangles into
 * bottom-up GL coordinates and adds quads and text to the canvas's single geode. Any setter calls
 * dirty, which climbs to the root control and marks its canvas. The canvas then relays out and
 * redraws during the next cull pass. Input comes through CanvasEventHandler, which hit-tests from
 * the last-added control down and fires a click when a press and its release land on the same
 * control.
 */
#include <globe/Controls.h>

#include "annot_common.h"

#include <osg/Geometry>
#include <osg/LineWidth>
#include <osgUtil/CullVisitor>
#include <osgViewer/View>

#include <algorithm>
#include <cmath>

namespace globe {

namespace {

using detail::screenQuad;

// A border of `bw` pixels inside the rectangle.
void addBorder(osg::Geode *geode, float x, float y, float w, float h, float bw, const osg::Vec4f &color)
{
    // Nothing is drawn for a transparent colour, a zero border width or an empty rectangle.
    if (color.a() <= 0.f || bw <= 0.f || w <= 0.f || h <= 0.f)
        return;
    // The border is capped at half the smaller side. For example, w 10, h 4 and bw 3 give bw 2, so
    // the top and bottom strips meet and the side strips have zero height.
    bw = std::min({bw, w / 2, h / 2});
    // The two horizontal strips span the full width. The side strips fit between them so that no
    // corner is covered twice.
    geode->addDrawable(screenQuad(x, y, w, bw, color));
    geode->addDrawable(screenQuad(x, y + h - bw, w, bw, color));
    geode->addDrawable(screenQuad(x, y + bw, bw, h - 2 * bw, color));
    geode->addDrawable(screenQuad(x + w - bw, y + bw, bw, h - 2 * bw, color));
}

// Where a control of extent `size` goes in a span [start, start + avail) given its alignment.
float alignIn(Alignment a, float start, float avail, float size, float pos, bool vertical)
{
    // Layout rectangles grow downward, so along the vertical axis "top" is the low end.
    const Alignment lowEnd = vertical ? ALIGN_TOP : ALIGN_LEFT;
    const Alignment highEnd = vertical ? ALIGN_BOTTOM : ALIGN_RIGHT;
    if (a == ALIGN_CENTER)
        return start + (avail - size) / 2;
    if (a == highEnd)
        return start + avail - size;
    if (a == lowEnd)
        return start;
    // Any other alignment, including ALIGN_NONE, places the control at its explicit position,
    // offset from the span's start. For example, start 10 and pos.x 5 give 15.
    return start + pos;
}

class CanvasEventHandler : public osgGA::GUIEventHandler {
public:
    explicit CanvasEventHandler(ControlCanvas *c) : m_canvas(c) {}
    bool handle(const osgGA::GUIEventAdapter &ea, osgGA::GUIActionAdapter &) override
    {
        // An event already handled before this handler runs is left to the rest of the chain.
        if (ea.getHandled())
            return false;
        osg::ref_ptr<ControlCanvas> c;
        if (!m_canvas.lock(c) || !c->handleEvent(ea))
            return false;
        // Consumed: besides the handled flag (which the handlers after this one may not check),
        // the event is retired, so no later handler and no camera manipulator acts on it.
        const_cast<osgGA::GUIEventAdapter &>(ea).setEventType(osgGA::GUIEventAdapter::NONE);
        return true;
    }
    using osgGA::GUIEventHandler::handle;

private:
    // The handler holds the canvas weakly, so a removed canvas simply stops receiving events.
    osg::observer_ptr<ControlCanvas> m_canvas;
};

} // namespace

// ------------------------------------------------------------------------------------------ handler

void ControlEventHandler::onClick(Control *, const osg::Vec2f &, int) {}
void ControlEventHandler::onValueChanged(Control *, bool) {}

// ------------------------------------------------------------------------------------------ control

Control::Control() = default;
Control::~Control() = default;

void Control::dirty()
{
    // Only the root of a control tree holds a canvas pointer. A tree not attached to a canvas
    // marks nothing.
    Control *top = this;
    while (top->m_parent)
        top = top->m_parent;
    if (top->m_canvas)
        top->m_canvas->markDirty();
}

void Control::setVisible(bool on) { m_visible = on; dirty(); }
void Control::setHorizAlign(Alignment a) { m_halign = a; dirty(); }
void Control::setVertAlign(Alignment a) { m_valign = a; dirty(); }
void Control::setPosition(float x, float y) { m_pos.set(x, y); dirty(); }
void Control::setMargin(const Gutter &g) { m_margin = g; dirty(); }
void Control::setPadding(const Gutter &g) { m_padding = g; dirty(); }
void Control::setWidth(float w) { m_width = w; dirty(); }
void Control::setHeight(float h) { m_height = h; dirty(); }
void Control::setHorizFill(bool on, float minimum) { m_hfill = on; m_hfillMin = minimum; dirty(); }
void Control::setVertFill(bool on, float minimum) { m_vfill = on; m_vfillMin = minimum; dirty(); }
void Control::setBackColor(const osg::Vec4f &c) { m_back = c; dirty(); }
void Control::setForeColor(const osg::Vec4f &c) { m_fore = c; dirty(); }
void Control::setBorderColor(const osg::Vec4f &c) { m_border = c; dirty(); }
void Control::setBorderWidth(float w) { m_borderWidth = w; dirty(); }

void Control::addEventHandler(ControlEventHandler *h)
{
    if (h)
        m_handlers.push_back(h);
}

// The natural size is an explicit width or height where one is set (>= 0). Otherwise it is the
// content size plus the padding. An invisible control measures 0 by 0, so it takes no room in a
// box.
osg::Vec2f Control::measure() const
{
    if (!m_visible)
        return osg::Vec2f(0, 0);
    const osg::Vec2f content = contentSize();
    return osg::Vec2f(m_width >= 0 ? m_width : content.x() + m_padding.x(),
                      m_height >= 0 ? m_height : content.y() + m_padding.y());
}

// Places this control inside `space`, then lays out its content inside the padding. For example, a
// space width of 200, a margin x() of 10 and horizontal fill with a minimum of 50 give w = 190.
// Positions are rounded to whole pixels.
void Control::layout(const ControlRect &space, Alignment defaultH, Alignment defaultV)
{
    const osg::Vec2f size = measure();
    float w = size.x(), h = size.y();
    const float availW = std::max(0.f, space.width - m_margin.x());
    const float availH = std::max(0.f, space.height - m_margin.y());
    if (m_hfill)
        w = std::max(availW, m_hfillMin);
    if (m_vfill)
        h = std::max(availH, m_vfillMin);
    // The control's own alignment wins. The parent's default is used only when the control's
    // alignment is ALIGN_NONE.
    const Alignment ha = m_halign != ALIGN_NONE ? m_halign : defaultH;
    const Alignment va = m_valign != ALIGN_NONE ? m_valign : defaultV;
    m_rect.x = std::round(alignIn(ha, space.x + m_margin.left, availW, w, m_pos.x(), false));
    m_rect.y = std::round(alignIn(va, space.y + m_margin.top, availH, h, m_pos.y(), true));
    m_rect.width = w;
    m_rect.height = h;
    ControlRect inner;
    inner.x = m_rect.x + m_padding.left;
    inner.y = m_rect.y + m_padding.top;
    inner.width = std::max(0.f, w - m_padding.x());
    inner.height = std::max(0.f, h - m_padding.y());
    layoutContent(inner);
}

void Control::draw(osg::Geode *geode, float canvasHeight) const
{
    if (!m_visible || m_rect.width <= 0.f || m_rect.height <= 0.f)
        return;
    // Converts the top-down layout y to a GL y measured from the bottom. For example, a canvas
    // height of 600, y 10 and height 30 give glY 560.
    const float glY = canvasHeight - m_rect.y - m_rect.height;
    if (m_back.a() > 0.f)
        geode->addDrawable(screenQuad(m_rect.x, glY, m_rect.width, m_rect.height, m_back));
    addBorder(geode, m_rect.x, glY, m_rect.width, m_rect.height, m_borderWidth, m_border);
    ControlRect inner;
    inner.x = m_rect.x + m_padding.left;
    // In GL coordinates the inner rectangle starts above the bottom padding, not below the top
    // padding.
    inner.y = glY + m_padding.bottom;
    inner.width = std::max(0.f, m_rect.width - m_padding.x());
    inner.height = std::max(0.f, m_rect.height - m_padding.y());
    drawContent(geode, inner);
}

// Coordinates are top-down pixels, as produced by ControlCanvas::handleEvent. A control that is
// not interactive never captures a click.
Control *Control::hit(float x, float y)
{
    if (!m_visible || !m_rect.contains(x, y))
        return nullptr;
    return isInteractive() ? this : nullptr;
}

void Control::fireClick(const osg::Vec2f &pos, int buttonMask)
{
    // The handler list is copied, so a handler that adds or removes handlers during the call does
    // not disturb this loop.
    osg::ref_ptr<Control> keep(this); // a handler may drop the last reference elsewhere
    const auto handlers = m_handlers;
    for (const auto &h : handlers)
        h->onClick(this, pos, buttonMask);
}

// ------------------------------------------------------------------------------------------ label

LabelControl::LabelControl(const std::string &text, float fontSize, const osg::Vec4f &color)
    : m_text(text), m_fontSize(fontSize)
{
    m_fore = color;
}

void LabelControl::setText(const std::string &utf8)
{
    // Setting the same text again does nothing, so it triggers no relayout.
    if (utf8 == m_text)
        return;
    m_text = utf8;
    dirty();
}

void LabelControl::setFontSize(float px) { m_fontSize = px; dirty(); }
void LabelControl::setHaloColor(const osg::Vec4f &c) { m_halo = c; dirty(); }

osg::Vec2f LabelControl::contentSize() const
{
    // The line height is 1.25 times the font size, rounded up. For example, 14 px gives 17.5,
    // which rounds to 18. Empty text still reserves one line.
    const float lineH = std::ceil(m_fontSize * 1.25f);
    if (m_text.empty())
        return osg::Vec2f(0, lineH);
    // Layout asks several times per pass; measuring builds the glyph layout, so keep the result.
    if (m_measuredText != m_text || m_measuredSize != m_fontSize) {
        const osg::BoundingBox bb =
            detail::measureText(m_text, m_fontSize, osg::Vec3(), osgText::Text::LEFT_BASE_LINE);
        // A negative left bearing (xMin < 0) is added to the width so that the whole glyph run
        // fits.
        m_measuredWidth = bb.valid() ? std::ceil(bb.xMax() - std::min(0.f, bb.xMin())) : 0.f;
        m_measuredText = m_text;
        m_measuredSize = m_fontSize;
    }
    // A halo adds one pixel on each side. drawContent shifts the text right by the matching 1 px.
    return osg::Vec2f(m_measuredWidth + (m_halo.a() > 0.f ? 2.f : 0.f), lineH);
}

void LabelControl::drawContent(osg::Geode *geode, const ControlRect &inner) const
{
    // Baseline so that the capitals sit centred in the line.
    const float baseline = std::round(inner.y + inner.height / 2 - 0.36f * m_fontSize);
    const float x = inner.x + (m_halo.a() > 0.f ? 1.f : 0.f);
    detail::addText(geode, m_text, m_fontSize, m_fore, m_halo, osg::Vec3(x, baseline, 0),
                    osgText::Text::LEFT_BASE_LINE);
}

// ------------------------------------------------------------------------------------------ image

ImageControl::ImageControl(osg::Image *image) : m_image(image)
{
    // An image needs positive width (s) and height (t) to be shown.
    if (!m_image || m_image->s() <= 0 || m_image->t() <= 0)
        m_visible = false; // nothing to show: no room taken, nothing drawn, no clicks
}

osg::ref_ptr<ImageControl> ImageControl::fromFile(const std::string &path)
{
    // Returns null when the image cannot be loaded, so callers must check before adding the
    // control.
    osg::Image *img = detail::cachedImage(path);
    if (!img)
        return nullptr;
    return new ImageControl(img);
}

osg::Vec2f ImageControl::contentSize() const
{
    if (!m_image)
        return osg::Vec2f(0, 0);
    // The natural size is the image's pixel size. An explicit width or height stretches it in
    // drawContent.
    return osg::Vec2f(m_image->s(), m_image->t());
}

void ImageControl::drawContent(osg::Geode *geode, const ControlRect &inner) const
{
    if (!m_image || inner.width <= 0.f || inner.height <= 0.f)
        return;
    geode->addDrawable(detail::imageQuad(m_image.get(), inner.x, inner.y, inner.width, inner.height));
}

// ------------------------------------------------------------------------------------------ check box

CheckBoxControl::CheckBoxControl(bool checked, float size) : m_value(checked), m_size(size) {}

// Handlers hear onValueChanged only on a real change. The control is marked dirty before they run,
// and the control is kept alive across the calls.
void CheckBoxControl::setValue(bool checked)
{
    if (checked == m_value)
        return;
    m_value = checked;
    dirty();
    osg::ref_ptr<Control> keep(this);
    const auto handlers = m_handlers;
    for (const auto &h : handlers)
        h->onValueChanged(this, m_value);
}

void CheckBoxControl::fireClick(const osg::Vec2f &pos, int buttonMask)
{
    osg::ref_ptr<Control> keep(this);
    // The value is toggled before the click handlers run, so onClick already sees the new state.
    setValue(!m_value);
    Control::fireClick(pos, buttonMask);
}

void CheckBoxControl::drawContent(osg::Geode *geode, const ControlRect &inner) const
{
    // The box is a square centred in the inner rectangle. For example, a 30 by 20 inner area gives
    // s = 20, shifted right by 5.
    const float s = std::min(inner.width, inner.height);
    const float x = inner.x + (inner.width - s) / 2, y = inner.y + (inner.height - s) / 2;
    // Box: translucent dark when off, accent blue when on; the outline in the fore colour.
    geode->addDrawable(screenQuad(x, y, s, s, m_value ? osg::Vec4f(0.18f, 0.44f, 0.82f, 1.f)
                                                 : osg::Vec4f(0.f, 0.f, 0.f, 0.35f)));
    // The outline thickness scales with the box at s / 9, but is never thinner than 1 px.
    addBorder(geode, x, y, s, s, std::max(1.f, s / 9), m_fore);
    if (!m_value)
        return;
    // The tick is a three-point line strip placed at fixed fractions of the box.
    osg::ref_ptr<osg::Geometry> tick = new osg::Geometry;
    // layoutFor clears and rebuilds the drawables on every layout pass, so no display list is
    // compiled for them.
    tick->setUseDisplayList(false);
    osg::ref_ptr<osg::Vec3Array> v = new osg::Vec3Array;
    v->push_back(osg::Vec3(x + s * 0.24f, y + s * 0.52f, 0));
    v->push_back(osg::Vec3(x + s * 0.43f, y + s * 0.30f, 0));
    v->push_back(osg::Vec3(x + s * 0.77f, y + s * 0.72f, 0));
    tick->setVertexArray(v);
    osg::ref_ptr<osg::Vec4Array> c = new osg::Vec4Array;
    c->push_back(osg::Vec4f(1, 1, 1, 1));
    tick->setColorArray(c, osg::Array::BIND_OVERALL);
    tick->addPrimitiveSet(new osg::DrawArrays(GL_LINE_STRIP, 0, 3));
    tick->getOrCreateStateSet()->setAttributeAndModes(new osg::LineWidth(std::max(1.5f, s / 7)));
    tick->getOrCreateStateSet()->setMode(GL_LINE_SMOOTH, osg::StateAttribute::ON);
    geode->addDrawable(tick);
}

// ------------------------------------------------------------------------------------------ frame

Frame::Frame()
{
    // A frame starts with a half-transparent black background. setBackColor replaces it.
    m_back = osg::Vec4f(0, 0, 0, 0.5f);
}

// ------------------------------------------------------------------------------------------ containers

Container::~Container()
{
    // Children are detached so that they no longer point at this container once it is gone.
    for (auto &c : m_children)
        c->setParent(nullptr);
}

void Container::addControl(Control *c)
{
    // A null control or one already parented here is ignored, so no child appears twice.
    if (!c || c->parent() == this)
        return;
    m_children.push_back(c);
    c->setParent(this);
    dirty();
}

void Container::removeControl(Control *c)
{
    // Removing a control that is not a child does nothing and marks nothing dirty.
    auto it = std::find(m_children.begin(), m_children.end(), c);
    if (it == m_children.end())
        return;
    (*it)->setParent(nullptr);
    m_children.erase(it);
    dirty();
}

void Container::clearControls()
{
    for (auto &c : m_children)
        c->setParent(nullptr);
    m_children.clear();
    dirty();
}

void Container::setSpacing(float s) { m_spacing = s; dirty(); }
void Container::setChildVertAlign(Alignment a) { m_childV = a; dirty(); }
void Container::setChildHorizAlign(Alignment a) { m_childH = a; dirty(); }

void Container::draw(osg::Geode *geode, float canvasHeight) const
{
    if (!m_visible)
        return;
    // The container's own background and border go first, then the children in order, so later
    // children are drawn over earlier ones.
    Control::draw(geode, canvasHeight);
    for (const auto &c : m_children)
        c->draw(geode, canvasHeight);
}

Control *Container::hit(float x, float y)
{
    if (!m_visible || !m_rect.contains(x, y))
        return nullptr;
    // Children are tested last-first, matching the draw order, so the topmost child wins. The
    // container itself catches the click only when no child does.
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
        if (Control *c = (*it)->hit(x, y))
            return c;
    return isInteractive() ? this : nullptr;
}

// For example, a VBox with visible children 20 and 30 high, no margins and a spacing of 5 measures
// 20 + 30 + 5 = 55 high, with the widest child's width.
osg::Vec2f Container::stackedSize(bool horizontal) const
{
    // Along: the children's extents and the gaps between them; across: the largest child.
    const int along = horizontal ? 0 : 1, across = 1 - along;
    osg::Vec2f size(0, 0);
    int n = 0;
    for (const auto &c : m_children) {
        if (!c->visible())
            continue;
        const osg::Vec2f s = c->measure() + osg::Vec2f(c->margin().x(), c->margin().y());
        size[along] += s[along];
        size[across] = std::max(size[across], s[across]);
        ++n;
    }
    if (n > 1)
        size[along] += m_spacing * (n - 1);
    return size;
}

void Container::layoutStacked(const ControlRect &inner, bool horizontal)
{
    float pos = horizontal ? inner.x : inner.y;
    // Invisible children take neither a slot nor a spacing gap, matching stackedSize.
    for (const auto &c : m_children) {
        if (!c->visible())
            continue;
        // Each child gets its own extent along the box and the box's whole extent across it.
        ControlRect slot = inner;
        if (horizontal) {
            slot.x = pos;
            slot.width = c->measure().x() + c->margin().x();
            // Along a row each child sits at its slot's left edge. Vertically it uses the
            // container's child alignment, or the top when none is set.
            c->layout(slot, ALIGN_LEFT, m_childV != ALIGN_NONE ? m_childV : ALIGN_TOP);
            pos += slot.width + m_spacing;
        } else {
            slot.y = pos;
            slot.height = c->measure().y() + c->margin().y();
            // Along a column each child sits at its slot's top. Horizontally it uses the
            // container's child alignment, or the left when none is set.
            c->layout(slot, m_childH != ALIGN_NONE ? m_childH : ALIGN_LEFT, ALIGN_TOP);
            pos += slot.height + m_spacing;
        }
    }
}

osg::Vec2f HBox::contentSize() const { return stackedSize(true); }
void HBox::layoutContent(const ControlRect &inner) { layoutStacked(inner, true); }
osg::Vec2f VBox::contentSize() const { return stackedSize(false); }
void VBox::layoutContent(const ControlRect &inner) { layoutStacked(inner, false); }

// ------------------------------------------------------------------------------------------ canvas

ControlCanvas::ControlCanvas()
{
    // Draws after the main scene with its own identity view. The clear mask of 0 keeps the scene's
    // colour and depth.
    setRenderOrder(osg::Camera::POST_RENDER, 1000);
    setReferenceFrame(osg::Transform::ABSOLUTE_RF);
    setViewMatrix(osg::Matrixd::identity());
    // The 0..1 ortho is only a placeholder until layoutFor sets it to the viewport's pixel size.
    setProjectionMatrixAsOrtho2D(0, 1, 0, 1);
    setClearMask(0);
    setAllowEventFocus(false);
    setComputeNearFarMode(osg::CullSettings::DO_NOT_COMPUTE_NEAR_FAR);
    // Culling is off because the controls live in pixel space, not in the scene's world.
    setCullingActive(false);
    setDataVariance(osg::Object::DYNAMIC);
    detail::setScreenSpaceState(getOrCreateStateSet());
    m_geode = new osg::Geode;
    m_geode->setDataVariance(osg::Object::DYNAMIC);
    m_geode->setCullingActive(false);
    addChild(m_geode);
}

ControlCanvas::~ControlCanvas()
{
    for (auto &c : m_controls)
        c->setCanvas(nullptr);
}

// Returns the canvas already among the scene root's direct children, or creates one. A new canvas
// is added to the root group, or, when the scene data is not a group, a new root wraps the old
// scene and the canvas.
ControlCanvas *ControlCanvas::get(osgViewer::View *view)
{
    if (!view)
        return nullptr;
    osg::Node *data = view->getSceneData();
    osg::Group *group = data ? data->asGroup() : nullptr;
    if (group) {
        for (unsigned i = 0; i < group->getNumChildren(); ++i)
            if (auto *c = dynamic_cast<ControlCanvas *>(group->getChild(i)))
                return c;
    }
    osg::ref_ptr<ControlCanvas> canvas = new ControlCanvas;
    // The view is kept weakly so that markDirty can ask it to redraw.
    canvas->m_view = view;
    if (group) {
        group->addChild(canvas);
    } else {
        osg::ref_ptr<osg::Group> root = new osg::Group;
        if (data)
            root->addChild(data);
        root->addChild(canvas);
        view->setSceneData(root);
    }
    // The event handler is pushed to the front, so it sees input before the view's other handlers
    // and can retire events on controls.
    view->getEventHandlers().push_front(new CanvasEventHandler(canvas));
    return canvas.get();
}

void ControlCanvas::addControl(Control *c)
{
    // A null control or one already on the canvas is ignored.
    if (!c || std::find(m_controls.begin(), m_controls.end(), c) != m_controls.end())
        return;
    m_controls.push_back(c);
    c->setCanvas(this);
    markDirty();
}

void ControlCanvas::removeControl(Control *c)
{
    auto it = std::find(m_controls.begin(), m_controls.end(), c);
    if (it == m_controls.end())
        return;
    (*it)->setCanvas(nullptr);
    m_controls.erase(it);
    markDirty();
}

void ControlCanvas::markDirty()
{
    m_dirty = true;
    // A frame and a redraw are both requested, so a view that renders only on demand still shows
    // the change.
    detail::requestFrame(this);
    osg::ref_ptr<osgViewer::View> view;
    if (m_view.lock(view))
        view->requestRedraw();
}

// Each root control is laid out over the whole canvas. Then every drawable is thrown away and
// rebuilt, and the projection is matched to the pixel size.
void ControlCanvas::layoutFor(float width, float height)
{
    m_w = std::max(0.f, width);
    m_h = std::max(0.f, height);
    ControlRect all;
    all.width = m_w;
    all.height = m_h;
    for (auto &c : m_controls)
        c->layout(all, ALIGN_NONE, ALIGN_NONE);
    m_geode->removeDrawables(0, m_geode->getNumDrawables());
    for (auto &c : m_controls)
        c->draw(m_geode.get(), m_h);
    // The projection size is held at 1 or more, so a zero-sized canvas still gets a valid ortho
    // matrix.
    setProjectionMatrixAsOrtho2D(0, std::max(1.f, m_w), 0, std::max(1.f, m_h));
    m_dirty = false;
}

void ControlCanvas::accept(osg::NodeVisitor &nv)
{
    // Rays and boxes cast into the scene look for things in the world; the controls are found by
    // the canvas's own hit-testing (controlAt), never as intersections in pixel space.
    if (nv.getVisitorType() == osg::NodeVisitor::INTERSECTION_VISITOR)
        return;
    // Layout runs lazily during cull, where the real viewport is known. It reruns when the canvas
    // is dirty or its size has changed.
    if (nv.getVisitorType() == osg::NodeVisitor::CULL_VISITOR) {
        auto *cv = static_cast<osgUtil::CullVisitor *>(&nv);
        const osg::Viewport *vp = cv->getViewport();
        if (vp && vp->width() > 0 && vp->height() > 0) {
            const float w = static_cast<float>(vp->width()), h = static_cast<float>(vp->height());
            // The canvas adopts the main camera's viewport so that its pixel space matches the
            // window.
            if (!getViewport() || getViewport()->x() != vp->x() || getViewport()->y() != vp->y() ||
                getViewport()->width() != vp->width() || getViewport()->height() != vp->height())
                setViewport(vp->x(), vp->y(), vp->width(), vp->height());
            if (m_dirty || w != m_w || h != m_h)
                layoutFor(w, h);
        } else {
            return; // nothing to draw into
        }
    }
    osg::Camera::accept(nv);
}

Control *ControlCanvas::controlAt(float x, float y) const
{
    // Top-level controls are tested last-added first, because later ones are drawn on top.
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it)
        if (Control *c = (*it)->hit(x, y))
            return c;
    return nullptr;
}

bool ControlCanvas::handleEvent(const osgGA::GUIEventAdapter &ea)
{
    // A hidden canvas (node mask 0) or one not yet laid out consumes nothing.
    if (getNodeMask() == 0 || m_w <= 0.f || m_h <= 0.f)
        return false;
    // Converts normalized coordinates from [-1, 1] into top-down pixels. For example, with m_w
    // 800, an x of 0 gives 400, and with any m_h, a y of 1 gives 0, the top row.
    const float x = (ea.getXnormalized() + 1.f) * 0.5f * m_w;
    const float y = m_h - (ea.getYnormalized() + 1.f) * 0.5f * m_h;
    switch (ea.getEventType()) {
    case osgGA::GUIEventAdapter::PUSH: {
        // A press only counts on an interactive control. A press elsewhere falls through to the
        // camera.
        Control *c = controlAt(x, y);
        if (!c)
            return false;
        m_pressed = c;
        m_pressedButton = ea.getButton();
        return true;
    }
    case osgGA::GUIEventAdapter::DRAG:
        // Drags are swallowed while a control is held, so the map does not pan under a pressed
        // button.
        return m_pressed.valid();
    case osgGA::GUIEventAdapter::RELEASE: {
        if (!m_pressed.valid())
            return false;
        osg::ref_ptr<Control> pressed = m_pressed;
        m_pressed = nullptr;
        // A click fires only if the release is over the same control. The position passed is
        // relative to the control's top-left corner. The release is consumed either way.
        if (controlAt(x, y) == pressed.get()) {
            const ControlRect &r = pressed->rect();
            pressed->fireClick(osg::Vec2f(x - r.x, y - r.y), m_pressedButton);
        }
        return true;
    }
    case osgGA::GUIEventAdapter::DOUBLECLICK:
        // Double clicks on a control are consumed so that they do not reach the camera.
        return controlAt(x, y) != nullptr;
    default:
        return false;
    }
}

} // namespace globe
