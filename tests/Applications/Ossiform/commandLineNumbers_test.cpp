// Numbers on the command line: the longest numeric prefix of a word, and
// position and depth words stored as their negated tenth.
#include "Ossiform/commandLineNumbers.h"

#include <gtest/gtest.h>

#include <climits>

#include "TrajectoryParser/InputParser_C.h"

namespace {

// Words that the command-line rule and the reader's digit-collecting rule
// read differently (most rows) or alike (the rest), with both readings.
struct IntegerWord {
  const char* word;
  int commandLine;      // longest numeric prefix, 0 when there is none
  int digitCollecting;  // every digit of the word, the last sign found before them
};

constexpr IntegerWord kIntegerWords[] = {
    {"1.5", 1, 15},   {"12abc", 12, 12}, {"-3", -3, -3},  {"+4", 4, 4},       {" 7", 7, 7},
    {"0x10", 0, 10},  {"1e3", 1, 13},    {"2-", 2, -2},   {"1 9", 1, 19},     {"abc", 0, 0},
    {"a1", 0, 1},     {"", 0, 0},        {"-0", 0, 0},    {"007", 7, 7},      {"3+", 3, 3},
    {"2147483648", INT_MAX, INT_MIN},    {"-2147483649", INT_MIN, 2147483647},
};

TEST(CommandLineNumbers, IntegersAreTheLongestNumericPrefix) {
  for (const IntegerWord& w : kIntegerWords) {
    EXPECT_EQ(commandLineInteger(w.word), w.commandLine) << '"' << w.word << '"';
    EXPECT_EQ(InputParser_IntegerRule(w.word), w.digitCollecting) << '"' << w.word << '"';
  }
  EXPECT_EQ(commandLineInteger(nullptr), 0);
}

// The negated tenth is computed in double precision and only then rounded to
// float: 16777217 is no float, and its tenth 1677721.7 rounds to 1677721.75,
// where dividing the float 16777216 would give 1677721.625.
TEST(CommandLineNumbers, PositionsAreTheNegatedTenthInDoublePrecision) {
  struct Case {
    const char* word;
    double value;  // the number the word reads as
  };
  const Case cases[] = {{"16777217", 16777217.0}, {"100", 100.0},     {"-2.5", -2.5},
                        {"1e3", 1000.0},          {"3.25cm", 3.25},   {" 0.1", 0.1},
                        {"123456789", 123456789.0}, {"-16777219", -16777219.0}};
  for (const Case& c : cases) {
    const float expected = static_cast<float>(-c.value / 10.0);
    EXPECT_EQ(commandLinePosition(c.word), expected) << c.word;
  }
  EXPECT_EQ(commandLinePosition("16777217"), -1677721.75f);
  EXPECT_NE(commandLinePosition("16777217"), -static_cast<float>(16777217.0f) / 10.0f);
  EXPECT_EQ(commandLinePosition("x"), -0.0f);
  EXPECT_EQ(commandLinePosition(nullptr), 0.0f);
}


// Bounded counts take the longest numeric prefix and refuse what lies outside
// [0, maximum]; finite reals refuse what the lenient rule would turn into 0
// or an infinity.
TEST(CommandLineNumbers, BoundedCountsAndFiniteReals) {
  struct CountCase {
    const char* word;
    bool taken;
    unsigned int value;
  };
  const CountCase counts[] = {{"0", true, 0},       {"1000", true, 1000}, {"12abc", true, 12},
                              {"abc", true, 0},     {"1001", false, 0},   {"-1", false, 0},
                              {"2147483648", false, 0}, {"4294967296", false, 0}};
  for (const CountCase& c : counts) {
    unsigned int value = 77;
    EXPECT_EQ(commandLineBoundedCount(c.word, 1000, &value), c.taken) << c.word;
    EXPECT_EQ(value, c.taken ? c.value : 77u) << c.word;
  }
  struct RealCase {
    const char* word;
    bool taken;
    float value;
  };
  const RealCase reals[] = {{"0.01", true, 0.01f},  {"-2.5x", true, -2.5f}, {"x", true, 0.0f},
                            {"3e38", true, 3e38f},  {"nan", false, 0},      {"-nan", false, 0},
                            {"inf", false, 0},      {"-infinity", false, 0}, {"1e39", false, 0},
                            {"-1e39", false, 0}};
  for (const RealCase& c : reals) {
    float value = 77;
    EXPECT_EQ(commandLineFiniteReal(c.word, &value), c.taken) << c.word;
    EXPECT_EQ(value, c.taken ? c.value : 77.0f) << c.word;
  }
  float untouched = 77;
  EXPECT_FALSE(commandLineFiniteReal(nullptr, &untouched));
}

}  // namespace
