// One input of the BVH reader fuzz harness, shared with the test that replays
// the harness's corpus in the normal test build: load the text from memory, normalise the
// joint names, ask every query, print both reports, load it again into the
// same capture, release it. After each load the capture must satisfy the
// model's invariants: the name of the broken one and the reason are handed
// to `inconsistent` when it does not. A load that breaks them itself reports
// the bug on standard error (and aborts in the fuzz build, see
// bvh_confirmInvariants).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "MotionCaptureLoader/edit/bvh_rename.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "MotionCaptureLoader/keypoints/keypointResolver.h"

namespace bvh_reader_exercise {

// Why the capture is not fit to be used after a load with this result, or
// nullptr when it is: the model's own invariant check, with the exact sizes of
// a complete load when the load succeeded.
inline BVH_InvariantResult inconsistency(const BVH_MotionCapture& c, int loadResult) {
  return bvh_checkInvariants(c, loadResult ? BVH_InvariantScope::afterCompleteLoad
                                           : BVH_InvariantScope::anyTime);
}

// Hands "invariant: reason" to `inconsistent` when the check failed.
template <typename Inconsistent>
void reportInconsistency(const BVH_InvariantResult& check, Inconsistent& inconsistent) {
  if (check.holds()) return;
  const std::string text = std::string(check.invariant) + ": " + check.reason;
  inconsistent(text.c_str());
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

// The body structure of the capture and the keypoints of every preset layout
// on it, as --layout and --printLayout find them.
inline std::uint64_t findKeypoints(const BVH_MotionCapture* capture) {
  std::uint64_t total = bvh_findBodyStructure(capture).found ? 1 : 0;
  for (const keypointLayoutPreset& preset : bvh_keypointLayoutPresets()) {
    keypointLayout layout;
    std::string error;
    if (!bvh_parseKeypointLayout(preset.text, preset.name, layout, error)) continue;
    const keypointResolution resolution = bvh_resolveKeypoints(capture, layout);
    total += bvh_describeKeypointResolution(capture, layout, resolution).size();
  }
  return total;
}

// Runs one input text; the reports go to standard output.
template <typename Inconsistent>
std::uint64_t replay(std::span<const char> text, bool debug, Inconsistent&& inconsistent) {
  BVH_MotionCapture capture;
  std::uint64_t total = 0;
  for (float scale : {1.0f, 2.0f}) {
    // Every load of the program is followed by the joint-name normalization,
    // whether the load succeeded or not; the second load goes into the
    // capture the first one filled.
    BVH_LoadStatus status;
    const int result = bvh_loadBVHFromMemory(text, &capture, scale, &status, debug);
    reportInconsistency(inconsistency(capture, result), inconsistent);
    // A load succeeds exactly when it gives no reason to fail.
    if ((result == 1) != (status.failure == BVH_LOAD_SUCCEEDED))
      inconsistent("a load result that disagrees with its failure reason");
    total += bvh_loadFailureText(status).size();
    bvh_renameJointsForCompatibility(&capture);
    reportInconsistency(inconsistency(capture, result), inconsistent);
    total += askEveryQuery(&capture);
    total += findKeypoints(&capture);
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
