#include "Ossiform/driver.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string_view>
#include <vector>

#include "MotionCaptureLoader/edit/bvh_rename.h"
#include "MotionCaptureLoader/export/bvh_export.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "Ossiform/commandLineNumbers.h"
#include "TrajectoryParser/InputParser_C.h"
#include "Ossiform/options.h"

namespace {

// Whether `word` is wholly one number of the kind asked for; "inf" and
// "nan", which the lenient rule reads as 0, are not.
bool isWholeNumber(const char* word, bool real) {
  return word != nullptr && InputParser_IsWholeNumber(word, real);
}

// Warns once per word of the call.
void warnAboutNumber(const OptionCall& call, unsigned int k, bool real, double readAs) {
  if (isWholeNumber(call.word(k), real)) return;
  const std::uint64_t bit = k >= 1 && k <= 64 ? std::uint64_t{1} << (k - 1) : 0;
  if (bit != 0 && (call.numberWarnings & bit) != 0) return;
  call.numberWarnings |= bit;
  fprintf(stderr, "\033[33m%s: the word %s is not %s number; it is read as %g\n\033[0m",
          call.word(0), call.word(k), real ? "a" : "a whole", readAs);
}

}  // namespace

int OptionCall::integer(unsigned int k) const {
  const int value = commandLineInteger(word(k));
  warnAboutNumber(*this, k, false, value);
  return value;
}
float OptionCall::real(unsigned int k) const {
  const float value = commandLineReal(word(k));
  warnAboutNumber(*this, k, true, value);
  return value;
}
float OptionCall::position(unsigned int k) const {
  warnAboutNumber(*this, k, true, InputParser_RealRuleDouble(word(k)));
  return commandLinePosition(word(k));
}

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

void countFailure(DriverState& state) {
  if (state.failedOperations < UINT32_MAX) state.failedOperations++;
}

OptionOutcome optionFailed(DriverState& state, const char* message) {
  countFailure(state);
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

int incorrectArguments(const DriverOption& option, std::uint64_t needs, unsigned int got) {
  incorrectArguments();
  fprintf(stderr, "\033[31m%s needs %llu word%s", option.word,
          static_cast<unsigned long long>(needs), needs == 1 ? "" : "s");
  if (option.words != nullptr && option.words[0] != 0) fprintf(stderr, " (%s)", option.words);
  fprintf(stderr, ", got %u\n\033[0m", got);
  return 1;
}

int incorrectCount(const DriverOption& option, const char* count) {
  incorrectArguments();
  fprintf(stderr, "\033[31m%s needs a count of 0 or more (%s), got %s\n\033[0m", option.word,
          option.words, count);
  return 1;
}

void reportUnreadableList(const char* filename, int error) {
  fprintf(stderr, "\033[31mCould not read the list file %s: %s\n\033[0m", filename,
          std::strerror(error != 0 ? error : EIO));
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
// On a refusal `needs` holds the words the list needs after the option (0
// when its count is missing or negative).
bool takeCountedList(OptionCall& call, const CountedList& list, std::uint64_t& needs) {
  needs = 0;
  if (!call.has(list.countWord)) return false;
  const int count = call.integer(list.countWord);
  if (count < 0) return false;
  needs = std::uint64_t{list.namesAfter} + static_cast<std::uint64_t>(count);
  const std::uint64_t last = std::uint64_t{call.i} + needs;
  if (last >= call.argc) return false;
  call.names = std::span<const char* const>(call.argv, call.argc)
                   .subspan(call.i + list.namesAfter + 1, static_cast<std::size_t>(count));
  return true;
}

}  // namespace

int testMultipleLoad(const char* filename, unsigned int* failedLoads) {
  if (failedLoads != nullptr) *failedLoads = 0;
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
    BVH_LoadStatus status;
    if (bvh_loadBVH(path, &capture, 1.0f, &status)) {
      fprintf(stderr, "Loaded file `%s`\n", path);
      bvh_renameJointsForCompatibility(&capture);
      fprintf(stderr, "Did rename `%s`\n", path);
      bvh_free(&capture);
      fprintf(stderr, "Freed file `%s`\n", path);
    } else {
      // One line that names the file and why, as after --from.
      fprintf(stderr, "%s: %s\n", path, bvh_loadFailureText(status).c_str());
      if (failedLoads != nullptr && *failedLoads < UINT32_MAX) (*failedLoads)++;
    }
  }
  return 1;
}

