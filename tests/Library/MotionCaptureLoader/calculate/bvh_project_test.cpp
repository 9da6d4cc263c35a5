#include "MotionCaptureLoader/calculate/bvh_project.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Library/MotionCaptureLoader/calculate/kinematics_fixtures.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "matrix/simpleRenderer.h"

namespace {

using kinematics_test::makeFlatCapture;
using kinematics_test::makeTransform;

constexpr float kFx = 582.18396f;
constexpr float kFy = 582.5292f;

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
  explicit Pose(const std::vector<std::string>& names)
      : mc(makeFlatCapture(names)), t(makeTransform()) {
    bvh_allocateTransform(mc.get(), t.get());
  }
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
    t->joint[jID].pos3D[2] = z;
  }
  std::unique_ptr<BVH_MotionCapture> mc;
  std::unique_ptr<BVH_Transform> t;
};

TEST(Projection, JointsInFrontOfTheCameraLandOnThePinholeImage) {
  Pose pose({"hip", "a", "b"});
  pose.place(0, 0.0f, 0.0f, -130.0f);
  pose.place(1, 10.0f, 20.0f, -130.0f);
  pose.place(2, -40.0f, -5.0f, -130.0f);
  const simpleRenderer renderer = defaultRenderer();
  ASSERT_EQ(bvh_projectTo2D(pose.mc.get(), pose.t.get(), &renderer, 0, 0), 1);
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
  EXPECT_EQ(pose.t->joint[1].isBehindCamera, 1);
}

TEST(Projection, JointInTheCameraPlaneKeepsTheZeroResult) {
  Pose pose({"hip", "plane"});
  pose.place(0, 0.0f, 0.0f, -130.0f);
  pose.place(1, 10.0f, 10.0f, 0.0f);
  const simpleRenderer renderer = defaultRenderer();
  ASSERT_EQ(bvh_projectTo2D(pose.mc.get(), pose.t.get(), &renderer, 0, 0), 1);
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
  auto unprepared = makeTransform();
  EXPECT_EQ(bvh_projectTo2D(pose.mc.get(), unprepared.get(), &renderer, 0, 0), 0);
  EXPECT_EQ(unprepared->joint[0].pos2DCalculated, 0);
  Pose empty({});
  EXPECT_EQ(bvh_projectTo2D(empty.mc.get(), empty.t.get(), &renderer, 1, 0), 0);
}

TEST(Projection, SingleJointHonoursTheSkipMarks) {
  Pose pose({"hip", "a", "b"});
  pose.place(0, 0.0f, 0.0f, -130.0f);
  pose.place(1, 10.0f, 0.0f, -130.0f);
  pose.place(2, 20.0f, 0.0f, -130.0f);
  const simpleRenderer renderer = defaultRenderer();
  ASSERT_EQ(bvh_markAllJointsAsUselessInTransform(pose.mc.get(), pose.t.get()), 1);
  ASSERT_EQ(bvh_markJointAsUsefulAndParentsAsUselessInTransform(pose.mc.get(), pose.t.get(), 1), 1);
  EXPECT_EQ(bvh_projectJIDTo2D(pose.mc.get(), pose.t.get(), &renderer, 2, 0, 0), 0);
  EXPECT_EQ(pose.t->joint[2].pos2DCalculated, 0);
  EXPECT_EQ(pose.t->joint[2].pos2D[0], 0.0f);
  EXPECT_EQ(bvh_projectJIDTo2D(pose.mc.get(), pose.t.get(), &renderer, 1, 0, 0), 1);
  EXPECT_EQ(pose.t->joint[1].pos2DCalculated, 1);
  EXPECT_NEAR(pose.t->joint[1].pos2D[0], 960.0f + 10.0f * kFx / 130.0f, 1e-3f);
  EXPECT_EQ(bvh_projectJIDTo2D(pose.mc.get(), pose.t.get(), &renderer, 3, 0, 0), 0);

  // The whole-pose projection skips the same joints.
  ASSERT_EQ(bvh_projectTo2D(pose.mc.get(), pose.t.get(), &renderer, 0, 0), 1);
  EXPECT_EQ(pose.t->joint[0].pos2DCalculated, 0);
  EXPECT_EQ(pose.t->joint[2].pos2DCalculated, 0);
}

