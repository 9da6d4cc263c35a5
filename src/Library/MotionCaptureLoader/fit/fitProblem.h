// The inverse-kinematics problem a fit solves every frame with: the body
// problem of the skeleton. Its builder's own report of the chains goes to
// standard error as it does for the solver tests.
#pragma once

#include <string>

#include "MotionCaptureLoader/ik/bvh_inverseKinematics.h"

// Builds the body problem for the skeleton; false with the reason in `error`
// when the skeleton cannot carry one.
bool fitBuildProblem(ikProblem* problem, BVH_MotionCapture* mc, simpleRenderer* renderer,
                     MotionBuffer* previousSolution, MotionBuffer* solution,
                     BVH_Transform* target, std::string* error);
