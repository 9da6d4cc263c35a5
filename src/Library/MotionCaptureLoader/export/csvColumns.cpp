/*
 * Decides which joints and channels of a capture become columns of the 2D, 3D and BVH dataset
 * files, and formats the matching header rows. csvComputeColumnLayout builds the layout from the
 * selection and hide tables; csvUseKeypointColumns and csvUseProvenanceColumns may then change it,
 * before headers are formatted or room is measured. Headers, group counts and row room are all
 * derived from that one layout, so a change to the column order or to the size of a group has to
 * be made in each of them.
 */
#include "MotionCaptureLoader/export/csvColumns.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>

#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "MotionCaptureLoader/export/numberFormatting.h"

// mc must not be null, while a null transform simply sets no second limit. A hierarchy larger than
// the transform's joint array is cut to the size of that array.
unsigned int csvUsableJointCount(const BVH_MotionCapture* mc, const BVH_Transform* bvhTransform) {
  std::size_t count = mc->jointHierarchySize;
  if (bvhTransform != nullptr) count = std::min(count, std::size(bvhTransform->joint));
  return static_cast<unsigned int>(count);
}

std::string csvColumnName(const BVH_MotionCapture* mc, BVHJointID jID) {
  const BVH_Joint& joint = mc->jointHierarchy[jID];
  // The parent's name is read at the time of the call, so renaming the parent also renames this
  // column. The end site of a joint named head becomes EndSite_head.
  if (joint.isEndSite) return "EndSite_" + mc->jointHierarchy[joint.parentJoint].jointName;
  return joint.jointName;
}

namespace {

// The selection and hide tables may be shorter than the hierarchy; a joint beyond the end counts
// as 0, that is, not selected or not hidden.
unsigned int entryOf(const std::vector<unsigned int>& table, BVHJointID jID) {
  return jID < table.size() ? table[jID] : 0;
}

// The 2D file leaves out hidden joints, and the end sites of joints hidden
// with any value but 2.
bool isHiddenIn2D(const BVH_MotionCapture* mc, BVHJointID jID) {
  if (mc->hideSelectedJoints.empty()) return false;
  const BVH_Joint& joint = mc->jointHierarchy[jID];
  if (!joint.isEndSite) return entryOf(mc->hideSelectedJoints, jID) != 0;
  const unsigned int parentEntry = entryOf(mc->hideSelectedJoints, joint.parentJoint);
  // A parent value of 1 removes both the parent and its end site from the 2D file, while 2 removes
  // the parent and keeps the end site.
  return parentEntry != 0 && parentEntry != 2;
}

// The three fields of one joint or keypoint: the labels, each followed by
// its name.
void appendHeaderGroup(std::string& text, const std::array<const char*, 3>& labels,
                       const std::string& name) {
  // The labels 3DX_, 3DY_ and 3DZ_ with the name hip give 3DX_hip,3DY_hip,3DZ_hip. No comma is put
  // before or after the group; that is left to appendSeparator.
  for (unsigned int k = 0; k < 3; k++) {
    if (k > 0) text.push_back(',');
    text.append(labels[k]);
    text.append(name);
  }
}

// The caller keeps one flag for the whole row, so commas stand only between groups, also where one
// loop ends and another begins.
void appendSeparator(std::string& text, bool& first) {
  if (!first) text.push_back(',');
  first = false;
}

}  // namespace

void considerIfJointIsSelected(const BVH_MotionCapture* mc, unsigned int jID,
                               int* isJointSelected, int* isJointEndSiteSelected) {
  if (isJointSelected == nullptr || isJointEndSiteSelected == nullptr) return;
  if (mc == nullptr || mc->selectedJoints.empty()) {
    *isJointSelected = 1;
    *isJointEndSiteSelected = 1;
    return;
  }
  *isJointSelected = 0;
  *isJointEndSiteSelected = 0;
  // An index outside the hierarchy leaves both flags at 0, but only when a selection exists;
  // without one, the flags were set to 1 above before the index was looked at.
  if (!bvh_isValidJoint(mc, jID)) return;
  const BVH_Joint& joint = mc->jointHierarchy[jID];
  // With a selection, an end site can raise only the second flag and an ordinary joint only the
  // first, so the caller must read the flag that fits the joint's kind.
  if (joint.isEndSite) {
    if (entryOf(mc->selectedJoints, joint.parentJoint) != 0 && mc->selectionIncludesEndSites)
      *isJointEndSiteSelected = 1;
  } else if (entryOf(mc->selectedJoints, jID) != 0) {
    *isJointSelected = 1;
  }
}

