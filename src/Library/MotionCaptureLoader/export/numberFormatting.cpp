#include "MotionCaptureLoader/export/numberFormatting.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

constexpr int maximumDecimals = 17;
// The largest double has 309 digits before the point.
constexpr std::size_t fixedBufferSize = 309 + 1 + 1 + maximumDecimals + 8;

}  // namespace

void appendFixed(std::string& out, double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > maximumDecimals) decimals = maximumDecimals;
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
