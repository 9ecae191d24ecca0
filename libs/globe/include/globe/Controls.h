#pragma once
// On-screen controls drawn over the globe: labels, images, check boxes, frames and boxes that lay
// themselves out on a canvas the size of the view, with click handlers.
//
// Coordinates: control rectangles are canvas pixels with the origin at the TOP-LEFT corner of the
// view and y growing downwards (as the operator reads the screen); the canvas converts them to GL
// window coordinates when it draws.
//
// Threads and lifetimes: every call runs on the thread that renders the view (the GUI thread of
// the map widget). Controls are reference counted; a container or the canvas holds its children,
// a child keeps only a plain pointer to its parent. Changing a control marks the canvas for a new
// layout, done at the next cull of the canvas (the viewport is known only then), and asks the view
// for a new frame. A control that fails to get its data (an image file that cannot be read) is
// never half-built: ImageControl::fromFile returns null.
#include <osg/Camera>
#include <osg/Geode>
#include <osg/Image>
#include <osg/Vec2f>
#include <osg/Vec4f>
#include <osg/observer_ptr>
#include <osg/ref_ptr>
#include <osgGA/GUIEventHandler>

#include <string>
#include <vector>

namespace osgViewer { class View; }

namespace globe {

class Control;
class ControlCanvas;

// Alignment of a control in the space its parent gives it. Horizontal values are NONE, LEFT,
// CENTER, RIGHT; vertical values NONE, TOP, CENTER, BOTTOM. NONE places the control at its own
// position (setPosition; default 0, 0 = top-left).
enum Alignment { ALIGN_NONE = 0, ALIGN_LEFT = 1, ALIGN_CENTER = 2, ALIGN_RIGHT = 3, ALIGN_TOP = 4,
                 ALIGN_BOTTOM = 5 };

// Space on the four sides of a control, pixels.
struct Gutter {
    float top = 0, right = 0, bottom = 0, left = 0;
    Gutter() = default;
    explicit Gutter(float all) : top(all), right(all), bottom(all), left(all) {}
    Gutter(float t, float r, float b, float l) : top(t), right(r), bottom(b), left(l) {}
    float x() const { return left + right; }
    float y() const { return top + bottom; }
};

// Axis-aligned rectangle in canvas pixels (origin top-left, y down).
struct ControlRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool contains(float px, float py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
};

// Receives what happens to a control. Installed on a control with Control::addEventHandler; the
// control holds it by counted reference.
class ControlEventHandler : public osg::Referenced {
public:
    // A click (button pressed and released over the control). `pos` is the pointer in the
    // control's own pixels (origin top-left of the control), `buttonMask` the osgGA mouse-button
    // mask of the pressed button.
    virtual void onClick(Control *control, const osg::Vec2f &pos, int buttonMask);
    // A check box changed its value (by a click or setValue).
    virtual void onValueChanged(Control *control, bool value);
};

class Control : public osg::Referenced {
public:
    Control();

    void setName(const std::string &name) { m_name = name; }
    const std::string &getName() const { return m_name; }

    void setVisible(bool on);
    bool visible() const { return m_visible; }

    void setHorizAlign(Alignment a);
    void setVertAlign(Alignment a);
    Alignment horizAlign() const { return m_halign; }
    Alignment vertAlign() const { return m_valign; }

    // Position for ALIGN_NONE, pixels from the parent's top-left inner corner.
    void setPosition(float x, float y);

    void setMargin(const Gutter &g);
    void setMargin(float all) { setMargin(Gutter(all)); }
    const Gutter &margin() const { return m_margin; }
    // Default padding 2 on every side.
    void setPadding(const Gutter &g);
    void setPadding(float all) { setPadding(Gutter(all)); }
    const Gutter &padding() const { return m_padding; }

    // Fixed outer size (padding included); a negative value means the size of the content.
    void setWidth(float w);
    void setHeight(float h);
    // Stretch to the space the parent gives, never below `minimum`.
    void setHorizFill(bool on, float minimum = 0.f);
    void setVertFill(bool on, float minimum = 0.f);

    // Colours are RGBA in 0..1. A background or border with alpha 0 is not drawn.
    void setBackColor(const osg::Vec4f &c);
    void setForeColor(const osg::Vec4f &c);
    void setBorderColor(const osg::Vec4f &c);
    void setBorderWidth(float w);
    const osg::Vec4f &backColor() const { return m_back; }
    const osg::Vec4f &foreColor() const { return m_fore; }