csvColumnLayout csvComputeColumnLayout(const BVH_MotionCapture* mc) {
  csvColumnLayout layout;
  if (mc == nullptr) return layout;
  // Joints beyond the capacity of a transform have no positions; leaving
  // them out of the header keeps every row as long as its header.
  const unsigned int joints =
      std::min(csvUsableJointCount(mc, nullptr), BVH_TRANSFORM_MAX_JOINTS);
  // Index order becomes column order in all three lists, and the headers follow these lists as
  // they stand.
  for (BVHJointID jID = 0; jID < joints; jID++) {
    int isJointSelected = 0;
    int isJointEndSiteSelected = 0;
    considerIfJointIsSelected(mc, jID, &isJointSelected, &isJointEndSiteSelected);
    const BVH_Joint& joint = mc->jointHierarchy[jID];
    const bool included = joint.isEndSite ? isJointEndSiteSelected != 0 : isJointSelected != 0;
    if (!included) continue;
    // Hiding affects only the 2D list: a hidden joint that is selected keeps its 3D and BVH
    // columns, so the 2D and 3D lists can differ in length.
    if (!isHiddenIn2D(mc, jID)) layout.joints2D.push_back(jID);
    layout.joints3D.push_back(jID);
    if (joint.isEndSite) continue;
    // The loaded count is limited to the size of channelType, which the loop below indexes.
    const unsigned int channels =
        std::min<unsigned int>(joint.loadedChannels, static_cast<unsigned int>(joint.channelType.size()));
    for (unsigned int c = 0; c < channels; c++) {
      csvBVHColumn column;
      column.jID = jID;
      column.channelType = static_cast<unsigned char>(joint.channelType[c]);
      // Both indices are checked before the offset is read. The column is added either way, so
      // each counted channel has its header field.
      if (jID < mc->jointToMotionLookup.size() && column.channelType < BVH_CHANNEL_SLOTS)
        column.mID = mc->jointToMotionLookup[jID].channelIDMotionOffset[column.channelType];
      layout.columnsBVH.push_back(column);
    }
  }
  return layout;
}

void csvUseKeypointColumns(csvColumnLayout& layout, const BVH_MotionCapture* mc,
                           const keypointLayout& keypoints) {
  // The joint lists are emptied because formatPositionHeader writes keypoints and joints one after
  // the other and would otherwise emit both. Clearing the names as well lets a second call replace
  // the first set instead of adding to it.
  layout.byKeypoint = true;
  layout.joints2D.clear();
  layout.joints3D.clear();
  layout.keypointNames.clear();
  for (const keypointDefinition& keypoint : keypoints.keypoints)
    layout.keypointNames.push_back(keypoint.name);
  layout.keypoints = bvh_resolveKeypoints(mc, keypoints);
}

std::string csvField(const std::string& source) {
  // Text without a comma, quote or line break is returned unchanged. The text a,"b" comes back as
  // "a,""b""", each inner quote doubled and the whole enclosed.
  if (source.find_first_of(",\"\r\n") == std::string::npos) return source;
  std::string field = "\"";
  for (const char c : source) {
    if (c == '"') field.push_back('"');
    field.push_back(c);
  }
  field.push_back('"');
  return field;
}

void csvUseProvenanceColumns(csvColumnLayout& layout, const std::string& source) {
  layout.provenance = true;
  // Stored already quoted, so that each row copies it as it is and csvRowRoom measures the length
  // really written.
  layout.sourceField = csvField(source);
}

