// The one place where the keypoints of a layout meet the joints of a loaded
// capture. The dataset writers, the inverse-kinematics problems and the clip
// fitting all ask here which joint (or joints, for a mean) stands for a
// keypoint, so that a keypoint means the same body part everywhere.
//
// A joint word of a layout source is resolved in this order:
// 1. a body role (bodyStructure.h: lshoulder, lelbow, lwrist, lhip, ...): the
//    joint found from the skeleton's structure, whatever its name;
// 2. else a joint whose name, as it stands now or as it stood in the file,
//    equals the word without regard to letter case.
// An alternative resolves when every joint word in it does; the first
// alternative that resolves is taken. A keypoint none of whose alternatives
// resolves is missing.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/keypoints/bodyStructure.h"
#include "MotionCaptureLoader/keypoints/keypointLayout.h"

struct resolvedKeypoint {
  // The joints whose 3D positions make the keypoint (their mean when more
  // than one); empty when the keypoint is missing.
  std::vector<BVHJointID> joints;
  unsigned int alternative = 0;  // the alternative taken, when not missing
  bool missing() const { return joints.empty(); }
};

struct keypointResolution {
  std::vector<resolvedKeypoint> keypoints;  // one per keypoint of the layout, in its order
  std::vector<unsigned int> missing;        // the indices of the missing keypoints
};

// One joint word against `mc`, whose body structure is `body`.
std::optional<BVHJointID> bvh_resolveKeypointJoint(const BVH_MotionCapture* mc,
                                                   const bvhBodyStructure& body,
                                                   std::string_view word);

// Every keypoint of `layout` against `mc` (an empty or absent capture leaves
// them all missing).
keypointResolution bvh_resolveKeypoints(const BVH_MotionCapture* mc, const keypointLayout& layout);

// The report of --printLayout: a comment line naming the layout and the
// capture, then one line per keypoint, "NAME JOINT" or "NAME JOINT+JOINT..."
// with the joints' names as they stand in the capture, or "NAME missing".
std::string bvh_describeKeypointResolution(const BVH_MotionCapture* mc,
                                           const keypointLayout& layout,
                                           const keypointResolution& resolution);

// The names of the missing keypoints, separated by ", " (empty when none).
std::string bvh_missingKeypointNames(const keypointLayout& layout,
                                     const keypointResolution& resolution);
