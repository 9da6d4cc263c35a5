#include "MotionCaptureLoader/export/numberFormatting.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

constexpr int maximumDecimals = 17;
// The largest double has 309 digits before the point.
constexpr std::size_t fixedBufferSize = 309 + 1 + 1 + maximumDecimals + 8;

// The quick path handles this many decimals at most, and magnitudes below 2^32.
constexpr int quickDecimals = 8;
constexpr double quickMagnitude = 4294967296.0;
constexpr std::uint64_t powersOfTen[quickDecimals + 1] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Writes |value| x 10^decimals rounded to an integer (halfway cases to even,
// as printf rounds the exact binary value) into `scaled`, exactly. The
// value's significand must be short enough for the product to fit into 64
// bits, which every float promoted to double is; false when it is not, or
// when the value is so small that the shift would leave 64 bits.
bool scaleExactly(double value, int decimals, std::uint64_t* scaled) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof(bits));
  const int biasedExponent = static_cast<int>((bits >> 52) & 0x7ff);
  std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
  int exponent = 0;  // |value| = significand x 2^exponent
  if (biasedExponent == 0) {
    if (significand == 0) {
      *scaled = 0;
      return true;
    }
    exponent = -1074;  // subnormal
  } else {
    significand |= std::uint64_t{1} << 52;
    exponent = biasedExponent - 1075;
  }
  // Drop the trailing zero bits: a float keeps at most 24 significant bits.
  const int trailing = __builtin_ctzll(significand);
  significand >>= trailing;
  exponent += trailing;
  if (significand >= (std::uint64_t{1} << 36)) return false;  // x 10^8 must fit

  const std::uint64_t product = significand * powersOfTen[decimals];
  if (exponent >= 0) {
    // An integer below 2^32: the shift cannot overflow.
    *scaled = product << exponent;
    return true;
  }
  const int shift = -exponent;
  if (shift >= 64) return false;
  std::uint64_t quotient = product >> shift;
  const std::uint64_t remainder = product & ((std::uint64_t{1} << shift) - 1);
  const std::uint64_t half = std::uint64_t{1} << (shift - 1);
  if (remainder > half || (remainder == half && (quotient & 1) != 0)) quotient++;
  *scaled = quotient;
  return true;
}

// Fixed-point text by integer arithmetic; false when the value is outside
// what it handles (then the general path below writes it).
bool appendQuick(std::string& out, double value, int decimals) {
  if (decimals > quickDecimals || !(std::fabs(value) < quickMagnitude)) return false;
  std::uint64_t scaled = 0;
  if (!scaleExactly(value, decimals, &scaled)) return false;

  char buffer[40];
  char* cursor = buffer;
  if (std::signbit(value)) *cursor++ = '-';
  const std::uint64_t unit = powersOfTen[decimals];
  const std::to_chars_result whole = std::to_chars(cursor, buffer + sizeof(buffer), scaled / unit);
  if (whole.ec != std::errc{}) return false;
  cursor = whole.ptr;
  if (decimals > 0) {
    *cursor++ = '.';
    std::uint64_t fraction = scaled % unit;
    for (int d = decimals - 1; d >= 0; d--) {
      cursor[d] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    cursor += decimals;
  }
  out.append(buffer, cursor);
  return true;
}

}  // namespace

void appendFixed(std::string& out, double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > maximumDecimals) decimals = maximumDecimals;
  if (appendQuick(out, value, decimals)) return;
  char buffer[fixedBufferSize];
  if (std::isfinite(value)) {
    // to_chars gives the correctly rounded digits, as glibc's printf does.
    const std::to_chars_result result = std::to_chars(
        buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
    if (result.ec == std::errc{}) {
      out.append(buffer, result.ptr);
      return;
    }
  }
  const int length = snprintf(buffer, sizeof(buffer), "%.*f", decimals, value);
  if (length > 0)
    out.append(buffer, static_cast<std::size_t>(length) < sizeof(buffer)
                           ? static_cast<std::size_t>(length)
                           : sizeof(buffer) - 1);
}
