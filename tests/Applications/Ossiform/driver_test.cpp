// The command-line walk, end to end: the built program is run on small
// fixtures and its standard output, standard error and exit status compared
// exactly. Settings that leave no trace in the output are checked on the
// driver's state, option by option.
#include "Ossiform/driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Ossiform/options.h"
#include "support/test_support.h"

using ossiform_test::framedError;

namespace {

namespace fs = std::filesystem;

// The figures here feed the expected texts below. The root offset 3 4 0 gives length 5.00 and the
// end site's 0 2 0 gives 2.00. Three frames of six channels make 18 values, which at 4 bytes each
// are the 72 bytes of kTinyLoad. A change here has to be carried into kTinyLoad, kTinyReport and
// the frame and value counts of the DriverSettings tests.
const char* const kTinyBVH =
    "HIERARCHY\n"
    "ROOT Hips\n{\n"
    "OFFSET 3 4 0\n"
    "CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
    "End Site\n{\nOFFSET 0 2 0\n}\n"
    "}\n"
    "MOTION\n"
    "Frames: 3\n"
    "Frame Time: 0.04\n"
    "1 2 3 4 5 6\n"
    "7 8 9 10 11 12\n"
    "13 14 15 16 17 18\n";

// Standard error of loading tiny.bvh, before the name normalization.
const std::string kTinyLoad =
    "\033[32mFast BVH parser revealed 2 joints / 6 motion fields\n\033[0m"
    "\nNumber of Values Per Frame: 6\n"
    "Allocating 72 bytes of memory to hold BVH motions \n"
    "Frames: 3(3) / Frame Time : 0.0400\n";
// The count covers the root only: the report keeps the end site as EndSite_Hips. A second --from
// that cannot open its file prints this line again, because the normalization then runs over the
// capture already in the state.
const std::string kTinyRename =
    "Renamed 1 joints for easier compatibility with different armature names..\n";

// --print of tiny.bvh after the normalization renamed Hips to hip.
const std::string kTinyReport =
    "\n\n\nPrinting BVH dataset..\n"
    "___________________________________\n"
    "\033[32mJoint 0 - hip/hip \033[0m | Parent 0 - hip \n"
    "Has 6 channels - Rotation Order: ZXY \n\033[0m"
    "Xposition Yposition Zposition Zrotation Xrotation Yrotation \n"
    "Length : 5.00\n"
    "Offset : 3.00000 4.00000 0.00000 \n"
    "isRoot 1 - isEndSite 0 - hasEndSite 1\n"
    "hasQuaternion 0 - hasRodrigues 0 - hasPosition 1\n"
    "level 0\n"
    "----------------------------------\n"
    "___________________________________\n"
    "\033[32mJoint 1 - EndSite_Hips/endsite_hips \033[0m | Parent 0 - hip \n"
    "Has no channels\n"
    "Length : 2.00\n"
    "Offset : 0.00000 2.00000 0.00000 \n"
    "isRoot 0 - isEndSite 1 - hasEndSite 0\n"
    "hasQuaternion 0 - hasRodrigues 0 - hasPosition 0\n"
    "level 1\n"
    "----------------------------------\n"
    "Motion data\n"
    "___________________________________\n"
    "Number of values per frame : 6 \n"
    "Loaded motion frames : 3 \n"
    "Frame time : 0.04000000 \n"
    "___________________________________\n";

// Loading eleven.bvh, whose root declares more channels than a joint holds.
const std::string kElevenLoad =
    "\033[32mFast BVH parser revealed 1 joints / 11 motion fields\n\033[0m"
    "\033[31mSpecified joint has too many channels (has 11, max is 11) and cannot be "
    "handled!\n\033[0m"
    "\033[31mBUG: We allocated more memory than what was needed for values hierarchy..\n\033[0m"
    "\033[31mused 0 vs allocated 11 ..\n\033[0m"
    "\nNumber of Values Per Frame: 0\n";
// The joint read before the failure stays in the state, so --print still shows it: its name is
// there, but it has no channels, no length and no frames.
const std::string kElevenReport =
    "\n\n\nPrinting BVH dataset..\n"
    "___________________________________\n"
    "\033[32mJoint 0 - a/a \033[0m | Parent 0 - a \n"
    "Has no channels\n"
    "Length : 0.00\n"
    "Offset : 0.00000 0.00000 0.00000 \n"
    "isRoot 1 - isEndSite 0 - hasEndSite 0\n"
    "hasQuaternion 0 - hasRodrigues 0 - hasPosition 0\n"
    "level 0\n"
    "----------------------------------\n"
    "Motion data\n"
    "___________________________________\n"
    "Number of values per frame : 0 \n"
    "Loaded motion frames : 0 \n"
    "Frame time : 0.00000000 \n"
    "___________________________________\n";

// With no joint in the state the report goes straight to the motion part. This is what --print
// gives before the first load and after a first load whose file could not be opened.
const std::string kEmptyReport =
    "\n\n\nPrinting BVH dataset..\n"
    "Motion data\n"
    "___________________________________\n"
    "Number of values per frame : 0 \n"
    "Loaded motion frames : 0 \n"
    "Frame time : 0.00000000 \n"
    "___________________________________\n";

// What follows this text depends on the halt switch: without it the run goes on to the
// normalization, with it kHalting comes next and no rename line is printed.
const std::string kLoadFailed = framedError("Error loading bvh file..");
// The normalization runs even after a failed load. This is its message when no earlier capture is
// there to work on.
const std::string kEmptyRename = "Cannot rename joints of empty bvh hierarchy\n";
const std::string kHalting = "\033[31mHalting because of --haltonerror switch\n\033[0m";
// The line a failed --from adds after every other message of the load.
const std::string kMissing = "missing.bvh: No such file or directory\n";
const std::string kElevenReason =
    "eleven.bvh: malformed at line 4: CHANNELS declares 11 channels, a joint has at most 10\n";
// incorrectArguments() writes this part alone. In a whole run the line built by named() follows
// it.
const std::string kIncorrect = "\033[31mIncorrect number of arguments.. \n\033[0m";
// The line after the incorrect-arguments message that names the option.
std::string named(const std::string& line) { return "\033[31m" + line + "\n\033[0m"; }
// Same framing as named(), in yellow instead of red. The colour reset stands after the newline,
// which matters because the texts are compared byte for byte.
std::string warning(const std::string& line) { return "\033[33m" + line + "\n\033[0m"; }

// The files every run finds in its working directory.
fs::path makeRunDirectory() {
  // The directory belongs to the caller, which removes it when its test is done. EndToEndRuns
  // counts the files made here, so another fixture changes that count.
  const fs::path dir = ossiform_test::makeScratchDirectory("driver");
  ossiform_test::writeFile(dir / "tiny.bvh", kTinyBVH);
  // The entry that cannot be opened and the blank line stand between two good ones, so the
  // expected output shows that the list is read to its end after a failure. The blank line counts
  // as an entry with an empty name.
  ossiform_test::writeFile(dir / "crlf.list", "tiny.bvh\r\nmissing.bvh\r\n\r\ntiny.bvh\r\n");
  // The single entry is spelled like an option, to show that --testmultiple opens it as a file and
  // does not run it.
  ossiform_test::writeFile(dir / "options.list", "--print\n");
  // The header declares 11 channels and the frame line carries 11 values, so the only thing wrong
  // with the file is that the count is above the 10 a joint can hold.
  ossiform_test::writeFile(dir / "eleven.bvh",
                           "HIERARCHY\nROOT a\n{\nCHANNELS 11 Xposition Yposition Zposition "
                           "Xposition Yposition Zposition Xposition Yposition Zposition "
                           "Xposition Yposition\n}\nMOTION\nFrames: 1\nFrame Time: 1\n"
                           "1 2 3 4 5 6 7 8 9 10 11\n");
  return dir;
}

// Messages of one list entry that loads: it is announced, loaded, renamed and freed before the
// next one starts. The argument only fills in the name, while the load text is fixed, so this fits
// no file but tiny.bvh.
std::string testMultipleOf(const std::string& file) {
  return "Next file is `" + file + "`\n" + kTinyLoad + "Loaded file `" + file + "`\n" +
         kTinyRename + "Did rename `" + file + "`\n" + "Freed file `" + file + "`\n";
}

// One run of the program and all it must leave behind. The words exclude the program name, and
// each is passed as one argument, so "a b" stays a single word.
struct RunCase {
  const char* name;
  std::vector<std::string> words;
  std::string out;
  std::string err;
  // In the table, 0 is a run without errors, even if it printed a warning such as that of --scale;
  // 1 is a failed load or list, or an option short of words; 2 is a run without words or with an
  // unknown option.
  int status;
};

// Many cases rest on the walk going from left to right, one word at a time. A --print before
// --from therefore reports an empty state, and in "--from --print" the second word is first taken
// as a file name and then run as an option. Among the unknown words, "hello", "-print" and "5"
// draw no warning; those named all start with two dashes.
std::vector<RunCase> runCases() {
  return {
      {"no words", {}, "", "Usage: ossiform [options]; ossiform --help lists them\n", 2},
      {"load then print", {"--from", "tiny.bvh", "--print"}, kTinyReport, kTinyLoad + kTinyRename, 0},
      {"print before load", {"--print", "--from", "tiny.bvh"}, kEmptyReport,
       kTinyLoad + kTinyRename, 0},
      {"print twice around a load", {"--print", "--from", "tiny.bvh", "--print"},
       kEmptyReport + kTinyReport, kTinyLoad + kTinyRename, 0},
      {"--from as the last word", {"--print", "--from"}, kEmptyReport,
       kIncorrect + named("--from needs 1 word (FILE), got 0"), 1},
      {"--scale as the last word", {"--scale"}, "",
       kIncorrect + named("--scale needs 1 word (S), got 0"), 1},
      {"--maxFrames as the last word", {"--from", "tiny.bvh", "--maxFrames"}, "",
       kTinyLoad + kTinyRename + kIncorrect + named("--maxFrames needs 1 word (N), got 0"), 1},
      {"--testmultiple as the last word", {"--testmultiple"}, "",
       kIncorrect + named("--testmultiple needs 1 word (LIST), got 0"), 1},
      {"a failing load goes on and fails the run", {"--from", "missing.bvh", "--print"},
       kEmptyReport, kLoadFailed + kEmptyRename + kMissing, 1},
      {"a failing load after --haltonerror stops",
       {"--haltonerror", "--from", "missing.bvh", "--print"}, "",
       kLoadFailed + kHalting + kMissing, 1},
      {"--haltonerror after the failing load does not stop",
       {"--from", "missing.bvh", "--haltonerror", "--print"}, kEmptyReport,
       kLoadFailed + kEmptyRename + kMissing, 1},
      {"a file that cannot be opened leaves the earlier capture to the normalization",
       {"--from", "tiny.bvh", "--from", "missing.bvh"}, "",
       kTinyLoad + kTinyRename + kLoadFailed + kTinyRename + kMissing, 1},
      // A header the model cannot hold fails the load; the run goes on.
      {"a header the model cannot hold", {"--from", "eleven.bvh", "--print"},
       kElevenReport, kElevenLoad + framedError("Error loading bvh file..") + kElevenReason, 1},
      {"a header the model cannot hold after --haltonerror",
       {"--haltonerror", "--from", "eleven.bvh", "--print"}, "",
       kElevenLoad + framedError("Error loading bvh file..") + kHalting + kElevenReason, 1},
      // Words that look like options but name none are each named once, with
      // the closest option names, and end the run with status 2; the walk
      // goes on. Words an option reads are no such mistake.
      {"unknown words are ignored and named",
       {"hello", "--PRINT", "-print", "--from=tiny.bvh", "--unknown", "5", "--from", "tiny.bvh",
        "--set", "0", "--1"},
       "",
       warning("unknown option --PRINT; did you mean --print?") +
           warning("unknown option --from=tiny.bvh; did you mean --from?") +
           warning("unknown option --unknown; --help lists the options") + kTinyLoad +
           kTinyRename + warning("--set: the word --1 is not a number; it is read as 0"),
       2},
      {"several close names", {"--fromm", "--Print"}, "",
       warning("unknown option --fromm; did you mean --from?") +
           warning("unknown option --Print; did you mean --print?"),
       2},
      {"an option word as an option's argument also runs", {"--from", "--print"}, kEmptyReport,
       kLoadFailed + kEmptyRename + "--print: No such file or directory\n", 1},
      {"--printparams",
       {"--printparams", "a b", "--from"}, "",
       std::string("Utility was called using following parameters :\n ") + OSSIFORM_BINARY +
           " --printparams a b --from\n" + kIncorrect + named("--from needs 1 word (FILE), got 0"),
       1},
      {"--testmultiple with CRLF ends and a missing file ends the run",
       {"--testmultiple", "crlf.list", "--print"}, "",
       testMultipleOf("tiny.bvh") + "Next file is `missing.bvh`\n" + kMissing +
           "Next file is ``\n" + ": No such file or directory\n" + testMultipleOf("tiny.bvh"),
       1},
      {"--testmultiple on a missing list ends with 1",
       {"--testmultiple", "nothing.list", "--print"}, "",
       "\033[31mCould not read the list file nothing.list: No such file or directory\n\033[0m", 1},
      {"--testmultiple takes list entries as file names only",
       {"--testmultiple", "options.list"}, "",
       "Next file is `--print`\n--print: No such file or directory\n", 1},
      {"--version", {"--version", "--print"}, std::string("ossiform ") + OSSIFORM_VERSION + "\n", "",
       0},
      // --scale is recorded and applied by no computation: it says so.
      {"settings before a load", {"--mt", "--debug", "--scale", "0.01", "--maxFrames", "0"}, "",
       warning("--scale only records 0.01 in the captures loaded after it; no computation applies "
               "it, so no output changes. To convert the units of a capture, use --units"),
       0},
  };
}

TEST(DriverWalk, EndToEndRuns) {
  const fs::path dir = makeRunDirectory();
  // All cases share one directory, so a file left behind by any of them shows up in the count
  // after the loop.
  for (const RunCase& c : runCases()) {
    SCOPED_TRACE(c.name);
    const ossiform_test::ProgramResult result = ossiform_test::runOssiform(c.words, dir);
    EXPECT_EQ(result.status, c.status);
    // The two streams are compared separately, so the table fixes the order within each stream but
    // not how they interleave.
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
  }
  // Nothing but the fixtures is left in the working directory.
  unsigned int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    (void)entry;
    files++;
  }
  // The four are tiny.bvh, crlf.list, options.list and eleven.bvh. The iterator does not descend,
  // but a stray subdirectory would still count as one entry.
  EXPECT_EQ(files, 4u);
  fs::remove_all(dir);
}

