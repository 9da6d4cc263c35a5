#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "Ossiform/colourFilter.h"
#include "Ossiform/driver.h"

namespace {

// A standard descriptor the run was started without is taken by a device
// before anything else opens a file, so that no output file ever receives
// what was meant for it. A closed standard output becomes /dev/full, whose
// writes fail, so that output written to it is reported as lost; true then.
bool reserveClosedStandardDescriptors() {
  bool outputWasClosed = false;
  for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; descriptor++) {
    if (::fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    const char* device = descriptor == STDOUT_FILENO ? "/dev/full" : "/dev/null";
    const int opened = ::open(device, descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != descriptor) {
      ::dup2(opened, descriptor);
      ::close(opened);
    }
    if (descriptor == STDOUT_FILENO) outputWasClosed = true;
  }
  return outputWasClosed;
}

// Output on standard output that did not reach it fails the run.
int checkStandardOutput(int status, bool outputWasClosed) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && std::ferror(stdout) == 0) return status;
  if (outputWasClosed)
    std::fprintf(stderr, "\033[31mCould not write standard output: it was closed\n\033[0m");
  else
    std::fprintf(stderr, "\033[31mCould not write standard output: %s\n\033[0m",
                 std::strerror(error != 0 ? error : EIO));
  return status == kStatusDone ? kStatusFailed : status;
}

}  // namespace

int main(int argc, char** argv) {
  const bool outputWasClosed = reserveClosedStandardDescriptors();
  // A reader that goes away (`--bvh /dev/stdout | head`) makes writes to it
  // fail with EPIPE, which the writers report like any failed write, instead
  // of ending the run in the middle of its options and outputs.
  std::signal(SIGPIPE, SIG_IGN);
  installColourFilterWhenAsked();
  return checkStandardOutput(ossiformMain(argc, argv), outputWasClosed);
}
