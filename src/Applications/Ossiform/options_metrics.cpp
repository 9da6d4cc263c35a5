// Options that measure captures and end the run.
#include <cerrno>
#include <cstdio>
#include <fstream>

#include "MotionCaptureLoader/metrics/bvh_measure.h"
#include "Ossiform/options.h"

OptionOutcome optionExtractMotionRange(OptionCall& call) {
  // A list that cannot be read gives no tables at all: the run fails.
  {
    errno = 0;
    std::ifstream list(call.word(1), std::ios::binary);
    if (!list) {
      reportUnreadableList(call.word(1), errno);
      return kStatusFailed;
    }
  }
  int endRunWithStatus = 0;
  extractMinimaMaximaFromBVHList(call.word(1), &endRunWithStatus, call.state.threads);
  return endRunWithStatus;
}

OptionOutcome optionTuneIterations(OptionCall& call) {
  IKTestWords words;
  // The source and target frames and the iterations are replaced by the
  // grid of the measurement; the other words are used as given.
  if (!readIKTestWords(call, "--tuneIterations", true, &words)) return 1;
  if (!skeletonCarriesBodyProblem(call, "--tuneIterations")) return 1;
  bvhMeasureIterationInfluenceOnThreads(&call.state.bvhMotion, words.learningRate, words.spring,
                                        words.iterations, words.epochs, words.previousFrame,
                                        words.sourceFrame, words.targetFrame,
                                        call.state.multiThreaded, call.state.threads);
  return 0;
}
