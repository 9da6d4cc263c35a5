/*
 * Pins down what the harness functions return, print and write to disk, mostly as exact text, so a
 * change of wording, colour code or rounding breaks a test. The report tests work on process-wide
 * state: the current directory, PATH and, in one of them, the action of SIGPIPE. A Surroundings
 * object changes the first two for the length of a test and puts them back when it goes out of
 * scope. The comparison tests capture stderr around each group of calls and match it against a
 * string built from known differences.
 */
#include "MotionCaptureLoader/ik/ikTestHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "ik_solve_fixtures.h"

namespace {

// Runs in a fresh scratch directory, with PATH replaced when asked.
struct Surroundings {
  // Initialised before the constructor body changes directory and PATH, so both saved values are
  // those from before the test.
  std::filesystem::path previousDirectory = std::filesystem::current_path();
  std::filesystem::path directory;
  std::string previousPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  Surroundings(const std::string& name, const char* path)
      : directory(ossiform_test::makeScratchDirectory(name)) {
    std::filesystem::current_path(directory);
    if (path != nullptr) setenv("PATH", path, 1);
  }
  ~Surroundings() {
    setenv("PATH", previousPath.c_str(), 1);
    // Leaves the scratch directory before deleting it; otherwise the process would be left with a
    // current directory that no longer exists.
    std::filesystem::current_path(previousDirectory);
    std::filesystem::remove_all(directory);
  }
};

}  // namespace

TEST(IKTestHarness, FramesPerSecondOfOneSolve) {
  // (end - start) / 1000 milliseconds, 1000 divided by them.
  EXPECT_FLOAT_EQ(convertStartEndTimeFromMicrosecondsToFPSIK(1000, 3000), 500.0f);
  EXPECT_FLOAT_EQ(convertStartEndTimeFromMicrosecondsToFPSIK(0, 3000), 1000.0f / 3.0f);
  // Equal times would divide by zero; the expected value shows that a zero duration counts as
  // 0.00001 ms.
  EXPECT_FLOAT_EQ(convertStartEndTimeFromMicrosecondsToFPSIK(7, 7), 1000.0f / 0.00001f);
}

