/*
 * These tests split short texts into words with an InputParserC record and read the words back as
 * text, numbers or comparison results. A record is created, given its delimiters, loaded by one of
 * the split calls and then queried by word index; a later split of non-empty text replaces the
 * earlier words. The number rules are also tested directly on strings, without a record. Other
 * tests damage a record's fields on purpose to see that it refuses to answer, and the last ones
 * check the trimming functions, which work on plain character buffers.
 */
#include "TrajectoryParser/InputParser_C.h"

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The word splitter of header and frame lines: space, tab, line feed, carriage return.
InputParserPtr makeWordSplitter(unsigned int words = 4096) {
  InputParserPtr ipc(InputParser_Create(words, 4));
  // A failed creation is passed on as a null pointer, so the ASSERT_TRUE in the calling test
  // reports it instead of a crash here.
  if (ipc) {
    // A new record already holds default delimiters such as ',' and '=', so every one of the four
    // slots is overwritten; a slot left alone could go on splitting at its default.
    InputParser_SetDelimeter(ipc.get(), 0, ' ');
    InputParser_SetDelimeter(ipc.get(), 1, '\t');
    InputParser_SetDelimeter(ipc.get(), 2, '\n');
    InputParser_SetDelimeter(ipc.get(), 3, '\r');
  }
  return ipc;
}

// The line splitter: ':' '[' ']' line feed, carriage return.
InputParserPtr makeLineSplitter() {
  InputParserPtr ipc(InputParser_Create(4096, 5));
  if (ipc) {
    // Space and tab are left out on purpose: words from this splitter keep their blanks, which the
    // tests for blank words and for " 100" depend on. The array length must match both the slot
    // count given to InputParser_Create and the loop bound.
    const char delimiters[] = {':', '[', ']', '\n', '\r'};
    for (int i = 0; i < 5; ++i) {
      InputParser_SetDelimeter(ipc.get(), i, delimiters[i]);
    }
  }
  return ipc;
}

// Collects the words of the current split by copying each through a fixed buffer. A word of 256
// bytes or more would show up as an empty string, because InputParser_GetWord returns 0 when the
// word and its terminating zero do not fit.
std::vector<std::string> wordsOf(InputParserC *ipc) {
  std::vector<std::string> words;
  for (unsigned int i = 0; i < InputParser_GetNumberOfArguments(ipc); ++i) {
    char buffer[256];
    const unsigned int length = InputParser_GetWord(ipc, i, buffer, sizeof buffer);
    words.emplace_back(buffer, length);
  }
  return words;
}

// Comparing bit patterns instead of values tells -0 from 0, which == treats as equal.
std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

TEST(InputParserCreate, HoldsDefaultDelimitersAndGuards) {
  InputParserPtr ipc(InputParser_Create(10, 7));
  ASSERT_TRUE(ipc);
  EXPECT_EQ(ipc->tokens_max, 10u);
  // Both lists hold one entry more than the requested capacity: 11 for 10 words, 8 for 7
  // delimiters.
  EXPECT_EQ(ipc->tokenlist.size(), 11u);
  EXPECT_EQ(ipc->delimeters.size(), 8u);
  EXPECT_EQ(ipc->cur_delimeter_count, 7u);
  EXPECT_EQ(ipc->max_delimeter_count, 7u);
  for (const guard_byte *guard : {&ipc->guardbyte1, &ipc->guardbyte2, &ipc->guardbyte3, &ipc->guardbyte4}) {
    EXPECT_EQ(guard->checksum, 66666u);
  }
  // Slots 0 to 4 hold line feed, comma, equals sign and the two brackets; the slots after them,
  // here 5 and 6, hold a line feed again.
  const std::string expected = "\n,=()\n\n";
  for (int slot = 0; slot < 7; ++slot) {
    EXPECT_EQ(InputParser_GetDelimeter(ipc.get(), slot), expected[static_cast<std::size_t>(slot)]) << slot;
  }
  // With 7 slots the valid indices are 0 to 6. Slot 7 is refused although the list has 8 entries,
  // so the extra entry cannot be set or read through these calls.
  EXPECT_EQ(InputParser_SetDelimeter(ipc.get(), 7, 'x'), 0);
  EXPECT_EQ(InputParser_SetDelimeter(ipc.get(), -1, 'x'), 0);
  EXPECT_EQ(InputParser_GetDelimeter(ipc.get(), 7), 0);
  EXPECT_EQ(InputParser_SelfCheck(ipc.get()), 1);
  EXPECT_STREQ(InputParserC_Version(), " 0.362");
}