    void addEventHandler(ControlEventHandler *h);
    const std::vector<osg::ref_ptr<ControlEventHandler>> &eventHandlers() const { return m_handlers; }
    // A control that takes clicks: it has handlers (a check box always does). A press on such a
    // control is consumed and never reaches the camera manipulator.
    virtual bool isInteractive() const { return !m_handlers.empty(); }

    // Rectangle from the last layout (canvas pixels); zero-sized before the first layout.
    const ControlRect &rect() const { return m_rect; }
    Control *parent() const { return m_parent; }

    // --- used by containers and the canvas ---
    // Outer size (padding included, margins excluded) the control wants.
    osg::Vec2f measure() const;
    // Places the control in `space` (canvas pixels, margins not yet removed). Its own alignment
    // holds; where that is ALIGN_NONE the container's default applies.
    void layout(const ControlRect &space, Alignment defaultH, Alignment defaultV);
    // Appends this control's drawables (and its children's); `canvasHeight` flips y for GL.
    virtual void draw(osg::Geode *geode, float canvasHeight) const;
    // Deepest interactive visible control containing the canvas point, or null.
    virtual Control *hit(float x, float y);
    void setParent(Control *p) { m_parent = p; }
    void setCanvas(ControlCanvas *c) { m_canvas = c; }
    // Called by the canvas when a click on this control completes.
    virtual void fireClick(const osg::Vec2f &pos, int buttonMask);

protected:
    ~Control() override;
    // Size of the content alone (without padding).
    virtual osg::Vec2f contentSize() const { return osg::Vec2f(0, 0); }
    // Draws the content into `inner` (GL window pixels, origin bottom-left).
    virtual void drawContent(osg::Geode *, const ControlRect & /*innerGl*/) const {}
    // Places the content (containers lay out children here); `inner` is in canvas pixels.
    virtual void layoutContent(const ControlRect & /*inner*/) {}
    void dirty();

    bool m_visible = true;
    Alignment m_halign = ALIGN_NONE, m_valign = ALIGN_NONE;
    osg::Vec2f m_pos;
    Gutter m_margin, m_padding{2.f}; // a little room inside every control
    float m_width = -1, m_height = -1;
    bool m_hfill = false, m_vfill = false;
    float m_hfillMin = 0, m_vfillMin = 0;
    osg::Vec4f m_back{0, 0, 0, 0}, m_fore{1, 1, 1, 1}, m_border{0, 0, 0, 0};
    float m_borderWidth = 1.f;
    std::vector<osg::ref_ptr<ControlEventHandler>> m_handlers;
    ControlRect m_rect;

private:
    std::string m_name;
    Control *m_parent = nullptr;
    ControlCanvas *m_canvas = nullptr;
};

// Text on one line, UTF-8. Default: white, 18 px, no halo.
class LabelControl : public Control {
public:
    explicit LabelControl(const std::string &text = std::string(), float fontSize = 18.f,
                          const osg::Vec4f &color = osg::Vec4f(1, 1, 1, 1));
    void setText(const std::string &utf8);
    const std::string &text() const { return m_text; }
    void setFontSize(float px);
    float fontSize() const { return m_fontSize; }
    // Outline around the glyphs; alpha 0 = none.
    void setHaloColor(const osg::Vec4f &c);

protected:
    osg::Vec2f contentSize() const override;
    void drawContent(osg::Geode *geode, const ControlRect &inner) const override;

private:
    std::string m_text;
    float m_fontSize;
    osg::Vec4f m_halo{0, 0, 0, 0};
    mutable std::string m_measuredText;
    mutable float m_measuredSize = -1.f, m_measuredWidth = 0.f;
};

// A picture at its own pixel size (or the size given with setWidth/setHeight). Built on no
// picture it stays hidden (takes no room, draws nothing).
class ImageControl : public Control {
public:
    explicit ImageControl(osg::Image *image);
    // The image of a file; null when the file is missing or unreadable (nothing to show).
    static osg::ref_ptr<ImageControl> fromFile(const std::string &path);
    osg::Image *image() const { return m_image.get(); }

protected:
    osg::Vec2f contentSize() const override;
    void drawContent(osg::Geode *geode, const ControlRect &inner) const override;

private:
    osg::ref_ptr<osg::Image> m_image;
};

// A square box with a tick when checked; a click toggles it and tells the handlers.
class CheckBoxControl : public Control {
public:
    explicit CheckBoxControl(bool checked = false, float size = 18.f);
    void setValue(bool checked);
    bool getValue() const { return m_value; }
    bool isInteractive() const override { return true; }
    void fireClick(const osg::Vec2f &pos, int buttonMask) override;

protected:
    osg::Vec2f contentSize() const override { return osg::Vec2f(m_size, m_size); }
    void drawContent(osg::Geode *geode, const ControlRect &inner) const override;

private:
    bool m_value;
    float m_size;
};

// A plain rectangle (background and border), sized with setWidth/setHeight or the fills.
class Frame : public Control {
public:
    Frame();
};

// A control that holds others.
class Container : public Control {
public:
    void addControl(Control *c);
    void removeControl(Control *c);
    void clearControls();
    const std::vector<osg::ref_ptr<Control>> &children() const { return m_children; }
    // Gap between successive children, pixels (default 4).
    void setSpacing(float s);
    // Alignment of children across the box (vertical for an HBox, horizontal for a VBox).
    void setChildVertAlign(Alignment a);
    void setChildHorizAlign(Alignment a);

