// Options that remove poses: gimbal-locked frames and frames matching
// joint-distance rules, and the probe that measures the rules. The rule
// options read every word after them; the walk still visits those words, so
// a word that spells an option also runs as that option.
#include "MotionCaptureLoader/edit/bvh_filter.h"
#include "Ossiform/options.h"

namespace {

std::span<const char* const> remainingWords(const OptionCall& call) {
  const std::span<const char* const> all(call.argv, call.argc);
  return all.subspan(call.i + 1);
}

}  // namespace

OptionOutcome optionFilterGimbalLocks(OptionCall& call) {
  filterOutPosesThatAreGimbalLocked(&call.state.bvhMotion, call.real(1));
  return std::nullopt;
}

OptionOutcome optionProbeFilter(OptionCall& call) {
  probeForFilterRules(&call.state.bvhMotion, remainingWords(call));
  return std::nullopt;
}

OptionOutcome optionFilterOut(OptionCall& call) {
  if (!filterOutPosesThatAreCloseToRules(&call.state.bvhMotion, remainingWords(call)))
    return optionFailed(call.state, "Error while filtering out joints..");
  return std::nullopt;
}
