#include "MotionCaptureLoader/export/appendOnlyFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace {

// Writes all of `text`, looping over short writes: only where nobody else
// writes at the same time (this process's own temporary file, or a file
// under the lock every writer takes).
bool writeEverything(int descriptor, std::string_view text) {
  while (!text.empty()) {
    const ssize_t done = ::write(descriptor, text.data(), text.size());
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (done == 0) return false;
    text.remove_prefix(static_cast<std::size_t>(done));
  }
  return true;
}

// Characters of the file's name kept in the temporary name, so that a name
// that is itself close to the file system's limit still has a temporary
// name within it.
constexpr std::size_t temporaryStemLength = 96;

std::string temporaryNameFor(const std::string& path, unsigned int attempt) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, nameStart) + "." + path.substr(nameStart, temporaryStemLength) + ".tmp." +
         std::to_string(static_cast<long>(::getpid())) + "." + std::to_string(attempt);
}

}  // namespace

appendOnlyFile::appendOnlyFile(appendOnlyFile&& other) noexcept
    : descriptor(std::exchange(other.descriptor, -1)) {}

appendOnlyFile& appendOnlyFile::operator=(appendOnlyFile&& other) noexcept {
  if (this != &other) {
    close();
    descriptor = std::exchange(other.descriptor, -1);
  }
  return *this;
}

appendOnlyFile::~appendOnlyFile() { close(); }

bool appendOnlyFile::open(const std::string& path, bool createWhenMissing) {
  close();
  const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | (createWhenMissing ? O_CREAT : 0);
  do {
    descriptor = ::open(path.c_str(), flags, 0666);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor >= 0;
}

bool appendOnlyFile::openDuplicateOf(int other) {
  close();
  if (other < 0) return false;
  descriptor = ::fcntl(other, F_DUPFD_CLOEXEC, 0);
  return descriptor >= 0;
}

bool appendOnlyFile::lock() {
  if (descriptor < 0) return false;
  int result;
  do {
    result = ::flock(descriptor, LOCK_EX);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

void appendOnlyFile::unlock() {
  if (descriptor >= 0) ::flock(descriptor, LOCK_UN);
}

off_t appendOnlyFile::size() const {
  struct stat status;
  if (descriptor < 0 || ::fstat(descriptor, &status) != 0) return -1;
  return status.st_size;
}

bool appendOnlyFile::appendAllLocked(std::string_view text) {
  if (descriptor < 0) return false;
  return writeEverything(descriptor, text);
}

bool appendOnlyFile::truncateTo(off_t length) {
  if (descriptor < 0 || length < 0) return false;
  int result;
  do {
    result = ::ftruncate(descriptor, length);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

bool appendOnlyFile::appendWhole(std::string_view text) {
  if (descriptor < 0) return false;
  if (text.empty()) return true;
  ssize_t done;
  // An interrupted write that took nothing can be repeated; one that took
  // part of the row cannot, since another writer may already follow it.
  do {
    done = ::write(descriptor, text.data(), text.size());
  } while (done < 0 && errno == EINTR);
  if (done >= 0 && static_cast<std::size_t>(done) == text.size()) return true;
  if (done > 0) cutShortWrite(done);
  return false;
}

void appendOnlyFile::cutShortWrite(ssize_t done) {
  // A full disk or a file size limit took only the start of the rows. The
  // file would end inside a row, so the part is cut off again: the descriptor
  // appends, so its offset is the end of what this write added. When another
  // writer has appended since, the file no longer ends there and is left as
  // it is.
  const off_t end = ::lseek(descriptor, 0, SEEK_CUR);
  struct stat status;
  if (end < done || ::fstat(descriptor, &status) != 0 || status.st_size != end) return;
  while (::ftruncate(descriptor, end - done) != 0 && errno == EINTR) {
  }
}

bool appendOnlyFile::close() {
  if (descriptor < 0) return true;
  const int result = ::close(std::exchange(descriptor, -1));
  // After EINTR the descriptor is released on Linux; only other errors count.
  return result == 0 || errno == EINTR;
}

headerCreation createFileWithContentUnlessItExists(const std::string& path,
                                                   std::string_view content) {
  struct stat existing;
  if (::lstat(path.c_str(), &existing) == 0) {
    if (S_ISLNK(existing.st_mode) && ::stat(path.c_str(), &existing) != 0)
      return headerCreation::failed;
    return headerCreation::alreadyExists;
  }

  std::string temporary;
  int descriptor = -1;
  for (unsigned int attempt = 0; attempt < 100 && descriptor < 0; attempt++) {
    temporary = temporaryNameFor(path, attempt);
    descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0 && errno != EEXIST && errno != EINTR) return headerCreation::failed;
  }
  if (descriptor < 0) return headerCreation::failed;

  const bool written = writeEverything(descriptor, content);
  const bool closed = ::close(descriptor) == 0 || errno == EINTR;
  if (!written || !closed) {
    ::unlink(temporary.c_str());
    return headerCreation::failed;
  }

  headerCreation outcome = headerCreation::created;
  if (::link(temporary.c_str(), path.c_str()) != 0) {
    if (errno == EEXIST) {
      outcome = headerCreation::alreadyExists;
    } else if (errno == EPERM || errno == EOPNOTSUPP || errno == EXDEV || errno == EMLINK) {
      // A file system without hard links: renaming is the next best thing,
      // but only onto a name that is still free.
      outcome = ::lstat(path.c_str(), &existing) == 0 ? headerCreation::alreadyExists
                : ::rename(temporary.c_str(), path.c_str()) == 0 ? headerCreation::created
                                                                  : headerCreation::failed;
      if (outcome == headerCreation::created) return outcome;
    } else {
      outcome = headerCreation::failed;
    }
  }
  ::unlink(temporary.c_str());
  return outcome;
}
