// The dataset writers' number text: single-precision values with up to six
// decimals, byte for byte what printf("%.*f", decimals, (double)value) writes,
// at a fraction of the cost of a general conversion.
//
// A float has a 24-bit mantissa and 10^6 = 2^6 * 15625 needs 14 more bits, so
// value * 10^decimals is exact in double precision; rounding that product to
// an integer (ties to even under the default rounding mode, as printf rounds)
// gives exactly printf's digits. Values whose scaled magnitude does not fit in
// 63 bits, and the special values, take the general path.
//
// The quick path is inline so that the writers' per-value calls, whose
// decimals are constants, compile to straight-line code.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

// Room that writeFixedFloat may use: the longest float with six decimals
// ("-340282346638528859811704183484516925440.000000") has 47 characters.
constexpr unsigned int FIXED_FLOAT_TEXT_ROOM = 64;

namespace fixedFloatText {

constexpr double powersOfTen[7] = {1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0, 1000000.0};
constexpr double twoToThe52 = 4503599627370496.0;

// "00" to "99": two digits per division.
inline constexpr char digitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline void writePair(char* out, std::uint32_t pair) { std::memcpy(out, digitPairs + 2 * pair, 2); }

// Writes exactly `count` (0 to 6) digits of `value` (zero-padded).
template <int count>
inline void writeDigits(char* out, std::uint32_t value) {
  if constexpr (count == 6) {
    writePair(out, value / 10000);
    writePair(out + 2, (value / 100) % 100);
    writePair(out + 4, value % 100);
  } else if constexpr (count == 5) {
    out[0] = static_cast<char>('0' + value / 10000);
    writePair(out + 1, (value / 100) % 100);
    writePair(out + 3, value % 100);
  } else if constexpr (count == 4) {
    writePair(out, value / 100);
    writePair(out + 2, value % 100);
  } else if constexpr (count == 3) {
    out[0] = static_cast<char>('0' + value / 100);
    writePair(out + 1, value % 100);
  } else if constexpr (count == 2) {
    writePair(out, value);
  } else if constexpr (count == 1) {
    out[0] = static_cast<char>('0' + value);
  }
}

// The digits of `value` without leading zeros ("0" for zero).
inline char* writeWhole(char* out, std::uint64_t value) {
  if (value < 100) {
    if (value < 10) {
      *out = static_cast<char>('0' + value);
      return out + 1;
    }
    writePair(out, static_cast<std::uint32_t>(value));
    return out + 2;
  }
  if (value < 10000) {
    if (value < 1000) {
      writeDigits<3>(out, static_cast<std::uint32_t>(value));
      return out + 3;
    }
    writeDigits<4>(out, static_cast<std::uint32_t>(value));
    return out + 4;
  }
  return std::to_chars(out, out + 24, value).ptr;
}

// The general path: printf itself, for values the quick path cannot hold.
char* writeWithPrintf(char* out, float value, int decimals);

}  // namespace fixedFloatText

// Writes the text (no terminating zero) at `out`, which has at least
// FIXED_FLOAT_TEXT_ROOM characters of room; returns the end of the text.
template <int decimals>
inline char* writeFixedFloat(char* out, float value) {
  static_assert(decimals >= 0 && decimals <= 6, "0 to 6 decimals");
  using namespace fixedFloatText;
  const double scaled = std::fabs(static_cast<double>(value)) * powersOfTen[decimals];
  if (!(scaled < 9.0e18)) return writeWithPrintf(out, value, decimals);  // also NaN, infinities
  // Below 2^52, adding and removing 2^52 rounds to an integer, ties to even,
  // in the current rounding mode, as printf does; above it every double is an
  // integer already.
  const double rounded = scaled < twoToThe52 ? (scaled + twoToThe52) - twoToThe52 : scaled;
  const std::uint64_t units = static_cast<std::uint64_t>(rounded);
  // printf keeps the sign of a negative value even when it rounds to zero.
  if (std::signbit(value)) *out++ = '-';
  constexpr std::uint64_t unit = static_cast<std::uint64_t>(powersOfTen[decimals]);
  const std::uint64_t whole = units / unit;
  out = writeWhole(out, whole);
  if constexpr (decimals > 0) {
    *out++ = '.';
    writeDigits<decimals>(out, static_cast<std::uint32_t>(units - whole * unit));
    out += decimals;
  }
  return out;
}

// The same with the decimals chosen at run time (clamped to 0..6).
char* writeFixedFloat(char* out, float value, int decimals);

// Appends the same text to `text`.
void appendFixedFloat(std::string& text, float value, int decimals);
