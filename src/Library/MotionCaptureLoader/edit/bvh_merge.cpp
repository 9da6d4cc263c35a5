/*
 * Reshapes loaded skeletons and moves motion between them. A change to a joint's channel list
 * shifts the place of every later value in a frame, so the edits change the channels, then
 * numberOfValuesPerFrame, and then rebuild the lookup tables through which both merges find a
 * joint's values. bvh_mergeWith pairs joints by name hash and copies by channel type.
 * bvh_mergeFacesRobot pairs them by index: one neutral skeleton serves the whole list, and for
 * each face file a copy is expanded, filled with one pose and written out.
 */
#include "MotionCaptureLoader/edit/bvh_merge.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "MotionCaptureLoader/bvh_loader_selection.h"
#include "MotionCaptureLoader/calculate/bvh_to_tri_pose.h"
#include "MotionCaptureLoader/edit/bvh_cut_paste.h"
#include "MotionCaptureLoader/edit/bvh_rename.h"
#include "MotionCaptureLoader/edit/cTextFileToMemory.h"
#include "MotionCaptureLoader/export/bvh_to_bvh.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "MotionCaptureLoader/import/fromBVH.h"

namespace {

// Paths built by the face merge keep at most this many characters.
constexpr std::size_t maxMergePath = 1023;

unsigned int jointsInUse(const BVH_MotionCapture* mc) {
  return static_cast<unsigned int>(
      mc->jointHierarchySize);
}

// Caps the count at BVH_CHANNEL_SLOTS. Sizing a frame, filling the lookup tables and copying
// values all go through this count, so they agree on how many values a joint owns; using
// loadedChannels directly in one of them could shift every joint after it.
unsigned int channelsOf(const BVH_Joint& joint) {
  return joint.loadedChannels < BVH_CHANNEL_SLOTS ? joint.loadedChannels : BVH_CHANNEL_SLOTS;
}

// The type is compared as unsigned char, the same conversion fillLookupTables makes before it uses
// a type as an index.
bool jointHasChannelType(const BVH_Joint& joint, unsigned int type) {
  for (unsigned int c = 0; c < channelsOf(joint); c++)
    if (static_cast<unsigned char>(joint.channelType[c]) == type) return true;
  return false;
}

// selectedJoints may be empty or shorter than the joint list; a joint beyond its end counts as not
// selected.
bool isSelected(const BVH_MotionCapture* mc, BVHJointID jID) {
  return jID < mc->selectedJoints.size() && mc->selectedJoints[jID] != 0;
}

// Moves the joint's channel types up three places and puts X, Y, Z position
// in front of them; false (with a message) when the joint would declare more
// channels than a CHANNELS line may.
bool prependPositionalChannels(BVH_Joint& joint) {
  // Comparing against the maximum minus three keeps the test free of additions that could wrap,
  // and guarantees that the highest write below, at loadedChannels + 2, stays under the maximum.
  if (joint.loadedChannels > MAX_BVH_CHANNELS_PER_JOINT - 3) {
    fprintf(stderr,
            "\033[31mJoint %s has %u channels, there is no room for three positional channels "
            "more..\n\033[0m",
            joint.jointName.c_str(), joint.loadedChannels);
    return false;
  }
  // Runs from the last channel down so that no type is overwritten before it has moved: with three
  // channels, 2 goes to 5, 1 to 4 and 0 to 3, which frees 0 to 2 for the positions.
  for (unsigned int c = joint.loadedChannels; c-- > 0;) joint.channelType[c + 3] = joint.channelType[c];
  joint.channelType[0] = BVH_POSITION_X;
  joint.channelType[1] = BVH_POSITION_Y;
  joint.channelType[2] = BVH_POSITION_Z;
  joint.hasPositionalChannels = 1;
  joint.loadedChannels += 3;
  return true;
}

// End Sites are left out, and so is a joint whose hasPositionalChannels flag is set.
// prependPositionalChannels sets that flag, so expanding twice does not add a second set of
// positions.
bool canTakePositionalChannels(const BVH_Joint& joint) {
  return !joint.isEndSite && !joint.hasPositionalChannels;
}

// Raises MAX_jointHierarchySize to the joint count when needed (the joint
// array grows with it).
void ensureJointCapacity(BVH_MotionCapture* mc) {
  // Capacity grows here and is never lowered. It has to run before fillLookupTables, which
  // allocates MAX_jointHierarchySize entries but indexes them by every joint in use.
  if (mc->MAX_jointHierarchySize < mc->jointHierarchySize) {
    fprintf(stderr, "\033[33mincreasing MAX_jointHierarchySize from %u to %u ..\n\033[0m",
            mc->MAX_jointHierarchySize, mc->jointHierarchySize);
    mc->MAX_jointHierarchySize = mc->jointHierarchySize;
  }
  if (mc->jointHierarchy.size() < mc->MAX_jointHierarchySize)
    mc->jointHierarchy.resize(mc->MAX_jointHierarchySize);
}

// Fills both lookup tables from the joints' channels, in joint order; the
// tables are sized here (one entry per allocated joint, one per mID).
int fillLookupTables(BVH_MotionCapture* mc) {
  std::vector<BVH_JointToMotion_LookupTable> jointToMotion;
  std::vector<BVH_MotionToJoint_LookupTable> motionToJoint;
  try {
    // Both tables are built in locals and moved into the capture at the end, so a failure on the
    // way leaves the previous tables in place. numberOfValuesPerFrame must already describe the
    // new channel layout, since it sizes the second table.
    jointToMotion.assign(mc->MAX_jointHierarchySize, BVH_JointToMotion_LookupTable{});
    motionToJoint.assign(mc->numberOfValuesPerFrame, BVH_MotionToJoint_LookupTable{});
  } catch (const std::bad_alloc&) {
    fprintf(stderr,
            "\033[31mFailed allocating memory, giving up on bvh_updateJointLookupMaps\n\033[0m");
    return 0;
  }
  BVHMotionChannelID m = 0;
  for (BVHJointID j = 0; j < jointsInUse(mc); j++) {
    const BVH_Joint& joint = mc->jointHierarchy[j];
    // m counts values across one frame, so offsets are relative to the start of a frame. A root
    // with six channels followed by a joint with three gives offsets 0 and 6, and the next joint
    // starts at 9. A joint without channels gets the offset of whatever follows it.
    jointToMotion[j].jointMotionOffset = m;
    for (unsigned int c = 0; c < channelsOf(joint); c++) {
      // Reached when the joints declare more channels than numberOfValuesPerFrame allows for,
      // which means the two were not updated together.
      if (m >= motionToJoint.size()) {
        fprintf(stderr, "\033[31mNot enough memory for motion to joint lookup table..\n\033[0m");
        return 0;
      }
      const unsigned char type = static_cast<unsigned char>(joint.channelType[c]);
      // A type outside the slots gets no per-type offset but still takes up a value, so m advances
      // and the joints behind it keep their right places.
      if (type < BVH_CHANNEL_SLOTS) jointToMotion[j].channelIDMotionOffset[type] = m;
      motionToJoint[m] = {j, joint.parentJoint, static_cast<char>(type)};
      m++;
    }
  }
  mc->jointToMotionLookup = std::move(jointToMotion);
  mc->motionToJointLookup = std::move(motionToJoint);
  return 1;
}

// Gives the length of one frame for the current channels. The sum is 64 bits wide so that the
// caller can multiply it by the frame count before checking the range.
std::uint64_t channelSum(const BVH_MotionCapture* mc) {
  std::uint64_t sum = 0;
  for (BVHJointID j = 0; j < jointsInUse(mc); j++) sum += channelsOf(mc->jointHierarchy[j]);
  return sum;
}

// Builds "DIRECTORY/PREFIXNAME"; false when it would exceed maxMergePath.
bool buildMergePath(std::string* path, const char* directory, const char* prefix,
                    const char* name) {
  *path = std::string(directory) + "/" + prefix + name;
  // The length counts the slash and the prefix: "out", "merged_" and "a.bvh" make
  // "out/merged_a.bvh", 16 characters. On failure the path still holds the long text, so callers
  // must not use it.
  if (path->size() <= maxMergePath) return true;
  fprintf(stderr, "\033[31mPath %s/%s%s is longer than %zu characters, skipping it..\n\033[0m",
          directory, prefix, name, maxMergePath);
  return false;
}

// Keeps only the first frame of a capture (the face merge uses one pose).
void keepFirstFrameOnly(BVH_MotionCapture* mc) {
  if (mc->numberOfFrames <= 1) return;
  mc->numberOfFrames = 1;
  if (mc->numberOfFramesEncountered > 1) mc->numberOfFramesEncountered = 1;
  // The first frame occupies the front of motionValues, so shortening the vector to one frame's
  // length keeps exactly that pose. A vector that is already shorter is left alone, and
  // motionValuesSize then follows its real length.
  const std::size_t frame = mc->numberOfValuesPerFrame;
  if (mc->motionValues.size() > frame) {
    mc->motionValues.resize(frame);
    mc->motionValues.shrink_to_fit();
  }
  mc->motionValuesSize = static_cast<unsigned int>(mc->motionValues.size());
}

// The joint-by-joint transfer of the first frame of the face copy into the
// merged copy (step 6 of the face merge). Stops at the first problem; what was
// transferred until then stays.
void transferFirstFrame(const BVH_MotionCapture* neutral, const BVH_MotionCapture* face,
                        BVH_MotionCapture* merged) {
  // Bounds for reading and writing are one frame or the values really held, whichever is smaller,
  // so the copy cannot run into a second frame or past the end of a short vector.
  const std::size_t faceHeld = std::min<std::size_t>(face->numberOfValuesPerFrame, face->motionValues.size());
  const std::size_t mergedHeld =
      std::min<std::size_t>(merged->numberOfValuesPerFrame, merged->motionValues.size());
  const unsigned int joints = std::min({jointsInUse(neutral), jointsInUse(face), jointsInUse(merged)});
  for (BVHJointID j = 0; j < joints; j++) {
    const BVH_Joint& faceJoint = face->jointHierarchy[j];
    const BVH_Joint& neutralJoint = neutral->jointHierarchy[j];
    BVH_Joint& mergedJoint = merged->jointHierarchy[j];
    // Joints are paired by index across the three skeletons, which holds only while their order is
    // the same. A differing name shows that the orders have parted, so the transfer ends instead
    // of copying values to the wrong joint.
    if (faceJoint.jointName != neutralJoint.jointName) {
      fprintf(stderr,
              "Joint name (%s) of file to process does not match up to neutral file joint name "
              "(%s)",
              faceJoint.jointName.c_str(), neutralJoint.jointName.c_str());
      return;
    }
    if (faceJoint.isEndSite) continue;
    if (j >= face->jointToMotionLookup.size() || j >= merged->jointToMotionLookup.size()) return;
    // The two offsets drift apart by three for each expanded joint passed. With a six-channel root
    // and two expanded three-channel joints behind it, the first reads and writes at 6, while the
    // second reads at 9 and writes at 12.
    const std::size_t read = face->jointToMotionLookup[j].jointMotionOffset;
    const std::size_t write = merged->jointToMotionLookup[j].jointMotionOffset;
    const unsigned int faceChannels = channelsOf(faceJoint);
    const unsigned int mergedChannels = channelsOf(mergedJoint);

    // This is the case of a joint that gained positions in the merged copy but still has its three
    // channels in the face copy. A selected joint that had positions from the start has equal
    // counts and takes the plain copy further down.
    if (isSelected(face, j) && isSelected(merged, j) && faceChannels == 3 && mergedChannels == 6) {
      if (read + 3 > faceHeld) {
        fprintf(stderr, "\033[31mERROR: Overflow at original file jointID %u / mID %zu -> %zu\n\033[0m",
                j, write, write + 6);
        return;
      }
      if (write + 6 > mergedHeld) {
        fprintf(stderr, "\033[31mERROR: Overflow at merged file jointID %u / mID %zu -> %zu\n\033[0m",
                j, write, write + 6);
        return;
      }
      // The six values are the face file's offset followed by its three channels. For read 9 and
      // write 12, the offset goes to 12 to 14 and the values at 9 to 11 go to 15 to 17.
      float* out = merged->motionValues.data() + write;
      out[0] = faceJoint.offset[0];
      out[1] = faceJoint.offset[1];
      out[2] = faceJoint.offset[2];
      // The face offset has just been saved in the motion, so the static offset can be replaced by
      // the neutral one. This has to come before bvh_populateStaticTransformationOfJoint, so that
      // the call sees the neutral offset.
      mergedJoint.offset = neutralJoint.offset;
      for (unsigned int c = 0; c < 3; c++) out[3 + c] = face->motionValues[read + c];
      bvh_populateStaticTransformationOfJoint(merged, j);
      continue;
    }

    // Apart from the expansion handled above, the layouts must agree channel for channel; a block
    // copy between different counts would put values under the wrong channels.
    if (faceChannels != mergedChannels) {
      fprintf(stderr,
              "\033[31mERROR: Mismatched encountered channels at merged file jointID %u (%s) / mID "
              "%zu \n\033[0m",
              j, mergedJoint.jointName.c_str(), write);
      fprintf(stderr, "\033[31mOriginal Channel count was %u, Merged Channel count is %u \n\033[0m",
              faceChannels, mergedChannels);
      return;
    }
    if (read + faceChannels > faceHeld || write + mergedChannels > mergedHeld) {
      fprintf(stderr, "\033[31mERROR: Overflow at merged file jointID %u / mID %zu -> %zu\n\033[0m",
              j, write, write + mergedChannels);
      return;
    }
    for (unsigned int c = 0; c < faceChannels; c++)
      merged->motionValues[write + c] = face->motionValues[read + c];
  }
}

// Marks the start and the end of the face motion for the tools that read the
// merged files: three values at two fixed places become 360.
void markStartAndEnd(BVH_MotionCapture* merged) {
  fprintf(stderr, "MARKING START END");
  // Each position is an index into the whole value array, not a joint's offset. The two are tested
  // separately, so a short motion can receive the first marker and skip the second. Values the
  // transfer wrote at these places are overwritten, which is why marking comes after it.
  for (const std::size_t first : {std::size_t{117}, std::size_t{552}}) {
    if (first + 3 > merged->motionValues.size() || first + 3 > merged->motionValuesSize) {
      fprintf(stderr,
              "\033[33mMerged motion holds %u values, too few for the marker at %zu..\n\033[0m",
              merged->motionValuesSize, first);
      continue;
    }
    for (std::size_t i = first; i < first + 3; i++) merged->motionValues[i] = 360.0f;
  }
}

// Returns false solely when the finished file could not be written. A file that is skipped for
// another reason returns true, and one that cannot be loaded also sets *stopList, which ends the
// caller's loop.
bool mergeOneFaceFile(const BVH_MotionCapture* neutral, const char* neutralFile,
                      const char* parentJoint, const char* directory, const char* line,
                      const std::string& faceFile, bool* stopList) {
  // The same file is loaded twice because expansion clears the motion: merged is reshaped and
  // refilled, while face keeps the original layout and values as the source for the transfer.
  BVH_MotionCapture merged;
  BVH_MotionCapture face;
  if (!bvh_loadBVH(faceFile.c_str(), &merged, 1.0f) ||
      !bvh_loadBVH(faceFile.c_str(), &face, 1.0f)) {
    fprintf(stderr, "ERROR:  Could not load bvh file %s ..\n", faceFile.c_str());
    *stopList = true;
    return true;
  }
  // Both copies are renamed before the selection, just as the neutral skeleton was, so parentJoint
  // is looked up among the renamed joints and the name comparison in the transfer works on like
  // names.
  bvh_renameJointsForCompatibility(&merged);
  bvh_renameJointsForCompatibility(&face);
  bvh_selectChildrenOfJoint(&merged, parentJoint);
  bvh_selectChildrenOfJoint(&face, parentJoint);

  // Pairing by index needs equal joint counts. A file that fails this is skipped and the list goes
  // on.
  if (neutral->jointHierarchySize != face.jointHierarchySize ||
      neutral->jointHierarchySize != merged.jointHierarchySize) {
    fprintf(stderr, "\033[31mMismatching BVH joint hierarchy sizes.. !\n\033[0m");
    fprintf(stderr, "\033[31mNeutral BVH file has %u joints (%s).. !\n\033[0m",
            neutral->jointHierarchySize, neutralFile);
    fprintf(stderr, "\033[31mOriginal BVH file has %u joints (%s).. !\n\033[0m",
            face.jointHierarchySize, faceFile.c_str());
    fprintf(stderr, "\033[31mMerged BVH file has %u joints (%s).. !\n\033[0m",
            merged.jointHierarchySize, faceFile.c_str());
    return true;
  }

  // Only the first pose of a face file is merged; the merged copy is cut to
  // it so that the expansion sizes its single frame correctly.
  keepFirstFrameOnly(&merged);
  // Must precede the transfer: it creates the six-channel joints, the cleared frame and the lookup
  // offsets that the transfer writes through. It also returns 0 when nothing is selected.
  if (!bvh_expandPositionalChannelsOfSelectedJoints(&merged)) {
    fprintf(stderr,
            "\033[31mFailed to expand BVH joint hierarchy using "
            "bvh_expandPositionalChannelsOfSelectedJoints.. !\n\033[0m");
    return true;
  }
  transferFirstFrame(neutral, &face, &merged);
  markStartAndEnd(&merged);

  std::string output;
  if (!buildMergePath(&output, directory, "merged_", line)) return true;
  // The face files go on one after the other; a file that could not be
  // written (the old one, if any, is kept whole) is reported so that a full
  // disk is not mistaken for success.
  if (dumpBVHToBVH(output.c_str(), &merged)) return true;
  fprintf(stderr, "\033[31mCould not write the merged file %s\n\033[0m", output.c_str());
  return false;
}

// Lays out the motion anew from the joints' current channels. The old values are dropped because
// their positions belong to the previous layout; callers that need them have to keep a copy, as
// the face merge does.
int updateJointLookupMapsUnchecked(BVH_MotionCapture* mc) {
  if (mc == nullptr) return 0;
  ensureJointCapacity(mc);
  fprintf(stderr, "Total Joints %u \n", mc->jointHierarchySize);

  // The values are sized for every frame of the new layout (at least one).
  const std::uint64_t valuesPerFrame = channelSum(mc);
  // A capture without frames still gets room for one. For 60 channels, 100 frames need 6000 values
  // and 0 frames need 60.
  const std::uint64_t frames = mc->numberOfFrames > 0 ? mc->numberOfFrames : 1;
  const std::uint64_t needed = valuesPerFrame * frames;
  if (needed > std::numeric_limits<unsigned int>::max()) {
    fprintf(stderr,
            "\033[31mFailed allocating memory, giving up on bvh_updateJointLookupMaps\n\033[0m");
    return 0;
  }
  // The size is raised when needed but not lowered, so a capture holding more values than the new
  // layout needs keeps its larger size. That is why the face merge cuts its copy to one frame
  // beforehand.
  if (mc->motionValuesSize < needed) {
    fprintf(stderr, "\033[33mincreasing Total Motion Channels from %u to %u \n\033[0m",
            mc->motionValuesSize, static_cast<unsigned int>(needed));
    mc->motionValuesSize = static_cast<unsigned int>(needed);
  }
  // Has to be set before fillLookupTables, which sizes the motion-to-joint table from it.
  mc->numberOfValuesPerFrame = static_cast<unsigned int>(valuesPerFrame);

  try {
    // The cleared vector is complete before it replaces motionValues, so a failed allocation does
    // not leave the capture with an empty one.
    std::vector<float> cleared(mc->motionValuesSize, 0.0f);
    mc->motionValues = std::move(cleared);
  } catch (const std::bad_alloc&) {
    fprintf(stderr,
            "\033[31mFailed allocating memory, giving up on bvh_updateJointLookupMaps\n\033[0m");
    return 0;
  }
  return fillLookupTables(mc);
}

// Changes the channels of all selected joints first and rebuilds once afterwards, since every
// added channel moves the joints behind it. A joint that is refused does not stop the others.
int expandPositionalChannelsOfSelectedJointsUnchecked(BVH_MotionCapture* mc) {
  if (mc == nullptr || mc->selectedJoints.empty()) return 0;
  for (BVHJointID j = 0; j < jointsInUse(mc); j++) {
    BVH_Joint& joint = mc->jointHierarchy[j];
    if (isSelected(mc, j) && canTakePositionalChannels(joint)) prependPositionalChannels(joint);
  }
  return bvh_updateJointLookupMaps(mc);
}

// Unlike the expansion by selection, this considers every joint and keeps the existing motion,
// copying it value by value into the wider layout.
int mergeOffsetsInMotionsUnchecked(BVH_MotionCapture* mc) {
  if (mc == nullptr || mc->motionValues.empty() || mc->motionValuesSize == 0) return 0;
  const unsigned int joints = jointsInUse(mc);
  const unsigned int oldValuesPerFrame = mc->numberOfValuesPerFrame;

  // Plan the new layout first so that a failure leaves everything as it was.
  std::vector<unsigned char> grows(joints, 0);
  std::uint64_t newValuesPerFrame = 0;
  for (BVHJointID j = 0; j < joints; j++) {
    const BVH_Joint& joint = mc->jointHierarchy[j];
    if (canTakePositionalChannels(joint)) {
      // This is the same limit prependPositionalChannels tests, so each joint marked here is sure
      // to be accepted when the channels are really added. A joint without room keeps its width
      // and its values are still copied.
      if (joint.loadedChannels <= MAX_BVH_CHANNELS_PER_JOINT - 3) {
        grows[j] = 1;
      } else {
        fprintf(stderr,
                "\033[31mJoint %s has %u channels, there is no room for three positional "
                "channels more..\n\033[0m",
                joint.jointName.c_str(), joint.loadedChannels);
      }
    }
    // For a six-channel root with positions, a three-channel joint and an End Site without
    // channels, this adds 6, 6 and 0: frames grow from 9 to 12 values, and two frames need 24.
    newValuesPerFrame += channelsOf(joint) + (grows[j] ? 3u : 0u);
  }
  const std::uint64_t newSize = newValuesPerFrame * mc->numberOfFrames;
  fprintf(stderr, "BVH file will be resized to accomodate %u channels instead of the old %u\n",
          static_cast<unsigned int>(newValuesPerFrame), oldValuesPerFrame);
  fprintf(stderr, "Total size will be adjusted to %llu instead of the old %u\n",
          static_cast<unsigned long long>(newSize), mc->motionValuesSize);
  if (newSize > std::numeric_limits<unsigned int>::max()) return 0;

  std::vector<float> motion;
  try {
    motion.assign(static_cast<std::size_t>(newSize), 0.0f);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  std::size_t out = 0;
  for (BVHFrameID f = 0; f < mc->numberOfFrames; f++) {
    // The read position restarts from the old frame width for every frame, while out simply runs
    // on through the new array.
    const std::size_t frameStart = static_cast<std::size_t>(f) * oldValuesPerFrame;
    std::size_t in = frameStart;
    for (BVHJointID j = 0; j < joints; j++) {
      const BVH_Joint& joint = mc->jointHierarchy[j];
      if (grows[j])
        for (unsigned int axis = 0; axis < 3; axis++) motion[out++] = joint.offset[axis];
      // Reads in the old layout, with the loaded channel counts still unchanged. In the 9 to 12
      // example, old values 0 to 5 stay in place, the offset fills 6 to 8 and old values 6 to 8
      // land at 9 to 11. A value missing at the end becomes 0.
      for (unsigned int c = 0; c < channelsOf(joint); c++, in++)
        motion[out++] = in < mc->motionValues.size() ? mc->motionValues[in] : 0.0f;
    }
  }

  // The joints are changed only after all frames are copied, because the copy loop uses their
  // channel counts to walk the old values.
  for (BVHJointID j = 0; j < joints; j++)
    if (grows[j]) prependPositionalChannels(mc->jointHierarchy[j]);
  mc->motionValues = std::move(motion);
  mc->motionValuesSize = static_cast<unsigned int>(newSize);
  mc->numberOfValuesPerFrame = static_cast<unsigned int>(newValuesPerFrame);
  ensureJointCapacity(mc);
  return fillLookupTables(mc);
}

// Erases the target's motion, pairs the joints, works out one destination per source channel and
// then applies that map to every frame. The source is read and never changed.
int mergeWithUnchecked(BVH_MotionCapture* targetMC, const BVH_MotionCapture* sourceMC,
                       const char* pathToMergeRules) {
  if (targetMC == nullptr || sourceMC == nullptr || pathToMergeRules == nullptr) return 0;
  fprintf(stderr,
          "bvh_mergeWith will try to merge the skeleton and motion frames of file %s in target "
          "file (%s) \n",
          sourceMC->fileName.c_str(), targetMC->fileName.c_str());

  // The rules have to be readable; the matching below is by joint name.
  auto rules = std::make_unique<bvhToTRI>();
  if (!bvh_loadBVHToTRIAssociationFile(pathToMergeRules, rules.get(), targetMC)) {
    fprintf(stderr,
            "\033[31mCould not parse rule file (%s) that contains the merge mapping\n\033[0m",
            pathToMergeRules);
    return 0;
  }

  // Comes after the rule file has been read, so the target's motion is not erased for a merge
  // whose rules cannot be loaded.
  if (!bvh_EraseAndAllocateSpaceForNumberOfFrames(targetMC, sourceMC->numberOfFramesEncountered)) {
    fprintf(stderr,
            "\033[31mCould not allocate enough space to hold the merged motion buffers..\n\033[0m");
    return 0;
  }
  if (sourceMC->numberOfFrames != targetMC->numberOfFrames)
    fprintf(stderr, "CodeBug: we don't have enough space to write\n");

  // One size covers both directions: the arrays are indexed by source joint as well as by target
  // joint, so they need the largest count or capacity of either skeleton.
  const std::size_t entries =
      std::max({sourceMC->MAX_jointHierarchySize, targetMC->MAX_jointHierarchySize,
                jointsInUse(sourceMC), jointsInUse(targetMC)});
  BVH_MergeAssociations associations;
  try {
    associations.jointAssociationSourceToTargetExists.assign(entries, 0);
    associations.jointAssociationTargetToSourceExists.assign(entries, 0);
    associations.jointAssociationTargetToSource.assign(entries, 0);
    associations.jointAssociationSourceToTarget.assign(entries, 0);
  } catch (const std::bad_alloc&) {
    return 0;
  }

  if (sourceMC->jointHierarchySize <= sourceMC->MAX_jointHierarchySize &&
      targetMC->jointHierarchySize <= targetMC->MAX_jointHierarchySize) {
    for (BVHJointID s = 0; s < jointsInUse(sourceMC); s++) {
      const BVH_Joint& sourceJoint = sourceMC->jointHierarchy[s];
      if (sourceJoint.isEndSite) continue;
      // The search does not stop at the first match. If targets 4 and 9 both carry the hash of a
      // source joint, 9 is kept as its destination and receives the values.
      for (BVHJointID t = 0; t < jointsInUse(targetMC); t++) {
        const BVH_Joint& targetJoint = targetMC->jointHierarchy[t];
        if (targetJoint.jointNameHash != sourceJoint.jointNameHash) continue;
        associations.jointAssociationSourceToTargetExists[s] = 1;
        associations.jointAssociationSourceToTarget[s] = t;
        associations.jointAssociationTargetToSourceExists[t] = 1;
        associations.jointAssociationTargetToSource[t] = s;
        fprintf(stderr, "\033[32mCorrespondace of source(%s/%u)/target(%s/%u) ..\n\033[0m",
                sourceJoint.jointName.c_str(), s, targetJoint.jointName.c_str(), t);
      }
    }
  } else {
    // No association is recorded on this path, so every source channel stays without a place and
    // the loops below copy nothing.
    fprintf(stderr, "\033[31mJoint hierarchy is too big..\n\033[0m");
    fprintf(stderr, "Source Joint Hierarchy has a size of %u ( max is %u )\n",
            sourceMC->jointHierarchySize, sourceMC->MAX_jointHierarchySize);
    fprintf(stderr, "Target Joint Hierarchy has a size of %u ( max is %u )\n",
            targetMC->jointHierarchySize, targetMC->MAX_jointHierarchySize);
  }

  fprintf(stderr, "Will copy %u frames from source to target", targetMC->numberOfFrames);
  // Only the frames that both motions hold are copied.
  const unsigned int sourceValuesPerFrame = sourceMC->numberOfValuesPerFrame;
  const unsigned int targetValuesPerFrame = targetMC->numberOfValuesPerFrame;
  const std::size_t sourceValues =
      std::min<std::size_t>(sourceMC->motionValuesSize, sourceMC->motionValues.size());
  // Counts whole frames only: 250 values at 100 per frame give 2. A source without values per
  // frame yields 0 instead of a division by zero.
  const std::size_t sourceFrames = sourceValuesPerFrame == 0 ? 0 : sourceValues / sourceValuesPerFrame;
  const std::size_t frames = std::min<std::size_t>(targetMC->numberOfFrames, sourceFrames);
  const std::size_t mIDs = std::min<std::size_t>(sourceValuesPerFrame, sourceMC->motionToJointLookup.size());
  // Where each source value goes inside a target frame, worked out once.
  constexpr std::size_t noPlace = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> placeInTarget;
  try {
    placeInTarget.assign(mIDs, noPlace);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  for (std::size_t m = 0; m < mIDs; m++) {
    const BVH_MotionToJoint_LookupTable& owner = sourceMC->motionToJointLookup[m];
    const BVHJointID s = owner.jointID;
    // The index test comes first because it protects the lookup after it. End Sites and joints
    // without a namesake have no association and keep noPlace.
    if (s >= entries || !associations.jointAssociationSourceToTargetExists[s]) continue;
    const BVHJointID t = associations.jointAssociationSourceToTarget[s];
    const unsigned int type = static_cast<unsigned char>(owner.channelID);
    // A channel type the target joint lacks has no place in its frame.
    if (type >= BVH_CHANNEL_SLOTS || t >= targetMC->jointToMotionLookup.size() ||
        !jointHasChannelType(targetMC->jointHierarchy[t], type))
      continue;
    // The place is found by type, so the two joints may order their channels differently. If the
    // target joint starts at 6 with Z, X, Y rotation, the source's X rotation goes to 7 wherever
    // it stood in the source.
    placeInTarget[m] = targetMC->jointToMotionLookup[t].channelIDMotionOffset[type];
  }
  for (std::size_t f = 0; f < frames; f++) {
    const float* from = sourceMC->motionValues.data() + f * sourceValuesPerFrame;
    const std::size_t frameStart = f * targetValuesPerFrame;
    for (std::size_t m = 0; m < mIDs; m++) {
      if (placeInTarget[m] == noPlace) continue;
      const std::size_t to = frameStart + placeInTarget[m];
      if (to < targetMC->motionValues.size()) targetMC->motionValues[to] = from[m];
    }
  }

  targetMC->numberOfFramesEncountered = sourceMC->numberOfFramesEncountered;
  return 1;
}

}  // namespace

// Prepares the neutral skeleton once and hands it read-only to every file of the list. Its names,
// offsets and joint count are what the transfer uses, so it does not matter that expanding it
// clears its motion.
int bvh_mergeFacesRobot(unsigned int startAt, unsigned int argc, const char* const* argv) {
  // The first comparison catches startAt + 3 wrapping around. With startAt 2 the last word is
  // argv[5], so argc must be at least 6.
  if (argv == nullptr || startAt + 3 < startAt || startAt + 3 >= argc) return 0;
  const char* neutralFile = argv[startAt];
  const char* parentJoint = argv[startAt + 1];
  const char* listFile = argv[startAt + 2];
  const char* directory = argv[startAt + 3];
  fprintf(stderr, "mergeFacesRobot, Neutral BVH file : %s ", neutralFile);
  fprintf(stderr, "mergeFacesRobot, Parent Joint : %s ", parentJoint);
  fprintf(stderr, "mergeFacesRobot, List of files : %s ", listFile);

  BVH_MotionCapture neutral;
  if (!bvh_loadBVH(neutralFile, &neutral, 1.0f)) {
    fprintf(stderr, "Error loading bvh file..\n");
    return 0;
  }
  bvh_renameJointsForCompatibility(&neutral);
  bvh_selectChildrenOfJoint(&neutral, parentJoint);
  if (!bvh_expandPositionalChannelsOfSelectedJoints(&neutral)) {
    fprintf(stderr, "Error expanding neutral bvh file, everything else will fail..\n");
    return 0;
  }

  cTextFileToMemory list;
  if (ctftm_loadTextFileToMemory(&list, listFile)) {
    const std::uint64_t records = ctftm_getNumberOfRecords(&list);
    fprintf(stderr, "Found %llu records in it\n", static_cast<unsigned long long>(records));
    bool stopList = false;
    bool allWritten = true;
    for (std::uint64_t i = 0; i < records && !stopList; i++) {
      const char* line = ctftm_getRecords(&list, i);
      // Entries of fewer than two characters, such as empty lines, are passed over.
      if (line == nullptr || line[0] == 0 || line[1] == 0) continue;
      std::string faceFile;
      if (!buildMergePath(&faceFile, directory, "", line)) continue;
      fprintf(stderr, "Record %llu = Value `%s`\n", static_cast<unsigned long long>(i),
              faceFile.c_str());
      // A failed write is remembered without leaving the loop, so the remaining files are still
      // produced before 0 is returned.
      if (!mergeOneFaceFile(&neutral, neutralFile, parentJoint, directory, line, faceFile,
                            &stopList))
        allWritten = false;
    }
    if (!allWritten) return 0;
  }
  return 1;
}

// The public edits: each confirms that the capture is still consistent.

int bvh_updateJointLookupMaps(BVH_MotionCapture* mc) {
  return bvh_checkedEdit(mc, "bvh_updateJointLookupMaps",
                         [&] { return updateJointLookupMapsUnchecked(mc); });
}

// The rebuild inside goes through the public bvh_updateJointLookupMaps, so bvh_checkedEdit runs
// nested here, once for the table rebuild and once for the whole expansion.
int bvh_expandPositionalChannelsOfSelectedJoints(BVH_MotionCapture* mc) {
  return bvh_checkedEdit(mc, "bvh_expandPositionalChannelsOfSelectedJoints",
                         [&] { return expandPositionalChannelsOfSelectedJointsUnchecked(mc); });
}

int bvh_mergeOffsetsInMotions(BVH_MotionCapture* mc) {
  return bvh_checkedEdit(mc, "bvh_mergeOffsetsInMotions",
                         [&] { return mergeOffsetsInMotionsUnchecked(mc); });
}

int bvh_mergeWith(BVH_MotionCapture* targetMC, const BVH_MotionCapture* sourceMC,
                  const char* pathToMergeRules) {
  // The check is bound to the target, the one capture this edit modifies.
  return bvh_checkedEdit(targetMC, "bvh_mergeWith",
                         [&] { return mergeWithUnchecked(targetMC, sourceMC, pathToMergeRules); });
}
