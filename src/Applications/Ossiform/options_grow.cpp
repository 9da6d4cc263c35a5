// Options that grow or rearrange the motion: repeat, a full turn of one pose,
// a limb swap and interpolation. Their results only show in what they write.
#include "MotionCaptureLoader/edit/bvh_cut_paste.h"
#include "MotionCaptureLoader/edit/bvh_interpolate.h"
#include "Ossiform/options.h"

namespace {

// These options report their own refusals and the run goes on; after
// --haltonerror a refusal ends it like any failed operation, so that a
// dataset without the frames asked for is never taken for a complete one.
OptionOutcome stopWhenHaltingOnError(OptionCall& call, int result, const char* message) {
  if (result != 0 || !call.state.immediatelyHaltOnError) return std::nullopt;
  return optionFailed(call.state, message);
}

}  // namespace

OptionOutcome optionSwap(OptionCall& call) {
  const int swapped = bvh_GrowMocapFileBySwappingJointAndItsChildren(
      &call.state.bvhMotion, call.word(1), call.word(2), 0);
  return stopWhenHaltingOnError(call, swapped, "Error while swapping joints..");
}

OptionOutcome optionAllViewingAngles(OptionCall& call) {
  // A negative pose number reads as a frame far past the end and is refused.
  const int turned = bvh_GrowMocapFileByGeneratingPoseFromAllViewingAngles(
      &call.state.bvhMotion, static_cast<unsigned int>(call.integer(1)));
  return stopWhenHaltingOnError(call, turned, "Error while turning the pose through 360 degrees..");
}

OptionOutcome optionInterpolate(OptionCall& call) {
  const int interpolated = bvh_InterpolateMotion(&call.state.bvhMotion);
  return stopWhenHaltingOnError(call, interpolated, "Error while interpolating the motion..");
}

OptionOutcome optionRepeat(OptionCall& call) {
  // A negative count reads as a huge one, whose motion would not fit.
  const int repeated = bvh_GrowMocapFileByCopyingExistingMotions(
      &call.state.bvhMotion, static_cast<unsigned int>(call.integer(1)));
  return stopWhenHaltingOnError(call, repeated, "Error while repeating the motion..");
}
