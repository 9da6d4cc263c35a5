// The inverse-kinematics problem model: declaring chains and parts by joint
// name, limits and estimated errors, broadcasting a solution, printing and
// releasing a problem.
#include "MotionCaptureLoader/ik/bvh_inverseKinematics.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "MotionCaptureLoader/bvh_loader_invariants.h"

namespace {

// Returns a slot to its unused state. Dropping the transform makes openChainForPart allocate a new
// one for the next part, which matters when the problem is then built for another skeleton.
void resetChain(ikChain& chain) {
  chain.parallel = 0;
  chain.currentIteration = 0;
  chain.status = BVH_IK_UNINITIALIZED;
  chain.permissionToStart = 0;
  chain.terminate = 0;
  chain.threadIsSpawned = 0;
  chain.initialError = 0;
  chain.previousError = 0;
  chain.currentError = 0;
  chain.encounteredAdoptedBest = 0;
  chain.encounteredNumberOfNaNsAtStart = 0;
  chain.encounteredExplodingGradients = 0;
  chain.encounteredWorseSolutionsThanPrevious = 0;
  chain.jobID = 0;
  chain.groupID = 0;
  chain.numberOfParts = 0;
  for (ikChainParts& part : chain.part) part = ikChainParts{};
  chain.currentSolution.reset();
  chain.current2DProjectionTransform.reset();
  ikForgetChainEvaluation(&chain.evaluation);
}

void printChainLimit() {
  std::fprintf(stderr, "\033[31mReached limit of maximum chains.. (%d) \n\033[0m",
               static_cast<int>(IK_MAXIMUM_CHAINS));
}

void printPartLimit() {
  std::fprintf(stderr, "\033[31mReached limit of maximum parts of the chain.. (%d) \n\033[0m",
               static_cast<int>(IK_MAXIMUM_PARTS));
}

// The refusal shared by the operations that address one part.
bool partIndexAccepted(unsigned int chainID, unsigned int partID) {
  // The bounds are the capacity of the record, not the parts added so far, so the caller must pass
  // the index of a part that exists.
  if (chainID >= IK_MAXIMUM_CHAINS) {
    printChainLimit();
    return false;
  }
  if (partID >= IK_MAXIMUM_PARTS) {
    printPartLimit();
    return false;
  }
  return true;
}

// The pointer refers to the name stored in the capture and is good only while that name is
// unchanged. An invalid joint gives "?", so viewProblem can still print its line.
const char* jointNameOf(const BVH_MotionCapture* mc, BVHJointID jID) {
  if (!bvh_isValidJoint(mc, jID)) return "?";
  return mc->jointHierarchy[jID].jointName.c_str();
}

}  // namespace

// A failed allocation comes back as a null pointer with a message, not as an exception, so the
// caller has to test the result.
std::unique_ptr<ikProblem> allocateEmptyIKProblem() {
  std::unique_ptr<ikProblem> problem(new (std::nothrow) ikProblem());
  if (problem == nullptr) {
    std::fprintf(stderr, "Failed to allocate memory for our IK Problem..\n");
  }
  return problem;
}

int resetIKProblem(ikProblem* problem) {
  if (problem == nullptr) return 0;
  // A pool that runs would be left without its record: stop it first.
  threadpoolDestroy(&problem->threadPool);
  problem->threadPool = workerPool{};
  // The capture is only referred to, so the pointer is simply forgotten, while the solution
  // buffers that follow are released.
  problem->mc = nullptr;
  problem->renderer = nullptr;
  problem->previousSolution.reset();
  problem->initialSolution.reset();
  problem->currentSolution.reset();
  problem->bvhTarget2DProjectionTransform = nullptr;
  problem->targetJointWeights = {};
  problem->previousSolutionPull = 0;
  problem->numberOfChains = 0;
  problem->numberOfJobs = 0;
  // Covers every slot, not just the counted ones: a chain given up while being built can leave a
  // transform and parts beyond numberOfChains.
  for (ikChain& chain : problem->chain) resetChain(chain);
  problem->nearCutoffPlane = 0;
  problem->nearCutoffPlaneDeclared = 0;
  for (passIKContextToThread& context : problem->workerContext) context = passIKContextToThread{};
  problem->crew = nullptr;
  for (ikScratchTransform& slot : problem->scratch) slot = ikScratchTransform{};
  std::memset(problem->problemDescription, 0, sizeof(problem->problemDescription));
  return 1;
}

