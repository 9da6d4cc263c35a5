// Options of the inverse-kinematics subsystem: edits of the loaded motion
// and the solver tests.
#include <cstdio>

#include "MotionCaptureLoader/ik/hardcodedProblems_inverseKinematics.h"
#include "MotionCaptureLoader/ik/ikTestHarness.h"
#include "Ossiform/options.h"

OptionOutcome optionRandomizeBasedOnIKConstrains(OptionCall& call) {
  const char* problemName = call.word(1);
  std::fprintf(stderr, "bvh_RandomizeBasedOnIKProblem(%s)\n", problemName);
  reseedRandomGenerator(call.state.randomSeeding);
  if (!bvh_RandomizeBasedOnIKProblem(&call.state.bvhMotion, problemName))
    return optionFailed(call.state, "Error while randomizing joint angles based on IK problem");
  return std::nullopt;
}

OptionOutcome optionTestIK(OptionCall& call) {
  if (!call.has(7)) {
    std::fprintf(stderr,
                 "--testIK requires 7 arguments, previousFrame sourceFrame targetFrame "
                 "learningRate iterations epochs spring..");
    std::fprintf(stderr, "got %u ", call.argc - call.i);
    return incorrectArguments();
  }
  const int previousFrame = call.integer(1);
  const int sourceFrame = call.integer(2);
  const int targetFrame = call.integer(3);
  const float learningRate = call.real(4);
  const int iterations = call.integer(5);
  const int epochs = call.integer(6);
  const float spring = call.real(7);
  // A negative count would be read as billions of passes.
  if (previousFrame < 0 || sourceFrame < 0 || targetFrame < 0 || iterations < 0 || epochs < 0) {
    std::fprintf(stderr,
                 "\033[31m--testIK: frame numbers, iterations and epochs cannot be negative\n\033[0m");
    return 0;
  }
  bvhTestIK(&call.state.bvhMotion, learningRate, spring, static_cast<unsigned int>(iterations),
            static_cast<unsigned int>(epochs), static_cast<unsigned int>(previousFrame),
            static_cast<unsigned int>(sourceFrame), static_cast<unsigned int>(targetFrame),
            call.state.multiThreaded);
  return 0;
}
