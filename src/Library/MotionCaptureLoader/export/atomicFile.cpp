#include "MotionCaptureLoader/export/atomicFile.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

// The signal path. A run ended by SIGINT, SIGTERM or SIGHUP while a
// temporary file is being written (a large --bvh) would leave the hidden file
// behind; while one is open, these signals remove it first and then end the
// run as they would have. Signals the run ignores or handles itself (the
// dataset dump stops at the next frame) are left alone. Files are written on
// the main thread, one at a time; the path is a fixed buffer, as the handler
// may only call functions that are safe in a signal handler.
constexpr int watchedSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t watchedSignalCount = sizeof(watchedSignals) / sizeof(watchedSignals[0]);
char watchedTemporaryPath[PATH_MAX];
volatile std::sig_atomic_t temporaryPathWatched = 0;
struct sigaction replacedActions[watchedSignalCount];
bool actionReplaced[watchedSignalCount] = {};

extern "C" void removeTemporaryFileAndEnd(int signalNumber) {
  if (temporaryPathWatched) unlink(watchedTemporaryPath);
  signal(signalNumber, SIG_DFL);
  raise(signalNumber);
}

void watchTemporaryFile(const std::string& path) {
  if (temporaryPathWatched || path.size() >= sizeof(watchedTemporaryPath)) return;
  std::memcpy(watchedTemporaryPath, path.c_str(), path.size() + 1);
  temporaryPathWatched = 1;
  for (std::size_t k = 0; k < watchedSignalCount; k++) {
    struct sigaction current;
    actionReplaced[k] = false;
    if (sigaction(watchedSignals[k], nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
        (current.sa_flags & SA_SIGINFO) != 0)
      continue;
    struct sigaction removing{};
    removing.sa_handler = removeTemporaryFileAndEnd;
    sigemptyset(&removing.sa_mask);
    actionReplaced[k] = sigaction(watchedSignals[k], &removing, &replacedActions[k]) == 0;
  }
}

void unwatchTemporaryFile(const std::string& path) {
  if (!temporaryPathWatched || path != watchedTemporaryPath) return;
  for (std::size_t k = 0; k < watchedSignalCount; k++)
    if (actionReplaced[k]) sigaction(watchedSignals[k], &replacedActions[k], nullptr);
  temporaryPathWatched = 0;
}

// Tries this many temporary names before giving up.
constexpr int temporaryNameAttempts = 64;
// Characters of the target's name kept in the temporary name, so that the
// temporary name stays within the file system's name length limit.
constexpr std::size_t temporaryNameStemLength = 96;

struct pathParts {
  std::string directory;  // "." for a bare name
  std::string name;       // empty when the path ends with '/'
};

pathParts splitPath(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {".", std::string(path)};
  return {std::string(path.substr(0, slash == 0 ? 1 : slash)), std::string(path.substr(slash + 1))};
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

namespace {

// The standard stream (1 output, 2 error) that `target` is, or 0.
int standardStreamOf(const struct stat& target) {
  for (const int descriptor : {STDOUT_FILENO, STDERR_FILENO}) {
    struct stat stream {};
    if (fstat(descriptor, &stream) == 0 && stream.st_dev == target.st_dev &&
        stream.st_ino == target.st_ino)
      return descriptor;
  }
  return 0;
}

// The descriptor of this process that `path` names (/dev/fd/N,
// /proc/self/fd/N), or -1.
int descriptorNamedBy(std::string_view path) {
  for (const std::string_view prefix : {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/")}) {
    if (path.substr(0, prefix.size()) != prefix) continue;
    const std::string_view digits = path.substr(prefix.size());
    if (digits.empty() || digits.size() > 9) return -1;
    int descriptor = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return -1;
      descriptor = descriptor * 10 + (c - '0');
    }
    return descriptor;
  }
  return -1;
}

// Writes through descriptor `descriptor`, at its own position, so that what
// was written through it before and what follows stay in place.
int openThroughDescriptor(AtomicFile* file, int descriptor) {
  if (descriptor == STDOUT_FILENO) fflush(stdout);
  if (descriptor == STDERR_FILENO) fflush(stderr);
  const int copy = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  return copy >= 0 ? attachStream(file, copy) : 0;
}

// Writes in place to an existing target that `target` describes: through the
// program's own stream when it is one, else opened and truncated.
int openInPlace(AtomicFile* file, const char* path, const struct stat& target, int extraFlags) {
  // What the program printed so far goes first, then this content, at the
  // stream's own position.
  if (const int stream = standardStreamOf(target)) return openThroughDescriptor(file, stream);
  int descriptor;
  do {
    descriptor = open(path, O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | extraFlags);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor >= 0 ? attachStream(file, descriptor) : 0;
}

// The path of the file that the symbolic link `path` names, followed link by
// link. False when the chain is too long, breaks, or passes through the
// system's own names (/dev, /proc: /dev/stdout or /dev/fd/3 name a descriptor
// of this process, whose file must be written where the descriptor points).
bool regularFileALinkNames(const std::string& path, std::string* named) {
  std::string current = path;
  if (current.empty()) return false;
  if (current.front() != '/') {
    char here[PATH_MAX];
    if (getcwd(here, sizeof(here)) == nullptr) return false;
    std::string absolute(here);
    absolute.push_back('/');
    absolute.append(path);
    current.swap(absolute);
  }
  for (int hop = 0; hop < 40; hop++) {
    if (current.rfind("/dev/", 0) == 0 || current.rfind("/proc/", 0) == 0) return false;
    char text[PATH_MAX];
    const ssize_t length = readlink(current.c_str(), text, sizeof(text));
    if (length < 0) {
      if (errno != EINVAL) return false;  // EINVAL: not a link, the end of the chain
      char* resolved = realpath(current.c_str(), nullptr);
      if (resolved == nullptr) return false;
      *named = resolved;
      std::free(resolved);
      return named->rfind("/dev/", 0) != 0 && named->rfind("/proc/", 0) != 0;
    }
    if (static_cast<std::size_t>(length) >= sizeof(text)) return false;
    const std::string next(text, static_cast<std::size_t>(length));
    if (next.empty()) return false;
    // A relative link is read from the directory that holds it.
    if (next.front() == '/') current.clear();
    else current.resize(current.rfind('/') + 1);
    current.append(next);
  }
  return false;
}

// Gives the temporary file the owner, group and permission bits of the file
// it replaces; owner and group only where the system allows it.
bool takeOverAttributes(int descriptor, const struct stat& target) {
  struct stat own {};
  if (fstat(descriptor, &own) != 0) return false;
  if (own.st_uid != target.st_uid || own.st_gid != target.st_gid) {
    if (fchown(descriptor, target.st_uid, target.st_gid) != 0)
      (void)!fchown(descriptor, static_cast<uid_t>(-1), target.st_gid);
  }
  // After the owner, as a change of owner clears the set-id bits.
  return fchmod(descriptor, target.st_mode & 07777) == 0;
}

}  // namespace

namespace {

int openTarget(AtomicFile* file, const char* targetPath, atomicFileLinkRule links) {
  pathParts parts = splitPath(file->targetPath);
  std::string directory = std::move(parts.directory);
  std::string name = std::move(parts.name);
  if (name.empty()) {
    errno = EISDIR;
    return 0;
  }

  // A descriptor the shell opened for this run (--bvh /dev/fd/3 3>log).
  if (const int descriptor = descriptorNamedBy(targetPath); descriptor >= 0) {
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY) return openThroughDescriptor(file, descriptor);
  }

  struct stat entry {};
  bool replacing = false;  // an existing regular file is replaced by the rename
  if (lstat(targetPath, &entry) == 0) {
    if (S_ISLNK(entry.st_mode)) {
      if (links == atomicFileLinkRule::writeThroughLink) {
        struct stat target {};
        // A dangling link would create a file the user did not name.
        if (stat(targetPath, &target) != 0) return 0;
        if (S_ISDIR(target.st_mode)) {
          errno = EISDIR;
          return 0;
        }
        if (access(targetPath, W_OK) != 0) return 0;
        // A regular file that the link names, in a directory the user may
        // write, is replaced like any other; the link stays a link.
        std::string named;
        if (!S_ISREG(target.st_mode) || standardStreamOf(target) != 0 ||
            !regularFileALinkNames(targetPath, &named))
          return openInPlace(file, targetPath, target, 0);
        pathParts namedParts = splitPath(named);
        if (namedParts.name.empty() || access(namedParts.directory.c_str(), W_OK | X_OK) != 0)
          return openInPlace(file, targetPath, target, 0);
        directory = std::move(namedParts.directory);
        name = std::move(namedParts.name);
        file->targetPath = named;
        entry = target;
        replacing = true;
      }
      // Otherwise the link entry itself is replaced below.
    } else {
      if (S_ISDIR(entry.st_mode)) {
        errno = EISDIR;
        return 0;
      }
      // A file the user may not write stays as it is, although the rename
      // below would be allowed to replace it.
      if (access(targetPath, W_OK) != 0) return 0;
      const int noFollow = links == atomicFileLinkRule::replaceLinkEntry ? O_NOFOLLOW : 0;
      // A device or a pipe has nothing to rename over; a file in a directory
      // the user may not write can only be written where it is.
      if (!S_ISREG(entry.st_mode) || access(directory.c_str(), W_OK | X_OK) != 0)
        return openInPlace(file, targetPath, entry, noFollow);
      replacing = true;
    }
  } else if (errno != ENOENT) {
    return 0;
  }

  for (int attempt = 0; attempt < temporaryNameAttempts; attempt++) {
    std::string candidate = temporaryName(directory, name, attempt);
    // Watched before it exists, so that no signal finds it unwatched; the
    // name holds this process's id, so it names no other process's file.
    watchTemporaryFile(candidate);
    const int descriptor =
        open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (descriptor < 0) {
      const int error = errno;
      unwatchTemporaryFile(candidate);
      errno = error;
    }
    if (descriptor >= 0) {
      // A new file gets the usual 0666 less the umask, which open() applied.
      if (replacing && !takeOverAttributes(descriptor, entry)) {
        const int error = errno;
        close(descriptor);
        unlink(candidate.c_str());
        unwatchTemporaryFile(candidate);
        errno = error;
        return 0;
      }
      if (!attachStream(file, descriptor)) {
        const int error = errno;
        unlink(candidate.c_str());
        unwatchTemporaryFile(candidate);
        errno = error;
        return 0;
      }
      file->temporaryPath = std::move(candidate);
      return 1;
    }
    if (errno != EEXIST && errno != EINTR) return 0;
  }
  return 0;
}

// The system's reason for the failure that errno holds now, EIO when none.
int currentError() { return errno != 0 ? errno : EIO; }

}  // namespace

int atomicFileOpen(AtomicFile* file, const char* targetPath, atomicFileLinkRule links) {
  if (file == nullptr) return 0;
  atomicFileDiscard(file);
  file->failed = 0;
  file->error = 0;
  file->temporaryPath.clear();
  if (targetPath == nullptr || *targetPath == 0) {
    file->targetPath.clear();
    file->error = ENOENT;
    return 0;
  }
  file->targetPath = targetPath;
  errno = 0;
  if (openTarget(file, targetPath, links)) return 1;
  file->error = currentError();
  return 0;
}

std::string atomicFileFailureReason(const AtomicFile* file) {
  if (file == nullptr || file->error == 0) return std::string();
  return std::strerror(file->error);
}

FILE* atomicFileStream(AtomicFile* file) { return file == nullptr ? nullptr : file->stream; }

int atomicFileWrite(AtomicFile* file, const void* data, std::size_t size) {
  if (file == nullptr || file->stream == nullptr || file->failed) return 0;
  if (size == 0) return 1;
  errno = 0;
  if (fwrite(data, 1, size, file->stream) != size) {
    file->failed = 1;
    file->error = currentError();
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
  errno = 0;
  if (!closeStream(file)) {
    file->error = currentError();
    atomicFileDiscard(file);
    return 0;
  }
  if (file->temporaryPath.empty()) return 1;
  if (rename(file->temporaryPath.c_str(), file->targetPath.c_str()) != 0) {
    file->error = currentError();
    atomicFileDiscard(file);
    return 0;
  }
  unwatchTemporaryFile(file->temporaryPath);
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
    unwatchTemporaryFile(file->temporaryPath);
    file->temporaryPath.clear();
  }
}

int atomicFileWriteWhole(const char* targetPath, std::string_view content,
                         atomicFileLinkRule links) {
  AtomicFile file;
  if (atomicFileOpen(&file, targetPath, links) && atomicFileWrite(&file, content) &&
      atomicFileCommit(&file))
    return 1;
  // The reason stays in errno for the caller, past the clean-up.
  atomicFileDiscard(&file);
  errno = file.error != 0 ? file.error : EIO;
  return 0;
}