namespace {

// Steps shared by the two ways of adding a part, before the joint is known:
// the limits of the record, the chain's header and its transform.
bool openChainForPart(ikProblem* problem, BVH_MotionCapture* mc, unsigned int groupID,
                      unsigned int jobID, unsigned int chainID, unsigned int partID) {
  // Both indices are tested before the record is touched. The work below happens before the joint
  // is looked up, so an add that fails on its joint has still rewritten the chain's header and, at
  // part 0, cleared the skip marks; numberOfParts is unchanged in that case.
  if (chainID >= IK_MAXIMUM_CHAINS) {
    printChainLimit();
    return false;
  }
  if (partID >= IK_MAXIMUM_PARTS) {
    printPartLimit();
    return false;
  }

  // The chain's header is set again by every add, so a builder sets
  // `parallel` only once the chain's last part is in.
  ikChain& chain = problem->chain[chainID];
  chain.groupID = groupID;
  chain.jobID = jobID;
  // Each add replaces the chain's buffer with a new copy of the initial solution. That solution
  // therefore has to be in place before the parts are added; without it the chain has no buffer of
  // its own.
  chain.currentSolution.reset();
  if (problem->initialSolution != nullptr) {
    chain.currentSolution = mallocNewMotionBufferAndCopy(mc, problem->initialSolution.get());
  }
  chain.status = BVH_IK_NOTSTARTED;
  chain.permissionToStart = 0;
  chain.parallel = 0;

  // The skip marks select every joint the chain's loss projects: the first
  // part of a chain clears them, and each part adds its joint and ancestors.
  // Clearing them on every add would leave only the last part's joints
  // computed, and the other parts would silently drop out of the loss.
  if (chain.current2DProjectionTransform == nullptr)
    chain.current2DProjectionTransform = bvh_newZeroedTransform();
  BVH_Transform* transform = chain.current2DProjectionTransform.get();
  // The order of the tests matters: the marks are cleared only once the transform is allocated for
  // this skeleton and the joint count is known to fit.
  if (transform == nullptr || !bvh_allocateTransform(mc, transform) ||
      mc->jointHierarchySize > BVH_TRANSFORM_MAX_JOINTS ||
      (partID == 0 && !bvh_markAllJointsAsUselessInTransform(mc, transform))) {
    std::fprintf(stderr, "\033[31mCould not allocate transforms needed for chain (%u/%d) \n\033[0m",
                 chainID, static_cast<int>(IK_MAXIMUM_CHAINS));
    return false;
  }
  return true;
}

// The part itself, once its joint is known (`partName` names it in messages).
int fillPart(ikProblem* problem, BVH_MotionCapture* mc, BVHJointID jID, const char* partName,
             float importance, int isEndEffector, unsigned int* chainID, unsigned int* partID,
             char forceSpecificMIDs, BVHMotionChannelID mIDStart, BVHMotionChannelID mIDEnd) {
  // Both indices were checked by openChainForPart, which has to run first; it also provides the
  // transform marked below.
  ikChain& chain = problem->chain[*chainID];
  // A joint's projected position is built from the transforms of its ancestors, so they have to be
  // computed along with it.
  bvh_markJointAndParentsAsUsefulInTransform(mc, chain.current2DProjectionTransform.get(), jID);

  ikChainParts& part = chain.part[*partID];
  // A slot can be used again, for example when a dropped chain's number goes to the next one, so
  // the marks of the earlier part are cleared.
  part.limits = 0;
  part.evaluated = 0;
  part.jID = jID;
  part.jointImportance = importance;
  part.endEffector = static_cast<unsigned char>(isEndEffector != 0);
  // An end effector is something to reach, not something to change. Its range of 0 to 0 is only a
  // filler, so readers must look at endEffector before the range, or value 0 would seem to belong
  // to the part.
  if (isEndEffector) {
    part.mIDStart = 0;
    part.mIDEnd = 0;
  } else if (forceSpecificMIDs) {
    // The forced range is taken as given, both ends included. The caller answers for its fit
    // within the frame, as rotates() in the fit does with its test of the offset.
    part.mIDStart = mIDStart;
    part.mIDEnd = mIDEnd;
  } else {
    if (mIDStart > mc->numberOfValuesPerFrame || mIDEnd > mc->numberOfValuesPerFrame) {
      std::fprintf(stderr,
                   "\033[31mBug detected on joint %s (chain id %u / part id %u), coordinates out "
                   "of mID limits..\n\033[0m",
                   partName, *chainID, *partID);
      return 0;
    }
    const unsigned int channels = mc->jointHierarchy[jID].loadedChannels;
    // The range includes both ends: a joint with three channels at offset 6 gets mIDs 6 to 8.
    part.mIDStart = mc->jointToMotionLookup[jID].jointMotionOffset;
    part.mIDEnd = part.mIDStart + channels - 1;  // unsigned: a joint without channels wraps
    // This is only reported. A joint with six channels at offset 0 prints the messages and is
    // still added, with mIDs 0 to 5, and the call succeeds.
    if (channels != 3 && channels != 0) {
      std::fprintf(stderr,
                   "\033[31mBug detected on joint %s (chain id %u / part id %u), coordinates to "
                   "regress are != 3 and not zero..\n\033[0m",
                   partName, *chainID, *partID);
      std::fprintf(stderr, "\033[31mAutomatically assigned mID Start: %u\n\033[0m", part.mIDStart);
      std::fprintf(stderr, "\033[31mAutomatically assigned mID End: %u\n\033[0m", part.mIDEnd);
    }
  }

  *partID += 1;
  // The count follows the caller's index, so parts have to be added in order from 0; an add at a
  // lower index shortens the chain. The index moves on only here, so after a failed add it still
  // names the same slot.
  chain.numberOfParts = *partID;
  return 1;
}

}  // namespace

