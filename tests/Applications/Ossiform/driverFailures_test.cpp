// Failures that say so, run as a user runs them: each case is a command line,
// the exit status it must end with, the files that must and must not exist
// afterwards, and a message that must appear on standard error.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace ossiform_test;

namespace {

// Two joints and an end site, three frames.
const std::string kGood =
    "HIERARCHY\nROOT Hips\n{\n  OFFSET 0 0 0\n"
    "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
    "  JOINT chest\n  {\n    OFFSET 0 10 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "    End Site\n    {\n      OFFSET 0 5 0\n    }\n  }\n}\n"
    "MOTION\nFrames: 3\nFrame Time: 0.04\n"
    "0 0 -100 0 0 0 0 0 0\n10 0 -100 0 0 0 0 0 0\n-10 0 -100 0 0 0 0 0 0\n";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// kGood with its root listing the rotations before the positions.
const std::string kRotationsFirst =
    replaced(replaced(kGood, "CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation",
                      "CHANNELS 6 Zrotation Xrotation Yrotation Xposition Yposition Zposition"),
             "Frames: 3\nFrame Time: 0.04\n0 0 -100 0 0 0 0 0 0\n10 0 -100 0 0 0 0 0 0\n"
             "-10 0 -100 0 0 0 0 0 0\n",
             "Frames: 1\nFrame Time: 0.04\n0 0 0 1 2 3 0 0 0\n");

// 1551 joints, one more than a pose can be computed for.
std::string tooManyJoints() {
  std::string text = "HIERARCHY\nROOT hip\n{\n  OFFSET 0 0 0\n  CHANNELS 3 Zrotation Xrotation Yrotation\n";
  for (int j = 1; j < 1551; j++)
    text += "  JOINT j" + std::to_string(j) + "\n  {\n    OFFSET 0 1 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n  }\n";
  text += "}\nMOTION\nFrames: 1\nFrame Time: 0.04\n";
  for (int j = 0; j < 1551; j++) text += "0 0 0 ";
  return text + "\n";
}

enum class Output { pipe, full, closed };

struct FailureCase {
  const char* what;
  std::vector<std::string> words;
  int status;
  std::vector<std::string> mustExist;
  std::vector<std::string> mustNotExist;
  std::string message;                        // must appear on standard error
  std::map<std::string, std::string> holds = {};  // file -> text it must contain afterwards
  Output output = Output::pipe;
};

// The fixtures every case starts from.
const std::map<std::string, std::string>& fixtures() {
  static const std::map<std::string, std::string> files = {
      {"good.bvh", kGood},
      {"cr.bvh", replaced(kGood, "\n", "\r")},
      {"rotations-first.bvh", kRotationsFirst},
      {"wide.bvh", tooManyJoints()},
      {"wrapping.bvh", replaced(kGood, "Frames: 3", "Frames: 4294967299")},
      {"no-channels.bvh",
       "HIERARCHY\nROOT hip\n{\n  OFFSET 0 0 0\n  CHANNELS 0\n  End Site\n  {\n    OFFSET 0 1 "
       "0\n  }\n}\nMOTION\nFrames: 400\nFrame Time: 0.04\n" + std::string(400, '\n')},
      {"infinite.bvh", replaced(kGood, "\n10 0 -100 0 0 0", "\n10 0 -100 1e400 0 0")},
      // A dataset whose 3D file ends in the middle of a row, as after SIGKILL.
      {"torn/2d_d.csv", "2DX_hip\n0.5\n"},
      {"torn/3d_d.csv", "3DX_hip\n0.0,0."},
      {"torn/bvh_d.csv", "hip_Xposition\n0.0\n"},
  };
  return files;
}

