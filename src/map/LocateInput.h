#pragma once
// What the map's locate panel and readout make of values: the texts shown for picked points and
// the conversions of typed texts into geo-point blocks and marker radii. Pure functions (no
// widgets), tested alone.
//
// Typed texts are read as the payload expects them, in single precision. Every field must hold a
// number (an empty field is no value, not 0), and every value must fit its field of the
// geo-point block, or nothing is built.
#include <QString>

#include <cstdint>

#include "link_frames.h"

namespace locate {

// An edit's text for a value: printf "%.<decimals>f" (0 too, as "0.0..."); empty for a value
// that is not known (not finite).
QString EditText(double value, int decimals);

// The readout line "Lon:%1        Lat:%2        Alt:%3", each value "%6f".
QString ReadoutText(double lon, double lat, double alt);

// A typed value: the text as a 32-bit float. False when the text is empty or blank, or not a
// number (including one outside the float range).
bool TypedFloat(const QString& text, float* out);

// The geo-point block (12 bytes) from the panel's longitude, latitude and altitude texts. Returns
// GeoField::None when the block was written, else the first field whose text is not a number or
// whose value does not fit (out12 then untouched).
GeoField TypedGeoPoint(const QString& lng, const QString& lat, const QString& alt, uint8_t* out12);

// The marker position from the panel's longitude and latitude texts: numbers within +-180 and
// +-90 degrees. GeoField::None when both are usable, else the first that is not.
GeoField TypedMarkerPosition(const QString& lng, const QString& lat, double* lon, double* latOut);

// The marker radius: a decimal integer of metres, at least 1. False otherwise.
bool MarkerRadius(const QString& text, int* out);

} // namespace locate
