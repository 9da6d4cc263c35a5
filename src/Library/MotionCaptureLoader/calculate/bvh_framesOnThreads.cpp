/*
 * Validates a request for many frames, chooses its thread count, and projects loose 3D points
 * under the same storing and visibility rules as the joints of a pose. The first two functions
 * work on counts and indices alone, while the projection runs in fixed-size blocks on the stack
 * and writes only to the caller's arrays.
 */
#include "MotionCaptureLoader/calculate/bvh_framesOnThreads.h"

#include <algorithm>

#include "MotionCaptureLoader/bvh_loader_invariants.h"
#include "MotionCaptureLoader/calculate/bvh_frameProjection.h"
#include "MotionCaptureLoader/calculate/bvh_project.h"

const char* bvh_framesRequestProblem(const BVH_MotionCapture* mc,
                                     std::span<const BVHFrameID> frames) {
  if (mc == nullptr) return "there is no capture";
  if (mc->jointHierarchySize > BVH_TRANSFORM_MAX_JOINTS)
    return "the skeleton has more joints than a transform holds (1550)";
  if (bvh_jointsInUse(mc) != mc->jointHierarchySize) return "the capture is not consistent";
  // One frame number out of range refuses the whole request; an empty list passes.
  const unsigned int held = bvh_framesHeld(mc);
  for (const BVHFrameID fID : frames)
    if (fID >= held) return "a frame is not held by the capture";
  return "";
}

unsigned int bvh_threadsForFrames(std::size_t frames, unsigned int requested) {
  // Rounds up to whole blocks: 257 frames make 2 blocks, so a request for 8 threads gets 2. No
  // frames give 0 blocks, raised to 1.
  const std::size_t blocks = std::max<std::size_t>(1, (frames + kFramesPerBlock - 1) / kFramesPerBlock);
  const unsigned int wanted = requested != 0 ? requested : blockWorkerPoolAvailableCores();
  return static_cast<unsigned int>(std::min<std::size_t>(wanted, blocks));
}

int bvh_projectPositions(const simpleRenderer* renderer, std::span<const float> positions,
                         std::span<const float, 3> center, std::span<float> pixels,
                         std::span<unsigned char> visible) {
  if (renderer == nullptr || positions.size() % 3 != 0) return 0;
  const std::size_t count = positions.size() / 3;
  if (pixels.size() != count * 2 || visible.size() != count) return 0;
  simpleRendererPoseMatrices camera;
  // Built once for all points, since without an object rotation the matrices depend on the
  // renderer alone.
  simpleRendererPreparePoseMatrices(renderer, nullptr, ROTATION_ORDER_NONE, &camera);
  // Blocks of points through the renderer's many-point path, as the dump
  // projects the joints of a pose.
  constexpr std::size_t kBlock = 64;
  float x[kBlock], y[kBlock], z[kBlock], px[kBlock], py[kBlock], pw[kBlock];
  unsigned char rendered[kBlock];
  for (std::size_t first = 0; first < count; first += kBlock) {
    // The last block may be short: 150 points run as 64, 64 and 22.
    const std::size_t n = std::min(kBlock, count - first);
    for (std::size_t i = 0; i < n; i++) {
      x[i] = positions[(first + i) * 3];
      y[i] = positions[(first + i) * 3 + 1];
      z[i] = positions[(first + i) * 3 + 2];
      // A point that cannot be rendered keeps these zeros, so its pixel is (0, 0).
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
      // The rendered flag is needed because a depth left at 0 passes the w >= 0 test of
      // bvh_storeJointProjection. Occlusion is not tested, as loose points have no torso or
      // neighbouring joints to hide them.
      visible[first + i] = rendered[i] && bvh_jointIsVisible(renderer, joint, false) ? 1 : 0;
    }
  }
  return 1;
}
