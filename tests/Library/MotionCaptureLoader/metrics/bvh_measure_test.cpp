// The motion range of a list of files, run as a user runs it: the tables on
// standard output are compared with minima and maxima taken here from the
// text of the files' MOTION sections.
#include "MotionCaptureLoader/metrics/bvh_measure.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "MotionCaptureLoader/edit/bvh_rename.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "support/test_support.h"

namespace {

using namespace ossiform_test;
namespace fs = std::filesystem;

// Every value of every frame line after "Frame Time:", as the text has it.
std::vector<std::vector<float>> framesOfText(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  bool inFrames = false;
  std::vector<std::vector<float>> frames;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!inFrames) {
      // A position argument of 0 makes rfind a plain prefix test, so only a line that begins with
      // "Frame Time:" opens the frames. The continue then drops that line as well, and its number
      // is never taken for a frame value.
      inFrames = line.rfind("Frame Time:", 0) == 0;
      continue;
    }
    std::istringstream words(line);
    std::vector<float> values;
    std::string word;
    while (words >> word) values.push_back(std::strtof(word.c_str(), nullptr));
    // Blank lines give no words and are left out. An empty frame would otherwise fail the width
    // check in expectedTables.
    if (!values.empty()) frames.push_back(values);
  }
  return frames;
}

// The format must take its arguments in this order: %u, a floating-point conversion, %u, %s.
// snprintf cuts a longer line at 255 characters, and the returned string is a copy, so the local
// buffer may end with the call.
std::string formatted(const char* format, unsigned int index, float value, unsigned int jID,
                      const std::string& name) {
  char text[256];
  std::snprintf(text, sizeof text, format, index, static_cast<double>(value), jID, name.c_str());
  return text;
}

// The tables the run must print for `files` list lines over the frames of
// the given texts; the owners of the values come from `owner` (normalised names).
std::string expectedTables(unsigned int files, const std::vector<std::string>& texts,
                           const BVH_MotionCapture& owner) {
  const unsigned int values = owner.numberOfValuesPerFrame;
  // Both ranges start from 0 and not from the first frame. A value that runs from 3 to 5 therefore
  // keeps the minimum 0 and has the maximum 5, while one that runs from -5 to -3 keeps the maximum
  // 0.
  std::vector<float> minima(values, 0.0f), maxima(values, 0.0f);
  for (const std::string& text : texts)
    for (const std::vector<float>& frame : framesOfText(text)) {
      // EXPECT_EQ reports a wrong width but does not stop the function, so the loop below is
      // bounded by the frame's own size too.
      EXPECT_EQ(frame.size(), values);
      for (unsigned int m = 0; m < values && m < frame.size(); m++) {
        if (frame[m] < minima[m]) minima[m] = frame[m];
        if (frame[m] > maxima[m]) maxima[m] = frame[m];
      }
    }
  // The heading counts the lines of the list, whether their files load or not. That is why `files`
  // is passed apart from `texts`, which holds only the files that add values.
  std::string out = "\n\n\n//Minima/Maxima for " + std::to_string(files) + " files :\n\n";
  out += "float minimumLimits[" + std::to_string(values) + "]={0};\n";
  out += "float maximumLimits[" + std::to_string(values) + "]={0};\n";
  out += "//--------------------------\n";
  // The first seven values, 0 to 6, get no line of their own, although the array sizes above still
  // count them.
  for (unsigned int m = 7; m < values; m++) {
    const BVHJointID jID = owner.motionToJointLookup[m].jointID;
    const std::string& name = owner.jointHierarchy[jID].jointName;
    // The printed arrays are declared with ={0}, so a limit of exactly 0 needs no line. A value
    // that runs from 3 to 5 gives a maximumLimits line only.
    if (minima[m] != 0.0f) out += formatted("minimumLimits[%u]=%0.2f;//jID=%u -> %s\n", m, minima[m], jID, name);
    if (maxima[m] != 0.0f) out += formatted("maximumLimits[%u]=%0.2f;//jID=%u -> %s\n", m, maxima[m], jID, name);
  }
  out += "\n\n//--------------------------\n";
  return out;
}

