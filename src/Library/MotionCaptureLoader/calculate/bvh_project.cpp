#include "MotionCaptureLoader/calculate/bvh_project.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

namespace {

// Joints of the capture that the record holds.
unsigned int jointsInRecord(const BVH_MotionCapture* mc) {
  return mc->jointHierarchySize < BVH_TRANSFORM_MAX_JOINTS ? mc->jointHierarchySize
                                                           : BVH_TRANSFORM_MAX_JOINTS;
}

// Projects one joint through the camera, with the camera matrices of the pose
// (built once for all its joints: they depend on the renderer alone).
void projectJoint(BVH_Transform* bvhTransform, const simpleRenderer* renderer,
                  const simpleRendererPoseMatrices& camera, BVHJointID jID,
                  unsigned int directRendering) {
  BVH_TransformedJoint& joint = bvhTransform->joint[jID];
  float x = 0.0f, y = 0.0f, w = 0.0f;
  if (!directRendering) {
    // A point in the camera plane cannot be rendered and keeps the zero result.
    simpleRendererRenderWithPoseMatrices(renderer, &camera, joint.pos3D,
                                         bvhTransform->centerPosition, &x, &y, &w);
  } else {
    std::fprintf(stderr, "DIRECT RENDER ");
    simpleRendererRenderUsingPrecalculatedMatrices(renderer, joint.pos3D, &x, &y, &w);
  }
  bvh_storeJointProjection(joint, x, y, w);
}

// Projects the joints of the pose that the skip marks accept, a block at a
// time through the renderer's many-point path: the same results as projecting
// them one by one.
void projectJoints(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform,
                   const simpleRenderer* renderer, const simpleRendererPoseMatrices& camera) {
  constexpr unsigned int kBlock = 64;
  BVHJointID ids[kBlock];
  float positionX[kBlock], positionY[kBlock], positionZ[kBlock];
  float x[kBlock], y[kBlock], w[kBlock];
  unsigned char rendered[kBlock];
  const unsigned int joints = mc->jointHierarchySize;
  BVHJointID next = 0;
  while (next < joints) {
    unsigned int count = 0;
    for (; next < joints && count < kBlock; ++next) {
      if (!bvh_shouldJointBeTransformedGivenOurOptimizations(bvhTransform, next)) continue;
      const BVH_TransformedJoint& joint = bvhTransform->joint[next];
      ids[count] = next;
      positionX[count] = joint.pos3D[0];
      positionY[count] = joint.pos3D[1];
      positionZ[count] = joint.pos3D[2];
      // A point in the camera plane cannot be rendered and keeps the zero result.
      x[count] = y[count] = w[count] = 0.0f;
      ++count;
    }
    simpleRendererRenderPointsWithPoseMatrices(renderer, &camera, bvhTransform->centerPosition,
                                               count, positionX, positionY, positionZ, x, y, w,
                                               rendered);
    for (unsigned int k = 0; k < count; ++k)
      bvh_storeJointProjection(bvhTransform->joint[ids[k]], x[k], y[k], w[k]);
  }
}

bool isSelected(const BVH_MotionCapture* mc, BVHJointID jID) {
  if (mc->selectedJoints.empty()) return true;  // no selection: every joint counts
  return jID < mc->selectedJoints.size() && mc->selectedJoints[jID] != 0;
}

}  // namespace

int bvh_projectJIDTo2D(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform,
                       const simpleRenderer* renderer, BVHJointID jID, unsigned int occlusions,
                       unsigned int directRendering) {
  (void)occlusions;
  if (mc == nullptr || bvhTransform == nullptr || renderer == nullptr) return 0;
  if (jID >= jointsInRecord(mc)) return 0;
  if (!bvh_shouldJointBeTransformedGivenOurOptimizations(bvhTransform, jID)) return 0;
  // The joints are rendered without an object rotation.
  simpleRendererPoseMatrices camera;
  simpleRendererPreparePoseMatrices(renderer, nullptr, ROTATION_ORDER_NONE, &camera);
  projectJoint(bvhTransform, renderer, camera, jID, directRendering);
  return 1;
}