// --help ends the run: the --print after it must leave no report, and the status stays 0.
TEST(DriverWalk, HelpListsEveryOptionOnStandardOutput) {
  const fs::path dir = makeRunDirectory();
  const ossiform_test::ProgramResult help = ossiform_test::runOssiform({"--help", "--print"}, dir);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  // Searching backwards from position 0 can match only at the very start, so this checks a prefix.
  EXPECT_EQ(help.out.rfind("Usage: ossiform [options]\n", 0), 0u) << help.out;
  // The expected lines come from the option table itself, so a new row is covered without touching
  // this test. An option that takes no words still has the space after its name, as in "  --mt "
  // before the newline.
  for (const DriverOption& option : driverOptions()) {
    EXPECT_NE(help.out.find(std::string("  ") + option.word + " " + option.words + "\n"),
              std::string::npos)
        << option.word;
  }
  EXPECT_EQ(help.out.find("Printing BVH dataset"), std::string::npos);
  const ossiform_test::ProgramResult h = ossiform_test::runOssiform({"-h"}, dir);
  EXPECT_EQ(h.status, 0);
  EXPECT_EQ(h.out, help.out);
  fs::remove_all(dir);
}

// The walk sets the debug flag when it reaches the word, so --debug has to stand before --from to
// trace that load.
TEST(DriverWalk, DebugTracesTheHeaderPass) {
  const fs::path dir = makeRunDirectory();
  const ossiform_test::ProgramResult traced =
      ossiform_test::runOssiform({"--debug", "--from", "tiny.bvh"}, dir);
  EXPECT_EQ(traced.status, 0);
  // Each fragment is searched for on its own, so their order in the trace is not checked. The
  // digit at the braces is the nesting level: 0 for the root and 1 for its end site.
  for (const char* trace : {"-R--Hips--{0-", "-C(6)-\nJOINT 0 (Hips) : #0 Xposition=0 #1 Yposition=1 ",
                            "#5 Yrotation=5 \n", "-E--S-", "-{1-", "-1}-", "-0}-"})
    EXPECT_NE(traced.err.find(trace), std::string::npos) << trace << "\nin:\n" << traced.err;
  // Without --debug there is no trace, and --debug after a load traces nothing of it.
  const ossiform_test::ProgramResult late =
      ossiform_test::runOssiform({"--from", "tiny.bvh", "--debug"}, dir);
  EXPECT_EQ(late.err, kTinyLoad + kTinyRename);
  fs::remove_all(dir);
}

