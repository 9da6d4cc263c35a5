// The files of a dataset held by a run whose rows may still be taken back: an
// existing file is locked from its header step on and cut back to its size
// then; a new one has no name until the commit; the commit names the new
// files only while every name is still free.
#include "MotionCaptureLoader/export/csvDatasetHold.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace ossiform_test;

namespace {

// Appends `text` through a descriptor of the held file, as the writer does.
void appendHeld(const csvDatasetHold& hold, unsigned int k, const std::string& text) {
  const int descriptor = ::fcntl(csvDatasetHoldDescriptor(hold, k), F_DUPFD_CLOEXEC, 0);
  ASSERT_GE(descriptor, 0);
  ASSERT_EQ(::write(descriptor, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(descriptor);
}

// Whether another open file of `path` can take the writers' lock now.
bool lockFreeFor(const fs::path& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return false;
  const bool free = ::flock(descriptor, LOCK_EX | LOCK_NB) == 0;
  ::close(descriptor);
  return free;
}

TEST(CsvDatasetHold, AnExistingFileIsLockedAndCutBackToItsSizeAtTheStart) {
  const fs::path folder = makeScratchDirectory("hold-existing");
  const fs::path file = folder / "3d_d.csv";
  writeFile(file, "a,b\n1,2\n");
  {
    csvDatasetHold hold;
    ASSERT_TRUE(csvDatasetHoldExisting(hold, 1, file.string()));
    EXPECT_FALSE(lockFreeFor(file));
    appendHeld(hold, 1, "3,4\n5,6\n");
    EXPECT_EQ(readFile(file), "a,b\n1,2\n3,4\n5,6\n");
    csvDatasetHoldTakeBack(hold);
    EXPECT_EQ(readFile(file), "a,b\n1,2\n");
    EXPECT_TRUE(lockFreeFor(file));
  }
  {
    csvDatasetHold hold;
    ASSERT_TRUE(csvDatasetHoldExisting(hold, 1, file.string()));
    appendHeld(hold, 1, "7,8\n");
    EXPECT_TRUE(csvDatasetHoldCommit(hold));
    EXPECT_TRUE(lockFreeFor(file));
  }
  EXPECT_EQ(readFile(file), "a,b\n1,2\n7,8\n");
  {
    // A hold that is neither committed nor taken back takes back as it ends.
    csvDatasetHold hold;
    ASSERT_TRUE(csvDatasetHoldExisting(hold, 1, file.string()));
    appendHeld(hold, 1, "9,9\n");
  }
  EXPECT_EQ(readFile(file), "a,b\n1,2\n7,8\n");
  fs::remove_all(folder);
}

TEST(CsvDatasetHold, NewFilesHaveNoNameUntilTheCommit) {
  const fs::path folder = makeScratchDirectory("hold-new");
  const fs::path names[2] = {folder / "2d_d.csv", folder / "3d_d.csv"};
  {
    csvDatasetHold hold;
    ASSERT_TRUE(csvDatasetHoldCreate(hold, 0, names[0].string(), "x\n"));
    appendHeld(hold, 0, "1\n");
    EXPECT_FALSE(fs::exists(names[0]));
    csvDatasetHoldTakeBack(hold);
    EXPECT_TRUE(fs::is_empty(folder));
  }
  {
    csvDatasetHold hold;
    ASSERT_TRUE(csvDatasetHoldCreate(hold, 0, names[0].string(), "x\n"));
    ASSERT_TRUE(csvDatasetHoldCreate(hold, 1, names[1].string(), "y\n"));
    appendHeld(hold, 0, "1\n");
    appendHeld(hold, 1, "2\n");
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_TRUE(csvDatasetHoldCommit(hold));
  }
  EXPECT_EQ(readFile(names[0]), "x\n1\n");
  EXPECT_EQ(readFile(names[1]), "y\n2\n");
  fs::remove_all(folder);
}

// Another run made the second file while this one held its rows: the commit
// fails, the other run's file is left alone, and the first file, named
// already, is cut back to its header (another run appending to it would have
// waited for its lock, and appends after it).
TEST(CsvDatasetHold, ACommitWhoseNameWasTakenTakesEverythingBack) {
  const fs::path folder = makeScratchDirectory("hold-taken");
  const fs::path names[2] = {folder / "2d_d.csv", folder / "3d_d.csv"};
  csvDatasetHold hold;
  ASSERT_TRUE(csvDatasetHoldCreate(hold, 0, names[0].string(), "x\n"));
  ASSERT_TRUE(csvDatasetHoldCreate(hold, 1, names[1].string(), "y\n"));
  appendHeld(hold, 0, "1\n");
  appendHeld(hold, 1, "2\n");
  writeFile(names[1], "y\nother\n");
  EXPECT_FALSE(csvDatasetHoldCommit(hold));
  EXPECT_EQ(readFile(names[0]), "x\n");
  EXPECT_EQ(readFile(names[1]), "y\nother\n");
  EXPECT_TRUE(lockFreeFor(names[0]));
  fs::remove_all(folder);
}

}  // namespace
