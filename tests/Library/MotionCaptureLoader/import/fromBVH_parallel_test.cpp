// The frame lines read on several threads: the capture and the messages are
// those of the one-thread reading, bit for bit, for plain files and for every
// kind of line that interrupts the plain frame lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/import/bvhFramesArriving.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "support/test_support.h"

namespace {

using namespace std::string_literals;

const std::string kHeader =
    "HIERARCHY\nROOT hip\n{\n  OFFSET 0 0 0\n  CHANNELS 6 Xposition Yposition Zposition "
    "Zrotation Yrotation Xrotation\n  JOINT chest\n  {\n    OFFSET 0 10 0\n    CHANNELS 3 "
    "Zrotation Xrotation Yrotation\n    End Site\n    {\n      OFFSET 0 5 0\n    }\n  }\n}\n";
constexpr unsigned int kValuesPerFrame = 9;

// One frame line of varied words: signs, integers, long fractions,
// exponents, words longer than a block of the fast reader.
std::string frameLine(std::mt19937& random) {
  std::string line;
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<int> digits(10000000, 99999999);
  for (unsigned int v = 0; v < kValuesPerFrame; v++) {
    if (v > 0) line.append(kind(random) == 0 ? "\t" : " ");
    const int k = kind(random);
    const std::string number = std::to_string(digits(random));  // eight digits
    if (k == 0) {
      line.append("-").append(number);
    } else if (k == 1) {
      line.append(number, 0, 2).append("e-3");
    } else if (k == 2) {
      line.append("0.").append(number).append(number).append(number);
    } else if (k == 3) {
      line.append("+").append(number, 0, 3).append(".").append(number, 3);
    } else {
      if (k % 2 != 0) line.append("-");
      line.append(number, 0, 3).append(".").append(number, 3, 4);
    }
  }
  return line;
}

struct Reading {
  BVH_MotionCapture motion;
  int result = 0;
  std::string messages;
};

Reading readWith(const std::string& text, unsigned int threads) {
  Reading reading;
  testing::internal::CaptureStderr();
  reading.result = bvh_loadBVHFromMemory(text, &reading.motion, 1.0f, nullptr, false, threads);
  reading.messages = testing::internal::GetCapturedStderr();
  return reading;
}

void expectSameReading(const std::string& text, const std::string& label) {
  const Reading one = readWith(text, 1);
  for (const unsigned int threads : {2u, 3u, 7u, 16u}) {
    SCOPED_TRACE(label + ", " + std::to_string(threads) + " threads");
    const Reading many = readWith(text, threads);
    EXPECT_EQ(many.result, one.result);
    EXPECT_EQ(many.messages, one.messages);
    EXPECT_EQ(many.motion.numberOfFrames, one.motion.numberOfFrames);
    EXPECT_EQ(many.motion.numberOfFramesEncountered, one.motion.numberOfFramesEncountered);
    EXPECT_EQ(many.motion.linesParsed, one.motion.linesParsed);
    EXPECT_EQ(many.motion.motionValuesSize, one.motion.motionValuesSize);
    ASSERT_EQ(many.motion.motionValues.size(), one.motion.motionValues.size());
    EXPECT_EQ(std::memcmp(many.motion.motionValues.data(), one.motion.motionValues.data(),
                          one.motion.motionValues.size() * sizeof(float)),
              0);
  }
}

// A file of `frames` declared frames whose frame lines are `lines`, each
// ended by `lineEnd`.
std::string fileOf(unsigned int frames, const std::vector<std::string>& lines,
                   const std::string& lineEnd = "\n") {
  std::string text = kHeader + "MOTION\nFrames: " + std::to_string(frames) + "\nFrame Time: 0.04\n";
  for (const std::string& line : lines) text += line + lineEnd;
  return text;
}

std::vector<std::string> frameLines(unsigned int count) {
  std::mt19937 random(28);
  std::vector<std::string> lines;
  for (unsigned int i = 0; i < count; i++) lines.push_back(frameLine(random));
  return lines;
}

// Enough lines for pieces of every thread count above.
constexpr unsigned int kLines = 12000;

TEST(ParallelFrameLines, APlainFileIsReadAsOnOneThread) {
  const std::vector<std::string> lines = frameLines(kLines);
  const std::string text = fileOf(kLines, lines);
  ASSERT_GT(text.size(), 700000u);
  expectSameReading(text, "plain");
  const Reading many = readWith(text, 7);
  EXPECT_EQ(many.result, 1);
  EXPECT_EQ(many.motion.numberOfFramesEncountered, kLines);
  // The last frame's first value, read independently.
  const std::string last = lines.back().substr(0, lines.back().find_first_of(" \t"));
  EXPECT_EQ(many.motion.motionValues[(kLines - 1) * kValuesPerFrame],
            static_cast<float>(std::strtod(last.c_str(), nullptr)));
}

TEST(ParallelFrameLines, LinesThatInterruptTheFramesAreReadAsOnOneThread) {
  const std::vector<std::string> lines = frameLines(kLines);
  struct Case {
    const char* label;
    unsigned int declared;
    std::vector<std::string> lines;
    std::string lineEnd = "\n";
  };
  std::vector<Case> cases;
  const auto with = [&](const char* label, unsigned int at, const std::string& line,
                        unsigned int declared = kLines) {
    Case c{label, declared, lines};
    c.lines.insert(c.lines.begin() + at, line);
    cases.push_back(c);
  };
  with("a blank line", kLines / 2, "");
  with("a line of blanks", kLines / 3 + 1, " \t \r");
  with("a line of too few values", 2 * kLines / 3, "1 2 3");
  with("a line of too many values", kLines / 5, lines[0] + " 7");
  with("a new Frames line", kLines / 2 + 3, "Frames: 20");
  with("a line that starts with F", kLines / 4, "F 1 2 3 4 5 6 7 8");
  with("a colon inside a frame line", 100, "1 2 3 4: 5 6 7 8 9");
  with("more frame lines than declared", 0, lines[1], kLines - 500);
  cases.push_back({"fewer frame lines than declared", kLines + 400, lines});
  cases.push_back({"carriage returns before the line feeds", kLines, lines, "\r\n"});
  for (const Case& c : cases) expectSameReading(fileOf(c.declared, c.lines, c.lineEnd), c.label);
  // The last line without its line feed.
  std::string text = fileOf(kLines, lines);
  text.pop_back();
  expectSameReading(text, "no line feed at the end");
}

// Words that are not finite numbers, far apart: one warning after the load,
// with their count and the first of them, as on one thread; those of a line
// whose frame is not kept (too few values) are not counted.
TEST(ParallelFrameLines, WordsThatAreNotNumbersAreWarnedAboutAsOnOneThread) {
  std::vector<std::string> lines = frameLines(kLines);
  lines[1000] = "inf 1 2 3 4 5 6 7 8";
  lines[6000] = "1 nan 2 3 4 5 6 7 abc";
  lines[11000] = "1 2 3 4 5 6 7 8 1e400";
  lines.insert(lines.begin() + 8000, "1 inf 3");
  const std::string text = fileOf(kLines, lines);
  expectSameReading(text, "odd words");
  const Reading one = readWith(text, 1);
  EXPECT_EQ(one.result, 1);
  // The header and the MOTION, Frames and Frame Time lines take 18 lines.
  const std::string warning =
      "\033[33mthe text: 4 values are not finite numbers; the first is the word inf at line "
      "1019, read as 0\n\033[0m";
  EXPECT_NE(one.messages.find(warning), std::string::npos) << one.messages;
  EXPECT_EQ(one.motion.motionValues[1000 * kValuesPerFrame], 0.0f);
  EXPECT_EQ(one.motion.motionValues[11000 * kValuesPerFrame + 8], HUGE_VALF);
}

}  // namespace

