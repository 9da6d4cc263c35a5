// End-to-end runs of the dataset options: the files, streams and exit status
// that --csv, --svg, --occlusions and --nofilter produce through the dump at the
// end of the run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace ossiform_test;

namespace {

std::string tinyMotion(const std::string& frames, unsigned int count) {
  return "HIERARCHY\nROOT hip\n{\n  OFFSET 0 0 0\n"
         "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
         "  JOINT chest\n  {\n    OFFSET 0 10 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
         "    End Site\n    {\n      OFFSET 0 5 0\n    }\n  }\n}\n"
         "MOTION\nFrames: " +
         std::to_string(count) + "\nFrame Time: 0.04\n" + frames;
}
const std::string twoFrames = "0 0 -100 0 0 0 0 0 0\n10 0 -100 0 0 90 0 0 0\n";

const std::string loadMessages =
    "\033[32mFast BVH parser revealed 3 joints / 9 motion fields\n\033[0m\n"
    "Number of Values Per Frame: 9\n"
    "Allocating 72 bytes of memory to hold BVH motions \n"
    "Frames: 2(2) / Frame Time : 0.0400\n"
    "Renamed 2 joints for easier compatibility with different armature names..\n";
const std::string cameraMessage =
    "buildOpenGLProjectionForIntrinsics: img(1920x1080) fx 582.18, fy 582.53, cx 960.00, cy "
    "540.00\n";

const std::string header2D =
    "2DX_hip,2DY_hip,visible_hip,2DX_chest,2DY_chest,visible_chest,"
    "2DX_EndSite_chest,2DY_EndSite_chest,visible_EndSite_chest\n";
const std::string rows2D =
    "0.500000,0.500000,1,0.500000,0.446062,1,0.500000,0.419093,1\n"
    "0.530322,0.500000,1,0.530322,0.446062,1,0.530322,0.419093,1\n";
const std::string header3D =
    "3DX_hip,3DY_hip,3DZ_hip,3DX_chest,3DY_chest,3DZ_chest,"
    "3DX_EndSite_chest,3DY_EndSite_chest,3DZ_EndSite_chest\n";
const std::string rows3D =
    "0.000000,0.000000,-100.000000,0.000000,10.000000,-100.000000,0.000000,15.000000,-100.000000\n"
    "10.000000,0.000000,-100.000000,10.000000,10.000000,-100.000000,10.000000,15.000000,-100.000000\n";
const std::string headerBVH =
    "hip_Xposition,hip_Yposition,hip_Zposition,hip_Zrotation,hip_Xrotation,hip_Yrotation,"
    "chest_Zrotation,chest_Xrotation,chest_Yrotation\n";
const std::string rowsBVH =
    "0.00000,0.00000,-100.00000,0.00000,0.00000,0.00000,0.00000,0.00000,0.00000\n"
    "10.00000,0.00000,-100.00000,0.00000,0.00000,90.00000,0.00000,0.00000,0.00000\n";

// The camera file of a dataset of the default camera, without a layout or
// a unit conversion.
const std::string defaultCameraFile =
    "{\n"
    "  \"K\": [[582.18396,0.0,960.0],[0.0,582.5292,540.0],[0.0,0.0,1.0]],\n"
    "  \"R\": [[1.0,0.0,0.0],[0.0,-1.0,0.0],[0.0,0.0,-1.0]],\n"
    "  \"t\": [0.0,0.0,0.0],\n"
    "  \"width\": 1920,\n"
    "  \"height\": 1080,\n"
    "  \"distortion\": [0.0,0.0,0.0,0.0,0.0],\n"
    "  \"convention\": \"OpenCV pinhole camera, x right, y down, z forward: a point P of the 3D "
    "rows is seen at the pixel K (R P + t), divided by its third coordinate; distortion k1, k2, "
    "p1, p2, k3\",\n"
    "  \"units\": null,\n"
    "  \"points3D\": \"X, Y, Z of every joint or keypoint in the world coordinates of the motion "
    "capture, empty for a keypoint the capture lacks; R and t take them to the camera\",\n"
    "  \"points2D\": \"pixel x divided by width and pixel y divided by height, pixels counted "
    "from the top-left corner of the image, x to the right and y downwards, then 1 when visible; "
    "0,0,0 for a keypoint the capture lacks\",\n"
    "  \"layout\": null\n"
    "}\n";

std::string statistics(const std::string& outputs, unsigned int invisible, unsigned int visible,
                       bool occlusions, unsigned int filtered, unsigned int behind,
                       unsigned int out, const std::string& used) {
  std::string text;
  if (visible != 0) text += "Joint Visibility = 100.00 %\n";
  text += "CSV Outputs: " + outputs + "\n";
  text += "Joints : " + std::to_string(invisible) + " invisible / " + std::to_string(visible) +
          " visible " + (occlusions ? "(occlusions enabled)\n" : "(occlusions disabled)\n");
  text += "Regular camera position rendering\n";
  text += "Filtered out CSV poses : " + std::to_string(filtered) + "\n";
  text += "Filtered behind camera : " + std::to_string(behind) + "\n";
  text += "Filtered out of camera frame : " + std::to_string(out) + "\n";
  return text + used;
}

// Added after the statistics when most frames stand at or behind the camera,
// with the depth word at which every joint of behind.bvh fits: its joints lie
// on the axis (X 0, Y 0 to 15) at Z 100 and 50, so the near plane decides:
// depth 1 / 0.01 + 1 = 101 needs Z + dz <= -101, dz <= -201 for Z 100, and
// the word -10 dz = 2010, rounded up to a multiple of 100.
const std::string behindAdvice =
    "\033[33mMost frames were left out because the body stands at or behind the camera: move it "
    "in front with --offsetPositionRotation 0 0 2100 0 0 0 (the depth at which every frame of "
    "this capture fits in the image) or place it at random with --randomize2D ...\n\033[0m";

std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class DatasetRun : public testing::Test {
 protected:
  void SetUp() override {
    dir = makeScratchDirectory("dataset-run");
    fs::create_directories(dir / "out");
    writeFile(dir / "tiny.bvh", tinyMotion(twoFrames, 2));
  }
  void TearDown() override { fs::remove_all(dir); }
  ProgramResult run(const std::vector<std::string>& words) { return runOssiform(words, dir); }
  fs::path dir;
};

TEST_F(DatasetRun, AllThreeFilesExactly) {
  const ProgramResult r = run({"--from", "tiny.bvh", "--csv", "out", "s.csv", "all"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, loadMessages + cameraMessage +
                       statistics("2D:1, 3D:1, BVH:1", 0, 6, false, 0, 0, 0,
                                  "Used 100.00% of dataset\n"));
  EXPECT_EQ(namesIn(dir / "out"), (std::vector<std::string>{"2d_s.csv", "3d_s.csv", "bvh_s.csv",
                                                             "s.csv.camera.json"}));
  EXPECT_EQ(readFile(dir / "out/2d_s.csv"), header2D + rows2D);
  EXPECT_EQ(readFile(dir / "out/3d_s.csv"), header3D + rows3D);
  EXPECT_EQ(readFile(dir / "out/bvh_s.csv"), headerBVH + rowsBVH);
  EXPECT_EQ(readFile(dir / "out/s.csv.camera.json"), defaultCameraFile);
}

TEST_F(DatasetRun, KindWordChoosesTheFiles) {
  struct kindCase {
    const char* kind;
    std::vector<std::string> files;
    const char* outputs;
    std::string said;  // after the load: a kind none of the listed ones is named
  };
  const std::vector<kindCase> cases = {
      {"3d", {"3d_s.csv", "s.csv.camera.json"}, "2D:0, 3D:1, BVH:0", ""},
      {"2d+bvh", {"2d_s.csv", "bvh_s.csv", "s.csv.camera.json"}, "2D:1, 3D:0, BVH:1", ""},
      {"2d+3d", {"2d_s.csv", "3d_s.csv", "s.csv.camera.json"}, "2D:1, 3D:1, BVH:0", ""},
      {"2d", {"2d_s.csv", "s.csv.camera.json"}, "2D:1, 3D:0, BVH:0", ""},
      {"bvh", {"bvh_s.csv", "s.csv.camera.json"}, "2D:0, 3D:0, BVH:1", ""},
      {"all", {"2d_s.csv", "3d_s.csv", "bvh_s.csv", "s.csv.camera.json"}, "2D:1, 3D:1, BVH:1",
       ""},
      {"3D", {"2d_s.csv", "3d_s.csv", "bvh_s.csv", "s.csv.camera.json"}, "2D:1, 3D:1, BVH:1",
       "\033[33m--csv kind 3D is none of 2d, 3d, bvh, 2d+bvh, 2d+3d and all: all three files are "
       "written\n\033[0m"},
  };
  for (const kindCase& c : cases) {
    SCOPED_TRACE(c.kind);
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    const ProgramResult r = run({"--from", "tiny.bvh", "--csv", "out", "s.csv", c.kind});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(namesIn(dir / "out"), c.files);
    const bool with2D = std::string(c.outputs).find("2D:1") != std::string::npos;
    // Messages of the files not requested come first.
    std::string messages;
    if (!with2D)
      messages += "We don't need to regenerate the CSV  header for 2D points, it already exists\n";
    if (std::string(c.outputs).find("3D:0") != std::string::npos)
      messages += "We don't need to regenerate the CSV header for 3D Points, it already exists\n";
    if (std::string(c.outputs).find("BVH:0") != std::string::npos)
      messages += "We don't need to regenerate the CSV header for BVH motions, it already exists\n";
    EXPECT_EQ(r.err, loadMessages + c.said + cameraMessage + messages +
                         statistics(c.outputs, 0, with2D ? 6 : 0, false, 0, 0, 0,
                                    "Used 100.00% of dataset\n"));
  }
}

TEST_F(DatasetRun, SecondRunAppendsUnderOneHeader) {
  ASSERT_EQ(run({"--from", "tiny.bvh", "--csv", "out", "s.csv", "all"}).status, 0);
  const ProgramResult r = run({"--from", "tiny.bvh", "--csv", "out", "s.csv", "all"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            loadMessages + cameraMessage +
                "We don't need to regenerate the CSV  header for 2D points, it already exists\n"
                "We don't need to regenerate the CSV header for 3D Points, it already exists\n"
                "We don't need to regenerate the CSV header for BVH motions, it already exists\n" +
                statistics("2D:1, 3D:1, BVH:1", 0, 6, false, 0, 0, 0, "Used 100.00% of dataset\n"));
  EXPECT_EQ(readFile(dir / "out/2d_s.csv"), header2D + rows2D + rows2D);
  EXPECT_EQ(readFile(dir / "out/3d_s.csv"), header3D + rows3D + rows3D);
  EXPECT_EQ(readFile(dir / "out/bvh_s.csv"), headerBVH + rowsBVH + rowsBVH);
}

// A dataset file without rows would carry a header that refuses, or
// misplaces, every later capture appended to the dataset: a capture of no
// frames, or a load that failed, writes none.
TEST_F(DatasetRun, NothingToDumpWritesNoDatasetFile) {
  writeFile(dir / "empty.bvh", tinyMotion("", 0));
  struct Case {
    const char* what;
    std::vector<std::string> words;
    std::string reason;
  } cases[] = {
      {"no frames", {"--from", "empty.bvh"}, "the capture holds no frames"},
      {"a failed load", {"--from", "missing.bvh"},
       "the load of missing.bvh failed, so there is no capture to write"},
      {"no load at all", {}, "the capture holds no joints"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir / "out");
    std::vector<std::string> words = c.words;
    for (const char* w : {"--csv", "out", "s.csv", "all"}) words.push_back(w);
    const ProgramResult r = run(words);
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(fs::exists(dir / "out/2d_s.csv"));
    EXPECT_FALSE(fs::exists(dir / "out/3d_s.csv"));
    EXPECT_FALSE(fs::exists(dir / "out/bvh_s.csv"));
    const std::string tail = "\033[31mNo dataset written to out: " + c.reason + "\n\033[0m" +
                             framedError("Error while writing the dataset..");
    EXPECT_TRUE(r.err.ends_with(tail)) << r.err;
  }
}

TEST_F(DatasetRun, EveryFrameFilteredStandsOutAndNoFilterKeepsThem) {
  // The body stands behind the camera in both frames.
  writeFile(dir / "behind.bvh", tinyMotion("0 0 100 0 0 0 0 0 0\n0 0 50 0 0 0 0 0 0\n", 2));
  const ProgramResult r = run({"--from", "behind.bvh", "--csv", "out", "s.csv", "all"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, loadMessages + cameraMessage +
                       statistics("2D:1, 3D:1, BVH:1", 0, 0, false, 2, 2, 0,
                                  "\033[31m----------------\n----------------\n----------------\n"
                                  "Used 0.00% of dataset\n"
                                  "----------------\n----------------\n----------------\n\033[0m") +
                       behindAdvice);
  EXPECT_EQ(readFile(dir / "out/3d_s.csv"), header3D);

  fs::remove_all(dir / "out");
  fs::create_directories(dir / "out");
  const ProgramResult kept =
      run({"--nofilter", "--from", "behind.bvh", "--csv", "out", "s.csv", "3d"});
  EXPECT_EQ(kept.status, 0);
  EXPECT_NE(kept.err.find("Filtered out CSV poses : 0\n"), std::string::npos);
  EXPECT_EQ(readFile(dir / "out/3d_s.csv"),
            header3D +
                "0.000000,0.000000,100.000000,0.000000,10.000000,100.000000,0.000000,15.000000,100.000000\n"
                "0.000000,0.000000,50.000000,0.000000,10.000000,50.000000,0.000000,15.000000,50.000000\n");
}

// Without the pose filters a pose behind the camera, on its plane or made of
// non-finite numbers is written, but none of its joints counts as visible
// (the camera looks along -Z); only the pose in front is seen.
TEST_F(DatasetRun, WithoutFiltersOnlyJointsInFrontOfTheCameraAreVisible) {
  struct VisibilityCase {
    const char* label;
    std::vector<std::string> edit;  // words before --csv
    std::string frame;              // the one frame of the capture
    std::string flags;              // the visibility flags of the 2D row
    std::string visibility;         // the statistics line
  };
  const VisibilityCase cases[] = {
      {"in front", {}, "0 0 -100 0 0 0 0 0 0\n", "111", "Joint Visibility = 100.00 %\n"},
      {"behind", {}, "0 0 100 0 0 0 0 0 0\n", "000", "Joint Visibility = 0.00 %\n"},
      {"on the camera plane", {}, "0 -10 0 0 0 0 0 0 0\n", "000", "Joint Visibility = 0.00 %\n"},
      // The root on the camera plane, the rest turned behind it or in front.
      {"turned behind", {}, "0 0 0 0 90 0 0 0 0\n", "000", "Joint Visibility = 0.00 %\n"},
      {"turned in front", {}, "0 0 0 0 -90 0 0 0 0\n", "011", "Joint Visibility = 66.67 %\n"},
      {"not finite", {"--scaleOffsets", "1e400"}, "0 0 -100 0 0 0 0 0 0\n", "000",
       "Joint Visibility = 0.00 %\n"},
  };
  for (const VisibilityCase& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    writeFile(dir / "one.bvh", tinyMotion(c.frame, 1));
    std::vector<std::string> words = {"--nofilter", "--from", "one.bvh"};
    words.insert(words.end(), c.edit.begin(), c.edit.end());
    for (const char* word : {"--csv", "out", "v.csv", "all"}) words.push_back(word);
    const ProgramResult r = run(words);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, c.visibility)) << r.err;
    const std::string rows = readFile(dir / "out/2d_v.csv");
    std::istringstream lines(rows);
    std::string line;
    std::getline(lines, line);
    ASSERT_TRUE(std::getline(lines, line)) << rows;
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, ',');) fields.push_back(field);
    ASSERT_EQ(fields.size(), 9u) << line;
    EXPECT_EQ(fields[2] + fields[5] + fields[8], c.flags) << line;
  }
}

