// Growing and rearranging the motion from the command line, checked through
// the BVH columns of the dataset (one row per frame, every channel in order).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;
using ossiform_test::ProgramResult;
using ossiform_test::runOssiform;
using ossiform_test::contains;

namespace {

using Words = std::vector<std::string>;
using Row = std::vector<std::string>;

// Cells stay as printed text, so later comparisons are exact to the digit rather than within a
// tolerance. An empty line gives an empty row, "a,,b" gives three cells with an empty middle one,
// and a trailing comma adds no extra cell.
Row splitCells(const std::string& line) {
  Row cells;
  std::stringstream stream(line);
  for (std::string cell; std::getline(stream, cell, ',');) cells.push_back(cell);
  return cells;
}

// The outcome of one run with its dataset already split. `header` and `rows` both stay empty when
// the file yields no line, which is how a test can tell that the run stopped before exporting.
struct DatasetRun {
  ProgramResult result;
  Row header;
  std::vector<Row> rows;
};

// Loads the example motion, runs `words`, and reads back the BVH columns.
DatasetRun runOnExample(const Words& words) {
  const fs::path dir = ossiform_test::makeScratchDirectory("grow");
  Words all = {"--from", ossiform_test::exampleMotion().string(), "--nofilter"};
  // The tested words go between the loading options and --csv: options act in the order given, so
  // the dataset shows the motion after they have changed it.
  all.insert(all.end(), words.begin(), words.end());
  all.insert(all.end(), {"--csv", dir.string(), "data.csv", "bvh"});
  DatasetRun run{runOssiform(all), {}, {}};
  std::stringstream csv(ossiform_test::readFile(dir / "bvh_data.csv"));
  std::string line;
  // The first line holds the column names and must be taken off before the loop, or every row
  // index would be one frame too high.
  if (std::getline(csv, line)) run.header = splitCells(line);
  while (std::getline(csv, line)) run.rows.push_back(splitCells(line));
  return run;
}

// Returns the first column with that name. A missing name records a failure without stopping the
// test, and the caller then goes on with column 0, so later mismatches may only follow from this
// one.
std::size_t columnOf(const DatasetRun& run, const std::string& name) {
  for (std::size_t k = 0; k < run.header.size(); k++)
    if (run.header[k] == name) return k;
  ADD_FAILURE() << "no column " << name;
  return 0;
}

// The count is the number of copies added, not the total: 100 frames kept plus 2 x 100 copies make
// 300.
TEST(GrowOptions, RepeatTwiceOnAHundredFramesGivesThreeHundred) {
  const DatasetRun original = runOnExample({"--maxFrames", "100"});
  const DatasetRun repeated = runOnExample({"--maxFrames", "100", "--repeat", "2"});
  ASSERT_EQ(repeated.result.status, 0);
  EXPECT_TRUE(
      contains(repeated.result.err, "Asked to repeat 2 times the 300 existing motion records\n"));
  ASSERT_EQ(original.rows.size(), 100u);
  ASSERT_EQ(repeated.rows.size(), 300u);
  // Each copy must match the kept frames in order: row 250 is compared with original row 50. The
  // size checks above must come first, as both indexes rely on them.
  for (std::size_t f = 0; f < 300; f++) ASSERT_EQ(repeated.rows[f], original.rows[f % 100]) << f;
}

// Zero is refused outright, while -1 is read as an unsigned 32-bit count and wraps to 4294967295.
// That asks for more than a petabyte, so the case rests on the allocation failing and on the old
// motion being kept when it does.
TEST(GrowOptions, RepeatsThatCannotBeMadeChangeNothing) {
  const DatasetRun original = runOnExample({});
  struct Case {
    Words words;
    std::string message;
  };
  const Case cases[] = {
      {{"--repeat", "0"}, "No times to repeat\n"},
      {{"--repeat", "-1"},
       "Asked to repeat 4294967295 times the 300 existing motion records\n"
       "Will now try to allocate 1253258035200 KB of memory\nCould not allocate new motion "
       "values\n"},
  };
  // Both refusals leave the exit status at 0 and the complete dataset equal to that of a plain
  // run. The printed label is the repeat count of the case.
  for (const Case& c : cases) {
    const DatasetRun run = runOnExample(c.words);
    EXPECT_EQ(run.result.status, 0);
    EXPECT_TRUE(contains(run.result.err, c.message)) << run.result.err;
    EXPECT_EQ(run.rows, original.rows) << c.words[1];
  }
}

// The new motion always has 360 frames, whatever the length of the old one, and each differs from
// the chosen pose in three cells at most.
TEST(GrowOptions, FullTurnOfPoseFive) {
  const DatasetRun original = runOnExample({});
  const DatasetRun turned = runOnExample({"--360", "5"});
  ASSERT_EQ(turned.result.status, 0);
  ASSERT_EQ(turned.rows.size(), 360u);
  for (std::size_t f = 0; f < 360; f++) {
    // Starts from the whole pose so that every other cell is checked to be unchanged. Cell 4 is
    // the frame number as the dataset prints it, with five decimals: row 90 must hold "90.00000".
    Row expected = original.rows[5];
    expected[0] = "0.00000";
    expected[1] = "0.00000";
    expected[4] = std::to_string(f) + ".00000";
    ASSERT_EQ(turned.rows[f], expected) << f;
  }
  // A pose past the end changes nothing and says why.
  const DatasetRun past = runOnExample({"--360", "300"});
  // Frames count from 0, so 300 is the first index past a motion of 300 frames and tests the edge
  // of the range.
  EXPECT_EQ(past.result.status, 0);
  EXPECT_EQ(past.rows, original.rows);
  EXPECT_TRUE(contains(past.result.err,
                       "bvh_GrowMocapFileByGeneratingPoseFromAllViewingAngles: pose 300 is not "
                       "one of the 300 frames of the motion (0 to 299)\n"))
      << past.result.err;
}

// The help says which values --360 sets, not a turn about the vertical that
// the example's Z, X, Y root would not make: its fifth value is Xrotation.
TEST(GrowOptions, FullTurnHelpNamesTheValuesItSets) {
  // Only the column names are needed here, so one frame is enough. The size is asserted before
  // cell 4 is read.
  const DatasetRun original = runOnExample({"--maxFrames", "1"});
  ASSERT_GT(original.header.size(), 4u);
  EXPECT_EQ(original.header[4], "hip_Xrotation");
  const ProgramResult help = runOssiform({"--help"});
  // --help wraps its descriptions: compare the words with single spaces.
  std::string words;
  // Runs of spaces and newlines become one space and leading ones are dropped, so "copies\n    of"
  // becomes "copies of". One space can remain at the end, and the expected text below ends in such
  // a space.
  for (const char c : help.out) {
    const bool space = c == ' ' || c == '\n';
    if (!space || (!words.empty() && words.back() != ' ')) words.push_back(space ? ' ' : c);
  }
  EXPECT_TRUE(contains(words,
                       "--360 POSE replace the motion by 360 copies of frame POSE (0 = first) with "
                       "its first two values set to 0 and its fifth set to 0 to 359 degrees: for a "
                       "root of X, Y, Z position and three rotations, the X and Y position and "
                       "the second rotation (a turn about the vertical only when that is "
                       "Yrotation) "))
      << help.out;
}

// After --maxFrames the poses are those of the frames kept.
TEST(GrowOptions, FullTurnAfterMaxFrames) {
  // The reference run keeps all its frames: cutting to 10 leaves frames 0 to 9 as they were, so
  // row 9 is the same pose in both runs.
  const DatasetRun original = runOnExample({});
  const DatasetRun turned = runOnExample({"--maxFrames", "10", "--360", "9"});
  ASSERT_EQ(turned.result.status, 0);
  ASSERT_EQ(turned.rows.size(), 360u);
  for (std::size_t f = 0; f < 360; f++) {
    Row expected = original.rows[9];
    expected[0] = "0.00000";
    expected[1] = "0.00000";
    expected[4] = std::to_string(f) + ".00000";
    ASSERT_EQ(turned.rows[f], expected) << f;
  }

  // Pose 20 exists in the loaded motion but not among the 10 frames kept, so the range check has
  // to use the current frame count, not the one that was loaded.
  const DatasetRun cut = runOnExample({"--maxFrames", "10", "--360", "20"});
  EXPECT_EQ(cut.result.status, 0);
  EXPECT_TRUE(contains(cut.result.err,
                       "bvh_GrowMocapFileByGeneratingPoseFromAllViewingAngles: pose 20 is not "
                       "one of the 10 frames of the motion (0 to 9)\n"))
      << cut.result.err;
  ASSERT_EQ(cut.rows.size(), 10u);
  for (std::size_t f = 0; f < 10; f++) EXPECT_EQ(cut.rows[f], original.rows[f]) << f;
}

// Original frame i lands on row 2i: 0, 1 and 2 go to rows 0, 2 and 4. The last frame has no
// successor to blend with, so row 5 repeats it. The blended rows 1 and 3 are not compared.
TEST(GrowOptions, InterpolateDoublesTheFrames) {
  const DatasetRun original = runOnExample({"--maxFrames", "3"});
  const DatasetRun doubled = runOnExample({"--maxFrames", "3", "--interpolate"});
  ASSERT_EQ(doubled.rows.size(), 6u);
  EXPECT_EQ(doubled.rows[0], original.rows[0]);
  EXPECT_EQ(doubled.rows[2], original.rows[1]);
  EXPECT_EQ(doubled.rows[4], original.rows[2]);
  EXPECT_EQ(doubled.rows[5], original.rows[2]);

  // Without --from there is no motion to work on. The whole of standard error is compared, so any
  // additional message would fail the test.
  const ProgramResult empty = runOssiform({"--interpolate"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.err, "bvh_InterpolateMotion: there are no frames to interpolate\n");
}

TEST(GrowOptions, SwapExchangesTheArmsOfTheExampleArmature) {
  const DatasetRun original = runOnExample({});
  const DatasetRun swapped = runOnExample({"--swap", "lshoulder", "rshoulder"});
  ASSERT_EQ(swapped.result.status, 0);
  EXPECT_TRUE(
      contains(swapped.result.err, "We have resolved lshoulder to 49 and rshoulder to 24\n"));
  // A joint's block of columns is located by its Zrotation column, and the arm's width is then the
  // distance to the block that follows it.
  const std::size_t right = columnOf(original, "rshoulder_Zrotation");
  const std::size_t left = columnOf(original, "lshoulder_Zrotation");
  // The right arm's columns run from its shoulder up to the left collar.
  const std::size_t armColumns = columnOf(original, "lcollar_Zrotation") - right;
  EXPECT_EQ(original.header[left + armColumns], "neck_Zrotation");
  // With a width of zero the loop below would exchange nothing and merely compare the rows with
  // the originals.
  ASSERT_GT(armColumns, 0u);
  ASSERT_EQ(swapped.rows.size(), original.rows.size());
  for (std::size_t f = 0; f < original.rows.size(); f++) {
    Row expected = original.rows[f];
    // Both sides are read from the original row, not from `expected`, since the first assignment
    // has already overwritten the right arm there. Columns outside the two arms keep their values
    // and are compared too.
    for (std::size_t k = 0; k < armColumns; k++) {
      expected[right + k] = original.rows[f][left + k];
      expected[left + k] = original.rows[f][right + k];
    }
    ASSERT_EQ(swapped.rows[f], expected) << f;
  }
}

TEST(GrowOptions, SwapsOfDifferentShapesAreRefused) {
  const DatasetRun original = runOnExample({});
  for (const Words& words :
       {Words{"--swap", "lshoulder", "lhip"}, Words{"--swap", "lshoulder", "tail"}}) {
    const DatasetRun run = runOnExample(words);
    EXPECT_EQ(run.result.status, 0);
    EXPECT_TRUE(contains(
        run.result.err, "Errors occured during bvh_GrowMocapFileByMirroringJointAndItsChildren\n"));
    EXPECT_EQ(run.rows, original.rows);
  }
  // Leaving out the second joint is an error in the arguments, not a refused swap, so it ends with
  // status 1 even without --haltonerror.
  const ProgramResult missing = runOssiform({"--swap", "lshoulder"});
  EXPECT_EQ(missing.status, 1);
}

}  // namespace

// Each of these refuses and says why; the run goes on as before, but after
// --haltonerror the refusal ends it with status 1 before the dataset.
TEST(GrowOptions, ARefusalEndsTheRunOnlyAfterHaltOnError) {
  struct refusalCase {
    Words words;
    const char* message;
  };
  const std::vector<refusalCase> cases = {
      {{"--repeat", "0"}, "Error while repeating the motion.."},
      {{"--360", "300"}, "Error while turning the pose through 360 degrees.."},
      {{"--swap", "nosuch", "hip"}, "Error while swapping joints.."},
  };
  // Each case runs twice, without and with --haltonerror. The framed message appears only in the
  // second run; the first must still deliver rows.
  for (const refusalCase& c : cases) {
    SCOPED_TRACE(c.words[0]);
    const DatasetRun goesOn = runOnExample(c.words);
    EXPECT_EQ(goesOn.result.status, 0);
    EXPECT_FALSE(contains(goesOn.result.err, c.message));
    EXPECT_FALSE(goesOn.rows.empty());

    // The switch is placed before the option it is meant to affect, so it is already set when the
    // refusal happens.
    Words halting = {"--haltonerror"};
    halting.insert(halting.end(), c.words.begin(), c.words.end());
    const DatasetRun stops = runOnExample(halting);
    EXPECT_EQ(stops.result.status, 1);
    EXPECT_TRUE(contains(stops.result.err, std::string("Encountered error during procedure ") +
                                               c.message + " \n"))
        << stops.result.err;
    EXPECT_TRUE(contains(stops.result.err, "Halting because of --haltonerror switch"));
    EXPECT_TRUE(stops.header.empty()) << "no dataset after the run stopped";
  }
}
