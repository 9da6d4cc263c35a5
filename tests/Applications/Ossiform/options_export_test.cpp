// The options that write the capture: --bvh into a file, --printc on
// standard output, run as a user runs them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "MotionCaptureLoader/edit/bvh_rename.h"
#include "MotionCaptureLoader/export/bvh_to_c.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace ossiform_test;

namespace {

// Compared byte for byte with the end of standard error, so the colour codes, the spelling and the
// space before the newline all matter. In the tests below the reason for the failure comes just
// before this block.
const std::string bvhFailure =
    "\033[31m=======================================\n"
    "=======================================\n"
    "Encountered error during procedure Error while outputing a BVH file.. \n"
    "=======================================\n"
    "=======================================\n\033[0m";
const std::string halting = "\033[31mHalting because of --haltonerror switch\n\033[0m";

// Each frame has nine values, six for the root and three for abdomen. The second frame mixes tiny
// values with plain zeros to exercise how small numbers are written.
const char* const smallMotion =
    "HIERARCHY\nROOT Hips\n{\n  OFFSET 0 0 0\n"
    "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
    "  JOINT abdomen\n  {\n    OFFSET 0 10 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "    End Site\n    {\n      OFFSET 0 5 0\n    }\n  }\n}\n"
    "MOTION\nFrames: 3\nFrame Time: 0.04\n"
    "1 2 3 4 5 6 7 8 9\n0.000001 -0.000009 0.00002 -1.5 0 0 0 0 0\n9 8 7 6 5 4 3 2 1\n";

const char* const smallMotionWritten =
    "HIERARCHY\nROOT hip\n{\n  OFFSET 0.000000 0.000000 0.000000\n"
    "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation \n"
    "  JOINT abdomen\n  {\n    OFFSET 0.000000 10.000000 0.000000\n"
    "    CHANNELS 3 Zrotation Xrotation Yrotation \n"
    "    End Site\n    {\n      OFFSET 0.000000 5.000000 0.000000\n    }\n  }\n}\n"
    "MOTION\nFrames: 3\nFrame Time: 0.04000000\n"
    "1.000000 2.000000 3.000000 4.000000 5.000000 6.000000 7.000000 8.000000 9.000000 \n"
    "0 0 0.000020 -1.500000 0 0 0 0 0 \n"
    "9.000000 8.000000 7.000000 6.000000 5.000000 4.000000 3.000000 2.000000 1.000000 \n";

// Sorted because directory_iterator gives no fixed order. Hidden names are included, so a
// forgotten temporary file makes a comparison with the expected list fail.
std::vector<std::string> directoryEntries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Gives each test a scratch directory holding in.bvh, and runs a plain load first. Tests compare
// standard error with that run's output plus the messages they expect, so loader messages need not
// be spelled out here.
class ExportOptions : public testing::Test {
 protected:
  void SetUp() override {
    dir = makeScratchDirectory("export-options");
    input = (dir / "in.bvh").string();
    writeFile(input, smallMotion);
    loadOnly = runOssiform({"--from", input});
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test compares against
    // the output of a broken load.
    ASSERT_EQ(loadOnly.status, 0) << loadOnly.err;
  }
  // GoogleTest calls this even when an ASSERT has left the test body early, so the directory goes
  // away on failure too.
  void TearDown() override { fs::remove_all(dir); }

  fs::path dir;
  std::string input;
  ProgramResult loadOnly;  // what loading alone prints
};

TEST_F(ExportOptions, BVHWritesTheCaptureAndItsOutputReadsBackToTheSameFile) {
  const std::string first = (dir / "first.bvh").string();
  const std::string second = (dir / "second.bvh").string();
  const ProgramResult written = runOssiform({"--from", input, "--bvh", first});
  EXPECT_EQ(written.status, 0);
  EXPECT_EQ(written.out, "");
  // Equal to the plain load's output, so a successful export adds no message of its own.
  EXPECT_EQ(written.err, loadOnly.err);
  EXPECT_EQ(readFile(first), smallMotionWritten);

  // The first output is already in written form, with hip as the root and bare zeros, so a second
  // pass must reproduce it exactly.
  const ProgramResult again = runOssiform({"--from", first, "--bvh", second});
  EXPECT_EQ(again.status, 0);
  EXPECT_EQ(readFile(second), smallMotionWritten);
  EXPECT_EQ(directoryEntries(dir), (std::vector<std::string>{"first.bvh", "in.bvh", "second.bvh"}));
}