// mocapbank_455f.bvh stands behind the default camera in every frame: with
// the filters off all its 455 x 24 points are written, none of them visible.
// Skipped when OSSIFORM_BVH_DATA is not set.
// The depth the advice names keeps every frame of a real capture that stands
// behind the camera (3000 is not enough for it), and 100 less does not.
TEST_F(DatasetRun, TheAdvisedDepthFitsEveryFrameOfARealCapture) {
  OSSIFORM_REQUIRE_REAL_DATA(data);
  const std::string file = (data / "mocapbank_455f.bvh").string();
  const ProgramResult advised = run({"--from", file, "--csv", "out", "a.csv", "2d"});
  const std::string lead = "move it in front with --offsetPositionRotation 0 0 ";
  const std::size_t at = advised.err.find(lead);
  ASSERT_NE(at, std::string::npos) << advised.err;
  const int depth = std::stoi(advised.err.substr(at + lead.size()));
  EXPECT_GT(depth, 3000);
  const auto usedAt = [&](int word, const char* name) {
    return run({"--from", file, "--offsetPositionRotation", "0", "0", std::to_string(word), "0",
                "0", "0", "--csv", "out", name, "2d"})
        .err;
  };
  EXPECT_TRUE(contains(usedAt(depth, "fits.csv"), "Used 100.00% of dataset\n"));
  EXPECT_FALSE(contains(usedAt(depth - 100, "close.csv"), "Used 100.00% of dataset\n"));
}

