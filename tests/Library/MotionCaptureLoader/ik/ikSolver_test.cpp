/*
 * Checks the inverse kinematics solver against slower computations of the same results, mostly bit
 * for bit. Chain losses are compared with plainChainLoss, the single-threaded solve with
 * ReferenceSolver, and the multi-threaded solve with its chains run one after the other. Further
 * tests descend a single part to pin down when it returns early, how limits apply and what an
 * exploding step leaves behind. The tests share one data flow: the problem's current solution is
 * copied into a chain's working copy, the chain's transform is marked for the joints it needs,
 * parts are descended in order, and results go back to the problem. The copy and the marks
 * therefore have to come before any loss or descent of a single part.
 */
#include "MotionCaptureLoader/ik/ikSolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

#include "ik_solve_fixtures.h"
#include "support/test_support.h"

using ik_solve_fixtures::Builder;
using ik_solve_fixtures::plainChainLoss;
using ik_solve_fixtures::ProblemCleaner;
using ik_solve_fixtures::sameBits;
using ik_solve_fixtures::Scene;

namespace {

// Learning rate, iterations and epochs are what the tests vary; a test that needs other settings
// changes the returned copy.
ikConfiguration quietConfiguration(float lr, unsigned int iterations, unsigned int epochs) {
  ikConfiguration config = ikTestConfiguration(lr, 0.0f, iterations, epochs);
  config.verbose = 0;
  config.dumpScreenshots = 0;
  return config;
}

// The descent written out the straightforward way: whole transforms without
// skip marks for every loss, the working copies as plain vectors.
struct ReferenceSolver {
  // Only read, for the structure, limits and targets. The values being solved live in the vectors
  // below, so the reference can run on the same problem before the real solver does.
  const ikProblem& problem;
  ikConfiguration config;
  std::vector<float> current;   // the problem's current solution
  std::vector<float> previous;  // the previous frame, empty without one
  std::unique_ptr<BVH_Transform> scratch = std::make_unique<BVH_Transform>();

  // Loss of chain c counted from part p on, for any candidate values; the scratch transform is
  // overwritten by the next call.
  float loss(unsigned int c, unsigned int p, const std::vector<float>& values) {
    return plainChainLoss(problem, c, p, values, scratch.get());
  }

