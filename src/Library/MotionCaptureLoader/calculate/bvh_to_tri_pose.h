// The joint association table: which BVH joint drives which joint of a rigged
// mesh, with a sign per output rotation angle and a constant angle offset.
// It is read from a joint association file, a text file of keyword lines
// (words split at spaces, tabs, "(", ",", ")" and line ends):
//
//   JOINT_ASSOCIATION(bvhName,meshName)      a new entry
//   JOINT_ASSOCIATION_SAME(name)             a new entry with both names equal
//   JOINT_ROTATION_ORDER(bvhName,-z,+x,y)    axis labels, signs and axes of an entry
//   JOINT_OFFSET(bvhName,0,90,0)             constant angles added to the rotations
//   JOINT_SIGN(bvhName,1,-1,1)               factors applied to the rotations
//
// Other lines are ignored. The three modifying lines find their entry by the
// exact BVH name; a name without an entry modifies entry 0. An association
// whose BVH joint the skeleton lacks is reported and not counted, so the next
// association line reuses its entry. The table holds BVH_MAX_JOINT_ASSOCIATIONS
// entries; further association lines are refused with a message.
#pragma once

#include <array>
#include <cstdint>

#include "MotionCaptureLoader/bvh_loader.h"

constexpr unsigned int BVH_MAX_JOINT_ASSOCIATIONS = 1550;
constexpr unsigned int BVH_ASSOCIATION_NAME_SIZE = 32;   // 31 characters and a zero
constexpr unsigned int BVH_ASSOCIATION_LABEL_SIZE = 64;  // 63 characters and a zero

struct BVH_RotationOrder {
  std::array<char, BVH_ASSOCIATION_LABEL_SIZE> label{};  // as written: optional sign, axis letter
  float sign = 0;                                        // factor of the rotation angle
  unsigned char rotID = 0;  // BVH_ROTATION_X/Y/Z of the axis, 0 when not recognised
};

struct BVH_JointAssocation {
  std::array<char, BVH_ASSOCIATION_NAME_SIZE> bvhJointName{};  // as spelled in the file
  std::array<char, BVH_ASSOCIATION_NAME_SIZE> triJointName{};  // the mesh joint
  int useJoint = 0;                                             // 1 once accepted
  std::array<BVH_RotationOrder, 3> rotationOrder{};             // per output angle X, Y, Z
  std::array<float, 3> offset{};                                // degrees added per angle
};

// Large (about half a megabyte): allocate it on the heap, value-initialised.
struct bvhToTRI {
  std::uint32_t numberOfJointAssociations = 0;
  std::array<BVH_JointAssocation, BVH_MAX_JOINT_ASSOCIATIONS> jointAssociation{};
};

// Reads the association file against the skeleton of `mc`; 1 when the file
// was read (whatever it held), 0 when it cannot be opened or read.
int bvh_loadBVHToTRIAssociationFile(const char* filename, bvhToTRI* bvhtri,
                                    const BVH_MotionCapture* mc);
// Accepts the entry at index numberOfJointAssociations when the skeleton has
// the BVH joint (found without regard to case): signs -1, offsets 0, axes
// from the joint's rotation order; 1 when accepted and counted.
int parseJointAssociation(bvhToTRI* bvhtri, const BVH_MotionCapture* mc, const char* jointName,
                          const char* triJointName);
// Index of the first entry in use with exactly that BVH name, 0 when none.
unsigned int bvh_resolveBVHToTRIJoint(const bvhToTRI* bvhtri, const char* jointName);
// Derives the signs and axes of an entry from three labels such as -z, +x, y.
void bvh_offsetLabelsToSigns(bvhToTRI* bvhtri, unsigned int jAssocID, const char* labelX,
                             const char* labelY, const char* labelZ);
// BVH_ROTATION_X, _Y or _Z for the letter in either case, else 0.
unsigned char bvh_setRotationName(char c);

// 1 and the entry whose BVH name equals the joint's name exactly.
int get_jAssociationID_From_jID(const BVH_MotionCapture* mc, const bvhToTRI* bvhtri,
                                BVHJointID jID, unsigned int* jAssocID);
// 1 and the joint whose name equals the entry's BVH name exactly.
int get_jID_From_jAssociationID(const BVH_MotionCapture* mc, const bvhToTRI* bvhtri,
                                unsigned int jAssocID, BVHJointID* jID);

// The joint's position at the frame and its rotations through the entry:
// rot = sign * rotation + offset per axis. 0 when the joint's name differs
// from the entry's or the values cannot be read.
int getAssociatedPositionsAndRotationsForJointID(const BVH_MotionCapture* mc,
                                                 const bvhToTRI* bvhtri, BVHJointID jID,
                                                 unsigned int jAssocID, BVHFrameID fID,
                                                 float* posX, float* posY, float* posZ,
                                                 float* rotX, float* rotY, float* rotZ);
// The same for an accepted entry, its joint found by name without regard to case.
int getAssociatedPositionsAndRotationsForJointAssociation(const BVH_MotionCapture* mc,
                                                          const bvhToTRI* bvhtri,
                                                          unsigned int jAssocID, BVHFrameID fID,
                                                          float* posX, float* posY, float* posZ,
                                                          float* rotX, float* rotY, float* rotZ);
