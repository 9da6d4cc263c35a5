// Loads arbitrary bytes as a BVH file and then reads the capture with every
// query and both reports. Only the sanitizers decide what is a failure: the
// reader may refuse the input, but it must never read or write outside the
// capture's tables, leak, or compute anything undefined.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/edit/bvh_rename.h"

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
  return path;
}

bool writeInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(inputPath().c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

// The report goes to /dev/null so the fuzzer's own output stays readable. The
// reader's messages on standard error stay, since the sanitizers report there
// too; run with -close_fd_mask=2 to drop them (libFuzzer then keeps its own
// copy of standard error for the reports).
void silenceReport() {
  static const bool done = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)done;
}

void exerciseQueries(BVH_MotionCapture* capture) {
  std::uint64_t total = 0;
  const unsigned int joints = capture->jointHierarchySize;
  // Queries one past the end as well; they must answer "no".
  const unsigned int asked = joints < 64 ? joints + 1 : 65;
  BVHJointID out = 0;
  char name[64];
  for (BVHJointID j = 0; j < asked; j++) {
    total += static_cast<std::uint64_t>(bhv_jointHasParent(capture, j));
    total += bhv_getJointParent(capture, j);
    total += static_cast<std::uint64_t>(bhv_jointGetEndSiteChild(capture, j, &out));
    total += static_cast<std::uint64_t>(bhv_jointHasRotation(capture, j));
    total += static_cast<std::uint64_t>(bvh_isJointAChildrenID(capture, 1, j));
    total += static_cast<std::uint64_t>(bvh_isJointAChildrenID(capture, j, joints - 1));
    for (unsigned int type = 0; type <= BVH_CHANNEL_SLOTS; type++)
      total += bvh_resolveFrameAndJointAndChannelToMotionID(capture, j, 0, type);
    if (j < joints) {
      const std::string jointName = capture->jointHierarchy[j].jointName;
      total += static_cast<std::uint64_t>(bvh_getJointIDFromJointName(capture, jointName.c_str(), &out));
      total += static_cast<std::uint64_t>(
          bvh_getJointIDFromJointNameNocase(capture, jointName.c_str(), &out));
      total += hashFunctionJoints(jointName.c_str());
    }
  }
  const unsigned int channels = capture->numberOfValuesPerFrame;
  const unsigned int names = channels < 64 ? channels + 1 : 65;
  for (BVHMotionChannelID mID = 0; mID < names; mID++)
    total += static_cast<std::uint64_t>(bvh_getMotionChannelName(capture, mID, name, sizeof(name)));
  total += static_cast<std::uint64_t>(bvh_getRootJointID(capture, &out));
  // Every value the capture holds is read once.
  for (std::size_t i = 0; i < capture->motionValues.size(); i++)
    total += static_cast<std::uint64_t>(capture->motionValues[i] != 0.0f);
  sink = sink + total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silenceReport();
  if (!writeInput(data, size)) return 0;
  BVH_MotionCapture capture;
  // The first byte decides on the tracing, which has its own code paths.
  capture.debug = size > 0 && (data[0] & 1) ? 1 : 0;
  // Every load of the program is followed by the joint-name normalization,
  // whether the load succeeded or not.
  bvh_loadBVH(inputPath().c_str(), &capture, 1.0f);
  bvh_renameJointsForCompatibility(&capture);
  exerciseQueries(&capture);
  bvh_printBVH(&capture);
  // The lookup-table report writes a line per declared frame, so it only runs
  // on captures small enough to print quickly.
  if (capture.numberOfFrames < 1024 &&
      static_cast<std::size_t>(capture.numberOfFrames) * capture.numberOfValuesPerFrame < 4096)
    bvh_printBVHJointToMotionLookupTable(&capture);
  // A second load into the same capture replaces what the first one built.
  bvh_loadBVH(inputPath().c_str(), &capture, 2.0f);
  bvh_renameJointsForCompatibility(&capture);
  exerciseQueries(&capture);
  bvh_printBVH(&capture);
  bvh_free(&capture);
  return 0;
}
