#include "MotionCaptureLoader/bvh_loader_channels.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <new>

#include "MotionCaptureLoader/bvh_loader_invariants.h"

namespace {

bool jointInRange(const BVH_MotionCapture* bvhMotion, BVHJointID jID) {
  return jID < bvh_jointsInUse(bvhMotion);
}

// The number of values that can be addressed: both the declared count and the
// values actually held.
std::size_t valuesHeld(const BVH_MotionCapture* bvhMotion) {
  return std::min<std::size_t>(bvhMotion->motionValuesSize, bvhMotion->motionValues.size());
}

// The mID of the joint's channel; the joint must be in range.
std::size_t channelMID(const BVH_MotionCapture* bvhMotion, BVHJointID jID, unsigned int channelType) {
  return bvh_resolveFrameAndJointAndChannelToMotionID(bvhMotion, jID, 0, channelType);
}

// The absolute index of the joint's channel at the frame, when the channel
// type and the resulting index are in range (the joint already is). A type
// beyond the channel slots is refused: the lookup would answer index 0, a
// value of another frame and channel.
bool frameChannelIndex(const BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID,
                       unsigned int channelType, std::size_t* index) {
  if (channelType >= BVH_CHANNEL_SLOTS) return false;
  *index = bvh_resolveFrameAndJointAndChannelToMotionID(bvhMotion, jID, fID, channelType);
  return *index < valuesHeld(bvhMotion);
}

bool enoughRoomForTransaction(std::size_t size) {
  return size >= MOTIONBUFFER_TRANSACTION_DATA_FIELDS_NUMBER;
}

// Applies `apply(stored, given)` to the root's position, rotation and (for a
// quaternion root) W rotation in every frame.
template <typename Apply>
int changeRootPositionRotation(BVH_MotionCapture* bvhMotion, const motionTransactionData& data,
                               Apply apply) {
  if (bvhMotion == nullptr) return 0;
  const BVHJointID root = bvhMotion->rootJointID;
  if (!jointInRange(bvhMotion, root)) return 1;  // nothing loaded, nothing to change
  const BVH_Joint& joint = bvhMotion->jointHierarchy[root];

  struct Target {
    bool active;
    unsigned int channelType;
    unsigned int field;
  };
  const Target targets[] = {
      {joint.hasPositionalChannels != 0, BVH_POSITION_X, MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_X},
      {joint.hasPositionalChannels != 0, BVH_POSITION_Y, MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_Y},
      {joint.hasPositionalChannels != 0, BVH_POSITION_Z, MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_Z},
      {joint.hasQuaternionRotation != 0, BVH_ROTATION_W, MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_W},
      {joint.hasRotationalChannels != 0, BVH_ROTATION_X, MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_X},
      {joint.hasRotationalChannels != 0, BVH_ROTATION_Y, MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_Y},
      {joint.hasRotationalChannels != 0, BVH_ROTATION_Z, MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_Z},
  };

  // The channels to change, resolved once; then one pass over the frames.
  struct Change {
    std::size_t mID;
    float given;
  };
  Change changes[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_NUMBER];
  std::size_t count = 0;
  for (const Target& target : targets)
    if (target.active)
      changes[count++] = {channelMID(bvhMotion, root, target.channelType), data.data[target.field]};

  const std::size_t held = valuesHeld(bvhMotion);
  const std::size_t stride = bvhMotion->numberOfValuesPerFrame;
  float* values = bvhMotion->motionValues.data();
  for (std::size_t f = 0; f < bvhMotion->numberOfFrames; f++) {
    const std::size_t first = f * stride;
    if (first >= held) break;
    for (std::size_t k = 0; k < count; k++) {
      const std::size_t index = first + changes[k].mID;
      if (index < held) values[index] = apply(values[index], changes[k].given);
    }
  }
  return 1;
}

}  // namespace

float bvh_getJointChannelAtFrame(const BVH_MotionCapture* bvhMotion, BVHJointID jID,
                                 BVHFrameID fID, unsigned int channelType) {
  if (bvhMotion == nullptr || !jointInRange(bvhMotion, jID)) return 0.0f;
  std::size_t index = 0;
  if (!frameChannelIndex(bvhMotion, jID, fID, channelType, &index)) {
    fprintf(stderr, "\033[31mbvh_getJointChannelAtFrame overflowed..\n\033[0m");
    return 0.0f;
  }
  return bvhMotion->motionValues[index];
}

