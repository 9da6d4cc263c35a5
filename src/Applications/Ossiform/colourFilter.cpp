#include "Ossiform/colourFilter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// An escape sequence longer than this is no colour code of ours: it is
// handed on as it came instead of being held without end.
constexpr std::size_t kLongestCode = 32;

bool isParameterByte(char c) { return (c >= '0' && c <= '9') || c == ';'; }

// One filtered output stream over a file descriptor.
struct FilteredStream {
  int descriptor;
  ColourFilter filter;
  std::string out;           // filtered bytes being written
  std::vector<char> buffer;  // the stream's buffer, empty when unbuffered
};

// Writes all of `bytes`, again after interruptions; false on a failure.
bool writeAll(int descriptor, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(written);
  }
  return true;
}

ssize_t writeFiltered(void* cookie, const char* buffer, std::size_t size) {
  auto* stream = static_cast<FilteredStream*>(cookie);
  stream->out.clear();
  filterColourCodes(stream->filter, {buffer, size}, stream->out);
  if (!writeAll(stream->descriptor, stream->out)) return -1;
  return static_cast<ssize_t>(size);
}

// The two filtered streams live as long as the process: the C library writes
// what they hold at exit, after every destructor has run, so they are never
// released (and stay reachable from here).
FilteredStream* filteredStreams[2] = {nullptr, nullptr};

int closeFiltered(void* cookie) {
  auto* stream = static_cast<FilteredStream*>(cookie);
  stream->out.clear();
  flushColourFilter(stream->filter, stream->out);
  return writeAll(stream->descriptor, stream->out) ? 0 : -1;
}

// The buffer size the C library gives a stream on `descriptor`: BUFSIZ, or
// the block size of the file when that is smaller. The same size makes the
// filtered stream pass its bytes on at the same moments as before.
std::size_t bufferSizeOf(int descriptor) {
  struct stat status {};
  if (::fstat(descriptor, &status) == 0 && status.st_blksize > 0 && status.st_blksize < BUFSIZ)
    return static_cast<std::size_t>(status.st_blksize);
  return BUFSIZ;
}

// A stream that filters into `descriptor` (1 or 2), with the given buffering.
FILE* openFiltered(int descriptor, int bufferMode) {
  FilteredStream*& stream = filteredStreams[descriptor - 1];
  if (stream == nullptr) stream = new FilteredStream{};
  stream->descriptor = descriptor;
  if (bufferMode != _IONBF) stream->buffer.resize(bufferSizeOf(descriptor));
  const cookie_io_functions_t functions{nullptr, writeFiltered, nullptr, closeFiltered};
  FILE* file = fopencookie(stream, "w", functions);
  if (file == nullptr) return nullptr;
  setvbuf(file, stream->buffer.empty() ? nullptr : stream->buffer.data(), bufferMode,
          stream->buffer.size());
  return file;
}

}  // namespace

void filterColourCodes(ColourFilter& filter, std::span<const char> in, std::string& out) {
  std::string& pending = filter.pending;
  for (const char c : in) {
    if (pending.empty()) {
      if (c == '\033')
        pending.push_back(c);
      else
        out.push_back(c);
      continue;
    }
    pending.push_back(c);
    if (pending.size() == 2) {
      if (c == '[') continue;
    } else if (isParameterByte(c) && pending.size() < kLongestCode) {
      continue;
    } else if (c == 'm') {
      pending.clear();  // a colour code: dropped
      continue;
    }
    // Not a colour code: it goes on as it came. A new escape character ends
    // the sequence before it and may start a code itself.
    if (c == '\033') {
      pending.pop_back();
      out += pending;
      pending.assign(1, c);
    } else {
      out += pending;
      pending.clear();
    }
  }
}

void flushColourFilter(ColourFilter& filter, std::string& out) {
  out += filter.pending;
  filter.pending.clear();
}

bool installColourFilterWhenAsked() {
  const char* noColor = std::getenv("NO_COLOR");
  if (noColor == nullptr || *noColor == 0) return false;
  if (filteredStreams[0] != nullptr) return false;  // installed once per process
  fflush(stdout);
  fflush(stderr);
  FILE* filteredOut = openFiltered(STDOUT_FILENO, ::isatty(STDOUT_FILENO) == 1 ? _IOLBF : _IOFBF);
  FILE* filteredErr = openFiltered(STDERR_FILENO, _IONBF);
  if (filteredOut == nullptr || filteredErr == nullptr) {
    if (filteredOut != nullptr) fclose(filteredOut);
    if (filteredErr != nullptr) fclose(filteredErr);
    return false;
  }
  stdout = filteredOut;
  stderr = filteredErr;
  return true;
}
