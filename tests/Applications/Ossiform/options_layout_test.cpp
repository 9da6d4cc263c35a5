// The keypoint layout options run as a user runs them: --printLayout with a
// preset and with a layout file, and its refusals; --layout and the dataset
// files it writes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace ossiform_test;

namespace {


// The fields of a CSV text: rows of text fields, the header first.
std::vector<std::vector<std::string>> csvFields(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> row;
    std::size_t start = 0;
    for (;;) {
      const std::size_t comma = line.find(',', start);
      row.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    rows.push_back(row);
  }
  return rows;
}

// A header field: the axis label and the name. (Appended: GCC 12 warns
// falsely about "literal" + std::string.)
std::string field(const char* axis, const std::string& name) {
  std::string text(axis);
  text.append(name);
  return text;
}

// The index of each header field.
std::map<std::string, std::size_t> columnsOf(const std::vector<std::string>& header) {
  std::map<std::string, std::size_t> columns;
  for (std::size_t c = 0; c < header.size(); c++) columns[header[c]] = c;
  return columns;
}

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

const char* const kCoco17[] = {"nose",        "left_eye",       "right_eye",  "left_ear",
                               "right_ear",   "left_shoulder",  "right_shoulder",
                               "left_elbow",  "right_elbow",    "left_wrist", "right_wrist",
                               "left_hip",    "right_hip",      "left_knee",  "right_knee",
                               "left_ankle",  "right_ankle"};

// With --layout coco17 the 2D and 3D files of the example hold the 17
// keypoints in COCO's order under the joints' header pattern; a keypoint of
// one joint holds exactly the fields that joint has in a dataset without the
// layout; the nose, which the example lacks, is 0,0,0 in 2D and empty in 3D,
// and the run says so once; the BVH file stays as it was.
TEST(LayoutOption, TheDatasetHoldsTheKeypointsOfTheLayout) {
  const fs::path dir = makeScratchDirectory("layout-dataset");
  const std::string example = exampleMotion().string();
  const ProgramResult joints = runOssiform({"--from", example, "--csv", dir.string(), "joints.csv", "all"});
  ASSERT_EQ(joints.status, 0) << joints.err;
  const ProgramResult layout = runOssiform(
      {"--from", example, "--layout", "coco17", "--csv", dir.string(), "coco.csv", "all"});
  ASSERT_EQ(layout.status, 0) << layout.err;
  const std::string missing =
      "\033[33mThe capture has no joint for the keypoints nose of the layout coco17: their 2D "
      "fields are 0,0,0 and their 3D fields empty\n\033[0m";
  EXPECT_TRUE(contains(layout.err, missing)) << layout.err;
  EXPECT_EQ(layout.err.find(missing), layout.err.rfind(missing));

  std::string header2D, header3D;
  for (const char* name : kCoco17) {
    for (const char* axis : {"2DX_", "2DY_", "visible_"})
      header2D.append(header2D.empty() ? "" : ",").append(field(axis, name));
    for (const char* axis : {"3DX_", "3DY_", "3DZ_"})
      header3D.append(header3D.empty() ? "" : ",").append(field(axis, name));
  }
  const auto coco2D = csvFields(readFile(dir / "2d_coco.csv"));
  const auto coco3D = csvFields(readFile(dir / "3d_coco.csv"));
  const auto joints2D = csvFields(readFile(dir / "2d_joints.csv"));
  const auto joints3D = csvFields(readFile(dir / "3d_joints.csv"));
  ASSERT_EQ(coco2D.size(), 301u);
  ASSERT_EQ(coco3D.size(), 301u);
  ASSERT_EQ(joints2D.size(), coco2D.size());
  EXPECT_EQ(readFile(dir / "2d_coco.csv").substr(0, header2D.size() + 1), header2D + "\n");
  EXPECT_EQ(readFile(dir / "3d_coco.csv").substr(0, header3D.size() + 1), header3D + "\n");
  EXPECT_EQ(readFile(dir / "bvh_coco.csv"), readFile(dir / "bvh_joints.csv"));

  // The joint a person picks for each body keypoint of the example.
  const std::map<std::string, std::string> jointOf = {
      {"left_eye", "eye.l"},        {"right_eye", "eye.r"},       {"left_ear", "ear.l"},
      {"right_ear", "ear.r"},       {"left_shoulder", "lshoulder"}, {"right_shoulder", "rshoulder"},
      {"left_elbow", "lelbow"},     {"right_elbow", "relbow"},    {"left_wrist", "lhand"},
      {"right_wrist", "rhand"},     {"left_hip", "lhip"},         {"right_hip", "rhip"},
      {"left_knee", "lknee"},       {"right_knee", "rknee"},      {"left_ankle", "lfoot"},
      {"right_ankle", "rfoot"}};
  const auto keypoint2D = columnsOf(coco2D[0]);
  const auto keypoint3D = columnsOf(coco3D[0]);
  const auto joint2D = columnsOf(joints2D[0]);
  const auto joint3D = columnsOf(joints3D[0]);
  for (std::size_t row = 1; row < coco2D.size(); row++) {
    ASSERT_EQ(coco2D[row].size(), 3 * std::size(kCoco17));
    ASSERT_EQ(coco3D[row].size(), 3 * std::size(kCoco17));
    for (const auto& [keypoint, joint] : jointOf)
      for (const char* axis : {"2DX_", "2DY_", "visible_"})
        ASSERT_EQ(coco2D[row][keypoint2D.at(field(axis, keypoint))], joints2D[row][joint2D.at(field(axis, joint))])
            << row << " " << axis << keypoint;
    for (const auto& [keypoint, joint] : jointOf)
      for (const char* axis : {"3DX_", "3DY_", "3DZ_"})
        ASSERT_EQ(coco3D[row][keypoint3D.at(field(axis, keypoint))], joints3D[row][joint3D.at(field(axis, joint))])
            << row << " " << axis << keypoint;
    for (const char* axis : {"2DX_", "2DY_", "visible_"})
      ASSERT_EQ(coco2D[row][keypoint2D.at(field(axis, "nose"))], "0");
    for (const char* axis : {"3DX_", "3DY_", "3DZ_"})
      ASSERT_EQ(coco3D[row][keypoint3D.at(field(axis, "nose"))], "");
  }
  fs::remove_all(dir);
}

// A mean keypoint is the mean of its joints' 3D positions, projected through
// the default camera (u = cx + fx X / -Z, v = cy - fy Y / -Z, over 1920 and
// 1080), not the mean of their 2D points.
TEST(LayoutOption, AMeanKeypointIsTheProjectedMeanOfItsJoints) {
  const fs::path dir = makeScratchDirectory("layout-mean");
  const std::string file = (dir / "mean.layout").string();
  writeFile(file, "hand lhand\nfoot rfoot\nmiddle lhand+rfoot\n");
  const ProgramResult run = runOssiform({"--from", exampleMotion().string(), "--layout", file,
                                         "--csv", dir.string(), "mean.csv", "all"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(contains(run.err, "has no joint for the keypoints"));
  const auto rows2D = readCsvRows(dir / "2d_mean.csv");
  const auto rows3D = readCsvRows(dir / "3d_mean.csv");
  ASSERT_EQ(rows3D.size(), 300u);
  ASSERT_EQ(rows2D.size(), 300u);
  double largestGap = 0;  // between the mean of the 2D points and the projected mean
  for (std::size_t r = 0; r < rows3D.size(); r++) {
    const std::vector<double>& p = rows3D[r];
    for (int axis = 0; axis < 3; axis++)
      EXPECT_NEAR(p[6 + axis], (p[axis] + p[3 + axis]) / 2, 2e-6 * (1 + std::fabs(p[axis])));
    const double u = (960.0 + 582.18396 * p[6] / -p[8]) / 1920.0;
    const double v = (540.0 - 582.5292 * p[7] / -p[8]) / 1080.0;
    EXPECT_NEAR(rows2D[r][6], u, 2e-6) << r;
    EXPECT_NEAR(rows2D[r][7], v, 2e-6) << r;
    EXPECT_EQ(rows2D[r][8], 1.0);
    largestGap = std::max(largestGap, std::fabs((rows2D[r][0] + rows2D[r][3]) / 2 - u));
  }
  // The example moves enough in depth for the two rules to part.
  EXPECT_GT(largestGap, 1e-4);
  fs::remove_all(dir);
}

TEST(LayoutOption, AnUnusableLayoutEndsTheRunBeforeAnythingIsWritten) {
  const fs::path dir = makeScratchDirectory("layout-bad");
  const ProgramResult run = runOssiform({"--from", exampleMotion().string(), "--layout",
                                         (dir / "none.layout").string(), "--csv", dir.string(),
                                         "x.csv", "all"});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.err, "cannot read the layout file (No such file or directory)"));
  EXPECT_FALSE(fs::exists(dir / "2d_x.csv"));
  fs::remove_all(dir);
}

}  // namespace