// Creation fails as a whole: the caller gets null and one message on standard error, not a record
// with fewer slots than asked for.
TEST(InputParserCreate, RefusesMoreDelimiterSlotsThanItCanCount) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(InputParser_Create(4, 70000), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "InputParserC unable to commit memory for a new Delimeter List\n");
}

TEST(InputParserSplit, RunsOfDelimitersGiveNoEmptyWords) {
  InputParserPtr ipc = makeWordSplitter();
  ASSERT_TRUE(ipc);
  EXPECT_EQ(InputParser_SeperateWords(ipc.get(), " \t OFFSET  1.5\t\t-2 \r\n", 1), 3);
  EXPECT_EQ(wordsOf(ipc.get()), (std::vector<std::string>{"OFFSET", "1.5", "-2"}));
  // Three delimiters (space, tab, space) precede the first word, so it starts at offset 3 of the
  // text.
  EXPECT_EQ(ipc->tokenlist[0].token_start, 3u);
  EXPECT_EQ(InputParser_GetWordLength(ipc.get(), 0), 6u);
  // Three words have indices 0 to 2; asking for index 3 gives length 0 rather than an error.
  EXPECT_EQ(InputParser_GetWordLength(ipc.get(), 3), 0u);

  // Text made only of delimiters counts as a real split: it replaces the three words above with
  // none, unlike the empty text in the next test.
  EXPECT_EQ(InputParser_SeperateWords(ipc.get(), " \t\r\n ", 1), 0);
  EXPECT_EQ(InputParser_GetNumberOfArguments(ipc.get()), 0u);
}

// A return value of 0 does not mean that the record is empty. After "" or a null text the two
// words of the earlier split are still there, so a caller has to look at the return value and not
// at the stored word count.
TEST(InputParserSplit, EmptyOrAbsentTextKeepsThePreviousSplit) {
  InputParserPtr ipc = makeWordSplitter();
  ASSERT_TRUE(ipc);
  ASSERT_EQ(InputParser_SeperateWords(ipc.get(), "JOINT hip", 1), 2);
  EXPECT_EQ(InputParser_SeperateWords(ipc.get(), "", 1), 0);
  EXPECT_EQ(InputParser_SeperateWordsCC(ipc.get(), nullptr, 1), 0);
  EXPECT_EQ(wordsOf(ipc.get()), (std::vector<std::string>{"JOINT", "hip"}));
}

TEST(InputParserSplit, KeptCopyIsIndependentOfTheCallersText) {
  InputParserPtr ipc = makeWordSplitter();
  ASSERT_TRUE(ipc);
  char line[] = "ROOT Hips";
  ASSERT_EQ(InputParser_SeperateWordsUC(ipc.get(), reinterpret_cast<unsigned char *>(line), 1), 2);
  // The terminating zero is spared, so the array remains a valid string, now nine x's that form a
  // single word.
  std::memset(line, 'x', sizeof line - 1);
  EXPECT_EQ(ipc->local_allocation, 1);
  EXPECT_EQ(InputParser_WordCompareAuto(ipc.get(), 1, "Hips"), 1);

  // With 0 as the last argument the record points at the caller's text instead of a copy, so that
  // text must stay alive and unchanged for as long as the words are read.
  ASSERT_EQ(InputParser_SeperateWords(ipc.get(), line, 0), 1);
  EXPECT_EQ(ipc->local_allocation, 0);
  EXPECT_EQ(ipc->str, line);
}

