// Reading the numbers of BVH frame lines quickly, with exactly the result of
// InputParser_RealRule: the longest decimal prefix of the word read as a
// double (correctly rounded) and then rounded to float.
//
// Frame values are nearly always short plain decimals such as -178.4679.
// For those the digits fit a 64-bit integer below 2^53 and the fraction has
// at most 19 digits, so both the digit integer and the power of ten are exact
// doubles and one IEEE division gives the correctly rounded double, the same
// one a full conversion finds. Every other word (exponents, long digit runs,
// leading white space, no digits at all) goes through InputParser_RealRule.
#pragma once

#include <cstdint>
#include <string_view>

#include "TrajectoryParser/InputParser_C.h"

namespace fast_real_number {

inline constexpr double kExactPowersOfTen[] = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};  // exact doubles (so is 10^22)
// Every 19-digit integer fits 64 bits, and at most 19 fraction digits keep
// the divisor within the table.
inline constexpr int kMostDigits = 19;
inline constexpr std::uint64_t kLargestExactInteger = std::uint64_t{1} << 53;

inline unsigned int digitValue(char c) {
  return static_cast<unsigned int>(static_cast<unsigned char>(c)) - unsigned{'0'};
}

// The short-decimal case: true and the value when [first, last) starts with
// an optional sign, digits, an optional point and digits, not followed by an
// exponent, within the exact limits above; `*stop` is then where it ended.
inline bool readShortDecimal(const char* first, const char* last, double* value,
                             const char** stop) {
  const char* p = first;
  bool negative = false;
  if (p < last && (*p == '-' || *p == '+')) {
    negative = *p == '-';
    ++p;
  }
  std::uint64_t digits = 0;
  const char* const integerStart = p;
  while (p < last && digitValue(*p) <= 9) {
    digits = digits * 10 + digitValue(*p);
    ++p;
    if (p - integerStart > kMostDigits) return false;
  }
  const long integerDigits = p - integerStart;
  long fractionDigits = 0;
  if (p < last && *p == '.') {
    ++p;
    const char* const fractionStart = p;
    while (p < last && digitValue(*p) <= 9) {
      digits = digits * 10 + digitValue(*p);
      ++p;
      if (integerDigits + (p - fractionStart) > kMostDigits) return false;
    }
    fractionDigits = p - fractionStart;
  }
  if (integerDigits + fractionDigits == 0) return false;
  if (p < last && (*p == 'e' || *p == 'E')) return false;
  if (digits > kLargestExactInteger) return false;
  double result = static_cast<double>(digits);
  if (fractionDigits > 0) result /= kExactPowersOfTen[fractionDigits];
  *value = negative ? -result : result;
  *stop = p;
  return true;
}

}  // namespace fast_real_number

// The word [first, last) read as InputParser_RealRule reads it.
inline float fastRealNumber(const char* first, const char* last) {
  double value = 0.0;
  const char* stop = first;
  if (fast_real_number::readShortDecimal(first, last, &value, &stop))
    return static_cast<float>(value);  // below 2^64 in magnitude: always a finite float
  return InputParser_RealRule(std::string_view(first, static_cast<std::size_t>(last - first)));
}
