// The readers of the keypoints a clip is fitted to: the tool's 2D CSV file,
// one OpenPose frame and a COCO keypoints file; what they read and what they
// refuse, naming the file.
#include "MotionCaptureLoader/fit/fitKeypoints.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Copies x, y and confidence of one keypoint into a vector, so that a single exact comparison
// covers all three. Exact equality works because the values expected in these tests are
// representable as floats.
std::vector<float> triple(const fitKeypointTrack& track, unsigned int frame, std::size_t k) {
  const float* p = track.keypoint(frame, k);
  return {p[0], p[1], p[2]};
}

// Traces the scaling: x is multiplied by the width and y by the height, so 0.5,0.25 becomes 0.5 *
// 200 = 100 and 0.25 * 100 = 25. The names follow the order of the header, without their 2DX_
// prefix. The lines end in \r\n, so the carriage return must not count as part of the last field,
// which here is a number or a column name.
TEST(FitKeypointCSV, PositionsInPixelsTheFlagAsConfidenceAndZerosAsMissing) {
  // Other columns are skipped; positions are fractions of a 200 x 100 image.
  const std::string text =
      "source,2DX_hip,2DY_hip,visible_hip,2DX_EndSite_head,2DY_EndSite_head,visible_EndSite_head\r\n"
      "a,0.5,0.25,1,0,0,0\r\n"
      "b,0.125,0.75,0.5,0.25,0.5,0\r\n";
  fitKeypointTrack track;
  std::string error;
  ASSERT_TRUE(fitReadKeypointCSV(text, "k.csv", 200, 100, &track, &error)) << error;
  EXPECT_EQ(track.names, (std::vector<std::string>{"hip", "EndSite_head"}));
  ASSERT_EQ(track.frames, 2u);
  EXPECT_EQ(triple(track, 0, 0), (std::vector<float>{100, 25, 1}));
  EXPECT_EQ(triple(track, 0, 1), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(triple(track, 1, 0), (std::vector<float>{25, 75, 0.5f}));
  // Not visible: a position with confidence 0.
  EXPECT_EQ(triple(track, 1, 1), (std::vector<float>{50, 50, 0}));
}

TEST(FitKeypointCSV, QuotedFieldsMayHoldCommasQuotesAndLineEnds) {
  // The source field of a row, as the dump quotes a file name.
  const std::string text =
      "source,frame,2DX_hip,2DY_hip,visible_hip\n"
      "\"a,\"\"b\"\"\nc.bvh\",0,0.5,0.5,1\n"
      "plain.bvh,1,0.25,0.5,1\n"
      "x.bvh,2,nan,0,1\n";
  fitKeypointTrack track;
  std::string error;
  EXPECT_FALSE(fitReadKeypointCSV(text, "k.csv", 200, 100, &track, &error));
  // The quoted line end is inside row 1, so the bad row is on line 5.
  EXPECT_EQ(error, "k.csv line 5: keypoint hip is not three finite numbers");
  const std::string good = text.substr(0, text.rfind("x.bvh"));
  ASSERT_TRUE(fitReadKeypointCSV(good, "k.csv", 200, 100, &track, &error)) << error;
  ASSERT_EQ(track.frames, 2u);
  EXPECT_EQ(triple(track, 1, 0), (std::vector<float>{50, 50, 1}));
  EXPECT_FALSE(fitReadKeypointCSV(good + "\"open,1,1,1,1\n", "k.csv", 200, 100, &track, &error));
  EXPECT_EQ(error, "k.csv line 5: a quoted field does not end");
}

TEST(FitKeypointCSV, RefusesWhatIsNoKeypointFile) {
  const std::string header = "2DX_hip,2DY_hip,visible_hip\n";
  struct Case {
    std::string text;
    std::string says;
  };
  // The numeric cases cover what a lenient parser would let through: nan and inf, a number too
  // large for a double (1e999), trailing characters (0.5x) and an empty field. In the case with
  // two rows the first is good, so the refusal comes after a frame has already been read.
  const std::vector<Case> cases = {
      {"", "k.csv: the file is empty"},
      {header, "k.csv: the file has a header but no frames"},
      {"3DX_hip,3DY_hip,3DZ_hip\n1,2,3\n", "k.csv line 1: no 2DX_ columns"},
      {"2DX_hip,2DY_knee,visible_hip\n1,2,3\n", "k.csv line 1: column 1 (2DX_hip)"},
      {header + "0.5,0.5,1\n0.5,0.5\n", "k.csv line 3: 2 fields where the header has 3"},
      {header + "nan,0.5,1\n", "k.csv line 2: keypoint hip is not three finite numbers"},
      {header + "0.5,inf,1\n", "k.csv line 2: keypoint hip"},
      {header + "0.5,1e999,1\n", "k.csv line 2: keypoint hip"},
      {header + "0.5,0.5x,1\n", "k.csv line 2: keypoint hip"},
      {header + "0.5,,1\n", "k.csv line 2: keypoint hip"},
  };
  for (const Case& c : cases) {
    fitKeypointTrack track;
    std::string error;
    EXPECT_FALSE(fitReadKeypointCSV(c.text, "k.csv", 200, 100, &track, &error)) << c.text;
    // rfind from position 0 matches only at the start, so a case may give just the beginning of
    // its message.
    EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
    EXPECT_EQ(track.frames, 0u);
    // A refused file leaves no values behind, not even those of good rows before the bad one.
    EXPECT_TRUE(track.values.empty());
  }
}

// Both calls use the same vector, and each appends one frame of 2 keypoints * 3 numbers, 12 in
// all. The frame without people must still add its six zeros, or later frames would move up and no
// longer match their images.
TEST(FitOpenPoseFrame, ReadsTheFirstPersonAndAnEmptyFrameAsMissing) {
  std::vector<float> values;
  std::string error;
  ASSERT_TRUE(fitReadOpenPoseFrame(
      R"({"people":[{"pose_keypoints_2d":[10,20,0.5, 30,40,1.5, 1,2,3]},
                    {"pose_keypoints_2d":[7,7,7, 7,7,7]}]})",
      "f.json", 2, &values, &error))
      << error;
  ASSERT_TRUE(fitReadOpenPoseFrame(R"({"people":[]})", "g.json", 2, &values, &error)) << error;
  // A confidence above 1 counts as 1; keypoints beyond the layout are ignored.
  EXPECT_EQ(values, (std::vector<float>{10, 20, 0.5f, 30, 40, 1, 0, 0, 0, 0, 0, 0}));
}