  // Descends the three values of one part. w is the chain's working copy, where later parts of the
  // chain see the result; current receives the result only at the end, so an early return leaves
  // it unchanged. The float operations and their order have to match the solver's, since the
  // results are compared by bits.
  void part(unsigned int iteration, unsigned int c, unsigned int p, std::vector<float>& w) {
    const ikChainParts& part = problem.chain[c].part[p];
    float lr = config.learningRate;
    float threshold = config.gradientExplosionThreshold;
    // The step size and the explosion threshold are scaled per part, and bigChanges wins if both
    // flags are set. A learning rate of 0.01 becomes 0.001 for big changes and 0.00001 for small
    // ones.
    if (part.bigChanges) {
      lr = lr / 10.0f;
      threshold = threshold * 10.0f;
    } else if (part.smallChanges) {
      lr = lr / 1000.0f;
      threshold = threshold / 15.0f;
    }
    const unsigned int m[3] = {part.mIDStart, part.mIDStart + 1, part.mIDStart + 2};
    float original[3] = {w[m[0]], w[m[1]], w[m[2]]};
    // The history switch governs only the comparison after the descent; the adoption in the first
    // iteration looks just at whether a previous frame exists.
    const bool history = !previous.empty() && !config.dontUseSolutionHistory;
    float fromHistory[3];
    // Taken before the adoption below can replace the original values.
    for (int i = 0; i < 3; ++i) fromHistory[i] = history ? previous[m[i]] : original[i];

    float initial = loss(c, p, w);
    // A loss of zero cannot be improved, and NaN would make every comparison below false.
    if (std::isnan(initial) || initial == 0.0f) return;
    // A maximum of zero or less turns this check off. Part 0 of chains 0 and 1 is exempt and is
    // descended from however far away it starts.
    if (config.maximumAcceptableStartingLoss > 0.0f &&
        initial > config.maximumAcceptableStartingLoss && !(p == 0 && c < 2))
      return;
    // In the first iteration the part may start from the previous frame's values instead. They
    // must give a strictly lower loss; on a tie the original values are put back. Once adopted,
    // they are the starting point for the window, the probes and the descent.
    if (iteration == 0 && !previous.empty()) {
      for (int i = 0; i < 3; ++i) w[m[i]] = previous[m[i]];
      const float l = loss(c, p, w);
      if (l < initial) {
        for (int i = 0; i < 3; ++i) original[i] = w[m[i]];
        initial = l;
      } else {
        for (int i = 0; i < 3; ++i) w[m[i]] = original[i];
      }
    }
    // The allowed range is the declared limits or, with maeDeclared, a window around the starting
    // value cut down to those limits. Start 10, mAE 5 and limits -3 to 12 give a window of 5 to 15
    // and a range of 5 to 12.
    float low[3], high[3];
    for (int i = 0; i < 3; ++i) {
      low[i] = part.minimumLimitMID[i];
      high[i] = part.maximumLimitMID[i];
      if (part.maeDeclared) {
        low[i] = original[i] - part.mAE[i];
        high[i] = original[i] + part.mAE[i];
        if (part.limits) {
          low[i] = low[i] > part.minimumLimitMID[i] ? low[i] : part.minimumLimitMID[i];
          high[i] = high[i] < part.maximumLimitMID[i] ? high[i] : part.maximumLimitMID[i];
        }
      }
    }
    // Without limits this does nothing, even if a window was computed above. NaN passes both
    // comparisons and stays NaN.
    auto clamp = [&](float* v) {
      if (!part.limits) return;
      for (int i = 0; i < 3; ++i) {
        if (v[i] < low[i]) v[i] = low[i];
        else if (v[i] > high[i]) v[i] = high[i];
      }
    };
    // before and now are the last two positions of the descent, lossBefore and lossNow the losses
    // that belong to them per value. Both start at the same point, so the first gradient is zero
    // and the first step is 0.9 times the initial delta: 0.009 for a rate of 0.01.
    float before[3], now[3], best[3], lossBefore[3], lossNow[3], delta[3];
    for (int i = 0; i < 3; ++i) {
      before[i] = now[i] = best[i] = original[i];
      lossBefore[i] = lossNow[i] = initial;
      delta[i] = lr;
    }
    float bestLoss = initial;
    // Probes each value alone, one step up and one down, and points its first step to the side
    // with the lower loss. If both sides improve equally, up wins.
    if (config.tryMaintainingLocalOptima) {
      int bad = 0;
      for (int i = 0; i < 3; ++i) {
        w[m[i]] = now[i] + lr;
        const float plus = loss(c, p, w);
        w[m[i]] = now[i] - lr;
        const float minus = loss(c, p, w);
        w[m[i]] = now[i];
        if (plus >= initial && minus >= initial) {
          ++bad;
        } else if (initial > plus && minus >= plus) {
          delta[i] = lr;
        } else if (initial > minus && plus >= minus) {
          delta[i] = -lr;
        } else {
          // Reached only when a probe gave NaN, since the branches above cover all ordered losses.
          ++bad;
        }
      }
      // The part is left alone only if none of its three values can improve; a single bad value
      // still takes part in the descent. Previous values adopted above stay in w here but are not
      // written to current.
      if (bad == 3) return;
    }
    unsigned int badSteps = 0;
    for (unsigned int epoch = 0; epoch < config.epochs; ++epoch) {
      // The loss of each value is measured with the other two at their earlier position, so it
      // shows the effect of that value alone. Putting before back after each measurement keeps the
      // three independent.
      for (int i = 0; i < 3; ++i) {
        w[m[i]] = now[i];
        lossNow[i] = loss(c, p, w);
        w[m[i]] = before[i];
      }
      bool exploded = false;
      for (int i = 0; i < 3; ++i) {
        // Half the drop in loss divided by the step that caused it, then mixed with 0.9 of that
        // step. At rate 0.01 and step 0.01, a loss falling from 10 to 8 gives a gradient of about
        // 100 and a next step of about 1.009; rising from 8 to 10 gives about -0.991, so the value
        // turns back. The small constant keeps a step of zero from dividing by zero.
        const float gradient = (lossBefore[i] - lossNow[i]) * 0.5f / (delta[i] + 0.000001f);
        delta[i] = 0.9f * delta[i] + lr * gradient;
        // NaN needs its own test, because it never compares greater than the threshold.
        if (std::fabs(delta[i]) > threshold || std::isnan(delta[i])) exploded = true;
      }
      // Stops before the step is taken, so best still holds the lowest-loss values found so far.
      if (exploded) break;
      for (int i = 0; i < 3; ++i) {
        lossBefore[i] = lossNow[i];
        before[i] = now[i];
        now[i] += delta[i];
      }
      // Clamped before the loss is taken, so a position can only become the best with the values
      // it will really have.
      clamp(now);
      for (int i = 0; i < 3; ++i) w[m[i]] = now[i];
      const float l = loss(c, p, w);
      if (std::isnan(l)) break;
      // Only a strictly lower loss counts as progress. The third epoch in a row without progress
      // ends the descent, and any progress resets the count.
      if (l < bestLoss) {
        bestLoss = l;
        for (int i = 0; i < 3; ++i) best[i] = now[i];
        badSteps = 0;
      } else if (++badSteps >= 3) {
        break;
      }
      // Shrinks the weight of the gradient, not the step carried over: 0.01 becomes about 0.00286,
      // then about 0.00082.
      lr = lr * 0.2857143f;
    }
    // The previous frame's values compete once more with the best of the descent, in every
    // iteration, and win only with a strictly lower loss.
    if (history) {
      float kept[3];
      for (int i = 0; i < 3; ++i) {
        kept[i] = w[m[i]];
        w[m[i]] = fromHistory[i];
      }
      const float l = loss(c, p, w);
      if (bestLoss > l) {
        bestLoss = l;
        for (int i = 0; i < 3; ++i) best[i] = fromHistory[i];
      } else {
        for (int i = 0; i < 3; ++i) w[m[i]] = kept[i];
      }
    }
    // The starting values and those of the previous frame have not been clamped so far, so this is
    // what brings them into range, even when no epoch ran.
    clamp(best);
    // Written to both: w for the later parts of this chain, current for the chains after it.
    for (int i = 0; i < 3; ++i) w[m[i]] = current[m[i]] = best[i];
  }

