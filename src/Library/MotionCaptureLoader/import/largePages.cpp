#include "MotionCaptureLoader/import/largePages.h"

#include <sys/mman.h>

#include <cstdint>

#include "PThreadWorkerPool/blockWorkerPool.h"

void bvh_adviseLargePages(void* data, std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
  if (data == nullptr || bytes < 2 * kLargePage) return;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data);
  if (bytes > UINTPTR_MAX - start) return;
  const std::uintptr_t first = (start + kLargePage - 1) & ~(kLargePage - 1);
  const std::uintptr_t end = (start + bytes) & ~(kLargePage - 1);
  // A refusal (no large pages on this system) changes nothing.
  if (end > first) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void bvh_populatePagesOnThreads(void* data, std::size_t bytes, blockWorkerPool& pool) {
#if defined(MADV_POPULATE_WRITE)
  constexpr std::size_t kPiece = std::size_t{2} << 20;
  if (data == nullptr || pool.threadCount() < 2 || bytes < 2 * kPiece) return;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data);
  if (bytes > UINTPTR_MAX - start) return;
  // madvise takes page-aligned ranges: the pieces start at the pages that
  // hold the buffer's first byte and every later 2 MiB.
  constexpr std::uintptr_t kPage = 4096;
  const std::uintptr_t first = start & ~(kPage - 1);
  const std::uintptr_t end = start + bytes;
  const std::size_t pieces = (end - first + kPiece - 1) / kPiece;
  pool.run(pieces, [first, end](std::size_t piece, unsigned int) {
    const std::uintptr_t from = first + piece * kPiece;
    const std::uintptr_t to = end - from > kPiece ? from + kPiece : end;
    // A refusal (an older system) leaves the pages to be backed when written.
    (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
  });
#else
  (void)data;
  (void)bytes;
  (void)pool;
#endif
}

void bvh_releaseMappedPagesOnThreads(const void* data, std::size_t bytes, blockWorkerPool& pool) {
  constexpr std::size_t kPiece = std::size_t{2} << 20;
  constexpr std::uintptr_t kPage = 4096;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(data);
  if (data == nullptr || pool.threadCount() < 2 || bytes < 2 * kPiece ||
      bytes > UINTPTR_MAX - start || (start & (kPage - 1)) != 0)
    return;
  const std::uintptr_t end = start + bytes;
  const std::size_t pieces = (bytes + kPiece - 1) / kPiece;
  pool.run(pieces, [start, end](std::size_t piece, unsigned int) {
    const std::uintptr_t from = start + piece * kPiece;
    const std::uintptr_t to = end - from > kPiece ? from + kPiece : end;
    // A refusal leaves the pages to the unmapping.
    (void)madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
  });
}
