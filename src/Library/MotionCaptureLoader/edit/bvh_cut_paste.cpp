/*
 * Edits motion that is stored as one flat float array, where frame f starts at f x
 * numberOfValuesPerFrame. The public functions at the end run the Unchecked workers inside
 * bvh_checkedEdit. A worker that changes the length of the array must also reset the frame counts
 * and motionValuesSize, since these describe it. Swapping two limbs goes in layers: scan each
 * group for its extent, compare the extents, allocate one buffer per group, then exchange the two
 * runs frame by frame.
 */
#include "MotionCaptureLoader/edit/bvh_cut_paste.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>
#include <stdexcept>

#include "MotionCaptureLoader/bvh_loader_invariants.h"

namespace {

// Builds the longer motion in a separate vector and moves it in at the end, so a return of 0
// leaves the capture untouched. For 100 held frames of 6 values and timesToRepeat 2, block is 600
// and copies is 3, which gives 300 frames and 1800 values.
int growMocapFileByCopyingExistingMotionsUnchecked(BVH_MotionCapture* mc,
                                                   unsigned int timesToRepeat) {
  if (mc == nullptr) return 0;
  if (timesToRepeat == 0) {
    fprintf(stderr, "No times to repeat\n");
    return 0;
  }
  if (mc->motionValues.empty()) {
    fprintf(stderr, "No data to repeat\n");
    return 0;
  }
  // The motion as it stands: frames cut off by a smaller frame count stay out.
  const unsigned int frames = bvh_framesHeld(mc);
  // The cast widens before the multiplication, because a product of two unsigned int values would
  // wrap at 2^32.
  const std::uint64_t block = static_cast<std::uint64_t>(frames) * mc->numberOfValuesPerFrame;
  if (mc->motionValuesSize == 0 || block == 0) {
    fprintf(stderr, "Data to repeat has zero data size\n");
    return 0;
  }
  fprintf(stderr, "Asked to repeat %u times the %u existing motion records\n", timesToRepeat,
          mc->numberOfFramesEncountered);
  // The original counts as one of the copies. Adding 1 after widening keeps a timesToRepeat of
  // 4294967295 from wrapping to 0 copies.
  const std::uint64_t copies = static_cast<std::uint64_t>(timesToRepeat) + 1;
  // Both factors are below 2^32 + 1, so the product fits; x4 / 1024 is / 256.
  const std::uint64_t newSize = block * copies;
  fprintf(stderr, "Will now try to allocate %lu KB of memory\n",
          static_cast<unsigned long>(newSize / 256));

  const std::uint64_t newFrames = static_cast<std::uint64_t>(frames) * copies;
  constexpr std::uint64_t countLimit = std::numeric_limits<unsigned int>::max();
  std::vector<float> grown;
  // Both totals end up in unsigned int fields, so larger ones are refused before any memory is
  // requested. Totals that fit can still fail in reserve; both cases end in the same message.
  bool allocated = newFrames <= countLimit && newSize <= countLimit;
  if (allocated) {
    try {
      // Reserving the full size here confines allocation failure to this try block: the inserts
      // below stay within the capacity and do not reallocate.
      grown.reserve(static_cast<std::size_t>(newSize));
    } catch (const std::bad_alloc&) {
      allocated = false;
    } catch (const std::length_error&) {
      allocated = false;
    }
  }
  if (!allocated) {
    fprintf(stderr, "Could not allocate new motion values\n");
    return 0;
  }

  fprintf(stderr, "Copying : ");
  const auto first = mc->motionValues.begin();
  const auto last = first + static_cast<std::ptrdiff_t>(block);
  // Copy 0 is the original motion, which grown needs as well because it starts empty. The source
  // iterators stay valid throughout, since motionValues is not touched until the move.
  for (std::uint64_t copy = 0; copy < copies; copy++) {
    if (copy % 50000 == 0) fprintf(stderr, ".");
    grown.insert(grown.end(), first, last);
  }
  fprintf(stderr, " Done\n");

  // first and last must not be used after this move. The three counts change together with the
  // array they describe.
  mc->motionValues = std::move(grown);
  mc->numberOfFrames = static_cast<unsigned int>(newFrames);
  mc->numberOfFramesEncountered = mc->numberOfFrames;
  mc->motionValuesSize = static_cast<unsigned int>(newSize);
  return 1;
}

// Takes one pose out of the motion and writes it 360 times with only value 4 changing, so the
// other channels hold still through the turn. The old motion is replaced only once the new vector
// is complete.
int growMocapFileByGeneratingPoseFromAllViewingAnglesUnchecked(BVH_MotionCapture* mc,
                                                               unsigned int poseNumber) {
  constexpr unsigned int turnFrames = 360;
  if (mc == nullptr) return 0;
  // The frames as they stand now: a smaller frame count (--maxFrames) leaves
  // the values of the frames it cut off allocated, but they are no longer
  // part of the motion.
  const unsigned int framesHeld = bvh_framesHeld(mc);
  // Tested before the pose number, so that framesHeld - 1 in the next message cannot wrap below 0.
  if (framesHeld == 0) {
    fprintf(stderr,
            "bvh_GrowMocapFileByGeneratingPoseFromAllViewingAngles: there is no motion to "
            "turn\n");
    return 0;
  }
  if (poseNumber >= framesHeld) {
    fprintf(stderr,
            "bvh_GrowMocapFileByGeneratingPoseFromAllViewingAngles: pose %u is not one of the %u "
            "frames of the motion (0 to %u)\n",
            poseNumber, framesHeld, framesHeld - 1);
    return 0;
  }
  const unsigned int valuesPerFrame = mc->numberOfValuesPerFrame;
  // The loop below writes pose[4], which exists only in frames of at least five values.
  if (valuesPerFrame < 5) {
    fprintf(stderr,
            "bvh_GrowMocapFileByGeneratingPoseFromAllViewingAngles: frames of %u values have no "
            "rotation to turn\n",
            valuesPerFrame);
    return 0;
  }
  fprintf(stderr, "bvh_GrowMocapFileByGeneratingPoseFromAllViewingAngles(mc,%u)\n", poseNumber);

  // With 6 values per frame, pose 2 starts at value 12 and the copy takes values 12 to 17.
  const std::size_t poseStart = static_cast<std::size_t>(poseNumber) * valuesPerFrame;
  std::vector<float> pose(
      mc->motionValues.begin() + static_cast<std::ptrdiff_t>(poseStart),
      mc->motionValues.begin() + static_cast<std::ptrdiff_t>(poseStart + valuesPerFrame));
  pose[0] = 0.0f;
  pose[1] = 0.0f;

  const std::uint64_t newSize = static_cast<std::uint64_t>(turnFrames) * valuesPerFrame;
  std::vector<float> turned;
  try {
    turned.reserve(static_cast<std::size_t>(newSize));
  } catch (const std::bad_alloc&) {
    fprintf(stderr, "Failed to allocate memory for new motion values\n");
    return 0;
  }
  for (unsigned int f = 0; f < turnFrames; f++) {
    // The angle is overwritten, not added to, so the pose's own value 4 has no influence: frame 0
    // holds 0 and frame 359 holds 359.
    pose[4] = static_cast<float>(f);
    turned.insert(turned.end(), pose.begin(), pose.end());
  }
  mc->motionValues = std::move(turned);
  mc->numberOfFrames = turnFrames;
  mc->numberOfFramesEncountered = turnFrames;
  mc->motionValuesSize = static_cast<unsigned int>(newSize);
  return 1;
}

}  // namespace

