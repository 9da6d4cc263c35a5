#include "MotionCaptureLoader/ik/ikSolver.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "MotionCaptureLoader/calculate/bvh_project.h"
#include "MotionCaptureLoader/ik/ikChainEvaluation.h"
#include "MotionCaptureLoader/ik/ikClock.h"
#include "MotionCaptureLoader/ik/ikPointDistance.h"
#include "PThreadWorkerPool/blockWorkerPool.h"

static_assert(IK_PART_SLOTS <= IK_EVALUATION_PROJECTION_SLOTS,
              "every part of a chain keeps its last projection");

// The crew of one multi-threaded solve. The solve is one cycle of the
// problem's pool: the first of its workers to wake leads, running the
// iterations as the main thread would (the chains that are not parallel,
// then the parallel ones, the merge and the messages), and the parallel
// chains of each iteration are handed out one by one to the leader and the
// workers that help it, as many as there are processors, largest chain
// first; the other workers end their cycle at once. Which thread runs a
// chain changes nothing it computes: every chain works in its own record,
// from the values the rule of the solver gives it. Between the iterations
// the helpers spin for a while before they sleep, since the leader's part of
// an iteration is short and a sleeping thread takes long to wake.
struct ikSolveCrew {
  ikProblem* problem = nullptr;
  ikConfiguration* config = nullptr;
  unsigned int members = 1;  // the leader and the helpers: the first workers to wake
  std::atomic<unsigned int> arrivals{0};  // workers woken by the solve's cycle so far
  unsigned int parallelChains = 0;
  unsigned int order[IK_CHAIN_SLOTS] = {};  // the parallel chains in the order handed out
  bool chainStarted[IK_CHAIN_SLOTS] = {};
  std::uint64_t passNanoseconds[IK_CHAIN_SLOTS] = {};  // each chain's last pass
  // The running phase (a parallel part of an iteration; kCrewDone ends the
  // solve) and its tickets: the phase in the high half, the next ticket in the
  // low half, so that a helper late from one phase cannot take a ticket of the
  // next.
  std::atomic<unsigned int> phase{0};
  std::atomic<std::uint64_t> tickets{0};
  std::atomic<unsigned int> chainsDone{0};
  // What each chain said in the iteration before, not yet passed on (taken
  // from the chain's record by a swap, so that the next iteration starts at
  // once), and the text they are put together in to be passed on.
  std::string pending[IK_CHAIN_SLOTS];
  ikMessages outbox;
};

