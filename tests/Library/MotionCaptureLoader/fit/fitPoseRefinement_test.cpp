// The refinement of a whole pose: from a pose off in the root's depth and in
// the spine (what the chains leave where it was), the projected keypoints of
// the true pose bring it back; and a value does not leave the window of its
// limits however far the keypoints pull it.
#include "MotionCaptureLoader/fit/fitPoseRefinement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "MotionCaptureLoader/calculate/bvh_project.h"
#include "MotionCaptureLoader/fit/fitProblem.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "matrix/simpleRenderer.h"
#include "support/test_support.h"

namespace {

class FitPoseRefinement : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(bvh_loadBVH(ossiform_test::exampleMotion().c_str(), &mc, 1.0f), 1);
    simpleRendererDefaults(&renderer, 1920, 1080, 582.18f, 582.53f);
    simpleRendererInitialize(&renderer);
    truth = std::make_unique<MotionBuffer>();
    truth->motion.assign(mc.motionValues.begin(),
                         mc.motionValues.begin() + mc.numberOfValuesPerFrame);
    truth->bufferSize = mc.numberOfValuesPerFrame;
    // The hip 3 metres in front of the camera (the file's units are centimetres).
    truth->motion[0] = 0;
    truth->motion[1] = 0;
    truth->motion[2] = -300;
    solution = mallocNewMotionBufferAndCopy(&mc, truth.get());
    previous = mallocNewMotionBufferAndCopy(&mc, truth.get());
    problem = allocateEmptyIKProblem();
    std::string error;
    const std::vector<unsigned char> everyJoint(mc.jointHierarchySize, 1);
    ASSERT_TRUE(fitBuildProblem(problem.get(), &mc, &renderer, previous.get(), solution.get(),
                                target.get(), everyJoint, &error))
        << error;
    // 170 centimetres: the example's body is about as high.
    ASSERT_TRUE(fitPrepareRefinement(&mc, *problem, everyJoint, renderer, 170.0f, &refinement));
    weights.assign(mc.jointHierarchySize, 1.0f);
  }
  void TearDown() override {
    if (problem != nullptr) cleanProblem(problem.get());
  }

  BVHJointID joint(const char* name) {
    BVHJointID jID = 0;
    EXPECT_EQ(bvh_getJointIDFromJointName(&mc, name, &jID), 1) << name;
    return jID;
  }
  // The first value of a joint's channels.
  BVHMotionChannelID valuesOf(const char* name) {
    return mc.jointToMotionLookup[joint(name)].jointMotionOffset;
  }
  // The targets: the pixels of every joint of `pose` in front of the camera.
  void aimAt(const MotionBuffer& pose) {
    ASSERT_EQ(bvh_loadTransformForMotionBuffer(&mc, pose.motion.data(), target.get(), 0), 1);
    ASSERT_EQ(bvh_projectTo2D(&mc, target.get(), &renderer, 0, 0), 1);
    targeted.clear();
    for (BVHJointID jID = 0; jID < mc.jointHierarchySize; ++jID)
      if (target->joint[jID].pos2DCalculated) targeted.push_back(jID);
    ASSERT_GT(targeted.size(), 20u);
  }
  // The mean pixel distance of the targeted joints of `pose` to the targets.
  double meanPixels(const MotionBuffer& pose) {
    auto t = std::make_unique<BVH_Transform>();
    EXPECT_EQ(bvh_loadTransformForMotionBuffer(&mc, pose.motion.data(), t.get(), 0), 1);
    EXPECT_EQ(bvh_projectTo2D(&mc, t.get(), &renderer, 0, 0), 1);
    double sum = 0;
    for (const BVHJointID jID : targeted)
      sum += std::hypot(t->joint[jID].pos2D[0] - target->joint[jID].pos2D[0],
                        t->joint[jID].pos2D[1] - target->joint[jID].pos2D[1]);
    return sum / static_cast<double>(targeted.size());
  }

  BVH_MotionCapture mc;
  simpleRenderer renderer{};
  std::unique_ptr<MotionBuffer> truth, solution, previous;
  std::unique_ptr<ikProblem> problem;
  std::unique_ptr<BVH_Transform> target = std::make_unique<BVH_Transform>();
  fitPoseRefinement refinement;
  std::vector<float> weights;
  std::vector<BVHJointID> targeted;
};