// Relies on the depth-first order of the joints: the group ends at the first later joint that is
// not deeper than its start. With levels 0, 1, 2, 1 and jID 1, joint 2 adds its channels and joint
// 3 ends the scan, so the index returned is 3. The outputs are written only on the path that
// returns 1.
int scanJointHierarchyUntilThisGroupEnds(const BVH_MotionCapture* mc, BVHJointID jID,
                                         BVHJointID* jIDLastGroupJoint,
                                         unsigned int* numberOfChannelsContained) {
  if (mc == nullptr || jIDLastGroupJoint == nullptr || numberOfChannelsContained == nullptr)
    return 0;
  const auto joints = static_cast<unsigned int>(
      mc->jointHierarchySize);
  if (jID >= joints) return 0;
  const BVH_Joint& start = mc->jointHierarchy[jID];
  fprintf(stderr, "scanJointHierarchyUntilThisGroupEnds(%s): contains ", start.jointName.c_str());
  // The group joint's own channels count too, so a childless joint followed by a sibling reports
  // just its own.
  unsigned int channels = start.loadedChannels;
  for (BVHJointID j = jID + 1; j < joints; j++) {
    const BVH_Joint& joint = mc->jointHierarchy[j];
    if (joint.hierarchyLevel <= start.hierarchyLevel) {
      fprintf(stderr, "all of them are %u \n", channels);
      *jIDLastGroupJoint = j;
      *numberOfChannelsContained = channels;
      return 1;
    }
    channels += joint.loadedChannels;
    fprintf(stderr, "(%s-%u) ", joint.jointName.c_str(), joint.loadedChannels);
  }
  // No later joint closed the group. The outputs still hold whatever the caller put there, so the
  // result has to be tested before they are used.
  fprintf(stderr, "\n");
  return 0;
}

