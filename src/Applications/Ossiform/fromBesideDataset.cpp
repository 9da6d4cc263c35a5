#include "Ossiform/fromBesideDataset.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>

#include "MotionCaptureLoader/edit/bvh_rename.h"
#include "MotionCaptureLoader/export/bvh_export.h"
#include "MotionCaptureLoader/export/csvDatasetHold.h"
#include "MotionCaptureLoader/import/bvhFramesArriving.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "Ossiform/heldStandardError.h"
#include "Ossiform/options.h"

namespace {

// The options that only set up the dump, with the words each takes (--csv
// with one of its kinds); they print nothing and set the same whatever ran
// before, so running them before the load and again where the walk reaches
// them is running them once.
struct dumpSetting {
  const char* word;
  unsigned int words;
};
constexpr dumpSetting kDumpSettings[] = {{"--nofilter", 0}, {"--csv", 3}};

// The kinds of --csv it takes without a word (any other one is warned about).
constexpr const char* kCSVKinds[] = {"2d", "3d", "bvh", "2d+bvh", "2d+3d", "all"};

const dumpSetting* dumpSettingAt(unsigned int i, unsigned int argc, char** argv) {
  for (const dumpSetting& setting : kDumpSettings) {
    if (std::strcmp(argv[i], setting.word) != 0 || i + setting.words >= argc) continue;
    if (std::strcmp(setting.word, "--csv") == 0 &&
        std::none_of(std::begin(kCSVKinds), std::end(kCSVKinds),
                     [&](const char* kind) { return std::strcmp(argv[i + 3], kind) == 0; }))
      return nullptr;
    return &setting;
  }
  return nullptr;
}

// Runs the settings that follow --from at `call`.
void applyFollowingSettings(const OptionCall& call) {
  for (unsigned int i = call.i + 2; i < call.argc;) {
    const dumpSetting* setting = dumpSettingAt(i, call.argc, call.argv);
    if (setting == nullptr) return;
    runOptionWord(call.state, i, call.argc, call.argv);
    i += setting->words + 1;
  }
}

}  // namespace

bool fromCanDumpBesideLoad(const OptionCall& call) {
  const DriverState& state = call.state;
  if (!call.has(1) || std::string_view(call.word(1)) == "-") return false;
  if (std::min(state.threads, blockWorkerPoolAvailableCores()) <= 1) return false;
  if (state.immediatelyHaltOnError != 0 || state.debug != 0) return false;
  // On a terminal the dump shows its progress as it goes, which standard
  // error held back for the dump beside the load could not: it comes after
  // the load there.
  if (::isatty(STDERR_FILENO) == 1) return false;
  if (state.bvhMotion.jointHierarchySize != 0 || !state.bvhMotion.motionValues.empty())
    return false;
  bool dumpAsked = false;
  for (unsigned int i = call.i + 2; i < call.argc;) {
    const dumpSetting* setting = dumpSettingAt(i, call.argc, call.argv);
    if (setting == nullptr) return false;
    dumpAsked = dumpAsked || std::strcmp(setting->word, "--csv") == 0;
    i += setting->words + 1;
  }
  return dumpAsked || state.convertToCSV != 0;
}

int fromLoadWithDumpBeside(OptionCall& call, BVH_LoadStatus* status, std::string& renameMessages) {
  DriverState& state = call.state;
  const char* const path = call.word(1);
  applyFollowingSettings(call);

  bvhFramesArriving arriving;
  csvDatasetHold hold;
  dumpBesideLoad dump;
  dump.arriving = &arriving;
  dump.hold = &hold;
  std::optional<heldStandardError> held;
  std::vector<BVH_Joint> loadedJoints;  // the joints as loaded, before their renaming
  bool renamed = false;
  off_t renameEnd = 0;
  bool dumped = false;
  std::string messages;
  int endRunWithStatus = -1;
  int outputIncomplete = 0;

  // The joints get their names before the motion is read, since the dump's
  // headers show them; the renaming's messages are held back with the dump's.
  const std::function<void()> afterHeader = [&] {
    held.emplace();
    if (!held->ok()) return;
    loadedJoints = state.bvhMotion.jointHierarchy;
    bvh_renameJointsForCompatibility(&state.bvhMotion);
    renamed = true;
    renameEnd = held->mark();
  };
  const std::function<void()> whileReading = [&] {
    if (renamed && arriving.waitForStart()) {
      // The capture's motion is the reader's again once the dump has ended.
      struct motionRead {
        bvhFramesArriving& arriving;
        ~motionRead() { arriving.release(); }
      } reading{arriving};
      dumpRunDataset(state, &endRunWithStatus, &outputIncomplete, &dump);
      dumped = true;
    }
    // The motion pass's messages come next, on standard error itself.
    if (held) messages = held->finish();
  };
  int loaded = 0;
  try {
    loaded = bvh_loadBVHHandingOverFrames(path, &state.bvhMotion, state.scaleWorld, status,
                                          state.threads, arriving, afterHeader, whileReading);
  } catch (...) {
    // Nothing further up catches a failure of the load or the dump, so
    // nothing would be unwound: standard error is put back (the held text
    // dropped, as when the dump is not kept) and the dataset's files taken
    // back here, before the failure goes on.
    held.reset();
    csvDatasetHoldTakeBack(hold);
    throw;
  }
  const BVH_MotionCapture& motion = state.bvhMotion;
  const bool whole = loaded && motion.numberOfFramesEncountered == motion.numberOfFrames;
  if (whole && renamed && dumped && !dump.abandoned && arriving.complete() &&
      csvDatasetHoldCommit(hold)) {
    const std::size_t split = std::min(messages.size(), static_cast<std::size_t>(renameEnd));
    renameMessages = messages.substr(0, split);
    state.dumpBesideLoad.kept = true;
    state.dumpBesideLoad.messages = messages.substr(split);
    state.dumpBesideLoad.endRunWithStatus = endRunWithStatus;
    state.dumpBesideLoad.outputIncomplete = outputIncomplete;
    return loaded;
  }
  csvDatasetHoldTakeBack(hold);
  if (renamed) state.bvhMotion.jointHierarchy = std::move(loadedJoints);
  return loaded;
}
