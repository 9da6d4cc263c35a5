/*
 * Checks the forward kinematics that turn one frame of channel values into matrices and world
 * positions of the joints. Small captures built from text pin single rules, such as root
 * placement, Euler order and refused input, with positions worked out by hand. A fixture on the
 * example motion covers skip marks and joint lists, whose result depends on what an earlier load
 * left in the same transform. The last tests compare whole motions with a separate calculation in
 * wider precision, within an error bound, and random poses with plainly multiplied matrices, bit
 * for bit.
 */
#include "MotionCaptureLoader/calculate/bvh_transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "Library/MotionCaptureLoader/calculate/kinematics_fixtures.h"
#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/bvh_loader_channels.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "matrix/matrix4x4Tools.h"
#include "matrix/matrixMultiplicationOptimization.h"
#include "support/test_support.h"

namespace {

using kinematics_test::loadCaptureFromText;
using kinematics_test::makeTransform;

// Root with six channels and one child joint of the given channels, offset and
// an End Site; one frame of motion.
std::string twoJointBVH(const std::string& rootChannels, const std::string& childOffset,
                        const std::string& childChannels, const std::string& frame) {
  // The frame must list the root's values first, then the child's, one for each declared channel:
  // 6 + 3 = 9 in the usual case. The End Site becomes joint 2 and takes no values. The root's
  // OFFSET is 1 2 3, so root positions of -1 -2 -3 put it at the origin, which many tests below
  // use to keep the arithmetic short.
  return "HIERARCHY\nROOT hip\n{\n  OFFSET 1 2 3\n  CHANNELS " + rootChannels +
         "\n  JOINT child\n  {\n    OFFSET " + childOffset + "\n    CHANNELS " + childChannels +
         "\n    End Site\n    {\n      OFFSET 0 0 5\n    }\n  }\n}\nMOTION\nFrames: 1\n"
         "Frame Time: 0.04\n" +
         frame + "\n";
}

// A tolerance of 0 demands exact equality, which holds where small whole numbers are only added.
// Tests that turn a joint allow for the rounding of sines and cosines. The fourth component has to
// be exactly 1 in either case.
void expectPosition(const BVH_Transform& t, BVHJointID jID, float x, float y, float z,
                    float tolerance) {
  EXPECT_NEAR(t.joint[jID].pos3D[0], x, tolerance) << "joint " << jID;
  EXPECT_NEAR(t.joint[jID].pos3D[1], y, tolerance) << "joint " << jID;
  EXPECT_NEAR(t.joint[jID].pos3D[2], z, tolerance) << "joint " << jID;
  EXPECT_EQ(t.joint[jID].pos3D[3], 1.0f) << "joint " << jID;
}

TEST(ForwardKinematics, RootIsPlacedAtOffsetPlusPosition) {
  auto mc = loadCaptureFromText(
      twoJointBVH("6 Xposition Yposition Zposition Zrotation Xrotation "
                  "Yrotation",
                  "0 10 0", "3 Zrotation Xrotation Yrotation", "5 -3 -150 0 0 0 0 0 0"));
  auto t = makeTransform();
  ASSERT_EQ(bvh_loadTransformForFrame(mc.get(), 0, t.get(), 0), 1);
  // OFFSET plus position on each axis: 1 + 5 = 6, 2 - 3 = -1, 3 - 150 = -147. centerPosition
  // repeats the root's position.
  EXPECT_EQ(t->joint[0].pos3D[0], 6.0f);
  EXPECT_EQ(t->joint[0].pos3D[1], -1.0f);
  EXPECT_EQ(t->joint[0].pos3D[2], -147.0f);
  EXPECT_EQ(t->joint[0].pos3D[3], 1.0f);
  EXPECT_EQ(t->centerPosition[0], 6.0f);
  EXPECT_EQ(t->centerPosition[1], -1.0f);
  EXPECT_EQ(t->centerPosition[2], -147.0f);
  // Unrotated joints simply add their offsets.
  expectPosition(*t, 1, 6.0f, 9.0f, -147.0f, 0.0f);
  expectPosition(*t, 2, 6.0f, 9.0f, -142.0f, 0.0f);
  EXPECT_EQ(t->transformStructInitialized, 1);
  EXPECT_EQ(t->numberOfJointsSpaceAllocated, BVH_TRANSFORM_MAX_JOINTS);
  // The End Site counts as a joint, so hip, child and End Site make three.
  EXPECT_EQ(t->numberOfJointsToTransform, 3u);
}

// A transform made by bvh_newZeroedTransform is all zeros even where the
// memory held another record before, loads a pose as a value-initialised one
// does, and is all zeros again once the joints the load wrote are cleared.
TEST(ZeroedTransform, IsAllZerosAfterAUsedOneLoadsLikeAValueInitialisedOneAndClearsAgain) {
  auto mc = loadCaptureFromText(
      twoJointBVH("6 Xposition Yposition Zposition Zrotation Xrotation Yrotation", "0 10 0",
                  "3 Zrotation Xrotation Yrotation", "5 -3 -150 90 0 0 0 0 0"));
  const std::vector<unsigned char> zeros(sizeof(BVH_Transform), 0);
  // The transform is released at the end of each round, and the next allocation may be given the
  // same memory. Several rounds are what let the fill pattern written at the end of one show up in
  // the next.
  for (int round = 0; round < 3; ++round) {
    BVHTransformPointer made = bvh_newZeroedTransform();
    ASSERT_NE(made, nullptr);
    // Comparing the raw bytes covers padding as well as fields, so zeroing the members one by one
    // could fail here.
    EXPECT_EQ(std::memcmp(made.get(), zeros.data(), zeros.size()), 0) << "round " << round;
    auto valueInitialised = makeTransform();
    ASSERT_EQ(bvh_loadTransformForFrame(mc.get(), 0, made.get(), 0), 1);
    ASSERT_EQ(bvh_loadTransformForFrame(mc.get(), 0, valueInitialised.get(), 0), 1);
    for (BVHJointID jID = 0; jID < mc->jointHierarchySize; ++jID)
      for (int i = 0; i < 4; ++i)
        EXPECT_EQ(made->joint[jID].pos3D[i], valueInitialised->joint[jID].pos3D[i]);
    // Cleared for the joints the load wrote, it is all zeros again.
    bvh_clearUsedTransform(made.get(), mc->jointHierarchySize);
    EXPECT_EQ(std::memcmp(made.get(), zeros.data(), zeros.size()), 0) << "round " << round;
    // What the next round is given may be this memory: leave no zero in it.
    std::memset(static_cast<void*>(made.get()), 0xA5, sizeof(BVH_Transform));
  }
}

TEST(ForwardKinematics, ChildOfRootTurnedNinetyDegreesAboutZ) {
  auto mc = loadCaptureFromText(
      twoJointBVH("6 Xposition Yposition Zposition Zrotation Xrotation "
                  "Yrotation",
                  "0 10 0", "3 Zrotation Xrotation Yrotation", "-1 -2 -3 90 0 0 0 0 0"));
  auto t = makeTransform();
  ASSERT_EQ(bvh_loadTransformForFrame(mc.get(), 0, t.get(), 0), 1);
  // The root's rotation does not move the root itself, so its position is exact. The child's
  // offset (0, 10, 0) is turned to (-10, 0, 0) and carries the rounding of the 90 degree rotation.
  expectPosition(*t, 0, 0.0f, 0.0f, 0.0f, 0.0f);
  expectPosition(*t, 1, -10.0f, 0.0f, 0.0f, 1e-5f);
}

// Every Euler order with 90 degrees about each of its axes, applied to the
// child offset (1, 2, 3): the rotations compose in the order the channels are
// declared, R = R(first) * R(second) * R(third), each a usual right-handed turn.
struct OrderCase {
  const char* name;
  const char* channels;
  // Worked for ZXY, rightmost factor first: Ry(90) takes (1, 2, 3) to (3, 2, -1), Rx(90) takes
  // that to (3, 1, 2), and Rz(90) gives (-1, 3, 2).
  std::array<float, 3> expected;
};

class EulerOrders : public testing::TestWithParam<OrderCase> {};

// The root is at the origin and carries the rotation under test, while the child has zero angles,
// so the child's world position is its offset turned by the root alone.
TEST_P(EulerOrders, ComposeInDeclarationOrder) {
  const OrderCase& c = GetParam();
  auto mc = loadCaptureFromText(
      twoJointBVH(std::string("6 Xposition Yposition Zposition ") + c.channels, "1 2 3",
                  "3 Zrotation Xrotation Yrotation", "-1 -2 -3 90 90 90 0 0 0"));
  auto t = makeTransform();
  ASSERT_EQ(bvh_loadTransformForFrame(mc.get(), 0, t.get(), 0), 1);
  expectPosition(*t, 1, c.expected[0], c.expected[1], c.expected[2], 2e-6f);
}

// The same orders with a different angle for each axis, so that an angle
// driving the wrong axis shows: X 30, Y -50 and Z 110 degrees, given in the
// order the channels are declared. The expected position is the child offset
// (1, 2, 3) turned by R(first) * R(second) * R(third), the textbook right-handed
// rotations evaluated in double precision.
TEST_P(EulerOrders, EachChannelValueTurnsItsOwnAxis) {
  const OrderCase& c = GetParam();
  // Indexed by axis, 0 for X to 2 for Z, not by channel position. For the order Z, X, Y the axes
  // are {2, 0, 1} and the frame starts "-1 -2 -3 110 30 -50".
  const double anglesByAxis[3] = {30.0, -50.0, 110.0};
  const std::string channels = c.channels;
  std::string values = "-1 -2 -3";
  int axes[3];
  for (int k = 0; k < 3; k++) {
    axes[k] = channels[k * 10] - 'X';  // "Xrotation " is ten characters long
    // The axis number indexes anglesByAxis just below, so a channel text in another layout has to
    // stop the test here.
    ASSERT_TRUE(axes[k] >= 0 && axes[k] <= 2) << channels;
    char number[16];
    std::snprintf(number, sizeof number, " %g", anglesByAxis[axes[k]]);
    values += number;
  }
  auto mc = loadCaptureFromText(twoJointBVH(std::string("6 Xposition Yposition Zposition ") +
                                                channels,
                                            "1 2 3", "3 Zrotation Xrotation Yrotation",
                                            values + " 0 0 0"));
  auto t = makeTransform();
  ASSERT_EQ(bvh_loadTransformForFrame(mc.get(), 0, t.get(), 0), 1);

  // Apply the last rotation of the product first.
  double v[3] = {1, 2, 3};
  for (int k = 2; k >= 0; k--) {
    const double a = anglesByAxis[axes[k]] * std::numbers::pi / 180.0;
    const double cs = std::cos(a), sn = std::sin(a);
    // Taking the two other axes in cyclic order keeps each turn right-handed: X turns (y, z), Y
    // turns (z, x) and Z turns (x, y). With (x, z) for Y the sign of that rotation would flip.
    const int i = (axes[k] + 1) % 3, j = (axes[k] + 2) % 3;  // the plane turned by this axis
    // Both components are copied first, because the second assignment still needs the value that
    // the first one overwrites.
    const double vi = v[i], vj = v[j];
    v[i] = cs * vi - sn * vj;
    v[j] = sn * vi + cs * vj;
  }
  expectPosition(*t, 1, static_cast<float>(v[0]), static_cast<float>(v[1]),
                 static_cast<float>(v[2]), 2e-5f);
}

// Runs both EulerOrders tests once for each of the six orders. The lambda puts the order's name
// into the test name, so a failure reads as ZXY instead of an index; the names therefore have to
// stay unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    AllSix, EulerOrders,
    testing::Values(OrderCase{"XYZ", "Xrotation Yrotation Zrotation", {3, -2, 1}},
                    OrderCase{"XZY", "Xrotation Zrotation Yrotation", {-2, 1, 3}},
                    OrderCase{"YXZ", "Yrotation Xrotation Zrotation", {1, -3, 2}},
                    OrderCase{"YZX", "Yrotation Zrotation Xrotation", {2, 1, -3}},
                    OrderCase{"ZXY", "Zrotation Xrotation Yrotation", {-1, 3, 2}},
                    OrderCase{"ZYX", "Zrotation Yrotation Xrotation", {3, 2, -1}}),
    [](const testing::TestParamInfo<OrderCase>& param) { return std::string(param.param.name); });

