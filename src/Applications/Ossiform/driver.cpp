#include "Ossiform/driver.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>

#include "MotionCaptureLoader/edit/bvh_rename.h"
#include "MotionCaptureLoader/export/bvh_export.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "Ossiform/commandLineNumbers.h"
#include "Ossiform/options.h"

int OptionCall::integer(unsigned int k) const { return commandLineInteger(word(k)); }
float OptionCall::real(unsigned int k) const { return commandLineReal(word(k)); }
float OptionCall::position(unsigned int k) const { return commandLinePosition(word(k)); }

int haltOnError(unsigned int haltingSwitch, const char* message) {
  fprintf(stderr, "\033[31m=======================================\n");
  fprintf(stderr, "=======================================\n");
  fprintf(stderr, "Encountered error during procedure %s \n", message);
  fprintf(stderr, "=======================================\n");
  fprintf(stderr, "=======================================\n\033[0m");
  if (haltingSwitch) {
    fprintf(stderr, "\033[31mHalting because of --haltonerror switch\n\033[0m");
    return 1;
  }
  return 0;
}

OptionOutcome optionFailed(const DriverState& state, const char* message) {
  if (haltOnError(state.immediatelyHaltOnError, message)) return 1;
  return std::nullopt;
}

std::string nothingToWrite(const DriverState& state, bool wholeCaptureNeeded) {
  if (!state.failedLoad.empty())
    return "the load of " + state.failedLoad + " failed, so there is no capture to write";
  if (!wholeCaptureNeeded) return {};
  if (state.bvhMotion.jointHierarchySize == 0) return "the capture holds no joints";
  if (state.bvhMotion.numberOfFrames == 0) return "the capture holds no frames";
  return {};
}

int incorrectArguments() {
  fprintf(stderr, "\033[31mIncorrect number of arguments.. \n\033[0m");
  return 1;
}

void printCallingParameters(int argc, char** argv) {
  fprintf(stderr, "Utility was called using following parameters :\n");
  for (int i = 0; i < argc; i++) fprintf(stderr, " %s", argv[i]);
  fprintf(stderr, "\n");
}

namespace {

// Cuts a line feed and then a carriage return at `position`, so that line
// ends of either order are removed.
void cutLineEnd(char* line, std::size_t position) {
  if (line[position] == '\n') line[position] = 0;
  if (line[position] == '\r') line[position] = 0;
}

// The second stage of the word check for a row with a counted list: with the
// count N read, the last of the N names must be on the command line. Then the
// names are handed to the option. Computed in 64 bits so that a huge count
// cannot wrap around to a small position; a negative count has no list.
bool takeCountedList(OptionCall& call, const CountedList& list) {
  if (!call.has(list.countWord)) return false;
  const int count = call.integer(list.countWord);
  if (count < 0) return false;
  const std::uint64_t last =
      std::uint64_t{call.i} + list.namesAfter + static_cast<std::uint64_t>(count);
  if (last >= call.argc) return false;
  call.names = std::span<const char* const>(call.argv, call.argc)
                   .subspan(call.i + list.namesAfter + 1, static_cast<std::size_t>(count));
  return true;
}

}  // namespace

int testMultipleLoad(const char* filename) {
  std::ifstream list(filename, std::ios::binary);
  if (!list) return 0;
  BVH_MotionCapture capture;
  std::string line;
  while (std::getline(list, line)) {
    if (!list.eof()) line.push_back('\n');
    const std::size_t length = line.size();
    if (length > 0) cutLineEnd(line.data(), length - 1);
    if (length > 1) cutLineEnd(line.data(), length - 2);
    const char* path = line.c_str();  // ends at the first cut
    fprintf(stderr, "Next file is `%s`\n", path);
    if (bvh_loadBVH(path, &capture, 1.0f)) {
      fprintf(stderr, "Loaded file `%s`\n", path);
      bvh_renameJointsForCompatibility(&capture);
      fprintf(stderr, "Did rename `%s`\n", path);
      bvh_free(&capture);
      fprintf(stderr, "Freed file `%s`\n", path);
    }
  }
  return 1;
}

