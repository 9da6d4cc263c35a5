#include "MotionCaptureLoader/ik/ikChainEvaluation.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>

#include "MotionCaptureLoader/calculate/bvh_project.h"
#include "matrix/matrix4x4Tools.h"

namespace {

// Joints of the capture that a transform holds.
unsigned int jointsInRecord(const BVH_MotionCapture* mc) {
  return std::min(mc->jointHierarchySize, BVH_TRANSFORM_MAX_JOINTS);
}

// The values a joint's dynamic matrices are made from: its position values
// when it has position channels, then its rotation values (W only for
// quaternion joints) when it has rotation channels. Returns how many indices
// it wrote; *positions receives how many of them are position values.
unsigned int poseValueIndices(const BVH_MotionCapture* mc, BVHJointID jID,
                              BVHMotionChannelID* indices, unsigned int* positions) {
  const BVH_Joint& joint = mc->jointHierarchy[jID];
  const auto& offsets = mc->jointToMotionLookup[jID].channelIDMotionOffset;
  unsigned int count = 0;
  if (joint.hasPositionalChannels) {
    for (const unsigned int type : {BVH_POSITION_X, BVH_POSITION_Y, BVH_POSITION_Z})
      indices[count++] = offsets[type];
  }
  *positions = count;
  if (joint.hasRotationalChannels) {
    if (joint.channelRotationOrder == BVH_ROTATION_ORDER_QWQXQYQZ)
      indices[count++] = offsets[BVH_ROTATION_W];
    for (const unsigned int type : {BVH_ROTATION_X, BVH_ROTATION_Y, BVH_ROTATION_Z})
      indices[count++] = offsets[type];
  }
  return count;
}

// The values a pose load reads in place: the frame's, and no more than the
// capture holds. A joint reading beyond them takes the general reader, which
// is never skipped here.
std::size_t valuesReadInPlace(const BVH_MotionCapture* mc, std::size_t valueCount) {
  return std::min<std::size_t>({mc->motionValuesSize, mc->numberOfValuesPerFrame, valueCount});
}

// The plan entry of a joint that bvh_performActualTransform places as it
// places it: below a parent inside the record, as the root, or otherwise (the
// library's own path, which reports the odd joint).
ikPlannedJoint planJoint(const BVH_MotionCapture* mc, BVHJointID jID, unsigned int joints,
                         std::size_t held) {
  ikPlannedJoint planned;
  planned.jID = jID;
  const BVH_Joint& joint = mc->jointHierarchy[jID];
  planned.parent = joint.parentJoint;
  const bool belowParent = !joint.isRoot && joint.parentJoint < joints;
  planned.parentTracked = belowParent && joint.parentJoint != jID ? 1 : 0;
  if (planned.parentTracked) {
    planned.placement = ikPlannedJoint::kChild;
  } else if (!belowParent && joint.isRoot) {
    planned.placement = ikPlannedJoint::kRoot;
  } else {
    planned.placement = ikPlannedJoint::kGeneral;
  }
  unsigned int positions = 0;
  const unsigned int count = poseValueIndices(mc, jID, planned.values, &positions);
  planned.valueCount = static_cast<unsigned char>(count);
  planned.translationValues = static_cast<unsigned char>(positions);
  for (unsigned int i = 0; i < count; ++i)
    if (planned.values[i] >= held) planned.readElsewhere = 1;
  return planned;
}

bool sameBits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// Whether one of values[from] to values[to - 1] of the plan differs in its
// bits from the one the joint was built from.
bool valuesChanged(const ikPlannedJoint& planned, unsigned int from, unsigned int to,
                   const float* values, const float* prepared) {
  for (unsigned int i = from; i < to; ++i) {
    const BVHMotionChannelID mID = planned.values[i];
    if (!sameBits(values[mID], prepared[mID])) return true;
  }
  return false;
}

// bvh_shouldJointBeTransformedGivenOurOptimizations for a joint inside the
// capacity, without a call.
bool jointAccepted(const BVH_Transform* transform, BVHJointID jID) {
  if (!transform->useOptimizations) return true;
  return jID < transform->numberOfJointsToTransform && transform->skipCalculationsForJoint[jID] == 0;
}

void copyRootPositionToCenter(const BVH_MotionCapture* mc, BVH_Transform* transform) {
  const BVHJointID root = mc->rootJointID;
  if (root >= jointsInRecord(mc)) return;
  for (int i = 0; i < 3; ++i) transform->centerPosition[i] = transform->joint[root].pos3D[i];
}

void forgetProjections(ikChainEvaluation* evaluation) {
  for (ikProjectedJoint& projected : evaluation->projected) projected.valid = 0;
}

void prepareCamera(ikChainEvaluation* evaluation, const simpleRenderer* renderer) {
  forgetProjections(evaluation);
  evaluation->renderer = renderer;
  evaluation->cameraReady =
      renderer != nullptr &&
      simpleRendererPreparePoseMatrices(renderer, nullptr, ROTATION_ORDER_NONE,
                                        &evaluation->camera);
}

bool cameraFor(ikChainEvaluation* evaluation, const simpleRenderer* renderer) {
  if (!evaluation->cameraReady || evaluation->renderer != renderer)
    prepareCamera(evaluation, renderer);
  return evaluation->cameraReady != 0;
}

// Whether the joint holds the projection remembered for it, made from the
// point it has now (about the centre the projections remember).
bool projectionStillHolds(const ikProjectedJoint& projected, BVHJointID jID,
                          const BVH_TransformedJoint& joint) {
  if (!projected.valid || projected.jID != jID) return false;
  for (int i = 0; i < 3; ++i)
    if (!sameBits(projected.position[i], joint.pos3D[i])) return false;
  return sameBits(projected.pos2D[0], joint.pos2D[0]) &&
         sameBits(projected.pos2D[1], joint.pos2D[1]) &&
         projected.pos2DCalculated == joint.pos2DCalculated &&
         projected.isBehindCamera == joint.isBehindCamera;
}

void rememberProjection(ikProjectedJoint& projected, BVHJointID jID,
                        const BVH_TransformedJoint& joint) {
  projected.valid = 1;
  projected.jID = jID;
  for (int i = 0; i < 3; ++i) projected.position[i] = joint.pos3D[i];
  projected.pos2D[0] = joint.pos2D[0];
  projected.pos2D[1] = joint.pos2D[1];
  projected.pos2DCalculated = joint.pos2DCalculated;
  projected.isBehindCamera = joint.isBehindCamera;
}

}  // namespace

