// The pose filters from the command line.
#include <gtest/gtest.h>

#include <filesystem>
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

// Splits on newlines without adding an empty last entry for a trailing one: "a\nb\n" gives two
// strings. The row count below relies on this.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream stream(text);
  for (std::string line; std::getline(stream, line);) out.push_back(line);
  return out;
}

// Four frames of the arms skeleton; frames 1 and 3 hold an elbow angle of 92
// degrees, within 5 of 90, and every frame holds a locked root rotation.
fs::path gimbalFixture(const fs::path& dir) {
  // The frame count in this header has to agree with the number of rows the loop writes.
  std::string motion = "MOTION\nFrames: 4\nFrame Time: 0.04\n";
  for (unsigned int f = 0; f < 4; f++) {
    // Values 3 and 13 are the ones that matter, and the rest are filler at 1. Value 13 becomes 92
    // when f is odd, which gives two matching frames out of four.
    for (unsigned int m = 0; m < edit_fixtures::kArmsValues; m++) {
      const char* value = "1";
      if (m == 3) value = "90";
      if (m == 13 && f % 2 == 1) value = "92";
      motion += value;
      // A space separates the values and a newline follows the last one, so one frame is one line
      // of the MOTION section.
      motion += m + 1 < edit_fixtures::kArmsValues ? ' ' : '\n';
    }
  }
  const fs::path file = dir / "gimbal.bvh";
  ossiform_test::writeFile(file, edit_fixtures::armsHierarchy() + motion);
  return file;
}

TEST(FilterOptions, GimbalLockedFramesLeaveTheDataset) {
  const fs::path dir = ossiform_test::makeScratchDirectory("gimbal");
  const ProgramResult result =
      runOssiform({"--from", gimbalFixture(dir).string(), "--nofilter", "--filtergimballocks", "5",
                   "--csv", dir.string(), "data.csv", "bvh"});
  ASSERT_EQ(result.status, 0);
  // The elbow's 92 is 2 degrees from 90 and inside the tolerance of 5, so frames 1 and 3 go. The
  // root holds exactly 90 in all four frames, yet the count stays at 2/4: that angle does not make
  // a frame match.
  EXPECT_TRUE(contains(result.err,
                       "\033[33m2/4 (50.00%) frames match gimbal check rules and will be "
                       "hidden..\n\033[0m\033[32mBVH had 4 frames and now \033[0m\033[32mit has 2 "
                       "frames \n\033[0m"))
      << result.err;
  // "bvh" prefixes the requested name, so data.csv is written as bvh_data.csv.
  const std::vector<std::string> rows = lines(readFile(dir / "bvh_data.csv"));
  // One header line plus the two frames that stay. The assertion also guards the indexing of
  // rows[1] and rows[2].
  ASSERT_EQ(rows.size(), 3u);
  // The value 92 was written to the odd frames alone, so its absence shows that the right two were
  // removed, not merely two of them.
  EXPECT_FALSE(contains(rows[1] + rows[2], "92"));

  // With a tolerance of 1 the elbow's 92 lies outside 89 to 91, and nothing matches.
  const ProgramResult tight =
      runOssiform({"--from", gimbalFixture(dir).string(), "--filtergimballocks", "1"});
  EXPECT_TRUE(contains(tight.err,
                       "\033[32mNo frames matches our gimbal check rules ( 90 +- 1.00 )\n\033[0m"));
  // Without --from there is no motion to filter. That is reported on stderr but does not fail the
  // run.
  const ProgramResult nothing = runOssiform({"--filtergimballocks", "5"});
  EXPECT_EQ(nothing.status, 0);
  EXPECT_EQ(nothing.err,
            "\033[31mfilterOutPosesThatAreGimbalLocked: No motion values detected, have you loaded "
            "a file?\n\033[0m");
}

// The ten words that --filterout and --probefilter take ahead of the rule count.
const Words kPlacement = {"0", "0", "-300", "0", "0", "0", "1920", "1080", "582.18396", "582.5292"};

