// Solving one frame with an inverse-kinematics problem, and the safeguards
// around the solver: the root is kept in front of the camera, the error is
// measured before and after in pixels and in scene units, and the previous
// frames' values replace the result, as a whole or chain by chain, where they
// fit the target better. Optional SVG snapshots of the start, the target and
// the result go to "initial.svg", "target.svg" and "solution.svg" in the
// working directory; each file is replaced only once complete.
//
// Also here: the mean 2D and 3D joint distances between two poses, the point
// distances and the microsecond clock of the solver.
//
// Everything is printed on standard error and runs on the calling thread;
// only the multi-threaded solver uses the problem's worker pool.
#pragma once

#include "MotionCaptureLoader/ik/bvh_inverseKinematics.h"

// Closest distance of the root in front of the camera unless the problem
// declares its own, and the depth a root too close is pushed back to.
constexpr float IK_DEFAULT_NEAR_CUTOFF_PLANE = 13.0f;
constexpr float IK_PUSH_BACK_DEPTH = -130.0f;

// Fits `solution` (starting values in, fitted values out) to the 2D positions
// of bvhTargetTransform. previousSolution and penultimateSolution are the
// fitted values of the two frames before, groundTruth the true values of the
// target frame for the 3D errors (either may be null). Each error output may
// be null. 0 for a missing problem, target, solution or configuration, or
// when the values cannot be handed to the problem; 1 otherwise. A
// configuration of another solver version ends the process with status 0.
int approximateBodyFromMotionBufferUsingInverseKinematics(
    BVH_MotionCapture* mc, simpleRenderer* renderer, ikProblem* problem, ikConfiguration* ikConfig,
    MotionBuffer* penultimateSolution, MotionBuffer* previousSolution, MotionBuffer* solution,
    MotionBuffer* groundTruth, BVH_Transform* bvhTargetTransform, unsigned int useMultipleThreads,
    float* initialMAEInPixels, float* finalMAEInPixels, float* initialMAEInMM,
    float* finalMAEInMM);

// For every chain from startChain to endChain: when the candidate transform
// puts the chain's joints closer to the target than the current one, the
// candidate's values of the chain's parts are copied into currentSolution.
void compareChainsAndAdoptBest(BVH_MotionCapture* mc, simpleRenderer* renderer, ikProblem* problem,
                               unsigned int startChain, unsigned int endChain,
                               ikConfiguration* ikConfig, MotionBuffer* currentSolution,
                               MotionBuffer* checkIfItIsBetterSolution,
                               BVH_Transform* bvhCurrentTransform,
                               BVH_Transform* bvhCheckIfItIsBetterTransform,
                               BVH_Transform* bvhTargetTransform);

// compareChainsAndAdoptBest with transforms computed from both solutions;
// 1 when the comparison ran. The label only names the candidate.
int ensureFinalProposedSolutionIsBetterInParts(BVH_MotionCapture* mc, simpleRenderer* renderer,
                                               const char* label, ikProblem* problem,
                                               unsigned int startChain, unsigned int endChain,
                                               ikConfiguration* ikConfig,
                                               MotionBuffer* currentSolution,
                                               MotionBuffer* previousSolution,
                                               BVH_Transform* bvhTargetTransform);

// A root (value 2 is its depth; the camera looks along -Z) closer than the
// cut-off plane takes the previous frame's root position and rotation when
// that one lies beyond the plane, else it is pushed back to
// IK_PUSH_BACK_DEPTH. 1 when the check ran.
int ensureInitialPositionIsInFrustrum(ikProblem* problem, simpleRenderer* renderer,
                                      MotionBuffer* solution, MotionBuffer* previousSolution);

// Mean pixel distance between the source (projected here) and the target
// joints: every joint with useAllJoints, else the selected children of
// onlyConsiderChildrenOfThisJoint; joints at (0,0) on either side do not
// count. 0 without samples or when the source cannot be projected.
float meanBVH2DDistance(BVH_MotionCapture* mc, simpleRenderer* renderer, int useAllJoints,
                        BVHMotionChannelID onlyConsiderChildrenOfThisJoint,
                        BVH_Transform* bvhSourceTransform, BVH_Transform* bvhTargetTransform,
                        unsigned int verbose);

// Mean 3D distance, in scene units, between the poses of two value arrays of
// one frame each (both transforms are computed here): selected joints only,
// without useAllJoints only children of onlyConsiderChildrenOfThisJoint, and
// only joints whose target is not at the origin. Not a number without target
// values; 0 without samples or when a pose cannot be computed.
float meanBVH3DDistance(BVH_MotionCapture* mc, simpleRenderer* renderer, int useAllJoints,
                        BVHMotionChannelID onlyConsiderChildrenOfThisJoint,
                        float* sourceMotionBuffer, BVH_Transform* bvhSourceTransform,
                        float* targetMotionBuffer, BVH_Transform* bvhTargetTransform);

// extrapolated = b + (b - a), value by value; 0 when a buffer is missing,
// holds no values or the sizes differ.
int extrapolateSolution(MotionBuffer* a, MotionBuffer* b, MotionBuffer* extrapolated);

// Sets the values of every part of the chains to 0 in currentSolution and
// puts back the previous values of every chain that fits the target worse
// that way. 1 when it ran.
int springToZeroParts(BVH_MotionCapture* mc, simpleRenderer* renderer, ikProblem* problem,
                      unsigned int startChain, unsigned int endChain, ikConfiguration* ikConfig,
                      MotionBuffer* currentSolution, BVH_Transform* bvhTargetTransform);
