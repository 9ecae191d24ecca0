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

} // namespace locate
