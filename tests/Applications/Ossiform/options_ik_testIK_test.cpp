// --testIK from the command line, run in a scratch directory (the report and
// the snapshots go to the working directory): what it prints, the files it
// writes, its exit status, and the same results on every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;
using ossiform_test::ProgramResult;
using ossiform_test::readFile;
using ossiform_test::runOssiform;
using ossiform_test::contains;

namespace {

using Words = std::vector<std::string>;

// A finished run with the directory it worked in. `file` gives the marker "<absent>" for a file
// that was not written, so a test can check for its presence by comparing text. Two runs that both
// lack a file therefore compare equal.
struct TestIKRun {
  ProgramResult result;
  fs::path directory;
  std::string file(const std::string& name) const {
    return fs::exists(directory / name) ? readFile(directory / name) : std::string("<absent>");
  }
};

// --from the example, the words before --testIK (such as --mt), then --testIK
// with its words.
TestIKRun runTestIK(const Words& before, const Words& testWords) {
  TestIKRun run;
  run.directory = ossiform_test::makeScratchDirectory("testik");
  Words words = {"--from", ossiform_test::exampleMotion().string()};
  words.insert(words.end(), before.begin(), before.end());
  words.push_back("--testIK");
  words.insert(words.end(), testWords.begin(), testWords.end());
  // The scratch directory is passed as the working directory because the report and snapshots are
  // written there; tests then look for them, or for an empty directory, in `run.directory`.
  run.result = runOssiform(words, run.directory);
  return run;
}

// The figures of one printed line, as printed.
std::vector<std::string> figuresOf(const std::string& text, const std::string& pattern) {
  // Takes the first match only, and the pattern must have two groups: the figure before and the
  // figure after. No match gives an empty vector, so callers check for size 2 before they index
  // it.
  std::smatch match;
  if (!std::regex_search(text, match, std::regex(pattern))) return {};
  return {match[1].str(), match[2].str()};
}

// Builds the entire report from the figures as standard error printed them. Comparing it with the
// file thus also checks that both outputs show the same digits, with no rounding of its own.
std::string expectedReport(const std::string& source, const std::string& target,
                           const std::vector<std::string>& pixels,
                           const std::vector<std::string>& millimetres) {
  return "<html><body><br>\n<table><tr>\n"
         "<td><img src=\"initial.png\" width=400></td>\n"
         "<td><img src=\"target.png\" width=400></td>\n"
         "<td><img src=\"solution.png\" width=400></td>\n"
         "</tr>\n<tr>\n"
         "<td align=\"center\">Initial Pose (frame " + source + ")</td>\n"
         "<td align=\"center\">Target Pose (frame " + target + ")</td>\n"
         "<td align=\"center\">Solution</td>\n"
         "</tr>\n</table>\n<br><br><br><br>"
         "MAE in 2D Pixels went from " + pixels[0] + " to " + pixels[1] + " <br>"
         "MAE in 3D mm went from " + millimetres[0] + " to " + millimetres[1] + " <br>"
         "</body></html>";
}

// The groups accept digits and points only, so an error printed as "nan", "inf" or a negative
// number does not match and figuresOf returns nothing.
const char* const kPixels = "MAE in 2D Pixels went from ([0-9.]+) to ([0-9.]+) \n";
const char* const kMillimetres = "MAE in 3D mm went from ([0-9.]+) to ([0-9.]+) \n";

// Standard error with the timing figures masked.
std::string withoutTimings(const std::string& text) {
  // Replaces only the numbers and leaves the words around them, so "IK 1234 μsec" becomes "IK #
  // μsec" and the rest of the text can still be compared exactly. The first pattern also covers
  // the "MTIK" lines of a threaded run.
  std::string out = std::regex_replace(text, std::regex("IK [0-9]+ μsec"), "IK # μsec");
  out = std::regex_replace(out, std::regex("in [0-9]+ microseconds"), "in # microseconds");
  return std::regex_replace(out, std::regex("was [0-9]+ microseconds \\( [0-9.]+ fps \\)"),
                            "was # microseconds ( # fps )");
}

// What the solve reports at its end, from the comparison on.
std::string resultLines(const std::string& err) {
  // A missing comparison gives an empty string rather than an error, so a caller has to check that
  // the result is not empty.
  const std::size_t at = err.find("Improvement \n");
  return at == std::string::npos ? std::string() : withoutTimings(err.substr(at));
}

}  // namespace

