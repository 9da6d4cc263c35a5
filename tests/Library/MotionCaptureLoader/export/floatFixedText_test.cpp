/*
 * Checks that appendFixedFloat writes exactly the characters of printf's "%.*f", with printf
 * itself as the reference. Each test sends a value through fastText and printfText and compares
 * the two strings, for hand-picked edge cases, for many random floats and for a grid full of
 * rounding ties. No expected digits are written down, so a change to the writer is judged by
 * printf alone.
 */
#include "MotionCaptureLoader/export/floatFixedText.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// Widening to double is exact, so printf rounds the true value of the float. The longest text
// here, -3.4028235e38 with six decimals, takes 47 characters, well within the buffer.
std::string printfText(float value, int decimals) {
  char buffer[512];
  std::snprintf(buffer, sizeof(buffer), "%.*f", decimals, static_cast<double>(value));
  return buffer;
}

// The seven characters already in the string show that the writer appends: if it overwrote them,
// the part after them would no longer match.
std::string fastText(float value, int decimals) {
  std::string text = "prefix:";
  appendFixedFloat(text, value, decimals);
  return text.substr(7);
}

float fromBits(std::uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}

TEST(FloatFixedText, SameDigitsAsPrintfOnChosenCases) {
  // Negative zero and tiny negatives keep their sign in printf, as in "-0.000000" for -1e-10 with
  // six decimals, so the writer must keep it too.
  const std::vector<float> values = {
      0.0f, -0.0f, 0.5f, 1.5f, 2.5f, -2.5f, 0.125f, 0.375f, -0.125f, 0.0000005f, -0.0000005f,
      0.00000049f, 1e-10f, -1e-10f, 1e-40f /* subnormal */, 0.1f, 0.3f, 123456.789f, -375.2071f,
      582.18396f, 1920.0f, 9.0e12f, 1.0e13f, 3.0e38f, -3.4028235e38f,
      std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
      std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
      // Exact halfway cases of the last decimal kept.
      0.03125f, 0.015625f, 1.0000005f, 2.0000025f, 0.0000025f, 0.0000035f};
  for (const float value : values)
    for (int decimals = 0; decimals <= 6; decimals++)
      EXPECT_EQ(fastText(value, decimals), printfText(value, decimals))
          << "value bits " << std::hex << std::bit_cast<std::uint32_t>(value)
          << " decimals " << std::dec << decimals;
}

TEST(FloatFixedText, SameDigitsAsPrintfOnManyValues) {
  // The fixed seed repeats the same values on each run, so a failure can be reproduced.
  std::mt19937 generator(12345);
  std::uniform_int_distribution<std::uint32_t> anyBits;
  std::uniform_real_distribution<float> typical(-2000.0f, 2000.0f);
  for (int k = 0; k < 300000; k++) {
    // Every bit pattern (all magnitudes, subnormals, specials) and values of
    // the ranges the dataset holds.
    const float value = (k % 2 == 0) ? fromBits(anyBits(generator)) : typical(generator);
    for (const int decimals : {2, 5, 6}) {
      const std::string expected = printfText(value, decimals);
      const std::string actual = fastText(value, decimals);
      // The first mismatch ends the test, which keeps a broken writer from flooding the log.
      if (actual != expected) {
        ADD_FAILURE() << "value " << expected << " decimals " << decimals << " gave " << actual;
        return;
      }
    }
  }
}

TEST(FloatFixedText, HalfwayCasesOnTheDecimalGrid) {
  // Floats that are exact multiples of 2^-k land exactly halfway between two
  // printed values; printf rounds those to even.
  for (int numerator = -4096; numerator <= 4096; numerator++) {
    // Dividing by 64 is exact in a float for these numerators. 1/64 is 0.015625: six decimals show
    // it in full, while five meet a tie that goes to the even digit, 0.01562. 3/64, or 0.046875,
    // goes up to 0.04688.
    const float value = static_cast<float>(numerator) / 64.0f;
    for (int decimals = 0; decimals <= 6; decimals++)
      ASSERT_EQ(fastText(value, decimals), printfText(value, decimals)) << numerator << "/64";
  }
}

}  // namespace
