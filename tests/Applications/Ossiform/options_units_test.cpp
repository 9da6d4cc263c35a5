// --units run as a user runs it: the converted capture written with --bvh,
// the guess of auto and what it says, and words that name no unit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace ossiform_test;

namespace {

// Root at (1, 5, 2) with positions, a joint 10 above it, an end site 30 below
// that: 30 units tall.
const char* const kSmall =
    "HIERARCHY\nROOT hip\n{\n  OFFSET 1 5 2\n"
    "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
    "  JOINT chest\n  {\n    OFFSET 0 10 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "    End Site\n    {\n      OFFSET 0.5 -30 0\n    }\n  }\n}\n"
    "MOTION\nFrames: 2\nFrame Time: 0.04\n"
    "1 2 3 4 5 6 7 8 9\n-10 20 -30 40 50 60 70 80 90\n";

// Each test gets its own folder holding a fresh small.bvh and passes that folder to the run, so
// the relative names on the command line, out.bvh included, resolve inside it and TearDown removes
// what the run wrote.
class UnitsOption : public testing::Test {
 protected:
  void SetUp() override {
    dir = makeScratchDirectory("units-option");
    writeFile(dir / "small.bvh", kSmall);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

// The whole written file is compared, so a factor applied to a rotation or to the frame time would
// show as well. The numbers are single precision: -30 x 2.54 is written as -76.199997 and 20 x
// 2.54 as 50.799999, not as -76.2 and 50.8.
TEST_F(UnitsOption, ConvertsOffsetsAndPositionChannels) {
  const ProgramResult r =
      runOssiform({"--from", "small.bvh", "--units", "in", "cm", "--bvh", "out.bvh"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.err, "Lengths converted from in to cm (times 2.54)\n")) << r.err;
  // 2.54 times every offset and position, as floats; the rotations as they were.
  EXPECT_EQ(readFile(dir / "out.bvh"),
            "HIERARCHY\nROOT hip\n{\n  OFFSET 2.540000 12.700000 5.080000\n"
            "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation \n"
            "  JOINT chest\n  {\n    OFFSET 0.000000 25.400000 0.000000\n"
            "    CHANNELS 3 Zrotation Xrotation Yrotation \n"
            "    End Site\n    {\n      OFFSET 1.270000 -76.199997 0.000000\n    }\n  }\n}\n"
            "MOTION\nFrames: 2\nFrame Time: 0.04000000\n"
            "2.540000 5.080000 7.620000 4.000000 5.000000 6.000000 7.000000 8.000000 9.000000 \n"
            "-25.400000 50.799999 -76.199997 40.000000 50.000000 60.000000 70.000000 80.000000 "
            "90.000000 \n");
}

// The height decides the unit: 30 units would be 0.03 m in mm, 0.30 m in cm, 30 m in m and 0.76 m
// in inches.
TEST_F(UnitsOption, AutoSaysWhatItTookAndWarnsWhenNoUnitMakesAnAdult) {
  // 30 units: 0.76 m in inches is the closest to an adult.
  const ProgramResult small =
      runOssiform({"--from", "small.bvh", "--units", "auto", "mm", "--bvh", "out.bvh"}, dir);
  EXPECT_EQ(small.status, 0) << small.err;
  // The yellow ends with the reset before the conversion line, so only the doubtful guess is shown
  // as a warning.
  EXPECT_TRUE(contains(small.err,
                       "\033[33m--units auto: the skeleton stands 30.0 units tall, which makes no "
                       "adult in any unit; taken for the closest, in (0.76 m)\n\033[0m"
                       "Lengths converted from in to mm (times 25.4)\n"))
      << small.err;
  // The example's 160.7 units are 1.61 m in cm, a plausible adult, so the message states the guess
  // without the remark about no adult.
  const ProgramResult example =
      runOssiform({"--from", exampleMotion().string(), "--units", "auto", "m"}, dir);
  EXPECT_EQ(example.status, 0) << example.err;
  EXPECT_TRUE(contains(example.err,
                       "--units auto: the skeleton stands 160.7 units tall, taken for cm (1.61 m)\n"
                       "Lengths converted from cm to m (times 0.01)\n"))
      << example.err;
}

TEST_F(UnitsOption, WordsThatNameNoUnitEndTheRunBeforeAnythingIsWritten) {
  struct Refusal {
    const char* from;
    const char* to;
    const char* message;
  };
  // One unknown word, one known unit in the wrong case and one auto in the target place: auto
  // stands only for the source unit, since there is nothing to measure a target by.
  const Refusal cases[] = {
      {"cm", "feet", "\033[31m--units takes mm, cm, m or in (and auto before them), not `feet`\n\033[0m"},
      {"CM", "mm", "\033[31m--units takes mm, cm, m or in (and auto before them), not `CM`\n\033[0m"},
      {"cm", "auto", "\033[31m--units takes mm, cm, m or in (and auto before them), not `auto`\n\033[0m"},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.from + std::string(" ") + c.to);
    const ProgramResult r = runOssiform(
        {"--from", "small.bvh", "--units", c.from, c.to, "--csv", dir.string(), "x.csv", "all"}, dir);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    // The csv words ask for a dataset too, so a missing 3D file shows that the refusal came before
    // the dump.
    EXPECT_FALSE(fs::exists(dir / "3d_x.csv"));
  }
  // Without --from no skeleton is loaded, so auto has no height to work from and the run fails
  // instead of picking a unit.
  const ProgramResult empty = runOssiform({"--units", "auto", "mm"}, dir);
  EXPECT_EQ(empty.status, 1);
  EXPECT_TRUE(contains(empty.err, "\033[31m--units auto: there is no skeleton to measure\n\033[0m"));
  // One word after --units is refused for its number of arguments, before any unit name matters.
  const ProgramResult tooFew = runOssiform({"--from", "small.bvh", "--units", "cm"}, dir);
  EXPECT_EQ(tooFew.status, 1);
  EXPECT_TRUE(contains(tooFew.err, "Incorrect number of arguments"));
}

}  // namespace
