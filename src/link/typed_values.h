// The reading of numbers the operator types: a field's text, checked against the rule of the
// field, becomes the value a command parameter or a setting takes. Widget-free; the fields
// themselves are read through TypedFields (typed_fields.h), which names a refused field in a box.
//
// An empty or blank text is no value (never 0), a text that is not a plain decimal number of the
// field's kind is refused ("1e3", "0x10", "12,5", "inf" are no numbers here), and so is a number
// outside the values the field means: nothing is held to a bound without a word.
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

// What a field holds and which values it takes.
struct Rule {
    enum Kind {
        Integer,  // a decimal integer
        Real,     // a number read as a 32-bit float, as the payload takes it
        Wide,     // a number read as a double (positions in degrees)
    };
    Kind kind = Integer;
    // The bounds of the value (inclusive). For a scaled real they bound the scaled value.
    double lo = 0, hi = 0;
    // Real: the value is the typed float times scale, in single precision, truncated toward zero
    // (1: the float itself, widened).
    float scale = 1.0f;

    static Rule Int(double lo, double hi) { return {Integer, lo, hi, 1.0f}; }
    static Rule Float(double lo, double hi) { return {Real, lo, hi, 1.0f}; }
    // The typed float times scale (single precision), truncated toward zero, within lo..hi.
    static Rule Scaled(float scale, double lo, double hi) { return {Real, lo, hi, scale}; }
    static Rule Double(double lo, double hi) { return {Wide, lo, hi, 1.0f}; }
    // Common ranges.
    static Rule Byte() { return Int(0, 255); }
    static Rule Int16() { return Int(-32768, 32767); }
    static Rule UInt16() { return Int(0, 65535); }
    static Rule ScaledInt16(float scale) { return Scaled(scale, -32768, 32767); }
    // A geo point typed in degrees (as 32-bit floats) and metres, whose altitude goes in 0.1 m
    // in an int32.
    static Rule Longitude() { return Float(-180, 180); }
    static Rule Latitude() { return Float(-90, 90); }
    static Rule Altitude() { return Float(-214748364.8, 214748364.7); }
};

// Reads text by rule. On Ok, *value is the value (an integer exactly; a real widened from its
// float, or its truncated scaled value); otherwise *value is left untouched.
Verdict Read(const QString& text, const Rule& rule, double* value);

}  // namespace typed
