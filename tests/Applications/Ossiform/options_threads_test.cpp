// --threads: every file a run writes, both streams and the exit status are
// those of --threads 1, byte for byte, for 2 and 7 threads and for the default
// count, on the example and on the real captures, with the dataset dump, the
// random placements of a fixed seed, drawings and the BVH writer; and a count
// below 1 is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace ossiform_test;

namespace {

struct RunOutcome {
  ProgramResult result;
  std::map<std::string, std::string> files;  // every file written, by name
};

struct OutputCase {
  const char* name;
  std::vector<std::string> words;  // after --from INPUT; "out" is the output folder
};

const std::vector<OutputCase>& outputCases() {
  static const std::vector<OutputCase> cases = {
      {"dump", {"--csv", "out", "d.csv", "all"}},
      {"occlusions", {"--occlusions", "--csv", "out", "d.csv", "2d"}},
      {"randomised",
       {"--seed", "7", "--randomize2D", "1000", "5000", "-35", "-90", "-35", "35", "90", "35",
        "--perturbJointAngles", "1", "30", "hip", "--csv", "out", "d.csv", "all"}},
      {"unfiltered",
       {"--nofilter", "--seed", "7", "--randomize", "-500", "-300", "300", "-90", "-180", "-90",
        "500", "300", "1500", "90", "180", "90", "--csv", "out", "d.csv", "all"}},
      // Bodies around the camera: some torso corners fall behind it, and each
      // such frame says so in the messages.
      {"occluded placements",
       {"--seed", "3", "--randomize2D", "0", "300", "-90", "-180", "-90", "90", "180", "90",
        "--occlusions", "--nofilter", "--csv", "out", "d.csv", "all"}},
      {"layout", {"--layout", "coco17", "--csv", "out", "d.csv", "all"}},
      {"provenance", {"--provenance", "--layout", "h36m17", "--csv", "out", "d.csv", "2d+3d"}},
      {"drawings", {"--maxFrames", "40", "--csv", "out", "d.csv", "3d", "--svg", "out"}},
      {"bvh", {"--bvh", "out/written.bvh"}},
  };
  return cases;
}

// One run in a fresh folder; `threads` empty leaves the count at its default.
RunOutcome runWith(const fs::path& input, const OutputCase& c, const std::string& threads,
                   const fs::path& scratch) {
  fs::remove_all(scratch);
  fs::create_directories(scratch / "out");
  std::vector<std::string> words;
  if (!threads.empty()) words = {"--threads", threads};
  words.push_back("--from");
  words.push_back(input.string());
  words.insert(words.end(), c.words.begin(), c.words.end());
  RunOutcome outcome;
  outcome.result = runOssiform(words, scratch);
  for (const fs::directory_entry& entry : fs::directory_iterator(scratch / "out"))
    outcome.files[entry.path().filename().string()] = readFile(entry.path());
  return outcome;
}

void expectSameOutputsForEveryThreadCount(const fs::path& input) {
  const fs::path scratch = makeScratchDirectory("threads-" + input.stem().string());
  for (const OutputCase& c : outputCases()) {
    // A capture may lack a joint an edit names (the run then fails with that
    // status); what matters is that it fails alike on every thread count.
    const RunOutcome one = runWith(input, c, "1", scratch);
    ASSERT_FALSE(one.files.empty()) << c.name << "\n" << one.result.err;
    for (const std::string threads : {"2", "7", ""}) {
      SCOPED_TRACE(input.filename().string() + ", " + c.name + ", threads " +
                   (threads.empty() ? "by default" : threads));
      const RunOutcome many = runWith(input, c, threads, scratch);
      EXPECT_EQ(many.result.status, one.result.status);
      EXPECT_EQ(many.result.out, one.result.out);
      EXPECT_EQ(many.result.err, one.result.err);
      ASSERT_EQ(many.files.size(), one.files.size());
      for (const auto& [name, content] : one.files) {
        const auto found = many.files.find(name);
        ASSERT_NE(found, many.files.end()) << name;
        EXPECT_TRUE(found->second == content) << name << " differs";
      }
    }
  }
  fs::remove_all(scratch);
}

TEST(ThreadsOption, TheExampleGivesTheOutputsOfOneThread) {
  expectSameOutputsForEveryThreadCount(exampleMotion());
}

// The example with words that are not finite numbers in frames far apart,
// which several threads read in different pieces: the capture, the outputs
// and the one warning (its count and its first word) are those of one thread.
TEST(ThreadsOption, WordsThatAreNotNumbersGiveTheOutputsOfOneThread) {
  struct OddWord {
    std::size_t line;  // 1 for the first line of the file
    std::size_t word;  // 0 for the first word of the line
    const char* text;
  };
  const OddWord oddWords[] = {{560, 3, "inf"}, {700, 10, "NaN"}, {760, 40, "7abc"}, {840, 100, "-1e400"}};
  std::vector<std::string> lines;
  {
    const std::string text = readFile(exampleMotion());
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(text.substr(start, end - start));
    lines.push_back(text.substr(start));
  }
  for (const OddWord& odd : oddWords) {
    ASSERT_LT(odd.line - 1, lines.size());
    std::string& line = lines[odd.line - 1];
    std::size_t at = line.find_first_not_of(' ');
    for (std::size_t k = 0; k < odd.word; k++) at = line.find_first_not_of(' ', line.find(' ', at));
    ASSERT_LT(at, line.size());
    line.replace(at, line.find(' ', at) - at, odd.text);
  }
  std::string text;
  for (std::size_t k = 0; k < lines.size(); k++) text += (k == 0 ? "" : "\n") + lines[k];
  const fs::path folder = makeScratchDirectory("threads-odd-words");
  const fs::path input = folder / "odd-words.bvh";
  writeFile(input, text);
  expectSameOutputsForEveryThreadCount(input);
  for (const std::string threads : {"1", "7"}) {
    const ProgramResult result = runOssiform({"--threads", threads, "--from", input.string()});
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(contains(result.err, "\033[33m" + input.string() +
                                         ": 4 values are not finite numbers; the first is the "
                                         "word inf at line 560, read as 0\n"))
        << result.err;
  }
  fs::remove_all(folder);
}

TEST(ThreadsOption, TheRealCapturesGiveTheOutputsOfOneThread) {
  OSSIFORM_REQUIRE_REAL_DATA(data);
  std::vector<fs::path> inputs;
  for (const fs::directory_entry& entry : fs::directory_iterator(data))
    if (entry.path().extension() == ".bvh") inputs.push_back(entry.path());
  std::sort(inputs.begin(), inputs.end());
  ASSERT_FALSE(inputs.empty());
  for (const fs::path& input : inputs) expectSameOutputsForEveryThreadCount(input);
}

// The example's frames ten times over (3000 frames, 5.5 MB), read on several
// threads in many pieces while the dump beside the load works out and writes
// the frames read; with `refusedAt`, a Frames line that the reader refuses
// stands before that frame.
std::string longMotion(std::size_t refusedAt = 0) {
  const std::string text = readFile(exampleMotion());
  const std::size_t motion = text.find("MOTION\n");
  const std::size_t framesStart = text.find('\n', text.find("Frame Time", motion)) + 1;
  std::vector<std::string> frames;
  for (std::size_t start = framesStart, end; start < text.size(); start = end + 1) {
    end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) frames.push_back(text.substr(start, end - start));
  }
  std::string out = text.substr(0, motion) + "MOTION\nFrames: " +
                    std::to_string(frames.size() * 10) + "\nFrame Time: 0.0333333\n";
  for (std::size_t k = 0; k < frames.size() * 10; k++) {
    if (refusedAt != 0 && k == refusedAt) out += "Frames: 99999999999\n";
    out += frames[k % frames.size()] + "\n";
  }
  return out;
}

