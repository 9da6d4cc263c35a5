#include "MotionCaptureLoader/calculate/bvh_framesOnThreads.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "MotionCaptureLoader/calculate/bvh_frameProjection.h"
#include "MotionCaptureLoader/calculate/bvh_project.h"

namespace {

unsigned int coresAvailable() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned int>(count);
  }
  const unsigned int hardware = std::thread::hardware_concurrency();
  return hardware > 0 ? hardware : 1;
}

// Runs work(first, end, transform) over consecutive blocks of the frames
// 0 .. count - 1 of the request, one block per thread, the first block on the
// calling thread. A thread that cannot be started leaves its block to the
// calling thread. The result is 1 when every block answered 1.
template <typename Work>
int runFrameBlocks(std::size_t count, unsigned int threads, const Work& work) {
  if (count == 0) return 1;
  threads = std::max(1u, std::min<unsigned int>(threads, static_cast<unsigned int>(
                                                             std::min<std::size_t>(count, 4096))));
  std::atomic<bool> allDone{true};
  auto runBlock = [&](std::size_t first, std::size_t end) {
    // A transform is about half a megabyte: one per thread, reused frame
    // after frame.
    std::unique_ptr<BVH_Transform> transform;
    try {
      transform = std::make_unique<BVH_Transform>();
    } catch (const std::bad_alloc&) {
      allDone = false;
      return;
    }
    if (!work(first, end, *transform)) allDone = false;
  };
  const std::size_t block = (count + threads - 1) / threads;
  std::vector<std::thread> workers;
  std::vector<std::pair<std::size_t, std::size_t>> leftOver;
  for (std::size_t first = block; first < count; first += block) {
    const std::size_t end = std::min(count, first + block);
    try {
      workers.emplace_back(runBlock, first, end);
    } catch (const std::system_error&) {
      leftOver.emplace_back(first, end);
    } catch (const std::bad_alloc&) {
      leftOver.emplace_back(first, end);
    }
  }
  runBlock(0, std::min(count, block));
  for (const auto& [first, end] : leftOver) runBlock(first, end);
  for (std::thread& worker : workers) worker.join();
  return allDone ? 1 : 0;
}

void fillWithNaN(std::span<float> values) {
  std::fill(values.begin(), values.end(), std::numeric_limits<float>::quiet_NaN());
}

}  // namespace

const char* bvh_framesRequestProblem(const BVH_MotionCapture* mc,
                                     std::span<const BVHFrameID> frames) {
  if (mc == nullptr) return "there is no capture";
  if (mc->jointHierarchySize > BVH_TRANSFORM_MAX_JOINTS)
    return "the skeleton has more joints than a transform holds (1550)";
  if (bvh_jointsInUse(mc) != mc->jointHierarchySize) return "the capture is not consistent";
  const unsigned int held = bvh_framesHeld(mc);
  for (const BVHFrameID fID : frames)
    if (fID >= held) return "a frame is not held by the capture";
  return "";
}

unsigned int bvh_threadsForFrames(std::size_t frames, unsigned int requested) {
  const std::size_t cap = std::max<std::size_t>(1, frames / kFramesPerThread);
  const unsigned int wanted = requested != 0 ? requested : coresAvailable();
  return static_cast<unsigned int>(std::min<std::size_t>(wanted, cap));
}

int bvh_positionsOfFrames(const BVH_MotionCapture* mc, std::span<const BVHFrameID> frames,
                          std::span<float> positions, unsigned int threads) {
  if (*bvh_framesRequestProblem(mc, frames) != '\0') return 0;
  const std::size_t joints = mc->jointHierarchySize;
  if (positions.size() != frames.size() * joints * 3) return 0;
  return runFrameBlocks(frames.size(), threads, [&](std::size_t first, std::size_t end,
                                                     BVH_Transform& transform) {
    bool whole = true;
    for (std::size_t k = first; k < end; k++) {
      const std::span<float> out = positions.subspan(k * joints * 3, joints * 3);
      if (!bvh_loadTransformForFrame(mc, frames[k], &transform, 0)) {
        fillWithNaN(out);
        whole = false;
        continue;
      }
      for (std::size_t j = 0; j < joints; j++)
        for (std::size_t axis = 0; axis < 3; axis++)
          out[j * 3 + axis] = transform.joint[j].pos3D[axis];
    }
    return whole;
  });
}

