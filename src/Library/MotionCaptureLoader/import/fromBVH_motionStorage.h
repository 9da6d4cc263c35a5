// The storage of a declared motion: whether the text after its Frames line
// can back it, and its zero-filled values.
#pragma once

#include <cstddef>

#include "MotionCaptureLoader/import/fromBVH.h"

namespace bvhReader {

// Whether the declared motion can be held: its values must fit the model's
// 32-bit count and the text after the Frames line (`textAfterFrames` bytes),
// allowing a bounded number of missing values for a file cut short; a motion
// without values per frame costs no memory, but each of its frames costs
// every later pass over the frames, so its frames must all fit the text.
// Otherwise says what was refused and why, records it, and answers false.
bool declaredMotionFits(BVH_MotionCapture* bvhMotion, BVHTextReader* file,
                        std::size_t textAfterFrames);
// Allocates the zero-filled values of the declared frames; 0 (the capture
// then holds no frames) when they do not fit or there is no room.
int allocateMotionValues(BVH_MotionCapture* bvhMotion, BVHTextReader* file,
                         std::size_t textAfterFrames);

}  // namespace bvhReader
