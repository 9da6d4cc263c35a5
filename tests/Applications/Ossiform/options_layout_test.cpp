// The keypoint layout options run as a user runs them: --printLayout with a
// preset and with a layout file, and its refusals.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace ossiform_test;

namespace {

struct PrintLayoutCase {
  const char* label;
  std::string layout;  // a preset name, or the text of a layout file
  bool isFile;
  std::string out;
};

TEST(PrintLayoutOption, PrintsEveryKeypointWithItsJointsThenEnds) {
  const fs::path dir = makeScratchDirectory("print-layout");
  const std::string example = exampleMotion().string();
  const PrintLayoutCase cases[] = {
      {"coco17 preset", "coco17", false,
       "# layout coco17 on " + example + ": 16 of 17 keypoints resolved\n"
       "nose missing\nleft_eye eye.l\nright_eye eye.r\nleft_ear ear.l\nright_ear ear.r\n"
       "left_shoulder lshoulder\nright_shoulder rshoulder\nleft_elbow lelbow\n"
       "right_elbow relbow\nleft_wrist lhand\nright_wrist rhand\nleft_hip lhip\n"
       "right_hip rhip\nleft_knee lknee\nright_knee rknee\nleft_ankle lfoot\n"
       "right_ankle rfoot\n"},
      {"layout file", "pelvis lhip+rhip\nthumb finger1-2.l|lthumb\ntail tail\n", true,
       "# layout " + (dir / "mine.layout").string() + " on " + example +
           ": 2 of 3 keypoints resolved\n"
           "pelvis lhip+rhip\nthumb finger1-2.l\ntail missing\n"},
  };
  for (const PrintLayoutCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::string layout = c.layout;
    if (c.isFile) {
      layout = (dir / "mine.layout").string();
      writeFile(layout, c.layout);
    }
    // --printLayout ends the run: the --csv after it writes nothing.
    const ProgramResult run = runOssiform(
        {"--from", example, "--printLayout", layout, "--csv", dir.string(), "out.csv", "all"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_FALSE(fs::exists(dir / "2d_out.csv"));
  }
  fs::remove_all(dir);
}

TEST(PrintLayoutOption, ABadLayoutIsRefusedNamingFileAndLine) {
  const fs::path dir = makeScratchDirectory("print-layout-bad");
  const std::string file = (dir / "bad.layout").string();
  writeFile(file, "pelvis lhip+rhip\nedge pelvis head\n");
  const ProgramResult bad = runOssiform({"--printLayout", file});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_TRUE(contains(bad.err, "\033[31mCannot use the keypoint layout `" + file + "`: " + file +
                                    ":2: \"edge\" names the undeclared keypoint \"head\"\n\033[0m"))
      << bad.err;
  const ProgramResult absent = runOssiform({"--printLayout", "coco"});
  EXPECT_EQ(absent.status, 1);
  EXPECT_TRUE(contains(absent.err, "coco: cannot read the layout file (No such file or directory; "
                                   "the presets are body25 coco17 h36m17 mpii16)"))
      << absent.err;
  const ProgramResult tooFew = runOssiform({"--printLayout"});
  EXPECT_EQ(tooFew.status, 1);
  EXPECT_TRUE(contains(tooFew.err, "Incorrect number of arguments"));
  fs::remove_all(dir);
}

}  // namespace
