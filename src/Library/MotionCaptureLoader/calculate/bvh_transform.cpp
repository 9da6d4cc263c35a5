/*
 * Computes where the joints of a skeleton lie in space for one pose. Each joint first gets a
 * translation and a rotation matrix from its pose values; it is then placed with the accumulated
 * matrix of its parent, and its own rotation is multiplied on for its children. This needs parents
 * to be handled before children and matrices to be prepared before they are chained. The results
 * live in a fixed-size BVH_Transform, whose skip marks outlast a load and can restrict later ones
 * to some joints. Root position and torso corners are copied out of the finished joints.
 */
#include "MotionCaptureLoader/calculate/bvh_transform.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <type_traits>

#include "MotionCaptureLoader/bvh_loader_channels.h"
#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "matrix/quaternions.h"

namespace {

// The arrays of a record have a fixed length, so a joint index has to stay below this number as
// well as below the size of the hierarchy.
constexpr unsigned int kCapacity = BVH_TRANSFORM_MAX_JOINTS;

// Positions of the seven pose values of a joint.
enum PoseValue : unsigned int {
  // These are the motion buffer's own field numbers, so readPoseValues and
  // bhv_retrieveDataFromMotionBuffer fill the same layout and the caller can use either result.
  kPositionX = MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_X,
  kPositionY = MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_Y,
  kPositionZ = MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_Z,
  kRotationW = MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_W,
  kRotationX = MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_X,
  kRotationY = MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_Y,
  kRotationZ = MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_Z,
  kPoseValues = MOTIONBUFFER_TRANSACTION_DATA_FIELDS_NUMBER
};

// Number of joints of the capture that a record can hold: the hierarchy,
// bounded by the capacity.
unsigned int jointsInRecord(const BVH_MotionCapture* mc) {
  // With 0 for a missing capture, the test jID >= jointsInRecord(mc) refuses a null capture and an
  // index out of range in one step.
  if (mc == nullptr) return 0;
  return mc->jointHierarchySize < kCapacity ? mc->jointHierarchySize : kCapacity;
}

// Has to run after the joints are chained, because bvh_chainJoint writes pos3D. If the root lies
// outside the record, the centre keeps its previous value.
void copyRootPositionToCenter(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform) {
  const BVHJointID root = mc->rootJointID;
  if (root >= jointsInRecord(mc)) return;
  for (int i = 0; i < 3; ++i) bvhTransform->centerPosition[i] = bvhTransform->joint[root].pos3D[i];
}

// Sets the skip mark of the joint and of every ancestor up to joint 0, which is
// always marked (the walk treats index 0 as the top of every ancestry). The
// walk is bounded by the hierarchy, so a damaged parent chain cannot loop.
void markAncestry(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform, BVHJointID jID,
                  unsigned char mark) {
  // Setting any mark also puts the marks into force for the following loads.
  bvhTransform->useOptimizations = 1;
  unsigned int steps = 0;
  while (jID != 0) {
    // The allocated count is 0 in a zeroed record until bvh_allocateTransform sets it. Marking
    // before that call stops here at the first joint, and only joint 0 receives the mark.
    if (jID >= bvhTransform->numberOfJointsSpaceAllocated || jID >= kCapacity) {
      if (mark == 0)
        std::fprintf(stderr,
                     "bvh_markJointAndParentsAsUsefulInTransform: invalid jID encountered while "
                     "traversing parents (%u/%u)\n",
                     jID, bvhTransform->numberOfJointsSpaceAllocated);
      else
        std::fprintf(stderr,
                     "bvh_markJointAndParentsAsUselessInTransform: invalid jID encountered while "
                     "traversing parents\n");
      break;
    }
    // In a hierarchy of 20 joints the walk marks at most 20; the 21st step exceeds the size and
    // ends it.
    if (!bvh_isValidJoint(mc, jID) || ++steps > mc->jointHierarchySize) break;
    bvhTransform->skipCalculationsForJoint[jID] = mark;
    jID = mc->jointHierarchy[jID].parentJoint;
  }
  bvhTransform->skipCalculationsForJoint[0] = mark;
}

// Whether every channel the joint has lies within a frame as readPoseValues
// reads it: positions when it has position channels, rotations (W only for
// quaternion joints) when it has rotation channels.
bool poseValuesHeld(const BVH_MotionCapture* mc, BVHJointID jID) {
  // A capture without values per frame counts as not held, even for a joint that has no channels.
  if (mc->numberOfValuesPerFrame == 0) return false;
  const BVH_Joint& joint = mc->jointHierarchy[jID];
  const auto& offsets = mc->jointToMotionLookup[jID].channelIDMotionOffset;
  // An offset has to lie within one frame and within the stored values. With 60 values per frame,
  // offset 59 is accepted and 60 is not.
  const std::size_t held = std::min<std::size_t>(mc->motionValuesSize, mc->numberOfValuesPerFrame);
  if (joint.hasPositionalChannels &&
      (offsets[BVH_POSITION_X] >= held || offsets[BVH_POSITION_Y] >= held ||
       offsets[BVH_POSITION_Z] >= held))
    return false;
  if (joint.hasRotationalChannels) {
    // W is tested apart because only quaternion joints read it; for others its offset does not
    // matter.
    if (joint.channelRotationOrder == BVH_ROTATION_ORDER_QWQXQYQZ && offsets[BVH_ROTATION_W] >= held)
      return false;
    if (offsets[BVH_ROTATION_X] >= held || offsets[BVH_ROTATION_Y] >= held ||
        offsets[BVH_ROTATION_Z] >= held)
      return false;
  }
  return true;
}

// The seven pose values of joint jID read straight from the pose, exactly as
// bhv_retrieveDataFromMotionBuffer reads them: zero positions without
// position channels, zero rotations without rotation channels, W only for
// quaternion joints (not a number otherwise). False, with nothing read, when
// the capture or a channel's index is outside what the general reader
// accepts; the caller then takes that reader, which reports the fault.
bool readPoseValues(const BVH_MotionCapture* mc, BVHJointID jID, const float* pose,
                    float* data) {
  // The refusal comes before the first write, so data is still untouched when the caller turns to
  // the general reader.
  if (pose == nullptr || !poseValuesHeld(mc, jID)) return false;
  const BVH_Joint& joint = mc->jointHierarchy[jID];
  const auto& offsets = mc->jointToMotionLookup[jID].channelIDMotionOffset;
  const bool position = joint.hasPositionalChannels != 0;
  const bool rotation = joint.hasRotationalChannels != 0;
  data[kPositionX] = position ? pose[offsets[BVH_POSITION_X]] : 0.0f;
  data[kPositionY] = position ? pose[offsets[BVH_POSITION_Y]] : 0.0f;
  data[kPositionZ] = position ? pose[offsets[BVH_POSITION_Z]] : 0.0f;
  // Of the rotation branches in bvh_prepareMatricesForTransform only the quaternion one uses W, so
  // the NaN stays out of the others. A joint flagged as quaternion therefore needs the quaternion
  // channel order too.
  data[kRotationW] = rotation && joint.channelRotationOrder == BVH_ROTATION_ORDER_QWQXQYQZ
                         ? pose[offsets[BVH_ROTATION_W]]
                         : std::numeric_limits<float>::quiet_NaN();
  data[kRotationX] = rotation ? pose[offsets[BVH_ROTATION_X]] : 0.0f;
  data[kRotationY] = rotation ? pose[offsets[BVH_ROTATION_Y]] : 0.0f;
  data[kRotationZ] = rotation ? pose[offsets[BVH_ROTATION_Z]] : 0.0f;
  return true;
}

// The pose a caller gives as the start of one frame's values; empty for none.
std::span<const float> poseAt(const BVH_MotionCapture* mc, const float* motionBuffer) {
  if (mc == nullptr || motionBuffer == nullptr) return {};
  // A bare pointer carries no length, so the caller vouches for numberOfValuesPerFrame floats
  // behind it.
  return std::span<const float>(motionBuffer, mc->numberOfValuesPerFrame);
}

bool validMarkRequest(const BVH_MotionCapture* mc, const BVH_Transform* bvhTransform,
                      BVHJointID jID) {
  return bvhTransform != nullptr && bvh_isValidJoint(mc, jID);
}

}  // namespace

