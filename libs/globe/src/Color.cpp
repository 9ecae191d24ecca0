/*
 * Parses a hex colour of six or eight digits, with an optional leading '#', into RGBA floats from
 * 0 to 1. Any other length or any non-hex character returns the caller's fallback unchanged.
 */
#include <globe/Color.h>

#include <cctype>

namespace globe {
namespace Color {

osg::Vec4f fromHtml(const std::string &html, const osg::Vec4f &fallback)
{
    std::string h = html;
    if (!h.empty() && h[0] == '#')
        h.erase(0, 1);
    if (h.size() != 6 && h.size() != 8)
        return fallback;
    // Alpha stays at 1 when only six digits (RGB) are given.
    float v[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < h.size() / 2; ++i) {
        int byte = 0;
        for (size_t k = 0; k < 2; ++k) {
            const char ch = static_cast<char>(std::tolower(static_cast<unsigned char>(h[2 * i + k])));
            int d;
            if (ch >= '0' && ch <= '9')
                d = ch - '0';
            else if (ch >= 'a' && ch <= 'f')
                d = ch - 'a' + 10;
            else
                return fallback;
            byte = byte * 16 + d;
        }
        // Two digits form one channel byte. For example, "80" gives 8 * 16 + 0 = 128, which
        // becomes 128 / 255 ≈ 0.502.
        v[i] = byte / 255.f;
    }
    return osg::Vec4f(v[0], v[1], v[2], v[3]);
}

} // namespace Color
} // namespace globe