// Joints are renamed after loading because the tables carry the normalised names. Without that
// step the "-> name" part of each expected line would hold the name as the file spells it.
BVH_MotionCapture loadedAndRenamed(const fs::path& path) {
  BVH_MotionCapture mc;
  EXPECT_EQ(bvh_loadBVH(path.c_str(), &mc, 1.0f), 1) << path;
  bvh_renameJointsForCompatibility(&mc);
  return mc;
}

TEST(MotionRange, ListOfTheExampleWithAMissingFirstPathCountsEveryLine) {
  const fs::path dir = makeScratchDirectory("motion_range_example");
  const fs::path example = exampleMotion();
  // CRLF and LF endings, and a first path that does not load.
  writeFile(dir / "list.txt",
            (dir / "missing.bvh").string() + "\r\n" + example.string() + "\n" + example.string());
  const ProgramResult run =
      runOssiform({"--extractmotionrangeforlistoffiles", (dir / "list.txt").string()});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string text = readFile(example);
  // Three lines are counted but only two texts add values, since the missing path gives none. Both
  // texts are the same, so the limits equal those of a single copy.
  EXPECT_EQ(run.out, expectedTables(3, {text, text}, loadedAndRenamed(example)));
  const std::string missing = (dir / "missing.bvh").string();
  // "Next file" is written for a path even when it does not load, whereas "Loaded file" must stay
  // away for it.
  EXPECT_NE(run.err.find("Next file is `" + missing + "`\n"), std::string::npos);
  EXPECT_EQ(run.err.find("Loaded file `" + missing + "`"), std::string::npos);
  EXPECT_NE(run.err.find("Freed file `" + example.string() + "`\n"), std::string::npos);
  // The last path of the list gets its own "Freed final file" message. This list has no line feed
  // at its end, so the end of the text must close the path as well.
  EXPECT_NE(run.err.find("Freed final file `" + example.string() + "`\n"), std::string::npos);

  // A list whose last line ends with a line feed names its last path too.
  writeFile(dir / "ended.txt", example.string() + "\n" + (dir / "missing.bvh").string() + "\n");
  const ProgramResult ended =
      runOssiform({"--extractmotionrangeforlistoffiles", (dir / "ended.txt").string()});
  EXPECT_EQ(ended.status, 0);
  // The final message names the last path even though that file did not load.
  EXPECT_NE(ended.err.find("Freed final file `" + missing + "`\n"), std::string::npos) << ended.err;
  // Two backticks in a row would be an empty file name, which is what a trailing line feed would
  // give if it were read as one more path.
  EXPECT_EQ(ended.err.find("``"), std::string::npos);
}

TEST(MotionRange, RealFilesOfOneLayoutGiveTheRangeOfTheirText) {
  OSSIFORM_REQUIRE_REAL_DATA(data);
  const fs::path dir = makeScratchDirectory("motion_range_real");
  // Two files of one layout: the real capture and a copy with other values.
  const fs::path real = data / "mocapbank_455f.bvh";
  const std::string text = readFile(real);
  // The part before "Frame Time:" holds the hierarchy and the Frames line, so the copy has the
  // same joints and channels as the real capture and can share a list with it.
  const std::string motionStart = text.substr(0, text.find("Frame Time:"));
  std::string copy = motionStart;
  std::string rest = text.substr(motionStart.size());
  // `rest` begins at "Frame Time:", so this takes that one line with its line feed and leaves all
  // the real frames behind.
  copy += rest.substr(0, rest.find('\n') + 1);
  const std::size_t valuesPerFrame = framesOfText(text).front().size();
  for (std::size_t m = 0; m < valuesPerFrame; m++) {
    if (m > 0) copy += ' ';
    // Value m becomes 1000.5 + m, for example 1002.5 for m = 2. Each column differs from the
    // others, so a limit printed under the wrong index would show. All are positive, so the copy
    // can raise maxima but never lower a minimum.
    copy += std::to_string(1000.5 + static_cast<double>(m));
  }
  copy += "\r\n";
  // The copy declares one frame: fix its Frames line.
  const std::size_t framesAt = copy.find("Frames:");
  // The replaced stretch stops just before the line feed and so includes the carriage return,
  // which the new text puts back.
  copy.replace(framesAt, copy.find('\n', framesAt) - framesAt, "Frames: 1\r");
  writeFile(dir / "copy.bvh", copy);
  writeFile(dir / "list.txt", real.string() + "\n" + (dir / "copy.bvh").string() + "\n");
  const ProgramResult run =
      runOssiform({"--extractmotionrangeforlistoffiles", (dir / "list.txt").string()});
  EXPECT_EQ(run.status, 0) << run.err;
  // The copy serves as owner as well as the real file would, because both have the same hierarchy
  // text and so the same lookup from value to joint.
  EXPECT_EQ(run.out, expectedTables(2, {text, copy}, loadedAndRenamed(dir / "copy.bvh")));
}

