/*
 * Tests whether the tables of a motion capture agree with each other, and gives bounds-checked
 * access to its joints and frames. The checks run from the outside in: array sizes first, then
 * each joint in index order with a running channel count, then the total; the first broken rule
 * ends the run and is reported with a name and a reason. The confirming function turns a broken
 * result into a message followed by an abort or the release of the capture. The accessors at the
 * end don't rely on those checks having run: they clamp the declared counts to what the vectors
 * really hold.
 */
#include "MotionCaptureLoader/bvh_loader_invariants.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "MotionCaptureLoader/bvh_loader_messages.h"

namespace {

BVH_InvariantResult broken(const char* invariant, std::string reason) {
  return BVH_InvariantResult{invariant, std::move(reason)};
}

// Takes 64 bits so that counts, sizes and IDs of differing widths can share one formatter without
// being cut.
std::string number(std::uint64_t value) { return std::to_string(value); }

// The rules about the sizes of the arrays and counts; the per-joint and
// per-channel rules below rely on them.
BVH_InvariantResult checkSizes(const BVH_MotionCapture& mc, BVH_InvariantScope scope) {
  // Fewer joints in use than allocated is accepted here; the scope after a complete load demands
  // equality further down.
  if (mc.jointHierarchySize > mc.MAX_jointHierarchySize)
    return broken("joints-in-use", number(mc.jointHierarchySize) + " joints in use but only " +
                                       number(mc.MAX_jointHierarchySize) + " allocated");
  if (mc.MAX_jointHierarchySize != mc.jointHierarchy.size())
    return broken("joint-records", "MAX_jointHierarchySize is " + number(mc.MAX_jointHierarchySize) +
                                       " but " + number(mc.jointHierarchy.size()) +
                                       " joint records are held");
  // Together with the two tests above, this makes an index below jointHierarchySize valid in both
  // vectors, which checkJoint needs because it indexes them directly.
  if (mc.jointToMotionLookup.size() != mc.jointHierarchy.size())
    return broken("joint-lookup-size", "the joint lookup table has " +
                                           number(mc.jointToMotionLookup.size()) + " entries for " +
                                           number(mc.jointHierarchy.size()) + " joint records");
  if (mc.motionToJointLookup.size() != mc.numberOfValuesPerFrame)
    return broken("motion-lookup-size", "the motion lookup table has " +
                                            number(mc.motionToJointLookup.size()) + " entries for " +
                                            number(mc.numberOfValuesPerFrame) + " values per frame");
  if (mc.motionValuesSize != mc.motionValues.size())
    return broken("motion-values-size", "motionValuesSize is " + number(mc.motionValuesSize) +
                                            " but " + number(mc.motionValues.size()) +
                                            " values are held");
  // The cast widens the product to 64 bits: 100000 frames of 60000 values make 6000000000, which
  // 32 bits cannot hold and which would otherwise wrap to a small, passing number.
  const std::uint64_t claimed =
      static_cast<std::uint64_t>(mc.numberOfFrames) * mc.numberOfValuesPerFrame;
  // Holding more values than the frames need passes here, since only a shortage would let a frame
  // reach past the end.
  if (claimed > mc.motionValuesSize)
    return broken("frames-held", number(mc.numberOfFrames) + " frames of " +
                                     number(mc.numberOfValuesPerFrame) + " values need " +
                                     number(claimed) + " values but " +
                                     number(mc.motionValuesSize) + " are held");
  // An empty selection is valid; otherwise it has one entry per joint in use, not per allocated
  // record.
  if (!mc.selectedJoints.empty() && mc.selectedJoints.size() != mc.jointHierarchySize)
    return broken("selection-size", "the selection has " + number(mc.selectedJoints.size()) +
                                        " entries for " + number(mc.jointHierarchySize) + " joints");
  if (!mc.hideSelectedJoints.empty() && mc.hideSelectedJoints.size() != mc.jointHierarchySize)
    return broken("hidden-size", "the hidden joints have " + number(mc.hideSelectedJoints.size()) +
                                     " entries for " + number(mc.jointHierarchySize) + " joints");
  // A capture without joints must keep root 0, as no index could be below a count of 0.
  if (mc.jointHierarchySize == 0 ? mc.rootJointID != 0 : mc.rootJointID >= mc.jointHierarchySize)
    return broken("root-joint", "the root joint " + number(mc.rootJointID) + " is not one of the " +
                                    number(mc.jointHierarchySize) + " joints");
  if (scope == BVH_InvariantScope::afterCompleteLoad) {
    if (mc.jointHierarchySize != mc.MAX_jointHierarchySize)
      return broken("loaded-joint-count", "the file gave " + number(mc.jointHierarchySize) +
                                              " joints but " + number(mc.MAX_jointHierarchySize) +
                                              " were counted");
    if (claimed != mc.motionValuesSize)
      return broken("loaded-motion-size", number(mc.numberOfFrames) + " frames of " +
                                              number(mc.numberOfValuesPerFrame) + " values loaded into " +
                                              number(mc.motionValuesSize) + " values");
  }
  return {};
}

// Must be called for j = 0, 1, 2 and so on, after checkSizes has passed, with the same counter: on
// entry it holds the channels of the joints before j, on success it grows by those of j. A failure
// leaves it unchanged.
BVH_InvariantResult checkJoint(const BVH_MotionCapture& mc, BVHJointID j,
                               std::uint64_t* channelsSoFar) {
  const BVH_Joint& joint = mc.jointHierarchy[j];
  const BVH_JointToMotion_LookupTable& lookup = mc.jointToMotionLookup[j];
  const std::string which = "joint " + number(j) + " (" + joint.jointName + ")";
  const std::uint64_t valuesPerFrame = mc.numberOfValuesPerFrame;

  // Applies to roots as well, so a root also has to store a parent index that is in range.
  if (joint.parentJoint >= mc.jointHierarchySize)
    return broken("parent-joint", which + " has the parent " + number(joint.parentJoint) +
                                      " of " + number(mc.jointHierarchySize) + " joints");
  // Parents come before their children, so a forward pass meets the parent first. Joint 3 may have
  // parent 2 but not 3 or 5; joint 0 and joints flagged as root are exempt.
  if (j > 0 && joint.parentJoint >= j && !joint.isRoot)
    return broken("parent-order", which + " comes before its parent " + number(joint.parentJoint));
  if (joint.jointName.size() > MAX_BVH_JOINT_NAME)
    return broken("joint-name-length", which + " has a name of " + number(joint.jointName.size()) +
                                           " characters");
  // Bounds the index c into channelType for the loop at the end of this function.
  if (joint.loadedChannels > MAX_BVH_CHANNELS_PER_JOINT)
    return broken("joint-channels", which + " declares " + number(joint.loadedChannels) + " channels");
  // The joint's channels take the mIDs after those of the joints before it.
  const std::uint64_t first = *channelsSoFar;
  // Keeps each mID in the last loop inside motionToJointLookup. With 6 values per frame and first
  // = 3, three channels end exactly at 6 and pass, while four would need 7 and fail.
  if (first + joint.loadedChannels > valuesPerFrame)
    return broken("channel-total", which + " declares channels beyond the " +
                                       number(valuesPerFrame) + " values of a frame");
  // An offset equal to valuesPerFrame is accepted: a joint without channels that follows the last
  // channel can start there.
  if (lookup.jointMotionOffset > valuesPerFrame)
    return broken("channel-range", which + " starts its channels at mID " +
                                       number(lookup.jointMotionOffset) + " of a frame of " +
                                       number(valuesPerFrame) + " values");
  // Slot value 0 passes even for a frame without values, because 0 also stands for a channel the
  // joint lacks.
  for (unsigned int type = 0; type < BVH_CHANNEL_SLOTS; type++) {
    const BVHMotionChannelID mID = lookup.channelIDMotionOffset[type];
    if (mID != 0 && mID >= valuesPerFrame)
      return broken("channel-offset", which + " finds its " + bvh_channelName(type) + " at mID " +
                                          number(mID) + " of " + number(valuesPerFrame));
  }
  // Checks both directions: the mID must name this joint and type as its owner, and the joint's
  // slot for that type must lead back to one of its own mIDs.
  for (unsigned int c = 0; c < joint.loadedChannels; c++) {
    const BVHMotionChannelID mID = static_cast<BVHMotionChannelID>(first + c);
    const BVH_MotionToJoint_LookupTable& owner = mc.motionToJointLookup[mID];
    // Going through unsigned char keeps a negative stored type from becoming a huge index; it
    // turns into a value the slot test can refuse.
    const unsigned char type = static_cast<unsigned char>(joint.channelType[c]);
    if (owner.jointID != j || owner.channelID != joint.channelType[c])
      return broken("channel-owner", "mID " + number(mID) + " belongs to joint " +
                                         number(owner.jointID) + " as type " +
                                         number(static_cast<unsigned char>(owner.channelID)) +
                                         ", declared by " + which + " as type " + number(type));
    const BVHMotionChannelID found =
        type < BVH_CHANNEL_SLOTS ? lookup.channelIDMotionOffset[type] : mID;
    // The slot need not point at mID itself, only at a channel of the same type. If a joint with
    // first = 3 declares one type at mIDs 3 and 5, its single slot can hold just one of them, and
    // both channels pass. The range tests come before the lookup so that found is a valid index
    // there.
    if (type >= BVH_CHANNEL_SLOTS || found < first || found >= first + joint.loadedChannels ||
        mc.motionToJointLookup[found].channelID != joint.channelType[c])
      return broken("channel-type-offset", which + " finds its channel of type " + number(type) +
                                               " at mID " + number(found) + ", which is not one of its " +
                                               "channels of that type");
  }
  *channelsSoFar += joint.loadedChannels;
  return {};
}

}  // namespace