int bvh_setJointChannelAtFrame(BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID,
                               unsigned int channelType, float value) {
  if (bvhMotion == nullptr || !jointInRange(bvhMotion, jID)) return 0;
  std::size_t index = 0;
  if (!frameChannelIndex(bvhMotion, jID, fID, channelType, &index)) {
    fprintf(stderr, "\033[31mbvh_setJointChannelAtFrame overflowed..\n\033[0m");
    return 0;
  }
  bvhMotion->motionValues[index] = value;
  return 1;
}

float bvh_getJointChannelAtMotionBuffer(const BVH_MotionCapture* bvhMotion, BVHJointID jID,
                                        std::span<const float> pose, unsigned int channelType) {
  if (bvhMotion == nullptr) return 0.0f;
  if (!jointInRange(bvhMotion, jID)) {
    fprintf(stderr,
            "\033[31mbvh_getJointChannelAtMotionBuffer error ( tried to access jID %u/%u )..\n\033[0m",
            jID, bvhMotion->MAX_jointHierarchySize);
    return 0.0f;
  }
  const bool knownType = channelType < BVH_CHANNEL_SLOTS;
  const std::size_t index = knownType ? channelMID(bvhMotion, jID, channelType) : 0;
  // The pose itself bounds the read as well as the capture's values.
  if (!knownType || index >= bvhMotion->motionValuesSize || index >= pose.size()) {
    fprintf(stderr,
            "\033[31mbvh_getJointChannelAtMotionBuffer error ( tried to access mID %zu/%u )..\n\033[0m",
            index, bvhMotion->motionValuesSize);
    return 0.0f;
  }
  return pose[index];
}

float bvh_getMotionValue(const BVH_MotionCapture* bvhMotion, std::size_t absoluteIndex) {
  if (bvhMotion == nullptr || absoluteIndex >= valuesHeld(bvhMotion)) return 0.0f;
  return bvhMotion->motionValues[absoluteIndex];
}

// One wrapper per channel type and place; each only fixes the type.

float bvh_getJointPositionXAtFrame(const BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID) {
  return bvh_getJointChannelAtFrame(bvhMotion, jID, fID, BVH_POSITION_X);
}
float bvh_getJointPositionYAtFrame(const BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID) {
  return bvh_getJointChannelAtFrame(bvhMotion, jID, fID, BVH_POSITION_Y);
}
float bvh_getJointPositionZAtFrame(const BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID) {
  return bvh_getJointChannelAtFrame(bvhMotion, jID, fID, BVH_POSITION_Z);
}
float bvh_getJointRotationWAtFrame(const BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID) {
  return bvh_getJointChannelAtFrame(bvhMotion, jID, fID, BVH_ROTATION_W);
}
float bvh_getJointRotationXAtFrame(const BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID) {
  return bvh_getJointChannelAtFrame(bvhMotion, jID, fID, BVH_ROTATION_X);
}
float bvh_getJointRotationYAtFrame(const BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID) {
  return bvh_getJointChannelAtFrame(bvhMotion, jID, fID, BVH_ROTATION_Y);
}
float bvh_getJointRotationZAtFrame(const BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID) {
  return bvh_getJointChannelAtFrame(bvhMotion, jID, fID, BVH_ROTATION_Z);
}

int bvh_setJointPositionXAtFrame(BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID, float value) {
  return bvh_setJointChannelAtFrame(bvhMotion, jID, fID, BVH_POSITION_X, value);
}
int bvh_setJointPositionYAtFrame(BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID, float value) {
  return bvh_setJointChannelAtFrame(bvhMotion, jID, fID, BVH_POSITION_Y, value);
}
int bvh_setJointPositionZAtFrame(BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID, float value) {
  return bvh_setJointChannelAtFrame(bvhMotion, jID, fID, BVH_POSITION_Z, value);
}
int bvh_setJointRotationWAtFrame(BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID, float value) {
  return bvh_setJointChannelAtFrame(bvhMotion, jID, fID, BVH_ROTATION_W, value);
}
int bvh_setJointRotationXAtFrame(BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID, float value) {
  return bvh_setJointChannelAtFrame(bvhMotion, jID, fID, BVH_ROTATION_X, value);
}
int bvh_setJointRotationYAtFrame(BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID, float value) {
  return bvh_setJointChannelAtFrame(bvhMotion, jID, fID, BVH_ROTATION_Y, value);
}
int bvh_setJointRotationZAtFrame(BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID, float value) {
  return bvh_setJointChannelAtFrame(bvhMotion, jID, fID, BVH_ROTATION_Z, value);
}