// The seven words are the previous, source and target frames, learning rate, iterations, epochs
// and spring. Here the solve starts from frame 12 and aims at frame 16, and these two are the
// frames the report names.
TEST(OptionTestIK, ATargetAFewFramesOnIsApproachedAndReported) {
  const TestIKRun run = runTestIK({}, {"10", "12", "16", "0.01", "5", "30", "0"});
  EXPECT_EQ(run.result.status, 0) << run.result.err.substr(0, 500);
  EXPECT_TRUE(contains(run.result.err, "BVH file has motion files with "));
  const auto pixels = figuresOf(run.result.err, kPixels);
  const auto millimetres = figuresOf(run.result.err, kMillimetres);
  ASSERT_EQ(pixels.size(), 2u);
  ASSERT_EQ(millimetres.size(), 2u);
  // The 2D error must fall below half of its start, so from 8.00 to under 4.00, while the 3D error
  // only has to become smaller.
  EXPECT_LT(std::stof(pixels[1]), 0.5f * std::stof(pixels[0]));
  EXPECT_LT(std::stof(millimetres[1]), std::stof(millimetres[0]));
  EXPECT_TRUE(std::regex_search(run.result.err,
                                std::regex("Computation time was [0-9]+ microseconds \\( [0-9.]+ fps \\)\n")));
  EXPECT_EQ(run.file("report.html"), expectedReport("12", "16", pixels, millimetres));
  for (const char* snapshot : {"initial.svg", "target.svg", "solution.svg"})
    EXPECT_TRUE(contains(run.file(snapshot), "<svg")) << snapshot;
  // The two drawings must differ, which shows that the solve moved the pose and did not just
  // report new figures.
  EXPECT_NE(run.file("initial.svg"), run.file("solution.svg"));
}

// With frame 20 as previous, source and target there is no error to reduce, so the solver has to
// leave the pose where it is.
TEST(OptionTestIK, SourceEqualToTargetChangesNothing) {
  const TestIKRun run = runTestIK({}, {"20", "20", "20", "0.01", "3", "10", "0"});
  EXPECT_EQ(run.result.status, 0);
  EXPECT_TRUE(contains(run.result.err, "MAE in 2D Pixels went from 0.00 to 0.00 \n"));
  EXPECT_TRUE(contains(run.result.err, "MAE in 3D mm went from 0.00 to 0.00 \n"));
  // Every value of the comparison is blue: unchanged and equal to the truth.
  std::smatch diff;
  // `diff` refers into `run.result.err`, which outlives it here; a temporary string could not be
  // searched this way. The full match below then requires each entry to be a blue 0.00, with the
  // color reset only at the end.
  ASSERT_TRUE(std::regex_search(run.result.err, diff, std::regex("Diff : ([^\n]*)\n")));
  EXPECT_TRUE(std::regex_match(diff[1].str(), std::regex("(\033\\[34m0\\.00 )+\033\\[0m")))
      << diff[1].str().substr(0, 200);
  EXPECT_EQ(run.file("report.html"), expectedReport("20", "20", {"0.00", "0.00"}, {"0.00", "0.00"}));
}