std::map<std::string, std::string> filesOf(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    files[entry.path().filename().string()] = readFile(entry.path());
  return files;
}

// A dataset that holds the rows of the example already, and the run that
// appends to it: with only the dump's settings after --from the dump is made
// beside the load; the files, the streams and the status are those of one
// thread, whose dump follows the load.
TEST(ThreadsOption, AppendingBesideTheLoadGivesTheRowsOfOneThread) {
  const fs::path folder = makeScratchDirectory("threads-beside");
  const fs::path input = folder / "long.bvh";
  writeFile(input, longMotion());
  const fs::path out = folder / "out";
  std::map<std::string, std::string> expected;
  ProgramResult expectedRun;
  for (const std::string threads : {"1", "2", "7", ""}) {
    SCOPED_TRACE("threads " + (threads.empty() ? std::string("by default") : threads));
    fs::remove_all(out);
    fs::create_directories(out);
    ASSERT_EQ(runOssiform({"--threads", "1", "--from", exampleMotion().string(), "--csv",
                           out.string(), "d.csv", "all"})
                  .status,
              0);
    std::vector<std::string> words;
    if (!threads.empty()) words = {"--threads", threads};
    for (const char* word : {"--from", input.c_str(), "--nofilter", "--csv", out.c_str(), "d.csv", "all"})
      words.push_back(word);
    const ProgramResult run = runOssiform(words);
    const std::map<std::string, std::string> files = filesOf(out);
    if (threads == "1") {
      expected = files;
      expectedRun = run;
      EXPECT_EQ(run.status, 0) << run.err;
      continue;
    }
    EXPECT_EQ(run.status, expectedRun.status);
    EXPECT_EQ(run.out, expectedRun.out);
    EXPECT_EQ(run.err, expectedRun.err);
    EXPECT_TRUE(files == expected);
  }
  fs::remove_all(folder);
}

