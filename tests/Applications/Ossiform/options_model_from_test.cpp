// --from as users run it: loading from standard input through a pipe and a
// redirected file ("-" and /dev/stdin), and the line that names the file and
// the reason after a failed load.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// How the program's standard input is given.
enum class Input { pipe, redirectedFile };

// Runs the program in `dir` with `text` on standard input, through a pipe or
// from a file, as `cat file | ossiform ...` and `ossiform ... < file` do.
ossiform_test::ProgramResult runWithInput(const std::vector<std::string>& words, const std::string& text,
                                          Input input, const fs::path& dir) {
  const fs::path inputPath = dir / "input.txt";
  const fs::path outPath = dir / "stdout.txt";
  const fs::path errPath = dir / "stderr.txt";
  ossiform_test::writeFile(inputPath, text);
  std::vector<std::string> storage = {OSSIFORM_BINARY};
  storage.insert(storage.end(), words.begin(), words.end());
  std::vector<char*> argv;
  for (std::string& word : storage) argv.push_back(word.data());
  argv.push_back(nullptr);

  int channel[2] = {-1, -1};
  if (input == Input::pipe && pipe(channel) != 0) return {};
  const pid_t child = fork();
  if (child < 0) return {};
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    int in = -1;
    if (input == Input::pipe) {
      close(channel[1]);
      in = channel[0];
    } else {
      in = open(inputPath.c_str(), O_RDONLY);
    }
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (input == Input::pipe) {
    close(channel[0]);
    std::size_t written = 0;
    while (written < text.size()) {
      const ssize_t n = write(channel[1], text.data() + written, text.size() - written);
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    close(channel[1]);
  }
  int status = 0;
  ossiform_test::ProgramResult result;
  if (waitpid(child, &status, 0) != child) return result;
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = ossiform_test::readFile(outPath);
  result.err = ossiform_test::readFile(errPath);
  return result;
}

TEST(FromStandardInput, PipesAndRedirectedFilesLoadAsTheFileDoes) {
  const fs::path dir = ossiform_test::makeScratchDirectory("from-stdin");
  const std::string example = ossiform_test::readFile(ossiform_test::exampleMotion());
  ASSERT_FALSE(example.empty());
  // The shipped example is larger than a pipe holds at once (64 KiB).
  ASSERT_GT(example.size(), 65536u);
  const ossiform_test::ProgramResult fromFile =
      ossiform_test::runOssiform({"--from", ossiform_test::exampleMotion().string(), "--print"});
  ASSERT_EQ(fromFile.status, 0);
  ASSERT_NE(fromFile.out.find("Loaded motion frames : 300 \n"), std::string::npos);

  struct Case {
    const char* name;
    const char* word;
    Input input;
  };
  const Case cases[] = {
      {"- through a pipe", "-", Input::pipe},
      {"- from a redirected file", "-", Input::redirectedFile},
      {"/dev/stdin through a pipe", "/dev/stdin", Input::pipe},
      {"/dev/stdin from a redirected file", "/dev/stdin", Input::redirectedFile},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ossiform_test::ProgramResult result =
        runWithInput({"--from", c.word, "--print"}, example, c.input, dir);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, fromFile.out);
    EXPECT_EQ(result.err, fromFile.err);
  }

  // An empty standard input is not a BVH text.
  const ossiform_test::ProgramResult empty = runWithInput({"--from", "-"}, "", Input::pipe, dir);
  EXPECT_EQ(empty.status, 1);
  EXPECT_TRUE(empty.err.ends_with("standard input: not a BVH file: no HIERARCHY line\n")) << empty.err;
  fs::remove_all(dir);
}

