#include "typed_values.h"

#include <cmath>
#include <limits>

namespace typed {

int IntOf(const QString& text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

float FloatOf(const QString& text)
{
    bool ok = false;
    const float v = text.trimmed().toFloat(&ok);
    return ok ? v : 0.0f;
}

bool Int16Of(const QString& text, int16_t* out)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok, 10);
    if (!ok) {
        // Not a number at all: lenient 0, unless it is a number too long for 64 bits.
        bool isDouble = false;
        text.trimmed().toDouble(&isDouble);
        if (isDouble && !text.trimmed().contains('.') && !text.trimmed().contains('e', Qt::CaseInsensitive))
            return false;
        *out = 0;
        return true;
    }
    if (v < std::numeric_limits<int16_t>::min() || v > std::numeric_limits<int16_t>::max())
        return false;
    *out = static_cast<int16_t>(v);
    return true;
}

bool ByteOf(const QString& text, uint8_t* out)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok, 10);
    if (!ok) {
        bool isDouble = false;
        text.trimmed().toDouble(&isDouble);
        if (isDouble && !text.trimmed().contains('.') && !text.trimmed().contains('e', Qt::CaseInsensitive))
            return false;
        *out = 0;
        return true;
    }
    if (v < 0 || v > 255)
        return false;
    *out = static_cast<uint8_t>(v);
    return true;
}

bool ScaledInt16Of(const QString& text, float scale, int16_t* out)
{
    const float product = FloatOf(text) * scale;  // single precision, as the payload expects
    if (!std::isfinite(product))
        return false;
    const float t = std::trunc(product);
    if (t < -32768.0f || t > 32767.0f)
        return false;
    *out = static_cast<int16_t>(t);
    return true;
}

bool ScaledInt32Of(const QString& text, double scale, int32_t* out)
{
    const double product = static_cast<double>(FloatOf(text)) * scale;
    if (!std::isfinite(product))
        return false;
    const double t = std::trunc(product);
    if (t < -2147483648.0 || t > 2147483647.0)
        return false;
    *out = static_cast<int32_t>(t);
    return true;
}

bool GeoDegreesOf(const QString& text, double limit, int32_t* out, bool viaFloat)
{
    bool ok = false;
    const double typedDeg = text.trimmed().toDouble(&ok);
    const double deg = viaFloat ? static_cast<double>(FloatOf(text)) : (ok ? typedDeg : 0.0);
    if (!std::isfinite(deg) || deg < -limit || deg > limit)
        return false;
    *out = static_cast<int32_t>(std::trunc(deg * 1e7));
    return true;
}

bool ScanWordOf(const QString& speedText, int modeIndex, uint16_t* out)
{
    const qlonglong s = static_cast<qlonglong>(IntOf(speedText)) * 10;
    if (s < -16384 || s > 16383)
        return false;
    uint32_t bits = static_cast<uint32_t>(s) & 0x7FFFu;  // 15-bit two's complement
    bits |= static_cast<uint32_t>(modeIndex & 1) << 15;
    *out = static_cast<uint16_t>(bits);
    return true;
}

}  // namespace typed
