#include "MotionCaptureLoader/export/numberFormatting.h"

#include <bit>
#include <cfloat>
#include <cstdio>

namespace {

constexpr int maximumDecimals = 17;
// The largest double has 309 digits before the point.
constexpr std::size_t fixedBufferSize = 309 + 1 + 1 + maximumDecimals + 8;

// The integer path for doubles handles this many decimals at most, and
// magnitudes below 2^32.
constexpr int quickDecimals = 8;
constexpr double quickMagnitude = 4294967296.0;
constexpr std::uint64_t integerPowersOfTen[quickDecimals + 1] = {
    1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// True when `value` is a float promoted to double: then the float path
// writes its text.
bool heldByFloat(double value) {
  if (!(std::fabs(value) <= static_cast<double>(FLT_MAX))) return false;  // also NaN
  return static_cast<double>(static_cast<float>(value)) == value;
}

// Writes |value| x 10^decimals rounded to an integer (halfway cases to even,
// as printf rounds the exact binary value) into `scaled`, exactly. The
// value's significand must be short enough for the product to fit into 64
// bits; false when it is not, or when the value is so small that the shift
// would leave 64 bits.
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
  // Drop the trailing zero bits.
  const int trailing = std::countr_zero(significand);
  significand >>= trailing;
  exponent += trailing;
  if (significand >= (std::uint64_t{1} << 36)) return false;  // x 10^8 must fit

  const std::uint64_t product = significand * integerPowersOfTen[decimals];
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

// units / 10^decimals with exactly `decimals` digits after the point.
char* writeScaledDigitByDigit(char* out, std::uint64_t units, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > FIXED_FLOAT_MAX_DECIMALS) decimals = FIXED_FLOAT_MAX_DECIMALS;
  const std::uint64_t unit = integerPowersOfTen[decimals];
  out = std::to_chars(out, out + 24, units / unit).ptr;
  if (decimals > 0) {
    *out++ = '.';
    std::uint64_t fraction = units % unit;
    for (int d = decimals - 1; d >= 0; d--) {
      out[d] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    out += decimals;
  }
  return out;
}

// Fixed-point text of a double by integer arithmetic; false when the value
// is outside what it handles (then the general path writes it).
bool appendScaledDouble(std::string& out, double value, int decimals) {
  if (decimals > quickDecimals || !(std::fabs(value) < quickMagnitude)) return false;
  std::uint64_t scaled = 0;
  if (!scaleExactly(value, decimals, &scaled)) return false;
  char buffer[FIXED_FLOAT_TEXT_ROOM];
  char* cursor = buffer;
  if (std::signbit(value)) *cursor++ = '-';
  cursor = writeScaledDigitByDigit(cursor, scaled, decimals);
  out.append(buffer, cursor);
  return true;
}

}  // namespace

char* fixedFloatText::writeWithPrintf(char* out, float value, int decimals) {
  const int length =
      std::snprintf(out, FIXED_FLOAT_TEXT_ROOM, "%.*f", decimals, static_cast<double>(value));
  if (length <= 0) return out;
  return out + (length < static_cast<int>(FIXED_FLOAT_TEXT_ROOM) ? length
                                                                  : FIXED_FLOAT_TEXT_ROOM - 1);
}

char* writeFixedFloat(char* out, float value, int decimals) {
  switch (decimals < 0 ? 0 : decimals) {
    case 0: return writeFixedFloat<0>(out, value);
    case 1: return writeFixedFloat<1>(out, value);
    case 2: return writeFixedFloat<2>(out, value);
    case 3: return writeFixedFloat<3>(out, value);
    case 4: return writeFixedFloat<4>(out, value);
    case 5: return writeFixedFloat<5>(out, value);
    case 6: return writeFixedFloat<6>(out, value);
    case 7: return writeFixedFloat<7>(out, value);
    default: return writeFixedFloat<8>(out, value);
  }
}

void appendFixedFloat(std::string& text, float value, int decimals) {
  char digits[FIXED_FLOAT_TEXT_ROOM];
  text.append(digits, writeFixedFloat(digits, value, decimals));
}

void appendFixed(std::string& out, double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > maximumDecimals) decimals = maximumDecimals;
  if (decimals <= FIXED_FLOAT_MAX_DECIMALS && heldByFloat(value)) {
    appendFixedFloat(out, static_cast<float>(value), decimals);
    return;
  }
  if (appendScaledDouble(out, value, decimals)) return;
  char buffer[fixedBufferSize];
  if (std::isfinite(value)) {
    // to_chars gives the correctly rounded digits, as printf does.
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
