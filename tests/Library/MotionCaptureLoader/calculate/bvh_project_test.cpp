/*
 * Tests how posed joints become pixels and which of them are then marked as occluded. Small poses
 * placed by hand pin down single rules, such as the pinhole image, the flag for joints behind the
 * camera, the skip marks and the two occlusion tests. The last part projects whole captures and
 * compares every record with a plain second computation written here. Order matters throughout:
 * positions and the 3D torso come first, then the pixels, then the torso rectangle taken from
 * those pixels, and the occlusions last.
 */
#include "MotionCaptureLoader/calculate/bvh_project.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "Library/MotionCaptureLoader/calculate/kinematics_fixtures.h"
#include "MotionCaptureLoader/bvh_loader_channels.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "MotionCaptureLoader/edit/bvh_rename.h"
#include "MotionCaptureLoader/calculate/bvh_frameProjection.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "matrix/quaternions.h"
#include "matrix/simpleRenderer.h"

namespace {

using kinematics_test::makeFlatCapture;
using kinematics_test::makeTransform;

// Focal lengths in pixels, given to the renderer and used again in the expected values. They
// differ slightly, so swapped axes would show: at 20 units of height and depth 130 the gap is
// about 0.05 pixels, well above the 1e-3 tolerance.
constexpr float kFx = 582.18396f;
constexpr float kFy = 582.5292f;

// Captures stderr itself, and googletest allows only one stderr capture at a time, so call it
// before a test starts its own.
simpleRenderer defaultRenderer() {
  simpleRenderer renderer{};
  testing::internal::CaptureStderr();  // the projection set-up reports its intrinsics
  simpleRendererDefaults(&renderer, 1920, 1080, kFx, kFy);
  simpleRendererInitialize(&renderer);
  testing::internal::GetCapturedStderr();
  return renderer;
}

// A prepared transform whose joints sit at the given world positions, with
// the root (joint 0) as the centre; no kinematics involved.
struct Pose {
  // Building the capture is not enough: a transform that has not been through
  // bvh_allocateTransform is refused by the projection.
  explicit Pose(const std::vector<std::string>& names)
      : mc(makeFlatCapture(names)), t(makeTransform()) {
    bvh_allocateTransform(mc.get(), t.get());
  }
  // The centre is stored apart from the joints, so placing joint 0 has to update both or the
  // projection would work with an old centre.
  void place(BVHJointID jID, float x, float y, float z) {
    float* p = t->joint[jID].pos3D;
    p[0] = x;
    p[1] = y;
    p[2] = z;
    p[3] = 1.0f;
    if (jID == 0) {
      t->centerPosition[0] = x;
      t->centerPosition[1] = y;
      t->centerPosition[2] = z;
    }
  }
  // Marks a joint as projected at a pixel with a depth, for the occlusion test alone.
  void projected(BVHJointID jID, float x, float y, float z) {
    t->joint[jID].pos2DCalculated = 1;
    t->joint[jID].pos2D[0] = x;
    t->joint[jID].pos2D[1] = y;
    // Depth is the plain world Z, which falls with distance: -50 is nearer than -100. X and Y of
    // the 3D position stay untouched, since occlusion compares pixels and this value only.
    t->joint[jID].pos3D[2] = z;
  }
  std::unique_ptr<BVH_MotionCapture> mc;
  std::unique_ptr<BVH_Transform> t;
};

// Expected pixels follow centre + X * f / depth, with the image's Y running downwards. Joint 1
// gives 960 + 10 * 582.18 / 130 = 1004.78 and 540 - 20 * 582.53 / 130 = 450.38, so a positive
// height lowers the pixel row.
TEST(Projection, JointsInFrontOfTheCameraLandOnThePinholeImage) {
  Pose pose({"hip", "a", "b"});
  pose.place(0, 0.0f, 0.0f, -130.0f);
  pose.place(1, 10.0f, 20.0f, -130.0f);
  pose.place(2, -40.0f, -5.0f, -130.0f);
  const simpleRenderer renderer = defaultRenderer();
  // The last two arguments switch on the occlusion pass and the direct rendering; both are off
  // here.
  ASSERT_EQ(bvh_projectTo2D(pose.mc.get(), pose.t.get(), &renderer, 0, 0), 1);
  // The root lies on the optical axis, so no rounding enters and the middle of 1920 by 1080 is
  // expected exactly. The other joints get a tolerance.
  EXPECT_EQ(pose.t->joint[0].pos2D[0], 960.0f);
  EXPECT_EQ(pose.t->joint[0].pos2D[1], 540.0f);
  EXPECT_NEAR(pose.t->joint[1].pos2D[0], 960.0f + 10.0f * kFx / 130.0f, 1e-3f);
  EXPECT_NEAR(pose.t->joint[1].pos2D[1], 540.0f - 20.0f * kFy / 130.0f, 1e-3f);
  EXPECT_NEAR(pose.t->joint[2].pos2D[0], 960.0f - 40.0f * kFx / 130.0f, 1e-3f);
  EXPECT_NEAR(pose.t->joint[2].pos2D[1], 540.0f + 5.0f * kFy / 130.0f, 1e-3f);
  for (BVHJointID j = 0; j < 3; ++j) {
    EXPECT_EQ(pose.t->joint[j].pos2DCalculated, 1);
    EXPECT_EQ(pose.t->joint[j].isBehindCamera, 0);
    EXPECT_EQ(pose.t->joint[j].isOccluded, 0);
  }
}

TEST(Projection, JointBehindTheCameraIsFlaggedAndZeroed) {
  Pose pose({"hip", "a"});
  pose.place(0, 0.0f, 0.0f, -130.0f);
  pose.place(1, 10.0f, 20.0f, 30.0f);
  // A leftover pixel, so that the zero expected below proves the projection writes it rather than
  // just skipping the joint.
  pose.t->joint[1].pos2D[0] = 77.0f;
  const simpleRenderer renderer = defaultRenderer();
  ASSERT_EQ(bvh_projectTo2D(pose.mc.get(), pose.t.get(), &renderer, 0, 0), 1);
  EXPECT_EQ(pose.t->joint[1].isBehindCamera, 1);
  EXPECT_EQ(pose.t->joint[1].pos2DCalculated, 0);
  EXPECT_EQ(pose.t->joint[1].pos2D[0], 0.0f);
  EXPECT_EQ(pose.t->joint[1].pos2D[1], 0.0f);
}

TEST(Projection, FlagsDescribeOnlyThePoseProjectedLast) {
  // One transform reused for two poses: a joint behind the camera in the
  // first and in front of it in the second must not stay "behind", and the
  // other way round.
  Pose pose({"hip", "a", "b"});
  const simpleRenderer renderer = defaultRenderer();
  pose.place(0, 0.0f, 0.0f, -130.0f);
  pose.place(1, 0.0f, 0.0f, 40.0f);
  pose.place(2, 5.0f, 0.0f, -100.0f);
  ASSERT_EQ(bvh_projectTo2D(pose.mc.get(), pose.t.get(), &renderer, 1, 0), 1);
  EXPECT_EQ(pose.t->joint[1].isBehindCamera, 1);
  EXPECT_EQ(pose.t->joint[2].pos2DCalculated, 1);

  // The joints change sides without the transform being prepared again, so the second projection
  // has to reset the flags itself.
  pose.place(1, 0.0f, 0.0f, -100.0f);
  pose.place(2, 5.0f, 0.0f, 40.0f);
  ASSERT_EQ(bvh_projectTo2D(pose.mc.get(), pose.t.get(), &renderer, 1, 0), 1);
  EXPECT_EQ(pose.t->joint[1].isBehindCamera, 0);
  EXPECT_EQ(pose.t->joint[1].pos2DCalculated, 1);
  EXPECT_EQ(pose.t->joint[2].isBehindCamera, 1);
  EXPECT_EQ(pose.t->joint[2].pos2DCalculated, 0);
}

TEST(Projection, BeyondTheFarPlaneCountsAsBehindTheCamera) {
  Pose pose({"hip", "far"});
  pose.place(0, 0.0f, 0.0f, -130.0f);
  pose.place(1, 0.0f, 0.0f, -2000000.0f);  // depth 20000 after the view scaling, far is 10000
  const simpleRenderer renderer = defaultRenderer();
  ASSERT_EQ(bvh_projectTo2D(pose.mc.get(), pose.t.get(), &renderer, 0, 0), 1);
  // Too far and behind share one flag, so isBehindCamera says that the joint is outside the depth
  // range but not at which end.
  EXPECT_EQ(pose.t->joint[1].isBehindCamera, 1);
}

TEST(Projection, JointInTheCameraPlaneKeepsTheZeroResult) {
  Pose pose({"hip", "plane"});
  pose.place(0, 0.0f, 0.0f, -130.0f);
  pose.place(1, 10.0f, 10.0f, 0.0f);
  const simpleRenderer renderer = defaultRenderer();
  ASSERT_EQ(bvh_projectTo2D(pose.mc.get(), pose.t.get(), &renderer, 0, 0), 1);
  // Depth zero leaves nothing to divide by, yet the joint counts as calculated. A pixel of (0, 0)
  // with this flag set is therefore not proof of a real image point.
  EXPECT_EQ(pose.t->joint[1].pos2DCalculated, 1);
  EXPECT_EQ(pose.t->joint[1].pos2D[0], 0.0f);
  EXPECT_EQ(pose.t->joint[1].pos2D[1], 0.0f);
}

TEST(Projection, DirectRenderingUsesTheStoredMatricesAndSaysSo) {
  Pose pose({"hip", "a"});
  pose.place(0, 0.0f, 0.0f, -130.0f);
  pose.place(1, 0.0f, 0.0f, 1.3f);
  const simpleRenderer renderer = defaultRenderer();
  testing::internal::CaptureStderr();
  ASSERT_EQ(bvh_projectTo2D(pose.mc.get(), pose.t.get(), &renderer, 0, 1), 1);
  // The text appears twice for this pose of two joints, and nothing else may reach stderr.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "DIRECT RENDER DIRECT RENDER ");
  // The stored matrices leave out the view's scaling by (0.01, 0.01, -0.01),
  // so the point is taken in camera units with the depth axis not flipped:
  // Z = +1.3 lies in front, on the optical axis, and Z = -130 behind.
  EXPECT_EQ(pose.t->joint[0].isBehindCamera, 1);
  EXPECT_EQ(pose.t->joint[1].pos2DCalculated, 1);
  EXPECT_NEAR(pose.t->joint[1].pos2D[0], 960.0f, 1e-3f);
  EXPECT_NEAR(pose.t->joint[1].pos2D[1], 540.0f, 1e-3f);
}

TEST(Projection, RefusesWhatItCannotProject) {
  Pose pose({"hip"});
  const simpleRenderer renderer = defaultRenderer();
  EXPECT_EQ(bvh_projectTo2D(pose.mc.get(), nullptr, &renderer, 0, 0), 0);
  EXPECT_EQ(bvh_projectTo2D(pose.mc.get(), pose.t.get(), nullptr, 0, 0), 0);
  // This transform skips the bvh_allocateTransform call that Pose makes for its own, and the
  // refusal must leave its flags alone.
  auto unprepared = makeTransform();
  EXPECT_EQ(bvh_projectTo2D(pose.mc.get(), unprepared.get(), &renderer, 0, 0), 0);
  EXPECT_EQ(unprepared->joint[0].pos2DCalculated, 0);
  // Here the transform went through its preparation, so the refusal comes from the capture having
  // no joints.
  Pose empty({});
  EXPECT_EQ(bvh_projectTo2D(empty.mc.get(), empty.t.get(), &renderer, 1, 0), 0);
}

TEST(Projection, SingleJointHonoursTheSkipMarks) {
  Pose pose({"hip", "a", "b"});
  pose.place(0, 0.0f, 0.0f, -130.0f);
  pose.place(1, 10.0f, 0.0f, -130.0f);
  pose.place(2, 20.0f, 0.0f, -130.0f);
  const simpleRenderer renderer = defaultRenderer();
  // The order counts: this call clears the whole pose, the next one picks joint 1 out again.
  // Swapped, no joint would be left to project.
  ASSERT_EQ(bvh_markAllJointsAsUselessInTransform(pose.mc.get(), pose.t.get()), 1);
  ASSERT_EQ(bvh_markJointAsUsefulAndParentsAsUselessInTransform(pose.mc.get(), pose.t.get(), 1), 1);
  EXPECT_EQ(bvh_projectJIDTo2D(pose.mc.get(), pose.t.get(), &renderer, 2, 0, 0), 0);
  EXPECT_EQ(pose.t->joint[2].pos2DCalculated, 0);
  EXPECT_EQ(pose.t->joint[2].pos2D[0], 0.0f);
  EXPECT_EQ(bvh_projectJIDTo2D(pose.mc.get(), pose.t.get(), &renderer, 1, 0, 0), 1);
  EXPECT_EQ(pose.t->joint[1].pos2DCalculated, 1);
  EXPECT_NEAR(pose.t->joint[1].pos2D[0], 960.0f + 10.0f * kFx / 130.0f, 1e-3f);
  // The pose has joints 0 to 2, so 3 is the first index out of range and must fail instead of
  // reading past the joints.
  EXPECT_EQ(bvh_projectJIDTo2D(pose.mc.get(), pose.t.get(), &renderer, 3, 0, 0), 0);

  // The whole-pose projection skips the same joints.
  ASSERT_EQ(bvh_projectTo2D(pose.mc.get(), pose.t.get(), &renderer, 0, 0), 1);
  EXPECT_EQ(pose.t->joint[0].pos2DCalculated, 0);
  EXPECT_EQ(pose.t->joint[2].pos2DCalculated, 0);
}

// ------------------------------------------------- joint against joint ---

struct PairCase {
  // Becomes part of the test's name, where googletest accepts only letters, digits and underscores
  // and wants no duplicates; hence "5point9" for 5.9.
  const char* name;
  float otherX;  // the other joint's pixel X; the first sits at (100, 100)
  float firstZ, otherZ;
  // Expected marks. They fall on the joint with the larger Z, the nearer of the two.
  bool firstOccluded, otherOccluded;
};

class JointAgainstJoint : public testing::TestWithParam<PairCase> {};

// Both joints share pixel row 100, so their distance is simply the difference in X. At 5.9 pixels
// with depths -100 and -120 the first joint is marked, since -100 > -120; the hip has no pixel and
// takes no part.
TEST_P(JointAgainstJoint, NearerOfTwoCloseJointsIsMarked) {
  const PairCase& c = GetParam();
  Pose pose({"hip", "first", "other"});
  pose.projected(1, 100.0f, 100.0f, c.firstZ);
  pose.projected(2, c.otherX, 100.0f, c.otherZ);
  ASSERT_EQ(bvh_projectTo2DHandleOcclusions(pose.mc.get(), pose.t.get()), 1);
  EXPECT_EQ(pose.t->joint[1].isOccluded, c.firstOccluded ? 1 : 0);
  EXPECT_EQ(pose.t->joint[2].isOccluded, c.otherOccluded ? 1 : 0);
  // With a single pair the count equals the number of marked joints; with more joints close
  // together the two drift apart.
  EXPECT_EQ(pose.t->jointsOccludedIn2DProjection,
            (c.firstOccluded ? 1u : 0u) + (c.otherOccluded ? 1u : 0u));
  EXPECT_EQ(pose.t->joint[0].isOccluded, 0);  // never projected
}

// The cases bracket both comparisons. 5.9 pixels is close enough and 6 is not, so the limit itself
// is excluded, and equal depths mark neither joint. Changing either comparison to include its
// limit would break the last two cases.
INSTANTIATE_TEST_SUITE_P(
    Distances, JointAgainstJoint,
    testing::Values(PairCase{"ApartBy5point9", 105.9f, -100.0f, -120.0f, true, false},
                    PairCase{"ApartBy5point9OtherNearer", 105.9f, -120.0f, -100.0f, false, true},
                    PairCase{"ApartBy6", 106.0f, -100.0f, -120.0f, false, false},
                    PairCase{"SameDepth", 101.0f, -100.0f, -100.0f, false, false}),
    [](const testing::TestParamInfo<PairCase>& param) { return std::string(param.param.name); });

TEST(Occlusion, CountGrowsOncePerQualifyingPair) {
  Pose pose({"hip", "near", "middle", "far"});
  // The pixel distances are 2, 2.24 and 2.24, so all three pairs are close enough and only the
  // depths decide.
  pose.projected(1, 100.0f, 100.0f, -100.0f);
  pose.projected(2, 102.0f, 100.0f, -110.0f);
  pose.projected(3, 101.0f, 102.0f, -120.0f);
  ASSERT_EQ(bvh_projectTo2DHandleOcclusions(pose.mc.get(), pose.t.get()), 1);
  EXPECT_EQ(pose.t->joint[1].isOccluded, 1);  // nearer than both others
  EXPECT_EQ(pose.t->joint[2].isOccluded, 1);  // nearer than "far"
  EXPECT_EQ(pose.t->joint[3].isOccluded, 0);
  EXPECT_EQ(pose.t->jointsOccludedIn2DProjection, 3u);  // two occluded joints, three pairs
}

TEST(Occlusion, UnselectedJointCannotHideOthersButCanBeHidden) {
  Pose pose({"hip", "selected", "unselected"});
  // One entry per joint, read by joint index. The selection is asked only of the other joint in a
  // pair, not of the joint being judged, which is what makes the rule one-sided.
  pose.mc->selectedJoints = {1, 1, 0};
  pose.mc->numberOfJointsWeWantToSelect = 2;
  pose.projected(1, 100.0f, 100.0f, -100.0f);
  pose.projected(2, 101.0f, 100.0f, -50.0f);  // nearer: would be hidden by "selected"
  ASSERT_EQ(bvh_projectTo2DHandleOcclusions(pose.mc.get(), pose.t.get()), 1);
  EXPECT_EQ(pose.t->joint[2].isOccluded, 1);
  EXPECT_EQ(pose.t->joint[1].isOccluded, 0);

  pose.projected(2, 101.0f, 100.0f, -150.0f);  // farther: "selected" would be hidden by it
  // Run again on the same transform, so the mark that the first pass put on joint 2 has to be
  // cleared first.
  ASSERT_EQ(bvh_projectTo2DHandleOcclusions(pose.mc.get(), pose.t.get()), 1);
  EXPECT_EQ(pose.t->joint[1].isOccluded, 0);
  EXPECT_EQ(pose.t->joint[2].isOccluded, 0);
  EXPECT_EQ(pose.t->jointsOccludedIn2DProjection, 0u);
}

// --------------------------------------------------------------- torso ---

// Torso corners at Z = -100 projected to the box (100, 100)-(200, 300), and a
// probe joint.
struct TorsoPose : Pose {
  // The four corner names are what the torso search looks for, so they must stay as they are; only
  // the probe's name is free. The corners are given their depth before the torso is filled,
  // because averageDepth is taken from them: four times -100 gives -100.
  TorsoPose(const char* probeName)
      : Pose({"hip", "lshoulder", "rshoulder", "rhip", "lhip", probeName}) {
    projected(1, 100.0f, 100.0f, -100.0f);
    projected(2, 200.0f, 100.0f, -100.0f);
    projected(3, 200.0f, 300.0f, -100.0f);
    projected(4, 100.0f, 300.0f, -100.0f);
    EXPECT_EQ(bvh_populateTorso3DFromTransform(mc.get(), t.get()), 1);
    EXPECT_EQ(t->torso.averageDepth, -100.0f);
  }
  // Occlusion state of the probe at a pixel and depth.
  char probeAt(float x, float y, float z) {
    projected(5, x, y, z);
    // The rectangle has to be taken before the occlusion pass, which reads it. EXPECT is used
    // because googletest's ASSERT macros return without a value and cannot stand in a function
    // that returns one.
    EXPECT_EQ(bvh_populateRectangle2DFromProjections(mc.get(), t.get(), &t->torso), 1);
    EXPECT_EQ(bvh_projectTo2DHandleOcclusions(mc.get(), t.get()), 1);
    return t->joint[5].isOccluded;
  }
};

TEST(TorsoOcclusion, RectangleIsTheBoundingBoxOfTheProjectedCorners) {
  TorsoPose pose("probe");
  ASSERT_EQ(bvh_populateRectangle2DFromProjections(pose.mc.get(), pose.t.get(), &pose.t->torso), 1);
  const rectangle2DPointsArea& r = pose.t->torso.rectangle2D;
  EXPECT_EQ(r.calculated, 1);
  EXPECT_EQ(r.x, 100.0f);
  EXPECT_EQ(r.y, 100.0f);
  EXPECT_EQ(r.width, 100.0f);
  EXPECT_EQ(r.height, 200.0f);
  // The third corner lies opposite the first: 100 + 100 = 200 across and 100 + 200 = 300 down.
  EXPECT_EQ(r.x3, 200.0f);
  EXPECT_EQ(r.y3, 300.0f);
}

TEST(TorsoOcclusion, HidesFartherJointsStrictlyInside) {
  TorsoPose pose("probe");
  // Farther than the torso (-150 < -100) and inside the box on both axes. The nearest corner is
  // about 112 pixels away, so no joint pair adds to the count of 1.
  EXPECT_EQ(pose.probeAt(150.0f, 200.0f, -150.0f), 1);
  EXPECT_EQ(pose.t->jointsOccludedIn2DProjection, 1u);
  // The corners lie on the box edges and exactly at the average depth, so the strict comparisons
  // keep the torso from hiding its own joints.
  for (BVHJointID corner = 1; corner <= 4; ++corner) EXPECT_EQ(pose.t->joint[corner].isOccluded, 0);
  EXPECT_EQ(pose.probeAt(150.0f, 200.0f, -50.0f), 0);   // in front of the torso
  EXPECT_EQ(pose.probeAt(100.0f, 200.0f, -150.0f), 0);  // on the left edge
  EXPECT_EQ(pose.probeAt(200.0f, 200.0f, -150.0f), 0);  // on the right edge
  EXPECT_EQ(pose.probeAt(150.0f, 100.0f, -150.0f), 0);  // on the top edge
  EXPECT_EQ(pose.probeAt(150.0f, 300.0f, -150.0f), 0);  // on the bottom edge
  // Only 0.7 pixels from the lhip corner, but the pair rule marks the nearer joint and the probe
  // is the farther one, so this mark can come only from the torso.
  EXPECT_EQ(pose.probeAt(100.5f, 299.5f, -150.0f), 1);  // just inside a corner
}

TEST(TorsoOcclusion, ImmuneChestIsNotHiddenByTheTorsoButStillByJoints) {
  TorsoPose pose("chest");
  // The flag is set by hand on the probe, since the exemption is read from the joint and not
  // worked out from its name here.
  pose.mc->jointHierarchy[5].isImmuneToTorsoOcclusions = 1;
  EXPECT_EQ(pose.probeAt(150.0f, 200.0f, -150.0f), 0);
  // The probe is 2.83 pixels from the lshoulder corner and -50 > -100, so the pair rule marks it;
  // the torso flag has no say in that.
  EXPECT_EQ(pose.probeAt(102.0f, 102.0f, -50.0f), 1);  // nearer than the lshoulder corner
}

TEST(TorsoOcclusion, NoTorsoJointsNoTorsoOcclusion) {
  // One corner carries a name the torso search does not accept. Three matching names are not
  // enough, though all four joints have pixels.
  Pose pose({"hip", "LeftShoulder", "rshoulder", "rhip", "lhip", "probe"});
  pose.projected(1, 100.0f, 100.0f, -100.0f);
  pose.projected(2, 200.0f, 100.0f, -100.0f);
  pose.projected(3, 200.0f, 300.0f, -100.0f);
  pose.projected(4, 100.0f, 300.0f, -100.0f);
  pose.projected(5, 150.0f, 200.0f, -150.0f);
  EXPECT_EQ(bvh_populateTorso3DFromTransform(pose.mc.get(), pose.t.get()), 0);
  EXPECT_EQ(bvh_populateRectangle2DFromProjections(pose.mc.get(), pose.t.get(), &pose.t->torso), 0);
  ASSERT_EQ(bvh_projectTo2DHandleOcclusions(pose.mc.get(), pose.t.get()), 1);
  // The same pixel and depth are hidden in HidesFartherJointsStrictlyInside, so only the absent
  // torso makes the difference.
  EXPECT_EQ(pose.t->joint[5].isOccluded, 0);
}

TEST(TorsoOcclusion, RectangleOfAnEarlierPoseNeverHidesJoints) {
  // Two poses through the full projection. In the first the torso faces the
  // camera and hides the probe behind it; in the second the left shoulder is
  // behind the camera, so no rectangle can be projected for that pose, and the
  // probe, at the same place, must not be hidden by the first pose's box.
  Pose pose({"hip", "lshoulder", "rshoulder", "rhip", "lhip", "probe"});
  const simpleRenderer renderer = defaultRenderer();
  pose.place(0, 0.0f, 0.0f, -100.0f);
  pose.place(1, 20.0f, 20.0f, -100.0f);
  pose.place(2, -20.0f, 20.0f, -100.0f);
  pose.place(3, -20.0f, -20.0f, -100.0f);
  pose.place(4, 20.0f, -20.0f, -100.0f);
  // At depth 100 the corners span about 843.6 to 1076.4 across and 423.5 to 656.5 down. The probe
  // lands near (969.7, 530.3), well inside, and about 13.7 pixels from the hip, too far for the
  // pair rule.
  pose.place(5, 5.0f, 5.0f, -300.0f);
  ASSERT_EQ(bvh_populateTorso3DFromTransform(pose.mc.get(), pose.t.get()), 1);
  // With the occlusion pass on, the projection takes the torso rectangle itself, so the test makes
  // no separate call for it.
  ASSERT_EQ(bvh_projectTo2D(pose.mc.get(), pose.t.get(), &renderer, 1, 0), 1);
  ASSERT_EQ(pose.t->torso.rectangle2D.calculated, 1);
  EXPECT_EQ(pose.t->joint[5].isOccluded, 1);

  pose.place(1, 20.0f, 20.0f, 50.0f);
  // The torso is still found in 3D, as that step needs no pixels. Only the rectangle fails, so
  // torso.exists alone must not be enough to hide a joint.
  ASSERT_EQ(bvh_populateTorso3DFromTransform(pose.mc.get(), pose.t.get()), 1);
  ASSERT_LT(pose.t->joint[5].pos3D[2], pose.t->torso.averageDepth);  // still farther than the torso
  testing::internal::CaptureStderr();
  ASSERT_EQ(bvh_projectTo2D(pose.mc.get(), pose.t.get(), &renderer, 1, 0), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Only found 3/4 of the joints needed to get a rectangle \n");
  EXPECT_EQ(pose.t->joint[1].isBehindCamera, 1);
  // The failed attempt must clear this flag. Left at 1, it would let the old box hide the probe,
  // which is still inside it and still farther away.
  EXPECT_EQ(pose.t->torso.rectangle2D.calculated, 0);
  EXPECT_EQ(pose.t->joint[5].isOccluded, 0);
  EXPECT_EQ(pose.t->jointsOccludedIn2DProjection, 0u);
}

}  // namespace

// The projection of whole frames as the dataset dump runs it, against the
// straightforward path written out here: every joint's values through the
// general channel reader, its matrices built and multiplied one by one, and
// every joint rendered on its own through the renderer's one-point call, which
// builds the camera matrices again for each point. Both must agree bit for bit.
namespace {

// Fills the two matrices that belong to the joint alone, without looking at its parent. The data
// holds the position in fields 0 to 2, the quaternion's W in 3 and the rotation's X, Y and Z in 4
// to 6.
void referenceJointMatrices(const BVH_MotionCapture& mc, std::span<const float> pose,
                            BVH_Transform& t, BVHJointID jID) {
  BVH_TransformedJoint& out = t.joint[jID];
  const BVH_Joint& joint = mc.jointHierarchy[jID];
  float data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_NUMBER];
  // Without motion data both matrices become the identity, so the joint adds no movement and
  // nothing from the previous frame stays behind.
  if (!bhv_retrieveDataFromMotionBuffer(&mc, jID, pose, data)) {
    create4x4FIdentityMatrix(&out.dynamicTranslation);
    create4x4FIdentityMatrix(&out.dynamicRotation);
    return;
  }
  create4x4FTranslationMatrix(&out.dynamicTranslation, data[0], data[1], data[2]);
  // This test comes first: a joint without a rotation order gets no rotation, whatever its
  // Rodrigues or quaternion flags say.
  if (joint.channelRotationOrder == BVH_ROTATION_ORDER_NONE) {
    create4x4FIdentityMatrix(&out.dynamicRotation);
  } else if (joint.hasRodriguesRotation) {
    create4x4FMatrixFromEulerAnglesWithRotationOrder(&out.dynamicRotation, -data[4], -data[5],
                                                     -data[6], ROTATION_ORDER_RODRIGUES);
  } else if (joint.hasQuaternionRotation) {
    float q[4] = {data[3], data[4], data[5], data[6]};
    // The array keeps W first, while the values are passed here as X, Y, Z, W, so the order of
    // these pointers matters.
    normalizeQuaternions(&q[1], &q[2], &q[3], &q[0]);
    quaternion2Matrix4x4(out.dynamicRotation.m, q, qWqXqYqZ);
  } else {
    // The angles go in negated, as in the Rodrigues case. The cast through unsigned char keeps the
    // order number between 0 and 255, so a negative narrow value cannot turn into a huge one.
    create4x4FMatrixFromEulerAnglesWithRotationOrder(
        &out.dynamicRotation, -data[4], -data[5], -data[6],
        static_cast<unsigned int>(static_cast<unsigned char>(joint.channelRotationOrder)));
  }
}

// Joins the joint to its parent's chain, so its own matrices must be ready and the parent must
// have been handled before it. Afterwards chainTransformation holds what its children build on and
// pos3D its world position.
void referenceJointChain(const BVH_MotionCapture& mc, BVH_Transform& t, BVHJointID jID) {
  BVH_TransformedJoint& out = t.joint[jID];
  const BVH_Joint& joint = mc.jointHierarchy[jID];
  // A parent index outside the hierarchy is treated like a root instead of being followed.
  if (!joint.isRoot && joint.parentJoint < mc.jointHierarchySize) {
    BVH_TransformedJoint& parent = t.joint[joint.parentJoint];
    // A parent not yet computed stands in as the identity and is flagged as done, so the child is
    // placed relative to the world origin.
    if (!parent.isChainTrasformationComputed) {
      parent.isChainTrasformationComputed = 1;
      create4x4FIdentityMatrix(&parent.chainTransformation);
    }
    // A joint with its own position channels uses them in place of its fixed offset; the two are
    // not added here, unlike at the root.
    multiplyTwo4x4FMatricesS(&out.localToWorldTransformation, &parent.chainTransformation,
                             joint.hasPositionalChannels ? &out.dynamicTranslation
                                                         : &joint.staticTransformation);
  } else {
    // At the root the fixed offset and the animated position are summed. Elements 3, 7 and 11 are
    // the translation column of a matrix stored row by row.
    const float* offset = joint.staticTransformation.m;
    const float* position = out.dynamicTranslation.m;
    create4x4FTranslationMatrix(&out.localToWorldTransformation, offset[3] + position[3],
                                offset[7] + position[7], offset[11] + position[11]);
  }
  // The rotation is applied after the joint has been placed, so it turns the children and leaves
  // the joint's own position where it is.
  multiplyTwo4x4FMatricesS(&out.chainTransformation, &out.localToWorldTransformation,
                           &out.dynamicRotation);
  out.isChainTrasformationComputed = 1;
  // Takes the last column, elements 3, 7, 11 and 15, which is where the chain sends the joint's
  // own origin.
  for (int i = 0; i < 4; ++i) out.pos3D[i] = out.chainTransformation.m[4 * i + 3];
  normalize3DPointFVector(out.pos3D);
}

// Every projected joint against the torso and then against every other
// selected projected joint, one pair at a time.
void referenceOcclusions(const BVH_MotionCapture& mc, BVH_Transform& t) {
  const unsigned int joints = mc.jointHierarchySize;
  // Marks and count start from zero on each pass; otherwise a reused record would carry over the
  // marks of the pose before.
  for (BVHJointID j = 0; j < joints; ++j) t.joint[j].isOccluded = 0;
  t.jointsOccludedIn2DProjection = 0;
  const rectangle2DPointsArea& rect = t.torso.rectangle2D;
  for (BVHJointID j = 0; j < joints; ++j) {
    BVH_TransformedJoint& joint = t.joint[j];
    if (!joint.pos2DCalculated) continue;
    const float x = joint.pos2D[0], y = joint.pos2D[1], z = joint.pos3D[2];
    // Each comparison is strict, so a joint on an edge or at the average depth stays visible. A
    // value that is not a number makes its comparison false and so cannot be hidden by the torso
    // either.
    if (t.torso.exists && rect.calculated && !mc.jointHierarchy[j].isImmuneToTorsoOcclusions &&
        z < t.torso.averageDepth && rect.x < x && x < rect.x + rect.width && rect.y < y &&
        y < rect.y + rect.height) {
      joint.isOccluded = 1;
      ++t.jointsOccludedIn2DProjection;
      // A joint hidden by the torso is done: it counts once and is not compared with other joints,
      // though others are still compared with it.
      continue;
    }
    for (BVHJointID k = 0; k < joints; ++k) {
      // An empty list means that every joint may hide others. With a list, only the other joint's
      // entry is read.
      if (k == j || (!mc.selectedJoints.empty() && mc.selectedJoints[k] == 0)) continue;
      const BVH_TransformedJoint& other = t.joint[k];
      if (!other.pos2DCalculated) continue;
      const float dx = x - other.pos2D[0];
      const float dy = y - other.pos2D[1];
      // The squares are summed in float, the root is taken in double and the result goes back to
      // float. At the edge of the limit this rounding decides, so another mix of types could give
      // different marks.
      const float distance = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
      // There is no early exit: each close pair adds one to the count, even when the joint is
      // already marked. An infinite distance or one that is not a number fails the comparison.
      if (distance < BVH_OCCLUSION_DISTANCE_PIXELS && z > other.pos3D[2]) {
        joint.isOccluded = 1;
        ++t.jointsOccludedIn2DProjection;
      }
    }
  }
}

// Runs the whole path for one pose in fixed order, for every joint and without any shortcut. With
// occlusions at 0 neither the torso rectangle nor the marks are computed.
void referenceProjection(const BVH_MotionCapture& mc, std::span<const float> pose,
                         BVH_Transform& t, const simpleRenderer& renderer,
                         unsigned int occlusions) {
  bvh_allocateTransform(&mc, &t);
  t.jointsOccludedIn2DProjection = 0;
  t.lengthOfListOfJointIDsToTransform = 0;
  const unsigned int joints = mc.jointHierarchySize;
  for (BVHJointID j = 0; j < joints; ++j) referenceJointMatrices(mc, pose, t, j);
  // A second loop in rising index order, so that a parent with a lower index has its chain ready
  // before its children need it.
  for (BVHJointID j = 0; j < joints; ++j) referenceJointChain(mc, t, j);
  // The centre is the root's world position, so it can be read only after the chains are built and
  // must be set before the first joint is rendered.
  for (int i = 0; i < 3; ++i) t.centerPosition[i] = t.joint[mc.rootJointID].pos3D[i];
  // The return value is ignored because a capture without the torso joints is a valid input; the
  // record comparison still covers the outcome.
  bvh_populateTorso3DFromTransform(&mc, &t);
  for (BVHJointID j = 0; j < joints; ++j) {
    BVH_TransformedJoint& joint = t.joint[j];
    float x = 0.0f, y = 0.0f, w = 0.0f;
    simpleRendererRender(&renderer, joint.pos3D, t.centerPosition, nullptr, ROTATION_ORDER_NONE,
                         &x, &y, &w);
    joint.pos2DCalculated = 0;
    joint.isBehindCamera = 0;
    // Zero counts as in front, which gives a joint in the camera plane its calculated flag. A
    // depth that is not a number fails the test and ends up behind the camera.
    if (w >= 0.0f) {
      joint.pos2D[0] = x;
      joint.pos2D[1] = y;
      joint.pos2DCalculated = 1;
    } else {
      joint.pos2D[0] = joint.pos2D[1] = 0.0f;
      joint.isBehindCamera = 1;
    }
  }
  if (occlusions) {
    // Needs the pixels of the corners, so it runs after the loop above and before the marks that
    // depend on the box.
    bvh_populateRectangle2DFromProjections(&mc, &t, &t.torso);
    referenceOcclusions(mc, t);
  }
}

// The same bits, or both not a number: the sign and payload of a NaN depend on
// which operand of an instruction the compiler puts first, which IEEE 754
// leaves open and no compiler keeps, so they are not part of the result.
bool sameFloat(float a, float b) {
  // Comparing bytes tells -0.0 from 0.0, which == would treat as equal.
  return std::memcmp(&a, &b, sizeof(float)) == 0 || (std::isnan(a) && std::isnan(b));
}

bool sameFloats(const float* a, const float* b, std::size_t count) {
  // Goes value by value, since one memcmp over the whole array would reject differing NaNs that
  // sameFloat accepts.
  for (std::size_t i = 0; i < count; ++i)
    if (!sameFloat(a[i], b[i])) return false;
  return true;
}

bool sameBytes(const Matrix4x4OfFloats& a, const Matrix4x4OfFloats& b) {
  return sameFloats(a.m, b.m, 16);
}
// Taking arrays by reference lets the compiler work out the length and rejects two arrays of
// different size.
template <std::size_t N>
bool sameBytes(const float (&a)[N], const float (&b)[N]) {
  return sameFloats(a, b, N);
}
bool sameBytes(float a, float b) { return sameFloat(a, b); }
bool sameBytes(const rectangle3DPointsArea& a, const rectangle3DPointsArea& b) {
  // The coordinates are gathered into arrays so that the NaN rule applies to each one, and nothing
  // else in the struct takes part.
  const float x[12] = {a.x1, a.y1, a.z1, a.x2, a.y2, a.z2, a.x3, a.y3, a.z3, a.x4, a.y4, a.z4};
  const float y[12] = {b.x1, b.y1, b.z1, b.x2, b.y2, b.z2, b.x3, b.y3, b.z3, b.x4, b.y4, b.z4};
  return sameFloats(x, y, 12);
}
bool sameBytes(const int (&a)[4], const int (&b)[4]) { return std::memcmp(a, b, sizeof(a)) == 0; }

// Empty when the two records hold the same values, bit for bit, for every
// joint of the capture, else where they first differ.
std::string firstDifference(const BVH_MotionCapture& mc, const BVH_Transform& a,
                            const BVH_Transform& b) {
  // Stops at the capture's joint count, so whatever the records hold beyond it plays no role.
  for (BVHJointID j = 0; j < mc.jointHierarchySize; ++j) {
    const BVH_TransformedJoint& x = a.joint[j];
    const BVH_TransformedJoint& y = b.joint[j];
    const std::string joint = "joint " + std::to_string(j) + " ";
    if (!sameBytes(x.localToWorldTransformation, y.localToWorldTransformation))
      return joint + "localToWorldTransformation";
    if (!sameBytes(x.chainTransformation, y.chainTransformation)) return joint + "chainTransformation";
    if (!sameBytes(x.dynamicTranslation, y.dynamicTranslation)) return joint + "dynamicTranslation";
    if (!sameBytes(x.dynamicRotation, y.dynamicRotation)) return joint + "dynamicRotation";
    if (!sameBytes(x.pos3D, y.pos3D)) return joint + "pos3D";
    if (!sameBytes(x.pos2D, y.pos2D)) return joint + "pos2D";
    if (x.pos2DCalculated != y.pos2DCalculated || x.isBehindCamera != y.isBehindCamera ||
        x.isOccluded != y.isOccluded ||
        x.isChainTrasformationComputed != y.isChainTrasformationComputed)
      return joint + "flags";
  }
  if (!sameBytes(a.centerPosition, b.centerPosition)) return "centerPosition";
  if (a.jointsOccludedIn2DProjection != b.jointsOccludedIn2DProjection)
    return "jointsOccludedIn2DProjection";
  const rectangleArea& s = a.torso;
  const rectangleArea& r = b.torso;
  // The box is compared even when it is not calculated, so leftovers count too. Both records
  // therefore have to go through the same poses in the same order.
  if (s.exists != r.exists || !sameBytes(s.jID, r.jID) || !sameBytes(s.averageDepth, r.averageDepth) ||
      !sameBytes(s.rectangle3D, r.rectangle3D) || s.rectangle2D.calculated != r.rectangle2D.calculated ||
      !sameBytes(s.rectangle2D.x, r.rectangle2D.x) || !sameBytes(s.rectangle2D.y, r.rectangle2D.y) ||
      !sameBytes(s.rectangle2D.width, r.rectangle2D.width) ||
      !sameBytes(s.rectangle2D.height, r.rectangle2D.height))
    return "torso";
  return "";
}

// Projects every frame of the capture both ways, as stored and with the root
// moved in front of the camera (where joints land in the image and can hide
// one another), and with values no motion should hold put into some frames.
void expectEveryFrameAsTheReference(BVH_MotionCapture& mc) {
  const simpleRenderer renderer = defaultRenderer();
  // Both records live through all frames and variants, so anything one path leaves behind and the
  // other clears can show up in a later pose.
  auto fast = makeTransform();
  auto reference = makeTransform();
  const unsigned int perFrame = mc.numberOfValuesPerFrame;
  const auto& rootChannels = mc.jointToMotionLookup[mc.rootJointID].channelIDMotionOffset;
  // Without position channels on the root there is nothing to move, and the later variants then
  // keep the stored position.
  const bool rootMoves = mc.jointHierarchy[mc.rootJointID].hasPositionalChannels != 0;
  // Infinity, a NaN with its sign set, negative zero, a denormal, a value near the float maximum,
  // and two angles where sine or cosine comes close to zero.
  const float oddValues[] = {std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::quiet_NaN(), -0.0f, 1e-45f, 3e38f,
                             90.0f, -180.0f};
  unsigned int poses = 0;
  // Variant 0 takes the values as stored, 1 moves the root, and 2 moves the root and adds the odd
  // values.
  for (int variant = 0; variant < 3; ++variant) {
    for (BVHFrameID f = 0; f < mc.numberOfFrames; ++f) {
      // Works on a copy, so the capture stays as loaded for the next variant. The index is widened
      // before the multiplication to keep long motions from overflowing it.
      std::vector<float> pose(mc.motionValues.begin() + static_cast<std::ptrdiff_t>(f) * perFrame,
                              mc.motionValues.begin() + static_cast<std::ptrdiff_t>(f + 1) * perFrame);
      if (variant >= 1 && rootMoves) {
        // The root sweeps X from -45 to 45, Y from -14 to 14 and Z from -220 to -520. The periods
        // 11, 5 and 13 share no factor, so a placement repeats only after 715 frames.
        pose[rootChannels[BVH_POSITION_X]] = static_cast<float>(f % 11) * 9.0f - 45.0f;
        pose[rootChannels[BVH_POSITION_Y]] = static_cast<float>(f % 5) * 7.0f - 14.0f;
        pose[rootChannels[BVH_POSITION_Z]] = -220.0f - static_cast<float>(f % 13) * 25.0f;
      }
      // Hits frames 3, 20, 37 and so on. Frame 3 puts 1e-45 into slot 21 modulo perFrame, frame 20
      // puts -180 into slot 140 modulo perFrame. The size check keeps the modulo from dividing by
      // zero.
      if (variant == 2 && f % 17 == 3 && perFrame > 0)
        pose[(f * 7u) % perFrame] = oddValues[f % std::size(oddValues)];
      // Even frames run without occlusions and odd ones with them, so both paths also follow
      // directly on one another in the same record.
      const unsigned int occlusions = f % 2;
      testing::internal::CaptureStderr();
      const int projected = performPointProjectionsForMotionBuffer(&mc, fast.get(), pose.data(),
                                                                   &renderer, occlusions, 0);
      const std::string fastMessages = testing::internal::GetCapturedStderr();
      testing::internal::CaptureStderr();
      referenceProjection(mc, pose, *reference, renderer, occlusions);
      const std::string referenceMessages = testing::internal::GetCapturedStderr();
      // A capture without joints is expected to fail, not to succeed with nothing done.
      ASSERT_EQ(projected, mc.jointHierarchySize > 0 ? 1 : 0);
      // The messages are part of the result, for instance the one about a torso with too few
      // projected corners.
      ASSERT_EQ(fastMessages, referenceMessages) << "frame " << f << " variant " << variant;
      const std::string difference = firstDifference(mc, *fast, *reference);
      ASSERT_EQ(difference, "") << "frame " << f << " variant " << variant;
      ++poses;
    }
  }
  // Guards against a capture without frames, where the loops would compare nothing and the test
  // would still pass.
  EXPECT_GT(poses, 0u);
}

std::unique_ptr<BVH_MotionCapture> loadNormalised(const std::filesystem::path& path) {
  auto mc = std::make_unique<BVH_MotionCapture>();
  testing::internal::CaptureStderr();
  const int loaded = bvh_loadBVH(path.c_str(), mc.get(), 1.0f);
  // The names the tool works with, so that the torso joints are found.
  bvh_renameJointsForCompatibility(mc.get());
  testing::internal::GetCapturedStderr();
  // Reported with EXPECT because the function returns a value. A failed load therefore still hands
  // back a capture, and the caller goes on with it.
  EXPECT_EQ(loaded, 1) << path;
  return mc;
}

TEST(ProjectionAgainstReference, ExampleMotionEveryFrameBitForBit) {
  auto mc = loadNormalised(ossiform_test::exampleMotion());
  ASSERT_GT(mc->numberOfFrames, 0u);
  expectEveryFrameAsTheReference(*mc);
  // Only selected joints hide others.
  mc->selectedJoints.assign(mc->jointHierarchySize, 0);
  // Selects joints 0, 3, 6 and so on, so selected and unselected joints meet in the same pairs.
  for (BVHJointID j = 0; j < mc->jointHierarchySize; j += 3) mc->selectedJoints[j] = 1;
  expectEveryFrameAsTheReference(*mc);
}

TEST(ProjectionAgainstReference, OcclusionsOfCrowdedAndExtremePoints) {
  // Joints placed by hand, many within the distance of one another, some on
  // its very edge, some at values no pose should reach.
  std::vector<std::string> names;
  for (int j = 0; j < 60; ++j) {
    std::string name = "j";
    name += std::to_string(j);
    names.push_back(name);
  }
  auto mc = makeFlatCapture(names);
  auto fast = makeTransform();
  bvh_allocateTransform(mc.get(), fast.get());
  const float xs[] = {100.0f, 105.9f, 106.0f, 94.0f, 100.0f, -0.0f, 0.0f, 5.999999f,
                      3e38f, -3e38f, std::numeric_limits<float>::infinity(), 1e-45f};
  for (unsigned int j = 0; j < 60; ++j) {
    BVH_TransformedJoint& joint = fast->joint[j];
    // Every seventh joint, starting with 6, has no pixel and must neither be marked nor hide
    // another joint.
    joint.pos2DCalculated = j % 7 != 6;
    // The twelve X values repeat in five rows, each shifted by 2.5 pixels. Joint 14 gets 106 + 2.5
    // = 108.5, Y = 50 + 4 * 1.75 = 57 and Z = -201.
    joint.pos2D[0] = xs[j % std::size(xs)] + static_cast<float>(j / 12) * 2.5f;
    joint.pos2D[1] = 50.0f + static_cast<float>(j % 5) * 1.75f;
    // Only eleven depths for sixty joints, so many pairs are equally deep and must leave each
    // other unmarked.
    joint.pos3D[2] = -200.0f - static_cast<float>((j * 37) % 11);
  }
  // The copy is made once the points are set, so both passes start from the same record.
  auto reference = makeTransform();
  *reference = *fast;
  // The second round runs on the marks of the first, so both passes also have to clear them in the
  // same way.
  for (int selection = 0; selection < 2; ++selection) {
    if (selection == 1) {
      mc->selectedJoints.assign(60, 0);
      for (unsigned int j = 0; j < 60; j += 2) mc->selectedJoints[j] = 1;
    }
    bvh_projectTo2DHandleOcclusions(mc.get(), fast.get());
    referenceOcclusions(*mc, *reference);
    // Shows that the points really hide one another; two records without a single mark would agree
    // too easily.
    EXPECT_GT(reference->jointsOccludedIn2DProjection, 0u);
    EXPECT_EQ(firstDifference(*mc, *fast, *reference), "");
  }
}

TEST(ProjectionAgainstReference, EveryRealFileEveryFrameBitForBit) {
  OSSIFORM_REQUIRE_REAL_DATA(dataDirectory);
  unsigned int files = 0;
  // Looks at this directory only, not at those below it, and the next check takes the extension in
  // lower case alone.
  for (const auto& entry : std::filesystem::directory_iterator(dataDirectory)) {
    if (entry.path().extension() != ".bvh") continue;
    // Adds the file's path to each failure. A failed ASSERT in the helper leaves only the helper,
    // so the loop still goes on to the remaining files.
    SCOPED_TRACE(entry.path().string());
    auto mc = loadNormalised(entry.path());
    expectEveryFrameAsTheReference(*mc);
    ++files;
  }
  // A directory without a matching file would otherwise pass without testing anything.
  EXPECT_GT(files, 0u);
}

}  // namespace