// The last line of a failed --from: the file and why, after every other
// message of the load, with and without --haltonerror.
TEST(FromFailureReason, EachReasonFollowsTheMessagesOfTheLoad) {
  const fs::path dir = ossiform_test::makeScratchDirectory("from-reasons");
  ossiform_test::writeFile(dir / "notes.txt", "Shopping list\neggs\n");
  ossiform_test::writeFile(dir / "braces.bvh",
                           "HIERARCHY\nROOT a\n{\nCHANNELS 3 Xposition Yposition Zposition\n"
                           "JOINT b\n{\n}\nMOTION\nFrames: 1\nFrame Time: 1\n1 2 3\n");
  ossiform_test::writeFile(dir / "huge.bvh",
                           "HIERARCHY\nROOT a\n{\nCHANNELS 3 Xposition Yposition Zposition\n}\n"
                           "MOTION\nFrames: 1000000000\nFrame Time: 1\n1 2 3\n");
  fs::create_directory(dir / "folder.bvh");
  // A load that read no joint leaves the renaming that follows it a hierarchy
  // to complain about; one that read joints renames them silently, so the
  // error block comes right before the reason.
  struct Case {
    const char* file;
    bool readJoints;
    std::string reason;
  };
  const Case cases[] = {
      {"nosuch.bvh", false, "nosuch.bvh: No such file or directory\n"},
      {"folder.bvh", false, "folder.bvh: Is a directory\n"},
      {"notes.txt", false, "notes.txt: not a BVH file: no HIERARCHY line\n"},
      {"braces.bvh", true,
       "braces.bvh: malformed at line 11: the hierarchy ends without 1 of its closing braces\n"},
      {"huge.bvh", true,
       "huge.bvh: too large: the motion declares 1000000000 frames of 3 values (12000000000 "
       "bytes), more than the 20 bytes after its Frames line can hold\n"},
  };
  const std::string renamingNothing = "Cannot rename joints of empty bvh hierarchy\n";
  const std::string block =
      "\033[31m=======================================\n"
      "=======================================\n"
      "Encountered error during procedure Error loading bvh file.. \n"
      "=======================================\n"
      "=======================================\n\033[0m";
  const std::string halting = "\033[31mHalting because of --haltonerror switch\n\033[0m";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const ossiform_test::ProgramResult goesOn = ossiform_test::runOssiform({"--from", c.file}, dir);
    EXPECT_EQ(goesOn.status, 1);
    EXPECT_TRUE(goesOn.err.ends_with(block + (c.readJoints ? "" : renamingNothing) + c.reason))
        << goesOn.err;

    const ossiform_test::ProgramResult halts =
        ossiform_test::runOssiform({"--haltonerror", "--from", c.file, "--print"}, dir);
    EXPECT_EQ(halts.status, 1);
    EXPECT_EQ(halts.out, "");
    EXPECT_TRUE(halts.err.ends_with(block + halting + c.reason)) << halts.err;
  }
  // A load that succeeds adds nothing.
  const ossiform_test::ProgramResult loaded =
      ossiform_test::runOssiform({"--from", ossiform_test::exampleMotion().string()});
  EXPECT_EQ(loaded.status, 0);
  EXPECT_EQ(loaded.err.find(".bvh: "), std::string::npos) << loaded.err;
  fs::remove_all(dir);
}

// An unreadable file, tested where permissions bind: as root they do not.
TEST(FromFailureReason, AnUnreadableFileIsNamedWithItsReason) {
  const fs::path dir = ossiform_test::makeScratchDirectory("from-unreadable");
  ossiform_test::writeFile(dir / "locked.bvh", ossiform_test::readFile(ossiform_test::exampleMotion()));
  ASSERT_EQ(chmod((dir / "locked.bvh").c_str(), 0), 0);
  if (access((dir / "locked.bvh").c_str(), R_OK) == 0) {
    fs::remove_all(dir);
    GTEST_SKIP() << "running as root: a file without read permission is still readable "
                    "(the reader's own test checks this case as an unprivileged user)";
  }
  const ossiform_test::ProgramResult result = ossiform_test::runOssiform({"--from", "locked.bvh"}, dir);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.err.ends_with("locked.bvh: Permission denied\n")) << result.err;
  fs::remove_all(dir);
}

}  // namespace