int bvh_projectJIDTo2DWithPoseMatrices(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform,
                                       const simpleRenderer* renderer,
                                       const simpleRendererPoseMatrices* camera, BVHJointID jID) {
  if (mc == nullptr || bvhTransform == nullptr || renderer == nullptr || camera == nullptr)
    return 0;
  if (jID >= jointsInRecord(mc)) return 0;
  if (!bvh_shouldJointBeTransformedGivenOurOptimizations(bvhTransform, jID)) return 0;
  projectJoint(bvhTransform, renderer, *camera, jID, 0);
  return 1;
}

int bvh_projectTo2D(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform,
                    const simpleRenderer* renderer, unsigned int occlusions,
                    unsigned int directRendering, unsigned int* torsoCornersFound) {
  if (torsoCornersFound != nullptr) *torsoCornersFound = kNoTorsoMessage;
  if (bvhTransform == nullptr || !bvhTransform->transformStructInitialized) return 0;
  if (mc == nullptr || renderer == nullptr) return 0;
  if (mc->jointHierarchySize > BVH_TRANSFORM_MAX_JOINTS) return 0;

  bvhTransform->jointsOccludedIn2DProjection = 0;
  const unsigned int joints = mc->jointHierarchySize;
  simpleRendererPoseMatrices camera;
  simpleRendererPreparePoseMatrices(renderer, nullptr, ROTATION_ORDER_NONE, &camera);
  if (!directRendering) {
    projectJoints(mc, bvhTransform, renderer, camera);
  } else {
    for (BVHJointID jID = 0; jID < joints; ++jID)
      if (bvh_shouldJointBeTransformedGivenOurOptimizations(bvhTransform, jID))
        projectJoint(bvhTransform, renderer, camera, jID, directRendering);
  }

  if (occlusions) {
    bvh_populateRectangle2DFromProjections(mc, bvhTransform, &bvhTransform->torso,
                                           torsoCornersFound);
    bvh_projectTo2DHandleOcclusions(mc, bvhTransform);
  }
  return joints > 0 ? 1 : 0;
}

void bvh_printTorsoCornersMissing(unsigned int found) {
  std::fprintf(stderr, "Only found %u/4 of the joints needed to get a rectangle \n", found);
}

int bvh_populateRectangle2DFromProjections(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform,
                                           rectangleArea* area, unsigned int* torsoCornersFound) {
  if (torsoCornersFound != nullptr) *torsoCornersFound = kNoTorsoMessage;
  if (mc == nullptr || bvhTransform == nullptr || area == nullptr) return 0;
  rectangle2DPointsArea& r = area->rectangle2D;
  // Only a rectangle projected for this pose may hide joints.
  r.calculated = 0;
  if (!area->exists) return 0;

  float* const corners[4][2] = {{&r.x1, &r.y1}, {&r.x2, &r.y2}, {&r.x3, &r.y3}, {&r.x4, &r.y4}};
  unsigned int found = 0;
  for (int c = 0; c < 4; ++c) {
    const int jID = area->jID[c];
    if (jID < 0 || static_cast<unsigned int>(jID) >= BVH_TRANSFORM_MAX_JOINTS) continue;
    const BVH_TransformedJoint& joint = bvhTransform->joint[static_cast<unsigned int>(jID)];
    if (!joint.pos2DCalculated) continue;
    *corners[c][0] = joint.pos2D[0];
    *corners[c][1] = joint.pos2D[1];
    ++found;
  }
  if (found < 4) {
    if (torsoCornersFound != nullptr)
      *torsoCornersFound = found;
    else
      bvh_printTorsoCornersMissing(found);
    return 0;
  }

  r.calculated = 1;
  r.x = min(r.x1, min(r.x2, min(r.x3, r.x4)));
  r.y = min(r.y1, min(r.y2, min(r.y3, r.y4)));
  r.width = max(r.x1, max(r.x2, max(r.x3, r.x4))) - r.x;
  r.height = max(r.y1, max(r.y2, max(r.y3, r.y4))) - r.y;
  return 1;
}

