// Reading a whole file, a pipe or standard input into memory for the BVH
// reader, which then runs all its passes over that one buffer. A regular file
// is mapped (its pages come from the system's cache, with no copy and no
// zeroed buffer); a pipe or a device is read into a buffer of its own. Every
// read is checked, and the size is bounded so that a load never holds more
// than kLargestBVHFileBytes of text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "MotionCaptureLoader/bvh_loader.h"

// The largest text a load reads: 2^32 - 1 bytes. Every line number and every
// count the reader keeps in the capture's 32-bit fields then fits, and the
// buffer, freed at the end of the load, stays within a bound the user can see.
inline constexpr std::size_t kLargestBVHFileBytes = 0xFFFFFFFFu;

// A read-only mapping of a file, unmapped when it goes.
class BVHFileMapping {
 public:
  BVHFileMapping() = default;
  BVHFileMapping(const void* address, std::size_t length) : address_(address), length_(length) {}
  BVHFileMapping(BVHFileMapping&& other) noexcept { *this = std::move(other); }
  BVHFileMapping& operator=(BVHFileMapping&& other) noexcept;
  BVHFileMapping(const BVHFileMapping&) = delete;
  BVHFileMapping& operator=(const BVHFileMapping&) = delete;
  ~BVHFileMapping() { release(); }
  const char* data() const { return static_cast<const char*>(address_); }
  bool mapped() const { return address_ != nullptr; }

 private:
  void release();
  const void* address_ = nullptr;
  std::size_t length_ = 0;
};

// The bytes of one file: `size` bytes of the mapping when the file was
// mapped, else of `data` (not zero-filled beyond `size`).
struct BVHFileBytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::size_t capacity = 0;
  BVHFileMapping mapping;
  std::span<const char> bytes() const {
    return {mapping.mapped() ? mapping.data() : data.get(), size};
  }
};

// Reads the whole of `path` ("-" is standard input) into `file`. Returns 1 on
// success; on failure 0 with the reason in `status` (when given): not found,
// not readable (with the system's error, a directory included), too large
// (more than `limit` bytes) or out of memory. Writes no message. A mapped
// file's pages are read in at once when `readPagesNow`; otherwise they come
// in as the text is first read (a caller that reads it on several threads
// then has them come in side by side).
int bvh_readWholeFile(const char* path, BVHFileBytes* file, BVH_LoadStatus* status,
                      std::size_t limit = kLargestBVHFileBytes, bool readPagesNow = true);

// The same for an open descriptor, read from where it stands to its end; the
// descriptor stays open.
int bvh_readWholeDescriptor(int descriptor, BVHFileBytes* file, BVH_LoadStatus* status,
                            std::size_t limit = kLargestBVHFileBytes, bool readPagesNow = true);
