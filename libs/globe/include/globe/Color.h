#pragma once
// Colours of map symbols: RGBA in 0..1, named values and HTML-style "#rrggbb[aa]" strings.
#include <osg/Vec4f>

#include <string>

namespace globe {

namespace Color {
const osg::Vec4f White(1.f, 1.f, 1.f, 1.f);
const osg::Vec4f Black(0.f, 0.f, 0.f, 1.f);
const osg::Vec4f Gray(0.5f, 0.5f, 0.5f, 1.f);
const osg::Vec4f Red(1.f, 0.f, 0.f, 1.f);
const osg::Vec4f Green(0.f, 1.f, 0.f, 1.f);
const osg::Vec4f Blue(0.f, 0.f, 1.f, 1.f);
const osg::Vec4f Yellow(1.f, 1.f, 0.f, 1.f);
const osg::Vec4f Teal(0.f, 0.5f, 0.5f, 1.f);

inline osg::Vec4f withAlpha(const osg::Vec4f &c, float a) { return osg::Vec4f(c.r(), c.g(), c.b(), a); }
// "#rrggbb" or "#rrggbbaa" (the '#' optional). Anything else gives `fallback`.
osg::Vec4f fromHtml(const std::string &html, const osg::Vec4f &fallback = Black);
} // namespace Color

} // namespace globe
