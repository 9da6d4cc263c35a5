// Which joint of the skeleton each keypoint of a clip is the position of.
// Keypoints of a layout go through the shared keypoint resolver, so that a
// keypoint means the same joint here as in the dataset the keypoints may have
// come from; without a layout a keypoint is named after its joint, as the
// tool's own 2D files name them. Only a keypoint that stands for one joint
// can be fitted: a mean of joints (such as a middle of the hips) has no joint
// whose position the solver could move to it.
#pragma once

#include <string>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/keypoints/keypointLayout.h"

// For each keypoint of a track, the joint it is the position of, or -1 when
// it is not fitted.
using fitKeypointJoints = std::vector<int>;

// Keypoints named after the skeleton's joints (compared without case);
// "EndSite_NAME" is the end site of joint NAME.
fitKeypointJoints fitMapKeypointsByName(const BVH_MotionCapture* mc,
                                        const std::vector<std::string>& names);

// Keypoints named after the keypoints of `layout`. Every keypoint of the
// layout must be among `names`, else false with the missing ones in `error`.
// Names the layout does not hold are not fitted; neither is a keypoint the
// skeleton lacks or a mean of joints, and `leftOut` lists those two kinds.
bool fitMapKeypointsThroughLayout(const BVH_MotionCapture* mc, const keypointLayout& layout,
                                  const std::vector<std::string>& names,
                                  fitKeypointJoints* joints, std::vector<std::string>* leftOut,
                                  std::string* error);
