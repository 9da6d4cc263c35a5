/*
 * Checks that a file is written completely or not at all. Content goes to a temporary file beside
 * the target, and only a successful commit puts it under the target's name, so a failed or
 * abandoned write leaves the old file. Devices, open descriptors and files in a locked directory
 * are written in place instead. The tests compare the content, the permissions or inode where they
 * matter, and the directory listing, in which a forgotten temporary file would show up. Cases that
 * need a size limit or another user run their body through a helper and judge it by the integer it
 * returns.
 */
#include "MotionCaptureLoader/export/atomicFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace ossiform_test;

namespace {

// Sorted because directory_iterator gives the entries in no particular order, and the tests
// compare whole lists.
std::vector<std::string> directoryEntries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Much longer than the 4096 bytes that the failing cases allow, so writing it under that limit
// cannot succeed.
const std::string bigText(100000, 'x');

TEST(AtomicFile, CreatesANewFileWithExactlyWhatWasWritten) {
  const fs::path dir = makeScratchDirectory("atomic-new");
  const fs::path target = dir / "out.txt";
  AtomicFile file;
  ASSERT_EQ(atomicFileOpen(&file, target.c_str()), 1);
  EXPECT_FALSE(fs::exists(target));  // nothing visible until the commit
  ASSERT_EQ(atomicFileWrite(&file, "first "), 1);
  // Text printed to the stream and text passed to atomicFileWrite have to come out in the order of
  // the calls.
  fprintf(atomicFileStream(&file), "%s %d\n", "second", 2);
  ASSERT_EQ(atomicFileWrite(&file, bigText), 1);
  ASSERT_EQ(atomicFileCommit(&file), 1);
  EXPECT_EQ(readFile(target), "first second 2\n" + bigText);
  EXPECT_EQ(directoryEntries(dir), std::vector<std::string>{"out.txt"});
  fs::remove_all(dir);
}

TEST(AtomicFile, ReplacesAnExistingFileAndKeepsItsPermissions) {
  const fs::path dir = makeScratchDirectory("atomic-replace");
  const fs::path target = dir / "out.txt";
  // The old text is longer than the new one, so a write that did not drop the old content would
  // leave a tail behind.
  writeFile(target, "old content that is longer than the new one\n");
  ASSERT_EQ(chmod(target.c_str(), 0640), 0);
  ASSERT_EQ(atomicFileWriteWhole(target.c_str(), "new\n"), 1);
  EXPECT_EQ(readFile(target), "new\n");
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  // The mask removes the file type from st_mode and keeps the permission bits together with the
  // set-id and sticky bits.
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(directoryEntries(dir), std::vector<std::string>{"out.txt"});
  fs::remove_all(dir);
}

TEST(AtomicFile, ReplacesTheFileASymbolicLinkNamesAndKeepsTheLink) {
  const fs::path dir = makeScratchDirectory("atomic-link");
  writeFile(dir / "real.txt", "old\n");
  // The link's text is relative and is resolved from the directory that holds the link, not from
  // the working directory.
  fs::create_symlink("real.txt", dir / "link.txt");
  ASSERT_EQ(atomicFileWriteWhole((dir / "link.txt").c_str(), "new\n"), 1);
  EXPECT_TRUE(fs::is_symlink(dir / "link.txt"));
  EXPECT_EQ(readFile(dir / "real.txt"), "new\n");
  EXPECT_EQ(directoryEntries(dir), (std::vector<std::string>{"link.txt", "real.txt"}));
  fs::remove_all(dir);
}

// The file a link names is replaced like any other regular file: a write
// that fails (a full disk) leaves it as it was, one that succeeds keeps its
// permissions, and the link, near or far along a chain, stays a link.
TEST(AtomicFile, AFailedWriteThroughALinkLeavesTheFileItNames) {
  const fs::path dir = makeScratchDirectory("atomic-link-full");
  fs::create_directories(dir / "data");
  writeFile(dir / "data/real.txt", "old\n");
  ASSERT_EQ(chmod((dir / "data/real.txt").c_str(), 0640), 0);
  fs::create_symlink("data/real.txt", dir / "near.txt");
  // far.txt names near.txt, which names data/real.txt, so the second pass has to follow two links
  // into another directory.
  fs::create_symlink("near.txt", dir / "far.txt");
  for (const char* link : {"near.txt", "far.txt"}) {
    SCOPED_TRACE(link);
    const fs::path path = dir / link;
    const int failed = runWithFileSizeLimit(4096, [&] {
      return atomicFileWriteWhole(path.c_str(), bigText);
    });
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(readFile(dir / "data/real.txt"), "old\n");
    // The listing is taken where the real file lives, to show that the failed write left no
    // temporary file beside it.
    EXPECT_EQ(directoryEntries(dir / "data"), std::vector<std::string>{"real.txt"});

    // The content is the link's own name, so text left over from the other pass could not match
    // it.
    EXPECT_EQ(atomicFileWriteWhole(path.c_str(), std::string(link) + "\n"), 1);
    EXPECT_EQ(readFile(dir / "data/real.txt"), std::string(link) + "\n");
    EXPECT_TRUE(fs::is_symlink(dir / "near.txt"));
    EXPECT_TRUE(fs::is_symlink(dir / "far.txt"));
    struct stat info {};
    ASSERT_EQ(stat((dir / "data/real.txt").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(directoryEntries(dir / "data"), std::vector<std::string>{"real.txt"});
    // Puts the old content back, because the next pass expects to find it after its failed write.
    ASSERT_EQ(atomicFileWriteWhole(path.c_str(), "old\n"), 1);
  }
  fs::remove_all(dir);
}

TEST(AtomicFile, RefusesTargetsThatCannotBeCreated) {
  const fs::path dir = makeScratchDirectory("atomic-refuse");
  const std::string cases[] = {(dir / "missing" / "out.txt").string(), dir.string(),
                               dir.string() + "/", ""};
  for (const std::string& path : cases) {
    AtomicFile file;
    EXPECT_EQ(atomicFileOpen(&file, path.c_str()), 0) << path;
    // After a refused open, writing and committing must also return 0, so a caller may check the
    // commit alone.
    EXPECT_EQ(atomicFileWrite(&file, "x"), 0) << path;
    EXPECT_EQ(atomicFileCommit(&file), 0) << path;
  }
  EXPECT_TRUE(directoryEntries(dir).empty());
  fs::remove_all(dir);
}

TEST(AtomicFile, LeavesAReadOnlyFileAlone) {
  const fs::path dir = makeScratchDirectory("atomic-readonly");
  const fs::path target = dir / "out.txt";
  writeFile(target, "old\n");
  ASSERT_EQ(chmod(target.c_str(), 0444), 0);
  // The directory stays writable, so only the file's own permission refuses.
  ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  const int result = [&] {
    if (geteuid() != 0) return atomicFileWriteWhole(target.c_str(), "new\n");
    // The superuser may write every file: try it as an ordinary user.
    const pid_t child = fork();
    if (child == 0) {
      // The group is changed first, because once the user id is given up the process may no longer
      // change its group. Code 20 differs from both results of the write, so a failed switch is
      // not taken for the expected refusal.
      if (setgid(65534) != 0 || setuid(65534) != 0) _exit(20);
      // _exit skips the exit handlers and the flushing of stream buffers that the child copied
      // from the test program.
      _exit(atomicFileWriteWhole(target.c_str(), "new\n"));
    }
    // A fork that failed reads as a program that could not be started.
    int status = child > 0 ? 0 : 127 << 8;
    // A signal can interrupt waitpid before the child has ended, so the wait is repeated for
    // EINTR.
    while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal gives -1, which fails the check for 0 instead of passing as a
    // refusal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(readFile(target), "old\n");
  EXPECT_EQ(directoryEntries(dir), std::vector<std::string>{"out.txt"});
  fs::remove_all(dir);
}

TEST(AtomicFile, AnUncommittedFileLeavesTheTargetUntouched) {
  const fs::path dir = makeScratchDirectory("atomic-discard");
  const fs::path target = dir / "out.txt";
  writeFile(target, "old\n");
  {
    // The inner block ends this object's life without a commit, and its destructor has to remove
    // the temporary file.
    AtomicFile file;
    ASSERT_EQ(atomicFileOpen(&file, target.c_str()), 1);
    ASSERT_EQ(atomicFileWrite(&file, "half of a new"), 1);
    EXPECT_EQ(directoryEntries(dir).size(), 2u);  // the target and the temporary file
  }
  EXPECT_EQ(readFile(target), "old\n");
  EXPECT_EQ(directoryEntries(dir), std::vector<std::string>{"out.txt"});
  fs::remove_all(dir);
}

// A full disk, imitated by a file size limit: the write fails part-way, the
// commit reports it, the old file stays and no temporary file is left.
TEST(AtomicFile, AFailedWriteIsReportedAndLeavesTheOldFile) {
  const fs::path dir = makeScratchDirectory("atomic-full");
  const fs::path target = dir / "out.txt";
  writeFile(target, "old\n");
  for (const bool throughStream : {false, true}) {
    SCOPED_TRACE(throughStream ? "fprintf" : "atomicFileWrite");
    const int result = runWithFileSizeLimit(4096, [&] {
      AtomicFile file;
      // An open that fails returns 10, so it cannot be mistaken for the 0 expected from the
      // commit.
      if (!atomicFileOpen(&file, target.c_str())) return 10;
      // Neither branch looks at the result of its write, so the commit alone has to report the
      // earlier failure.
      if (throughStream) fprintf(atomicFileStream(&file), "%s", bigText.c_str());
      else atomicFileWrite(&file, bigText);
      return atomicFileCommit(&file);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(readFile(target), "old\n");
    EXPECT_EQ(directoryEntries(dir), std::vector<std::string>{"out.txt"});
  }
  // The same writes succeed below the limit.
  EXPECT_EQ(runWithFileSizeLimit(bigText.size() + 100,
                                 [&] { return atomicFileWriteWhole(target.c_str(), bigText); }),
            1);
  EXPECT_EQ(readFile(target), bigText);
  fs::remove_all(dir);
}

TEST(AtomicFile, WritesDevicesInPlaceAndReportsTheirErrors) {
  if (fs::exists("/dev/null")) {
    EXPECT_EQ(atomicFileWriteWhole("/dev/null", bigText), 1);
  }
  // /dev/full accepts being opened and fails each write with a "no space" error, so the failure
  // appears only once data reaches the device. It is not present on every system, hence the check.
  if (fs::exists("/dev/full")) {
    EXPECT_EQ(atomicFileWriteWhole("/dev/full", bigText), 0);
  }
}

// Runs `body` in a child process as an ordinary user (the superuser may write
// anything, so permission cases need one); the child's result, or -1.
int runAsOrdinaryUser(uid_t user, gid_t group, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    // Only the superuser switches; anyone else runs the body under the current user, whatever ids
    // were passed. Code 120 marks a failed switch, which the caller can tell from the body's
    // result.
    if (geteuid() == 0 && (setgid(group) != 0 || setuid(user) != 0)) _exit(120);
    _exit(body());
  }
  // In a wait status the exit code sits in the second byte, so 127 << 8 reads as a normal exit
  // with code 127.
  int status = child > 0 ? 0 : 127 << 8;
  while (child > 0 && waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Uses lstat, so for a link it gives the link's own inode. A file written in place keeps its
// number and a replaced one gets another; 0 means the path could not be examined.
ino_t inodeOf(const fs::path& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST(AtomicFile, StandardOutputRedirectedToAFileLosesNoLine) {
  const fs::path dir = makeScratchDirectory("atomic-stdout");
  const fs::path output = dir / "output.txt";
  const int result = runWithFileSizeLimit(std::uint64_t{1} << 30, [&] {
    const int descriptor = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // From here standard output shares the file and its position with the opened descriptor.
    if (descriptor < 0 || dup2(descriptor, STDOUT_FILENO) < 0) return 10;
    std::printf("before\n");  // still in the stream's buffer
    // "before" is still buffered, so the stream has to be flushed ahead of this write or "middle"
    // would reach the file first.
    const int written = atomicFileWriteWhole("/dev/stdout", "middle\n");
    std::printf("after\n");
    std::fflush(stdout);
    return written;
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(readFile(output), "before\nmiddle\nafter\n");
  EXPECT_EQ(directoryEntries(dir), std::vector<std::string>{"output.txt"});
  fs::remove_all(dir);
}

// `--bvh /dev/fd/3 3>log` as a shell runs it: the descriptor's file gets the
// content at the descriptor's position, after what was written through it
// before, and what follows goes after it.
TEST(AtomicFile, ADescriptorNamedByPathIsWrittenAtItsPosition) {
  const fs::path dir = makeScratchDirectory("atomic-descriptor");
  const fs::path output = dir / "log.txt";
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    SCOPED_TRACE(prefix);
    // O_TRUNC empties the file left by the previous pass, so both prefixes start alike.
    const int descriptor = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(write(descriptor, "before\n", 7), 7);
    const std::string path = prefix + std::to_string(descriptor);
    EXPECT_EQ(atomicFileWriteWhole(path.c_str(), "middle\n"), 1);
    // The position is shared: 7 bytes of "before" and 7 of "middle" put this write at offset 14.
    // Had the path been written through a position of its own, this line would land at offset 7,
    // over "middle".
    EXPECT_EQ(write(descriptor, "after\n", 6), 6);
    close(descriptor);
    EXPECT_EQ(readFile(output), "before\nmiddle\nafter\n");
    EXPECT_EQ(directoryEntries(dir), std::vector<std::string>{"log.txt"});
  }
  fs::remove_all(dir);
}

TEST(AtomicFile, AWritableFileInADirectoryThatIsNotWritableIsWrittenInPlace) {
  const fs::path dir = makeScratchDirectory("atomic-locked-dir");
  const fs::path target = dir / "out.txt";
  writeFile(target, "old content, longer than the new one\n");
  // Run by the superuser, the test hands the file to user 65534 and writes as that user; otherwise
  // the current user already owns it.
  const uid_t user = geteuid() == 0 ? 65534 : geteuid();
  const gid_t group = geteuid() == 0 ? 65534 : getegid();
  if (geteuid() == 0) {
    ASSERT_EQ(chown(target.c_str(), user, group), 0);
  }
  ASSERT_EQ(chmod(target.c_str(), 0644), 0);
  // Without write permission on the directory no temporary file can be created or renamed there,
  // which leaves writing in place as the only way.
  ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
  const ino_t before = inodeOf(target);
  const int result = runAsOrdinaryUser(user, group, [&] {
    return atomicFileWriteWhole(target.c_str(), "new\n");
  });
  ASSERT_NE(result, 120) << "could not become an ordinary user";
  EXPECT_EQ(result, 1);
  EXPECT_EQ(readFile(target), "new\n");
  EXPECT_EQ(inodeOf(target), before);
  EXPECT_EQ(directoryEntries(dir), std::vector<std::string>{"out.txt"});
  // Gives the write permission back, since an ordinary user could not remove the file from the
  // directory otherwise.
  chmod(dir.c_str(), 0755);
  fs::remove_all(dir);
}

TEST(AtomicFile, AReplacedFileKeepsItsOwnerAndGroup) {
  if (geteuid() != 0)
    GTEST_SKIP() << "only the superuser can give a new file another user's owner and group";
  const fs::path dir = makeScratchDirectory("atomic-owner");
  const fs::path target = dir / "out.txt";
  writeFile(target, "old\n");
  ASSERT_EQ(chown(target.c_str(), 65534, 65534), 0);
  // An unusual mode, readable by others but not by the group, which a newly created file would
  // hardly get by itself.
  ASSERT_EQ(chmod(target.c_str(), 0604), 0);
  const ino_t before = inodeOf(target);
  ASSERT_EQ(atomicFileWriteWhole(target.c_str(), "new\n"), 1);
  struct stat info {};
  ASSERT_EQ(stat(target.c_str(), &info), 0);
  // The old file still exists while its replacement is written, so the two cannot share an inode
  // number.
  EXPECT_NE(info.st_ino, before) << "replaced, not written in place";
  EXPECT_EQ(info.st_uid, 65534u);
  EXPECT_EQ(info.st_gid, 65534u);
  EXPECT_EQ(info.st_mode & 07777, 0604u);
  EXPECT_EQ(readFile(target), "new\n");
  fs::remove_all(dir);
}

TEST(AtomicFile, SymbolicLinksAreNeverTurnedIntoFilesNorFollowedToNewFiles) {
  struct linkCase {
    const char* name;
    bool targetExists;
    atomicFileLinkRule rule;
    int result;
    bool linkStays;         // the link is still a link afterwards
    const char* linkReads;  // what reading the link's name gives ("" when nothing)
    const char* targetReads;
  };
  // With writeThroughLink an existing target gets the new text and a dangling link is refused.
  // With replaceLinkEntry the link itself gives way to a regular file, whether or not its target
  // exists.
  const std::vector<linkCase> cases = {
      {"followed to the file it names", true, atomicFileLinkRule::writeThroughLink, 1, true,
       "new\n", "new\n"},
      {"a dangling link creates nothing", false, atomicFileLinkRule::writeThroughLink, 0, true, "",
       ""},
      {"the entry is replaced, what it names stays", true, atomicFileLinkRule::replaceLinkEntry, 1,
       false, "new\n", "old\n"},
      {"a dangling entry is replaced", false, atomicFileLinkRule::replaceLinkEntry, 1, false,
       "new\n", ""},
  };
  for (const linkCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = makeScratchDirectory("atomic-links");
    fs::create_directories(dir / "inside");
    if (c.targetExists) writeFile(dir / "target.txt", "old\n");
    // The target lies one directory above the link, so following the link and replacing it change
    // different directories.
    fs::create_symlink("../target.txt", dir / "inside/link.txt");
    EXPECT_EQ(atomicFileWriteWhole((dir / "inside/link.txt").c_str(), "new\n", c.rule), c.result);
    EXPECT_EQ(fs::is_symlink(dir / "inside/link.txt"), c.linkStays);
    // fs::exists follows links, so a dangling link counts as absent and is compared as empty text
    // instead of being opened.
    EXPECT_EQ(fs::exists(dir / "inside/link.txt") ? readFile(dir / "inside/link.txt") : "",
              c.linkReads);
    EXPECT_EQ(fs::exists(dir / "target.txt") ? readFile(dir / "target.txt") : "", c.targetReads);
    EXPECT_EQ(directoryEntries(dir / "inside"), std::vector<std::string>{"link.txt"});
    fs::remove_all(dir);
  }
}

}  // namespace
