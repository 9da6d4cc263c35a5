/*
 * Turns a pose into projected joints in two steps: forward kinematics fills the transform, then
 * bvh_projectTo2D projects it and supplies the return value. The pose comes from a stored frame,
 * from a buffer with one frame's values, or from a stored frame whose root values are overwritten
 * for the length of the call. The load has to succeed first, because the projection reads the
 * joint positions it leaves in the transform. The forcing variant writes into the capture itself,
 * so no other thread may use that capture meanwhile.
 */
#include "MotionCaptureLoader/calculate/bvh_frameProjection.h"

#include <array>
#include <cstdio>

#include "MotionCaptureLoader/bvh_loader_channels.h"
#include "MotionCaptureLoader/calculate/bvh_project.h"

int performPointProjectionsForFrame(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform,
                                    unsigned int fID, const simpleRenderer* renderer,
                                    unsigned int occlusions, unsigned int directRendering) {
  // The final 1 includes the torso, whose corners and depth the occlusion test of bvh_projectTo2D
  // uses.
  if (!bvh_loadTransformForFrame(mc, fID, bvhTransform, 1)) {
    std::fprintf(stderr,
                 "\033[31mperformPointProjectionsForFrame: Could not load transform for frame "
                 "%u\n\033[0m",
                 fID);
    bvh_cleanTransform(mc, bvhTransform);
    return 0;
  }
  return bvh_projectTo2D(mc, bvhTransform, renderer, occlusions, directRendering);
}

int performPointProjectionsForMotionBuffer(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform,
                                           std::span<const float> motionBuffer,
                                           const simpleRenderer* renderer, unsigned int occlusions,
                                           unsigned int directRendering) {
  if (!bvh_loadTransformForMotionBuffer(mc, motionBuffer, bvhTransform, 1)) {
    bvh_cleanTransform(mc, bvhTransform);
    return 0;
  }
  return bvh_projectTo2D(mc, bvhTransform, renderer, occlusions, directRendering);
}

int performPointProjectionsForMotionBuffer(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform,
                                           const float* motionBuffer, const simpleRenderer* renderer,
                                           unsigned int occlusions, unsigned int directRendering) {
  if (mc == nullptr || motionBuffer == nullptr) {
    bvh_cleanTransform(mc, bvhTransform);
    return 0;
  }
  // The span's length comes from the capture, so the caller's array must hold at least
  // numberOfValuesPerFrame floats; a shorter one cannot be detected here.
  return performPointProjectionsForMotionBuffer(
      mc, bvhTransform, std::span<const float>(motionBuffer, mc->numberOfValuesPerFrame), renderer,
      occlusions, directRendering);
}

int performPointProjectionsForFrameForcingPositionAndRotation(
    BVH_MotionCapture* mc, BVH_Transform* bvhTransform, unsigned int fID,
    const simpleRenderer* renderer, std::span<const float, 3> forcePosition,
    std::span<const float, 3> forceRotation, unsigned int occlusions,
    unsigned int directRendering) {
  if (mc == nullptr || bvhTransform == nullptr || renderer == nullptr) return 0;
  BVHJointID rootJoint = 0;
  if (!bvh_getRootJointID(mc, &rootJoint)) {
    std::fprintf(stderr, "\033[31mError accessing root joint for frame %u\n\033[0m", fID);
    return 0;
  }
  // Saved before anything is stored, as this copy is the only source for putting the frame back.
  std::array<float, 7> original{};
  if (!bhv_populatePosXYZRotXYZ(mc, rootJoint, fID, original)) {
    std::fprintf(stderr,
                 "\033[31mError accessing original position/rotation data for frame %u\n\033[0m",
                 fID);
    return 0;
  }
  // Position fills slots 0 to 2 and the angles slots 4 to 6, so slot 3 stays 0 and
  // forceRotation[0] lands in slot 4.
  const std::array<float, 7> forced = {forcePosition[0], forcePosition[1], forcePosition[2], 0.0f,
                                       forceRotation[0], forceRotation[1], forceRotation[2]};
  // Refused ahead of the first store, so the motion needs no restoring on this path.
  if (mc->jointHierarchy[rootJoint].hasQuaternionRotation) {
    std::fprintf(stderr,
                 "\033[31mperformPointProjectionsForFrameForcingPositionAndRotation: Cannot handle "
                 "quaternions..\n\033[0m");
    return 0;
  }
  if (!bhv_setPosXYZRotXYZ(mc, rootJoint, fID, forced)) {
    std::fprintf(stderr, "\033[31mError adjusting position/rotation data for frame %u\n\033[0m",
                 fID);
    // Some of the stores may have landed; put the frame back as it was.
    bhv_setPosXYZRotXYZ(mc, rootJoint, fID, original);
    return 0;
  }
  if (!bvh_loadTransformForFrame(mc, fID, bvhTransform, 1)) {
    bhv_setPosXYZRotXYZ(mc, rootJoint, fID, original);
    bvh_cleanTransform(mc, bvhTransform);
    return 0;
  }
  // The transform now holds the forced pose and the projection does not read motion values, so the
  // frame can be put back before projecting.
  if (!bhv_setPosXYZRotXYZ(mc, rootJoint, fID, original)) {
    std::fprintf(stderr, "\033[31mError restoring original data for frame %u\n\033[0m", fID);
    return 0;
  }
  return bvh_projectTo2D(mc, bvhTransform, renderer, occlusions, directRendering);
}
