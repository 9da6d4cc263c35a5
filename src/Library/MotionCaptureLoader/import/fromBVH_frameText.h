// The text of the motion pass: the character classes of its lines, the end
// of a line, and the reader of the numbers of one frame text, which touches
// nothing but the frame it fills, so that frames can be read side by side.
#pragma once

#include <cstddef>
#include <cstring>

namespace bvhReader {

// Character classes of the motion pass, looked up per byte. A line is split
// into words at ':', line feed, carriage return and NUL (the line
// delimiters); the numbers of a frame text are separated by space, tab, line
// feed and carriage return.
enum MotionCharacter : unsigned char {
  kOrdinary = 0,
  kSeparator = 1,      // separates numbers only
  kLineDelimiter = 2,  // ends a word of the line (NUL, ':')
  kBoth = 3,           // line feed, carriage return
};

struct MotionCharacterClasses {
  unsigned char of[256] = {};
  constexpr MotionCharacterClasses() {
    of[static_cast<unsigned char>(' ')] = kSeparator;
    of[static_cast<unsigned char>('\t')] = kSeparator;
    of[static_cast<unsigned char>(':')] = kLineDelimiter;
    of[0] = kLineDelimiter;
    of[static_cast<unsigned char>('\n')] = kBoth;
    of[static_cast<unsigned char>('\r')] = kBoth;
  }
};
inline constexpr MotionCharacterClasses kMotionClasses;

inline unsigned char classOf(char c) { return kMotionClasses.of[static_cast<unsigned char>(c)]; }
inline bool isMotionDelimiter(char c) { return (classOf(c) & kLineDelimiter) != 0; }

// The end of the line that holds `from`: one past its line feed, or the end.
inline const char* endOfLine(const char* from, const char* end) {
  if (from >= end) return end;
  if (*from == '\n') return from + 1;
  const void* newline = std::memchr(from, '\n', static_cast<std::size_t>(end - from));
  return newline != nullptr ? static_cast<const char*>(newline) + 1 : end;
}

// The words of a frame text that are not wholly a finite number ("inf",
// "nan", "abc", "12abc", "1e400"): how many of the stored numbers were such
// words, and the first of them.
struct OddNumberWords {
  unsigned int count = 0;
  const char* first = nullptr;
  const char* firstEnd = nullptr;
};

// Reads the numbers of one frame text into `frame` (at most `storable` of
// them; `frame` may be null when `storable` is 0), counts them all into
// `*numbers`, the stored ones that are not wholly a finite number into
// `*odd`, and returns where the text ended. The text starts at `first` and
// runs to `last`, or, when `endsAtLineDelimiter`, to the first line delimiter
// before `last` (the frame text is then the first word of a line, found in
// the same scan that reads its numbers, and `last` may be the end of the
// whole text). Touches nothing else, so that frames can be read side by side.
template <bool endsAtLineDelimiter>
const char* readFrameNumbers(const char* first, const char* last, float* frame,
                             unsigned int storable, unsigned int* numbers, OddNumberWords* odd);

}  // namespace bvhReader
