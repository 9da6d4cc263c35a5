// The randomizing options from the command line: reproducible datasets with
// --seed, the words each option counts, and the messages of failed operations.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Library/MotionCaptureLoader/edit/edit_fixtures.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using ossiform_test::ProgramResult;
using ossiform_test::readFile;
using ossiform_test::runOssiform;
using ossiform_test::framedError;
using ossiform_test::contains;

namespace {

using Words = std::vector<std::string>;

// Expected messages are compared byte for byte, colour codes included. The space and the newline
// sit before the reset code, so a report that resets the colour first would not match.
const std::string kIncorrectArguments = "\033[31mIncorrect number of arguments.. \n\033[0m";
const std::string kHalting = "\033[31mHalting because of --haltonerror switch\n\033[0m";

// The three dataset files a run wrote into `dir`.
struct Dataset {
  // The order of the fields matters, because datasetIn fills them by position in a braced return.
  std::string twoD, threeD, bvh;
  // Two datasets are equal only when all three file texts are the same, so one differing digit in
  // one file fails the comparison.
  bool operator==(const Dataset&) const = default;
};
Dataset datasetIn(const fs::path& dir) {
  return {readFile(dir / "2d_data.csv"), readFile(dir / "3d_data.csv"),
          readFile(dir / "bvh_data.csv")};
}

// A complete augmentation run over the example motion, writing into `dir`.
Words augmentationRun(const Words& seedWords, const fs::path& dir) {
  // The 3 counts the joint names that follow it, so a name added or removed here needs a new
  // count.
  Words words = {"--from",
                 ossiform_test::exampleMotion().string(),
                 "--selectJoints",
                 "0",
                 "3",
                 "hip",
                 "lshoulder",
                 "lelbow"};
  // Options take effect in the order of the command line, so the seed words must stand before the
  // first randomizing option. An empty seedWords inserts nothing, which is how the run without a
  // seed is made.
  words.insert(words.end(), seedWords.begin(), seedWords.end());
  // Each option that draws numbers has its own range here. --randomize2D takes the depth bounds
  // 1000 and 3000, three minimum angles and then three maximum angles. For the two joint options
  // the first word is the number of joint names that end their list: 2 for lshoulder and lelbow, 1
  // for lelbow.
  const Words rest = {"--randomize2D",
                      "1000",
                      "3000",
                      "-10",
                      "-180",
                      "-10",
                      "10",
                      "180",
                      "10",
                      "--perturbJointAngles",
                      "2",
                      "10",
                      "lshoulder",
                      "lelbow",
                      "--randomizeJointAngles",
                      "1",
                      "-20",
                      "20",
                      "1",
                      "lelbow",
                      "--randomizeMID",
                      "10",
                      "-5",
                      "5",
                      "--csv",
                      dir.string(),
                      "data.csv",
                      "all"};
  words.insert(words.end(), rest.begin(), rest.end());
  return words;
}

// Runs a and b share a seed but write into different directories, so their equality also shows
// that the output path does not reach the data. Run c changes nothing but the seed and the
// directory.
TEST(SeedOption, TheSameSeedWritesTheSameDatasetAndAnotherSeedAnotherOne) {
  const fs::path first = ossiform_test::makeScratchDirectory("seed-a");
  const fs::path second = ossiform_test::makeScratchDirectory("seed-b");
  const fs::path other = ossiform_test::makeScratchDirectory("seed-c");
  const ProgramResult a = runOssiform(augmentationRun({"--seed", "42"}, first));
  const ProgramResult b = runOssiform(augmentationRun({"--seed", "42"}, second));
  const ProgramResult c = runOssiform(augmentationRun({"--seed", "43"}, other));
  ASSERT_EQ(a.status, 0) << a.err;
  ASSERT_EQ(b.status, 0) << b.err;
  ASSERT_EQ(c.status, 0) << c.err;
  const Dataset dataA = datasetIn(first);
  // Two empty texts would compare equal, so the reference dataset must hold something before the
  // comparisons below mean anything.
  ASSERT_FALSE(dataA.twoD.empty());
  ASSERT_FALSE(dataA.bvh.empty());
  EXPECT_EQ(dataA, datasetIn(second));
  EXPECT_NE(dataA.twoD, datasetIn(other).twoD);
  EXPECT_NE(dataA.bvh, datasetIn(other).bvh);
  // The runs report the same numbers too.
  EXPECT_EQ(a.err, b.err);
}

// Passes an empty seed list to the same augmentation that is reproducible with --seed, so a
// difference between the two datasets can come only from the program's own choice of seed.
TEST(SeedOption, WithoutASeedTwoRunsDrawDifferentNumbers) {
  // Runs started in the same second differ through their process ids.
  const fs::path first = ossiform_test::makeScratchDirectory("noseed-first");
  const fs::path second = ossiform_test::makeScratchDirectory("noseed-second");
  // Both runs must succeed first, since a run that failed halfway could also leave files that
  // differ.
  ASSERT_EQ(runOssiform(augmentationRun({}, first)).status, 0);
  ASSERT_EQ(runOssiform(augmentationRun({}, second)).status, 0);
  EXPECT_NE(datasetIn(first).bvh, datasetIn(second).bvh);
}

// Compares three command lines that should reach the same generator state by different routes,
// then draws from it with an identical --randomizeMID, so equal files mean equal states.
TEST(SeedOption, EveryReseedAfterTheSeedUsesTheNextNumber) {
  // --perturbJointAngles with no joints reseeds and draws nothing, so after
  // --seed 4 the generator stands where --seed 5 puts it. A later --seed
  // starts the count again.
  const Words tail = {"--randomizeMID", "10", "-50", "50", "--csv", "", "data.csv", "bvh"};
  // The second run goes from 4 to 5 through one reseed. The third goes from 1 to 2, is set back to
  // 4 and then reseeds to 5. If the later --seed did not restart the count, the third run would
  // draw from another state than the first.
  const Words runs[] = {
      {"--seed", "5"},
      {"--seed", "4", "--perturbJointAngles", "0", "0"},
      {"--seed", "1", "--perturbJointAngles", "0", "0", "--seed", "4", "--perturbJointAngles", "0",
       "0"},
  };
  std::vector<std::string> datasets;
  for (const Words& run : runs) {
    const fs::path dir = ossiform_test::makeScratchDirectory("reseed");
    // The motion is loaded before the options under test, because randomizing without a loaded
    // motion changes nothing.
    Words words = {"--from", ossiform_test::exampleMotion().string(), "--nofilter"};
    words.insert(words.end(), run.begin(), run.end());
    words.insert(words.end(), tail.begin(), tail.end());
    // The tail ends with the directory placeholder, the file name and the format, so the third
    // word from the end is the empty placeholder. A word added after it in the tail would shift
    // this index.
    words[words.size() - 3] = dir.string();
    const ProgramResult result = runOssiform(words);
    ASSERT_EQ(result.status, 0) << result.err;
    // The text is kept in memory, so the later comparisons do not depend on what happens to the
    // directory in the next round.
    datasets.push_back(readFile(dir / "bvh_data.csv"));
  }
  // All comparisons use the first run as the reference, so it must not be empty.
  ASSERT_FALSE(datasets[0].empty());
  EXPECT_EQ(datasets[1], datasets[0]);
  EXPECT_EQ(datasets[2], datasets[0]);
}

TEST(SeedOption, EverySeedBelowTwoToThe32IsItsOwn) {
  // Large seeds are not clamped, and a negative seed is the unsigned number
  // of the same bits.
  const Words seeds[] = {{"3000000000"}, {"4000000000"}, {"2147483647"}, {"-1"}, {"4294967295"}};
  // The results are stored in the order of the seeds, and the checks below address them by index:
  // 0 to 2 are 3000000000, 4000000000 and 2147483647, while 3 and 4 are -1 and 4294967295.
  std::vector<std::string> datasets;
  for (const Words& seed : seeds) {
    const fs::path dir = ossiform_test::makeScratchDirectory("bigseed");
    const Words words = {"--from", ossiform_test::exampleMotion().string(), "--nofilter", "--seed",
                         seed[0], "--randomizeMID", "10", "-50", "50", "--csv", dir.string(),
                         "data.csv", "bvh"};
    const ProgramResult result = runOssiform(words);
    ASSERT_EQ(result.status, 0) << result.err;
    datasets.push_back(readFile(dir / "bvh_data.csv"));
  }
  // Clamping to the largest signed 32-bit number would turn 3000000000 and 4000000000 both into
  // 2147483647, and these three datasets would then be the same.
  EXPECT_NE(datasets[0], datasets[1]);
  EXPECT_NE(datasets[0], datasets[2]);
  EXPECT_NE(datasets[1], datasets[2]);
  // As an unsigned 32-bit number, -1 is 4294967296 - 1 = 4294967295, so both spellings must give
  // one dataset.
  EXPECT_EQ(datasets[3], datasets[4]);
  // The shared dataset of -1 and 4294967295 must also differ from that of 2147483647, otherwise
  // both could have been clamped to it and the equality above would still hold.
  EXPECT_NE(datasets[3], datasets[2]);
}

// The help goes to standard output and ends with status 0. Only three fragments are checked, so
// the wording around them can change freely; the option line must keep its two leading spaces and
// end after N.
TEST(SeedOption, IsDescribedInTheHelp) {
  const ProgramResult help = runOssiform({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(contains(help.out, "  --seed N\n"));
  EXPECT_TRUE(contains(help.out, "N+1, N+2"));
  EXPECT_TRUE(contains(help.out, "process id"));
}

// One failing operation with the exact text it must print. The words are kept apart from the
// loading part so that the test can build two command lines from them.
struct FailureCase {
  const char* name;
  Words words;         // after --from of the example motion
  std::string report;  // what stderr must hold
};

// Runs each case twice, without and with --haltonerror. The report must appear and the status must
// be 1 both times; only the halting message tells the two runs apart.
TEST(RandomizeOptions, FailedOperationsReportTheirErrorAndTheRunGoesOn) {
  // A report is searched as one unbroken piece of text, so where it joins two messages, they must
  // follow each other directly. In the single value case, a frame has 249 values numbered from 0,
  // which makes 248 the last valid number and 249 the first one beyond the frame.
  const FailureCase cases[] = {
      {"perturb",
       {"--perturbJointAngles", "2", "10", "lshoulder", "tail"},
       "\033[31mtail(not found) \033[0m\n" + framedError("Error while perturbing joint angles")},
      {"randomize angles",
       {"--randomizeJointAngles", "1", "0", "10", "0", "tail"},
       framedError("Error while randomizing joint angles")},
      {"erase",
       {"--eraseJoints", "1", "tail"},
       framedError("Error while selecting joints to erase")},
      {"single value beyond the frame",
       {"--randomizeMID", "249", "0", "1"},
       "\033[31mbvh_RandomizeSingleMIDInRange: mID 249 is not one of the 249 values of a frame, "
       "nothing changed\n\033[0m" +
           framedError("Error while randomizing a single mID angle")},
      {"negative single value",
       {"--randomizeMID", "-1", "0", "1"},
       framedError("Error while randomizing a single mID angle")},
  };
  for (const FailureCase& c : cases) {
    Words words = {"--from", ossiform_test::exampleMotion().string()};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const ProgramResult going = runOssiform(words);
    // Going on does not hide the failure: the status is 1 even though nothing halted the run.
    EXPECT_EQ(going.status, 1) << c.name;
    EXPECT_TRUE(contains(going.err, c.report)) << c.name << "\n" << going.err;
    EXPECT_FALSE(contains(going.err, kHalting)) << c.name;

    // The switch is put in front of --from, so it is already in force when the failing option is
    // reached.
    words.insert(words.begin(), "--haltonerror");
    const ProgramResult halted = runOssiform(words);
    EXPECT_EQ(halted.status, 1) << c.name;
    // The halting message must come straight after the report, with no other output between them.
    EXPECT_TRUE(contains(halted.err, c.report + kHalting)) << c.name << "\n" << halted.err;
  }
}

TEST(RandomizeOptions, MissingWordsEndTheRunWithStatusOne) {
  // Most lists stop one word short of what the option needs: 7 of 8 for --randomize2D, 11 of 12
  // for --randomize, 13 of 14 for --randomize2Dranges and 23 of 24 for --randomizeranges. For the
  // options with a count word, the need depends on that count, so two announced joints with a
  // single name are too few, and a count of -1 is refused.
  const Words cases[] = {
      {"--perturbJointAngles", "2"},
      {"--perturbJointAngles", "2", "10", "lshoulder"},
      {"--perturbJointAngles", "-1", "10"},
      {"--randomizeJointAngles", "2", "0", "10", "0", "lshoulder"},
      {"--randomizeJointAngles", "1"},
      {"--randomizeMID", "3", "0"},
      {"--eraseJoints", "2", "lelbow"},
      {"--eraseJoints"},
      {"--randomize2D", "1", "2", "3", "4", "5", "6", "7"},
      {"--randomize", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"},
      {"--randomize2Dranges", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13"},
      {"--randomizeranges",
       "1",
       "2",
       "3",
       "4",
       "5",
       "6",
       "7",
       "8",
       "9",
       "10",
       "11",
       "12",
       "13",
       "14",
       "15",
       "16",
       "17",
       "18",
       "19",
       "20",
       "21",
       "22",
       "23"},
      {"--seed"},
  };
  for (const Words& c : cases) {
    Words words = {"--from", ossiform_test::exampleMotion().string()};
    words.insert(words.end(), c.begin(), c.end());
    const ProgramResult result = runOssiform(words);
    EXPECT_EQ(result.status, 1) << c.front() << " with " << c.size() - 1 << " words";
    // The stop, then the line that names the option and how many words it got.
    const std::string named = kIncorrectArguments + "\033[31m" + c.front() + " needs ";
    // The stop message and the line naming the option are searched as one text, so nothing may be
    // printed between them.
    EXPECT_TRUE(contains(result.err, named)) << c.front() << "\n" << result.err;
    // The program reports the number of words after the option, except for a negative count, which
    // it reports itself. So --eraseJoints 2 lelbow must say got 2, and --perturbJointAngles -1 10
    // must say got -1 although two words follow. The size is tested first because some cases have
    // no second element.
    const std::string got =
        c.size() > 1 && c[1] == "-1" ? "-1" : std::to_string(c.size() - 1);
    // The message must be the very last output on stderr, which shows that the run ended there.
    EXPECT_TRUE(result.err.ends_with(", got " + got + "\n\033[0m"))
        << c.front() << "\n" << result.err;
  }
}

// Follows an erased joint through the outputs: the report on stderr, zeros in the 2D file, and
// columns that still exist in the BVH file.
TEST(RandomizeOptions, ErasedJointsAndTheirEndSitesShowAsZeroIn2D) {
  const fs::path dir = ossiform_test::makeScratchDirectory("erase");
  // The hierarchy and the number of values per frame come from the same fixtures and have to fit
  // each other. The 3 is the number of frames, which the row count at the end relies on.
  ossiform_test::writeFile(
      dir / "arms.bvh",
      edit_fixtures::armsHierarchy() + edit_fixtures::motionSection(3, edit_fixtures::kArmsValues));
  const ProgramResult result =
      runOssiform({"--from", (dir / "arms.bvh").string(), "--nofilter", "--eraseJoints", "1",
                   "lelbow", "--setPositionRotation", "0", "0", "3000", "0", "0", "0", "--csv",
                   dir.string(), "data.csv", "2d+bvh"});
  ASSERT_EQ(result.status, 0) << result.err;
  // The numbers 12, 13 and 14 are listed for lelbow, one for each of its three rotation channels.
  // The End Site is listed by name alone.
  EXPECT_TRUE(contains(result.err,
                       "Asked to erase 1 Joint Angles\nErasing : \033[32mlelbow \033[0m12 13 14 "
                       "\033[32mEndSite_lelbow \033[0m\n"));
  const std::string twoD = readFile(dir / "2d_data.csv");
  const std::string header = twoD.substr(0, twoD.find('\n'));
  // Find the columns of lelbow and of its End Site, and check them in every row.
  std::vector<std::string> columns;
  // Splits the header at its commas. At the last field find returns npos, and substr then takes
  // everything up to the end of the text, so the field is stored before the loop is left.
  for (std::size_t from = 0;;) {
    const std::size_t comma = header.find(',', from);
    columns.push_back(header.substr(from, comma - from));
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  std::vector<std::size_t> erased;
  for (std::size_t k = 0; k < columns.size(); k++)
    if (columns[k].ends_with("_lelbow") || columns[k].ends_with("_EndSite_lelbow"))
      erased.push_back(k);
  // The joint and its End Site have six columns together. Without this check a changed column name
  // would leave the list empty, and the zero checks below would pass without looking at anything.
  ASSERT_EQ(erased.size(), 6u) << header;
  unsigned int rows = 0;
  // Starts after the header's newline and moves one line at a time. Each row is expected to end
  // with a newline, because the next row starts one past it.
  for (std::size_t at = twoD.find('\n') + 1; at < twoD.size(); rows++) {
    const std::size_t end = twoD.find('\n', at);
    const std::string row = twoD.substr(at, end - at);
    std::vector<std::string> cells;
    for (std::size_t from = 0;;) {
      const std::size_t comma = row.find(',', from);
      cells.push_back(row.substr(from, comma - from));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    // The column numbers come from the header, so a row must have as many cells before they can be
    // used as indices into it.
    ASSERT_EQ(cells.size(), columns.size());
    // The comparison is on the text: an erased cell is written as a bare 0, not as 0.0000.
    for (std::size_t k : erased) EXPECT_EQ(cells[k], "0") << columns[k] << " row " << rows;
    at = end + 1;
  }
  EXPECT_EQ(rows, 3u);
  const std::string bvh = readFile(dir / "bvh_data.csv");
  // Erasing does not remove the joint's channels from the BVH file; their three columns stay in
  // the header.
  EXPECT_TRUE(contains(bvh, "lelbow_Zrotation,lelbow_Xrotation,lelbow_Yrotation"));
}

TEST(RandomizeOptions, AQuaternionRootIsAnnouncedBeforeThePlacementFromTheImage) {
  const fs::path dir = ossiform_test::makeScratchDirectory("quaternion");
  ossiform_test::writeFile(
      dir / "q.bvh", edit_fixtures::quaternionHierarchy() + edit_fixtures::motionSection(2, 10));
  // The eight words are complete, so the run ends with status 0 and the handling of the quaternion
  // root shows only in its messages.
  const ProgramResult result = runOssiform({"--from", (dir / "q.bvh").string(), "--randomize2D",
                                            "100", "200", "0", "0", "0", "10", "10", "10"});
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(contains(result.err,
                       "Quaternion rotations handled  in bvh_RandomizeRotationsOfFrameBasedOn3D "
                       "using euler2Quaternions..!\nRandomizing 2 frames  using 2D "
                       "randomizations \nTODO: Handle quaternion rotation here..!\n"))
      << result.err;
}

TEST(RandomizeOptions, OptionsBeforeAnyLoadChangeNothingAndDoNotFail) {
  // There is no --from here. Every option gets its full number of words, 12, 8, 24 and 14, because
  // a missing word would end the run with status 1 for another reason.
  const ProgramResult result = runOssiform({"--randomize",
                                            "0",
                                            "0",
                                            "0",
                                            "0",
                                            "0",
                                            "0",
                                            "1",
                                            "1",
                                            "1",
                                            "1",
                                            "1",
                                            "1",
                                            "--randomize2D",
                                            "1",
                                            "2",
                                            "0",
                                            "0",
                                            "0",
                                            "1",
                                            "1",
                                            "1",
                                            "--randomizeranges",
                                            "1",
                                            "2",
                                            "3",
                                            "4",
                                            "5",
                                            "6",
                                            "7",
                                            "8",
                                            "9",
                                            "10",
                                            "11",
                                            "12",
                                            "13",
                                            "14",
                                            "15",
                                            "16",
                                            "17",
                                            "18",
                                            "19",
                                            "20",
                                            "21",
                                            "22",
                                            "23",
                                            "24",
                                            "--randomize2Dranges",
                                            "1",
                                            "2",
                                            "3",
                                            "4",
                                            "5",
                                            "6",
                                            "7",
                                            "8",
                                            "9",
                                            "10",
                                            "11",
                                            "12",
                                            "13",
                                            "14"});
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(contains(result.err,
                       "bvh_RandomizePositionsBasedOn3D: Cannot be done without positional "
                       "channels on root joint\n"));
}

TEST(RandomizeOptions, EqualPositionBoundsPutEveryFrameAtThatPosition) {
  const fs::path dir = ossiform_test::makeScratchDirectory("equal-bounds");
  // The words are three minimum positions, three minimum angles, three maximum positions and three
  // maximum angles. Only the second angle has different bounds, 0 and 90, so it is the one value
  // that may vary between frames.
  const ProgramResult result = runOssiform({"--from",     ossiform_test::exampleMotion().string(),
                                            "--nofilter", "--randomize",
                                            "100",        "200",
                                            "300",        "0",
                                            "0",          "0",
                                            "100",        "200",
                                            "300",        "0",
                                            "90",         "0",
                                            "--csv",      dir.string(),
                                            "data.csv",   "bvh"});
  ASSERT_EQ(result.status, 0) << result.err;
  std::stringstream csv(readFile(dir / "bvh_data.csv"));
  std::string line;
  // Takes the header off the stream, so that the loop below counts frames only.
  ASSERT_TRUE(std::getline(csv, line));
  EXPECT_TRUE(
      line.starts_with("hip_Xposition,hip_Yposition,hip_Zposition,hip_Zrotation,"
                       "hip_Xrotation,hip_Yrotation,"))
      << line;
  unsigned int rows = 0;
  std::set<std::string> yRotations;
  while (std::getline(csv, line)) {
    rows++;
    // Positions are stored as their negated tenth; the Z and X rotations
    // have equal bounds too, and the Y rotation lies in [0, 90].
    ASSERT_TRUE(line.starts_with("-10.00000,-20.00000,-30.00000,0.00000,0.00000,")) << line;
    std::stringstream cells(line);
    std::string cell;
    // Reads six cells into the same string, which leaves the sixth one, hip_Yrotation, in it.
    for (int k = 0; k < 6; k++) std::getline(cells, cell, ',');
    const double y = std::stod(cell);
    EXPECT_GE(y, 0.0);
    EXPECT_LE(y, 90.0);
    yRotations.insert(cell);
  }
  EXPECT_EQ(rows, 300u);
  // The set holds distinct texts. More than 200 of them in 300 frames show that the angle is drawn
  // anew for the frames and not once for the whole motion.
  EXPECT_GT(yRotations.size(), 200u);
}

// The root's six values in every row of a BVH dataset written by `words`
// (after --nofilter and before --csv into a scratch directory), by channel
// name: "Xposition" ... "Yrotation".
std::vector<std::map<std::string, double>> rootRows(const Words& words, const char* name) {
  const fs::path dir = ossiform_test::makeScratchDirectory(name);
  Words run = {"--from", ossiform_test::exampleMotion().string(), "--nofilter"};
  run.insert(run.end(), words.begin(), words.end());
  run.insert(run.end(), {"--csv", dir.string(), "data.csv", "bvh"});
  const ProgramResult result = runOssiform(run);
  // A fatal ASSERT needs a function returning void, so this helper uses EXPECT and carries on to
  // return its rows.
  EXPECT_EQ(result.status, 0) << result.err;
  std::stringstream csv(readFile(dir / "bvh_data.csv"));
  // The stream already owns a copy of the text, so the directory can go before the rows are read.
  fs::remove_all(dir);
  std::string line, cell;
  std::vector<std::string> names;
  // The names are taken from the header, so the callers look values up by channel and do not
  // depend on the column order.
  if (std::getline(csv, line)) {
    std::stringstream cells(line);
    for (int k = 0; k < 6 && std::getline(cells, cell, ','); k++)
      names.push_back(cell.substr(cell.find('_') + 1));  // hip_Xposition -> Xposition
  }
  std::vector<std::map<std::string, double>> rows;
  while (std::getline(csv, line)) {
    std::stringstream cells(line);
    std::map<std::string, double> row;
    for (const std::string& channel : names) {
      std::getline(cells, cell, ',');
      row[channel] = std::stod(cell);
    }
    rows.push_back(row);
  }
  // Callers loop over the rows, and an empty result would pass their loops unnoticed, so the
  // number of frames is checked here.
  EXPECT_EQ(rows.size(), 300u);
  return rows;
}

// Bounds of each root channel; a value within a thousandth of them is inside.
using Box = std::map<std::string, std::pair<double, double>>;
// Only channels named in the box are checked; the others may hold any value. An empty box
// therefore accepts every row, and callers must test for that themselves.
bool inside(const std::map<std::string, double>& row, const Box& box) {
  for (const auto& [channel, bounds] : box) {
    const double v = row.at(channel);
    if (v < bounds.first - 1e-3 || v > bounds.second + 1e-3) return false;
  }
  return true;
}

// The root lands behind a pixel of the central region of the default camera
// (x in [274, 1645], y in [270, 809]) at its depth Z; the pixel comes back as
// a whole number through x = cX + X * fX / Z, y = cY + Y * fY / Z.
void expectPlacedBehindAWholePixel(const std::map<std::string, double>& row) {
  // The f suffix rounds the focal lengths to float before they are widened to double, so the check
  // works with the single precision values.
  const double fX = 582.18396f, fY = 582.5292f, cX = 960, cY = 540;
  const double depth = row.at("Zposition");
  // Position and depth are both stored as a negated tenth, so the factor cancels in the quotient.
  // For depth 1234 and pixel 1000, X is 40 * 1234 / 582.184 = 84.784, stored as -8.4784 beside
  // -123.4, and the formula gives 960 + 40 = 1000 again.
  const double x = cX + row.at("Xposition") * fX / depth;
  const double y = cY + row.at("Yposition") * fY / depth;
  // The stored values are rounded to a few decimals, so the pixel comes back only nearly whole; a
  // hundredth of a pixel allows for that.
  EXPECT_NEAR(x, std::round(x), 0.01) << x;
  EXPECT_NEAR(y, std::round(y), 0.01) << y;
  EXPECT_GE(x, 274 - 0.01);
  EXPECT_LE(x, 1645 + 0.01);
  EXPECT_GE(y, 270 - 0.01);
  EXPECT_LE(y, 809 + 0.01);
}

// Root placements whose every word is a different number and whose ranges do
// not overlap, so that a word read into the wrong place shows. Every frame
// must lie wholly in range A or, when the option has one, wholly in range B,
// and each range must place some frames. Positions and depths are stored as
// their negated tenth, worked out in double precision (16777217 gives
// -1677721.75, where the tenth of the float 16777216 would be -1677721.625);
// rotation element 0 drives Z, element 1 Y and element 2 X.
TEST(RandomizeOptions, EveryFrameLiesWhollyInOneOfTheRangesItsWordsGive) {
  struct Case {
    const char* name;
    Words words;
    Box a, b;        // b empty: one range only
    bool fromPixel;  // placed behind a pixel of the image
  };
  // Negating swaps the bounds: X words 110 and 140 become the range -14 to -11. Angles keep their
  // value, so 11, 22, 33 bound Z, Y and X in that order. With --randomize2Dranges both ranges
  // share one depth, and only the angles tell A from B. The last case also covers a negative word
  // and 1e3, which give 25 and -100.
  const std::vector<Case> cases = {
      {"--randomizeranges",
       {"--randomizeranges",
        "110", "220", "330", "11", "22", "33",    // A minimum
        "140", "250", "360", "14", "25", "36",    // A maximum
        "510", "620", "730", "51", "62", "73",    // B minimum
        "540", "650", "760", "54", "65", "76"},   // B maximum
       {{"Xposition", {-14, -11}}, {"Yposition", {-25, -22}}, {"Zposition", {-36, -33}},
        {"Zrotation", {11, 14}}, {"Yrotation", {22, 25}}, {"Xrotation", {33, 36}}},
       {{"Xposition", {-54, -51}}, {"Yposition", {-65, -62}}, {"Zposition", {-76, -73}},
        {"Zrotation", {51, 54}}, {"Yrotation", {62, 65}}, {"Xrotation", {73, 76}}},
       false},
      {"--randomize2D",
       {"--randomize2D", "1234", "2345", "11", "42", "73", "19", "48", "77"},
       {{"Zposition", {-234.5, -123.4}},
        {"Zrotation", {11, 19}}, {"Yrotation", {42, 48}}, {"Xrotation", {73, 77}}},
       {},
       true},
      {"--randomize2Dranges",
       {"--randomize2Dranges", "1357", "2468",
        "11", "42", "73",       // A minimum
        "19", "48", "77",       // A maximum
        "111", "142", "173",    // B minimum
        "119", "148", "177"},   // B maximum
       {{"Zposition", {-246.8, -135.7}},
        {"Zrotation", {11, 19}}, {"Yrotation", {42, 48}}, {"Xrotation", {73, 77}}},
       {{"Zposition", {-246.8, -135.7}},
        {"Zrotation", {111, 119}}, {"Yrotation", {142, 148}}, {"Xrotation", {173, 177}}},
       true},
      {"--randomize with equal position bounds",
       {"--randomize", "16777217", "-250", "1e3", "0", "0", "0",
        "16777217", "-250", "1e3", "0", "0", "0"},
       {{"Xposition", {-1677721.75, -1677721.75}}, {"Yposition", {25, 25}},
        {"Zposition", {-100, -100}}},
       {},
       false},
  };
  for (const Case& c : cases) {
    // Failures inside the helpers carry the name of the case, which their own messages do not
    // contain.
    SCOPED_TRACE(c.name);
    unsigned int inA = 0, inB = 0;
    for (const auto& row : rootRows(c.words, "placement")) {
      // The test for an empty b is needed because inside accepts every row for an empty box, which
      // would count all frames as lying in B.
      const bool isA = inside(row, c.a), isB = !c.b.empty() && inside(row, c.b);
      EXPECT_TRUE(isA || isB) << "X " << row.at("Xposition") << " Y " << row.at("Yposition")
                              << " Z " << row.at("Zposition") << " rZ " << row.at("Zrotation")
                              << " rX " << row.at("Xrotation") << " rY " << row.at("Yrotation");
      inA += isA;
      inB += isB;
      if (c.fromPixel) expectPlacedBehindAWholePixel(row);
    }
    // With one range all 300 frames must be in it, hence more than 299. With two, each must
    // receive more than 50, which leaves plenty of room for an uneven random split.
    EXPECT_GT(inA, c.b.empty() ? 299u : 50u);
    // Checks both directions at once: over 50 frames in B when the case has a second range, and
    // not over 50 when it has none.
    EXPECT_EQ(inB > 50u, !c.b.empty()) << inB;
  }
}

}  // namespace