  void solve() {
    for (unsigned int iteration = 0; iteration < config.iterations; ++iteration) {
      for (unsigned int c = 0; c < problem.numberOfChains; ++c) {
        // Copied anew for each chain, so a chain starts from the results of the chains before it.
        // End effectors are not descended.
        std::vector<float> working = current;
        for (unsigned int p = 0; p < problem.chain[c].numberOfParts; ++p)
          if (!problem.chain[c].part[p].endEffector) part(iteration, c, p, working);
      }
    }
  }
};

// Compares bits rather than using ==, under which 0.0 and -0.0 would pass as equal. A failed
// assertion returns from this helper only, not from the test that called it.
void expectSameValues(const std::vector<float>& expected, const std::vector<float>& actual,
                      const std::string& what) {
  ASSERT_EQ(expected.size(), actual.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i)
    ASSERT_TRUE(sameBits(expected[i], actual[i]))
        << what << ": value " << i << " is " << actual[i] << ", expected " << expected[i];
}

// Every chain's parts in the order of a chain pass: after each part's full
// evaluation its ancestors are skipped, and economic evaluations after changes
// of the part's values must give the bits of the plain loss. The part's values
// are left changed, as a descent leaves them, for the parts after it.
void expectEconomicLossEqualsPlainLoss(ikProblem* problem, const std::string& what) {
  auto scratch = std::make_unique<BVH_Transform>();
  // The changes add up within a value: after all three it is 4.375 below where it started.
  const float changes[] = {2.5f, -7.0f, 0.125f};
  for (unsigned int c = 0; c < problem->numberOfChains; ++c) {
    ikChain& chain = problem->chain[c];
    // The changes are made in the chain's copy only, so the next chain starts again from the
    // problem's unchanged values.
    ASSERT_EQ(copyMotionBuffer(chain.currentSolution.get(), problem->currentSolution.get()), 1);
    std::vector<float>& w = chain.currentSolution->motion;
    BVH_Transform& t = *chain.current2DProjectionTransform;
    // Clearing comes first; done after the loop below, it would wipe out the joints marked there.
    bvh_markAllJointsAsUselessInTransform(problem->mc, &t);
    for (unsigned int p = 0; p < chain.numberOfParts; ++p)
      bvh_markJointAndParentsAsUsefulInTransform(problem->mc, &t, chain.part[p].jID);
    for (unsigned int p = 0; p < chain.numberOfParts; ++p) {
      const ikChainParts& part = chain.part[p];
      if (part.endEffector) continue;
      const std::string where = what + " chain " + std::to_string(c) + " part " + std::to_string(p);
      // The full evaluation has to come before the ancestors are marked as skipped, because the
      // economic ones reuse the ancestor transforms it computed. That holds as long as only this
      // part's values change.
      const float full = calculateChainLoss(problem, c, p, 0);
      ASSERT_TRUE(sameBits(full, plainChainLoss(*problem, c, p, w, scratch.get()))) << where;
      bvh_markJointAsUsefulAndParentsAsUselessInTransform(problem->mc, &t, part.jID);
      for (unsigned int k = 0; k < 3; ++k) {
        for (const float change : changes) {
          w[part.mIDStart + k] += change;
          const float economic = calculateChainLoss(problem, c, p, 1);
          ASSERT_TRUE(sameBits(economic, plainChainLoss(*problem, c, p, w, scratch.get())))
              << where << " value " << k << " changed by " << change << ": " << economic;
        }
      }
    }
  }
}

}  // namespace

TEST(IKSolver, EconomicLossGivesTheBitsOfThePlainLossOnTheExample) {
  // The last frame wraps round: 299 gets target (299 + 5) % 300 = 4.
  for (const unsigned int frame : {0u, 37u, 150u, 299u}) {
    Scene scene;
    ik_solve_fixtures::buildScene(scene, frame, frame, (frame + 5) % 300);
    ProblemCleaner cleaner{scene.problem.get()};
    expectEconomicLossEqualsPlainLoss(scene.problem.get(), "frame " + std::to_string(frame));
  }
}

