/*
 * Decides from a frame's projected joints whether its pose is kept, running up to three tests that
 * the caller switches on by nonzero flags. Each rejection returns at once, so a pose adds at most
 * one to the total, and only the counters are changed.
 */
#include "MotionCaptureLoader/export/csvSkeletonFilter.h"

#include "MotionCaptureLoader/export/csvColumns.h"

int csvSkeletonFilter(const BVH_MotionCapture* mc, const BVH_Transform* bvhTransform,
                      const simpleRenderer* renderer, filteringResults* filterStats,
                      unsigned int filterOutSkeletonsWithAnyLimbsBehindTheCamera,
                      unsigned int filterOutSkeletonsWithAnyLimbsOutOfImage,
                      unsigned int filterWeirdSkeletons) {
  // A null argument rejects the pose without counting it.
  if (mc == nullptr || bvhTransform == nullptr || renderer == nullptr || filterStats == nullptr)
    return 0;
  const unsigned int joints = csvUsableJointCount(mc, bvhTransform);

  if (filterOutSkeletonsWithAnyLimbsBehindTheCamera) {
    for (unsigned int j = 0; j < joints; j++) {
      if (bvhTransform->joint[j].isBehindCamera) {
        filterStats->filteredOutCSVPoses++;
        filterStats->filteredOutCSVBehindPoses++;
        return 0;
      }
    }
  }

  if (filterOutSkeletonsWithAnyLimbsOutOfImage) {
    for (unsigned int j = 0; j < joints; j++) {
      const float x = bvhTransform->joint[j].pos2D[0];
      const float y = bvhTransform->joint[j].pos2D[1];
      // At width 1920, x = 1920 passes and 1920.5 rejects the whole pose.
      if (x < 0.0f || y < 0.0f || x > renderer->width || y > renderer->height) {
        filterStats->filteredOutCSVPoses++;
        filterStats->filteredOutCSVOutPoses++;
        return 0;
      }
    }
  }

  if (filterWeirdSkeletons) {
    unsigned int collapsed = 0;
    for (unsigned int j = 0; j < joints; j++) {
      // There is no lower bound, so negative coordinates count as collapsed too when the image
      // test is off.
      if (bvhTransform->joint[j].pos2D[0] < 0.5f && bvhTransform->joint[j].pos2D[1] < 0.5f)
        collapsed++;
    }
    // Every joint in the top-left corner pixel: the projection collapsed. With
    // no joints at all this holds too.
    if (collapsed == mc->jointHierarchySize) {
      // Only the total grows here: 10 rejected with 4 behind and 5 outside means 1 collapsed.
      filterStats->filteredOutCSVPoses++;
      return 0;
    }
  }
  return 1;
}