TEST(ForwardKinematics, ThreeJointChainComposesParentRotations) {
  // Root turned 90 about Z, child 90 about X: the End Site (0, 0, 5) below the
  // child goes to Rz(90) * ((0, 10, 0) + Rx(90) * (0, 0, 5)) = (-5, 0, 0).
  auto mc = loadCaptureFromText(
      twoJointBVH("6 Xposition Yposition Zposition Zrotation Xrotation "
                  "Yrotation",
                  "0 10 0", "3 Zrotation Xrotation Yrotation", "-1 -2 -3 90 0 0 0 90 0"));
  auto t = makeTransform();
  ASSERT_EQ(bvh_loadTransformForFrame(mc.get(), 0, t.get(), 0), 1);
  // The child's own turn about X does not move the child, only what hangs below it, so joint 1 is
  // where it would be without that turn.
  expectPosition(*t, 1, -10.0f, 0.0f, 0.0f, 1e-5f);
  expectPosition(*t, 2, -5.0f, 0.0f, 0.0f, 1e-5f);
}

TEST(ForwardKinematics, PositionChannelsOfAChildReplaceItsOffset) {
  const std::string root = "6 Xposition Yposition Zposition Zrotation Xrotation Yrotation";
  const std::string child = "6 Xposition Yposition Zposition Zrotation Xrotation Yrotation";
  {
    auto mc = loadCaptureFromText(twoJointBVH(root, "7 8 9", child, "4 5 6 0 0 0 0 0 0 0 0 0"));
    auto t = makeTransform();
    ASSERT_EQ(bvh_loadTransformForFrame(mc.get(), 0, t.get(), 0), 1);
    // The root adds its positions to its OFFSET: 1 + 4, 2 + 5, 3 + 6. The child's position values
    // are 0 0 0 and take the place of its OFFSET 7 8 9 instead of adding to it.
    expectPosition(*t, 0, 5.0f, 7.0f, 9.0f, 0.0f);
    expectPosition(*t, 1, 5.0f, 7.0f, 9.0f, 0.0f);  // exactly on its parent
  }
  {
    // Under a root turned 90 about Z the child's own position (1, 2, 3) turns too.
    auto mc = loadCaptureFromText(twoJointBVH(root, "7 8 9", child, "-1 -2 -3 90 0 0 1 2 3 0 0 0"));
    auto t = makeTransform();
    ASSERT_EQ(bvh_loadTransformForFrame(mc.get(), 0, t.get(), 0), 1);
    // With the root at the origin, Rz(90) takes (1, 2, 3) to (-2, 1, 3). The OFFSET 7 8 9 plays no
    // part here either.
    expectPosition(*t, 1, -2.0f, 1.0f, 3.0f, 1e-5f);
  }
}

// A root that lists its rotations before its positions (an order exporters
// write) stands where its positions put it, as the root with positions first.
TEST(ForwardKinematics, PositionsAfterTheRotationsPlaceTheRoot) {
  // The first three values, 0 0 0, are now the rotations and the next three the positions. Reading
  // them by place instead of by channel type would leave the root at its OFFSET.
  auto mc = loadCaptureFromText(
      twoJointBVH("6 Zrotation Xrotation Yrotation Xposition Yposition Zposition", "0 10 0",
                  "3 Zrotation Xrotation Yrotation", "0 0 0 5 -3 -150 0 0 0"));
  EXPECT_EQ(mc->jointHierarchy[0].hasPositionalChannels, 1);
  auto t = makeTransform();
  ASSERT_EQ(bvh_loadTransformForFrame(mc.get(), 0, t.get(), 0), 1);
  // OFFSET 1 2 3 plus the positions 5 -3 -150.
  expectPosition(*t, 0, 6.0f, -1.0f, -147.0f, 0.0f);
  expectPosition(*t, 1, 6.0f, 9.0f, -147.0f, 0.0f);
}

TEST(ForwardKinematics, MissingRotationOrderIsReportedExceptForEndSites) {
  auto mc = loadCaptureFromText(
      twoJointBVH("6 Xposition Yposition Zposition Zrotation Xrotation Yrotation", "0 10 0",
                  "3 Xposition Yposition Zposition", "0 0 0 0 0 0 1 1 1"));
  auto t = makeTransform();
  testing::internal::CaptureStderr();
  ASSERT_EQ(bvh_loadTransformForFrame(mc.get(), 0, t.get(), 0), 1);
  // The text is compared whole, so it also shows that the End Site, joint 2, gets the identity
  // without a message although it has no rotation order either.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "No channel rotation order for joint jID=1 jointName=child, using identity matrix\n");
  EXPECT_TRUE(is4x4FIdentityMatrixS(&t->joint[1].dynamicRotation));
  EXPECT_TRUE(is4x4FIdentityMatrixS(&t->joint[2].dynamicRotation));
  // Position channels alone resolve no order and set no channel flags, so the
  // joint stays at its OFFSET.
  EXPECT_EQ(mc->jointHierarchy[1].hasPositionalChannels, 0);
  // The values 1 1 1 are not used: the root stands at (1, 2, 3), the child 10 above it in y, and
  // the End Site a further 5 along z.
  expectPosition(*t, 1, 1.0f, 12.0f, 3.0f, 0.0f);
  expectPosition(*t, 2, 1.0f, 12.0f, 8.0f, 0.0f);
}

