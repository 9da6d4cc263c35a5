// The test of the solver on frames of a loaded capture (--testIK): the pose of
// one frame is the starting guess, the 2D projection of another the target, a
// third frame the previous solution. The body problem is solved once and the
// harness reports how far the pose moved towards the target: mean joint error
// in pixels and millimetres before and after, a value-by-value comparison with
// the true values, the time taken and "report.html" in the working directory
// with pictures of the start, the target and the result.
//
// The camera, the configuration and the comparison are shared with the
// iteration measurements.
#pragma once

#include "MotionCaptureLoader/ik/bvh_inverseKinematics.h"

// The camera of the tests: the renderer defaults for a 1920 x 1080 image with
// fx 582.18396 and fy 582.5292, initialised. The record must be zero-filled.
void ikTestCamera(simpleRenderer* renderer);

// The solver settings of the tests: the given learning rate, iterations, epochs
// and spring; explosion threshold 50, no starting-loss test, local optima kept,
// the previous solution not considered as a whole, snapshots and verbose output
// on, solution history used, this solver's version.
ikConfiguration ikTestConfiguration(float learningRate, float spring, unsigned int iterations,
                                    unsigned int epochs);

// Prints warnings for settings that make the solve meaningless or very long
// (a learning rate that is not a positive finite number of reasonable size, no
// or more than 255 iterations or epochs); the solve still runs with them.
void warnAboutQuestionableIKSettings(float learningRate, unsigned int iterations,
                                     unsigned int epochs);

// Fits frame fIDSource to the projection of frame fIDTarget with fIDPrevious as
// the previous solution; 1 when the solve ran.
int bvhTestIK(BVH_MotionCapture* mc, float lr, float spring, unsigned int iterations,
              unsigned int epochs, unsigned int fIDPrevious, unsigned int fIDSource,
              unsigned int fIDTarget, unsigned int multiThreaded);

// Starts the PNG conversion of the three snapshots in the background and writes
// "report.html"; 1 when the report was written, 0 without dumpScreenshots or
// when the file could not be written.
int writeHTML(unsigned int fIDSource, unsigned int fIDTarget, float initialMAEInPixels,
              float finalMAEInPixels, float initialMAEInMM, float finalMAEInMM,
              int dumpScreenshots);

// Frames per second of one solve that took from startTime to endTime
// (microseconds).
float convertStartEndTimeFromMicrosecondsToFPSIK(unsigned long startTime, unsigned long endTime);

// Prints, value by value, whether guessB is at least as close to the truth as
// guessA (green) or further away (red).
void compareTwoMotionBuffers(BVH_MotionCapture* mc, const char* msg, MotionBuffer* guessA,
                             MotionBuffer* guessB, MotionBuffer* groundTruth);
// The same comparison said to `out` (null: standard error).
void compareTwoMotionBuffersSaying(ikMessages* out, BVH_MotionCapture* mc, const char* msg,
                                   MotionBuffer* guessA, MotionBuffer* guessB,
                                   MotionBuffer* groundTruth);

// Prints the guess, the truth and their differences.
void compareMotionBuffers(const char* msg, MotionBuffer* guess, MotionBuffer* groundTruth);
