// Measurement runs over whole captures: how the inverse-kinematics solver's
// error and speed depend on its number of iterations, the range every value of
// a frame takes over a list of BVH files, printed as C limit tables, and a
// per-frame printout of one joint's rotations.
#pragma once

#include "MotionCaptureLoader/bvh_loader.h"

// The largest iteration count of the measurement grid is one below this.
constexpr unsigned int MAX_ITERATIONS = 25;

// Solves the body problem over a grid of frames of the capture: target frames
// from 60 in steps of 30 while below the frame count, and for each four tests
// whose source frame lies 5, 40, 60 and 80 frames before the target, each
// solved with 1 to MAX_ITERATIONS - 1 iterations on one problem (with
// `multiThreaded` its worker pool is created once per test and reused). Only
// fIDPrevious, lr, epochs and spring come from the caller; fIDSource, fIDTarget
// and iterations are replaced by the grid. Per solve, one line
// "iterations error_mm fps test" on standard output; a blank line pair after
// every test; the rest on standard error. 1 when at least one solve succeeded.
int bvhMeasureIterationInfluence(BVH_MotionCapture* mc, float lr, float spring,
                                 unsigned int iterations, unsigned int epochs,
                                 unsigned int fIDPrevious, unsigned int fIDSource,
                                 unsigned int fIDTarget, unsigned int multiThreaded);

// The same measurement with its tests, which are independent of each other,
// run side by side on `threads` threads (without multiThreaded; with it they
// run one after the other, each solve on the chains' threads). Everything is
// written in the order of the grid, the text of one thread.
int bvhMeasureIterationInfluenceOnThreads(BVH_MotionCapture* mc, float lr, float spring,
                                          unsigned int iterations, unsigned int epochs,
                                          unsigned int fIDPrevious, unsigned int fIDSource,
                                          unsigned int fIDTarget, unsigned int multiThreaded,
                                          unsigned int threads);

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
//
// The files are loaded on `threads` threads; what is printed is the same
// for any number of them.
int extractMinimaMaximaFromBVHList(const char* filename, int* endRunWithStatus = nullptr,
                                   unsigned int threads = 1);

// "Joint %s (#%u)", the value offsets of its X, Y and Z rotation channels and
// its three rotations in every frame, on standard error; nothing when the
// joint is not found.
void testPrintout(const BVH_MotionCapture* bvhMotion, const char* jointName);