void ikReserveChainEvaluation(ikChainEvaluation* evaluation, std::size_t values,
                              std::size_t joints) {
  if (evaluation == nullptr) return;
  evaluation->plan.reserve(std::min<std::size_t>(joints, BVH_TRANSFORM_MAX_JOINTS));
  evaluation->plannedList.reserve(std::min<std::size_t>(joints, BVH_TRANSFORM_MAX_JOINTS));
  if (evaluation->preparedValues.size() == values) return;
  evaluation->preparedValues.assign(values, 0.0f);
  evaluation->valid = 0;
}

void ikForgetChainEvaluation(ikChainEvaluation* evaluation) {
  if (evaluation == nullptr) return;
  evaluation->valid = 0;
  evaluation->cameraReady = 0;
  evaluation->renderer = nullptr;
  evaluation->mc = nullptr;
  evaluation->plan.clear();
  evaluation->plannedList.clear();
  forgetProjections(evaluation);
}

int ikLoadChainTransform(const BVH_MotionCapture* mc, const simpleRenderer* renderer,
                         const float* values, std::size_t valueCount, BVH_Transform* transform,
                         ikChainEvaluation* evaluation) {
  if (mc == nullptr || values == nullptr || transform == nullptr || evaluation == nullptr)
    return 0;
  evaluation->valid = 0;
  prepareCamera(evaluation, renderer);
  if (!bvh_loadTransformForMotionBuffer(mc, values, transform, 0)) return 0;

  // The load computed the listed joints in list order (all of them when the
  // skip marks are off, and then the list is empty).
  const unsigned int listed =
      std::min(transform->lengthOfListOfJointIDsToTransform, BVH_TRANSFORM_MAX_JOINTS);
  const BVHJointID* list = transform->listOfJointIDsToTransform.data();
  const unsigned int joints = jointsInRecord(mc);
  const std::size_t held = valuesReadInPlace(mc, valueCount);
  evaluation->plan.clear();
  evaluation->plannedList.clear();
  bool planned = true;
  for (unsigned int i = 0; i < listed; ++i) {
    const BVHJointID jID = list[i];
    if (jID >= joints) {
      planned = false;
      continue;
    }
    evaluation->writtenAt[jID] = ++evaluation->jointWrites;
    evaluation->plan.push_back(planJoint(mc, jID, joints, held));
    evaluation->plannedList.push_back(jID);
  }
  // Resized only when a frame of another size comes (a chain pass reserves it).
  evaluation->preparedValues.assign(values, values + valueCount);
  evaluation->heldValues = held;
  evaluation->plannedJoints = joints;
  evaluation->mc = mc;
  evaluation->valid = planned ? 1 : 0;
  return 1;
}