namespace {

// Constants of the descent.
constexpr float kEpsilon = 0.000001f;  // keeps the gradient's denominator away from 0
constexpr float kBeta = 0.9f;          // momentum
constexpr unsigned int kMaximumConsecutiveBadEpochs = 3;
constexpr float kMinimumLossDeltaFromBestToBeAcceptable = 0.0f;
constexpr float kLearningRateDecayRate = 0.2857143f;  // 2/7
constexpr float kGradientScale = 0.5f;
// Parts flagged bigChanges (the root position) and smallChanges.
constexpr float kBigChangesLearningRateDivisor = 10.0f;
constexpr float kBigChangesThresholdFactor = 10.0f;
constexpr float kSmallChangesLearningRateDivisor = 1000.0f;
constexpr float kSmallChangesThresholdDivisor = 15.0f;

constexpr float kNotANumber = std::numeric_limits<float>::quiet_NaN();

// Iteration numbers handed to a worker are 8 bits wide; they stop at 255 so
// that a late iteration is never taken for the first one.
unsigned char iterationNumberForChain(unsigned int iterationID) {
  return iterationID > 255 ? static_cast<unsigned char>(255)
                           : static_cast<unsigned char>(iterationID);
}

unsigned int chainsInUse(const ikProblem* problem) {
  return problem->numberOfChains < IK_MAXIMUM_CHAINS ? problem->numberOfChains
                                                      : IK_MAXIMUM_CHAINS;
}

unsigned int partsInUse(const ikChain& chain) {
  return chain.numberOfParts < IK_MAXIMUM_PARTS ? chain.numberOfParts : IK_MAXIMUM_PARTS;
}

const char* jointName(const ikProblem* problem, BVHJointID jID) {
  if (!bvh_isValidJoint(problem->mc, jID)) return "?";
  return problem->mc->jointHierarchy[jID].jointName.c_str();
}

bool holdsValues(const MotionBuffer* buffer) {
  return buffer != nullptr && !buffer->motion.empty();
}

// True when the three indices lie inside the buffer.
bool holdsIndices(const MotionBuffer* buffer, const unsigned int* mIDS) {
  return holdsValues(buffer) && mIDS[0] < buffer->motion.size() &&
         mIDS[1] < buffer->motion.size() && mIDS[2] < buffer->motion.size();
}

float economicLoss(ikProblem* problem, unsigned int chainID, unsigned int partID) {
  return calculateChainLoss(problem, chainID, partID, 1);
}

// Clamps into [minimum, maximum]: below the lower bound gives the lower bound,
// otherwise above the upper bound gives the upper bound.
void clampToWindow(float* values, const float* minimum, const float* maximum) {
  for (int i = 0; i < 3; ++i) {
    if (values[i] < minimum[i]) {
      values[i] = minimum[i];
    } else if (values[i] > maximum[i]) {
      values[i] = maximum[i];
    }
  }
}

// The descent of one part. With publishResult the result also goes into the
// problem's current solution; a worker of the multi-threaded solver leaves it
// in its chain's working copy only (marked by the part's `evaluated` flag),
// and the main thread merges it after the cycle.
float descendPart(ikProblem* problem, unsigned int iterationID, unsigned int chainID,
                  unsigned int partID, float lr, float maximumAcceptableStartingLoss,
                  unsigned int epochs, unsigned int tryMaintainingLocalOptima, float spring,
                  float gradientExplosionThreshold, char useSolutionHistory, unsigned int verbose,
                  bool publishResult) {
  const unsigned long startTime = verbose ? GetTickCountMicrosecondsIK() : 0;
  if (problem == nullptr || chainID >= chainsInUse(problem)) {
    std::fprintf(stderr, "\033[31mChain %u is invalid\n\033[0m", chainID);
    return kNotANumber;
  }
  ikChain& chain = problem->chain[chainID];
  ikMessages* out = &chain.messages;
  if (partID >= partsInUse(chain)) {
    ikSay(out, "\033[31mChain %u has  too few parts ( %u ) \n\033[0m", chainID,
          chain.numberOfParts);
    return kNotANumber;
  }
  ikChainParts& part = chain.part[partID];
  const char* name = jointName(problem, part.jID);

  if (part.endEffector) {
    ikSay(out, "\033[31mWhat are we doing iteratePartLoss of endEffector..\n\033[0m");
    return 0;
  }

  if (part.bigChanges) {
    lr = lr / kBigChangesLearningRateDivisor;
    gradientExplosionThreshold = gradientExplosionThreshold * kBigChangesThresholdFactor;
  } else if (part.smallChanges) {
    lr = lr / kSmallChangesLearningRateDivisor;
    gradientExplosionThreshold = gradientExplosionThreshold / kSmallChangesThresholdDivisor;
  }

  const long long valueCount =
      static_cast<long long>(part.mIDEnd) - static_cast<long long>(part.mIDStart) + 1;
  if (valueCount != 3) {
    ikSay(out,
          "\033[31miteratePartLoss: %s Only 3 elements acceptable( got %u @ chain %u / part "
          "%u ) ..\n\033[0m",
          problem->problemDescription, static_cast<unsigned int>(valueCount), chainID,
          partID);
    ikSay(out, "\033[31mmIDStart: %u\n\033[0m", part.mIDStart);
    ikSay(out, "\033[31mmIDEnd: %u\n\033[0m", part.mIDEnd);
    ikSay(out, "\033[31mforcing 3 elements from %u -> %u\n\033[0m", part.mIDStart,
          part.mIDStart + 2);
  }

  unsigned int mIDS[3] = {part.mIDStart, part.mIDStart + 1, part.mIDStart + 2};
  MotionBuffer* working = chain.currentSolution.get();
  if (part.mIDStart > std::numeric_limits<unsigned int>::max() - 2 ||
      !holdsIndices(working, mIDS)) {
    ikSay(out,
          "\033[31miteratePartLoss: values %u to %u of chain %u / part %u lie outside the "
          "frame\n\033[0m",
          part.mIDStart, part.mIDStart + 2, chainID, partID);
    return kNotANumber;
  }
  float* values = working->motion.data();

  float originalValues[3] = {values[mIDS[0]], values[mIDS[1]], values[mIDS[2]]};
  const MotionBuffer* history = problem->previousSolution.get();
  const bool previousHasValues = holdsIndices(history, mIDS);
  const bool useHistory = previousHasValues && useSolutionHistory;
  float previousSolution[3];
  for (int i = 0; i < 3; ++i)
    previousSolution[i] = useHistory ? history->motion[mIDS[i]] : originalValues[i];

  float initialLoss = calculateChainLoss(problem, chainID, partID, 0);
  // From here on only the part's joint and the chain's joints below it are
  // recomputed; its ancestors keep the chains computed above.
  bvh_markJointAsUsefulAndParentsAsUselessInTransform(problem->mc,
                                                      chain.current2DProjectionTransform.get(),
                                                      part.jID);

  if (std::isnan(initialLoss)) {
    ++chain.encounteredNumberOfNaNsAtStart;
    if (verbose) {
      ikSay(out,
            "\033[31mStarted with a NaN loss while processing chain %u for joint %s \n\033[0m",
            chainID, name);
      const std::string selected =
          bvh_describeNotSkippedJoints(problem->mc, chain.current2DProjectionTransform.get());
      ikSay(out, "%s", selected.c_str());
    }
    return initialLoss;
  }
  if (initialLoss == 0.0f) {
    if (verbose) ikSay(out, "\033[32m\nWon't optimize %s,  already perfect\n\033[0m", name);
    return 0;
  }
  // The root's position and rotation parts are always optimised.
  const bool positionalSubproblem = partID == 0 && (chainID == 0 || chainID == 1);
  if (maximumAcceptableStartingLoss > 0.0f && initialLoss > maximumAcceptableStartingLoss &&
      !positionalSubproblem) {
    if (verbose)
      ikSay(out,
            "\033[31m\nWon't optimize %s,  exceeded maximum acceptable starting loss by "
            "%0.2f%%\n\033[0m",
            name, 100.0f * initialLoss / maximumAcceptableStartingLoss);
    return initialLoss;
  }

  if (verbose)
    ikSay(out, "\nOptimizing %s (initial loss %0.2f, iteration %u , chain %u, part %u)\n",
          name, initialLoss, iterationID, chainID, partID);

  // The first iteration may start from the previous frame's values instead.
  if (iterationID == 0 && previousHasValues) {
    for (int i = 0; i < 3; ++i) values[mIDS[i]] = history->motion[mIDS[i]];
    const float previousLoss = economicLoss(problem, chainID, partID);
    if (previousLoss < initialLoss) {
      if (verbose)
        ikSay(out,
              "\033[32mPrevious solution for joint %s loss (%0.2f) is better than current "
              "(%0.2f) \n\033[0m",
              name, previousLoss, initialLoss);
      for (int i = 0; i < 3; ++i) originalValues[i] = values[mIDS[i]];
      initialLoss = previousLoss;
    } else {
      for (int i = 0; i < 3; ++i) values[mIDS[i]] = originalValues[i];
    }
  }

  // The window each value is clamped to.
  const bool limitsEngaged = part.limits != 0;
  float minimumLimitValues[3] = {part.minimumLimitMID[0], part.minimumLimitMID[1],
                                 part.minimumLimitMID[2]};
  float maximumLimitValues[3] = {part.maximumLimitMID[0], part.maximumLimitMID[1],
                                 part.maximumLimitMID[2]};
  if (part.maeDeclared) {
    for (int i = 0; i < 3; ++i) {
      float lower = originalValues[i] - part.mAE[i];
      float upper = originalValues[i] + part.mAE[i];
      if (limitsEngaged) {
        lower = max(lower, part.minimumLimitMID[i]);
        upper = min(upper, part.maximumLimitMID[i]);
      }
      minimumLimitValues[i] = lower;
      maximumLimitValues[i] = upper;
    }
  }

  float previousValues[3], currentValues[3], bestValues[3];
  float previousLoss[3], currentLoss[3];
  float previousDelta[3] = {0, 0, 0}, delta[3], gradient[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    previousValues[i] = currentValues[i] = bestValues[i] = originalValues[i];
    previousLoss[i] = currentLoss[i] = initialLoss;
  }
  float bestLoss = initialLoss;
  float loss = initialLoss;
  unsigned int consecutiveBadSteps = 0;
  const float d = lr;
  for (float& step : delta) step = d;

  if (tryMaintainingLocalOptima) {
    unsigned int badValues = 0;
    for (unsigned int i = 0; i < 3; ++i) {
      values[mIDS[i]] = currentValues[i] + d;
      const float lossPlus = economicLoss(problem, chainID, partID);
      values[mIDS[i]] = currentValues[i] - d;
      const float lossMinus = economicLoss(problem, chainID, partID);
      values[mIDS[i]] = currentValues[i];
      if (lossPlus >= initialLoss && lossMinus >= initialLoss) {
        if (verbose) ikSay(out, "Initial #%u value seems to be locally optimal..!\n", i);
        delta[i] = d;
        ++badValues;
      } else if (initialLoss > lossPlus && lossMinus >= lossPlus) {
        if (verbose) ikSay(out, "Initial #%u needs to be positively changed..!\n", i);
        delta[i] = d;
      } else if (initialLoss > lossMinus && lossPlus >= lossMinus) {
        if (verbose) ikSay(out, "Initial #%u needs to be negatively changed..!\n", i);
        delta[i] = -d;
      } else {
        if (verbose) {
          ikSay(out, "\033[31mDont know what to do with #%u value ..\n\033[0m", i);
          ikSay(out, "-d = %0.2f,   +d = %0.2f, original = %0.2f\n", lossMinus, lossPlus,
                initialLoss);
        }
        delta[i] = d;
        ++badValues;
      }
    }
    if (badValues == 3) {
      if (verbose)
        ikSay(out,
              "\033[33mMaintaining local optimum and leaving joint with no change..!\n\033[0m");
      return initialLoss;
    }
  }

  if (verbose) {
    ikSay(out, "  State |   loss   | rX  |  rY  |  rZ \n");
    ikSay(out, "Initial | %0.1f | %0.2f  |  %0.2f  |  %0.2f \n", initialLoss,
          originalValues[0], originalValues[1], originalValues[2]);
  }
  unsigned int executedEpochs = epochs;

  for (unsigned int epoch = 0; epoch < epochs; ++epoch) {
    // Each value is measured with the values before it already set back to
    // their previous values and the values after it still at their current ones.
    for (int i = 0; i < 3; ++i) {
      values[mIDS[i]] = currentValues[i];
      currentLoss[i] = economicLoss(problem, chainID, partID);
      values[mIDS[i]] = previousValues[i];
    }

    for (int i = 0; i < 3; ++i) {
      previousDelta[i] = delta[i];
      gradient[i] = (previousLoss[i] - currentLoss[i]) * kGradientScale / (delta[i] + kEpsilon);
      delta[i] = kBeta * delta[i] + lr * gradient[i];
    }

    bool exploded = false;
    for (int i = 0; i < 3; ++i)
      if (std::fabs(delta[i]) > gradientExplosionThreshold || std::isnan(delta[i])) exploded = true;
    if (exploded) {
      ++chain.encounteredExplodingGradients;
      ikSay(out,
            "\033[31mEXPLODED %s @ %u/%u | d{%0.1f,%0.1f,%0.1f}/%0.1f | mIDS{%u,%u,%u}\n\033[0m",
            name, epoch, epochs, delta[0], delta[1], delta[2], gradientExplosionThreshold,
            mIDS[0], mIDS[1], mIDS[2]);
      if (verbose) {
        ikSay(out, "\033[31mpreviousDeltas[%0.2f,%0.2f,%0.2f]\n\033[0m", previousDelta[0],
              previousDelta[1], previousDelta[2]);
        ikSay(out, "\033[31mcurrentDeltas[%0.2f,%0.2f,%0.2f]\n\033[0m", delta[0],
              delta[1], delta[2]);
        ikSay(out, "\033[31mgradients[%0.2f,%0.2f,%0.2f]\n\033[0m", gradient[0],
              gradient[1], gradient[2]);
        ikSay(out, "\033[31mpreviousLoss[%0.2f,%0.2f,%0.2f]\n\033[0m", previousLoss[0],
              previousLoss[1], previousLoss[2]);
        ikSay(out, "\033[31mcurrentLoss[%0.2f,%0.2f,%0.2f]\n\033[0m", currentLoss[0],
              currentLoss[1], currentLoss[2]);
        ikSay(out, "\033[31mlr = %f beta = %0.2f \n\033[0m", lr, kBeta);
      }
      executedEpochs = epoch;
      break;
    }

    for (int i = 0; i < 3; ++i) {
      previousLoss[i] = currentLoss[i];
      previousValues[i] = currentValues[i];
      currentValues[i] += delta[i];
    }
    if (limitsEngaged) clampToWindow(currentValues, minimumLimitValues, maximumLimitValues);

    for (int i = 0; i < 3; ++i) values[mIDS[i]] = currentValues[i];
    loss = economicLoss(problem, chainID, partID);
    if (std::isnan(loss)) {
      if (verbose)
        ikSay(out, "\033[31m%07u |NaN| %0.2f  |  %0.2f  |  %0.2f \n\033[0m", epoch,
              currentValues[0], currentValues[1], currentValues[2]);
      executedEpochs = epoch;
      break;
    }

    if (loss + kMinimumLossDeltaFromBestToBeAcceptable < bestLoss) {
      bestLoss = loss;
      for (int i = 0; i < 3; ++i) bestValues[i] = currentValues[i];
      consecutiveBadSteps = 0;
      if (verbose)
        ikSay(out, "%07u | %0.1f | %0.2f(%0.2f)  |  %0.2f(%0.2f)  |  %0.2f(%0.2f) \n",
              epoch, loss, currentValues[0], delta[0], currentValues[1], delta[1],
              currentValues[2], delta[2]);
    } else {
      ++consecutiveBadSteps;
      if (verbose)
        ikSay(out,
              "\033[33m%07u | %0.1f | %0.2f(%0.2f)  |  %0.2f(%0.2f)  |  %0.2f(%0.2f) \n\033[0m",
              epoch, loss, currentValues[0], delta[0], currentValues[1], delta[1],
              currentValues[2], delta[2]);
    }

    if (consecutiveBadSteps >= kMaximumConsecutiveBadEpochs) {
      if (verbose) ikSay(out, "\033[33mEarly Stopping\n\033[0m");
      executedEpochs = epoch;
      break;
    }
    lr = lr * kLearningRateDecayRate;
  }

  if (verbose) {
    const unsigned long elapsed = GetTickCountMicrosecondsIK() - startTime;
    const float epochsRun = static_cast<float>(executedEpochs);
    ikSay(out, "Optimization for joint %s \n", name);
    ikSay(out, "Improved loss from %0.2f to %0.2f ( %0.2f%% ) in %lu microseconds \n",
          initialLoss, bestLoss, 100.0f - 100.0f * bestLoss / initialLoss, elapsed);
    ikSay(out, "Optimized values changed from %0.2f,%0.2f,%0.2f to %0.2f,%0.2f,%0.2f\n",
          originalValues[0], originalValues[1], originalValues[2], bestValues[0],
          bestValues[1], bestValues[2]);
    ikSay(out, "correction of %0.2f,%0.2f,%0.2f deg\n", bestValues[0] - originalValues[0],
          bestValues[1] - originalValues[1], bestValues[2] - originalValues[2]);
    ikSay(out, "correction rate of %0.2f,%0.2f,%0.2f deg\n",
          (bestValues[0] - originalValues[0]) / epochsRun,
          (bestValues[1] - originalValues[1]) / epochsRun,
          (bestValues[2] - originalValues[2]) / epochsRun);
  }

  if (useHistory) {
    if (examineSolutionAndKeepIfItIsBetter(problem, iterationID, chainID, partID, mIDS,
                                           originalValues, bestValues, &bestLoss, spring,
                                           previousSolution))
      ++chain.encounteredWorseSolutionsThanPrevious;
  }

  if (limitsEngaged) clampToWindow(bestValues, minimumLimitValues, maximumLimitValues);

  for (int i = 0; i < 3; ++i) values[mIDS[i]] = bestValues[i];
  part.evaluated = 1;
  if (publishResult) {
    MotionBuffer* solution = problem->currentSolution.get();
    if (holdsIndices(solution, mIDS)) {
      for (int i = 0; i < 3; ++i) solution->motion[mIDS[i]] = bestValues[i];
    } else {
      ikSay(out,
            "\033[31miteratePartLoss: the problem's current solution cannot hold values %u "
            "to %u\n\033[0m",
            mIDS[0], mIDS[2]);
    }
  }
  return bestLoss;
}

// One pass over a chain. Its messages are kept in the chain's record; with
// releaseMessages they are written out at the end of the pass, otherwise the
// caller writes them (the multi-threaded solver, in chain order after a cycle).
int passOverChain(ikProblem* problem, unsigned int iterationID, unsigned int chainID, float lr,
                  float maximumAcceptableStartingLoss, unsigned int epochs,
                  unsigned int tryMaintainingLocalOptima, float spring,
                  float gradientExplosionThreshold, char useSolutionHistory, unsigned int verbose,
                  bool publishResult, bool releaseMessages) {
  if (problem == nullptr || problem->mc == nullptr || chainID >= chainsInUse(problem)) {
    std::fprintf(stderr, "\033[31mChain %u is invalid\n\033[0m", chainID);
    return 0;
  }
  ikChain& chain = problem->chain[chainID];
  ikHoldMessages(&chain.messages);
  const unsigned int parts = partsInUse(chain);
  chain.status = BVH_IK_STARTED;
  // Sized here so that the losses of the descents allocate nothing.
  if (chain.currentSolution != nullptr)
    ikReserveChainEvaluation(&chain.evaluation, chain.currentSolution->motion.size(),
                             problem->mc->jointHierarchySize);
  BVH_Transform* transform = chain.current2DProjectionTransform.get();
  bvh_markAllJointsAsUselessInTransform(problem->mc, transform);
  for (unsigned int p = 0; p < parts; ++p) {
    bvh_markJointAndParentsAsUsefulInTransform(problem->mc, transform, chain.part[p].jID);
    chain.part[p].evaluated = 0;
  }
  for (unsigned int p = 0; p < parts; ++p) {
    if (chain.part[p].endEffector) continue;
    descendPart(problem, iterationID, chainID, p, lr, maximumAcceptableStartingLoss, epochs,
                tryMaintainingLocalOptima, spring, gradientExplosionThreshold, useSolutionHistory,
                verbose, publishResult);
  }
  chain.status = BVH_IK_FINISHED_ITERATION;
  if (releaseMessages) ikPassOnMessages(&chain.messages, problem->messages);
  return 1;
}

int passOverChainWithConfiguration(ikProblem* problem, const ikConfiguration& config,
                                   unsigned int iterationID, unsigned int chainID,
                                   bool publishResult, bool releaseMessages) {
  return passOverChain(problem, iterationID, chainID, config.learningRate,
                       config.maximumAcceptableStartingLoss, config.epochs,
                       config.tryMaintainingLocalOptima, config.spring,
                       config.gradientExplosionThreshold,
                       static_cast<char>(config.dontUseSolutionHistory ? 0 : 1), config.verbose,
                       publishResult, releaseMessages);
}

// Writes what the chains kept, in chain order: the text one thread running
// the chains one after the other writes.
void releaseChainMessages(ikProblem* problem) {
  for (unsigned int c = 0; c < chainsInUse(problem); ++c)
    ikPassOnMessages(&problem->chain[c].messages, problem->messages);
}

// Gives a chain the problem's current solution as its starting point.
bool refreshChainCopy(ikProblem* problem, unsigned int chainID, unsigned int iterationID) {
  ikChain& chain = problem->chain[chainID];
  chain.currentIteration = iterationNumberForChain(iterationID);
  if (!copyMotionBuffer(chain.currentSolution.get(), problem->currentSolution.get())) {
    std::fprintf(stderr, "\033[31mCould not copy the current solution to chain %u\n\033[0m",
                 chainID);
    return false;
  }
  return true;
}

// After a cycle: the values every parallel chain fitted go into the problem's
// current solution, chain after chain, so that of two chains fitting the same
// joint the later one wins, as when the chains run one after the other.
void mergeParallelChainResults(ikProblem* problem, const bool* chainStarted) {
  MotionBuffer* solution = problem->currentSolution.get();
  if (!holdsValues(solution)) return;
  for (unsigned int c = 0; c < chainsInUse(problem); ++c) {
    const ikChain& chain = problem->chain[c];
    if (!chain.parallel || !chainStarted[c] || !holdsValues(chain.currentSolution.get())) continue;
    const std::vector<float>& fitted = chain.currentSolution->motion;
    for (unsigned int p = 0; p < partsInUse(chain); ++p) {
      const ikChainParts& part = chain.part[p];
      if (part.endEffector || !part.evaluated) continue;
      for (unsigned int k = 0; k < 3; ++k) {
        const std::size_t mID = static_cast<std::size_t>(part.mIDStart) + k;
        if (mID < fitted.size() && mID < solution->motion.size())
          solution->motion[mID] = fitted[mID];
      }
    }
  }
}

constexpr unsigned int kCrewDone = std::numeric_limits<unsigned int>::max();
// How long a thread waiting for the crew spins, then yields, before it sleeps.
constexpr auto kCrewSpin = std::chrono::microseconds(50);
constexpr auto kCrewYield = std::chrono::microseconds(1000);

void crewPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Waits until `value` no longer holds `seen` and returns what it holds.
template <typename Predicate>
unsigned int crewWait(std::atomic<unsigned int>& value, Predicate waiting) {
  unsigned int now = value.load(std::memory_order_acquire);
  if (!waiting(now)) return now;
  const auto start = std::chrono::steady_clock::now();
  for (unsigned int round = 0;; ++round) {
    now = value.load(std::memory_order_acquire);
    if (!waiting(now)) return now;
    if (round % 64 != 0) {
      crewPause();
      continue;
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    if (waited < kCrewSpin) continue;
    if (waited < kCrewYield) {
      std::this_thread::yield();
      continue;
    }
    value.wait(now, std::memory_order_acquire);
  }
}

// Runs the parallel chains of the phase until none is left.
void crewWork(ikSolveCrew* crew, unsigned int phase) {
  for (;;) {
    std::uint64_t ticket = crew->tickets.load(std::memory_order_relaxed);
    unsigned int taken = 0;
    do {
      if (static_cast<unsigned int>(ticket >> 32) != phase) return;
      taken = static_cast<unsigned int>(ticket & 0xffffffffu);
      if (taken >= crew->parallelChains) return;
    } while (!crew->tickets.compare_exchange_weak(ticket, ticket + 1, std::memory_order_relaxed));
    const unsigned int c = crew->order[taken];
    ikProblem* problem = crew->problem;
    const auto start = std::chrono::steady_clock::now();
    passOverChainWithConfiguration(problem, *crew->config, problem->chain[c].currentIteration, c,
                                   false, false);
    crew->passNanoseconds[c] = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() -
                                                             start)
            .count());
    if (crew->chainsDone.fetch_add(1, std::memory_order_acq_rel) + 1 == crew->parallelChains)
      crew->chainsDone.notify_one();
  }
}

void crewHelp(ikSolveCrew* crew) {
  unsigned int seen = 0;
  for (;;) {
    seen = crewWait(crew->phase, [seen](unsigned int now) { return now == seen; });
    if (seen == kCrewDone) return;
    crewWork(crew, seen);
  }
}

// The parallel chains of the problem, before the solve: the count stays as it
// is until the solve ends, while only the order changes between iterations.
void collectParallelChains(ikSolveCrew* crew) {
  unsigned int count = 0;
  for (unsigned int c = 0; c < chainsInUse(crew->problem); ++c)
    if (crew->problem->chain[c].parallel) crew->order[count++] = c;
  crew->parallelChains = count;
}

// The parallel chains, longest last pass first (at the start, most parts
// first). Called while no chain is handed out.
void orderParallelChains(ikSolveCrew* crew) {
  const ikProblem* problem = crew->problem;
  auto before = [crew, problem](unsigned int a, unsigned int b) {
    if (crew->passNanoseconds[a] != crew->passNanoseconds[b])
      return crew->passNanoseconds[a] > crew->passNanoseconds[b];
    return problem->chain[a].numberOfParts > problem->chain[b].numberOfParts;
  };
  // At most sixteen chains, sorted in place (a library sort may allocate).
  for (unsigned int i = 1; i < crew->parallelChains; ++i)
    for (unsigned int j = i; j > 0 && before(crew->order[j], crew->order[j - 1]); --j)
      std::swap(crew->order[j], crew->order[j - 1]);
}

// Passes on what the iteration before said, in chain order.
void crewPassOnMessages(ikSolveCrew* crew) {
  for (std::string& said : crew->pending) {
    crew->outbox.text += said;
    said.clear();
  }
  ikPassOnMessages(&crew->outbox, crew->problem->messages);
  ikHoldMessages(&crew->outbox);
}

// The iterations, on the leader.
void crewLead(ikSolveCrew* crew) {
  ikProblem* problem = crew->problem;
  const unsigned int chains = chainsInUse(problem);
  for (unsigned int iteration = 0; iteration < crew->config->iterations; ++iteration) {
    // A chain that could not start from the current values contributes nothing.
    for (unsigned int c = 0; c < chains; ++c) {
      crew->chainStarted[c] = refreshChainCopy(problem, c, iteration);
      if (crew->chainStarted[c] && !problem->chain[c].parallel)
        passOverChainWithConfiguration(problem, *crew->config, iteration, c, true, false);
    }
    orderParallelChains(crew);
    const unsigned int phase = iteration + 1;
    crew->chainsDone.store(0, std::memory_order_relaxed);
    crew->tickets.store(static_cast<std::uint64_t>(phase) << 32, std::memory_order_relaxed);
    crew->phase.store(phase, std::memory_order_release);
    crew->phase.notify_all();
    // While the helpers start, the iteration before is written out.
    crewPassOnMessages(crew);
    crewWork(crew, phase);
    const unsigned int all = crew->parallelChains;
    crewWait(crew->chainsDone, [all](unsigned int done) { return done < all; });
    for (unsigned int c = 0; c < chains; ++c) {
      crew->pending[c].swap(problem->chain[c].messages.text);
      problem->chain[c].messages.holding = false;
    }
    mergeParallelChainResults(problem, crew->chainStarted);
  }
  crewPassOnMessages(crew);
  crew->phase.store(kCrewDone, std::memory_order_release);
  crew->phase.notify_all();
}

// Creates the problem's pool. Kept out of line: inlined where the worker count
// is known to be small, g++ takes the pool's array allocation for an overflow.
[[gnu::noinline]] int createWorkerPool(ikProblem* problem, unsigned int workers) {
  return threadpoolCreate(&problem->threadPool, workers, iterateChainLossWorkerThread,
                          problem->workerContext);
}

}  // namespace

float calculateChainLoss(ikProblem* problem, unsigned int chainID, unsigned int partIDStart,
                         unsigned int economicTransformCalculation) {
  if (problem == nullptr || chainID >= chainsInUse(problem)) {
    std::fprintf(stderr, "\033[31mChain %u is invalid\n\033[0m", chainID);
    return kNotANumber;
  }
  ikChain& chain = problem->chain[chainID];
  ikMessages* out = &chain.messages;
  const unsigned int parts = partsInUse(chain);
  if (partIDStart >= parts) {
    ikSay(out, "\033[31mChain %u has  too few parts ( %u ) \n\033[0m", chainID,
          chain.numberOfParts);
    return kNotANumber;
  }

  const BVH_MotionCapture* mc = problem->mc;
  BVH_Transform* transform = chain.current2DProjectionTransform.get();
  const MotionBuffer* working = chain.currentSolution.get();
  int computed = mc != nullptr && transform != nullptr && holdsValues(working) &&
                 working->motion.size() >= mc->numberOfValuesPerFrame;
  if (computed) {
    // The economic load recomputes only what changed since the loads before
    // it; both give the bits of the plain loads.
    const std::vector<float>& values = working->motion;
    if (economicTransformCalculation) {
      computed = ikLoadChainTransformEconomically(mc, problem->renderer, values.data(),
                                                  values.size(), transform, &chain.evaluation);
    } else {
      computed = ikLoadChainTransform(mc, problem->renderer, values.data(), values.size(),
                                      transform, &chain.evaluation);
    }
  }
  if (!computed) {
    ikSay(out, "\033[31mCould not calculate transform for chain %u is invalid\n\033[0m",
          chainID);
    return kNotANumber;
  }

  const BVH_Transform* target = problem->bvhTarget2DProjectionTransform;
  BVHJointID joints[IK_PART_SLOTS];
  for (unsigned int p = 0; p < parts; ++p) joints[p] = chain.part[p].jID;
  const bool projected =
      target != nullptr && ikProjectChainJoints(mc, transform, problem->renderer,
                                                &chain.evaluation, joints, partIDStart, parts) != 0;
  if (!projected) {
    ikSay(out,
          "\033[31mCould not calculate transform projections to 2D for chain %u \n\033[0m",
          chainID);
    return kNotANumber;
  }

  float loss = 0.0f;
  unsigned int samples = 0;
  for (unsigned int p = partIDStart; p < parts; ++p) {
    const ikChainParts& part = chain.part[p];
    // A weight of exactly 1 leaves the importance's bits as they are.
    const float importance = part.jID < problem->targetJointWeights.size()
                                 ? part.jointImportance * problem->targetJointWeights[part.jID]
                                 : part.jointImportance;
    if (importance == 0.0f) continue;
    const float* source = transform->joint[part.jID].pos2D;
    const float* goal = target->joint[part.jID].pos2D;
    // A point at (0,0) has no position.
    if (source[0] == 0.0f && source[1] == 0.0f) continue;
    if (goal[0] == 0.0f && goal[1] == 0.0f) continue;
    loss += importance * getSquared2DPointDistance(source[0], source[1], goal[0], goal[1]);
    ++samples;
  }
  if (samples == 0) return kNotANumber;
  loss /= static_cast<float>(samples);
  const MotionBuffer* previous = problem->previousSolution.get();
  if (problem->previousSolutionPull > 0.0f && holdsValues(previous) &&
      previous->motion.size() == working->motion.size()) {
    float change = 0.0f;
    for (unsigned int p = partIDStart; p < parts; ++p) {
      const ikChainParts& part = chain.part[p];
      if (part.endEffector) continue;
      for (unsigned int m = part.mIDStart; m <= part.mIDEnd && m < previous->motion.size(); ++m) {
        const float step = working->motion[m] - previous->motion[m];
        change += step * step;
      }
    }
    loss += problem->previousSolutionPull * change;
  }
  return loss;
}

int examineSolutionAndKeepIfItIsBetter(ikProblem* problem, unsigned int iterationID,
                                       unsigned int chainID, unsigned int partID,
                                       unsigned int* mIDS, float* originalValues,
                                       float* bestValues, float* bestLoss, float spring,
                                       float* solutionToTest) {
  (void)iterationID;
  (void)originalValues;
  (void)spring;
  if (problem == nullptr || chainID >= chainsInUse(problem) || mIDS == nullptr ||
      bestValues == nullptr || bestLoss == nullptr || solutionToTest == nullptr)
    return 0;
  MotionBuffer* working = problem->chain[chainID].currentSolution.get();
  if (!holdsIndices(working, mIDS)) return 0;
  float* values = working->motion.data();
  const float remembered[3] = {values[mIDS[0]], values[mIDS[1]], values[mIDS[2]]};
  for (int i = 0; i < 3; ++i) values[mIDS[i]] = solutionToTest[i];
  const float loss = economicLoss(problem, chainID, partID);
  if (*bestLoss > loss) {
    *bestLoss = loss;
    for (int i = 0; i < 3; ++i) bestValues[i] = solutionToTest[i];
    return 1;
  }
  for (int i = 0; i < 3; ++i) values[mIDS[i]] = remembered[i];
  return 0;
}

float iteratePartLoss(ikProblem* problem, unsigned int iterationID, unsigned int chainID,
                      unsigned int partID, float lr, float maximumAcceptableStartingLoss,
                      unsigned int epochs, unsigned int tryMaintainingLocalOptima, float spring,
                      float gradientExplosionThreshold, char useSolutionHistory,
                      unsigned int verbose) {
  return descendPart(problem, iterationID, chainID, partID, lr, maximumAcceptableStartingLoss,
                     epochs, tryMaintainingLocalOptima, spring, gradientExplosionThreshold,
                     useSolutionHistory, verbose, true);
}

int iterateChainLoss(ikProblem* problem, unsigned int iterationID, unsigned int chainID, float lr,
                     float maximumAcceptableStartingLoss, unsigned int epochs,
                     unsigned int tryMaintainingLocalOptima, float spring,
                     float gradientExplosionThreshold, char useSolutionHistory,
                     unsigned int verbose) {
  return passOverChain(problem, iterationID, chainID, lr, maximumAcceptableStartingLoss, epochs,
                       tryMaintainingLocalOptima, spring, gradientExplosionThreshold,
                       useSolutionHistory, verbose, true, true);
}

int singleThreadedSolver(ikProblem* problem, ikConfiguration* ikConfig) {
  if (problem == nullptr || ikConfig == nullptr) return 0;
  const unsigned int chains = chainsInUse(problem);
  for (unsigned int iteration = 0; iteration < ikConfig->iterations; ++iteration) {
    for (unsigned int c = 0; c < chains; ++c) {
      if (!refreshChainCopy(problem, c, iteration)) continue;
      passOverChainWithConfiguration(problem, *ikConfig, iteration, c, true, true);
    }
  }
  for (unsigned int c = 0; c < chains; ++c) problem->chain[c].status = BVH_IK_FINISHED_EVERYTHING;
  return 1;
}

