#include "MotionCaptureLoader/import/fromBVH_headerWords.h"

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/import/fromBVH.h"

int thisLineOnlyHasX(std::string_view line, char x) {
  for (char c : line) {
    if (c == 0) break;
    if (c != x && c != ' ' && c != '\t' && c != '\n' && c != '\r') return 0;
  }
  return 1;
}

namespace bvhReader {

int makeHeaderSplitters(HeaderSplitters* splitters) {
  splitters->lines.reset(InputParser_Create(kHeaderWords, 5));
  splitters->words.reset(InputParser_Create(kHeaderWords, 4));
  if (!splitters->lines || !splitters->words) return 0;
  const char lineDelimiters[] = {':', '[', ']', '\n', '\r'};
  for (int i = 0; i < 5; i++) InputParser_SetDelimeter(splitters->lines.get(), i, lineDelimiters[i]);
  const char wordDelimiters[] = {' ', '\t', '\n', '\r'};
  for (int i = 0; i < 4; i++) InputParser_SetDelimeter(splitters->words.get(), i, wordDelimiters[i]);
  return 1;
}

int splitLine(HeaderSplitters* splitters, std::string_view line) {
  splitters->text.assign(line);
  return InputParser_SeperateWords(splitters->lines.get(), splitters->text.c_str(), 1);
}

bool isHierarchyLine(HeaderSplitters* splitters) {
  return InputParser_WordCompareAuto(splitters->lines.get(), 0, "HIERARCHY") != 0;
}

bool isOpeningBrace(InputParserC* words, std::string_view line) {
  return InputParser_WordCompareAuto(words, 0, "{") || thisLineOnlyHasX(line, '{');
}

bool isClosingBrace(InputParserC* words, std::string_view line) {
  return InputParser_WordCompareAuto(words, 0, "}") || thisLineOnlyHasX(line, '}');
}

// The count of a CHANNELS line as the tables will see it; absurd counts are
// capped so that a hostile file cannot make the tables huge. Any count above
// the maximum is refused later, so the capped value still differs from what
// the header pass registers.
unsigned int countedChannels(InputParserC* words) {
  const unsigned int count = static_cast<unsigned int>(InputParser_GetWordInt(words, 1));
  return count > MAX_BVH_CHANNELS_PER_JOINT ? MAX_BVH_CHANNELS_PER_JOINT + 1 : count;
}

}  // namespace bvhReader
