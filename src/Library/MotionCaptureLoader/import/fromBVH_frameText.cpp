#include "MotionCaptureLoader/import/fromBVH_frameText.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <bit>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "MotionCaptureLoader/import/fastRealNumber.h"
#include "TrajectoryParser/InputParser_C.h"

namespace bvhReader {

namespace {

// Where the blanks (space, tab), the text enders (line feed, carriage
// return, ':', NUL), the digits, the points and the signs of 64 bytes of text
// are: bit i for byte i.
struct BlockClasses {
  std::uint64_t blank = 0;
  std::uint64_t ender = 0;
  std::uint64_t digit = 0;
  std::uint64_t point = 0;
  std::uint64_t sign = 0;
};

BlockClasses classifyBlock(const char* p) {
  BlockClasses classes;
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i carriageReturn = _mm_set1_epi8('\r');
  const __m128i colon = _mm_set1_epi8(':');
  const __m128i zero = _mm_setzero_si128();
  const __m128i digitZero = _mm_set1_epi8('0');
  const __m128i nine = _mm_set1_epi8(9);
  const __m128i point = _mm_set1_epi8('.');
  const __m128i minus = _mm_set1_epi8('-');
  const __m128i plus = _mm_set1_epi8('+');
  const auto bitsOf = [](__m128i lanes, int part) {
    return static_cast<std::uint64_t>(static_cast<unsigned int>(_mm_movemask_epi8(lanes)))
           << (16 * part);
  };
  for (int part = 0; part < 4; part++) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
    const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(bytes, space), _mm_cmpeq_epi8(bytes, tab));
    const __m128i ender =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, lineFeed), _mm_cmpeq_epi8(bytes, carriageReturn)),
                     _mm_or_si128(_mm_cmpeq_epi8(bytes, colon), _mm_cmpeq_epi8(bytes, zero)));
    const __m128i fromZero = _mm_sub_epi8(bytes, digitZero);  // a digit's value, 0 to 9
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(fromZero, nine), fromZero);
    const __m128i sign = _mm_or_si128(_mm_cmpeq_epi8(bytes, minus), _mm_cmpeq_epi8(bytes, plus));
    classes.blank |= bitsOf(blank, part);
    classes.ender |= bitsOf(ender, part);
    classes.digit |= bitsOf(digit, part);
    classes.point |= bitsOf(_mm_cmpeq_epi8(bytes, point), part);
    classes.sign |= bitsOf(sign, part);
  }
#else
  for (int i = 0; i < 64; i++) {
    const unsigned char kind = classOf(p[i]);
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (kind == kSeparator) classes.blank |= bit;
    if ((kind & kLineDelimiter) != 0) classes.ender |= bit;
    if (p[i] >= '0' && p[i] <= '9') classes.digit |= bit;
    if (p[i] == '.') classes.point |= bit;
    if (p[i] == '-' || p[i] == '+') classes.sign |= bit;
  }
#endif
  return classes;
}

}  // namespace

