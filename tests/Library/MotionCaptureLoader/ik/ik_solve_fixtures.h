// Scenes for the solver tests: a capture loaded as the driver loads it, the
// test camera, a target projected from one frame, starting values from
// another and a built problem; and a chain loss computed the plain way (a
// fresh full transform, every joint projected, the weighted mean written out).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MotionCaptureLoader/bvh_loader_channels.h"
#include "MotionCaptureLoader/calculate/bvh_project.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "MotionCaptureLoader/ik/bvh_inverseKinematics.h"
#include "MotionCaptureLoader/ik/hardcodedProblems_inverseKinematics.h"
#include "MotionCaptureLoader/ik/ikTestHarness.h"
#include "ik_fixtures.h"
#include "support/test_support.h"

namespace ik_solve_fixtures {

// Same bits, with every NaN equal to every NaN.
inline bool sameBits(float a, float b) {
  if (std::isnan(a) && std::isnan(b)) return true;
  std::uint32_t x = 0, y = 0;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  return x == y;
}

inline std::unique_ptr<BVH_MotionCapture> loadFile(const std::filesystem::path& path) {
  auto mc = std::make_unique<BVH_MotionCapture>();
  ik_fixtures::loadText(ossiform_test::readFile(path), mc.get(), true);
  return mc;
}

inline std::unique_ptr<BVH_MotionCapture> loadExample() {
  return loadFile(ossiform_test::exampleMotion());
}

// One frame of the capture with its root placed at (0, 0, depth).
inline std::unique_ptr<MotionBuffer> framePose(const BVH_MotionCapture* mc, unsigned int fID,
                                               float depth = -150.0f) {
  std::unique_ptr<MotionBuffer> pose = mallocNewMotionBuffer(mc);
  EXPECT_TRUE(pose != nullptr);
  if (pose == nullptr) return pose;
  EXPECT_EQ(bvh_copyMotionFrameToMotionBuffer(mc, pose.get(), fID), 1);
  pose->motion[0] = 0.0f;
  pose->motion[1] = 0.0f;
  pose->motion[2] = depth;
  return pose;
}

// A capture, the test camera, the target of frame `targetFrame` and the body
// problem built from the previous and the source frame.
struct Scene {
  std::unique_ptr<BVH_MotionCapture> mc;
  simpleRenderer renderer{};
  std::unique_ptr<BVH_Transform> target = std::make_unique<BVH_Transform>();
  std::unique_ptr<MotionBuffer> previous, source, truth;
  std::unique_ptr<ikProblem> problem;
};

// Projects the truth into the scene's target transform.
inline void projectTarget(Scene& scene) {
  ASSERT_EQ(bvh_loadTransformForMotionBuffer(scene.mc.get(), scene.truth->motion.data(),
                                             scene.target.get(), 1),
            1);
  ASSERT_EQ(bvh_projectTo2D(scene.mc.get(), scene.target.get(), &scene.renderer, 0, 0), 1);
}

enum class Builder { Body, LeftHand, RightHand };

inline void buildScene(Scene& scene, unsigned int previousFrame, unsigned int sourceFrame,
                       unsigned int targetFrame, Builder builder = Builder::Body) {
  if (scene.mc == nullptr) scene.mc = loadExample();
  ikTestCamera(&scene.renderer);
  scene.previous = framePose(scene.mc.get(), previousFrame);
  scene.source = framePose(scene.mc.get(), sourceFrame);
  scene.truth = framePose(scene.mc.get(), targetFrame);
  projectTarget(scene);
  scene.problem = allocateEmptyIKProblem();
  ASSERT_TRUE(scene.problem != nullptr);
  testing::internal::CaptureStderr();  // the body builder prints the problem
  int built = 0;
  switch (builder) {
    case Builder::Body:
      built = prepareDefaultBodyProblem(scene.problem.get(), scene.mc.get(), &scene.renderer,
                                        scene.previous.get(), scene.source.get(),
                                        scene.target.get());
      break;
    case Builder::LeftHand:
      built = prepareDefaultLeftHandProblem(scene.problem.get(), scene.mc.get(), &scene.renderer,
                                            scene.previous.get(), scene.source.get(),
                                            scene.target.get(), 0);
      break;
    case Builder::RightHand:
      built = prepareDefaultRightHandProblem(scene.problem.get(), scene.mc.get(), &scene.renderer,
                                             scene.previous.get(), scene.source.get(),
                                             scene.target.get(), 0);
      break;
  }
  const std::string messages = testing::internal::GetCapturedStderr();
  ASSERT_EQ(built, 1) << messages;
}

// Releases what the problem owns (and its pool) before the record goes.
struct ProblemCleaner {
  ikProblem* problem;
  ~ProblemCleaner() {
    if (problem != nullptr) cleanProblem(problem);
  }
};

// The chain loss of chain c from part `first` on for the given values: a full
// transform without skip marks, every joint projected, then the mean of
// importance x squared pixel distance over the parts whose importance is not 0
// and whose projected and target points are not (0,0). NaN without samples.
inline float plainChainLoss(const ikProblem& problem, unsigned int c, unsigned int first,
                            const std::vector<float>& values, BVH_Transform* scratch) {
  bvh_markAllJointsAsUsefullInTransform(problem.mc, scratch);
  if (!bvh_loadTransformForMotionBuffer(problem.mc, values.data(), scratch, 0)) return NAN;
  if (!bvh_projectTo2D(problem.mc, scratch, problem.renderer, 0, 0)) return NAN;
  const ikChain& chain = problem.chain[c];
  const BVH_Transform& target = *problem.bvhTarget2DProjectionTransform;
  float sum = 0.0f;
  unsigned int samples = 0;
  for (unsigned int p = first; p < chain.numberOfParts; ++p) {
    const ikChainParts& part = chain.part[p];
    if (part.jointImportance == 0.0f) continue;
    const float* a = scratch->joint[part.jID].pos2D;
    const float* b = target.joint[part.jID].pos2D;
    if ((a[0] == 0.0f && a[1] == 0.0f) || (b[0] == 0.0f && b[1] == 0.0f)) continue;
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    sum += part.jointImportance * (dx * dx + dy * dy);
    ++samples;
  }
  return samples == 0 ? NAN : sum / static_cast<float>(samples);
}

}  // namespace ik_solve_fixtures
