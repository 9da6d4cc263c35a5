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

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "TrajectoryParser/InputParser_C.h"

namespace fast_real_number {

inline constexpr double kExactPowersOfTen[] = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};  // exact doubles (so is 10^22)
inline constexpr std::uint64_t kPowersOfTen[] = {1,       10,       100,       1000,
                                                 10000,   100000,   1000000,   10000000,
                                                 100000000};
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

// The doubles nearest to 10^-k.
inline constexpr double kInversePowersOfTen[] = {1e0,  1e-1, 1e-2, 1e-3,
                                                 1e-4, 1e-5, 1e-6, 1e-7};

// digits / 10^fractionDigits (digits below 2^53, 1 to 7 fraction digits) as a
// double that rounds to the same float as the correctly rounded quotient,
// which is all a frame value keeps of it: the product with the reciprocal,
// unless it lies near a point halfway between two floats, where the division
// decides. The reciprocal and the product are each rounded once, so the
// product is within three units in its last place of the quotient, and no
// point where the rounding to float changes lies between the two unless the
// 29 bits that float drops are within that distance of 1 followed by 28
// zeros; eight units of margin are kept. Frame values are never subnormal
// floats, where fewer bits would be dropped.
inline double quotientForFloat(std::uint64_t digits, unsigned int fractionDigits) {
  const double integer = static_cast<double>(static_cast<std::int64_t>(digits));
  const double product = integer * kInversePowersOfTen[fractionDigits];
  constexpr std::uint64_t kDroppedByFloat = (std::uint64_t{1} << 29) - 1;
  constexpr std::uint64_t kHalfway = std::uint64_t{1} << 28;
  constexpr std::uint64_t kMargin = 8;
  const std::uint64_t dropped = std::bit_cast<std::uint64_t>(product) & kDroppedByFloat;
  if (dropped - (kHalfway - kMargin) <= 2 * kMargin)
    return integer / kExactPowersOfTen[fractionDigits];
  return product;
}

// Per byte of `bytes`, 0x80 where the byte is not an ASCII digit and 0
// elsewhere. No carry crosses a byte: each sum stays below 0x100.
inline std::uint64_t nonDigitBytes(std::uint64_t bytes) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr std::uint64_t kHigh = 0x8080808080808080ull;
  const std::uint64_t low = bytes & kLow7;
  const std::uint64_t atLeastZero = (low + 0x5050505050505050ull) & kHigh;   // low >= '0'
  const std::uint64_t aboveNine = (low + 0x4646464646464646ull) & kHigh;     // low > '9'
  const std::uint64_t digit = atLeastZero & ~aboveNine & ~(bytes & kHigh);
  return ~digit & kHigh;
}

// How many of the eight bytes, from the first in memory on, are digits.
inline unsigned int leadingDigits(std::uint64_t bytes) {
  return static_cast<unsigned int>(std::countr_zero(nonDigitBytes(bytes))) / 8;
}

// The value of the first `count` (1 to 7) bytes, all digits, read as a
// decimal integer, first byte most significant.
inline std::uint64_t digitsValue(std::uint64_t bytes, unsigned int count) {
  // Subtracting '0' borrows only upward from bytes below '0', which lie after
  // the digits and are shifted out with the other bytes that follow them.
  std::uint64_t v = (bytes - 0x3030303030303030ull) << (8 * (8 - count));
  v = v * 10 + (v >> 8);
  v = (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
       (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
      32;
  return v & 0xFFFFFFFFull;
}

// `value`, negated when `negative`, without a branch on the sign (the signs
// of frame values follow no pattern a branch could learn): -0.0 for 0.0.
inline double negatedWhen(double value, bool negative) {
  return std::bit_cast<double>(std::bit_cast<std::uint64_t>(value) ^
                               (static_cast<std::uint64_t>(negative) << 63));
}

inline std::uint64_t loadEightBytes(const char* p) {
  std::uint64_t bytes;
  std::memcpy(&bytes, p, sizeof(bytes));
  return bytes;
}

// readShortDecimal, eight bytes at a time for the usual frame value of at
// most seven digits before and seven after the point, when at least 17 bytes
// of text are in view; any other word goes the byte-by-byte way. Both ways
// read the same digits and divide by the same power of ten, so they agree on
// every bit.
inline bool readPlainDecimal(const char* first, const char* last, double* value,
                             const char** stop) {
  if constexpr (std::endian::native != std::endian::little) {
    return readShortDecimal(first, last, value, stop);
  } else {
    const char* p = first;
    bool negative = false;
    if (p < last && (*p == '-' || *p == '+')) {
      negative = *p == '-';
      ++p;
    }
    if (last - p < 17) return readShortDecimal(first, last, value, stop);
    const std::uint64_t integerBytes = loadEightBytes(p);
    const unsigned int integerDigits = leadingDigits(integerBytes);
    if (integerDigits == 8) return readShortDecimal(first, last, value, stop);
    std::uint64_t digits = integerDigits > 0 ? digitsValue(integerBytes, integerDigits) : 0;
    const char* end = p + integerDigits;
    unsigned int fractionDigits = 0;
    if (*end == '.') {
      const std::uint64_t fractionBytes = loadEightBytes(end + 1);
      fractionDigits = leadingDigits(fractionBytes);
      if (fractionDigits == 8) return readShortDecimal(first, last, value, stop);
      if (fractionDigits > 0) {
        digits = digits * kPowersOfTen[fractionDigits] +
                 digitsValue(fractionBytes, fractionDigits);
      }
      end += 1 + fractionDigits;
    }
    if (integerDigits + fractionDigits == 0) return false;
    if (*end == 'e' || *end == 'E') return false;
    // At most 14 digits: the integer and the power of ten are exact doubles.
    double result = static_cast<double>(digits);
    if (fractionDigits > 0) result /= kExactPowersOfTen[fractionDigits];
    *value = negatedWhen(result, negative);
    *stop = end;
    return true;
  }
}

}  // namespace fast_real_number

// The word [first, last) read as InputParser_RealRule reads it.
inline float fastRealNumber(const char* first, const char* last) {
  double value = 0.0;
  const char* stop = first;
  if (fast_real_number::readPlainDecimal(first, last, &value, &stop))
    return static_cast<float>(value);  // below 2^64 in magnitude: always a finite float
  return InputParser_RealRule(std::string_view(first, static_cast<std::size_t>(last - first)));
}
