#include "MotionCaptureLoader/export/numberFormatting.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::string printfFixed(double value, int decimals) {
  char buffer[512];
  snprintf(buffer, sizeof(buffer), "%.*f", decimals, value);
  return buffer;
}

std::string fixed(double value, int decimals) {
  std::string out;
  appendFixed(out, value, decimals);
  return out;
}

// The values exactly halfway between two six-decimal results are the odd
// multiples of 2^-7 (and between two eight-decimal results those of 2^-9):
// they must round to even, as printf does. Their neighbours one step away
// in float precision must round away from the tie.
std::vector<double> halfwayValues() {
  std::vector<double> values;
  for (int k = -1000; k <= 1000; k++) {
    for (double tie : {k / 128.0, k / 512.0, 1000.0 + k / 128.0, 1000.0 + k / 512.0}) {
      const float nearest = static_cast<float>(tie);
      values.push_back(tie);
      values.push_back(static_cast<double>(std::nextafter(nearest, 1e30f)));
      values.push_back(static_cast<double>(std::nextafter(nearest, -1e30f)));
    }
  }
  return values;
}

TEST(AppendFixed, EqualsPrintfOnHalfwayTinyAndExtremeValues) {
  std::vector<double> values = halfwayValues();
  const double extremes[] = {0.0,
                             -0.0,
                             0.0000005,
                             -0.0000005,
                             0.0000015,
                             0.0000025,
                             0.00000049999999999999,
                             0.9999995,
                             9.9999995,
                             0.00001,
                             -0.000009,
                             0.00002,
                             static_cast<double>(0.00001f),
                             static_cast<double>(0.00002f),
                             static_cast<double>(-0.9e-5f),
                             static_cast<double>(FLT_MAX),
                             static_cast<double>(-FLT_MAX),
                             static_cast<double>(FLT_MIN),
                             static_cast<double>(std::numeric_limits<float>::denorm_min()),
                             DBL_MAX,
                             -DBL_MAX,
                             DBL_MIN,
                             1e21,
                             123456789.1234565,
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN()};
  values.insert(values.end(), std::begin(extremes), std::end(extremes));
  for (double value : values)
    for (int decimals : {6, 8}) EXPECT_EQ(fixed(value, decimals), printfFixed(value, decimals))
                                    << "value " << value << " decimals " << decimals;
}

TEST(AppendFixed, EqualsPrintfOnManyRandomFloatsOfEveryMagnitude) {
  std::mt19937 generator(12345);
  std::uniform_int_distribution<std::uint32_t> bits;
  std::uniform_real_distribution<double> angle(-360.0, 360.0);
  unsigned int mismatches = 0;
  for (int n = 0; n < 400000; n++) {
    // Every bit pattern of a float (any magnitude), and typical joint angles.
    float value = 0;
    if (n % 2 == 0) {
      const std::uint32_t pattern = bits(generator);
      std::memcpy(&value, &pattern, sizeof(value));
    } else {
      value = static_cast<float>(angle(generator));
    }
    const double promoted = static_cast<double>(value);
    if (fixed(promoted, 6) != printfFixed(promoted, 6)) mismatches++;
    if (n % 8 == 0 && fixed(promoted, 8) != printfFixed(promoted, 8)) mismatches++;
  }
  EXPECT_EQ(mismatches, 0u);
}

