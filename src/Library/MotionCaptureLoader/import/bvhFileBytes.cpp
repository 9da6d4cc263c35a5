#include "MotionCaptureLoader/import/bvhFileBytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "MotionCaptureLoader/import/largePages.h"

namespace {

// What a pipe's buffer starts with; it doubles as the text arrives.
constexpr std::size_t kFirstPipeBlock = 64 * 1024;

int fail(BVH_LoadStatus* status, BVH_LoadFailure failure, int systemError, std::string detail) {
  if (status != nullptr) {
    status->failure = failure;
    status->systemError = systemError;
    status->line = 0;
    status->detail = std::move(detail);
  }
  return 0;
}

int tooLarge(BVH_LoadStatus* status, std::size_t limit) {
  return fail(status, BVH_LOAD_TOO_LARGE, 0,
              "the file holds more than the " + std::to_string(limit) + " bytes a load reads");
}

// Makes room for at least one more byte, up to limit + 1 bytes in all (the
// extra byte tells a text of exactly `limit` bytes from a larger one).
bool grow(BVHFileBytes* file, std::size_t wanted, std::size_t limit) {
  const std::size_t largest = limit + 1;
  std::size_t capacity = wanted > largest ? largest : wanted;
  if (capacity <= file->capacity) return false;
  std::unique_ptr<char[]> larger(new (std::nothrow) char[capacity]);
  if (!larger) return false;
  bvh_adviseLargePages(larger.get(), capacity);
  if (file->size > 0) std::memcpy(larger.get(), file->data.get(), file->size);
  file->data = std::move(larger);
  file->capacity = capacity;
  return true;
}

// Maps `size` bytes (more than 0) of a regular file, its pages read in at
// once when `readPagesNow`; false when the system will not map it (the caller
// then reads it).
bool mapRegularFile(int descriptor, std::size_t size, BVHFileBytes* file, bool readPagesNow) {
  int flags = MAP_PRIVATE;
#if defined(MAP_POPULATE)
  if (readPagesNow) flags |= MAP_POPULATE;
#else
  (void)readPagesNow;
#endif
  void* address = mmap(nullptr, size, PROT_READ, flags, descriptor, 0);
  if (address == MAP_FAILED) return false;
#if defined(MADV_SEQUENTIAL)
  (void)madvise(address, size, MADV_SEQUENTIAL);
#endif
  file->mapping = BVHFileMapping(address, size);
  file->size = size;
  return true;
}

}  // namespace

BVHFileMapping& BVHFileMapping::operator=(BVHFileMapping&& other) noexcept {
  if (this != &other) {
    release();
    address_ = std::exchange(other.address_, nullptr);
    length_ = std::exchange(other.length_, 0);
  }
  return *this;
}

void BVHFileMapping::release() {
  if (address_ != nullptr) munmap(const_cast<void*>(address_), length_);
  address_ = nullptr;
  length_ = 0;
}

int bvh_readWholeDescriptor(int descriptor, BVHFileBytes* file, BVH_LoadStatus* status,
                            std::size_t limit, bool readPagesNow) {
  if (file == nullptr) return 0;
  *file = BVHFileBytes{};
  struct stat info {};
  if (fstat(descriptor, &info) != 0) return fail(status, BVH_LOAD_NOT_READABLE, errno, {});
  if (S_ISDIR(info.st_mode)) return fail(status, BVH_LOAD_NOT_READABLE, EISDIR, {});
  // A regular file says how large it is; anything else is read as it comes.
  std::size_t expected = kFirstPipeBlock;
  if (S_ISREG(info.st_mode) && info.st_size >= 0) {
    const auto size = static_cast<unsigned long long>(info.st_size);
    if (size > limit) return tooLarge(status, limit);
    expected = static_cast<std::size_t>(size) + 1;  // one more byte to see the end
    // A file read from its start is mapped whole: the text is the cached
    // pages themselves. A descriptor read from elsewhere, or one the system
    // will not map, is read as before.
    if (size > 0 && lseek(descriptor, 0, SEEK_CUR) == 0 &&
        mapRegularFile(descriptor, static_cast<std::size_t>(size), file, readPagesNow))
      return 1;
  }
  if (!grow(file, expected, limit)) return fail(status, BVH_LOAD_OUT_OF_MEMORY, ENOMEM,
                                                "no room for the file's text");
  for (;;) {
    if (file->size == file->capacity) {
      if (file->size > limit) return tooLarge(status, limit);
      const std::size_t doubled = file->capacity > limit / 2 ? limit + 1 : file->capacity * 2;
      if (!grow(file, doubled, limit))
        return fail(status, BVH_LOAD_OUT_OF_MEMORY, ENOMEM, "no room for the file's text");
    }
    const ssize_t got = read(descriptor, file->data.get() + file->size, file->capacity - file->size);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      *file = BVHFileBytes{};
      return fail(status, BVH_LOAD_NOT_READABLE, error, {});
    }
    if (got == 0) break;
    file->size += static_cast<std::size_t>(got);
  }
  if (file->size > limit) return tooLarge(status, limit);
  return 1;
}

int bvh_readWholeFile(const char* path, BVHFileBytes* file, BVH_LoadStatus* status,
                      std::size_t limit, bool readPagesNow) {
  if (path == nullptr || file == nullptr) return 0;
  if (std::string_view(path) == "-")
    return bvh_readWholeDescriptor(STDIN_FILENO, file, status, limit, readPagesNow);
  int descriptor = -1;
  do {
    descriptor = open(path, O_RDONLY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) {
    const int error = errno;
    const bool missing = error == ENOENT || error == ENOTDIR;
    return fail(status, missing ? BVH_LOAD_NOT_FOUND : BVH_LOAD_NOT_READABLE, error, {});
  }
  const int result = bvh_readWholeDescriptor(descriptor, file, status, limit, readPagesNow);
  close(descriptor);
  return result;
}