// ------------------------------------------------- joint against joint ---

struct PairCase {
  const char* name;
  float otherX;  // the other joint's pixel X; the first sits at (100, 100)
  float firstZ, otherZ;
  bool firstOccluded, otherOccluded;
};

class JointAgainstJoint : public testing::TestWithParam<PairCase> {};

TEST_P(JointAgainstJoint, NearerOfTwoCloseJointsIsMarked) {
  const PairCase& c = GetParam();
  Pose pose({"hip", "first", "other"});
  pose.projected(1, 100.0f, 100.0f, c.firstZ);
  pose.projected(2, c.otherX, 100.0f, c.otherZ);
  ASSERT_EQ(bvh_projectTo2DHandleOcclusions(pose.mc.get(), pose.t.get()), 1);
  EXPECT_EQ(pose.t->joint[1].isOccluded, c.firstOccluded ? 1 : 0);
  EXPECT_EQ(pose.t->joint[2].isOccluded, c.otherOccluded ? 1 : 0);
  EXPECT_EQ(pose.t->jointsOccludedIn2DProjection,
            (c.firstOccluded ? 1u : 0u) + (c.otherOccluded ? 1u : 0u));
  EXPECT_EQ(pose.t->joint[0].isOccluded, 0);  // never projected
}

INSTANTIATE_TEST_SUITE_P(
    Distances, JointAgainstJoint,
    testing::Values(PairCase{"ApartBy5point9", 105.9f, -100.0f, -120.0f, true, false},
                    PairCase{"ApartBy5point9OtherNearer", 105.9f, -120.0f, -100.0f, false, true},
                    PairCase{"ApartBy6", 106.0f, -100.0f, -120.0f, false, false},
                    PairCase{"SameDepth", 101.0f, -100.0f, -100.0f, false, false}),
    [](const testing::TestParamInfo<PairCase>& param) { return std::string(param.param.name); });

TEST(Occlusion, CountGrowsOncePerQualifyingPair) {
  Pose pose({"hip", "near", "middle", "far"});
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
  pose.mc->selectedJoints = {1, 1, 0};
  pose.mc->numberOfJointsWeWantToSelect = 2;
  pose.projected(1, 100.0f, 100.0f, -100.0f);
  pose.projected(2, 101.0f, 100.0f, -50.0f);  // nearer: would be hidden by "selected"
  ASSERT_EQ(bvh_projectTo2DHandleOcclusions(pose.mc.get(), pose.t.get()), 1);
  EXPECT_EQ(pose.t->joint[2].isOccluded, 1);
  EXPECT_EQ(pose.t->joint[1].isOccluded, 0);

  pose.projected(2, 101.0f, 100.0f, -150.0f);  // farther: "selected" would be hidden by it
  ASSERT_EQ(bvh_projectTo2DHandleOcclusions(pose.mc.get(), pose.t.get()), 1);
  EXPECT_EQ(pose.t->joint[1].isOccluded, 0);
  EXPECT_EQ(pose.t->joint[2].isOccluded, 0);
  EXPECT_EQ(pose.t->jointsOccludedIn2DProjection, 0u);
}

// --------------------------------------------------------------- torso ---

// Torso corners at Z = -100 projected to the box (100, 100)-(200, 300), and a
// probe joint.
struct TorsoPose : Pose {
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
  EXPECT_EQ(r.x3, 200.0f);
  EXPECT_EQ(r.y3, 300.0f);
}

