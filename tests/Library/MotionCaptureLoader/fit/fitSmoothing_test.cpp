// The temporal filters of a fitted motion: the zero-phase Butterworth
// low-pass against its magnitude response written out, the one-euro filter
// against the step response of a first-order low-pass, the parameter words,
// and rotation channels filtered through a wrap at 180 degrees.
#include "MotionCaptureLoader/fit/fitSmoothing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "MotionCaptureLoader/import/bvh_load.h"
#include "support/test_support.h"

namespace {

constexpr double kPi = std::numbers::pi;

// The amplitude of the sine of `frequency` in x[first, first + count).
double amplitudeOf(const std::vector<float>& x, std::size_t first, std::size_t count,
                   double frequency, double rate) {
  double s = 0, c = 0;
  for (std::size_t i = first; i < first + count; ++i) {
    const double phase = 2 * kPi * frequency * static_cast<double>(i) / rate;
    s += x[i] * std::sin(phase);
    c += x[i] * std::cos(phase);
  }
  return 2 * std::hypot(s, c) / static_cast<double>(count);
}

TEST(FitButterworth, ZeroPhaseGainIsTheSquaredMagnitudeOfTheBilinearButterworth) {
  // |H|^2 = 1 / (1 + (tan(pi f / rate) / tan(pi fc / rate))^(2 order)); run
  // forward and backward the sine is scaled by |H|^2 and not shifted.
  const double rate = 30, cutoff = 3;
  struct Case {
    double frequency;
    unsigned int order;
  };
  for (const Case c : {Case{6, 2}, Case{6, 4}, Case{1.5, 2}, Case{0.5, 8}}) {
    std::vector<float> x(600);
    for (std::size_t i = 0; i < x.size(); ++i)
      x[i] = static_cast<float>(std::sin(2 * kPi * c.frequency * static_cast<double>(i) / rate));
    const std::vector<float> original = x;
    ASSERT_TRUE(fitButterworthZeroPhase(x.data(), x.size(), 1, static_cast<float>(rate),
                                        static_cast<float>(cutoff), c.order));
    const double ratio = std::tan(kPi * c.frequency / rate) / std::tan(kPi * cutoff / rate);
    const double expected = 1 / (1 + std::pow(ratio, 2.0 * c.order));
    // The middle 300 samples hold whole periods of every frequency above.
    const double gain = amplitudeOf(x, 150, 300, c.frequency, rate);
    EXPECT_NEAR(gain, expected, 0.002) << c.frequency << " Hz, order " << c.order;
    // Zero phase: the filtered sine is the original scaled.
    for (std::size_t i = 150; i < 450; ++i)
      ASSERT_NEAR(x[i], expected * original[i], 0.003) << i;
  }
}

TEST(FitButterworth, AConstantStaysAndACutOffAtHalfTheRateIsRefused) {
  std::vector<float> x(40, 7.5f);
  // Every other value of a strided series; the ones between stay.
  for (std::size_t i = 1; i < x.size(); i += 2) x[i] = -1.0f;
  ASSERT_TRUE(fitButterworthZeroPhase(x.data(), x.size() / 2, 2, 30, 5, 4));
  for (std::size_t i = 0; i < x.size(); ++i)
    EXPECT_NEAR(x[i], i % 2 ? -1.0f : 7.5f, 1e-4f) << i;
  const std::vector<float> before = x;
  EXPECT_FALSE(fitButterworthZeroPhase(x.data(), x.size(), 1, 30, 15, 2));
  EXPECT_FALSE(fitButterworthZeroPhase(x.data(), x.size(), 1, 30, 5, 3));
  EXPECT_EQ(x, before);
}

TEST(FitOneEuro, WithoutBetaItIsAFirstOrderLowPassAndBetaFollowsFaster) {
  // A step from 0 to 1: y_i = 1 - (1 - a)^i with a = 1 / (1 + rate / (2 pi fc)).
  const float rate = 60, minimumCutoff = 2;
  std::vector<float> step(30, 1.0f);
  step[0] = 0.0f;
  std::vector<float> plain = step;
  fitOneEuro(plain.data(), plain.size(), 1, rate, minimumCutoff, 0.0f);
  const double a = 1 / (1 + rate / (2 * kPi * minimumCutoff));
  EXPECT_EQ(plain[0], 0.0f);
  for (std::size_t i = 1; i < plain.size(); ++i)
    EXPECT_NEAR(plain[i], 1 - std::pow(1 - a, static_cast<double>(i)), 1e-5) << i;
  std::vector<float> fast = step;
  fitOneEuro(fast.data(), fast.size(), 1, rate, minimumCutoff, 0.5f);
  for (std::size_t i = 1; i < 10; ++i) EXPECT_GT(fast[i], plain[i]) << i;
}

TEST(FitSmoothing, ParameterWords) {
  struct Case {
    std::vector<std::string> words;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {{"oneeuro", "1", "0.5"}, true},      {{"oneeuro", "1", "0"}, true},
      {{"oneeuro", "0", "0.5"}, false},     {{"oneeuro", "1", "-1"}, false},
      {{"oneeuro", "nan", "1"}, false},     {{"oneeuro", "1x", "1"}, false},
      {{"butterworth", "6", "4"}, true},    {{"butterworth", "6", "3"}, false},
      {{"butterworth", "6", "10"}, false},  {{"butterworth", "-6", "2"}, false},
      {{"butterworth", "inf", "2"}, false}, {{"gauss", "1", "1"}, false},
  };
  for (const Case& c : cases) {
    fitSmoothing smoothing;
    std::string error;
    EXPECT_EQ(fitParseSmoothing(c.words[0], c.words[1], c.words[2], &smoothing, &error),
              c.accepted)
        << c.words[0] << " " << c.words[1] << " " << c.words[2];
    EXPECT_EQ(error.empty(), c.accepted) << error;
  }
  fitSmoothing smoothing;
  std::string error;
  ASSERT_TRUE(fitParseSmoothing("butterworth", "6", "4", &smoothing, &error));
  EXPECT_EQ(smoothing.kind, fitSmoothingKind::butterworth);
  EXPECT_EQ(smoothing.cutoff, 6.0f);
  EXPECT_EQ(smoothing.order, 4u);
}

TEST(FitSmoothing, RotationsAreFilteredThroughTheWrapAndKeepTheirRange) {
  // The root's Y position and its Z rotation run through the same values: a
  // turn of 8 degrees a frame through +-180. The rotation is smoothed as the
  // steady turn it is; the position, a jump of 360, is smoothed as a jump.
  std::string text =
      "HIERARCHY\nROOT hip\n{\n  OFFSET 0 0 0\n"
      "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
      "  End Site\n  {\n    OFFSET 0 5 0\n  }\n}\nMOTION\nFrames: 40\nFrame Time: 0.04\n";
  std::vector<float> turn;
  for (int f = 0; f < 40; ++f) {
    float angle = 100.0f + 8.0f * static_cast<float>(f);
    if (angle > 180.0f) angle -= 360.0f;
    turn.push_back(angle);
    text += "0 " + std::to_string(angle) + " 0 " + std::to_string(angle) + " 0 0\n";
  }
  const auto dir = ossiform_test::makeScratchDirectory("fit-smoothing");
  ossiform_test::writeFile(dir / "turn.bvh", text);
  BVH_MotionCapture mc;
  ASSERT_EQ(bvh_loadBVH((dir / "turn.bvh").c_str(), &mc, 1.0f), 1);
  fitSmoothing smoothing;
  smoothing.kind = fitSmoothingKind::butterworth;
  smoothing.cutoff = 2;
  smoothing.order = 2;
  std::string error;
  ASSERT_TRUE(fitSmoothMotion(&mc, smoothing, &error)) << error;
  float largestPositionChange = 0;
  for (unsigned int f = 0; f < 40; ++f) {
    EXPECT_NEAR(mc.motionValues[f * 6 + 3], turn[f], 0.25f) << f;
    largestPositionChange =
        std::max(largestPositionChange, std::fabs(mc.motionValues[f * 6 + 1] - turn[f]));
  }
  EXPECT_GT(largestPositionChange, 50.0f);
  bvh_free(&mc);
  std::filesystem::remove_all(dir);
}

}  // namespace