TEST(FitOpenPoseFrame, RefusesBadFrames) {
  struct Case {
    std::string text;
    std::string says;
  };
  // Five numbers hold only one whole keypoint, hence "1 keypoints". Keypoints are counted from 0,
  // so the bad one in the last two cases is the second. 1e300 is finite as a double but overflows
  // a float, and is refused like a value that is no number.
  const std::vector<Case> cases = {
      {"{\"people\":[", "f.json: not readable as JSON"},
      {"[1,2]", "f.json: no \"people\" array"},
      {R"({"people":[{"face":[]}]})", "f.json: people[0] has no \"pose_keypoints_2d\" array"},
      {R"({"people":[{"pose_keypoints_2d":[1,2,1, 3,4]}]})",
       "f.json: 1 keypoints where the layout has 2"},
      {R"({"people":[{"pose_keypoints_2d":[1,2,1, 3,"4",1]}]})",
       "f.json: keypoint 1 is not three finite numbers"},
      {R"({"people":[{"pose_keypoints_2d":[1,2,1, 3,1e300,1]}]})",
       "f.json: keypoint 1 is not three finite numbers"},
  };
  for (const Case& c : cases) {
    std::vector<float> values;
    std::string error;
    EXPECT_FALSE(fitReadOpenPoseFrame(c.text, "f.json", 2, &values, &error)) << c.text;
    EXPECT_EQ(error, c.says);
  }
}

// Left open on purpose: a test appends its annotations array and the closing brace. The image ids
// are in descending order, so sorting frames by id would give a different result from keeping the
// order of the list.
const char* const kCocoHead =
    R"({"categories":[{"id":1,"name":"person","keypoints":["nose","neck"]}],
        "images":[{"id":7},{"id":3}],)";

TEST(FitCOCOKeypoints, FramesInTheOrderOfTheImagesAndVisibilityAsConfidence) {
  // Image 7 has no annotation; of image 3's two, the first counts.
  const std::string text = std::string(kCocoHead) +
                           R"("annotations":[{"image_id":3,"keypoints":[1,2,2, 3,4,0.25]},
                                             {"image_id":3,"keypoints":[9,9,2, 9,9,2]}]})";
  fitKeypointTrack track;
  std::string error;
  ASSERT_TRUE(fitReadCOCOKeypoints(text, "c.json", &track, &error)) << error;
  EXPECT_EQ(track.names, (std::vector<std::string>{"nose", "neck"}));
  ASSERT_EQ(track.frames, 2u);
  // Frame 0 is image 7, the first listed, which keeps its place as zeros.
  EXPECT_EQ(triple(track, 0, 0), (std::vector<float>{0, 0, 0}));
  // A COCO visibility of 2 is capped to a confidence of 1, while the 0.25 of the next keypoint
  // passes unchanged.
  EXPECT_EQ(triple(track, 1, 0), (std::vector<float>{1, 2, 1}));
  EXPECT_EQ(triple(track, 1, 1), (std::vector<float>{3, 4, 0.25f}));
}

TEST(FitCOCOKeypoints, RefusesBadFiles) {
  const std::string head = kCocoHead;
  struct Case {
    std::string text;
    std::string says;
  };
  // Faults in the categories or images need a document of their own; the faulty annotations are
  // added to the shared head, whose two keypoint names call for 2 * 3 = 6 numbers. The messages
  // identify an annotation by its image id and a keypoint by its name, not by index.
  const std::vector<Case> cases = {
      {R"({"images":[],"annotations":[]})", "c.json: no \"categories\" array"},
      {R"({"categories":[{"id":1}],"images":[{"id":1}],"annotations":[]})",
       "c.json: no category with keypoint names"},
      {R"({"categories":[{"keypoints":["a"]}],"images":[],"annotations":[]})", "c.json: no images"},
      {R"({"categories":[{"keypoints":["a"]}],"images":[{"id":1},{"id":1}],"annotations":[]})",
       "c.json: image id 1 appears twice"},
      {head + R"("annotations":[{"image_id":5,"keypoints":[1,2,2,3,4,2]}]})",
       "c.json: an annotation of image 5, which is not among the images"},
      {head + R"("annotations":[{"image_id":3,"keypoints":[1,2,2]}]})",
       "c.json: the annotation of image 3 has 3 numbers where 2 keypoints need 6"},
      {head + R"("annotations":[{"image_id":3,"keypoints":[1,2,2,3,null,2]}]})",
       "c.json: keypoint neck of image 3 is not three finite numbers"},
  };
  for (const Case& c : cases) {
    fitKeypointTrack track;
    std::string error;
    EXPECT_FALSE(fitReadCOCOKeypoints(c.text, "c.json", &track, &error)) << c.text;
    // The whole message is compared here, unlike the prefix test of the CSV cases.
    EXPECT_EQ(error, c.says);
    EXPECT_EQ(track.frames, 0u);
  }
}

}  // namespace
