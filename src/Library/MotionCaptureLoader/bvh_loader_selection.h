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

// The names argv[iplus + 1] .. argv[iplus + count] that argv holds: all
// `count` of them, or fewer when the list runs past the end of argv. The
// command-line forms below hand this to their named forms.
std::span<const char* const> bvh_listedNames(std::span<const char* const> argv, unsigned int iplus,
                                             unsigned int count);

// Selects the first numberOfValues joints of jointNames; 1 when all were
// found. Fewer names than numberOfValues, or a missing one, is refused (0)
// before anything changes.
int bvh_selectJointsNamed(BVH_MotionCapture* bvhMotion, unsigned int numberOfValues,
                          unsigned int includeEndSites, std::span<const char* const> jointNames);
// bvh_selectJointsNamed over the names argv[iplus1 + 1] .. argv[iplus1 +
// numberOfValues]; a list that runs past the end of argv is refused.
int bvh_selectJoints(BVH_MotionCapture* bvhMotion, unsigned int numberOfValues,
                     unsigned int includeEndSites, std::span<const char* const> argv,
                     unsigned int iplus1);
// Hides the 2D positions of the joints named as for bvh_selectJointsNamed;
// needs a prior selection. Without includeEndSites a joint with an End Site is
// marked 2 (its End Site stays shown); 1 when all names were found.
int bvh_selectJointsToHide2DNamed(BVH_MotionCapture* bvhMotion, unsigned int numberOfValues,
                                  unsigned int includeEndSites,
                                  std::span<const char* const> jointNames);
// bvh_selectJointsToHide2DNamed over argv as for bvh_selectJoints.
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
