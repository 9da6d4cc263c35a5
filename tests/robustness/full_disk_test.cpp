// Every file the program writes, on a full disk: the run reports the failure,
// the file that was there before keeps its old content (a dataset file that
// is appended to keeps it and gains whole rows only), and no temporary or
// partial file is left behind. The disk is made full by limiting the size of every
// file the run writes; each case's limit lies far below what it writes and
// far above what the run prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

const std::string kOldContent = "the old file\n";
const std::string kBlock = "Encountered error during procedure ";

struct WriterCase {
  const char* name;
  std::vector<std::string> words;            // run in a scratch directory holding input.bvh
  std::map<std::string, std::string> files;  // further input files
  std::vector<std::string> targets;          // files that exist before the run
  bool appended;                             // the targets are appended to
  std::uint64_t limitBytes;
  std::vector<std::string> messages;         // each must appear on standard error
  int statusAfterHaltOnError;                // with --haltonerror first
};

std::vector<WriterCase> writerCases() {
  const std::string rules = "JOINT_ASSOCIATION(hip,Hips)\nJOINT_ASSOCIATION_SAME(abdomen)\n";
  return {
      {"bvh", {"--from", "input.bvh", "--bvh", "out.bvh"}, {}, {"out.bvh"}, false, 32 * 1024,
       {kBlock + "Error while outputing a BVH file.."}, 1},
      {"csv", {"--from", "input.bvh", "--nofilter", "--csv", ".", "data.csv", "all"}, {},
       {"2d_data.csv", "3d_data.csv", "bvh_data.csv"}, true, 32 * 1024,
       {"Could not write 300 rows of ./2d_data.csv", "Could not write 300 rows of ./3d_data.csv",
        "Could not write 300 rows of ./bvh_data.csv", kBlock + "Error while writing the dataset.."},
       1},
      // Not a full disk, but the same silent loss without the report.
      {"csv into a missing directory", {"--from", "input.bvh", "--csv", "missing", "d.csv", "2d"},
       {}, {}, false, std::uint64_t{1} << 30,
       {"Could not write 300 rows of missing/2d_d.csv", kBlock + "Error while writing the dataset.."},
       1},
      // The drawings of a frame are larger than the limit: none can be written.
      {"svg", {"--from", "input.bvh", "--svg", "pictures"}, {{"pictures/notes.txt", "notes"}},
       {}, false, 16 * 1024,
       {"Could not write 300 of 300 SVG files in pictures: File too large", kBlock + "Error while writing the dataset.."}, 1},
      {"scene scripts", {"--from", "input.bvh", "--to", "rules.txt", "spheres.conf"},
       {{"rules.txt", rules}, {"Scenes/.keep", ""}}, {"Scenes/bvhTRI.conf", "spheres.conf"},
       false, 32 * 1024,
       {"Could not write the scene script Scenes/bvhTRI.conf",
        "Could not write the scene script spheres.conf"},
       0},
      {"merged face", {"--headrobot", "input.bvh", "neck", "list.txt", "."},
       {{"list.txt", "face.bvh\n"}, {"face.bvh", ""}}, {"merged_face.bvh"}, false, 8 * 1024,
       {"Could not write the merged file ./merged_face.bvh"}, 0},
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
  for (const WriterCase& c : writerCases()) {
    for (bool halt : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (halt ? " --haltonerror" : ""));
      const fs::path scratch = ossiform_test::makeScratchDirectory("full-disk");
      ossiform_test::writeFile(scratch / "input.bvh", example);
      for (const auto& [name, content] : c.files) {
        fs::create_directories((scratch / name).parent_path());
        // An empty entry stands for a copy of the example motion.
        ossiform_test::writeFile(scratch / name, content.empty() ? example : content);
      }
      for (const std::string& target : c.targets) {
        fs::create_directories((scratch / target).parent_path());
        ossiform_test::writeFile(scratch / target, kOldContent);
      }
      const std::set<std::string> before = filesUnder(scratch);
      std::vector<std::string> words;
      if (halt) words.push_back("--haltonerror");
      words.insert(words.end(), c.words.begin(), c.words.end());

      const ossiform_test::ProgramResult result =
          ossiform_test::runOssiformWithFileSizeLimit(words, c.limitBytes, scratch);

      // A writer that failed fails the run; --haltonerror stops it there.
      EXPECT_EQ(result.status, 1) << result.err;
      EXPECT_EQ(result.err.find("Sanitizer"), std::string::npos) << result.err;
      EXPECT_EQ(result.err.find("runtime error:"), std::string::npos) << result.err;
      for (const std::string& message : c.messages)
        EXPECT_NE(result.err.find(message), std::string::npos) << message << "\n" << result.err;
      for (const std::string& target : c.targets) {
        const std::string content = ossiform_test::readFile(scratch / target);
        if (!c.appended) {
          EXPECT_EQ(content, kOldContent) << target;
          continue;
        }
        EXPECT_EQ(content.substr(0, kOldContent.size()), kOldContent) << target;
        EXPECT_EQ(content.back(), '\n') << target << " ends inside a row";
      }
      EXPECT_EQ(filesUnder(scratch), before);
      fs::remove_all(scratch);
    }
  }
}

