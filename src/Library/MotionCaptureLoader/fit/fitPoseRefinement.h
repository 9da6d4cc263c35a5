// The refinement of a fitted pose as a whole: damped least-squares
// (Levenberg-Marquardt) steps over every value the keypoints constrain at
// once, after the chains of the body problem have fitted the frame part by
// part.
//
// The chain solver turns one joint at a time and leaves what no chain owns
// (the spine, the collars) as the start pose had it; where the keypoints
// settle the pose only through several joints together it stops short. The
// root's depth is the plainest case: the pelvis (the root with its hips and
// its first spine joint) is a rigid set of points whose projected shape and
// size tell the depth, but only when the root's position and rotation and the
// joints around them move together. The refinement moves them together.
//
// The values refined are the rotations of every joint the problem's chains
// own and of all their ancestors (the spine, the chest, the collars), and the
// root's position; a joint turned by a quaternion or a Rodrigues vector is left
// out, and so is any joint no keypointed joint lies below. They are clamped to
// the limits of the problem's parts (widened, where a pose starts beyond them,
// to take in its start). The loss is the confidence-weighted squared pixel
// distance of the targeted joints to their targets plus `pull` times the
// squared change of every refined value against `anchor` (degrees; units of
// the root's position): what the keypoints do not tell (a twist, how the
// spine shares a turn with the root) stays as the anchor had it.
//
// The Jacobian is taken by forward differences of the skeleton's own forward
// kinematics and projection; a value of one joint moves only the joints below
// it, so each column recomputes that subtree alone.
#pragma once

#include <span>
#include <vector>

#include "MotionCaptureLoader/bvh_loader.h"
#include "MotionCaptureLoader/bvh_loader_channels.h"
#include "MotionCaptureLoader/calculate/bvh_transform.h"
#include "MotionCaptureLoader/ik/bvh_inverseKinematics.h"
#include "matrix/simpleRenderer.h"

// One refined value: where it lies in a frame, its window and the step of
// its derivative.
struct fitRefinedValue {
  BVHMotionChannelID mID = 0;
  unsigned int joint = 0;  // index into fitPoseRefinement::joints
  bool limited = false;
  float lower = 0, upper = 0;  // the window when limited
  float step = 0;              // of the forward difference
};

// A joint whose values are refined, and the joints its values move (itself
// and the joints below it that lead to a keypointed joint), parents first.
struct fitRefinedJoint {
  BVHJointID jID = 0;
  std::vector<BVHJointID> moves;
};

struct fitPoseRefinement {
  std::vector<fitRefinedJoint> joints;
  std::vector<fitRefinedValue> values;
  std::vector<BVHJointID> everything;  // every joint that leads to a keypointed joint, in order
  BVHTransformPointer transform;       // scratch
  simpleRendererPoseMatrices camera{};
  // Scratch of one refinement, sized once.
  std::vector<int> row;  // per joint: its targeted row pair, or -1
  std::vector<double> residual, trial, jacobian, normal, damped, factor, gradient, descent, step;
  std::vector<float> start, candidate;
};

// What the refinement settles for: at most `iterations` steps, ending early
// when a step lowers the loss by less than `smallestGain` of it.
struct fitRefinementSettings {
  unsigned int iterations = 10;
  double smallestGain = 1e-4;
  float pull = 0.03f;
};

// Chooses the values of `problem` (and their ancestors) that keypoints on the
// joints marked in `keypointed` constrain. `size` is the skeleton's size (its
// height, say) in the units of its positions, for the step of the root's
// position. False, with nothing to refine, when the renderer's camera cannot
// be prepared, memory is short, or no value qualifies.
bool fitPrepareRefinement(const BVH_MotionCapture* mc, const ikProblem& problem,
                          const std::vector<unsigned char>& keypointed,
                          const simpleRenderer& renderer, float size,
                          fitPoseRefinement* refinement);

// Refines `pose` in place toward the targets (the pixel positions in
// target.joint[j].pos2D of the joints in `targeted`, weighted by
// weights[j]), pulled toward `anchor`. Returns the steps taken; the pose is
// left as it was when no step lowers the loss or the pose cannot be projected.
unsigned int fitRefinePose(const BVH_MotionCapture* mc, const simpleRenderer& renderer,
                           const BVH_Transform& target, std::span<const float> weights,
                           std::span<const BVHJointID> targeted, const MotionBuffer& anchor,
                           const fitRefinementSettings& settings, fitPoseRefinement* refinement,
                           MotionBuffer* pose);