TEST(MotionRange, FilesOfDifferentLayoutsEndTheRunWithStatusOne) {
  OSSIFORM_REQUIRE_REAL_DATA(data);
  const fs::path dir = makeScratchDirectory("motion_range_mixed");
  writeFile(dir / "list.txt",
            exampleMotion().string() + "\n" + (data / "mocapbank_455f.bvh").string() + "\n");
  // Both files are loaded here only for their numbers of values per frame, which the error message
  // must quote in list order: the first file's as expected, the second's as found.
  const BVH_MotionCapture first = loadedAndRenamed(exampleMotion());
  const BVH_MotionCapture second = loadedAndRenamed(data / "mocapbank_455f.bvh");
  const ProgramResult run =
      runOssiform({"--extractmotionrangeforlistoffiles", (dir / "list.txt").string()});
  EXPECT_EQ(run.status, 1);
  // The first file is valid by itself, yet its range must not be printed once the second one does
  // not fit.
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("Incorrect number of arguments..!Expected " +
                         std::to_string(first.numberOfValuesPerFrame) + " and got " +
                         std::to_string(second.numberOfValuesPerFrame) + "..!"),
            std::string::npos)
      << run.err;
}

// Files loaded side by side write, on both outputs, what one thread writes:
// lists longer than a round of files, with files that fail to load, files of
// other ranges and (with the real captures) a file of another layout that
// ends the run in the middle of a round.
TEST(MotionRange, FilesLoadedSideBySideWriteWhatOneThreadWrites) {
  const fs::path dir = makeScratchDirectory("motion_range_threads");
  const fs::path example = exampleMotion();
  const std::string text = readFile(example);
  const std::size_t frameTimeAt = text.find("Frame Time:");
  std::string wide = text.substr(0, frameTimeAt);
  wide += text.substr(frameTimeAt, text.find('\n', frameTimeAt) + 1 - frameTimeAt);
  const std::size_t valuesPerFrame = framesOfText(text).front().size();
  // The two frames mirror each other: value 2 is 1002.5 in the first and -1002.5 in the second.
  // One file thus widens both the minima and the maxima, and losing it in a threaded run would
  // change the tables.
  for (const double sign : {1.0, -1.0}) {
    for (std::size_t m = 0; m < valuesPerFrame; m++) {
      if (m > 0) wide += ' ';
      wide += std::to_string(sign * (1000.5 + static_cast<double>(m)));
    }
    wide += '\n';
  }
  const std::size_t framesAt = wide.find("Frames:");
  wide.replace(framesAt, wide.find('\n', framesAt) - framesAt, "Frames: 2");
  writeFile(dir / "wide.bvh", wide);

  std::vector<std::string> lines;
  for (unsigned int i = 0; i < 37; i++) {
    if (i % 9 == 4) lines.push_back((dir / "missing.bvh").string());
    else if (i == 21) lines.push_back((dir / "wide.bvh").string());
    else lines.push_back(example.string());
  }
  std::string list;
  for (const std::string& line : lines) list += line + "\n";
  writeFile(dir / "list.txt", list);
  std::vector<fs::path> lists = {dir / "list.txt"};
  // The list of mixed layouts needs a real capture. Without the data only the first list is run,
  // and the test still checks that one.
  if (const auto data = realDataDirectory()) {
    std::string mixed;
    for (unsigned int i = 0; i < 37; i++)
      mixed += (i == 19 ? (*data / "mixamo_walk_69f.bvh") : example).string() + "\n";
    writeFile(dir / "mixed.txt", mixed);
    lists.push_back(dir / "mixed.txt");
  } else {
    std::printf("real BVH data skipped in the list of mixed layouts: set OSSIFORM_BVH_DATA\n");
  }

  for (const fs::path& listPath : lists) {
    // The run on one thread is the reference. It is first checked by itself, so that the threaded
    // runs are not merely compared with an equally wrong result.
    const ProgramResult one = runOssiform(
        {"--threads", "1", "--extractmotionrangeforlistoffiles", listPath.string()});
    if (listPath == dir / "list.txt") {
      EXPECT_EQ(one.status, 0) << one.err;
      // The 32 examples and the wide file are the ones that load. Their order here does not
      // matter, since minima and maxima come out the same in any order.
      std::vector<std::string> texts(32, text);
      texts.push_back(wide);
      EXPECT_EQ(one.out, expectedTables(37, texts, loadedAndRenamed(example)));
    } else {
      EXPECT_EQ(one.status, 1);
      EXPECT_EQ(one.out, "");
    }
    for (const char* threads : {"2", "7"}) {
      const ProgramResult many = runOssiform(
          {"--threads", threads, "--extractmotionrangeforlistoffiles", listPath.string()});
      EXPECT_EQ(many.status, one.status) << listPath << " on " << threads << " threads";
      EXPECT_EQ(many.out, one.out) << listPath << " on " << threads << " threads";
      // Standard error is compared character for character, so the progress messages must follow
      // the list order and not the order in which threads finish.
      EXPECT_EQ(many.err, one.err) << listPath << " on " << threads << " threads";
    }
  }
}

