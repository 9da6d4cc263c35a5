// The positions of a layout's keypoints in one projected pose: what every
// dataset writer puts in a keypoint's fields.
//
// A keypoint of one joint takes that joint's 3D position, pixel position and
// visibility as they are. A keypoint that is the mean of several joints takes
// the mean of their 3D positions (summed in the order of the joints, then
// divided by their count), projected through the camera like a joint (not
// the mean of their pixel positions); it is visible when all its joints are.
// A missing keypoint has no position.
#pragma once

#include <span>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "MotionCaptureLoader/keypoints/keypointResolver.h"
#include "matrix/simpleRenderer.h"

struct keypointPosition {
  bool missing = true;   // the skeleton has no joint for the keypoint
  bool visible = false;  // as the 2D files flag a joint (bvh_jointIsVisible)
  bool erased = false;   // a joint of it had its 2D position erased (--eraseJoints)
  // Its point cannot be seen whatever hides it: behind the camera, in its
  // plane, not projected or not finite (bvh_jointIsVisible without occlusions).
  bool behindCamera = false;
  float pos3D[3] = {0, 0, 0};
  float pos2D[2] = {0, 0};  // pixels, origin top-left; 0, 0 behind the camera
};

// The positions of `resolution`'s keypoints in the pose held by `transform`
// (forward kinematics and projection done), one per keypoint into `out`,
// which holds as many entries as the resolution has keypoints. Joints beyond
// the capacity of the transform make their keypoint missing.
void bvh_keypointPositions(const BVH_MotionCapture* mc, const BVH_Transform* transform,
                           const simpleRenderer* renderer, const keypointResolution& resolution,
                           std::span<keypointPosition> out);