std::vector<FailureCase> failureCases() {
  return {
      {"no words at all", {}, 2, {}, {}, "Usage: ossiform [options]; ossiform --help lists them\n"},
      {"a misspelt option", {"--form", "good.bvh", "--print"}, 2, {}, {},
       "\033[33munknown option --form; did you mean --from?\n\033[0m"},
      {"too few words",
       {"--from", "good.bvh", "--offsetPositionRotation", "0", "0"}, 1, {}, {},
       "\033[31mIncorrect number of arguments.. \n\033[0m\033[31m--offsetPositionRotation needs "
       "6 words (X Y Z RX RY RZ), got 2\n\033[0m"},
      {"a failed load keeps the good file --bvh names",
       {"--from", "typo.bvx", "--bvh", "good.bvh"}, 1, {"good.bvh"}, {},
       "Nothing written to good.bvh: the load of typo.bvx failed, so there is no capture to "
       "write",
       {{"good.bvh", kGood}}},
      {"a failed load makes no dataset file",
       {"--from", "typo.bvx", "--csv", "out", "d.csv", "all"}, 1, {},
       {"out/2d_d.csv", "out/3d_d.csv", "out/bvh_d.csv"},
       "No dataset written to out: the load of typo.bvx failed"},
      {"--haltonerror stops at the failed load",
       {"--haltonerror", "--from", "typo.bvx", "--bvh", "out.bvh"}, 1, {}, {"out.bvh"},
       "Halting because of --haltonerror switch"},
      {"a dataset that ends in the middle of a row takes no rows",
       {"--from", "good.bvh", "--nofilter", "--csv", "torn", "d.csv", "all"}, 1,
       {"torn/2d_d.csv", "torn/3d_d.csv", "torn/bvh_d.csv"}, {},
       "keep the header and the first 0 rows of every file (head -n 1)",
       {{"torn/3d_d.csv", "3DX_hip\n0.0,0."}}},
      {"a dataset file that is a directory keeps rows out of the others",
       {"--from", "good.bvh", "--csv", "good.bvh.d", "d.csv", "all"}, 1, {}, {},
       "so no rows are appended to any file of the dataset"},
      {"a list that cannot be read", {"--testmultiple", "nothing.list"}, 1, {}, {},
       "Could not read the list file nothing.list: No such file or directory"},
      {"a motion-range list that cannot be read",
       {"--extractmotionrangeforlistoffiles", "nothing.list"}, 1, {}, {},
       "Could not read the list file nothing.list: No such file or directory"},
      {"standard output on a full device", {"--from", "good.bvh", "--print"}, 1, {}, {},
       "Could not write standard output: No space left on device", {}, Output::full},
      {"standard output closed", {"--from", "good.bvh", "--printc"}, 1, {}, {},
       "Could not write standard output: it was closed", {}, Output::closed},
      {"a Frames count above 32 bits", {"--from", "wrapping.bvh", "--bvh", "out.bvh"}, 1, {},
       {"out.bvh"},
       "the Frames count 4294967299 does not fit: a capture holds at most 4294967295 frames"},
      {"a skeleton beyond what a pose holds", {"--from", "wide.bvh", "--bvh", "out.bvh"}, 1, {},
       {"out.bvh"}, "wide.bvh: too large: 1551 joints, more than the 1550 whose pose can be computed"},
      {"a --csv kind none of the listed", {"--from", "good.bvh", "--csv", "out", "d.csv", "2D"},
       0, {"out/2d_d.csv", "out/3d_d.csv", "out/bvh_d.csv"}, {},
       "--csv kind 2D is none of 2d, 3d, bvh, 2d+bvh, 2d+3d and all: all three files are written"},
      {"a word that is not a number", {"--from", "good.bvh", "--offsetPositionRotation", "0",
        "0", "abc", "0", "inf", "0"}, 0, {}, {},
       "\033[33m--offsetPositionRotation: the word abc is not a number; it is read as 0\n\033[0m"
       "\033[33m--offsetPositionRotation: the word inf is not a number; it is read as 0\n"},
      // A value beyond the largest float is read as infinity, as before,
      // and the load says so; a warning leaves the status at 0.
      {"a file value that is not a finite number", {"--from", "infinite.bvh", "--bvh", "out.bvh"},
       0, {"out.bvh"}, {},
       "Frames: 3(3) / Frame Time : 0.0400\n"
       "\033[33minfinite.bvh: 1 value is not a finite number: the word 1e400 at line 20, read as "
       "inf\n\033[0m"},
      {"--scale says that it only records", {"--scale", "0.01", "--from", "good.bvh"}, 0, {}, {},
       "--scale only records 0.01 in the captures loaded after it"},
      // Lines that end with a carriage return alone read as the plain file:
      // the same three frames are written.
      {"carriage returns alone end lines", {"--from", "cr.bvh", "--bvh", "out.bvh"}, 0,
       {"out.bvh"}, {}, "Frames: 3(3)",
       {{"out.bvh", "10.000000 0 -100.000000 0 0 0 0 0 0 \n"}}},
      // The positions after the rotations move the root: Z 3 plus the
      // offset word 100 stored as -100/10.
      {"positions after the rotations", {"--from", "rotations-first.bvh",
        "--offsetPositionRotation", "0", "0", "100", "0", "0", "0", "--bvh", "out.bvh"},
       0, {"out.bvh"}, {}, "Frames: 1(1)",
       {{"out.bvh", "\n0 0 0 1.000000 2.000000 -7.000000 0 0 0 \n"}}},
      // Frames of no values lack nothing: all 400 are kept.
      {"joints without channels hold every frame", {"--from", "no-channels.bvh", "--bvh", "out.bvh"},
       0, {"out.bvh"}, {}, "Frames: 400(0)", {{"out.bvh", "Frames: 400\n"}}},
  };
}