TEST(InputParserSplit, AnyByteBelongsToAWordAndAZeroEndsTheText) {
  InputParserPtr ipc = makeWordSplitter();
  ASSERT_TRUE(ipc);
  // The bytes above 0x7f are negative where char is signed, and must neither be taken for
  // delimiters nor end a word. The zero after \x7f ends the text, so "hidden" is never seen.
  const char text[] = "\xe9t\xff\x01 \x7f\0hidden";
  ASSERT_EQ(InputParser_SeperateWords(ipc.get(), text, 1), 2);
  EXPECT_EQ(wordsOf(ipc.get()), (std::vector<std::string>{"\xe9t\xff\x01", "\x7f"}));
}

// Starts with room for 10 words and splits 20000, each spelling its own index, so a word lost or
// moved while the list grows shows up as a wrong number.
TEST(InputParserSplit, TextWithMoreWordsThanTheListGrowsTheList) {
  InputParserPtr ipc = makeWordSplitter(10);
  ASSERT_TRUE(ipc);
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    text += std::to_string(i) + (i % 3 == 0 ? "\t" : " ");
  }
  ASSERT_EQ(InputParser_SeperateWords(ipc.get(), text.c_str(), 1), 20000);
  EXPECT_GE(ipc->tokens_max, 20000u);
  EXPECT_EQ(ipc->tokenlist.size(), std::size_t{ipc->tokens_max} + 1u);
  EXPECT_EQ(InputParser_SelfCheck(ipc.get()), 1);
  // Indices 9 and 10 lie on either side of the original capacity, and 19999 is the last word.
  for (unsigned int i : {0u, 9u, 10u, 4095u, 19999u}) {
    EXPECT_EQ(InputParser_GetWordInt(ipc.get(), i), static_cast<int>(i));
  }
  EXPECT_EQ(InputParser_GetWordLength(ipc.get(), 20000), 0u);

  // A shorter text afterwards reuses the grown list.
  const unsigned int grown = ipc->tokens_max;
  ASSERT_EQ(InputParser_SeperateWords(ipc.get(), "1 2 3", 1), 3);
  EXPECT_EQ(ipc->tokens_max, grown);
}

TEST(InputParserWords, GetWordNeedsRoomForTheTerminatingZero) {
  InputParserPtr ipc = makeWordSplitter();
  ASSERT_TRUE(ipc);
  ASSERT_EQ(InputParser_SeperateWords(ipc.get(), "HIERARCHY", 1), 1);
  char buffer[16];
  std::memset(buffer, '#', sizeof buffer);
  // "HIERARCHY" has 9 letters and needs 10 bytes with its terminating zero. A size of 9 returns 0
  // and leaves the buffer untouched, as the '#' shows; the word is not cut short.
  EXPECT_EQ(InputParser_GetWord(ipc.get(), 0, buffer, 9), 0u);
  EXPECT_EQ(buffer[0], '#');
  EXPECT_EQ(InputParser_GetWord(ipc.get(), 1, buffer, sizeof buffer), 0u);
  EXPECT_EQ(InputParser_GetWord(ipc.get(), 0, nullptr, sizeof buffer), 0u);
  EXPECT_EQ(InputParser_GetWord(ipc.get(), 0, buffer, 10), 9u);
  EXPECT_STREQ(buffer, "HIERARCHY");
  EXPECT_EQ(InputParser_GetLowercaseWord(ipc.get(), 0, buffer, 10), 9u);
  EXPECT_STREQ(buffer, "hierarchy");
  // The refused upper-case copy must leave the lower-case result of the previous call in place.
  EXPECT_EQ(InputParser_GetUpcaseWord(ipc.get(), 0, buffer, 9), 0u);
  EXPECT_STREQ(buffer, "hierarchy");
  EXPECT_EQ(InputParser_GetWordChar(ipc.get(), 0, 8), 'Y');
  EXPECT_EQ(InputParser_GetWordChar(ipc.get(), 0, 9), 0);
}

