// What every BVH_MotionCapture must satisfy between two operations, checked in
// one place, and the checked accessors that callers use instead of comparing
// the capture's counts themselves.
//
// The capture carries several counts that must agree:
//  - joints: jointHierarchySize (joints in use) <= MAX_jointHierarchySize
//    (records allocated) = jointHierarchy.size() = jointToMotionLookup.size();
//    a complete load leaves all of them equal;
//  - values: motionValuesSize = motionValues.size(), and the storage holds at
//    least numberOfFrames x numberOfValuesPerFrame values (cutting frames
//    keeps the storage, so it may hold more); a complete load leaves exactly
//    that many;
//  - channels: the joints in use declare numberOfValuesPerFrame channels in
//    all, handed out joint after joint in index order, and
//    motionToJointLookup has one entry per mID that names the owner and type.
// bvh_checkInvariants names the first of these (and the others below) that
// does not hold. bvh_confirmInvariants is what loads and edits call when they
// are done.
//
// Where the check runs. bvh_loadBVH (import/bvh_load.h) ends with
// bvh_confirmInvariants. Every edit that can change the skeleton, the lookup
// tables, the selection or the number and size of the frames runs through
// bvh_checkedEdit:
//  - bvh_loader_channels: bvh_SetPositionRotation, bvh_OffsetPositionRotation,
//    bvh_setMIDValue, bvh_copyMotionFrame;
//  - bvh_loader_selection: bvh_selectJoints, bvh_selectJointsToHide2D,
//    bvh_selectChildrenOfJoint, bvh_removeSelectedFrames,
//    bvh_onlyAnimateGivenJoints, bvh_changeJointDimensions, bvh_scaleAllOffsets;
//  - edit/: bvh_renameJointsForCompatibility, bvh_renameJointsToLowercase, bvh_mergeWith,
//    bvh_updateJointLookupMaps, bvh_expandPositionalChannelsOfSelectedJoints,
//    bvh_mergeOffsetsInMotions, bvh_InterpolateMotion, the four
//    bvh_GrowMocapFile... / bvh_EraseAndAllocateSpaceForNumberOfFrames edits,
//    bvh_swapJointRotationAxis, bvh_swapJointNameRotationAxis, and those of
//    bvh_randomize.h that cover the whole motion (bvh_eraseJoints, the
//    perturbations and the randomizations);
//  - the driver's own frame cuts, --maxFrames and --onlyFirstFrame.
// The pose filters remove frames through bvh_removeSelectedFrames only.
// Not checked, since they change no count, table or name length: the writes
// of single values inside a held frame (bvh_setJointChannelAtFrame and its
// per-type forms, bhv_setPosXYZRotXYZ, copyBufferToJointAndChildren, the
// per-frame randomizations ...OfFrameBasedOn3D, which the checked edits above
// call frame after frame), the flags and hashes (bvh_setLimbFlags,
// bvh_setTorsoImmunityForJoints, bvh_updateJointNameHashes), and the
// projections that move a root for one frame and put it back.
//
// The accessors stay safe on any capture, consistent or not: they answer from
// the smallest of the counts involved, so they never reach beyond what is
// allocated.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "MotionCaptureLoader/bvh_loader.h"

// Which rules apply: those that hold at any time, or in addition the exact
// sizes that a complete load leaves.
enum class BVH_InvariantScope { anyTime, afterCompleteLoad };

// The outcome of bvh_checkInvariants: `invariant` is the short name of the
// first broken invariant (nullptr when all hold) and `reason` says, with the
// values involved, what was found.
struct BVH_InvariantResult {
  const char* invariant = nullptr;
  std::string reason;
  bool holds() const { return invariant == nullptr; }
};

