// Angle and rotation-order helpers of the motion library.
#pragma once

#include "MotionCaptureLoader/bvh_loader.h"

// The angle (degrees) brought into [-180, 180]; with flipOrientation non-zero
// it is then turned half a revolution (0 becomes 180).
float bvh_constrainAngleCentered0(float angle, unsigned int flipOrientation);

// Kept for old callers: says so and returns the angle unchanged.
float bvh_RemapAngleCentered0(float angle, unsigned int constrainOrientation);

// Declares `swappedRotationOrder` for every joint that declares
// `inputRotationOrder` (CHANNEL_ROTATION_ORDER codes). Only the declaration
// changes: channel types and motion values stay as they are. 0 without a
// hierarchy.
int bvh_swapJointRotationAxis(BVH_MotionCapture* mc, unsigned int inputRotationOrder,
                              unsigned int swappedRotationOrder);

// The same for the one joint named exactly `jointName` (case-sensitive); 1 when
// that joint declared `inputRotationOrder` and was changed.
int bvh_swapJointNameRotationAxis(BVH_MotionCapture* mc, const char* jointName,
                                  unsigned int inputRotationOrder,
                                  unsigned int swappedRotationOrder);
