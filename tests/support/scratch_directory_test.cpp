// Scratch directories of the tests: one folder per test process, and the
// folders of processes that were killed are swept by the next one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace ossiform_test;

namespace {

// The number of a process that has ended and been reaped.
pid_t endedProcess() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);
  return child;
}

}  // namespace

TEST(ScratchDirectory, EveryDirectoryOfOneProcessLivesInItsFolder) {
  const fs::path first = makeScratchDirectory("same");
  const fs::path second = makeScratchDirectory("same");
  EXPECT_NE(first, second);
  EXPECT_TRUE(fs::is_directory(first));
  EXPECT_TRUE(fs::is_empty(second));
  EXPECT_EQ(first.parent_path(), second.parent_path());
  EXPECT_EQ(first.parent_path().filename().string(),
            "ossiform-test-" + std::to_string(getpid()));
}

TEST(ScratchDirectory, FoldersOfEndedProcessesAreRemovedAndOthersKept) {
  const fs::path temporary = makeScratchDirectory("sweep");
  const fs::path ended = temporary / ("ossiform-test-" + std::to_string(endedProcess()));
  const fs::path running = temporary / ("ossiform-test-" + std::to_string(getpid()));
  const fs::path notAProcess = temporary / "ossiform-test-12ab";
  const fs::path other = temporary / "unrelated-1";
  for (const fs::path& folder : {ended, running, notAProcess, other})
    fs::create_directories(folder / "inside");

  removeRootsOfEndedProcesses(temporary);

  EXPECT_FALSE(fs::exists(ended));
  EXPECT_TRUE(fs::exists(running / "inside"));
  EXPECT_TRUE(fs::exists(notAProcess / "inside"));
  EXPECT_TRUE(fs::exists(other / "inside"));
}
