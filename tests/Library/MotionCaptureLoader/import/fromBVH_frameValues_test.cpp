// The values the reader stores for every frame, checked against a slow and
// independent reading of the same file: lines split with std::getline, the
// frame text cut at the first ':' or carriage return, words split at spaces
// and tabs, each read by strtod and rounded to float.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "MotionCaptureLoader/import/fromBVH.h"
#include "TrajectoryParser/InputParser_C.h"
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

// A line ends at a line feed, a carriage return and a line feed, or a
// carriage return alone. The frame text ends at the first ':' or NUL of its line;
// numbers are separated by any run of spaces and tabs; a line with the wrong
// count is reported and takes no frame; only declared frames are stored.
TEST(FrameValues, FrameTextsAreCutAndSplitAsTheLineRulesSay) {
  const std::vector<FrameCase> cases = {
      {"tabs and trailing blanks", "Frames: 2\nFrame Time: 0.5\n\t1\t2  3 \n 4 5\t6\t\n", 2,
       {1, 2, 3, 4, 5, 6}, ""},
      {"windows line ends", "Frames: 2\r\nFrame Time: 0.5\r\n1 2 3\r\n4 5 6\r\n", 2,
       {1, 2, 3, 4, 5, 6}, ""},
      {"colon ends the text", "Frames: 1\nFrame Time: 0.5\n1 2 3:4 5\n", 1, {1, 2, 3}, ""},
      {"carriage return alone ends the line", "Frames: 2\nFrame Time: 0.5\n7 8 9\r10 11 12\n", 2,
       {7, 8, 9, 10, 11, 12}, ""},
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

// Frame lines of random words, long enough to be read 64 bytes at a time and
// with every kind of word and separator at every position of a block, give
// the values of the plain rule: the text up to the first ':', carriage return
// or NUL, split at spaces and tabs, each word read by the tokenizer's real
// rule.
TEST(FrameValues, RandomFrameLinesGiveTheValuesOfTheRule) {
  std::mt19937_64 random(31122026);
  const auto pick = [&](unsigned int n) { return static_cast<unsigned int>(random() % n); };
  const auto digits = [&](unsigned int count) {
    std::string text;
    for (unsigned int i = 0; i < count; i++) text += static_cast<char>('0' + pick(10));
    return text;
  };
  const char* const odd[] = {"1.5abc", ".", "-", "+", "-.", "1e5", "2.5E-3", "7e", "1.2.3", "--5",
                             "+-5", "abc", "0x10", "1,5", "12345678901234567890.5", "-0.0000",
                             "99999999.99999999", "1e400", "inf", "nan"};
  const auto word = [&]() -> std::string {
    if (pick(8) == 0) return odd[pick(sizeof(odd) / sizeof(odd[0]))];
    std::string text;
    const unsigned int sign = pick(5);
    if (sign == 1) text += '-';
    if (sign == 2) text += '+';
    text += digits(pick(6) == 0 ? pick(12) : pick(4));
    if (pick(5) != 0) {
      text += '.';
      text += digits(pick(6) == 0 ? pick(12) : pick(6));
    }
    return text.empty() ? "0" : text;
  };
  const auto separator = [&]() -> std::string {
    switch (pick(10)) {
      case 0: return "\t";
      case 1: return "  ";
      case 2: return " \t ";
      default: return " ";
    }
  };
  const unsigned int perFrame = 24;
  std::string header = "HIERARCHY\nROOT r\n{\nCHANNELS 6 Xposition Yposition Zposition Zrotation "
                       "Xrotation Yrotation\n";
  for (int j = 0; j < 6; j++) header += "JOINT j\n{\nCHANNELS 3 Zrotation Xrotation Yrotation\n}\n";
  header += "}\nMOTION\n";
  for (int round = 0; round < 40; round++) {
    SCOPED_TRACE(round);
    std::string motion;
    std::vector<float> expected;
    unsigned int frames = 0;
    const unsigned int lines = 50 + pick(50);
    for (unsigned int l = 0; l < lines; l++) {
      // Mostly the right count, sometimes one word more or less.
      const unsigned int count = pick(6) == 0 ? perFrame - 1 + pick(3) : perFrame;
      std::string line = pick(4) == 0 ? separator() : "";
      std::vector<std::string> words;
      for (unsigned int w = 0; w < count; w++) {
        words.push_back(word());
        line += words.back();
        if (w + 1 < count) line += separator();
      }
      // Now and then the text ends before the line does.
      std::string rest;
      if (pick(10) == 0) {
        const char enders[] = {':', '\r', '\0'};
        rest.push_back(enders[pick(3)]);
        rest += " 1 2 3";
      }
      if (pick(3) == 0) rest += " \t";
      motion += line;
      motion += rest;
      motion += pick(8) == 0 ? "\r\n" : "\n";
      if (count == perFrame) {
        frames++;
        for (const std::string& w : words) expected.push_back(InputParser_RealRule(w));
      }
    }
    const std::string text =
        header + "Frames: " + std::to_string(frames) + "\nFrame Time: 0.5\n" + motion;
    BVH_MotionCapture capture{};
    testing::internal::CaptureStderr();
    const int loaded = bvh_loadBVHFromMemory(text, &capture, 1.0f);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(loaded, 1);
    ASSERT_EQ(capture.numberOfValuesPerFrame, perFrame);
    ASSERT_EQ(capture.numberOfFramesEncountered, frames);
    ASSERT_EQ(capture.motionValues.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); i++)
      ASSERT_EQ(std::bit_cast<std::uint32_t>(capture.motionValues[i]),
                std::bit_cast<std::uint32_t>(expected[i]))
          << "value " << i << " of frame " << i / perFrame;
    bvh_free(&capture);
  }
}

// Each word of a table, moved byte by byte through the first three 64-byte
// blocks of a frame line, with a blank or a text ender right after it, gives
// the value of the rule: words that end just before, on and after a block's
// last byte, or that run into the next block, and words longer than a block,
// are read like any other.
TEST(FrameValues, EveryWordAtEveryPlaceOfABlockGivesTheRule) {
  const std::string words[] = {
      "-178.4679", "5", "+5", "-0", "+0.0", "-0.0000", ".5", "-.5", "+.5", "5.", "-5.",
      "1234567", "-1234567", "12345678", "123456789012", "1234567.1234567", "-9999999.9999999",
      "1234567.12345678", "12345678.1", "0.12345678", "00000001.5000000", "99999999.99999999",
      "1.2.3", "1..2", "..5", "--5", "+-5", "-+5", "1-2", "1+2", "5-", "1e5", "1E-2", "7e", "abc",
      "-", "+", ".", "-.", "+.", "0x10", "1,5", "1e400", "inf", "nan", "5\xB0", "\xC3\xA9",
      "-\xB0" "5",
      // Words longer than a block, which the next block cannot start with.
      std::string(70, '7'), "-0." + std::string(66, '0') + "25", "1" + std::string(80, '0') + ".5",
  };
  // A line feed or a carriage return alone ends the line; ':' and NUL end
  // the frame text and what follows them on the line is not read.
  const std::string enders[] = {"\n", ":", "\r", "\0"s};
  for (const std::string& word : words) {
    SCOPED_TRACE("word \"" + word + "\"");
    const float value = InputParser_RealRule(word);
    std::string motion;
    std::vector<float> expected;
    for (unsigned int shift = 1; shift <= 3 * 64 + 8; shift++) {
      // The word among the others, followed by a blank.
      motion += '7';
      motion.append(shift, ' ');
      motion += word;
      motion += " 8\n";
      expected.insert(expected.end(), {7.0f, value, 8.0f});
      // The word last, followed by a text ender.
      for (const std::string& ender : enders) {
        motion += "7 8";
        motion.append(shift, shift % 3 == 0 ? '\t' : ' ');
        motion += word;
        motion += ender;
        if (ender != "\n" && ender != "\r") motion += " 1 2\n";  // two words, ignored
        expected.insert(expected.end(), {7.0f, 8.0f, value});
      }
    }
    const unsigned int frames = static_cast<unsigned int>(expected.size() / 3);
    const std::string text =
        kOneJointHeader + ("Frames: " + std::to_string(frames) + "\nFrame Time: 0.5\n") + motion;
    BVH_MotionCapture capture{};
    testing::internal::CaptureStderr();
    const int loaded = bvh_loadBVHFromMemory(text, &capture, 1.0f);
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(loaded, 1);
    ASSERT_EQ(err.find("Motion Expected"), std::string::npos) << err;
    ASSERT_EQ(capture.numberOfFramesEncountered, frames);
    ASSERT_EQ(capture.motionValues.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); i++)
      ASSERT_EQ(std::bit_cast<std::uint32_t>(capture.motionValues[i]),
                std::bit_cast<std::uint32_t>(expected[i]))
          << "value " << i % 3 << " of frame " << i / 3;
    bvh_free(&capture);
  }
}