// Stops at the first broken rule, since later checks index tables whose sizes the earlier ones
// established.
BVH_InvariantResult bvh_checkInvariants(const BVH_MotionCapture& bvhMotion, BVH_InvariantScope scope) {
  BVH_InvariantResult sizes = checkSizes(bvhMotion, scope);
  if (!sizes.holds()) return sizes;
  std::uint64_t channels = 0;
  for (BVHJointID j = 0; j < bvhMotion.jointHierarchySize; j++) {
    BVH_InvariantResult joint = checkJoint(bvhMotion, j, &channels);
    if (!joint.holds()) return joint;
  }
  // The joints can't exceed the frame at this point, so this catches too few: two joints with 3
  // channels each leave 3 values of a 9-value frame without an owner.
  if (channels != bvhMotion.numberOfValuesPerFrame)
    return broken("channel-total", "the joints declare " + number(channels) + " channels for " +
                                       number(bvhMotion.numberOfValuesPerFrame) + " values per frame");
  return {};
}

// Returns 1 only when the rules hold. After a 0 for a non-null capture, that capture has been
// released and the caller must stop using it.
int bvh_confirmInvariants(BVH_MotionCapture* bvhMotion, const char* operation,
                          BVH_InvariantScope scope) {
  if (bvhMotion == nullptr) return 0;
  const BVH_InvariantResult result = bvh_checkInvariants(*bvhMotion, scope);
  if (result.holds()) return 1;
  fprintf(bvh_messageStream(), "\033[31mBUG: %s left the motion capture broken (%s: %s)\n\033[0m",
          operation != nullptr ? operation : "an operation", result.invariant, result.reason.c_str());
#if !defined(NDEBUG) || defined(OSSIFORM_ABORT_ON_BROKEN_MODEL)
  // Debug builds, and builds that define the macro, end here with the broken state still in memory
  // for inspection.
  std::abort();
#else
  // Nothing may go on working on tables that disagree: the capture is
  // released and the operation fails.
  fprintf(bvh_messageStream(), "\033[31mThe motion capture was released.\n\033[0m");
  bvh_free(bvhMotion);
  return 0;
#endif
}