TEST_F(FitPoseRefinement, TheRootsDepthAndTheSpineComeBackToThePoseOfTheKeypoints) {
  aimAt(*truth);
  // The root 15 cm (5%) nearer the camera, the abdomen and the chest turned
  // and the right collar raised: a body 5% nearer projects 1/0.95 = 1.053
  // times as large, its joints some 5 to 10 pixels off where the body is
  // 360 pixels high.
  auto start = mallocNewMotionBufferAndCopy(&mc, truth.get());
  start->motion[2] = -285.0f;
  const BVHMotionChannelID abdomen = valuesOf("abdomen"), chest = valuesOf("chest");
  const BVHMotionChannelID collar = valuesOf("rcollar");
  start->motion[abdomen] += 6.0f;
  start->motion[chest + 1] += 4.0f;
  start->motion[collar + 2] += 5.0f;
  ASSERT_GT(meanPixels(*start), 3.0);

  auto pose = mallocNewMotionBufferAndCopy(&mc, start.get());
  fitRefinementSettings settings;
  settings.iterations = 100;
  settings.pull = 0.0f;
  EXPECT_GT(fitRefinePose(&mc, renderer, *target, weights, targeted, *start, settings,
                          &refinement, pose.get()),
            0u);
  EXPECT_LT(meanPixels(*pose), 0.05);
  // Back at 300 cm within a millimetre, the spine within half a degree (the
  // chest and the abdomen share a turn that the keypoints tell only weakly).
  EXPECT_NEAR(pose->motion[2], -300.0f, 0.1f);
  EXPECT_NEAR(pose->motion[abdomen], truth->motion[abdomen], 0.5f);
  EXPECT_NEAR(pose->motion[chest + 1], truth->motion[chest + 1], 0.5f);
  EXPECT_NEAR(pose->motion[collar + 2], truth->motion[collar + 2], 0.5f);
}

TEST_F(FitPoseRefinement, AValueStaysInsideItsLimits) {
  // The right knee's value with the widest window of limits.
  const BVHJointID knee = joint("rknee");
  ikChainParts* part = nullptr;
  for (unsigned int c = 0; c < problem->numberOfChains && part == nullptr; ++c)
    for (unsigned int p = 0; p < problem->chain[c].numberOfParts; ++p)
      if (problem->chain[c].part[p].jID == knee && !problem->chain[c].part[p].endEffector &&
          problem->chain[c].part[p].limits)
        part = &problem->chain[c].part[p];
  ASSERT_NE(part, nullptr);
  unsigned int widest = 0;
  for (unsigned int k = 1; k < 3; ++k)
    if (part->maximumLimitMID[k] - part->minimumLimitMID[k] >
        part->maximumLimitMID[widest] - part->minimumLimitMID[widest])
      widest = k;
  const BVHMotionChannelID value = part->mIDStart + widest;
  const float upper = part->maximumLimitMID[widest];
  ASSERT_GT(upper - part->minimumLimitMID[widest], 20.0f);

  // The keypoints of the knee bent 10 degrees past its upper limit; the
  // refinement starts at the limit.
  auto beyond = mallocNewMotionBufferAndCopy(&mc, truth.get());
  beyond->motion[value] = upper + 10.0f;
  aimAt(*beyond);
  auto start = mallocNewMotionBufferAndCopy(&mc, truth.get());
  start->motion[value] = upper;
  fitRefinementSettings settings;
  settings.pull = 0.0f;
  settings.iterations = 30;
  const auto refine = [&](fitPoseRefinement* r) {
    auto pose = mallocNewMotionBufferAndCopy(&mc, start.get());
    EXPECT_GT(fitRefinePose(&mc, renderer, *target, weights, targeted, *start, settings, r,
                            pose.get()),
              0u);
    EXPECT_LT(meanPixels(*pose), meanPixels(*start));
    return pose->motion[value];
  };
  // With its limits the knee stays at the upper one; without them the same
  // keypoints bend it past it, toward upper + 10.
  EXPECT_LE(refine(&refinement), upper);
  part->limits = 0;
  fitPoseRefinement unlimited;
  ASSERT_TRUE(fitPrepareRefinement(&mc, *problem, std::vector<unsigned char>(mc.jointHierarchySize, 1),
                                   renderer, 170.0f, &unlimited));
  EXPECT_GT(refine(&unlimited), upper + 5.0f);
}

}  // namespace
