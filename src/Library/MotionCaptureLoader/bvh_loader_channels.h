// Access to single channel values of a joint, either at a frame of the
// capture or inside a detached pose (MotionBuffer), the position-and-rotation
// group of a joint as seven floats, whole-motion edits of the root, frame
// copies, and the allocation, copy and release of motion buffers.
//
// Every index that comes from outside (joint, frame, mID) is checked before it
// is used: a joint against jointHierarchySize, a channel type against the 11
// channel slots and every absolute value index against motionValuesSize and
// the values actually held. A failed check answers 0 and changes nothing.
//
// A joint that lacks a channel answers mID 0 for it in the lookup table, so a
// getter of a missing channel reads the frame's first value and a setter of a
// missing channel writes it; callers test hasPositionalChannels,
// hasRotationalChannels or hasQuaternionRotation first where that matters.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"

// One detached pose: numberOfValuesPerFrame values in mID order, laid out
// exactly like one frame of motionValues. `bufferSize` is the number of floats
// the buffer stands for; `motion` holds them (empty when it holds no values).
struct MotionBuffer {
  std::vector<float> motion;
  unsigned int bufferSize = 0;
};

enum MOTIONBUFFER_TRANSACTION_DATA_FIELDS : unsigned int {
  MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_X = 0,
  MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_Y,
  MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_Z,
  MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_W,
  MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_X,
  MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_Y,
  MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_Z,
  MOTIONBUFFER_TRANSACTION_DATA_FIELDS_NUMBER
};

// Position X, Y, Z and rotation W, X, Y, Z of one joint.
struct motionTransactionData {
  float data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_NUMBER] = {};
};

// ---------------------------------------------------------------------------
// Single channels. `channelType` is a CHANNEL_NAMES value (below 11).

// The value of the joint's channel at the frame, or 0 when the joint or the
// channel type is out of range or the value's index lies beyond the values
// held (with a message).
float bvh_getJointChannelAtFrame(const BVH_MotionCapture* bvhMotion, BVHJointID jID,
                                 BVHFrameID fID, unsigned int channelType);
// Stores the value; 1 when stored, else 0 and nothing changes.
int bvh_setJointChannelAtFrame(BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID,
                               unsigned int channelType, float value);
// The value of the joint's channel inside one pose, or 0 when the joint or the
// channel's mID is out of range of the capture or of the pose.
float bvh_getJointChannelAtMotionBuffer(const BVH_MotionCapture* bvhMotion, BVHJointID jID,
                                        std::span<const float> pose, unsigned int channelType);
// motionValues[index]; 0 for an absent capture or an index beyond the values.
float bvh_getMotionValue(const BVH_MotionCapture* bvhMotion, std::size_t absoluteIndex);

float bvh_getJointPositionXAtFrame(const BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID);
float bvh_getJointPositionYAtFrame(const BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID);
float bvh_getJointPositionZAtFrame(const BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID);
float bvh_getJointRotationWAtFrame(const BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID);
float bvh_getJointRotationXAtFrame(const BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID);
float bvh_getJointRotationYAtFrame(const BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID);
float bvh_getJointRotationZAtFrame(const BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID);

int bvh_setJointPositionXAtFrame(BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID, float value);
int bvh_setJointPositionYAtFrame(BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID, float value);
int bvh_setJointPositionZAtFrame(BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID, float value);
int bvh_setJointRotationWAtFrame(BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID, float value);
int bvh_setJointRotationXAtFrame(BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID, float value);
int bvh_setJointRotationYAtFrame(BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID, float value);
int bvh_setJointRotationZAtFrame(BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID, float value);