TEST_F(ExportOptions, BVHAfterMaxFramesWritesOnlyTheKeptFrames) {
  const std::string out = (dir / "out.bvh").string();
  const ProgramResult result = runOssiform({"--from", input, "--maxFrames", "2", "--bvh", out});
  EXPECT_EQ(result.status, 0);
  const std::string text = readFile(out);
  const std::string full = smallMotionWritten;
  // Reuses the full text up to the frame count, then supplies the new count and the first two
  // rows. The adjacent literals are joined before the + applies.
  const std::string expected =
      full.substr(0, full.find("Frames: 3")) + "Frames: 2\nFrame Time: 0.04000000\n" +
      "1.000000 2.000000 3.000000 4.000000 5.000000 6.000000 7.000000 8.000000 9.000000 \n"
      "0 0 0.000020 -1.500000 0 0 0 0 0 \n";
  EXPECT_EQ(text, expected);
}

TEST_F(ExportOptions, BVHOfTheEmptyCaptureWritesOnlyTheSectionHeaders) {
  const std::string out = (dir / "out.bvh").string();
  // There is no --from, so the capture has no joints and no frames, yet the run still succeeds.
  const ProgramResult result = runOssiform({"--bvh", out});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(readFile(out), "HIERARCHY\nMOTION\nFrames: 0\nFrame Time: 0.00000000\n");
}

// A load that failed leaves nothing to write: the good file named by --bvh
// keeps every byte, whether the capture is empty or still holds an earlier
// file's hierarchy.
TEST_F(ExportOptions, BVHAfterAFailedLoadKeepsTheFileItNames) {
  const std::string good = (dir / "good.bvh").string();
  const std::string missing = (dir / "typo.bvx").string();
  // The first pass has only the failing load. The second puts a good load before it, which must
  // not let the earlier hierarchy be written in place of the failed one.
  for (const bool earlierLoad : {false, true}) {
    SCOPED_TRACE(earlierLoad ? "after a load that succeeded" : "as the first load");
    // Written afresh on each pass, so damage from the first cannot carry over into the second.
    writeFile(good, smallMotion);
    std::vector<std::string> words;
    if (earlierLoad) words = {"--from", input};
    for (const std::string& w : {std::string("--from"), missing, std::string("--bvh"), good})
      words.push_back(w);
    const ProgramResult result = runOssiform(words);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(readFile(good), smallMotion);
    // Only the ending is compared, because the messages of the loads come before it.
    EXPECT_TRUE(result.err.ends_with(
        "\033[31mNothing written to " + good + ": the load of " + missing +
        " failed, so there is no capture to write\n\033[0m" + bvhFailure))
        << result.err;
  }
}

// A run ended by a signal while --bvh writes its hidden temporary file (a
// large capture takes a while) leaves neither that file nor a changed target.
TEST_F(ExportOptions, BVHEndedByASignalLeavesNoTemporaryFile) {
  const fs::path out = dir / "out.bvh";
  writeFile(out, smallMotion);
  // Repeating the example motion makes the write long enough for the polling below to catch it in
  // progress.
  const pid_t child = startOssiform({"--from", exampleMotion().string(), "--repeat", "40",
                                     "--bvh", out.string()},
                                    dir / "err.txt");
  ASSERT_GT(child, 0);
  // Waits for the temporary file to appear, then ends the run.
  bool seen = false;
  // Bounds the wait: 200000 tries with a sleep of at least 50 microseconds each come to ten
  // seconds or more before the test gives up.
  for (int attempt = 0; attempt < 200000 && !seen; attempt++) {
    for (const auto& entry : fs::directory_iterator(dir))
      seen = seen || entry.path().filename().string().starts_with(".out.bvh");
    // No sleep once the file is seen, so the signal goes out while the write is still under way.
    if (!seen) usleep(50);
  }
  ASSERT_TRUE(seen) << "the run never wrote its temporary file";
  ASSERT_EQ(kill(child, SIGTERM), 0);
  // A run ended by a signal is expected as 128 plus the signal number, so 143 for SIGTERM, which
  // is 15 on Linux.
  EXPECT_EQ(waitForExit(child), 128 + SIGTERM);
  // err.txt is listed because its path was given to startOssiform; a leftover .out.bvh file would
  // show up as an extra entry.
  EXPECT_EQ(directoryEntries(dir), (std::vector<std::string>{"err.txt", "in.bvh", "out.bvh"}));
  EXPECT_EQ(readFile(out), smallMotion);
}

