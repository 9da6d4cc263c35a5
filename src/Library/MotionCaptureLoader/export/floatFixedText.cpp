#include "MotionCaptureLoader/export/floatFixedText.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "MotionCaptureLoader/export/numberFormatting.h"

namespace {

constexpr double powersOfTen[7] = {1.0, 10.0, 100.0, 1000.0, 10000.0, 100000.0, 1000000.0};
constexpr std::uint64_t integerPowersOfTen[7] = {1, 10, 100, 1000, 10000, 100000, 1000000};

}  // namespace

void appendFixedFloat(std::string& text, float value, int decimals) {
  if (decimals < 0 || decimals > 6 || !std::isfinite(value)) {
    appendFixed(text, static_cast<double>(value), decimals);
    return;
  }
  const double scaled = std::fabs(static_cast<double>(value)) * powersOfTen[decimals];
  if (!(scaled < 9.0e18)) {
    appendFixed(text, static_cast<double>(value), decimals);
    return;
  }
  const std::uint64_t units = static_cast<std::uint64_t>(std::nearbyint(scaled));
  const std::uint64_t whole = units / integerPowersOfTen[decimals];
  std::uint64_t fraction = units % integerPowersOfTen[decimals];

  char digits[40];
  char* end = digits;
  // printf keeps the sign of a negative value even when it rounds to zero.
  if (std::signbit(value)) *end++ = '-';
  end = std::to_chars(end, digits + sizeof(digits), whole).ptr;
  if (decimals > 0) {
    *end++ = '.';
    for (int k = decimals - 1; k >= 0; k--) {
      end[k] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    end += decimals;
  }
  text.append(digits, end);
}
