// Fitting a skeleton to the 2D keypoints of a whole clip: one pose per frame
// of keypoints, found by the inverse-kinematics solver with the body problem.
//
// Frames are fitted in order, each starting from the pose fitted for the
// frame before it (the first from the given start pose), which is also the
// solver's previous solution. A keypoint counts when it maps to a joint that
// the problem fits, lies anywhere but exactly (0,0), and has a confidence of at
// least `minimumConfidence`; its squared pixel distance is weighted by that
// confidence in the loss. A frame with fewer than `minimumKeypoints` such
// keypoints keeps the pose before it and is counted as kept.
//
// The solver runs pass after pass over the chains (at most `iterations`)
// until eight passes in a row have not lowered the frame's best mean pixel
// error by 0.05%; the best pose of the passes is the frame's result, and never
// one with a larger error than its start. From the third frame on, the passes
// start from the pose the last two fitted frames lead to at constant speed
// when it lies closer to the keypoints than the pose of the frame before. The solver's
// loss pulls weakly toward the pose of the frame before, which settles what
// 2D keypoints hardly tell (a limb's twist, its depth) as the motion went.
// The legs and arms that break their limits are then fitted again from their
// mirrored starts (fitLimbFlips).
//
// The pose the chains reach is the next frame's start; the frame's result is
// that pose refined as a whole (fitPoseRefinement: the root, the spine, the
// collars and the limbs at once), pulled toward it with the same weight, or a
// stronger one where the chains leave the keypoints more than a pixel off
// (noisy keypoints, which a weak pull would follow). The refined pose is not fed on to the next frame: with noisy keypoints each
// refinement follows some of the noise, mostly in the root's depth, and fed
// on, that would add up from frame to frame as a drift.
//
// Each frame starts from the fit of the frame before it, so the frames of a
// clip are fitted one after the other on the calling thread. (Segments of a
// clip fitted side by side, each from the start pose a little before its
// first frame, lose the root's depth, which 2D keypoints hardly tell: the fit
// of one clip stays in order, and several clips are fitted at once by running
// them side by side.)
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/bvh_loader_channels.h"
#include "MotionCaptureLoader/fit/fitKeypointJoints.h"
#include "MotionCaptureLoader/fit/fitKeypoints.h"
#include "matrix/simpleRenderer.h"

struct fitSettings {
  float minimumConfidence = 0.1f;
  unsigned int minimumKeypoints = 4;  // fewer keep the pose before
  float learningRate = 0.05f;
  unsigned int iterations = 300;  // most passes over the chains per frame
  unsigned int epochs = 30;
};

// The report of one frame. Errors are mean pixel distances over the
// keypoints used, before (the start pose) and after the fit.
struct fitFrameReport {
  unsigned int frame = 0;
  unsigned int keypointsUsed = 0;
  float errorBefore = 0;
  float errorAfter = 0;
  unsigned int iterations = 0;
  float milliseconds = 0;
  unsigned char keptPrevious = 0;
};

struct fitOutcome {
  std::vector<float> motion;  // frames x numberOfValuesPerFrame
  std::vector<fitFrameReport> report;
  unsigned int framesKept = 0;
};

// Called after every frame with the frames fitted so far.
using fitProgress = std::function<void(unsigned int framesDone, unsigned int frames)>;

// Fits `track` frame by frame. `startPose` holds one frame's values of `mc`.
// False, with the reason in `error`, when no body problem can be built for
// the skeleton, no keypoint maps to a joint of it, or a buffer cannot be had;
// `outcome` is then empty.
bool fitMotionToKeypoints(BVH_MotionCapture* mc, const simpleRenderer& renderer,
                          const fitKeypointTrack& track, const fitKeypointJoints& joints,
                          const MotionBuffer& startPose, const fitSettings& settings,
                          fitOutcome* outcome, std::string* error,
                          const fitProgress& progress = {});

// Replaces the capture's motion with `motion` (whole frames of its values).
bool fitReplaceMotion(BVH_MotionCapture* mc, std::vector<float> motion);

// The per-frame report as CSV: a header row and one row per frame.
std::string fitReportCSV(const std::vector<fitFrameReport>& report);