TEST(MotionRange, ListsWithoutLoadableFilesPrintNoTable) {
  const fs::path dir = makeScratchDirectory("motion_range_empty");
  // The list opens with an empty line, followed by a path that does not exist, so neither line
  // yields a file.
  std::string list = "\n";
  list += (dir / "nothing.bvh").string();
  list += '\n';
  writeFile(dir / "list.txt", list);
  struct Case {
    std::string list;
    std::string out;
    int status;
  };
  // A list that cannot be read fails the run, with its name and the reason.
  for (const Case& c : {Case{(dir / "list.txt").string(),
                             "Error with number of values, possibly mixed files..\n", 0},
                        Case{(dir / "no_such_list.txt").string(), "", 1}}) {
    const ProgramResult run = runOssiform({"--extractmotionrangeforlistoffiles", c.list});
    // A readable list from which nothing loads still ends with status 0, and its message goes to
    // standard output. Only the unreadable list gives status 1, and it leaves standard output
    // empty.
    EXPECT_EQ(run.status, c.status) << c.list;
    EXPECT_EQ(run.out, c.out) << c.list;
    if (c.status == 1) {
      // The whole text is compared, so the coloured message must be all that standard error holds.
      EXPECT_EQ(run.err, "\033[31mCould not read the list file " + c.list +
                             ": No such file or directory\n\033[0m");
    }
  }
  const ProgramResult tooFew = runOssiform({"--extractmotionrangeforlistoffiles"});
  EXPECT_EQ(tooFew.status, 1);
  fs::remove_all(dir);
}

}  // namespace