// Real skeletons lack the body problem's eyes and toes, so each gets a problem
// of its own: the root's position and rotation against every joint, then one
// chain per rotating joint with its child and grandchild.
TEST(IKSolver, EconomicLossGivesTheBitsOfThePlainLossOnRealFrames) {
  OSSIFORM_REQUIRE_REAL_DATA(dataDirectory);
  for (const char* file : {"mocapbank_455f.bvh", "mixamo_walk_69f.bvh", "walk_xyz_order.bvh"}) {
    Scene scene;
    scene.mc = ik_solve_fixtures::loadFile(dataDirectory / file);
    BVH_MotionCapture* mc = scene.mc.get();
    ikTestCamera(&scene.renderer);
    const unsigned int frame = mc->numberOfFrames / 2;
    scene.source = ik_solve_fixtures::framePose(mc, frame, -400.0f);
    scene.truth = ik_solve_fixtures::framePose(mc, frame + 1, -400.0f);
    // Needs the camera and the truth pose set above; the target it leaves in the scene is handed
    // to the problem below.
    ik_solve_fixtures::projectTarget(scene);
    scene.problem = allocateEmptyIKProblem();
    ikProblem* problem = scene.problem.get();
    ProblemCleaner cleaner{problem};
    problem->mc = mc;
    problem->renderer = &scene.renderer;
    problem->bvhTarget2DProjectionTransform = scene.target.get();
    problem->initialSolution = mallocNewMotionBufferAndCopy(mc, scene.source.get());
    problem->currentSolution = mallocNewMotionBufferAndCopy(mc, scene.source.get());

    // Passed by address, so that adding a part can advance them; the loop conditions below rely on
    // part rising with each call.
    unsigned int group = 0, job = 0, chain = 0, part = 0;
    auto add = [&](BVHJointID jID, int endEffector, char forced, unsigned int from) {
      const std::string name = mc->jointHierarchy[jID].jointName;
      testing::internal::CaptureStderr();
      addNewPartToChainProblem(problem, mc, name.c_str(), nullptr, 1.0f, endEffector, &group, &job,
                               &chain, &part, forced, from, from + 2);
      testing::internal::GetCapturedStderr();
    };
    // The root becomes two descended parts of chain 0, one for values 0 to 2 and one for 3 to 5.
    add(0, 0, 1, 0);
    add(0, 0, 1, 3);
    // The other joints join chain 0 as end effectors, until the chain has no room for more.
    for (BVHJointID j = 1; j < mc->jointHierarchySize && part < IK_MAXIMUM_PARTS; ++j) add(j, 1, 0, 0);
    ++chain;
    for (BVHJointID j = 1; j < mc->jointHierarchySize && chain < IK_MAXIMUM_CHAINS; ++j) {
      // A descended part owns three values, so joints with another number of loaded channels do
      // not start a chain.
      if (mc->jointHierarchy[j].loadedChannels != 3) continue;
      part = 0;
      add(j, 0, 0, 0);
      // Adds up to two joints from below j. The first is descended as well if it has three
      // channels, otherwise it is an end effector, as the second always is. This also covers a
      // descended part that has another one above it in its chain.
      for (BVHJointID k = j + 1; k < mc->jointHierarchySize && part < 3; ++k)
        if (bvh_isJointAChildrenID(mc, j, k)) add(k, part == 1 && mc->jointHierarchy[k].loadedChannels == 3 ? 0 : 1, 0, 0);
      // A joint with nothing below it leaves a single part; the chain number then stays, and the
      // next joint starts over in the same place.
      if (part > 1) ++chain;
    }
    problem->numberOfChains = chain;
    // Makes sure that enough chains were built for the comparison to mean something.
    ASSERT_GT(chain, 3u) << file;
    expectEconomicLossEqualsPlainLoss(problem, file);
  }
}

TEST(IKSolver, SolverReachesTheValuesOfThePlainDescentBitForBit) {
  struct Case {
    unsigned int previous, source, target;
    Builder builder;
  };
  // The cases cover different and equal previous and source frames for the body, and one problem
  // for each hand.
  for (const Case& test : {Case{10, 12, 16, Builder::Body}, Case{100, 100, 104, Builder::Body},
                           Case{0, 40, 43, Builder::RightHand}, Case{5, 7, 9, Builder::LeftHand}}) {
    Scene scene;
    ik_solve_fixtures::buildScene(scene, test.previous, test.source, test.target, test.builder);
    ikProblem* problem = scene.problem.get();
    ProblemCleaner cleaner{problem};
    ikConfiguration config = quietConfiguration(0.01f, 3, 8);
    ASSERT_EQ(updateProblemSolutionToAllChains(problem, scene.source.get()), 1);

    // The problem and the reference must hold the same previous pose, since both the first
    // iteration and the history comparison use it.
    ASSERT_EQ(copyMotionBuffer(problem->previousSolution.get(), scene.previous.get()), 1);
    ReferenceSolver reference{*problem, config, scene.source->motion, scene.previous->motion};
    // Runs before the solver, while the problem still holds its starting values; it changes only
    // its own vectors.
    reference.solve();
    testing::internal::CaptureStderr();
    EXPECT_EQ(singleThreadedSolver(problem, &config), 1);
    testing::internal::GetCapturedStderr();
    expectSameValues(reference.current, problem->currentSolution->motion,
                     "frames " + std::to_string(test.source) + "->" + std::to_string(test.target));
    // Without this check, two descents that both did nothing would pass as equal.
    EXPECT_NE(reference.current, scene.source->motion) << "the descent moved nothing";
    for (unsigned int c = 0; c < problem->numberOfChains; ++c)
      EXPECT_EQ(problem->chain[c].status, BVH_IK_FINISHED_EVERYTHING);
  }
}

