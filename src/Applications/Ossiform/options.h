// The operations behind the command-line options, one group per source file.
#pragma once

#include "Ossiform/driver.h"

// Run settings, loading and reports (options_model.cpp).
OptionOutcome optionMultiThreaded(OptionCall& call);
OptionOutcome optionThreads(OptionCall& call);
OptionOutcome optionPrintParameters(OptionCall& call);
OptionOutcome optionDebug(OptionCall& call);
OptionOutcome optionHaltOnError(OptionCall& call);
OptionOutcome optionPrint(OptionCall& call);
OptionOutcome optionTestMultiple(OptionCall& call);
OptionOutcome optionScale(OptionCall& call);
OptionOutcome optionMaxFrames(OptionCall& call);
OptionOutcome optionFrom(OptionCall& call);
OptionOutcome optionHelp(OptionCall& call);
OptionOutcome optionVersion(OptionCall& call);

// The camera (option_renderingConfiguration.cpp, option_camera.cpp).
OptionOutcome optionRenderingConfiguration(OptionCall& call);
OptionOutcome optionCamera(OptionCall& call);

// Channel edits and frame copies (options_channels.cpp).
OptionOutcome optionSet(OptionCall& call);
OptionOutcome optionSetPositionRotation(OptionCall& call);
OptionOutcome optionOffsetPositionRotation(OptionCall& call);
OptionOutcome optionOnlyFirstFrame(OptionCall& call);

// Joint selection and skeleton edits (options_selection.cpp).
OptionOutcome optionSelectJoints(OptionCall& call);
OptionOutcome optionHide2DLocationOfJoints(OptionCall& call);
OptionOutcome optionOnlyAnimateGivenJoints(OptionCall& call);
OptionOutcome optionChangeJointDimensions(OptionCall& call);
OptionOutcome optionScaleOffsets(OptionCall& call);

// Scene scripts (options_scene.cpp).
OptionOutcome optionTo(OptionCall& call);

// Merging (options_merge.cpp).
OptionOutcome optionHeadRobot(OptionCall& call);
OptionOutcome optionAddPositionalChannels(OptionCall& call);
OptionOutcome optionMerge(OptionCall& call);

// Growing and rearranging the motion (options_grow.cpp).
OptionOutcome optionSwap(OptionCall& call);
OptionOutcome optionAllViewingAngles(OptionCall& call);
OptionOutcome optionInterpolate(OptionCall& call);
OptionOutcome optionRepeat(OptionCall& call);

// Pose filters (options_filter.cpp).
OptionOutcome optionFilterGimbalLocks(OptionCall& call);
OptionOutcome optionProbeFilter(OptionCall& call);
OptionOutcome optionFilterOut(OptionCall& call);

// Randomization, perturbation, erasing and the random seed (options_randomize.cpp).
OptionOutcome optionSeed(OptionCall& call);
OptionOutcome optionPerturbJointAngles(OptionCall& call);
OptionOutcome optionRandomizeMID(OptionCall& call);
OptionOutcome optionRandomizeJointAngles(OptionCall& call);
OptionOutcome optionEraseJoints(OptionCall& call);
OptionOutcome optionRandomize2D(OptionCall& call);
OptionOutcome optionRandomize(OptionCall& call);
OptionOutcome optionRandomize2DRanges(OptionCall& call);
OptionOutcome optionRandomizeRanges(OptionCall& call);

// Randomization inside the limits of a built-in IK problem (options_ik.cpp).
OptionOutcome optionRandomizeBasedOnIKConstrains(OptionCall& call);
// The solver test on frames of the loaded motion (options_ik.cpp).
OptionOutcome optionTestIK(OptionCall& call);

// The seven words of --testIK and --tuneIterations: previous, source and
// target frame, learning rate, iterations, epochs, spring.
struct IKTestWords {
  unsigned int previousFrame = 0;
  unsigned int sourceFrame = 0;
  unsigned int targetFrame = 0;
  float learningRate = 0;
  unsigned int iterations = 0;
  unsigned int epochs = 0;
  float spring = 0;
};
// Most iterations and epochs one solve may be asked for.
constexpr unsigned int kMaximumIKIterations = 1000;
constexpr unsigned int kMaximumIKEpochs = 1000;
// Reads the words; a negative frame word, an iteration or epoch word outside
// [0, its bound] or a real word that is not a finite number is refused with a
// message naming the option and the word (false). With gridReplacesFrames the
// source and target frame and the iteration words are read without checks,
// since the measurement grid replaces them.
bool readIKTestWords(const OptionCall& call, const char* option, bool gridReplacesFrames,
                     IKTestWords* words);
// False, after a message naming the option and what the loaded skeleton
// lacks, when it cannot carry the body problem the solver tests build.
bool skeletonCarriesBodyProblem(OptionCall& call, const char* option);

// What the dataset dump writes (options_dataset.cpp).
OptionOutcome optionOcclusions(OptionCall& call);
OptionOutcome optionNoFilter(OptionCall& call);
OptionOutcome optionProvenance(OptionCall& call);
OptionOutcome optionCSV(OptionCall& call);
OptionOutcome optionSVG(OptionCall& call);
OptionOutcome optionCOCO(OptionCall& call);
OptionOutcome optionNPZ(OptionCall& call);

// Measurements that end the run (options_metrics.cpp).
OptionOutcome optionExtractMotionRange(OptionCall& call);
OptionOutcome optionTuneIterations(OptionCall& call);

// Writing the capture to files and to standard output (options_export.cpp).
OptionOutcome optionPrintC(OptionCall& call);
OptionOutcome optionBVH(OptionCall& call);

// Fitting the skeleton to 2D keypoints (options_fit.cpp).
OptionOutcome optionFit2D(OptionCall& call);
OptionOutcome optionMinConfidence(OptionCall& call);
OptionOutcome optionFitReport(OptionCall& call);
OptionOutcome optionSmooth(OptionCall& call);
// Whether the option word only changes a setting of a pending fit (it then
// runs without starting the fit).
bool fitSettingOption(const char* word);
// Runs the pending fit, if any: nothing to go on with, or the status 1 the
// run ends with after a fit that failed.
OptionOutcome runPendingFit(DriverState& state);

// Keypoint layouts (options_layout.cpp).
OptionOutcome optionPrintLayout(OptionCall& call);
OptionOutcome optionLayout(OptionCall& call);

// The unit of length of the capture (options_units.cpp).
OptionOutcome optionUnits(OptionCall& call);
