// Numbers on the command line are read leniently: the longest numeric prefix
// after optional white space, 0 when there is none. A malformed number is no
// error.
#pragma once

#include <optional>

// A signed decimal integer; values beyond the int range are clamped to it.
int commandLineInteger(const char* word);
// A real number read as a double and rounded to float.
float commandLineReal(const char* word);
// A position or depth word: the float nearest to (-value)/10, divided in
// double.
float commandLinePosition(const char* word);

// Strict readings, for options that refuse a malformed word instead: the
// whole word must be the number, without white space.
// A whole number of pixels from 1 to 2^31 - 1, written in decimal digits.
std::optional<unsigned int> commandLinePositiveSize(const char* word);
// A real number whose float is finite.
std::optional<float> commandLineFiniteReal(const char* word);