// Adds a part for a joint given by name, ignoring case, and tries the alternate name if the first
// isn't found; the alternate may be null. Returns 1 with *partID advanced, or 0 with it unchanged.
// groupID, jobID and chainID are only read, so the caller moves on to the next chain by changing
// them itself.
int addNewPartToChainProblem(ikProblem* problem, BVH_MotionCapture* mc, const char* partName,
                             const char* alternatePartName, float importance, int isEndEffector,
                             unsigned int* groupID, unsigned int* jobID, unsigned int* chainID,
                             unsigned int* partID, char forceSpecificMIDs,
                             BVHMotionChannelID mIDStart, BVHMotionChannelID mIDEnd) {
  if (problem == nullptr || mc == nullptr || partName == nullptr || groupID == nullptr ||
      jobID == nullptr || chainID == nullptr || partID == nullptr) {
    std::fprintf(stderr, "\033[31maddNewPartToChainProblem: incomplete arguments\n\033[0m");
    return 0;
  }
  if (!openChainForPart(problem, mc, *groupID, *jobID, *chainID, *partID)) return 0;

  BVHJointID jID = 0;
  int found = bvh_getJointIDFromJointNameNocase(mc, partName, &jID);
  if (!found && alternatePartName != nullptr) {
    found = bvh_getJointIDFromJointNameNocase(mc, alternatePartName, &jID);
  }
  if (!found) {
    bvh_printBVH(mc);
    std::fprintf(stderr, "\033[31mNo %s in armature..\n\033[0m", partName);
    if (alternatePartName != nullptr) {
      std::fprintf(stderr, "\033[31mAlso checked for the alternate %s name in armature..\n\033[0m",
                   alternatePartName);
    }
    return 0;
  }
  return fillPart(problem, mc, jID, partName, importance, isEndEffector, chainID, partID,
                  forceSpecificMIDs, mIDStart, mIDEnd);
}

