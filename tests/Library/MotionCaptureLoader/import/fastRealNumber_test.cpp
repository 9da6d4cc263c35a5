// The fast reader of frame values must give the very bits of the real-number
// rule of the tokenizer for every word, the short decimals it handles itself
// and every word it hands on.
#include "MotionCaptureLoader/import/fastRealNumber.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace {

float fast(const std::string& word) { return fastRealNumber(word.data(), word.data() + word.size()); }

std::uint32_t bits(float value) { return std::bit_cast<std::uint32_t>(value); }

// The double of the short-decimal path, when it takes the word, must be the
// correctly rounded one the rule finds: rounding to float hides most errors
// of one unit in the last place of a double, so they are checked here.
void expectExactDoubleWhenShort(const std::string& word) {
  double value = 0.0;
  const char* stop = nullptr;
  if (!fast_real_number::readShortDecimal(word.data(), word.data() + word.size(), &value, &stop))
    return;
  ASSERT_EQ(std::bit_cast<std::uint64_t>(value),
            std::bit_cast<std::uint64_t>(InputParser_RealRuleDouble(word)))
      << "word \"" << word << "\"";
}

// A slow, independent reading: strtod on the longest prefix, then float.
// Only for words without hexadecimal, "inf" or "nan" forms, which strtod
// would accept and the rule does not.
float strtodReading(const std::string& word) {
  std::size_t start = 0;
  while (start < word.size() && (word[start] == ' ' || word[start] == '\v' || word[start] == '\f'))
    start++;
  bool negative = false;
  if (start < word.size() && (word[start] == '+' || word[start] == '-')) {
    negative = word[start] == '-';
    start++;
  }
  if (start == word.size() || !((word[start] >= '0' && word[start] <= '9') || word[start] == '.'))
    return 0.0f;
  const std::string rest = word.substr(start);
  char* stop = nullptr;
  const double value = std::strtod(rest.c_str(), &stop);
  if (stop == rest.c_str()) return 0.0f;  // no number at all: 0 without a sign
  const double signedValue = negative ? -value : value;
  return static_cast<float>(signedValue);
}

TEST(FastRealNumber, GivesTheBitsOfTheRealRuleForEdgeWords) {
  const char* const words[] = {
      "0", "-0", "+0", "-0.0000", "0.", ".5", "+.5", "-.5", ".", "-.", "+", "-", "", "abc",
      "-178.4679", "1.5039", "-375.2071", "0.0333333", "123", "1.5abc", "1.2.3", "7x", "--5",
      "+-5", "1e5", "1E5", "1e", "1e+", "2.5e-3", "-2.25E-2", "1e400", "-1e400", "1e-400",
      // digit limits of the fast path: 19 digits, 20 digits, 2^53 and around it
      "1234567890123456789", "12345678901234567890", "9999999999999999999",
      "9007199254740992", "9007199254740993", "9007199254740991", "900719925474099.3",
      "0.1234567890123456789", "0.12345678901234567890", "00000000000000000001.5",
      // fraction limits: 22 and 23 digits after the point
      "0.0000000000000000000001", "0.00000000000000000000001", "1.0000000000000000000000",
      // values near float rounding boundaries
      "16777217", "16777217.0", "0.1", "0.2", "0.3", "3.4028235e38", "3.4028236e38",
      "1.17549435e-38", "1.4e-45", "0.7", "2.675", "1.0000001", "1.00000005",
      // white space the separators leave inside a word
      "\v1.5", "\f-2", " 3",
  };
  for (const char* word : words) {
    const std::string text(word);
    EXPECT_EQ(bits(fast(text)), bits(InputParser_RealRule(text))) << "word \"" << text << "\"";
    expectExactDoubleWhenShort(text);
  }
  EXPECT_EQ(fast("-178.4679"), -178.4679f);
  EXPECT_EQ(bits(fast("-0.0000")), bits(-0.0f));
  EXPECT_EQ(fast("1.5abc"), 1.5f);
  EXPECT_EQ(fast("."), 0.0f);
}

// Random words built from the characters numbers are made of, with the
// lengths on both sides of every limit of the fast path.
TEST(FastRealNumber, AgreesWithTheRealRuleAndWithStrtodOnRandomWords) {
  std::mt19937_64 random(20261231);
  auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  auto digits = [&](unsigned count) {
    std::string text;
    for (unsigned i = 0; i < count; i++) text += static_cast<char>('0' + pick(10));
    return text;
  };
  const char* const suffixes[] = {"", "", "", "a", ".", "e", "e5", "E-7", "e+12", "-", "+1", ","};
  for (int round = 0; round < 200000; round++) {
    std::string word;
    const unsigned sign = pick(4);
    if (sign == 1) word += '-';
    if (sign == 2) word += '+';
    word += digits(pick(4) == 0 ? pick(24) : pick(6));
    if (pick(4) != 0) word += '.' + digits(pick(4) == 0 ? pick(26) : pick(7));
    word += suffixes[pick(sizeof(suffixes) / sizeof(suffixes[0]))];
    const float value = fast(word);
    ASSERT_EQ(bits(value), bits(InputParser_RealRule(word))) << "word \"" << word << "\"";
    ASSERT_EQ(bits(value), bits(strtodReading(word))) << "word \"" << word << "\"";
    expectExactDoubleWhenShort(word);
  }
}

// The eight-bytes-at-a-time reading runs only with at least 17 bytes in
// view: each word, followed by a blank and more text, must give the bits
// the byte-by-byte reading gives for the word alone, and stop at the same
// place.
TEST(FastRealNumber, EightBytesAtATimeAgreesWithTheByteByByteReading) {
  std::mt19937_64 random(1231);
  auto pick = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  auto digits = [&](unsigned count) {
    std::string text;
    for (unsigned i = 0; i < count; i++) text += static_cast<char>('0' + pick(10));
    return text;
  };
  const char* const followers[] = {" 12.5 7", "\t-3", "\n", "\r\n", ":9", "e5 ", "E-2", "x", ".5",
                                   "5", "-", ","};
  unsigned int eightAtATime = 0;
  for (int round = 0; round < 200000; round++) {
    std::string word;
    const unsigned sign = pick(4);
    if (sign == 1) word += '-';
    if (sign == 2) word += '+';
    word += digits(pick(10));
    if (pick(3) != 0) {
      word += '.';
      word += digits(pick(10));
    }
    std::string text = word;
    text += followers[pick(sizeof(followers) / sizeof(followers[0]))];
    text += "0123456789 0123456789";  // always 17 bytes and more in view
    double wide = 0.0, alone = 0.0;
    const char* wideStop = nullptr;
    const char* aloneStop = nullptr;
    const bool wideRead = fast_real_number::readPlainDecimal(text.data(), text.data() + text.size(),
                                                             &wide, &wideStop);
    const bool aloneRead = fast_real_number::readShortDecimal(text.data(), text.data() + text.size(),
                                                              &alone, &aloneStop);
    ASSERT_EQ(wideRead, aloneRead) << "text \"" << text << "\"";
    if (!wideRead) continue;
    eightAtATime++;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(wide), std::bit_cast<std::uint64_t>(alone))
        << "text \"" << text << "\"";
    ASSERT_EQ(wideStop, aloneStop) << "text \"" << text << "\"";
    ASSERT_EQ(bits(fastRealNumber(text.data(), text.data() + text.size())),
              bits(InputParser_RealRule(text)))
        << "text \"" << text << "\"";
  }
  EXPECT_GT(eightAtATime, 100000u);
}

}  // namespace