int bvh_projectTo2DHandleOcclusions(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform) {
  if (mc == nullptr || bvhTransform == nullptr) return 0;
  const unsigned int joints = jointsInRecord(mc);
  for (BVHJointID jID = 0; jID < joints; ++jID) bvhTransform->joint[jID].isOccluded = 0;
  bvhTransform->jointsOccludedIn2DProjection = 0;

  const rectangleArea& torso = bvhTransform->torso;
  const rectangle2DPointsArea& rect = torso.rectangle2D;
  const bool torsoCanHide = torso.exists && rect.calculated;

  // The joints that can hide others: selected and projected in front of the
  // camera, sorted by X (a NaN X cannot come within the distance of anything
  // and is left out).
  BVHJointID candidates[BVH_TRANSFORM_MAX_JOINTS];
  unsigned int candidateCount = 0;
  for (BVHJointID k = 0; k < joints; ++k) {
    const BVH_TransformedJoint& other = bvhTransform->joint[k];
    if (other.pos2DCalculated && isSelected(mc, k) && !std::isnan(other.pos2D[0]))
      candidates[candidateCount++] = k;
  }
  std::sort(candidates, candidates + candidateCount, [&](BVHJointID a, BVHJointID b) {
    return bvhTransform->joint[a].pos2D[0] < bvhTransform->joint[b].pos2D[0];
  });
  const std::span<const BVHJointID> candidateSpan(candidates, candidateCount);

  for (BVHJointID j = 0; j < joints; ++j) {
    BVH_TransformedJoint& joint = bvhTransform->joint[j];
    if (!joint.pos2DCalculated) continue;
    const float x = joint.pos2D[0];
    const float y = joint.pos2D[1];
    const float z = joint.pos3D[2];

    // Behind the torso: farther from the camera than its mean depth and
    // strictly inside its projected bounding box.
    if (torsoCanHide && !mc->jointHierarchy[j].isImmuneToTorsoOcclusions &&
        z < torso.averageDepth && rect.x < x && x < rect.x + rect.width && rect.y < y &&
        y < rect.y + rect.height) {
      joint.isOccluded = 1;
      ++bvhTransform->jointsOccludedIn2DProjection;
      continue;
    }

    // Against every other selected joint that lands within the occlusion
    // distance: the nearer of the two (greater Z) is the one marked. Each such
    // pair counts once. The computed X difference falls as the other joint's X
    // grows (rounding is monotonic), so the joints whose difference lies
    // strictly within the distance, the only ones that can pass, form one
    // window of the joints sorted by X.
    const auto first = std::partition_point(
        candidateSpan.begin(), candidateSpan.end(), [&](BVHJointID k) {
          return !(x - bvhTransform->joint[k].pos2D[0] < BVH_OCCLUSION_DISTANCE_PIXELS);
        });
    for (auto it = first; it != candidateSpan.end(); ++it) {
      const BVHJointID k = *it;
      const BVH_TransformedJoint& other = bvhTransform->joint[k];
      if (!(x - other.pos2D[0] > -BVH_OCCLUSION_DISTANCE_PIXELS)) break;
      if (k == j || !(z > other.pos3D[2])) continue;
      const float dx = x - other.pos2D[0];
      const float dy = y - other.pos2D[1];
      // Rounding is monotonic, so a distance along one axis at or above the
      // limit already puts the rounded distance at or above it.
      if (!(std::fabs(dx) < BVH_OCCLUSION_DISTANCE_PIXELS) ||
          !(std::fabs(dy) < BVH_OCCLUSION_DISTANCE_PIXELS))
        continue;
      const float distance = static_cast<float>(std::sqrt(static_cast<double>(dx * dx + dy * dy)));
      if (distance < BVH_OCCLUSION_DISTANCE_PIXELS) {
        joint.isOccluded = 1;
        ++bvhTransform->jointsOccludedIn2DProjection;
      }
    }
  }
  return 1;
}

bool bvh_jointIsVisible(const simpleRenderer* renderer, const BVH_TransformedJoint& joint,
                        bool occlusionsTested) {
  if (!joint.pos2DCalculated || joint.isBehindCamera) return false;
  if (occlusionsTested && joint.isOccluded) return false;
  if (!std::isfinite(joint.pos2D[0]) || !std::isfinite(joint.pos2D[1])) return false;
  for (int axis = 0; axis < 3; axis++)
    if (!std::isfinite(joint.pos3D[axis])) return false;
  // The camera looks along -Z: a point on its plane or behind it is not seen
  // even where the projection gave it a pixel.
  const float depth = joint.pos3D[2] + (renderer != nullptr ? renderer->cameraOffsetPosition[2] : 0.0f);
  return depth < 0.0f;
}