// Does the same for a joint whose index is already known, skipping the name lookup. It suits
// joints found by walking the hierarchy, such as the finger joints of the fit, whose names the
// caller doesn't know beforehand.
int addJointToChainProblem(ikProblem* problem, BVH_MotionCapture* mc, BVHJointID jID,
                           float importance, int isEndEffector, unsigned int* groupID,
                           unsigned int* jobID, unsigned int* chainID, unsigned int* partID,
                           char forceSpecificMIDs, BVHMotionChannelID mIDStart,
                           BVHMotionChannelID mIDEnd) {
  if (problem == nullptr || mc == nullptr || groupID == nullptr || jobID == nullptr ||
      chainID == nullptr || partID == nullptr) {
    std::fprintf(stderr, "\033[31maddJointToChainProblem: incomplete arguments\n\033[0m");
    return 0;
  }
  if (!openChainForPart(problem, mc, *groupID, *jobID, *chainID, *partID)) return 0;
  // Has to come before the call below, which indexes the hierarchy to get the joint's name.
  if (!bvh_isValidJoint(mc, jID)) {
    std::fprintf(stderr, "\033[31mNo joint %u in armature..\n\033[0m", jID);
    return 0;
  }
  return fillPart(problem, mc, jID, mc->jointHierarchy[jID].jointName.c_str(), importance,
                  isEndEffector, chainID, partID, forceSpecificMIDs, mIDStart, mIDEnd);
}

int addLimitsToPartOfChain(ikProblem* problem, BVH_MotionCapture* /*mc*/, unsigned int chainID,
                           unsigned int partID, float minimumX, float maximumX, float minimumY,
                           float maximumY, float minimumZ, float maximumZ) {
  if (problem == nullptr) return 0;
  if (!partIndexAccepted(chainID, partID)) return 0;
  ikChainParts& part = problem->chain[chainID].part[partID];
  // fillPart clears this flag, so limits must be declared after the part is added. The add has
  // already advanced the caller's counter, so the part just added is at that counter minus 1.
  part.limits = 1;
  // The arguments come as X, Y, Z but are stored as Z, X, Y: minimums of -10, -20 and -30 for X, Y
  // and Z are kept as -30, -10, -20.
  part.minimumLimitMID[0] = minimumZ;
  part.minimumLimitMID[1] = minimumX;
  part.minimumLimitMID[2] = minimumY;
  part.maximumLimitMID[0] = maximumZ;
  part.maximumLimitMID[1] = maximumX;
  part.maximumLimitMID[2] = maximumY;
  return 1;
}

int addEstimatedMAEToPartOfChain(ikProblem* problem, BVH_MotionCapture* /*mc*/,
                                 unsigned int chainID, unsigned int partID, float mAE_X,
                                 float mAE_Y, float mAE_Z) {
  if (problem == nullptr) return 0;
  if (!partIndexAccepted(chainID, partID)) return 0;
  ikChainParts& part = problem->chain[chainID].part[partID];
  // The flag lets a declared error of zero be told from one that was never declared.
  part.maeDeclared = 1;
  // Stored in the same Z, X, Y order as the limits: errors of 1, 2 and 3 for X, Y and Z become 3,
  // 1, 2.
  part.mAE[0] = mAE_Z;
  part.mAE[1] = mAE_X;
  part.mAE[2] = mAE_Y;
  return 1;
}

