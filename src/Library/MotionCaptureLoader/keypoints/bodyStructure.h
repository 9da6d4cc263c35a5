// The body parts of a loaded skeleton, found from its structure: which joint
// is the pelvis, the chest, each shoulder, elbow, wrist, hip, knee, ankle and
// so on, whatever the exporter called them (LeftUpArm, LeftArm,
// mixamorig:LeftArm, upperarm_l, or LeftShoulder in files that call the upper
// arm so).
//
// How the joints are found, from the rest pose (the OFFSETs, no motion):
// - the pelvis is the first joint, going down from the root, with three
//   children whose chains are at least three joints long (two legs and the
//   spine); the child with most joints below it is the spine, the two whose
//   chains point furthest away from the spine are the legs;
// - the chest is the first joint up the spine from which two chains of at
//   least three joints branch (the arms); of its children, the one pointing
//   most along the spine is the neck chain, the two longest others the arms;
// - along an arm, the upper arm and the forearm are the two consecutive bones
//   with the greatest summed length: the shoulder is the joint where the
//   upper arm starts, the elbow and the wrist where the two bones end, and a
//   joint between the chest and the shoulder is the collar, never the
//   shoulder; a leg is read the same way (hip, knee, ankle, then the toe);
// - up the neck chain, the head is the joint named head, else the first joint
//   with two or more children (the face), else the last joint that is not a
//   leaf named like an end marker (HeadTop_End); the neck is the first joint
//   of the chain when it is not the head; the head top is a joint below the
//   head named with "top" or "end", else the head's end site;
// - names only decide what structure cannot: left or right (words such as
//   left, Left, l_, _l, .l, or a leading l/r before a body word, counted over
//   the whole chain; without any, the chain at the larger X of the rest pose
//   is the left one, as for a capture facing +Z), and the face and foot
//   joints (eye, ear, nose, heel, big and small toe) and finger numbers.
// Chains follow, at every joint, the child whose chain reaches furthest.
//
// The result is a plain record of joint IDs; a role that the skeleton does
// not have is empty. Keypoint layouts (keypointResolver.h), the dataset
// writers and the inverse-kinematics problems all read body parts from here.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"

// The body roles, left before right. Their names (bvh_bodyRoleName) are the
// normalised joint names where the joint-name table has one (hip, abdomen,
// chest, lhip, lknee, lfoot, lcollar, lshoulder, lelbow, lhand, ...): lfoot
// is the ankle joint and lhand the wrist joint, as in that table.
enum class bodyRole : unsigned char {
  hip,      // the pelvis: where the legs and the spine meet
  abdomen,  // the first spine joint above the pelvis, below the chest
  chest,    // where the arms branch off the spine
  neck,
  head,
  headtop,
  nose,
  leye,
  reye,
  lear,
  rear,
  lcollar,
  lshoulder,
  lelbow,
  lhand,  // the wrist
  rcollar,
  rshoulder,
  relbow,
  rhand,
  lhip,
  lknee,
  lfoot,  // the ankle
  ltoe,   // the first joint below the ankle along the foot's longest chain
  lbigtoe,
  lsmalltoe,
  lheel,
  rhip,
  rknee,
  rfoot,
  rtoe,
  rbigtoe,
  rsmalltoe,
  rheel,
  count
};
constexpr unsigned int kBodyRoleCount = static_cast<unsigned int>(bodyRole::count);

// The name of a role ("lshoulder"), and the role of a name: the role names
// and the aliases lwrist, rwrist (the hands), lankle, rankle (the feet),
// pelvis and hips (the hip). Names compare without letter case.
const char* bvh_bodyRoleName(bodyRole role);
std::optional<bodyRole> bvh_bodyRoleFromName(std::string_view name);

// One finger: its joints from the hand outwards (end sites left out), and its
// number when the names tell it (1 thumb, 2 index, 3 middle, 4 ring, 5 little;
// 0 when they do not).
struct bvhFinger {
  unsigned int number = 0;
  std::vector<BVHJointID> joints;
};

struct bvhBodyStructure {
  bool found = false;  // false: no pelvis with two legs and a spine was found
  std::array<std::optional<BVHJointID>, kBodyRoleCount> joint{};  // per bodyRole
  std::vector<BVHJointID> spine;  // the pelvis up to the chest, both included
  std::vector<bvhFinger> leftFingers, rightFingers;  // the chains below each wrist
  std::vector<BVHJointID> face;  // every joint below the head (end sites left out)

  std::optional<BVHJointID> operator[](bodyRole role) const {
    return joint[static_cast<unsigned int>(role)];
  }
};

// Finds the body parts of `mc`. Never fails: what is not found stays empty
// (an empty capture gives found == false and no roles).
bvhBodyStructure bvh_findBodyStructure(const BVH_MotionCapture* mc);

// The side a joint name says: 'l', 'r', or 0 when it says none (exposed for
// the tests and for callers that pair joints of their own).
char bvh_sideOfJointName(std::string_view name);
