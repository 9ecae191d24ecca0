#include "LocateInput.h"

#include <cmath>

namespace locate {

QString EditText(double value, int decimals)
{
    if (!std::isfinite(value))
        return QString();
    // A picked 0 is a value like any other (no "-0.0" for a negative zero).
    return QString::asprintf("%.*f", decimals, value == 0.0 ? 0.0 : value);
}

QString ReadoutText(double lon, double lat, double alt)
{
    return QString("Lon:%1        Lat:%2        Alt:%3")
        .arg(QString::asprintf("%6f", lon), QString::asprintf("%6f", lat), QString::asprintf("%6f", alt));
}

bool TypedFloat(const QString& text, float* out)
{
    const QString t = text.trimmed();
    bool ok = false;
    const float v = t.toFloat(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

GeoField TypedGeoPoint(const QString& lng, const QString& lat, const QString& alt, uint8_t* out12)
{
    float lo = 0, la = 0, al = 0;
    if (!TypedFloat(lng, &lo))
        return GeoField::Longitude;
    if (!TypedFloat(lat, &la))
        return GeoField::Latitude;
    if (!TypedFloat(alt, &al))
        return GeoField::Altitude;
    // Widened to double and scaled there, as the payload expects.
    return BuildGeoPoint(double(lo), double(la), double(al), out12);
}

GeoField TypedMarkerPosition(const QString& lng, const QString& lat, double* lon, double* latOut)
{
    float lo = 0, la = 0;
    if (!TypedFloat(lng, &lo) || std::fabs(lo) > 180.0f)
        return GeoField::Longitude;
    if (!TypedFloat(lat, &la) || std::fabs(la) > 90.0f)
        return GeoField::Latitude;
    *lon = double(lo);
    *latOut = double(la);
    return GeoField::None;
}

bool MarkerRadius(const QString& text, int* out)
{
    bool ok = false;
    const int r = text.trimmed().toInt(&ok, 10);
    if (!ok || r <= 0)
        return false;
    *out = r;
    return true;
}

} // namespace locate