OptionOutcome runOptionWord(DriverState& state, unsigned int i, unsigned int argc, char** argv) {
  for (const DriverOption& option : driverOptions()) {
    if (strcmp(argv[i], option.word) != 0) continue;
    OptionCall call{state, i, argc, argv};
    if (option.needs >= 0 && !call.has(static_cast<unsigned int>(option.needs)))
      return incorrectArguments();
    if (option.list.countWord != 0 && !takeCountedList(call, option.list))
      return incorrectArguments();
    // A pending fit gives the capture its motion before any option uses it.
    if (!fitSettingOption(option.word))
      if (const OptionOutcome outcome = runPendingFit(state)) return outcome;
    return option.run(call);
  }
  return std::nullopt;
}

OptionOutcome walkDriverOptions(DriverState& state, int argc, char** argv) {
  const unsigned int count = argc > 0 ? static_cast<unsigned int>(argc) : 0;
  for (unsigned int i = 0; i < count; i++)
    if (const OptionOutcome outcome = runOptionWord(state, i, count, argv)) return outcome;
  return runPendingFit(state);
}

int finishDriverRun(DriverState& state) {
  // End of the run: the dataset dump, when an output was asked for.
  int status = 0;
  if ((state.datasetFormats.coco || state.datasetFormats.npz) && !state.convertToCSV)
    fprintf(stderr, "\033[33m--coco and --npz add to the dataset of --csv, which was not given: "
                    "they write nothing\n\033[0m");
  const std::string nothing =
      state.convertToSVG || state.convertToCSV ? nothingToWrite(state, true) : std::string();
  if (!nothing.empty()) {
    // No dataset file is made without rows: a header of no joints, or of a
    // capture that was never loaded, would refuse or misplace every later
    // capture appended to the dataset.
    fprintf(stderr, "\033[31mNo dataset written to %s: %s\n\033[0m", state.toSVGDirectory.c_str(),
            nothing.c_str());
    if (haltOnError(state.immediatelyHaltOnError, "Error while writing the dataset..")) status = 1;
  } else if (state.convertToSVG || state.convertToCSV) {
    filteringResults filterStats{};
    int endRunWithStatus = -1;
    int outputIncomplete = 0;
    state.datasetFormats.layout = state.layout ? &*state.layout : nullptr;
    state.datasetFormats.source = state.fromBVHFile;
    dumpBVHToSVGCSV(state.toSVGDirectory.c_str(), state.toCSVFilename.c_str(),
                    static_cast<int>(state.convertToSVG), static_cast<int>(state.convertToCSV),
                    static_cast<int>(state.useCSV_2D_Output),
                    static_cast<int>(state.useCSV_3D_Output),
                    static_cast<int>(state.useCSV_BVH_Output), &state.bvhMotion,
                    &state.renderingConfiguration, &filterStats, state.occlusions,
                    state.filterBehindCamera, state.filterIfAnyJointOutsideof2DFrame,
                    state.filterTopWeirdRandomSkeletons, 0, &endRunWithStatus,
                    &outputIncomplete, &state.datasetFormats, state.threads);
    // The dump's own result is not a failure of the run; only a stop it
    // asked for sets the status.
    if (endRunWithStatus >= 0) status = endRunWithStatus;
    // Rows or drawings that could not be written fail the run like any
    // other failed output.
    else if (outputIncomplete &&
             haltOnError(state.immediatelyHaltOnError, "Error while writing the dataset.."))
      status = 1;
  }
  return status;
}

int runDriverWalk(DriverState& state, int argc, char** argv) {
  if (const OptionOutcome outcome = walkDriverOptions(state, argc, argv)) return *outcome;
  const int status = finishDriverRun(state);
  bvh_free(&state.bvhMotion);
  return status;
}

int ossiformMain(int argc, char** argv) {
  auto state = std::make_unique<DriverState>();
  seedRandomGeneratorAtStart(state->randomSeeding);
  return runDriverWalk(*state, argc, argv);
}