OptionOutcome runOptionWord(DriverState& state, unsigned int i, unsigned int argc, char** argv) {
  for (const DriverOption& option : driverOptions()) {
    if (strcmp(argv[i], option.word) != 0) continue;
    OptionCall call{state, i, argc, argv};
    const unsigned int got = argc - i - 1;
    if (option.needs >= 0 && !call.has(static_cast<unsigned int>(option.needs)))
      return incorrectArguments(option, static_cast<std::uint64_t>(option.needs), got);
    std::uint64_t listNeeds = 0;
    if (option.list.countWord != 0 && !takeCountedList(call, option.list, listNeeds)) {
      if (call.has(option.list.countWord) && call.integer(option.list.countWord) < 0)
        return incorrectCount(option, call.word(option.list.countWord));
      return incorrectArguments(
          option, std::max(listNeeds, static_cast<std::uint64_t>(std::max(option.needs, 0))), got);
    }
    // A pending fit gives the capture its motion before any option uses it.
    if (!fitSettingOption(option.word))
      if (const OptionOutcome outcome = runPendingFit(state)) return outcome;
    return option.run(call);
  }
  return std::nullopt;
}

namespace {

// The number of edits that turn `a` into `b` (insertions, deletions and
// replacements of one character), for the names suggested for a mistyped
// option; option words are short.
std::size_t editDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); j++) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); i++) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); j++) {
      const std::size_t above = row[j];
      const std::size_t replace = diagonal + (a[i - 1] == b[j - 1] ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, replace});
      diagonal = above;
    }
  }
  return row[b.size()];
}

std::string lowerCase(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

// One warning for a word that looks like an option but names none, with the
// option names closest to it: letter case aside, a value given with '='
// aside, and at most a third of the word away.
void warnUnknownOption(const char* word) {
  const std::string_view typed(word);
  const std::string name = lowerCase(typed.substr(0, typed.find('=')));
  const std::size_t allowed = std::max<std::size_t>(2, name.size() / 3);
  std::size_t best = allowed + 1;
  std::vector<const char*> closest;
  for (const DriverOption& option : driverOptions()) {
    const std::size_t distance = editDistance(name, lowerCase(option.word));
    if (distance > best) continue;
    if (distance < best) closest.clear();
    best = distance;
    closest.push_back(option.word);
  }
  std::string text = "unknown option " + std::string(typed);
  if (closest.empty() || best > allowed) {
    text += "; --help lists the options";
  } else {
    text += "; did you mean ";
    for (std::size_t k = 0; k < closest.size(); k++) {
      if (k > 0) text += k + 1 == closest.size() ? " or " : ", ";
      text += closest[k];
    }
    text += "?";
  }
  fprintf(stderr, "\033[33m%s\n\033[0m", text.c_str());
}

// The position of the last word the option at `i` reads: its fixed words or
// its counted list; for an option the walk checks nothing, the words its row
// lists, or every remaining word when the list is open ("...").
std::uint64_t lastWordOf(const DriverOption& option, unsigned int i, unsigned int argc,
                         char** argv) {
  std::uint64_t span = option.needs >= 0 ? static_cast<std::uint64_t>(option.needs) : 0;
  if (option.list.countWord != 0 && std::uint64_t{i} + option.list.countWord < argc) {
    const int count = commandLineInteger(argv[i + option.list.countWord]);
    if (count > 0)
      span = std::max(span,
                      std::uint64_t{option.list.namesAfter} + static_cast<std::uint64_t>(count));
  }
  if (option.needs < 0 && option.list.countWord == 0) {
    const std::string_view words(option.words);
    if (words.find("...") != std::string_view::npos) return argc;
    std::uint64_t count = 0;
    bool inWord = false;
    for (const char c : words) {
      if (c != ' ' && !inWord) count++;
      inWord = c != ' ';
    }
    span = count;
  }
  return std::uint64_t{i} + span;
}

const DriverOption* optionNamed(const char* word) {
  for (const DriverOption& option : driverOptions())
    if (strcmp(word, option.word) == 0) return &option;
  return nullptr;
}

}  // namespace