float bvh_getJointPositionXAtMotionBuffer(const BVH_MotionCapture* bvhMotion, BVHJointID jID,
                                           std::span<const float> pose) {
  return bvh_getJointChannelAtMotionBuffer(bvhMotion, jID, pose, BVH_POSITION_X);
}
float bvh_getJointPositionYAtMotionBuffer(const BVH_MotionCapture* bvhMotion, BVHJointID jID,
                                           std::span<const float> pose) {
  return bvh_getJointChannelAtMotionBuffer(bvhMotion, jID, pose, BVH_POSITION_Y);
}
float bvh_getJointPositionZAtMotionBuffer(const BVH_MotionCapture* bvhMotion, BVHJointID jID,
                                           std::span<const float> pose) {
  return bvh_getJointChannelAtMotionBuffer(bvhMotion, jID, pose, BVH_POSITION_Z);
}
float bvh_getJointRotationWAtMotionBuffer(const BVH_MotionCapture* bvhMotion, BVHJointID jID,
                                           std::span<const float> pose) {
  return bvh_getJointChannelAtMotionBuffer(bvhMotion, jID, pose, BVH_ROTATION_W);
}
float bvh_getJointRotationXAtMotionBuffer(const BVH_MotionCapture* bvhMotion, BVHJointID jID,
                                           std::span<const float> pose) {
  return bvh_getJointChannelAtMotionBuffer(bvhMotion, jID, pose, BVH_ROTATION_X);
}
float bvh_getJointRotationYAtMotionBuffer(const BVH_MotionCapture* bvhMotion, BVHJointID jID,
                                           std::span<const float> pose) {
  return bvh_getJointChannelAtMotionBuffer(bvhMotion, jID, pose, BVH_ROTATION_Y);
}
float bvh_getJointRotationZAtMotionBuffer(const BVH_MotionCapture* bvhMotion, BVHJointID jID,
                                           std::span<const float> pose) {
  return bvh_getJointChannelAtMotionBuffer(bvhMotion, jID, pose, BVH_ROTATION_Z);
}

int bhv_populatePosXYZRotXYZ(const BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID,
                             std::span<float> data) {
  if (bvhMotion == nullptr || !enoughRoomForTransaction(data.size())) return 0;
  data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_X] = bvh_getJointPositionXAtFrame(bvhMotion, jID, fID);
  data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_Y] = bvh_getJointPositionYAtFrame(bvhMotion, jID, fID);
  data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_Z] = bvh_getJointPositionZAtFrame(bvhMotion, jID, fID);
  data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_W] = bvh_getJointRotationWAtFrame(bvhMotion, jID, fID);
  data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_X] = bvh_getJointRotationXAtFrame(bvhMotion, jID, fID);
  data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_Y] = bvh_getJointRotationYAtFrame(bvhMotion, jID, fID);
  data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_Z] = bvh_getJointRotationZAtFrame(bvhMotion, jID, fID);
  return 1;
}

int bhv_setPosXYZRotXYZ(BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID,
                        std::span<const float> data) {
  if (bvhMotion == nullptr || !enoughRoomForTransaction(data.size())) return 0;
  int stored = 0;
  stored += bvh_setJointPositionXAtFrame(bvhMotion, jID, fID, data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_X]);
  stored += bvh_setJointPositionYAtFrame(bvhMotion, jID, fID, data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_Y]);
  stored += bvh_setJointPositionZAtFrame(bvhMotion, jID, fID, data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_Z]);
  stored += bvh_setJointRotationXAtFrame(bvhMotion, jID, fID, data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_X]);
  stored += bvh_setJointRotationYAtFrame(bvhMotion, jID, fID, data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_Y]);
  stored += bvh_setJointRotationZAtFrame(bvhMotion, jID, fID, data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_Z]);
  return stored == 6;
}

