/*
 * Sets up the poses of a test in three steps: allocation, a readiness check, then filling from
 * frames of the capture. Filling runs the check itself and stops at the first required frame that
 * cannot be copied, so the roots are moved only once the four required poses are in place.
 */
#include "MotionCaptureLoader/ik/ikTestFrames.h"

#include <cstdio>

namespace {

bool copyFrame(const BVH_MotionCapture* mc, MotionBuffer* buffer, unsigned int fID,
               ikMessages* out) {
  if (bvh_copyMotionFrameToMotionBuffer(mc, buffer, fID)) return true;
  ikSay(out, "\033[31mCould not use frame %u, the motion has %u frames\n\033[0m", fID,
        mc->numberOfFrames);
  return false;
}

}  // namespace

IKTestBuffers ikTestAllocateBuffers(const BVH_MotionCapture* mc) {
  IKTestBuffers buffers;
  buffers.groundTruth = mallocNewMotionBuffer(mc);
  buffers.initialSolution = mallocNewMotionBuffer(mc);
  buffers.solution = mallocNewMotionBuffer(mc);
  buffers.previousSolution = mallocNewMotionBuffer(mc);
  buffers.penultimateSolution = mallocNewMotionBuffer(mc);
  return buffers;
}

bool ikTestBuffersReady(const IKTestBuffers& buffers) {
  return buffers.solution != nullptr && buffers.groundTruth != nullptr &&
         buffers.initialSolution != nullptr && buffers.previousSolution != nullptr;
}

bool ikTestFillBuffers(const BVH_MotionCapture* mc, IKTestBuffers& buffers,
                       unsigned int fIDPrevious, unsigned int fIDSource, unsigned int fIDTarget,
                       ikMessages* out) {
  if (mc == nullptr || !ikTestBuffersReady(buffers)) return false;
  // The chain stops at the first failed copy; buffers before it already hold their new frame, with
  // its root still unmoved.
  if (!copyFrame(mc, buffers.initialSolution.get(), fIDSource, out) ||
      !copyFrame(mc, buffers.previousSolution.get(), fIDPrevious, out) ||
      !copyFrame(mc, buffers.solution.get(), fIDSource, out) ||
      !copyFrame(mc, buffers.groundTruth.get(), fIDTarget, out))
    return false;
  // The frame number is unsigned, so 0 must stay 0 instead of wrapping round: 5 gives frame 4, 0
  // gives frame 0.
  bvh_copyMotionFrameToMotionBuffer(mc, buffers.penultimateSolution.get(),
                                    fIDPrevious == 0 ? 0 : fIDPrevious - 1);
  for (MotionBuffer* buffer :
       {buffers.groundTruth.get(), buffers.initialSolution.get(), buffers.solution.get(),
        buffers.previousSolution.get(), buffers.penultimateSolution.get()})
    ikTestPlaceRootInFrontOfCamera(buffer);
  return true;
}

void ikTestPlaceRootInFrontOfCamera(MotionBuffer* buffer) {
  // The null test lets an absent penultimate buffer pass through the filling loop.
  if (buffer == nullptr || buffer->motion.size() < 3) return;
  buffer->motion[0] = 0.0f;
  buffer->motion[1] = 0.0f;
  buffer->motion[2] = IK_TEST_ROOT_DEPTH;
}
