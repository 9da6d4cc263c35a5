// Keypoint layouts: the built-in presets, the text format and its refusals.
#include "MotionCaptureLoader/keypoints/keypointLayout.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

// Keeps the declaration order, so comparing the result with a list checks both which keypoints
// there are and the index each one gets.
std::vector<std::string> keypointNames(const keypointLayout& layout) {
  std::vector<std::string> names;
  for (const keypointDefinition& keypoint : layout.keypoints) names.push_back(keypoint.name);
  return names;
}

// What one preset must load as. The last two fields are counts only, so a wrong pairing with the
// right count would pass. The mirror count follows from the names: body25 has 25 keypoints, of
// which Nose, Neck and MidHip have no side, leaving 22 in 11 pairs.
struct PresetCase {
  const char* name;
  std::vector<std::string> keypoints;  // as the dataset defines them, in its order
  std::size_t edges;
  std::size_t mirrors;
};

TEST(KeypointLayoutPresets, HoldTheKeypointsOfTheirDatasetsInOrder) {
  const PresetCase cases[] = {
      {"coco17",
       {"nose", "left_eye", "right_eye", "left_ear", "right_ear", "left_shoulder",
        "right_shoulder", "left_elbow", "right_elbow", "left_wrist", "right_wrist", "left_hip",
        "right_hip", "left_knee", "right_knee", "left_ankle", "right_ankle"},
       19,
       8},
      {"h36m17",
       {"Hip", "RHip", "RKnee", "RFoot", "LHip", "LKnee", "LFoot", "Spine", "Thorax",
        "Neck/Nose", "Head", "LShoulder", "LElbow", "LWrist", "RShoulder", "RElbow", "RWrist"},
       16,
       6},
      {"body25",
       {"Nose",   "Neck",   "RShoulder", "RElbow",  "RWrist",    "LShoulder", "LElbow",
        "LWrist", "MidHip", "RHip",      "RKnee",   "RAnkle",    "LHip",      "LKnee",
        "LAnkle", "REye",   "LEye",      "REar",    "LEar",      "LBigToe",   "LSmallToe",
        "LHeel",  "RBigToe", "RSmallToe", "RHeel"},
       24,
       11},
      {"mpii16",
       {"r_ankle", "r_knee", "r_hip", "l_hip", "l_knee", "l_ankle", "pelvis", "thorax",
        "upper_neck", "head_top", "r_wrist", "r_elbow", "r_shoulder", "l_shoulder", "l_elbow",
        "l_wrist"},
       15,
       6},
  };
  std::vector<std::string> builtIn;
  for (const keypointLayoutPreset& preset : bvh_keypointLayoutPresets()) builtIn.push_back(preset.name);
  // The listing order is part of the check and differs from the order of the cases above. A new
  // preset has to be added here, to the cases, and to the message for an unknown name in the file
  // test below.
  EXPECT_EQ(builtIn, (std::vector<std::string>{"body25", "coco17", "h36m17", "mpii16"}));
  for (const PresetCase& preset : cases) {
    SCOPED_TRACE(preset.name);
    keypointLayout layout;
    std::string error;
    // A failed load ends the test here, since the checks that follow would only repeat the failure
    // against an unfilled layout.
    ASSERT_EQ(bvh_loadKeypointLayout(preset.name, layout, error), 1) << error;
    EXPECT_EQ(layout.name, preset.name);
    EXPECT_EQ(keypointNames(layout), preset.keypoints);
    EXPECT_EQ(layout.edges.size(), preset.edges);
    EXPECT_EQ(layout.mirrors.size(), preset.mirrors);
  }
}

TEST(KeypointLayoutText, ReadsSourcesAlternativesMeansEdgesAndMirrors) {
  // Mixes what the reader has to tolerate: CRLF and LF endings, a blank line, a trailing comment,
  // a tab as separator and leading spaces.
  const std::string text =
      "# a comment line\r\n"
      "\n"
      "pelvis   lhip+rhip      # the middle of the hips\r\n"
      "neck\tneck|lshoulder+rshoulder\n"
      "  lwrist lhand\n"
      "rwrist   RightWrist\n"
      "edge pelvis neck\n"
      "mirror lwrist rwrist\n";
  keypointLayout layout;
  std::string error;
  ASSERT_EQ(bvh_parseKeypointLayout(text, "mine.layout", layout, error), 1) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(layout.name, "mine.layout");
  ASSERT_EQ(layout.keypoints.size(), 4u);
  EXPECT_EQ(layout.keypoints[0].name, "pelvis");
  EXPECT_EQ(layout.keypoints[0].line, 3u);
  // The outer list holds the alternatives split at "|", the inner one the joints split at "+".
  // With no "|", "lhip+rhip" is one alternative of two joints.
  EXPECT_EQ(layout.keypoints[0].alternatives,
            (std::vector<keypointAlternative>{{"lhip", "rhip"}}));
  // "|" separates before "+" does: "neck|lshoulder+rshoulder" gives one joint first, then a pair.
  EXPECT_EQ(layout.keypoints[1].alternatives,
            (std::vector<keypointAlternative>{{"neck"}, {"lshoulder", "rshoulder"}}));
  EXPECT_EQ(layout.keypoints[2].name, "lwrist");
  // The source keeps its capitals; parsing does not fold the case.
  EXPECT_EQ(layout.keypoints[3].alternatives, (std::vector<keypointAlternative>{{"RightWrist"}}));
  ASSERT_EQ(layout.edges.size(), 1u);
  // Edges and mirrors hold indexes into the keypoints, not names: pelvis is 0 and neck is 1, and
  // the mirror pair further down is 2 and 3.
  EXPECT_EQ(layout.edges[0].a, 0u);
  EXPECT_EQ(layout.edges[0].b, 1u);
  ASSERT_EQ(layout.mirrors.size(), 1u);
  EXPECT_EQ(layout.mirrors[0].a, 2u);
  EXPECT_EQ(layout.mirrors[0].b, 3u);
}

