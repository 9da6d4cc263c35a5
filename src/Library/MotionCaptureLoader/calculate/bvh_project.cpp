#include "MotionCaptureLoader/calculate/bvh_project.h"

#include <cmath>
#include <cstdio>

namespace {

// Joints of the capture that the record holds; 0 when the capture's joint
// table is shorter than its joint count.
unsigned int jointsInRecord(const BVH_MotionCapture* mc) {
  if (mc->jointHierarchy.size() < mc->jointHierarchySize) return 0;
  return mc->jointHierarchySize < BVH_TRANSFORM_MAX_JOINTS ? mc->jointHierarchySize
                                                           : BVH_TRANSFORM_MAX_JOINTS;
}

// Projects one joint through the camera. Both flags are cleared before one of
// them is set, so a record reused for many poses never keeps a flag of an
// earlier pose.
void projectJoint(BVH_Transform* bvhTransform, const simpleRenderer* renderer, BVHJointID jID,
                  unsigned int directRendering) {
  BVH_TransformedJoint& joint = bvhTransform->joint[jID];
  float x = 0.0f, y = 0.0f, w = 0.0f;
  if (!directRendering) {
    // A point in the camera plane cannot be rendered and keeps the zero result.
    simpleRendererRender(renderer, joint.pos3D, bvhTransform->centerPosition, nullptr,
                         ROTATION_ORDER_NONE, &x, &y, &w);
  } else {
    std::fprintf(stderr, "DIRECT RENDER ");
    simpleRendererRenderUsingPrecalculatedMatrices(renderer, joint.pos3D, &x, &y, &w);
  }
  joint.pos2DCalculated = 0;
  joint.isBehindCamera = 0;
  // The window depth is negative behind the camera and beyond the far plane;
  // a NaN depth fails the test as well.
  if (w >= 0.0f) {
    joint.pos2D[0] = x;
    joint.pos2D[1] = y;
    joint.pos2DCalculated = 1;
  } else {
    joint.pos2D[0] = 0.0f;
    joint.pos2D[1] = 0.0f;
    joint.isBehindCamera = 1;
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
  projectJoint(bvhTransform, renderer, jID, directRendering);
  return 1;
}

int bvh_projectTo2D(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform,
                    const simpleRenderer* renderer, unsigned int occlusions,
                    unsigned int directRendering) {
  if (bvhTransform == nullptr || !bvhTransform->transformStructInitialized) return 0;
  if (mc == nullptr || renderer == nullptr) return 0;
  if (mc->jointHierarchySize > BVH_TRANSFORM_MAX_JOINTS ||
      mc->jointHierarchy.size() < mc->jointHierarchySize)
    return 0;

  bvhTransform->jointsOccludedIn2DProjection = 0;
  const unsigned int joints = mc->jointHierarchySize;
  for (BVHJointID jID = 0; jID < joints; ++jID)
    if (bvh_shouldJointBeTransformedGivenOurOptimizations(bvhTransform, jID))
      projectJoint(bvhTransform, renderer, jID, directRendering);

  if (occlusions) {
    bvh_populateRectangle2DFromProjections(mc, bvhTransform, &bvhTransform->torso);
    bvh_projectTo2DHandleOcclusions(mc, bvhTransform);
  }
  return joints > 0 ? 1 : 0;
}

int bvh_populateRectangle2DFromProjections(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform,
                                           rectangleArea* area) {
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
    std::fprintf(stderr, "Only found %u/4 of the joints needed to get a rectangle \n", found);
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
    // pair counts once.
    for (BVHJointID k = 0; k < joints; ++k) {
      if (k == j || !isSelected(mc, k)) continue;
      const BVH_TransformedJoint& other = bvhTransform->joint[k];
      if (!other.pos2DCalculated || !(z > other.pos3D[2])) continue;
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
