/*
 * Splits a text into words at a configurable set of single-character delimiters and reads the
 * words back as text, characters, integers or reals. The record holds no separate strings:
 * splitting stores a start and a length per word, and the accessors rebuild a view from these and
 * the text pointer. Calls go in the order create, optionally change delimiters, split, read words,
 * destroy, and a new split replaces the words of the last. Unless a split is told to keep a copy,
 * the caller's text must stay alive and unchanged while words are read. The trimming functions and
 * the number rules work on plain text and need no record.
 */
#include "TrajectoryParser/InputParser_C.h"

#include <array>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <system_error>

namespace {

constexpr unsigned int kFirstGrowth = 64; // word list size after growing an empty list

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// White space as the C locale's isspace sees it.
bool isCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char asciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Checks the record before anything reads its words; says what is wrong.
bool recordIsSound(const InputParserC *ipc) {
  // A null record is refused silently, while the failures below each print one message.
  if (ipc == nullptr) {
    return false;
  }
  // Three comparisons are enough to require that all four guard values are equal.
  if (ipc->guardbyte1.checksum != ipc->guardbyte2.checksum ||
      ipc->guardbyte3.checksum != ipc->guardbyte4.checksum ||
      ipc->guardbyte1.checksum != ipc->guardbyte4.checksum) {
    std::fputs("Input Parser - Wrong GuardChecksums\n", stderr);
    return false;
  }
  // Both lists must hold one element more than their stated maximum, so index tokens_max or
  // max_delimeter_count is still inside the storage. InputParser_DefaultDelimeters relies on that
  // extra slot for its closing zero.
  if (ipc->tokenlist.empty() || ipc->tokenlist.size() <= ipc->tokens_max ||
      ipc->tokens_count > ipc->tokens_max) {
    std::fputs("Input Parser - Tokenlist error\n", stderr);
    return false;
  }
  if (ipc->delimeters.empty() || ipc->delimeters.size() <= ipc->max_delimeter_count ||
      ipc->cur_delimeter_count > ipc->max_delimeter_count) {
    std::fputs("Input Parser - Delimeter error\n", stderr);
    return false;
  }
  return true;
}

// Word `num` of a sound record, or false when there is no such word inside the text.
bool wordOf(const InputParserC *ipc, unsigned int num, std::string_view &word) {
  if (num >= ipc->tokens_count || ipc->str == nullptr) {
    return false;
  }
  const tokens &t = ipc->tokenlist[num];
  // The length is compared with what is left after the start, because adding start and length
  // could wrap around. With a text of 12 characters, start 10 and length 3, only 2 characters
  // remain, so the word is refused.
  if (t.token_start > ipc->str_length || t.length > ipc->str_length - t.token_start) {
    return false;
  }
  word = std::string_view(ipc->str + t.token_start, t.length);
  return true;
}

// Sound record and existing word, the shared entry of the word accessors.
bool soundWord(InputParserC *ipc, unsigned int num, std::string_view &word) {
  return recordIsSound(ipc) && wordOf(ipc, num, word);
}

// Makes room for at least one more word; false when memory runs out.
bool growTokenList(InputParserC *ipc) {
  // Stopping one below the largest unsigned int lets the list size, which is one more than
  // tokens_max, still fit that type.
  const std::uint64_t limit = std::numeric_limits<unsigned int>::max() - 1u;
  // Doubling is done in 64 bits so that it cannot wrap before the limit is applied. A list for 0
  // words grows to 64, then 128, 256 and so on.
  std::uint64_t grown = ipc->tokens_max == 0 ? kFirstGrowth : std::uint64_t{ipc->tokens_max} * 2u;
  if (grown > limit) {
    grown = limit;
  }
  // Reached when the list is already at the limit, so the caller stops instead of looping without
  // gaining room.
  if (grown <= ipc->tokens_max) {
    return false;
  }
  try {
    ipc->tokenlist.resize(static_cast<std::size_t>(grown) + 1u);
  } catch (const std::bad_alloc &) {
    std::fputs("InputParserC unable to commit memory for a new Token List\n", stderr);
    return false;
  }
  // The maximum is raised only after the resize succeeded, so a failed growth leaves the record
  // consistent and its earlier words intact.
  ipc->tokens_max = static_cast<unsigned int>(grown);
  return true;
}

// Runs of delimiters count as one separator, so no empty words are stored. With the default
// delimiters "x=(1,2)" gives "x" at 0, "1" at 3 and "2" at 5. A space is not among the defaults,
// so "a, b" gives "a" and " b". A null or empty text returns 0 before the record is touched, which
// leaves the words of the previous split readable.
int separateWords(InputParserC *ipc, const char *inpt, char keepcopy) {
  if (!recordIsSound(ipc) || inpt == nullptr || inpt[0] == 0) {
    return 0;
  }
  const std::size_t length = std::strlen(inpt);
  // Word positions are unsigned ints; a longer text cannot be described.
  if (length >= std::numeric_limits<unsigned int>::max()) {
    return 0;
  }
  if (keepcopy) {
    try {
      ipc->str_copy.assign(inpt, length);
    } catch (const std::bad_alloc &) {
      std::fputs("InputParserC unable to commit memory for a copy of the text\n", stderr);
      return 0;
    }
    // The pointer is taken after the assignment, since assigning may move the storage of the copy.
    ipc->str = ipc->str_copy.data();
    ipc->local_allocation = 1;
  } else {
    ipc->str = inpt;
    ipc->local_allocation = 0;
  }
  ipc->str_length = static_cast<unsigned int>(length);

  // One table lookup per character replaces a search through the delimiter list, and duplicate
  // delimiters do no harm. The casts to unsigned char keep bytes above 127 from becoming negative
  // indexes where char is signed.
  std::array<bool, 256> isDelimiter{};
  for (unsigned int i = 0; i < ipc->cur_delimeter_count; ++i) {
    isDelimiter[static_cast<unsigned char>(ipc->delimeters[i])] = true;
  }

  const char *text = ipc->str;
  unsigned int count = 0;
  std::size_t i = 0;
  while (i < length) {
    while (i < length && isDelimiter[static_cast<unsigned char>(text[i])]) {
      ++i;
    }
    if (i == length) {
      break;
    }
    const std::size_t start = i;
    while (i < length && !isDelimiter[static_cast<unsigned char>(text[i])]) {
      ++i;
    }
    // Room is made only when a further word has really been found, so a text with exactly
    // tokens_max words does not grow the list.
    if (count == ipc->tokens_max && !growTokenList(ipc)) {
      break; // out of memory: keep the words found so far
    }
    ipc->tokenlist[count].token_start = static_cast<unsigned int>(start);
    ipc->tokenlist[count].length = static_cast<unsigned int>(i - start);
    ++count;
  }
  ipc->tokens_count = count;
  // The record keeps the full count; only the returned value is capped to fit an int.
  return count > static_cast<unsigned int>(INT_MAX) ? INT_MAX : static_cast<int>(count);
}

// Copies word `num` with a terminating zero, the copy passed through `convert`.
template <typename Convert>
unsigned int copyWord(InputParserC *ipc, unsigned int num, char *wheretostore, unsigned int storagesize,
                      Convert convert) {
  // The buffer must hold the word and its terminating zero, so a word of 4 characters needs a
  // storagesize of at least 5. Otherwise nothing is written and 0 is returned; a word is never cut
  // short.
  std::string_view word;
  if (wheretostore == nullptr || !soundWord(ipc, num, word) || storagesize <= word.size()) {
    return 0;
  }
  for (std::size_t i = 0; i < word.size(); ++i) {
    wheretostore[i] = convert(word[i]);
  }
  wheretostore[word.size()] = 0;
  return static_cast<unsigned int>(word.size());
}

// The lengths must agree first, so a prefix does not match: "GET" differs from "GETS". Ignoring
// case covers the letters A to Z only and does not depend on the locale.
int compareWord(InputParserC *ipc, unsigned int num, const char *other, std::size_t othersize, bool noCase) {
  std::string_view word;
  if (other == nullptr || !soundWord(ipc, num, word) || word.size() != othersize) {
    return 0;
  }
  if (!noCase) {
    return std::memcmp(word.data(), other, othersize) == 0 ? 1 : 0;
  }
  for (std::size_t i = 0; i < othersize; ++i) {
    if (asciiLower(word[i]) != asciiLower(other[i])) {
      return 0;
    }
  }
  return 1;
}

// Length of the C string in a buffer of `textlength` bytes.
std::size_t textLengthIn(const char *text, unsigned int textlength) {
  const void *zero = std::memchr(text, 0, textlength);
  return zero == nullptr ? textlength : static_cast<std::size_t>(static_cast<const char *>(zero) - text);
}

// Saturating decimal exponent arithmetic for the out-of-range decision below.
constexpr std::int64_t kExponentCap = std::int64_t{1} << 50;

// The sum of two capped operands is at most 2^51 in size, far inside 64 bits, so it is computed
// first and clamped afterwards.
std::int64_t saturatedAdd(std::int64_t a, std::int64_t b) {
  const std::int64_t sum = a + b; // both operands are within +-2^50
  return sum > kExponentCap ? kExponentCap : (sum < -kExponentCap ? -kExponentCap : sum);
}

// For a decimal number text that does not fit a double: true when it is too
// large (so it reads as infinity), false when too small (so it reads as 0).
// The text is the prefix the conversion matched: digits, '.', digits, and an
// optional exponent.
bool decimalTextOverflows(const char *first, const char *last) {
  // Only the sign of the combined exponent matters, because a text a double cannot hold lies far
  // from 1 on either side. "123e400" has lead exponent 2 and exponent 400, so it is too large.
  // "0.001e-400" has lead exponent -3 and exponent -400, so it is too small.
  const char *p = first;
  std::int64_t leadExponent = 0; // the value is d.ddd x 10^(leadExponent + exponent)
  bool seenNonZero = false;
  for (; p < last && isAsciiDigit(*p); ++p) {
    if (seenNonZero) {
      leadExponent = saturatedAdd(leadExponent, 1);
    } else if (*p != '0') {
      seenNonZero = true;
    }
  }
  if (p < last && *p == '.') {
    ++p;
    std::int64_t position = 0;
    for (; p < last && isAsciiDigit(*p); ++p) {
      position = saturatedAdd(position, 1);
      if (!seenNonZero && *p != '0') {
        seenNonZero = true;
        // The first nonzero digit after the point fixes the scale: in "0.05" it stands at position
        // 2, giving 10^-2. Later digits change nothing.
        leadExponent = -position;
      }
    }
  }
  std::int64_t exponent = 0;
  if (p < last && (*p == 'e' || *p == 'E')) {
    ++p;
    bool negative = false;
    if (p < last && (*p == '+' || *p == '-')) {
      negative = *p == '-';
      ++p;
    }
    for (; p < last && isAsciiDigit(*p); ++p) {
      // Below the cap a further digit gives at most about 10 times 2^50, which still fits 64 bits.
      // At the cap the remaining digits are just skipped.
      if (exponent < kExponentCap) {
        exponent = exponent * 10 + (*p - '0');
        if (exponent > kExponentCap) {
          exponent = kExponentCap;
        }
      }
    }
    if (negative) {
      exponent = -exponent;
    }
  }
  return seenNonZero && saturatedAdd(leadExponent, exponent) > 0;
}

// Rounds to the nearest float, ties to even, for every double.
float roundToFloat(double value) {
  // A NaN fails every ordered comparison below and would otherwise come out as infinity.
  if (std::isnan(value)) {
    return std::numeric_limits<float>::quiet_NaN();
  }
  const double magnitude = std::fabs(value);
  // Only values within the float range are cast, since converting a double beyond it is undefined
  // in C++.
  if (magnitude <= static_cast<double>(FLT_MAX)) {
    return static_cast<float>(value);
  }
  // Above the largest float: below the midpoint to the next power of two the
  // nearest float is FLT_MAX, from the midpoint on (ties to even) infinity.
  constexpr double kOverflowMidpoint = 0x1.ffffffp127;
  // For example 3.4028235e38 lies just above FLT_MAX but below the midpoint and gives FLT_MAX,
  // while 3.4028236e38 gives infinity.
  const float rounded = magnitude < kOverflowMidpoint ? FLT_MAX : std::numeric_limits<float>::infinity();
  return value < 0 ? -rounded : rounded;
}

} // namespace

