// Options of the inverse-kinematics subsystem: edits of the loaded motion
// and the solver tests.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>

#include "MotionCaptureLoader/ik/hardcodedProblems_inverseKinematics.h"
#include "MotionCaptureLoader/ik/ikTestHarness.h"
#include "Ossiform/commandLineNumbers.h"
#include "Ossiform/options.h"

// Randomizes the loaded motion under a named IK problem, and runs a solver test from seven
// command-line words. For the test, readIKTestWords fills one IKTestWords and
// skeletonCarriesBodyProblem checks the loaded skeleton; bvhTestIK runs only when both succeed, so
// a bad word or an unfit skeleton ends the run with status 1 before any solving. A randomization
// that succeeds lets the run go on to the next option, while the test ends it.
OptionOutcome optionRandomizeBasedOnIKConstrains(OptionCall& call) {
  const char* problemName = call.word(1);
  std::fprintf(stderr, "bvh_RandomizeBasedOnIKProblem(%s)\n", problemName);
  reseedRandomGenerator(call.state.randomSeeding);
  if (!bvh_RandomizeBasedOnIKProblem(&call.state.bvhMotion, problemName))
    return optionFailed(call.state, "Error while randomizing joint angles based on IK problem");
  return std::nullopt;
}

bool readIKTestWords(const OptionCall& call, const char* option, bool gridReplacesFrames,
                     IKTestWords* words) {
  struct Count {
    unsigned int k;
    const char* name;
    unsigned int maximum;
    unsigned int* value;
    bool used;
  };
  // Frame words are checked for a sign only: a frame past the end is named
  // later, when the frames are copied.
  constexpr unsigned int kLargestFrameWord = INT_MAX;
  // k is the position of the word after the option. Words 4 and 7 are reals and wait for the
  // second loop, so a bad epochs word (6) is reported before a bad learning rate (4).
  const Count counts[] = {
      {1, "previous frame", kLargestFrameWord, &words->previousFrame, true},
      {2, "source frame", kLargestFrameWord, &words->sourceFrame, !gridReplacesFrames},
      {3, "target frame", kLargestFrameWord, &words->targetFrame, !gridReplacesFrames},
      {5, "iterations", kMaximumIKIterations, &words->iterations, !gridReplacesFrames},
      {6, "epochs", kMaximumIKEpochs, &words->epochs, true}};
  for (const Count& count : counts) {
    // Words the grid replaces are stored without a check, so they cannot end the run: a negative
    // one such as -5 becomes 0.
    if (!count.used) {
      *count.value = static_cast<unsigned int>(std::max(0, call.integer(count.k)));
      continue;
    }
    // The first bad word ends the reading and leaves the later fields unset by this call, so the
    // values must not be used after false.
    if (commandLineBoundedCount(call.word(count.k), count.maximum, count.value)) continue;
    std::fprintf(stderr, "\033[31m%s: the %s word `%s` is not a whole number from 0 to %u\n\033[0m",
                 option, count.name, call.word(count.k), count.maximum);
    return false;
  }
  struct Real {
    unsigned int k;
    const char* name;
    float* value;
  };
  const Real reals[] = {{4, "learning rate", &words->learningRate}, {7, "spring", &words->spring}};
  for (const Real& real : reals) {
    if (commandLineFiniteReal(call.word(real.k), real.value)) continue;
    std::fprintf(stderr, "\033[31m%s: the %s word `%s` is not a finite number\n\033[0m", option,
                 real.name, call.word(real.k));
    return false;
  }
  return true;
}

bool skeletonCarriesBodyProblem(OptionCall& call, const char* option) {
  // The text doubles as the verdict: empty means the skeleton fits, anything else is the reason to
  // print.
  const std::string missing = bvh_bodyProblemShortfall(&call.state.bvhMotion);
  if (missing.empty()) return true;
  std::fprintf(stderr, "\033[31m%s: this skeleton cannot carry the body problem: %s\n\033[0m",
               option, missing.c_str());
  return false;
}

OptionOutcome optionTestIK(OptionCall& call) {
  // This must come before readIKTestWords, which reads words 1 to 7 without asking whether they
  // are there.
  if (!call.has(7)) {
    std::fprintf(stderr,
                 "--testIK requires 7 arguments, previousFrame sourceFrame targetFrame "
                 "learningRate iterations epochs spring..");
    std::fprintf(stderr, "got %u ", call.argc - call.i);
    return incorrectArguments();
  }
  IKTestWords words;
  if (!readIKTestWords(call, "--testIK", false, &words)) return 1;
  if (!skeletonCarriesBodyProblem(call, "--testIK")) return 1;
  bvhTestIK(&call.state.bvhMotion, words.learningRate, words.spring, words.iterations,
            words.epochs, words.previousFrame, words.sourceFrame, words.targetFrame,
            call.state.multiThreaded);
  return 0;
}
