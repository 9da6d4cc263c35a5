// Forward kinematics: one pose of a capture (a frame of its motion, or the
// values of one frame held elsewhere) becomes the world transform and the 3D
// position of every joint, collected in a BVH_Transform.
//
// The record has a fixed capacity of BVH_TRANSFORM_MAX_JOINTS joints (about
// half a megabyte). Its user allocates it once, on the heap and zeroed
// (std::make_unique<BVH_Transform>() value-initialises every field, as does
// bvh_newZeroedTransform without touching the memory of joints never used),
// and reuses it from pose to pose: a load prepares it again each time, allocates nothing
// and never releases it. A frame load reads the frame in place.
//
// Skip marks restrict a load to the joints a caller needs: with
// `useOptimizations` set, only joints whose mark is 0 are computed and
// projected, and all other joints keep what an earlier load left in them.
//
// Conventions: operations return 1 for success and 0 for failure and write the
// reason on standard error. Positions are in the units of the BVH file; the
// camera looks along -Z, so a joint in front of it has a negative Z.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <string>

#include "MotionCaptureLoader/bvh_loader.h"
#include "matrix/matrix4x4Tools.h"

// Capacity of a transform in joints.
constexpr unsigned int BVH_TRANSFORM_MAX_JOINTS = 1550;

// Projected corners of the torso and their bounding box, in pixels.
struct rectangle2DPointsArea {
  char calculated = 0;  // 1 when the four corners were projected for the current pose
  float x1 = 0, y1 = 0;
  float x2 = 0, y2 = 0;
  float x3 = 0, y3 = 0;
  float x4 = 0, y4 = 0;
  float x = 0, y = 0, width = 0, height = 0;  // bounding box of the four corners
};

// World positions of the four torso corners.
struct rectangle3DPointsArea {
  float x1 = 0, y1 = 0, z1 = 0;
  float x2 = 0, y2 = 0, z2 = 0;
  float x3 = 0, y3 = 0, z3 = 0;
  float x4 = 0, y4 = 0, z4 = 0;
};

// The torso: corner 1 = left shoulder, 2 = right shoulder, 3 = right hip,
// 4 = left hip.
struct rectangleArea {
  char exists = 0;  // 1 when all four corner joints were found
  char point1Exists = 0;
  char point2Exists = 0;
  char point3Exists = 0;
  char point4Exists = 0;
  int jID[4] = {0, 0, 0, 0};  // joints of the four corners
  float averageDepth = 0;     // mean Z of the four corners
  rectangle2DPointsArea rectangle2D;
  rectangle3DPointsArea rectangle3D;
};

struct BVH_TransformedJoint {
  char pos2DCalculated = 0;               // projected in front of the camera by the last projection
  char isBehindCamera = 0;                // found behind the camera by the last projection
  char isOccluded = 0;                    // hidden, by the last occlusion test
  char isChainTrasformationComputed = 0;  // chainTransformation holds a value
  Matrix4x4OfFloats localToWorldTransformation{};  // parent chain times the joint's translation
  Matrix4x4OfFloats chainTransformation{};         // localToWorld times the joint's rotation
  Matrix4x4OfFloats dynamicTranslation{};          // translation by the pose's position values
  Matrix4x4OfFloats dynamicRotation{};             // rotation by the pose's rotation values
  float pos3D[4] = {0, 0, 0, 0};                   // world X, Y, Z, W (W = 1)
  float pos2D[2] = {0, 0};                         // pixel position, origin top-left
};

struct alignas(16) BVH_Transform {
  char transformStructInitialized = 0;            // 1 once prepared by a load
  unsigned int numberOfJointsSpaceAllocated = 0;  // BVH_TRANSFORM_MAX_JOINTS once prepared
  unsigned int numberOfJointsToTransform = 0;     // joint count at the last preparation
  char useOptimizations = 0;                      // 1: honour skipCalculationsForJoint
  // Per joint, 1 = leave this joint as it is.
  std::array<unsigned char, BVH_TRANSFORM_MAX_JOINTS> skipCalculationsForJoint{};
  unsigned int jointIDTransformHashPopulated = 0;  // reported only
  // The joints computed by the last load with skip marks, in the order computed.
  unsigned int lengthOfListOfJointIDsToTransform = 0;
  std::array<BVHJointID, BVH_TRANSFORM_MAX_JOINTS> listOfJointIDsToTransform{};
  rectangleArea torso;
  std::array<BVH_TransformedJoint, BVH_TRANSFORM_MAX_JOINTS> joint{};  // indexed by BVHJointID
  float centerPosition[3] = {0, 0, 0};  // root position after the last load
  unsigned int jointsOccludedIn2DProjection = 0;
};

