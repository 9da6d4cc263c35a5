/*
 * Checks that single frames of a loaded motion are projected without disturbing the motion itself.
 * A pose comes in as a frame number, as a buffer of values, or as a frame whose root position and
 * rotation are forced by the caller. The result goes into a transform, which the tests read
 * afterwards; failures show as a return of 0, text on stderr and the state left behind.
 */
#include "MotionCaptureLoader/calculate/bvh_frameProjection.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Library/MotionCaptureLoader/example_motion_fixture.h"
#include "support/test_support.h"

using namespace ossiform_test;

namespace {

TEST_F(ExampleMotion, ForcedRootProjectionLeavesTheMotionAsItWas) {
  const std::vector<float> before = mc.motionValues;
  // X and Y of zero put the root on the optical axis, so it must land on the image centre (960,
  // 540) whatever its depth.
  const float position[3] = {0.0f, 0.0f, -150.0f};
  const float rotation[3] = {0.0f, 0.0f, 0.0f};
  ASSERT_EQ(performPointProjectionsForFrameForcingPositionAndRotation(
                &mc, transform.get(), 5, &renderer, position, rotation, 0, 0),
            1);
  EXPECT_EQ(mc.motionValues, before);
  EXPECT_FLOAT_EQ(transform->joint[mc.rootJointID].pos3D[2], -150.0f);
  EXPECT_NEAR(transform->joint[mc.rootJointID].pos2D[0], 960.0f, 1e-3f);
  EXPECT_NEAR(transform->joint[mc.rootJointID].pos2D[1], 540.0f, 1e-3f);

  // A frame beyond the motion fails and still changes nothing.
  testing::internal::CaptureStderr();
  EXPECT_EQ(performPointProjectionsForFrameForcingPositionAndRotation(
                &mc, transform.get(), mc.numberOfFrames + 3, &renderer, position, rotation, 0, 0),
            0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(mc.motionValues, before);
}

TEST_F(ExampleMotion, ForcedRootProjectionRefusesQuaternionRoots) {
  // Only the flag changes and the values stay as loaded, so the refusal must come from the flag.
  mc.jointHierarchy[mc.rootJointID].hasQuaternionRotation = 1;
  const std::vector<float> before = mc.motionValues;
  const float zero[3] = {0, 0, 0};
  testing::internal::CaptureStderr();
  EXPECT_EQ(performPointProjectionsForFrameForcingPositionAndRotation(&mc, transform.get(), 0,
                                                                      &renderer, zero, zero, 0, 0),
            0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\033[31mperformPointProjectionsForFrameForcingPositionAndRotation: Cannot handle "
            "quaternions..\n\033[0m");
  EXPECT_EQ(mc.motionValues, before);
}

TEST_F(ExampleMotion, FrameProjectionOfAMissingFrameCleansTheTransform) {
  // A leftover value: after the failed load it must read 0, or a caller could take an old pose for
  // the missing frame.
  transform->joint[3].pos3D[0] = 12.0f;
  testing::internal::CaptureStderr();
  // Frames count from 0, so numberOfFrames is the first index past the end.
  EXPECT_EQ(performPointProjectionsForFrame(&mc, transform.get(), mc.numberOfFrames, &renderer, 0, 0),
            0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("\033[31mperformPointProjectionsForFrame: Could not load transform for frame " +
                     std::to_string(mc.numberOfFrames) + "\n\033[0m"),
            std::string::npos);
  EXPECT_EQ(transform->joint[3].pos3D[0], 0.0f);
}

TEST_F(ExampleMotion, MotionBufferProjectionMatchesTheFrameProjection) {
  // The slice holds frame 7 alone, as the end index 8 * numberOfValuesPerFrame is exclusive.
  std::vector<float> pose(mc.motionValues.begin() + 7 * mc.numberOfValuesPerFrame,
                          mc.motionValues.begin() + 8 * mc.numberOfValuesPerFrame);
  ASSERT_EQ(performPointProjectionsForMotionBuffer(&mc, transform.get(), pose.data(), &renderer, 1, 0), 1);
  auto other = std::make_unique<BVH_Transform>();
  ASSERT_EQ(performPointProjectionsForFrame(&mc, other.get(), 7, &renderer, 1, 0), 1);
  for (unsigned int j = 0; j < mc.jointHierarchySize; j++) {
    EXPECT_EQ(transform->joint[j].pos2D[0], other->joint[j].pos2D[0]) << j;
    EXPECT_EQ(transform->joint[j].pos2D[1], other->joint[j].pos2D[1]) << j;
  }
}

}  // namespace