TEST(InputParserWords, CompareExactlyOrIgnoringCase) {
  InputParserPtr ipc = makeWordSplitter();
  ASSERT_TRUE(ipc);
  ASSERT_EQ(InputParser_SeperateWords(ipc.get(), "Xrotation End", 1), 2);
  struct Case {
    const char *word;
    int exact;
    int noCase;
  };
  // "Xrotatio" and "Xrotations" guard against matching on a common prefix: the lengths must agree
  // as well as the letters.
  const Case cases[] = {{"Xrotation", 1, 1}, {"XROTATION", 0, 1}, {"xrotation", 0, 1},
                        {"Xrotatio", 0, 0},  {"Xrotations", 0, 0}, {"", 0, 0}};
  for (const Case &c : cases) {
    EXPECT_EQ(InputParser_WordCompareAuto(ipc.get(), 0, c.word), c.exact) << c.word;
    EXPECT_EQ(InputParser_WordCompareNoCaseAuto(ipc.get(), 0, c.word), c.noCase) << c.word;
    const auto size = static_cast<unsigned int>(std::strlen(c.word));
    EXPECT_EQ(InputParser_WordCompare(ipc.get(), 0, c.word, size), c.exact) << c.word;
    EXPECT_EQ(InputParser_WordCompareNoCase(ipc.get(), 0, c.word, size), c.noCase) << c.word;
  }
  // The explicit size limits the text compared: only the first 3 characters of "Endless" count,
  // and they equal the word "End".
  EXPECT_EQ(InputParser_WordCompare(ipc.get(), 1, "Endless", 3), 1);
  EXPECT_EQ(InputParser_WordCompareAuto(ipc.get(), 2, "End"), 0);
  EXPECT_EQ(InputParser_WordCompareAuto(ipc.get(), 1, nullptr), 0);
}

TEST(InputParserWords, EmptyWordsAreBlankOrMissing) {
  InputParserPtr ipc = makeLineSplitter();
  ASSERT_TRUE(ipc);
  // The text splits into "Frames", two spaces, and a tab followed by x. Nothing stands between the
  // carriage return and the second colon, so no word arises there.
  ASSERT_EQ(InputParser_SeperateWords(ipc.get(), "Frames:  \r:\tx", 1), 3);
  EXPECT_EQ(InputParser_IsEmptyWord(ipc.get(), 0), 0);
  EXPECT_EQ(InputParser_IsEmptyWord(ipc.get(), 1), 1); // "  "
  EXPECT_EQ(InputParser_IsEmptyWord(ipc.get(), 2), 0); // "\tx"
  EXPECT_EQ(InputParser_IsEmptyWord(ipc.get(), 3), 1); // missing
  EXPECT_EQ(InputParser_GetWordFloat(ipc.get(), 3), 0.0f);
  EXPECT_EQ(InputParser_GetWordInt(ipc.get(), 3), 0);
}