// The word 300 is a valid whole number, but the motion has frames 0 to 299. This is found only
// once the motion is known and leaves the status at 0, unlike a word out of its bounds, which
// gives 1.
TEST(OptionTestIK, FramesThatCannotBeUsedGiveNoSolveAndNoReport) {
  struct Case {
    Words words;
    const char* message;
  };
  const Case cases[] = {
      {{"10", "12", "300", "0.01", "5", "30", "0"}, "Could not use frame 300, the motion has 300 frames"},
  };
  for (const Case& test : cases) {
    const TestIKRun run = runTestIK({}, test.words);
    EXPECT_EQ(run.result.status, 0) << test.words[2];
    EXPECT_TRUE(contains(run.result.err, test.message)) << run.result.err.substr(0, 400);
    EXPECT_FALSE(contains(run.result.err, "MAE in 2D Pixels"));
    // The directory must be entirely empty, so neither the report nor any snapshot may be written
    // before the frames have been checked.
    EXPECT_TRUE(fs::is_empty(run.directory)) << "files written for " << test.words[2];
  }
}

// A word out of its bounds would ask for a run that never ends (counts that
// wrap to 2147483647) or for a solve on numbers that are none (the lenient
// rule reads "nan" as 0 and "1e39" as an infinity): it is refused before
// anything is solved or written.
TEST(OptionTestIK, WordsOutOfTheirBoundsAreRefused) {
  struct Case {
    Words words;
    const char* message;
  };
  // The cases cover negative counts, the first value above a limit (1001 where 1000 is allowed), a
  // number too large for 32 bits, and words that give no finite number. Each message quotes the
  // word as it was typed.
  const Case cases[] = {
      {{"10", "-12", "16", "0.01", "5", "30", "0"},
       "the source frame word `-12` is not a whole number from 0 to 2147483647"},
      {{"-1", "12", "16", "0.01", "5", "30", "0"},
       "the previous frame word `-1` is not a whole number from 0 to 2147483647"},
      {{"10", "12", "16", "0.01", "-5", "30", "0"},
       "the iterations word `-5` is not a whole number from 0 to 1000"},
      {{"10", "12", "16", "0.01", "99999999999", "30", "0"},
       "the iterations word `99999999999` is not a whole number from 0 to 1000"},
      {{"10", "12", "16", "0.01", "5", "1001", "0"},
       "the epochs word `1001` is not a whole number from 0 to 1000"},
      {{"10", "12", "16", "nan", "5", "30", "0"}, "the learning rate word `nan` is not a finite number"},
      {{"10", "12", "16", "1e39", "5", "30", "0"},
       "the learning rate word `1e39` is not a finite number"},
      {{"10", "12", "16", "0.01", "5", "30", "-inf"}, "the spring word `-inf` is not a finite number"},
  };
  for (const Case& test : cases) {
    const TestIKRun run = runTestIK({}, test.words);
    EXPECT_EQ(run.result.status, 1) << test.message;
    EXPECT_TRUE(contains(run.result.err, std::string("\033[31m--testIK: ") + test.message +
                                             "\n\033[0m"))
        << run.result.err.substr(0, 400);
    // A solve prints this line, as the first test checks, so its absence shows that the refusal
    // came before the solve began.
    EXPECT_FALSE(contains(run.result.err, "BVH file has motion files"));
    EXPECT_TRUE(fs::is_empty(run.directory)) << test.message;
  }
  // The largest counts are still taken.
  const TestIKRun largest = runTestIK({}, {"10", "12", "12", "0.01", "1000", "1000", "0"});
  EXPECT_EQ(largest.result.status, 0);
  EXPECT_TRUE(contains(largest.result.err, "Iterations=1000|epochs=1000\n"));
}