    void draw(osg::Geode *geode, float canvasHeight) const override;
    Control *hit(float x, float y) override;

protected:
    ~Container() override;
    // The visible children in a row (horizontal: left to right) or a column (top to bottom),
    // `m_spacing` apart, each as long as it measures and as wide as the box across.
    osg::Vec2f stackedSize(bool horizontal) const;
    void layoutStacked(const ControlRect &inner, bool horizontal);
    std::vector<osg::ref_ptr<Control>> m_children;
    float m_spacing = 4.f;
    Alignment m_childV = ALIGN_NONE, m_childH = ALIGN_NONE;
};

// Children side by side, left to right.
class HBox : public Container {
protected:
    osg::Vec2f contentSize() const override;
    void layoutContent(const ControlRect &inner) override;
};

// Children one below the other, top to bottom.
class VBox : public Container {
protected:
    osg::Vec2f contentSize() const override;
    void layoutContent(const ControlRect &inner) override;
};

// The screen-space canvas of one view: an orthographic camera drawn after the scene, sized from
// the view's viewport at every cull. Top-level controls are aligned in the whole viewport.
// Intersection visitors (world picking) pass over it: controls are hit-tested by controlAt.
class ControlCanvas : public osg::Camera {
public:
    ControlCanvas();
    // The canvas of a view: found among the children of the view's scene data, or made, added
    // to it and wired to the view's events by a handler placed before every other handler. An
    // event a control consumes (a press on an interactive control, the drag and release that
    // follow it) is marked handled and retired (its type becomes NONE), so it reaches neither
    // the later handlers (pickers) nor the camera manipulator. When the scene data is not a
    // group, the canvas waits in a new group that becomes the scene data.
    static ControlCanvas *get(osgViewer::View *view);

    void addControl(Control *c);
    void removeControl(Control *c);
    const std::vector<osg::ref_ptr<Control>> &controls() const { return m_controls; }

    // Lays out now for a canvas of `width` x `height` pixels (the cull does this by itself).
    void layoutFor(float width, float height);
    osg::Vec2f size() const { return osg::Vec2f(m_w, m_h); }
    // Deepest interactive visible control at a canvas point (origin top-left), or null.
    Control *controlAt(float x, float y) const;

    // Handles an input event; true when a control consumed it.
    bool handleEvent(const osgGA::GUIEventAdapter &ea);

    void markDirty();
    void accept(osg::NodeVisitor &nv) override;

protected:
    ~ControlCanvas() override;

private:
    void rebuild();
    std::vector<osg::ref_ptr<Control>> m_controls;
    osg::ref_ptr<osg::Geode> m_geode;
    osg::observer_ptr<osgViewer::View> m_view;
    float m_w = 0, m_h = 0;
    bool m_dirty = true;
    osg::ref_ptr<Control> m_pressed;
    int m_pressedButton = 0;
};

} // namespace globe