TEST_F(ExportOptions, BVHThatCannotBeWrittenReportsTheErrorAndTheRunGoesOn) {
  struct Case {
    const char* what;
    std::vector<std::string> words;
    int status;
    std::string err;
    bool printed;  // whether the --print after --bvh ran
  };
  const std::string missing = (dir / "missing" / "out.bvh").string();
  const std::string aDirectory = dir.string();
  // The file and the system's reason come before the error block.
  const auto reason = [](const std::string& path, const char* why) {
    return "\033[31m" + path + ": " + why + "\n\033[0m";
  };
  // The status is 1 in every row, even where the run carries on to --print, so a later option that
  // works does not hide the failed export.
  const Case cases[] = {
      {"a directory that does not exist",
       {"--from", input, "--bvh", missing, "--print"}, 1,
       loadOnly.err + reason(missing, "No such file or directory") + bvhFailure, true},
      {"a directory as the target",
       {"--from", input, "--bvh", aDirectory, "--print"}, 1,
       loadOnly.err + reason(aDirectory, "Is a directory") + bvhFailure, true},
      {"with --haltonerror before it",
       {"--haltonerror", "--from", input, "--bvh", missing, "--print"}, 1,
       loadOnly.err + reason(missing, "No such file or directory") + bvhFailure + halting, false},
      {"a full device", {"--from", input, "--bvh", "/dev/full", "--print"}, 1,
       loadOnly.err + reason("/dev/full", "No space left on device") + bvhFailure, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Skips the full device row on systems without /dev/full. Index 3 is the target only when
    // --from comes first; in the --haltonerror row it is the word --bvh, which simply does not
    // match.
    if (c.words[3] == "/dev/full" && !fs::exists("/dev/full")) continue;
    const ProgramResult result = runOssiform(c.words);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.err, c.err);
    EXPECT_EQ(result.out.find("Printing BVH dataset") != std::string::npos, c.printed);
    // No partial file is left and the missing directory has not been created.
    EXPECT_EQ(directoryEntries(dir), std::vector<std::string>{"in.bvh"});
  }
}

// `--bvh /dev/stdout | head`: once the reader has gone, the write fails like
// any other, is reported, and the options after it still run.
TEST_F(ExportOptions, BVHIntoAPipeNobodyReadsIsAFailedWriteAndTheRunGoesOn) {
  for (const bool halt : {false, true}) {
    SCOPED_TRACE(halt ? "--haltonerror" : "without --haltonerror");
    // The first pass leaves 3d_s.csv behind. Without this reset the second pass would find it and
    // wrongly conclude that the run had not halted.
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    std::vector<std::string> words = {"--from", input, "--bvh", "/dev/stdout",
                                      "--nofilter", "--csv", (dir / "out").string(), "s.csv", "3d"};
    if (halt) words.insert(words.begin(), "--haltonerror");
    const ProgramResult r = runOssiformIntoClosedPipe(words);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("\033[31m/dev/stdout: Broken pipe\n\033[0m" + bvhFailure),
              std::string::npos)
        << r.err;
    if (halt) {
      // The missing dataset shows that --csv never ran, and there is then nothing to read for the
      // checks below.
      EXPECT_FALSE(fs::exists(dir / "out/3d_s.csv"));
      continue;
    }
    // The dataset after it is whole: a header and one row per frame.
    const std::string written = readFile(dir / "out/3d_s.csv");
    // Three positions for each of hip, abdomen and its end site, which is labelled after its
    // parent.
    EXPECT_EQ(written.substr(0, written.find('\n')), "3DX_hip,3DY_hip,3DZ_hip,3DX_abdomen,"
              "3DY_abdomen,3DZ_abdomen,3DX_EndSite_abdomen,3DY_EndSite_abdomen,"
              "3DZ_EndSite_abdomen");
    EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1 + 3);
  }
}

