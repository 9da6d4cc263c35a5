// Feeds arbitrary word lists to the command-line walk on a small loaded
// capture (driver_exercise.h). Any option may refuse its words, but none may
// crash, leak, compute anything undefined, end the process, leave the capture
// inconsistent, or take more than a moment on a capture of a few frames; the
// sanitizers, the model's invariant check and libFuzzer's limits decide. Run as
//   build-fuzz/fuzz/driver_fuzz fuzz/corpus/driver -dict=fuzz/driver.dict -close_fd_mask=3 -timeout=10
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "driver_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int status = driver_exercise::runWords(
      std::filesystem::path(OSSIFORM_SOURCE_DIR) / "Motions" / "example.bvh", data, size,
      [](const char* reason) {
        std::fprintf(stderr, "inconsistent capture: %s\n", reason);
        std::abort();
      });
  // The walk ends with 0 or 1 (or the status of a one-shot option, also 0 or 1).
  if (status != -1 && status != 0 && status != 1) __builtin_trap();
  return 0;
}
