/*
 * Turns a list of keypoint names into joint numbers, one entry per name, where -1 means not
 * fitted. One function looks the names up directly among the skeleton's joints; the other matches
 * them to a layout first and takes the joints the shared resolver finds for it. Both answer in the
 * order of the names, not of the layout.
 */
#include "MotionCaptureLoader/fit/fitKeypointJoints.h"

#include "MotionCaptureLoader/bvh_loader_channels.h"
#include "MotionCaptureLoader/keypoints/keypointResolver.h"

fitKeypointJoints fitMapKeypointsByName(const BVH_MotionCapture* mc,
                                        const std::vector<std::string>& names) {
  fitKeypointJoints joints(names.size(), -1);
  if (mc == nullptr) return joints;
  const std::string endSite = "EndSite_";
  for (std::size_t k = 0; k < names.size(); ++k) {
    const std::string& name = names[k];
    BVHJointID jID = 0;
    // The prefix is compared with case, the rest without. "EndSite_Head" looks up "Head" and takes
    // its end site child; if either step fails the entry stays -1.
    if (name.compare(0, endSite.size(), endSite) == 0) {
      BVHJointID parent = 0;
      BVHJointID child = 0;
      if (bvh_getJointIDFromJointNameNocase(mc, name.c_str() + endSite.size(), &parent) &&
          bhv_jointGetEndSiteChild(mc, parent, &child))
        joints[k] = static_cast<int>(child);
      continue;
    }
    if (bvh_getJointIDFromJointNameNocase(mc, name.c_str(), &jID) &&
        !mc->jointHierarchy[jID].isEndSite)
      joints[k] = static_cast<int>(jID);
  }
  return joints;
}

bool fitMapKeypointsThroughLayout(const BVH_MotionCapture* mc, const keypointLayout& layout,
                                  const std::vector<std::string>& names,
                                  fitKeypointJoints* joints, std::vector<std::string>* leftOut,
                                  std::string* error) {
  joints->assign(names.size(), -1);
  leftOut->clear();
  std::vector<int> indexOfKeypoint(layout.keypoints.size(), -1);
  for (std::size_t k = 0; k < names.size(); ++k) {
    const int index = bvh_findKeypoint(layout, names[k]);
    // When a name occurs twice, the first one takes the keypoint and the later one stays at -1.
    if (index >= 0 && indexOfKeypoint[static_cast<std::size_t>(index)] < 0)
      indexOfKeypoint[static_cast<std::size_t>(index)] = static_cast<int>(k);
  }
  std::string missing;
  for (std::size_t i = 0; i < layout.keypoints.size(); ++i)
    if (indexOfKeypoint[i] < 0) missing += (missing.empty() ? "" : ", ") + layout.keypoints[i].name;
  // Past this check no entry of indexOfKeypoint is -1, which the cast to an index below relies on.
  if (!missing.empty()) {
    *error = "the keypoints lack " + missing + " of the layout " + layout.name;
    return false;
  }
  const keypointResolution resolution = bvh_resolveKeypoints(mc, layout);
  for (std::size_t i = 0; i < layout.keypoints.size() && i < resolution.keypoints.size(); ++i) {
    const resolvedKeypoint& resolved = resolution.keypoints[i];
    if (resolved.joints.size() != 1) {
      leftOut->push_back(layout.keypoints[i].name);
      continue;
    }
    (*joints)[static_cast<std::size_t>(indexOfKeypoint[i])] = static_cast<int>(resolved.joints[0]);
  }
  return true;
}
