// The command-line walk: every word that names an option runs that option at
// once on the run's one motion capture, with the settings as they stand at
// that moment. The walk never skips the words that follow an option; they are
// read by the option and then visited (and ignored) like any other word.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/bvh_rendererConfiguration.h"
#include "MotionCaptureLoader/export/bvh_export.h"
#include "MotionCaptureLoader/keypoints/keypointLayout.h"
#include "PThreadWorkerPool/blockWorkerPool.h"
#include "Ossiform/fitRequest.h"
#include "Ossiform/randomSeed.h"

// Everything the options read and change during one run.
struct DriverState {
  unsigned int immediatelyHaltOnError = 0;
  std::string fromBVHFile = "Motions/example.bvh";
  std::string toSceneFileTRI = "Scenes/bvhTRI.conf";
  std::string toSVGDirectory = "tmp/";
  std::string toCSVFilename = "data.csv";
  unsigned int convertToSVG = 0;
  unsigned int convertToCSV = 0;
  unsigned int useCSV_2D_Output = 1;
  unsigned int useCSV_3D_Output = 1;
  unsigned int useCSV_BVH_Output = 1;
  unsigned int occlusions = 0;
  dumpDatasetFormats datasetFormats;  // --coco, --npz
  float scaleWorld = 1.0f;
  unsigned int debug = 0;  // the loads of --from trace the reader's work
  unsigned int multiThreaded = 0;
  // Threads of the loads and of the dataset dump; the outputs are the same
  // for any number.
  unsigned int threads = blockWorkerPoolAvailableCores();
  unsigned int filterBehindCamera = 1;
  unsigned int filterIfAnyJointOutsideof2DFrame = 1;
  unsigned int filterTopWeirdRandomSkeletons = 1;
  std::optional<keypointLayout> layout;  // --layout: the keypoints of the 2D and 3D files
  BVH_MotionCapture bvhMotion;
  BVH_RendererConfiguration renderingConfiguration = bvh_defaultRendererConfiguration();
  RandomSeeding randomSeeding;  // how the random generator is (re)seeded
  // The file of the latest --from when its load failed (empty after a load
  // that succeeded): the capture then holds nothing of it, and the writers
  // of the capture write nothing.
  std::string failedLoad;
  FitRequest fit;               // --fit2D and its settings
  // The dataset dump made beside the load of --from (fromBesideDataset.h),
  // when it was kept: its messages, to be written where the dump comes, and
  // how it ended.
  struct {
    bool kept = false;
    std::string messages;
    int endRunWithStatus = -1;
    int outputIncomplete = 0;
  } dumpBesideLoad;
  // Operations that failed while the run went on (an error block, a failed
  // load, an output that could not be written): any of them ends the run
  // with status 1.
  unsigned int failedOperations = 0;
  // Words that looked like options but named none: any of them ends the run
  // with status 2.
  unsigned int unknownOptions = 0;
};

// The exit statuses of a run.
inline constexpr int kStatusDone = 0;         // every operation did its work
inline constexpr int kStatusFailed = 1;       // a stop, or an operation that failed
inline constexpr int kStatusCommandLine = 2;  // no words at all, or an unknown option

// What an option hands back to the walk: nothing to go on, or the status the
// run ends with.
using OptionOutcome = std::optional<int>;

// One option being run: the words around it and the run's state.
struct OptionCall {
  DriverState& state;
  unsigned int i;     // position of the option word
  unsigned int argc;  // number of words, the program name included
  char** argv;
  // The counted list of names, for an option whose row declares one; the walk
  // has checked that all of its words are on the command line.
  std::span<const char* const> names = {};
  // True when the k-th word after the option exists (unsigned comparison).
  bool has(unsigned int k) const { return i + k < argc && i + k >= i; }
  const char* word(unsigned int k) const { return argv[i + k]; }
  // The number of word k, read leniently; a word that is not wholly a number
  // (or is "inf" or "nan") is read all the same, with one warning that names
  // the option, the word and what it is read as.
  int integer(unsigned int k) const;
  float real(unsigned int k) const;
  float position(unsigned int k) const;
  // The words already warned about (bit k - 1 for word k up to 64).
  mutable std::uint64_t numberWarnings = 0;
};

