// Combining and reshaping skeletons:
// - bvh_mergeWith replaces the motion of a loaded capture by the motion of a
//   second one, joint by joint, wherever the two share a joint name;
// - bvh_mergeFacesRobot gives the joints below a parent joint of a list of
//   face pose files positional channels carrying their displacement, takes
//   their static offsets from a neutral head file and writes each result as
//   a new BVH file;
// - bvh_mergeOffsetsInMotions makes every joint's offset part of the motion
//   through three positional channels.
#pragma once

#include <cstdint>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"

// Joint correspondence between a source and a target skeleton; every array
// has one entry per joint of the larger of the two.
struct BVH_MergeAssociations {
  std::vector<unsigned char> jointAssociationSourceToTargetExists;
  std::vector<unsigned char> jointAssociationTargetToSourceExists;
  std::vector<std::uint32_t> jointAssociationTargetToSource;
  std::vector<std::uint32_t> jointAssociationSourceToTarget;
};

// Reads the merge-rule file (a joint association file) against the target,
// replaces the target's motion by cleared frames for the source's frames and
// copies, for every source joint that is not an End Site, its channel values
// to the target joint of the same (normalised) name. Target channels without
// a source stay 0; a source channel whose type the target joint lacks is
// skipped. 1 when the merge ran (also when no joint corresponded), 0 when the
// rule file cannot be read or the frames cannot be allocated.
int bvh_mergeWith(BVH_MotionCapture* targetMC, const BVH_MotionCapture* sourceMC,
                  const char* pathToMergeRules);

// Rebuilds both lookup tables from the joints' channels and replaces the
// motion by cleared values sized for every frame of the new channel layout.
// 1, or 0 when memory runs out.
int bvh_updateJointLookupMaps(BVH_MotionCapture* mc);

// Gives every selected joint without positional channels (End Sites aside)
// X, Y, Z position channels in front of its others, then rebuilds the lookup
// tables (clearing the motion). 0 without a selection. A joint that has no
// room for three more channels is refused with a message and left as it is.
int bvh_expandPositionalChannelsOfSelectedJoints(BVH_MotionCapture* mc);

// argv[startAt .. startAt + 3]: neutral BVH file, parent joint name, list
// file, directory that prefixes every listed file. Writes "DIR/merged_NAME"
// for every usable list entry. 1; 0 when the words are missing, the neutral
// file cannot be loaded or expanded, or a merged file could not be written.
int bvh_mergeFacesRobot(unsigned int startAt, unsigned int argc, const char* const* argv);

// Every joint that is not an End Site and has no positional channels gets
// three, holding its offset in every frame, in front of its other channels.
// 1, or 0 when there is no motion or memory runs out (nothing changes then).
int bvh_mergeOffsetsInMotions(BVH_MotionCapture* mc);
