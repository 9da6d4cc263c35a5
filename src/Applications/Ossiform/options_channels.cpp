// Options that edit channel values of the whole motion and copy frames.
#include "MotionCaptureLoader/bvh_loader_channels.h"
#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "Ossiform/options.h"

namespace {

// Positions x, y, z (stored as their negated tenth) and rotations rX, rY, rZ
// from the six words after the option; the W rotation stays 0.
motionTransactionData positionRotationFromWords(const OptionCall& call) {
  motionTransactionData data;
  data.data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_X] = call.position(1);
  data.data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_Y] = call.position(2);
  data.data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_POSITION_Z] = call.position(3);
  data.data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_X] = call.real(4);
  data.data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_Y] = call.real(5);
  data.data[MOTIONBUFFER_TRANSACTION_DATA_FIELDS_ROTATION_Z] = call.real(6);
  return data;
}

}  // namespace

OptionOutcome optionSet(OptionCall& call) {
  // A negative mID reads as a huge one, which bvh_setMIDValue refuses.
  bvh_setMIDValue(&call.state.bvhMotion, static_cast<BVHMotionChannelID>(call.integer(1)),
                  call.real(2));
  return std::nullopt;
}

OptionOutcome optionSetPositionRotation(OptionCall& call) {
  bvh_SetPositionRotation(&call.state.bvhMotion, positionRotationFromWords(call));
  return std::nullopt;
}

OptionOutcome optionOffsetPositionRotation(OptionCall& call) {
  bvh_OffsetPositionRotation(&call.state.bvhMotion, positionRotationFromWords(call));
  return std::nullopt;
}

OptionOutcome optionOnlyFirstFrame(OptionCall& call) {
  BVH_MotionCapture& motion = call.state.bvhMotion;
  // Frame 1 replaces frame 0 and two frames remain. A capture with fewer than
  // two frames has no frame 1 to copy and keeps its frame count.
  bvh_checkedEdit(&motion, "--onlyFirstFrame", [&] {
    if (bvh_copyMotionFrame(&motion, 0, 1)) motion.numberOfFrames = 2;
    return 1;
  });
  return std::nullopt;
}
