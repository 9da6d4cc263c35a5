// The values the reader stores for every frame, checked against a slow and
// independent reading of the same file: lines split with std::getline, the
// frame text cut at the first ':' or carriage return, words split at spaces
// and tabs, each read by strtod and rounded to float.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/import/fromBVH.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

struct ReferenceMotion {
  unsigned int framesSeen = 0;
  std::vector<float> values;  // the frames whose count of values was right
};

float slowNumber(const std::string& word) {
  // Frame words of these files are plain decimals; strtod reads them whole.
  return static_cast<float>(std::strtod(word.c_str(), nullptr));
}

ReferenceMotion slowReading(const fs::path& path, unsigned int valuesPerFrame) {
  ReferenceMotion reference;
  std::ifstream file(path, std::ios::binary);
  std::string line;
  bool inMotion = false;
  while (std::getline(file, line)) {
    std::string text = line.substr(0, line.find_first_of(":\r"));
    if (!inMotion) {
      inMotion = text == "MOTION";
      continue;
    }
    if (line.rfind("Frames:", 0) == 0 || line.rfind("Frame Time:", 0) == 0) continue;
    std::vector<float> numbers;
    std::size_t i = 0;
    while (i < text.size()) {
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) i++;
      if (i == text.size()) break;
      const std::size_t start = i;
      while (i < text.size() && text[i] != ' ' && text[i] != '\t') i++;
      numbers.push_back(slowNumber(text.substr(start, i - start)));
    }
    if (numbers.empty()) continue;
    if (numbers.size() != valuesPerFrame) continue;
    reference.framesSeen++;
    reference.values.insert(reference.values.end(), numbers.begin(), numbers.end());
  }
  return reference;
}

void expectSameValuesAsTheSlowReading(const fs::path& path) {
  SCOPED_TRACE(path.string());
  BVH_MotionCapture motion{};
  testing::internal::CaptureStderr();
  const int loaded = bvh_loadBVH(path.c_str(), &motion, 1.0f);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(loaded, 1);
  const ReferenceMotion reference = slowReading(path, motion.numberOfValuesPerFrame);
  ASSERT_EQ(motion.numberOfFramesEncountered, reference.framesSeen);
  ASSERT_EQ(motion.numberOfFrames, reference.framesSeen);
  ASSERT_EQ(motion.motionValues.size(), reference.values.size());
  for (std::size_t i = 0; i < reference.values.size(); i++) {
    ASSERT_EQ(std::bit_cast<std::uint32_t>(motion.motionValues[i]),
              std::bit_cast<std::uint32_t>(reference.values[i]))
        << "value " << i << " (frame " << i / motion.numberOfValuesPerFrame << ")";
  }
  bvh_free(&motion);
}

TEST(FrameValues, ExampleMotionMatchesTheSlowReading) {
  expectSameValuesAsTheSlowReading(ossiform_test::exampleMotion());
}

TEST(FrameValues, EveryRealFileMatchesTheSlowReading) {
  OSSIFORM_REQUIRE_REAL_DATA(dir);
  unsigned int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".bvh") continue;
    expectSameValuesAsTheSlowReading(entry.path());
    files++;
  }
  EXPECT_GT(files, 0u);
}

const char* const kOneJointHeader =
    "HIERARCHY\n"
    "ROOT hip\n"
    "{\n"
    "  OFFSET 0 0 0\n"
    "  CHANNELS 3 Zrotation Xrotation Yrotation\n"
    "}\n"
    "MOTION\n";

struct FrameCase {
  const char* name;
  std::string motion;  // everything after the MOTION line
  unsigned int framesEncountered;
  std::vector<float> values;
  const char* messages;  // what the motion pass writes between its two fixed lines
};

