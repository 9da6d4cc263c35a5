// Loads arbitrary bytes from memory as a BVH text and then reads the capture with every
// query and both reports (bvh_reader_exercise.h). The reader may refuse the
// input, but it must never read or write outside the capture's tables, leak,
// compute anything undefined, or leave a capture that is not consistent; the
// sanitizers and the consistency check decide.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "bvh_reader_exercise.h"

namespace {

volatile std::uint64_t sink;  // keeps the query results alive

// The reports go to /dev/null so the fuzzer's own output stays readable. The
// reader's messages on standard error stay, since the sanitizers report there
// too; run with -close_fd_mask=2 to drop them (libFuzzer then keeps its own
// copy of standard error for the reports).
void silenceReports() {
  static const bool done = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silenceReports();
  // The first byte decides on the tracing, which has its own code paths.
  const bool debug = size > 0 && (data[0] & 1) != 0;
  const std::span<const char> text(reinterpret_cast<const char*>(data), size);
  sink = sink + bvh_reader_exercise::replay(text, debug, [](const char* reason) {
           std::fprintf(stderr, "inconsistent capture: %s\n", reason);
           std::abort();
         });
  return 0;
}
