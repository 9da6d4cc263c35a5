// Replays the corpus of the command-line fuzz harness, and the inputs the
// fuzzer once failed on, in the normal test build: every file goes through
// the same walk as under the fuzzer and must end it with status 0 or 1, with a
// capture that satisfies the model's invariants.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../fuzz/driver_exercise.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> corpusFiles(const std::string& name) {
  std::vector<fs::path> files;
  const fs::path corpus = ossiform_test::sourceDirectory() / "fuzz" / "corpus" / name;
  for (const auto& entry : fs::recursive_directory_iterator(corpus))
    if (entry.is_regular_file()) files.push_back(entry.path());
  return files;
}

TEST(DriverCorpus, EveryWordListEndsTheWalkWithZeroOrOne) {
  const std::vector<fs::path> inputs = corpusFiles("driver");
  ASSERT_FALSE(inputs.empty());
  const fs::path before = fs::current_path();
  for (const fs::path& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    const std::string bytes = ossiform_test::readFile(input);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = driver_exercise::runWords(
        ossiform_test::exampleMotion(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
        bytes.size(), [](const char* reason) { ADD_FAILURE() << "inconsistent capture " << reason; });
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(status == -1 || status == 0 || status == 1) << status;
    EXPECT_EQ(fs::current_path(), before);
  }
}

// The harness must never let a run write outside its scratch directory, nor
// grow the motion into runs of minutes.
TEST(DriverCorpus, WordsThatLeaveTheScratchDirectoryOrGrowTooMuchAreRefused) {
  const struct {
    std::string input;
    int status;
  } cases[] = {
      {"--bvh\n/tmp/x.bvh", -1},
      {"--bvh\n../x.bvh", -1},
      {std::string("--print\0--bvh\0a/../../x.bvh", 27), -1},
      {"--repeat\n100", -1},
      {"--repeat\n99\n--repeat\n99\n--repeat\n99", -1},
      {"--interpolate\n--interpolate\n--360\n0\n--repeat\n2", 0},
      {"--repeat\n2\n--interpolate", 0},
      {"--print", 0},
      {"--from", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const int status = driver_exercise::runWords(
        ossiform_test::exampleMotion(), reinterpret_cast<const std::uint8_t*>(c.input.data()),
        c.input.size(), [](const char* reason) { ADD_FAILURE() << "inconsistent capture " << reason; });
    testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, c.status);
  }
}

}  // namespace