TEST(InputParserNumbers, IntegerRuleCountsDigitsFromTheEnd) {
  struct Case {
    const char *word;
    int expected;
  };
  // Characters other than digits and signs are skipped, so "1.5" gives 15 and "1e3" gives 13. A
  // minus counts wherever it stands, and of two signs the later one wins: "-+5" is 5, "+-5" is -5.
  // Too many digits wrap modulo 2^32: 4294967297 is 2^32 + 1 and gives 1. The long run of nines is
  // a power of ten minus one, and that power is divisible by 2^32, so the result is -1.
  const Case cases[] = {{"12", 12},          {"-12", -12},   {"1-2", -12},    {" 100", 100},
                        {"1a00", 100},       {"1.5", 15},    {"5-", -5},      {"-5", -5},
                        {"-+5", 5},          {"+-5", -5},    {"abc", 0},      {"", 0},
                        {"2147483647", 2147483647},          {"-2147483648", INT32_MIN},
                        {"4294967297", 1},   {"99999999999999999999999999999999999999", -1},
                        {"0x10", 10},        {"1e3", 13},    {"+4", 4},       {" 7", 7},
                        {"12abc", 12},       {"-3", -3},     {"2-", -2}};
  for (const Case &c : cases) {
    EXPECT_EQ(InputParser_IntegerRule(c.word), c.expected) << '"' << c.word << '"';
  }

  // Through a record: the number after a colon keeps its leading space.
  InputParserPtr ipc = makeLineSplitter();
  ASSERT_TRUE(ipc);
  ASSERT_EQ(InputParser_SeperateWords(ipc.get(), "Frames: 100\n", 1), 2);
  EXPECT_EQ(InputParser_GetWordInt(ipc.get(), 1), 100);
}

// The real rule agrees bit for bit with strtod rounded to float on decimal text.
TEST(InputParserNumbers, RealRuleAgreesWithStrtodOnDecimalText) {
  // 400 zeros push a number far past the range of double unless the exponent brings it back: "1",
  // the zeros and "e-400" make 1, while "0.", the zeros and "1e400" make 0.1. Such words fail if
  // digits or exponent are clamped too early.
  const std::string zeros(400, '0');
  const std::vector<std::string> words = {
      "0.1", "-2.5", "1e39", "-1e39", "1e-50", "-1e-50", "-0", "0", ".5", "-.5", "5.", "1e", "1e+", "1e-",
      "+.e1", "  7", " \t\n-3.25e+2xyz", "1,5", "+12.75E-1", "1.5.5", "12abc",
      // float halfway cases (ties to even) and the double rounding before them
      "16777217", "16777219", "1.000000059604644775390625", "1.000000059604644775390625000001",
      "1.0000000596046448",
      // around the largest float and the midpoint above it
      "3.4028234663852886e38", "3.4028235e38", "3.40282356779733661637539395458142568448e38", "3.4028236e38",
      // float denormals
      "1.4e-45", "7.006e-46", "7e-46", "1e-40",
      // double range limits
      "1.7976931348623157e308", "1.7976931348623159e308", "1e309", "-1e400", "1e-400", "-1e-400",
      "4.9e-324", "2.4703282292062327e-324", "2.4703282292062328e-324", "1e-310",
      "1e99999999999999999999", "-1e-99999999999999999999", "1e0000000000000000000000000001",
      "1" + zeros, "1" + zeros + "e-400", "0." + zeros + "1", "-0." + zeros + "1", "0." + zeros + "1e400",
      "123456789012345678901234567890"};
  for (const std::string &word : words) {
    errno = 0;
    // Rounding goes through double first, and the float rule must do the same.
    // "1.0000000596046448" lies just above the midpoint between 1 and the next float, but its
    // nearest double is that midpoint, which then ties to even and gives 1. Rounding straight to
    // float would give the next float up.
    const float expected = static_cast<float>(std::strtod(word.c_str(), nullptr));
    EXPECT_EQ(bitsOf(InputParser_RealRule(word)), bitsOf(expected)) << '"' << word << '"';
    EXPECT_EQ(std::bit_cast<std::uint64_t>(InputParser_RealRuleDouble(word)),
              std::bit_cast<std::uint64_t>(std::strtod(word.c_str(), nullptr)))
        << '"' << word << '"';
  }
}