// The tasks --help and the option reference group the options by, in the
// order they are shown.
enum class OptionGroup {
  loadSave,
  selectEdit,
  augment,
  filter,
  merge,
  datasetOutput,
  inverseKinematics,
  camera,
  runControl,
};
inline constexpr OptionGroup kOptionGroups[] = {
    OptionGroup::loadSave,
    OptionGroup::selectEdit,
    OptionGroup::augment,
    OptionGroup::filter,
    OptionGroup::merge,
    OptionGroup::datasetOutput,
    OptionGroup::inverseKinematics,
    OptionGroup::camera,
    OptionGroup::runControl,
};

// A counted list of names among an option's words: word `countWord` holds the
// count N and the N names are the words right after word `namesAfter`. A
// countWord of 0 means the option takes no such list.
struct CountedList {
  unsigned int countWord = 0;
  unsigned int namesAfter = 0;
};
inline constexpr CountedList kNoList{};

// One row of the option table. The walk checks the words a row declares
// before it runs the option: first that the `needs` fixed words exist, then,
// with the count read, that the last name of the list exists; too few words
// end the run with the incorrect-arguments stop.
struct DriverOption {
  const char* word;
  OptionGroup group;
  int needs;          // fixed words that must follow; -1 when the walk checks none
  CountedList list;   // the counted list of names, when the option takes one
  const char* words;  // the following words, for --help
  const char* help;   // what the option does, for --help
  OptionOutcome (*run)(OptionCall& call);
};

// All options in the order the walk tests them.
std::span<const DriverOption> driverOptions();

// Writes the framed error block; 1 when the halting switch ends the run
// (the caller then ends it with status 1).
int haltOnError(unsigned int haltingSwitch, const char* message);
// haltOnError with the run's switch, as an outcome for the walk; the failure
// counts for the exit status.
OptionOutcome optionFailed(DriverState& state, const char* message);
// A failure that writes no error block (the operation wrote its own
// message), counted for the exit status.
void countFailure(DriverState& state);
// Why the capture has nothing to write, or an empty text when it has: the
// load that failed, or, when `wholeCaptureNeeded`, a capture without joints or
// frames.
std::string nothingToWrite(const DriverState& state, bool wholeCaptureNeeded);
// Writes the incorrect-arguments message; returns the status 1 to end with.
int incorrectArguments();
// The same, followed by one line naming the option, the words it needs and
// how many it got.
int incorrectArguments(const DriverOption& option, std::uint64_t needs, unsigned int got);
// The same for a counted list whose count word is negative.
int incorrectCount(const DriverOption& option, const char* count);
void printCallingParameters(int argc, char** argv);
// The message for a list file of a one-shot option that could not be read
// (`error` the errno of the attempt, 0 when unknown).
void reportUnreadableList(const char* filename, int error);
// With `failedLoads` given, it receives the number of listed files that could
// not be loaded (each named with the reason on standard error).
int testMultipleLoad(const char* filename, unsigned int* failedLoads = nullptr);

// One step of the walk: when word i names an option, checks the words its row
// declares and runs it. Nothing to go on with, or the status the run ends
// with (the incorrect-arguments stop among them).
OptionOutcome runOptionWord(DriverState& state, unsigned int i, unsigned int argc, char** argv);
// Walks the words (argv[0] is the program name) over `state`: the status the
// run ends with when an option ended it (the capture is then left as it is),
// nothing when the walk went past the last word.
OptionOutcome walkDriverOptions(DriverState& state, int argc, char** argv);
// The run's dataset dump (the drawings and rows of --svg and --csv) of the
// loaded capture with the run's settings; `besideLoad` when it is made while
// the capture is still being read.
void dumpRunDataset(DriverState& state, int* endRunWithStatus, int* outputIncomplete,
                    dumpBesideLoad* besideLoad = nullptr);
// The end of a run whose walk went past the last word: the dataset dump, when
// an output was asked for; returns the exit status. The capture is kept.
int finishDriverRun(DriverState& state);
// The exit status of a run that would end with `status`: a run that would
// end with 0 ends with 2 after an unknown option, else with 1 after a failed
// operation.
int runStatus(const DriverState& state, int status);
// The walk, then the end of the run and the release of the capture; returns
// the exit status.
int runDriverWalk(DriverState& state, int argc, char** argv);
// The whole program: seeding, defaults, the walk. Without any word it only
// writes the usage line and ends with status 2.
int ossiformMain(int argc, char** argv);