int ikLoadChainTransformEconomically(const BVH_MotionCapture* mc, const simpleRenderer* renderer,
                                     const float* values, std::size_t valueCount,
                                     BVH_Transform* transform, ikChainEvaluation* evaluation) {
  if (mc == nullptr || values == nullptr || transform == nullptr || evaluation == nullptr)
    return 0;
  cameraFor(evaluation, renderer);
  const unsigned int length =
      std::min(transform->lengthOfListOfJointIDsToTransform, BVH_TRANSFORM_MAX_JOINTS);
  const BVHJointID* list = transform->listOfJointIDsToTransform.data();
  const unsigned int joints = jointsInRecord(mc);
  const std::vector<ikPlannedJoint>& plan = evaluation->plan;
  bool followsPlan = evaluation->valid && evaluation->mc == mc &&
                     evaluation->preparedValues.size() == valueCount &&
                     evaluation->heldValues == valuesReadInPlace(mc, valueCount) &&
                     evaluation->plannedJoints == joints && plan.size() == length &&
                     evaluation->plannedList.size() == length;
  followsPlan = followsPlan && std::equal(list, list + length, evaluation->plannedList.begin());
  if (!followsPlan) {
    evaluation->valid = 0;
    return bvh_loadTransformForMotionBufferFollowingAListOfJointIDs(mc, values, transform, 0, list,
                                                                    length);
  }
  // Every planned joint lies inside the hierarchy and the capacity it was
  // planned for, so the list needs no other check.
  bvh_allocateTransform(mc, transform);
  transform->jointsOccludedIn2DProjection = 0;

  float* prepared = evaluation->preparedValues.data();
  const std::size_t held = evaluation->heldValues;
  auto& writtenAt = evaluation->writtenAt;
  for (const ikPlannedJoint& planned : plan) {
    const BVHJointID jID = planned.jID;
    if (!jointAccepted(transform, jID)) continue;
    bool translationChanged = planned.readElsewhere != 0;
    bool rotationChanged = translationChanged;
    if (!planned.readElsewhere) {
      translationChanged = valuesChanged(planned, 0, planned.translationValues, values, prepared);
      rotationChanged =
          valuesChanged(planned, planned.translationValues, planned.valueCount, values, prepared);
    }
    const bool rebuilt = translationChanged || rotationChanged;
    if (rebuilt) {
      bvh_prepareMatricesForTransform(mc, values, transform, jID);
      for (unsigned int i = 0; i < planned.valueCount; ++i)
        if (planned.values[i] < held) prepared[planned.values[i]] = values[planned.values[i]];
    }
    const bool parentMoved = planned.parentTracked && writtenAt[planned.parent] > writtenAt[jID];
    if (!rebuilt && !parentMoved) continue;
    if (planned.placement == ikPlannedJoint::kGeneral) {
      bvh_performActualTransform(mc, values, transform, jID);
    } else {
      // Only the rotation changed under an unchanged parent: the product of
      // the parent's chain and the translation is the one the joint holds.
      if (parentMoved || translationChanged || writtenAt[jID] == 0)
        bvh_placeJoint(mc, transform, jID);
      bvh_chainJoint(&transform->joint[jID]);
    }
    writtenAt[jID] = ++evaluation->jointWrites;
  }

  copyRootPositionToCenter(mc, transform);
  return 1;
}

