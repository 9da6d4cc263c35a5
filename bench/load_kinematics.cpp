// The program's load of a BVH file and its forward kinematics of every frame,
// timed inside one fresh process: the program side of the comparison with the
// Python module (python_module_bench.py), which times the module's load and
// positions inside a fresh interpreter in the same way.
//
//   load_kinematics FILE [--threads N]
//
// The load is that of --from: the reader on N threads, then the joint-name
// normalisation. The kinematics is the work the 3D dump does for each frame
// before it formats anything: bvh_loadTransformForFrame of every frame, the
// frames in blocks on a worker pool of N threads, one transform per thread;
// nothing is stored. N defaults to the processors the process may run on, as
// the program's --threads does. Prints one line:
//   load SECONDS kinematics SECONDS frames F joints J threads N
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "MotionCaptureLoader/calculate/bvh_framesOnThreads.h"
#include "MotionCaptureLoader/edit/bvh_rename.h"
#include "MotionCaptureLoader/import/bvh_load.h"
#include "PThreadWorkerPool/blockWorkerPool.h"
#include "quietStandardError.h"

namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int usage() {
  std::fprintf(stderr, "usage: load_kinematics FILE [--threads N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = nullptr;
  unsigned int threads = blockWorkerPoolAvailableCores();
  for (int i = 1; i < argc; i++) {
    const std::string_view word = argv[i];
    if (word == "--threads" && i + 1 < argc) {
      const long count = std::strtol(argv[++i], nullptr, 10);
      if (count < 1 || count > static_cast<long>(kMostPoolThreads)) return usage();
      threads = static_cast<unsigned int>(count);
    } else if (path == nullptr && !word.starts_with("--")) {
      path = argv[i];
    } else {
      return usage();
    }
  }
  if (path == nullptr) return usage();

  BVH_MotionCapture motion;
  double loadSeconds = 0;
  double kinematicsSeconds = 0;
  int loaded = 0;
  int computed = 0;
  // The per-thread sums keep every frame's result in use; each on a cache
  // line of its own, so that the threads do not share one.
  struct alignas(64) ThreadSum {
    double value = 0;
  };
  std::vector<ThreadSum> sums(threads);
  {
    // The reader reports its progress on standard error, as the program does.
    QuietStandardError quiet;
    const auto loadStart = std::chrono::steady_clock::now();
    loaded = bvh_loadBVH(path, &motion, 1.0f, nullptr, false, threads);
    if (loaded) bvh_renameJointsForCompatibility(&motion);
    loadSeconds = secondsSince(loadStart);
    if (loaded) {
      const auto kinematicsStart = std::chrono::steady_clock::now();
      std::vector<BVHFrameID> frames(bvh_framesHeld(&motion));
      for (std::size_t k = 0; k < frames.size(); k++) frames[k] = static_cast<BVHFrameID>(k);
      const BVHJointID last = motion.jointHierarchySize > 0 ? motion.jointHierarchySize - 1 : 0;
      computed = bvh_forFramesOnThreads(
          &motion, frames, nullptr, 0, bvh_threadsForFrames(frames.size(), threads),
          [&](std::size_t, const BVH_Transform* transform, unsigned int thread) {
            if (transform != nullptr) sums[thread].value += transform->joint[last].pos3D[0];
          });
      kinematicsSeconds = secondsSince(kinematicsStart);
    }
  }
  if (!loaded) {
    std::fprintf(stderr, "load_kinematics: cannot load %s\n", path);
    return 1;
  }
  if (!computed) {
    std::fprintf(stderr, "load_kinematics: the kinematics failed for %s\n", path);
    return 1;
  }
  double sum = 0;
  for (const ThreadSum& s : sums) sum += s.value;
  std::printf("load %.6f kinematics %.6f frames %u joints %u threads %u\n", loadSeconds,
              kinematicsSeconds, bvh_framesHeld(&motion), motion.jointHierarchySize, threads);
  // Printed where it is not parsed, so that the sums are not dead code.
  std::fprintf(stderr, "load_kinematics: checksum %g\n", sum);
  bvh_free(&motion);
  return 0;
}
