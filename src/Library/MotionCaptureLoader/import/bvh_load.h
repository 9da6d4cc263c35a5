// Loading a BVH file or text into a capture. The reader (fromBVH.h) does the
// passes; the load checks the capture they leave (bvh_loader_invariants.h).
#pragma once

#include <functional>
#include <span>
#include <string>

#include "MotionCaptureLoader/bvh_loader.h"

// One line of text for a failed load, such as "No such file or directory" or
// "malformed at line 7: the hierarchy ends without its closing braces".
std::string bvh_loadFailureText(const BVH_LoadStatus& status);

// Loading. bvh_loadBVH reads the file (the path "-" is standard
// input) into memory once (a regular file is mapped) and loads it with
// bvh_loadBVHFromMemory; the text is released before it returns. `status`, when given, receives the reason of a
// failure. With `traceHeader` the reader traces its reading of the header on
// standard error. The frame lines are read on up to `threads` threads; the
// capture is the same for any number.
int bvh_loadBVH(const char* filename, BVH_MotionCapture* bvhMotion, float scaleWorld,
                BVH_LoadStatus* status = nullptr, bool traceHeader = false,
                unsigned int threads = 1);
int bvh_loadBVHFromMemory(std::span<const char> text, BVH_MotionCapture* bvhMotion,
                          float scaleWorld, BVH_LoadStatus* status = nullptr,
                          bool traceHeader = false, unsigned int threads = 1);

class bvhFramesArriving;

// bvh_loadBVH (without tracing) whose frames are handed over to `arriving` as
// they are read (bvhFramesArriving.h): once the header is read and its names
// looked up, `afterHeader` runs on the calling thread; then the motion is read
// on another thread while `whileReading` runs on the calling thread. The
// motion pass's messages are held back and written once both have ended,
// where bvh_loadBVH writes them, and the load ends as bvh_loadBVH ends it:
// the capture, the status, the result and the messages are the same.
// `arriving` is finished when the motion pass has ended, or at once when
// there is none (then neither function runs).
int bvh_loadBVHHandingOverFrames(const char* filename, BVH_MotionCapture* bvhMotion,
                                 float scaleWorld, BVH_LoadStatus* status, unsigned int threads,
                                 bvhFramesArriving& arriving,
                                 const std::function<void()>& afterHeader,
                                 const std::function<void()>& whileReading);
