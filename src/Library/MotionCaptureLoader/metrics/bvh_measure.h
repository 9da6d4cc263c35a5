// Measurement runs over whole captures: the range every value of a frame
// takes over a list of BVH files, printed as C limit tables, and a per-frame
// printout of one joint's rotations.
#pragma once

#include "MotionCaptureLoader/bvh_loader.h"

// Loads every BVH file named in the list file (one path a line, "\n" or
// "\r\n" endings), keeps the minimum and maximum of every value over all
// frames of all files (both start at 0, so every range includes 0), and
// prints them on standard output as C array assignments, from value 7 on.
// 1 when the list was processed, 0 when it cannot be opened or when its first
// file had no values per frame and a later one had some.
//
// A file whose values per frame differ from the first file's ends the run:
// `endRunWithStatus` is then set to 1 (when given) after the two messages and
// no table is printed; without it the process ends with status 1.
int extractMinimaMaximaFromBVHList(const char* filename, int* endRunWithStatus = nullptr);

// "Joint %s (#%u)", the value offsets of its X, Y and Z rotation channels and
// its three rotations in every frame, on standard error; nothing when the
// joint is not found.
void testPrintout(const BVH_MotionCapture* bvhMotion, const char* jointName);