// ---------------------------------------------------------------------------
// Settings seen on the driver's state

// Runs the named option at position i of `words` (words[0] is the program).
OptionOutcome runOption(DriverState& state, std::vector<std::string>& words, unsigned int i) {
  // The pointers lead into the strings of `words`, which must not be resized or changed while the
  // option runs. No null pointer closes the array, so the count in the call is its only bound.
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  for (const DriverOption& option : driverOptions()) {
    if (std::strcmp(option.word, words[i].c_str()) != 0) continue;
    OptionCall call{state, i, static_cast<unsigned int>(words.size()), argv.data()};
    // A negative `needs` skips the check, and it has to be tested before the cast, which would
    // turn -1 into a huge count. A failed check is recorded, but the option still runs.
    EXPECT_TRUE(option.needs < 0 || call.has(static_cast<unsigned int>(option.needs)));
    return option.run(call);
  }
  ADD_FAILURE() << "no option " << words[i];
  // This only satisfies the return type; the failure is already recorded, and walk() ignores the
  // outcome.
  return 1;
}

// Runs every option word of `words` in order, as the walk does, without the
// end of the run (which releases the capture).
void walk(DriverState& state, std::vector<std::string> words) {
  // The program name takes index 0, so positions match those of a real argument array and the loop
  // can start at 1.
  words.insert(words.begin(), "ossiform");
  // Captured and then dropped, so that load messages do not fill the test log. The tests using
  // walk() look at the state alone.
  testing::internal::CaptureStderr();
  // The index moves on by one word, not past the words an option has read. A file name or number
  // in between matches no row and is passed over.
  for (unsigned int i = 1; i < words.size(); i++) {
    for (const DriverOption& option : driverOptions())
      if (words[i] == option.word) runOption(state, words, i);
  }
  testing::internal::GetCapturedStderr();
}

