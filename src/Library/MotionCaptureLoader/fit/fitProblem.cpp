/*
 * Builds the body problem through prepareDefaultBodyProblem and then extends it with small chains
 * that turn each wrist and toe joint toward the joints below it. For each such joint, below()
 * collects candidate targets and appendChain() feeds them to an AddedChain, whose close() either
 * counts the finished chain or empties its slot. The added chains are numbered after the body's
 * own, so the body problem has to be built first. A chain that can't be completed is left out
 * without failing the build.
 */
#include "MotionCaptureLoader/fit/fitProblem.h"

#include <optional>

#include "MotionCaptureLoader/ik/hardcodedProblems_inverseKinematics.h"
#include "MotionCaptureLoader/keypoints/bodyStructure.h"

namespace {

// How far below the wrist (the toe joint) the joints that turn it reach.
constexpr unsigned int kFingerDepth = 2;

// A chain being appended to the problem.
struct AddedChain {
  ikProblem* problem;
  BVH_MotionCapture* mc;
  unsigned int chainID;
  // addJointToChainProblem advances this through its address, so it is both the next free part
  // slot and the number of parts added so far.
  unsigned int partID = 0;
  unsigned int groupID = 0, jobID = 0;
  bool failed = false;
  bool anyValues = false, anyTarget = false;

  // A joint with three rotation values and nothing else.
  bool rotates(BVHJointID jID) const {
    // All three values must lie inside the frame: with 60 values per frame, 57 is the last offset
    // accepted.
    return jID < mc->jointHierarchySize && jID < mc->jointToMotionLookup.size() &&
           mc->jointHierarchy[jID].loadedChannels == 3 &&
           !mc->jointHierarchy[jID].hasPositionalChannels &&
           mc->jointToMotionLookup[jID].jointMotionOffset + 3u <= mc->numberOfValuesPerFrame;
  }
  void values(BVHJointID jID) {
    // Keeps a slot free for at least one target, since close() drops a chain without one.
    if (partID + 1 >= IK_MAXIMUM_PARTS || !rotates(jID)) return;
    const BVHMotionChannelID first = mc->jointToMotionLookup[jID].jointMotionOffset;
    // The failure sticks, so one refused part discards the whole chain. The forced range is
    // inclusive: an offset of 30 gives values 30 to 32.
    failed |= addJointToChainProblem(problem, mc, jID, 1.0f, 0, &groupID, &jobID, &chainID,
                                     &partID, 1, first, first + 2) == 0;
    anyValues = true;
  }
  void target(BVHJointID jID, const std::vector<unsigned char>& keypointed) {
    if (partID >= IK_MAXIMUM_PARTS || jID >= keypointed.size() || !keypointed[jID]) return;
    failed |= addJointToChainProblem(problem, mc, jID, 1.0f, 1, &groupID, &jobID, &chainID,
                                     &partID, 0, 0, 0) == 0;
    anyTarget = true;
  }
  // Declares the chain when it has values and a target; otherwise takes its
  // parts back.
  void close() {
    if (!failed && anyValues && anyTarget && partID > 0) {
      problem->chain[chainID].parallel = 0;
      // Until the count is raised, the slot lies outside the chains that loops over the problem
      // visit.
      problem->numberOfChains = chainID + 1;
    } else {
      problem->chain[chainID].numberOfParts = 0;
    }
  }
};

void appendChain(ikProblem* problem, BVH_MotionCapture* mc,
                 const std::vector<unsigned char>& keypointed, BVHJointID moved,
                 const std::vector<std::optional<BVHJointID>>& targets) {
  if (problem->numberOfChains >= IK_MAXIMUM_CHAINS) return;
  // The first uncounted slot. A chain that close() dropped didn't raise the count, so the next
  // call takes the same slot again.
  AddedChain chain{problem, mc, problem->numberOfChains};
  chain.values(moved);
  for (const std::optional<BVHJointID>& jID : targets)
    if (jID) chain.target(*jID, keypointed);
  chain.close();
}

// The joints below `jID`, `depth` levels deep, end sites included.
void below(const BVH_MotionCapture* mc, BVHJointID jID, unsigned int depth,
           std::vector<std::optional<BVHJointID>>* out) {
  if (depth == 0) return;
  // A joint recorded as its own parent is skipped, or it would be listed among its own
  // descendants. With a depth of 2 the list holds children and grandchildren, each child directly
  // before its own children.
  for (BVHJointID child = 0; child < mc->jointHierarchySize; ++child)
    if (child != jID && mc->jointHierarchy[child].parentJoint == jID) {
      out->push_back(child);
      below(mc, child, depth - 1, out);
    }
}

}  // namespace

bool fitBuildProblem(ikProblem* problem, BVH_MotionCapture* mc, simpleRenderer* renderer,
                     MotionBuffer* previousSolution, MotionBuffer* solution,
                     BVH_Transform* target, const std::vector<unsigned char>& keypointed,
                     std::string* error) {
  if (!prepareDefaultBodyProblem(problem, mc, renderer, previousSolution, solution, target)) {
    *error = "the skeleton cannot carry the body problem the fit solves";
    return false;
  }
  const bvhBodyStructure body = bvh_findBodyStructure(mc);
  // A skeleton whose body structure isn't found keeps the plain body problem, and the build still
  // succeeds.
  if (!body.found) return true;
  // Each wrist, turned toward the finger joints below it, and each toe joint
  // toward the joints below it.
  for (const bodyRole wrist : {bodyRole::lhand, bodyRole::rhand})
    if (const std::optional<BVHJointID> w = body[wrist]) {
      std::vector<std::optional<BVHJointID>> fingers;
      below(mc, *w, kFingerDepth, &fingers);
      appendChain(problem, mc, keypointed, *w, fingers);
    }
  for (const bodyRole toe : {bodyRole::ltoe, bodyRole::rtoe})
    if (const std::optional<BVHJointID> t = body[toe]) {
      std::vector<std::optional<BVHJointID>> tips;
      below(mc, *t, kFingerDepth, &tips);
      appendChain(problem, mc, keypointed, *t, tips);
    }
  return true;
}
