// Merging a second file, face files against a neutral head, and offsets
// turned into positional channels.
#include <cstdio>
#include <string_view>

#include "MotionCaptureLoader/edit/bvh_merge.h"
#include "MotionCaptureLoader/edit/bvh_rename.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "Ossiform/options.h"

OptionOutcome optionHeadRobot(OptionCall& call) {
  if (!bvh_mergeFacesRobot(call.i + 1, call.argc, call.argv)) countFailure(call.state);
  return std::nullopt;
}

OptionOutcome optionAddPositionalChannels(OptionCall& call) {
  bvh_mergeOffsetsInMotions(&call.state.bvhMotion);
  return std::nullopt;
}

OptionOutcome optionMerge(OptionCall& call) {
  DriverState& state = call.state;
  const char* file = call.word(1);
  // Neither failure stops the run, whatever --haltonerror says.
  BVH_MotionCapture second;
  BVH_LoadStatus status;
  if (!bvh_loadBVH(file, &second, state.scaleWorld, &status, false, state.threads)) {
    fprintf(stderr, "Could not open BVH file that was requested to be merged (%s)..\n", file);
    // Then one line that names the file and why, as after --from.
    fprintf(stderr, "%s: %s\n", std::string_view(file) == "-" ? "standard input" : file,
            bvh_loadFailureText(status).c_str());
    countFailure(state);
    return std::nullopt;
  }
  bvh_renameJointsForCompatibility(&second);
  if (!bvh_mergeWith(&state.bvhMotion, &second, call.word(2))) {
    fprintf(stderr, "Failed to merge files (%s and %s)..\n", state.fromBVHFile.c_str(), file);
    countFailure(state);
  }
  return std::nullopt;
}
