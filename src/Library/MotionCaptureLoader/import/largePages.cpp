#include "MotionCaptureLoader/import/largePages.h"

#include <sys/mman.h>

#include <cstdint>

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