int ikProjectChainJoint(const BVH_MotionCapture* mc, BVH_Transform* transform,
                        const simpleRenderer* renderer, ikChainEvaluation* evaluation,
                        BVHJointID jID) {
  if (evaluation == nullptr || renderer == nullptr) return 0;
  if (!cameraFor(evaluation, renderer)) return 0;
  return bvh_projectJIDTo2DWithPoseMatrices(mc, transform, renderer, &evaluation->camera, jID);
}

int ikProjectChainJoints(const BVH_MotionCapture* mc, BVH_Transform* transform,
                         const simpleRenderer* renderer, ikChainEvaluation* evaluation,
                         const BVHJointID* joints, unsigned int first, unsigned int count) {
  if (mc == nullptr || transform == nullptr || evaluation == nullptr || renderer == nullptr ||
      joints == nullptr || count > IK_EVALUATION_PROJECTION_SLOTS)
    return 0;
  if (first >= count) return 1;
  if (!cameraFor(evaluation, renderer)) return 0;

  // The joints up to the first one a single projection would refuse.
  const unsigned int projectable = jointsInRecord(mc);
  unsigned int end = first;
  while (end < count && joints[end] < projectable && jointAccepted(transform, joints[end])) ++end;

  constexpr unsigned int kSlots = IK_EVALUATION_PROJECTION_SLOTS;
  constexpr unsigned int kLanes = (kSlots + 3) / 4 * 4;
  unsigned int slot[kSlots];
  float positionX[kLanes], positionY[kLanes], positionZ[kLanes];
  float x[kLanes], y[kLanes], w[kLanes];
  unsigned char rendered[kLanes];
  const float* center = transform->centerPosition;
  if (!sameBits(center[0], evaluation->projectedCenter[0]) ||
      !sameBits(center[1], evaluation->projectedCenter[1]) ||
      !sameBits(center[2], evaluation->projectedCenter[2])) {
    forgetProjections(evaluation);
    for (int i = 0; i < 3; ++i) evaluation->projectedCenter[i] = center[i];
  }
  unsigned int pending = 0;
  for (unsigned int i = first; i < end; ++i) {
    const BVH_TransformedJoint& joint = transform->joint[joints[i]];
    if (projectionStillHolds(evaluation->projected[i], joints[i], joint)) continue;
    slot[pending] = i;
    positionX[pending] = joint.pos3D[0];
    positionY[pending] = joint.pos3D[1];
    positionZ[pending] = joint.pos3D[2];
    // A point in the camera plane cannot be rendered and keeps the zero result.
    x[pending] = y[pending] = w[pending] = 0.0f;
    ++pending;
  }
  // The renderer takes four points at a time and the rest one by one, at
  // about twice the cost per point: the last block is filled up with copies of
  // the last point, whose results are not used. Each point gives the same bits
  // either way.
  unsigned int lanes = pending;
  while (pending > 0 && lanes % 4 != 0) {
    positionX[lanes] = positionX[pending - 1];
    positionY[lanes] = positionY[pending - 1];
    positionZ[lanes] = positionZ[pending - 1];
    x[lanes] = y[lanes] = w[lanes] = 0.0f;
    ++lanes;
  }
  simpleRendererRenderPointsWithPoseMatrices(renderer, &evaluation->camera, center, lanes,
                                             positionX, positionY, positionZ, x, y, w, rendered);
  for (unsigned int k = 0; k < pending; ++k) {
    const unsigned int i = slot[k];
    BVH_TransformedJoint& joint = transform->joint[joints[i]];
    bvh_storeJointProjection(joint, x[k], y[k], w[k]);
    rememberProjection(evaluation->projected[i], joints[i], joint);
  }
  return end == count ? 1 : 0;
}