namespace {

// The lines of standard output split into blocks at the blank line pairs
// that end every test.
std::vector<std::vector<std::string>> blocksOf(const std::string& out) {
  // One block is open from the start and each pair of blank lines closes it and opens the next.
  // For "a" followed by four blank lines the result is {a}, {} and a last open block, which is
  // removed at the end. Empty output gives no blocks at all.
  std::vector<std::vector<std::string>> blocks(1);
  std::istringstream in(out);
  std::string line;
  int blankLines = 0;
  while (std::getline(in, line)) {
    if (line.empty()) {
      if (++blankLines == 2) {
        blocks.emplace_back();
        blankLines = 0;
      }
      continue;
    }
    // The count returns to 0 at each second blank line, so a 1 here means a single blank line
    // stood before this text.
    EXPECT_EQ(blankLines, 0) << "a lone blank line inside a block";
    blocks.back().push_back(line);
  }
  // After a closing pair the open block is empty. Lines still in it would mean a test that did not
  // end with its blank lines.
  EXPECT_TRUE(blocks.back().empty()) << "the output must end with the blank lines of a test";
  blocks.pop_back();
  return blocks;
}

// One line of the measurement's standard output, with the fields in the order of its columns.
struct TuneLine {
  unsigned int iterations = 0;
  double errorMM = 0;
  double fps = 0;
  unsigned int test = 0;
};

TuneLine parsed(const std::string& line) {
  TuneLine t;
  char end = 0;
  // The %c after the last number catches trailing text: a clean line converts 4 items, while any
  // further character makes it 5 and fails the check.
  EXPECT_EQ(std::sscanf(line.c_str(), "%u %lf %lf %u%c", &t.iterations, &t.errorMM, &t.fps,
                        &t.test, &end),
            4)
      << line;
  return t;
}

// A cut of the example with one target frame (60): tests 0 to 2 start 5, 40
// and 60 frames before it, test 3 would start before frame 0.
const std::vector<std::string> tuneOneTarget = {
    "--from", exampleMotion().string(), "--maxFrames", "61",
    "--tuneIterations", "10", "99", "99", "0.01", "99", "1", "0"};

TEST(TuneIterations, OneTargetGivesThreeBlocksOfTwentyFourSolvesAndAnEmptyFourth) {
  const ProgramResult run = runOssiform(tuneOneTarget);
  EXPECT_EQ(run.status, 0) << run.err;
  const auto blocks = blocksOf(run.out);
  // An assertion that stops the test is needed here, as the loops below index the blocks and their
  // lines directly.
  ASSERT_EQ(blocks.size(), 4u) << run.out;
  for (unsigned int test = 0; test < 3; test++) {
    ASSERT_EQ(blocks[test].size(), 24u) << "test " << test;
    for (unsigned int k = 0; k < 24; k++) {
      const TuneLine line = parsed(blocks[test][k]);
      EXPECT_EQ(line.iterations, k + 1);
      EXPECT_EQ(line.test, test);
      EXPECT_GT(line.errorMM, 0.0);
      EXPECT_GT(line.fps, 0.0);
    }
  }
  // The fourth test solves nothing but still writes its closing blank lines, so it counts as an
  // empty block. Its source is 60 - 80 in 32-bit unsigned arithmetic: 4294967296 - 20 =
  // 4294967276.
  EXPECT_TRUE(blocks[3].empty());
  // Sources 55, 20, 0 and 60 - 80, which wraps beyond the frames.
  for (const unsigned int source : {55u, 20u, 0u, 4294967276u})
    EXPECT_NE(run.err.find("Started test iteration testing Source " + std::to_string(source) +
                           " / Previous 10 \n"),
              std::string::npos)
        << source;
  EXPECT_NE(run.err.find("test 2 | 0->60 / 61 | 24/25 iteration / "), std::string::npos);
  // The fourth test announces its source but must not reach a solve, so no progress line may carry
  // its number.
  EXPECT_EQ(run.err.find("test 3 |"), std::string::npos);
}

// Sixty frames have the indices 0 to 59, so the first target, 60, does not exist. Standard output
// stays wholly empty, without even the blank lines of a test.
TEST(TuneIterations, SixtyFramesOrFewerRunNoTest) {
  const ProgramResult run = runOssiform({"--from", exampleMotion().string(), "--maxFrames", "60",
                                         "--tuneIterations", "0", "0", "0", "0.01", "5", "1", "0"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, "");
  // This line shows that the measurement was entered and its arguments accepted, so the empty
  // output comes from the lack of targets and not from a refusal.
  EXPECT_NE(run.err.find("BVH file has motion files with 249 elements\n"), std::string::npos);
  EXPECT_EQ(run.err.find("Started test"), std::string::npos);
}

TEST(TuneIterations, MultiThreadedRunsGiveTheSameErrorsEveryTime) {
  std::vector<std::string> words = tuneOneTarget;
  // The switch goes to the front because the list ends with the seven words that belong to
  // --tuneIterations.
  words.insert(words.begin(), "--mt");
  std::vector<std::vector<double>> errors;
  for (int run = 0; run < 2; run++) {
    const ProgramResult result = runOssiform(words);
    ASSERT_EQ(result.status, 0) << result.err;
    errors.emplace_back();
    for (const auto& block : blocksOf(result.out))
      for (const std::string& line : block) errors.back().push_back(parsed(line).errorMM);
  }
  // Three tests with 24 solves each give 72 errors; the fourth test adds none.
  EXPECT_EQ(errors[0].size(), 72u);
  // The errors must agree exactly as printed, with no tolerance. The fps column is left out
  // because it is a timing and differs between runs.
  EXPECT_EQ(errors[0], errors[1]);
}

// The tests of the grid are independent and run side by side on the threads
// --threads gives; what they write comes out in grid order, as from one
// thread: the same text but for the timings.
TEST(TuneIterations, TestsSideBySideWriteWhatOneThreadWrites) {
  // Each measured time or rate becomes "#", while iteration counts, errors and test numbers stay
  // and are compared. An output line such as "1 12.5 800.1 0" turns into "1 12.5 # 0".
  auto masked = [](std::string text) {
    text = std::regex_replace(text, std::regex("IK [0-9]+ μsec"), "IK # μsec");
    text = std::regex_replace(text, std::regex("was [0-9]+ microseconds \\( [0-9.]+ fps \\)"),
                              "was # ( # fps )");
    // A number must follow the slash directly, so the "/ Previous 10" ending of the start messages
    // is left as it is.
    text = std::regex_replace(text, std::regex(" / [0-9.]+ \n"), " / # \n");
    // The lines "iterations error fps test" of standard output.
    return std::regex_replace(text, std::regex("([0-9]+ [0-9.]+) [0-9.]+ ([0-9]+)\n"), "$1 # $2\n");
  };
  std::vector<ProgramResult> runs;
  for (const char* threads : {"1", "4"}) {
    // With 121 frames the last index is 120, which allows the targets 60, 90 and 120. Four sources
    // for each make the 12 blocks expected below.
    std::vector<std::string> words = {"--threads", threads, "--from", exampleMotion().string(),
                                      "--maxFrames", "121", "--tuneIterations", "10", "0", "0",
                                      "0.01", "0", "2", "0"};
    runs.push_back(runOssiform(words));
    ASSERT_EQ(runs.back().status, 0) << runs.back().err.substr(0, 300);
  }
  EXPECT_EQ(blocksOf(runs[1].out).size(), 12u);
  EXPECT_EQ(masked(runs[0].out), masked(runs[1].out));
  EXPECT_EQ(masked(runs[0].err), masked(runs[1].err));
  // Grid order: targets 60, 90, 120, each with its sources 5, 40, 60, 80 before.
  std::size_t at = 0;
  for (unsigned int target : {60u, 90u, 120u})
    for (unsigned int before : {5u, 40u, 60u}) {
      // Each search starts where the last match was found, so a message that comes too early in
      // the text is not found. The sources looked for are 55, 20, 0, then 85, 50, 30, then 115,
      // 80, 60.
      at = runs[1].err.find("Started test iteration testing Source " +
                                std::to_string(target - before) + " / Previous 10 \n",
                            at);
      // The test must stop at a failed search, because its result would be the starting point of
      // the next one.
      ASSERT_NE(at, std::string::npos) << target << " " << before;
    }
}

TEST(TuneIterations, RefusalsAndSkeletonsWithoutTheBodyJoints) {
  const ProgramResult tooFew =
      runOssiform({"--from", exampleMotion().string(), "--tuneIterations", "1", "2", "3"});
  EXPECT_EQ(tooFew.status, 1);
  // Three words instead of seven end with status 1, but the message must not use this wording.
  EXPECT_EQ(tooFew.err.find("requires 7 arguments"), std::string::npos);

  const fs::path dir = makeScratchDirectory("tune_no_body");
  // A single joint with an end site and six channels loads as a motion but has no arm or leg.
  std::string text = "HIERARCHY\nROOT Pelvis\n{\n OFFSET 0 0 0\n CHANNELS 6 Xposition Yposition "
                     "Zposition Zrotation Xrotation Yrotation\n End Site\n {\n  OFFSET 0 10 0\n }\n}\n"
                     "MOTION\nFrames: 100\nFrame Time: 0.04\n";
  // Six zeros match the six channels. With 100 frames the target 60 exists, so the run cannot end
  // early for being too short and must reach the check of the skeleton.
  for (int f = 0; f < 100; f++) text += "0 0 0 0 0 0\n";
  writeFile(dir / "pelvis.bvh", text);
  const ProgramResult noBody = runOssiform({"--from", (dir / "pelvis.bvh").string(),
                                            "--tuneIterations", "0", "0", "0", "0.01", "5", "1", "0"});
  EXPECT_EQ(noBody.status, 1);
  EXPECT_EQ(noBody.out, "");
  EXPECT_NE(noBody.err.find("\033[31m--tuneIterations: this skeleton cannot carry the body problem: "),
            std::string::npos)
      << noBody.err;
  EXPECT_NE(noBody.err.find("no limbs (no arm with a shoulder and an elbow or a wrist, no leg with "
                            "a hip and a knee or an ankle)\n"),
            std::string::npos);
  EXPECT_EQ(noBody.err.find("Started test iteration"), std::string::npos);

  // Words the measurement uses are refused out of their bounds; the words
  // the grid replaces (source, target, iterations) are not looked at.
  struct Word {
    std::vector<std::string> words;
    std::string message;  // empty: the measurement runs
  };
  // The seven words are previous frame, source, target, learning rate, iterations, epochs and
  // spring. 1e39 is refused because it exceeds the largest float, about 3.4e38, though a double
  // could hold it. The last case puts out-of-range values only in the three replaced words, and
  // its 0 epochs is the lowest count allowed.
  const Word cases[] = {
      {{"0", "0", "0", "0.01", "5", "-1", "0"},
       "--tuneIterations: the epochs word `-1` is not a whole number from 0 to 1000"},
      {{"-3", "0", "0", "0.01", "5", "1", "0"},
       "--tuneIterations: the previous frame word `-3` is not a whole number from 0 to 2147483647"},
      {{"0", "0", "0", "1e39", "5", "1", "0"},
       "--tuneIterations: the learning rate word `1e39` is not a finite number"},
      {{"0", "0", "0", "0.01", "5", "1", "nan"},
       "--tuneIterations: the spring word `nan` is not a finite number"},
      {{"0", "-1", "-1", "0.01", "99999999999", "0", "0"}, ""},
  };
  for (const Word& c : cases) {
    std::vector<std::string> words = {"--from", exampleMotion().string(), "--maxFrames", "61",
                                      "--tuneIterations"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    const ProgramResult run = runOssiform(words);
    if (c.message.empty()) {
      EXPECT_EQ(run.status, 0) << run.err.substr(0, 300);
      // Sixty-one frames allow the single target 60, whose four sources give four blocks.
      EXPECT_EQ(blocksOf(run.out).size(), 4u);
      continue;
    }
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("\033[31m" + c.message + "\n\033[0m"), std::string::npos) << run.err;
    // A refused word must stop the run before the measurement writes its first message.
    EXPECT_EQ(run.err.find("BVH file has motion files"), std::string::npos);
  }
}

}  // namespace
