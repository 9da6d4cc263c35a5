#include <csignal>

#include "Ossiform/colourFilter.h"
#include "Ossiform/driver.h"

int main(int argc, char** argv) {
  // A reader that goes away (`--bvh /dev/stdout | head`) makes writes to it
  // fail with EPIPE, which the writers report like any failed write, instead
  // of ending the run in the middle of its options and outputs.
  std::signal(SIGPIPE, SIG_IGN);
  installColourFilterWhenAsked();
  return ossiformMain(argc, argv);
}
