// Numbers on the command line are read leniently: the longest numeric prefix
// after optional white space, 0 when there is none. A malformed number is no
// error.
#pragma once

#include <optional>

// A signed decimal integer; values beyond the int range are clamped to it.
int commandLineInteger(const char* word);
// A real number read as a double and rounded to float.
float commandLineReal(const char* word);
// A position or depth word: the float nearest to (-value)/10, divided in double.
float commandLinePosition(const char* word);

// A count word of an option that repeats work (iterations, epochs): its
// lenient integer reading when that lies in [0, maximum]; false otherwise, so
// that no word can ask for billions of passes.
bool commandLineBoundedCount(const char* word, unsigned int maximum, unsigned int* value);
// A real word whose number is finite as a float: false for "nan", "inf" and
// numbers beyond the float range (which the lenient rule would read as 0 or
// as an infinity).
bool commandLineFiniteReal(const char* word, float* value);

// Strict readings, for options that refuse a malformed word instead: the
// whole word must be the number, without white space.
// A whole number of pixels from 1 to 2^31 - 1, written in decimal digits.
std::optional<unsigned int> commandLineStrictPositiveSize(const char* word);
// A real number whose float is finite.
std::optional<float> commandLineStrictFiniteReal(const char* word);