// Checks, in this order, and answers with the name of the first that fails:
//  "joints-in-use"          jointHierarchySize <= MAX_jointHierarchySize
//  "joint-records"          MAX_jointHierarchySize = jointHierarchy.size()
//  "joint-lookup-size"      jointToMotionLookup.size() = jointHierarchy.size()
//  "motion-lookup-size"     motionToJointLookup.size() = numberOfValuesPerFrame
//  "motion-values-size"     motionValuesSize = motionValues.size()
//  "frames-held"            numberOfFrames x numberOfValuesPerFrame <= motionValuesSize
//  "selection-size"         selectedJoints empty or one entry per joint in use
//  "hidden-size"            hideSelectedJoints empty or one entry per joint in use
//  "root-joint"             rootJointID names a joint in use (0 without joints)
//  per joint in use:
//  "parent-joint"           parentJoint names a joint in use
//  "parent-order"           a joint other than the first and the root has its
//                           parent before it
//  "joint-name-length"      jointName keeps at most MAX_BVH_JOINT_NAME characters
//  "joint-channels"         loadedChannels <= MAX_BVH_CHANNELS_PER_JOINT
//  "channel-total"          the joint's channels fit in the frame after those
//                           of the joints before it
//  "channel-range"          jointMotionOffset lies within the frame
//  "channel-offset"         every channelIDMotionOffset is 0 or below numberOfValuesPerFrame
//  "channel-owner"          motionToJointLookup names the joint and the
//                           declared type for each of its channels
//  "channel-type-offset"    channelIDMotionOffset of each declared type is a
//                           channel of the joint of that type
//  "channel-total"          the joints in use declare numberOfValuesPerFrame
//                           channels in all
//  with afterCompleteLoad also:
//  "loaded-joint-count"     jointHierarchySize = MAX_jointHierarchySize
//  "loaded-motion-size"     motionValuesSize = numberOfFrames x numberOfValuesPerFrame
BVH_InvariantResult bvh_checkInvariants(const BVH_MotionCapture& bvhMotion,
                                        BVH_InvariantScope scope = BVH_InvariantScope::anyTime);

// Called by a load or an edit when it is done with the capture. When every
// invariant holds: 1. Otherwise the capture is broken, which is a bug of the
// operation named by `operation`: the failure is written on standard error
// ("BUG: ..." with the invariant and its reason); a build without NDEBUG, or
// with OSSIFORM_ABORT_ON_BROKEN_MODEL (the fuzz build), then aborts, while a release build releases the capture (it is left empty, so
// that no later operation works on a broken one) and answers 0, which the
// operation passes on as its failure.
int bvh_confirmInvariants(BVH_MotionCapture* bvhMotion, const char* operation,
                          BVH_InvariantScope scope = BVH_InvariantScope::anyTime);

// Runs an edit of the capture and hands back its result. An edit must leave
// a consistent capture consistent, whether it succeeds or refuses: when the
// capture held its invariants before and not after, bvh_confirmInvariants
// reports the bug and the result is 0. A capture that was already broken
// (by hand, in a test) is not the edit's fault and is passed on unchecked.
template <typename Edit>
int bvh_checkedEdit(BVH_MotionCapture* bvhMotion, const char* operation, Edit&& edit) {
  const bool consistentBefore = bvhMotion != nullptr && bvh_checkInvariants(*bvhMotion).holds();
  const int result = edit();
  if (!consistentBefore) return result;
  return bvh_confirmInvariants(bvhMotion, operation) ? result : 0;
}

// ---------------------------------------------------------------------------
// Checked accessors. All answer 0 (or an empty span) for an absent capture.

// The joints that can be used: jointHierarchySize, bounded by the records and
// the joint lookup table that are allocated.
unsigned int bvh_jointsInUse(const BVH_MotionCapture* bvhMotion);
// True when jID names a joint in use.
bool bvh_isValidJoint(const BVH_MotionCapture* bvhMotion, BVHJointID jID);
// The frames whose values are all held: numberOfFrames, bounded by the
// storage. A smaller numberOfFrames than the storage allows is a cut motion
// (the values stay allocated); every loop over frames that indexes the
// values runs to this count. A capture without values per frame holds none.
unsigned int bvh_framesHeld(const BVH_MotionCapture* bvhMotion);
// The numberOfValuesPerFrame values of one frame, in mID order; empty when
// the frame is not held.
std::span<const float> bvh_pose(const BVH_MotionCapture* bvhMotion, BVHFrameID fID);
std::span<float> bvh_mutablePose(BVH_MotionCapture* bvhMotion, BVHFrameID fID);