// Gives back the memory of a transform made by bvh_newZeroedTransform.
struct BVHTransformRelease {
  void operator()(BVH_Transform* bvhTransform) const noexcept;
};
using BVHTransformPointer = std::unique_ptr<BVH_Transform, BVHTransformRelease>;

// A transform on the heap in its value-initialised state (every field zero),
// or null when memory is short. The memory comes zero-filled from the
// allocator, and fresh memory is not touched before it is used: a record that
// a small skeleton uses costs the pages of its joints, not half a megabyte of
// zeros written and faulted in.
BVHTransformPointer bvh_newZeroedTransform();

// Gives a transform its zero-filled state again, clearing only what its uses
// can have written: every field but the joints, and the first `jointsUsed`
// joints. For a record whose joints from jointsUsed on were not written since
// it was zero-filled (the loads, marks and projections for a capture write the
// capture's joints only), so that clearing costs the joints used, not half a
// megabyte.
void bvh_clearUsedTransform(BVH_Transform* bvhTransform, unsigned int jointsUsed);

// The larger and the smaller of two floats; on equality, b.
float max(float a, float b);
float min(float a, float b);

// Prepares the record for the capture: capacity, joint count, initialised
// mark. 1; 0 only for a null transform.
int bvh_allocateTransform(const BVH_MotionCapture* bvhMotion, BVH_Transform* bvhTransform);
// Marks the record as not prepared; nothing is released. Always 1.
int bvh_freeTransform(BVH_Transform* bvhTransform);

// Whether the transform of every held frame of `mc` is built without a
// message: a hierarchy of 1 to BVH_TRANSFORM_MAX_JOINTS joints, each with its
// values within a frame, a rotation order unless it is an End Site, and a
// parent unless it is the root. Callers that build the transforms of many
// frames on several threads check it, since messages from there would come in
// no order.
bool bvh_transformOfFramesIsQuiet(const BVH_MotionCapture* bvhMotion);

// Transform of frame fID of the loaded motion; 1 or 0.
int bvh_loadTransformForFrame(const BVH_MotionCapture* bvhMotion, BVHFrameID fID,
                              BVH_Transform* bvhTransform, unsigned int populateTorso);
// The transform bvh_loadTransformForFrame(bvhMotion, fID, bvhTransform, 0)
// builds, for a capture whose frames build it without a message
// (bvh_transformOfFramesIsQuiet): each joint's matrices and its chain are
// worked out in one pass over the joints instead of two, which keeps the
// joint's record at hand; parents come before their children, so every value
// is the same. 0, with nothing built, for a frame not held.
int bvh_loadTransformForQuietFrame(const BVH_MotionCapture* bvhMotion, BVHFrameID fID,
                                   BVH_Transform* bvhTransform);
// Transform of a pose: numberOfValuesPerFrame values laid out like one frame
// (values beyond them are not read). A shorter pose and a hierarchy above the
// capacity are refused (0).
int bvh_loadTransformForMotionBuffer(const BVH_MotionCapture* bvhMotion,
                                     std::span<const float> motionBuffer,
                                     BVH_Transform* bvhTransform, unsigned int populateTorso);
// Recomputes only the listed joints (those the skip marks accept), in list
// order, over the stored chains of everything else. A pose shorter than a
// frame, or a listed joint outside the hierarchy or the capacity, refuses the
// whole load (0) before anything changes.
int bvh_loadTransformForMotionBufferFollowingAListOfJointIDs(
    const BVH_MotionCapture* bvhMotion, std::span<const float> motionBuffer,
    BVH_Transform* bvhTransform, unsigned int populateTorso,
    const BVHJointID* listOfJointIDsToTransform, unsigned int lengthOfJointIDList);

// One joint: the dynamic matrices from the pose, then the world transform
// from the parent's chain. Both expect a prepared record and a joint index
// inside the hierarchy and the capacity (they return 0 otherwise). A pose
// shorter than a frame cannot be read: the dynamic matrices become the
// identity and the answer is 0.
int bvh_prepareMatricesForTransform(const BVH_MotionCapture* bvhMotion,
                                    std::span<const float> motionBuffer,
                                    BVH_Transform* bvhTransform, BVHJointID jID);
int bvh_performActualTransform(const BVH_MotionCapture* bvhMotion,
                               std::span<const float> motionBuffer, BVH_Transform* bvhTransform,
                               BVHJointID jID);

