// Conversions of operator-typed field texts into command parameters.
//
// Texts are read leniently (a text that does not parse counts as 0, fractions are scaled and
// truncated toward zero), but a value that does not fit the parameter it fills is refused:
// every function returns false then and leaves *out untouched, so the caller can tell the
// operator instead of sending a wrapped, different command.
#pragma once

#include <QString>
#include <cstdint>

namespace typed {

// Text as a decimal int32; an unparsable text gives 0.
int IntOf(const QString& text);

// Text as a 32-bit float; an unparsable text gives 0.
float FloatOf(const QString& text);

// Text as a double; an unparsable text gives 0.
double DoubleOf(const QString& text);

// Text as a decimal integer of 64 bits; a text that is not a number, or a fraction, gives 0. A
// number that is no 64-bit integer (too many digits, "inf", "nan") gives the nearest end of the
// 64-bit range, so that any field's range check refuses it.
qlonglong WideIntOf(const QString& text);

// int of the text into an int16.
bool Int16Of(const QString& text, int16_t* out);

// int of the text into a byte 0..255 (negative refused).
bool ByteOf(const QString& text, uint8_t* out);

// float of the text times scale, in single precision, truncated toward zero, into an int16.
// NaN, infinity and values outside the int16 range are refused.
bool ScaledInt16Of(const QString& text, float scale, int16_t* out);

// A field that must hold a number: the text as a 32-bit float. False (out untouched) when the
// text is empty or blank, is not a number, or is not finite: an empty field is no value, never 0.
bool FloatGiven(const QString& text, float* out);

// FloatGiven of the text times scale, in single precision, truncated toward zero, into an int16;
// refused like ScaledInt16Of, and also for an empty or unreadable text.
bool ScaledInt16Given(const QString& text, float scale, int16_t* out);

// The scan word of one axis: bits 0..14 the speed in 0.1 units (typed integer x 10) as 15-bit
// two's complement, bit 15 the mode. Refused when speed x 10 is outside -16384..16383.
bool ScanWordOf(const QString& speedText, int modeIndex, uint16_t* out);

}  // namespace typed
