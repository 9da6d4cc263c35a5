// Operations that restrict or reshape a loaded capture: which joints the
// dataset outputs include and whose 2D positions they hide, selecting a joint
// with its descendants, removing flagged frames, freezing all but a few joints
// to their first-frame pose, and changing bone lengths.
//
// Selection state lives in the capture: selectedJoints (non-zero: the joint is
// output; empty: every joint is output), hideSelectedJoints (0 shown, 1 the 2D
// position is hidden with its End Site, 2 hidden while the End Site stays
// shown), selectionIncludesEndSites and numberOfJointsWeWantToSelect. Both
// arrays hold one entry per joint, are allocated zero-filled on first use and
// accumulate marks over later calls.
//
// Joint names are matched without regard to letter case.
#pragma once

#include <span>

#include "MotionCaptureLoader/bvh_loader.h"

// Selects the joints named argv[iplus1 + 1] .. argv[iplus1 + numberOfValues];
// 1 when all were found. A list that runs past the end of argv is refused (0)
// before anything changes.
int bvh_selectJoints(BVH_MotionCapture* bvhMotion, unsigned int numberOfValues,
                     unsigned int includeEndSites, std::span<const char* const> argv,
                     unsigned int iplus1);
// Hides the 2D positions of the joints named as for bvh_selectJoints; needs a
// prior bvh_selectJoints. Without includeEndSites a joint with an End Site is
// marked 2 (its End Site stays shown); 1 when all names were found.
int bvh_selectJointsToHide2D(BVH_MotionCapture* bvhMotion, unsigned int numberOfValues,
                             unsigned int includeEndSites, std::span<const char* const> argv,
                             unsigned int iplus1);
// Replaces the selection by the named joint and its descendants; 1 when the
// joint was found.
int bvh_selectChildrenOfJoint(BVH_MotionCapture* bvhMotion, const char* parentJoint);
// Removes the frames whose flag is non-zero (flags beyond the list count as
// 0); the rest keep their order. The value storage keeps its size.
int bvh_removeSelectedFrames(BVH_MotionCapture* bvhMotion, std::span<const int> framesToRemove);
// Every joint but the named ones holds its frame-0 values in all stored
// frames; 1 also when some names were not found, 0 when fewer than
// numberOfArguments names are given or the working lists cannot be allocated.
int bvh_onlyAnimateGivenJoints(BVH_MotionCapture* bvhMotion, unsigned int numberOfArguments,
                               std::span<const char* const> jointNames);
// Scales one joint's offset, the axes mapped through the joint's first three
// channels (a ZXY joint scales offset[1] by xScale, offset[2] by yScale and
// offset[0] by zScale), and rebuilds its static transformation; 0 when the
// joint is not found.
int bvh_changeJointDimensions(BVH_MotionCapture* bvhMotion, const char* jointName, float xScale,
                              float yScale, float zScale);
// Reads one joint's offset with the same axis mapping; each output only when
// given. 0 when the joint is not found.
int bvh_getJointDimensions(const BVH_MotionCapture* bvhMotion, const char* jointName, float* xValue,
                           float* yValue, float* zValue);
// Multiplies every offset by the ratio and rebuilds the static
// transformations; motion values are not scaled. A ratio of exactly 1 changes
// nothing and answers 1.
int bvh_scaleAllOffsets(BVH_MotionCapture* bvhMotion, float scalingRatio);
