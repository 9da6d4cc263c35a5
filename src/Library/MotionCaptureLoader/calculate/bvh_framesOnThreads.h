// Many frames of a capture computed side by side, for callers that want
// arrays rather than dataset files: every frame goes through exactly the
// steps the dataset dump takes for it (the forward kinematics of
// bvh_loadTransformForFrame, with a camera the projection of
// performPointProjectionsForFrame), so the values are those the dump
// formats, bit for bit.
//
// The frames are handed out in blocks to the threads of a blockWorkerPool,
// each thread with a transform of its own; frames are independent, so what
// is computed does not depend on the number of threads. The capture and the
// renderer are only read.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/calculate/bvh_frameProjection.h"
#include "MotionCaptureLoader/calculate/bvh_project.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "PThreadWorkerPool/blockWorkerPool.h"
#include "matrix/simpleRenderer.h"

// Why a request for `frames` of `mc` is refused, or "" when it can run.
const char* bvh_framesRequestProblem(const BVH_MotionCapture* mc,
                                     std::span<const BVHFrameID> frames);

// The frames one thread takes at a time, and the threads a request of
// `frames` frames runs on: `requested` when it is not 0, else the processors
// the process may run on; never more than one per block (at least one).
inline constexpr std::size_t kFramesPerBlock = 256;
unsigned int bvh_threadsForFrames(std::size_t frames, unsigned int requested);

// Calls perFrame(k, transform, thread) once for every k below frames.size(),
// with a transform that holds frame frames[k] (projected through `renderer`,
// with the occlusion test when `occlusions` is set, when a renderer is
// given), or with nullptr when that frame could not be computed. perFrame
// runs on the pool's threads and must write only what belongs to frame k,
// or to the slot of `thread`, a number below max(threads, 1) that no other
// call running at the same time has. 1 when every
// frame was computed; 0, with perFrame never called, when
// bvh_framesRequestProblem names a problem. A transform that cannot be
// allocated throws std::bad_alloc.
template <typename PerFrame>
int bvh_forFramesOnThreads(const BVH_MotionCapture* mc, std::span<const BVHFrameID> frames,
                           const simpleRenderer* renderer, unsigned int occlusions,
                           unsigned int threads, PerFrame&& perFrame) {
  if (*bvh_framesRequestProblem(mc, frames) != '\0') return 0;
  blockWorkerPool pool(threads);
  // A transform is about half a megabyte: one per thread, reused frame after
  // frame.
  std::vector<std::unique_ptr<BVH_Transform>> transforms(pool.threadCount());
  std::atomic<bool> whole{true};
  const std::size_t blocks = (frames.size() + kFramesPerBlock - 1) / kFramesPerBlock;
  pool.run(blocks, [&](std::size_t block, unsigned int thread) {
    std::unique_ptr<BVH_Transform>& transform = transforms[thread];
    if (!transform) transform = std::make_unique<BVH_Transform>();
    const std::size_t first = block * kFramesPerBlock;
    const std::size_t end = std::min(frames.size(), first + kFramesPerBlock);
    for (std::size_t k = first; k < end; k++) {
      const int computed =
          renderer != nullptr
              ? performPointProjectionsForFrame(mc, transform.get(), frames[k], renderer,
                                                occlusions, 0)
              : bvh_loadTransformForFrame(mc, frames[k], transform.get(), 0);
      if (!computed) whole = false;
      perFrame(k, computed ? static_cast<const BVH_Transform*>(transform.get()) : nullptr, thread);
    }
  });
  return whole ? 1 : 0;
}

// Projection of `count` = positions.size() / 3 points (x, y, z each) through
// `renderer` about `center` (3 floats: the dump projects a pose about its
// root position), with the rules of bvh_jointIsVisible: pixels count * 2,
// visible count. 1; 0 for sizes that do not match or a null renderer.
int bvh_projectPositions(const simpleRenderer* renderer, std::span<const float> positions,
                         std::span<const float, 3> center, std::span<float> pixels,
                         std::span<unsigned char> visible);