// The two steps of bvh_performActualTransform, for callers that redo only
// the second when a joint's rotation changed under an unchanged parent and
// translation. jID must lie inside the hierarchy and the capacity.
// bvh_placeJoint: the local-to-world transform from the parent's chain (or,
// for the root, its OFFSET plus its position values).
void bvh_placeJoint(const BVH_MotionCapture* bvhMotion, BVH_Transform* bvhTransform,
                    BVHJointID jID);
// bvh_chainJoint: that transform times the joint's rotation, and the 3D
// position it gives.
void bvh_chainJoint(BVH_TransformedJoint* transformed);

// The same four with the pose given as the start of one frame's values (a
// null pointer is no pose): they read numberOfValuesPerFrame values from it.
int bvh_loadTransformForMotionBuffer(const BVH_MotionCapture* bvhMotion, const float* motionBuffer,
                                     BVH_Transform* bvhTransform, unsigned int populateTorso);
int bvh_loadTransformForMotionBufferFollowingAListOfJointIDs(
    const BVH_MotionCapture* bvhMotion, const float* motionBuffer, BVH_Transform* bvhTransform,
    unsigned int populateTorso, const BVHJointID* listOfJointIDsToTransform,
    unsigned int lengthOfJointIDList);
int bvh_prepareMatricesForTransform(const BVH_MotionCapture* bvhMotion, const float* motionBuffer,
                                    BVH_Transform* bvhTransform, BVHJointID jID);
int bvh_performActualTransform(const BVH_MotionCapture* bvhMotion, const float* motionBuffer,
                               BVH_Transform* bvhTransform, BVHJointID jID);

// Finds the four torso joints by name and copies their 3D positions; 1 when
// all four were found.
int bvh_populateTorso3DFromTransform(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform);
// The same in two steps, for many frames of one capture: its torso joints
// found by name once (-1 for a corner it lacks or one beyond a transform's
// capacity), then their positions copied for each frame.
struct bvhTorsoJoints {
  int jID[4] = {-1, -1, -1, -1};
};
bvhTorsoJoints bvh_findTorsoJoints(const BVH_MotionCapture* mc);
int bvh_populateTorso3DFromJoints(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform,
                                  const bvhTorsoJoints& joints);

// Skip marks.
// 1 when the joint is to be computed and projected.
unsigned char bvh_shouldJointBeTransformedGivenOurOptimizations(const BVH_Transform* bvhTransform,
                                                                BVHJointID jID);
int bvh_markAllJointsAsUsefullInTransform(const BVH_MotionCapture* bvhMotion,
                                          BVH_Transform* bvhTransform);
int bvh_markAllJointsAsUselessInTransform(const BVH_MotionCapture* bvhMotion,
                                          BVH_Transform* bvhTransform);
// The joint and every ancestor (joint 0 always included) computed / skipped.
int bvh_markJointAndParentsAsUsefulInTransform(const BVH_MotionCapture* bvhMotion,
                                               BVH_Transform* bvhTransform, BVHJointID jID);
int bvh_markJointAndParentsAsUselessInTransform(const BVH_MotionCapture* bvhMotion,
                                                BVH_Transform* bvhTransform, BVHJointID jID);
// Ancestors skipped (they keep their stored chains), the joint computed.
int bvh_markJointAsUsefulAndParentsAsUselessInTransform(const BVH_MotionCapture* bvhMotion,
                                                        BVH_Transform* bvhTransform,
                                                        BVHJointID jID);
// Kept for callers; does nothing.
int bvh_HashUsefulJoints(const BVH_MotionCapture* bvhMotion, BVH_Transform* bvhTransform);
// "Joint %u ( %s ) is selected \n" for every joint whose skip mark is 0: the
// text, and the text written to standard error.
std::string bvh_describeNotSkippedJoints(const BVH_MotionCapture* bvhMotion,
                                        const BVH_Transform* bvhTransform);
void bvh_printNotSkippedJoints(const BVH_MotionCapture* bvhMotion,
                               const BVH_Transform* bvhTransform);

// Maintenance and diagnostics.
// Diagnostic dump of the whole record on standard error.
void bvh_printBVHTransform(const char* label, const BVH_MotionCapture* bvhMotion,
                           const BVH_Transform* bvhTransform);
// Subtracts the root's 3D and 2D position from every joint; always 0.
int bvh_removeTranslationFromTransform(const BVH_MotionCapture* bvhMotion,
                                       BVH_Transform* bvhTransform);
// Prepares the record and clears positions and projection flags of every
// joint. A hierarchy above the capacity is refused with a message (0).
int bvh_cleanTransform(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform);
