// The rows of the dataset files: the fields of one frame formatted in place,
// from the frame's transform or from joint values copied out of it earlier.
#pragma once

#include <cstddef>
#include <span>
#include <tuple>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/calculate/bvh_framesOnThreads.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "MotionCaptureLoader/export/csvColumns.h"
#include "MotionCaptureLoader/export/csvSkeletonFilter.h"
#include "MotionCaptureLoader/export/numberFormatting.h"
#include "MotionCaptureLoader/keypoints/keypointPositions.h"
#include "matrix/simpleRenderer.h"

// Write the rows (with their line ends) of one frame at `out`, which has
// csvRowRoom(layout) characters of room, and return the end of the row. The
// 2D row counts every joint it lists as visible or invisible.
char* csvWriteRow2D(char* out, const BVH_MotionCapture* mc, const BVH_Transform* bvhTransform,
                    const simpleRenderer* renderer, const csvColumnLayout& layout,
                    filteringResults* filterStats);
char* csvWriteRow3D(char* out, const BVH_Transform* bvhTransform, const csvColumnLayout& layout);
char* csvWriteRowBVH(char* out, const BVH_MotionCapture* mc, unsigned int fID,
                     const csvColumnLayout& layout);

// The 2D and 3D rows of a keypoint layout, one group per keypoint. A missing
// keypoint is written as 0,0,0 in the 2D row (and not counted) and as three
// empty fields in the 3D row; an erased one as 0,0,0 in the 2D row.
char* csvWriteKeypointRow2D(char* out, const simpleRenderer* renderer,
                            std::span<const keypointPosition> keypoints,
                            filteringResults* filterStats);
char* csvWriteKeypointRow3D(char* out, std::span<const keypointPosition> keypoints);

// The row writers behind those, for joint values from any source: `values`
// answers occluded2D(i, jID), position2D(i, jID, axis) and
// position3D(i, jID, axis) for joint i of the layout's list, which is joint
// jID. Joints beyond the capacity of a transform are left out.
constexpr std::size_t kTransformCapacity = std::tuple_size_v<decltype(BVH_Transform::joint)>;

template <typename JointValues>
char* writeRow2D(char* out, const BVH_MotionCapture* mc, const simpleRenderer* renderer,
                 const csvColumnLayout& layout, filteringResults* filterStats, JointValues values) {
  bool first = true;
  for (std::size_t i = 0; i < layout.joints2D.size(); i++) {
    const BVHJointID jID = layout.joints2D[i];
    if (jID >= kTransformCapacity) continue;
    const bool occluded = values.occluded2D(i, jID);
    if (occluded)
      filterStats->invisibleJoints++;
    else
      filterStats->visibleJoints++;
    if (!first) *out++ = ',';
    first = false;
    if (mc->jointHierarchy[jID].erase2DCoordinates) {
      for (const char c : {'0', ',', '0', ',', '0'}) *out++ = c;
      continue;
    }
    out = writeFixedFloat<6>(out, values.position2D(i, jID, 0) / renderer->width);
    *out++ = ',';
    out = writeFixedFloat<6>(out, values.position2D(i, jID, 1) / renderer->height);
    *out++ = ',';
    *out++ = occluded ? '0' : '1';
  }
  *out++ = '\n';
  return out;
}

template <typename JointValues>
char* writeRow3D(char* out, const csvColumnLayout& layout, JointValues values) {
  bool first = true;
  for (std::size_t i = 0; i < layout.joints3D.size(); i++) {
    const BVHJointID jID = layout.joints3D[i];
    if (jID >= kTransformCapacity) continue;
    if (!first) *out++ = ',';
    first = false;
    out = writeFixedFloat<6>(out, values.position3D(i, jID, 0));
    *out++ = ',';
    out = writeFixedFloat<6>(out, values.position3D(i, jID, 1));
    *out++ = ',';
    out = writeFixedFloat<6>(out, values.position3D(i, jID, 2));
  }
  *out++ = '\n';
  return out;
}

// The joint values of the transform. A joint counts as not visible in 2D when
// it is occluded, and also when it lies behind the camera or on its plane, was
// not projected or is not finite (as pose filters off let such poses through).
struct transformValues {
  const BVH_Transform* transform;
  const simpleRenderer* renderer = nullptr;
  bool occluded2D(std::size_t, BVHJointID jID) const {
    return !bvh_jointIsVisible(renderer, transform->joint[jID], true);
  }
  float position2D(std::size_t, BVHJointID jID, int axis) const { return transform->joint[jID].pos2D[axis]; }
  float position3D(std::size_t, BVHJointID jID, int axis) const { return transform->joint[jID].pos3D[axis]; }
};
