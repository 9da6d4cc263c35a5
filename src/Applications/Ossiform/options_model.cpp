// Options that set run settings, load a file and report it.
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>

#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "MotionCaptureLoader/edit/bvh_rename.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "Ossiform/fromBesideDataset.h"
#include "Ossiform/optionReference.h"
#include "Ossiform/options.h"

OptionOutcome optionMultiThreaded(OptionCall& call) {
  call.state.multiThreaded = 1;
  return std::nullopt;
}

OptionOutcome optionThreads(OptionCall& call) {
  const int threads = call.integer(1);
  if (threads < 1) return optionFailed(call.state, "--threads needs a count of at least 1..");
  call.state.threads = static_cast<unsigned int>(threads) < kMostPoolThreads
                           ? static_cast<unsigned int>(threads)
                           : kMostPoolThreads;
  return std::nullopt;
}

OptionOutcome optionPrintParameters(OptionCall& call) {
  printCallingParameters(static_cast<int>(call.argc), call.argv);
  return std::nullopt;
}

OptionOutcome optionDebug(OptionCall& call) {
  call.state.debug = 1;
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
  unsigned int failedLoads = 0;
  errno = 0;
  if (!testMultipleLoad(call.word(1), &failedLoads)) {
    reportUnreadableList(call.word(1), errno);
    return kStatusFailed;
  }
  return runStatus(call.state, failedLoads == 0 ? kStatusDone : kStatusFailed);
}

OptionOutcome optionScale(OptionCall& call) {
  call.state.scaleWorld = call.real(1);
  // The scale is only recorded in the captures loaded after it; say so, so
  // that nobody waits for other numbers in the outputs.
  bool unitsOption = false;
  for (const DriverOption& option : driverOptions())
    unitsOption = unitsOption || std::string_view(option.word) == "--units";
  fprintf(stderr,
          "\033[33m--scale only records %s in the captures loaded after it; no computation "
          "applies it, so no output changes%s\n\033[0m",
          call.word(1), unitsOption ? ". To convert the units of a capture, use --units" : "");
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
  const char* path = call.word(1);
  state.fromBVHFile = path;
  BVH_LoadStatus status;
  // With nothing but the dump's settings after it, the dump is made beside
  // the load; its joints may then have been renamed already.
  std::string renameMessages;
  const bool besideDump = fromCanDumpBesideLoad(call);
  bool loaded = besideDump ? fromLoadWithDumpBeside(call, &status, renameMessages) != 0
                           : bvh_loadBVH(path, &state.bvhMotion, state.scaleWorld, &status,
                                         state.debug != 0, state.threads) != 0;
  // A skeleton larger than a pose can be computed for would load and then
  // fail at every frame: it is refused here, with the limit.
  std::string refusal;
  if (loaded && state.bvhMotion.jointHierarchySize > BVH_TRANSFORM_MAX_JOINTS) {
    refusal = "too large: " + std::to_string(state.bvhMotion.jointHierarchySize) +
              " joints, more than the " + std::to_string(BVH_TRANSFORM_MAX_JOINTS) +
              " whose pose can be computed";
    bvh_free(&state.bvhMotion);
    loaded = false;
  }
  OptionOutcome outcome = std::nullopt;
  state.failedLoad = loaded ? std::string() : std::string(path);
  if (!loaded) outcome = optionFailed(state, "Error loading bvh file..");
  if (!outcome) {
    if (state.dumpBesideLoad.kept)
      fputs(renameMessages.c_str(), stderr);
    else
      bvh_renameJointsForCompatibility(&state.bvhMotion);
  }
  const char* const shownName = std::string_view(path) == "-" ? "standard input" : path;
  BVH_MotionCapture& motion = state.bvhMotion;
  // A frame of no values (joints without channels) lacks nothing, so such a
  // capture holds every frame it declares.
  if (loaded && motion.numberOfValuesPerFrame != 0 &&
      motion.numberOfFramesEncountered < motion.numberOfFrames) {
    // A file cut short: the frames it lacks are no data (they would be rest
    // poses the capture never had), so the motion keeps those it holds.
    fprintf(stderr,
            "\033[33m%s holds %u of the %u frames it declares: the motion keeps the %u it "
            "holds\n\033[0m",
            shownName, motion.numberOfFramesEncountered, motion.numberOfFrames,
            motion.numberOfFramesEncountered);
    bvh_checkedEdit(&motion, "--from", [&] {
      motion.numberOfFrames = motion.numberOfFramesEncountered;
      return 1;
    });
  }
  if (!loaded) {
    // After the messages of the load, one line that names the file and why.
    const std::string reason = refusal.empty() ? bvh_loadFailureText(status) : refusal;
    fprintf(stderr, "%s: %s\n", shownName, reason.c_str());
  }
  return outcome;
}

OptionOutcome optionHelp(OptionCall&) {
  fputs(optionHelpText().c_str(), stdout);
  return 0;
}

OptionOutcome optionVersion(OptionCall&) {
  fprintf(stdout, "ossiform %s\n", OSSIFORM_VERSION);
  return 0;
}
