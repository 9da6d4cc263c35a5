// Options that grow or rearrange the motion: repeat, a full turn of one pose,
// a limb swap and interpolation. Their results only show in what they write.
#include "MotionCaptureLoader/edit/bvh_cut_paste.h"
#include "MotionCaptureLoader/edit/bvh_interpolate.h"
#include "Ossiform/options.h"

OptionOutcome optionSwap(OptionCall& call) {
  bvh_GrowMocapFileBySwappingJointAndItsChildren(&call.state.bvhMotion, call.word(1), call.word(2),
                                                 0);
  return std::nullopt;
}

OptionOutcome optionAllViewingAngles(OptionCall& call) {
  // A negative pose number reads as a frame far past the end and is refused.
  bvh_GrowMocapFileByGeneratingPoseFromAllViewingAngles(&call.state.bvhMotion,
                                                        static_cast<unsigned int>(call.integer(1)));
  return std::nullopt;
}

OptionOutcome optionInterpolate(OptionCall& call) {
  bvh_InterpolateMotion(&call.state.bvhMotion);
  return std::nullopt;
}

OptionOutcome optionRepeat(OptionCall& call) {
  // A negative count reads as a huge one, whose motion would not fit.
  bvh_GrowMocapFileByCopyingExistingMotions(&call.state.bvhMotion,
                                            static_cast<unsigned int>(call.integer(1)));
  return std::nullopt;
}
