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

void appendFixedFloat(std::string& text, float value, int decimals);