InputParserC *InputParser_Create(unsigned int max_string_count, unsigned int max_delimiter_count) {
  // The count is stored as an unsigned short; without this test 65536 would be stored as 0.
  if (max_delimiter_count > std::numeric_limits<unsigned short>::max()) {
    std::fputs("InputParserC unable to commit memory for a new Delimeter List\n", stderr);
    return nullptr;
  }
  auto *ipc = new (std::nothrow) InputParserC;
  if (ipc == nullptr) {
    std::fputs("InputParserC unable to commit memory for a new instance\n", stderr);
    return nullptr;
  }
  try {
    ipc->tokenlist.resize(std::size_t{max_string_count} + 1u);
  } catch (const std::bad_alloc &) {
    std::fputs("InputParserC unable to commit memory for a new Token List\n", stderr);
    delete ipc;
    return nullptr;
  }
  try {
    ipc->delimeters.resize(std::size_t{max_delimiter_count} + 1u);
  } catch (const std::bad_alloc &) {
    std::fputs("InputParserC unable to commit memory for a new Delimeter List\n", stderr);
    delete ipc;
    return nullptr;
  }
  // InputParser_DefaultDelimeters checks the record before it writes, so the sizes, counts and
  // guards must be set before that call. Otherwise it would return 0 and leave the delimiters
  // unfilled.
  ipc->tokens_max = max_string_count;
  ipc->tokens_count = 0;
  ipc->max_delimeter_count = static_cast<unsigned short>(max_delimiter_count);
  ipc->cur_delimeter_count = ipc->max_delimeter_count;
  ipc->guardbyte1.checksum = INPUTPARSER_GUARD_VALUE;
  ipc->guardbyte2.checksum = INPUTPARSER_GUARD_VALUE;
  ipc->guardbyte3.checksum = INPUTPARSER_GUARD_VALUE;
  ipc->guardbyte4.checksum = INPUTPARSER_GUARD_VALUE;
  InputParser_DefaultDelimeters(ipc);
  return ipc;
}

