// The reading of numbers the operator types: a field's text, checked against the rule of the
// field, becomes the value a command parameter or a setting takes. Widget-free; the fields
// themselves are read through TypedFields (typed_fields.h), which names a refused field and its
// range in a box.
//
// An empty or blank text is no value (never 0), a text that is not a plain decimal number of the
// field's kind is refused ("1e3", "0x10", "12,5", "inf" are no numbers here), and so is a number
// outside the values the field means: nothing is held to a bound without a word. The range is
// that of what the field means (degrees of a circle, metres of the air, pixels of a picture), in
// the unit the operator types, and it is judged on the typed decimal itself, before the number is
// rounded to a float or scaled to its wire type: 180.0000076 is past 180 although it is 180 as
// a float.
#pragma once

#include <QString>

namespace typed {

enum class Verdict {
    Ok,
    Empty,       // nothing typed (or blanks only)
    NotNumber,   // not a plain decimal of the field's kind (a fraction in an integer field, an
                 // exponent, "nan", words)
    OutOfRange,  // a number the field does not take
};

// Where the value read goes, for the check that every value of the range fits it: the integer
// trunc(value x factor) in a field of this type. None: the value is not put on the wire as it
// is (a setting of the station, a heading turned into its circle, a scan word).
struct Wire {
    enum Type { None, U8, I16, U16, I32 };
    Type type = None;
    double factor = 1;
    int bytes() const { return type == U8 ? 1 : type == I32 ? 4 : type == None ? 0 : 2; }
    double lowest() const;
    double highest() const;
};

// What a field holds and which values it takes.
struct Rule {
    enum Kind {
        Integer,  // a decimal integer
        Real,     // a number read as a 32-bit float, as the payload takes it
        Wide,     // a number read as a double (positions in degrees)
    };
    Kind kind = Integer;
    // The values the field means, inclusive, in the unit typed (for a scaled real, before the
    // scale): the typed decimal must lie within them.
    double lo = 0, hi = 0;
    // Real: the value is the typed float times scale, in single precision, truncated toward zero
    // (1: the float itself, widened).
    float scale = 1.0f;
    // The unit shown after the range in a box, with its space where it takes one ("°", " m");
    // empty for a count.
    const char* unit = "";
    Wire wire;

    static Rule Int(double lo, double hi, Wire::Type w, const char* unit = "")
    {
        return {Integer, lo, hi, 1.0f, unit, {w, 1}};
    }
    // A setting of the station: an integer that goes on no wire as it is.
    static Rule Setting(double lo, double hi, const char* unit = "") { return {Integer, lo, hi, 1.0f, unit, {}}; }
    // The typed float times scale (single precision), truncated toward zero, into a wire field
    // of type w; lo..hi bound the typed value.
    static Rule Scaled(float scale, double lo, double hi, Wire::Type w, const char* unit = "")
    {
        return {Real, lo, hi, scale, unit, {w, 1}};
    }
    // The typed float, widened; the payload gets trunc(value x factor) in a field of type w.
    static Rule Float(double lo, double hi, Wire wire, const char* unit = "") { return {Real, lo, hi, 1.0f, unit, wire}; }
    static Rule Double(double lo, double hi, Wire wire, const char* unit = "") { return {Wide, lo, hi, 1.0f, unit, wire}; }

    // Ranges of what the values mean.
    static Rule Byte() { return Int(0, 255, Wire::U8); }
    // A geo point typed in degrees (as 32-bit floats) and metres, sent in 1e-7 degree and
    // 0.1 m in int32s; the height from below the lowest shore (the Dead Sea's, -430 m) to the
    // ceiling of what flies (50 km).
    static Rule Longitude() { return Float(-180, 180, {Wire::I32, 1e7}, "°"); }
    static Rule Latitude() { return Float(-90, 90, {Wire::I32, 1e7}, "°"); }
    static Rule Altitude() { return Float(kLowestAltitude, kHighestAltitude, {Wire::I32, 10}, " m"); }
    static constexpr double kLowestAltitude = -500;
    static constexpr double kHighestAltitude = 50000;
    // A pixel of a picture, counted from its corner, in the largest picture a payload sends
    // (3840 x 2160).
    static constexpr int kPictureWidth = 3840;
    static constexpr int kPictureHeight = 2160;
    static Rule PictureX(Wire::Type w) { return Int(0, kPictureWidth - 1, w, " px"); }
    static Rule PictureY(Wire::Type w) { return Int(0, kPictureHeight - 1, w, " px"); }
};

// Reads text by rule. On Ok, *value is the value (an integer exactly; a real widened from its
// float, or its truncated scaled value); otherwise *value is left untouched.
Verdict Read(const QString& text, const Rule& rule, double* value);

// Where a typed decimal lies against a bound: -1 below, 0 equal, 1 above, compared exactly as
// decimals (no rounding of either). The text must be a plain decimal.
int CompareDecimal(const QString& text, double bound);

// The integer the wire carries for a value read by rule (trunc(value x factor)), and whether
// it fits the wire's type. Always false for a rule whose value goes on no wire as it is.
bool WireValue(const Rule& rule, double value, long long* out);

// The range as the boxes give it: "lo ~ hi" with the unit ("-180 ~ 180°").
QString RangeText(const Rule& rule);

}  // namespace typed
