// One input of the BVH reader fuzz harness, shared with the test that replays
// the harness's corpus in the normal test build: load the text from memory, normalise the
// joint names, ask every query, print both reports, load it again into the
// same capture, release it. After each load the capture must be consistent:
// a reason is handed to `inconsistent` when it is not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/edit/bvh_rename.h"

namespace bvh_reader_exercise {

// Why the capture is not fit to be used after a load with this result, or
// nullptr when it is.
inline const char* inconsistency(const BVH_MotionCapture& c, int loadResult) {
  if (c.jointHierarchySize > c.jointHierarchy.size()) return "more joints in use than allocated";
  if (c.jointToMotionLookup.size() != c.jointHierarchy.size())
    return "joint lookup table and joints differ in size";
  if (c.numberOfValuesPerFrame > c.motionToJointLookup.size())
    return "more values per frame than motion lookup entries";
  if (c.motionValues.size() != c.motionValuesSize) return "motionValuesSize differs from the values held";
  const unsigned long long claimed =
      static_cast<unsigned long long>(c.numberOfFrames) * c.numberOfValuesPerFrame;
  if (claimed > c.motionValues.size()) return "the capture claims frames it does not hold";
  if (loadResult && claimed != c.motionValues.size()) return "a loaded motion of the wrong size";
  if (loadResult && c.jointHierarchySize != c.MAX_jointHierarchySize)
    return "a loaded hierarchy whose joint count differs from the pre-scan";
  unsigned long long channels = 0;
  for (std::size_t j = 0; j < c.jointHierarchySize; j++) {
    const BVH_Joint& joint = c.jointHierarchy[j];
    if (joint.parentJoint >= c.jointHierarchySize) return "a parent outside the hierarchy";
    if (j > 0 && joint.parentJoint >= j && !joint.isRoot) return "a parent after its child";
    if (joint.jointName.size() > MAX_BVH_JOINT_NAME) return "a joint name longer than the model holds";
    if (joint.loadedChannels > MAX_BVH_CHANNELS_PER_JOINT) return "more channels than a joint holds";
    for (unsigned int type = 0; type < BVH_CHANNEL_SLOTS; type++)
      if (c.jointToMotionLookup[j].channelIDMotionOffset[type] >= c.numberOfValuesPerFrame &&
          c.jointToMotionLookup[j].channelIDMotionOffset[type] != 0)
        return "a channel offset beyond the frame";
    channels += joint.loadedChannels;
  }
  if (loadResult && channels > c.numberOfValuesPerFrame) return "joints claim more channels than a frame has";
  for (BVHMotionChannelID mID = 0; mID < c.numberOfValuesPerFrame; mID++) {
    if (c.motionToJointLookup[mID].jointID >= c.jointHierarchySize && c.jointHierarchySize > 0)
      return "a channel owned by a joint outside the hierarchy";
    if (static_cast<unsigned char>(c.motionToJointLookup[mID].channelID) >= BVH_CHANNEL_SLOTS)
      return "a channel of an unknown type";
  }
  return nullptr;
}

inline std::uint64_t askEveryQuery(BVH_MotionCapture* capture) {
  std::uint64_t total = 0;
  const unsigned int joints = capture->jointHierarchySize;
  // Queries one past the end as well; they must answer "no".
  const unsigned int asked = joints < 64 ? joints + 1 : 65;
  BVHJointID out = 0;
  char name[64];
  for (BVHJointID j = 0; j < asked; j++) {
    total += static_cast<std::uint64_t>(bhv_jointHasParent(capture, j));
    total += bhv_getJointParent(capture, j);
    total += static_cast<std::uint64_t>(bhv_jointGetEndSiteChild(capture, j, &out));
    total += static_cast<std::uint64_t>(bhv_jointHasRotation(capture, j));
    total += static_cast<std::uint64_t>(bvh_isJointAChildrenID(capture, 1, j));
    total += static_cast<std::uint64_t>(bvh_isJointAChildrenID(capture, j, joints - 1));
    for (unsigned int type = 0; type <= BVH_CHANNEL_SLOTS; type++)
      total += bvh_resolveFrameAndJointAndChannelToMotionID(capture, j, 0, type);
    if (j < joints) {
      const std::string jointName = capture->jointHierarchy[j].jointName;
      total += static_cast<std::uint64_t>(bvh_getJointIDFromJointName(capture, jointName.c_str(), &out));
      total += static_cast<std::uint64_t>(
          bvh_getJointIDFromJointNameNocase(capture, jointName.c_str(), &out));
      total += hashFunctionJoints(jointName.c_str());
    }
  }
  const unsigned int channels = capture->numberOfValuesPerFrame;
  const unsigned int names = channels < 64 ? channels + 1 : 65;
  for (BVHMotionChannelID mID = 0; mID < names; mID++)
    total += static_cast<std::uint64_t>(bvh_getMotionChannelName(capture, mID, name, sizeof(name)));
  total += static_cast<std::uint64_t>(bvh_getRootJointID(capture, &out));
  // Every value of every frame the capture claims is read once, through the
  // lookup tables as the rest of the program reads them.
  for (BVHFrameID f = 0; f < capture->numberOfFrames && f < 4096; f++)
    for (BVHJointID j = 0; j < joints; j++)
      for (unsigned int c = 0; c < capture->jointHierarchy[j].loadedChannels; c++) {
        const unsigned int type = static_cast<unsigned char>(capture->jointHierarchy[j].channelType[c]);
        const std::size_t index = bvh_resolveFrameAndJointAndChannelToMotionID(capture, j, f, type);
        if (index < capture->motionValues.size())
          total += static_cast<std::uint64_t>(capture->motionValues[index] != 0.0f);
      }
  return total;
}

// Runs one input text; the reports go to standard output.
template <typename Inconsistent>
std::uint64_t replay(std::span<const char> text, bool debug, Inconsistent&& inconsistent) {
  BVH_MotionCapture capture;
  capture.debug = debug ? 1 : 0;
  std::uint64_t total = 0;
  for (float scale : {1.0f, 2.0f}) {
    // Every load of the program is followed by the joint-name normalization,
    // whether the load succeeded or not; the second load goes into the
    // capture the first one filled.
    BVH_LoadStatus status;
    const int result = bvh_loadBVHFromMemory(text, &capture, scale, &status);
    if (const char* reason = inconsistency(capture, result)) inconsistent(reason);
    // A load succeeds exactly when it gives no reason to fail.
    if ((result == 1) != (status.failure == BVH_LOAD_SUCCEEDED))
      inconsistent("a load result that disagrees with its failure reason");
    total += bvh_loadFailureText(status).size();
    bvh_renameJointsForCompatibility(&capture);
    if (const char* reason = inconsistency(capture, result)) inconsistent(reason);
    total += askEveryQuery(&capture);
    bvh_printBVH(&capture);
    // The lookup-table report writes a line per declared frame, so it only
    // runs on captures small enough to print quickly.
    if (capture.numberOfFrames < 1024 &&
        static_cast<std::size_t>(capture.numberOfFrames) * capture.numberOfValuesPerFrame < 4096)
      bvh_printBVHJointToMotionLookupTable(&capture);
  }
  bvh_free(&capture);
  return total;
}

}  // namespace bvh_reader_exercise
