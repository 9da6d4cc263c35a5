/*
 * Checks how an output file is built under a hidden temporary name and then given its final one.
 * The path under test is create, write to the temporary path, then commit, either under the first
 * free numbered name or over a fixed target. The tests use real scratch directories and compare
 * the whole listing, so a temporary file left behind makes them fail.
 */
#include "MotionCaptureLoader/export/shardFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace ossiform_test;

namespace {

// Sorted because directory_iterator gives no fixed order; a name starting with '.' comes before
// the lettered ones.
std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ShardFile, NamesOfShardsAndOfTheDataset) {
  // Shard 0 carries no number; later ones put it between the base name and the whole extension.
  EXPECT_EQ(shardFileName("out", "data", ".npz", 0), "out/data.npz");
  EXPECT_EQ(shardFileName("out/", "data", ".coco.json", 2), "out/data.2.coco.json");
  EXPECT_EQ(shardFileName("", "data", ".npz", 1), "data.1.npz");
  EXPECT_EQ(datasetBaseName("data.csv"), "data");
  EXPECT_EQ(datasetBaseName("walk"), "walk");
  // Stripping the extension here would leave an empty base name, so the name stays whole.
  EXPECT_EQ(datasetBaseName(".csv"), ".csv");
  EXPECT_EQ(datasetBaseName("a.csv.txt"), "a.csv.txt");
}

TEST(ShardFile, AFileTakesTheFirstFreeNameAndNeverReplacesOne) {
  const fs::path dir = makeScratchDirectory("shard-free");
  writeFile(dir / "d.npz", "first");
  writeFile(dir / "d.1.npz", "second");
  shardFile file;
  ASSERT_EQ(shardFileCreate(file, (dir / "d.npz").string()), 1);
  writeFile(file.temporaryPath, "third");
  // Hidden until it is whole.
  EXPECT_EQ(entries(dir).size(), 3u);
  EXPECT_EQ(entries(dir)[0].front(), '.');
  // d.npz and d.1.npz are taken, so the search ends at number 2.
  ASSERT_EQ(shardFileCommitUnderFreeName(file, dir.string(), "d", ".npz"), 1);
  EXPECT_EQ(file.committedPath, (dir / "d.2.npz").string());
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"d.1.npz", "d.2.npz", "d.npz"}));
  EXPECT_EQ(readFile(dir / "d.npz"), "first");
  EXPECT_EQ(readFile(dir / "d.1.npz"), "second");
  EXPECT_EQ(readFile(dir / "d.2.npz"), "third");
  fs::remove_all(dir);
}

TEST(ShardFile, ReplacingRenamesOverTheTargetAndAFailureLeavesNothing) {
  const fs::path dir = makeScratchDirectory("shard-replace");
  writeFile(dir / "m.json", "old");
  {
    shardFile file;
    ASSERT_EQ(shardFileCreate(file, (dir / "m.json").string()), 1);
    writeFile(file.temporaryPath, "new");
    ASSERT_EQ(shardFileCommitReplacing(file, (dir / "m.json").string()), 1);
  }
  EXPECT_EQ(readFile(dir / "m.json"), "new");
  {
    shardFile file;
    ASSERT_EQ(shardFileCreate(file, (dir / "m.json").string()), 1);
    // A directory cannot be renamed over by a file.
    fs::create_directory(dir / "sub");
    EXPECT_EQ(shardFileCommitReplacing(file, (dir / "sub").string()), 0);
    EXPECT_TRUE(file.temporaryPath.empty());
  }
  {
    // Leaving the scope has to remove the temporary file, as the listing below shows.
    shardFile file;  // dropped uncommitted
    ASSERT_EQ(shardFileCreate(file, (dir / "m.json").string()), 1);
  }
  EXPECT_EQ(entries(dir), (std::vector<std::string>{"m.json", "sub"}));
  shardFile missing;
  EXPECT_EQ(shardFileCreate(missing, (dir / "no" / "m.json").string()), 0);
  EXPECT_EQ(errno, ENOENT);
  fs::remove_all(dir);
}

}  // namespace
