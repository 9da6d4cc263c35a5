// Options that measure captures and end the run.
#include "MotionCaptureLoader/metrics/bvh_measure.h"
#include "Ossiform/options.h"

OptionOutcome optionExtractMotionRange(OptionCall& call) {
  int endRunWithStatus = 0;
  extractMinimaMaximaFromBVHList(call.word(1), &endRunWithStatus);
  return endRunWithStatus;
}
