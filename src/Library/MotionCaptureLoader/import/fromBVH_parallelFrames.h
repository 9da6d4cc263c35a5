// The plain frame lines of a long motion read side by side on several threads,
// bit for bit as the one-thread scan of the motion pass reads them.
#pragma once

#include "MotionCaptureLoader/bvh_loader.h"

namespace bvhReader {

// The frame lines from `from` (the start of the first frame line that has no
// frame stored yet) to `end` read on up to `threads` threads. Everything up
// to the first line that is not a plain frame line of the declared frames is
// kept (counted as frames and lines read); returns where the one-thread scan
// goes on: `from` when nothing was read (a short text, one thread).
const char* readFrameLinesInParallel(BVH_MotionCapture* bvhMotion, const char* from,
                                     const char* end, unsigned int threads);

}  // namespace bvhReader
