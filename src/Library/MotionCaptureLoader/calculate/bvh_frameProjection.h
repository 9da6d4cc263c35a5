// Forward kinematics and projection of one pose in one call: a frame of the
// motion, a frame with its root forced to a given position and rotation (the
// pose filters), and a pose held in a motion buffer (the inverse-kinematics
// solver). The dataset dump projects every frame through the first.
#pragma once

#include <span>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "matrix/simpleRenderer.h"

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
