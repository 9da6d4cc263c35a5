// Reading a whole file, a pipe or standard input into memory: every byte,
// the size bound, and the typed reason of each failure.
#include "MotionCaptureLoader/import/bvhFileBytes.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "MotionCaptureLoader/import/bvh_load.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::string textOf(const BVHFileBytes& file) { return std::string(file.bytes().data(), file.size); }

// 300,000 bytes of varied text: more than a pipe holds at once and more than
// the first block of a pipe's buffer, so the buffer grows several times.
std::string largeText() {
  std::string text;
  for (int i = 0; text.size() < 300000; i++) text += std::to_string(i * 7919) + (i % 13 ? " " : "\n");
  return text;
}

TEST(BVHFileBytes, ARegularFileIsReadWhole) {
  const fs::path dir = ossiform_test::makeScratchDirectory("bytes-file");
  const std::string text = largeText();
  ossiform_test::writeFile(dir / "large.bvh", text);
  ossiform_test::writeFile(dir / "empty.bvh", "");
  BVHFileBytes file;
  BVH_LoadStatus status;
  ASSERT_EQ(bvh_readWholeFile((dir / "large.bvh").c_str(), &file, &status), 1);
  EXPECT_EQ(textOf(file), text);
  EXPECT_EQ(status.failure, BVH_LOAD_SUCCEEDED);
  ASSERT_EQ(bvh_readWholeFile((dir / "empty.bvh").c_str(), &file, &status), 1);
  EXPECT_EQ(file.size, 0u);
  fs::remove_all(dir);
}

// A regular file read from its start is mapped, not copied; one read from
// elsewhere is read from there. A file that fills its last page to the end,
// its last number without a line feed, loads as the same text from memory:
// nothing is read past the file's last byte.
TEST(BVHFileBytes, ARegularFileIsMappedAndReadToItsLastByteOnly) {
  const fs::path dir = ossiform_test::makeScratchDirectory("bytes-mapped");
  const long page = sysconf(_SC_PAGESIZE);
  ASSERT_GT(page, 0);
  std::string text =
      "HIERARCHY\nROOT hip\n{\n  OFFSET 0 0 0\n  CHANNELS 3 Xposition Yposition Zposition\n"
      "  End Site\n  {\n    OFFSET 0 1 0\n  }\n}\nMOTION\nFrames: 100000\nFrame Time: 0.04\n";
  const std::size_t size = static_cast<std::size_t>(page) * 80;
  for (unsigned int i = 0; text.size() + 40 < size; i++) {
    text.append(std::to_string(i)).append(".25 -").append(std::to_string(i % 977));
    text.append(".5 ").append(std::to_string(i % 31)).append("\n");
  }
  // The last frame line: blanks up to the page's end, then 1 2 7.
  text.append(size - text.size() - 5, ' ').append("1 2 7");
  ASSERT_EQ(text.size() % static_cast<std::size_t>(page), 0u);
  ossiform_test::writeFile(dir / "pages.bvh", text);

  BVHFileBytes file;
  BVH_LoadStatus status;
  ASSERT_EQ(bvh_readWholeFile((dir / "pages.bvh").c_str(), &file, &status), 1);
  EXPECT_TRUE(file.mapping.mapped());
  EXPECT_EQ(textOf(file), text);

  const int descriptor = open((dir / "pages.bvh").c_str(), O_RDONLY);
  ASSERT_GE(descriptor, 0);
  ASSERT_EQ(lseek(descriptor, 10, SEEK_SET), 10);
  ASSERT_EQ(bvh_readWholeDescriptor(descriptor, &file, &status), 1);
  close(descriptor);
  EXPECT_FALSE(file.mapping.mapped());
  EXPECT_EQ(textOf(file), text.substr(10));

  for (const unsigned int threads : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    BVH_MotionCapture fromFile;
    BVH_MotionCapture fromMemory;
    testing::internal::CaptureStderr();
    const int loaded = bvh_loadBVH((dir / "pages.bvh").c_str(), &fromFile, 1.0f, nullptr, false, threads);
    const int read = bvh_loadBVHFromMemory(text, &fromMemory, 1.0f, nullptr, false, threads);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(loaded, 1);
    EXPECT_EQ(read, 1);
    EXPECT_EQ(fromFile.numberOfFramesEncountered, fromMemory.numberOfFramesEncountered);
    ASSERT_EQ(fromFile.motionValues, fromMemory.motionValues);
    // The last value of the last frame line is the file's last byte.
    const std::size_t last = 3 * (fromFile.numberOfFramesEncountered - 1) + 2;
    EXPECT_EQ(fromFile.motionValues[last], 7.0f);
    bvh_free(&fromFile);
    bvh_free(&fromMemory);
  }
  fs::remove_all(dir);
}