// A disk that fills up during the write, imitated by a limit on file sizes:
// the failure is reported and the file that was there stays as it was.
TEST_F(ExportOptions, BVHOnAFullDiskKeepsTheOldFile) {
  const fs::path target = dir / "out.bvh";
  writeFile(target, "the previous file\n");
  const std::string longer = (dir / "long.bvh").string();
  std::string motion = smallMotion;
  // The count must agree with the rows: the three already there plus the 600 appended next. The 9
  // is the length of the text being replaced.
  motion.replace(motion.find("Frames: 3"), 9, "Frames: 603");
  for (int f = 0; f < 600; f++) motion += "1.5 2.5 3.5 4.5 5.5 6.5 7.5 8.5 9.5\n";
  writeFile(longer, motion);
  // This file needs its own baseline, since loadOnly holds the messages for in.bvh.
  const ProgramResult loaded = runOssiform({"--from", longer});

  // A written row takes 82 bytes, nine numbers of eight characters each with a space, plus the
  // newline. The 600 added rows alone need 49200 bytes, well past the limit of 8192.
  const ProgramResult result =
      runOssiformWithFileSizeLimit({"--from", longer, "--bvh", target.string()}, 8192);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            loaded.err + "\033[31m" + target.string() + ": File too large\n\033[0m" + bvhFailure);
  EXPECT_EQ(readFile(target), "the previous file\n");
  EXPECT_EQ(directoryEntries(dir), (std::vector<std::string>{"in.bvh", "long.bvh", "out.bvh"}));

  // Without the limit the same run replaces it.
  const ProgramResult unlimited = runOssiform({"--from", longer, "--bvh", target.string()});
  EXPECT_EQ(unlimited.err, loaded.err);
  // Confirms that the full output really exceeds the limit, so the failure above came from the
  // size.
  EXPECT_GT(fs::file_size(target), 8192u);
}

TEST_F(ExportOptions, PrintCPrintsTheDeclarationsAndTheRunGoesOn) {
  // Builds the expected text in this process with the library calls: load, rename the joints, then
  // produce the declarations. Renaming has to come first, because the text is made from the
  // capture as it stands.
  BVH_MotionCapture mc;
  testing::internal::CaptureStderr();
  ASSERT_EQ(bvh_loadBVH(input.c_str(), &mc, 1.0f), 1);
  bvh_renameJointsForCompatibility(&mc);
  testing::internal::GetCapturedStderr();
  const std::string declarations = bvh_C_HeaderText(&mc);
  // Guards against an empty or truncated text, which would make the comparison with the program's
  // output prove little.
  ASSERT_NE(declarations.find("enum BVH_Output_Joints"), std::string::npos);

  const std::string note = "\033[31mbvh_print_C_Header needs a complete rewrite..\n\033[0m";
  // Giving the option twice shows that the first print neither ends the run nor changes what the
  // second one prints.
  const ProgramResult result = runOssiform({"--from", input, "--printc", "--printc"});
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, declarations + declarations);
  EXPECT_EQ(result.err, loadOnly.err + note + note);
}

// A Rodrigues root and joint, and an unknown channel word before a known one.
const char* const rodriguesMotion =
    "HIERARCHY\nROOT Hips\n{\n  OFFSET 0 0 0\n"
    "  CHANNELS 6 Xposition Yposition Zposition Xrodrigues Yrodrigues Zrodrigues\n"
    "  JOINT abdomen\n  {\n    OFFSET 0 10 0\n    CHANNELS 3 Xrodrigues Yrodrigues Zrodrigues\n"
    "    JOINT chest\n    {\n      OFFSET 0 10 0\n      CHANNELS 2 Twist Xrotation\n"
    "      End Site\n      {\n        OFFSET 0 5 0\n      }\n    }\n  }\n}\n"
    "MOTION\nFrames: 2\nFrame Time: 0.04\n"
    "1 2 -300 0.3 0.2 0.1 0.5 -0.4 0.2 7 30\n-1 -2 -310 -0.2 0.6 0.3 0.1 0.2 -0.9 -7 -45\n";

