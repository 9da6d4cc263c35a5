/*
 * Builds the doubled value array aside and swaps it in as the last step, so an early return leaves
 * the capture untouched. The helper relies on motionValues holding the frames back to back,
 * numberOfValuesPerFrame floats each. The public function runs it inside bvh_checkedEdit.
 */
#include "MotionCaptureLoader/edit/bvh_interpolate.h"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <new>
#include <vector>

#include "MotionCaptureLoader/bvh_loader_invariants.h"

namespace {

int interpolateMotionUnchecked(BVH_MotionCapture* mc) {
  if (mc == nullptr) return 0;
  const unsigned int frames = bvh_framesHeld(mc);
  if (frames == 0) {
    fprintf(stderr, "bvh_InterpolateMotion: there are no frames to interpolate\n");
    return 0;
  }
  const std::size_t valuesPerFrame = mc->numberOfValuesPerFrame;
  const std::uint64_t newFrames = 2 * static_cast<std::uint64_t>(frames);
  const std::uint64_t newSize = newFrames * valuesPerFrame;
  // The sizes are worked out in 64 bits because the capture stores them as unsigned int, where
  // doubling could wrap.
  if (newSize > std::numeric_limits<unsigned int>::max()) return 0;

  std::vector<float> doubled;
  try {
    doubled.reserve(static_cast<std::size_t>(newSize));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const float* old = mc->motionValues.data();
  // A single value of 0, 10, 20 over three frames gives 0, 5, 10, 15 here; the two inserts after
  // the loop add 20, 20, which makes six.
  for (std::size_t i = 0; i + 1 < frames; i++) {
    const float* a = old + i * valuesPerFrame;
    const float* b = a + valuesPerFrame;
    doubled.insert(doubled.end(), a, b);
    for (std::size_t v = 0; v < valuesPerFrame; v++) doubled.push_back((a[v] + b[v]) / 2);
  }
  const float* lastOld = old + (frames - 1) * valuesPerFrame;
  doubled.insert(doubled.end(), lastOld, lastOld + valuesPerFrame);
  doubled.insert(doubled.end(), lastOld, lastOld + valuesPerFrame);

  mc->motionValues = std::move(doubled);
  mc->frameTime = mc->frameTime / 2;
  mc->numberOfFrames = static_cast<unsigned int>(newFrames);
  mc->numberOfFramesEncountered = mc->numberOfFrames;
  mc->motionValuesSize = static_cast<unsigned int>(newSize);
  return 1;
}

}  // namespace

// The public edits: each confirms that the capture is still consistent.

int bvh_InterpolateMotion(BVH_MotionCapture* mc) {
  return bvh_checkedEdit(mc, "bvh_InterpolateMotion",
                         [&] { return interpolateMotionUnchecked(mc); });
}