// If either argument is NaN the comparison is false and b is returned; the same holds for min, so
// the order of the arguments matters then.
float max(float a, float b) { return a > b ? a : b; }
float min(float a, float b) { return a < b ? a : b; }

// The zero bytes calloc gives are a transform: the record is an aggregate of
// numbers whose every default is zero (its value-initialised state), so the
// allocation creates it, and it needs no destructor.
static_assert(std::is_aggregate_v<BVH_Transform> && std::is_trivially_copyable_v<BVH_Transform> &&
              std::is_trivially_destructible_v<BVH_Transform>);
// The mapping below starts on a page boundary, which satisfies this alignment.
static_assert(alignof(BVH_Transform) <= alignof(std::max_align_t));

BVHTransformPointer bvh_newZeroedTransform() {
  // An anonymous mapping is filled with zeros and its pages get memory when first touched, so
  // joints that a skeleton never uses cost little. Failure is reported as MAP_FAILED, which is not
  // null and has to be translated for the caller.
  void* memory = ::mmap(nullptr, sizeof(BVH_Transform), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return nullptr;
  return BVHTransformPointer(static_cast<BVH_Transform*>(memory));
}

// The length must equal the one that was mapped, so this may only be given records from
// bvh_newZeroedTransform. No destructor call is needed, as the assertion above ensures.
void BVHTransformRelease::operator()(BVH_Transform* bvhTransform) const noexcept {
  if (bvhTransform != nullptr) ::munmap(bvhTransform, sizeof(BVH_Transform));
}

// Zeroes a record without touching the joints beyond jointsUsed, which are taken to be zero still.
// With 20 joints used, everything up to the end of joint[19] and everything after the joint array
// is cleared. The caller has to pass a number that covers every joint written since the last
// clearing, or old results remain. Marks and counts vanish too, so bvh_allocateTransform has to
// run again before marking.
void bvh_clearUsedTransform(BVH_Transform* bvhTransform, unsigned int jointsUsed) {
  if (bvhTransform == nullptr) return;
  if (jointsUsed > kCapacity) jointsUsed = kCapacity;
  unsigned char* record = reinterpret_cast<unsigned char*>(bvhTransform);
  const unsigned char* joints = reinterpret_cast<const unsigned char*>(bvhTransform->joint.data());
  const std::size_t usedEnd =
      static_cast<std::size_t>(joints - record) + jointsUsed * sizeof(BVH_TransformedJoint);
  // Offset of the first byte after the whole joint array. If the array ended the record, the
  // second memset would get a length of 0 and do nothing.
  const std::size_t tail =
      static_cast<std::size_t>(joints - record) + kCapacity * sizeof(BVH_TransformedJoint);
  std::memset(record, 0, usedEnd);
  std::memset(record + tail, 0, sizeof(BVH_Transform) - tail);
}

// Reserves no memory; it only sets the counts and the flag of a record the caller already has.
// Skip marks and joint results are left alone, which is why marks set earlier still apply when a
// load calls this again.
int bvh_allocateTransform(const BVH_MotionCapture* bvhMotion, BVH_Transform* bvhTransform) {
  if (bvhTransform == nullptr) return 0;
  bvhTransform->numberOfJointsSpaceAllocated = kCapacity;
  // This is the full hierarchy size, not capped at the capacity, so code that indexes the record
  // checks the capacity separately.
  bvhTransform->numberOfJointsToTransform =
      bvhMotion != nullptr ? bvhMotion->jointHierarchySize : 0;
  bvhTransform->transformStructInitialized = 1;
  return 1;
}

// Only lowers the flag. The memory stays with its owner and is returned by BVHTransformRelease, so
// the record can be set up again afterwards.
int bvh_freeTransform(BVH_Transform* bvhTransform) {
  if (bvhTransform != nullptr) bvhTransform->transformStructInitialized = 0;
  return 1;
}

// Builds the two matrices that depend on the pose alone. No other joint is read, so joints may be
// prepared in any order, but each has to be prepared before bvh_placeJoint uses it.
int bvh_prepareMatricesForTransform(const BVH_MotionCapture* bvhMotion,
                                    std::span<const float> givenPose, BVH_Transform* bvhTransform,
                                    BVHJointID jID) {
  if (bvhTransform == nullptr || jID >= jointsInRecord(bvhMotion)) return 0;
  BVH_TransformedJoint& transformed = bvhTransform->joint[jID];
  const BVH_Joint& joint = bvhMotion->jointHierarchy[jID];

  float data[kPoseValues];
  // A pose shorter than a frame cannot be read.
  const std::size_t valuesPerFrame = bvhMotion->numberOfValuesPerFrame;
  // With 60 values per frame, a pose of 120 floats is cut to its first 60, and one of 59 becomes
  // empty. The empty span turns into a null pointer below, which makes readPoseValues refuse it.
  const std::span<const float> pose =
      givenPose.size() >= valuesPerFrame ? givenPose.first(valuesPerFrame) : std::span<const float>();
  if (!readPoseValues(bvhMotion, jID, pose.empty() ? nullptr : pose.data(), data) &&
      !bhv_retrieveDataFromMotionBuffer(bvhMotion, jID, pose, data)) {
    std::fprintf(stderr, "Error extracting dynamic transformation for jID=%u and a motionBuffer\n",
                 jID);
    // The identities replace matrices left over from an earlier pose. The load functions ignore
    // the 0 returned here and still chain the joint, which then adds no movement of its own.
    create4x4FIdentityMatrix(&transformed.dynamicTranslation);
    create4x4FIdentityMatrix(&transformed.dynamicRotation);
    return 0;
  }

  create4x4FTranslationMatrix(&transformed.dynamicTranslation, data[kPositionX], data[kPositionY],
                              data[kPositionZ]);

  // Without a rotation order the translation prepared above still counts, and only the rotation
  // becomes the identity. For an end site this is the normal case and prints nothing.
  if (joint.channelRotationOrder == BVH_ROTATION_ORDER_NONE) {
    create4x4FIdentityMatrix(&transformed.dynamicRotation);
    if (!joint.isEndSite)
      std::fprintf(stderr,
                   "No channel rotation order for joint jID=%u jointName=%s, using identity "
                   "matrix\n",
                   jID, joint.jointName.c_str());
    return 1;
  }

  // The elementary rotations are the transposes of the usual ones, so negated
  // angles give the usual right-handed product in the order of the channels.
  if (joint.hasRodriguesRotation) {
    // This flag is tested first, so it decides if a joint has the quaternion flag as well.
    create4x4FMatrixFromEulerAnglesWithRotationOrder(&transformed.dynamicRotation,
                                                     -data[kRotationX], -data[kRotationY],
                                                     -data[kRotationZ], ROTATION_ORDER_RODRIGUES);
  } else if (joint.hasQuaternionRotation) {
    // The array is in the order W, X, Y, Z that qWqXqYqZ names, while normalizeQuaternions takes W
    // last; hence the indices 1, 2, 3, 0.
    float quaternion[4] = {data[kRotationW], data[kRotationX], data[kRotationY], data[kRotationZ]};
    normalizeQuaternions(&quaternion[1], &quaternion[2], &quaternion[3], &quaternion[0]);
    quaternion2Matrix4x4(transformed.dynamicRotation.m, quaternion, qWqXqYqZ);
  } else {
    // The channel order is handed over as a number, so its values must agree with the rotation
    // orders of the matrix library.
    create4x4FMatrixFromEulerAnglesWithRotationOrder(
        &transformed.dynamicRotation, -data[kRotationX], -data[kRotationY], -data[kRotationZ],
        static_cast<unsigned int>(static_cast<unsigned char>(joint.channelRotationOrder)));
  }
  return 1;
}

int bvh_prepareMatricesForTransform(const BVH_MotionCapture* bvhMotion, const float* motionBuffer,
                                    BVH_Transform* bvhTransform, BVHJointID jID) {
  return bvh_prepareMatricesForTransform(bvhMotion, poseAt(bvhMotion, motionBuffer), bvhTransform,
                                         jID);
}

// Computes the joint's place before its own rotation, as the parent's chain times the joint's
// translation. With an unrotated parent at (0,10,0) and an OFFSET of (0,5,0) the joint lands at
// (0,15,0). Neither pointers nor jID are checked here; the callers have to make sure that jID lies
// below jointsInRecord.
void bvh_placeJoint(const BVH_MotionCapture* bvhMotion, BVH_Transform* bvhTransform,
                    BVHJointID jID) {
  const unsigned int joints = jointsInRecord(bvhMotion);
  BVH_TransformedJoint& transformed = bvhTransform->joint[jID];
  const BVH_Joint& joint = bvhMotion->jointHierarchy[jID];
  const BVHJointID parent = joint.parentJoint;

  // jID lies within the hierarchy and its table (jointsInRecord): it has a
  // parent unless it is the root.
  if (!joint.isRoot && parent < joints) {
    BVH_TransformedJoint& parentTransform = bvhTransform->joint[parent];
    // A parent whose chain was never computed, for example because it is skipped, acts as an
    // identity at the origin. Of the functions here only bvh_clearUsedTransform resets the flag,
    // so in a reused record a skipped parent still offers the chain of its last transform.
    if (!parentTransform.isChainTrasformationComputed) {
      parentTransform.isChainTrasformationComputed = 1;
      create4x4FIdentityMatrix(&parentTransform.chainTransformation);
    }
    // A non-root joint with position channels is placed by them instead of
    // its OFFSET.
    const Matrix4x4OfFloats* translation =
        joint.hasPositionalChannels ? &transformed.dynamicTranslation : &joint.staticTransformation;
    multiplyTwo4x4FMatricesS(&transformed.localToWorldTransformation,
                             &parentTransform.chainTransformation, translation);
  } else if (joint.isRoot) {
    // The root is placed by its OFFSET plus its position values.
    const float* offset = joint.staticTransformation.m;
    const float* position = transformed.dynamicTranslation.m;
    create4x4FTranslationMatrix(&transformed.localToWorldTransformation, offset[3] + position[3],
                                offset[7] + position[7], offset[11] + position[11]);
  } else {
    // Reached when a joint is not the root and its parent index is outside the record. It is
    // placed at the origin, and its rotation is still chained afterwards.
    create4x4FIdentityMatrix(&transformed.localToWorldTransformation);
    std::fprintf(stderr, "Joint is not root, but also doesn't have parents?\n");
  }
}

// Multiplying the rotation on the right leaves the joint's own position unchanged but turns
// everything attached to it. Children read the product as their parent's chain, so this has to run
// for the parent first.
void bvh_chainJoint(BVH_TransformedJoint* transformed) {
  multiplyTwo4x4FMatricesS(&transformed->chainTransformation,
                           &transformed->localToWorldTransformation,
                           &transformed->dynamicRotation);
  transformed->isChainTrasformationComputed = 1;

  // The position is the translation column of the chain, with element 15 as its W.
  transformed->pos3D[0] = transformed->chainTransformation.m[3];
  transformed->pos3D[1] = transformed->chainTransformation.m[7];
  transformed->pos3D[2] = transformed->chainTransformation.m[11];
  transformed->pos3D[3] = transformed->chainTransformation.m[15];
  // W is 1 for every chain the builders make; only another W is divided out.
  if (transformed->pos3D[3] != 1.0f) normalize3DPointFVector(transformed->pos3D);
}

// Needs bvh_prepareMatricesForTransform for this joint and a finished chain for its parent. A
// return of 0 means that nothing was written.
int bvh_performActualTransform(const BVH_MotionCapture* bvhMotion, std::span<const float> pose,
                               BVH_Transform* bvhTransform, BVHJointID jID) {
  (void)pose;  // the pose was read by bvh_prepareMatricesForTransform
  if (bvhTransform == nullptr || jID >= jointsInRecord(bvhMotion)) return 0;
  bvh_placeJoint(bvhMotion, bvhTransform, jID);
  bvh_chainJoint(&bvhTransform->joint[jID]);
  return 1;
}

int bvh_performActualTransform(const BVH_MotionCapture* bvhMotion, const float* motionBuffer,
                               BVH_Transform* bvhTransform, BVHJointID jID) {
  return bvh_performActualTransform(bvhMotion, poseAt(bvhMotion, motionBuffer), bvhTransform, jID);
}

// Prepares and then chains either all joints or those without a skip mark. Skipped joints keep the
// results they had. The return value covers only the checks at the start: a joint whose values
// could not be read does not make the load fail.
int bvh_loadTransformForMotionBuffer(const BVH_MotionCapture* bvhMotion,
                                     std::span<const float> motionBuffer,
                                     BVH_Transform* bvhTransform, unsigned int populateTorso) {
  if (bvhMotion == nullptr || bvhTransform == nullptr) return 0;
  // A longer pose is accepted, and its surplus is ignored when the joints are prepared.
  if (motionBuffer.size() < bvhMotion->numberOfValuesPerFrame) return 0;
  bvh_allocateTransform(bvhMotion, bvhTransform);
  bvhTransform->jointsOccludedIn2DProjection = 0;
  bvhTransform->lengthOfListOfJointIDsToTransform = 0;

  const unsigned int joints = bvhMotion->jointHierarchySize;
  // The allocated count was just set to the capacity, so this refuses skeletons larger than a
  // record.
  if (joints > bvhTransform->numberOfJointsSpaceAllocated) {
    std::fprintf(stderr,
                 "\033[31mNot enough space for joint IDs that need transform, aborting\n\033[0m");
    return 0;
  }

  // Parents come before their children in the hierarchy, so every parent
  // chain is current when a child uses it.
  if (bvhTransform->useOptimizations) {
    unsigned int length = 0;
    for (BVHJointID jID = 0; jID < joints; ++jID) {
      if (!bvh_shouldJointBeTransformedGivenOurOptimizations(bvhTransform, jID)) continue;
      // Indices are appended in rising order, so the list keeps parents ahead of their children.
      // Its length is at most the number of joints, which was checked against the capacity above.
      bvhTransform->listOfJointIDsToTransform[length++] = jID;
      bvh_prepareMatricesForTransform(bvhMotion, motionBuffer, bvhTransform, jID);
    }
    bvhTransform->lengthOfListOfJointIDsToTransform = length;
    for (unsigned int i = 0; i < length; ++i) {
      const BVHJointID jID = bvhTransform->listOfJointIDsToTransform[i];
      if (bvh_shouldJointBeTransformedGivenOurOptimizations(bvhTransform, jID))
        bvh_performActualTransform(bvhMotion, motionBuffer, bvhTransform, jID);
    }
  } else {
    // The first loop may not be left out for any joint, since the second reads the matrices it
    // writes.
    for (BVHJointID jID = 0; jID < joints; ++jID)
      bvh_prepareMatricesForTransform(bvhMotion, motionBuffer, bvhTransform, jID);
    for (BVHJointID jID = 0; jID < joints; ++jID)
      bvh_performActualTransform(bvhMotion, motionBuffer, bvhTransform, jID);
  }

  copyRootPositionToCenter(bvhMotion, bvhTransform);
  // This looks the corner joints up by name at each call. A caller with many frames can pass 0,
  // call bvh_findTorsoJoints once and use bvh_populateTorso3DFromJoints after each load.
  if (populateTorso) bvh_populateTorso3DFromTransform(bvhMotion, bvhTransform);
  return 1;
}

int bvh_loadTransformForMotionBuffer(const BVH_MotionCapture* bvhMotion, const float* motionBuffer,
                                     BVH_Transform* bvhTransform, unsigned int populateTorso) {
  // The pointer has to be tested here: as an empty span it would pass the size check of a capture
  // that has no values per frame.
  if (bvhMotion == nullptr || motionBuffer == nullptr) return 0;
  return bvh_loadTransformForMotionBuffer(bvhMotion, poseAt(bvhMotion, motionBuffer), bvhTransform,
                                          populateTorso);
}

// Transforms just the listed joints, in list order, and leaves the others as they were. A parent
// has to stand before its children: if joint 1 is the parent of joint 3, the list 0, 3, 1 would
// place joint 3 with a chain of joint 1 that is not yet current. Skip marks in force still apply
// to listed joints.
int bvh_loadTransformForMotionBufferFollowingAListOfJointIDs(
    const BVH_MotionCapture* bvhMotion, std::span<const float> motionBuffer,
    BVH_Transform* bvhTransform, unsigned int populateTorso,
    const BVHJointID* listOfJointIDsToTransform, unsigned int lengthOfJointIDList) {
  if (bvhMotion == nullptr || bvhTransform == nullptr || listOfJointIDsToTransform == nullptr)
    return 0;
  if (motionBuffer.size() < bvhMotion->numberOfValuesPerFrame) return 0;
  const unsigned int joints = jointsInRecord(bvhMotion);
  // The whole list is checked before the record is changed, so one bad index leaves the earlier
  // results intact. An empty list passes and only refreshes the centre and, on request, the torso.
  for (unsigned int i = 0; i < lengthOfJointIDList; ++i) {
    if (listOfJointIDsToTransform[i] >= joints) {
      std::fprintf(stderr,
                   "\033[31mbvh_loadTransformForMotionBufferFollowingAListOfJointIDs: joint %u "
                   "is outside the hierarchy or the transform\n\033[0m",
                   listOfJointIDsToTransform[i]);
      return 0;
    }
  }
  // Sets the joint count that the skip test below compares against, so it has to come before the
  // loops.
  bvh_allocateTransform(bvhMotion, bvhTransform);
  bvhTransform->jointsOccludedIn2DProjection = 0;

  for (unsigned int i = 0; i < lengthOfJointIDList; ++i) {
    const BVHJointID jID = listOfJointIDsToTransform[i];
    if (bvh_shouldJointBeTransformedGivenOurOptimizations(bvhTransform, jID))
      bvh_prepareMatricesForTransform(bvhMotion, motionBuffer, bvhTransform, jID);
  }
  for (unsigned int i = 0; i < lengthOfJointIDList; ++i) {
    const BVHJointID jID = listOfJointIDsToTransform[i];
    if (bvh_shouldJointBeTransformedGivenOurOptimizations(bvhTransform, jID))
      bvh_performActualTransform(bvhMotion, motionBuffer, bvhTransform, jID);
  }

  copyRootPositionToCenter(bvhMotion, bvhTransform);
  if (populateTorso) bvh_populateTorso3DFromTransform(bvhMotion, bvhTransform);
  return 1;
}

int bvh_loadTransformForMotionBufferFollowingAListOfJointIDs(
    const BVH_MotionCapture* bvhMotion, const float* motionBuffer, BVH_Transform* bvhTransform,
    unsigned int populateTorso, const BVHJointID* listOfJointIDsToTransform,
    unsigned int lengthOfJointIDList) {
  if (bvhMotion == nullptr || motionBuffer == nullptr) return 0;
  return bvh_loadTransformForMotionBufferFollowingAListOfJointIDs(
      bvhMotion, poseAt(bvhMotion, motionBuffer), bvhTransform, populateTorso,
      listOfJointIDsToTransform, lengthOfJointIDList);
}

// Tests beforehand the conditions under which preparing or placing a joint prints a message. They
// depend on the capture and not on a frame number, so one call answers for all its frames. An
// empty hierarchy or one larger than a record gives false.
bool bvh_transformOfFramesIsQuiet(const BVH_MotionCapture* bvhMotion) {
  if (bvhMotion == nullptr) return false;
  const unsigned int joints = bvhMotion->jointHierarchySize;
  if (joints == 0 || joints > kCapacity || jointsInRecord(bvhMotion) != joints) return false;
  for (BVHJointID jID = 0; jID < joints; ++jID) {
    const BVH_Joint& joint = bvhMotion->jointHierarchy[jID];
    // The messages of bvh_prepareMatricesForTransform and bvh_placeJoint.
    if (!poseValuesHeld(bvhMotion, jID)) return false;
    // An end site may lack a rotation order; any other joint without one would be reported for
    // each frame.
    if (joint.channelRotationOrder == BVH_ROTATION_ORDER_NONE && !joint.isEndSite) return false;
    if (!joint.isRoot && joint.parentJoint >= joints) return false;
  }
  return true;
}

// Views the frame inside motionValues and passes it on without copying. The counts of the record
// are set before the frame is checked, so they are updated even when 0 is returned.
int bvh_loadTransformForFrame(const BVH_MotionCapture* bvhMotion, BVHFrameID fID,
                              BVH_Transform* bvhTransform, unsigned int populateTorso) {
  if (bvhMotion == nullptr || bvhTransform == nullptr) return 0;
  bvh_allocateTransform(bvhMotion, bvhTransform);
  // The frame is read where it lies; it only has to be complete.
  const std::size_t valuesPerFrame = bvhMotion->numberOfValuesPerFrame;
  // The cast comes before the addition and the multiplication, so both run in size_t. With 60
  // values per frame, frame 2 starts at 120 and ends at 180, and motionValues needs at least 180
  // entries.
  const std::size_t end = (static_cast<std::size_t>(fID) + 1) * valuesPerFrame;
  if (fID >= bvhMotion->numberOfFrames || end > bvhMotion->motionValues.size()) {
    std::fprintf(stderr, "\033[31mCould copy Motion frame to buffer for frame %u \n\033[0m", fID);
    return 0;
  }
  // A skeleton without channels reads no values at all.
  const std::span<const float> frame = std::span<const float>(bvhMotion->motionValues)
                                           .subspan(static_cast<std::size_t>(fID) * valuesPerFrame,
                                                    valuesPerFrame);
  return bvh_loadTransformForMotionBuffer(bvhMotion, frame, bvhTransform, populateTorso);
}

// Gives the joint results of bvh_loadTransformForFrame in a single pass and leaves the torso
// alone. A bad frame number returns 0 without a message; whether the joint steps print anything is
// what bvh_transformOfFramesIsQuiet tells beforehand.
int bvh_loadTransformForQuietFrame(const BVH_MotionCapture* bvhMotion, BVHFrameID fID,
                                   BVH_Transform* bvhTransform) {
  if (bvhMotion == nullptr || bvhTransform == nullptr) return 0;
  const std::size_t valuesPerFrame = bvhMotion->numberOfValuesPerFrame;
  const std::size_t end = (static_cast<std::size_t>(fID) + 1) * valuesPerFrame;
  if (fID >= bvhMotion->numberOfFrames || end > bvhMotion->motionValues.size()) return 0;
  const unsigned int joints = bvhMotion->jointHierarchySize;
  // bvh_placeJoint and bvh_chainJoint are called directly below and do not check the index, so the
  // bound has to be enforced here.
  if (joints > kCapacity) return 0;
  const std::span<const float> frame = std::span<const float>(bvhMotion->motionValues)
                                           .subspan(static_cast<std::size_t>(fID) * valuesPerFrame,
                                                    valuesPerFrame);
  // What bvh_loadTransformForMotionBuffer does without skip marks.
  bvh_allocateTransform(bvhMotion, bvhTransform);
  bvhTransform->jointsOccludedIn2DProjection = 0;
  bvhTransform->lengthOfListOfJointIDsToTransform = 0;
  // The single pass handles every joint, so a record with marks in force goes through the general
  // load, which honours them.
  if (bvhTransform->useOptimizations)
    return bvh_loadTransformForMotionBuffer(bvhMotion, frame, bvhTransform, 0);
  // A joint's matrices read only the pose and the hierarchy, its chain its
  // own matrices and the chain of its parent, which comes before it: one
  // pass gives what the two passes give.
  for (BVHJointID jID = 0; jID < joints; ++jID) {
    bvh_prepareMatricesForTransform(bvhMotion, frame, bvhTransform, jID);
    bvh_placeJoint(bvhMotion, bvhTransform, jID);
    bvh_chainJoint(&bvhTransform->joint[jID]);
  }
  copyRootPositionToCenter(bvhMotion, bvhTransform);
  return 1;
}

// Finds the four corners by exact call to the name lookup, trying a second spelling when the first
// is absent. The order left shoulder, right shoulder, right hip, left hip runs round the rectangle
// and matches points 1 to 4 of the torso. A corner that is not found keeps the default value of
// bvhTorsoJoints.
bvhTorsoJoints bvh_findTorsoJoints(const BVH_MotionCapture* mc) {
  bvhTorsoJoints joints;
  if (mc == nullptr) return joints;
  static const char* const kCornerNames[4][2] = {
      {"lshoulder", "lShldr"}, {"rshoulder", "rShldr"}, {"rhip", "rThigh"}, {"lhip", "lThigh"}};
  for (int c = 0; c < 4; ++c) {
    BVHJointID jID = 0;
    if (!bvh_getJointIDFromJointName(mc, kCornerNames[c][0], &jID) &&
        !bvh_getJointIDFromJointName(mc, kCornerNames[c][1], &jID))
      continue;
    // Such a joint has no place in the record, so it is treated like one that was not found.
    if (jID >= kCapacity) continue;
    joints.jID[c] = static_cast<int>(jID);
  }
  return joints;
}

// Copies the corners from pos3D, so it belongs after the transform of the same pose. exists is
// lowered first and raised only at the end, so an early return leaves the torso marked as absent.
int bvh_populateTorso3DFromJoints(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform,
                                  const bvhTorsoJoints& joints) {
  if (mc == nullptr || bvhTransform == nullptr) return 0;
  rectangleArea& torso = bvhTransform->torso;
  torso.exists = 0;
  torso.rectangle2D.calculated = 0;

  char* const marks[4] = {&torso.point1Exists, &torso.point2Exists, &torso.point3Exists,
                          &torso.point4Exists};
  rectangle3DPointsArea& r = torso.rectangle3D;
  float* const corners[4][3] = {
      {&r.x1, &r.y1, &r.z1}, {&r.x2, &r.y2, &r.z2}, {&r.x3, &r.y3, &r.z3}, {&r.x4, &r.y4, &r.z4}};

  for (int c = 0; c < 4; ++c) {
    // A negative index stands for a missing corner. The sign is tested before the conversion to an
    // unsigned index.
    if (joints.jID[c] < 0 || static_cast<unsigned int>(joints.jID[c]) >= kCapacity) continue;
    const BVHJointID jID = static_cast<BVHJointID>(joints.jID[c]);
    *marks[c] = 1;
    for (int axis = 0; axis < 3; ++axis) *corners[c][axis] = bvhTransform->joint[jID].pos3D[axis];
    torso.jID[c] = joints.jID[c];
  }

  for (int c = 0; c < 4; ++c)
    if (!*marks[c]) return 0;
  torso.exists = 1;
  // Depths of 100, 110, 120 and 130 add up to 460 and give an average of 115.
  torso.averageDepth = (((r.z1 + r.z2) + r.z3) + r.z4) / 4.0f;
  return 1;
}

int bvh_populateTorso3DFromTransform(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform) {
  if (mc == nullptr || bvhTransform == nullptr) return 0;
  return bvh_populateTorso3DFromJoints(mc, bvhTransform, bvh_findTorsoJoints(mc));
}

// While the marks are not in force the answer is 1 for any index, even one outside the record, so
// callers still need their own range check. With marks in force the joint count must already have
// been set by bvh_allocateTransform; a count of 0 excludes every joint.
unsigned char bvh_shouldJointBeTransformedGivenOurOptimizations(const BVH_Transform* bvhTransform,
                                                                BVHJointID jID) {
  if (bvhTransform == nullptr) return 0;
  if (!bvhTransform->useOptimizations) return 1;
  return jID < bvhTransform->numberOfJointsToTransform && jID < kCapacity &&
                 bvhTransform->skipCalculationsForJoint[jID] == 0
             ? 1
             : 0;
}

// Clears the marks and also takes them out of force, so the next load uses the path that handles
// all joints.
int bvh_markAllJointsAsUsefullInTransform(const BVH_MotionCapture* bvhMotion,
                                          BVH_Transform* bvhTransform) {
  if (bvhMotion == nullptr || bvhTransform == nullptr) return 0;
  bvhTransform->useOptimizations = 0;
  bvhTransform->skipCalculationsForJoint.fill(0);
  return 1;
}

// Usual start of a selection: allocate, mark all as useless, mark the wanted joints with their
// parents as useful, then load. Allocation has to come first, because a zeroed record has an
// allocated count of 0 and is refused here.
int bvh_markAllJointsAsUselessInTransform(const BVH_MotionCapture* bvhMotion,
                                          BVH_Transform* bvhTransform) {
  if (bvhMotion == nullptr || bvhTransform == nullptr) return 0;
  if (bvhMotion->jointHierarchySize > bvhTransform->numberOfJointsSpaceAllocated) {
    std::fprintf(stderr, "bvh_markAllJointsAsUselessInTransform error %u/%u..\n ",
                 bvhMotion->jointHierarchySize, bvhTransform->numberOfJointsSpaceAllocated);
    return 0;
  }
  bvhTransform->useOptimizations = 1;
  bvhTransform->skipCalculationsForJoint.fill(1);
  return 1;
}

// The ancestors are included because a joint's place is built from the chain of its parent. In a
// chain 0, 1, 4, a request for joint 4 clears the marks of 4, 1 and 0.
int bvh_markJointAndParentsAsUsefulInTransform(const BVH_MotionCapture* bvhMotion,
                                               BVH_Transform* bvhTransform, BVHJointID jID) {
  if (!validMarkRequest(bvhMotion, bvhTransform, jID)) return 0;
  markAncestry(bvhMotion, bvhTransform, jID, 0);
  return 1;
}

// Ancestors shared with other branches are skipped as well, so joints that are to stay current
// have to be marked useful after this call.
int bvh_markJointAndParentsAsUselessInTransform(const BVH_MotionCapture* bvhMotion,
                                                BVH_Transform* bvhTransform, BVHJointID jID) {
  if (!validMarkRequest(bvhMotion, bvhTransform, jID)) return 0;
  markAncestry(bvhMotion, bvhTransform, jID, 1);
  return 1;
}

// Recomputes the joint on top of chains its ancestors already have in the record, so those should
// stem from an earlier transform.
int bvh_markJointAsUsefulAndParentsAsUselessInTransform(const BVH_MotionCapture* bvhMotion,
                                                        BVH_Transform* bvhTransform,
                                                        BVHJointID jID) {
  if (!validMarkRequest(bvhMotion, bvhTransform, jID)) return 0;
  markAncestry(bvhMotion, bvhTransform, jID, 1);
  // Has to follow markAncestry, which has just marked this joint along with its ancestors.
  if (jID < kCapacity) bvhTransform->skipCalculationsForJoint[jID] = 0;
  return 1;
}

int bvh_HashUsefulJoints(const BVH_MotionCapture* bvhMotion, BVH_Transform* bvhTransform) {
  (void)bvhMotion;
  (void)bvhTransform;
  return 1;
}

// Goes by the marks alone and not by useOptimizations: when nothing is marked, all joints of the
// record are listed.
std::string bvh_describeNotSkippedJoints(const BVH_MotionCapture* bvhMotion,
                                        const BVH_Transform* bvhTransform) {
  std::string text;
  if (bvhTransform == nullptr) return text;
  const unsigned int joints = jointsInRecord(bvhMotion);
  for (BVHJointID jID = 0; jID < joints; ++jID)
    if (bvhTransform->skipCalculationsForJoint[jID] == 0)
      text += "Joint " + std::to_string(jID) + " ( " + bvhMotion->jointHierarchy[jID].jointName +
              " ) is selected \n";
  return text;
}

void bvh_printNotSkippedJoints(const BVH_MotionCapture* bvhMotion,
                               const BVH_Transform* bvhTransform) {
  const std::string text = bvh_describeNotSkippedJoints(bvhMotion, bvhTransform);
  // Written as raw bytes, so a percent sign in a joint name is not taken for a format.
  std::fwrite(text.data(), 1, text.size(), stderr);
}

void bvh_printBVHTransform(const char* label, const BVH_MotionCapture* bvhMotion,
                           const BVH_Transform* bvhTransform) {
  if (bvhMotion == nullptr) {
    std::fprintf(stderr, "bvh_printBVHTransform, no bvhMotion..!\n");
    return;
  }
  if (bvhTransform == nullptr) {
    std::fprintf(stderr, "bvh_printBVHTransform, no bvhTransform..!\n");
    return;
  }
  const unsigned int joints = jointsInRecord(bvhMotion);
  std::fprintf(stderr, "bvh_printBVHTransform for %s\n", label != nullptr ? label : "");
  std::fprintf(stderr, "jointHierarchySize=%u\n", bvhMotion->jointHierarchySize);
  std::fprintf(
      stderr, "useOptimizations=%u\n",
      static_cast<unsigned int>(static_cast<unsigned char>(bvhTransform->useOptimizations)));
  std::fprintf(stderr, "skipCalculationsForJoint:\n");
  for (BVHJointID jID = 0; jID < joints; ++jID)
    if (bvhTransform->skipCalculationsForJoint[jID] != 0)
      std::fprintf(stderr, "skipCalculationsForJoint[%u]=%u\n", jID,
                   static_cast<unsigned int>(bvhTransform->skipCalculationsForJoint[jID]));
  std::fprintf(stderr, "\n");
  std::fprintf(stderr, "jointIDTransformHashPopulated=%u\n",
               bvhTransform->jointIDTransformHashPopulated);
  std::fprintf(stderr, "lengthOfListOfJointIDsToTransform=%u\n",
               bvhTransform->lengthOfListOfJointIDsToTransform);
  std::fprintf(stderr, "listOfJointIDsToTransform:\n");
  // Zero entries are left out, so joint 0 does not appear even when it is in the list. The loop
  // runs over the joints and not over the list length, so entries from an earlier, longer list can
  // show up.
  for (unsigned int i = 0; i < joints; ++i)
    if (bvhTransform->listOfJointIDsToTransform[i] != 0)
      std::fprintf(stderr, "listOfJointIDsToTransform[%u]=%u\n", i,
                   bvhTransform->listOfJointIDsToTransform[i]);
  std::fprintf(stderr, "\n");
  std::fprintf(stderr, "jointsOccludedIn2DProjection=%u\n",
               bvhTransform->jointsOccludedIn2DProjection);
  std::fprintf(stderr, "centerPosition[3]={%0.2f,%0.2f,%0.2f}\n",
               static_cast<double>(bvhTransform->centerPosition[0]),
               static_cast<double>(bvhTransform->centerPosition[1]),
               static_cast<double>(bvhTransform->centerPosition[2]));

  // Converting through unsigned char prints a negative char as a small number: -1 appears as 255.
  const auto flag = [](char value) {
    return static_cast<unsigned int>(static_cast<unsigned char>(value));
  };
  for (BVHJointID jID = 0; jID < joints; ++jID) {
    const BVH_TransformedJoint& t = bvhTransform->joint[jID];
    std::fprintf(stderr, "joint[%u]={\n", jID);
    std::fprintf(stderr, "            name=%s\n", bvhMotion->jointHierarchy[jID].jointName.c_str());
    std::fprintf(stderr, "            bvhTransform->joint[%u].pos2DCalculated=%u\n", jID,
                 flag(t.pos2DCalculated));
    std::fprintf(stderr, "            bvhTransform->joint[%u].isBehindCamera=%u\n", jID,
                 flag(t.isBehindCamera));
    std::fprintf(stderr, "            bvhTransform->joint[%u].isOccluded=%u\n", jID,
                 flag(t.isOccluded));
    std::fprintf(stderr, "            bvhTransform->joint[%u].isChainTrasformationComputed=%u\n",
                 jID, flag(t.isChainTrasformationComputed));
    std::fprintf(stderr, "\n            bvhTransform->joint[%u].pos2D={%0.2f,%0.2f}\n", jID,
                 static_cast<double>(t.pos2D[0]), static_cast<double>(t.pos2D[1]));
    std::fprintf(stderr, "\n            bvhTransform->joint[%u].pos3D={%0.2f,%0.2f,%0.2f,%0.2f}\n",
                 jID, static_cast<double>(t.pos3D[0]), static_cast<double>(t.pos3D[1]),
                 static_cast<double>(t.pos3D[2]), static_cast<double>(t.pos3D[3]));
    print4x4FMatrix("localToWorldTransformation", t.localToWorldTransformation.m, 1);
    std::fprintf(stderr, "\n");
    print4x4FMatrix("chainTransformation", t.chainTransformation.m, 1);
    std::fprintf(stderr, "\n");
    print4x4FMatrix("dynamicTranslation", t.dynamicTranslation.m, 1);
    std::fprintf(stderr, "\n");
    print4x4FMatrix("dynamicRotation", t.dynamicRotation.m, 1);
    std::fprintf(stderr, "\n");
    std::fprintf(stderr, "}\n");
  }
}

int bvh_removeTranslationFromTransform(const BVH_MotionCapture* bvhMotion,
                                       BVH_Transform* bvhTransform) {
  std::fprintf(stderr, "bvh_removeTranslationFromTransform not correctly implemented");
  if (bvhTransform == nullptr) return 0;
  BVHJointID root = 0;
  if (!bvh_getRootJointID(bvhMotion, &root)) root = 0;
  const unsigned int joints = jointsInRecord(bvhMotion);
  if (root >= kCapacity) return 0;
  const BVH_TransformedJoint& rootJoint = bvhTransform->joint[root];
  const float x = rootJoint.pos3D[0], y = rootJoint.pos3D[1], z = rootJoint.pos3D[2];
  const float x2D = rootJoint.pos2D[0], y2D = rootJoint.pos2D[1];
  for (BVHJointID jID = 0; jID < joints; ++jID) {
    BVH_TransformedJoint& t = bvhTransform->joint[jID];
    t.pos3D[0] -= x;
    t.pos3D[1] -= y;
    t.pos3D[2] -= z;
    t.pos2D[0] -= x2D;
    t.pos2D[1] -= y2D;
  }
  return 0;
}

// Resets the positions, the 2D state and the torso flag but keeps skip marks, matrices and chain
// flags. bvh_clearUsedTransform is the one that wipes those too.
int bvh_cleanTransform(const BVH_MotionCapture* mc, BVH_Transform* bvhTransform) {
  if (mc == nullptr || bvhTransform == nullptr) return 0;
  bvh_allocateTransform(mc, bvhTransform);
  bvhTransform->jointsOccludedIn2DProjection = 0;
  bvhTransform->torso.exists = 0;
  // bvh_allocateTransform has just set the count to the capacity, so this tests whether the
  // skeleton fits a record.
  if (bvhTransform->numberOfJointsSpaceAllocated < mc->jointHierarchySize) {
    // Refused rather than ending the run: the caller reports the failed pose.
    std::fprintf(stderr, "bvh_cleanTransform problem with allocated transform\n");
    return 0;
  }
  const unsigned int joints = jointsInRecord(mc);
  for (BVHJointID jID = 0; jID < joints; ++jID) {
    BVH_TransformedJoint& t = bvhTransform->joint[jID];
    t.pos3D[0] = t.pos3D[1] = t.pos3D[2] = 0.0f;
    t.pos2DCalculated = 0;
    t.isBehindCamera = 0;
    t.pos2D[0] = t.pos2D[1] = 0.0f;
  }
  return 1;
}
