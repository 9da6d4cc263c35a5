// Options of the inverse-kinematics subsystem that edit the loaded motion.
#include <cstdio>

#include "MotionCaptureLoader/ik/hardcodedProblems_inverseKinematics.h"
#include "Ossiform/options.h"

OptionOutcome optionRandomizeBasedOnIKConstrains(OptionCall& call) {
  const char* problemName = call.word(1);
  std::fprintf(stderr, "bvh_RandomizeBasedOnIKProblem(%s)\n", problemName);
  reseedRandomGenerator(call.state.randomSeeding);
  if (!bvh_RandomizeBasedOnIKProblem(&call.state.bvhMotion, problemName))
    return optionFailed(call.state, "Error while randomizing joint angles based on IK problem");
  return std::nullopt;
}
