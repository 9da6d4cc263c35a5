// The frames of a capture whose values are all present. numberOfFrames can be
// smaller than the stored values allow (a cut-off frame count keeps its values
// allocated) but never trusted to be larger: every loop over frames that
// indexes motionValues runs to this count.
#pragma once

#include <algorithm>
#include <cstddef>

#include "MotionCaptureLoader/bvh_loader.h"

inline unsigned int bvh_framesHeld(const BVH_MotionCapture* mc) {
  if (mc == nullptr || mc->numberOfValuesPerFrame == 0) return 0;
  const std::size_t stored = mc->motionValues.size() / mc->numberOfValuesPerFrame;
  return static_cast<unsigned int>(std::min<std::size_t>(mc->numberOfFrames, stored));
}
