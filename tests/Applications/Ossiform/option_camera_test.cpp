// End-to-end runs of --camera and of the camera file beside a dataset: the
// camera reaches the 2D rows, the randomizers and the file; a malformed word
// ends the run; a dataset of another camera takes no rows.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace ossiform_test;

namespace {

// A root, a chest 10 units above it and the chest's end site 5 above that;
// frame 1 stands 10 units to the right of frame 0, both 100 units in front of
// the camera.
const std::string tinyMotion =
    "HIERARCHY\nROOT hip\n{\n  OFFSET 0 0 0\n"
    "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
    "  JOINT chest\n  {\n    OFFSET 0 10 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "    End Site\n    {\n      OFFSET 0 5 0\n    }\n  }\n}\n"
    "MOTION\nFrames: 2\nFrame Time: 0.04\n"
    "0 0 -100 0 0 0 0 0 0\n10 0 -100 0 0 90 0 0 0\n";

const std::vector<std::string> camera = {"--camera", "1000", "800", "700", "710", "400.5", "300"};

std::vector<std::string> with(std::vector<std::string> words, const std::vector<std::string>& more,
                              const std::vector<std::string>& after = {}) {
  words.insert(words.end(), more.begin(), more.end());
  words.insert(words.end(), after.begin(), after.end());
  return words;
}

std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename());
  return names;
}

class CameraRun : public testing::Test {
 protected:
  void SetUp() override {
    dir = makeScratchDirectory("camera-run");
    fs::create_directories(dir / "out");
    writeFile(dir / "tiny.bvh", tinyMotion);
  }
  void TearDown() override { fs::remove_all(dir); }
  ProgramResult run(const std::vector<std::string>& words) { return runOssiform(words, dir); }
  fs::path dir;
};

TEST_F(CameraRun, TheWholeCameraReachesTheRowsAndTheCameraFile) {
  const ProgramResult r =
      run(with({"--from", "tiny.bvh"}, camera, {"--csv", "out", "s.csv", "2d"}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.err,
                       "buildOpenGLProjectionForIntrinsics: img(1000x800) fx 700.00, fy 710.00, cx "
                       "400.50, cy 300.00\n"))
      << r.err;
  // x = cx + fx X / 100 and y = cy - fy Y / 100, divided by 1000 and 800:
  // hip (0, 0) and (10, 0), chest Y 10, its end site Y 15.
  EXPECT_EQ(readFile(dir / "out/2d_s.csv"),
            "2DX_hip,2DY_hip,visible_hip,2DX_chest,2DY_chest,visible_chest,"
            "2DX_EndSite_chest,2DY_EndSite_chest,visible_EndSite_chest\n"
            "0.400500,0.375000,1,0.400500,0.286250,1,0.400500,0.241875,1\n"
            "0.470500,0.375000,1,0.470500,0.286250,1,0.470500,0.241875,1\n");
  const std::string file = readFile(dir / "out/s.csv.camera.json");
  EXPECT_TRUE(contains(file,
                       "{\n  \"K\": [[700.0,0.0,400.5],[0.0,710.0,300.0],[0.0,0.0,1.0]],\n"
                       "  \"R\": [[1.0,0.0,0.0],[0.0,-1.0,0.0],[0.0,0.0,-1.0]],\n"
                       "  \"t\": [0.0,0.0,0.0],\n  \"width\": 1000,\n  \"height\": 800,\n"
                       "  \"distortion\": [0.0,0.0,0.0,0.0,0.0],\n"))
      << file;
}