TEST(BVHFileBytes, APipeIsReadToItsEnd) {
  const std::string text = largeText();
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    close(channel[0]);
    std::size_t written = 0;
    while (written < text.size()) {
      const ssize_t n = write(channel[1], text.data() + written, text.size() - written);
      if (n <= 0) _exit(1);
      written += static_cast<std::size_t>(n);
    }
    _exit(0);
  }
  close(channel[1]);
  BVHFileBytes file;
  BVH_LoadStatus status;
  EXPECT_EQ(bvh_readWholeDescriptor(channel[0], &file, &status), 1);
  close(channel[0]);
  int writerStatus = 0;
  ASSERT_EQ(waitpid(writer, &writerStatus, 0), writer);
  EXPECT_TRUE(WIFEXITED(writerStatus) && WEXITSTATUS(writerStatus) == 0);
  EXPECT_EQ(textOf(file), text);
}

TEST(BVHFileBytes, TheSizeLimitHoldsForFilesAndPipes) {
  const fs::path dir = ossiform_test::makeScratchDirectory("bytes-limit");
  ossiform_test::writeFile(dir / "hundred.bvh", std::string(100, 'x'));
  BVHFileBytes file;
  BVH_LoadStatus status;
  EXPECT_EQ(bvh_readWholeFile((dir / "hundred.bvh").c_str(), &file, &status, 100), 1);
  EXPECT_EQ(file.size, 100u);
  EXPECT_EQ(bvh_readWholeFile((dir / "hundred.bvh").c_str(), &file, &status, 99), 0);
  EXPECT_EQ(status.failure, BVH_LOAD_TOO_LARGE);
  EXPECT_EQ(bvh_loadFailureText(status), "too large: the file holds more than the 99 bytes a load reads");

  // A pipe tells no size: the limit is found while reading.
  int channel[2];
  ASSERT_EQ(pipe(channel), 0);
  ASSERT_EQ(write(channel[1], std::string(100, 'y').data(), 100), 100);
  close(channel[1]);
  EXPECT_EQ(bvh_readWholeDescriptor(channel[0], &file, &status, 99), 0);
  close(channel[0]);
  EXPECT_EQ(status.failure, BVH_LOAD_TOO_LARGE);
  fs::remove_all(dir);
}

TEST(BVHFileBytes, EachFailureHasItsReason) {
  const fs::path dir = ossiform_test::makeScratchDirectory("bytes-reasons");
  ossiform_test::writeFile(dir / "plain.bvh", "HIERARCHY\n");
  struct Case {
    fs::path path;
    BVH_LoadFailure failure;
    int systemError;
    const char* text;
  };
  const Case cases[] = {
      {dir / "missing.bvh", BVH_LOAD_NOT_FOUND, ENOENT, "No such file or directory"},
      {dir / "plain.bvh" / "inside.bvh", BVH_LOAD_NOT_FOUND, ENOTDIR, "Not a directory"},
      {dir, BVH_LOAD_NOT_READABLE, EISDIR, "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.string());
    BVHFileBytes file;
    BVH_LoadStatus status;
    EXPECT_EQ(bvh_readWholeFile(c.path.c_str(), &file, &status), 0);
    EXPECT_EQ(status.failure, c.failure);
    EXPECT_EQ(status.systemError, c.systemError);
    EXPECT_EQ(bvh_loadFailureText(status), c.text);
  }
  fs::remove_all(dir);
}

// The check of a file without read permission. Run as root, where every file
// is readable, it runs in a child process that has given up root for the
// unprivileged user 65534 ("nobody").
int unreadableFileIsRefused(const fs::path& path) {
  BVHFileBytes file;
  BVH_LoadStatus status;
  const bool refused = bvh_readWholeFile(path.c_str(), &file, &status) == 0 &&
                       status.failure == BVH_LOAD_NOT_READABLE &&
                       bvh_loadFailureText(status) == "Permission denied";
  return refused ? 0 : 1;
}

TEST(BVHFileBytes, AFileWithoutReadPermissionIsNotReadable) {
  const fs::path dir = ossiform_test::makeScratchDirectory("bytes-permission");
  const fs::path path = dir / "locked.bvh";
  ossiform_test::writeFile(path, "HIERARCHY\n");
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  if (geteuid() != 0) {
    EXPECT_EQ(unreadableFileIsRefused(path), 0);
    fs::remove_all(dir);
    return;
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(unreadableFileIsRefused(path));
  }
  int childStatus = 0;
  ASSERT_EQ(waitpid(child, &childStatus, 0), child);
  fs::remove_all(dir);
  ASSERT_TRUE(WIFEXITED(childStatus));
  if (WEXITSTATUS(childStatus) == 2)
    GTEST_SKIP() << "running as root without the right to become user 65534: a file without read "
                    "permission stays readable, so there is no unreadable file to test";
  EXPECT_EQ(WEXITSTATUS(childStatus), 0) << "an unreadable file was read or gave another reason";
}

}  // namespace
