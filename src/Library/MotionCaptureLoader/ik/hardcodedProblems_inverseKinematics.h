// The built-in inverse-kinematics problems for the normalised joint-name
// vocabulary: the whole body, the right hand, the left hand and the face, and
// a randomizer that draws poses inside a hand problem's limits.
//
// Every builder resets the problem, keeps the skeleton, renderer and target
// transform, takes copies of the given solutions (a null source leaves its
// copy absent) and declares its chains. 1 when every part was added; a joint
// that is missing stops the builder at the end of its chain with the chain's
// failure message and 0, and leaves numberOfChains at 0.
//
// `standalone` = 1: the hand (or face) is the root of its own skeleton, whose
// first six values are the root's position and rotation; 0: it is part of a
// full body.
#pragma once

#include <string>

#include "MotionCaptureLoader/ik/bvh_inverseKinematics.h"

// Left-hand importances.
constexpr float BASE_ENDPOINT_IMPORTANCE = 0.1f;
constexpr float CLOSEST_ENDPOINT_IMPORTANCE = 0.5f;
constexpr float MEDIAN_ENDPOINT_IMPORTANCE = 1.15f;
constexpr float FURTHEST_ENDPOINT_IMPORTANCE = 1.55f;

// The body problem is built for the skeleton at hand: each part's joint is
// found by its body role from the skeleton's structure (bodyStructure.h),
// else by the table's names; the parts the skeleton lacks are left out, and a
// chain left with nothing to move is left out whole (one line after the
// problem's view names them). A skeleton without hips, or without any arm or
// leg that a chain can move, gets no problem: 0 after a message naming what
// it lacks.
int prepareDefaultBodyProblem(ikProblem* problem, BVH_MotionCapture* mc, simpleRenderer* renderer,
                              MotionBuffer* previousSolution, MotionBuffer* solution,
                              BVH_Transform* bvhTargetTransform);

// What `mc` lacks to carry the body problem ("no hips", "no limbs (...)"),
// empty when it can carry one.
std::string bvh_bodyProblemShortfall(BVH_MotionCapture* mc);

int prepareDefaultRightHandProblem(ikProblem* problem, BVH_MotionCapture* mc,
                                   simpleRenderer* renderer, MotionBuffer* previousSolution,
                                   MotionBuffer* solution, BVH_Transform* bvhTargetTransform,
                                   int standalone);

int prepareDefaultLeftHandProblem(ikProblem* problem, BVH_MotionCapture* mc,
                                  simpleRenderer* renderer, MotionBuffer* previousSolution,
                                  MotionBuffer* solution, BVH_Transform* bvhTargetTransform,
                                  int standalone);

int prepareDefaultFaceProblem(ikProblem* problem, BVH_MotionCapture* mc, simpleRenderer* renderer,
                              MotionBuffer* previousSolution, MotionBuffer* solution,
                              BVH_Transform* bvhTargetTransform, int standalone);

// Builds the standalone "lhand" or "rhand" problem on the capture and replaces,
// in every frame, each value whose limit interval is wider than 0.0001 with a
// uniform random value inside it. Any other name is refused before a value
// changes (0). The builder's result otherwise.
int bvh_RandomizeBasedOnIKProblem(BVH_MotionCapture* mc, const char* ikProblemName);
