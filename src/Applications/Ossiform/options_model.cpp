// Options that set run settings, load a file and report it.
#include <cstdio>

#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "MotionCaptureLoader/edit/bvh_rename.h"
#include "Ossiform/options.h"

OptionOutcome optionMultiThreaded(OptionCall& call) {
  call.state.multiThreaded = 1;
  return std::nullopt;
}

OptionOutcome optionPrintParameters(OptionCall& call) {
  printCallingParameters(static_cast<int>(call.argc), call.argv);
  return std::nullopt;
}

OptionOutcome optionDebug(OptionCall& call) {
  call.state.bvhMotion.debug = 1;
  return std::nullopt;
}

OptionOutcome optionHaltOnError(OptionCall& call) {
  call.state.immediatelyHaltOnError = 1;
  return std::nullopt;
}

OptionOutcome optionPrint(OptionCall& call) {
  bvh_printBVH(&call.state.bvhMotion);
  return std::nullopt;
}

OptionOutcome optionTestMultiple(OptionCall& call) {
  testMultipleLoad(call.word(1));
  return 0;
}

OptionOutcome optionScale(OptionCall& call) {
  call.state.scaleWorld = call.real(1);
  return std::nullopt;
}

OptionOutcome optionMaxFrames(OptionCall& call) {
  const int frames = call.integer(1);
  BVH_MotionCapture& motion = call.state.bvhMotion;
  // The values of the frames cut off stay allocated.
  bvh_checkedEdit(&motion, "--maxFrames", [&] {
    if (frames > 0 && static_cast<unsigned int>(frames) < motion.numberOfFrames)
      motion.numberOfFrames = static_cast<unsigned int>(frames);
    return 1;
  });
  return std::nullopt;
}

OptionOutcome optionFrom(OptionCall& call) {
  DriverState& state = call.state;
  state.fromBVHFile = call.word(1);
  if (!bvh_loadBVH(call.word(1), &state.bvhMotion, state.scaleWorld)) {
    if (const OptionOutcome outcome = optionFailed(state, "Error loading bvh file..")) return outcome;
  }
  bvh_renameJointsForCompatibility(&state.bvhMotion);
  return std::nullopt;
}

OptionOutcome optionHelp(OptionCall&) {
  fprintf(stdout,
          "Usage: ossiform [options]\n"
          "Options run one after the other, in the order given; each works on the motion\n"
          "capture as the options before it left it. After the last option the dataset\n"
          "is written when --csv or --svg asked for it. Numbers are read leniently (the\n"
          "longest numeric prefix, 0 when there is none); position and depth words are\n"
          "given in the units of the file and stored as their negated tenth.\n\n"
          "Options:\n");
  for (const DriverOption& option : driverOptions())
    fprintf(stdout, "  %s %s\n      %s\n", option.word, option.words, option.help);
  return 0;
}

OptionOutcome optionVersion(OptionCall&) {
  fprintf(stdout, "ossiform %s\n", OSSIFORM_VERSION);
  return 0;
}
