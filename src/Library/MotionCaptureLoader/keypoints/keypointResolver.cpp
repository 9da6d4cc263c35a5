/*
 * Matches the joint words of a layout with the joints of a capture and reports the outcome as
 * text. For each keypoint the alternatives are tried in order, each word going through
 * bvh_resolveKeypointJoint, and the first complete one is stored. The two text functions only read
 * that result, so they need the same layout, and the report also the same capture, that produced
 * it.
 */
#include "MotionCaptureLoader/keypoints/keypointResolver.h"

#include <algorithm>
#include <cctype>


namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); i++)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Two full passes, so a current name on a later joint beats an in-file name on an earlier one.
// Within a pass the lowest index wins when names repeat.
std::optional<BVHJointID> jointNamed(const BVH_MotionCapture* mc, std::string_view word) {
  const std::size_t joints = mc->jointHierarchySize;
  for (std::size_t i = 0; i < joints; i++)
    if (equalsIgnoringCase(mc->jointHierarchy[i].jointName, word))
      return static_cast<BVHJointID>(i);
  for (std::size_t i = 0; i < joints; i++) {
    const std::string& inFile = mc->jointHierarchy[i].jointNameInFile;
    if (!inFile.empty() && equalsIgnoringCase(inFile, word)) return static_cast<BVHJointID>(i);
  }
  return std::nullopt;
}

}  // namespace

std::optional<BVHJointID> bvh_resolveKeypointJoint(const BVH_MotionCapture* mc,
                                                   const bvhBodyStructure& body,
                                                   std::string_view word) {
  if (mc == nullptr) return std::nullopt;
  if (const std::optional<bodyRole> role = bvh_bodyRoleFromName(word)) {
    // A role the skeleton has no joint for falls through to the name search, so a joint that
    // merely bears the word as its name can still match.
    if (const std::optional<BVHJointID> joint = body[*role]) return joint;
  }
  return jointNamed(mc, word);
}

keypointResolution bvh_resolveKeypoints(const BVH_MotionCapture* mc, const keypointLayout& layout) {
  keypointResolution resolution;
  resolution.keypoints.resize(layout.keypoints.size());
  const bvhBodyStructure body = bvh_findBodyStructure(mc);
  for (std::size_t k = 0; k < layout.keypoints.size(); k++) {
    const keypointDefinition& keypoint = layout.keypoints[k];
    resolvedKeypoint& resolved = resolution.keypoints[k];
    // The loop ends once joints are stored. For "neck|lshoulder+rshoulder" on a capture without a
    // neck, alternative 0 yields 0 of 1 joints, alternative 1 yields 2 of 2 and is taken.
    for (std::size_t a = 0; a < keypoint.alternatives.size() && resolved.missing(); a++) {
      std::vector<BVHJointID> joints;
      for (const std::string& word : keypoint.alternatives[a]) {
        const std::optional<BVHJointID> joint = bvh_resolveKeypointJoint(mc, body, word);
        if (!joint) break;
        joints.push_back(*joint);
      }
      // Fewer joints than words means the loop above broke off; the partial list is dropped.
      if (joints.size() == keypoint.alternatives[a].size()) {
        resolved.joints = std::move(joints);
        resolved.alternative = static_cast<unsigned int>(a);
      }
    }
    if (resolved.missing()) resolution.missing.push_back(static_cast<unsigned int>(k));
  }
  return resolution;
}

std::string bvh_describeKeypointResolution(const BVH_MotionCapture* mc,
                                           const keypointLayout& layout,
                                           const keypointResolution& resolution) {
  std::string text = "# layout ";
  text += layout.name;
  text += " on ";
  text += mc != nullptr && !mc->fileName.empty() ? mc->fileName : std::string("no capture");
  text += ": ";
  // Unsigned subtraction: it holds because a resolution of this layout lists each missing keypoint
  // once.
  text += std::to_string(layout.keypoints.size() - resolution.missing.size());
  text += " of ";
  text += std::to_string(layout.keypoints.size());
  text += " keypoints resolved\n";
  for (std::size_t k = 0; k < layout.keypoints.size() && k < resolution.keypoints.size(); k++) {
    text += layout.keypoints[k].name;
    text += ' ';
    const resolvedKeypoint& resolved = resolution.keypoints[k];
    if (resolved.missing()) text += "missing";
    for (std::size_t j = 0; j < resolved.joints.size(); j++) {
      if (j > 0) text += '+';
      // `mc` is not tested here, so it may be null only when no keypoint has joints.
      text += mc->jointHierarchy[resolved.joints[j]].jointName;
    }
    text += '\n';
  }
  return text;
}

std::string bvh_missingKeypointNames(const keypointLayout& layout,
                                     const keypointResolution& resolution) {
  std::string names;
  for (unsigned int k : resolution.missing) {
    if (k >= layout.keypoints.size()) continue;
    if (!names.empty()) names += ", ";
    names += layout.keypoints[k].name;
  }
  return names;
}
