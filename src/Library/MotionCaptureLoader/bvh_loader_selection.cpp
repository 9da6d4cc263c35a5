/*
 * Edits a loaded capture in place: marks joints for output or hiding, drops or freezes frames, and
 * scales joint offsets. Each public edit wraps an ...Unchecked function in bvh_checkedEdit, so the
 * work is written once and the capture's invariants are compared before and after it. Names are
 * resolved to joint indices first, and an index is used on the per-joint arrays only when it is
 * below bvh_jointsInUse. Hiding depends on an earlier bvh_selectJointsNamed, which creates both
 * mark arrays. The argv forms cut out their names and call the named forms.
 */
#include "MotionCaptureLoader/bvh_loader_selection.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "matrix/matrix4x4Tools.h"

namespace {

// True when `names` holds `count` names, none of them missing.
bool holdsNames(std::span<const char* const> names, unsigned int count) {
  // Names past `count` are not looked at, and a count of 0 passes with an empty list.
  if (names.size() < count) return false;
  for (std::size_t k = 0; k < count; k++)
    if (names[k] == nullptr) return false;
  return true;
}

// Gives a per-joint array one entry for every joint. An array made before the
// hierarchy grew gets zero entries for the new joints, so every joint index
// below the joint count can be marked. False when memory runs out.
bool coverAllJoints(std::vector<unsigned int>& perJoint, std::size_t joints) {
  // The array only ever grows here; one that is already longer keeps its size and its marks.
  if (perJoint.size() >= joints) return true;
  try {
    // When the allocation fails, resize leaves the vector as it was, so earlier marks survive a
    // refusal.
    perJoint.resize(joints, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

// Where the joint's X, Y and Z offsets are found: the plain order, moved by
// the rotation channels among the joint's first three channel slots.
struct AxisMapping {
  std::size_t x = 0;
  std::size_t y = 1;
  std::size_t z = 2;
};

// Each rotation channel among the first three slots sends its axis to that slot's index. Other
// channel types leave the plain order alone, so a joint whose first three channels are positions
// maps to 0, 1, 2 whatever the order of its later rotations.
AxisMapping axisMappingOfJoint(const BVH_Joint& joint) {
  AxisMapping mapping;
  for (std::size_t slot = 0; slot < 3; slot++) {
    switch (joint.channelType[slot]) {
      case BVH_ROTATION_X:
        mapping.x = slot;
        break;
      case BVH_ROTATION_Y:
        mapping.y = slot;
        break;
      case BVH_ROTATION_Z:
        mapping.z = slot;
        break;
      default:
        break;
    }
  }
  return mapping;
}

// The joint's static transformation: a translation by its offset.
void rebuildStaticTransformation(BVH_Joint& joint) {
  // The matrix is a stored copy of what offset says, so code that writes offset has to call this
  // afterwards or the two disagree.
  create4x4FTranslationMatrix(&joint.staticTransformation, joint.offset[0], joint.offset[1],
                              joint.offset[2]);
}

}  // namespace

std::span<const char* const> bvh_listedNames(std::span<const char* const> argv, unsigned int iplus,
                                             unsigned int count) {
  // Widened before the addition, so that a large iplus does not wrap in unsigned arithmetic. With
  // 5 entries in argv, iplus 2 and count 4, first is 3 and the result is the 2 names argv[3] and
  // argv[4].
  const std::size_t first = static_cast<std::size_t>(iplus) + 1;
  // Needed before the subtraction below, which would wrap for a start past the end; subspan also
  // requires a start within argv.
  if (first >= argv.size()) return {};
  return argv.subspan(first, std::min<std::size_t>(count, argv.size() - first));
}

int bvh_selectJoints(BVH_MotionCapture* bvhMotion, unsigned int numberOfValues,
                     unsigned int includeEndSites, std::span<const char* const> argv,
                     unsigned int iplus1) {
  // numberOfValues is passed on unshortened, so a list that was cut at the end of argv has fewer
  // names than asked for and is refused by holdsNames.
  return bvh_selectJointsNamed(bvhMotion, numberOfValues, includeEndSites,
                               bvh_listedNames(argv, iplus1, numberOfValues));
}

namespace {

int selectJointsNamedUnchecked(BVH_MotionCapture* bvhMotion, unsigned int numberOfValues,
                               unsigned int includeEndSites,
                               std::span<const char* const> jointNames) {
  // The whole list is checked before the first write, so the loop below can use each name without
  // testing it for null.
  if (bvhMotion == nullptr || !holdsNames(jointNames, numberOfValues)) return 0;
  fprintf(stderr, "Asked to select %u Joints\n", numberOfValues);
  bvhMotion->selectionIncludesEndSites = includeEndSites;
  bvhMotion->numberOfJointsWeWantToSelect = numberOfValues;
  const std::size_t joints = bvh_jointsInUse(bvhMotion);

  if (!bvhMotion->selectedJoints.empty())
    fprintf(stderr, "\033[33mMultiple selection of joints taking place..\n\033[0m");
  if (!coverAllJoints(bvhMotion->selectedJoints, joints)) {
    fprintf(stderr, "\033[31mbvh_selectJoints failed to allocate selectedJoints\n\033[0m");
    return 0;
  }
  if (!bvhMotion->hideSelectedJoints.empty())
    fprintf(stderr, "\033[33mMultiple selection of hidden joints taking place..\n\033[0m");
  if (!coverAllJoints(bvhMotion->hideSelectedJoints, joints)) {
    fprintf(stderr, "\033[31mbvh_selectJoints failed to allocate hideSelectedJoints\n\033[0m");
    // An empty selectedJoints stands for no selection at all. Dropping it here avoids keeping a
    // selection without its hide array, at the price of any marks from earlier calls.
    bvhMotion->selectedJoints.clear();
    bvhMotion->selectedJoints.shrink_to_fit();
    return 0;
  }

  // A name that is not found turns the answer to 0 but does not stop the loop: the joints found
  // before and after it stay marked. A caller that gets 0 may therefore hold a partial selection.
  int allFound = 1;
  fprintf(stderr, "Selecting : ");
  for (unsigned int k = 0; k < numberOfValues; k++) {
    const char* name = jointNames[k];
    BVHJointID jID = 0;
    // The bound on jID is what makes the two writes below valid, since both arrays were just given
    // at least `joints` entries.
    if (bvh_getJointIDFromJointNameNocase(bvhMotion, name, &jID) && jID < joints) {
      fprintf(stderr, "\033[32m%s \033[0m", name);
      bvhMotion->selectedJoints[jID] = 1;
      // Selecting a joint again also undoes an earlier hide, so hiding has to come after the last
      // selection that names the joint.
      bvhMotion->hideSelectedJoints[jID] = 0;
      fprintf(stderr, "%u ", jID);
      if (includeEndSites && bvhMotion->jointHierarchy[jID].hasEndSite)
        fprintf(stderr, "\033[32mEndSite_%s  \033[0m", name);
    } else {
      fprintf(stderr, "\033[31m%s(not found) \033[0m", name);
      allFound = 0;
    }
  }
  fprintf(stderr, "\n");
  return allFound;
}

}  // namespace

int bvh_selectJointsToHide2D(BVH_MotionCapture* bvhMotion, unsigned int numberOfValues,
                             unsigned int includeEndSites, std::span<const char* const> argv,
                             unsigned int iplus1) {
  return bvh_selectJointsToHide2DNamed(bvhMotion, numberOfValues, includeEndSites,
                                       bvh_listedNames(argv, iplus1, numberOfValues));
}

namespace {

int selectJointsToHide2DNamedUnchecked(BVH_MotionCapture* bvhMotion, unsigned int numberOfValues,
                                       unsigned int includeEndSites,
                                       std::span<const char* const> jointNames) {
  if (bvhMotion == nullptr || !holdsNames(jointNames, numberOfValues)) return 0;
  // Both arrays must exist. bvh_selectChildrenOfJoint fills only selectedJoints, so it does not
  // satisfy this by itself.
  if (bvhMotion->selectedJoints.empty() || bvhMotion->hideSelectedJoints.empty()) {
    fprintf(stderr,
            "\033[31mbvh_selectJointsToHide2D cannot work without a prior bvh_selectJoints "
            "call..\n\033[0m");
    return 0;
  }
  const std::size_t joints = bvh_jointsInUse(bvhMotion);
  // The arrays may date from a time when the skeleton had fewer joints; they are extended before
  // they are indexed by today's joint numbers.
  if (!coverAllJoints(bvhMotion->selectedJoints, joints) ||
      !coverAllJoints(bvhMotion->hideSelectedJoints, joints))
    return 0;

  int allFound = 1;
  fprintf(stderr, "Hiding 2D Coordinates : ");
  for (unsigned int k = 0; k < numberOfValues; k++) {
    const char* name = jointNames[k];
    BVHJointID jID = 0;
    if (bvh_getJointIDFromJointNameNocase(bvhMotion, name, &jID) && jID < joints) {
      fprintf(stderr, "\033[32m%s \033[0m", name);
      // The mark starts as 1, hidden together with the End Site, and becomes 2 below only for a
      // joint that has an End Site the caller did not include. Whether the joint is itself
      // selected is not tested. A later call with includeEndSites turns a 2 back into 1.
      bvhMotion->hideSelectedJoints[jID] = 1;
      fprintf(stderr, "%u ", jID);
      const bool hasEndSite = bvhMotion->jointHierarchy[jID].hasEndSite != 0;
      if (includeEndSites) {
        if (bvhMotion->selectionIncludesEndSites && hasEndSite)
          fprintf(stderr, "\033[32mEndSite_%s  \033[0m", name);
      } else if (hasEndSite) {
        // The joint is hidden but its End Site keeps being shown.
        fprintf(stderr, "\033[33mEndSite_%s(protected) \033[0m", name);
        bvhMotion->hideSelectedJoints[jID] = 2;
      }
    } else {
      fprintf(stderr, "\033[31m%s(not found) \033[0m", name);
      allFound = 0;
    }
  }
  fprintf(stderr, "\n");
  return allFound;
}

}  // namespace

namespace {

int selectChildrenOfJointUnchecked(BVH_MotionCapture* bvhMotion, const char* parentJoint) {
  if (bvhMotion == nullptr || bvhMotion->jointHierarchy.empty() || parentJoint == nullptr) return 0;
  BVHJointID parentID = 0;
  // The name is resolved before the selection is touched, so an unknown parent leaves the earlier
  // selection in place.
  if (!bvh_getJointIDFromJointNameNocase(bvhMotion, parentJoint, &parentID)) {
    fprintf(stderr, "\033[31mbvh_selectChildrenOfJoint: Could not resolve joint %s..\n\033[0m",
            parentJoint);
    return 0;
  }
  const std::size_t joints = bvh_jointsInUse(bvhMotion);
  if (!bvhMotion->selectedJoints.empty())
    fprintf(stderr, "\033[33mMultiple selection of joints taking place..\n\033[0m");
  if (!coverAllJoints(bvhMotion->selectedJoints, joints)) {
    fprintf(stderr, "\033[31mbvh_selectChildrenOfJoint failed to allocate selectedJoints\n\033[0m");
    return 0;
  }
  // The loop below rewrites the entries of the joints in use; the fill also clears entries beyond
  // them when the array is longer.
  std::fill(bvhMotion->selectedJoints.begin(), bvhMotion->selectedJoints.end(), 0u);
  for (std::size_t jID = 0; jID < joints; jID++)
    bvhMotion->selectedJoints[jID] = static_cast<unsigned int>(
        bvh_isJointAChildrenID(bvhMotion, parentID, static_cast<BVHJointID>(jID)));
  return 1;
}

}  // namespace

namespace {

int removeSelectedFramesUnchecked(BVH_MotionCapture* bvhMotion,
                                  std::span<const int> framesToRemove) {
  if (bvhMotion == nullptr || framesToRemove.empty()) return 0;
  const std::size_t stride = bvhMotion->numberOfValuesPerFrame;
  const std::size_t held =
      std::min<std::size_t>(bvhMotion->motionValuesSize, bvhMotion->motionValues.size());
  // Only frames whose values are all held can be moved.
  const std::size_t framesHeld = stride == 0 ? 0 : held / stride;
  float* values = bvhMotion->motionValues.data();

  // Compacts the frames in one forward pass, `kept` being the next slot to fill. With 5 frames and
  // flags 0 1 0 1 0, frame 2 moves to slot 1 and frame 4 to slot 2, leaving 3 frames. Since kept
  // never exceeds f, a slot is overwritten only after its own frame was moved or dropped.
  std::size_t kept = 0;
  unsigned int removed = 0;
  for (std::size_t f = 0; f < bvhMotion->numberOfFrames; f++) {
    if (f < framesToRemove.size() && framesToRemove[f] != 0) {
      removed++;
      continue;
    }
    // Frames beyond the stored values are still counted, but have nothing to copy. A frame already
    // in its place is skipped, which also keeps source and destination from being the same range.
    if (kept != f && f < framesHeld)
      std::copy_n(values + f * stride, stride, values + kept * stride);
    kept++;
  }
  // Each frame is counted as removed at most once, so this cannot go below 0. The encountered
  // count is a separate number that may be smaller, hence the std::min that stops it at 0.
  bvhMotion->numberOfFrames -= removed;
  bvhMotion->numberOfFramesEncountered -= std::min(removed, bvhMotion->numberOfFramesEncountered);
  return 1;
}

}  // namespace

namespace {

int onlyAnimateGivenJointsUnchecked(BVH_MotionCapture* bvhMotion, unsigned int numberOfArguments,
                                    std::span<const char* const> jointNames) {
  // Only the length of the list is tested here. A missing name inside it is reported and skipped
  // by the loop, unlike in the selection edits, which refuse the whole list.
  if (bvhMotion == nullptr || jointNames.size() < numberOfArguments) return 0;
  bvh_printBVH(bvhMotion);
  fprintf(stderr, "bvh_onlyAnimateGivenJoints with %u arguments\n", numberOfArguments);

  const std::size_t joints = bvh_jointsInUse(bvhMotion);
  std::vector<char> animated;
  try {
    animated.assign(joints, 0);
  } catch (const std::bad_alloc&) {
    fprintf(stderr, "bvh_onlyAnimateGivenJoints failed to allocate space for %u arguments\n",
            numberOfArguments);
    return 0;
  }

  for (unsigned int k = 0; k < numberOfArguments; k++) {
    const char* name = jointNames[k];
    BVHJointID jID = 0;
    if (name != nullptr && bvh_getJointIDFromJointNameNocase(bvhMotion, name, &jID) &&
        jID < joints) {
      fprintf(stderr, "\033[32mJoint Activated %u = %s -> jID=%u\n\033[0m", k, name, jID);
      animated[jID] = 1;
    } else {
      fprintf(stderr, "\033[31mJoint Failed to Activate %u = %s\n\033[0m", k,
              name != nullptr ? name : "");
      fprintf(stderr, "\033[31mCheck the list above to find correct joint names..\n\033[0m");
    }
  }

  const std::size_t stride = bvhMotion->numberOfValuesPerFrame;
  const std::size_t held =
      std::min<std::size_t>(bvhMotion->motionValuesSize, bvhMotion->motionValues.size());
  // Without one complete frame there is no frame 0 to copy from, and nothing to freeze, which
  // counts as success.
  if (stride == 0 || held < stride) return 1;
  // Which values of a frame belong to a joint that keeps its motion.
  std::vector<char> keepsMotion(stride, 0);
  // Ownership is worked out once per channel instead of once per channel and frame. A channel
  // without a lookup entry, or with an owner outside the joints in use, keeps its 0 and is frozen.
  for (std::size_t mID = 0; mID < stride && mID < bvhMotion->motionToJointLookup.size(); mID++) {
    const BVHJointID owner = bvhMotion->motionToJointLookup[mID].jointID;
    keepsMotion[mID] = owner < joints && animated[owner];
  }
  // The smallest of the three counts bounds the loop, so no index passes the stored values even
  // when the counts differ.
  const std::size_t frames = std::min<std::size_t>(
      {bvhMotion->numberOfFramesEncountered, bvhMotion->numberOfFrames, held / stride});
  float* values = bvhMotion->motionValues.data();
  // Frame 0 is the source and is left alone. With 4 values per frame, a frozen channel 2 in frame
  // 3 is values[14] and receives values[2].
  for (std::size_t f = 1; f < frames; f++) {
    float* frame = values + f * stride;
    for (std::size_t mID = 0; mID < stride; mID++)
      if (!keepsMotion[mID]) frame[mID] = values[mID];
  }
  return 1;
}

}  // namespace

namespace {

int changeJointDimensionsUnchecked(BVH_MotionCapture* bvhMotion, const char* jointName,
                                   float xScale, float yScale, float zScale) {
  if (bvhMotion == nullptr || jointName == nullptr) return 0;
  BVHJointID jID = 0;
  // The joint list is printed on failure so that the user can pick a valid name; the capture is
  // unchanged then.
  if (!bvh_getJointIDFromJointNameNocase(bvhMotion, jointName, &jID) ||
      jID >= bvh_jointsInUse(bvhMotion)) {
    fprintf(stderr, "bvh_changeJointDimensions: Unable to locate joint %s \n", jointName);
    fprintf(stderr, "Joint List : ");
    for (std::size_t i = 0; i < bvh_jointsInUse(bvhMotion); i++) {
      const BVH_Joint& joint = bvhMotion->jointHierarchy[i];
      fprintf(stderr, "%s%s(or. %s)", i > 0 ? "," : "", joint.jointNameLowercase.c_str(),
              joint.jointName.c_str());
    }
    fprintf(stderr, "\n");
    return 0;
  }
  BVH_Joint& joint = bvhMotion->jointHierarchy[jID];
  // For a ZXY joint with offset (1, 4, 5) and scales x 2, y 1, z 3, the mapping is x=1, y=2, z=0
  // and the new offset is (3, 8, 5).
  const AxisMapping axes = axisMappingOfJoint(joint);
  joint.offset[axes.x] *= xScale;
  joint.offset[axes.y] *= yScale;
  joint.offset[axes.z] *= zScale;
  rebuildStaticTransformation(joint);
  return 1;
}

}  // namespace

// Only reads, so it needs no bvh_checkedEdit. On failure the outputs keep whatever they held
// before the call.
int bvh_getJointDimensions(const BVH_MotionCapture* bvhMotion, const char* jointName, float* xValue,
                           float* yValue, float* zValue) {
  if (bvhMotion == nullptr || jointName == nullptr) return 0;
  BVHJointID jID = 0;
  if (!bvh_getJointIDFromJointNameNocase(bvhMotion, jointName, &jID) ||
      jID >= bvh_jointsInUse(bvhMotion))
    return 0;
  const BVH_Joint& joint = bvhMotion->jointHierarchy[jID];
  const AxisMapping axes = axisMappingOfJoint(joint);
  if (xValue != nullptr) *xValue = joint.offset[axes.x];
  if (yValue != nullptr) *yValue = joint.offset[axes.y];
  if (zValue != nullptr) *zValue = joint.offset[axes.z];
  return 1;
}

namespace {

int scaleAllOffsetsUnchecked(BVH_MotionCapture* bvhMotion, float scalingRatio) {
  // Tested before the null check, so a ratio of 1 answers 1 even without a capture.
  if (scalingRatio == 1.0f) return 1;
  if (bvhMotion == nullptr) return 0;
  for (std::size_t jID = 0; jID < bvh_jointsInUse(bvhMotion); jID++) {
    BVH_Joint& joint = bvhMotion->jointHierarchy[jID];
    // Scales the components in place, so repeated calls multiply: 2 and then 0.5 gives back the
    // original lengths, barring overflow or underflow.
    for (float& component : joint.offset) component *= scalingRatio;
    rebuildStaticTransformation(joint);
  }
  return 1;
}

}  // namespace

// The public edits: each confirms that a consistent capture stays consistent.

int bvh_selectJointsNamed(BVH_MotionCapture* bvhMotion, unsigned int numberOfValues,
                          unsigned int includeEndSites, std::span<const char* const> jointNames) {
  // Capturing by reference is enough because bvh_checkedEdit runs the lambda before it returns.
  // The same holds for the edits below.
  return bvh_checkedEdit(bvhMotion, "bvh_selectJointsNamed", [&] {
    return selectJointsNamedUnchecked(bvhMotion, numberOfValues, includeEndSites, jointNames);
  });
}

int bvh_selectJointsToHide2DNamed(BVH_MotionCapture* bvhMotion, unsigned int numberOfValues,
                                  unsigned int includeEndSites,
                                  std::span<const char* const> jointNames) {
  return bvh_checkedEdit(bvhMotion, "bvh_selectJointsToHide2DNamed", [&] {
    return selectJointsToHide2DNamedUnchecked(bvhMotion, numberOfValues, includeEndSites,
                                              jointNames);
  });
}

int bvh_selectChildrenOfJoint(BVH_MotionCapture* bvhMotion, const char* parentJoint) {
  return bvh_checkedEdit(bvhMotion, "bvh_selectChildrenOfJoint",
                         [&] { return selectChildrenOfJointUnchecked(bvhMotion, parentJoint); });
}

// Fewer frames in unchanged storage still pass the check, because its default scope asks only that
// the frames fit in the stored values, not that they fill them.
int bvh_removeSelectedFrames(BVH_MotionCapture* bvhMotion, std::span<const int> framesToRemove) {
  return bvh_checkedEdit(bvhMotion, "bvh_removeSelectedFrames",
                         [&] { return removeSelectedFramesUnchecked(bvhMotion, framesToRemove); });
}

int bvh_onlyAnimateGivenJoints(BVH_MotionCapture* bvhMotion, unsigned int numberOfArguments,
                               std::span<const char* const> jointNames) {
  return bvh_checkedEdit(bvhMotion, "bvh_onlyAnimateGivenJoints", [&] {
    return onlyAnimateGivenJointsUnchecked(bvhMotion, numberOfArguments, jointNames);
  });
}

int bvh_changeJointDimensions(BVH_MotionCapture* bvhMotion, const char* jointName, float xScale,
                              float yScale, float zScale) {
  return bvh_checkedEdit(bvhMotion, "bvh_changeJointDimensions", [&] {
    return changeJointDimensionsUnchecked(bvhMotion, jointName, xScale, yScale, zScale);
  });
}

int bvh_scaleAllOffsets(BVH_MotionCapture* bvhMotion, float scalingRatio) {
  return bvh_checkedEdit(bvhMotion, "bvh_scaleAllOffsets",
                         [&] { return scaleAllOffsetsUnchecked(bvhMotion, scalingRatio); });
}
