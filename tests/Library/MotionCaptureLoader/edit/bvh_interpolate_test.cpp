// Doubling the frame rate by interpolation.
#include "MotionCaptureLoader/edit/bvh_interpolate.h"

#include <gtest/gtest.h>

#include <vector>

#include "Library/MotionCaptureLoader/edit/edit_fixtures.h"

namespace {

using edit_fixtures::fixtureValue;
using edit_fixtures::kArmsValues;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Writes the fixture as BVH text and loads it, so the tests start from a parsed motion; frames may
// be 0, which gives a header without motion lines.
BVH_MotionCapture armsWith(unsigned int frames) {
  BVH_MotionCapture motion;
  edit_fixtures::loadFixture(
      edit_fixtures::armsHierarchy() + edit_fixtures::motionSection(frames, kArmsValues), &motion);
  return motion;
}

TEST(Interpolate, OneFrameBecomesTwoEqualFramesAtHalfTheFrameTime) {
  BVH_MotionCapture motion = armsWith(1);
  // The interpolation rewrites motionValues in place, so the single frame is copied first.
  const std::vector<float> frame = motion.motionValues;
  ASSERT_EQ(bvh_InterpolateMotion(&motion), 1);
  EXPECT_EQ(motion.numberOfFrames, 2u);
  EXPECT_EQ(motion.numberOfFramesEncountered, 2u);
  EXPECT_EQ(motion.motionValuesSize, 2 * kArmsValues);
  // Twice the frames at half the spacing keep the playing time: 0.04 becomes 0.02.
  EXPECT_EQ(motion.frameTime, 0.02f);
  std::vector<float> expected = frame;
  expected.insert(expected.end(), frame.begin(), frame.end());
  EXPECT_EQ(motion.motionValues, expected);
}

TEST(Interpolate, ThreeFramesGiveMeansBetweenAndTheLastFrameTwice) {
  BVH_MotionCapture motion = armsWith(3);
  // Make frame 1 fall halfway between whole numbers, and an angle cross 180
  // to show there is no wrap-around.
  motion.motionValues[kArmsValues + 3] = 179.0f;
  // Value 3 is an angle of the root. A shortest-arc mean of 179 and -179 would be 180, the plain
  // mean is 0.
  motion.motionValues[2 * kArmsValues + 3] = -179.0f;
  const std::vector<float> a(motion.motionValues.begin(),
                             motion.motionValues.begin() + kArmsValues);
  const std::vector<float> b(motion.motionValues.begin() + kArmsValues,
                             motion.motionValues.begin() + 2 * kArmsValues);
  const std::vector<float> c(motion.motionValues.begin() + 2 * kArmsValues,
                             motion.motionValues.end());
  ASSERT_EQ(bvh_InterpolateMotion(&motion), 1);
  ASSERT_EQ(motion.numberOfFrames, 6u);
  ASSERT_EQ(motion.motionValues.size(), 6u * kArmsValues);
  for (unsigned int m = 0; m < kArmsValues; m++) {
    // Source frame k lands on frame 2k and the mean of k and k+1 on 2k+1. The last frame has no
    // successor, so c fills both 4 and 5.
    const float expected[6] = {a[m], (a[m] + b[m]) / 2, b[m], (b[m] + c[m]) / 2, c[m], c[m]};
    for (unsigned int f = 0; f < 6; f++)
      EXPECT_EQ(motion.motionValues[f * kArmsValues + m], expected[f]) << f << " " << m;
  }
  // Frame 3 lies between b and c: (179 + -179) / 2 = 0.
  EXPECT_EQ(motion.motionValues[3 * kArmsValues + 3], 0.0f);
}

TEST(Interpolate, AMotionWithoutFramesIsLeftAsItIs) {
  BVH_MotionCapture empty;
  CaptureStderr();
  EXPECT_EQ(bvh_InterpolateMotion(&empty), 0);
  EXPECT_EQ(GetCapturedStderr(), "bvh_InterpolateMotion: there are no frames to interpolate\n");
  EXPECT_EQ(empty.numberOfFrames, 0u);
  EXPECT_TRUE(empty.motionValues.empty());

  // This motion has a hierarchy and a frame time but no frames; the refusal must come before the
  // frame time is halved.
  BVH_MotionCapture noFrames = armsWith(0);
  CaptureStderr();
  EXPECT_EQ(bvh_InterpolateMotion(&noFrames), 0);
  GetCapturedStderr();
  EXPECT_EQ(noFrames.frameTime, 0.04f);
}

}  // namespace