namespace {

// What a chain pass does before its parts: the chain starts from the
// problem's current values and its transform computes the chain's joints.
void prepareChain(ikProblem* problem, unsigned int c) {
  // Needed before each single descent, because it discards what an earlier one left in the chain's
  // copy.
  ikChain& chain = problem->chain[c];
  ASSERT_EQ(copyMotionBuffer(chain.currentSolution.get(), problem->currentSolution.get()), 1);
  bvh_markAllJointsAsUselessInTransform(problem->mc, chain.current2DProjectionTransform.get());
  for (unsigned int p = 0; p < chain.numberOfParts; ++p)
    bvh_markJointAndParentsAsUsefulInTransform(problem->mc, chain.current2DProjectionTransform.get(),
                                               chain.part[p].jID);
}

// Returns a copy, so a result kept as the starting values is not affected by a later descent.
std::vector<float> valuesOf(const MotionBuffer& buffer, const ikChainParts& part) {
  return {buffer.motion[part.mIDStart], buffer.motion[part.mIDStart + 1],
          buffer.motion[part.mIDStart + 2]};
}

// Runs one part without verbose output and returns its loss. Callers pass iteration 1, which rules
// out the adoption of the previous frame that belongs to iteration 0.
float descendQuietly(ikProblem* problem, unsigned int iteration, unsigned int c, unsigned int p,
                     float lr, float maximumStartingLoss, unsigned int epochs,
                     unsigned int keepLocalOptima, float threshold, char history,
                     std::string* messages = nullptr) {
  testing::internal::CaptureStderr();
  const float loss = iteratePartLoss(problem, iteration, c, p, lr, maximumStartingLoss, epochs,
                                     keepLocalOptima, 0.0f, threshold, history, 0);
  const std::string printed = testing::internal::GetCapturedStderr();
  if (messages != nullptr) *messages = printed;
  return loss;
}

// The multi-threaded solve run one chain after the other: every chain takes
// the current values in chain order, the main-thread chains run at once, then
// the parallel ones in chain order, each writing its results straight away.
void solveParallelChainsInOrder(ikProblem* problem, const ikConfiguration& config) {
  const char history = config.dontUseSolutionHistory ? 0 : 1;
  for (unsigned int iteration = 0; iteration < config.iterations; ++iteration) {
    // Copying and running share this loop, so a parallel chain sees the results of the main-thread
    // chains before it in the order, but not of those after it.
    for (unsigned int c = 0; c < problem->numberOfChains; ++c) {
      ASSERT_EQ(copyMotionBuffer(problem->chain[c].currentSolution.get(),
                                 problem->currentSolution.get()),
                1);
      if (!problem->chain[c].parallel)
        iterateChainLoss(problem, iteration, c, config.learningRate,
                         config.maximumAcceptableStartingLoss, config.epochs,
                         config.tryMaintainingLocalOptima, config.spring,
                         config.gradientExplosionThreshold, history, 0);
    }
    // No new copy is made here: the parallel chains work from what they took above and do not see
    // each other's results. Where two of them write the same value, the later chain wins.
    for (unsigned int c = 0; c < problem->numberOfChains; ++c)
      if (problem->chain[c].parallel)
        iterateChainLoss(problem, iteration, c, config.learningRate,
                         config.maximumAcceptableStartingLoss, config.epochs,
                         config.tryMaintainingLocalOptima, config.spring,
                         config.gradientExplosionThreshold, history, 0);
  }
}

}  // namespace