void InputParser_Destroy(InputParserC *ipc) {
  if (ipc == nullptr) {
    return;
  }
  ipc->guardbyte1.checksum = 0;
  ipc->guardbyte2.checksum = 0;
  ipc->guardbyte3.checksum = 0;
  ipc->guardbyte4.checksum = 0;
  delete ipc;
}

// The index must be below max_delimeter_count, which keeps the closing zero behind the list out of
// reach. A change affects the next split; words already found keep their positions.
int InputParser_SetDelimeter(InputParserC *ipc, int num, char tmpdelimeter) {
  if (!recordIsSound(ipc) || num < 0 || num >= ipc->max_delimeter_count) {
    return 0;
  }
  ipc->delimeters[static_cast<std::size_t>(num)] = tmpdelimeter;
  return 1;
}

char InputParser_GetDelimeter(InputParserC *ipc, int num) {
  if (!recordIsSound(ipc) || num < 0 || num >= ipc->max_delimeter_count) {
    return 0;
  }
  return ipc->delimeters[static_cast<std::size_t>(num)];
}

// Fills the whole list whatever its size: 3 places take newline, comma and equals sign, while 7
// take all five defaults and two more newlines. The repeats are harmless because splitting only
// asks whether a character is in the set.
int InputParser_DefaultDelimeters(InputParserC *ipc) {
  if (!recordIsSound(ipc)) {
    return 0;
  }
  constexpr std::array<char, 5> kDefaults{'\n', ',', '=', '(', ')'};
  for (std::size_t i = 0; i < ipc->max_delimeter_count; ++i) {
    ipc->delimeters[i] = i < kDefaults.size() ? kDefaults[i] : '\n';
  }
  ipc->delimeters[ipc->max_delimeter_count] = 0;
  ipc->cur_delimeter_count = ipc->max_delimeter_count;
  return 1;
}