int bhv_retrieveDataFromMotionBuffer(const BVH_MotionCapture* bvhMotion, BVHJointID jID,
                                     std::span<const float> pose, std::span<float> data) {
  if (bvhMotion == nullptr || pose.empty() || !enoughRoomForTransaction(data.size())) return 0;
  if (!jointInRange(bvhMotion, jID)) return 0;
  const BVH_Joint& joint = bvhMotion->jointHierarchy[jID];

  if (joint.hasPositionalChannels) {
    data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_X] = bvh_getJointPositionXAtMotionBuffer(bvhMotion, jID, pose);
    data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_Y] = bvh_getJointPositionYAtMotionBuffer(bvhMotion, jID, pose);
    data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_Z] = bvh_getJointPositionZAtMotionBuffer(bvhMotion, jID, pose);
  } else {
    data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_X] = 0.0f;
    data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_Y] = 0.0f;
    data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_Z] = 0.0f;
  }

  data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_W] = std::numeric_limits<float>::quiet_NaN();
  if (!joint.hasRotationalChannels) {
    data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_X] = 0.0f;
    data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_Y] = 0.0f;
    data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_Z] = 0.0f;
    return 1;
  }
  data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_X] = bvh_getJointRotationXAtMotionBuffer(bvhMotion, jID, pose);
  data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_Y] = bvh_getJointRotationYAtMotionBuffer(bvhMotion, jID, pose);
  data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_Z] = bvh_getJointRotationZAtMotionBuffer(bvhMotion, jID, pose);
  if (joint.channelRotationOrder == BVH_ROTATION_ORDER_QWQXQYQZ)
    data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_W] = bvh_getJointRotationWAtMotionBuffer(bvhMotion, jID, pose);
  return 1;
}

namespace {

int setPositionRotationUnchecked(BVH_MotionCapture* bvhMotion, const motionTransactionData& data) {
  return changeRootPositionRotation(bvhMotion, data, [](float, float given) { return given; });
}

int offsetPositionRotationUnchecked(BVH_MotionCapture* bvhMotion,
                                    const motionTransactionData& data) {
  return changeRootPositionRotation(bvhMotion, data,
                                    [](float stored, float given) { return stored + given; });
}

int setMIDValueUnchecked(BVH_MotionCapture* bvhMotion, BVHMotionChannelID mID, float value) {
  if (bvhMotion == nullptr) return 0;
  if (mID >= bvhMotion->numberOfValuesPerFrame) {
    // Such an mID would land in the next frame, or past the last one.
    fprintf(stderr,
            "\033[31mbvh_setMIDValue: mID %u is not below the %u values of a frame, nothing "
            "changed..\n\033[0m",
            mID, bvhMotion->numberOfValuesPerFrame);
    return 0;
  }
  const std::size_t held = valuesHeld(bvhMotion);
  const std::size_t stride = bvhMotion->numberOfValuesPerFrame;
  for (std::size_t f = 0; f < bvhMotion->numberOfFrames; f++) {
    const std::size_t index = f * stride + mID;
    if (index >= held) break;
    bvhMotion->motionValues[index] = value;
  }
  return 1;
}

// The first value of a frame, when the whole frame is held.
bool frameStart(const BVH_MotionCapture* bvhMotion, BVHFrameID fID, std::size_t* start) {
  if (fID >= bvhMotion->numberOfFrames) return false;
  const std::size_t stride = bvhMotion->numberOfValuesPerFrame;
  *start = static_cast<std::size_t>(fID) * stride;
  return *start + stride <= valuesHeld(bvhMotion);
}

int copyMotionFrameUnchecked(BVH_MotionCapture* bvhMotion, BVHFrameID tofID, BVHFrameID fromfID) {
  if (bvhMotion == nullptr) return 0;
  std::size_t to = 0;
  std::size_t from = 0;
  if (!frameStart(bvhMotion, tofID, &to) || !frameStart(bvhMotion, fromfID, &from)) return 0;
  if (to != from) {
    const auto source = bvhMotion->motionValues.begin() + static_cast<std::ptrdiff_t>(from);
    std::copy_n(source, bvhMotion->numberOfValuesPerFrame,
                bvhMotion->motionValues.begin() + static_cast<std::ptrdiff_t>(to));
  }
  return 1;
}

}  // namespace

int bvh_copyMotionFrameToMotionBuffer(const BVH_MotionCapture* bvhMotion, MotionBuffer* motionBuffer,
                                      BVHFrameID fromfID) {
  if (bvhMotion == nullptr || motionBuffer == nullptr || motionBuffer->motion.empty()) return 0;
  const std::size_t stride = bvhMotion->numberOfValuesPerFrame;
  if (motionBuffer->bufferSize < stride || motionBuffer->motion.size() < stride) return 0;
  std::size_t from = 0;
  if (!frameStart(bvhMotion, fromfID, &from)) return 0;
  std::copy_n(bvhMotion->motionValues.begin() + static_cast<std::ptrdiff_t>(from), stride,
              motionBuffer->motion.begin());
  return 1;
}