unsigned int bvh_jointsInUse(const BVH_MotionCapture* bvhMotion) {
  if (bvhMotion == nullptr) return 0;
  // The smallest of the three counts is valid for both vectors: 20 joints in use with 18 lookup
  // entries give 18.
  return static_cast<unsigned int>(std::min<std::size_t>(
      {bvhMotion->jointHierarchySize, bvhMotion->jointHierarchy.size(),
       bvhMotion->jointToMotionLookup.size()}));
}

// A null capture has 0 joints in use, so no index is valid for it.
bool bvh_isValidJoint(const BVH_MotionCapture* bvhMotion, BVHJointID jID) {
  return jID < bvh_jointsInUse(bvhMotion);
}

// Counts whole frames that are both declared and backed by values: 100 declared frames of 6 values
// with 590 values held give 590 / 6 = 98, and the partial frame is dropped.
unsigned int bvh_framesHeld(const BVH_MotionCapture* bvhMotion) {
  if (bvhMotion == nullptr) return 0;
  const std::size_t stride = bvhMotion->numberOfValuesPerFrame;
  // Guards the division below; a frame without values counts as not held.
  if (stride == 0) return 0;
  const std::size_t held =
      std::min<std::size_t>(bvhMotion->motionValuesSize, bvhMotion->motionValues.size());
  return static_cast<unsigned int>(std::min<std::size_t>(bvhMotion->numberOfFrames, held / stride));
}

// Returns a view, not a copy, so it must not outlive the capture or a resize of motionValues. An
// absent frame gives an empty span.
std::span<const float> bvh_pose(const BVH_MotionCapture* bvhMotion, BVHFrameID fID) {
  if (bvhMotion == nullptr || fID >= bvh_framesHeld(bvhMotion)) return {};
  const std::size_t stride = bvhMotion->numberOfValuesPerFrame;
  // Frame 2 with a stride of 6 covers values 12 to 17. The check against the frames held keeps the
  // whole range inside the vector, as subspan requires.
  return std::span<const float>(bvhMotion->motionValues).subspan(fID * stride, stride);
}

// Same bounds and lifetime as bvh_pose, but writes through the span change the capture directly.
std::span<float> bvh_mutablePose(BVH_MotionCapture* bvhMotion, BVHFrameID fID) {
  if (bvhMotion == nullptr || fID >= bvh_framesHeld(bvhMotion)) return {};
  const std::size_t stride = bvhMotion->numberOfValuesPerFrame;
  return std::span<float>(bvhMotion->motionValues).subspan(fID * stride, stride);
}
