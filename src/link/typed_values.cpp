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

double DoubleOf(const QString& text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

qlonglong WideIntOf(const QString& text)
{
    const QString t = text.trimmed();
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, 10);
    if (ok)
        return v;
    // A number without fraction or exponent that is no 64-bit integer (too long, "inf",
    // "nan"): the nearest end, out of every field's range.
    bool isDouble = false;
    t.toDouble(&isDouble);
    if (isDouble && !t.contains('.') && !t.contains('e', Qt::CaseInsensitive))
        return t.startsWith('-') ? std::numeric_limits<qlonglong>::min() : std::numeric_limits<qlonglong>::max();
    return 0;
}

namespace {

// int of the text within lo..hi (lo and hi inside the 64-bit range). A text that is not a
// number counts as 0; a number outside the range is refused.
bool IntInRange(const QString& text, qlonglong lo, qlonglong hi, qlonglong* out)
{
    const qlonglong v = WideIntOf(text);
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

bool FloatGiven(const QString& text, float* out)
{
    const QString t = text.trimmed();
    bool ok = false;
    const float v = t.toFloat(&ok);
    if (t.isEmpty() || !ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

bool ScaledInt16Given(const QString& text, float scale, int16_t* out)
{
    float v = 0.0f;
    if (!FloatGiven(text, &v))
        return false;
    const float product = v * scale;  // single precision, as the payload expects
    return wire::ScaleToInt16(static_cast<double>(product), 1.0, out);
}

bool ScanWordOf(const QString& speedText, int modeIndex, uint16_t* out)
{
    return MakeScanWord(IntOf(speedText), modeIndex, out);
}

}  // namespace typed