// A dataset that fills the disk: the files keep their whole rows only (here
// their headers alone, as the first batch already does not fit), the report
// names the system's reason, and the statistics count the rows that were
// lost, so that the share used is that of the frames actually appended.
TEST(FullDisk, TheDatasetReportNamesTheReasonAndCountsOnlyTheRowsWritten) {
  const fs::path scratch = ossiform_test::makeScratchDirectory("full-disk-dataset");
  ossiform_test::writeFile(scratch / "input.bvh",
                           ossiform_test::readFile(ossiform_test::exampleMotion()));
  const ossiform_test::ProgramResult result = ossiform_test::runOssiformWithFileSizeLimit(
      {"--from", "input.bvh", "--nofilter", "--csv", ".", "data.csv", "all"}, 32 * 1024, scratch);
  for (const std::string& message :
       {std::string("\033[31mCould not write 300 rows of ./2d_data.csv: File too large\n"),
        std::string("\033[31mCould not write 300 rows of ./3d_data.csv: not written, as another "
                    "file of the dataset could not take its rows (File too large)\n"),
        std::string("Not written (lost to a failed write) : 300\n"),
        std::string("Used 0.00% of dataset\n")})
    EXPECT_NE(result.err.find(message), std::string::npos) << message << "\n" << result.err;
  for (const char* name : {"2d_data.csv", "3d_data.csv", "bvh_data.csv"}) {
    const std::string content = ossiform_test::readFile(scratch / name);
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 1) << name;
    EXPECT_EQ(content.back(), '\n') << name;
  }
  fs::remove_all(scratch);
}

// The training formats take a free name of their own at the end (data.1.npz
// when data.npz exists): on a full disk the files that were there keep their
// content and neither a new name nor a temporary file is left.
TEST(FullDisk, TheTrainingFormatsLeaveNoFileAndKeepTheOldOnes) {
  const fs::path scratch = ossiform_test::makeScratchDirectory("full-disk-formats");
  ossiform_test::writeFile(scratch / "input.bvh",
                           ossiform_test::readFile(ossiform_test::exampleMotion()));
  for (const char* name : {"data.coco.json", "data.npz"})
    ossiform_test::writeFile(scratch / name, kOldContent);
  const std::set<std::string> before = filesUnder(scratch);
  const ossiform_test::ProgramResult result = ossiform_test::runOssiformWithFileSizeLimit(
      {"--from", "input.bvh", "--nofilter", "--csv", ".", "data.csv", "2d", "--coco", "--npz"},
      32 * 1024, scratch);
  // Output that could not be written fails the run.
  EXPECT_EQ(result.status, 1) << result.err;
  for (const std::string& message : std::vector<std::string>{
           "Could not write ./data.coco.json: File too large",
           "Could not write ./data.npz: File too large",
           kBlock + "Error while writing the dataset.."})
    EXPECT_NE(result.err.find(message), std::string::npos) << message << "\n" << result.err;
  for (const char* name : {"data.coco.json", "data.npz"})
    EXPECT_EQ(ossiform_test::readFile(scratch / name), kOldContent) << name;
  std::set<std::string> added;
  for (const std::string& name : filesUnder(scratch))
    if (!before.count(name)) added.insert(name);
  // The CSV file and its camera file, which hold the header and the camera.
  EXPECT_EQ(added, (std::set<std::string>{"2d_data.csv", "data.csv.camera.json"}));
  fs::remove_all(scratch);
}

}  // namespace
