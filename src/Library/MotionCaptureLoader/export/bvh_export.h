// The dataset dump: after the command line has edited the loaded motion, every
// frame is put through forward kinematics and the pinhole camera, filtered,
// and appended as rows to the CSV dataset files, optionally drawn as one SVG
// file per frame; the filter statistics follow on standard error.
//
// This unit also holds the projection entry points the other subsystems use:
// a frame of the motion, a frame with its root forced to a given position and
// rotation, and a pose held in a motion buffer.
#pragma once

#include <span>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/bvh_rendererConfiguration.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "MotionCaptureLoader/export/bvh_to_csv.h"
#include "matrix/simpleRenderer.h"

// Dumps every frame of `mc` into `directory`: the CSV files "D/2d_F",
// "D/3d_F", "D/bvh_F" (F = `filename`, each when its flag is set and
// `convertToCSV` is) and, with `convertToSVG`, "D/%06u.svg" per frame. The
// caller zeroes `filterStats` before the call.
// Result: 1 when an SVG file was written for every frame, else 0.
// A camera configuration marked defined, and a non-zero
// encodeRotationsAsRadians, are not supported: the dump says so and stops;
// the status the run must end with (1 and 0 respectively) is stored in
// *endRunWithStatus when it is given.
// CSV rows and SVG files that could not be written are reported on standard
// error; *outputIncomplete, when given, is then 1 (else 0).
int dumpBVHToSVGCSV(const char* directory, const char* filename, int convertToSVG,
                    int convertToCSV, int useCSV_2D_Output, int useCSV_3D_Output,
                    int useCSV_BVH_Output, const BVH_MotionCapture* mc,
                    const BVH_RendererConfiguration* renderConfig, filteringResults* filterStats,
                    unsigned int occlusions,
                    unsigned int filterOutSkeletonsWithAnyLimbsBehindTheCamera,
                    unsigned int filterOutSkeletonsWithAnyLimbsOutOfImage,
                    unsigned int filterWeirdSkeletons, unsigned int encodeRotationsAsRadians,
                    int* endRunWithStatus = nullptr, int* outputIncomplete = nullptr);

// The statistics lines of a dump of `numberOfFrames` frames, on standard error.
void bvh_printDumpStatistics(const filteringResults* filterStats, unsigned int numberOfFrames,
                             int useCSV_2D_Output, int useCSV_3D_Output, int useCSV_BVH_Output,
                             unsigned int occlusions);

// Forward kinematics (torso included) of frame fID, then its projection.
// On a failed load: a message, the transform cleaned, 0.
int performPointProjectionsForFrame(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform,
                                    unsigned int fID, const simpleRenderer* renderer,
                                    unsigned int occlusions, unsigned int directRendering);

// As performPointProjectionsForFrame for the pose in `motionBuffer` (one
// frame's worth of values, see bvh_loadTransformForMotionBuffer); a failed
// load cleans the transform, silently.
int performPointProjectionsForMotionBuffer(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform,
                                           std::span<const float> motionBuffer,
                                           const simpleRenderer* renderer, unsigned int occlusions,
                                           unsigned int directRendering);
// The same with the pose given as the start of one frame's values.
int performPointProjectionsForMotionBuffer(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform,
                                           const float* motionBuffer, const simpleRenderer* renderer,
                                           unsigned int occlusions, unsigned int directRendering);

// Projects frame fID as if its root stood at forcePosition (X, Y, Z) turned by
// forceRotation (X, Y, Z degrees); the stored motion is restored before the
// call returns. Roots with quaternion rotations are refused.
int performPointProjectionsForFrameForcingPositionAndRotation(
    BVH_MotionCapture* mc, BVH_Transform* bvhTransform, unsigned int fID,
    const simpleRenderer* renderer, std::span<const float, 3> forcePosition,
    std::span<const float, 3> forceRotation, unsigned int occlusions,
    unsigned int directRendering);
