// The five poses an inverse-kinematics test works with, taken from frames of
// a loaded capture: the true values of the target frame, the starting values
// (kept as they were and as the solution being fitted), and the fitted values
// of the two frames before. Every pose stands at (0, 0, -150), in front of the
// test camera.
#pragma once

#include <memory>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/bvh_loader_channels.h"
#include "MotionCaptureLoader/ik/ikMessages.h"

// The depth every test pose stands at, in front of the camera.
constexpr float IK_TEST_ROOT_DEPTH = -150.0f;

struct IKTestBuffers {
  std::unique_ptr<MotionBuffer> groundTruth;
  std::unique_ptr<MotionBuffer> initialSolution;
  std::unique_ptr<MotionBuffer> solution;
  std::unique_ptr<MotionBuffer> previousSolution;
  std::unique_ptr<MotionBuffer> penultimateSolution;
};

// One zeroed pose of the capture in each buffer (absent where it could not be
// allocated).
IKTestBuffers ikTestAllocateBuffers(const BVH_MotionCapture* mc);

// True when the solution, the ground truth, the initial and the previous
// solution exist (the penultimate one may be missing).
bool ikTestBuffersReady(const IKTestBuffers& buffers);

// initial and solution <- fIDSource, previous <- fIDPrevious, ground truth <-
// fIDTarget, penultimate <- fIDPrevious - 1 (fIDPrevious itself when it is 0,
// a failure ignored); then every root at (0, 0, IK_TEST_ROOT_DEPTH). False,
// after naming the frame (to `out`; null: standard error), at the first frame
// that is not one of the capture's.
bool ikTestFillBuffers(const BVH_MotionCapture* mc, IKTestBuffers& buffers,
                       unsigned int fIDPrevious, unsigned int fIDSource, unsigned int fIDTarget,
                       ikMessages* out = nullptr);

// Values 0, 1 and 2 of the pose (the root's position) become 0, 0 and
// IK_TEST_ROOT_DEPTH; a pose of fewer values is left alone.
void ikTestPlaceRootInFrontOfCamera(MotionBuffer* buffer);