// Returns the position after the last character written, or out itself without provenance, and
// adds no terminating zero. The caller must supply the room that csvRowRoom reports. Source
// walk.bvh and frame 12 give walk.bvh,12, with the comma ready for the first value.
char* csvWriteProvenance(char* out, const csvColumnLayout& layout, unsigned int fID) {
  if (!layout.provenance) return out;
  for (const char c : layout.sourceField) *out++ = c;
  *out++ = ',';
  // A 32-bit frame index has at most 10 digits, which fit here together with the terminating zero
  // that snprintf adds.
  char digits[16];
  const int length = std::snprintf(digits, sizeof digits, "%u", fID);
  for (int i = 0; i < length; i++) *out++ = digits[i];
  *out++ = ',';
  return out;
}

std::size_t csvGroups2D(const csvColumnLayout& layout) {
  return layout.byKeypoint ? layout.keypointNames.size() : layout.joints2D.size();
}

std::size_t csvGroups3D(const csvColumnLayout& layout) {
  return layout.byKeypoint ? layout.keypointNames.size() : layout.joints3D.size();
}

namespace {

// The header of a file of position groups: the provenance fields, then a
// group per keypoint of the layout, or else per joint of `joints`.
void formatPositionHeader(std::string& text, const BVH_MotionCapture* mc,
                          const csvColumnLayout& layout, const std::vector<BVHJointID>& joints,
                          const std::array<const char*, 3>& labels) {
  bool first = true;
  // These two fields have no label prefix, and clearing the flag makes the first group start with
  // a comma.
  if (layout.provenance) {
    text.append("source,frame");
    first = false;
  }
  for (const std::string& name : layout.keypointNames) {
    appendSeparator(text, first);
    appendHeaderGroup(text, labels, name);
  }
  for (const BVHJointID jID : joints) {
    appendSeparator(text, first);
    appendHeaderGroup(text, labels, csvColumnName(mc, jID));
  }
  text.push_back('\n');
}

}  // namespace

void csvFormatHeader2D(std::string& text, const BVH_MotionCapture* mc, const csvColumnLayout& layout) {
  formatPositionHeader(text, mc, layout, layout.joints2D, {"2DX_", "2DY_", "visible_"});
}

void csvFormatHeader3D(std::string& text, const BVH_MotionCapture* mc, const csvColumnLayout& layout) {
  formatPositionHeader(text, mc, layout, layout.joints3D, {"3DX_", "3DY_", "3DZ_"});
}

void csvFormatHeaderBVH(std::string& text, const BVH_MotionCapture* mc, const csvColumnLayout& layout) {
  bool first = true;
  if (layout.provenance) {
    text.append("source,frame");
    first = false;
  }
  // Joint names are used directly instead of through csvColumnName, since csvComputeColumnLayout
  // adds no BVH columns for end sites.
  for (const csvBVHColumn& column : layout.columnsBVH) {
    appendSeparator(text, first);
    text.append(mc->jointHierarchy[column.jID].jointName);
    text.push_back('_');
    text.append(bvh_channelName(column.channelType));
  }
  text.push_back('\n');
}

// An upper bound rather than an exact length: a comma is counted for each field, although the last
// needs none. The 12 for provenance covers the 10 digits of 4294967295 and two commas.
std::size_t csvRowRoom(const csvColumnLayout& layout) {
  // A 2D group is two numbers, a flag and three commas; a 3D group three
  // numbers and three commas; a BVH field one number and a comma.
  const std::size_t room2D = csvGroups2D(layout) * (2 * FIXED_FLOAT_TEXT_ROOM + 4);
  const std::size_t room3D = csvGroups3D(layout) * (3 * FIXED_FLOAT_TEXT_ROOM + 3);
  const std::size_t roomBVH = layout.columnsBVH.size() * (FIXED_FLOAT_TEXT_ROOM + 1);
  // The source and frame fields: the name, a number and two commas.
  const std::size_t roomProvenance = layout.provenance ? layout.sourceField.size() + 12 : 0;
  // The largest of the three is taken because one buffer of this size must serve a row of
  // whichever file is being written.
  return std::max(room2D, std::max(room3D, roomBVH)) + roomProvenance + 1;
}
