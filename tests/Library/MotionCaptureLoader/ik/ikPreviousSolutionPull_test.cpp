// The pull of the chain loss toward the previous solution: off by default,
// else its weight times the squared change of every value owned by the parts
// from the one descended on, added to the mean of the pixel terms.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "MotionCaptureLoader/ik/ikSolver.h"
#include "ik_solve_fixtures.h"

using ik_solve_fixtures::ProblemCleaner;
using ik_solve_fixtures::Scene;

namespace {

// Chain 0 of the body problem: the root against the neck, head, shoulders,
// hips and eyes.
constexpr unsigned int kChain = 0;

}  // namespace

TEST(IKPreviousSolutionPull, AddsItsWeightTimesTheSquaredChangeFromTheDescendedPartOn) {
  Scene scene;
  ik_solve_fixtures::buildScene(scene, 9, 10, 15);
  ProblemCleaner cleaner{scene.problem.get()};
  ikProblem* problem = scene.problem.get();
  EXPECT_EQ(problem->previousSolutionPull, 0.0f);

  // The chain's pose moves from the previous solution by 2 in the first value
  // of part 0 and by 3 in the first value of part 1.
  ikChain& chain = problem->chain[kChain];
  ASSERT_GE(chain.numberOfParts, 2u);
  ASSERT_FALSE(chain.part[0].endEffector);
  ASSERT_FALSE(chain.part[1].endEffector);
  std::vector<float>& now = chain.currentSolution->motion;
  ASSERT_EQ(problem->previousSolution->motion.size(), now.size());
  problem->previousSolution->motion = now;
  now[chain.part[0].mIDStart] += 2.0f;
  now[chain.part[1].mIDStart] += 3.0f;
  const float plainFromRoot = calculateChainLoss(problem, kChain, 0, 0);
  const float plainFromSecond = calculateChainLoss(problem, kChain, 1, 0);
  ASSERT_FALSE(std::isnan(plainFromRoot));
  ASSERT_FALSE(std::isnan(plainFromSecond));

  // From part 0 on both changes count (4 + 9), from part 1 on only its own.
  problem->previousSolutionPull = 0.5f;
  const double expectedFromRoot = plainFromRoot + 0.5 * 13.0;
  const double expectedFromSecond = plainFromSecond + 0.5 * 9.0;
  EXPECT_NEAR(calculateChainLoss(problem, kChain, 0, 0), expectedFromRoot,
              1e-5 * expectedFromRoot);
  EXPECT_NEAR(calculateChainLoss(problem, kChain, 1, 0), expectedFromSecond,
              1e-5 * expectedFromSecond);

  // A reset problem has no pull.
  ASSERT_EQ(resetIKProblem(problem), 1);
  EXPECT_EQ(problem->previousSolutionPull, 0.0f);
}
