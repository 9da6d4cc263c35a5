/*
 * Gives each entry of `out` the position of the keypoint with the same index, resetting it first
 * so that a skipped one holds no stale values. A single joint is copied with the projection
 * already stored in the transform, while several joints are averaged in 3D and the mean is
 * projected here. A null capture, transform or renderer leaves `out` untouched.
 */
#include "MotionCaptureLoader/keypoints/keypointPositions.h"

#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "MotionCaptureLoader/calculate/bvh_framesOnThreads.h"
#include "MotionCaptureLoader/calculate/bvh_project.h"

void bvh_keypointPositions(const BVH_MotionCapture* mc, const BVH_Transform* transform,
                           const simpleRenderer* renderer, const keypointResolution& resolution,
                           std::span<keypointPosition> out) {
  if (mc == nullptr || transform == nullptr || renderer == nullptr) return;
  // The camera matrices are the same for the whole call, so they are prepared once, at the first
  // mean, and not at all when there is none.
  bool cameraReady = false;
  simpleRendererPoseMatrices camera;
  for (std::size_t k = 0; k < out.size(); k++) {
    keypointPosition& position = out[k];
    position = keypointPosition{};
    if (k >= resolution.keypoints.size()) continue;
    const std::vector<BVHJointID>& joints = resolution.keypoints[k].joints;
    bool held = !joints.empty();
    // One unusable joint makes the whole keypoint missing; the mean is not taken over the rest.
    // The capacity test must precede the indexing of `transform->joint` below.
    for (BVHJointID jID : joints)
      held = held && jID < transform->joint.size() && bvh_isValidJoint(mc, jID);
    if (!held) continue;
    position.missing = false;
    position.visible = true;
    for (BVHJointID jID : joints) {
      position.visible =
          position.visible && bvh_jointIsVisible(renderer, transform->joint[jID], true);
      position.erased = position.erased || mc->jointHierarchy[jID].erase2DCoordinates != 0;
    }
    if (joints.size() == 1) {
      const BVH_TransformedJoint& joint = transform->joint[joints[0]];
      for (int axis = 0; axis < 3; axis++) position.pos3D[axis] = joint.pos3D[axis];
      position.pos2D[0] = joint.pos2D[0];
      position.pos2D[1] = joint.pos2D[1];
      position.behindCamera = !bvh_jointIsVisible(renderer, joint, false);
      continue;
    }
    BVH_TransformedJoint mean;
    for (BVHJointID jID : joints)
      for (int axis = 0; axis < 3; axis++) mean.pos3D[axis] += transform->joint[jID].pos3D[axis];
    const float count = static_cast<float>(joints.size());
    for (int axis = 0; axis < 3; axis++) mean.pos3D[axis] = mean.pos3D[axis] / count;
    // The fourth component is 1 so that the mean is transformed as a point, translation included.
    mean.pos3D[3] = 1.0f;
    if (!cameraReady) {
      simpleRendererPreparePoseMatrices(renderer, nullptr, ROTATION_ORDER_NONE, &camera);
      cameraReady = true;
    }
    // A point in the camera plane cannot be rendered and keeps the zero
    // result, as a joint does.
    float x = 0.0f, y = 0.0f, w = 0.0f;
    simpleRendererRenderWithPoseMatrices(renderer, &camera, mean.pos3D, transform->centerPosition,
                                         &x, &y, &w);
    bvh_storeJointProjection(mean, x, y, w);
    for (int axis = 0; axis < 3; axis++) position.pos3D[axis] = mean.pos3D[axis];
    position.pos2D[0] = mean.pos2D[0];
    position.pos2D[1] = mean.pos2D[1];
    position.behindCamera = !bvh_jointIsVisible(renderer, mean, false);
    // The mean must pass the camera test itself, besides each of its joints being visible.
    position.visible = position.visible && !position.behindCamera;
  }
}