// A broken record prints two messages, the specific one from recordIsSound and the general one
// here. A null record prints none.
int InputParser_SelfCheck(InputParserC *ipc) {
  if (ipc == nullptr) {
    return 0;
  }
  if (!recordIsSound(ipc)) {
    std::fputs("\n\n!!!!\nThis instance of InputParser is broken\n!!!!\n\n", stderr);
    return 0;
  }
  return 1;
}

int InputParser_SeperateWords(InputParserC *ipc, const char *inpt, char keepcopy) {
  return separateWords(ipc, inpt, keepcopy);
}

int InputParser_SeperateWordsCC(InputParserC *ipc, const char *inpt, char keepcopy) {
  return separateWords(ipc, inpt, keepcopy);
}

// The cast only changes the pointer type; splitting compares bytes as unsigned char, so the result
// is the same as for char text.
int InputParser_SeperateWordsUC(InputParserC *ipc, unsigned char *inpt, char keepcopy) {
  return separateWords(ipc, reinterpret_cast<const char *>(inpt), keepcopy);
}

unsigned int InputParser_GetNumberOfArguments(InputParserC *ipc) {
  return recordIsSound(ipc) ? ipc->tokens_count : 0;
}

unsigned int InputParser_GetWordLength(InputParserC *ipc, unsigned int num) {
  std::string_view word;
  return soundWord(ipc, num, word) ? static_cast<unsigned int>(word.size()) : 0;
}