TEST(InputParserNumbers, RealRuleReadsOnlyDecimalNumbers) {
  // strtod would accept the infinities, the NaNs and the hexadecimal forms, so here the rule
  // departs from it. The bit comparison also demands a positive zero, even for "-inf" and "-".
  for (const char *word : {"inf", "-inf", "+infinity", "nan", "NAN(1)", "0x10", "0x1p3", " 0X1A", "", "+", "-",
                           ".", "e5", "--5", "+-5", "- 5"}) {
    EXPECT_EQ(bitsOf(InputParser_RealRule(word)), bitsOf(0.0f)) << '"' << word << '"';
  }

  InputParserPtr ipc = makeWordSplitter();
  ASSERT_TRUE(ipc);
  const char line[] = "0.5 -12.25";
  ASSERT_EQ(InputParser_SeperateWords(ipc.get(), line, 0), 2);
  EXPECT_EQ(InputParser_GetWordFloat(ipc.get(), 0), 0.5f);
  EXPECT_EQ(InputParser_GetWordFloat(ipc.get(), 1), -12.25f);
  EXPECT_STREQ(line, "0.5 -12.25"); // reading does not touch the text
}

// Words the rules read to their end, and words they read only a prefix of
// (or nothing of): "1.5" is whole for the real rule but not for the integer
// rule, which skips its point.
TEST(InputParserNumbers, WholeNumbersAreReadToTheirEnd) {
  struct WholeCase {
    const char *word;
    bool real;
    bool whole;
  };
  // Leading blanks are allowed but trailing ones are not: " +7" is whole, "5 " is not. "1e400" is
  // whole although its value overflows, since only the spelling is judged.
  const WholeCase cases[] = {
      {"12", false, true},     {"-12", false, true},   {" +7", false, true},  {"1.5", false, false},
      {"1.5", true, true},     {"-.5", true, true},    {"3.", true, true},    {"1e400", true, true},
      {"2E-3", true, true},    {"1e", true, false},    {"1e+", true, false},  {"inf", true, false},
      {"nan", true, false},    {"-inf", true, false},  {"abc", true, false},  {"12abc", true, false},
      {"4x2.5", true, false},  {"1.5.3", true, false}, {".", true, false},    {"-", true, false},
      {"", true, false},       {"0x10", true, false},  {"5 ", true, false},   {"e5", true, false},
  };
  for (const WholeCase &c : cases) {
    EXPECT_EQ(InputParser_IsWholeNumber(c.word, c.real), c.whole)
        << '"' << c.word << "\" " << (c.real ? "real" : "integer");
  }
}

