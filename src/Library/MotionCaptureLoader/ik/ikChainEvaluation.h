// The transform and the projection behind a chain's loss, computed again only
// where a pose changed.
//
// A chain's descent evaluates its loss thousands of times per solve, and each
// time only the three values of one part differ from the evaluation before.
// A whole evaluation loads the chain's transform for every joint its skip
// marks accept (bvh_loadTransformForMotionBuffer) and records, in the chain's
// ikChainEvaluation, a plan of the joints it wrote, in the order it wrote
// them: for each, its parent, how its local transform is placed and the
// indices of the values its dynamic matrices are made from, together with
// those values. An economic evaluation goes over the same joints, honouring
// the skip marks as bvh_loadTransformForMotionBufferFollowingAListOfJointIDs
// does, and:
// - builds a joint's dynamic matrices again only when one of the values they
//   are made from differs (bit for bit) from the remembered ones;
// - computes a joint's chain again only when its matrices were rebuilt or its
//   parent's chain was written after its own; when only its rotation values
//   changed and its parent was not written since, the product of the parent's
//   chain and the joint's translation is the one it holds, and only the
//   rotation is multiplied in again.
// A joint below a parent inside the record, or the root, is computed here by
// the steps and products of bvh_performActualTransform; any other joint by
// that function itself. Every other joint, and every product kept, would be
// computed from the same inputs by the same steps, so it keeps the bits it
// holds; the result is the transform the plain economic load gives, bit for
// bit.
//
// The projection of a chain's joints uses the camera matrices of the renderer
// (no object rotation), built once by the whole evaluation, and projects the
// joints four at a time. A joint whose 3D position and the transform's centre
// hold the bits they held at its last projection, and whose stored projection
// is still the one written then, keeps that projection: the camera gives the
// same pixels for the same point.
//
// Contract: the chain's transform is written only through these operations,
// and the renderer does not change between a whole evaluation and the
// economic ones after it. Until a whole evaluation has run (or after
// ikForgetChainEvaluation, a change of capture or of frame size, or a list of
// joints that is not the plan's) an economic evaluation takes the plain
// economic load.
//
// Operations return 1 for success and 0 for failure, as the loads they stand
// for. Once sized by ikReserveChainEvaluation, no evaluation allocates.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "matrix/simpleRenderer.h"

// Joints of one list that remember their last projection.
constexpr unsigned int IK_EVALUATION_PROJECTION_SLOTS = 17;

// One joint written by a whole evaluation, in the plan of the economic ones.
struct ikPlannedJoint {
  BVHJointID jID = 0;
  BVHJointID parent = 0;               // meaningful when parentTracked or placement is kChild
  unsigned char placement = 0;         // ikPlannedJoint::k...
  unsigned char parentTracked = 0;     // a write of the parent makes this joint's chain stale
  unsigned char translationValues = 0; // leading entries of `values` that place the joint
  unsigned char valueCount = 0;        // entries of `values` in use
  unsigned char readElsewhere = 0;     // a value lies beyond those read in place: always rebuilt
  BVHMotionChannelID values[7] = {0, 0, 0, 0, 0, 0, 0};

  // How the joint's local-to-world product is made.
  static constexpr unsigned char kGeneral = 0;  // by bvh_performActualTransform itself
  static constexpr unsigned char kChild = 1;    // parent's chain times its translation
  static constexpr unsigned char kRoot = 2;     // its OFFSET plus its position values
};

// What a projected joint was projected from and what it received.
struct ikProjectedJoint {
  unsigned char valid = 0;
  BVHJointID jID = 0;
  float position[3] = {0, 0, 0};
  float pos2D[2] = {0, 0};
  char pos2DCalculated = 0;
  char isBehindCamera = 0;
};

struct ikChainEvaluation {
  unsigned char valid = 0;  // 1 after a whole evaluation filled the plan below
  const BVH_MotionCapture* mc = nullptr;      // the capture they describe
  const simpleRenderer* renderer = nullptr;   // the renderer `camera` was built for
  unsigned char cameraReady = 0;              // 1 when `camera` holds its matrices
  simpleRendererPoseMatrices camera{};        // the renderer's matrices without object rotation
  unsigned long long jointWrites = 0;        // joint chains written so far
  std::vector<float> preparedValues;          // the values the planned joints were computed from
  std::size_t heldValues = 0;                 // values read in place when the plan was made
  unsigned int plannedJoints = 0;             // joints of the capture when the plan was made
  std::vector<ikPlannedJoint> plan;           // the joints of the last whole evaluation, in order
  std::vector<BVHJointID> plannedList;        // their indices, in the same order
  // Per joint, the number of the write that last computed its chain (0: none).
  std::array<unsigned long long, BVH_TRANSFORM_MAX_JOINTS> writtenAt{};
  // Per position in a projected list, its last projection; all of them were
  // made about `projectedCenter` (a move of the centre forgets them).
  std::array<ikProjectedJoint, IK_EVALUATION_PROJECTION_SLOTS> projected{};
  float projectedCenter[3] = {0, 0, 0};
};

// Sizes the remembered values for frames of `values` values and the plan for
// `joints` joints, so that the evaluations of a descent allocate nothing.
void ikReserveChainEvaluation(ikChainEvaluation* evaluation, std::size_t values,
                              std::size_t joints);

// The next economic evaluation takes the plain economic load.
void ikForgetChainEvaluation(ikChainEvaluation* evaluation);

// Whole evaluation: bvh_loadTransformForMotionBuffer without torso, then the
// plan of what it computed and the camera matrices of `renderer` (which may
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

// ikProjectChainJoint for joints[first] to joints[count - 1], one after the
// other: the joints before the first one that fails are projected, and the
// result is 1 only when none fails. Position i of the list keeps the last
// projection of joints[i] (count at most IK_EVALUATION_PROJECTION_SLOTS, more
// is refused with 0 before anything changes).
int ikProjectChainJoints(const BVH_MotionCapture* mc, BVH_Transform* transform,
                         const simpleRenderer* renderer, ikChainEvaluation* evaluation,
                         const BVHJointID* joints, unsigned int first, unsigned int count);
