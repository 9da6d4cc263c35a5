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