// Compares joint and channel totals only; how the joints branch and which channels they declare is
// not looked at. Two groups of which one lies inside the other cannot pass, because the inner one
// has fewer joints.
int checkIfJointsHaveSameGraphOutline(const BVH_MotionCapture* mc, BVHJointID jIDA, BVHJointID jIDB,
                                      unsigned int* rangeOfJIDA, unsigned int* rangeOfJIDB,
                                      unsigned int* numberOfChannelsContainedJIDA,
                                      unsigned int* numberOfChannelsContainedJIDB) {
  if (numberOfChannelsContainedJIDA == nullptr || numberOfChannelsContainedJIDB == nullptr)
    return 0;
  // From here on A is the smaller index, so a caller that passed the larger index first gets the
  // outputs in the opposite order to its arguments.
  if (jIDA > jIDB) std::swap(jIDA, jIDB);
  BVHJointID endA = 0, endB = 0;
  if (!scanJointHierarchyUntilThisGroupEnds(mc, jIDA, &endA, numberOfChannelsContainedJIDA))
    return 0;
  if (!scanJointHierarchyUntilThisGroupEnds(mc, jIDB, &endB, numberOfChannelsContainedJIDB))
    return 0;
  // The scan reports the index just past the group, so the difference counts the joints including
  // the group joint: joint 1 with end 3 gives 2.
  const unsigned int rangeA = endA - jIDA;
  const unsigned int rangeB = endB - jIDB;
  // Written before the comparison, so a mismatch still fills in the ranges, while a failed scan
  // leaves them unwritten.
  if (rangeOfJIDA != nullptr) *rangeOfJIDA = rangeA;
  if (rangeOfJIDB != nullptr) *rangeOfJIDB = rangeB;
  return rangeA == rangeB && *numberOfChannelsContainedJIDA == *numberOfChannelsContainedJIDB;
}

