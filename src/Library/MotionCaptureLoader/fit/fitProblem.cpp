#include "MotionCaptureLoader/fit/fitProblem.h"

#include "MotionCaptureLoader/ik/hardcodedProblems_inverseKinematics.h"

bool fitBuildProblem(ikProblem* problem, BVH_MotionCapture* mc, simpleRenderer* renderer,
                     MotionBuffer* previousSolution, MotionBuffer* solution,
                     BVH_Transform* target, std::string* error) {
  if (!prepareDefaultBodyProblem(problem, mc, renderer, previousSolution, solution, target)) {
    *error = "the skeleton cannot carry the body problem the fit solves";
    return false;
  }
  return true;
}