template <bool endsAtLineDelimiter>
const char* readFrameNumbers(const char* first, const char* last, float* frame,
                             unsigned int storable, unsigned int* numbers, OddNumberWords* odd) {
  // Line feed and carriage return separate numbers; in a line's first word
  // they, like ':' and NUL, also end the text.
  constexpr unsigned char kEndsWord =
      endsAtLineDelimiter ? (kSeparator | kLineDelimiter) : kSeparator;
  unsigned int count = 0;
  const char* p = first;
  // Stores one number of the text, read from where its word starts, and
  // answers where the word ends.
  OddNumberWords oddWords;
  const auto storeWord = [frame, storable, &count, &oddWords](const char* word, const char* textEnd) {
    // The number is read where the word starts; the word then ends at the
    // next separator, normally right where a plain decimal stopped. A number
    // never runs past a separator or a line delimiter, so reading it with the
    // rest of the text in view gives the same value as reading the word alone.
    double value = 0.0;
    const char* stop = word;
    const bool isPlainDecimal =
        count < storable && fast_real_number::readPlainDecimal(word, textEnd, &value, &stop);
    const char* wordEnd = isPlainDecimal ? stop : word;
    while (wordEnd < textEnd && (classOf(*wordEnd) & kEndsWord) == 0) wordEnd++;
    if (count < storable) {
      // A plain decimal is finite and whole when the word ends with it; any
      // other word is checked as a whole, since it is read all the same.
      const std::string_view text(word, static_cast<std::size_t>(wordEnd - word));
      const float number = isPlainDecimal ? static_cast<float>(value) : InputParser_RealRule(text);
      frame[count] = number;
      const bool notWhole = isPlainDecimal
                                ? stop != wordEnd
                                : !std::isfinite(number) || !InputParser_IsWholeNumber(text, true);
      if (notWhole) {
        if (oddWords.count == 0) {
          oddWords.first = word;
          oddWords.firstEnd = wordEnd;
        }
        oddWords.count++;
      }
    }
    count++;
    return wordEnd;
  };
  if constexpr (endsAtLineDelimiter) {
    // 64 bytes at a time: where the words start is known from the blanks
    // before any number is read, so the numbers of a block are read
    // independently of each other. A word that reaches the end of a block
    // is not read there: the next block starts with it, so that every usual
    // word lies within one block. The rest of the text, less than a block
    // from the end, goes the byte-by-byte way below.
    bool previousOrdinary = false;  // the last byte of the previous block was part of a word
    const char* block = first;
    // A block is read in full and a number's eight digit bytes may start at
    // its 63rd byte: 72 bytes must be in view.
    while (last - block >= 72) {
      const BlockClasses classes = classifyBlock(block);
      const std::uint64_t inText =
          classes.ender != 0 ? (std::uint64_t{1} << std::countr_zero(classes.ender)) - 1 : ~std::uint64_t{0};
      const std::uint64_t ordinary = ~(classes.blank | classes.ender) & inText;
      std::uint64_t starts = ordinary & ~((ordinary << 1) | (previousOrdinary ? 1u : 0u));
      unsigned int nextBlockAt = 64;  // where the next block starts, from this one's start
      while (starts != 0) {
        const unsigned int at = static_cast<unsigned int>(std::countr_zero(starts));
        starts &= starts - 1;
        const unsigned int length = static_cast<unsigned int>(std::countr_one(ordinary >> at));
        if (at + length >= 64 && at > 0) {
          // The word may go on after the block (a word cut by an ender ends
          // before it): the next block starts at the word, after a blank.
          nextBlockAt = at;
          break;
        }
        // The usual word, within the block: an optional sign, at most seven
        // digits, an optional point and at most seven digits, then a blank or
        // an ender. Its digits are found from the classes, not by reading it.
        if (count < storable && at + length < 64) {
          const std::uint64_t word = ((std::uint64_t{1} << length) - 1) << at;
          const unsigned int signed_ = static_cast<unsigned int>((classes.sign >> at) & 1);
          const std::uint64_t body = word & ~(std::uint64_t{signed_} << at);
          const std::uint64_t points = classes.point & body;
          const std::uint64_t others = body & ~classes.digit;
          if (others == points && (points & (points - 1)) == 0) {
            const unsigned int digitsFrom = at + signed_;
            const unsigned int end = at + length;
            const unsigned int pointAt = points != 0 ? static_cast<unsigned int>(std::countr_zero(points)) : end;
            const unsigned int integerDigits = pointAt - digitsFrom;
            const unsigned int fractionDigits = points != 0 ? end - pointAt - 1 : 0;
            if (integerDigits <= 7 && fractionDigits <= 7 && integerDigits + fractionDigits > 0) {
              const std::uint64_t bytes = fast_real_number::loadEightBytes(block + digitsFrom);
              std::uint64_t digits;
              if (integerDigits + fractionDigits <= 7) {
                // Integer digits, point and fraction digits all lie in the
                // eight bytes: with the point taken out (the bytes after it
                // moved down by one) they are read as one integer.
                const std::uint64_t integerBytes = (std::uint64_t{1} << (8 * integerDigits)) - 1;
                digits = fast_real_number::digitsValue((bytes & integerBytes) | ((bytes >> 8) & ~integerBytes),
                                                       integerDigits + fractionDigits);
              } else {
                digits = integerDigits > 0 ? fast_real_number::digitsValue(bytes, integerDigits) : 0;
                digits = digits * fast_real_number::kPowersOfTen[fractionDigits] +
                         fast_real_number::digitsValue(
                             fast_real_number::loadEightBytes(block + pointAt + 1), fractionDigits);
              }
              // Below 10^14: exact as a signed integer and as a double. With
              // fraction digits, a double of the same float as the quotient.
              const double result =
                  fractionDigits > 0
                      ? fast_real_number::quotientForFloat(digits, fractionDigits)
                      : static_cast<double>(static_cast<std::int64_t>(digits));
              frame[count] = static_cast<float>(
                  fast_real_number::negatedWhen(result, block[at] == '-'));
              count++;
              p = block + end;
              continue;
            }
          }
        }
        p = storeWord(block + at, last);
      }
      if (classes.ender != 0) {
        last = block + std::countr_zero(classes.ender);
        if (p < last) p = last;
        break;
      }
      previousOrdinary = nextBlockAt == 64 && (ordinary >> 63) != 0;
      block += nextBlockAt;
      // A word that ran into this block was read whole from its start.
      if (p < block) p = block;
    }
  }
  for (;;) {
    while (p < last) {
      const unsigned char kind = classOf(*p);
      if (kind == kOrdinary) break;
      if (endsAtLineDelimiter && (kind & kLineDelimiter) != 0) {
        last = p;
        break;
      }
      if ((kind & kSeparator) == 0) break;  // ':' or NUL inside a frame text: part of a word
      p++;
    }
    if (p >= last) break;
    p = storeWord(p, last);
  }
  *numbers = count;
  *odd = oddWords;
  return last;
}

template const char* readFrameNumbers<true>(const char*, const char*, float*, unsigned int,
                                            unsigned int*, OddNumberWords*);
template const char* readFrameNumbers<false>(const char*, const char*, float*, unsigned int,
                                             unsigned int*, OddNumberWords*);

}  // namespace bvhReader