float bvh_getJointPositionXAtMotionBuffer(const BVH_MotionCapture* bvhMotion, BVHJointID jID, std::span<const float> pose);
float bvh_getJointPositionYAtMotionBuffer(const BVH_MotionCapture* bvhMotion, BVHJointID jID, std::span<const float> pose);
float bvh_getJointPositionZAtMotionBuffer(const BVH_MotionCapture* bvhMotion, BVHJointID jID, std::span<const float> pose);
float bvh_getJointRotationWAtMotionBuffer(const BVH_MotionCapture* bvhMotion, BVHJointID jID, std::span<const float> pose);
float bvh_getJointRotationXAtMotionBuffer(const BVH_MotionCapture* bvhMotion, BVHJointID jID, std::span<const float> pose);
float bvh_getJointRotationYAtMotionBuffer(const BVH_MotionCapture* bvhMotion, BVHJointID jID, std::span<const float> pose);
float bvh_getJointRotationZAtMotionBuffer(const BVH_MotionCapture* bvhMotion, BVHJointID jID, std::span<const float> pose);

// ---------------------------------------------------------------------------
// Grouped access. `data` holds the seven values in the order of
// MOTIONBUFFER_TRANSACTION_DATA_FIELDS and must have room for all seven
// (28 bytes); a shorter array answers 0 and is left alone.

// data[0..6] = the frame's X, Y, Z position and W, X, Y, Z rotation of the joint.
int bhv_populatePosXYZRotXYZ(const BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID,
                             std::span<float> data);
// Stores data[0..2] as positions and data[4..6] as rotations (data[3] is not
// stored); 1 when all six stores landed.
int bhv_setPosXYZRotXYZ(BVH_MotionCapture* bvhMotion, BVHJointID jID, BVHFrameID fID,
                        std::span<const float> data);
// From a pose: positions (0, 0, 0 without position channels), data[3] NaN
// (the W rotation for a quaternion joint), rotations (0, 0, 0 without
// rotation channels).
int bhv_retrieveDataFromMotionBuffer(const BVH_MotionCapture* bvhMotion, BVHJointID jID,
                                     std::span<const float> pose, std::span<float> data);

// ---------------------------------------------------------------------------
// Whole-motion edits of the root and of single channels.

// Replaces the root's position (when it has position channels), rotation
// (when it has rotation channels) and W rotation (quaternion roots) in every
// frame.
int bvh_SetPositionRotation(BVH_MotionCapture* bvhMotion, const motionTransactionData& data);
// As bvh_SetPositionRotation, adding to the stored values.
int bvh_OffsetPositionRotation(BVH_MotionCapture* bvhMotion, const motionTransactionData& data);
// Sets channel mID in every frame. An mID at or beyond numberOfValuesPerFrame
// is refused with a message (0) and nothing changes.
int bvh_setMIDValue(BVH_MotionCapture* bvhMotion, BVHMotionChannelID mID, float value);
// Copies frame fromfID over frame tofID; 0 when either is not below numberOfFrames.
int bvh_copyMotionFrame(BVH_MotionCapture* bvhMotion, BVHFrameID tofID, BVHFrameID fromfID);
// Copies frame fromfID into the buffer; 0 when the buffer is absent or has no
// values, holds fewer than numberOfValuesPerFrame or the frame is not below
// numberOfFrames.
int bvh_copyMotionFrameToMotionBuffer(const BVH_MotionCapture* bvhMotion, MotionBuffer* motionBuffer,
                                      BVHFrameID fromfID);

// ---------------------------------------------------------------------------
// Motion buffers.

// numberOfValuesPerFrame zeros; none for an absent capture or when the values
// cannot be allocated.
std::unique_ptr<MotionBuffer> mallocNewMotionBuffer(const BVH_MotionCapture* bvhMotion);
// numberOfValuesPerFrame values copied from `whatToCopy`. A source that holds
// fewer values gives only those (the rest stay 0); none for an absent capture
// or source, a source without values, or a failed allocation.
std::unique_ptr<MotionBuffer> mallocNewMotionBufferAndCopy(const BVH_MotionCapture* bvhMotion,
                                                           const MotionBuffer* whatToCopy);
// Copies all values; 1, or 0 when either buffer is absent or without values
// or their sizes differ.
int copyMotionBuffer(MotionBuffer* dst, const MotionBuffer* src);
// Releases the buffer and clears the reference; 0 for an empty reference.
int freeMotionBuffer(std::unique_ptr<MotionBuffer>& pointerToMotionBuffer);