TEST_F(CameraRun, TheRandomizerPlacesTheRootInsideTheCameraOfTheRun) {
  // The principal point far from the image centre: a randomizer that took
  // the centre instead would put the root out of the middle of this image.
  const ProgramResult r = run(
      {"--from", "tiny.bvh", "--seed", "5",   "--repeat",      "40",    "--camera", "1000",  "800",
       "700",    "710",      "100",    "700", "--randomize2D", "1500",  "3000",     "0",     "0",
       "0",      "0",        "0",      "0",   "--nofilter",    "--csv", "out",      "r.csv", "2d"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::vector<double>> rows = readCsvRows(dir / "out/2d_r.csv");
  ASSERT_EQ(rows.size(), 82u);
  for (const std::vector<double>& row : rows) {
    // The middle 5/7 of the width and the middle half of the height: the
    // whole pixels from 1000 / 7 = 142 to 1000 - 142 and from 200 to 600.
    EXPECT_GE(row[0] * 1000, 142 - 0.01);
    EXPECT_LE(row[0] * 1000, 858 + 0.01);
    EXPECT_GE(row[1] * 800, 200 - 0.01);
    EXPECT_LE(row[1] * 800, 600 + 0.01);
  }
}

TEST_F(CameraRun, AMalformedWordEndsTheRunBeforeAnyOutput) {
  struct refusal {
    std::vector<std::string> words;
    std::string message;
  };
  const std::vector<refusal> cases = {
      {{"0", "800", "700", "710", "400", "300"},
       "WIDTH must be a positive whole number of pixels, not `0`"},
      {{"1000", "-8", "700", "710", "400", "300"},
       "HEIGHT must be a positive whole number of pixels, not `-8`"},
      {{"1000.5", "800", "700", "710", "400", "300"},
       "WIDTH must be a positive whole number of pixels, not `1000.5`"},
      {{"99999999999", "800", "700", "710", "400", "300"},
       "WIDTH must be a positive whole number of pixels, not `99999999999`"},
      {{"1000", "800", "7OO", "710", "400", "300"},
       "FX must be a finite real number of pixels, not `7OO`"},
      {{"1000", "800", "700", "inf", "400", "300"},
       "FY must be a finite real number of pixels, not `inf`"},
      {{"1000", "800", "700", "710", "nan", "300"},
       "CX must be a finite real number of pixels, not `nan`"},
      {{"1000", "800", "700", "710", "400", "1e39"},
       "CY must be a finite real number of pixels, not `1e39`"},
      {{"1000", "800", "700", "710", "400", " 300"},
       "CY must be a finite real number of pixels, not ` 300`"},
      {{"1000", "800", "0", "710", "400", "300"},
       "FX must be a focal length above 0 pixels, not `0`"},
      {{"1000", "800", "700", "-710", "400", "300"},
       "FY must be a focal length above 0 pixels, not `-710`"},
  };
  for (const refusal& c : cases) {
    SCOPED_TRACE(c.message);
    const ProgramResult r = run(with({"--camera"}, c.words, {"--csv", "out", "s.csv", "all"}));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\033[31m--camera: " + c.message + "\n\033[0m");
    EXPECT_TRUE(fs::is_empty(dir / "out"));
  }
  // Negative principal points are fine: the image may show only part of
  // what lies in front of the camera.
  EXPECT_EQ(run({"--camera", "10", "10", "1", "1", "-5", "-5.5"}).status, 0);
  const ProgramResult few = run({"--camera", "10", "10", "1", "1", "5"});
  EXPECT_EQ(few.status, 1);
  EXPECT_EQ(few.err,
            incorrectArgumentsMessage("--camera needs 6 words (WIDTH HEIGHT FX FY CX CY), got 5"));
}

TEST_F(CameraRun, ADatasetOfAnotherCameraTakesNoRows) {
  const std::vector<std::string> load = {"--from", "tiny.bvh"};
  const std::vector<std::string> csv = {"--csv", "out", "s.csv", "all"};
  ASSERT_EQ(run(with(load, csv)).status, 0);
  const std::string files[3] = {"2d_s.csv", "3d_s.csv", "bvh_s.csv"};
  std::string before[3];
  for (int k = 0; k < 3; k++) before[k] = readFile(dir / "out" / files[k]);
  const std::string cameraFile = readFile(dir / "out/s.csv.camera.json");

  // The default camera given in words is the same camera: its rows are added.
  const ProgramResult same =
      run(with(load, {"--camera", "1920", "1080", "582.18396", "582.5292", "960", "540"}, csv));
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(readCsvRows(dir / "out/2d_s.csv").size(), 4u);
  for (int k = 0; k < 3; k++) before[k] = readFile(dir / "out" / files[k]);

  for (const std::vector<std::string>& other :
       {camera, std::vector<std::string>{"--camera", "1920", "1080", "582.18396", "582.5292",
                                         "960.5", "540"}}) {
    SCOPED_TRACE(other[5] + " " + other[6]);
    const ProgramResult refused = run(with(load, other, csv));
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(contains(refused.err,
                         "\033[31mThe camera file out/s.csv.camera.json of the dataset out/*_s.csv "
                         "differs from this run in the camera, so no rows are appended to the "
                         "dataset\n\033[0m"))
        << refused.err;
    for (int k = 0; k < 3; k++) EXPECT_EQ(readFile(dir / "out" / files[k]), before[k]) << files[k];
    EXPECT_EQ(readFile(dir / "out/s.csv.camera.json"), cameraFile);
  }

  // A camera file that is not one refuses the dataset too.
  for (const std::string& content : {std::string("{\"width\": 19"), std::string("[1, 2]\n")}) {
    writeFile(dir / "out/s.csv.camera.json", content);
    const ProgramResult broken = run(with(load, csv));
    EXPECT_EQ(broken.status, 1);
    EXPECT_TRUE(contains(broken.err,
                         "\033[31mThe camera file out/s.csv.camera.json is not a "
                         "camera file, so no rows are appended to the dataset "
                         "out/*_s.csv\n\033[0m"))
        << broken.err;
    for (int k = 0; k < 3; k++) EXPECT_EQ(readFile(dir / "out" / files[k]), before[k]) << files[k];
  }
  EXPECT_EQ(namesIn(dir / "out"),
            (std::set<std::string>{"2d_s.csv", "3d_s.csv", "bvh_s.csv", "s.csv.camera.json"}));
}

TEST_F(CameraRun, RowsWithoutACameraFileAreOfTheDefaultCamera) {
  // A dataset written before camera files were: its rows went through the
  // default camera, without a layout.
  const std::vector<std::string> csv = {"--csv", "out", "o.csv", "all"};
  ASSERT_EQ(run(with({"--from", "tiny.bvh"}, csv)).status, 0);
  fs::remove(dir / "out/o.csv.camera.json");
  const std::string before = readFile(dir / "out/2d_o.csv");
  const ProgramResult other = run(with(with({"--from", "tiny.bvh"}, camera), csv));
  EXPECT_EQ(other.status, 1);
  EXPECT_TRUE(contains(other.err,
                       "\033[31mThe dataset out/*_o.csv holds rows but no camera file: they were "
                       "made through the default camera, with the capture's own joints and in the "
                       "units of the BVH file, and this run differs from them in the camera, so no "
                       "rows are appended to the dataset\n\033[0m"))
      << other.err;
  EXPECT_EQ(readFile(dir / "out/2d_o.csv"), before);
  EXPECT_FALSE(fs::exists(dir / "out/o.csv.camera.json"));
  // A run of the default camera adds its rows, and the camera file they share.
  const ProgramResult same = run(with({"--from", "tiny.bvh"}, csv));
  EXPECT_EQ(same.status, 0) << same.err;
  EXPECT_EQ(readCsvRows(dir / "out/2d_o.csv").size(), 4u);
  EXPECT_TRUE(contains(readFile(dir / "out/o.csv.camera.json"), "\"width\": 1920,"));
}

TEST_F(CameraRun, TheLayoutIsPartOfTheDataset) {
  const std::vector<std::string> csv = {"--csv", "out", "k.csv", "all"};
  const ProgramResult first = run(with({"--from", "tiny.bvh", "--layout", "coco17"}, csv));
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string file = readFile(dir / "out/k.csv.camera.json");
  EXPECT_TRUE(
      contains(file, "  \"layout\": {\"name\":\"coco17\",\"keypoints\":[\"nose\",\"left_eye\","))
      << file;
  EXPECT_TRUE(contains(file, "\"mirrors\":[[\"left_eye\",\"right_eye\"],")) << file;

  // The preset's own file is the same layout under another name.
  const std::string presetFile = (sourceDirectory() / "layouts/coco17.layout").string();
  const ProgramResult copy = run(with({"--from", "tiny.bvh", "--layout", presetFile}, csv));
  EXPECT_EQ(copy.status, 0) << copy.err;
  EXPECT_EQ(readCsvRows(dir / "out/2d_k.csv").size(), 4u);

  const std::string before = readFile(dir / "out/2d_k.csv");
  for (const std::vector<std::string>& other :
       {std::vector<std::string>{"--layout", "h36m17"}, std::vector<std::string>{}}) {
    SCOPED_TRACE(other.empty() ? "no layout" : other[1]);
    const ProgramResult refused = run(with(with({"--from", "tiny.bvh"}, other), csv));
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(contains(refused.err,
                         "differs from this run in the layout, so no rows are "
                         "appended to the dataset\n"))
        << refused.err;
    EXPECT_EQ(readFile(dir / "out/2d_k.csv"), before);
  }
  // Camera and layout both.
  const ProgramResult both =
      run(with(with({"--from", "tiny.bvh", "--layout", "h36m17"}, camera), csv));
  EXPECT_TRUE(contains(both.err, "differs from this run in the camera and the layout")) << both.err;
}

// Runs of two cameras start together on one new dataset: one camera file is
// made whole, the runs of its camera append, the others are refused.
TEST_F(CameraRun, RunsStartingTogetherAgreeOnOneCameraFile) {
  const std::string binary = OSSIFORM_BINARY;
  constexpr int runs = 8;
  std::vector<pid_t> children;
  for (int p = 0; p < runs; p++) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      const int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      const char* width = p % 2 == 0 ? "1920" : "1000";
      execl(binary.c_str(), binary.c_str(), "--from", "tiny.bvh", "--camera", width, "800", "700",
            "710", "400", "300", "--csv", "out", "s.csv", "all", static_cast<char*>(nullptr));
      _exit(127);
    }
    children.push_back(child);
  }
  int succeeded[2] = {0, 0};
  for (int p = 0; p < runs; p++) {
    int status = 0;
    ASSERT_EQ(waitpid(children[p], &status, 0), children[p]);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1) << WEXITSTATUS(status);
    if (WEXITSTATUS(status) == 0) succeeded[p % 2]++;
  }
  const std::string file = readFile(dir / "out/s.csv.camera.json");
  const bool wide = contains(file, "\"width\": 1920,");
  EXPECT_TRUE(wide || contains(file, "\"width\": 1000,")) << file;
  EXPECT_EQ(succeeded[wide ? 0 : 1], runs / 2);
  EXPECT_EQ(succeeded[wide ? 1 : 0], 0);
  for (const char* name : {"2d_s.csv", "3d_s.csv", "bvh_s.csv"})
    EXPECT_EQ(readCsvRows(dir / "out" / name).size(), static_cast<std::size_t>(runs)) << name;
  // Nothing else is left behind, no temporary file among it.
  EXPECT_EQ(namesIn(dir / "out"),
            (std::set<std::string>{"2d_s.csv", "3d_s.csv", "bvh_s.csv", "s.csv.camera.json"}));
}

}  // namespace
