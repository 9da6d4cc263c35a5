// --randomizeBasedOnIKConstrains from the command line: its messages, a
// reseed like the other reseeding options (so --seed makes it reproducible),
// the error block for a name it does not know, and the missing word.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using ossiform_test::ProgramResult;
using ossiform_test::readFile;
using ossiform_test::runOssiform;
using ossiform_test::framedError;
using ossiform_test::contains;

namespace {

using Words = std::vector<std::string>;

const std::string kError = framedError("Error while randomizing joint angles based on IK problem");

// Runs the example through `middle` and writes it with --bvh; the written file.
// The run ends with `status` (1 after a failed operation).
std::string runToBVH(const Words& middle, const std::string& name,
                     ProgramResult* result = nullptr, int status = 0) {
  const fs::path dir = ossiform_test::makeScratchDirectory("options-ik");
  const fs::path out = dir / (name + ".bvh");
  Words words = {"--from", ossiform_test::exampleMotion().string()};
  words.insert(words.end(), middle.begin(), middle.end());
  words.insert(words.end(), {"--bvh", out.string()});
  const ProgramResult run = runOssiform(words);
  EXPECT_EQ(run.status, status) << run.err;
  if (result) *result = run;
  return readFile(out);
}

std::vector<float> valuesOf(const std::string& bvhText) {
  const fs::path dir = ossiform_test::makeScratchDirectory("options-ik-load");
  ossiform_test::writeFile(dir / "x.bvh", bvhText);
  BVH_MotionCapture mc;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  const int loaded = bvh_loadBVH((dir / "x.bvh").c_str(), &mc, 1.0f);
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(loaded, 1);
  std::vector<float> values = mc.motionValues;
  for (std::size_t i = 10; i < values.size(); i += mc.numberOfValuesPerFrame) values[i] = 0;
  bvh_free(&mc);
  return values;  // value 10 of every frame cleared
}

}  // namespace

TEST(RandomizeBasedOnIKConstrainsOption, TheSameSeedWritesTheSameBytes) {
  ProgramResult run;
  const std::string plain = runToBVH({}, "plain");
  const std::string a =
      runToBVH({"--seed", "42", "--randomizeBasedOnIKConstrains", "lhand"}, "a", &run);
  const std::string b = runToBVH({"--seed", "42", "--randomizeBasedOnIKConstrains", "lhand"}, "b");
  const std::string c = runToBVH({"--seed", "43", "--randomizeBasedOnIKConstrains", "lhand"}, "c");
  const std::string right =
      runToBVH({"--seed", "42", "--randomizeBasedOnIKConstrains", "rhand"}, "r");
  ASSERT_FALSE(a.empty());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_NE(a, plain);
  EXPECT_NE(right, plain);
  EXPECT_NE(right, a);
  EXPECT_TRUE(contains(run.err,
                       "bvh_RandomizeBasedOnIKProblem(lhand)\n"
                       "bvh_RandomizeBasedOnIKProblem: starting..\n"
                       "bvh_RandomizeBasedOnIKProblem(lhand)\n"
                       "Trying to initalize LHand..  result = 1 !\n"))
      << run.err;
  EXPECT_FALSE(contains(run.err, "Encountered error"));
}

TEST(RandomizeBasedOnIKConstrainsOption, ItReseedsRightBeforeItsDraws) {
  // Draws made before it do not change what it draws: it starts from the
  // next seed of the run. --randomizeMID does not reseed and changes value 10.
  const std::string first = runToBVH({"--seed", "5", "--randomizeBasedOnIKConstrains", "rhand",
                                      "--randomizeMID", "10", "-50", "50"},
                                     "after");
  const std::string second = runToBVH({"--seed", "5", "--randomizeMID", "10", "-50", "50",
                                       "--randomizeBasedOnIKConstrains", "rhand"},
                                      "before");
  EXPECT_NE(first, second);
  EXPECT_EQ(valuesOf(first), valuesOf(second));
}

TEST(RandomizeBasedOnIKConstrainsOption, AnUnknownNameIsAnErrorAndChangesNothing) {
  const std::string plain = runToBVH({}, "plain");
  ProgramResult run;
  const std::string refused = runToBVH({"--randomizeBasedOnIKConstrains", "body"}, "refused", &run, 1);
  EXPECT_EQ(refused, plain);
  EXPECT_TRUE(contains(
      run.err, "bvh_RandomizeBasedOnIKProblem: Could not identify body ik problem!\n" + kError))
      << run.err;

  const ProgramResult halted =
      runOssiform({"--from", ossiform_test::exampleMotion().string(), "--haltonerror",
                   "--randomizeBasedOnIKConstrains", "face"});
  EXPECT_EQ(halted.status, 1);
  EXPECT_TRUE(
      contains(halted.err, kError + "\033[31mHalting because of --haltonerror switch\n\033[0m"))
      << halted.err;
}

TEST(RandomizeBasedOnIKConstrainsOption, TheProblemNameIsRequired) {
  const ProgramResult run = runOssiform(
      {"--from", ossiform_test::exampleMotion().string(), "--randomizeBasedOnIKConstrains"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.err, "\033[31mIncorrect number of arguments.. \n\033[0m")) << run.err;
  EXPECT_FALSE(contains(run.err, "bvh_RandomizeBasedOnIKProblem"));
}

// On the real captures the hand problems find the wrist and the fingers by
// the skeleton's structure: fingers that are there are drawn inside their
// limits (the Mixamo export's, the thumb of the PyMO walk), a capture without
// fingers changes nothing, and what a skeleton lacks is named.
TEST(RandomizeBasedOnIKConstrainsOption, RealCapturesFindTheirHandsOrSayWhatTheyLack) {
  OSSIFORM_REQUIRE_REAL_DATA(data);
  struct Case {
    const char* file;
    bool changes;       // some finger is there
    bool lacksFingers;  // the index finger is not
  };
  for (const Case& c : {Case{"mixamo_walk_69f.bvh", true, false},
                        Case{"mocapbank_455f.bvh", false, true},
                        Case{"walk_xyz_order.bvh", true, true},
                        Case{"blank_lines_tabs_2f.bvh", false, true}}) {
    for (const char* hand : {"lhand", "rhand"}) {
      SCOPED_TRACE(std::string(c.file) + " " + hand);
      const fs::path dir = ossiform_test::makeScratchDirectory("options-ik-real");
      const ProgramResult plain =
          runOssiform({"--from", (data / c.file).string(), "--bvh", (dir / "plain.bvh").string()});
      const ProgramResult run = runOssiform({"--from", (data / c.file).string(), "--seed", "3",
                                             "--randomizeBasedOnIKConstrains", hand, "--bvh",
                                             (dir / "random.bvh").string()});
      EXPECT_EQ(run.status, 0);
      EXPECT_FALSE(contains(run.err, "Encountered error")) << run.err.substr(0, 300);
      EXPECT_TRUE(contains(run.err, " result = 1 !\n"));
      const bool changed = readFile(dir / "plain.bvh") != readFile(dir / "random.bvh");
      EXPECT_EQ(changed, c.changes);
      EXPECT_EQ(contains(run.err, "Hand problem without what this skeleton lacks: finger2-1."),
                c.lacksFingers);
    }
  }
}