TEST(ForwardKinematics, QuaternionJointIsNormalisedFirst) {
  const std::string root = "6 Xposition Yposition Zposition Zrotation Xrotation Yrotation";
  const std::string quaternion = "4 Wrotation Xrotation Yrotation Zrotation";
  {
    auto mc =
        loadCaptureFromText(twoJointBVH(root, "0 10 0", quaternion, "-1 -2 -3 0 0 0 2 0 0 0"));
    ASSERT_TRUE(mc->jointHierarchy[1].hasQuaternionRotation);
    auto t = makeTransform();
    ASSERT_EQ(bvh_loadTransformForFrame(mc.get(), 0, t.get(), 0), 1);
    // The quaternion (2, 0, 0, 0), with W first, has length 2 and becomes (1, 0, 0, 0), which is
    // the identity exactly. The End Site then sits at (0, 10, 0) + (0, 0, 5).
    EXPECT_TRUE(is4x4FIdentityMatrixS(&t->joint[1].dynamicRotation));
    expectPosition(*t, 2, 0.0f, 10.0f, 5.0f, 0.0f);
  }
  {
    // Three times the unit quaternion of 90 degrees about X: (0, 0, 5) -> (0, -5, 0).
    auto mc = loadCaptureFromText(
        twoJointBVH(root, "0 10 0", quaternion, "-1 -2 -3 0 0 0 2.1213203 2.1213203 0 0"));
    auto t = makeTransform();
    ASSERT_EQ(bvh_loadTransformForFrame(mc.get(), 0, t.get(), 0), 1);
    // The child is at (0, 10, 0), so the turned End Site offset (0, -5, 0) puts joint 2 at (0, 5,
    // 0). Without normalising, the factor 3 would distort the matrix and with it this position.
    expectPosition(*t, 2, 0.0f, 5.0f, 0.0f, 1e-5f);
  }
}

TEST(ForwardKinematics, RodriguesJointTurnsAgainstItsVector) {
  // The vector (0, 0, 90) turns by -90 degrees about Z, the transpose of the
  // usual Rodrigues matrix: rows (0, 1, 0), (-1, 0, 0), (0, 0, 1).
  auto mc = loadCaptureFromText(
      twoJointBVH("6 Xposition Yposition Zposition Zrotation Xrotation Yrotation", "0 10 0",
                  "3 Xrodrigues Yrodrigues Zrodrigues", "-1 -2 -3 0 0 0 0 0 90"));
  ASSERT_TRUE(mc->jointHierarchy[1].hasRodriguesRotation);
  auto t = makeTransform();
  ASSERT_EQ(bvh_loadTransformForFrame(mc.get(), 0, t.get(), 0), 1);
  // The matrix is stored row after row, so r[1] is row 0, column 1 and r[4] is row 1, column 0.
  // The signs of these two tell the direction of the turn; a usual right-handed turn would have
  // them swapped.
  const float* r = t->joint[1].dynamicRotation.m;
  EXPECT_NEAR(r[0], 0.0f, 1e-6f);
  EXPECT_NEAR(r[1], 1.0f, 1e-6f);
  EXPECT_NEAR(r[4], -1.0f, 1e-6f);
  EXPECT_NEAR(r[5], 0.0f, 1e-6f);
  EXPECT_NEAR(r[10], 1.0f, 1e-6f);
}

