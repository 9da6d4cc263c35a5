// Replays the corpus of the tokenizer fuzz harness in the normal test build:
// every file is split with every delimiter set and read with every accessor.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../../fuzz/tokenizer_exercise.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(TokenizerCorpus, EveryInputIsReadConsistently) {
  const fs::path corpus = ossiform_test::sourceDirectory() / "fuzz" / "corpus" / "tokenizer";
  unsigned int replayed = 0;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (!entry.is_regular_file()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    const std::string bytes = ossiform_test::readFile(entry.path());
    const char* reason = tokenizer_exercise::exercise(
        reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(reason, nullptr) << reason;
    replayed++;
  }
  EXPECT_GT(replayed, 0u);
}

}  // namespace