OptionOutcome walkDriverOptions(DriverState& state, int argc, char** argv) {
  const unsigned int count = argc > 0 ? static_cast<unsigned int>(argc) : 0;
  // Words up to this position are read by an option before them.
  std::uint64_t readByAnOption = 0;
  for (unsigned int i = 0; i < count; i++) {
    const DriverOption* option = i > 0 ? optionNamed(argv[i]) : nullptr;
    if (option != nullptr) {
      readByAnOption = std::max(readByAnOption, lastWordOf(*option, i, count, argv));
    } else if (i > readByAnOption && strncmp(argv[i], "--", 2) == 0) {
      warnUnknownOption(argv[i]);
      if (state.unknownOptions < UINT32_MAX) state.unknownOptions++;
    }
    if (const OptionOutcome outcome = runOptionWord(state, i, count, argv)) return outcome;
  }
  return runPendingFit(state);
}

void dumpRunDataset(DriverState& state, int* endRunWithStatus, int* outputIncomplete,
                    dumpBesideLoad* besideLoad) {
  filteringResults filterStats{};
  state.datasetFormats.layout = state.layout ? &*state.layout : nullptr;
  state.datasetFormats.source = state.fromBVHFile;
  dumpBVHToSVGCSV(state.toSVGDirectory.c_str(), state.toCSVFilename.c_str(),
                  static_cast<int>(state.convertToSVG), static_cast<int>(state.convertToCSV),
                  static_cast<int>(state.useCSV_2D_Output),
                  static_cast<int>(state.useCSV_3D_Output),
                  static_cast<int>(state.useCSV_BVH_Output), &state.bvhMotion,
                  &state.renderingConfiguration, &filterStats, state.occlusions,
                  state.filterBehindCamera, state.filterIfAnyJointOutsideof2DFrame,
                  state.filterTopWeirdRandomSkeletons, 0, endRunWithStatus, outputIncomplete,
                  &state.datasetFormats, state.threads, besideLoad);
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
    if (optionFailed(state, "Error while writing the dataset..")) status = 1;
  } else if (state.dumpBesideLoad.kept) {
    // Made beside the load of --from: what it wrote comes here.
    fwrite(state.dumpBesideLoad.messages.data(), 1, state.dumpBesideLoad.messages.size(), stderr);
    if (state.dumpBesideLoad.endRunWithStatus >= 0)
      status = state.dumpBesideLoad.endRunWithStatus;
    else if (state.dumpBesideLoad.outputIncomplete &&
             optionFailed(state, "Error while writing the dataset.."))
      status = 1;
  } else if (state.convertToSVG || state.convertToCSV) {
    int endRunWithStatus = -1;
    int outputIncomplete = 0;
    dumpRunDataset(state, &endRunWithStatus, &outputIncomplete);
    // The dump's own result is not a failure of the run; only a stop it
    // asked for sets the status.
    if (endRunWithStatus >= 0) status = endRunWithStatus;
    // Rows or drawings that could not be written fail the run like any
    // other failed output.
    else if (outputIncomplete && optionFailed(state, "Error while writing the dataset.."))
      status = 1;
  }
  return status;
}

int runStatus(const DriverState& state, int status) {
  if (status != kStatusDone) return status;
  if (state.unknownOptions != 0) return kStatusCommandLine;
  if (state.failedOperations != 0) return kStatusFailed;
  return kStatusDone;
}

int runDriverWalk(DriverState& state, int argc, char** argv) {
  if (const OptionOutcome outcome = walkDriverOptions(state, argc, argv))
    return runStatus(state, *outcome);
  const int status = finishDriverRun(state);
  bvh_free(&state.bvhMotion);
  return runStatus(state, status);
}

int ossiformMain(int argc, char** argv) {
  if (argc <= 1) {
    fprintf(stderr, "Usage: ossiform [options]; ossiform --help lists them\n");
    return kStatusCommandLine;
  }
  auto state = std::make_unique<DriverState>();
  seedRandomGeneratorAtStart(state->randomSeeding);
  return runDriverWalk(*state, argc, argv);
}
