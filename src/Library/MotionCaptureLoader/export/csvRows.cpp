/*
 * Formats one frame as comma-separated text directly into the caller's buffer. The rows taken from
 * a transform go through the shared templates, with transformValues answering their questions; the
 * channel and keypoint rows are built here. No writer checks the room left or adds a terminating
 * zero, and each returns the position after its line end, where another row can start.
 */
#include "MotionCaptureLoader/export/csvRows.h"

#include <cstdio>
#include <span>

#include "MotionCaptureLoader/bvh_loader_invariants.h"

char* csvWriteRow2D(char* out, const BVH_MotionCapture* mc, const BVH_Transform* bvhTransform,
                    const simpleRenderer* renderer, const csvColumnLayout& layout,
                    filteringResults* filterStats) {
  // The renderer goes in twice: writeRow2D divides by its width and height, transformValues needs
  // it for the visibility test.
  return writeRow2D(out, mc, renderer, layout, filterStats, transformValues{bvhTransform, renderer});
}

char* csvWriteRow3D(char* out, const BVH_Transform* bvhTransform, const csvColumnLayout& layout) {
  // No renderer is needed, since writeRow3D asks only for position3D.
  return writeRow3D(out, layout, transformValues{bvhTransform});
}

char* csvWriteRowBVH(char* out, const BVH_MotionCapture* mc, unsigned int fID,
                     const csvColumnLayout& layout) {
  const std::span<const float> pose = bvh_pose(mc, fID);
  bool first = true;
  for (const csvBVHColumn& column : layout.columnsBVH) {
    // A channel beyond the pose keeps this zero, so its field is still written and later columns
    // stay under their headers.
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

char* csvWriteKeypointRow2D(char* out, const simpleRenderer* renderer,
                            std::span<const keypointPosition> keypoints,
                            filteringResults* filterStats) {
  bool first = true;
  for (const keypointPosition& keypoint : keypoints) {
    if (!first) *out++ = ',';
    first = false;
    // An erased keypoint is still counted by its visibility, although its fields become zeros.
    if (!keypoint.missing) {
      if (keypoint.visible)
        filterStats->visibleJoints++;
      else
        filterStats->invisibleJoints++;
    }
    if (keypoint.missing || keypoint.erased) {
      for (const char c : {'0', ',', '0', ',', '0'}) *out++ = c;
      continue;
    }
    // Pixels become fractions of the image: x = 960 at width 1920 gives 0.5.
    out = writeFixedFloat<6>(out, keypoint.pos2D[0] / renderer->width);
    *out++ = ',';
    out = writeFixedFloat<6>(out, keypoint.pos2D[1] / renderer->height);
    *out++ = ',';
    *out++ = keypoint.visible ? '1' : '0';
  }
  *out++ = '\n';
  return out;
}

char* csvWriteKeypointRow3D(char* out, std::span<const keypointPosition> keypoints) {
  bool first = true;
  for (const keypointPosition& keypoint : keypoints) {
    if (!first) *out++ = ',';
    first = false;
    // Only missing is tested, so an erased keypoint keeps its 3D position.
    if (keypoint.missing) {
      *out++ = ',';
      *out++ = ',';
      continue;
    }
    out = writeFixedFloat<6>(out, keypoint.pos3D[0]);
    *out++ = ',';
    out = writeFixedFloat<6>(out, keypoint.pos3D[1]);
    *out++ = ',';
    out = writeFixedFloat<6>(out, keypoint.pos3D[2]);
  }
  *out++ = '\n';
  return out;
}