namespace {

// A load of `text` from a file whose frames are handed over as they are
// read, to a user that takes the frames [0, first) and then all of them, and
// keeps what it read.
struct HandedOver {
  Reading reading;
  bool started = false;
  bool firstTaken = false;
  bool allTaken = false;
  bool complete = false;
  std::vector<float> seen;  // the values the user read, when it took them all
};

HandedOver loadHandingOver(const std::string& text, unsigned int first, unsigned int all) {
  const std::filesystem::path folder = ossiform_test::makeScratchDirectory("handed-over");
  const std::filesystem::path file = folder / "motion.bvh";
  ossiform_test::writeFile(file, text);
  HandedOver out;
  bvhFramesArriving arriving;
  bool headerSeen = false;
  testing::internal::CaptureStderr();
  out.reading.result = bvh_loadBVHHandingOverFrames(
      file.c_str(), &out.reading.motion, 1.0f, nullptr, 7, arriving,
      [&] { headerSeen = out.reading.motion.jointHierarchySize != 0; },
      [&] {
        out.started = arriving.waitForStart();
        if (!out.started) return;
        struct startedRead {
          bvhFramesArriving& arriving;
          ~startedRead() { arriving.release(); }
        } reading{arriving};
        out.firstTaken = arriving.acquire(first);
        if (out.firstTaken) arriving.release();
        out.allTaken = arriving.acquire(all);
        if (!out.allTaken) return;
        const std::vector<float>& values = out.reading.motion.motionValues;
        out.seen.assign(values.begin(), values.begin() + std::size_t{all} * kValuesPerFrame);
        arriving.release();
      });
  out.reading.messages = testing::internal::GetCapturedStderr();
  out.complete = arriving.complete();
  EXPECT_TRUE(headerSeen);
  std::filesystem::remove_all(folder);
  return out;
}

}  // namespace

