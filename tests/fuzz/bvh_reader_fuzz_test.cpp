// Replays the seed corpus of the BVH reader fuzz harness, and the inputs the
// fuzzer once failed on, in the normal test build: every file goes through
// the same load, normalization, queries, reports and reload as under the
// fuzzer, and each load must leave a consistent capture.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../fuzz/bvh_reader_exercise.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(BVHReaderCorpus, EveryInputLoadsIntoAConsistentCapture) {
  const fs::path corpus = ossiform_test::sourceDirectory() / "fuzz" / "corpus" / "bvh_reader";
  ASSERT_TRUE(fs::is_directory(corpus)) << corpus;
  std::vector<fs::path> inputs;
  for (const auto& entry : fs::directory_iterator(corpus))
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  ASSERT_FALSE(inputs.empty());
  for (const fs::path& input : inputs) {
    SCOPED_TRACE(input.filename().string());
    for (bool debug : {false, true}) {
      std::vector<std::string> reasons;
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      const std::string text = ossiform_test::readFile(input);
      bvh_reader_exercise::replay(text, debug,
                                  [&](const char* reason) { reasons.push_back(reason); });
      testing::internal::GetCapturedStderr();
      const std::string report = testing::internal::GetCapturedStdout();
      EXPECT_TRUE(reasons.empty()) << reasons.front();
      EXPECT_NE(report.find("Printing BVH dataset..\n"), std::string::npos);
    }
  }
}

}  // namespace
