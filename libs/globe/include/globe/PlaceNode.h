#pragma once
// A placemark: an icon and a text at a geographic point, drawn in screen space (always facing the
// operator, constant pixel size, on top of the globe). Hidden when the point lies behind the
// Earth's horizon seen from the eye. With declutter on (the default), a placemark whose icon and
// text would overlap those of a placemark already drawn in the same frame is left out; the one of
// higher priority wins, then the one nearer the eye.
#include <globe/AnnotationNode.h>

#include <osg/Geode>
#include <osg/Image>
#include <osg/Vec2f>
#include <osg/Vec4f>

#include <string>

namespace globe {

class PlaceNode : public AnnotationNode {
public:
    // `iconPath`: an image file read once per path and shared; missing or unreadable gives a
    // placemark without icon (text only), never an error.
    PlaceNode(const GeoPoint &position, const std::string &text = std::string(),
              const std::string &iconPath = std::string());

    void setPosition(const GeoPoint &p);
    const GeoPoint &getPosition() const { return m_position; }

    void setText(const std::string &utf8);
    const std::string &getText() const { return m_text; }

    void setIconPath(const std::string &path);
    void setIconImage(osg::Image *image);
    osg::Image *getIconImage() const { return m_icon.get(); }
    // Which point of the icon sits on the position, as a fraction of its size from the
    // bottom-left: (0.5, 0.5) centre (default), (0.5, 0) bottom centre (a pin's tip).
    void setIconAnchor(const osg::Vec2f &fraction);

    void setTextColor(const osg::Vec4f &c);
    // Outline of the text; alpha 0 = none. Default dark grey.
    void setHaloColor(const osg::Vec4f &c);
    void setFontSize(float px);

    void setDeclutter(bool on);
    bool getDeclutter() const { return m_declutter; }
    void setPriority(float p);
    float getPriority() const;

    // What the last drawn frame showed of this placemark: false when it was behind the horizon,
    // outside the view or decluttered. `screenRect` gives icon and text together in window
    // pixels (origin bottom-left), valid when shown.
    bool wasShown(unsigned frameNumber) const;
    bool screenRect(float &xmin, float &ymin, float &xmax, float &ymax) const;

    void traverse(osg::NodeVisitor &nv) override;
    // A small sphere at the position (the drawables themselves are in pixels).
    osg::BoundingSphere computeBound() const override;

    struct Tag; // shared with the declutter pass

protected:
    ~PlaceNode() override;

private:
    void rebuild();
    GeoPoint m_position;
    osg::Vec3d m_world;
    std::string m_text;
    osg::ref_ptr<osg::Image> m_icon;
    osg::Vec2f m_anchor{0.5f, 0.5f};
    osg::Vec4f m_textColor{1, 1, 1, 1};
    osg::Vec4f m_haloColor{0.373f, 0.373f, 0.373f, 1.f};
    float m_fontSize = 16.f;
    bool m_declutter = true;
    osg::ref_ptr<osg::Geode> m_geode;
    osg::ref_ptr<Tag> m_tag;
};

} // namespace globe