TEST(IKSolver, WithoutEpochsAPartOnlyAdoptsThePreviousFrameInTheFirstIteration) {
  Scene scene;
  ik_solve_fixtures::buildScene(scene, 20, 12, 20);
  ikProblem* problem = scene.problem.get();
  ProblemCleaner cleaner{problem};
  // Adoption reads the previous frame from the problem, so it has to be filled in before the
  // solve.
  ASSERT_EQ(copyMotionBuffer(problem->previousSolution.get(), scene.previous.get()), 1);
  // No epochs, no probes and no history comparison leave the adoption in iteration 0 as the way a
  // part can take other values. The second iteration must then change nothing.
  ikConfiguration config = quietConfiguration(0.01f, 2, 0);
  config.tryMaintainingLocalOptima = 0;
  config.dontUseSolutionHistory = 1;
  testing::internal::CaptureStderr();
  singleThreadedSolver(problem, &config);
  testing::internal::GetCapturedStderr();

  unsigned int adopted = 0;
  for (unsigned int c = 0; c < problem->numberOfChains; ++c) {
    for (unsigned int p = 0; p < problem->chain[c].numberOfParts; ++p) {
      const ikChainParts& part = problem->chain[c].part[p];
      if (part.endEffector) continue;
      const std::vector<float> now = valuesOf(*problem->currentSolution, part);
      const bool isPrevious = now == valuesOf(*scene.previous, part);
      EXPECT_TRUE(isPrevious || now == valuesOf(*scene.source, part)) << c << "/" << p;
      // A part whose values are the same in both frames says nothing about adoption and is not
      // counted.
      if (isPrevious && now != valuesOf(*scene.source, part)) ++adopted;
    }
  }
  // The previous frame is the target itself: every part that moved took it.
  EXPECT_GT(adopted, 3u);
}

TEST(IKSolver, ALocallyOptimalPartIsLeftAsItIs) {
  Scene scene;
  ik_solve_fixtures::buildScene(scene, 30, 30, 30);
  ikProblem* problem = scene.problem.get();
  ProblemCleaner cleaner{problem};
  // The right elbow a little off the target pose: a step of 90 degrees either
  // way only makes it worse, a step of 0.01 degrees improves it.
  const ikChainParts& elbow = problem->chain[3].part[1];
  // Changed in the problem's solution, from which prepareChain then copies it into the chain.
  for (unsigned int k = 0; k < 3; ++k) problem->currentSolution->motion[elbow.mIDStart + k] += 0.5f;
  const std::vector<float> start = valuesOf(*problem->currentSolution, elbow);

  prepareChain(problem, 3);
  std::string messages;
  // The threshold of 1000 lies far above the step of 90, so the probes and not an explosion must
  // be what stops this descent.
  const float leftAlone = descendQuietly(problem, 1, 3, 1, 90.0f, 0, 10, 1, 1000.0f, 0);
  EXPECT_GT(leftAlone, 0.0f);
  EXPECT_EQ(valuesOf(*problem->currentSolution, elbow), start);
  // The chain's own copy must be back at the start too, although the probes changed it for a
  // while.
  EXPECT_EQ(valuesOf(*problem->chain[3].currentSolution, elbow), start);

  // The same start as before, so the two losses can be compared.
  prepareChain(problem, 3);
  const float improved = descendQuietly(problem, 1, 3, 1, 0.01f, 0, 10, 1, 1000.0f, 0);
  EXPECT_LT(improved, leftAlone);
  EXPECT_NE(valuesOf(*problem->currentSolution, elbow), start);
}

TEST(IKSolver, AnExplodingStepIsReportedWithoutVerboseAndKeepsTheBestValues) {
  Scene scene;
  ik_solve_fixtures::buildScene(scene, 40, 40, 44);
  ikProblem* problem = scene.problem.get();
  ProblemCleaner cleaner{problem};
  const ikChainParts& elbow = problem->chain[3].part[1];
  const std::vector<float> start = valuesOf(*problem->currentSolution, elbow);
  prepareChain(problem, 3);
  std::string messages;
  // The threshold is far below the first step, so the descent stops in epoch 0 of 5 before any
  // value moves. The message therefore says 0/5, and the best values are still the starting ones.
  descendQuietly(problem, 1, 3, 1, 0.01f, 0, 5, 1, 0.000001f, 0, &messages);
  const std::string mIDS = "mIDS{" + std::to_string(elbow.mIDStart) + "," +
                           std::to_string(elbow.mIDStart + 1) + "," +
                           std::to_string(elbow.mIDStart + 2) + "}\n\033[0m";
  // Position 0 means that the report is the first thing printed. The tiny threshold appears in it
  // rounded to 0.0.
  EXPECT_EQ(messages.find("\033[31mEXPLODED relbow @ 0/5 | d{"), 0u) << messages;
  EXPECT_NE(messages.find("}/0.0 | " + mIDS), std::string::npos) << messages;
  EXPECT_EQ(problem->chain[3].encounteredExplodingGradients, 1u);
  EXPECT_EQ(valuesOf(*problem->currentSolution, elbow), start);
}