bool bvh_jointIsVisible(const simpleRenderer* renderer, const BVH_TransformedJoint& joint,
                        bool occlusionsTested) {
  if (!joint.pos2DCalculated || joint.isBehindCamera) return false;
  if (occlusionsTested && joint.isOccluded) return false;
  if (!std::isfinite(joint.pos2D[0]) || !std::isfinite(joint.pos2D[1])) return false;
  for (int axis = 0; axis < 3; axis++)
    if (!std::isfinite(joint.pos3D[axis])) return false;
  // The camera looks along -Z: a point on its plane or behind it is not seen
  // even where the projection gave it a pixel.
  const float depth = joint.pos3D[2] + (renderer != nullptr ? renderer->cameraOffsetPosition[2] : 0.0f);
  return depth < 0.0f;
}

int bvh_projectionsOfFrames(const BVH_MotionCapture* mc, std::span<const BVHFrameID> frames,
                            const simpleRenderer* renderer, unsigned int occlusions,
                            std::span<float> pixels, std::span<unsigned char> visible,
                            unsigned int threads) {
  if (renderer == nullptr || *bvh_framesRequestProblem(mc, frames) != '\0') return 0;
  const std::size_t joints = mc->jointHierarchySize;
  if (pixels.size() != frames.size() * joints * 2 || visible.size() != frames.size() * joints)
    return 0;
  return runFrameBlocks(frames.size(), threads, [&](std::size_t first, std::size_t end,
                                                     BVH_Transform& transform) {
    bool whole = true;
    for (std::size_t k = first; k < end; k++) {
      const std::span<float> outPixels = pixels.subspan(k * joints * 2, joints * 2);
      const std::span<unsigned char> outVisible = visible.subspan(k * joints, joints);
      if (!performPointProjectionsForFrame(mc, &transform, frames[k], renderer, occlusions, 0)) {
        fillWithNaN(outPixels);
        std::fill(outVisible.begin(), outVisible.end(), 0);
        whole = false;
        continue;
      }
      for (std::size_t j = 0; j < joints; j++) {
        const BVH_TransformedJoint& joint = transform.joint[j];
        outPixels[j * 2] = joint.pos2D[0];
        outPixels[j * 2 + 1] = joint.pos2D[1];
        outVisible[j] = bvh_jointIsVisible(renderer, joint, occlusions != 0) ? 1 : 0;
      }
    }
    return whole;
  });
}

int bvh_projectPositions(const simpleRenderer* renderer, std::span<const float> positions,
                         std::span<const float, 3> center, std::span<float> pixels,
                         std::span<unsigned char> visible) {
  if (renderer == nullptr || positions.size() % 3 != 0) return 0;
  const std::size_t count = positions.size() / 3;
  if (pixels.size() != count * 2 || visible.size() != count) return 0;
  simpleRendererPoseMatrices camera;
  simpleRendererPreparePoseMatrices(renderer, nullptr, ROTATION_ORDER_NONE, &camera);
  // Blocks of points through the renderer's many-point path, as the dump
  // projects the joints of a pose.
  constexpr std::size_t kBlock = 64;
  float x[kBlock], y[kBlock], z[kBlock], px[kBlock], py[kBlock], pw[kBlock];
  unsigned char rendered[kBlock];
  for (std::size_t first = 0; first < count; first += kBlock) {
    const std::size_t n = std::min(kBlock, count - first);
    for (std::size_t i = 0; i < n; i++) {
      x[i] = positions[(first + i) * 3];
      y[i] = positions[(first + i) * 3 + 1];
      z[i] = positions[(first + i) * 3 + 2];
      px[i] = py[i] = pw[i] = 0.0f;
    }
    simpleRendererRenderPointsWithPoseMatrices(renderer, &camera, center.data(),
                                               static_cast<unsigned int>(n), x, y, z, px, py, pw,
                                               rendered);
    for (std::size_t i = 0; i < n; i++) {
      BVH_TransformedJoint joint;
      joint.pos3D[0] = x[i];
      joint.pos3D[1] = y[i];
      joint.pos3D[2] = z[i];
      bvh_storeJointProjection(joint, px[i], py[i], pw[i]);
      pixels[(first + i) * 2] = joint.pos2D[0];
      pixels[(first + i) * 2 + 1] = joint.pos2D[1];
      visible[first + i] = rendered[i] && bvh_jointIsVisible(renderer, joint, false) ? 1 : 0;
    }
  }
  return 1;
}
