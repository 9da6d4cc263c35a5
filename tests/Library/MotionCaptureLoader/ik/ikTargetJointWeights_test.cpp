// The weights of a problem's target joints in the chain loss: all of them 1
// give the bits of the unweighted loss, a weight multiplies the joint's term,
// and a weight of 0 leaves the joint out of the mean.
#include <gtest/gtest.h>

#include <vector>

#include "MotionCaptureLoader/ik/ikSolver.h"
#include "ik_solve_fixtures.h"

using ik_solve_fixtures::ProblemCleaner;
using ik_solve_fixtures::Scene;

namespace {

// Chain 0 of the body problem: the root against the neck, head, shoulders,
// hips and eyes.
constexpr unsigned int kChain = 0;

float chainLoss(ikProblem* problem) { return calculateChainLoss(problem, kChain, 0, 0); }

// Importance x squared distance of every counting part of chain 0, with the
// projection the chain's transform holds after a loss, and how many counted.
struct Terms {
  std::vector<BVHJointID> joints;
  std::vector<float> terms;
};
Terms termsOfChain(const ikProblem& problem) {
  Terms result;
  const ikChain& chain = problem.chain[kChain];
  for (unsigned int p = 0; p < chain.numberOfParts; ++p) {
    const ikChainParts& part = chain.part[p];
    const float* a = chain.current2DProjectionTransform->joint[part.jID].pos2D;
    const float* b = problem.bvhTarget2DProjectionTransform->joint[part.jID].pos2D;
    if ((a[0] == 0.0f && a[1] == 0.0f) || (b[0] == 0.0f && b[1] == 0.0f)) continue;
    const float dx = a[0] - b[0];
    const float dy = a[1] - b[1];
    result.joints.push_back(part.jID);
    result.terms.push_back(part.jointImportance * (dx * dx + dy * dy));
  }
  return result;
}

}  // namespace

TEST(IKTargetJointWeights, WeightsOfOneGiveTheBitsOfTheUnweightedLoss) {
  Scene scene;
  ik_solve_fixtures::buildScene(scene, 9, 10, 15);
  ProblemCleaner cleaner{scene.problem.get()};
  const float unweighted = chainLoss(scene.problem.get());
  ASSERT_FALSE(std::isnan(unweighted));
  const std::vector<float> ones(scene.mc->jointHierarchySize, 1.0f);
  scene.problem->targetJointWeights = ones;
  EXPECT_TRUE(ik_solve_fixtures::sameBits(chainLoss(scene.problem.get()), unweighted));
}

TEST(IKTargetJointWeights, AWeightScalesItsJointAndZeroLeavesItOutOfTheMean) {
  Scene scene;
  ik_solve_fixtures::buildScene(scene, 9, 10, 15);
  ProblemCleaner cleaner{scene.problem.get()};
  ASSERT_FALSE(std::isnan(chainLoss(scene.problem.get())));
  const Terms terms = termsOfChain(*scene.problem);
  ASSERT_GE(terms.terms.size(), 3u);

  // The first counting joint weighs 3 and the next other joint 0 (a joint
  // may count in more than one part: the root's position and rotation): the
  // mean is over the samples left, and an average of the plain terms would
  // differ.
  const BVHJointID tripled = terms.joints[0];
  BVHJointID dropped = tripled;
  for (const BVHJointID jID : terms.joints)
    if (jID != tripled) {
      dropped = jID;
      break;
    }
  ASSERT_NE(dropped, tripled);
  std::vector<float> weights(scene.mc->jointHierarchySize, 1.0f);
  weights[tripled] = 3.0f;
  weights[dropped] = 0.0f;
  scene.problem->targetJointWeights = weights;
  double sum = 0.0;
  unsigned int samples = 0;
  for (std::size_t k = 0; k < terms.terms.size(); ++k) {
    if (terms.joints[k] == dropped) continue;
    sum += (terms.joints[k] == tripled ? 3.0 : 1.0) * terms.terms[k];
    ++samples;
  }
  const double expected = sum / samples;
  EXPECT_NEAR(chainLoss(scene.problem.get()), expected, 1e-4 * expected);
}

TEST(IKTargetJointWeights, AResetProblemForgetsItsWeights) {
  auto problem = allocateEmptyIKProblem();
  ASSERT_TRUE(problem != nullptr);
  const std::vector<float> weights(4, 0.5f);
  problem->targetJointWeights = weights;
  ASSERT_EQ(resetIKProblem(problem.get()), 1);
  EXPECT_TRUE(problem->targetJointWeights.empty());
}
