#include "MotionCaptureLoader/ik/ikChainEvaluation.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>

#include "MotionCaptureLoader/calculate/bvh_project.h"

namespace {

// Joints of the capture that a transform holds; 0 when the capture's joint
// tables are shorter than its joint count (the loads refuse such a capture).
unsigned int jointsInRecord(const BVH_MotionCapture* mc) {
  if (mc->jointHierarchy.size() < mc->jointHierarchySize ||
      mc->jointToMotionLookup.size() < mc->jointHierarchySize)
    return 0;
  return std::min(mc->jointHierarchySize, BVH_TRANSFORM_MAX_JOINTS);
}

// The values a joint's dynamic matrices are made from: its position values
// when it has position channels, its rotation values (W only for quaternion
// joints) when it has rotation channels. Returns how many indices it wrote.
unsigned int poseValueIndices(const BVH_MotionCapture* mc, BVHJointID jID,
                              BVHMotionChannelID* indices) {
  const BVH_Joint& joint = mc->jointHierarchy[jID];
  const auto& offsets = mc->jointToMotionLookup[jID].channelIDMotionOffset;
  unsigned int count = 0;
  if (joint.hasPositionalChannels) {
    for (const unsigned int type : {BVH_POSITION_X, BVH_POSITION_Y, BVH_POSITION_Z})
      indices[count++] = offsets[type];
  }
  if (joint.hasRotationalChannels) {
    if (joint.channelRotationOrder == BVH_ROTATION_ORDER_QWQXQYQZ)
      indices[count++] = offsets[BVH_ROTATION_W];
    for (const unsigned int type : {BVH_ROTATION_X, BVH_ROTATION_Y, BVH_ROTATION_Z})
      indices[count++] = offsets[type];
  }
  return count;
}

constexpr unsigned int kMaximumPoseValues = 7;

// The values a pose load reads in place: the frame's, and no more than the
// capture holds. A joint reading beyond them takes the general reader, which
// is never skipped here.
std::size_t valuesReadInPlace(const BVH_MotionCapture* mc, std::size_t valueCount) {
  return std::min<std::size_t>({mc->motionValuesSize, mc->numberOfValuesPerFrame, valueCount});
}

// Whether the joint's dynamic matrices must be built again: one of its values
// differs in its bits from the one it was built from, or lies beyond the
// values that are read in place.
bool poseValuesChanged(const BVH_MotionCapture* mc, BVHJointID jID, const float* values,
                       std::size_t held, const std::vector<float>& prepared) {
  BVHMotionChannelID indices[kMaximumPoseValues];
  const unsigned int count = poseValueIndices(mc, jID, indices);
  for (unsigned int i = 0; i < count; ++i) {
    const BVHMotionChannelID mID = indices[i];
    if (mID >= held || mID >= prepared.size()) return true;
    if (std::bit_cast<std::uint32_t>(values[mID]) != std::bit_cast<std::uint32_t>(prepared[mID]))
      return true;
  }
  return false;
}

void rememberPoseValues(const BVH_MotionCapture* mc, BVHJointID jID, const float* values,
                        std::size_t held, std::vector<float>& prepared) {
  BVHMotionChannelID indices[kMaximumPoseValues];
  const unsigned int count = poseValueIndices(mc, jID, indices);
  for (unsigned int i = 0; i < count; ++i)
    if (indices[i] < held && indices[i] < prepared.size()) prepared[indices[i]] = values[indices[i]];
}

void copyRootPositionToCenter(const BVH_MotionCapture* mc, BVH_Transform* transform) {
  const BVHJointID root = mc->rootJointID;
  if (root >= jointsInRecord(mc)) return;
  for (int i = 0; i < 3; ++i) transform->centerPosition[i] = transform->joint[root].pos3D[i];
}

void prepareCamera(ikChainEvaluation* evaluation, const simpleRenderer* renderer) {
  evaluation->renderer = renderer;
  evaluation->cameraReady =
      renderer != nullptr &&
      simpleRendererPreparePoseMatrices(renderer, nullptr, ROTATION_ORDER_NONE,
                                        &evaluation->camera);
}

}  // namespace