std::unique_ptr<MotionBuffer> mallocNewMotionBuffer(const BVH_MotionCapture* bvhMotion) {
  if (bvhMotion == nullptr) return nullptr;
  try {
    auto buffer = std::make_unique<MotionBuffer>();
    buffer->bufferSize = bvhMotion->numberOfValuesPerFrame;
    buffer->motion.assign(buffer->bufferSize, 0.0f);
    return buffer;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

std::unique_ptr<MotionBuffer> mallocNewMotionBufferAndCopy(const BVH_MotionCapture* bvhMotion,
                                                           const MotionBuffer* whatToCopy) {
  if (bvhMotion == nullptr) return nullptr;
  if (whatToCopy == nullptr) {
    fprintf(stderr, "mallocNewMotionBufferAndCopy: Unable to copy from empty\n");
    return nullptr;
  }
  if (whatToCopy->motion.empty()) {
    fprintf(stderr, "mallocNewMotionBufferAndCopy: Unable to copy from empty motion\n");
    return nullptr;
  }
  std::unique_ptr<MotionBuffer> buffer = mallocNewMotionBuffer(bvhMotion);
  if (buffer == nullptr) return nullptr;
  if (buffer->bufferSize != whatToCopy->bufferSize)
    fprintf(stderr, "\033[31mmallocNewMotionBufferAndCopy: Mismatching sizes %u vs %u\n\033[0m",
            buffer->bufferSize, whatToCopy->bufferSize);
  // A smaller source gives only the values it holds; the rest stay 0.
  const std::size_t count = std::min<std::size_t>(
      {buffer->motion.size(), whatToCopy->bufferSize, whatToCopy->motion.size()});
  std::copy_n(whatToCopy->motion.begin(), count, buffer->motion.begin());
  return buffer;
}

int copyMotionBuffer(MotionBuffer* dst, const MotionBuffer* src) {
  if (dst == nullptr || src == nullptr || dst->motion.empty() || src->motion.empty() ||
      dst->motion.size() < dst->bufferSize || src->motion.size() < src->bufferSize) {
    fprintf(stderr, "\033[31mcopyMotionBuffer: Failed due to incorrect allocations..\n\033[0m");
    return 0;
  }
  if (dst->bufferSize != src->bufferSize) {
    fprintf(stderr,
            "\033[31mcopyMotionBuffer: Buffer Size mismatch (Source %u/Destination %u)..\n\033[0m",
            src->bufferSize, dst->bufferSize);
    return 0;
  }
  std::copy_n(src->motion.begin(), src->bufferSize, dst->motion.begin());
  return 1;
}

int freeMotionBuffer(std::unique_ptr<MotionBuffer>& pointerToMotionBuffer) {
  if (pointerToMotionBuffer == nullptr) return 0;
  pointerToMotionBuffer.reset();
  return 1;
}

// The public edits: each confirms that the capture is still consistent.

int bvh_SetPositionRotation(BVH_MotionCapture* bvhMotion, const motionTransactionData& data) {
  return bvh_checkedEdit(bvhMotion, "bvh_SetPositionRotation",
                         [&] { return setPositionRotationUnchecked(bvhMotion, data); });
}

int bvh_OffsetPositionRotation(BVH_MotionCapture* bvhMotion, const motionTransactionData& data) {
  return bvh_checkedEdit(bvhMotion, "bvh_OffsetPositionRotation",
                         [&] { return offsetPositionRotationUnchecked(bvhMotion, data); });
}

int bvh_setMIDValue(BVH_MotionCapture* bvhMotion, BVHMotionChannelID mID, float value) {
  return bvh_checkedEdit(bvhMotion, "bvh_setMIDValue",
                         [&] { return setMIDValueUnchecked(bvhMotion, mID, value); });
}

int bvh_copyMotionFrame(BVH_MotionCapture* bvhMotion, BVHFrameID tofID, BVHFrameID fromfID) {
  return bvh_checkedEdit(bvhMotion, "bvh_copyMotionFrame",
                         [&] { return copyMotionFrameUnchecked(bvhMotion, tofID, fromfID); });
}
