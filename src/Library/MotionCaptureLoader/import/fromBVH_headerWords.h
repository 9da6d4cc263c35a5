// The words of a header line as the pre-scan and the header pass both see
// them: a line splitter (at ':', '[', ']' and line ends) that decides whether
// a line counts, a word splitter (at blanks and line ends) for its keywords,
// and the tests of a line that both passes make the same way.
#pragma once

#include <string>
#include <string_view>

#include "TrajectoryParser/InputParser_C.h"

namespace bvhReader {

// The most words a header line is split into.
inline constexpr unsigned int kHeaderWords = 4096;

// The two splitters used on every header line.
struct HeaderSplitters {
  InputParserPtr lines;  // ':' '[' ']' line feed, carriage return
  InputParserPtr words;  // space, tab, line feed, carriage return
  std::string text;      // the current line, zero-terminated for the splitters
};

// Creates both splitters; 0 when there is no room for them.
int makeHeaderSplitters(HeaderSplitters* splitters);
// Splits the line with the line splitter; 0 words means the line is skipped.
int splitLine(HeaderSplitters* splitters, std::string_view line);
bool isHierarchyLine(HeaderSplitters* splitters);
bool isOpeningBrace(InputParserC* words, std::string_view line);
bool isClosingBrace(InputParserC* words, std::string_view line);
// The count of a CHANNELS line as the tables will see it; absurd counts are
// capped so that a hostile file cannot make the tables huge. Any count above
// the maximum is refused later, so the capped value still differs from what
// the header pass registers.
unsigned int countedChannels(InputParserC* words);

}  // namespace bvhReader