// These tests call the options inside the test process rather than starting the program, which
// lets them look at DriverState. Each test gets its own directory.
class DriverSettings : public testing::Test {
 protected:
  void SetUp() override {
    dir = makeRunDirectory();
    // The directory is part of the name because the test process, unlike a started program, does
    // not work inside it.
    tiny = (dir / "tiny.bvh").string();
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
  std::string tiny;
};

TEST_F(DriverSettings, DefaultsOfARun) {
  DriverState state;
  // The state names a default file, yet the hierarchy size of 0 below shows that making a state
  // loads nothing.
  EXPECT_EQ(state.fromBVHFile, "Motions/example.bvh");
  EXPECT_EQ(state.scaleWorld, 1.0f);
  EXPECT_EQ(state.immediatelyHaltOnError, 0u);
  EXPECT_EQ(state.multiThreaded, 0u);
  EXPECT_EQ(state.bvhMotion.jointHierarchySize, 0u);
  EXPECT_EQ(state.debug, 0u);
}

TEST_F(DriverSettings, ScaleReachesOnlyTheLoadsAfterIt) {
  DriverState before;
  walk(before, {"--scale", "0.01", "--from", tiny});
  // The f suffix matters: 0.01 as a float differs from 0.01 as a double, so an exact comparison
  // with the double would fail.
  EXPECT_EQ(before.bvhMotion.scaleWorld, 0.01f);
  EXPECT_EQ(before.fromBVHFile, tiny);

  DriverState after;
  walk(after, {"--from", tiny, "--scale", "0.01"});
  // The capture takes the scale at the moment it is loaded. The later --scale changes the state,
  // checked next, and leaves the capture at 1.
  EXPECT_EQ(after.bvhMotion.scaleWorld, 1.0f);
  EXPECT_EQ(after.scaleWorld, 0.01f);

  DriverState lenient;
  walk(lenient, {"--scale", "2.5cm", "--from", tiny});
  // The number is read up to the first character that cannot belong to it, so "2.5cm" counts as
  // 2.5.
  EXPECT_EQ(lenient.bvhMotion.scaleWorld, 2.5f);
}

// The fixture has three frames. "5" is not smaller, and "0", "-1" and "x" ask for no usable count,
// so all of these leave 3. "1e3" gives 1 because the exponent is not read, and a leading space or
// plus sign is accepted.
TEST_F(DriverSettings, MaxFramesCutsOnlyToASmallerNonZeroCount) {
  struct Case {
    const char* word;
    unsigned int frames;
  };
  // The count is the longest numeric prefix of its word: "1.5" is 1 where
  // collecting every digit would give 15, "0x2" is 0 (no cut) where it would
  // give 2, "2-" is 2 where it would give -2.
  const Case cases[] = {{"0", 3},    {"5", 3},   {"3", 3},   {"2", 2},  {"1", 1},
                        {"-1", 3},   {"x", 3},   {"1.5", 1}, {"1e3", 1}, {"0x2", 3},
                        {"2-", 2},   {"+2", 2},  {" 2", 2},  {"2abc", 2}, {"1 9", 1}};
  for (const Case& c : cases) {
    // A fresh state for each case, since a cut made by one would lower the count the next one
    // starts from.
    DriverState state;
    // --maxFrames comes after --from because it cuts the capture already loaded.
    walk(state, {"--from", tiny, "--maxFrames", c.word});
    EXPECT_EQ(state.bvhMotion.numberOfFrames, c.frames) << c.word;
    // The 18 values are 3 frames of 6 channels. Only the frame count drops, so the size of
    // motionValues cannot be used to derive the number of frames after a cut.
    EXPECT_EQ(state.bvhMotion.motionValues.size(), 18u) << c.word;  // the values stay
  }
}

TEST_F(DriverSettings, SwitchesAndTheLoadedFile) {
  DriverState state;
  walk(state, {"--mt", "--haltonerror", "--debug", "--from", tiny});
  EXPECT_EQ(state.multiThreaded, 1u);
  EXPECT_EQ(state.immediatelyHaltOnError, 1u);
  EXPECT_EQ(state.debug, 1u);
  // The end site counts as a joint, which makes two with the root.
  EXPECT_EQ(state.bvhMotion.jointHierarchySize, 2u);
  // The file says Hips, so this also shows that the load path includes the normalization.
  EXPECT_EQ(state.bvhMotion.jointHierarchy[0].jointName, "hip");
  EXPECT_EQ(state.bvhMotion.jointHierarchy[0].partOfHierarchy.isAPartOfTorso, 1);
}

// haltOnError() prints the error either way; the switch decides whether the halting line follows
// and whether the result is 1, which stops the run, or 0, which lets it go on.
TEST(DriverBlocks, HaltOnErrorAndIncorrectArguments) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(haltOnError(0, "Something.."), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), framedError("Something.."));
  testing::internal::CaptureStderr();
  EXPECT_EQ(haltOnError(1, "Something.."), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), framedError("Something..") + kHalting);
  testing::internal::CaptureStderr();
  EXPECT_EQ(incorrectArguments(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), kIncorrect);
}

// With three words in the array, an option at index 1 has one word after it and an option at index
// 2 has none. For the huge count, 1 + 0xFFFFFFFF is 0 in 32-bit unsigned arithmetic, so comparing
// the bare sum with 3 would wrongly accept it.
TEST(DriverBlocks, OptionCallCountsWordsAsUnsignedNumbers) {
  DriverState state;
  // The entries can be null because has() is asked only about positions and counts, not about the
  // text of a word.
  char* argv[] = {nullptr, nullptr, nullptr};
  const OptionCall last{state, 2, 3, argv};
  EXPECT_FALSE(last.has(1));
  EXPECT_TRUE(last.has(0));
  const OptionCall first{state, 1, 3, argv};
  EXPECT_TRUE(first.has(1));
  EXPECT_FALSE(first.has(2));
  // A huge count wraps past the end of the unsigned range and is refused.
  EXPECT_FALSE(first.has(0xFFFFFFFFu));
}

}  // namespace
