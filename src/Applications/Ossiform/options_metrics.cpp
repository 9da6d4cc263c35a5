// Options that measure captures and end the run.
#include <cstdio>

#include "MotionCaptureLoader/metrics/bvh_measure.h"
#include "Ossiform/options.h"

OptionOutcome optionExtractMotionRange(OptionCall& call) {
  int endRunWithStatus = 0;
  extractMinimaMaximaFromBVHList(call.word(1), &endRunWithStatus);
  return endRunWithStatus;
}

OptionOutcome optionTuneIterations(OptionCall& call) {
  const int previousFrame = call.integer(1);
  const int sourceFrame = call.integer(2);
  const int targetFrame = call.integer(3);
  const int iterations = call.integer(5);
  const int epochs = call.integer(6);
  // A negative count would be read as billions of steps.
  if (previousFrame < 0 || epochs < 0) {
    fprintf(stderr,
            "\033[31m--tuneIterations: the previous frame and the epochs cannot be negative\n\033[0m");
    return 0;
  }
  bvhMeasureIterationInfluence(&call.state.bvhMotion, call.real(4), call.real(7),
                               static_cast<unsigned int>(iterations),
                               static_cast<unsigned int>(epochs),
                               static_cast<unsigned int>(previousFrame),
                               static_cast<unsigned int>(sourceFrame),
                               static_cast<unsigned int>(targetFrame), call.state.multiThreaded);
  return 0;
}