struct RefusalCase {
  const char* text;
  const char* error;
};

TEST(KeypointLayoutText, RefusesMalformedLinesNamingFileAndLine) {
  const std::string longLine(5000, 'a');
  const RefusalCase cases[] = {
      {"", "f.layout:1: the layout declares no keypoint"},
      {"# only a comment\n", "f.layout:1: the layout declares no keypoint"},
      {"a lhip\nb\n", "f.layout:2: expected \"name source\", \"edge a b\" or \"mirror a b\""},
      {"a lhip extra\n", "f.layout:1: expected \"name source\", \"edge a b\" or \"mirror a b\""},
      {"a lhip\na rhip\n", "f.layout:2: the keypoint \"a\" is declared twice"},
      {"a,b lhip\n",
       "f.layout:1: the keypoint name \"a,b\" must be 1 to 63 letters, digits or _ . : - /"},
      {"a lhip||rhip\n", "f.layout:1: an empty alternative in \"lhip||rhip\""},
      {"a lhip|\n", "f.layout:1: an empty alternative in \"lhip|\""},
      {"a lhip+\n", "f.layout:1: an empty joint in \"lhip+\""},
      {"a +rhip\n", "f.layout:1: an empty joint in \"+rhip\""},
      {"a lhip\nedge a\n", "f.layout:2: \"edge\" takes two keypoint names"},
      {"a lhip\n\nedge a b\n", "f.layout:3: \"edge\" names the undeclared keypoint \"b\""},
      {"a lhip\nmirror a a\n", "f.layout:2: \"mirror\" names \"a\" twice"},
      {"a lhip\nb rhip\nc neck\nmirror a b\nmirror c a\n",
       "f.layout:5: \"a\" is already in a mirror pair"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.text);
    keypointLayout layout;
    // Stale content put in beforehand, so the checks below show that a refused parse clears the
    // layout rather than leaving it as it was.
    layout.name = "left over";
    std::string error;
    EXPECT_EQ(bvh_parseKeypointLayout(c.text, "f.layout", layout, error), 0);
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(layout.keypoints.empty());
    EXPECT_EQ(layout.name, "");
  }
  keypointLayout layout;
  std::string error;
  EXPECT_EQ(bvh_parseKeypointLayout("a lhip\n" + longLine + "\n", "f.layout", layout, error), 0);
  EXPECT_EQ(error, "f.layout:2: a line longer than 4096 characters");
  std::string tooMany;
  for (int k = 0; k <= 1024; k++) tooMany.append("k").append(std::to_string(k)).append(" lhip\n");
  EXPECT_EQ(bvh_parseKeypointLayout(tooMany, "f.layout", layout, error), 0);
  EXPECT_EQ(error, "f.layout:1025: more than 1024 keypoints");
}

TEST(KeypointLayoutFile, IsReadFromItsPathAndAnUnreadableOneIsNamed) {
  namespace fs = std::filesystem;
  const fs::path dir = ossiform_test::makeScratchDirectory("layout-file");
  const fs::path file = dir / "two.layout";
  ossiform_test::writeFile(file, "hips lhip+rhip\nbad line here\n");
  keypointLayout layout;
  std::string error;
  EXPECT_EQ(bvh_loadKeypointLayout(file.string(), layout, error), 0);
  // For a file, the message starts with the path exactly as it was passed in.
  EXPECT_EQ(error, file.string() +
                       ":2: expected \"name source\", \"edge a b\" or \"mirror a b\"");
  // Rewrites the same file and reuses the layout of the failed load, so the names compared below
  // must come from this load alone.
  ossiform_test::writeFile(file, "hips lhip+rhip\nhead head\n");
  ASSERT_EQ(bvh_loadKeypointLayout(file.string(), layout, error), 1) << error;
  EXPECT_EQ(keypointNames(layout), (std::vector<std::string>{"hips", "head"}));
  EXPECT_EQ(layout.name, file.string());

  EXPECT_EQ(bvh_loadKeypointLayout((dir / "absent.layout").string(), layout, error), 0);
  EXPECT_EQ(error, (dir / "absent.layout").string() +
                       ": cannot read the layout file (No such file or directory)");
  // A bare word that is no preset is tried as a file. Its error also lists the presets, unlike the
  // one for the absent path above. The check relies on the working directory having no file called
  // coco18.
  EXPECT_EQ(bvh_loadKeypointLayout("coco18", layout, error), 0);
  EXPECT_EQ(error,
            "coco18: cannot read the layout file (No such file or directory; the presets are "
            "body25 coco17 h36m17 mpii16)");
  // The directory exists, so this refusal needs a reason of its own instead of the missing-file
  // text.
  EXPECT_EQ(bvh_loadKeypointLayout(dir.string(), layout, error), 0);
  EXPECT_EQ(error, dir.string() + ": cannot read the layout file (a directory)");
  fs::remove_all(dir);
}

}  // namespace