TEST(IKSolver, ZeroLimitsHoldAValueAtZeroUnlessThePartReturnsBeforeTheDescent) {
  Scene scene;
  ik_solve_fixtures::buildScene(scene, 50, 50, 53);
  ikProblem* problem = scene.problem.get();
  ProblemCleaner cleaner{problem};
  // The right knee's Y rotation is limited to [0,0].
  const ikChainParts& knee = problem->chain[5].part[1];
  // The test depends on these limits, so it stops here if the body problem declares others.
  ASSERT_EQ(knee.maximumLimitMID[2], 0.0f);
  ASSERT_EQ(knee.minimumLimitMID[2], 0.0f);
  const unsigned int y = knee.mIDStart + 2;
  problem->currentSolution->motion[y] = 7.0f;

  // A starting loss above the accepted maximum: the part is not touched.
  prepareChain(problem, 5);
  // Chain 5 is not among the chains whose first part is exempt, and this is part 1, so the tiny
  // maximum makes it return before any clamping.
  descendQuietly(problem, 1, 5, 1, 0.01f, 0.0001f, 5, 0, 50.0f, 0);
  EXPECT_EQ(problem->currentSolution->motion[y], 7.0f);

  // With 0 epochs only the final clamp can turn 7 into 0; with 6 the steps are clamped as well.
  // The probes are off, so they cannot end the descent early.
  for (const unsigned int epochs : {0u, 6u}) {
    // Set again because the run before left 0, and set before prepareChain so that the chain's
    // copy receives it.
    problem->currentSolution->motion[y] = 7.0f;
    prepareChain(problem, 5);
    descendQuietly(problem, 1, 5, 1, 0.01f, 0, epochs, 0, 50.0f, 0);
    EXPECT_EQ(problem->currentSolution->motion[y], 0.0f) << epochs << " epochs";
  }
}

TEST(IKSolver, TheRootPartsIgnoreTheMaximumStartingLoss) {
  Scene scene;
  ik_solve_fixtures::buildScene(scene, 60, 60, 66);
  ikProblem* problem = scene.problem.get();
  ProblemCleaner cleaner{problem};
  ikConfiguration config = quietConfiguration(0.01f, 1, 10);
  // So low that a part still off its target starts above it, which leaves the exemption as the way
  // to be descended.
  config.maximumAcceptableStartingLoss = 0.0001f;
  testing::internal::CaptureStderr();
  singleThreadedSolver(problem, &config);
  testing::internal::GetCapturedStderr();
  const MotionBuffer& now = *problem->currentSolution;
  // The root position (chain 0 part 0) moves; the root rotation (part 1) and
  // the neck (chain 2 part 0) start above the maximum and stay.
  EXPECT_NE(valuesOf(now, problem->chain[0].part[0]), valuesOf(*scene.source, problem->chain[0].part[0]));
  // Exact equality is right here: a part that returns early writes nothing back.
  EXPECT_EQ(valuesOf(now, problem->chain[0].part[1]), valuesOf(*scene.source, problem->chain[0].part[1]));
  EXPECT_EQ(valuesOf(now, problem->chain[2].part[0]), valuesOf(*scene.source, problem->chain[2].part[0]));
}

TEST(IKSolver, ASolveLowersTheChainLosses) {
  Scene scene;
  ik_solve_fixtures::buildScene(scene, 80, 82, 86);
  ikProblem* problem = scene.problem.get();
  ProblemCleaner cleaner{problem};
  ikConfiguration config = quietConfiguration(0.01f, 5, 30);
  testing::internal::CaptureStderr();
  singleThreadedSolver(problem, &config);
  testing::internal::GetCapturedStderr();
  auto scratch = std::make_unique<BVH_Transform>();
  float before = 0.0f, after = 0.0f;
  for (unsigned int c = 0; c < problem->numberOfChains; ++c) {
    // Measured from part 0 with the plain loss, so the improvement does not rest on the solver's
    // own figures.
    before += plainChainLoss(*problem, c, 0, scene.source->motion, scratch.get());
    after += plainChainLoss(*problem, c, 0, problem->currentSolution->motion, scratch.get());
  }
  EXPECT_LT(after, 0.5f * before);
  // Chain 0 is checked by itself as well, since a better sum could hide a worse root.
  EXPECT_LT(plainChainLoss(*problem, 0, 0, problem->currentSolution->motion, scratch.get()),
            plainChainLoss(*problem, 0, 0, scene.source->motion, scratch.get()));
}