// Written with --bvh and loaded again, the motion gives the same 3D positions
// and channel values, and writing it once more gives the same file.
TEST_F(ExportOptions, BVHOfRodriguesAndUnknownChannelsKeepsThePoseOnReload) {
  // Each frame of this motion has eleven values: six for the root, three for abdomen and two for
  // chest, where the unknown Twist comes before Xrotation. Losing Twist would shift the value read
  // for Xrotation.
  writeFile(dir / "rodrigues.bvh", rodriguesMotion);
  const std::string first = (dir / "first.bvh").string();
  const std::string second = (dir / "second.bvh").string();
  // One run writes both the BVH file and the datasets, so original.csv describes the capture as
  // first loaded, not as read back.
  const ProgramResult write = runOssiform({"--from", (dir / "rodrigues.bvh").string(), "--bvh",
                                           first, "--nofilter", "--csv", dir.string(),
                                           "original.csv", "all"});
  ASSERT_EQ(write.status, 0) << write.err;
  const ProgramResult rewrite = runOssiform({"--from", first, "--bvh", second, "--nofilter",
                                             "--csv", dir.string(), "reloaded.csv", "all"});
  ASSERT_EQ(rewrite.status, 0) << rewrite.err;
  EXPECT_EQ(readFile(second), readFile(first));
  for (const char* kind : {"3d_", "bvh_"}) {
    const std::string original = readFile(dir / (std::string(kind) + "original.csv"));
    // One header and two frames. This also keeps two empty files from passing as equal.
    EXPECT_EQ(std::count(original.begin(), original.end(), '\n'), 3) << kind;
    EXPECT_EQ(readFile(dir / (std::string(kind) + "reloaded.csv")), original) << kind;
  }
}

// The strings of the BVHOutputArrayNames array in the printed declarations.
std::vector<std::string> motionLabels(const std::string& declarations) {
  std::vector<std::string> labels;
  const std::string opening = "BVHOutputArrayNames[] =\n{\n";
  std::size_t at = declarations.find(opening);
  if (at == std::string::npos) return {"no BVHOutputArrayNames"};
  const std::size_t end = declarations.find("};", at);
  at += opening.size();
  while (true) {
    const std::size_t open = declarations.find('"', at);
    // A quote beyond the closing brace belongs to a later declaration, so the search stops there.
    if (open == std::string::npos || open > end) break;
    const std::size_t close = declarations.find('"', open + 1);
    labels.push_back(declarations.substr(open + 1, close - open - 1));
    at = close + 1;
  }
  return labels;
}

// Keeps empty cells, so positions still line up with columns: "a,,b" gives three cells, "a," gives
// two, and an empty line gives one empty cell.
std::vector<std::string> csvCells(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t start = 0;
  while (start <= line.size()) {
    // With no comma left, find returns npos and the minimum falls back to the line's length, so
    // the last cell runs to the end and the next start ends the loop.
    const std::size_t comma = std::min(line.find(',', start), line.size());
    cells.push_back(line.substr(start, comma - start));
    start = comma + 1;
  }
  return cells;
}

// The labels of --printc name the columns of the BVH dataset file one by one,
// whatever order the root declares its rotations in.
void expectLabelsOfTheBVHColumns(const fs::path& bvh) {
  SCOPED_TRACE(bvh.string());
  const fs::path out = makeScratchDirectory("printc-columns");
  // Only the header row is compared, so one frame is enough and keeps long captures quick.
  const ProgramResult result = runOssiform({"--from", bvh.string(), "--maxFrames", "1",
                                            "--printc", "--csv", out.string(), "d.csv", "bvh"});
  ASSERT_EQ(result.status, 0) << result.err;
  const std::string csv = readFile(out / "bvh_d.csv");
  const std::vector<std::string> header = csvCells(csv.substr(0, csv.find('\n')));
  // Comparing whole vectors checks the number and the order of the labels as well as their text.
  EXPECT_EQ(motionLabels(result.out), header);
  fs::remove_all(out);
}

TEST(PrintCColumns, OfTheExampleNameTheBVHDatasetColumns) {
  expectLabelsOfTheBVHColumns(exampleMotion());
}

TEST(PrintCColumnsRealData, OfEveryFileNameTheBVHDatasetColumns) {
  // dataDir, used below, is introduced by this macro.
  OSSIFORM_REQUIRE_REAL_DATA(dataDir);
  unsigned int files = 0;
  for (const auto& entry : fs::directory_iterator(dataDir)) {
    if (entry.path().extension() != ".bvh") continue;
    expectLabelsOfTheBVHColumns(entry.path());
    files++;
  }
  // A directory with no .bvh file would otherwise pass without checking anything.
  EXPECT_GT(files, 0u);
}

}  // namespace