TEST(TorsoOcclusion, HidesFartherJointsStrictlyInside) {
  TorsoPose pose("probe");
  EXPECT_EQ(pose.probeAt(150.0f, 200.0f, -150.0f), 1);
  EXPECT_EQ(pose.t->jointsOccludedIn2DProjection, 1u);
  for (BVHJointID corner = 1; corner <= 4; ++corner) EXPECT_EQ(pose.t->joint[corner].isOccluded, 0);
  EXPECT_EQ(pose.probeAt(150.0f, 200.0f, -50.0f), 0);   // in front of the torso
  EXPECT_EQ(pose.probeAt(100.0f, 200.0f, -150.0f), 0);  // on the left edge
  EXPECT_EQ(pose.probeAt(200.0f, 200.0f, -150.0f), 0);  // on the right edge
  EXPECT_EQ(pose.probeAt(150.0f, 100.0f, -150.0f), 0);  // on the top edge
  EXPECT_EQ(pose.probeAt(150.0f, 300.0f, -150.0f), 0);  // on the bottom edge
  EXPECT_EQ(pose.probeAt(100.5f, 299.5f, -150.0f), 1);  // just inside a corner
}

TEST(TorsoOcclusion, ImmuneChestIsNotHiddenByTheTorsoButStillByJoints) {
  TorsoPose pose("chest");
  pose.mc->jointHierarchy[5].isImmuneToTorsoOcclusions = 1;
  EXPECT_EQ(pose.probeAt(150.0f, 200.0f, -150.0f), 0);
  EXPECT_EQ(pose.probeAt(102.0f, 102.0f, -50.0f), 1);  // nearer than the lshoulder corner
}

TEST(TorsoOcclusion, NoTorsoJointsNoTorsoOcclusion) {
  Pose pose({"hip", "LeftShoulder", "rshoulder", "rhip", "lhip", "probe"});
  pose.projected(1, 100.0f, 100.0f, -100.0f);
  pose.projected(2, 200.0f, 100.0f, -100.0f);
  pose.projected(3, 200.0f, 300.0f, -100.0f);
  pose.projected(4, 100.0f, 300.0f, -100.0f);
  pose.projected(5, 150.0f, 200.0f, -150.0f);
  EXPECT_EQ(bvh_populateTorso3DFromTransform(pose.mc.get(), pose.t.get()), 0);
  EXPECT_EQ(bvh_populateRectangle2DFromProjections(pose.mc.get(), pose.t.get(), &pose.t->torso), 0);
  ASSERT_EQ(bvh_projectTo2DHandleOcclusions(pose.mc.get(), pose.t.get()), 1);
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
  pose.place(5, 5.0f, 5.0f, -300.0f);
  ASSERT_EQ(bvh_populateTorso3DFromTransform(pose.mc.get(), pose.t.get()), 1);
  ASSERT_EQ(bvh_projectTo2D(pose.mc.get(), pose.t.get(), &renderer, 1, 0), 1);
  ASSERT_EQ(pose.t->torso.rectangle2D.calculated, 1);
  EXPECT_EQ(pose.t->joint[5].isOccluded, 1);

  pose.place(1, 20.0f, 20.0f, 50.0f);
  ASSERT_EQ(bvh_populateTorso3DFromTransform(pose.mc.get(), pose.t.get()), 1);
  ASSERT_LT(pose.t->joint[5].pos3D[2], pose.t->torso.averageDepth);  // still farther than the torso
  testing::internal::CaptureStderr();
  ASSERT_EQ(bvh_projectTo2D(pose.mc.get(), pose.t.get(), &renderer, 1, 0), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Only found 3/4 of the joints needed to get a rectangle \n");
  EXPECT_EQ(pose.t->joint[1].isBehindCamera, 1);
  EXPECT_EQ(pose.t->torso.rectangle2D.calculated, 0);
  EXPECT_EQ(pose.t->joint[5].isOccluded, 0);
  EXPECT_EQ(pose.t->jointsOccludedIn2DProjection, 0u);
}

}  // namespace
