// Fixed-point text of numbers for the output files (dataset rows, BVH files,
// drawings, scene scripts): byte for byte what printf("%.*f", decimals, value)
// writes in the C locale, at a fraction of the cost of a general conversion.
//
// Single-precision values take the quick path. A float has a 24-bit mantissa
// and 10^8 = 2^8 * 390625 needs 19 more bits, so value * 10^decimals is exact
// in double precision for up to eight decimals; rounding that product to an
// integer (ties to even under the default rounding mode, as printf rounds)
// gives exactly printf's digits. Digits are then copied from tables, four at
// a time for groups of four and two at a time for pairs, with one division by
// a constant per split. Values whose scaled magnitude does not fit in 63 bits,
// and the special values, take printf itself.
//
// What makes it fast is a short path per value rather than clever digit
// arithmetic: the branches on the number of digits and on the sign are
// predicted well (a column keeps its magnitude and sign from row to row), so
// the position of the next number is known at once. Branch-free digit counts
// computed from the digits themselves measured slower: they make every next
// number wait for the previous one's whole computation.
//
// The quick path is inline so that the writers' per-value calls, whose
// decimals are constants, compile to straight-line code.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

// Room that writeFixedFloat may use, text and scratch: the longest float with
// eight decimals ("-340282346638528859811704183484516925440.00000000") has 49
// characters.
constexpr unsigned int FIXED_FLOAT_TEXT_ROOM = 64;

// The most decimals of writeFixedFloat and of appendFixedFloat.
constexpr int FIXED_FLOAT_MAX_DECIMALS = 8;

namespace fixedFloatText {

constexpr double powersOfTen[FIXED_FLOAT_MAX_DECIMALS + 1] = {
    1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0, 1000000.0, 10000000.0, 100000000.0};
constexpr double twoToThe52 = 4503599627370496.0;

// "00" to "99".
inline constexpr char digitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// "0000" to "9999", four characters each, and four characters of padding so
// that reading four characters from the second character of the last entry
// stays inside the table.
struct digitQuadTable {
  char text[4 * 10000 + 4];
  constexpr digitQuadTable() : text{} {
    for (int value = 0; value < 10000; value++) {
      text[4 * value + 0] = static_cast<char>('0' + value / 1000);
      text[4 * value + 1] = static_cast<char>('0' + value / 100 % 10);
      text[4 * value + 2] = static_cast<char>('0' + value / 10 % 10);
      text[4 * value + 3] = static_cast<char>('0' + value % 10);
    }
  }
};
alignas(64) inline constexpr digitQuadTable digitQuads{};

inline void writePair(char* out, std::uint32_t pair) { std::memcpy(out, digitPairs + 2 * pair, 2); }

// Four digits of `value` (below 10000), zero-padded.
inline void writeQuad(char* out, std::uint32_t value) {
  std::memcpy(out, digitQuads.text + 4 * value, 4);
}

// The last three digits of `value` (below 1000), zero-padded; writes four
// characters, the fourth being scratch.
inline void writeTriple(char* out, std::uint32_t value) {
  std::memcpy(out, digitQuads.text + 4 * value + 1, 4);
}

// Writes exactly `count` (0 to 8) digits of `value` (zero-padded), and may
// write scratch characters up to the eighth after `out`.
template <int count>
inline void writeDigits(char* out, std::uint32_t value) {
  if constexpr (count >= 5) {
    const std::uint32_t high = value / 10000;
    const std::uint32_t low = value - high * 10000;
    if constexpr (count == 8) writeQuad(out, high);
    if constexpr (count == 7) writeTriple(out, high);
    if constexpr (count == 6) writePair(out, high);
    if constexpr (count == 5) out[0] = static_cast<char>('0' + high);
    writeQuad(out + (count - 4), low);
  } else if constexpr (count == 4) {
    writeQuad(out, value);
  } else if constexpr (count == 3) {
    writeTriple(out, value);
  } else if constexpr (count == 2) {
    writePair(out, value);
  } else if constexpr (count == 1) {
    out[0] = static_cast<char>('0' + value);
  }
}

// The digits of `value` without leading zeros ("0" for zero). The branches
// follow the magnitudes of a file's columns well, so they cost next to
// nothing and the next number's text need not wait for this one's length.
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
      writeTriple(out, static_cast<std::uint32_t>(value));
      return out + 3;
    }
    writeQuad(out, static_cast<std::uint32_t>(value));
    return out + 4;
  }
  return std::to_chars(out, out + 24, value).ptr;
}

// `scaled` (finite, 0 to below 2^63) rounded to an integer, halfway cases to
// even in the default rounding mode, as printf rounds. The vector unit's
// conversion rounds in the current mode; elsewhere adding and removing 2^52
// does the same below 2^52, and above it every double is an integer already.
inline std::uint64_t roundToInteger(double scaled) {
#if defined(__SSE2__) && defined(__x86_64__)
  return static_cast<std::uint64_t>(_mm_cvtsd_si64(_mm_set_sd(scaled)));
#else
  const double rounded = scaled < twoToThe52 ? (scaled + twoToThe52) - twoToThe52 : scaled;
  return static_cast<std::uint64_t>(rounded);
#endif
}

// The general path: printf itself, for values the quick path cannot hold.
char* writeWithPrintf(char* out, float value, int decimals);

}  // namespace fixedFloatText

// Writes the text of a float with `decimals` (0 to 8) digits after the point
// (no terminating zero) at `out`, which has at least FIXED_FLOAT_TEXT_ROOM
// characters of room; returns the end of the text. A few characters after the
// end, within that room, may be overwritten as scratch.
template <int decimals>
inline char* writeFixedFloat(char* out, float value) {
  static_assert(decimals >= 0 && decimals <= FIXED_FLOAT_MAX_DECIMALS, "0 to 8 decimals");
  using namespace fixedFloatText;
  const double scaled = std::fabs(static_cast<double>(value)) * powersOfTen[decimals];
  if (!(scaled < 9.0e18)) return writeWithPrintf(out, value, decimals);  // also NaN, infinities
  const std::uint64_t units = roundToInteger(scaled);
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

// The same with the decimals chosen at run time (clamped to 0..8).
char* writeFixedFloat(char* out, float value, int decimals);

// Appends the same text to `text`.
void appendFixedFloat(std::string& text, float value, int decimals);

// Appends `value` with `decimals` digits after the point (0 to 17), exactly as
// printf("%.*f", decimals, value) would write it: correctly rounded, ties to
// even, "-0.000000" for negative zero, "inf"/"-inf"/"nan"/"-nan" for the
// values that are not finite. Values that a float holds exactly take the
// quick path above.
void appendFixed(std::string& out, double value, int decimals);