TEST_F(DatasetRun, ARealCaptureBehindTheCameraHasNoVisibleJoint) {
  OSSIFORM_REQUIRE_REAL_DATA(data);
  const ProgramResult r = run({"--nofilter", "--from", (data / "mocapbank_455f.bvh").string(),
                               "--csv", "out", "m.csv", "2d"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(contains(r.err, "Joint Visibility = 0.00 %\n")) << r.err;
  EXPECT_TRUE(contains(r.err, "Joints : 10920 invisible / 0 visible")) << r.err;
  const std::vector<std::vector<double>> rows = readCsvRows(dir / "out/2d_m.csv");
  ASSERT_EQ(rows.size(), 455u);
  for (const std::vector<double>& row : rows)
    for (std::size_t flag = 2; flag < row.size(); flag += 3) ASSERT_EQ(row[flag], 0.0);
}

TEST_F(DatasetRun, OcclusionsAreReported) {
  const ProgramResult r =
      run({"--occlusions", "--from", "tiny.bvh", "--csv", "out", "s.csv", "2d"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("visible (occlusions enabled)\n"), std::string::npos);
}

TEST_F(DatasetRun, SvgReplacesOldDrawingsOfAHostileDirectoryAndNothingRuns) {
  const std::string name = "dr awings 'q' \"dq\" $(touch pwned) `touch pwned2`;touch pwned3";
  const fs::path drawings = dir / name;
  fs::create_directories(drawings);
  writeFile(drawings / "000005.svg", "old");
  writeFile(drawings / "old.svg", "old");
  writeFile(drawings / "keep.txt", "keep");
  const ProgramResult r = run({"--from", "tiny.bvh", "--svg", name});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, loadMessages + cameraMessage +
                       statistics("2D:1, 3D:1, BVH:1", 0, 0, false, 0, 0, 0,
                                  "Used 100.00% of dataset\n"));
  EXPECT_EQ(namesIn(drawings), (std::vector<std::string>{"000000.svg", "000001.svg", "keep.txt"}));
  EXPECT_EQ(readFile(drawings / "keep.txt"), "keep");
  EXPECT_EQ(readFile(drawings / "000000.svg").substr(0, 33), "<svg width=\"1920\" height=\"1080\">\n");
  for (const char* trace : {"pwned", "pwned2", "pwned3"}) {
    EXPECT_FALSE(fs::exists(dir / trace)) << trace;
    EXPECT_FALSE(fs::exists(drawings / trace)) << trace;
  }
}

TEST_F(DatasetRun, SvgOnADirectoryWithoutDrawingsSaysSoAndGoesOn) {
  const ProgramResult r = run({"--from", "tiny.bvh", "--svg", "out"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, loadMessages + "Could not clean svg files in out" + cameraMessage +
                       statistics("2D:1, 3D:1, BVH:1", 0, 0, false, 0, 0, 0,
                                  "Used 100.00% of dataset\n"));
  EXPECT_EQ(namesIn(dir / "out"), (std::vector<std::string>{"000000.svg", "000001.svg"}));
}

TEST_F(DatasetRun, TheLastDirectoryGivenServesBoth) {
  fs::create_directories(dir / "other");
  const ProgramResult r =
      run({"--from", "tiny.bvh", "--svg", "other", "--csv", "out", "s.csv", "2d"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(namesIn(dir / "out"), (std::vector<std::string>{"000000.svg", "000001.svg", "2d_s.csv",
                                                             "s.csv.camera.json"}));
  EXPECT_TRUE(fs::is_empty(dir / "other"));
}

TEST_F(DatasetRun, MissingWordsEndTheRunWithOne) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--from", "tiny.bvh", "--csv", "out", "s.csv"}, "--csv needs 3 words (DIR FILE KIND), got 2"},
      {{"--from", "tiny.bvh", "--svg"}, "--svg needs 1 word (DIR), got 0"}};
  for (const auto& [words, named] : cases) {
    const ProgramResult r = run(words);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, loadMessages + incorrectArgumentsMessage(named));
    EXPECT_TRUE(fs::is_empty(dir / "out"));
  }
}

TEST_F(DatasetRun, AHeaderThatCannotBeWrittenMeansNoRowsAndAFailedRun) {
  // A base name close to the name length limit still gets its header, however
  // its temporary file is named.
  const std::string longName(242, 'n');
  const ProgramResult r = run({"--haltonerror", "--from", "tiny.bvh", "--csv", "out", longName, "2d"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(dir / "out" / ("2d_" + longName)), header2D + rows2D);
  EXPECT_EQ(namesIn(dir / "out"),
            (std::vector<std::string>{"2d_" + longName, longName + ".camera.json"}));

  // A dangling link where the file should be: no header can be made there, so
  // no rows go anywhere and the run fails.
  fs::remove_all(dir / "out");
  fs::create_directories(dir / "out");
  fs::create_symlink("elsewhere.csv", dir / "out/2d_s.csv");
  for (const bool halt : {false, true}) {
    SCOPED_TRACE(halt ? "--haltonerror" : "without --haltonerror");
    std::vector<std::string> words = {"--from", "tiny.bvh", "--csv", "out", "s.csv", "2d"};
    if (halt) words.insert(words.begin(), "--haltonerror");
    const ProgramResult failed = run(words);
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("\033[31mCould not create the CSV file out/2d_s.csv: No such file "
                              "or directory\n\033[0m"),
              std::string::npos)
        << failed.err;
    EXPECT_NE(failed.err.find("Could not write 2 rows of out/2d_s.csv"), std::string::npos);
    EXPECT_NE(failed.err.find("Error while writing the dataset.."), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "out/elsewhere.csv"));
    EXPECT_EQ(namesIn(dir / "out"), std::vector<std::string>{"2d_s.csv"});
  }

  // A folder that does not exist, or a folder where the file should be: the
  // line names the file and the system's reason.
  fs::create_directories(dir / "out/3d_s.csv");
  const ProgramResult missing =
      run({"--from", "tiny.bvh", "--csv", "nowhere", "s.csv", "2d", "--svg", "nowhere"});
  EXPECT_NE(missing.err.find("\033[31mCould not write 2 of 2 SVG files in nowhere: No such file "
                             "or directory\n\033[0m"),
            std::string::npos)
      << missing.err;
  EXPECT_NE(missing.err.find("\033[31mCould not create the CSV file nowhere/2d_s.csv: No such "
                             "file or directory\n\033[0m"),
            std::string::npos)
      << missing.err;
  const ProgramResult folder = run({"--from", "tiny.bvh", "--csv", "out", "s.csv", "3d"});
  EXPECT_NE(folder.err.find("\033[31mCould not read the CSV file out/3d_s.csv: Is a "
                            "directory\n\033[0m"),
            std::string::npos)
      << folder.err;
}

// A root with `children` joints, each with an end site: 1 + 2 children joints.
std::string wideMotion(unsigned int children) {
  std::string text =
      "HIERARCHY\nROOT hip\n{\n  OFFSET 0 0 0\n"
      "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n";
  for (unsigned int c = 0; c < children; c++)
    text += "  JOINT j" + std::to_string(c) +
            "\n  {\n    OFFSET 1 1 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
            "    End Site\n    {\n      OFFSET 0 1 0\n    }\n  }\n";
  text += "}\nMOTION\nFrames: 2\nFrame Time: 0.04\n";
  for (unsigned int f = 0; f < 2; f++) {
    text += "0 0 -300 0 0 0";
    for (unsigned int c = 0; c < children; c++) text += " 0 0 0";
    text += "\n";
  }
  return text;
}

// Row k of every file of a dataset describes one pose: a run may only append
// to a dataset when it writes every file the dataset has, and each of them
// holds rows when any does.
TEST_F(DatasetRun, ARunThatWouldMisalignTheDatasetAppendsNothing) {
  struct misalignCase {
    const char* what;
    const char* before;  // the kind written first (nothing when empty)
    const char* after;   // the kind the second run asks for
  };
  const std::vector<misalignCase> cases = {
      {"a file the run does not write", "all", "2d"},
      {"a file the run would start without the rows of the others", "2d+bvh", "all"},
      {"a file of headers only beside files of rows", "2d", "2d+bvh"},
  };
  for (const misalignCase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    ASSERT_EQ(run({"--from", "tiny.bvh", "--csv", "out", "s.csv", c.before}).status, 0);
    if (std::string(c.what).find("headers only") != std::string::npos)
      writeFile(dir / "out/bvh_s.csv", headerBVH);
    std::vector<std::string> names = namesIn(dir / "out");
    std::vector<std::string> texts;
    for (const std::string& name : names) texts.push_back(readFile(dir / "out" / name));

    const ProgramResult r =
        run({"--haltonerror", "--from", "tiny.bvh", "--csv", "out", "s.csv", c.after});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no rows are appended to the dataset out/*_s.csv"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("Error while writing the dataset.."), std::string::npos);
    EXPECT_EQ(namesIn(dir / "out"), names);
    for (std::size_t k = 0; k < names.size(); k++)
      EXPECT_EQ(readFile(dir / "out" / names[k]), texts[k]) << names[k];
  }
  // A dataset whose files hold only their headers takes any kind.
  fs::remove_all(dir / "out");
  fs::create_directories(dir / "out");
  writeFile(dir / "out/2d_s.csv", header2D);
  writeFile(dir / "out/bvh_s.csv", headerBVH);
  const ProgramResult all = run({"--haltonerror", "--from", "tiny.bvh", "--csv", "out", "s.csv", "all"});
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(readFile(dir / "out/2d_s.csv"), header2D + rows2D);
  EXPECT_EQ(readFile(dir / "out/3d_s.csv"), header3D + rows3D);
}

// A run stopped in the middle of a write (SIGKILL, a crash, a power loss)
// can leave the files of a dataset with different numbers of rows, or a last
// row cut short. Appending then would glue the first new row to the cut one
// or shift the rows of one file against the others: the run appends nothing
// and says how far back every file must be cut.
TEST_F(DatasetRun, FilesThatEndOutOfStepTakeNoRowsAndTheRepairIsNamed) {
  const std::string firstRow3D = rows3D.substr(0, rows3D.find('\n') + 1);
  const std::string firstRowBVH = rowsBVH.substr(0, rowsBVH.find('\n') + 1);
  struct Case {
    const char* what;
    std::string text2D, text3D, textBVH;
    std::string counts;
    unsigned int keep;  // whole rows every file keeps
  };
  const Case cases[] = {
      {"a last row cut short", header2D + rows2D, header3D + rows3D.substr(0, rows3D.size() - 7),
       headerBVH + rowsBVH,
       "out/2d_s.csv 2 whole rows, out/3d_s.csv 1 whole rows and the start of one more, "
       "out/bvh_s.csv 2 whole rows",
       1},
      {"one file a row behind", header2D + rows2D, header3D + rows3D, headerBVH + firstRowBVH,
       "out/2d_s.csv 2 whole rows, out/3d_s.csv 2 whole rows, out/bvh_s.csv 1 whole rows", 1},
      {"one file a row ahead", header2D + rows2D, header3D + rows3D + firstRow3D,
       headerBVH + rowsBVH,
       "out/2d_s.csv 2 whole rows, out/3d_s.csv 3 whole rows, out/bvh_s.csv 2 whole rows", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    writeFile(dir / "out/2d_s.csv", c.text2D);
    writeFile(dir / "out/3d_s.csv", c.text3D);
    writeFile(dir / "out/bvh_s.csv", c.textBVH);
    const ProgramResult r = run({"--from", "tiny.bvh", "--csv", "out", "s.csv", "all"});
    const std::string keep = std::to_string(c.keep);
    EXPECT_TRUE(contains(
        r.err, "\033[31mThe files of the dataset out/*_s.csv do not end on the same row (" +
                   c.counts +
                   "), as after a run that was stopped while writing, so no rows are appended "
                   "to the dataset. To repair it, keep the header and the first " +
                   keep + " rows of every file (head -n " + std::to_string(c.keep + 1) +
                   ")\n\033[0m"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "Error while writing the dataset.."));
    EXPECT_EQ(readFile(dir / "out/2d_s.csv"), c.text2D);
    EXPECT_EQ(readFile(dir / "out/3d_s.csv"), c.text3D);
    EXPECT_EQ(readFile(dir / "out/bvh_s.csv"), c.textBVH);
  }
}

// One file of the three that cannot take rows (a directory, a link that
// names nothing) would leave the others a row ahead of it for good: the run
// appends to none of them and makes none of the missing ones.
TEST_F(DatasetRun, AFileThatCannotTakeRowsKeepsRowsOutOfEveryFile) {
  struct Case {
    const char* what;
    const char* name;
    std::string reason;
  };
  const Case cases[] = {
      {"a directory", "3d_s.csv", "Is a directory"},
      {"a link that names nothing", "bvh_s.csv", "a symbolic link that names nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    if (std::string(c.what) == "a directory")
      fs::create_directories(dir / "out" / c.name);
    else
      fs::create_symlink(dir / "nowhere" / "file.csv", dir / "out" / c.name);
    const ProgramResult r = run({"--from", "tiny.bvh", "--csv", "out", "s.csv", "all"});
    EXPECT_TRUE(contains(r.err, "\033[31mRows cannot be appended to out/" + std::string(c.name) +
                                    " (" + c.reason +
                                    "), so no rows are appended to any file of the dataset "
                                    "out/*_s.csv: its files stay aligned\n\033[0m"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "Error while writing the dataset.."));
    EXPECT_EQ(namesIn(dir / "out"), std::vector<std::string>{c.name});
  }
}

// A file cut short declares more frames than it holds: the frames it lacks
// are no data, so neither the dataset nor a written BVH file holds them (they
// would be rest poses that the capture never had).
TEST_F(DatasetRun, FramesAFileCutShortDoesNotHoldAreNeverWritten) {
  writeFile(dir / "cut.bvh", tinyMotion(twoFrames, 5));
  const ProgramResult r = run({"--from", "cut.bvh", "--nofilter", "--bvh", "cut-again.bvh", "--csv",
                               "out", "s.csv", "all"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("Frames: 5(2) / Frame Time : 0.0400\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\033[33mcut.bvh holds 2 of the 5 frames it declares: the motion keeps "
                       "the 2 it holds\n\033[0m"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(readFile(dir / "out/2d_s.csv"), header2D + rows2D);
  EXPECT_EQ(readFile(dir / "out/3d_s.csv"), header3D + rows3D);
  EXPECT_EQ(readFile(dir / "out/bvh_s.csv"), headerBVH + rowsBVH);
  const std::string written = readFile(dir / "cut-again.bvh");
  EXPECT_NE(written.find("\nFrames: 2\n"), std::string::npos);
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'),
            std::count(written.begin(), written.begin() + written.find("Frame Time"), '\n') + 1 + 2);

  // A file that holds every frame it declares says nothing more.
  const ProgramResult whole = run({"--from", "tiny.bvh"});
  EXPECT_EQ(whole.err, loadMessages);
}

TEST_F(DatasetRun, RowsGoOnlyUnderTheHeaderOfTheirOwnColumns) {
  // A file whose first line is not the header this run would write holds
  // other columns (another skeleton, another selection) or none: rows
  // appended to it would be read under the wrong names. It keeps what it
  // holds, gets no rows, and the run reports it.
  struct existingCase {
    const char* what;
    std::string content;
  };
  const std::vector<existingCase> cases = {
      {"another selection's header", "2DX_hip,2DY_hip,visible_hip\n"},
      {"the header without its line end", header2D.substr(0, header2D.size() - 1)},
      {"a longer header starting alike",
       header2D.substr(0, header2D.size() - 1) + ",2DX_toe,2DY_toe,visible_toe\n"},
      {"an empty file", ""},
  };
  for (const existingCase& c : cases) {
    for (const bool halt : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (halt ? ", --haltonerror" : ""));
      fs::remove_all(dir / "out");
      fs::create_directories(dir / "out");
      writeFile(dir / "out/2d_s.csv", c.content);
      std::vector<std::string> words = {"--from", "tiny.bvh", "--csv", "out", "s.csv", "all"};
      if (halt) words.insert(words.begin(), "--haltonerror");
      const ProgramResult r = run(words);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(readFile(dir / "out/2d_s.csv"), c.content);
      EXPECT_NE(r.err.find("\033[31mout/2d_s.csv does not begin with the header of this run's "
                           "columns: no rows are appended to it\n\033[0m"),
                std::string::npos)
          << r.err;
      EXPECT_NE(r.err.find("Could not write 2 rows of out/2d_s.csv"), std::string::npos);
      EXPECT_NE(r.err.find("Error while writing the dataset.."), std::string::npos);
      // Rows in the other files would no longer line up with the 2D rows of
      // that dataset: the whole dataset takes none, and no file of headers
      // alone is made.
      EXPECT_EQ(namesIn(dir / "out"), std::vector<std::string>{"2d_s.csv"});
      EXPECT_NE(r.err.find("Could not write 2 rows of out/bvh_s.csv"), std::string::npos);
    }
  }
  // The same skeleton with another selection writes other columns.
  fs::remove_all(dir / "out");
  fs::create_directories(dir / "out");
  ASSERT_EQ(run({"--from", "tiny.bvh", "--csv", "out", "s.csv", "all"}).status, 0);
  const ProgramResult selected =
      run({"--haltonerror", "--from", "tiny.bvh", "--selectJoints", "0", "1", "hip", "--csv",
           "out", "s.csv", "all"});
  EXPECT_EQ(selected.status, 1);
  EXPECT_EQ(readFile(dir / "out/2d_s.csv"), header2D + rows2D);
  EXPECT_EQ(readFile(dir / "out/3d_s.csv"), header3D + rows3D);
  EXPECT_NE(selected.err.find("out/2d_s.csv does not begin with the header"), std::string::npos);
}

TEST_F(DatasetRun, SkeletonsBeyondTheTransformCapacityAreRefusedAtTheLoad) {
  // 1551 joints, one more than a transform holds: every frame would fail.
  writeFile(dir / "wide.bvh", wideMotion(775));
  for (const bool halt : {false, true}) {
    SCOPED_TRACE(halt ? "--haltonerror" : "without --haltonerror");
    fs::remove_all(dir / "out");
    fs::create_directories(dir / "out");
    std::vector<std::string> words = {"--from", "wide.bvh", "--csv", "out", "w.csv", "all"};
    if (halt) words.insert(words.begin(), "--haltonerror");
    const ProgramResult r = run(words);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, framedError("Error loading bvh file..")));
    EXPECT_TRUE(contains(
        r.err, "wide.bvh: too large: 1551 joints, more than the 1550 whose pose can be computed\n"))
        << r.err;
    EXPECT_TRUE(namesIn(dir / "out").empty());
    EXPECT_EQ(r.err.find("Used"), std::string::npos);
  }
  // One joint fewer fits, and is written.
  fs::remove_all(dir / "out");
  fs::create_directories(dir / "out");
  writeFile(dir / "fits.bvh", wideMotion(774));
  const ProgramResult fits =
      run({"--haltonerror", "--from", "fits.bvh", "--csv", "out", "w.csv", "3d"});
  EXPECT_EQ(fits.status, 0);
  const std::string text = readFile(dir / "out/3d_w.csv");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
}

TEST_F(DatasetRun, SvgLinksAreRemovedAndNeverFollowedOutOfTheDirectory) {
  fs::create_directories(dir / "pictures/folder.svg");
  writeFile(dir / "precious.txt", "precious");
  fs::create_symlink("../precious.txt", dir / "pictures/000001.svg");
  fs::create_symlink("../precious.txt", dir / "pictures/other.svg");
  fs::create_symlink("../nowhere.txt", dir / "pictures/dangling.svg");
  const ProgramResult r = run({"--from", "tiny.bvh", "--svg", "pictures"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(readFile(dir / "precious.txt"), "precious");
  EXPECT_FALSE(fs::exists(dir / "nowhere.txt"));
  EXPECT_EQ(namesIn(dir / "pictures"),
            (std::vector<std::string>{"000000.svg", "000001.svg", "folder.svg"}));
  EXPECT_FALSE(fs::is_symlink(dir / "pictures/000001.svg"));
  EXPECT_EQ(readFile(dir / "pictures/000001.svg").substr(0, 5), "<svg ");
}

TEST_F(DatasetRun, NoOutputOptionNoDump) {
  const ProgramResult r = run({"--from", "tiny.bvh"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, loadMessages);
}

// Runs the program with standard error on a terminal (a pseudo-terminal in
// raw mode) and returns everything it wrote there; nothing when the machine
// has no pseudo-terminals.
std::optional<std::string> runOnTerminal(const std::vector<std::string>& words,
                                         const fs::path& cwd) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    if (master >= 0) close(master);
    return std::nullopt;
  }
  const std::string slaveName = ptsname(master);
  const std::string binary = OSSIFORM_BINARY;
  ProgramArguments arguments(words);
  const pid_t child = fork();
  if (child < 0) {
    close(master);
    return std::nullopt;
  }
  if (child == 0) {
    setsid();
    const int slave = open(slaveName.c_str(), O_RDWR);
    termios mode;
    tcgetattr(slave, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave, TCSANOW, &mode);
    const int devnull = open("/dev/null", O_RDWR);
    dup2(devnull, 0);
    dup2(devnull, 1);
    dup2(slave, 2);
    close(master);
    if (chdir(cwd.c_str()) != 0) _exit(127);
    execv(binary.c_str(), arguments.argv());
    _exit(127);
  }
  std::string output;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(master, buffer, sizeof(buffer));
    if (got > 0) {
      output.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // EIO once the program has closed the terminal
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  close(master);
  return output;
}

TEST_F(DatasetRun, ProgressShowsOnATerminalOnlyAndIsCleared) {
  // A short file, and one long enough for its frames to be read in several
  // pieces on several threads, where a dump could start beside the load.
  for (const unsigned int count : {1000u, 60000u}) {
    SCOPED_TRACE(count);
    std::string frames;
    for (unsigned int k = 0; k < count; k++) frames += "0 0 -100 0 0 0 0 0 0\n";
    writeFile(dir / "long.bvh", tinyMotion(frames, count));
    const std::vector<std::string> words = {"--from", "long.bvh", "--csv", "out", "l.csv", "3d"};
    fs::remove(dir / "out/3d_l.csv");
    const std::optional<std::string> onTerminal = runOnTerminal(words, dir);
    if (!onTerminal) GTEST_SKIP() << "no pseudo-terminal on this machine";
    const std::string& terminal = *onTerminal;
    fs::remove(dir / "out/3d_l.csv");
    const ProgramResult logged = run(words);
    EXPECT_EQ(logged.err.find("frames/s"), std::string::npos);

    // The first count is shown at once: the 64th frame.
    const std::regex progress("\r[0-9]+/" + std::to_string(count) +
                              " frames, [0-9]+ frames/s\033\\[K");
    EXPECT_NE(terminal.find("\r64/" + std::to_string(count) + " frames, "), std::string::npos)
        << terminal.substr(0, 2000);
    EXPECT_TRUE(std::regex_search(terminal, progress)) << terminal.substr(0, 2000);
    // Without the indicator and its clearing, the terminal saw what a log sees.
    const std::string cleaned = std::regex_replace(std::regex_replace(terminal, progress, ""),
                                                   std::regex("\r\033\\[K"), "");
    EXPECT_EQ(cleaned, logged.err);
    // The indicator is cleared before the statistics.
    const std::size_t clear = terminal.rfind("\r\033[K");
    ASSERT_NE(clear, std::string::npos);
    EXPECT_LT(clear, terminal.find("CSV Outputs"));
  }
}

TEST(DatasetConcurrency, ProcessesAppendingAtOnceLeaveOnlyWholeRows) {
  const fs::path dir = makeScratchDirectory("dataset-concurrent");
  const std::string binary = OSSIFORM_BINARY;
  const std::string motion = exampleMotion().string();
  const std::string directory = dir.string();
  constexpr int processes = 4;
  std::vector<pid_t> children;
  for (int p = 0; p < processes; p++) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, 1);
      dup2(devnull, 2);
      execl(binary.c_str(), binary.c_str(), "--from", motion.c_str(), "--csv", directory.c_str(),
            "c.csv", "all", static_cast<char*>(nullptr));
      _exit(127);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (const char* name : {"2d_c.csv", "3d_c.csv", "bvh_c.csv"}) {
    SCOPED_TRACE(name);
    std::istringstream lines(readFile(dir / name));
    std::string header, line;
    ASSERT_TRUE(std::getline(lines, header));
    EXPECT_EQ(header.rfind("2DX_", 0) == 0 || header.rfind("3DX_", 0) == 0 ||
                  header.rfind("hip_", 0) == 0,
              true);
    const auto fields = std::count(header.begin(), header.end(), ',');
    int rows = 0;
    while (std::getline(lines, line)) {
      rows++;
      ASSERT_EQ(std::count(line.begin(), line.end(), ','), fields) << "row " << rows;
      ASSERT_EQ(line.find_first_not_of("0123456789.,-"), std::string::npos) << "row " << rows;
      ASSERT_EQ(line.find(",,"), std::string::npos) << "row " << rows;
    }
    EXPECT_EQ(rows, processes * 300);
  }
  fs::remove_all(dir);
}

// Row k of every file describes the same pose: the 2D hip is the pinhole
// projection of the 3D hip (default camera: fx 582.18396, fy 582.5292, centre
// at the middle of 1920 x 1080, 2D values divided by the image size), and the
// 3D hip is the root's position in the BVH row (the example's root OFFSET is 0).
void expectAlignedRows(const fs::path& dir, const std::string& base, std::size_t* rowCount) {
  const auto file2D = readCsvRows(dir / ("2d_" + base));
  const auto file3D = readCsvRows(dir / ("3d_" + base));
  const auto fileBVH = readCsvRows(dir / ("bvh_" + base));
  ASSERT_EQ(file2D.size(), file3D.size());
  ASSERT_EQ(fileBVH.size(), file3D.size());
  *rowCount = file3D.size();
  for (std::size_t k = 0; k < file3D.size(); k++) {
    ASSERT_GE(file2D[k].size(), 2u);
    ASSERT_GE(file3D[k].size(), 3u);
    ASSERT_GE(fileBVH[k].size(), 3u);
    const double X = file3D[k][0], Y = file3D[k][1], Z = file3D[k][2];
    ASSERT_LT(Z, -1.0) << "row " << k;
    const double x = (960.0 + 582.18396 * X / (-Z)) / 1920.0;
    const double y = (540.0 - 582.5292 * Y / (-Z)) / 1080.0;
    ASSERT_NEAR(file2D[k][0], x, 2e-5) << "row " << k;
    ASSERT_NEAR(file2D[k][1], y, 2e-5) << "row " << k;
    for (int axis = 0; axis < 3; axis++)
      ASSERT_NEAR(fileBVH[k][static_cast<std::size_t>(axis)], file3D[k][static_cast<std::size_t>(axis)],
                  2e-5 * std::max(1.0, std::fabs(file3D[k][static_cast<std::size_t>(axis)])))
          << "row " << k << " axis " << axis;
  }
}

TEST(DatasetConcurrency, RunsAppendingAtOnceKeepTheRowsOfEveryFileAligned) {
  const fs::path dir = makeScratchDirectory("dataset-aligned");
  constexpr int processes = 4;
  std::vector<pid_t> children;
  for (int p = 0; p < processes; p++) {
    children.push_back(startOssiform(
        {"--from", exampleMotion().string(), "--repeat", "3", "--seed", std::to_string(11 + p),
         "--randomize2D", "1000", "5000", "-35", "-90", "-35", "35", "90", "35", "--csv",
         dir.string(), "par.csv", "all"},
        dir / ("err" + std::to_string(p) + ".txt")));
    ASSERT_GT(children.back(), 0);
  }
  for (const pid_t child : children) EXPECT_EQ(waitForExit(child), 0);
  std::size_t rows = 0;
  expectAlignedRows(dir, "par.csv", &rows);
  // Most of the 4 x 1200 poses stand inside the image.
  EXPECT_GT(rows, 3000u);
  fs::remove_all(dir);
}

// The source and frame fields of every row of one file, in order.
std::vector<std::pair<std::string, long>> provenanceOf(const fs::path& file) {
  std::vector<std::pair<std::string, long>> rows;
  std::istringstream lines(readFile(file));
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    const std::size_t first = line.find(',');
    const std::size_t second = line.find(',', first + 1);
    if (first == std::string::npos || second == std::string::npos) {
      rows.emplace_back(line, -1);
      continue;
    }
    rows.emplace_back(line.substr(0, first), std::stol(line.substr(first + 1, second - first - 1)));
  }
  return rows;
}

// Many runs of different sources appending to one dataset at once, with
// batches that meet: row k of the three files names the same source and
// frame, and each file holds every frame of every source once, in order. A
// batch written under a lock that does not keep the other writers out puts
// the rows of two runs in different orders in different files, and fails here.
TEST(DatasetConcurrency, ParallelRunsWithProvenanceKeepEveryRowWithItsSourceAndFrame) {
  const fs::path dir = makeScratchDirectory("dataset-provenance");
  constexpr int processes = 8;
  constexpr long frames = 600;  // the example's 300, twice
  const std::string example = readFile(exampleMotion());
  std::vector<pid_t> children;
  for (int p = 0; p < processes; p++) {
    const fs::path source = dir / ("source" + std::to_string(p) + ".bvh");
    writeFile(source, example);
    children.push_back(startOssiform({"--from", source.string(), "--repeat", "1", "--nofilter",
                                      "--provenance", "--csv", dir.string(), "par.csv", "all"},
                                     dir / ("err" + std::to_string(p) + ".txt")));
    ASSERT_GT(children.back(), 0);
  }
  for (const pid_t child : children) EXPECT_EQ(waitForExit(child), 0);
  for (const char* name : {"2d_par.csv", "3d_par.csv", "bvh_par.csv"})
    EXPECT_EQ(readFile(dir / name).substr(0, 13), "source,frame,") << name;
  const auto named2D = provenanceOf(dir / "2d_par.csv");
  const auto named3D = provenanceOf(dir / "3d_par.csv");
  const auto namedBVH = provenanceOf(dir / "bvh_par.csv");
  ASSERT_EQ(named2D.size(), static_cast<std::size_t>(processes * frames));
  ASSERT_EQ(named3D.size(), named2D.size());
  ASSERT_EQ(namedBVH.size(), named2D.size());
  std::map<std::string, long> next2D;
  for (std::size_t k = 0; k < named2D.size(); k++) {
    ASSERT_EQ(named3D[k], named2D[k]) << "row " << k;
    ASSERT_EQ(namedBVH[k], named2D[k]) << "row " << k;
    ASSERT_EQ(named2D[k].second, next2D[named2D[k].first]++) << "row " << k;
  }
  ASSERT_EQ(next2D.size(), static_cast<std::size_t>(processes));
  for (int p = 0; p < processes; p++)
    EXPECT_EQ(next2D[(dir / ("source" + std::to_string(p) + ".bvh")).string()], frames);
  // The runs did write at the same time: the rows of some source follow
  // those of another before its own are done.
  std::size_t switches = 0;
  for (std::size_t k = 1; k < named2D.size(); k++)
    if (named2D[k].first != named2D[k - 1].first) switches++;
  EXPECT_GT(switches, static_cast<std::size_t>(processes)) << "the runs did not overlap";
  fs::remove_all(dir);
}

TEST(DatasetSignals, AnInterruptedRunEndsAfterTheBatchWithAlignedFiles) {
  for (const int stopSignal : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(stopSignal));
    const fs::path dir = makeScratchDirectory("dataset-signal");
    // The drawing of frame 500 is a pipe this test reads, made too small for
    // the drawing: the run waits inside frame 500 until the test reads, so the
    // signal arrives in the middle of the run.
    const fs::path pipe = dir / "000500.svg";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_GE(fcntl(reader, F_SETPIPE_SZ, 4096), 0);
    const pid_t child = startOssiform(
        {"--from", exampleMotion().string(), "--repeat", "3", "--seed", "5", "--randomize2D",
         "1000", "5000", "-35", "-90", "-35", "35", "90", "35", "--svg", dir.string(), "--csv",
         dir.string(), "sig.csv", "all"},
        dir / "err.txt");
    ASSERT_GT(child, 0);
    pollfd waiting{reader, POLLIN, 0};
    ASSERT_EQ(poll(&waiting, 1, 20000), 1) << "the run never reached frame 500";
    ASSERT_EQ(kill(child, stopSignal), 0);
    ASSERT_EQ(fcntl(reader, F_SETFL, 0), 0);
    std::string drawing;
    char buffer[4096];
    for (;;) {
      const ssize_t got = read(reader, buffer, sizeof(buffer));
      if (got > 0) {
        drawing.append(buffer, static_cast<std::size_t>(got));
      } else if (got < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    close(reader);
    EXPECT_EQ(waitForExit(child), 1);
    EXPECT_EQ(drawing.substr(0, 5), "<svg ");
    const std::string err = readFile(dir / "err.txt");
    EXPECT_NE(err.find("\033[31mStopped by a signal after 501 of 1200 frames; every dataset file "
                       "holds the rows of the same frames\n\033[0m"),
              std::string::npos)
        << err;
    std::size_t rows = 0;
    expectAlignedRows(dir, "sig.csv", &rows);
    EXPECT_GT(rows, 0u);
    EXPECT_LE(rows, 501u);
    EXPECT_FALSE(fs::exists(dir / "000501.svg"));
    fs::remove_all(dir);
  }
}

}  // namespace