// The body problem is built from each capture's own skeleton: --testIK
// solves, says what the skeleton lacks and lowers the error.
TEST(OptionTestIK, EveryRealCaptureIsSolvedWithTheBodyOfItsSkeleton) {
  OSSIFORM_REQUIRE_REAL_DATA(data);
  for (const char* file : {"mocapbank_455f.bvh", "mixamo_walk_69f.bvh", "walk_xyz_order.bvh",
                           "blank_lines_tabs_2f.bvh"}) {
    // The run is put together by hand because runTestIK always loads the example motion. Frames 0,
    // 0 and 1 need a capture of just two frames.
    TestIKRun run;
    run.directory = ossiform_test::makeScratchDirectory("testik-real");
    run.result = runOssiform({"--from", (data / file).string(), "--testIK", "0", "0", "1", "0.01",
                              "5", "30", "20"},
                             run.directory);
    EXPECT_EQ(run.result.status, 0) << file << run.result.err.substr(0, 400);
    EXPECT_TRUE(contains(run.result.err, "Body Problem : \n")) << file;
    // The leading newline makes the message start its own line, and the escaped points match
    // literally. Other missing joints may be listed before this one, as the pattern skips anything
    // up to it on the same line.
    EXPECT_TRUE(std::regex_search(run.result.err,
                                  std::regex("\nBody problem without what this skeleton lacks: "
                                             "[^\n]*endsite_toe5-3\\.r of the right leg chain")))
        << file;
    const auto pixels = figuresOf(run.result.err, kPixels);
    ASSERT_EQ(pixels.size(), 2u) << file;
    // The captures only have to improve, not to reach half of the starting error as the example
    // does.
    EXPECT_LT(std::stof(pixels[1]), std::stof(pixels[0])) << file;
    EXPECT_NE(run.file("report.html"), "<absent>") << file;
  }
}

