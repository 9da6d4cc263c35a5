/*
 * Run-time entry points for the number text: the decimals pick one of the header's template
 * instances, and values too large for its integer path, or not finite, come back here to be
 * printed by snprintf.
 */
#include "MotionCaptureLoader/export/floatFixedText.h"

#include <cstdio>

char* fixedFloatText::writeWithPrintf(char* out, float value, int decimals) {
  const int length =
      std::snprintf(out, FIXED_FLOAT_TEXT_ROOM, "%.*f", decimals, static_cast<double>(value));
  if (length <= 0) return out;
  // snprintf returns the length the text needed, not what it stored, so a cut-off text ends at
  // character 63, before the terminating zero.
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
    default: return writeFixedFloat<6>(out, value);
  }
}

void appendFixedFloat(std::string& text, float value, int decimals) {
  char digits[FIXED_FLOAT_TEXT_ROOM];
  text.append(digits, writeFixedFloat(digits, value, decimals));
}
