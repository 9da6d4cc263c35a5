// The plain frame lines of a long motion read side by side on several threads,
// bit for bit as the one-thread scan of the motion pass reads them.
#pragma once

#include "MotionCaptureLoader/bvh_loader.h"

struct BVHTextReader;

namespace bvhReader {

// The frame lines from `from` (the start of the first frame line that has no
// frame stored yet) to `end` of the text of `file` read on up to
// `file->threads` threads. Everything up to the first line that is not a
// plain frame line of the declared frames is kept (counted as frames and lines
// read, its number words that are not wholly finite numbers noted in `file`
// as the one-thread scan notes them); returns where the one-thread scan goes
// on: `from` when nothing was read (a short text, one thread).
const char* readFrameLinesInParallel(BVH_MotionCapture* bvhMotion, const char* from,
                                     const char* end, BVHTextReader* file);

}  // namespace bvhReader