// Runs the program in `dir`, standard error into a file, standard output a
// pipe that is read, /dev/full, or closed.
ProgramResult runWithOutput(const std::vector<std::string>& words, const fs::path& dir,
                            Output output) {
  if (output == Output::pipe) return runOssiform(words, dir);
  const fs::path errFile = dir / "stderr.txt";
  ProgramArguments arguments(words);
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    const int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    close(err);
    if (output == Output::full) {
      const int full = open("/dev/full", O_WRONLY);
      dup2(full, 1);
      close(full);
    } else {
      close(1);
    }
    execv(OSSIFORM_BINARY, arguments.argv());
    _exit(127);
  }
  ProgramResult result;
  result.status = waitForExit(child);
  result.err = readFile(errFile);
  fs::remove(errFile);
  return result;
}

// A file whose values hold words that are not numbers ("5x" of an offset,
// "inf", "nan", "abc", "-10x" of the frames) gives the dataset and the BVH
// file of the same file with the values those words are read as (5, 0, 0, 0,
// -10), byte for byte, with the same status; its messages are those of that
// file (kGood) and one warning after the load.
TEST(DriverFailures, FileWordsThatAreNotNumbersAreReadAsBeforeWithOneWarning) {
  // kGood holds those values where the odd file holds the words.
  const std::string& plain = kGood;
  const std::string odd =
      replaced(replaced(replaced(kGood, "OFFSET 0 5 0", "OFFSET 0 5x 0"),
                        "\n10 0 -100 0 0 0 0 0 0\n", "\n10 0 -100 inf 0 nan abc 0 0\n"),
               "\n-10 0 -100", "\n-10x 0 -100");
  ASSERT_NE(odd, kGood);
  const fs::path dir = makeScratchDirectory("driver-odd-numbers");
  std::map<std::string, std::string> outputs[2];
  ProgramResult results[2];
  for (int k = 0; k < 2; k++) {
    const fs::path run = dir / (k == 0 ? "plain" : "odd");
    fs::create_directories(run / "out");
    writeFile(run / "capture.bvh", k == 0 ? plain : odd);
    results[k] = runOssiform({"--from", "capture.bvh", "--csv", "out", "d.csv", "all", "--bvh",
                              "out/written.bvh"},
                             run);
    for (const fs::directory_entry& entry : fs::directory_iterator(run / "out"))
      outputs[k][entry.path().filename().string()] = readFile(entry.path());
  }
  EXPECT_EQ(results[1].status, 0) << results[1].err;
  EXPECT_EQ(results[1].status, results[0].status);
  for (const char* name : {"2d_d.csv", "3d_d.csv", "bvh_d.csv", "written.bvh"})
    EXPECT_EQ(outputs[0].count(name), 1u) << name;
  EXPECT_TRUE(outputs[1] == outputs[0]);
  EXPECT_EQ(results[1].out, results[0].out);
  const std::string load = "Frames: 3(3) / Frame Time : 0.0400\n";
  const std::string warning =
      "\033[33mcapture.bvh: 5 values are not finite numbers; the first is the word 5x at line "
      "12, read as 5\n\033[0m";
  ASSERT_TRUE(contains(results[0].err, load)) << results[0].err;
  EXPECT_EQ(results[1].err, replaced(results[0].err, load, load + warning));
  fs::remove_all(dir);
}

TEST(DriverFailures, EveryFailureEndsWithItsStatusAndSaysWhy) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  for (const FailureCase& c : failureCases()) {
    SCOPED_TRACE(c.what);
    const fs::path dir = makeScratchDirectory("driver-failures");
    for (const auto& [name, content] : fixtures()) {
      fs::create_directories((dir / name).parent_path());
      writeFile(dir / name, content);
    }
    fs::create_directories(dir / "out");
    fs::create_directories(dir / "good.bvh.d" / "3d_d.csv");
    const ProgramResult result = runWithOutput(c.words, dir, c.output);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_TRUE(contains(result.err, c.message)) << result.err;
    for (const std::string& name : c.mustExist) EXPECT_TRUE(fs::exists(dir / name)) << name;
    for (const std::string& name : c.mustNotExist) EXPECT_FALSE(fs::exists(dir / name)) << name;
    for (const auto& [name, text] : c.holds)
      EXPECT_TRUE(contains(readFile(dir / name), text)) << name << ":\n" << readFile(dir / name);
    EXPECT_TRUE(fs::is_empty(dir / "good.bvh.d" / "3d_d.csv"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "good.bvh.d"), fs::directory_iterator()),
              1);
    fs::remove_all(dir);
  }
}

}  // namespace