// The reader refuses the motion after thousands of frames, by which time the
// dump beside the load has appended many of them: every file of the dataset
// is as it was before the run (a dataset with rows stays byte for byte, a
// folder without one stays empty, the camera file included), the run fails
// with the loader's message, and both streams are those of one thread.
TEST(ThreadsOption, ALoadRefusedLateLeavesTheDatasetAsItWas) {
  const fs::path folder = makeScratchDirectory("threads-refused");
  const fs::path input = folder / "refused.bvh";
  writeFile(input, longMotion(2900));
  const fs::path out = folder / "out";
  for (const bool withRows : {true, false}) {
    std::map<std::string, std::string> before;
    ProgramResult oneThread;
    for (const std::string threads : {"1", "4", "7"}) {
      SCOPED_TRACE(std::string(withRows ? "a dataset with rows" : "no dataset") + ", threads " +
                   threads);
      fs::remove_all(out);
      fs::create_directories(out);
      if (withRows) {
        ASSERT_EQ(runOssiform({"--threads", "1", "--from", exampleMotion().string(), "--csv",
                               out.string(), "d.csv", "all"})
                      .status,
                  0);
      }
      before = filesOf(out);
      EXPECT_EQ(before.empty(), !withRows);
      const ProgramResult run = runOssiform({"--threads", threads, "--from", input.string(),
                                             "--nofilter", "--csv", out.string(), "d.csv", "all"});
      EXPECT_EQ(run.status, 1);
      EXPECT_TRUE(contains(run.err, input.string() +
                                        ": malformed at line 3443: the Frames count 99999999999 "
                                        "does not fit: a capture holds at most 4294967295 frames\n"))
          << run.err;
      EXPECT_TRUE(filesOf(out) == before);
      if (threads == "1") {
        oneThread = run;
      } else {
        EXPECT_EQ(run.err, oneThread.err);
        EXPECT_EQ(run.out, oneThread.out);
      }
    }
  }
  fs::remove_all(folder);
}

// A dataset whose 2D file holds other columns takes no row of the run: the
// joints of rows never written are not counted as seen, on any number of
// threads (the statistics, the streams and the files are those of one).
TEST(ThreadsOption, ARefusedDatasetCountsNoJointsOnAnyThreadCount) {
  const fs::path folder = makeScratchDirectory("threads-refused-counts");
  ProgramResult oneThread;
  std::map<std::string, std::string> oneThreadFiles;
  for (const std::string threads : {"1", "4"}) {
    SCOPED_TRACE("threads " + threads);
    const fs::path out = folder / ("out" + threads);
    fs::create_directories(out);
    writeFile(out / "2d_d.csv", "other,columns\n");
    const ProgramResult run = runOssiform({"--threads", threads, "--from",
                                           exampleMotion().string(), "--csv", out.string(),
                                           "d.csv", "all"});
    EXPECT_TRUE(contains(run.err, "Joints : 0 invisible / 0 visible")) << run.err;
    EXPECT_FALSE(contains(run.err, "Joint Visibility")) << run.err;
    std::map<std::string, std::string> files = filesOf(out);
    if (threads == "1") {
      oneThread = run;
      oneThreadFiles = files;
      continue;
    }
    EXPECT_EQ(run.status, oneThread.status);
    std::string err = run.err;
    const std::string name = out.string();
    const std::string oneThreadName = (folder / "out1").string();
    for (std::size_t at = err.find(name); at != std::string::npos;
         at = err.find(name, at + oneThreadName.size()))
      err.replace(at, name.size(), oneThreadName);
    EXPECT_EQ(err, oneThread.err);
    EXPECT_TRUE(files == oneThreadFiles);
  }
  fs::remove_all(folder);
}

TEST(ThreadsOption, ACountBelowOneIsRefused) {
  for (const std::string word : {"0", "-3", "many"}) {
    SCOPED_TRACE(word);
    const ProgramResult result =
        runOssiform({"--haltonerror", "--threads", word, "--from", exampleMotion().string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(contains(result.err, framedError("--threads needs a count of at least 1..")))
        << result.err;
  }
}

}  // namespace