// Gives the problem and its counted chains the same starting pose by copying into buffers that
// must already exist; previousSolution isn't touched. A failure returns at once without undoing
// anything, so the buffers copied before it hold the new solution and the later ones still hold
// the old.
int updateProblemSolutionToAllChains(ikProblem* problem, MotionBuffer* updatedSolution) {
  if (problem == nullptr) {
    std::fprintf(stderr, "updateProblemSolutionToAllChains: No Problem\n");
    return 0;
  }
  if (updatedSolution == nullptr) {
    std::fprintf(stderr, "updateProblemSolutionToAllChains: No updated solution\n");
    return 0;
  }
  if (problem->currentSolution == nullptr) {
    std::fprintf(stderr, "updateProblemSolutionToAllChains: No currentSolution\n");
    return 0;
  }
  if (problem->initialSolution == nullptr) {
    std::fprintf(stderr, "updateProblemSolutionToAllChains: No initialSolution\n");
    return 0;
  }
  if (!copyMotionBuffer(problem->currentSolution.get(), updatedSolution)) {
    std::fprintf(stderr, "updateProblemSolutionToAllChains: Failed updating currentSolution\n");
    return 0;
  }
  if (!copyMotionBuffer(problem->initialSolution.get(), updatedSolution)) {
    std::fprintf(stderr, "updateProblemSolutionToAllChains: Failed updating initialSolution\n");
    return 0;
  }
  // Guards the indexing below. The problem's own two solutions are already updated by this point,
  // even when the count is refused.
  if (problem->numberOfChains > IK_MAXIMUM_CHAINS) {
    std::fprintf(stderr, "updateProblemSolutionToAllChains: Too many chains.. %u/%d \n",
                 problem->numberOfChains, static_cast<int>(IK_MAXIMUM_CHAINS));
    return 0;
  }
  for (unsigned int chainID = 0; chainID < problem->numberOfChains; chainID++) {
    // This buffer was made by openChainForPart, and only if initialSolution was set while the
    // chain's parts were being added.
    if (!copyMotionBuffer(problem->chain[chainID].currentSolution.get(), updatedSolution)) {
      std::fprintf(stderr,
                   "updateProblemSolutionToAllChains: Failed updating currentSolution for chain "
                   "%u\n",
                   chainID);
      return 0;
    }
  }
  return 1;
}

// Releases the solutions and scratch transforms and stops the workers, but doesn't free the
// problem itself. The chain count, the parts and the chains' projection transforms stay as they
// are; resetIKProblem is what clears those.
int cleanProblem(ikProblem* problem) {
  if (problem == nullptr) {
    std::fprintf(stderr, "Cannot clean null problem\n");
    return 0;
  }
  freeMotionBuffer(problem->previousSolution);
  freeMotionBuffer(problem->initialSolution);
  freeMotionBuffer(problem->currentSolution);
  if (problem->numberOfChains > IK_MAXIMUM_CHAINS) {
    std::fprintf(stderr, "Cannot clean problem with overflowing number of chains %u/%d \n",
                 problem->numberOfChains, static_cast<int>(IK_MAXIMUM_CHAINS));
    return 0;
  }
  for (unsigned int chainID = 0; chainID < problem->numberOfChains; chainID++) {
    ikChain& chain = problem->chain[chainID];
    chain.currentSolution.reset();
    chain.terminate = 1;
    chain.threadIsSpawned = 0;
  }
  for (ikScratchTransform& slot : problem->scratch) slot = ikScratchTransform{};
  // A pool whose creation failed part-way still has workers waiting: they are
  // stopped and joined as well (the destroy leaves an uncreated pool alone).
  if (problem->threadPool.workerPoolIDs != nullptr) {
    // A pool that can't be destroyed is reported, but the call still returns 1.
    if (!threadpoolDestroy(&problem->threadPool)) {
      std::fprintf(stderr, "Failed deleting IK thread pool\n");
    }
  }
  return 1;
}

