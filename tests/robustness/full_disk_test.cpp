// Every file the program writes, on a full disk: the run reports the failure
// (the error block, or status 1 after --haltonerror), the file that was there
// before keeps its old content, and no temporary file is left behind. The
// disk is made full by limiting the size of every file the run writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Far below what the example motion writes, far above what the runs print.
constexpr std::uint64_t kFileSizeLimit = 32 * 1024;
const std::string kOldContent = "the old file\n";

struct WriterCase {
  const char* name;
  std::vector<std::string> words;   // run in a scratch directory holding input.bvh
  std::vector<std::string> targets;  // files that exist before the run, relative to it
  const char* message;               // the procedure named in the error block
};

std::vector<WriterCase> writerCases() {
  return {
      {"bvh", {"--from", "input.bvh", "--bvh", "out.bvh"}, {"out.bvh"},
       "Error while outputing a BVH file.."},
  };
}

std::set<std::string> filesUnder(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(directory))
    names.insert(fs::relative(entry.path(), directory).string());
  return names;
}

TEST(FullDisk, EveryWriterReportsTheFailureAndKeepsTheOldFile) {
  const std::string example = ossiform_test::readFile(ossiform_test::exampleMotion());
  ASSERT_GT(example.size(), kFileSizeLimit);
  for (const WriterCase& c : writerCases()) {
    for (bool halt : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (halt ? " --haltonerror" : ""));
      const fs::path scratch = ossiform_test::makeScratchDirectory(std::string("full-") + c.name);
      ossiform_test::writeFile(scratch / "input.bvh", example);
      for (const std::string& target : c.targets) {
        fs::create_directories((scratch / target).parent_path());
        ossiform_test::writeFile(scratch / target, kOldContent);
      }
      const std::set<std::string> before = filesUnder(scratch);
      std::vector<std::string> words;
      if (halt) words.push_back("--haltonerror");
      words.insert(words.end(), c.words.begin(), c.words.end());

      const ossiform_test::ProgramResult result =
          ossiform_test::runOssiformWithFileSizeLimit(words, kFileSizeLimit, scratch);

      EXPECT_EQ(result.status, halt ? 1 : 0) << result.err;
      EXPECT_NE(result.err.find(std::string("Encountered error during procedure ") + c.message),
                std::string::npos)
          << result.err;
      for (const std::string& target : c.targets)
        EXPECT_EQ(ossiform_test::readFile(scratch / target), kOldContent) << target;
      EXPECT_EQ(filesUnder(scratch), before);
      fs::remove_all(scratch);
    }
  }
}

}  // namespace