// A plain file: every frame is handed over, before the load ends, with the
// values the finished load holds; the capture and the messages are those of
// the load of the same text on one thread.
TEST(ParallelFrameLines, FramesHandedOverAsTheyAreReadAreThoseOfTheLoad) {
  const std::string text = fileOf(kLines, frameLines(kLines));
  const Reading one = readWith(text, 1);
  const HandedOver handed = loadHandingOver(text, 1000, kLines);
  EXPECT_EQ(handed.reading.result, 1);
  EXPECT_TRUE(handed.started);
  EXPECT_TRUE(handed.firstTaken);
  EXPECT_TRUE(handed.allTaken);
  EXPECT_TRUE(handed.complete);
  EXPECT_EQ(handed.reading.messages, one.messages);
  ASSERT_EQ(handed.seen.size(), one.motion.motionValues.size());
  EXPECT_EQ(std::memcmp(handed.seen.data(), one.motion.motionValues.data(),
                        handed.seen.size() * sizeof(float)),
            0);
}

// A line that interrupts the frames ends the handing over before the frames
// after it are read again, and one that makes the load fail likewise: the
// user is refused the frames it asks for beyond it, the handing over is not
// complete, and the capture and the messages are those of one thread.
TEST(ParallelFrameLines, ALineThatInterruptsTheFramesRevokesTheHandingOver) {
  const std::vector<std::string> lines = frameLines(kLines);
  for (const char* inserted : {"", "1 2 3", "Frames: 99999999999"}) {
    SCOPED_TRACE(std::string("inserted line: ") + inserted);
    std::vector<std::string> withLine = lines;
    withLine.insert(withLine.begin() + 2 * kLines / 3, inserted);
    const std::string text = fileOf(kLines, withLine);
    const Reading one = readWith(text, 1);
    const HandedOver handed = loadHandingOver(text, 10, kLines);
    EXPECT_FALSE(handed.allTaken);
    EXPECT_FALSE(handed.complete);
    EXPECT_EQ(handed.reading.result, one.result);
    EXPECT_EQ(handed.reading.messages, one.messages);
    EXPECT_EQ(handed.reading.motion.numberOfFrames, one.motion.numberOfFrames);
    ASSERT_EQ(handed.reading.motion.motionValues.size(), one.motion.motionValues.size());
    EXPECT_EQ(std::memcmp(handed.reading.motion.motionValues.data(),
                          one.motion.motionValues.data(),
                          one.motion.motionValues.size() * sizeof(float)),
              0);
  }
}
