// The skeleton filter of the dump, which keeps or rejects a pose before any
// row of it is written, and the counts it and the 2D rows keep.
#pragma once

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "matrix/simpleRenderer.h"

// What the skeleton filter and the 2D writer counted during a dump; the
// caller zeroes it once before the first frame.
struct filteringResults {
  unsigned int invisibleJoints = 0;            // 2D groups of occluded joints
  unsigned int visibleJoints = 0;              // 2D groups of joints not occluded
  unsigned int filteredOutCSVBehindPoses = 0;  // rejected: a joint behind the camera
  unsigned int filteredOutCSVOutPoses = 0;     // rejected: a joint outside the image
  unsigned int filteredOutCSVPoses = 0;        // rejected for any reason
  unsigned int framesNotProjected = 0;         // set by the dump: frames without positions
  unsigned int framesNotWritten = 0;           // set by the dump: kept frames whose rows were lost
};


// 1 to keep the pose, 0 to reject it: any joint behind the camera, any joint
// outside the image (an edge counts as inside), or every joint projected to
// x < 0.5 and y < 0.5. The first enabled test that fails decides and is counted.
int csvSkeletonFilter(const BVH_MotionCapture* mc, const BVH_Transform* bvhTransform,
                      const simpleRenderer* renderer, filteringResults* filterStats,
                      unsigned int filterOutSkeletonsWithAnyLimbsBehindTheCamera,
                      unsigned int filterOutSkeletonsWithAnyLimbsOutOfImage,
                      unsigned int filterWeirdSkeletons);
