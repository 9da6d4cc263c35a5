// Loading a BVH file or text into a capture. The reader (fromBVH.h) does the
// passes; the load checks the capture they leave (bvh_loader_invariants.h).
#pragma once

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
