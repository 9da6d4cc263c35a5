#include "MotionCaptureLoader/export/atomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

namespace {

// Tries this many temporary names before giving up.
constexpr int temporaryNameAttempts = 64;
// Characters of the target's name kept in the temporary name, so that the
// temporary name stays within the file system's name length limit.
constexpr std::size_t temporaryNameStemLength = 96;

void splitPath(const std::string& path, std::string* directory, std::string* name) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    *directory = ".";
    *name = path;
  } else {
    *directory = slash == 0 ? std::string("/") : path.substr(0, slash);
    *name = path.substr(slash + 1);
  }
}

// A hidden temporary name that differs between processes, attempts and moments.
std::string temporaryName(const std::string& directory, const std::string& name, int attempt) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  char suffix[96];
  snprintf(suffix, sizeof(suffix), ".tmp-%ld-%lx-%d", static_cast<long>(getpid()),
           static_cast<unsigned long>(now.tv_nsec) ^ static_cast<unsigned long>(now.tv_sec),
           attempt);
  std::string path = directory;
  if (path.back() != '/') path += '/';
  path += '.';
  path += name.substr(0, temporaryNameStemLength);
  path += suffix;
  return path;
}

// Wraps a descriptor into the file's stream; closes the descriptor when that fails.
int attachStream(AtomicFile* file, int descriptor) {
  file->stream = fdopen(descriptor, "w");
  if (file->stream == nullptr) {
    close(descriptor);
    return 0;
  }
  return 1;
}

// Flushes and closes the stream; 1 when no error was seen on it at any point.
int closeStream(AtomicFile* file) {
  if (file->stream == nullptr) return 1;
  int good = ferror(file->stream) == 0 ? 1 : 0;
  if (fflush(file->stream) != 0) good = 0;
  // fclose reports delayed write errors (for example on network file
  // systems); the stream is released whatever it returns.
  if (fclose(file->stream) != 0) good = 0;
  file->stream = nullptr;
  return good;
}

}  // namespace

AtomicFile::~AtomicFile() { atomicFileDiscard(this); }

int atomicFileOpen(AtomicFile* file, const char* targetPath) {
  if (file == nullptr || targetPath == nullptr || *targetPath == 0) return 0;
  atomicFileDiscard(file);
  file->failed = 0;
  file->targetPath = targetPath;
  file->temporaryPath.clear();

  struct stat target {};
  const bool targetExists = stat(targetPath, &target) == 0;
  if (targetExists) {
    if (S_ISDIR(target.st_mode)) return 0;
    // A file the user may not write stays as it is, although the rename
    // below would be allowed to replace it.
    if (access(targetPath, W_OK) != 0) return 0;
    if (!S_ISREG(target.st_mode)) {
      // A device or a pipe: written in place, as there is nothing to rename over.
      const int descriptor = open(targetPath, O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
      return descriptor >= 0 ? attachStream(file, descriptor) : 0;
    }
    // A symbolic link keeps pointing at the file it named; that file is replaced.
    struct stat link {};
    if (lstat(targetPath, &link) == 0 && S_ISLNK(link.st_mode)) {
      char resolved[PATH_MAX];
      if (realpath(targetPath, resolved) == nullptr) return 0;
      file->targetPath = resolved;
    }
  }

  std::string directory;
  std::string name;
  splitPath(file->targetPath, &directory, &name);
  if (name.empty()) return 0;
  for (int attempt = 0; attempt < temporaryNameAttempts; attempt++) {
    std::string candidate = temporaryName(directory, name, attempt);
    const int descriptor =
        open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (descriptor >= 0) {
      // A replaced file keeps its permissions; a new one gets the usual
      // 0666 less the umask, which open() already applied.
      if (targetExists && fchmod(descriptor, target.st_mode & 07777) != 0) {
        close(descriptor);
        unlink(candidate.c_str());
        return 0;
      }
      if (!attachStream(file, descriptor)) {
        unlink(candidate.c_str());
        return 0;
      }
      file->temporaryPath = std::move(candidate);
      return 1;
    }
    if (errno != EEXIST) return 0;
  }
  return 0;
}

FILE* atomicFileStream(AtomicFile* file) { return file == nullptr ? nullptr : file->stream; }

int atomicFileWrite(AtomicFile* file, const void* data, std::size_t size) {
  if (file == nullptr || file->stream == nullptr || file->failed) return 0;
  if (size == 0) return 1;
  if (fwrite(data, 1, size, file->stream) != size) {
    file->failed = 1;
    return 0;
  }
  return 1;
}

int atomicFileWrite(AtomicFile* file, std::string_view text) {
  return atomicFileWrite(file, text.data(), text.size());
}

int atomicFileCommit(AtomicFile* file) {
  if (file == nullptr || file->stream == nullptr) return 0;
  if (file->failed) {
    atomicFileDiscard(file);
    return 0;
  }
  if (!closeStream(file)) {
    atomicFileDiscard(file);
    return 0;
  }
  if (file->temporaryPath.empty()) return 1;
  if (rename(file->temporaryPath.c_str(), file->targetPath.c_str()) != 0) {
    atomicFileDiscard(file);
    return 0;
  }
  file->temporaryPath.clear();
  return 1;
}

void atomicFileDiscard(AtomicFile* file) {
  if (file == nullptr) return;
  if (file->stream != nullptr) {
    fclose(file->stream);
    file->stream = nullptr;
  }
  if (!file->temporaryPath.empty()) {
    unlink(file->temporaryPath.c_str());
    file->temporaryPath.clear();
  }
}

int atomicFileWriteWhole(const char* targetPath, std::string_view content) {
  AtomicFile file;
  if (!atomicFileOpen(&file, targetPath)) return 0;
  if (!atomicFileWrite(&file, content)) return 0;
  return atomicFileCommit(&file);
}