// Each case breaks one field of a sound record. Before the damage the words would read as 12, "ab"
// and 3.5, so the zeros show that the record refuses to answer rather than that the words are
// missing.
TEST(InputParserCheck, DamagedRecordAnswersNothing) {
  struct Damage {
    const char *name;
    void (*apply)(InputParserC &);
    const char *message;
  };
  // The out-of-range values sit just past their limits: one word more than tokens_max, and 5
  // delimiters in a record created with 4 slots.
  const Damage damages[] = {
      {"guard 1", [](InputParserC &r) { r.guardbyte1.checksum = 1; }, "Input Parser - Wrong GuardChecksums\n"},
      {"guard 2", [](InputParserC &r) { r.guardbyte2.checksum = 1; }, "Input Parser - Wrong GuardChecksums\n"},
      {"guard 3", [](InputParserC &r) { r.guardbyte3.checksum = 1; }, "Input Parser - Wrong GuardChecksums\n"},
      {"guard 4", [](InputParserC &r) { r.guardbyte4.checksum = 1; }, "Input Parser - Wrong GuardChecksums\n"},
      {"word count", [](InputParserC &r) { r.tokens_count = r.tokens_max + 1; }, "Input Parser - Tokenlist error\n"},
      {"word list", [](InputParserC &r) { r.tokenlist.clear(); }, "Input Parser - Tokenlist error\n"},
      {"delimiters", [](InputParserC &r) { r.cur_delimeter_count = 5; }, "Input Parser - Delimeter error\n"},
  };
  for (const Damage &damage : damages) {
    InputParserPtr ipc = makeWordSplitter();
    ASSERT_TRUE(ipc);
    ASSERT_EQ(InputParser_SeperateWords(ipc.get(), "12 ab 3.5", 1), 3);
    damage.apply(*ipc);
    char buffer[8];
    testing::internal::CaptureStderr();
    EXPECT_EQ(InputParser_SeperateWords(ipc.get(), "x y", 1), 0) << damage.name;
    EXPECT_EQ(InputParser_GetWordInt(ipc.get(), 0), 0) << damage.name;
    EXPECT_EQ(InputParser_GetWordFloat(ipc.get(), 2), 0.0f) << damage.name;
    EXPECT_EQ(InputParser_GetWord(ipc.get(), 1, buffer, sizeof buffer), 0u) << damage.name;
    EXPECT_EQ(InputParser_WordCompareAuto(ipc.get(), 1, "ab"), 0) << damage.name;
    const std::string checks = testing::internal::GetCapturedStderr();
    // Several calls ran during this capture and may each have printed a complaint, so only the
    // start of the output is compared.
    EXPECT_EQ(checks.substr(0, std::strlen(damage.message)), damage.message) << damage.name;

    // A fresh capture isolates the explicit self check, whose output is compared in full: the
    // specific message followed by the notice that the record is broken.
    testing::internal::CaptureStderr();
    EXPECT_EQ(InputParser_SelfCheck(ipc.get()), 0) << damage.name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string(damage.message) + "\n\n!!!!\nThis instance of InputParser is broken\n!!!!\n\n")
        << damage.name;
  }
  // A null record is treated like a broken one, giving no words and a split result of 0, and
  // destroying it is allowed.
  EXPECT_EQ(InputParser_GetNumberOfArguments(nullptr), 0u);
  EXPECT_EQ(InputParser_SeperateWords(nullptr, "a", 1), 0);
  InputParser_Destroy(nullptr);
}

TEST(InputParserText, TrimAndClearWorkInPlace) {
  struct Case {
    const char *text;
    unsigned int (*operation)(char *, unsigned int);
    const char *expected;
  };
  const Case cases[] = {
      {"\"name\"", [](char *t, unsigned int n) { return InputParser_TrimCharacters(t, n, '"'); }, "name"},
      {"\"\"\"", [](char *t, unsigned int n) { return InputParser_TrimCharacters(t, n, '"'); }, ""},
      {"--a-b--", [](char *t, unsigned int n) { return InputParser_TrimCharactersStart(t, n, '-'); }, "a-b--"},
      {"--a-b--", [](char *t, unsigned int n) { return InputParser_TrimCharactersEnd(t, n, '-'); }, "--a-b"},
      {"abc", [](char *t, unsigned int n) { return InputParser_TrimCharacters(t, n, '-'); }, "abc"},
      {"a\tb\r\n\x01\xffz", [](char *t, unsigned int n) { return InputParser_ClearNonCharacters(t, n); }, "abz"},
  };
  for (const Case &c : cases) {
    // The buffer size passed on includes the terminating zero, while the length returned does not:
    // "name" in its quotes goes in as 8 bytes and comes back as 4.
    std::vector<char> buffer(c.text, c.text + std::strlen(c.text) + 1);
    const unsigned int length = c.operation(buffer.data(), static_cast<unsigned int>(buffer.size()));
    EXPECT_STREQ(buffer.data(), c.expected) << c.text;
    EXPECT_EQ(length, std::strlen(c.expected)) << c.text;
  }
  // A buffer without a terminating zero is only read within its size.
  char unterminated[4] = {'x', 'a', 'b', 'x'};
  // The size is exactly the 4 characters present. The result is built from the returned length,
  // because the array came without a terminating zero.
  EXPECT_EQ(InputParser_TrimCharacters(unterminated, 4, 'x'), 2u);
  EXPECT_EQ(std::string(unterminated, 2), "ab");
}

} // namespace
