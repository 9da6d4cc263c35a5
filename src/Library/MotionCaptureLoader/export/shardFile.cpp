/*
 * Makes output files appear under their final names only when they are committed. Creation
 * reserves a unique hidden name beside the target and keeps just its path; a commit then moves
 * that file to the first free numbered name or over a given target. A non-empty temporaryPath
 * means there is still a file to remove, so commits clear it and the destructor discards what is
 * left. Failures return 0 or null with the cause in errno. Scratch data that needs no name gets an
 * anonymous file instead.
 */
#include "MotionCaptureLoader/export/shardFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>

namespace {

// Characters of the target's name kept in a temporary name, so that the
// temporary name stays within the file system's limit.
constexpr std::size_t kTemporaryStemLength = 96;

// Distinguishes the temporary files of one process.
std::atomic<unsigned long> temporaryCounter{0};

std::string joinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// "out/a.csv" gives "out", "/a.csv" gives "/" and "a.csv" gives ".".
std::string folderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

shardFile::~shardFile() { shardFileDiscard(*this); }

std::string shardFileName(const std::string& directory, const std::string& baseName,
                          const std::string& extension, unsigned int n) {
  std::string name = baseName;
  // Number 0 is the plain name, so the sequence runs poses.csv, poses.1.csv, poses.2.csv.
  if (n != 0) {
    name.push_back('.');
    name += std::to_string(n);
  }
  name += extension;
  return joinPath(directory, name);
}

std::string datasetBaseName(const std::string& csvFilename) {
  // The length test keeps a name that is just ".csv" from becoming empty.
  if (endsWith(csvFilename, ".csv") && csvFilename.size() > 4)
    return csvFilename.substr(0, csvFilename.size() - 4);
  return csvFilename;
}

int shardFileCreate(shardFile& file, const std::string& targetPath) {
  shardFileDiscard(file);
  const std::size_t slash = targetPath.rfind('/');
  // The temporary file shares the target's folder because link and rename cannot cross file
  // systems.
  const std::string folder =
      slash == std::string::npos ? std::string() : targetPath.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? targetPath : targetPath.substr(slash + 1);
  for (unsigned int attempt = 0; attempt < 100; attempt++) {
    // The process id separates processes and the counter separates files within one, giving names
    // such as .poses.csv.tmp.1234.0.0.
    const std::string candidate = folder + "." + name.substr(0, kTemporaryStemLength) + ".tmp." +
                                  std::to_string(static_cast<long>(::getpid())) + "." +
                                  std::to_string(temporaryCounter.fetch_add(1)) + "." +
                                  std::to_string(attempt);
    int descriptor;
    do {
      // O_EXCL makes open fail on an existing name, so a success means this call created the file.
      descriptor = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor >= 0) {
      ::close(descriptor);
      file.temporaryPath = candidate;
      return 1;
    }
    // Only a taken name is worth another attempt; a missing folder, for example, would fail the
    // same way again.
    if (errno != EEXIST) return 0;
  }
  errno = EEXIST;
  return 0;
}

int shardFileCommitUnderFreeName(shardFile& file, const std::string& directory,
                                 const std::string& baseName, const std::string& extension,
                                 unsigned int maxShards) {
  if (file.temporaryPath.empty()) {
    errno = ENOENT;
    return 0;
  }
  for (unsigned int n = 0; n < maxShards; n++) {
    const std::string name = shardFileName(directory, baseName, extension, n);
    // link refuses an existing name where rename would replace it, so two processes trying the
    // same number cannot overwrite each other; the loser gets EEXIST and moves on.
    if (::link(file.temporaryPath.c_str(), name.c_str()) == 0) {
      ::unlink(file.temporaryPath.c_str());
      file.temporaryPath.clear();
      file.committedPath = name;
      return 1;
    }
    if (errno == EEXIST) continue;
    if (errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV || errno == EMLINK) {
      // A file system without hard links: a rename onto a name that is
      // still free is the next best thing.
      struct stat existing;
      // lstat does not follow links, so a dangling symbolic link also counts as a taken name.
      if (::lstat(name.c_str(), &existing) == 0) continue;
      if (::rename(file.temporaryPath.c_str(), name.c_str()) == 0) {
        file.temporaryPath.clear();
        file.committedPath = name;
        return 1;
      }
    }
    const int error = errno;
    shardFileDiscard(file);
    errno = error;
    return 0;
  }
  shardFileDiscard(file);
  errno = EEXIST;
  return 0;
}

int shardFileCommitReplacing(shardFile& file, const std::string& targetPath) {
  if (file.temporaryPath.empty()) {
    errno = ENOENT;
    return 0;
  }
  // rename swaps the target in one step: whoever opens that name gets the old file or the new one,
  // not a mixture.
  if (::rename(file.temporaryPath.c_str(), targetPath.c_str()) != 0) {
    const int error = errno;
    shardFileDiscard(file);
    errno = error;
    return 0;
  }
  file.temporaryPath.clear();
  file.committedPath = targetPath;
  return 1;
}

void shardFileDiscard(shardFile& file) {
  if (file.temporaryPath.empty()) return;
  // Discarding also runs from the destructor, perhaps before the caller has read errno, so the
  // value is restored after unlink.
  const int error = errno;
  ::unlink(file.temporaryPath.c_str());
  file.temporaryPath.clear();
  errno = error;
}

std::FILE* anonymousTemporaryFile(const std::string& directory) {
  std::string pattern =
      joinPath(directory.empty() ? std::string(".") : directory, ".ossiform-XXXXXX");
  // mkostemp writes the chosen name into pattern, which unlink then removes; the data lives on
  // until the last descriptor closes, even if the process dies.
  const int descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  ::unlink(pattern.c_str());
  std::FILE* stream = ::fdopen(descriptor, "w+b");
  if (stream == nullptr) {
    // close may change errno, and npyStreamOpen records the cause of a null result from it.
    const int error = errno;
    ::close(descriptor);
    errno = error;
  }
  return stream;
}