TEST(OptionTestIK, ASkeletonWithoutLimbsIsRefusedWithWhatItLacks) {
  const fs::path dir = ossiform_test::makeScratchDirectory("testik-nolimbs");
  // A root with six channels and one joint with three make nine values per frame, hence the nine
  // zeros in each row below. The three frames are the 0, 1 and 2 given to --testIK, so the frame
  // numbers are valid and only the skeleton can be refused.
  std::string text = "HIERARCHY\nROOT Hips\n{\n OFFSET 0 0 0\n CHANNELS 6 Xposition Yposition "
                     "Zposition Zrotation Xrotation Yrotation\n JOINT Chest\n {\n  OFFSET 0 10 0\n"
                     "  CHANNELS 3 Zrotation Xrotation Yrotation\n  End Site\n  {\n   OFFSET 0 10 0\n"
                     "  }\n }\n}\nMOTION\nFrames: 3\nFrame Time: 0.04\n";
  for (int f = 0; f < 3; f++) text += "0 0 0 0 0 0 0 0 0\n";
  ossiform_test::writeFile(dir / "torso.bvh", text);
  const ProgramResult run = runOssiform(
      {"--from", (dir / "torso.bvh").string(), "--testIK", "0", "1", "2", "0.01", "5", "30", "0"},
      dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(contains(run.err, "\033[31m--testIK: this skeleton cannot carry the body problem: no "
                                "limbs (no arm with a shoulder and an elbow or a wrist, no leg with "
                                "a hip and a knee or an ankle)\n\033[0m"))
      << run.err;
  // The skeleton has to be turned down before any chain is tried, so the message of a failing
  // chain must not appear as well.
  EXPECT_FALSE(contains(run.err, "Failed at Chain"));
  EXPECT_FALSE(fs::exists(dir / "report.html"));
}

// These words are inside their bounds and so bring a warning instead of a refusal. Zero is the
// lowest count accepted, and 1e30 still fits in a float, where 1e39 would become infinite.
TEST(OptionTestIK, QuestionableSettingsAreNamedAndTheSolveStillRuns) {
  struct Case {
    Words words;
    const char* warning;
  };
  const Case cases[] = {
      {{"10", "12", "16", "0", "2", "5", "0"}, "is not a positive number"},
      {{"10", "12", "16", "1e30", "1", "5", "0"}, "so large that every step explodes"},
      {{"10", "12", "16", "0.01", "0", "5", "0"}, "With 0 iterations the solve only measures"},
      {{"10", "12", "16", "0.01", "1", "0", "0"}, "With 0 epochs the solver takes no step"},
  };
  for (const Case& test : cases) {
    const TestIKRun run = runTestIK({}, test.words);
    EXPECT_EQ(run.result.status, 0) << test.warning;
    EXPECT_TRUE(contains(run.result.err, test.warning)) << test.warning;
    // Both figures must be there as plain numbers even after the huge learning rate, since the
    // pattern matches neither "nan" nor "inf".
    EXPECT_EQ(figuresOf(run.result.err, kPixels).size(), 2u) << test.warning;
    EXPECT_NE(run.file("report.html"), "<absent>") << test.warning;
  }
}

TEST(OptionTestIK, TooFewWordsStopTheRun) {
  // The program reports 4 because its count includes --testIK itself along with the three words
  // after it.
  const TestIKRun run = runTestIK({}, {"1", "2", "3"});
  EXPECT_EQ(run.result.status, 1);
  // --from, its file, --testIK at position 3 of 7 words.
  EXPECT_TRUE(contains(run.result.err,
                       "--testIK requires 7 arguments, previousFrame sourceFrame targetFrame "
                       "learningRate iterations epochs spring..got 4 \033[31mIncorrect number of "
                       "arguments.. \n\033[0m"))
      << run.result.err.substr(run.result.err.size() > 300 ? run.result.err.size() - 300 : 0);
  EXPECT_TRUE(fs::is_empty(run.directory));
}

TEST(OptionTestIK, TwoRunsGiveTheSameValuesAndReport) {
  const Words words = {"30", "32", "37", "0.01", "3", "15", "0"};
  const TestIKRun first = runTestIK({}, words);
  const TestIKRun second = runTestIK({}, words);
  ASSERT_EQ(first.result.status, 0);
  // Only the timings may differ between the runs; the values, the messages and their order must be
  // the same, and the files below must match exactly.
  EXPECT_EQ(withoutTimings(first.result.err), withoutTimings(second.result.err));
  for (const char* file : {"report.html", "initial.svg", "target.svg", "solution.svg"})
    EXPECT_EQ(first.file(file), second.file(file)) << file;
}

// The "(initial loss ..., iteration I , chain C, part P)" of every part
// optimisation, in the order printed.
std::vector<std::vector<unsigned int>> optimisationsOf(const std::string& err) {
  // Each entry is {iteration, chain, part}. Vectors compare element by element, so sorting puts
  // the iteration first, then the chain, then the part: {0, 3, 1} comes before {1, 2, 0}.
  std::vector<std::vector<unsigned int>> found;
  // The expression needs a name because the iterator keeps a pointer to it for as long as the loop
  // runs.
  const std::regex line("iteration ([0-9]+) , chain ([0-9]+), part ([0-9]+)\\)\n");
  for (auto it = std::sregex_iterator(err.begin(), err.end(), line); it != std::sregex_iterator();
       ++it)
    found.push_back({static_cast<unsigned int>(std::stoul((*it)[1].str())),
                     static_cast<unsigned int>(std::stoul((*it)[2].str())),
                     static_cast<unsigned int>(std::stoul((*it)[3].str()))});
  return found;
}

// Standard error without the timings and the pool's waiting dots, whose
// number depends on how soon the threads start.
std::string withoutTimingsAndDots(const std::string& err) {
  // Used for runs with --mt, where the number of dots varies as well as the timings; everything
  // else in the messages is still compared.
  return std::regex_replace(withoutTimings(err),
                            std::regex("Waiting for threads to start : \\.+ done \n"),
                            "Waiting for threads to start : # done \n");
}

TEST(OptionTestIKMultiThreaded, TwoRunsGiveTheSameValuesAndReport) {
  const Words words = {"30", "32", "37", "0.01", "3", "15", "0"};
  const TestIKRun first = runTestIK({"--mt"}, words);
  const TestIKRun second = runTestIK({"--mt"}, words);
  ASSERT_EQ(first.result.status, 0) << first.result.err.substr(0, 400);
  EXPECT_TRUE(contains(first.result.err, "Survived threadpool creation \n"));
  EXPECT_TRUE(std::regex_search(first.result.err, std::regex("\nMTIK [0-9]+ μsec\\|Body\\|")));
  EXPECT_FALSE(resultLines(first.result.err).empty());
  // Every message, not only the results: each chain's lines are written
  // whole, in chain order, whichever thread ran the chain.
  EXPECT_EQ(withoutTimingsAndDots(first.result.err), withoutTimingsAndDots(second.result.err));
  const auto optimisations = optimisationsOf(first.result.err);
  // An empty list would count as sorted, so a minimum number of entries is required before the
  // order is checked.
  ASSERT_GT(optimisations.size(), 20u);
  EXPECT_TRUE(std::is_sorted(optimisations.begin(), optimisations.end()));
  // Iterations are numbered from 0, so the last of the 3 asked for is 2.
  EXPECT_EQ(optimisations.back()[0], 2u);
  // The workers' greetings follow the pool's start, one worker per parallel
  // chain of the body (chains 2 to 8), in chain order.
  std::string greetings = " done \n";
  // Worker 0 greets for chain 2 and worker 6 for chain 8. The text is searched for as one piece,
  // from the end of the waiting line to the message after the pool's creation, so nothing may be
  // printed in between.
  for (unsigned int worker = 0; worker < 7; ++worker)
    greetings += "Thread-" + std::to_string(worker) + ": Started..!\nChain-" +
                 std::to_string(worker + 2) + ": Started..!\n";
  EXPECT_TRUE(contains(first.result.err, greetings + "Survived threadpool creation \n"));
  const auto pixels = figuresOf(first.result.err, kPixels);
  ASSERT_EQ(pixels.size(), 2u);
  EXPECT_LT(std::stof(pixels[1]), std::stof(pixels[0]));
  for (const char* file : {"report.html", "initial.svg", "target.svg", "solution.svg"})
    EXPECT_EQ(first.file(file), second.file(file)) << file;
}

// Whether the chains, the measurements and the drawings of the solve share
// one processor or have two or four, --mt prints the same and writes the same
// report and drawings.
TEST(OptionTestIKMultiThreaded, OneTwoOrFourProcessorsGiveTheSameOutputs) {
  const Words words = {"9", "10", "15", "0.01", "5", "30", "20"};
  const unsigned int processors[] = {1, 2, 4};
  std::vector<TestIKRun> runs;
  for (const unsigned int count : processors) {
    // The limit lives until the end of the loop body, so the run has to be made inside it. If it
    // cannot be applied the test stops, as the runs would not differ in processors.
    ossiform_test::ProcessorLimit limit(count);
    ASSERT_TRUE(limit.applied());
    runs.push_back(runTestIK({"--mt"}, words));
  }
  // The run on one processor is the reference for the others. The MTIK line is required so that
  // the comparison is known to cover the threaded solve.
  ASSERT_EQ(runs[0].result.status, 0) << runs[0].result.err.substr(0, 400);
  ASSERT_TRUE(contains(runs[0].result.err, "\nMTIK "));
  for (std::size_t i = 1; i < runs.size(); ++i) {
    const std::string run = std::to_string(processors[i]) + " processors";
    EXPECT_EQ(runs[i].result.status, runs[0].result.status) << run;
    EXPECT_EQ(runs[i].result.out, runs[0].result.out) << run;
    EXPECT_EQ(withoutTimingsAndDots(runs[i].result.err), withoutTimingsAndDots(runs[0].result.err))
        << run;
    for (const char* file : {"report.html", "initial.svg", "target.svg", "solution.svg"})
      EXPECT_EQ(runs[i].file(file), runs[0].file(file)) << run << ": " << file;
  }
}
