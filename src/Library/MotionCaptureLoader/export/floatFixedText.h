// The dataset writers' number text: single-precision values with up to six
// decimals, byte for byte what printf("%.*f", decimals, (double)value) writes,
// at a fraction of the cost of a general conversion.
//
// A float has a 24-bit mantissa and 10^6 = 2^6 * 15625 needs 14 more bits, so
// value * 10^decimals is exact in double precision; rounding that product to
// an integer (ties to even under the default rounding mode, as printf rounds)
// gives exactly printf's digits. Values whose scaled magnitude does not fit in
// 63 bits, and the special values, take the general path.
#pragma once

#include <string>

// Room that writeFixedFloat may use: the longest float with six decimals
// ("-340282346638528859811704183484516925440.000000") has 47 characters.
constexpr unsigned int FIXED_FLOAT_TEXT_ROOM = 64;

// Writes the text (no terminating zero) at `out`, which has at least
// FIXED_FLOAT_TEXT_ROOM characters of room; returns the end of the text.
// `decimals` is clamped to 0..6.
char* writeFixedFloat(char* out, float value, int decimals);

// Appends the same text to `text`.
void appendFixedFloat(std::string& text, float value, int decimals);
