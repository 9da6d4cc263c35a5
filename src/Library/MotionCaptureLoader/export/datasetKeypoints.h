// The keypoints the training formats (COCO keypoints JSON, NumPy archives)
// describe, and their values in one frame: pixel positions with a COCO
// visibility, and world positions.
//
// With a layout (--layout) the keypoints, bones and left/right pairs are the
// layout's, resolved on the capture by the keypoint resolver, and their
// positions those every dataset writer takes (keypointPositions.h).
//
// Without a layout the keypoints are the joints of the 3D CSV file, in its
// order (the selected joints and end sites; an end site is named
// "EndSite_" and its parent's name, as in the CSV header); the edges are the
// parent-child bones between them and the mirror pairs the keypoints whose
// names differ only in a leading "l" or "r" (lhip and rhip).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "MotionCaptureLoader/keypoints/keypointLayout.h"
#include "MotionCaptureLoader/keypoints/keypointPositions.h"
#include "MotionCaptureLoader/keypoints/keypointResolver.h"
#include "matrix/simpleRenderer.h"

// COCO's visibility of a keypoint.
enum keypointVisibility : unsigned char {
  keypointMissing = 0,   // not in the image: missing, behind the camera, outside the image
  keypointOccluded = 1,  // in the image but hidden (occlusions on)
  keypointVisible = 2,
};

// The joint of a keypoint the skeleton does not have.
inline constexpr BVHJointID kNoJoint = 0xFFFFFFFFu;

struct datasetKeypointList {
  std::vector<std::string> names;
  std::vector<std::array<unsigned int, 2>> edges;   // 0-based indices into names
  std::vector<std::array<unsigned int, 2>> mirror;  // left, right
  std::vector<BVHJointID> joint;                    // the joint of each keypoint, or kNoJoint
  std::vector<unsigned char> shownIn2D;             // 0: hidden in the 2D file
  // With a layout: its keypoints resolved on the capture (joint and shownIn2D
  // are then not used).
  bool byLayout = false;
  keypointResolution resolution;
};

// One frame's values of the K keypoints of a list.
struct datasetKeypointFrame {
  std::vector<float> pixels;                // x, y per keypoint; 0, 0 when missing
  std::vector<unsigned char> visibility;    // keypointVisibility per keypoint
  std::vector<float> position3D;            // X, Y, Z per keypoint in the file's units;
                                            // NaN for a keypoint without a joint
  std::vector<keypointPosition> positions;  // reused for the positions of a layout
};

// The keypoints of `mc` without a layout (see above).
datasetKeypointList datasetJointKeypoints(const BVH_MotionCapture* mc);

// The keypoints of `layout` resolved on `mc` (`resolution`).
datasetKeypointList datasetLayoutKeypoints(const keypointLayout& layout,
                                           const keypointResolution& resolution);

// The keypoints of a projected frame. A keypoint is missing (v 0, pixel 0, 0)
// when it has no joint, when the 2D file leaves it out or erases it (for a
// layout's keypoint: one of its joints), when it cannot be seen whatever hides
// it (bvh_jointIsVisible without occlusions: behind the camera, not projected,
// not finite), or when it lies outside the image (x < 0, y < 0, x > width,
// y > height, as the pose filter counts it); occluded (v 1) when the 2D file
// flags it as not visible; else visible (v 2).
void datasetComputeKeypointFrame(const datasetKeypointList& list, const BVH_MotionCapture* mc,
                                 const BVH_Transform* transform, const simpleRenderer* renderer,
                                 datasetKeypointFrame& frame);