unsigned int InputParser_GetWord(InputParserC *ipc, unsigned int num, char *wheretostore, unsigned int storagesize) {
  return copyWord(ipc, num, wheretostore, storagesize, [](char c) { return c; });
}

unsigned int InputParser_GetUpcaseWord(InputParserC *ipc, unsigned int num, char *wheretostore,
                                       unsigned int storagesize) {
  return copyWord(ipc, num, wheretostore, storagesize, asciiUpper);
}

unsigned int InputParser_GetLowercaseWord(InputParserC *ipc, unsigned int num, char *wheretostore,
                                          unsigned int storagesize) {
  return copyWord(ipc, num, wheretostore, storagesize, asciiLower);
}

// A result of 0 means there is no such character, as a split text ends at its first zero and its
// words contain none.
char InputParser_GetWordChar(InputParserC *ipc, unsigned int num, unsigned int pos) {
  std::string_view word;
  if (!soundWord(ipc, num, word) || pos >= word.size()) {
    return 0;
  }
  return word[pos];
}

// A word that does not exist counts as empty and gives 1, but a broken record gives 0. Only
// spaces, newlines and carriage returns are blank here, so a word holding a tab is not empty.
int InputParser_IsEmptyWord(InputParserC *ipc, unsigned int num) {
  if (!recordIsSound(ipc)) {
    return 0;
  }
  std::string_view word;
  if (!wordOf(ipc, num, word)) {
    return 1;
  }
  for (char c : word) {
    if (c != ' ' && c != '\n' && c != '\r') {
      return 0;
    }
  }
  return 1;
}

// The size is the number of characters without a terminating zero, and `word` itself needs none.
// "GET" must be passed with 3; with 4 the lengths differ and the result is 0.
int InputParser_WordCompare(InputParserC *ipc, unsigned int num, const char *word, unsigned int wordsize) {
  return compareWord(ipc, num, word, wordsize, false);
}

int InputParser_WordCompareAuto(InputParserC *ipc, unsigned int num, const char *word) {
  return word == nullptr ? 0 : compareWord(ipc, num, word, std::strlen(word), false);
}

int InputParser_WordCompareNoCase(InputParserC *ipc, unsigned int num, const char *word, unsigned int wordsize) {
  return compareWord(ipc, num, word, wordsize, true);
}

int InputParser_WordCompareNoCaseAuto(InputParserC *ipc, unsigned int num, const char *word) {
  return word == nullptr ? 0 : compareWord(ipc, num, word, std::strlen(word), true);
}

signed int InputParser_GetWordInt(InputParserC *ipc, unsigned int num) {
  std::string_view word;
  return soundWord(ipc, num, word) ? InputParser_IntegerRule(word) : 0;
}

float InputParser_GetWordFloat(InputParserC *ipc, unsigned int num) {
  std::string_view word;
  return soundWord(ipc, num, word) ? InputParser_RealRule(word) : 0.0f;
}

unsigned int InputParser_TrimCharactersStart(char *text, unsigned int textlength, char character) {
  if (text == nullptr) {
    return 0;
  }
  const std::size_t length = textLengthIn(text, textlength);
  std::size_t skip = 0;
  while (skip < length && text[skip] == character) {
    ++skip;
  }
  if (skip > 0) {
    // Source and target overlap, which memmove permits and memcpy does not. For "  ab" two
    // characters move to the front and the zero goes to index 2, inside the old text because at
    // least one character was removed.
    std::memmove(text, text + skip, length - skip);
    text[length - skip] = 0;
  }
  return static_cast<unsigned int>(length - skip);
}

unsigned int InputParser_TrimCharactersEnd(char *text, unsigned int textlength, char character) {
  if (text == nullptr) {
    return 0;
  }
  const std::size_t length = textLengthIn(text, textlength);
  std::size_t kept = length;
  while (kept > 0 && text[kept - 1] == character) {
    --kept;
  }
  // The zero is written only when something was removed. A buffer filled to its last byte without
  // a zero therefore stays unterminated, and the returned length is what the caller has to use.
  if (kept < length) {
    text[kept] = 0;
  }
  return static_cast<unsigned int>(kept);
}

unsigned int InputParser_TrimCharacters(char *text, unsigned int textlength, char character) {
  // Trimming the end first leaves fewer characters to move, and its result is the length the
  // second step works on. Trimming x from "xxaxx" gives "xxa" with 3, then "a" with 1.
  const unsigned int length = InputParser_TrimCharactersEnd(text, textlength, character);
  return InputParser_TrimCharactersStart(text, length, character);
}

