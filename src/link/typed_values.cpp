#include "typed_values.h"

#include "link_frames.h"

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

namespace {

// int of the text within lo..hi. A text that is not a number counts as 0; a number outside the
// range, or one too long for 64 bits, is refused.
bool IntInRange(const QString& text, qlonglong lo, qlonglong hi, qlonglong* out)
{
    const QString t = text.trimmed();
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, 10);
    if (!ok) {
        bool isDouble = false;
        t.toDouble(&isDouble);
        if (isDouble && !t.contains('.') && !t.contains('e', Qt::CaseInsensitive))
            return false;
        *out = 0;
        return true;
    }
    if (v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

}  // namespace

bool Int16Of(const QString& text, int16_t* out)
{
    qlonglong v = 0;
    if (!IntInRange(text, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max(), &v))
        return false;
    *out = static_cast<int16_t>(v);
    return true;
}

bool ByteOf(const QString& text, uint8_t* out)
{
    qlonglong v = 0;
    if (!IntInRange(text, 0, 255, &v))
        return false;
    *out = static_cast<uint8_t>(v);
    return true;
}

bool ScaledInt16Of(const QString& text, float scale, int16_t* out)
{
    const float product = FloatOf(text) * scale;  // single precision, as the payload expects
    return wire::ScaleToInt16(static_cast<double>(product), 1.0, out);
}

bool GeoDegreesOf(const QString& text, double limit, int32_t* out)
{
    bool ok = false;
    const double deg = text.trimmed().toDouble(&ok);
    return wire::DegreesToE7(ok ? deg : 0.0, limit, out);
}

bool ScanWordOf(const QString& speedText, int modeIndex, uint16_t* out)
{
    return MakeScanWord(IntOf(speedText), modeIndex, out);
}

}  // namespace typed
