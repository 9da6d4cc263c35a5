// Loads arbitrary bytes as a BVH file and then reads the capture with every
// query and both reports (bvh_reader_exercise.h). The reader may refuse the
// input, but it must never read or write outside the capture's tables, leak,
// compute anything undefined, or leave a capture that is not consistent; the
// sanitizers and the consistency check decide.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bvh_reader_exercise.h"

namespace {

volatile std::uint64_t sink;  // keeps the query results alive

// The path of a private temporary file that holds the current input.
const std::string& inputPath() {
  static const std::string path = [] {
    std::string pattern = "/tmp/ossiform-bvh-fuzz-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) std::abort();
    close(fd);
    return pattern;
  }();
  // Removed again when the fuzzer ends normally.
  static const bool removal = std::atexit([] { unlink(path.c_str()); }) == 0;
  (void)removal;
  return path;
}

bool writeInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(inputPath().c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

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
  if (!writeInput(data, size)) return 0;
  // The first byte decides on the tracing, which has its own code paths.
  const bool debug = size > 0 && (data[0] & 1) != 0;
  sink = sink + bvh_reader_exercise::replay(inputPath().c_str(), debug, [](const char* reason) {
           std::fprintf(stderr, "inconsistent capture: %s\n", reason);
           std::abort();
         });
  return 0;
}