unsigned int InputParser_ClearNonCharacters(char *text, unsigned int textlength) {
  if (text == nullptr) {
    return 0;
  }
  const std::size_t length = textLengthIn(text, textlength);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < length; ++i) {
    // Keeps the printable ASCII range. Bytes above 127 fail the test whether char is signed or
    // unsigned. The text is compacted in place, which works because the write position never
    // passes the read position: "a", tab, "b" becomes "ab".
    if (text[i] >= ' ' && text[i] <= '~') {
      text[kept++] = text[i];
    }
  }
  if (kept < length) {
    text[kept] = 0;
  }
  return static_cast<unsigned int>(kept);
}

const char *InputParserC_Version() { return " 0.362"; }

// Reads from the last character to the first, so each digit is weighted by a growing power of ten
// and other characters are skipped. "-12" adds 2 and 10 and is then negated; "1a2" gives 12. The
// sign nearest the end decides and further signs are ignored. Unsigned arithmetic makes long
// numbers wrap modulo 2^32, so "4294967297" gives 1.
signed int InputParser_IntegerRule(std::string_view word) {
  std::uint32_t value = 0;
  std::uint32_t power = 1;
  bool signFound = false;
  bool negative = false;
  for (std::size_t i = word.size(); i > 0; --i) {
    const char c = word[i - 1];
    if (isAsciiDigit(c)) {
      value += static_cast<std::uint32_t>(c - '0') * power;
      power *= 10u;
    } else if (!signFound && (c == '+' || c == '-')) {
      signFound = true;
      negative = c == '-';
    }
  }
  if (negative) {
    value = 0u - value;
  }
  return static_cast<signed int>(value); // modular conversion
}

// Reads the longest number at the start and ignores what follows, so " -2.5abc" gives -2.5. Text
// without a number gives 0.
double InputParser_RealRuleDouble(std::string_view word) {
  const char *p = word.data();
  const char *const last = word.data() + word.size();
  while (p < last && isCSpace(*p)) {
    ++p;
  }
  bool negative = false;
  // The sign is taken off here because from_chars does not accept a leading plus.
  if (p < last && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  // Only a digit or a point can start a decimal number; this also keeps out
  // the "inf" and "nan" words the conversion below would accept.
  if (p == last || !(isAsciiDigit(*p) || *p == '.')) {
    return 0.0;
  }
  double value = 0.0;
  const std::from_chars_result result = std::from_chars(p, last, value, std::chars_format::general);
  if (result.ec == std::errc::invalid_argument) {
    return 0.0;
  }
  if (result.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value unchanged for both overflow and underflow, so the matched text
    // itself has to tell which one happened.
    value = decimalTextOverflows(p, result.ptr) ? HUGE_VAL : 0.0;
  }
  return negative ? -value : value;
}

// The text is rounded to a double first and then to a float. Infinity and the sign of a zero
// survive both steps.
float InputParser_RealRule(std::string_view word) { return roundToFloat(InputParser_RealRuleDouble(word)); }

// Tells whether the entire word is a number, unlike the reading rules, which tolerate other
// characters. "1.5" passes only with `real`, "5." does too, but "." has no digit and fails.
// Leading white space is allowed, trailing is not.
bool InputParser_IsWholeNumber(std::string_view word, bool real) {
  const char *p = word.data();
  const char *const last = word.data() + word.size();
  while (p < last && isCSpace(*p)) {
    ++p;
  }
  if (p < last && (*p == '+' || *p == '-')) {
    ++p;
  }
  bool digits = false;
  for (; p < last && isAsciiDigit(*p); ++p) {
    digits = true;
  }
  if (real && p < last && *p == '.') {
    for (++p; p < last && isAsciiDigit(*p); ++p) {
      digits = true;
    }
  }
  if (real && digits && p < last && (*p == 'e' || *p == 'E')) {
    const char *exponent = p + 1;
    if (exponent < last && (*exponent == '+' || *exponent == '-')) {
      ++exponent;
    }
    // The position moves past the "e" only when a digit follows. In "1e" or "1e+" it stays on the
    // "e", so the final test fails.
    if (exponent < last && isAsciiDigit(*exponent)) {
      for (p = exponent; p < last && isAsciiDigit(*p); ++p) {
      }
    }
  }
  return digits && p == last;
}
