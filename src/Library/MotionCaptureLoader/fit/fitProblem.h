// The inverse-kinematics problem a fit solves every frame with: the body
// problem of the skeleton and, after its chains, a chain for each wrist and
// each toe joint (the first joint below the ankle) that the body problem
// leaves as it is, turning it toward the joints below it (two levels deep)
// that keypoints reach. (Chains for the
// spine and the collars were tried too: with them the 2D error fell but the
// body drifted in depth, as 2D keypoints let the spine take over what the
// root's depth and rotation should do, so they are left out.) The body
// problem's builder reports its chains on standard error as it does for the
// solver tests.
#pragma once

#include <string>
#include <vector>

#include "MotionCaptureLoader/ik/bvh_inverseKinematics.h"

// Builds the problem for the skeleton; `keypointed` marks, by joint, the
// joints that keypoints reach (an added chain needs one of them). False with
// the reason in `error` when the skeleton cannot carry a body problem.
bool fitBuildProblem(ikProblem* problem, BVH_MotionCapture* mc, simpleRenderer* renderer,
                     MotionBuffer* previousSolution, MotionBuffer* solution,
                     BVH_Transform* target, const std::vector<unsigned char>& keypointed,
                     std::string* error);
