#pragma once
// Shared by the annotation and control sources: the label font, image cache and the state that
// screen-space and draped drawables need.
#include <osg/Geometry>
#include <osg/Image>
#include <osg/StateSet>
#include <osgText/Font>
#include <osgText/Text>

#include <string>

namespace globe {
namespace detail {

// The font of a label and placemark text: a bold Latin face, or one that covers CJK when the
// text needs it; each read once.
osgText::Font *labelFont(const std::string &utf8);
// A text drawable in object coordinates, one unit = one pixel.
osg::ref_ptr<osgText::Text> makeText(const std::string &utf8, float sizePx, const osg::Vec4f &color);
// Extent of a text at `pos` with `align` (pixels).
osg::BoundingBox measureText(const std::string &utf8, float sizePx, const osg::Vec3 &pos,
                             osgText::Text::AlignmentType align);
// Adds a text (and its halo: the text in the halo colour one pixel off in eight directions,
// when the halo's alpha is not 0) to a geode; every drawable gets `userData`.
void addText(osg::Geode *geode, const std::string &utf8, float sizePx, const osg::Vec4f &color,
             const osg::Vec4f &halo, const osg::Vec3 &pos, osgText::Text::AlignmentType align,
             osg::Referenced *userData = nullptr);
// An image file, read once per path and shared; null when missing or unreadable.
osg::Image *cachedImage(const std::string &path);
// Asks the view that draws `node` for one more frame: a views that renders on demand draws when
// its scene wants an update traversal, so the node gets an update callback that removes itself in
// that traversal. A node that has an update callback of its own is left alone (its view draws
// anyway).
void requestFrame(osg::Node *node);
// A filled rectangle in pixels (x, y its lower-left corner), one colour.
osg::ref_ptr<osg::Geometry> screenQuad(float x, float y, float w, float h, const osg::Vec4f &color);
// The same rectangle showing `image` (smoothly filtered, whichever way up it is stored).
osg::ref_ptr<osg::Geometry> imageQuad(osg::Image *image, float x, float y, float w, float h);
// State for flat screen-space drawing: no lighting, no depth test, blending, fixed function.
void setScreenSpaceState(osg::StateSet *ss);

} // namespace detail
} // namespace globe
