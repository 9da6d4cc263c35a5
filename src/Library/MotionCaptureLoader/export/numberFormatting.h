// Fast text for numbers in the output files, byte for byte what
// printf("%.*f") writes in the C locale.
#pragma once

#include <string>

// Appends `value` with `decimals` digits after the point (0 to 17), exactly as
// printf("%.*f", decimals, value) would write it: correctly rounded, ties to
// even, "-0.000000" for negative zero, "inf"/"-inf"/"nan"/"-nan" for the
// values that are not finite.
void appendFixed(std::string& out, double value, int decimals);
