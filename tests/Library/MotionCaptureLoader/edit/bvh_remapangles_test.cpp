// Angle centring and rotation-order declarations.
#include "MotionCaptureLoader/edit/bvh_remapangles.h"

#include <gtest/gtest.h>

#include "Library/MotionCaptureLoader/edit/edit_fixtures.h"

namespace {

// Checks angle folding and rotation-order relabelling as exact results. The angle cases are
// independent calls, while the rotation-order test walks one loaded capture through successive
// swaps, so each step relies on the orders left by the one before. Swaps are expected to change
// the declared order alone, with channels and motion values staying as loaded.
TEST(ConstrainAngle, BringsAnglesIntoTheHalfTurnAroundZero) {
  struct Case {
    float angle;
    unsigned int flip;
    float expected;
  };
  // A half turn comes out with the opposite sign: 180 and 540 give -180, -540 gives 180. Flip
  // moves the centred result by another half turn: 190 centres to -170, and with flip gives 10.
  const Case cases[] = {
      {190, 0, -170}, {190, 1, 10}, {-190, 0, 170}, {-190, 1, -10},
      {0, 0, 0},      {0, 1, 180},  {180, 0, -180}, {540, 0, -180},
      {-540, 0, 180}, {725, 0, 5},  {-170, 1, 10},  {45.5f, 0, 45.5f},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bvh_constrainAngleCentered0(c.angle, c.flip), c.expected)
        << c.angle << " flip " << c.flip;
}

TEST(RemapAngle, SaysItIsDeprecatedAndChangesNothing) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(bvh_RemapAngleCentered0(270.0f, 1), 270.0f);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "bvh_RemapAngleCentered0: Did not change angle using deprecated code..\n");
}

TEST(RotationOrderSwap, ChangesOnlyTheDeclaredOrder) {
  BVH_MotionCapture motion;
  edit_fixtures::loadFixture(
      edit_fixtures::armsHierarchy() + edit_fixtures::motionSection(2, edit_fixtures::kArmsValues),
      &motion);
  const std::vector<float> values = motion.motionValues;
  ASSERT_EQ(motion.jointHierarchy[0].channelRotationOrder, BVH_ROTATION_ORDER_ZYX);
  ASSERT_EQ(motion.jointHierarchy[1].channelRotationOrder, BVH_ROTATION_ORDER_ZXY);

  EXPECT_EQ(bvh_swapJointRotationAxis(&motion, BVH_ROTATION_ORDER_ZXY, BVH_ROTATION_ORDER_YXZ), 1);
  EXPECT_EQ(motion.jointHierarchy[0].channelRotationOrder, BVH_ROTATION_ORDER_ZYX);
  for (BVHJointID j : {1u, 2u, 3u, 5u, 6u, 8u})
    EXPECT_EQ(motion.jointHierarchy[j].channelRotationOrder, BVH_ROTATION_ORDER_YXZ) << j;
  EXPECT_EQ(motion.jointHierarchy[4].channelRotationOrder, BVH_ROTATION_ORDER_NONE);
  // The channel list still starts with Z although the declared order now starts with Y, so only
  // the label has moved.
  EXPECT_EQ(motion.jointHierarchy[1].channelType[0], BVH_ROTATION_Z);
  EXPECT_EQ(motion.motionValues, values);

  // One joint by its exact name, only from the given order.
  EXPECT_EQ(
      bvh_swapJointNameRotationAxis(&motion, "hip", BVH_ROTATION_ORDER_ZYX, BVH_ROTATION_ORDER_XYZ),
      1);
  EXPECT_EQ(motion.jointHierarchy[0].channelRotationOrder, BVH_ROTATION_ORDER_XYZ);
  // The chest went to YXZ in the first swap, so asking for ZYX finds no match and returns 0.
  EXPECT_EQ(bvh_swapJointNameRotationAxis(&motion, "chest", BVH_ROTATION_ORDER_ZYX,
                                          BVH_ROTATION_ORDER_XYZ),
            0);
  EXPECT_EQ(bvh_swapJointNameRotationAxis(&motion, "CHEST", BVH_ROTATION_ORDER_YXZ,
                                          BVH_ROTATION_ORDER_XYZ),
            0);
  EXPECT_EQ(motion.jointHierarchy[1].channelRotationOrder, BVH_ROTATION_ORDER_YXZ);

  BVH_MotionCapture empty;
  EXPECT_EQ(bvh_swapJointRotationAxis(&empty, 1, 2), 0);
}

}  // namespace
