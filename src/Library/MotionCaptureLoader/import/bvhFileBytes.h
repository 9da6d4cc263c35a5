// Reading a whole file, a pipe or standard input into memory for the BVH
// reader, which then runs all its passes over that one buffer. Every read is
// checked, and the size is bounded so that a load never holds more than
// kLargestBVHFileBytes of text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "MotionCaptureLoader/bvh_loader.h"

// The largest text a load reads: 2^32 - 1 bytes. Every line number and every
// count the reader keeps in the capture's 32-bit fields then fits, and the
// buffer, freed at the end of the load, stays within a bound the user can see.
inline constexpr std::size_t kLargestBVHFileBytes = 0xFFFFFFFFu;

// The bytes of one file. The buffer is not zero-filled beyond `size`.
struct BVHFileBytes {
  std::unique_ptr<char[]> data;
  std::size_t size = 0;
  std::size_t capacity = 0;
  std::span<const char> bytes() const { return {data.get(), size}; }
};

// Reads the whole of `path` ("-" is standard input) into `file`. Returns 1 on
// success; on failure 0 with the reason in `status` (when given): not found,
// not readable (with the system's error, a directory included), too large
// (more than `limit` bytes) or out of memory. Writes no message.
int bvh_readWholeFile(const char* path, BVHFileBytes* file, BVH_LoadStatus* status,
                      std::size_t limit = kLargestBVHFileBytes);

// The same for an open descriptor, read from where it stands to its end; the
// descriptor stays open.
int bvh_readWholeDescriptor(int descriptor, BVHFileBytes* file, BVH_LoadStatus* status,
                            std::size_t limit = kLargestBVHFileBytes);