// The frame text ends at the first ':', carriage return or NUL of its line;
// numbers are separated by any run of spaces and tabs; a line with the wrong
// count is reported and takes no frame; only declared frames are stored.
TEST(FrameValues, FrameTextsAreCutAndSplitAsTheLineRulesSay) {
  const std::vector<FrameCase> cases = {
      {"tabs and trailing blanks", "Frames: 2\nFrame Time: 0.5\n\t1\t2  3 \n 4 5\t6\t\n", 2,
       {1, 2, 3, 4, 5, 6}, ""},
      {"windows line ends", "Frames: 2\r\nFrame Time: 0.5\r\n1 2 3\r\n4 5 6\r\n", 2,
       {1, 2, 3, 4, 5, 6}, ""},
      {"colon ends the text", "Frames: 1\nFrame Time: 0.5\n1 2 3:4 5\n", 1, {1, 2, 3}, ""},
      {"carriage return inside the line", "Frames: 1\nFrame Time: 0.5\n7 8 9\r10\n", 1,
       {7, 8, 9}, ""},
      {"NUL inside the line", "Frames: 1\nFrame Time: 0.5\n1 2 3\0 4\n"s, 1,
       {1, 2, 3}, ""},
      {"numeric prefixes", "Frames: 1\nFrame Time: 0.5\n1.5abc -2e1x .25\n", 1,
       {1.5f, -20.0f, 0.25f}, ""},
      {"wrong counts", "Frames: 2\nFrame Time: 0.5\n1 2\n1 2 3 4\n5 6 7\n", 1, {5, 6, 7, 0, 0, 0},
       "Motion Expected had 3 parameters we received 2\nUnexpected line num (10)  :\n1 2\n"
       "Motion Expected had 3 parameters we received 4\nUnexpected line num (11)  :\n1 2 3 4\n"},
      {"more lines than frames", "Frames: 1\nFrame Time: 0.5\n1 2 3\n4 5 6\n7 8\n", 2, {1, 2, 3},
       "Motion Expected had 3 parameters we received 2\nUnexpected line num (12)  :\n7 8\n"},
      {"keywords only as whole words", "Frames:1\nFrame Time:0.5\nFrames 1 2\n4 5 6\n", 2,
       {0, 1, 2}, ""},
      {"last line without line feed", "Frames: 2\nFrame Time: 0.5\n1 2 3\n4 5 6", 2,
       {1, 2, 3, 4, 5, 6}, ""},
  };
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = kOneJointHeader + c.motion;

    BVH_MotionCapture capture{};
    testing::internal::CaptureStderr();
    const int loaded = bvh_loadBVHFromMemory(text, &capture, 1.0f);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(capture.numberOfFramesEncountered, c.framesEncountered);
    EXPECT_EQ(capture.motionValues, c.values);
    const std::string allocating = "Allocating " + std::to_string(c.values.size() * 4) +
                                   " bytes of memory to hold BVH motions \n";
    const std::size_t from = err.find(allocating);
    const std::size_t to = err.find("Frames: ", from);
    ASSERT_NE(from, std::string::npos) << err;
    ASSERT_NE(to, std::string::npos) << err;
    EXPECT_EQ(err.substr(from + allocating.size(), to - from - allocating.size()), c.messages);
    bvh_free(&capture);
  }
}

// The entry for one frame text, as other loaders call it: the text is read
// to its end (or its first NUL) and ':' is part of a word.
TEST(FrameValues, PushNewMotionStateReadsTheWholeText) {
  BVH_MotionCapture capture{};
  capture.numberOfValuesPerFrame = 3;
  capture.numberOfFrames = 2;
  capture.motionValuesSize = 6;
  capture.motionValues.assign(6, 0.0f);
  EXPECT_EQ(pushNewBVHMotionState(&capture, "1 2:5 3\r\n"), 1);
  EXPECT_EQ(pushNewBVHMotionState(&capture, std::string_view("4\t5\r6\0 7", 8)), 1);
  EXPECT_EQ(capture.numberOfFramesEncountered, 2u);
  EXPECT_EQ(capture.motionValues, (std::vector<float>{1, 2, 3, 4, 5, 6}));

  BVH_MotionCapture empty{};
  empty.numberOfValuesPerFrame = 3;
  testing::internal::CaptureStderr();
  EXPECT_EQ(pushNewBVHMotionState(&empty, "1 2 3"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Cannot pushNewBVHMotionState without space to store new information\n");
}

}  // namespace