void ikReserveChainEvaluation(ikChainEvaluation* evaluation, std::size_t values) {
  if (evaluation == nullptr || evaluation->preparedValues.size() == values) return;
  evaluation->preparedValues.assign(values, 0.0f);
  evaluation->valid = 0;
}

void ikForgetChainEvaluation(ikChainEvaluation* evaluation) {
  if (evaluation == nullptr) return;
  evaluation->valid = 0;
  evaluation->cameraReady = 0;
  evaluation->renderer = nullptr;
  evaluation->mc = nullptr;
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
  for (unsigned int i = 0; i < listed; ++i) {
    const BVHJointID jID = transform->listOfJointIDsToTransform[i];
    if (jID < BVH_TRANSFORM_MAX_JOINTS) evaluation->writtenAt[jID] = ++evaluation->jointWrites;
  }
  // Resized only when a frame of another size comes (a chain pass reserves it).
  evaluation->preparedValues.assign(values, values + valueCount);
  evaluation->mc = mc;
  evaluation->valid = 1;
  return 1;
}

int ikLoadChainTransformEconomically(const BVH_MotionCapture* mc, const simpleRenderer* renderer,
                                     const float* values, std::size_t valueCount,
                                     BVH_Transform* transform, ikChainEvaluation* evaluation) {
  if (mc == nullptr || values == nullptr || transform == nullptr || evaluation == nullptr)
    return 0;
  if (!evaluation->cameraReady || evaluation->renderer != renderer)
    prepareCamera(evaluation, renderer);
  const unsigned int length =
      std::min(transform->lengthOfListOfJointIDsToTransform, BVH_TRANSFORM_MAX_JOINTS);
  const BVHJointID* list = transform->listOfJointIDsToTransform.data();
  if (!evaluation->valid || evaluation->mc != mc ||
      evaluation->preparedValues.size() != valueCount) {
    evaluation->valid = 0;
    return bvh_loadTransformForMotionBufferFollowingAListOfJointIDs(mc, values, transform, 0, list,
                                                                    length);
  }

  const unsigned int joints = jointsInRecord(mc);
  for (unsigned int i = 0; i < length; ++i) {
    if (list[i] >= joints) {
      std::fprintf(stderr,
                   "\033[31mbvh_loadTransformForMotionBufferFollowingAListOfJointIDs: joint %u "
                   "is outside the hierarchy or the transform\n\033[0m",
                   list[i]);
      return 0;
    }
  }
  bvh_allocateTransform(mc, transform);
  transform->jointsOccludedIn2DProjection = 0;

  const std::size_t held = valuesReadInPlace(mc, valueCount);
  for (unsigned int i = 0; i < length; ++i) {
    const BVHJointID jID = list[i];
    if (!bvh_shouldJointBeTransformedGivenOurOptimizations(transform, jID)) continue;
    const bool rebuilt = poseValuesChanged(mc, jID, values, held, evaluation->preparedValues);
    if (rebuilt) {
      bvh_prepareMatricesForTransform(mc, values, transform, jID);
      rememberPoseValues(mc, jID, values, held, evaluation->preparedValues);
    }
    const BVH_Joint& joint = mc->jointHierarchy[jID];
    const BVHJointID parent = joint.parentJoint;
    const bool parentMoved = !joint.isRoot && parent < joints && parent != jID &&
                             evaluation->writtenAt[parent] > evaluation->writtenAt[jID];
    if (!rebuilt && !parentMoved) continue;
    bvh_performActualTransform(mc, values, transform, jID);
    evaluation->writtenAt[jID] = ++evaluation->jointWrites;
  }

  copyRootPositionToCenter(mc, transform);
  return 1;
}

int ikProjectChainJoint(const BVH_MotionCapture* mc, BVH_Transform* transform,
                        const simpleRenderer* renderer, ikChainEvaluation* evaluation,
                        BVHJointID jID) {
  if (evaluation == nullptr || renderer == nullptr) return 0;
  if (!evaluation->cameraReady || evaluation->renderer != renderer)
    prepareCamera(evaluation, renderer);
  if (!evaluation->cameraReady) return 0;
  return bvh_projectJIDTo2DWithPoseMatrices(mc, transform, renderer, &evaluation->camera, jID);
}
