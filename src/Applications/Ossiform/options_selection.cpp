// Options that select joints and change the skeleton.
#include <cstdint>
#include <cstdio>

#include "MotionCaptureLoader/bvh_loader_selection.h"
#include "Ossiform/options.h"

namespace {

// True when the list of `count` words that starts after word `listStart`
// (counted from the option) is on the command line. Computed in 64 bits so
// that a negative or huge count cannot wrap around to a small position.
bool listPresent(const OptionCall& call, unsigned int listStart, int count) {
  if (count < 0) return false;
  const std::uint64_t last = std::uint64_t{call.i} + listStart + static_cast<std::uint64_t>(count);
  return last < call.argc;
}

std::span<const char* const> allWords(const OptionCall& call) {
  return {call.argv, call.argc};
}

// --selectJoints and --hide2DLocationOfJoints share their words: include End
// Sites, the count N and N joint names.
template <typename Select>
OptionOutcome selectionOption(OptionCall& call, Select select, const char* failure) {
  if (!call.has(2)) return incorrectArguments();
  const int includeEndSites = call.integer(1);
  const int count = call.integer(2);
  if (!listPresent(call, 2, count)) return incorrectArguments();
  if (!select(&call.state.bvhMotion, static_cast<unsigned int>(count),
              static_cast<unsigned int>(includeEndSites), allWords(call), call.i + 2))
    return optionFailed(call.state, failure);
  return std::nullopt;
}

}  // namespace

OptionOutcome optionSelectJoints(OptionCall& call) {
  return selectionOption(call, bvh_selectJoints, "Error while selecting Joints");
}

OptionOutcome optionHide2DLocationOfJoints(OptionCall& call) {
  return selectionOption(call, bvh_selectJointsToHide2D, "Error while selecting 2D Joints");
}

OptionOutcome optionOnlyAnimateGivenJoints(OptionCall& call) {
  if (!call.has(1)) return incorrectArguments();
  const int count = call.integer(1);
  if (!listPresent(call, 1, count)) return incorrectArguments();
  const std::span<const char* const> names =
      allWords(call).subspan(call.i + 2, static_cast<std::size_t>(count));
  bvh_onlyAnimateGivenJoints(&call.state.bvhMotion, static_cast<unsigned int>(count), names);
  return std::nullopt;
}

OptionOutcome optionChangeJointDimensions(OptionCall& call) {
  const char* jointName = call.word(1);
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
  fprintf(stderr, "Offset scaling ratio = %0.2f \n", static_cast<double>(ratio));
  bvh_scaleAllOffsets(&call.state.bvhMotion, ratio);
  return std::nullopt;
}