TEST(AppendFixed, EqualsPrintfForEveryNumberOfDecimalsAndSignificandLength) {
  std::mt19937_64 generator(777);
  std::uniform_int_distribution<int> exponent(-70, 40);
  std::uniform_int_distribution<int> significantBits(1, 53);
  unsigned int mismatches = 0;
  for (int n = 0; n < 200000; n++) {
    // Short significands take the integer path, long ones the general one;
    // both must agree with printf whatever the magnitude and the decimals.
    const int bits = significantBits(generator);
    const std::uint64_t significand = (generator() >> (64 - bits)) | 1;
    double value = std::ldexp(static_cast<double>(significand), exponent(generator) - bits);
    if (n % 3 == 0) value = -value;
    const int decimals = n % 19 - 1;  // -1 (read as 0) to 17
    const int used = decimals < 0 ? 0 : decimals;
    if (fixed(value, decimals) != printfFixed(value, used)) {
      if (mismatches++ < 10) ADD_FAILURE() << "value " << value << " decimals " << decimals;
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

TEST(AppendFixed, AppendsToWhatIsAlreadyThere) {
  std::string out = "x=";
  appendFixed(out, 2.5, 6);
  appendFixed(out, -1.0, 0);
  EXPECT_EQ(out, "x=2.500000-1");
}

// The float writer of the dataset rows.


std::string printfText(float value, int decimals) {
  char buffer[512];
  std::snprintf(buffer, sizeof(buffer), "%.*f", decimals, static_cast<double>(value));
  return buffer;
}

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
  const std::vector<float> values = {
      0.0f, -0.0f, 0.5f, 1.5f, 2.5f, -2.5f, 0.125f, 0.375f, -0.125f, 0.0000005f, -0.0000005f,
      0.00000049f, 1e-10f, -1e-10f, 1e-40f /* subnormal */, 0.1f, 0.3f, 123456.789f, -375.2071f,
      582.18396f, 1920.0f, 9.0e12f, 1.0e13f, 3.0e38f, -3.4028235e38f,
      std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
      std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
      // Exact halfway cases of the last decimal kept.
      0.03125f, 0.015625f, 1.0000005f, 2.0000025f, 0.0000025f, 0.0000035f};
  for (const float value : values)
    for (int decimals = 0; decimals <= FIXED_FLOAT_MAX_DECIMALS; decimals++)
      EXPECT_EQ(fastText(value, decimals), printfText(value, decimals))
          << "value bits " << std::hex << std::bit_cast<std::uint32_t>(value)
          << " decimals " << std::dec << decimals;
}

TEST(FloatFixedText, SameDigitsAsPrintfOnManyValues) {
  std::mt19937 generator(12345);
  std::uniform_int_distribution<std::uint32_t> anyBits;
  std::uniform_real_distribution<float> typical(-2000.0f, 2000.0f);
  for (int k = 0; k < 300000; k++) {
    // Every bit pattern (all magnitudes, subnormals, specials) and values of
    // the ranges the dataset holds.
    const float value = (k % 2 == 0) ? fromBits(anyBits(generator)) : typical(generator);
    for (const int decimals : {2, 4, 5, 6, 8}) {
      const std::string expected = printfText(value, decimals);
      const std::string actual = fastText(value, decimals);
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
    const float value = static_cast<float>(numerator) / 64.0f;
    for (int decimals = 0; decimals <= FIXED_FLOAT_MAX_DECIMALS; decimals++)
      ASSERT_EQ(fastText(value, decimals), printfText(value, decimals)) << numerator << "/64";
  }
}

TEST(FloatFixedText, SameDigitsAsPrintfAroundEveryPowerOfTen) {
  // Digits are written eight at a time: the number of digits before the
  // point, and the step from sixteen scaled digits to the general path, change
  // at the powers of ten.
  for (int exponent = -9; exponent <= 20; exponent++) {
    const float power = static_cast<float>(std::pow(10.0, exponent));
    for (float value : {power, std::nextafter(power, 0.0f), std::nextafter(power, 1e30f),
                        power * 0.5f, power * 9.5f, power * 0.9999999f}) {
      for (int decimals = 0; decimals <= FIXED_FLOAT_MAX_DECIMALS; decimals++) {
        ASSERT_EQ(fastText(value, decimals), printfText(value, decimals))
            << value << " decimals " << decimals;
        ASSERT_EQ(fastText(-value, decimals), printfText(-value, decimals))
            << -value << " decimals " << decimals;
      }
    }
  }
}

TEST(FloatFixedText, TemplateAndRunTimeDecimalsWriteTheSameText) {
  char fixed[FIXED_FLOAT_TEXT_ROOM];
  char chosen[FIXED_FLOAT_TEXT_ROOM];
  for (const float value : {-375.2071f, 0.0000125f, 123456.789f, 1e17f}) {
    const std::string a(fixed, writeFixedFloat<5>(fixed, value));
    const std::string b(chosen, writeFixedFloat(chosen, value, 5));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, printfText(value, 5));
  }
  // Decimals outside 0..8 are clamped.
  EXPECT_EQ(std::string(chosen, writeFixedFloat(chosen, 1.5f, -3)), "2");
  EXPECT_EQ(std::string(chosen, writeFixedFloat(chosen, 1.5f, 12)), "1.50000000");
}

}  // namespace

namespace {

// The digit groups the quick path copies from its tables: every value of up
// to six digits, and a stride through the seven- and eight-digit ones.
TEST(FixedFloatDigits, GroupsEqualPrintfZeroPaddedDigits) {
  char out[FIXED_FLOAT_TEXT_ROOM];
  char expected[32];
  const auto check = [&]<int count>(std::uint32_t value) {
    fixedFloatText::writeDigits<count>(out, value);
    std::snprintf(expected, sizeof(expected), "%0*u", count, value);
    return std::string(out, count) == expected;
  };
  unsigned int mismatches = 0;
  for (std::uint32_t v = 0; v < 10; v++) mismatches += check.operator()<1>(v) ? 0 : 1;
  for (std::uint32_t v = 0; v < 100; v++) mismatches += check.operator()<2>(v) ? 0 : 1;
  for (std::uint32_t v = 0; v < 1000; v++) mismatches += check.operator()<3>(v) ? 0 : 1;
  for (std::uint32_t v = 0; v < 10000; v++) mismatches += check.operator()<4>(v) ? 0 : 1;
  for (std::uint32_t v = 0; v < 100000; v++) mismatches += check.operator()<5>(v) ? 0 : 1;
  for (std::uint32_t v = 0; v < 1000000; v++) mismatches += check.operator()<6>(v) ? 0 : 1;
  for (std::uint32_t v = 0; v < 10000000; v += 101) mismatches += check.operator()<7>(v) ? 0 : 1;
  for (std::uint32_t v = 0; v < 100000000; v += 1009) mismatches += check.operator()<8>(v) ? 0 : 1;
  EXPECT_EQ(mismatches, 0u);
}

TEST(FixedFloatDigits, WholePartsEqualTheirDecimalText) {
  char out[FIXED_FLOAT_TEXT_ROOM];
  unsigned int mismatches = 0;
  std::vector<std::uint64_t> values;
  for (std::uint64_t v = 0; v < 20000; v++) values.push_back(v);
  for (std::uint64_t v = 20000; v < 9000000000000000000ULL; v = v * 3 + 7) values.push_back(v);
  for (const std::uint64_t v : values) {
    const std::string text(out, fixedFloatText::writeWhole(out, v));
    if (text != std::to_string(v) && mismatches++ < 10) ADD_FAILURE() << v << " gave " << text;
  }
  EXPECT_EQ(mismatches, 0u);
}

// A stride through every float bit pattern (all magnitudes, both signs,
// subnormals, infinities and NaNs) with the decimals of the dataset rows.
TEST(FloatFixedText, SameDigitsAsPrintfOnAStrideThroughEveryBitPattern) {
  unsigned int mismatches = 0;
  for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << 32); bits += 16381) {
    const float value = fromBits(static_cast<std::uint32_t>(bits));
    for (const int decimals : {5, 6}) {
      if (fastText(value, decimals) != printfText(value, decimals) && mismatches++ < 10)
        ADD_FAILURE() << "bits " << std::hex << bits << std::dec << " decimals " << decimals;
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

// Every float between 1000 and 1001 (ulp 2^-14): the ties of six decimals and
// their neighbours, one after the other.
TEST(FloatFixedText, EveryFloatOfAUnitIntervalAsPrintf) {
  unsigned int mismatches = 0;
  for (float value = 1000.0f; value < 1001.0f; value = std::nextafter(value, 2000.0f)) {
    for (const int decimals : {5, 6, 8}) {
      if (fastText(value, decimals) != printfText(value, decimals) && mismatches++ < 10)
        ADD_FAILURE() << printfText(value, 9) << " decimals " << decimals;
      if (fastText(-value, decimals) != printfText(-value, decimals) && mismatches++ < 10)
        ADD_FAILURE() << printfText(-value, 9) << " decimals " << decimals;
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace
