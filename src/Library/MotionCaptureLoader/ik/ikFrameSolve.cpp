/*
 * Takes one frame's pose through an inverse kinematics solve and decides what the caller gets
 * back. The starting root is first brought in front of the camera, the values go to the solver,
 * and its answer is then weighed against earlier frames, as a whole and chain by chain, by pixel
 * distance to a 2D target. Each weighing runs forward kinematics into a scratch transform,
 * projects it and compares it with the target's stored projections, which must be filled
 * beforehand. With several threads, 3D errors and drawings overlap other work, but their messages
 * are held and handed on in the single-threaded order.
 */
#include "MotionCaptureLoader/ik/ikFrameSolve.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "MotionCaptureLoader/calculate/bvh_project.h"
#include "MotionCaptureLoader/export/atomicFile.h"
#include "MotionCaptureLoader/export/bvh_export.h"
#include "MotionCaptureLoader/export/bvh_to_svg.h"
#include "MotionCaptureLoader/ik/ikClock.h"
#include "MotionCaptureLoader/ik/ikPointDistance.h"
#include "MotionCaptureLoader/ik/ikSolver.h"

namespace {

bool holdsValues(const MotionBuffer* buffer) {
  return buffer != nullptr && !buffer->motion.empty();
}

// A pose the forward kinematics can read: at least one frame's worth of values.
bool holdsPose(const BVH_MotionCapture* mc, const MotionBuffer* buffer) {
  // A frame size of zero is refused, since any non-empty buffer would then pass the size test.
  // Longer buffers are accepted.
  return mc != nullptr && holdsValues(buffer) && mc->numberOfValuesPerFrame > 0 &&
         buffer->motion.size() >= mc->numberOfValuesPerFrame;
}

// Exactly (0, 0) stands for a joint without a 2D position, so both coordinates have to be zero:
// (0, 12) still counts as a point.
bool isOrigin2D(const float* point) { return point[0] == 0.0f && point[1] == 0.0f; }

// A transform in its zero-filled state. It is half a megabyte, so it lives
// on the heap; null (with a message) when it cannot be allocated.
BVHTransformPointer zeroedTransform(ikMessages* out = nullptr) {
  BVHTransformPointer transform = bvh_newZeroedTransform();
  if (transform == nullptr)
    ikSay(out, "\033[31mCould not allocate a transform for the IK measurements\n\033[0m");
  return transform;
}

// The slot's transform in its zero-filled state (made the first time, with a
// message when it cannot be); it is then used for `mc` alone.
BVH_Transform* zeroedTransform(ikScratchTransform& slot, const BVH_MotionCapture* mc,
                               ikMessages* out = nullptr) {
  if (slot.transform == nullptr) {
    slot.transform = zeroedTransform(out);
    if (slot.transform == nullptr) return nullptr;
  } else {
    // The count passed here is that of the slot's previous use, so it must be read before the
    // assignment below replaces it.
    bvh_clearUsedTransform(slot.transform.get(), slot.jointsUsed);
  }
  // Capped at the transform's capacity. Without a capture no joint counts as used.
  slot.jointsUsed = mc != nullptr ? std::min(mc->jointHierarchySize, BVH_TRANSFORM_MAX_JOINTS) : 0;
  return slot.transform.get();
}

// Forward kinematics of a pose into the slot's transform, zero-filled first;
// null when either fails.
BVH_Transform* transformOfPose(const BVH_MotionCapture* mc, const MotionBuffer* pose,
                               ikScratchTransform& slot) {
  // The pose is checked before the slot is touched, so a refused pose leaves the slot's earlier
  // contents as they were.
  if (!holdsPose(mc, pose)) return nullptr;
  BVH_Transform* transform = zeroedTransform(slot, mc);
  if (transform == nullptr) return nullptr;
  if (!bvh_loadTransformForMotionBuffer(mc, pose->motion.data(), transform, 1)) return nullptr;
  // The slot keeps ownership: the pointer is good until the slot goes away, and its contents until
  // the slot's next use.
  return transform;
}

// Forward kinematics of a pose for the joints of the chains from startChain
// to endChain and their ancestors, the only joints their comparison projects:
// the skip marks leave every other joint out, and the joints computed get the
// bits a whole load gives them.
BVH_Transform* transformOfChains(const BVH_MotionCapture* mc, const MotionBuffer* pose,
                                 const ikProblem* problem, unsigned int startChain,
                                 unsigned int endChain, ikScratchTransform& slot) {
  if (!holdsPose(mc, pose)) return nullptr;
  BVH_Transform* transform = zeroedTransform(slot, mc);
  // The order matters: every joint is first marked as left out, the loop below then brings back
  // the chains' joints with their ancestors, and the load at the end follows those marks.
  if (transform == nullptr || !bvh_allocateTransform(mc, transform) ||
      !bvh_markAllJointsAsUselessInTransform(mc, transform))
    return nullptr;
  const unsigned int chains =
      problem->numberOfChains < IK_MAXIMUM_CHAINS ? problem->numberOfChains : IK_MAXIMUM_CHAINS;
  // endChain is included, and the number of chains bounds the walk as well: chains 2 to 7 of a
  // problem with 5 chains visit 2, 3 and 4.
  for (unsigned int c = startChain; c <= endChain && c < chains; ++c) {
    const ikChain& chain = problem->chain[c];
    for (unsigned int p = 0; p < chain.numberOfParts && p < IK_MAXIMUM_PARTS; ++p)
      bvh_markJointAndParentsAsUsefulInTransform(mc, transform, chain.part[p].jID);
  }
  if (!bvh_loadTransformForMotionBuffer(mc, pose->motion.data(), transform, 1)) return nullptr;
  return transform;
}

// The mean 3D distance of two poses, computed in transforms of its own.
float mean3DDistance(ikMessages* out, BVH_MotionCapture* mc, simpleRenderer* renderer,
                     int useAllJoints, BVHMotionChannelID onlyConsiderChildrenOfThisJoint,
                     float* sourceMotionBuffer, BVH_Transform* bvhSourceTransform,
                     float* targetMotionBuffer, BVH_Transform* bvhTargetTransform);

// The 3D error of a pose, in the problem's two transforms for it.
bool measure3D(ikMessages* out, BVH_MotionCapture* mc, simpleRenderer* renderer,
               MotionBuffer* pose, MotionBuffer* groundTruth, float* result, ikProblem* problem) {
  // Each false return leaves *result as the caller set it. A true one may still carry the 0 that
  // mean3DDistance gives when a projection fails.
  if (!holdsPose(mc, pose) || !holdsPose(mc, groundTruth)) return false;
  BVH_Transform* source = zeroedTransform(problem->scratch[IK_SCRATCH_ERROR_POSE], mc, out);
  BVH_Transform* target = zeroedTransform(problem->scratch[IK_SCRATCH_ERROR_TRUTH], mc, out);
  if (source == nullptr || target == nullptr) return false;
  // Two lines a joint: they are handed on in one piece.
  ikMessages lines;
  // Lines go either to the local record or directly to the caller's, and there is something to
  // pass on afterwards in the first case alone.
  ikMessages* to = ikMessagesKeptFor(out, &lines);
  *result = mean3DDistance(to, mc, renderer, 1, 0, pose->motion.data(), source,
                           groundTruth->motion.data(), target);
  if (to == &lines) ikPassOnMessages(&lines, out);
  return true;
}

// Work of the frame solve that may run beside it: what it says is kept and
// handed on by finish(), where the solve running it at once would have said
// it. Beside the solve (on a thread of its own) it may only read what the
// solve reads as well, and write what nothing else reads before finish().
class SideWork {
 public:
  SideWork() { ikHoldMessages(&said); }
  // The running thread holds this object's address, so the object can be neither copied nor
  // replaced.
  SideWork(const SideWork&) = delete;
  SideWork& operator=(const SideWork&) = delete;
  // Covers early returns too: destroying a std::thread that is still joinable ends the process,
  // and the work writes to `said` until it is done.
  ~SideWork() { wait(); }

  template <typename Work>
  void start(bool beside, Work work) {
    // Assigning to a thread that is still joinable would end the process, so earlier work is
    // joined first.
    wait();
    if (beside) {
      try {
        thread = std::thread([this, work = std::move(work)] { work(&said); });
        return;
      } catch (const std::system_error&) {
        // No thread to be had: the work runs here.
      }
    }
    // Run here, the work is over when start() returns, and finish() merely hands on what it said.
    work(&said);
  }
  // May be called when nothing was started: there is then no thread to join and no message to hand
  // on.
  void finish(ikMessages* out) {
    wait();
    ikPassOnMessages(&said, out);
    // Returns the record to the state the constructor gave it, ready for another start().
    ikHoldMessages(&said);
  }

 private:
  void wait() {
    // A thread never started or already joined is not joinable, so waiting twice does no harm.
    if (thread.joinable()) thread.join();
  }
  ikMessages said;
  std::thread thread;
};

void sayNotWritten(ikMessages* out, const char* filename) {
  ikSay(out, "\033[31mCould not write %s\n\033[0m", filename);
}

void writeSnapshot(ikMessages* out, const char* filename, BVH_MotionCapture* mc,
                   const BVH_Transform* transform, simpleRenderer* renderer) {
  // A drawing that cannot be written is reported and otherwise ignored, so it does not change the
  // outcome of a solve.
  if (!dumpBVHToSVGFrame(filename, mc, transform, 0, renderer)) sayNotWritten(out, filename);
}

// The snapshot of the target, which depends on nothing the solve changes:
// with several threads its document is formatted beside the solve, and its
// file written beside the measurements after it, once the solve lets it
// (allowWriting): files are written one at a time (the file writer watches
// one temporary file), and the solve writes none of its own from the moment
// it lets the target's be written until that one is done (finishTargetSnapshot).
struct TargetSnapshot {
  // When the solve returns early, the work may still be waiting for permission. This body runs
  // before the members are destroyed, so the join in SideWork's destructor finds a worker that can
  // end.
  ~TargetSnapshot() { allowWriting(); }
  void allowWriting() {
    // The release pairs with the acquire in the work's wait: what was written before the
    // permission is visible after it. The store comes before the wake-up, and one wake-up is
    // enough because there is a single waiter.
    writingAllowed.store(true, std::memory_order_release);
    writingAllowed.notify_one();
  }
  // Set when the drawing was handed to `work`. finishTargetSnapshot reads it to choose between
  // ending that work and drawing the target itself.
  bool beside = false;
  std::atomic<bool> writingAllowed{false};
  SideWork work;  // the last member: joined before the others go
};

void startTargetSnapshot(TargetSnapshot* snapshot, bool beside, const BVH_MotionCapture* mc,
                         const BVH_Transform* target, const simpleRenderer* renderer) {
  // If one of the three pointers is null nothing is started, and finishTargetSnapshot goes through
  // writeSnapshot instead.
  snapshot->beside = beside && mc != nullptr && target != nullptr && renderer != nullptr;
  if (!snapshot->beside) return;
  // The work shares the flag through its address, so the snapshot object has to outlive it.
  std::atomic<bool>* allowed = &snapshot->writingAllowed;
  snapshot->work.start(true, [allowed, mc, target, renderer](ikMessages* said) {
    std::string document;
    bvh_formatSVGFrame(document, mc, target, 0, renderer);
    // Blocks while the flag is false. If permission came during the formatting, this returns at
    // once, so the two may happen in either order.
    allowed->wait(false, std::memory_order_acquire);
    const char* filename = "target.svg";
    if (atomicFileWriteWhole(filename, document) != 1) sayNotWritten(said, filename);
  });
}

// Where one thread writes the target's snapshot: it is written (or, beside,
// its writing ends) and what it says is handed on.
void finishTargetSnapshot(TargetSnapshot* snapshot, ikMessages* out, BVH_MotionCapture* mc,
                          const BVH_Transform* target, simpleRenderer* renderer) {
  if (!snapshot->beside) {
    writeSnapshot(out, "target.svg", mc, target, renderer);
    return;
  }
  // Permission has to precede finish(), which joins: the other way round, the join would wait for
  // a worker that waits for the flag. Granting it a second time changes nothing.
  snapshot->allowWriting();
  snapshot->work.finish(out);
}

// `format` takes the six values.
void printSixValues(ikMessages* out, const char* format, const MotionBuffer* buffer)
    __attribute__((format(printf, 2, 0)));
void printSixValues(ikMessages* out, const char* format, const MotionBuffer* buffer) {
  // A buffer with fewer than six values prints nothing at all, not a shortened line.
  if (buffer == nullptr || buffer->motion.size() < 6) return;
  const std::vector<float>& v = buffer->motion;
  ikSay(out, format, v[0], v[1], v[2], v[3], v[4], v[5]);
}

bool jointIsSelected(const BVH_MotionCapture* mc, BVHJointID jID) {
  // An empty selection selects every joint. Otherwise a joint beyond the end of the list counts as
  // not selected: with 3 entries, joint 5 is left out.
  if (mc->selectedJoints.empty()) return true;
  return jID < mc->selectedJoints.size() && mc->selectedJoints[jID] != 0;
}

unsigned int jointsOf(const BVH_MotionCapture* mc) {
  // A hierarchy can be larger than the fixed joint array of a transform, and loops over both must
  // stop at the smaller.
  return std::min(mc->jointHierarchySize, BVH_TRANSFORM_MAX_JOINTS);
}

}  // namespace

namespace {

// Projects the source here but takes the target's pos2D as it finds it, so the caller must have
// projected the target before. A result of 0 has three readings: a perfect match, no joint to
// compare, or a failed projection. The solve below therefore does not treat 0 as a measured error.
float mean2DDistance(ikMessages* out, BVH_MotionCapture* mc, simpleRenderer* renderer,
                     int useAllJoints, BVHMotionChannelID onlyConsiderChildrenOfThisJoint,
                     BVH_Transform* bvhSourceTransform, BVH_Transform* bvhTargetTransform,
                     unsigned int verbose) {
  if (verbose) ikSay(out, "\nmeanBVH2DDistance\n");
  if (mc == nullptr || bvhSourceTransform == nullptr || bvhTargetTransform == nullptr) return 0;
  if (!bvh_projectTo2D(mc, bvhSourceTransform, renderer, 0, 0)) return 0;

  float sum = 0.0f;
  unsigned int samples = 0;
  const unsigned int joints = jointsOf(mc);
  for (BVHJointID jID = 0; jID < joints; ++jID) {
    // A nonzero useAllJoints overrides both the selection and the parent filter here, whereas the
    // 3D measure keeps the selection in force.
    if (!useAllJoints && (!jointIsSelected(mc, jID) ||
                          mc->jointHierarchy[jID].parentJoint != onlyConsiderChildrenOfThisJoint))
      continue;
    const float* source = bvhSourceTransform->joint[jID].pos2D;
    const float* target = bvhTargetTransform->joint[jID].pos2D;
    // A skipped joint leaves the sample count alone too, so it does not pull the mean down:
    // distances 3 and 5 beside one joint without a projection give 8 / 2 = 4.
    if (isOrigin2D(source) || isOrigin2D(target)) continue;
    const float distance = get2DPointDistance(source[0], source[1], target[0], target[1]);
    if (verbose) {
      ikSay(out, "src(%0.1f,%0.1f)->tar(%0.1f,%0.1f) : ", source[0], source[1],
            target[0], target[1]);
      ikSay(out, "2D %s distance = %0.1f\n", mc->jointHierarchy[jID].jointName.c_str(),
            distance);
    }
    sum += distance;
    ++samples;
  }
  if (verbose) ikSay(out, "\n");
  return samples > 0 ? sum / static_cast<float>(samples) : 0.0f;
}

}  // namespace

float meanBVH2DDistance(BVH_MotionCapture* mc, simpleRenderer* renderer, int useAllJoints,
                        BVHMotionChannelID onlyConsiderChildrenOfThisJoint,
                        BVH_Transform* bvhSourceTransform, BVH_Transform* bvhTargetTransform,
                        unsigned int verbose) {
  return mean2DDistance(nullptr, mc, renderer, useAllJoints, onlyConsiderChildrenOfThisJoint,
                        bvhSourceTransform, bvhTargetTransform, verbose);
}

namespace {

float mean3DDistance(ikMessages* out, BVH_MotionCapture* mc, simpleRenderer* renderer,
                     int useAllJoints, BVHMotionChannelID onlyConsiderChildrenOfThisJoint,
                     float* sourceMotionBuffer, BVH_Transform* bvhSourceTransform,
                     float* targetMotionBuffer, BVH_Transform* bvhTargetTransform) {
  // Tested first, so a missing target gives NaN even when other arguments are missing as well.
  // Those alone give 0.
  if (targetMotionBuffer == nullptr) return std::numeric_limits<float>::quiet_NaN();
  if (mc == nullptr || sourceMotionBuffer == nullptr || bvhSourceTransform == nullptr ||
      bvhTargetTransform == nullptr)
    return 0;
  // Both transforms are computed here from their motion values, so the caller need not load them,
  // and whatever they held is replaced.
  if (!performPointProjectionsForMotionBuffer(mc, bvhSourceTransform, sourceMotionBuffer, renderer,
                                              0, 0) ||
      !performPointProjectionsForMotionBuffer(mc, bvhTargetTransform, targetMotionBuffer, renderer,
                                              0, 0))
    return 0;

  float sum = 0.0f;
  unsigned int samples = 0;
  const unsigned int joints = jointsOf(mc);
  for (BVHJointID jID = 0; jID < joints; ++jID) {
    // Applies even when useAllJoints is set, which lifts just the parent filter on the next line.
    if (!jointIsSelected(mc, jID)) continue;
    if (!useAllJoints && mc->jointHierarchy[jID].parentJoint != onlyConsiderChildrenOfThisJoint)
      continue;
    const float* source = bvhSourceTransform->joint[jID].pos3D;
    const float* target = bvhTargetTransform->joint[jID].pos3D;
    // The test is on the target alone: a source joint at the origin is still measured.
    if (target[0] == 0.0f && target[1] == 0.0f && target[2] == 0.0f) continue;
    const float distance =
        get3DPointDistance(source[0], source[1], source[2], target[0], target[1], target[2]);
    ikSay(out, "src(%0.1f,%0.1f,%0.1f)->tar(%0.1f,%0.1f,%0.1f) : ", source[0], source[1],
          source[2], target[0], target[1], target[2]);
    ikSay(out, " %s distance^2 = %0.1f\n", mc->jointHierarchy[jID].jointName.c_str(),
          distance);
    sum += distance;
    ++samples;
  }
  return samples > 0 ? sum / static_cast<float>(samples) : 0.0f;
}

}  // namespace

float meanBVH3DDistance(BVH_MotionCapture* mc, simpleRenderer* renderer, int useAllJoints,
                        BVHMotionChannelID onlyConsiderChildrenOfThisJoint,
                        float* sourceMotionBuffer, BVH_Transform* bvhSourceTransform,
                        float* targetMotionBuffer, BVH_Transform* bvhTargetTransform) {
  return mean3DDistance(nullptr, mc, renderer, useAllJoints, onlyConsiderChildrenOfThisJoint,
                        sourceMotionBuffer, bvhSourceTransform, targetMotionBuffer,
                        bvhTargetTransform);
}

// Depth is the third value of the root and is negative in front of the camera, so a pose is too
// near when values[2] > -closest. With the plane at 100, a depth of -40 is corrected and one of
// -250 is kept. The result is 1 whether or not something was changed, and 0 when the inputs cannot
// be used.
int ensureInitialPositionIsInFrustrum(ikProblem* problem, simpleRenderer* renderer,
                                      MotionBuffer* solution, MotionBuffer* previousSolution) {
  if (renderer == nullptr || !holdsValues(solution) || !holdsValues(previousSolution)) return 0;
  if (solution->motion.size() < 3 || previousSolution->motion.size() < 3) return 0;
  // A plane declared by the problem takes precedence over this default.
  float closest = IK_DEFAULT_NEAR_CUTOFF_PLANE;
  if (problem != nullptr && problem->nearCutoffPlaneDeclared) closest = problem->nearCutoffPlane;

  ikMessages* out = problem != nullptr ? problem->messages : nullptr;
  std::vector<float>& values = solution->motion;
  const std::vector<float>& previous = previousSolution->motion;
  if (values[2] > -closest) {
    ikSay(out, "\033[31mWarning: Detected pose behind camera! ..\n\033[0m");
    // The earlier root is taken only if it lies beyond the plane itself. Three values are all that
    // was checked above, so the copy is also bounded by both sizes.
    if (previous[2] < -closest) {
      ikSay(out, "\033[32mFixed using previous frame ! ..\n\033[0m");
      // The root's position and rotation.
      for (std::size_t i = 0; i < 6 && i < values.size() && i < previous.size(); ++i)
        values[i] = previous[i];
    }
    // Tested again because the previous frame may have been no help.
    if (values[2] > -closest) {
      // Just the depth is replaced, so the root keeps its sideways position and its rotation.
      values[2] = IK_PUSH_BACK_DEPTH;
      ikSay(out,
            "\033[31mWarning: ensureInitialPositionIsInFrustrum will push solution back to "
            "%f ..\n\033[0m",
            values[2]);
    }
  }
  return 1;
}

// Judges each chain from startChain to endChain, both included, by its importance-weighted squared
// pixel distance to the target, and copies the chain's values from the second solution where that
// one is closer. Both transforms must already hold the chains' 3D positions, and the target its
// projections. The transforms are not computed again after a copy, so later chains are judged on
// the poses as they came in, and the caller has to reload before measuring the mixed result.
void compareChainsAndAdoptBest(BVH_MotionCapture* mc, simpleRenderer* renderer, ikProblem* problem,
                               unsigned int startChain, unsigned int endChain,
                               ikConfiguration* ikConfig, MotionBuffer* currentSolution,
                               MotionBuffer* checkIfItIsBetterSolution,
                               BVH_Transform* bvhCurrentTransform,
                               BVH_Transform* bvhCheckIfItIsBetterTransform,
                               BVH_Transform* bvhTargetTransform) {
  if (!holdsValues(currentSolution) || !holdsValues(checkIfItIsBetterSolution)) return;
  if (problem == nullptr || mc == nullptr || bvhCurrentTransform == nullptr ||
      bvhCheckIfItIsBetterTransform == nullptr || bvhTargetTransform == nullptr)
    return;
  ikMessages* out = problem->messages;
  // Values are copied from index to same index, which needs both buffers laid out alike.
  if (currentSolution->motion.size() != checkIfItIsBetterSolution->motion.size()) {
    ikSay(out, "compareChainsAndAdoptBest: Cannot operate on different size chains..\n");
    return;
  }
  // Both ends are checked before any chain is handled, so a refused range changes no value.
  if (startChain >= problem->numberOfChains || endChain >= problem->numberOfChains ||
      problem->numberOfChains > IK_MAXIMUM_CHAINS) {
    ikSay(out,
          "\033[31mcompareChainsAndAdoptBest: Cannot operate on a chain [%u-%u] out of "
          "limits[%u]..\n\033[0m",
          startChain, endChain, problem->numberOfChains);
    return;
  }
  const unsigned int verbose = ikConfig != nullptr ? ikConfig->verbose : 0;
  const std::size_t size = currentSolution->motion.size();

  for (unsigned int chainID = startChain; chainID <= endChain; ++chainID) {
    ikChain& chain = problem->chain[chainID];
    const unsigned int parts =
        chain.numberOfParts < IK_MAXIMUM_PARTS ? chain.numberOfParts : IK_MAXIMUM_PARTS;
    float currentSum = 0.0f;
    float candidateSum = 0.0f;
    // Counted per chain. From the first failure on, the chain's remaining parts are still
    // projected but add to neither sum, and the comparison uses what was gathered before it.
    unsigned int failedProjections = 0;
    for (unsigned int p = 0; p < parts; ++p) {
      const ikChainParts& part = chain.part[p];
      if (!bvh_projectJIDTo2D(mc, bvhCurrentTransform, renderer, part.jID, 0, 0))
        ++failedProjections;
      if (!bvh_projectJIDTo2D(mc, bvhCheckIfItIsBetterTransform, renderer, part.jID, 0, 0))
        ++failedProjections;
      if (failedProjections > 0) continue;
      const float* target = bvhTargetTransform->joint[part.jID].pos2D;
      // Without a target position the part says nothing about either pose and is left out of both
      // sums.
      if (isOrigin2D(target)) continue;
      const float* current = bvhCurrentTransform->joint[part.jID].pos2D;
      const float* candidate = bvhCheckIfItIsBetterTransform->joint[part.jID].pos2D;
      if (!isOrigin2D(current))
        currentSum += part.jointImportance *
                      getSquared2DPointDistance(current[0], current[1], target[0], target[1]);
      if (!isOrigin2D(candidate))
        candidateSum += part.jointImportance *
                        getSquared2DPointDistance(candidate[0], candidate[1], target[0], target[1]);
    }

    // Strictly greater, so a tie keeps the current values, as do two empty sums. With an
    // importance of 2, a current joint off by (3, 4) pixels gives 2 * 25 = 50 and a candidate off
    // by (1, 0) gives 2, so the candidate's values are taken.
    if (currentSum > candidateSum) {
      ++chain.encounteredAdoptedBest;
      if (verbose)
        ikSay(out, "\033[31mcompareChainsAndAdoptBest: Chain %u came out worse\n\033[0m",
              chainID);
      for (unsigned int p = 0; p < parts; ++p) {
        const ikChainParts& part = chain.part[p];
        // An end effector counts in the sums above, but no values are copied for it.
        if (part.endEffector) continue;
        const std::size_t first = part.mIDStart;
        // The last of the three indices must fit: with 60 values a part may start at 57 but not at
        // 58. The sum is made in size_t, so a large start cannot wrap in 32 bits.
        if (first + 2 >= size) {
          viewProblem(problem);
          ikSay(out,
                "\033[31mBUG: compareChainsAndAdoptBest: Incorrect chain mIDS for chain %u "
                "part %u\n\033[0m",
                chainID, p);
          ikSay(out, "\033[31mmIDS[0]=%u mIDS[1]=%u mIDS[2]=%u\n\033[0m", part.mIDStart,
                part.mIDStart + 1, part.mIDStart + 2);
          // Leaves out this part alone. The chain's other parts are still copied.
          continue;
        }
        for (std::size_t k = 0; k < 3; ++k)
          currentSolution->motion[first + k] = checkIfItIsBetterSolution->motion[first + k];
      }
    }
  }
}

// Loads both solutions and lets compareChainsAndAdoptBest mix them into currentSolution, while
// previousSolution is just read. A result of 1 means that both poses could be computed, not that
// anything was adopted.
int ensureFinalProposedSolutionIsBetterInParts(BVH_MotionCapture* mc, simpleRenderer* renderer,
                                               const char* label, ikProblem* problem,
                                               unsigned int startChain, unsigned int endChain,
                                               ikConfiguration* ikConfig,
                                               MotionBuffer* currentSolution,
                                               MotionBuffer* previousSolution,
                                               BVH_Transform* bvhTargetTransform) {
  (void)label;
  if (!holdsValues(currentSolution) || !holdsValues(previousSolution) ||
      bvhTargetTransform == nullptr)
    return 0;
  // Without a problem there is nothing to compare (and no transforms to do it in).
  if (problem == nullptr) return holdsPose(mc, currentSolution) && holdsPose(mc, previousSolution);
  // Both poses are needed at the same time, hence two slots. They hold valid positions for the
  // chains of this range and their ancestors, not for the whole body.
  BVH_Transform* current =
      transformOfChains(mc, currentSolution, problem, startChain, endChain,
                        problem->scratch[IK_SCRATCH_CHAINS_CURRENT]);
  BVH_Transform* previous =
      transformOfChains(mc, previousSolution, problem, startChain, endChain,
                        problem->scratch[IK_SCRATCH_CHAINS_OTHER]);
  if (current == nullptr || previous == nullptr) return 0;
  compareChainsAndAdoptBest(mc, renderer, problem, startChain, endChain, ikConfig, currentSolution,
                            previousSolution, current, previous, bvhTargetTransform);
  return 1;
}

// `solution` is both the starting pose and the result. The four error pointers may be null, and a
// figure that cannot be measured leaves its target as the caller set it. A result of 0 means a
// missing input or a failed copy into the problem, and the solver has not run then.
int approximateBodyFromMotionBufferUsingInverseKinematics(
    BVH_MotionCapture* mc, simpleRenderer* renderer, ikProblem* problem, ikConfiguration* ikConfig,
    MotionBuffer* penultimateSolution, MotionBuffer* previousSolution, MotionBuffer* solution,
    MotionBuffer* groundTruth, BVH_Transform* bvhTargetTransform, unsigned int useMultipleThreads,
    float* initialMAEInPixels, float* finalMAEInPixels, float* initialMAEInMM,
    float* finalMAEInMM) {
  // These refusals go straight to stderr, as the message record belongs to the problem, which may
  // itself be missing.
  if (problem == nullptr) {
    std::fprintf(stderr, "\033[31mNo problem provided for IK..\n\033[0m");
    return 0;
  }
  if (bvhTargetTransform == nullptr) {
    std::fprintf(stderr, "\033[31mNo target transform, can't do IK..\n\033[0m");
    return 0;
  }
  if (!holdsValues(solution)) {
    std::fprintf(stderr, "\033[31mNo initial solution provided for IK..\n\033[0m");
    return 0;
  }
  if (ikConfig == nullptr) {
    std::fprintf(stderr, "\033[31mNo configuration provided for IK..\n\033[0m");
    return 0;
  }
  // The comparison is exact, so the caller must fill ikVersion from IK_VERSION itself. A mismatch
  // ends the process instead of returning.
  if (ikConfig->ikVersion != IK_VERSION) {
    // The process ends here: what the problem's record holds comes first.
    ikReleaseMessages(problem->messages);
    std::fprintf(stderr,
                 "\033[31mFatal: IK Version mismatch for configuration structure (%0.2f vs %0.2f ) "
                 "..\n\033[0m",
                 ikConfig->ikVersion, IK_VERSION);
    std::fprintf(stderr,
                 "\033[31mThere is something wrong with your setup, halting execution..\n\033[0m");
    std::exit(0);
  }
  ikMessages* out = problem->messages;

  // The time reported at the end covers the measurements and drawings as well as the solver.
  const unsigned long startTime = GetTickCountMicrosecondsIK();
  const bool useHistory = !ikConfig->dontUseSolutionHistory;

  // A problem whose first chain starts below the root cannot move the root.
  if (problem->chain[0].part[0].jID != 0) {
    if (ikConfig->verbose)
      ikSay(out, "\033[31m%s problem, Not running initial position frustrum check\n\033[0m",
            problem->problemDescription);
  } else if (useHistory) {
    // Must come before the solution is handed to the chains below, so that they start from the
    // corrected root. Its result is not needed: 0 means that the pose was left as it is.
    ensureInitialPositionIsInFrustrum(problem, renderer, solution, previousSolution);
  }

  // The problem borrows this pointer and still holds it after the return, so the caller must keep
  // the target alive while the problem uses it.
  problem->bvhTarget2DProjectionTransform = bvhTargetTransform;
  if (!updateProblemSolutionToAllChains(problem, solution)) {
    ikSay(out, "\033[31mFailed broadcasting current solution to all chains\n\033[0m");
    return 0;
  }
  // Copied whether or not the history is in use, so a failure here ends the solve in both cases.
  if (!copyMotionBuffer(problem->previousSolution.get(), previousSolution)) {
    ikSay(out, "\033[31mFailed copying previous solution to problem\n\033[0m");
    return 0;
  }

  // With several threads, the measurements and drawings that do not depend on
  // each other run side by side; each says what it says where one thread
  // would. The target's drawing depends on nothing the solve changes.
  const bool beside = useMultipleThreads != 0;
  TargetSnapshot targetSnapshot;
  if (ikConfig->dumpScreenshots)
    startTargetSnapshot(&targetSnapshot, beside, mc, bvhTargetTransform, renderer);

  // One slot serves the starting pose and later the solved one: the measurements of the first must
  // be over before the second is loaded.
  ikScratchTransform& solutionSlot = problem->scratch[IK_SCRATCH_SOLUTION];
  BVH_Transform* solutionTransform =
      transformOfPose(mc, problem->initialSolution.get(), solutionSlot);
  // A starting pose that cannot be computed costs the initial figures and drawing, but the solve
  // still goes ahead.
  if (solutionTransform != nullptr) {
    if (initialMAEInPixels != nullptr)
      *initialMAEInPixels = mean2DDistance(out, mc, renderer, 1, 0, solutionTransform,
                                              bvhTargetTransform, 0);
    SideWork initialError;
    // measure3D loads its poses into two scratch slots of its own, which leaves solutionTransform
    // free for the drawing below in the meantime.
    if (initialMAEInMM != nullptr && groundTruth != nullptr)
      initialError.start(beside, [mc, renderer, problem, groundTruth,
                                  initialMAEInMM](ikMessages* said) {
        measure3D(said, mc, renderer, problem->initialSolution.get(), groundTruth, initialMAEInMM,
                  problem);
      });
    // Held back so that the drawing's messages follow those of the error measurement, whichever
    // ends first.
    ikMessages drawingSaid;
    ikHoldMessages(&drawingSaid);
    if (ikConfig->dumpScreenshots)
      writeSnapshot(&drawingSaid, "initial.svg", mc, solutionTransform, renderer);
    // Joined before the solver receives the problem, whose starting solution and scratch slots the
    // measurement uses.
    initialError.finish(out);
    ikPassOnMessages(&drawingSaid, out);
  }

  if (useMultipleThreads) {
    multiThreadedSolver(problem, ikConfig);
  } else {
    singleThreadedSolver(problem, ikConfig);
  }
  // The solver leaves its answer in the problem, and from here on `solution` is what gets
  // compared, corrected and returned.
  copyMotionBuffer(solution, problem->currentSolution.get());
  // No file of the solve's own is written from here to the target's.
  targetSnapshot.allowWriting();

  if (ikConfig->verbose && holdsValues(problem->initialSolution.get())) {
    printSixValues(out, "Initial Position/Location was %0.2f,%0.2f,%0.2f %0.2f,%0.2f,%0.2f\n",
                   problem->initialSolution.get());
    if (useHistory && holdsValues(previousSolution))
      printSixValues(out, "Previous Position/Location was %0.2f,%0.2f,%0.2f %0.2f,%0.2f,%0.2f\n",
                     previousSolution);
    printSixValues(out, "Final Position/Location was %0.2f,%0.2f,%0.2f %0.2f,%0.2f,%0.2f\n", solution);
  }

  // Tells whether solutionTransform holds a computed pose. The final comparisons and the
  // solution's drawing depend on it.
  bool finalComputed = false;
  // Declared outside the block that starts it, because it keeps running during the drawings and is
  // joined after them.
  SideWork finalError;
  // Reached when the starting pose gave no transform, which gives the solved pose a chance of its
  // own.
  if (solutionTransform == nullptr) solutionTransform = zeroedTransform(solutionSlot, mc, out);
  if (solutionTransform != nullptr && holdsPose(mc, solution)) {
    // The measurements below go over the whole body, so no joint may be left out of this load.
    bvh_markAllJointsAsUsefullInTransform(mc, solutionTransform);
    finalComputed =
        bvh_loadTransformForMotionBuffer(mc, solution->motion.data(), solutionTransform, 1) != 0;
  }
  if (finalComputed) {
    const float solvedMAEInPixels =
        mean2DDistance(out, mc, renderer, 1, 0, solutionTransform, bvhTargetTransform, 0);
    // The fall-back to the whole previous pose hangs on these conditions: it is not tried when the
    // caller asks for no final pixel figure. An error of 0 skips it too, being either unbeatable
    // or not measured.
    if (finalMAEInPixels != nullptr && solvedMAEInPixels != 0.0f && useHistory) {
      BVH_Transform* previous = transformOfPose(mc, problem->previousSolution.get(),
                                                problem->scratch[IK_SCRATCH_PREVIOUS]);
      if (previous != nullptr) {
        const float previousMAEInPixels =
            mean2DDistance(out, mc, renderer, 1, 0, previous, bvhTargetTransform, 0);
        if (previousMAEInPixels < solvedMAEInPixels && ikConfig->considerPreviousSolution) {
          ikSay(out,
                "\033[31mAfter all this work we where not smart enough to understand that "
                "previous solution was better all along..\n\033[0m");
          // Replaces the whole pose, root included. solutionTransform still describes the solver's
          // answer until it is loaded again further down.
          copyMotionBuffer(solution, previousSolution);
        }
      }
    }

    // Chains 0 and 1 place the root; the limbs' chains follow them.
    const bool hasLimbChains = problem->numberOfChains > 2;
    // The last index is included by the comparison: 7 chains give the range 2 to 6. With two
    // chains or fewer the 0 is not used.
    const unsigned int lastChain = hasLimbChains ? problem->numberOfChains - 1 : 0;
    // The sizes are compared here because the chain comparison copies by index and refuses buffers
    // of different length.
    if (hasLimbChains && useHistory && holdsValues(previousSolution) &&
        previousSolution->motion.size() == solution->motion.size())
      ensureFinalProposedSolutionIsBetterInParts(mc, renderer, "Previous", problem, 2, lastChain,
                                                 ikConfig, solution, previousSolution,
                                                 bvhTargetTransform);
    // Runs on what the previous comparison left, so an older chain has to beat the better of the
    // solved and the previous one. If a chain scores 30 solved, 20 previous and 25 penultimate,
    // the previous values stay.
    if (hasLimbChains && useHistory && holdsValues(penultimateSolution) &&
        penultimateSolution->motion.size() == solution->motion.size())
      ensureFinalProposedSolutionIsBetterInParts(mc, renderer, "Penultimate", problem, 2, lastChain,
                                                 ikConfig, solution, penultimateSolution,
                                                 bvhTargetTransform);

    // The figures and the snapshot are those of the values returned: the
    // fall-backs above may have replaced some of what the solver found.
    finalComputed =
        bvh_loadTransformForMotionBuffer(mc, solution->motion.data(), solutionTransform, 1) != 0;
    if (finalComputed && finalMAEInPixels != nullptr)
      *finalMAEInPixels =
          mean2DDistance(out, mc, renderer, 1, 0, solutionTransform, bvhTargetTransform, 0);
    // Nothing changes `solution` after this point, so the measurement can read it beside the
    // drawings. It loads the pose itself and does not need solutionTransform.
    if (finalMAEInMM != nullptr && groundTruth != nullptr)
      finalError.start(beside, [mc, renderer, solution, groundTruth, finalMAEInMM,
                                problem](ikMessages* said) {
        measure3D(said, mc, renderer, solution, groundTruth, finalMAEInMM, problem);
      });
  }

  // The drawings may be done before the error measurement, so their messages wait until its own
  // are handed on.
  ikMessages drawingsSaid;
  ikHoldMessages(&drawingsSaid);
  if (ikConfig->dumpScreenshots) {
    // Beside, the solution's document is formatted while the target's file
    // may still be written, and its file written after that one.
    const bool solutionFormattedFirst =
        targetSnapshot.beside && finalComputed && mc != nullptr && renderer != nullptr;
    std::string solutionDocument;
    if (solutionFormattedFirst)
      bvh_formatSVGFrame(solutionDocument, mc, solutionTransform, 0, renderer);
    // Ends the target's writing before the solution's file is begun, on both paths.
    finishTargetSnapshot(&targetSnapshot, &drawingsSaid, mc, bvhTargetTransform, renderer);
    if (solutionFormattedFirst) {
      if (atomicFileWriteWhole("solution.svg", solutionDocument) != 1)
        sayNotWritten(&drawingsSaid, "solution.svg");
    } else if (finalComputed) {
      writeSnapshot(&drawingsSaid, "solution.svg", mc, solutionTransform, renderer);
    }
  }
  // The work writes through the caller's finalMAEInMM, so it has to be joined before the function
  // returns. Its messages go out ahead of the drawings'.
  finalError.finish(out);
  ikPassOnMessages(&drawingsSaid, out);

  const unsigned long endTime = GetTickCountMicrosecondsIK();
  // No line break follows, so the prefix joins the next message and the line starts with "MTIK".
  if (useMultipleThreads) ikSay(out, "MT");
  ikSay(out, "IK %lu μsec|%s|lr=%0.3f|maxStartLoss=%0.1f|Iterations=%u|epochs=%u\n",
        endTime - startTime, problem->problemDescription, ikConfig->learningRate,
        ikConfig->maximumAcceptableStartingLoss, ikConfig->iterations, ikConfig->epochs);
  // Success means that the solver was run. Figures or drawings that could not be made do not turn
  // it into a failure.
  return 1;
}

// Continues the step from a to b once more, value by value: 10 and then 12 give 14. Rotations are
// treated like other numbers, without wrapping, so 350 and 358 give 366.
int extrapolateSolution(MotionBuffer* a, MotionBuffer* b, MotionBuffer* extrapolated) {
  if (!holdsValues(a) || !holdsValues(b) || !holdsValues(extrapolated)) return 0;
  // The output is not resized here, so the caller must size it like the inputs beforehand.
  if (a->motion.size() != b->motion.size() || b->motion.size() != extrapolated->motion.size())
    return 0;
  for (std::size_t i = 0; i < extrapolated->motion.size(); ++i)
    extrapolated->motion[i] = b->motion[i] + (b->motion[i] - a->motion[i]);
  return 1;
}

// Tries the chains' values at zero and keeps the zeros of a chain unless its original values fit
// the target better. Changes currentSolution in place.
int springToZeroParts(BVH_MotionCapture* mc, simpleRenderer* renderer, ikProblem* problem,
                      unsigned int startChain, unsigned int endChain, ikConfiguration* ikConfig,
                      MotionBuffer* currentSolution, BVH_Transform* bvhTargetTransform) {
  std::fprintf(stderr, "\033[32mspringToZeroParts running \n\033[0m");
  if (problem == nullptr || !holdsPose(mc, currentSolution) || bvhTargetTransform == nullptr)
    return 0;
  // Taken before anything is zeroed: it is the pose to compare against and the source of the
  // values put back.
  MotionBuffer kept = *currentSolution;
  const unsigned int chains =
      problem->numberOfChains < IK_MAXIMUM_CHAINS ? problem->numberOfChains : IK_MAXIMUM_CHAINS;
  std::vector<float>& values = currentSolution->motion;
  // All chains of the range are zeroed before any is judged, so each one is measured with the
  // others at zero as well.
  for (unsigned int c = startChain; c <= endChain && c < chains; ++c) {
    const ikChain& chain = problem->chain[c];
    for (unsigned int p = 0; p < chain.numberOfParts && p < IK_MAXIMUM_PARTS; ++p) {
      const ikChainParts& part = chain.part[p];
      if (part.endEffector) continue;
      for (std::size_t k = 0; k < 3; ++k) {
        const std::size_t mID = static_cast<std::size_t>(part.mIDStart) + k;
        // A part that reaches past the end of the buffer is zeroed as far as the buffer goes.
        if (mID < values.size()) values[mID] = 0.0f;
      }
    }
  }
  // Local slots, freed on return, so the problem's own scratch transforms are left alone.
  ikScratchTransform zeroedSlot, originalSlot;
  BVH_Transform* zeroed = transformOfPose(mc, currentSolution, zeroedSlot);
  BVH_Transform* original = transformOfPose(mc, &kept, originalSlot);
  if (zeroed == nullptr || original == nullptr) {
    *currentSolution = kept;
    return 0;
  }
  // The zeroed pose takes the current role and the original that of the challenger. A chain
  // scoring 40 at zero and 25 before gets its old values back, while at 25 against 25 the zeros
  // stay.
  compareChainsAndAdoptBest(mc, renderer, problem, startChain, endChain, ikConfig, currentSolution,
                            &kept, zeroed, original, bvhTargetTransform);
  return 1;
}
