// The camera file of a dataset: what a second run compares it in, and the
// file it makes when there is none.
#include "MotionCaptureLoader/export/datasetCameraFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace ossiform_test;

namespace {

// K is row by row, so K[0] is fx and K[2] is cx, the entries the cases below change. Units and
// layout are left for the caller to set, and nothing here sets a translation or distortion.
datasetDescription describedCamera(float fx, float cx, unsigned int width) {
  datasetDescription description;
  description.camera.K = {fx, 0.0f, cx, 0.0f, 600.0f, 300.0f, 0.0f, 0.0f, 1.0f};
  description.camera.R = {1.0f, 0.0f, 0.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, -1.0f};
  description.camera.width = width;
  description.camera.height = 600;
  return description;
}

// The mirror pair {0, 1} holds indices into keypoints, so the order of the two entries matters.
// Only the layout's name and the second keypoint's name vary; the source "rhand" stays the same
// whatever that keypoint is called.
keypointLayout twoPoints(const std::string& name, const std::string& second) {
  keypointLayout layout;
  layout.name = name;
  layout.keypoints = {{"left_hand", {{"lhand"}}, 1}, {second, {{"rhand"}}, 2}};
  layout.mirrors = {{0, 1}};
  return layout;
}

TEST(DatasetCameraFile, ASecondRunIsComparedInCameraUnitsAndLayout) {
  const fs::path dir = makeScratchDirectory("camera-file");
  const std::string path = (dir / "s.csv.camera.json").string();
  const keypointLayout hands = twoPoints("hands", "right_hand");
  // handsCopy differs from hands in the layout's name alone, otherHands in one keypoint's name
  // alone, so each case below tests a single difference. A description keeps only a pointer to its
  // layout, so these must outlive the cases.
  const keypointLayout handsCopy = twoPoints("layouts/hands.layout", "right_hand");
  const keypointLayout otherHands = twoPoints("hands", "rhand");

  datasetDescription first = describedCamera(700.0f, 400.5f, 800);
  first.units = "mm";
  first.layout = &hands;
  testing::internal::CaptureStderr();
  // With false as the last argument a missing file is reported and not made; with true it is
  // written and counts as agreeing. This call has to come first, while there is no file yet.
  EXPECT_EQ(datasetCameraFileAgree(path, first, "d", false), datasetCameraFileCheck::absent);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(datasetCameraFileAgree(path, first, "d", true), datasetCameraFileCheck::agrees);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(readFile(path), datasetCameraFileText(first));

  struct secondRun {
    const char* what;
    datasetDescription description;
    const char* differences;  // empty: agrees
  };
  std::vector<secondRun> cases;
  cases.push_back({"the same", first, ""});
  // The layout's name is written to the file, yet a different one must still agree: only the
  // content of the layout is compared.
  cases.push_back({"the layout's name alone", first, ""});
  cases.back().description.layout = &handsCopy;
  cases.push_back({"fx", first, "the camera"});
  cases.back().description.camera.K[0] = 700.5f;
  cases.push_back({"cx", first, "the camera"});
  cases.back().description.camera.K[2] = 400.0f;
  cases.push_back({"width", first, "the camera"});
  cases.back().description.camera.width = 801;
  cases.push_back({"units", first, "the units"});
  cases.back().description.units = "cm";
  // Units recorded as "mm" against none at all count as a difference, not as a value left open.
  // The missing layout below is treated the same way.
  cases.push_back({"no units", first, "the units"});
  cases.back().description.units.clear();
  cases.push_back({"a keypoint's name", first, "the layout"});
  cases.back().description.layout = &otherHands;
  cases.push_back({"no layout", first, "the layout"});
  cases.back().description.layout = nullptr;
  // A fresh description, with fx 701 instead of 700 and neither units nor layout set, differs in
  // all three parts. It fixes their order in the message and how they are joined.
  cases.push_back(
      {"all three", describedCamera(701.0f, 400.5f, 800), "the camera, the units and the layout"});

  for (const secondRun& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    // The last argument is true here too, but the file exists by now, so it is compared and must
    // not be rewritten, even when it differs.
    const datasetCameraFileCheck check = datasetCameraFileAgree(path, c.description, "d", true);
    const std::string err = testing::internal::GetCapturedStderr();
    if (std::string(c.differences).empty()) {
      EXPECT_EQ(check, datasetCameraFileCheck::agrees);
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(check, datasetCameraFileCheck::differs);
      EXPECT_EQ(err, "\033[31mThe camera file " + path +
                         " of the dataset d differs from this run in " + c.differences +
                         ", so no rows are appended to the dataset\n\033[0m");
    }
    // The file stays that of the first run.
    EXPECT_EQ(readFile(path), datasetCameraFileText(first));
  }
  fs::remove_all(dir);
}

TEST(DatasetCameraFile, TheFileSaysWhatItsNumbersMean) {
  datasetDescription description = describedCamera(700.0f, 400.5f, 800);
  const keypointLayout hands = twoPoints("hands", "right_hand");
  description.layout = &hands;
  description.units = "mm";
  const std::string text = datasetCameraFileText(description);
  // The text is compared up to the "convention" key only. The translation and distortion, which
  // the description never set, must appear as zeros.
  EXPECT_EQ(text.substr(0, text.find("  \"convention\"")),
            "{\n"
            "  \"K\": [[700.0,0.0,400.5],[0.0,600.0,300.0],[0.0,0.0,1.0]],\n"
            "  \"R\": [[1.0,0.0,0.0],[0.0,-1.0,0.0],[0.0,0.0,-1.0]],\n"
            "  \"t\": [0.0,0.0,0.0],\n"
            "  \"width\": 800,\n"
            "  \"height\": 600,\n"
            "  \"distortion\": [0.0,0.0,0.0,0.0,0.0],\n");
  EXPECT_TRUE(contains(text, "  \"units\": \"mm\",\n")) << text;
  // The index pair {0, 1} of the mirrors is written as the two keypoint names, and a layout
  // without edges still gets an empty list. The closing brace in the expected text ties the layout
  // to the end of the file.
  EXPECT_TRUE(contains(text,
                       "  \"layout\": {\"name\":\"hands\",\"keypoints\":[\"left_hand\","
                       "\"right_hand\"],\"edges\":[],\"mirrors\":[[\"left_hand\","
                       "\"right_hand\"]]}\n}\n"))
      << text;
  EXPECT_EQ(datasetCameraFileName("out", "s.csv"), "out/s.csv.camera.json");
}

}  // namespace