TEST(IKTestHarness, TheReportIsWrittenEvenWithoutTheImageConverter) {
  Surroundings here("ikreport", "/nonexistent-directory");
  testing::internal::CaptureStderr();
  // The 3D errors appear in the report ten times larger than passed, 8.58 as 85.80 and 4.9834 as
  // 49.83, while the 2D ones are only rounded, 21.4567 to 21.46. A failed conversion costs one
  // line on stderr per image but leaves the return value at 1.
  EXPECT_EQ(writeHTML(12, 16, 21.4567f, 5.391f, 8.58f, 4.9834f, 1), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Error converting image..\nError converting image..\nError converting image..\n");
  EXPECT_EQ(ossiform_test::readFile("report.html"),
            "<html><body><br>\n"
            "<table><tr>\n"
            "<td><img src=\"initial.png\" width=400></td>\n"
            "<td><img src=\"target.png\" width=400></td>\n"
            "<td><img src=\"solution.png\" width=400></td>\n"
            "</tr>\n"
            "<tr>\n"
            "<td align=\"center\">Initial Pose (frame 12)</td>\n"
            "<td align=\"center\">Target Pose (frame 16)</td>\n"
            "<td align=\"center\">Solution</td>\n"
            "</tr>\n"
            "</table>\n"
            "<br><br><br><br>"
            "MAE in 2D Pixels went from 21.46 to 5.39 <br>"
            "MAE in 3D mm went from 85.80 to 49.83 <br>"
            "</body></html>");
  // Nothing else is left behind: the file was written whole.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), {}), 1);
}

// The program ignores SIGPIPE; the converter it starts must not inherit that.
TEST(IKTestHarness, TheImageConverterStartsWithTheUsualActionOfSIGPIPE) {
  const std::filesystem::path tools = ossiform_test::makeScratchDirectory("fake-convert");
  // Writes the signals ignored at its start, a mask in hexadecimal, with
  // shell built-ins only (PATH holds nothing else).
  ossiform_test::writeFile(tools / "convert",
                           "#!/bin/sh\nwhile read -r key value; do\n"
                           "  if [ \"$key\" = SigIgn: ]; then printf '%s\\n' \"$value\" > \"$2.ignored\"; fi\n"
                           "done < /proc/$$/status\n");
  std::filesystem::permissions(tools / "convert", std::filesystem::perms::owner_all);
  Surroundings here("ikreport-sigpipe", tools.c_str());
  // An ignored signal stays ignored across exec, whereas a handler would be reset, so SIG_IGN is
  // the setting that could leak into the converter.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  testing::internal::CaptureStderr();
  EXPECT_EQ(writeHTML(1, 2, 1, 1, 1, 1, 1), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  std::signal(SIGPIPE, previous);
  for (const char* png : {"initial.png", "target.png", "solution.png"}) {
    SCOPED_TRACE(png);
    const std::filesystem::path answer = std::string(png) + ".ignored";
    // The converters run on their own; wait for each to answer.
    const auto answered = [&] {
      // The shell's redirection creates the file before printf fills it, so existence alone is not
      // enough; the closing newline marks a complete answer.
      if (!std::filesystem::exists(answer)) return false;
      const std::string text = ossiform_test::readFile(answer);
      return !text.empty() && text.back() == '\n';
    };
    // Polls for at most 1000 x 10 ms, about ten seconds per image.
    for (int wait = 0; wait < 1000 && !answered(); wait++)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(answered());
    const unsigned long long ignored = std::stoull(ossiform_test::readFile(answer), nullptr, 16);
    // Signal n is bit n - 1 of the mask: with SIGPIPE as 13, bit 12, or 0x1000.
    EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u);
  }
  std::filesystem::remove_all(tools);
}

TEST(IKTestHarness, NoSnapshotsNoReport) {
  Surroundings here("ikreport", nullptr);
  testing::internal::CaptureStderr();
  // The last argument is 0 here: no report is written, nothing is printed and the result is 0.
  EXPECT_EQ(writeHTML(1, 2, 1, 1, 1, 1, 0), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(std::filesystem::exists("report.html"));
}

TEST(IKTestHarness, ComparisonValueByValue) {
  auto mc = ik_solve_fixtures::loadExample();
  auto truth = mallocNewMotionBuffer(mc.get());
  auto a = mallocNewMotionBuffer(mc.get());
  auto b = mallocNewMotionBuffer(mc.get());
  // Value 1 is the root's Y position (channel type 2), value 4 its X rotation (5).
  truth->motion[1] = 1.0f;
  // The error against the truth falls from |3 - 1| = 2 to |2 - 1| = 1, a gain of 1.00 shown in
  // green.
  a->motion[1] = 3.0f;
  b->motion[1] = 2.0f;
  truth->motion[4] = 10.0f;
  // Here the error grows from 0.5 to 2, and the loss of 1.5 is printed without a sign, so only the
  // red tells it from a gain.
  a->motion[4] = 10.5f;
  b->motion[4] = 12.0f;
  std::string expected = "Improvement \n___________\nDiff : ";
  for (std::size_t i = 0; i < truth->motion.size(); ++i) {
    if (i == 1) {
      expected += "\033[32m1.00 \033[0m(hip#2/3.00->2.00/1.00) ";
    } else if (i == 4) {
      expected += "\033[31m1.50 \033[0m(hip#5/10.50->12.00/10.00) ";
    } else {
      // Unchanged values are blue and carry no joint details or colour reset; the reset comes
      // once, after the last value.
      expected += "\033[34m0.00 ";
    }
  }
  expected += "\033[0m\n___________\n";
  testing::internal::CaptureStderr();
  compareTwoMotionBuffers(mc.get(), "Improvement", a.get(), b.get(), truth.get());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), expected);

  // Two values against a full buffer: the title is still printed before the size check, then the
  // error line replaces the comparison.
  MotionBuffer shorter{{1, 2}, 2};
  testing::internal::CaptureStderr();
  compareTwoMotionBuffers(mc.get(), "x", a.get(), &shorter, truth.get());
  compareMotionBuffers("y", &shorter, truth.get());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "x \n___________\ncompareTwoMotionBuffers: Buffer Size mismatch..\n"
            "y \n___________\ncompareMotionBuffers: Buffer Size mismatch..\n");

  // The differences are absolute, |1.0 - 1.5| = 0.50 in red and 0.05 in green, so the colour
  // depends on the size of the error.
  MotionBuffer guess{{1.0f, 2.05f}, 2}, exact{{1.5f, 2.0f}, 2};
  testing::internal::CaptureStderr();
  compareMotionBuffers("z", &guess, &exact);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "z \n___________\nGuess : 1.00 2.05 \nTruth : 1.50 2.00 \n"
            "Diff : \033[31m0.50 \033[32m0.05 \033[0m\n___________\n");
}

TEST(IKTestHarness, TheTestConfiguration) {
  // Four different arguments, so that two swapped fields would show; the other settings checked
  // below don't come from the caller.
  const ikConfiguration config = ikTestConfiguration(0.25f, 3.0f, 7, 9);
  EXPECT_EQ(config.learningRate, 0.25f);
  EXPECT_EQ(config.spring, 3.0f);
  EXPECT_EQ(config.iterations, 7u);
  EXPECT_EQ(config.epochs, 9u);
  EXPECT_EQ(config.gradientExplosionThreshold, 50.0f);
  EXPECT_EQ(config.maximumAcceptableStartingLoss, 0.0f);
  EXPECT_EQ(config.tryMaintainingLocalOptima, 1u);
  EXPECT_EQ(config.considerPreviousSolution, 0u);
  EXPECT_EQ(config.dumpScreenshots, 1u);
  EXPECT_EQ(config.verbose, 1u);
  EXPECT_EQ(config.dontUseSolutionHistory, 0);
  EXPECT_EQ(config.ikVersion, 0.38f);
}