// Sizes the buffer with its own scan. A group without channels gives an optional that holds an
// empty vector, which is not the same as the nullopt of a failure.
std::optional<std::vector<float>> allocateBufferThatCanContainJointAndChildren(
    const BVH_MotionCapture* mc, BVHJointID jID) {
  BVHJointID end = 0;
  unsigned int channels = 0;
  if (!scanJointHierarchyUntilThisGroupEnds(mc, jID, &end, &channels)) return std::nullopt;
  try {
    return std::vector<float>(channels, 0.0f);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

namespace {

// Index of the group's first value in frame fID, when `rangeNumber` values
// from there lie inside that frame and inside the stored values.
std::optional<std::size_t> groupStart(const BVH_MotionCapture* mc, BVHJointID jID,
                                      unsigned int rangeNumber, BVHFrameID fID) {
  // Has to come first, because jID indexes jointToMotionLookup on the next line.
  if (!bvh_isValidJoint(mc, jID)) return std::nullopt;
  const std::uint64_t offset = mc->jointToMotionLookup[jID].jointMotionOffset;
  // Stops a run that would spill into the next frame. With 10 values per frame, offset 6 and
  // rangeNumber 3 pass; in frame 2 the run then starts at value 26 and ends before 29.
  if (offset + rangeNumber > mc->numberOfValuesPerFrame) return std::nullopt;
  const std::uint64_t start = static_cast<std::uint64_t>(fID) * mc->numberOfValuesPerFrame + offset;
  // The limit is the stored values, not numberOfFrames, so a frame that was cut off by a smaller
  // frame count but is still stored is accepted.
  if (start + rangeNumber > mc->motionValues.size()) return std::nullopt;
  return static_cast<std::size_t>(start);
}

}  // namespace

// rangeNumber is taken as given and not compared with the group's channel count; the swap below
// passes the count found by the scan.
int copyJointAndChildrenToBuffer(const BVH_MotionCapture* mc, std::span<float> buffer,
                                 BVHJointID jID, unsigned int rangeNumber, BVHFrameID fID) {
  const std::optional<std::size_t> start = groupStart(mc, jID, rangeNumber, fID);
  if (!start || buffer.size() < rangeNumber) return 0;
  std::copy_n(mc->motionValues.begin() + static_cast<std::ptrdiff_t>(*start), rangeNumber,
              buffer.begin());
  return 1;
}

// The buffer may hold the values of another group: the swap writes B's run at A's place this way.
// Only the length has to suit, since the values carry no mark of the joint they came from.
int copyBufferToJointAndChildren(BVH_MotionCapture* mc, std::span<const float> buffer,
                                 BVHJointID jID, unsigned int rangeNumber, BVHFrameID fID) {
  const std::optional<std::size_t> start = groupStart(mc, jID, rangeNumber, fID);
  if (!start || buffer.size() < rangeNumber) return 0;
  std::copy_n(buffer.begin(), rangeNumber,
              mc->motionValues.begin() + static_cast<std::ptrdiff_t>(*start));
  return 1;
}

namespace {

// Gives the refusals of the swap one common closing message and the result 0.
int swapFailed() {
  fprintf(stderr, "Errors occured during bvh_GrowMocapFileByMirroringJointAndItsChildren\n");
  return 0;
}

// The name and outline checks come before the doubling, so a pair that cannot be swapped does not
// lengthen the motion.
int growMocapFileBySwappingJointAndItsChildrenUnchecked(BVH_MotionCapture* mc,
                                                        const char* jointNameA,
                                                        const char* jointNameB,
                                                        int alsoIncludeOriginalMotion) {
  if (mc == nullptr || jointNameA == nullptr || jointNameB == nullptr) return swapFailed();
  BVHJointID jIDA = 0, jIDB = 0;
  if (!bvh_getJointIDFromJointNameNocase(mc, jointNameA, &jIDA) ||
      !bvh_getJointIDFromJointNameNocase(mc, jointNameB, &jIDB)) {
    fprintf(stderr, "Could not resolve %s and %s , maybe they got internally renamed?\n",
            jointNameA, jointNameB);
    fprintf(stderr, "Full list of joints is : \n");
    for (BVHJointID j = 0; j < mc->jointHierarchySize; j++)
      fprintf(stderr, "   joint %u = %s\n", j, mc->jointHierarchy[j].jointName.c_str());
    return swapFailed();
  }
  fprintf(stderr, "We have resolved %s to %u and %s to %u\n", jointNameA, jIDA, jointNameB, jIDB);

  unsigned int channelsA = 0, channelsB = 0;
  // The check orders the joints by index, so channelsA may describe joint B. That does not matter
  // after success, which means that both counts are equal.
  if (!checkIfJointsHaveSameGraphOutline(mc, jIDA, jIDB, nullptr, nullptr, &channelsA,
                                         &channelsB)) {
    fprintf(stderr,
            "Joints %s and %s do not have the same hierarchy graph outline and therefore cannot "
            "be swapped\n",
            jointNameA, jointNameB);
    return swapFailed();
  }

  fprintf(stderr, "bvh_GrowMocapFileBySwappingJointAndItsChildren");
  fprintf(stderr, "Initially had %u frames\n", mc->numberOfFrames);
  // Taken before the doubling, so that the loop below stays within the first copy. When 100 frames
  // become 200, frames 0 to 99 are swapped and 100 to 199 keep the original motion.
  const unsigned int initialFrames = bvh_framesHeld(mc);
  if (alsoIncludeOriginalMotion) {
    fprintf(stderr, "And we where asked to double them\n");
    if (!bvh_GrowMocapFileByCopyingExistingMotions(mc, 1)) {
      fprintf(stderr, "Could not grow our movement buffer to facilitate swapping\n");
      return 0;
    }
  }
  fprintf(stderr, "We now have %u frames\n", mc->numberOfFrames);

  // One pair of buffers serves all frames, so nothing is allocated inside the loop.
  std::optional<std::vector<float>> bufferA =
      allocateBufferThatCanContainJointAndChildren(mc, jIDA);
  std::optional<std::vector<float>> bufferB =
      allocateBufferThatCanContainJointAndChildren(mc, jIDB);
  if (!bufferA || !bufferB) {
    fprintf(stderr, "Could not allocate temporary buffer\n");
    return swapFailed();
  }
  // Both groups have channelsA values, so every frame's two runs are checked
  // once here and trusted below.
  if (initialFrames > 0 && (!groupStart(mc, jIDA, channelsA, initialFrames - 1) ||
                            !groupStart(mc, jIDB, channelsA, initialFrames - 1)))
    return swapFailed();
  // Testing the last frame above was enough, because a run's start grows with the frame number.
  // Both runs are read before either is written; otherwise a later read would pick up values that
  // had already been replaced.
  for (BVHFrameID f = 0; f < initialFrames; f++) {
    copyJointAndChildrenToBuffer(mc, *bufferA, jIDA, channelsA, f);
    copyJointAndChildrenToBuffer(mc, *bufferB, jIDB, channelsB, f);
    copyBufferToJointAndChildren(mc, *bufferB, jIDA, channelsB, f);
    copyBufferToJointAndChildren(mc, *bufferA, jIDB, channelsA, f);
  }
  return 1;
}

// Drops the old values before requesting the new ones, so that both need not fit in memory
// together. The price is that a failure cannot bring the old motion back. The counts are zeroed
// first, so the early returns leave an empty motion with matching counts.
int eraseAndAllocateSpaceForNumberOfFramesUnchecked(BVH_MotionCapture* mc,
                                                    unsigned int targetNumberOfFrames) {
  if (mc == nullptr) return 0;
  mc->motionValues.clear();
  mc->motionValues.shrink_to_fit();
  mc->numberOfFrames = 0;
  mc->numberOfFramesEncountered = 0;
  mc->motionValuesSize = 0;
  const std::uint64_t size =
      static_cast<std::uint64_t>(targetNumberOfFrames) * mc->numberOfValuesPerFrame;
  // motionValuesSize is an unsigned int and could not record a larger total.
  if (size > std::numeric_limits<unsigned int>::max()) return 0;
  try {
    mc->motionValues.assign(static_cast<std::size_t>(size), 0.0f);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // Set only after the storage exists, so the counts never promise frames that could not be
  // allocated.
  mc->numberOfFrames = targetNumberOfFrames;
  mc->motionValuesSize = static_cast<unsigned int>(size);
  return 1;
}

}  // namespace

// The public edits: each confirms that the capture is still consistent.

int bvh_GrowMocapFileByCopyingExistingMotions(BVH_MotionCapture* mc, unsigned int timesToRepeat) {
  return bvh_checkedEdit(mc, "bvh_GrowMocapFileByCopyingExistingMotions", [&] {
    return growMocapFileByCopyingExistingMotionsUnchecked(mc, timesToRepeat);
  });
}

int bvh_GrowMocapFileByGeneratingPoseFromAllViewingAngles(BVH_MotionCapture* mc,
                                                          unsigned int poseNumber) {
  return bvh_checkedEdit(mc, "bvh_GrowMocapFileByGeneratingPoseFromAllViewingAngles", [&] {
    return growMocapFileByGeneratingPoseFromAllViewingAnglesUnchecked(mc, poseNumber);
  });
}

int bvh_GrowMocapFileBySwappingJointAndItsChildren(BVH_MotionCapture* mc, const char* jointNameA,
                                                   const char* jointNameB,
                                                   int alsoIncludeOriginalMotion) {
  // When the motion is doubled first, that step goes through bvh_checkedEdit as well, nested
  // inside this call.
  return bvh_checkedEdit(mc, "bvh_GrowMocapFileBySwappingJointAndItsChildren", [&] {
    return growMocapFileBySwappingJointAndItsChildrenUnchecked(mc, jointNameA, jointNameB,
                                                               alsoIncludeOriginalMotion);
  });
}

int bvh_EraseAndAllocateSpaceForNumberOfFrames(BVH_MotionCapture* mc,
                                               unsigned int targetNumberOfFrames) {
  return bvh_checkedEdit(mc, "bvh_EraseAndAllocateSpaceForNumberOfFrames", [&] {
    return eraseAndAllocateSpaceForNumberOfFramesUnchecked(mc, targetNumberOfFrames);
  });
}
