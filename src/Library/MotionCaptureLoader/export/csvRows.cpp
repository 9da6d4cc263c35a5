#include "MotionCaptureLoader/export/csvRows.h"

#include <cstdio>
#include <span>

#include "MotionCaptureLoader/bvh_loader_invariants.h"

char* csvWriteRow2D(char* out, const BVH_MotionCapture* mc, const BVH_Transform* bvhTransform,
                    const simpleRenderer* renderer, const csvColumnLayout& layout,
                    filteringResults* filterStats) {
  return writeRow2D(out, mc, renderer, layout, filterStats, transformValues{bvhTransform});
}

char* csvWriteRow3D(char* out, const BVH_Transform* bvhTransform, const csvColumnLayout& layout) {
  return writeRow3D(out, layout, transformValues{bvhTransform});
}

char* csvWriteRowBVH(char* out, const BVH_MotionCapture* mc, unsigned int fID,
                     const csvColumnLayout& layout) {
  const std::span<const float> pose = bvh_pose(mc, fID);
  bool first = true;
  for (const csvBVHColumn& column : layout.columnsBVH) {
    float value = 0.0f;
    if (column.mID < pose.size())
      value = pose[column.mID];
    else
      std::fprintf(stderr, "\033[31mbvh_getJointChannelAtFrame overflowed..\n\033[0m");
    if (!first) *out++ = ',';
    first = false;
    out = writeFixedFloat<5>(out, value);
  }
  *out++ = '\n';
  return out;
}
