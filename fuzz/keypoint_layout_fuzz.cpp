// Parses arbitrary bytes as a keypoint layout and resolves an accepted one on
// the example capture (keypoint_layout_exercise.h). The parser may refuse the
// input, but it must never read or write out of bounds, compute anything
// undefined or accept a layout whose pairs name keypoints it does not have;
// the sanitizers and the checks decide.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "MotionCaptureLoader/edit/bvh_rename.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "keypoint_layout_exercise.h"

namespace {

volatile std::uint64_t sink;  // keeps the results alive

const BVH_MotionCapture& exampleCapture() {
  static BVH_MotionCapture* capture = [] {
    auto* loaded = new BVH_MotionCapture();
    const std::string path = std::string(OSSIFORM_SOURCE_DIR) + "/Motions/example.bvh";
    if (!bvh_loadBVH(path.c_str(), loaded, 1.0f)) std::abort();
    bvh_renameJointsForCompatibility(loaded);
    return loaded;
  }();
  return *capture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  sink = sink + keypoint_layout_exercise::replay(text, &exampleCapture(), [](const char* reason) {
           std::fprintf(stderr, "wrong layout: %s\n", reason);
           std::abort();
         });
  return 0;
}