int viewProblem(ikProblem* problem) {
  if (problem == nullptr) return 0;
  // A piece a part: the whole view is handed on at once.
  ikMessages kept;
  ikMessages* text = ikMessagesKeptFor(problem->messages, &kept);
  ikSay(text, "\n\n\n\n");
  ikSay(text, "The IK problem \033[32m\"%s\"\033[0m we want to solve \n",
        problem->problemDescription);
  ikSay(text, "is ultimately divided into %u kinematic chains\n", problem->numberOfChains);
  // A count above the number of slots is cut so that the loop stays within them; the line printed
  // before it still shows the uncut count. The parts of each chain are treated the same way.
  const unsigned int chains =
      problem->numberOfChains < IK_CHAIN_SLOTS ? problem->numberOfChains : IK_CHAIN_SLOTS;
  for (unsigned int chainID = 0; chainID < chains; chainID++) {
    const ikChain& chain = problem->chain[chainID];
    ikSay(text, "\033[32mChain %u has %u parts : \033[0m", chainID, chain.numberOfParts);
    const unsigned int parts =
        chain.numberOfParts < IK_PART_SLOTS ? chain.numberOfParts : IK_PART_SLOTS;
    for (unsigned int partID = 0; partID < parts; partID++) {
      const ikChainParts& part = chain.part[partID];
      // The filler range of an end effector would read as a real one, so it isn't printed.
      if (part.endEffector) {
        ikSay(text, "jID(%s/%u)->EndEffector ", jointNameOf(problem->mc, part.jID),
              part.jID);
      } else {
        ikSay(text, "jID(%s/%u)->mID(%u to %u) ", jointNameOf(problem->mc, part.jID),
              part.jID, part.mIDStart, part.mIDEnd);
      }
    }
    ikSay(text, "\n");
  }
  // Text gathered in the local record has to be handed on before that record goes out of scope. If
  // ikMessagesKeptFor returned another record, the pieces went there directly and nothing is left
  // to pass on.
  if (text == &kept) ikPassOnMessages(&kept, problem->messages);
  return 1;
}

// A null configuration is accepted and prints just the two ruled lines.
void printIkConfiguration(ikConfiguration* ikConfig) {
  std::fprintf(stderr, "ikConfig ---------------\n");
  if (ikConfig != nullptr) {
    std::fprintf(stderr, "learningRate = %f \n", static_cast<double>(ikConfig->learningRate));
    std::fprintf(stderr, "maximumAcceptableStartingLoss = %f \n",
                 static_cast<double>(ikConfig->maximumAcceptableStartingLoss));
    std::fprintf(stderr, "iterations = %u \n", ikConfig->iterations);
    std::fprintf(stderr, "epochs = %u \n", ikConfig->epochs);
    std::fprintf(stderr, "considerPreviousSolution = %u \n", ikConfig->considerPreviousSolution);
    std::fprintf(stderr, "tryMaintainingLocalOptima = %u \n", ikConfig->tryMaintainingLocalOptima);
    std::fprintf(stderr, "spring = %f \n", static_cast<double>(ikConfig->spring));
    std::fprintf(stderr, "gradientExplosionThreshold = %f \n",
                 static_cast<double>(ikConfig->gradientExplosionThreshold));
    std::fprintf(stderr, "dumpScreenshots = %u \n", ikConfig->dumpScreenshots);
    std::fprintf(stderr, "verbose = %u \n", ikConfig->verbose);
    // Going through unsigned char keeps a negative stored value small: -1 prints as 255, not as
    // 4294967295.
    std::fprintf(
        stderr, "dontUseSolutionHistory = %u \n",
        static_cast<unsigned int>(static_cast<unsigned char>(ikConfig->dontUseSolutionHistory)));
    // Prints the version held in the configuration beside the one compiled in, so a mismatch
    // between the two shows.
    std::fprintf(stderr, "ikVersion = %f ( bin %f ) \n", static_cast<double>(ikConfig->ikVersion),
                 static_cast<double>(IK_VERSION));
  }
  std::fprintf(stderr, "------------------------\n");
}