TEST(FilterOptions, TooFewRuleWordsFailTheFilterAndStopOnlyWithHaltOnError) {
  Words words = {"--from", ossiform_test::exampleMotion().string(), "--filterout"};
  words.insert(words.end(), kPlacement.begin(), kPlacement.end());
  // A rule takes four words, two joint names and two numbers. The count promises one rule, but its
  // last number is missing.
  words.insert(words.end(), {"1", "lhand", "rhand", "0"});
  const std::string report = "filterOutPosesThatAreCloseToRules: Too few arguments at rules..\n" +
                             framedError("Error while filtering out joints..");
  const ProgramResult going = runOssiform(words);
  // The failed filter sets the exit status even without --haltonerror; the switch adds the halting
  // message after the same report.
  EXPECT_EQ(going.status, 1);
  EXPECT_TRUE(going.err.ends_with(report)) << going.err;

  words.insert(words.begin(), "--haltonerror");
  const ProgramResult halted = runOssiform(words);
  EXPECT_EQ(halted.status, 1);
  EXPECT_TRUE(
      halted.err.ends_with(report + "\033[31mHalting because of --haltonerror switch\n\033[0m"));

  // The probe echoes the words it got, numbered from 00, before it complains. Unlike --filterout,
  // it leaves the status at 0.
  const ProgramResult probe =
      runOssiform({"--from", ossiform_test::exampleMotion().string(), "--probefilter", "1", "2"});
  EXPECT_EQ(probe.status, 0);
  EXPECT_TRUE(probe.err.ends_with("00| 1 \n01| 2 \nprobeForFilterRules: Too few arguments..\n"));
}

TEST(FilterOptions, RuleWordsThatSpellAnOptionAlsoRunAsThatOption) {
  // With no rules every frame that projects matches, so all go; the extra
  // word after the rules is then run as --print.
  Words words = {"--from", ossiform_test::exampleMotion().string(), "--filterout"};
  words.insert(words.end(), kPlacement.begin(), kPlacement.end());
  words.insert(words.end(), {"0", "--print"});
  const ProgramResult result = runOssiform(words);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(contains(result.err,
                       "\033[32m300/300 (100.00%) frames match rules and will be hidden..\n\033[0m"
                       "\033[32mBVH had 300 frames and now \033[0m\033[32mit has 0 frames "
                       "\n\033[0m"));
  // Text on stdout is the sign that the extra word ran as --print.
  EXPECT_FALSE(result.out.empty());
}

// The word 1.5 is one frame for --maxFrames and one rule for --filterout:
// both read integers by their longest numeric prefix.
TEST(FilterOptions, TheRuleCountIsReadAsEveryOtherCommandLineInteger) {
  Words words = {"--from", ossiform_test::exampleMotion().string(), "--maxFrames", "1.5",
                 "--filterout"};
  words.insert(words.end(), kPlacement.begin(), kPlacement.end());
  // Read as 1, the count is satisfied by the four words after it, and the one loaded frame matches
  // the wide range 0 to 100000.
  words.insert(words.end(), {"1.5", "lhand", "rhand", "0", "100000"});
  const ProgramResult result = runOssiform(words);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(contains(result.err,
                       "\033[32m1/1 (100.00%) frames match rules and will be hidden..\n\033[0m"
                       "\033[32mBVH had 1 frames and now \033[0m\033[32mit has 0 frames "
                       "\n\033[0m"))
      << result.err;
  EXPECT_FALSE(contains(result.err, "Too few arguments")) << result.err;
}

TEST(FilterOptions, TheProbeMeasuresAndChangesNothing) {
  // Both runs write a file named bvh_data.csv, so they need separate directories to be compared.
  const fs::path before = ossiform_test::makeScratchDirectory("probe-before");
  const fs::path after = ossiform_test::makeScratchDirectory("probe-after");
  const Words load = {"--from", ossiform_test::exampleMotion().string(), "--maxFrames", "4",
                      "--nofilter"};
  Words plain = load;
  plain.insert(plain.end(), {"--csv", before.string(), "data.csv", "bvh"});
  ASSERT_EQ(runOssiform(plain).status, 0);

  Words probed = load;
  probed.insert(probed.end(), {"--csv", after.string(), "data.csv", "bvh", "--probefilter"});
  probed.insert(probed.end(), kPlacement.begin(), kPlacement.end());
  probed.insert(probed.end(), {"1", "lhand", "rhand", "0", "100000"});
  const ProgramResult result = runOssiform(probed);
  ASSERT_EQ(result.status, 0);
  for (unsigned int f = 0; f < 4; f++) {
    const std::string frame = std::to_string(f);
    EXPECT_TRUE(contains(result.err, "Frame " + frame + " -> Distance(lhand,rhand) = ")) << f;
    EXPECT_TRUE(contains(result.err, "\033[32mFrame " + frame + " Matches..\n\033[0m")) << f;
  }
  // The ten placement words take indexes 00 to 09, which puts the rule count at 10 and the rule
  // itself at 11 to 14.
  EXPECT_TRUE(contains(result.err, "10| 1 \n11| lhand \n12| rhand \n13| 0 \n14| 100000 \n"));
  // All four frames matched the rule, so a probe that filtered like --filterout would have had
  // frames to hide.
  EXPECT_EQ(readFile(after / "bvh_data.csv"), readFile(before / "bvh_data.csv"));
}

}  // namespace
