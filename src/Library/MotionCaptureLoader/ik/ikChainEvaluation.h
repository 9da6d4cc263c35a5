// The transform and the projection behind a chain's loss, computed again only
// where a pose changed.
//
// A chain's descent evaluates its loss thousands of times per solve, and each
// time only the three values of one part differ from the evaluation before.
// A whole evaluation loads the chain's transform for every joint its skip
// marks accept (bvh_loadTransformForMotionBuffer) and remembers, in the
// chain's ikChainEvaluation, the values each of those joints was computed from
// and the order in which the joints were written. An economic evaluation goes
// over the same list of joints, honouring the skip marks as
// bvh_loadTransformForMotionBufferFollowingAListOfJointIDs does, and:
// - builds a joint's dynamic matrices again only when one of the values they
//   are made from differs (bit for bit) from the remembered ones;
// - computes a joint's chain again only when its matrices were rebuilt or its
//   parent's chain was written after its own.
// Every other joint would be computed from the same inputs by the same steps,
// so it keeps the bits it holds; the result is the transform the plain
// economic load gives, bit for bit. The camera matrices of the renderer (no
// object rotation) are built once by the whole evaluation and reused.
//
// Contract: the chain's transform is written only through these operations,
// and the renderer does not change between a whole evaluation and the
// economic ones after it. Until a whole evaluation has run (or after
// ikForgetChainEvaluation, a change of capture or of frame size) an economic
// evaluation takes the plain economic load.
//
// Operations return 1 for success and 0 for failure, as the loads they stand
// for.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "matrix/simpleRenderer.h"

struct ikChainEvaluation {
  unsigned char valid = 0;  // 1 after a whole evaluation filled the fields below
  const BVH_MotionCapture* mc = nullptr;      // the capture they describe
  const simpleRenderer* renderer = nullptr;   // the renderer `camera` was built for
  unsigned char cameraReady = 0;              // 1 when `camera` holds its matrices
  simpleRendererPoseMatrices camera{};        // the renderer's matrices without object rotation
  unsigned long long jointWrites = 0;        // joint chains written so far
  std::vector<float> preparedValues;          // the values the listed joints were computed from
  // Per joint, the number of the write that last computed its chain (0: none).
  std::array<unsigned long long, BVH_TRANSFORM_MAX_JOINTS> writtenAt{};
};

// Sizes the remembered values for frames of `values` values, so that the
// evaluations of a descent allocate nothing.
void ikReserveChainEvaluation(ikChainEvaluation* evaluation, std::size_t values);

// The next economic evaluation takes the plain economic load.
void ikForgetChainEvaluation(ikChainEvaluation* evaluation);

// Whole evaluation: bvh_loadTransformForMotionBuffer without torso, then the
// record of what it computed and the camera matrices of `renderer` (which may
// be null: the projections then fail). `values` holds `valueCount` values, at
// least a frame's.
int ikLoadChainTransform(const BVH_MotionCapture* mc, const simpleRenderer* renderer,
                         const float* values, std::size_t valueCount, BVH_Transform* transform,
                         ikChainEvaluation* evaluation);

// Economic evaluation over the transform's list of joints to transform: the
// result of bvh_loadTransformForMotionBufferFollowingAListOfJointIDs without
// torso. A listed joint outside the hierarchy or the capacity refuses the load
// (0) before anything changes.
int ikLoadChainTransformEconomically(const BVH_MotionCapture* mc, const simpleRenderer* renderer,
                                     const float* values, std::size_t valueCount,
                                     BVH_Transform* transform, ikChainEvaluation* evaluation);

// bvh_projectJIDTo2D (no direct rendering) with the camera matrices of the
// last evaluation: 0 for a null renderer, a joint outside the hierarchy or the
// capacity, or one the skip marks exclude (nothing changes), else 1.
int ikProjectChainJoint(const BVH_MotionCapture* mc, BVH_Transform* transform,
                        const simpleRenderer* renderer, ikChainEvaluation* evaluation,
                        BVHJointID jID);
