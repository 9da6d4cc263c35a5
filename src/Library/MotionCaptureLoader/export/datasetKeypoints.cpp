/*
 * Describes a dataset's keypoints as a list, then fills one frame's pixels, visibilities and world
 * positions for that list. The list comes either from the capture's CSV columns or from a layout,
 * and its byLayout flag decides which way a frame is computed. Both ways start from a frame in
 * which every keypoint is missing and overwrite only the values that pass their checks. Keypoint k
 * has the same index in the names, the edges, the mirror pairs and the frame arrays.
 */
#include "MotionCaptureLoader/export/datasetKeypoints.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "MotionCaptureLoader/calculate/bvh_project.h"
#include "MotionCaptureLoader/export/csvColumns.h"

datasetKeypointList datasetJointKeypoints(const BVH_MotionCapture* mc) {
  datasetKeypointList list;
  if (mc == nullptr) return list;
  const csvColumnLayout columns = csvComputeColumnLayout(mc);
  std::map<BVHJointID, unsigned int> keypointOf;
  for (const BVHJointID jID : columns.joints3D) {
    const BVH_Joint& joint = mc->jointHierarchy[jID];
    std::string name = joint.jointName;
    if (joint.isEndSite)
      name = "EndSite_" + mc->jointHierarchy[joint.parentJoint].jointName;
    // The index this keypoint is about to get, kept so that the edges below can turn a parent
    // joint into a keypoint.
    keypointOf[jID] = static_cast<unsigned int>(list.names.size());
    list.names.push_back(name);
    list.joint.push_back(jID);
    list.shownIn2D.push_back(std::find(columns.joints2D.begin(), columns.joints2D.end(), jID) !=
                                     columns.joints2D.end()
                                 ? 1
                                 : 0);
  }
  // A separate pass, so that a parent is found wherever it stands in the columns. A joint whose
  // parent has no 3D column gets no edge; it is not joined to a more distant ancestor.
  for (std::size_t k = 0; k < list.joint.size(); k++) {
    const BVH_Joint& joint = mc->jointHierarchy[list.joint[k]];
    if (joint.isRoot) continue;
    const auto parent = keypointOf.find(joint.parentJoint);
    if (parent == keypointOf.end() || parent->second == k) continue;
    list.edges.push_back({parent->second, static_cast<unsigned int>(k)});
  }
  // Left and right: names that differ only in the leading l or r of the
  // joint's own name.
  std::map<std::string, unsigned int> byName;
  // emplace keeps the first index when a name occurs twice.
  for (std::size_t k = 0; k < list.names.size(); k++)
    byName.emplace(list.names[k], static_cast<unsigned int>(k));
  for (std::size_t k = 0; k < list.names.size(); k++) {
    std::string right = list.names[k];
    // The prefix has 8 characters, so "EndSite_lhand" is tested at index 8 and looks for
    // "EndSite_rhand", while "lhip" is tested at index 0. A bare "l" is skipped, and a name like
    // "lowerback" pairs only if "rowerback" exists.
    const std::size_t own = right.rfind("EndSite_", 0) == 0 ? 8 : 0;
    if (right.size() <= own + 1 || right[own] != 'l') continue;
    right[own] = 'r';
    const auto other = byName.find(right);
    if (other != byName.end()) list.mirror.push_back({static_cast<unsigned int>(k), other->second});
  }
  return list;
}

datasetKeypointList datasetLayoutKeypoints(const keypointLayout& layout,
                                           const keypointResolution& resolution) {
  datasetKeypointList list;
  list.byLayout = true;
  list.resolution = resolution;
  for (const keypointDefinition& keypoint : layout.keypoints) list.names.push_back(keypoint.name);
  // Gives the copy exactly one entry per name, whatever length the given resolution had.
  list.resolution.keypoints.resize(list.names.size());
  for (const keypointPair& edge : layout.edges) list.edges.push_back({edge.a, edge.b});
  for (const keypointPair& pair : layout.mirrors) list.mirror.push_back({pair.a, pair.b});
  return list;
}

namespace {

// Both borders count as inside: with a width of 1920, x = 1920 passes and 1920.5 does not.
bool insideImage(float x, float y, const simpleRenderer* renderer) {
  return std::isfinite(x) && std::isfinite(y) && x >= 0.0f && y >= 0.0f && x <= renderer->width &&
         y <= renderer->height;
}

void computeLayoutFrame(const datasetKeypointList& list, const BVH_MotionCapture* mc,
                        const BVH_Transform* transform, const simpleRenderer* renderer,
                        datasetKeypointFrame& frame) {
  const std::size_t count = list.names.size();
  frame.positions.assign(count, keypointPosition{});
  bvh_keypointPositions(mc, transform, renderer, list.resolution, frame.positions);
  for (std::size_t k = 0; k < count; k++) {
    const keypointPosition& position = frame.positions[k];
    if (position.missing) continue;
    // Stored before the 2D checks, so a keypoint outside the image or behind the camera keeps its
    // world position.
    for (int axis = 0; axis < 3; axis++) frame.position3D[3 * k + axis] = position.pos3D[axis];
    const float x = position.pos2D[0];
    const float y = position.pos2D[1];
    if (position.erased || position.behindCamera || !insideImage(x, y, renderer)) continue;
    frame.pixels[2 * k] = x;
    frame.pixels[2 * k + 1] = y;
    frame.visibility[k] = position.visible ? keypointVisible : keypointOccluded;
  }
}

}  // namespace

void datasetComputeKeypointFrame(const datasetKeypointList& list, const BVH_MotionCapture* mc,
                                 const BVH_Transform* transform, const simpleRenderer* renderer,
                                 datasetKeypointFrame& frame) {
  const std::size_t count = list.names.size();
  // Sized and reset before the null check, so that even a null input leaves a complete frame of
  // missing keypoints and nothing remains from the previous one. Keypoint 2 owns pixels 4 and 5
  // and position3D 6 to 8.
  frame.pixels.assign(2 * count, 0.0f);
  frame.visibility.assign(count, keypointMissing);
  frame.position3D.assign(3 * count, std::numeric_limits<float>::quiet_NaN());
  if (mc == nullptr || transform == nullptr || renderer == nullptr) return;
  if (list.byLayout) {
    computeLayoutFrame(list, mc, transform, renderer, frame);
    return;
  }
  for (std::size_t k = 0; k < count && k < list.joint.size(); k++) {
    const BVHJointID jID = list.joint[k];
    // Also catches kNoJoint, whose huge value must not index the joints; the keypoint then stays
    // missing with NaN coordinates.
    if (jID >= transform->joint.size()) continue;
    const BVH_TransformedJoint& joint = transform->joint[jID];
    for (int axis = 0; axis < 3; axis++) frame.position3D[3 * k + axis] = joint.pos3D[axis];
    const float x = joint.pos2D[0];
    const float y = joint.pos2D[1];
    if (k >= list.shownIn2D.size() || !list.shownIn2D[k] ||
        mc->jointHierarchy[jID].erase2DCoordinates || !bvh_jointIsVisible(renderer, joint, false) ||
        !insideImage(x, y, renderer))
      continue;
    frame.pixels[2 * k] = x;
    frame.pixels[2 * k + 1] = y;
    // The check above ignored occlusions; this one counts them, so a joint that passes only the
    // first is in the image but hidden.
    frame.visibility[k] =
        bvh_jointIsVisible(renderer, joint, true) ? keypointVisible : keypointOccluded;
  }
}
