// Options that select joints and change the skeleton.
#include <cstdio>

#include "MotionCaptureLoader/bvh_loader_selection.h"
#include "Ossiform/options.h"

// The counted lists of joint names reach these options checked by the walk,
// as call.names.

OptionOutcome optionSelectJoints(OptionCall& call) {
  // Word 1 is a number handed on beside the names, not the count of names; the count comes from
  // the list itself.
  if (!bvh_selectJointsNamed(&call.state.bvhMotion, static_cast<unsigned int>(call.names.size()),
                             static_cast<unsigned int>(call.integer(1)), call.names))
    return optionFailed(call.state, "Error while selecting Joints");
  return std::nullopt;
}

OptionOutcome optionHide2DLocationOfJoints(OptionCall& call) {
  // The words are laid out as in optionSelectJoints, but this selection concerns the hiding of 2D
  // locations.
  if (!bvh_selectJointsToHide2DNamed(&call.state.bvhMotion,
                                     static_cast<unsigned int>(call.names.size()),
                                     static_cast<unsigned int>(call.integer(1)), call.names))
    return optionFailed(call.state, "Error while selecting 2D Joints");
  return std::nullopt;
}

// This option has no failing outcome: whatever the call does, the run goes on, even after
// --haltonerror.
OptionOutcome optionOnlyAnimateGivenJoints(OptionCall& call) {
  bvh_onlyAnimateGivenJoints(&call.state.bvhMotion, static_cast<unsigned int>(call.names.size()),
                             call.names);
  return std::nullopt;
}

OptionOutcome optionChangeJointDimensions(OptionCall& call) {
  const char* jointName = call.word(1);
  // The joint is a single word here, not a counted list, and a false result is the sign that the
  // change was not made.
  if (!bvh_changeJointDimensions(&call.state.bvhMotion, jointName, call.real(2), call.real(3),
                                 call.real(4))) {
    // The colour is left on for the framed block that follows.
    fprintf(stderr, "\033[31mfailed to change `%s` joint dimensions\n", jointName);
    return optionFailed(call.state, "Error while changing joint dimensions..");
  }
  return std::nullopt;
}

OptionOutcome optionScaleOffsets(OptionCall& call) {
  const float ratio = call.real(1);
  // The message rounds to two decimals but the edit uses the full value: a ratio of 0.004 is shown
  // as 0.00.
  fprintf(stderr, "Offset scaling ratio = %0.2f \n", static_cast<double>(ratio));
  bvh_scaleAllOffsets(&call.state.bvhMotion, ratio);
  return std::nullopt;
}
