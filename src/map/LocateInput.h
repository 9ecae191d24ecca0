#pragma once
// What the map's locate panel and readout show of values: the texts of picked points. Pure
// functions (no widgets), tested alone. The panel's typed numbers are read through TypedFields.
#include <QString>

#include <cstdint>

#include "link_frames.h"

namespace locate {

// An edit's text for a value: printf "%.<decimals>f" (0 too, as "0.0..."); empty for a value
// that is not known (not finite).
QString EditText(double value, int decimals);

// The readout line "Lon:%1        Lat:%2        Alt:%3", each value "%6f".
QString ReadoutText(double lon, double lat, double alt);

} // namespace locate