// Parallel chains 5 and 6 both fit the right foot, 7 and 8 the left one.
// However many processors run the workers (one runs every chain, two share
// seven chains, or each chain has its own), every run gives the values and
// writes the messages, line for line, of the others.
TEST(IKSolverMultiThreaded, SameValuesAndMessagesOnAnyProcessorsAsTheParallelChainsOneAfterTheOther) {
  ikConfiguration config = quietConfiguration(0.01f, 4, 10);
  Scene sequential;
  ik_solve_fixtures::buildScene(sequential, 90, 92, 97);
  ProblemCleaner cleanSequential{sequential.problem.get()};
  // Gives the expected values for all runs below, and runs before verbose is switched on.
  solveParallelChainsInOrder(sequential.problem.get(), config);

  config.verbose = 1;
  std::string firstMessages;
  // One processor comes up twice, so a run is also compared with a repeat of itself after a
  // different setting.
  for (const unsigned int processors : {1u, 2u, 1u, 1024u}) {
    const std::string run = std::to_string(processors) + " processors";
    // In place before the solve, so the workers it starts run under the limit.
    ossiform_test::ProcessorLimit limit(processors);
    ASSERT_TRUE(limit.applied()) << run;
    Scene scene;
    ik_solve_fixtures::buildScene(scene, 90, 92, 97);
    ProblemCleaner cleaner{scene.problem.get()};
    testing::internal::CaptureStderr();
    EXPECT_EQ(multiThreadedSolver(scene.problem.get(), &config), 1);
    // Timings and the pool's waiting dots differ from run to run.
    std::string messages = std::regex_replace(testing::internal::GetCapturedStderr(),
                                              std::regex("in [0-9]+ microseconds"), "in #");
    messages = std::regex_replace(messages, std::regex(": \\.+ done"), ": # done");
    expectSameValues(sequential.problem->currentSolution->motion,
                     scene.problem->currentSolution->motion, run);
    for (unsigned int c = 0; c < scene.problem->numberOfChains; ++c)
      EXPECT_EQ(scene.problem->chain[c].status, BVH_IK_FINISHED_ITERATION);
    // Also ensures that there are messages to compare; two empty outputs would match trivially.
    EXPECT_NE(messages.find("Optimizing "), std::string::npos) << run;
    // The first run's messages become the pattern for the later runs.
    if (firstMessages.empty())
      firstMessages = messages;
    else
      EXPECT_EQ(messages, firstMessages) << run;
  }
}

TEST(IKSolverMultiThreaded, ThePoolIsCreatedOnceForTwoSolves) {
  Scene scene;
  ik_solve_fixtures::buildScene(scene, 100, 100, 103);
  ikProblem* problem = scene.problem.get();
  ProblemCleaner cleaner{problem};
  ikConfiguration config = quietConfiguration(0.01f, 1, 3);
  testing::internal::CaptureStderr();
  EXPECT_EQ(multiThreadedSolver(problem, &config), 1);
  const pthread_t* workers = problem->threadPool.workerPoolIDs.get();
  // Puts the source pose back, so the second solve has the same work to do with the pool already
  // running.
  ASSERT_EQ(updateProblemSolutionToAllChains(problem, scene.source.get()), 1);
  EXPECT_EQ(multiThreadedSolver(problem, &config), 1);
  const std::string messages = testing::internal::GetCapturedStderr();
  // An equal address alone would not prove that the pool was kept, since freed memory can be
  // handed out again; the counted start messages below complete the check.
  EXPECT_EQ(problem->threadPool.workerPoolIDs.get(), workers);
  // Seven of the body problem's nine chains are parallel, and each of them has its own worker.
  EXPECT_EQ(problem->threadPool.numberOfThreads, 7u);
  auto count = [&](const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = messages.find(text); at != std::string::npos; at = messages.find(text, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("Waiting for threads to start : "), 1u);
  EXPECT_EQ(count("Survived threadpool creation \n"), 1u);
  EXPECT_EQ(count(": Started..!\n"), 14u);  // a thread line and a chain line per worker
}

// Iteration numbers of the workers are 8 bits wide; past 255 they must not
// come back to 0, where a part may take the previous frame's values again.
TEST(IKSolverMultiThreaded, IterationsBeyond255NeverRunTheFirstIterationAgain) {
  // Iterations run from 0 to 257; in 8 bits, 256 and 257 would come back as 0 and 1.
  ikConfiguration config = quietConfiguration(0.01f, 258, 1);
  // With the probes and the history comparison off, the previous frame can enter only through
  // iteration 0, so running that iteration twice can show in the values.
  config.tryMaintainingLocalOptima = 0;
  config.dontUseSolutionHistory = 1;
  Scene sequential;
  // The previous frame is also the target, which makes adopting it attractive whenever it is
  // allowed.
  ik_solve_fixtures::buildScene(sequential, 110, 112, 110);
  ProblemCleaner cleanSequential{sequential.problem.get()};
  ASSERT_EQ(copyMotionBuffer(sequential.problem->previousSolution.get(), sequential.previous.get()), 1);
  solveParallelChainsInOrder(sequential.problem.get(), config);

  Scene scene;
  ik_solve_fixtures::buildScene(scene, 110, 112, 110);
  ProblemCleaner cleaner{scene.problem.get()};
  ASSERT_EQ(copyMotionBuffer(scene.problem->previousSolution.get(), scene.previous.get()), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(multiThreadedSolver(scene.problem.get(), &config), 1);
  testing::internal::GetCapturedStderr();
  expectSameValues(sequential.problem->currentSolution->motion,
                   scene.problem->currentSolution->motion, "258 iterations");
  // The stored number stops at its largest value, so iterations 255, 256 and 257 all show 255.
  for (unsigned int c = 0; c < scene.problem->numberOfChains; ++c)
    EXPECT_EQ(scene.problem->chain[c].currentIteration, 255u);
}