int multiThreadedSolver(ikProblem* problem, ikConfiguration* ikConfig) {
  if (problem == nullptr || ikConfig == nullptr) return 0;
  const unsigned int chains = chainsInUse(problem);

  unsigned int workers = 0;
  for (unsigned int c = 0; c < chains; ++c) {
    if (!problem->chain[c].parallel) continue;
    passIKContextToThread& context = problem->workerContext[workers];
    context.problem = problem;
    context.ikConfig = ikConfig;
    context.chainID = c;
    context.threadID = workers;
    ++workers;
  }

  workerPool& pool = problem->threadPool;
  if (!pool.initialized) {
    // The pool's waits test a cycle counter, so a worker that reaches its
    // first wait after the first release still runs that cycle: no pause is
    // needed before the first cycle.
    const int created = createWorkerPool(problem, workers);
    // The workers' greetings, in chain order.
    releaseChainMessages(problem);
    if (!created) return 0;
    ikSay(problem->messages, "Survived threadpool creation \n");
  } else if (pool.numberOfThreads != workers) {
    std::fprintf(stderr,
                 "\033[31mThe worker pool has %u workers for %u parallel chains\n\033[0m",
                 pool.numberOfThreads, workers);
    return 0;
  }

  if (ikConfig->iterations == 0) return 1;
  ikSolveCrew crew;
  crew.problem = problem;
  crew.config = ikConfig;
  crew.members = std::max(1u, std::min(workers, blockWorkerPoolAvailableCores()));
  collectParallelChains(&crew);
  ikHoldMessages(&crew.outbox);
  if (workers == 0) {
    crewLead(&crew);
    return 1;
  }
  // The whole solve is one cycle of the pool.
  if (!threadpoolMainThreadPrepareWorkForWorkers(&pool)) return 0;
  problem->crew = &crew;
  threadpoolMainThreadWaitForWorkersToFinish(&pool);
  problem->crew = nullptr;
  return 1;
}

void* iterateChainLossWorkerThread(void* arg) {
  threadContext* thread = static_cast<threadContext*>(arg);
  auto* contexts = static_cast<passIKContextToThread*>(thread->argumentToPass);
  // The greeting waits in the chain's record until the pool has started.
  const passIKContextToThread& start = contexts[thread->threadID];
  ikMessages* greeting = nullptr;
  if (start.problem != nullptr && start.chainID < IK_MAXIMUM_CHAINS) {
    greeting = &start.problem->chain[start.chainID].messages;
    ikHoldMessages(greeting);
  }
  ikSay(greeting, "Thread-%u: Started..!\n", thread->threadID);
  ikSay(greeting, "Chain-%u: Started..!\n", start.chainID);
  threadpoolWorkerInitialWait(thread);
  while (threadpoolWorkerLoopCondition(thread)) {
    // The context is read anew every cycle: a later solve of the same problem
    // may hand over another configuration.
    const passIKContextToThread& context = contexts[thread->threadID];
    ikSolveCrew* crew = context.problem != nullptr ? context.problem->crew : nullptr;
    if (crew != nullptr) {
      const unsigned int arrival = crew->arrivals.fetch_add(1, std::memory_order_relaxed);
      if (arrival == 0) {
        crewLead(crew);
      } else if (arrival < crew->members) {
        crewHelp(crew);
      }
    } else if (context.problem != nullptr && context.ikConfig != nullptr &&
               context.chainID < IK_MAXIMUM_CHAINS) {
      const ikChain& chain = context.problem->chain[context.chainID];
      passOverChainWithConfiguration(context.problem, *context.ikConfig, chain.currentIteration,
                                     context.chainID, false, false);
    }
    threadpoolWorkerLoopEnd(thread);
  }
  return nullptr;
}
