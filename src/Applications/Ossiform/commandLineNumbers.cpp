#include "Ossiform/commandLineNumbers.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

#include <cfloat>
#include <limits>

#include "TrajectoryParser/InputParser_C.h"

namespace {

// Rounds to float; values beyond the float range become infinities (a plain
// conversion of such a value would be undefined).
// Rounding is to nearest, so only values from halfway above the largest float
// on become infinite.
float roundToFloat(double value) {
  constexpr double overflowFrom = 0x1.ffffffp127;
  if (value >= overflowFrom) return std::numeric_limits<float>::infinity();
  if (value <= -overflowFrom) return -std::numeric_limits<float>::infinity();
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

}  // namespace

int commandLineInteger(const char* word) {
  if (word == nullptr) return 0;
  errno = 0;
  const long long value = std::strtoll(word, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

float commandLineReal(const char* word) {
  if (word == nullptr) return 0.0f;
  return InputParser_RealRule(word);
}

float commandLinePosition(const char* word) {
  if (word == nullptr) return 0.0f;
  const double value = InputParser_RealRuleDouble(word);
  return roundToFloat((-value) / 10);
}

bool commandLineBoundedCount(const char* word, unsigned int maximum, unsigned int* value) {
  const int read = commandLineInteger(word);
  if (read < 0 || static_cast<unsigned int>(read) > maximum) return false;
  *value = static_cast<unsigned int>(read);
  return true;
}

bool commandLineFiniteReal(const char* word, float* value) {
  if (word == nullptr) return false;
  // strtod names what the lenient rule hides: "nan", "inf", "1e39".
  const double spelled = std::strtod(word, nullptr);
  if (!std::isfinite(spelled) || !std::isfinite(roundToFloat(spelled))) return false;
  const float read = commandLineReal(word);
  if (!std::isfinite(read)) return false;
  *value = read;
  return true;
}

std::optional<unsigned int> commandLineStrictPositiveSize(const char* word) {
  if (word == nullptr || *word == 0) return std::nullopt;
  unsigned long long value = 0;
  for (const char* c = word; *c != 0; c++) {
    if (*c < '0' || *c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned int>(*c - '0');
    if (value > INT_MAX) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<unsigned int>(value);
}

std::optional<float> commandLineStrictFiniteReal(const char* word) {
  if (word == nullptr || *word == 0) return std::nullopt;
  // strtod skips leading white space, and reads "nan" and "inf" too.
  const unsigned char first = static_cast<unsigned char>(*word);
  if (std::isspace(first)) return std::nullopt;
  char* end = nullptr;
  const double value = std::strtod(word, &end);
  if (end == word || *end != 0) return std::nullopt;
  const float rounded = roundToFloat(value);
  if (!std::isfinite(rounded)) return std::nullopt;
  return rounded;
}