TEST(ForwardKinematics, FrameOutsideTheMotionIsRefused) {
  auto mc = loadCaptureFromText(
      twoJointBVH("6 Xposition Yposition Zposition Zrotation Xrotation Yrotation", "0 10 0",
                  "3 Zrotation Xrotation Yrotation", "0 0 0 0 0 0 0 0 0"));
  auto t = makeTransform();
  testing::internal::CaptureStderr();
  // The motion has one frame, so frame 1 is the first index past its end.
  EXPECT_EQ(bvh_loadTransformForFrame(mc.get(), 1, t.get(), 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\033[31mCould copy Motion frame to buffer for frame 1 \n\033[0m");
  // A null capture, pose or transform is answered with 0 instead of being read.
  EXPECT_EQ(bvh_loadTransformForFrame(nullptr, 0, t.get(), 0), 0);
  EXPECT_EQ(bvh_loadTransformForMotionBuffer(mc.get(), nullptr, t.get(), 0), 0);
  EXPECT_EQ(bvh_loadTransformForFrame(mc.get(), 0, nullptr, 0), 0);
}

// A pose is a span of one frame's values: a shorter one is no pose, a longer
// one is read up to the frame's end.
TEST(ForwardKinematics, APoseShorterThanAFrameIsRefused) {
  auto mc = loadCaptureFromText(
      twoJointBVH("6 Xposition Yposition Zposition Zrotation Xrotation Yrotation", "0 10 0",
                  "3 Zrotation Xrotation Yrotation", "0 0 0 0 0 0 0 0 0"));
  ASSERT_EQ(mc->numberOfValuesPerFrame, 9u);
  // The root's positions -1 -2 -3 take it from its OFFSET (1, 2, 3) to the
  // origin, turned 90 degrees about Z: the child's OFFSET (0, 10, 0) becomes
  // (-10, 0, 0).
  const std::vector<float> longer = {-1, -2, -3, 90, 0, 0, 0, 0, 0, 7};
  const std::span<const float> pose(longer.data(), 9);
  auto t = makeTransform();
  ASSERT_EQ(bvh_loadTransformForMotionBuffer(mc.get(), pose, t.get(), 0), 1);
  expectPosition(*t, 1, -10.0f, 0.0f, 0.0f, 1e-5f);
  auto fromLonger = makeTransform();
  ASSERT_EQ(bvh_loadTransformForMotionBuffer(mc.get(), std::span<const float>(longer),
                                             fromLonger.get(), 0),
            1);
  expectPosition(*fromLonger, 1, -10.0f, 0.0f, 0.0f, 1e-5f);

  // Eight values are one short of a frame. The full load, the load that follows a list and the
  // preparation step each refuse such a span, even where the listed joint is not the last one in
  // the hierarchy.
  EXPECT_EQ(bvh_loadTransformForMotionBuffer(mc.get(), pose.first(8), t.get(), 0), 0);
  const BVHJointID list[1] = {1};
  EXPECT_EQ(bvh_loadTransformForMotionBufferFollowingAListOfJointIDs(mc.get(), pose.first(8),
                                                                     t.get(), 0, list, 1),
            0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(bvh_prepareMatricesForTransform(mc.get(), pose.first(8), t.get(), 1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error extracting dynamic transformation for jID=1 and a motionBuffer\n");
  EXPECT_TRUE(is4x4FIdentityMatrixS(&t->joint[1].dynamicRotation));
}

TEST(ForwardKinematics, UnreadablePoseAndOrphanJointFallBackToIdentity) {
  auto mc = kinematics_test::makeFlatCapture({"hip", "child"});
  // This capture is not read from a file, so the offset and the matrix made from it have to be set
  // together by hand.
  mc->jointHierarchy[1].offset = {0.0f, 4.0f, 0.0f};
  create4x4FTranslationMatrix(&mc->jointHierarchy[1].staticTransformation, 0.0f, 4.0f, 0.0f);
  auto t = makeTransform();
  // The preparation and transform steps are called directly here, without a load, so the transform
  // has to be set up first.
  ASSERT_EQ(bvh_allocateTransform(mc.get(), t.get()), 1);
  // A rotation matrix that is plainly not the identity, so the check below shows that the failed
  // preparation overwrites it.
  create4x4FTranslationMatrix(&t->joint[1].dynamicRotation, 9.0f, 9.0f, 9.0f);

  testing::internal::CaptureStderr();
  EXPECT_EQ(bvh_prepareMatricesForTransform(mc.get(), nullptr, t.get(), 1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error extracting dynamic transformation for jID=1 and a motionBuffer\n");
  EXPECT_TRUE(is4x4FIdentityMatrixS(&t->joint[1].dynamicTranslation));
  EXPECT_TRUE(is4x4FIdentityMatrixS(&t->joint[1].dynamicRotation));

  // A parent never computed counts as the identity; a joint whose parent lies
  // outside the hierarchy is nobody's child and stays at the origin.
  EXPECT_EQ(bvh_performActualTransform(mc.get(), nullptr, t.get(), 1), 1);
  expectPosition(*t, 1, 0.0f, 4.0f, 0.0f, 0.0f);
  EXPECT_EQ(t->joint[0].isChainTrasformationComputed, 1);
  // The hierarchy has two joints, so parent 7 does not exist. The call still returns 1, reports
  // the orphan and puts the joint at the origin.
  mc->jointHierarchy[1].parentJoint = 7;
  testing::internal::CaptureStderr();
  EXPECT_EQ(bvh_performActualTransform(mc.get(), nullptr, t.get(), 1), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Joint is not root, but also doesn't have parents?\n");
  expectPosition(*t, 1, 0.0f, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(bvh_performActualTransform(mc.get(), nullptr, t.get(), 2), 0);  // outside the hierarchy
}

// ------------------------------------------------------------ capacity ---

std::string wideHierarchy(unsigned int joints) {
  // Builds a root with joints - 1 direct children and no End Sites, so the loaded hierarchy has
  // exactly `joints` entries. The motion line needs 6 + 3 * (joints - 1) values, which is why the
  // second loop has the same bounds as the first.
  std::string text =
      "HIERARCHY\nROOT hip\n{\n  OFFSET 0 0 0\n  CHANNELS 6 Xposition Yposition "
      "Zposition Zrotation Xrotation Yrotation\n";
  for (unsigned int j = 1; j < joints; ++j)
    text += "  JOINT j" + std::to_string(j) +
            "\n  {\n    OFFSET 0 1 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n  }\n";
  text += "}\nMOTION\nFrames: 1\nFrame Time: 0.04\n1 2 3 0 0 0";
  for (unsigned int j = 1; j < joints; ++j) text += " 0 0 0";
  return text + "\n";
}

TEST(ForwardKinematics, HierarchyAboveTheCapacityIsRefusedWithoutEndingTheRun) {
  // One joint above the capacity of 1550. The load, the cleaning and the marking each have to
  // notice this themselves, since each of them walks over the joints of the capture. The last
  // expected text spells out 1551/1550 and must follow a change of the constant.
  auto mc = loadCaptureFromText(wideHierarchy(BVH_TRANSFORM_MAX_JOINTS + 1));
  ASSERT_EQ(mc->jointHierarchySize, BVH_TRANSFORM_MAX_JOINTS + 1);
  auto t = makeTransform();
  testing::internal::CaptureStderr();
  EXPECT_EQ(bvh_loadTransformForFrame(mc.get(), 0, t.get(), 1), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "\033[31mNot enough space for joint IDs that need transform, aborting\n\033[0m");
  // makeTransform hands out a zeroed record, so a 0 here means the refused load wrote no root
  // position. A computed root would have x = 1.
  EXPECT_EQ(t->joint[0].pos3D[0], 0.0f);  // nothing computed

  testing::internal::CaptureStderr();
  EXPECT_EQ(bvh_cleanTransform(mc.get(), t.get()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "bvh_cleanTransform problem with allocated transform\n");

  testing::internal::CaptureStderr();
  EXPECT_EQ(bvh_markAllJointsAsUselessInTransform(mc.get(), t.get()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "bvh_markAllJointsAsUselessInTransform error 1551/1550..\n ");
}

TEST(ForwardKinematics, HierarchyAtTheCapacityLoads) {
  auto mc = loadCaptureFromText(wideHierarchy(BVH_TRANSFORM_MAX_JOINTS));
  auto t = makeTransform();
  ASSERT_EQ(bvh_loadTransformForFrame(mc.get(), 0, t.get(), 1), 1);
  // The last joint is a direct child of the root: (1, 2, 3) plus its OFFSET (0, 1, 0) gives (1, 3,
  // 3).
  expectPosition(*t, BVH_TRANSFORM_MAX_JOINTS - 1, 1.0f, 3.0f, 3.0f, 0.0f);
}

// ------------------------------------------------------------- torso ---

std::string torsoBVH(const char* leftShoulderName) {
  // The joints get the IDs 1 to 4 in the order written: left shoulder, right shoulder, right hip,
  // left hip. The root's z of -100 moves them all, so their depths are -99, -98, -97 and -96. The
  // frame needs 6 + 4 * 3 = 18 values.
  return std::string(
             "HIERARCHY\nROOT hip\n{\n  OFFSET 0 0 0\n  CHANNELS 6 Xposition Yposition "
             "Zposition Zrotation Xrotation Yrotation\n") +
         "  JOINT " + leftShoulderName +
         "\n  {\n    OFFSET 10 20 1\n    CHANNELS 3 Zrotation Xrotation Yrotation\n  }\n"
         "  JOINT rShldr\n  {\n    OFFSET -10 20 2\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
         "  }\n  JOINT rhip\n  {\n    OFFSET -8 -2 3\n    CHANNELS 3 Zrotation Xrotation "
         "Yrotation\n  }\n  JOINT lThigh\n  {\n    OFFSET 8 -2 4\n    CHANNELS 3 Zrotation "
         "Xrotation Yrotation\n  }\n}\nMOTION\nFrames: 1\nFrame Time: 0.04\n"
         "0 0 -100 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n";
}

TEST(ForwardKinematics, TorsoCornersAreFoundByEitherName) {
  auto mc = loadCaptureFromText(torsoBVH("lshoulder"));
  auto t = makeTransform();
  ASSERT_EQ(bvh_loadTransformForFrame(mc.get(), 0, t.get(), 1), 1);
  const rectangleArea& torso = t->torso;
  EXPECT_EQ(torso.exists, 1);
  EXPECT_EQ(torso.point1Exists + torso.point2Exists + torso.point3Exists + torso.point4Exists, 4);
  // The corners run round the body: left shoulder, right shoulder, right hip, left hip. The names
  // mix two styles on purpose of the check: lshoulder and rhip beside rShldr and lThigh.
  EXPECT_EQ(torso.jID[0], 1);
  EXPECT_EQ(torso.jID[1], 2);
  EXPECT_EQ(torso.jID[2], 3);
  EXPECT_EQ(torso.jID[3], 4);
  EXPECT_EQ(torso.rectangle3D.x1, 10.0f);
  EXPECT_EQ(torso.rectangle3D.y2, 20.0f);
  EXPECT_EQ(torso.rectangle3D.z3, -97.0f);
  EXPECT_EQ(torso.rectangle3D.x4, 8.0f);
  EXPECT_EQ(torso.averageDepth, -97.5f);  // (-99 - 98 - 97 - 96) / 4
  // Loading a pose fills in the 3D rectangle only; the 2D one stays marked as not calculated.
  EXPECT_EQ(torso.rectangle2D.calculated, 0);
}

TEST(ForwardKinematics, SkeletonWithoutALeftShoulderHasNoTorso) {
  // LeftArm is not recognised as a left shoulder, so corner 1 is absent. The others are still
  // flagged, but the torso needs all of its corners to exist. The load itself succeeds, while
  // populating the torso reports 0.
  auto mc = loadCaptureFromText(torsoBVH("LeftArm"));
  auto t = makeTransform();
  EXPECT_EQ(bvh_loadTransformForFrame(mc.get(), 0, t.get(), 1), 1);
  EXPECT_EQ(t->torso.exists, 0);
  EXPECT_EQ(t->torso.point1Exists, 0);
  EXPECT_EQ(t->torso.point2Exists, 1);
  EXPECT_EQ(bvh_populateTorso3DFromTransform(mc.get(), t.get()), 0);
}

// -------------------------------------------------------- skip marks ---

class ExampleMotion : public testing::Test {
 protected:
  void SetUp() override {
    mc = std::make_unique<BVH_MotionCapture>();
    // The loader's log is captured only to keep it out of the test output. The capture must end
    // before the ASSERT below: a failing ASSERT leaves SetUp at once, and a capture still open
    // would break the next CaptureStderr.
    testing::internal::CaptureStderr();
    const int loaded = bvh_loadBVH(ossiform_test::exampleMotion().c_str(), mc.get(), 1.0f);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(loaded, 1);
    ASSERT_EQ(bvh_getJointIDFromJointName(mc.get(), "lhand", &wrist), 1);
    t = makeTransform();
  }

  std::vector<BVHJointID> ancestryOfWrist() const {
    std::vector<BVHJointID> chain;
    // Walks up the parents from the wrist. The loop stops at joint 0, the root, which is added
    // afterwards, so the result runs from wrist to root and callers reverse it where parents have
    // to come first.
    for (BVHJointID j = wrist; j != 0; j = mc->jointHierarchy[j].parentJoint) chain.push_back(j);
    chain.push_back(0);
    return chain;
  }

  std::unique_ptr<BVH_MotionCapture> mc;
  std::unique_ptr<BVH_Transform> t;
  BVHJointID wrist = 0;
};

TEST_F(ExampleMotion, AllJointsSkippedLeavesEveryJointAsItWas) {
  ASSERT_EQ(bvh_loadTransformForFrame(mc.get(), 0, t.get(), 0), 1);
  const auto before = t->joint;
  // After this the load of frame 10 succeeds but has no joints to work on, so the matrices of
  // frame 0 stay in place.
  ASSERT_EQ(bvh_markAllJointsAsUselessInTransform(mc.get(), t.get()), 1);
  ASSERT_EQ(bvh_loadTransformForFrame(mc.get(), 10, t.get(), 0), 1);
  EXPECT_EQ(t->lengthOfListOfJointIDsToTransform, 0u);
  for (BVHJointID j = 0; j < mc->jointHierarchySize; ++j)
    for (int i = 0; i < 16; ++i)
      ASSERT_EQ(t->joint[j].chainTransformation.m[i], before[j].chainTransformation.m[i]);
  EXPECT_EQ(bvh_shouldJointBeTransformedGivenOurOptimizations(t.get(), 0), 0);
  // Marking all joints as useful also turns useOptimizations off, after which the query answers 1
  // for the root again.
  ASSERT_EQ(bvh_markAllJointsAsUsefullInTransform(mc.get(), t.get()), 1);
  EXPECT_EQ(t->useOptimizations, 0);
  EXPECT_EQ(bvh_shouldJointBeTransformedGivenOurOptimizations(t.get(), 0), 1);
}

TEST_F(ExampleMotion, WristAndItsAncestorsAreMarkedAndNothingElse) {
  ASSERT_EQ(bvh_loadTransformForFrame(mc.get(), 0, t.get(), 0), 1);
  // Everything is marked as skipped first, then the wrist's path is opened again. The marking call
  // changes only the joints on that path, so without the first step the others would not be
  // skipped.
  ASSERT_EQ(bvh_markAllJointsAsUselessInTransform(mc.get(), t.get()), 1);
  ASSERT_EQ(bvh_markJointAndParentsAsUsefulInTransform(mc.get(), t.get(), wrist), 1);
  const auto chain = ancestryOfWrist();
  for (BVHJointID j = 0; j < mc->jointHierarchySize; ++j) {
    const bool inChain = std::find(chain.begin(), chain.end(), j) != chain.end();
    // The mark is a skip flag: 0 means the joint is computed, 1 that it is left out.
    EXPECT_EQ(t->skipCalculationsForJoint[j], inChain ? 0 : 1) << "joint " << j;
  }

  // A load computes exactly the chain, root first, and agrees with a full load.
  ASSERT_EQ(bvh_loadTransformForFrame(mc.get(), 5, t.get(), 0), 1);
  ASSERT_EQ(t->lengthOfListOfJointIDsToTransform, chain.size());
  for (std::size_t i = 0; i < chain.size(); ++i)
    EXPECT_EQ(t->listOfJointIDsToTransform[i], chain[chain.size() - 1 - i]);
  auto full = makeTransform();
  ASSERT_EQ(bvh_loadTransformForFrame(mc.get(), 5, full.get(), 0), 1);
  for (BVHJointID j : chain)
    for (int a = 0; a < 3; ++a) EXPECT_EQ(t->joint[j].pos3D[a], full->joint[j].pos3D[a]);

  testing::internal::CaptureStderr();
  bvh_printNotSkippedJoints(mc.get(), t.get());
  std::string expected;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    expected += "Joint " + std::to_string(*it) + " ( " + mc->jointHierarchy[*it].jointName +
                " ) is selected \n";
  EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);

  // Takes back exactly what marking the path did, so all joints are skipped again.
  ASSERT_EQ(bvh_markJointAndParentsAsUselessInTransform(mc.get(), t.get(), wrist), 1);
  for (BVHJointID j = 0; j < mc->jointHierarchySize; ++j)
    EXPECT_EQ(t->skipCalculationsForJoint[j], 1) << "joint " << j;
  // The hierarchy size is the first ID past the last joint and is refused, as is a null capture.
  EXPECT_EQ(bvh_markJointAndParentsAsUsefulInTransform(mc.get(), t.get(), mc->jointHierarchySize),
            0);
  EXPECT_EQ(bvh_markJointAndParentsAsUsefulInTransform(nullptr, t.get(), 1), 0);
}

TEST_F(ExampleMotion, VaryingOneJointKeepsTheStoredChainsOfItsAncestors) {
  // The solver's pattern: a full chain load of one pose, then the wrist alone
  // over its ancestors' stored chains for a different pose.
  ASSERT_EQ(bvh_allocateTransform(mc.get(), t.get()), 1);
  ASSERT_EQ(bvh_markAllJointsAsUselessInTransform(mc.get(), t.get()), 1);
  ASSERT_EQ(bvh_markJointAndParentsAsUsefulInTransform(mc.get(), t.get(), wrist), 1);
  // Stores the chains of the wrist and its ancestors for frame 0. The next load leaves the
  // ancestors out and reads these matrices, so this load has to come first.
  ASSERT_EQ(bvh_loadTransformForFrame(mc.get(), 0, t.get(), 0), 1);
  const BVHJointID elbow = mc->jointHierarchy[wrist].parentJoint;
  const auto elbowChain = t->joint[elbow].chainTransformation;

  // Changes only the marks. The matrices stored for the elbow and the joints above it remain and
  // serve as the fixed base for the wrist.
  ASSERT_EQ(bvh_markJointAsUsefulAndParentsAsUselessInTransform(mc.get(), t.get(), wrist), 1);
  EXPECT_EQ(t->skipCalculationsForJoint[wrist], 0);
  EXPECT_EQ(t->skipCalculationsForJoint[elbow], 1);
  EXPECT_EQ(t->skipCalculationsForJoint[0], 1);

  // Copies the values of frame 200, the range from 200 to 201 times the number of values in a
  // frame. The example motion has to have at least 201 frames.
  std::vector<float> pose(mc->motionValues.begin() + 200 * mc->numberOfValuesPerFrame,
                          mc->motionValues.begin() + 201 * mc->numberOfValuesPerFrame);
  ASSERT_EQ(bvh_loadTransformForMotionBuffer(mc.get(), pose.data(), t.get(), 0), 1);
  ASSERT_EQ(t->lengthOfListOfJointIDsToTransform, 1u);
  EXPECT_EQ(t->listOfJointIDsToTransform[0], wrist);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(t->joint[elbow].chainTransformation.m[i], elbowChain.m[i]);

  // The wrist equals its frame-200 local transform over the frame-0 elbow.
  auto frame200 = makeTransform();
  ASSERT_EQ(bvh_loadTransformForMotionBuffer(mc.get(), pose.data(), frame200.get(), 0), 1);
  Matrix4x4OfFloats local, expectedChain;
  // Rebuilds the wrist by hand: the frame-0 elbow chain times the wrist's static offset, then
  // times its frame-200 rotation. The products are taken in this order because the comparison
  // below is exact and float products depend on their grouping.
  multiplyTwo4x4FMatricesS(&local, &elbowChain, &mc->jointHierarchy[wrist].staticTransformation);
  multiplyTwo4x4FMatricesS(&expectedChain, &local, &frame200->joint[wrist].dynamicRotation);
  for (int i = 0; i < 16; ++i)
    EXPECT_EQ(t->joint[wrist].chainTransformation.m[i], expectedChain.m[i]) << i;
}

TEST_F(ExampleMotion, FollowingAListRecomputesOnlyTheListedJoints) {
  ASSERT_EQ(bvh_loadTransformForFrame(mc.get(), 0, t.get(), 0), 1);
  const auto before = t->joint;
  const auto chain = ancestryOfWrist();
  // Reversed so that the root comes first. Each listed joint then finds its parent's chain already
  // recomputed for frame 100.
  const std::vector<BVHJointID> list(chain.rbegin(), chain.rend());
  const float* frame100 = mc->motionValues.data() + 100 * mc->numberOfValuesPerFrame;
  ASSERT_EQ(bvh_loadTransformForMotionBufferFollowingAListOfJointIDs(
                mc.get(), frame100, t.get(), 0, list.data(), static_cast<unsigned>(list.size())),
            1);
  auto full = makeTransform();
  ASSERT_EQ(bvh_loadTransformForMotionBuffer(mc.get(), frame100, full.get(), 0), 1);
  for (BVHJointID j = 0; j < mc->jointHierarchySize; ++j) {
    const bool listed = std::find(list.begin(), list.end(), j) != list.end();
    // Listed joints must match a full load of frame 100, the others must still show frame 0.
    const auto& expected = listed ? full->joint[j] : before[j];
    for (int a = 0; a < 3; ++a) ASSERT_EQ(t->joint[j].pos3D[a], expected.pos3D[a]) << j;
  }
  for (int a = 0; a < 3; ++a) EXPECT_EQ(t->centerPosition[a], full->centerPosition[a]);

  // The second ID equals the hierarchy size. One such ID makes the whole call return 0, although
  // the root before it is valid.
  const BVHJointID outside[2] = {0, mc->jointHierarchySize};
  testing::internal::CaptureStderr();
  EXPECT_EQ(bvh_loadTransformForMotionBufferFollowingAListOfJointIDs(mc.get(), frame100, t.get(), 0,
                                                                     outside, 2),
            0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("is outside the hierarchy"),
            std::string::npos);
}

TEST_F(ExampleMotion, CleaningClearsPositionsAndProjectionFlags) {
  ASSERT_EQ(bvh_loadTransformForFrame(mc.get(), 0, t.get(), 1), 1);
  // No projection is run in this test, so its flags and 2D values are set by hand to give the
  // cleaning something to clear.
  t->joint[3].pos2DCalculated = 1;
  t->joint[4].isBehindCamera = 1;
  t->joint[3].pos2D[0] = 12.0f;
  t->jointsOccludedIn2DProjection = 4;
  ASSERT_EQ(bvh_cleanTransform(mc.get(), t.get()), 1);
  EXPECT_EQ(t->torso.exists, 0);
  EXPECT_EQ(t->jointsOccludedIn2DProjection, 0u);
  for (BVHJointID j = 0; j < mc->jointHierarchySize; ++j) {
    EXPECT_EQ(t->joint[j].pos3D[0], 0.0f);
    EXPECT_EQ(t->joint[j].pos3D[2], 0.0f);
    EXPECT_EQ(t->joint[j].pos2DCalculated, 0);
    EXPECT_EQ(t->joint[j].isBehindCamera, 0);
    EXPECT_EQ(t->joint[j].pos2D[0], 0.0f);
  }
  // Freeing clears the initialised flag. A null transform also returns 1: having nothing to free
  // counts as success.
  EXPECT_EQ(bvh_freeTransform(t.get()), 1);
  EXPECT_EQ(t->transformStructInitialized, 0);
  EXPECT_EQ(bvh_freeTransform(nullptr), 1);
}

TEST_F(ExampleMotion, RemovingTranslationCentresOnTheRoot) {
  ASSERT_EQ(bvh_loadTransformForFrame(mc.get(), 0, t.get(), 0), 1);
  // Both values are read before the call, which overwrites the stored positions with ones relative
  // to the root.
  const float rootX = t->joint[0].pos3D[0];
  const float wristX = t->joint[wrist].pos3D[0];
  testing::internal::CaptureStderr();
  EXPECT_EQ(bvh_removeTranslationFromTransform(mc.get(), t.get()), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "bvh_removeTranslationFromTransform not correctly implemented");
  EXPECT_EQ(t->joint[0].pos3D[0], 0.0f);
  EXPECT_EQ(t->joint[wrist].pos3D[0], wristX - rootX);
}

TEST_F(ExampleMotion, DiagnosticPrintShowsTheRecord) {
  ASSERT_EQ(bvh_loadTransformForFrame(mc.get(), 0, t.get(), 0), 1);
  ASSERT_EQ(bvh_markAllJointsAsUselessInTransform(mc.get(), t.get()), 1);
  // Leaves joint 1 as the only one not skipped. The print lists skipped joints only, so the
  // expected text goes from joint 0 straight to joint 2.
  ASSERT_EQ(bvh_markJointAsUsefulAndParentsAsUselessInTransform(mc.get(), t.get(), 1), 1);
  testing::internal::CaptureStderr();
  bvh_printBVHTransform("probe", mc.get(), t.get());
  const std::string out = testing::internal::GetCapturedStderr();
  char center[96];
  std::snprintf(center, sizeof center, "centerPosition[3]={%0.2f,%0.2f,%0.2f}\n",
                static_cast<double>(t->centerPosition[0]),
                static_cast<double>(t->centerPosition[1]),
                static_cast<double>(t->centerPosition[2]));
  const std::string head = "bvh_printBVHTransform for probe\njointHierarchySize=" +
                           std::to_string(mc->jointHierarchySize) +
                           "\nuseOptimizations=1\nskipCalculationsForJoint:\n"
                           "skipCalculationsForJoint[0]=1\nskipCalculationsForJoint[2]=1\n";
  EXPECT_EQ(out.compare(0, head.size(), head), 0) << out.substr(0, 400);
  // No load follows the marking, so the list of joints to transform is printed as empty.
  EXPECT_NE(out.find("\njointIDTransformHashPopulated=0\nlengthOfListOfJointIDsToTransform=0\n"
                     "listOfJointIDsToTransform:\n\njointsOccludedIn2DProjection=0\n" +
                     std::string(center) +
                     "joint[0]={\n            name=hip\n"
                     "            bvhTransform->joint[0].pos2DCalculated=0\n"),
            std::string::npos);
  EXPECT_NE(out.find(" 4x4 float dynamicRotation \n"), std::string::npos);
  EXPECT_EQ(out.substr(out.size() - 2), "}\n");

  testing::internal::CaptureStderr();
  bvh_printBVHTransform("x", nullptr, t.get());
  bvh_printBVHTransform("x", mc.get(), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "bvh_printBVHTransform, no bvhMotion..!\nbvh_printBVHTransform, no bvhTransform..!\n");
}

// ------------------------------------------- independent kinematics ---

// Textbook forward kinematics in a wider precision: each joint's rotation is
// the product of right-handed rotations in the order its channels are declared,
// world(j) = world(parent) * T(j) * R(j), T the OFFSET, for the root OFFSET
// plus its position, for other joints with position channels the position.
// Channel values are found by counting channels in file order, not through the
// capture's lookup tables.
template <typename Real>
struct Reference {
  using Matrix = std::array<std::array<Real, 4>, 4>;

  static Matrix identity() {
    Matrix m{};
    for (int i = 0; i < 4; ++i) m[i][i] = 1;
    return m;
  }
  static Matrix multiply(const Matrix& a, const Matrix& b) {
    // The braces set all elements to 0, which the sums below need because they only add to r.
    Matrix r{};
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        for (int k = 0; k < 4; ++k) r[i][j] += a[i][k] * b[k][j];
    return r;
  }
  static Matrix rotation(int axis, Real degrees) {
    const Real pi = static_cast<Real>(3.141592653589793238462643383279502884L);
    const Real radians = degrees * pi / 180;
    const Real c = std::cos(radians), s = std::sin(radians);
    Matrix m = identity();
    // For Z this gives a = 0 and b = 1, so -s lands in row 0, column 1, the usual right-handed
    // form.
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;  // X: (y, z), Y: (z, x), Z: (x, y)
    m[a][a] = c;
    m[a][b] = -s;
    m[b][a] = s;
    m[b][b] = c;
    return m;
  }

  // World positions of all joints for one frame of values.
  static std::vector<std::array<Real, 3>> positions(const BVH_MotionCapture& mc,
                                                    const float* frame) {
    const unsigned int n = mc.jointHierarchySize;
    std::vector<Matrix> world(n);
    std::vector<std::array<Real, 3>> result(n);
    // Index of the joint's first value in the frame. Values follow the order of the joints, so it
    // is the sum of the channels of all joints before this one: after a root with six channels the
    // next joint starts at 6.
    std::size_t firstValue = 0;
    // One pass in index order is enough because a parent has a lower index than its children, so
    // world[parentJoint] is ready when a child needs it.
    for (unsigned int j = 0; j < n; ++j) {
      const BVH_Joint& joint = mc.jointHierarchy[j];
      Real position[3] = {0, 0, 0};
      bool hasPosition = false;
      Matrix rotationMatrix = identity();
      for (unsigned int c = 0; c < joint.loadedChannels; ++c) {
        const Real value = frame[firstValue + c];
        switch (joint.channelType[c]) {
          case BVH_POSITION_X:
            position[0] = value;
            hasPosition = true;
            break;
          case BVH_POSITION_Y:
            position[1] = value;
            hasPosition = true;
            break;
          case BVH_POSITION_Z:
            position[2] = value;
            hasPosition = true;
            break;
          case BVH_ROTATION_X:
            // Each further rotation is multiplied on the right, so the first declared channel ends
            // up as the leftmost factor.
            rotationMatrix = multiply(rotationMatrix, rotation(0, value));
            break;
          case BVH_ROTATION_Y:
            rotationMatrix = multiply(rotationMatrix, rotation(1, value));
            break;
          case BVH_ROTATION_Z:
            rotationMatrix = multiply(rotationMatrix, rotation(2, value));
            break;
          default:
            // Quaternion and Rodrigues channels land here. They fail the test instead of being
            // passed over, which would compare the transform with a wrong reference.
            ADD_FAILURE() << "channel type the reference does not model";
            break;
        }
      }
      firstValue += joint.loadedChannels;
      Matrix translation = identity();
      for (int a = 0; a < 3; ++a)
        translation[a][3] = joint.isRoot  ? static_cast<Real>(joint.offset[a]) + position[a]
                            : hasPosition ? position[a]
                                          : static_cast<Real>(joint.offset[a]);
      const Matrix local = multiply(translation, rotationMatrix);
      // Only the translation column is read as the position, yet the whole matrix is kept because
      // the children need the rotation in it too.
      world[j] = joint.isRoot ? local : multiply(world[joint.parentJoint], local);
      for (int a = 0; a < 3; ++a) result[j][a] = world[j][a][3];
    }
    return result;
  }
};

// Allowed difference between the single-precision transform and the
// reference for one joint. Every level of the chain rounds its sines and
// cosines (1 ulp each), its degrees-to-radians conversion (half an ulp of the
// angle, which for angles up to a few turns is a few ulps of the result) and
// its two 4x4 products (3 roundings per element each, on sums of rotation terms
// bounded by sqrt(3)): together well under 32 single-precision epsilons of
// relative error per level, acting on everything the level carries. A joint at
// depth d whose chain spans `reach` units (root position plus the lengths of
// all offsets above it) can therefore be off by 32 * eps * (d + 1) * reach.
struct Tolerances {
  std::vector<float> perJoint;
};

Tolerances tolerancesFor(const BVH_MotionCapture& mc, const float* frame) {
  const unsigned int n = mc.jointHierarchySize;
  std::vector<double> reach(n), depth(n);
  std::vector<float> result(n);
  std::size_t firstValue = 0;
  for (unsigned int j = 0; j < n; ++j) {
    const BVH_Joint& joint = mc.jointHierarchy[j];
    double position[3] = {0, 0, 0};
    bool hasPosition = false;
    for (unsigned int c = 0; c < joint.loadedChannels; ++c) {
      const auto type = joint.channelType[c];
      if (type >= BVH_POSITION_X && type <= BVH_POSITION_Z) {
        // The channel type serves as an index here, which relies on the three position types being
        // consecutive in the order X, Y, Z.
        position[type - BVH_POSITION_X] = frame[firstValue + c];
        hasPosition = true;
      }
    }
    firstValue += joint.loadedChannels;
    double length = 0;
    for (int a = 0; a < 3; ++a) {
      const double v = joint.isRoot  ? joint.offset[a] + position[a]
                       : hasPosition ? position[a]
                                     : joint.offset[a];
      length += v * v;
    }
    length = std::sqrt(length);
    // Adding lengths along the chain gives the farthest the joint can be from the origin whatever
    // the angles are, so the bound does not depend on the pose's rotations.
    reach[j] = joint.isRoot ? length : reach[joint.parentJoint] + length;
    depth[j] = joint.isRoot ? 0 : depth[joint.parentJoint] + 1;
    // The 1 added to depth counts the root as a level of its own, and the 1 added to reach keeps
    // the bound above zero for a joint at the origin. At depth 3 with a reach of 99 units it is 32
    // * 1.19e-7 * 4 * 100, about 0.0015 units.
    result[j] = static_cast<float>(32.0 * std::numeric_limits<float>::epsilon() * (depth[j] + 1) *
                                   (reach[j] + 1.0));
  }
  return {result};
}

// Checks every joint of every frame; returns the largest error as a share of
// its tolerance.
template <typename Real>
double compareAllFrames(const BVH_MotionCapture& mc, unsigned int frames) {
  // One transform serves all frames, so a value left over from the frame before would show up as
  // an error too.
  auto t = makeTransform();
  double worst = 0;
  for (unsigned int f = 0; f < frames; ++f) {
    // The index is widened before the multiplication, so the product is not cut to 32 bits in long
    // motions.
    const float* frame = mc.motionValues.data() + std::size_t{f} * mc.numberOfValuesPerFrame;
    EXPECT_EQ(bvh_loadTransformForFrame(&mc, f, t.get(), 0), 1);
    const auto expected = Reference<Real>::positions(mc, frame);
    const auto tolerance = tolerancesFor(mc, frame);
    for (unsigned int j = 0; j < mc.jointHierarchySize; ++j) {
      for (int a = 0; a < 3; ++a) {
        const double error = std::fabs(static_cast<double>(t->joint[j].pos3D[a]) -
                                       static_cast<double>(expected[j][a]));
        // Updated before the check below, so the value returned after a failure includes the joint
        // that failed and is above 1.
        worst = std::max(worst, error / tolerance.perJoint[j]);
        if (error > tolerance.perJoint[j]) {
          ADD_FAILURE() << mc.fileName << " frame " << f << " joint " << j << " ("
                        << mc.jointHierarchy[j].jointName << ") axis " << a << ": "
                        << t->joint[j].pos3D[a] << " vs " << static_cast<double>(expected[j][a])
                        << ", tolerance " << tolerance.perJoint[j];
          // Stops at the first joint outside its bound; one broken rotation would otherwise report
          // nearly all joints below it in every frame.
          return worst;
        }
      }
    }
  }
  return worst;
}

std::unique_ptr<BVH_MotionCapture> loadFile(const std::filesystem::path& path) {
  auto mc = std::make_unique<BVH_MotionCapture>();
  testing::internal::CaptureStderr();
  const int loaded = bvh_loadBVH(path.c_str(), mc.get(), 1.0f);
  testing::internal::GetCapturedStderr();
  // EXPECT, since ASSERT cannot be used in a function that returns a value. After a failed load
  // the capture is still handed back and the test goes on, marked as failed.
  EXPECT_EQ(loaded, 1) << path;
  return mc;
}

TEST(IndependentKinematics, ExampleMotionFrameZeroAgreesWithLongDouble) {
  auto mc = loadFile(ossiform_test::exampleMotion());
  const double worst = compareAllFrames<long double>(*mc, 1);
  // The result is a share of the tolerance, so below 1 means that every compared joint is within
  // its own bound.
  EXPECT_LT(worst, 1.0);
}

TEST(IndependentKinematics, ExampleMotionEveryFrameAgrees) {
  auto mc = loadFile(ossiform_test::exampleMotion());
  ASSERT_GT(mc->numberOfFrames, 1u);
  const double worst = compareAllFrames<double>(*mc, mc->numberOfFrames);
  EXPECT_LT(worst, 1.0);
  // Puts the figure into GoogleTest's report, where a drift towards 1 can be seen while the test
  // still passes.
  RecordProperty("worstShareOfTolerance", std::to_string(worst));
}

TEST(IndependentKinematics, EveryRealFileEveryFrameAgrees) {
  OSSIFORM_REQUIRE_REAL_DATA(dataDirectory);
  unsigned int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dataDirectory)) {
    if (entry.path().extension() != ".bvh") continue;
    // Adds the path to each failure reported inside the loop body, including those raised in the
    // helpers.
    SCOPED_TRACE(entry.path().string());
    auto mc = loadFile(entry.path());
    ASSERT_GT(mc->numberOfFrames, 0u);
    // The number of frames the stored values really cover; the lower limit of 1 avoids dividing by
    // zero for a motion without channels. The ASSERT after it then stops a capture that announces
    // more frames than it holds before the comparison could read past the end of motionValues.
    const unsigned int frames = std::min<unsigned int>(
        mc->numberOfFrames, static_cast<unsigned int>(mc->motionValues.size() /
                                                      std::max(1u, mc->numberOfValuesPerFrame)));
    ASSERT_EQ(frames, mc->numberOfFrames);
    const double worst = compareAllFrames<double>(*mc, frames);
    EXPECT_LT(worst, 1.0);
    RecordProperty(entry.path().filename().string(), std::to_string(worst));
    ++files;
  }
  // A directory without any .bvh file would otherwise pass without having compared anything.
  EXPECT_GT(files, 0u);
}

}  // namespace

// ------------------------------------------- optimised against plain ---

namespace {

// The chains of one pose of Euler joints, built the plain way: the elementary
// rotations multiplied in the channel order with every row of every product
// computed (multiply4x4FPairwise), factors of angle exactly 0 left out, then
// chain = parent chain * translation * rotation.
struct plainChains {
  // local is the parent's chain times the joint's translation, before the joint's own rotation;
  // chain has that rotation applied as well. They are compared with localToWorldTransformation and
  // chainTransformation.
  std::vector<Matrix4x4OfFloats> local, chain;
};

void plainProduct(Matrix4x4OfFloats* result, const Matrix4x4OfFloats& a, const Matrix4x4OfFloats& b) {
  multiply4x4FPairwise(result->m, a.m, b.m);
}

Matrix4x4OfFloats plainEulerRotation(float x, float y, float z, unsigned int order) {
  Matrix4x4OfFloats r;
  create4x4FIdentityMatrix(&r);
  // -0 also compares equal to 0 and counts as no rotation, while NaN does not and goes on to be
  // multiplied.
  if (x == 0.0f && y == 0.0f && z == 0.0f) return r;
  Matrix4x4OfFloats rx, ry, rz;
  create4x4FRotationX(&rx, x);
  create4x4FRotationY(&ry, y);
  create4x4FRotationZ(&rz, z);
  const Matrix4x4OfFloats* byAxis[3] = {&rx, &ry, &rz};
  // Leaving a factor out is not the same as multiplying by the identity once the other values are
  // infinite or NaN, since infinity times 0 is NaN. The comparison is bit for bit, so the choice
  // made here affects the result.
  const bool identity[3] = {x == 0.0f, y == 0.0f, z == 0.0f};
  // Axes of each order, left to right: XYZ, XZY, YXZ, YZX, ZXY, ZYX.
  static const int axes[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
  EXPECT_TRUE(order >= ROTATION_ORDER_XYZ && order <= ROTATION_ORDER_ZYX) << order;
  // Works because the order constants are consecutive and follow the rows of the table:
  // ROTATION_ORDER_XYZ picks row 0 and ROTATION_ORDER_ZYX row 5.
  const int* axis = axes[order - ROTATION_ORDER_XYZ];
  std::vector<const Matrix4x4OfFloats*> used;
  for (int k = 0; k < 3; ++k)
    if (!identity[axis[k]]) used.push_back(byAxis[axis[k]]);
  if (used.size() == 1) return *used[0];
  if (used.size() == 2) {
    plainProduct(&r, *used[0], *used[1]);
    return r;
  }
  // Three factors are grouped as a * (b * c). Float products are not associative, so (a * b) * c
  // could differ in the last bits and fail the comparison.
  Matrix4x4OfFloats bc;
  plainProduct(&bc, *used[1], *used[2]);
  plainProduct(&r, *used[0], bc);
  return r;
}

plainChains plainKinematics(const BVH_MotionCapture& mc, const float* pose) {
  const unsigned int n = mc.jointHierarchySize;
  plainChains out{std::vector<Matrix4x4OfFloats>(n), std::vector<Matrix4x4OfFloats>(n)};
  // Relies on parents having lower indices than their children, since out.chain of the parent is
  // read below.
  for (unsigned int j = 0; j < n; ++j) {
    const BVH_Joint& joint = mc.jointHierarchy[j];
    float d[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_NUMBER] = {};
    EXPECT_EQ(bhv_retrieveDataFromMotionBuffer(&mc, j,
                                               std::span<const float>(pose, mc.numberOfValuesPerFrame),
                                               std::span<float>(d)),
              1);
    Matrix4x4OfFloats translation, rotation;
    create4x4FTranslationMatrix(&translation, d[0], d[1], d[2]);
    if (joint.channelRotationOrder == 0)
      create4x4FIdentityMatrix(&rotation);
    else
      rotation = plainEulerRotation(-d[4], -d[5], -d[6],
                                    static_cast<unsigned char>(joint.channelRotationOrder));
    if (bhv_jointHasParent(&mc, j)) {
      plainProduct(&out.local[j], out.chain[joint.parentJoint],
                   joint.hasPositionalChannels ? translation : joint.staticTransformation);
    } else {
      // Elements 3, 7 and 11 are the translation column of a matrix stored by rows. The root adds
      // its offset and position directly instead of multiplying two translation matrices.
      const float* offset = joint.staticTransformation.m;
      create4x4FTranslationMatrix(&out.local[j], offset[3] + translation.m[3],
                                  offset[7] + translation.m[7], offset[11] + translation.m[11]);
    }
    // This product is computed even when the rotation is the identity, as for a joint without a
    // rotation order.
    plainProduct(&out.chain[j], out.local[j], rotation);
  }
  return out;
}

// Bit for bit, except that any NaN equals any NaN: which operand's NaN an
// operation passes on (and so its sign) depends on the order in which the
// compiler hands the operands to the instruction, which C++ leaves open.
bool sameMatrixBits(const Matrix4x4OfFloats& a, const Matrix4x4OfFloats& b) {
  for (int e = 0; e < 16; ++e) {
    if (std::isnan(a.m[e]) && std::isnan(b.m[e])) continue;
    // Comparing bytes tells 0 from -0, which the == operator treats as equal.
    if (std::memcmp(&a.m[e], &b.m[e], sizeof(float)) != 0) return false;
  }
  return true;
}

}  // namespace

// Random poses of the example armature, some values replaced by zeros of
// both signs, right angles, huge and tiny values, infinities and NaNs: the
// transform's chains equal the plain products bit for bit, NaNs included.
TEST(OptimisedKinematics, EqualsThePlainProductsOnRandomPosesWithNonFiniteValues) {
  auto mc = loadFile(ossiform_test::exampleMotion());
  ASSERT_GT(mc->numberOfFrames, 0u);
  // plainKinematics handles Euler angles only, so a joint of another kind has to stop the test
  // before the comparison.
  for (unsigned int j = 0; j < mc->jointHierarchySize; ++j)
    ASSERT_FALSE(mc->jointHierarchy[j].hasQuaternionRotation || mc->jointHierarchy[j].hasRodriguesRotation);
  // Three of these ten values are not finite. -3e38 lies close to the limit of float and 1e-40 is
  // below its smallest normal number, so overflow and subnormal values are covered too.
  const float specials[] = {0.0f, -0.0f, 90.0f, -180.0f, 1e30f, -3e38f, 1e-40f,
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
  // The fixed seed repeats the same generator sequence on each run. The angles drawn through the
  // distribution may still differ between standard libraries.
  std::mt19937 generator(19);
  std::uniform_real_distribution<float> angle(-360.0f, 360.0f);
  auto t = makeTransform();
  std::vector<float> pose(mc->numberOfValuesPerFrame);
  unsigned int mismatches = 0, nonFinitePoses = 0;
  for (unsigned int n = 0; n < 400; ++n) {
    const float* frame =
        mc->motionValues.data() + std::size_t{n % mc->numberOfFrames} * mc->numberOfValuesPerFrame;
    // The poses go in groups of four: n = 40 uses its frame unchanged, n = 41 random angles
    // throughout, and n = 42 and 43 a frame with special values mixed in. For n = 42 the rate is 1
    // + 2 = 3, so about one value in three is replaced.
    const unsigned int rate = 1 + n % 40;  // from every value to one in forty
    bool nonFinite = false;
    for (std::size_t v = 0; v < pose.size(); ++v) {
      pose[v] = frame[v];
      if (n % 4 == 1) pose[v] = angle(generator);
      if (n % 4 >= 2 && generator() % rate == 0) {
        pose[v] = specials[generator() % std::size(specials)];
        nonFinite = nonFinite || !std::isfinite(pose[v]);
      }
    }
    nonFinitePoses += nonFinite ? 1 : 0;
    ASSERT_EQ(bvh_loadTransformForMotionBuffer(mc.get(), pose.data(), t.get(), 0), 1);
    const plainChains plain = plainKinematics(*mc, pose.data());
    for (unsigned int j = 0; j < mc->jointHierarchySize; ++j) {
      if (!sameMatrixBits(t->joint[j].chainTransformation, plain.chain[j]) ||
          !sameMatrixBits(t->joint[j].localToWorldTransformation, plain.local[j])) {
        // Counts each mismatch but prints only the first five, so a general failure stays
        // readable.
        if (mismatches++ < 5) {
          std::string text;
          for (int e = 0; e < 16; ++e) {
            char cell[80];
            // %a writes floats in hexadecimal and so shows differences in the last bit that a
            // decimal print would hide. Each pair gives the transform's value first and the plain
            // one second, local matrices before the bar and chains after it.
            std::snprintf(cell, sizeof cell, "%d: %a %a | %a %a\n", e,
                          static_cast<double>(t->joint[j].localToWorldTransformation.m[e]),
                          static_cast<double>(plain.local[j].m[e]),
                          static_cast<double>(t->joint[j].chainTransformation.m[e]),
                          static_cast<double>(plain.chain[j].m[e]));
            text += cell;
          }
          ADD_FAILURE() << "pose " << n << " joint " << j << "\n" << text;
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0u);
  // Makes sure the random choice really produced infinities and NaNs; with few of them the test
  // would pass without having covered what it is for.
  EXPECT_GT(nonFinitePoses, 50u);
}
