// The columns of the dataset files of one capture, and their header rows.
//
// Joints are visited in index order; a joint contributes a group of fields
// when it is selected (every joint when nothing is selected), an end site when
// its parent is selected and the selection includes end sites. The 2D file
// also leaves out hidden joints (an end site only when its parent's hide value
// is not 2). The BVH file never lists end sites.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "MotionCaptureLoader/keypoints/keypointLayout.h"
#include "MotionCaptureLoader/keypoints/keypointResolver.h"

// Joints the writers and the filter may look at: those of the hierarchy that
// the joint array holds and, when given, the transform has room for.
unsigned int csvUsableJointCount(const BVH_MotionCapture* mc, const BVH_Transform* bvhTransform);

// The name the dataset files give joint jID in their headers: its own, or for
// an end site "EndSite_" and the name of its parent as it stands now.
std::string csvColumnName(const BVH_MotionCapture* mc, BVHJointID jID);

// The selection flags of joint jID: both 1 without a selection; otherwise a
// joint is selected by its own entry, an end site by its parent's entry when
// the selection includes end sites.
void considerIfJointIsSelected(const BVH_MotionCapture* mc, unsigned int jID,
                               int* isJointSelected, int* isJointEndSiteSelected);

// The columns of one capture: which joints each file carries, and for the BVH
// file which channel of which joint, with the channel's place in a frame.
struct csvBVHColumn {
  BVHJointID jID = 0;
  unsigned int channelType = 0;
  BVHMotionChannelID mID = 0;
};
struct csvColumnLayout {
  std::vector<BVHJointID> joints2D;
  std::vector<BVHJointID> joints3D;
  std::vector<csvBVHColumn> columnsBVH;
  // With a keypoint layout the 2D and 3D files hold its keypoints, in its
  // order, instead of joints (joints2D and joints3D are then empty); the BVH
  // file keeps the capture's own channels.
  bool byKeypoint = false;
  std::vector<std::string> keypointNames;
  keypointResolution keypoints;
  // With provenance every file's rows start with the source and frame
  // fields: the capture's file name (as a CSV field, quoted when it must be)
  // and the frame's index.
  bool provenance = false;
  std::string sourceField;
};

// What the columns hold beyond the joints of the capture.
struct csvColumnChoices {
  const keypointLayout* keypoints = nullptr;      // the 2D and 3D files hold its keypoints
  const std::string* provenanceSource = nullptr;  // leading source and frame fields
};
csvColumnLayout csvComputeColumnLayout(const BVH_MotionCapture* mc);
// Makes the 2D and 3D columns of `layout` the keypoints of `keypoints`,
// resolved on `mc`.
void csvUseKeypointColumns(csvColumnLayout& layout, const BVH_MotionCapture* mc,
                           const keypointLayout& keypoints);
// Makes every file's rows start with the source and frame fields of `source`.
void csvUseProvenanceColumns(csvColumnLayout& layout, const std::string& source);
// `source` as one CSV field: as it is, or in double quotes (inner ones
// doubled) when it holds a comma, a quote or a line break.
std::string csvField(const std::string& source);
// Writes the source and frame fields and the comma after them at `out`.
char* csvWriteProvenance(char* out, const csvColumnLayout& layout, unsigned int fID);
// The groups of fields a 2D or a 3D row holds.
std::size_t csvGroups2D(const csvColumnLayout& layout);
std::size_t csvGroups3D(const csvColumnLayout& layout);

// Appends the header rows (with their line ends) of the three files.
void csvFormatHeader2D(std::string& text, const BVH_MotionCapture* mc, const csvColumnLayout& layout);
void csvFormatHeader3D(std::string& text, const BVH_MotionCapture* mc, const csvColumnLayout& layout);
void csvFormatHeaderBVH(std::string& text, const BVH_MotionCapture* mc, const csvColumnLayout& layout);

// Characters a row of any of the three files may need.
std::size_t csvRowRoom(const csvColumnLayout& layout);