// Decimals right next to the points halfway between two floats, where a
// value computed with a reciprocal instead of a division would round to the
// other float: each is read as the rule reads it.
TEST(FrameValues, DecimalsNextToHalfwayPointsBetweenFloatsGiveTheRule) {
  std::mt19937 random(2026);
  std::string motion;
  std::vector<std::string> words;
  for (unsigned int decimals = 1; decimals <= 7; decimals++) {
    const double scale = std::pow(10.0, decimals);
    std::uniform_real_distribution<float> magnitude(1e-3f, 9.9e6f);
    for (int i = 0; i < 1500; i++) {
      const float low = magnitude(random);
      const double halfway = (static_cast<double>(low) +
                              static_cast<double>(std::nextafter(low, 1e30f))) / 2;
      const long long nearest = std::llround(halfway * scale);
      for (long long step = -1; step <= 1; step++) {
        const unsigned long long units = static_cast<unsigned long long>(nearest + step);
        const std::string fraction = std::to_string(units % static_cast<unsigned long long>(scale));
        std::string word;
        if (random() % 2 == 0) word.push_back('-');
        word.append(std::to_string(units / static_cast<unsigned long long>(scale)));
        word.push_back('.');
        word.append(decimals - fraction.size(), '0');
        word.append(fraction);
        words.push_back(word);
      }
    }
  }
  while (words.size() % 3 != 0) words.pop_back();
  for (std::size_t w = 0; w < words.size(); w += 3)
    motion += words[w] + " " + words[w + 1] + " " + words[w + 2] + "\n";
  const unsigned int frames = static_cast<unsigned int>(words.size() / 3);
  const std::string text =
      kOneJointHeader + ("Frames: " + std::to_string(frames) + "\nFrame Time: 0.5\n") + motion;
  BVH_MotionCapture capture{};
  testing::internal::CaptureStderr();
  const int loaded = bvh_loadBVHFromMemory(text, &capture, 1.0f);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(loaded, 1);
  ASSERT_EQ(capture.motionValues.size(), words.size());
  unsigned int mismatches = 0;
  for (std::size_t i = 0; i < words.size(); i++) {
    if (std::bit_cast<std::uint32_t>(capture.motionValues[i]) !=
            std::bit_cast<std::uint32_t>(InputParser_RealRule(words[i])) &&
        mismatches++ < 10)
      ADD_FAILURE() << words[i];
  }
  EXPECT_EQ(mismatches, 0u);
  bvh_free(&capture);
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
